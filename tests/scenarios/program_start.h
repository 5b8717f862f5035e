// Shared by the scenarios that start the whole program: one start with actions in its main
// window, which then closes as the user closes it, and a search typed there with its report.
#pragma once

#include <gtest/gtest.h>

#include <functional>

#include <string>

#include "app/start_up.h"
#include "platform/automation.h"
#include "resources/control_ids.h"
#include "search/results_window.h"
#include "tests/support/test_support.h"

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

// The search text typed into the main window's search box and the search started, then the
// report opened from the results window as a user opens it: the report's bytes (read from
// reportPosix), or "" when no report was handed to the shell.
inline std::string SearchReport(HWND main, const std::string& utf8Text, const std::string& reportPosix)
{
    ResetShellAutomation();
    SetShellAutomation(true);
    SetDlgItemTextA(main, IDC_MAIN_SEARCH_NAME, "");
    TypeText(GetDlgItem(main, IDC_MAIN_SEARCH_NAME), utf8Text);
    ProcessPendingMessages();
    ClickControl(main, IDC_MAIN_SEARCH);
    ProcessPendingMessages();
    if (HWND results = ResultsWindow()) {
        ClickControl(results, IDC_RESULT_OPEN_REPORT);
        ProcessPendingMessages();
    }
    if (RecordedShellExecutes().size() != 1)
        return "";
    return ReadFileBytes(reportPosix);
}

}  // namespace scenario
