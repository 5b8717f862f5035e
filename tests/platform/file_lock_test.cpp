// The layer's folder handles and the lock they hold between processes, FlushFileBuffers, and
// the refusal to replace a read-only file.
#include <gtest/gtest.h>

#include <csignal>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/fault_injection.h"
#include "platform/win32.h"
#include "tests/support/test_support.h"

namespace {

// Opens a real folder and files through the layer's Win32 calls and checks the return value, the
// last error and the resulting state on disk. SetUp makes the folder data inside the scratch
// folder, and the folder tests reach it through OpenFolder. Refusals are provoked from the same
// process, from a forked child that holds the folder, and by armed call failures. File contents
// are read back over the POSIX path, so bytes the layer merely buffers do not count as written.
// TearDown clears the armed failures, which would otherwise reach the next test.
class FileLock : public ::testing::Test {
protected:
    void SetUp() override { MakePosixFolder(dir.posix("data")); }
    void TearDown() override { FaultReset(); }

    // The defaults are the one combination these tests expect to succeed on a free folder:
    // reading, no sharing, OPEN_EXISTING and backup semantics. A test passes only what it wants to
    // differ.
    HANDLE OpenFolder(DWORD access = GENERIC_READ, DWORD share = 0, DWORD disposition = OPEN_EXISTING,
                      DWORD flags = FILE_FLAG_BACKUP_SEMANTICS)
    {
        return CreateFileA(dir.win("data").c_str(), access, share, nullptr, disposition, flags, nullptr);
    }

    ScratchFolder dir;
};

TEST_F(FileLock, AFolderOpensOnlyAsWindowsOpensOne)
{
    struct Case {
        const char* what;
        DWORD access;
        DWORD disposition;
        DWORD flags;
    };
    // Each row spoils the accepted open. The truncating row also asks for GENERIC_WRITE, because
    // Win32 requires that access for TRUNCATE_EXISTING.
    const Case refused[] = {
        {"without backup semantics", GENERIC_READ, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL},
        {"for writing", GENERIC_WRITE, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS},
        {"replacing it", GENERIC_READ, CREATE_ALWAYS, FILE_FLAG_BACKUP_SEMANTICS},
        {"truncating it", GENERIC_READ | GENERIC_WRITE, TRUNCATE_EXISTING, FILE_FLAG_BACKUP_SEMANTICS},
    };
    for (const Case& c : refused) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(OpenFolder(c.access, 0, c.disposition, c.flags), INVALID_HANDLE_VALUE);
        EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
    }
    EXPECT_TRUE(PosixExists(dir.posix("data")));

    HANDLE folder = OpenFolder();
    ASSERT_NE(folder, INVALID_HANDLE_VALUE);
    BY_HANDLE_FILE_INFORMATION info;
    ASSERT_TRUE(GetFileInformationByHandle(folder, &info));
    EXPECT_TRUE(info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY);
    char byte;
    // Starting at 7 shows that a failed read sets the count to 0 itself.
    DWORD got = 7;
    EXPECT_FALSE(ReadFile(folder, &byte, 1, &got, nullptr));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_FUNCTION));
    EXPECT_EQ(got, 0u);
    EXPECT_FALSE(WriteFile(folder, "x", 1, &got, nullptr));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
    EXPECT_TRUE(CloseHandle(folder));
    EXPECT_FALSE(CloseHandle(folder));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
}

TEST_F(FileLock, AHeldFolderKeepsOthersOutButNotItsFiles)
{
    HANDLE folder = OpenFolder();
    ASSERT_NE(folder, INVALID_HANDLE_VALUE);
    EXPECT_EQ(OpenFolder(), INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SHARING_VIOLATION));
    // Generous sharing by the second open does not help, since the first handle shares nothing.
    EXPECT_EQ(OpenFolder(GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE),
              INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SHARING_VIOLATION));

    // Files inside come and go as ever; the folder itself can be neither removed nor renamed.
    HANDLE file = CreateFileA(dir.win("data\\tomelog.bm").c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    CloseHandle(file);
    EXPECT_TRUE(DeleteFileA(dir.win("data\\tomelog.bm").c_str()));
    EXPECT_FALSE(RemoveDirectoryA(dir.win("data").c_str()));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SHARING_VIOLATION));
    EXPECT_FALSE(MoveFileExA(dir.win("data").c_str(), dir.win("moved").c_str(), 0));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SHARING_VIOLATION));

    // Once the handle is closed, both the open and the removal succeed, so the refusals above came
    // from the handle alone.
    CloseHandle(folder);
    folder = OpenFolder();
    EXPECT_NE(folder, INVALID_HANDLE_VALUE);
    CloseHandle(folder);
    EXPECT_TRUE(RemoveDirectoryA(dir.win("data").c_str()));
}

TEST_F(FileLock, AnotherProcessIsKeptOutUntilTheHolderDies)
{
    // The child sends one byte through this pipe after its open. Without it the parent could try
    // the folder before the child holds it.
    int ready[2];
    ASSERT_EQ(pipe(ready), 0);
    pid_t holder = fork();
    if (holder == 0) {
        HANDLE folder = OpenFolder();
        char ok = folder != INVALID_HANDLE_VALUE ? 1 : 0;
        if (write(ready[1], &ok, 1) != 1)
            _exit(2);
        // The child never closes the handle and never returns into the test code; it waits here to
        // be killed.
        for (;;)
            pause();
    }
    char ok = 0;
    ASSERT_EQ(read(ready[0], &ok, 1), 1);
    close(ready[0]);
    close(ready[1]);
    ASSERT_EQ(ok, 1);

    // This process holds no handle: only the lock between processes can refuse it.
    EXPECT_EQ(OpenFolder(), INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SHARING_VIOLATION));

    // SIGKILL cannot be caught, so no CloseHandle runs in the child. Waiting for it ensures that
    // the kernel has released what it held before the next open.
    kill(holder, SIGKILL);
    int status = 0;
    waitpid(holder, &status, 0);
    HANDLE folder = OpenFolder();
    EXPECT_NE(folder, INVALID_HANDLE_VALUE) << "a killed holder still blocks the folder";
    CloseHandle(folder);
}

TEST_F(FileLock, FlushFileBuffersPutsBufferedBytesInTheFile)
{
    std::string path = dir.win("data\\index");
    HANDLE file = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    DWORD written = 0;
    ASSERT_TRUE(WriteFile(file, "Tomelog", 7, &written, nullptr));
    ASSERT_TRUE(FlushFileBuffers(file));
    EXPECT_EQ(ReadFileBytes(dir.posix("data/index")), "Tomelog") << "the bytes stayed in the layer's buffer";

    // The bytes are already in the file, so this checks just that an armed failure and its error
    // code come through.
    FaultFailCall("FlushFileBuffers", 1, ERROR_DISK_FULL);
    EXPECT_FALSE(FlushFileBuffers(file));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_DISK_FULL));
    CloseHandle(file);

    // Flushing needs write access: an open reader gets access denied, the same handle once closed
    // an invalid handle.
    HANDLE reader = CreateFileA(path.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(reader, INVALID_HANDLE_VALUE);
    EXPECT_FALSE(FlushFileBuffers(reader));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
    CloseHandle(reader);
    EXPECT_FALSE(FlushFileBuffers(reader));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
}

TEST_F(FileLock, AReadOnlyFileIsNotReplacedByARename)
{
    WriteFileBytes(dir.posix("data/new"), "new");
    WriteFileBytes(dir.posix("data/old"), "old");
    // POSIX rename ignores the mode of the target file, so the refusal has to come from the
    // layer's own check.
    chmod(dir.posix("data/old").c_str(), 0444);
    for (DWORD flags : {MOVEFILE_REPLACE_EXISTING, MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH}) {
        EXPECT_FALSE(MoveFileExA(dir.win("data\\new").c_str(), dir.win("data\\old").c_str(), flags));
        EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
    }
    EXPECT_EQ(ReadFileBytes(dir.posix("data/old")), "old");
    EXPECT_EQ(ReadFileBytes(dir.posix("data/new")), "new");

    // With the write bit back the same move succeeds.
    chmod(dir.posix("data/old").c_str(), 0644);
    EXPECT_TRUE(MoveFileExA(dir.win("data\\new").c_str(), dir.win("data\\old").c_str(),
                            MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH));
    EXPECT_EQ(ReadFileBytes(dir.posix("data/old")), "new");
    EXPECT_FALSE(PosixExists(dir.posix("data/new")));
}

}  // namespace
