// The operations that change the data folder (a data folder move, a merge, an update and a
// registration), each killed at each of its file calls in turn, in a child process, on a
// fresh copy each time. After every kill the next start loads; every disc that was there is
// there with its title and listing, whole; nothing is named twice; no stray file remains;
// and the operation can be made again.
#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <iostream>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "app/start_up.h"
#include "base/data_folder.h"
#include "base/settings.h"
#include "browser/catalogue_view.h"
#include "maintenance/merge.h"
#include "maintenance/options.h"
#include "registration/registration.h"
#include "tests/browser/catalogue_fixture.h"
#include "tests/maintenance/maintenance_fixture.h"
#include "tests/scenarios/fault_sweep_fixture.h"
#include "tests/support/test_support.h"

namespace {

using maintenance_fixture::FilesIn;

const char TestName[] = "KillSweep.EveryKillEndsInTheOldStateOrTheNewOneWhole";

// The calls that change files: a kill before any of them is a kill at a moment that counts.
const char KillCalls[] =
    "CreateFileA,WriteFile,FlushFileBuffers,SetEndOfFile,CloseHandle,CopyFileA,MoveFileExA,DeleteFileA,"
    "CreateDirectoryA,RemoveDirectoryA,OpenFile,_lcreat,WritePrivateProfileStringA";

fixture::Folder Catalogue()
{
    return fixture::Folder{"", {{"一枚目", "0000.cpf", CdRom}, {"二枚目", "0001.cpf", Dvd}},
                           {fixture::Folder{"棚", {{"三枚目", "0002.cpf", Mo}, {"四枚目", "0003.cpf", Zip}}, {}}}};
}

// A run's folder, named both ways; the child is handed its POSIX path.
struct Place {
    std::string root;  // POSIX
    std::string posix(const std::string& name = "") const { return name.empty() ? root : root + "/" + name; }
    std::string win(const std::string& name) const
    {
        std::string path = posix(name);
        for (char& c : path)
            if (c == '/')
                c = '\\';
        return path;
    }
};

// The program folder prog, its settings and data, as a start-up fixes them.
void StartIn(const Place& run)
{
    SetModuleFileNameForTests(run.win("prog\\tomelog").c_str());
    InitProgramPaths();
    ReadSettings();
    std::snprintf(tempFolder, MAX_PATH, "%s", run.win("temp").c_str());
}

// prog with its data, an empty folder d to move to, another computer's data pc2 and a disc.
void MakeSeed(const Place& seed)
{
    for (const char* folder : {"prog", "prog/data", "temp", "d", "pc2", "pc2/data", "disc", "disc/sub"})
        MakePosixFolder(seed.posix(folder));
    std::snprintf(tempFolder, MAX_PATH, "%s", seed.win("temp").c_str());
    std::snprintf(baseFolder, MAX_PATH, "%s", seed.win("pc2").c_str());
    for (const char* name : {"0000.cpf", "0001.cpf"})
        fixture::WriteListing(name, {"\\他の.txt", std::string("\\") + name + ".txt"});
    WriteFileBytes(seed.posix("pc2/data/tomelog.bm"),
                   fixture::IndexBytes({"", {{"他 1", "0000.cpf", Dvd}}, {{"下", {{"他 2", "0001.cpf", Zip}}, {}}}}));
    std::snprintf(baseFolder, MAX_PATH, "%s", seed.win("prog").c_str());
    for (const char* name : {"0000.cpf", "0001.cpf", "0002.cpf", "0003.cpf"})
        fixture::WriteListing(name, {"\\readme.txt", std::string("\\") + name + ".txt"});
    WriteFileBytes(seed.posix("prog/data/tomelog.bm"), fixture::IndexBytes(Catalogue()));
    WriteFileBytes(seed.posix("disc/one.txt"), "one");
    WriteFileBytes(seed.posix("disc/sub/two.txt"), "two");
}

// Runs the main window with `actions` inside its loop, then closes it as the user does.
void InMainWindow(const std::function<void(HWND)>& actions)
{
    sweep::RunMainWindow([&](HWND main) {
        actions(main);
        ProcessPendingMessages();
    });
}

// Answers the registration dialog with a title and the run's disc.
void AnswerRegistration(const Place& run, const char* title)
{
    const std::string drive = run.win("disc");
    const std::string text = title;
    OnDialogOpen("TOUROKU_DLG", [drive, text](HWND d) {
        SetDlgItemTextA(d, 1014, text.c_str());
        SetDlgItemTextA(d, 1021, drive.c_str());
        ClickControl(d, IDOK);
    });
}

// One operation: what it does, started by `arm` (which starts the kill sweep) at its moment.
struct Operation {
    const char* name;
    std::function<bool(const Place& run, const std::function<void()>& arm)> run;
};

bool Move(const Place& run, const std::function<void()>& arm)
{
    arm();
    const bool moved = std::string(baseFolder) == run.win("d");
    return MoveDataFolder(nullptr, run.win(moved ? "prog" : "d").c_str(), moved) == 1;
}

bool Merge(const Place& run, const std::function<void()>& arm)
{
    LoadIndex();
    const std::string name = TopFolderNameExists("結合") ? "結合 2" : "結合";
    std::snprintf(mergeSourceFolder, MAX_PATH, "%s", run.win("pc2\\data").c_str());
    std::snprintf(mergeTargetName, MAX_PATH, "%s", name.c_str());
    arm();
    const bool merged = MergeCatalogue(nullptr) == 1;
    ClearCatalogue();
    return merged;
}

bool Update(const Place& run, const std::function<void()>& arm)
{
    InMainWindow([&](HWND main) {
        SendDlgItemMessageA(main, CatalogueTreeId, TVM_SELECTITEM, TVGN_CARET,
                            static_cast<LPARAM>(CatalogueRoot.discs[0].treeItem));
        AnswerRegistration(run, "一枚目");
        arm();
        ClickControl(main, 1025);
    });
    return RecordedMessageTexts().empty();
}

bool Register(const Place& run, const std::function<void()>& arm)
{
    InMainWindow([&](HWND main) {
        AnswerRegistration(run, "新しい");
        arm();
        ClickControl(main, 1003);
    });
    return RecordedMessageTexts().empty();
}

const Operation Operations[] = {{"move", Move}, {"merge", Merge}, {"update", Update}, {"registration", Register}};

const Operation& OperationNamed(const std::string& name)
{
    for (const Operation& operation : Operations)
        if (name == operation.name)
            return operation;
    return Operations[0];
}

// The discs of an index: "folder/…/title" with its listing file name.
void DiscsOf(const CatalogueFolder& folder, const std::string& place, std::multimap<std::string, std::string>& out)
{
    for (const DiscEntry& disc : folder.discs)
        out.emplace(place + disc.title, disc.listingFile);
    for (const CatalogueFolder& child : folder.folders)
        DiscsOf(child, place + child.name + "/", out);
}

// The next start after a kill: the interrupted move finished or undone, an update's leftovers
// removed, the main window opened (its index loaded, orphan listings removed) and closed.
void NextStart(const Place& run)
{
    ResetShellAutomation();
    SetShellAutomation(true);
    StartIn(run);
    ASSERT_NE(LockDataFolder(), DataFolderInUse);
    FinishInterruptedMove();
    ASSERT_NE(LockDataFolder(), DataFolderInUse);
    RemoveUpdateLeftovers();
    InMainWindow([](HWND) {});
}

// Every disc of before is there with its title, folder and listing, every listing named once
// and expanding, and the data folders hold nothing else.
void ExpectWhole(const Place& run, const std::multimap<std::string, std::string>& before, const std::string& what)
{
    const bool moved = std::string(baseFolder) == run.win("d");
    const std::string data = run.posix(moved ? "d/data" : "prog/data");
    CatalogueFolder root;
    ASSERT_TRUE(sweep::ParseIndex(data + "/tomelog.bm", root)) << what;
    std::multimap<std::string, std::string> discs;
    DiscsOf(root, "", discs);
    for (const auto& [title, listing] : before) {
        auto range = discs.equal_range(title);
        bool found = false;
        for (auto it = range.first; it != range.second; ++it)
            found = found || it->second == listing;
        EXPECT_TRUE(found) << what << ": " << title << " (" << listing << ") is gone";
    }
    const sweep::DataState state = sweep::ReadDataState(data);
    std::set<std::string> expected = {"tomelog.bm"};
    for (const std::string& name : state.names) {
        EXPECT_TRUE(expected.insert(sweep::FoldedName(name)).second) << what << ": " << name << " named twice";
        EXPECT_TRUE(state.listings.count(name)) << what << ": " << name << " does not expand";
    }
    std::set<std::string> files;
    for (const auto& [name, bytes] : FilesIn(data))
        files.insert(sweep::FoldedName(name));
    EXPECT_EQ(files, expected) << what << ": the data folder holds other files";
    EXPECT_TRUE(FilesIn(run.posix(moved ? "prog/data" : "d/data")).empty()) << what << ": the other place holds files";
    EXPECT_FALSE(PosixExists(run.posix("prog/tomelog.mv"))) << what;
}

TEST(KillSweep, EveryKillEndsInTheOldStateOrTheNewOneWhole)
{
    if (!ChildRole().empty()) {
        // The argument: the fault point to die at, then the run's folder (POSIX).
        const std::string argument = ChildArgument();
        const size_t space = argument.find(' ');
        const long long point = std::stoll(argument.substr(0, space));
        const Place run{argument.substr(space + 1)};
        SetShellAutomation(true);
        StartIn(run);
        ASSERT_EQ(LockDataFolder(), DataFolderLocked);
        const std::string disc = run.posix("disc");
        OperationNamed(ChildRole()).run(run, [&] {
            FaultSweepPoints(KillCalls, point, disc.c_str());
            FaultKillAtSweepPoint(true);
        });
        return;
    }

    ScratchFolder scratch;
    const Place seed{scratch.posix("seed")};
    MakePosixFolder(seed.posix());
    MakeSeed(seed);
    CatalogueFolder seedRoot;
    ASSERT_TRUE(sweep::ParseIndex(seed.posix("prog/data/tomelog.bm"), seedRoot));
    std::multimap<std::string, std::string> before;
    DiscsOf(seedRoot, "", before);
    std::remove(seed.posix("prog/data/tomelog.bm.check").c_str());

    for (const Operation& operation : Operations) {
        SCOPED_TRACE(operation.name);
        // The points of the whole operation, counted in this process.
        const Place counting{scratch.posix(std::string("counting-") + operation.name)};
        sweep::CopyTree(seed.posix(), counting.posix());
        ResetShellAutomation();
        SetShellAutomation(true);
        StartIn(counting);
        ASSERT_EQ(LockDataFolder(), DataFolderLocked);
        const std::string disc = counting.posix("disc");
        ASSERT_TRUE(operation.run(counting, [&] { FaultSweepPoints(KillCalls, 0, disc.c_str()); }));
        const long long points = FaultPointsCounted();
        FaultReset();
        UnlockDataFolder();
        ASSERT_GT(points, 3);

        int oldState = 0, newState = 0;
        const Place run{scratch.posix("run")};
        for (long long point = 1; point <= points + 1; ++point) {
            const std::string what = std::string(operation.name) + " killed at point " + std::to_string(point);
            sweep::CopyTree(seed.posix(), run.posix());
            const int pid = StartChildTest(TestName, operation.name, std::to_string(point) + " " + run.posix(),
                                           scratch.posix("child.log"));
            ASSERT_GT(pid, 0);
            const int status = WaitForChild(pid);
            EXPECT_TRUE(point <= points ? status == 128 + 9 : status == 0)
                << what << ": " << status << "\n" << ReadFileBytes(scratch.posix("child.log"));

            NextStart(run);
            ExpectWhole(run, before, what);
            const bool moved = std::string(baseFolder) == run.win("d");
            const bool changed = moved || FilesIn(run.posix("prog/data")) != FilesIn(seed.posix("prog/data"));
            (changed ? newState : oldState)++;

            // And the operation can be made again.
            ResetShellAutomation();
            SetShellAutomation(true);
            EXPECT_TRUE(operation.run(run, [] {})) << what << ": not again";
            UnlockDataFolder();
            SetModuleFileNameForTests(nullptr);
        }
        std::cout << "[  KILLS   ] " << operation.name << " killed at each of its " << points << " file calls: "
                  << oldState << " left the old catalogue, " << newState << " a changed one" << std::endl;
    }
}

}  // namespace
