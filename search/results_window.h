// The results window "検索結果" (RESULT_DLG): the matches of the last search, one row each,
// kept compactly, sorted by a heading, narrowed by filters, and a row's file shown in
// the main window.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "catalogue/catalogue.h"
#include "listing/work_file.h"
#include "platform/win32.h"
#include "search/result_rows.h"

// The columns of the list, in order: 場所, ディスク, パス, サイズ, 更新日時.
enum ResultColumn { PlaceColumn, DiscColumn, PathColumn, SizeColumn, DateColumn, ResultColumnCount };

// What the filters let through; a bound of -1 (sizes) or 0 (dates, as yyyymmdd) is open.
struct ResultFilter {
    int64_t minSize = -1;
    int64_t maxSize = -1;
    uint32_t fromDate = 0;
    uint32_t toDate = 0;
    bool files = true;
    bool folders = true;
};

// The collection a search makes as it goes, swapped into the window when it ends.
// Begins collecting (or not, with the results window turned off) a new search's rows.
void StartCollectingResults(bool on);
// The disc whose matches follow, with its header line as the report writes it.
void BeginResultDisc(const DiscEntry& disc, const std::string& place);
// A match of the current disc: the record's index in its listing, its path and information.
void AddResultRow(int32_t record, const char* path, size_t length, const FileInfoBlock& info);
// The current disc's matches made elsewhere (a worker's, their paths in paths), taken whole
// in place of rows added one by one.
void AddResultDiscRows(std::vector<ResultRow> rows, std::string paths);
// Takes the current disc's rows back (its listing turned out damaged).
void DropResultDisc();
// The collected search's results as the window would take them (for tests).
SearchResults CollectedResults();

// Shows the collected rows in the results window, opening it owned by owner or
// replacing the rows of the one open; the collection is emptied.
void ShowSearchResults(HWND owner);
// Shows rows made elsewhere (the duplicates' groups) in the results window in the same way.
void ShowResultRows(HWND owner, SearchResults results);
// The rows the window holds (for tests and benchmarks).
const SearchResults& ShownResults();
// The results window, or null when none is open.
HWND ResultsWindow();
// Closes the results window if it is open and releases its rows.
void CloseResultsWindow();

// The work of the window, without it.
// The row indices of results that pass the filter, in row order.
std::vector<uint32_t> FilterResultRows(const SearchResults& results, const ResultFilter& filter);
// Sorts the row indices by the column (sizes as numbers, dates as times, texts ignoring
// the case of ASCII letters), rows that compare equal in search order; descending reverses.
// Grouped rows stay together: the groups in the order of their first rows so sorted.
void SortResultRows(const SearchResults& results, std::vector<uint32_t>& order, ResultColumn column,
                    bool descending);
// The text of a row's cell as the list shows it (sizes and dates as List1 shows them).
std::string ResultCellText(const SearchResults& results, const ResultRow& row, ResultColumn column);
// A filter bound typed by the user: a size ("1500", "10KB", "2MB"; -1 for empty or
// unreadable) or a date ("2003/08/15" or "03/08/15" as yyyymmdd; 0 for empty or unreadable).
int64_t ParseSizeBound(const char* text);
uint32_t ParseDateBound(const char* text);
