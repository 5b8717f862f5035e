// A disc whose file names code page 932 cannot hold (é, Hangul, an emoji, a simplified Chinese
// character), through the real start-up and main window: registered under a title typed with
// such characters, browsed with every name shown whole in the trees, the list, the name line
// and a message box, found by typing the real name, and renamed; each title whole again after
// a restart, from an index that holds valid CP932.
#include <gtest/gtest.h>

#include <ctime>
#include <functional>
#include <set>
#include <string>

#include "app/start_up.h"
#include "browser/catalogue_view.h"
#include "browser/contents_view.h"
#include "catalogue/catalogue.h"
#include "platform/automation.h"
#include "platform/automation_listview.h"
#include "platform/automation_treeview.h"
#include "platform/text/codepage.h"
#include "tests/maintenance/maintenance_fixture.h"
#include "tests/scenarios/program_start.h"
#include "tests/support/test_support.h"
#include "search/results_window.h"

namespace {

using maintenance_fixture::Click;

// Texts outside CP932 are kept in variables: the checks' macros quote their own lines as
// narrow CP932 text, which could not hold them.
const std::u16string TypedTitle = u"Café 한글 😀";
const std::string StoredTitle = "Caf〓00E9 〓D55C〓AE00 〓+01F600";
const std::u16string RenamedTitle = u"Été 中文简体";
const std::string StoredRenamedTitle = "〓00C9t〓00E9 中文〓7B80体";

HWND Tree(HWND main) { return GetDlgItem(main, CatalogueTreeId); }

void Select(HWND tree, uintptr_t item)
{
    SendMessageA(tree, TVM_SELECTITEM, TVGN_CARET, static_cast<LPARAM>(item));
    ProcessPendingMessages();
}

// What the control shows once the texts set on it are laid out (a few tens of ms).
std::u16string ShownSoon(HWND control)
{
    std::time_t until = std::time(nullptr) + 3;
    std::u16string before = ShownText(control);
    while (std::time(nullptr) < until) {
        ProcessPendingMessages();
        std::u16string now = ShownText(control);
        if (now != before)
            return now;
    }
    return before;
}

class NamesOutsideCp932 : public ::testing::Test {
protected:
    void SetUp() override
    {
        StartRecordedAutomation();
        MakePosixFolder(scratch.posix("prog"));
        SetModuleFileNameForTests(scratch.win("prog\\tomelog").c_str());
        const std::string disc = scratch.posix("disc");
        MakePosixFolder(disc + Utf8(u8"/Été"));
        for (const char8_t* name : {u8"/café.jpg", u8"/한글.txt", u8"/😀smile.txt", u8"/中文简体.txt", u8"/Été/naïve.txt"})
            WriteFileBytes(disc + Utf8(name), "x");
    }
    void TearDown() override
    {
        ClearDialogCallbacks();
        ResetShellAutomation();
        SetModuleFileNameForTests(nullptr);
        ClearCatalogue();
    }

    // One start of the program, `actions` run in its main window, which then closes.
    void Start(const std::function<void(HWND)>& actions) { scenario::StartProgram(actions); }

    // The search text typed into the search box and the search started: the paths of the
    // report's matches, sorted (a disc lists a folder in the file system's order), each
    // followed by a space; "" when no report was handed to the shell.
    std::string Search(HWND main, const std::string& utf8Text)
    {
        const std::string report = scenario::SearchReport(main, utf8Text, scratch.posix("prog/Tomelog000tmp.txt"));
        std::set<std::string> paths;
        for (size_t at = report.find("  * "); at != std::string::npos; at = report.find("  * ", at + 1)) {
            size_t path = report.find('\\', at);
            paths.insert(report.substr(path, report.find("\r\n", at) - path));
        }
        std::string matches;
        for (const std::string& path : paths)
            matches += path + " ";
        return matches;
    }

    ScratchFolder scratch;
};

TEST_F(NamesOutsideCp932, AreShownWholeFoundByTypingAndTitlesSurviveARestart)
{
    Start([&](HWND main) {
        // Registered under a title typed key by key.
        OnDialogOpen("TOUROKU_DLG", [&](HWND dialog) {
            TypeText(GetDlgItem(dialog, 1014), Utf8(u8"Café 한글 😀"));
            SetDlgItemTextA(dialog, 1021, scratch.win("disc").c_str());
            Click(dialog, IDOK);
        });
        Click(main, 1003);
        ASSERT_EQ(CatalogueRoot.discs.size(), 1u);
        DiscEntry& disc = CatalogueRoot.discs[0];
        EXPECT_EQ(disc.title, StoredTitle);
        EXPECT_EQ(ShownTreeItemText(Tree(main), reinterpret_cast<HTREEITEM>(disc.treeItem)), TypedTitle);

        // The details: the folder in the disc's tree and the files in the list, each whole.
        Click(main, 1007);
        Select(Tree(main), disc.treeItem);
        HWND folders = GetDlgItem(main, DirectoryTreeId);
        HTREEITEM root = reinterpret_cast<HTREEITEM>(SendMessageA(folders, TVM_GETNEXTITEM, TVGN_ROOT, 0));
        HTREEITEM folder = reinterpret_cast<HTREEITEM>(
            SendMessageA(folders, TVM_GETNEXTITEM, TVGN_CHILD, reinterpret_cast<LPARAM>(root)));
        const std::u16string folderName = u"Été";
        EXPECT_EQ(ShownTreeItemText(folders, folder), folderName);
        HWND list = GetDlgItem(main, FileListId);
        std::set<std::u16string> shown;
        int cafe = -1;
        for (int row = 0; row < FileList.count; ++row) {
            shown.insert(ShownListItemText(list, row, 0));
            if (ShownListItemText(list, row, 0) == u"caf\u00e9.jpg")
                cafe = row;
        }
        const std::set<std::u16string> expected = {u"café.jpg", u"한글.txt", u"😀smile.txt", u"中文简体.txt"};
        EXPECT_EQ(shown, expected);
        // The name line under the lists.
        ASSERT_GE(cafe, 0);
        ASSERT_TRUE(ClickListItem(list, cafe, false));
        ProcessPendingMessages();
        const std::u16string nameLine = u"café.jpg";
        EXPECT_EQ(ShownSoon(GetDlgItem(main, 1023)), nameLine);

        // The real names typed find their files, "?" and a star's anchor taking one character.
        const std::string found[] = {Search(main, Utf8(u8"café.jpg")), Search(main, Utf8(u8"*글.*")),
                                     Search(main, Utf8(u8"?smile.txt;中文?体.*;naïve.txt"))};
        EXPECT_EQ(found[0], "\\caf〓00E9.jpg ");
        EXPECT_EQ(found[1], "\\〓D55C〓AE00.txt ");
        EXPECT_EQ(found[2], "\\〓+01F600smile.txt \\〓00C9t〓00E9\\na〓00EFve.txt \\中文〓7B80体.txt ");

        // A message box naming the disc shows its title whole.
        SetShellAutomation(false);
        Select(Tree(main), disc.treeItem);
        DriveNextRealMessageBox({{RealBoxStep::ClickButton, Utf8(u8"いいえ")}});
        Click(main, 1026);
        const std::string title = Utf8(u8"Café 한글 😀");
        EXPECT_NE(RealMessageBoxSeen().text.find(title), std::string::npos) << RealMessageBoxSeen().text;
        ASSERT_EQ(CatalogueRoot.discs.size(), 1u);
    });

    // The index holds valid CP932, and the title shows whole after the restart; renamed in
    // the tree, it does so again.
    const std::string index = ReadFileBytes(scratch.posix("prog/data/tomelog.bm"));
    EXPECT_NE(index.find(StoredTitle), std::string::npos);
    EXPECT_EQ(Cp932ToUtf8(index).find("\xEF\xBF\xBD"), std::string::npos);
    Start([&](HWND main) {
        ASSERT_EQ(CatalogueRoot.discs.size(), 1u);
        DiscEntry& disc = CatalogueRoot.discs[0];
        EXPECT_EQ(ShownTreeItemText(Tree(main), reinterpret_cast<HTREEITEM>(disc.treeItem)), TypedTitle);
        Select(Tree(main), disc.treeItem);
        SetFocus(Tree(main));
        ProcessPendingMessages();
        PressKey(main, VK_F2);
        ProcessPendingMessages();
        ASSERT_TRUE(TreeLabelEditing(Tree(main)));
        TypeIntoTreeLabel(Tree(main), Utf8(u8"Été 中文简体"));
        PressKey(main, VK_RETURN);
        ProcessPendingMessages();
        EXPECT_EQ(disc.title, StoredRenamedTitle);
    });
    Start([&](HWND main) {
        ASSERT_EQ(CatalogueRoot.discs.size(), 1u);
        EXPECT_EQ(CatalogueRoot.discs[0].title, StoredRenamedTitle);
        EXPECT_EQ(ShownTreeItemText(Tree(main), reinterpret_cast<HTREEITEM>(CatalogueRoot.discs[0].treeItem)),
                  RenamedTitle);
    });
}

}  // namespace
