// Common controls of the subset: what the tree view, the report-style list view and the
// image lists share (the WM_NOTIFY header and its common codes). Each control's own
// messages and structures are declared in its header, included below.
#pragma once

#include "platform/api/win32_types.h"

// The header every WM_NOTIFY's lParam points to; the control's own structures begin with it.
struct NMHDR {
    HWND hwndFrom;
    UINT_PTR idFrom;
    UINT code;
};
typedef NMHDR* LPNMHDR;

// Notification codes every common control sends (negative values, as Win32 numbers them).
#define NM_FIRST (0U - 0U)
#define NM_CLICK (NM_FIRST - 2)
#define NM_DBLCLK (NM_FIRST - 3)
#define NM_RETURN (NM_FIRST - 4)
#define NM_RCLICK (NM_FIRST - 5)
#define NM_SETFOCUS (NM_FIRST - 7)
#define NM_KILLFOCUS (NM_FIRST - 8)

#include "platform/api/win32_treeview.h"
#include "platform/api/win32_listview.h"
