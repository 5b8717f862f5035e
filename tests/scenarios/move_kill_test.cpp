// The data folder move killed at each of its file calls in turn, in a child process, on a
// fresh copy each time: the next start ends in the old place or the new one, whole, with no
// stray file, and the move can be made again.
#include <gtest/gtest.h>

#include <cstdio>
#include <iostream>
#include <map>
#include <string>
#include <vector>

#include "app/settings.h"
#include "app/start_up.h"
#include "maintenance/options.h"
#include "tests/browser/catalogue_fixture.h"
#include "tests/maintenance/maintenance_fixture.h"
#include "tests/scenarios/fault_sweep_fixture.h"
#include "tests/support/test_support.h"

namespace {

using maintenance_fixture::FilesIn;

const char TestName[] = "MoveKill.EveryKillEndsInTheOldPlaceOrTheNewOneWhole";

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

void MakeSeed(const ScratchFolder& seed)
{
    for (const char* folder : {"prog", "prog/data", "temp", "d"})
        MakePosixFolder(seed.posix(folder));
    std::snprintf(baseFolder, MAX_PATH, "%s", seed.win("prog").c_str());
    std::snprintf(tempFolder, MAX_PATH, "%s", seed.win("temp").c_str());
    for (const char* name : {"0000.cpf", "0001.cpf", "0002.cpf", "0003.cpf"})
        fixture::WriteListing(name, {"\\readme.txt", std::string("\\") + name + ".txt"});
    WriteFileBytes(seed.posix("prog/data/tomelog.bm"), fixture::IndexBytes(Catalogue()));
}

TEST(MoveKill, EveryKillEndsInTheOldPlaceOrTheNewOneWhole)
{
    if (ChildRole() == "move") {
        // The argument: the fault point to die at, then the run's folder (POSIX).
        const std::string argument = ChildArgument();
        const size_t space = argument.find(' ');
        const long long point = std::stoll(argument.substr(0, space));
        const Place run{argument.substr(space + 1)};
        SetShellAutomation(true);
        StartIn(run);
        ASSERT_EQ(LockDataFolder(), DataFolderLocked);
        FaultSweepPoints(sweep::SweepCalls, point);
        FaultKillAtSweepPoint(true);
        MoveDataFolder(nullptr, run.win("d").c_str(), false);
        return;
    }

    ScratchFolder seed;
    MakeSeed(seed);
    const sweep::DataState before = sweep::ReadDataState(seed.posix("prog/data"));
    ASSERT_TRUE(before.indexValid);
    ASSERT_EQ(before.listings.size(), 4u);

    // The points of one whole move.
    ScratchFolder scratch;
    const Place counting{scratch.posix("counting")};
    sweep::CopyTree(seed.posix(), counting.posix());
    StartIn(counting);
    SetShellAutomation(true);
    ASSERT_EQ(LockDataFolder(), DataFolderLocked);
    FaultSweepPoints(sweep::SweepCalls, 0);
    ASSERT_EQ(MoveDataFolder(nullptr, counting.win("d").c_str(), false), 1);
    const long long points = FaultPointsCounted();
    FaultReset();
    UnlockDataFolder();
    ASSERT_GT(points, 10);

    const Place run{scratch.posix("run")};
    int oldPlace = 0, newPlace = 0;
    for (long long point = 1; point <= points + 1; ++point) {
        SCOPED_TRACE("killed at point " + std::to_string(point));
        sweep::CopyTree(seed.posix(), run.posix());
        const int pid = StartChildTest(TestName, "move", std::to_string(point) + " " + run.posix(), scratch.posix("child.log"));
        ASSERT_GT(pid, 0);
        const int status = WaitForChild(pid);
        EXPECT_TRUE(point <= points ? status == 128 + 9 : status == 0) << status;

        // The next start.
        ResetShellAutomation();
        SetShellAutomation(true);
        StartIn(run);
        ASSERT_NE(LockDataFolder(), DataFolderInUse);
        FinishInterruptedMove();
        ASSERT_NE(LockDataFolder(), DataFolderInUse);
        const bool moved = std::string(baseFolder) == run.win("d");
        EXPECT_TRUE(moved || std::string(baseFolder) == run.win("prog")) << baseFolder;
        (moved ? newPlace : oldPlace)++;

        const sweep::DataState after = sweep::ReadDataState(run.posix(moved ? "d/data" : "prog/data"));
        EXPECT_EQ(after.indexBytes, before.indexBytes);
        EXPECT_EQ(after.listings, before.listings);
        EXPECT_TRUE(FilesIn(run.posix(moved ? "prog/data" : "d/data")).empty());
        EXPECT_FALSE(PosixExists(run.posix("prog/tomelog.mv")));

        // And the move can be made again, there or back.
        EXPECT_EQ(MoveDataFolder(nullptr, run.win(moved ? "prog" : "d").c_str(), moved), 1);
        EXPECT_EQ(sweep::ReadDataState(run.posix(moved ? "prog/data" : "d/data")).listings, before.listings);
        UnlockDataFolder();
        SetModuleFileNameForTests(nullptr);
    }
    std::cout << "[  KILLS   ] a move of " << before.listings.size() + 1 << " files killed at each of its " << points
              << " file calls: " << oldPlace << " left the old place, " << newPlace << " the new one" << std::endl;
    EXPECT_GT(oldPlace, 0);
    EXPECT_GT(newPlace, 0);
}

}  // namespace
