// The index file: reading and writing the catalogue tree, keeping a damaged index aside,
// replacing the index only with a complete new one, and the orphan listing clean-up.
#include "catalogue/index_file.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "base/cp932_text.h"
#include "base/data_folder.h"
#include "base/file_io.h"
#include "base/progress.h"
#include "listing/listing_file.h"

// Format (all integers little-endian, no gaps, no checksum, no end marker):
//   "Tomelog" (7 bytes), reserved 00 00, then the root's FolderRecord:
//   FolderRecord = nameLength:i32, name bytes, discCount:i32, discCount × DiscRecord,
//                  folderCount:i32, folderCount × FolderRecord
//   DiscRecord   = titleLength:i32, title bytes, nameLength:i32, listing name bytes,
//                  mediaType:i16
// Texts carry no terminator; negative counts read as none. A text ends at its first zero
// byte, as a C string read into a zeroed buffer one byte longer than its length would.

const char IndexFileName[] = "tomelog.bm";
const char IndexTempFileName[] = "tomelog.bm.new";
const char DamagedIndexPrefix[] = "tomelog.bm.damaged";

IndexLoadState indexLoadState = IndexWithoutRoot;
int indexSaveBlocked = 0;

namespace {

const char IndexMagic[7] = {'T', 'o', 'm', 'e', 'l', 'o', 'g'};
const char DamagedMessage[] = "ファイルが壊れています。";
const char KeptAsideLine[] = "壊れたファイルの保存先: ";
const char LeftInPlaceLine[] = "壊れたファイルはそのまま残しました: ";
const char WriteFailedMessage[] = "ファイル書き込み失敗。";
const char RecoveredFolderName[] = "復元されたディスク";

// The longest text the reader takes. A save writes only texts the program made: listing names
// and folder names of the merge below MAX_PATH, titles and names from edit boxes of at most
// 32,767 characters, that is 65,534 bytes. The bound leaves sixteen times that; anything
// longer is damage, so that no claimed length can make the reader take memory it cannot have.
constexpr int32_t MaxIndexTextLength = 1 << 20;

bool PathExists(const char* path)
{
    return GetFileAttributesA(path) != INVALID_FILE_ATTRIBUTES;
}

// Reads from the index with the number of bytes left in it, so that no length read from
// the file is trusted beyond the data that is really there.
struct IndexReader {
    HANDLE file;
    int64_t left;
    std::string buffer;  // one text with its zero, reused for every text

    // 1 when all n bytes were read.
    int Bytes(void* out, int64_t n)
    {
        if (n < 0 || n > left)
            return 0;
        if (n > 0 && ReadBytes(file, out, static_cast<DWORD>(n)) != n) {
            left = 0;
            return 0;
        }
        left -= n;
        return 1;
    }

    int Int32(int32_t& value)
    {
        uint8_t b[4];
        if (!Bytes(b, 4))
            return 0;
        value = static_cast<int32_t>(Get32(b));
        return 1;
    }

    int Int16(int16_t& value)
    {
        uint8_t b[2];
        if (!Bytes(b, 2))
            return 0;
        value = static_cast<int16_t>(Get16(b));
        return 1;
    }

    // A length-prefixed text, up to its first zero byte; a negative length, one above the
    // bound or one beyond the data left fails.
    int Text(std::string& text)
    {
        int32_t length = 0;
        if (!Int32(length) || length < 0 || length > MaxIndexTextLength || length > left)
            return 0;
        buffer.assign(static_cast<size_t>(length) + 1, '\0');
        if (!Bytes(buffer.data(), length))
            return 0;
        text.assign(buffer.c_str());
        return 1;
    }
};

// The bytes between the file's position and its end, or -1 when the file cannot say.
int64_t BytesLeft(HANDLE file)
{
    int64_t position = FilePosition(file, FILE_CURRENT);
    int64_t end = FilePosition(file, FILE_END);
    if (position < 0 || end < 0 || !SeekTo(file, position))
        return -1;
    return end > position ? end - position : 0;
}

FolderRecordResult ReadFolder(IndexReader& in, CatalogueFolder& folder, int depth)
{
    // Fewer than four bytes where a top-level record would begin: no record, so stray bytes
    // after the root record cost nothing. A child record missing or cut off is damage: the
    // writer never leaves one out, and taking the rest as a success would lose the discs that
    // followed.
    if (in.left < 4)
        return depth == 0 ? NoRecord : Damaged;
    if (!in.Text(folder.name))
        return Damaged;

    int32_t discCount = 0;
    if (!in.Int32(discCount))
        return Damaged;
    for (int32_t i = 0; i < discCount; i++) {
        DiscEntry disc;
        if (!in.Text(disc.title) || !in.Text(disc.listingFile) || !in.Int16(disc.mediaType))
            return Damaged;
        if (!AppendDisc(folder, std::move(disc)))
            return Damaged;
    }

    int32_t folderCount = 0;
    if (!in.Int32(folderCount))
        return Damaged;
    if (folderCount > 0 && depth >= MaxFolderDepth)
        return Damaged;
    for (int32_t i = 0; i < folderCount; i++) {
        CatalogueFolder child;
        if (ReadFolder(in, child, depth + 1) != Read)
            return Damaged;
        if (!AppendFolder(folder, std::move(child)))
            return Damaged;
    }
    return Read;
}

// Buffers a folder record and writes it in pieces, checking every write.
struct IndexWriter {
    HANDLE file;
    std::string buffer;
    int failed = 0;

    void Int32(int32_t value)
    {
        uint8_t b[4];
        Put32(b, static_cast<uint32_t>(value));
        buffer.append(reinterpret_cast<const char*>(b), 4);
    }
    void Int16(int16_t value)
    {
        uint16_t v = static_cast<uint16_t>(value);
        char b[2] = {static_cast<char>(v), static_cast<char>(v >> 8)};
        buffer.append(b, 2);
    }
    // A text the reader would refuse is not written: the save fails and the old index stays.
    void Text(const std::string& text)
    {
        if (text.size() > static_cast<size_t>(MaxIndexTextLength))
            failed = 1;
        Int32(static_cast<int32_t>(text.size()));
        buffer.append(text);
    }
    int Flush()
    {
        if (failed)
            return 0;
        if (!buffer.empty()) {
            if (WriteBytes(file, buffer.data(), static_cast<DWORD>(buffer.size())) != buffer.size())
                failed = 1;
            buffer.clear();
        }
        return !failed;
    }
};

int WriteFolder(IndexWriter& out, const CatalogueFolder& folder)
{
    out.Text(folder.name);
    out.Int32(static_cast<int32_t>(folder.discs.size()));
    for (const DiscEntry& disc : folder.discs) {
        out.Text(disc.title);
        out.Text(disc.listingFile);
        out.Int16(disc.mediaType);
    }
    out.Int32(static_cast<int32_t>(folder.folders.size()));
    if (out.buffer.size() >= 65536 && !out.Flush())
        return 0;
    for (const CatalogueFolder& child : folder.folders) {
        if (!WriteFolder(out, child))
            return 0;
    }
    return !out.failed;
}

// Moves a damaged index to the first free "<DamagedIndexPrefix>", "...2", ... name, which
// goes to aside.
int KeepDamagedIndexAside(const char* indexPath, char* aside)
{
    for (int n = 1; n <= 99; n++) {
        char name[64];
        if (n == 1)
            snprintf(name, sizeof name, "%s", DamagedIndexPrefix);
        else
            snprintf(name, sizeof name, "%s%d", DamagedIndexPrefix, n);
        if (!DataFilePath(aside, name))
            return 0;
        if (PathExists(aside))
            continue;
        return MoveFileExA(indexPath, aside, 0) ? 1 : 0;
    }
    return 0;
}

bool StartsWithIgnoringAsciiCase(const char* text, const char* prefix)
{
    for (; *prefix; text++, prefix++) {
        char a = (*text >= 'A' && *text <= 'Z') ? static_cast<char>(*text - 'A' + 'a') : *text;
        char b = (*prefix >= 'A' && *prefix <= 'Z') ? static_cast<char>(*prefix - 'A' + 'a') : *prefix;
        if (a != b)
            return false;
    }
    return true;
}

bool IsListingExtension(const char* dot)
{
    return dot && (dot[1] == 'c' || dot[1] == 'C') && (dot[2] == 'p' || dot[2] == 'P') &&
           (dot[3] == 'f' || dot[3] == 'F') && dot[4] == '\0';
}

// The damaged-index warning, with a line saying where the damaged file is now.
void ShowDamagedIndex(const char* keptAt, bool putAside)
{
    std::string text = std::string(DamagedMessage) + "\r" + (putAside ? KeptAsideLine : LeftInPlaceLine) + keptAt;
    ShowWarning(mainWindow, text.c_str());
}

// True when the data folder's file holds a whole listing: its header, then exactly the
// compressed stream the header counts.
bool IsWholeListingFile(const char* name)
{
    char path[MAX_PATH];
    if (!DataFilePath(path, name))
        return false;
    HANDLE file = CreateFileA(path, GENERIC_READ, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return false;
    DiscListing listing = {};
    bool whole = ReadListingHeader(file, listing);
    int64_t size = FilePosition(file, FILE_END);
    CloseHandle(file);
    return whole && listing.compressedLength >= 0 && listing.uncompressedLength >= 0 &&
           size == DiscListingHeaderSize + int64_t{listing.compressedLength};
}

// The "*.cpf" files of the data folder that no disc names, in name order; false when the
// folder cannot be listed to its end or a damaged index is kept aside there (it may name
// any of them).
bool FindOrphanListings(std::vector<std::string>& orphans)
{
    char pattern[MAX_PATH];
    if (!DataFilePath(pattern, "*.*"))
        return false;
    WIN32_FIND_DATAA found;
    HANDLE search = FindFirstFileA(pattern, &found);
    if (search == INVALID_HANDLE_VALUE)
        return false;
    bool damagedIndexKept = false;
    do {
        char* name = found.cFileName;
        if (strcmp(name, ".") == 0 || strcmp(name, "..") == 0)
            continue;
        if (StartsWithIgnoringAsciiCase(name, DamagedIndexPrefix))
            damagedIndexKept = true;
        else if (IsListingExtension(MbFindLastChar(name, '.')) && !FindDiscByListingName(CatalogueRoot, name))
            orphans.push_back(name);
    } while (FindNextFileA(search, &found));
    // A listing that broke off may have missed a damaged index kept aside.
    bool listedWhole = GetLastError() == ERROR_NO_MORE_FILES;
    FindClose(search);
    std::sort(orphans.begin(), orphans.end());
    return listedWhole && !damagedIndexKept;
}

// Gives the whole listing files among the orphans back as discs, in a folder of their own at
// the end of the root: titled with their file names, as CD-ROMs. The user is told once and the
// index saved, so the next start finds them named.
void RecoverOrphanListings(const std::vector<std::string>& orphans)
{
    CatalogueFolder folder;
    folder.name = RecoveredFolderName;
    for (const std::string& name : orphans) {
        if (!IsWholeListingFile(name.c_str()))
            continue;  // a listing cut off by a failed registration: kept, not offered
        DiscEntry disc;
        disc.title = name;
        disc.listingFile = name;
        disc.mediaType = CdRom;
        if (!AppendDisc(folder, std::move(disc)))
            return;
    }
    int count = static_cast<int>(folder.discs.size());
    if (count == 0 || !AppendFolder(CatalogueRoot, std::move(folder)))
        return;
    RelinkParents(CatalogueRoot, nullptr);
    std::string text = "目録にないディスク " + std::to_string(count) + " 件を「" + RecoveredFolderName + "」フォルダに戻しました。";
    ShowWarning(mainWindow, text.c_str());
    SaveIndex();
}

}  // namespace

FolderRecordResult ReadFolderRecord(HANDLE file, CatalogueFolder& folder)
{
    IndexReader in{file, BytesLeft(file), {}};
    if (in.left < 0)
        return Damaged;
    return ReadFolder(in, folder, 0);
}

int ReadIndexFile(HANDLE file, CatalogueFolder& root, int& rootsRead)
{
    char magic[sizeof IndexMagic];
    if (ReadBytes(file, magic, sizeof magic) != sizeof magic || memcmp(magic, IndexMagic, sizeof magic) != 0)
        return 0;
    char reserved[2];
    ReadBytes(file, reserved, 2);  // an index that ends here holds no root record
    IndexReader in{file, BytesLeft(file), {}};
    while (in.left >= 0) {
        FolderRecordResult result = ReadFolder(in, root, 0);
        if (result != Read)
            return result == NoRecord;
        rootsRead++;
    }
    return 0;
}

int WriteFolderRecord(HANDLE file, const CatalogueFolder& folder)
{
    IndexWriter out{file, {}};
    if (!WriteFolder(out, folder))
        return 0;
    return out.Flush();
}

int LoadIndex()
{
    ClearCatalogue();
    indexLoadState = IndexUnread;
    indexSaveBlocked = 0;

    char path[MAX_PATH];
    if (!DataFilePath(path, IndexFileName))
        return 0;
    HANDLE file = CreateFileA(path, GENERIC_READ, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        // No index (the first run, or one lost): an empty catalogue without a root record,
        // whose listings the clean-up offers back. An index that exists but cannot be opened
        // leaves the catalogue empty too, but it must neither be replaced by that empty
        // catalogue nor make the clean-up take every listing.
        if (PathExists(path))
            indexSaveBlocked = 1;
        else
            indexLoadState = IndexWithoutRoot;
        return 1;
    }

    int rootsRead = 0;
    int ok = ReadIndexFile(file, CatalogueRoot, rootsRead);
    CloseHandle(file);

    if (ok) {
        RelinkParents(CatalogueRoot, nullptr);
        indexLoadState = rootsRead > 0 ? IndexRootRead : IndexWithoutRoot;
        return 1;
    }
    // Keep the damaged index under a name of its own, so that the next save cannot replace
    // it with the empty catalogue; when it cannot be put aside, refuse to save over it.
    char aside[MAX_PATH];
    bool putAside = KeepDamagedIndexAside(path, aside);
    if (!putAside)
        indexSaveBlocked = 1;
    ShowDamagedIndex(putAside ? aside : path, putAside);
    ClearCatalogue();
    return 0;
}

int SaveIndex()
{
    char path[MAX_PATH], temp[MAX_PATH];
    if (!DataFilePath(path, IndexFileName) || !DataFilePath(temp, IndexTempFileName) || !MakeDataFolder() ||
        indexSaveBlocked) {
        ShowWarning(mainWindow, WriteFailedMessage);
        return 0;
    }

    HANDLE file = CreateFileA(temp, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        ShowWarning(mainWindow, WriteFailedMessage);
        return 0;
    }
    IndexWriter out{file, {}};
    out.buffer.append(IndexMagic, sizeof IndexMagic);
    out.buffer.append(2, '\0');
    int ok = WriteFolder(out, CatalogueRoot) && out.Flush();
    // The new index is on the disk before it replaces the old one, and the rename is written
    // through, so a power cut leaves one whole index or the other. Closing writes what the
    // layer still buffers, so its answer counts as a write too.
    if (ok && !FlushFileBuffers(file))
        ok = 0;
    if (!CloseHandle(file))
        ok = 0;
    if (ok && !MoveFileExA(temp, path, MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
        ok = 0;
    if (!ok) {
        DeleteFileA(temp);
        ShowWarning(mainWindow, WriteFailedMessage);
        return 0;
    }
    return 1;
}

void RemoveOrphanListings()
{
    // An index that could not be read may name any listing: nothing is an orphan.
    if (indexLoadState == IndexUnread)
        return;
    std::vector<std::string> orphans;
    if (!FindOrphanListings(orphans))
        return;
    // Without a root record the index named nothing, lost or never saved: its listings are
    // offered back rather than deleted.
    if (indexLoadState == IndexWithoutRoot) {
        RecoverOrphanListings(orphans);
        return;
    }
    for (const std::string& name : orphans) {
        char path[MAX_PATH];
        if (DataFilePath(path, name.c_str()))
            DeleteDataFile(path);  // a file that cannot be deleted stays, without a message
    }
}
