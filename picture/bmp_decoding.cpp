// BMP and DIB files and the preview bitmap of DWG drawings: read as packed DIBs, RLE8
// expanded, and converted to the 24-bit working form.
#include <cstdlib>
#include <cstring>

#include "picture/image_decoding.h"

namespace {

// Largest packed DIB read from a file: the pixel bound at 32 bits a pixel, and room for a
// colour table.
constexpr uint64_t MaxDibBytes = uint64_t(MaxPicturePixels) * 4 + (1u << 20);

// Closes the file when it leaves scope.
struct ReadOnlyFile {
    HFILE file;
    explicit ReadOnlyFile(const char* path) : file(_lopen(path, OF_READ | OF_SHARE_DENY_WRITE)) {}
    ~ReadOnlyFile()
    {
        if (file != HFILE_ERROR)
            _lclose(file);
    }
    bool IsOpen() const { return file != HFILE_ERROR; }
    ReadOnlyFile(const ReadOnlyFile&) = delete;
    ReadOnlyFile& operator=(const ReadOnlyFile&) = delete;
};

// Bytes read, 0 on failure.
size_t ReadBytes(HFILE file, void* buffer, size_t count)
{
    UINT n = _lread(file, buffer, static_cast<UINT>(count));
    return n == static_cast<UINT>(HFILE_ERROR) ? 0 : n;
}

bool ReadU32(HFILE file, uint32_t& value)
{
    BYTE b[4];
    if (ReadBytes(file, b, 4) != 4)
        return false;
    value = uint32_t(b[0]) | uint32_t(b[1]) << 8 | uint32_t(b[2]) << 16 | uint32_t(b[3]) << 24;
    return true;
}

bool Seek(HFILE file, uint64_t offset)
{
    return offset <= 0x7FFFFFFF && _llseek(file, static_cast<LONG>(offset), FILE_BEGIN) != HFILE_ERROR;
}

bool Accepted(const DibLayout& layout)
{
    return layout.headerSize == 12 || (layout.headerSize >= 16 && layout.compression == BI_RGB);
}

// Reads the packed DIB that starts at offset start: whole when the file holds it, else
// expanded when it is RLE8 data. The size read from the header is checked against the file
// before anything is allocated, so a small file claiming a large picture is refused at once.
BYTE* ReadPackedDib(HFILE file, int64_t fileSize, uint64_t start)
{
    BYTE header[40] = {};
    if (!Seek(file, start) || ReadBytes(file, header, sizeof header) < 12 || !Seek(file, start))
        return nullptr;
    DibLayout layout;
    if (!ReadDibLayout(header, layout))
        return nullptr;
    if (int64_t(layout.width) * layout.height > MaxPicturePixels)
        return nullptr;
    uint64_t available = fileSize > int64_t(start) ? uint64_t(fileSize) - start : 0;

    if (layout.blockSize <= available) {
        if (layout.blockSize > MaxDibBytes)
            return nullptr;
        BYTE* dib = static_cast<BYTE*>(std::calloc(layout.blockSize, 1));
        if (!dib)
            return nullptr;
        if (ReadBytes(file, dib, layout.blockSize) == layout.blockSize && Accepted(layout))
            return dib;
        std::free(dib);
        return nullptr;
    }

    // Shorter than its rows: only RLE8 data of an 8-bit bitmap may be (the rows would not
    // match the expansion's 8-bit stride otherwise).
    if (layout.headerSize == 12 || layout.compression != BI_RLE8 || layout.bitCount != 8 ||
        available <= layout.rowsOffset || available > MaxDibBytes)
        return nullptr;
    BYTE* packed = static_cast<BYTE*>(std::calloc(available, 1));
    if (!packed)
        return nullptr;
    size_t got = ReadBytes(file, packed, available);
    BYTE* dib = nullptr;
    if (got > layout.rowsOffset) {
        size_t stride = DibStride(layout.width, 8);
        dib = static_cast<BYTE*>(std::calloc(layout.rowsOffset + uint64_t(layout.height) * stride, 1));
        if (dib) {
            std::memcpy(dib, packed, layout.rowsOffset);
            DecodeRle8(dib + layout.rowsOffset, layout.width, layout.height,
                       packed + layout.rowsOffset, got - layout.rowsOffset, stride);
            std::memset(dib + 16, 0, 4);  // biCompression := BI_RGB
        }
    }
    std::free(packed);
    return dib;
}

// format: the DWG preview directory at P (u32 at offset 13): a 16-byte sentinel, the area's
// size u32, the entry count u8, then 9-byte entries (code u8, start u32, size u32). The
// picture is the second entry: code 2 a packed DIB, code 6 a PNG file, code 3 a metafile.
struct DrawingEntry {
    int code = 0;
    uint32_t start = 0;
    uint32_t size = 0;
};

bool ReadDrawingEntry(HFILE file, DrawingEntry& entry)
{
    uint32_t directory;
    BYTE count = 0;
    BYTE code = 0;
    if (!Seek(file, 13) || !ReadU32(file, directory) || !Seek(file, uint64_t(directory) + 20) ||
        ReadBytes(file, &count, 1) != 1 || count < 2 || !Seek(file, uint64_t(directory) + 30) ||
        ReadBytes(file, &code, 1) != 1 || !ReadU32(file, entry.start) || !ReadU32(file, entry.size))
        return false;
    entry.code = code;
    return true;
}

// The picture's size, bits and dib from a 24-bit packed DIB.
bool TakeDib(BYTE* dib, DecodedPicture* picture)
{
    DibLayout layout;
    if (!dib || !ReadDibLayout(dib, layout)) {
        std::free(dib);
        return false;
    }
    FreePicture(*picture);
    picture->dib = dib;
    picture->bits = dib + layout.rowsOffset;
    picture->width = picture->fullWidth = layout.width;
    picture->height = picture->fullHeight = layout.height;
    return true;
}

BYTE ColourIndex(const BYTE* row, int x, int bitCount)
{
    switch (bitCount) {
    case 1: return (row[x / 8] >> (7 - x % 8)) & 1;
    case 4: return x % 2 == 0 ? row[x / 2] >> 4 : row[x / 2] & 0x0F;
    default: return row[x];
    }
}

// Spreads a 5-bit channel over 0 to 255, so the whitest 16-bit colour is white.
BYTE Expand5(unsigned v)
{
    return static_cast<BYTE>(v << 3 | v >> 2);
}

} // namespace

void DecodeRle8(BYTE* rows, int width, int height, const BYTE* data, size_t count, size_t stride)
{
    int64_t x = 0;
    int64_t y = 0;
    auto put = [&](BYTE value) {
        if (x < width && y < height)
            rows[static_cast<size_t>(y) * stride + static_cast<size_t>(x)] = value;
        x++;
    };
    size_t i = 0;
    while (i + 2 <= count && y < height) {
        BYTE n = data[i];
        BYTE second = data[i + 1];
        i += 2;
        if (n > 0) {
            for (int k = 0; k < n && x < width; k++)
                put(second);
            continue;
        }
        switch (second) {
        case 0:  // end of line
            y++;
            x = 0;
            break;
        case 1:  // end of bitmap
            return;
        case 2:  // delta: dx right, dy up
            if (i + 2 > count)
                return;
            x += data[i];
            y += data[i + 1];
            i += 2;
            break;
        default:  // absolute run of `second` bytes, padded to a whole pair
            for (int k = 0; k < second && i < count; k++)
                put(data[i++]);
            if (second & 1)
                i++;
            break;
        }
    }
}

BYTE* ConvertTo24Bit(BYTE* dib)
{
    DibLayout layout;
    if (!dib || !ReadDibLayout(dib, layout)) {
        std::free(dib);
        return nullptr;
    }
    int bitCount = layout.bitCount;
    if (bitCount == 24)
        return dib;
    if (bitCount != 1 && bitCount != 4 && bitCount != 8 && bitCount != 16 && bitCount != 32) {
        std::free(dib);
        return nullptr;
    }
    BYTE* out = NewWorkingForm(layout.width, layout.height);
    if (!out) {
        std::free(dib);
        return nullptr;
    }
    const BYTE* table = dib + layout.headerSize;
    const BYTE* in = dib + layout.rowsOffset;
    BYTE* to = out + sizeof(BITMAPINFOHEADER);
    size_t inStride = DibStride(layout.width, bitCount);
    size_t outStride = DibStride(layout.width, 24);
    for (int y = 0; y < layout.height; y++, in += inStride, to += outStride) {
        for (int x = 0; x < layout.width; x++) {
            BYTE* p = to + 3 * static_cast<size_t>(x);
            if (bitCount == 16) {
                unsigned v = in[2 * x] | in[2 * x + 1] << 8;  // x R5 G5 B5
                p[0] = Expand5(v & 31);
                p[1] = Expand5(v >> 5 & 31);
                p[2] = Expand5(v >> 10 & 31);
            } else if (bitCount == 32) {
                std::memcpy(p, in + 4 * static_cast<size_t>(x), 3);  // B G R, the fourth unused
            } else {
                // An index past the colour table stays black rather than read beyond it.
                BYTE index = ColourIndex(in, x, bitCount);
                if (index < layout.colourCount)
                    std::memcpy(p, table + size_t(index) * layout.colourSize, 3);
            }
        }
    }
    std::free(dib);
    return out;
}

BYTE* ReadBmpFile(const char* path)
{
    ReadOnlyFile file(path);
    if (!file.IsOpen())
        return nullptr;
    int64_t size = FileLength(file.file);
    BYTE fileHeader[14];
    if (size < 0 || ReadBytes(file.file, fileHeader, sizeof fileHeader) != sizeof fileHeader ||
        fileHeader[0] != 'B' || fileHeader[1] != 'M')
        return nullptr;
    return ReadPackedDib(file.file, size, sizeof fileHeader);
}

BYTE* ReadDrawingPreview(const char* path)
{
    ReadOnlyFile file(path);
    if (!file.IsOpen())
        return nullptr;
    int64_t size = FileLength(file.file);
    DrawingEntry entry;
    if (size < 0 || !ReadDrawingEntry(file.file, entry) || entry.code != 2)
        return nullptr;
    return ReadPackedDib(file.file, size, entry.start);
}

bool LoadBmpPicture(const char* path, DecodedPicture* picture)
{
    return TakeDib(ConvertTo24Bit(ReadBmpFile(path)), picture);
}

bool LoadDrawingPicture(const char* path, DecodedPicture* picture, HWND owner)
{
    BYTE* dib = ReadDrawingPreview(path);
    if (dib)
        return TakeDib(ConvertTo24Bit(dib), picture);

    // Newer versions store the preview as a PNG file (code 6).
    ReadOnlyFile file(path);
    if (!file.IsOpen())
        return false;
    int64_t size = FileLength(file.file);
    DrawingEntry entry;
    if (size < 0 || !ReadDrawingEntry(file.file, entry) || entry.code != 6 || entry.size == 0 ||
        uint64_t(entry.start) + entry.size > uint64_t(size) || !Seek(file.file, entry.start))
        return false;
    BYTE* png = static_cast<BYTE*>(std::calloc(entry.size, 1));
    if (!png)
        return false;
    bool decoded = ReadBytes(file.file, png, entry.size) == entry.size &&
                   DecodePng(owner, PictureSource::Memory(png, entry.size), picture);
    std::free(png);
    return decoded;
}
