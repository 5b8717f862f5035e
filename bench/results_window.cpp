// Benchmark of the results window: a "*.*" search of 100 discs of 10,000 records each with
// the window filled, against the same search writing its report alone (ResultWindow=0), in
// the same run; then the sorting of the rows (1,000,000 at that size) by each column both
// ways, and the memory the rows take beyond their texts.
// Usage: bench_results_window [discs] [records per disc] [rounds]
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "base/progress.h"
#include "base/settings.h"
#include "bench/bench_listing.h"
#include "catalogue/catalogue.h"
#include "listing/listing_file.h"
#include "listing/work_file.h"
#include "platform/automation_shell.h"
#include "resources/control_ids.h"
#include "search/catalogue_search.h"
#include "search/results_window.h"

namespace {

// One search of the whole catalogue until what it shows is on screen (the loop pumped
// once, so the window shown paints its rows); the seconds taken.
double TimedSearch(HWND owner, int resultWindow)
{
    settings.resultWindow = resultWindow;
    ForgetWorkFile();
    double start = bench::Now();
    SearchCatalogue(owner, "*.*", SearchScope{nullptr, &CatalogueRoot});
    PumpMessages();
    return bench::Now() - start;
}

} // namespace

int main(int argc, char** argv)
{
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    const int discs = argc > 1 ? std::atoi(argv[1]) : 100;
    const int records = argc > 2 ? std::atoi(argv[2]) : 10000;
    const int rounds = argc > 3 ? std::atoi(argv[3]) : 3;
    bench::SearchBenchCatalogue catalogue(discs, records);
    const HWND owner = catalogue.owner;
    if (!owner)
        return 1;

    // The search with ResultWindow=0 hands its report to the shell, which records it without
    // writing the viewer's UTF-8 copy: the figure is the search writing its report alone.
    MakeViewerCopies(false);
    double bestReport = 1e9, bestWindow = 1e9;
    for (int round = 0; round < rounds; ++round) {
        CloseResultsWindow();
        double report = TimedSearch(owner, 0);
        double window = TimedSearch(owner, 1);
        std::printf("round %d: search writing its report alone %.3f s, with the results window filled %.3f s\n",
                    round + 1, report, window);
        bestReport = std::min(bestReport, report);
        bestWindow = std::min(bestWindow, window);
    }
    HWND results = ResultsWindow();
    long shown = results ? static_cast<long>(SendDlgItemMessageA(results, IDC_RESULT_LIST, LVM_GETITEMCOUNT, 0, 0)) : -1;

    // The window's rows sorted by each column both ways, as a heading's click sorts them.
    const SearchResults& held = ShownResults();
    const size_t rows = held.rows.size();
    std::vector<uint32_t> order(rows);
    for (uint32_t i = 0; i < rows; ++i)
        order[i] = i;
    const char* names[ResultColumnCount] = {"place", "disc", "path", "size", "date"};
    double slowest = 0;
    for (int column = 0; column < ResultColumnCount; ++column) {
        for (bool descending : {false, true}) {
            double start = bench::Now();
            SortResultRows(held, order, static_cast<ResultColumn>(column), descending);
            double took = bench::Now() - start;
            slowest = std::max(slowest, took);
            std::printf("sort %zu rows by %-5s %s %.3f s\n", rows, names[column], descending ? "descending" : "ascending ",
                        took);
        }
    }
    // What the open window holds beyond the texts (the discs' paths, places and titles): the
    // rows, the order shown, the discs' entries and the list's own keeping, as the heap
    // counts what closing the window gives back.
    size_t texts = 0;
    for (const ResultDisc& disc : held.discs)
        texts += disc.paths.capacity() + disc.place.capacity() + disc.title.capacity();
    const size_t heldBefore = bench::HeapInUse();
    CloseResultsWindow();
    const size_t windowHeld = heldBefore - bench::HeapInUse();
    const double perRow =
        (static_cast<double>(windowHeld) - static_cast<double>(texts)) / static_cast<double>(rows ? rows : 1);

    std::printf("discs %d, records per disc %d, rows shown %ld\n", discs, records, shown);
    std::printf("best search, report alone    %.3f s\n", bestReport);
    std::printf("best search, window filled   %.3f s\n", bestWindow);
    std::printf("ratio                        %.2fx (aim: at most 1.3x)\n", bestWindow / bestReport);
    std::printf("slowest sort of %zu rows     %.3f s (aim: under 1 s)\n", rows, slowest);
    std::printf("bytes per row beyond texts   %.1f, the list's own keeping included (aim: at most 48)\n", perRow);
    return 0;
}
