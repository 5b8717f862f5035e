// The program's entry: fixes its folders, reads the settings, runs the main window, then
// writes the settings back and removes the temporary files.
#include "app/settings.h"
#include "browser/main_window.h"
#include "catalogue/catalogue.h"
#include "platform/win32.h"

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR, int)
{
    InitProgramPaths();
    ReadSettings();
    ClearCatalogue();

    DialogBoxParamA(instance, "MAIN_DLG", nullptr, MainDialogProc, 0);

    WriteSettings();
    DeleteTempFiles();
    return 0;
}
