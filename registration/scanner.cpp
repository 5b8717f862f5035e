// The drive scanner: one record per folder and file, each folder's record before its
// content, with the thumbnail and text-head hooks and a message pump between entries.
#include "registration/scanner.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "base/progress.h"
#include "base/settings.h"
#include "picture/thumbnail.h"
#include "registration/text_head.h"

char scanRoot[MAX_PATH];
int scanPathTooLong = 0;
char scanBrokenFolder[MAX_PATH];

namespace {

// "%s\%s" of a folder of folderLength bytes into a 260-byte buffer; false when the result would
// not fit. Built by hand: it runs once per entry of a scan, where a formatted print costs
// more than the rest of the join.
bool JoinPath(char* out, const char* folder, size_t folderLength, const char* name)
{
    size_t nameLength = std::strlen(name);
    if (folderLength + 1 + nameLength >= MAX_PATH)
        return false;
    std::memcpy(out, folder, folderLength);
    out[folderLength] = '\\';
    std::memcpy(out + folderLength + 1, name, nameLength + 1);
    return true;
}

void CopyInformation(const BY_HANDLE_FILE_INFORMATION& from, FileInfoBlock& to)
{
    to.dwFileAttributes = from.dwFileAttributes;
    to.ftCreationTime = from.ftCreationTime;
    to.ftLastAccessTime = from.ftLastAccessTime;
    to.ftLastWriteTime = from.ftLastWriteTime;
    to.dwVolumeSerialNumber = from.dwVolumeSerialNumber;
    to.nFileSizeHigh = from.nFileSizeHigh;
    to.nFileSizeLow = from.nFileSizeLow;
    to.nNumberOfLinks = from.nNumberOfLinks;
    to.nFileIndexHigh = from.nFileIndexHigh;
    to.nFileIndexLow = from.nFileIndexLow;
}

// The part of a full path below the scan root: what follows its first strlen(scanRoot)
// bytes, or nothing of a shorter path.
std::string_view PathBelowRoot(const char* fullPath)
{
    size_t rootLength = std::strlen(scanRoot);
    size_t fullLength = std::strlen(fullPath);
    size_t cut = fullLength >= rootLength ? rootLength : fullLength;
    return std::string_view(fullPath + cut, fullLength - cut);
}

// PathBelowRoot into out (MAX_PATH bytes, which hold any path GetFileAttributesA took),
// terminated; out is returned.
char* RecordPathInto(char* out, const char* fullPath)
{
    std::string_view rest = PathBelowRoot(fullPath);
    std::memcpy(out, rest.data(), rest.size());
    out[rest.size()] = '\0';
    return out;
}

bool ScanFile(const char* path, int depth)
{
    // A file's record is appended as a copy: its path is this buffer, and only an
    // attachment a hook makes is its own, released here.
    char recordPath[MAX_PATH];
    FileRecord record = {};
    record.path = RecordPathInto(recordPath, path);
    HANDLE file = CreateFileA(path, GENERIC_READ, 0, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return AppendRecordCopy(record, 0, depth);  // in use or not readable: zero information
    BY_HANDLE_FILE_INFORMATION information;
    BOOL known = GetFileInformationByHandle(file, &information);
    CloseHandle(file);
    if (!known)
        return true;  // no record for a file whose information cannot be read
    CopyInformation(information, record.info);

    if (settings.makeThumbnails == 1)
        MakeThumbnail(&record, path);
    if (settings.captureTextHeads == 1)
        CaptureTextHead(&record, path);
    bool appended = AppendRecordCopy(record, 0, depth);
    std::free(record.attachment);
    if (!appended)
        return false;
    SetProgressText(path);
    return PumpMessages() != 1;
}

bool ScanFolder(const char* path, int depth)
{
    FileRecord record = {};
    if (!SetRecordPath(&record, path))
        return false;
    DWORD attributes = GetFileAttributesA(path);
    if (attributes == INVALID_FILE_ATTRIBUTES) {
        std::free(record.path);
        return false;
    }
    record.info.dwFileAttributes = attributes;
    if (!AppendRecord(&record, 1, depth))
        return false;
    // A link to a folder is listed, never entered: its target may lie above the root.
    if (attributes & FILE_ATTRIBUTE_REPARSE_POINT)
        return true;

    const size_t pathLength = std::strlen(path);
    char pattern[MAX_PATH];
    if (!JoinPath(pattern, path, pathLength, "*.*")) {
        scanPathTooLong = 1;
        return false;
    }
    WIN32_FIND_DATAA found;
    HANDLE search = FindFirstFileA(pattern, &found);
    if (search == INVALID_HANDLE_VALUE)
        return true;  // unreadable: the folder keeps its record and has no content

    char child[MAX_PATH];
    bool result = true;
    do {
        if (std::strcmp(found.cFileName, ".") == 0 || std::strcmp(found.cFileName, "..") == 0)
            continue;
        if (PumpMessages() == 1)
            break;  // cancelled before this entry; the caller tests cancelRequested
        // An entry beyond the path limit cannot be listed truthfully: skipping it would
        // register an incomplete disc without a word, so the scan fails instead.
        if (!JoinPath(child, path, pathLength, found.cFileName)) {
            scanPathTooLong = 1;
            result = false;
            break;
        }
        if (!ScanPath(child, depth + 1)) {
            result = false;
            break;
        }
    } while (FindNextFileA(search, &found));
    // A listing that breaks off before its end would register part of the folder as if it
    // were all of it: that fails the reading, as an unreadable entry does.
    if (result && cancelRequested != 1 && GetLastError() != ERROR_NO_MORE_FILES) {
        std::snprintf(scanBrokenFolder, sizeof scanBrokenFolder, "%s", path);
        result = false;
    }
    FindClose(search);
    return result;
}

} // namespace

int SetRecordPath(FileRecord* record, const char* fullPath)
{
    std::string_view rest = PathBelowRoot(fullPath);
    std::free(record->path);
    record->path = static_cast<char*>(std::calloc(rest.size() + 1, 1));
    if (!record->path)
        return 0;
    std::memcpy(record->path, rest.data(), rest.size());
    return 1;
}

int ScanPath(const char* path, int depth)
{
    if (depth == 0) {
        scanPathTooLong = 0;
        scanBrokenFolder[0] = '\0';
    }
    DWORD attributes = GetFileAttributesA(path);
    if (attributes == INVALID_FILE_ATTRIBUTES)
        return 0;
    if (attributes & FILE_ATTRIBUTE_DIRECTORY)
        return ScanFolder(path, depth);
    return ScanFile(path, depth);
}
