// Shared inside platform/ only: the program's view of paths ("\media\cdrom", CP932 bytes)
// against the POSIX one ("/media/cdrom", UTF-8).
#pragma once

#include <string>

// A program path (CP932, "\" or "/" separators) as a POSIX UTF-8 path. Separators are
// found only after decoding, so the trail byte 0x5C of 表 or ソ never splits a name. A name
// that was listed in its lossy CP932 form is mapped back to the real name it stands for.
std::string Win32PathToPosix(const char* path);

// A POSIX UTF-8 path as the program sees it: CP932 bytes in their best form, "\" separators.
std::string PosixPathToWin32(const std::string& posixPath);
