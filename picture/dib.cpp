// The packed DIB: row sizes, the layout its header describes, the 24-bit working form, and
// the DecodedPicture that owns one.
#include <cstdlib>
#include <cstring>

#include "base/file_io.h"
#include "picture/image_decoding.h"

DecodedPicture& DecodedPicture::operator=(DecodedPicture&& other) noexcept
{
    if (this != &other) {
        std::free(dib);
        dib = other.dib;
        bits = other.bits;
        width = other.width;
        height = other.height;
        fullWidth = other.fullWidth;
        fullHeight = other.fullHeight;
        other.dib = other.bits = nullptr;
        other.width = other.height = other.fullWidth = other.fullHeight = 0;
    }
    return *this;
}

DecodedPicture::~DecodedPicture()
{
    std::free(dib);
}

void FreePicture(DecodedPicture& picture)
{
    picture = DecodedPicture();
}

int64_t FileLength(HFILE file)
{
    LONG end = _llseek(file, 0, FILE_END);
    if (end == HFILE_ERROR || _llseek(file, 0, FILE_BEGIN) == HFILE_ERROR)
        return -1;
    return end;
}

size_t DibStride(int width, int bitCount)
{
    size_t w = static_cast<size_t>(width);
    switch (bitCount) {
    case 1: return ((w + 7) / 8 + 3) / 4 * 4;
    case 4: return ((w + 1) / 2 + 3) / 4 * 4;
    case 8: return (w + 3) / 4 * 4;
    case 16: return (2 * w + 3) / 4 * 4;
    case 32: return 4 * w;
    default: return (3 * w + 3) / 4 * 4;  // 24 bits, and what no reader converts
    }
}

BYTE* NewWorkingForm(int width, int height)
{
    if (width < 0 || height < 0 || int64_t(width) * height > MaxPicturePixels)
        return nullptr;
    size_t imageSize = static_cast<size_t>(height) * DibStride(width, 24);
    BYTE* dib = static_cast<BYTE*>(std::calloc(sizeof(BITMAPINFOHEADER) + imageSize, 1));
    if (!dib)
        return nullptr;
    // format: biSize 40, biWidth, biHeight (positive: bottom-up), biPlanes 1, biBitCount 24,
    // biCompression BI_RGB, biSizeImage; the resolution and colour counts stay 0
    Put32(dib, sizeof(BITMAPINFOHEADER));
    Put32(dib + 4, static_cast<uint32_t>(width));
    Put32(dib + 8, static_cast<uint32_t>(height));
    dib[12] = 1;
    dib[14] = 24;
    Put32(dib + 20, static_cast<uint32_t>(imageSize));
    return dib;
}

bool ReadDibLayout(const BYTE* header, DibLayout& layout)
{
    // format: BITMAPCOREHEADER  size u32, width u16, height u16, planes u16, bit count u16
    //         BITMAPINFOHEADER+ size u32, width i32, height i32, planes u16, bit count u16,
    //                           compression u32, image size, x and y resolution, clrUsed u32 @32
    layout = DibLayout();
    layout.headerSize = Get32(header);
    if (layout.headerSize < 12 || (layout.headerSize > 12 && layout.headerSize < 16))
        return false;
    uint32_t clrUsed = 0;
    layout.width = Get16(header + 4);
    if (layout.headerSize == 12) {
        layout.height = Get16(header + 6);
        layout.bitCount = Get16(header + 10);
        layout.colourSize = 3;
    } else {
        // A field beyond 16 bits (a negative, top-down height among them) would be misread
        // as its low 16 bits: such a bitmap is refused, not shown as other rows.
        if (Get32(header + 4) > 0xFFFF || Get32(header + 8) > 0xFFFF)
            return false;
        layout.height = Get16(header + 8);
        layout.bitCount = Get16(header + 14);
        layout.compression = layout.headerSize >= 20 ? Get32(header + 16) : 0;
        clrUsed = layout.headerSize >= 36 ? Get32(header + 32) : 0;
        layout.colourSize = 4;
    }
    // Bitmaps above 8 bits have no colour table unless clrUsed announces one.
    if (clrUsed != 0)
        layout.colourCount = clrUsed;
    else if (layout.bitCount <= 8)
        layout.colourCount = 1u << layout.bitCount;
    layout.rowsOffset = uint64_t(layout.headerSize) + uint64_t(layout.colourCount) * layout.colourSize;
    layout.blockSize = layout.rowsOffset + uint64_t(layout.height) * DibStride(layout.width, layout.bitCount);
    return true;
}
