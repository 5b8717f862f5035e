// Fuzz target: the input is written as a disc's listing file and expanded into the work file,
// whose records are then all read back; the same bytes visited in memory, as a search's
// workers visit them, must be refused or taken as the expansion was, with the same totals.
#include <zlib.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "base/progress.h"
#include "fuzz/fuzz_scratch.h"
#include "listing/listing_file.h"
#include "listing/work_file.h"

// The reserved header bytes are ignored by the reader, so they steer the run:
//   byte 4 bit 0: expand as outside a search (in memory when small, with its own window when large);
//                 otherwise as during a search (always via the file, no window)
//   byte 4 bit 1: make the header's CRC and N agree with the bytes after it, so that the
//                 index rebuild is reached without the fuzzer having to find the CRC
extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzz::SetUpScratch();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::string bytes(reinterpret_cast<const char*>(data), size);
    uint8_t steer = size > 4 ? static_cast<uint8_t>(bytes[4]) : 0;
    if (size >= 18 && (steer & 2)) {
        uint32_t crc = static_cast<uint32_t>(
            crc32(0, reinterpret_cast<const Bytef*>(bytes.data() + 18), static_cast<uInt>(size - 18)));
        uint32_t n = static_cast<uint32_t>(size - 18);
        for (int i = 0; i < 4; i++) {
            bytes[6 + i] = static_cast<char>(crc >> (8 * i));
            bytes[10 + i] = static_cast<char>(n >> (8 * i));
        }
    }
    fuzz::WriteWhole(fuzz::scratchFolder + "/data/0000.cpf", bytes.data(), bytes.size());

    searchInProgress = (steer & 1) ? 0 : 1;
    DiscEntry disc;
    disc.listingFile = "0000.cpf";
    disc.itemId = 1;
    ForgetWorkFile();
    std::vector<uint8_t> held;
    ListingTotals totals;
    const int inMemory = ReadListingBytes(disc, held) && VisitListingBytes(held.data(), held.size(), totals, nullptr, nullptr);
    const int expanded = ExpandListing(nullptr, disc);
    if (inMemory != expanded || (expanded && (totals.totalSize != disc.totalSize || totals.lowSizeSum != disc.lowSizeSum)))
        __builtin_trap();
    if (expanded) {
        if (workFile.recordCount <= 0 || workFile.expandedDisc != 1)
            __builtin_trap();
        for (int n = 0; n < workFile.recordCount; n++)
            FreeRecord(ReadRecord(n));
    } else if (workFile.recordCount != 0 || workFile.expandedDisc != -1) {
        __builtin_trap();
    }
    ForgetWorkFile();
    searchInProgress = 0;
    fuzz::ForgetMessageBoxes();
    return 0;
}
