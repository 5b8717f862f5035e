// The program's folders, the settings kept in "tomelog.ini", the temporary files and
// the folder chooser.
#pragma once

#include "platform/win32.h"

// Paths: Shift-JIS, at most 259 bytes, in 260-byte buffers.
extern char programFolder[MAX_PATH];  // the program file's folder, without a trailing backslash
extern char baseFolder[MAX_PATH];     // the folder holding "data"
extern char tempFolder[MAX_PATH];     // the work file and the viewer file live here
extern char settingsPath[MAX_PATH];   // "<programFolder>\tomelog.ini"
extern char helpPath[MAX_PATH];       // "<programFolder>\Tomelog.hlp"

// The name of the temporary text file handed to the shell, in tempFolder.
extern const char ViewerTempFile[];
// settings.textExtensions when the settings file names none.
extern const char DefaultTextExtensions[];

struct Settings {
    int makeThumbnails;        // 0 or 1
    int captureTextHeads;      // 0 or 1
    int textHeadBytes;         // at most MaxTextHeadBytes; 0 or less captures nothing
    char textExtensions[MAX_PATH];
    int resultWindow;          // 1: a search's matches in the results window; 0: the report at once
};
extern Settings settings;

// The largest text head kept per file: a head is read whole into memory for every text file
// of a disc, so a count beyond it is refused in the dialog and cut down from the settings file.
constexpr int MaxTextHeadBytes = 1 << 20;

// The folder picked by the last successful ChooseFolder.
extern char chosenFolder[MAX_PATH];

// Fixes programFolder and the paths built from it, resets the settings to their defaults
// and sets tempFolder and baseFolder to programFolder (the first steps of start-up).
void InitProgramPaths();

void ReadSettings();
void WriteSettings();
// Writes the DataFolder key at once; null or "" writes the empty value.
void WriteDataFolderSetting(const char* text);
// Deletes "Tomelog000.tmp" and the viewer file from tempFolder; failures are ignored.
void DeleteTempFiles();
// The shell's folder chooser, opening at startFolder when that names a folder (else where the
// desktop mounts removable media); true with the path in chosenFolder.
bool ChooseFolder(HWND owner, const char* startFolder = nullptr);

// Brings a path the user typed (or a settings file holds) into the program's one form:
// every "/" separator becomes "\", as Windows takes both, so every text built from it
// shows one kind. Double-byte characters are stepped over whole.
void UseBackslashSeparators(char* path);
