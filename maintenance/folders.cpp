// Folder texts and identities: what the merge and the data folder move compare, so that
// no folder is ever emptied or copied onto because it was spelt another way.
#include "maintenance/folders.h"

#include <cstdio>
#include <cstring>
#include <vector>

#include "base/cp932_text.h"

namespace {

// What tells one entry from every other: its volume and its file index.
struct EntryIdentity {
    DWORD volume = 0;
    DWORD indexHigh = 0;
    DWORD indexLow = 0;
    bool operator==(const EntryIdentity&) const = default;
};

// Opened for its attributes only (access 0), so even a folder held without sharing, as the
// running program holds its data folder, can be described.
bool IdentityOf(const std::string& path, EntryIdentity& identity)
{
    HANDLE handle = CreateFileA(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (handle == INVALID_HANDLE_VALUE)
        return false;
    BY_HANDLE_FILE_INFORMATION info = {};
    BOOL described = GetFileInformationByHandle(handle, &info);
    CloseHandle(handle);
    if (!described)
        return false;
    identity = {info.dwVolumeSerialNumber, info.nFileIndexHigh, info.nFileIndexLow};
    return true;
}

// The path and every folder above it, nearest first, with "." and ".." resolved by name.
// "/" is never a trail byte of CP932, so it can be taken for "\" byte by byte.
std::vector<std::string> PathAndParents(const std::string& path)
{
    std::string text = path;
    for (char& c : text) {
        if (c == '/')
            c = '\\';
    }
    std::string prefix;
    if (text.size() >= 2 && text[1] == ':' &&
        ((text[0] >= 'A' && text[0] <= 'Z') || (text[0] >= 'a' && text[0] <= 'z'))) {
        prefix = text.substr(0, 2);
        text.erase(0, 2);
    }
    bool absolute = !text.empty() && text[0] == '\\';

    std::vector<std::string> names;
    const char* part = text.c_str();
    while (*part) {
        const char* separator = MbFindChar(part, '\\');
        std::string name = separator ? std::string(part, separator) : std::string(part);
        if (name == "..") {
            if (!names.empty())
                names.pop_back();
        } else if (!name.empty() && name != ".") {
            names.push_back(name);
        }
        if (!separator)
            break;
        part = separator + 1;
    }

    std::vector<std::string> chain;
    std::string folder = prefix;
    if (absolute) {
        folder += '\\';
        chain.push_back(folder);
    }
    for (const std::string& name : names) {
        if (!folder.empty() && folder.back() != '\\')
            folder += '\\';
        folder += name;
        chain.push_back(folder);
    }
    return std::vector<std::string>(chain.rbegin(), chain.rend());
}

}  // namespace

void RemoveTrailingSeparator(char* text)
{
    size_t length = std::strlen(text);
    if (length == 0)
        return;
    if (text[length - 1] == '/' || MbFindLastChar(text, '\\') == text + length - 1)
        text[length - 1] = '\0';
}

bool JoinPath(char* out, const char* folder, const char* name)
{
    int n = std::snprintf(out, MAX_PATH, "%s\\%s", folder, name);
    return n > 0 && n < MAX_PATH;
}

bool IsAbsoluteFolderText(const char* text)
{
    if (text[0] == '\\' || text[0] == '/')
        return true;
    return ((text[0] >= 'A' && text[0] <= 'Z') || (text[0] >= 'a' && text[0] <= 'z')) && text[1] == ':';
}

bool SameFolder(const std::string& a, const std::string& b)
{
    EntryIdentity first, second;
    return IdentityOf(a, first) && IdentityOf(b, second) && first == second;
}

bool FolderWithin(const std::string& inner, const std::string& outer)
{
    EntryIdentity target;
    if (!IdentityOf(outer, target))
        return false;
    for (const std::string& folder : PathAndParents(inner)) {
        EntryIdentity identity;
        if (IdentityOf(folder, identity) && identity == target)
            return true;
    }
    return false;
}

bool FolderHoldsFiles(const std::string& folder)
{
    char pattern[MAX_PATH];
    if (!JoinPath(pattern, folder.c_str(), "*.*"))
        return false;
    WIN32_FIND_DATAA found;
    HANDLE search = FindFirstFileA(pattern, &found);
    if (search == INVALID_HANDLE_VALUE)
        return false;
    bool holdsFiles = false;
    do {
        if (!(found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) {
            holdsFiles = true;
            break;
        }
    } while (FindNextFileA(search, &found));
    FindClose(search);
    return holdsFiles;
}
