// Picture decoding: BMP and DIB files, the preview inside DWG drawings, JPEG and PNG, each
// into one 24-bit bottom-up packed DIB.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/win32.h"

// No decoded picture holds more pixels than this (a 24-bit block of at most 192 MiB).
// A larger JPEG is decoded at a reduced DCT scale, a larger PNG with rows and columns
// sampled as they arrive; a larger BMP or DWG preview is refused.
constexpr int64_t MaxPicturePixels = int64_t(1) << 26;

// A decoded picture: a packed DIB of 24 bits a pixel, owned, with its size. width and
// height are those of the rows held; fullWidth and fullHeight the picture's own size,
// larger only when it was decoded reduced.
struct DecodedPicture {
    BYTE* dib = nullptr;   // calloc'd packed DIB: header, any colour table, rows
    BYTE* bits = nullptr;  // the first (bottom) row inside dib
    int width = 0;
    int height = 0;
    int fullWidth = 0;
    int fullHeight = 0;

    DecodedPicture() = default;
    DecodedPicture(const DecodedPicture&) = delete;
    DecodedPicture& operator=(const DecodedPicture&) = delete;
    DecodedPicture(DecodedPicture&& other) noexcept { *this = static_cast<DecodedPicture&&>(other); }
    DecodedPicture& operator=(DecodedPicture&& other) noexcept;
    ~DecodedPicture();
};

// Frees the picture's block and empties it.
void FreePicture(DecodedPicture& picture);

// The input of the JPEG and PNG decoders: a file, or a stored stream in memory.
struct PictureSource {
    const char* path = nullptr;  // a file when not null
    const BYTE* data = nullptr;
    size_t count = 0;

    static PictureSource File(const char* path) { return {path, nullptr, 0}; }
    static PictureSource Memory(const void* data, size_t count)
    {
        return {nullptr, static_cast<const BYTE*>(data), count};
    }
};

// The smallest size a caller needs: a decoder may decode a picture reduced as long as the
// result still covers the fit of the picture into this box. 0 x 0: full size.
struct DecodeFit {
    int width = 0;
    int height = 0;
};

// The length of an open file; its position is left at the start. -1 when it cannot be told.
int64_t FileLength(HFILE file);

// Row size of a DIB of that width and bit count: rows are padded to 4 bytes.
size_t DibStride(int width, int bitCount);
// A zero-filled 24-bit working form (40-byte header, no colour table) of that size, or null.
BYTE* NewWorkingForm(int width, int height);

// BMP or DIB file: ReadBmpFile, then ConvertTo24Bit. false and nothing allocated on failure.
bool LoadBmpPicture(const char* path, DecodedPicture* picture);
// The preview of a DWG drawing: a BMP (ReadDrawingPreview, then ConvertTo24Bit) or, as newer
// versions store it, a PNG (DecodePng). Warnings of the PNG decoder go to owner.
bool LoadDrawingPicture(const char* path, DecodedPicture* picture, HWND owner = nullptr);
// JPEG from a file or memory; warns "can't open %s\n" when the file cannot be opened.
bool DecodeJpeg(HWND owner, const PictureSource& source, DecodedPicture* picture,
                DecodeFit fit = {});
// PNG from a file or memory, fed in 4,096-byte blocks to the progressive reader.
bool DecodePng(HWND owner, const PictureSource& source, DecodedPicture* picture);

// The packed DIB of a BMP file (everything after its 14-byte file header), or null.
BYTE* ReadBmpFile(const char* path);
// The packed DIB of a DWG drawing's BMP preview, or null (no preview, or not a BMP).
BYTE* ReadDrawingPreview(const char* path);
// Expands count bytes of BI_RLE8 data into rows (height rows of stride bytes, zero-filled by
// the caller); runs, deltas and copies are clipped to the rows. Stops at end of bitmap.
void DecodeRle8(BYTE* rows, int width, int height, const BYTE* data, size_t count, size_t stride);
// A 24-bit packed DIB of a packed DIB of 1, 4, 8, 16 or 32 bits a pixel (a 24-bit one is
// returned as it is); consumes its input in every case; null when it cannot convert.
BYTE* ConvertTo24Bit(BYTE* dib);

// What a packed DIB's header says, read as the decoders take it: width and height as 16-bit
// unsigned numbers.
struct DibLayout {
    uint32_t headerSize = 0;
    int width = 0;
    int height = 0;
    int bitCount = 0;
    uint32_t compression = 0;
    uint32_t colourCount = 0;  // entries of the colour table
    uint32_t colourSize = 0;   // 3 after a 12-byte header, else 4
    uint64_t rowsOffset = 0;   // header + colour table
    uint64_t blockSize = 0;    // header + colour table + rows
};
// Reads the layout from the first 40 bytes of a packed DIB (the header image); false when
// the header size is below 12 or from 13 to 15, or a 32-bit width or height is not 0 to 65535.
bool ReadDibLayout(const BYTE* headerImage, DibLayout& layout);
