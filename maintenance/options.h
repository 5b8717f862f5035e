// The options dialog OPT_DLG: the folder of the temporary files, and the data folder moved
// to another place with its data, or switched to data already there.
#pragma once

#include "platform/win32.h"

// The temporary folder as edited in box 1055, without a trailing separator.
extern char optionsTempText[MAX_PATH];
// The base folder put into box 1021 when the dialog last opened with a specified folder;
// kept for the whole run ("" before the first such opening).
extern char openedFolderText[MAX_PATH];
// 1 when baseFolder was programFolder as the dialog opened.
extern int baseIsProgramFolder;

// Runs OPT_DLG modally, owned by the main window; its result is that of EndDialog.
INT_PTR RunOptionsDialog(HWND owner);
// Button 1054: moves the data to the chosen place or switches to the data found there, after
// the checks that keep both places' data safe. 1 when the dialog may end.
int ApplyDataFolderChange(HWND dialog);
// Whether "<folder>\data\tomelog.bm" exists.
bool IndexExistsUnder(const char* folder);
// Copies every file of "<oldBase>\data" into "<newBase>\data" (emptied of its files first)
// and takes the data folder lock there. On any failure "コピーに失敗しました。" (or that the
// place is in use), the copies made are removed again and the old data and lock stay: false.
bool CopyDataFolder(HWND owner, const char* oldBase, const char* newBase);
// Moves the data from baseFolder to the target: a journal beside the settings, the copy, the
// new base folder and its setting (empty when programTicked), then the old files and folder
// deleted and the journal with them. 0, with everything as before, when the copy fails.
int MoveDataFolder(HWND dialog, const char* target, bool programTicked);
// At start-up, after the settings are read and the data folder is held: a move that a kill
// ended leaves its journal, and is undone (the copy removed) while the setting still names
// the old place and the old index is there, or else finished (the old files removed, the
// setting made the new place). The user is told which; nothing without a journal.
void FinishInterruptedMove();
// Deletes every file directly in the folder (OpenFile with OF_DELETE); sub-folders and files
// that cannot be deleted stay.
void DeleteFolderFiles(const char* folder);
