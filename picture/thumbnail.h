// Thumbnails of picture files: decoded, shrunk to fit 150 x 150 and stored as a JPEG or PNG
// stream behind a 4-byte header with the picture's full size.
#pragma once

#include <cstddef>
#include <cstdint>

#include "listing/work_file.h"
#include "picture/image_decoding.h"

// format: ThumbnailAttachment, little-endian
//   0  2  full width before shrinking, the low 16 bits of it (65535 for anything wider):
//         read it as unsigned, so pictures of 32,768 pixels and more keep their size
//   2  2  full height, the same way
//   4  n  a complete JPEG (JpegThumbnail) or PNG (PngThumbnail) stream
constexpr int ThumbnailHeaderSize = 4;
constexpr int ThumbnailMaxWidth = 150;
constexpr int ThumbnailMaxHeight = 150;
constexpr int ThumbnailJpegQuality = 40;
constexpr int ColourCountCap = 300;
constexpr int PngColourLimit = 256;
constexpr int PngCompressionLevel = 9;

// The full size as the header's 16-bit field holds it.
uint16_t StoredSide(int side);

// The decoders of picture files, chosen by extension.
enum class PictureDecoder { None, Jpeg, Bmp, Png, Drawing };
// The decoder for the path's extension (the part from its last "." on, compared without
// regard to case); None when the path has no "." or the extension is no picture's.
PictureDecoder PictureDecoderFor(const char* path);

// The scanner's hook: attaches a thumbnail of the picture at path to the record (kind, bytes,
// length; the record owns the bytes). 1 when attached; otherwise the record is untouched.
int MakeThumbnail(FileRecord* record, const char* path);

// The size a picture of full size w x h is shrunk to: unchanged within 150 x 150, else the
// longer side 150 and the other in proportion, truncated (it may come out 0).
void ThumbnailSize(int width, int height, int& newWidth, int& newHeight);
// Shrinks the picture in place to its thumbnail size (computed from its full size) through
// a compatible bitmap, nearest-neighbour. A side of 0 comes back from the bitmap as 1 x 1.
// false when the GDI calls fail; the picture is then unchanged.
bool ShrinkPicture(DecodedPicture* picture);

// Distinct colours of 24-bit rows, counted up to cap (0: no cap).
int CountColours(const BYTE* bits, int width, int height, int cap);

// How a picture of at most 256 colours is laid out as a PNG.
enum class PngPixelKind { Palette1, Palette2, Palette4, Palette8, Grey8, Rgb24 };
struct PaletteAnalysis {
    PngPixelKind kind = PngPixelKind::Rgb24;
    uint32_t colours[256] = {};  // key blue << 16 | green << 8 | red, in the order first met
    int count = 0;
};
PaletteAnalysis AnalysePalette(const BYTE* bits, int width, int height);

// A growable block of output: the 4 header bytes, then what a library writes.
struct MemoryOutput {
    BYTE* data = nullptr;
    size_t length = 0;
    size_t capacity = 0;
    bool failed = false;  // a block could not be appended

    MemoryOutput() = default;
    MemoryOutput(const MemoryOutput&) = delete;
    MemoryOutput& operator=(const MemoryOutput&) = delete;
    ~MemoryOutput();
    bool Append(const void* bytes, size_t count);
    // Starts the output with the header of the full size.
    bool Begin(int fullWidth, int fullHeight);
    // Hands the block over to the caller, who frees it.
    BYTE* Release();
};

bool EncodeJpegStream(const DecodedPicture& picture, int quality, int fullWidth, int fullHeight,
                      MemoryOutput& output);
bool EncodePngStream(HWND owner, const DecodedPicture& picture, int fullWidth, int fullHeight,
                     MemoryOutput& output);

struct EncodedThumbnail {
    BYTE* bytes = nullptr;  // the caller frees it
    int32_t length = 0;
    int32_t kind = JpegThumbnail;
};
// Encodes the shrunk picture: as JPEG, and also as PNG when it has at most 256 colours, the
// PNG kept when it is not longer. false when no encoding can be had.
bool EncodeThumbnail(HWND owner, const DecodedPicture& picture, int fullWidth, int fullHeight,
                     EncodedThumbnail& result);
