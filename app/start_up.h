// The program's run from start-up to exit.
#pragma once

#include "platform/win32.h"

// The entry's work: fixes the folders, reads the settings, takes the data folder, runs the
// main window, then writes the settings back and removes the temporary files. Returns the
// exit code: 0, or 1 when another running copy holds the data folder, which is reported
// while nothing is read or written (no index, no settings, no temporary files).
int RunProgram(HINSTANCE instance);
