// The main window MAIN_DLG: its dialog procedure and the state it keeps.
#pragma once

#include "platform/win32.h"

// The main window, kept from WM_INITDIALOG on as owner of message boxes; null otherwise.
extern HWND mainWindow;

INT_PTR CALLBACK MainDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
