// The main window MAIN_DLG: its dialog procedure and the state it keeps.
#pragma once

#include "platform/win32.h"

INT_PTR CALLBACK MainDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
