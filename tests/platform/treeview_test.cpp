// Tests of the tree view control, the image lists and the hot keys: items and their
// handles, the notifications and their order, label editing, sorting and deletion, as a
// dialog procedure sees them.
#include <gtest/gtest.h>

#include <cstring>
#include <ctime>
#include <functional>
#include <string>
#include <vector>

#include "platform/automation.h"
#include "platform/automation_treeview.h"
#include "tests/support/test_support.h"

namespace {

// What the dialog procedure heard: the message, the notification code, and the fields
// the tests look at.
struct Heard {
    // Codes() and Notifications() keep only the entries whose message is WM_NOTIFY. Commands,
    // mouse messages and hot keys share the vector and need this field to be told apart.
    UINT message = 0;
    UINT code = 0;          // WM_NOTIFY's code, WM_COMMAND's id, WM_HOTKEY's id
    LPARAM newParam = 0;    // itemNew.lParam / item.lParam
    LPARAM oldParam = 0;    // itemOld.lParam
    // itemNew.hItem, or item.hItem for a label notification. It stays null for the focus
    // notifications and when the selection goes to none.
    HTREEITEM newItem = nullptr;
    // The meaning depends on the code: a TVC_ value for TVN_SELCHANGED, a TVE_ value for
    // TVN_ITEMEXPANDED. Label and focus notifications leave it 0.
    UINT action = 0;
    bool hasText = false;   // a label notification carried text
    std::string text;
    // WM_HOTKEY's lParam as it came: modifiers in the low word, virtual key in the high word.
    LPARAM hotKeyKeys = 0;
    POINT point{};          // a mouse message's client point
    LPARAM captureTaker = 0;  // WM_CAPTURECHANGED's lParam
};
// Filled in order of arrival, so an index into it is also a statement about order. It is global
// because a dialog procedure is a plain function with no access to the fixture. Tests clear it
// after their preparation, so that their counts cover only the step under test.
std::vector<Heard> heard;
// The procedure's answer to a notification (DWLP_MSGRESULT), by code.
std::function<LRESULT(UINT code)> answer;

// Records what it hears and otherwise leaves the dialog alone: it does not end a label edit on
// IDOK or close on IDCANCEL. Tests rely on that when they check that an edit is still open after
// Enter and Esc. TRUE means handled here, FALSE leaves the message to the dialog's default
// handling.
INT_PTR CALLBACK TreeProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_INITDIALOG:
        return TRUE;
    case WM_NOTIFY: {
        auto* header = reinterpret_cast<NMHDR*>(lParam);
        // 1012 is the tree's control id, the same one SetUp looks up. Notifications from other
        // controls must not enter the counts.
        if (header->idFrom != 1012)
            return FALSE;
        Heard h;
        h.message = message;
        h.code = header->code;
        // The structure behind lParam depends on the code: label notifications carry an
        // NMTVDISPINFOA, the other tree notifications an NMTREEVIEWA. Reading the wrong one would
        // give fields from unrelated offsets.
        if (header->code == TVN_BEGINLABELEDIT || header->code == TVN_ENDLABELEDIT) {
            auto* info = reinterpret_cast<NMTVDISPINFOA*>(lParam);
            h.newParam = info->item.lParam;
            h.newItem = info->item.hItem;
            // A null text in TVN_ENDLABELEDIT is how a cancelled edit is told from one that ended
            // with an empty label, so the flag is kept apart from the string.
            h.hasText = info->item.pszText != nullptr;
            if (h.hasText)
                h.text = info->item.pszText;
        } else {
            auto* info = reinterpret_cast<NMTREEVIEWA*>(lParam);
            // Focus notifications bring a bare NMHDR with nothing behind it, so itemNew and
            // itemOld must not be read for them.
            if (header->code != NM_SETFOCUS && header->code != NM_KILLFOCUS) {
                h.newParam = info->itemNew.lParam;
                h.oldParam = info->itemOld.lParam;
                h.newItem = info->itemNew.hItem;
                h.action = info->action;
            }
        }
        // Recorded before the answer runs. An answer may itself cause messages, as the one that
        // calls SetCapture does, and those must come after the notification that led to them.
        heard.push_back(h);
        LRESULT result = answer ? answer(header->code) : 0;
        // A dialog procedure's return value only says whether the message was handled. The result
        // the tree sees, such as TRUE to refuse a label edit, has to travel through
        // DWLP_MSGRESULT, and it is written last so that nothing the answer did can replace it.
        SetWindowLongPtrA(dialog, DWLP_MSGRESULT, result);
        return TRUE;
    }
    case WM_COMMAND: {
        Heard h;
        h.message = message;
        h.code = LOWORD(wParam);
        heard.push_back(h);
        return TRUE;
    }
    case WM_MOUSEMOVE:
    case WM_LBUTTONDOWN:
    case WM_LBUTTONUP:
    case WM_CAPTURECHANGED: {
        Heard h;
        h.message = message;
        // The coordinates are signed 16-bit values, since a captured mouse can be left of or above
        // the client area. A y of -20 arrives as 65516 in the high word, and the cast to short
        // turns it back into -20.
        h.point = POINT{static_cast<short>(LOWORD(lParam)), static_cast<short>(HIWORD(lParam))};
        // For WM_CAPTURECHANGED lParam is the window that gains the capture, or 0, and not a
        // position, so the point recorded above means nothing for that message.
        h.captureTaker = message == WM_CAPTURECHANGED ? lParam : 0;
        heard.push_back(h);
        return TRUE;
    }
    case WM_HOTKEY: {
        Heard h;
        h.message = message;
        h.code = static_cast<UINT>(wParam);
        // Kept packed, so a test compares it with MAKELPARAM(modifiers, key).
        h.hotKeyKeys = lParam;
        heard.push_back(h);
        return TRUE;
    }
    default:
        return FALSE;
    }
}

// The notification codes in order of arrival, with commands, mouse messages and hot keys left out.
// Comparing the whole vector proves both the order and that nothing else was notified.
std::vector<UINT> Codes()
{
    std::vector<UINT> codes;
    for (const Heard& h : heard)
        if (h.message == WM_NOTIFY)
            codes.push_back(h.code);
    return codes;
}

// Returns copies, so a result held in a local outlives a later heard.clear(). Indexing the result
// needs a size check or a successful PumpUntilHeard first, because it is empty when the code was
// not heard.
std::vector<Heard> Notifications(UINT code)
{
    std::vector<Heard> found;
    for (const Heard& h : heard)
        if (h.message == WM_NOTIFY && h.code == code)
            found.push_back(h);
    return found;
}

// Wall-clock time in seconds with the fraction kept. The callers use only the difference of two
// readings.
double Seconds()
{
    timespec now{};
    std::timespec_get(&now, TIME_UTC);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

// Pumps the queue as the dialog loop does for that many seconds.
void PumpFor(double seconds)
{
    // Runs for the full time whatever arrives, unlike PumpUntilHeard. That suits the checks that
    // something does not happen, which have to outwait a delay.
    double start = Seconds();
    while (Seconds() - start < seconds)
        ProcessPendingMessages();
}

// Each test gets a newly created MAIN_DLG with an empty tree and an empty record. SetUp makes
// them, the small helpers wrap one tree message each, and TearDown destroys the dialog and drains
// the queue, so that nothing left over is delivered in the next test.
class TreeView : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The record and the answer are globals that outlive a test, so they are reset before the
        // dialog exists. Creating it can already send notifications to TreeProc.
        heard.clear();
        answer = nullptr;
        ClearDialogCallbacks();
        dialog = CreateDialogParamA(nullptr, "MAIN_DLG", nullptr, TreeProc, 0);
        ASSERT_NE(dialog, nullptr);
        tree = GetDlgItem(dialog, 1012);
        ProcessPendingMessages();
        // Pumping first and clearing afterwards removes whatever creation and the first focus
        // caused, so a test starts from silence.
        heard.clear();
    }
    void TearDown() override
    {
        DestroyWindow(dialog);
        // Delivers or drops what is still queued while the answer is in place; only then is the
        // answer taken away.
        ProcessPendingMessages();
        answer = nullptr;
    }
    // Returns null when the tree refuses the parent or the place. The selected image is set to
    // image + 1 so that the two image fields differ: with the default 0 an item has images 0 and
    // 1, and a mix-up of the fields would show.
    HTREEITEM Insert(HTREEITEM parent, HTREEITEM after, const char* text, LPARAM param, int image = 0)
    {
        TVINSERTSTRUCTA insert{};
        insert.hParent = parent;
        insert.hInsertAfter = after;
        insert.item.mask = TVIF_TEXT | TVIF_PARAM | TVIF_IMAGE | TVIF_SELECTEDIMAGE;
        insert.item.pszText = const_cast<char*>(text);
        insert.item.lParam = param;
        insert.item.iImage = image;
        insert.item.iSelectedImage = image + 1;
        return reinterpret_cast<HTREEITEM>(SendMessageA(tree, TVM_INSERTITEMA, 0, reinterpret_cast<LPARAM>(&insert)));
    }
    // The item may be left out for the codes that start from the tree itself, such as TVGN_ROOT,
    // TVGN_CARET and TVGN_FIRSTVISIBLE.
    HTREEITEM Next(UINT code, HTREEITEM item = nullptr)
    {
        return reinterpret_cast<HTREEITEM>(SendMessageA(tree, TVM_GETNEXTITEM, code, reinterpret_cast<LPARAM>(item)));
    }
    std::string Text(HTREEITEM item)
    {
        char buffer[300] = "?";
        TVITEMA fields{};
        fields.mask = TVIF_HANDLE | TVIF_TEXT;
        fields.hItem = item;
        fields.pszText = buffer;
        fields.cchTextMax = sizeof buffer;
        if (!SendMessageA(tree, TVM_GETITEMA, 0, reinterpret_cast<LPARAM>(&fields)))
            return "<none>";
        return buffer;
    }
    void SetText(HTREEITEM item, const char* text)
    {
        TVITEMA fields{};
        fields.mask = TVIF_HANDLE | TVIF_TEXT;
        fields.hItem = item;
        fields.pszText = const_cast<char*>(text);
        SendMessageA(tree, TVM_SETITEMA, 0, reinterpret_cast<LPARAM>(&fields));
    }
    // Goes to the first child and then along its siblings, so it lists one level in tree order,
    // whether or not the parent is expanded. A parent without children gives an empty vector.
    std::vector<std::string> Children(HTREEITEM parent)
    {
        std::vector<std::string> texts;
        for (HTREEITEM child = Next(TVGN_CHILD, parent); child; child = Next(TVGN_NEXT, child))
            texts.push_back(Text(child));
        return texts;
    }
    // Passing null asks for no selection. The result says whether the request was accepted, not
    // whether the selection moved: selecting the selected item again is also TRUE.
    BOOL Select(HTREEITEM item)
    {
        return static_cast<BOOL>(SendMessageA(tree, TVM_SELECTITEM, TVGN_CARET, reinterpret_cast<LPARAM>(item)));
    }
    // The action is TVE_EXPAND or TVE_COLLAPSE. The result is returned as it comes, because the
    // tests tell a success from a request that had nothing to do.
    LRESULT Expand(HTREEITEM item, UINT action)
    {
        return SendMessageA(tree, TVM_EXPAND, action, reinterpret_cast<LPARAM>(item));
    }
    // Pumps until the dialog has heard the code, or two seconds have passed.
    bool PumpUntilHeard(UINT code)
    {
        // An entry from before the call satisfies the wait at once, so clear the record first if a
        // new notification of the same code is expected. The two seconds bound a failing test; a
        // passing one returns after the pump that delivered the code.
        double start = Seconds();
        while (Seconds() - start < 2) {
            ProcessPendingMessages();
            if (!Notifications(code).empty())
                return true;
        }
        return false;
    }
    HWND dialog = nullptr;
    HWND tree = nullptr;
};

TEST_F(TreeView, ItemsGoWhereTheyAreInsertedAndKeepTheirFields)
{
    HTREEITEM root = Insert(TVI_ROOT, TVI_LAST, "全体", 0);
    HTREEITEM b = Insert(root, TVI_LAST, "b", 2);
    // Inserted after b but placed ahead of it by TVI_FIRST. With c put behind b and d at the end,
    // the insertion order b, a, c, d becomes a, b, c, d.
    HTREEITEM a = Insert(root, TVI_FIRST, "a", 1);
    HTREEITEM c = Insert(root, b, "表示", 3);  // after b; 表 ends in byte 0x5C
    HTREEITEM d = Insert(root, TVI_LAST, "d", 4);
    ASSERT_TRUE(root && a && b && c && d);
    EXPECT_EQ(Children(root), (std::vector<std::string>{"a", "b", "表示", "d"}));
    EXPECT_EQ(Next(TVGN_ROOT), root);
    EXPECT_EQ(Next(TVGN_PARENT, c), root);
    EXPECT_EQ(Next(TVGN_PARENT, root), nullptr);
    EXPECT_EQ(Next(TVGN_PREVIOUS, c), b);
    EXPECT_EQ(Next(TVGN_NEXT, d), nullptr);
    // The count covers all levels: the root and its four children.
    EXPECT_EQ(SendMessageA(tree, TVM_GETCOUNT, 0, 0), 5);

    TVITEMA fields{};
    fields.mask = TVIF_HANDLE | TVIF_PARAM | TVIF_IMAGE | TVIF_SELECTEDIMAGE;
    fields.hItem = c;
    ASSERT_TRUE(SendMessageA(tree, TVM_GETITEMA, 0, reinterpret_cast<LPARAM>(&fields)));
    EXPECT_EQ(fields.lParam, 3);
    EXPECT_EQ(fields.iImage, 0);
    EXPECT_EQ(fields.iSelectedImage, 1);

    // Setting changes only the masked fields.
    TVITEMA change{};
    // The parameter and the selected image are left out of the mask, although the zeroed structure
    // holds 0 for both. They must stay 3 and 1, which shows that the tree goes by the mask and not
    // by the values.
    change.mask = TVIF_HANDLE | TVIF_TEXT | TVIF_IMAGE;
    change.hItem = c;
    change.pszText = const_cast<char*>("ソフト");
    change.iImage = 7;
    ASSERT_TRUE(SendMessageA(tree, TVM_SETITEMA, 0, reinterpret_cast<LPARAM>(&change)));
    ASSERT_TRUE(SendMessageA(tree, TVM_GETITEMA, 0, reinterpret_cast<LPARAM>(&fields)));
    EXPECT_EQ(Text(c), "ソフト");
    EXPECT_EQ(fields.iImage, 7);
    EXPECT_EQ(fields.iSelectedImage, 1);
    EXPECT_EQ(fields.lParam, 3);

    // A short buffer gets what fits, terminated.
    char small[3];
    TVITEMA cut{};
    cut.mask = TVIF_HANDLE | TVIF_TEXT;
    cut.hItem = d;
    cut.pszText = small;
    // The size includes the terminator, so room for one character leaves none for "d" and the
    // result is the empty string. The check on small[0] also proves that the terminator was
    // written, as the buffer starts uninitialised.
    cut.cchTextMax = 1;
    ASSERT_TRUE(SendMessageA(tree, TVM_GETITEMA, 0, reinterpret_cast<LPARAM>(&cut)));
    EXPECT_EQ(small[0], 0);

    // Handles that name no item fail, and nothing here was notified.
    TVITEMA bogus{};
    bogus.mask = TVIF_HANDLE | TVIF_PARAM;
    // A made-up value that was never returned by an insertion. The tree has to look the handle up
    // and not follow it as a pointer.
    bogus.hItem = reinterpret_cast<HTREEITEM>(0x1234);
    EXPECT_FALSE(SendMessageA(tree, TVM_GETITEMA, 0, reinterpret_cast<LPARAM>(&bogus)));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
    EXPECT_EQ(Insert(reinterpret_cast<HTREEITEM>(0x1234), TVI_LAST, "x", 9), nullptr);
    // "After" must name a child of the parent.
    HTREEITEM stranger = Insert(TVI_ROOT, TVI_LAST, "other", 9);
    EXPECT_EQ(Insert(root, stranger, "x", 9), nullptr);
    EXPECT_TRUE(Codes().empty());
}

TEST_F(TreeView, ProgrammaticSelectionSendsSelChangedAtOnce)
{
    HTREEITEM root = Insert(TVI_ROOT, TVI_LAST, "root", 0);
    HTREEITEM folder = Insert(root, TVI_LAST, "folder", 100001);
    HTREEITEM deep = Insert(folder, TVI_LAST, "deep", 100002);

    // No pump between the request and the check: a selection made by the program is notified
    // inside the call, with TVC_UNKNOWN as its cause.
    ASSERT_TRUE(Select(root));
    ASSERT_EQ(Notifications(TVN_SELCHANGED).size(), 1u);
    EXPECT_EQ(Notifications(TVN_SELCHANGED)[0].newItem, root);
    EXPECT_EQ(Notifications(TVN_SELCHANGED)[0].action, static_cast<UINT>(TVC_UNKNOWN));
    EXPECT_EQ(Next(TVGN_CARET), root);

    // The same item again: no change, no notification.
    heard.clear();
    ASSERT_TRUE(Select(root));
    EXPECT_TRUE(Codes().empty());

    // An item inside collapsed folders is shown first: its parents expand, then it is selected.
    ASSERT_TRUE(Select(deep));
    // The outermost parent opens first: root, then folder, then the selection moves to deep. A
    // handler of TVN_SELCHANGED can therefore count on the item being shown already.
    EXPECT_EQ(Codes(), (std::vector<UINT>{TVN_ITEMEXPANDED, TVN_ITEMEXPANDED, TVN_SELCHANGED}));
    auto changed = Notifications(TVN_SELCHANGED);
    ASSERT_EQ(changed.size(), 1u);
    // 0 is root's parameter, the item selected before. That this is not just an empty field is
    // shown further down, where leaving deep gives 100002.
    EXPECT_EQ(changed[0].oldParam, 0);
    EXPECT_EQ(changed[0].newParam, 100002);
    auto expanded = Notifications(TVN_ITEMEXPANDED);
    EXPECT_EQ(expanded[0].newItem, root);
    EXPECT_EQ(expanded[1].newItem, folder);
    EXPECT_EQ(expanded[1].action, static_cast<UINT>(TVE_EXPAND));

    // Selecting none is a change too.
    heard.clear();
    ASSERT_TRUE(Select(nullptr));
    ASSERT_EQ(Notifications(TVN_SELCHANGED).size(), 1u);
    EXPECT_EQ(Notifications(TVN_SELCHANGED)[0].oldParam, 100002);
    EXPECT_EQ(Notifications(TVN_SELCHANGED)[0].newItem, nullptr);
    EXPECT_EQ(Next(TVGN_CARET), nullptr);
    // An unknown handle is refused, unlike null, which is a valid request for no selection.
    EXPECT_FALSE(Select(reinterpret_cast<HTREEITEM>(0x4321)));
    // TVGN_PARENT is a code for asking, not for selecting. The handle is valid here, so the
    // failure comes from the code alone.
    EXPECT_FALSE(SendMessageA(tree, TVM_SELECTITEM, TVGN_PARENT, reinterpret_cast<LPARAM>(root)));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NOT_SUPPORTED));
}

TEST_F(TreeView, ExpandingNotifiesTheFirstTimeAndTheUserAlways)
{
    HTREEITEM root = Insert(TVI_ROOT, TVI_LAST, "root", 0);
    // Must come before the child is inserted, since it checks the case without children.
    EXPECT_FALSE(Expand(root, TVE_EXPAND));  // no children: nothing to expand
    HTREEITEM child = Insert(root, TVI_LAST, "child", 1);
    ASSERT_TRUE(child);
    EXPECT_FALSE(Expand(root, TVE_COLLAPSE));  // already collapsed
    EXPECT_TRUE(Expand(root, TVE_EXPAND));
    EXPECT_TRUE(Expand(root, TVE_EXPAND));     // already expanded: still a success
    ASSERT_EQ(Notifications(TVN_ITEMEXPANDED).size(), 1u);
    EXPECT_EQ(Notifications(TVN_ITEMEXPANDED)[0].action, static_cast<UINT>(TVE_EXPAND));
    EXPECT_TRUE(Expand(root, TVE_COLLAPSE));
    // The item was told as expanded once, so neither the repeated expansion nor the collapse adds
    // to the count of 1.
    EXPECT_EQ(Notifications(TVN_ITEMEXPANDED).size(), 1u);  // once expanded, the program is not told again

    // The user's expansions are always told, through the queue.
    heard.clear();
    ShowWindow(dialog, SW_SHOW);
    // Root was collapsed above, so the double click opens it and the action is TVE_EXPAND. The
    // input helper only queues the notification, which is why the record is still empty until the
    // queue is pumped.
    ASSERT_TRUE(ClickTreeItem(tree, root, TreeClick::Double));
    EXPECT_TRUE(Codes().empty());
    ASSERT_TRUE(PumpUntilHeard(TVN_ITEMEXPANDED));
    auto expanded = Notifications(TVN_ITEMEXPANDED);
    EXPECT_EQ(expanded.back().newItem, root);
    EXPECT_EQ(expanded.back().action, static_cast<UINT>(TVE_EXPAND));
}

TEST_F(TreeView, TheUserSelectsOnReleaseOrByKeyAndADragStartsWithoutSelecting)
{
    ShowWindow(dialog, SW_SHOW);
    HTREEITEM root = Insert(TVI_ROOT, TVI_LAST, "root", 0);
    HTREEITEM a = Insert(root, TVI_LAST, "a", 1);
    HTREEITEM b = Insert(root, TVI_LAST, "b", 2);
    Expand(root, TVE_EXPAND);
    // The selection starts on a, so that a drag of b which wrongly selected it would show both in
    // the record and in the caret.
    Select(a);
    heard.clear();

    ASSERT_TRUE(ClickTreeItem(tree, b, TreeClick::Drag));
    // The drag is reported with b's parameter 2 while the caret stays on a. Code that handles a
    // drag has to take the item from the notification and not from the selection.
    ASSERT_TRUE(PumpUntilHeard(TVN_BEGINDRAG));
    EXPECT_EQ(Notifications(TVN_BEGINDRAG)[0].newParam, 2);
    EXPECT_TRUE(Notifications(TVN_SELCHANGED).empty());
    EXPECT_EQ(Next(TVGN_CARET), a);

    ASSERT_TRUE(ClickTreeItem(tree, b, TreeClick::Single));
    ASSERT_TRUE(PumpUntilHeard(TVN_SELCHANGED));
    auto changed = Notifications(TVN_SELCHANGED);
    EXPECT_EQ(changed[0].oldParam, 1);
    EXPECT_EQ(changed[0].newParam, 2);
    EXPECT_EQ(changed[0].action, static_cast<UINT>(TVC_BYMOUSE));
    EXPECT_EQ(Next(TVGN_CARET), b);

    // A user's change that the program overtakes before the loop tells it is not told late.
    heard.clear();
    // b is selected. The click moves the caret to a but leaves its notification waiting, so
    // Select(b) is a real change back and is told at once. The pump must then drop the waiting
    // one: exactly one TVN_SELCHANGED remains, with the program's TVC_UNKNOWN and not TVC_BYMOUSE.
    ASSERT_TRUE(ClickTreeItem(tree, a, TreeClick::Single));
    Select(b);
    ProcessPendingMessages();
    ASSERT_EQ(Notifications(TVN_SELCHANGED).size(), 1u);
    EXPECT_EQ(Notifications(TVN_SELCHANGED)[0].action, static_cast<UINT>(TVC_UNKNOWN));
    EXPECT_EQ(Next(TVGN_CARET), b);

    // The arrow keys select too, told as the keyboard's.
    heard.clear();
    // The key goes one row up from b, which is a, hence the parameter 1.
    PressKey(tree, VK_UP);
    ASSERT_TRUE(PumpUntilHeard(TVN_SELCHANGED));
    changed = Notifications(TVN_SELCHANGED);
    EXPECT_EQ(changed[0].newParam, 1);
    EXPECT_EQ(changed[0].action, static_cast<UINT>(TVC_BYKEYBOARD));
}

TEST_F(TreeView, FocusIsToldAsItComesAndGoes)
{
    ShowWindow(dialog, SW_SHOW);
    ProcessPendingMessages();
    // Another control gets the focus first. If the tree already had it, setting it again would be
    // no change and NM_SETFOCUS would not come. What this step causes is pumped away and cleared.
    SetFocus(GetDlgItem(dialog, 1002));
    ProcessPendingMessages();
    heard.clear();
    SetFocus(tree);
    ASSERT_TRUE(PumpUntilHeard(NM_SETFOCUS));
    SetFocus(GetDlgItem(dialog, 1002));
    ASSERT_TRUE(PumpUntilHeard(NM_KILLFOCUS));
    // Comparing the whole list shows that each notification came once and in this order.
    EXPECT_EQ(Codes(), (std::vector<UINT>{NM_SETFOCUS, NM_KILLFOCUS}));
}

TEST_F(TreeView, DeletingTheSelectionSelectsNoneAndDeletingTheRootEmptiesTheTree)
{
    HTREEITEM root = Insert(TVI_ROOT, TVI_LAST, "root", 0);
    HTREEITEM folder = Insert(root, TVI_LAST, "folder", 100001);
    HTREEITEM disc = Insert(folder, TVI_LAST, "disc", 5);
    HTREEITEM other = Insert(root, TVI_LAST, "other", 6);
    // disc lies two levels down, so this also expands its parents; those notifications are cleared
    // with the rest.
    Select(disc);
    heard.clear();

    // Deleting another item leaves the selection alone.
    ASSERT_TRUE(SendMessageA(tree, TVM_DELETEITEM, 0, reinterpret_cast<LPARAM>(other)));
    EXPECT_TRUE(Codes().empty());
    EXPECT_EQ(Text(other), "<none>");

    // Deleting a folder takes its items with it; the selection inside goes to none.
    ASSERT_TRUE(SendMessageA(tree, TVM_DELETEITEM, 0, reinterpret_cast<LPARAM>(folder)));
    ASSERT_EQ(Notifications(TVN_SELCHANGED).size(), 1u);
    // 5 is disc's parameter. The old item is still described in the notification, although it goes
    // away together with its folder.
    EXPECT_EQ(Notifications(TVN_SELCHANGED)[0].oldParam, 5);
    EXPECT_EQ(Notifications(TVN_SELCHANGED)[0].newItem, nullptr);
    EXPECT_EQ(Text(disc), "<none>");
    EXPECT_EQ(Next(TVGN_CARET), nullptr);
    // The handle died with the first deletion, so a second one fails and does not touch another
    // item.
    EXPECT_FALSE(SendMessageA(tree, TVM_DELETEITEM, 0, reinterpret_cast<LPARAM>(folder)));

    Select(root);
    heard.clear();
    // TVI_ROOT is no item but stands for the whole tree. One TVN_SELCHANGED is expected, for the
    // selected root, however many items go.
    ASSERT_TRUE(SendMessageA(tree, TVM_DELETEITEM, 0, reinterpret_cast<LPARAM>(TVI_ROOT)));
    EXPECT_EQ(SendMessageA(tree, TVM_GETCOUNT, 0, 0), 0);
    EXPECT_EQ(Next(TVGN_ROOT), nullptr);
    EXPECT_EQ(Notifications(TVN_SELCHANGED).size(), 1u);
    // An empty tree deletes again without a word.
    heard.clear();
    // A null item means the whole tree as well, and emptying an empty tree counts as a success.
    EXPECT_TRUE(SendMessageA(tree, TVM_DELETEITEM, 0, 0));
    EXPECT_TRUE(Codes().empty());
}

TEST_F(TreeView, SortingOrdersOneLevelAlphabeticallyIgnoringCase)
{
    HTREEITEM root = Insert(TVI_ROOT, TVI_LAST, "root", 0);
    // The children go in out of order at both levels, and two of them differ in the case of their
    // first letter. Sorting by bytes alone would put "Beta" before "alpha", as capitals have lower
    // codes.
    HTREEITEM zeta = Insert(root, TVI_LAST, "Zeta", 1);
    Insert(root, TVI_LAST, "alpha", 2);
    Insert(root, TVI_LAST, "Beta", 3);
    Insert(root, TVI_LAST, "ソフト", 4);
    Insert(root, TVI_LAST, "10", 5);
    Insert(zeta, TVI_LAST, "y", 6);
    Insert(zeta, TVI_LAST, "x", 7);
    Expand(root, TVE_EXPAND);
    Expand(zeta, TVE_EXPAND);
    // Selected and expanded before the sort, so the test can see whether either state follows the
    // item or stays with the position.
    Select(zeta);

    ASSERT_TRUE(SendMessageA(tree, TVM_SORTCHILDREN, FALSE, reinterpret_cast<LPARAM>(root)));
    EXPECT_EQ(Children(root), (std::vector<std::string>{"10", "alpha", "Beta", "Zeta", "ソフト"}));
    EXPECT_EQ(Children(zeta), (std::vector<std::string>{"y", "x"}));  // one level only
    // Selection and expansion stay with their items.
    EXPECT_EQ(Next(TVGN_CARET), zeta);
    TVITEMA state{};
    state.mask = TVIF_HANDLE | TVIF_STATE;
    // Only the bits named in stateMask are asked for, so it has to be set along with TVIF_STATE.
    state.stateMask = TVIS_EXPANDED;
    state.hItem = zeta;
    SendMessageA(tree, TVM_GETITEMA, 0, reinterpret_cast<LPARAM>(&state));
    EXPECT_EQ(state.state & TVIS_EXPANDED, static_cast<UINT>(TVIS_EXPANDED));

    ASSERT_TRUE(SendMessageA(tree, TVM_SORTCHILDREN, FALSE, reinterpret_cast<LPARAM>(zeta)));
    EXPECT_EQ(Children(zeta), (std::vector<std::string>{"x", "y"}));
    EXPECT_FALSE(SendMessageA(tree, TVM_SORTCHILDREN, FALSE, 0x777));

    // Texts equal but for case are in order by their bytes, and only then left alone.
    HTREEITEM cases = Insert(TVI_ROOT, TVI_LAST, "cases", 8);
    // Inserted as a, b, B, c. Without regard to case b and B are equal, and the bytes decide: B is
    // 0x42 and b is 0x62, so B goes first. The second sort starts from the sorted order and must
    // not change it.
    for (const char* text : {"a", "b", "B", "c"})
        Insert(cases, TVI_LAST, text, 9);
    ASSERT_TRUE(SendMessageA(tree, TVM_SORTCHILDREN, FALSE, reinterpret_cast<LPARAM>(cases)));
    EXPECT_EQ(Children(cases), (std::vector<std::string>{"a", "B", "b", "c"}));
    ASSERT_TRUE(SendMessageA(tree, TVM_SORTCHILDREN, FALSE, reinterpret_cast<LPARAM>(cases)));
    EXPECT_EQ(Children(cases), (std::vector<std::string>{"a", "B", "b", "c"}));
}

TEST_F(TreeView, LabelEditsAreAcceptedRefusedRejectedAndCancelled)
{
    ShowWindow(dialog, SW_SHOW);
    HTREEITEM root = Insert(TVI_ROOT, TVI_LAST, "root", 0);
    HTREEITEM item = Insert(root, TVI_LAST, "old", 7);
    Expand(root, TVE_EXPAND);
    // One way for an edit to go: what the procedure answers at the beginning and at the end,
    // whether the edit is cancelled, and what must come out. endHasText is what separates a
    // cancelled edit from a rejected one, since both keep the old label.
    struct Case {
        const char* name;
        LRESULT beginAnswer;
        LRESULT endAnswer;
        bool cancel;
        const char* expectedText;
        bool endHasText;
    };
    // The cancelled case also answers TRUE at the end, and the label must still stay "old":
    // without a text there is nothing to accept.
    const Case cases[] = {
        {"accepted", FALSE, TRUE, false, "新しい名前", true},
        {"rejected by the end", FALSE, FALSE, false, "old", true},
        {"cancelled", FALSE, TRUE, true, "old", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetFocus(tree);
        heard.clear();
        // FALSE at the beginning allows the edit, while at the end TRUE accepts the text. The
        // lambda refers to this round's case, so it has to be replaced in each round.
        answer = [&](UINT code) { return code == TVN_BEGINLABELEDIT ? c.beginAnswer : c.endAnswer; };
        ASSERT_NE(SendMessageA(tree, TVM_EDITLABELA, 0, reinterpret_cast<LPARAM>(item)), 0);
        ASSERT_TRUE(TreeLabelEditing(tree));
        ASSERT_TRUE(TypeIntoTreeLabel(tree, Utf8(u8"新しい名前")));
        // wParam decides the ending: TRUE throws the typed text away, FALSE offers it to the
        // dialog through TVN_ENDLABELEDIT.
        ASSERT_TRUE(SendMessageA(tree, TVM_ENDEDITLABELNOW, c.cancel, 0));
        EXPECT_FALSE(TreeLabelEditing(tree));
        auto ends = Notifications(TVN_ENDLABELEDIT);
        ASSERT_EQ(ends.size(), 1u);
        EXPECT_EQ(ends[0].newParam, 7);
        EXPECT_EQ(ends[0].hasText, c.endHasText);
        if (c.endHasText) {
            EXPECT_EQ(ends[0].text, "新しい名前");
        }
        EXPECT_EQ(Text(item), c.expectedText);
        // Ending again finds no edit.
        EXPECT_FALSE(SendMessageA(tree, TVM_ENDEDITLABELNOW, FALSE, 0));
        // The accepted case changed the label; the later cases expect to start from "old".
        SetText(item, "old");
    }

    // TRUE to the beginning refuses the edit: no editor, no end.
    heard.clear();
    answer = [](UINT code) { return code == TVN_BEGINLABELEDIT ? TRUE : FALSE; };
    // 0 in place of an editor window is the sign of a refusal. The full list of codes also proves
    // that a refused edit sends no TVN_ENDLABELEDIT.
    EXPECT_EQ(SendMessageA(tree, TVM_EDITLABELA, 0, reinterpret_cast<LPARAM>(item)), 0);
    EXPECT_FALSE(TreeLabelEditing(tree));
    EXPECT_EQ(Codes(), (std::vector<UINT>{TVN_BEGINLABELEDIT}));
}

TEST_F(TreeView, EnterAndEscInTheEditorReachTheDialogAndDeletingTheItemCancelsTheEdit)
{
    ShowWindow(dialog, SW_SHOW);
    HTREEITEM root = Insert(TVI_ROOT, TVI_LAST, "root", 0);
    HTREEITEM item = Insert(root, TVI_LAST, "name", 3);
    Expand(root, TVE_EXPAND);
    SetFocus(tree);
    ASSERT_NE(SendMessageA(tree, TVM_EDITLABELA, 0, reinterpret_cast<LPARAM>(item)), 0);
    heard.clear();
    // A dialog turns them into IDOK and IDCANCEL, as Win32's dialog manager does; the
    // dialog procedure ends the edit.
    PressKey(dialog, VK_RETURN);
    PressKey(dialog, VK_ESCAPE);
    ProcessPendingMessages();
    std::vector<UINT> commands;
    // The commands are picked out by message, because label and focus notifications may stand
    // between them.
    for (const Heard& h : heard)
        if (h.message == WM_COMMAND)
            commands.push_back(h.code);
    EXPECT_EQ(commands, (std::vector<UINT>{IDOK, IDCANCEL}));
    // TreeProc only records IDOK and IDCANCEL, so the edit has to survive both. The next step
    // needs it open.
    EXPECT_TRUE(TreeLabelEditing(tree));

    heard.clear();
    // The edit has to end before its item goes, and it ends as a cancellation: one
    // TVN_ENDLABELEDIT without a text.
    ASSERT_TRUE(SendMessageA(tree, TVM_DELETEITEM, 0, reinterpret_cast<LPARAM>(item)));
    EXPECT_FALSE(TreeLabelEditing(tree));
    auto ends = Notifications(TVN_ENDLABELEDIT);
    ASSERT_EQ(ends.size(), 1u);
    EXPECT_FALSE(ends[0].hasText);
}

TEST_F(TreeView, ASlowSecondClickOnTheSelectedItemStartsAnEdit)
{
    ShowWindow(dialog, SW_SHOW);
    HTREEITEM root = Insert(TVI_ROOT, TVI_LAST, "root", 0);
    HTREEITEM item = Insert(root, TVI_LAST, "name", 3);
    Expand(root, TVE_EXPAND);
    SetFocus(tree);
    ProcessPendingMessages();

    ASSERT_TRUE(ClickTreeItem(tree, item, TreeClick::Single));  // selects
    ASSERT_TRUE(PumpUntilHeard(TVN_SELCHANGED));
    // A double click is no slow click.
    ASSERT_TRUE(ClickTreeItem(tree, item, TreeClick::Double));
    // Waits 100 ms past the delay after which a slow click would start an edit. The helper gives
    // milliseconds and PumpFor takes seconds: a delay of 500 would make this 0.6 seconds.
    PumpFor((SlowClickDelayMs() + 100) / 1000.0);
    EXPECT_TRUE(Notifications(TVN_BEGINLABELEDIT).empty());

    // Nor is a click that brings the focus back to the tree.
    SetFocus(GetDlgItem(dialog, 1002));
    // The item is already selected, so only the missing focus keeps this click from starting an
    // edit. It also brings the focus back, which the last click below needs.
    ASSERT_TRUE(ClickTreeItem(tree, item, TreeClick::Single));
    PumpFor((SlowClickDelayMs() + 100) / 1000.0);
    EXPECT_TRUE(Notifications(TVN_BEGINLABELEDIT).empty());

    // Now all the conditions hold: the item is selected, the tree has the focus, and the click is
    // a single one. The edit starts only after the delay, so the test has to pump for it.
    ASSERT_TRUE(ClickTreeItem(tree, item, TreeClick::Single));
    ASSERT_TRUE(PumpUntilHeard(TVN_BEGINLABELEDIT));
    EXPECT_EQ(Notifications(TVN_BEGINLABELEDIT)[0].text, "name");
    EXPECT_TRUE(TreeLabelEditing(tree));
    SendMessageA(tree, TVM_ENDEDITLABELNOW, TRUE, 0);
}

TEST(ImageList, HoldsIconsAtItsSize)
{
    // Room for two images at first, growing by four, so the third icon added below has to make the
    // list grow.
    HIMAGELIST list = ImageList_Create(16, 16, ILC_MASK | ILC_COLOR32, 2, 4);
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(ImageList_GetImageCount(list), 0);
    // Loaded at 32 by 32 for a list of 16 by 16 images, so adding it must bring it to the list's
    // size and not refuse it.
    HICON large = static_cast<HICON>(LoadImageA(nullptr, MAKEINTRESOURCEA(104), IMAGE_ICON, 32, 32, LR_DEFAULTCOLOR));
    HICON shared = LoadIconA(nullptr, MAKEINTRESOURCEA(102));
    ASSERT_NE(large, nullptr);
    EXPECT_EQ(ImageList_AddIcon(list, large), 0);
    EXPECT_EQ(ImageList_AddIcon(list, shared), 1);
    EXPECT_EQ(ImageList_AddIcon(list, large), 2);  // grows past its first room
    // Replacing returns the index it wrote and leaves the count at 3.
    EXPECT_EQ(ImageList_ReplaceIcon(list, 1, large), 1);
    EXPECT_EQ(ImageList_GetImageCount(list), 3);
    EXPECT_TRUE(DestroyIcon(large));
    EXPECT_EQ(ImageList_AddIcon(list, large), -1);  // a destroyed icon is no icon
    // With three images the valid indexes are 0 to 2, so 3 is one past the end. A refused
    // replacement must not append.
    EXPECT_EQ(ImageList_ReplaceIcon(list, 3, shared), -1);
    EXPECT_EQ(ImageList_GetImageCount(list), 3);

    EXPECT_EQ(LoadImageA(nullptr, MAKEINTRESOURCEA(104), IMAGE_BITMAP, 16, 16, 0), nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NOT_SUPPORTED));
    EXPECT_EQ(LoadImageA(nullptr, MAKEINTRESOURCEA(999), IMAGE_ICON, 16, 16, 0), nullptr);
    EXPECT_EQ(ImageList_Create(0, 16, ILC_MASK, 1, 1), nullptr);

    EXPECT_TRUE(ImageList_Destroy(list));
    // A destroyed list is an unknown handle from then on: destroying it again fails, its count is
    // 0 and adding to it gives -1.
    EXPECT_FALSE(ImageList_Destroy(list));
    EXPECT_EQ(ImageList_GetImageCount(list), 0);
    EXPECT_EQ(ImageList_AddIcon(list, shared), -1);
}

TEST_F(TreeView, TakesAnImageListAndRefusesAnUnknownOne)
{
    HIMAGELIST list = ImageList_Create(16, 16, ILC_MASK, 1, 1);
    // The message returns the list that was set before. The first call gives 0 because there was
    // none, and the second, which takes the list away, gives it back.
    EXPECT_EQ(SendMessageA(tree, TVM_SETIMAGELIST, TVSIL_NORMAL, reinterpret_cast<LPARAM>(list)), 0);
    EXPECT_EQ(SendMessageA(tree, TVM_SETIMAGELIST, TVSIL_NORMAL, 0), reinterpret_cast<LRESULT>(list));
    // 0 can also mean that no list was set before, so the last error is what shows the refusal.
    EXPECT_EQ(SendMessageA(tree, TVM_SETIMAGELIST, TVSIL_NORMAL, 0x999), 0);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
    ImageList_Destroy(list);
}

TEST_F(TreeView, HotKeysReachTheirWindowWhereverTheFocusIs)
{
    ShowWindow(dialog, SW_SHOW);
    HWND edit = GetDlgItem(dialog, 1002);
    SetFocus(edit);
    ASSERT_TRUE(RegisterHotKey(dialog, 1, 0, VK_RETURN));
    ASSERT_TRUE(RegisterHotKey(dialog, 0, 0, VK_F2));
    // The key alone makes the clash: another window and another id do not help while F2 without
    // modifiers is taken.
    EXPECT_FALSE(RegisterHotKey(tree, 5, 0, VK_F2));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_HOTKEY_ALREADY_REGISTERED));
    EXPECT_FALSE(RegisterHotKey(reinterpret_cast<HWND>(0x77), 2, 0, VK_F1));
    ProcessPendingMessages();
    heard.clear();

    PressKey(dialog, VK_F2);
    PressKey(dialog, VK_RETURN);  // the hot key, not the dialog's IDOK
    PressKey(dialog, VK_F2, true); // with Shift: another key
    ProcessPendingMessages();
    // F2 and Enter give one WM_HOTKEY each, and F2 with Shift gives none, because the modifiers
    // have to match too. The entry for Enter being a WM_HOTKEY shows that a hot key goes ahead of
    // the dialog's own handling.
    ASSERT_EQ(heard.size(), 2u);
    EXPECT_EQ(heard[0].message, static_cast<UINT>(WM_HOTKEY));
    EXPECT_EQ(heard[0].code, 0u);
    // No modifiers in the low word, the virtual key in the high word.
    EXPECT_EQ(heard[0].hotKeyKeys, MAKELPARAM(0, VK_F2));
    EXPECT_EQ(heard[1].code, 1u);

    EXPECT_TRUE(UnregisterHotKey(dialog, 0));
    EXPECT_TRUE(UnregisterHotKey(dialog, 1));
    EXPECT_FALSE(UnregisterHotKey(dialog, 1));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_HOTKEY_NOT_REGISTERED));
    heard.clear();
    // With the hot key gone, the same key press takes the dialog's usual way again and becomes
    // IDOK.
    PressKey(dialog, VK_RETURN);
    ProcessPendingMessages();
    ASSERT_EQ(heard.size(), 1u);
    EXPECT_EQ(heard[0].message, static_cast<UINT>(WM_COMMAND));
    EXPECT_EQ(heard[0].code, static_cast<UINT>(IDOK));
}

// TVM_GETITEMRECT takes its item from the memory that receives the rectangle, so the handle is
// copied into the start of the RECT before the call. When the call fails the RECT may still hold
// those bytes and not a rectangle; a caller that can expect a failure must pass ok and look at it.
// labelOnly chooses between the text and the whole row.
RECT ItemRectOf(HWND tree, HTREEITEM item, BOOL labelOnly, BOOL* ok = nullptr)
{
    RECT rect{};
    std::memcpy(&rect, &item, sizeof item);
    BOOL done = static_cast<BOOL>(SendMessageA(tree, TVM_GETITEMRECT, labelOnly, reinterpret_cast<LPARAM>(&rect)));
    if (ok)
        *ok = done;
    return rect;
}

// One list across all kinds: a notification appears by its code, anything else by its message. It
// serves the tests that need the order between the two.
std::vector<UINT> Messages()
{
    std::vector<UINT> messages;
    for (const Heard& h : heard)
        messages.push_back(h.message == WM_NOTIFY ? h.code : h.message);
    return messages;
}

// Items appended under shown items are handed to the widget in runs; whatever comes next,
// a message, the user's click or the window going away, finds every one of them in place.
TEST_F(TreeView, AppendedRunsAreWholeItemsForWhateverComesNext)
{
    ShowWindow(dialog, SW_SHOW);
    HTREEITEM root = Insert(TVI_ROOT, TVI_LAST, "root", 0);
    HTREEITEM first = Insert(root, TVI_LAST, "first", 1);
    ASSERT_TRUE(Expand(root, TVE_EXPAND));
    BOOL ok = FALSE;
    // Measured before the run is inserted. Asking for a rectangle later would itself be a message
    // to the tree, and the click must be the first thing to meet the new items.
    RECT row = ItemRectOf(tree, first, TRUE, &ok);
    ASSERT_TRUE(ok);
    ProcessPendingMessages();
    heard.clear();

    std::vector<HTREEITEM> folders;
    for (int i = 0; i < 40; ++i) {
        HTREEITEM folder = Insert(root, TVI_LAST, ("f" + std::to_string(i)).c_str(), 100 + i);
        ASSERT_NE(Insert(folder, TVI_LAST, "inner", 200 + i), nullptr);
        folders.push_back(folder);
    }
    // root and first, plus 40 folders with one child each: 2 + 80 = 82.
    EXPECT_EQ(SendMessageA(tree, TVM_GETCOUNT, 0, 0), 82);
    // The user clicks the row below "first" before any message asked for the new items.
    POINT below{row.left + 3, row.bottom + (row.bottom - row.top) / 2};
    ASSERT_TRUE(PressTreePointer(tree, below));
    ASSERT_TRUE(ReleaseTreePointer(tree, below));
    ASSERT_TRUE(PumpUntilHeard(TVN_SELCHANGED));
    EXPECT_EQ(Notifications(TVN_SELCHANGED)[0].newItem, folders[0]);

    // Placed first after a run: the run keeps its order behind it.
    HTREEITEM late = Insert(root, TVI_LAST, "late", 8);
    HTREEITEM early = Insert(root, TVI_FIRST, "early", 9);
    std::vector<std::string> order = Children(root);
    // early, first, the 40 folders and late make 43. f0 stands at index 2, so f39 is at 2 + 39 =
    // 41 and late at 42.
    ASSERT_EQ(order.size(), 43u);
    EXPECT_EQ(order[0], "early");
    EXPECT_EQ(order[1], "first");
    EXPECT_EQ(order[2], "f0");
    EXPECT_EQ(order[41], "f39");
    EXPECT_EQ(order[42], "late");
    EXPECT_EQ(Next(TVGN_PREVIOUS, late), folders[39]);
    EXPECT_EQ(Next(TVGN_NEXT, early), first);

    // Selecting a new child of a collapsed item shows it, as for any item.
    heard.clear();
    HTREEITEM deep = Insert(folders[20], TVI_LAST, "deep", 300);
    ASSERT_TRUE(Select(deep));
    // One expansion only: root is open already, so folders[20] is the only parent that has to open
    // for deep.
    ASSERT_EQ(Notifications(TVN_ITEMEXPANDED).size(), 1u);
    EXPECT_EQ(Notifications(TVN_ITEMEXPANDED)[0].newItem, folders[20]);
    EXPECT_EQ(Notifications(TVN_SELCHANGED).back().newItem, deep);
    EXPECT_EQ(Next(TVGN_CARET), deep);

    // An item deleted before anything looked at it goes with its children.
    HTREEITEM gone = Insert(root, TVI_LAST, "gone", 10);
    Insert(gone, TVI_LAST, "inside", 11);
    EXPECT_TRUE(SendMessageA(tree, TVM_DELETEITEM, 0, reinterpret_cast<LPARAM>(gone)));
    EXPECT_EQ(Text(gone), "<none>");
    // 82 plus late, early and deep is 85. gone and inside came and went together.
    EXPECT_EQ(SendMessageA(tree, TVM_GETCOUNT, 0, 0), 85);
    // Items still waiting when the window goes go with it.
    Insert(root, TVI_LAST, "left", 12);
    Insert(TVI_ROOT, TVI_LAST, "top", 13);
}

TEST_F(TreeView, HitTestsAndRectanglesNameTheRowAndThePartOfIt)
{
    ShowWindow(dialog, SW_SHOW);
    HTREEITEM root = Insert(TVI_ROOT, TVI_LAST, "root", 0);
    HTREEITEM folder = Insert(root, TVI_LAST, "folder", 1);
    HTREEITEM hidden = Insert(folder, TVI_LAST, "hidden", 2);
    HTREEITEM leaf = Insert(root, TVI_LAST, "leaf", 3);
    Expand(root, TVE_EXPAND);
    HIMAGELIST icons = ImageList_Create(16, 16, ILC_MASK | ILC_COLOR32, 1, 1);
    ImageList_AddIcon(icons, LoadIconA(nullptr, MAKEINTRESOURCEA(102)));
    SendMessageA(tree, TVM_SETIMAGELIST, TVSIL_NORMAL, reinterpret_cast<LPARAM>(icons));

    RECT client{};
    ASSERT_TRUE(GetClientRect(tree, &client));
    RECT frame{};
    GetWindowRect(tree, &frame);
    // The strict comparison shows that the client width leaves the border out, which the points at
    // the client's edges below depend on.
    EXPECT_LT(client.right, frame.right - frame.left);  // the client area lies inside the border

    BOOL ok = FALSE;
    RECT label = ItemRectOf(tree, folder, TRUE, &ok);
    ASSERT_TRUE(ok);
    RECT row = ItemRectOf(tree, folder, FALSE, &ok);
    ASSERT_TRUE(ok);
    EXPECT_EQ(row.left, 0);
    EXPECT_EQ(row.right, client.right);
    EXPECT_EQ(label.top, row.top);
    EXPECT_EQ(label.bottom, row.bottom);
    EXPECT_GT(label.left, 16);  // indented and beside the icon
    EXPECT_LT(label.right, client.right);
    // The leaf's row begins where the folder's ends, because the hidden child between them has no
    // row while the folder is collapsed.
    EXPECT_EQ(ItemRectOf(tree, leaf, TRUE).top, row.bottom);
    ItemRectOf(tree, hidden, TRUE, &ok);
    EXPECT_FALSE(ok);  // inside a collapsed folder
    ItemRectOf(tree, reinterpret_cast<HTREEITEM>(0x4321), TRUE, &ok);
    EXPECT_FALSE(ok);

    // A point in the tree's client coordinates and what the hit test must say of it: the item, or
    // null when no row is there, and the exact flags.
    struct Case {
        const char* what;
        POINT point;
        HTREEITEM item;
        UINT flags;
    };
    int middle = (row.top + row.bottom) / 2;
    // The points are taken from the measured label, so they follow the font and the indentation.
    // The icon is 16 wide and sits just left of the text, so 8 to the left falls on it, and 30 to
    // the left reaches past it to the button. right and bottom of a client rectangle are the first
    // positions outside, so client.bottom itself is already below, and a point beyond a corner
    // sets two flags at once.
    const Case cases[] = {
        {"on the label", {label.left + 2, middle}, folder, TVHT_ONITEMLABEL},
        {"right of the label", {label.right + 5, middle}, folder, TVHT_ONITEMRIGHT},
        {"on the icon", {label.left - 8, middle}, folder, TVHT_ONITEMICON},
        {"on the button", {label.left - 30, middle}, folder, TVHT_ONITEMBUTTON},
        {"below the rows", {label.left, client.bottom - 2}, nullptr, TVHT_NOWHERE},
        {"above", {10, -1}, nullptr, TVHT_ABOVE},
        {"below", {10, client.bottom}, nullptr, TVHT_BELOW},
        {"left", {-1, middle}, nullptr, TVHT_TOLEFT},
        {"right and below", {client.right, client.bottom + 3}, nullptr, TVHT_TORIGHT | TVHT_BELOW},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TVHITTESTINFO hit{};
        hit.pt = c.point;
        auto found = reinterpret_cast<HTREEITEM>(SendMessageA(tree, TVM_HITTEST, 0, reinterpret_cast<LPARAM>(&hit)));
        EXPECT_EQ(found, c.item);
        // The handle comes back twice, as the result and in the structure, and the two have to
        // agree, null included.
        EXPECT_EQ(hit.hItem, c.item);
        EXPECT_EQ(hit.flags, c.flags);
    }
    // The list is taken from the tree before it is destroyed, so the tree does not hold a dead
    // list while the dialog is still up.
    SendMessageA(tree, TVM_SETIMAGELIST, TVSIL_NORMAL, 0);
    ImageList_Destroy(icons);
}

TEST_F(TreeView, VisibleRowsSkipCollapsedItemsAndScrollToTheTop)
{
    ShowWindow(dialog, SW_SHOW);
    HTREEITEM root = Insert(TVI_ROOT, TVI_LAST, "root", 0);
    HTREEITEM folder = Insert(root, TVI_LAST, "folder", 1);
    HTREEITEM hidden = Insert(folder, TVI_LAST, "hidden", 2);
    std::vector<HTREEITEM> rows;
    // Enough rows to be taller than the window; the scrolling checks below need rows that do not
    // fit.
    for (int i = 0; i < 60; ++i)
        rows.push_back(Insert(root, TVI_LAST, ("row" + std::to_string(i)).c_str(), 10 + i));
    Expand(root, TVE_EXPAND);
    heard.clear();

    EXPECT_EQ(Next(TVGN_FIRSTVISIBLE), root);
    EXPECT_EQ(Next(TVGN_NEXTVISIBLE, folder), rows[0]);  // past the collapsed child
    EXPECT_EQ(Next(TVGN_PREVIOUSVISIBLE, rows[0]), folder);
    EXPECT_EQ(Next(TVGN_PREVIOUSVISIBLE, root), nullptr);
    EXPECT_EQ(Next(TVGN_NEXTVISIBLE, hidden), nullptr);  // not on a row
    // The last visible item is the last one on a row of the expanded tree, even when it is
    // scrolled out of sight; it is not the last row inside the window.
    EXPECT_EQ(Next(TVGN_LASTVISIBLE), rows.back());
    Expand(folder, TVE_EXPAND);
    EXPECT_EQ(Next(TVGN_NEXTVISIBLE, folder), hidden);
    Expand(folder, TVE_COLLAPSE);

    // Scrolling an item to the top moves neither selection nor expansion, and says nothing.
    heard.clear();
    ASSERT_TRUE(SendMessageA(tree, TVM_SELECTITEM, TVGN_FIRSTVISIBLE, reinterpret_cast<LPARAM>(rows[10])));
    EXPECT_EQ(Next(TVGN_FIRSTVISIBLE), rows[10]);
    // rows[9] lies just above the top after the first scroll, so this one has to go back upwards
    // by a single row.
    ASSERT_TRUE(SendMessageA(tree, TVM_SELECTITEM, TVGN_FIRSTVISIBLE, reinterpret_cast<LPARAM>(rows[9])));
    EXPECT_EQ(Next(TVGN_FIRSTVISIBLE), rows[9]);
    EXPECT_EQ(Next(TVGN_CARET), nullptr);
    EXPECT_TRUE(Codes().empty());
    // The last rows cannot come to the top: the tree scrolls as far as it goes.
    ASSERT_TRUE(SendMessageA(tree, TVM_SELECTITEM, TVGN_FIRSTVISIBLE, reinterpret_cast<LPARAM>(rows.back())));
    HTREEITEM top = Next(TVGN_FIRSTVISIBLE);
    // Scrolling to the last row succeeds but stops at the end, so the top is some earlier row. It
    // must also differ from rows[9], or nothing would have scrolled.
    EXPECT_NE(top, rows.back());
    EXPECT_NE(top, rows[9]);
}

TEST_F(TreeView, DropHighlightAndInsertMarkStayApartFromTheSelectionAndGoWithTheirItem)
{
    ShowWindow(dialog, SW_SHOW);
    HTREEITEM root = Insert(TVI_ROOT, TVI_LAST, "root", 0);
    HTREEITEM a = Insert(root, TVI_LAST, "a", 1);
    HTREEITEM b = Insert(root, TVI_LAST, "b", 2);
    Expand(root, TVE_EXPAND);
    Select(a);
    heard.clear();

    ASSERT_TRUE(SendMessageA(tree, TVM_SELECTITEM, TVGN_DROPHILITE, reinterpret_cast<LPARAM>(b)));
    EXPECT_EQ(Next(TVGN_DROPHILITE), b);
    EXPECT_EQ(Next(TVGN_CARET), a);
    TVITEMA fields{};
    fields.mask = TVIF_HANDLE | TVIF_STATE;
    fields.hItem = b;
    // Both bits are asked for, so the exact comparison proves that b is highlighted and also not
    // selected.
    fields.stateMask = TVIS_DROPHILITED | TVIS_SELECTED;
    SendMessageA(tree, TVM_GETITEMA, 0, reinterpret_cast<LPARAM>(&fields));
    EXPECT_EQ(fields.state, static_cast<UINT>(TVIS_DROPHILITED));
    // wParam TRUE puts the mark after the item, FALSE before it.
    ASSERT_TRUE(SendMessageA(tree, TVM_SETINSERTMARK, TRUE, reinterpret_cast<LPARAM>(b)));
    HTREEITEM marked = nullptr;
    bool after = false;
    ASSERT_TRUE(TreeInsertMark(tree, &marked, &after));
    EXPECT_EQ(marked, b);
    EXPECT_TRUE(after);
    EXPECT_TRUE(Codes().empty());
    EXPECT_FALSE(SendMessageA(tree, TVM_SETINSERTMARK, FALSE, 0x4321));
    ASSERT_TRUE(TreeInsertMark(tree, &marked, &after));  // a refused mark changes nothing

    // Both are drawn: the highlight in the selection's colours, the mark as a dark line.
    std::string png = testing::TempDir() + "drop_marks.png";
    EXPECT_TRUE(GrabWindowToPng(dialog, png));

    // The highlight and the mark both stand on b, and both must go with it and not keep a dead
    // handle.
    SendMessageA(tree, TVM_DELETEITEM, 0, reinterpret_cast<LPARAM>(b));
    EXPECT_EQ(Next(TVGN_DROPHILITE), nullptr);
    EXPECT_FALSE(TreeInsertMark(tree, &marked, &after));
    // A mark is set again first, so that the null item on the next call has one to remove.
    ASSERT_TRUE(SendMessageA(tree, TVM_SETINSERTMARK, FALSE, reinterpret_cast<LPARAM>(a)));
    ASSERT_TRUE(SendMessageA(tree, TVM_SETINSERTMARK, FALSE, 0));
    EXPECT_FALSE(TreeInsertMark(tree, &marked, &after));
}

TEST_F(TreeView, DragImagesAreCopiedAndShownOverTheWindowTheyEnter)
{
    ShowWindow(dialog, SW_SHOW);
    HTREEITEM item = Insert(TVI_ROOT, TVI_LAST, "an item", 1);
    auto list = reinterpret_cast<HIMAGELIST>(SendMessageA(tree, TVM_CREATEDRAGIMAGE, 0, reinterpret_cast<LPARAM>(item)));
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(ImageList_GetImageCount(list), 1);
    EXPECT_EQ(SendMessageA(tree, TVM_CREATEDRAGIMAGE, 0, 0x4321), 0);

    EXPECT_FALSE(ImageList_DragMove(1, 1));  // no drag yet
    // The list holds one image, so index 1 is outside it. A failed begin must leave no drag
    // behind, or the next one could not start.
    EXPECT_FALSE(ImageList_BeginDrag(list, 1, 0, 0));
    ASSERT_TRUE(ImageList_BeginDrag(list, 0, 0, 0));
    ImageList_Destroy(list);  // the drag has its own copy
    // A null window would mean drawing over the whole screen, which is refused as unsupported. An
    // unknown window handle is refused too, and the drag goes on after both.
    EXPECT_FALSE(ImageList_DragEnter(nullptr, 0, 0));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NOT_SUPPORTED));
    EXPECT_FALSE(ImageList_DragEnter(reinterpret_cast<HWND>(0x77), 0, 0));
    EXPECT_TRUE(ImageList_DragEnter(tree, 5, 5));
    EXPECT_TRUE(ImageList_DragMove(20, 30));
    EXPECT_TRUE(ImageList_DragShowNolock(FALSE));
    EXPECT_TRUE(ImageList_DragLeave(tree));
    ImageList_EndDrag();
    // Moving and showing need a drag that has begun; once it has ended they fail again, as before
    // the first.
    EXPECT_FALSE(ImageList_DragMove(20, 30));
    EXPECT_FALSE(ImageList_DragShowNolock(TRUE));
}

TEST_F(TreeView, TheCaptureTakesTheMouseWhereverItGoesUntilReleased)
{
    ShowWindow(dialog, SW_SHOW);
    HTREEITEM root = Insert(TVI_ROOT, TVI_LAST, "root", 0);
    RECT label = ItemRectOf(tree, root, TRUE);
    POINT on{label.left + 3, (label.top + label.bottom) / 2};
    POINT origin{0, 0};
    // Goes through the screen to find where the tree's client area begins inside the dialog's. The
    // pointer helpers take tree coordinates, while the captured messages reach the dialog in its
    // own, so the two differ by this offset.
    ClientToScreen(tree, &origin);
    ScreenToClient(dialog, &origin);  // the tree's client origin in the dialog's client area

    // A refused window must not become the capture holder, nor disturb the state: the next call
    // still reports no earlier holder.
    EXPECT_EQ(SetCapture(reinterpret_cast<HWND>(0x77)), nullptr);
    EXPECT_EQ(GetCapture(), nullptr);
    EXPECT_EQ(SetCapture(dialog), nullptr);
    EXPECT_EQ(GetCapture(), dialog);
    heard.clear();
    PressTreePointer(tree, on);
    MoveTreePointer(tree, POINT{-50, -20});  // beyond the dialog's top-left corner
    ReleaseTreePointer(tree, POINT{-50, -20});
    // Released before the queue is pumped. WM_CAPTURECHANGED is heard at once and stands first in
    // the list, while the three mouse messages come out of the queue after it. They still go to
    // the dialog, because it held the capture when they were made.
    EXPECT_TRUE(ReleaseCapture());
    ProcessPendingMessages();
    // The tree saw nothing: no selection, no drag.
    EXPECT_EQ(Messages(), (std::vector<UINT>{WM_CAPTURECHANGED, WM_LBUTTONDOWN, WM_MOUSEMOVE, WM_LBUTTONUP}));
    ASSERT_EQ(heard.size(), 4u);
    // No window took over the capture; it was simply released.
    EXPECT_EQ(heard[0].captureTaker, 0);
    EXPECT_EQ(heard[1].point.x, origin.x + on.x);
    EXPECT_EQ(heard[1].point.y, origin.y + on.y);
    EXPECT_EQ(heard[2].point.x, origin.x - 50);
    EXPECT_EQ(heard[2].point.y, origin.y - 20);
    // The tree begins less than 20 below the dialog's client top, so this y is negative and shows
    // that the sign survives.
    EXPECT_LT(heard[3].point.y, 0);

    // Without the capture the tree takes the mouse again.
    heard.clear();
    ASSERT_TRUE(ClickTreeItem(tree, root, TreeClick::Single));
    ProcessPendingMessages();
    EXPECT_EQ(Notifications(TVN_SELCHANGED).size(), 1u);
}

TEST_F(TreeView, MovesAndTheReleaseAfterADragStartReachTheWindowThatTakesTheCapture)
{
    ShowWindow(dialog, SW_SHOW);
    HTREEITEM root = Insert(TVI_ROOT, TVI_LAST, "root", 0);
    HWND self = dialog;
    // Runs inside TreeProc while the tree is telling the drag start, as a program that follows a
    // drag would do it. The moves queued behind it have to notice the new capture.
    answer = [self](UINT code) -> LRESULT {
        if (code == TVN_BEGINDRAG)
            SetCapture(self);
        return 0;
    };
    RECT label = ItemRectOf(tree, root, TRUE);
    POINT on{label.left + 3, (label.top + label.bottom) / 2};
    heard.clear();
    // The whole gesture comes in before the loop runs: the drag start is told first, then
    // the moves and the release go to the new capture window in their order.
    PressTreePointer(tree, on);
    MoveTreePointer(tree, POINT{on.x + 20, on.y});
    MoveTreePointer(tree, POINT{on.x + 30, on.y + 40});
    ReleaseTreePointer(tree, POINT{on.x + 30, on.y + 50});
    ProcessPendingMessages();
    // The first move, 20 to the right, is used up in starting the drag and is not passed on. The
    // second move and the release go to the dialog, and there is no TVN_SELCHANGED, since a drag
    // does not select.
    std::vector<UINT> expected = {TVN_BEGINDRAG, WM_MOUSEMOVE, WM_LBUTTONUP};
    EXPECT_EQ(Messages(), expected);
    POINT origin{0, 0};
    ClientToScreen(tree, &origin);
    ScreenToClient(dialog, &origin);
    ASSERT_EQ(heard.size(), expected.size());
    EXPECT_EQ(heard[1].point.y, origin.y + on.y + 40);
    EXPECT_EQ(heard[2].point.y, origin.y + on.y + 50);
    // The capture belongs to no single test, so it is given back before the next one starts.
    ReleaseCapture();
}

TEST(Cursors, SystemCursorsAreSetShownAndHidden)
{
    HCURSOR arrow = LoadCursorA(nullptr, IDC_ARROW);
    HCURSOR cross = LoadCursorA(nullptr, IDC_CROSS);
    ASSERT_NE(arrow, nullptr);
    ASSERT_NE(cross, nullptr);
    EXPECT_NE(LoadCursorA(nullptr, IDC_NO), cross);
    EXPECT_EQ(LoadCursorA(nullptr, MAKEINTRESOURCEA(1)), nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_RESOURCE_NAME_NOT_FOUND));
    // Only a null module names the system's cursors; with another module the same number finds
    // nothing.
    EXPECT_EQ(LoadCursorA(reinterpret_cast<HINSTANCE>(0x400000), IDC_CROSS), nullptr);

    // The current cursor is shared by the whole process. It is kept here and put back at the end,
    // where SetCursor returns the cross that it replaces.
    HCURSOR before = GetCursor();
    EXPECT_EQ(SetCursor(cross), before);
    EXPECT_EQ(GetCursor(), cross);
    // 32515 is the resource number behind IDC_CROSS, so the cursor shown is the one that was set.
    EXPECT_EQ(ShownCursorNumber(), 32515);
    // Null can also be a valid previous cursor, so the last error tells the refusal, and GetCursor
    // shows that the cross stayed.
    EXPECT_EQ(SetCursor(reinterpret_cast<HCURSOR>(0x1234)), nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
    EXPECT_EQ(GetCursor(), cross);
    // ShowCursor keeps a count and the cursor shows while it is 0 or more. Hiding takes it from 0
    // to -1, and the matching call brings it back to 0. The two calls have to balance, or the
    // cursor would stay hidden for later tests.
    EXPECT_EQ(ShowCursor(FALSE), -1);
    // -1 stands for no cursor on show. The cursor that was set is remembered, as the same number
    // returns once the count is back at 0.
    EXPECT_EQ(ShownCursorNumber(), -1);
    EXPECT_EQ(ShowCursor(TRUE), 0);
    EXPECT_EQ(ShownCursorNumber(), 32515);
    EXPECT_EQ(SetCursor(before), cross);
}

}  // namespace
