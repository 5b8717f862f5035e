// The main window MAIN_DLG: its start-up, the width toggle of the details, the enabling
// of its buttons, its commands and the close sequence.
#include "browser/main_window.h"

#include "app/settings.h"
#include "catalogue/catalogue.h"
#include "catalogue/index_file.h"
#include "listing/work_file.h"
#include "search/text_match.h"

HWND mainWindow = nullptr;

// Whether the right-hand part (directory tree, file list, preview) is shown; false at start.
int DetailsShown = 0;

namespace {

const int DeleteButtonId = 1026;
const int UpdateButtonId = 1025;
const int SearchNameId = 1002;
const int SearchButtonId = 1005;
const int DetailsButtonId = 1007;
const int CaseCheckId = 1032;
const int HelpButtonId = 1041;
const int WindowIconId = 101;

// The window's outer width as designed, measured at the first layout; 0 before it.
int fullWidth = 0;
// The text of the search box 1002, at most 259 bytes.
char searchName[MAX_PATH];

// Sizes the window to the full width with the details shown, else to 38 % of it,
// keeping its top-left corner and its height.
void Layout(HWND dialog)
{
    RECT outer;
    if (!GetWindowRect(dialog, &outer))
        return;
    int height = outer.bottom - outer.top;
    if (fullWidth == 0)
        fullWidth = outer.right - outer.left;
    int width = DetailsShown ? fullWidth : fullWidth * 38 / 100;
    MoveWindow(dialog, outer.left, outer.top, width, height, TRUE);
}

// No disc or folder can be selected yet, so update and delete stay disabled; search
// needs a name.
void UpdateButtons(HWND dialog)
{
    EnableWindow(GetDlgItem(dialog, UpdateButtonId), FALSE);
    EnableWindow(GetDlgItem(dialog, DeleteButtonId), FALSE);
    EnableWindow(GetDlgItem(dialog, SearchButtonId), searchName[0] != 0);
}

void ToggleDetails(HWND dialog)
{
    if (DetailsShown) {
        DetailsShown = 0;
        SetDlgItemTextA(dialog, DetailsButtonId, "詳細表示 >>");
        Layout(dialog);
    } else {
        DetailsShown = 1;
        Layout(dialog);
        SetDlgItemTextA(dialog, DetailsButtonId, "<< 詳細非表示");
    }
}

void CloseSequence(HWND dialog, int command)
{
    ForgetWorkFile();
    SaveIndex();
    ClearCatalogue();
    WinHelpA(dialog, helpPath, HELP_QUIT, 0);
    EndDialog(dialog, command);
}

void StartUp(HWND dialog)
{
    mainWindow = dialog;
    HICON icon = LoadIconA(nullptr, MAKEINTRESOURCEA(WindowIconId));
    SendMessageA(dialog, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(icon));
    SendMessageA(dialog, WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(icon));
    // A new main window starts narrow and measures its full width again.
    DetailsShown = 0;
    fullWidth = 0;
    Layout(dialog);
    LoadIndex();
    RemoveOrphanListings();
    searchName[0] = 0;
    UpdateButtons(dialog);
    CheckDlgButton(dialog, CaseCheckId, caseSensitiveSearch == 1 ? BST_CHECKED : BST_UNCHECKED);
}

// Returns TRUE once the close sequence has run.
INT_PTR OnCommand(HWND dialog, WPARAM wParam)
{
    int id = LOWORD(wParam);
    switch (id) {
    case IDOK:
    case IDCANCEL:
        CloseSequence(dialog, id);
        return TRUE;
    case SearchNameId:
        GetDlgItemTextA(dialog, SearchNameId, searchName, sizeof searchName);
        UpdateButtons(dialog);
        return FALSE;
    case DetailsButtonId:
        ToggleDetails(dialog);
        return FALSE;
    case CaseCheckId:
        caseSensitiveSearch = IsDlgButtonChecked(dialog, CaseCheckId) == BST_CHECKED ? 1 : 0;
        return FALSE;
    case HelpButtonId:
        WinHelpA(dialog, helpPath, HELP_CONTENTS, 0);
        return FALSE;
    default:
        return FALSE;
    }
}

}  // namespace

INT_PTR CALLBACK MainDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM)
{
    switch (message) {
    case WM_INITDIALOG:
        StartUp(dialog);
        return TRUE;  // the catalogue tree, the first tab stop, takes the focus
    case WM_COMMAND:
        return OnCommand(dialog, wParam);
    case WM_DESTROY:
        if (mainWindow == dialog)
            mainWindow = nullptr;
        return FALSE;
    default:
        return FALSE;
    }
}
