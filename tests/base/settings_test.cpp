// Start-up paths, the settings file and the temporary files, on a program placed in a
// scratch folder.
#include <gtest/gtest.h>

#include <cstdio>
#include <fcntl.h>
#include <filesystem>
#include <string>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "base/settings.h"
#include "platform/automation_shell.h"
#include "platform/fault_injection.h"
#include "tests/support/test_support.h"

namespace {

// Each test runs the start-up path code and the settings reader and writer against real files in a
// scratch folder. SetUp names a program file in that folder and InitProgramPaths derives the
// global paths from it; ReadSettings and WriteSettings then work on those globals. Tests therefore
// set the module name first, call InitProgramPaths next, and only then read or write. Stored
// values are checked through the profile API, while the POSIX side shows which files exist and
// their exact bytes.
class SettingsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        SetModuleFileNameForTests(folder.win("tomelog").c_str());
        InitProgramPaths();
    }
    void TearDown() override
    {
        // The module name and the shell automation are process-wide, so what one test sets would
        // otherwise reach the next.
        SetModuleFileNameForTests(nullptr);
        ResetShellAutomation();
    }

    std::string IniPosixPath() const { return folder.posix("tomelog.ini"); }
    std::string IniText() const { return ReadFileBytes(IniPosixPath()); }
    // Reads through settingsPath, so it follows the latest InitProgramPaths, whereas IniText stays
    // with the fixture's own folder. The default "<missing>" tells an absent key from one stored
    // with an empty value.
    std::string ReadKey(const char* key) const
    {
        char value[MAX_PATH] = {};
        GetPrivateProfileStringA("OPT", key, "<missing>", value, MAX_PATH, settingsPath);
        return value;
    }
    void WriteKey(const char* key, const char* value)
    {
        WritePrivateProfileStringA("OPT", key, value, settingsPath);
    }

    // gtest builds a new fixture object for each test, so the folder exists before SetUp and
    // outlives TearDown.
    ScratchFolder folder;
};

TEST_F(SettingsTest, PathsFollowTheProgramFolder)
{
    EXPECT_EQ(std::string(programFolder), folder.win());
    EXPECT_EQ(std::string(baseFolder), folder.win());
    EXPECT_EQ(std::string(tempFolder), folder.win());
    EXPECT_EQ(std::string(settingsPath), folder.win("tomelog.ini"));
    EXPECT_EQ(std::string(helpPath), folder.win("Tomelog.hlp"));
}

// The folder loses its trailing separator, so for the root nothing remains; the file names still
// join correctly because the backslash is added with them: "" + "\tomelog.ini".
TEST_F(SettingsTest, ProgramInTheRootGivesAnEmptyFolder)
{
    SetModuleFileNameForTests("\\tomelog");
    InitProgramPaths();
    EXPECT_EQ(std::string(programFolder), "");
    EXPECT_EQ(std::string(settingsPath), "\\tomelog.ini");
    EXPECT_EQ(std::string(helpPath), "\\Tomelog.hlp");
}

// MAX_PATH is 260 including the terminator. 250 + 8 bytes for "\tomelog" makes 258 and fits; 250 +
// 12 for "\tomelog.ini" or "\Tomelog.hlp" makes 262 and does not. Both paths must then be empty,
// since a cut-off name would create a stray file, which the final is_empty check would catch.
TEST_F(SettingsTest, ProgramFolderTooLongForTheSettingsNameWritesNoShortenedFile)
{
    // A folder of 250 bytes holds the program ("\tomelog" fits) but not "\tomelog.ini".
    std::string name(250 - folder.posix().size() - 1, 'a');
    MakePosixFolder(folder.posix(name));
    SetModuleFileNameForTests((folder.win(name) + "\\tomelog").c_str());
    InitProgramPaths();
    ASSERT_EQ(std::string(programFolder).size(), 250u);
    EXPECT_STREQ(settingsPath, "");
    EXPECT_STREQ(helpPath, "");
    ReadSettings();
    WriteSettings();
    EXPECT_TRUE(std::filesystem::is_empty(folder.posix(name)));
}

TEST_F(SettingsTest, FirstRunUsesDefaultsAndWritesThemAtExit)
{
    ReadSettings();
    EXPECT_EQ(settings.makeThumbnails, 0);
    EXPECT_EQ(settings.captureTextHeads, 0);
    EXPECT_EQ(settings.textHeadBytes, 1024);
    EXPECT_STREQ(settings.textExtensions, DefaultTextExtensions);
    EXPECT_FALSE(PosixExists(folder.posix("tomelog.ini")));

    WriteSettings();
    EXPECT_EQ(ReadKey("ReadOpt1"), "0 0 1024");
    EXPECT_EQ(ReadKey("TextExt"), settings.textExtensions);
    EXPECT_EQ(ReadKey("TempFolder"), "");
    // WriteSettings leaves this key out altogether, unlike TempFolder, which is present but empty.
    EXPECT_EQ(IniText().find("DataFolder"), std::string::npos);
}

// An empty value means "wherever the program is", so the setting survives a move. Had the full
// path been stored, the read after the rename would bring back the old folder.
TEST_F(SettingsTest, TempFolderIsStoredEmptyOnlyWhenItIsTheProgramFolder)
{
    // Settings written in one program folder, read after the folder has moved.
    WriteSettings();
    ScratchFolder moved;
    ASSERT_EQ(std::rename(IniPosixPath().c_str(), moved.posix("tomelog.ini").c_str()), 0);
    SetModuleFileNameForTests(moved.win("tomelog").c_str());
    InitProgramPaths();
    ReadSettings();
    EXPECT_EQ(std::string(tempFolder), moved.win());

    // The old folder is no longer the program folder, so this time the path must be stored in
    // full.
    std::snprintf(tempFolder, MAX_PATH, "%s", folder.win().c_str());
    WriteSettings();
    EXPECT_EQ(ReadKey("TempFolder"), folder.win());
}

// Numbers are taken from the left until one fails to parse, and the rest keep their defaults: "1 x
// 9" sets only the first, and the 9 is not reached. Any nonzero flag becomes 1, so "7 -2" is
// written back as "1 1 1024". A byte count above MaxTextHeadBytes is cut to it.
TEST_F(SettingsTest, ReadOpt1TakesTheNumbersItSupplies)
{
    struct Case {
        const char* stored;
        int thumbnails, textHeads, bytes;
        const char* writtenBack;
    };
    const Case cases[] = {
        {"7 -2", 1, 1, 1024, "1 1 1024"},
        {"1 0 512", 1, 0, 512, "1 0 512"},
        {"0 1 -5", 0, 1, -5, "0 1 -5"},
        {"1 1 99999999", 1, 1, MaxTextHeadBytes, "1 1 1048576"},
        {"1", 1, 0, 1024, "1 0 1024"},
        {"1 x 9", 1, 0, 1024, "1 0 1024"},
        {"abc", 0, 0, 1024, "0 0 1024"},
        {"", 0, 0, 1024, "0 0 1024"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stored);
        // Values must not carry over between rounds: the case "1" expects 1024 bytes right after a
        // case that left 1048576.
        InitProgramPaths();
        WriteKey("ReadOpt1", c.stored);
        ReadSettings();
        EXPECT_EQ(settings.makeThumbnails, c.thumbnails);
        EXPECT_EQ(settings.captureTextHeads, c.textHeads);
        EXPECT_EQ(settings.textHeadBytes, c.bytes);
        WriteSettings();
        EXPECT_EQ(ReadKey("ReadOpt1"), c.writtenBack);
    }
}

TEST_F(SettingsTest, EmptyValuesAreIgnored)
{
    WriteKey("TextExt", "");
    WriteKey("TempFolder", "");
    WriteKey("DataFolder", "");
    ReadSettings();
    EXPECT_STREQ(settings.textExtensions, DefaultTextExtensions);
    EXPECT_EQ(std::string(tempFolder), folder.win());
    EXPECT_EQ(std::string(baseFolder), folder.win());
}

TEST_F(SettingsTest, TextValuesAreTakenWithoutChecks)
{
    WriteKey("TextExt", "txt;log");
    WriteKey("TempFolder", "\\no\\such\\temp");
    WriteKey("DataFolder", "\\no\\such\\データ");
    ReadSettings();
    EXPECT_STREQ(settings.textExtensions, "txt;log");
    EXPECT_STREQ(tempFolder, "\\no\\such\\temp");
    EXPECT_STREQ(baseFolder, "\\no\\such\\データ");
    // A folder other than the program's stays in the file as written; reading it does not blank
    // the key.
    EXPECT_EQ(ReadKey("DataFolder"), "\\no\\such\\データ");
}

// Conversion is done in place, hence the copy into a buffer. A trailing separator is kept, and
// drive letters and relative paths pass through with only their slashes changed.
TEST(TypedPath, SlashSeparatorsBecomeBackslashesAndDoubleByteCharactersStayWhole)
{
    struct Case {
        const char* typed;
        const char* program;
    };
    const Case cases[] = {
        {"/media/usb", "\\media\\usb"},
        {"/media/usb/", "\\media\\usb\\"},
        {"\\media\\usb", "\\media\\usb"},
        {"/home/user\\catalogue/data", "\\home\\user\\catalogue\\data"},
        {"C:/写真/表/ソ", "C:\\写真\\表\\ソ"},  // 表 and ソ end in 0x5C
        {"relative/name", "relative\\name"},
        {"", ""},
    };
    for (const Case& c : cases) {
        char path[MAX_PATH];
        std::snprintf(path, sizeof path, "%s", c.typed);
        UseBackslashSeparators(path);
        EXPECT_STREQ(path, c.program) << c.typed;
    }
}

TEST_F(SettingsTest, FoldersWrittenWithSlashesAreTakenInTheProgramsForm)
{
    WriteKey("TempFolder", "/var/tmp/tomelog");
    WriteKey("DataFolder", "/srv/写真/表");
    ReadSettings();
    EXPECT_STREQ(tempFolder, "\\var\\tmp\\tomelog");
    EXPECT_STREQ(baseFolder, "\\srv\\写真\\表");

    // The program folder typed with slashes is the program folder still.
    std::string slashed = folder.win();
    // Replacing byte by byte is right only while the scratch path has no double-byte character
    // ending in 0x5C.
    for (char& c : slashed)
        if (c == '\\')
            c = '/';
    WriteKey("DataFolder", slashed.c_str());
    InitProgramPaths();
    ReadSettings();
    EXPECT_EQ(std::string(baseFolder), folder.win());
    // The blanked key shows that the slashes are converted before the value is compared with the
    // program folder.
    EXPECT_EQ(ReadKey("DataFolder"), "");
}

// The comparison ignores ASCII case, and baseFolder keeps the program folder's own spelling rather
// than the stored one. The key itself stays in the file with nothing after the equals sign.
TEST_F(SettingsTest, DataFolderNamingTheProgramFolderIsRewrittenEmpty)
{
    std::string otherCase = folder.win();
    for (char& c : otherCase)
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
    WriteKey("DataFolder", otherCase.c_str());
    ReadSettings();
    EXPECT_EQ(std::string(baseFolder), folder.win());
    EXPECT_EQ(ReadKey("DataFolder"), "");
    EXPECT_NE(IniText().find("DataFolder="), std::string::npos);
}

TEST_F(SettingsTest, DataFolderSettingIsWrittenAtOnceAndNotAtExit)
{
    WriteDataFolderSetting("\\srv\\catalogue");
    EXPECT_EQ(ReadKey("DataFolder"), "\\srv\\catalogue");
    WriteDataFolderSetting(nullptr);
    EXPECT_EQ(ReadKey("DataFolder"), "");
    WriteDataFolderSetting("\\srv\\catalogue");
    // baseFolder still names the program folder here, so an exit write that included DataFolder
    // would overwrite the value just stored.
    WriteSettings();
    EXPECT_EQ(ReadKey("DataFolder"), "\\srv\\catalogue");
}

TEST_F(SettingsTest, AReadOnlySettingsFileIsLeftAsItIs)
{
    const std::string pinned = "[OPT]\r\nReadOpt1=1 1 64\r\n";
    WriteFileBytes(folder.posix("tomelog.ini"), pinned);
    chmod(folder.posix("tomelog.ini").c_str(), 0444);
    ReadSettings();
    // Makes memory differ from the file, so that a write which got through would change the bytes
    // compared below.
    settings.textHeadBytes = 99;
    WriteSettings();
    WriteDataFolderSetting("\\srv\\catalogue");
    EXPECT_EQ(IniText(), pinned);
    // On POSIX, renaming a new file over a read-only one needs only write permission on the
    // folder, so unchanged mode bits are checked as well as the text.
    EXPECT_EQ(GetFileAttributesA(settingsPath) & FILE_ATTRIBUTE_READONLY, FILE_ATTRIBUTE_READONLY);
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder.posix()), {}), 1)
        << "a temporary file was left beside it";
    EXPECT_TRUE(RecordedMessageTexts().empty());  // settings failures are not reported
}

// A leftover is recognised by the settings name, a dot and exactly six characters, the form
// mkstemp makes. "abc12" has five, "abcdefg" seven and "bak" three, so those stay, as does a file
// with another base name. "held01" matches the form and is spared only by its lock.
TEST_F(SettingsTest, TemporaryFilesOfAKilledWriteAreRemovedAtTheNextStart)
{
    const char* const stale[] = {"tomelog.ini.a1B2c3", "tomelog.ini.XXXXXX"};
    const char* const kept[] = {"tomelog.ini.bak", "tomelog.ini.abc12", "tomelog.ini.abcdefg", "other.ini.a1B2c3",
                                "tomelog.ini.held01"};
    for (const char* name : stale)
        WriteFileBytes(folder.posix(name), "[OPT]\r\nReadOpt1=1");
    for (const char* name : kept)
        WriteFileBytes(folder.posix(name), "x");
    // A write still under way in another copy holds its file locked.
    int writer = open(folder.posix("tomelog.ini.held01").c_str(), O_RDONLY);
    // A flock lock belongs to the open file description, so it conflicts with another open even in
    // this same process. The descriptor must stay open until the checks are done, because closing
    // it releases the lock.
    ASSERT_EQ(flock(writer, LOCK_EX), 0);

    ReadSettings();
    for (const char* name : stale)
        EXPECT_FALSE(PosixExists(folder.posix(name))) << name;
    for (const char* name : kept)
        EXPECT_TRUE(PosixExists(folder.posix(name))) << name;
    close(writer);
}

TEST_F(SettingsTest, DeleteTempFilesRemovesBothFilesFromTheTempFolder)
{
    MakePosixFolder(folder.posix("temp"));
    WriteFileBytes(folder.posix("temp/Tomelog000.tmp"), "x");
    WriteFileBytes(folder.posix("temp/Tomelog000tmp.txt"), "report");
    WriteFileBytes(folder.posix("Tomelog000tmp.txt"), "stays: not the temp folder");
    // Set by hand because SetUp leaves tempFolder equal to the program folder, where the file that
    // must stay is lying.
    std::snprintf(tempFolder, MAX_PATH, "%s", folder.win("temp").c_str());

    DeleteTempFiles();
    EXPECT_FALSE(PosixExists(folder.posix("temp/Tomelog000.tmp")));
    EXPECT_FALSE(PosixExists(folder.posix("temp/Tomelog000tmp.txt")));
    EXPECT_TRUE(PosixExists(folder.posix("Tomelog000tmp.txt")));
    DeleteTempFiles(); // nothing left to delete: no failure
}

TEST_F(SettingsTest, ChooseFolderGivesAPathOnlyForFileSystemFolders)
{
    // A marker value: a cancelled chooser must leave the previous choice untouched, not clear it.
    std::snprintf(chosenFolder, MAX_PATH, "%s", "unchanged");

    AnswerNextFolderChooser({FolderChoice::Cancel, "", ""});
    EXPECT_FALSE(ChooseFolder(nullptr));
    EXPECT_STREQ(chosenFolder, "unchanged");

    // A virtual folder is confirmed by the user but has no file system path, so the result is the
    // same as for a cancel.
    AnswerNextFolderChooser({FolderChoice::VirtualFolder, "", ""});
    EXPECT_FALSE(ChooseFolder(nullptr));

    MakePosixFolder(folder.posix(Utf8(u8"写真")));
    AnswerNextFolderChooser({FolderChoice::Path, folder.posix(Utf8(u8"写真")), ""});
    EXPECT_TRUE(ChooseFolder(nullptr));
    // The chooser is given a UTF-8 POSIX path, and chosenFolder must come back with backslashes
    // and in the program's own encoding.
    EXPECT_EQ(std::string(chosenFolder), folder.win("写真"));
    ASSERT_FALSE(RecordedFolderChoosers().empty());
    EXPECT_EQ(RecordedFolderChoosers().back().title, "フォルダの選択");
    EXPECT_EQ(RecordedFolderChoosers().back().flags, 0u);
}

} // namespace
