// Test switches of the file layer: writes that come up short, calls that fail, and the
// program's own path. For tests only; the program never calls these.
#pragma once

#include "platform/api/win32_types.h"

// After `bytes` more bytes written through WriteFile, _lwrite and CopyFileA (to files whose
// path, as the program names it, contains nameContains; null: every file), writes come up
// short: the write that crosses the limit writes up to it and reports that count, every
// later one writes nothing and fails with ERROR_DISK_FULL. A negative `bytes` lifts the limit.
void FaultLimitWrites(long long bytes, const char* nameContains = nullptr);

// The nth next call (1 = the very next) of the call named `call` ("CreateFileA", "ReadFile",
// "WriteFile", "SetFilePointer", "GetFileInformationByHandle", "FindFirstFileA",
// "FindNextFileA", "GetFileAttributesA", "CopyFileA", "DeleteFileA", "CreateDirectoryA",
// "RemoveDirectoryA", "MoveFileExA", "OpenFile", "_lopen", "_lcreat", "_lread", "_lwrite",
// "GetPrivateProfileStringA", "WritePrivateProfileStringA", "FlushFileBuffers",
// "SetEndOfFile", and "CloseHandle" of a file opened for writing, which then loses what the
// layer still buffered) fails once with `error`, doing nothing. Counting starts now; several calls can be armed at once.
void FaultFailCall(const char* call, int nth = 1, DWORD error = ERROR_ACCESS_DENIED);

// Every call named `call` whose path (the first path argument, or the path the handle was
// opened with) contains pathContains fails with `error` until FaultReset.
void FaultFailCallForPath(const char* call, const char* pathContains,
                          DWORD error = ERROR_ACCESS_DENIED);

// A sweep over every fault point of an operation. From now on each call of one of `calls`
// (a comma-separated list of the names above) is one fault point, numbered from 1; "WriteFile"
// stands for every write of bytes (WriteFile, _lwrite and each block CopyFileA writes). The
// point numbered failAt (0: none) fails alone, once: a write then writes half its bytes
// (nothing of a single byte) and reports that count, a close or flush loses the buffered
// bytes, and a call fails with ERROR_DISK_FULL (writes, closes, copies) or
// ERROR_ACCESS_DENIED (the others). With failLaterPoints every later point fails as well, as
// on a disk that stays full. Calls on a path that contains skipPathContains (when not null)
// are no points. Counting starts at 0 with each call.
void FaultSweepPoints(const char* calls, long long failAt = 0, const char* skipPathContains = nullptr,
                      bool failLaterPoints = false);
// With on, the sweep's failing point ends the process at once with SIGKILL, before its call
// does anything, as a kill at that moment would. For sweeps run in a child process.
void FaultKillAtSweepPoint(bool on);
// Stops counting; the count stays readable. FaultReset stops a sweep too.
void FaultStopSweep();
// The fault points counted by the current or last sweep.
long long FaultPointsCounted();

// Makes the file layer read the mount table from fstabPath (the form of /etc/fstab) and the
// mounts now in place from mountinfoPath (the form of /proc/self/mountinfo), and look for the
// mount folders media, run/media and mnt in mountFoldersRoot in place of "/" (POSIX paths;
// null: the system's). A folder named there as a mount point but not mounted is then a
// drive without its disc (GetFileAttributesA fails with ERROR_NOT_READY). FaultReset goes
// back to the system's.
void SetMountTablesForTests(const char* fstabPath, const char* mountinfoPath,
                            const char* mountFoldersRoot = nullptr);

// Lifts every limit and armed failure, and forgets the program path and mount tables set
// for tests.
void FaultReset();

// Makes GetModuleFileNameA give programPath (as the program names paths, e.g.
// "\tmp\x\tomelog", or "\tomelog" for a program in the root); null goes back to the real one.
void SetModuleFileNameForTests(const char* programPath);
