// The index save of a large catalogue killed (SIGKILL) at random moments, in child processes:
// whenever the program dies, the index on disk is the old one or the new one, whole.
#include <gtest/gtest.h>

#include <signal.h>
#include <time.h>
#include <unistd.h>

#include <cstdio>
#include <iostream>
#include <random>
#include <string>

#include "base/settings.h"
#include "catalogue/catalogue.h"
#include "catalogue/index_file.h"
#include "tests/scenarios/fault_sweep_fixture.h"
#include "tests/support/test_support.h"

namespace {

// <chrono> holds a "µs" literal that the program's character set cannot take.
long long MicrosecondsNow()
{
    timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return now.tv_sec * 1000000LL + now.tv_nsec / 1000;
}

constexpr int FolderCount = 2500;
constexpr int DiscsPerFolder = 2;
constexpr int Runs = 200;

// A catalogue of FolderCount folders of DiscsPerFolder discs each, every disc with its own
// listing; the new one renames every folder and moves the last disc of each to the root.
void BuildCatalogue(bool newOne)
{
    ClearCatalogue();
    int listing = 0;
    for (int f = 0; f < FolderCount; ++f) {
        CatalogueFolder folder;
        folder.name = (newOne ? "新しい棚 " : "棚 ") + std::to_string(f);
        for (int d = 0; d < DiscsPerFolder; ++d) {
            DiscEntry disc;
            disc.title = "ディスク " + std::to_string(listing);
            char name[16];
            std::snprintf(name, sizeof name, "%04d.cpf", listing++);
            disc.listingFile = name;
            disc.mediaType = static_cast<int16_t>(listing % 5);
            if (newOne && d == DiscsPerFolder - 1)
                CatalogueRoot.discs.push_back(disc);
            else
                folder.discs.push_back(disc);
        }
        CatalogueRoot.folders.push_back(folder);
    }
    RelinkParents(CatalogueRoot, nullptr);
}

// The file the child makes as its save starts, in the base folder (named as the program does).
std::string ReadyFile(std::string baseWin)
{
    for (char& c : baseWin)
        if (c == '\\')
            c = '/';
    return baseWin + "/ready";
}

TEST(SaveKill, AKilledSaveLeavesTheOldOrTheNewIndex)
{
    if (ChildRole() == "save") {
        std::snprintf(baseFolder, MAX_PATH, "%s", ChildArgument().c_str());
        BuildCatalogue(true);
        // The parent's clock starts here: the kill falls within the save or just after it.
        WriteFileBytes(ReadyFile(baseFolder), "");
        SaveIndex();
        return;
    }

    // Made here, not in a fixture: a killed child would leave its own behind.
    ScratchFolder scratch;
    const std::string ready = ReadyFile(scratch.win());
    std::snprintf(baseFolder, MAX_PATH, "%s", scratch.win().c_str());
    MakePosixFolder(scratch.posix("data"));
    for (int n = 0; n < FolderCount * DiscsPerFolder; ++n) {
        char name[32];
        std::snprintf(name, sizeof name, "data/%04d.cpf", n);
        WriteFileBytes(scratch.posix(name), "");
    }
    // Both indexes, and how long one save takes here.
    BuildCatalogue(true);
    const long long started = MicrosecondsNow();
    ASSERT_EQ(SaveIndex(), 1);
    const long long saveMicros = MicrosecondsNow() - started;
    const std::string newIndex = ReadFileBytes(scratch.posix("data/tomelog.bm"));
    BuildCatalogue(false);
    ASSERT_EQ(SaveIndex(), 1);
    ClearCatalogue();
    const std::string oldIndex = ReadFileBytes(scratch.posix("data/tomelog.bm"));
    for (const std::string* index : {&oldIndex, &newIndex}) {
        WriteFileBytes(scratch.posix("data/tomelog.bm"), *index);
        CatalogueFolder root;
        ASSERT_TRUE(sweep::ParseIndex(scratch.posix("data/tomelog.bm"), root));
        std::vector<std::string> names;
        sweep::ListingNames(root, names);
        ASSERT_EQ(names.size(), static_cast<size_t>(FolderCount * DiscsPerFolder));
        for (const std::string& name : names)
            ASSERT_TRUE(PosixExists(scratch.posix("data/" + name))) << name;
    }

    std::mt19937 random(20261220);
    std::uniform_int_distribution<long long> delay(0, saveMicros + saveMicros / 4);
    int oldFound = 0, newFound = 0;
    for (int run = 0; run < Runs; ++run) {
        WriteFileBytes(scratch.posix("data/tomelog.bm"), oldIndex);
        std::remove(ready.c_str());
        int pid = StartChildTest("SaveKill.AKilledSaveLeavesTheOldOrTheNewIndex", "save", scratch.win(),
                                 scratch.posix("child.log"));
        ASSERT_GT(pid, 0);
        const long long waitStart = MicrosecondsNow();
        while (!PosixExists(ready) && MicrosecondsNow() - waitStart < 20000000)
            usleep(50);
        EXPECT_TRUE(PosixExists(ready)) << "run " << run << ": the child never started its save";
        usleep(static_cast<useconds_t>(delay(random)));
        kill(pid, SIGKILL);
        WaitForChild(pid);

        const std::string index = ReadFileBytes(scratch.posix("data/tomelog.bm"));
        if (index == oldIndex)
            ++oldFound;
        else if (index == newIndex)
            ++newFound;
        else
            ADD_FAILURE() << "run " << run << ": the index is neither the old nor the new one (" << index.size() << " bytes)";
    }
    std::cout << "[  KILLS   ] " << Runs << " saves of " << FolderCount << " folders and " << FolderCount * DiscsPerFolder
              << " discs (" << saveMicros << " us each) killed: " << oldFound << " left the old index, " << newFound
              << " the new one" << std::endl;
    RecordProperty("killsLeavingOld", oldFound);
    RecordProperty("killsLeavingNew", newFound);
}

}  // namespace
