// The listing file "%04d.cpf" of a registered disc: the work file's records compressed with
// raw deflate behind a small header, and its expansion back into the work file.
#pragma once

#include <cstdint>
#include <vector>

#include "catalogue/catalogue.h"
#include "platform/win32.h"

// The header of a listing file, 18 bytes, little-endian:
//   "cpfZ" | reserved (2, written 0) | CRC-32 of the stream (4) | N (4) | U (4) | stream (N)
// The CRC covers the N bytes of the compressed stream only; U is the uncompressed length.
struct DiscListing {
    char magic[4];
    int16_t reserved;
    uint32_t crc;
    int32_t compressedLength;    // N
    int32_t uncompressedLength;  // U
};
constexpr int DiscListingHeaderSize = 18;
// Reads a header at the file's position into listing; false when the file ends first or the
// bytes do not start with "cpfZ". The sizes are not checked.
bool ReadListingHeader(HANDLE file, DiscListing& listing);

// From this uncompressed size on (and always during a search) a listing is expanded straight
// into the work file; smaller ones are expanded in memory first.
constexpr int32_t LargeListingSize = 200000;

// The percentage last shown while a listing is expanded via the work file (its index is
// rebuilt on the way); -1 at start, not reset between expansions.
extern int lastShownPercent;

// The function an expansion calls before it replaces the work file's listing, to empty the
// views that show it; the main window sets the contents view's. None: nothing is emptied.
void SetListingViewsClearer(void (*clear)());

// Compresses every record of the work file into "<baseFolder>\data\<name>", replacing it.
// 1 on success; 0 on failure or cancel, leaving the partly written file for the caller.
int WriteListingFile(const char* name);
// 1 when the last WriteListingFile failed because the listing file could not be made or
// written whole (a full or read-only data disk), 0 otherwise.
extern int listingWriteFailed;
// Makes the work file hold the disc's listing: 1 at once when it already does; otherwise
// expands and verifies the listing file, rebuilds the record index and sets the disc's
// lowSizeSum and totalSize. On failure the work file is discarded and expandedDisc is -1.
// A large listing outside a search shows its own progress window, owned by owner.
int ExpandListing(HWND owner, DiscEntry& disc);

// A record as an expansion meets it: its stored path (pathLength bytes, at most 259, not
// terminated) and its stored information block, which LoadInfoBlock reads.
struct ExpandedRecord {
    const char* path;
    int32_t pathLength;
    const uint8_t* storedInfo;
};
// Told of each record in listing order once it is indexed; 0 stops the expansion, which
// then fails as a cancel does. The listing is verified only at its end, so what a visitor
// saw belongs to the disc only when the expansion returns 1.
using ExpandedRecordVisitor = int (*)(const ExpandedRecord& record, void* context);
// ExpandListing that also shows every record to visit, so that a reader of all records
// need not read them back from the work file. Visits nothing when the work file already
// holds the disc.
int ExpandListing(HWND owner, DiscEntry& disc, ExpandedRecordVisitor visit, void* context);
// Reads and verifies the disc's listing as ExpandListing does, showing every record to
// visit and setting the disc's size totals, but keeps none of it: the work file is discarded
// first and stays so (expandedDisc -1). For a reader of every record that needs them once.
int VisitListing(HWND owner, DiscEntry& disc, ExpandedRecordVisitor visit, void* context);
// The size totals of a listing's records, as an expansion sets them on its disc.
struct ListingTotals {
    uint32_t lowSizeSum = 0;  // the low size words, wrapping
    uint64_t totalSize = 0;
};
// Reads the disc's listing file into bytes as it is stored, its header and the N bytes of
// its stream, for VisitListingBytes elsewhere. 0 (bytes empty) when its name is no plain
// file name in the data folder, it cannot be opened or read, its header is no listing's or
// describes no records, it is shorter than its N, or a cancel came (PumpMessages between
// its pieces of 1 MiB).
int ReadListingBytes(const DiscEntry& disc, std::vector<uint8_t>& bytes);
// VisitListing over a listing file's bytes held in memory: the same checks (CRC, lengths,
// every record within the data), every record shown to visit, the sizes summed into totals
// (from 0 once the header is taken). Calls neither the layer nor touches any global, so any
// thread may run it. 1 when the listing is whole; a visitor's 0 stops it with 0.
int VisitListingBytes(const uint8_t* bytes, size_t size, ListingTotals& totals, ExpandedRecordVisitor visit,
                      void* context);
// Whether the file at path (as the program names it) is a whole listing as far as can be told
// without inflating it: its header, a compressed length that is the rest of the file, and
// the CRC of those bytes. 1 when it is, 0 otherwise.
int VerifyListingFile(const char* path);
// The number of backslashes in path, never counting the trail byte of a double-byte character.
int PathDepth(const char* path);
// x out of total as the progress texts show it (more than 100 is possible near the end for
// totals above 1000); 0 when total is not above 0.
int ListingPercent(int64_t x, int32_t total);
// Shows an expansion's progress in the progress window: "done / total", CR, the percentage.
void ShowListingProgress(int64_t done, int32_t total);
