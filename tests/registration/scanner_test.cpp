// Tests of the drive scanner over real folder trees made in a scratch folder.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "base/progress.h"
#include "base/settings.h"
#include "listing/work_file.h"
#include "platform/automation.h"
#include "platform/fault_injection.h"
#include "registration/scanner.h"
#include "tests/support/test_support.h"

namespace {

struct Listed {
    std::string path;
    uint32_t flags;
    FileInfoBlock info;
    int32_t attachmentLength;
};

std::vector<Listed> ReadListing()
{
    std::vector<Listed> listed;
    for (int n = 0; n < workFile.recordCount; ++n) {
        FileRecord* record = ReadRecord(n);
        EXPECT_NE(record, nullptr) << n;
        if (!record)
            continue;
        listed.push_back({record->path, workFile.recordIndex[n].flags, record->info,
                          record->attachmentLength});
        FreeRecord(record);
    }
    return listed;
}

const Listed* Find(const std::vector<Listed>& listed, const std::string& path)
{
    for (const Listed& l : listed)
        if (l.path == path)
            return &l;
    return nullptr;
}

int IndexOf(const std::vector<Listed>& listed, const std::string& path)
{
    for (size_t i = 0; i < listed.size(); ++i)
        if (listed[i].path == path)
            return static_cast<int>(i);
    return -1;
}

bool InfoIsZero(const FileInfoBlock& info, bool exceptAttributes)
{
    FileInfoBlock zero = {};
    if (exceptAttributes)
        zero.dwFileAttributes = info.dwFileAttributes;
    return std::memcmp(&info, &zero, sizeof zero) == 0;
}

int Backslashes(const std::string& path)
{
    int n = 0;
    for (size_t i = 0; i < path.size(); ++i) {
        unsigned char c = static_cast<unsigned char>(path[i]);
        if ((c >= 0x81 && c <= 0x9F) || (c >= 0xE0 && c <= 0xFC))
            ++i;  // lead byte: the trail byte may be 0x5C and is no separator
        else if (c == '\\')
            ++n;
    }
    return n;
}

class Scanner : public ::testing::Test {
protected:
    void SetUp() override
    {
        ForgetWorkFile();
        MakePosixFolder(scratch.posix("tmp"));
        MakePosixFolder(scratch.posix("root"));
        std::strcpy(tempFolder, scratch.win("tmp").c_str());
        std::strcpy(scanRoot, scratch.win("root").c_str());
        settings.makeThumbnails = 0;
        settings.captureTextHeads = 0;
        cancelRequested = 0;
    }
    void TearDown() override
    {
        FaultReset();
        cancelRequested = 0;
        ForgetWorkFile();
    }
    std::string Root(const std::string& relative = "") const
    {
        return scratch.posix("root") + relative;
    }
    int Scan() { return ScanPath(scanRoot, 0); }

    ScratchFolder scratch;
};

TEST_F(Scanner, EmptyRootGivesOneFolderRecord)
{
    ASSERT_EQ(Scan(), 1);
    auto listed = ReadListing();
    ASSERT_EQ(listed.size(), 1u);
    EXPECT_EQ(listed[0].path, "");
    EXPECT_EQ(listed[0].flags, FolderFlag | 0u);
    EXPECT_TRUE(listed[0].info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY);
    EXPECT_TRUE(InfoIsZero(listed[0].info, true));
    EXPECT_EQ(listed[0].attachmentLength, 0);
}

TEST_F(Scanner, PathsAndDepthsFollowTheTree)
{
    WriteFileBytes(Root("/name"), "12345");
    MakePosixFolder(Root("/sub/deeper"));
    WriteFileBytes(Root("/sub/name"), "1234567");
    WriteFileBytes(Root("/sub/deeper/x.txt"), "");
    MakePosixFolder(Root("/zz"));

    ASSERT_EQ(Scan(), 1);
    auto listed = ReadListing();
    ASSERT_EQ(listed.size(), 7u);
    EXPECT_EQ(listed[0].path, "");

    struct Row {
        const char* path;
        bool folder;
        int size;
    };
    const Row rows[] = {
        {"\\name", false, 5},       {"\\sub", true, 0},   {"\\sub\\name", false, 7},
        {"\\sub\\deeper", true, 0}, {"\\sub\\deeper\\x.txt", false, 0}, {"\\zz", true, 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.path);
        const Listed* l = Find(listed, row.path);
        ASSERT_NE(l, nullptr);
        EXPECT_EQ(l->flags, (row.folder ? FolderFlag : 0u) | static_cast<uint32_t>(Backslashes(row.path)));
        EXPECT_EQ(bool(l->info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY), row.folder);
        if (row.folder) {
            EXPECT_TRUE(InfoIsZero(l->info, true));
        } else {
            EXPECT_EQ(l->info.nFileSizeLow, static_cast<uint32_t>(row.size));
            EXPECT_NE(l->info.ftLastWriteTime.dwHighDateTime, 0u);
        }
    }
    // Each folder's record comes first, its whole content directly after it.
    int sub = IndexOf(listed, "\\sub");
    int deeper = IndexOf(listed, "\\sub\\deeper");
    EXPECT_LT(sub, IndexOf(listed, "\\sub\\name"));
    EXPECT_LT(sub, deeper);
    EXPECT_EQ(IndexOf(listed, "\\sub\\deeper\\x.txt"), deeper + 1);
    for (size_t i = sub + 1; i < listed.size() && (listed[i].flags & 0x7FFFFFFF) > 1; ++i)
        EXPECT_EQ(listed[i].path.rfind("\\sub\\", 0), 0u) << listed[i].path;
    EXPECT_EQ(IndexOf(listed, "\\sub\\name") <= sub + 3, true);
}

TEST_F(Scanner, HiddenAndDotlessNamesAreListed)
{
    WriteFileBytes(Root("/.hidden"), "h");
    WriteFileBytes(Root("/Makefile"), "all:");
    MakePosixFolder(Root("/.config"));
    WriteFileBytes(Root("/.config/settings"), "s");

    ASSERT_EQ(Scan(), 1);
    auto listed = ReadListing();
    EXPECT_EQ(listed.size(), 5u);
    for (const char* path : {"\\.hidden", "\\Makefile", "\\.config", "\\.config\\settings"})
        EXPECT_NE(Find(listed, path), nullptr) << path;
    ASSERT_NE(Find(listed, "\\.hidden"), nullptr);
    EXPECT_TRUE(Find(listed, "\\.hidden")->info.dwFileAttributes & FILE_ATTRIBUTE_HIDDEN);
}

// Every record carries its own entry's attributes (a folder's are its record's only
// information), and a second scan after the entries were changed carries the new ones.
TEST_F(Scanner, RecordsCarryTheAttributesOfTheirEntriesAsTheyAreNow)
{
    struct Entry {
        const char* path;  // below the root; folders end in "/"
        mode_t mode;
        DWORD attributes;
        mode_t modeAfter;
        DWORD attributesAfter;
    };
    const DWORD dir = FILE_ATTRIBUTE_DIRECTORY, file = FILE_ATTRIBUTE_ARCHIVE;
    const DWORD ro = FILE_ATTRIBUTE_READONLY, hidden = FILE_ATTRIBUTE_HIDDEN;
    const Entry entries[] = {
        {"/open/", 0755, dir, 0555, dir | ro},
        {"/open/w", 0644, file, 0444, file | ro},
        {"/shut/", 0555, dir | ro, 0755, dir},
        {"/shut/r", 0444, file | ro, 0644, file},
        {"/.hid/", 0755, dir | hidden, 0555, dir | hidden | ro},
        {"/.hid/.h", 0644, file | hidden, 0444, file | hidden | ro},
    };
    for (const Entry& e : entries) {
        std::string path = e.path;
        if (path.back() == '/')
            MakePosixFolder(Root(path.substr(0, path.size() - 1)));
        else
            WriteFileBytes(Root(path), path);
    }
    // Modes are set deepest first, so that a folder shut against writing still gets its file.
    auto setModes = [&](bool after) {
        for (size_t i = std::size(entries); i-- > 0;) {
            std::string path = entries[i].path;
            if (path.back() == '/')
                path.pop_back();
            chmod(Root(path).c_str(), after ? entries[i].modeAfter : entries[i].mode);
        }
    };
    for (bool after : {false, true}) {
        SCOPED_TRACE(after ? "second scan" : "first scan");
        setModes(after);
        ForgetWorkFile();
        ASSERT_EQ(Scan(), 1);
        auto listed = ReadListing();
        ASSERT_EQ(listed.size(), std::size(entries) + 1);
        for (const Entry& e : entries) {
            std::string path = e.path;
            if (path.back() == '/')
                path.pop_back();
            for (char& c : path)
                c = c == '/' ? '\\' : c;
            const Listed* l = Find(listed, path);
            ASSERT_NE(l, nullptr) << path;
            EXPECT_EQ(l->info.dwFileAttributes, after ? e.attributesAfter : e.attributes) << path;
        }
    }
    for (const Entry& e : entries)
        chmod(Root(e.path).c_str(), 0755);  // so the scratch folder can be removed
}

// 表 and ソ end in the byte 0x5C; as separators they would split the names.
TEST_F(Scanner, JapaneseFolderNamesKeepTheirTrailBytes)
{
    MakePosixFolder(Root(Utf8(u8"/表/ソフト")));
    WriteFileBytes(Root(Utf8(u8"/表/ソフト/読んで.txt")), "abc");

    ASSERT_EQ(Scan(), 1);
    auto listed = ReadListing();
    ASSERT_EQ(listed.size(), 4u);
    const Listed* file = Find(listed, "\\表\\ソフト\\読んで.txt");
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(file->flags, 3u);
    EXPECT_EQ(file->info.nFileSizeLow, 3u);
    ASSERT_NE(Find(listed, "\\表\\ソフト"), nullptr);
    EXPECT_EQ(Find(listed, "\\表\\ソフト")->flags, FolderFlag | 2u);
}

TEST_F(Scanner, FileHeldWithoutSharingIsListedWithZeroInformation)
{
    WriteFileBytes(Root("/locked.dat"), std::string(300, 'L'));
    WriteFileBytes(Root("/free.dat"), "ok");
    const std::string locked = scratch.win("root") + "\\locked.dat";
    HANDLE holder = CreateFileA(locked.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING,
                                FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(holder, INVALID_HANDLE_VALUE);

    int result = Scan();
    CloseHandle(holder);
    ASSERT_EQ(result, 1);
    auto listed = ReadListing();
    const Listed* l = Find(listed, "\\locked.dat");
    ASSERT_NE(l, nullptr);
    EXPECT_EQ(l->flags, 1u);
    EXPECT_TRUE(InfoIsZero(l->info, false));
    EXPECT_EQ(l->attachmentLength, 0);
    ASSERT_NE(Find(listed, "\\free.dat"), nullptr);
    EXPECT_EQ(Find(listed, "\\free.dat")->info.nFileSizeLow, 2u);
}

// The same across processes: the scan's open of each file is refused while another
// process holds the file without sharing, and the file is read once that one lets it go.
TEST_F(Scanner, FileHeldByAnotherProcessIsListedWithZeroInformationUntilItLetsGo)
{
    WriteFileBytes(Root("/held.dat"), std::string(300, 'H'));
    WriteFileBytes(Root("/free.dat"), "ok");
    const std::string held = scratch.win("root") + "\\held.dat";
    int ready[2], release[2];
    ASSERT_EQ(pipe(ready), 0);
    ASSERT_EQ(pipe(release), 0);
    pid_t child = fork();
    if (child == 0) {
        HANDLE h = CreateFileA(held.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING,
                               FILE_ATTRIBUTE_NORMAL, nullptr);
        char c = h != INVALID_HANDLE_VALUE ? 'y' : 'n';
        if (write(ready[1], &c, 1) != 1 || read(release[0], &c, 1) != 1)
            _exit(2);
        _exit(0);
    }
    ASSERT_GT(child, 0);
    char c = 0;
    ASSERT_EQ(read(ready[0], &c, 1), 1);
    ASSERT_EQ(c, 'y') << "the other process could not open the file";

    int result = Scan();
    auto whileHeld = ReadListing();
    EXPECT_EQ(write(release[1], "x", 1), 1);
    int status = 0;
    waitpid(child, &status, 0);
    for (int fd : {ready[0], ready[1], release[0], release[1]})
        close(fd);
    ASSERT_EQ(result, 1);
    const Listed* l = Find(whileHeld, "\\held.dat");
    ASSERT_NE(l, nullptr);
    EXPECT_TRUE(InfoIsZero(l->info, false));
    ASSERT_NE(Find(whileHeld, "\\free.dat"), nullptr);
    EXPECT_EQ(Find(whileHeld, "\\free.dat")->info.nFileSizeLow, 2u);

    ForgetWorkFile();
    ASSERT_EQ(Scan(), 1);
    auto afterwards = ReadListing();
    ASSERT_NE(Find(afterwards, "\\held.dat"), nullptr);
    EXPECT_EQ(Find(afterwards, "\\held.dat")->info.nFileSizeLow, 300u);
}

// A listed path (CP932, as the program sees it) and the real entry below the root it must
// stand for (UTF-8 bytes, as POSIX names it).
struct NamedEntry {
    std::string listed;
    std::string posix;
};

// 100 ns ticks since 1601, as a FILETIME counts them.
uint64_t Ticks(const FILETIME& t) { return (uint64_t(t.dwHighDateTime) << 32) | t.dwLowDateTime; }
uint64_t Ticks(const timespec& t) { return (uint64_t(t.tv_sec) + 11644473600ULL) * 10000000ULL + uint64_t(t.tv_nsec) / 100; }

// The listing holds the root and exactly these entries, each with its own file's data: the
// size, last-write and last-access times and file index that stat gives for the real entry.
void ExpectListingOf(const std::string& posixRoot, const std::vector<NamedEntry>& entries)
{
    auto listed = ReadListing();
    EXPECT_EQ(listed.size(), entries.size() + 1);
    for (const NamedEntry& e : entries) {
        SCOPED_TRACE(e.listed);
        const Listed* l = Find(listed, e.listed);
        ASSERT_NE(l, nullptr);
        struct stat st;
        ASSERT_EQ(lstat((posixRoot + e.posix).c_str(), &st), 0);
        EXPECT_EQ(bool(l->info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY), S_ISDIR(st.st_mode));
        if (S_ISDIR(st.st_mode))
            continue;
        EXPECT_EQ(l->info.nFileSizeLow, static_cast<uint32_t>(st.st_size));
        EXPECT_EQ((uint64_t(l->info.nFileIndexHigh) << 32) | l->info.nFileIndexLow, uint64_t(st.st_ino));
        EXPECT_EQ(Ticks(l->info.ftLastWriteTime), Ticks(st.st_mtim));
        EXPECT_EQ(Ticks(l->info.ftLastAccessTime), Ticks(st.st_atim));
    }
}

// Names CP932 cannot hold, names that would share one form, a backslash, invalid UTF-8 and
// decomposed names: each is listed in a form of its own and recorded from its own file.
TEST_F(Scanner, EveryNameIsListedAsItselfWithItsOwnData)
{
    const std::vector<NamedEntry> entries = {
        {"\\〓AC00.txt", Utf8(u8"/\uac00.txt")},                   // 가, 나 and é would all be "?"
        {"\\〓B098.txt", Utf8(u8"/\ub098.txt")},
        {"\\〓00E9.txt", Utf8(u8"/\u00e9.txt")},
        {"\\?.txt", "/?.txt"},                                       // beside 😀.txt
        {"\\〓+01F600.txt", Utf8(u8"/\U0001F600.txt")},
        {"\\〓AC00", Utf8(u8"/\uac00")},                           // two folders, each its content
        {"\\〓AC00\\in.txt", Utf8(u8"/\uac00/in.txt")},
        {"\\〓B098", Utf8(u8"/\ub098")},
        {"\\〓B098\\in.txt", Utf8(u8"/\ub098/in.txt")},
        {"\\back〓005Cslash.txt", "/back\\slash.txt"},
        {"\\〓xFF〓xFE.bin", "/\xff\xfe.bin"},
        {"\\デジカメ.jpg", Utf8(u8"/\u30c6\u3099\u30b7\u3099\u30ab\u30e1.jpg")},
        {"\\データ", Utf8(u8"/\u30c6\u3099\u30fc\u30bf")},           // a decomposed folder
        {"\\データ\\写真.jpg", Utf8(u8"/\u30c6\u3099\u30fc\u30bf/写真.jpg")},
        {"\\ガ.txt", Utf8(u8"/\u30ac.txt")},                        // composed beside decomposed
        {"\\カ〓3099.txt", Utf8(u8"/\u30ab\u3099.txt")},
        {"\\〓3013.txt", Utf8(u8"/〓.txt")},
    };
    std::string content;
    for (const NamedEntry& e : entries) {
        if (e.listed.find('.') == std::string::npos) {
            MakePosixFolder(Root(e.posix));
        } else {
            content += "x";  // a size of its own for every file
            WriteFileBytes(Root(e.posix), content);
        }
    }
    ASSERT_EQ(Scan(), 1);
    ExpectListingOf(Root(), entries);
}

// What a scan lists follows what is on the disc now: another disc in the same drive, or a
// file renamed since the last scan, is read as it is.
TEST_F(Scanner, RescansFollowTheDiscAsItIsNow)
{
    struct Case {
        const char* name;  // also the folder the disc is read from
        std::vector<NamedEntry> before;
        void (*change)(const std::string& root);
        std::vector<NamedEntry> after;
    };
    const Case cases[] = {
        {"another disc in the drive",
         {{"\\〓D55C〓AD6D.txt", Utf8(u8"/\ud55c\uad6d.txt")}},
         [](const std::string& root) {
             ASSERT_EQ(rename(root.c_str(), (root + "-disc1").c_str()), 0);
             MakePosixFolder(root);
             WriteFileBytes(root + Utf8(u8"/\uc11c\uc6b8.txt"), "seoul, another size");
         },
         {{"\\〓C11C〓C6B8.txt", Utf8(u8"/\uc11c\uc6b8.txt")}}},
        {"a file renamed",
         {{"\\〓AC00.txt", Utf8(u8"/\uac00.txt")}, {"\\keep", "/keep"}},
         [](const std::string& root) {
             ASSERT_EQ(rename((root + Utf8(u8"/\uac00.txt")).c_str(), (root + Utf8(u8"/\ub098.txt")).c_str()), 0);
             WriteFileBytes(root + Utf8(u8"/\uac00.txt"), "a new file under the old name");
         },
         {{"\\〓AC00.txt", Utf8(u8"/\uac00.txt")}, {"\\〓B098.txt", Utf8(u8"/\ub098.txt")}, {"\\keep", "/keep"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string root = scratch.posix(c.name);
        MakePosixFolder(root);
        std::strcpy(scanRoot, scratch.win(c.name).c_str());
        for (const NamedEntry& e : c.before)
            WriteFileBytes(root + e.posix, e.listed);
        ForgetWorkFile();
        ASSERT_EQ(Scan(), 1);
        ExpectListingOf(root, c.before);
        c.change(root);
        ForgetWorkFile();
        ASSERT_EQ(Scan(), 1);
        ExpectListingOf(root, c.after);
    }
}

// A link back above the root would make a following scan run until its paths overflow.
TEST_F(Scanner, SymbolicLinksAreListedNotFollowed)
{
    MakePosixFolder(Root("/sub"));
    WriteFileBytes(Root("/sub/f"), "f");
    ASSERT_EQ(symlink("../..", Root("/sub/up").c_str()), 0);
    ASSERT_EQ(symlink(scratch.posix("tmp").c_str(), Root("/elsewhere").c_str()), 0);
    ASSERT_EQ(symlink("f", Root("/sub/alias").c_str()), 0);

    ASSERT_EQ(Scan(), 1);
    auto listed = ReadListing();
    EXPECT_EQ(listed.size(), 6u);
    for (const char* link : {"\\sub\\up", "\\elsewhere", "\\sub\\alias"})
        EXPECT_NE(Find(listed, link), nullptr) << link;
    for (const Listed& l : listed) {
        EXPECT_NE(l.path.rfind("\\sub\\up\\", 0), 0u) << l.path;
        EXPECT_NE(l.path.rfind("\\elsewhere\\", 0), 0u) << l.path;
    }
}

TEST_F(Scanner, FullPathsBeyond259BytesFailTheScan)
{
    // A name that makes the file's full path exactly the given length.
    const size_t folderLength = scratch.win("root").size() + 1 + 200;
    const std::string folder = std::string(200, 'd');
    MakePosixFolder(Root("/" + folder));
    auto nameFor = [&](size_t fullLength) { return std::string(fullLength - folderLength - 1, 'n'); };

    WriteFileBytes(Root("/" + folder + "/" + nameFor(259)), "fits");
    ASSERT_EQ(Scan(), 1);
    EXPECT_EQ(scanPathTooLong, 0);
    EXPECT_EQ(workFile.recordCount, 3);

    ForgetWorkFile();
    WriteFileBytes(Root("/" + folder + "/" + nameFor(260)), "too long");
    EXPECT_EQ(Scan(), 0);
    EXPECT_EQ(scanPathTooLong, 1);

    // The flag is the scan's own: a new scan starts without it.
    ForgetWorkFile();
    std::strcpy(scanRoot, (scratch.win("root") + "\\" + folder).c_str());
    ASSERT_EQ(unlink(Root("/" + folder + "/" + nameFor(260)).c_str()), 0);
    EXPECT_EQ(Scan(), 1);
    EXPECT_EQ(scanPathTooLong, 0);
}

TEST_F(Scanner, FailuresEndTheScanOrSkipAsTheyMust)
{
    MakePosixFolder(Root("/closed"));
    WriteFileBytes(Root("/closed/inside"), "i");
    WriteFileBytes(Root("/a"), "a");

    struct Case {
        const char* name;
        const char* call;
        const char* pathContains;  // or null: the first such call
        int result;
        int records;               // in the work file afterwards
    };
    const Case cases[] = {
        {"root attributes unreadable", "GetFileAttributesA", nullptr, 0, 0},
        {"entry attributes unreadable", "GetFileAttributesA", "\\a", 0, -1},
        {"file information unreadable: no record", "GetFileInformationByHandle", "\\a", 1, 3},
        {"folder cannot be listed: its record only", "FindFirstFileA", "closed", 1, 3},
        {"listing breaks off inside a folder", "FindNextFileA", "closed", 0, -1},
        {"work file cannot be created", "CreateFileA", "cpf.tmp", 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ForgetWorkFile();
        FaultReset();
        if (c.pathContains)
            FaultFailCallForPath(c.call, c.pathContains);
        else
            FaultFailCall(c.call, 1);
        EXPECT_EQ(Scan(), c.result);
        if (c.records >= 0) {
            EXPECT_EQ(workFile.recordCount, c.records);
        }
        EXPECT_EQ(workFile.writeFailed, 0);
    }
}

TEST_F(Scanner, ShortWriteFailsTheScanAndDiscardsTheListing)
{
    for (int i = 0; i < 50; ++i)
        WriteFileBytes(Root("/file" + std::to_string(i)), "x");
    FaultLimitWrites(64 * 10, "cpf.tmp");
    EXPECT_EQ(Scan(), 0);
    EXPECT_EQ(workFile.writeFailed, 1);
    EXPECT_EQ(workFile.recordCount, 0);
    EXPECT_FALSE(PosixExists(scratch.posix("tmp/cpf.tmp")));
}

// A click on "中止" goes through the queue and is seen by the scanner's next PumpMessages.
// Automation cannot click between two given files, so the click is queued before the
// scan: what this shows is that the scan ends at the first entry after the click arrives,
// with the result that tells a cancel before an entry (1, cancelRequested set) from one
// noticed after a file (0).
TEST_F(Scanner, CancelClickEndsTheScanAtTheNextEntry)
{
    for (int i = 0; i < 2000; ++i)
        WriteFileBytes(Root("/f" + std::to_string(i)), "x");
    struct Case {
        const char* name;
        std::string start;
        int result;
        std::string onlyRecord;
    };
    const Case cases[] = {
        {"before an entry of a large folder", scratch.win("root"), 1, ""},
        {"after a file", scratch.win("root") + "\\f7", 0, "\\f7"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ForgetWorkFile();
        OpenProgress(nullptr);
        ASSERT_NE(ProgressWindow, nullptr);
        EXPECT_EQ(cancelRequested, 0);
        ASSERT_TRUE(ClickControl(ProgressWindow, IDCANCEL));

        EXPECT_EQ(ScanPath(c.start.c_str(), 0), c.result);
        EXPECT_EQ(cancelRequested, 1);
        EXPECT_EQ(PumpMessages(), 1);  // the caller's own test of the cancel
        CloseProgress(nullptr);
        auto listed = ReadListing();
        ASSERT_EQ(listed.size(), 1u);
        EXPECT_EQ(listed[0].path, c.onlyRecord);
    }
}

} // namespace
