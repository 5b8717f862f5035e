// Benchmark: a whole-catalogue search of 100 discs of 10,000 records each, as button 1005
// runs it (the search's progress window on the main window, every listing read with its
// records matched as they come, the last one kept in the work file), against `zcat` of the
// same names piped into `grep -c` with the equivalent pattern, in the same run. The floor beside them is zlib inflating the same listings and
// nothing else: no search over this stored format on one thread can be faster.
// Usage: bench_search_catalogue [discs] [records per disc] [rounds]
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "base/progress.h"
#include "bench/bench_listing.h"
#include "catalogue/catalogue.h"
#include "listing/listing_file.h"
#include "listing/work_file.h"
#include "platform/automation_shell.h"
#include "search/catalogue_search.h"

namespace {

// The search text and the regular expression that matches the same names: the own name
// "IMG_0012" and two characters, ".JPG", letters in either case.
const char SearchText[] = "IMG_0012??.JPG";
const char GrepPattern[] = "\\\\IMG_0012..\\.JPG$";

// The paths of the work file's records, one a line: what the reference searches.
bool WriteNames(const std::string& path)
{
    FILE* out = std::fopen(path.c_str(), "wb");
    if (!out)
        return false;
    for (int n = 0; n < workFile.recordCount; ++n) {
        FileRecord* record = ReadRecord(n);
        if (record)
            std::fprintf(out, "%s\n", record->path);
        FreeRecord(record);
    }
    return std::fclose(out) == 0;
}

} // namespace

int main(int argc, char** argv)
{
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    const int discs = argc > 1 ? std::atoi(argv[1]) : 100;
    const int records = argc > 2 ? std::atoi(argv[2]) : 10000;
    // The best of several rounds: the machine's other work shows in single runs.
    const int rounds = argc > 3 ? std::atoi(argv[3]) : 5;
    // One listing and its names, copied to every disc.
    bench::SearchBenchCatalogue catalogue(discs, records);
    const std::string& folder = catalogue.folder;
    const HWND owner = catalogue.owner;
    if (!owner)
        return 1;
    std::system(("mkdir -p '" + folder + "/names'").c_str());
    bench::FillWorkFile(records);
    const bool named = WriteNames(folder + "/names.txt");
    ForgetWorkFile();
    if (!named) {
        std::fprintf(stderr, "cannot write the names\n");
        return 1;
    }
    bench::TimeCommand("gzip -6 -c '" + folder + "/names.txt' > '" + folder + "/names.gz'");
    for (const DiscEntry& disc : CatalogueRoot.discs) {
        const std::string number = disc.listingFile.substr(0, disc.listingFile.size() - 4);
        if (!bench::CopyWholeFile(folder + "/names.gz", folder + "/names/" + number + ".gz")) {
            std::fprintf(stderr, "cannot copy the names\n");
            return 1;
        }
    }
    std::vector<std::string> listings;
    for (const DiscEntry& disc : CatalogueRoot.discs)
        listings.push_back(folder + "/data/" + disc.listingFile);

    const std::string grep = "zcat '" + folder + "'/names/*.gz | grep -c -i -E '" + GrepPattern + "' > '" +
                             folder + "/grep.out'";
    const std::string report = folder + "/temp/Tomelog000tmp.txt";
    double bestSearch = 1e9, bestGrep = 1e9, bestExpand = 1e9, bestFloor = 1e9;
    int matches = -1;
    for (int round = 0; round < rounds; ++round) {
        ForgetWorkFile();
        double start = bench::Now();
        SearchCatalogue(owner, SearchText, SearchScope{nullptr, &CatalogueRoot});
        double search = bench::Now() - start;
        matches = bench::ReportMatches(report);
        double reference = bench::TimeCommand(grep);
        // The share of the search that is reading the listings alone, as the search reads
        // them: each verified and its records parsed, only the last one kept.
        ForgetWorkFile();
        searchInProgress = 1;
        start = bench::Now();
        for (DiscEntry& disc : CatalogueRoot.discs) {
            if (&disc == &CatalogueRoot.discs.back())
                ExpandListing(owner, disc);
            else
                VisitListing(owner, disc, nullptr, nullptr);
        }
        double expand = bench::Now() - start;
        searchInProgress = 0;
        double floor = bench::InflateAlone(listings, DiscListingHeaderSize);
        if (floor < 0) {
            std::fprintf(stderr, "cannot inflate the listings\n");
            return 1;
        }
        std::printf("round %d: search %.3f s (reading alone %.3f s), zcat | grep -c %.3f s, inflate alone %.3f s\n",
                    round + 1, search, expand, reference, floor);
        bestSearch = std::min(bestSearch, search);
        bestGrep = std::min(bestGrep, reference);
        bestExpand = std::min(bestExpand, expand);
        bestFloor = std::min(bestFloor, floor);
    }
    FILE* counted = std::fopen((folder + "/grep.out").c_str(), "r");
    int grepMatches = -1;
    if (!counted || std::fscanf(counted, "%d", &grepMatches) != 1)
        grepMatches = -1;
    if (counted)
        std::fclose(counted);

    std::printf("discs %d, records per disc %d, listing bytes %ld, names per disc %ld bytes gzipped\n", discs,
                records, static_cast<long>(bench::FileSize(folder + "/data/model.cpf")),
                static_cast<long>(bench::FileSize(folder + "/names.gz")));
    std::printf("matches: search %d, grep %d%s\n", matches, grepMatches, matches == grepMatches ? "" : " (DIFFER)");
    std::printf("best search        %.3f s\n", bestSearch);
    std::printf("best reading alone %.3f s\n", bestExpand);
    std::printf("best zcat | grep   %.3f s\n", bestGrep);
    std::printf("best inflate alone %.3f s (the floor of this format on one thread)\n", bestFloor);
    std::printf("ratio              %.2fx (aim: at most 1.5x)\n", bestSearch / bestGrep);
    std::printf("ratio to the floor %.2fx (zcat | grep to the floor %.2fx)\n", bestSearch / bestFloor,
                bestGrep / bestFloor);
    return matches == grepMatches ? 0 : 1;
}
