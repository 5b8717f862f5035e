// Tests of text heads: the extension list and the capture of a text file's first bytes,
// directly and through the scanner's hook.
#include "registration/text_head.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "base/settings.h"
#include "listing/work_file.h"
#include "registration/scanner.h"
#include "tests/support/test_support.h"

namespace {

// The list the settings have long had by default.
const char DefaultExtensions[] = "txt;doc;c;cc;cpp;c;asm;ini;html;htm;bas;pl;java;s;x;sed;awk;;";

// Puts the string into the process-wide settings and rebuilds the shared list from it. The list
// stays in force afterwards, so some callers drop the returned copy and only want the side effect
// on later CaptureTextHead calls. strcpy does not check the length, so the string must fit the
// settings' field.
std::vector<std::string> ListOf(const char* textExtensions)
{
    std::strcpy(settings.textExtensions, textExtensions);
    BuildTextExtensionList();
    return textExtensionList;
}

// The settings and the extension list are shared by the whole process, so each test starts from
// the same list and a 1024-byte head size, and the settings are put back afterwards. A test that
// changes the list midway must call ListOf again before it captures.
class TextHeads : public ::testing::Test {
protected:
    void SetUp() override
    {
        saved = settings;
        settings.textHeadBytes = 1024;
        ListOf(DefaultExtensions);
    }
    void TearDown() override
    {
        ReleaseTextExtensionList();
        settings = saved;
        // Comes while the scratch folder still exists: the fixture's members are destroyed only
        // after TearDown.
        ForgetWorkFile();
    }
    Settings saved;
    ScratchFolder scratch;
};

TEST_F(TextHeads, ExtensionListKeepsEveryPieceInOrder)
{
    // Pieces are neither merged nor dropped: "c" stays twice, and 18 semicolons give 19 entries,
    // the last two empty because the string ends in ";;".
    EXPECT_EQ(ListOf(DefaultExtensions),
              (std::vector<std::string>{"txt", "doc", "c", "cc", "cpp", "c", "asm", "ini", "html", "htm", "bas",
                                        "pl", "java", "s", "x", "sed", "awk", "", ""}));
    EXPECT_EQ(ListOf("txt"), std::vector<std::string>{"txt"});
    // One closing semicolon is enough for an empty entry. It matters, since the capture cases
    // below expect a file without an extension to match only when the list holds one.
    EXPECT_EQ(ListOf("txt;"), (std::vector<std::string>{"txt", ""}));
    // Building again replaces the list; releasing empties it.
    ReleaseTextExtensionList();
    EXPECT_TRUE(textExtensionList.empty());
}

// The default list keeps every entry the settings have always had, in order, with the
// closing empty entries, and takes the text files of a Linux disc besides.
TEST_F(TextHeads, DefaultListTakesTheTextFilesOfALinuxDisc)
{
    std::vector<std::string> list = ListOf(::DefaultTextExtensions);
    std::vector<std::string> before = ListOf(DefaultExtensions);
    ASSERT_GT(list.size(), before.size());
    // The last two entries of the old list are its empty ones, and the newer extensions stand
    // before that closing pair, so only the 17 named entries are compared. The size assertion
    // above also keeps std::equal from reading past the end of the longer list.
    EXPECT_TRUE(std::equal(before.begin(), before.end() - 2, list.begin()));
    EXPECT_EQ(std::vector<std::string>(list.end() - 2, list.end()), (std::vector<std::string>{"", ""}));

    // The second ListOf call above left the shorter list in force, so the full one is set again
    // before capturing.
    ListOf(::DefaultTextExtensions);
    for (const char* name : {"notes.md", "build.log", "table.csv", "data.json", "page.xml", "app.conf", "ci.yaml",
                             "run.sh", "tool.py", "main.h", "style.css", "memo.TXT"}) {
        WriteFileBytes(scratch.posix(name), "text");
        FileRecord record = {};
        EXPECT_EQ(CaptureTextHead(&record, scratch.win(name).c_str()), 1) << name;
        // The record is a plain struct that does not release its attachment, so the test must.
        std::free(record.attachment);
    }
    for (const char* name : {"photo.jpg", "archive.zip", "movie.mp4"}) {
        WriteFileBytes(scratch.posix(name), "text");
        FileRecord record = {};
        EXPECT_EQ(CaptureTextHead(&record, scratch.win(name).c_str()), 0) << name;
    }
}

TEST_F(TextHeads, CaptureFollowsExtensionContentAndSize)
{
    std::string fiveThousand;
    for (int i = 0; i < 5000; ++i)
        fiveThousand += static_cast<char>('a' + i % 26);
    // The zero byte is added as a counted string because a plain literal would end there. It sits
    // at offset 4, well within the 1024 bytes looked at.
    const std::string wordFile = std::string("\xD0\xCF\x11\xE0", 4) + std::string(1, '\0') + "binary";
    const std::string thumbnail = "JPEG";  // stands for a thumbnail made before the hook

    // One row sets the list, the head size and the record's starting state. With thumbnailBefore
    // set, expectHead false means the thumbnail must survive unchanged, and true means the head
    // must take its place.
    struct Case {
        const char* name;
        std::string folder;      // under the scratch folder, ASCII or "" for none
        std::string file;        // file name as the program names it (CP932)
        std::string posixFile;   // the same name in UTF-8
        std::string content;
        const char* extensions;
        int headBytes;
        bool thumbnailBefore;
        bool expectHead;
        std::string expectedHead;  // without the closing zero
    };
    // Only the bytes that would go into the head decide: with a head size of 3, "abc" plus a zero
    // byte still counts as text. The Makefile in src.old gets no head although the one in plain
    // does, because the dot in the folder's name counts as well.
    const std::vector<Case> cases = {
        {"upper-case TXT of 5000 bytes", "", "readme.TXT", "readme.TXT", fiveThousand, DefaultExtensions, 1024,
         false, true, fiveThousand.substr(0, 1024)},
        {"ten bytes", "", "ten.txt", "ten.txt", "0123456789", DefaultExtensions, 1024, false, true, "0123456789"},
        {"Shift-JIS name", "", "メモ.Txt", Utf8(u8"メモ.Txt"), "memo\r\n", DefaultExtensions, 1024, false, true,
         "memo\r\n"},
        {"empty file", "", "empty.txt", "empty.txt", "", DefaultExtensions, 1024, false, false, ""},
        {"zero byte in a .doc", "", "letter.doc", "letter.doc", wordFile, DefaultExtensions, 1024, false, false,
         ""},
        {"zero byte past the head", "", "late.txt", "late.txt", "abc" + std::string(1, '\0'), DefaultExtensions,
         3, false, true, "abc"},
        {"extension not listed", "", "photo.jpg", "photo.jpg", "text", DefaultExtensions, 1024, false, false, ""},
        {"no extension, default list", "plain", "Makefile", "Makefile", "all:\n", DefaultExtensions, 1024, false,
         true, "all:\n"},
        {"no extension in a dotted folder", "src.old", "Makefile", "Makefile", "all:\n", DefaultExtensions, 1024,
         false, false, ""},
        {"no extension, list without closing ;", "plain", "README", "README", "hello", "txt", 1024, false, false,
         ""},
        {"head size 0", "", "zero.txt", "zero.txt", "text", DefaultExtensions, 0, false, false, ""},
        {"negative head size", "", "neg.txt", "neg.txt", "text", DefaultExtensions, -5, false, false, ""},
        {"listed picture with a zero byte keeps its thumbnail", "", "pic.c", "pic.c",
         std::string("BM\0\0", 4), DefaultExtensions, 1024, true, false, ""},
        {"listed picture without zero bytes gets a head instead", "", "pic.c", "pic.c", "BMxx", DefaultExtensions,
         1024, true, true, "BMxx"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string posixFolder = c.folder.empty() ? scratch.posix() : scratch.posix(c.folder);
        std::string winFolder = c.folder.empty() ? scratch.win() : scratch.win(c.folder);
        // A dot higher up in the path would spoil the cases without an extension, while src.old
        // has its dot on purpose. The skip leaves the whole test, not just this case.
        if (winFolder.find('.') != std::string::npos && c.folder != "src.old")
            GTEST_SKIP() << "the scratch folder's path holds a dot";
        MakePosixFolder(posixFolder);
        WriteFileBytes(posixFolder + "/" + c.posixFile, c.content);
        ListOf(c.extensions);
        settings.textHeadBytes = c.headBytes;

        FileRecord record = {};
        if (c.thumbnailBefore) {
            record.attachmentKind = JpegThumbnail;
            record.attachmentLength = static_cast<int32_t>(thumbnail.size());
            // Taken from the C heap because the free at the end of the loop releases whichever
            // buffer the record then holds.
            record.attachment = static_cast<uint8_t*>(std::calloc(thumbnail.size(), 1));
            std::memcpy(record.attachment, thumbnail.data(), thumbnail.size());
        }
        std::string path = winFolder + "\\" + c.file;
        EXPECT_EQ(CaptureTextHead(&record, path.c_str()), c.expectHead ? 1 : 0);
        // Built from the stored length rather than up to the first zero, so the closing zero is
        // compared too. Without an attachment the length is 0 and the null pointer is not read.
        std::string attached(reinterpret_cast<const char*>(record.attachment),
                             record.attachment ? static_cast<size_t>(record.attachmentLength) : 0);
        if (c.expectHead) {
            EXPECT_EQ(record.attachmentKind, TextHead);
            // The stored length includes the closing zero: a 1024-byte head takes 1025 bytes.
            EXPECT_EQ(attached, c.expectedHead + std::string(1, '\0'));
        } else if (c.thumbnailBefore) {
            EXPECT_EQ(record.attachmentKind, JpegThumbnail);
            EXPECT_EQ(attached, thumbnail);
        } else {
            EXPECT_EQ(record.attachment, nullptr);
            EXPECT_EQ(record.attachmentLength, 0);
        }
        std::free(record.attachment);
    }
}

TEST_F(TextHeads, MissingFileGetsNoHead)
{
    FileRecord record = {};
    EXPECT_EQ(CaptureTextHead(&record, scratch.win("absent.txt").c_str()), 0);
    EXPECT_EQ(record.attachment, nullptr);
}

TEST_F(TextHeads, ScannerStoresHeadsOnlyWhenTheSettingIsOn)
{
    if (scratch.win().find('.') != std::string::npos)
        GTEST_SKIP() << "the scratch folder's path holds a dot";
    MakePosixFolder(scratch.posix("tmp"));
    MakePosixFolder(scratch.posix("disc/src.old"));
    WriteFileBytes(scratch.posix("disc/notes.txt"), "first line\r\nsecond");
    WriteFileBytes(scratch.posix("disc/Makefile"), "all:\n");
    WriteFileBytes(scratch.posix("disc/src.old/Makefile"), "old:\n");
    // The temporary folder lies beside the scanned one, not inside it, so nothing written there
    // turns up in the scan.
    std::strcpy(tempFolder, scratch.win("tmp").c_str());
    std::strcpy(scanRoot, scratch.win("disc").c_str());
    // With thumbnails off, an attachment found below can only be a text head.
    settings.makeThumbnails = 0;

    for (int capture : {0, 1}) {
        SCOPED_TRACE(capture);
        settings.captureTextHeads = capture;
        // Drops the records of the previous pass, so the loop below counts this scan alone.
        ForgetWorkFile();
        ASSERT_EQ(ScanPath(scanRoot, 0), 1);
        std::vector<std::string> withHeads;
        for (int n = 0; n < workFile.recordCount; ++n) {
            FileRecord* record = ReadRecord(n);
            ASSERT_NE(record, nullptr);
            if (record->attachmentLength > 0) {
                EXPECT_EQ(record->attachmentKind, TextHead);
                withHeads.push_back(std::string(record->path) + "=" +
                                    std::string(reinterpret_cast<char*>(record->attachment),
                                                static_cast<size_t>(record->attachmentLength)));
            }
            FreeRecord(record);
        }
        // Sorting frees the check from the order of the scan; "\Makefile" comes first because
        // capital M sorts before small n. The Makefile in src.old must be absent from both passes.
        std::sort(withHeads.begin(), withHeads.end());
        if (capture)
            EXPECT_EQ(withHeads, (std::vector<std::string>{std::string("\\Makefile=all:\n") + '\0',
                                                           std::string("\\notes.txt=first line\r\nsecond") + '\0'}));
        else
            EXPECT_TRUE(withHeads.empty());
    }
}

} // namespace
