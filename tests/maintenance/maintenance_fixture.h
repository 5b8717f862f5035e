// Shared by the merge and options tests: the files of a folder as they are on disk, the
// main window run with actions inside its loop, and a dialog run on its own.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <map>
#include <string>

#include "app/main_window.h"
#include "platform/automation.h"
#include "tests/support/test_support.h"

namespace maintenance_fixture {

// Every entry of a folder (POSIX path) with its bytes; a sub-folder shows as "<folder>".
// Empty for a folder that does not exist.
inline std::map<std::string, std::string> FilesIn(const std::string& posixFolder)
{
    std::map<std::string, std::string> files;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(posixFolder, error)) {
        std::string name = entry.path().filename().string();
        files[name] = entry.is_directory() && !entry.is_symlink() ? "<folder>" : ReadFileBytes(entry.path().string());
    }
    return files;
}

// Runs the main window with `actions` inside its loop, then closes it.
inline INT_PTR RunMainWindow(std::function<void(HWND)> actions)
{
    OnDialogOpen("MAIN_DLG", [actions](HWND dialog) {
        ProcessPendingMessages();
        actions(dialog);
        if (IsWindowVisible(dialog))
            PressCloseBox(dialog);
    });
    return DialogBoxParamA(nullptr, "MAIN_DLG", nullptr, MainDialogProc, 0);
}

// A click on the dialog's control, handled at once.
inline void Click(HWND dialog, int id)
{
    ClickControl(dialog, id);
    ProcessPendingMessages();
}

}  // namespace maintenance_fixture
