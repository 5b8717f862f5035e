// Drag and drop in the catalogue tree Tree2: a folder or a disc dragged with the left button
// into a folder, or before or after a sibling, with the cursor, drop highlight and insert
// mark as feedback, then moved in the catalogue, shown at its new place and saved.
#pragma once

#include "catalogue/catalogue.h"
#include "platform/win32.h"

// The drag, one for the program.
struct DragState {
    int running = 0;
    HTREEITEM draggedItem = nullptr;
    // The dragged item's neighbours of either kind when the drag began, or null.
    HTREEITEM nextSibling = nullptr;
    HTREEITEM previousSibling = nullptr;
    HTREEITEM dropTarget = nullptr;
    DropMode mode = Into;
    int inside = 1;        // the pointer was inside the view at the last move
    int crossShowing = 0;  // the cross cursor, not the "no" cursor, is showing
    HCURSOR savedCursor = nullptr;
};
extern DragState dragState;

// TVN_BEGINDRAG of Tree2: starts dragging the item unless it is the root item.
void BeginDrag(HWND window, const NMTREEVIEWA& notification);
// WM_MOUSEMOVE of the main window while a drag runs, x and y in its client coordinates:
// the cursor, edge scrolling, the drag picture and the drop target with its mode.
void DragMove(HWND window, int x, int y);
// WM_LBUTTONUP while a drag runs: ends it and drops on the target unless the pointer was
// last outside the view.
void DragEnd(HWND window);
// Ends a running drag without moving anything (the view lost the focus or the capture).
void CancelDrag(HWND window);
// The drag's part of Tree2's WM_NOTIFY, after the view's own (OnCatalogueTreeNotify):
// TVN_BEGINDRAG starts a drag, NM_KILLFOCUS ends one without a drop.
void OnCatalogueTreeDragNotify(HWND window, NMHDR* notification);
// Moves the dragged folder or disc to the drop target by the mode, rebuilds its items at
// the new place, selects it and saves the index. Nothing moves, and nothing is saved, when
// the target or the dragged node is gone, for a folder on a disc, a folder into itself or
// below itself, and for a disc "into" a disc.
void PerformDrop(HWND window);
