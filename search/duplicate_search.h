// The duplicates across discs: the files that lie on two or more discs with one name (folded
// as the search folds names, case ignored), one size and one last-write time, shown grouped
// by file in the results window.
#pragma once

#include "catalogue/catalogue.h"
#include "platform/win32.h"

// The command of button IDC_MAIN_DUPLICATES, over the catalogue tree view's selection: the
// selected folder's tree, a selected disc's folder's tree, else (the root item or nothing)
// the whole catalogue.
void RunDuplicateSearch(HWND window);
// Reads the listings of every disc of the folder's tree on the search's workers, with the
// progress window and its cancel. Files of size 0 and folders are left out. The groups go to
// the results window, in the order their first files come in the catalogue, each group's
// files in that order; "重複ファイルはありません。" when there are none, nothing after a
// cancel; then one box naming the discs whose listing could not be read, if any.
void FindDuplicates(HWND window, CatalogueFolder& folder);
