// Files over POSIX: the handle table, CreateFileA with Windows share modes, buffered
// ReadFile/WriteFile, positions, file information, copy, delete, move, folders, the
// 16-bit file calls, DOS times and the module path.
#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <linux/falloc.h>
#include <sched.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "platform/fault_injection.h"
#include "platform/files/files_internal.h"
#include "platform/files/paths_internal.h"

namespace files {

uint64_t changeCount = 0;

namespace {

// ---- Handle table -----------------------------------------------------------------------
// A handle is ((generation << 16) | slot) << 2, slot counted from 1: small, positive as an
// int (HFILE), never INVALID_HANDLE_VALUE, and a stale handle's generation no longer matches.
struct Slot {
    uint32_t generation = 0;
    std::unique_ptr<HandleObject> object;
};
// Never destroyed: handles still open at exit must not be torn down in an unknown order.
std::vector<Slot>& slots = *new std::vector<Slot>;
std::vector<uint32_t>& freeSlots = *new std::vector<uint32_t>;
void FlushAllAtExit();

bool SlotOf(HANDLE h, uint32_t* slot)
{
    uintptr_t v = reinterpret_cast<uintptr_t>(h);
    if ((v & 3) != 0 || v == 0 || v > 0x7FFFFFFFu)
        return false;
    v >>= 2;
    uint32_t s = static_cast<uint32_t>(v & 0xFFFF);
    uint32_t generation = static_cast<uint32_t>(v >> 16);
    if (s == 0 || s > slots.size() || slots[s - 1].generation != generation || !slots[s - 1].object)
        return false;
    *slot = s - 1;
    return true;
}

}  // namespace

HANDLE RegisterHandle(std::unique_ptr<HandleObject> object)
{
    static bool flushAtExit = std::atexit(FlushAllAtExit) == 0;
    (void)flushAtExit;
    uint32_t s;
    if (!freeSlots.empty()) {
        s = freeSlots.back();
        freeSlots.pop_back();
    } else {
        if (slots.size() >= 0xFFFF) {
            SetLastError(ERROR_TOO_MANY_OPEN_FILES);
            return INVALID_HANDLE_VALUE;
        }
        slots.emplace_back();
        s = static_cast<uint32_t>(slots.size() - 1);
    }
    Slot& slot = slots[s];
    slot.generation = (slot.generation + 1) & 0x1FFF;
    slot.object = std::move(object);
    uintptr_t v = ((static_cast<uintptr_t>(slot.generation) << 16) | (s + 1)) << 2;
    return reinterpret_cast<HANDLE>(v);
}

HandleObject* LookupHandle(HANDLE h, HandleKind kind)
{
    uint32_t s;
    if (!SlotOf(h, &s) || slots[s].object->kind != kind)
        return nullptr;
    return slots[s].object.get();
}

std::unique_ptr<HandleObject> ReleaseHandle(HANDLE h, HandleKind kind)
{
    uint32_t s;
    if (!SlotOf(h, &s) || slots[s].object->kind != kind)
        return nullptr;
    std::unique_ptr<HandleObject> object = std::move(slots[s].object);
    freeSlots.push_back(s);
    return object;
}

namespace {

// ---- Open files -------------------------------------------------------------------------

constexpr size_t BufferSize = 64 * 1024;

DWORD NormaliseAccess(DWORD access)
{
    if (access & GENERIC_ALL)
        access |= GENERIC_READ | GENERIC_WRITE;
    return access & (GENERIC_READ | GENERIC_WRITE);
}

struct FileObject;

// What an open file's object starts with: a closed object is kept for the next open (see
// NewFileObject), so a file that is opened only to be described costs no allocation.
struct FileFields {
    int fd = -1;
    bool isLink = false;    // an O_PATH descriptor of a symbolic link
    bool isFolder = false;  // a folder opened with FILE_FLAG_BACKUP_SEMANTICS
    bool nonBlocking = false;  // opened O_NONBLOCK, not yet cleared (see BeforeTransfer)
    // The stat taken at open (its device and inode name the file in OpenFiles); it still
    // describes the file while openStatCurrent (see GetFileInformationByHandle).
    FileStat openStat;
    bool openStatCurrent = false;
    DWORD access = 0;       // GENERIC_READ | GENERIC_WRITE
    DWORD share = 0;

    int64_t pos = 0;        // the file position the program sees

    // One window of the file (in FileObject::buf), [bufStart, bufStart + bufLen), exactly as
    // the file holds it including the dirty bytes [bufStart + dirtyLo, bufStart + dirtyHi)
    // not yet written.
    int64_t bufStart = 0;
    size_t bufLen = 0;
    bool dirty = false;
    size_t dirtyLo = 0;
    size_t dirtyHi = 0;
    bool readBuffered = false;   // nobody else may write the file while this handle is open
    bool writeBuffered = false;  // nobody else may read or write it either
    int64_t reservedStart = -1;  // the window whose space was reserved with fallocate
    int64_t reservedEnd = 0;     // highest byte reserved (released past the end at close)
    DWORD stickyError = 0;       // buffered bytes were lost: every later write fails
};

struct FileObject : HandleObject, FileFields {
    FileObject() : HandleObject(HandleKind::File) {}
    ~FileObject() override { Forget(); }
    // Takes the file out of OpenFiles and closes its descriptor.
    void Forget();

    std::string winPath;    // as the program named it (fault rules match on it)
    std::string posixPath;
    std::unique_ptr<char[]> buf;  // the window, BufferSize bytes once used
};

// Open handles of this process, for Windows' share-mode rules; each names its file by the
// device and inode of its openStat. A program holds few files open at once, so a plain
// list, searched through, costs less than any keyed table for the open and close of each.
std::vector<FileObject*>& OpenFiles()
{
    static auto* open = new std::vector<FileObject*>;
    return *open;
}

void EnlistOpenFile(FileObject* f)
{
    OpenFiles().push_back(f);
}

// Whether f holds the file of the given device and inode.
bool Holds(const FileObject* f, uint64_t device, uint64_t inode)
{
    return f->openStat.inode == inode && f->openStat.device == device;
}

void FileObject::Forget()
{
    auto& open = OpenFiles();
    auto it = std::find(open.begin(), open.end(), this);
    if (it != open.end()) {
        *it = open.back();
        open.pop_back();
    }
    if (fd >= 0)
        close(fd);
    fd = -1;
}

// Closed file objects kept for the next opens, with their buffers and path strings.
constexpr size_t SpareFileObjects = 4;
std::vector<std::unique_ptr<FileObject>>& SpareFiles()
{
    static auto* spare = new std::vector<std::unique_ptr<FileObject>>;
    return *spare;
}

std::unique_ptr<FileObject> NewFileObject()
{
    auto& spare = SpareFiles();
    if (spare.empty())
        return std::make_unique<FileObject>();
    std::unique_ptr<FileObject> f = std::move(spare.back());
    spare.pop_back();
    return f;
}

// Closes f and keeps it, as new, for NewFileObject.
void RecycleFileObject(std::unique_ptr<FileObject> f)
{
    f->Forget();
    auto& spare = SpareFiles();
    if (spare.size() >= SpareFileObjects)
        return;
    static_cast<FileFields&>(*f) = FileFields();
    f->winPath.clear();
    f->posixPath.clear();
    if (spare.capacity() < SpareFileObjects)
        spare.reserve(SpareFileObjects);
    spare.push_back(std::move(f));
}

bool SharingConflict(DWORD heldAccess, DWORD heldShare, DWORD newAccess, DWORD newShare)
{
    if ((newAccess & GENERIC_READ) && !(heldShare & FILE_SHARE_READ))
        return true;
    if ((newAccess & GENERIC_WRITE) && !(heldShare & FILE_SHARE_WRITE))
        return true;
    if ((heldAccess & GENERIC_READ) && !(newShare & FILE_SHARE_READ))
        return true;
    if ((heldAccess & GENERIC_WRITE) && !(newShare & FILE_SHARE_WRITE))
        return true;
    return false;
}

// True when a handle of this process holds the file without FILE_SHARE_DELETE.
bool HeldAgainstDelete(uint64_t device, uint64_t inode)
{
    for (const FileObject* f : OpenFiles())
        if (Holds(f, device, inode) && f->access != 0 && !(f->share & FILE_SHARE_DELETE))
            return true;
    return false;
}

}  // namespace

bool WriteAll(int fd, const char* data, size_t n, int64_t at, size_t* written)
{
    *written = 0;
    while (*written < n) {
        ssize_t r = pwrite(fd, data + *written, n - *written, at + static_cast<int64_t>(*written));
        if (r < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        if (r == 0) {
            errno = ENOSPC;
            return false;
        }
        *written += static_cast<size_t>(r);
    }
    return true;
}

namespace {

bool ReadAll(int fd, char* data, size_t n, int64_t at, size_t* got)
{
    *got = 0;
    while (*got < n) {
        ssize_t r = pread(fd, data + *got, n - *got, at + static_cast<int64_t>(*got));
        if (r < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        if (r == 0)
            break;
        *got += static_cast<size_t>(r);
    }
    return true;
}

// Writes the dirty bytes of the window. On failure the bytes are lost for good: the handle
// remembers the error so no later write or the close can report success.
bool Flush(FileObject* f)
{
    if (!f->dirty)
        return true;
    size_t written;
    bool ok = WriteAll(f->fd, f->buf.get() + f->dirtyLo, f->dirtyHi - f->dirtyLo,
                       f->bufStart + static_cast<int64_t>(f->dirtyLo), &written);
    f->dirty = false;
    f->dirtyLo = f->dirtyHi = 0;
    if (!ok) {
        f->stickyError = ErrorFromErrno(errno, "");
        if (f->stickyError == ERROR_SUCCESS || f->stickyError == ERROR_GEN_FAILURE)
            f->stickyError = ERROR_WRITE_FAULT;
        f->bufLen = 0;
        SetLastError(f->stickyError);
        return false;
    }
    return true;
}

// Bytes still buffered at exit reach the file, as every WriteFile's bytes do on Windows.
void FlushAllAtExit()
{
    for (Slot& slot : slots)
        if (slot.object && slot.object->kind == HandleKind::File)
            Flush(static_cast<FileObject*>(slot.object.get()));
}

void DropWindow(FileObject* f)
{
    f->bufLen = 0;
    f->bufStart = 0;
}

int64_t FileSize(FileObject* f)
{
    struct stat st;
    if (fstat(f->fd, &st) != 0)
        return -1;
    int64_t size = st.st_size;
    if (f->dirty)
        size = std::max<int64_t>(size, f->bufStart + static_cast<int64_t>(f->bufLen));
    return size;
}

// Called before the first byte of a handle moves. Files are opened with O_NONBLOCK, so that
// a FIFO or device named by the program cannot hang CreateFileA before it is refused; the
// flag is cleared here, so every read and write blocks as on any file, and a handle that
// only asks for information (as each file of a scan) never pays for the call. F_SETFL sets
// only the status flags, of which the layer uses O_NONBLOCK alone: 0 clears it. A write
// changes the size and times, a read may change the access time: the stat taken at open
// no longer holds.
void BeforeTransfer(FileObject* f)
{
    f->openStatCurrent = false;
    ++changeCount;
    if (f->nonBlocking) {
        fcntl(f->fd, F_SETFL, 0);
        f->nonBlocking = false;
    }
}

FileObject* FileFromHandle(HANDLE h)
{
    HandleObject* o = LookupHandle(h, HandleKind::File);
    if (!o) {
        SetLastError(ERROR_INVALID_HANDLE);
        return nullptr;
    }
    return static_cast<FileObject*>(o);
}

bool ReadInto(FileObject* f, char* out, size_t n, size_t* got)
{
    *got = 0;
    if (!(f->access & GENERIC_READ) || f->isLink)
        return Fail(ERROR_ACCESS_DENIED);
    if (f->isFolder)
        return Fail(ERROR_INVALID_FUNCTION);  // a folder handle holds the folder, it has no data
    BeforeTransfer(f);
    if (!f->readBuffered) {
        if (!ReadAll(f->fd, out, n, f->pos, got))
            return Fail(ErrorFromErrno(errno, ""));
        f->pos += static_cast<int64_t>(*got);
        return true;
    }
    while (*got < n) {
        int64_t windowEnd = f->bufStart + static_cast<int64_t>(f->bufLen);
        if (f->pos >= f->bufStart && f->pos < windowEnd) {
            size_t offset = static_cast<size_t>(f->pos - f->bufStart);
            size_t take = std::min(n - *got, f->bufLen - offset);
            std::memcpy(out + *got, f->buf.get() + offset, take);
            *got += take;
            f->pos += static_cast<int64_t>(take);
            continue;
        }
        if (!Flush(f))
            return false;
        size_t want = n - *got;
        if (want >= BufferSize) {
            size_t direct;
            bool ok = ReadAll(f->fd, out + *got, want, f->pos, &direct);
            *got += direct;
            f->pos += static_cast<int64_t>(direct);
            if (!ok)
                return Fail(ErrorFromErrno(errno, ""));
            return true;
        }
        if (!f->buf)
            f->buf.reset(new char[BufferSize]);
        size_t filled;
        if (!ReadAll(f->fd, f->buf.get(), BufferSize, f->pos, &filled)) {
            DropWindow(f);
            return Fail(ErrorFromErrno(errno, ""));
        }
        f->bufStart = f->pos;
        f->bufLen = filled;
        f->reservedStart = -1;
        if (filled == 0)
            break;  // end of file
    }
    return true;
}

// Makes sure the disk has room for the window starting at bufStart, so that its bytes, once
// buffered, cannot fail for lack of space later. False when the data must be written at once.
bool ReserveWindow(FileObject* f)
{
    if (f->reservedStart == f->bufStart)
        return true;
    if (fallocate(f->fd, FALLOC_FL_KEEP_SIZE, f->bufStart, static_cast<off_t>(BufferSize)) != 0) {
        if (errno != ENOSPC && errno != EDQUOT && errno != EINTR)
            f->writeBuffered = false;  // the file system cannot reserve: write through
        return false;
    }
    f->reservedStart = f->bufStart;
    f->reservedEnd = std::max<int64_t>(f->reservedEnd, f->bufStart + static_cast<int64_t>(BufferSize));
    return true;
}

bool WriteFrom(FileObject* f, const char* data, size_t n, size_t* written)
{
    *written = 0;
    if (!(f->access & GENERIC_WRITE) || f->isLink)
        return Fail(ERROR_ACCESS_DENIED);
    if (f->stickyError)
        return Fail(f->stickyError);
    if (n == 0)
        return true;
    BeforeTransfer(f);

    if (f->writeBuffered && n < BufferSize) {
        int64_t windowEnd = f->bufStart + static_cast<int64_t>(f->bufLen);
        bool fits = f->buf && f->pos >= f->bufStart && f->pos <= windowEnd &&
                    f->pos + static_cast<int64_t>(n) <= f->bufStart + static_cast<int64_t>(BufferSize);
        if (!fits) {
            if (!Flush(f))
                return false;
            if (!f->buf)
                f->buf.reset(new char[BufferSize]);
            f->bufStart = f->pos;
            f->bufLen = 0;
        }
        if (ReserveWindow(f)) {
            size_t offset = static_cast<size_t>(f->pos - f->bufStart);
            std::memcpy(f->buf.get() + offset, data, n);
            f->bufLen = std::max(f->bufLen, offset + n);
            if (!f->dirty) {
                f->dirty = true;
                f->dirtyLo = offset;
                f->dirtyHi = offset + n;
            } else {
                f->dirtyLo = std::min(f->dirtyLo, offset);
                f->dirtyHi = std::max(f->dirtyHi, offset + n);
            }
            f->pos += static_cast<int64_t>(n);
            *written = n;
            return true;
        }
    }

    // Written at once: the kernel's count is the count reported.
    if (!Flush(f))
        return false;
    DropWindow(f);
    f->reservedStart = -1;
    bool ok = WriteAll(f->fd, data, n, f->pos, written);
    f->pos += static_cast<int64_t>(*written);
    if (!ok) {
        if (*written > 0)
            return true;  // a short write: the next one reports the error
        return Fail(ErrorFromErrno(errno, ""));
    }
    return true;
}

// Closes a file object, writing what it buffers; false when buffered bytes were lost.
bool CloseFile(std::unique_ptr<HandleObject> object)
{
    FileObject* f = static_cast<FileObject*>(object.get());
    bool ok = true;
    if (!f->isLink) {
        if (!Flush(f))
            ok = false;
        if (f->stickyError)
            ok = false;
        if (f->reservedEnd > 0) {
            // Give back reserved space past the end of the file.
            struct stat st;
            if (fstat(f->fd, &st) == 0 && st.st_size < f->reservedEnd) {
                fallocate(f->fd, FALLOC_FL_PUNCH_HOLE | FALLOC_FL_KEEP_SIZE, st.st_size,
                          f->reservedEnd - st.st_size);
                if (ftruncate(f->fd, st.st_size) != 0) {
                    // Nothing is lost: the file has its size; only the reservation stays.
                }
            }
        }
    }
    DWORD error = f->stickyError;
    RecycleFileObject(std::unique_ptr<FileObject>(static_cast<FileObject*>(object.release())));
    if (!ok)
        SetLastError(error ? error : ERROR_WRITE_FAULT);
    return ok;
}

// A program path that names something: not null, not empty, below MAX_PATH.
bool UsablePath(const char* winPath, ResolvedPath* where)
{
    if (!winPath || !*winPath)
        return Fail(ERROR_PATH_NOT_FOUND);
    if (std::strlen(winPath) >= MAX_PATH)
        return Fail(ERROR_FILENAME_EXCED_RANGE);
    ResolveProgramPath(winPath, where);
    if (where->dirFd == AT_FDCWD && where->posix.empty())
        return Fail(ERROR_PATH_NOT_FOUND);
    return true;
}

bool UsablePath(const char* winPath, std::string* posix)
{
    ResolvedPath where;
    if (!UsablePath(winPath, &where))
        return false;
    *posix = std::move(where.Posix());
    return true;
}

struct OpenRequest {
    const char* winPath;
    DWORD access;
    DWORD share;
    DWORD disposition;
    DWORD flags;
    mode_t createMode = 0666;
};

// Opens the folder a link leads to, as a folder: true with *fd open and *where naming the
// folder itself; false when the link leads to no folder.
bool OpenLinkedFolder(ResolvedPath* where, int* fd)
{
    struct stat target;
    if (stat(where->Posix().c_str(), &target) != 0 || !S_ISDIR(target.st_mode))
        return false;
    char* resolved = realpath(where->Posix().c_str(), nullptr);
    if (!resolved)
        return false;
    where->Posix() = resolved;
    std::free(resolved);
    where->UseFullPath();
    *fd = open(where->posix.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    return *fd >= 0;
}

// What the open of an entry reached: its descriptor and how it got it.
struct OpenedEntry {
    int fd = -1;
    int error = 0;          // errno of the failed open when fd < 0
    bool existed = false;   // an entry that was there was opened
    bool created = false;   // this open made the entry (removed again if the open fails later)
    bool isLink = false;    // a link described, not followed (O_PATH)
    bool statTaken = false; // st is the stat of the listing that opened the file
    FileStat st;
    // Set as the entry is made ready for its handle:
    bool isFolder = false;  // a folder opened with backup semantics
    bool exclusive = false; // no other handle of any process may open the file
    bool truncated = false; // emptied by CREATE_ALWAYS or TRUNCATE_EXISTING
};

// The open(2) flags for the access asked: never through a link, never waiting on a device.
int OpenFlagsFor(DWORD access)
{
    int oflags = O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK;
    if ((access & GENERIC_READ) && (access & GENERIC_WRITE))
        return oflags | O_RDWR;
    if (access & GENERIC_WRITE)
        return oflags | O_WRONLY;
    return oflags | O_RDONLY;
}

// OPEN_EXISTING and TRUNCATE_EXISTING: the entry as named, else the one in other letter case.
// The file a listing just described is open already, and its stat taken through the
// descriptor (see TakeListedStat): the open sees the entry at the listing's moment.
OpenedEntry OpenExistingEntry(ResolvedPath* where, int oflags, bool mayTakeListed)
{
    OpenedEntry opened;
    if (mayTakeListed && oflags == ReadOpenFlags) {
        opened.fd = TakeListedFile(*where, &opened.st);
        opened.statTaken = opened.fd >= 0;
    }
    if (opened.fd < 0)
        opened.fd = openat(where->dirFd, where->AtPath(), oflags);
    if (opened.fd < 0 && errno == ENOENT) {
        if (UseCaseVariant(&where->Posix())) {
            where->UseFullPath();
            opened.fd = open(where->posix.c_str(), oflags);
        } else {
            errno = ENOENT;
        }
    }
    opened.error = opened.fd < 0 ? errno : 0;
    opened.existed = opened.fd >= 0;
    return opened;
}

// CREATE_NEW: a new entry, refused (ERROR_FILE_EXISTS, false) when one exists in other
// letter case.
bool CreateNewEntry(ResolvedPath* where, int oflags, mode_t mode, OpenedEntry* opened)
{
    const std::string& posix = where->Posix();
    std::string variant = posix;
    if (UseCaseVariant(&variant))
        return Fail(ERROR_FILE_EXISTS);
    opened->fd = open(posix.c_str(), oflags | O_CREAT | O_EXCL, mode);
    opened->error = opened->fd < 0 ? errno : 0;
    opened->created = opened->fd >= 0;
    return true;
}

// OPEN_ALWAYS and CREATE_ALWAYS: the existing entry (as named, else in other letter case),
// else a new one; tried again when another process makes or removes the entry meanwhile.
OpenedEntry CreateOrOpenEntry(ResolvedPath* where, int oflags, mode_t mode)
{
    OpenedEntry opened;
    std::string& posix = where->Posix();
    for (int attempt = 0; attempt < 8 && opened.fd < 0; ++attempt) {
        opened.fd = open(posix.c_str(), oflags);
        if (opened.fd >= 0) {
            opened.existed = true;
            break;
        }
        if (errno != ENOENT)
            break;
        if (attempt == 0 && UseCaseVariant(&posix))
            continue;  // the existing entry in other letter case
        errno = ENOENT;
        opened.fd = open(posix.c_str(), oflags | O_CREAT | O_EXCL, mode);
        if (opened.fd >= 0) {
            opened.created = true;
            break;
        }
        if (errno != EEXIST)
            break;
    }
    opened.error = opened.fd < 0 ? errno : 0;
    return opened;
}

// An entry the open refused: a link is reached through (a folder) or described, anything
// else fails with the error of the open. False with the last error set.
bool OpenLink(const OpenRequest& request, DWORD access, ResolvedPath* where, OpenedEntry* opened)
{
    const int err = opened->error;
    const DWORD disposition = request.disposition;
    const std::string& posix = where->Posix();
    FileStat entry;
    bool link = (err == ELOOP || err == EEXIST) && StatNoFollow(AT_FDCWD, posix.c_str(), &entry) &&
                S_ISLNK(entry.mode);
    if (!link) {
        DWORD error = err == EEXIST ? ERROR_FILE_EXISTS : ErrorFromErrno(err, posix);
        if (err == EEXIST && disposition != CREATE_NEW)
            error = ERROR_ACCESS_DENIED;
        return Fail(error);
    }
    // A folder opened as Windows opens one, with backup semantics and without
    // FILE_FLAG_OPEN_REPARSE_POINT, is reached through a link to it (a drive such as
    // Debian's /media/cdrom is one); every other link is described, never followed.
    const bool throughLink = (request.flags & FILE_FLAG_BACKUP_SEMANTICS) &&
                             !(request.flags & FILE_FLAG_OPEN_REPARSE_POINT) && !(access & GENERIC_WRITE) &&
                             (disposition == OPEN_EXISTING || disposition == OPEN_ALWAYS);
    if (throughLink && OpenLinkedFolder(where, &opened->fd)) {
        opened->existed = true;
        return true;
    }
    if (disposition == CREATE_NEW)
        return Fail(ERROR_FILE_EXISTS);
    if ((access & GENERIC_WRITE) || disposition == CREATE_ALWAYS)
        return Fail(ERROR_ACCESS_DENIED);
    opened->fd = open(posix.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC);
    if (opened->fd < 0)
        return Fail(ErrorFromErrno(errno, posix));
    opened->isLink = true;
    opened->existed = true;
    return true;
}

// The share mode against every handle of this process on the file, then against the other
// processes by a lock (exclusive for share 0, shared otherwise). ERROR_SUCCESS, with
// *exclusive telling whether no other handle of any process may open the file, or
// ERROR_SHARING_VIOLATION.
DWORD ClaimSharing(int fd, const FileStat& st, DWORD access, DWORD share, bool* exclusive)
{
    *exclusive = false;
    for (const FileObject* held : OpenFiles())
        if (Holds(held, st.device, st.inode) && held->access != 0 &&
            SharingConflict(held->access, held->share, access, share))
            return ERROR_SHARING_VIOLATION;
    int lock = (share & (FILE_SHARE_READ | FILE_SHARE_WRITE)) ? LOCK_SH : LOCK_EX;
    if (flock(fd, lock | LOCK_NB) == 0)
        *exclusive = lock == LOCK_EX;
    else if (errno == EWOULDBLOCK)
        return ERROR_SHARING_VIOLATION;
    return ERROR_SUCCESS;
}

// The entry opened or made as the disposition says, a link in its place reached through or
// described. False with the last error set.
bool OpenEntry(const OpenRequest& request, DWORD access, ResolvedPath* where, OpenedEntry* opened)
{
    const int oflags = OpenFlagsFor(access);
    switch (request.disposition) {
    case OPEN_EXISTING:
    case TRUNCATE_EXISTING:
        *opened = OpenExistingEntry(where, oflags, request.disposition == OPEN_EXISTING);
        break;
    case CREATE_NEW:
        if (!CreateNewEntry(where, oflags, request.createMode, opened))
            return false;
        break;
    default:  // OPEN_ALWAYS, CREATE_ALWAYS
        *opened = CreateOrOpenEntry(where, oflags, request.createMode);
        break;
    }
    if (opened->created)
        NoteEntryCreated(where->Posix());
    return opened->fd >= 0 || OpenLink(request, access, where, opened);
}

// The opened entry made ready for its handle: its stat and kind checked, its share mode
// claimed, and emptied when the disposition says so. ERROR_SUCCESS, or the error to fail with.
DWORD ReadyEntry(const OpenRequest& request, DWORD access, ResolvedPath* where, OpenedEntry* opened)
{
    const DWORD disposition = request.disposition;
    FileStat& st = opened->st;
    if (!opened->statTaken && !StatDescriptor(opened->fd, &st))
        return ErrorFromErrno(errno, where->Posix());
    // A folder opens as Windows opens one: with backup semantics, as an existing entry. Write
    // access never gets this far: the open for writing failed with EISDIR.
    opened->isFolder = !opened->isLink && S_ISDIR(st.mode) && (request.flags & FILE_FLAG_BACKUP_SEMANTICS) &&
                       (disposition == OPEN_EXISTING || disposition == OPEN_ALWAYS);
    if (!opened->isLink && !opened->isFolder && !S_ISREG(st.mode))
        return ERROR_ACCESS_DENIED;  // folders (without backup semantics) and devices
    if (access != 0 && !opened->isLink) {
        if (DWORD error = ClaimSharing(opened->fd, st, access, request.share, &opened->exclusive))
            return error;
    }
    if (opened->existed && !opened->isLink && (disposition == CREATE_ALWAYS || disposition == TRUNCATE_EXISTING)) {
        if (ftruncate(opened->fd, 0) != 0)
            return ErrorFromErrno(errno, where->Posix());
        opened->truncated = true;
    }
    return ERROR_SUCCESS;
}

// The common open of CreateFileA, _lopen, _lcreat and CopyFileA: the entry is opened or
// made, made ready, and wrapped in a handle.
HANDLE OpenPath(const OpenRequest& request)
{
    ResolvedPath where;
    if (!UsablePath(request.winPath, &where))
        return INVALID_HANDLE_VALUE;
    const DWORD access = NormaliseAccess(request.access);
    const DWORD disposition = request.disposition;
    if (disposition < CREATE_NEW || disposition > TRUNCATE_EXISTING ||
        (disposition == TRUNCATE_EXISTING && !(access & GENERIC_WRITE)) ||
        (request.flags & (FILE_FLAG_OVERLAPPED | FILE_FLAG_DELETE_ON_CLOSE))) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return INVALID_HANDLE_VALUE;
    }
    OpenedEntry opened;
    if (!OpenEntry(request, access, &where, &opened))
        return INVALID_HANDLE_VALUE;
    auto removeCreated = [&] {
        if (opened.created) {
            unlink(where.Posix().c_str());
            NoteEntryRemoved(where.Posix());
        }
    };
    if (DWORD error = ReadyEntry(request, access, &where, &opened)) {
        close(opened.fd);
        removeCreated();
        SetLastError(error);
        return INVALID_HANDLE_VALUE;
    }
    if (opened.created || opened.truncated)
        ++changeCount;

    std::unique_ptr<FileObject> f = NewFileObject();
    f->fd = opened.fd;
    f->isLink = opened.isLink;
    f->isFolder = opened.isFolder;
    f->nonBlocking = !opened.isLink && !opened.isFolder;
    f->access = opened.isLink ? 0 : access;
    f->share = request.share;
    f->winPath = request.winPath;
    where.AssignPosix(&f->posixPath);
    // Share mode 0 keeps every other opener out, in this process (the table of open files) and
    // in the others (the exclusive lock); a file that nobody else may open changes only through
    // this handle, so its stat holds until the handle first reads or writes. The layer's
    // share rules bind only the programs that use it, as for the buffered reads below. A
    // folder changes with every entry made in it, held or not.
    f->openStat = opened.st;
    f->openStatCurrent = opened.exclusive && !opened.truncated && !opened.isFolder;
    f->readBuffered = !(request.share & FILE_SHARE_WRITE) &&
                      !(request.flags & FILE_FLAG_NO_BUFFERING);
    f->writeBuffered = !(request.share & (FILE_SHARE_READ | FILE_SHARE_WRITE)) &&
                       !(request.flags & (FILE_FLAG_NO_BUFFERING | FILE_FLAG_WRITE_THROUGH));
    EnlistOpenFile(f.get());
    HANDLE h = RegisterHandle(std::move(f));
    if (h == INVALID_HANDLE_VALUE) {
        removeCreated();
        return INVALID_HANDLE_VALUE;  // the object closed itself
    }
    SetLastError((opened.existed && (disposition == CREATE_ALWAYS || disposition == OPEN_ALWAYS))
                     ? ERROR_ALREADY_EXISTS
                     : ERROR_SUCCESS);
    return h;
}

bool FaultOnHandle(const char* call, FileObject* f)
{
    return faultsArmed && FaultHits(call, f->winPath);
}

bool FaultOnPath(const char* call, const char* winPath)
{
    return faultsArmed && FaultHits(call, winPath ? winPath : "");
}

// For the calls with a source and a target: one call, whichever path a rule names.
bool FaultOnPaths(const char* call, const char* from, const char* to)
{
    return faultsArmed && FaultHits(call, from ? from : "", to ? to : "");
}

// Writes the remaining bytes through the write limit of the fault switch.
bool LimitedWrite(FileObject* f, const char* data, size_t n, size_t* written)
{
    size_t allowed = faultsArmed ? FaultWriteAllowance(f->winPath, n) : n;
    if (allowed == 0 && n > 0) {
        *written = 0;
        return Fail(ERROR_DISK_FULL);
    }
    return WriteFrom(f, data, allowed, written);
}

}  // namespace
}  // namespace files

using namespace files;

HANDLE CreateFileA(LPCSTR lpFileName, DWORD dwDesiredAccess, DWORD dwShareMode,
                   LPSECURITY_ATTRIBUTES, DWORD dwCreationDisposition,
                   DWORD dwFlagsAndAttributes, HANDLE hTemplateFile)
{
    if (FaultOnPath("CreateFileA", lpFileName))
        return INVALID_HANDLE_VALUE;
    if (hTemplateFile != nullptr && hTemplateFile != INVALID_HANDLE_VALUE) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return INVALID_HANDLE_VALUE;
    }
    OpenRequest request{lpFileName, dwDesiredAccess, dwShareMode, dwCreationDisposition,
                        dwFlagsAndAttributes};
    if (dwFlagsAndAttributes & FILE_ATTRIBUTE_READONLY)
        request.createMode = 0444;
    return OpenPath(request);
}

BOOL ReadFile(HANDLE hFile, LPVOID lpBuffer, DWORD nNumberOfBytesToRead,
              LPDWORD lpNumberOfBytesRead, LPOVERLAPPED lpOverlapped)
{
    if (lpNumberOfBytesRead)
        *lpNumberOfBytesRead = 0;
    FileObject* f = FileFromHandle(hFile);
    if (!f)
        return FALSE;
    if (lpOverlapped || (!lpBuffer && nNumberOfBytesToRead))
        return Fail(ERROR_INVALID_PARAMETER);
    if (FaultOnHandle("ReadFile", f))
        return FALSE;
    size_t got;
    bool ok = ReadInto(f, static_cast<char*>(lpBuffer), nNumberOfBytesToRead, &got);
    if (lpNumberOfBytesRead)
        *lpNumberOfBytesRead = static_cast<DWORD>(got);
    return ok ? TRUE : FALSE;
}

BOOL WriteFile(HANDLE hFile, LPCVOID lpBuffer, DWORD nNumberOfBytesToWrite,
               LPDWORD lpNumberOfBytesWritten, LPOVERLAPPED lpOverlapped)
{
    if (lpNumberOfBytesWritten)
        *lpNumberOfBytesWritten = 0;
    FileObject* f = FileFromHandle(hFile);
    if (!f)
        return FALSE;
    if (lpOverlapped || (!lpBuffer && nNumberOfBytesToWrite))
        return Fail(ERROR_INVALID_PARAMETER);
    if (FaultOnHandle("WriteFile", f))
        return FALSE;
    size_t written;
    bool ok = LimitedWrite(f, static_cast<const char*>(lpBuffer), nNumberOfBytesToWrite, &written);
    if (lpNumberOfBytesWritten)
        *lpNumberOfBytesWritten = static_cast<DWORD>(written);
    return ok ? TRUE : FALSE;
}

DWORD SetFilePointer(HANDLE hFile, LONG lDistanceToMove, PLONG lpDistanceToMoveHigh,
                     DWORD dwMoveMethod)
{
    FileObject* f = FileFromHandle(hFile);
    if (!f)
        return INVALID_SET_FILE_POINTER;
    if (FaultOnHandle("SetFilePointer", f))
        return INVALID_SET_FILE_POINTER;
    int64_t distance = lpDistanceToMoveHigh
                           ? static_cast<int64_t>((static_cast<uint64_t>(static_cast<uint32_t>(*lpDistanceToMoveHigh)) << 32) |
                                                  static_cast<uint32_t>(lDistanceToMove))
                           : static_cast<int64_t>(lDistanceToMove);
    int64_t base;
    if (dwMoveMethod == FILE_BEGIN) {
        base = 0;
    } else if (dwMoveMethod == FILE_CURRENT) {
        base = f->pos;
    } else if (dwMoveMethod == FILE_END) {
        if (f->isLink) {
            SetLastError(ERROR_ACCESS_DENIED);
            return INVALID_SET_FILE_POINTER;
        }
        base = FileSize(f);
        if (base < 0) {
            SetLastError(ErrorFromErrno(errno, ""));
            return INVALID_SET_FILE_POINTER;
        }
    } else {
        SetLastError(ERROR_INVALID_PARAMETER);
        return INVALID_SET_FILE_POINTER;
    }
    int64_t target = base + distance;
    if (target < 0) {
        SetLastError(ERROR_NEGATIVE_SEEK);
        return INVALID_SET_FILE_POINTER;
    }
    if (!lpDistanceToMoveHigh && target > 0xFFFFFFFELL) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return INVALID_SET_FILE_POINTER;
    }
    f->pos = target;
    if (lpDistanceToMoveHigh)
        *lpDistanceToMoveHigh = static_cast<LONG>(static_cast<uint64_t>(target) >> 32);
    DWORD low = static_cast<DWORD>(static_cast<uint64_t>(target) & 0xFFFFFFFFu);
    if (low == INVALID_SET_FILE_POINTER)
        SetLastError(ERROR_SUCCESS);
    return low;
}

BOOL FlushFileBuffers(HANDLE hFile)
{
    FileObject* f = FileFromHandle(hFile);
    if (!f)
        return FALSE;
    if (!(f->access & GENERIC_WRITE) || f->isLink)
        return Fail(ERROR_ACCESS_DENIED);
    if (FaultOnHandle("FlushFileBuffers", f))
        return FALSE;
    if (f->stickyError)
        return Fail(f->stickyError);
    if (!Flush(f))
        return FALSE;
    if (fsync(f->fd) != 0)
        return Fail(ErrorFromErrno(errno, f->posixPath));
    return TRUE;
}

BOOL SetEndOfFile(HANDLE hFile)
{
    FileObject* f = FileFromHandle(hFile);
    if (!f)
        return FALSE;
    if (!(f->access & GENERIC_WRITE) || f->isLink)
        return Fail(ERROR_ACCESS_DENIED);
    if (f->isFolder)
        return Fail(ERROR_INVALID_FUNCTION);
    if (FaultOnHandle("SetEndOfFile", f))
        return FALSE;
    if (f->stickyError)
        return Fail(f->stickyError);
    BeforeTransfer(f);
    if (!Flush(f))
        return FALSE;
    if (ftruncate(f->fd, f->pos) != 0)
        return Fail(ErrorFromErrno(errno, ""));
    // The window must hold nothing past the new end.
    if (f->bufStart + static_cast<int64_t>(f->bufLen) > f->pos)
        f->bufLen = f->pos > f->bufStart ? static_cast<size_t>(f->pos - f->bufStart) : 0;
    return TRUE;
}

BOOL CloseHandle(HANDLE hObject)
{
    std::unique_ptr<HandleObject> object = ReleaseHandle(hObject, HandleKind::File);
    if (!object) {
        if (LookupHandle(hObject, HandleKind::Find))
            return FindClose(hObject);
        return Fail(ERROR_INVALID_HANDLE);
    }
    FileObject* f = static_cast<FileObject*>(object.get());
    if ((f->access & GENERIC_WRITE) && !f->isLink && FaultOnHandle("CloseHandle", f)) {
        // The close of a full disk: what the layer still buffered is lost.
        f->dirty = false;
        f->dirtyLo = f->dirtyHi = 0;
        if (!f->stickyError)
            f->stickyError = GetLastError();
    }
    return CloseFile(std::move(object)) ? TRUE : FALSE;
}

BOOL GetFileInformationByHandle(HANDLE hFile, LPBY_HANDLE_FILE_INFORMATION info)
{
    FileObject* f = FileFromHandle(hFile);
    if (!f)
        return FALSE;
    if (!info)
        return Fail(ERROR_INVALID_PARAMETER);
    if (FaultOnHandle("GetFileInformationByHandle", f))
        return FALSE;
    if (!f->isLink && !Flush(f))
        return FALSE;
    FileStat st = f->openStat;
    if (!f->openStatCurrent && !StatDescriptor(f->fd, &st))
        return Fail(ErrorFromErrno(errno, ""));
    info->dwFileAttributes = AttributesOf(st, LastComponent(f->posixPath));
    info->ftCreationTime = st.creation;
    info->ftLastAccessTime = st.access;
    info->ftLastWriteTime = st.write;
    info->dwVolumeSerialNumber = static_cast<DWORD>(((st.device >> 32) << 20) ^ (st.device & 0xFFFFFFFFu));
    info->nFileSizeHigh = static_cast<DWORD>(st.size >> 32);
    info->nFileSizeLow = static_cast<DWORD>(st.size & 0xFFFFFFFFu);
    info->nNumberOfLinks = static_cast<DWORD>(st.links);
    info->nFileIndexHigh = static_cast<DWORD>(st.inode >> 32);
    info->nFileIndexLow = static_cast<DWORD>(st.inode & 0xFFFFFFFFu);
    return TRUE;
}

DWORD GetFinalPathNameByHandleA(HANDLE hFile, LPSTR lpszFilePath, DWORD cchFilePath, DWORD dwFlags)
{
    FileObject* f = FileFromHandle(hFile);
    if (!f)
        return 0;
    if (dwFlags != 0) {
        SetLastError(ERROR_NOT_SUPPORTED);
        return 0;
    }
    const std::string path = PosixPathToWin32(f->posixPath);
    if (path.empty()) {
        SetLastError(ERROR_PATH_NOT_FOUND);
        return 0;
    }
    if (!lpszFilePath || path.size() + 1 > cchFilePath)
        return static_cast<DWORD>(path.size() + 1);
    std::memcpy(lpszFilePath, path.c_str(), path.size() + 1);
    return static_cast<DWORD>(path.size());
}

DWORD GetFileAttributesA(LPCSTR lpFileName)
{
    if (FaultOnPath("GetFileAttributesA", lpFileName))
        return INVALID_FILE_ATTRIBUTES;
    ResolvedPath where;
    if (!UsablePath(lpFileName, &where))
        return INVALID_FILE_ATTRIBUTES;
    // A path named in full may be a drive without its disc: a missing entry, a link or a
    // folder without sub-folders (its link count is at most 2) is looked at more closely.
    // An entry found through an open listing lies on a disc that is there: a folder that
    // holds empty mount folders is read with them.
    const bool named = where.dirFd == AT_FDCWD;
    FileStat st;
    if (!TakeListedStat(where, &st) && !StatPath(&where, &st)) {
        int err = errno;
        if (named && (err == ENOENT || err == ENOTDIR) && DriveNotReady(where.posix)) {
            SetLastError(ERROR_NOT_READY);
            return INVALID_FILE_ATTRIBUTES;
        }
        SetLastError(ErrorFromErrno(err, where.Posix()));
        return INVALID_FILE_ATTRIBUTES;
    }
    if (named && (S_ISLNK(st.mode) || (S_ISDIR(st.mode) && st.links <= 2)) && DriveNotReady(where.posix)) {
        SetLastError(ERROR_NOT_READY);
        return INVALID_FILE_ATTRIBUTES;
    }
    return AttributesOf(st, where.LastName());
}

BOOL SetFileAttributesA(LPCSTR lpFileName, DWORD dwFileAttributes)
{
    if (FaultOnPath("SetFileAttributesA", lpFileName))
        return FALSE;
    if (dwFileAttributes & ~(FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_NORMAL))
        return Fail(ERROR_NOT_SUPPORTED);
    std::string posix;
    if (!UsablePath(lpFileName, &posix))
        return FALSE;
    struct stat st;
    if (lstat(posix.c_str(), &st) != 0)
        return Fail(ErrorFromErrno(errno, posix));
    if (!S_ISREG(st.st_mode) && !S_ISDIR(st.st_mode))
        return Fail(ERROR_ACCESS_DENIED);
    // Read-only takes every write bit away; without it the file is writable as a file the
    // process makes anew (the write bits the umask allows).
    const mode_t mask = umask(0);
    umask(mask);
    mode_t mode = st.st_mode & 0777;
    mode = (dwFileAttributes & FILE_ATTRIBUTE_READONLY) ? mode & ~0222 : mode | (0222 & ~mask) | S_IWUSR;
    if (chmod(posix.c_str(), mode) != 0)
        return Fail(ErrorFromErrno(errno, posix));
    ++changeCount;
    return TRUE;
}

BOOL CopyFileA(LPCSTR lpExistingFileName, LPCSTR lpNewFileName, BOOL bFailIfExists)
{
    if (FaultOnPaths("CopyFileA", lpExistingFileName, lpNewFileName))
        return FALSE;
    HANDLE source = OpenPath({lpExistingFileName, GENERIC_READ, FILE_SHARE_READ, OPEN_EXISTING,
                              FILE_FLAG_SEQUENTIAL_SCAN});
    if (source == INVALID_HANDLE_VALUE)
        return FALSE;
    FileObject* in = static_cast<FileObject*>(LookupHandle(source, HandleKind::File));
    if (in->isLink) {
        CloseHandle(source);
        return Fail(ERROR_ACCESS_DENIED);
    }
    BeforeTransfer(in);
    struct stat sourceStat;
    fstat(in->fd, &sourceStat);
    // Written through: the close must not touch the last-write time copied below.
    HANDLE target = OpenPath({lpNewFileName, GENERIC_WRITE, 0,
                              static_cast<DWORD>(bFailIfExists ? CREATE_NEW : CREATE_ALWAYS),
                              FILE_FLAG_WRITE_THROUGH});
    if (target == INVALID_HANDLE_VALUE) {
        DWORD error = GetLastError();
        CloseHandle(source);
        return Fail(error);
    }
    FileObject* out = static_cast<FileObject*>(LookupHandle(target, HandleKind::File));
    std::vector<char> block(BufferSize);
    bool ok = true;
    DWORD error = ERROR_SUCCESS;
    for (;;) {
        size_t got;
        if (!ReadAll(in->fd, block.data(), block.size(), in->pos, &got)) {
            ok = false;
            error = ErrorFromErrno(errno, "");
            break;
        }
        if (got == 0)
            break;
        in->pos += static_cast<int64_t>(got);
        size_t written;
        if (!LimitedWrite(out, block.data(), got, &written) || written != got) {
            ok = false;
            error = GetLastError();  // a short write sets none: the open's is left
            if (error == ERROR_SUCCESS || error == ERROR_ALREADY_EXISTS)
                error = ERROR_DISK_FULL;
            break;
        }
    }
    if (ok) {
        // The permissions, never the set-user, set-group or sticky bits: Windows has none,
        // and a copy must not gain another user's rights.
        fchmod(out->fd, sourceStat.st_mode & 0777);
        struct timespec times[2] = {sourceStat.st_atim, sourceStat.st_mtim};
        if (!Flush(out)) {
            ok = false;
            error = GetLastError();
        }
        futimens(out->fd, times);
    }
    CloseHandle(source);
    std::string targetPosix = out->posixPath;  // the entry opened, perhaps in other letter case
    if (!CloseHandle(target) && ok) {
        ok = false;
        error = GetLastError();
    }
    if (!ok) {
        unlink(targetPosix.c_str());  // no partial copy stays behind
        NoteEntryRemoved(targetPosix);
        return Fail(error);
    }
    SetLastError(ERROR_SUCCESS);
    return TRUE;
}

BOOL DeleteFileA(LPCSTR lpFileName)
{
    if (FaultOnPath("DeleteFileA", lpFileName))
        return FALSE;
    ResolvedPath where;
    if (!UsablePath(lpFileName, &where))
        return FALSE;
    const std::string& posix = where.Posix();
    FileStat st;
    if (!StatPath(&where, &st))
        return Fail(ErrorFromErrno(errno, posix));
    if (S_ISDIR(st.mode))
        return Fail(ERROR_ACCESS_DENIED);
    if (!S_ISLNK(st.mode) && !(st.mode & S_IWUSR))
        return Fail(ERROR_ACCESS_DENIED);  // Windows does not delete a read-only file
    if (HeldAgainstDelete(st.device, st.inode))
        return Fail(ERROR_SHARING_VIOLATION);
    if (unlink(posix.c_str()) != 0)
        return Fail(ErrorFromErrno(errno, posix));
    NoteEntryRemoved(posix);
    ++pathGeneration;  // a removed link may have led to a folder
    ++changeCount;
    return TRUE;
}

BOOL CreateDirectoryA(LPCSTR lpPathName, LPSECURITY_ATTRIBUTES)
{
    if (FaultOnPath("CreateDirectoryA", lpPathName))
        return FALSE;
    std::string posix;
    if (!UsablePath(lpPathName, &posix))
        return FALSE;
    if (mkdir(posix.c_str(), 0777) != 0) {
        int err = errno;
        if (err == EEXIST)
            return Fail(ERROR_ALREADY_EXISTS);
        if (err == ENOENT)
            return Fail(ERROR_PATH_NOT_FOUND);
        return Fail(ErrorFromErrno(err, posix));
    }
    NoteEntryCreated(posix);
    ++changeCount;
    return TRUE;
}

BOOL RemoveDirectoryA(LPCSTR lpPathName)
{
    if (FaultOnPath("RemoveDirectoryA", lpPathName))
        return FALSE;
    ResolvedPath where;
    if (!UsablePath(lpPathName, &where))
        return FALSE;
    const std::string& posix = where.Posix();
    FileStat st;
    if (!StatPath(&where, &st))
        return Fail(ErrorFromErrno(errno, posix));
    if (!S_ISDIR(st.mode))
        return Fail(ERROR_DIRECTORY);
    if (HeldAgainstDelete(st.device, st.inode))
        return Fail(ERROR_SHARING_VIOLATION);
    if (rmdir(posix.c_str()) != 0) {
        int err = errno;
        if (err == ENOTEMPTY || err == EEXIST)
            return Fail(ERROR_DIR_NOT_EMPTY);
        return Fail(ErrorFromErrno(err, posix));
    }
    NoteEntryRemoved(posix);
    ++pathGeneration;
    ++changeCount;
    return TRUE;
}

namespace {

std::string ParentFolder(const std::string& posixPath)
{
    size_t slash = posixPath.find_last_of('/');
    if (slash == std::string::npos)
        return ".";
    return posixPath.substr(0, std::max<size_t>(1, slash));
}

void SyncFolder(const std::string& posixFolder)
{
    int fd = open(posixFolder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        fsync(fd);
        close(fd);
    }
}

}  // namespace

BOOL MoveFileExA(LPCSTR lpExistingFileName, LPCSTR lpNewFileName, DWORD dwFlags)
{
    if (FaultOnPaths("MoveFileExA", lpExistingFileName, lpNewFileName))
        return FALSE;
    if (dwFlags & ~(MOVEFILE_REPLACE_EXISTING | MOVEFILE_COPY_ALLOWED | MOVEFILE_WRITE_THROUGH))
        return Fail(ERROR_INVALID_PARAMETER);
    ResolvedPath fromWhere;
    std::string to;
    if (!UsablePath(lpExistingFileName, &fromWhere) || !UsablePath(lpNewFileName, &to))
        return FALSE;
    const std::string& from = fromWhere.Posix();
    FileStat source;
    if (!StatPath(&fromWhere, &source))
        return Fail(ErrorFromErrno(errno, from));
    if (HeldAgainstDelete(source.device, source.inode))
        return Fail(ERROR_SHARING_VIOLATION);
    FileStat existing;
    bool targetExists = StatNoFollow(AT_FDCWD, to.c_str(), &existing);
    if (!targetExists) {
        // A target in other letter case is the same name on Windows (unless it is the source).
        std::string variant = to;
        if (UseCaseVariant(&variant) && StatNoFollow(AT_FDCWD, variant.c_str(), &existing) &&
            !(existing.device == source.device && existing.inode == source.inode)) {
            to = variant;
            targetExists = true;
        }
    }
    if (targetExists && !(source.device == existing.device && source.inode == existing.inode)) {
        if (!(dwFlags & MOVEFILE_REPLACE_EXISTING))
            return Fail(ERROR_ALREADY_EXISTS);
        if (S_ISDIR(existing.mode) || S_ISDIR(source.mode))
            return Fail(ERROR_ACCESS_DENIED);
        if (!S_ISLNK(existing.mode) && !(existing.mode & S_IWUSR))
            return Fail(ERROR_ACCESS_DENIED);  // Windows does not replace a read-only file
        if (HeldAgainstDelete(existing.device, existing.inode))
            return Fail(ERROR_SHARING_VIOLATION);
    }
    if (dwFlags & MOVEFILE_WRITE_THROUGH) {
        int fd = open(from.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
        if (fd >= 0) {
            fsync(fd);
            close(fd);
        }
    }
    int r;
    if (dwFlags & MOVEFILE_REPLACE_EXISTING)
        r = rename(from.c_str(), to.c_str());
    else
        r = renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE);
    ++pathGeneration;  // the old name (a folder's, perhaps) names nothing or another entry now
    ++changeCount;
    NoteEntryRemoved(from);
    NoteEntryRemoved(to);
    if (r != 0) {
        int err = errno;
        if (err == EEXIST)
            return Fail(ERROR_ALREADY_EXISTS);
        if (err == EXDEV && (dwFlags & MOVEFILE_COPY_ALLOWED) && S_ISREG(source.mode)) {
            if (!CopyFileA(lpExistingFileName, lpNewFileName, !(dwFlags & MOVEFILE_REPLACE_EXISTING)))
                return FALSE;
            unlink(from.c_str());
            return TRUE;
        }
        if (err == EISDIR || err == ENOTDIR || err == ENOTEMPTY)
            return Fail(ERROR_ACCESS_DENIED);
        return Fail(ErrorFromErrno(err, err == ENOENT ? to : from));
    }
    if (dwFlags & MOVEFILE_WRITE_THROUGH) {
        // The rename is durable once both folders' entries are on disk.
        std::string toFolder = ParentFolder(to);
        std::string fromFolder = ParentFolder(from);
        SyncFolder(toFolder);
        if (fromFolder != toFolder)
            SyncFolder(fromFolder);
    }
    return TRUE;
}

BOOL MoveFileA(LPCSTR lpExistingFileName, LPCSTR lpNewFileName)
{
    return MoveFileExA(lpExistingFileName, lpNewFileName, 0);
}

// ---- The 16-bit file calls --------------------------------------------------------------

namespace {

DWORD ShareFromOf(int style)
{
    switch (style & 0x70) {
    case OF_SHARE_EXCLUSIVE:
        return 0;
    case OF_SHARE_DENY_WRITE:
        return FILE_SHARE_READ;
    case OF_SHARE_DENY_READ:
        return FILE_SHARE_WRITE;
    default:  // compatibility mode and deny-none share both ways
        return FILE_SHARE_READ | FILE_SHARE_WRITE;
    }
}

DWORD AccessFromOf(int style)
{
    switch (style & 3) {
    case OF_WRITE:
        return GENERIC_WRITE;
    case OF_READWRITE:
        return GENERIC_READ | GENERIC_WRITE;
    default:
        return GENERIC_READ;
    }
}

HFILE HfileOf(HANDLE h)
{
    return h == INVALID_HANDLE_VALUE ? HFILE_ERROR : static_cast<HFILE>(reinterpret_cast<intptr_t>(h));
}

HANDLE HandleOf(HFILE h) { return reinterpret_cast<HANDLE>(static_cast<intptr_t>(h)); }

}  // namespace

HFILE _lopen(LPCSTR lpPathName, int iReadWrite)
{
    if (FaultOnPath("_lopen", lpPathName))
        return HFILE_ERROR;
    return HfileOf(OpenPath({lpPathName, AccessFromOf(iReadWrite), ShareFromOf(iReadWrite),
                             OPEN_EXISTING, 0}));
}

HFILE _lcreat(LPCSTR lpPathName, int iAttribute)
{
    if (FaultOnPath("_lcreat", lpPathName))
        return HFILE_ERROR;
    OpenRequest request{lpPathName, GENERIC_READ | GENERIC_WRITE,
                        FILE_SHARE_READ | FILE_SHARE_WRITE, CREATE_ALWAYS, 0};
    if (iAttribute & 1)
        request.createMode = 0444;
    return HfileOf(OpenPath(request));
}

UINT _lread(HFILE hFile, LPVOID lpBuffer, UINT uBytes)
{
    FileObject* f = FileFromHandle(HandleOf(hFile));
    if (!f || FaultOnHandle("_lread", f))
        return static_cast<UINT>(HFILE_ERROR);
    size_t got;
    if (!ReadInto(f, static_cast<char*>(lpBuffer), uBytes, &got))
        return static_cast<UINT>(HFILE_ERROR);
    return static_cast<UINT>(got);
}

UINT _lwrite(HFILE hFile, LPCSTR lpBuffer, UINT uBytes)
{
    FileObject* f = FileFromHandle(HandleOf(hFile));
    if (!f || FaultOnHandle("_lwrite", f))
        return static_cast<UINT>(HFILE_ERROR);
    size_t written;
    if (!LimitedWrite(f, lpBuffer, uBytes, &written))
        return static_cast<UINT>(HFILE_ERROR);
    return static_cast<UINT>(written);
}

LONG _llseek(HFILE hFile, LONG lOffset, int iOrigin)
{
    DWORD r = SetFilePointer(HandleOf(hFile), lOffset, nullptr, static_cast<DWORD>(iOrigin));
    if (r == INVALID_SET_FILE_POINTER && GetLastError() != ERROR_SUCCESS)
        return HFILE_ERROR;
    return static_cast<LONG>(r);
}

HFILE _lclose(HFILE hFile)
{
    return CloseHandle(HandleOf(hFile)) ? 0 : HFILE_ERROR;
}

HFILE OpenFile(LPCSTR lpFileName, LPOFSTRUCT ofs, UINT uStyle)
{
    if (ofs) {
        std::memset(ofs, 0, sizeof *ofs);
        ofs->cBytes = sizeof *ofs;
        ofs->fFixedDisk = 1;
    }
    auto report = [ofs](HFILE result) {
        if (ofs && result == HFILE_ERROR)
            ofs->nErrCode = static_cast<WORD>(GetLastError());
        return result;
    };
    if (FaultOnPath("OpenFile", lpFileName))
        return report(HFILE_ERROR);
    std::string posix;
    if (!UsablePath(lpFileName, &posix))
        return report(HFILE_ERROR);
    if (ofs) {
        std::string full = PosixPathToWin32(posix);
        std::strncpy(ofs->szPathName, full.c_str(), OFS_MAXPATHNAME - 1);
    }
    if (uStyle & OF_PARSE)
        return 0;
    if (uStyle & OF_DELETE)
        return report(DeleteFileA(lpFileName) ? 1 : HFILE_ERROR);
    if (uStyle & OF_CREATE)
        return report(_lcreat(lpFileName, 0));
    HFILE h = _lopen(lpFileName, static_cast<int>(uStyle & 0x73));
    if (h != HFILE_ERROR && (uStyle & OF_EXIST)) {
        _lclose(h);
        return 1;
    }
    return report(h);
}

// ---- Times and the module path ------------------------------------------------------------

BOOL FileTimeToDosDateTime(const FILETIME* lpFileTime, LPWORD lpFatDate, LPWORD lpFatTime)
{
    if (!lpFileTime || !lpFatDate || !lpFatTime)
        return Fail(ERROR_INVALID_PARAMETER);
    uint64_t ticks = (static_cast<uint64_t>(lpFileTime->dwHighDateTime) << 32) | lpFileTime->dwLowDateTime;
    int64_t seconds = static_cast<int64_t>(ticks / 10000000ULL) - 11644473600LL;  // since 1970
    // 1980-01-01 00:00:00 and 2108-01-01 00:00:00 UTC.
    if (seconds < 315532800LL || seconds >= 4354819200LL)
        return Fail(ERROR_INVALID_PARAMETER);
    int64_t days = seconds / 86400;
    int64_t rest = seconds % 86400;
    // Civil date from days since 1970-01-01 (proleptic Gregorian).
    int64_t z = days + 719468;
    int64_t era = z / 146097;
    int64_t doe = z - era * 146097;
    int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    int64_t year = yoe + era * 400;
    int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    int64_t mp = (5 * doy + 2) / 153;
    int64_t day = doy - (153 * mp + 2) / 5 + 1;
    int64_t month = mp < 10 ? mp + 3 : mp - 9;
    if (month <= 2)
        ++year;
    // format: date = (year - 1980) << 9 | month << 5 | day; time = hour << 11 | minute << 5 | second / 2
    *lpFatDate = static_cast<WORD>(((year - 1980) << 9) | (month << 5) | day);
    *lpFatTime = static_cast<WORD>(((rest / 3600) << 11) | (((rest / 60) % 60) << 5) | ((rest % 60) / 2));
    return TRUE;
}

DWORD GetModuleFileNameA(HMODULE, LPSTR lpFilename, DWORD nSize)
{
    std::string path;
    if (const char* test = ModuleFileNameOverride()) {
        path = test;
    } else {
        std::vector<char> buffer(4096);
        ssize_t n = readlink("/proc/self/exe", buffer.data(), buffer.size() - 1);
        if (n <= 0) {
            SetLastError(ErrorFromErrno(errno, "/proc/self/exe"));
            return 0;
        }
        path = PosixPathToWin32(std::string(buffer.data(), static_cast<size_t>(n)));
    }
    if (!lpFilename || nSize == 0) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return 0;
    }
    if (path.size() >= nSize) {
        std::memcpy(lpFilename, path.data(), nSize - 1);
        lpFilename[nSize - 1] = '\0';
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return nSize;
    }
    std::memcpy(lpFilename, path.c_str(), path.size() + 1);
    SetLastError(ERROR_SUCCESS);
    return static_cast<DWORD>(path.size());
}

DWORD GetEnvironmentVariableA(LPCSTR lpName, LPSTR lpBuffer, DWORD nSize)
{
    const char* value = lpName ? std::getenv(lpName) : nullptr;
    if (!value) {
        SetLastError(ERROR_ENVVAR_NOT_FOUND);
        return 0;
    }
    const size_t length = std::strlen(value);
    if (!lpBuffer || length >= nSize)
        return static_cast<DWORD>(length + 1);
    std::memcpy(lpBuffer, value, length + 1);
    SetLastError(ERROR_SUCCESS);
    return static_cast<DWORD>(length);
}

HANDLE GetCurrentProcess()
{
    return reinterpret_cast<HANDLE>(static_cast<intptr_t>(-1));
}

DWORD GetCurrentThreadId()
{
    return static_cast<DWORD>(gettid());
}

BOOL GetProcessAffinityMask(HANDLE hProcess, PDWORD_PTR lpProcessAffinityMask, PDWORD_PTR lpSystemAffinityMask)
{
    cpu_set_t allowed;
    CPU_ZERO(&allowed);
    if (hProcess != GetCurrentProcess() || !lpProcessAffinityMask || !lpSystemAffinityMask ||
        sched_getaffinity(0, sizeof allowed, &allowed) != 0) {
        SetLastError(hProcess != GetCurrentProcess() ? ERROR_INVALID_HANDLE : ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    const long configured = sysconf(_SC_NPROCESSORS_CONF);
    DWORD_PTR process = 0, system = 0;
    for (int cpu = 0; cpu < 64; ++cpu) {
        if (cpu < configured)
            system |= DWORD_PTR{1} << cpu;
        if (CPU_ISSET(cpu, &allowed))
            process |= DWORD_PTR{1} << cpu;
    }
    *lpProcessAffinityMask = process;
    *lpSystemAffinityMask = system | process;
    SetLastError(ERROR_SUCCESS);
    return TRUE;
}
