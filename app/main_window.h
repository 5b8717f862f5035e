// The main window MAIN_DLG: its dialog procedure and the state it keeps.
#pragma once

#include "platform/win32.h"

// The main window, kept from WM_INITDIALOG on as owner of message boxes; null otherwise.
extern HWND mainWindow;

// Whether the right-hand part (directory tree, file list, preview) is shown; 0 at start.
extern int DetailsShown;

// Enables update (a disc is selected), delete (a folder or a disc) and search (a name).
void UpdateButtons(HWND dialog);

INT_PTR CALLBACK MainDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
