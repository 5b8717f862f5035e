// Merging another catalogue: JOIN_DLG's commands and warnings, the other index read with
// our own reader, its listings copied under free numbers, and the new top-level folder.
#include "maintenance/merge.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "base/data_folder.h"
#include "base/progress.h"
#include "base/settings.h"
#include "browser/catalogue_view.h"
#include "catalogue/index_file.h"
#include "listing/listing_file.h"
#include "maintenance/folders.h"
#include "resources/control_ids.h"

char mergeSourceFolder[MAX_PATH];
char mergeTargetName[MAX_PATH];
CatalogueFolder mergeFolder;

namespace {

constexpr int SourceEditId = IDC_JOIN_SOURCE;
constexpr int BrowseButtonId = IDC_JOIN_BROWSE;
constexpr int TargetEditId = IDC_JOIN_TARGET;

const char NoSourceMessage[] = "結合したいデータのあるフォルダ名が指定されていません。";
const char NoDataMessage[] = "そのフォルダにデータはありません。\r実際にデータのある data フォルダを指定してください。";
const char NoTargetMessage[] = "結合される「Tomelog」上のフォルダ名が指定されていません。";
const char TargetExistsMessage[] = "その結合されるフォルダ名は既に存在します。\r別の名を指定してください。\n";
const char DamagedMessage[] = "ファイルが壊れています。";
const char UnreadableMessage[] = "結合したいデータの目録ファイルを読み込めません。\r他のプログラムが使用中でないか確かめてください。";
const char MergingCaption[] = "データ結合中";
const char TooDeepMessage[] = "結合したいデータはフォルダの階層が深すぎるため、結合できません。";
const char LeftOutHead[] = "次のディスクはデータファイルを複写できなかったため、結合していません。";
const char DamagedHead[] = "次のディスクはデータファイルが壊れているため、結合していません。";

// The listing numbers run from 0 to this; "%04d.cpf" of each.
constexpr int HighestListingNumber = 99999;

// The titles of the discs whose listing could not be copied, and of those whose listing is
// damaged, in the order met.
std::vector<std::string> leftOutTitles;
std::vector<std::string> damagedTitles;
// The listing files this merge has copied so far, removed again when it is cancelled.
std::vector<std::string> copiedNames;
// Where the search for the next free number starts. The merge only adds listing files, so
// every number below the last one given is still taken; starting there keeps a merge of
// thousands of discs from looking at every earlier number again for each disc.
int nextFreeCandidate = 0;

// The free-number rule of registration, from nextFreeCandidate on: the first "%04d.cpf" that
// no file or folder in the data folder has (a name that cannot be looked at counts as taken)
// and no disc of the catalogue names (a disc whose file was lost still owns its name).
bool FreeListingName(std::string& name)
{
    for (int n = nextFreeCandidate; n <= HighestListingNumber; n++) {
        char candidate[16];
        char path[MAX_PATH];
        std::snprintf(candidate, sizeof candidate, "%04d.cpf", n);
        if (!DataFilePath(path, candidate))
            return false;
        SetLastError(0);
        if (GetFileAttributesA(path) != INVALID_FILE_ATTRIBUTES)
            continue;
        DWORD error = GetLastError();
        if ((error != ERROR_FILE_NOT_FOUND && error != ERROR_PATH_NOT_FOUND) || FindDiscByListingName(CatalogueRoot, candidate))
            continue;
        nextFreeCandidate = n;
        name = candidate;
        return true;
    }
    return false;
}

enum class CopyResult { Copied, NotCopied, Damaged };

// Copies the disc's listing from the other folder to a free name and gives the disc that
// name; the disc stays unchanged when it cannot be copied or the copy is no whole listing.
CopyResult CopyDiscListing(DiscEntry& disc)
{
    // A name from the other index names a file of the other data folder and nothing else.
    if (!IsPlainListingName(disc.listingFile))
        return CopyResult::NotCopied;
    char source[MAX_PATH];
    char target[MAX_PATH];
    std::string name;
    if (!FreeListingName(name) || !JoinPath(source, mergeSourceFolder, disc.listingFile.c_str()) ||
        !DataFilePath(target, name.c_str()))
        return CopyResult::NotCopied;
    if (!CopyFileA(source, target, FALSE))
        return CopyResult::NotCopied;  // the layer leaves no partial file: the number stays free
    // A listing copied from a CD-R is read-only there; here it must be one like any other,
    // which an update can replace and a deletion remove.
    SetFileAttributesA(target, FILE_ATTRIBUTE_NORMAL);
    // The copy is checked, not the original: what is kept here is what was read.
    if (!VerifyListingFile(target)) {
        DeleteFileA(target);
        return CopyResult::Damaged;
    }
    disc.listingFile = name;
    return CopyResult::Copied;
}

// The appended folder may have moved the root's child folders, the selected one among them:
// find the selection again by its numbers.
void FindSelectionAgain(ItemId folderId, ItemId discId)
{
    if (folderId)
        SelectedFolder = FindFolderById(CatalogueRoot, folderId, &selectedFolderPosition);
    if (discId)
        SelectedDisc = FindDiscById(CatalogueRoot, discId, &selectedDiscPosition);
}

void OnMergeStart(HWND dialog)
{
    if (mergeSourceFolder[0] == '\0') {
        ShowWarning(dialog, NoSourceMessage);
        return;
    }
    RemoveTrailingSeparator(mergeSourceFolder);
    if (!ForeignIndexExists(mergeSourceFolder)) {
        ShowWarning(dialog, NoDataMessage);
        return;
    }
    if (mergeTargetName[0] == '\0') {
        ShowWarning(dialog, NoTargetMessage);
        return;
    }
    if (TopFolderNameExists(mergeTargetName)) {
        ShowWarning(dialog, TargetExistsMessage);
        return;
    }
    MergeCatalogue(dialog);
    EndDialog(dialog, IDOK);
}

INT_PTR CALLBACK MergeDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM)
{
    if (message == WM_INITDIALOG) {
        mergeSourceFolder[0] = '\0';
        mergeTargetName[0] = '\0';
        return TRUE;
    }
    if (message != WM_COMMAND)
        return FALSE;
    switch (LOWORD(wParam)) {
    case SourceEditId:
        GetDlgItemTextA(dialog, SourceEditId, mergeSourceFolder, MAX_PATH);
        UseBackslashSeparators(mergeSourceFolder);
        return TRUE;
    case TargetEditId:
        GetDlgItemTextA(dialog, TargetEditId, mergeTargetName, MAX_PATH);
        return TRUE;
    case BrowseButtonId:
        if (ChooseFolder(dialog, mergeSourceFolder))
            SetDlgItemTextA(dialog, SourceEditId, chosenFolder);  // its EN_CHANGE takes the text
        return TRUE;
    case IDOK:
        OnMergeStart(dialog);
        return TRUE;
    case IDCANCEL:
        EndDialog(dialog, IDCANCEL);
        return TRUE;
    default:
        return FALSE;
    }
}

}  // namespace

INT_PTR RunMergeDialog(HWND owner)
{
    return DialogBoxParamA(nullptr, "JOIN_DLG", owner, MergeDialogProc, 0) == IDOK;
}

bool ForeignIndexExists(const char* folder)
{
    char path[MAX_PATH];
    return JoinPath(path, folder, IndexFileName) && GetFileAttributesA(path) != INVALID_FILE_ATTRIBUTES;
}

bool TopFolderNameExists(const char* name)
{
    for (const CatalogueFolder& folder : CatalogueRoot.folders) {
        if (folder.name == name)
            return true;
    }
    return false;
}

int ReadForeignIndex()
{
    ClearFolder(mergeFolder);
    char path[MAX_PATH];
    if (!JoinPath(path, mergeSourceFolder, IndexFileName)) {
        ShowWarning(mainWindow, UnreadableMessage);
        return 0;
    }
    HANDLE file = CreateFileA(path, GENERIC_READ, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        // The index was there a moment ago: merging it as an empty folder would tell the user
        // that the other catalogue was brought in when nothing was.
        ShowWarning(mainWindow, UnreadableMessage);
        return 0;
    }
    int rootsRead = 0;
    int ok = ReadIndexFile(file, mergeFolder, rootsRead);
    CloseHandle(file);
    if (!ok) {
        ShowWarning(mainWindow, DamagedMessage);
        ClearFolder(mergeFolder);
        return 0;
    }
    // The other catalogue goes one level down, into a folder of the root: the saved index must
    // still be one the next start reads.
    if (FolderDepth(mergeFolder) + 1 > MaxFolderDepth) {
        ShowWarning(mainWindow, TooDeepMessage);
        ClearFolder(mergeFolder);
        return 0;
    }
    RelinkParents(mergeFolder, nullptr);
    return 1;
}

bool CopyMergedListings(CatalogueFolder& folder)
{
    for (size_t i = 0; i < folder.discs.size();) {
        SetProgressText(folder.discs[i].title.c_str());
        const CopyResult result = CopyDiscListing(folder.discs[i]);
        if (result == CopyResult::Copied) {
            copiedNames.push_back(folder.discs[i].listingFile);
            i++;
        } else {
            (result == CopyResult::Damaged ? damagedTitles : leftOutTitles).push_back(folder.discs[i].title);
            folder.discs.erase(folder.discs.begin() + static_cast<std::ptrdiff_t>(i));
        }
        if (PumpMessages() == 1)
            return false;
    }
    for (CatalogueFolder& child : folder.folders)
        if (!CopyMergedListings(child))
            return false;
    return true;
}

// After a cancel: the copies go again, so the data folder is as it was before the merge.
void RemoveCopiedListings()
{
    for (const std::string& name : copiedNames) {
        char path[MAX_PATH];
        if (DataFilePath(path, name.c_str()))
            DeleteFileA(path);
    }
    copiedNames.clear();
}

int MergeCatalogue(HWND owner)
{
    if (!ReadForeignIndex())
        return 0;
    leftOutTitles.clear();
    damagedTitles.clear();
    copiedNames.clear();
    nextFreeCandidate = 0;
    OpenProgress(owner);
    SetProgressCaption(MergingCaption);
    const bool copied = CopyMergedListings(mergeFolder);
    CloseProgress(owner);
    if (!copied) {
        RemoveCopiedListings();
        ClearFolder(mergeFolder);
        leftOutTitles.clear();
        damagedTitles.clear();
        return 0;
    }
    copiedNames.clear();
    mergeFolder.name = mergeTargetName;

    ItemId selectedFolderId = SelectedFolder ? SelectedFolder->itemId : 0;
    ItemId selectedDiscId = SelectedDisc ? SelectedDisc->itemId : 0;
    CatalogueFolder* added = AppendFolder(CatalogueRoot, std::move(mergeFolder));
    ClearFolder(mergeFolder);
    if (!added) {
        // The copies are named by no disc; the clean-up of the next start removes them.
        leftOutTitles.clear();
        damagedTitles.clear();
        return 0;
    }
    RelinkParents(CatalogueRoot, nullptr);
    FindSelectionAgain(selectedFolderId, selectedDiscId);
    if (mainWindow)
        InsertMergedFolder(mainWindow, CatalogueRoot.folders.back());
    SaveIndex();
    ShowTitleList(mainWindow, LeftOutHead, leftOutTitles);
    ShowTitleList(mainWindow, DamagedHead, damagedTitles);
    leftOutTitles.clear();
    damagedTitles.clear();
    return 1;
}
