// Fuzz target: the input is a DWG drawing whose preview (a BMP, or a PNG) is decoded.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "fuzz/fuzz_scratch.h"
#include "picture/image_decoding.h"

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzz::SetUpScratch();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzz::WriteWhole(fuzz::scratchFolder + "/p.dwg", data, size);
    std::string path = fuzz::ProgramName(fuzz::scratchFolder + "/p.dwg");
    std::free(ReadDrawingPreview(path.c_str()));
    DecodedPicture picture;
    if (LoadDrawingPicture(path.c_str(), &picture)) {
        volatile BYTE last = picture.bits[static_cast<size_t>(picture.height) * DibStride(picture.width, 24) - 1];
        (void)last;
    }
    fuzz::ForgetMessageBoxes();
    return 0;
}
