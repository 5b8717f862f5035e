// Shared inside platform/ only: the program's view of paths ("\media\cdrom", CP932 bytes)
// against the POSIX one ("/media/cdrom", UTF-8).
#pragma once

#include <string>

// A program path (CP932, "\" or "/" separators) as a POSIX UTF-8 path. Separators are
// found only after decoding, so the trail byte 0x5C of 表 or ソ never splits a name; then
// each name's escapes (ListedCp932Name) are decoded, so an escaped "\" is no separator.
std::string Win32PathToPosix(const char* path);

// A POSIX UTF-8 path as the program sees it: each name in its listed form (ListedName),
// "\" separators.
std::string PosixPathToWin32(const std::string& posixPath);
