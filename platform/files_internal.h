// Shared by the POSIX files backend (files_posix.cpp, find_posix.cpp, profile.cpp,
// paths_posix.cpp, fault_injection.cpp): handles, stat results as Win32 sees them, errors,
// and the fault switches.
#pragma once

#include <cstdint>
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

// Sets the last error and returns false, for short failure paths.
inline bool Fail(DWORD error)
{
    SetLastError(error);
    return false;
}

// The program path name of a listed POSIX entry in its best CP932 form; when that form lost
// characters, remembers what it stands for, so Win32PathToPosix can find the entry again.
std::string ListedName(const std::string& posixFolder, const std::string& utf8Name);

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
