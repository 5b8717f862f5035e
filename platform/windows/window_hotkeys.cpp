// Hot keys: keys that reach a window of ours as WM_HOTKEY wherever the keyboard focus is,
// while this program is the active application. An application-wide key filter, never a
// grab of the whole desktop.
#include <QApplication>
#include <QKeyEvent>

#include <algorithm>
#include <vector>

#include "platform/windows/qt_internal.h"
#include "platform/windows/window_internal.h"

namespace {

struct HotKey {
    HWND window;
    int id;
    UINT modifiers;  // MOD_ALT, MOD_CONTROL, MOD_SHIFT, MOD_WIN, without MOD_NOREPEAT
    UINT key;        // a virtual key
    bool noRepeat;
};

std::vector<HotKey>& HotKeys()
{
    static std::vector<HotKey> keys;
    return keys;
}

// A destroyed window's hot keys go with it.
void ForgetDeadWindows()
{
    auto& keys = HotKeys();
    keys.erase(std::remove_if(keys.begin(), keys.end(), [](const HotKey& hotKey) { return !IsWindow(hotKey.window); }),
               keys.end());
}

// The virtual key of a Qt key, or 0 for one we do not map.
UINT VirtualKey(int key)
{
    if (key >= Qt::Key_F1 && key <= Qt::Key_F24)
        return VK_F1 + static_cast<UINT>(key - Qt::Key_F1);
    if ((key >= Qt::Key_A && key <= Qt::Key_Z) || (key >= Qt::Key_0 && key <= Qt::Key_9))
        return static_cast<UINT>(key);  // Qt and Win32 both use the ASCII capitals and digits
    switch (key) {
    case Qt::Key_Return:
    case Qt::Key_Enter: return VK_RETURN;
    case Qt::Key_Escape: return VK_ESCAPE;
    case Qt::Key_Tab:
    case Qt::Key_Backtab: return VK_TAB;
    case Qt::Key_Space: return VK_SPACE;
    case Qt::Key_Backspace: return VK_BACK;
    case Qt::Key_Delete: return VK_DELETE;
    case Qt::Key_Home: return VK_HOME;
    case Qt::Key_End: return VK_END;
    case Qt::Key_Left: return VK_LEFT;
    case Qt::Key_Right: return VK_RIGHT;
    case Qt::Key_Up: return VK_UP;
    case Qt::Key_Down: return VK_DOWN;
    default: return 0;
    }
}

UINT Modifiers(const QKeyEvent* event)
{
    Qt::KeyboardModifiers held = event->modifiers();
    UINT modifiers = 0;
    if (held & Qt::AltModifier)
        modifiers |= MOD_ALT;
    if (held & Qt::ControlModifier)
        modifiers |= MOD_CONTROL;
    if ((held & Qt::ShiftModifier) || event->key() == Qt::Key_Backtab)
        modifiers |= MOD_SHIFT;
    if (held & Qt::MetaModifier)
        modifiers |= MOD_WIN;
    return modifiers;
}

// Installed after the window layer's input filter, so it sees keys first: a hot key never
// reaches the focused control or the dialog's Enter and Esc handling.
class HotKeyFilter : public QObject {
public:
    bool eventFilter(QObject* target, QEvent* event) override
    {
        if (event->type() != QEvent::KeyPress && event->type() != QEvent::ShortcutOverride)
            return false;
        if (!target->isWidgetType() || HotKeys().empty())
            return false;
        ForgetDeadWindows();
        auto* key = static_cast<QKeyEvent*>(event);
        UINT virtualKey = VirtualKey(key->key());
        UINT modifiers = Modifiers(key);
        for (const HotKey& hotKey : HotKeys()) {
            if (hotKey.key != virtualKey || hotKey.modifiers != modifiers)
                continue;
            if (event->type() == QEvent::ShortcutOverride) {
                event->accept();  // the key press is ours: no shortcut takes it
                return true;
            }
            if (!(key->isAutoRepeat() && hotKey.noRepeat))
                PostInternal(hotKey.window, WM_HOTKEY, static_cast<WPARAM>(hotKey.id),
                             MAKELPARAM(modifiers, virtualKey));
            NoteQtWorkPending();
            return true;
        }
        return false;
    }
};

HotKeyFilter* hotKeyFilter = nullptr;

}  // namespace

BOOL WINAPI RegisterHotKey(HWND window, int id, UINT modifiers, UINT virtualKey)
{
    if (!FindWindowObject(window))
        return FALSE;
    ForgetDeadWindows();
    UINT plain = modifiers & (MOD_ALT | MOD_CONTROL | MOD_SHIFT | MOD_WIN);
    for (const HotKey& hotKey : HotKeys()) {
        if (hotKey.key == virtualKey && hotKey.modifiers == plain) {
            SetLastError(ERROR_HOTKEY_ALREADY_REGISTERED);
            return FALSE;
        }
    }
    EnsureQtApplication();
    if (!hotKeyFilter) {
        hotKeyFilter = new HotKeyFilter;
        qApp->installEventFilter(hotKeyFilter);
    }
    HotKeys().push_back(HotKey{window, id, plain, virtualKey, (modifiers & MOD_NOREPEAT) != 0});
    return TRUE;
}

BOOL WINAPI UnregisterHotKey(HWND window, int id)
{
    auto& keys = HotKeys();
    auto kept = std::remove_if(keys.begin(), keys.end(), [&](const HotKey& hotKey) {
        return hotKey.window == window && hotKey.id == id;
    });
    if (kept == keys.end()) {
        SetLastError(ERROR_HOTKEY_NOT_REGISTERED);
        return FALSE;
    }
    keys.erase(kept, keys.end());
    return TRUE;
}
