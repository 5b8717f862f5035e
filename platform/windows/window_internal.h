// Shared by the window_*.cpp files of the layer: the object behind every HWND (a dialog
// or a control), the handle table, and the hooks through which control classes take messages.
#pragma once

#include <string>
#include <vector>

#include "platform/win32.h"

class QWidget;
class QFont;
class QIcon;
class QString;
struct DialogTemplate;
struct ControlTemplate;

enum class WindowKind { Dialog, PushButton, CheckBox, RadioButton, GroupBox, Edit, Static,
                        TreeView, ListView, Other };

// One window of ours. Dialogs own their widget (and through it the controls' widgets);
// a control's object lives in its dialog's `controls`.
struct WindowObject {
    HWND handle = nullptr;
    WindowKind kind = WindowKind::Other;
    int id = 0;
    std::string className;      // "#32770" for dialogs, else the template's class
    DWORD style = 0;            // WS_DISABLED on a dialog: its input is dropped
    DWORD exStyle = 0;
    std::string text;           // CP932; edits read their widget instead
    QWidget* widget = nullptr;
    WindowObject* dialog = nullptr;     // a control's dialog
    HWND owner = nullptr;               // a dialog's owner
    std::vector<WindowObject*> controls;  // a dialog's controls, in template (tab) order
    int group = 0;              // radio buttons of one WS_GROUP run share the number

    // Dialog state.
    std::string templateName;
    DLGPROC proc = nullptr;
    bool modal = false;
    bool ended = false;
    INT_PTR endResult = 0;
    int baseX = 0, baseY = 0;   // the dialog font's base units, in pixels
    LONG_PTR msgResult = 0;     // DWLP_MSGRESULT
    LONG_PTR user = 0;          // DWLP_USER / GWLP_USERDATA
    HICON icons[2] = {nullptr, nullptr};
    bool destroying = false;

    // Control state.
    int textLimit = 0;          // EM_LIMITTEXT in bytes, 0 for the default
    bool settingText = false;   // a program-made text change is in progress
    bool textPending = false;   // `text` is newer than what the widget shows
};

// The object of a handle, or null with ERROR_INVALID_WINDOW_HANDLE.
WindowObject* FindWindowObject(HWND window);
// The object whose widget is `widget` or, walking up, the nearest ancestor of ours; or null.
WindowObject* WindowFromWidget(const QWidget* widget);
// Enters a new object into the table and gives it its handle.
HWND RegisterWindowObject(WindowObject* object);
// Removes an object from the table (the object itself is freed by the caller).
void UnregisterWindowObject(WindowObject* object);
// Every dialog of ours (for automation and the input filter).
std::vector<WindowObject*> AllDialogs();

// The dialog of a window: itself for a dialog, its dialog for a control.
WindowObject* DialogOf(WindowObject* object);

// Dialog units to pixels with the dialog's base units (a quarter of the average character
// width across, an eighth of the character height down), rounded to nearest as MulDiv does.
int DialogUnitsX(const WindowObject* dialog, int units);
int DialogUnitsY(const WindowObject* dialog, int units);

// A message sent to a dialog: its procedure, then the dialog's own handling.
LRESULT DialogMessage(WindowObject* dialog, UINT message, WPARAM wParam, LPARAM lParam);

// Builds a control's widget from its template inside `dialog`, at its pixel rectangle.
WindowObject* CreateControl(WindowObject* dialog, const ControlTemplate& tmpl, int group);
// The widget of a list view control (controls/listview.cpp), with its LVM_ messages.
QWidget* CreateListViewWidget(WindowObject* control, QWidget* parent);
// A message sent to a control: returns what the control answers.
LRESULT ControlMessage(WindowObject* control, UINT message, WPARAM wParam, LPARAM lParam);
// Sets a control's text from CP932 (the widget's text and the stored bytes).
void SetControlText(WindowObject* control, const char* text);
// A control's current text, CP932.
std::string ControlText(WindowObject* control);
// Lays out on their widgets the texts set since the last showing. SetControlText stores a
// text at once and leaves the widget to a timer of the event loop, so a text set per file
// of a scan costs a copy and only the last one before a paint is laid out; anything that
// needs the widgets as they are about to look (a grab) calls this first.
void ShowPendingTexts();
// The text a window's widget shows now: a dialog's caption, a control's text after a
// static's line breaks and "&".
QString ShownWindowText(WindowObject* object);

// The tree view's widget for a control being made (controls/treeview.cpp).
QWidget* CreateTreeViewWidget(WindowObject* object, QWidget* parent);

// A message a control class of a later module handles itself (TVM_*, LVM_* ...): true when
// it took the message, with the answer in *result.
using ControlMessageHandler = bool (*)(WindowObject* control, UINT message, WPARAM wParam,
                                       LPARAM lParam, LRESULT* result);
void RegisterControlMessageHandler(WindowKind kind, ControlMessageHandler handler);

// The dialog font of a template, with the fallbacks, at its pixel size.
QFont DialogFont(const std::string& faceUtf8, int points);
// Average character width and height of a font as Windows computes dialog base units.
void FontBaseUnits(const QFont& font, int* baseX, int* baseY);

// Queue helpers used inside the layer.
void PostInternal(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
// Tells the pump that the window system has work (a show, a repaint) to do soon.
void NoteQtWorkPending();
// Tells PeekMessageA that something may wait for it; it answers an empty queue without
// looking while nothing has called this (or posted, or made a paint or Qt work due).
void NotePumpWork();
// The rounds of Qt's event loop run by the queue so far (its timing is tested).
int64_t QtRoundCount();
// Makes a WM_PAINT due for the window: the queue gives it, once however often it was noted,
// when no other message for the window waits, as Windows does.
void NotePaintDue(HWND window);
// Sends the capture window (if any) a mouse message for that screen point, in its client
// coordinates: input that came before the capture was taken, in its order.
void SendCapturedMouse(UINT message, WPARAM keys, int screenX, int screenY);
// Key modifiers of the key message being handled, as Qt reported them at input.
bool ShiftWasDown();
void SetShiftWasDown(bool down);

// Automation hook: runs the callbacks waiting for a dialog of that template when it opens.
void NoteDialogOpened(WindowObject* dialog);
// Runs callbacks queued by NoteDialogOpened; called from the message loop.
bool RunPendingAutomation();
// Whether a callback queued by NoteDialogOpened waits to run.
bool AutomationPending();

// The picture of an icon handle from LoadIconA (empty for others).
QIcon IconFromHandle(HICON icon);
// Delivers a key message that no dialog took to its widget, as the key Qt first reported.
void DeliverDispatchedKey(WindowObject* object, UINT message, WPARAM key);

// A CP932 window text as the widgets show it: the escapes of names outside CP932 decoded to
// their real characters.
QString WindowTextToQString(const std::string& cp932);
// What the user typed into a widget as the program's CP932 text (TypedTextToCp932).
std::string TypedText(const QString& shown);
