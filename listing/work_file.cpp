// The work file "cpf.tmp": appending and reading stored records, the in-memory record index,
// discarding the file and moving it with the temporary folder.
#include "listing/work_file.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "base/file_io.h"
#include "base/progress.h"
#include "base/settings.h"

ListingWorkFile workFile = {INVALID_HANDLE_VALUE, nullptr, 0, 0, -1, 0};

const char WorkFileName[] = "cpf.tmp";

namespace {

// The index grows geometrically so that appending is amortised constant time: recordIndex
// has room for indexCapacity entries.
int32_t indexCapacity = 0;

// The room of an index forgotten for a rewrite (ForgetWorkFileContent), kept for the next
// listing to fill in place of growing a new index from nothing: a search expands one disc
// after another. It is given back when the work file is discarded, and cut down when the
// listing written into it needs far less (EndWorkFile).
RecordIndexEntry* spareIndex = nullptr;
int32_t spareCapacity = 0;

// An index this much larger than its records is cut down to them once they are all in.
constexpr int32_t IndexSlackFactor = 4;
constexpr int32_t IndexSlackEntries = 4096;

// The capacity after `capacity` is full: doubling while the index is small, then an eighth
// more each time, so that the unused room (and a copy made by realloc) stays a small part
// of the index at any count.
int64_t NextIndexCapacity(int32_t capacity)
{
    constexpr int64_t DoublingLimit = 1 << 20;
    int64_t wanted = capacity < 16 ? 16 : capacity < DoublingLimit ? 2 * int64_t{capacity}
                                                                   : capacity + capacity / 8;
    return wanted > INT32_MAX ? INT32_MAX : wanted;
}

// A record up to this size is assembled and written in one piece.
constexpr int32_t RecordBufferSize = 8192;

// Records are read in order far more often than not (a search, a compression, a folder's
// files), so ReadRecord keeps the piece of the work file it read last and takes the next
// records from it without a call into the file layer. A piece this large is read by the
// layer straight into it. Every write to the work file goes through this file (or between
// RewriteWorkFile and EndWorkFile) and forgets the piece.
constexpr int32_t ReadPieceSize = 64 * 1024;
struct ReadPiece {
    uint8_t* bytes = nullptr;  // ReadPieceSize bytes once taken
    int64_t start = 0;         // the work file offset of bytes[0]
    int64_t length = 0;        // bytes read there; 0 for no piece
};
ReadPiece readPiece;

void ForgetReadPiece()
{
    readPiece.length = 0;
}

void ReleaseReadPiece()
{
    std::free(readPiece.bytes);
    readPiece = ReadPiece{};
}

// size bytes of the work file from offset (size at most ReadPieceSize), from the piece or
// read into it anew from offset; null when it cannot be. Bytes beyond the end of the file
// read as zeros, as a short read leaves them.
const uint8_t* WorkFileBytes(int64_t offset, int64_t size)
{
    if (offset >= readPiece.start && offset + size <= readPiece.start + readPiece.length)
        return readPiece.bytes + (offset - readPiece.start);
    if (!readPiece.bytes && !(readPiece.bytes = static_cast<uint8_t*>(std::calloc(ReadPieceSize, 1))))
        return nullptr;
    readPiece.length = 0;
    if (!SeekTo(workFile.file, offset))
        return nullptr;
    DWORD got = ReadBytes(workFile.file, readPiece.bytes, ReadPieceSize);
    if (got < size)
        std::memset(readPiece.bytes + got, 0, static_cast<size_t>(size - got));
    readPiece.start = offset;
    readPiece.length = got;
    return readPiece.bytes;
}

// "%s\cpf.tmp" of folder; false when it would not fit in a path buffer.
bool WorkFilePathIn(const char* folder, char* out)
{
    int n = std::snprintf(out, MAX_PATH, "%s\\%s", folder, WorkFileName);
    return n > 0 && n < MAX_PATH;
}

HANDLE OpenExistingWorkFile(const char* path)
{
    return CreateFileA(path, GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                       FILE_ATTRIBUTE_NORMAL, nullptr);
}

// A zero-filled block as calloc gives it, taken with malloc and cleared: glibc's calloc
// never takes the blocks just freed from its per-thread cache, and ReadRecord takes two
// blocks per record, which the reader frees a moment later.
void* ZeroFilledBlock(size_t size)
{
    void* block = std::malloc(size);
    if (block)
        std::memset(block, 0, size);
    return block;
}

void DropIndex()
{
    std::free(workFile.recordIndex);
    workFile.recordIndex = nullptr;
    workFile.recordCount = 0;
    indexCapacity = 0;
}

void ReleaseSpareIndex()
{
    std::free(spareIndex);
    spareIndex = nullptr;
    spareCapacity = 0;
}

// Empties the index and keeps its room as the spare one.
void SpareIndex()
{
    if (indexCapacity > spareCapacity) {
        ReleaseSpareIndex();
        spareIndex = workFile.recordIndex;
        spareCapacity = indexCapacity;
    } else {
        std::free(workFile.recordIndex);
    }
    workFile.recordIndex = nullptr;
    workFile.recordCount = 0;
    indexCapacity = 0;
}

// Gives back the room of an index far larger than its records.
void FitIndexRoom()
{
    int32_t count = workFile.recordCount;
    if (count == 0 || indexCapacity / IndexSlackFactor <= count || indexCapacity - count <= IndexSlackEntries)
        return;
    void* fitted = std::realloc(workFile.recordIndex, static_cast<size_t>(count) * sizeof(RecordIndexEntry));
    if (fitted) {
        workFile.recordIndex = static_cast<RecordIndexEntry*>(fitted);
        indexCapacity = count;
    }
}

void ReleaseRecordData(FileRecord* record)
{
    std::free(record->attachment);
    record->attachment = nullptr;
    record->attachmentLength = 0;
    std::free(record->path);
    record->path = nullptr;
}

int32_t StoredAttachmentLength(const FileRecord* record)
{
    return record->attachment && record->attachmentLength > 0 ? record->attachmentLength : 0;
}

// The 60 bytes after the path: info (52) | attachmentKind | A.
constexpr int32_t StoredTailSize = InfoBlockSize + 8;

void StoreRecordTail(const FileRecord* record, int32_t attachmentLength, uint8_t* tail)
{
    StoreInfoBlock(record->info, tail);
    Put32(tail + InfoBlockSize, static_cast<uint32_t>(record->attachmentKind));
    Put32(tail + InfoBlockSize + 4, static_cast<uint32_t>(attachmentLength));
}

} // namespace

void StoreInfoBlock(const FileInfoBlock& info, uint8_t* out)
{
    const uint32_t words[13] = {
        info.dwFileAttributes,
        info.ftCreationTime.dwLowDateTime,   info.ftCreationTime.dwHighDateTime,
        info.ftLastAccessTime.dwLowDateTime, info.ftLastAccessTime.dwHighDateTime,
        info.ftLastWriteTime.dwLowDateTime,  info.ftLastWriteTime.dwHighDateTime,
        info.dwVolumeSerialNumber,
        info.nFileSizeHigh, info.nFileSizeLow,
        info.nNumberOfLinks,
        info.nFileIndexHigh, info.nFileIndexLow,
    };
    for (int i = 0; i < 13; ++i)
        Put32(out + 4 * i, words[i]);
}

void LoadInfoBlock(const uint8_t* in, FileInfoBlock& info)
{
    info.dwFileAttributes = Get32(in + 0);
    info.ftCreationTime.dwLowDateTime = Get32(in + 4);
    info.ftCreationTime.dwHighDateTime = Get32(in + 8);
    info.ftLastAccessTime.dwLowDateTime = Get32(in + 12);
    info.ftLastAccessTime.dwHighDateTime = Get32(in + 16);
    info.ftLastWriteTime.dwLowDateTime = Get32(in + 20);
    info.ftLastWriteTime.dwHighDateTime = Get32(in + 24);
    info.dwVolumeSerialNumber = Get32(in + 28);
    info.nFileSizeHigh = Get32(in + 32);
    info.nFileSizeLow = Get32(in + 36);
    info.nNumberOfLinks = Get32(in + 40);
    info.nFileIndexHigh = Get32(in + 44);
    info.nFileIndexLow = Get32(in + 48);
}

int32_t StoredRecordLength(const FileRecord* record)
{
    int64_t length = StoredRecordFixedSize + StoredAttachmentLength(record) +
                     static_cast<int64_t>(record->path ? std::strlen(record->path) : 0);
    return length > INT32_MAX ? -1 : static_cast<int32_t>(length);
}

void StoreRecord(const FileRecord* record, uint8_t* block)
{
    // format: L | path | info (52) | attachmentKind | A | attachment
    int32_t pathLength = record->path ? static_cast<int32_t>(std::strlen(record->path)) : 0;
    int32_t attachmentLength = StoredAttachmentLength(record);
    Put32(block, static_cast<uint32_t>(pathLength));
    if (pathLength > 0)
        std::memcpy(block + 4, record->path, pathLength);
    uint8_t* tail = block + 4 + pathLength;
    StoreRecordTail(record, attachmentLength, tail);
    if (attachmentLength > 0)
        std::memcpy(tail + StoredTailSize, record->attachment, attachmentLength);
}

FileRecord* LoadStoredRecord(const uint8_t* data, int64_t available, int32_t* used)
{
    // format: L | path | info (52) | attachmentKind | A | attachment
    if (available < StoredRecordFixedSize)
        return nullptr;
    int32_t pathLength = static_cast<int32_t>(Get32(data));
    if (pathLength < 0 || StoredRecordFixedSize + static_cast<int64_t>(pathLength) > available)
        return nullptr;
    const uint8_t* tail = data + 4 + pathLength;
    int32_t attachmentLength = static_cast<int32_t>(Get32(tail + InfoBlockSize + 4));
    if (attachmentLength < 0)
        attachmentLength = 0;
    int64_t length = StoredRecordFixedSize + static_cast<int64_t>(pathLength) + attachmentLength;
    if (length > available)
        return nullptr;

    FileRecord* record = static_cast<FileRecord*>(ZeroFilledBlock(sizeof(FileRecord)));
    if (!record)
        return nullptr;
    // Every byte of the path block is written here, so it needs no clearing first.
    record->path = static_cast<char*>(std::malloc(static_cast<size_t>(pathLength) + 1));
    if (!record->path) {
        FreeRecord(record);
        return nullptr;
    }
    std::memcpy(record->path, data + 4, pathLength);
    record->path[pathLength] = '\0';
    LoadInfoBlock(tail, record->info);
    record->attachmentKind = static_cast<int32_t>(Get32(tail + InfoBlockSize));
    if (attachmentLength > 0) {
        record->attachment = static_cast<uint8_t*>(ZeroFilledBlock(static_cast<size_t>(attachmentLength)));
        if (!record->attachment) {
            FreeRecord(record);
            return nullptr;
        }
        std::memcpy(record->attachment, tail + InfoBlockSize + 8, attachmentLength);
        record->attachmentLength = attachmentLength;
    }
    if (used)
        *used = static_cast<int32_t>(length);
    return record;
}

bool CreateWorkFile()
{
    ForgetReadPiece();
    if (workFile.file != INVALID_HANDLE_VALUE) {
        CloseHandle(workFile.file);
        workFile.file = INVALID_HANDLE_VALUE;
    }
    workFile.writeFailed = 0;
    char path[MAX_PATH];
    if (!WorkFilePathIn(tempFolder, path))
        return false;
    HANDLE file = CreateFileA(path, GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    workFile.createFailed = file == INVALID_HANDLE_VALUE;
    if (file == INVALID_HANDLE_VALUE)
        return false;
    workFile.file = file;
    return true;
}

void ReportWorkFileTrouble(HWND owner)
{
    if (workFile.writeFailed)
        ShowWarning(owner, "一時ファイルが容量不足で作成できません。");
    else if (workFile.createFailed)
        ShowWarning(owner, (std::string("一時ファイルを作成できません。\r一時ファイル用フォルダを確かめてください:\r") +
                            tempFolder).c_str());
    workFile.writeFailed = 0;
    workFile.createFailed = 0;
}

bool RewriteWorkFile()
{
    ForgetReadPiece();
    if (workFile.file == INVALID_HANDLE_VALUE || !SeekTo(workFile.file, 0))
        return CreateWorkFile();
    workFile.writeFailed = 0;
    return true;
}

bool EndWorkFile()
{
    ForgetReadPiece();
    FitIndexRoom();
    return workFile.file != INVALID_HANDLE_VALUE && SetEndOfFile(workFile.file);
}

FileRecord* AppendRecord(FileRecord* record, int folder, int depth)
{
    if (!record)
        return nullptr;
    int appended = AppendRecordCopy(*record, folder, depth);
    ReleaseRecordData(record);
    return appended ? record : nullptr;
}

bool AppendRecordCopy(const FileRecord& record, int folder, int depth)
{
    if (workFile.recordCount == 0 || workFile.file == INVALID_HANDLE_VALUE) {
        // An index without its file cannot describe a new one.
        if (workFile.recordCount != 0)
            DropIndex();
        if (!CreateWorkFile())
            return false;
    }

    ForgetReadPiece();
    int64_t position = FilePosition(workFile.file, FILE_CURRENT);
    int32_t length = StoredRecordLength(&record);
    const uint32_t flags = (folder ? FolderFlag : 0u) | (static_cast<uint32_t>(depth) & 0x7FFFFFFFu);

    // Every write must be whole, not only the last: a record with a gap in it would shift
    // every later record. Offsets are 32-bit, so a work file cannot grow beyond that either.
    bool whole = position >= 0 && length >= 0 && position + length <= INT32_MAX;
    if (whole) {
        if (length <= RecordBufferSize) {
            uint8_t buffer[RecordBufferSize];
            StoreRecord(&record, buffer);
            whole = WriteBytes(workFile.file, buffer, length) == static_cast<DWORD>(length);
        } else {
            // format: L | path | info, kind, A (60) | attachment
            DWORD pathLength = record.path ? static_cast<DWORD>(std::strlen(record.path)) : 0;
            int32_t attachmentLength = StoredAttachmentLength(&record);
            uint8_t head[4];
            uint8_t tail[StoredTailSize];
            Put32(head, pathLength);
            StoreRecordTail(&record, attachmentLength, tail);
            whole = WriteBytes(workFile.file, head, 4) == 4 &&
                    (pathLength == 0 || WriteBytes(workFile.file, record.path, pathLength) == pathLength) &&
                    WriteBytes(workFile.file, tail, StoredTailSize) == StoredTailSize &&
                    (attachmentLength == 0 ||
                     WriteBytes(workFile.file, record.attachment, attachmentLength) ==
                         static_cast<DWORD>(attachmentLength));
        }
    }
    if (!whole) {
        DiscardWorkFile();
        workFile.writeFailed = 1;
        return false;
    }
    return AddIndexEntry(static_cast<uint32_t>(position), flags) != nullptr;
}

RecordIndexEntry* AddIndexEntry(const RecordIndexEntry& entry)
{
    RecordIndexEntry* stored = AddIndexEntry(entry.offset, entry.flags);
    if (stored)
        stored->directoryItem = entry.directoryItem;
    return stored;
}

RecordIndexEntry* AddIndexEntry(uint32_t offset, uint32_t flags)
{
    if (!workFile.recordIndex && spareIndex) {
        workFile.recordIndex = spareIndex;
        indexCapacity = spareCapacity;
        spareIndex = nullptr;
        spareCapacity = 0;
    }
    if (workFile.recordCount >= indexCapacity) {
        int64_t wanted = NextIndexCapacity(indexCapacity);
        void* grown = nullptr;
        if (wanted > workFile.recordCount)
            grown = std::realloc(workFile.recordIndex, static_cast<size_t>(wanted) * sizeof(RecordIndexEntry));
        if (!grown) {
            DropIndex();
            return nullptr;
        }
        // The room past recordCount is never read; each entry is written whole as it is
        // added, so the new room is left untouched and costs no memory until it is used.
        workFile.recordIndex = static_cast<RecordIndexEntry*>(grown);
        indexCapacity = static_cast<int32_t>(wanted);
    }
    RecordIndexEntry* stored = &workFile.recordIndex[workFile.recordCount];
    stored->offset = offset;
    stored->flags = flags;
    stored->directoryItem = 0;
    ++workFile.recordCount;
    return stored;
}

namespace {

// Where record n lies: its bytes in the read piece (inPiece of them, from its start) and its
// whole stored length; false when the record cannot be read (closed work file, number out
// of range, lengths that do not fit in the record's room).
struct LocatedRecord {
    const uint8_t* bytes;
    int64_t offset;
    int64_t length;
    int64_t inPiece;
};

bool LocateRecord(int n, LocatedRecord* out)
{
    if (workFile.file == INVALID_HANDLE_VALUE || !workFile.recordIndex || n < 0 ||
        n >= workFile.recordCount)
        return false;

    // Records follow each other without gaps, so a record's room runs to the next
    // record's offset, or to the end of the file for the last one. Nothing outside that
    // room is read, whatever the stored lengths say.
    int64_t offset = workFile.recordIndex[n].offset;
    int64_t end;
    if (n + 1 < workFile.recordCount)
        end = workFile.recordIndex[n + 1].offset;
    else if ((end = FilePosition(workFile.file, FILE_END)) < 0)
        return false;
    int64_t room = end - offset;
    if (room < StoredRecordFixedSize)
        return false;

    int64_t inPiece = room < ReadPieceSize ? room : ReadPieceSize;
    const uint8_t* bytes = WorkFileBytes(offset, inPiece);
    if (!bytes)
        return false;
    // A path never comes near the size of a piece: one that does not fit in it is damage.
    int64_t pathLength = static_cast<int32_t>(Get32(bytes));
    if (pathLength < 0 || StoredRecordFixedSize + pathLength > inPiece)
        return false;
    int32_t attachmentLength = static_cast<int32_t>(Get32(bytes + 60 + pathLength));
    int64_t length = StoredRecordFixedSize + pathLength + (attachmentLength > 0 ? attachmentLength : 0);
    if (length > room)
        return false;
    *out = LocatedRecord{bytes, offset, length, inPiece};
    return true;
}

}  // namespace

FileRecord* ReadRecord(int n)
{
    LocatedRecord at;
    if (!LocateRecord(n, &at))
        return nullptr;
    if (at.length <= at.inPiece)
        return LoadStoredRecord(at.bytes, at.length, nullptr);

    // An attachment beyond the piece is read straight into the record's block; short
    // reads are not detected: what was not read stays zero.
    uint8_t* block = static_cast<uint8_t*>(std::calloc(static_cast<size_t>(at.length), 1));
    if (!block)
        return nullptr;
    std::memcpy(block, at.bytes, static_cast<size_t>(at.inPiece));
    if (SeekTo(workFile.file, at.offset + at.inPiece))
        ReadBytes(workFile.file, block + at.inPiece, static_cast<DWORD>(at.length - at.inPiece));
    FileRecord* record = LoadStoredRecord(block, at.length, nullptr);
    std::free(block);
    return record;
}

bool ReadRecordView(int n, RecordView* view)
{
    LocatedRecord at;
    if (!view || !LocateRecord(n, &at) || at.length > at.inPiece)
        return false;
    // format: L | path | info (52) | attachmentKind | A | attachment
    int32_t pathLength = static_cast<int32_t>(Get32(at.bytes));
    const uint8_t* tail = at.bytes + 4 + pathLength;
    view->path = reinterpret_cast<const char*>(at.bytes + 4);
    view->pathLength = pathLength;
    LoadInfoBlock(tail, view->info);
    view->attachmentKind = static_cast<int32_t>(Get32(tail + InfoBlockSize));
    int32_t attachmentLength = static_cast<int32_t>(Get32(tail + InfoBlockSize + 4));
    view->attachmentLength = attachmentLength > 0 ? attachmentLength : 0;
    view->attachment = attachmentLength > 0 ? tail + StoredTailSize : nullptr;
    return true;
}

int64_t CopyStoredRecords(int32_t* next, uint8_t* block, int64_t room)
{
    int64_t copied = 0;
    int32_t n = *next;
    for (LocatedRecord at; n < workFile.recordCount && LocateRecord(n, &at); ++n) {
        if (at.length > at.inPiece || at.length > room - copied)
            break;
        // format: L | path | info (52) | attachmentKind | A | attachment
        int32_t pathLength = static_cast<int32_t>(Get32(at.bytes));
        if (static_cast<int32_t>(Get32(at.bytes + 4 + pathLength + InfoBlockSize + 4)) < 0 ||
            std::memchr(at.bytes + 4, 0, static_cast<size_t>(pathLength)))
            break;
        std::memcpy(block + copied, at.bytes, static_cast<size_t>(at.length));
        copied += at.length;
    }
    *next = n;
    return copied;
}

void FreeRecord(FileRecord* record)
{
    if (!record)
        return;
    std::free(record->attachment);
    std::free(record->path);
    std::free(record);
}

void DiscardWorkFile()
{
    DropIndex();
    ReleaseSpareIndex();
    ReleaseReadPiece();
    if (workFile.file != INVALID_HANDLE_VALUE) {
        CloseHandle(workFile.file);
        workFile.file = INVALID_HANDLE_VALUE;
        char path[MAX_PATH];
        if (WorkFilePathIn(tempFolder, path))
            DeleteFileA(path);
    }
}

void ForgetWorkFile()
{
    workFile.expandedDisc = -1;
    DiscardWorkFile();
}

void ForgetWorkFileContent()
{
    workFile.expandedDisc = -1;
    SpareIndex();
}

void ForgetWorkFileIfHolds(int32_t discItemId)
{
    if (workFile.expandedDisc == discItemId)
        ForgetWorkFile();
}

int SetTempFolder(const char* folder)
{
    char newPath[MAX_PATH];
    char oldPath[MAX_PATH];
    if (!folder || std::strlen(folder) >= MAX_PATH || !WorkFilePathIn(folder, newPath))
        return 0;
    DWORD attributes = GetFileAttributesA(folder);
    if (attributes == INVALID_FILE_ATTRIBUTES || !(attributes & FILE_ATTRIBUTE_DIRECTORY))
        return 0;

    if (workFile.file != INVALID_HANDLE_VALUE && WorkFilePathIn(tempFolder, oldPath)) {
        ForgetReadPiece();
        int64_t position = FilePosition(workFile.file, FILE_CURRENT);
        BY_HANDLE_FILE_INFORMATION held = {};
        int haveHeld = GetFileInformationByHandle(workFile.file, &held);
        CloseHandle(workFile.file);
        workFile.file = INVALID_HANDLE_VALUE;

        // The new folder may be the old one under another name: copying the file onto
        // itself would destroy it, so the same file is simply opened again.
        int sameFile = 0;
        HANDLE existing = haveHeld ? OpenExistingWorkFile(newPath) : INVALID_HANDLE_VALUE;
        if (existing != INVALID_HANDLE_VALUE) {
            BY_HANDLE_FILE_INFORMATION other = {};
            sameFile = GetFileInformationByHandle(existing, &other) &&
                       other.dwVolumeSerialNumber == held.dwVolumeSerialNumber &&
                       other.nFileIndexHigh == held.nFileIndexHigh &&
                       other.nFileIndexLow == held.nFileIndexLow;
            CloseHandle(existing);
        }

        HANDLE moved = INVALID_HANDLE_VALUE;
        if (sameFile) {
            moved = OpenExistingWorkFile(newPath);
        } else if (CopyFileA(oldPath, newPath, FALSE)) {
            // Open the copy before the original goes, so a failure still leaves one.
            moved = OpenExistingWorkFile(newPath);
            if (moved != INVALID_HANDLE_VALUE)
                DeleteFileA(oldPath);
            else
                DeleteFileA(newPath);
        }
        if (moved == INVALID_HANDLE_VALUE) {
            workFile.file = OpenExistingWorkFile(oldPath);
            if (workFile.file == INVALID_HANDLE_VALUE) {
                // The listing cannot be reached any more: forget it rather than read nothing.
                ForgetWorkFile();
            } else if (position >= 0) {
                SeekTo(workFile.file, position);
            }
            return 0;
        }
        workFile.file = moved;
        if (position >= 0)
            SeekTo(workFile.file, position);
    }

    DeleteTempFiles();
    std::memmove(tempFolder, folder, std::strlen(folder) + 1);
    return 1;
}
