// Scenario tests of the catalogue tree view, driving the real main window through its
// messages on catalogues written with the program's own index and listing writers: what
// the tree shows, selection, renaming, new folders, deletion, the hot keys and the guard.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "app/main_window.h"
#include "base/settings.h"
#include "browser/catalogue_view.h"
#include "catalogue/catalogue.h"
#include "catalogue/index_file.h"
#include "listing/listing_file.h"
#include "listing/work_file.h"
#include "platform/automation.h"
#include "platform/automation_treeview.h"
#include "tests/browser/catalogue_fixture.h"
#include "tests/support/test_support.h"

namespace {

using namespace fixture;

// The fixture: nested folders, an empty folder, a disc of every medium and one of a type
// no registration makes; 0003.cpf (the DVD) is damaged.
Folder Fixture()
{
    Folder summer{"2003年", {{"夏", "0002.cpf", Mo}}, {}};
    Folder photos{"写真", {{"旅行", "0001.cpf", CdRom}}, {summer}};
    Folder software{"ソフト", {}, {}};
    return Folder{"", {{"DVD 1", "0003.cpf", Dvd}, {"FD", "0004.cpf", Floppy}, {"ZIP", "0005.cpf", Zip},
                       {"謎", "0006.cpf", 9}},
                  {photos, software}};
}

// One item of the tree as shown: its text, image, parameter and depth.
struct Shown {
    std::string text;
    int image;
    LPARAM param;
    int depth;
    bool operator==(const Shown&) const = default;
};

HTREEITEM Next(HWND tree, UINT code, HTREEITEM item)
{
    return reinterpret_cast<HTREEITEM>(SendMessageA(tree, TVM_GETNEXTITEM, code, reinterpret_cast<LPARAM>(item)));
}

void Walk(HWND tree, HTREEITEM item, int depth, std::vector<Shown>& out)
{
    for (; item; item = Next(tree, TVGN_NEXT, item)) {
        char text[300];
        TVITEMA fields{};
        fields.mask = TVIF_HANDLE | TVIF_TEXT | TVIF_IMAGE | TVIF_PARAM;
        fields.hItem = item;
        fields.pszText = text;
        fields.cchTextMax = sizeof text;
        SendMessageA(tree, TVM_GETITEMA, 0, reinterpret_cast<LPARAM>(&fields));
        out.push_back(Shown{text, fields.iImage, fields.lParam, depth});
        Walk(tree, Next(tree, TVGN_CHILD, item), depth + 1, out);
    }
}

std::vector<Shown> TreeShown(HWND tree)
{
    std::vector<Shown> out;
    Walk(tree, Next(tree, TVGN_ROOT, nullptr), 0, out);
    return out;
}

HTREEITEM Item(uintptr_t treeItem)
{
    return reinterpret_cast<HTREEITEM>(treeItem);
}

class CatalogueView : public ::testing::Test {
protected:
    void SetUp() override
    {
        StartRecordedAutomation();
        WriteFileBytes(scratch.posix("Tomelog.hlp"), "help");
        std::snprintf(helpPath, MAX_PATH, "%s", scratch.win("Tomelog.hlp").c_str());
        std::snprintf(baseFolder, MAX_PATH, "%s", scratch.win().c_str());
        std::snprintf(tempFolder, MAX_PATH, "%s", scratch.win().c_str());
        MakePosixFolder(scratch.posix("data"));
        ClearCatalogue();
        WriteCatalogue(Fixture());
        for (const char* name : {"0001.cpf", "0002.cpf", "0004.cpf", "0005.cpf", "0006.cpf"})
            WriteListing(name, {"\\readme.txt", "\\ソフト表.doc"});
        WriteFileBytes(scratch.posix("data/0003.cpf"), "this is no listing");
    }
    void TearDown() override
    {
        ResetShellAutomation();
        ClearDialogCallbacks();
        ClearCatalogue();
        ForgetWorkFile();
    }
    void WriteCatalogue(const Folder& root)
    {
        ClearCatalogue();
        CatalogueRoot = ToModel(root);
        RelinkParents(CatalogueRoot, nullptr);
        ASSERT_EQ(SaveIndex(), 1);
        ClearCatalogue();
    }
    // Runs the main window with `actions` inside its loop; returns the dialog's result.
    INT_PTR Run(std::function<void(HWND)> actions)
    {
        OnDialogOpen("MAIN_DLG", [actions](HWND dialog) {
            ProcessPendingMessages();
            actions(dialog);
            if (IsWindowVisible(dialog))
                PressCloseBox(dialog);
        });
        return DialogBoxParamA(nullptr, "MAIN_DLG", nullptr, MainDialogProc, 0);
    }
    std::string IndexNow() { return ReadFileBytes(scratch.posix("data/tomelog.bm")); }
    bool IndexExists() { return PosixExists(scratch.posix("data/tomelog.bm")); }
    void RemoveIndex() { std::remove(scratch.posix("data/tomelog.bm").c_str()); }
    static HWND Tree(HWND dialog) { return GetDlgItem(dialog, 1012); }
    static void Select(HWND dialog, uintptr_t item)
    {
        SendMessageA(Tree(dialog), TVM_SELECTITEM, TVGN_CARET, static_cast<LPARAM>(item));
    }
    // Gives the catalogue tree the focus and lets its NM_SETFOCUS register the hot keys.
    static void FocusTree(HWND dialog)
    {
        SetFocus(Tree(dialog));
        ProcessPendingMessages();
    }
    static void Press(HWND dialog, int key)
    {
        PressKey(dialog, key);
        ProcessPendingMessages();
    }
    static void Click(HWND dialog, int id)
    {
        ClickControl(dialog, id);
        ProcessPendingMessages();
    }
    std::vector<std::string> MessageTexts()
    {
        std::vector<std::string> texts;
        for (const MessageBoxRecord& box : RecordedMessageBoxes())
            texts.push_back(box.text);
        return texts;
    }
    ScratchFolder scratch;
};

// Discs and folders are numbered from one counter: in a catalogue of more than 99,999 items
// a disc still selects itself, never a folder that shares its number.
TEST_F(CatalogueView, ALargeCatalogueSelectsEachDiscAsItself)
{
    Folder root{"", {}, {Folder{"棚", {{"棚の一枚", "0000.cpf", CdRom}}, {}}}};
    for (int i = 0; i < 100000; ++i)
        root.discs.push_back({"ディスク " + std::to_string(i), "", CdRom});
    WriteCatalogue(root);
    Run([](HWND dialog) {
        const DiscEntry& last = CatalogueRoot.discs.back();
        Select(dialog, last.treeItem);
        ProcessPendingMessages();
        EXPECT_EQ(SelectedDisc, &last);
        EXPECT_EQ(SelectedFolder, nullptr);
    });
}

TEST_F(CatalogueView, ShowsTheModelInItsOrderWithItsIconsAndNumbers)
{
    Run([](HWND dialog) {
        const std::vector<Shown> expected = {
            {"全体", OpenFolderIcon, 0, 0},  // expanded by the fill
            {"写真", ClosedFolderIcon, FolderIdBase + 1, 1},
            {"2003年", ClosedFolderIcon, FolderIdBase + 2, 2},
            {"夏", MoIcon, 3, 3},
            {"旅行", CdRomIcon, 4, 2},
            {"ソフト", ClosedFolderIcon, FolderIdBase + 5, 1},
            {"DVD 1", DvdIcon, 6, 1},
            {"FD", FloppyIcon, 7, 1},
            {"ZIP", ZipIcon, 8, 1},
            {"謎", CdRomIcon, 9, 1},  // a medium no registration makes shows as a CD-ROM
        };
        EXPECT_EQ(TreeShown(Tree(dialog)), expected);
        EXPECT_EQ(NextItemId, 10);
        EXPECT_EQ(Item(CatalogueRoot.treeItem), RootItem);
        EXPECT_EQ(Next(Tree(dialog), TVGN_CARET, nullptr), RootItem);
        EXPECT_EQ(ImageList_GetImageCount(SmallIcons), 11);

        // The buttons follow the selection: root, folder, disc.
        struct Case {
            uintptr_t item;
            bool update, remove;
        };
        const Case cases[] = {
            {CatalogueRoot.folders[1].treeItem, false, true},
            {CatalogueRoot.discs[1].treeItem, true, true},
            {CatalogueRoot.treeItem, false, false},
        };
        for (const Case& c : cases) {
            Select(dialog, c.item);
            EXPECT_EQ(IsWindowEnabled(GetDlgItem(dialog, 1025)) != FALSE, c.update);
            EXPECT_EQ(IsWindowEnabled(GetDlgItem(dialog, 1026)) != FALSE, c.remove);
        }
        EXPECT_EQ(SelectedFolder, nullptr);
        EXPECT_EQ(SelectedDisc, nullptr);
    });
}

TEST_F(CatalogueView, ExpandingAFolderShowsTheOpenFolderAndCollapsingTheClosedOne)
{
    Run([](HWND dialog) {
        HWND tree = Tree(dialog);
        HTREEITEM photos = Item(CatalogueRoot.folders[0].treeItem);
        auto imageOf = [&](HTREEITEM item) {
            TVITEMA fields{};
            fields.mask = TVIF_HANDLE | TVIF_IMAGE | TVIF_SELECTEDIMAGE;
            fields.hItem = item;
            SendMessageA(tree, TVM_GETITEMA, 0, reinterpret_cast<LPARAM>(&fields));
            EXPECT_EQ(fields.iImage, fields.iSelectedImage);
            return fields.iImage;
        };
        ClickTreeItem(tree, photos, TreeClick::Branch);
        ProcessPendingMessages();
        EXPECT_EQ(imageOf(photos), OpenFolderIcon);
        ClickTreeItem(tree, photos, TreeClick::Branch);
        ProcessPendingMessages();
        EXPECT_EQ(imageOf(photos), ClosedFolderIcon);
        ClickTreeItem(tree, RootItem, TreeClick::Double);
        ProcessPendingMessages();
        EXPECT_EQ(imageOf(RootItem), ClosedFolderIcon);
    });
}

TEST_F(CatalogueView, RenamingSavesAChangedNameOrTitleAndOnlyThen)
{
    struct Case {
        const char* name;
        bool folder;
        int key;
        const char8_t* typedUtf8;  // as the user types it
        const char* typed;         // as the program keeps it
        bool written;
    };
    const Case cases[] = {
        {"folder by F2", true, VK_F2, u8"写真 2004", "写真 2004", true},
        {"disc by Enter", false, VK_RETURN, u8"旅行 (北海道)", "旅行 (北海道)", true},
        {"the same text", true, VK_F2, u8"写真", "写真", false},
        {"an empty text", false, VK_F2, u8"", "", true},
        {"outside CP932", false, VK_F2, u8"Été 한글 😀", "〓00C9t〓00E9 〓D55C〓AE00 〓+01F600", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WriteCatalogue(Fixture());
        Folder expected = Fixture();
        std::string typed = c.typed;
        (c.folder ? expected.folders[0].name : expected.folders[0].discs[0].title) = typed;
        std::string after;
        bool existed = true;
        Run([&](HWND dialog) {
            Select(dialog, c.folder ? CatalogueRoot.folders[0].treeItem : CatalogueRoot.folders[0].discs[0].treeItem);
            FocusTree(dialog);
            Press(dialog, c.key);
            ASSERT_TRUE(TreeLabelEditing(Tree(dialog)));
            EXPECT_EQ(LabelEditActive, 1);
            RemoveIndex();
            TypeIntoTreeLabel(Tree(dialog), Utf8(c.typedUtf8));
            Press(dialog, VK_RETURN);  // the editor's Enter ends the edit; the window stays
            EXPECT_FALSE(TreeLabelEditing(Tree(dialog)));
            EXPECT_EQ(LabelEditActive, 0);
            EXPECT_TRUE(IsWindowVisible(dialog));
            existed = IndexExists();
            after = IndexNow();
            std::vector<Shown> shown = TreeShown(Tree(dialog));
            EXPECT_EQ(shown[c.folder ? 1 : 4].text, typed);
        });
        EXPECT_EQ(existed, c.written);
        if (c.written) {
            EXPECT_EQ(after, IndexBytes(expected));
        }
    }
}

TEST_F(CatalogueView, HotKeysStartAnEditOnlyWhileTheTreeHasTheFocusAndNeverOnTheRoot)
{
    Run([](HWND dialog) {
        HWND tree = Tree(dialog);
        Select(dialog, CatalogueRoot.discs[0].treeItem);
        SetFocus(GetDlgItem(dialog, 1002));
        ProcessPendingMessages();
        Press(dialog, VK_F2);
        EXPECT_FALSE(TreeLabelEditing(tree));

        FocusTree(dialog);
        Select(dialog, CatalogueRoot.treeItem);
        Press(dialog, VK_F2);
        Press(dialog, VK_RETURN);
        EXPECT_FALSE(TreeLabelEditing(tree));
        EXPECT_TRUE(IsWindowVisible(dialog));  // Enter was the hot key, not IDOK
        // Even asked directly, the root's label is refused.
        SendMessageA(tree, TVM_EDITLABELA, 0, reinterpret_cast<LPARAM>(RootItem));
        EXPECT_FALSE(TreeLabelEditing(tree));
        EXPECT_EQ(LabelEditActive, 0);
    });
}

TEST_F(CatalogueView, EscDuringAnEditCancelsOnlyTheEditAndASecondEscCloses)
{
    bool editCancelled = false;
    INT_PTR result = Run([&](HWND dialog) {
        Select(dialog, CatalogueRoot.folders[1].treeItem);
        FocusTree(dialog);
        Press(dialog, VK_F2);
        ASSERT_TRUE(TreeLabelEditing(Tree(dialog)));
        TypeIntoTreeLabel(Tree(dialog), "discarded");
        // An IDOK that no key made (a notification code other than 0) leaves the edit alone.
        SendMessageA(dialog, WM_COMMAND, MAKEWPARAM(IDOK, 1), 0);
        EXPECT_TRUE(TreeLabelEditing(Tree(dialog)));
        EXPECT_TRUE(IsWindowVisible(dialog));
        Press(dialog, VK_ESCAPE);
        EXPECT_FALSE(TreeLabelEditing(Tree(dialog)));
        EXPECT_EQ(LabelEditActive, 0);
        EXPECT_EQ(CatalogueRoot.folders[1].name, "ソフト");
        editCancelled = IsWindowVisible(dialog) != FALSE;
        Press(dialog, VK_ESCAPE);
        EXPECT_FALSE(IsWindowVisible(dialog));
    });
    EXPECT_TRUE(editCancelled);
    EXPECT_EQ(result, IDCANCEL);
}

TEST_F(CatalogueView, NewFolderGoesAfterTheFoldersAndAboveTheDiscsAndIsEdited)
{
    Folder expected = Fixture();
    expected.folders[0].folders.push_back(Folder{"新しいフォルダ", {}, {}});
    std::string made;
    Run([&](HWND dialog) {
        // With a disc selected the folder goes into the disc's folder.
        Select(dialog, CatalogueRoot.folders[0].discs[0].treeItem);
        Click(dialog, 1013);
        EXPECT_EQ(IndexNow(), IndexBytes(expected));  // saved while the edit is open
        ASSERT_TRUE(TreeLabelEditing(Tree(dialog)));
        ASSERT_NE(SelectedFolder, nullptr);
        EXPECT_EQ(SelectedFolder->name, "新しいフォルダ");
        EXPECT_EQ(SelectedFolder->itemId, FolderIdBase + 10);
        std::vector<Shown> shown = TreeShown(Tree(dialog));
        EXPECT_EQ(shown[4], (Shown{"新しいフォルダ", ClosedFolderIcon, FolderIdBase + 10, 2}));
        EXPECT_EQ(shown[5].text, "旅行");
        TypeIntoTreeLabel(Tree(dialog), Utf8(u8"スキャン"));
        Press(dialog, VK_RETURN);
        made = IndexNow();

        // With the root selected it goes after the root's folders, above its discs.
        Select(dialog, CatalogueRoot.treeItem);
        Click(dialog, 1013);
        Press(dialog, VK_ESCAPE);
        shown = TreeShown(Tree(dialog));
        EXPECT_EQ(shown[7], (Shown{"新しいフォルダ", ClosedFolderIcon, FolderIdBase + 11, 1}));
        EXPECT_EQ(shown[8].text, "DVD 1");
    });
    expected.folders[0].folders.back().name = "スキャン";
    EXPECT_EQ(made, IndexBytes(expected));
}

TEST_F(CatalogueView, DeletingAsksAndNoStillSavesYesDeletesWithTheListingFiles)
{
    Folder expected = Fixture();
    Run([&](HWND dialog) {
        Select(dialog, CatalogueRoot.discs[1].treeItem);
        RemoveIndex();
        AnswerNextMessageBox(IDNO);
        Click(dialog, 1026);
        ASSERT_EQ(RecordedMessageBoxes().size(), 1u);
        const MessageBoxRecord& box = RecordedMessageBoxes()[0];
        EXPECT_EQ(box.text, "FD\rを削除してよいですか？");
        EXPECT_EQ(box.caption, "確認");
        EXPECT_EQ(box.style, static_cast<unsigned>(MB_YESNO | MB_ICONEXCLAMATION));
        EXPECT_EQ(BeepCount(), 1);
        EXPECT_EQ(IndexNow(), IndexBytes(expected));  // declined, and written all the same
        EXPECT_TRUE(PosixExists(scratch.posix("data/0004.cpf")));

        AnswerNextMessageBox(IDYES);
        Click(dialog, 1026);
        expected.discs.erase(expected.discs.begin() + 1);
        EXPECT_EQ(IndexNow(), IndexBytes(expected));
        EXPECT_FALSE(PosixExists(scratch.posix("data/0004.cpf")));
        EXPECT_EQ(Next(Tree(dialog), TVGN_CARET, nullptr), RootItem);  // its folder is selected
        EXPECT_EQ(SelectedDisc, nullptr);

        // A folder goes with everything below it.
        Select(dialog, CatalogueRoot.folders[0].treeItem);
        AnswerNextMessageBox(IDYES);
        Click(dialog, 1026);
        EXPECT_EQ(RecordedMessageBoxes().back().text, "写真\r以下をすべて削除してよいですか？");
        expected.folders.erase(expected.folders.begin());
        EXPECT_EQ(IndexNow(), IndexBytes(expected));
        EXPECT_FALSE(PosixExists(scratch.posix("data/0001.cpf")));
        EXPECT_FALSE(PosixExists(scratch.posix("data/0002.cpf")));
        EXPECT_EQ(Next(Tree(dialog), TVGN_CARET, nullptr), RootItem);
        std::vector<Shown> shown = TreeShown(Tree(dialog));
        ASSERT_EQ(shown.size(), 5u);
        EXPECT_EQ(shown[1].text, "ソフト");
        EXPECT_FALSE(IsWindowEnabled(GetDlgItem(dialog, 1026)));

        // With the root selected there is nothing to delete and nothing to ask.
        size_t boxes = RecordedMessageBoxes().size();
        Click(dialog, 1026);
        EXPECT_EQ(RecordedMessageBoxes().size(), boxes);
    });
}

TEST_F(CatalogueView, DeletingTheShownDiscEmptiesTheContentsViewDeletingAFolderKeepsIt)
{
    Run([](HWND dialog) {
        HWND folders = GetDlgItem(dialog, 1008);
        Click(dialog, 1007);
        Select(dialog, CatalogueRoot.folders[0].discs[0].treeItem);  // 旅行, in 写真
        ASSERT_GT(SendMessageA(folders, TVM_GETCOUNT, 0, 0), 0);
        // Deleting a folder leaves the shown disc on view, even one of its own.
        Select(dialog, CatalogueRoot.folders[0].treeItem);
        Click(dialog, 1026);
        EXPECT_GT(SendMessageA(folders, TVM_GETCOUNT, 0, 0), 0);

        Select(dialog, CatalogueRoot.discs[1].treeItem);  // FD
        ASSERT_EQ(workFile.expandedDisc, CatalogueRoot.discs[1].itemId);
        Click(dialog, 1026);
        EXPECT_EQ(SendMessageA(folders, TVM_GETCOUNT, 0, 0), 0);
        EXPECT_EQ(CatalogueRoot.discs.size(), 3u);
    });
}

TEST_F(CatalogueView, AMergedFolderGoesAfterTheRootsFoldersAndKeepsTheSelection)
{
    Run([](HWND dialog) {
        Select(dialog, CatalogueRoot.discs[2].treeItem);
        ItemId selected = SelectedDisc->itemId;
        // What a merge does: append a foreign folder to the root, relink, show it.
        Folder merged{"結合", {{"他の PC", "0007.cpf", Zip}}, {Folder{"下", {}, {}}}};
        ASSERT_NE(AppendFolder(CatalogueRoot, ToModel(merged)), nullptr);
        RelinkParents(CatalogueRoot, nullptr);
        InsertMergedFolder(dialog, CatalogueRoot.folders.back());
        std::vector<Shown> shown = TreeShown(Tree(dialog));
        ASSERT_EQ(shown.size(), 13u);
        EXPECT_EQ(shown[5].text, "ソフト");
        EXPECT_EQ(shown[6], (Shown{"結合", ClosedFolderIcon, FolderIdBase + 10, 1}));
        EXPECT_EQ(shown[7], (Shown{"下", ClosedFolderIcon, FolderIdBase + 11, 2}));
        EXPECT_EQ(shown[8], (Shown{"他の PC", ZipIcon, 12, 2}));
        EXPECT_EQ(shown[9].text, "DVD 1");
        EXPECT_EQ(NextItemId, 13);
        // The selection is found again by its number: the append may have moved nodes.
        EXPECT_EQ(FindDiscById(CatalogueRoot, selected)->treeItem,
                  reinterpret_cast<uintptr_t>(Next(Tree(dialog), TVGN_CARET, nullptr)));
    });
}

TEST_F(CatalogueView, ADamagedListingGivesReadingFailedAndSelectingItAgainTriesAgain)
{
    Run([](HWND dialog) {
        // Hidden details: selecting a disc expands nothing.
        Select(dialog, CatalogueRoot.discs[1].treeItem);
        EXPECT_EQ(workFile.expandedDisc, -1);
        Click(dialog, 1007);  // details on: the selected disc is expanded at once
        EXPECT_EQ(workFile.expandedDisc, CatalogueRoot.discs[1].itemId);

        Select(dialog, CatalogueRoot.discs[0].treeItem);
        EXPECT_EQ(RecordedMessageBoxes().size(), 1u);
        EXPECT_EQ(RecordedMessageBoxes().back().text, "読取失敗");
        EXPECT_EQ(workFile.expandedDisc, -1);
        EXPECT_EQ(SelectedDisc, &CatalogueRoot.discs[0]);  // the disc stays selected

        Select(dialog, CatalogueRoot.treeItem);
        Select(dialog, CatalogueRoot.discs[0].treeItem);
        EXPECT_EQ(RecordedMessageBoxes().size(), 2u);

        // A good disc after it is expanded; toggling details again expands nothing new.
        Select(dialog, CatalogueRoot.discs[2].treeItem);
        EXPECT_EQ(workFile.expandedDisc, CatalogueRoot.discs[2].itemId);
        Click(dialog, 1007);
        Click(dialog, 1007);
        EXPECT_EQ(workFile.expandedDisc, CatalogueRoot.discs[2].itemId);
        EXPECT_EQ(RecordedMessageBoxes().size(), 2u);
    });
}

TEST_F(CatalogueView, ASelectionDuringAnExpansionIsIgnoredAndFollowedAfterwards)
{
    // A listing large enough to be expanded via the work file, with its progress window.
    WriteListing("0004.cpf", {"\\a.txt"}, 2000);
    int nestedSelected = 0;
    int expandedWhileNested = 0;
    Run([&](HWND dialog) {
        Click(dialog, 1007);
        OnDialogOpen("ABORT_DLG", [&](HWND) {
            // Inside the expansion's pump: the user picks another disc.
            Select(dialog, CatalogueRoot.discs[2].treeItem);
            nestedSelected = SelectedDisc ? SelectedDisc->itemId : 0;
            expandedWhileNested = workFile.expandedDisc;
        });
        Select(dialog, CatalogueRoot.discs[1].treeItem);
        EXPECT_EQ(nestedSelected, CatalogueRoot.discs[1].itemId);
        EXPECT_EQ(expandedWhileNested, -1);
        // Once the first change is done, the model follows what the view shows.
        ASSERT_NE(SelectedDisc, nullptr);
        EXPECT_EQ(SelectedDisc->itemId, CatalogueRoot.discs[2].itemId);
        EXPECT_EQ(workFile.expandedDisc, CatalogueRoot.discs[2].itemId);
    });
}

}  // namespace
