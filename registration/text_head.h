// Text heads: the list of extensions that mark text files, and the scanner's hook that
// attaches the first bytes of such a file to its record.
#pragma once

#include <string>
#include <vector>

#include "listing/work_file.h"

// The pieces of settings.textExtensions cut at every ";", empty pieces included, in order.
// An empty entry matches a name without extension. Built when the main window opens and
// released when it closes.
extern std::vector<std::string> textExtensionList;

// Fills textExtensionList from settings.textExtensions (after releasing an older list).
void BuildTextExtensionList();
// Appends a copy of text to textExtensionList.
void AddTextExtension(const char* text);
// Empties textExtensionList.
void ReleaseTextExtensionList();

// When the extension of path (the text after its last ".", or "" without one; ASCII case
// folded) is in textExtensionList, attaches the file's head with ReadTextHead. 1 when a
// head was attached, else 0 (the record is then unchanged).
int CaptureTextHead(FileRecord* record, const char* path);
// Reads up to settings.textHeadBytes bytes of the file; when at least one byte was read and
// none of them is zero, the record's attachment becomes those bytes plus a zero byte (kind
// TextHead, length r + 1), replacing and releasing whatever attachment it had. 1 on success;
// 0 for a file that cannot be opened, is empty, holds a zero byte in its head, a size of 0
// or less, or memory exhausted.
int ReadTextHead(FileRecord* record, const char* path);
