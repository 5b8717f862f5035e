// The disc contents view: the directory tree Tree1 with the disc's folders, the file list
// List1 with the files of the folder selected there, the name line and the size status,
// all read from the work file into which the disc's listing was expanded.
#include "browser/contents_view.h"

#include <algorithm>
#include <bit>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/cp932_text.h"
#include "base/file_io.h"
#include "base/progress.h"
#include "base/settings.h"
#include "browser/catalogue_view.h"
#include "browser/preview_pane.h"
#include "resources/control_ids.h"

int DetailsShown = 0;
FileListArray FileList = {nullptr, 0};
uintptr_t rootDirectoryItem = 0;
ItemId shownDisc = -1;
int32_t selectedFileIndex = 0;
int freshFileList = 0;
uint64_t folderFileSize = 0;
uint64_t discTotalSize = 0;
int viewUpdating = 0;

namespace {

const int FileNameId = IDC_MAIN_FILE_NAME;
const int SizeStatusId = IDC_MAIN_SIZE_STATUS;

bool IsLeadByte(unsigned char c)
{
    return (c >= 0x81 && c <= 0x9F) || (c >= 0xE0 && c <= 0xFC);
}

// Writes the text to out (which has room for it) with its single-byte letters A-Z made
// small, so that two texts that differ only in the case of ASCII letters fold alike, and
// returns its length. The second byte of a double-byte character is never a letter, so
// ア (83 41) and ヂ (83 61) stay apart.
size_t FoldInto(char* out, const char* text)
{
    size_t length = 0;
    for (const char* p = text; *p; ++p) {
        unsigned char c = static_cast<unsigned char>(*p);
        if (IsLeadByte(c) && p[1]) {
            out[length++] = *p++;
            out[length++] = *p;
        } else {
            out[length++] = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
        }
    }
    return length;
}

// The folded paths of the folders entered in Tree1 so far, each with the latest folder
// record entered under it: one text holding the paths one after the other, and an
// open-addressing table of where each lies, so that no path takes a block of its own.
class FolderTable {
public:
    // Room for that many folders, the table never more than half full.
    explicit FolderTable(size_t folders)
    {
        size_t capacity = 16;
        while (capacity < 2 * folders + 2)
            capacity *= 2;
        slots_.assign(capacity, Slot{});
        mask_ = capacity - 1;
    }
    // Folds the path of the folder about to be entered behind the paths kept.
    void Fold(const char* path)
    {
        last_ = text_.size();
        text_.resize(last_ + std::strlen(path));
        text_.resize(last_ + FoldInto(text_.data() + last_, path));
    }
    // The latest folder entered under the first length bytes of the path folded last, or -1.
    int32_t Find(size_t length) const
    {
        const Slot& slot = slots_[Place(last_, length, Hash(last_, length))];
        return slot.record;
    }
    // The folder of the path folded last becomes the latest under that path.
    void Enter(int32_t record)
    {
        size_t length = text_.size() - last_;
        size_t hash = Hash(last_, length);
        Slot& slot = slots_[Place(last_, length, hash)];
        if (slot.record >= 0) {
            text_.resize(last_);  // the path is kept already
        } else {
            slot.offset = static_cast<uint32_t>(last_);  // the paths come from a work file, < 4 GiB
            slot.length = static_cast<uint32_t>(length);
            slot.hash = static_cast<uint32_t>(hash);
        }
        slot.record = record;
    }

private:
    struct Slot {
        uint32_t offset = 0;
        uint32_t length = 0;
        uint32_t hash = 0;
        int32_t record = -1;  // -1: an empty slot
    };
    size_t Hash(size_t offset, size_t length) const
    {
        return std::hash<std::string_view>{}(std::string_view(text_.data() + offset, length));
    }
    // The slot holding the path at offset, or the empty slot where it belongs.
    size_t Place(size_t offset, size_t length, size_t hash) const
    {
        for (size_t i = hash & mask_;; i = (i + 1) & mask_) {
            const Slot& slot = slots_[i];
            if (slot.record < 0 || (slot.hash == static_cast<uint32_t>(hash) && slot.length == length &&
                                    std::memcmp(text_.data() + slot.offset, text_.data() + offset, length) == 0))
                return i;
        }
    }

    std::string text_;
    std::vector<Slot> slots_;
    size_t mask_ = 0;
    size_t last_ = 0;  // where the path folded last begins in text_
};

// The own name of a path: the text after its last "\", or the whole path.
const char* OwnName(const char* path)
{
    const char* separator = MbFindLastChar(path, '\\');
    return separator ? separator + 1 : path;
}

uint64_t FileSize(const FileInfoBlock& info)
{
    return (static_cast<uint64_t>(info.nFileSizeHigh) << 32) | info.nFileSizeLow;
}

int32_t Depth(int32_t n)
{
    return static_cast<int32_t>(workFile.recordIndex[n].flags & ~FolderFlag);
}

bool IsFolder(int32_t n)
{
    return (workFile.recordIndex[n].flags & FolderFlag) != 0;
}

LRESULT SendTree(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    return SendDlgItemMessageA(window, DirectoryTreeId, message, wParam, lParam);
}

LRESULT SendList(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    return SendDlgItemMessageA(window, FileListId, message, wParam, lParam);
}

// The path of record n, taken from the work file's buffer when the record fits in it;
// false when the record cannot be read.
bool ReadPath(int32_t n, std::string& path)
{
    RecordView view;
    if (ReadRecordView(n, &view)) {
        // A zero byte in a stored path ends it, as it ends the path ReadRecord gives.
        const char* end = std::find(view.path, view.path + view.pathLength, '\0');
        path.assign(view.path, end);
        return true;
    }
    FileRecord* record = ReadRecord(n);
    if (!record)
        return false;
    path = record->path;
    FreeRecord(record);
    return true;
}

// A Tree1 item, last under parent, with the folder images; null when it cannot be inserted.
HTREEITEM InsertDirectoryItem(HWND window, HTREEITEM parent, const char* text, int32_t record)
{
    TVINSERTSTRUCTA insert{};
    insert.hParent = parent;
    insert.hInsertAfter = TVI_LAST;
    insert.item.mask = TVIF_TEXT | TVIF_IMAGE | TVIF_SELECTEDIMAGE | TVIF_PARAM;
    insert.item.pszText = const_cast<char*>(text);
    insert.item.iImage = ClosedFolderIcon;
    insert.item.iSelectedImage = OpenFolderIcon;
    insert.item.lParam = record;
    return reinterpret_cast<HTREEITEM>(SendTree(window, TVM_INSERTITEMA, 0, reinterpret_cast<LPARAM>(&insert)));
}

// Copies text into a buffer of capacity bytes, cut before a character that does not fit.
void CopyDisplayText(char* out, int capacity, const char* text)
{
    if (!out || capacity <= 0)
        return;
    int length = 0;
    while (text[length]) {
        int step = IsLeadByte(static_cast<unsigned char>(text[length])) && text[length + 1] ? 2 : 1;
        if (length + step > capacity - 1)
            break;
        length += step;
    }
    std::memcpy(out, text, static_cast<size_t>(length));
    out[length] = 0;
}

// A List1 text of FileList[index] for column 0 (name), 1 (size) or 2 (date).
void FileListText(char* out, int capacity, int32_t index, int column)
{
    const FileRecord& entry = FileList.entries[index];
    char text[FileTextSize];
    switch (column) {
    case 0:
        CopyDisplayText(out, capacity, OwnName(entry.path));
        return;
    case 1:
        FormatFileSize(text, entry.info);
        break;
    case 2:
        FormatFileDate(text, entry.info);
        break;
    default:
        text[0] = 0;
        break;
    }
    CopyDisplayText(out, capacity, text);
}

int FileImage(const FileRecord& entry)
{
    if (entry.attachmentLength <= 0)
        return PlainFileIcon;
    return entry.attachmentKind == TextHead ? TextHeadIcon : PictureIcon;
}

// FileList's storage is kept from one fill to the next, so that refilling a large folder
// neither gives its memory back nor takes it again page by page: the entries array and a
// second one of the same size that the sort fills, the blocks that hold the entries' paths
// and attachments, and the sort's keys. Emptying the list only marks it all free;
// ClearFileList releases it.
int32_t fileListCapacity = 0;
FileRecord* sortedEntries = nullptr;  // fileListCapacity entries, or null

struct TextBlock {
    uint8_t* bytes;
    size_t size;
};
std::vector<TextBlock> textBlocks;
size_t textBlock = 0;  // the block being filled
size_t textUsed = 0;   // bytes of it given out

constexpr size_t TextBlockSize = 256 * 1024;

// size bytes of FileList's text blocks, or null when memory runs out. A block too small
// for what is asked is passed over until the list is emptied.
uint8_t* TakeText(size_t size)
{
    for (; textBlock < textBlocks.size(); ++textBlock, textUsed = 0) {
        if (textBlocks[textBlock].size - textUsed >= size) {
            uint8_t* taken = textBlocks[textBlock].bytes + textUsed;
            textUsed += size;
            return taken;
        }
    }
    size_t blockSize = std::max(size, TextBlockSize);
    auto* bytes = static_cast<uint8_t*>(std::calloc(blockSize, 1));
    if (!bytes)
        return nullptr;
    textBlocks.push_back(TextBlock{bytes, blockSize});
    textBlock = textBlocks.size() - 1;
    textUsed = size;
    return bytes;
}

// FileList with no entries; its storage stays for the next fill.
void EmptyFileList()
{
    FileList.count = 0;
    textBlock = 0;
    textUsed = 0;
}

// Room for count entries in FileList, which is empty; false when memory runs out.
bool ReserveFileList(int32_t count)
{
    if (count <= fileListCapacity)
        return true;
    std::free(FileList.entries);
    std::free(sortedEntries);
    FileList.entries = static_cast<FileRecord*>(std::calloc(static_cast<size_t>(count), sizeof(FileRecord)));
    sortedEntries = static_cast<FileRecord*>(std::calloc(static_cast<size_t>(count), sizeof(FileRecord)));
    fileListCapacity = count;
    if (FileList.entries && sortedEntries)
        return true;
    std::free(FileList.entries);
    std::free(sortedEntries);
    FileList.entries = sortedEntries = nullptr;
    fileListCapacity = 0;
    return false;
}

// The record as a new last entry of FileList, its path and attachment copied into the
// list's text blocks; false when memory runs out.
bool AppendFileEntry(const RecordView& record)
{
    size_t pathLength = static_cast<size_t>(record.pathLength);
    size_t attachmentLength = static_cast<size_t>(record.attachmentLength);
    uint8_t* text = TakeText(pathLength + 1 + attachmentLength);
    if (!text)
        return false;
    FileRecord& entry = FileList.entries[FileList.count++];
    entry.path = reinterpret_cast<char*>(text);
    std::memcpy(entry.path, record.path, pathLength);
    entry.path[pathLength] = 0;
    entry.attachmentKind = record.attachmentKind;
    entry.attachmentLength = record.attachmentLength;
    entry.attachment = attachmentLength > 0 ? text + pathLength + 1 : nullptr;
    if (attachmentLength > 0)
        std::memcpy(entry.attachment, record.attachment, attachmentLength);
    entry.info = record.info;
    return true;
}

// The same for a record read whole, which is freed.
bool AppendFileEntry(FileRecord* record)
{
    RecordView view{record->path, static_cast<int32_t>(std::strlen(record->path)), record->attachmentKind,
                    record->attachment, record->attachment ? record->attachmentLength : 0, record->info};
    bool appended = AppendFileEntry(view);
    FreeRecord(record);
    return appended;
}

// The first eight bytes at p as one number whose order is that of the bytes.
uint64_t BigEndianWord(const char* p)
{
    uint64_t word;
    std::memcpy(&word, p, sizeof word);
    if constexpr (std::endian::native == std::endian::little)
        word = __builtin_bswap64(word);
    return word;
}

// The sort key of a file: its folded name's first sixteen bytes as two numbers, which
// settle most comparisons, and where the whole folded name lies in sortNames (the names
// come from a work file, whose offsets are 32-bit).
struct SortKey {
    uint64_t head[2];
    uint32_t name;
    int32_t index;
};
std::vector<SortKey> sortKeys;
std::vector<SortKey> spareKeys;
std::string sortNames;

// Byte b (0 to 15) of a head, in the order of the name's bytes.
unsigned HeadByte(const uint64_t head[2], int b)
{
    return static_cast<unsigned>(head[b / 8] >> (56 - 8 * (b % 8))) & 0xFF;
}

// Puts sortKeys in the order of their heads, keys with equal heads in the order they had:
// a radix sort of the sixteen head bytes, the last first, which leaves out the bytes that
// every key shares (most often the names' common beginning and the zeros after short ones).
// It takes a few passes over the keys where a comparison sort mispredicts its way through
// every name.
void SortKeysByHead()
{
    size_t count = sortKeys.size();
    uint64_t differs[2] = {0, 0};
    for (const SortKey& key : sortKeys) {
        differs[0] |= key.head[0] ^ sortKeys[0].head[0];
        differs[1] |= key.head[1] ^ sortKeys[0].head[1];
    }
    spareKeys.resize(count);
    for (int b = 15; b >= 0; --b) {
        if (HeadByte(differs, b) == 0)
            continue;
        uint32_t start[256] = {};
        for (const SortKey& key : sortKeys)
            ++start[HeadByte(key.head, b)];
        uint32_t sum = 0;
        for (uint32_t& n : start) {
            uint32_t here = n;
            n = sum;
            sum += here;
        }
        for (const SortKey& key : sortKeys)
            spareKeys[start[HeadByte(key.head, b)]++] = key;
        sortKeys.swap(spareKeys);
    }
}

// Sorts FileList by path, ignoring the case of ASCII letters; names equal but for case keep
// the listing's order. All entries share the folder's path, so this is the order of the
// file names.
void SortFileList()
{
    sortKeys.resize(static_cast<size_t>(FileList.count));
    sortNames.clear();
    for (int32_t i = 0; i < FileList.count; ++i) {
        const char* name = OwnName(FileList.entries[i].path);
        SortKey& key = sortKeys[static_cast<size_t>(i)];
        key.name = static_cast<uint32_t>(sortNames.size());
        key.index = i;
        sortNames.resize(key.name + std::strlen(name) + 1);
        size_t length = FoldInto(sortNames.data() + key.name, name);
        char head[16] = {};
        std::memcpy(head, sortNames.data() + key.name, std::min(length, sizeof head));
        key.head[0] = BigEndianWord(head);
        key.head[1] = BigEndianWord(head + 8);
    }
    const char* text = sortNames.data();
    auto before = [text](const SortKey& a, const SortKey& b) {
        if (a.head[0] != b.head[0])
            return a.head[0] < b.head[0];
        if (a.head[1] != b.head[1])
            return a.head[1] < b.head[1];
        int order = std::strcmp(text + a.name, text + b.name);
        return order < 0 || (order == 0 && a.index < b.index);
    };
    if (std::is_sorted(sortKeys.begin(), sortKeys.end(), before))
        return;
    SortKeysByHead();
    // Names alike in their first sixteen bytes are put in order among themselves.
    auto sameHead = [](const SortKey& a, const SortKey& b) { return a.head[0] == b.head[0] && a.head[1] == b.head[1]; };
    for (auto run = sortKeys.begin(); run != sortKeys.end();) {
        auto end = run + 1;
        while (end != sortKeys.end() && sameHead(*end, *run))
            ++end;
        if (end - run > 1)
            std::sort(run, end, before);
        run = end;
    }
    // The entries are copied in their order into the second array, which then becomes the list.
    for (size_t i = 0; i < sortKeys.size(); ++i)
        sortedEntries[i] = FileList.entries[sortKeys[i].index];
    std::swap(FileList.entries, sortedEntries);
}

void FillFileListIn(HWND window, int32_t folderIndex)
{
    HWND list = GetDlgItem(window, FileListId);
    SetDlgItemTextA(window, FileNameId, "");
    SendMessageA(list, LVM_DELETEALLITEMS, 0, 0);
    CollectFolderFiles(folderIndex);
    freshFileList = 1;
    folderFileSize = 0;
    if (FileList.count == 0) {
        SelectFileEntry(window, 0);
        ShowSizeStatus(window);
        return;
    }
    for (int32_t i = 0; i < FileList.count; ++i) {
        const FileRecord& entry = FileList.entries[i];
        folderFileSize += FileSize(entry.info);
        LVITEMA item{};
        item.mask = LVIF_TEXT | LVIF_IMAGE | LVIF_PARAM | LVIF_STATE;
        item.iItem = i;
        item.pszText = LPSTR_TEXTCALLBACKA;
        item.iImage = FileImage(entry);
        item.lParam = i;
        SendMessageA(list, LVM_INSERTITEMA, 0, reinterpret_cast<LPARAM>(&item));
    }
    ShowSizeStatus(window);
    // The first file is shown in the name line and the preview, though no item is highlighted.
    SelectFileEntry(window, 0);
}

}  // namespace

BOOL InitFileListColumns(HWND window)
{
    struct Column {
        const char* heading;
        int width;
        int format;
    };
    static const Column columns[] = {
        {"ファイル名", 120, LVCFMT_LEFT},
        {"サイズ", 60, LVCFMT_RIGHT},
        {"更新日時", 90, LVCFMT_LEFT},
    };
    for (int i = 0; i < 3; ++i) {
        LVCOLUMNA column{};
        column.mask = LVCF_FMT | LVCF_WIDTH | LVCF_TEXT | LVCF_SUBITEM;
        column.fmt = columns[i].format;
        column.cx = columns[i].width;
        column.pszText = const_cast<char*>(columns[i].heading);
        column.iSubItem = i;
        if (SendList(window, LVM_INSERTCOLUMNA, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(&column)) == -1)
            return FALSE;
    }
    return TRUE;
}

void FillDirectoryTree(HWND window, const DiscEntry& disc)
{
    if (!workFile.recordIndex)
        return;
    discTotalSize = disc.totalSize;
    viewUpdating = 1;
    SendTree(window, TVM_DELETEITEM, 0, reinterpret_cast<LPARAM>(TVI_ROOT));
    HTREEITEM root = InsertDirectoryItem(window, TVI_ROOT, disc.title.c_str(), 0);
    rootDirectoryItem = reinterpret_cast<uintptr_t>(root);
    shownDisc = disc.itemId;
    workFile.recordIndex[0].directoryItem = rootDirectoryItem;

    // The parent of a folder is the nearest earlier folder whose path equals the folder's
    // path cut at its last "\" (ignoring ASCII case): the latest folder entered under each
    // folded path is exactly what a backward search from the folder would find first. The
    // root folder's path is empty. Depths need no test: equal paths have equal depths.
    // A folded path is folded byte for byte, so the parent's key is a prefix of the
    // folder's own and is looked up in place.
    int32_t folders = 0;
    for (int32_t n = 1; n < workFile.recordCount; ++n)
        folders += IsFolder(n);
    FolderTable latestFolder(static_cast<size_t>(folders) + 1);
    latestFolder.Fold("");
    latestFolder.Enter(0);
    std::string path;
    for (int32_t n = 1; n < workFile.recordCount; ++n) {
        if (!IsFolder(n) || !ReadPath(n, path))
            continue;
        latestFolder.Fold(path.c_str());
        const char* separator = MbFindLastChar(path.c_str(), '\\');
        HTREEITEM parent = root;
        const char* text = path.c_str();
        if (separator) {
            text = separator + 1;
            int32_t found = latestFolder.Find(static_cast<size_t>(separator - path.c_str()));
            if (found >= 0 && workFile.recordIndex[found].directoryItem)
                parent = reinterpret_cast<HTREEITEM>(workFile.recordIndex[found].directoryItem);
        }
        HTREEITEM item = InsertDirectoryItem(window, parent, text, n);
        if (!item)
            continue;
        workFile.recordIndex[n].directoryItem = reinterpret_cast<uintptr_t>(item);
        latestFolder.Enter(n);
    }
    SendTree(window, TVM_EXPAND, TVE_EXPAND, reinterpret_cast<LPARAM>(root));
    SendTree(window, TVM_SELECTITEM, TVGN_CARET, reinterpret_cast<LPARAM>(root));  // ignored: viewUpdating
    FillFileListIn(window, 0);
    viewUpdating = 0;
}

void SortDirectoryTree(HWND window)
{
    if (rootDirectoryItem)
        SendTree(window, TVM_SORTCHILDREN, FALSE, static_cast<LPARAM>(rootDirectoryItem));
    for (int32_t n = 1; n < workFile.recordCount; ++n)
        if (IsFolder(n) && workFile.recordIndex[n].directoryItem)
            SendTree(window, TVM_SORTCHILDREN, FALSE, static_cast<LPARAM>(workFile.recordIndex[n].directoryItem));
}

void FillFileList(int32_t folderIndex)
{
    FillFileListIn(mainWindow, folderIndex);
}

void CollectFolderFiles(int32_t folderIndex)
{
    EmptyFileList();
    if (folderIndex < 0 || folderIndex >= workFile.recordCount)
        return;
    // The folder's content ends at the first later entry that is not deeper; its own files
    // are the entries one level deeper that are no folders. They are counted first, so the
    // array is taken once.
    int32_t depth = Depth(folderIndex);
    int32_t end = folderIndex + 1;
    int32_t files = 0;
    for (; end < workFile.recordCount && Depth(end) > depth; ++end)
        files += !IsFolder(end) && Depth(end) == depth + 1;
    if (files == 0 || !ReserveFileList(files))
        return;  // out of memory: the folder shows no files
    for (int32_t n = folderIndex + 1; n < end && FileList.count < files; ++n) {
        if (IsFolder(n) || Depth(n) != depth + 1)
            continue;
        // A record is copied from the work file's buffer straight into the list; only one
        // too large for the buffer is read whole first.
        RecordView view;
        bool appended = true;
        if (ReadRecordView(n, &view))
            appended = AppendFileEntry(view);
        else if (FileRecord* record = ReadRecord(n))
            appended = AppendFileEntry(record);
        if (!appended)
            break;  // out of memory: the files collected so far are shown
    }

    SortFileList();
}

void ShowSizeStatus(HWND window)
{
    char text[SizeStatusTextSize];
    FormatSizeStatus(text, folderFileSize, discTotalSize);
    SetDlgItemTextA(window, SizeStatusId, text);
}

void SelectFileEntry(HWND window, int32_t index)
{
    const FileRecord* entry =
        FileList.entries && index >= 0 && index < FileList.count ? &FileList.entries[index] : nullptr;
    ShowFileName(window, entry);
    ShowPreview(window, entry);
    PaintPreview(window);
    if (entry && DetailsShown) {
        freshFileList = 0;
        selectedFileIndex = index;
    }
}

void ShowFileName(HWND window, const FileRecord* entry)
{
    SetDlgItemTextA(window, FileNameId, entry ? OwnName(entry->path) : "");
}

LRESULT OnDirectoryTreeNotify(HWND window, NMHDR* notification)
{
    if (notification->code != TVN_SELCHANGED || viewUpdating)
        return 0;
    auto* change = reinterpret_cast<NMTREEVIEWA*>(notification);
    if (change->itemNew.hItem)
        FillFileListIn(window, static_cast<int32_t>(change->itemNew.lParam));
    return 0;
}

LRESULT OnFileListNotify(HWND window, NMHDR* notification)
{
    switch (notification->code) {
    case LVN_ITEMCHANGED: {
        LPARAM index = reinterpret_cast<NMLISTVIEW*>(notification)->lParam;
        if (index >= 0 && index < FileList.count && (freshFileList == 1 || index != selectedFileIndex))
            SelectFileEntry(window, static_cast<int32_t>(index));
        break;
    }
    case NM_DBLCLK:
        if (selectedFileIndex >= 0 && selectedFileIndex < FileList.count) {
            const FileRecord& entry = FileList.entries[selectedFileIndex];
            if (entry.attachmentLength > 0 && entry.attachment && entry.attachmentKind == TextHead)
                OpenTextHead(entry);
        }
        break;
    case LVN_GETDISPINFOA: {
        LVITEMA& item = reinterpret_cast<NMLVDISPINFOA*>(notification)->item;
        if (!(item.mask & LVIF_TEXT) || !item.pszText || item.cchTextMax <= 0)
            break;
        item.pszText[0] = 0;
        if (!viewUpdating && item.lParam >= 0 && item.lParam < FileList.count)
            FileListText(item.pszText, item.cchTextMax, static_cast<int32_t>(item.lParam), item.iSubItem);
        break;
    }
    default:
        break;
    }
    return 0;
}

void OpenTextHead(const FileRecord& entry)
{
    char path[MAX_PATH];
    if (std::snprintf(path, sizeof path, "%s\\%s", tempFolder, ViewerTempFile) >= static_cast<int>(sizeof path))
        return;
    HANDLE file = CreateFileA(path, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return;
    DWORD length = static_cast<DWORD>(entry.attachmentLength);
    bool whole = WriteBytes(file, entry.attachment, length) == length;
    CloseHandle(file);
    // A text cut short by a full disk is not shown as if it were the file's beginning.
    if (!whole) {
        DeleteFileA(path);
        return;
    }
    ShellExecuteA(mainWindow, nullptr, path, nullptr, nullptr, SW_SHOW);
}

bool ContentsViewShows(const DiscEntry& disc)
{
    return shownDisc == disc.itemId && workFile.expandedDisc == disc.itemId;
}

void ClearContentsView()
{
    viewUpdating = 1;
    if (mainWindow) {
        SendTree(mainWindow, TVM_DELETEITEM, 0, reinterpret_cast<LPARAM>(TVI_ROOT));
        SendList(mainWindow, LVM_DELETEALLITEMS, 0, 0);
        ShowFileName(mainWindow, nullptr);
        ShowPreview(mainWindow, nullptr);
        PaintPreview(mainWindow);
    }
    rootDirectoryItem = 0;
    shownDisc = -1;
    // No item names the file list any more; a double-click on the empty list must not
    // open the text of a file of a disc that is no longer shown.
    EmptyFileList();
    viewUpdating = 0;
}

void ClearFileList()
{
    EmptyFileList();
    std::free(FileList.entries);
    FileList.entries = nullptr;
    std::free(sortedEntries);
    sortedEntries = nullptr;
    fileListCapacity = 0;
    for (TextBlock& block : textBlocks)
        std::free(block.bytes);
    std::vector<TextBlock>().swap(textBlocks);
    std::vector<SortKey>().swap(sortKeys);
    std::vector<SortKey>().swap(spareKeys);
    std::string().swap(sortNames);
}

void FormatThousands(char* out, int64_t value)
{
    uint64_t magnitude = value < 0 ? 0 - static_cast<uint64_t>(value) : static_cast<uint64_t>(value);
    char digits[24];
    int count = std::snprintf(digits, sizeof digits, "%llu", static_cast<unsigned long long>(magnitude));
    char* p = out;
    if (value < 0)
        *p++ = '-';
    for (int i = 0; i < count; ++i) {
        if (i > 0 && (count - i) % 3 == 0)
            *p++ = ',';
        *p++ = digits[i];
    }
    *p = 0;
}

void FormatFileSize(char* out, const FileInfoBlock& info)
{
    uint64_t size = FileSize(info);
    if (size <= 10000) {
        std::snprintf(out, FileTextSize, "%llu", static_cast<unsigned long long>(size));
        return;
    }
    char number[FormatThousandsSize];
    bool kilobytes = size <= 10000000;
    FormatThousands(number, static_cast<int64_t>(kilobytes ? size / 1000 : size / 1000000));
    std::snprintf(out, FileTextSize, "%s%s", number, kilobytes ? "KB" : "MB");
}

void FormatFileDate(char* out, const FileInfoBlock& info)
{
    WORD date = 0;
    WORD time = 0;
    if (!FileTimeToDosDateTime(&info.ftLastWriteTime, &date, &time)) {
        // Before 1980 or after 2107, or the zero time of a file that could not be opened.
        std::snprintf(out, FileTextSize, "--/--/-- --:--");
        return;
    }
    std::snprintf(out, FileTextSize, "%02d/%02d/%02d %02d:%02d", ((date >> 9) + 80) % 100,
                  (date >> 5) & 0x0F, date & 0x1F, time >> 11, (time >> 5) & 0x3F);
}

void FormatSizeStatus(char* out, uint64_t folderSize, uint64_t discSize)
{
    auto n = [](uint64_t value) { return static_cast<unsigned long long>(value); };
    if (discSize < 100000000)
        std::snprintf(out, SizeStatusTextSize, "Size %llu Kb / All Size %llu Kb", n(folderSize / 1000), n(discSize / 1000));
    else if (folderSize < 10000000)
        std::snprintf(out, SizeStatusTextSize, "Size %llu Kb / All Size %llu Mb", n(folderSize / 1000), n(discSize / 1000000));
    else
        std::snprintf(out, SizeStatusTextSize, "Size %llu Mb / All Size %llu Mb", n(folderSize / 1000000), n(discSize / 1000000));
}
