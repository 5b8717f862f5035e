// The thread's message queue: posted messages, the window system's input brought in by
// Qt, and sending and dispatching messages to dialogs and controls.
#include <QCoreApplication>
#include <QEventLoop>

#include <time.h>

#include <algorithm>
#include <chrono>
#include <deque>
#include <vector>

#include "platform/windows/qt_internal.h"
#include "platform/shell/shell_internal.h"
#include "platform/windows/window_internal.h"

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
// it to do something. A long operation pumps once per record of a search, so the pump with
// nothing pending must cost next to nothing: it tests one flag, and reads the clock (the
// coarse one: a few nanoseconds, a resolution of a few milliseconds) only now and then.
constexpr int64_t QtRoundIntervalMs = 10;
int64_t lastQtRoundMs = 0;
bool qtWorkPending = true;
bool shiftWasDown = false;

// Set by everything that gives PeekMessageA something to do (a posted message, a paint
// due, a test's callback, work for Qt); cleared only by PeekMessageA once it has looked
// at all of them. While it is clear, an empty queue is the whole answer.
bool pumpWorkPending = true;

// With nothing pending the clock is read once every readingStride calls. The stride is set
// from the rate of those calls, measured over the last clock tick: calls spaced more than
// a few microseconds apart read it every time, as before; faster ones (a search's records)
// read it often enough that a reading falls every few microseconds of their work, so the
// Qt round comes as late as the clock alone would make it, to within microseconds. A sudden
// change to slow steps delays the next reading by at most readingStride of them, after
// which the stride is 1 again.
constexpr int64_t ReadingsPerMs = 250;
constexpr int32_t MaxReadingStride = 16;
int32_t readingStride = 1;
int32_t callsUntilReading = 1;
int64_t strideClockMs = 0;     // the coarse clock when the stride was last set
int64_t callsSinceStride = 0;  // calls with nothing pending since then
int64_t qtRoundsRun = 0;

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

// A clock reading of the pump with nothing pending: sets the stride to the next reading from
// the rate of the calls since the clock last moved, and tells whether Qt's round is due.
bool ReadClockForQtRound()
{
    callsSinceStride += readingStride;
    int64_t now = CoarseMilliseconds();
    if (now != strideClockMs) {
        int64_t perMs = now > strideClockMs ? callsSinceStride / (now - strideClockMs) : 0;
        int64_t stride = perMs / ReadingsPerMs;
        readingStride = static_cast<int32_t>(stride < 1 ? 1 : stride > MaxReadingStride ? MaxReadingStride : stride);
        strideClockMs = now;
        callsSinceStride = 0;
    }
    callsUntilReading = readingStride;
    return now - lastQtRoundMs >= QtRoundIntervalMs;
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
    ++qtRoundsRun;
    QCoreApplication::processEvents(wait ? QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents
                                         : QEventLoop::AllEvents);
    lastQtRoundMs = CoarseMilliseconds();
}

void Enqueue(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    MSG msg{window, message, wParam, lParam, TickNow(), POINT{0, 0}};
    Queue().push_back(QueuedMessage{msg, shiftWasDown});
    pumpWorkPending = true;
}

}  // namespace

void PostInternal(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    Enqueue(window, message, wParam, lParam);
}

void NoteQtWorkPending()
{
    qtWorkPending = true;
    pumpWorkPending = true;
}

void NotePumpWork()
{
    pumpWorkPending = true;
}

void NotePaintDue(HWND window)
{
    pumpWorkPending = true;
    auto& due = PaintsDue();
    if (std::find(due.begin(), due.end(), window) == due.end())
        due.push_back(window);
}

int64_t QtRoundCount()
{
    return qtRoundsRun;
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
    if (!object) {
        LRESULT answer = 0;
        FolderChooserMessage(window, message, wParam, lParam, &answer);
        return answer;
    }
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
    // The common case of a long operation's pump: nothing waits, and Qt's round is not due.
    if (!pumpWorkPending && (--callsUntilReading > 0 || !ReadClockForQtRound()))
        return FALSE;

    // Anything that arrives from here on sets the flag again.
    pumpWorkPending = false;
    if (RunPendingAutomation()) {
        pumpWorkPending = true;
        *msg = MSG{nullptr, WM_NULL, 0, 0, TickNow(), POINT{0, 0}};
        return TRUE;
    }
    bool taken = (!Queue().empty() || !PaintsDue().empty()) && TakeMessage(msg, window, first, last, remove);
    if (!taken && (qtWorkPending || CoarseMilliseconds() - lastQtRoundMs >= QtRoundIntervalMs)) {
        EnsureQtApplication();
        QtRound(false);
        taken = TakeMessage(msg, window, first, last, remove);
    }
    // A message taken may have others behind it, and a filter may have left some.
    if (taken || !Queue().empty() || !PaintsDue().empty() || qtWorkPending || AutomationPending())
        pumpWorkPending = true;
    return taken ? TRUE : FALSE;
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

// ---- Message filter hooks ----

namespace {

struct MessageFilterHook {
    HHOOK handle;
    HOOKPROC proc;
};

// The thread's WH_MSGFILTER chain, the newest first. The windows live on one thread.
std::vector<MessageFilterHook>& MessageFilterHooks()
{
    static std::vector<MessageFilterHook> hooks;
    return hooks;
}

// The hook's place in the chain, or end.
std::vector<MessageFilterHook>::iterator FindHook(HHOOK hook)
{
    std::vector<MessageFilterHook>& hooks = MessageFilterHooks();
    return std::find_if(hooks.begin(), hooks.end(), [&](const MessageFilterHook& h) { return h.handle == hook; });
}

}  // namespace

HHOOK WINAPI SetWindowsHookExA(int idHook, HOOKPROC proc, HINSTANCE, DWORD threadId)
{
    if (idHook != WH_MSGFILTER) {
        SetLastError(ERROR_INVALID_HOOK_FILTER);
        return nullptr;
    }
    if (!proc || threadId != GetCurrentThreadId()) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    static uintptr_t lastHandle = 0;
    HHOOK handle = reinterpret_cast<HHOOK>(++lastHandle);
    std::vector<MessageFilterHook>& hooks = MessageFilterHooks();
    hooks.insert(hooks.begin(), MessageFilterHook{handle, proc});
    return handle;
}

BOOL WINAPI UnhookWindowsHookEx(HHOOK hook)
{
    auto found = FindHook(hook);
    if (found == MessageFilterHooks().end()) {
        SetLastError(ERROR_INVALID_HOOK_HANDLE);
        return FALSE;
    }
    MessageFilterHooks().erase(found);
    return TRUE;
}

LRESULT WINAPI CallNextHookEx(HHOOK hook, int code, WPARAM wParam, LPARAM lParam)
{
    auto found = FindHook(hook);
    if (found == MessageFilterHooks().end() || ++found == MessageFilterHooks().end())
        return 0;
    return found->proc(code, wParam, lParam);
}

BOOL WINAPI CallMsgFilterA(LPMSG msg, int code)
{
    // The procedure is copied out: it may take itself out of the chain while it runs.
    if (!msg || MessageFilterHooks().empty())
        return FALSE;
    const HOOKPROC first = MessageFilterHooks().front().proc;
    return first(code, 0, reinterpret_cast<LPARAM>(msg)) != 0;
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
