// The search for files found on several discs.
#include "search/duplicate_search.h"

#include <algorithm>
#include <numeric>
#include <string>
#include <tuple>
#include <vector>

#include "base/progress.h"
#include "browser/catalogue_view.h"
#include "search/catalogue_search.h"
#include "search/listing_readers.h"
#include "search/results_window.h"
#include "search/text_match.h"

namespace {

std::string NameKey(const SearchResults& files, const ResultRow& row)
{
    char key[520];
    int length = FoldCaselessName(key, RowPath(files, row).data(), row.pathLength, sizeof key - 1);
    return std::string(key, static_cast<size_t>(length));
}

// The groups of rows of files that are one file on two or more discs, each in row order,
// the groups in the order of their first rows. hashes holds each row's name hash.
std::vector<std::vector<uint32_t>> GroupDuplicates(const SearchResults& files, const std::vector<uint64_t>& hashes)
{
    auto key = [&](uint32_t i) { return std::make_tuple(hashes[i], files.rows[i].size, files.rows[i].writeTime); };
    std::vector<uint32_t> byKey(files.rows.size());
    std::iota(byKey.begin(), byKey.end(), 0u);
    std::sort(byKey.begin(), byKey.end(), [&](uint32_t a, uint32_t b) {
        return key(a) != key(b) ? key(a) < key(b) : a < b;
    });

    std::vector<std::vector<uint32_t>> groups;
    std::vector<std::pair<std::string, uint32_t>> named;
    for (size_t start = 0; start < byKey.size();) {
        size_t end = start + 1;
        while (end < byKey.size() && key(byKey[end]) == key(byKey[start]))
            ++end;
        // A run shares a size, a time and a name's hash: its names are compared in full, and
        // a set of equal names counts when it spans two discs (rows come in disc order, so
        // its first and last rows tell).
        if (end - start > 1 && files.rows[byKey[start]].disc != files.rows[byKey[end - 1]].disc) {
            named.clear();
            for (size_t i = start; i < end; ++i)
                named.emplace_back(NameKey(files, files.rows[byKey[i]]), byKey[i]);
            std::stable_sort(named.begin(), named.end(),
                             [](const auto& a, const auto& b) { return a.first < b.first; });
            for (size_t from = 0; from < named.size();) {
                size_t to = from + 1;
                while (to < named.size() && named[to].first == named[from].first)
                    ++to;
                if (files.rows[named[from].second].disc != files.rows[named[to - 1].second].disc) {
                    groups.emplace_back();
                    for (size_t i = from; i < to; ++i)
                        groups.back().push_back(named[i].second);
                }
                from = to;
            }
        }
        start = end;
    }
    std::sort(groups.begin(), groups.end(), [](const auto& a, const auto& b) { return a.front() < b.front(); });
    return groups;
}

}  // namespace

void FindDuplicates(HWND window, CatalogueFolder& folder)
{
    cancelRequested = 0;
    std::vector<DiscEntry*> discs;
    CollectDiscs(folder, discs);
    SearchResults files;  // every file with data of the discs read, in catalogue order
    std::vector<uint64_t> hashes;
    std::vector<std::string> unreadTitles;
    searchInProgress = 1;
    OpenProgress(window);
    SetProgressTitle("");
    PumpMessages();
    bool cancelled = false;
    {
        ListingReaders readers(discs, SearchWorkerCount(), ListingReadMode::EveryFile);
        for (DiscEntry* disc : discs) {
            SetProgressTitle((disc->title + "\r重複ファイル検索中...").c_str());
            DiscMatches found;
            if (!readers.Take(found)) {
                cancelled = true;
                break;
            }
            if (!found.whole) {
                unreadTitles.push_back(disc->title);
                continue;
            }
            const uint32_t discIndex = static_cast<uint32_t>(files.discs.size());
            files.discs.push_back(
                ResultDisc{disc->itemId, DiscPlace(folder, *disc), disc->title, std::move(found.paths)});
            for (ResultRow row : found.rows) {
                row.disc = discIndex;
                files.rows.push_back(row);
            }
            hashes.insert(hashes.end(), found.nameHashes.begin(), found.nameHashes.end());
        }
    }
    if (!cancelled && PumpMessages() != 1) {
        // Only the groups' rows are kept, with their paths.
        SearchResults duplicates;
        std::vector<std::string> groupPaths(files.discs.size());  // each disc's
        for (const std::vector<uint32_t>& group : GroupDuplicates(files, hashes)) {
            ++duplicates.groupCount;
            for (uint32_t i : group) {
                ResultRow row = files.rows[i];
                std::string& paths = groupPaths[row.disc];
                row.pathOffset = static_cast<uint32_t>(paths.size());
                paths.append(RowPath(files, files.rows[i]));
                duplicates.rows.push_back(row);
                duplicates.groups.push_back(duplicates.groupCount);
            }
        }
        duplicates.discs = std::move(files.discs);
        for (size_t i = 0; i < duplicates.discs.size(); ++i)
            duplicates.discs[i].paths = std::move(groupPaths[i]);
        if (duplicates.groupCount == 0) {
            CloseResultsWindow();
            ShowMessage(window, "重複ファイル検索", "重複ファイルはありません。");
        } else {
            ShowResultRows(window, std::move(duplicates));
        }
        ShowTitleList(window, "次のディスクはリストファイルを読み取れないため、検索できませんでした。", unreadTitles);
    }
    CloseProgress(window);
    searchInProgress = 0;
}

void RunDuplicateSearch(HWND window)
{
    CatalogueFolder* folder = SelectedFolder;
    if (SelectedDisc)
        folder = SelectedDisc->parent;
    FindDuplicates(window, folder ? *folder : CatalogueRoot);
}
