// The data folder's path, and its lock: a folder handle opened without sharing, as Windows
// opens folders, kept for the whole run.
#include "base/data_folder.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "base/settings.h"

namespace {

HANDLE dataFolderLock = INVALID_HANDLE_VALUE;
char lockedFolder[MAX_PATH];

}  // namespace

int DataFolderPath(char* out)
{
    std::string path = std::string(baseFolder) + "\\data";
    if (path.size() >= MAX_PATH)
        return 0;
    memcpy(out, path.c_str(), path.size() + 1);
    return 1;
}

DataFolderLockResult LockDataFolder()
{
    char folder[MAX_PATH];
    if (!DataFolderPath(folder))
        return DataFolderNotLocked;
    if (dataFolderLock != INVALID_HANDLE_VALUE && strcmp(folder, lockedFolder) == 0)
        return DataFolderLocked;  // held already: a second open would be refused by our own
    if (GetFileAttributesA(folder) == INVALID_FILE_ATTRIBUTES && !CreateDirectoryA(folder, nullptr))
        return DataFolderNotLocked;
    HANDLE lock = CreateFileA(folder, GENERIC_READ, 0, nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (lock == INVALID_HANDLE_VALUE)
        return GetLastError() == ERROR_SHARING_VIOLATION ? DataFolderInUse : DataFolderNotLocked;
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
