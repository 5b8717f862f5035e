// Start-up and exit in their order, and the data folder lock: a folder handle opened
// without sharing, as Windows opens folders, kept for the whole run.
#include "app/start_up.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "app/main_window.h"
#include "base/progress.h"
#include "base/settings.h"
#include "catalogue/catalogue.h"
#include "maintenance/options.h"
#include "registration/registration.h"

namespace {

const char DataFolderInUseMessage[] = "このデータフォルダは、すでに起動している Tomelog が使用中です。";

HANDLE dataFolderLock = INVALID_HANDLE_VALUE;
char lockedFolder[MAX_PATH];

// "<baseFolder>\data" into a path buffer; 0 when it would not fit.
int DataFolderPath(char* out)
{
    std::string path = std::string(baseFolder) + "\\data";
    if (path.size() >= MAX_PATH)
        return 0;
    memcpy(out, path.c_str(), path.size() + 1);
    return 1;
}

// The warning of a second copy, with the folder it found taken.
void ShowDataFolderInUse()
{
    char folder[MAX_PATH] = "";
    DataFolderPath(folder);
    std::string text = std::string(DataFolderInUseMessage) + "\r" + folder;
    ShowWarning(nullptr, text.c_str());
}

}  // namespace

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

int RunProgram(HINSTANCE instance)
{
    InitProgramPaths();
    ReadSettings();
    // The data folder is known only once the settings are read. Another copy on it would
    // see its index and listings change under it and overwrite them at exit: refuse at once.
    if (LockDataFolder() == DataFolderInUse) {
        ShowDataFolderInUse();
        return 1;
    }
    // A data folder move that a kill ended is undone or finished first, while this copy holds
    // the place the settings name; finishing it may make the new place the data folder.
    FinishInterruptedMove();
    if (LockDataFolder() == DataFolderInUse) {
        ShowDataFolderInUse();
        return 1;
    }
    RemoveUpdateLeftovers();
    ClearCatalogue();

    DialogBoxParamA(instance, "MAIN_DLG", nullptr, MainDialogProc, 0);

    WriteSettings();
    DeleteTempFiles();
    UnlockDataFolder();
    return 0;
}
