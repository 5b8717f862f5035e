// Benchmark: ScanPath over a generated tree of 100,000 files in 2,000 folders, as
// registration runs it (the progress window open on the main window, its text set per file
// and messages pumped between entries) and without a window, against
// `find <root> -printf '%s %T@ %p\n'` over the same tree in the same run, and against the
// floor: a plain POSIX walk making only the calls the scan cannot do without (bench::FloorWalk),
// which shows how close to find this machine lets any scan come.
// Usage: bench_scan_tree <scratch folder> [files] [folders] [rounds]
//        bench_scan_tree --make <root> [files] [folders]   (the tree alone)
//        bench_scan_tree --scan <root> <temp folder> [--window]
//                                                           (one scan, without the progress
//                                                            window unless asked, for counting
//                                                            its system calls)
//        bench_scan_tree --floor <root>                     (one floor walk, likewise)
#include <sys/stat.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "base/progress.h"
#include "base/settings.h"
#include "bench/bench_listing.h"
#include "listing/work_file.h"
#include "registration/scanner.h"

namespace {

INT_PTR CALLBACK OwnerProc(HWND, UINT message, WPARAM, LPARAM)
{
    return message == WM_INITDIALOG;
}

// One scan from scanRoot into a fresh work file, with the progress window open on `owner`
// when it is not null; the seconds it took, or a negative figure when it failed.
double TimeScan(HWND owner, int* records)
{
    ForgetWorkFile();
    cancelRequested = 0;
    double start = bench::Now();
    if (owner)
        OpenProgress(owner);
    int result = ScanPath(scanRoot, 0);
    if (owner)
        CloseProgress(owner);
    double seconds = bench::Now() - start;
    *records = workFile.recordCount;
    return result == 1 ? seconds : -1.0;
}

// One scan of an existing tree, without a window and without find: what strace counts.
int ScanOnce(const std::string& root, const std::string& temp, bool window)
{
    std::strcpy(tempFolder, bench::ProgramName(temp).c_str());
    std::strcpy(scanRoot, bench::ProgramName(root).c_str());
    settings.makeThumbnails = 0;
    settings.captureTextHeads = 0;
    HWND owner = window ? CreateDialogParamA(nullptr, "MAIN_DLG", nullptr, OwnerProc, 0) : nullptr;
    PumpMessages();  // Qt is up before the scan, as it is when a user starts one
    int records = 0;
    double seconds = TimeScan(owner, &records);
    ForgetWorkFile();
    if (owner)
        DestroyWindow(owner);
    if (seconds < 0) {
        std::fprintf(stderr, "ScanPath failed after %d records\n", records);
        return 1;
    }
    std::printf("records %d in %.3f s\n", records, seconds);
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc >= 3 && std::strcmp(argv[1], "--make") == 0) {
        int files = argc > 3 ? std::atoi(argv[3]) : 100000;
        int folders = argc > 4 ? std::atoi(argv[4]) : 2000;
        return bench::MakeFolderTree(argv[2], files, folders) ? 0 : 1;
    }
    if (argc >= 4 && std::strcmp(argv[1], "--scan") == 0)
        return ScanOnce(argv[2], argv[3], argc >= 5 && std::strcmp(argv[4], "--window") == 0);
    if (argc >= 3 && std::strcmp(argv[1], "--floor") == 0) {
        long entries = 0;
        double seconds = bench::FloorWalk(argv[2], &entries);
        std::printf("floor walk: %ld entries in %.3f s\n", entries, seconds);
        return 0;
    }
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s <scratch folder> [files] [folders] [rounds]\n", argv[0]);
        return 2;
    }
    const std::string scratch = argv[1];
    const int files = argc > 2 ? std::atoi(argv[2]) : 100000;
    const int folders = argc > 3 ? std::atoi(argv[3]) : 2000;
    const int rounds = argc > 4 ? std::atoi(argv[4]) : 3;
    const std::string root = scratch + "/tree";
    const std::string temp = scratch + "/temp";

    std::printf("making %d files in %d folders under %s\n", files, folders, root.c_str());
    if (!bench::MakeFolderTree(root, files, folders) || mkdir(temp.c_str(), 0755) != 0) {
        std::fprintf(stderr, "cannot make the tree\n");
        return 1;
    }

    std::strcpy(tempFolder, bench::ProgramName(temp).c_str());
    std::strcpy(scanRoot, bench::ProgramName(root).c_str());
    settings.makeThumbnails = 0;
    settings.captureTextHeads = 0;

    const std::string findCommand = "find '" + root + "' -printf '%s %T@ %p\\n' > /dev/null";
    if (std::system(findCommand.c_str()) != 0) {  // warms the cache for both
        std::fprintf(stderr, "find failed\n");
        return 1;
    }
    HWND owner = CreateDialogParamA(nullptr, "MAIN_DLG", nullptr, OwnerProc, 0);
    if (!owner) {
        std::fprintf(stderr, "cannot open the main window\n");
        return 1;
    }
    PumpMessages();  // shows the main window before the clock starts

    double bestBare = 1e9, bestWindow = 1e9, bestFind = 1e9, bestFloor = 1e9;
    int records = 0;
    long floorEntries = 0;
    for (int round = 0; round < rounds; ++round) {
        double bare = TimeScan(nullptr, &records);
        double window = bare < 0 ? bare : TimeScan(owner, &records);
        if (window < 0) {
            std::fprintf(stderr, "ScanPath failed after %d records\n", records);
            return 1;
        }
        double find = bench::TimeCommand(findCommand);
        double floor = bench::FloorWalk(root, &floorEntries);
        std::printf("round %d: ScanPath %.3f s without a window, %.3f s with the progress window, "
                    "find %.3f s, floor %.3f s\n", round + 1, bare, window, find, floor);
        bestBare = std::min(bestBare, bare);
        bestWindow = std::min(bestWindow, window);
        bestFind = std::min(bestFind, find);
        bestFloor = std::min(bestFloor, floor);
    }
    ForgetWorkFile();
    DestroyWindow(owner);
    std::printf("records %d (expected %d), floor walk entries %ld\n", records, files + folders + 1, floorEntries + 1);
    std::printf("best find %.3f s\n", bestFind);
    std::printf("best floor (readdir; per file openat, statx, flock, close) %.3f s, ratio to find %.2f\n", bestFloor,
                bestFloor / bestFind);
    std::printf("best ScanPath without a window %.3f s, ratio %.2f, to the floor %.2f\n", bestBare,
                bestBare / bestFind, bestBare / bestFloor);
    std::printf("best ScanPath with the progress window %.3f s, ratio %.2f (aim: at most 2.00), to the floor %.2f\n",
                bestWindow, bestWindow / bestFind, bestWindow / bestFloor);
    return 0;
}
