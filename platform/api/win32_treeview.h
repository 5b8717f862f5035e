// The tree view control of the subset (WC_TREEVIEW) and the image lists it and the list
// view draw their icons from.
#pragma once

#include "platform/api/win32_types.h"
#include "platform/api/win32_commctrl.h"

// ---- Image lists (comctl32) ----------------------------------------------------------
struct IMAGELIST__;
typedef IMAGELIST__* HIMAGELIST;

// ImageList_Create flags: ILC_MASK keeps transparency; the colour depths are accepted as
// given (our pictures are always 32-bit with alpha).
#define ILC_MASK 0x00000001u
#define ILC_COLOR 0x00000000u
#define ILC_COLORDDB 0x000000FEu
#define ILC_COLOR4 0x00000004u
#define ILC_COLOR8 0x00000008u
#define ILC_COLOR16 0x00000010u
#define ILC_COLOR24 0x00000018u
#define ILC_COLOR32 0x00000020u

// Makes an empty list of cx x cy pictures with room for `initial` and growing by `grow`;
// null with ERROR_INVALID_PARAMETER for a size below 1 or a negative count.
HIMAGELIST WINAPI ImageList_Create(int cx, int cy, UINT flags, int initial, int grow);
// Releases the list; FALSE with ERROR_INVALID_PARAMETER for an unknown list. Controls that
// still name it show no pictures from then on, as with a destroyed list on Windows.
BOOL WINAPI ImageList_Destroy(HIMAGELIST list);
// The number of pictures; 0 for an unknown list (ERROR_INVALID_PARAMETER).
int WINAPI ImageList_GetImageCount(HIMAGELIST list);
// Index -1 appends the icon's picture (scaled to the list's size), else replaces picture
// `index`; returns the picture's index, -1 for an unknown list or icon or a bad index. The
// icon is copied: the caller may destroy it afterwards.
int WINAPI ImageList_ReplaceIcon(HIMAGELIST list, int index, HICON icon);
// Appends the icon's picture; its index, or -1 on failure.
inline int ImageList_AddIcon(HIMAGELIST list, HICON icon) { return ImageList_ReplaceIcon(list, -1, icon); }

// Dragging a picture of a list over a window. One drag at a time: ImageList_BeginDrag takes
// a copy of picture `index` with its hot spot (the point that follows the pointer), so the
// list may be destroyed at once; FALSE with ERROR_INVALID_PARAMETER for an unknown list or
// index. An earlier drag ends first.
BOOL WINAPI ImageList_BeginDrag(HIMAGELIST list, int index, int hotSpotX, int hotSpotY);
// Shows the drag's picture over `lock` with its hot spot at x, y, relative to the window's
// upper-left corner (not its client area). FALSE when no drag runs or for an unknown window;
// a null window (the desktop) is not supported: FALSE with ERROR_NOT_SUPPORTED.
BOOL WINAPI ImageList_DragEnter(HWND lock, int x, int y);
// Moves the hot spot to x, y (as for ImageList_DragEnter); before ImageList_DragEnter the
// picture is not shown, as on Windows. FALSE when no drag runs.
BOOL WINAPI ImageList_DragMove(int x, int y);
// Hides the picture from `lock`; the drag goes on. FALSE when no drag runs.
BOOL WINAPI ImageList_DragLeave(HWND lock);
// Shows or hides the entered picture without ending the drag; FALSE when no drag runs.
BOOL WINAPI ImageList_DragShowNolock(BOOL show);
// Ends the drag and removes its picture; nothing when no drag runs.
void WINAPI ImageList_EndDrag();

// ---- Icons at a chosen size (user32) -------------------------------------------------
#define IMAGE_BITMAP 0u
#define IMAGE_ICON 1u
#define LR_DEFAULTCOLOR 0x00000000u
#define LR_DEFAULTSIZE 0x00000040u
#define LR_SHARED 0x00008000u

// Loads icon resource `name` (MAKEINTRESOURCEA(n)) at cx x cy pixels (0 for the large
// size, 32). Only IMAGE_ICON of our own resources
// is supported: other types give null with ERROR_NOT_SUPPORTED, an unknown icon null with
// ERROR_RESOURCE_NAME_NOT_FOUND. Release a handle not loaded LR_SHARED with DestroyIcon.
HANDLE WINAPI LoadImageA(HINSTANCE instance, LPCSTR name, UINT type, int cx, int cy, UINT flags);
// Releases an icon of LoadImageA; icons of LoadIconA are shared and stay valid (TRUE, as
// Windows answers for them). FALSE with ERROR_INVALID_PARAMETER for an unknown handle.
BOOL WINAPI DestroyIcon(HICON icon);

// ---- The tree view -------------------------------------------------------------------
struct TREEITEM__;
typedef TREEITEM__* HTREEITEM;

// Insertion places and the parent of top-level items.
#define TVI_ROOT (reinterpret_cast<HTREEITEM>(static_cast<ULONG_PTR>(-0x10000)))
#define TVI_FIRST (reinterpret_cast<HTREEITEM>(static_cast<ULONG_PTR>(-0x0FFFF)))
#define TVI_LAST (reinterpret_cast<HTREEITEM>(static_cast<ULONG_PTR>(-0x0FFFE)))
#define TVI_SORT (reinterpret_cast<HTREEITEM>(static_cast<ULONG_PTR>(-0x0FFFD)))

// TVITEMA.mask.
#define TVIF_TEXT 0x0001u
#define TVIF_IMAGE 0x0002u
#define TVIF_PARAM 0x0004u
#define TVIF_STATE 0x0008u
#define TVIF_HANDLE 0x0010u
#define TVIF_SELECTEDIMAGE 0x0020u
#define TVIF_CHILDREN 0x0040u

// Item states (TVITEMA.state, for reading: selected, expanded and drop-highlighted are kept).
#define TVIS_SELECTED 0x0002u
#define TVIS_CUT 0x0004u
#define TVIS_DROPHILITED 0x0008u
#define TVIS_BOLD 0x0010u
#define TVIS_EXPANDED 0x0020u

struct TVITEMA {
    UINT mask;
    HTREEITEM hItem;
    UINT state;
    UINT stateMask;
    LPSTR pszText;    // CP932; on TVM_GETITEMA a buffer of cchTextMax bytes
    int cchTextMax;
    int iImage;
    int iSelectedImage;
    int cChildren;
    LPARAM lParam;
};
typedef TVITEMA* LPTVITEMA;

struct TVINSERTSTRUCTA {
    HTREEITEM hParent;       // TVI_ROOT or null for the top level
    HTREEITEM hInsertAfter;  // TVI_FIRST, TVI_LAST or a child of hParent
    TVITEMA item;
};
typedef TVINSERTSTRUCTA* LPTVINSERTSTRUCTA;

// Messages.
#define TV_FIRST 0x1100u
#define TVM_INSERTITEMA (TV_FIRST + 0)
#define TVM_DELETEITEM (TV_FIRST + 1)
#define TVM_EXPAND (TV_FIRST + 2)
#define TVM_GETITEMRECT (TV_FIRST + 4)
#define TVM_GETCOUNT (TV_FIRST + 5)
#define TVM_SETIMAGELIST (TV_FIRST + 9)
#define TVM_GETNEXTITEM (TV_FIRST + 10)
#define TVM_SELECTITEM (TV_FIRST + 11)
#define TVM_GETITEMA (TV_FIRST + 12)
#define TVM_SETITEMA (TV_FIRST + 13)
#define TVM_EDITLABELA (TV_FIRST + 14)
#define TVM_HITTEST (TV_FIRST + 17)
#define TVM_CREATEDRAGIMAGE (TV_FIRST + 18)
#define TVM_SORTCHILDREN (TV_FIRST + 19)
#define TVM_ENDEDITLABELNOW (TV_FIRST + 22)
#define TVM_SETINSERTMARK (TV_FIRST + 26)
#define TVM_INSERTITEM TVM_INSERTITEMA
#define TVM_GETITEM TVM_GETITEMA
#define TVM_SETITEM TVM_SETITEMA
#define TVM_EDITLABEL TVM_EDITLABELA

// TVM_EXPAND actions (TVE_TOGGLE flips).
#define TVE_COLLAPSE 0x0001u
#define TVE_EXPAND 0x0002u
#define TVE_TOGGLE 0x0003u

// TVM_GETNEXTITEM and TVM_SELECTITEM codes.
#define TVGN_ROOT 0x0000u
#define TVGN_NEXT 0x0001u
#define TVGN_PREVIOUS 0x0002u
#define TVGN_PARENT 0x0003u
#define TVGN_CHILD 0x0004u
#define TVGN_FIRSTVISIBLE 0x0005u
#define TVGN_NEXTVISIBLE 0x0006u
#define TVGN_PREVIOUSVISIBLE 0x0007u
#define TVGN_DROPHILITE 0x0008u
#define TVGN_CARET 0x0009u
#define TVGN_LASTVISIBLE 0x000Au

// TVM_HITTEST: where the point lies (TVHITTESTINFO.flags).
#define TVHT_NOWHERE 0x0001u
#define TVHT_ONITEMICON 0x0002u
#define TVHT_ONITEMLABEL 0x0004u
#define TVHT_ONITEMINDENT 0x0008u
#define TVHT_ONITEMBUTTON 0x0010u
#define TVHT_ONITEMRIGHT 0x0020u
#define TVHT_ONITEMSTATEICON 0x0040u
#define TVHT_ONITEM (TVHT_ONITEMICON | TVHT_ONITEMLABEL | TVHT_ONITEMSTATEICON)
#define TVHT_ABOVE 0x0100u
#define TVHT_BELOW 0x0200u
#define TVHT_TORIGHT 0x0400u
#define TVHT_TOLEFT 0x0800u

struct TVHITTESTINFO {
    POINT pt;         // in the tree's client coordinates
    UINT flags;
    HTREEITEM hItem;  // the item on that row, or null
};
typedef TVHITTESTINFO* LPTVHITTESTINFO;

// TVM_SETIMAGELIST kinds.
#define TVSIL_NORMAL 0
#define TVSIL_STATE 2

// How a selection changed (NMTREEVIEWA.action of TVN_SELCHANGED), and an expansion's
// action (TVE_EXPAND or TVE_COLLAPSE) for TVN_ITEMEXPANDED.
#define TVC_UNKNOWN 0x0000u
#define TVC_BYMOUSE 0x0001u
#define TVC_BYKEYBOARD 0x0002u

// Notifications (WM_NOTIFY to the dialog, lParam the structure named).
#define TVN_FIRST (0U - 400U)
#define TVN_SELCHANGEDA (TVN_FIRST - 2)       // NMTREEVIEWA: itemOld, itemNew
#define TVN_ITEMEXPANDEDA (TVN_FIRST - 6)     // NMTREEVIEWA: action, itemNew
#define TVN_BEGINDRAGA (TVN_FIRST - 7)        // NMTREEVIEWA: itemNew, ptDrag
#define TVN_BEGINLABELEDITA (TVN_FIRST - 10)  // NMTVDISPINFOA; answer TRUE refuses
#define TVN_ENDLABELEDITA (TVN_FIRST - 11)    // NMTVDISPINFOA; pszText null when cancelled,
                                              // else answer TRUE to take it as the label
#define TVN_SELCHANGED TVN_SELCHANGEDA
#define TVN_ITEMEXPANDED TVN_ITEMEXPANDEDA
#define TVN_BEGINDRAG TVN_BEGINDRAGA
#define TVN_BEGINLABELEDIT TVN_BEGINLABELEDITA
#define TVN_ENDLABELEDIT TVN_ENDLABELEDITA

// The items of a notification carry mask, hItem, state, lParam, images and (for the label
// notifications) pszText; itemOld is zero when there is no old item.
struct NMTREEVIEWA {
    NMHDR hdr;
    UINT action;
    TVITEMA itemOld;
    TVITEMA itemNew;
    POINT ptDrag;
};
typedef NMTREEVIEWA* LPNMTREEVIEWA;

struct NMTVDISPINFOA {
    NMHDR hdr;
    TVITEMA item;
};
typedef NMTVDISPINFOA* LPNMTVDISPINFOA;

// What the user does (selecting, expanding, dragging, a slow second click) reaches the
// dialog through the message loop, in the order it happened; focus changes and what the
// messages below cause are sent at once, as Windows sends them.
// A left press on a label moved past the drag distance gives TVN_BEGINDRAG (ptDrag the
// press in client coordinates) and selects nothing; if the dialog takes the capture while
// handling it, the moves and the release that followed reach the capture window after it,
// in their order, as they would on Windows.
//
// What each message takes and answers (the Win32 meanings; an unknown item fails):
// TVM_INSERTITEMA  lParam TVINSERTSTRUCTA*; the new item, null on failure. Text, images and
//                  parameter are taken from the masked fields.
// TVM_DELETEITEM   lParam the item (with its children) or TVI_ROOT/null for all; TRUE/FALSE.
//                  Deleting the selected item selects none, with TVN_SELCHANGED.
// TVM_EXPAND       wParam TVE_*, lParam the item; TRUE when it has children to expand or
//                  collapse. Sends TVN_ITEMEXPANDED when the state changed.
// TVM_SELECTITEM   wParam TVGN_CARET, lParam the item or null; TRUE/FALSE. Sends
//                  TVN_SELCHANGED (action TVC_UNKNOWN) when the selection changes, as a
//                  programmatic selection does on Windows. TVGN_DROPHILITE and
//                  TVGN_FIRSTVISIBLE below; other codes are not supported.
// TVM_GETITEMA/TVM_SETITEMA  lParam TVITEMA* with hItem; TRUE/FALSE.
// TVM_GETNEXTITEM  wParam TVGN_ROOT, NEXT, PREVIOUS, PARENT, CHILD or CARET (and the
//                  visible-row codes below), lParam the item; the item found, or null.
// TVM_SORTCHILDREN lParam the parent (TVI_ROOT for the top level); sorts its direct
//                  children by text, ignoring case; TRUE/FALSE.
// TVM_SETIMAGELIST wParam TVSIL_NORMAL, lParam the list; the previous list.
// TVM_EDITLABELA   lParam the item: selects it if needed and starts an edit unless
//                  TVN_BEGINLABELEDIT answers TRUE; the tree's own window while editing
//                  (the editor has no window of its own), null when refused.
// TVM_ENDEDITLABELNOW wParam TRUE discards the text; sends TVN_ENDLABELEDIT; TRUE when an
//                  edit was running.
// TVM_GETCOUNT     the number of items.
// TVM_HITTEST      lParam TVHITTESTINFO* with pt; the item of the row at pt (also beside
//                  its label: the flags say where), else null with TVHT_NOWHERE or, for
//                  a point outside the client area, TVHT_ABOVE/BELOW/TOLEFT/TORIGHT.
// TVM_GETITEMRECT  lParam RECT* whose first bytes hold the item; wParam TRUE gives the
//                  rectangle of its icon-less label, FALSE its whole row, in client
//                  coordinates (beyond the client area for an item scrolled out of it).
//                  FALSE for an item inside a collapsed parent or an unknown item.
// TVM_CREATEDRAGIMAGE lParam the item; a new image list holding one picture of its icon
//                  and label, which the caller destroys; null for an unknown item.
// TVM_SETINSERTMARK wParam TRUE after the item, FALSE before it; lParam the item, or null
//                  to remove the mark; TRUE/FALSE. The mark is a line between rows; it
//                  and the drop highlight go with their item when it is deleted.
// TVM_SELECTITEM with TVGN_DROPHILITE draws the item (null: none) as a drop target, in the
//                  selection's colours, the selected item then being drawn plain; with
//                  TVGN_FIRSTVISIBLE it scrolls the item to the top as far as the tree
//                  scrolls. Neither sends a notification nor moves the selection.
// TVM_GETNEXTITEM  also TVGN_FIRSTVISIBLE (the top row), NEXTVISIBLE and PREVIOUSVISIBLE
//                  (the row below or above a shown item, null for a hidden one),
//                  LASTVISIBLE (the last shown row) and DROPHILITE.
