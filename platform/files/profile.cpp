// GetPrivateProfileStringA / WritePrivateProfileStringA: our own INI reader and writer with
// Windows' rules (names without regard to ASCII case, values trimmed, first match wins).
#include <algorithm>
#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <set>
#include <string>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "platform/text/codepage.h"
#include "platform/files/files_internal.h"
#include "platform/files/paths_internal.h"

namespace files {
namespace {

// format: lines "[Section]", "Key=Value" and anything else (comments, blanks) kept as is;
// read with LF or CRLF endings, written with CRLF.
struct IniFile {
    std::vector<std::string> lines;
    bool existed = false;
};


// Equal without regard to the case of ASCII letters; double-byte characters compare exactly.
bool SameName(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i) {
        unsigned char x = static_cast<unsigned char>(a[i]);
        unsigned char y = static_cast<unsigned char>(b[i]);
        if (IsCp932LeadByte(x)) {
            if (x != y || i + 1 >= a.size() || a[i + 1] != b[i + 1])
                return false;
            ++i;
            continue;
        }
        if (x >= 'A' && x <= 'Z')
            x = static_cast<unsigned char>(x + 32);
        if (y >= 'A' && y <= 'Z')
            y = static_cast<unsigned char>(y + 32);
        if (x != y)
            return false;
    }
    return true;
}

std::string_view Trim(std::string_view s)
{
    size_t b = 0, e = s.size();
    while (b < e && (s[b] == ' ' || s[b] == '\t'))
        ++b;
    while (e > b && (s[e - 1] == ' ' || s[e - 1] == '\t' || s[e - 1] == '\r'))
        --e;
    return s.substr(b, e - b);
}

// The section name of a "[name]" line, or false.
bool SectionOf(std::string_view line, std::string_view* name)
{
    std::string_view t = Trim(line);
    if (t.empty() || t[0] != '[')
        return false;
    t.remove_prefix(1);
    size_t close = t.find(']');
    *name = Trim(close == std::string_view::npos ? t : t.substr(0, close));
    return true;
}

// The key and value of a "key=value" line, or false.
bool KeyOf(std::string_view line, std::string_view* key, std::string_view* value)
{
    size_t eq = line.find('=');
    if (eq == std::string_view::npos)
        return false;
    std::string_view k = Trim(line.substr(0, eq));
    if (!k.empty() && k[0] == ';')
        return false;  // a comment
    *key = k;
    *value = Trim(line.substr(eq + 1));
    return true;
}

// The folder part of a POSIX path ("." for a bare name).
std::string FolderOf(const std::string& posixPath)
{
    size_t slash = posixPath.find_last_of('/');
    return slash == std::string::npos ? "." : posixPath.substr(0, std::max<size_t>(1, slash));
}

// The file a profile path stands for: a linked settings file is written where the link points.
std::string ProfileTarget(const std::string& posixPath)
{
    char resolved[PATH_MAX];
    if (realpath(posixPath.c_str(), resolved))
        return resolved;
    return posixPath;
}

// format: a new profile text is written to "<file>.XXXXXX" (six letters or digits, as
// mkostemp makes them) beside the file, held with an exclusive flock until it has been
// renamed into place.
bool IsTemporaryName(const std::string& name, const std::string& fileName)
{
    if (name.size() != fileName.size() + 7 || name.compare(0, fileName.size(), fileName) != 0 ||
        name[fileName.size()] != '.')
        return false;
    for (size_t i = fileName.size() + 1; i < name.size(); ++i)
        if (!std::isalnum(static_cast<unsigned char>(name[i])))
            return false;
    return true;
}

// True when the path still names the file open as fd.
bool StillNamed(int dirFd, const char* name, int fd)
{
    struct stat byName, byFd;
    return fstatat(dirFd, name, &byName, AT_SYMLINK_NOFOLLOW) == 0 && fstat(fd, &byFd) == 0 &&
           byName.st_dev == byFd.st_dev && byName.st_ino == byFd.st_ino;
}

// Removes the temporary files of the profile file that no living writer holds: a process
// killed between writing one and renaming it left it behind. Done once per file and process.
void RemoveStaleTemporaries(const std::string& posixPath)
{
    static std::set<std::string>& cleaned = *new std::set<std::string>;
    std::string target = ProfileTarget(posixPath);
    if (!cleaned.insert(target).second)
        return;
    size_t slash = target.find_last_of('/');
    std::string fileName = slash == std::string::npos ? target : target.substr(slash + 1);
    DIR* dir = opendir(FolderOf(target).c_str());
    if (!dir)
        return;
    int dirFd = dirfd(dir);
    while (dirent* entry = readdir(dir)) {
        if (!IsTemporaryName(entry->d_name, fileName))
            continue;
        int fd = openat(dirFd, entry->d_name, O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
        if (fd < 0)
            continue;
        struct stat st;
        if (flock(fd, LOCK_EX | LOCK_NB) == 0 && fstat(fd, &st) == 0 && S_ISREG(st.st_mode) &&
            StillNamed(dirFd, entry->d_name, fd))
            unlinkat(dirFd, entry->d_name, 0);
        close(fd);
    }
    closedir(dir);
}

void SyncFolderOf(const std::string& posixPath)
{
    int fd = open(FolderOf(posixPath).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        fsync(fd);
        close(fd);
    }
}

// Creates the temporary file for target and locks it; -1 with errno set on failure.
int CreateTemporary(const std::string& target, std::string* temp)
{
    for (int attempt = 0; attempt < 4; ++attempt) {
        *temp = target + ".XXXXXX";
        int fd = mkostemp(temp->data(), O_CLOEXEC);
        if (fd < 0)
            return -1;
        // Another process's clean-up may take a file not locked yet for a dead writer's and
        // remove it: then another name is tried.
        if (flock(fd, LOCK_EX) == 0 && StillNamed(AT_FDCWD, temp->c_str(), fd))
            return fd;
        close(fd);
    }
    errno = EBUSY;
    return -1;
}

bool LoadIni(const std::string& posix, IniFile* ini)
{
    RemoveStaleTemporaries(posix);
    int fd = open(posix.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        if (errno == ENOENT)
            return true;
        return Fail(ErrorFromErrno(errno, posix));
    }
    ini->existed = true;
    std::string text;
    char block[8192];
    for (;;) {
        ssize_t n = read(fd, block, sizeof block);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            int err = errno;
            close(fd);
            return Fail(ErrorFromErrno(err, posix));
        }
        if (n == 0)
            break;
        text.append(block, static_cast<size_t>(n));
    }
    close(fd);
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos)
            end = text.size();
        std::string line = text.substr(start, end - start);
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        ini->lines.push_back(std::move(line));
        start = end + 1;
    }
    return true;
}

// Writes the lines to a new file beside the old one and puts it in place in one rename, the
// new file synced before and its folder after, so a crash leaves the old file or the new one.
bool SaveIni(const std::string& posixPath, const IniFile& ini)
{
    std::string target = ini.existed ? ProfileTarget(posixPath) : posixPath;
    struct stat st;
    mode_t mode;
    if (stat(target.c_str(), &st) == 0) {
        if (!(st.st_mode & S_IWUSR))
            return Fail(ERROR_ACCESS_DENIED);  // a read-only file is not written, as on Windows
        mode = st.st_mode & 07777;
    } else {
        mode_t mask = umask(0);
        umask(mask);
        mode = 0666 & ~mask;
    }
    std::string temp;
    int fd = CreateTemporary(target, &temp);
    if (fd < 0)
        return Fail(ErrorFromErrno(errno, target));
    std::string text;
    for (const std::string& line : ini.lines)
        text += line + "\r\n";
    size_t written;
    bool ok = WriteAll(fd, text.data(), text.size(), 0, &written);
    int err = ok ? 0 : errno;
    if (ok && (fchmod(fd, mode) != 0 || fsync(fd) != 0)) {
        ok = false;
        err = errno;
    }
    // The lock is held until the rename is done, so no clean-up takes the file for a dead one.
    if (ok && rename(temp.c_str(), target.c_str()) != 0) {
        ok = false;
        err = errno;
    }
    if (!ok) {
        unlink(temp.c_str());
        close(fd);
        return Fail(ErrorFromErrno(err, target));
    }
    ++changeCount;  // a stat a listing took of the old file no longer holds
    SyncFolderOf(target);
    close(fd);
    return true;
}

// Index of the first "[app]" line, or -1.
long FindSection(const IniFile& ini, std::string_view app)
{
    for (size_t i = 0; i < ini.lines.size(); ++i) {
        std::string_view name;
        if (SectionOf(ini.lines[i], &name) && SameName(name, app))
            return static_cast<long>(i);
    }
    return -1;
}

// One past the section's last line (the next header or the end).
size_t SectionEnd(const IniFile& ini, long header)
{
    size_t i = static_cast<size_t>(header) + 1;
    std::string_view name;
    while (i < ini.lines.size() && !SectionOf(ini.lines[i], &name))
        ++i;
    return i;
}

// Copies a value with Windows' truncation: at most size - 1 bytes and a zero.
DWORD CopyValue(std::string_view value, LPSTR out, DWORD size)
{
    size_t n = value.size() < size ? value.size() : size - 1;
    std::memcpy(out, value.data(), n);
    out[n] = '\0';
    return static_cast<DWORD>(n);
}

// Copies names as "a\0b\0\0"; a list that does not fit is cut, ends with two zeros and
// counts size - 2.
DWORD CopyList(const std::vector<std::string_view>& names, LPSTR out, DWORD size)
{
    if (size == 1) {
        out[0] = '\0';
        return 0;
    }
    size_t at = 0;
    for (std::string_view name : names) {
        if (at + name.size() + 1 > size - 1) {
            size_t room = size - 2 > at ? size - 2 - at : 0;
            std::memcpy(out + at, name.data(), room);
            out[size - 2] = '\0';
            out[size - 1] = '\0';
            return size - 2;
        }
        std::memcpy(out + at, name.data(), name.size());
        at += name.size();
        out[at++] = '\0';
    }
    out[at] = '\0';
    if (at == 0 && size >= 2)
        out[1] = '\0';
    return static_cast<DWORD>(at);
}

std::string_view Unquoted(std::string_view v)
{
    if (v.size() >= 2 && (v.front() == '"' || v.front() == '\'') && v.back() == v.front())
        return v.substr(1, v.size() - 2);
    return v;
}

}  // namespace
}  // namespace files

using namespace files;

DWORD GetPrivateProfileStringA(LPCSTR lpAppName, LPCSTR lpKeyName, LPCSTR lpDefault,
                               LPSTR lpReturnedString, DWORD nSize, LPCSTR lpFileName)
{
    if (!lpReturnedString || nSize == 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    lpReturnedString[0] = '\0';
    if (faultsArmed && FaultHits("GetPrivateProfileStringA", lpFileName ? lpFileName : ""))
        return 0;
    std::string_view fallback = Trim(lpDefault ? lpDefault : "");
    std::string posix = lpFileName ? Win32PathToPosix(lpFileName) : std::string();
    IniFile ini;
    if (posix.empty() || !LoadIni(posix, &ini)) {
        if (posix.empty())
            SetLastError(ERROR_FILE_NOT_FOUND);
        return lpAppName && lpKeyName ? CopyValue(fallback, lpReturnedString, nSize)
                                      : CopyList({}, lpReturnedString, nSize);
    }
    SetLastError(ini.existed ? ERROR_SUCCESS : ERROR_FILE_NOT_FOUND);

    if (!lpAppName) {
        std::vector<std::string_view> names;
        for (const std::string& line : ini.lines) {
            std::string_view name;
            if (SectionOf(line, &name))
                names.push_back(name);
        }
        return CopyList(names, lpReturnedString, nSize);
    }
    long header = FindSection(ini, Trim(lpAppName));
    if (!lpKeyName) {
        std::vector<std::string_view> keys;
        if (header >= 0) {
            size_t end = SectionEnd(ini, header);
            for (size_t i = static_cast<size_t>(header) + 1; i < end; ++i) {
                std::string_view key, value;
                if (KeyOf(ini.lines[i], &key, &value))
                    keys.push_back(key);
            }
        }
        return CopyList(keys, lpReturnedString, nSize);
    }
    if (header >= 0) {
        std::string_view wanted = Trim(lpKeyName);
        size_t end = SectionEnd(ini, header);
        for (size_t i = static_cast<size_t>(header) + 1; i < end; ++i) {
            std::string_view key, value;
            if (KeyOf(ini.lines[i], &key, &value) && SameName(key, wanted))
                return CopyValue(Unquoted(value), lpReturnedString, nSize);
        }
    }
    return CopyValue(fallback, lpReturnedString, nSize);
}

BOOL WritePrivateProfileStringA(LPCSTR lpAppName, LPCSTR lpKeyName, LPCSTR lpString,
                                LPCSTR lpFileName)
{
    if (!lpAppName) {
        // All three null only flushes a cache, which this layer does not keep.
        if (!lpKeyName && !lpString)
            return TRUE;
        return Fail(ERROR_INVALID_PARAMETER);
    }
    if (faultsArmed && FaultHits("WritePrivateProfileStringA", lpFileName ? lpFileName : ""))
        return FALSE;
    std::string posix;
    if (!lpFileName || (posix = Win32PathToPosix(lpFileName)).empty())
        return Fail(ERROR_PATH_NOT_FOUND);
    IniFile ini;
    if (!LoadIni(posix, &ini))
        return FALSE;
    std::string_view app = Trim(lpAppName);
    long header = FindSection(ini, app);

    if (!lpKeyName) {
        if (header < 0)
            return TRUE;
        size_t end = SectionEnd(ini, header);
        ini.lines.erase(ini.lines.begin() + header, ini.lines.begin() + static_cast<long>(end));
        return SaveIni(posix, ini) ? TRUE : FALSE;
    }
    std::string_view wanted = Trim(lpKeyName);
    long found = -1;
    size_t insertAt = 0;
    if (header >= 0) {
        size_t end = SectionEnd(ini, header);
        insertAt = static_cast<size_t>(header) + 1;
        for (size_t i = static_cast<size_t>(header) + 1; i < end; ++i) {
            std::string_view key, value;
            if (KeyOf(ini.lines[i], &key, &value)) {
                if (found < 0 && SameName(key, wanted))
                    found = static_cast<long>(i);
                insertAt = i + 1;
            }
        }
    }
    if (!lpString) {
        if (found < 0)
            return TRUE;
        ini.lines.erase(ini.lines.begin() + found);
        return SaveIni(posix, ini) ? TRUE : FALSE;
    }
    std::string line = std::string(wanted) + "=" + lpString;
    if (found >= 0) {
        // The key keeps the spelling the file gave it.
        std::string_view key, value;
        KeyOf(ini.lines[static_cast<size_t>(found)], &key, &value);
        ini.lines[static_cast<size_t>(found)] = std::string(key) + "=" + lpString;
    } else if (header >= 0) {
        ini.lines.insert(ini.lines.begin() + static_cast<long>(insertAt), line);
    } else {
        // Appended piece by piece: GCC 12 at -O3 reads "[" + text + "]" as an overlapping copy.
        std::string section = "[";
        section += app;
        section += ']';
        ini.lines.push_back(section);
        ini.lines.push_back(line);
    }
    return SaveIni(posix, ini) ? TRUE : FALSE;
}
