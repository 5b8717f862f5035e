// Tests of thumbnails: which files are pictures, the shrink sizes and its nearest-neighbour
// sampling, the colour count and palette kinds, the stream chosen, the attachment's header,
// and the scanner's hook on real files.
#include "picture/thumbnail.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "base/settings.h"
#include "platform/automation_shell.h"
#include "registration/scanner.h"
#include "tests/picture/picture_fixtures.h"

using fixture::MakePicture;
using fixture::Pixel;

namespace {

// Each test starts with shell automation reset and switched on, and gets a scratch folder of its
// own. The reset comes first in SetUp so that nothing set by an earlier test carries over.
// TearDown also calls ForgetWorkFile, since the scanner test works through the global workFile.
class Thumbnails : public ::testing::Test {
protected:
    void SetUp() override
    {
        ResetShellAutomation();
        SetShellAutomation(true);
    }
    void TearDown() override
    {
        ResetShellAutomation();
        ForgetWorkFile();
    }
    // The bytes go in under the folder's POSIX path, but the result is the Windows form of the
    // same name, which is what MakeThumbnail is given.
    std::string Write(const std::string& name, const std::string& bytes)
    {
        WriteFileBytes(scratch.posix(name), bytes);
        return scratch.win(name);
    }
    ScratchFolder scratch;
};

// A PNG stream's IHDR bit depth and colour type, and its PLTE length (0 without one).
struct PngLayout {
    // A colourType still at -1 after the walk means that no IHDR was met, as 0 is itself a real
    // colour type (grey).
    int bitDepth = 0, colourType = -1, paletteBytes = 0;
};
// Walks the chunks of a whole PNG stream, which must begin at its signature: callers skip the
// 4-byte thumbnail header first. The walk starts at 8, past the signature. A chunk is a 4-byte
// length, a 4-byte type, the data and a 4-byte CRC, hence the step of 12 + length. In IHDR the
// width and height take the first 8 data bytes, which puts the bit depth at 8 + 8 = 16 from the
// chunk's start and the colour type at 17.
PngLayout ReadPngLayout(const BYTE* png, size_t size)
{
    PngLayout layout;
    for (size_t at = 8; at + 8 <= size;) {
        // Chunk lengths are big-endian. The top byte is widened to uint32_t before its shift,
        // because a promoted int would overflow from 0x80 up.
        uint32_t length = uint32_t(png[at]) << 24 | png[at + 1] << 16 | png[at + 2] << 8 | png[at + 3];
        std::string type(reinterpret_cast<const char*>(png + at + 4), 4);
        if (type == "IHDR") {
            layout.bitDepth = png[at + 16];
            layout.colourType = png[at + 17];
        } else if (type == "PLTE") {
            layout.paletteBytes = static_cast<int>(length);
        }
        at += 12 + length;
    }
    return layout;
}

// Copies one level, 0 to 255, into all three channels: 200 (0xC8) gives 0xC8C8C8.
uint32_t Grey(int level)
{
    return uint32_t(level) * 0x010101u;
}

TEST_F(Thumbnails, PicturesAreKnownByTheirLastExtensionInAnyCase)
{
    // A dot counts only in the last path component, and only the last one there. The final path
    // holds the CP932 character 95 5C, whose second byte has the value of a backslash.
    struct Case {
        const char* path;
        PictureDecoder decoder;
    } cases[] = {
        {"\\cd\\PHOTO.JPG", PictureDecoder::Jpeg}, {"\\cd\\photo.Jpeg", PictureDecoder::Jpeg},
        {"\\cd\\a.jpe", PictureDecoder::Jpeg},     {"\\cd\\a.BMP", PictureDecoder::Bmp},
        {"\\cd\\a.dib", PictureDecoder::Bmp},      {"\\cd\\a.png", PictureDecoder::Png},
        {"\\cd\\plan.DWG", PictureDecoder::Drawing}, {"\\cd\\photo.jpg.txt", PictureDecoder::None},
        {"\\cd\\jpg", PictureDecoder::None},       {"\\cd.jpg\\readme", PictureDecoder::None},
        {"\\cd\\a.jpgx", PictureDecoder::None},    {"\\cd\\\x95\x5c.png", PictureDecoder::Png},
    };
    for (const Case& c : cases)
        EXPECT_EQ(PictureDecoderFor(c.path), c.decoder) << c.path;
}

TEST_F(Thumbnails, ShrinkFitsTheLongerSideTo150AndAnEmptySideGivesOnePixel)
{
    // The shorter side is scaled by 150 / longer side and cut, not rounded: 768 * 150 / 1024 =
    // 112.5 gives 112, and 1 * 150 / 151 gives 0. Pictures that already fit, such as 10 x 7, are
    // not enlarged.
    struct Case {
        int width, height, newWidth, newHeight;
    } cases[] = {
        {300, 200, 150, 100}, {200, 300, 100, 150}, {400, 400, 150, 150}, {1024, 768, 150, 112},
        {151, 1, 1, 1},  // 150 x 0, which comes back from the bitmap as 1 x 1
        {150, 150, 150, 150}, {10, 7, 10, 7},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + " x " + std::to_string(c.height));
        DecodedPicture picture = MakePicture(c.width, c.height, [](int x, int y) { return uint32_t(x * 7 + y); });
        BYTE* before = picture.dib;
        ASSERT_TRUE(ShrinkPicture(&picture));
        EXPECT_EQ(picture.width, c.newWidth);
        EXPECT_EQ(picture.height, c.newHeight);
        EXPECT_EQ(picture.fullWidth, c.width);
        if (c.width <= 150 && c.height <= 150) {
            EXPECT_EQ(picture.dib, before);  // unshrunk pictures keep their block
        }
    }
}

TEST_F(Thumbnails, ShrinkTakesOneSourcePixelPerThumbnailPixelTopRowFirst)
{
    // Each source pixel's colour tells where it came from: red x, green y (of 300 x 300).
    DecodedPicture picture = MakePicture(300, 300, [](int x, int y) { return uint32_t(x / 2) << 16 | uint32_t(y / 2) << 8 | (x & 1) << 1 | (y & 1); });
    // Halving maps thumbnail column 77 to source column 154 or 155. Both carry red 77, so the
    // checks of red and green hold whichever of the two is sampled. Green read at row y also shows
    // that row 0 is the top one.
    ASSERT_TRUE(ShrinkPicture(&picture));
    ASSERT_EQ(picture.width, 150);
    for (int y = 0; y < 150; y += 7)
        for (int x = 0; x < 150; x += 11) {
            uint32_t c = Pixel(picture, x, y);
            EXPECT_EQ(c >> 16, uint32_t(x));
            EXPECT_EQ(c >> 8 & 255, uint32_t(y));
        }
}

TEST_F(Thumbnails, ColourCountStopsAtItsCap)
{
    // x * 20 + y numbers the 800 pixels 0 to 799 without repeats. The factor is odd, so the
    // products stay distinct even when only their low 24 bits are kept. A cap of 0 means no cap.
    DecodedPicture picture = MakePicture(40, 20, [](int x, int y) { return uint32_t(x * 20 + y) * 0x10203; });
    // Nine pixels take 27 bytes and a row is padded to 28, so a count that ignored the padding
    // would read shifted, mixed colours from the second row on.
    DecodedPicture two = MakePicture(9, 3, [](int x, int) { return x % 2 ? 0xFFFFFFu : 0u; });
    EXPECT_EQ(CountColours(picture.bits, 40, 20, 0), 800);
    EXPECT_EQ(CountColours(picture.bits, 40, 20, 300), 300);
    EXPECT_EQ(CountColours(two.bits, 9, 3, 300), 2);
    // Colours differing only in blue are different colours.
    DecodedPicture blues = MakePicture(256, 1, [](int x, int) { return uint32_t(x); });
    EXPECT_EQ(CountColours(blues.bits, 256, 1, 0), 256);
}

TEST_F(Thumbnails, PaletteKindsFollowTheColoursAndGreyLevels)
{
    // Palettes below 8 bits are written at full size, 3 bytes an entry: three colours need 2 bits,
    // so 4 entries and 12 bytes; five need 4 bits, so 16 entries and 48 bytes. At 8 bits only the
    // colours used are written, 200 giving 600 bytes. The full set of 256 greys needs no palette
    // at all, and colour 257 forces RGB.
    struct Case {
        const char* name;
        int colours;
        bool grey;
        PngPixelKind kind;
        int bitDepth, colourType, paletteBytes;
    } cases[] = {
        {"one colour", 1, false, PngPixelKind::Palette1, 1, 3, 6},
        {"two colours", 2, false, PngPixelKind::Palette1, 1, 3, 6},
        {"three colours", 3, false, PngPixelKind::Palette2, 2, 3, 12},
        {"five colours", 5, false, PngPixelKind::Palette4, 4, 3, 48},
        {"200 grey levels", 200, true, PngPixelKind::Palette8, 8, 3, 600},
        {"256 grey levels", 256, true, PngPixelKind::Grey8, 8, 0, 0},
        {"256 colours", 256, false, PngPixelKind::Palette8, 8, 3, 768},
        {"257 colours", 257, false, PngPixelKind::Rgb24, 8, 2, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        int n = c.colours;
        bool grey = c.grey;
        // The 512 pixels run through i = 0 to n - 1 at least once even for n = 257, so the picture
        // holds exactly n colours.
        DecodedPicture picture = MakePicture(32, 16, [n, grey](int x, int y) {
            int i = (y * 32 + x) % n;
            return grey ? Grey(i) : uint32_t(i) * 0x0F0301u;
        });
        PaletteAnalysis analysis = AnalysePalette(picture.bits, 32, 16);
        EXPECT_EQ(analysis.kind, c.kind);
        MemoryOutput png;
        ASSERT_TRUE(EncodePngStream(nullptr, picture, 32, 16, png));
        // EncodePngStream's output begins with the 4-byte size header, and the PNG signature
        // follows it.
        PngLayout layout = ReadPngLayout(png.data + 4, png.length - 4);
        EXPECT_EQ(layout.bitDepth, c.bitDepth);
        EXPECT_EQ(layout.colourType, c.colourType);
        EXPECT_EQ(layout.paletteBytes, c.paletteBytes);
        // The stream decodes back to the very pixels.
        DecodedPicture back;
        ASSERT_TRUE(DecodePng(nullptr, PictureSource::Memory(png.data + 4, png.length - 4), &back));
        // A row of 32 pixels is 96 bytes, already a multiple of 4, so there is no padding whose
        // content could upset the comparison.
        EXPECT_EQ(std::memcmp(back.bits, picture.bits, 16 * DibStride(32, 24)), 0);
    }
}

TEST_F(Thumbnails, FewColoursAreStoredAsPngAndPhotographsAsJpeg)
{
    EncodedThumbnail thumbnail;
    DecodedPicture drawing = MakePicture(120, 80, [](int x, int y) { return (x / 10 + y / 10) % 2 ? 0xFF0000u : 0xFFFFFFu; });
    // The full size is passed apart from the 120 x 80 picture, and it is the full size that must
    // reach the header.
    ASSERT_TRUE(EncodeThumbnail(nullptr, drawing, 1200, 800, thumbnail));
    EXPECT_EQ(thumbnail.kind, PngThumbnail);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(thumbnail.bytes), 4), fixture::Le16(1200) + fixture::Le16(800));
    EXPECT_EQ(std::memcmp(thumbnail.bytes + 4, "\x89PNG", 4), 0);
    // The caller owns the encoded block. It is freed here because the next EncodeThumbnail call
    // reuses the same struct.
    std::free(thumbnail.bytes);

    uint32_t seed = 12345;
    // Red grows with each column and green with each row, so all 15,000 pixels differ, far beyond
    // a 256-entry palette. The low blue bits add noise, from a fixed seed so that runs repeat.
    DecodedPicture photo = MakePicture(150, 100, [&seed](int x, int y) {
        seed = seed * 1103515245 + 12345;
        return uint32_t(x * 255 / 150) << 16 | uint32_t(y * 2) << 8 | (seed >> 16 & 15);
    });
    ASSERT_TRUE(EncodeThumbnail(nullptr, photo, 150, 100, thumbnail));
    EXPECT_EQ(thumbnail.kind, JpegThumbnail);
    EXPECT_EQ(std::memcmp(thumbnail.bytes + 4, "\xFF\xD8", 2), 0);
    DecodedPicture back;
    ASSERT_TRUE(DecodeJpeg(nullptr, PictureSource::Memory(thumbnail.bytes + 4, size_t(thumbnail.length - 4)), &back));
    EXPECT_EQ(back.width, 150);
    EXPECT_EQ(back.height, 100);
    std::free(thumbnail.bytes);
}

// An 8-bit BMP of that size whose pixel is colour index (x + y) % 4 of a four-colour table.
std::string FourColourBmp(int width, int height)
{
    std::string rows;
    // The loop fills whole rows, padding included: a width of 150 gives 152 bytes. With four
    // colours at most, the thumbnails made from these files are expected to be PNG.
    size_t stride = DibStride(width, 8);
    for (int y = 0; y < height; y++)
        for (size_t x = 0; x < stride; x++)
            rows += static_cast<char>((x + y) % 4);
    return fixture::BmpFile(fixture::PackedDib(width, height, 8, fixture::Colours({0x000000, 0xFF0000, 0x00FF00, 0x0000FF}),
                                               rows, 0, 4));
}

TEST_F(Thumbnails, AttachmentHeaderHoldsTheFullSizeAndTheStreamTheFit)
{
    struct Case {
        int width, height;
        uint16_t storedWidth, storedHeight;
        int streamWidth, streamHeight;
    } cases[] = {
        {1024, 768, 1024, 768, 150, 112},
        {150, 150, 150, 150, 150, 150},
        // 40,000 pixels wide: the header holds 40,000 as an unsigned 16-bit number.
        {40000, 300, 40000, 300, 150, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.width);
        FileRecord record = {};
        // A fresh record is used on each pass, and its attachment is freed at the end of the pass.
        ASSERT_EQ(MakeThumbnail(&record, Write("p.bmp", FourColourBmp(c.width, c.height)).c_str()), 1);
        ASSERT_GT(record.attachmentLength, 4);
        EXPECT_EQ(std::string(reinterpret_cast<char*>(record.attachment), 4),
                  fixture::Le16(c.storedWidth) + fixture::Le16(c.storedHeight));
        DecodedPicture stored;
        PictureSource stream = PictureSource::Memory(record.attachment + 4, size_t(record.attachmentLength - 4));
        ASSERT_EQ(record.attachmentKind, PngThumbnail);
        ASSERT_TRUE(DecodePng(nullptr, stream, &stored));
        EXPECT_EQ(stored.width, c.streamWidth);
        EXPECT_EQ(stored.height, c.streamHeight);
        std::free(record.attachment);
    }
    // A side beyond 16 bits is held at 65,535; plain truncation would store 70,000 as 4,464.
    EXPECT_EQ(StoredSide(70000), 0xFFFF);
}

TEST_F(Thumbnails, FilesThatGiveNoPictureLeaveTheRecordAsItWas)
{
    std::string emptyBmp = fixture::BmpFile(fixture::PackedDib(0, 5, 24, "", ""));
    // The first two hold a valid BMP, so only their names rule them out. The others have picture
    // extensions but fail on content: a bare "BM" start, a width of 0, and a file that was never
    // written.
    const std::string paths[] = {
        Write("photo.jpg.txt", FourColourBmp(4, 4)), Write("jpg", FourColourBmp(4, 4)),
        Write("broken.bmp", "BM not really"), Write("empty.bmp", emptyBmp), scratch.win("missing.png"),
    };
    for (const std::string& path : paths) {
        SCOPED_TRACE(path);
        FileRecord record = {};
        record.attachmentKind = 0;
        EXPECT_EQ(MakeThumbnail(&record, path.c_str()), 0);
        EXPECT_EQ(record.attachment, nullptr);
        EXPECT_EQ(record.attachmentLength, 0);
    }
}

TEST_F(Thumbnails, ScannerAttachesThumbnailsWhenTheSettingIsOn)
{
    MakePosixFolder(scratch.posix("disc"));
    WriteFileBytes(scratch.posix("disc/picture.bmp"), FourColourBmp(300, 200));
    WriteFileBytes(scratch.posix("disc/notes.dat"), "plain");
    // The settings are global, so they are copied here and put back once the scan is done.
    Settings saved = settings;
    settings.makeThumbnails = 1;
    // With text heads off, the loop below can expect an empty attachment on every record but the
    // picture's.
    settings.captureTextHeads = 0;
    std::snprintf(scanRoot, sizeof scanRoot, "%s", scratch.win("disc").c_str());
    ForgetWorkFile();
    ASSERT_EQ(ScanPath(scanRoot, 0), 1);
    settings = saved;
    int withThumbnail = 0;
    for (int n = 0; n < workFile.recordCount; n++) {
        FileRecord* record = ReadRecord(n);
        ASSERT_NE(record, nullptr);
        // Record paths are relative to the scanned root and begin with a backslash.
        if (std::string(record->path) == "\\picture.bmp") {
            EXPECT_EQ(record->attachmentKind, PngThumbnail);
            EXPECT_EQ(std::string(reinterpret_cast<char*>(record->attachment), 4), fixture::Le16(300) + fixture::Le16(200));
            withThumbnail++;
        } else {
            EXPECT_EQ(record->attachmentLength, 0) << record->path;
        }
        FreeRecord(record);
    }
    // Without this count the test would also pass if the scan had recorded no picture.bmp, as the
    // loop's checks would then never reach it.
    EXPECT_EQ(withThumbnail, 1);
}

}  // namespace
