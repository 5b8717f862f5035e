// Test automation of the tree view: mouse input on an item as a user makes it, and typing
// into its label editor.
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
// Whether a label edit runs in the tree.
bool TreeLabelEditing(HWND tree);
// How long after a second click on the selected item its label edit begins, in ms.
int SlowClickDelayMs();
