// The data folder "<baseFolder>\data" and the lock on it that a running Tomelog holds for its
// whole run, so that a second copy never works on the same data.
#pragma once

#include <string>

#include "platform/win32.h"

// "<base>\data": the data folder of the program folder base (a move's old or new place, too).
std::string DataFolderOf(const char* base);
// "<baseFolder>\data" into a path buffer (MAX_PATH bytes); 0 when it would not fit.
int DataFolderPath(char* out);
// "<baseFolder>\data\<name>", a file of the data folder (a listing, the index), into a path
// buffer; 0 when it would not fit.
int DataFilePath(char* out, const char* name);
// The same as a string; empty when it would not fit in a path buffer.
std::string DataFilePath(const char* name);
// Deletes a file of a data folder. One left read-only (by an older merge, or a copy from a
// CD) is made writable first, since nothing a data folder holds is meant to be kept. FALSE
// when it stays.
BOOL DeleteDataFile(const char* path);
// Makes "<baseFolder>\data" when nothing has its name (one level), so that the first listing
// or index of a new program folder has its place. 1 when a folder is there afterwards.
int MakeDataFolder();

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
