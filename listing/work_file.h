// The listing record, its 52-byte information block, and the work file "cpf.tmp" that holds
// the records of one listing at a time, with an in-memory index of record positions.
#pragma once

#include <cstdint>

#include "platform/win32.h"

// Attachment kinds of a FileRecord; a record without attachment has kind 0 and length 0.
enum AttachmentKind : int32_t { JpegThumbnail = 0, PngThumbnail = 1, TextHead = 2 };

// BY_HANDLE_FILE_INFORMATION as the record keeps it. In memory only: the stored form is
// written and read field by field (StoreInfoBlock, LoadInfoBlock).
#pragma pack(push, 1)
struct FileInfoBlock {
    uint32_t dwFileAttributes;
    FILETIME ftCreationTime;
    FILETIME ftLastAccessTime;
    FILETIME ftLastWriteTime;
    uint32_t dwVolumeSerialNumber;
    uint32_t nFileSizeHigh;
    uint32_t nFileSizeLow;
    uint32_t nNumberOfLinks;
    uint32_t nFileIndexHigh;
    uint32_t nFileIndexLow;
};
#pragma pack(pop)
static_assert(sizeof(FileInfoBlock) == 52, "FileInfoBlock is stored as 52 bytes");

constexpr int32_t InfoBlockSize = 52;
// L, info, kind and A: a stored record is StoredRecordFixedSize + L + A bytes.
constexpr int32_t StoredRecordFixedSize = 64;

// One file or folder in memory. The record owns path and attachment (calloc'd blocks).
struct FileRecord {
    char* path;                // zero-terminated, relative to the scan root ("" or "\...")
    int32_t attachmentKind;
    uint8_t* attachment;       // or null
    int32_t attachmentLength;  // 0 when there is none
    FileInfoBlock info;
};

constexpr uint32_t FolderFlag = 0x80000000u;

// One per record of the work file, in memory only.
struct RecordIndexEntry {
    uint32_t offset;         // the record's first byte in the work file
    uint32_t flags;          // FolderFlag | depth (bits 0-30)
    uintptr_t directoryItem; // the folder's item in the directory tree view, 0 until shown
};

struct ListingWorkFile {
    HANDLE file;                  // the open "cpf.tmp", or INVALID_HANDLE_VALUE
    RecordIndexEntry* recordIndex;
    int32_t recordCount;
    int writeFailed;              // a record was not written whole
    int32_t expandedDisc;         // the ItemId of the disc held, or -1
    int createFailed;             // the file could not be made in tempFolder
};
extern ListingWorkFile workFile;

// The work file's name in tempFolder.
extern const char WorkFileName[];  // "cpf.tmp"

// Creates the work file empty (replacing an old one), reading and writing, no sharing, and
// keeps it in workFile.file; closes a work file still open first and clears writeFailed.
// The index is left alone. True on success, false when the file cannot be created (createFailed).
bool CreateWorkFile();
// Tells the user, owned by owner, why the work file failed: a write that came up short as the
// lack of space, a file that could not be made with the temporary folder's name. Clears both;
// nothing when neither happened.
void ReportWorkFileTrouble(HWND owner);

// Makes the work file ready to be written from its start by the expansion of a listing: an
// open work file is reused, its bytes overwritten and then cut by EndWorkFile (which costs
// the file system far less than deleting and creating it); else it is created as
// CreateWorkFile does. Clears writeFailed; the index is left alone. True on success.
bool RewriteWorkFile();
// Ends the work file at the current position, so that nothing of an earlier listing stays
// behind what was written since RewriteWorkFile. True on success.
bool EndWorkFile();

// Writes the record at the current position and indexes it; releases its path and
// attachment in every case. Returns the record shell, or null on failure (a record not
// written whole discards the work file and sets writeFailed).
FileRecord* AppendRecord(FileRecord* record, int folder, int depth);
// AppendRecord of a record that stays the caller's, path and attachment only read: true on
// success, false on the same failures.
bool AppendRecordCopy(const FileRecord& record, int folder, int depth);
// Appends one entry to recordIndex; null (and an empty index) when memory runs out.
RecordIndexEntry* AddIndexEntry(const RecordIndexEntry& entry);
// AddIndexEntry of the entry {offset, flags, directoryItem 0}, given as its words: the
// expansion's form, which spares the processor reading back whole an entry just stored
// word by word.
RecordIndexEntry* AddIndexEntry(uint32_t offset, uint32_t flags);
// A new record read from the work file, owned by the caller, or null (closed work file,
// number out of range, memory exhausted, or a record that does not fit in its place).
// Records are read a piece of the file at a time, so the file position is left after the
// piece read last, not after the record.
FileRecord* ReadRecord(int n);
// A record as it lies in the work file's read buffer: path and attachment point into the
// buffer and stay valid only until the work file is next read or written.
struct RecordView {
    const char* path;          // pathLength bytes, not zero-terminated
    int32_t pathLength;
    int32_t attachmentKind;
    const uint8_t* attachment; // null when attachmentLength is 0
    int32_t attachmentLength;  // 0 for none (a negative stored length reads as none)
    FileInfoBlock info;
};
// Record n without allocating: true and the view, or false for every record ReadRecord refuses and
// for one larger than the 64 KB read buffer, which ReadRecord reads.
bool ReadRecordView(int n, RecordView* view);
// Copies the stored bytes of records from *next on into block, as they lie in the work file,
// as many whole records as fit in room bytes, and advances *next past them; returns the
// bytes copied. A record is copied only when ReadRecord reads it and storing what it reads
// gives its bytes back (its attachment length is not negative and its path holds no zero
// byte) and it is no larger than the read buffer; at the first other record it stops, and
// 0 means that record *next is such a one: the caller reads it with ReadRecord.
int64_t CopyStoredRecords(int32_t* next, uint8_t* block, int64_t room);
// Releases the attachment, the path and the record itself; nothing for null.
void FreeRecord(FileRecord* record);
// Drops the index and deletes the work file.
void DiscardWorkFile();
// expandedDisc := -1, then DiscardWorkFile.
void ForgetWorkFile();
// expandedDisc := -1 and the index dropped, as ForgetWorkFile, but an open work file stays
// open, unindexed so that nothing reads it, for RewriteWorkFile. The caller goes on with
// RewriteWorkFile, DiscardWorkFile or ForgetWorkFile.
void ForgetWorkFileContent();
// ForgetWorkFile when the work file holds that disc.
void ForgetWorkFileIfHolds(int32_t discItemId);
// Moves the temporary folder (and an open work file) to folder; 1 on success, 0 when nothing changed.
int SetTempFolder(const char* folder);

// The stored form, shared with the listing file container.
// format: L (int32) | path (L bytes) | info (52) | attachmentKind (int32) | A (int32) | attachment (A)
// Numbers little-endian. A record whose attachmentLength is not above 0 or that has no
// attachment bytes is stored with A = 0.
int32_t StoredRecordLength(const FileRecord* record);
// Writes the stored form into block, which holds StoredRecordLength(record) bytes.
void StoreRecord(const FileRecord* record, uint8_t* block);
// A new record from the stored form at data, of which available bytes may be read; *used
// receives the record's length. Null when the record does not fit in available bytes, its
// path length is negative, or memory runs out; a negative attachment length reads as none.
FileRecord* LoadStoredRecord(const uint8_t* data, int64_t available, int32_t* used);
// format: dwFileAttributes, ftCreationTime (low, high), ftLastAccessTime, ftLastWriteTime,
// dwVolumeSerialNumber, nFileSizeHigh, nFileSizeLow, nNumberOfLinks, nFileIndexHigh,
// nFileIndexLow: thirteen little-endian 32-bit words.
void StoreInfoBlock(const FileInfoBlock& info, uint8_t* out);
void LoadInfoBlock(const uint8_t* in, FileInfoBlock& info);
