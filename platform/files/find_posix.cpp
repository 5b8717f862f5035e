// FindFirstFileA/FindNextFileA/FindClose over opendir/readdir, with Windows' wildcards,
// "." and ".." first, and every name in its listed form (ListedName), which leads back to it.
#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>
#include <vector>

#include "platform/text/codepage.h"
#include "platform/files/files_internal.h"
#include "platform/files/paths_internal.h"

namespace files {
namespace {

constexpr DWORD ReparseTagSymlink = 0xA000000Cu;

struct FindObject;

// The open folder listings, newest last (a scan holds one per folder level).
std::vector<FindObject*>& OpenListings()
{
    static auto* listings = new std::vector<FindObject*>;
    return *listings;
}

// The coarse monotonic clock: the time of the kernel's last tick, read without asking the
// hardware, so that stamping every listed entry costs next to nothing.
int64_t CoarseNs()
{
    timespec t = {};
    clock_gettime(CLOCK_MONOTONIC_COARSE, &t);
    return static_cast<int64_t>(t.tv_sec) * 1000000000 + t.tv_nsec;
}

// How far the coarse clock may lag the time: one tick.
int64_t CoarseTickNs()
{
    static const int64_t tick = [] {
        timespec t = {};
        if (clock_getres(CLOCK_MONOTONIC_COARSE, &t) != 0)
            return ListedStatLifetimeNs + 1;  // unknown: a listed entry never serves
        return static_cast<int64_t>(t.tv_sec) * 1000000000 + t.tv_nsec;
    }();
    return tick;
}

// The entry a listing gave last, with the stat it took of it and, for a regular file, the
// descriptor it was taken through: a walk of a folder asks for the attributes of each entry
// right after it is listed, then opens it (see TakeListedStat, TakeListedFile).
struct ListedEntry {
    const FindObject* listing = nullptr;
    int dirFd = -1;          // the listing's folder; -1: no entry
    std::string name;        // the entry's POSIX name in it (kept, so its buffer is reused)
    bool plainName = false;  // ASCII without "\": the program's name of it is these bytes
    FileStat st;
    bool statGiven = false;
    int fd = -1;             // open for reading, as OpenPath opens a file for GENERIC_READ
    uint64_t changes = 0;    // changeCount when st was taken
    int64_t takenNs = 0;     // CoarseNs then

    void Clear()
    {
        if (fd >= 0)
            close(fd);
        fd = -1;
        dirFd = -1;
        listing = nullptr;
    }
    // Whether the program's path is the listing's folder text followed by the listed name.
    bool NamedBy(const char* winPath) const;
    // Whether `where` names this entry as it was listed a moment ago, nothing changed since:
    // the coarse clock, which lags by up to a tick, shows at most the lifetime less a tick.
    bool Names(const ResolvedPath& where) const
    {
        return dirFd >= 0 && where.dirFd == dirFd && changes == changeCount &&
               (where.listedEntry || std::strcmp(where.name, name.c_str()) == 0) &&
               CoarseNs() - takenNs + CoarseTickNs() <= ListedStatLifetimeNs;
    }
};

ListedEntry& LastListed()
{
    static auto* entry = new ListedEntry;
    return *entry;
}

// The stat of a regular file named in a listing's folder, taken through a descriptor opened
// for reading, which is kept in *fd for the open that usually follows: one path lookup for
// both. Other kinds are never opened (a device may act on an open), nor is a file that
// cannot be opened for reading: their stat is taken by name.
bool StatEntry(int dirFd, const struct dirent* e, FileStat* st, int* fd)
{
    *fd = -1;
    if (e->d_type == DT_REG) {
        int opened = openat(dirFd, e->d_name, ReadOpenFlags);
        if (opened >= 0) {
            if (StatDescriptor(opened, st) && S_ISREG(st->mode)) {
                *fd = opened;
                return true;
            }
            close(opened);
        }
    }
    return StatNoFollow(dirFd, e->d_name, st);
}

struct FindObject : HandleObject {
    FindObject() : HandleObject(HandleKind::Find) { OpenListings().push_back(this); }
    ~FindObject() override
    {
        auto& listings = OpenListings();
        listings.erase(std::find(listings.begin(), listings.end(), this));
        if (dir) {
            if (LastListed().dirFd == dirfd(dir))
                LastListed().Clear();  // the descriptor's number may name another folder next
            closedir(dir);
        }
    }
    DIR* dir = nullptr;
    // Why the listing broke off before its end (an entry that cannot be looked at, a folder
    // that cannot be read on), or 0 when it has not.
    DWORD brokenError = 0;
    std::string folder;      // POSIX, absolute
    std::string winPattern;  // as the program gave it (fault rules match on it)
    std::u32string pattern;  // code points, "*" for every name
    int stage = 0;           // 0: ".", 1: "..", 2: the folder's own entries
    bool single = false;     // a name without wildcards: one entry, already given

    // For paths of entries of this folder (see ResolveProgramPath): the program's text of
    // the folder up to and including a separator, that text decoded, and the pathGeneration
    // at which `folder` was resolved. Empty childPrefix: the folder was named relatively.
    std::string childPrefix;
    std::string childPrefixText;
    bool childPrefixAscii = false;  // childPrefix holds no byte above 0x7F
    // childPrefix decodes to childPrefixText and ends on a separator of its own, so any name
    // after it decodes on its own: the prefix text followed by an ASCII name is that name.
    bool childPrefixSelfContained = false;
    bool matchesAll = false;  // "*" or "*.*"
    uint64_t generation = 0;
};

bool ListedEntry::NamedBy(const char* winPath) const
{
    if (dirFd < 0 || !plainName || !listing->childPrefixSelfContained || listing->generation != pathGeneration)
        return false;
    const std::string& prefix = listing->childPrefix;
    return std::strncmp(winPath, prefix.data(), prefix.size()) == 0 &&
           std::strcmp(winPath + prefix.size(), name.c_str()) == 0;
}

// The code points of a name; a byte that is not part of valid UTF-8 counts as one character
// of its own (a value no valid character has), so "?" takes it and the rest stays aligned.
std::u32string CodePoints(const std::string& utf8)
{
    std::u32string out;
    for (size_t i = 0; i < utf8.size();) {
        size_t start = i;
        char32_t cp = NextUtf8(utf8, &i);
        out.push_back(cp == InvalidUtf8 ? 0xDC00 + static_cast<unsigned char>(utf8[start]) : cp);
    }
    return out;
}

char32_t Fold(char32_t c) { return c >= 'A' && c <= 'Z' ? c + 32 : c; }

bool Glob(const char32_t* p, const char32_t* pEnd, const char32_t* n, const char32_t* nEnd)
{
    const char32_t* starP = nullptr;
    const char32_t* starN = nullptr;
    while (n < nEnd) {
        if (p < pEnd && (*p == U'?' || Fold(*p) == Fold(*n))) {
            ++p;
            ++n;
        } else if (p < pEnd && *p == U'*') {
            starP = ++p;
            starN = n;
        } else if (starP) {
            p = starP;
            n = ++starN;
        } else {
            return false;
        }
    }
    while (p < pEnd && *p == U'*')
        ++p;
    return p == pEnd;
}

bool MatchesEveryName(const std::u32string& pattern) { return pattern == U"*" || pattern == U"*.*"; }

// Windows' reading of a pattern: "*" and "*.*" take every name; "x.*" also takes "x";
// "x." takes the names without a dot that "x" takes.
bool Matches(const std::u32string& pattern, const std::string& utf8Name)
{
    if (MatchesEveryName(pattern))
        return true;
    std::u32string name = CodePoints(utf8Name);
    if (Glob(pattern.data(), pattern.data() + pattern.size(), name.data(), name.data() + name.size()))
        return true;
    if (pattern.size() >= 2 && pattern.compare(pattern.size() - 2, 2, U".*") == 0 &&
        name.find(U'.') == std::u32string::npos)
        return Glob(pattern.data(), pattern.data() + pattern.size() - 2, name.data(), name.data() + name.size());
    if (pattern.size() >= 2 && pattern.back() == U'.' && name.find(U'.') == std::u32string::npos)
        return Glob(pattern.data(), pattern.data() + pattern.size() - 1, name.data(), name.data() + name.size());
    return false;
}

void FillData(const FileStat& st, std::string_view listedName, std::string_view realName,
              WIN32_FIND_DATAA* data)
{
    std::memset(data, 0, sizeof *data);
    data->dwFileAttributes = AttributesOf(st, realName);
    data->ftCreationTime = st.creation;
    data->ftLastAccessTime = st.access;
    data->ftLastWriteTime = st.write;
    if (!S_ISDIR(st.mode)) {
        data->nFileSizeHigh = static_cast<DWORD>(st.size >> 32);
        data->nFileSizeLow = static_cast<DWORD>(st.size & 0xFFFFFFFFu);
    }
    if (S_ISLNK(st.mode))
        data->dwReserved0 = ReparseTagSymlink;
    size_t n = std::min<size_t>(listedName.size(), MAX_PATH - 1);
    std::memcpy(data->cFileName, listedName.data(), n);
}

// Whether a POSIX name is its own listed form: ASCII without a backslash (see ListedName).
bool PlainName(std::string_view name)
{
    // Eight bytes at a time: a byte with its top bit set, or a backslash (a zero byte once
    // backslashes are xored away), fails the word.
    constexpr uint64_t Ones = 0x0101010101010101ull;
    constexpr uint64_t Highs = 0x8080808080808080ull;
    size_t i = 0;
    for (; i + 8 <= name.size(); i += 8) {
        uint64_t word;
        std::memcpy(&word, name.data() + i, 8);
        uint64_t unslashed = word ^ (Ones * '\\');
        if ((word | ((unslashed - Ones) & ~unslashed)) & Highs)
            return false;
    }
    for (; i < name.size(); ++i)
        if (static_cast<unsigned char>(name[i]) >= 0x80 || name[i] == '\\')
            return false;
    return true;
}

// The next entry of the listing that matches, into data; false at the end.
bool NextEntry(FindObject* f, WIN32_FIND_DATAA* data)
{
    ListedEntry& listed = LastListed();
    listed.Clear();
    while (f->stage < 2) {
        const char* name = f->stage == 0 ? "." : "..";
        ++f->stage;
        if (!Matches(f->pattern, name))
            continue;
        FileStat st;
        bool ok = f->stage == 1 ? StatDescriptor(dirfd(f->dir), &st)
                                : StatNoFollow(dirfd(f->dir), "..", &st);
        if (!ok)
            continue;
        FillData(st, name, name, data);
        return true;
    }
    for (;;) {
        errno = 0;
        struct dirent* e = readdir(f->dir);
        if (!e) {
            if (errno != 0)
                f->brokenError = ErrorFromErrno(errno, f->folder);
            return false;
        }
        const char* name = e->d_name;
        if (name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0')))
            continue;
        if (!f->matchesAll && !Matches(f->pattern, name))
            continue;
        FileStat st;
        int fd;
        if (!StatEntry(dirfd(f->dir), e, &st, &fd)) {
            if (errno == ENOENT)
                continue;  // gone since it was listed
            // A folder that may be read but not searched names entries nobody can look at:
            // the listing ends there, and says so, rather than leave them out silently.
            f->brokenError = errno == EACCES || errno == EPERM ? ERROR_ACCESS_DENIED : ErrorFromErrno(errno, f->folder);
            return false;
        }
        listed.name.assign(name);
        listed.plainName = PlainName(listed.name);
        if (listed.plainName)
            FillData(st, listed.name, listed.name, data);  // listed as it is (ListedName)
        else
            FillData(st, ListedName(f->folder, listed.name, dirfd(f->dir)), listed.name, data);
        listed.st = st;
        listed.statGiven = false;
        listed.fd = fd;
        listed.changes = changeCount;
        listed.takenNs = CoarseNs();
        listed.dirFd = dirfd(f->dir);
        listed.listing = f;
        return true;
    }
}

// Splits a CP932 path at its last separator, stepping over double-byte characters so that
// a trail byte 0x5C is never taken for one. The folder keeps a lone leading separator.
void SplitLast(const std::string& path, std::string* folder, std::string* last)
{
    size_t cut = std::string::npos;
    for (size_t i = 0; i < path.size(); ++i) {
        unsigned char c = static_cast<unsigned char>(path[i]);
        if (IsCp932LeadByte(c)) {
            ++i;
            continue;
        }
        if (c == '\\' || c == '/')
            cut = i;
    }
    if (cut == std::string::npos) {
        if (path.size() >= 2 && path[1] == ':' && std::isalpha(static_cast<unsigned char>(path[0]))) {
            *folder = path.substr(0, 2);
            *last = path.substr(2);
        } else {
            folder->assign(1, '.');
            *last = path;
        }
        return;
    }
    *folder = cut == 0 ? path.substr(0, 1) : path.substr(0, cut);
    if (cut == 2 && path[1] == ':')
        *folder = path.substr(0, 3);
    *last = path.substr(cut + 1);
}

bool IsSeparator(char c) { return c == '\\' || c == '/'; }

// The listing whose folder directly holds the entry that winPath names, with the entry's
// name (UTF-8), or null. winPath must read, once decoded, as the listing's folder text
// followed by one name: then Win32PathToPosix would resolve it to that folder (the same
// text, resolved under the same pathGeneration) joined with that name.
FindObject* ListingHolding(const char* winPath, std::string* name)
{
    std::string_view path(winPath);
    for (auto it = OpenListings().rbegin(); it != OpenListings().rend(); ++it) {
        FindObject* f = *it;
        if (!f->dir || f->childPrefix.empty() || f->generation != pathGeneration ||
            path.size() <= f->childPrefix.size() || path.compare(0, f->childPrefix.size(), f->childPrefix) != 0)
            continue;
        // ASCII decodes to itself: the name is what follows the prefix. Otherwise a
        // double-byte character may take the prefix's last byte for its second one, so the
        // decoded text must read as the decoded prefix followed by the decoded name.
        // The path is ASCII exactly when the prefix (known once per listing) and the name are.
        std::string_view last = path.substr(f->childPrefix.size());
        std::string lastText;
        if (!f->childPrefixAscii || !AsciiOnly(last)) {
            lastText = ProgramTextToUtf8(last);
            if (ProgramTextToUtf8(path) != f->childPrefixText + lastText)
                return nullptr;
            last = lastText;
        }
        // A plain loop: find_first_of looks each byte up in the set with a call of its own.
        for (char c : last)
            if (c == '\\' || c == '/')
                return nullptr;
        if (last == "." || last == "..")
            return nullptr;
        name->assign(last);
        return f;
    }
    return nullptr;
}

// Notes, for ResolveProgramPath, how the program names entries of f's folder.
void RememberChildPrefix(FindObject* f, const std::string& folderWin)
{
    bool absolute = (!folderWin.empty() && IsSeparator(folderWin[0])) ||
                    (folderWin.size() >= 2 && folderWin[1] == ':' &&
                     std::isalpha(static_cast<unsigned char>(folderWin[0])));
    if (!absolute)
        return;  // relative to the current directory, which may change
    // Whether the folder text ends with a separator is told after decoding: a folder text
    // ending in 表 ends in the byte 0x5C, the second byte of 表.
    f->childPrefix = folderWin;
    f->childPrefixText = ProgramTextToUtf8(folderWin);
    f->childPrefixAscii = AsciiOnly(folderWin);
    if (!IsSeparator(f->childPrefixText.back())) {
        f->childPrefix.push_back('\\');
        f->childPrefixText.push_back('\\');
    }
    f->childPrefixSelfContained = f->childPrefixAscii || ProgramTextToUtf8(f->childPrefix) == f->childPrefixText;
    f->generation = pathGeneration;
}

}  // namespace

// A walk asks for each entry's attributes right after the listing gave it, and opens it
// next, so the listing's stat answers the one and its descriptor serves the other: the path
// is looked up once, not three times. It is the same entry: the path was found in the same
// open listing (whose folder descriptor still stands for the folder's path, see
// ResolveProgramPath) under the same name, and nothing the layer did since can have changed
// it (changeCount). What another program changes in the moment between is seen as if it
// came a moment later, after the call; so that a moment stays one, each serves only while
// it is fresh and only once.
bool TakeListedStat(const ResolvedPath& where, FileStat* st)
{
    ListedEntry& listed = LastListed();
    if (listed.statGiven || !listed.Names(where))
        return false;
    listed.statGiven = true;
    *st = listed.st;
    return true;
}

int TakeListedFile(const ResolvedPath& where, FileStat* st)
{
    ListedEntry& listed = LastListed();
    if (listed.fd < 0 || !listed.Names(where))
        return -1;
    int fd = listed.fd;
    listed.fd = -1;
    *st = listed.st;
    return fd;
}

std::string& ResolvedPath::Posix()
{
    if (posix.empty() && folder)
        AssignPosix(&posix);
    return posix;
}

void ResolvedPath::AssignPosix(std::string* out) const
{
    if (!posix.empty() || !folder) {
        *out = posix;
        return;
    }
    if (*folder == "/")
        out->clear();
    else
        out->assign(*folder);
    out->push_back('/');
    out->append(name);
}

void ResolveProgramPath(const char* winPath, ResolvedPath* r)
{
    // The descriptor of a listing's folder stands for the folder's path as long as no rename
    // or removal came between (pathGeneration); so an entry looked up in it is the one the
    // full path names, and the kernel is spared the walk along that path. A walk names the
    // entry just listed, as it was listed: that is told from the bytes alone.
    const ListedEntry& listed = LastListed();
    if (listed.NamedBy(winPath)) {
        r->dirFd = listed.dirFd;
        r->name = listed.name.c_str();
        r->folder = &listed.listing->folder;
        r->listedEntry = true;
        return;
    }
    std::string name;
    if (FindObject* f = ListingHolding(winPath, &name)) {
        r->decodedName = RealName(name);
        r->dirFd = dirfd(f->dir);
        r->name = r->decodedName.c_str();
        r->folder = &f->folder;
        return;
    }
    r->posix = Win32PathToPosix(winPath);
}

}  // namespace files

using namespace files;

HANDLE FindFirstFileA(LPCSTR lpFileName, LPWIN32_FIND_DATAA lpFindFileData)
{
    if (!lpFileName || !*lpFileName || !lpFindFileData) {
        SetLastError(lpFindFileData ? ERROR_PATH_NOT_FOUND : ERROR_INVALID_PARAMETER);
        return INVALID_HANDLE_VALUE;
    }
    if (faultsArmed && FaultHits("FindFirstFileA", lpFileName))
        return INVALID_HANDLE_VALUE;
    if (std::strlen(lpFileName) >= MAX_PATH) {
        SetLastError(ERROR_FILENAME_EXCED_RANGE);
        return INVALID_HANDLE_VALUE;
    }
    std::string folderWin, last;
    SplitLast(lpFileName, &folderWin, &last);
    if (last.empty()) {
        SetLastError(ERROR_FILE_NOT_FOUND);
        return INVALID_HANDLE_VALUE;
    }
    auto f = std::make_unique<FindObject>();
    f->folder = Win32PathToPosix(folderWin.c_str());
    f->winPattern = lpFileName;
    std::string lastUtf8 = RealName(ProgramTextToUtf8(last));
    f->pattern = CodePoints(lastUtf8);
    f->single = lastUtf8.find_first_of("*?") == std::string::npos;
    f->matchesAll = MatchesEveryName(f->pattern);
    if (!f->single)
        RememberChildPrefix(f.get(), folderWin);

    if (f->single) {
        // A plain name: that entry alone, in its listed form (the name given may be the
        // composed form of a decomposed entry, or differ from it in case).
        ResolvedPath where;
        where.posix = Win32PathToPosix(lpFileName);
        FileStat st;
        if (!StatPath(&where, &st)) {
            SetLastError(ErrorFromErrno(errno, where.posix));
            return INVALID_HANDLE_VALUE;
        }
        std::string realName(LastComponent(where.posix));
        std::string realFolder = where.posix.substr(0, where.posix.size() - realName.size());
        if (realFolder.size() > 1)
            realFolder.pop_back();  // the separator before the name
        FillData(st, ListedName(realFolder, realName), realName, lpFindFileData);
        return RegisterHandle(std::move(f));
    }

    int fd = open(f->folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0 && errno == ENOENT && UseCaseVariant(&f->folder))
        fd = open(f->folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        int err = errno;
        SetLastError(err == EACCES || err == EPERM ? ERROR_ACCESS_DENIED : ERROR_PATH_NOT_FOUND);
        return INVALID_HANDLE_VALUE;
    }
    f->dir = fdopendir(fd);
    if (!f->dir) {
        close(fd);
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return INVALID_HANDLE_VALUE;
    }
    if (!NextEntry(f.get(), lpFindFileData)) {
        SetLastError(f->brokenError ? f->brokenError : ERROR_FILE_NOT_FOUND);
        return INVALID_HANDLE_VALUE;
    }
    return RegisterHandle(std::move(f));
}

BOOL FindNextFileA(HANDLE hFindFile, LPWIN32_FIND_DATAA lpFindFileData)
{
    HandleObject* o = LookupHandle(hFindFile, HandleKind::Find);
    if (!o)
        return Fail(ERROR_INVALID_HANDLE);
    if (!lpFindFileData)
        return Fail(ERROR_INVALID_PARAMETER);
    FindObject* f = static_cast<FindObject*>(o);
    if (faultsArmed && FaultHits("FindNextFileA", f->winPattern))
        return FALSE;
    if (f->single || !NextEntry(f, lpFindFileData))
        return Fail(f->brokenError ? f->brokenError : ERROR_NO_MORE_FILES);
    return TRUE;
}

BOOL FindClose(HANDLE hFindFile)
{
    if (!ReleaseHandle(hFindFile, HandleKind::Find))
        return Fail(ERROR_INVALID_HANDLE);
    return TRUE;
}
