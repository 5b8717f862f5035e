// Tests of the duplicates across discs through the real main window: which files make a
// group and which do not, the scope of a folder, the order and sorting of the groups, the
// jump to a row's file, a damaged listing, nothing found and a cancel, on one worker and on
// several.
#include "search/duplicate_search.h"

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
#include "platform/automation_shell.h"
#include "resources/control_ids.h"
#include "search/listing_readers.h"
#include "search/results_window.h"
#include "tests/search/listing_fixture.h"
#include "tests/support/test_support.h"

namespace {

// Drives the duplicates search as a user would: a small catalogue of six discs is written to a
// scratch folder, the real main window loads it, and a callback inside that window's modal loop
// selects a tree item, clicks the search button and reads the results list. The path of the data
// is Entry lists to listing files, then the saved index, then the rows shown, which ShownGroups
// flattens into one string to compare. SetUp must finish before Run opens the window, and tree
// items exist only while Run is active. The search state lies in program globals, so SetUp and
// TearDown reset it around each test.
struct Entry {
    // Starts with a backslash and counts from the disc's root. The root itself is not listed here,
    // as the fixture adds its record with an empty path.
    std::string path;
    bool folder;
    uint64_t size;
    DWORD time;  // the FILETIME's low half; the high half is fixed
};

// FILETIME units are 100 ns, so the two lie 0.1 ms apart. A date shown to the minute looks the
// same for both, and only a comparison of the stored times tells them apart.
constexpr DWORD T1 = 1000, T2 = 2000;

// The times are FILETIMEs of one fixed high half; the root's is T1.
void WriteListing(const std::string& name, const std::vector<Entry>& entries)
{
    constexpr DWORD High = 0x01C00000;
    std::vector<search_fixture::Entry> listed;
    for (const Entry& e : entries)
        listed.push_back({e.path, e.folder, e.size, {e.time, High}});
    // A failed ASSERT in the fixture's writer returns from that writer only, so SetUp would go on
    // after it with the failure recorded.
    search_fixture::WriteEntryListing(name, listed, {T1, High});
}

// A program text (CP932) as the list shows it.
std::u16string Shown(const std::string& text)
{
    // One unit per byte is always room enough, as a CP932 character of one or two bytes becomes
    // one UTF-16 unit. "A:\陰.txt" has 9 bytes and 8 units, and the resize below cuts the spare
    // one.
    std::u16string wide(text.size(), u'\0');
    int units = MultiByteToWideChar(CP_ACP, 0, text.data(), static_cast<int>(text.size()), wide.data(),
                                    static_cast<int>(wide.size()));
    wide.resize(static_cast<size_t>(units));
    return wide;
}

// The rows the list shows as "disc:path", top to bottom, joined by spaces.
std::u16string ShownGroups(HWND list)
{
    // The string does not mark where one group ends and the next begins. The tests rely on the
    // order of the rows alone.
    std::u16string text;
    int count = static_cast<int>(SendMessageA(list, LVM_GETITEMCOUNT, 0, 0));
    for (int row = 0; row < count; ++row)
        text += (row ? u" " : u"") + ShownListItemText(list, row, DiscColumn) + u":" +
                ShownListItemText(list, row, PathColumn);
    return text;
}

class DuplicateSearch : public ::testing::Test {
protected:
    void SetUp() override
    {
        StartRecordedAutomation();
        // These globals outlive a test, so a search or a cancel in an earlier one must not leak
        // into this one.
        searchInProgress = 0;
        cancelRequested = 0;
        DetailsShown = 0;
        std::snprintf(baseFolder, MAX_PATH, "%s", scratch.win().c_str());
        MakePosixFolder(scratch.posix("data"));
        MakePosixFolder(scratch.posix("temp"));
        std::snprintf(tempFolder, MAX_PATH, "%s", scratch.win("temp").c_str());

        // 全体: A, B and E (its listing missing), then 写真 >> C, D, then 別 >> F.
        WriteListing("0000.cpf", {{"\\x", true, 0, T1},
                                  {"\\x\\same.txt", false, 100, T1},
                                  {"\\size.txt", false, 100, T1},
                                  {"\\time.txt", false, 100, T1},
                                  {"\\empty.txt", false, 0, T1},
                                  {"\\README.TXT", false, 50, T1},
                                  {"\\DIR", true, 0, T1},
                                  {"\\one", true, 0, T1},
                                  {"\\one\\only.dat", false, 70, T1},
                                  {"\\two", true, 0, T1},
                                  {"\\two\\only.dat", false, 70, T1},
                                  {"\\ｶﾅ.txt", false, 30, T1},
                                  {"\\陰.txt", false, 40, T1}});
        // Against disc A, \size.txt is one byte larger and \time.txt carries T2, so each pair
        // differs in exactly one property. The other pairs differ in folder, letter case or
        // character width, or are a folder or an empty file.
        WriteListing("0001.cpf", {{"\\y", true, 0, T1},
                                  {"\\y\\same.txt", false, 100, T1},
                                  {"\\size.txt", false, 101, T1},
                                  {"\\time.txt", false, 100, T2},
                                  {"\\empty.txt", false, 0, T1},
                                  {"\\readme.txt", false, 50, T1},
                                  {"\\DIR", true, 0, T1},
                                  {"\\カナ.txt", false, 30, T1},
                                  {"\\餌.txt", false, 40, T1}});
        // The third \same.txt sits on a disc inside a folder, so its group spans the root and 写真.
        WriteListing("0002.cpf", {{"\\same.txt", false, 100, T1}, {"\\photo.jpg", false, 9, T1}});
        WriteListing("0003.cpf", {{"\\PHOTO.JPG", false, 9, T1}});
        WriteListing("0005.cpf", {{"\\lonely.txt", false, 5, T1}});
        ClearCatalogue();
        CatalogueFolder photos, other;
        photos.name = "写真";
        other.name = "別";
        CatalogueRoot.folders = {photos, other};
        // The folders were copied into the root by the assignment above, so their parent links are
        // set only once they are in their final place.
        RelinkParents(CatalogueRoot, nullptr);
        // Holds pointers into CatalogueRoot.folders. Adding or removing a folder after this point
        // would leave them dangling. E names 0004.cpf, which is never written, so that disc cannot
        // be read.
        const struct {
            const char* title;
            const char* listing;
            CatalogueFolder* folder;
        } discs[] = {{"A", "0000.cpf", &CatalogueRoot},
                     {"B", "0001.cpf", &CatalogueRoot},
                     {"E", "0004.cpf", &CatalogueRoot},
                     {"C", "0002.cpf", &CatalogueRoot.folders[0]},
                     {"D", "0003.cpf", &CatalogueRoot.folders[0]},
                     {"F", "0005.cpf", &CatalogueRoot.folders[1]}};
        for (const auto& d : discs) {
            DiscEntry disc;
            disc.title = d.title;
            disc.listingFile = d.listing;
            ASSERT_NE(AppendDisc(*d.folder, disc), nullptr);
        }
        // The index must be saved before the catalogue is cleared, since the main window fills
        // CatalogueRoot again from disk.
        ASSERT_EQ(SaveIndex(), 1);
        ClearCatalogue();
    }
    void TearDown() override
    {
        // Two of the tests set their own thread count, so it goes back to 0, the value the other
        // tests run with.
        searchThreadCount = 0;
        CloseResultsWindow();
        ClearDialogCallbacks();
        ResetShellAutomation();
        ClearCatalogue();
        ForgetWorkFile();
        DetailsShown = 0;
    }
    // The callback is registered first because DialogBoxParamA returns only when the main window
    // has closed. A failed ASSERT inside the actions leaves just their lambda, so Esc is still
    // sent and the test does not hang.
    void Run(const std::function<void(HWND)>& actions)
    {
        OnDialogOpen("MAIN_DLG", [actions](HWND main) {
            ProcessPendingMessages();
            actions(main);
            PressKey(main, VK_ESCAPE);
        });
        DialogBoxParamA(nullptr, "MAIN_DLG", nullptr, MainDialogProc, 0);
    }
    // Selects the item in the catalogue tree and clicks 重複ファイル検索.
    static void FindFrom(HWND main, uintptr_t item)
    {
        // An item of 0 clears the selection, which the tests use to search the whole catalogue.
        // The messages are processed before the click so that the window has taken in the new
        // selection.
        SendDlgItemMessageA(main, IDC_MAIN_CATALOGUE_TREE, TVM_SELECTITEM, TVGN_CARET, static_cast<LPARAM>(item));
        ProcessPendingMessages();
        ClickControl(main, IDC_MAIN_DUPLICATES);
        ProcessPendingMessages();
    }
    // Looked up anew at each call, as a further search can replace or close the results window.
    static HWND List() { return GetDlgItem(ResultsWindow(), IDC_RESULT_LIST); }

    ScratchFolder scratch;
};

// Names only E, the one disc whose listing is missing. The carriage return and the two spaces are
// part of the text compared.
const std::string UnreadBox = "次のディスクはリストファイルを読み取れないため、検索できませんでした。\r  E";

TEST_F(DuplicateSearch, FilesOnTwoDiscsWithOneNameSizeAndTimeFormGroups)
{
    struct Case {
        const char* what;
        // In the order the rows must appear, since a group is looked up as one run of text.
        std::vector<std::string> files;  // "disc:path"
        bool grouped;
    };
    const Case cases[] = {
        {"one name in other folders of three discs", {"A:\\x\\same.txt", "B:\\y\\same.txt", "C:\\same.txt"}, true},
        {"letters of other case", {"A:\\README.TXT", "B:\\readme.txt"}, true},
        {"half-width and full-width katakana", {"A:\\ｶﾅ.txt", "B:\\カナ.txt"}, true},
        {"discs in a folder", {"C:\\photo.jpg", "D:\\PHOTO.JPG"}, true},
        {"one name, other size", {"A:\\size.txt", "B:\\size.txt"}, false},
        {"one name, other time", {"A:\\time.txt", "B:\\time.txt"}, false},
        {"size 0", {"A:\\empty.txt", "B:\\empty.txt"}, false},
        {"folders", {"A:\\DIR", "B:\\DIR"}, false},
        {"one disc only", {"A:\\one\\only.dat", "A:\\two\\only.dat"}, false},
        // 陰 and 餌 differ only in a trail byte that is 'A' or 'a': no letter, no case.
        {"a trail byte in A-Z", {"A:\\陰.txt", "B:\\餌.txt"}, false},
    };
    // One worker and several must give the same rows in the same order, whichever disc is finished
    // first.
    for (int threads : {1, 3}) {
        SCOPED_TRACE(threads);
        searchThreadCount = threads;
        // Starts the recording afresh for each pass. Otherwise the second pass would also hold the
        // first one's box, and the check for exactly one would fail.
        StartRecordedAutomation();
        Run([&](HWND main) {
            FindFrom(main, 0);
            ASSERT_NE(ResultsWindow(), nullptr);
            // The four grouped cases hold 3 + 2 + 2 + 2 = 9 files.
            EXPECT_EQ(ShownText(ResultsWindow()), u"重複ファイル - 4 組 9 個のファイル");
            // The spaces at both ends let the first and the last row be found as " disc:path "
            // like those between them.
            const std::u16string shown = u" " + ShownGroups(List()) + u" ";
            for (const Case& c : cases) {
                SCOPED_TRACE(c.what);
                std::string together;
                for (const std::string& file : c.files)
                    together += file + " ";
                // A group must appear as neighbouring rows in the given order. For the other cases
                // each file must be absent by itself, because a file without a partner on another
                // disc gets no row at all.
                if (c.grouped)
                    EXPECT_NE(shown.find(Shown(" " + together)), std::u16string::npos);
                else
                    for (const std::string& file : c.files)
                        EXPECT_EQ(shown.find(Shown(" " + file + " ")), std::u16string::npos) << file;
            }
            // The groups in the order of their first files in the catalogue.
            EXPECT_EQ(ShownGroups(List()), Shown("A:\\x\\same.txt B:\\y\\same.txt C:\\same.txt A:\\README.TXT B:\\readme.txt "
                                           "A:\\ｶﾅ.txt B:\\カナ.txt C:\\photo.jpg D:\\PHOTO.JPG"));
            // Row 2 is C:\same.txt, the row whose disc lies in a folder, so the place shows the
            // whole way down to it.
            EXPECT_EQ(ShownListItemText(List(), 2, PlaceColumn), u"全体 >> 写真 >> C");
            EXPECT_FALSE(IsWindowEnabled(GetDlgItem(ResultsWindow(), IDC_RESULT_OPEN_REPORT)));
        });
        EXPECT_EQ(RecordedMessageTexts(), std::vector<std::string>{UnreadBox});
    }
}

TEST_F(DuplicateSearch, SortingKeepsEachGroupTogether)
{
    Run([&](HWND main) {
        FindFrom(main, 0);
        ASSERT_NE(ResultsWindow(), nullptr);
        // By path: the groups in the order of their first rows so sorted, each sorted within.
        ClickListHeading(List(), PathColumn);
        ProcessPendingMessages();
        // \same.txt places its group ahead of \x and \y. The full-width カナ comes before the
        // half-width ｶﾅ because its first CP932 byte is lower, so B's row stands above A's here.
        EXPECT_EQ(ShownGroups(List()), Shown("C:\\photo.jpg D:\\PHOTO.JPG A:\\README.TXT B:\\readme.txt C:\\same.txt "
                                       "A:\\x\\same.txt B:\\y\\same.txt B:\\カナ.txt A:\\ｶﾅ.txt"));
        ClickListHeading(List(), PathColumn);
        ProcessPendingMessages();
        // The exact reverse of the rows above, ties included: readme.txt of B now precedes
        // README.TXT of A.
        EXPECT_EQ(ShownGroups(List()), Shown("A:\\ｶﾅ.txt B:\\カナ.txt B:\\y\\same.txt A:\\x\\same.txt C:\\same.txt "
                                       "B:\\readme.txt A:\\README.TXT D:\\PHOTO.JPG C:\\photo.jpg"));
        // By disc: the groups of A's files in A's order, then D's; a group's rows never parted.
        ClickListHeading(List(), DiscColumn);
        ProcessPendingMessages();
        // A new heading starts ascending again although the last sort was reversed. The groups'
        // first rows are on A, A, A and C, and the three that tie keep their catalogue order.
        EXPECT_EQ(ShownGroups(List()), Shown("A:\\x\\same.txt B:\\y\\same.txt C:\\same.txt A:\\README.TXT B:\\readme.txt "
                                       "A:\\ｶﾅ.txt B:\\カナ.txt C:\\photo.jpg D:\\PHOTO.JPG"));
    });
}

TEST_F(DuplicateSearch, AFolderOrADiscInItLooksOnlyAtThatFoldersDiscs)
{
    Run([&](HWND main) {
        // The tree item is read inside Run, once the main window has loaded the catalogue. C's
        // \same.txt gets no row, as its partners on A and B are out of scope.
        FindFrom(main, CatalogueRoot.folders[0].treeItem);
        ASSERT_NE(ResultsWindow(), nullptr);
        EXPECT_EQ(ShownGroups(List()), Shown("C:\\photo.jpg D:\\PHOTO.JPG"));
        // The place starts at the folder searched, without 全体 in front as in a search of
        // everything.
        EXPECT_EQ(ShownListItemText(List(), 0, PlaceColumn), u"写真 >> C");

        // The item is disc D, yet C's row appears too: a selected disc stands for the folder that
        // holds it.
        FindFrom(main, CatalogueRoot.folders[0].discs[1].treeItem);
        ASSERT_NE(ResultsWindow(), nullptr);
        EXPECT_EQ(ShownGroups(List()), Shown("C:\\photo.jpg D:\\PHOTO.JPG"));

        // 別 holds one disc: nothing, and the window of the last results is closed.
        FindFrom(main, CatalogueRoot.folders[1].treeItem);
        EXPECT_EQ(ResultsWindow(), nullptr);
    });
    // Only the last search shows a box. E lies in the root, outside both folders, so no unreadable
    // disc is reported here.
    ASSERT_EQ(RecordedMessageBoxes().size(), 1u);
    EXPECT_EQ(RecordedMessageBoxes()[0].caption, "重複ファイル検索");
    EXPECT_EQ(RecordedMessageBoxes()[0].text, "重複ファイルはありません。");
}

TEST_F(DuplicateSearch, ARowJumpsToItsDiscAndFile)
{
    Run([&](HWND main) {
        FindFrom(main, 0);
        ASSERT_NE(ResultsWindow(), nullptr);
        OnDialogOpen("ABORT_DLG", [](HWND) {});
        ClickListItem(List(), 1, true);  // B:\y\same.txt
        ProcessPendingMessages();
        // The second of the root's own discs A, B and E; C, D and F belong to the folders.
        const DiscEntry& b = CatalogueRoot.discs[1];
        EXPECT_EQ(static_cast<uintptr_t>(SendDlgItemMessageA(main, IDC_MAIN_CATALOGUE_TREE, TVM_GETNEXTITEM, TVGN_CARET, 0)),
                  b.treeItem);
        EXPECT_TRUE(ContentsViewShows(b));
        HWND list1 = GetDlgItem(main, IDC_MAIN_FILE_LIST);
        // Starting from -1 searches from the first item, and -1 comes back when nothing is
        // selected. The two range checks below therefore have to precede the use of the index.
        int item = static_cast<int>(SendMessageA(list1, LVM_GETNEXTITEM, static_cast<WPARAM>(-1), LVNI_SELECTED));
        ASSERT_GE(item, 0);
        ASSERT_LT(item, FileList.count);
        EXPECT_STREQ(FileList.entries[item].path, "\\y\\same.txt");
    });
}

TEST_F(DuplicateSearch, CancelShowsNothing)
{
    for (int threads : {1, 4}) {
        SCOPED_TRACE(threads);
        searchThreadCount = threads;
        StartRecordedAutomation();
        Run([&](HWND main) {
            // Set before the search starts, because the progress dialog opens and is cancelled
            // while FindFrom is still running.
            OnDialogOpen("ABORT2_DLG", [](HWND dialog) { ClickControl(dialog, IDCANCEL); });
            FindFrom(main, 0);
            EXPECT_EQ(ResultsWindow(), nullptr);
            EXPECT_EQ(ProgressWindow, nullptr);
            // A cancel must leave the search state as it was before, or the next search would find
            // one still in progress.
            EXPECT_EQ(searchInProgress, 0);
        });
        // Not even the box about E appears: a cancelled search reports nothing.
        EXPECT_TRUE(RecordedMessageBoxes().empty());
    }
}

}  // namespace
