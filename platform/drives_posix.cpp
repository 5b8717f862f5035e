// Drives that hold no disc: an empty folder that is a mount point of the system's mount
// table or a mount folder under /media, /run/media or /mnt, with nothing mounted on it. Windows answers a drive
// without its disc "not ready"; on Linux such a folder exists all the same, empty, and
// reading it would register an empty disc.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <dirent.h>
#include <string>
#include <sys/stat.h>
#include <vector>

#include "platform/fault_injection.h"
#include "platform/files_internal.h"

namespace files {
namespace {

// The tables and the folder that stands for "/" where the mount folders are told; tests
// set them (SetMountTablesForTests).
struct MountTables {
    std::string fstab = "/etc/fstab";
    std::string mountinfo = "/proc/self/mountinfo";
    std::string root;  // "" for "/"
};

MountTables& Tables()
{
    static auto* tables = new MountTables;
    return *tables;
}

// A field of fstab or mountinfo with its octal escapes (\040 for a space) decoded.
std::string Unescaped(const std::string& field)
{
    std::string out;
    for (size_t i = 0; i < field.size(); ++i) {
        if (field[i] == '\\' && i + 3 < field.size() && field[i + 1] >= '0' && field[i + 1] <= '3' &&
            field[i + 2] >= '0' && field[i + 2] <= '7' && field[i + 3] >= '0' && field[i + 3] <= '7') {
            out.push_back(static_cast<char>((field[i + 1] - '0') * 64 + (field[i + 2] - '0') * 8 + (field[i + 3] - '0')));
            i += 3;
        } else {
            out.push_back(field[i]);
        }
    }
    return out;
}

// The path with every link on the way resolved; the part that does not exist is kept as
// it is, after the deepest folder that does.
std::string Resolved(const std::string& posixPath)
{
    std::string rest;
    std::string head = posixPath;
    for (;;) {
        if (char* real = realpath(head.c_str(), nullptr)) {
            std::string out = real;
            std::free(real);
            if (!rest.empty() && out != "/")
                out += rest;
            else if (!rest.empty())
                out = rest;
            return out;
        }
        size_t slash = head.find_last_of('/');
        if (slash == std::string::npos || head.size() <= 1)
            return posixPath;
        rest = head.substr(slash) + rest;
        head = slash == 0 ? "/" : head.substr(0, slash);
    }
}

// The mount points a table names, field `column` of each line (counted from 0); those
// that exist with their links resolved, as the kernel shows a mount. Comments and entries
// that are no folder ("none", "swap") are left out.
std::vector<std::string> MountPoints(const std::string& tablePath, size_t column, bool resolve)
{
    std::vector<std::string> points;
    FILE* table = std::fopen(tablePath.c_str(), "re");
    if (!table)
        return points;
    char* line = nullptr;
    size_t room = 0;
    while (getline(&line, &room, table) > 0) {
        std::vector<std::string> fields;
        std::string field;
        for (const char* c = line;; ++c) {
            if (*c == ' ' || *c == '\t' || *c == '\n' || *c == '\0') {
                if (!field.empty())
                    fields.push_back(std::move(field));
                field.clear();
                if (*c == '\0' || *c == '\n')
                    break;
            } else {
                field.push_back(*c);
            }
        }
        if (fields.size() <= column || fields[0][0] == '#')
            continue;
        std::string point = Unescaped(fields[column]);
        if (point.empty() || point[0] != '/')
            continue;
        while (point.size() > 1 && point.back() == '/')
            point.pop_back();
        points.push_back(resolve ? Resolved(point) : point);
    }
    std::free(line);
    std::fclose(table);
    return points;
}

// Whether path is folder or lies below it.
bool AtOrBelow(const std::string& path, const std::string& folder)
{
    if (folder == "/")
        return true;
    return path.compare(0, folder.size(), folder) == 0 && (path.size() == folder.size() || path[folder.size()] == '/');
}

bool IsEmptyFolder(const std::string& posixPath)
{
    DIR* dir = opendir(posixPath.c_str());
    if (!dir)
        return false;
    bool empty = true;
    while (struct dirent* e = readdir(dir)) {
        std::string_view name = e->d_name;
        if (name != "." && name != "..") {
            empty = false;
            break;
        }
    }
    closedir(dir);
    return empty;
}

// The mount folders at or above path, shallowest first: /media/A and /media/A/B,
// /run/media/A/B, /mnt/A (below the tests' root when one is set).
std::vector<std::string> MountFoldersAbove(const std::string& path)
{
    std::vector<std::string> folders;
    const std::string& root = Tables().root;
    if (!root.empty() && !AtOrBelow(path, root))
        return folders;
    std::vector<std::string> names;
    std::vector<size_t> ends;  // where each name ends in path
    for (size_t i = root.size(); i < path.size();) {
        size_t end = path.find('/', i + 1);
        if (end == std::string::npos)
            end = path.size();
        names.push_back(path.substr(i + 1, end - i - 1));
        ends.push_back(end);
        i = end;
    }
    auto take = [&](size_t depth) {
        if (names.size() >= depth)
            folders.push_back(path.substr(0, ends[depth - 1]));
    };
    if (!names.empty() && names[0] == "media") {
        take(2);
        take(3);
    } else if (names.size() >= 2 && names[0] == "run" && names[1] == "media") {
        take(4);
    } else if (!names.empty() && names[0] == "mnt") {
        take(2);
    }
    return folders;
}

}  // namespace

bool DriveNotReady(const std::string& posixPath)
{
    const int savedErrno = errno;
    const std::string path = Resolved(posixPath);
    struct stat st;
    bool exists = stat(path.c_str(), &st) == 0;
    // A folder that holds something, or a file, is read as it is.
    if (exists && (!S_ISDIR(st.st_mode) || !IsEmptyFolder(path))) {
        errno = savedErrno;
        return false;
    }

    // The candidates: the mount table's mount points and the mount folders at or above the
    // path that hold nothing. One that holds something is read as what it holds, mounted or
    // not. Only with a candidate is the list of mounts read.
    std::vector<std::string> candidates;
    for (std::string& point : MountPoints(Tables().fstab, 1, true))
        if (point != "/" && AtOrBelow(path, point) && IsEmptyFolder(point))
            candidates.push_back(std::move(point));
    for (std::string& folder : MountFoldersAbove(path))
        if (IsEmptyFolder(folder))
            candidates.push_back(std::move(folder));

    bool notReady = false;
    if (!candidates.empty()) {
        // The deepest mount that holds the path; a candidate deeper than it is not mounted.
        size_t mounted = 0;
        for (const std::string& point : MountPoints(Tables().mountinfo, 4, false))
            if (AtOrBelow(path, point) && point.size() > mounted)
                mounted = point.size();
        for (const std::string& candidate : candidates)
            if (candidate.size() > mounted)
                notReady = true;
    }
    errno = savedErrno;
    return notReady;
}

}  // namespace files

void SetMountTablesForTests(const char* fstabPath, const char* mountinfoPath, const char* mountFoldersRoot)
{
    files::MountTables& tables = files::Tables();
    tables = files::MountTables();
    if (fstabPath)
        tables.fstab = fstabPath;
    if (mountinfoPath)
        tables.mountinfo = mountinfoPath;
    if (mountFoldersRoot)
        tables.root = mountFoldersRoot;
    while (tables.root.size() > 0 && tables.root.back() == '/')
        tables.root.pop_back();
}
