// Registering a new disc and re-reading a registered one: the registration dialog
// TOUROKU_DLG, the reading of the drive into a listing file with its progress window, the
// numbering of listing files and the new disc's place in the catalogue and its tree view.
#pragma once

#include "catalogue/catalogue.h"
#include "platform/win32.h"

// The text of the drive box as last typed or chosen (at most 259 bytes); "" at start.
extern char lastReadPath[MAX_PATH];
// The media type last chosen in the dialog; CdRom at start. A new disc starts with it.
extern int16_t lastMediaType;

// The backup of a disc's listing while it is updated, in the data folder.
extern const char UpdateBackupName[];  // "tlg.tmp"

// At start-up: the backup and the new listing that an update ended by a kill left in the data
// folder are removed. Neither is ever the only copy of a listing (the old one is replaced
// only by a rename of the whole new one), so the disc keeps the listing in its place, the old
// or the new, and the next update is not refused for a backup left behind.
void RemoveUpdateLeftovers();

// The whole registration (disc null) or the update of the registered disc. Failures are
// told to the user. A new disc is saved to the index once its item is added; after an
// update the caller saves the index.
void RegisterDisc(HWND window, DiscEntry* disc);

// TOUROKU_DLG on the entry, owned by the main window: IDOK or IDCANCEL. The entry's title and
// media type follow the dialog (a cancel leaves no title); the check boxes and the byte
// count change the settings at once, whatever the dialog's end.
INT_PTR RegistrationDialog(HWND owner, DiscEntry& entry);

// The entry's listingFile := the first "%04d.cpf" from 0 to 99999 that no file or folder in
// the data folder has and no disc of the catalogue names; unchanged when there is none.
// A name whose file cannot be looked at (anything but "not found") counts as taken.
void NextListingName(DiscEntry& entry);

// Opens the progress window, waits for the drive (path, a trailing separator removed) to
// be ready or the user to give up, and reads it into the entry's listing file. 1 or 0; a
// short write of the work file is told as the lack of space.
int ReadDiscWithProgress(HWND window, DiscEntry& entry, const char* path);
// Scans path into the work file and compresses it into the listing file name; 1 or 0
// (a cancel is 0). The work file then holds the scanned records with no disc expanded.
int ReadDisc(const char* path, const char* name);

// After a disc was re-read: with the details shown, the selected disc is expanded and shown
// again ("読取失敗" when that fails); otherwise the work file forgets it.
void RefreshUpdatedDisc(HWND window);

// Adds the disc's item last under the selected folder's item (or the selected disc's
// folder's, or the root's) with a new ItemId, selects it and focuses the tree view.
void AddDiscItem(HWND window, DiscEntry& disc);
