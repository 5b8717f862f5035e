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
INT_PTR RunOptionsDialog(HWND mainWindow);
// Button 1054: moves the data to the chosen place or switches to the data found there, after
// the checks that keep both places' data safe. 1 when the dialog may end.
int ApplyDataFolderChange(HWND dialog);
// Whether "<folder>\data\tomelog.bm" exists.
bool IndexExistsUnder(const char* folder);
// Copies every file of "<oldBase>\data" into "<newBase>\data" (emptied of its files first),
// takes the data folder lock there, then deletes the old files and the old folder. On any
// failure "コピーに失敗しました。" (or that the place is in use), the copies made are removed
// again and the old data and lock stay: 0.
int MoveDataFolder(HWND owner, const char* oldBase, const char* newBase);
// Deletes every file directly in the folder (OpenFile with OF_DELETE); sub-folders and files
// that cannot be deleted stay.
void DeleteFolderFiles(const char* folder);
