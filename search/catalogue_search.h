// The search over the catalogue: the discs of the selected disc, folder or whole catalogue,
// every record's name matched against the search patterns, and the report of the matches
// that the shell opens in the user's text viewer.
#pragma once

#include <string>
#include <vector>

#include "catalogue/catalogue.h"
#include "listing/work_file.h"
#include "platform/win32.h"

// What a search covers: one disc when disc is set, else every disc of folder and of all
// folders below it (&CatalogueRoot: the whole catalogue, whose headers start with "全体").
struct SearchScope {
    DiscEntry* disc;
    CatalogueFolder* folder;
};

// The whole search over the catalogue tree view's selection, for button 1005: the selected
// disc, else the selected folder, else (the root item or nothing) the whole catalogue.
void RunCatalogueSearch(HWND window, const char* searchText);
// The whole search over an explicit scope: the report opened by the shell when something
// matched, "該当ファイルはありません。" when nothing did, nothing after a cancel; then one box
// naming the discs whose listing could not be read, if any.
void SearchCatalogue(HWND window, const char* searchText, const SearchScope& scope);

// The report's steps, in the order a search calls them.
// Creates ViewerTempFile anew for writing (not shared) and resets the match counts; 0 when
// it cannot be created.
int OpenSearchReport();
// Closes the report if it is open; 0 when a write to it failed since it was opened (a full
// disk), so the report is incomplete.
int CloseSearchReport();
// Makes the disc's header line the pending one (written before its first match line) and
// resets the disc's match count. The header is the title alone in single-disc scope, else
// the start folder's name ("全体" for the root), " >> " and each folder down to the disc's,
// then " >> " and the title.
void BeginDiscSection(const DiscEntry& disc);
// The header line of a disc in a search from the folder start (without CR LF): start's name
// ("全体" for the root), " >> " and each folder down to the disc's, then " >> " and the title.
std::string DiscPlace(const CatalogueFolder& start, const DiscEntry& disc);
// The discs of the folder's tree in search order: a folder's own discs, then its child
// folders' depth first.
void CollectDiscs(CatalogueFolder& folder, std::vector<DiscEntry*>& discs);
// Whether folder is one of the disc's ancestors below the root, by ItemId.
bool FolderContainsDisc(const CatalogueFolder& folder, const DiscEntry& disc);
// The report's line of a match (its path and information), CR LF included, into line.
void FormatMatchLine(std::string& line, const char* path, size_t pathLength, const FileInfoBlock& info);
// Writes the pending header, if any, and the match line of a path and its information;
// counts the match.
void WriteMatchLine(const char* path, size_t pathLength, const FileInfoBlock& info);
// Drops a header never written; writes the disc's count line when it had matches.
void EndDiscSection();
// Writes the disc's header and the line that says its listing could not be read, and keeps
// its title for the box at the end of the search.
void MarkUnreadDisc(const DiscEntry& disc);
// Searches the folder's own discs, then its child folders depth first; a disc whose listing
// cannot be read is marked at its place and the search goes on. false when the search has
// to stop: a cancel or a failed write. From the search's start folder, the listings are read
// on SearchWorkerCount() threads when that is above 1, with the same report.
bool SearchFolderTree(HWND window, CatalogueFolder& folder);

// The size text of a match line: "%dB" up to 1000 bytes, "%sKB" of size / 1000 up to
// 10,000,000, else "%sMB" of size / 1,000,000, with thousands separated by commas, from all
// 64 bits of the size. out holds ReportSizeTextSize bytes.
constexpr int ReportSizeTextSize = 32;
void FormatReportSize(char* out, const FileInfoBlock& info);
