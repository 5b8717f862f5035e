// Fuzz target: bytes 0 and 1 give the rows' width and height (1 to 64), the rest is BI_RLE8
// data, expanded into rows allocated to their exact size.
#include <cstdint>
#include <vector>

#include "picture/image_decoding.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 2)
        return 0;
    int width = 1 + data[0] % 64;
    int height = 1 + data[1] % 64;
    size_t stride = DibStride(width, 8);
    std::vector<BYTE> rows(stride * static_cast<size_t>(height));
    DecodeRle8(rows.data(), width, height, data + 2, size - 2, stride);
    return 0;
}
