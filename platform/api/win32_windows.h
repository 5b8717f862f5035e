// Windows, dialogs, controls and messages of the subset: dialog boxes built from the
// program's templates, the thread's message queue, and the calls on windows and controls.
#pragma once

#include "platform/api/win32_types.h"

// The program's entry, defined by the program; the layer's main() calls it.
int WINAPI WinMain(HINSTANCE instance, HINSTANCE previous, LPSTR commandLine, int showCommand);

// Error codes of the window calls, with their documented values.
#define ERROR_WINDOW_NOT_DIALOG 1420
#define ERROR_CONTROL_ID_NOT_FOUND 1421
#define ERROR_RESOURCE_NAME_NOT_FOUND 1814
#define ERROR_HOTKEY_ALREADY_REGISTERED 1409
#define ERROR_HOTKEY_NOT_REGISTERED 1419
#define ERROR_CANNOT_FIND_WND_CLASS 1407

typedef INT_PTR(CALLBACK* DLGPROC)(HWND, UINT, WPARAM, LPARAM);

struct MSG {
    HWND hwnd;
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
    DWORD time;
    POINT pt;
};
typedef MSG* LPMSG;

// A resource named by number instead of by name.
#define MAKEINTRESOURCEA(i) (reinterpret_cast<LPSTR>(static_cast<ULONG_PTR>(static_cast<WORD>(i))))
#define IS_INTRESOURCE(r) ((reinterpret_cast<ULONG_PTR>(r) >> 16) == 0)

// Window messages.
#define WM_NULL 0x0000
#define WM_CREATE 0x0001
#define WM_DESTROY 0x0002
#define WM_MOVE 0x0003
// Sent to a sizeable dialog (WS_THICKFRAME) whenever its size changes: lParam the new client
// width and height (MAKELPARAM), wParam SIZE_RESTORED.
#define WM_SIZE 0x0005
#define SIZE_RESTORED 0
#define WM_ACTIVATE 0x0006
#define WM_SETFOCUS 0x0007
#define WM_KILLFOCUS 0x0008
#define WM_ENABLE 0x000A
#define WM_SETTEXT 0x000C
#define WM_GETTEXT 0x000D
#define WM_GETTEXTLENGTH 0x000E
#define WM_PAINT 0x000F
#define WM_CLOSE 0x0010
#define WM_QUIT 0x0012
#define WM_SHOWWINDOW 0x0018
#define WM_SETFONT 0x0030
#define WM_GETFONT 0x0031
#define WM_NOTIFY 0x004E
#define WM_GETICON 0x007F
#define WM_SETICON 0x0080
#define WM_KEYDOWN 0x0100
#define WM_KEYUP 0x0101
#define WM_CHAR 0x0102
#define WM_SYSKEYDOWN 0x0104
#define WM_SYSKEYUP 0x0105
#define WM_INITDIALOG 0x0110
#define WM_COMMAND 0x0111
#define WM_SYSCOMMAND 0x0112
#define WM_TIMER 0x0113
#define WM_MOUSEMOVE 0x0200
#define WM_LBUTTONDOWN 0x0201
#define WM_LBUTTONUP 0x0202
#define WM_LBUTTONDBLCLK 0x0203
#define WM_RBUTTONDOWN 0x0204
#define WM_RBUTTONUP 0x0205
#define WM_CAPTURECHANGED 0x0215
#define WM_HOTKEY 0x0312
#define WM_USER 0x0400
#define WM_APP 0x8000

// Keys and buttons held, in wParam of the mouse messages.
#define MK_LBUTTON 0x0001
#define MK_RBUTTON 0x0002
#define MK_SHIFT 0x0004
#define MK_CONTROL 0x0008
#define MK_MBUTTON 0x0010

// Dialog messages.
#define DM_GETDEFID (WM_USER + 0)
#define DM_SETDEFID (WM_USER + 1)
#define DC_HASDEFID 0x534B

// Button messages, states and notifications.
#define BM_GETCHECK 0x00F0
#define BM_SETCHECK 0x00F1
#define BM_GETSTATE 0x00F2
#define BM_SETSTATE 0x00F3
#define BM_CLICK 0x00F5
#define BST_UNCHECKED 0x0000
#define BST_CHECKED 0x0001
#define BST_INDETERMINATE 0x0002
#define BN_CLICKED 0

// Edit messages and notifications.
#define EM_GETSEL 0x00B0
#define EM_SETSEL 0x00B1
#define EM_LIMITTEXT 0x00C5
#define EM_SETLIMITTEXT EM_LIMITTEXT
#define EM_GETLIMITTEXT 0x00D5
#define EN_SETFOCUS 0x0100
#define EN_KILLFOCUS 0x0200
#define EN_CHANGE 0x0300
#define EN_UPDATE 0x0400
#define EN_MAXTEXT 0x0501

// ShowWindow commands.
#define SW_HIDE 0
#define SW_SHOWNORMAL 1
#define SW_NORMAL 1
#define SW_SHOWMINIMIZED 2
#define SW_SHOWMAXIMIZED 3
#define SW_MAXIMIZE 3
#define SW_SHOWNOACTIVATE 4
#define SW_SHOW 5
#define SW_MINIMIZE 6
#define SW_SHOWMINNOACTIVE 7
#define SW_SHOWNA 8
#define SW_RESTORE 9
#define SW_SHOWDEFAULT 10

// GetSystemMetrics indices.
#define SM_CXSCREEN 0
#define SM_CYSCREEN 1
#define SM_CYCAPTION 4
#define SM_CXBORDER 5
#define SM_CYBORDER 6
#define SM_CXDLGFRAME 7
#define SM_CYDLGFRAME 8
#define SM_CXFIXEDFRAME SM_CXDLGFRAME
#define SM_CYFIXEDFRAME SM_CYDLGFRAME
#define SM_CXFRAME 32
#define SM_CYFRAME 33
#define SM_CXSIZEFRAME SM_CXFRAME
#define SM_CYSIZEFRAME SM_CYFRAME
#define SM_CXSMICON 49
#define SM_CYSMICON 50

// PeekMessageA options.
#define PM_NOREMOVE 0x0000
#define PM_REMOVE 0x0001
#define PM_NOYIELD 0x0002

// WM_SETICON sizes.
#define ICON_SMALL 0
#define ICON_BIG 1

// WM_SYSCOMMAND commands.
#define SC_CLOSE 0xF060

// Virtual keys.
#define VK_BACK 0x08
#define VK_TAB 0x09
#define VK_RETURN 0x0D
#define VK_SHIFT 0x10
#define VK_CONTROL 0x11
#define VK_MENU 0x12
#define VK_ESCAPE 0x1B
#define VK_SPACE 0x20
#define VK_END 0x23
#define VK_HOME 0x24
#define VK_LEFT 0x25
#define VK_UP 0x26
#define VK_RIGHT 0x27
#define VK_DOWN 0x28
#define VK_DELETE 0x2E
#define VK_F1 0x70
#define VK_F2 0x71

// Get/SetWindowLongPtrA indices; the DWLP_ ones are for dialogs only.
#define GWL_STYLE (-16)
#define GWL_EXSTYLE (-20)
#define GWLP_ID (-12)
#define GWLP_USERDATA (-21)
#define DWLP_MSGRESULT 0
#define DWLP_DLGPROC (DWLP_MSGRESULT + static_cast<int>(sizeof(LRESULT)))
#define DWLP_USER (DWLP_DLGPROC + static_cast<int>(sizeof(DLGPROC)))

// Dialog boxes --------------------------------------------------------------------------

// Runs the modal dialog of template `templateName` (a name or MAKEINTRESOURCEA number):
// sends WM_INITDIALOG with `initParam`, shows it (WS_VISIBLE or not), disables the owner and
// runs a nested message loop until EndDialog, each message offered first to the message
// filter hooks (CallMsgFilterA with MSGF_DIALOGBOX); returns EndDialog's result, -1 when the
// template is missing or the dialog cannot be made. The owner is enabled again on return.
INT_PTR WINAPI DialogBoxParamA(HINSTANCE instance, LPCSTR templateName, HWND owner,
                               DLGPROC dialogProc, LPARAM initParam);
// Makes a modeless dialog; it is shown only if its template has WS_VISIBLE. Null when the
// template is missing (ERROR_RESOURCE_NAME_NOT_FOUND).
HWND WINAPI CreateDialogParamA(HINSTANCE instance, LPCSTR templateName, HWND owner,
                               DLGPROC dialogProc, LPARAM initParam);
// Ends the modal dialog: its loop returns `result` once the current message is done.
// FALSE for an unknown window or one that is not a modal dialog.
BOOL WINAPI EndDialog(HWND dialog, INT_PTR result);
// The dialog's control of that id, or null (ERROR_CONTROL_ID_NOT_FOUND).
HWND WINAPI GetDlgItem(HWND dialog, int id);
// The control's id; 0 for a top-level window or an unknown handle.
int WINAPI GetDlgCtrlID(HWND control);
BOOL WINAPI SetDlgItemTextA(HWND dialog, int id, LPCSTR text);
// Copies at most size-1 bytes and a zero; returns the bytes copied (0 on failure, "" stored).
UINT WINAPI GetDlgItemTextA(HWND dialog, int id, LPSTR buffer, int size);
BOOL WINAPI SetDlgItemInt(HWND dialog, int id, UINT value, BOOL isSigned);
// The control's text as a number; *translated (when given) is FALSE if it is not one.
UINT WINAPI GetDlgItemInt(HWND dialog, int id, BOOL* translated, BOOL isSigned);
BOOL WINAPI CheckDlgButton(HWND dialog, int id, UINT check);
UINT WINAPI IsDlgButtonChecked(HWND dialog, int id);
// Checks `checkId` and unchecks the other buttons from firstId to lastId.
BOOL WINAPI CheckRadioButton(HWND dialog, int firstId, int lastId, int checkId);
LRESULT WINAPI SendDlgItemMessageA(HWND dialog, int id, UINT message, WPARAM wParam, LPARAM lParam);
// Converts a rectangle from the dialog's units to pixels with its font's base units.
BOOL WINAPI MapDialogRect(HWND dialog, LPRECT rect);
// Handles keyboard navigation for `dialog` if msg is for it or one of its controls: Tab and
// Shift+Tab move the focus between WS_TABSTOP controls, Esc sends WM_COMMAND IDCANCEL, Enter
// clicks the focused push button, else the default push button, else sends IDOK. Other
// messages for the dialog are dispatched. FALSE if the message is not for this dialog.
BOOL WINAPI IsDialogMessageA(HWND dialog, LPMSG msg);

// Windows ------------------------------------------------------------------------------

// Makes an edit control (class "edit", any case) as a child of a dialog of ours (WS_CHILD,
// parent the dialog) at x,y in the dialog's client area, above its other controls, with
// menu as its id and windowName as its text; shown when WS_VISIBLE is given. A multi-line
// edit (ES_MULTILINE) breaks lines at CR LF, LF or CR, shows the scroll bars WS_VSCROLL and
// WS_HSCROLL ask for, and sends no EN_CHANGE for a text the program sets, as Windows does.
// Null with ERROR_NOT_SUPPORTED for a top-level window or a parent that is no dialog,
// ERROR_INVALID_WINDOW_HANDLE for an unknown parent, ERROR_CANNOT_FIND_WND_CLASS for other
// classes. The instance and the parameter are not used.
HWND WINAPI CreateWindowExA(DWORD exStyle, LPCSTR className, LPCSTR windowName, DWORD style,
                            int x, int y, int width, int height, HWND parent, HMENU menu,
                            HINSTANCE instance, LPVOID param);
// Destroys the window and its controls (WM_DESTROY is sent first); FALSE for an unknown one.
BOOL WINAPI DestroyWindow(HWND window);
BOOL WINAPI IsWindow(HWND window);
// SW_HIDE hides; every other command shows. Returns whether the window was visible before.
BOOL WINAPI ShowWindow(HWND window, int command);
// Enables or disables input to the window. A disabled dialog keeps repainting, its controls
// keep their look, and it takes no mouse or key input. Returns nonzero if it was disabled.
BOOL WINAPI EnableWindow(HWND window, BOOL enable);
BOOL WINAPI IsWindowEnabled(HWND window);
// Visible when the window and all its parents are shown.
BOOL WINAPI IsWindowVisible(HWND window);
// Gives the keyboard focus; returns the window that had it (null on failure or if none).
HWND WINAPI SetFocus(HWND window);
HWND WINAPI GetFocus();
BOOL WINAPI SetForegroundWindow(HWND window);
HWND WINAPI GetForegroundWindow();
// A control's dialog; a dialog's owner; null for none.
HWND WINAPI GetParent(HWND window);
// Sets the caption or control text (CP932); WM_SETTEXT.
BOOL WINAPI SetWindowTextA(HWND window, LPCSTR text);
// Copies at most size-1 bytes and a zero; returns the bytes copied, 0 on failure.
int WINAPI GetWindowTextA(HWND window, LPSTR buffer, int size);
int WINAPI GetWindowTextLengthA(HWND window);
// Sets the text from UTF-16. An edit control keeps every character (GetWindowTextA gives its
// CP932 form); other windows take the CP932 form, as a window of the A calls does.
BOOL WINAPI SetWindowTextW(HWND window, LPCWSTR text);
// The text the window shows, UTF-16 (an edit's lines joined with CR LF): copies at most
// size-1 units and a zero; returns the units copied, 0 on failure.
int WINAPI GetWindowTextW(HWND window, LPWSTR buffer, int size);
// Moves a top-level window's outer frame to screen x,y with that outer size, or a control
// to x,y in its dialog's client area; repaints when asked.
BOOL WINAPI MoveWindow(HWND window, int x, int y, int width, int height, BOOL repaint);
// The outer frame in screen coordinates.
BOOL WINAPI GetWindowRect(HWND window, LPRECT rect);
// The client area: left and top 0.
BOOL WINAPI GetClientRect(HWND window, LPRECT rect);
BOOL WINAPI ClientToScreen(HWND window, POINT* point);
BOOL WINAPI ScreenToClient(HWND window, POINT* point);
// Schedules a repaint of the whole window (the rectangle is not used).
BOOL WINAPI InvalidateRect(HWND window, const RECT* rect, BOOL erase);
BOOL WINAPI UpdateWindow(HWND window);
LONG_PTR WINAPI GetWindowLongPtrA(HWND window, int index);
LONG_PTR WINAPI SetWindowLongPtrA(HWND window, int index, LONG_PTR value);
// Screen size and the frame metrics of our windows; 0 for an index we do not know.
int WINAPI GetSystemMetrics(int index);
// Icon resource `name` (MAKEINTRESOURCEA(101) ...); null when there is no such icon.
HICON WINAPI LoadIconA(HINSTANCE instance, LPCSTR name);

// Mouse capture and cursors ------------------------------------------------------------

// Mouse messages (WM_MOUSEMOVE, WM_LBUTTONUP ..., lParam the client point as two signed
// 16-bit numbers) go to the capture window wherever the pointer is while a button is held,
// and while over our windows otherwise, as on Windows; no control sees them meanwhile.
// Returns the previous capture window (null for none, or for an unknown window, which
// takes no capture). The window losing the capture is sent WM_CAPTURECHANGED (lParam the
// new one); so is the capture window when the program stops being the active application.
HWND WINAPI SetCapture(HWND window);
// Ends the capture, sending WM_CAPTURECHANGED (lParam null) to the window that had it; TRUE.
BOOL WINAPI ReleaseCapture();
// The capture window, or null.
HWND WINAPI GetCapture();

typedef HICON HCURSOR;
// The system's cursors of LoadCursorA.
#define IDC_ARROW MAKEINTRESOURCEA(32512)
#define IDC_IBEAM MAKEINTRESOURCEA(32513)
#define IDC_WAIT MAKEINTRESOURCEA(32514)
#define IDC_CROSS MAKEINTRESOURCEA(32515)
#define IDC_NO MAKEINTRESOURCEA(32648)
// A system cursor (instance null, an IDC_ name); null with ERROR_RESOURCE_NAME_NOT_FOUND
// for any other, the program having no cursor resources. The handle is shared.
HCURSOR WINAPI LoadCursorA(HINSTANCE instance, LPCSTR name);
#define LoadCursor LoadCursorA
// Shows that cursor (null: none) and returns the one shown before. As on Windows, the
// windows' own cursors come back at the next mouse move without capture; with a capture
// the cursor stays until changed. An unknown handle changes nothing: null with
// ERROR_INVALID_PARAMETER.
HCURSOR WINAPI SetCursor(HCURSOR cursor);
// The cursor SetCursor last set (the arrow at start).
HCURSOR WINAPI GetCursor();
// Raises (TRUE) or lowers the display count, which starts at 0, and returns the new
// count; the cursor is hidden while the count is below 0.
int WINAPI ShowCursor(BOOL show);

// Hot keys ------------------------------------------------------------------------------

// RegisterHotKey modifiers (MOD_NOREPEAT: a held key reports once).
#define MOD_ALT 0x0001u
#define MOD_CONTROL 0x0002u
#define MOD_SHIFT 0x0004u
#define MOD_WIN 0x0008u
#define MOD_NOREPEAT 0x4000u

// Posts WM_HOTKEY (wParam id, lParam MAKELPARAM(modifiers, key)) to the window whenever the
// key with exactly those modifiers is pressed while this program is the active application;
// the key press then goes nowhere else. Never a grab of the whole desktop. FALSE with
// ERROR_HOTKEY_ALREADY_REGISTERED when that key is registered already (by any window of
// ours), with ERROR_INVALID_WINDOW_HANDLE for an unknown window.
BOOL WINAPI RegisterHotKey(HWND window, int id, UINT modifiers, UINT virtualKey);
// Forgets the window's hot key `id`; FALSE with ERROR_HOTKEY_NOT_REGISTERED when it has none.
BOOL WINAPI UnregisterHotKey(HWND window, int id);

// Messages ------------------------------------------------------------------------------

// Delivers the message at once: to the dialog procedure (with the dialog's own handling
// of what it answers FALSE to) or to the control, or to the folder chooser from its
// callback (BFFM_SETSELECTIONA). 0 and ERROR_INVALID_WINDOW_HANDLE for an unknown window.
LRESULT WINAPI SendMessageA(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
// Queues the message for the thread's loop; FALSE for an unknown window (null is allowed).
BOOL WINAPI PostMessageA(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
// Queues WM_QUIT.
void WINAPI PostQuitMessage(int exitCode);
// Takes (PM_REMOVE) or looks at the next queued message in the range (0, 0 for all) for
// `window` (null for all). Lets the window system deliver its input first when it may have
// some; with nothing pending it costs a clock read. FALSE when there is no message.
BOOL WINAPI PeekMessageA(LPMSG msg, HWND window, UINT first, UINT last, UINT remove);
// Waits for the next message; FALSE for WM_QUIT, TRUE otherwise.
BOOL WINAPI GetMessageA(LPMSG msg, HWND window, UINT first, UINT last);
// Message filter hooks: a procedure that sees each message a modal loop of the layer
// (DialogBoxParamA's) takes, before the loop handles it, as a modeless dialog's keyboard
// needs when a modal dialog runs the thread's loop.
struct HHOOK__;
typedef HHOOK__* HHOOK;
typedef LRESULT(CALLBACK* HOOKPROC)(int code, WPARAM wParam, LPARAM lParam);
#define WH_MSGFILTER (-1)
#define MSGF_DIALOGBOX 0
#define ERROR_INVALID_HOOK_FILTER 1426
#define ERROR_INVALID_HOOK_HANDLE 1404
// Installs proc at the head of the thread's chain of WH_MSGFILTER hooks; threadId must be
// the calling thread's (GetCurrentThreadId). Null with ERROR_INVALID_HOOK_FILTER for another
// kind of hook, ERROR_INVALID_PARAMETER for another thread or a null proc.
HHOOK WINAPI SetWindowsHookExA(int idHook, HOOKPROC proc, HINSTANCE module, DWORD threadId);
// Takes the hook out of its chain, also from within its own procedure. FALSE with
// ERROR_INVALID_HOOK_HANDLE for a hook not installed.
BOOL WINAPI UnhookWindowsHookEx(HHOOK hook);
// Calls the hook after `hook` in the chain; 0 when there is none.
LRESULT WINAPI CallNextHookEx(HHOOK hook, int code, WPARAM wParam, LPARAM lParam);
// Hands msg to the chain with the code (lParam the MSG); TRUE when a hook processed it and
// the caller must not handle it further, FALSE with no hook installed.
BOOL WINAPI CallMsgFilterA(LPMSG msg, int code);

// Nothing to translate: key characters reach the controls directly. Returns FALSE.
BOOL WINAPI TranslateMessage(const MSG* msg);
// Delivers a queued message to its window; 0 for thread messages and unknown windows.
LRESULT WINAPI DispatchMessageA(const MSG* msg);
