// The list view control of the subset (WC_LISTVIEW), report style: columns, items whose
// texts the parent supplies on request (LPSTR_TEXTCALLBACKA), selection and focus state.
// Every list is shown as a report; the other views are not supported.
#pragma once

#include "platform/api/win32_types.h"
#include "platform/api/win32_commctrl.h"

#define WC_LISTVIEWA "SysListView32"

// An owner-data list (LVS_OWNERDATA) holds no items, only their number (LVM_SETITEMCOUNT):
// every text is asked of the parent with LVN_GETDISPINFOA as the row is painted, with the
// row's index as its lParam; LVM_INSERTITEMA fails in it and it draws no pictures.

// The list's messages. Every one answers 0 (or -1 where Win32 answers -1 for a failure)
// and sets ERROR_INVALID_PARAMETER for an argument it cannot use; an unknown LVM_ message
// fails with ERROR_CALL_NOT_IMPLEMENTED.
#define LVM_FIRST 0x1000
// wParam LVSIL_SMALL (drawn in the first column) or LVSIL_NORMAL (kept only), lParam the
// HIMAGELIST or null: the previous list; 0 with ERROR_INVALID_PARAMETER for another kind or
// an unknown list. A destroyed list draws no pictures.
#define LVM_SETIMAGELIST (LVM_FIRST + 3)
// The number of items.
#define LVM_GETITEMCOUNT (LVM_FIRST + 4)
// lParam LVITEMA* (iSubItem 0): inserts before iItem (past the end appends) with the masked
// text (LPSTR_TEXTCALLBACKA: the parent's, for every column), image, parameter and state;
// the new index, or -1 with ERROR_INVALID_PARAMETER.
#define LVM_INSERTITEMA (LVM_FIRST + 7)
// Removes every item; TRUE. No state change is reported for them, and no LVN_DELETEITEM
// is sent (no part of the program reads one).
#define LVM_DELETEALLITEMS (LVM_FIRST + 9)
// wParam the item to start after (-1: from the first), lParam LVNI_ flags: the next item with
// that state, or -1 when there is none.
#define LVM_GETNEXTITEM (LVM_FIRST + 12)
// wParam the column, lParam LVCOLUMNA*: inserts a column (text, width, alignment); its
// index, or -1. Column 0 is always left-aligned, as on Win32. Widths are pixels of a
// Windows desktop at 100 %: the column is drawn wider by as much as the dialog font is.
#define LVM_INSERTCOLUMNA (LVM_FIRST + 27)
// wParam the column: its width in the pixels LVM_INSERTCOLUMNA takes, 0 for no column.
#define LVM_GETCOLUMNWIDTH (LVM_FIRST + 29)
// wParam the item (-1: every item), lParam LVITEMA* (state, stateMask): changes the
// LVIS_SELECTED and LVIS_FOCUSED bits, sending LVN_ITEMCHANGED before it returns for each
// item whose state changed, those that lose bits first; TRUE, or FALSE with
// ERROR_INVALID_PARAMETER for no item, ERROR_NOT_SUPPORTED in a list without columns.
#define LVM_SETITEMSTATE (LVM_FIRST + 43)
// wParam the item, lParam the LVIS_ mask: the item's state bits under the mask.
#define LVM_GETITEMSTATE (LVM_FIRST + 44)
// wParam the number of items of an owner-data list: its rows become that many, none selected;
// TRUE, or FALSE with ERROR_INVALID_PARAMETER for another list or a negative count.
#define LVM_SETITEMCOUNT (LVM_FIRST + 47)
// wParam the item: scrolls the list until it is shown; TRUE, or FALSE for no such item.
#define LVM_ENSUREVISIBLE (LVM_FIRST + 19)

// Notifications, sent to the parent as WM_NOTIFY. Those of the user's input (a click, a
// key, a double click) come through the message queue, in the order they happened, and
// are dropped when the items they name were deleted or moved meanwhile; LVN_GETDISPINFOA is sent
// while a row is painted.
#define LVN_FIRST (0U - 100U)
#define LVN_ITEMCHANGED (LVN_FIRST - 1)
// A click on a column's heading (not with LVS_NOSORTHEADER): NMLISTVIEW, iItem -1, iSubItem
// the column.
#define LVN_COLUMNCLICK (LVN_FIRST - 8)
#define LVN_GETDISPINFOA (LVN_FIRST - 50)

// LVCOLUMNA.mask and fmt.
#define LVCF_FMT 0x0001
#define LVCF_WIDTH 0x0002
#define LVCF_TEXT 0x0004
#define LVCF_SUBITEM 0x0008
#define LVCFMT_LEFT 0x0000
#define LVCFMT_RIGHT 0x0001
#define LVCFMT_CENTER 0x0002
#define LVCFMT_JUSTIFYMASK 0x0003

// LVITEMA.mask.
#define LVIF_TEXT 0x0001
#define LVIF_IMAGE 0x0002
#define LVIF_PARAM 0x0004
#define LVIF_STATE 0x0008

// Item states.
#define LVIS_FOCUSED 0x0001
#define LVIS_SELECTED 0x0002

// LVM_GETNEXTITEM flags.
#define LVNI_ALL 0x0000
#define LVNI_FOCUSED 0x0001
#define LVNI_SELECTED 0x0002

// LVM_SETIMAGELIST kinds.
#define LVSIL_NORMAL 0
#define LVSIL_SMALL 1

// An item's text given as this is asked of the parent with LVN_GETDISPINFOA whenever shown.
#define LPSTR_TEXTCALLBACKA (reinterpret_cast<LPSTR>(static_cast<intptr_t>(-1)))

struct LVCOLUMNA {
    UINT mask;
    int fmt;
    int cx;
    LPSTR pszText;
    int cchTextMax;
    int iSubItem;
};
typedef LVCOLUMNA* LPLVCOLUMNA;

struct LVITEMA {
    UINT mask;
    int iItem;
    int iSubItem;
    UINT state;
    UINT stateMask;
    LPSTR pszText;
    int cchTextMax;
    int iImage;
    LPARAM lParam;
    int iIndent;
};
typedef LVITEMA* LPLVITEMA;

// LVN_ITEMCHANGED.
struct NMLISTVIEW {
    NMHDR hdr;
    int iItem;
    int iSubItem;
    UINT uNewState;
    UINT uOldState;
    UINT uChanged;   // LVIF_STATE for a state change
    POINT ptAction;
    LPARAM lParam;   // the item's parameter
};
typedef NMLISTVIEW* LPNMLISTVIEW;

// NM_CLICK, NM_DBLCLK, NM_RCLICK of a list: iItem is the item under the pointer or -1.
// NM_RETURN (Enter in the list when no dialog took it): iItem is the focused item or -1.
struct NMITEMACTIVATE {
    NMHDR hdr;
    int iItem;
    int iSubItem;
    UINT uNewState;
    UINT uOldState;
    UINT uChanged;
    POINT ptAction;
    LPARAM lParam;
    UINT uKeyFlags;
};
typedef NMITEMACTIVATE* LPNMITEMACTIVATE;

// LVN_GETDISPINFOA: item.iItem, iSubItem, lParam and mask say what is asked; the parent
// copies the text into item.pszText (cchTextMax bytes) or points pszText at its own text.
struct NMLVDISPINFOA {
    NMHDR hdr;
    LVITEMA item;
};
typedef NMLVDISPINFOA* LPNMLVDISPINFOA;
