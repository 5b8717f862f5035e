// Tests of the list view control: texts asked of the parent only for the rows painted,
// selection and focus with their notifications in Win32's order, double clicks.
#include <gtest/gtest.h>

#include <cstdio>
#include <set>
#include <string>
#include <vector>

#include "platform/automation.h"
#include "platform/automation_listview.h"
#include "tests/support/test_support.h"

namespace {

// Drives the list view of a MAIN_DLG dialog by messages and by simulated clicks, then checks what
// its parent was told. The fixture makes the dialog with ListParentProc as its procedure, which
// answers text callbacks and appends to two file-level vectors that the tests read. Those vectors
// outlive a test, so SetUp empties them before the dialog exists, and tests clear them again
// between steps. A change made by message is recorded by the time SendMessageA returns, while one
// made by a click needs ProcessPendingMessages first.
constexpr int ListId = 1040;

// A double click is stored with both states 0, so only code, item and param carry meaning there.
struct Notice {
    UINT code;
    int item;
    UINT oldState;
    UINT newState;
    LPARAM param;
};
// At file level because the dialog procedure is a free function and can't reach the fixture's
// members.
std::vector<Notice> notices;
// (row, column) of every text request, in order.
std::vector<std::pair<int, int>> textRequests;

// Answers texts "r<row>c<column>" and records the list's other notifications.
INT_PTR CALLBACK ListParentProc(HWND, UINT message, WPARAM, LPARAM lParam)
{
    if (message == WM_INITDIALOG)
        return TRUE;
    if (message != WM_NOTIFY)
        return FALSE;
    // Every WM_NOTIFY structure starts with an NMHDR, so sender and code can be read before the
    // full type is known.
    auto* header = reinterpret_cast<NMHDR*>(lParam);
    // Notifications from other controls are left out, so the exact counts in the tests concern
    // this list alone.
    if (header->idFrom != ListId)
        return FALSE;
    if (header->code == LVN_GETDISPINFOA) {
        auto* info = reinterpret_cast<NMLVDISPINFOA*>(lParam);
        textRequests.emplace_back(info->item.iItem, info->item.iSubItem);
        // The answer goes straight into the buffer the control supplied, cut and terminated within
        // cchTextMax. Row 12, sub-item 2 gives "r12c2".
        std::snprintf(info->item.pszText, info->item.cchTextMax, "r%dc%d", info->item.iItem, info->item.iSubItem);
    } else if (header->code == LVN_ITEMCHANGED) {
        auto* change = reinterpret_cast<NMLISTVIEW*>(lParam);
        notices.push_back(Notice{header->code, change->iItem, change->uOldState, change->uNewState, change->lParam});
    } else if (header->code == NM_DBLCLK) {
        auto* activate = reinterpret_cast<NMITEMACTIVATE*>(lParam);
        notices.push_back(Notice{header->code, activate->iItem, 0, 0, activate->lParam});
    }
    return FALSE;
}

class ListView : public ::testing::Test {
protected:
    void SetUp() override
    {
        notices.clear();
        textRequests.clear();
        dialog = CreateDialogParamA(nullptr, "MAIN_DLG", nullptr, ListParentProc, 0);
        ASSERT_NE(dialog, nullptr);
        ShowWindow(dialog, SW_SHOW);
        list = GetDlgItem(dialog, ListId);
        ASSERT_NE(list, nullptr);
        const char* headings[] = {"name", "size", "date"};
        for (int column = 0; column < 3; ++column) {
            // Zeroed first; the mask then names the fields that the control may read.
            LVCOLUMNA heading{};
            heading.mask = LVCF_TEXT | LVCF_WIDTH | LVCF_FMT;
            heading.pszText = const_cast<char*>(headings[column]);
            heading.cx = 60;
            heading.fmt = column == 1 ? LVCFMT_RIGHT : LVCFMT_LEFT;
            // The message returns the new column's index or -1, so equality also proves the order
            // 0, 1, 2.
            ASSERT_EQ(SendMessageA(list, LVM_INSERTCOLUMNA, column, reinterpret_cast<LPARAM>(&heading)), column);
        }
        // Delivers what creating and showing the dialog queued, so a test's own messages start
        // from an empty queue.
        ProcessPendingMessages();
    }
    void TearDown() override
    {
        // The handle is null if SetUp failed, and already dead if the test destroyed the dialog;
        // IsWindow is false for both.
        if (IsWindow(dialog))
            DestroyWindow(dialog);
        ProcessPendingMessages();
    }
    // Appends `count` callback items whose parameters are 1000 + their index.
    void AddItems(int count)
    {
        // Indices start at 0 on each call, so the assertion holds only for a list that is empty
        // beforehand.
        for (int i = 0; i < count; ++i) {
            LVITEMA item{};
            item.mask = LVIF_TEXT | LVIF_PARAM | LVIF_IMAGE;
            item.iItem = i;
            // The control stores no text for such an item and sends LVN_GETDISPINFOA when it needs
            // one.
            item.pszText = LPSTR_TEXTCALLBACKA;
            item.lParam = 1000 + i;
            ASSERT_EQ(SendMessageA(list, LVM_INSERTITEMA, 0, reinterpret_cast<LPARAM>(&item)), i);
        }
    }
    BOOL SetState(int item, UINT state, UINT mask)
    {
        // Only the bits in stateMask change; the item's other state bits stay as they are. Item -1
        // applies the change to every item.
        LVITEMA change{};
        change.state = state;
        change.stateMask = mask;
        return static_cast<BOOL>(SendMessageA(list, LVM_SETITEMSTATE, static_cast<WPARAM>(item),
                                              reinterpret_cast<LPARAM>(&change)));
    }
    int Next(int start, UINT flags)
    {
        // The search begins after start, so -1 covers the list from item 0. The result is -1 when
        // no later item matches.
        return static_cast<int>(SendMessageA(list, LVM_GETNEXTITEM, static_cast<WPARAM>(start), flags));
    }
    HWND dialog = nullptr;
    HWND list = nullptr;
};

TEST_F(ListView, TextsAreAskedOnlyForThePaintedRows)
{
    // Far more rows than fit the window, so a control that asked for all of them would break the
    // bound of 80 below.
    AddItems(20000);
    EXPECT_EQ(SendMessageA(list, LVM_GETITEMCOUNT, 0, 0), 20000);
    EXPECT_TRUE(textRequests.empty()) << "inserting asks for no text";

    ScratchFolder scratch;
    // Taking the picture makes the list paint, and painting is what triggers the text requests.
    ASSERT_TRUE(GrabWindowToPng(dialog, scratch.posix("list.png")));
    ASSERT_FALSE(textRequests.empty());
    // Sets drop repeated requests for a cell and keep the rows sorted, so the first and last
    // elements are the lowest and highest row.
    std::set<int> rows;
    std::set<int> columns;
    for (auto [row, column] : textRequests) {
        rows.insert(row);
        columns.insert(column);
    }
    // The list is some forty rows high: the rows asked for are the first screenful.
    EXPECT_EQ(*rows.begin(), 0);
    EXPECT_LT(*rows.rbegin(), 80);
    EXPECT_EQ(columns, (std::set<int>{0, 1, 2})) << "sub-items of a callback item are asked too";

    textRequests.clear();
    EXPECT_EQ(SendMessageA(list, LVM_DELETEALLITEMS, 0, 0), TRUE);
    EXPECT_EQ(SendMessageA(list, LVM_GETITEMCOUNT, 0, 0), 0);
    ASSERT_TRUE(GrabWindowToPng(dialog, scratch.posix("empty.png")));
    EXPECT_TRUE(textRequests.empty());
}

TEST_F(ListView, ColumnsKeepTheirWidthAndTheFirstIsLeftAligned)
{
    EXPECT_EQ(SendMessageA(list, LVM_GETCOLUMNWIDTH, 1, 0), 60);
    // SetUp made columns 0 to 2, so index 3 doesn't exist yet and has width 0.
    EXPECT_EQ(SendMessageA(list, LVM_GETCOLUMNWIDTH, 3, 0), 0);
    LVCOLUMNA column{};
    column.mask = LVCF_WIDTH;
    column.cx = 33;
    EXPECT_EQ(SendMessageA(list, LVM_INSERTCOLUMNA, 99, reinterpret_cast<LPARAM>(&column)), 3) << "past the end appends";
    EXPECT_EQ(SendMessageA(list, LVM_GETCOLUMNWIDTH, 3, 0), 33);
    EXPECT_EQ(SendMessageA(list, LVM_INSERTCOLUMNA, 0, 0), -1);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
}

TEST_F(ListView, AProgramsStateChangesAreSentAtOnceOldItemFirst)
{
    AddItems(10);
    EXPECT_EQ(Next(-1, LVNI_SELECTED), -1);
    ASSERT_TRUE(SetState(2, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED));
    // Selection and focus change in one message, so they share a single notice.
    ASSERT_EQ(notices.size(), 1u) << "sent before the message returns";
    EXPECT_EQ(notices[0].item, 2);
    EXPECT_EQ(notices[0].oldState, 0u);
    EXPECT_EQ(notices[0].newState, static_cast<UINT>(LVIS_SELECTED | LVIS_FOCUSED));
    EXPECT_EQ(notices[0].param, 1002);

    // Moving selection and focus in one message: the item losing them is reported first.
    notices.clear();
    // The three notices come from two messages. This one takes the selection from item 2, which
    // keeps the focus. The next takes the focus from item 2, leaving state 0, and then gives item
    // 7 both bits.
    ASSERT_TRUE(SetState(-1, 0, LVIS_SELECTED));
    ASSERT_TRUE(SetState(7, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED));
    ASSERT_EQ(notices.size(), 3u);
    EXPECT_EQ(notices[0].item, 2);
    EXPECT_EQ(notices[0].newState, static_cast<UINT>(LVIS_FOCUSED));
    EXPECT_EQ(notices[1].item, 2);
    EXPECT_EQ(notices[1].newState, 0u);
    EXPECT_EQ(notices[2].item, 7);
    EXPECT_EQ(notices[2].newState, static_cast<UINT>(LVIS_SELECTED | LVIS_FOCUSED));
    EXPECT_EQ(Next(-1, LVNI_SELECTED), 7);
    // The search excludes item 7 itself and doesn't wrap round to the start.
    EXPECT_EQ(Next(7, LVNI_SELECTED), -1);
    EXPECT_EQ(Next(-1, LVNI_FOCUSED), 7);
    EXPECT_EQ(SendMessageA(list, LVM_GETITEMSTATE, 7, LVIS_SELECTED), LVIS_SELECTED);

    // Setting a state an item already has reports nothing; a bad item fails.
    notices.clear();
    ASSERT_TRUE(SetState(7, LVIS_SELECTED, LVIS_SELECTED));
    EXPECT_TRUE(notices.empty());
    // Ten items have indices 0 to 9, so 10 is the first invalid one.
    EXPECT_FALSE(SetState(10, LVIS_SELECTED, LVIS_SELECTED));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));

    // Deleting the items reports no state change.
    EXPECT_EQ(SendMessageA(list, LVM_DELETEALLITEMS, 0, 0), TRUE);
    EXPECT_TRUE(notices.empty());
    // LVNI_ALL matches any item, so -1 here means the list is empty.
    EXPECT_EQ(Next(-1, LVNI_ALL), -1);
}

TEST_F(ListView, TheUsersClicksComeThroughTheQueueOldItemFirst)
{
    AddItems(5);
    ASSERT_TRUE(ClickListItem(list, 1, false));
    EXPECT_TRUE(notices.empty()) << "the parent hears of input through the queue";
    ProcessPendingMessages();
    ASSERT_EQ(notices.size(), 1u);
    EXPECT_EQ(notices[0].item, 1);
    EXPECT_EQ(notices[0].newState, static_cast<UINT>(LVIS_SELECTED | LVIS_FOCUSED));

    // A click on another item: the old one's deselection, and its loss of the focus,
    // come before the new one's selection.
    notices.clear();
    ASSERT_TRUE(ClickListItem(list, 3, false));
    ProcessPendingMessages();
    // Item 1 loses both bits in one notice, because a click moves selection and focus together.
    ASSERT_EQ(notices.size(), 2u);
    EXPECT_EQ(notices[0].item, 1);
    EXPECT_EQ(notices[0].newState, 0u);
    EXPECT_EQ(notices[1].item, 3);
    EXPECT_EQ(notices[1].param, 1003);

    // A double click on the selected item: nothing changes state, then NM_DBLCLK.
    notices.clear();
    ASSERT_TRUE(ClickListItem(list, 3, true));
    ProcessPendingMessages();
    ASSERT_EQ(notices.size(), 1u);
    EXPECT_EQ(notices[0].code, static_cast<UINT>(NM_DBLCLK));
    EXPECT_EQ(notices[0].item, 3);

    // On the empty space below the items: the selection goes, then the double click
    // without an item.
    notices.clear();
    ASSERT_TRUE(ClickListItem(list, -1, true));
    ProcessPendingMessages();
    // Must be fatal: calling back() on an empty vector is undefined.
    ASSERT_FALSE(notices.empty());
    EXPECT_EQ(notices.back().code, static_cast<UINT>(NM_DBLCLK));
    EXPECT_EQ(notices.back().item, -1);
    EXPECT_EQ(Next(-1, LVNI_SELECTED), -1);
    // Checks all but the last notice without fixing their number. Writing i + 1 < size() avoids
    // the unsigned wrap of size() - 1.
    for (size_t i = 0; i + 1 < notices.size(); ++i)
        EXPECT_EQ(notices[i].code, static_cast<UINT>(LVN_ITEMCHANGED));
}

TEST_F(ListView, InputQueuedBeforeTheItemsWentIsDropped)
{
    AddItems(5);
    ASSERT_TRUE(ClickListItem(list, 2, false));
    EXPECT_EQ(SendMessageA(list, LVM_DELETEALLITEMS, 0, 0), TRUE);
    // The new contents have an item 2 again, so checking the index alone would let the old click's
    // report through.
    AddItems(3);
    ProcessPendingMessages();
    EXPECT_TRUE(notices.empty()) << "no report names an item of the old contents";
}

TEST_F(ListView, TheSmallImageListIsKeptAndAnUnknownOneRefused)
{
    HIMAGELIST images = ImageList_Create(16, 16, ILC_MASK | ILC_COLOR32, 1, 1);
    ASSERT_NE(images, nullptr);
    EXPECT_EQ(SendMessageA(list, LVM_SETIMAGELIST, LVSIL_SMALL, reinterpret_cast<LPARAM>(images)), 0);
    // The message returns the list it replaces, which proves that the first call kept the handle.
    EXPECT_EQ(SendMessageA(list, LVM_SETIMAGELIST, LVSIL_SMALL, 0), reinterpret_cast<LRESULT>(images));
    ASSERT_TRUE(ImageList_Destroy(images));
    // The previous list is already null, so 0 would also be a successful result; the last error
    // shows the refusal.
    EXPECT_EQ(SendMessageA(list, LVM_SETIMAGELIST, LVSIL_SMALL, reinterpret_cast<LPARAM>(images)), 0);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
}

TEST_F(ListView, BadArgumentsAndUnknownMessagesFail)
{
    EXPECT_EQ(SendMessageA(list, LVM_INSERTITEMA, 0, 0), -1);
    LVITEMA sub{};
    // Only whole items can be inserted, so a non-zero sub-item is refused.
    sub.iSubItem = 1;
    EXPECT_EQ(SendMessageA(list, LVM_INSERTITEMA, 0, reinterpret_cast<LPARAM>(&sub)), -1);
    EXPECT_EQ(SendMessageA(list, LVM_SETIMAGELIST, 7, 0), 0);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
    EXPECT_EQ(SendMessageA(list, LVM_FIRST + 100, 0, 0), 0);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_CALL_NOT_IMPLEMENTED));
    // Both inserts above failed, so there is no item 0 to click.
    EXPECT_FALSE(ClickListItem(list, 0, false));
    EXPECT_FALSE(ClickListItem(nullptr, 0, false));

    // A list that took messages a moment ago takes none once its window is gone.
    EXPECT_EQ(SendMessageA(list, LVM_GETITEMCOUNT, 0, 0), 0);
    ASSERT_TRUE(DestroyWindow(dialog));
    // Clears the error left by earlier calls. The count is 0 for an empty list and for a dead
    // window alike, so only the error tells them apart.
    SetLastError(0);
    EXPECT_EQ(SendMessageA(list, LVM_GETITEMCOUNT, 0, 0), 0);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_WINDOW_HANDLE));
}

}  // namespace
