// Benchmark: reading a generated tree of 100,000 files in 2,000 folders into a listing file
// as registration does it (ReadDiscWithProgress: the progress window open on the main window,
// the scan, then the compression; no thumbnails, no text heads), against
// `find <root> -printf '%s %T@ %p\n' | gzip -6` over the same tree in the same run.
// Usage: bench_register_tree <scratch folder> [files] [folders] [rounds]
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "app/progress.h"
#include "app/settings.h"
#include "listing/listing_file.h"
#include "bench/bench_listing.h"
#include "listing/work_file.h"
#include "registration/registration.h"

namespace {

INT_PTR CALLBACK OwnerProc(HWND, UINT message, WPARAM, LPARAM)
{
    return message == WM_INITDIALOG;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s <scratch folder> [files] [folders] [rounds]\n", argv[0]);
        return 2;
    }
    const std::string scratch = argv[1];
    const int files = argc > 2 ? std::atoi(argv[2]) : 100000;
    const int folders = argc > 3 ? std::atoi(argv[3]) : 2000;
    const int rounds = argc > 4 ? std::atoi(argv[4]) : 3;
    const std::string root = scratch + "/tree";

    std::printf("making %d files in %d folders under %s\n", files, folders, root.c_str());
    if (!bench::MakeFolderTree(root, files, folders)) {
        std::fprintf(stderr, "cannot make the tree\n");
        return 1;
    }
    bench::UseFolder(scratch);
    settings.makeThumbnails = 0;
    settings.captureTextHeads = 0;
    const std::string listing = scratch + "/data/0000.cpf";
    const std::string reference = "find '" + root + "' -printf '%s %T@ %p\\n' | gzip -6 > '" + scratch + "/find.gz'";
    bench::TimeCommand(reference);  // warms the cache for both

    HWND owner = CreateDialogParamA(nullptr, "MAIN_DLG", nullptr, OwnerProc, 0);
    if (!owner) {
        std::fprintf(stderr, "cannot open the main window\n");
        return 1;
    }
    ShowWindow(owner, SW_SHOW);
    const std::string drive = bench::ProgramName(root);
    DiscEntry entry;
    entry.listingFile = "0000.cpf";

    double bestRegister = 1e9, bestReference = 1e9, bestCompression = 1e9;
    int records = 0;
    for (int round = 0; round < rounds; ++round) {
        double start = bench::Now();
        int result = ReadDiscWithProgress(owner, entry, drive.c_str());
        double seconds = bench::Now() - start;
        records = workFile.recordCount;
        if (result != 1) {
            std::fprintf(stderr, "ReadDiscWithProgress failed after %d records\n", records);
            return 1;
        }
        // The compression's share: the work file still holds the scanned records.
        OpenProgress(owner);
        double compressStart = bench::Now();
        int compressed = WriteListingFile("0001.cpf");
        double compression = bench::Now() - compressStart;
        CloseProgress(owner);
        if (compressed != 1) {
            std::fprintf(stderr, "WriteListingFile failed\n");
            return 1;
        }
        double find = bench::TimeCommand(reference);
        std::printf("round %d: registration %.3f s (compression about %.3f s), find | gzip -6 %.3f s\n", round + 1,
                    seconds, compression, find);
        bestCompression = std::min(bestCompression, compression);
        bestRegister = std::min(bestRegister, seconds);
        bestReference = std::min(bestReference, find);
    }
    ForgetWorkFile();
    DestroyWindow(owner);
    std::printf("records %d (expected %d), listing %lld bytes, find.gz %lld bytes\n", records, files + folders + 1,
                static_cast<long long>(bench::FileSize(listing)),
                static_cast<long long>(bench::FileSize(scratch + "/find.gz")));
    std::printf("best registration %.3f s (compression about %.3f s), best find | gzip -6 %.3f s, ratio %.2f "
                "(goal: at most 2.00)\n", bestRegister, bestCompression, bestReference, bestRegister / bestReference);
    return 0;
}
