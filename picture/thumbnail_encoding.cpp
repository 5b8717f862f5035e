// The thumbnail's streams: JPEG through libjpeg and PNG through libpng, each written into a
// growable block of memory behind the 4-byte size header.
#include <csetjmp>
#include <cstdlib>
#include <cstring>
#include <memory>

#include <jpeglib.h>
#include <jerror.h>

#include "base/progress.h"
#include "picture/jpeg_support.h"
#include "picture/png_support.h"
#include "picture/thumbnail.h"

// A block handed over by Release leaves data null here, so the free then does nothing.
MemoryOutput::~MemoryOutput()
{
    std::free(data);
}

// Grows the block by doubling from 4096 bytes until the new bytes fit: with 4 bytes held in 4096,
// adding 4096 needs 4100 and gives 8192. On failure the bytes already held stay in place and are
// still owned.
bool MemoryOutput::Append(const void* bytes, size_t count)
{
    if (count == 0)
        return true;
    if (length + count > capacity) {
        size_t wanted = capacity ? capacity : 4096;
        while (wanted < length + count)
            wanted *= 2;
        // The result goes to a separate pointer because a failed realloc leaves the old block
        // allocated, and data must still lead to it.
        BYTE* grown = static_cast<BYTE*>(std::realloc(data, wanted));
        if (!grown) {
            failed = true;
            return false;
        }
        data = grown;
        capacity = wanted;
    }
    std::memcpy(data + length, bytes, count);
    length += count;
    return true;
}

// Drops whatever an earlier encoding left, so one output can be reused. The shifts fix the byte
// order on any machine: a width of 800 (0x0320) is stored as 0x20, 0x03.
bool MemoryOutput::Begin(int fullWidth, int fullHeight)
{
    std::free(data);
    data = nullptr;
    length = capacity = 0;
    failed = false;
    uint16_t width = StoredSide(fullWidth);
    uint16_t height = StoredSide(fullHeight);
    BYTE header[ThumbnailHeaderSize] = {static_cast<BYTE>(width), static_cast<BYTE>(width >> 8),
                                        static_cast<BYTE>(height), static_cast<BYTE>(height >> 8)};
    return Append(header, sizeof header);
}

// Leaves the output empty, so the destructor cannot free the block a second time. The block comes
// from realloc and must be released with free; failed keeps its value until the next Begin.
BYTE* MemoryOutput::Release()
{
    BYTE* block = data;
    data = nullptr;
    length = capacity = 0;
    return block;
}

namespace {

constexpr size_t DestinationBlock = 4096;

// The standard file destination's behaviour, its writes appended to the memory output: full
// blocks while encoding, the rest when finishing; a block that cannot be appended is a
// write error.
struct JpegDestination {
    // Must stay the first member: the callbacks receive a pointer to it in cinfo->dest and cast
    // that to the whole JpegDestination.
    jpeg_destination_mgr library;
    MemoryOutput* output;
    JOCTET buffer[DestinationBlock];
};

void InitDestination(j_compress_ptr cinfo)
{
    JpegDestination* destination = reinterpret_cast<JpegDestination*>(cinfo->dest);
    destination->library.next_output_byte = destination->buffer;
    destination->library.free_in_buffer = DestinationBlock;
}

// libjpeg calls this when the buffer is full, so the whole block is appended without looking at
// free_in_buffer. The pointers are then reset, and TRUE tells libjpeg to go on.
boolean EmptyOutputBuffer(j_compress_ptr cinfo)
{
    JpegDestination* destination = reinterpret_cast<JpegDestination*>(cinfo->dest);
    if (!destination->output->Append(destination->buffer, DestinationBlock))
        ERREXIT(cinfo, JERR_FILE_WRITE);
    InitDestination(cinfo);
    return TRUE;
}

void TermDestination(j_compress_ptr cinfo)
{
    JpegDestination* destination = reinterpret_cast<JpegDestination*>(cinfo->dest);
    // With 1000 bytes still free, 3096 are appended; an exactly empty buffer gives 0, which Append
    // accepts.
    size_t rest = DestinationBlock - destination->library.free_in_buffer;
    if (!destination->output->Append(destination->buffer, rest))
        ERREXIT(cinfo, JERR_FILE_WRITE);
}

// Everything one JPEG encoding holds, on the heap, so it keeps its values across a jump back.
struct JpegEncoding {
    jpeg_compress_struct cinfo;
    JpegErrorManager error;
    JpegDestination destination;
    JSAMPLE* row;
    // Set once jpeg_create_compress has returned; EncodeJpegStream destroys the compressor only
    // then.
    bool created;
};

// The caller must have set cinfo.err and destination.output. Nothing is released here: the row and
// the compressor hang on e, so the caller can clean up after a normal return or a jump.
bool CompressRows(JpegEncoding* e, const DecodedPicture& picture, int quality)
{
    jpeg_compress_struct& cinfo = e->cinfo;
    // Comes before the first libjpeg call, since even creating the compressor can raise an error.
    if (setjmp(e->error.recovery))
        return false;
    jpeg_create_compress(&cinfo);
    e->created = true;
    // Set after creation because jpeg_create_compress clears the structure, keeping err.
    cinfo.dest = &e->destination.library;
    e->destination.library.init_destination = InitDestination;
    e->destination.library.empty_output_buffer = EmptyOutputBuffer;
    e->destination.library.term_destination = TermDestination;
    cinfo.image_width = static_cast<JDIMENSION>(picture.width);
    cinfo.image_height = static_cast<JDIMENSION>(picture.height);
    cinfo.input_components = 3;
    cinfo.in_color_space = JCS_RGB;
    // Needs in_color_space already set, and overwrites the compression settings, so quality,
    // coding and smoothing have to follow it.
    jpeg_set_defaults(&cinfo);
    jpeg_set_quality(&cinfo, quality, TRUE);
    // Huffman tables are fitted to this picture, which costs an extra pass but shortens the
    // stream.
    cinfo.optimize_coding = TRUE;
    cinfo.smoothing_factor = 1;
    jpeg_start_compress(&cinfo, TRUE);
    e->row = static_cast<JSAMPLE*>(std::calloc(static_cast<size_t>(picture.width) * 3, 1));
    if (!e->row)
        return false;
    size_t stride = DibStride(picture.width, 24);
    // jpeg_write_scanlines advances next_scanline, which drives the loop. At a height of 100,
    // scanline 0 reads stored row 99, as the rows lie bottom-up.
    while (cinfo.next_scanline < cinfo.image_height) {
        // The first row written is the top of the picture.
        const BYTE* in = picture.bits + static_cast<size_t>(picture.height - 1 - static_cast<int>(cinfo.next_scanline)) * stride;
        // The bitmap holds blue, green, red and libjpeg was promised red, green, blue, so the
        // outer two bytes change places.
        for (int x = 0; x < picture.width; x++) {
            e->row[3 * x] = in[3 * x + 2];
            e->row[3 * x + 1] = in[3 * x + 1];
            e->row[3 * x + 2] = in[3 * x];
        }
        JSAMPROW rows[1] = {e->row};
        jpeg_write_scanlines(&cinfo, rows, 1);
    }
    // Because the coding is optimized, the compressed data is written during this call, ending
    // with TermDestination; a failed append can therefore still jump back from here.
    jpeg_finish_compress(&cinfo);
    return true;
}

// Allocated with calloc, so the default kind of PaletteAnalysis is not applied and zero bytes
// would read as Palette1. The analysis must be assigned before the bit depth or colour type is
// derived from it.
struct PngWriteState : PngErrorTarget {
    png_structp png;
    png_infop info;
    int width;
    int height;
    const BYTE* bits;
    PaletteAnalysis analysis;
    int bitDepth;
    BYTE* row;
    png_color* palette;
    MemoryOutput* output;
};

// png_error does not return: control goes to the setjmp made last, in InitPngWriter, WriteRows or
// WriteEnd.
void AppendPngData(png_structp png, png_bytep data, png_size_t length)
{
    PngWriteState* state = static_cast<PngWriteState*>(png_get_io_ptr(png));
    if (length != 0 && !state->output->Append(data, length))
        png_error(png, "cannot grow the output buffer");
}

// Given explicitly because libpng replaces a null flush function with its stdio one, which would
// take the state for a FILE.
void FlushNothing(png_structp) {}

// Below 8 bits the palette is written at its full size: a Palette2 picture with 3 colours gets 4
// entries, the last left zero by calloc. Palette8 writes just the colours met.
int PaletteEntries(const PaletteAnalysis& analysis)
{
    switch (analysis.kind) {
    case PngPixelKind::Palette1: return 2;
    case PngPixelKind::Palette2: return 4;
    case PngPixelKind::Palette4: return 16;
    case PngPixelKind::Palette8: return analysis.count;
    default: return 0;
    }
}

// Bits per sample, not per pixel: Rgb24 falls under the default with 8 for each of its three
// components.
int BitDepth(PngPixelKind kind)
{
    switch (kind) {
    case PngPixelKind::Palette1: return 1;
    case PngPixelKind::Palette2: return 2;
    case PngPixelKind::Palette4: return 4;
    default: return 8;
    }
}

// 0, 2 after a jump back during set-up, 4 when the structures cannot be had.
int InitPngWriter(PngWriteState* state)
{
    state->png = png_create_write_struct(PNG_LIBPNG_VER_STRING, state, PngErrorHandler, nullptr);
    if (!state->png)
        return 4;
    state->info = png_create_info_struct(state->png);
    if (!state->info) {
        png_destroy_write_struct(&state->png, nullptr);
        return 4;
    }
    // The jump buffer lives inside the png structure, so it can be set only after creation. A
    // failure destroys both structures here; the caller destroys them only after a result of 0.
    if (setjmp(png_jmpbuf(state->png))) {
        png_destroy_write_struct(&state->png, &state->info);
        return 2;
    }
    png_set_write_fn(state->png, state, AppendPngData, FlushNothing);
    png_set_compression_level(state->png, PngCompressionLevel);
    PngPixelKind kind = state->analysis.kind;
    int colourType = kind == PngPixelKind::Grey8   ? PNG_COLOR_TYPE_GRAY
                     : kind == PngPixelKind::Rgb24 ? PNG_COLOR_TYPE_RGB
                                                   : PNG_COLOR_TYPE_PALETTE;
    png_set_IHDR(state->png, state->info, static_cast<png_uint_32>(state->width),
                 static_cast<png_uint_32>(state->height), state->bitDepth, colourType,
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    if (colourType == PNG_COLOR_TYPE_PALETTE) {
        int entries = PaletteEntries(state->analysis);
        // Each cast keeps the low byte: key 0x102030 gives red 0x30, green 0x20, blue 0x10.
        for (int i = 0; i < state->analysis.count; i++) {
            uint32_t key = state->analysis.colours[i];  // blue << 16 | green << 8 | red
            state->palette[i].red = static_cast<png_byte>(key);
            state->palette[i].green = static_cast<png_byte>(key >> 8);
            state->palette[i].blue = static_cast<png_byte>(key >> 16);
        }
        png_set_PLTE(state->png, state->info, state->palette, entries);
    }
    png_write_info(state->png, state->info);
    // Lets FillRow supply one byte per pixel at every palette depth; libpng packs them, so 150
    // pixels of Palette1 become 19 bytes.
    png_set_packing(state->png);
    return 0;
}

// The last entry is returned without being compared, which keeps the index inside the table. With
// 3 colours, entries 0 and 1 are tested and anything else gets 2.
int PaletteIndex(const PaletteAnalysis& analysis, uint32_t key)
{
    int i = 0;
    while (i < analysis.count - 1 && analysis.colours[i] != key)
        i++;
    return i;
}

void FillRow(PngWriteState* state, int pngRow)
{
    const BYTE* in = state->bits + static_cast<size_t>(state->height - 1 - pngRow) * DibStride(state->width, 24);
    PngPixelKind kind = state->analysis.kind;
    for (int x = 0; x < state->width; x++, in += 3) {
        if (kind == PngPixelKind::Grey8) {
            // One component stands for the pixel, so Grey8 relies on blue, green and red being
            // equal throughout the picture.
            state->row[x] = in[0];
        } else if (kind == PngPixelKind::Rgb24) {
            state->row[3 * x] = in[2];
            state->row[3 * x + 1] = in[1];
            state->row[3 * x + 2] = in[0];
        } else {
            // Must be built in the same component order as the keys in the analysis, or no colour
            // would match.
            uint32_t key = uint32_t(in[0]) << 16 | uint32_t(in[1]) << 8 | in[2];
            state->row[x] = static_cast<BYTE>(PaletteIndex(state->analysis, key));
        }
    }
}

bool WriteRows(PngWriteState* state)
{
    // Set anew because InitPngWriter has returned, and jumping into a function that has returned
    // is undefined. WriteEnd does the same for its own call.
    if (setjmp(png_jmpbuf(state->png)))
        return false;
    for (int i = 0; i < state->height; i++) {
        FillRow(state, i);
        png_write_row(state->png, state->row);
    }
    return true;
}

bool WriteEnd(PngWriteState* state)
{
    if (setjmp(png_jmpbuf(state->png)))
        return false;
    png_write_end(state->png, nullptr);
    return true;
}

} // namespace

bool EncodeJpegStream(const DecodedPicture& picture, int quality, int fullWidth, int fullHeight,
                      MemoryOutput& output)
{
    // Zeroed memory makes the row null and created false, so the cleanup below works wherever
    // CompressRows stopped.
    std::unique_ptr<JpegEncoding, FreeBlock> e(static_cast<JpegEncoding*>(std::calloc(1, sizeof(JpegEncoding))));
    if (!e || !output.Begin(fullWidth, fullHeight))
        return false;
    e->destination.output = &output;
    e->cinfo.err = UseJpegErrorManager(&e->error);
    bool encoded = CompressRows(e.get(), picture, quality);
    if (e->created)
        jpeg_destroy_compress(&e->cinfo);
    std::free(e->row);
    // Discards the header and any partial stream, leaving the output empty on failure.
    if (!encoded)
        std::free(output.Release());
    return encoded;
}

bool EncodePngStream(HWND owner, const DecodedPicture& picture, int fullWidth, int fullHeight,
                     MemoryOutput& output)
{
    PngWriteState* state = static_cast<PngWriteState*>(std::calloc(1, sizeof(PngWriteState)));
    if (!state) {
        ShowWarning(owner, "no memory!");
        return false;
    }
    state->owner = owner;
    state->width = picture.width;
    state->height = picture.height;
    state->bits = picture.bits;
    state->analysis = AnalysePalette(picture.bits, picture.width, picture.height);
    state->bitDepth = BitDepth(state->analysis.kind);
    state->output = &output;
    state->palette = static_cast<png_color*>(std::calloc(256, sizeof(png_color)));

    bool encoded = false;
    // A missing palette or a failed Begin skips InitPngWriter and counts as 4, reported as lack of
    // memory.
    int result = state->palette && output.Begin(fullWidth, fullHeight) ? InitPngWriter(state) : 4;
    if (result != 0) {
        ShowWarning(owner, result == 2   ? "libpng initialization problem (longjmp)"
                           : result == 4 ? "insufficient memory"
                                         : "unknown writepng_init() error");
    } else {
        // Palette and grey rows take one byte per pixel before packing: 150 pixels need 150 bytes,
        // or 450 as Rgb24.
        size_t rowSize = static_cast<size_t>(picture.width) * (state->analysis.kind == PngPixelKind::Rgb24 ? 3 : 1);
        state->row = static_cast<BYTE*>(std::calloc(rowSize ? rowSize : 1, 1));
        // The chain stops at the first failure, so the end of the stream is written only after all
        // rows.
        if (!state->row)
            ShowWarning(owner, "insufficient memory for row data");
        else if (!WriteRows(state))
            ShowWarning(owner, "libpng problem (longjmp) while writing row");
        else if (!WriteEnd(state))
            ShowWarning(owner, "error on final libpng call");
        else
            encoded = true;
        png_destroy_write_struct(&state->png, &state->info);
    }
    std::free(state->row);
    std::free(state->palette);
    std::free(state);
    if (!encoded)
        std::free(output.Release());
    return encoded;
}
