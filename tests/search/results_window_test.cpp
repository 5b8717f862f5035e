// Tests of the results window through the real main window: a whole-catalogue search's rows,
// sorting by each heading both ways, the filters, the jump from a row to its file or folder,
// and when no window opens (ResultWindow=0, nothing found, a cancelled search).
#include "search/results_window.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "app/main_window.h"
#include "base/progress.h"
#include "base/settings.h"
#include "browser/catalogue_view.h"
#include "browser/contents_view.h"
#include "catalogue/catalogue.h"
#include "catalogue/index_file.h"
#include "listing/listing_file.h"
#include "listing/work_file.h"
#include "platform/automation.h"
#include "platform/automation_listview.h"
#include "resources/control_ids.h"
#include "search/text_match.h"
#include "tests/search/listing_fixture.h"
#include "tests/support/test_support.h"

namespace {

// The FILETIME of noon UTC of a date (noon keeps the local date the same in any zone).
FILETIME Noon(int year, int month, int day)
{
    int y = year - (month <= 2);
    int era = (y >= 0 ? y : y - 399) / 400;
    int yoe = y - era * 400;
    int doy = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
    int64_t days = static_cast<int64_t>(era) * 146097 + yoe * 365 + yoe / 4 - yoe / 100 + doy - 719468;
    uint64_t ticks = (static_cast<uint64_t>(days * 86400 + 12 * 3600) + 11644473600ull) * 10000000ull;
    return {static_cast<DWORD>(ticks), static_cast<DWORD>(ticks >> 32)};
}

using search_fixture::Entry;

// Writes the listing with the program's own writers, the root's record first as a scan
// makes it; `padding` files that no test's pattern names make it large.
void WriteListing(const std::string& name, const std::vector<Entry>& entries, int padding = 0)
{
    search_fixture::WriteEntryListing(name, entries, Noon(2000, 1, 1), padding);
}

// The paths the list shows, top to bottom, joined by spaces.
std::string ShownPaths(HWND list)
{
    std::string paths;
    int count = static_cast<int>(SendMessageA(list, LVM_GETITEMCOUNT, 0, 0));
    for (int row = 0; row < count; ++row) {
        std::u16string text = ShownListItemText(list, row, PathColumn);
        paths += (row ? " " : "") + std::string(text.begin(), text.end());
    }
    return paths;
}

// The words of a text joined by spaces, last first.
std::string Reversed(const std::string& words)
{
    std::string reversed;
    for (size_t end = words.size(), space; end > 0; end = space == std::string::npos ? 0 : space) {
        space = words.rfind(' ', end - 1);
        size_t start = space == std::string::npos ? 0 : space + 1;
        reversed += (reversed.empty() ? "" : " ") + words.substr(start, end - start);
    }
    return reversed;
}

class ResultsWindowTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        StartRecordedAutomation();
        caseSensitiveSearch = 0;
        searchInProgress = 0;
        cancelRequested = 0;
        DetailsShown = 0;
        settings.resultWindow = 1;
        WriteFileBytes(scratch.posix("Tomelog.hlp"), "help");
        std::snprintf(helpPath, MAX_PATH, "%s", scratch.win("Tomelog.hlp").c_str());
        std::snprintf(baseFolder, MAX_PATH, "%s", scratch.win().c_str());
        MakePosixFolder(scratch.posix("data"));
        MakePosixFolder(scratch.posix("temp"));
        std::snprintf(tempFolder, MAX_PATH, "%s", scratch.win("temp").c_str());

        // 全体: Disc B in the root, searched first (a large listing), and 写真 >> Disc A.
        WriteListing("0000.cpf", {{"\\DOCS", true, 0, Noon(2003, 1, 1)},
                                  {"\\DOCS\\b.txt", false, 300, Noon(2001, 2, 3)},
                                  {"\\DOCS\\a.txt", false, 20, Noon(2010, 5, 6)},
                                  {"\\c.txt", false, 1000, Noon(1999, 12, 31)},
                                  {"\\名前,\"引用\".csv", false, 12, Noon(2003, 8, 15)},
                                  {"\\caf\x81\xAC" "00E9.csv", false, 7, Noon(2004, 2, 29)}});
        WriteListing("0001.cpf", {{"\\x.txt", false, 5, Noon(2005, 1, 1)},
                                  {"\\SUB", true, 0, Noon(2004, 1, 1)},
                                  {"\\SUB\\y.txt", false, 70000, Noon(2020, 7, 8)}},
                     4000);
        ClearCatalogue();
        CatalogueFolder photos;
        photos.name = "写真";
        CatalogueRoot.folders.push_back(photos);
        RelinkParents(CatalogueRoot, nullptr);
        DiscEntry a, b;
        a.title = "Disc A";
        a.listingFile = "0000.cpf";
        b.title = "Disc B";
        b.listingFile = "0001.cpf";
        ASSERT_NE(AppendDisc(CatalogueRoot.folders[0], a), nullptr);
        ASSERT_NE(AppendDisc(CatalogueRoot, b), nullptr);
        ASSERT_EQ(SaveIndex(), 1);
        ClearCatalogue();
    }
    void TearDown() override
    {
        CloseResultsWindow();
        ClearDialogCallbacks();
        ResetShellAutomation();
        ClearCatalogue();
        ForgetWorkFile();
        settings.resultWindow = 0;
        DetailsShown = 0;
    }
    // Runs the main window with `actions` inside its loop, then closes it.
    void Run(const std::function<void(HWND)>& actions)
    {
        OnDialogOpen("MAIN_DLG", [actions](HWND main) {
            ProcessPendingMessages();
            actions(main);
            PressKey(main, VK_ESCAPE);
        });
        DialogBoxParamA(nullptr, "MAIN_DLG", nullptr, MainDialogProc, 0);
    }
    // Types the pattern into the main window and starts the search of the whole catalogue.
    static void Search(HWND main, const char* pattern)
    {
        SetDlgItemTextA(main, IDC_MAIN_SEARCH_NAME, "");
        TypeText(GetDlgItem(main, IDC_MAIN_SEARCH_NAME), pattern);
        ProcessPendingMessages();
        ClickControl(main, IDC_MAIN_SEARCH);
        ProcessPendingMessages();
    }
    static HWND List() { return GetDlgItem(ResultsWindow(), IDC_RESULT_LIST); }
    DiscEntry& DiscA() { return CatalogueRoot.folders[0].discs[0]; }
    DiscEntry& DiscB() { return CatalogueRoot.discs[0]; }

    ScratchFolder scratch;
};

// In search order: Disc B's matches, then Disc A's.
const char SearchOrder[] = "\\x.txt \\SUB \\SUB\\y.txt \\DOCS \\DOCS\\b.txt \\DOCS\\a.txt \\c.txt";

TEST_F(ResultsWindowTest, AWholeCatalogueSearchFillsTheWindowInsteadOfOpeningTheReport)
{
    Run([&](HWND main) {
        Search(main, "*.txt;docs;sub");
        ASSERT_NE(ResultsWindow(), nullptr);
        EXPECT_TRUE(RecordedShellExecutes().empty());
        EXPECT_EQ(ShownText(ResultsWindow()), u"検索結果 - 7 個の該当ファイル");
        EXPECT_EQ(ShownPaths(List()), SearchOrder);
        const std::u16string file[] = {u"全体 >> 写真 >> Disc A", u"Disc A", u"\\DOCS\\b.txt", u"300", u"01/02/03 12:00"};
        const std::u16string folder[] = {u"全体 >> Disc B", u"Disc B", u"\\SUB", u"", u"04/01/01 12:00"};
        for (int column = 0; column < ResultColumnCount; ++column) {
            EXPECT_EQ(ShownListItemText(List(), 4, column), file[column]) << column;
            EXPECT_EQ(ShownListItemText(List(), 1, column), folder[column]) << column;
        }
        // レポートを開く hands the report, written as before, to the viewer.
        ClickControl(ResultsWindow(), IDC_RESULT_OPEN_REPORT);
        ProcessPendingMessages();
        ASSERT_EQ(RecordedShellExecutes().size(), 1u);
        EXPECT_EQ(RecordedShellExecutes()[0].file, std::string(tempFolder) + "\\Tomelog000tmp.txt");
        std::string report = ReadFileBytes(scratch.posix("temp/Tomelog000tmp.txt"));
        EXPECT_EQ(report.substr(0, report.find("\r\n")), "全体 >> Disc B");

        // A new search replaces the rows.
        Search(main, "c.txt");
        EXPECT_EQ(ShownPaths(List()), "\\c.txt");
        EXPECT_EQ(ShownText(ResultsWindow()), u"検索結果 - 1 個の該当ファイル");
    });
}

TEST_F(ResultsWindowTest, EachHeadingSortsItsColumnAndASecondClickReverses)
{
    struct Case {
        ResultColumn column;
        const char* ascending;
    };
    // Sizes as numbers (5 before 20 before 300), dates as dates (1999 first), texts with
    // ASCII letters alike; folders have no size and rows that tie keep their search order.
    const Case cases[] = {
        {PlaceColumn, "\\x.txt \\SUB \\SUB\\y.txt \\DOCS \\DOCS\\b.txt \\DOCS\\a.txt \\c.txt"},
        {DiscColumn, "\\DOCS \\DOCS\\b.txt \\DOCS\\a.txt \\c.txt \\x.txt \\SUB \\SUB\\y.txt"},
        {PathColumn, "\\c.txt \\DOCS \\DOCS\\a.txt \\DOCS\\b.txt \\SUB \\SUB\\y.txt \\x.txt"},
        {SizeColumn, "\\SUB \\DOCS \\x.txt \\DOCS\\a.txt \\DOCS\\b.txt \\c.txt \\SUB\\y.txt"},
        {DateColumn, "\\c.txt \\DOCS\\b.txt \\DOCS \\SUB \\x.txt \\DOCS\\a.txt \\SUB\\y.txt"},
    };
    Run([&](HWND main) {
        Search(main, "*.txt;docs;sub");
        ASSERT_NE(ResultsWindow(), nullptr);
        for (const Case& c : cases) {
            SCOPED_TRACE(c.column);
            ClickListHeading(List(), c.column);
            ProcessPendingMessages();
            EXPECT_EQ(ShownPaths(List()), c.ascending);
            ClickListHeading(List(), c.column);
            ProcessPendingMessages();
            EXPECT_EQ(ShownPaths(List()), Reversed(c.ascending));
        }
    });
}

TEST_F(ResultsWindowTest, FiltersNarrowTheRowsAsTheyAreTyped)
{
    struct Case {
        const char* name;
        const char* minSize;
        const char* maxSize;
        const char* from;
        const char* to;
        int kind;
        const char* shown;
    };
    // A folder has no size of its own: the size bounds narrow the files only.
    const Case cases[] = {
        {"at least 1KB", "1KB", "", "", "", IDC_RESULT_BOTH_KINDS, "\\SUB \\SUB\\y.txt \\DOCS \\c.txt"},
        {"at most 300", "", "300", "", "", IDC_RESULT_FILES_ONLY, "\\x.txt \\DOCS\\b.txt \\DOCS\\a.txt"},
        {"from a four-digit year to a two-digit one", "", "", "2003/01/01", "05/01/01", IDC_RESULT_BOTH_KINDS,
         "\\x.txt \\SUB \\DOCS"},
        {"up to the last day of 1999", "", "", "", "1999/12/31", IDC_RESULT_BOTH_KINDS, "\\c.txt"},
        {"folders only", "", "", "", "", IDC_RESULT_FOLDERS_ONLY, "\\SUB \\DOCS"},
        {"files from 2004", "", "", "2004/1/1", "", IDC_RESULT_FILES_ONLY, "\\x.txt \\SUB\\y.txt \\DOCS\\a.txt"},
        {"an unreadable bound is open", "lots", "", "someday", "", IDC_RESULT_BOTH_KINDS, SearchOrder},
    };
    Run([&](HWND main) {
        Search(main, "*.txt;docs;sub");
        HWND results = ResultsWindow();
        ASSERT_NE(results, nullptr);
        for (const Case& c : cases) {
            SCOPED_TRACE(c.name);
            const std::pair<int, const char*> bounds[] = {{IDC_RESULT_MIN_SIZE, c.minSize},
                                                          {IDC_RESULT_MAX_SIZE, c.maxSize},
                                                          {IDC_RESULT_FROM_DATE, c.from},
                                                          {IDC_RESULT_TO_DATE, c.to}};
            for (auto [id, text] : bounds) {
                SetDlgItemTextA(results, id, "");
                TypeText(GetDlgItem(results, id), text);
            }
            ClickControl(results, c.kind);
            ProcessPendingMessages();
            EXPECT_EQ(ShownPaths(List()), c.shown);
            int shown = static_cast<int>(SendMessageA(List(), LVM_GETITEMCOUNT, 0, 0));
            std::u16string caption = shown == 7 ? u"検索結果 - 7 個の該当ファイル"
                                                : u"検索結果 - " + std::u16string(1, u'0' + shown) + u" / 7 個の該当ファイル";
            EXPECT_EQ(ShownText(results), caption);
        }
    });
}

// The work file holds the disc searched last (Disc A); each jump is to the other disc.
TEST_F(ResultsWindowTest, EnterOrADoubleClickShowsTheRowInTheMainWindow)
{
    Run([&](HWND main) {
        Search(main, "*.txt;docs;sub");
        ASSERT_NE(ResultsWindow(), nullptr);
        ASSERT_EQ(workFile.expandedDisc, DiscA().itemId);
        HWND tree1 = GetDlgItem(main, IDC_MAIN_DIRECTORY_TREE);
        HWND list1 = GetDlgItem(main, IDC_MAIN_FILE_LIST);
        auto selectedFile = [&]() -> std::string {
            int item = static_cast<int>(SendMessageA(list1, LVM_GETNEXTITEM, static_cast<WPARAM>(-1), LVNI_SELECTED));
            return item >= 0 && item < FileList.count ? FileList.entries[item].path : "";
        };
        auto folderItem = [&](const char* path) -> uintptr_t {
            for (int32_t i = 0; i < workFile.recordCount; ++i) {
                FileRecord* record = ReadRecord(i);
                bool found = record && std::strcmp(record->path, path) == 0;
                FreeRecord(record);
                if (found)
                    return workFile.recordIndex[i].directoryItem;
            }
            return 0;
        };

        // A double click on Disc B's \SUB\y.txt expands Disc B's large listing with its
        // progress window.
        bool expansionShown = false;
        OnDialogOpen("ABORT_DLG", [&](HWND) { expansionShown = true; });
        ClickListItem(List(), 2, true);
        ProcessPendingMessages();
        EXPECT_TRUE(expansionShown);
        EXPECT_EQ(DetailsShown, 1);
        EXPECT_EQ(workFile.expandedDisc, DiscB().itemId);
        EXPECT_TRUE(ContentsViewShows(DiscB()));
        EXPECT_EQ(static_cast<uintptr_t>(SendDlgItemMessageA(main, IDC_MAIN_CATALOGUE_TREE, TVM_GETNEXTITEM, TVGN_CARET, 0)),
                  DiscB().treeItem);
        EXPECT_EQ(static_cast<uintptr_t>(SendMessageA(tree1, TVM_GETNEXTITEM, TVGN_CARET, 0)), folderItem("\\SUB"));
        EXPECT_EQ(selectedFile(), "\\SUB\\y.txt");
        ASSERT_NE(ResultsWindow(), nullptr) << "the window stays open for the next row";

        // Enter on Disc A's folder \DOCS: the folder selected in Tree1.
        ClickListItem(List(), 3, false);
        ProcessPendingMessages();
        PressKey(List(), VK_RETURN);
        ProcessPendingMessages();
        EXPECT_EQ(workFile.expandedDisc, DiscA().itemId);
        EXPECT_TRUE(ContentsViewShows(DiscA()));
        EXPECT_EQ(static_cast<uintptr_t>(SendDlgItemMessageA(main, IDC_MAIN_CATALOGUE_TREE, TVM_GETNEXTITEM, TVGN_CARET, 0)),
                  DiscA().treeItem);
        EXPECT_NE(folderItem("\\DOCS"), 0u);
        EXPECT_EQ(static_cast<uintptr_t>(SendMessageA(tree1, TVM_GETNEXTITEM, TVGN_CARET, 0)), folderItem("\\DOCS"));
        EXPECT_TRUE(RecordedMessageBoxes().empty());

        // A file in the root of a disc: the root selected in Tree1, the file in List1.
        ClickListItem(List(), 6, true);
        ProcessPendingMessages();
        EXPECT_EQ(static_cast<uintptr_t>(SendMessageA(tree1, TVM_GETNEXTITEM, TVGN_CARET, 0)), rootDirectoryItem);
        EXPECT_EQ(selectedFile(), "\\c.txt");
    });
}

// While the main window takes no input (a registration reads a disc under its progress
// window), a row's double-click shows nothing: the jump's own expansion would close that
// progress window and give the main window its input back in the middle of the reading.
TEST_F(ResultsWindowTest, ARowShowsNothingWhileTheMainWindowIsBusy)
{
    MakePosixFolder(scratch.posix("new/sub"));
    WriteFileBytes(scratch.posix("new/one.txt"), "1");
    Run([&](HWND main) {
        Search(main, "*.txt");
        ASSERT_NE(ResultsWindow(), nullptr);
        bool busyBefore = false, busyAfter = false;
        ItemId expandedAfter = 0;
        OnDialogOpen("ABORT_DLG", [&](HWND) {
            busyBefore = !IsWindowEnabled(main);
            ClickListItem(List(), 1, true);  // Disc B's \SUB\y.txt, a large listing
            ProcessPendingMessages();
            busyAfter = !IsWindowEnabled(main) && ProgressWindow;
            expandedAfter = workFile.expandedDisc;
        });
        OnDialogOpen("TOUROKU_DLG", [&](HWND dialog) {
            SetDlgItemTextA(dialog, IDC_REG_TITLE, "New");
            SetDlgItemTextA(dialog, IDC_REG_DRIVE, scratch.win("new").c_str());
            ClickControl(dialog, IDOK);
        });
        ClickControl(main, IDC_MAIN_REGISTER);
        ProcessPendingMessages();
        EXPECT_TRUE(busyBefore);
        EXPECT_TRUE(busyAfter);
        EXPECT_NE(expandedAfter, DiscB().itemId);
        EXPECT_EQ(DetailsShown, 0);
        EXPECT_EQ(BeepCount(), 1);
        ASSERT_EQ(CatalogueRoot.discs.size(), 2u);
        EXPECT_EQ(CatalogueRoot.discs[1].title, "New");
        EXPECT_TRUE(RecordedMessageBoxes().empty());
    });
}

// What the test's own message filter saw as the main window's loop took the main window's
// Esc: the results window's state by then.
struct KeysSeen {
    HHOOK hook = nullptr;
    HWND results = nullptr;
    bool mainKeySeen = false;
    bool resultsOpen = true;
};
KeysSeen keysSeen;

LRESULT CALLBACK WatchMainKey(int code, WPARAM wParam, LPARAM lParam)
{
    const MSG* msg = reinterpret_cast<const MSG*>(lParam);
    if (code >= 0 && !keysSeen.mainKeySeen && msg->message == WM_KEYDOWN && msg->hwnd != keysSeen.results &&
        GetParent(msg->hwnd) != keysSeen.results) {
        keysSeen.mainKeySeen = true;
        keysSeen.resultsOpen = ResultsWindow() != nullptr;
    }
    return CallNextHookEx(keysSeen.hook, code, wParam, lParam);
}

TEST_F(ResultsWindowTest, TheMainWindowsOwnLoopGivesTheResultsWindowTabEnterAndEsc)
{
    keysSeen = KeysSeen();
    Run([&](HWND main) {
        Search(main, "*.txt");
        HWND results = ResultsWindow();
        ASSERT_NE(results, nullptr);
        keysSeen.results = results;
        keysSeen.hook = SetWindowsHookExA(WH_MSGFILTER, WatchMainKey, nullptr, GetCurrentThreadId());
        ASSERT_NE(keysSeen.hook, nullptr);
        // Left to the main window's modal loop: Tab from the list to レポートを開く, Enter
        // on it, then Esc; the main window's own Esc follows.
        SetFocus(GetDlgItem(results, IDC_RESULT_LIST));
        PressKey(results, VK_TAB);
        PressKey(results, VK_RETURN);
        PressKey(results, VK_ESCAPE);
    });
    UnhookWindowsHookEx(keysSeen.hook);
    ASSERT_EQ(RecordedShellExecutes().size(), 1u);
    EXPECT_EQ(RecordedShellExecutes()[0].file, std::string(tempFolder) + "\\Tomelog000tmp.txt");
    EXPECT_TRUE(keysSeen.mainKeySeen);
    EXPECT_FALSE(keysSeen.resultsOpen) << "Esc closed the results window";
}

TEST_F(ResultsWindowTest, NoWindowOpensWhenTurnedOffWhenNothingMatchesOrWhenCancelled)
{
    struct Case {
        const char* name;
        int resultWindow;
        const char* pattern;
        bool cancel;
        size_t reportsOpened;
        std::vector<std::string> boxes;
    };
    const Case cases[] = {
        {"ResultWindow=0 opens the report at once", 0, "*.txt", false, 1, {}},
        {"nothing found", 1, "nothing.here", false, 0, {"該当ファイルはありません。"}},
        {"cancelled", 1, "*.txt", true, 0, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        StartRecordedAutomation();
        settings.resultWindow = c.resultWindow;
        Run([&](HWND main) {
            if (c.cancel)
                OnDialogOpen("ABORT2_DLG", [](HWND dialog) { ClickControl(dialog, IDCANCEL); });
            Search(main, c.pattern);
            EXPECT_EQ(ResultsWindow(), nullptr);
            EXPECT_EQ(RecordedShellExecutes().size(), c.reportsOpened);
            EXPECT_EQ(RecordedMessageTexts(), c.boxes);
        });
    }
}

TEST_F(ResultsWindowTest, ASearchThatFindsNothingClosesTheEarlierResults)
{
    Run([&](HWND main) {
        Search(main, "*.txt");
        ASSERT_NE(ResultsWindow(), nullptr);
        Search(main, "nothing.here");
        EXPECT_EQ(ResultsWindow(), nullptr);
        EXPECT_EQ(RecordedMessageTexts(), std::vector<std::string>{"該当ファイルはありません。"});
    });
}

// Saves the rows shown through 保存..., the chooser answered with the path and the kind.
std::string SaveShown(HWND results, const std::string& posixPath, int kind)
{
    AnswerNextSaveFileChooser(SaveFileChoice{false, posixPath, kind});
    ClickControl(results, IDC_RESULT_SAVE);
    ProcessPendingMessages();
    return ReadFileBytes(posixPath);
}

TEST_F(ResultsWindowTest, SaveWritesTheRowsShownAsUtf8TextOrCsv)
{
    Run([&](HWND main) {
        Search(main, "*.txt;docs;sub");
        HWND results = ResultsWindow();
        ASSERT_NE(results, nullptr);
        ClickControl(results, IDC_RESULT_OPEN_REPORT);
        ProcessPendingMessages();
        ASSERT_EQ(RecordedShellExecutes().size(), 1u);
        const std::string viewer = RecordedShellExecutes()[0].viewerText;

        // Every row in search order: the report as the viewer reads it, the extension of the
        // kind added to a name typed without one.
        EXPECT_EQ(SaveShown(results, scratch.posix("all"), 1), "");
        EXPECT_EQ(ReadFileBytes(scratch.posix("all.txt")), viewer);
        ASSERT_EQ(RecordedSaveFileChoosers().size(), 1u);
        EXPECT_EQ(RecordedSaveFileChoosers()[0].filters,
                  (std::vector<std::string>{Utf8(u8"テキスト (*.txt)"), "CSV (*.csv)"}));

        // Sorted by path and narrowed to files, each run of one disc's rows under its header.
        auto line = [&](const std::string& path) {
            size_t end = viewer.find(" " + path + "\r\n");
            size_t start = viewer.rfind("\r\n", end) + 2;
            return viewer.substr(start, end + path.size() + 3 - start);
        };
        ClickListHeading(List(), PathColumn);
        ClickControl(results, IDC_RESULT_FILES_ONLY);
        ProcessPendingMessages();
        EXPECT_EQ(SaveShown(results, scratch.posix("files.txt"), 1),
                  Utf8(u8"全体 >> 写真 >> Disc A\r\n") + line("\\c.txt") + line("\\DOCS\\a.txt") +
                      line("\\DOCS\\b.txt") + Utf8(u8" --- 3 個の該当ファイル有り。\r\n") +
                      Utf8(u8"全体 >> Disc B\r\n") + line("\\SUB\\y.txt") + line("\\x.txt") +
                      Utf8(u8" --- 2 個の該当ファイル有り。\r\n"));

        // CSV: a header row, fields with a comma or a quote quoted, names as on the disc.
        // The filters stay for the next search's rows until changed.
        Search(main, "*.csv;sub");
        results = ResultsWindow();
        EXPECT_EQ(ShownText(results), u"検索結果 - 2 / 3 個の該当ファイル");
        ClickControl(results, IDC_RESULT_BOTH_KINDS);
        // (Kept apart from the check, whose text cannot hold é in the program's code page.)
        const std::string csv =
                  Utf8(u8"場所,ディスク,パス,サイズ,更新日時\r\n") +
                      Utf8(u8"全体 >> Disc B,Disc B,\\SUB,,2004/01/01 12:00\r\n") +
                      Utf8(u8"全体 >> 写真 >> Disc A,Disc A,\"\\名前,\"\"引用\"\".csv\",12,2003/08/15 12:00\r\n") +
                      Utf8(u8"全体 >> 写真 >> Disc A,Disc A,\\café.csv,7,2004/02/29 12:00\r\n");
        EXPECT_EQ(SaveShown(results, scratch.posix("rows.csv"), 2), csv);

        // A cancelled chooser writes nothing.
        ClickControl(results, IDC_RESULT_SAVE);
        ProcessPendingMessages();
        EXPECT_EQ(RecordedSaveFileChoosers().size(), 4u);
        EXPECT_TRUE(RecordedMessageBoxes().empty());
    });
}

// Paths that tie on their first bytes are ordered by the bytes after them, ASCII letters
// alike, a path before the longer ones it begins, equal paths in search order.
TEST(SortResultRows, PathsThatShareLongBeginningsSortByWhatFollows)
{
    const char* const paths[] = {"\\LONGFOLDER\\b.txt", "\\longfolder\\A.txt", "\\LONGFOLDER",
                                 "\\longfolder\\a.txt", "\\LONGFOLDER\\a.txt.bak", "\\LONGFOLDER\\a.txt"};
    DiscEntry disc;
    disc.title = "Disc";
    StartCollectingResults(true);
    BeginResultDisc(disc, "Disc");
    for (int32_t i = 0; i < 6; ++i)
        AddResultRow(i, paths[i], std::strlen(paths[i]), FileInfoBlock{});
    const SearchResults results = CollectedResults();
    StartCollectingResults(false);
    std::vector<uint32_t> order = {0, 1, 2, 3, 4, 5};
    SortResultRows(results, order, PathColumn, false);
    EXPECT_EQ(order, (std::vector<uint32_t>{2, 1, 3, 5, 4, 0}));
    SortResultRows(results, order, PathColumn, true);
    EXPECT_EQ(order, (std::vector<uint32_t>{0, 4, 5, 3, 1, 2}));
}

// A folder as a scan stores it has no time: its date cell stays empty as its size does; a
// file whose time has no date form shows the dashes List1 shows.
TEST(ResultCellText, AFolderWithoutATimeShowsNoDate)
{
    DiscEntry disc;
    disc.title = "Disc";
    StartCollectingResults(true);
    BeginResultDisc(disc, "Disc");
    FileInfoBlock folder = {};
    folder.dwFileAttributes = FILE_ATTRIBUTE_DIRECTORY;
    AddResultRow(0, "\\DOCS", 5, folder);
    AddResultRow(1, "\\a.txt", 6, FileInfoBlock{});
    const SearchResults results = CollectedResults();
    StartCollectingResults(false);
    ASSERT_EQ(results.rows.size(), 2u);
    EXPECT_EQ(ResultCellText(results, results.rows[0], DateColumn), "");
    EXPECT_EQ(ResultCellText(results, results.rows[0], SizeColumn), "");
    EXPECT_EQ(ResultCellText(results, results.rows[1], DateColumn), "--/--/-- --:--");
}

}  // namespace
