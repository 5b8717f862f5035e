// Options tests as scenarios on real folders, with the files on disk, the settings file and
// the data folder lock checked before and after: the dialog's opening and enabling rules,
// a move and a move back, Yes and No on data found at the target, every refused target
// (the current data folder under other spellings among them) and the temporary folder.
#include "maintenance/options.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <map>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "app/start_up.h"
#include "base/data_folder.h"
#include "base/settings.h"
#include "browser/catalogue_view.h"
#include "catalogue/catalogue.h"
#include "catalogue/index_file.h"
#include "listing/work_file.h"
#include "platform/automation.h"
#include "tests/browser/catalogue_fixture.h"
#include "tests/maintenance/maintenance_fixture.h"
#include "tests/support/test_support.h"

namespace {

using namespace fixture;
using namespace maintenance_fixture;

// The messages are compared as whole texts, so a test shows which rule refused a target and not
// merely that it was refused. The \r inside them is the line break of the message box.
const char CopyFailed[] = "コピーに失敗しました。";
const char Invalid[] = "指定のフォルダは無効です。";
const char Current[] = "指定のフォルダは現在のデータフォルダです。";
const char InsideCurrent[] = "指定のフォルダは現在のデータフォルダの中にあります。\r別のフォルダを指定してください。";
const char HoldsCurrent[] = "現在のデータフォルダは、指定のフォルダの data フォルダの中にあります。\r別のフォルダを指定してください。";
const char Occupied[] = "指定のフォルダの data フォルダには既にファイルがあります。\rファイルのないフォルダか、データのあるフォルダを指定してください。";
const char InUse[] = "指定のフォルダのデータは、すでに起動している Tomelog が使用中です。";
const char TempInvalid[] = "一時ファイル用フォルダが無効です！";
// Yes takes over the catalogue found at the target and leaves both folders as they are; No moves
// the current data there in place of the files found. Cancel is the third button and is not
// explained in the text.
const char Question[] =
    "指定のフォルダには既にデータが存在します。\rそのデータをそのまま使いますか？\r"
    "(「はい」を選んだ場合、現在のデータもそのまま残ります。\r"
    " 「いいえ」を選んだ場合、現在のデータにより上書きされ、  旧フォルダ内のデータは削除されます。)";

// The catalogue of the program folder's data, and the other one found at a target.
Folder Ours()
{
    // Ours has a folder and two discs, Theirs one disc and no folder, so the counts in
    // CatalogueRoot already tell which of the two is loaded.
    return Folder{"", {{"ここ", "0000.cpf", CdRom}}, {Folder{"写真", {{"旅行", "0001.cpf", Mo}}, {}}}};
}
Folder Theirs()
{
    return Folder{"", {{"あちら", "0000.cpf", Dvd}}, {}};
}

// True when nobody holds the folder: it opens without sharing (and is let go at once).
bool FolderFree(const std::string& win)
{
    // A folder can be opened this way only with FILE_FLAG_BACKUP_SEMANTICS, and the share mode 0
    // makes the call fail while another handle to it is open for reading. It fails for a missing
    // folder too, so a false result means "held" just where the folder is known to exist.
    HANDLE h = CreateFileA(win.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (h == INVALID_HANDLE_VALUE)
        return false;
    CloseHandle(h);
    return true;
}

// The program runs from prog with its data in prog/data. The folder d is an empty target, and t is
// a target with a catalogue of its own. The settings file is absent at the start, so a DataFolder
// key found later was written by the test's actions.
class Options : public ::testing::Test {
protected:
    void SetUp() override
    {
        StartRecordedAutomation();
        FaultReset();
        // Parents stand before their children in the list, because a folder cannot be made before
        // the one that holds it.
        for (const char* folder : {"prog", "prog/data", "temp", "d", "t", "t/data"})
            MakePosixFolder(scratch.posix(folder));
        std::snprintf(programFolder, MAX_PATH, "%s", scratch.win("prog").c_str());
        std::snprintf(settingsPath, MAX_PATH, "%s", scratch.win("prog\\tomelog.ini").c_str());
        std::snprintf(helpPath, MAX_PATH, "%s", scratch.win("prog\\Tomelog.hlp").c_str());
        WriteFileBytes(scratch.posix("prog/Tomelog.hlp"), "help");
        std::snprintf(tempFolder, MAX_PATH, "%s", scratch.win("temp").c_str());
        // This global keeps the folder of the last opening of the dialog, so it must be emptied
        // for the tests not to depend on each other's order.
        openedFolderText[0] = '\0';

        // The target t holds a catalogue of its own; the program folder ours.
        UseBase("t");
        WriteListing("0000.cpf", {"\\あちら.txt"});
        WriteFileBytes(scratch.posix("t/data/tomelog.bm"), IndexBytes(Theirs()));
        // The base goes back to prog before our listings are written and stays there for the lock,
        // which is taken on the data folder of the current base.
        UseBase("prog");
        WriteListing("0000.cpf", {"\\readme.txt", "\\ここ.txt"});
        WriteListing("0001.cpf", {"\\旅行.jpg"});
        WriteFileBytes(scratch.posix("prog/data/tomelog.bm"), IndexBytes(Ours()));
        ours = FilesIn(scratch.posix("prog/data"));
        theirs = FilesIn(scratch.posix("t/data"));
        // The lock comes last, when the files are in place and the snapshots taken. The tests rely
        // on it being held, since they check that it moves with the data or stays after a refusal.
        ASSERT_EQ(LockDataFolder(), DataFolderLocked);
    }
    void TearDown() override
    {
        // The lock is let go before the fixture object and its scratch folder are destroyed, as an
        // open handle would otherwise remain on a folder about to be deleted.
        UnlockDataFolder();
        FaultReset();
        ResetShellAutomation();
        ClearDialogCallbacks();
        ClearCatalogue();
        ForgetWorkFile();
        ForgetSelection();
    }
    // Changes the global path alone. It neither moves files nor the lock, so a test that needs the
    // lock at the new place has to release and take it itself.
    void UseBase(const char* name) { std::snprintf(baseFolder, MAX_PATH, "%s", scratch.win(name).c_str()); }
    // The DataFolder key as the settings file holds it; "<none>" without the key.
    std::string DataFolderSetting()
    {
        char value[MAX_PATH];
        GetPrivateProfileStringA("OPT", "DataFolder", "<none>", value, MAX_PATH, settingsPath);
        return value;
    }
    // Runs OPT_DLG with `actions` inside it, from the main window when asked (else on its
    // own); whether it was still open afterwards goes to stayedOpen (it is then cancelled).
    void InOptions(std::function<void(HWND)> actions, bool fromMainWindow = false,
                   std::function<void(HWND)> before = {}, std::function<void(HWND)> after = {})
    {
        // Reset at the start, so that a dialog which does not open cannot leave the value of an
        // earlier run.
        stayedOpen = false;
        auto options = [this, actions](HWND dialog) {
            actions(dialog);
            stayedOpen = IsWindowVisible(dialog) != FALSE;
            if (stayedOpen) {
                PressCloseBox(dialog);  // the dialog has no cancel button
                ProcessPendingMessages();
            }
        };
        if (!fromMainWindow) {
            OnDialogOpen("OPT_DLG", options);
            RunOptionsDialog(nullptr);
            return;
        }
        // The order is before, the dialog with its actions, then after. The click on 1047 returns
        // when OPT_DLG has closed, so after sees the main window as the dialog left it.
        // RunMainWindow closes the window last, which is why checks of the saved index belong
        // behind InOptions. Capturing by reference is possible because the call does not return
        // until then.
        RunMainWindow([&](HWND main) {
            if (before)
                before(main);
            OnDialogOpen("OPT_DLG", options);
            Click(main, 1047);
            if (after)
                after(main);
        });
    }
    // The target typed into 1021 with "指定フォルダ" ticked, then "変更を有効にする".
    static void ApplyTarget(HWND dialog, const std::string& target)
    {
        // The tick must come first: with the data under the program folder it is what enables the
        // box and the apply button. Setting the text then decides whether there is a change to
        // apply.
        Click(dialog, 1049);
        SetDlgItemTextA(dialog, 1021, target.c_str());
        Click(dialog, 1054);
    }
    static bool Enabled(HWND dialog, int id) { return IsWindowEnabled(GetDlgItem(dialog, id)) != FALSE; }
    static std::string Text(HWND dialog, int id)
    {
        char text[MAX_PATH];
        GetDlgItemTextA(dialog, id, text, MAX_PATH);
        return text;
    }
    // Nothing changed: our data, the setting, the base folder and the lock as they were.
    void ExpectNothingChanged(const std::string& what)
    {
        // Compares with the members set in SetUp, so a test that changes prog/data on purpose has
        // to refresh ours first. It also expects the base to be prog. The files are compared
        // before the lock because a missing folder would look like a held one.
        EXPECT_TRUE(stayedOpen) << what;
        EXPECT_EQ(FilesIn(scratch.posix("prog/data")), ours) << what;
        EXPECT_EQ(DataFolderSetting(), "<none>") << what;
        EXPECT_STREQ(baseFolder, programFolder) << what;
        EXPECT_FALSE(FolderFree(scratch.win("prog\\data"))) << what << ": our data folder is held";
    }

    ScratchFolder scratch;
    std::map<std::string, std::string> ours;    // prog/data as set up
    std::map<std::string, std::string> theirs;  // t/data as set up
    bool stayedOpen = false;
};

TEST_F(Options, OpeningShowsTheFoldersAndApplyIsEnabledOnlyForAChange)
{
    const std::string d = scratch.win("d");
    // The data under the program folder: the specified folder's box and button are off.
    InOptions([&](HWND dialog) {
        EXPECT_EQ(Text(dialog, 1052), programFolder);
        EXPECT_EQ(Text(dialog, 1055), tempFolder);
        EXPECT_EQ(IsDlgButtonChecked(dialog, 1048), BST_CHECKED);
        EXPECT_FALSE(Enabled(dialog, 1021) || Enabled(dialog, 1022) || Enabled(dialog, 1054));
        Click(dialog, 1049);
        EXPECT_TRUE(Enabled(dialog, 1021) && Enabled(dialog, 1022) && Enabled(dialog, 1054));
        Click(dialog, 1048);
        EXPECT_FALSE(Enabled(dialog, 1021) || Enabled(dialog, 1022) || Enabled(dialog, 1054));
    });

    // The data under a folder of its own: apply follows the box's text.
    UseBase("d");
    // The button follows the comparison with the folder in use: d is no change, d2 is one, d again
    // is none. Choosing the program folder is a change whatever the box holds, and going back to
    // 1049 with d in the box takes it away again.
    InOptions([&](HWND dialog) {
        EXPECT_EQ(IsDlgButtonChecked(dialog, 1049), BST_CHECKED);
        EXPECT_EQ(Text(dialog, 1021), d);
        EXPECT_TRUE(Enabled(dialog, 1021));
        EXPECT_FALSE(Enabled(dialog, 1054));
        SetDlgItemTextA(dialog, 1021, (d + "2").c_str());
        EXPECT_TRUE(Enabled(dialog, 1054));
        SetDlgItemTextA(dialog, 1021, d.c_str());
        EXPECT_FALSE(Enabled(dialog, 1054));
        Click(dialog, 1048);
        EXPECT_TRUE(Enabled(dialog, 1054));
        Click(dialog, 1049);
        EXPECT_FALSE(Enabled(dialog, 1054));
    });
    EXPECT_EQ(std::string(openedFolderText), d);

    // Back under the program folder, the folder of the last opening may be chosen again.
    UseBase("prog");
    // openedFolderText still holds d from the opening before. If the dialog compared with that old
    // value instead of the current base, typing d here would wrongly count as no change.
    InOptions([&](HWND dialog) {
        EXPECT_EQ(Text(dialog, 1021), "");
        Click(dialog, 1049);
        SetDlgItemTextA(dialog, 1021, d.c_str());
        EXPECT_TRUE(Enabled(dialog, 1054));
    });
    EXPECT_EQ(FilesIn(scratch.posix("prog/data")), ours) << "nothing was applied";
}

TEST_F(Options, MovingToAnEmptyFolderAndBackCarriesEveryFileAndTheLock)
{
    const std::string d = scratch.win("d");
    // A listing an older merge left read-only moves and leaves no copy behind.
    ASSERT_EQ(chmod(scratch.posix("prog/data/0001.cpf").c_str(), 0444), 0);
    InOptions([&](HWND dialog) {
        Click(dialog, 1049);
        AnswerNextFolderChooser(FolderChoice{FolderChoice::Path, scratch.posix("d"), ""});
        Click(dialog, 1022);
        EXPECT_EQ(Text(dialog, 1021), d);
        SetDlgItemTextA(dialog, 1021, (d + "\\").c_str());  // a trailing separator is dropped
        Click(dialog, 1054);
    }, true, {}, [&](HWND main) {
        // The catalogue in memory and in the view is the one that moved.
        EXPECT_EQ(CatalogueRoot.folders.size(), 1u);
        EXPECT_NE(SendDlgItemMessageA(main, CatalogueTreeId, TVM_GETNEXTITEM, TVGN_CHILD,
                                      reinterpret_cast<LPARAM>(RootItem)), 0);
    });
    EXPECT_FALSE(stayedOpen);
    EXPECT_TRUE(RecordedMessageBoxes().empty());
    EXPECT_STREQ(baseFolder, d.c_str());
    EXPECT_EQ(DataFolderSetting(), d);
    // The close of the main window saved the index to the new place: the same catalogue.
    EXPECT_EQ(FilesIn(scratch.posix("d/data")), ours);
    EXPECT_FALSE(PosixExists(scratch.posix("prog/data")));
    EXPECT_FALSE(FolderFree(scratch.win("d\\data")));

    InOptions([&](HWND dialog) {
        EXPECT_EQ(IsDlgButtonChecked(dialog, 1049), BST_CHECKED);
        Click(dialog, 1048);
        Click(dialog, 1054);
    });
    EXPECT_FALSE(stayedOpen);
    EXPECT_STREQ(baseFolder, programFolder);
    EXPECT_EQ(DataFolderSetting(), "") << "moved back: the key stays, empty";
    EXPECT_EQ(FilesIn(scratch.posix("prog/data")), ours);
    EXPECT_FALSE(PosixExists(scratch.posix("d/data")));
    EXPECT_TRUE(PosixExists(scratch.posix("d")));
    EXPECT_FALSE(FolderFree(scratch.win("prog\\data")));
    EXPECT_TRUE(FolderFree(scratch.win("d")));
}

TEST_F(Options, YesShowsTheCatalogueFoundThereAndLeavesTheCurrentDataAsItIs)
{
    const std::string t = scratch.win("t");
    AnswerNextMessageBox(IDYES);
    InOptions([&](HWND dialog) { ApplyTarget(dialog, t); }, true,
        [](HWND main) {
            // A disc of the old catalogue selected and its listing expanded.
            Click(main, 1007);
            // Selecting the disc also expands its listing into the work file, as the two checks
            // below make sure. Without that state the later checks for a cleared selection and
            // work file would pass without proving a thing.
            SendDlgItemMessageA(main, CatalogueTreeId, TVM_SELECTITEM, TVGN_CARET,
                                static_cast<LPARAM>(CatalogueRoot.folders[0].discs[0].treeItem));
            ProcessPendingMessages();
            ASSERT_NE(SelectedDisc, nullptr);
            ASSERT_NE(workFile.expandedDisc, -1);
        },
        [](HWND main) {
            HWND tree = GetDlgItem(main, CatalogueTreeId);
            // The selection pointed into the old catalogue, whose folders and discs are gone after
            // the change. Both pointers must be null, and the work file must forget its disc, or
            // the old listing would be shown under the new catalogue.
            EXPECT_EQ(SelectedDisc, nullptr);
            EXPECT_EQ(SelectedFolder, nullptr);
            EXPECT_EQ(SendMessageA(tree, TVM_GETNEXTITEM, TVGN_CARET, 0), reinterpret_cast<LRESULT>(RootItem));
            EXPECT_FALSE(IsWindowEnabled(GetDlgItem(main, 1026)));
            EXPECT_EQ(workFile.expandedDisc, -1);
            EXPECT_EQ(workFile.recordCount, 0);
            ASSERT_EQ(CatalogueRoot.discs.size(), 1u);
            EXPECT_EQ(CatalogueRoot.discs[0].title, "あちら");
            EXPECT_TRUE(CatalogueRoot.folders.empty());
            HTREEITEM first = reinterpret_cast<HTREEITEM>(SendMessageA(tree, TVM_GETNEXTITEM, TVGN_CHILD,
                                                                       reinterpret_cast<LPARAM>(RootItem)));
            // The first item below the root in the view is the one disc of the new catalogue, so
            // the tree was rebuilt and holds no item of ours before it.
            EXPECT_EQ(reinterpret_cast<uintptr_t>(first), CatalogueRoot.discs[0].treeItem);
        });
    EXPECT_FALSE(stayedOpen);
    ASSERT_EQ(RecordedMessageBoxes().size(), 1u);
    EXPECT_EQ(RecordedMessageBoxes()[0].caption, "警告");
    EXPECT_EQ(RecordedMessageBoxes()[0].text, Question);
    // 0x33 is 0x30, the warning icon, plus 3, the buttons Yes, No and Cancel.
    EXPECT_EQ(RecordedMessageBoxes()[0].style, 0x33u);
    EXPECT_STREQ(baseFolder, t.c_str());
    EXPECT_EQ(DataFolderSetting(), t);
    EXPECT_EQ(FilesIn(scratch.posix("prog/data")), ours);
    // Closing the main window saves the index once more, now into t/data. The bytes stay equal
    // because it is the same catalogue that was read from there.
    EXPECT_EQ(FilesIn(scratch.posix("t/data")), theirs);
    EXPECT_TRUE(FolderFree(scratch.win("prog\\data")));
    EXPECT_FALSE(FolderFree(scratch.win("t\\data")));
}

TEST_F(Options, YesOnDataAnotherCopyHoldsIsRefused)
{
    // The handle plays a second running copy, which holds its data folder open without sharing.
    HANDLE other = CreateFileA(scratch.win("t\\data").c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING,
                               FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    ASSERT_NE(other, INVALID_HANDLE_VALUE);
    AnswerNextMessageBox(IDYES);
    InOptions([&](HWND dialog) { ApplyTarget(dialog, scratch.win("t")); });
    CloseHandle(other);
    // The holder is found only after the answer: the question comes first, then the refusal. At
    // that point our own data folder must still be locked, or locked again, which
    // ExpectNothingChanged checks.
    EXPECT_EQ(RecordedMessageTexts(), (std::vector<std::string>{Question, InUse}));
    ExpectNothingChanged("held");
    EXPECT_EQ(FilesIn(scratch.posix("t/data")), theirs);
}

TEST_F(Options, NoReplacesEveryFileFoundThereWithTheCurrentData)
{
    // The note belongs to no catalogue, yet it goes as well: No clears the files directly in the
    // data folder, whatever their names. The folder keep and the file inside it stay, so the
    // result is our three files and keep.
    WriteFileBytes(scratch.posix("t/data/memo.txt"), "the user's note");
    MakePosixFolder(scratch.posix("t/data/keep"));
    WriteFileBytes(scratch.posix("t/data/keep/inner.txt"), "inside a sub-folder");
    AnswerNextMessageBox(IDNO);
    InOptions([&](HWND dialog) { ApplyTarget(dialog, scratch.win("t")); });
    EXPECT_FALSE(stayedOpen);
    std::map<std::string, std::string> expected = ours;
    expected["keep"] = "<folder>";  // sub-folders are not deleted
    EXPECT_EQ(FilesIn(scratch.posix("t/data")), expected);
    EXPECT_EQ(ReadFileBytes(scratch.posix("t/data/keep/inner.txt")), "inside a sub-folder");
    EXPECT_FALSE(PosixExists(scratch.posix("prog/data")));
    EXPECT_EQ(DataFolderSetting(), scratch.win("t"));
    EXPECT_FALSE(FolderFree(scratch.win("t\\data")));
}

TEST_F(Options, CancelToTheQuestionChangesNothing)
{
    AnswerNextMessageBox(IDCANCEL);
    InOptions([&](HWND dialog) { ApplyTarget(dialog, scratch.win("t")); });
    // Cancel brings no further message, and the dialog stays open for another choice.
    EXPECT_EQ(RecordedMessageTexts(), std::vector<std::string>{Question});
    ExpectNothingChanged("cancel");
    EXPECT_EQ(FilesIn(scratch.posix("t/data")), theirs);
}

TEST_F(Options, RefusedTargetsChangeNothingAnywhere)
{
    const std::string prog = scratch.win("prog");
    // The link reaches prog under a path that shares no spelling with it, so comparing path texts
    // is not enough to recognise the current folder.
    ASSERT_EQ(symlink(scratch.posix("prog").c_str(), scratch.posix("link").c_str()), 0);
    WriteFileBytes(scratch.posix("file.txt"), "a file");
    MakePosixFolder(scratch.posix("own"));
    MakePosixFolder(scratch.posix("own/data"));
    // This data folder holds no index, so the question about found data does not arise. The file
    // in it is still not the program's to overwrite, and the target is refused.
    WriteFileBytes(scratch.posix("own/data/notes.txt"), "the user's own data folder");
    MakePosixFolder(scratch.posix("busy"));
    // The data folder of busy is empty and would do as a target; the handle opened on it below is
    // the sole reason for its refusal.
    MakePosixFolder(scratch.posix("busy/data"));

    struct Case {
        std::string target;
        const char* message;
    };
    // The first six are the current folder in other letter case, with a separator, with "." and
    // "..", and through the link. The next three lie inside the data folder, one of them not
    // existing yet. An empty or relative path and a plain file are invalid. A folder whose parent
    // is missing passes that check and fails when it is to be made.
    const Case cases[] = {
        {scratch.win("PROG"), Current},
        {prog + "\\", Current},
        {prog + "\\.", Current},
        {prog + "\\data\\..", Current},
        {scratch.win("temp\\..\\prog"), Current},
        {scratch.win("link"), Current},
        {prog + "\\data", InsideCurrent},
        {prog + "\\data\\..\\data", InsideCurrent},
        {prog + "\\DATA\\new", InsideCurrent},
        {scratch.win("file.txt"), Invalid},
        {"", Invalid},
        {"relative\\folder", Invalid},
        {scratch.win("nowhere\\deeper"), CopyFailed},
        {scratch.win("own"), Occupied},
        {scratch.win("busy"), InUse},
    };
    // Another running copy holds busy's data folder.
    HANDLE other = CreateFileA(scratch.win("busy\\data").c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING,
                               FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    ASSERT_NE(other, INVALID_HANDLE_VALUE);
    for (const Case& c : cases) {
        ResetShellAutomation();
        SetShellAutomation(true);
        InOptions([&](HWND dialog) { ApplyTarget(dialog, c.target); });
        EXPECT_EQ(RecordedMessageTexts(), std::vector<std::string>{c.message}) << c.target;
        ExpectNothingChanged(c.target);
    }
    CloseHandle(other);
    EXPECT_EQ(FilesIn(scratch.posix("own/data")), (std::map<std::string, std::string>{{"notes.txt", "the user's own data folder"}}));
    EXPECT_TRUE(FilesIn(scratch.posix("busy/data")).empty());
    // A refusal must not leave folders behind either: neither the missing parent nor the new
    // folder inside our data may have been made while the target was checked.
    EXPECT_FALSE(PosixExists(scratch.posix("nowhere")));
    EXPECT_FALSE(PosixExists(scratch.posix("prog/data/new")));
}

// The copy shows its progress; its Cancel takes the copies back and changes nothing, without
// a word, and the dialog stays open.
TEST_F(Options, ACancelledMoveChangesNothing)
{
    std::string caption;
    OnDialogOpen("ABORT_DLG", [&](HWND progress) {
        caption = WindowTextOf(progress);
        ClickControl(progress, IDCANCEL);
    });
    InOptions([&](HWND dialog) { ApplyTarget(dialog, scratch.win("d")); });
    EXPECT_EQ(caption, "データ移動中");
    EXPECT_TRUE(RecordedMessageTexts().empty());
    ExpectNothingChanged("cancelled move");
    EXPECT_FALSE(PosixExists(scratch.posix("d/data")));
    EXPECT_FALSE(PosixExists(scratch.posix("prog/tomelog.mv")));
}

TEST_F(Options, TheChangeNeedsASettingsFileThatTakesIt)
{
    // A read-only settings file would send the next start back to the emptied old place.
    WriteFileBytes(scratch.posix("prog/tomelog.ini"), "[OPT]\r\nTextExt=txt\r\n");
    ASSERT_EQ(chmod(scratch.posix("prog/tomelog.ini").c_str(), 0444), 0);
    InOptions([&](HWND dialog) { ApplyTarget(dialog, scratch.win("d")); });
    EXPECT_EQ(RecordedMessageTexts(), std::vector<std::string>{
        "設定ファイル tomelog.ini に書き込めないため、データフォルダは変更できません。"});
    ExpectNothingChanged("read-only settings");
    EXPECT_FALSE(PosixExists(scratch.posix("d/data")));

    // A write that fails all the same: the data has moved, and the user is told where.
    ASSERT_EQ(chmod(scratch.posix("prog/tomelog.ini").c_str(), 0644), 0);
    ResetShellAutomation();
    SetShellAutomation(true);
    FaultFailCall("WritePrivateProfileStringA", 3);  // after the move's journal, From and To
    InOptions([&](HWND dialog) { ApplyTarget(dialog, scratch.win("d")); });
    EXPECT_FALSE(stayedOpen);
    EXPECT_EQ(RecordedMessageTexts(), std::vector<std::string>{
        "設定ファイル tomelog.ini に書き込めませんでした。\r次回の起動では、データフォルダを次のフォルダに指定し直してください:\r" +
        scratch.win("d")});
    EXPECT_EQ(FilesIn(scratch.posix("d/data")), ours);
}

TEST_F(Options, ATargetWhoseDataFolderHoldsTheCurrentOneIsRefused)
{
    // The data lives in t/data/b/data: moving to t would empty t/data, above it.
    UnlockDataFolder();
    MakePosixFolder(scratch.posix("t/data/b"));
    MakePosixFolder(scratch.posix("t/data/b/data"));
    // Without this index the target does not count as a folder with a catalogue, so no question
    // comes up. A listing still lies in t/data, and the expected message shows that the nesting is
    // reported and not the files.
    std::remove(scratch.posix("t/data/tomelog.bm").c_str());
    WriteFileBytes(scratch.posix("t/data/b/data/tomelog.bm"), IndexBytes(Ours()));
    // The base changes between releasing the lock on prog/data and taking the one on
    // t/data/b/data, because LockDataFolder works on the base's data folder.
    UseBase("t\\data\\b");
    ASSERT_EQ(LockDataFolder(), DataFolderLocked);
    std::map<std::string, std::string> before = FilesIn(scratch.posix("t/data"));
    std::string base = baseFolder;
    InOptions([&](HWND dialog) { ApplyTarget(dialog, scratch.win("t")); });
    EXPECT_TRUE(stayedOpen);
    EXPECT_EQ(RecordedMessageTexts(), std::vector<std::string>{HoldsCurrent});
    EXPECT_EQ(FilesIn(scratch.posix("t/data")), before);
    // FilesIn shows b merely as "<folder>", so the comparison above would not notice a loss inside
    // it. The index one level further down is therefore counted on its own.
    EXPECT_EQ(FilesIn(scratch.posix("t/data/b/data")).size(), 1u);
    EXPECT_EQ(std::string(baseFolder), base);
}

TEST_F(Options, AFailedCopyLeavesBothPlacesAsTheyWere)
{
    struct Case {
        const char* what;
        std::function<void()> arrange;
        bool targetDataExisted;
    };
    // Our data is three files, so with the second copy failing one has already arrived and must be
    // taken away again. A data folder made for the move goes too, but one that was there before
    // stays, empty as it was. The sub-folder case comes last because it leaves prog/data changed.
    const Case cases[] = {
        {"the second copy fails", [] { FaultFailCall("CopyFileA", 2); }, false},
        {"the second copy fails, the data folder was there", [this] {
             MakePosixFolder(scratch.posix("d/data"));
             FaultFailCall("CopyFileA", 2);
         }, true},
        {"a sub-folder in the data folder", [this] { MakePosixFolder(scratch.posix("prog/data/sub")); }, false},
    };
    for (const Case& c : cases) {
        // remove also deletes an empty folder, so the next round starts without the d/data of the
        // case before. When there is none the call fails, and its result is not needed.
        std::remove(scratch.posix("d/data").c_str());
        ResetShellAutomation();
        SetShellAutomation(true);
        c.arrange();
        // Taken again after arrange, since the last case adds "sub" to the data folder and the
        // comparison must expect it.
        ours = FilesIn(scratch.posix("prog/data"));
        InOptions([&](HWND dialog) { ApplyTarget(dialog, scratch.win("d")); });
        // The fault is lifted before the checks, so that it cannot strike in a later round or in
        // the test's own file work.
        FaultReset();
        EXPECT_EQ(RecordedMessageTexts(), std::vector<std::string>{CopyFailed}) << c.what;
        ExpectNothingChanged(c.what);
        EXPECT_EQ(PosixExists(scratch.posix("d/data")), c.targetDataExisted) << c.what;
        EXPECT_TRUE(FilesIn(scratch.posix("d/data")).empty()) << c.what << ": no copy is left behind";
        EXPECT_TRUE(FolderFree(scratch.win("d"))) << c.what;
    }
}

// Folders typed with "/" are taken in the program's form: the setting, the base folder and
// the temporary folder hold "\" alone, and the opened folder typed the other way is no change.
TEST_F(Options, FoldersTypedWithSlashesAreTakenInTheProgramsForm)
{
    MakePosixFolder(scratch.posix("temp2"));
    InOptions([&](HWND dialog) {
        Click(dialog, 1049);
        TypeText(GetDlgItem(dialog, 1021), scratch.posix("d/"));
        Click(dialog, 1054);
    });
    EXPECT_FALSE(stayedOpen);
    EXPECT_TRUE(RecordedMessageBoxes().empty());
    EXPECT_STREQ(baseFolder, scratch.win("d").c_str());
    EXPECT_EQ(DataFolderSetting(), scratch.win("d"));
    EXPECT_EQ(FilesIn(scratch.posix("d/data")), ours);

    InOptions([&](HWND dialog) {
        SetDlgItemTextA(dialog, 1021, "");
        TypeText(GetDlgItem(dialog, 1021), scratch.posix("d"));
        ProcessPendingMessages();
        EXPECT_FALSE(Enabled(dialog, 1054)) << "the current folder, typed with slashes";
        SetDlgItemTextA(dialog, 1055, "");
        TypeText(GetDlgItem(dialog, 1055), scratch.posix("temp2/"));
        Click(dialog, IDOK);
    });
    EXPECT_FALSE(stayedOpen);
    EXPECT_STREQ(tempFolder, scratch.win("temp2").c_str());
    WriteSettings();
    char stored[MAX_PATH];
    GetPrivateProfileStringA("OPT", "TempFolder", "", stored, MAX_PATH, settingsPath);
    EXPECT_EQ(std::string(stored), scratch.win("temp2"));
}

TEST_F(Options, TheTemporaryFolderChangesWithTheOpenWorkFileOnlyThroughClose)
{
    MakePosixFolder(scratch.posix("temp2"));
    const std::string temp = tempFolder;
    const std::string temp2 = scratch.win("temp2");

    // An invalid folder is refused and the dialog stays; Esc drops an edited one; a data
    // folder change drops it too.
    InOptions([&](HWND dialog) {
        SetDlgItemTextA(dialog, 1055, scratch.win("nowhere").c_str());
        Click(dialog, IDOK);
    });
    EXPECT_TRUE(stayedOpen);
    EXPECT_EQ(RecordedMessageTexts(), std::vector<std::string>{TempInvalid});
    // Esc ends the dialog without taking over the edited box. The new folder is a valid one, so
    // its path would have been accepted by the close button.
    InOptions([&](HWND dialog) {
        SetDlgItemTextA(dialog, 1055, temp2.c_str());
        PressKey(dialog, VK_ESCAPE);
        ProcessPendingMessages();
    });
    EXPECT_FALSE(stayedOpen);
    InOptions([&](HWND dialog) {
        SetDlgItemTextA(dialog, 1055, temp2.c_str());
        // Applying the data folder closes the dialog by a way that does not read box 1055, so the
        // data moves to d while tempFolder keeps its value.
        ApplyTarget(dialog, scratch.win("d"));
    });
    EXPECT_FALSE(stayedOpen);
    EXPECT_EQ(std::string(tempFolder), temp);
    UseBase("d");

    // A listing expanded in the work file goes along and reads the same.
    ForgetWorkFile();
    WriteListing("0007.cpf", {"\\one.txt", "\\二.txt"});
    DiscEntry disc;
    disc.listingFile = "0007.cpf";
    disc.itemId = 7;
    ASSERT_EQ(ExpandListing(nullptr, disc), 1);
    // The record is read before the change and kept in memory, so its path can be compared with
    // the one read from the moved work file. Both records belong to the test, which frees them at
    // the end.
    FileRecord* before = ReadRecord(2);
    ASSERT_NE(before, nullptr);
    InOptions([&](HWND dialog) {
        AnswerNextFolderChooser(FolderChoice{FolderChoice::Path, scratch.posix("temp2"), ""});
        Click(dialog, 1023);
        EXPECT_EQ(Text(dialog, 1055), temp2);
        SetDlgItemTextA(dialog, 1055, (temp2 + "\\").c_str());
        Click(dialog, IDOK);
    });
    EXPECT_FALSE(stayedOpen);
    EXPECT_EQ(std::string(tempFolder), temp2);
    // The work file exists in the new folder alone: it was carried over and not copied. The
    // expanded disc is still 7, so the listing need not be expanded again.
    EXPECT_FALSE(PosixExists(scratch.posix("temp/cpf.tmp")));
    EXPECT_TRUE(PosixExists(scratch.posix("temp2/cpf.tmp")));
    EXPECT_EQ(workFile.expandedDisc, 7);
    FileRecord* after = ReadRecord(2);
    ASSERT_NE(after, nullptr);
    EXPECT_STREQ(after->path, before->path);
    FreeRecord(before);
    FreeRecord(after);
}

}  // namespace
