// Tests of the progress windows, the cancel flag, the message pump and the warning boxes.
#include <gtest/gtest.h>

#include <cstdio>
#include <ctime>
#include <functional>
#include <string>
#include <vector>

#include "base/progress.h"
#include "platform/automation.h"
#include "tests/support/test_support.h"

namespace {

std::vector<UINT> ownerMessages;

INT_PTR CALLBACK OwnerProc(HWND, UINT message, WPARAM, LPARAM)
{
    // The owner's tree views tell it of focus changes (WM_NOTIFY) as the progress window
    // comes and goes, and its repaints come as WM_PAINT; those are not input.
    if (message != WM_NOTIFY && message != WM_PAINT)
        ownerMessages.push_back(message);
    return message == WM_INITDIALOG;
}

std::string TextOf(HWND window)
{
    char buffer[512];
    GetWindowTextA(window, buffer, sizeof buffer);
    return buffer;
}

class Progress : public ::testing::Test {
protected:
    void SetUp() override
    {
        ResetShellAutomation();
        searchInProgress = 0;
        owner = CreateDialogParamA(nullptr, "MAIN_DLG", nullptr, OwnerProc, 0);
        ASSERT_NE(owner, nullptr);
        ownerMessages.clear();
    }
    void TearDown() override
    {
        if (ProgressWindow)
            CloseProgress(owner);
        DestroyWindow(owner);
        ProcessPendingMessages();
        searchInProgress = 0;
    }
    HWND owner = nullptr;
};

TEST_F(Progress, CancelByButtonEscOrCloseBoxStopsTheWorkUntilTheNextWindow)
{
    const std::vector<std::pair<const char*, std::function<void()>>> cancels = {
        {"button", [] { ClickControl(ProgressWindow, IDCANCEL); }},
        {"Esc", [] { PressKey(ProgressWindow, VK_ESCAPE); }},
        {"close box", [] { PressCloseBox(ProgressWindow); }},
    };
    for (const auto& [name, cancel] : cancels) {
        SCOPED_TRACE(name);
        OpenProgress(owner);
        ASSERT_NE(ProgressWindow, nullptr);
        EXPECT_TRUE(IsWindowVisible(ProgressWindow));
        EXPECT_EQ(TextOf(ProgressWindow), "ディスク内容読み取り中...");
        EXPECT_FALSE(IsWindowEnabled(owner));
        EXPECT_EQ(cancelRequested, 0);
        EXPECT_EQ(PumpMessages(), 0);

        cancel();
        EXPECT_EQ(PumpMessages(), 1);  // the very call that dispatches the cancel says stop
        EXPECT_EQ(cancelRequested, 1);
        EXPECT_TRUE(IsWindow(ProgressWindow));  // the work's caller closes it

        CloseProgress(owner);
        EXPECT_EQ(ProgressWindow, nullptr);
        EXPECT_TRUE(IsWindowEnabled(owner));
        EXPECT_EQ(GetFocus(), owner);
        EXPECT_EQ(GetForegroundWindow(), owner);
        // Work without a window of its own still sees the last cancel.
        EXPECT_EQ(PumpMessages(), 1);
    }
    OpenProgress(owner);
    EXPECT_EQ(cancelRequested, 0);
    EXPECT_EQ(PumpMessages(), 0);
}

TEST_F(Progress, PumpRepaintsTheDisabledOwnerButDropsItsInput)
{
    OpenProgress(owner);
    PostMessageA(owner, WM_USER + 1, 0, 0);
    ClickControl(owner, IDCANCEL);
    PressKey(owner, VK_ESCAPE);
    EXPECT_EQ(PumpMessages(), 0);
    ASSERT_EQ(ownerMessages.size(), 1u);
    EXPECT_EQ(ownerMessages[0], static_cast<UINT>(WM_USER + 1));
    MSG msg;
    EXPECT_FALSE(PeekMessageA(&msg, nullptr, 0, 0, PM_NOREMOVE));  // the pump emptied the queue
}

TEST_F(Progress, SearchWindowShowsTheDiscAndLeavesTheFocusAlone)
{
    searchInProgress = 1;
    OpenProgress(owner);
    ASSERT_NE(ProgressWindow, nullptr);
    EXPECT_EQ(TextOf(ProgressWindow), "検索中...");
    SetProgressTitle("CD-ROM 1");
    SetProgressText("12 / 40\r30%");
    EXPECT_EQ(TextOf(GetDlgItem(ProgressWindow, 1033)), "CD-ROM 1");
    EXPECT_EQ(TextOf(GetDlgItem(ProgressWindow, 1023)), "12 / 40\r30%");
    CloseProgress(owner);
    EXPECT_TRUE(IsWindowEnabled(owner));
    EXPECT_NE(GetFocus(), owner);
}

TEST_F(Progress, SettersWriteTheWindowAndDoNothingWithoutOne)
{
    SetProgressText("x");
    SetProgressTitle("x");
    SetProgressCaption("x");
    EXPECT_EQ(TextOf(owner), "Tomelog ver.1.03");

    OpenProgress(owner);
    SetProgressText("\\DCIM\\表示.jpg");
    SetProgressCaption("展開中...");
    SetProgressTitle("none here");  // ABORT_DLG has no 1033: nothing happens
    EXPECT_EQ(TextOf(GetDlgItem(ProgressWindow, 1023)), "\\DCIM\\表示.jpg");
    EXPECT_EQ(TextOf(ProgressWindow), "展開中...");
}

// The scanner sets the text and pumps once per entry: with nothing queued that must cost
// next to nothing (laying out and painting every text took 0.17 ms a file), and a Cancel must
// still be seen by the next pump.
TEST_F(Progress, TextPerFileAndPumpStayCheapAndCancelStillStops)
{
    OpenProgress(owner);
    ProcessPendingMessages();
    char path[64];
    timespec start{}, end{};
    std::timespec_get(&start, TIME_UTC);
    for (int i = 0; i < 100000; ++i) {
        std::snprintf(path, sizeof path, "\\media\\cdrom\\DCIM\\%06d.jpg", i);
        SetProgressText(path);
        ASSERT_EQ(PumpMessages(), 0);
    }
    std::timespec_get(&end, TIME_UTC);
    double seconds = static_cast<double>(end.tv_sec - start.tv_sec) +
                     static_cast<double>(end.tv_nsec - start.tv_nsec) / 1e9;
    EXPECT_LT(seconds, 1.5);
    EXPECT_EQ(TextOf(GetDlgItem(ProgressWindow, 1023)), "\\media\\cdrom\\DCIM\\099999.jpg");

    ClickControl(ProgressWindow, IDCANCEL);
    SetProgressText("\\media\\cdrom\\last.jpg");
    EXPECT_EQ(PumpMessages(), 1);
}

TEST_F(Progress, WarningBeepsThenShowsAnExclamationBox)
{
    AnswerNextMessageBox(IDOK);
    int beeps = BeepCount();
    EXPECT_EQ(ShowWarning(owner, "読取失敗"), IDOK);
    EXPECT_EQ(BeepCount(), beeps + 1);
    ASSERT_EQ(RecordedMessageBoxes().size(), 1u);
    const MessageBoxRecord& box = RecordedMessageBoxes()[0];
    EXPECT_EQ(box.caption, "警告!");
    EXPECT_EQ(box.text, "読取失敗");
    EXPECT_EQ(box.style, 0x30u);

    AnswerNextMessageBox(IDOK);
    EXPECT_EQ(ShowMessage(owner, "検索", "見つかりません"), IDOK);
    EXPECT_EQ(RecordedMessageBoxes().back().caption, "検索");
}

}  // namespace
