// Test automation of the list view: mouse input on an item (or on the empty space below
// the items) as a user makes it.
#pragma once

#include <string>

#include "platform/win32.h"

// A click (press and release) or a double click on the row's first column, or on the empty
// space below the last row for row -1, delivered as the window system delivers it. False for
// an unknown list or a row that does not exist.
bool ClickListItem(HWND list, int row, bool doubleClick);
// A click on the heading of the column, as a user makes it. False for an unknown list, a
// column that does not exist or a list without clickable headings.
bool ClickListHeading(HWND list, int column);
// The text the list shows in the row's column, as its widget holds it; empty for an unknown
// list or cell.
std::u16string ShownListItemText(HWND list, int row, int column);
// How many times the list's rows have been painted; -1 for an unknown list.
int ListViewPaints(HWND list);
