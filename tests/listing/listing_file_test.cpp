// Tests of the listing file container: writing a scanned listing and expanding it again in
// memory and via the work file, its header, its checks, and damaged listings.
#include "listing/listing_file.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "base/progress.h"
#include "base/settings.h"
#include "listing/work_file.h"
#include "platform/automation.h"
#include "registration/scanner.h"
#include "tests/support/test_support.h"

namespace {

uint32_t Get32(const std::string& s, size_t at)
{
    return static_cast<uint8_t>(s[at]) | (static_cast<uint8_t>(s[at + 1]) << 8) |
           (static_cast<uint8_t>(s[at + 2]) << 16) | (static_cast<uint32_t>(static_cast<uint8_t>(s[at + 3])) << 24);
}

// One stored record; pathLength and attachmentLength default to the real lengths.
struct Rec {
    Rec(std::string p, uint32_t attr = 0x20, uint32_t high = 0, uint32_t low = 0, std::string att = "")
        : path(std::move(p)), attributes(attr), sizeHigh(high), sizeLow(low), attachment(std::move(att))
    {
    }
    std::string path;
    uint32_t attributes = 0x20;
    uint32_t sizeHigh = 0;
    uint32_t sizeLow = 0;
    std::string attachment;
    int64_t pathLength = -2;        // -2: the real length
    int64_t attachmentLength = -2;  // -2: the real length
};

std::string Stored(const Rec& r)
{
    std::string out = Le32(static_cast<uint32_t>(r.pathLength == -2 ? r.path.size() : r.pathLength)) + r.path;
    uint32_t info[13] = {r.attributes, 1, 2, 3, 4, 5, 6, 0x12345, r.sizeHigh, r.sizeLow, 1, 0, 99};
    for (uint32_t w : info)
        out += Le32(w);
    out += Le32(r.attachment.empty() ? 0 : TextHead);
    out += Le32(static_cast<uint32_t>(r.attachmentLength == -2 ? r.attachment.size() : r.attachmentLength));
    return out + r.attachment;
}

std::string RawDeflate(const std::string& data)
{
    z_stream z = {};
    deflateInit2(&z, Z_DEFAULT_COMPRESSION, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY);
    std::string out(deflateBound(&z, data.size()) + 16, '\0');
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
    z.avail_in = static_cast<uInt>(data.size());
    z.next_out = reinterpret_cast<Bytef*>(out.data());
    z.avail_out = static_cast<uInt>(out.size());
    EXPECT_EQ(deflate(&z, Z_FINISH), Z_STREAM_END);
    out.resize(z.total_out);
    deflateEnd(&z);
    return out;
}

std::string RawInflate(const std::string& stream)
{
    z_stream z = {};
    inflateInit2(&z, -15);
    std::string out;
    char buffer[65536];
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(stream.data()));
    z.avail_in = static_cast<uInt>(stream.size());
    int answer;
    do {
        z.next_out = reinterpret_cast<Bytef*>(buffer);
        z.avail_out = sizeof buffer;
        answer = inflate(&z, Z_NO_FLUSH);
        out.append(buffer, sizeof buffer - z.avail_out);
    } while (answer == Z_OK);
    EXPECT_EQ(answer, Z_STREAM_END);
    inflateEnd(&z);
    return out;
}

uint32_t Crc(const std::string& s)
{
    return static_cast<uint32_t>(crc32(0, reinterpret_cast<const Bytef*>(s.data()), static_cast<uInt>(s.size())));
}

// A listing file of data; the header fields can be overridden, the CRC always matches the
// stream unless given.
struct Header {
    int64_t n = -1;  // -1: the stream's length
    int64_t u = -1;  // -1: the data's length
    int64_t crc = -1;
    std::string magic = "cpfZ";
};

std::string Listing(const std::string& data, const Header& h = {}, const std::string* stream = nullptr)
{
    std::string s = stream ? *stream : RawDeflate(data);
    return h.magic + std::string(2, '\0') + Le32(static_cast<uint32_t>(h.crc == -1 ? Crc(s) : h.crc)) +
           Le32(static_cast<uint32_t>(h.n == -1 ? s.size() : h.n)) +
           Le32(static_cast<uint32_t>(h.u == -1 ? data.size() : h.u)) + s;
}

// A root and one file whose attachment makes the data exactly `total` bytes long.
std::string DataOfLength(int total)
{
    std::string root = Stored({""});
    Rec file{"\\big.txt"};
    file.attachment.assign(static_cast<size_t>(total) - root.size() - 64 - file.path.size(), 'x');
    return root + Stored(file);
}

struct ReadBack {
    std::string path;
    std::string info;
    int32_t kind;
    std::string attachment;
    uint32_t flags;
    bool operator==(const ReadBack&) const = default;
};

std::vector<ReadBack> WorkFileRecords()
{
    std::vector<ReadBack> out;
    for (int n = 0; n < workFile.recordCount; n++) {
        FileRecord* r = ReadRecord(n);
        EXPECT_NE(r, nullptr);
        if (!r)
            break;
        out.push_back({r->path, std::string(reinterpret_cast<const char*>(&r->info), sizeof r->info), r->attachmentKind,
                       r->attachmentLength > 0 ? std::string(reinterpret_cast<char*>(r->attachment), r->attachmentLength) : "",
                       workFile.recordIndex[n].flags});
        FreeRecord(r);
    }
    return out;
}

// The work file's bytes through the layer, which may still buffer some of them.
std::string WorkFileContent()
{
    std::string bytes;
    char buffer[4096];
    DWORD got = 0;
    SetFilePointer(workFile.file, 0, nullptr, FILE_BEGIN);
    while (ReadFile(workFile.file, buffer, sizeof buffer, &got, nullptr) && got > 0)
        bytes.append(buffer, got);
    return bytes;
}

class ListingFile : public ::testing::Test {
protected:
    void SetUp() override
    {
        snprintf(baseFolder, sizeof baseFolder, "%s", scratch.win().c_str());
        MakePosixFolder(scratch.posix("data"));
        MakePosixFolder(scratch.posix("temp"));
        snprintf(tempFolder, sizeof tempFolder, "%s", scratch.win("temp").c_str());
        ForgetWorkFile();
        SetShellAutomation(true);
        searchInProgress = 0;
        disc.listingFile = "0000.cpf";
        disc.itemId = 7;
    }
    void TearDown() override
    {
        searchInProgress = 0;
        ForgetWorkFile();
        FaultReset();
        ClearDialogCallbacks();
        ResetShellAutomation();
    }

    std::string ListingPath() { return scratch.posix("data/0000.cpf"); }
    bool WorkFileExists() { return PosixExists(scratch.posix("temp/cpf.tmp")); }
    void ExpectNothingExpanded()
    {
        EXPECT_EQ(workFile.recordCount, 0);
        EXPECT_EQ(workFile.expandedDisc, -1);
        EXPECT_FALSE(WorkFileExists());
    }

    ScratchFolder scratch;
    DiscEntry disc;
};

TEST(ListingText, PathDepthCountsSeparatorsNotTrailBytes)
{
    struct Case {
        const char* path;
        int depth;
    };
    const Case cases[] = {
        {"", 0}, {"\\a", 1}, {"\\DOCS\\readme.txt", 2}, {"\\表", 1}, {"\\表\\ソフト\\x", 3}, {"\\\\", 2},
    };
    for (const Case& c : cases)
        EXPECT_EQ(PathDepth(c.path), c.depth) << c.path;
}

TEST(ListingText, PercentagesFollowTheTwoRules)
{
    EXPECT_EQ(ListingPercent(0, 0), 0);  // no data: no division
    EXPECT_EQ(ListingPercent(5, 0), 0);
    EXPECT_EQ(ListingPercent(1, 3), 33);
    EXPECT_EQ(ListingPercent(1000, 1000), 100);
    EXPECT_EQ(ListingPercent(999, 1001), 99);
    EXPECT_EQ(ListingPercent(1999, 1999), 199);  // above 1000 the end may show more than 100
    EXPECT_EQ(ListingPercent(100000, 200000), 50);
}

TEST_F(ListingFile, AScannedListingComesBackWithItsRecordsFlagsAndDepths)
{
    // A small tree with Shift-JIS names whose trail bytes are backslashes.
    std::string root = scratch.posix("disc");
    MakePosixFolder(root + "/DOCS/" + Utf8(u8"表"));
    MakePosixFolder(root + "/empty");
    WriteFileBytes(root + "/DOCS/readme.txt", "hello");
    WriteFileBytes(root + "/DOCS/" + Utf8(u8"表") + "/" + Utf8(u8"ソフト.txt"), std::string(3000, 'a'));
    WriteFileBytes(root + "/top.bin", "");
    snprintf(scanRoot, sizeof scanRoot, "%s", scratch.win("disc").c_str());
    ASSERT_EQ(ScanPath(scanRoot, 0), 1);
    const std::vector<ReadBack> scanned = WorkFileRecords();
    ASSERT_EQ(scanned.size(), 7u);

    ASSERT_EQ(WriteListingFile("0000.cpf"), 1);
    EXPECT_EQ(WorkFileRecords(), scanned);  // the work file is left as it was

    // The header agrees with the file: N is what follows it, the CRC is that of those
    // bytes, U is the length of the stored records they inflate to.
    const std::string file = ReadFileBytes(ListingPath());
    ASSERT_GT(file.size(), 18u);
    EXPECT_EQ(file.substr(0, 6), std::string("cpfZ\0\0", 6));
    const std::string stream = file.substr(18);
    EXPECT_EQ(Get32(file, 6), Crc(stream));
    EXPECT_EQ(Get32(file, 10), stream.size());
    const std::string data = RawInflate(stream);
    EXPECT_EQ(Get32(file, 14), data.size());
    size_t expectedLength = 0;
    for (const ReadBack& r : scanned)
        expectedLength += 64 + r.path.size() + r.attachment.size();
    EXPECT_EQ(data.size(), expectedLength);

    for (int viaFile = 0; viaFile <= 1; viaFile++) {
        SCOPED_TRACE(viaFile ? "via the file" : "in memory");
        ForgetWorkFile();
        searchInProgress = viaFile;
        ASSERT_EQ(ExpandListing(nullptr, disc), 1);
        EXPECT_EQ(workFile.expandedDisc, 7);
        EXPECT_EQ(WorkFileRecords(), scanned);
    }
    // The depth of "\DOCS\表\ソフト.txt" is 3 and it is no folder; "\DOCS\表" is a folder.
    bool sawDeepFile = false;
    for (const ReadBack& r : scanned) {
        if (r.path == "\\DOCS\\表\\ソフト.txt") {
            sawDeepFile = true;
            EXPECT_EQ(r.flags, 3u);
        }
        if (r.path == "\\DOCS\\表") {
            EXPECT_EQ(r.flags, FolderFlag | 2u);
        }
    }
    EXPECT_TRUE(sawDeepFile);
    EXPECT_EQ(scanned[0].flags, FolderFlag);
    EXPECT_EQ(disc.totalSize, 3005u);
    EXPECT_EQ(disc.lowSizeSum, 3005u);
}

// The listing holds every record of the work file exactly as ReadRecord gives it and
// StoreRecord stores it, whatever the records: attachments larger than the pieces the
// writing reads and compresses, paths of every length, and the records that storing again
// changes (a zero byte in the path, a negative attachment length).
TEST_F(ListingFile, TheListingHoldsEachRecordAsReadRecordGivesIt)
{
    std::string data = Stored({"", 0x10});
    for (int i = 1; i < 3000; ++i) {
        size_t attachment = i == 700 ? 70000 : i == 1500 ? 150000 : static_cast<size_t>(i % 17) * (i % 5) * 23;
        std::string path = "\\表" + std::string(static_cast<size_t>(i * 7 % 250), static_cast<char>('a' + i % 26));
        if (i == 40)
            path = std::string("\\nul\0byte", 9);
        data += Stored({path, i % 9 ? 0x20u : 0x10u, 0, static_cast<uint32_t>(i), std::string(attachment, static_cast<char>(i))});
    }
    WriteFileBytes(ListingPath(), Listing(data));
    searchInProgress = 1;
    ASSERT_EQ(ExpandListing(nullptr, disc), 1);
    ASSERT_EQ(workFile.recordCount, 3000);
    // Record 45 has no attachment; a negative length there reads as none.
    const uint32_t at = workFile.recordIndex[45].offset;
    const uint32_t pathLength = Get32(WorkFileContent(), at);
    const uint8_t negative[4] = {0xFF, 0xFF, 0xFF, 0xFF};
    DWORD written = 0;
    ASSERT_NE(SetFilePointer(workFile.file, static_cast<LONG>(at + 60 + pathLength), nullptr, FILE_BEGIN),
              INVALID_SET_FILE_POINTER);
    ASSERT_TRUE(WriteFile(workFile.file, negative, 4, &written, nullptr));

    std::string stored;
    for (int n = 0; n < workFile.recordCount; ++n) {
        FileRecord* record = ReadRecord(n);
        ASSERT_NE(record, nullptr) << n;
        std::string bytes(static_cast<size_t>(StoredRecordLength(record)), '\0');
        StoreRecord(record, reinterpret_cast<uint8_t*>(bytes.data()));
        stored += bytes;
        FreeRecord(record);
    }
    ASSERT_LT(stored.size(), data.size());  // the two records stored again are shorter
    ASSERT_EQ(WriteListingFile("0001.cpf"), 1);
    EXPECT_TRUE(ReadFileBytes(scratch.posix("data/0001.cpf")) == Listing(stored));
}

TEST_F(ListingFile, TheDiscAlreadyHeldIsNotExpandedAgain)
{
    WriteFileBytes(ListingPath(), Listing(Stored({""}) + Stored({"\\a"})));
    ASSERT_EQ(ExpandListing(nullptr, disc), 1);
    const std::vector<ReadBack> before = WorkFileRecords();
    // Gone and unreadable: neither matters, since no file is opened.
    WriteFileBytes(ListingPath(), "garbage");
    FaultFailCall("CreateFileA");
    EXPECT_EQ(ExpandListing(nullptr, disc), 1);
    FaultReset();
    EXPECT_EQ(WorkFileRecords(), before);
}

TEST_F(ListingFile, SizesAreSummedOverAllRecords)
{
    std::string data = Stored({"", 0x10}) + Stored({"\\big", 0x20, 1, 0xFFFFFFFFu}) +
                       Stored({"\\dir", 0x10}) + Stored({"\\dir\\small", 0x20, 0, 5});
    WriteFileBytes(ListingPath(), Listing(data));
    disc.totalSize = 99;
    disc.lowSizeSum = 99;
    ASSERT_EQ(ExpandListing(nullptr, disc), 1);
    EXPECT_EQ(disc.totalSize, 0x1FFFFFFFFull + 5);
    EXPECT_EQ(disc.lowSizeSum, 4u);  // wraps at 2^32
}

TEST_F(ListingFile, AChangedByteOrAnotherMagicIsRefused)
{
    const std::string data = DataOfLength(5000);
    const std::string good = Listing(data);
    // Expand something first, so a failure is seen to forget it.
    WriteFileBytes(ListingPath(), good);
    ASSERT_EQ(ExpandListing(nullptr, disc), 1);

    std::vector<std::string> bad;
    for (size_t at : {size_t{18}, size_t{19}, good.size() / 2, good.size() - 1}) {
        std::string changed = good;
        changed[at] = static_cast<char>(changed[at] ^ 0x01);
        bad.push_back(changed);
    }
    bad.push_back("cpfz" + good.substr(4));
    bad.push_back("CPFZ" + good.substr(4));
    bad.push_back(good.substr(0, 17));
    bad.push_back("");
    for (int viaFile = 0; viaFile <= 1; viaFile++) {
        for (size_t i = 0; i < bad.size(); i++) {
            SCOPED_TRACE(testing::Message() << "case " << i << (viaFile ? " via the file" : " in memory"));
            searchInProgress = viaFile;
            disc.itemId = 100 + static_cast<int>(i);
            WriteFileBytes(ListingPath(), bad[i]);
            EXPECT_EQ(ExpandListing(nullptr, disc), 0);
            ExpectNothingExpanded();
        }
    }
    EXPECT_TRUE(RecordedMessageTexts().empty());
}

TEST_F(ListingFile, DamagedSizesAndLengthsNeverReadOutsideTheData)
{
    const std::string root = Stored({""});
    const std::string good = root + Stored({"\\a.txt", 0x20, 0, 10, "head"});
    Rec longPath{std::string(260, 'p')};
    Rec longestPath{"\\" + std::string(258, 'p')};
    Rec negativePath{"\\a"};
    negativePath.pathLength = -1;
    Rec hugePath{"\\a"};
    hugePath.pathLength = 0x7FFFFFFF;
    Rec negativeAttachment{"\\a", 0x20, 0, 0, "abcd"};
    negativeAttachment.attachmentLength = -1;
    Rec attachmentPastTheEnd{"\\a", 0x20, 0, 0, "abcd"};
    attachmentPastTheEnd.attachmentLength = 1000;
    Rec hugeAttachment{"\\a", 0x20, 0, 0, "abcd"};
    hugeAttachment.attachmentLength = 0x7FFFFFFF;
    const std::string truncatedStream = RawDeflate(good).substr(0, 20);

    struct Case {
        const char* what;
        std::string data;
        Header header;
        const std::string* stream;
        int result;
    };
    const Case cases[] = {
        {"good", good, {}, nullptr, 1},
        {"longest path", root + Stored(longestPath), {}, nullptr, 1},
        {"path over 259 bytes", root + Stored(longPath), {}, nullptr, 0},
        {"negative path length", root + Stored(negativePath), {}, nullptr, 0},
        {"huge path length", root + Stored(hugePath), {}, nullptr, 0},
        {"negative attachment length", root + Stored(negativeAttachment), {}, nullptr, 0},
        {"attachment past the end", root + Stored(attachmentPastTheEnd), {}, nullptr, 0},
        {"huge attachment", root + Stored(hugeAttachment), {}, nullptr, 0},
        {"record cut inside its fixed part", good.substr(0, good.size() - 20), {}, nullptr, 0},
        {"U beyond the data", good, {.u = static_cast<int64_t>(good.size()) + 100}, nullptr, 0},
        {"U short of the data", good, {.u = static_cast<int64_t>(good.size()) - 1}, nullptr, 0},
        {"U inside the first record", good, {.u = 10}, nullptr, 0},
        {"U zero", good, {.u = 0}, nullptr, 0},
        {"U negative", good, {.u = -64}, nullptr, 0},
        {"U zero, no data", "", {.u = 0}, nullptr, 0},
        {"N negative", good, {.n = -5}, nullptr, 0},
        {"N beyond the file", good, {.n = 100000}, nullptr, 0},
        {"N zero", good, {.n = 0, .crc = 0}, nullptr, 0},
        {"stream cut short", good, {}, &truncatedStream, 0},
        {"one byte of data", std::string(1, '\0'), {}, nullptr, 0},
    };
    for (int viaFile = 0; viaFile <= 1; viaFile++) {
        for (const Case& c : cases) {
            SCOPED_TRACE(testing::Message() << c.what << (viaFile ? " via the file" : " in memory"));
            ForgetWorkFile();
            searchInProgress = viaFile;
            WriteFileBytes(ListingPath(), Listing(c.data, c.header, c.stream));
            EXPECT_EQ(ExpandListing(nullptr, disc), c.result);
            if (c.result) {
                EXPECT_EQ(workFile.recordCount, 2);
            } else {
                ExpectNothingExpanded();
            }
        }
    }
    // The bytes read whole and visited in memory, as a search's workers do, give the same.
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.what << " from the bytes");
        WriteFileBytes(ListingPath(), Listing(c.data, c.header, c.stream));
        std::vector<uint8_t> bytes;
        ListingTotals totals;
        EXPECT_EQ(ReadListingBytes(disc, bytes) &&
                      VisitListingBytes(bytes.data(), bytes.size(), totals, nullptr, nullptr),
                  c.result);
    }
}

// Via the work file the index is rebuilt from the inflated pieces as they come, so records
// begin, and their fixed parts end, at every place in a piece; each must be indexed.
TEST_F(ListingFile, RecordsAcrossTheInflatedPiecesAreAllIndexed)
{
    std::string data = Stored({"", 0x10});
    std::vector<std::pair<uint32_t, uint32_t>> expected = {{0, FolderFlag}};  // offset, flags
    for (int i = 1; i < 6000; ++i) {
        const bool folder = i % 11 == 0;
        const std::string path = "\\d" + std::to_string(i % 7) + "\\" + std::string(static_cast<size_t>(i % 37), 'n') +
                                 (i % 5 ? "\\表" : "") + std::to_string(i);
        expected.push_back({static_cast<uint32_t>(data.size()), (folder ? FolderFlag : 0u) | (i % 5 ? 3u : 2u)});
        data += Stored({path, folder ? 0x10u : 0x20u, 0, 1, std::string(static_cast<size_t>(i % 13) * 9, 'x')});
    }
    WriteFileBytes(ListingPath(), Listing(data));
    searchInProgress = 1;
    ASSERT_EQ(ExpandListing(nullptr, disc), 1);
    ASSERT_EQ(workFile.recordCount, 6000);
    for (int n = 0; n < 6000; ++n) {
        ASSERT_EQ(workFile.recordIndex[n].offset, expected[n].first) << n;
        ASSERT_EQ(workFile.recordIndex[n].flags, expected[n].second) << n;
    }
    EXPECT_EQ(disc.totalSize, 5999u);
}

// A search expands one disc after another into the same work file, and the index of each
// is built in the room of the one before: a large listing, a small one, then a larger one
// again must each be indexed whole and alone.
TEST_F(ListingFile, EachListingOfASearchIsIndexedAloneInTheRoomOfTheOneBefore)
{
    searchInProgress = 1;
    for (int count : {20000, 3, 30000}) {
        SCOPED_TRACE(count);
        std::string data = Stored({"", 0x10});
        std::vector<std::pair<uint32_t, uint32_t>> expected = {{0, FolderFlag}};  // offset, flags
        for (int i = 1; i < count; ++i) {
            const bool folder = i % 9 == 0;
            expected.push_back({static_cast<uint32_t>(data.size()), (folder ? FolderFlag : 0u) | 2u});
            data += Stored({"\\s" + std::to_string(count) + "\\f" + std::to_string(i), folder ? 0x10u : 0x20u});
        }
        WriteFileBytes(ListingPath(), Listing(data));
        disc.itemId = count;
        ASSERT_EQ(ExpandListing(nullptr, disc), 1);
        ASSERT_EQ(workFile.recordCount, count);
        for (int n = 0; n < count; ++n) {
            ASSERT_EQ(workFile.recordIndex[n].offset, expected[n].first) << n;
            ASSERT_EQ(workFile.recordIndex[n].flags, expected[n].second) << n;
            ASSERT_EQ(workFile.recordIndex[n].directoryItem, 0u) << n;
        }
        FileRecord* last = ReadRecord(count - 1);
        ASSERT_NE(last, nullptr);
        EXPECT_EQ(std::string(last->path), "\\s" + std::to_string(count) + "\\f" + std::to_string(count - 1));
        FreeRecord(last);
        workFile.recordIndex[count - 1].directoryItem = 99;  // as the contents view marks folders
    }
    ForgetWorkFile();
    EXPECT_EQ(workFile.recordIndex, nullptr);
}

// What a visitor of the expansion was shown: each record's path and stored information.
struct Visited {
    std::vector<std::pair<std::string, std::string>> records;  // path, info as FileInfoBlock bytes
    int stopAt = -1;                                            // the visit that answers 0

    static int Visit(const ExpandedRecord& record, void* context)
    {
        Visited& self = *static_cast<Visited*>(context);
        FileInfoBlock info;
        LoadInfoBlock(record.storedInfo, info);
        self.records.push_back({std::string(record.path, static_cast<size_t>(record.pathLength)),
                                std::string(reinterpret_cast<const char*>(&info), sizeof info)});
        return static_cast<int>(self.records.size()) - 1 != self.stopAt;
    }
};

TEST_F(ListingFile, AVisitorSeesEveryRecordAsItIsIndexedAndCanStopTheExpansion)
{
    // Records across two inflated pieces, yet few enough to be expanded in memory outside a
    // search, with attachments to pass over and paths whose trail byte is a backslash.
    std::string data = Stored({"", 0x10});
    for (int i = 1; i < 1200; ++i)
        data += Stored({"\\d" + std::to_string(i % 9) + "\\表" + std::to_string(i), i % 7 ? 0x20u : 0x10u, 0,
                        static_cast<uint32_t>(i), std::string(static_cast<size_t>(i % 11) * 13, 'x')});
    ASSERT_GT(data.size(), 128u * 1024);
    ASSERT_LT(data.size(), static_cast<size_t>(LargeListingSize));
    WriteFileBytes(ListingPath(), Listing(data));
    for (int viaFile = 0; viaFile <= 1; viaFile++) {
        SCOPED_TRACE(viaFile ? "via the file" : "in memory");
        searchInProgress = viaFile;
        ForgetWorkFile();
        Visited visited;
        ASSERT_EQ(ExpandListing(nullptr, disc, Visited::Visit, &visited), 1);
        const std::vector<ReadBack> records = WorkFileRecords();
        ASSERT_EQ(visited.records.size(), records.size());
        ASSERT_EQ(records.size(), 1200u);
        for (size_t n = 0; n < records.size(); ++n) {
            ASSERT_EQ(visited.records[n].first, records[n].path) << n;
            ASSERT_EQ(visited.records[n].second, records[n].info) << n;
        }

        // The disc held already is not expanded again, so nothing is visited.
        Visited again;
        EXPECT_EQ(ExpandListing(nullptr, disc, Visited::Visit, &again), 1);
        EXPECT_TRUE(again.records.empty());

        // A visitor's 0 fails the expansion as a cancel does: nothing is left, nothing said.
        ForgetWorkFile();
        Visited stopping;
        stopping.stopAt = 1000;
        EXPECT_EQ(ExpandListing(nullptr, disc, Visited::Visit, &stopping), 0);
        EXPECT_EQ(stopping.records.size(), 1001u);
        ExpectNothingExpanded();
        EXPECT_TRUE(RecordedMessageTexts().empty());
    }

    // A visit alone shows the same records and sums the same sizes, but keeps nothing: the
    // work file held before goes, and is not made again.
    ASSERT_EQ(ExpandListing(nullptr, disc), 1);
    Visited expanded;
    for (const ReadBack& record : WorkFileRecords())
        expanded.records.push_back({record.path, record.info});
    const uint64_t totalSize = disc.totalSize;
    const uint32_t lowSizeSum = disc.lowSizeSum;
    disc.totalSize = disc.lowSizeSum = 0;
    Visited visitedOnly;
    ASSERT_EQ(VisitListing(nullptr, disc, Visited::Visit, &visitedOnly), 1);
    EXPECT_EQ(visitedOnly.records, expanded.records);
    EXPECT_EQ(disc.totalSize, totalSize);
    EXPECT_EQ(disc.lowSizeSum, lowSizeSum);
    ExpectNothingExpanded();

    // The listing's bytes visited in memory show the same records and sums.
    std::vector<uint8_t> bytes;
    ASSERT_EQ(ReadListingBytes(disc, bytes), 1);
    Visited fromBytes;
    ListingTotals totals;
    ASSERT_EQ(VisitListingBytes(bytes.data(), bytes.size(), totals, Visited::Visit, &fromBytes), 1);
    EXPECT_EQ(fromBytes.records, expanded.records);
    EXPECT_EQ(totals.totalSize, totalSize);
    EXPECT_EQ(totals.lowSizeSum, lowSizeSum);

    // It fails where an expansion fails: a visitor's 0, a listing whose CRC does not hold.
    Visited stopping;
    stopping.stopAt = 10;
    EXPECT_EQ(VisitListing(nullptr, disc, Visited::Visit, &stopping), 0);
    Visited stoppingInMemory;
    stoppingInMemory.stopAt = 10;
    EXPECT_EQ(VisitListingBytes(bytes.data(), bytes.size(), totals, Visited::Visit, &stoppingInMemory), 0);
    EXPECT_EQ(stoppingInMemory.records.size(), 11u);
    std::string damaged = Listing(data);
    damaged[6] ^= 1;
    WriteFileBytes(ListingPath(), damaged);
    Visited seen;
    EXPECT_EQ(VisitListing(nullptr, disc, Visited::Visit, &seen), 0);
    EXPECT_EQ(seen.records.size(), 1200u);  // shown before the end, where the CRC is checked
    ASSERT_EQ(ReadListingBytes(disc, bytes), 1);  // the header alone is not checked by reading
    EXPECT_EQ(VisitListingBytes(bytes.data(), bytes.size(), totals, nullptr, nullptr), 0);
    ExpectNothingExpanded();
    EXPECT_TRUE(RecordedMessageTexts().empty());
}

// An expansion via the work file overwrites the file of the listing before: nothing of
// that one may stay behind, neither in the file nor in the records read.
TEST_F(ListingFile, AReusedWorkFileHoldsNothingOfTheListingBefore)
{
    const std::string large = DataOfLength(300000);
    const std::string small = Stored({""}) + Stored({"\\a.txt", 0x20, 0, 3, "abc"}) + Stored({"\\b", 0x10});
    for (int viaFile = 0; viaFile <= 1; viaFile++) {
        SCOPED_TRACE(viaFile ? "via the file" : "in memory");
        ForgetWorkFile();
        searchInProgress = viaFile;
        WriteFileBytes(ListingPath(), Listing(large));
        disc.itemId = 1;
        ASSERT_EQ(ExpandListing(nullptr, disc), 1);
        FileRecord* root = ReadRecord(0);  // the reader now holds the file's first piece
        ASSERT_NE(root, nullptr);
        FreeRecord(root);
        WriteFileBytes(ListingPath(), Listing(small));
        disc.itemId = 2;
        ASSERT_EQ(ExpandListing(nullptr, disc), 1);
        EXPECT_EQ(WorkFileContent(), small);
        const std::vector<ReadBack> records = WorkFileRecords();
        ASSERT_EQ(records.size(), 3u);
        EXPECT_EQ(records[1].path, "\\a.txt");
        EXPECT_EQ(records[1].attachment, "abc");
        EXPECT_EQ(records[2].path, "\\b");
        EXPECT_EQ(records[2].flags, FolderFlag | 1u);
        EXPECT_EQ(disc.totalSize, 3u);
    }
}

TEST_F(ListingFile, OnlyLargeListingsOutsideASearchOpenTheirOwnWindow)
{
    struct Case {
        int total;
        int search;
        bool window;
    };
    const Case cases[] = {{199999, 0, false}, {200000, 0, true}, {200000, 1, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.total << (c.search ? " in a search" : ""));
        ForgetWorkFile();
        ClearDialogCallbacks();
        searchInProgress = c.search;
        std::string caption;
        bool opened = false;
        OnDialogOpen("ABORT_DLG", [&](HWND dialog) {
            opened = true;
            char text[64] = {};
            GetWindowTextA(dialog, text, sizeof text);
            caption = text;
        });
        const std::string data = DataOfLength(c.total);
        ASSERT_EQ(data.size(), static_cast<size_t>(c.total));
        WriteFileBytes(ListingPath(), Listing(data));
        ASSERT_EQ(ExpandListing(nullptr, disc), 1);
        EXPECT_EQ(opened, c.window);
        if (c.window) {
            EXPECT_EQ(caption, "データ解凍中");
        }
        EXPECT_EQ(ProgressWindow, nullptr);
        EXPECT_EQ(workFile.recordCount, 2);
        EXPECT_EQ(WorkFileRecords()[1].attachment.size(), static_cast<size_t>(c.total) - 64 - 64 - 8);
    }
}

TEST_F(ListingFile, CancelInTheWindowStopsALargeExpansion)
{
    OnDialogOpen("ABORT_DLG", [](HWND dialog) { ClickControl(dialog, IDCANCEL); });
    WriteFileBytes(ListingPath(), Listing(DataOfLength(300000)));
    EXPECT_EQ(ExpandListing(nullptr, disc), 0);
    ExpectNothingExpanded();
    EXPECT_TRUE(RecordedMessageTexts().empty());
}

TEST_F(ListingFile, AShortWriteToTheWorkFileWarnsOnce)
{
    for (int total : {5000, 300000}) {
        SCOPED_TRACE(total);
        ResetShellAutomation();
        SetShellAutomation(true);
        ForgetWorkFile();
        WriteFileBytes(ListingPath(), Listing(DataOfLength(total)));
        FaultLimitWrites(1000, "cpf.tmp");
        EXPECT_EQ(ExpandListing(nullptr, disc), 0);
        FaultReset();
        ExpectNothingExpanded();
        EXPECT_EQ(RecordedMessageTexts(), std::vector<std::string>{"一時ファイルが容量不足で作成できません。"});
        EXPECT_EQ(workFile.writeFailed, 0);
    }
}

TEST_F(ListingFile, WritingFailsOnAShortWriteOrANameOutsideTheDataFolder)
{
    MakePosixFolder(scratch.posix("disc"));
    WriteFileBytes(scratch.posix("disc/x.bin"), "x");
    snprintf(scanRoot, sizeof scanRoot, "%s", scratch.win("disc").c_str());
    ASSERT_EQ(ScanPath(scanRoot, 0), 1);

    FaultLimitWrites(20, "0000.cpf");  // the header goes through, the stream does not
    EXPECT_EQ(WriteListingFile("0000.cpf"), 0);
    FaultReset();
    FaultFailCall("CreateFileA");
    EXPECT_EQ(WriteListingFile("0001.cpf"), 0);
    FaultReset();
    for (const char* name : {"..\\out.cpf", "../out.cpf", "", "sub\\x.cpf", ".."})
        EXPECT_EQ(WriteListingFile(name), 0) << name;
    EXPECT_FALSE(PosixExists(scratch.posix("out.cpf")));
    cancelRequested = 1;  // the progress window's Cancel: the file begun stays for the caller
    EXPECT_EQ(WriteListingFile("0003.cpf"), 0);
    cancelRequested = 0;
    EXPECT_TRUE(PosixExists(scratch.posix("data/0003.cpf")));
    EXPECT_EQ(WriteListingFile("0002.cpf"), 1);
}

}  // namespace
