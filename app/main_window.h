// The main window MAIN_DLG: its dialog procedure.
#pragma once

#include "platform/win32.h"

INT_PTR CALLBACK MainDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
