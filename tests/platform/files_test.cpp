// The file calls of the layer on real files in a scratch folder: dispositions, share modes,
// counts and positions, buffering, listings with Japanese and foreign names, attributes,
// links, copy/move/delete, the 16-bit calls, DOS times, the module path and the fault switches.
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <random>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <csignal>
#include <fcntl.h>
#include <unistd.h>
#include <vector>

#include "platform/fault_injection.h"
#include "platform/files/files_internal.h"
#include "platform/files/paths_internal.h"
#include "platform/win32.h"
#include "tests/support/test_support.h"

namespace {

// Base of the tests on real files. GoogleTest builds a new fixture for each test, so each has a
// scratch folder of its own, while the fault switches belong to the whole process and have to be
// cleared by hand.
class Files : public ::testing::Test {
protected:
    // Runs even when an ASSERT has ended the test early, so an armed failure or write limit cannot
    // reach the next test.
    void TearDown() override { FaultReset(); }
    // Gives two views of one place: win() builds the path the layer is called with, posix() the
    // path of the same entry for direct system calls. The tests act through one and check through
    // the other.
    ScratchFolder dir;

    // Shortens CreateFileA to what the tests vary. The caller owns the handle and has to close it,
    // or the file's share mode stays in force.
    HANDLE Open(const std::string& win, DWORD access, DWORD share, DWORD disposition)
    {
        return CreateFileA(win.c_str(), access, share, nullptr, disposition, FILE_ATTRIBUTE_NORMAL,
                           nullptr);
    }
};

std::string ReadAllThrough(HANDLE h)
{
    // Reads from the handle's current position, not from the start of the file.
    std::string out;
    // So small that most contents need several reads: the 9 bytes of "wave dash" come as 7 and 2,
    // and then a read of 0 ends the loop.
    char block[7];
    DWORD got = 0;
    // A failed read ends the loop just as the end of the file does; callers notice it because they
    // compare the whole text.
    while (ReadFile(h, block, sizeof block, &got, nullptr) && got > 0)
        out.append(block, got);
    return out;
}

// Returns the count that WriteFile reported, so one comparison covers both the success and the
// length of a write.
DWORD Write(HANDLE h, const std::string& bytes)
{
    // An arbitrary wrong count: if WriteFile succeeded without setting it, the caller's comparison
    // would fail.
    DWORD written = 12345;
    if (!WriteFile(h, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr))
        return 0;
    return written;
}

// The listing of a folder as (name, attributes), in the order given.
std::vector<std::pair<std::string, DWORD>> List(const std::string& pattern)
{
    std::vector<std::pair<std::string, DWORD>> names;
    WIN32_FIND_DATAA data;
    HANDLE h = FindFirstFileA(pattern.c_str(), &data);
    // No match and a missing folder both give an empty list; tests that care about the reason call
    // FindFirstFileA themselves.
    if (h == INVALID_HANDLE_VALUE)
        return names;
    // FindFirstFileA has already delivered the first entry, so it is stored before the next one is
    // asked for.
    do
        names.emplace_back(data.cFileName, data.dwFileAttributes);
    while (FindNextFileA(h, &data));
    // Read before FindClose, which could change the last error. It tells a finished listing from
    // one that broke off.
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NO_MORE_FILES));
    EXPECT_TRUE(FindClose(h));
    return names;
}

TEST_F(Files, DispositionsCreateOpenAndTruncateAsWindowsDoes)
{
    struct Case {
        DWORD disposition;
        // Whether the file is there before the call, holding "old".
        bool exists;
        bool opens;
        // Matters for successful opens too: CREATE_ALWAYS and OPEN_ALWAYS succeed on an existing
        // file and still report ERROR_ALREADY_EXISTS, which is how a caller learns that the file
        // was there.
        DWORD error;          // last error after the call
        std::string content;  // the file's bytes afterwards ("-" for no file)
    };
    // Each disposition once without and once with the file. The content column shows what was
    // truncated: CREATE_ALWAYS and TRUNCATE_EXISTING empty an existing file, the others leave
    // "old" in place.
    const Case cases[] = {
        {CREATE_NEW, false, true, ERROR_SUCCESS, ""},
        {CREATE_NEW, true, false, ERROR_FILE_EXISTS, "old"},
        {CREATE_ALWAYS, false, true, ERROR_SUCCESS, ""},
        {CREATE_ALWAYS, true, true, ERROR_ALREADY_EXISTS, ""},
        {OPEN_EXISTING, false, false, ERROR_FILE_NOT_FOUND, "-"},
        {OPEN_EXISTING, true, true, ERROR_SUCCESS, "old"},
        {OPEN_ALWAYS, false, true, ERROR_SUCCESS, ""},
        {OPEN_ALWAYS, true, true, ERROR_ALREADY_EXISTS, "old"},
        {TRUNCATE_EXISTING, false, false, ERROR_FILE_NOT_FOUND, "-"},
        {TRUNCATE_EXISTING, true, true, ERROR_SUCCESS, ""},
    };
    int n = 0;
    for (const Case& c : cases) {
        // A new name per case, so no case sees the file of an earlier one.
        std::string name = "f" + std::to_string(n++);
        if (c.exists)
            WriteFileBytes(dir.posix(name), "old");
        // An arbitrary value that no row expects; where the table says ERROR_SUCCESS, the call
        // itself must have cleared it.
        SetLastError(999);
        HANDLE h = Open(dir.win(name), GENERIC_READ | GENERIC_WRITE, 0, c.disposition);
        SCOPED_TRACE("disposition " + std::to_string(c.disposition) + (c.exists ? " existing" : " missing"));
        EXPECT_EQ(h != INVALID_HANDLE_VALUE, c.opens);
        EXPECT_EQ(GetLastError(), c.error);
        if (h != INVALID_HANDLE_VALUE) {
            EXPECT_TRUE(CloseHandle(h));
        }
        // "-" stands for no file at all, which the comparison would otherwise not tell from an
        // empty one.
        EXPECT_EQ(PosixExists(dir.posix(name)) ? ReadFileBytes(dir.posix(name)) : "-", c.content);
    }
    // A missing folder on the way is a missing path, not a missing file.
    EXPECT_EQ(Open(dir.win("nope\\x"), GENERIC_READ, 0, OPEN_EXISTING), INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_PATH_NOT_FOUND));
    // A folder cannot be opened as a file.
    EXPECT_EQ(Open(dir.win(), GENERIC_READ, 0, OPEN_EXISTING), INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
}

TEST_F(Files, ShareModeZeroExcludesASecondOpenInThisAndAnotherProcess)
{
    WriteFileBytes(dir.posix("held"), "data");
    std::string path = dir.win("held");
    // Share mode 0 lets nobody else open the file while this handle lives, whatever access they
    // ask for.
    HANDLE first = Open(path, GENERIC_READ | GENERIC_WRITE, 0, OPEN_EXISTING);
    ASSERT_NE(first, INVALID_HANDLE_VALUE);

    // CREATE_ALWAYS on the held file fails without truncating it.
    EXPECT_EQ(Open(path, GENERIC_WRITE, 0, CREATE_ALWAYS), INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SHARING_VIOLATION));
    // Offering to share everything does not help the second opener, because the first handle's
    // refusal decides.
    EXPECT_EQ(Open(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, OPEN_EXISTING),
              INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SHARING_VIOLATION));
    EXPECT_EQ(ReadFileBytes(dir.posix("held")), "data");
    // Deleting counts as an access that the holder does not share either.
    EXPECT_FALSE(DeleteFileA(path.c_str()));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SHARING_VIOLATION));

    // The child asks for the same file from another process; only its exit code comes back, 0
    // meaning that it was refused with the right error.
    pid_t child = fork();
    if (child == 0) {
        HANDLE h = Open(path, GENERIC_READ, FILE_SHARE_READ, OPEN_EXISTING);
        // _exit ends the child without running destructors or exit handlers, so the fixture and
        // the test run are wound up by the parent alone.
        _exit(h == INVALID_HANDLE_VALUE && GetLastError() == ERROR_SHARING_VIOLATION ? 0 : 1);
    }
    int status = 0;
    waitpid(child, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the other process opened the held file";

    EXPECT_TRUE(CloseHandle(first));
    // The hold ends with the handle, so the same open succeeds now.
    HANDLE again = Open(path, GENERIC_READ, 0, OPEN_EXISTING);
    EXPECT_NE(again, INVALID_HANDLE_VALUE);
    CloseHandle(again);
}

TEST_F(Files, SharingOpensFollowWindowsRules)
{
    WriteFileBytes(dir.posix("s"), "x");
    std::string path = dir.win("s");
    // Two rules apply to each open: its access must be allowed by the share modes of the handles
    // already open, and its own share mode must allow the access those handles have.
    HANDLE reader = Open(path, GENERIC_READ, FILE_SHARE_READ, OPEN_EXISTING);
    ASSERT_NE(reader, INVALID_HANDLE_VALUE);
    HANDLE reader2 = Open(path, GENERIC_READ, FILE_SHARE_READ, OPEN_EXISTING);
    EXPECT_NE(reader2, INVALID_HANDLE_VALUE) << "two readers sharing reading";
    // A writer is refused: the readers do not share writing.
    EXPECT_EQ(Open(path, GENERIC_WRITE, FILE_SHARE_READ, OPEN_EXISTING), INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SHARING_VIOLATION));
    CloseHandle(reader);
    CloseHandle(reader2);
}

// Whether another process can open the file for reading without sharing, as a scan does.
bool AnotherProcessOpens(const std::string& win)
{
    // The child makes a real second process and reports through its exit code. The handle it may
    // have opened goes away when it exits, so the question leaves no hold behind.
    pid_t child = fork();
    if (child == 0) {
        HANDLE h = CreateFileA(win.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
        _exit(h != INVALID_HANDLE_VALUE ? 0 : 1);
    }
    int status = 0;
    waitpid(child, &status, 0);
    // A child that was killed by a signal counts as not having opened the file.
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// Whatever a handle did before its close (buffered, failed, moved, held a folder or a link,
// came with many others), the next handles start as new: they read their own file from its
// start, write and close without an old error, and their share rules and lock are those of
// their own file, in this process and against another.
TEST_F(Files, AClosedHandleLeavesNothingToTheNextOpen)
{
    struct Case {
        const char* what;
        // Uses a handle in some way and closes it; receives the program paths of file a and of its
        // folder. A plain function pointer, so the lambdas below cannot capture anything.
        void (*before)(const std::string& a, const std::string& folder);
    };
    const Case cases[] = {
        {"read through its buffer",
         [](const std::string& a, const std::string&) {
             HANDLE h = CreateFileA(a.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
             char two[2];
             DWORD got = 0;
             // Takes 2 of the 5 bytes, so any bytes read ahead are still unread when the handle
             // closes.
             EXPECT_TRUE(ReadFile(h, two, 2, &got, nullptr));
             EXPECT_TRUE(CloseHandle(h));
         }},
        {"wrote buffered bytes and moved",
         [](const std::string& a, const std::string&) {
             HANDLE h = CreateFileA(a.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
             EXPECT_EQ(Write(h, "ALPHA"), 5u);
             // Moves after a buffered write, so the close finds the position away from the end of
             // the written bytes.
             EXPECT_EQ(SetFilePointer(h, 3, nullptr, FILE_BEGIN), 3u);
             EXPECT_TRUE(CloseHandle(h));
         }},
        {"lost its bytes at the close",
         [](const std::string& a, const std::string&) {
             HANDLE h = CreateFileA(a.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
             EXPECT_EQ(Write(h, "lost"), 4u);
             // The next CloseHandle fails as on a full disk. The failure has to stay with this
             // handle and not turn up in the writes or the close of a later one.
             FaultFailCall("CloseHandle", 1, ERROR_DISK_FULL);
             EXPECT_FALSE(CloseHandle(h));
             // Clears the switch at once, so the checks after this step run without any fault
             // armed.
             FaultReset();
         }},
        {"only described",
         [](const std::string& a, const std::string&) {
             HANDLE h = CreateFileA(a.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
             BY_HANDLE_FILE_INFORMATION info;
             EXPECT_TRUE(GetFileInformationByHandle(h, &info));
             EXPECT_TRUE(CloseHandle(h));
         }},
        {"held a folder",
         [](const std::string&, const std::string& folder) {
             // The flag is what admits a folder; without it the open is refused with
             // ERROR_ACCESS_DENIED, as the dispositions test shows.
             HANDLE h = CreateFileA(folder.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING,
                                    FILE_FLAG_BACKUP_SEMANTICS, nullptr);
             EXPECT_NE(h, INVALID_HANDLE_VALUE);
             EXPECT_TRUE(CloseHandle(h));
         }},
        {"described a link",
         [](const std::string&, const std::string& folder) {
             // The handle describes the link itself and not file a behind it, which the next
             // handle must not inherit.
             HANDLE h = CreateFileA((folder + "\\link").c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
             EXPECT_NE(h, INVALID_HANDLE_VALUE);
             EXPECT_TRUE(CloseHandle(h));
         }},
        {"came with many others",
         [](const std::string& a, const std::string&) {
             std::vector<HANDLE> handles;
             // Ten handles on one file at the same time, which is possible only because each
             // shares reading.
             for (int i = 0; i < 10; ++i)
                 handles.push_back(CreateFileA(a.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0,
                                               nullptr));
             for (HANDLE h : handles)
                 EXPECT_TRUE(CloseHandle(h));
         }},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A folder of its own for each case, so a changed file a does not carry over.
        const std::string folder = "reuse" + std::to_string(n++);
        MakePosixFolder(dir.posix(folder));
        WriteFileBytes(dir.posix(folder + "/a"), "alpha");
        WriteFileBytes(dir.posix(folder + "/b"), "bravo");
        ASSERT_EQ(symlink("a", dir.posix(folder + "/link").c_str()), 0);
        const std::string a = dir.win(folder + "\\a");
        const std::string b = dir.win(folder + "\\b");
        c.before(a, dir.win(folder));

        // Opens b and not a: both hold 5 bytes, so a leftover of a would show in the text and not
        // in the size.
        HANDLE reader = Open(b, GENERIC_READ, 0, OPEN_EXISTING);
        ASSERT_NE(reader, INVALID_HANDLE_VALUE);
        BY_HANDLE_FILE_INFORMATION info;
        ASSERT_TRUE(GetFileInformationByHandle(reader, &info));
        EXPECT_EQ(info.nFileSizeLow, 5u);
        EXPECT_EQ(info.dwFileAttributes, static_cast<DWORD>(FILE_ATTRIBUTE_ARCHIVE));
        EXPECT_EQ(ReadAllThrough(reader), "bravo");
        // The reader shares nothing, so another process is refused while it is open and admitted
        // after the close below.
        EXPECT_FALSE(AnotherProcessOpens(b));
        EXPECT_TRUE(CloseHandle(reader));
        EXPECT_TRUE(AnotherProcessOpens(b));

        HANDLE writer = Open(b, GENERIC_WRITE, 0, OPEN_EXISTING);
        ASSERT_NE(writer, INVALID_HANDLE_VALUE);
        EXPECT_EQ(Write(writer, "B"), 1u);
        // The writer still holds b, whatever sharing the new open offers.
        EXPECT_EQ(Open(b, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, OPEN_EXISTING), INVALID_HANDLE_VALUE);
        EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SHARING_VIOLATION));
        // File a must be free by now, even in the cases whose handle closed with an error.
        HANDLE other = Open(a, GENERIC_READ, 0, OPEN_EXISTING);
        EXPECT_NE(other, INVALID_HANDLE_VALUE) << "the first file is held by none";
        EXPECT_TRUE(CloseHandle(other));
        EXPECT_TRUE(CloseHandle(writer));
        // Only the first letter changed, so the writer started at position 0 and nothing left by
        // earlier handles was written with it.
        EXPECT_EQ(ReadFileBytes(dir.posix(folder + "/b")), "Bravo");
    }
}

TEST_F(Files, ReadsWritesAndPositionsAreExact)
{
    HANDLE h = Open(dir.win("rw"), GENERIC_READ | GENERIC_WRITE, 0, CREATE_ALWAYS);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    EXPECT_EQ(Write(h, "0123456789"), 10u);
    // Moving by 0 from the current position changes nothing and answers where the handle stands.
    EXPECT_EQ(SetFilePointer(h, 0, nullptr, FILE_CURRENT), 10u);
    EXPECT_EQ(SetFilePointer(h, 0, nullptr, FILE_END), 10u);
    EXPECT_EQ(SetFilePointer(h, 3, nullptr, FILE_BEGIN), 3u);
    EXPECT_EQ(Write(h, "ab"), 2u);  // overwrite in the middle
    // The write of "ab" at 3 left the position at 5, so 4 back is 1.
    EXPECT_EQ(SetFilePointer(h, -4, nullptr, FILE_CURRENT), 1u);
    char buf[16] = {};
    DWORD got = 0;
    ASSERT_TRUE(ReadFile(h, buf, 6, &got, nullptr));
    // The file now reads 012ab56789, and 6 bytes from position 1 are 12ab56; the bytes just
    // written must show up although the handle is still open.
    EXPECT_EQ(std::string(buf, got), "12ab56");
    // At the end: success with 0 bytes.
    EXPECT_EQ(SetFilePointer(h, 0, nullptr, FILE_END), 10u);
    ASSERT_TRUE(ReadFile(h, buf, 4, &got, nullptr));
    EXPECT_EQ(got, 0u);
    // Before the start: refused, the position stays.
    EXPECT_EQ(SetFilePointer(h, -11, nullptr, FILE_CURRENT), INVALID_SET_FILE_POINTER);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NEGATIVE_SEEK));
    EXPECT_EQ(SetFilePointer(h, 0, nullptr, FILE_CURRENT), 10u);
    // Past the end, a write leaves zeros between.
    EXPECT_EQ(SetFilePointer(h, 12, nullptr, FILE_BEGIN), 12u);
    // The file ends at 10 and the write starts at 12, so bytes 10 and 11 become zeros and the size
    // 13.
    EXPECT_EQ(Write(h, "Z"), 1u);
    BY_HANDLE_FILE_INFORMATION info;
    // Asked before the close, so the size must include bytes that have not reached the disk yet.
    ASSERT_TRUE(GetFileInformationByHandle(h, &info));
    EXPECT_EQ(info.nFileSizeLow, 13u);
    EXPECT_TRUE(CloseHandle(h));
    // The length is given because the text contains zero bytes, at which a plain literal would
    // end.
    EXPECT_EQ(ReadFileBytes(dir.posix("rw")), std::string("012ab56789\0\0Z", 13));

    // The wrong direction for the handle's access is refused.
    h = Open(dir.win("rw"), GENERIC_READ, 0, OPEN_EXISTING);
    EXPECT_FALSE(WriteFile(h, "x", 1, &got, nullptr));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
    CloseHandle(h);
    // Unknown and closed handles are refused.
    EXPECT_FALSE(ReadFile(h, buf, 1, &got, nullptr));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
    // A value that no call has returned.
    EXPECT_FALSE(CloseHandle(reinterpret_cast<HANDLE>(0x1234)));
}

// SetEndOfFile ends the file at the position, with bytes the layer still buffered: a cut
// leaves nothing of what was past it, also to reads on the same handle; an extension reads
// as zeros.
TEST_F(Files, SetEndOfFileCutsAndExtendsAtThePosition)
{
    HANDLE h = Open(dir.win("end"), GENERIC_READ | GENERIC_WRITE, 0, CREATE_ALWAYS);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    EXPECT_EQ(Write(h, "0123456789"), 10u);
    EXPECT_EQ(SetFilePointer(h, 4, nullptr, FILE_BEGIN), 4u);
    // Cuts at 4 while the ten bytes may still be in the layer's buffer, so both the buffer and the
    // file have to lose the last six.
    EXPECT_TRUE(SetEndOfFile(h));
    EXPECT_EQ(SetFilePointer(h, 0, nullptr, FILE_END), 4u);
    EXPECT_EQ(SetFilePointer(h, 0, nullptr, FILE_BEGIN), 0u);
    // The same handle must not bring back the cut bytes from what it holds in memory.
    EXPECT_EQ(ReadAllThrough(h), "0123");
    EXPECT_EQ(SetFilePointer(h, 6, nullptr, FILE_BEGIN), 6u);
    // The position 6 lies behind the end at 4, so the file grows by two zero bytes.
    EXPECT_TRUE(SetEndOfFile(h));
    EXPECT_TRUE(CloseHandle(h));
    EXPECT_EQ(ReadFileBytes(dir.posix("end")), std::string("0123\0\0", 6));

    // Changing the size needs write access, and the refusal must leave the file's 6 bytes alone.
    h = Open(dir.win("end"), GENERIC_READ, 0, OPEN_EXISTING);
    EXPECT_FALSE(SetEndOfFile(h));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
    CloseHandle(h);
    EXPECT_FALSE(SetEndOfFile(h));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
    EXPECT_EQ(ReadFileBytes(dir.posix("end")).size(), 6u);
}

// Random reads, writes and seeks on one handle against a model of the file: the buffer
// inside the layer must never show other bytes than the file holds.
TEST_F(Files, BufferedHandleMatchesAModelUnderRandomOperations)
{
    // A fixed seed, so a failing step comes back in each run.
    std::mt19937 random(20240601);
    // One round with the file held alone and one with it shared; both must give the same bytes.
    // CREATE_ALWAYS empties the first round's file for the second.
    for (DWORD share : {0u, static_cast<DWORD>(FILE_SHARE_READ | FILE_SHARE_WRITE)}) {
        SCOPED_TRACE(share);
        HANDLE h = Open(dir.win("model"), GENERIC_READ | GENERIC_WRITE, share, CREATE_ALWAYS);
        ASSERT_NE(h, INVALID_HANDLE_VALUE);
        // What the file must contain, and with pos below where the handle must stand; each step
        // changes the handle and the model alike.
        std::string model;
        size_t pos = 0;
        for (int step = 0; step < 4000; ++step) {
            int op = random() % 3;
            // About one step in three moves up to 149999 bytes, the others at most 59, so that
            // small requests meet large ones. A length of 0 can occur and must work as well.
            size_t n = random() % 3 == 0 ? random() % 150000 : random() % 60;
            if (op == 0) {
                std::string data(n, '\0');
                for (char& c : data)
                    c = static_cast<char>('a' + random() % 26);
                ASSERT_EQ(Write(h, data), n);
                // When pos lies behind the end, resize fills the gap with zeros, as the file does.
                if (model.size() < pos + n)
                    model.resize(pos + n, '\0');
                model.replace(pos, n, data);
                pos += n;
            } else if (op == 1) {
                std::string buf(n, '\0');
                DWORD got = 0;
                ASSERT_TRUE(ReadFile(h, buf.data(), static_cast<DWORD>(n), &got, nullptr));
                // With 100 bytes in the model and pos at 90, a request for 60 must give 10; at or
                // behind the end it must give 0 and still succeed.
                size_t expect = pos < model.size() ? std::min(n, model.size() - pos) : 0;
                ASSERT_EQ(got, expect) << "step " << step;
                ASSERT_EQ(buf.substr(0, got), expect ? model.substr(pos, expect) : "") << "step " << step;
                pos += got;
            } else {
                // Reaches up to 99 bytes behind the end, so later reads and writes also start
                // outside the file.
                pos = random() % (model.size() + 100);
                ASSERT_EQ(SetFilePointer(h, static_cast<LONG>(pos), nullptr, FILE_BEGIN), pos);
            }
        }
        EXPECT_EQ(SetFilePointer(h, 0, nullptr, FILE_END), model.size());
        EXPECT_TRUE(CloseHandle(h));
        // Compared after the close, when all buffered bytes must be on disk.
        EXPECT_EQ(ReadFileBytes(dir.posix("model")), model);
    }
}

TEST_F(Files, ListingGivesEveryNameAndForeignNamesStayUsable)
{
    MakePosixFolder(dir.posix("list"));
    const std::string foreign = Utf8(u8"caf\u00e9\u2603.txt");  // no CP932 form for either
    WriteFileBytes(dir.posix("list/.hidden"), "h");
    WriteFileBytes(dir.posix("list/README"), "r");
    // Two encodings meet in this test: Utf8 gives the names as the file system stores them, while
    // plain literals are in the program's CP932, as the layer takes and returns them.
    WriteFileBytes(dir.posix(Utf8(u8"list/表.txt")), "hyou");
    WriteFileBytes(dir.posix(Utf8(u8"list/ソフト")), "soft");
    WriteFileBytes(dir.posix("list/" + foreign), "twelve bytes");
    WriteFileBytes(dir.posix(Utf8(u8"list/a\u00a5b")), "yen");       // ¥ must not become a backslash
    WriteFileBytes(dir.posix(Utf8(u8"list/\u301c")), "wave dash");   // shares 81 60 with U+FF5E
    MakePosixFolder(dir.posix("list/sub"));

    // "*.*" takes all names, also those without a dot such as README and sub.
    auto names = List(dir.win("list\\*.*"));
    ASSERT_GE(names.size(), 2u);
    EXPECT_EQ(names[0].first, ".");
    EXPECT_EQ(names[1].first, "..");
    // A map, because the file system gives its entries in no fixed order; only the two dot entries
    // have fixed places.
    std::map<std::string, DWORD> found(names.begin() + 2, names.end());
    // A character without a CP932 form becomes 〓 and its code point in four hex digits, so U+00E9
    // reads 〓00E9. Nothing is lost, and the name can be turned back into the real one.
    const std::string escaped = "caf〓00E9〓2603.txt";
    std::map<std::string, DWORD> expected = {
        {".hidden", FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_HIDDEN},
        {"README", FILE_ATTRIBUTE_ARCHIVE},
        {"表.txt", FILE_ATTRIBUTE_ARCHIVE},
        {"ソフト", FILE_ATTRIBUTE_ARCHIVE},
        {escaped, FILE_ATTRIBUTE_ARCHIVE},
        {"a〓00A5b", FILE_ATTRIBUTE_ARCHIVE},
        {"〓301C", FILE_ATTRIBUTE_ARCHIVE},
        {"sub", FILE_ATTRIBUTE_DIRECTORY},
    };
    EXPECT_EQ(found, expected);
    EXPECT_EQ(List(dir.win("list\\*")).size(), names.size());

    // The listed (escaped) name reaches the real file.
    std::string listed = dir.win("list\\" + escaped);
    EXPECT_EQ(GetFileAttributesA(listed.c_str()), FILE_ATTRIBUTE_ARCHIVE);
    HANDLE h = Open(listed, GENERIC_READ, 0, OPEN_EXISTING);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    BY_HANDLE_FILE_INFORMATION info;
    ASSERT_TRUE(GetFileInformationByHandle(h, &info));
    // The size of "twelve bytes", which proves that the escaped name led to the foreign file and
    // not to another entry.
    EXPECT_EQ(info.nFileSizeLow, 12u);
    CloseHandle(h);
    for (auto [name, content] : {std::pair<std::string, std::string>{"a〓00A5b", "yen"}, {"〓301C", "wave dash"}}) {
        h = Open(dir.win("list\\" + name), GENERIC_READ, 0, OPEN_EXISTING);
        ASSERT_NE(h, INVALID_HANDLE_VALUE) << name;
        EXPECT_EQ(ReadAllThrough(h), content);
        CloseHandle(h);
    }
    // A name whose trail byte is 0x5C (表 is 95 5C, ソ is 83 5C) is one name, not two.
    h = Open(dir.win("list\\表.txt"), GENERIC_READ, 0, OPEN_EXISTING);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    EXPECT_EQ(ReadAllThrough(h), "hyou");
    CloseHandle(h);
    // A pattern without wildcards lists just the entry of that name.
    EXPECT_EQ(List(dir.win("list\\ソフト")).size(), 1u);

    // Patterns and failures.
    auto txt = List(dir.win("list\\*.TXT"));
    EXPECT_EQ(txt.size(), 2u);
    EXPECT_EQ(List(dir.win("list\\README.*")).size(), 1u) << "x.* takes a name without a dot";
    WIN32_FIND_DATAA data;
    // An existing folder without a match is a missing file; a folder that does not exist is a
    // missing path.
    EXPECT_EQ(FindFirstFileA(dir.win("list\\*.none").c_str(), &data), INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
    EXPECT_EQ(FindFirstFileA(dir.win("gone\\*.*").c_str(), &data), INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_PATH_NOT_FOUND));
    EXPECT_FALSE(FindClose(reinterpret_cast<HANDLE>(0x40)));
}

TEST_F(Files, AttributesAndTimesOfFilesAndFolders)
{
    // Taken before the file is made, as the lower bound for its creation time below.
    time_t before = time(nullptr);
    WriteFileBytes(dir.posix("a.txt"), "12345");
    MakePosixFolder(dir.posix("folder"));
    WriteFileBytes(dir.posix("ro"), "r");
    // Taking away the write permission is what the layer reports as FILE_ATTRIBUTE_READONLY.
    chmod(dir.posix("ro").c_str(), 0444);

    EXPECT_EQ(GetFileAttributesA(dir.win("a.txt").c_str()), FILE_ATTRIBUTE_ARCHIVE);
    EXPECT_EQ(GetFileAttributesA(dir.win("folder").c_str()), FILE_ATTRIBUTE_DIRECTORY);
    // A backslash at the end must not change the answer.
    EXPECT_EQ(GetFileAttributesA((dir.win("folder") + "\\").c_str()), FILE_ATTRIBUTE_DIRECTORY);
    EXPECT_EQ(GetFileAttributesA(dir.win("ro").c_str()), FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_READONLY);
    EXPECT_EQ(GetFileAttributesA(dir.win("missing").c_str()), INVALID_FILE_ATTRIBUTES);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
    EXPECT_EQ(GetFileAttributesA(""), INVALID_FILE_ATTRIBUTES);
    EXPECT_EQ(GetFileAttributesA("\\"), FILE_ATTRIBUTE_DIRECTORY);
    EXPECT_EQ(GetFileAttributesA("C:\\"), FILE_ATTRIBUTE_DIRECTORY);
    // POSIX lets the owner of a folder remove a read-only file in it, so the layer has to refuse
    // this by itself.
    EXPECT_FALSE(DeleteFileA(dir.win("ro").c_str())) << "Windows keeps read-only files";
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));

    HANDLE h = CreateFileA(dir.win("a.txt").c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    BY_HANDLE_FILE_INFORMATION info;
    ASSERT_TRUE(GetFileInformationByHandle(h, &info));
    CloseHandle(h);
    struct stat st;
    ASSERT_EQ(stat(dir.posix("a.txt").c_str(), &st), 0);
    EXPECT_EQ(info.dwFileAttributes, FILE_ATTRIBUTE_ARCHIVE);
    EXPECT_EQ(info.nFileSizeLow, 5u);
    EXPECT_EQ(info.nFileSizeHigh, 0u);
    EXPECT_EQ(info.nNumberOfLinks, 1u);
    // The file index is the inode number split into two halves, so equal indexes mean the same
    // file.
    EXPECT_EQ((static_cast<uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow, st.st_ino);
    // A FILETIME counts steps of 100 ns since 1601. Dividing by 10000000 gives seconds, and
    // 11644473600 is the number of seconds from 1601 to 1970.
    auto unixSeconds = [](const FILETIME& ft) {
        uint64_t ticks = (static_cast<uint64_t>(ft.dwHighDateTime) << 32) | ft.dwLowDateTime;
        return static_cast<int64_t>(ticks / 10000000ULL) - 11644473600LL;
    };
    EXPECT_EQ(unixSeconds(info.ftLastWriteTime), st.st_mtim.tv_sec);
    // Two seconds of slack, since the file system's clock may lag behind time().
    EXPECT_GE(unixSeconds(info.ftCreationTime), before - 2);
    // A file cannot look younger than its last write.
    EXPECT_LE(unixSeconds(info.ftCreationTime), unixSeconds(info.ftLastWriteTime));

    WIN32_FIND_DATAA data;
    HANDLE f = FindFirstFileA(dir.win("a.txt").c_str(), &data);
    ASSERT_NE(f, INVALID_HANDLE_VALUE);
    FindClose(f);
    EXPECT_STREQ(data.cFileName, "a.txt");
    EXPECT_EQ(data.nFileSizeLow, 5u);
    EXPECT_EQ(unixSeconds(data.ftLastWriteTime), st.st_mtim.tv_sec);
}

// The information of a handle is the file's state at the call, whatever changed it since the
// open: its own writes, another handle's, another process's, or the open itself.
TEST_F(Files, InformationByHandleFollowsChangesSinceTheOpen)
{
    struct Case {
        const char* what;
        DWORD access;
        DWORD share;
        DWORD disposition;
        // Changes the file after the open; receives the handle and both forms of the path, and
        // each case uses what it needs.
        void (*change)(HANDLE h, const std::string& win, const std::string& posix);
        // Where it is asked, the first query gives the layer an answer that it must not repeat
        // after the change.
        DWORD sizeBefore;  // 0xFFFFFFFF: not asked before the change
        DWORD sizeAfter;
    };
    const DWORD sharing = FILE_SHARE_READ | FILE_SHARE_WRITE;
    // The file starts with the 4 bytes "data"; the appending cases add 4 and must then show 8, and
    // the truncating open must show 0.
    const Case cases[] = {
        {"its own write", GENERIC_READ | GENERIC_WRITE, 0, OPEN_EXISTING,
         [](HANDLE h, const std::string&, const std::string&) {
             SetFilePointer(h, 0, nullptr, FILE_END);
             EXPECT_EQ(Write(h, "more"), 4u);
         },
         4, 8},
        {"another handle's write", GENERIC_READ, sharing, OPEN_EXISTING,
         [](HANDLE, const std::string& win, const std::string&) {
             HANDLE other = CreateFileA(win.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                        nullptr, OPEN_EXISTING, 0, nullptr);
             // An ASSERT inside a lambda leaves only the lambda, so the test itself goes on and
             // reports the wrong size as well.
             ASSERT_NE(other, INVALID_HANDLE_VALUE);
             SetFilePointer(other, 0, nullptr, FILE_END);
             EXPECT_EQ(Write(other, "more"), 4u);
             EXPECT_TRUE(CloseHandle(other));
         },
         4, 8},
        {"another process's write", GENERIC_READ, sharing, OPEN_EXISTING,
         [](HANDLE, const std::string&, const std::string& posix) {
             pid_t child = fork();
             if (child == 0) {
                 // Opened with the system's own call, so the layer cannot have noticed this write.
                 int fd = open(posix.c_str(), O_WRONLY | O_APPEND);
                 _exit(fd >= 0 && write(fd, "more", 4) == 4 ? 0 : 1);
             }
             int status = 0;
             waitpid(child, &status, 0);
             EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
         },
         4, 8},
        {"the open's truncation", GENERIC_WRITE, 0, CREATE_ALWAYS,
         [](HANDLE, const std::string&, const std::string&) {}, 0xFFFFFFFF, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Restores the content that each case starts from.
        WriteFileBytes(dir.posix("info"), "data");
        std::string win = dir.win("info");
        HANDLE h = Open(win, c.access, c.share, c.disposition);
        ASSERT_NE(h, INVALID_HANDLE_VALUE);
        BY_HANDLE_FILE_INFORMATION info;
        if (c.sizeBefore != 0xFFFFFFFF) {
            ASSERT_TRUE(GetFileInformationByHandle(h, &info));
            EXPECT_EQ(info.nFileSizeLow, c.sizeBefore);
        }
        c.change(h, win, dir.posix("info"));
        ASSERT_TRUE(GetFileInformationByHandle(h, &info));
        EXPECT_EQ(info.nFileSizeLow, c.sizeAfter);
        struct stat st;
        ASSERT_EQ(stat(dir.posix("info").c_str(), &st), 0);
        uint64_t ticks = (static_cast<uint64_t>(info.ftLastWriteTime.dwHighDateTime) << 32) |
                         info.ftLastWriteTime.dwLowDateTime;
        // Compared to the full 100 ns step and not just in seconds: the nanoseconds are divided by
        // 100, so 250 ns count as 2 steps.
        EXPECT_EQ(ticks, (static_cast<uint64_t>(st.st_mtim.tv_sec) + 11644473600ULL) * 10000000ULL +
                             static_cast<uint64_t>(st.st_mtim.tv_nsec) / 100);
        EXPECT_TRUE(CloseHandle(h));
    }
}

// While a listing of a folder is open, paths of its entries are still resolved by their
// names: they reach what the path names now, also after the folder was renamed and another
// took its place, and names listed in their escaped or double-byte form stay usable.
TEST_F(Files, EntriesOfAnOpenListingAreFoundByTheirPathsNow)
{
    const std::string escaped = "caf〓00E9〓2603";
    // The second name ends in the byte 0x5C in CP932, which is also the backslash, so code that
    // splits paths byte by byte would cut it in two.
    for (const char* folder : {"a", "表"}) {
        SCOPED_TRACE(folder);
        // One side has to be a std::string, as comparing two char pointers would compare
        // addresses.
        const std::string posixFolder = folder == std::string("a") ? "a" : Utf8(u8"表");
        MakePosixFolder(dir.posix(posixFolder));
        // The entries have 1, 2, 3 and 1 bytes, so the size tells which file a path reached.
        WriteFileBytes(dir.posix(posixFolder + "/f"), "1");
        WriteFileBytes(dir.posix(posixFolder + Utf8(u8"/ソ")), "22");
        WriteFileBytes(dir.posix(posixFolder + Utf8(u8"/caf\u00e9\u2603")), "333");
        WriteFileBytes(dir.posix(posixFolder + "/gone"), "x");
        const std::string win = dir.win(folder);

        WIN32_FIND_DATAA data;
        HANDLE listing = FindFirstFileA((win + "\\*.*").c_str(), &data);
        ASSERT_NE(listing, INVALID_HANDLE_VALUE);
        // Reads the listing to its end without closing it, so the layer has seen all the entries
        // and still has the folder open.
        while (FindNextFileA(listing, &data)) {
        }
        // Opens by path and returns the size; 0xFFFFFFFF stands for a file that cannot be opened.
        auto sizeOf = [](const std::string& path) -> DWORD {
            HANDLE h = CreateFileA(path.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
            if (h == INVALID_HANDLE_VALUE)
                return 0xFFFFFFFF;
            BY_HANDLE_FILE_INFORMATION info;
            EXPECT_TRUE(GetFileInformationByHandle(h, &info));
            CloseHandle(h);
            return info.nFileSizeLow;
        };
        // "F" is not in the folder under this spelling; it must reach f because names ignore case.
        const std::pair<std::string, DWORD> entries[] = {{"f", 1}, {"F", 1}, {"ソ", 2}, {escaped, 3}};
        for (const auto& [name, size] : entries) {
            EXPECT_EQ(GetFileAttributesA((win + "\\" + name).c_str()), FILE_ATTRIBUTE_ARCHIVE) << name;
            EXPECT_EQ(sizeOf(win + "\\" + name), size) << name;
        }
        // Removed behind the layer's back; the path must fail although the listing gave this name
        // before.
        ASSERT_EQ(unlink(dir.posix(posixFolder + "/gone").c_str()), 0);
        EXPECT_EQ(GetFileAttributesA((win + "\\gone").c_str()), INVALID_FILE_ATTRIBUTES);
        EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));

        // The folder moves away and a new one takes its name.
        const std::string moved = dir.win(std::string(folder) + "-moved");
        // The listing still refers to the folder under its new name, while the old path now
        // belongs to the new folder made below.
        ASSERT_TRUE(MoveFileA(win.c_str(), moved.c_str()));
        ASSERT_TRUE(CreateDirectoryA(win.c_str(), nullptr));
        WriteFileBytes(dir.posix(posixFolder + "/f"), "four");
        EXPECT_EQ(GetFileAttributesA((win + "\\f").c_str()), FILE_ATTRIBUTE_ARCHIVE);
        // The new f has 4 bytes and the moved one 1, so answering from the open listing would give
        // the wrong size.
        EXPECT_EQ(sizeOf(win + "\\f"), 4u);
        EXPECT_EQ(GetFileAttributesA((win + "\\ソ").c_str()), INVALID_FILE_ATTRIBUTES);
        // The old entry is still there, but only by way of the moved folder's path.
        EXPECT_EQ(sizeOf(moved + "\\ソ"), 2u);
        EXPECT_TRUE(FindClose(listing));
    }
}

// Lists the folder (a program path) up to the entry named `name`, and leaves the listing
// open there (the caller closes it); INVALID_HANDLE_VALUE when the entry is not listed.
HANDLE ListUpTo(const std::string& folder, const std::string& name)
{
    WIN32_FIND_DATAA data;
    HANDLE listing = FindFirstFileA((folder + "\\*.*").c_str(), &data);
    if (listing == INVALID_HANDLE_VALUE)
        return listing;
    do {
        // Compared before moving on, so the entry just delivered is the last thing the listing has
        // given when the caller goes on.
        if (name == data.cFileName)
            return listing;
    } while (FindNextFileA(listing, &data));
    // Closed here because the caller gets no handle to close in this case.
    FindClose(listing);
    return INVALID_HANDLE_VALUE;
}

// Whether the information of a handle of winPath, opened for reading as a scan opens each
// file, is that of the regular file posixPath names now (or it fails when none is there).
void ExpectOpenFindsTheFileNow(const std::string& winPath, const std::string& posixPath)
{
    struct stat st;
    // lstat looks at the entry itself, so a link does not count as a regular file.
    bool isFile = lstat(posixPath.c_str(), &st) == 0 && S_ISREG(st.st_mode);
    HANDLE h = CreateFileA(winPath.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    // Folders and missing entries must both fail to open. A mismatch leaves only this helper.
    ASSERT_EQ(h != INVALID_HANDLE_VALUE, isFile);
    if (!isFile)
        return;
    BY_HANDLE_FILE_INFORMATION info;
    EXPECT_TRUE(GetFileInformationByHandle(h, &info));
    // The inode number shows that the handle belongs to the file now there, even when an older one
    // had the same size.
    EXPECT_EQ((uint64_t(info.nFileIndexHigh) << 32) | info.nFileIndexLow, uint64_t(st.st_ino));
    EXPECT_EQ(info.nFileSizeLow, uint32_t(st.st_size));
    EXPECT_TRUE(CloseHandle(h));
}

// The attributes asked for right after a listing gave an entry, and the file opened next (as
// a walk of a folder asks and opens), are what the path names at the call: after any change
// made through the layer since the listing, and for any path but the entry's own, in a
// folder named in ASCII and in one whose name ends in the trail byte 0x5C of 表.
TEST_F(Files, AttributesRightAfterAListingAreThoseOfThePathNow)
{
    struct Case {
        const char* what;
        // Resolved against the test folder. In the rows where it is not x itself, the answer for x
        // just listed must not be given for another path.
        const char* path;  // asked for, relative to the folder, once its entry x was listed
        void (*change)(const std::string& folder, const std::string& posixFolder);
        DWORD attributes;
        DWORD error;  // with INVALID_FILE_ATTRIBUTES
    };
    const DWORD archive = FILE_ATTRIBUTE_ARCHIVE;
    const DWORD readOnly = FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_READONLY;
    const auto none = [](const std::string&, const std::string&) {};
    // In each row the layer has just seen x as a plain file of one byte, so an answer remembered
    // from the listing is wrong wherever the path now leads to something else.
    const Case cases[] = {
        {"nothing changed", "x", none, archive, 0},
        {"deleted", "x",
         [](const std::string& folder, const std::string&) { EXPECT_TRUE(DeleteFileA((folder + "\\x").c_str())); },
         INVALID_FILE_ATTRIBUTES, ERROR_FILE_NOT_FOUND},
        {"a read-only file moved over it", "x",
         [](const std::string& folder, const std::string&) {
             // x takes over the read-only attribute of the file moved onto it.
             EXPECT_TRUE(MoveFileExA((folder + "\\ro").c_str(), (folder + "\\x").c_str(),
                                     MOVEFILE_REPLACE_EXISTING));
         },
         readOnly, 0},
        {"a longer file made in its place", "x",
         [](const std::string& folder, const std::string&) {
             EXPECT_TRUE(DeleteFileA((folder + "\\x").c_str()));
             // CREATE_NEW fails if the name still exists, so this also proves that the deletion
             // took effect.
             HANDLE h = CreateFileA((folder + "\\x").c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, 0, nullptr);
             EXPECT_EQ(Write(h, "longer"), 6u);
             EXPECT_TRUE(CloseHandle(h));
         },
         archive, 0},
        {"written through another handle", "x",
         [](const std::string& folder, const std::string&) {
             HANDLE h = CreateFileA((folder + "\\x").c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
             SetFilePointer(h, 0, nullptr, FILE_END);
             EXPECT_EQ(Write(h, "longer"), 6u);
             EXPECT_TRUE(CloseHandle(h));
         },
         archive, 0},
        {"a read-only file copied over it", "x",
         [](const std::string& folder, const std::string&) {
             // The copy brings the source's read-only attribute along.
             EXPECT_TRUE(CopyFileA((folder + "\\ro").c_str(), (folder + "\\x").c_str(), FALSE));
         },
         readOnly, 0},
        {"replaced by a folder", "x",
         [](const std::string& folder, const std::string&) {
             EXPECT_TRUE(DeleteFileA((folder + "\\x").c_str()));
             EXPECT_TRUE(CreateDirectoryA((folder + "\\x").c_str(), nullptr));
         },
         FILE_ATTRIBUTE_DIRECTORY, 0},
        {"the folder moved and another made in its place", "x",
         [](const std::string& folder, const std::string&) {
             // The path of x now leads into an empty folder, though x itself still exists in the
             // moved one.
             EXPECT_TRUE(MoveFileA(folder.c_str(), (folder + "-moved").c_str()));
             EXPECT_TRUE(CreateDirectoryA(folder.c_str(), nullptr));
         },
         INVALID_FILE_ATTRIBUTES, ERROR_FILE_NOT_FOUND},
        {"another entry of the folder", "sub", none, FILE_ATTRIBUTE_DIRECTORY, 0},
        {"a longer name that begins with it", "xx", none, readOnly, 0},
        {"an entry differing in case only", "X",
         [](const std::string&, const std::string& posixFolder) {
             WriteFileBytes(posixFolder + "/X", "X");  // made by another program, after the listing
             chmod((posixFolder + "/X").c_str(), 0444);
         },
         readOnly, 0},
        {"the same name in another folder", "..\\other\\x", none, FILE_ATTRIBUTE_DIRECTORY, 0},
        {"the same name deeper down", "sub\\x", none, INVALID_FILE_ATTRIBUTES, ERROR_FILE_NOT_FOUND},
    };
    // A folder named x beside the test folders: confusing it with the listed x would show as a
    // wrong attribute.
    MakePosixFolder(dir.posix("other"));
    MakePosixFolder(dir.posix("other/x"));
    int n = 0;
    for (const char* tail : {"", "表"}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.what) + (*tail ? " (Japanese folder)" : ""));
            // The name in CP932 for the layer; the next line builds the same name in UTF-8, with n
            // - 1 because n has already moved on.
            const std::string folder = "walk" + std::to_string(n++) + tail;
            const std::string posixFolder = "walk" + std::to_string(n - 1) + (*tail ? Utf8(u8"表") : "");
            MakePosixFolder(dir.posix(posixFolder));
            MakePosixFolder(dir.posix(posixFolder + "/sub"));
            WriteFileBytes(dir.posix(posixFolder + "/x"), "x");
            WriteFileBytes(dir.posix(posixFolder + "/ro"), "ro");
            chmod(dir.posix(posixFolder + "/ro").c_str(), 0444);
            WriteFileBytes(dir.posix(posixFolder + "/xx"), "xx");
            chmod(dir.posix(posixFolder + "/xx").c_str(), 0444);

            // Stops right at x, so x is the entry seen last when the change and the questions
            // follow.
            HANDLE listing = ListUpTo(dir.win(folder), "x");
            ASSERT_NE(listing, INVALID_HANDLE_VALUE);
            c.change(dir.win(folder), dir.posix(posixFolder));
            // Clears the last error, so that the error checked below must come from this call.
            SetLastError(ERROR_SUCCESS);
            EXPECT_EQ(GetFileAttributesA(dir.win(folder + "\\" + c.path).c_str()), c.attributes);
            if (c.attributes == INVALID_FILE_ATTRIBUTES) {
                EXPECT_EQ(GetLastError(), c.error);
            }
            // The open is checked apart from the attributes. A path written with backslashes names
            // no file on the POSIX side, which suits the two rows that use it, one leading to a
            // folder and one to nothing; a row whose backslash path leads to a regular file would
            // need converting first.
            ExpectOpenFindsTheFileNow(dir.win(folder + "\\" + c.path), dir.posix(posixFolder + "/" + c.path));
            EXPECT_TRUE(FindClose(listing));
        }
    }
}

// Another program's change in the moment between a listing and the next call is seen as if
// it came just after that call, as any change a moment later would be (on Windows too): the
// next call sees it, and so do the attributes and the open once the moment has passed.
TEST_F(Files, ChangesOutsideTheLayerAreSeenOnceTheListingsMomentHasPassed)
{
    struct Case {
        const char* what;
        // Works on the POSIX path with system calls, so the layer is not told of the change.
        void (*change)(const std::string& posixFile);
        DWORD attributes;
    };
    const Case cases[] = {
        {"made read-only", [](const std::string& file) { chmod(file.c_str(), 0444); },
         FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_READONLY},
        {"removed", [](const std::string& file) { unlink(file.c_str()); }, INVALID_FILE_ATTRIBUTES},
        {"replaced by a folder",
         [](const std::string& file) {
             unlink(file.c_str());
             mkdir(file.c_str(), 0755);
         },
         FILE_ATTRIBUTE_DIRECTORY},
        {"replaced by another file",
         [](const std::string& file) {
             // Written under another name and renamed over the old one, so the path leads to a
             // different file with a different size.
             WriteFileBytes(file + ".new", "another size");
             rename((file + ".new").c_str(), file.c_str());
         },
         FILE_ATTRIBUTE_ARCHIVE},
    };
    int n = 0;
    for (const Case& c : cases) {
        // Two ways to get past the listing's moment: a first call that uses up what the listing
        // saw, or waiting until that has expired.
        for (bool waits : {false, true}) {
            SCOPED_TRACE(std::string(c.what) + (waits ? ", asked after the moment" : ", asked twice"));
            const std::string folder = "walk" + std::to_string(n++);
            MakePosixFolder(dir.posix(folder));
            WriteFileBytes(dir.posix(folder + "/x"), "x");
            const std::string path = dir.win(folder + "\\x");
            HANDLE listing = ListUpTo(dir.win(folder), "x");
            ASSERT_NE(listing, INVALID_HANDLE_VALUE);
            c.change(dir.posix(folder + "/x"));
            // The lifetime is in nanoseconds and usleep takes microseconds, so this waits three
            // lifetimes; 1000000 ns would give 3000 microseconds.
            if (waits)
                usleep(static_cast<useconds_t>(files::ListedStatLifetimeNs / 1000 * 3));
            else
                GetFileAttributesA(path.c_str());  // may answer as the listing saw the entry
            EXPECT_EQ(GetFileAttributesA(path.c_str()), c.attributes);
            // The open is checked only after waiting, because that round asked nothing of the
            // layer between the change and its expiry.
            if (waits)
                ExpectOpenFindsTheFileNow(path, dir.posix(folder + "/x"));
            EXPECT_TRUE(FindClose(listing));
        }
    }
}

TEST_F(Files, SymbolicLinksAreDescribedNotFollowed)
{
    MakePosixFolder(dir.posix("real"));
    WriteFileBytes(dir.posix("real/inside"), "x");
    // An absolute target, whose length is the link's size checked further down.
    ASSERT_EQ(symlink(dir.posix("real").c_str(), dir.posix("link").c_str()), 0);
    std::string link = dir.win("link");

    DWORD attributes = GetFileAttributesA(link.c_str());
    // A link to a folder must not carry the folder attribute, or a walk of the tree would go into
    // it and could leave the tree or run in circles.
    EXPECT_EQ(attributes & FILE_ATTRIBUTE_DIRECTORY, 0u);
    EXPECT_NE(attributes & FILE_ATTRIBUTE_REPARSE_POINT, 0u);
    for (auto& [name, attr] : List(dir.win("*.*"))) {
        if (name == "link") {
            // The listing and the direct question must describe the link alike.
            EXPECT_EQ(attr, attributes);
        }
    }
    WIN32_FIND_DATAA data;
    EXPECT_EQ(FindFirstFileA((link + "\\*.*").c_str(), &data), INVALID_HANDLE_VALUE) << "walked into a link";

    HANDLE h = CreateFileA(link.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    BY_HANDLE_FILE_INFORMATION info;
    ASSERT_TRUE(GetFileInformationByHandle(h, &info));
    EXPECT_EQ(info.nFileSizeLow, dir.posix("real").size()) << "the link's own size";
    char c;
    DWORD got;
    // The handle serves for information only; the link has no content to read.
    EXPECT_FALSE(ReadFile(h, &c, 1, &got, nullptr));
    CloseHandle(h);
    // CREATE_ALWAYS through a link would otherwise empty or create something at its target.
    EXPECT_EQ(CreateFileA(link.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr),
              INVALID_HANDLE_VALUE);
    // Removes the link alone; the file in the folder behind it is still there.
    EXPECT_TRUE(DeleteFileA(link.c_str()));
    EXPECT_TRUE(PosixExists(dir.posix("real/inside")));
}

// A drive without its disc is a folder that exists all the same: a mount point of the mount
// table with nothing mounted, or an empty mount folder under /media, /run/media or /mnt.
// The tables and the place of those folders are the test's own.
TEST_F(Files, DrivesWithoutTheirDiscAreNotReady)
{
    // Takes the place of the system's root, so the test can set up /media, /run/media and /mnt
    // without touching the real ones.
    const std::string sys = dir.posix("sys");
    for (const char* folder : {"media/cdrom0", "media/usb", "media/user/stick", "media/full", "run/media/user/disc",
                               "run/media/nobody", "mnt/x", "mnt/mounted", "srv/archive", "srv/backup",
                               "srv/my disc", "srv/busy/sub", "other/empty"})
        MakePosixFolder(sys + "/" + folder);
    // A single file in a folder is enough for it not to count as an empty mount folder; the same
    // goes for srv/busy below.
    WriteFileBytes(sys + "/media/full/a.txt", "a");
    WriteFileBytes(sys + "/srv/busy/b.txt", "b");
    ASSERT_EQ(symlink("cdrom0", (sys + "/media/cdrom").c_str()), 0);
    // Mount points are named with links unresolved and names escaped, as the system's are.
    WriteFileBytes(dir.posix("fstab"), "# <file system> <mount point> <type>\n"
                                       "UUID=1 / ext4 defaults 0 1\n"
                                       "/dev/sr0 " + sys + "/media/cdrom udf,iso9660 user,noauto 0 0\n"
                                       "/dev/sdb1 " + sys + "/srv/archive/ ext4 noauto 0 2\n"
                                       "/dev/sdb2\t" + sys + "/srv/backup ext4 defaults 0 2\n"
                                       "/dev/sdb3 " + sys + "/srv/my\\040disc ext4 noauto 0 2\n"
                                       "/dev/sdb4 " + sys + "/srv/busy ext4 noauto 0 2\n"
                                       "/dev/sda3 none swap sw 0 0\n");
    // The fifth field is the mount point. Only srv/backup and mnt/mounted of the test's folders
    // are mounted at first.
    WriteFileBytes(dir.posix("mountinfo"), "22 1 8:1 / / rw,relatime shared:1 - ext4 /dev/sda1 rw\n"
                                           "40 22 8:18 / " + sys + "/srv/backup rw shared:9 - ext4 /dev/sdb2 rw\n"
                                           "41 22 0:50 / " + sys + "/mnt/mounted rw - tmpfs tmpfs rw\n");
    // From here on the layer reads these two tables and looks for the mount folders under sys.
    SetMountTablesForTests(dir.posix("fstab").c_str(), dir.posix("mountinfo").c_str(), sys.c_str());

    const DWORD Folder = FILE_ATTRIBUTE_DIRECTORY;
    // What a link reports once its drive is ready, as described in
    // SymbolicLinksAreDescribedNotFollowed.
    const DWORD Link = FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_REPARSE_POINT;
    const DWORD NotReady = ERROR_NOT_READY;
    // A path below a drive that is not ready gets the drive's error and not "file not found", so a
    // caller can tell a missing disc from a missing file. An empty folder alone is not enough:
    // srv/backup is empty but mounted, and other/empty is neither in the table nor below a mount
    // folder.
    const struct {
        const char* path;
        DWORD attributes;  // or INVALID_FILE_ATTRIBUTES with error
        DWORD error;
    } cases[] = {
        {"media/cdrom0", INVALID_FILE_ATTRIBUTES, NotReady},         // in the mount table, not mounted
        {"media/cdrom", INVALID_FILE_ATTRIBUTES, NotReady},          // a link to it
        {"media/cdrom/photos/a.jpg", INVALID_FILE_ATTRIBUTES, NotReady},
        {"srv/archive", INVALID_FILE_ATTRIBUTES, NotReady},
        {"srv/archive/photos", INVALID_FILE_ATTRIBUTES, NotReady},
        {"srv/my disc", INVALID_FILE_ATTRIBUTES, NotReady},
        {"srv/backup", Folder, 0},                                   // a mounted file system, empty
        {"srv/busy", Folder, 0},                                     // not mounted, but holding files
        {"srv/busy/sub", Folder, 0},
        {"media/usb", INVALID_FILE_ATTRIBUTES, NotReady},            // empty mount folders
        {"media/user/stick", INVALID_FILE_ATTRIBUTES, NotReady},
        {"run/media/user/disc", INVALID_FILE_ATTRIBUTES, NotReady},
        {"mnt/x", INVALID_FILE_ATTRIBUTES, NotReady},
        {"mnt/x/y/z.txt", INVALID_FILE_ATTRIBUTES, NotReady},
        {"mnt/mounted", Folder, 0},
        {"media/full", Folder, 0},
        {"media/full/a.txt", FILE_ATTRIBUTE_ARCHIVE, 0},
        {"media/full/b.txt", INVALID_FILE_ATTRIBUTES, ERROR_FILE_NOT_FOUND},
        {"media/user", Folder, 0},                                   // the user's folder of mount folders
        {"run/media/nobody", Folder, 0},
        {"other/empty", Folder, 0},
        {"other/missing", INVALID_FILE_ATTRIBUTES, ERROR_FILE_NOT_FOUND},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        std::string win = dir.win("sys\\") + c.path;
        // The table writes paths with slashes, while the layer is asked with the program's
        // backslashes.
        for (char& ch : win)
            if (ch == '/')
                ch = '\\';
        SetLastError(0);
        EXPECT_EQ(GetFileAttributesA(win.c_str()), c.attributes);
        if (c.attributes == INVALID_FILE_ATTRIBUTES) {
            EXPECT_EQ(GetLastError(), c.error);
        }
    }

    // A mounted disc is ready; a folder that holds empty mount folders lists them as they are.
    WriteFileBytes(dir.posix("mountinfo"), "22 1 8:1 / / rw - ext4 /dev/sda1 rw\n"
                                           "43 22 11:0 / " + sys + "/media/cdrom0 ro - iso9660 /dev/sr0 ro\n");
    // The same path that was not ready above. Only the mount table's content changed, so the layer
    // must not keep its earlier reading of it.
    EXPECT_EQ(GetFileAttributesA(dir.win("sys\\media\\cdrom0").c_str()), Folder);
    EXPECT_EQ(GetFileAttributesA(dir.win("sys\\media\\cdrom").c_str()), Link);
    // Filled with attributes asked for while the listing of media is open, as a program walking
    // that folder would ask.
    std::map<std::string, DWORD> listed;
    WIN32_FIND_DATAA data;
    HANDLE listing = FindFirstFileA(dir.win("sys\\media\\*.*").c_str(), &data);
    ASSERT_NE(listing, INVALID_HANDLE_VALUE);
    do
        listed[data.cFileName] = GetFileAttributesA((dir.win("sys\\media\\") + data.cFileName).c_str());
    while (FindNextFileA(listing, &data));
    FindClose(listing);
    // Asked directly, this empty folder was not ready above; as an entry met while listing its
    // parent it is reported as a folder.
    EXPECT_EQ(listed["usb"], Folder);
    EXPECT_EQ(listed["cdrom"], Link);
}

TEST_F(Files, CopyMoveDeleteAndFolders)
{
    WriteFileBytes(dir.posix("src"), "source");
    WriteFileBytes(dir.posix("dst"), "old");
    std::string src = dir.win("src"), dst = dir.win("dst");
    // TRUE asks the copy to fail when the target exists.
    EXPECT_FALSE(CopyFileA(src.c_str(), dst.c_str(), TRUE));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_EXISTS));
    EXPECT_EQ(ReadFileBytes(dir.posix("dst")), "old");
    // An old time on the source, so that a time kept by the copy cannot be mistaken for the moment
    // of copying.
    struct timespec times[2] = {{1000000000, 0}, {1000000000, 0}};  // 2001-09-09
    ASSERT_EQ(utimensat(AT_FDCWD, dir.posix("src").c_str(), times, 0), 0);
    EXPECT_TRUE(CopyFileA(src.c_str(), dst.c_str(), FALSE));
    EXPECT_EQ(ReadFileBytes(dir.posix("dst")), "source");
    struct stat copied;
    ASSERT_EQ(stat(dir.posix("dst").c_str(), &copied), 0);
    EXPECT_EQ(copied.st_mtim.tv_sec, 1000000000) << "the copy keeps the last-write time";
    EXPECT_FALSE(CopyFileA(dir.win("none").c_str(), dst.c_str(), FALSE));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));

    // A save put in place: the replacement is atomic; without the flag the target stays.
    WriteFileBytes(dir.posix("new"), "new index");
    // Without MOVEFILE_REPLACE_EXISTING an existing target stops the move, though a plain POSIX
    // rename would replace it.
    EXPECT_FALSE(MoveFileExA(dir.win("new").c_str(), dst.c_str(), 0));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ALREADY_EXISTS));
    EXPECT_TRUE(MoveFileExA(dir.win("new").c_str(), dst.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH));
    EXPECT_EQ(ReadFileBytes(dir.posix("dst")), "new index");
    EXPECT_FALSE(PosixExists(dir.posix("new")));

    std::string folder = dir.win("folder");
    EXPECT_TRUE(CreateDirectoryA(folder.c_str(), nullptr));
    EXPECT_FALSE(CreateDirectoryA(folder.c_str(), nullptr));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ALREADY_EXISTS));
    // Only the last part of a path is created; a missing parent is an error.
    EXPECT_FALSE(CreateDirectoryA(dir.win("no\\deeper").c_str(), nullptr));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_PATH_NOT_FOUND));
    WriteFileBytes(dir.posix("folder/f"), "x");
    EXPECT_FALSE(RemoveDirectoryA(folder.c_str()));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_DIR_NOT_EMPTY));
    // DeleteFileA is for files and must not remove a folder, whether it is empty or not.
    EXPECT_FALSE(DeleteFileA(folder.c_str()));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));

    OFSTRUCT ofs;
    // With OF_DELETE the call deletes the file and returns 1 for success, so there is no handle to
    // close.
    EXPECT_EQ(OpenFile(dir.win("folder\\f").c_str(), &ofs, OF_DELETE), 1);
    // The path field holds at most OFS_MAXPATHNAME - 1 bytes and a terminator, so a long scratch
    // path is compared only up to there.
    EXPECT_EQ(std::string(ofs.szPathName), dir.win("folder\\f").substr(0, OFS_MAXPATHNAME - 1));
    EXPECT_EQ(OpenFile(dir.win("folder\\f").c_str(), &ofs, OF_DELETE), HFILE_ERROR);
    EXPECT_EQ(ofs.nErrCode, ERROR_FILE_NOT_FOUND);
    // Works now because the OF_DELETE above has emptied the folder.
    EXPECT_TRUE(RemoveDirectoryA(folder.c_str()));
    EXPECT_FALSE(PosixExists(dir.posix("folder")));
}

// Media written on systems that store names decomposed: the names are listed composed and
// the composed paths reach the real entries, also through a decomposed folder; names that
// would share a composed form each keep one of their own.
TEST_F(Files, DecomposedNamesAreListedComposedAndOpenAsThemselves)
{
    // テ followed by the combining mark U+3099, which together compose to デ.
    const std::string folder = Utf8(u8"\u30c6\u3099\u30fc\u30bf");  // データ, decomposed
    MakePosixFolder(dir.posix(folder));
    WriteFileBytes(dir.posix(folder + Utf8(u8"/\u30ab\u3099.txt")), "decomposed");  // ガ.txt
    const std::string file = dir.win("データ\\ガ.txt");
    // The path names the composed form, which does not exist on disk byte for byte, so the layer
    // has to find the decomposed entry for it.
    EXPECT_EQ(GetFileAttributesA(dir.win("データ").c_str()), FILE_ATTRIBUTE_DIRECTORY);
    EXPECT_EQ(GetFileAttributesA(file.c_str()), FILE_ATTRIBUTE_ARCHIVE);
    HANDLE h = Open(file, GENERIC_READ, 0, OPEN_EXISTING);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    EXPECT_EQ(ReadAllThrough(h), "decomposed");
    CloseHandle(h);
    WIN32_FIND_DATAA data;
    h = FindFirstFileA(file.c_str(), &data);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    // An exact search also returns the composed name and not the stored spelling.
    EXPECT_STREQ(data.cFileName, "ガ.txt");
    FindClose(h);
    EXPECT_EQ(List(dir.win("*")), (std::vector<std::pair<std::string, DWORD>>{
                                      {".", FILE_ATTRIBUTE_DIRECTORY}, {"..", FILE_ATTRIBUTE_DIRECTORY},
                                      {"データ", FILE_ATTRIBUTE_DIRECTORY}}));

    // Beside the composed name itself, the decomposed one keeps its marks (escaped). Two
    // partly decomposed spellings of one name: the first takes the composed form.
    WriteFileBytes(dir.posix(folder + Utf8(u8"/\u30ac.txt")), "composed");
    // This name has its second letter decomposed and the next one its first, so both compose to
    // the same ガデ.
    WriteFileBytes(dir.posix(folder + Utf8(u8"/\u30ac\u30c6\u3099")), "one");     // ガデ
    WriteFileBytes(dir.posix(folder + Utf8(u8"/\u30ab\u3099\u30c7")), "other");   // ガデ
    auto names = List(dir.win("データ\\*"));
    // The two dot entries and four files; no name may hide another.
    ASSERT_EQ(names.size(), 6u);
    std::map<std::string, std::string> contents;
    for (size_t i = 2; i < names.size(); ++i) {
        h = Open(dir.win("データ\\" + names[i].first), GENERIC_READ, 0, OPEN_EXISTING);
        ASSERT_NE(h, INVALID_HANDLE_VALUE) << names[i].first;
        // Opening each file by its listed name shows that the name leads back to that very file.
        contents[names[i].first] = ReadAllThrough(h);
        CloseHandle(h);
    }
    EXPECT_EQ(contents.size(), 4u);
    EXPECT_EQ(contents["ガ.txt"], "composed");
    EXPECT_EQ(contents["カ〓3099.txt"], "decomposed");
    // Which of the two spellings is listed first depends on the file system, so both outcomes are
    // accepted. If "one" got ガデ, "other" keeps its mark as カ〓3099デ; otherwise "other" got ガデ and
    // "one" is ガテ〓3099.
    const bool oneFirst = contents.count("ガデ") && contents["ガデ"] == "one";
    EXPECT_EQ(contents[oneFirst ? "ガデ" : "ガテ〓3099"], "one");
    EXPECT_EQ(contents[oneFirst ? "カ〓3099デ" : "ガデ"], "other");
}

// Windows compares file names without regard to case: a listing file "0001.CPF" is the one an
// index names "0001.cpf".
TEST_F(Files, NamesDifferingInCaseReachTheExistingEntry)
{
    WriteFileBytes(dir.posix("0001.CPF"), "listing");
    std::string lower = dir.win("0001.cpf");
    EXPECT_EQ(GetFileAttributesA(lower.c_str()), FILE_ATTRIBUTE_ARCHIVE);
    HANDLE h = CreateFileA(lower.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    EXPECT_EQ(ReadAllThrough(h), "listing");
    CloseHandle(h);
    // CREATE_NEW has to count the entry in other letter case as existing, or the folder would end
    // up with two files that are one to Windows.
    EXPECT_EQ(CreateFileA(lower.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, 0, nullptr), INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_EXISTS));
    h = CreateFileA(lower.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    EXPECT_EQ(Write(h, "new"), 3u);
    CloseHandle(h);
    EXPECT_EQ(ReadFileBytes(dir.posix("0001.CPF")), "new") << "replaced, not a second file";
    // The entry keeps its stored spelling when its content is replaced.
    EXPECT_FALSE(PosixExists(dir.posix("0001.cpf")));
    EXPECT_TRUE(MoveFileExA(lower.c_str(), dir.win("0002.cpf").c_str(), 0));
    // Moved under one spelling and deleted under another; both must reach the same entry.
    EXPECT_TRUE(DeleteFileA(dir.win("0002.CPF").c_str()));
    // Only the two dot entries are left, so no second spelling was created on the way.
    EXPECT_EQ(List(dir.win("*.*")).size(), 2u);
}

TEST_F(Files, SixteenBitCallsReadWriteAndSeek)
{
    std::string path = dir.win("old.bin");
    HFILE h = _lcreat(path.c_str(), 0);
    ASSERT_NE(h, HFILE_ERROR);
    EXPECT_EQ(_lwrite(h, "hello world", 11), 11u);
    EXPECT_EQ(_llseek(h, 6, FILE_BEGIN), 6);
    char buf[8] = {};
    // Asks for 8 but only 5 of the 11 bytes remain after position 6; a short count is no error.
    EXPECT_EQ(_lread(h, buf, 8), 5u);
    EXPECT_EQ(std::string(buf, 5), "world");
    EXPECT_EQ(_lclose(h), 0);
    // The second close of the same handle must be refused.
    EXPECT_EQ(_lclose(h), HFILE_ERROR);

    // The share mode is part of the open flags here: deny-write lets others read but not write.
    h = _lopen(path.c_str(), OF_READ | OF_SHARE_DENY_WRITE);
    ASSERT_NE(h, HFILE_ERROR);
    HFILE reader = _lopen(path.c_str(), OF_READ | OF_SHARE_DENY_WRITE);
    EXPECT_NE(reader, HFILE_ERROR) << "deny-write admits another reader";
    EXPECT_EQ(_lopen(path.c_str(), OF_WRITE), HFILE_ERROR) << "deny-write refuses a writer";
    // _lwrite returns an unsigned count, so its error is HFILE_ERROR converted to UINT.
    EXPECT_EQ(_lwrite(h, "x", 1), static_cast<UINT>(HFILE_ERROR));
    // The refused write left the size at 11.
    EXPECT_EQ(_llseek(h, 0, FILE_END), 11);
    _lclose(h);
    _lclose(reader);
    EXPECT_EQ(_lopen(dir.win("none").c_str(), OF_READ), HFILE_ERROR);
}

TEST(FileTimes, DosDateTimeAtItsLimits)
{
    // Turns Unix seconds into 100 ns steps since 1601 and splits them into the two halves of a
    // FILETIME.
    auto fromUnix = [](int64_t seconds) {
        uint64_t ticks = static_cast<uint64_t>(seconds + 11644473600LL) * 10000000ULL;
        return FILETIME{static_cast<DWORD>(ticks), static_cast<DWORD>(ticks >> 32)};
    };
    struct Case {
        int64_t unixSeconds;
        bool ok;
        // The date packs the year since 1980 from bit 9, the month from bit 5 and the day; the
        // time packs the hour from bit 11, the minute from bit 5 and the seconds halved.
        WORD date, time;
    };
    // Seven bits for the year reach 127, which is 2107, so the range ends there. In the last row
    // 3723 seconds are 01:02:03, and 3 seconds halved are stored as 1.
    const Case cases[] = {
        {315532800, true, (0 << 9) | (1 << 5) | 1, 0},                       // 1980-01-01 00:00:00
        {315532799, false, 0, 0},                                            // one second before
        {4354819198, true, (127 << 9) | (12 << 5) | 31, (23 << 11) | (59 << 5) | 29},  // 2107-12-31 23:59:58
        {4354819199, true, (127 << 9) | (12 << 5) | 31, (23 << 11) | (59 << 5) | 29},  // odd second halved
        {4354819200, false, 0, 0},                                           // 2108-01-01
        {951782400 + 3723, true, (20 << 9) | (2 << 5) | 29, (1 << 11) | (2 << 5) | 1},  // 2000-02-29 01:02:03
    };
    for (const Case& c : cases) {
        FILETIME ft = fromUnix(c.unixSeconds);
        // Arbitrary values that must survive a refused conversion: on failure the outputs are left
        // untouched.
        WORD date = 0xAAAA, time = 0xAAAA;
        SCOPED_TRACE(c.unixSeconds);
        EXPECT_EQ(FileTimeToDosDateTime(&ft, &date, &time) != 0, c.ok);
        EXPECT_EQ(date, c.ok ? c.date : 0xAAAA);
        EXPECT_EQ(time, c.ok ? c.time : 0xAAAA);
    }
    // The zero FILETIME is the start of 1601, long before the first DOS date.
    FILETIME zero{0, 0};
    WORD d, t;
    EXPECT_FALSE(FileTimeToDosDateTime(&zero, &d, &t));
}

TEST(ModulePath, RealPathOrTheOneSetForTests)
{
    char buf[MAX_PATH];
    DWORD n = GetModuleFileNameA(nullptr, buf, MAX_PATH);
    ASSERT_GT(n, 0u);
    // The real path comes in the program's form, with backslashes and without a drive letter.
    EXPECT_EQ(buf[0], '\\');
    EXPECT_EQ(std::string(buf).find('/'), std::string::npos);
    // Ties the test to the name of its own executable; renaming that target means changing this
    // line.
    EXPECT_NE(std::string(buf).find("platform_tests"), std::string::npos);

    SetModuleFileNameForTests("\\tomelog");
    // The result is the length without the terminator: one backslash and seven letters.
    EXPECT_EQ(GetModuleFileNameA(nullptr, buf, MAX_PATH), 8u);
    EXPECT_STREQ(buf, "\\tomelog");
    // A buffer of 4 holds three characters and the terminator; the result is then the buffer's
    // size and not the length of the text.
    EXPECT_EQ(GetModuleFileNameA(nullptr, buf, 4), 4u);  // cut to fit
    EXPECT_STREQ(buf, "\\to");
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
    // Also takes back the path set for the test. This test does not use the Files fixture, so
    // nothing else would do it.
    FaultReset();
    EXPECT_EQ(GetModuleFileNameA(nullptr, buf, MAX_PATH), n);
}

TEST(Paths, ProgramPathsAndPosixPaths)
{
    struct Case {
        const char* win;
        std::string posix;
    };
    // Drive letters are dropped, repeated separators merge, and "." and ".." are resolved:
    // \a\.\b\..\c loses the dot, then b, and becomes /a/c. An escape is 〓 with four capital hex
    // digits, 〓x with two for a raw byte, or 〓+ with six for code points beyond four digits; the
    // lower-case 〓ac00 stays as it is.
    const Case cases[] = {
        {"\\media\\cdrom", "/media/cdrom"},
        {"/media/cdrom/", "/media/cdrom"},
        {"C:\\opt\\x", "/opt/x"},
        {"D:", "/"},
        {"\\", "/"},
        {"\\a\\.\\b\\..\\c", "/a/c"},
        {"\\a\\\\b", "/a/b"},
        {"\\表\\ソ", Utf8(u8"/表/ソ")},
        {"\\a\\back〓005Cslash", "/a/back\\slash"},  // an escaped backslash is no separator
        {"\\〓AC00\\〓xFF〓+01F600", Utf8(u8"/\uac00/") + "\xff" + Utf8(u8"\U0001F600")},
        {"\\〓\\〓ac00", Utf8(u8"/〓/〓ac00")},          // marks beginning no escape
    };
    for (const Case& c : cases)
        EXPECT_EQ(Win32PathToPosix(c.win), c.posix) << c.win;
    // The empty path stays empty and does not become the current folder.
    EXPECT_EQ(Win32PathToPosix(""), "");
    char cwd[4096];
    ASSERT_TRUE(getcwd(cwd, sizeof cwd));
    // A relative path is joined to the current folder of the process.
    EXPECT_EQ(Win32PathToPosix("rel\\x"), std::string(cwd) + "/rel/x");
    EXPECT_EQ(PosixPathToWin32("/opt/tomelog/tomelog"), "\\opt\\tomelog\\tomelog");
    EXPECT_EQ(PosixPathToWin32(Utf8(u8"/表")), "\\表");
    EXPECT_EQ(PosixPathToWin32("/"), "\\");
    // The reverse of the escapes above: a backslash inside a POSIX name has to be written as
    // 〓005C, or it would read as a separator on the way back.
    EXPECT_EQ(PosixPathToWin32(Utf8(u8"/\uac00/back\\slash")), "\\〓AC00\\back〓005Cslash");
}

TEST_F(Files, WriteLimitCutsTheCrossingWriteAndFailsTheRest)
{
    HANDLE h = Open(dir.win("full.bin"), GENERIC_WRITE, 0, CREATE_ALWAYS);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    // The limit counts bytes over several writes: 6 are used by the first, which leaves 4 for the
    // second.
    FaultLimitWrites(10);
    DWORD written = 0;
    EXPECT_TRUE(WriteFile(h, "123456", 6, &written, nullptr));
    EXPECT_EQ(written, 6u);
    // Reports success with a short count, so a caller that checks only the return value would miss
    // the loss.
    EXPECT_TRUE(WriteFile(h, "abcdef", 6, &written, nullptr));
    EXPECT_EQ(written, 4u) << "the crossing write stops at the limit";
    EXPECT_FALSE(WriteFile(h, "x", 1, &written, nullptr));
    EXPECT_EQ(written, 0u);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_DISK_FULL));
    // The close succeeds because all the bytes that were reported as written are really there.
    EXPECT_TRUE(CloseHandle(h));
    EXPECT_EQ(ReadFileBytes(dir.posix("full.bin")), "123456abcd");

    // Limited to names that match; other files write freely.
    FaultLimitWrites(0, "only.this");
    h = Open(dir.win("other"), GENERIC_WRITE, 0, CREATE_ALWAYS);
    EXPECT_EQ(Write(h, "free"), 4u);
    CloseHandle(h);
    EXPECT_FALSE(CopyFileA(dir.win("other").c_str(), dir.win("only.this").c_str(), FALSE));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_DISK_FULL));
    EXPECT_FALSE(PosixExists(dir.posix("only.this"))) << "a failed copy leaves nothing";
    // Also when the target it replaced had its name in other letter case.
    WriteFileBytes(dir.posix("Only.This"), "old");
    // The existing file is found through its other spelling, and cleaning up has to remove it
    // under the name on disk, not under the one asked for.
    EXPECT_FALSE(CopyFileA(dir.win("other").c_str(), dir.win("only.this").c_str(), FALSE));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_DISK_FULL));
    EXPECT_FALSE(PosixExists(dir.posix("Only.This"))) << "a failed copy leaves nothing";
}

TEST_F(Files, NamedCallsFailOnRequest)
{
    WriteFileBytes(dir.posix("f"), "abc");
    std::string f = dir.win("f");
    // The 2 picks the second call from now on: the first passes, the second fails with the given
    // error, and the third passes again.
    FaultFailCall("GetFileAttributesA", 2, ERROR_NOT_READY);
    EXPECT_NE(GetFileAttributesA(f.c_str()), INVALID_FILE_ATTRIBUTES);
    EXPECT_EQ(GetFileAttributesA(f.c_str()), INVALID_FILE_ATTRIBUTES);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NOT_READY));
    EXPECT_NE(GetFileAttributesA(f.c_str()), INVALID_FILE_ATTRIBUTES) << "fails once";

    // No error is named, so the call fails with ERROR_ACCESS_DENIED; the path text limits the
    // failure to handles of matching files.
    FaultFailCallForPath("ReadFile", "\\f");
    HANDLE h = CreateFileA(f.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    // The open is not affected, since only ReadFile is armed.
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    char buf[4];
    DWORD got;
    EXPECT_FALSE(ReadFile(h, buf, 3, &got, nullptr));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
    FaultFailCall("MoveFileExA");
    EXPECT_FALSE(MoveFileExA(f.c_str(), dir.win("g").c_str(), MOVEFILE_REPLACE_EXISTING));
    FaultReset();
    // Works on the same handle once the switches are cleared, and gives all 3 bytes, so the failed
    // read did not move the position.
    EXPECT_TRUE(ReadFile(h, buf, 3, &got, nullptr));
    EXPECT_EQ(got, 3u);
    CloseHandle(h);
}

// A real write error of buffered bytes (here the file size limit of the process) is never
// lost: a later write or the close reports it.
TEST_F(Files, LostBufferedBytesFailLaterWritesAndTheClose)
{
    std::string path = dir.win("limited");
    pid_t child = fork();
    // Run in a child process because the size limit and the ignored signal apply to the whole
    // process and would disturb the tests that follow.
    if (child == 0) {
        // Going over the size limit raises SIGXFSZ, which ends the process by default; when it is
        // ignored, the write fails with an error instead.
        signal(SIGXFSZ, SIG_IGN);
        struct rlimit limit = {100000, 100000};
        setrlimit(RLIMIT_FSIZE, &limit);
        HANDLE h = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
        if (h == INVALID_HANDLE_VALUE)
            _exit(2);
        char block[100] = {};
        bool reported = false;
        // Up to 2000 blocks of 100 bytes are 200000 bytes, twice the limit, so some of them cannot
        // reach the file. The loop stops at the first report.
        for (int i = 0; i < 2000 && !reported; ++i) {
            DWORD written = 0;
            if (!WriteFile(h, block, sizeof block, &written, nullptr) || written != sizeof block)
                reported = true;
        }
        // The last chance to report: bytes still buffered here are written by the close.
        if (!CloseHandle(h))
            reported = true;
        // 0 means the error was reported, 1 that it was lost, and 2 above that the file could not
        // be created at all.
        _exit(reported ? 0 : 1);
    }
    int status = 0;
    waitpid(child, &status, 0);
    // The exit code means something only if the child ended by itself, so a child killed by a
    // signal stops the test here.
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "a failed write went unreported";
}

}  // namespace
