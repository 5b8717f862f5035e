// Benchmark: ScanPath over a generated tree of 100,000 files in 2,000 folders, against
// `find <root> -printf '%s %T@\n'` over the same tree in the same run.
// Usage: bench_scan_tree <scratch folder> [files] [folders] [rounds]
#include <sys/stat.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "app/progress.h"
#include "app/settings.h"
#include "bench/bench_listing.h"
#include "listing/scanner.h"
#include "listing/work_file.h"

namespace {

bool MakeTree(const std::string& root, int files, int folders)
{
    if (mkdir(root.c_str(), 0755) != 0)
        return false;
    // Folders two levels deep: 50 top folders, the rest spread below them.
    int top = folders < 50 ? folders : 50;
    std::string paths[2048];
    int made = 0;
    char name[64];
    for (int i = 0; i < top && made < folders; ++i) {
        std::snprintf(name, sizeof name, "/dir%03d", i);
        paths[made] = root + name;
        if (mkdir(paths[made].c_str(), 0755) != 0)
            return false;
        ++made;
    }
    for (int i = 0; made < folders && made < 2048; ++i) {
        std::snprintf(name, sizeof name, "/sub%04d", i);
        paths[made] = paths[i % top] + name;
        if (mkdir(paths[made].c_str(), 0755) != 0)
            return false;
        ++made;
    }
    char content[256];
    std::memset(content, 'x', sizeof content);
    for (int i = 0; i < files; ++i) {
        std::snprintf(name, sizeof name, "/file%06d.%s", i, i % 3 ? "txt" : "jpg");
        std::string path = paths[i % made] + name;
        int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (fd < 0)
            return false;
        ssize_t wrote = write(fd, content, static_cast<size_t>(i % 256));
        close(fd);
        if (wrote < 0)
            return false;
    }
    return true;
}

} // namespace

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
    const std::string temp = scratch + "/temp";

    std::printf("making %d files in %d folders under %s\n", files, folders, root.c_str());
    if (!MakeTree(root, files, folders) || mkdir(temp.c_str(), 0755) != 0) {
        std::fprintf(stderr, "cannot make the tree\n");
        return 1;
    }

    std::strcpy(tempFolder, bench::ProgramName(temp).c_str());
    std::strcpy(scanRoot, bench::ProgramName(root).c_str());
    settings.makeThumbnails = 0;
    settings.captureTextHeads = 0;

    const std::string findCommand = "find '" + root + "' -printf '%s %T@\\n' > /dev/null";
    if (std::system(findCommand.c_str()) != 0) {  // warms the cache for both
        std::fprintf(stderr, "find failed\n");
        return 1;
    }

    double bestScan = 1e9, bestFind = 1e9;
    int records = 0;
    for (int round = 0; round < rounds; ++round) {
        ForgetWorkFile();
        cancelRequested = 0;
        double start = bench::Now();
        int result = ScanPath(scanRoot, 0);
        double scan = bench::Now() - start;
        records = workFile.recordCount;
        if (result != 1) {
            std::fprintf(stderr, "ScanPath failed after %d records\n", records);
            return 1;
        }
        double find = bench::TimeCommand(findCommand);
        std::printf("round %d: ScanPath %.3f s, find %.3f s\n", round + 1, scan, find);
        if (scan < bestScan)
            bestScan = scan;
        if (find < bestFind)
            bestFind = find;
    }
    ForgetWorkFile();
    std::printf("records %d (expected %d)\n", records, files + folders + 1);
    std::printf("best ScanPath %.3f s, best find %.3f s, ratio %.2f (goal: at most 2.00)\n",
                bestScan, bestFind, bestScan / bestFind);
    return 0;
}
