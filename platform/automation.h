// Test automation of the window layer: callbacks when a named dialog opens, clicks, typing,
// keys and the close box as a user makes them, and window grabs; with the shell's hooks and
// the file layer's fault injection, so a test needs this one header.
#pragma once

#include <functional>
#include <string>

#include "platform/win32.h"
#include "platform/automation_shell.h"
#include "platform/fault_injection.h"

// Runs `callback` once, inside the message loop, when the next dialog of that template
// ("TOUROKU_DLG") opens (after WM_INITDIALOG, once it is shown). Several may wait for the
// same name; they run for successive openings.
void OnDialogOpen(const char* templateName, std::function<void(HWND dialog)> callback);
// Forgets every waiting callback.
void ClearDialogCallbacks();

// A mouse click on the dialog's control `id`, delivered as the window system delivers it:
// a button reports BN_CLICKED through the queue, a disabled control or dialog takes nothing.
// False when there is no such control.
bool ClickControl(HWND dialog, int id);
// Types UTF-8 `text` into the control, one key at a time (each key press goes through the
// input filter as a user's does). False for an unknown window.
bool TypeText(HWND control, const std::string& utf8Text);
// Presses and releases a key (VK_ESCAPE, VK_RETURN, VK_TAB, ...) on the window's focused
// control (or the window itself when its focus is elsewhere). False for an unknown window.
bool PressKey(HWND window, int virtualKey, bool shift = false);
// Presses the close box of the dialog's caption.
bool PressCloseBox(HWND dialog);

// The text a window shows on screen, as its widget holds it: a dialog's caption, or a
// control's text (a static's after its line breaks and "&"). Empty for an unknown window.
std::u16string ShownText(HWND window);

// Dispatches every queued message, giving each to the dialog it belongs to first
// (IsDialogMessageA), as the program's loops do.
void ProcessPendingMessages();

// Writes a picture of the window (a dialog with its controls) to a PNG file (POSIX path).
bool GrabWindowToPng(HWND window, const std::string& posixPath);
