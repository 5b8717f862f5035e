// The search over the catalogue and its report.
#include "search/catalogue_search.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <string>
#include <vector>

#include "base/file_io.h"
#include "base/progress.h"
#include "base/settings.h"
#include "browser/catalogue_view.h"
#include "browser/contents_view.h"
#include "listing/listing_file.h"
#include "search/listing_readers.h"
#include "search/results_window.h"
#include "search/text_match.h"


namespace {

// The report of the running search.
//   format, Shift-JIS, every line ended by CR LF; for each disc with at least one match:
//     header       title, or "<start> >> <folder> >> ... >> <title>"
//     folder line  "  * フォルダ" + 18 spaces + path
//     file line    "  * yy/mm/dd hh:mm  " + size right-aligned in 9 + " " + path
//     count line   " --- <n> 個の該当ファイル有り。"
//   Both line forms put the path in column 30 (フォルダ counts as eight columns).
HANDLE reportFile = INVALID_HANDLE_VALUE;
char reportPath[MAX_PATH];
int reportWriteFailed = 0;  // a write to the report came up short since it was opened
int64_t reportLength = 0;   // the bytes written to it
int64_t sectionStart = 0;   // its length when the current disc's section began
int matchTotal = 0;
int discMatchCount = 0;
std::string pendingHeader;  // the current disc's header line until written; "" for none
// The titles of the discs a folder or whole-catalogue search could not read, in its order.
std::vector<std::string> unreadTitles;
const char UnreadLine[] = " --- リストファイルを読み取れないため、検索できませんでした。\r\n";
const char UnreadHead[] = "次のディスクはリストファイルを読み取れないため、検索できませんでした。";
// The folder the search started from; null in single-disc scope.
CatalogueFolder* searchStart = nullptr;
// The disc a folder-scope or whole-catalogue search meets last: the one whose listing the
// work file holds afterwards. The others' listings are read without it (see VisitListing).
const DiscEntry* lastDiscOfSearch = nullptr;
// The records a listing's reading visits, in its order: the next one's index in the listing.
int32_t visitedRecords = 0;

// The disc a search of the folder's tree meets last (a folder's discs come before its child
// folders'), or null when the tree holds none.
const DiscEntry* LastDiscOfTree(const CatalogueFolder& folder)
{
    for (auto child = folder.folders.rbegin(); child != folder.folders.rend(); ++child)
        if (const DiscEntry* last = LastDiscOfTree(*child))
            return last;
    return folder.discs.empty() ? nullptr : &folder.discs.back();
}

// Appends a name to a report line with its control characters (below 0x20: CR, LF, TAB ...)
// written as "〓00XX", so that a name holding a line break keeps its match on one line. No
// trail byte of a double-byte character is below 0x40, so the bytes can be tested alone.
void AppendReportName(std::string& line, const char* name, size_t length)
{
    size_t start = 0;
    for (size_t i = 0; i < length; ++i) {
        const unsigned char c = static_cast<unsigned char>(name[i]);
        if (c >= 0x20)
            continue;
        static const char hex[] = "0123456789ABCDEF";
        line.append(name + start, i - start);
        line.append("〓00");
        line.push_back(hex[c >> 4]);
        line.push_back(hex[c & 15]);
        start = i + 1;
    }
    line.append(name + start, length - start);
}

void AppendReportName(std::string& line, const std::string& name)
{
    AppendReportName(line, name.data(), name.size());
}

void WriteReportText(const std::string& text)
{
    if (reportFile == INVALID_HANDLE_VALUE || reportWriteFailed)
        return;
    DWORD n = static_cast<DWORD>(text.size());
    if (WriteBytes(reportFile, text.data(), n) != n)
        reportWriteFailed = 1;
    else
        reportLength += n;
}

// Takes the current disc's section out of the report again: its lines were written as its
// records came, before the listing was verified whole, and a damaged listing adds nothing.
void DiscardDiscSection()
{
    if (reportLength != sectionStart) {
        if (!SeekTo(reportFile, sectionStart) || !SetEndOfFile(reportFile))
            reportWriteFailed = 1;
        reportLength = sectionStart;
    }
    matchTotal -= discMatchCount;
    discMatchCount = 0;
    DropResultDisc();
    pendingHeader.clear();
}

// A match met on this thread: its line in the report and its row in the results.
void WriteMatch(int32_t record, const char* path, size_t length, const FileInfoBlock& info)
{
    WriteMatchLine(path, length, info);
    AddResultRow(record, path, length, info);
}

// Writes the match line of every record of the work file that the patterns accept. With
// pumping (a search with its own progress window) a cancel ends it; a failed write always
// does. false when it was ended.
bool SearchDiscRecords(bool pump)
{
    for (int32_t n = 0; n < workFile.recordCount; ++n) {
        FileRecord* record = ReadRecord(n);
        if (!record)
            continue;  // a record that cannot be read is skipped
        if (MatchSearchPatterns(record->path))
            WriteMatch(n, record->path, std::strlen(record->path), record->info);
        FreeRecord(record);
        if (reportWriteFailed || (pump && PumpMessages() == 1))
            return false;
    }
    return true;
}

// Matches a record as the expansion meets it, writes its line, and pumps; 0 stops the
// expansion: a cancel, or a write to the report that failed.
int SearchExpandedRecord(const ExpandedRecord& stored, void*)
{
    const int32_t index = visitedRecords++;
    const size_t length = static_cast<size_t>(stored.pathLength);
    if (MatchSearchPatterns(stored.path, length)) {
        FileInfoBlock info;
        LoadInfoBlock(stored.storedInfo, info);
        WriteMatch(index, stored.path, length, info);
    }
    return !reportWriteFailed && PumpMessages() != 1;
}

// A failed expansion ends the search with "展開失敗!", unless it failed because the user
// cancelled it: a cancel shows nothing.
void ReportExpansionFailure(HWND window)
{
    CloseSearchReport();
    if (cancelRequested != 1)
        ShowWarning(window, "展開失敗!");
}

// false when the search ended here with nothing more to show: the disc's listing could not
// be expanded, or its expansion was cancelled.
bool SearchSingleDisc(HWND window, DiscEntry& disc)
{
    BeginDiscSection(disc);
    // With the details shown the work file normally holds the selected disc already, but
    // not when its expansion failed at the selection: expand it in every case, so the
    // search never answers "no match" without having searched (ExpandListing returns at
    // once when the disc is there).
    if (!ExpandListing(window, disc)) {
        ReportExpansionFailure(window);
        return false;
    }
    if (DetailsShown && !ContentsViewShows(disc)) {
        FillDirectoryTree(window, disc);
        SortDirectoryTree(window);
    }
    SearchDiscRecords(false);
    EndDiscSection();
    return true;
}

} // namespace

int OpenSearchReport()
{
    matchTotal = 0;
    discMatchCount = 0;
    reportWriteFailed = 0;
    reportLength = 0;
    sectionStart = 0;
    pendingHeader.clear();
    int n = std::snprintf(reportPath, sizeof reportPath, "%s\\%s", tempFolder, ViewerTempFile);
    if (n <= 0 || n >= static_cast<int>(sizeof reportPath))
        return 0;
    reportFile = CreateFileA(reportPath, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    return reportFile != INVALID_HANDLE_VALUE;
}

int CloseSearchReport()
{
    if (reportFile != INVALID_HANDLE_VALUE) {
        // The layer may still hold written bytes; a failure to store them shows here.
        if (!CloseHandle(reportFile))
            reportWriteFailed = 1;
        reportFile = INVALID_HANDLE_VALUE;
    }
    return reportWriteFailed ? 0 : 1;
}

bool FolderContainsDisc(const CatalogueFolder& folder, const DiscEntry& disc)
{
    // The root (the folder without a parent) is every disc's ancestor and is not counted.
    for (const CatalogueFolder* f = disc.parent; f && f->parent; f = f->parent)
        if (f->itemId == folder.itemId)
            return true;
    return false;
}

std::string DiscPlace(const CatalogueFolder& start, const DiscEntry& disc)
{
    std::string place;
    if (&start == &CatalogueRoot)
        place = "全体";
    else
        AppendReportName(place, start.name);
    const CatalogueFolder* current = &start;
    for (;;) {
        const CatalogueFolder* next = nullptr;
        for (const CatalogueFolder& child : current->folders)
            if (FolderContainsDisc(child, disc)) {
                next = &child;
                break;
            }
        if (!next)
            break;
        place += " >> ";
        AppendReportName(place, next->name);
        current = next;
    }
    place += " >> ";
    AppendReportName(place, disc.title);
    return place;
}

void BeginDiscSection(const DiscEntry& disc)
{
    discMatchCount = 0;
    sectionStart = reportLength;
    visitedRecords = 0;
    if (!searchStart) {
        pendingHeader.clear();
        AppendReportName(pendingHeader, disc.title);
        BeginResultDisc(disc, pendingHeader);
        pendingHeader += "\r\n";
        return;
    }
    pendingHeader = DiscPlace(*searchStart, disc);
    BeginResultDisc(disc, pendingHeader);
    pendingHeader += "\r\n";
}

void FormatReportSize(char* out, const FileInfoBlock& info)
{
    uint64_t size = (static_cast<uint64_t>(info.nFileSizeHigh) << 32) | info.nFileSizeLow;
    if (size <= 1000) {
        // "%uB" without a formatted print: a search writes one per match.
        char* end = std::to_chars(out, out + 4, size).ptr;
        std::memcpy(end, "B", 2);
        return;
    }
    bool kilobytes = size <= 10000000;
    FormatThousands(out, static_cast<int64_t>(kilobytes ? size / 1000 : size / 1000000));
    std::strcat(out, kilobytes ? "KB" : "MB");
}

void FormatMatchLine(std::string& line, const char* path, size_t pathLength, const FileInfoBlock& info)
{
    if (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
        line.assign("  * フォルダ                  ");
    } else {
        // "  * <date>  <size right-aligned in 9> ". The date is the DOS form of the
        // last-write time, taken as it is stored (no conversion to local time);
        // "--/--/-- --:--" for a time without a DOS form.
        char date[FileTextSize];
        char size[ReportSizeTextSize];
        FormatFileDate(date, info);
        FormatReportSize(size, info);
        size_t sizeLength = std::strlen(size);
        line.assign("  * ");
        line.append(date);
        line.append(sizeLength < 9 ? 11 - sizeLength : 2, ' ');
        line.append(size, sizeLength);
        line.push_back(' ');
    }
    AppendReportName(line, path, pathLength);
    line.append("\r\n");
}

void WriteMatchLine(const char* path, size_t pathLength, const FileInfoBlock& info)
{
    if (!pendingHeader.empty()) {
        WriteReportText(pendingHeader);
        pendingHeader.clear();
    }
    // One line kept from match to match, so that a search allocates nothing per match.
    static std::string line;
    FormatMatchLine(line, path, pathLength, info);
    WriteReportText(line);
    ++matchTotal;
    ++discMatchCount;
}

void MarkUnreadDisc(const DiscEntry& disc)
{
    BeginDiscSection(disc);
    WriteReportText(pendingHeader + UnreadLine);
    pendingHeader.clear();
    unreadTitles.push_back(disc.title);
}

void EndDiscSection()
{
    pendingHeader.clear();
    if (discMatchCount != 0) {
        char line[64];
        std::snprintf(line, sizeof line, " --- %d 個の該当ファイル有り。\r\n", discMatchCount);
        WriteReportText(line);
    }
}

void CollectDiscs(CatalogueFolder& folder, std::vector<DiscEntry*>& discs)
{
    for (DiscEntry& disc : folder.discs)
        discs.push_back(&disc);
    for (CatalogueFolder& child : folder.folders)
        CollectDiscs(child, discs);
}

namespace {

// Writes a worker's matches of the disc whose section is begun and hands their rows to the
// results; false when a cancel or a failed write ended it.
bool WriteDiscMatches(DiscMatches& found)
{
    // Pumped every so many lines, as the one-thread search pumps after every record.
    constexpr size_t LinesPerPump = 256;
    for (size_t i = 0; i < found.rows.size(); ++i) {
        const ResultRow& row = found.rows[i];
        WriteMatchLine(found.paths.data() + row.pathOffset, row.pathLength, RowInfo(row));
        if (reportWriteFailed || ((i + 1) % LinesPerPump == 0 && PumpMessages() == 1))
            return false;
    }
    AddResultDiscRows(std::move(found.rows), std::move(found.paths));
    return true;
}

// One disc of a folder or whole-catalogue search: with readers, the workers' next result,
// which is this disc's; else its records from the work file when it holds them, else from
// its listing, expanded into the work file for the search's last disc and visited here for
// the others. false when the search has to stop.
bool SearchTreeDisc(HWND window, DiscEntry& disc, ListingReaders* readers)
{
    BeginDiscSection(disc);
    SetProgressTitle((disc.title + "\r検索中...").c_str());
    if (PumpMessages() == 1)
        return false;
    bool searched;
    if (readers) {
        // A listing read elsewhere replaces the work file's as VisitListing does.
        ForgetWorkFile();
        DiscMatches found;
        searched = readers->Take(found);
        if (searched && found.summed) {
            disc.lowSizeSum = found.totals.lowSizeSum;
            disc.totalSize = found.totals.totalSize;
        }
        if (found.whole)  // the text one thread leaves at the end of each listing
            ShowListingProgress(found.dataLength, found.dataLength);
        searched = searched && found.whole && WriteDiscMatches(found);
    } else if (disc.itemId == workFile.expandedDisc) {
        if (!SearchDiscRecords(true))
            return false;
        searched = true;
    } else if (&disc == lastDiscOfSearch) {
        searched = ExpandListing(window, disc, SearchExpandedRecord, nullptr) == 1;
    } else {
        searched = VisitListing(window, disc, SearchExpandedRecord, nullptr) == 1;
    }
    if (!searched) {
        // Records are matched as the listing is read, so that no work file is read back,
        // and only the last disc's is written; what a failed listing gave is taken back.
        // A failed write to the report stops the reading too, and is told as such; so
        // does a cancel. A listing that cannot be read is marked at its place in the
        // report, and the search goes on with the next disc.
        const bool reportFailed = reportWriteFailed;
        DiscardDiscSection();
        if (reportFailed)
            return false;
        if (cancelRequested == 1) {
            CloseSearchReport();
            return false;
        }
        MarkUnreadDisc(disc);
        return true;
    }
    EndDiscSection();
    return !reportWriteFailed;
}

}  // namespace

bool SearchFolderTree(HWND window, CatalogueFolder& folder)
{
    // A whole search reads its listings on workers, from its start: every disc's but the
    // last (expanded here) and the first when the work file holds it (searched there).
    if (const int workers = SearchWorkerCount(); workers > 1 && &folder == searchStart) {
        std::vector<DiscEntry*> discs;
        CollectDiscs(folder, discs);
        auto onWorkers = [&](const DiscEntry* disc) {
            return disc != lastDiscOfSearch && !(disc == discs.front() && disc->itemId == workFile.expandedDisc);
        };
        std::vector<DiscEntry*> read;
        std::copy_if(discs.begin(), discs.end(), std::back_inserter(read), onWorkers);
        ListingReaders readers(std::move(read), workers);
        for (DiscEntry* disc : discs)
            if (!SearchTreeDisc(window, *disc, onWorkers(disc) ? &readers : nullptr))
                return false;
        return true;
    }
    for (DiscEntry& disc : folder.discs)
        if (!SearchTreeDisc(window, disc, nullptr))
            return false;
    for (CatalogueFolder& child : folder.folders)
        if (!SearchFolderTree(window, child))
            return false;
    return true;
}

void SearchCatalogue(HWND window, const char* searchText, const SearchScope& scope)
{
    // A single-disc search opens no progress window, which is what clears the flag: an
    // earlier cancelled operation must not end this search without a word.
    cancelRequested = 0;
    if (!OpenSearchReport()) {
        ShowWarning(window, "検索用テンポラリファイルの作成に失敗しました。");
        return;
    }
    ParseSearchPatterns(searchText ? searchText : "");
    unreadTitles.clear();
    StartCollectingResults(settings.resultWindow != 0);

    bool ended = false;  // ended with its own warning, or cancelled: nothing more is shown
    bool progressOpen = false;
    if (scope.disc) {
        searchStart = nullptr;
        ended = !SearchSingleDisc(window, *scope.disc);
    } else {
        searchStart = scope.folder ? scope.folder : &CatalogueRoot;
        lastDiscOfSearch = LastDiscOfTree(*searchStart);
        searchInProgress = 1;
        OpenProgress(window);
        progressOpen = true;
        SetProgressTitle("");
        PumpMessages();
        if (DetailsShown)
            ClearContentsView();  // the search is about to replace the work file
        // A failed expansion stops here after its warning; what was found is still shown.
        SearchFolderTree(window, *searchStart);
    }
    int complete = CloseSearchReport();
    if (!ended && PumpMessages() != 1) {
        if (!complete)
            ShowWarning(window, "検索結果の書き込みに失敗しました。");
        else if (matchTotal > 0 && settings.resultWindow != 0)
            ShowSearchResults(window);
        else if (matchTotal > 0)
            ShellExecuteA(window, nullptr, reportPath, nullptr, nullptr, SW_SHOW);
        else {
            CloseResultsWindow();  // the rows of an earlier search no longer answer this one
            ShowMessage(window, "検索", "該当ファイルはありません。");
        }
        ShowTitleList(window, UnreadHead, unreadTitles);
    }
    unreadTitles.clear();
    StartCollectingResults(false);
    ClearSearchPatterns();
    searchStart = nullptr;
    lastDiscOfSearch = nullptr;
    if (progressOpen) {
        // With searchInProgress still 1, closing leaves the focus where the system puts it.
        CloseProgress(window);
        searchInProgress = 0;
    }
}

void RunCatalogueSearch(HWND window, const char* searchText)
{
    SearchCatalogue(window, searchText, SearchScope{SelectedDisc, SelectedDisc ? nullptr : SelectedFolder});
}
