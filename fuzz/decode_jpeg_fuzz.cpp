// Fuzz target: the input is a stored JPEG stream, decoded from memory; the last byte's low
// bit asks for the thumbnail's reduced decoding as well.
#include <cstdint>

#include "fuzz/fuzz_scratch.h"
#include "picture/image_decoding.h"

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzz::SetUpScratch();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    DecodedPicture picture;
    DecodeFit fit = size > 0 && (data[size - 1] & 1) ? DecodeFit{150, 150} : DecodeFit{};
    if (DecodeJpeg(nullptr, PictureSource::Memory(data, size), &picture, fit)) {
        volatile BYTE last = picture.bits[static_cast<size_t>(picture.height) * DibStride(picture.width, 24) - 1];
        (void)last;
    }
    fuzz::ForgetMessageBoxes();
    return 0;
}
