// Shared inside platform/ only: the hooks by which the shell calls (shell_qt.cpp) meet
// their test automation (automation_shell.cpp), and the help window's reset.
#pragma once

#include <string>
#include <vector>

#include <QStringList>

#include "platform/automation_shell.h"
#include "platform/api/win32_types.h"

// The automation's side of each shell call, one hook a call (testing/automation_shell.cpp).
// With automation off a hook records nothing and leaves the call to go as it always goes.

// MessageBoxA: with automation on, records the box, sets *result to the next queued answer
// (defaultId when none is queued) and returns true: the box is not shown.
bool AutomatedMessageBox(const char* caption, const char* text, UINT type, int defaultId, int* result);
// MessageBeep: counts the beep; true when automation is on, so nothing sounds.
bool AutomatedBeep();
// SHBrowseForFolderA: with automation on, records where the chooser would open, sets
// *choice to the next queued choice (Cancel when none is queued) and returns true: no
// chooser is shown.
bool AutomatedFolderChooser(const char* title, unsigned flags, const QString& startFolder,
                            const QStringList& volumes, FolderChoice* choice);
// GetSaveFileNameA: with automation on, records how the chooser would open, sets *choice to
// the next queued choice (a cancel when none is queued) and returns true: none is shown.
bool AutomatedSaveFileChooser(const SaveFileChooserRecord& record, SaveFileChoice* choice);
// The folders of removable media set for tests (UTF-8 POSIX), empty for the system's.
const std::vector<std::string>& RemovableMediaFoldersForTests();
// ShellExecuteA's opener: the system's (xdg-open), the one set for tests (its program and
// arguments in *command), or none, when automation is on without one: nothing is launched.
enum class DocumentOpener { System, ForTests, None };
DocumentOpener DocumentOpenerForTests(std::vector<std::string>* command);
// ShellExecuteA: whether it writes a text's viewer copy; under automation only when
// MakeViewerCopies left it on.
bool ViewerCopiesMade();
// ShellExecuteA and WinHelpA: with automation on, records the call and its result.
void RecordShellExecute(const ShellExecuteRecord& record);
void RecordWinHelp(const WinHelpRecord& record);
// WinHelpA: whether it shows its window: always with automation off, under automation only
// when UseRealHelpWindow asked for it.
bool WinHelpShowsWindow();

// Closes and forgets the help window, if one is open (used by the reset too).
void CloseHelpWindow();

// A message sent to a window that is no window of ours: true when it is the folder
// chooser's, open in its callback, and the chooser took the message (its answer in *answer).
bool FolderChooserMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam, LRESULT* answer);
