// Drag and drop in the catalogue tree, driven through the real main window by the pointer as
// a user moves it: pressed on an item, dragged over others, over the edges and out of the
// view, and released. What each place offers (target, mode, marks), where a drop puts the
// item, the index written after it, and the drags that must move nothing.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "app/main_window.h"
#include "base/settings.h"
#include "browser/catalogue_view.h"
#include "browser/contents_view.h"
#include "browser/drag_drop.h"
#include "catalogue/catalogue.h"
#include "catalogue/index_file.h"
#include "listing/work_file.h"
#include "platform/automation.h"
#include "platform/automation_treeview.h"
#include "tests/browser/catalogue_fixture.h"
#include "tests/support/test_support.h"

namespace {

using namespace fixture;

// Two folders with content, an empty one whose name holds the trail byte 0x5C, and three
// discs at the top.
Folder Fixture()
{
    // A Folder here is written as its name, its discs, then its sub-folders. The tree shows
    // folders above discs all the same, so this fixture reads A, B, 表, r1, r2, r3 under the root
    // item.
    Folder a1{"A1", {{"a11", "0011.cpf", CdRom}}, {}};
    Folder a{"A", {{"a1", "0001.cpf", Mo}}, {a1}};
    Folder b{"B", {{"b1", "0002.cpf", Zip}, {"b2", "0003.cpf", Floppy}}, {}};
    Folder c{"表", {}, {}};
    return Folder{"", {{"r1", "0004.cpf", Dvd}, {"r2", "0005.cpf", CdRom}, {"r3", "0006.cpf", CdRom}}, {a, b, c}};
}

// The listing file of each disc in Fixture(). SetUp writes them all, and the drop test checks that
// they are still there after a move; a disc added to the fixture needs its file here too.
const char* const ListingNames[] = {"0001.cpf", "0002.cpf", "0003.cpf", "0004.cpf", "0005.cpf", "0006.cpf", "0011.cpf"};

// For the codes that ask about the whole tree (root, caret, drop highlight, first visible) the
// item plays no part, so callers pass nullptr.
HTREEITEM Next(HWND tree, UINT code, HTREEITEM item)
{
    return reinterpret_cast<HTREEITEM>(SendMessageA(tree, TVM_GETNEXTITEM, code, reinterpret_cast<LPARAM>(item)));
}

// The buffer starts empty, so an item the tree cannot read gives "" instead of stray bytes.
std::string TextOf(HWND tree, HTREEITEM item)
{
    char text[300] = "";
    TVITEMA fields{};
    fields.mask = TVIF_HANDLE | TVIF_TEXT;
    fields.hItem = item;
    fields.pszText = text;
    fields.cchTextMax = sizeof text;
    SendMessageA(tree, TVM_GETITEMA, 0, reinterpret_cast<LPARAM>(&fields));
    return text;
}

// The state starts at zero, so an item that cannot be read counts as collapsed.
bool Expanded(HWND tree, HTREEITEM item)
{
    TVITEMA fields{};
    fields.mask = TVIF_HANDLE | TVIF_STATE;
    fields.hItem = item;
    fields.stateMask = TVIS_EXPANDED;
    SendMessageA(tree, TVM_GETITEMA, 0, reinterpret_cast<LPARAM>(&fields));
    return (fields.state & TVIS_EXPANDED) != 0;
}

// The tree as text: every item indented by its depth, expanded or not.
void Outline(HWND tree, HTREEITEM item, int depth, std::string& out)
{
    // Takes the item and its later siblings, going down into the children of each before the next;
    // a null item ends the level. The root is at depth 0, so B gets two spaces and its disc b1
    // four.
    for (; item; item = Next(tree, TVGN_NEXT, item)) {
        out += std::string(2 * depth, ' ') + TextOf(tree, item) + "\n";
        Outline(tree, Next(tree, TVGN_CHILD, item), depth + 1, out);
    }
}

std::string Outline(HWND tree)
{
    std::string out;
    Outline(tree, Next(tree, TVGN_ROOT, nullptr), 0, out);
    return out;
}

// Searches depth first: an item, then what is inside it, then its next sibling. The first match
// wins, so the names in a fixture must be unique. The comparison keeps letter case, which is what
// tells the folder A1 from the disc a1.
HTREEITEM FindItem(HWND tree, HTREEITEM item, const std::string& text)
{
    for (; item; item = Next(tree, TVGN_NEXT, item)) {
        if (TextOf(tree, item) == text)
            return item;
        if (HTREEITEM found = FindItem(tree, Next(tree, TVGN_CHILD, item), text))
            return found;
    }
    return nullptr;
}

// A missing item fails the test but does not stop it: the caller goes on with nullptr.
HTREEITEM ItemNamed(HWND tree, const std::string& text)
{
    HTREEITEM item = FindItem(tree, Next(tree, TVGN_ROOT, nullptr), text);
    EXPECT_NE(item, nullptr) << text;
    return item;
}

RECT LabelRect(HWND tree, HTREEITEM item)
{
    RECT rect{};
    // TVM_GETITEMRECT reads the item's handle from the first bytes of the very rectangle it then
    // fills, so the handle has to be copied in before the call. TRUE asks for the label's
    // rectangle only, not the whole row.
    std::memcpy(&rect, &item, sizeof item);
    EXPECT_TRUE(SendMessageA(tree, TVM_GETITEMRECT, TRUE, reinterpret_cast<LPARAM>(&rect)));
    return rect;
}

// A height on an item's label, from its top and its height h.
using Height = int (*)(int h);
// Offsets from the label's top edge. On a label 16 pixels high they give 1, 8 and 15: Bottom takes
// off one because a rectangle's bottom edge lies outside it. Middle is in the middle third of a
// folder but already in the lower half of a disc.
int Top(int) { return 1; }
int Middle(int h) { return h / 2; }
int Bottom(int h) { return h - 1; }

// Four pixels in from the label's left edge, so the point is on the item's text. The result is in
// the tree's client coordinates, which the pointer helpers take.
POINT PointOn(HWND tree, HTREEITEM item, Height height)
{
    RECT label = LabelRect(tree, item);
    return POINT{label.left + 4, label.top + height(label.bottom - label.top)};
}

// The drop state shown by the tree: its drop highlight, insert mark and the drag's mode.
struct Offer {
    std::string target;  // "" for none
    std::string mark;    // "" for none, else "before X" or "after X"
    DropMode mode;
    bool operator==(const Offer&) const = default;
};

// Found by gtest when a comparison fails; without it the message would show an Offer as raw bytes.
std::ostream& operator<<(std::ostream& out, const Offer& offer)
{
    return out << "{target '" << offer.target << "', mark '" << offer.mark << "', mode " << offer.mode << "}";
}

// Target and mark are read from the tree itself, as the user would see them. The mode has no mark
// of its own on the screen, so it comes from dragState.
Offer OfferShown(HWND tree)
{
    Offer offer{"", "", dragState.mode};
    if (HTREEITEM target = Next(tree, TVGN_DROPHILITE, nullptr))
        offer.target = TextOf(tree, target);
    // The highlight and the program's own idea of the target must agree whenever the offer is
    // read, also when both are null.
    EXPECT_EQ(Next(tree, TVGN_DROPHILITE, nullptr), dragState.dropTarget);
    HTREEITEM marked = nullptr;
    bool after = false;
    // The marked item and its side mean something only when the tree reports a mark, so they are
    // read inside the condition.
    if (TreeInsertMark(tree, &marked, &after))
        offer.mark = std::string(after ? "after " : "before ") + TextOf(tree, marked);
    return offer;
}

// SetUp leaves the catalogue on disk and empty in memory, so what a test sees in the window has
// been loaded from the index file. Tests then work inside Run, and compare the index bytes, the
// tree and the catalogue in memory.
class DragDrop : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The folders come first, since the listings and the index are written below them, and the
        // data folder must exist before either is saved.
        StartRecordedAutomation();
        std::snprintf(baseFolder, MAX_PATH, "%s", scratch.win().c_str());
        std::snprintf(tempFolder, MAX_PATH, "%s", scratch.win().c_str());
        MakePosixFolder(scratch.posix("data"));
        for (const char* name : ListingNames)
            WriteListing(name, {"\\readme.txt", "\\ソフト表.doc"});
        WriteCatalogue(Fixture());
    }
    void TearDown() override
    {
        ResetShellAutomation();
        // The callback registered by Run holds a test's lambda, which refers to that test's
        // locals, so it must not outlive the test.
        ClearDialogCallbacks();
        ClearCatalogue();
        ForgetWorkFile();
    }
    // Replaces the catalogue on disk, and empties the one in memory again so that the window has
    // to load it. Call it before Run, not inside it.
    void WriteCatalogue(const Folder& root)
    {
        ClearCatalogue();
        CatalogueRoot = ToModel(root);
        // Parents are plain addresses, so they are set only when the model is in its final place
        // in CatalogueRoot.
        RelinkParents(CatalogueRoot, nullptr);
        ASSERT_EQ(SaveIndex(), 1);
        ClearCatalogue();
    }
    // Runs the main window with A and B expanded and `actions` inside its loop.
    void Run(std::function<void(HWND dialog, HWND tree)> actions)
    {
        // DialogBoxParamA returns only when the dialog has closed, so the actions are registered
        // beforehand and run from within its message loop.
        OnDialogOpen("MAIN_DLG", [actions](HWND dialog) {
            ProcessPendingMessages();
            HWND tree = GetDlgItem(dialog, 1012);
            // A test with its own catalogue may have neither folder, hence the check for null.
            for (const char* name : {"A", "B"})
                if (HTREEITEM folder = FindItem(tree, Next(tree, TVGN_ROOT, nullptr), name))
                    SendMessageA(tree, TVM_EXPAND, TVE_EXPAND, reinterpret_cast<LPARAM>(folder));
            ProcessPendingMessages();
            actions(dialog, tree);
            // Without the close the modal call would never return. A failed ASSERT in the actions
            // leaves only their lambda, so the window is closed in that case too.
            if (IsWindowVisible(dialog))
                PressCloseBox(dialog);
        });
        DialogBoxParamA(nullptr, "MAIN_DLG", nullptr, MainDialogProc, 0);
    }
    std::string IndexNow() { return ReadFileBytes(scratch.posix("data/tomelog.bm")); }
    bool IndexExists() { return PosixExists(scratch.posix("data/tomelog.bm")); }
    // Removing the index first turns its existence into a signal: if the file is there later,
    // something has saved it since.
    void RemoveIndex() { std::remove(scratch.posix("data/tomelog.bm").c_str()); }

    // Presses on the item and moves along its row past the drag distance: the tree tells
    // the drag's start and the program takes the mouse.
    static void StartDrag(HWND tree, HTREEITEM item)
    {
        // Moving 16 pixels sideways at the same height passes the drag distance while the pointer
        // stays on the row of the pressed item.
        POINT start = PointOn(tree, item, Middle);
        ASSERT_TRUE(PressTreePointer(tree, start));
        ASSERT_TRUE(MoveTreePointer(tree, POINT{start.x + 16, start.y}));
        ProcessPendingMessages();
        // A failure here leaves StartDrag only; the test that called it runs on without a drag.
        ASSERT_EQ(dragState.running, 1);
    }
    static void MoveTo(HWND tree, POINT point)
    {
        MoveTreePointer(tree, point);
        ProcessPendingMessages();
    }
    // The target and mode are set as the pointer moves, so a test moves to the place with MoveTo
    // before it releases there.
    static void ReleaseAt(HWND tree, POINT point)
    {
        ReleaseTreePointer(tree, point);
        ProcessPendingMessages();
    }
    // Somewhere left of the tree, beyond the main window's client area.
    static POINT Outside() { return POINT{-40, 30}; }

    ScratchFolder scratch;
};

// One window serves the whole table, because each drag ends outside the view and so leaves the
// catalogue as it was for the next case.
TEST_F(DragDrop, EachPlaceOffersWhatItsItemCanTake)
{
    struct Case {
        const char* what;
        const char* dragged;
        const char* over;
        Height height;
        Offer expected;
        // Shows what an earlier offer leaves behind. r1 over the top of r3 gives target r3 with
        // the mode Before; going on to the root item keeps r3 as the target, drops the mark and
        // turns the mode to Into.
        const char* before = nullptr;  // a place moved over first, for what must be kept
        Height beforeHeight = Middle;
    };
    // With nothing offered the mode still reads Into, so it is the empty target that tells this
    // from a real offer.
    const Offer none{"", "", Into};
    // Discs are split in halves and folders in thirds. On a label 16 pixels high a disc offers
    // Before at 0 to 7 and After at 8 to 15; a folder offers Before at 0 to 4, Into at 5 to 9 and
    // After at 10 to 15. Where Before or After would leave the item in its present place, a disc
    // gets no offer, while a folder gets Into instead.
    const Case cases[] = {
        {"a folder over a disc", "A", "r2", Middle, none},
        {"a disc over the upper half of a disc", "r1", "r3", Top, {"r3", "before r3", Before}},
        {"a disc over the upper half of its next sibling", "r1", "r2", Top, none},
        {"a disc over the lower half of a disc", "r3", "r1", Bottom, {"r1", "after r1", After}},
        {"a disc over the lower half of its previous sibling", "r3", "r2", Bottom, none},
        {"a disc of the root over the root item", "r1", "全体", Middle, {"r3", "", Into}, "r3", Top},
        {"a folder of the root over the root item", "A", "全体", Middle, {"表", "", Into}, "表", Top},
        {"a disc of a folder over the root item", "b1", "全体", Middle, {"全体", "", Into}},
        {"a folder of a folder over the root item", "A1", "全体", Middle, {"全体", "", Into}},
        {"a folder over a folder inside it", "A", "A1", Middle, none},
        {"a folder over the upper third of a folder", "A", "表", Top, {"表", "before 表", Before}},
        {"a folder over the upper third of its next sibling", "B", "表", Top, {"表", "", Into}},
        {"a folder over the middle third of a folder", "A", "表", Middle, {"表", "", Into}},
        {"a folder over the middle third of its parent", "A1", "A", Middle, none},
        {"a folder over the lower third of a folder", "表", "A", Bottom, {"A", "after A", After}},
        {"a folder over the lower third of its previous sibling", "表", "B", Bottom, {"B", "", Into}},
        {"a disc over the upper third of a folder", "r1", "A", Top, {"A", "", Into}},
        {"a disc over the lower third of a folder", "r1", "B", Bottom, {"B", "", Into}},
        {"a disc over its own folder", "b1", "B", Middle, none},
        {"a disc over the item dragged", "r1", "r1", Top, none},
        // Halves and thirds in whole pixels: the last pixel above each line and the line.
        {"the last pixel of a disc's upper half", "r1", "r3", [](int h) { return h / 2 - 1; }, {"r3", "before r3", Before}},
        {"the first pixel of a disc's lower half", "r1", "r3", [](int h) { return h / 2; }, {"r3", "after r3", After}},
        {"the last pixel of the upper third", "A", "表", [](int h) { return h / 3 - 1; }, {"表", "before 表", Before}},
        {"the first pixel of the middle third", "A", "表", [](int h) { return h / 3; }, {"表", "", Into}},
        {"the last pixel of the middle third", "A", "表", [](int h) { return 2 * h / 3 - 1; }, {"表", "", Into}},
        {"the first pixel of the lower third", "A", "表", [](int h) { return 2 * h / 3; }, {"表", "after 表", After}},
    };
    Run([&](HWND dialog, HWND tree) {
        RemoveIndex();
        for (const Case& c : cases) {
            SCOPED_TRACE(c.what);
            StartDrag(tree, ItemNamed(tree, c.dragged));
            // The dialog, not the tree, holds the mouse, which is how moves beyond the tree's
            // edges still reach the drag.
            EXPECT_EQ(GetCapture(), dialog);
            EXPECT_EQ(Next(tree, TVGN_CARET, nullptr), ItemNamed(tree, c.dragged));  // the drag selects its item
            if (c.before)
                MoveTo(tree, PointOn(tree, ItemNamed(tree, c.before), c.beforeHeight));
            MoveTo(tree, PointOn(tree, ItemNamed(tree, c.over), c.height));
            EXPECT_EQ(OfferShown(tree), c.expected);
            // Released outside the view: nothing moves, and every mark goes.
            MoveTo(tree, Outside());
            ReleaseAt(tree, Outside());
            EXPECT_EQ(dragState.running, 0);
            EXPECT_EQ(GetCapture(), nullptr);
            // Only target and mark are checked after the end of a drag; the mode may keep its last
            // value.
            EXPECT_EQ(OfferShown(tree).target, "");
            EXPECT_EQ(OfferShown(tree).mark, "");
        }
        EXPECT_FALSE(IndexExists());  // no drop saved anything
    });
    // Closing the window writes the index again, and its bytes must be those of the untouched
    // fixture.
    EXPECT_EQ(IndexNow(), IndexBytes(Fixture()));
}

// The expected index comes from making the same change to the plain Folder description, so the
// program's own moving code is not used to judge itself.
TEST_F(DragDrop, ADropMovesTheItemToItsPlaceSelectsItAndSavesTheIndex)
{
    struct Case {
        const char* what;
        const char* dragged;
        const char* over;
        Height height;
        // Positions are those of Fixture(): folders 0, 1, 2 are A, B, 表 and discs 0, 1, 2 are r1,
        // r2, r3.
        std::function<void(Folder&)> change;  // the catalogue's change
        const char* outline;                   // the tree after it
    };
    const Case cases[] = {
        {"a folder into a folder", "A", "表", Middle,
         [](Folder& root) {
             // The copy is made before the erase, which shifts the positions: afterwards 表 is at
             // 1, no longer at 2.
             root.folders[2].folders.push_back(root.folders[0]);
             root.folders.erase(root.folders.begin());
         },
         "全体\n  B\n    b1\n    b2\n  表\n    A\n      A1\n        a11\n      a1\n  r1\n  r2\n  r3\n"},
        {"a folder before a folder", "A", "表", Top,
         [](Folder& root) { std::swap(root.folders[0], root.folders[1]); },
         "全体\n  B\n    b1\n    b2\n  A\n    A1\n      a11\n    a1\n  表\n  r1\n  r2\n  r3\n"},
        {"a folder after a folder", "表", "A", Bottom,
         [](Folder& root) { root.folders = {root.folders[0], root.folders[2], root.folders[1]}; },
         "全体\n  A\n    A1\n      a11\n    a1\n  表\n  B\n    b1\n    b2\n  r1\n  r2\n  r3\n"},
        {"a folder into its next sibling", "B", "表", Top,
         [](Folder& root) {
             root.folders[2].folders.push_back(root.folders[1]);
             root.folders.erase(root.folders.begin() + 1);
         },
         "全体\n  A\n    A1\n      a11\n    a1\n  表\n    B\n      b1\n      b2\n  r1\n  r2\n  r3\n"},
        {"a folder into the root", "A1", "全体", Middle,
         [](Folder& root) {
             root.folders.push_back(root.folders[0].folders[0]);
             // A is looked up afresh, since push_back may have moved the folders to new storage.
             root.folders[0].folders.clear();
         },
         "全体\n  A\n    a1\n  B\n    b1\n    b2\n  表\n  A1\n    a11\n  r1\n  r2\n  r3\n"},
        {"a disc into a folder", "r1", "B", Middle,
         [](Folder& root) {
             root.folders[1].discs.push_back(root.discs[0]);
             root.discs.erase(root.discs.begin());
         },
         "全体\n  A\n    A1\n      a11\n    a1\n  B\n    b1\n    b2\n    r1\n  表\n  r2\n  r3\n"},
        {"a disc before the first disc, after the folders", "r3", "r1", Top,
         [](Folder& root) { root.discs = {root.discs[2], root.discs[0], root.discs[1]}; },
         "全体\n  A\n    A1\n      a11\n    a1\n  B\n    b1\n    b2\n  表\n  r3\n  r1\n  r2\n"},
        {"a disc after a disc", "r1", "r3", Bottom,
         [](Folder& root) { root.discs = {root.discs[1], root.discs[2], root.discs[0]}; },
         "全体\n  A\n    A1\n      a11\n    a1\n  B\n    b1\n    b2\n  表\n  r2\n  r3\n  r1\n"},
        {"a disc first in a folder without folders", "b2", "b1", Top,
         [](Folder& root) { std::swap(root.folders[1].discs[0], root.folders[1].discs[1]); },
         "全体\n  A\n    A1\n      a11\n    a1\n  B\n    b2\n    b1\n  表\n  r1\n  r2\n  r3\n"},
        {"a disc into the root", "b1", "全体", Middle,
         [](Folder& root) {
             root.discs.push_back(root.folders[1].discs[0]);
             root.folders[1].discs.erase(root.folders[1].discs.begin());
         },
         "全体\n  A\n    A1\n      a11\n    a1\n  B\n    b2\n  表\n  r1\n  r2\n  r3\n  b1\n"},
        {"a disc beside a disc of another folder", "a1", "b2", Bottom,
         [](Folder& root) {
             root.folders[1].discs.push_back(root.folders[0].discs[0]);
             root.folders[0].discs.clear();
         },
         "全体\n  A\n    A1\n      a11\n  B\n    b1\n    b2\n    a1\n  表\n  r1\n  r2\n  r3\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A drop changes both the catalogue and its index, so each case starts from a fresh
        // fixture and a new window.
        WriteCatalogue(Fixture());
        Folder expected = Fixture();
        c.change(expected);
        Run([&](HWND, HWND tree) {
            RemoveIndex();
            // Taken before the drag, so a number at or above it can only have been given out
            // since. Folders carry theirs on top of FolderIdBase.
            ItemId firstNew = NextItemId;
            StartDrag(tree, ItemNamed(tree, c.dragged));
            POINT drop = PointOn(tree, ItemNamed(tree, c.over), c.height);
            MoveTo(tree, drop);
            ReleaseAt(tree, drop);
            // Checked while the window is still open, because closing it would write the index as
            // well.
            ASSERT_TRUE(IndexExists());
            EXPECT_EQ(IndexNow(), IndexBytes(expected));
            EXPECT_EQ(Outline(tree), c.outline);
            // The moved item is selected, collapsed, and numbered anew; the view has the focus.
            HTREEITEM moved = Next(tree, TVGN_CARET, nullptr);
            EXPECT_EQ(TextOf(tree, moved), c.dragged);
            // Run expanded A and B, so a moved A was open before the drop and must have come out
            // closed.
            EXPECT_FALSE(Expanded(tree, moved));
            EXPECT_EQ(GetFocus(), tree);
            if (SelectedFolder) {
                EXPECT_EQ(SelectedFolder->name, c.dragged);
                EXPECT_GE(SelectedFolder->itemId, FolderIdBase + firstNew);
                EXPECT_EQ(SelectedFolder->treeItem, reinterpret_cast<uintptr_t>(moved));
            } else {
                ASSERT_NE(SelectedDisc, nullptr);
                EXPECT_EQ(SelectedDisc->title, c.dragged);
                EXPECT_GE(SelectedDisc->itemId, firstNew);
                EXPECT_EQ(SelectedDisc->treeItem, reinterpret_cast<uintptr_t>(moved));
            }
            // Every node's item carries its number, so selections find them after the move.
            std::function<void(CatalogueFolder&)> check = [&](CatalogueFolder& folder) {
                // Nodes are held by value in their parent's lists, so a move can change addresses
                // as well as places. The walk therefore goes through the whole catalogue and not
                // only the moved item.
                TVITEMA fields{};
                fields.mask = TVIF_HANDLE | TVIF_PARAM;
                for (CatalogueFolder& child : folder.folders) {
                    fields.hItem = reinterpret_cast<HTREEITEM>(child.treeItem);
                    ASSERT_TRUE(SendMessageA(tree, TVM_GETITEMA, 0, reinterpret_cast<LPARAM>(&fields)));
                    EXPECT_EQ(fields.lParam, child.itemId);
                    check(child);
                }
                for (DiscEntry& disc : folder.discs) {
                    fields.hItem = reinterpret_cast<HTREEITEM>(disc.treeItem);
                    ASSERT_TRUE(SendMessageA(tree, TVM_GETITEMA, 0, reinterpret_cast<LPARAM>(&fields)));
                    EXPECT_EQ(fields.lParam, disc.itemId);
                    EXPECT_EQ(disc.parent, &folder);
                }
            };
            check(CatalogueRoot);
        });
        // A move rewrites the index alone; the listing files of the discs stay where they are.
        for (const char* name : ListingNames)
            EXPECT_TRUE(PosixExists(scratch.posix(std::string("data/") + name))) << name;
    }
}

TEST_F(DragDrop, DropsThatMustMoveNothingSaveNothing)
{
    Run([&](HWND, HWND tree) {
        // A disc of the root over a disc and then over the root item: the disc stays the
        // target with the mode Into, and a disc takes nothing into it.
        RemoveIndex();
        StartDrag(tree, ItemNamed(tree, "r1"));
        MoveTo(tree, PointOn(tree, ItemNamed(tree, "r3"), Top));
        POINT root = PointOn(tree, ItemNamed(tree, "全体"), Middle);
        MoveTo(tree, root);
        EXPECT_EQ(OfferShown(tree), (Offer{"r3", "", Into}));
        ReleaseAt(tree, root);
        EXPECT_FALSE(IndexExists());

        // The target goes while the button is held: nothing moves.
        StartDrag(tree, ItemNamed(tree, "A"));
        POINT over = PointOn(tree, ItemNamed(tree, "表"), Middle);
        MoveTo(tree, over);
        int position = 0;
        // Finds the node of 表 and also its position among the root's folders, which RemoveFolder
        // needs below.
        CatalogueFolder* target = FindFolderByItem(CatalogueRoot, CatalogueRoot.folders[2].treeItem, &position);
        ASSERT_NE(target, nullptr);
        // The tree item goes first, while target can still be read: RemoveFolder takes away the
        // node it points to.
        SendMessageA(tree, TVM_DELETEITEM, 0, static_cast<LPARAM>(target->treeItem));
        RemoveFolder(CatalogueRoot, position);
        // The drag began with a target that is gone from both tree and catalogue, so the release
        // has to find that out before it moves anything.
        ReleaseAt(tree, over);
        EXPECT_FALSE(IndexExists());
        // Two folders are left because the test itself removed 表; A is still the first and still
        // at the top level.
        EXPECT_EQ(CatalogueRoot.folders.size(), 2u);
        EXPECT_EQ(CatalogueRoot.folders[0].name, "A");
        EXPECT_EQ(Outline(tree), "全体\n  A\n    A1\n      a11\n    a1\n  B\n    b1\n    b2\n  r1\n  r2\n  r3\n");
    });
}

TEST_F(DragDrop, TheCursorShowsWhereADropCanLandAndComesBackAfterwards)
{
    Run([&](HWND, HWND tree) {
        HCURSOR arrow = LoadCursorA(nullptr, IDC_ARROW);
        EXPECT_EQ(GetCursor(), arrow);
        StartDrag(tree, ItemNamed(tree, "r1"));
        EXPECT_EQ(GetCursor(), LoadCursorA(nullptr, IDC_CROSS));
        // 32515 is the resource number of IDC_CROSS, the cursor loaded in the line above.
        EXPECT_EQ(ShownCursorNumber(), 32515);
        // Starts from a place that can take the disc, so that the change to the "no" cursor and
        // back is seen in both directions.
        MoveTo(tree, PointOn(tree, ItemNamed(tree, "B"), Middle));
        MoveTo(tree, Outside());
        EXPECT_EQ(ShownCursorNumber(), 32648);  // "no": a release here moves nothing
        MoveTo(tree, PointOn(tree, ItemNamed(tree, "B"), Middle));
        EXPECT_EQ(ShownCursorNumber(), 32515);
        MoveTo(tree, POINT{30, -30});  // above the tree
        EXPECT_EQ(ShownCursorNumber(), 32648);
        ReleaseAt(tree, POINT{30, -30});
        EXPECT_EQ(GetCursor(), arrow);
        EXPECT_EQ(GetCapture(), nullptr);
        EXPECT_EQ(CatalogueRoot.discs.size(), 3u);
        // Once the pointer moves without a drag the windows show their own cursors again.
        MoveTreePointer(tree, POINT{10, 10});
        EXPECT_EQ(ShownCursorNumber(), 0);
    });
}

TEST_F(DragDrop, LosingTheFocusOrTheMouseCancelsTheDrag)
{
    Run([&](HWND dialog, HWND tree) {
        RemoveIndex();
        StartDrag(tree, ItemNamed(tree, "r1"));
        // The point is used again for the second drag; it stays right because neither drag moves
        // an item.
        POINT over = PointOn(tree, ItemNamed(tree, "B"), Middle);
        MoveTo(tree, over);
        EXPECT_EQ(OfferShown(tree).target, "B");
        PressKey(dialog, VK_TAB);  // the focus goes to the next control
        ProcessPendingMessages();
        EXPECT_NE(GetFocus(), tree);
        EXPECT_EQ(dragState.running, 0);
        EXPECT_EQ(GetCapture(), nullptr);
        // The mode is compared with itself here, so only the empty target and mark count.
        EXPECT_EQ(OfferShown(tree), (Offer{"", "", dragState.mode}));
        EXPECT_EQ(GetCursor(), LoadCursorA(nullptr, IDC_ARROW));
        // The button is still down when the drag is cancelled. Its release over B, a valid target
        // a moment ago, must do nothing: B keeps its two discs.
        ReleaseAt(tree, over);
        EXPECT_FALSE(IndexExists());
        EXPECT_EQ(CatalogueRoot.folders[1].discs.size(), 2u);
        EXPECT_EQ(CatalogueRoot.discs.size(), 3u);

        // Another window taking the mouse ends the drag the same way.
        SetFocus(tree);
        ProcessPendingMessages();
        StartDrag(tree, ItemNamed(tree, "r1"));
        MoveTo(tree, over);
        // SetCapture tells the window that loses the mouse at once, by a sent message, so the
        // checks follow without processing pending messages.
        SetCapture(GetDlgItem(dialog, 1002));
        EXPECT_EQ(dragState.running, 0);
        EXPECT_EQ(OfferShown(tree).target, "");
        ReleaseCapture();
        ReleaseAt(tree, over);
        EXPECT_FALSE(IndexExists());
        EXPECT_EQ(CatalogueRoot.discs.size(), 3u);
    });
}

TEST_F(DragDrop, BeyondTheTopAndBottomEdgesTheViewScrollsOneItemPerMove)
{
    // Enough discs to overflow the view. They can share one listing file, since this test never
    // shows their contents.
    Folder many{"", {}, {}};
    for (int i = 0; i < 40; ++i)
        many.discs.push_back(Disc{"d" + std::to_string(i), "0004.cpf", CdRom});
    WriteCatalogue(many);
    Run([&](HWND, HWND tree) {
        auto firstVisible = [&] { return TextOf(tree, Next(tree, TVGN_FIRSTVISIBLE, nullptr)); };
        ASSERT_EQ(firstVisible(), "全体");
        StartDrag(tree, ItemNamed(tree, "d0"));
        RECT client{};
        GetClientRect(tree, &client);
        // Each point differs from the one before, so every step is a real move, and each scrolls
        // by one row.
        for (int move = 0; move < 3; ++move)
            MoveTo(tree, POINT{20, client.bottom + 5 + move});
        EXPECT_EQ(firstVisible(), "d2");  // three rows down: 全体, d0, d1 went
        // Two moves above the top edge bring back d1 and then d0.
        for (int move = 0; move < 2; ++move)
            MoveTo(tree, POINT{20, -5 - move});
        EXPECT_EQ(firstVisible(), "d0");
        MoveTo(tree, POINT{20, client.bottom / 2});  // inside: no scrolling
        EXPECT_EQ(firstVisible(), "d0");
        MoveTo(tree, POINT{20, client.bottom + 40});
        ReleaseAt(tree, POINT{20, client.bottom + 40});  // outside: nothing moves
        EXPECT_EQ(CatalogueRoot.discs[0].title, "d0");
    });
    // The index written on closing still has the forty discs in their first order.
    EXPECT_EQ(IndexNow(), IndexBytes(many));
}

TEST_F(DragDrop, AMovedDiscShownInDetailsIsExpandedAgain)
{
    Run([&](HWND dialog, HWND tree) {
        ClickControl(dialog, 1007);  // details shown
        ProcessPendingMessages();
        ASSERT_EQ(DetailsShown, 1);
        // Starting the drag selects r1, and with the details shown a selected disc is expanded
        // into the work file.
        StartDrag(tree, ItemNamed(tree, "r1"));
        ASSERT_NE(SelectedDisc, nullptr);
        // Kept as a number, since the drop gives the disc a new one and moves its node.
        ItemId before = SelectedDisc->itemId;
        EXPECT_EQ(workFile.expandedDisc, before);
        POINT drop = PointOn(tree, ItemNamed(tree, "B"), Middle);
        MoveTo(tree, drop);
        ReleaseAt(tree, drop);
        ASSERT_NE(SelectedDisc, nullptr);
        EXPECT_EQ(SelectedDisc->title, "r1");
        EXPECT_NE(SelectedDisc->itemId, before);
        // The work file must name the disc by its new number; the old one no longer belongs to any
        // disc.
        EXPECT_EQ(workFile.expandedDisc, SelectedDisc->itemId);
        EXPECT_EQ(SelectedDisc->parent, &CatalogueRoot.folders[1]);
        EXPECT_NE(SendDlgItemMessageA(dialog, 1008, TVM_GETCOUNT, 0, 0), 0);  // its folders shown
    });
}

}  // namespace
