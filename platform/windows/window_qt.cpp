// The window side of the layer over Qt 6 Widgets: the Qt application, the handle table,
// the input filter that turns Qt's input into our messages, and the calls on windows.
#include <QAbstractButton>
#include <QAbstractScrollArea>
#include <QApplication>
#include <QCloseEvent>
#include <QFocusEvent>
#include <QFont>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QIcon>
#include <QImage>
#include <QKeyEvent>
#include <QLibraryInfo>
#include <QLocale>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>
#include <QProxyStyle>
#include <QResizeEvent>
#include <QScreen>
#include <QStyleFactory>
#include <QStyleOption>
#include <QTranslator>
#include <QWidget>

#include <algorithm>
#include <unordered_map>

#include "platform/automation_treeview.h"
#include "platform/resources/icons.h"
#include "platform/windows/qt_internal.h"
#include "platform/windows/window_internal.h"


namespace {

std::unordered_map<HWND, WindowObject*>& Handles()
{
    static std::unordered_map<HWND, WindowObject*> table;
    return table;
}

std::unordered_map<const QWidget*, WindowObject*>& WidgetTable()
{
    static std::unordered_map<const QWidget*, WindowObject*> table;
    return table;
}

uintptr_t nextHandle = 0x10010;
HWND focusWindow = nullptr;
HWND foregroundWindow = nullptr;
bool deliveringDispatchedKey = false;

// Icon handles stand for icon resource numbers.
constexpr uintptr_t IconHandleBase = 0x1C000000;

// The window that takes the mouse input (SetCapture), or null.
HWND captureWindow = nullptr;

// Cursor handles stand for the IDC_ numbers of the system's cursors.
constexpr uintptr_t CursorHandleBase = 0x1E000000;
struct SystemCursor {
    uintptr_t number;
    Qt::CursorShape shape;
};
constexpr SystemCursor SystemCursors[] = {
    {32512, Qt::ArrowCursor}, {32513, Qt::IBeamCursor}, {32514, Qt::WaitCursor},
    {32515, Qt::CrossCursor}, {32648, Qt::ForbiddenCursor},
};
const HCURSOR ArrowCursor = reinterpret_cast<HCURSOR>(CursorHandleBase + SystemCursors[0].number);
HCURSOR currentCursor = ArrowCursor;
int cursorDisplayCount = 0;
bool cursorOverridden = false;  // the shape SetCursor or ShowCursor set lies over the windows'

// The client area of a window: a tree view's is inside its frame and scroll bars, as on
// Windows; other windows' is the widget itself.
QWidget* ClientWidget(WindowObject* object)
{
    if (object->kind == WindowKind::TreeView)
        if (auto* area = qobject_cast<QAbstractScrollArea*>(object->widget))
            return area->viewport();
    return object->widget;
}

QPoint ClientOrigin(WindowObject* object)
{
    QWidget* client = ClientWidget(object);
    if (client->isWindow())
        return client->geometry().topLeft();
    return client->mapToGlobal(QPoint(0, 0));
}

LPARAM PointParam(const QPoint& point)
{
    return MAKELPARAM(static_cast<short>(point.x()), static_cast<short>(point.y()));
}

// The mouse message of a Qt mouse event under capture; WM_NULL for one we do not tell.
UINT CapturedMessage(const QMouseEvent* event)
{
    bool left = event->button() == Qt::LeftButton;
    bool right = event->button() == Qt::RightButton;
    switch (event->type()) {
    case QEvent::MouseMove: return WM_MOUSEMOVE;
    case QEvent::MouseButtonPress: return left ? WM_LBUTTONDOWN : right ? WM_RBUTTONDOWN : WM_NULL;
    case QEvent::MouseButtonRelease: return left ? WM_LBUTTONUP : right ? WM_RBUTTONUP : WM_NULL;
    case QEvent::MouseButtonDblClick: return left ? WM_LBUTTONDBLCLK : WM_NULL;
    default: return WM_NULL;
    }
}

WPARAM MouseKeys(const QMouseEvent* event)
{
    WPARAM keys = 0;
    if (event->buttons() & Qt::LeftButton)
        keys |= MK_LBUTTON;
    if (event->buttons() & Qt::RightButton)
        keys |= MK_RBUTTON;
    if (event->buttons() & Qt::MiddleButton)
        keys |= MK_MBUTTON;
    if (event->modifiers() & Qt::ShiftModifier)
        keys |= MK_SHIFT;
    if (event->modifiers() & Qt::ControlModifier)
        keys |= MK_CONTROL;
    return keys;
}

// The system cursor of a handle, or null.
const SystemCursor* FindSystemCursor(HCURSOR cursor)
{
    for (const SystemCursor& known : SystemCursors)
        if (reinterpret_cast<uintptr_t>(cursor) == CursorHandleBase + known.number)
            return &known;
    return nullptr;
}

// Shows the cursor SetCursor and ShowCursor ask for over every window of ours.
void ApplyCursor()
{
    EnsureQtApplication();
    const SystemCursor* shown = FindSystemCursor(currentCursor);
    QCursor shape(cursorDisplayCount < 0 || !shown ? Qt::BlankCursor : shown->shape);
    if (cursorOverridden) {
        QGuiApplication::changeOverrideCursor(shape);
    } else {
        QGuiApplication::setOverrideCursor(shape);
        cursorOverridden = true;
    }
}

// A mouse move without capture gives the windows their own cursors back, as WM_SETCURSOR
// does on Windows; a hidden cursor stays hidden.
void WindowsCursorsBack()
{
    if (!cursorOverridden || cursorDisplayCount < 0)
        return;
    QGuiApplication::restoreOverrideCursor();
    cursorOverridden = false;
    currentCursor = ArrowCursor;
}

bool IsMouseEvent(QEvent::Type type)
{
    return type == QEvent::MouseButtonPress || type == QEvent::MouseButtonRelease ||
           type == QEvent::MouseButtonDblClick || type == QEvent::MouseMove;
}

// Turns Qt's input into what a Win32 dialog sees: mouse input under capture goes to the
// capture window as mouse messages, input to a disabled dialog is dropped,
// Esc, Enter and Tab become WM_KEYDOWN in our queue (so IsDialogMessageA handles them),
// the close box becomes WM_CLOSE, and focus changes are tracked for GetFocus.
class InputFilter : public QObject {
public:
    bool eventFilter(QObject* target, QEvent* event) override
    {
        if (!target->isWidgetType())
            return false;
        QWidget* widget = static_cast<QWidget*>(target);
        switch (event->type()) {
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseButtonDblClick:
        case QEvent::MouseMove:
        case QEvent::Wheel:
        case QEvent::ContextMenu:
        case QEvent::KeyPress:
        case QEvent::KeyRelease:
        case QEvent::ShortcutOverride:
            return UserInput(widget, event);
        case QEvent::Close:
            return CloseBox(widget, event);
        case QEvent::Resize: {
            // A sizeable dialog lays its controls out again on WM_SIZE (the new client size).
            auto found = WidgetTable().find(widget);
            if (found != WidgetTable().end() && found->second->kind == WindowKind::Dialog &&
                (found->second->style & WS_THICKFRAME)) {
                QSize size = static_cast<QResizeEvent*>(event)->size();
                SendMessageA(found->second->handle, WM_SIZE, SIZE_RESTORED, MAKELPARAM(size.width(), size.height()));
            }
            return false;
        }
        case QEvent::FocusIn: {
            auto found = WidgetTable().find(widget);
            if (found != WidgetTable().end())
                focusWindow = found->second->handle;
            return false;
        }
        case QEvent::Paint: {
            // A dialog being painted is due a WM_PAINT, as a Windows dialog with an update
            // region is; the program's drawing on its controls follows the widgets' own.
            auto found = WidgetTable().find(widget);
            if (found != WidgetTable().end() && found->second->kind == WindowKind::Dialog)
                NotePaintDue(found->second->handle);
            return false;
        }
        default:
            return false;
        }
    }

private:
    // The mouse and the keys: true when the event is taken here (captured, for a disabled
    // dialog, or a dialog key posted as WM_KEYDOWN), false to let the widget have it.
    static bool UserInput(QWidget* widget, QEvent* event)
    {
        if (captureWindow && IsMouseEvent(event->type())) {
            // Under capture the mouse input is the capture window's, wherever it went.
            auto* mouse = static_cast<QMouseEvent*>(event);
            UINT message = CapturedMessage(mouse);
            WindowObject* capture = FindWindowObject(captureWindow);
            if (capture && message != WM_NULL)
                PostInternal(captureWindow, message, MouseKeys(mouse),
                             PointParam(mouse->globalPosition().toPoint() - ClientOrigin(capture)));
            return true;
        }
        if (event->type() == QEvent::MouseMove)
            WindowsCursorsBack();
        WindowObject* object = WindowFromWidget(widget);
        if (!object)
            return false;
        WindowObject* dialog = DialogOf(object);
        if (dialog && (dialog->style & WS_DISABLED))
            return true;
        if (event->type() != QEvent::KeyPress && event->type() != QEvent::KeyRelease)
            return false;
        if (deliveringDispatchedKey)
            return false;
        auto* key = static_cast<QKeyEvent*>(event);
        int vk = 0;
        switch (key->key()) {
        case Qt::Key_Escape: vk = VK_ESCAPE; break;
        case Qt::Key_Return:
        case Qt::Key_Enter: vk = VK_RETURN; break;
        case Qt::Key_Tab:
        case Qt::Key_Backtab: vk = VK_TAB; break;
        default: return false;
        }
        if (event->type() == QEvent::KeyPress) {
            bool shift = (key->modifiers() & Qt::ShiftModifier) || key->key() == Qt::Key_Backtab;
            SetShiftWasDown(shift);
            PostInternal(object->handle, WM_KEYDOWN, vk, 1);
        }
        return true;
    }

    // The close box: Windows sends WM_CLOSE, which a dialog turns into IDCANCEL.
    static bool CloseBox(QWidget* widget, QEvent* event)
    {
        auto found = WidgetTable().find(widget);
        if (found == WidgetTable().end() || found->second->kind != WindowKind::Dialog)
            return false;
        WindowObject* dialog = found->second;
        if (dialog->destroying)
            return false;
        event->ignore();
        if (!(dialog->style & WS_DISABLED))
            PostInternal(dialog->handle, WM_CLOSE, 0, 0);
        return true;
    }
};

InputFilter* inputFilter = nullptr;

// Fusion with the small check marks and narrow gaps of a Windows desktop, so that texts
// laid out for its controls fit.
class DesktopStyle : public QProxyStyle {
public:
    DesktopStyle() : QProxyStyle(QStyleFactory::create("Fusion")) {}
    int pixelMetric(PixelMetric metric, const QStyleOption* option, const QWidget* widget) const override
    {
        switch (metric) {
        case PM_IndicatorWidth:
        case PM_IndicatorHeight:
        case PM_ExclusiveIndicatorWidth:
        case PM_ExclusiveIndicatorHeight: return 13;
        case PM_CheckBoxLabelSpacing:
        case PM_RadioButtonLabelSpacing: return 4;
        case PM_ButtonMargin: return 4;
        default: return QProxyStyle::pixelMetric(metric, option, widget);
        }
    }
    // Qt's raster engine hands a fill of 96 spans or more (a gradient's rows, a tinted
    // line's pixels) to its thread pool and waits for it, which costs far more than the
    // few pixels of a scroll bar and makes each repaint wait on other threads. A long
    // scroll bar is drawn in short bands along its length, each into an image of its own,
    // and the bands are copied to the window: the same pixels (but for a rounding step
    // in an antialiased corner), filled on this thread.
    void drawComplexControl(ComplexControl control, const QStyleOptionComplex* option, QPainter* painter,
                            const QWidget* widget) const override
    {
        constexpr int BandDevicePixels = 32;  // a band's pixels and outline stay below Qt's 96
        const QRect area = option->rect;
        const qreal ratio = painter->device()->devicePixelRatioF();
        const int bandSize = std::max(1, static_cast<int>(BandDevicePixels / ratio));
        const bool across = area.width() > area.height();  // a horizontal bar: bands side by side
        const int length = across ? area.width() : area.height();
        if (control != CC_ScrollBar || length <= bandSize) {
            QProxyStyle::drawComplexControl(control, option, painter, widget);
            return;
        }
        const QSize bandArea = across ? QSize(bandSize, area.height()) : QSize(area.width(), bandSize);
        QImage band(bandArea * ratio, QImage::Format_ARGB32_Premultiplied);
        band.setDevicePixelRatio(ratio);
        for (int start = 0; start < length; start += bandSize) {
            const QPoint at = area.topLeft() + (across ? QPoint(start, 0) : QPoint(0, start));
            band.fill(Qt::transparent);
            {
                QPainter bandPainter(&band);
                bandPainter.translate(-at);
                QProxyStyle::drawComplexControl(control, option, &bandPainter, widget);
            }
            const int shown = qRound(std::min(bandSize, length - start) * ratio);
            painter->drawImage(at, band, across ? QRect(0, 0, shown, band.height()) : QRect(0, 0, band.width(), shown));
        }
    }
};

// Brings a window to the front and activates it, where the platform has a front.
void RaiseWindow(QWidget* window)
{
    static const bool headless = QGuiApplication::platformName() == "offscreen" ||
                                 QGuiApplication::platformName() == "minimal";
    if (!headless)
        window->raise();
    window->activateWindow();
}

QRect WindowScreenRect(WindowObject* object)
{
    QWidget* widget = object->widget;
    if (widget->isWindow())
        return widget->geometry();
    return QRect(widget->mapToGlobal(QPoint(0, 0)), widget->size());
}

QtMessageHandler previousHandler = nullptr;

// The headless platforms say for every fixed-size window that they cannot pass size hints
// on; that is expected and only clutters the output.
void FilterQtMessages(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    if (message.startsWith("This plugin does not support"))
        return;
    if (previousHandler)
        previousHandler(type, context, message);
}

}  // namespace

void EnsureQtApplication()
{
    if (QCoreApplication::instance())
        return;
    previousHandler = qInstallMessageHandler(FilterQtMessages);
    static int argc = 1;
    static char name[] = "tomelog";
    static char* argv[] = {name, nullptr};
    // One look on every desktop and offscreen, so layouts and screenshots agree.
    QApplication::setStyle(new DesktopStyle);
    auto* application = new QApplication(argc, argv);
    application->setQuitOnLastWindowClosed(false);
    // The program speaks Japanese whatever the desktop's language: what Qt draws itself (the
    // folder chooser, an edit box's menu) takes Qt's own Japanese translation and formats.
    QLocale::setDefault(QLocale(QLocale::Japanese, QLocale::Japan));
    auto* translator = new QTranslator(application);
    if (translator->load(QLocale(), QStringLiteral("qtbase"), QStringLiteral("_"),
                         QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        application->installTranslator(translator);
    application->setFont(DialogFont("ＭＳ Ｐゴシック", 9));
    inputFilter = new InputFilter;
    application->installEventFilter(inputFilter);
    // Windows takes the capture away when the program stops being the active one.
    QObject::connect(application, &QGuiApplication::applicationStateChanged, inputFilter,
                     [](Qt::ApplicationState state) {
                         if (state != Qt::ApplicationActive && captureWindow)
                             ReleaseCapture();
                     });
}

QWidget* WidgetFromHwnd(HWND window)
{
    if (!window)
        return nullptr;
    auto found = Handles().find(window);
    return found == Handles().end() ? nullptr : found->second->widget;
}

namespace {

// The two windows found last, newest first: a fill sends tens of thousands of messages to
// one control in a row, and a scan sets a dialog's control text per file, which finds the
// dialog, then the control. Only registering and unregistering change the table, and both
// forget them.
struct FoundWindow {
    HWND handle = nullptr;
    WindowObject* object = nullptr;
};
FoundWindow lastFound[2];

void ForgetLastFound()
{
    lastFound[0] = lastFound[1] = FoundWindow();
}

}  // namespace

WindowObject* FindWindowObject(HWND window)
{
    if (window && window == lastFound[0].handle)
        return lastFound[0].object;
    if (window && window == lastFound[1].handle) {
        std::swap(lastFound[0], lastFound[1]);
        return lastFound[0].object;
    }
    auto found = window ? Handles().find(window) : Handles().end();
    if (found == Handles().end()) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return nullptr;
    }
    lastFound[1] = lastFound[0];
    lastFound[0] = FoundWindow{window, found->second};
    return found->second;
}

WindowObject* WindowFromWidget(const QWidget* widget)
{
    for (const QWidget* w = widget; w; w = w->parentWidget()) {
        auto found = WidgetTable().find(w);
        if (found != WidgetTable().end())
            return found->second;
        if (w->isWindow())
            return nullptr;  // a window that is not ours (a message box): stop here
    }
    return nullptr;
}

HWND RegisterWindowObject(WindowObject* object)
{
    object->handle = reinterpret_cast<HWND>(nextHandle);
    nextHandle += 4;
    ForgetLastFound();
    Handles()[object->handle] = object;
    if (object->widget)
        WidgetTable()[object->widget] = object;
    return object->handle;
}

void UnregisterWindowObject(WindowObject* object)
{
    ForgetLastFound();
    Handles().erase(object->handle);
    if (object->widget)
        WidgetTable().erase(object->widget);
    if (focusWindow == object->handle)
        focusWindow = nullptr;
    if (foregroundWindow == object->handle)
        foregroundWindow = nullptr;
    if (captureWindow == object->handle)
        captureWindow = nullptr;
}

std::vector<WindowObject*> AllDialogs()
{
    std::vector<WindowObject*> dialogs;
    for (auto& entry : Handles())
        if (entry.second->kind == WindowKind::Dialog)
            dialogs.push_back(entry.second);
    return dialogs;
}

WindowObject* DialogOf(WindowObject* object)
{
    if (!object)
        return nullptr;
    return object->kind == WindowKind::Dialog ? object : object->dialog;
}

QFont DialogFont(const std::string& faceUtf8, int points)
{
    QString face = QString::fromUtf8(faceUtf8.data(), static_cast<qsizetype>(faceUtf8.size()));
    QStringList families;
    // The Japanese desktop's proportional and fixed Gothic faces map to IPA's, which keep
    // their metrics; other CJK faces follow in case IPA's are missing, and for the names
    // of other scripts (Hangul, simplified Chinese) and emoji that IPA's do not have.
    if (face == QString::fromUtf8(u8"ＭＳ Ｐゴシック") || face == "MS PGothic" ||
        face == "MS Shell Dlg" || face == "MS Sans Serif" || face.isEmpty())
        families << "IPAPGothic" << "IPAGothic";
    else if (face == QString::fromUtf8(u8"ＭＳ ゴシック") || face == "MS Gothic")
        families << "IPAGothic" << "IPAPGothic";
    else
        families << face << "IPAPGothic";
    families << "Noto Sans CJK JP" << "Noto Sans JP" << "VL PGothic" << "Droid Sans Fallback"
             << "WenQuanYi Zen Hei" << "WenQuanYi Micro Hei" << "Noto Color Emoji" << "Sans Serif";
    QFont font;
    font.setFamilies(families);
    // Points at 96 dots per inch, as a Windows desktop at 100 % has them.
    font.setPixelSize(points > 0 ? (points * 96 + 36) / 72 : 12);
    font.setStyleHint(QFont::SansSerif);
    return font;
}

void FontBaseUnits(const QFont& font, int* baseX, int* baseY)
{
    QFontMetrics metrics(font);
    int width = metrics.horizontalAdvance("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz");
    *baseX = (width + 26) / 52;
    *baseY = metrics.height();
    if (*baseX < 1)
        *baseX = 1;
    if (*baseY < 1)
        *baseY = 1;
}

// Window calls ---------------------------------------------------------------------------

BOOL WINAPI IsWindow(HWND window)
{
    return window && Handles().count(window) ? TRUE : FALSE;
}

BOOL WINAPI DestroyWindow(HWND window)
{
    WindowObject* object = FindWindowObject(window);
    if (!object)
        return FALSE;
    if (object->destroying)
        return TRUE;
    object->destroying = true;
    if (object->kind != WindowKind::Dialog) {
        WindowObject* dialog = object->dialog;
        auto& list = dialog->controls;
        list.erase(std::remove(list.begin(), list.end(), object), list.end());
        UnregisterWindowObject(object);
        delete object->widget;
        delete object;
        return TRUE;
    }
    // Owned windows go first, as Windows destroys them with their owner.
    for (WindowObject* other : AllDialogs())
        if (other->owner == window)
            DestroyWindow(other->handle);
    if (object->proc)
        object->proc(window, WM_DESTROY, 0, 0);
    // Hidden while its controls' objects still live: hiding lays the widgets out once more,
    // and a list asks its control for the texts of its rows.
    object->widget->hide();
    for (WindowObject* control : object->controls) {
        UnregisterWindowObject(control);
        delete control;
    }
    object->controls.clear();
    UnregisterWindowObject(object);
    delete object->widget;
    delete object;
    NoteQtWorkPending();
    return TRUE;
}

BOOL WINAPI ShowWindow(HWND window, int command)
{
    WindowObject* object = FindWindowObject(window);
    if (!object)
        return FALSE;
    QWidget* widget = object->widget;
    BOOL wasVisible = object->kind == WindowKind::Dialog ? widget->isVisible() : !widget->isHidden();
    switch (command) {
    case SW_HIDE:
        widget->hide();
        object->style &= ~static_cast<DWORD>(WS_VISIBLE);
        break;
    case SW_SHOWMINIMIZED:
    case SW_MINIMIZE:
    case SW_SHOWMINNOACTIVE:
        widget->showMinimized();
        object->style |= WS_VISIBLE;
        break;
    case SW_SHOWMAXIMIZED:
        widget->showMaximized();
        object->style |= WS_VISIBLE;
        break;
    default:
        if (widget->isWindow() && (widget->isMinimized() || widget->isMaximized()) &&
            (command == SW_SHOWNORMAL || command == SW_RESTORE || command == SW_SHOWDEFAULT))
            widget->showNormal();
        else
            widget->show();
        object->style |= WS_VISIBLE;
        if (widget->isWindow() && command != SW_SHOWNA && command != SW_SHOWNOACTIVATE) {
            RaiseWindow(widget);
            foregroundWindow = window;
        }
        break;
    }
    NoteQtWorkPending();
    return wasVisible;
}

BOOL WINAPI EnableWindow(HWND window, BOOL enable)
{
    WindowObject* object = FindWindowObject(window);
    if (!object)
        return FALSE;
    BOOL wasDisabled = (object->style & WS_DISABLED) ? TRUE : FALSE;
    if (enable)
        object->style &= ~static_cast<DWORD>(WS_DISABLED);
    else
        object->style |= WS_DISABLED;
    // A disabled dialog keeps its controls' look and repaints; the input filter drops its
    // input.
    if (object->kind == WindowKind::Dialog)
        return wasDisabled;
    object->widget->setEnabled(enable != FALSE);
    if (!enable && focusWindow == window)
        focusWindow = nullptr;
    NoteQtWorkPending();
    return wasDisabled;
}

BOOL WINAPI IsWindowEnabled(HWND window)
{
    WindowObject* object = FindWindowObject(window);
    if (!object)
        return FALSE;
    return (object->style & WS_DISABLED) ? FALSE : TRUE;
}

BOOL WINAPI IsWindowVisible(HWND window)
{
    WindowObject* object = FindWindowObject(window);
    if (!object)
        return FALSE;
    return object->widget->isVisible() ? TRUE : FALSE;
}

HWND WINAPI SetFocus(HWND window)
{
    HWND previous = focusWindow;
    if (!window) {
        focusWindow = nullptr;
        return previous;
    }
    WindowObject* object = FindWindowObject(window);
    if (!object)
        return nullptr;
    if (object->kind != WindowKind::Dialog && (object->style & WS_DISABLED))
        return nullptr;
    focusWindow = window;
    object->widget->setFocus(Qt::OtherFocusReason);
    // The widget's FocusIn (if Qt delivers one now) points at the same window.
    focusWindow = window;
    return previous;
}

HWND WINAPI GetFocus()
{
    return focusWindow;
}

BOOL WINAPI SetForegroundWindow(HWND window)
{
    WindowObject* object = FindWindowObject(window);
    if (!object)
        return FALSE;
    RaiseWindow(object->widget->window());
    WindowObject* dialog = DialogOf(object);
    foregroundWindow = dialog ? dialog->handle : window;
    return TRUE;
}

HWND WINAPI GetForegroundWindow()
{
    return foregroundWindow;
}

HWND WINAPI GetParent(HWND window)
{
    WindowObject* object = FindWindowObject(window);
    if (!object)
        return nullptr;
    if (object->kind == WindowKind::Dialog)
        return object->owner;
    return object->dialog->handle;
}

BOOL WINAPI SetWindowTextA(HWND window, LPCSTR text)
{
    WindowObject* object = FindWindowObject(window);
    if (!object)
        return FALSE;
    const char* bytes = text ? text : "";
    if (object->kind == WindowKind::Dialog) {
        object->text = bytes;
        object->widget->setWindowTitle(WindowTextToQString(object->text));
        return TRUE;
    }
    SetControlText(object, bytes);  // stored now, laid out by the event loop
    return TRUE;
}

namespace {

std::string WindowText(WindowObject* object)
{
    return object->kind == WindowKind::Dialog ? object->text : ControlText(object);
}

}  // namespace

int WINAPI GetWindowTextA(HWND window, LPSTR buffer, int size)
{
    if (buffer && size > 0)
        buffer[0] = 0;
    WindowObject* object = FindWindowObject(window);
    if (!object || !buffer || size <= 0)
        return 0;
    std::string text = WindowText(object);
    size_t count = std::min(text.size(), static_cast<size_t>(size - 1));
    text.copy(buffer, count);
    buffer[count] = 0;
    return static_cast<int>(count);
}

int WINAPI GetWindowTextLengthA(HWND window)
{
    WindowObject* object = FindWindowObject(window);
    if (!object)
        return 0;
    return static_cast<int>(WindowText(object).size());
}

// Top-level windows report their client area as their frame: the window manager's
// decoration lies outside what the layer reports, so a rectangle read from GetWindowRect
// and given back to MoveWindow keeps the window exactly where it is.
BOOL WINAPI MoveWindow(HWND window, int x, int y, int width, int height, BOOL repaint)
{
    WindowObject* object = FindWindowObject(window);
    if (!object)
        return FALSE;
    QWidget* widget = object->widget;
    width = std::max(width, 0);
    height = std::max(height, 0);
    if (widget->isWindow() && widget->minimumSize() == widget->maximumSize())
        widget->setFixedSize(width, height);  // a window the user cannot size: still ours to size
    widget->setGeometry(x, y, width, height);
    if (repaint)
        widget->update();
    NoteQtWorkPending();
    return TRUE;
}

BOOL WINAPI GetWindowRect(HWND window, LPRECT rect)
{
    WindowObject* object = FindWindowObject(window);
    if (!object || !rect) {
        if (object)
            SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    QRect r = WindowScreenRect(object);
    *rect = RECT{r.left(), r.top(), r.left() + r.width(), r.top() + r.height()};
    return TRUE;
}

BOOL WINAPI GetClientRect(HWND window, LPRECT rect)
{
    WindowObject* object = FindWindowObject(window);
    if (!object || !rect) {
        if (object)
            SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    QWidget* client = ClientWidget(object);
    *rect = RECT{0, 0, client->width(), client->height()};
    return TRUE;
}

BOOL WINAPI ClientToScreen(HWND window, POINT* point)
{
    WindowObject* object = FindWindowObject(window);
    if (!object || !point)
        return FALSE;
    QPoint origin = ClientOrigin(object);
    point->x += origin.x();
    point->y += origin.y();
    return TRUE;
}

BOOL WINAPI ScreenToClient(HWND window, POINT* point)
{
    WindowObject* object = FindWindowObject(window);
    if (!object || !point)
        return FALSE;
    QPoint origin = ClientOrigin(object);
    point->x -= origin.x();
    point->y -= origin.y();
    return TRUE;
}

BOOL WINAPI InvalidateRect(HWND window, const RECT*, BOOL)
{
    WindowObject* object = FindWindowObject(window);
    if (!object)
        return FALSE;
    object->widget->update();
    // A list or tree draws its rows in its viewport, which repaints on its own.
    if (auto* area = qobject_cast<QAbstractScrollArea*>(object->widget))
        area->viewport()->update();
    NoteQtWorkPending();
    return TRUE;
}

BOOL WINAPI UpdateWindow(HWND window)
{
    WindowObject* object = FindWindowObject(window);
    if (!object)
        return FALSE;
    if (object->widget->isVisible())
        object->widget->repaint();
    return TRUE;
}

LONG_PTR WINAPI GetWindowLongPtrA(HWND window, int index)
{
    WindowObject* object = FindWindowObject(window);
    if (!object)
        return 0;
    bool dialog = object->kind == WindowKind::Dialog;
    switch (index) {
    case GWL_STYLE: return static_cast<LONG_PTR>(object->style);
    case GWL_EXSTYLE: return static_cast<LONG_PTR>(object->exStyle);
    case GWLP_ID: return object->id;
    case GWLP_USERDATA: return object->user;
    default: break;
    }
    if (dialog && index == DWLP_MSGRESULT)
        return object->msgResult;
    if (dialog && index == DWLP_USER)
        return object->user;
    if (dialog && index == DWLP_DLGPROC)
        return reinterpret_cast<LONG_PTR>(object->proc);
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
}

LONG_PTR WINAPI SetWindowLongPtrA(HWND window, int index, LONG_PTR value)
{
    WindowObject* object = FindWindowObject(window);
    if (!object)
        return 0;
    bool dialog = object->kind == WindowKind::Dialog;
    LONG_PTR previous = 0;
    if (index == GWLP_USERDATA || (dialog && index == DWLP_USER)) {
        previous = object->user;
        object->user = value;
    } else if (dialog && index == DWLP_MSGRESULT) {
        previous = object->msgResult;
        object->msgResult = value;
    } else if (index == GWLP_ID && !dialog) {
        previous = object->id;
        object->id = static_cast<int>(value);
    } else {
        // Changing styles, procedures and the like is not part of the subset.
        SetLastError(ERROR_CALL_NOT_IMPLEMENTED);
        return 0;
    }
    return previous;
}

int WINAPI GetSystemMetrics(int index)
{
    EnsureQtApplication();
    QScreen* screen = QGuiApplication::primaryScreen();
    QRect area = screen ? screen->geometry() : QRect(0, 0, 800, 600);
    switch (index) {
    case SM_CXSCREEN: return area.width();
    case SM_CYSCREEN: return area.height();
    // Our windows report no frame of their own (see MoveWindow).
    case SM_CYCAPTION:
    case SM_CXBORDER:
    case SM_CYBORDER:
    case SM_CXDLGFRAME:
    case SM_CYDLGFRAME:
    case SM_CXFRAME:
    case SM_CYFRAME: return 0;
    // Small icons are drawn at 16 x 16, the size of a desktop at 100 %.
    case SM_CXSMICON:
    case SM_CYSMICON: return 16;
    default: return 0;
    }
}

HICON WINAPI LoadIconA(HINSTANCE, LPCSTR name)
{
    if (!name || !IS_INTRESOURCE(name)) {
        SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
        return nullptr;
    }
    uintptr_t number = reinterpret_cast<uintptr_t>(name);
    EnsureQtApplication();
    if (IconImage(static_cast<int>(number), 16).isNull()) {
        SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
        return nullptr;
    }
    return reinterpret_cast<HICON>(IconHandleBase + number);
}

HWND WINAPI SetCapture(HWND window)
{
    if (!FindWindowObject(window))
        return nullptr;
    HWND previous = captureWindow;
    captureWindow = window;
    if (previous && previous != window)
        SendMessageA(previous, WM_CAPTURECHANGED, 0, reinterpret_cast<LPARAM>(window));
    return previous;
}

BOOL WINAPI ReleaseCapture()
{
    HWND previous = captureWindow;
    captureWindow = nullptr;
    if (previous && IsWindow(previous))
        SendMessageA(previous, WM_CAPTURECHANGED, 0, 0);
    return TRUE;
}

HWND WINAPI GetCapture()
{
    return captureWindow;
}

void SendCapturedMouse(UINT message, WPARAM keys, int screenX, int screenY)
{
    WindowObject* capture = captureWindow ? FindWindowObject(captureWindow) : nullptr;
    if (capture)
        SendMessageA(captureWindow, message, keys, PointParam(QPoint(screenX, screenY) - ClientOrigin(capture)));
}

HCURSOR WINAPI LoadCursorA(HINSTANCE instance, LPCSTR name)
{
    auto cursor = reinterpret_cast<HCURSOR>(CursorHandleBase + reinterpret_cast<uintptr_t>(name));
    if (instance || !name || !IS_INTRESOURCE(name) || !FindSystemCursor(cursor)) {
        SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
        return nullptr;
    }
    return cursor;
}

HCURSOR WINAPI SetCursor(HCURSOR cursor)
{
    if (cursor && !FindSystemCursor(cursor)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    HCURSOR previous = currentCursor;
    currentCursor = cursor;
    ApplyCursor();
    return previous;
}

HCURSOR WINAPI GetCursor()
{
    return currentCursor;
}

int WINAPI ShowCursor(BOOL show)
{
    cursorDisplayCount += show ? 1 : -1;
    ApplyCursor();
    return cursorDisplayCount;
}

// The cursor the windows show now for automation: the IDC_ number SetCursor put over them,
// 0 when they show their own, -1 when it is hidden.
int ShownCursorNumber()
{
    if (!cursorOverridden)
        return 0;
    if (cursorDisplayCount < 0 || !currentCursor)
        return -1;
    return static_cast<int>(reinterpret_cast<uintptr_t>(currentCursor) - CursorHandleBase);
}

// The picture of an icon handle, for WM_SETICON; an empty icon when icons are not built in.
QIcon IconFromHandle(HICON icon)
{
    uintptr_t value = reinterpret_cast<uintptr_t>(icon);
    if (value <= IconHandleBase || value > IconHandleBase + 0xFFFF)
        return QIcon();
    int number = static_cast<int>(value - IconHandleBase);
    // The doubled sizes are for a desktop at a scale of 2, whose task bar asks for them.
    QIcon result;
    for (int size : {16, 32, 64}) {
        QImage image = IconImage(number, size);
        if (!image.isNull())
            result.addPixmap(QPixmap::fromImage(image));
    }
    return result;
}

// Delivers a key message that no dialog took to its widget, as the key Qt first reported.
void DeliverDispatchedKey(WindowObject* object, UINT message, WPARAM key)
{
    Qt::Key qtKey = Qt::Key_unknown;
    switch (key) {
    case VK_ESCAPE: qtKey = Qt::Key_Escape; break;
    case VK_RETURN: qtKey = Qt::Key_Return; break;
    case VK_TAB: qtKey = ShiftWasDown() ? Qt::Key_Backtab : Qt::Key_Tab; break;
    default: return;
    }
    QKeyEvent event(message == WM_KEYUP ? QEvent::KeyRelease : QEvent::KeyPress, qtKey,
                    ShiftWasDown() ? Qt::ShiftModifier : Qt::NoModifier);
    deliveringDispatchedKey = true;
    QCoreApplication::sendEvent(object->widget, &event);
    deliveringDispatchedKey = false;
}
