// Shared by the scenarios that start the whole program: one start with actions in its main
// window, which then closes as the user closes it.
#pragma once

#include <gtest/gtest.h>

#include <functional>

#include "app/start_up.h"
#include "platform/automation.h"

namespace scenario {

// One start of the program (RunProgram, its settings and data as they are on disk), the
// shell's boxes and openings recorded afresh, `actions` run in its main window.
inline void StartProgram(const std::function<void(HWND)>& actions)
{
    ResetShellAutomation();
    SetShellAutomation(true);
    OnDialogOpen("MAIN_DLG", [actions](HWND main) {
        ProcessPendingMessages();
        actions(main);
        if (IsWindowVisible(main))
            PressCloseBox(main);
    });
    EXPECT_EQ(RunProgram(nullptr), 0);
}

}  // namespace scenario
