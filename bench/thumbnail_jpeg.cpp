// Benchmark: the thumbnail of a 12-megapixel JPEG photograph against ImageMagick's
// "convert <file> -thumbnail 150x150 <out>.jpg" in the same run. The photograph is made here
// from a real one of the test pictures, scaled up twice by libjpeg's DCT scaling (16/8)
// and resized to 4,000 x 3,000. Usage: bench_thumbnail_jpeg source.jpg [rounds]
// (thumbnail_jpeg.sh beside it passes a photograph of tests/data).
#include <stdlib.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include <jpeglib.h>

#include "picture/thumbnail.h"

namespace {

// Rows run top to bottom with no padding, three bytes a pixel in the order red, green, blue:
// channel c of pixel (x, y) is rgb[(y * width + x) * 3 + c].
struct Image {
    int width = 0, height = 0;
    std::vector<unsigned char> rgb;
};

// Seconds on the monotonic clock, which setting the system time does not move; only the difference
// of two readings means anything.
double Now()
{
    timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}

// Decodes a JPEG in memory at scale num/8.
bool ReadScaled(const std::vector<unsigned char>& jpeg, unsigned num, Image& image)
{
    jpeg_decompress_struct cinfo;
    jpeg_error_mgr error;
    // The error handler has to be in place before jpeg_create_decompress, which may already report
    // through it. The standard handler prints its message and exits the process on a fatal error.
    cinfo.err = jpeg_std_error(&error);
    jpeg_create_decompress(&cinfo);
    jpeg_mem_src(&cinfo, jpeg.data(), static_cast<unsigned long>(jpeg.size()));
    jpeg_read_header(&cinfo, TRUE);
    // Colour space and scale belong between jpeg_read_header, which resets them to defaults, and
    // jpeg_start_decompress, which fixes the output size from them. With num 16 a 640 x 480
    // picture comes out as 1280 x 960.
    cinfo.out_color_space = JCS_RGB;
    cinfo.scale_num = num;
    cinfo.scale_denom = 8;
    jpeg_start_decompress(&cinfo);
    image.width = static_cast<int>(cinfo.output_width);
    image.height = static_cast<int>(cinfo.output_height);
    image.rgb.resize(size_t(image.width) * image.height * 3);
    while (cinfo.output_scanline < cinfo.output_height) {
        JSAMPROW row = &image.rgb[size_t(cinfo.output_scanline) * image.width * 3];
        jpeg_read_scanlines(&cinfo, &row, 1);
    }
    jpeg_finish_decompress(&cinfo);
    jpeg_destroy_decompress(&cinfo);
    return true;
}

std::vector<unsigned char> Write(const Image& image, int quality)
{
    jpeg_compress_struct cinfo;
    jpeg_error_mgr error;
    cinfo.err = jpeg_std_error(&error);
    jpeg_create_compress(&cinfo);
    // A null buffer of size 0 makes jpeg_mem_dest allocate its own and enlarge it as needed; it is
    // then ours to free.
    unsigned char* out = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&cinfo, &out, &size);
    cinfo.image_width = static_cast<JDIMENSION>(image.width);
    cinfo.image_height = static_cast<JDIMENSION>(image.height);
    cinfo.input_components = 3;
    cinfo.in_color_space = JCS_RGB;
    // The defaults depend on in_color_space, so that is set first; they also set a quality, so
    // jpeg_set_quality has to follow.
    jpeg_set_defaults(&cinfo);
    jpeg_set_quality(&cinfo, quality, TRUE);
    jpeg_start_compress(&cinfo, TRUE);
    while (cinfo.next_scanline < cinfo.image_height) {
        JSAMPROW row = const_cast<unsigned char*>(&image.rgb[size_t(cinfo.next_scanline) * image.width * 3]);
        jpeg_write_scanlines(&cinfo, &row, 1);
    }
    jpeg_finish_compress(&cinfo);
    jpeg_destroy_compress(&cinfo);
    // out and size are final only after jpeg_finish_compress, and jpeg_destroy_compress does not
    // release the buffer.
    std::vector<unsigned char> bytes(out, out + size);
    free(out);
    return bytes;
}

// Bilinear resize, for the last step to 4,000 x 3,000.
Image Resize(const Image& in, int width, int height)
{
    Image out;
    out.width = width;
    out.height = height;
    out.rgb.resize(size_t(width) * height * 3);
    for (int y = 0; y < height; y++) {
        // Maps pixel centres, not corners. From 2 rows to 4, row 1 gives 1.5 * 2 / 4 - 0.5 = 0.25:
        // three quarters of row 0 and one quarter of row 1. Row 0 gives -0.25, which the clamps
        // turn into row 0 alone.
        double fy = (y + 0.5) * in.height / height - 0.5;
        int y0 = std::clamp(int(fy), 0, in.height - 1), y1 = std::min(y0 + 1, in.height - 1);
        double wy = std::clamp(fy - y0, 0.0, 1.0);
        for (int x = 0; x < width; x++) {
            double fx = (x + 0.5) * in.width / width - 0.5;
            int x0 = std::clamp(int(fx), 0, in.width - 1), x1 = std::min(x0 + 1, in.width - 1);
            double wx = std::clamp(fx - x0, 0.0, 1.0);
            for (int c = 0; c < 3; c++) {
                auto at = [&](int xx, int yy) { return double(in.rgb[(size_t(yy) * in.width + xx) * 3 + c]); };
                double v = (at(x0, y0) * (1 - wx) + at(x1, y0) * wx) * (1 - wy) + (at(x0, y1) * (1 - wx) + at(x1, y1) * wx) * wy;
                // The weights sum to 1, so v stays within 0 to 255 and adding 0.5 rounds it
                // without overflowing the byte.
                out.rgb[(size_t(y) * width + x) * 3 + c] = static_cast<unsigned char>(v + 0.5);
            }
        }
    }
    return out;
}

// An unreadable file and an empty one both give an empty vector, which main treats as failure.
std::vector<unsigned char> ReadWhole(const char* path)
{
    std::vector<unsigned char> bytes;
    FILE* f = std::fopen(path, "rb");
    if (!f)
        return bytes;
    unsigned char buffer[65536];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0)
        bytes.insert(bytes.end(), buffer, buffer + n);
    std::fclose(f);
    return bytes;
}

std::string ProgramName(std::string path)
{
    std::replace(path.begin(), path.end(), '/', '\\');
    return path;
}

// Takes a copy, so the caller's order survives the sort. v must not be empty; an even count gives
// the upper of the two middle values.
double Median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

} // namespace

// Both programs are timed in turn within each round, so a change in the machine's load tends to
// touch both.
int main(int argc, char** argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s source.jpg [rounds]\n", argv[0]);
        return 2;
    }
    std::string source = argv[1];
    int rounds = argc > 2 ? std::atoi(argv[2]) : 9;
    std::vector<unsigned char> photo = ReadWhole(source.c_str());
    if (photo.empty()) {
        std::fprintf(stderr, "cannot read %s\n", source.c_str());
        return 1;
    }
    const char* convert = access("/usr/bin/convert", X_OK) == 0 ? "/usr/bin/convert" : "convert";
    if (std::system((std::string(convert) + " -version >/dev/null 2>&1").c_str()) != 0) {
        std::fprintf(stderr, "ImageMagick's convert is missing (apt-get install imagemagick)\n");
        return 1;
    }

    Image once, twice;
    // Each pass doubles both sides, and the result is encoded again between them because
    // ReadScaled takes JPEG bytes.
    ReadScaled(photo, 16, once);
    ReadScaled(Write(once, 95), 16, twice);
    Image big = Resize(twice, 4000, 3000);
    std::vector<unsigned char> bigJpeg = Write(big, 90);

    // mkdtemp writes the chosen name over the X's, hence a writable array.
    char folder[] = "/tmp/tomelog-bench-thumbnail-XXXXXX";
    if (!mkdtemp(folder))
        return 1;
    std::string file = std::string(folder) + "/photo.jpg";
    FILE* f = std::fopen(file.c_str(), "wb");
    std::fwrite(bigJpeg.data(), 1, bigJpeg.size(), f);
    std::fclose(f);
    std::printf("photograph: %s scaled to %d x %d (%.1f megapixels), %zu bytes\n", source.c_str(), big.width,
                big.height, big.width * big.height / 1e6, bigJpeg.size());

    // The same file under two spellings: backslashes for the program's own functions, slashes for
    // the shell.
    std::string program = ProgramName(file);
    std::string command = std::string(convert) + " '" + file + "' -thumbnail 150x150 '" + folder + "/out.jpg'";
    std::vector<double> ours, theirs;
    int32_t length = 0, kind = -1;
    for (int round = 0; round < rounds; round++) {
        FileRecord record = {};
        double start = Now();
        MakeThumbnail(&record, program.c_str());
        ours.push_back(Now() - start);
        // Copied out before the attachment is freed, which happens after the clock has stopped;
        // the last round's values are printed.
        length = record.attachmentLength;
        kind = record.attachmentKind;
        std::free(record.attachment);

        start = Now();
        // This time includes starting the shell and the convert process.
        if (std::system(command.c_str()) != 0)
            return 1;
        theirs.push_back(Now() - start);
    }
    // For comparison: decoding the whole picture at full scale, as without the reduced DCT scale.
    std::vector<double> full;
    for (int round = 0; round < 3; round++) {
        DecodedPicture picture;
        double start = Now();
        DecodeJpeg(nullptr, PictureSource::File(program.c_str()), &picture);
        full.push_back(Now() - start);
    }
    struct stat out;
    stat((std::string(folder) + "/out.jpg").c_str(), &out);
    std::printf("MakeThumbnail: median %.1f ms (attachment of %d bytes, kind %d)\n", Median(ours) * 1e3, length, kind);
    std::printf("convert -thumbnail 150x150: median %.1f ms (%lld bytes)\n", Median(theirs) * 1e3,
                static_cast<long long>(out.st_size));
    // Below 1 means MakeThumbnail was the faster.
    std::printf("ratio: %.2f times ImageMagick's time\n", Median(ours) / Median(theirs));
    std::printf("(a full-scale decode alone takes %.1f ms)\n", Median(full) * 1e3);
    std::system((std::string("rm -rf '") + folder + "'").c_str());
    return 0;
}
