// Tests of the work file: stored record bytes, reading back, the index, write failures and
// moving the temporary folder.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "base/settings.h"
#include "listing/work_file.h"
#include "platform/fault_injection.h"
#include "tests/support/test_support.h"

namespace {

// A heap record as the program makes them: AppendRecord frees path and attachment.
FileRecord* NewRecord(const std::string& path, const std::string& attachment = "",
                      int32_t kind = 0, uint32_t seed = 1)
{
    FileRecord* record = static_cast<FileRecord*>(std::calloc(1, sizeof(FileRecord)));
    record->path = static_cast<char*>(std::calloc(path.size() + 1, 1));
    std::memcpy(record->path, path.data(), path.size());
    if (!attachment.empty()) {
        record->attachment = static_cast<uint8_t*>(std::calloc(attachment.size(), 1));
        std::memcpy(record->attachment, attachment.data(), attachment.size());
        record->attachmentLength = static_cast<int32_t>(attachment.size());
    }
    record->attachmentKind = kind;
    // Every word different, so a swapped or shifted field shows.
    uint32_t* words = reinterpret_cast<uint32_t*>(&record->info);
    for (int i = 0; i < 13; ++i)
        words[i] = seed * 0x01000000u + static_cast<uint32_t>(i) * 0x00010203u + 0x10u;
    return record;
}

// Appends and frees the shell; true when AppendRecord succeeded.
bool Append(FileRecord* record, int folder, int depth)
{
    FileRecord* result = AppendRecord(record, folder, depth);
    EXPECT_EQ(record->path, nullptr);
    EXPECT_EQ(record->attachment, nullptr);
    FreeRecord(record);
    return result != nullptr;
}

// The work file's bytes through the layer (the file is open without sharing).
std::string WorkFileBytes()
{
    LONG high = 0;
    DWORD kept = SetFilePointer(workFile.file, 0, &high, FILE_CURRENT);
    SetFilePointer(workFile.file, 0, nullptr, FILE_BEGIN);
    std::string bytes;
    char buffer[4096];
    DWORD got = 0;
    while (ReadFile(workFile.file, buffer, sizeof buffer, &got, nullptr) && got > 0)
        bytes.append(buffer, got);
    SetFilePointer(workFile.file, static_cast<LONG>(kept), &high, FILE_BEGIN);
    return bytes;
}

struct Expected {
    std::string path;
    std::string attachment;
    int32_t kind;
    uint32_t seed;
    int folder;
    int depth;
};

void ExpectRecord(int n, const Expected& want)
{
    SCOPED_TRACE("record " + std::to_string(n));
    FileRecord* got = ReadRecord(n);
    ASSERT_NE(got, nullptr);
    FileRecord* model = NewRecord(want.path, want.attachment, want.kind, want.seed);
    EXPECT_EQ(std::string(got->path), want.path);
    EXPECT_EQ(got->path[want.path.size()], '\0');
    EXPECT_EQ(std::memcmp(&got->info, &model->info, sizeof(FileInfoBlock)), 0);
    EXPECT_EQ(got->attachmentKind, want.kind);
    EXPECT_EQ(got->attachmentLength, static_cast<int32_t>(want.attachment.size()));
    if (want.attachment.empty())
        EXPECT_EQ(got->attachment, nullptr);
    else
        EXPECT_EQ(std::string(reinterpret_cast<char*>(got->attachment), got->attachmentLength),
                  want.attachment);
    EXPECT_EQ(workFile.recordIndex[n].flags,
              (want.folder ? FolderFlag : 0u) | static_cast<uint32_t>(want.depth));

    // The view of a record that fits in the reader's 64 KB buffer gives the same fields;
    // a larger record is left to ReadRecord.
    RecordView view{};
    bool viewed = ReadRecordView(n, &view);
    EXPECT_EQ(viewed, 64 + want.path.size() + want.attachment.size() <= 64 * 1024);
    if (viewed) {
        EXPECT_EQ(std::string(view.path, static_cast<size_t>(view.pathLength)), want.path);
        EXPECT_EQ(std::memcmp(&view.info, &model->info, sizeof(FileInfoBlock)), 0);
        EXPECT_EQ(view.attachmentKind, want.kind);
        EXPECT_EQ(view.attachment == nullptr, want.attachment.empty());
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(view.attachment), static_cast<size_t>(view.attachmentLength)),
                  want.attachment);
    }
    FreeRecord(got);
    FreeRecord(model);
}

class WorkFile : public ::testing::Test {
protected:
    void SetUp() override
    {
        ForgetWorkFile();
        std::strcpy(tempFolder, scratch.win().c_str());
    }
    void TearDown() override
    {
        FaultReset();
        ForgetWorkFile();
    }
    std::string WorkFilePosix() const { return scratch.posix("cpf.tmp"); }

    ScratchFolder scratch;
};

// Records of every shape: the root, attachments with zero bytes, CP932 paths, and records
// larger than the layer's one-piece buffer in path and in attachment.
const std::vector<Expected>& SampleRecords()
{
    static const std::vector<Expected> records = {
        {"", "", 0, 1, 1, 0},
        {"\\DOCS", "", 0, 2, 1, 1},
        {"\\DOCS\\photo.jpg", std::string("\x10\x00\x20\x00\xFF\xD8\x00\xD9", 8), JpegThumbnail, 3, 0, 2},
        {"\\\x95\x5C\\\x83\x5C.txt", std::string("head\0", 5), TextHead, 4, 0, 2},
        {"\\big.png", std::string(20000, '\x5A') + std::string(1, '\0'), PngThumbnail, 5, 0, 1},
        {"\\" + std::string(9000, 'p'), "", 0, 6, 0, 1},
        {"\\last", "", 0, 7, 0, 1},
    };
    return records;
}

void AppendSamples()
{
    for (const Expected& r : SampleRecords())
        ASSERT_TRUE(Append(NewRecord(r.path, r.attachment, r.kind, r.seed), r.folder, r.depth));
}

TEST_F(WorkFile, RecordsReadBackEqualTheRecordsWritten)
{
    AppendSamples();
    const auto& records = SampleRecords();
    ASSERT_EQ(workFile.recordCount, static_cast<int32_t>(records.size()));
    EXPECT_EQ(workFile.writeFailed, 0);
    // Out of order, so every read seeks for itself; the last one reads to the file's end.
    for (int n : {4, 0, 6, 2, 5, 1, 3})
        ExpectRecord(n, records[n]);
}

// Records read in order come from a piece of the file held by the reader; reading
// backwards, jumping about, or a record larger than a piece must give the same records.
TEST_F(WorkFile, RecordsReadInAnyOrderAfterReadingInOrder)
{
    std::vector<Expected> records;
    for (int i = 0; i < 3000; ++i)
        records.push_back({"\\dir\\f" + std::to_string(i), std::string(static_cast<size_t>(i % 5) * 40, static_cast<char>('a' + i % 26)),
                           i % 5 ? TextHead : 0, static_cast<uint32_t>(i), 0, 2});
    records[1500].attachment = std::string(100000, 'z');
    for (const Expected& r : records)
        ASSERT_TRUE(Append(NewRecord(r.path, r.attachment, r.kind, r.seed), r.folder, r.depth));
    for (int n = 0; n < 3000; ++n)
        ExpectRecord(n, records[n]);
    for (int n = 2999; n >= 0; n -= 7)
        ExpectRecord(n, records[n]);
    for (int n : {1500, 1499, 1501, 0, 2999, 1500})
        ExpectRecord(n, records[n]);
}

TEST_F(WorkFile, RecordWithoutAttachmentIs64PlusPathBytes)
{
    ASSERT_TRUE(Append(NewRecord("\\DOCS\\readme.txt", "", 0, 9), 0, 2));
    ASSERT_TRUE(Append(NewRecord("\\a", "xyz", TextHead, 9), 0, 1));

    std::string info;
    for (int i = 0; i < 13; ++i)
        info += Le32(9 * 0x01000000u + static_cast<uint32_t>(i) * 0x00010203u + 0x10u);
    std::string first = Le32(16) + "\\DOCS\\readme.txt" + info + Le32(0) + Le32(0);
    std::string second = Le32(2) + "\\a" + info + Le32(TextHead) + Le32(3) + "xyz";
    EXPECT_EQ(first.size(), 64u + 16u);
    EXPECT_EQ(WorkFileBytes(), first + second);
    EXPECT_EQ(workFile.recordIndex[0].offset, 0u);
    EXPECT_EQ(workFile.recordIndex[1].offset, 80u);
    EXPECT_EQ(workFile.recordIndex[1].directoryItem, 0u);
}

TEST_F(WorkFile, ReadRecordOutOfRangeOrAfterDiscardGivesNone)
{
    EXPECT_EQ(ReadRecord(0), nullptr);  // nothing held yet
    ASSERT_TRUE(Append(NewRecord(""), 1, 0));
    ASSERT_TRUE(Append(NewRecord("\\x"), 0, 1));
    ASSERT_TRUE(PosixExists(WorkFilePosix()));
    RecordView view{};
    EXPECT_EQ(ReadRecord(-1), nullptr);
    EXPECT_EQ(ReadRecord(workFile.recordCount), nullptr);
    EXPECT_FALSE(ReadRecordView(-1, &view));
    EXPECT_FALSE(ReadRecordView(workFile.recordCount, &view));
    FileRecord* last = ReadRecord(1);
    EXPECT_NE(last, nullptr);
    FreeRecord(last);

    DiscardWorkFile();
    EXPECT_FALSE(PosixExists(WorkFilePosix()));
    EXPECT_EQ(workFile.recordCount, 0);
    EXPECT_EQ(workFile.recordIndex, nullptr);
    for (int n : {-1, 0, 1}) {
        EXPECT_EQ(ReadRecord(n), nullptr);
        EXPECT_FALSE(ReadRecordView(n, &view));
    }
}

TEST_F(WorkFile, IndexKeepsEveryOffsetAcrossGrowth)
{
    const int count = 20000;
    uint32_t expectedOffset = 0;
    for (int i = 0; i < count; ++i) {
        std::string path = "\\f" + std::to_string(i);
        ASSERT_TRUE(Append(NewRecord(path, i % 7 == 0 ? "att" : ""), i % 3 == 0, 1));
        ASSERT_EQ(workFile.recordCount, i + 1);
        ASSERT_EQ(workFile.recordIndex[i].offset, expectedOffset);
        expectedOffset += 64 + static_cast<uint32_t>(path.size()) + (i % 7 == 0 ? 3 : 0);
    }
    for (int i : {0, 1, 16, 17, 9999, count - 1})
        ExpectRecord(i, {"\\f" + std::to_string(i), i % 7 == 0 ? "att" : "", 0, 1, i % 3 == 0, 1});
}

// A record cut short anywhere, or one write of a record failing while the others succeed,
// must discard the whole work file.
TEST_F(WorkFile, ShortWriteDiscardsTheFile)
{
    struct Case {
        const char* name;
        long long limit;        // bytes that still fit, or -1
        int failWriteCall;      // the nth WriteFile to fail once, or 0
        int attachmentBytes;    // of the third record
    };
    // The first two records are 64 + 2 bytes each; the third starts at 132.
    const Case cases[] = {
        {"cut inside the path", 132 + 5, 0, 0},
        {"cut inside the info block", 132 + 40, 0, 0},
        {"cut inside the attachment", 132 + 70, 0, 100},
        {"cut at the record's start", 132, 0, 0},
        {"cut in a record beyond the buffer", 132 + 9000, 0, 12000},
        {"one failed write of a small record", -1, 3, 100},
        {"one failed write of a large record", -1, 3, 12000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ForgetWorkFile();
        FaultReset();
        if (c.limit >= 0)
            FaultLimitWrites(c.limit, "cpf.tmp");
        if (c.failWriteCall)
            FaultFailCall("WriteFile", c.failWriteCall, ERROR_DISK_FULL);
        ASSERT_TRUE(Append(NewRecord("", "", 0, 1), 1, 0));
        ASSERT_TRUE(Append(NewRecord("\\a"), 0, 1));
        EXPECT_FALSE(Append(NewRecord("\\bc", std::string(c.attachmentBytes, 'q'), TextHead), 0, 1));
        EXPECT_EQ(workFile.writeFailed, 1);
        EXPECT_EQ(workFile.recordCount, 0);
        EXPECT_EQ(workFile.recordIndex, nullptr);
        EXPECT_EQ(workFile.file, INVALID_HANDLE_VALUE);
        EXPECT_FALSE(PosixExists(WorkFilePosix()));
        EXPECT_EQ(ReadRecord(0), nullptr);
    }
    // The next listing starts afresh.
    FaultReset();
    ASSERT_TRUE(Append(NewRecord(""), 1, 0));
    EXPECT_EQ(workFile.writeFailed, 0);
    EXPECT_EQ(workFile.recordCount, 1);
}

TEST_F(WorkFile, CreateFailureGivesNoneWithoutWriteFailed)
{
    std::strcpy(tempFolder, scratch.win("missing").c_str());
    FileRecord* record = NewRecord("");
    EXPECT_EQ(AppendRecord(record, 1, 0), nullptr);
    EXPECT_EQ(record->path, nullptr);  // released on failure too
    FreeRecord(record);
    EXPECT_EQ(workFile.recordCount, 0);
    EXPECT_EQ(workFile.writeFailed, 0);
}

// Damaged lengths in the work file (written there by an expansion) are never followed
// outside the record's room.
TEST_F(WorkFile, ReadRecordRefusesLengthsBeyondItsRoom)
{
    struct Case {
        const char* name;
        std::string bytes;
    };
    std::string info(52, '\0');
    const Case cases[] = {
        {"path longer than the file", Le32(1000000) + "ab" + info + Le32(0) + Le32(0)},
        {"negative path length", Le32(0xFFFFFFF0u) + info + Le32(0) + Le32(0) + "pad"},
        {"attachment longer than the file", Le32(1) + "a" + info + Le32(0) + Le32(5000) + "xy"},
        {"shorter than the fixed part", Le32(0) + "short"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ForgetWorkFile();
        ASSERT_TRUE(CreateWorkFile());
        DWORD written = 0;
        ASSERT_TRUE(WriteFile(workFile.file, c.bytes.data(), static_cast<DWORD>(c.bytes.size()), &written, nullptr));
        ASSERT_NE(AddIndexEntry({0, 0, 0}), nullptr);
        RecordView view{};
        EXPECT_EQ(ReadRecord(0), nullptr);
        EXPECT_FALSE(ReadRecordView(0, &view));
    }
    // A good record followed by a bad one: the good one's room ends where the next begins.
    ForgetWorkFile();
    ASSERT_TRUE(Append(NewRecord("\\ok", "zz"), 0, 1));
    ASSERT_TRUE(Append(NewRecord("\\next"), 0, 1));
    workFile.recordIndex[1].offset = 60;  // inside the first record
    RecordView view{};
    EXPECT_EQ(ReadRecord(0), nullptr);
    EXPECT_FALSE(ReadRecordView(0, &view));
}

TEST_F(WorkFile, ForgetWorkFileIfHoldsOnlyThatDisc)
{
    ASSERT_TRUE(Append(NewRecord(""), 1, 0));
    workFile.expandedDisc = 5;
    ForgetWorkFileIfHolds(4);
    EXPECT_EQ(workFile.recordCount, 1);
    EXPECT_EQ(workFile.expandedDisc, 5);
    ForgetWorkFileIfHolds(5);
    EXPECT_EQ(workFile.recordCount, 0);
    EXPECT_EQ(workFile.expandedDisc, -1);
    EXPECT_FALSE(PosixExists(WorkFilePosix()));
}

TEST_F(WorkFile, SetTempFolderToUnusableFolderChangesNothing)
{
    AppendSamples();
    WriteFileBytes(scratch.posix("plain-file"), "x");
    const std::string before = tempFolder;
    struct Case {
        const char* name;
        std::string folder;
        const char* failingCall;
    };
    MakePosixFolder(scratch.posix("other"));
    const Case cases[] = {
        {"missing folder", scratch.win("missing"), nullptr},
        {"a file, not a folder", scratch.win("plain-file"), nullptr},
        {"too long for the work file's path", scratch.win(std::string(250, 'n')), nullptr},
        {"the copy fails", scratch.win("other"), "CopyFileA"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.failingCall)
            FaultFailCall(c.failingCall, 1);
        EXPECT_EQ(SetTempFolder(c.folder.c_str()), 0);
        EXPECT_EQ(std::string(tempFolder), before);
        EXPECT_TRUE(PosixExists(WorkFilePosix()));
        EXPECT_FALSE(PosixExists(scratch.posix("other/cpf.tmp")));
        for (int n = 0; n < static_cast<int>(SampleRecords().size()); ++n)
            ExpectRecord(n, SampleRecords()[n]);
    }
}

TEST_F(WorkFile, SetTempFolderMovesTheHeldListing)
{
    ASSERT_TRUE(Append(NewRecord("", "", 0, 1), 1, 0));
    ASSERT_TRUE(Append(NewRecord("\\a", "att", TextHead, 2), 0, 1));
    WriteFileBytes(scratch.posix("Tomelog000tmp.txt"), "old report");
    MakePosixFolder(scratch.posix("moved"));

    ASSERT_EQ(SetTempFolder(scratch.win("moved").c_str()), 1);
    EXPECT_EQ(std::string(tempFolder), scratch.win("moved"));
    EXPECT_FALSE(PosixExists(WorkFilePosix()));
    EXPECT_TRUE(PosixExists(scratch.posix("moved/cpf.tmp")));
    EXPECT_FALSE(PosixExists(scratch.posix("Tomelog000tmp.txt")));  // old temporary files go

    // The position moved along: a record appended now follows the others.
    ASSERT_TRUE(Append(NewRecord("\\b", "", 0, 3), 0, 1));
    ExpectRecord(0, {"", "", 0, 1, 1, 0});
    ExpectRecord(1, {"\\a", "att", TextHead, 2, 0, 1});
    ExpectRecord(2, {"\\b", "", 0, 3, 0, 1});

    ForgetWorkFile();
    EXPECT_FALSE(PosixExists(scratch.posix("moved/cpf.tmp")));
}

// The same folder under another spelling must not copy the work file onto itself.
TEST_F(WorkFile, SetTempFolderToTheSameFolderKeepsTheListing)
{
    AppendSamples();
    const std::string sameFolder = scratch.win() + "\\.";
    ASSERT_EQ(SetTempFolder(sameFolder.c_str()), 1);
    EXPECT_EQ(std::string(tempFolder), sameFolder);
    EXPECT_TRUE(PosixExists(WorkFilePosix()));
    for (int n = 0; n < static_cast<int>(SampleRecords().size()); ++n)
        ExpectRecord(n, SampleRecords()[n]);
}

TEST_F(WorkFile, SetTempFolderWithoutListingOnlyChangesTheFolder)
{
    MakePosixFolder(scratch.posix("next"));
    ASSERT_EQ(SetTempFolder(scratch.win("next").c_str()), 1);
    EXPECT_EQ(std::string(tempFolder), scratch.win("next"));
    EXPECT_FALSE(PosixExists(scratch.posix("next/cpf.tmp")));
    ASSERT_TRUE(Append(NewRecord(""), 1, 0));
    EXPECT_TRUE(PosixExists(scratch.posix("next/cpf.tmp")));
}

} // namespace
