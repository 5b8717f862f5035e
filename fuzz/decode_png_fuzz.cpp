// Fuzz target: the input is a stored PNG stream, decoded from memory.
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
    if (DecodePng(nullptr, PictureSource::Memory(data, size), &picture)) {
        volatile BYTE last = picture.bits[static_cast<size_t>(picture.height) * DibStride(picture.width, 24) - 1];
        (void)last;
    }
    fuzz::ForgetMessageBoxes();
    return 0;
}
