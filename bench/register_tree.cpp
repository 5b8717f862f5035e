// Benchmark: reading a generated tree of 100,000 files in 2,000 folders into a listing file
// as registration does it (ReadDiscWithProgress: the progress window open on the main window,
// the scan, then the compression; no thumbnails, no text heads), against
// `find <root> -printf '%s %T@ %p\n' | gzip -6` over the same tree in the same run (two
// processes at once), and against the floor: the plain walk of bench::FloorWalk followed by
// the raw deflate at level 6 of the very records the listing stores, their CRC-32 and their
// writing (bench::DeflateFloor), one after the other as the program runs them. Beside the
// reference, the same two commands one after the other (find into a file, then gzip -6 of
// it) show how much of the reference is the two processes running at once, which a program
// of one thread cannot do.
// Usage: bench_register_tree <scratch folder> [files] [folders] [rounds]
//        bench_register_tree --register <root> <scratch folder>   (one registration of an
//                                                                  existing tree, for profiling)
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "base/progress.h"
#include "base/settings.h"
#include "bench/bench_listing.h"
#include "listing/listing_file.h"
#include "listing/work_file.h"
#include "registration/registration.h"

namespace {

INT_PTR CALLBACK OwnerProc(HWND, UINT message, WPARAM, LPARAM)
{
    return message == WM_INITDIALOG;
}

// One reading of the tree at root into <scratch>/data/0000.cpf, without a reference.
int RegisterOnce(const std::string& root, const std::string& scratch)
{
    bench::UseFolder(scratch);
    settings.makeThumbnails = 0;
    settings.captureTextHeads = 0;
    HWND owner = CreateDialogParamA(nullptr, "MAIN_DLG", nullptr, OwnerProc, 0);
    if (!owner)
        return 1;
    ShowWindow(owner, SW_SHOW);
    DiscEntry entry;
    entry.listingFile = "0000.cpf";
    double start = bench::Now();
    int result = ReadDiscWithProgress(owner, entry, bench::ProgramName(root).c_str());
    std::printf("registration %s: %d records in %.3f s\n", result == 1 ? "done" : "failed", workFile.recordCount,
                bench::Now() - start);
    ForgetWorkFile();
    DestroyWindow(owner);
    return result == 1 ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc >= 4 && std::strcmp(argv[1], "--register") == 0)
        return RegisterOnce(argv[2], argv[3]);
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
    const std::string sequential = "find '" + root + "' -printf '%s %T@ %p\\n' > '" + scratch + "/find.txt' && gzip -6 < '" +
                                   scratch + "/find.txt' > '" + scratch + "/find-sequential.gz'";

    HWND owner = CreateDialogParamA(nullptr, "MAIN_DLG", nullptr, OwnerProc, 0);
    if (!owner) {
        std::fprintf(stderr, "cannot open the main window\n");
        return 1;
    }
    ShowWindow(owner, SW_SHOW);
    const std::string drive = bench::ProgramName(root);
    DiscEntry entry;
    entry.listingFile = "0000.cpf";

    double bestRegister = 1e9, bestReference = 1e9, bestCompression = 1e9, bestFloor = 1e9, bestSequential = 1e9;
    int records = 0;
    std::vector<unsigned char> stored;  // the records as the listing stores them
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
        double findThenGzip = bench::TimeCommand(sequential);
        if (stored.empty())
            stored = bench::StoredRecords(listing, DiscListingHeaderSize);
        long entries = 0;
        uLong crc = 0;
        double walk = bench::FloorWalk(root, &entries);
        double deflated = bench::DeflateFloor(stored, scratch + "/floor.z", &crc);
        if (stored.empty() || deflated < 0) {
            std::fprintf(stderr, "the floor's compression failed\n");
            return 1;
        }
        std::printf("round %d: registration %.3f s (compression about %.3f s), find | gzip -6 %.3f s, "
                    "find then gzip -6 %.3f s, floor %.3f s (walk %.3f s, deflate %.3f s)\n",
                    round + 1, seconds, compression, find, findThenGzip, walk + deflated, walk, deflated);
        bestCompression = std::min(bestCompression, compression);
        bestRegister = std::min(bestRegister, seconds);
        bestReference = std::min(bestReference, find);
        bestSequential = std::min(bestSequential, findThenGzip);
        bestFloor = std::min(bestFloor, walk + deflated);
    }
    ForgetWorkFile();
    DestroyWindow(owner);
    std::printf("records %d (expected %d), listing %lld bytes of %zu record bytes, find.gz %lld bytes\n", records,
                files + folders + 1, static_cast<long long>(bench::FileSize(listing)), stored.size(),
                static_cast<long long>(bench::FileSize(scratch + "/find.gz")));
    std::printf("best floor (the floor walk, then deflate -6 of the record bytes) %.3f s, ratio to find | gzip -6 %.2f\n",
                bestFloor, bestFloor / bestReference);
    std::printf("best registration %.3f s (compression about %.3f s), best find | gzip -6 %.3f s, ratio %.2f "
                "(aim: at most 2.00), to the floor %.2f\n", bestRegister, bestCompression, bestReference,
                bestRegister / bestReference, bestRegister / bestFloor);
    std::printf("best find, then gzip -6 of its output (one process at a time) %.3f s: registration %.2f times it, "
                "the floor %.2f times it\n",
                bestSequential, bestRegister / bestSequential, bestFloor / bestSequential);
    return 0;
}
