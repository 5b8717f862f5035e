// The rows of a search's or the duplicates' results: one plain record a match, its path in
// its disc's text buffer, so that a million rows take little more than their texts.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "catalogue/catalogue.h"
#include "listing/work_file.h"
#include "platform/win32.h"

// One match, in 32 bytes. Its path lies in its disc's paths, its place and title in its
// disc's entry.
struct ResultRow {
    uint64_t size;
    uint64_t writeTime;   // the last-write FILETIME as one number
    uint32_t pathOffset;  // where the path starts in its disc's paths
    uint32_t disc;        // its index in SearchResults::discs
    int32_t record;       // the record's index in the disc's listing
    uint16_t pathLength;  // a listed path fits a path buffer
    uint16_t attributes;  // the low 16 of the record's, which hold every one the window reads
};
static_assert(sizeof(ResultRow) == 32, "a million rows in 32 MB");

struct ResultDisc {
    ItemId id;
    std::string place;  // the disc's header line in the report
    std::string title;
    std::string paths;  // its rows' paths, one after the other, without terminators
};

struct SearchResults {
    std::vector<ResultDisc> discs;
    std::vector<ResultRow> rows;
    // Duplicate results: each row's group, numbered from 1, and the number of groups; a
    // search's results have neither.
    std::vector<uint32_t> groups;
    uint32_t groupCount = 0;
};

// A row of the record's information; its path, disc and group are the caller's to set.
inline ResultRow MakeResultRow(int32_t record, const FileInfoBlock& info)
{
    ResultRow row = {};
    row.size = (static_cast<uint64_t>(info.nFileSizeHigh) << 32) | info.nFileSizeLow;
    row.writeTime = (static_cast<uint64_t>(info.ftLastWriteTime.dwHighDateTime) << 32) |
                    info.ftLastWriteTime.dwLowDateTime;
    row.record = record;
    row.attributes = static_cast<uint16_t>(info.dwFileAttributes);
    return row;
}

// The information a row keeps, as the record held it (the size, time and attributes).
inline FileInfoBlock RowInfo(const ResultRow& row)
{
    FileInfoBlock info = {};
    info.dwFileAttributes = row.attributes;
    info.ftLastWriteTime.dwLowDateTime = static_cast<DWORD>(row.writeTime);
    info.ftLastWriteTime.dwHighDateTime = static_cast<DWORD>(row.writeTime >> 32);
    info.nFileSizeLow = static_cast<uint32_t>(row.size);
    info.nFileSizeHigh = static_cast<uint32_t>(row.size >> 32);
    return info;
}

// The row's path, where it lies in its disc's buffer.
inline std::string_view RowPath(const SearchResults& results, const ResultRow& row)
{
    return std::string_view(results.discs[row.disc].paths.data() + row.pathOffset, row.pathLength);
}
