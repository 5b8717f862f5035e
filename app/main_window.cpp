// The main window MAIN_DLG: its start-up, the width toggle of the details, the enabling
// of its buttons, its commands and the close sequence.
#include "app/main_window.h"

#include "base/progress.h"
#include "base/settings.h"
#include "browser/catalogue_view.h"
#include "browser/contents_view.h"
#include "browser/drag_drop.h"
#include "browser/preview_pane.h"
#include "catalogue/catalogue.h"
#include "catalogue/index_file.h"
#include "listing/listing_file.h"
#include "listing/work_file.h"
#include "maintenance/merge.h"
#include "maintenance/options.h"
#include "registration/registration.h"
#include "registration/text_head.h"
#include "search/catalogue_search.h"
#include "search/duplicate_search.h"
#include "search/results_window.h"
#include "search/text_match.h"
#include "resources/control_ids.h"

namespace {

const int DeleteButtonId = IDC_MAIN_DELETE;
const int UpdateButtonId = IDC_MAIN_UPDATE;
const int RegisterButtonId = IDC_MAIN_REGISTER;
const int NewFolderButtonId = IDC_MAIN_NEW_FOLDER;
const int SearchNameId = IDC_MAIN_SEARCH_NAME;
const int SearchButtonId = IDC_MAIN_SEARCH;
const int DetailsButtonId = IDC_MAIN_DETAILS;
const int CaseCheckId = IDC_MAIN_CASE_SENSITIVE;
const int HelpButtonId = IDC_MAIN_HELP;
const int MergeButtonId = IDC_MAIN_MERGE;
const int OptionsButtonId = IDC_MAIN_OPTIONS;
const int DuplicatesButtonId = IDC_MAIN_DUPLICATES;
const int WindowIconId = IDI_WINDOW;

// The window's outer width as designed, measured at the first layout; 0 before it.
int fullWidth = 0;
// The text of the search box 1002, at most 259 bytes.
char searchName[MAX_PATH];

// Enables update (a disc is selected), delete (a folder or a disc) and search (a name).
void EnableButtons(HWND dialog)
{
    EnableWindow(GetDlgItem(dialog, UpdateButtonId), SelectedDisc != nullptr);
    EnableWindow(GetDlgItem(dialog, DeleteButtonId), SelectedDisc != nullptr || SelectedFolder != nullptr);
    EnableWindow(GetDlgItem(dialog, SearchButtonId), searchName[0] != 0);
}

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

void ToggleDetails(HWND dialog)
{
    if (DetailsShown) {
        DetailsShown = 0;
        SetDlgItemTextA(dialog, DetailsButtonId, "詳細表示 >>");
        Layout(dialog);
        return;
    }
    DetailsShown = 1;
    Layout(dialog);
    SetDlgItemTextA(dialog, DetailsButtonId, "<< 詳細非表示");
    if (SelectedDisc && !ContentsViewShows(*SelectedDisc))
        ShowDiscContents(dialog, *SelectedDisc);
}

void CloseSequence(HWND dialog, int command)
{
    UnregisterLabelHotKeys(dialog);
    CloseResultsWindow();
    ForgetWorkFile();
    SaveIndex();
    ForgetSelection();
    ClearCatalogue();
    ClearFileList();
    ReleasePreview();
    ReleaseTextExtensionList();
    WinHelpA(dialog, helpPath, HELP_QUIT, 0);
    EndDialog(dialog, command);
}

void StartUp(HWND dialog)
{
    mainWindow = dialog;
    // The lower floors reach the window's parts through these.
    SetButtonUpdater(EnableButtons);
    SetListingViewsClearer(ClearContentsView);
    BuildSmallIcons(dialog);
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
    EnableButtons(dialog);
    FillCatalogueView(dialog);
    SendDlgItemMessageA(dialog, CatalogueTreeId, TVM_SELECTITEM, TVGN_CARET, reinterpret_cast<LPARAM>(RootItem));
    CheckDlgButton(dialog, CaseCheckId, caseSensitiveSearch == 1 ? BST_CHECKED : BST_UNCHECKED);
    BuildTextExtensionList();
    InitFileListColumns(dialog);
}

// Enter and Esc while a catalogue label is edited end the edit, keeping (Enter) or
// discarding (Esc) the text; TRUE when they did. An Enter that is not a key's (code not 0)
// does nothing then.
bool EndLabelEditByKey(HWND dialog, int id, int code)
{
    if (!LabelEditActive)
        return false;
    if (id == IDOK && code != 0)
        return true;
    if (SendDlgItemMessageA(dialog, CatalogueTreeId, TVM_ENDEDITLABELNOW, id == IDCANCEL, 0))
        return true;
    LabelEditActive = 0;  // no edit runs after all: the key acts as it would without one
    return false;
}

void OnHotKey(HWND dialog, WPARAM id)
{
    if (id != 0 && id != 1)
        return;
    if (SelectedFolder)
        StartLabelEdit(dialog, reinterpret_cast<HTREEITEM>(SelectedFolder->treeItem));
    else if (SelectedDisc)
        StartLabelEdit(dialog, reinterpret_cast<HTREEITEM>(SelectedDisc->treeItem));
}

LRESULT OnNotify(HWND dialog, NMHDR* notification)
{
    if (!notification)
        return FALSE;
    switch (notification->idFrom) {
    case CatalogueTreeId: {
        LRESULT answer = OnCatalogueTreeNotify(dialog, notification);
        OnCatalogueTreeDragNotify(dialog, notification);
        return answer;
    }
    case DirectoryTreeId: return OnDirectoryTreeNotify(dialog, notification);
    case FileListId: return OnFileListNotify(dialog, notification);
    default: return FALSE;
    }
}

// Returns TRUE once the close sequence has run.
INT_PTR OnCommand(HWND dialog, WPARAM wParam)
{
    int id = LOWORD(wParam);
    switch (id) {
    case IDOK:
    case IDCANCEL:
        if (EndLabelEditByKey(dialog, id, HIWORD(wParam)))
            return FALSE;
        CloseSequence(dialog, id);
        return TRUE;
    case NewFolderButtonId:
        NewFolder(dialog);
        SaveIndex();
        return FALSE;
    case RegisterButtonId:
        RegisterDisc(dialog, nullptr);  // saves the index itself once the disc is added
        return FALSE;
    case UpdateButtonId:
        if (SelectedDisc) {
            RegisterDisc(dialog, SelectedDisc);
            SaveIndex();
        }
        return FALSE;
    case DeleteButtonId:
        DeleteSelection(dialog, true);
        SaveIndex();  // also when the user declined
        return FALSE;
    case SearchNameId:
        GetDlgItemTextA(dialog, SearchNameId, searchName, sizeof searchName);
        EnableButtons(dialog);
        return FALSE;
    case SearchButtonId:
        RunCatalogueSearch(dialog, searchName);
        return FALSE;
    case DuplicatesButtonId:
        RunDuplicateSearch(dialog);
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
    case MergeButtonId:
        RunMergeDialog(dialog);  // saves the index itself after a merge
        return FALSE;
    case OptionsButtonId:
        RunOptionsDialog(dialog);
        return FALSE;
    default:
        return FALSE;
    }
}

}  // namespace

INT_PTR CALLBACK MainDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_INITDIALOG:
        StartUp(dialog);
        return TRUE;  // the catalogue tree, the first tab stop, takes the focus
    case WM_COMMAND:
        return OnCommand(dialog, wParam);
    case WM_NOTIFY: {
        // A dialog answers a notification through DWLP_MSGRESULT (TRUE refuses a label edit).
        LRESULT answer = OnNotify(dialog, reinterpret_cast<NMHDR*>(lParam));
        SetWindowLongPtrA(dialog, DWLP_MSGRESULT, answer);
        return answer ? TRUE : FALSE;
    }
    case WM_PAINT:
        PaintPreview(dialog);  // the dialog's own painting follows
        return FALSE;
    case WM_HOTKEY:
        OnHotKey(dialog, wParam);
        return FALSE;
    case WM_MOUSEMOVE:
        // The client point as two signed 16-bit numbers: negative beyond the left or top.
        DragMove(dialog, static_cast<short>(LOWORD(lParam)), static_cast<short>(HIWORD(lParam)));
        return FALSE;
    case WM_LBUTTONUP:
        DragEnd(dialog);
        return FALSE;
    case WM_CAPTURECHANGED:
        // Another window took the mouse, or the program stopped being the active one: no drop.
        if (reinterpret_cast<HWND>(lParam) != dialog)
            CancelDrag(dialog);
        return FALSE;
    case WM_DESTROY:
        CancelDrag(dialog);  // a drag must not outlive its window with the cursor and capture
        UnregisterLabelHotKeys(dialog);
        DestroySmallIcons();  // only this window's controls draw from it
        if (mainWindow == dialog)
            mainWindow = nullptr;
        return FALSE;
    default:
        return FALSE;
    }
}
