// The results window "検索結果": the rows of the last search, their sorting and filters,
// and the jump from a row to its file in the main window.
#include "search/results_window.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "base/progress.h"
#include "base/settings.h"
#include "browser/catalogue_view.h"
#include "browser/contents_view.h"
#include "search/catalogue_search.h"
#include "resources/control_ids.h"

namespace {


// The running search's discs, with their paths, and each one's rows, joined when shown.
SearchResults collecting;
std::vector<std::vector<ResultRow>> collectingRows;
bool collectingOn = false;

// The open window's state: its rows, the order the list shows, the sort.
HWND resultsWindow = nullptr;
HWND mainOwner = nullptr;
HHOOK keyFilter = nullptr;  // hands the window its dialog keys while a modal loop runs
SearchResults shown;
std::vector<uint32_t> order;
int sortColumn = -1;
bool sortDescending = false;
// Where the window's controls sit, measured when it opened, so that a resize keeps the
// list's margins and the buttons' distance from the bottom right.
RECT listMargins = {};
int buttonsFromBottom = 0;
const int Buttons[] = {IDC_RESULT_OPEN_REPORT, IDC_RESULT_SAVE, IDCANCEL};
int buttonsFromRight[3] = {};

// A control's rectangle in its dialog's client area.
RECT ControlRect(HWND dialog, int id)
{
    RECT r = {};
    GetWindowRect(GetDlgItem(dialog, id), &r);
    POINT topLeft = {r.left, r.top}, bottomRight = {r.right, r.bottom};
    ScreenToClient(dialog, &topLeft);
    ScreenToClient(dialog, &bottomRight);
    return RECT{topLeft.x, topLeft.y, bottomRight.x, bottomRight.y};
}

int FoldAscii(unsigned char c)
{
    return c >= 'a' && c <= 'z' ? c - 32 : c;
}

// Compares two texts as the catalogue sorts names: bytes in order, ASCII letters alike.
int CompareFolded(const char* a, size_t aLength, const char* b, size_t bLength)
{
    size_t n = std::min(aLength, bLength);
    for (size_t i = 0; i < n; ++i) {
        int d = FoldAscii(static_cast<unsigned char>(a[i])) - FoldAscii(static_cast<unsigned char>(b[i]));
        if (d != 0)
            return d;
    }
    return aLength < bLength ? -1 : aLength > bLength ? 1 : 0;
}

int CompareFolded(const std::string& a, const std::string& b)
{
    return CompareFolded(a.data(), a.size(), b.data(), b.size());
}

// The first eight folded bytes of a text as one number in the text's order (zeros after).
uint64_t FoldedHead(const char* text, size_t length)
{
    uint64_t head = 0;
    for (size_t i = 0; i < 8; ++i)
        head = (head << 8) | (i < length ? static_cast<unsigned>(FoldAscii(static_cast<unsigned char>(text[i]))) : 0u);
    return head;
}

// The discs' rows in one array of the exact size, each numbered with its disc; the discs
// without rows are left out.
SearchResults JoinDiscRows(SearchResults results, const std::vector<std::vector<ResultRow>>& discRows)
{
    size_t total = 0;
    for (const std::vector<ResultRow>& rows : discRows)
        total += rows.size();
    std::vector<ResultDisc> discs;
    results.rows.clear();
    results.rows.reserve(total);
    for (size_t i = 0; i < discRows.size(); ++i) {
        if (discRows[i].empty())
            continue;
        const uint32_t disc = static_cast<uint32_t>(discs.size());
        discs.push_back(std::move(results.discs[i]));
        for (ResultRow row : discRows[i]) {
            row.disc = disc;
            results.rows.push_back(row);
        }
    }
    results.discs = std::move(discs);
    return results;
}

// The row's date as yyyymmdd from the DOS form List1 shows; 0 for a time without one.
uint32_t RowDate(const ResultRow& row)
{
    FileInfoBlock info = RowInfo(row);
    WORD date = 0, time = 0;
    if (!FileTimeToDosDateTime(&info.ftLastWriteTime, &date, &time))
        return 0;
    return (1980u + (date >> 9)) * 10000u + ((date >> 5) & 15u) * 100u + (date & 31u);
}

bool IsFolder(const ResultRow& row)
{
    return (row.attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

ResultFilter ReadFilter(HWND dialog)
{
    ResultFilter filter;
    char text[64];
    GetDlgItemTextA(dialog, IDC_RESULT_MIN_SIZE, text, sizeof text);
    filter.minSize = ParseSizeBound(text);
    GetDlgItemTextA(dialog, IDC_RESULT_MAX_SIZE, text, sizeof text);
    filter.maxSize = ParseSizeBound(text);
    GetDlgItemTextA(dialog, IDC_RESULT_FROM_DATE, text, sizeof text);
    filter.fromDate = ParseDateBound(text);
    GetDlgItemTextA(dialog, IDC_RESULT_TO_DATE, text, sizeof text);
    filter.toDate = ParseDateBound(text);
    filter.files = IsDlgButtonChecked(dialog, IDC_RESULT_FOLDERS_ONLY) != BST_CHECKED;
    filter.folders = IsDlgButtonChecked(dialog, IDC_RESULT_FILES_ONLY) != BST_CHECKED;
    return filter;
}

// Refills the list from the rows that pass the filters, in the current sort, and puts the
// count into the caption.
void RefreshList(HWND dialog)
{
    order = FilterResultRows(shown, ReadFilter(dialog));
    if (sortColumn >= 0)
        SortResultRows(shown, order, static_cast<ResultColumn>(sortColumn), sortDescending);
    SendDlgItemMessageA(dialog, IDC_RESULT_LIST, LVM_SETITEMCOUNT, order.size(), 0);
    char caption[80];
    if (shown.groupCount != 0 && order.size() == shown.rows.size())
        std::snprintf(caption, sizeof caption, "重複ファイル - %u 組 %zu 個のファイル", shown.groupCount,
                      shown.rows.size());
    else if (shown.groupCount != 0)
        std::snprintf(caption, sizeof caption, "重複ファイル - %u 組 %zu / %zu 個のファイル", shown.groupCount,
                      order.size(), shown.rows.size());
    else if (order.size() == shown.rows.size())
        std::snprintf(caption, sizeof caption, "検索結果 - %zu 個の該当ファイル", shown.rows.size());
    else
        std::snprintf(caption, sizeof caption, "検索結果 - %zu / %zu 個の該当ファイル", order.size(), shown.rows.size());
    SetWindowTextA(dialog, caption);
}

void InitColumns(HWND dialog)
{
    struct Column {
        const char* heading;
        int width;
        int format;
    };
    static const Column columns[ResultColumnCount] = {
        {"場所", 145, LVCFMT_LEFT}, {"ディスク", 95, LVCFMT_LEFT}, {"パス", 195, LVCFMT_LEFT},
        {"サイズ", 70, LVCFMT_RIGHT}, {"更新日時", 95, LVCFMT_LEFT}};
    for (int i = 0; i < ResultColumnCount; ++i) {
        LVCOLUMNA column = {};
        column.mask = LVCF_FMT | LVCF_WIDTH | LVCF_TEXT | LVCF_SUBITEM;
        column.fmt = columns[i].format;
        column.cx = columns[i].width;
        column.pszText = const_cast<char*>(columns[i].heading);
        column.iSubItem = i;
        SendDlgItemMessageA(dialog, IDC_RESULT_LIST, LVM_INSERTCOLUMNA, i, reinterpret_cast<LPARAM>(&column));
    }
}

// Keeps the margins the template gives the list and the buttons' place at the bottom right.
void MeasureLayout(HWND dialog)
{
    RECT client;
    GetClientRect(dialog, &client);
    RECT list = ControlRect(dialog, IDC_RESULT_LIST);
    listMargins = {list.left, list.top, client.right - list.right, client.bottom - list.bottom};
    for (int i = 0; i < 3; ++i) {
        RECT button = ControlRect(dialog, Buttons[i]);
        buttonsFromRight[i] = client.right - button.left;
        buttonsFromBottom = client.bottom - button.top;
    }
}

void LayOut(HWND dialog, int width, int height)
{
    HWND list = GetDlgItem(dialog, IDC_RESULT_LIST);
    MoveWindow(list, listMargins.left, listMargins.top,
               std::max(0, width - listMargins.left - listMargins.right),
               std::max(0, height - listMargins.top - listMargins.bottom), TRUE);
    for (int i = 0; i < 3; ++i) {
        HWND button = GetDlgItem(dialog, Buttons[i]);
        RECT r;
        GetWindowRect(button, &r);
        MoveWindow(button, width - buttonsFromRight[i], height - buttonsFromBottom, r.right - r.left,
                   r.bottom - r.top, TRUE);
    }
}

// The folder record holding the record: the nearest one before it that lies less deep.
int32_t FolderOfRecord(int32_t record)
{
    if (record < 0 || record >= workFile.recordCount)
        return -1;
    const RecordIndexEntry& entry = workFile.recordIndex[record];
    if (entry.flags & FolderFlag)
        return record;
    uint32_t depth = entry.flags & ~FolderFlag;
    for (int32_t n = record - 1; n >= 0; --n) {
        uint32_t flags = workFile.recordIndex[n].flags;
        if ((flags & FolderFlag) && (flags & ~FolderFlag) < depth)
            return n;
    }
    return 0;
}

// Whether the main window takes no input (a search, a reading, a modal dialog), with a
// beep: a jump's expansion would take the work file and the progress window from under
// it, and a running search is rewriting the report.
bool MainWindowBusy()
{
    if (!searchInProgress && (!mainOwner || IsWindowEnabled(mainOwner)))
        return false;
    MessageBeep(MB_OK);
    return true;
}

// Shows the row's file in the main window: the details, the disc selected in the catalogue
// tree and expanded, its folder in Tree1 and, for a file, the file in List1.
void JumpToRow(HWND dialog, const ResultRow& row)
{
    if (!mainOwner || !IsWindow(mainOwner) || MainWindowBusy())
        return;
    DiscEntry* disc = FindDiscById(CatalogueRoot, shown.discs[row.disc].id);
    if (!disc) {
        ShowWarning(dialog, "このディスクはカタログにありません。");
        return;
    }
    SendDlgItemMessageA(mainOwner, CatalogueTreeId, TVM_SELECTITEM, TVGN_CARET,
                        static_cast<LPARAM>(disc->treeItem));
    if (!DetailsShown)
        SendMessageA(mainOwner, WM_COMMAND, MAKEWPARAM(IDC_MAIN_DETAILS, BN_CLICKED), 0);
    if (!ContentsViewShows(*disc) && !ShowDiscContents(mainOwner, *disc))
        return;
    int32_t folder = FolderOfRecord(row.record);
    if (folder < 0)
        return;
    SendDlgItemMessageA(mainOwner, DirectoryTreeId, TVM_SELECTITEM, TVGN_CARET,
                        static_cast<LPARAM>(workFile.recordIndex[folder].directoryItem));
    if (!IsFolder(row)) {
        const std::string path(RowPath(shown, row));
        for (int32_t i = 0; i < FileList.count; ++i) {
            if (!FileList.entries[i].path || path != FileList.entries[i].path)
                continue;
            LVITEMA state = {};
            state.stateMask = LVIS_SELECTED | LVIS_FOCUSED;
            state.state = LVIS_SELECTED | LVIS_FOCUSED;
            SendDlgItemMessageA(mainOwner, FileListId, LVM_SETITEMSTATE, i, reinterpret_cast<LPARAM>(&state));
            SendDlgItemMessageA(mainOwner, FileListId, LVM_ENSUREVISIBLE, i, FALSE);
            break;
        }
    }
    SetForegroundWindow(mainOwner);
}

void JumpToListRow(HWND dialog, int item)
{
    if (item >= 0 && static_cast<size_t>(item) < order.size())
        JumpToRow(dialog, shown.rows[order[item]]);
}

// The rows shown, in their order, as the report writes them: each run of rows of one disc
// under the disc's header line and followed by its count line.
std::string ShownAsReport()
{
    std::string text, line;
    for (size_t i = 0; i < order.size();) {
        const uint32_t disc = shown.rows[order[i]].disc;
        text += shown.discs[disc].place + "\r\n";
        size_t count = 0;
        for (; i < order.size() && shown.rows[order[i]].disc == disc; ++i, ++count) {
            const ResultRow& row = shown.rows[order[i]];
            const std::string_view path = RowPath(shown, row);
            FormatMatchLine(line, path.data(), path.size(), RowInfo(row));
            text += line;
        }
        char countLine[64];
        std::snprintf(countLine, sizeof countLine, " --- %zu 個の該当ファイル有り。\r\n", count);
        text += countLine;
    }
    return text;
}

// A CSV field: quoted, its quotes doubled, when it holds a comma, a quote, CR or LF.
void AppendCsvField(std::string& out, const std::string& field)
{
    if (field.find_first_of(",\"\r\n") == std::string::npos) {
        out += field;
        return;
    }
    out += '"';
    for (char c : field)
        out.append(c == '"' ? 2 : 1, c);
    out += '"';
}

// The rows shown, in their order, as CSV with a header row, CR LF after each record: the
// size in bytes (empty for a folder) and the date as yyyy/mm/dd hh:mm (empty without one).
std::string ShownAsCsv()
{
    std::string text = "場所,ディスク,パス,サイズ,更新日時\r\n";
    for (uint32_t index : order) {
        const ResultRow& row = shown.rows[index];
        AppendCsvField(text, shown.discs[row.disc].place);
        text += ',';
        AppendCsvField(text, shown.discs[row.disc].title);
        text += ',';
        AppendCsvField(text, std::string(RowPath(shown, row)));
        text += ',';
        if (!IsFolder(row))
            text += std::to_string(row.size);
        text += ',';
        FileInfoBlock info = RowInfo(row);
        WORD date = 0, time = 0;
        if (FileTimeToDosDateTime(&info.ftLastWriteTime, &date, &time)) {
            char stamp[32];
            std::snprintf(stamp, sizeof stamp, "%04u/%02u/%02u %02u:%02u", 1980u + (date >> 9), (date >> 5) & 15u,
                          date & 31u, time >> 11, (time >> 5) & 63u);
            text += stamp;
        }
        text += "\r\n";
    }
    return text;
}

// The program's text in UTF-8, names with the characters they have on the disc.
std::string ToUtf8(const std::string& text)
{
    if (text.empty())
        return text;
    int units = MultiByteToWideChar(CP_ACP, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
    std::u16string wide(static_cast<size_t>(units), u'\0');
    MultiByteToWideChar(CP_ACP, 0, text.data(), static_cast<int>(text.size()), wide.data(), units);
    int bytes = WideCharToMultiByte(CP_UTF8, 0, wide.data(), units, nullptr, 0, nullptr, nullptr);
    std::string utf8(static_cast<size_t>(bytes), '\0');
    WideCharToMultiByte(CP_UTF8, 0, wide.data(), units, utf8.data(), bytes, nullptr, nullptr);
    return utf8;
}

// Asks where to save the rows shown and writes them there, as text or as CSV by the kind
// chosen, in UTF-8.
void SaveShownRows(HWND dialog)
{
    char path[MAX_PATH] = "検索結果";
    OPENFILENAMEA chooser = {};
    chooser.lStructSize = sizeof chooser;
    chooser.hwndOwner = dialog;
    chooser.lpstrFilter = "テキスト (*.txt)\0*.txt\0CSV (*.csv)\0*.csv\0";
    chooser.nFilterIndex = 1;
    chooser.lpstrFile = path;
    chooser.nMaxFile = sizeof path;
    chooser.Flags = OFN_OVERWRITEPROMPT | OFN_PATHMUSTEXIST | OFN_HIDEREADONLY | OFN_NOCHANGEDIR;
    chooser.lpstrDefExt = "txt";
    if (!GetSaveFileNameA(&chooser))
        return;
    const std::string bytes = ToUtf8(chooser.nFilterIndex == 2 ? ShownAsCsv() : ShownAsReport());
    HANDLE file = CreateFileA(path, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    DWORD written = 0;
    bool saved = file != INVALID_HANDLE_VALUE &&
                 WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr) &&
                 written == bytes.size();
    if (file != INVALID_HANDLE_VALUE && !CloseHandle(file))
        saved = false;
    if (!saved)
        ShowWarning(dialog, "検索結果の保存に失敗しました。");
}

LRESULT OnListNotify(HWND dialog, NMHDR* notification)
{
    switch (notification->code) {
    case LVN_GETDISPINFOA: {
        LVITEMA& item = reinterpret_cast<NMLVDISPINFOA*>(notification)->item;
        if (!(item.mask & LVIF_TEXT) || !item.pszText || item.cchTextMax <= 0 || item.iItem < 0 ||
            static_cast<size_t>(item.iItem) >= order.size() || item.iSubItem < 0 || item.iSubItem >= ResultColumnCount)
            return 0;
        std::string text = ResultCellText(shown, shown.rows[order[item.iItem]], static_cast<ResultColumn>(item.iSubItem));
        size_t n = std::min(text.size(), static_cast<size_t>(item.cchTextMax - 1));
        std::memcpy(item.pszText, text.data(), n);
        item.pszText[n] = '\0';
        return 0;
    }
    case LVN_COLUMNCLICK: {
        int column = reinterpret_cast<NMLISTVIEW*>(notification)->iSubItem;
        sortDescending = column == sortColumn ? !sortDescending : false;
        sortColumn = column;
        SortResultRows(shown, order, static_cast<ResultColumn>(column), sortDescending);
        InvalidateRect(GetDlgItem(dialog, IDC_RESULT_LIST), nullptr, FALSE);
        return 0;
    }
    case NM_DBLCLK:
    case NM_RETURN:
        JumpToListRow(dialog, reinterpret_cast<NMITEMACTIVATE*>(notification)->iItem);
        return 0;
    default:
        return 0;
    }
}

bool IsFilterEdit(int id)
{
    return id == IDC_RESULT_MIN_SIZE || id == IDC_RESULT_MAX_SIZE || id == IDC_RESULT_FROM_DATE ||
           id == IDC_RESULT_TO_DATE;
}

// The main window runs the thread's loop as a modal dialog, which offers each message to
// its own dialog alone; this filter offers it to the results window first, so that Tab,
// Esc and Enter work there as in any dialog.
LRESULT CALLBACK ResultsKeyFilter(int code, WPARAM wParam, LPARAM lParam)
{
    if (code >= 0 && resultsWindow && IsWindow(resultsWindow) &&
        IsDialogMessageA(resultsWindow, reinterpret_cast<MSG*>(lParam)))
        return TRUE;
    return CallNextHookEx(keyFilter, code, wParam, lParam);
}

INT_PTR CALLBACK ResultDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_INITDIALOG:
        InitColumns(dialog);
        CheckDlgButton(dialog, IDC_RESULT_BOTH_KINDS, BST_CHECKED);
        MeasureLayout(dialog);
        return TRUE;
    case WM_SIZE:
        if (resultsWindow == dialog)
            LayOut(dialog, LOWORD(lParam), HIWORD(lParam));
        return FALSE;
    case WM_NOTIFY: {
        auto* notification = reinterpret_cast<NMHDR*>(lParam);
        if (notification && notification->idFrom == IDC_RESULT_LIST)
            OnListNotify(dialog, notification);
        return FALSE;
    }
    case WM_COMMAND:
        switch (LOWORD(wParam)) {
        case IDC_RESULT_MIN_SIZE:
        case IDC_RESULT_MAX_SIZE:
        case IDC_RESULT_FROM_DATE:
        case IDC_RESULT_TO_DATE:
            if (HIWORD(wParam) == EN_CHANGE)
                RefreshList(dialog);
            return FALSE;
        case IDC_RESULT_BOTH_KINDS:
        case IDC_RESULT_FILES_ONLY:
        case IDC_RESULT_FOLDERS_ONLY:
            RefreshList(dialog);
            return FALSE;
        case IDOK:
            // Enter: the list's focused row; Enter in a filter only ends the typing.
            if (!IsFilterEdit(GetDlgCtrlID(GetFocus())))
                JumpToListRow(dialog, static_cast<int>(SendDlgItemMessageA(dialog, IDC_RESULT_LIST, LVM_GETNEXTITEM,
                                                                           static_cast<WPARAM>(-1), LVNI_FOCUSED)));
            return FALSE;
        case IDC_RESULT_OPEN_REPORT: {
            char path[MAX_PATH];
            if (!MainWindowBusy() &&
                std::snprintf(path, sizeof path, "%s\\%s", tempFolder, ViewerTempFile) < static_cast<int>(sizeof path))
                ShellExecuteA(dialog, nullptr, path, nullptr, nullptr, SW_SHOW);
            return FALSE;
        }
        case IDC_RESULT_SAVE:
            SaveShownRows(dialog);
            return FALSE;
        case IDCANCEL:
            CloseResultsWindow();
            return FALSE;
        default:
            return FALSE;
        }
    default:
        return FALSE;
    }
}

// A row's number for sorting (its size, time, its disc's rank or eight bytes of its path)
// and the row; equal numbers fall to the search order, so the sort is stable.
struct SortKey {
    uint64_t value;
    uint32_t row;
};

bool KeyBefore(const SortKey& a, const SortKey& b)
{
    return a.value != b.value ? a.value < b.value : a.row < b.row;
}

// Sorts the keys by their rows' folded paths from byte `from` on: eight bytes at a time, each
// run that ties on them sorted again by the next eight, so that the sort compares numbers
// and rarely reads a path twice. Paths hold no zero byte, so a run whose eight bytes end in
// zero has reached the end of equal paths and keeps its search order.
void SortByPathFrom(const SearchResults& results, SortKey* begin, SortKey* end, size_t from)
{
    for (SortKey* key = begin; key != end; ++key) {
        const ResultRow& row = results.rows[key->row];
        key->value = row.pathLength > from ? FoldedHead(RowPath(results, row).data() + from, row.pathLength - from) : 0;
    }
    std::sort(begin, end, KeyBefore);
    for (SortKey* run = begin; run != end;) {
        SortKey* next = run + 1;
        while (next != end && next->value == run->value)
            ++next;
        if (next - run > 1 && (run->value & 0xFF) != 0)
            SortByPathFrom(results, run, next, from + 8);
        run = next;
    }
}

} // namespace

void StartCollectingResults(bool on)
{
    collecting = SearchResults();
    collectingRows = std::vector<std::vector<ResultRow>>();
    collectingOn = on;
}

void BeginResultDisc(const DiscEntry& disc, const std::string& place)
{
    if (!collectingOn)
        return;
    // A disc that matched nothing leaves its entry for the next one.
    if (!collectingRows.empty() && collectingRows.back().empty()) {
        collecting.discs.pop_back();
        collectingRows.pop_back();
    }
    collecting.discs.push_back(ResultDisc{disc.itemId, place, disc.title, {}});
    collectingRows.emplace_back();
}

void AddResultRow(int32_t record, const char* path, size_t length, const FileInfoBlock& info)
{
    // A disc's paths stay below 4 GB, its listing's whole data being an int32 length, and
    // each fits a path buffer.
    if (!collectingOn || collecting.discs.empty())
        return;
    std::string& paths = collecting.discs.back().paths;
    ResultRow row = MakeResultRow(record, info);
    row.pathOffset = static_cast<uint32_t>(paths.size());
    row.pathLength = static_cast<uint16_t>(length);
    paths.append(path, length);
    collectingRows.back().push_back(row);
}

void AddResultDiscRows(std::vector<ResultRow> rows, std::string paths)
{
    if (!collectingOn || collecting.discs.empty())
        return;
    collecting.discs.back().paths = std::move(paths);
    collectingRows.back() = std::move(rows);
}

void DropResultDisc()
{
    if (!collectingOn || collecting.discs.empty())
        return;
    collecting.discs.back().paths.clear();
    collectingRows.back().clear();
}

SearchResults CollectedResults()
{
    return JoinDiscRows(collecting, collectingRows);
}

void ShowSearchResults(HWND owner)
{
    ShowResultRows(owner, JoinDiscRows(std::move(collecting), collectingRows));
    StartCollectingResults(false);
}

void ShowResultRows(HWND owner, SearchResults results)
{
    // The rows stay as long as the window: without the collection's spare room.
    shown = std::move(results);
    shown.rows.shrink_to_fit();
    shown.groups.shrink_to_fit();
    sortColumn = -1;
    sortDescending = false;
    if (!resultsWindow || !IsWindow(resultsWindow)) {
        mainOwner = owner;
        resultsWindow = CreateDialogParamA(nullptr, "RESULT_DLG", owner, ResultDialogProc, 0);
        if (!resultsWindow)
            return;
        keyFilter = SetWindowsHookExA(WH_MSGFILTER, ResultsKeyFilter, nullptr, GetCurrentThreadId());
    }
    // The report holds the last search's matches, never the duplicates.
    EnableWindow(GetDlgItem(resultsWindow, IDC_RESULT_OPEN_REPORT), shown.groupCount == 0);
    RefreshList(resultsWindow);
    ShowWindow(resultsWindow, SW_SHOW);
    SetForegroundWindow(resultsWindow);
}

const SearchResults& ShownResults()
{
    return shown;
}

HWND ResultsWindow()
{
    return resultsWindow && IsWindow(resultsWindow) ? resultsWindow : nullptr;
}

void CloseResultsWindow()
{
    if (keyFilter)
        UnhookWindowsHookEx(keyFilter);
    keyFilter = nullptr;
    if (resultsWindow && IsWindow(resultsWindow))
        DestroyWindow(resultsWindow);
    resultsWindow = nullptr;
    mainOwner = nullptr;
    shown = SearchResults();
    order = std::vector<uint32_t>();
}

std::vector<uint32_t> FilterResultRows(const SearchResults& results, const ResultFilter& filter)
{
    std::vector<uint32_t> passed;
    passed.reserve(results.rows.size());
    const bool datesBound = filter.fromDate != 0 || filter.toDate != 0;
    for (uint32_t i = 0; i < results.rows.size(); ++i) {
        const ResultRow& row = results.rows[i];
        if (!(IsFolder(row) ? filter.folders : filter.files))
            continue;
        // A folder has no size of its own: the size bounds narrow the files only.
        if (!IsFolder(row) && ((filter.minSize >= 0 && row.size < static_cast<uint64_t>(filter.minSize)) ||
                               (filter.maxSize >= 0 && row.size > static_cast<uint64_t>(filter.maxSize))))
            continue;
        if (datesBound) {
            uint32_t date = RowDate(row);
            if (date == 0 || (filter.fromDate && date < filter.fromDate) || (filter.toDate && date > filter.toDate))
                continue;
        }
        passed.push_back(i);
    }
    return passed;
}

void SortResultRows(const SearchResults& results, std::vector<uint32_t>& rows, ResultColumn column, bool descending)
{
    // Each row gets a number (the size, the time or the rank of its disc's text; the path
    // eight bytes at a time), ties in search order, so that reversing is exact.
    std::vector<uint32_t> discRank(results.discs.size());
    if (column == PlaceColumn || column == DiscColumn) {
        std::vector<uint32_t> discs(results.discs.size());
        for (uint32_t i = 0; i < discs.size(); ++i)
            discs[i] = i;
        std::stable_sort(discs.begin(), discs.end(), [&](uint32_t a, uint32_t b) {
            const ResultDisc& x = results.discs[a];
            const ResultDisc& y = results.discs[b];
            int d = column == PlaceColumn ? CompareFolded(x.place, y.place) : CompareFolded(x.title, y.title);
            return d < 0;
        });
        for (uint32_t i = 0, rank = 0; i < discs.size(); ++i) {
            if (i > 0) {
                const ResultDisc& x = results.discs[discs[i - 1]];
                const ResultDisc& y = results.discs[discs[i]];
                if ((column == PlaceColumn ? CompareFolded(x.place, y.place) : CompareFolded(x.title, y.title)) != 0)
                    ++rank;
            }
            discRank[discs[i]] = rank;
        }
    }
    std::vector<SortKey> keys(rows.size());
    for (size_t i = 0; i < rows.size(); ++i) {
        const ResultRow& row = results.rows[rows[i]];
        uint64_t value = 0;
        switch (column) {
        case PlaceColumn:
        case DiscColumn: value = discRank[row.disc]; break;
        case SizeColumn: value = row.size; break;
        case DateColumn: value = row.writeTime; break;
        default: break;
        }
        keys[i] = SortKey{value, rows[i]};
    }
    if (column == PathColumn)
        SortByPathFrom(results, keys.data(), keys.data() + keys.size(), 0);
    else
        std::sort(keys.begin(), keys.end(), KeyBefore);
    for (size_t i = 0; i < rows.size(); ++i)
        rows[i] = keys[descending ? rows.size() - 1 - i : i].row;
    if (results.groupCount != 0) {
        std::vector<uint32_t> groupAt(results.groupCount + 1, UINT32_MAX);
        for (uint32_t i = 0; i < rows.size(); ++i) {
            uint32_t& at = groupAt[results.groups[rows[i]]];
            at = std::min(at, i);
        }
        std::stable_sort(rows.begin(), rows.end(), [&](uint32_t a, uint32_t b) {
            return groupAt[results.groups[a]] < groupAt[results.groups[b]];
        });
    }
}

std::string ResultCellText(const SearchResults& results, const ResultRow& row, ResultColumn column)
{
    char text[FileTextSize];
    switch (column) {
    case PlaceColumn: return results.discs[row.disc].place;
    case DiscColumn: return results.discs[row.disc].title;
    case PathColumn: return std::string(RowPath(results, row));
    case SizeColumn:
        // As List1: a folder shows no size.
        if (IsFolder(row))
            return {};
        FormatFileSize(text, RowInfo(row));
        return text;
    case DateColumn:
        // A scan stores no time for a folder: its cell stays empty, as its size does.
        if (IsFolder(row) && row.writeTime == 0)
            return {};
        FormatFileDate(text, RowInfo(row));
        return text;
    default: return {};
    }
}

int64_t ParseSizeBound(const char* text)
{
    unsigned long long number = 0;
    char unit[8] = {};
    int parsed = std::sscanf(text, " %llu %7s", &number, unit);
    if (parsed < 1)
        return -1;
    if (parsed == 1 || !std::strcmp(unit, "B") || !std::strcmp(unit, "b"))
        return static_cast<int64_t>(number);
    if (!std::strcmp(unit, "KB") || !std::strcmp(unit, "kb") || !std::strcmp(unit, "K") || !std::strcmp(unit, "k"))
        return static_cast<int64_t>(number * 1000);
    if (!std::strcmp(unit, "MB") || !std::strcmp(unit, "mb") || !std::strcmp(unit, "M") || !std::strcmp(unit, "m"))
        return static_cast<int64_t>(number * 1000000);
    return -1;
}

uint32_t ParseDateBound(const char* text)
{
    unsigned year = 0, month = 0, day = 0;
    char end = 0;
    if (std::sscanf(text, " %u/%u/%u%c", &year, &month, &day, &end) != 3 || month < 1 || month > 12 || day < 1 ||
        day > 31)
        return 0;
    if (year < 100)
        year += year < 80 ? 2000 : 1900;  // two digits as List1 shows them: 80-99 and 00-79
    return year * 10000 + month * 100 + day;
}
