// The program's run from start-up to exit, and the lock on the data folder that a running
// Tomelog holds for its whole run, so that a second copy never works on the same data.
#pragma once

#include "platform/win32.h"

// The entry's work: fixes the folders, reads the settings, takes the data folder, runs the
// main window, then writes the settings back and removes the temporary files. Returns the
// exit code: 0, or 1 when another running copy holds the data folder, which is reported
// while nothing is read or written (no index, no settings, no temporary files).
int RunProgram(HINSTANCE instance);

enum DataFolderLockResult { DataFolderLocked, DataFolderInUse, DataFolderNotLocked };

// Holds "<baseFolder>\data" (made first when missing, one level) open without sharing for as
// long as this process runs or until UnlockDataFolder; the system lets it go when the
// process ends, however it ends. DataFolderInUse when another process holds it;
// DataFolderNotLocked when the folder cannot be made or opened (the program then runs as
// before, and the Parts that use the folder report their own failures). A lock held on
// another folder (before a move of the data folder) is let go once the new one is held, and
// kept when it cannot be.
DataFolderLockResult LockDataFolder();
// Lets the held data folder go, as a move must before it removes the old folder; nothing
// when none is held.
void UnlockDataFolder();
