// Shared inside platform/ only: the state of the shell calls' test automation, kept by
// automation_shell.cpp and read by the shell calls in shell_qt.cpp.
#pragma once

#include <deque>
#include <string>
#include <vector>

#include "platform/automation_shell.h"
#include "platform/api/win32_types.h"

struct ShellAutomationState {
    bool on = false;
    bool realHelpWindow = false;
    int beeps = 0;
    std::deque<int> messageBoxAnswers;
    std::deque<FolderChoice> folderChoices;
    std::vector<MessageBoxRecord> messageBoxes;
    std::vector<FolderChooserRecord> folderChoosers;
    std::vector<ShellExecuteRecord> shellExecutes;
    std::vector<WinHelpRecord> winHelps;
    std::vector<std::string> documentOpener; // empty: xdg-open
    std::vector<std::string> removableMediaFolders; // empty: the system's
};

ShellAutomationState& ShellAutomation();

// Closes and forgets the help window, if one is open (used by the reset too).
void CloseHelpWindow();

// A message sent to a window that is no window of ours: true when it is the folder
// chooser's, open in its callback, and the chooser took the message (its answer in *answer).
bool FolderChooserMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam, LRESULT* answer);
