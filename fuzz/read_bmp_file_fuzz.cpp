// Fuzz target: the input is a BMP file, read as a packed DIB and converted to 24 bits.
#include <cstdint>
#include <cstdlib>

#include "fuzz/fuzz_scratch.h"
#include "picture/image_decoding.h"

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzz::SetUpScratch();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzz::WriteWhole(fuzz::scratchFolder + "/p.bmp", data, size);
    DecodedPicture picture;
    if (LoadBmpPicture(fuzz::ProgramName(fuzz::scratchFolder + "/p.bmp").c_str(), &picture)) {
        // Every row the picture claims lies inside its block: touch the last byte of the top row.
        volatile BYTE last = picture.bits[static_cast<size_t>(picture.height) * DibStride(picture.width, 24) - 1];
        (void)last;
    }
    return 0;
}
