// Tests of the window side of the layer: dialogs built from the built-in templates, the
// messages a user's clicks, typing and keys make, the queue, and calls on bad handles.
#include <gtest/gtest.h>

#include <algorithm>
#include <ctime>
#include <functional>
#include <string>
#include <vector>

#include "picture/image_decoding.h"
#include "platform/automation.h"
#include "platform/text/codepage.h"
#include "platform/resources/dialog_template.h"
#include "platform/windows/window_internal.h"
#include "tests/picture/picture_fixtures.h"
#include "tests/support/test_support.h"

namespace {

struct Received {
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
};
std::vector<Received> received;
// Called for WM_COMMAND when set; its answer is the procedure's.
std::function<INT_PTR(HWND, WPARAM, LPARAM)> onCommand;

INT_PTR CALLBACK RecordingProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam)
{
    received.push_back(Received{message, wParam, lParam});
    if (message == WM_INITDIALOG)
        return TRUE;
    if (message == WM_COMMAND && onCommand)
        return onCommand(dialog, wParam, lParam);
    return FALSE;
}

std::vector<Received> Commands()
{
    std::vector<Received> commands;
    for (const Received& r : received)
        if (r.message == WM_COMMAND)
            commands.push_back(r);
    return commands;
}

class Window : public ::testing::Test {
protected:
    void SetUp() override
    {
        received.clear();
        onCommand = nullptr;
        ClearDialogCallbacks();
        ResetShellAutomation();
    }
    void TearDown() override
    {
        for (HWND dialog : opened)
            if (IsWindow(dialog))
                DestroyWindow(dialog);
        ProcessPendingMessages();
        onCommand = nullptr;
    }
    HWND Open(const char* name)
    {
        HWND dialog = CreateDialogParamA(nullptr, name, nullptr, RecordingProc, 0);
        EXPECT_NE(dialog, nullptr) << name;
        ShowWindow(dialog, SW_SHOW);
        opened.push_back(dialog);
        return dialog;
    }
    std::vector<HWND> opened;
};

// Where a control of the template lands: position and size are each converted, as the
// dialog manager converts them.
RECT DialogRect(HWND dialog, int x, int y, int cx, int cy)
{
    RECT place{x, y, cx, cy};
    MapDialogRect(dialog, &place);
    return RECT{place.left, place.top, place.left + place.right, place.top + place.bottom};
}

RECT RectInDialog(HWND dialog, HWND control)
{
    RECT r;
    GetWindowRect(control, &r);
    POINT topLeft{r.left, r.top};
    ScreenToClient(dialog, &topLeft);
    return RECT{topLeft.x, topLeft.y, topLeft.x + (r.right - r.left), topLeft.y + (r.bottom - r.top)};
}

std::string TextOf(HWND window)
{
    char buffer[1024];
    GetWindowTextA(window, buffer, sizeof buffer);
    return buffer;
}

double Seconds()
{
    timespec now{};
    std::timespec_get(&now, TIME_UTC);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

// Pumps the queue as a long operation does, without ever waiting, until `done` holds or
// `limit` seconds have passed; returns the seconds it took.
double PumpUntil(const std::function<bool()>& done, double limit)
{
    double start = Seconds();
    while (!done() && Seconds() - start < limit)
        ProcessPendingMessages();
    return Seconds() - start;
}

// Pumps as a long operation does for `seconds`, with `step` seconds of busy work before
// each pump; returns the rounds of Qt's event loop run meanwhile.
int64_t QtRoundsWhilePumping(double seconds, double step)
{
    int64_t before = QtRoundCount();
    double start = Seconds();
    while (Seconds() - start < seconds) {
        for (double stepStart = Seconds(); Seconds() - stepStart < step;) {
        }
        ProcessPendingMessages();
    }
    return QtRoundCount() - before;
}

TEST_F(Window, DialogsAreBuiltFromTheirTemplatesInPixels)
{
    for (const char* name : {"MAIN_DLG", "TOUROKU_DLG", "ABORT_DLG", "ABORT2_DLG", "JOIN_DLG", "OPT_DLG"}) {
        SCOPED_TRACE(name);
        const DialogTemplate* tmpl = FindDialogTemplate(name);
        ASSERT_NE(tmpl, nullptr);
        HWND dialog = Open(name);
        ASSERT_NE(dialog, nullptr);

        // The base units of IPA P Gothic at 9 points (12 pixels high), as Windows measures them.
        RECT units{0, 0, 4, 8};
        MapDialogRect(dialog, &units);
        EXPECT_GE(units.right, 5);
        EXPECT_LE(units.right, 8);
        EXPECT_GE(units.bottom, 12);
        EXPECT_LE(units.bottom, 14);

        RECT client;
        GetClientRect(dialog, &client);
        RECT designed = DialogRect(dialog, 0, 0, tmpl->cx, tmpl->cy);
        EXPECT_EQ(client.right, designed.right);
        EXPECT_EQ(client.bottom, designed.bottom);
        EXPECT_EQ(TextOf(dialog), Utf8ToCp932(tmpl->caption));

        WindowObject* object = FindWindowObject(dialog);
        ASSERT_EQ(object->controls.size(), tmpl->controls.size());
        for (size_t i = 0; i < tmpl->controls.size(); ++i) {
            const ControlTemplate& t = tmpl->controls[i];
            HWND control = object->controls[i]->handle;
            SCOPED_TRACE(std::to_string(t.id) + " " + t.className);
            if (t.id != -1) {
                EXPECT_EQ(GetDlgItem(dialog, t.id), control);
            }
            EXPECT_EQ(GetDlgCtrlID(control), t.id);
            EXPECT_EQ(GetParent(control), dialog);
            EXPECT_EQ(object->controls[i]->className, t.className);
            EXPECT_EQ(TextOf(control), Utf8ToCp932(t.text));
            RECT want = DialogRect(dialog, t.x, t.y, t.cx, t.cy);
            RECT got = RectInDialog(dialog, control);
            EXPECT_EQ(got.left, want.left);
            EXPECT_EQ(got.top, want.top);
            EXPECT_EQ(got.right, want.right);
            EXPECT_EQ(got.bottom, want.bottom);
            EXPECT_TRUE(IsWindowVisible(control));
        }
    }
}

TEST_F(Window, ControlsOfAKindAnswerTheirMessages)
{
    HWND dialog = Open("TOUROKU_DLG");
    // Check boxes and radio buttons keep a state; push buttons and statics have none.
    EXPECT_EQ(IsDlgButtonChecked(dialog, 1020), BST_UNCHECKED);
    CheckDlgButton(dialog, 1020, BST_CHECKED);
    EXPECT_EQ(SendDlgItemMessageA(dialog, 1020, BM_GETCHECK, 0, 0), BST_CHECKED);
    CheckRadioButton(dialog, 1015, 1019, 1018);
    EXPECT_EQ(IsDlgButtonChecked(dialog, 1018), BST_CHECKED);
    EXPECT_EQ(IsDlgButtonChecked(dialog, 1015), BST_UNCHECKED);
    EXPECT_EQ(IsDlgButtonChecked(dialog, IDOK), BST_UNCHECKED);

    // Text messages, with the buffer's size respected.
    SendDlgItemMessageA(dialog, 1014, WM_SETTEXT, 0, reinterpret_cast<LPARAM>("abcdef"));
    char small[4];
    EXPECT_EQ(SendDlgItemMessageA(dialog, 1014, WM_GETTEXT, sizeof small, reinterpret_cast<LPARAM>(small)), 3);
    EXPECT_STREQ(small, "abc");
    EXPECT_EQ(GetWindowTextLengthA(GetDlgItem(dialog, 1014)), 6);
    EXPECT_EQ(GetDlgItemTextA(dialog, 1014, small, sizeof small), 3u);

    // Numbers.
    SetDlgItemInt(dialog, 1031, 4096, FALSE);
    BOOL translated = FALSE;
    EXPECT_EQ(GetDlgItemInt(dialog, 1031, &translated, FALSE), 4096u);
    EXPECT_TRUE(translated);
    SetDlgItemTextA(dialog, 1014, "12x");
    GetDlgItemInt(dialog, 1014, &translated, FALSE);
    EXPECT_FALSE(translated);

    // A message no control of the subset knows fails and says so.
    SetLastError(0);
    EXPECT_EQ(SendDlgItemMessageA(dialog, 1022, 0x7FFF, 0, 0), 0);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_CALL_NOT_IMPLEMENTED));
}

TEST_F(Window, UnknownAndDestroyedHandlesFail)
{
    HWND dialog = CreateDialogParamA(nullptr, "ABORT_DLG", nullptr, RecordingProc, 0);
    HWND control = GetDlgItem(dialog, IDCANCEL);
    ASSERT_TRUE(DestroyWindow(dialog));
    EXPECT_FALSE(IsWindow(dialog));
    EXPECT_FALSE(IsWindow(control));
    RECT r;
    char buffer[8];
    const std::vector<std::pair<const char*, std::function<bool(HWND)>>> calls = {
        {"ShowWindow", [](HWND w) { return ShowWindow(w, SW_SHOW) != 0; }},
        {"EnableWindow", [](HWND w) { EnableWindow(w, FALSE); return IsWindowEnabled(w) != 0; }},
        {"SetWindowTextA", [](HWND w) { return SetWindowTextA(w, "x") != 0; }},
        {"GetWindowTextA", [&](HWND w) { return GetWindowTextA(w, buffer, sizeof buffer) != 0; }},
        {"GetWindowRect", [&](HWND w) { return GetWindowRect(w, &r) != 0; }},
        {"GetClientRect", [&](HWND w) { return GetClientRect(w, &r) != 0; }},
        {"MoveWindow", [](HWND w) { return MoveWindow(w, 0, 0, 10, 10, TRUE) != 0; }},
        {"SendMessageA", [](HWND w) { return SendMessageA(w, WM_SETTEXT, 0, reinterpret_cast<LPARAM>("x")) != 0; }},
        {"PostMessageA", [](HWND w) { return PostMessageA(w, WM_USER, 0, 0) != 0; }},
        {"GetDlgItem", [](HWND w) { return GetDlgItem(w, IDCANCEL) != nullptr; }},
        {"SetFocus", [](HWND w) { return SetFocus(w) != nullptr || GetFocus() == w; }},
        {"DestroyWindow", [](HWND w) { return DestroyWindow(w) != 0; }},
    };
    for (HWND bad : {reinterpret_cast<HWND>(0x12345), dialog, control}) {
        for (const auto& [name, call] : calls) {
            SCOPED_TRACE(name);
            SetLastError(0);
            EXPECT_FALSE(call(bad));
            EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_WINDOW_HANDLE));
        }
    }
    EXPECT_EQ(DialogBoxParamA(nullptr, "NO_SUCH_DLG", nullptr, RecordingProc, 0), -1);
    EXPECT_EQ(CreateDialogParamA(nullptr, "NO_SUCH_DLG", nullptr, RecordingProc, 0), nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_RESOURCE_NAME_NOT_FOUND));
}

TEST_F(Window, ModalDialogSeesWhatTheUserDoes)
{
    HWND titleBox = nullptr;
    std::string title;
    UINT mo = 0, cdRom = 0, thumbnails = 0;
    OnDialogOpen("TOUROKU_DLG", [](HWND dialog) {
        TypeText(GetDlgItem(dialog, 1014), Utf8(u8"ディスク1"));
        ClickControl(dialog, 1016);
        ClickControl(dialog, 1020);
        ClickControl(dialog, IDOK);
    });
    onCommand = [&](HWND dialog, WPARAM wParam, LPARAM) -> INT_PTR {
        if (LOWORD(wParam) != IDOK)
            return FALSE;
        char buffer[MAX_PATH];
        GetDlgItemTextA(dialog, 1014, buffer, sizeof buffer);
        title = buffer;
        mo = IsDlgButtonChecked(dialog, 1016);
        cdRom = IsDlgButtonChecked(dialog, 1015);
        thumbnails = IsDlgButtonChecked(dialog, 1020);
        EndDialog(dialog, 42);
        return TRUE;
    };
    auto proc = [](HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) -> INT_PTR {
        if (message == WM_INITDIALOG)
            CheckRadioButton(dialog, 1015, 1019, 1015);
        return RecordingProc(dialog, message, wParam, lParam);
    };
    INT_PTR result = DialogBoxParamA(nullptr, "TOUROKU_DLG", nullptr, proc, 77);
    EXPECT_EQ(result, 42);

    ASSERT_FALSE(received.empty());
    EXPECT_EQ(received[0].message, static_cast<UINT>(WM_INITDIALOG));
    EXPECT_EQ(received[0].lParam, 77);
    titleBox = reinterpret_cast<HWND>(received[0].wParam);  // the first tab stop: the title box
    EXPECT_NE(titleBox, nullptr);
    EXPECT_EQ(title, "ディスク1");
    EXPECT_EQ(mo, static_cast<UINT>(BST_CHECKED));
    EXPECT_EQ(cdRom, static_cast<UINT>(BST_UNCHECKED));
    EXPECT_EQ(thumbnails, static_cast<UINT>(BST_CHECKED));

    // One EN_CHANGE per character typed, then the clicks, each from its control.
    std::vector<Received> commands = Commands();
    ASSERT_EQ(commands.size(), 5u + 3u);
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(commands[static_cast<size_t>(i)].wParam, MAKEWPARAM(1014, EN_CHANGE));
        EXPECT_EQ(reinterpret_cast<HWND>(commands[static_cast<size_t>(i)].lParam), titleBox);
    }
    EXPECT_EQ(commands[5].wParam, MAKEWPARAM(1016, BN_CLICKED));
    EXPECT_EQ(commands[6].wParam, MAKEWPARAM(1020, BN_CLICKED));
    EXPECT_EQ(commands[7].wParam, MAKEWPARAM(IDOK, BN_CLICKED));
    EXPECT_NE(commands[7].lParam, 0);
}

TEST_F(Window, KeysAndTheCloseBoxBecomeCommands)
{
    enum Action { Esc, Enter, CloseBox };
    struct Case {
        const char* dialog;
        int focus;       // control given the focus first
        Action action;
        int command;     // the WM_COMMAND id the dialog receives
        bool fromControl;  // lParam is that id's control
    };
    const Case cases[] = {
        {"TOUROKU_DLG", 1014, Esc, IDCANCEL, true},
        {"TOUROKU_DLG", 1014, CloseBox, IDCANCEL, true},
        {"TOUROKU_DLG", 1014, Enter, IDOK, true},       // the default push button
        {"TOUROKU_DLG", 1022, Enter, 1022, true},       // the focused push button
        {"ABORT_DLG", IDCANCEL, Esc, IDCANCEL, true},
        {"ABORT_DLG", IDCANCEL, CloseBox, IDCANCEL, true},
        {"MAIN_DLG", 1002, Enter, IDOK, false},         // no default push button: IDOK
        {"MAIN_DLG", 1012, Esc, IDCANCEL, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.dialog) + " focus " + std::to_string(c.focus) + " action " +
                     std::to_string(c.action));
        HWND dialog = Open(c.dialog);
        SetFocus(GetDlgItem(dialog, c.focus));
        received.clear();
        if (c.action == Esc)
            PressKey(dialog, VK_ESCAPE);
        else if (c.action == Enter)
            PressKey(dialog, VK_RETURN);
        else
            PressCloseBox(dialog);
        ProcessPendingMessages();
        std::vector<Received> commands = Commands();
        ASSERT_EQ(commands.size(), 1u);
        EXPECT_EQ(commands[0].wParam, MAKEWPARAM(c.command, BN_CLICKED));
        HWND expected = c.fromControl ? GetDlgItem(dialog, c.command) : nullptr;
        EXPECT_EQ(reinterpret_cast<HWND>(commands[0].lParam), expected);
        EXPECT_TRUE(IsWindow(dialog));  // commands only: the dialog decides what to do
        DestroyWindow(dialog);
    }
}

TEST_F(Window, TabMovesBetweenTabStops)
{
    HWND dialog = Open("TOUROKU_DLG");
    CheckRadioButton(dialog, 1015, 1019, 1017);
    EXPECT_EQ(GetFocus(), GetDlgItem(dialog, 1014));
    // A radio group is one stop, entered at its checked button.
    const int forward[] = {1017, 1020, 1021, 1022, IDOK, IDCANCEL, 1029, 1031, 1014};
    for (int id : forward) {
        PressKey(dialog, VK_TAB);
        ProcessPendingMessages();
        EXPECT_EQ(GetDlgCtrlID(GetFocus()), id);
    }
    PressKey(dialog, VK_TAB, true);
    ProcessPendingMessages();
    EXPECT_EQ(GetDlgCtrlID(GetFocus()), 1031);
    // Disabled controls are passed over.
    EnableWindow(GetDlgItem(dialog, 1014), FALSE);
    PressKey(dialog, VK_TAB);
    ProcessPendingMessages();
    EXPECT_EQ(GetDlgCtrlID(GetFocus()), 1017);
    EXPECT_TRUE(Commands().empty());
}

TEST_F(Window, DisabledWindowsTakeNoInput)
{
    HWND dialog = Open("TOUROKU_DLG");
    EXPECT_EQ(EnableWindow(dialog, FALSE), FALSE);  // it was enabled
    EXPECT_NE(EnableWindow(dialog, FALSE), FALSE);  // now it was disabled
    EXPECT_FALSE(IsWindowEnabled(dialog));
    ClickControl(dialog, IDOK);
    PressKey(dialog, VK_ESCAPE);
    PressCloseBox(dialog);
    TypeText(GetDlgItem(dialog, 1014), "abc");
    ProcessPendingMessages();
    EXPECT_TRUE(Commands().empty());
    EXPECT_EQ(TextOf(GetDlgItem(dialog, 1014)), "");
    // Its controls keep their own state: enabled, and still settable by the program.
    EXPECT_TRUE(IsWindowEnabled(GetDlgItem(dialog, IDOK)));
    SetDlgItemTextA(dialog, 1014, "set");
    EXPECT_EQ(TextOf(GetDlgItem(dialog, 1014)), "set");

    EXPECT_NE(EnableWindow(dialog, TRUE), FALSE);
    HWND browse = GetDlgItem(dialog, 1022);
    EXPECT_EQ(EnableWindow(browse, FALSE), FALSE);
    received.clear();
    ClickControl(dialog, 1022);
    ClickControl(dialog, IDOK);
    ProcessPendingMessages();
    std::vector<Received> commands = Commands();
    ASSERT_EQ(commands.size(), 1u);
    EXPECT_EQ(LOWORD(commands[0].wParam), IDOK);
}

TEST_F(Window, EditBoxesTakeWhatTheirStyleAllows)
{
    HWND dialog = Open("TOUROKU_DLG");
    // ES_NUMBER: digits only.
    TypeText(GetDlgItem(dialog, 1031), "12a3");
    EXPECT_EQ(TextOf(GetDlgItem(dialog, 1031)), "123");
    // EM_LIMITTEXT counts the bytes of the program's code page, a character outside it by
    // its escape: the é (six bytes) is refused, the "!" after it still fits.
    SendDlgItemMessageA(dialog, 1014, EM_LIMITTEXT, 4, 0);
    TypeText(GetDlgItem(dialog, 1014), Utf8(u8"ディスク"));
    EXPECT_EQ(TextOf(GetDlgItem(dialog, 1014)), "ディ");
    SetDlgItemTextA(dialog, 1014, "");
    SendDlgItemMessageA(dialog, 1014, EM_LIMITTEXT, 8, 0);
    TypeText(GetDlgItem(dialog, 1014), Utf8(u8"café!"));
    EXPECT_EQ(TextOf(GetDlgItem(dialog, 1014)), "caf!");
    // A program's text change reports EN_CHANGE at once, as Win32 does.
    received.clear();
    SetDlgItemTextA(dialog, 1021, "\\media\\cdrom");
    std::vector<Received> commands = Commands();
    ASSERT_EQ(commands.size(), 1u);
    EXPECT_EQ(commands[0].wParam, MAKEWPARAM(1021, EN_CHANGE));
    EXPECT_EQ(TextOf(GetDlgItem(dialog, 1021)), "\\media\\cdrom");
}

// An edit gives back the program's own bytes while its text is the one the program set, even
// those that show alike in another form; typed text keeps what CP932 cannot hold escaped.
TEST_F(Window, EditsGiveBackTheProgramsBytesAndKeepTypedNamesWhole)
{
    HWND dialog = Open("TOUROKU_DLG");
    HWND title = GetDlgItem(dialog, 1014);
    const std::string own = "〓3013〓xFF\x81";  // a literal mark, a bad name byte, a cut character
    SetWindowTextA(title, own.c_str());
    EXPECT_EQ(ShownText(title), u"〓\ufffd\ufffd");
    EXPECT_EQ(TextOf(title), own);
    SetWindowTextA(title, "");
    // (Texts outside CP932 stay out of the checks' own lines, which the macros quote.)
    const std::u16string typed = u"Café 한글 😀 〓";
    TypeText(title, Utf8(u8"Café 한글 😀 〓"));
    EXPECT_EQ(TextOf(title), "Caf〓00E9 〓D55C〓AE00 〓+01F600 〓");
    EXPECT_EQ(ShownText(title), typed);
    SetWindowTextA(dialog, "caf〓00E9");
    const std::u16string caption = u"café";
    EXPECT_EQ(ShownText(dialog), caption);
}

TEST_F(Window, TypingPastTheLimitIsRefusedWithMaxTextThroughTheQueue)
{
    HWND dialog = Open("TOUROKU_DLG");
    HWND title = GetDlgItem(dialog, 1014);
    SendMessageA(title, EM_LIMITTEXT, 4, 0);
    received.clear();
    TypeText(title, Utf8(u8"ディスク"));
    EXPECT_TRUE(Commands().empty());  // the procedure hears of typing only from the queue
    ProcessPendingMessages();
    EXPECT_EQ(TextOf(title), "ディ");
    // A refused key changes nothing: EN_MAXTEXT, and no EN_CHANGE.
    const WPARAM expected[] = {MAKEWPARAM(1014, EN_CHANGE), MAKEWPARAM(1014, EN_CHANGE),
                               MAKEWPARAM(1014, EN_MAXTEXT), MAKEWPARAM(1014, EN_MAXTEXT)};
    std::vector<Received> commands = Commands();
    ASSERT_EQ(commands.size(), std::size(expected));
    for (size_t i = 0; i < commands.size(); ++i) {
        EXPECT_EQ(commands[i].wParam, expected[i]) << i;
        EXPECT_EQ(reinterpret_cast<HWND>(commands[i].lParam), title) << i;
    }
}

TEST_F(Window, MessageBoxInsideADialogProcedure)
{
    int answer = 0;
    OnDialogOpen("TOUROKU_DLG", [](HWND dialog) { ClickControl(dialog, 1022); });
    onCommand = [&](HWND dialog, WPARAM wParam, LPARAM) -> INT_PTR {
        if (LOWORD(wParam) != 1022)
            return FALSE;
        answer = MessageBoxA(dialog, "続けますか?", "確認", MB_YESNO | MB_ICONQUESTION);
        EndDialog(dialog, 7);
        return TRUE;
    };
    DriveNextRealMessageBox({RealBoxStep{RealBoxStep::ClickButton, Utf8(u8"はい")}});
    EXPECT_EQ(DialogBoxParamA(nullptr, "TOUROKU_DLG", nullptr, RecordingProc, 0), 7);
    EXPECT_EQ(answer, IDYES);
    EXPECT_TRUE(RealMessageBoxSeen().seen);
    EXPECT_FALSE(RealMessageBoxSeen().forcedClosed);
}

TEST_F(Window, ModalDialogDisablesItsOwnerUntilItEnds)
{
    HWND owner = Open("JOIN_DLG");
    bool ownerDisabledInside = false;
    OnDialogOpen("OPT_DLG", [&](HWND dialog) {
        ownerDisabledInside = !IsWindowEnabled(owner);
        ClickControl(owner, IDCANCEL);  // the user clicks the owner: nothing happens
        PressKey(dialog, VK_ESCAPE);
    });
    onCommand = [&](HWND dialog, WPARAM wParam, LPARAM) -> INT_PTR {
        if (dialog != owner && LOWORD(wParam) == IDCANCEL)
            EndDialog(dialog, IDCANCEL);
        return TRUE;
    };
    received.clear();
    EXPECT_EQ(DialogBoxParamA(nullptr, "OPT_DLG", owner, RecordingProc, 0), IDCANCEL);
    EXPECT_TRUE(ownerDisabledInside);
    EXPECT_TRUE(IsWindowEnabled(owner));
    std::vector<Received> commands = Commands();
    ASSERT_EQ(commands.size(), 1u);  // the Esc of the modal dialog only
}

// The message filter hooks in a test: the messages each saw, as "old 1025" or "new 1024".
std::vector<std::string> filtered;
HHOOK olderHook = nullptr;
HHOOK newerHook = nullptr;

// The newer hook takes WM_USER itself; the rest goes down the chain.
LRESULT CALLBACK NewerFilter(int code, WPARAM wParam, LPARAM lParam)
{
    const MSG* msg = reinterpret_cast<const MSG*>(lParam);
    if (msg->message >= WM_USER) {
        filtered.push_back("new " + std::to_string(msg->message));
        if (msg->message == WM_USER)
            return TRUE;
    }
    return CallNextHookEx(newerHook, code, wParam, lParam);
}

// The older hook takes itself out of the chain at WM_USER + 1 and leaves it to the dialog.
LRESULT CALLBACK OlderFilter(int code, WPARAM wParam, LPARAM lParam)
{
    const MSG* msg = reinterpret_cast<const MSG*>(lParam);
    if (code == MSGF_DIALOGBOX && msg->message >= WM_USER)
        filtered.push_back("old " + std::to_string(msg->message));
    if (msg->message == WM_USER + 1)
        UnhookWindowsHookEx(olderHook);
    return CallNextHookEx(olderHook, code, wParam, lParam);
}

TEST_F(Window, MessageFiltersSeeTheModalLoopsMessagesNewestFirst)
{
    const DWORD thread = GetCurrentThreadId();
    struct Refused {
        int kind;
        HOOKPROC proc;
        DWORD thread;
        DWORD error;
    };
    const Refused refused[] = {{2 /* a keyboard hook */, OlderFilter, thread, ERROR_INVALID_HOOK_FILTER},
                               {WH_MSGFILTER, OlderFilter, thread + 1, ERROR_INVALID_PARAMETER},
                               {WH_MSGFILTER, nullptr, thread, ERROR_INVALID_PARAMETER}};
    for (const Refused& r : refused) {
        SetLastError(0);
        EXPECT_EQ(SetWindowsHookExA(r.kind, r.proc, nullptr, r.thread), nullptr);
        EXPECT_EQ(GetLastError(), r.error);
    }

    filtered.clear();
    olderHook = SetWindowsHookExA(WH_MSGFILTER, OlderFilter, nullptr, thread);
    newerHook = SetWindowsHookExA(WH_MSGFILTER, NewerFilter, nullptr, thread);
    ASSERT_NE(olderHook, nullptr);
    ASSERT_NE(newerHook, nullptr);
    OnDialogOpen("OPT_DLG", [&](HWND dialog) {
        for (UINT message : {WM_USER, WM_USER + 1, WM_USER + 2})
            PostMessageA(dialog, message, 0, 0);
        PressKey(dialog, VK_ESCAPE);
    });
    onCommand = [&](HWND dialog, WPARAM wParam, LPARAM) -> INT_PTR {
        if (LOWORD(wParam) == IDCANCEL)
            EndDialog(dialog, IDCANCEL);
        return TRUE;
    };
    EXPECT_EQ(DialogBoxParamA(nullptr, "OPT_DLG", nullptr, RecordingProc, 0), IDCANCEL);
    EXPECT_EQ(filtered, (std::vector<std::string>{"new 1024", "new 1025", "old 1025", "new 1026"}));
    std::vector<UINT> delivered;
    for (const Received& r : received)
        if (r.message >= WM_USER)
            delivered.push_back(r.message);
    EXPECT_EQ(delivered, (std::vector<UINT>{WM_USER + 1, WM_USER + 2})) << "a processed message goes no further";

    SetLastError(0);
    EXPECT_FALSE(UnhookWindowsHookEx(olderHook));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HOOK_HANDLE));
    EXPECT_TRUE(UnhookWindowsHookEx(newerHook));
    MSG msg = {};
    EXPECT_FALSE(CallMsgFilterA(&msg, MSGF_DIALOGBOX));
}

TEST_F(Window, QueueDeliversPostedMessagesToLiveWindows)
{
    HWND dialog = Open("ABORT_DLG");
    MSG msg;
    ProcessPendingMessages();
    EXPECT_FALSE(PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE));
    ASSERT_TRUE(PostMessageA(dialog, WM_USER + 5, 1, 2));
    EXPECT_TRUE(PeekMessageA(&msg, nullptr, 0, 0, PM_NOREMOVE));  // left in the queue
    received.clear();
    ProcessPendingMessages();
    ASSERT_EQ(received.size(), 1u);
    EXPECT_EQ(received[0].message, static_cast<UINT>(WM_USER + 5));
    EXPECT_EQ(received[0].wParam, 1u);
    EXPECT_EQ(received[0].lParam, 2);

    // A message for a window destroyed since is dropped.
    PostMessageA(dialog, WM_USER + 6, 0, 0);
    DestroyWindow(dialog);
    EXPECT_FALSE(PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE));

    PostQuitMessage(3);
    EXPECT_FALSE(GetMessageA(&msg, nullptr, 0, 0));
    EXPECT_EQ(msg.message, static_cast<UINT>(WM_QUIT));
    EXPECT_EQ(msg.wParam, 3u);
}

TEST_F(Window, WindowCallsKeepWin32Results)
{
    HWND dialog = CreateDialogParamA(nullptr, "ABORT_DLG", nullptr, RecordingProc, 0);
    opened.push_back(dialog);
    EXPECT_FALSE(IsWindowVisible(dialog));  // no WS_VISIBLE: made hidden
    EXPECT_EQ(ShowWindow(dialog, SW_SHOW), FALSE);
    EXPECT_NE(ShowWindow(dialog, SW_SHOWNORMAL), FALSE);
    EXPECT_TRUE(IsWindowVisible(GetDlgItem(dialog, 1023)));
    ShowWindow(GetDlgItem(dialog, 1023), SW_HIDE);
    EXPECT_FALSE(IsWindowVisible(GetDlgItem(dialog, 1023)));

    RECT before;
    GetWindowRect(dialog, &before);
    MoveWindow(dialog, before.left + 10, before.top + 20, 300, 100, TRUE);
    RECT after;
    GetWindowRect(dialog, &after);
    EXPECT_EQ(after.left, before.left + 10);
    EXPECT_EQ(after.top, before.top + 20);
    EXPECT_EQ(after.right - after.left, 300);
    EXPECT_EQ(after.bottom - after.top, 100);

    SetWindowTextA(dialog, "検索中...");
    EXPECT_EQ(TextOf(dialog), "検索中...");
    EXPECT_EQ(GetWindowTextLengthA(dialog), 9);
    SetDlgItemTextA(dialog, 1023, "a\rb");
    EXPECT_EQ(TextOf(GetDlgItem(dialog, 1023)), "a\rb");
    EXPECT_EQ(GetSystemMetrics(SM_CXSCREEN) > 0, true);
    EXPECT_EQ(GetSystemMetrics(SM_CYSCREEN) > 0, true);
    EXPECT_NE(LoadIconA(nullptr, MAKEINTRESOURCEA(101)), nullptr);
    EXPECT_EQ(LoadIconA(nullptr, MAKEINTRESOURCEA(999)), nullptr);
    // EndDialog belongs to modal dialogs.
    EXPECT_FALSE(EndDialog(dialog, 1));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_WINDOW_NOT_DIALOG));
}

// A text set on a control is what GetWindowTextA gives back at once; the widget lays out
// the last one set within a few tens of milliseconds of pumping (its timer is Qt's, so this
// also shows that a loop that only pumps lets the window system's events through).
TEST_F(Window, TextsAreStoredAtOnceAndShownWhileTheLoopPumps)
{
    struct Case {
        const char* dialog;
        int id;
        const char* kind;
    };
    const Case cases[] = {
        {"ABORT_DLG", 1023, "static"},
        {"TOUROKU_DLG", 1022, "push button"},
        {"TOUROKU_DLG", 1020, "check box"},
        {"TOUROKU_DLG", 1015, "radio button"},
        {"TOUROKU_DLG", 1014, "edit"},
    };
    // A name outside CP932 shows with its real characters.
    const std::string last = "\\DCIM\\表示〓00E9〓+01F600.jpg";
    const std::u16string shown = u"\\DCIM\\表示é😀.jpg";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind);
        HWND control = GetDlgItem(Open(c.dialog), c.id);
        WindowObject* object = FindWindowObject(control);
        ASSERT_NE(object, nullptr);
        SetDlgItemTextA(GetParent(control), c.id, "first");
        SetDlgItemTextA(GetParent(control), c.id, last.c_str());
        EXPECT_EQ(TextOf(control), last);
        EXPECT_EQ(SendMessageA(control, WM_GETTEXTLENGTH, 0, 0), static_cast<LRESULT>(last.size()));
        double took = PumpUntil([&] { return ShownText(control) == shown; }, 2.0);
        EXPECT_EQ(ShownText(control), shown);
        EXPECT_LT(took, 0.5);
    }

    // A control destroyed with its text still waiting is passed over.
    HWND dialog = Open("ABORT_DLG");
    SetDlgItemTextA(dialog, 1023, "gone");
    DestroyWindow(dialog);
    PumpUntil([] { return false; }, 0.1);
}

// The dark pixels of a control as the user sees it, counted row by row from the top.
std::vector<int> InkRows(HWND control, const ScratchFolder& scratch)
{
    static int shots = 0;
    std::string name = "static" + std::to_string(++shots) + ".png";
    EXPECT_TRUE(GrabWindowToPng(control, scratch.posix(name)));
    DecodedPicture shot;
    EXPECT_TRUE(DecodePng(nullptr, PictureSource::File(scratch.win(name).c_str()), &shot));
    std::vector<int> rows(static_cast<size_t>(shot.height));
    for (int y = 0; y < shot.height; ++y)
        for (int x = 0; x < shot.width; ++x) {
            uint32_t c = fixture::Pixel(shot, x, y);
            if (std::max({c >> 16 & 0xFF, c >> 8 & 0xFF, c & 0xFF}) < 0x80)
                ++rows[static_cast<size_t>(y)];
        }
    return rows;
}

// The lowest row holding ink, -1 for none.
int LowestInkRow(const std::vector<int>& rows)
{
    for (int y = static_cast<int>(rows.size()) - 1; y >= 0; --y)
        if (rows[static_cast<size_t>(y)] > 0)
            return y;
    return -1;
}

// Every static that shows a name keeps the whole line at its template's size: the
// underscore and the descenders below the baseline are drawn, and a control made taller
// shows no more of the text than the template's one does.
TEST_F(Window, StaticsShowNamesWithTheirDescendersAtTheTemplatesSize)
{
    struct Case {
        const char* dialog;
        int id;
        const char* before;  // a first line, for the controls two lines high
    };
    const Case cases[] = {
        {"MAIN_DLG", 1023, ""},     // the name line
        {"MAIN_DLG", 1027, ""},     // the preview's status line
        {"MAIN_DLG", 1042, ""},     // the size line
        {"OPT_DLG", 1052, ""},      // the program's folder
        {"ABORT_DLG", 1023, "\\media\\cdrom\\DCIM\r"},
        {"ABORT2_DLG", 1033, ""},
        {"ABORT2_DLG", 1023, "1234 / 5678\r"},
    };
    ScratchFolder scratch;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.dialog) + " " + std::to_string(c.id));
        HWND dialog = Open(c.dialog);
        HWND control = GetDlgItem(dialog, c.id);
        auto show = [&](const char* line) {
            SetDlgItemTextA(dialog, c.id, (std::string(c.before) + line).c_str());
            return InkRows(control, scratch);
        };
        // The underscore is the one glyph below the baseline here.
        EXPECT_GT(LowestInkRow(show("報告書_SJIS.txt")), LowestInkRow(show("報告書 SJIS.txt")))
            << "the underscore is drawn";
        std::vector<int> shown = show("報告書_SJIS.txt gjpqy");

        RECT place = RectInDialog(dialog, control);
        MoveWindow(control, place.left, place.top, place.right - place.left, place.bottom - place.top + 20, TRUE);
        std::vector<int> taller = InkRows(control, scratch);
        taller.resize(shown.size());
        EXPECT_EQ(shown, taller) << "nothing below the template's height";
    }
}

// A pump with nothing queued answers without asking Qt, but Qt still gets a round about
// every 10 ms, so the windows repaint and a click is seen, however fast or slow the work
// between pumps is, and when its speed changes (the pump reads the clock less often while
// calls come fast).
TEST_F(Window, PumpGivesQtItsRoundsAtEverySpeedOfWork)
{
    struct Case {
        const char* name;
        double warmStep;  // the work before each pump beforehand
        double step;      // ... and while the rounds are counted
    };
    const Case cases[] = {
        {"no work between pumps", 0, 0},
        {"3 ms steps", 0.003, 0.003},
        {"3 ms steps after pumping alone", 0, 0.003},
        {"pumping alone after 3 ms steps", 0.003, 0},
    };
    Open("ABORT_DLG");
    ProcessPendingMessages();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QtRoundsWhilePumping(0.1, c.warmStep);
        int64_t rounds = QtRoundsWhilePumping(0.3, c.step);
        // About 25, at 12 ms apart; a loaded machine that takes the processor away for a
        // while gives fewer, a pump that starves Qt next to none.
        EXPECT_GE(rounds, 10);
        EXPECT_LE(rounds, 40);  // never closer than 8 ms on a 4 ms clock
    }
}

}  // namespace
