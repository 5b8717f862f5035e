// Pictures of the dialogs as they are built, for looking at layout and fonts: written as
// PNG files into $TOMELOG_SCREENSHOT_DIR when it is set (scripts/screenshots sets it).
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "browser/main_window.h"
#include "platform/automation.h"
#include "tests/support/test_support.h"

namespace {

INT_PTR CALLBACK PlainProc(HWND, UINT message, WPARAM, LPARAM)
{
    return message == WM_INITDIALOG;
}

class Screenshots : public ::testing::Test {
protected:
    void SetUp() override
    {
        const char* dir = std::getenv("TOMELOG_SCREENSHOT_DIR");
        if (!dir || !*dir)
            GTEST_SKIP() << "TOMELOG_SCREENSHOT_DIR is not set";
        folder = dir;
        MakePosixFolder(folder);
        ClearDialogCallbacks();
        ResetShellAutomation();
        SetShellAutomation(true);
    }
    void Save(HWND window, const std::string& name)
    {
        ProcessPendingMessages();
        std::string path = folder + "/" + name + ".png";
        EXPECT_TRUE(GrabWindowToPng(window, path)) << path;
    }
    std::string folder;
};

TEST_F(Screenshots, MainWindowNarrowAndWide)
{
    OnDialogOpen("MAIN_DLG", [this](HWND dialog) {
        Save(dialog, "MAIN_DLG-narrow");
        ClickControl(dialog, 1007);
        ProcessPendingMessages();
        Save(dialog, "MAIN_DLG-wide");
        ClickControl(dialog, IDCANCEL);
    });
    DialogBoxParamA(nullptr, "MAIN_DLG", nullptr, MainDialogProc, 0);
}

TEST_F(Screenshots, OtherDialogs)
{
    for (const char* name : {"TOUROKU_DLG", "JOIN_DLG", "OPT_DLG", "ABORT_DLG"}) {
        HWND dialog = CreateDialogParamA(nullptr, name, nullptr, PlainProc, 0);
        ASSERT_NE(dialog, nullptr) << name;
        ShowWindow(dialog, SW_SHOW);
        if (std::string(name) == "TOUROKU_DLG") {
            CheckRadioButton(dialog, 1015, 1019, 1015);
            SetDlgItemTextA(dialog, 1014, "写真 2003年夏");
            SetDlgItemTextA(dialog, 1021, "\\media\\cdrom");
            SetDlgItemInt(dialog, 1031, 512, FALSE);
        } else if (std::string(name) == "OPT_DLG") {
            CheckRadioButton(dialog, 1048, 1049, 1048);
            SetDlgItemTextA(dialog, 1052, "\\home\\user\\.local\\share\\tomelog");
        } else if (std::string(name) == "ABORT_DLG") {
            SetDlgItemTextA(dialog, 1023, "\\media\\cdrom\\DCIM\\100_0001\\表示テスト.JPG");
        }
        Save(dialog, name);
        DestroyWindow(dialog);
    }
}

TEST_F(Screenshots, SearchProgressWindow)
{
    HWND dialog = CreateDialogParamA(nullptr, "ABORT2_DLG", nullptr, PlainProc, 0);
    ASSERT_NE(dialog, nullptr);
    ShowWindow(dialog, SW_SHOW);
    SetDlgItemTextA(dialog, 1033, "旅行写真 1999");
    SetDlgItemTextA(dialog, 1023, "1234 / 5678\r21%");
    Save(dialog, "ABORT2_DLG");
    DestroyWindow(dialog);
}

}  // namespace
