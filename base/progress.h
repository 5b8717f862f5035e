// The modeless progress window with its cancel flag, the message pump that long work
// calls between its steps, the warning boxes and the window that owns them.
#pragma once

#include <string>
#include <vector>

#include "platform/win32.h"

extern HWND ProgressWindow;   // the one progress window, or null
extern int cancelRequested;   // 1 after the progress window's Cancel, until the next OpenProgress

// The main window, kept from its WM_INITDIALOG on as owner of message boxes; null otherwise.
// Set by the main window, read by every floor that reports to the user.
extern HWND mainWindow;

// 1 while a search over a folder or the whole catalogue runs (set by the search): its progress
// window is ABORT2_DLG, and expansions during the search use that window instead of opening
// their own.
extern int searchInProgress;

// Creates and shows ABORT_DLG (ABORT2_DLG during a search) and disables the owner.
void OpenProgress(HWND owner);
// Destroys the progress window, enables the owner and, outside a search, focuses it.
void CloseProgress(HWND owner);
// Dispatches every pending message; returns cancelRequested.
int PumpMessages();
void SetProgressText(const char* text);     // control 1023
void SetProgressTitle(const char* text);    // control 1033 (search only)
void SetProgressCaption(const char* text);  // the window's caption
// Beeps, then shows an OK box with the warning icon; returns the box's result.
int ShowMessage(HWND owner, const char* caption, const char* text);
// ShowMessage with the caption "警告!".
int ShowWarning(HWND owner, const char* text);
// ShowWarning with the head, then the first ten titles each on a line of its own and the
// count of the rest ("ほか N 枚"); nothing when there are no titles.
void ShowTitleList(HWND owner, const char* head, const std::vector<std::string>& titles);
