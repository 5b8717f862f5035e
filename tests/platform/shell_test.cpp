// Tests of the shell calls: message boxes (automated and real), the folder chooser,
// opening documents and the help window.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "platform/automation.h"
#include "platform/win32.h"
#include "tests/support/test_support.h"

namespace {

// Calls the Win32 shell functions of the platform layer as a Windows program would, then checks
// the result, the last error and what was recorded or shown. A test usually queues an answer or
// turns automation on, makes the call and reads the records; a few leave automation off and work
// with real windows or a real opener process. Answers and records live outside the tests, so the
// fixture resets them before and after each one. Plain literals hold CP932 bytes, the form the
// program passes, while Utf8(u8"...") gives the UTF-8 of POSIX paths and window texts; a
// comparison must use the form its side is in.
class Shell : public ::testing::Test {
protected:
    void SetUp() override { ResetShellAutomation(); }
    void TearDown() override { ResetShellAutomation(); }
};

// ---- Message boxes ----

TEST_F(Shell, AutomatedMessageBoxReturnsTheAnswerAndRecordsTheCp932Texts)
{
    // Queuing an answer is enough to automate the next box; SetShellAutomation is not needed here.
    AnswerNextMessageBox(IDNO);
    const int result = MessageBoxA(nullptr, "指定のフォルダには\r表ソ", "警告", MB_YESNOCANCEL | MB_ICONEXCLAMATION);
    EXPECT_EQ(result, IDNO);
    ASSERT_EQ(RecordedMessageBoxes().size(), 1u);
    const MessageBoxRecord& box = RecordedMessageBoxes()[0];
    EXPECT_EQ(box.caption, "\x8C\x78\x8D\x90"); // 警告 in CP932, untouched
    // The record keeps the carriage return as passed. Only the real box turns it into a line feed
    // for display.
    EXPECT_EQ(box.text, "指定のフォルダには\r表ソ");
    EXPECT_EQ(box.style, MB_YESNOCANCEL | MB_ICONEXCLAMATION);
    // Pins the numeric value too: button set 0x3 (MB_YESNOCANCEL) plus icon 0x30
    // (MB_ICONEXCLAMATION) gives 0x33.
    EXPECT_EQ(box.style, 0x33u);
    EXPECT_EQ(box.result, IDNO);
}

TEST_F(Shell, AutomatedMessageBoxWithoutAnswerReturnsItsDefaultButton)
{
    // Each expected value is the button the MB_DEFBUTTON bits point at, counted within the style's
    // own set. MB_YESNOCANCEL with MB_DEFBUTTON3 picks the third of Yes, No, Cancel and so gives
    // IDCANCEL; MB_OKCANCEL has no third button.
    struct Case {
        UINT style;
        int expected;
    } cases[] = {
        {MB_OK | MB_ICONEXCLAMATION, IDOK},
        {MB_OKCANCEL, IDOK},
        {MB_OKCANCEL | MB_DEFBUTTON2, IDCANCEL},
        {MB_YESNO | MB_DEFBUTTON2, IDNO},
        {MB_YESNOCANCEL | MB_DEFBUTTON3, IDCANCEL},
        {MB_OKCANCEL | MB_DEFBUTTON3, IDOK}, // past the set: the first button
    };
    // Needed for the loop below: once the one queued answer is used up, boxes without an answer
    // must still return at once instead of opening a window.
    SetShellAutomation(true);
    AnswerNextMessageBox(IDCANCEL); // answers the first box only
    EXPECT_EQ(MessageBoxA(nullptr, "x", "y", MB_OKCANCEL), IDCANCEL);
    // The caption is null here; the record stores it as an empty string, which the last check of
    // this test relies on.
    for (const Case& c : cases) EXPECT_EQ(MessageBoxA(nullptr, "x", nullptr, c.style), c.expected) << c.style;
    // One answered box and the six cases make seven records, so boxes that fell back to their
    // default button are recorded as well.
    EXPECT_EQ(RecordedMessageBoxes().size(), 1u + std::size(cases));
    EXPECT_EQ(RecordedMessageBoxes().back().caption, "");
}

TEST_F(Shell, MessageBoxRefusesWhatItDoesNotSupport)
{
    SetShellAutomation(true);
    // Two unsupported button sets, then the plain OK set with an unsupported value in the icon
    // bits and with an unsupported higher bit. An unknown bit must fail the call, not be dropped
    // silently.
    const UINT refused[] = {0x2 /* abort, retry, ignore */, 0x5 /* retry, cancel */, MB_OK | 0x50, MB_OK | 0x00040000};
    for (UINT style : refused) {
        // Cleared in each round, or the error left by the previous style would satisfy the check
        // even if this call set none.
        SetLastError(ERROR_SUCCESS);
        EXPECT_EQ(MessageBoxA(nullptr, "x", "y", style), 0) << style;
        EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NOT_SUPPORTED)) << style;
    }
    // Refusal comes before recording, so a refused box leaves no trace among the records. The
    // result 0 is no button's ID, which lets a caller tell failure from an answer.
    EXPECT_TRUE(RecordedMessageBoxes().empty());
    SetLastError(ERROR_SUCCESS);
    // The style is a supported one, so the made-up owner handle is the only reason to fail, and it
    // has its own error code.
    EXPECT_EQ(MessageBoxA(reinterpret_cast<HWND>(0x5151), "x", "y", MB_OK), 0);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_WINDOW_HANDLE));
}

TEST_F(Shell, MessageBeepBeepsAndSucceeds)
{
    EXPECT_EQ(MessageBeep(MB_OK), TRUE);
    EXPECT_EQ(MessageBeep(0xFFFFFFFFu), TRUE);
    // Both calls count, including the one with all bits set, which Win32 defines as the simple
    // beep.
    EXPECT_EQ(BeepCount(), 2);
}

// The real box, shown offscreen and driven like a user: Esc, the close box, a click.
TEST_F(Shell, RealMessageBoxHasJapaneseButtonsAndWin32Results)
{
    using Step = RealBoxStep;
    const std::string yes = Utf8(u8"はい"), no = Utf8(u8"いいえ"), cancel = Utf8(u8"キャンセル");
    // The steps are played in order on one box, and the last of them has to end it. With only an
    // OK button, Esc counts as OK; where there is a Cancel button, Esc and the close box give
    // IDCANCEL.
    struct Case {
        UINT style;
        std::vector<Step> steps;
        int expected;
        std::vector<std::string> buttons;
        std::string defaultButton;
    } cases[] = {
        // A Yes/No box ignores Esc and its close box: only a button ends it.
        {MB_YESNO | MB_ICONQUESTION, {{Step::PressEscape, ""}, {Step::PressCloseBox, ""}, {Step::ClickButton, yes}},
         IDYES, {yes, no}, yes},
        {MB_YESNOCANCEL | MB_ICONEXCLAMATION | MB_DEFBUTTON2, {{Step::ClickButton, no}}, IDNO, {yes, no, cancel}, no},
        {MB_YESNOCANCEL, {{Step::PressEscape, ""}}, IDCANCEL, {yes, no, cancel}, yes},
        {MB_OKCANCEL, {{Step::PressCloseBox, ""}}, IDCANCEL, {"OK", cancel}, "OK"},
        {MB_OKCANCEL, {{Step::ClickButton, "OK"}}, IDOK, {"OK", cancel}, "OK"},
        {MB_OK | MB_ICONEXCLAMATION, {{Step::PressEscape, ""}}, IDOK, {"OK"}, "OK"},
    };
    for (const Case& c : cases) {
        // The steps must be queued before the call, because MessageBoxA does not return until the
        // box is ended.
        DriveNextRealMessageBox(c.steps);
        const int result = MessageBoxA(nullptr, "ドライブの準備が出来ていません。\r準備が出来たら OK", "確認", c.style);
        const RealBoxSeen& seen = RealMessageBoxSeen();
        EXPECT_EQ(result, c.expected) << c.style;
        EXPECT_TRUE(seen.seen);
        // Shows that the steps themselves ended the box. Without this check, a result that came
        // from a forced close could pass for the user's answer.
        EXPECT_FALSE(seen.forcedClosed) << c.style;
        EXPECT_EQ(seen.buttonTexts, c.buttons) << c.style;
        EXPECT_EQ(seen.defaultButtonText, c.defaultButton) << c.style;
        EXPECT_EQ(seen.caption, Utf8(u8"確認"));
        // Texts seen in the window are UTF-8, and the lone \r that the program uses as a line
        // break has become \n.
        EXPECT_EQ(seen.text, Utf8(u8"ドライブの準備が出来ていません。\n準備が出来たら OK"));
    }
    EXPECT_TRUE(RecordedMessageBoxes().empty()); // not automated
}

// ---- The folder chooser ----

BROWSEINFOA ChooserInfo(char* displayName)
{
    // The caller's displayName must hold MAX_PATH bytes, since BROWSEINFOA has no field for its
    // size, and must outlive the returned structure, which only points to it.
    BROWSEINFOA info{};
    info.pszDisplayName = displayName;
    info.lpszTitle = "フォルダの選択";
    // Starts at a value the chooser does not give, so that a 0 found afterwards proves the call
    // wrote the field.
    info.iImage = -1;
    return info;
}

TEST_F(Shell, FolderChooserAnsweredWithAPathGivesTheProgramsForm)
{
    ScratchFolder scratch;
    // In CP932 both 表 and ソ end in the byte 0x5C, the backslash. Code that splits or trims a path
    // byte by byte would cut this name, so it exercises the conversions in both directions.
    MakePosixFolder(scratch.posix(Utf8(u8"表ソ")));
    // The answer is a POSIX path in UTF-8, as a native chooser would give it; the calls below must
    // hand the program the CP932 Windows form.
    AnswerNextFolderChooser({FolderChoice::Path, scratch.posix(Utf8(u8"表ソ")), ""});
    char displayName[MAX_PATH];
    BROWSEINFOA info = ChooserInfo(displayName);
    // The returned item belongs to the caller, who releases it with CoTaskMemFree.
    PIDLIST_ABSOLUTE item = SHBrowseForFolderA(&info);
    ASSERT_NE(item, nullptr);
    EXPECT_STREQ(displayName, "表ソ");
    EXPECT_EQ(info.iImage, 0);
    // Filled beforehand so that the comparison below can only pass if the call wrote the path.
    char path[MAX_PATH] = "junk";
    EXPECT_EQ(SHGetPathFromIDListA(item, path), TRUE);
    EXPECT_EQ(std::string(path), scratch.win("表ソ"));
    ASSERT_EQ(RecordedFolderChoosers().size(), 1u);
    EXPECT_EQ(RecordedFolderChoosers()[0].title, "フォルダの選択");
    CoTaskMemFree(item);

    // A released item is no longer an item.
    SetLastError(ERROR_SUCCESS);
    EXPECT_EQ(SHGetPathFromIDListA(item, path), FALSE);
    // The buffer still held the path from the first call. It must be emptied on failure, so that a
    // caller who ignores the result does not go on with an old path.
    EXPECT_STREQ(path, "");
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
}

TEST_F(Shell, FolderChooserCancelledOrUnansweredGivesNull)
{
    // A cancelled chooser must leave the caller's buffer alone, which the later comparison checks.
    char displayName[MAX_PATH] = "unchanged";
    BROWSEINFOA info = ChooserInfo(displayName);
    AnswerNextFolderChooser({FolderChoice::Cancel, "", ""});
    EXPECT_EQ(SHBrowseForFolderA(&info), nullptr);
    EXPECT_EQ(SHBrowseForFolderA(&info), nullptr); // nothing queued: cancelled, never shown
    EXPECT_STREQ(displayName, "unchanged");
    // An unanswered chooser is recorded like a cancelled one, so both calls count.
    EXPECT_EQ(RecordedFolderChoosers().size(), 2u);
}

TEST_F(Shell, VirtualFolderHasADisplayNameButNoPath)
{
    std::u8string longName;
    for (int i = 0; i < 200; ++i) longName += u8"表";
    // Answers form a queue: the first chooser below takes this one, the second takes the one with
    // the long name.
    AnswerNextFolderChooser({FolderChoice::VirtualFolder, "", ""});
    AnswerNextFolderChooser({FolderChoice::VirtualFolder, "", Utf8(longName.c_str())});
    char displayName[MAX_PATH];
    BROWSEINFOA info = ChooserInfo(displayName);

    PIDLIST_ABSOLUTE item = SHBrowseForFolderA(&info);
    ASSERT_NE(item, nullptr);
    EXPECT_STREQ(displayName, "コンピューター");
    char path[MAX_PATH] = "junk";
    // A virtual folder yields a valid item and a display name, yet no path in the file system. A
    // non-null item is therefore no promise of a path; the result of this call has to be checked.
    EXPECT_EQ(SHGetPathFromIDListA(item, path), FALSE);
    EXPECT_STREQ(path, "");
    CoTaskMemFree(item);

    // A display name longer than the buffer is cut to whole characters.
    item = SHBrowseForFolderA(&info);
    ASSERT_NE(item, nullptr);
    // The name is 200 characters of 2 bytes, 400 in all, and the buffer holds 260 with its
    // terminator. Of the 259 usable bytes, 129 whole characters fill 258; the last byte stays
    // unused because it would hold half a character.
    EXPECT_EQ(std::strlen(displayName), 258u);
    EXPECT_EQ(std::string(displayName).substr(0, 2), "表");
    CoTaskMemFree(item);
}

// Where a chooser opens: at the first folder of removable media that exists, offering its
// volumes, else at home; or where its callback selects, by path or by item.
TEST_F(Shell, FolderChooserOpensAtTheRemovableMediaOrWhereItsCallbackSelects)
{
    ScratchFolder scratch;
    MakePosixFolder(scratch.posix("media/user/USB"));
    MakePosixFolder(scratch.posix("media/user/DVD"));
    // A plain file beside the volume folders, which must not turn up in the list of volumes.
    WriteFileBytes(scratch.posix("media/user/readme.txt"), "no volume");
    MakePosixFolder(scratch.posix(Utf8(u8"写真/2024")));
    const std::string media = scratch.posix("media/user");
    const std::string photos = scratch.posix(Utf8(u8"写真"));
    // This first chooser serves only to obtain a real item for the 写真 folder, used later to select
    // by item.
    AnswerNextFolderChooser({FolderChoice::Path, photos, ""});
    char name[MAX_PATH];
    BROWSEINFOA plain = ChooserInfo(name);
    PIDLIST_ABSOLUTE photosItem = SHBrowseForFolderA(&plain);
    ASSERT_NE(photosItem, nullptr);

    // The callback selects by the path it is given as its data, or by the item when none.
    static HWND callbackWindow = nullptr;
    // Static, because the callback must convert to a plain function pointer and so can capture
    // nothing; it reaches the item and the window handle through these variables.
    static PIDLIST_ABSOLUTE item = nullptr;
    item = photosItem;
    const BFFCALLBACK select = [](HWND chooser, UINT message, LPARAM, LPARAM data) {
        EXPECT_EQ(message, static_cast<UINT>(BFFM_INITIALIZED));
        callbackWindow = chooser;
        // The third argument says what the fourth is: TRUE for a CP932 path, FALSE for an item.
        LRESULT answer = data ? SendMessageA(chooser, BFFM_SETSELECTIONA, TRUE, data)
                              : SendMessageA(chooser, BFFM_SETSELECTIONA, FALSE, reinterpret_cast<LPARAM>(item));
        EXPECT_EQ(answer, 0);
        return 0;
    };
    struct Case {
        std::vector<std::string> mediaFolders;
        bool callback;
        std::string selected;  // CP932, "\\" or "/" separators; "" selects the item
        std::string start;
        std::vector<std::string> volumes;
    };
    // The first folder is never created, so the search has to pass over it and settle on the
    // second.
    const std::vector<std::string> mediaFolders = {scratch.posix("run/media/user"), media};
    // Sorted by name, though USB was created before DVD.
    const std::vector<std::string> volumes = {media + "/DVD", media + "/USB"};
    // A selection overrides the starting folder but not the volumes on offer. Separators of either
    // kind and a trailing one are accepted. A path that is partly gone falls back to its deepest
    // existing folder: 写真\2024\gone\deeper starts at 写真/2024. If nothing below the root exists, as
    // with \no such\folder, the selection has no effect and the chooser stays at the media folder.
    const Case cases[] = {
        {mediaFolders, false, "", media, volumes},
        {{scratch.posix("none")}, false, "", std::getenv("HOME"), {}},
        {mediaFolders, true, scratch.win("写真"), photos, volumes},
        {mediaFolders, true, scratch.posix() + "/写真/2024/", photos + "/2024", volumes},
        {mediaFolders, true, scratch.win("写真\\2024\\gone\\deeper"), photos + "/2024", volumes},
        {mediaFolders, true, "\\no such\\folder", media, volumes},
        {mediaFolders, true, "", photos, volumes},
    };
    for (const Case& c : cases) {
        // Drops the record of the previous case, so that the count of one below holds. It also
        // clears the automation, which is why that is turned on again right after. The item made
        // earlier has to survive these resets, as the last case selects by it.
        ResetShellAutomation();
        SetShellAutomation(true);
        UseRemovableMediaFolders(c.mediaFolders);
        char displayName[MAX_PATH];
        BROWSEINFOA info = ChooserInfo(displayName);
        if (c.callback)
            info.lpfn = select;
        // Passed through to the callback as its data; 0 makes it select by item. The pointer
        // refers to the string inside the case, which outlives the call.
        info.lParam = c.selected.empty() ? 0 : reinterpret_cast<LPARAM>(c.selected.c_str());
        // No answer is queued, so the chooser counts as cancelled. It still works out its start
        // folder and volumes and runs the callback first, and the record shows the outcome.
        EXPECT_EQ(SHBrowseForFolderA(&info), nullptr);
        ASSERT_EQ(RecordedFolderChoosers().size(), 1u);
        EXPECT_EQ(RecordedFolderChoosers()[0].startFolder, c.start) << c.selected;
        EXPECT_EQ(RecordedFolderChoosers()[0].volumes, c.volumes) << c.selected;
    }
    CoTaskMemFree(photosItem);

    // The chooser's window is one only while its callback runs.
    SetLastError(ERROR_SUCCESS);
    // The handle was saved by the last callback run. Used after the chooser has ended, it must
    // fail as an invalid window, not reach some other one.
    EXPECT_EQ(SendMessageA(callbackWindow, BFFM_SETSELECTIONA, TRUE, reinterpret_cast<LPARAM>("\\")), 0);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_WINDOW_HANDLE));
    EXPECT_FALSE(SetWindowTextA(callbackWindow, "x"));
}

TEST_F(Shell, FolderChooserRefusesWhatItDoesNotSupport)
{
    SetShellAutomation(true);
    char displayName[MAX_PATH];
    BROWSEINFOA withFlags = ChooserInfo(displayName);
    withFlags.ulFlags = 0x0010; // an edit box
    BROWSEINFOA withRoot = ChooserInfo(displayName);
    // Stands for any non-null root; the address is used only because it is not null, and it is no
    // real item.
    withRoot.pidlRoot = reinterpret_cast<PCIDLIST_ABSOLUTE>(&withFlags);
    for (BROWSEINFOA* info : {&withFlags, &withRoot}) {
        SetLastError(ERROR_SUCCESS);
        EXPECT_EQ(SHBrowseForFolderA(info), nullptr);
        EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NOT_SUPPORTED));
    }
    SetLastError(ERROR_SUCCESS);
    EXPECT_EQ(SHBrowseForFolderA(nullptr), nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
    // Refused calls are not recorded, unlike cancelled and unanswered ones, which are.
    EXPECT_TRUE(RecordedFolderChoosers().empty());
}

// ---- Opening documents ----

intptr_t Opened(LPCSTR operation, const std::string& file, LPCSTR directory = nullptr)
{
    // ShellExecuteA returns its status dressed as an instance handle: a value above 32 is success,
    // 32 or less is an error code. Converting to intptr_t lets the tests compare it as a number.
    return reinterpret_cast<intptr_t>(ShellExecuteA(nullptr, operation, file.c_str(), nullptr, directory, 5));
}

// ---- The save-file chooser ----

// A chooser for a text or a CSV file into path (MAX_PATH bytes), offering "結果".
OPENFILENAMEA SaveInfo(char* path, DWORD size = MAX_PATH)
{
    // The buffer is input and output at once: the offered name goes in, the chosen path comes out.
    // 結果 takes 4 bytes in CP932 plus the terminator, so even the smallest buffer passed here needs
    // 5.
    std::strcpy(path, "結果");
    OPENFILENAMEA info = {};
    info.lStructSize = sizeof info;
    // Pairs of label and pattern, each ended by a NUL, with an empty string closing the list. The
    // literal's own terminator supplies that final NUL. Kinds count from 1: text, all files, CSV.
    info.lpstrFilter = "テキスト (*.txt)\0*.txt\0すべて\0*.*\0CSV\0*.csv\0";
    info.lpstrFile = path;
    info.nMaxFile = size;
    info.Flags = OFN_OVERWRITEPROMPT | OFN_HIDEREADONLY;
    // Matches none of the patterns above, so a name ending in .dat can only have got it from this
    // default.
    info.lpstrDefExt = "dat";
    return info;
}

TEST_F(Shell, SaveFileChooserGivesTheProgramsPathWithTheExtensionOfTheKindChosen)
{
    ScratchFolder scratch;
    MakePosixFolder(scratch.posix(Utf8(u8"表ソ")));
    // kind is the 1-based filter the user leaves selected; 0 means none was chosen, and the call
    // then reports 1 in nFilterIndex.
    struct Case {
        const char* typed;
        int kind;
        const char* saved;
    } cases[] = {
        {"a", 0, "a.txt"},       // the kind shown first
        {"a", 3, "a.csv"},
        {"a", 2, "a.dat"},       // a pattern of no one extension: the default one
        {"a.log", 3, "a.log"},   // a name typed with its extension keeps it
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        ResetShellAutomation();
        char path[MAX_PATH];
        OPENFILENAMEA info = SaveInfo(path);
        // Kept in a variable because the structure stores only a pointer to its characters, which
        // must stay valid through the call.
        const std::string folder = scratch.win("表ソ");
        info.lpstrInitialDir = folder.c_str();
        AnswerNextSaveFileChooser({false, scratch.posix(Utf8(u8"表ソ")) + "/" + c.typed, c.kind});
        ASSERT_EQ(GetSaveFileNameA(&info), TRUE);
        EXPECT_EQ(std::string(path), folder + "\\" + c.saved);
        EXPECT_EQ(info.nFilterIndex, static_cast<DWORD>(c.kind ? c.kind : 1));
        // Both offsets count bytes from the start of the path, so the two-byte characters of the
        // folder name count double.
        EXPECT_EQ(std::string(path + info.nFileOffset), c.saved);
        // The extension offset points past the dot. Each saved name starts with "a.", so dropping
        // 2 characters leaves the extension: "a.csv" gives "csv".
        EXPECT_EQ(std::string(path + info.nFileExtension), std::string(c.saved).substr(2));
        ASSERT_EQ(RecordedSaveFileChoosers().size(), 1u);
        const SaveFileChooserRecord& shown = RecordedSaveFileChoosers()[0];
        EXPECT_EQ(shown.title, Utf8(u8"名前を付けて保存"));
        EXPECT_EQ(shown.startPath, scratch.posix(Utf8(u8"表ソ/結果")));
        // A label that already shows its pattern stays as it is; the others get theirs added in
        // brackets, so すべて becomes すべて (*.*).
        EXPECT_EQ(shown.filters, (std::vector<std::string>{Utf8(u8"テキスト (*.txt)"), Utf8(u8"すべて (*.*)"), "CSV (*.csv)"}));
    }
}

TEST_F(Shell, SaveFileChooserCancelledOrRefusedGivesFalseWithItsError)
{
    char path[MAX_PATH];
    OPENFILENAMEA info = SaveInfo(path);
    AnswerNextSaveFileChooser({});
    EXPECT_EQ(GetSaveFileNameA(&info), FALSE);
    // Cancelling and failing both return FALSE. An extended error of 0 is what marks the cancel.
    EXPECT_EQ(CommDlgExtendedError(), 0u);
    EXPECT_STREQ(path, "結果");

    ScratchFolder scratch;
    AnswerNextSaveFileChooser({false, scratch.posix("a-name-longer-than-the-buffer.txt"), 1});
    char small[8];
    OPENFILENAMEA tight = SaveInfo(small, sizeof small);
    EXPECT_EQ(GetSaveFileNameA(&tight), FALSE);
    EXPECT_EQ(CommDlgExtendedError(), static_cast<DWORD>(FNERR_BUFFERTOOSMALL));
    // When the path does not fit, the first two bytes of the buffer carry the size needed, low
    // byte first: 0x2C, 0x01 would mean 300. The casts keep a byte of 0x80 or more from being
    // sign-extended and spoiling the sum.
    const size_t needed = static_cast<unsigned char>(small[0]) | static_cast<unsigned char>(small[1]) << 8;
    // The size asked for includes the terminating NUL, hence the 1 added.
    EXPECT_EQ(needed, scratch.win("a-name-longer-than-the-buffer.txt").size() + 1);

    // Each entry breaks a single field of a structure that is otherwise valid, so the error can be
    // traced to that field.
    struct Refusal {
        void (*spoil)(OPENFILENAMEA&);
        DWORD error;
    } refusals[] = {
        {[](OPENFILENAMEA& i) { i.lStructSize = 1; }, CDERR_STRUCTSIZE},
        {[](OPENFILENAMEA& i) { i.nMaxFile = 0; }, CDERR_INITIALIZATION},
        {[](OPENFILENAMEA& i) { i.Flags |= 0x00080000u; }, CDERR_DIALOGFAILURE},
        {[](OPENFILENAMEA& i) { i.hwndOwner = reinterpret_cast<HWND>(0x1234); }, CDERR_DIALOGFAILURE},
    };
    for (const Refusal& r : refusals) {
        OPENFILENAMEA spoilt = SaveInfo(path);
        r.spoil(spoilt);
        // With an answer waiting, FALSE below comes from the refusal and not from a cancelled
        // chooser.
        AnswerNextSaveFileChooser({false, "/tmp/x.txt", 1});
        EXPECT_EQ(GetSaveFileNameA(&spoilt), FALSE);
        EXPECT_EQ(CommDlgExtendedError(), r.error);
    }
}

TEST_F(Shell, ShellExecuteRecordsTheDocumentAndReportsWin32Errors)
{
    ScratchFolder scratch;
    WriteFileBytes(scratch.posix(Utf8(u8"表ソ.txt")), "report");
    SetShellAutomation(true);
    struct Case {
        LPCSTR operation;
        std::string file;
        LPCSTR directory;
        intptr_t expected; // 0: success (above 32)
    } cases[] = {
        {nullptr, scratch.win("表ソ.txt"), nullptr, 0},
        {"open", scratch.win("表ソ.txt"), nullptr, 0},
        {nullptr, "表ソ.txt", scratch.win().c_str(), 0},
        {nullptr, scratch.win("missing.txt"), nullptr, SE_ERR_FNF},
        {nullptr, scratch.win("missing\\x.txt"), nullptr, SE_ERR_PNF},
        {nullptr, "", nullptr, SE_ERR_FNF},
        {"print", scratch.win("表ソ.txt"), nullptr, SE_ERR_NOASSOC},
    };
    for (const Case& c : cases) {
        const intptr_t result = Opened(c.operation, c.file, c.directory);
        // Win32 promises no particular value for success, only one above 32, so the cases mark it
        // with 0 and compare exact codes for errors only. A missing file in an existing folder and
        // a missing folder have different codes.
        if (c.expected == 0)
            EXPECT_GT(result, 32) << c.file;
        else
            EXPECT_EQ(result, c.expected) << c.file;
    }
    const auto& records = RecordedShellExecutes();
    // Failed calls are recorded too, in call order, so a record's index is the index of its case.
    ASSERT_EQ(records.size(), std::size(cases));
    EXPECT_EQ(records[0].file, scratch.win("表ソ.txt"));
    EXPECT_EQ(records[0].posixPath, scratch.posix(Utf8(u8"表ソ.txt")));
    EXPECT_EQ(records[2].posixPath, scratch.posix(Utf8(u8"表ソ.txt")));
    EXPECT_EQ(records[3].result, SE_ERR_FNF);
}

// The document opener receives the path as one argument, exactly: no shell reads the name.
TEST_F(Shell, ShellExecuteHandsTheNameToTheOpenerUntouched)
{
    ScratchFolder scratch;
    // Legal in a file name, but a shell reading it would take the semicolon, $( ) and backquotes
    // as syntax and run the touch commands.
    const std::string name = "a;touch x$(touch y)`touch z` 表.htm";
    const std::string posixName = Utf8(u8"a;touch x$(touch y)`touch z` 表.htm");
    WriteFileBytes(scratch.posix(posixName), "report");
    const std::string out = scratch.posix("opened");
    // With sh -c, the first argument after the script becomes $0, here the output file, and the
    // document path that the call appends becomes $1. printf '%s' writes it without a newline, so
    // the file can be compared exactly.
    UseDocumentOpener({"/bin/sh", "-c", "printf '%s' \"$1\" > \"$0\"", out});
    EXPECT_GT(Opened(nullptr, scratch.win(name)), 32);
    // The opener runs on its own after the call has returned. This waits for its output file, at
    // most 250 times 20 ms, which is 5 seconds.
    for (int i = 0; i < 250 && !PosixExists(out); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(20));
    // The shell creates the file before printf fills it, so its existence alone does not mean that
    // the path has been written.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(ReadFileBytes(out), scratch.posix(posixName));
    for (const char* planted : {"x", "y", "z"}) EXPECT_FALSE(PosixExists(scratch.posix(planted))) << planted;

    // Nothing can open a document that is not a text: Win32's "no association".
    UseDocumentOpener({scratch.posix("no-such-opener")});
    EXPECT_EQ(Opened(nullptr, scratch.win(name)), SE_ERR_NOASSOC);
    EXPECT_FALSE(ViewerWindowOpen());
}

// A text reaches the viewer as a UTF-8 copy of the same name in a folder of the process
// alone; the document keeps its CP932 bytes, and an escaped name shows as itself.
TEST_F(Shell, ATextGoesToTheViewerAsAUtf8CopyAndTheDocumentKeepsItsBytes)
{
    ScratchFolder scratch;
    // The literal is split after \xAC because a hex escape takes in all hex digits that follow,
    // and 00E9 would become part of it. In the text, the bytes 81 AC followed by four hex digits
    // stand for one character outside CP932: 00E9 is é.
    const std::string report = "全体 >> 写真\r\n  * \\caf\x81\xAC" "00E9.jpg\r\n --- 1 個の該当ファイル有り。\r\n";
    WriteFileBytes(scratch.posix("Tomelog000tmp.txt"), report);
    // The same bytes under another extension, so any difference in treatment comes from the file
    // type alone.
    WriteFileBytes(scratch.posix("page.htm"), report);
    SetShellAutomation(true);
    EXPECT_GT(Opened(nullptr, scratch.win("Tomelog000tmp.txt")), 32);
    EXPECT_GT(Opened(nullptr, scratch.win("page.htm")), 32);

    const std::string expected = Utf8(u8"全体 >> 写真\r\n  * \\café.jpg\r\n --- 1 個の該当ファイル有り。\r\n");
    ASSERT_EQ(RecordedShellExecutes().size(), 2u);
    // A copy, not a reference: another document is opened further down, and adding its record
    // could move the stored ones.
    const ShellExecuteRecord text = RecordedShellExecutes()[0];
    EXPECT_EQ(text.viewerText, expected);
    // The copy is really written under automation, although no viewer is started.
    EXPECT_EQ(ReadFileBytes(text.viewerPath), expected);
    EXPECT_EQ(ReadFileBytes(scratch.posix("Tomelog000tmp.txt")), report);
    const std::string folder = text.viewerPath.substr(0, text.viewerPath.rfind('/'));
    EXPECT_EQ(text.viewerPath.substr(folder.size()), "/Tomelog000tmp.txt");
    EXPECT_NE(folder, scratch.posix());
    struct stat info {};
    ASSERT_EQ(stat(folder.c_str(), &info), 0);
    // Only the owner may enter the folder, so other users of the machine cannot read the copied
    // text.
    EXPECT_EQ(info.st_mode & 0777, 0700u);
    // Opened again after a change: the copy is made anew.
    WriteFileBytes(scratch.posix("Tomelog000tmp.txt"), "\x8E\x9F");  // 次
    Opened(nullptr, scratch.win("Tomelog000tmp.txt"));
    // Read through the path from the first opening, so the new copy must replace the old one at
    // the same place.
    EXPECT_EQ(ReadFileBytes(text.viewerPath), Utf8(u8"次"));

    // Any other document goes as it is.
    EXPECT_EQ(RecordedShellExecutes()[1].viewerPath, RecordedShellExecutes()[1].posixPath);
    EXPECT_EQ(RecordedShellExecutes()[1].viewerText, "");
}

// When no viewer starts, or the one started fails at once, the text shows in a window of
// ours, one window reused, which Esc closes.
TEST_F(Shell, ATextNoViewerCanShowOpensInOurOwnTextWindow)
{
    ScratchFolder scratch;
    WriteFileBytes(scratch.posix("Tomelog000tmp.txt"), "報告書_SJIS\r\n");
    // Starts with a UTF-8 byte order mark: the text is taken as UTF-8, and the mark itself must
    // not show in the window.
    WriteFileBytes(scratch.posix("other.txt"), "\xEF\xBB\xBFsecond");
    // A viewer that starts and then fails is noticed only after the call has returned, so the
    // window comes later. Messages must be processed while waiting, for at most 300 times 10 ms,
    // or 3 seconds.
    auto waitForWindow = [] {
        for (int i = 0; i < 300 && !ViewerWindowOpen(); ++i) {
            ProcessPendingMessages();
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return ViewerWindowOpen();
    };

    UseDocumentOpener({"/bin/false"});
    // Success, because the opener did start; its failing exit comes too late to change the result.
    EXPECT_GT(Opened(nullptr, scratch.win("Tomelog000tmp.txt")), 32);
    ASSERT_TRUE(waitForWindow());
    // The CP932 text appears as UTF-8, with \r\n turned into \n.
    EXPECT_EQ(ViewerWindowText(), Utf8(u8"報告書_SJIS\n"));
    EXPECT_EQ(ViewerWindowCaption(), "Tomelog000tmp.txt - Tomelog");

    UseDocumentOpener({scratch.posix("no-such-opener")});
    EXPECT_GT(Opened(nullptr, scratch.win("other.txt")), 32);
    // No waiting this time: an opener that cannot be started is known during the call, which puts
    // the text in the window before returning.
    EXPECT_TRUE(ViewerWindowOpen());
    EXPECT_EQ(ViewerWindowText(), "second");
    EXPECT_EQ(ViewerWindowCaption(), "other.txt - Tomelog");

    ASSERT_TRUE(PressEscapeInViewerWindow());
    // The window closes while messages are processed, so the check must come after this.
    ProcessPendingMessages();
    EXPECT_FALSE(ViewerWindowOpen());

    // A viewer that starts and does its work opens no window of ours.
    UseDocumentOpener({"/bin/true"});
    EXPECT_GT(Opened(nullptr, scratch.win("other.txt")), 32);
    // Waits half a second, processing messages, so that a window opened by mistake would have time
    // to appear.
    for (int i = 0; i < 50; ++i) {
        ProcessPendingMessages();
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_FALSE(ViewerWindowOpen());
}

// ---- The help window ----

TEST_F(Shell, HelpWindowShowsTheHelpFileAndHelpQuitClosesIt)
{
    ScratchFolder scratch;
    WriteFileBytes(scratch.posix("Tomelog.hlp"),
                   Utf8(u8"<html><body><h1>目次</h1><p>ディスクの登録</p><a name=\"7\">検索</a></body></html>"));
    // Has no anchor for topic 7, which the second call asks for; the file must be shown all the
    // same.
    WriteFileBytes(scratch.posix("other.hlp"), Utf8(u8"<p>データの統合</p>"));
    const std::string help = scratch.win("Tomelog.hlp");

    EXPECT_EQ(WinHelpA(nullptr, help.c_str(), HELP_CONTENTS, 0), TRUE);
    EXPECT_TRUE(HelpWindowOpen());
    EXPECT_EQ(HelpWindowCaption(), Utf8(u8"Tomelog ヘルプ"));
    EXPECT_NE(HelpWindowText().find(Utf8(u8"ディスクの登録")), std::string::npos);

    // Opened again: the same one window, now with the other file.
    EXPECT_EQ(WinHelpA(nullptr, scratch.win("other.hlp").c_str(), HELP_CONTEXT, 7), TRUE);
    EXPECT_TRUE(HelpWindowOpen());
    // The whole text is compared, so nothing of the first file may remain and the tags must be
    // gone.
    EXPECT_EQ(HelpWindowText(), Utf8(u8"データの統合"));

    EXPECT_EQ(WinHelpA(nullptr, help.c_str(), HELP_QUIT, 0), TRUE);
    EXPECT_FALSE(HelpWindowOpen());
    EXPECT_EQ(WinHelpA(nullptr, nullptr, HELP_QUIT, 0), TRUE); // nothing open: still fine
}

TEST_F(Shell, HelpIsRecordedUnderAutomationAndAMissingFileIsReported)
{
    ScratchFolder scratch;
    WriteFileBytes(scratch.posix("Tomelog.hlp"), "<p>help</p>");
    SetShellAutomation(true);
    const std::string help = scratch.win("Tomelog.hlp");
    const std::string missing = scratch.win("ない.hlp");

    EXPECT_EQ(WinHelpA(nullptr, help.c_str(), HELP_CONTENTS, 0), TRUE);
    EXPECT_FALSE(HelpWindowOpen()); // recorded, not shown

    SetLastError(ERROR_SUCCESS);
    // A missing file is reported twice over: to the caller by FALSE and the last error, and to the
    // user by a message box, which automation records instead of showing.
    EXPECT_EQ(WinHelpA(nullptr, missing.c_str(), HELP_CONTENTS, 0), FALSE);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
    ASSERT_EQ(RecordedMessageBoxes().size(), 1u);
    EXPECT_EQ(RecordedMessageBoxes()[0].caption, "Tomelog ヘルプ");
    // The box names the file by its CP932 Windows path, as the program passed it, not by the POSIX
    // one.
    EXPECT_EQ(RecordedMessageBoxes()[0].text, "ヘルプファイルが見つかりません。\n" + missing);

    SetLastError(ERROR_SUCCESS);
    EXPECT_EQ(WinHelpA(nullptr, help.c_str(), 0x0101 /* a key search */, 0), FALSE);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NOT_SUPPORTED));

    const auto& records = RecordedWinHelps();
    // The missing file and the unsupported command are recorded along with the success. Refused
    // help calls thus leave a record, unlike refused message boxes and folder choosers.
    ASSERT_EQ(records.size(), 3u);
    EXPECT_EQ(records[0].helpFile, help);
    EXPECT_EQ(records[0].command, HELP_CONTENTS);
    EXPECT_EQ(records[0].result, TRUE);
    EXPECT_EQ(records[1].result, FALSE);

    // Lifts the automation for the help window alone, so the next call opens a real one although
    // automation was never turned off.
    UseRealHelpWindow(true);
    EXPECT_EQ(WinHelpA(nullptr, help.c_str(), HELP_FINDER, 0), TRUE);
    EXPECT_TRUE(HelpWindowOpen());
}

} // namespace
