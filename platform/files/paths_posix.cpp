// The program's paths ("\media\cdrom", CP932) against POSIX ones ("/media/cdrom", UTF-8),
// the listed form of each POSIX name, and stat results as Win32 sees them.
#include "platform/files/paths_internal.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <QString>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>
#include <unordered_map>
#include <vector>

#include "platform/text/codepage.h"
#include "platform/files/files_internal.h"

namespace files {
namespace {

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
    size_t slash = posixPath.find_last_of('/');
    if (slash == std::string::npos || slash == 0)
        return "/";
    return posixPath.substr(0, slash);
}

uint64_t ToFileTimeTicks(int64_t seconds, uint32_t nanoseconds)
{
    // FILETIME: 100 ns ticks since 1601-01-01 UTC; 11644473600 s lie between 1601 and 1970.
    int64_t s = seconds + 11644473600LL;
    if (s < 0)
        return 0;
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

bool FromStatx(const struct statx& sx, FileStat* out)
{
    out->mode = sx.stx_mode;
    out->size = sx.stx_size;
    out->links = sx.stx_nlink;
    out->device = (static_cast<uint64_t>(sx.stx_dev_major) << 32) | sx.stx_dev_minor;
    out->inode = sx.stx_ino;
    out->access = MakeFileTime(sx.stx_atime.tv_sec, sx.stx_atime.tv_nsec);
    out->write = MakeFileTime(sx.stx_mtime.tv_sec, sx.stx_mtime.tv_nsec);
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

bool StatPath(ResolvedPath* where, FileStat* st)
{
    if (StatNoFollow(where->dirFd, where->AtPath(), st))
        return true;
    int err = errno;
    if (err == ENOENT && UseCaseVariant(&where->Posix())) {
        where->UseFullPath();
        if (StatNoFollow(AT_FDCWD, where->posix.c_str(), st))
            return true;
    }
    errno = err;
    return false;
}

std::string_view LastComponent(std::string_view posixPath)
{
    const void* slash = memrchr(posixPath.data(), '/', posixPath.size());
    if (!slash)
        return posixPath;
    size_t after = static_cast<size_t>(static_cast<const char*>(slash) - posixPath.data()) + 1;
    return posixPath.substr(after);
}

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

DWORD ErrorFromErrno(int err, const std::string& posixPath)
{
    switch (err) {
    case 0:
        return ERROR_SUCCESS;
    case ENOENT: {
        struct stat st;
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

uint64_t pathGeneration = 0;

bool AsciiOnly(std::string_view text)
{
    for (char c : text)
        if (static_cast<unsigned char>(c) >= 0x80)
            return false;
    return true;
}

// Names as the program sees them.
//
// Every POSIX name is listed in the escaped CP932 form of ListedCp932Name (codepage.h): a
// pure function of the name, unique within its folder and decoded back by UnescapeName to
// exactly that name, so nothing is remembered between calls and nothing goes stale when
// another disc is put in or a file is renamed.
//
// One exception makes names written by systems that store them decomposed (デ as テ and a
// combining sound mark) readable and searchable: a name that needs escapes and is not in
// canonical composition (NFC) is listed in the form of its composed name, as long as that
// form stands for this entry alone:
//   - no entry of the folder has the composed name itself (else each keeps its own form);
//   - of the entries that compose to it, this is the one a lookup of the composed name
//     finds (FindVariant): the canonical decomposition (NFD) of the composed name if the
//     folder has it, else the first in the folder's order.
// A name that CP932 holds as it is (Å U+212B, a compatibility ideograph) is never composed.
// Opening a composed form finds the real entry through UseCaseVariant. Invalid UTF-8 is
// never composed.

namespace {

std::string Normalized(std::string_view utf8, QString::NormalizationForm form)
{
    return QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size())).normalized(form).toStdString();
}

std::string JoinPosix(const std::string& folder, std::string_view name)
{
    std::string path = folder == "/" ? std::string() : folder;
    path += '/';
    path += name;
    return path;
}

bool EntryExists(int dirFd, const std::string& folder, const std::string& name)
{
    struct stat st;
    std::string path = dirFd == AT_FDCWD ? JoinPosix(folder, name) : name;
    return fstatat(dirFd, path.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0;
}

char FoldAscii(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; }

// The composed form of a directory entry's name; "" when it has none of its own (ASCII,
// invalid UTF-8, or already composed).
std::string ComposedOrEmpty(std::string_view name)
{
    if (AsciiOnly(name) || !IsValidUtf8(name))
        return std::string();
    std::string composed = Normalized(name, QString::NormalizationForm_C);
    return composed == name ? std::string() : composed;
}

std::string FoldedAscii(std::string_view name)
{
    std::string folded(name);
    for (char& c : folded)
        c = FoldAscii(c);
    return folded;
}

// The names of the folder FindVariant looked in last, by what a missing name may stand for,
// each with the first entry in the folder's order: a merge or a move that looks up thousands
// of missing names in one data folder reads it once, not once a name. It holds while the
// folder's change and modification times are the ones it was read at; the layer's own
// creations there are added and keep it (NoteEntryCreated), its removals drop it
// (NoteEntryRemoved). An entry another process makes within the same clock tick as one of
// ours may be missed by a lookup in other letter case until the folder changes again.
struct VariantIndex {
    bool valid = false;
    std::string folder;
    dev_t device = 0;
    ino_t inode = 0;
    timespec changed{};
    timespec modified{};
    std::unordered_map<std::string, std::string> byComposed;  // composed form -> entry
    std::unordered_map<std::string, std::string> byFolded;    // folded name or composed form -> entry
};

VariantIndex& Variants()
{
    static VariantIndex index;
    return index;
}

bool SameTime(const timespec& a, const timespec& b) { return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec; }

bool IndexStillHolds(const VariantIndex& index, const struct stat& st)
{
    return index.device == st.st_dev && index.inode == st.st_ino && SameTime(index.changed, st.st_ctim) &&
           SameTime(index.modified, st.st_mtim);
}

void TakeSnapshot(VariantIndex& index, const struct stat& st)
{
    index.device = st.st_dev;
    index.inode = st.st_ino;
    index.changed = st.st_ctim;
    index.modified = st.st_mtim;
}

void IndexName(VariantIndex& index, std::string_view candidate)
{
    std::string composed = ComposedOrEmpty(candidate);
    if (!composed.empty())
        index.byComposed.emplace(composed, candidate);
    index.byFolded.emplace(FoldedAscii(candidate), candidate);
    if (!composed.empty())
        index.byFolded.emplace(FoldedAscii(composed), candidate);
}

// The folder's index, read anew unless the one kept still holds; null when it cannot be read.
// The folder's times are taken before its names, so a change while it is read shows next time.
const VariantIndex* FolderVariants(const std::string& folder)
{
    VariantIndex& index = Variants();
    struct stat st;
    if (stat(folder.c_str(), &st) != 0)
        return nullptr;
    if (index.valid && index.folder == folder && IndexStillHolds(index, st))
        return &index;
    index.valid = false;
    index.byComposed.clear();
    index.byFolded.clear();
    DIR* dir = opendir(folder.c_str());
    if (!dir)
        return nullptr;
    while (struct dirent* e = readdir(dir))
        IndexName(index, e->d_name);
    closedir(dir);
    index.folder = folder;
    TakeSnapshot(index, st);
    index.valid = true;
    return &index;
}

// Which entry of folder stands for `name` when no entry has that name exactly: the canonical
// decomposition of name; else the first entry whose composed form is name; else the first
// that differs from name, or whose composed form differs from it, in ASCII letter case only
// (Windows compares names so). "" when none does. `name` is missing from folder.
std::string FindVariant(const std::string& folder, const std::string& name)
{
    if (!AsciiOnly(name) && IsValidUtf8(name)) {
        std::string decomposed = Normalized(name, QString::NormalizationForm_D);
        if (decomposed != name && EntryExists(AT_FDCWD, folder, decomposed))
            return decomposed;
    }
    const VariantIndex* index = FolderVariants(folder);
    if (!index)
        return std::string();
    auto composed = index->byComposed.find(name);
    if (composed != index->byComposed.end() && composed->second != name)
        return composed->second;
    auto folded = index->byFolded.find(FoldedAscii(name));
    return folded != index->byFolded.end() && folded->second != name ? folded->second : std::string();
}

// Whether the composed name `composed` of `name` (an entry of folder) may list it.
bool ComposedFormIsOurs(int dirFd, const std::string& folder, const std::string& name,
                        const std::string& composed)
{
    if (EntryExists(dirFd, folder, composed))
        return false;
    std::string decomposed = Normalized(composed, QString::NormalizationForm_D);
    if (decomposed == name)
        return true;
    if (decomposed != composed && EntryExists(dirFd, folder, decomposed))
        return false;
    // Rare: a partly decomposed name. The first entry that composes alike takes the form.
    DIR* dir = opendir(folder.c_str());
    if (!dir)
        return false;
    bool ours = false;
    while (struct dirent* e = readdir(dir)) {
        if (ComposedOrEmpty(e->d_name) == composed) {
            ours = name == e->d_name;
            break;
        }
    }
    closedir(dir);
    return ours;
}

}  // namespace

std::string ListedName(const std::string& posixFolder, const std::string& utf8Name, int dirFd)
{
    if (AsciiOnly(utf8Name) && utf8Name.find('\\') == std::string::npos)
        return utf8Name;
    bool escaped = false;
    std::string listed = ListedCp932Name(utf8Name, &escaped);
    if (!escaped)
        return listed;
    std::string composed = ComposedOrEmpty(utf8Name);
    if (composed.empty() || !ComposedFormIsOurs(dirFd, posixFolder, utf8Name, composed))
        return listed;
    return ListedCp932Name(composed);
}

std::string ProgramTextToUtf8(std::string_view cp932)
{
    return AsciiOnly(cp932) ? std::string(cp932) : Cp932ToUtf8(cp932);
}

std::string RealName(std::string_view nameText)
{
    return AsciiOnly(nameText) ? std::string(nameText) : UnescapeName(nameText);
}

void NoteEntryCreated(const std::string& posixPath)
{
    VariantIndex& index = Variants();
    if (!index.valid || index.folder != ParentOf(posixPath))
        return;
    struct stat st;
    if (stat(index.folder.c_str(), &st) != 0) {
        index.valid = false;
        return;
    }
    IndexName(index, std::string_view(posixPath).substr(posixPath.find_last_of('/') + 1));
    TakeSnapshot(index, st);
}

void NoteEntryRemoved(const std::string& posixPath)
{
    VariantIndex& index = Variants();
    if (index.valid && index.folder == ParentOf(posixPath))
        index.valid = false;
}

bool UseCaseVariant(std::string* posixPath)
{
    size_t slash = posixPath->find_last_of('/');
    if (slash == std::string::npos || slash + 1 >= posixPath->size())
        return false;
    std::string folder = slash == 0 ? std::string("/") : posixPath->substr(0, slash);
    std::string name = posixPath->substr(slash + 1);
    std::string found = FindVariant(folder, name);
    if (found.empty()) {
        // A folder on the way may itself be named in another form: find it first.
        struct stat st;
        if (stat(folder.c_str(), &st) == 0 || errno != ENOENT || !UseCaseVariant(&folder))
            return false;
        found = EntryExists(AT_FDCWD, folder, name) ? name : FindVariant(folder, name);
        if (found.empty())
            return false;
    }
    *posixPath = JoinPosix(folder, found);
    return true;
}

}  // namespace files

std::string Win32PathToPosix(const char* path)
{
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
    auto appendParts = [&result](const std::string& from, const char* separators, bool mapped) {
        size_t at = 0;
        while (at < from.size()) {
            size_t end = from.find_first_of(separators, at);
            if (end == std::string::npos)
                end = from.size();
            std::string part = from.substr(at, end - at);
            at = end + 1;
            if (part.empty() || part == ".")
                continue;
            if (part == "..") {
                // Resolved by name, as Windows resolves full path names.
                result.resize(std::min(result.size(), result.find_last_of('/')));
                continue;
            }
            if (mapped)
                part = files::RealName(part);
            result += '/';
            result += part;
        }
    };
    if (!absolute)
        appendParts(files::CurrentDirectory(), "/", false);
    appendParts(text.substr(i), "\\/", true);
    return result.empty() ? std::string("/") : result;
}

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
        out += files::ListedName(folder.empty() ? std::string(absolute ? "/" : ".") : folder, part);
        folder += (absolute || !folder.empty() ? "/" : "") + part;
    }
    return out;
}
