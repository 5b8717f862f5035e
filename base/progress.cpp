// The progress windows ABORT_DLG and ABORT2_DLG with their cancel flag, the message pump
// that long work calls between its steps, and the warning boxes.
#include "base/progress.h"
#include "resources/control_ids.h"

HWND ProgressWindow = nullptr;
int cancelRequested = 0;
HWND mainWindow = nullptr;
int searchInProgress = 0;

namespace {

const int ProgressTextId = IDC_PROGRESS_TEXT;
const int ProgressTitleId = IDC_PROGRESS_TITLE;

// Only sets the flag: the long work notices it at its next PumpMessages and ends, and its
// caller closes the window. Esc and the close box arrive here as IDCANCEL too.
INT_PTR CALLBACK ProgressDialogProc(HWND, UINT message, WPARAM wParam, LPARAM)
{
    switch (message) {
    case WM_INITDIALOG:
        cancelRequested = 0;
        return TRUE;
    case WM_COMMAND:
        if (wParam == IDCANCEL) {
            cancelRequested = 1;
            return TRUE;
        }
        return FALSE;
    default:
        return FALSE;
    }
}

}  // namespace

void OpenProgress(HWND owner)
{
    const char* name = searchInProgress == 1 ? "ABORT2_DLG" : "ABORT_DLG";
    ProgressWindow = CreateDialogParamA(nullptr, name, owner, ProgressDialogProc, 0);
    if (ProgressWindow)
        ShowWindow(ProgressWindow, SW_SHOW);
    EnableWindow(owner, FALSE);
}

void CloseProgress(HWND owner)
{
    if (ProgressWindow) {
        DestroyWindow(ProgressWindow);
        ProgressWindow = nullptr;
    }
    EnableWindow(owner, TRUE);
    if (searchInProgress != 1) {
        SetFocus(owner);
        SetForegroundWindow(owner);
    }
}

int PumpMessages()
{
    MSG msg;
    while (cancelRequested != 1) {
        if (!PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE))
            return cancelRequested;
        if (ProgressWindow && IsDialogMessageA(ProgressWindow, &msg))
            continue;
        TranslateMessage(&msg);
        DispatchMessageA(&msg);
    }
    return 1;
}

void SetProgressText(const char* text)
{
    if (ProgressWindow)
        SetDlgItemTextA(ProgressWindow, ProgressTextId, text);
}

void SetProgressTitle(const char* text)
{
    if (ProgressWindow)
        SetDlgItemTextA(ProgressWindow, ProgressTitleId, text);
}

void SetProgressCaption(const char* text)
{
    if (ProgressWindow)
        SetWindowTextA(ProgressWindow, text);
}

int ShowMessage(HWND owner, const char* caption, const char* text)
{
    MessageBeep(MB_OK);
    return MessageBoxA(owner, text, caption, MB_OK | MB_ICONEXCLAMATION);
}

int ShowWarning(HWND owner, const char* text)
{
    return ShowMessage(owner, "警告!", text);
}

void ShowTitleList(HWND owner, const char* head, const std::vector<std::string>& titles)
{
    constexpr size_t TitlesShown = 10;
    if (titles.empty())
        return;
    std::string text = head;
    for (size_t i = 0; i < titles.size() && i < TitlesShown; i++)
        text += "\r  " + titles[i];
    if (titles.size() > TitlesShown)
        text += "\r  ほか " + std::to_string(titles.size() - TitlesShown) + " 枚";
    ShowWarning(owner, text.c_str());
}
