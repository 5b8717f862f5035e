// The program's paths ("\media\cdrom", CP932) against POSIX ones ("/media/cdrom", UTF-8),
// the memory of listed names that CP932 cannot hold, and stat results as Win32 sees them.
#include "platform/paths_internal.h"

#include <algorithm>
#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <map>
#include <mutex>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>
#include <vector>

#include "platform/codepage.h"
#include "platform/files_internal.h"

namespace files {
namespace {

// Per POSIX folder: the lossy UTF-8 form of a listed name (its CP932 form decoded) -> the
// real name. The first name listed keeps a lossy form that two real names share; a real
// name equal to a lossy form is reached by the lossy one.
std::mutex namesMutex;
// The map is built on first use, whatever the order of static initialisation. It is returned by
// reference, so callers hold namesMutex for as long as they use it.
std::map<std::string, std::map<std::string, std::string>>& ListedNames()
{
    static std::map<std::string, std::map<std::string, std::string>> names;
    return names;
}

// The buffer doubles for as long as getcwd reports ERANGE. Another failure, such as a removed
// working folder, yields "/", so relative paths then start at the root.
std::string CurrentDirectory()
{
    std::vector<char> buffer(4096);
    while (!getcwd(buffer.data(), buffer.size())) {
        if (errno != ERANGE)
            return "/";
        buffer.resize(buffer.size() * 2);
    }
    return buffer.data();
}

bool IsAsciiLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

// Folder part of a normalised absolute POSIX path ("/" for a child of the root).
std::string ParentOf(const std::string& posixPath)
{
    // "/a/b" gives "/a"; "/a" and a name without a slash both give "/".
    size_t slash = posixPath.find_last_of('/');
    if (slash == std::string::npos || slash == 0)
        return "/";
    return posixPath.substr(0, slash);
}

uint64_t ToFileTimeTicks(int64_t seconds, uint32_t nanoseconds)
{
    // FILETIME: 100 ns ticks since 1601-01-01 UTC; 11644473600 s lie between 1601 and 1970.
    int64_t s = seconds + 11644473600LL;
    // A time before 1601 becomes 0; cast to unsigned it would wrap to a date far in the future.
    if (s < 0)
        return 0;
    // Second 0 of 1970 gives 116444736000000000 ticks; nanoseconds below a full 100 are dropped.
    return static_cast<uint64_t>(s) * 10000000ULL + nanoseconds / 100;
}

FILETIME MakeFileTime(int64_t seconds, uint32_t nanoseconds)
{
    uint64_t ticks = ToFileTimeTicks(seconds, nanoseconds);
    FILETIME ft;
    ft.dwLowDateTime = static_cast<DWORD>(ticks & 0xFFFFFFFFu);
    ft.dwHighDateTime = static_cast<DWORD>(ticks >> 32);
    return ft;
}

// Fills the same fields as FromStat, with the device number packed the same way (major in the high
// half, minor in the low), so results of the two can be compared.
bool FromStatx(const struct statx& sx, FileStat* out)
{
    out->mode = sx.stx_mode;
    out->size = sx.stx_size;
    out->links = sx.stx_nlink;
    out->device = (static_cast<uint64_t>(sx.stx_dev_major) << 32) | sx.stx_dev_minor;
    out->inode = sx.stx_ino;
    out->access = MakeFileTime(sx.stx_atime.tv_sec, sx.stx_atime.tv_nsec);
    out->write = MakeFileTime(sx.stx_mtime.tv_sec, sx.stx_mtime.tv_nsec);
    // The kernel sets this bit in the returned mask when the file system supplied a birth time.
    // Without it the field holds nothing useful and the write time stands in.
    if (sx.stx_mask & STATX_BTIME)
        out->creation = MakeFileTime(sx.stx_btime.tv_sec, sx.stx_btime.tv_nsec);
    else
        out->creation = out->write;
    return true;
}

bool FromStat(const struct stat& st, FileStat* out)
{
    out->mode = st.st_mode;
    out->size = static_cast<uint64_t>(st.st_size);
    out->links = st.st_nlink;
    out->device = ((static_cast<uint64_t>(major(st.st_dev))) << 32) | minor(st.st_dev);
    out->inode = st.st_ino;
    out->access = MakeFileTime(st.st_atim.tv_sec, static_cast<uint32_t>(st.st_atim.tv_nsec));
    out->write = MakeFileTime(st.st_mtim.tv_sec, static_cast<uint32_t>(st.st_mtim.tv_nsec));
    out->creation = out->write;
    return true;
}

}  // namespace

// Describes a symbolic link itself, not its target. The older fstatat runs when the kernel lacks
// statx (ENOSYS); other errors go back to the caller in errno.
bool StatNoFollow(int dirFd, const char* path, FileStat* out)
{
    struct statx sx;
    if (statx(dirFd, path, AT_SYMLINK_NOFOLLOW | AT_STATX_SYNC_AS_STAT,
              STATX_BASIC_STATS | STATX_BTIME, &sx) == 0)
        return FromStatx(sx, out);
    if (errno != ENOSYS)
        return false;
    struct stat st;
    if (fstatat(dirFd, path, &st, AT_SYMLINK_NOFOLLOW) != 0)
        return false;
    return FromStat(st, out);
}

// The empty path with AT_EMPTY_PATH makes the open descriptor itself the subject, so the answer
// holds even if the file was renamed since.
bool StatDescriptor(int fd, FileStat* out)
{
    struct statx sx;
    if (statx(fd, "", AT_EMPTY_PATH | AT_SYMLINK_NOFOLLOW | AT_STATX_SYNC_AS_STAT,
              STATX_BASIC_STATS | STATX_BTIME, &sx) == 0)
        return FromStatx(sx, out);
    if (errno != ENOSYS)
        return false;
    struct stat st;
    if (fstatat(fd, "", &st, AT_EMPTY_PATH | AT_SYMLINK_NOFOLLOW) != 0)
        return false;
    return FromStat(st, out);
}

// Tries the path as given and, if it does not exist, once more with a last name that differs in
// ASCII case. On a match where->posix is rewritten to the spelling on disk, which the caller then
// sees.
bool StatPath(ResolvedPath* where, FileStat* st)
{
    if (StatNoFollow(where->dirFd, where->AtPath(), st))
        return true;
    // Saved because the folder search and the second stat overwrite errno; the caller is told why
    // the first attempt failed.
    int err = errno;
    if (err == ENOENT && UseCaseVariant(&where->posix)) {
        where->UseFullPath();
        if (StatNoFollow(AT_FDCWD, where->posix.c_str(), st))
            return true;
    }
    errno = err;
    return false;
}

// The result is a view into the argument and lives no longer than that. "/a/b" gives "b", "/a/"
// gives an empty view.
std::string_view LastComponent(std::string_view posixPath)
{
    size_t slash = posixPath.find_last_of('/');
    return slash == std::string_view::npos ? posixPath : posixPath.substr(slash + 1);
}

// The mode must come from a stat that does not follow links for the link branch to apply; a link
// to a folder then counts as a reparse point, not as a directory.
DWORD AttributesOf(const FileStat& st, std::string_view name)
{
    DWORD attributes;
    if (S_ISLNK(st.mode))
        attributes = FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_REPARSE_POINT;
    else if (S_ISDIR(st.mode))
        attributes = FILE_ATTRIBUTE_DIRECTORY;
    else
        attributes = FILE_ATTRIBUTE_ARCHIVE;
    // Read-only is a property of the file, as on Windows: the owner may not write it.
    if (!S_ISLNK(st.mode) && !(st.mode & S_IWUSR))
        attributes |= FILE_ATTRIBUTE_READONLY;
    if (!name.empty() && name[0] == '.' && name != "." && name != "..")
        attributes |= FILE_ATTRIBUTE_HIDDEN;
    return attributes ? attributes : FILE_ATTRIBUTE_NORMAL;
}

// Takes the error as an argument because the stat below can change errno. The path matters for
// ENOENT alone.
DWORD ErrorFromErrno(int err, const std::string& posixPath)
{
    switch (err) {
    case 0:
        return ERROR_SUCCESS;
    case ENOENT: {
        struct stat st;
        // ENOENT does not say which part is missing, but Win32 does. For "/a/b", an existing
        // folder "/a" gives ERROR_FILE_NOT_FOUND, otherwise ERROR_PATH_NOT_FOUND. stat follows
        // links, so a linked parent folder counts.
        std::string parent = ParentOf(posixPath);
        if (stat(parent.c_str(), &st) == 0 && S_ISDIR(st.st_mode))
            return ERROR_FILE_NOT_FOUND;
        return ERROR_PATH_NOT_FOUND;
    }
    case ENOTDIR:
        return ERROR_PATH_NOT_FOUND;
    case EACCES:
    case EPERM:
    case EISDIR:
    case ELOOP:
    case ENXIO:
    case ETXTBSY:
        return ERROR_ACCESS_DENIED;
    case EROFS:
        return ERROR_WRITE_PROTECT;
    case EEXIST:
        return ERROR_FILE_EXISTS;
    case ENOTEMPTY:
        return ERROR_DIR_NOT_EMPTY;
    case ENOSPC:
    case EDQUOT:
    case EFBIG:
        return ERROR_DISK_FULL;
    case EMFILE:
    case ENFILE:
        return ERROR_TOO_MANY_OPEN_FILES;
    case ENAMETOOLONG:
        return ERROR_FILENAME_EXCED_RANGE;
    case ENOMEM:
        return ERROR_NOT_ENOUGH_MEMORY;
    case EXDEV:
        return ERROR_NOT_SAME_DEVICE;
    case EBUSY:
        return ERROR_BUSY;
    case EWOULDBLOCK:
        return ERROR_SHARING_VIOLATION;
    case EINVAL:
        return ERROR_INVALID_PARAMETER;
    case EBADF:
        return ERROR_INVALID_HANDLE;
    case EIO:
        return ERROR_GEN_FAILURE;
    default:
        return ERROR_GEN_FAILURE;
    }
}

// Rises when ListedName records a new lossy name, since the same program path may lead elsewhere
// from then on.
uint64_t pathGeneration = 0;

// Bytes below 0x80 read the same in UTF-8 and CP932 here, so such names skip conversion. The cast
// matters where char is signed.
bool AsciiOnly(std::string_view text)
{
    for (char c : text)
        if (static_cast<unsigned char>(c) >= 0x80)
            return false;
    return true;
}

// Gives the CP932 form of a listed name and remembers the real one if characters were lost. The
// key is the lossy form decoded again, because that is what Win32PathToPosix holds when it asks
// MappedName.
std::string ListedName(const std::string& posixFolder, const std::string& utf8Name)
{
    if (AsciiOnly(utf8Name))
        return utf8Name;
    bool lossy = false;
    std::string cp932 = Utf8ToCp932(utf8Name, &lossy);
    if (lossy) {
        std::lock_guard<std::mutex> lock(namesMutex);
        // emplace leaves an existing entry alone, so listing a folder again does not raise
        // pathGeneration.
        if (ListedNames()[posixFolder].emplace(Cp932ToUtf8(cp932), utf8Name).second)
            ++pathGeneration;  // a path through this lossy form now means another entry
    }
    return cp932;
}

std::string ProgramTextToUtf8(std::string_view cp932)
{
    return AsciiOnly(cp932) ? std::string(cp932) : Cp932ToUtf8(cp932);
}

// The folder must be spelled as ListedName got it, with "/" for the root. Unknown names come back
// unchanged, and the result is a copy, so nothing refers into the map after the lock is released.
std::string MappedName(const std::string& posixFolder, std::string name)
{
    std::lock_guard<std::mutex> lock(namesMutex);
    auto& names = ListedNames();
    if (names.empty())
        return name;
    auto f = names.find(posixFolder);
    if (f == names.end())
        return name;
    auto n = f->second.find(name);
    return n == f->second.end() ? name : n->second;
}

// Looks for another spelling of the last component; the folders before it must already be right.
// *posixPath changes only when the result is true.
bool UseCaseVariant(std::string* posixPath)
{
    size_t slash = posixPath->find_last_of('/');
    if (slash == std::string::npos || slash + 1 >= posixPath->size())
        return false;
    std::string folder = slash == 0 ? std::string("/") : posixPath->substr(0, slash);
    std::string_view name = std::string_view(*posixPath).substr(slash + 1);
    DIR* dir = opendir(folder.c_str());
    if (!dir)
        return false;
    // Folds ASCII letters alone, so bytes of multi-byte UTF-8 characters must match exactly and
    // the locale has no say.
    auto fold = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; };
    std::string found;
    while (struct dirent* e = readdir(dir)) {
        std::string_view candidate = e->d_name;
        if (candidate.size() != name.size() || candidate == name)
            continue;
        bool same = true;
        for (size_t i = 0; i < name.size() && same; ++i)
            same = fold(candidate[i]) == fold(name[i]);
        if (same) {
            // Copied because d_name does not outlive closedir. If several names fit, the first in
            // directory order wins.
            found = candidate;
            break;
        }
    }
    closedir(dir);
    if (found.empty())
        return false;
    *posixPath = (slash == 0 ? std::string() : folder) + "/" + found;
    return true;
}

}  // namespace files

std::string Win32PathToPosix(const char* path)
{
    // Null or empty input gives an empty string; other input gives an absolute path of at least
    // "/".
    if (!path || !*path)
        return std::string();
    // Decode first: only then is every 0x5C byte a real backslash.
    std::string text = files::ProgramTextToUtf8(path);
    size_t i = 0;
    bool absolute = false;
    if (text.size() >= 2 && files::IsAsciiLetter(text[0]) && text[1] == ':') {
        i = 2;  // a drive letter names the root
        absolute = true;
    }
    if (i < text.size() && (text[i] == '\\' || text[i] == '/'))
        absolute = true;

    // The folder reached so far, "/a/b" ("" for the root).
    std::string result;
    // Appends the parts of a path to result, first for the current folder if needed, then for the
    // program's text. "C:\media\.\x\..\cdrom" ends as "/media/cdrom".
    auto appendParts = [&result](const std::string& from, const char* separators, bool mapped) {
        size_t i = 0;
        while (i < from.size()) {
            size_t end = from.find_first_of(separators, i);
            if (end == std::string::npos)
                end = from.size();
            std::string part = from.substr(i, end - i);
            i = end + 1;
            if (part.empty() || part == ".")
                continue;
            // "/a/b" is cut at its last slash to "/a". On an empty result find_last_of gives npos
            // and min keeps size 0, so ".." at the root stays there.
            if (part == "..") {
                // Resolved by name, as Windows resolves full path names.
                result.resize(std::min(result.size(), result.find_last_of('/')));
                continue;
            }
            // getcwd already returns real names, so only the program's own parts are mapped. Each
            // is looked up under the real folder reached so far, the key under which it was
            // listed.
            if (mapped)
                part = files::MappedName(result.empty() ? std::string("/") : result, std::move(part));
            result += '/';
            result += part;
        }
    };
    if (!absolute)
        appendParts(files::CurrentDirectory(), "/", false);
    appendParts(text.substr(i), "\\/", true);
    return result.empty() ? std::string("/") : result;
}

// The reverse way, which also records lossy names as it goes, so that the returned path can be
// turned back. Repeated and trailing slashes vanish.
std::string PosixPathToWin32(const std::string& posixPath)
{
    std::string out;
    std::string folder;
    bool absolute = !posixPath.empty() && posixPath[0] == '/';
    if (absolute)
        out.push_back('\\');
    size_t i = 0;
    bool first = true;
    while (i < posixPath.size()) {
        size_t end = posixPath.find('/', i);
        if (end == std::string::npos)
            end = posixPath.size();
        std::string part = posixPath.substr(i, end - i);
        i = end + 1;
        if (part.empty())
            continue;
        if (!first)
            out += "\\";
        first = false;
        out += files::ListedName(folder.empty() ? std::string(absolute ? "/" : "") : folder, part);
        // folder keeps the real UTF-8 names while out receives the CP932 ones; lossy parts here
        // would spoil the keys for the names below them.
        folder += (absolute || !folder.empty() ? "/" : "") + part;
    }
    return out;
}
