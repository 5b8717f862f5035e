// The program's run from start-up to exit and the data folder lock it holds: in this process,
// and between real processes (this test program started again as copies of the program).
#include "app/start_up.h"

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <map>
#include <string>
#include <unistd.h>

#include "base/data_folder.h"
#include "base/settings.h"
#include "catalogue/catalogue.h"
#include "platform/automation.h"
#include "platform/automation_shell.h"
#include "platform/fault_injection.h"
#include "tests/support/test_support.h"

namespace {

HANDLE OpenFolder(const std::string& win)
{
    return CreateFileA(win.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
}

// True when nobody holds the folder: it opens without sharing (and is let go at once).
bool FolderFree(const std::string& win)
{
    HANDLE h = OpenFolder(win);
    if (h == INVALID_HANDLE_VALUE)
        return false;
    CloseHandle(h);
    return true;
}

std::string InUseWarning(const std::string& programFolder)
{
    return "このデータフォルダは、すでに起動している Tomelog が使用中です。\r" + programFolder + "\\data";
}

class DataFolderLock : public ::testing::Test {
protected:
    void SetUp() override { snprintf(baseFolder, MAX_PATH, "%s", scratch.win("a").c_str()); }
    void TearDown() override { UnlockDataFolder(); }
    ScratchFolder scratch;
};

TEST_F(DataFolderLock, TheDataFolderIsMadeAndHeldUntilItIsLetGo)
{
    MakePosixFolder(scratch.posix("a"));
    ASSERT_EQ(LockDataFolder(), DataFolderLocked);
    EXPECT_TRUE(PosixExists(scratch.posix("a/data")));
    EXPECT_FALSE(FolderFree(scratch.win("a\\data")));
    EXPECT_EQ(LockDataFolder(), DataFolderLocked) << "the copy's own lock refused it";
    UnlockDataFolder();
    EXPECT_TRUE(FolderFree(scratch.win("a\\data")));
}

TEST_F(DataFolderLock, TheLockFollowsTheDataFolderToItsNewPlace)
{
    MakePosixFolder(scratch.posix("a/data"));
    MakePosixFolder(scratch.posix("b/data"));
    ASSERT_EQ(LockDataFolder(), DataFolderLocked);

    // A new place held by someone else: the old lock stays.
    HANDLE other = OpenFolder(scratch.win("b\\data"));
    ASSERT_NE(other, INVALID_HANDLE_VALUE);
    snprintf(baseFolder, MAX_PATH, "%s", scratch.win("b").c_str());
    EXPECT_EQ(LockDataFolder(), DataFolderInUse);
    EXPECT_FALSE(FolderFree(scratch.win("a\\data")));
    CloseHandle(other);

    ASSERT_EQ(LockDataFolder(), DataFolderLocked);
    EXPECT_TRUE(FolderFree(scratch.win("a\\data")));
    EXPECT_FALSE(FolderFree(scratch.win("b\\data")));
    EXPECT_TRUE(RemoveDirectoryA(scratch.win("a\\data").c_str())) << "the old folder can go once let go";
}

TEST_F(DataFolderLock, AFolderThatCannotBeMadeIsNotLockedAndDoesNotStopTheProgram)
{
    // baseFolder "a" does not exist: its data folder cannot be made one level down.
    EXPECT_EQ(LockDataFolder(), DataFolderNotLocked);
    EXPECT_FALSE(PosixExists(scratch.posix("a")));
}

// The program folder as a test leaves it: every file's name and bytes.
std::map<std::string, std::string> Snapshot(const std::string& posixFolder)
{
    std::map<std::string, std::string> files;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(posixFolder)) {
        std::string name = entry.path().string().substr(posixFolder.size());
        files[name] = entry.is_regular_file() ? ReadFileBytes(entry.path().string()) : "<folder>";
    }
    return files;
}

// Run in a child process: this test program as one copy of the program, whose program folder
// is the child's argument. The holder keeps its main window open until it is killed.
void RunAsCopy(const std::string& role)
{
    const std::string programFolder = ChildArgument();
    SetModuleFileNameForTests((programFolder + "\\tomelog").c_str());
    SetShellAutomation(true);
    bool opened = false;
    size_t discs = 0;
    OnDialogOpen("MAIN_DLG", [&](HWND dialog) {
        opened = true;
        discs = CatalogueRoot.discs.size();
        if (role == "holder") {
            fputs("holder-ready\n", stderr);
            for (;;)
                pause();
        }
        PressKey(dialog, VK_ESCAPE);
    });
    int code = RunProgram(nullptr);
    if (role == "refused") {
        EXPECT_EQ(code, 1);
        EXPECT_FALSE(opened);
        EXPECT_EQ(RecordedMessageTexts(), std::vector<std::string>{InUseWarning(programFolder)});
    } else {
        EXPECT_EQ(code, 0);
        EXPECT_TRUE(opened);
        EXPECT_EQ(discs, 1u);
        EXPECT_TRUE(RecordedMessageTexts().empty());
    }
}

TEST(StartUp, ASecondCopyOnTheSameDataFolderIsRefusedAndTouchesNothing)
{
    const char* const self = "StartUp.ASecondCopyOnTheSameDataFolderIsRefusedAndTouchesNothing";
    if (!ChildRole().empty()) {
        RunAsCopy(ChildRole());
        return;
    }
    ScratchFolder program, logs;
    MakePosixFolder(program.posix("data"));
    WriteFileBytes(program.posix("tomelog.ini"), "[OPT]\r\nReadOpt1=1 0 512\r\n");
    WriteFileBytes(program.posix("Tomelog000tmp.txt"), "the report the first copy shows");
    WriteFileBytes(program.posix("data/tomelog.bm"), std::string("Tomelog") + std::string(2, '\0') + Le32(0) + Le32(1) +
                                                         Le32(1) + "t" + Le32(8) + "0000.cpf" + std::string(2, '\0') +
                                                         Le32(0));
    WriteFileBytes(program.posix("data/0000.cpf"), "listing of the disc");

    auto start = [&](const char* role) {
        return StartChildTest(self, role, program.win(), logs.posix(std::string(role) + ".log"));
    };
    int holder = start("holder");
    ASSERT_GT(holder, 0);
    for (int waited = 0; ReadFileBytes(logs.posix("holder.log")).find("holder-ready") == std::string::npos; waited++) {
        ASSERT_LT(waited, 3000) << "the first copy did not open its main window within a minute\n"
                                << ReadFileBytes(logs.posix("holder.log"));
        usleep(20000);
    }
    // A listing the running copy has just registered and not yet saved in its index: a
    // second copy's clean-up would take it for an orphan.
    WriteFileBytes(program.posix("data/0001.cpf"), "new listing");
    const auto before = Snapshot(program.posix());

    int refused = start("refused");
    ASSERT_GT(refused, 0);
    EXPECT_EQ(WaitForChild(refused), 0) << ReadFileBytes(logs.posix("refused.log"));
    EXPECT_EQ(Snapshot(program.posix()), before);

    kill(holder, SIGKILL);
    EXPECT_EQ(WaitForChild(holder), 128 + SIGKILL);
    int next = start("next");
    ASSERT_GT(next, 0);
    EXPECT_EQ(WaitForChild(next), 0) << ReadFileBytes(logs.posix("next.log"));
    // The next copy ran whole: it saved its settings and removed its temporary file.
    EXPECT_NE(ReadFileBytes(program.posix("tomelog.ini")).find("TempFolder="), std::string::npos);
    EXPECT_FALSE(PosixExists(program.posix("Tomelog000tmp.txt")));
}

}  // namespace
