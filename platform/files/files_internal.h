// Shared by the POSIX files backend (files_posix.cpp, find_posix.cpp, profile.cpp,
// paths_posix.cpp, fault_injection.cpp): handles, stat results as Win32 sees them, errors,
// and the fault switches.
#pragma once

#include <cstdint>
#include <fcntl.h>
#include <memory>
#include <string>
#include <string_view>

#include "platform/api/win32_types.h"
#include "platform/api/win32_files.h"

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

// The name under which the program sees the POSIX entry utf8Name of posixFolder: its escaped
// CP932 form (ListedCp932Name), or that of its composed name when it is stored decomposed
// and that form stands for no other entry (see paths_posix.cpp). dirFd, when given, is an
// open descriptor of posixFolder for the few checks this needs.
std::string ListedName(const std::string& posixFolder, const std::string& utf8Name, int dirFd = AT_FDCWD);
// The POSIX name that one name of a program path stands for: its escapes decoded. nameText
// is the name's CP932 text decoded to UTF-8 (ProgramTextToUtf8).
std::string RealName(std::string_view nameText);
// CP932 program text as UTF-8; ASCII, the same in both, is taken as it is without iconv.
std::string ProgramTextToUtf8(std::string_view cp932);
bool AsciiOnly(std::string_view text);

// Counts the changes that can make a program path stand for another POSIX path or another
// entry than before: a rename or removal made through the layer (MoveFileExA, DeleteFileA,
// RemoveDirectoryA). A folder descriptor held since an earlier count no longer stands for
// its path.
extern uint64_t pathGeneration;

// Counts every change made through the layer to what an entry's stat tells: an entry made,
// removed or renamed, a file truncated, written or read (its times), its mode set. A stat
// taken under an earlier count may no longer describe its entry.
extern uint64_t changeCount;

// Where a call reaches the entry a program path names. posix is the full POSIX path, as
// Win32PathToPosix gives it; when the entry lies directly in the folder of an open listing
// (FindFirstFileA), dirFd is that folder's descriptor (good for the one call) and name the
// entry's name in it, so that *at calls find the entry without walking the whole path again;
// the full path is then built only when a call asks for it (Posix), mostly on a failure.
// Filled in place by ResolveProgramPath and never copied: name may point into the program's
// path or into the listing.
struct ResolvedPath {
    ResolvedPath() = default;
    ResolvedPath(const ResolvedPath&) = delete;
    ResolvedPath& operator=(const ResolvedPath&) = delete;

    int dirFd = AT_FDCWD;
    const char* name = "";     // with dirFd: the entry's POSIX name in that folder
    bool listedEntry = false;  // the entry the listing gave last, named as it was listed

    // The full POSIX path.
    std::string& Posix();
    // The full POSIX path into *out (a buffer kept for reuse), without building it here.
    void AssignPosix(std::string* out) const;
    // The path to give a *at call along with dirFd.
    const char* AtPath() { return dirFd == AT_FDCWD ? Posix().c_str() : name; }
    // The entry's own name, the last component of its path.
    std::string_view LastName() { return dirFd == AT_FDCWD ? LastComponent(Posix()) : std::string_view(name); }
    // After Posix() was changed (to the entry UseCaseVariant found): the full path is used.
    void UseFullPath()
    {
        Posix();
        dirFd = AT_FDCWD;
        listedEntry = false;
    }

    const std::string* folder = nullptr;  // with dirFd: the listing's folder (POSIX, absolute)
    std::string posix;                    // built from folder and name on first use
    std::string decodedName;              // holds name when it had to be decoded
};
void ResolveProgramPath(const char* winPath, ResolvedPath* out);
// The stat FindFirstFileA/FindNextFileA took of the entry they last gave, when `where` names
// that very entry (found in the same listing, under the same name), nothing was changed
// through the layer since and it was taken a moment ago (ListedStatLifetimeNs); it is
// given once. False otherwise: the caller takes a stat of its own.
bool TakeListedStat(const ResolvedPath& where, FileStat* st);
// Under the same conditions, the descriptor (opened with ReadOpenFlags) through which the
// listing took the stat *st of that entry, a regular file; the caller owns it. -1 otherwise.
int TakeListedFile(const ResolvedPath& where, FileStat* st);
// The longest a listing's stat and descriptor serve: they are judged on the coarse monotonic
// clock (a read of the kernel's last tick, far cheaper than the precise clock), so an entry
// serves while that clock, plus one tick, stays within this of the listing's reading.
constexpr int64_t ListedStatLifetimeNs = 5000000;
// How a file is opened for GENERIC_READ: O_NONBLOCK so that a FIFO cannot hang the open (it
// is cleared before the first transfer), never following a link at the end.
constexpr int ReadOpenFlags = O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK;
// stat of the entry, not following a link, trying the entry UseCaseVariant finds when the
// exact name is missing (where->posix then names the entry found); false with errno set
// (that of the exact name) on failure.
bool StatPath(ResolvedPath* where, FileStat* st);

// When the last component of posixPath does not exist, puts in the entry of its folder that
// the name stands for: the decomposed entry whose composed form it is (names are listed
// composed), else the first whose name differs only in the case of ASCII letters (Windows
// compares names so). When the folder itself does not exist, the folders on the way are
// looked for alike. True when it found an existing entry.
bool UseCaseVariant(std::string* posixPath);
// Every entry the layer itself makes or removes is told here, so that the names UseCaseVariant
// keeps of the folder it looked in last stay true without reading the folder again.
void NoteEntryCreated(const std::string& posixPath);
void NoteEntryRemoved(const std::string& posixPath);

// Whether posixPath (absolute, a folder, a link or a missing entry) lies on a drive that
// holds no disc (drives_posix.cpp): at or below an empty folder with nothing mounted on it
// that is a mount point of the mount table or a mount folder under /media, /run/media or
// /mnt. Links on the way are resolved first; a folder that holds something, or a file, is
// never such a drive, so the tables are read only for a path that may be one. errno is kept.
bool DriveNotReady(const std::string& posixPath);

// Fault switches (fault_injection.cpp).
extern bool faultsArmed;  // fast test: false while nothing is armed
// True (with the last error set) when an armed failure hits this call on this path (or on
// its second path, for the calls that take two); one call counts once.
bool FaultHits(const char* call, std::string_view winPath, std::string_view otherPath = {});
// How many of n bytes a write to winPath may still write (n when no limit is armed, 0 once
// the limit is reached); counts them.
size_t FaultWriteAllowance(std::string_view winPath, size_t n);
// The program path set by SetModuleFileNameForTests, or null.
const char* ModuleFileNameOverride();

}  // namespace files
