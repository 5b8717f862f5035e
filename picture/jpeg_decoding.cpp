// JPEG decoding with libjpeg from a file or from memory into the 24-bit working form.
// Library errors jump back to the one call that drives the library.
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

#include <jpeglib.h>
#include <jerror.h>

#include "base/progress.h"
#include "picture/image_decoding.h"
#include "picture/jpeg_support.h"

namespace {

constexpr size_t SourceBlock = 4096;
// What libjpeg may take for whole-image buffers (progressive and multi-scan files); beyond
// it the library reports an error, having no backing store.
constexpr long MaxJpegWorkingMemory = 512L << 20;

// Formats the library's message and discards it: libjpeg's messages are never shown.
void DiscardMessage(j_common_ptr cinfo)
{
    char text[JMSG_LENGTH_MAX];
    (*cinfo->err->format_message)(cinfo, text);
}

void JumpToRecovery(j_common_ptr cinfo)
{
    (*cinfo->err->output_message)(cinfo);
    std::longjmp(reinterpret_cast<JpegErrorManager*>(cinfo->err)->recovery, 1);
}

// The standard file source's behaviour over the layer's files or a stored stream: blocks of
// at most 4,096 bytes; an empty stream is an error, a premature end a warning followed by
// an inserted end-of-image marker.
struct JpegSource {
    jpeg_source_mgr library;
    HFILE file;
    const BYTE* data;
    size_t remaining;
    bool startOfFile;
    JOCTET buffer[SourceBlock];
};

void InitSource(j_decompress_ptr cinfo)
{
    reinterpret_cast<JpegSource*>(cinfo->src)->startOfFile = true;
}

boolean FillInputBuffer(j_decompress_ptr cinfo)
{
    JpegSource* source = reinterpret_cast<JpegSource*>(cinfo->src);
    size_t n = 0;
    if (source->file != HFILE_ERROR) {
        UINT got = _lread(source->file, source->buffer, SourceBlock);
        n = got == static_cast<UINT>(HFILE_ERROR) ? 0 : got;
    } else {
        n = source->remaining < SourceBlock ? source->remaining : SourceBlock;
        std::memcpy(source->buffer, source->data, n);
        source->data += n;
        source->remaining -= n;
    }
    if (n == 0) {
        if (source->startOfFile)
            ERREXIT(cinfo, JERR_INPUT_EMPTY);
        WARNMS(cinfo, JWRN_JPEG_EOF);
        source->buffer[0] = 0xFF;
        source->buffer[1] = JPEG_EOI;
        n = 2;
    }
    source->library.next_input_byte = source->buffer;
    source->library.bytes_in_buffer = n;
    source->startOfFile = false;
    return TRUE;
}

void SkipInputData(j_decompress_ptr cinfo, long count)
{
    jpeg_source_mgr* source = cinfo->src;
    if (count <= 0)
        return;
    while (count > static_cast<long>(source->bytes_in_buffer)) {
        count -= static_cast<long>(source->bytes_in_buffer);
        FillInputBuffer(cinfo);
    }
    source->next_input_byte += count;
    source->bytes_in_buffer -= static_cast<size_t>(count);
}

void TermSource(j_decompress_ptr) {}

// Everything one decoding holds, on the heap, so that it keeps its values across a jump back.
struct JpegDecoding {
    jpeg_decompress_struct cinfo;
    JpegErrorManager error;
    JpegSource source;
    BYTE* dib;
    bool created;
};

// The fit of a full-size picture into the box, as the thumbnail maker shrinks it.
void FitInto(int64_t width, int64_t height, DecodeFit box, int64_t& fitWidth, int64_t& fitHeight)
{
    fitWidth = width;
    fitHeight = height;
    if (width <= box.width && height <= box.height)
        return;
    if (double(width) / double(height) > double(box.width) / double(box.height)) {
        fitWidth = box.width;
        fitHeight = height * box.width / width;
    } else {
        fitHeight = box.height;
        fitWidth = width * box.height / height;
    }
}

int64_t Reduced(int64_t side, int denominator)
{
    return (side + denominator - 1) / denominator;
}

// The DCT scale 1/d: the smallest picture that still covers the fit, and never more pixels
// than a decoded picture may hold. 0 when even 1/8 holds too many.
int ScaleDenominator(int64_t width, int64_t height, DecodeFit fit)
{
    int denominator = 1;
    if (fit.width > 0 && fit.height > 0 && width > 0 && height > 0) {
        int64_t fitWidth, fitHeight;
        FitInto(width, height, fit, fitWidth, fitHeight);
        for (int d = 8; d > 1; d /= 2) {
            if (Reduced(width, d) >= fitWidth && Reduced(height, d) >= fitHeight) {
                denominator = d;
                break;
            }
        }
    }
    while (Reduced(width, denominator) * Reduced(height, denominator) > MaxPicturePixels) {
        if (denominator == 8)
            return 0;
        denominator *= 2;
    }
    return denominator;
}

// A Huffman-coded stream spends at least one bit on every 8 x 8 block of its full-resolution
// component; a stream shorter than that claims a picture it cannot hold.
bool HoldsItsBlocks(const jpeg_decompress_struct& cinfo, int64_t streamBytes)
{
    if (cinfo.arith_code || streamBytes < 0)
        return true;
    int64_t blocks = Reduced(cinfo.image_width, 8) * Reduced(cinfo.image_height, 8);
    return streamBytes * 8 >= blocks;
}

BYTE Mix(unsigned a, unsigned b)
{
    return static_cast<BYTE>((a * b + 127) / 255);
}

// One decoded row into a DIB row: grey thrice; red, green, blue as blue, green, red; CMYK
// (inverted by Adobe's writers) through its black.
void StoreRow(const JSAMPLE* in, BYTE* out, JDIMENSION width, int components, bool invertedCmyk)
{
    for (JDIMENSION x = 0; x < width; x++, out += 3) {
        if (components == 1) {
            out[0] = out[1] = out[2] = in[x];
        } else if (components == 3) {
            const JSAMPLE* p = in + 3 * x;
            out[0] = p[2];
            out[1] = p[1];
            out[2] = p[0];
        } else {
            const JSAMPLE* p = in + 4 * x;
            unsigned c = p[0], m = p[1], y = p[2], k = p[3];
            if (!invertedCmyk) {
                c = 255 - c;
                m = 255 - m;
                y = 255 - y;
                k = 255 - k;
            }
            out[0] = Mix(y, k);
            out[1] = Mix(m, k);
            out[2] = Mix(c, k);
        }
    }
}

bool Decode(JpegDecoding* d, int64_t streamBytes, DecodeFit fit, DecodedPicture* picture)
{
    jpeg_decompress_struct& cinfo = d->cinfo;
    if (setjmp(d->error.recovery))
        return false;
    jpeg_create_decompress(&cinfo);
    d->created = true;
    cinfo.src = &d->source.library;
    d->source.library.init_source = InitSource;
    d->source.library.fill_input_buffer = FillInputBuffer;
    d->source.library.skip_input_data = SkipInputData;
    d->source.library.resync_to_restart = jpeg_resync_to_restart;
    d->source.library.term_source = TermSource;
    cinfo.mem->max_memory_to_use = MaxJpegWorkingMemory;

    jpeg_read_header(&cinfo, TRUE);
    if (!HoldsItsBlocks(cinfo, streamBytes))
        return false;
    if (cinfo.num_components == 1)
        cinfo.out_color_space = JCS_GRAYSCALE;
    else if (cinfo.num_components == 4)
        cinfo.out_color_space = JCS_CMYK;  // YCCK is turned into CMYK by the library
    cinfo.do_fancy_upsampling = FALSE;
    cinfo.dct_method = JDCT_IFAST;
    int denominator = ScaleDenominator(cinfo.image_width, cinfo.image_height, fit);
    if (denominator == 0)
        return false;
    cinfo.scale_num = 1;
    cinfo.scale_denom = static_cast<unsigned>(denominator);

    jpeg_start_decompress(&cinfo);
    int components = cinfo.output_components;
    if (components != 1 && components != 3 && components != 4)
        return false;
    JSAMPARRAY sample = (*cinfo.mem->alloc_sarray)(reinterpret_cast<j_common_ptr>(&cinfo), JPOOL_IMAGE,
                                                   cinfo.output_width * components, 1);
    int width = static_cast<int>(cinfo.output_width);
    int height = static_cast<int>(cinfo.output_height);
    d->dib = NewWorkingForm(width, height);
    if (!d->dib)
        return false;
    size_t stride = DibStride(width, 24);
    BYTE* rows = d->dib + sizeof(BITMAPINFOHEADER);
    bool inverted = cinfo.saw_Adobe_marker;
    while (cinfo.output_scanline < cinfo.output_height) {
        JDIMENSION n = cinfo.output_scanline;
        if (jpeg_read_scanlines(&cinfo, sample, 1) != 1)
            return false;
        StoreRow(sample[0], rows + static_cast<size_t>(height - 1 - static_cast<int>(n)) * stride,
                 cinfo.output_width, components, inverted);
    }
    jpeg_finish_decompress(&cinfo);

    FreePicture(*picture);
    picture->dib = d->dib;
    picture->bits = rows;
    picture->width = width;
    picture->height = height;
    picture->fullWidth = static_cast<int>(cinfo.image_width);
    picture->fullHeight = static_cast<int>(cinfo.image_height);
    d->dib = nullptr;
    return true;
}

} // namespace

jpeg_error_mgr* UseJpegErrorManager(JpegErrorManager* manager)
{
    jpeg_std_error(&manager->library);
    manager->library.output_message = DiscardMessage;
    manager->library.error_exit = JumpToRecovery;
    return &manager->library;
}

bool DecodeJpeg(HWND owner, const PictureSource& source, DecodedPicture* picture, DecodeFit fit)
{
    // Zero-filled, as the library's structures expect before they are set up.
    std::unique_ptr<JpegDecoding, FreeBlock> d(static_cast<JpegDecoding*>(std::calloc(1, sizeof(JpegDecoding))));
    if (!d)
        return false;
    d->source.file = HFILE_ERROR;
    int64_t streamBytes = static_cast<int64_t>(source.count);
    if (source.path) {
        d->source.file = _lopen(source.path, OF_READ | OF_SHARE_DENY_WRITE);
        if (d->source.file == HFILE_ERROR) {
            char text[MAX_PATH + 32];
            std::snprintf(text, sizeof text, "can't open %s\n", source.path);
            ShowWarning(owner, text);
            return false;
        }
        streamBytes = FileLength(d->source.file);
    } else {
        d->source.data = source.data;
        d->source.remaining = source.count;
    }
    d->cinfo.err = UseJpegErrorManager(&d->error);

    bool decoded = Decode(d.get(), streamBytes, fit, picture);
    if (d->created)
        jpeg_destroy_decompress(&d->cinfo);
    std::free(d->dib);
    if (d->source.file != HFILE_ERROR)
        _lclose(d->source.file);
    return decoded;
}
