// The data folder's path, and its lock: a folder handle opened without sharing, as Windows
// opens folders, kept for the whole run.
#include "base/data_folder.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "base/settings.h"

namespace {

// INVALID_HANDLE_VALUE means no lock is held. lockedFolder is the path the handle was opened under
// and counts only while one is held.
HANDLE dataFolderLock = INVALID_HANDLE_VALUE;
char lockedFolder[MAX_PATH];

int CopyPath(char* out, const std::string& path)
{
    // The terminator needs a byte too, so 259 characters is the longest path that fits; a longer
    // one leaves out untouched.
    if (path.size() >= MAX_PATH)
        return 0;
    memcpy(out, path.c_str(), path.size() + 1);
    return 1;
}

}  // namespace

std::string DataFolderOf(const char* base)
{
    return std::string(base) + "\\data";
}

int DataFolderPath(char* out)
{
    return CopyPath(out, DataFolderOf(baseFolder));
}

int DataFilePath(char* out, const char* name)
{
    return CopyPath(out, DataFolderOf(baseFolder) + "\\" + name);
}

std::string DataFilePath(const char* name)
{
    char path[MAX_PATH];
    return DataFilePath(path, name) ? std::string(path) : std::string();
}

BOOL DeleteDataFile(const char* path)
{
    const DWORD attributes = GetFileAttributesA(path);
    // DeleteFileA refuses a read-only file. The test for INVALID_FILE_ATTRIBUTES comes first
    // because that value has every bit set, the read-only one included.
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY))
        SetFileAttributesA(path, FILE_ATTRIBUTE_NORMAL);
    return DeleteFileA(path);
}

int MakeDataFolder()
{
    char folder[MAX_PATH];
    if (!DataFolderPath(folder))
        return 0;
    DWORD attributes = GetFileAttributesA(folder);
    // Something already has the name: a plain file there gives 0, since no folder can be made
    // beside it.
    if (attributes != INVALID_FILE_ATTRIBUTES)
        return (attributes & FILE_ATTRIBUTE_DIRECTORY) ? 1 : 0;
    return CreateDirectoryA(folder, nullptr) ? 1 : 0;
}

DataFolderLockResult LockDataFolder()
{
    char folder[MAX_PATH];
    if (!DataFolderPath(folder))
        return DataFolderNotLocked;
    if (dataFolderLock != INVALID_HANDLE_VALUE && strcmp(folder, lockedFolder) == 0)
        return DataFolderLocked;  // held already: a second open would be refused by our own
    if (!MakeDataFolder())
        return DataFolderNotLocked;
    // Share mode 0 makes a later open for reading fail with a sharing violation, which is how
    // another copy is recognised. CreateFileA opens a folder only with FILE_FLAG_BACKUP_SEMANTICS.
    HANDLE lock = CreateFileA(folder, GENERIC_READ, 0, nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (lock == INVALID_HANDLE_VALUE)
        return GetLastError() == ERROR_SHARING_VIOLATION ? DataFolderInUse : DataFolderNotLocked;
    // This closes the handle in dataFolderLock, so it must run before the new one is stored there.
    UnlockDataFolder();
    dataFolderLock = lock;
    snprintf(lockedFolder, sizeof lockedFolder, "%s", folder);
    return DataFolderLocked;
}

void UnlockDataFolder()
{
    if (dataFolderLock == INVALID_HANDLE_VALUE)
        return;
    CloseHandle(dataFolderLock);
    dataFolderLock = INVALID_HANDLE_VALUE;
    lockedFolder[0] = '\0';
}
