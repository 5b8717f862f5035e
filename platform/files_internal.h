// Shared by the POSIX files backend (files_posix.cpp, find_posix.cpp, profile.cpp,
// paths_posix.cpp, fault_injection.cpp): handles, stat results as Win32 sees them, errors,
// and the fault switches.
#pragma once

#include <cstdint>
#include <fcntl.h>
#include <memory>
#include <string>
#include <string_view>

#include "platform/win32_types.h"
#include "platform/win32_files.h"

namespace files {

// Handle table: every HANDLE the file layer gives out names one object of a known kind.
enum class HandleKind { File, Find };

struct HandleObject {
    explicit HandleObject(HandleKind k) : kind(k) {}
    virtual ~HandleObject() = default;
    HandleKind kind;
};

HANDLE RegisterHandle(std::unique_ptr<HandleObject> object);
// The object behind h when it is of that kind, else null (the caller sets ERROR_INVALID_HANDLE).
HandleObject* LookupHandle(HANDLE h, HandleKind kind);
// Takes the object out of the table; null for an unknown handle.
std::unique_ptr<HandleObject> ReleaseHandle(HANDLE h, HandleKind kind);

// What a stat call tells, in the shape the Win32 structures need.
struct FileStat {
    uint32_t mode = 0;
    uint64_t size = 0;
    uint64_t links = 0;
    uint64_t device = 0;
    uint64_t inode = 0;
    FILETIME creation{};
    FILETIME access{};
    FILETIME write{};
};

// stat of a path without following a link at its end (dirFd: AT_FDCWD or an open folder);
// false with errno set on failure.
bool StatNoFollow(int dirFd, const char* path, FileStat* out);
// stat of an open descriptor (an O_PATH one describes a link itself).
bool StatDescriptor(int fd, FileStat* out);

// The Win32 attributes of an entry named `name` (its last path component).
DWORD AttributesOf(const FileStat& st, std::string_view name);
// The last component of a POSIX path ("" for the root).
std::string_view LastComponent(std::string_view posixPath);

// errno as the Win32 error of a call on posixPath (ENOENT tells a missing file from a missing
// folder by looking at the parent).
DWORD ErrorFromErrno(int err, const std::string& posixPath);

// pwrite of all n bytes at `at`, retried past EINTR; *written counts those written. False with
// errno set on failure (ENOSPC when the file system takes no more).
bool WriteAll(int fd, const char* data, size_t n, int64_t at, size_t* written);

// Sets the last error and returns false, for short failure paths.
inline bool Fail(DWORD error)
{
    SetLastError(error);
    return false;
}

// The program path name of a listed POSIX entry in its best CP932 form; when that form lost
// characters, remembers what it stands for, so Win32PathToPosix can find the entry again.
std::string ListedName(const std::string& posixFolder, const std::string& utf8Name);

// The real name that a name listed in its lossy form stands for in posixFolder (the name
// itself when it stands for no other).
std::string MappedName(const std::string& posixFolder, std::string name);
// CP932 program text as UTF-8; ASCII, the same in both, is taken as it is without iconv.
std::string ProgramTextToUtf8(std::string_view cp932);
bool AsciiOnly(std::string_view text);

// Counts the changes that can make a program path stand for another POSIX path or another
// entry than before: a new lossy-name mapping (ListedName), and a rename or removal made
// through the layer (MoveFileExA, DeleteFileA, RemoveDirectoryA). A folder descriptor held
// since an earlier count no longer stands for its path.
extern uint64_t pathGeneration;

// Where a call reaches the entry a program path names. posix is the full POSIX path, as
// Win32PathToPosix gives it; when the entry lies directly in the folder of an open listing
// (FindFirstFileA), dirFd is that folder's descriptor (good for the one call) and name the
// entry's name in it, so that *at calls find the entry without walking the whole path again.
struct ResolvedPath {
    std::string posix;
    int dirFd = AT_FDCWD;
    std::string name;
    // The path to give a *at call along with dirFd.
    const char* AtPath() const { return dirFd == AT_FDCWD ? posix.c_str() : name.c_str(); }
    // After posix was changed (to another letter case): the full path is used.
    void UseFullPath() { dirFd = AT_FDCWD; }
};
ResolvedPath ResolveProgramPath(const char* winPath);
// stat of the entry, not following a link, trying the entry that differs only in ASCII case
// when the exact name is missing (where->posix then names the entry found); false with errno
// set (that of the exact name) on failure.
bool StatPath(ResolvedPath* where, FileStat* st);

// File names compare without regard to ASCII case on Windows: when the last component of
// posixPath does not exist, looks in its folder for the one entry (the first listed) whose
// name differs only in the case of ASCII letters, and puts that name in. True when it did.
bool UseCaseVariant(std::string* posixPath);

// Fault switches (fault_injection.cpp).
extern bool faultsArmed;  // fast test: false while nothing is armed
// True (with the last error set) when an armed failure hits this call on this path.
bool FaultHits(const char* call, std::string_view winPath);
// How many of n bytes a write to winPath may still write (n when no limit is armed, 0 once
// the limit is reached); counts them.
size_t FaultWriteAllowance(std::string_view winPath, size_t n);
// The program path set by SetModuleFileNameForTests, or null.
const char* ModuleFileNameOverride();

}  // namespace files
