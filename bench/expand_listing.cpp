// Benchmark: ExpandListing via the work file (with its progress window) of a 1,000,000-record
// listing against "gzip -dc" of the same data into a file, with the expansion's peak memory.
// The expansion runs in a fresh process ("expand <folder>"), so its peak is its own.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "base/progress.h"
#include "bench/bench_listing.h"
#include "listing/listing_file.h"

namespace {

// Runs in the child process that main starts. The single line it prints is the only result main
// gets: success, seconds, resident kilobytes before, peak kilobytes and record count, in the order
// main's fscanf reads them.
int Expand(const std::string& folder, int search)
{
    bench::UseFolder(folder);
    // Set before ExpandListing runs, so one function serves both measurements: main passes 0 for
    // the run with its own window and 1 for the run as part of a search.
    searchInProgress = search;
    DiscEntry disc;
    disc.listingFile = "0000.cpf";
    disc.itemId = 1;
    // Read before the clock starts, so the reading costs no measured time. main subtracts it from
    // the peak to get the memory the expansion added.
    long before = bench::CurrentResidentKilobytes();
    double start = bench::Now();
    int ok = ExpandListing(nullptr, disc);
    double t = bench::Now() - start;
    long peak = bench::PeakResidentKilobytes();
    printf("%d %.6f %ld %ld %d\n", ok, t, before, peak, workFile.recordCount);
    return ok ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv)
{
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    // Tested before the record count is parsed, because atoi("expand") would give 0 records.
    if (argc > 3 && strcmp(argv[1], "expand") == 0)
        return Expand(argv[2], atoi(argv[3]));

    int records = argc > 1 ? atoi(argv[1]) : 1000000;
    std::string folder = bench::MakeScratchFolder();
    bench::UseFolder(folder);
    bench::FillWorkFile(records);
    if (!WriteListingFile("0000.cpf")) {
        fprintf(stderr, "WriteListingFile failed\n");
        return 1;
    }
    // gzip's input is the work file itself, so the reference is made and the size taken before
    // ForgetWorkFile.
    const std::string workFilePath = folder + "/temp/cpf.tmp";
    bench::TimeCommand("gzip -6 -c '" + workFilePath + "' > '" + folder + "/reference.gz'");
    long uncompressed = bench::FileSize(workFilePath);
    ForgetWorkFile();

    // Index 0 is the run with its own window, index 1 the run in a search.
    double best[2] = {1e9, 1e9}, reference = 1e9;
    long peak[2] = {0, 0}, base[2] = {0, 0};
    for (int round = 0; round < 3; round++) {
        for (int search = 0; search <= 1; search++) {
            std::string command = std::string("'") + argv[0] + "' expand '" + folder + "' " + std::to_string(search);
            FILE* child = popen(command.c_str(), "r");
            int ok = 0, count = 0;
            double t = 0;
            long before = 0, top = 0;
            // The null test comes first, so fscanf never gets a null stream. A wrong record count
            // also ends the benchmark, since a partial expansion would give a meaningless time.
            if (!child || fscanf(child, "%d %lf %ld %ld %d", &ok, &t, &before, &top, &count) != 5 || !ok ||
                count != records) {
                fprintf(stderr, "expansion failed\n");
                return 1;
            }
            pclose(child);
            // The memory figures are replaced only along with the time, so all three describe the
            // same run, the fastest one.
            if (t < best[search]) {
                best[search] = t;
                peak[search] = top;
                base[search] = before;
            }
        }
        double r = bench::TimeCommand("gzip -dc '" + folder + "/reference.gz' > '" + folder + "/reference.out'");
        reference = r < reference ? r : reference;
    }
    // Sixteen bytes a record plus a fixed 32 MB: 1,000,000 records allow about 15.3 + 32 = 47.3
    // MB. It is only printed as the aim and does not change the exit code.
    double allowedMb = (16.0 * records) / (1024 * 1024) + 32;
    printf("records                    %d\n", records);
    printf("uncompressed bytes         %ld\n", uncompressed);
    printf("listing file bytes         %ld\n", static_cast<long>(bench::FileSize(folder + "/data/0000.cpf")));
    printf("ExpandListing, own window  %.3f s\n", best[0]);
    printf("ExpandListing, in a search %.3f s\n", best[1]);
    printf("gzip -dc                   %.3f s\n", reference);
    printf("ratio (own window)         %.2fx (aim: at most 2x)\n", best[0] / reference);
    printf("ratio (in a search)        %.2fx\n", best[1] / reference);
    for (int search = 0; search <= 1; search++)
        printf("peak memory %-14s %.1f MB, %.1f MB above the %.1f MB before it (aim: at most %.1f MB above)\n",
               search ? "(search)" : "(own window)", peak[search] / 1024.0, (peak[search] - base[search]) / 1024.0,
               base[search] / 1024.0, allowedMb);
    std::system(("rm -rf '" + folder + "'").c_str());
    return 0;
}
