// Fault sweeps over every write of the operations that change the data folder: each runs
// once counting its fault points, then once for each point with exactly that call failing,
// on a fresh copy of the same program folder. After every run the index must be the old one
// or the program's catalogue and load, every listing it names must expand, none may be named
// twice, no listing of the old index may be lost, and a run that did not do everything must
// have told the user.
#include <gtest/gtest.h>

#include <cstdio>
#include <iostream>
#include <string>
#include <vector>

#include "app/start_up.h"
#include "base/data_folder.h"
#include "base/progress.h"
#include "base/settings.h"
#include "browser/catalogue_view.h"
#include "maintenance/options.h"
#include "registration/registration.h"
#include "tests/browser/catalogue_fixture.h"
#include "tests/scenarios/fault_sweep_fixture.h"

namespace {

using namespace fixture;
using namespace sweep;

// The catalogue of the program folder: a disc in the root, two in a folder, a gap at 0002.
Folder Ours()
{
    return Folder{"", {{"一", "0000.cpf", CdRom}}, {Folder{"写真", {{"二", "0001.cpf", Mo}, {"三", "0003.cpf", Dvd}}, {}}}};
}

// Another computer's catalogue, for the merge.
Folder Theirs()
{
    return Folder{"", {{"他 1", "0000.cpf", Dvd}, {"他 2", "0001.cpf", Zip}}, {Folder{"下", {{"他 3", "0005.cpf", Floppy}}, {}}}};
}

int FailuresSoFar()
{
    return ::testing::UnitTest::GetInstance()->current_test_info()->result()->total_part_count();
}

std::string PosixOf(const char* win)
{
    std::string posix = win;
    for (char& c : posix)
        if (c == '\\')
            c = '/';
    return posix;
}

class FaultSweep : public ::testing::Test {
protected:
    void SetUp() override
    {
        StartRecordedAutomation();
        FaultReset();
        MakePosixFolder(scratch.posix("temp"));
        std::snprintf(tempFolder, MAX_PATH, "%s", scratch.win("temp").c_str());
        settings.makeThumbnails = 0;
        settings.captureTextHeads = 1;
        settings.textHeadBytes = 64;
        std::snprintf(settings.textExtensions, MAX_PATH, "%s", "txt;;");

        // The program folder and another computer's data folder, as every run starts.
        for (const char* folder : {"seed/prog/data", "seed/pc2/data", "seed/d"})
            MakePosixFolder(scratch.posix(folder));
        UseBase("seed/pc2");
        for (const char* name : {"0000.cpf", "0001.cpf", "0005.cpf"})
            WriteListing(name, {"\\readme.txt", std::string("\\") + name + ".txt"});
        WriteFileBytes(scratch.posix("seed/pc2/data/tomelog.bm"), IndexBytes(Theirs()));
        UseBase("seed/prog");
        WriteListing("0000.cpf", {"\\一.txt"});
        WriteListing("0001.cpf", {"\\二.jpg", "\\表.txt"});
        WriteListing("0003.cpf", {"\\三.txt"});
        WriteFileBytes(scratch.posix("seed/prog/data/tomelog.bm"), IndexBytes(Ours()));

        // The disc to read, outside the copied folder so its times stay the same: Shift-JIS
        // names (表 and ソ end in 0x5C), a text head, a deeper folder.
        const std::string disc = scratch.posix("disc");
        MakePosixFolder(disc + Utf8(u8"/表/ソフト"));
        WriteFileBytes(disc + "/readme.txt", "hello\r\n");
        WriteFileBytes(disc + "/data.bin", std::string(3000, 'x'));
        WriteFileBytes(disc + Utf8(u8"/表/ソフト/読んで.txt"), "abc");
        ClearCatalogue();
        ForgetWorkFile();
    }
    void TearDown() override
    {
        FaultReset();
        UnlockDataFolder();
        ResetShellAutomation();
        ClearDialogCallbacks();
        ClearCatalogue();
        ForgetWorkFile();
        ForgetSelection();
    }

    void UseBase(const std::string& name) { std::snprintf(baseFolder, MAX_PATH, "%s", scratch.win(name).c_str()); }

    // A fresh copy of the seed, the program's folders pointed at it, nothing in memory.
    void Fresh()
    {
        CopyTree(scratch.posix("seed"), scratch.posix("run"));
        std::snprintf(programFolder, MAX_PATH, "%s", scratch.win("run\\prog").c_str());
        std::snprintf(settingsPath, MAX_PATH, "%s", scratch.win("run\\prog\\tomelog.ini").c_str());
        std::snprintf(helpPath, MAX_PATH, "%s", scratch.win("run\\prog\\Tomelog.hlp").c_str());
        UseBase("run\\prog");
        std::snprintf(lastReadPath, MAX_PATH, "%s", scratch.win("disc").c_str());
        lastMediaType = CdRom;
        cancelRequested = 0;
        ClearCatalogue();
        ForgetWorkFile();
        ResetShellAutomation();
        SetShellAutomation(true);
        FaultReset();
    }

    static DataState DataNow() { return ReadDataState(PosixOf(baseFolder) + "/data"); }

    // The next start loads the index and cleans up without a word and without losing a listing.
    void ExpectNextStartKeepsEverything(const DataState& closed)
    {
        ResetShellAutomation();
        SetShellAutomation(true);
        LoadIndex();
        RemoveOrphanListings();
        ClearCatalogue();
        EXPECT_EQ(MessageTexts(), std::vector<std::string>{}) << "at the next start";
        DataState started = DataNow();
        EXPECT_EQ(started.indexBytes, closed.indexBytes) << "at the next start";
        EXPECT_EQ(started.listings, closed.listings) << "at the next start";
    }

    // One run in the main window: `start` opens the operation (answering its dialogs) while
    // the sweep counts, with point failAt failing.
    RunResult InMainWindow(long long failAt, const std::function<void(HWND)>& start,
                           const std::function<void()>& prepare = {})
    {
        Fresh();
        if (prepare)
            prepare();
        RunResult result;
        RunMainWindow([&](HWND main) {
            ResetShellAutomation();
            SetShellAutomation(true);
            FaultSweepPoints(SweepCalls, failAt, discFolder.c_str(), diskStaysFull);
            start(main);
            ProcessPendingMessages();
            FaultStopSweep();
            result.messages = MessageTexts();
            result.afterOperation = DataNow();
        });
        FaultReset();
        result.afterClose = DataNow();
        ExpectNextStartKeepsEverything(result.afterClose);
        return result;
    }

    // The sweep: a run counting the points, then one run per point.
    void Sweep(const std::string& what, const std::function<RunResult(long long)>& runOnce,
                    bool changesData = true)
    {
        Fresh();
        const DataState old = DataNow();
        const RunResult reference = runOnce(0);
        const long long points = FaultPointsCounted();
        EXPECT_EQ(reference.messages, std::vector<std::string>{}) << what << " without faults";
        if (changesData) {
            EXPECT_TRUE(reference.afterClose.indexBytes != old.indexBytes || reference.afterClose.listings != old.listings)
                << what << " changed nothing";
        }
        int failingRuns = 0;
        for (long long n = 1; n <= points && failingRuns < 5; ++n) {
            const int failuresBefore = FailuresSoFar();
            RunResult run = runOnce(n);
            EXPECT_GE(FaultPointsCounted(), n) << what << ": point " << n << " was never reached";
            ExpectSound(run, old, reference, what + ", point " + std::to_string(n) + " of " + std::to_string(points));
            if (FailuresSoFar() != failuresBefore)
                ++failingRuns;
        }
        std::cout << "[  SWEEP   ] " << what << ": " << points << " fault points covered" << std::endl;
        RecordProperty((diskStaysFull ? "faultPointsDiskFull" : "faultPoints"), static_cast<int>(points));
        EXPECT_GT(points, 4) << what;
    }

    // Each point failing alone, then with every later point failing too.
    void SweepBoth(const std::string& what, const std::function<RunResult(long long)>& runOnce,
                   bool changesData = true)
    {
        diskStaysFull = false;
        Sweep(what, runOnce, changesData);
        diskStaysFull = true;
        Sweep(what + ", the disk staying full", runOnce, changesData);
    }

    ScratchFolder scratch;
    // Every point after the failing one fails too (a disk that stays full); else it fails alone.
    bool diskStaysFull = false;
    // The disc being read: its reads are the disc's, not the program's writes.
    const std::string discFolder = scratch.win("disc");
};

void AnswerRegistration(const char* title)
{
    std::string name = title;
    OnDialogOpen("TOUROKU_DLG", [name](HWND d) {
        ProcessPendingMessages();
        SetDlgItemTextA(d, 1014, name.c_str());
        SetDlgItemTextA(d, 1021, lastReadPath);
        ProcessPendingMessages();
        ClickControl(d, IDOK);
    });
}

TEST_F(FaultSweep, RegistrationOfANewDisc)
{
    SweepBoth("registration", [this](long long failAt) {
        return InMainWindow(failAt, [](HWND main) {
            AnswerRegistration("新しいディスク");
            ClickControl(main, 1003);
        });
    });
}

TEST_F(FaultSweep, UpdateOfARegisteredDisc)
{
    SweepBoth("update", [this](long long failAt) {
        return InMainWindow(failAt, [](HWND main) {
            SendDlgItemMessageA(main, CatalogueTreeId, TVM_SELECTITEM, TVGN_CARET,
                                static_cast<LPARAM>(CatalogueRoot.discs[0].treeItem));
            ProcessPendingMessages();
            AnswerRegistration("一");
            ClickControl(main, 1025);
        });
    });
}

TEST_F(FaultSweep, SaveOfTheIndex)
{
    SweepBoth("index save", [this](long long failAt) {
        Fresh();
        Folder changed = Ours();
        changed.folders[0].name = "写真と表";
        changed.folders[0].discs.pop_back();
        changed.folders.push_back(Folder{"空", {}, {Folder{"深い", {{"三", "0003.cpf", Dvd}}, {}}}});
        CatalogueRoot = ToModel(changed);
        RelinkParents(CatalogueRoot, nullptr);
        RunResult result;
        FaultSweepPoints(SweepCalls, failAt, nullptr, diskStaysFull);
        SaveIndex();
        FaultStopSweep();
        result.messages = MessageTexts();
        result.afterOperation = DataNow();
        FaultReset();
        SaveIndex();  // as the close does
        result.afterClose = DataNow();
        ExpectNextStartKeepsEverything(result.afterClose);
        ClearCatalogue();
        return result;
    });
}

TEST_F(FaultSweep, MergeOfAnotherDataFolder)
{
    const std::string source = scratch.win("run\\pc2\\data");
    SweepBoth("merge", [&](long long failAt) {
        return InMainWindow(failAt, [&](HWND main) {
            OnDialogOpen("JOIN_DLG", [&](HWND d) {
                SetDlgItemTextA(d, 1044, source.c_str());
                SetDlgItemTextA(d, 1046, "結合");
                ProcessPendingMessages();
                ClickControl(d, IDOK);
                ProcessPendingMessages();
            });
            ClickControl(main, 1043);
        });
    });
}

TEST_F(FaultSweep, MoveOfTheDataFolder)
{
    const std::string target = scratch.win("run\\d");
    SweepBoth("data folder move", [&](long long failAt) {
        RunResult result = InMainWindow(failAt, [&](HWND main) {
            OnDialogOpen("OPT_DLG", [&](HWND d) {
                ClickControl(d, 1049);
                ProcessPendingMessages();
                SetDlgItemTextA(d, 1021, target.c_str());
                ProcessPendingMessages();
                ClickControl(d, 1054);
                ProcessPendingMessages();
                if (IsWindowVisible(d))
                    PressCloseBox(d);
                ProcessPendingMessages();
            });
            ClickControl(main, 1047);
        }, [] { EXPECT_EQ(LockDataFolder(), DataFolderLocked); });
        // The setting leads the next start to the data.
        char stored[MAX_PATH];
        GetPrivateProfileStringA("OPT", "DataFolder", "", stored, MAX_PATH, settingsPath);
        std::string expected = std::string(baseFolder) == programFolder ? "" : baseFolder;
        if (result.messages.empty()) {
            EXPECT_EQ(std::string(stored), expected) << "point " << failAt;
        }
        if (failAt == 0) {
            EXPECT_EQ(std::string(baseFolder), target) << "the move without faults";
        }
        UnlockDataFolder();
        return result;
    }, false);
}

}  // namespace
