// Drives that hold no disc: an empty folder, with nothing mounted on it, that the system's
// mount table names as a mount point or that is a mount folder under /media, /run/media or
// /mnt. Windows answers a drive without its disc "not ready"; on Linux such a folder exists
// all the same, empty, and reading it would register an empty disc.
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <dirent.h>
#include <string>
#include <string_view>
#include <sys/stat.h>
#include <vector>

#include "platform/fault_injection.h"
#include "platform/files/files_internal.h"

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

// The path with its links resolved; "" when it does not exist.
std::string RealPath(const std::string& posixPath)
{
    char* real = realpath(posixPath.c_str(), nullptr);
    if (!real)
        return std::string();
    std::string out = real;
    std::free(real);
    return out;
}

// The mount points a table names, field `column` of each line (counted from 0), with their
// escapes decoded and, with resolve, their links resolved (the kernel shows a mount so);
// comments and entries that are no folder ("none", "swap") are left out.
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
        points.push_back(resolve ? RealPath(point) : point);
    }
    std::free(line);
    std::fclose(table);
    return points;
}

// The mount points fstab names, read again only when the file has changed since.
const std::vector<std::string>& FstabMountPoints()
{
    static std::string readPath;
    static timespec readTime{};
    static std::vector<std::string> points;
    const std::string& path = Tables().fstab;
    struct stat st;
    timespec now{};
    if (stat(path.c_str(), &st) == 0)
        now = st.st_mtim;
    if (path != readPath || now.tv_sec != readTime.tv_sec || now.tv_nsec != readTime.tv_nsec) {
        points = MountPoints(path, 1, true);
        readPath = path;
        readTime = now;
    }
    return points;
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

// Whether the folder is a mount folder: /media/A or /media/A/B, /run/media/A/B, /mnt/A
// (below the tests' root when one is set).
bool IsMountFolder(const std::string& folder)
{
    const std::string& root = Tables().root;
    if (folder.compare(0, root.size(), root) != 0 || folder.size() <= root.size() || folder[root.size()] != '/')
        return false;
    std::vector<std::string_view> names;
    std::string_view rest = std::string_view(folder).substr(root.size() + 1);
    for (size_t slash; (slash = rest.find('/')) != std::string_view::npos; rest.remove_prefix(slash + 1))
        names.push_back(rest.substr(0, slash));
    names.push_back(rest);
    if (names[0] == "media")
        return names.size() == 2 || names.size() == 3;
    if (names[0] == "run" && names.size() == 4)
        return names[1] == "media";
    return names[0] == "mnt" && names.size() == 2;
}

}  // namespace

bool DriveNotReady(const std::string& posixPath)
{
    const int savedErrno = errno;
    // The folder that is the path or holds what it names: the path itself, or the deepest
    // folder above it that exists. Only an empty one can be a drive without its disc (every
    // folder above it holds it). The folder's place is told first, from its resolved path and
    // the mount tables, so a lookup in an ordinary folder never reads it; only an empty
    // mount point is one whose mounts are read.
    std::string folder = posixPath;
    struct stat st;
    bool found;
    while (!(found = stat(folder.c_str(), &st) == 0) && (errno == ENOENT || errno == ENOTDIR) && folder.size() > 1)
        folder.resize(std::max<size_t>(folder.find_last_of('/'), 1));
    bool notReady = false;
    if (found && S_ISDIR(st.st_mode)) {
        folder = RealPath(folder);
        auto names = [&folder](const std::vector<std::string>& points) {
            return std::find(points.begin(), points.end(), folder) != points.end();
        };
        const bool mountPoint = folder != "/" && !folder.empty() &&
                                (IsMountFolder(folder) || names(FstabMountPoints()));
        // Nothing can be mounted below an empty folder: mounted, it is one of the mounts.
        notReady = mountPoint && IsEmptyFolder(folder) && !names(MountPoints(Tables().mountinfo, 4, false));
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
