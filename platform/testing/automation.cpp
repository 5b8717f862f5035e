// Test automation of the window layer: dialog-open callbacks and input made as a user's.
#include <QAbstractButton>
#include <QApplication>
#include <QCloseEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPixmap>
#include <QWidget>

#include <deque>
#include <map>

#include "platform/automation.h"
#include "platform/windows/qt_internal.h"
#include "platform/windows/window_internal.h"

namespace {

// Callbacks queue up per template name, oldest first: two registered for the same name serve the
// first and the second opening of that dialog, one each. An entry leaves here for Ready when its
// dialog opens.
std::map<std::string, std::deque<std::function<void(HWND)>>>& Waiting()
{
    static std::map<std::string, std::deque<std::function<void(HWND)>>> waiting;
    return waiting;
}

// Callbacks whose dialog has opened, to run at the loop's next turn.
std::deque<std::pair<HWND, std::function<void(HWND)>>>& Ready()
{
    static std::deque<std::pair<HWND, std::function<void(HWND)>>> ready;
    return ready;
}

// Set by OnDialogOpen and cleared only by ClearDialogCallbacks, so it stays true after the queues
// have drained. It just spares NoteDialogOpened the lookup while nothing was ever registered.
bool anyWaiting = false;

// A dialog's keys go to its focused control; a control takes its own.
QWidget* FocusTarget(WindowObject* object)
{
    if (object->kind == WindowKind::Dialog) {
        HWND focus = GetFocus();
        WindowObject* focused = IsWindow(focus) ? FindWindowObject(focus) : nullptr;
        // The focus may lie in another dialog or nowhere; the keys then go to this dialog's own
        // widget, never to a stranger's control.
        if (focused && DialogOf(focused) == object)
            return focused->widget;
    }
    return object->widget;
}

// Presses and releases a key on the widget; both go through the input filter as a user's do.
void SendKeyStroke(QWidget* widget, Qt::Key key, Qt::KeyboardModifiers modifiers, const QString& text)
{
    QKeyEvent press(QEvent::KeyPress, key, modifiers, text);
    QKeyEvent release(QEvent::KeyRelease, key, modifiers, text);
    QApplication::sendEvent(widget, &press);
    QApplication::sendEvent(widget, &release);
}

}  // namespace

// Hands over at most one callback per opening and does not call it here: it moves from Waiting to
// Ready with the dialog's handle, and RunPendingAutomation calls it later.
void NoteDialogOpened(WindowObject* dialog)
{
    if (!anyWaiting)
        return;
    auto found = Waiting().find(dialog->templateName);
    if (found == Waiting().end() || found->second.empty())
        return;
    Ready().emplace_back(dialog->handle, std::move(found->second.front()));
    found->second.pop_front();
    NotePumpWork();
}

bool AutomationPending()
{
    return !Ready().empty();
}

// Runs one callback at most. True means an entry was taken from the queue, even if its dialog had
// gone by then and the callback was dropped uncalled.
bool RunPendingAutomation()
{
    if (Ready().empty())
        return false;
    // Taken out of the queue before the call, because the callback may itself open dialogs, run a
    // message loop or clear the queues.
    auto [handle, callback] = std::move(Ready().front());
    Ready().pop_front();
    if (IsWindow(handle))
        callback(handle);
    return true;
}

void OnDialogOpen(const char* templateName, std::function<void(HWND)> callback)
{
    Waiting()[templateName ? templateName : ""].push_back(std::move(callback));
    anyWaiting = true;
}

void ClearDialogCallbacks()
{
    Waiting().clear();
    Ready().clear();
    anyWaiting = false;
}

bool ClickControl(HWND dialog, int id)
{
    HWND control = GetDlgItem(dialog, id);
    WindowObject* object = control ? FindWindowObject(control) : nullptr;
    if (!object)
        return false;
    QWidget* widget = object->widget;
    // The middle of the control: one 80 by 24 is hit at (40, 12).
    QPointF local(widget->width() / 2.0, widget->height() / 2.0);
    QPointF global = widget->mapToGlobal(local);
    QMouseEvent press(QEvent::MouseButtonPress, local, global, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    // A release names the left button as its cause but no longer as held, hence NoButton where the
    // press has LeftButton.
    QMouseEvent release(QEvent::MouseButtonRelease, local, global, Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(widget, &press);
    QApplication::sendEvent(widget, &release);
    return true;
}

bool TypeText(HWND control, const std::string& utf8Text)
{
    WindowObject* object = FindWindowObject(control);
    if (!object)
        return false;
    QString text = QString::fromUtf8(utf8Text.data(), static_cast<qsizetype>(utf8Text.size()));
    // Chosen once for the whole text, so a character that moves the focus does not divert those
    // after it.
    QWidget* widget = FocusTarget(object);
    // One key per character: a character above U+FFFF is one key giving both its halves.
    for (qsizetype i = 0; i < text.size(); ++i) {
        // For "A" followed by U+20BB7 the text holds three units: "A" goes alone at 0, then both
        // halves go together at 1, and i skips the second half.
        qsizetype length = text[i].isHighSurrogate() && i + 1 < text.size() ? 2 : 1;
        SendKeyStroke(widget, Qt::Key_unknown, Qt::NoModifier, text.mid(i, length));
        i += length - 1;
    }
    return true;
}

bool PressKey(HWND window, int virtualKey, bool shift)
{
    WindowObject* object = FindWindowObject(window);
    if (!object)
        return false;
    Qt::Key key = Qt::Key_unknown;
    QString text;
    switch (virtualKey) {
    case VK_ESCAPE: key = Qt::Key_Escape; text = QString(QChar(0x1B)); break;
    case VK_RETURN: key = Qt::Key_Return; text = "\r"; break;
    // Qt reports Shift+Tab as a key of its own, Backtab; the shift modifier is still sent with it.
    case VK_TAB: key = shift ? Qt::Key_Backtab : Qt::Key_Tab; text = "\t"; break;
    case VK_SPACE: key = Qt::Key_Space; text = " "; break;
    case VK_BACK: key = Qt::Key_Backspace; break;
    case VK_DELETE: key = Qt::Key_Delete; break;
    case VK_LEFT: key = Qt::Key_Left; break;
    case VK_RIGHT: key = Qt::Key_Right; break;
    case VK_UP: key = Qt::Key_Up; break;
    case VK_DOWN: key = Qt::Key_Down; break;
    case VK_HOME: key = Qt::Key_Home; break;
    case VK_END: key = Qt::Key_End; break;
    case VK_F1: key = Qt::Key_F1; break;
    case VK_F2: key = Qt::Key_F2; break;
    // An unlisted key sends nothing, and the caller finds the reason in GetLastError.
    default: SetLastError(ERROR_INVALID_PARAMETER); return false;
    }
    SendKeyStroke(FocusTarget(object), key, shift ? Qt::ShiftModifier : Qt::NoModifier, text);
    return true;
}

// The close event goes straight to the widget instead of through QWidget::close, so nothing here
// hides it: what follows is up to the widget's handler. True says only that the event was
// delivered.
bool PressCloseBox(HWND dialog)
{
    WindowObject* object = FindWindowObject(dialog);
    if (!object || object->kind != WindowKind::Dialog)
        return false;
    QCloseEvent event;
    QApplication::sendEvent(object->widget, &event);
    return true;
}

// A window that is gone gives an empty text, the same as one that shows nothing.
std::u16string ShownText(HWND window)
{
    WindowObject* object = IsWindow(window) ? FindWindowObject(window) : nullptr;
    return object ? ShownWindowText(object).toStdU16String() : std::u16string();
}

void ProcessPendingMessages()
{
    MSG msg;
    while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
        // A message may name no window, or one destroyed since it was posted; object is then null
        // and DialogOf is asked with null.
        WindowObject* object = msg.hwnd && IsWindow(msg.hwnd) ? FindWindowObject(msg.hwnd) : nullptr;
        WindowObject* dialog = DialogOf(object);
        // What the dialog took as its own key handling must not be dispatched a second time.
        if (dialog && IsDialogMessageA(dialog->handle, &msg))
            continue;
        TranslateMessage(&msg);
        DispatchMessageA(&msg);
    }
}

bool GrabWindowToPng(HWND window, const std::string& posixPath)
{
    WindowObject* object = FindWindowObject(window);
    if (!object)
        return false;
    // Comes before the grab, since whatever it changes on screen would otherwise be missing from
    // the picture.
    ShowPendingTexts();
    QPixmap picture = object->widget->grab();
    return picture.save(QString::fromStdString(posixPath), "PNG");
}
