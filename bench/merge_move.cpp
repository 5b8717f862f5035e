// Benchmark: merging another catalogue of N discs (each with its listing) and moving a data
// folder of N listings, each against `cp -r` of the same files in the same run.
// Usage: bench_merge_move <scratch folder> [discs] [rounds]
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "app/start_up.h"
#include "base/data_folder.h"
#include "base/settings.h"
#include "bench/bench_listing.h"
#include "catalogue/catalogue.h"
#include "catalogue/index_file.h"
#include "listing/listing_file.h"
#include "listing/work_file.h"
#include "maintenance/merge.h"
#include "maintenance/options.h"
#include "platform/automation.h"

namespace {

using bench::Now;
using bench::TimeCommand;

// Kept with forward slashes for the shell commands; Win makes the backslash form for the program's
// own calls. main sets it before anything else uses it.
std::string scratchPosix;

// The program's form of a path below the scratch folder.
std::string Win(const std::string& relative)
{
    // With a scratch folder of /tmp/x, "pc2/data" becomes \tmp\x\pc2\data.
    std::string path = scratchPosix + "/" + relative;
    for (char& c : path)
        if (c == '/')
            c = '\\';
    return path;
}

// Ends the process, so callers need no error path of their own after a failed step.
void Fail(const char* what)
{
    std::fprintf(stderr, "%s failed\n", what);
    std::exit(1);
}

// One small listing of a disc (a folder and twenty files), written once and copied N times
// into the other computer's data folder, with an index naming them in 100 folders.
void MakeOtherCatalogue(int discs)
{
    std::system(("mkdir -p '" + scratchPosix + "/pc2/data' '" + scratchPosix + "/prog/data' '" + scratchPosix +
                 "/temp'").c_str());
    // Points the program at the other computer's folder, so the seed listing and the index land in
    // pc2. main calls InitProgramPaths again before each merge to get back to prog.
    std::snprintf(baseFolder, MAX_PATH, "%s", Win("pc2").c_str());
    std::snprintf(tempFolder, MAX_PATH, "%s", Win("temp").c_str());
    ForgetWorkFile();
    // Record 0 has the empty path and the directory attribute 0x10. Records 1 to 20 are files with
    // the archive attribute 0x20 and sizes from 1,000 to 20,000 bytes.
    for (int i = 0; i <= 20; ++i) {
        FileRecord record = {};
        char path[64];
        std::snprintf(path, sizeof path, i == 0 ? "" : "\\写真\\IMG_%04d.JPG", i);
        record.path = static_cast<char*>(std::calloc(std::strlen(path) + 1, 1));
        std::strcpy(record.path, path);
        record.info.dwFileAttributes = i == 0 ? 0x10 : 0x20;
        record.info.nFileSizeLow = 1000u * static_cast<unsigned>(i);
        if (!AppendRecord(&record, i == 0, PathDepth(path)))
            Fail("AppendRecord");
    }
    if (WriteListingFile("seed.cpf") != 1)
        Fail("WriteListingFile");
    ForgetWorkFile();
    // The copies are numbered from 0 with at least four digits, the same format the index below
    // uses, so each disc finds its listing. The seed is removed because no disc names it.
    std::string copies = "cd '" + scratchPosix + "/pc2/data' && for i in $(seq 0 " + std::to_string(discs - 1) +
                         "); do cp seed.cpf $(printf %04d.cpf $i); done && rm seed.cpf";
    if (std::system(copies.c_str()) != 0)
        Fail("copying the listings");
    ClearCatalogue();
    for (int f = 0; f < 100; ++f) {
        CatalogueFolder folder;
        folder.name = "棚 " + std::to_string(f);
        // Deals the discs out in steps of 100: folder 3 gets discs 3, 103, 203 and so on. 10,000
        // discs give 100 to a folder; fewer than 100 discs leave the later folders empty.
        for (int d = f; d < discs; d += 100) {
            DiscEntry disc;
            char name[16];
            std::snprintf(name, sizeof name, "%04d.cpf", d);
            disc.title = "ディスク " + std::to_string(d);
            disc.listingFile = name;
            folder.discs.push_back(disc);
        }
        CatalogueRoot.folders.push_back(folder);
    }
    // push_back stores a copy of the local folder, so the parent links are set only when the whole
    // tree is in place, and before it is saved.
    RelinkParents(CatalogueRoot, nullptr);
    if (SaveIndex() != 1)
        Fail("SaveIndex");
    ClearCatalogue();
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s <scratch folder> [discs] [rounds]\n", argv[0]);
        return 2;
    }
    scratchPosix = argv[1];
    const int discs = argc > 2 ? std::atoi(argv[2]) : 10000;
    const int rounds = argc > 3 ? std::atoi(argv[3]) : 3;
    SetShellAutomation(true);
    // Comes before InitProgramPaths, so that the paths are worked out for prog in the scratch
    // folder and not for the benchmark's own place.
    SetModuleFileNameForTests(Win("prog/tomelog").c_str());
    InitProgramPaths();
    MakeOtherCatalogue(discs);
    // Holds the opening quote only; each use adds the rest of the path and the closing quote.
    const std::string q = "'" + scratchPosix;

    double bestMerge = 1e9, bestMergeReference = 1e9, bestMove = 1e9, bestMoveReference = 1e9;
    for (int round = 0; round < rounds; ++round) {
        // Every round starts from an empty target, since the round before left its listings in
        // moved. ref has to go too: cp -r into an existing folder would copy to a subfolder of it.
        std::system(("rm -rf " + q + "/prog/data' " + q + "/moved' " + q + "/ref' && mkdir -p " + q + "/prog/data' " +
                     q + "/moved'").c_str());
        InitProgramPaths();
        ClearCatalogue();
        // Held across both the merge and the move, and released once the round's timings are
        // taken.
        if (LockDataFolder() != DataFolderLocked)
            Fail("LockDataFolder");

        // MergeCatalogue takes its source folder and the target's name from these globals, so they
        // are filled in before the clock starts.
        std::snprintf(mergeSourceFolder, MAX_PATH, "%s", Win("pc2/data").c_str());
        std::snprintf(mergeTargetName, MAX_PATH, "%s", "結合");
        double start = Now();
        if (MergeCatalogue(nullptr) != 1)
            Fail("MergeCatalogue");
        const double merge = Now() - start;
        const double mergeReference = TimeCommand("cp -r " + q + "/pc2/data' " + q + "/ref'");

        start = Now();
        // Moves what the merge has just put into the data folder, so the merge must come first.
        if (MoveDataFolder(nullptr, Win("moved").c_str(), false) != 1)
            Fail("MoveDataFolder");
        const double move = Now() - start;
        // ref still holds the merge's reference copy and is removed so that the new copy takes its
        // place.
        const double moveReference = TimeCommand("rm -rf " + q + "/ref' && cp -r " + q + "/moved/data' " + q + "/ref'");
        UnlockDataFolder();
        // Clears the setting after the move, so that the next round's InitProgramPaths starts from
        // prog again.
        WriteDataFolderSetting(nullptr);

        std::printf("round %d: merge %.3f s (cp -r %.3f s), move %.3f s (cp -r %.3f s)\n", round + 1, merge,
                    mergeReference, move, moveReference);
        // Each minimum is kept on its own, so the final ratios may set a merge or move from one
        // round against a cp from another.
        bestMerge = std::min(bestMerge, merge);
        bestMergeReference = std::min(bestMergeReference, mergeReference);
        bestMove = std::min(bestMove, move);
        bestMoveReference = std::min(bestMoveReference, moveReference);
    }
    std::printf("merge of %d discs: %.3f s, cp -r %.3f s, ratio %.2f\n", discs, bestMerge, bestMergeReference,
                bestMerge / bestMergeReference);
    std::printf("move of %d listings: %.3f s, cp -r %.3f s, ratio %.2f\n", discs + 1, bestMove, bestMoveReference,
                bestMove / bestMoveReference);
    return 0;
}
