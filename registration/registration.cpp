// Registering and updating a disc: the backup of an updated disc's listing, the reading of
// the drive with its progress window and retry box, the listing file's number, and the new
// disc's entry in the catalogue and item in the tree view.
#include "registration/registration.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "base/cp932_text.h"
#include "base/data_folder.h"
#include "base/progress.h"
#include "base/settings.h"
#include "browser/catalogue_view.h"
#include "browser/contents_view.h"
#include "catalogue/index_file.h"
#include "listing/listing_file.h"
#include "listing/work_file.h"
#include "registration/scanner.h"

const char UpdateBackupName[] = "tlg.tmp";

namespace {

constexpr int MaxListingNumber = 99999;

// True only when nothing has the name: a name that cannot be looked at (no access, a
// failing disk) may well exist.
bool IsMissing(const std::string& path)
{
    SetLastError(0);
    if (path.empty() || GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES)
        return false;
    DWORD error = GetLastError();
    return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND;
}

const char NoDataFolderMessage[] = "データフォルダを作成できません。";
const char ReadingFailedMessage[] = "読取に失敗しました。";

// The backup of an update: made before the dialog, so a listing that cannot be kept aside
// is never overwritten. A missing listing has nothing to keep (the update may recreate it).
// Whatever way the update ends, the backup is deleted when this goes.
struct UpdateBackup {
    std::string listing;   // the disc's listing file
    std::string backup;    // "<data>\tlg.tmp"
    bool made = false;     // the backup holds the old listing

    UpdateBackup() = default;
    UpdateBackup(const UpdateBackup&) = delete;
    UpdateBackup& operator=(const UpdateBackup&) = delete;
    ~UpdateBackup()
    {
        if (made)
            DeleteFileA(backup.c_str());
    }
};

// Tells why an update cannot start; false then.
bool MakeUpdateBackup(HWND window, const DiscEntry& disc, UpdateBackup& state)
{
    state.listing = IsPlainListingName(disc.listingFile) ? DataFilePath(disc.listingFile.c_str()) : std::string();
    state.backup = DataFilePath(UpdateBackupName);
    if (state.listing.empty() || state.backup.empty()) {
        ShowWarning(window, "リストファイルの名前が正しくないため、更新できません。");
        return false;
    }
    // A backup left by an update whose restore failed (or that was cut short) may be the
    // only copy of a disc's listing: it is never replaced.
    if (!IsMissing(state.backup)) {
        std::string text = "前回の更新のバックアップが残っているため、更新できません。\r" + state.backup;
        ShowWarning(window, text.c_str());
        return false;
    }
    if (IsMissing(state.listing))
        return true;
    if (!CopyFileA(state.listing.c_str(), state.backup.c_str(), FALSE)) {
        ShowWarning(window, "リストファイルのバックアップを作成できないため、更新できません。");
        return false;
    }
    // The copy takes the listing's permissions: a read-only listing (merged from a CD-R by an
    // earlier version) would leave a backup that no deletion removes.
    SetFileAttributesA(state.backup.c_str(), FILE_ATTRIBUTE_NORMAL);
    state.made = true;
    return true;
}

// An update's new listing is written here and put in place of the old one only once it is
// whole: the old listing is never touched by a reading that fails, so nothing has to be
// copied back, which a full disk could refuse.
const char UpdateNewListingName[] = "tlg.new";

// Puts the update's new listing in place of the old one; false when it cannot be.
bool PutNewListingInPlace(const UpdateBackup& state)
{
    std::string written = DataFilePath(UpdateNewListingName);
    // A read-only listing is the program's own all the same; Windows replaces none.
    SetFileAttributesA(state.listing.c_str(), FILE_ATTRIBUTE_NORMAL);
    return !written.empty() &&
           MoveFileExA(written.c_str(), state.listing.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH);
}

// The path to read in a 260-byte buffer, one trailing separator removed ("D:\" reads the
// drive D:), never a trail byte of a double-byte character, and never the whole path.
void TrimTrailingSeparator(char* path)
{
    size_t length = std::strlen(path);
    if (length < 2)
        return;
    for (int separator : {'\\', '/'}) {
        char* last = MbFindLastChar(path, separator);
        if (last && last == path + length - 1) {
            *last = '\0';
            return;
        }
    }
}

// The drive is ready when its path can be looked at; until then the user is asked, in a
// box owned by the progress window, to make it ready or to give up. The path's attributes,
// or INVALID_FILE_ATTRIBUTES when the user gave up.
DWORD WaitForDrive(const char* path)
{
    for (;;) {
        DWORD attributes = GetFileAttributesA(path);
        if (attributes != INVALID_FILE_ATTRIBUTES)
            return attributes;
        int answer = MessageBoxA(ProgressWindow ? ProgressWindow : mainWindow,
                                 "ドライブの準備が出来ていません。\r準備が出来たら OK ボタンを押してください。",
                                 "警告", MB_OKCANCEL);
        if (answer != IDOK)
            return INVALID_FILE_ATTRIBUTES;
    }
}

// A drive given as a link to a folder (Debian's \media\cdrom leads to \media\cdrom0) is
// read at the folder it leads to; links inside the disc stay listed as links. The path is
// left as it is when it names no link or the link leads to no folder.
void FollowDriveLink(char* drive)
{
    HANDLE folder = CreateFileA(drive, 0, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                                FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (folder == INVALID_HANDLE_VALUE)
        return;
    char target[MAX_PATH];
    const DWORD length = GetFinalPathNameByHandleA(folder, target, MAX_PATH, 0);
    CloseHandle(folder);
    if (length > 0 && length < MAX_PATH)
        std::memcpy(drive, target, length + 1);
}

// Counts the records of a listing up to the second, where it stops: one record below the
// root is enough.
int CountTwoRecords(const ExpandedRecord&, void* context)
{
    return ++*static_cast<int*>(context) < 2 ? 1 : 0;
}

// Whether an update is about to replace a listing that holds files or folders by one that
// holds nothing: the reading (still in the work file) found its root folder alone, while the
// old listing, which the update never touches, has a record below its root. A listing that
// cannot be read has nothing to keep.
bool EmptiesTheListing(HWND window, const DiscEntry& disc, const UpdateBackup& backup)
{
    if (!backup.made || workFile.recordCount != 1)
        return false;
    DiscEntry old;
    old.listingFile = disc.listingFile;
    int records = 0;
    VisitListing(window, old, CountTwoRecords, &records);
    return records >= 2;
}

// Asks whether the disc's listing is to be emptied, No being the default. True for Yes.
bool EmptyingConfirmed(HWND window)
{
    return MessageBoxA(window,
                       "読み取ったドライブにはファイルもフォルダもありません。\r"
                       "登録済みの内容を空の内容で置き換えますか？",
                       "警告", MB_YESNO | MB_ICONEXCLAMATION | MB_DEFBUTTON2) == IDYES;
}

void SetDiscItem(HWND window, const DiscEntry& disc)
{
    TVITEMA fields{};
    fields.mask = TVIF_HANDLE | TVIF_TEXT | TVIF_IMAGE | TVIF_SELECTEDIMAGE;
    fields.hItem = reinterpret_cast<HTREEITEM>(disc.treeItem);
    fields.pszText = const_cast<char*>(disc.title.c_str());
    fields.iImage = fields.iSelectedImage = MediaTypeImage(disc.mediaType);
    SendDlgItemMessageA(window, CatalogueTreeId, TVM_SETITEMA, 0, reinterpret_cast<LPARAM>(&fields));
}

// The new disc goes after the last disc of the selected folder, the selected disc's folder
// or the root; the selection is found again by its ItemId, since the insertion may move
// nodes. Null when the disc could not be stored.
DiscEntry* InsertNewDisc(DiscEntry& entry)
{
    CatalogueFolder* folder = &CatalogueRoot;
    ItemId selected = 0;
    if (SelectedFolder) {
        folder = SelectedFolder;
        selected = SelectedFolder->itemId;
    } else if (SelectedDisc && SelectedDisc->parent) {
        folder = SelectedDisc->parent;
        selected = SelectedDisc->itemId;
    }
    int position = static_cast<int>(folder->discs.size());
    DiscEntry* stored = InsertDisc(*folder, entry, position);
    if (!stored)
        return nullptr;
    if (selected >= FolderIdBase)
        SelectedFolder = FindFolderById(CatalogueRoot, selected, &selectedFolderPosition);
    else if (selected > 0)
        SelectedDisc = FindDiscById(CatalogueRoot, selected, &selectedDiscPosition);
    RelinkParents(CatalogueRoot, nullptr);
    return stored;
}

// The registration dialog for entry, then the data folder made when it is missing; false when
// the user cancelled or the folder cannot be made (the user is told).
bool AskForDisc(HWND owner, DiscEntry& entry)
{
    if (RegistrationDialog(owner, entry) != IDOK)
        return false;
    if (MakeDataFolder())
        return true;
    ShowWarning(owner, NoDataFolderMessage);
    return false;
}

// Tells of a failed reading and deletes what it wrote, which is no listing.
void ReportFailedReading(HWND owner, const char* written)
{
    ShowWarning(owner, ReadingFailedMessage);
    DeleteFileA(DataFilePath(written).c_str());
}

enum class UpdateOutcome { NotStarted, Kept, Failed, Read };

// An update's steps while its backup exists: the dialog, the reading into its own new listing,
// the question before an emptying and the new listing put in place. entry gets the title and
// medium the user gave. The old listing is never touched by a reading that fails or is kept
// from emptying the disc (NotStarted and Kept are the user's own choice, told nothing more).
UpdateOutcome ReadUpdate(HWND owner, const DiscEntry& disc, DiscEntry& entry)
{
    UpdateBackup backup;
    if (!MakeUpdateBackup(owner, disc, backup))
        return UpdateOutcome::NotStarted;
    entry.title = disc.title;
    entry.listingFile = disc.listingFile;
    entry.mediaType = disc.mediaType;
    if (!AskForDisc(owner, entry))
        return UpdateOutcome::NotStarted;
    DiscEntry reading = entry;
    reading.listingFile = UpdateNewListingName;
    int read = ReadDiscWithProgress(owner, reading, lastReadPath);
    if (read && EmptiesTheListing(owner, entry, backup) && !EmptyingConfirmed(owner)) {
        DeleteFileA(DataFilePath(UpdateNewListingName).c_str());
        return UpdateOutcome::Kept;
    }
    if (!read || !PutNewListingInPlace(backup)) {
        ReportFailedReading(owner, UpdateNewListingName);
        return UpdateOutcome::Failed;
    }
    return UpdateOutcome::Read;
}

void UpdateDisc(HWND owner, const DiscEntry& disc)
{
    const ItemId updatedId = disc.itemId;
    DiscEntry entry;
    UpdateOutcome outcome = ReadUpdate(owner, disc, entry);
    if (outcome == UpdateOutcome::NotStarted)
        return;
    // The listing file keeps its name; the title and medium the user gave are kept.
    if (outcome == UpdateOutcome::Read) {
        if (DiscEntry* updated = FindDiscById(CatalogueRoot, updatedId)) {
            updated->title = entry.title;
            updated->mediaType = entry.mediaType;
            SetDiscItem(owner, *updated);
        }
    }
    RefreshUpdatedDisc(owner);
}

void RegisterNewDisc(HWND owner)
{
    DiscEntry entry;
    if (!AskForDisc(owner, entry))
        return;
    NextListingName(entry);
    if (entry.listingFile.empty()) {
        ShowWarning(owner, "リストファイルの番号 (0000～99999) がすべて使われているため、登録できません。");
        return;
    }
    DiscEntry reading = entry;
    if (!ReadDiscWithProgress(owner, reading, lastReadPath)) {
        ReportFailedReading(owner, entry.listingFile.c_str());
        RefreshUpdatedDisc(owner);
        return;
    }
    DiscEntry* stored = InsertNewDisc(entry);
    if (!stored) {
        DeleteFileA(DataFilePath(entry.listingFile.c_str()).c_str());
        return;
    }
    AddDiscItem(owner, *stored);
    // Saved now, so that a crash before the next save cannot make the start-up clean-up
    // take the new listing for an orphan.
    SaveIndex();
}

}  // namespace

void RegisterDisc(HWND window, DiscEntry* disc)
{
    if (disc)
        UpdateDisc(window, *disc);
    else
        RegisterNewDisc(window);
}

void RemoveUpdateLeftovers()
{
    for (const char* name : {UpdateBackupName, UpdateNewListingName}) {
        const std::string path = DataFilePath(name);
        if (!path.empty() && !IsMissing(path)) {
            SetFileAttributesA(path.c_str(), FILE_ATTRIBUTE_NORMAL);
            DeleteFileA(path.c_str());
        }
    }
}

void NextListingName(DiscEntry& entry)
{
    char name[16];
    for (int n = 0; n <= MaxListingNumber; ++n) {
        std::snprintf(name, sizeof name, "%04d.cpf", n);
        std::string path = DataFilePath(name);
        if (path.empty())
            return;
        // A disc whose file is missing still owns its name; sharing it would let one disc's
        // deletion remove the other's listing.
        if (IsMissing(path) && !FindDiscByListingName(CatalogueRoot, name)) {
            entry.listingFile = name;
            return;
        }
    }
}

int ReadDiscWithProgress(HWND window, DiscEntry& entry, const char* path)
{
    OpenProgress(window);
    PumpMessages();
    ClearContentsView();

    char drive[MAX_PATH];
    std::snprintf(drive, sizeof drive, "%s", path);
    TrimTrailingSeparator(drive);

    DWORD attributes = WaitForDrive(drive);
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT)) {
        FollowDriveLink(drive);
        attributes = WaitForDrive(drive);
    }
    const bool ready = attributes != INVALID_FILE_ATTRIBUTES;
    int result = 0;
    if (ready && (attributes & FILE_ATTRIBUTE_DIRECTORY))
        result = ReadDisc(drive, entry.listingFile.c_str());
    else if (ready)  // a file as the disc's root would make a listing without its root folder
        ShowWarning(window, "読み取れるのはドライブかフォルダだけです。");
    if (!result)
        ForgetWorkFile();  // the records of a failed reading are no listing
    ReportWorkFileTrouble(window);
    if (!result && listingWriteFailed) {
        const std::string text = "データフォルダにリストファイルを書き込めません。\r"
                                 "ディスクの空き容量と書き込みの権限を確かめてください:\r" +
                                 DataFolderOf(baseFolder);
        ShowWarning(window, text.c_str());
        listingWriteFailed = 0;
    }
    if (scanPathTooLong) {
        ShowWarning(window, "パスが長すぎて読み取れないファイルがあります。");
        scanPathTooLong = 0;
    }
    if (scanBrokenFolder[0]) {
        const std::string text = "次のフォルダの中身を最後まで読み取れません (アクセス権がありません)。\r" +
                                 std::string(scanBrokenFolder);
        ShowWarning(window, text.c_str());
        scanBrokenFolder[0] = '\0';
    }
    CloseProgress(window);
    return result;
}

int ReadDisc(const char* path, const char* name)
{
    ForgetWorkFile();
    std::snprintf(scanRoot, sizeof scanRoot, "%s", path);
    if (!ScanPath(path, 0))
        return 0;
    if (PumpMessages() == 1)
        return 0;
    return WriteListingFile(name) ? 1 : 0;
}

void RefreshUpdatedDisc(HWND window)
{
    if (!DetailsShown) {
        if (SelectedDisc)
            ForgetWorkFileIfHolds(SelectedDisc->itemId);
        return;
    }
    // The right-hand part is drawn again, then shows the disc's new listing.
    InvalidateRect(window, nullptr, TRUE);
    if (SelectedDisc)
        ShowDiscContents(window, *SelectedDisc);
}

void AddDiscItem(HWND window, DiscEntry& disc)
{
    HWND tree = CatalogueTree(window);
    uintptr_t parent = SelectedFolder ? SelectedFolder->treeItem
                     : SelectedDisc && SelectedDisc->parent ? SelectedDisc->parent->treeItem
                     : reinterpret_cast<uintptr_t>(RootItem);
    disc.itemId = NextItemId++;
    disc.treeItem = reinterpret_cast<uintptr_t>(InsertCatalogueItem(tree, reinterpret_cast<HTREEITEM>(parent), TVI_LAST,
                                                                    disc.title, MediaTypeImage(disc.mediaType),
                                                                    disc.itemId));
    if (!disc.treeItem)
        return;  // the disc is in the catalogue all the same and shows at the next start
    // The view's selection handler makes the new disc SelectedDisc (and shows it).
    SendMessageA(tree, TVM_SELECTITEM, TVGN_CARET, static_cast<LPARAM>(disc.treeItem));
    SetFocus(tree);
}
