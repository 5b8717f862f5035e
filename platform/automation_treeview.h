// Test automation of the tree view: mouse input on an item as a user makes it, the pointer
// dragged over it and beyond, typing into its label editor, and what a drag shows (the
// insert mark, the cursor).
#pragma once

#include <string>

#include "platform/win32.h"

enum class TreeClick {
    Single,  // press and release on the item's label
    Double,  // a double click on the label
    Branch,  // a click on the item's expand button
    Drag,    // press on the label, move past the drag distance, release
};
// Delivers the mouse input to the tree's item as the window system would. False for an
// unknown tree or item.
bool ClickTreeItem(HWND tree, HTREEITEM item, TreeClick click);
// Replaces the text of the running label edit (UTF-8); false when no edit runs.
bool TypeIntoTreeLabel(HWND tree, const std::string& utf8Text);
// The item's text as the tree shows it; empty for an unknown tree or item.
std::u16string ShownTreeItemText(HWND tree, HTREEITEM item);
// Whether a label edit runs in the tree.
bool TreeLabelEditing(HWND tree);
// How long after a second click on the selected item its label edit begins, in ms.
int SlowClickDelayMs();

// The left button pressed, the pointer moved with it held, and released, at a point in the
// tree's client coordinates that may lie outside the tree or its window. Delivered to the
// tree's window as the window system delivers it: the widget under a press takes the moves
// and the release wherever they go. False for an unknown tree.
bool PressTreePointer(HWND tree, POINT client);
bool MoveTreePointer(HWND tree, POINT client);
bool ReleaseTreePointer(HWND tree, POINT client);
// The tree's insert mark: false when it shows none, else its item and whether it lies
// after the item.
bool TreeInsertMark(HWND tree, HTREEITEM* item, bool* after);
// The cursor shown over our windows: the IDC_ number SetCursor put over them, 0 when they
// show their own, -1 when it is hidden.
int ShownCursorNumber();
