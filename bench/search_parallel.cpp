// Benchmark: a whole-catalogue search of N discs of 10,000 records each (200 by default; the
// 2,000 of a large archive take a minute to set up) with the listings read on every core,
// against the same search on one thread, in the same run. Both reports must be equal.
// Usage: bench_search_parallel [discs] [records per disc] [rounds]
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <sched.h>

#include "base/progress.h"
#include "bench/bench_listing.h"
#include "catalogue/catalogue.h"
#include "listing/listing_file.h"
#include "listing/work_file.h"
#include "platform/automation_shell.h"
#include "search/catalogue_search.h"
#include "search/listing_readers.h"

namespace {

const char SearchText[] = "IMG_0012??.JPG";

std::string ReadWhole(const std::string& path)
{
    std::string bytes;
    if (FILE* in = std::fopen(path.c_str(), "rb")) {
        char buffer[65536];
        size_t n;
        while ((n = std::fread(buffer, 1, sizeof buffer, in)) > 0)
            bytes.append(buffer, n);
        std::fclose(in);
    }
    return bytes;
}

// The best time of a whole-catalogue search on `threads` threads, and its report.
double TimeSearch(HWND owner, int threads, int rounds, const std::string& reportPath, std::string& report)
{
    searchThreadCount = threads;
    double best = 1e9;
    for (int round = 0; round < rounds; ++round) {
        ForgetWorkFile();
        double start = bench::Now();
        SearchCatalogue(owner, SearchText, SearchScope{nullptr, &CatalogueRoot});
        best = std::min(best, bench::Now() - start);
    }
    report = ReadWhole(reportPath);
    return best;
}

} // namespace

int main(int argc, char** argv)
{
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    const int discs = argc > 1 ? std::atoi(argv[1]) : 200;
    const int records = argc > 2 ? std::atoi(argv[2]) : 10000;
    const int rounds = argc > 3 ? std::atoi(argv[3]) : 3;
    // One listing, copied to every disc: files of their own, as a real catalogue has.
    bench::SearchBenchCatalogue catalogue(discs, records);
    const std::string& folder = catalogue.folder;
    const HWND owner = catalogue.owner;
    if (!owner)
        return 1;

    const std::string reportPath = folder + "/temp/Tomelog000tmp.txt";
    std::string oneReport, everyReport;
    searchThreadCount = 0;
    const int workers = SearchWorkerCount();
    const double one = TimeSearch(owner, 1, rounds, reportPath, oneReport);
    const double every = TimeSearch(owner, 0, rounds, reportPath, everyReport);
    cpu_set_t allowed;
    const int cores = sched_getaffinity(0, sizeof allowed, &allowed) == 0 ? CPU_COUNT(&allowed) : 0;
    const bool equal = oneReport == everyReport && !oneReport.empty();

    std::printf("discs %d, records per disc %d, listing bytes %zu, report bytes %zu\n", discs, records, static_cast<size_t>(bench::FileSize(folder + "/data/model.cpf")),
                oneReport.size());
    std::printf("cores this process may use %d, workers %d\n", cores, workers);
    std::printf("best search on one thread   %.3f s\n", one);
    std::printf("best search on every core   %.3f s\n", every);
    std::printf("ratio %.2fx (aim: at most %s)\n", every / one,
                cores >= 8 ? "0.35x with 8 or more cores" : cores <= 1 ? "1.05x on one core" : "1.05x");
    std::printf("reports %s\n", equal ? "equal" : "DIFFER");
    return equal ? 0 : 1;
}
