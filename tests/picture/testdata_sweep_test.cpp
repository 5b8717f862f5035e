// Every test picture, of tests/data and of the shared folder beside the repository, is decoded
// or refused cleanly, as its group expects, and each one decoded also gets a thumbnail whose
// stream decodes back to its fit.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/automation_shell.h"
#include "picture/thumbnail.h"
#include "tests/picture/picture_fixtures.h"

namespace {

enum class Outcome { Decoded, Refused, Either };

struct GroupRule {
    const char* prefix;  // relative to the test data folder; the longest match decides
    Outcome expected;
};

// What each group of files is to give. Files the reader refuses on purpose are named.
const GroupRule Rules[] = {
    {"bmp/bmpsuite-2.8/g/", Outcome::Decoded},
    {"bmp/bmpsuite-2.8/g/pal4rle.bmp", Outcome::Refused},       // RLE4
    {"bmp/bmpsuite-2.8/g/pal8topdown.bmp", Outcome::Refused},   // top-down rows
    {"bmp/bmpsuite-2.8/g/rgb16-565.bmp", Outcome::Refused},     // BI_BITFIELDS
    {"bmp/bmpsuite-2.8/g/rgb16-565pal.bmp", Outcome::Refused},
    {"bmp/bmpsuite-2.8/g/rgb16bfdef.bmp", Outcome::Refused},
    {"bmp/bmpsuite-2.8/g/rgb32bf.bmp", Outcome::Refused},
    {"bmp/bmpsuite-2.8/g/rgb32bfdef.bmp", Outcome::Refused},
    {"bmp/bmpsuite-2.8/q/", Outcome::Either},
    {"bmp/bmpsuite-2.8/b/", Outcome::Either},
    {"bmp/bmpsuite-2.8/x/", Outcome::Either},
    {"bmp/libjpeg-turbo/", Outcome::Decoded},
    // R13 to 2010 keep a BMP preview, 2013 and later a PNG one; earlier versions have no
    // preview directory, and some drawings have none or only its first entry.
    {"dwg/", Outcome::Decoded},
    {"dwg/libredwg/2000/PolyLine2D.dwg", Outcome::Refused},  // no entries
    {"dwg/libredwg/2018/Constraints.dwg", Outcome::Refused},
    {"dwg/libredwg/2018/Arc.dwg", Outcome::Refused},  // one entry
    {"dwg/libredwg/r1.4/", Outcome::Refused},
    {"dwg/libredwg/r2.6/", Outcome::Refused},
    {"dwg/libredwg/r2.10/", Outcome::Refused},
    {"dwg/libredwg/r9/", Outcome::Refused},
    {"dwg/libredwg/r10/", Outcome::Refused},
    {"dwg/libredwg/r11/", Outcome::Refused},
    {"jpeg/golang-1.19/", Outcome::Decoded},
    {"jpeg/libjpeg-turbo/", Outcome::Decoded},
    {"jpeg/libjpeg-turbo/monkey12.jpg", Outcome::Refused},  // 12-bit samples
    {"jpeg/jpeg-decoder/reftest/", Outcome::Decoded},
    {"jpeg/jpeg-decoder/mozilla/", Outcome::Decoded},
    {"jpeg/jpeg-decoder/mozilla/jpg-size-6x6.jpg", Outcome::Refused},  // a PNG file by its bytes
    {"jpeg/jpeg-decoder/crashtest/", Outcome::Either},
    {"png/pngsuite-2017jul19/", Outcome::Decoded},
    {"png/pngsuite-2017jul19/x", Outcome::Refused},  // the suite's corrupt files
    {"png/libpng/pngsuite/", Outcome::Decoded},
    {"png/libpng/testpngs/", Outcome::Decoded},
    {"png/libpng/testpngs/badpal/", Outcome::Either},
    {"png/libpng/testpngs/crashers/", Outcome::Either},
};

Outcome Expected(const std::string& relative)
{
    size_t best = 0;
    Outcome outcome = Outcome::Either;
    for (const GroupRule& rule : Rules) {
        size_t n = std::strlen(rule.prefix);
        if (n > best && relative.compare(0, n, rule.prefix) == 0) {
            best = n;
            outcome = rule.expected;
        }
    }
    return outcome;
}

bool DecodeByExtension(const std::string& path, DecodedPicture& picture)
{
    switch (PictureDecoderFor(path.c_str())) {
    case PictureDecoder::Jpeg: return DecodeJpeg(nullptr, PictureSource::File(path.c_str()), &picture);
    case PictureDecoder::Bmp: return LoadBmpPicture(path.c_str(), &picture);
    case PictureDecoder::Png: return DecodePng(nullptr, PictureSource::File(path.c_str()), &picture);
    case PictureDecoder::Drawing: return LoadDrawingPicture(path.c_str(), &picture);
    case PictureDecoder::None: break;
    }
    return false;
}

// The thumbnail's stream decodes to the fit of the full size the header holds.
void CheckThumbnail(const FileRecord& record, const DecodedPicture& picture)
{
    ASSERT_GT(record.attachmentLength, ThumbnailHeaderSize);
    const BYTE* bytes = record.attachment;
    int width = bytes[0] | bytes[1] << 8, height = bytes[2] | bytes[3] << 8;
    EXPECT_EQ(width, picture.fullWidth);
    EXPECT_EQ(height, picture.fullHeight);
    int fitWidth, fitHeight;
    ThumbnailSize(width, height, fitWidth, fitHeight);
    DecodedPicture stored;
    PictureSource stream = PictureSource::Memory(bytes + 4, static_cast<size_t>(record.attachmentLength - 4));
    ASSERT_TRUE(record.attachmentKind == PngThumbnail ? DecodePng(nullptr, stream, &stored)
                                                      : DecodeJpeg(nullptr, stream, &stored));
    // A side that shrinks to 0 makes the bitmap 1 x 1.
    bool empty = fitWidth == 0 || fitHeight == 0;
    EXPECT_EQ(stored.width, empty ? 1 : fitWidth);
    EXPECT_EQ(stored.height, empty ? 1 : fitHeight);
}

struct SweepCounts {
    int decoded = 0, refused = 0;
};

// Decodes, and makes the thumbnail of, every picture below folder whose path there passes take.
SweepCounts Sweep(const std::string& folder, bool (*take)(const std::string& relative))
{
    ResetShellAutomation();
    SetShellAutomation(true);
    std::vector<std::string> files;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder))
        if (entry.is_regular_file())
            files.push_back(std::filesystem::relative(entry.path(), folder).string());
    std::sort(files.begin(), files.end());

    SweepCounts counts;
    for (const std::string& relative : files) {
        std::string path = fixture::ProgramPath(folder + "/" + relative);
        if (PictureDecoderFor(path.c_str()) == PictureDecoder::None || !take(relative))
            continue;
        SCOPED_TRACE(relative);
        DecodedPicture picture;
        bool ok = DecodeByExtension(path, picture);
        (ok ? counts.decoded : counts.refused)++;
        Outcome expected = Expected(relative);
        if (expected != Outcome::Either) {
            EXPECT_EQ(ok, expected == Outcome::Decoded) << (ok ? "decoded" : "refused");
        }
        if (ok) {
            EXPECT_GE(picture.fullWidth, picture.width);
            EXPECT_GE(picture.fullHeight, picture.height);
        }

        FileRecord record = {};
        bool attached = MakeThumbnail(&record, path.c_str()) == 1;
        EXPECT_EQ(attached, ok && picture.width > 0 && picture.height > 0);
        if (attached)
            CheckThumbnail(record, picture);
        std::free(record.attachment);
        ResetShellAutomation();
        SetShellAutomation(true);
    }
    ResetShellAutomation();
    return counts;
}

TEST(TestData, EveryPictureOfTheRepositoryIsDecodedOrRefusedAsItsGroupExpects)
{
    SweepCounts counts = Sweep(TOMELOG_TESTDATA_DIR, [](const std::string&) { return true; });
    EXPECT_GT(counts.decoded, 350);
    EXPECT_GT(counts.refused, 60);
}

// The groups that may not be passed on; the shared folder holds the others too, swept above.
TEST(TestData, EveryPictureOfTheSharedGroupsIsDecodedOrRefusedAsItsGroupExpects)
{
    std::string folder = fixture::SharedTestDataFolder();
    if (folder.empty())
        GTEST_SKIP() << "the shared test data folder is absent";
    SweepCounts counts = Sweep(folder, [](const std::string& relative) {
        return !std::filesystem::exists(fixture::RepositoryPicture(relative));
    });
    EXPECT_GT(counts.decoded, 60);
    EXPECT_GT(counts.refused, 60);
}

}  // namespace
