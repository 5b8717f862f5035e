// The options dialog: the temporary folder through SetTempFolder, and the data folder moved
// or switched. Every way checks first that the new place is not the current data under
// another spelling and that neither folder lies inside the other, since a move deletes
// files in both places.
#include "maintenance/options.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "base/cp932_text.h"
#include "base/data_folder.h"
#include "base/progress.h"
#include "base/settings.h"
#include "browser/catalogue_view.h"
#include "browser/contents_view.h"
#include "catalogue/catalogue.h"
#include "catalogue/index_file.h"
#include "listing/work_file.h"
#include "maintenance/folders.h"
#include "resources/control_ids.h"

char optionsTempText[MAX_PATH];
char openedFolderText[MAX_PATH];
int baseIsProgramFolder = 0;

namespace {

constexpr int ProgramFolderRadioId = IDC_OPT_PROGRAM_FOLDER;
constexpr int SpecifiedFolderRadioId = IDC_OPT_SPECIFIED_FOLDER;
constexpr int ProgramFolderTextId = IDC_OPT_PROGRAM_FOLDER_TEXT;
constexpr int FolderEditId = IDC_OPT_FOLDER;
constexpr int FolderBrowseId = IDC_OPT_FOLDER_BROWSE;
constexpr int ApplyButtonId = IDC_OPT_APPLY;
constexpr int TempEditId = IDC_OPT_TEMP;
constexpr int TempBrowseId = IDC_OPT_TEMP_BROWSE;

const char TempInvalidMessage[] = "一時ファイル用フォルダが無効です！";
const char InvalidFolderMessage[] = "指定のフォルダは無効です。";
const char CurrentFolderMessage[] = "指定のフォルダは現在のデータフォルダです。";
const char InsideCurrentMessage[] = "指定のフォルダは現在のデータフォルダの中にあります。\r別のフォルダを指定してください。";
const char HoldsCurrentMessage[] = "現在のデータフォルダは、指定のフォルダの data フォルダの中にあります。\r別のフォルダを指定してください。";
const char OccupiedMessage[] = "指定のフォルダの data フォルダには既にファイルがあります。\rファイルのないフォルダか、データのあるフォルダを指定してください。";
const char InUseMessage[] = "指定のフォルダのデータは、すでに起動している Tomelog が使用中です。";
const char CopyFailedMessage[] = "コピーに失敗しました。";
const char SettingsReadOnlyMessage[] = "設定ファイル tomelog.ini に書き込めないため、データフォルダは変更できません。";
const char SettingNotWrittenMessage[] = "設定ファイル tomelog.ini に書き込めませんでした。\r次回の起動では、データフォルダを次のフォルダに指定し直してください:\r";
const char QuestionCaption[] = "警告";
const char QuestionText[] =
    "指定のフォルダには既にデータが存在します。\r"
    "そのデータをそのまま使いますか？\r"
    "(「はい」を選んだ場合、現在のデータもそのまま残ります。\r"
    " 「いいえ」を選んだ場合、現在のデータにより上書きされ、  旧フォルダ内のデータは削除されます。)";
const char MoveUndoneText[] =
    "前回のデータフォルダの移動は途中で終わっていたため、取り消しました。\r元のフォルダのデータをそのまま使います:\r";
const char MoveFinishedText[] = "前回のデータフォルダの移動は途中で終わっていたため、最後まで済ませました。\rデータフォルダ:\r";
const char MoveCaption[] = "データフォルダの移動";
const char MovingCaption[] = "データ移動中";

// format: "tomelog.mv" beside the settings, an INI file of one section:
//   [MOVE]  From=<old base folder>  To=<new base folder>
// Written before a move copies anything and deleted once the old files are gone, so a move
// ended by a kill is undone or finished at the next start.
const char MoveJournalName[] = "tomelog.mv";
const char MoveJournalSection[] = "MOVE";

// The longest name the data folder holds: a damaged index kept aside ("tomelog.bm.damaged99").
constexpr size_t LongestDataFileName = 20;

void CopyText(char* out, const char* text)
{
    std::snprintf(out, MAX_PATH, "%s", text);
}

bool Ticked(HWND dialog, int id)
{
    return IsDlgButtonChecked(dialog, id) == BST_CHECKED;
}

void EnableControl(HWND dialog, int id, bool enable)
{
    EnableWindow(GetDlgItem(dialog, id), enable ? TRUE : FALSE);
}

// A folder box's text in the program's form, without a trailing separator.
void ReadFolderText(HWND dialog, int id, char* text)
{
    GetDlgItemTextA(dialog, id, text, MAX_PATH);
    UseBackslashSeparators(text);
    RemoveTrailingSeparator(text);
}

// 1054 is enabled when applying would change the base folder: back to the program folder
// from another, or to a specified folder from the program folder or from another text.
void UpdateApplyButton(HWND dialog)
{
    bool enable;
    if (Ticked(dialog, ProgramFolderRadioId)) {
        enable = !baseIsProgramFolder;
    } else {
        char text[MAX_PATH];
        GetDlgItemTextA(dialog, FolderEditId, text, MAX_PATH);
        UseBackslashSeparators(text);
        enable = baseIsProgramFolder || !EqualIgnoringAsciiCase(text, openedFolderText);
    }
    EnableControl(dialog, ApplyButtonId, enable);
}

void ReadTempText(HWND dialog)
{
    ReadFolderText(dialog, TempEditId, optionsTempText);
}

// Takes the data folder lock on "<base>\data", letting the old one go once it is held.
DataFolderLockResult LockDataFolderAt(const char* base)
{
    char current[MAX_PATH];
    CopyText(current, baseFolder);
    CopyText(baseFolder, base);
    DataFolderLockResult result = LockDataFolder();
    CopyText(baseFolder, current);
    return result;
}

bool MoveJournalPath(char* out)
{
    return JoinPath(out, programFolder, MoveJournalName);
}

// The journal written and read back whole; false when the program folder takes no writing.
bool WriteMoveJournal(const char* oldBase, const char* newBase)
{
    char path[MAX_PATH];
    if (!MoveJournalPath(path) || !WritePrivateProfileStringA(MoveJournalSection, "From", oldBase, path) ||
        !WritePrivateProfileStringA(MoveJournalSection, "To", newBase, path))
        return false;
    char from[MAX_PATH], to[MAX_PATH];
    GetPrivateProfileStringA(MoveJournalSection, "From", "", from, MAX_PATH, path);
    GetPrivateProfileStringA(MoveJournalSection, "To", "", to, MAX_PATH, path);
    return std::strcmp(from, oldBase) == 0 && std::strcmp(to, newBase) == 0;
}

void DeleteMoveJournal()
{
    char path[MAX_PATH];
    if (MoveJournalPath(path))
        DeleteFileA(path);
}

// The old data folder's files and the folder itself, once the new place is the setting.
void RemoveDataFiles(const char* base)
{
    const std::string data = DataFolderOf(base);
    DeleteFolderFiles(data.c_str());
    RemoveDirectoryA(data.c_str());  // a folder that is not empty stays
}

// Every entry of oldData copied into newData, each name noted in copied; false at the first
// entry that cannot be copied (a sub-folder among them) or when oldData cannot be listed.
bool CopyDataFiles(const std::string& oldData, const std::string& newData, std::vector<std::string>& copied)
{
    char pattern[MAX_PATH];
    if (!JoinPath(pattern, oldData.c_str(), "*.*"))
        return false;
    WIN32_FIND_DATAA found;
    HANDLE search = FindFirstFileA(pattern, &found);
    if (search == INVALID_HANDLE_VALUE)
        return false;
    bool ok = true;
    do {
        const char* name = found.cFileName;
        if (std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0)
            continue;
        char from[MAX_PATH], to[MAX_PATH];
        SetProgressText(name);
        if (!JoinPath(from, oldData.c_str(), name) || !JoinPath(to, newData.c_str(), name) ||
            !CopyFileA(from, to, FALSE)) {
            ok = false;
            break;
        }
        copied.push_back(name);
        if (PumpMessages() == 1) {
            ok = false;
            break;
        }
    } while (FindNextFileA(search, &found));
    // A listing that broke off is no end of the folder: the files not seen would be deleted
    // with the old folder.
    if (ok && GetLastError() != ERROR_NO_MORE_FILES)
        ok = false;
    FindClose(search);
    return ok;
}

// After a failed move the copies made go again, and the new data folder too when the move
// made it, so no half-copied catalogue is left to be switched to later.
void UndoCopies(const std::string& newData, const std::vector<std::string>& copied, bool madeFolder)
{
    for (const std::string& name : copied) {
        char path[MAX_PATH];
        if (JoinPath(path, newData.c_str(), name.c_str()))
            DeleteFileA(path);
    }
    if (madeFolder)
        RemoveDirectoryA(newData.c_str());
}

// Whether the target is the current base folder, or its data folder the current one, under
// whatever spelling.
bool IsCurrentDataFolder(const char* target)
{
    return EqualIgnoringAsciiCase(target, baseFolder) || SameFolder(target, baseFolder) ||
           SameFolder(DataFolderOf(target), DataFolderOf(baseFolder));
}

// The warning that refuses the target, or null when the data may go there (or be found
// there). Both places lose files in a move: the target's data folder is emptied and the
// current one deleted, so neither may be the other, nor lie inside the other.
const char* TargetRefusal(const char* target, bool programTicked)
{
    if (!programTicked && (!IsAbsoluteFolderText(target) ||
                           std::strlen(target) + std::strlen("\\data\\") + LongestDataFileName >= MAX_PATH))
        return InvalidFolderMessage;
    if (IsCurrentDataFolder(target))
        return CurrentFolderMessage;
    DWORD attributes = GetFileAttributesA(target);
    if (!programTicked && attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY))
        return InvalidFolderMessage;
    std::string currentData = DataFolderOf(baseFolder);
    std::string targetData = DataFolderOf(target);
    if (FolderWithin(target, currentData))
        return InsideCurrentMessage;
    if (FolderWithin(currentData, targetData))
        return HoldsCurrentMessage;
    return nullptr;
}

// The base folder becomes the target and the setting says so (empty for the program folder).
// A setting that did not reach the file would send the next start to the old place, which a
// move has emptied: the user is told where the data is. false when it did not reach the file.
bool TakeBaseFolder(HWND dialog, const char* target, bool programTicked)
{
    CopyText(baseFolder, target);
    const char* setting = programTicked ? "" : target;
    WriteDataFolderSetting(setting);
    char stored[MAX_PATH];
    GetPrivateProfileStringA("OPT", "DataFolder", "\x01", stored, MAX_PATH, settingsPath);
    if (std::strcmp(stored, setting) == 0)
        return true;
    ShowWarning(dialog, (std::string(SettingNotWrittenMessage) + target).c_str());
    return false;
}

// The answer Yes: the current catalogue saved where it is, then the catalogue found at the
// target loaded and shown. The current data stays as it is.
bool SwitchToDataAt(HWND dialog, const char* target, bool programTicked)
{
    DataFolderLockResult lock = LockDataFolderAt(target);
    if (lock == DataFolderInUse) {
        ShowWarning(dialog, InUseMessage);
        return false;
    }
    if (lock == DataFolderNotLocked)
        UnlockDataFolder();  // as at start-up, the program goes on without a lock
    SaveIndex();
    // The selection points into the catalogue about to be released: back to the root first.
    ForgetSelection();
    ClearCatalogue();
    TakeBaseFolder(dialog, target, programTicked);
    if (mainWindow)
        ClearContentsView();
    ForgetWorkFile();
    LoadIndex();
    if (mainWindow) {
        FillCatalogueView(mainWindow);
        SendDlgItemMessageA(mainWindow, CatalogueTreeId, TVM_SELECTITEM, TVGN_CARET, reinterpret_cast<LPARAM>(RootItem));
        UpdateButtons(mainWindow);
    }
    return true;
}

void OnInitDialog(HWND dialog)
{
    SetDlgItemTextA(dialog, ProgramFolderTextId, programFolder);
    CopyText(optionsTempText, tempFolder);
    SetDlgItemTextA(dialog, TempEditId, optionsTempText);
    if (!EqualIgnoringAsciiCase(baseFolder, programFolder)) {
        CheckRadioButton(dialog, ProgramFolderRadioId, SpecifiedFolderRadioId, SpecifiedFolderRadioId);
        CopyText(openedFolderText, baseFolder);
        baseIsProgramFolder = 0;
        SetDlgItemTextA(dialog, FolderEditId, openedFolderText);
    } else {
        CheckRadioButton(dialog, ProgramFolderRadioId, SpecifiedFolderRadioId, ProgramFolderRadioId);
        EnableControl(dialog, FolderEditId, false);
        EnableControl(dialog, FolderBrowseId, false);
        baseIsProgramFolder = 1;
    }
    EnableControl(dialog, ApplyButtonId, false);
}

// Button 1: the edited temporary folder is taken (with the open work file) or refused.
void OnClose(HWND dialog)
{
    // Compared byte for byte: folders whose names differ only in case may be two folders here.
    if (std::strcmp(optionsTempText, tempFolder) == 0 || SetTempFolder(optionsTempText)) {
        EndDialog(dialog, IDOK);
        return;
    }
    ShowWarning(dialog, TempInvalidMessage);
}

INT_PTR CALLBACK OptionsDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM)
{
    if (message == WM_INITDIALOG) {
        OnInitDialog(dialog);
        return TRUE;
    }
    if (message != WM_COMMAND)
        return FALSE;
    switch (LOWORD(wParam)) {
    case ProgramFolderRadioId:
    case SpecifiedFolderRadioId: {
        int id = LOWORD(wParam);
        if (!Ticked(dialog, id))
            return TRUE;
        EnableControl(dialog, FolderEditId, id == SpecifiedFolderRadioId);
        EnableControl(dialog, FolderBrowseId, id == SpecifiedFolderRadioId);
        UpdateApplyButton(dialog);
        return TRUE;
    }
    case FolderEditId:
        UpdateApplyButton(dialog);
        return TRUE;
    case FolderBrowseId: {
        char folder[MAX_PATH];
        ReadFolderText(dialog, FolderEditId, folder);
        if (ChooseFolder(dialog, folder))
            SetDlgItemTextA(dialog, FolderEditId, chosenFolder);
        UpdateApplyButton(dialog);
        return TRUE;
    }
    case TempEditId:
        ReadTempText(dialog);
        return TRUE;
    case TempBrowseId:
        if (ChooseFolder(dialog, optionsTempText))
            SetDlgItemTextA(dialog, TempEditId, chosenFolder);
        ReadTempText(dialog);
        return TRUE;
    case ApplyButtonId:
        if (ApplyDataFolderChange(dialog))
            EndDialog(dialog, IDOK);  // an edited temporary folder is dropped
        return TRUE;
    case IDOK:
        OnClose(dialog);
        return TRUE;
    case IDCANCEL:
        EndDialog(dialog, IDCANCEL);
        return TRUE;
    default:
        return FALSE;
    }
}

}  // namespace

INT_PTR RunOptionsDialog(HWND owner)
{
    return DialogBoxParamA(nullptr, "OPT_DLG", owner, OptionsDialogProc, 0);
}

bool IndexExistsUnder(const char* folder)
{
    char path[MAX_PATH];
    return JoinPath(path, DataFolderOf(folder).c_str(), IndexFileName) &&
           GetFileAttributesA(path) != INVALID_FILE_ATTRIBUTES;
}

int ApplyDataFolderChange(HWND dialog)
{
    bool programTicked = Ticked(dialog, ProgramFolderRadioId);
    char target[MAX_PATH];
    if (programTicked) {
        CopyText(target, programFolder);
    } else {
        ReadFolderText(dialog, FolderEditId, target);
    }
    // The change lives in the settings file: one that refuses writing would undo it at the
    // next start, after the move has emptied the old place.
    DWORD settingsAttributes = GetFileAttributesA(settingsPath);
    if (settingsAttributes != INVALID_FILE_ATTRIBUTES && (settingsAttributes & FILE_ATTRIBUTE_READONLY)) {
        ShowWarning(dialog, SettingsReadOnlyMessage);
        return 0;
    }
    if (const char* refusal = TargetRefusal(target, programTicked)) {
        ShowWarning(dialog, refusal);
        return 0;
    }

    if (!IndexExistsUnder(target)) {
        // No catalogue there, so nobody chose to overwrite what the folder holds: files of
        // the user's own in a folder that happens to be called "data" are never emptied.
        if (FolderHoldsFiles(DataFolderOf(target))) {
            ShowWarning(dialog, OccupiedMessage);
            return 0;
        }
        return MoveDataFolder(dialog, target, programTicked);
    }

    MessageBeep(MB_OK);
    switch (MessageBoxA(dialog, QuestionText, QuestionCaption, MB_YESNOCANCEL | MB_ICONEXCLAMATION)) {
    case IDYES: return SwitchToDataAt(dialog, target, programTicked);
    case IDNO: return MoveDataFolder(dialog, target, programTicked);
    default: return 0;
    }
}

bool CopyDataFolder(HWND owner, const char* oldBase, const char* newBase)
{
    std::string oldData = DataFolderOf(oldBase);
    std::string newData = DataFolderOf(newBase);
    bool madeFolder = CreateDirectoryA(newData.c_str(), nullptr) != FALSE;

    // The new folder is held while it is filled, so that no other copy of the program starts
    // on it meanwhile; one that holds it already refuses the move (our own lock too: the
    // data would be copied onto itself and then deleted).
    HANDLE hold = CreateFileA(newData.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (hold == INVALID_HANDLE_VALUE) {
        bool inUse = GetLastError() == ERROR_SHARING_VIOLATION;
        if (madeFolder)
            RemoveDirectoryA(newData.c_str());
        ShowWarning(owner, inUse ? InUseMessage : CopyFailedMessage);
        return false;
    }
    DeleteFolderFiles(newData.c_str());
    std::vector<std::string> copied;
    OpenProgress(owner);
    SetProgressCaption(MovingCaption);
    bool ok = CopyDataFiles(oldData, newData, copied);
    CloseProgress(owner);
    CloseHandle(hold);

    // A cancel is the user's own: the copies go and nothing is told.
    const bool cancelled = !ok && cancelRequested == 1;
    const char* failure = ok || cancelled ? nullptr : CopyFailedMessage;
    if (ok) {
        // The lock goes to the new place before the old folder can be removed.
        DataFolderLockResult lock = LockDataFolderAt(newBase);
        if (lock == DataFolderInUse)
            failure = InUseMessage;
        else if (lock == DataFolderNotLocked)
            UnlockDataFolder();
    }
    if (failure || cancelled) {
        UndoCopies(newData, copied, madeFolder);
        if (failure)
            ShowWarning(owner, failure);
        return false;
    }
    return true;
}

int MoveDataFolder(HWND dialog, const char* target, bool programTicked)
{
    char oldBase[MAX_PATH];
    CopyText(oldBase, baseFolder);
    if (!WriteMoveJournal(oldBase, target)) {
        DeleteMoveJournal();
        ShowWarning(dialog, SettingsReadOnlyMessage);
        return 0;
    }
    if (!CopyDataFolder(dialog, oldBase, target)) {
        DeleteMoveJournal();
        return 0;
    }
    // The setting names the new place before anything of the old one is deleted. A setting
    // that did not reach the file leaves the journal, so the next start takes the new place.
    const bool settingStored = TakeBaseFolder(dialog, target, programTicked);
    RemoveDataFiles(oldBase);
    if (settingStored)
        DeleteMoveJournal();
    return 1;
}

void FinishInterruptedMove()
{
    char journal[MAX_PATH];
    if (!MoveJournalPath(journal) || GetFileAttributesA(journal) == INVALID_FILE_ATTRIBUTES)
        return;
    char from[MAX_PATH], to[MAX_PATH];
    GetPrivateProfileStringA(MoveJournalSection, "From", "", from, MAX_PATH, journal);
    GetPrivateProfileStringA(MoveJournalSection, "To", "", to, MAX_PATH, journal);
    if (from[0] && to[0] && std::strcmp(baseFolder, from) == 0) {
        if (IndexExistsUnder(to) && !IndexExistsUnder(from)) {
            // The old files are gone already, only the setting was lost: the new place is it.
            const bool programFolderTaken = std::strcmp(to, programFolder) == 0;
            CopyText(baseFolder, to);
            WriteDataFolderSetting(programFolderTaken ? "" : to);
            ShowMessage(nullptr, MoveCaption, (std::string(MoveFinishedText) + DataFolderOf(to)).c_str());
        } else {
            // Killed while copying: the copy goes, the old data was never touched.
            RemoveDataFiles(to);
            ShowMessage(nullptr, MoveCaption, (std::string(MoveUndoneText) + DataFolderOf(from)).c_str());
        }
    } else if (from[0] && to[0] && std::strcmp(baseFolder, to) == 0) {
        // Killed while the old files were deleted: the rest of them go.
        RemoveDataFiles(from);
        ShowMessage(nullptr, MoveCaption, (std::string(MoveFinishedText) + DataFolderOf(to)).c_str());
    }
    DeleteFileA(journal);
}

void DeleteFolderFiles(const char* folder)
{
    char pattern[MAX_PATH];
    if (!JoinPath(pattern, folder, "*.*"))
        return;
    // The names first, then the deletions, so the listing never runs over a changing folder.
    std::vector<std::pair<std::string, DWORD>> files;  // with their attributes
    WIN32_FIND_DATAA found;
    HANDLE search = FindFirstFileA(pattern, &found);
    if (search == INVALID_HANDLE_VALUE)
        return;
    do {
        if (!(found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY))
            files.emplace_back(found.cFileName, found.dwFileAttributes);
    } while (FindNextFileA(search, &found));
    FindClose(search);
    for (const auto& [name, attributes] : files) {
        char path[MAX_PATH];
        OFSTRUCT report = {};
        if (!JoinPath(path, folder, name.c_str()))
            continue;
        // A listing left read-only (an older merge, a copy from a CD) goes too.
        if (attributes & FILE_ATTRIBUTE_READONLY)
            SetFileAttributesA(path, FILE_ATTRIBUTE_NORMAL);
        OpenFile(path, &report, OF_DELETE);  // a file that cannot be deleted stays
    }
}
