// The worker threads of a folder or whole-catalogue search: the discs' listings read on the
// calling thread, inflated, verified and matched on the workers, a few discs ahead of the one
// whose matches are being written.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "catalogue/catalogue.h"
#include "listing/listing_file.h"
#include "listing/work_file.h"
#include "platform/win32.h"
#include "search/result_rows.h"

// The number of worker threads a search uses: searchThreadCount when it is above 0, else
// TOMELOG_SEARCH_THREADS from the environment when it holds a number above 0, else the
// cores the program may run on; at most 8. 1: the search reads every listing on its own thread.
extern int searchThreadCount;
int SearchWorkerCount();

// What a worker found in one disc's listing.
struct DiscMatches {
    bool whole = false;       // the listing was read and verified whole; else nothing below counts
    bool summed = false;      // totals are the listing's (as far as it went when not whole)
    ListingTotals totals;
    int32_t dataLength = 0;   // U of its header, when it was read
    std::string paths;        // the matching records' paths, one after another
    std::vector<ResultRow> rows;  // the matches in listing order, their paths in paths; disc 0
    std::vector<uint64_t> nameHashes;  // EveryFile: a hash of each match's FoldCaselessName
};

// What the workers keep of a listing: the records the search patterns match, or every file
// that holds data (not a folder, not of size 0) with a hash of its name's caseless fold.
enum class ListingReadMode { SearchMatches, EveryFile };

// Reads the listings of discs, in their order, on worker threads. The bytes of each listing
// are read by the thread that calls Take (the file layer is that thread's), at most
// 2 x workers listings and 64 MiB ahead of the one taken, so that memory stays bounded; the
// workers inflate, verify and match them with MatchSearchPatterns, whose patterns must stay as they
// are while the readers live (or, in EveryFile mode, keep every file with data). Destroying the readers stops the workers between two records.
class ListingReaders {
public:
    ListingReaders(std::vector<DiscEntry*> discs, int workers, ListingReadMode mode = ListingReadMode::SearchMatches);
    ~ListingReaders();
    ListingReaders(const ListingReaders&) = delete;
    ListingReaders& operator=(const ListingReaders&) = delete;

    // The matches of the next disc, in order, into out, pumping the messages while it waits;
    // false when PumpMessages told of a cancel first.
    bool Take(DiscMatches& out);

private:
    struct Shared;
    void ReadAhead();
    std::unique_ptr<Shared> shared_;
};
