// The listing record, its 52-byte information block, and the work file "cpf.tmp" that holds
// the records of one listing at a time, with an in-memory index of record positions.
#pragma once

#include <cstdint>

#include "platform/win32.h"

// Attachment kinds of a FileRecord; a record without attachment has kind 0 and length 0.
enum AttachmentKind : int32_t { JpegThumbnail = 0, PngThumbnail = 1, TextHead = 2 };

// The stored form of BY_HANDLE_FILE_INFORMATION: 52 bytes, little-endian, no padding.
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

// One file or folder in memory. The record owns path and attachment.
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
};
extern ListingWorkFile workFile;

// Writes the record at the current position and indexes it; releases its path and
// attachment in every case. Returns the record shell, or null on failure.
FileRecord* AppendRecord(FileRecord* record, int folder, int depth);
// Appends one entry to recordIndex; null (and an empty index) when memory runs out.
RecordIndexEntry* AddIndexEntry(const RecordIndexEntry& entry);
// A new record read from the work file, owned by the caller, or null.
FileRecord* ReadRecord(int n);
void FreeRecord(FileRecord* record);
// Drops the index and deletes the work file.
void DiscardWorkFile();
// expandedDisc := -1, then DiscardWorkFile.
void ForgetWorkFile();
// ForgetWorkFile when the work file holds that disc.
void ForgetWorkFileIfHolds(int32_t discItemId);
// Moves the temporary folder (and an open work file) to folder; 1 on success, 0 when nothing changed.
int SetTempFolder(const char* folder);
