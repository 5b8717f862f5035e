// The thread's message queue: posted messages, the window system's input brought in by
// Qt, and sending and dispatching messages to dialogs and controls.
#include <QCoreApplication>
#include <QEventLoop>

#include <time.h>

#include <algorithm>
#include <chrono>
#include <deque>
#include <vector>

#include "platform/qt_internal.h"
#include "platform/window_internal.h"

namespace {

struct QueuedMessage {
    MSG msg;
    bool shift;
};

std::deque<QueuedMessage>& Queue()
{
    static std::deque<QueuedMessage> queue;
    return queue;
}

// Windows whose WM_PAINT is due, in the order they became due.
std::vector<HWND>& PaintsDue()
{
    static std::vector<HWND> due;
    return due;
}

using Clock = std::chrono::steady_clock;

// Qt is asked for its input at most every few milliseconds when the layer has not asked
// it to do something: a long operation's pump with nothing pending costs a clock read.
// That read happens once per record of a search, so it is the coarse clock (a few
// nanoseconds, a resolution of a few milliseconds): a click still arrives within about
// 15 ms.
constexpr int64_t QtRoundIntervalMs = 10;
int64_t lastQtRoundMs = 0;
bool qtWorkPending = true;
bool shiftWasDown = false;

DWORD TickNow()
{
    return static_cast<DWORD>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                  Clock::now().time_since_epoch()).count());
}

int64_t CoarseMilliseconds()
{
    timespec now = {};
    clock_gettime(CLOCK_MONOTONIC_COARSE, &now);
    return static_cast<int64_t>(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

bool Matches(const MSG& msg, HWND window, UINT first, UINT last)
{
    if (window && msg.hwnd != window) {
        WindowObject* object = FindWindowObject(msg.hwnd);
        if (!object || !object->dialog || object->dialog->handle != window)
            return false;
    }
    if (first == 0 && last == 0)
        return true;
    return msg.message >= first && msg.message <= last;
}

bool TakeMessage(LPMSG msg, HWND window, UINT first, UINT last, UINT remove)
{
    auto& queue = Queue();
    for (auto entry = queue.begin(); entry != queue.end();) {
        // Messages for windows that are gone are dropped, as Windows drops them.
        if (entry->msg.hwnd && !IsWindow(entry->msg.hwnd)) {
            entry = queue.erase(entry);
            continue;
        }
        if (!Matches(entry->msg, window, first, last)) {
            ++entry;
            continue;
        }
        *msg = entry->msg;
        shiftWasDown = entry->shift;
        if (remove & PM_REMOVE)
            queue.erase(entry);
        return true;
    }
    // WM_PAINT comes after every posted message; taking it counts as painting the window.
    auto& due = PaintsDue();
    due.erase(std::remove_if(due.begin(), due.end(), [](HWND w) { return !IsWindow(w); }), due.end());
    for (auto it = due.begin(); it != due.end(); ++it) {
        MSG paint{*it, WM_PAINT, 0, 0, TickNow(), POINT{0, 0}};
        if (!Matches(paint, window, first, last))
            continue;
        *msg = paint;
        if (remove & PM_REMOVE)
            due.erase(it);
        return true;
    }
    return false;
}

void QtRound(bool wait)
{
    qtWorkPending = false;
    QCoreApplication::processEvents(wait ? QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents
                                         : QEventLoop::AllEvents);
    lastQtRoundMs = CoarseMilliseconds();
}

void Enqueue(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    MSG msg{window, message, wParam, lParam, TickNow(), POINT{0, 0}};
    Queue().push_back(QueuedMessage{msg, shiftWasDown});
}

}  // namespace

void PostInternal(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    Enqueue(window, message, wParam, lParam);
}

void NoteQtWorkPending()
{
    qtWorkPending = true;
}

void NotePaintDue(HWND window)
{
    auto& due = PaintsDue();
    if (std::find(due.begin(), due.end(), window) == due.end())
        due.push_back(window);
}

bool ShiftWasDown()
{
    return shiftWasDown;
}

void SetShiftWasDown(bool down)
{
    shiftWasDown = down;
}

LRESULT WINAPI SendMessageA(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    WindowObject* object = FindWindowObject(window);
    if (!object)
        return 0;
    if (object->kind == WindowKind::Dialog)
        return DialogMessage(object, message, wParam, lParam);
    return ControlMessage(object, message, wParam, lParam);
}

BOOL WINAPI PostMessageA(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (window && !FindWindowObject(window))
        return FALSE;
    Enqueue(window, message, wParam, lParam);
    return TRUE;
}

void WINAPI PostQuitMessage(int exitCode)
{
    Enqueue(nullptr, WM_QUIT, static_cast<WPARAM>(exitCode), 0);
}

BOOL WINAPI PeekMessageA(LPMSG msg, HWND window, UINT first, UINT last, UINT remove)
{
    if (!msg) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    if (window && !FindWindowObject(window))
        return FALSE;
    if (RunPendingAutomation()) {
        *msg = MSG{nullptr, WM_NULL, 0, 0, TickNow(), POINT{0, 0}};
        return TRUE;
    }
    if ((!Queue().empty() || !PaintsDue().empty()) && TakeMessage(msg, window, first, last, remove))
        return TRUE;
    if (!qtWorkPending && CoarseMilliseconds() - lastQtRoundMs < QtRoundIntervalMs)
        return FALSE;
    EnsureQtApplication();
    QtRound(false);
    return TakeMessage(msg, window, first, last, remove) ? TRUE : FALSE;
}

BOOL WINAPI GetMessageA(LPMSG msg, HWND window, UINT first, UINT last)
{
    if (!msg) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return -1;
    }
    EnsureQtApplication();
    for (;;) {
        // A test's callback runs inside the loop; the loop then looks at its state again.
        if (RunPendingAutomation()) {
            *msg = MSG{nullptr, WM_NULL, 0, 0, TickNow(), POINT{0, 0}};
            return TRUE;
        }
        if (TakeMessage(msg, window, first, last, PM_REMOVE))
            return msg->message == WM_QUIT ? FALSE : TRUE;
        QtRound(!qtWorkPending);
    }
}

BOOL WINAPI TranslateMessage(const MSG*)
{
    return FALSE;
}

LRESULT WINAPI DispatchMessageA(const MSG* msg)
{
    if (!msg || !msg->hwnd)
        return 0;
    WindowObject* object = FindWindowObject(msg->hwnd);
    if (!object)
        return 0;
    if (object->kind != WindowKind::Dialog && (msg->message == WM_KEYDOWN || msg->message == WM_KEYUP)) {
        DeliverDispatchedKey(object, msg->message, msg->wParam);
        return 0;
    }
    return SendMessageA(msg->hwnd, msg->message, msg->wParam, msg->lParam);
}
