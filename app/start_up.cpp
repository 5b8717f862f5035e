// Start-up and exit in their order.
#include "app/start_up.h"

#include <string>

#include "app/main_window.h"
#include "base/data_folder.h"
#include "base/progress.h"
#include "base/settings.h"
#include "catalogue/catalogue.h"
#include "maintenance/options.h"
#include "registration/registration.h"

namespace {

const char DataFolderInUseMessage[] = "このデータフォルダは、すでに起動している Tomelog が使用中です。";

// The warning of a second copy, with the folder it found taken.
void ShowDataFolderInUse()
{
    char folder[MAX_PATH] = "";
    DataFolderPath(folder);
    std::string text = std::string(DataFolderInUseMessage) + "\r" + folder;
    ShowWarning(nullptr, text.c_str());
}

}  // namespace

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
