// The program's folders, the settings file "tomelog.ini" (section OPT), the temporary files
// and the shell's folder chooser.
#include "base/settings.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "base/cp932_text.h"

char programFolder[MAX_PATH];
char baseFolder[MAX_PATH];
char tempFolder[MAX_PATH];
char settingsPath[MAX_PATH];
char helpPath[MAX_PATH];
char chosenFolder[MAX_PATH];
const char ViewerTempFile[] = "Tomelog000tmp.txt";
// The program's long-standing list first, in its order, then the text files common on a
// Linux disc (notes, logs, data, configuration, sources and scripts); the closing ";;"
// keeps files without extension (README, Makefile) among the texts.
const char DefaultTextExtensions[] =
    "txt;doc;c;cc;cpp;c;asm;ini;html;htm;bas;pl;java;s;x;sed;awk;"
    "md;markdown;rst;tex;log;csv;tsv;json;xml;yaml;yml;toml;conf;cfg;desktop;service;"
    "h;hh;hpp;cxx;py;rb;js;ts;css;sh;bash;php;go;rs;lua;sql;el;vim;mk;cmake;diff;patch;srt;nfo;;";
static_assert(sizeof DefaultTextExtensions <= MAX_PATH, "the default must fit the setting's buffer");
Settings settings;

namespace {

const char SettingsSection[] = "OPT";

// Copies text into a 260-byte path buffer, cutting it at 259 bytes.
void CopyPath(char* out, const char* text)
{
    std::snprintf(out, MAX_PATH, "%s", text);
}

// Reads one key of section OPT; true when it gave a non-empty text.
bool ReadSettingText(const char* key, char* value)
{
    GetPrivateProfileStringA(SettingsSection, key, "", value, MAX_PATH, settingsPath);
    return value[0] != '\0';
}

// "%s\%s" of a folder and a name, refused when it would not fit a path buffer.
bool BuildFilePath(char* out, const char* folder, const char* name)
{
    int n = std::snprintf(out, MAX_PATH, "%s\\%s", folder, name);
    return n >= 0 && n < MAX_PATH;
}

// The folder chooser's callback: it opens at the folder handed in as its data.
int CALLBACK OpenAtFolder(HWND chooser, UINT message, LPARAM, LPARAM folder)
{
    if (message == BFFM_INITIALIZED)
        SendMessageA(chooser, BFFM_SETSELECTIONA, TRUE, folder);
    return 0;
}

} // namespace

void InitProgramPaths()
{
    char modulePath[MAX_PATH] = {};
    GetModuleFileNameA(nullptr, modulePath, MAX_PATH);
    // The folder is the path before its last backslash byte: "\opt\tomelog\tomelog" gives
    // "\opt\tomelog", a program in the root gives "" (a drive letter and colon on Windows).
    char* lastSeparator = std::strrchr(modulePath, '\\');
    if (lastSeparator)
        *lastSeparator = '\0';
    CopyPath(programFolder, modulePath);
    CopyPath(baseFolder, programFolder);
    // A program folder too long for these names leaves them empty rather than cut, so
    // nothing is ever read from or written to a file of a shortened name.
    if (!BuildFilePath(settingsPath, programFolder, "tomelog.ini"))
        settingsPath[0] = '\0';
    if (!BuildFilePath(helpPath, programFolder, "Tomelog.hlp"))
        helpPath[0] = '\0';
    CopyPath(tempFolder, baseFolder);

    settings.makeThumbnails = 0;
    settings.captureTextHeads = 0;
    settings.textHeadBytes = 1024;
    settings.resultWindow = 1;
    CopyPath(settings.textExtensions, DefaultTextExtensions);
}

void ReadSettings()
{
    char value[MAX_PATH];

    if (ReadSettingText("ReadOpt1", value)) {
        // Each number the text supplies replaces its field; the rest keep their values.
        int numbers[3] = {};
        int parsed = std::sscanf(value, "%d %d %d", &numbers[0], &numbers[1], &numbers[2]);
        if (parsed >= 1)
            settings.makeThumbnails = numbers[0] != 0 ? 1 : 0;
        if (parsed >= 2)
            settings.captureTextHeads = numbers[1] != 0 ? 1 : 0;
        if (parsed >= 3)
            settings.textHeadBytes = numbers[2] > MaxTextHeadBytes ? MaxTextHeadBytes : numbers[2];
    }
    if (ReadSettingText("TextExt", value))
        CopyPath(settings.textExtensions, value);
    if (ReadSettingText("ResultWindow", value))
        settings.resultWindow = std::atoi(value) != 0 ? 1 : 0;
    if (ReadSettingText("TempFolder", value)) {
        UseBackslashSeparators(value);
        CopyPath(tempFolder, value);
    }
    if (ReadSettingText("DataFolder", value)) {
        UseBackslashSeparators(value);
        // A data folder naming the program folder itself is the default: store it as empty.
        if (EqualIgnoringAsciiCase(value, programFolder))
            WriteDataFolderSetting(nullptr);
        else
            CopyPath(baseFolder, value);
    }
}

void WriteSettings()
{
    char value[MAX_PATH];
    std::snprintf(value, sizeof value, "%d %d %d", settings.makeThumbnails ? 1 : 0,
                  settings.captureTextHeads ? 1 : 0, settings.textHeadBytes);
    WritePrivateProfileStringA(SettingsSection, "ReadOpt1", value, settingsPath);
    WritePrivateProfileStringA(SettingsSection, "TextExt", settings.textExtensions, settingsPath);
    WritePrivateProfileStringA(SettingsSection, "ResultWindow", settings.resultWindow ? "1" : "0", settingsPath);
    // The program folder as temporary folder is stored as empty, which means the program
    // folder wherever it is: a program folder moved with its settings keeps working.
    const bool inProgramFolder = std::strcmp(tempFolder, programFolder) == 0;
    WritePrivateProfileStringA(SettingsSection, "TempFolder", inProgramFolder ? "" : tempFolder, settingsPath);
}

void WriteDataFolderSetting(const char* text)
{
    WritePrivateProfileStringA(SettingsSection, "DataFolder", text ? text : "", settingsPath);
}

void DeleteTempFiles()
{
    char path[MAX_PATH];
    if (BuildFilePath(path, tempFolder, "Tomelog000.tmp"))
        DeleteFileA(path);
    if (BuildFilePath(path, tempFolder, ViewerTempFile))
        DeleteFileA(path);
}

bool ChooseFolder(HWND owner, const char* startFolder)
{
    char displayName[MAX_PATH] = {};
    BROWSEINFOA info = {};
    info.hwndOwner = owner;
    info.pidlRoot = nullptr;
    info.pszDisplayName = displayName;
    info.lpszTitle = "フォルダの選択";
    info.ulFlags = 0;
    if (startFolder && *startFolder) {
        info.lpfn = OpenAtFolder;
        info.lParam = reinterpret_cast<LPARAM>(startFolder);
    }

    LPITEMIDLIST item = SHBrowseForFolderA(&info);
    if (!item)
        return false;
    char path[MAX_PATH] = {};
    BOOL isFileSystemPath = SHGetPathFromIDListA(item, path);
    CoTaskMemFree(item);
    if (!isFileSystemPath || path[0] == '\0')
        return false;
    CopyPath(chosenFolder, path);
    return true;
}

void UseBackslashSeparators(char* path)
{
    for (char* slash = MbFindChar(path, '/'); slash; slash = MbFindChar(slash + 1, '/'))
        *slash = '\\';
}
