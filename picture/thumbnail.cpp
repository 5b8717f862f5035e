// The thumbnail maker: which files are pictures, the shrink to fit 150 x 150 through a
// compatible bitmap, the colour count and the choice between the JPEG and PNG streams.
#include "picture/thumbnail.h"

#include <cstdlib>
#include <cstring>
#include <vector>

#include "base/cp932_text.h"
#include "base/progress.h"

namespace {

// Makes the small stored image of a picture file and hangs it on the file's record. MakeThumbnail
// picks a decoder by extension, Decode fills a DecodedPicture, ShrinkPicture replaces its rows
// with smaller ones, and EncodeThumbnail turns those into a JPEG or PNG stream. The picture's full
// size travels beside the shrunken rows and is handed to both encoders. CountColours and
// AnalysePalette walk the same kind of 24-bit rows, padded to DibStride, and identify colours by
// ColourKey.
struct PictureExtension {
    const char* extension;
    PictureDecoder decoder;
};

constexpr PictureExtension PictureExtensions[] = {
    {".jpg", PictureDecoder::Jpeg}, {".jpeg", PictureDecoder::Jpeg}, {".jpe", PictureDecoder::Jpeg},
    {".bmp", PictureDecoder::Bmp},  {".dib", PictureDecoder::Bmp},   {".png", PictureDecoder::Png},
    {".dwg", PictureDecoder::Drawing},
};

bool Decode(PictureDecoder decoder, const char* path, HWND owner, DecodedPicture* picture)
{
    switch (decoder) {
    case PictureDecoder::Jpeg:
        // The thumbnail needs no more than its fit, so a large JPEG is decoded at a reduced
        // DCT scale that still covers it; the full size is kept for the header.
        return DecodeJpeg(owner, PictureSource::File(path), picture,
                          DecodeFit{ThumbnailMaxWidth, ThumbnailMaxHeight});
    case PictureDecoder::Bmp:
        return LoadBmpPicture(path, picture);
    case PictureDecoder::Png:
        return DecodePng(owner, PictureSource::File(path), picture);
    case PictureDecoder::Drawing:
        return LoadDrawingPicture(path, picture, owner);
    case PictureDecoder::None:
        break;
    }
    return false;
}

BITMAPINFO Info24(int width, int height)
{
    BITMAPINFO info = {};
    info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    info.bmiHeader.biWidth = width;
    info.bmiHeader.biHeight = height;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 24;
    info.bmiHeader.biCompression = BI_RGB;
    return info;
}

// The first byte, blue in these rows, lands on top: bytes 10 20 30 hex give 0x102030.
// AnalysePalette stores its colours in this form.
uint32_t ColourKey(const BYTE* p)
{
    return uint32_t(p[0]) << 16 | uint32_t(p[1]) << 8 | p[2];
}

} // namespace

// Clamps a side to 16 bits instead of letting it wrap: 70000 becomes 65535, and a negative side
// becomes 0.
uint16_t StoredSide(int side)
{
    return side > 0xFFFF ? 0xFFFF : static_cast<uint16_t>(side < 0 ? 0 : side);
}

PictureDecoder PictureDecoderFor(const char* path)
{
    // The text from the last dot to the end must match, so a dot in a folder name finds no entry:
    // "a.jpg\file" yields ".jpg\file".
    const char* dot = MbFindLastChar(path, '.');
    if (!dot)
        return PictureDecoder::None;
    for (const PictureExtension& entry : PictureExtensions)
        if (EqualIgnoringAsciiCase(dot, entry.extension))
            return entry.decoder;
    return PictureDecoder::None;
}

// Does not enlarge. The side that is longer relative to the box becomes the limit and the other is
// rounded down: 600 x 400 gives 150 x 100, and 1000 x 5 gives 150 x 0. FitInto in the JPEG decoder
// follows the same rule, so a JPEG decoded reduced still covers this size; the two must change
// together.
void ThumbnailSize(int width, int height, int& newWidth, int& newHeight)
{
    newWidth = width;
    newHeight = height;
    if (width <= ThumbnailMaxWidth && height <= ThumbnailMaxHeight)
        return;
    if (double(width) / double(height) > double(ThumbnailMaxWidth) / double(ThumbnailMaxHeight)) {
        newWidth = ThumbnailMaxWidth;
        newHeight = static_cast<int>(int64_t(height) * ThumbnailMaxWidth / width);
    } else {
        newHeight = ThumbnailMaxHeight;
        newWidth = static_cast<int>(int64_t(width) * ThumbnailMaxHeight / height);
    }
}

bool ShrinkPicture(DecodedPicture* picture)
{
    // The target comes from the full size, so a reduced decoding does not alter it. A 4000 x 3000
    // JPEG, held at 1/8 as 500 x 375, becomes 150 x 112.
    int fullWidth = picture->fullWidth ? picture->fullWidth : picture->width;
    int fullHeight = picture->fullHeight ? picture->fullHeight : picture->height;
    int newWidth, newHeight;
    ThumbnailSize(fullWidth, fullHeight, newWidth, newHeight);
    if (newWidth == picture->width && newHeight == picture->height)
        return true;

    HDC window = GetDC(ProgressWindow);
    if (!window)
        return false;
    // The bitmap below takes its colour format from the window's DC. A new memory DC holds a
    // monochrome bitmap, so asking that one would give a black and white thumbnail.
    HDC memory = CreateCompatibleDC(window);
    // A side of 0 gives a 1 x 1 bitmap, so such a thumbnail is 1 x 1.
    HBITMAP bitmap = memory ? CreateCompatibleBitmap(window, newWidth, newHeight) : nullptr;
    ReleaseDC(ProgressWindow, window);
    if (!bitmap) {
        if (memory)
            DeleteDC(memory);
        return false;
    }
    HGDIOBJ previous = SelectObject(memory, bitmap);
    BITMAP size = {};
    GetObjectA(bitmap, sizeof size, &size);
    // This mode drops surplus rows and columns without blending them into their neighbours. No
    // mixed colours arise from the shrink, which helps a drawing of few colours to stay within the
    // PNG limit.
    SetStretchBltMode(memory, COLORONCOLOR);
    // The header is built from the picture's own size, never taken from its block, so a
    // stored header that says more than the rows hold is never followed.
    BITMAPINFO source = Info24(picture->width, picture->height);
    BYTE* dib = NewWorkingForm(size.bmWidth, size.bmHeight);
    bool drawn = previous && dib &&
                 StretchDIBits(memory, 0, 0, size.bmWidth, size.bmHeight, 0, 0, picture->width,
                               picture->height, picture->bits, &source, DIB_RGB_COLORS, SRCCOPY) != 0;
    BITMAPINFO target = Info24(size.bmWidth, size.bmHeight);
    drawn = drawn && GetDIBits(memory, bitmap, 0, static_cast<UINT>(size.bmHeight),
                               dib + sizeof(BITMAPINFOHEADER), &target, DIB_RGB_COLORS) == size.bmHeight;
    if (previous)
        SelectObject(memory, previous);
    DeleteDC(memory);
    DeleteObject(bitmap);
    if (!drawn) {
        std::free(dib);
        return false;
    }
    // FreePicture empties the size fields too, so the full size is saved first. The old block can
    // go only now, because StretchDIBits reads its rows.
    int keptFullWidth = picture->fullWidth, keptFullHeight = picture->fullHeight;
    FreePicture(*picture);
    picture->dib = dib;
    picture->bits = dib + sizeof(BITMAPINFOHEADER);
    picture->width = size.bmWidth;
    picture->height = size.bmHeight;
    picture->fullWidth = keptFullWidth;
    picture->fullHeight = keptFullHeight;
    return true;
}

int CountColours(const BYTE* bits, int width, int height, int cap)
{
    // One bit for every colour of 24 bits.
    std::vector<uint64_t> seen(size_t(1) << 18, 0);
    size_t stride = DibStride(width, 24);
    int count = 0;
    for (int y = 0; y < height; y++) {
        const BYTE* p = bits + static_cast<size_t>(y) * stride;
        for (int x = 0; x < width; x++, p += 3) {
            uint32_t key = ColourKey(p);
            // The upper 18 bits of the key choose the word and the lower 6 the bit: 0x102030 is
            // bit 48 of word 16512.
            uint64_t bit = uint64_t(1) << (key & 63);
            if (seen[key >> 6] & bit)
                continue;
            seen[key >> 6] |= bit;
            // At the cap the result means "at least this many"; a cap of 0 counts to the end.
            if (++count == cap && cap != 0)
                return count;
        }
    }
    return count;
}

// Lists the distinct colours in order of first appearance, starting with the bottom row, and picks
// the narrowest palette that holds them: 2 colours need 1 bit, 3 need 2, 5 need 4 and 17 need 8. A
// 257th colour ends the search with a default result and no colours.
PaletteAnalysis AnalysePalette(const BYTE* bits, int width, int height)
{
    PaletteAnalysis result;
    bool allGrey = true;
    size_t stride = DibStride(width, 24);
    for (int y = 0; y < height; y++) {
        const BYTE* p = bits + static_cast<size_t>(y) * stride;
        for (int x = 0; x < width; x++, p += 3) {
            if (p[0] != p[1] || p[1] != p[2])
                allGrey = false;
            uint32_t key = ColourKey(p);
            int i = 0;
            while (i < result.count && result.colours[i] != key)
                i++;
            if (i < result.count)
                continue;
            if (result.count == 256) {
                result = PaletteAnalysis();
                return result;
            }
            result.colours[result.count++] = key;
        }
    }
    // 256 distinct greys are all the greys there are, so the pixel value can serve directly and
    // the colour list is dropped. With fewer greys the palette is kept.
    if (result.count == 256 && allGrey) {
        result = PaletteAnalysis();
        result.kind = PngPixelKind::Grey8;
    } else if (result.count > 16) {
        result.kind = PngPixelKind::Palette8;
    } else if (result.count > 4) {
        result.kind = PngPixelKind::Palette4;
    } else if (result.count > 2) {
        result.kind = PngPixelKind::Palette2;
    } else {
        result.kind = PngPixelKind::Palette1;
    }
    return result;
}

bool EncodeThumbnail(HWND owner, const DecodedPicture& picture, int fullWidth, int fullHeight,
                     EncodedThumbnail& result)
{
    // ColourCountCap has to lie above PngColourLimit; otherwise a count stopped at the cap would
    // pass for a picture of few colours.
    int count = CountColours(picture.bits, picture.width, picture.height, ColourCountCap);
    MemoryOutput jpeg;
    if (!EncodeJpegStream(picture, ThumbnailJpegQuality, fullWidth, fullHeight, jpeg))
        return false;
    MemoryOutput png;
    // JPEG is encoded for each picture, PNG only for one of few colours. If both exist the shorter
    // wins, and PNG wins a tie.
    if (count <= PngColourLimit && !EncodePngStream(owner, picture, fullWidth, fullHeight, png))
        return false;
    // The lengths are compared whole: a stream of 32 KiB or more is no negative number.
    bool pngWins = count <= PngColourLimit && png.length <= jpeg.length;
    MemoryOutput& chosen = pngWins ? png : jpeg;
    if (chosen.length > INT32_MAX)
        return false;
    result.kind = pngWins ? PngThumbnail : JpegThumbnail;
    result.length = static_cast<int32_t>(chosen.length);
    result.bytes = chosen.Release();
    return true;
}

// Returns 1 when the record has a new thumbnail and 0 otherwise. The record is changed only after
// each step has succeeded, so a failure leaves its earlier attachment in place.
int MakeThumbnail(FileRecord* record, const char* path)
{
    PictureDecoder decoder = PictureDecoderFor(path);
    if (decoder == PictureDecoder::None)
        return 0;
    DecodedPicture picture;
    if (!Decode(decoder, path, ProgressWindow, &picture))
        return 0;
    // An empty picture gets no thumbnail, whatever its other side: there is nothing to show.
    if (picture.width <= 0 || picture.height <= 0)
        return 0;
    int fullWidth = picture.fullWidth;
    int fullHeight = picture.fullHeight;
    if (!ShrinkPicture(&picture))
        return 0;
    EncodedThumbnail thumbnail;
    if (!EncodeThumbnail(ProgressWindow, picture, fullWidth, fullHeight, thumbnail))
        return 0;
    // The record owns its attachment and gives it up through std::free, so the encoded bytes must
    // come from the malloc family.
    std::free(record->attachment);
    record->attachmentKind = thumbnail.kind;
    record->attachment = thumbnail.bytes;
    record->attachmentLength = thumbnail.length;
    return 1;
}
