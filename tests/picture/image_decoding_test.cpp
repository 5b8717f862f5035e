// Tests of picture decoding: BMP, RLE8 and DWG previews from fixtures made here, BMP, JPEG and
// PNG from the test pictures (pixels against a second decoder's output), and the bounds on
// files that claim more than they hold.
#include "picture/image_decoding.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <ctime>
#include <cstring>
#include <string>
#include <vector>

#include "picture/thumbnail.h"
#include "platform/automation_shell.h"
#include "tests/picture/picture_fixtures.h"

using fixture::BmpFile;
using fixture::Colours;
using fixture::PackedDib;
using fixture::Pixel;

namespace {

class Decoding : public ::testing::Test {
protected:
    void SetUp() override
    {
        ResetShellAutomation();
        SetShellAutomation(true);
    }
    void TearDown() override { ResetShellAutomation(); }

    std::string Write(const std::string& name, const std::string& bytes)
    {
        WriteFileBytes(scratch.posix(name), bytes);
        return scratch.win(name);
    }
    bool LoadBmp(const std::string& bytes, DecodedPicture& picture)
    {
        return LoadBmpPicture(Write("p.bmp", bytes).c_str(), &picture);
    }
    // A picture of tests/data as the program names it.
    std::string Data(const std::string& relative) { return fixture::ProgramPath(fixture::RepositoryPicture(relative)); }
    ScratchFolder scratch;
};

#define REQUIRE_SHARED_TESTDATA()                 \
    if (fixture::SharedTestDataFolder().empty()) \
        GTEST_SKIP() << "the shared test data folder is absent"

// Seconds on the monotonic clock.
double Now()
{
    // The clock's starting point is arbitrary, so only differences between two calls mean
    // anything. Being monotonic, it keeps the time limits below unaffected when the system time is
    // changed.
    timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}

// Takes ints so that bytes above 127 can be written without casts; the cast to char keeps the low
// 8 bits. Appending one byte at a time also keeps zero bytes, at which a plain C string literal
// would end.
std::string Bytes(std::initializer_list<int> values)
{
    std::string s;
    for (int v : values)
        s += static_cast<char>(v);
    return s;
}

// ---- BMP --------------------------------------------------------------------------------

TEST_F(Decoding, PalettedBitmapsMapTheirPixelsThroughTheColourTable)
{
    const uint32_t red = 0xFF0000, green = 0x00FF00, blue = 0x0000FF, white = 0xFFFFFF;
    // In the 1-bit case 0xA0 is the second stored row and so the top one: its bits 1, 0, 1 select
    // blue, red, blue. In the 4-bit case 0x12 0x30 holds the nibbles 1, 2, 3 and one unused. Its
    // four colours take 16 bytes, and the 48 zero bytes fill the table up to the 16 entries
    // expected when no colour count is given.
    struct Case {
        const char* name;
        std::string dib;
        int width;
        std::vector<uint32_t> topRow;
    } cases[] = {
        // 12-byte core header: 3-byte colour entries; rows bottom first, MSB first.
        {"1-bit core", PackedDib(3, 2, 1, Colours({red, blue}, true), Bytes({0x40, 0, 0, 0, 0xA0, 0, 0, 0}), 0, 0, true),
         3, {blue, red, blue}},
        // Odd width: the last pixel comes from a high nibble.
        {"4-bit odd width", PackedDib(3, 1, 4, Colours({red, green, blue, white}) + std::string(48, '\0'),
                                      Bytes({0x12, 0x30, 0, 0})),
         3, {green, blue, white}},
        // biClrUsed 2: an index past the table stays black instead of reading beyond it.
        {"8-bit short table", PackedDib(3, 1, 8, Colours({red, green}), Bytes({1, 0, 200, 0}), 0, 2), 3,
         {green, red, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DecodedPicture picture;
        ASSERT_TRUE(LoadBmp(BmpFile(c.dib), picture));
        // Asserted, not just expected, so that the loop below never asks for a pixel outside the
        // picture.
        ASSERT_EQ(picture.width, c.width);
        for (int x = 0; x < c.width; x++)
            EXPECT_EQ(Pixel(picture, x, 0), c.topRow[x]) << "pixel " << x;
    }
}

// A 24-bit bitmap has to come through byte for byte, header and any colour table included, with
// bits pointing at the first row behind them.
TEST_F(Decoding, TwentyFourBitBitmapsKeepTheirOwnHeader)
{
    std::string row = Bytes({1, 2, 3, 4, 5, 6, 0, 0});
    // 24-bit pixels don't use a table, yet a colour count of 2 puts 8 bytes between header and
    // rows. A loader that ignored them would take colours for pixels.
    std::string withTable = PackedDib(2, 1, 24, Colours({0x123456, 0x654321}), row, 0, 2);
    std::string core = PackedDib(2, 1, 24, "", row, 0, 0, true);
    for (const std::string& dib : {withTable, core}) {
        DecodedPicture picture;
        ASSERT_TRUE(LoadBmp(BmpFile(dib), picture));
        EXPECT_EQ(std::memcmp(picture.dib, dib.data(), dib.size()), 0);
        // The rows are the last part of the packed DIB, so their offset is the total less the
        // row's 8 bytes: 40 + 8 = 48 with the table, 12 with the core header.
        EXPECT_EQ(picture.bits - picture.dib, static_cast<ptrdiff_t>(dib.size() - row.size()));
        // The first three bytes 1, 2, 3 are blue, green and red, hence 0x030201.
        EXPECT_EQ(Pixel(picture, 0, 0), 0x030201u);
    }
}

TEST_F(Decoding, SixteenAndThirtyTwoBitBitmapsGiveTheirRealColours)
{
    // 16 bits: x R5 G5 B5, 31 spread to 255; 32 bits: blue, green, red, unused.
    DecodedPicture sixteen, thirtyTwo;
    // The two little-endian pixels are 0x7FFF, with all fifteen colour bits set, and 0x001F, with
    // only the five blue ones.
    ASSERT_TRUE(LoadBmp(BmpFile(PackedDib(2, 1, 16, "", Bytes({0xFF, 0x7F, 0x1F, 0x00}))), sixteen));
    EXPECT_EQ(Pixel(sixteen, 0, 0), 0xFFFFFFu);
    EXPECT_EQ(Pixel(sixteen, 1, 0), 0x0000FFu);
    ASSERT_TRUE(LoadBmp(BmpFile(PackedDib(1, 1, 32, "", Bytes({0x10, 0x20, 0x30, 0x99}))), thirtyTwo));
    EXPECT_EQ(Pixel(thirtyTwo, 0, 0), 0x302010u);
}

TEST_F(Decoding, BitmapsTheReaderDoesNotTakeAreRefused)
{
    // 256 entries of 4 bytes make 1,024 bytes of table. The rows below are 2 pixels wide but
    // padded to 4 bytes each, so 8 bytes in all.
    std::string table = Colours(std::vector<uint32_t>(256, 0x808080));
    std::string rows8 = std::string(4 * 2, '\x05');
    // Each file is a well-formed one with a single thing changed, so the refusal can be put down
    // to that. The top-down height of -2 reads as 65,534 in 16 unsigned bits, which asks for
    // 262,136 bytes of rows where 8 exist. The truncated file stops 3 bytes into those 8.
    struct Case {
        const char* name;
        std::string file;
    } cases[] = {
        {"no BM", "XY" + BmpFile(PackedDib(2, 2, 8, table, rows8)).substr(2)},
        {"header size 14", BmpFile(Le32(14) + PackedDib(2, 2, 8, table, rows8).substr(4))},
        {"RLE4", BmpFile(PackedDib(2, 2, 4, table.substr(0, 64), Bytes({2, 0x11, 0, 1}), BI_RLE4))},
        {"bitfields", BmpFile(PackedDib(2, 2, 16, Colours({0xF800, 0x07E0, 0x001F}), std::string(8, 0), BI_BITFIELDS))},
        // A negative (top-down) height read as 16 unsigned bits asks for rows the file lacks.
        {"top-down", BmpFile(PackedDib(2, -2, 8, table, rows8))},
        {"truncated", BmpFile(PackedDib(2, 2, 8, table, rows8)).substr(0, 14 + 40 + 1024 + 3)},
        // RLE8 data as long as the uncompressed rows is read whole and refused: still RLE8.
        {"RLE8 filling its size", BmpFile(PackedDib(2, 2, 8, table, Bytes({2, 1, 0, 0, 2, 1, 0, 1}), BI_RLE8))},
        {"2 bits a pixel", BmpFile(PackedDib(4, 1, 2, Colours({0, 1, 2, 3}), std::string(12, 0)))},
        // A small file claiming 65,535 x 65,535 RLE8 pixels is refused without allocating them.
        {"huge RLE8", BmpFile(PackedDib(65535, 65535, 8, table, Bytes({0, 1}), BI_RLE8))},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DecodedPicture picture;
        EXPECT_FALSE(LoadBmp(c.file, picture));
        // A refusal must leave the picture empty, not half filled.
        EXPECT_EQ(picture.dib, nullptr);
    }
    DecodedPicture picture;
    EXPECT_FALSE(LoadBmpPicture(scratch.win("missing.bmp").c_str(), &picture));
}

TEST_F(Decoding, BmpSuitePixelsMatchASecondDecoder)
{
    // ImageMagick's colours of the same pixels (x, y from the top).
    struct Case {
        const char* file;
        uint32_t topLeft, middle, bottomRight;
    } cases[] = {
        {"pal1.bmp", 0xFFFFFF, 0x000000, 0x000000}, {"pal4.bmp", 0xFF0000, 0xFF80FF, 0x000000},
        {"pal8.bmp", 0xFF0000, 0xFFAAFF, 0x665566}, {"pal8os2.bmp", 0xFF0000, 0xFFAAFF, 0x665566},
        {"pal8rle.bmp", 0xFF0000, 0xFFAAFF, 0x665566}, {"rgb16.bmp", 0xFF0000, 0xFFADFF, 0x63637B},
        {"rgb24.bmp", 0xFF0000, 0xFFAEFF, 0x60607E}, {"rgb32.bmp", 0xFF0000, 0xFFAEFF, 0x60607E},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        DecodedPicture picture;
        ASSERT_TRUE(LoadBmpPicture(Data(std::string("bmp/bmpsuite-2.8/g/") + c.file).c_str(), &picture));
        ASSERT_EQ(picture.width, 127);
        ASSERT_EQ(picture.height, 64);
        EXPECT_EQ(Pixel(picture, 0, 0), c.topLeft);
        EXPECT_EQ(Pixel(picture, 63, 20), c.middle);
        EXPECT_EQ(Pixel(picture, 126, 63), c.bottomRight);
    }
}

// ---- RLE8 -------------------------------------------------------------------------------

TEST_F(Decoding, Rle8ExpandsRunsDeltasAndCopiesWithinTheRows)
{
    // Traces of the less obvious data: in the delta case one 5 leaves the position at column 1,
    // and the move by 2 and 1 puts the 6 in column 3 of the upper row. In the odd copy, a decoder
    // that didn't skip the pad byte would read 0xEE, 1 as a run of 238 pixels. The last case ends
    // with a count of 3 that has no value after it, so nothing more is drawn.
    struct Case {
        const char* name;
        std::string data;
        std::vector<std::string> rows;  // bottom row first, 4 bytes each (width 4)
    } cases[] = {
        {"run and end of line", Bytes({3, 7, 0, 0, 1, 9, 0, 1}), {Bytes({7, 7, 7, 0}), Bytes({9, 0, 0, 0})}},
        // The delta moves right 2 and up 1; what it skips keeps index 0.
        {"delta", Bytes({1, 5, 0, 2, 2, 1, 1, 6, 0, 1}), {Bytes({5, 0, 0, 0}), Bytes({0, 0, 0, 6})}},
        // An odd absolute run is followed by one pad byte.
        {"odd copy and pad", Bytes({0, 3, 1, 2, 3, 0xEE, 1, 4, 0, 1}), {Bytes({1, 2, 3, 4}), Bytes({0, 0, 0, 0})}},
        // Runs and copies past the row's end are clipped, not wrapped to the next row.
        {"run past the row", Bytes({9, 8, 0, 0, 0, 5, 1, 2, 3, 4, 5, 0}), {Bytes({8, 8, 8, 8}), Bytes({1, 2, 3, 4})}},
        // Past the last row nothing is written; the count ends the data without an end mark.
        {"past the rows", Bytes({0, 2, 0, 5, 4, 3}), {Bytes({0, 0, 0, 0}), Bytes({0, 0, 0, 0})}},
        {"cut in a pair", Bytes({2, 4, 3}), {Bytes({4, 4, 0, 0}), Bytes({0, 0, 0, 0})}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<BYTE> rows(8 + 4, 0xAB);  // a guard row after the two rows
        // The expected rows hold 0 wherever the data writes nothing, so the two rows start at 0
        // and only the guard row keeps 0xAB.
        std::fill(rows.begin(), rows.begin() + 8, 0);
        DecodeRle8(rows.data(), 4, 2, reinterpret_cast<const BYTE*>(c.data.data()), c.data.size(), 4);
        EXPECT_EQ(std::string(rows.begin(), rows.begin() + 4), c.rows[0]);
        EXPECT_EQ(std::string(rows.begin() + 4, rows.begin() + 8), c.rows[1]);
        // Any write beyond the second row would change the guard bytes.
        EXPECT_EQ(std::string(rows.begin() + 8, rows.end()), std::string(4, '\xAB'));
    }
}

TEST_F(Decoding, Rle8BitmapIsExpandedAndConverted)
{
    std::string table = Colours({0x000000, 0xFF0000, 0x00FF00});
    // A run of two 1s, end of line, a move one to the right, one 2, end of bitmap. These 12 bytes
    // are fewer than the 16 of the uncompressed 8 x 2 rows, which sets this file apart from the
    // refused RLE8 one whose data fills its size.
    std::string data = Bytes({2, 1, 0, 0, 0, 2, 1, 0, 1, 2, 0, 1});
    DecodedPicture picture;
    ASSERT_TRUE(LoadBmp(BmpFile(PackedDib(8, 2, 8, table, data, BI_RLE8, 3)), picture));
    EXPECT_EQ(Pixel(picture, 0, 1), 0xFF0000u);  // bottom row: 1 1 0
    EXPECT_EQ(Pixel(picture, 2, 1), 0u);
    EXPECT_EQ(Pixel(picture, 0, 0), 0u);         // delta one right, then 2
    EXPECT_EQ(Pixel(picture, 1, 0), 0x00FF00u);
}

// ---- DWG --------------------------------------------------------------------------------

TEST_F(Decoding, DrawingPreviewIsTheSecondEntryWhenItIsABitmapOrAPng)
{
    std::string dib = PackedDib(2, 1, 8, Colours({0x0000FF, 0xFFFF00}), Bytes({1, 0, 0, 0}), 0, 2);
    // The same object takes the bitmap and then the PNG, so a second load also has to replace what
    // the first left in it.
    DecodedPicture picture;
    ASSERT_TRUE(LoadDrawingPicture(Write("a.dwg", fixture::DrawingFile({{1, "header"}, {2, dib}})).c_str(), &picture));
    EXPECT_EQ(Pixel(picture, 0, 0), 0xFFFF00u);

    // A PNG preview (code 6), as newer versions store it.
    DecodedPicture source = fixture::MakePicture(3, 2, [](int x, int) { return x == 1 ? 0xFF0000u : 0x0000FFu; });
    MemoryOutput png;
    ASSERT_TRUE(EncodePngStream(nullptr, source, 3, 2, png));
    // The encoder's output begins with four bytes that are not part of the PNG, and the drawing
    // has to hold the bare PNG stream.
    std::string stream(reinterpret_cast<char*>(png.data) + 4, png.length - 4);
    ASSERT_TRUE(LoadDrawingPicture(Write("b.dwg", fixture::DrawingFile({{1, "h"}, {6, stream}})).c_str(), &picture));
    EXPECT_EQ(picture.width, 3);
    EXPECT_EQ(Pixel(picture, 1, 1), 0xFF0000u);

    // A lone bitmap entry is refused although its code is the right one, since the preview is
    // looked for in the second entry. The bad directory address sits at offset 13 and points to
    // 327,683 in a file of 57 bytes; the last file ends before that offset.
    struct Case {
        const char* name;
        std::string file;
    } refused[] = {
        {"one entry", fixture::DrawingFile({{2, dib}})},
        {"metafile", fixture::DrawingFile({{1, "h"}, {3, dib}})},
        {"png cut short", fixture::DrawingFile({{1, "h"}, {6, stream.substr(0, stream.size() / 2)}})},
        {"directory past the end", "AC1009" + std::string(7, '\0') + Le32(327683) + std::string(40, '\0')},
        {"too short to hold P", "AC10"},
    };
    for (const Case& c : refused) {
        SCOPED_TRACE(c.name);
        EXPECT_FALSE(LoadDrawingPicture(Write("c.dwg", c.file).c_str(), &picture));
        EXPECT_EQ(ReadDrawingPreview(Write("c.dwg", c.file).c_str()), nullptr);
    }
}

// ---- JPEG -------------------------------------------------------------------------------

struct ReferencePixel {
    // Counted from the left and from the top, as Pixel() takes them.
    int x, y;
    uint32_t rgb;
};

// A JPEG with the pixels djpeg -dct fast -nosmooth gives, the settings the decoder uses.
struct ReferenceJpeg {
    const char* file;
    int width, height;
    std::vector<ReferencePixel> pixels;
};

void ExpectJpegPixels(const std::string& path, const ReferenceJpeg& c)
{
    SCOPED_TRACE(c.file);
    DecodedPicture picture;
    ASSERT_TRUE(DecodeJpeg(nullptr, PictureSource::File(fixture::ProgramPath(path).c_str()), &picture));
    ASSERT_EQ(picture.width, c.width);
    ASSERT_EQ(picture.height, c.height);
    for (const ReferencePixel& p : c.pixels)
        EXPECT_EQ(Pixel(picture, p.x, p.y), p.rgb) << p.x << "," << p.y;
}

TEST_F(Decoding, JpegPixelsMatchTheLibrarysOwnDecoder)
{
    const ReferenceJpeg cases[] = {
        {"jpeg/libjpeg-turbo/testorig.jpg", 227, 149,
         {{0, 0, 0x302F2B}, {113, 49, 0xD3352C}, {226, 148, 0x252F24}, {75, 148, 0xFFFDFA}}},
        // Greyscale: blue, green and red equal.
        {"jpeg/golang-1.19/video-005.gray.jpeg", 150, 103, {{0, 0, 0x6F6F6F}, {75, 34, 0x545454}, {149, 102, 0x020202}}},
        // Adobe CMYK, stored inverted.
        {"jpeg/golang-1.19/video-001.cmyk.jpeg", 150, 103, {{0, 0, 0x330100}, {75, 34, 0x4C0A00}, {149, 102, 0x5C1F01}}},
        // RGB samples (Adobe transform 0), not YCbCr.
        {"jpeg/golang-1.19/video-001.rgb.jpeg", 150, 103, {{0, 0, 0x7C0D00}, {75, 34, 0x953A00}, {149, 102, 0x9B6100}}},
    };
    for (const ReferenceJpeg& c : cases)
        ExpectJpegPixels(fixture::RepositoryPicture(c.file), c);
}

TEST_F(Decoding, JpegPixelsOfTheSharedGroupsMatchTheLibrarysOwnDecoder)
{
    REQUIRE_SHARED_TESTDATA();
    const ReferenceJpeg cases[] = {
        {"jpeg/jpeg-decoder/reftest/rgb.jpg", 500, 333, {{0, 0, 0xCAE8FF}, {250, 111, 0x839C97}, {499, 332, 0x273D0F}}},
        {"jpeg/jpeg-decoder/mozilla/jpg-size-33x33.jpg", 33, 33, {{0, 0, 0xFFFF01}, {16, 11, 0x7EA900}, {32, 32, 0x0000FE}}},
    };
    for (const ReferenceJpeg& c : cases)
        ExpectJpegPixels(fixture::SharedPicture(c.file), c);
}

// The mean absolute difference per colour channel, from 0 for equal pictures to 255. The loops
// follow a's size, so b must be at least as large, and a must not be empty or the result is 0 / 0.
// A single pixel of 0x102030 against 0x112030 differs by 1 in red alone and gives 1/3.
double MeanDifference(const DecodedPicture& a, const DecodedPicture& b)
{
    double sum = 0;
    for (int y = 0; y < a.height; y++)
        for (int x = 0; x < a.width; x++) {
            uint32_t p = Pixel(a, x, y), q = Pixel(b, x, y);
            // Shifts 0, 8 and 16 pick blue, green and red. The channels become int before the
            // subtraction because an unsigned difference would wrap around instead of going
            // negative.
            for (int shift = 0; shift < 24; shift += 8)
                sum += std::abs(int(p >> shift & 255) - int(q >> shift & 255));
        }
    // 3.0 comes first so that the whole product is computed in double and can't overflow an int.
    return sum / (3.0 * a.width * a.height);
}

TEST_F(Decoding, FourComponentJpegsComeOutInTheirRealColours)
{
    REQUIRE_SHARED_TESTDATA();
    // The same picture stored as Adobe YCCK and as RGB decodes alike, not as three samples.
    struct Case {
        const char* fourComponents;
        const char* reference;
    } cases[] = {
        {"jpeg/jpeg-decoder/reftest/ycck.jpg", "jpeg/jpeg-decoder/reftest/rgb.jpg"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fourComponents);
        DecodedPicture cmyk, reference;
        std::string fourComponents = fixture::ProgramPath(fixture::SharedPicture(c.fourComponents));
        std::string rgb = fixture::ProgramPath(fixture::SharedPicture(c.reference));
        ASSERT_TRUE(DecodeJpeg(nullptr, PictureSource::File(fourComponents.c_str()), &cmyk));
        ASSERT_TRUE(DecodeJpeg(nullptr, PictureSource::File(rgb.c_str()), &reference));
        ASSERT_EQ(cmyk.width, reference.width);
        EXPECT_LT(MeanDifference(cmyk, reference), 12.0);
    }
}

TEST_F(Decoding, JpegFromMemoryEqualsTheFileAndACutStreamStillDecodes)
{
    std::string bytes = ReadFileBytes(fixture::RepositoryPicture("jpeg/libjpeg-turbo/testorig.jpg"));
    DecodedPicture fromFile, fromMemory, cut;
    ASSERT_TRUE(DecodeJpeg(nullptr, PictureSource::File(Data("jpeg/libjpeg-turbo/testorig.jpg").c_str()), &fromFile));
    ASSERT_TRUE(DecodeJpeg(nullptr, PictureSource::Memory(bytes.data(), bytes.size()), &fromMemory));
    EXPECT_EQ(std::memcmp(fromFile.dib, fromMemory.dib, 40 + 149 * DibStride(227, 24)), 0);
    // The missing part is filled by the library's end-of-image handling.
    ASSERT_TRUE(DecodeJpeg(nullptr, PictureSource::Memory(bytes.data(), bytes.size() * 2 / 3), &cut));
    EXPECT_EQ(Pixel(cut, 0, 0), Pixel(fromFile, 0, 0));
    EXPECT_EQ(cut.height, 149);

    DecodedPicture none;
    EXPECT_FALSE(DecodeJpeg(nullptr, PictureSource::Memory(bytes.data(), 0), &none));
    EXPECT_FALSE(DecodeJpeg(nullptr, PictureSource::Memory("\xFF\xD8\xFF\xC0", 4), &none));
    EXPECT_EQ(none.dib, nullptr);
    EXPECT_TRUE(RecordedMessageTexts().empty());
    EXPECT_FALSE(DecodeJpeg(nullptr, PictureSource::File(scratch.win("missing.jpg").c_str()), &none));
    EXPECT_EQ(RecordedMessageTexts(), std::vector<std::string>{"can't open " + scratch.win("missing.jpg") + "\n"});
}

// Patches the first SOF marker's height and width.
std::string WithJpegSize(std::string bytes, int width, int height)
{
    // The search starts behind the two-byte start-of-image marker. After a frame marker come a
    // 2-byte length and a 1-byte precision, which puts the height at i + 5 and the width at i + 7,
    // high byte first: 60,000 is 0xEA60, stored as EA 60. 0xC4 lies in the same range but
    // introduces Huffman tables. Without a match the bytes come back unchanged.
    for (size_t i = 2; i + 9 < bytes.size(); i++)
        if (static_cast<BYTE>(bytes[i]) == 0xFF && (static_cast<BYTE>(bytes[i + 1]) & 0xF0) == 0xC0 &&
            static_cast<BYTE>(bytes[i + 1]) != 0xC4) {
            bytes[i + 5] = static_cast<char>(height >> 8);
            bytes[i + 6] = static_cast<char>(height);
            bytes[i + 7] = static_cast<char>(width >> 8);
            bytes[i + 8] = static_cast<char>(width);
            break;
        }
    return bytes;
}

TEST_F(Decoding, LargeJpegsAreDecodedReducedToTheirFitAndSmallOnesClaimingMuchAreRefused)
{
    // A 500 x 333 photograph-like JPEG: a smooth gradient under a fine pattern.
    DecodedPicture photo = fixture::MakePicture(500, 333, [](int x, int y) {
        return static_cast<uint32_t>((x * 255 / 499) << 16 | (y * 255 / 332) << 8 | ((x ^ y) & 0x3F));
    });
    MemoryOutput jpeg;
    ASSERT_TRUE(EncodeJpegStream(photo, 90, 500, 333, jpeg));
    std::string bytes(reinterpret_cast<char*>(jpeg.data) + 4, jpeg.length - 4);
    DecodedPicture full, reduced;
    ASSERT_TRUE(DecodeJpeg(nullptr, PictureSource::Memory(bytes.data(), bytes.size()), &full));
    // 500 x 333 into 150 x 150 is 150 x 99: 1/2 gives 250 x 167, 1/4 would give 125 x 84.
    ASSERT_TRUE(DecodeJpeg(nullptr, PictureSource::Memory(bytes.data(), bytes.size()), &reduced, DecodeFit{150, 150}));
    EXPECT_EQ(reduced.width, 250);
    EXPECT_EQ(reduced.height, 167);
    EXPECT_EQ(reduced.fullWidth, 500);
    EXPECT_EQ(reduced.fullHeight, 333);

    // 60,000 x 60,000 in some kilobytes: fewer bits than blocks, refused before any row is decoded.
    std::string huge = WithJpegSize(bytes, 60000, 60000);
    double start = Now();
    DecodedPicture none;
    EXPECT_FALSE(DecodeJpeg(nullptr, PictureSource::Memory(huge.data(), huge.size()), &none, DecodeFit{150, 150}));
    EXPECT_LT(Now() - start, 1.0);
}

// ---- PNG --------------------------------------------------------------------------------

TEST_F(Decoding, PngSuiteColoursComeOutWithTransparencyOverTheBackground)
{
    // PngSuite's own colours: the corners are transparent, laid over the bKGD colour (black
    // without one); basn files are opaque. The gamma of a file that has one is applied.
    struct Case {
        const char* file;
        std::vector<ReferencePixel> pixels;
    } cases[] = {
        {"tbyn3p08.png", {{0, 0, 0xFFFF00}, {31, 31, 0xFFFF00}}},
        {"tbwn3p08.png", {{0, 0, 0xFFFFFF}}},
        {"tbgn3p08.png", {{0, 0, 0xAAAAAA}}},
        {"tbrn2c08.png", {{0, 0, 0xFF0000}}},
        {"tp1n3p08.png", {{0, 0, 0x000000}}},
        {"basn2c08.png", {{0, 0, 0xFFFFFF}, {31, 31, 0x000000}}},
        {"basi2c08.png", {{0, 0, 0xFFFFFF}, {31, 31, 0x000000}}},
        {"basn3p02.png", {{0, 0, 0x0000FF}}},
        {"basn0g16.png", {{0, 0, 0x000000}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        DecodedPicture picture;
        ASSERT_TRUE(DecodePng(nullptr, PictureSource::File(Data(std::string("png/pngsuite-2017jul19/") + c.file).c_str()),
                              &picture));
        EXPECT_EQ(picture.width, 32);
        for (const ReferencePixel& p : c.pixels)
            EXPECT_EQ(Pixel(picture, p.x, p.y), p.rgb) << p.x << "," << p.y;
    }
}

TEST_F(Decoding, InterlacedAndSixteenBitPngsEndAsTheirPlainTwins)
{
    const char* pairs[][2] = {{"basn2c08.png", "basi2c08.png"}, {"basn6a08.png", "basi6a08.png"},
                              {"basn2c16.png", "basi2c16.png"}, {"basn3p04.png", "basi3p04.png"},
                              {"basn0g16.png", "basi0g16.png"}};
    for (auto& pair : pairs) {
        SCOPED_TRACE(pair[1]);
        DecodedPicture plain, interlaced;
        std::string folder = "png/pngsuite-2017jul19/";
        ASSERT_TRUE(DecodePng(nullptr, PictureSource::File(Data(folder + pair[0]).c_str()), &plain));
        ASSERT_TRUE(DecodePng(nullptr, PictureSource::File(Data(folder + pair[1]).c_str()), &interlaced));
        EXPECT_EQ(std::memcmp(plain.bits, interlaced.bits, 32 * DibStride(32, 24)), 0);
    }
}

TEST_F(Decoding, DamagedPngsFailWithTheLibrarysMessageAndShortOnesSilently)
{
    std::string good = ReadFileBytes(fixture::RepositoryPicture("png/pngsuite-2017jul19/basn2c08.png"));
    DecodedPicture picture;
    // Cut short: fails after its last block instead of waiting for more.
    EXPECT_FALSE(DecodePng(nullptr, PictureSource::Memory(good.data(), good.size() - 20), &picture));
    EXPECT_FALSE(DecodePng(nullptr, PictureSource::Memory(good.data(), 7), &picture));
    EXPECT_FALSE(DecodePng(nullptr, PictureSource::Memory("GIF89a-not-a-png", 16), &picture));
    EXPECT_TRUE(RecordedMessageTexts().empty());

    // A broken checksum is the library's error: its message, then failure, and the process goes on.
    EXPECT_FALSE(DecodePng(nullptr, PictureSource::File(Data("png/pngsuite-2017jul19/xcsn0g01.png").c_str()), &picture));
    ASSERT_EQ(RecordedMessageTexts().size(), 1u);
    EXPECT_EQ(RecordedMessageTexts()[0].rfind("libpng error: ", 0), 0u);
    EXPECT_EQ(picture.dib, nullptr);
}

// Sets the IHDR's width and height and mends its CRC.
std::string WithPngSize(std::string bytes, uint32_t width, uint32_t height);
// A 1-bit grey PNG, not interlaced, whose pixel is white where x % 4 is 0.
std::string StripedPng(uint32_t width, uint32_t height);

TEST_F(Decoding, PngBeyondThePixelBoundIsSampledAsItsRowsArrive)
{
    // 10,000 x 7,000 is 70 million pixels, more than a decoded picture may hold: every second
    // row and column is kept, and the full size is still known.
    std::string png = StripedPng(10000, 7000);
    DecodedPicture picture;
    ASSERT_TRUE(DecodePng(nullptr, PictureSource::Memory(png.data(), png.size()), &picture));
    EXPECT_EQ(picture.width, 5000);
    EXPECT_EQ(picture.height, 3500);
    EXPECT_EQ(picture.fullWidth, 10000);
    EXPECT_EQ(picture.fullHeight, 7000);
    // Column x of the picture is column 2x of the file, and the file is white where its column
    // divides by 4. Columns 0 and 4998 come from 0 and 9996 and are white; column 1 comes from 2
    // and is black.
    EXPECT_EQ(Pixel(picture, 0, 0), 0xFFFFFFu);
    EXPECT_EQ(Pixel(picture, 1, 3499), 0u);
    EXPECT_EQ(Pixel(picture, 4998, 1700), 0xFFFFFFu);

    FileRecord record = {};
    ASSERT_EQ(MakeThumbnail(&record, Write("big.png", png).c_str()), 1);
    // The attachment starts with the picture's width and height as 16-bit values, followed by the
    // PNG. They must be the file's 10,000 x 7,000 and not the sampled 5,000 x 3,500.
    EXPECT_EQ(std::string(reinterpret_cast<char*>(record.attachment), 4), fixture::Le16(10000) + fixture::Le16(7000));
    DecodedPicture stored;
    ASSERT_TRUE(DecodePng(nullptr, PictureSource::Memory(record.attachment + 4, size_t(record.attachmentLength) - 4), &stored));
    EXPECT_EQ(stored.width, 150);
    // The width is brought down to 150 and the height follows in proportion: 7,000 x 150 / 10,000
    // = 105.
    EXPECT_EQ(stored.height, 105);
    // The caller owns the attachment and releases it with free().
    std::free(record.attachment);
}

TEST_F(Decoding, PngClaimingMoreThanItsDataCanHoldIsRefusedAtOnce)
{
    std::string good = ReadFileBytes(fixture::RepositoryPicture("png/pngsuite-2017jul19/basn2c08.png"));
    std::string huge = WithPngSize(good, 65535, 65535);
    double start = Now();
    DecodedPicture picture;
    EXPECT_FALSE(DecodePng(nullptr, PictureSource::Memory(huge.data(), huge.size()), &picture));
    EXPECT_LT(Now() - start, 0.5);
    EXPECT_EQ(RecordedMessageTexts(), std::vector<std::string>{"libpng error: image data too short for its size\n"});
}

std::string WithPngSize(std::string bytes, uint32_t width, uint32_t height)
{
    // format: signature (8), IHDR length (4), "IHDR", width, height, ... at 16 and 20, CRC at 29
    for (int i = 0; i < 4; i++) {
        // Most significant byte first, as PNG stores its numbers: 65,535 becomes 00 00 FF FF.
        bytes[16 + i] = static_cast<char>(width >> (24 - 8 * i));
        bytes[20 + i] = static_cast<char>(height >> (24 - 8 * i));
    }
    // A chunk's CRC covers its type and data but not its length: 4 + 13 = 17 bytes from offset 12.
    // It is computed after the new size is in place, or it would belong to the old one.
    uint32_t crc = static_cast<uint32_t>(crc32(0, reinterpret_cast<const Bytef*>(bytes.data() + 12), 17));
    for (int i = 0; i < 4; i++)
        bytes[29 + i] = static_cast<char>(crc >> (24 - 8 * i));
    return bytes;
}

// Always four bytes, zero bytes included, because the string is built from a list of chars and not
// from a C string.
std::string Be32(uint32_t v)
{
    return std::string{static_cast<char>(v >> 24), static_cast<char>(v >> 16), static_cast<char>(v >> 8),
                       static_cast<char>(v)};
}

// The length field counts the data alone, while the CRC runs over type and data. Empty data is
// valid: IEND gets length 0 and a CRC of its four type letters.
std::string Chunk(const std::string& type, const std::string& data)
{
    std::string body = type + data;
    uint32_t crc = static_cast<uint32_t>(crc32(0, reinterpret_cast<const Bytef*>(body.data()), static_cast<uInt>(body.size())));
    return Be32(static_cast<uint32_t>(data.size())) + body + Be32(crc);
}

std::string StripedPng(uint32_t width, uint32_t height)
{
    // One filter byte and then 8 pixels a byte, rounded up: 1,251 bytes for a width of 10,000.
    // 0x88 is 1000 1000 in binary, which sets the pixels where x % 4 is 0.
    std::string row(1 + (width + 7) / 8, '\x88');
    row[0] = 0;  // filter: none
    std::string raw;
    raw.reserve(row.size() * height);
    for (uint32_t y = 0; y < height; y++)
        raw += row;
    // compressBound gives the worst case to allocate for. compress2 then writes the real length
    // into size, and the resize below drops the unused tail, which would otherwise end up inside
    // the IDAT chunk.
    uLongf size = compressBound(static_cast<uLong>(raw.size()));
    std::string idat(size, '\0');
    compress2(reinterpret_cast<Bytef*>(idat.data()), &size, reinterpret_cast<const Bytef*>(raw.data()),
              static_cast<uLong>(raw.size()), 9);
    idat.resize(size);
    // The explicit length of 5 keeps the zero bytes of the IHDR's tail; without it the string
    // would stop after the first byte and the header would be too short.
    return "\x89PNG\r\n\x1a\n" + Chunk("IHDR", Be32(width) + Be32(height) + std::string("\x01\0\0\0\0", 5)) +
           Chunk("IDAT", idat) + Chunk("IEND", "");
}
}  // namespace
