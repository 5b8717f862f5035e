// Benchmark: the duplicates search of a whole catalogue of N discs of 10,000 records each
// (200 by default; 2,000 for a large archive), its listings read on every core, against the
// one-thread search for "*.*" of the same catalogue, in the same run. The discs hold copies
// of one listing, so every file with data is in a group of N: the most rows it can show.
// Usage: bench_duplicate_search [discs] [records per disc] [rounds]
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "base/progress.h"
#include "base/settings.h"
#include "bench/bench_listing.h"
#include "catalogue/catalogue.h"
#include "listing/work_file.h"
#include "platform/automation_shell.h"
#include "search/catalogue_search.h"
#include "search/duplicate_search.h"
#include "search/listing_readers.h"
#include "search/results_window.h"

namespace {

template <typename Work>
double Best(int rounds, Work work)
{
    double best = 1e9;
    for (int round = 0; round < rounds; ++round) {
        ForgetWorkFile();
        CloseResultsWindow();
        double start = bench::Now();
        work();
        best = std::min(best, bench::Now() - start);
    }
    return best;
}

} // namespace

int main(int argc, char** argv)
{
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    const int discs = argc > 1 ? std::atoi(argv[1]) : 200;
    const int records = argc > 2 ? std::atoi(argv[2]) : 10000;
    const int rounds = argc > 3 ? std::atoi(argv[3]) : 3;
    bench::SearchBenchCatalogue catalogue(discs, records);
    const HWND owner = catalogue.owner;
    if (!owner)
        return 1;

    settings.resultWindow = 0;
    searchThreadCount = 1;
    const double search = Best(rounds, [&] { SearchCatalogue(owner, "*.*", SearchScope{nullptr, &CatalogueRoot}); });
    searchThreadCount = 0;
    size_t rows = 0, groups = 0;
    const double duplicates = Best(rounds, [&] {
        FindDuplicates(owner, CatalogueRoot);
        rows = ShownResults().rows.size();
        groups = ShownResults().groupCount;
    });

    std::printf("discs %d, records per disc %d, workers %d\n", discs, records, SearchWorkerCount());
    std::printf("groups %zu, rows %zu\n", groups, rows);
    std::printf("best \"*.*\" search on one thread    %.3f s\n", search);
    std::printf("best duplicates search, every core %.3f s\n", duplicates);
    std::printf("ratio %.2fx\n", duplicates / search);

    CloseResultsWindow();
    return rows > 0 ? 0 : 1;
}
