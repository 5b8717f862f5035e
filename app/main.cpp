// The program's entry: its whole run is RunProgram, kept with the program's code so that
// tests can start it as the system does.
#include "app/start_up.h"
#include "platform/win32.h"

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR, int)
{
    return RunProgram(instance);
}
