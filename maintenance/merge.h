// Merging another computer's catalogue: the dialog JOIN_DLG, reading the other data
// folder's index, copying its listing files under new numbers, and the new top-level folder.
#pragma once

#include "catalogue/catalogue.h"
#include "platform/win32.h"

// The dialog's texts, at most 259 bytes: the other data folder and the new folder's name.
extern char mergeSourceFolder[MAX_PATH];
extern char mergeTargetName[MAX_PATH];
// The other catalogue while it is read and copied; empty outside a merge.
extern CatalogueFolder mergeFolder;

// Runs JOIN_DLG modally, owned by the main window; 1 when it ended with the merge started.
INT_PTR RunMergeDialog(HWND owner);
// Whether "<folder>\tomelog.bm" exists.
bool ForeignIndexExists(const char* folder);
// Whether one of CatalogueRoot's own child folders has exactly that name (bytes compared).
bool TopFolderNameExists(const char* name);
// Reads the other index into mergeFolder, copies its listings (in a progress window owned by
// owner, whose Cancel removes the copies made) and appends it to the root as the folder
// mergeTargetName, shows it and saves the index. 0 when nothing was added.
int MergeCatalogue(HWND owner);
// The other index of mergeSourceFolder into mergeFolder. 0 (after its warning, with
// mergeFolder empty) for a damaged index or one that is there but cannot be opened.
int ReadForeignIndex();
// Copies the listing of every disc of the folder and of its child folders, depth first, to
// a free number of the data folder and names the disc by it. A disc whose listing cannot be
// copied (missing, unreadable, a name that leaves the other folder, no room) is taken out of
// the folder, so no disc ever names a file it does not have; the merge names it at its end.
// A damaged copy is removed and its disc taken out alike. false when the progress window's
// Cancel ended it; the copies made are then still there (CopiedListingNames).
bool CopyMergedListings(CatalogueFolder& folder);
