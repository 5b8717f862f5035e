// PNG decoding with libpng's progressive reader, fed in 4,096-byte blocks from a file or
// from memory, into the 24-bit working form. Transparent pixels are laid over the file's
// background colour (black without one).
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "base/progress.h"
#include "picture/image_decoding.h"
#include "picture/png_support.h"

namespace {

// Turns a PNG stream into the rows of a DecodedPicture by pushing blocks at libpng and letting it
// call back. DecodePng checks the signature, InitPngReader registers the callbacks, and FeedBlocks
// hands over blocks until the end callback has run. InfoCallback sets up the transforms and
// buffers before RowCallback stores the first row. The callbacks share one PngReadState, which
// holds the buffers they allocate, so ReleaseState can free them after success or failure. Library
// errors pass through PngErrorHandler and jump to the latest setjmp, in InitPngReader or
// FeedBlocks.
constexpr size_t InputBlock = 4096;
// Largest buffer of interlaced rows kept while the passes accumulate.
constexpr uint64_t MaxImageBufferBytes = uint64_t(256) << 20;
// deflate never packs more than 1,032 bytes into one; a stream shorter than its rows need at
// that rate cannot hold the picture it claims.
constexpr uint64_t DeflateMaxRatio = 1032;

// Made by calloc and released by free, so no constructor or destructor runs and each member must
// be valid when its bytes are all zero. Living on the heap, it keeps its values across a jump
// back, which locals changed after setjmp may lose.
struct PngReadState : PngErrorTarget {
    double displayExponent;
    png_structp png;
    png_infop info;
    uint32_t width;   // the picture's
    uint32_t height;
    BYTE* dib;        // the picture being built, of dibWidth x dibHeight
    BYTE* bits;
    size_t stride;
    int dibWidth;
    int dibHeight;
    uint32_t step;    // every step-th row and column is kept (1 unless the picture is huge)
    size_t rowBytes;
    int channels;
    bool interlaced;
    BYTE* image;      // interlaced only: the kept rows, where the passes accumulate
    BYTE** rows;
    BYTE backgroundRed;
    BYTE backgroundGreen;
    BYTE backgroundBlue;
    bool done;
    int64_t streamBytes;  // the whole stream's length, -1 when unknown
};

// Runs before the transforms are requested, so bitDepth and colourType are the file's own. Without
// a bKGD chunk the background bytes stay zero from calloc, which is black.
void SetBackground(PngReadState* state, int bitDepth, int colourType)
{
    png_color_16p background;
    if (!png_get_valid(state->png, state->info, PNG_INFO_bKGD) ||
        !png_get_bKGD(state->png, state->info, &background))
        return;
    if (bitDepth == 16) {
        state->backgroundRed = static_cast<BYTE>(background->red >> 8);
        state->backgroundGreen = static_cast<BYTE>(background->green >> 8);
        state->backgroundBlue = static_cast<BYTE>(background->blue >> 8);
    } else if ((colourType == PNG_COLOR_TYPE_GRAY || colourType == PNG_COLOR_TYPE_GRAY_ALPHA) && bitDepth < 8) {
        unsigned grey = background->gray;
        // Spreads a grey of 1, 2 or 4 bits over 0 to 255: a 2-bit 2 gives 170, a 4-bit 5 gives 85.
        BYTE value = static_cast<BYTE>(bitDepth == 1 ? (grey ? 255 : 0) : bitDepth == 2 ? grey * 85 : grey * 17);
        state->backgroundRed = state->backgroundGreen = state->backgroundBlue = value;
    } else {
        state->backgroundRed = static_cast<BYTE>(background->red);
        state->backgroundGreen = static_cast<BYTE>(background->green);
        state->backgroundBlue = static_cast<BYTE>(background->blue);
    }
}

uint64_t Ceil(uint64_t a, uint64_t b)
{
    return (a + b - 1) / b;
}

// The sampling step: 1, or the smallest that keeps the picture (and an interlaced picture's
// rows) within the bounds.
uint32_t SamplingStep(uint32_t width, uint32_t height, size_t rowBytes, bool interlaced)
{
    uint32_t step = 1;
    // Kept interlaced rows stay at full width, so their limit can ask for a larger step. At 20000
    // x 20000 with 4 channels, step 3 meets the pixel limit with 6667 x 6667, but 6667 rows of
    // 80,000 bytes are too many; step 6 leaves 3334 rows, 266,720,000 bytes, which fit.
    auto fits = [&](uint32_t s) {
        return Ceil(width, s) * Ceil(height, s) <= uint64_t(MaxPicturePixels) &&
               (!interlaced || Ceil(height, s) * rowBytes <= MaxImageBufferBytes);
    };
    while (!fits(step))
        step = step < 16 ? step + 1 : step + step / 8;
    return step;
}

// The order matters: size and depth are read as stored, then the transforms are requested, then
// png_read_update_info makes the row size and channel count describe the converted rows, and after
// that the buffers are sized. Each buffer goes straight into the state, so a later png_error does
// not lose it.
void InfoCallback(png_structp png, png_infop info)
{
    PngReadState* state = static_cast<PngReadState*>(png_get_progressive_ptr(png));
    if (!state) {
        ShowWarning(nullptr, "error:  main struct not recoverable in info_callback.");
        return;
    }
    png_uint_32 width, height;
    int bitDepth, colourType, interlace;
    png_get_IHDR(png, info, &width, &height, &bitDepth, &colourType, &interlace, nullptr, nullptr);
    state->width = width;
    state->height = height;
    SetBackground(state, bitDepth, colourType);

    // The stored rows, each with its filter byte, cannot come out of fewer bytes than this.
    uint64_t storedRows = uint64_t(height) * (1 + Ceil(uint64_t(width) * bitDepth * png_get_channels(png, info), 8));
    // 100 x 100 pixels of 8-bit RGB need 100 * (1 + 300) = 30,100 bytes, so a stream of 29 bytes
    // is refused (29,928) and one of 30 passes (30,960). An unknown length skips the test.
    if (state->streamBytes >= 0 && uint64_t(state->streamBytes) * DeflateMaxRatio < storedRows)
        png_error(png, "image data too short for its size");

    // Palette entries become RGB, grey below 8 bits becomes 8 bits and tRNS becomes an alpha
    // channel. With the two steps that follow, rows arrive as 8-bit RGB or RGBA.
    if (colourType == PNG_COLOR_TYPE_PALETTE || (colourType == PNG_COLOR_TYPE_GRAY && bitDepth < 8) ||
        png_get_valid(png, info, PNG_INFO_tRNS))
        png_set_expand(png);
    if (bitDepth == 16)
        png_set_strip_16(png);
    if (colourType == PNG_COLOR_TYPE_GRAY || colourType == PNG_COLOR_TYPE_GRAY_ALPHA)
        png_set_gray_to_rgb(png);
    double fileGamma;
    // A file without gAMA is taken as 0.45455; times the display exponent of 2.2 that is about 1,
    // so its values stay practically as stored.
    if (!png_get_gAMA(png, info, &fileGamma))
        fileGamma = 0.45455;
    png_set_gamma(png, state->displayExponent, fileGamma);
    png_set_interlace_handling(png);
    png_read_update_info(png, info);
    state->rowBytes = png_get_rowbytes(png, info);
    state->channels = png_get_channels(png, info);
    if (state->channels != 3 && state->channels != 4)
        png_error(png, "unexpected channel count");

    state->interlaced = interlace != PNG_INTERLACE_NONE;
    state->step = SamplingStep(width, height, state->rowBytes, state->interlaced);
    state->dibWidth = static_cast<int>(Ceil(width, state->step));
    state->dibHeight = static_cast<int>(Ceil(height, state->step));
    if (state->interlaced) {
        size_t keptRows = static_cast<size_t>(state->dibHeight);
        state->image = static_cast<BYTE*>(std::calloc(keptRows, state->rowBytes));
        state->rows = static_cast<BYTE**>(std::calloc(keptRows, sizeof(BYTE*)));
        if (!state->image || !state->rows)
            png_error(png, "insufficient memory");
        for (size_t i = 0; i < keptRows; i++)
            state->rows[i] = state->image + i * state->rowBytes;
    }
    state->dib = NewWorkingForm(state->dibWidth, state->dibHeight);
    if (!state->dib)
        png_error(png, "insufficient memory");
    state->bits = state->dib + sizeof(BITMAPINFOHEADER);
    state->stride = DibStride(state->dibWidth, 24);
}

BYTE Composite(unsigned value, unsigned alpha, unsigned background)
{
    // Divides by 255 with rounding, using only 256: value 200 at alpha 128 over 0 gives t =
    // 25,728, then (25,728 + 100) / 256 = 100.
    unsigned t = value * alpha + background * (255 - alpha) + 128;
    return static_cast<BYTE>((t + t / 256) / 256);
}

void RowCallback(png_structp png, png_bytep newRow, png_uint_32 rowNumber, int)
{
    PngReadState* state = static_cast<PngReadState*>(png_get_progressive_ptr(png));
    // libpng passes a null row when an interlaced pass brings nothing new for it; what earlier
    // passes stored then stands. Rows between the steps are dropped: at step 3, rows 0, 3 and 6
    // become 0, 1 and 2.
    if (!state || !state->dib || !newRow || rowNumber >= state->height || rowNumber % state->step != 0)
        return;
    uint32_t kept = rowNumber / state->step;
    const BYTE* row = newRow;
    if (state->interlaced) {
        // A pass brings only some of the row's pixels. They are merged with those of earlier
        // passes, so the kept rows have to last between calls.
        png_progressive_combine_row(png, state->rows[kept], newRow);
        row = state->rows[kept];
    }
    // Converted anew on every pass, so the last pass leaves the final pixels.
    BYTE* out = state->bits + static_cast<size_t>(state->dibHeight - 1 - static_cast<int>(kept)) * state->stride;
    int channels = state->channels;
    for (int x = 0; x < state->dibWidth; x++, out += 3) {
        // dibWidth is width / step rounded up, so the last column read still lies inside the row:
        // at width 10 and step 3, x = 3 reads column 9.
        const BYTE* p = row + static_cast<size_t>(x) * state->step * channels;
        unsigned alpha = channels == 4 ? p[3] : 255;
        if (alpha == 255) {
            out[0] = p[2];
            out[1] = p[1];
            out[2] = p[0];
        } else if (alpha == 0) {
            out[0] = state->backgroundBlue;
            out[1] = state->backgroundGreen;
            out[2] = state->backgroundRed;
        } else {
            out[0] = Composite(p[2], alpha, state->backgroundBlue);
            out[1] = Composite(p[1], alpha, state->backgroundGreen);
            out[2] = Composite(p[0], alpha, state->backgroundRed);
        }
    }
}

void EndCallback(png_structp png, png_infop)
{
    if (PngReadState* state = static_cast<PngReadState*>(png_get_progressive_ptr(png)))
        state->done = true;
}

// Creates the library's structures: 0, 2 after a jump back during set-up, 4 when they
// cannot be had.
int InitPngReader(PngReadState* state)
{
    state->png = png_create_read_struct(PNG_LIBPNG_VER_STRING, state, PngErrorHandler, nullptr);
    if (!state->png)
        return 4;
    state->info = png_create_info_struct(state->png);
    if (!state->info) {
        // libpng sets the pointers it is given to null here, so ReleaseState does not destroy the
        // structures a second time.
        png_destroy_read_struct(&state->png, nullptr, nullptr);
        return 4;
    }
    if (setjmp(png_jmpbuf(state->png))) {
        png_destroy_read_struct(&state->png, &state->info, nullptr);
        return 2;
    }
    png_set_progressive_read_fn(state->png, state, InfoCallback, RowCallback, EndCallback);
    return 0;
}

// Where the blocks come from.
struct PngInput {
    HFILE file = HFILE_ERROR;
    const BYTE* data = nullptr;
    size_t remaining = 0;

    size_t Read(BYTE* buffer)
    {
        if (file != HFILE_ERROR) {
            UINT n = _lread(file, buffer, InputBlock);
            return n == static_cast<UINT>(HFILE_ERROR) ? 0 : n;
        }
        size_t n = remaining < InputBlock ? remaining : InputBlock;
        std::memcpy(buffer, data, n);
        data += n;
        remaining -= n;
        return n;
    }
};

// Feeds the blocks until the end callback has run; false on a library error or when the
// data ends first.
bool FeedBlocks(PngReadState* state, PngInput& input, BYTE* buffer, size_t first)
{
    // The recovery point of InitPngReader died when that function returned, so a new one must be
    // set before libpng is called again.
    if (setjmp(png_jmpbuf(state->png)))
        return false;
    size_t n = first;
    for (;;) {
        png_process_data(state->png, state->info, buffer, n);
        if (state->done)
            return true;
        n = input.Read(buffer);
        // A read error also arrives here as 0 bytes. The decoding then fails as a whole, even if
        // many rows were stored.
        if (n == 0)
            return false;
    }
}

// Works from any stage of set-up, since what was not reached is still null from calloc.
void ReleaseState(PngReadState* state)
{
    if (state->png)
        png_destroy_read_struct(&state->png, &state->info, nullptr);
    std::free(state->image);
    std::free(state->rows);
    std::free(state->dib);
    std::free(state);
}

} // namespace

void PngErrorHandler(png_structp png, png_const_charp message)
{
    PngErrorTarget* target = static_cast<PngErrorTarget*>(png_get_error_ptr(png));
    char text[512];
    std::snprintf(text, sizeof text, "libpng error: %s\n", message);
    ShowWarning(target ? target->owner : nullptr, text);
    // libpng requires its error function not to return, and the png_error calls in InfoCallback
    // rely on that too.
    png_longjmp(png, 1);
}

// Leaves *picture as it was unless the whole stream decodes. The first block is read here for the
// signature test, then goes to FeedBlocks with the signature still in it, because libpng checks
// those bytes itself.
bool DecodePng(HWND owner, const PictureSource& source, DecodedPicture* picture)
{
    PngInput input;
    int64_t streamBytes = static_cast<int64_t>(source.count);
    if (source.path) {
        input.file = _lopen(source.path, OF_READ);
        if (input.file == HFILE_ERROR)
            return false;
        streamBytes = FileLength(input.file);
    } else {
        input.data = source.data;
        input.remaining = source.count;
    }
    // Closes the file on each return below. Library errors jump to points inside the functions
    // called from here, so this destructor is not skipped.
    struct CloseOnExit {
        HFILE file;
        ~CloseOnExit()
        {
            if (file != HFILE_ERROR)
                _lclose(file);
        }
    } closer{input.file};

    PngReadState* state = static_cast<PngReadState*>(std::calloc(1, sizeof(PngReadState)));
    BYTE* buffer = static_cast<BYTE*>(std::malloc(InputBlock));
    if (!state || !buffer) {
        ShowWarning(owner, "memory less...");
        std::free(state);
        std::free(buffer);
        return false;
    }
    state->owner = owner;
    state->displayExponent = 2.2;
    state->streamBytes = streamBytes;

    bool decoded = false;
    size_t first = input.Read(buffer);
    if (first >= 8 && png_sig_cmp(buffer, 0, 8) == 0) {
        int result = InitPngReader(state);
        if (result != 0) {
            ShowWarning(owner, result == 2 ? "bad IHDR" : result == 4 ? "insufficient memory"
                                                                      : "unknown readpng2_init() error");
        } else if (FeedBlocks(state, input, buffer, first)) {
            FreePicture(*picture);
            picture->dib = state->dib;
            picture->bits = state->bits;
            picture->width = state->dibWidth;
            picture->height = state->dibHeight;
            picture->fullWidth = static_cast<int>(state->width);
            picture->fullHeight = static_cast<int>(state->height);
            // The picture owns the block now; clearing the pointer keeps ReleaseState from freeing
            // it.
            state->dib = nullptr;
            decoded = true;
        }
    }
    std::free(buffer);
    ReleaseState(state);
    return decoded;
}
