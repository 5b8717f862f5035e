// Folder texts and folder identities for the merge and the options: a trailing separator,
// names compared without ASCII case, and one folder found to be another, or inside another,
// under whatever spelling, by its volume and file index.
#pragma once

#include <string>

#include "platform/win32.h"

// Cuts one trailing "\" (never the trail byte 0x5C of a double-byte character) or "/".
void RemoveTrailingSeparator(char* text);
// "%s\%s" into a MAX_PATH buffer; false when it would not fit.
bool JoinPath(char* out, const char* folder, const char* name);
// Whether the text names a place from a root ("\...", "/...", "X:..."), not from the
// current folder.
bool IsAbsoluteFolderText(const char* text);

// Whether both names exist and are one entry (a folder through "\.", "\..", other letter
// case or a symbolic link on the way is still itself).
bool SameFolder(const std::string& a, const std::string& b);
// Whether inner, or one of the folders above it (".." resolved by name, as Windows resolves
// full paths), is outer. A folder is within itself.
bool FolderWithin(const std::string& inner, const std::string& outer);
// Whether the folder holds any entry that is not a folder.
bool FolderHoldsFiles(const std::string& folder);
