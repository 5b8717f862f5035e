// Test automation of the shell calls: answering message boxes and the folder chooser,
// recording what ShellExecuteA and WinHelpA were asked to open, driving a real message box.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// While shell automation is on, nothing of the shell calls is shown or launched:
// - MessageBoxA takes the next queued answer, or, with none queued, returns its default
//   button (MB_DEFBUTTON*), so a test never hangs on a box; every box is recorded.
// - SHBrowseForFolderA runs its callback, records where it would open, and takes the next
//   queued choice, or, with none queued, is cancelled.
// - GetSaveFileNameA records how it would open and takes the next queued choice, or, with
//   none queued, is cancelled.
// - ShellExecuteA checks the file as it always does, writes a text's viewer copy, records
//   the call and launches nothing (unless UseDocumentOpener names a program).
// - WinHelpA checks the file, records the call and shows no window (unless
//   UseRealHelpWindow(true)).
// Queueing an answer or a choice turns automation on. ResetShellAutomation turns it off
// and forgets every queue and record.
void SetShellAutomation(bool on);
bool ShellAutomationOn();
void ResetShellAutomation();

// ---- Message boxes ----
struct MessageBoxRecord {
    std::string caption;   // as given to MessageBoxA (CP932 bytes; "" for null)
    std::string text;      // as given (CP932 bytes)
    unsigned style = 0;    // the type argument
    int result = 0;        // what MessageBoxA returned
};
// The next box returns result (IDOK, IDCANCEL, IDYES, IDNO ...) without being shown.
void AnswerNextMessageBox(int result);
const std::vector<MessageBoxRecord>& RecordedMessageBoxes();
// How often MessageBeep was called since the last reset (counted with automation on or off).
int BeepCount();

// ---- Driving a real message box (automation off) ----
// Steps applied, one per moment, to the next modal message box that opens: press Esc,
// press its close box, or click the button with the given UTF-8 text. When the steps
// are used up and the box is still open after about five seconds, it is closed so that
// a test cannot hang; RealMessageBoxSeen().forcedClosed then says so.
struct RealBoxStep {
    enum Kind { PressEscape, PressCloseBox, ClickButton } kind;
    std::string buttonText; // UTF-8, for ClickButton
};
void DriveNextRealMessageBox(const std::vector<RealBoxStep>& steps);
struct RealBoxSeen {
    bool seen = false;
    std::string caption;                  // UTF-8
    std::string text;                     // UTF-8
    std::vector<std::string> buttonTexts; // UTF-8, in the order they are laid out
    std::string defaultButtonText;        // UTF-8
    bool forcedClosed = false;
};
const RealBoxSeen& RealMessageBoxSeen();

// ---- The folder chooser ----
struct FolderChoice {
    enum Kind { Path, Cancel, VirtualFolder } kind = Cancel;
    std::string posixPath;   // UTF-8, for Path: what the desktop's chooser would return
    std::string displayName; // UTF-8, for VirtualFolder ("コンピューター" when empty)
};
void AnswerNextFolderChooser(const FolderChoice& choice);
struct FolderChooserRecord {
    std::string title; // as given (CP932 bytes; "" for null)
    unsigned flags = 0;
    std::string startFolder;          // UTF-8 POSIX folder the chooser opens at
    std::vector<std::string> volumes; // UTF-8 POSIX folders its side bar offers as volumes
};
const std::vector<FolderChooserRecord>& RecordedFolderChoosers();
// The folders where the desktop mounts removable media (UTF-8 POSIX), in the order the
// chooser looks for them, in place of /media/USER, /run/media/USER and /media (empty: those).
void UseRemovableMediaFolders(const std::vector<std::string>& posixFolders);

// ---- The save-file chooser ----
struct SaveFileChoice {
    bool cancel = true;
    std::string posixPath; // UTF-8: the file the user picked or typed (its extension may be left out)
    int filterIndex = 0;   // the pattern chosen, from 1; 0 keeps the one it opened with
};
void AnswerNextSaveFileChooser(const SaveFileChoice& choice);
struct SaveFileChooserRecord {
    std::string title;                // the caption shown (UTF-8)
    std::string startPath;            // UTF-8 POSIX file (or folder) it opens at
    std::vector<std::string> filters; // the patterns as it shows them (UTF-8), in order
    int filterIndex = 0;              // the one shown first, from 1
};
const std::vector<SaveFileChooserRecord>& RecordedSaveFileChoosers();

// ---- Opening documents and help ----
struct ShellExecuteRecord {
    std::string operation;  // as given ("" for null)
    std::string file;       // as given (CP932 bytes)
    std::string posixPath;  // the document's absolute POSIX path (UTF-8)
    std::string viewerPath; // what the opener is given: a text's UTF-8 copy, else posixPath
    std::string viewerText; // a text's copy as the viewer reads it (UTF-8), else ""
    intptr_t result = 0;    // what ShellExecuteA returned
};
const std::vector<ShellExecuteRecord>& RecordedShellExecutes();
// Under automation, whether ShellExecuteA writes a text's viewer copy (on until a reset):
// off, a benchmark times the work before the handing alone.
void MakeViewerCopies(bool make);
// ShellExecuteA starts this program and arguments, the path appended as the last argument,
// in place of xdg-open, with automation on or off (empty: xdg-open, and with automation on
// nothing). A text whose opener fails shows in our own text window.
void UseDocumentOpener(const std::vector<std::string>& command);
// Our own text window: whether it is open, its caption and its text (UTF-8); Esc pressed in
// it as a user presses it (false when it is not open).
bool ViewerWindowOpen();
std::string ViewerWindowCaption();
std::string ViewerWindowText();
bool PressEscapeInViewerWindow();

struct WinHelpRecord {
    std::string helpFile; // as given (CP932 bytes; "" for null)
    unsigned command = 0;
    uintptr_t data = 0;
    int result = 0;       // what WinHelpA returned
};
const std::vector<WinHelpRecord>& RecordedWinHelps();
// With automation on, WinHelpA shows its real window too (off by default).
void UseRealHelpWindow(bool on);
// The help window of ours: whether it is open, its caption and the plain text it shows (UTF-8).
bool HelpWindowOpen();
std::string HelpWindowCaption();
std::string HelpWindowText();
