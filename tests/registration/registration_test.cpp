// Scenario tests of registering and updating discs through the real main window, with the
// registration dialog, the retry box and the folder chooser answered by the automation,
// over folder trees made in the test: listing contents and numbers, the new disc's place,
// the dialog's offers and settings, drives that are not ready, cancels, full disks, and the
// old listing of an update that fails coming back byte for byte.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <filesystem>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "app/main_window.h"
#include "base/progress.h"
#include "base/settings.h"
#include "browser/catalogue_view.h"
#include "browser/contents_view.h"
#include "catalogue/catalogue.h"
#include "catalogue/index_file.h"
#include "listing/listing_file.h"
#include "listing/work_file.h"
#include "platform/automation.h"
#include "registration/registration.h"
#include "registration/scanner.h"
#include "tests/browser/catalogue_fixture.h"
#include "tests/support/test_support.h"

namespace {

using namespace fixture;

const char ReadFailed[] = "読取に失敗しました。";
const char NotReady[] = "ドライブの準備が出来ていません。\r準備が出来たら OK ボタンを押してください。";
// The warning of a listing the data folder's disk did not take whole.
std::string DataDiskFull()
{
    return "データフォルダにリストファイルを書き込めません。\rディスクの空き容量と書き込みの権限を確かめてください:\r" +
           std::string(baseFolder) + "\\data";
}
const char NoSpace[] = "一時ファイルが容量不足で作成できません。";
const char EmptiesTheListing[] = "読み取ったドライブにはファイルもフォルダもありません。\r"
                                 "登録済みの内容を空の内容で置き換えますか？";

// What the dialog offered when it opened.
struct Offered {
    // Stays false if the dialog never opened, which tells an untouched record from a dialog that
    // offered nothing.
    bool seen = false;
    std::string caption, title, drive, bytes;
    // A list rather than one id, so that no checked radio button, or two at once, shows up as a
    // difference.
    std::vector<int> checkedMedia;
    bool okEnabled = false, thumbnails = false, textHeads = false, bytesEnabled = false;
};

// How the test answers the dialog: texts are CP932 and replace the boxes' texts.
struct Answer {
    std::string title;
    // When true, the title box is overwritten even by an empty title; false leaves what the dialog
    // or `before` put there.
    bool setTitle = true;
    std::string drive;           // set when not empty
    int media = 0;               // radio button clicked when not 0
    std::vector<int> clicks;     // more buttons clicked before the end
    int end = IDOK;
    std::function<void(HWND)> before;  // runs in the dialog before the end
};

// Leaves setTitle and end at their defaults, so the title always replaces the box's text and the
// dialog ends with OK. An empty drive or a media of 0 keeps what the dialog offers.
Answer Typed(const std::string& title, const std::string& drive, int media = 0)
{
    Answer answer;
    answer.title = title;
    answer.drive = drive;
    answer.media = media;
    return answer;
}

std::string Text(HWND window)
{
    // The zeroed buffer gives "" for a window without text or a null handle; a text longer than
    // 511 bytes is cut.
    char text[512] = {};
    GetWindowTextA(window, text, sizeof text);
    return text;
}

// One record of a listing as the tests compare it.
struct Listed {
    std::string path;
    bool folder;
    uint32_t size;
    std::string head;  // the text head's bytes, "" without one
    // Orders by path alone, while equality below compares all four fields. Sorting thus lines up
    // the same path on both sides and the comparison then finds a changed size or head.
    bool operator<(const Listed& o) const { return path < o.path; }
    bool operator==(const Listed&) const = default;
};

// gtest prints a failed comparison through this operator. The head appears only as its length,
// since its bytes include a zero and may include line breaks.
std::ostream& operator<<(std::ostream& out, const Listed& l)
{
    return out << "{" << l.path << (l.folder ? " folder" : "") << " " << l.size << " head " << l.head.size() << "}";
}

// The records of a listing file, read back with the program's own expansion; the root first,
// the rest sorted by path.
std::vector<Listed> ListingRecords(const std::string& name)
{
    // The expansion lives in the global workFile, so it is dropped before and after the reading:
    // nothing expanded earlier is read here, and the caller is not left with this disc's records.
    ForgetWorkFile();
    DiscEntry disc;
    disc.listingFile = name;
    // The entry is local and never joins the catalogue; it carries just the file name and an id to
    // expand under.
    disc.itemId = 99999;
    std::vector<Listed> out;
    // EXPECT and not ASSERT, because ASSERT can only return from a void function. After a failure
    // the loop runs over whatever records workFile holds, and the caller's comparison fails as
    // well.
    EXPECT_EQ(ExpandListing(nullptr, disc), 1) << name;
    for (int n = 0; n < workFile.recordCount; ++n) {
        // A record that cannot be read is skipped, so it turns up as a missing entry in the
        // caller's comparison.
        FileRecord* record = ReadRecord(n);
        if (!record)
            continue;
        std::string head;
        // The length is passed on explicitly, which keeps zero bytes in the head. An attachment of
        // another kind leaves the head "".
        if (record->attachmentLength > 0 && record->attachmentKind == TextHead)
            head.assign(reinterpret_cast<char*>(record->attachment), static_cast<size_t>(record->attachmentLength));
        // Only the low 32 bits of the size are compared, enough for the few bytes the tests write.
        out.push_back({record->path, (record->info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0,
                       record->info.nFileSizeLow, head});
        // The record belongs to this loop; path and head were copied into strings above, so
        // nothing points into it any more.
        FreeRecord(record);
    }
    ForgetWorkFile();
    // The root stays in front and sorting starts at the second record. Without the check an empty
    // listing would form begin() + 1 past the end.
    if (!out.empty())
        std::sort(out.begin() + 1, out.end());
    return out;
}

// For TVGN_CARET the control ignores the item, so callers pass null to get the selected one.
HTREEITEM Next(HWND tree, UINT code, HTREEITEM item)
{
    return reinterpret_cast<HTREEITEM>(SendMessageA(tree, TVM_GETNEXTITEM, code, reinterpret_cast<LPARAM>(item)));
}

// The model keeps tree handles as integers, hence the casts. Walks the siblings to the end and
// returns null for a parent without children.
HTREEITEM LastChild(HWND tree, uintptr_t parent)
{
    HTREEITEM last = nullptr;
    for (HTREEITEM item = Next(tree, TVGN_CHILD, reinterpret_cast<HTREEITEM>(parent)); item;
         item = Next(tree, TVGN_NEXT, item))
        last = item;
    return last;
}

class Registration : public ::testing::Test {
protected:
    void SetUp() override
    {
        StartRecordedAutomation();
        FaultReset();
        // Points the program's folders into the scratch folder. Only temp is created; the data
        // folder is left out on purpose of the first-save test, and WriteCatalogue makes it for
        // the tests that need it.
        std::snprintf(baseFolder, MAX_PATH, "%s", scratch.win().c_str());
        std::snprintf(tempFolder, MAX_PATH, "%s", scratch.win("temp").c_str());
        std::snprintf(helpPath, MAX_PATH, "%s", scratch.win("Tomelog.hlp").c_str());
        MakePosixFolder(scratch.posix("temp"));
        settings.makeThumbnails = 0;
        settings.captureTextHeads = 0;
        settings.textHeadBytes = 1024;
        std::snprintf(settings.textExtensions, MAX_PATH, "%s",
                      "txt;doc;c;cc;cpp;c;asm;ini;html;htm;bas;pl;java;s;x;sed;awk;;");
        // The next two globals carry the last choices from one registration dialog to the next. An
        // empty path and CD-ROM are what the first dialog of a run offers.
        lastReadPath[0] = 0;
        lastMediaType = CdRom;
        // A flag left set by a cancelled read in an earlier test would otherwise carry over into
        // this one.
        cancelRequested = 0;
        ClearCatalogue();
        ForgetWorkFile();
    }
    void TearDown() override
    {
        // Faults are disarmed first, so that none of them can hit the clean-up calls that follow.
        FaultReset();
        ResetShellAutomation();
        ClearDialogCallbacks();
        ClearCatalogue();
        ForgetWorkFile();
    }

    // A small disc: two files in its root and one in a folder.
    std::string MakeDisc(const std::string& name, const std::string& marker = "a")
    {
        MakePosixFolder(scratch.posix(name + "/sub"));
        WriteFileBytes(scratch.posix(name + "/one.txt"), marker);
        WriteFileBytes(scratch.posix(name + "/two.bin"), "22");
        WriteFileBytes(scratch.posix(name + "/sub/three.txt"), "333");
        return scratch.win(name);
    }
    void WriteCatalogue(const Folder& root)
    {
        MakePosixFolder(scratch.posix("data"));
        ClearCatalogue();
        CatalogueRoot = ToModel(root);
        RelinkParents(CatalogueRoot, nullptr);
        ASSERT_EQ(SaveIndex(), 1);
        ClearCatalogue();
    }
    // Makes the empty folder `name` a drive without its disc: the mount table the layer is
    // given names it as a mount point, the list of mounts does not. The program's name of it.
    std::string UnmountedDrive(const std::string& name)
    {
        MakePosixFolder(scratch.posix(name));
        WriteFileBytes(scratch.posix("fstab"), "/dev/sr0 " + scratch.posix(name) + " iso9660 user,noauto 0 0\n");
        WriteFileBytes(scratch.posix("mountinfo"), "22 1 8:1 / / rw - ext4 /dev/sda1 rw\n");
        return scratch.win(name);
    }
    void UseMountTables()
    {
        SetMountTablesForTests(scratch.posix("fstab").c_str(), scratch.posix("mountinfo").c_str());
    }
    std::string Data(const std::string& name) { return scratch.posix("data/" + name); }
    std::string IndexNow() { return ReadFileBytes(Data("tomelog.bm")); }

    // Runs the main window with `actions` inside its loop, then closes it.
    void Run(std::function<void(HWND)> actions)
    {
        // The callback has to be in place before the modal call below, which returns only when the
        // window is closed. Pending messages are handled first so that start-up has finished when
        // the actions run. An ASSERT inside the actions leaves just the lambda, and the window is
        // still closed here.
        OnDialogOpen("MAIN_DLG", [actions](HWND dialog) {
            ProcessPendingMessages();
            actions(dialog);
            // The actions may have closed the window themselves; a second press would go to a
            // window that is gone.
            if (IsWindowVisible(dialog))
                PressCloseBox(dialog);
        });
        DialogBoxParamA(nullptr, "MAIN_DLG", nullptr, MainDialogProc, 0);
    }

    // Clicks `command` (1003 new registration, 1025 update) of the main window and answers
    // the registration dialog; what it offered goes to *offered.
    static void Register(HWND dialog, const Answer& answer, Offered* offered = nullptr, int command = 1003)
    {
        // Set before the click, because the click runs the modal dialog. The answer is copied into
        // the callback, while `offered` is a plain pointer and must outlive the dialog.
        OnDialogOpen("TOUROKU_DLG", [answer, offered](HWND d) {
            ProcessPendingMessages();
            // Taken before the answer touches a control, so it holds the dialog's own starting
            // state.
            if (offered) {
                offered->seen = true;
                offered->caption = Text(d);
                offered->title = Text(GetDlgItem(d, 1014));
                offered->drive = Text(GetDlgItem(d, 1021));
                offered->bytes = Text(GetDlgItem(d, 1031));
                for (int id = 1015; id <= 1019; ++id)
                    if (IsDlgButtonChecked(d, id) == BST_CHECKED)
                        offered->checkedMedia.push_back(id);
                offered->okEnabled = IsWindowEnabled(GetDlgItem(d, IDOK)) != FALSE;
                offered->thumbnails = IsDlgButtonChecked(d, 1020) == BST_CHECKED;
                offered->textHeads = IsDlgButtonChecked(d, 1029) == BST_CHECKED;
                offered->bytesEnabled = IsWindowEnabled(GetDlgItem(d, 1031)) != FALSE;
            }
            if (answer.setTitle)
                SetDlgItemTextA(d, 1014, answer.title.c_str());
            if (!answer.drive.empty())
                SetDlgItemTextA(d, 1021, answer.drive.c_str());
            if (answer.media)
                ClickControl(d, answer.media);
            for (int id : answer.clicks)
                ClickControl(d, id);
            // Messages from the texts and clicks are handled before `before` runs, so a fault
            // armed there meets the work after OK and not the filling in of the dialog.
            ProcessPendingMessages();
            if (answer.before)
                answer.before(d);
            int end = answer.end;
            // Clicking a disabled OK would leave the modal dialog open and the test hanging, so
            // the failure is noted and the dialog is cancelled instead.
            if (end == IDOK && !IsWindowEnabled(GetDlgItem(d, IDOK))) {
                ADD_FAILURE() << "OK is disabled";
                end = IDCANCEL;
            }
            ClickControl(d, end);
        });
        ClickControl(dialog, command);
        ProcessPendingMessages();
    }
    static HWND Tree(HWND dialog) { return GetDlgItem(dialog, CatalogueTreeId); }
    static void Select(HWND dialog, uintptr_t item)
    {
        SendMessageA(Tree(dialog), TVM_SELECTITEM, TVGN_CARET, static_cast<LPARAM>(item));
    }
    // Lists the texts in the order the boxes appeared, over every run since the last
    // ResetShellAutomation. Tests that loop over cases therefore reset before each case or after
    // it.
    static std::vector<std::string> Messages()
    {
        std::vector<std::string> texts;
        for (const MessageBoxRecord& box : RecordedMessageBoxes())
            texts.push_back(box.text);
        return texts;
    }

    ScratchFolder scratch;
};

// A disc with Shift-JIS names (表 and ソ end in 0x5C), a name outside CP932, empty files,
// text files with and without a zero byte, a Makefile and a folder with a dot in its name.
TEST_F(Registration, FirstRegistrationReadsTheTreeIntoListing0000AndSavesTheIndexAtOnce)
{
    const std::string disc = scratch.posix("disc");
    // Names for the POSIX calls are UTF-8, while plain literals such as those in the expected
    // records are CP932, the form the program sees.
    MakePosixFolder(disc + Utf8(u8"/表/ソフト"));
    MakePosixFolder(disc + "/src.old");
    WriteFileBytes(disc + "/readme.txt", "hello\r\n");
    // The explicit length of 5 keeps the zero byte, which would otherwise end the literal after
    // "ab". The extension is in the text list, yet the zero byte means no head is expected.
    WriteFileBytes(disc + "/binary.txt", std::string("ab\0cd", 5));
    WriteFileBytes(disc + "/empty.txt", "");
    WriteFileBytes(disc + "/empty.dat", "");
    WriteFileBytes(disc + "/Makefile", "all:\n\tcc main.c\n");
    WriteFileBytes(disc + Utf8(u8"/表/ソフト/読んで.txt"), "abc");
    // U+AC00 has no CP932 form; the listing is expected to show it as 〓 followed by its
    // hexadecimal code, "\\〓AC00.txt".
    WriteFileBytes(disc + Utf8(u8"/\uac00.txt"), "k");
    WriteFileBytes(disc + "/src.old/main.c", "int main;");
    // No data folder yet: a new program folder before its first save.
    ASSERT_FALSE(PosixExists(scratch.posix("data")));

    Offered offered;
    Run([&](HWND dialog) {
        Answer answer;
        answer.drive = scratch.win("disc");
        // Ticks the text heads, which SetUp turned off. Without this click every expected head
        // would be empty.
        answer.clicks = {1029};
        // The title goes in as typed characters in place of a set text, so this path also covers
        // the input of Japanese characters.
        answer.before = [](HWND d) { TypeText(GetDlgItem(d, 1014), Utf8(u8"写真 CD")); };
        answer.setTitle = false;
        Register(dialog, answer, &offered);

        EXPECT_EQ(Messages(), std::vector<std::string>{});
        // Stops the lambda when nothing was added, before discs[0] would read outside the list.
        ASSERT_EQ(CatalogueRoot.discs.size(), 1u);
        const DiscEntry& added = CatalogueRoot.discs[0];
        EXPECT_EQ(added.title, "写真 CD");
        EXPECT_EQ(added.listingFile, "0000.cpf");
        EXPECT_EQ(added.mediaType, CdRom);
        EXPECT_EQ(SelectedDisc, &added);
        EXPECT_EQ(Next(Tree(dialog), TVGN_CARET, nullptr), reinterpret_cast<HTREEITEM>(added.treeItem));
        EXPECT_EQ(GetFocus(), Tree(dialog));
        // In the index before the window closes.
        EXPECT_EQ(IndexNow(), IndexBytes(Folder{"", {{"写真 CD", "0000.cpf", CdRom}}, {}}));
    });

    // The first dialog of a run offers CD-ROM, an empty drive and the settings.
    EXPECT_TRUE(offered.seen);
    EXPECT_EQ(offered.caption, "新規登録");
    EXPECT_EQ(offered.title, "");
    EXPECT_EQ(offered.drive, "");
    EXPECT_EQ(offered.checkedMedia, std::vector<int>{1015});
    EXPECT_FALSE(offered.okEnabled);
    EXPECT_FALSE(offered.thumbnails);
    EXPECT_FALSE(offered.textHeads);
    EXPECT_FALSE(offered.bytesEnabled);
    EXPECT_EQ(offered.bytes, "1024");
    // The tick made in the dialog is written through to the program's settings.
    EXPECT_EQ(settings.captureTextHeads, 1);

    // A head holds the file's bytes plus one closing zero: readme.txt has size 7 and a head of 8
    // bytes. Folders, empty files and the file with a zero byte have none; Makefile has one though
    // it has no extension.
    const std::vector<Listed> expected = {
        {"", true, 0, ""},
        {"\\Makefile", false, 16, std::string("all:\n\tcc main.c\n") + '\0'},
        {"\\binary.txt", false, 5, ""},
        {"\\empty.dat", false, 0, ""},
        {"\\empty.txt", false, 0, ""},
        {"\\readme.txt", false, 7, std::string("hello\r\n") + '\0'},
        {"\\src.old", true, 0, ""},
        {"\\src.old\\main.c", false, 9, std::string("int main;") + '\0'},
        {"\\〓AC00.txt", false, 1, std::string("k") + '\0'},
        {"\\表", true, 0, ""},
        {"\\表\\ソフト", true, 0, ""},
        {"\\表\\ソフト\\読んで.txt", false, 3, std::string("abc") + '\0'},
    };
    std::vector<Listed> sortedExpected = expected;
    // Sorted with the same operator as ListingRecords, so the order in which the entries are
    // written above does not matter.
    std::sort(sortedExpected.begin() + 1, sortedExpected.end());
    EXPECT_EQ(ListingRecords("0000.cpf"), sortedExpected);
    // tlg.tmp is the backup name an update uses; a new registration must not leave one.
    EXPECT_FALSE(PosixExists(Data("tlg.tmp")));
}

// A takes 0000 and B takes 0001; once A is deleted, C gets 0000 again and not 0002. The medium is
// clicked for A alone, so Mo for B and C in the index shows that the choice is carried on.
TEST_F(Registration, ListingNumbersAreTheFirstFreeAndTheDialogOffersTheLastChoices)
{
    const std::string first = MakeDisc("first", "1");
    const std::string second = MakeDisc("second", "2");
    WriteCatalogue(Folder{});
    // Sized in advance, because the dialogs write through pointers to its elements and a growing
    // vector would move them.
    std::vector<Offered> offers(3);

    Run([&](HWND dialog) {
        Register(dialog, Typed("A", first, 1016), &offers[0]);
        Register(dialog, Typed("B", second), &offers[1]);
        EXPECT_EQ(Messages(), std::vector<std::string>{});
        EXPECT_TRUE(PosixExists(Data("0000.cpf")));
        EXPECT_TRUE(PosixExists(Data("0001.cpf")));

        // Deleting A frees its number for the next disc.
        Select(dialog, CatalogueRoot.discs[0].treeItem);
        // Queued before the click, since the question whether to delete is asked while the click
        // is still being handled.
        AnswerNextMessageBox(IDYES);
        ClickControl(dialog, 1026);
        ProcessPendingMessages();
        EXPECT_FALSE(PosixExists(Data("0000.cpf")));
        // The empty drive leaves the offered one in the box, so C reads "second" as B did.
        Register(dialog, Typed("C", ""), &offers[2]);
    });

    // The second and third dialogs offer the medium and the drive chosen before.
    EXPECT_EQ(offers[1].checkedMedia, std::vector<int>{1016});
    EXPECT_EQ(offers[1].drive, first);
    EXPECT_TRUE(offers[1].okEnabled);
    EXPECT_EQ(offers[2].drive, second);
    EXPECT_EQ(IndexNow(), IndexBytes(Folder{"", {{"B", "0001.cpf", Mo}, {"C", "0000.cpf", Mo}}, {}}));
    EXPECT_EQ(ListingRecords("0000.cpf"), ListingRecords("0001.cpf"));  // both read "second"
}

// A drive given as a link to a folder (as Debian's /media/cdrom is) is read at the folder;
// a link inside the disc stays a link, neither entered nor taken for a folder.
// A folder that may be read but not searched (mode 644) names entries nobody can look at: the
// reading fails and names the folder, rather than register the disc without them. Root
// passes every permission, so as root the test runs again in a child that gives root up.
TEST_F(Registration, AFolderThatCannotBeSearchedFailsTheReadingAndIsNamed)
{
    if (geteuid() == 0) {
        if (ChildRole() != "without rights") {
            const std::string log = scratch.posix("child.log");
            const int pid = StartChildTest("Registration.AFolderThatCannotBeSearchedFailsTheReadingAndIsNamed",
                                           "without rights", "", log);
            ASSERT_GT(pid, 0);
            EXPECT_EQ(WaitForChild(pid), 0) << ReadFileBytes(log);
            return;
        }
        const uid_t nobody = 65534;
        for (const auto& entry : std::filesystem::recursive_directory_iterator(scratch.posix()))
            ASSERT_EQ(lchown(entry.path().c_str(), nobody, nobody), 0);
        ASSERT_EQ(chown(scratch.posix().c_str(), nobody, nobody), 0);
        ASSERT_EQ(setresgid(nobody, nobody, nobody), 0);
        ASSERT_EQ(setresuid(nobody, nobody, nobody), 0);
    }
    const std::string disc = MakeDisc("disc");
    MakePosixFolder(scratch.posix("disc/locked"));
    WriteFileBytes(scratch.posix("disc/locked/hidden.txt"), "x");
    ASSERT_EQ(chmod(scratch.posix("disc/locked").c_str(), 0644), 0);
    WriteCatalogue(Folder{});
    Run([&](HWND dialog) { Register(dialog, Typed("鍵", disc)); });
    ASSERT_EQ(chmod(scratch.posix("disc/locked").c_str(), 0755), 0);
    EXPECT_EQ(Messages(), (std::vector<std::string>{
        "次のフォルダの中身を最後まで読み取れません (アクセス権がありません)。\r" + scratch.win("disc\\locked"),
        ReadFailed}));
    EXPECT_TRUE(CatalogueRoot.discs.empty());
    EXPECT_FALSE(PosixExists(Data("0000.cpf")));
}

TEST_F(Registration, ADriveGivenAsALinkIsReadWhereItLeads)
{
    const std::string disc = MakeDisc("cdrom0");
    ASSERT_EQ(symlink("sub", scratch.posix("cdrom0/alias").c_str()), 0);
    ASSERT_EQ(symlink("cdrom0", scratch.posix("cdrom").c_str()), 0);
    WriteCatalogue(Folder{});
    Run([&](HWND dialog) {
        Register(dialog, Typed("リンク", scratch.win("cdrom")));
        EXPECT_EQ(std::string(lastReadPath), scratch.win("cdrom"));  // offered again as typed
        Register(dialog, Typed("そのもの", disc));
    });
    EXPECT_EQ(Messages(), std::vector<std::string>{});
    const std::vector<Listed> records = ListingRecords("0000.cpf");
    EXPECT_EQ(records, ListingRecords("0001.cpf"));
    ASSERT_EQ(records.size(), 6u);  // the root, alias, one.txt, sub, sub\three.txt, two.bin
    EXPECT_EQ(records[1].path, "\\alias");
    EXPECT_FALSE(records[1].folder);
}

// Blocks the first four numbers, each for a different reason: 0000 by a failed lookup, 0001 by a
// folder, 0002 by a file and 0003 by a disc's name. The search must step over all of them to 0004.
TEST_F(Registration, ANumberIsTakenByAFileAFolderADiscOrAnUnknownState)
{
    MakePosixFolder(scratch.posix("data/0001.cpf"));
    WriteFileBytes(Data("0002.cpf"), "x");
    DiscEntry named;
    named.listingFile = "0003.cpf";  // its file is missing, the name is still its own
    CatalogueRoot.discs.push_back(named);
    // 0000 cannot be looked at: it may exist.
    FaultFailCallForPath("GetFileAttributesA", "0000.cpf", ERROR_ACCESS_DENIED);

    DiscEntry entry;
    NextListingName(entry);
    EXPECT_EQ(entry.listingFile, "0004.cpf");
}

TEST_F(Registration, AllListingNumbersTakenIsRefusedBeforeReading)
{
    MakePosixFolder(scratch.posix("data"));
    // Fills every name from 0000.cpf to 99999.cpf, 100000 files in all. "%04d" pads to at least
    // four digits, so 10000 and above get five. The files stay empty because the name alone makes
    // a number taken.
    for (int n = 0; n <= 99999; ++n) {
        char name[16];
        std::snprintf(name, sizeof name, "%04d.cpf", n);
        int fd = open(Data(name).c_str(), O_WRONLY | O_CREAT, 0644);
        ASSERT_GE(fd, 0);
        close(fd);
    }
    DiscEntry entry;
    NextListingName(entry);
    // An empty name is how NextListingName reports that no number is free.
    EXPECT_EQ(entry.listingFile, "");

    // Without the main window: its start-up would take these files for orphans.
    bool progressOpened = false;
    // The progress window marks the start of reading, so a callback that never runs shows the
    // refusal came earlier.
    OnDialogOpen("ABORT_DLG", [&](HWND) { progressOpened = true; });
    OnDialogOpen("TOUROKU_DLG", [&](HWND d) {
        SetDlgItemTextA(d, 1021, MakeDisc("disc").c_str());
        ClickControl(d, IDOK);
    });
    RegisterDisc(nullptr, nullptr);
    EXPECT_TRUE(CatalogueRoot.discs.empty());
    EXPECT_FALSE(progressOpened);
    ASSERT_EQ(Messages().size(), 1u);
    // Only a part of the message is looked for, so the rest of its wording may change.
    EXPECT_NE(Messages()[0].find("すべて使われている"), std::string::npos);
}

// A plain file already has the name "data", so the folder cannot be created. The exact comparison
// below also proves that no general read failure follows this message.
TEST_F(Registration, ADataFolderThatCannotBeMadeIsToldBeforeReading)
{
    WriteFileBytes(scratch.posix("data"), "a file where the data folder belongs");
    bool progressOpened = false;
    OnDialogOpen("ABORT_DLG", [&](HWND) { progressOpened = true; });
    OnDialogOpen("TOUROKU_DLG", [&](HWND d) {
        SetDlgItemTextA(d, 1021, MakeDisc("disc").c_str());
        ClickControl(d, IDOK);
    });
    RegisterDisc(nullptr, nullptr);
    EXPECT_FALSE(progressOpened);
    EXPECT_EQ(Messages(), std::vector<std::string>{"データフォルダを作成できません。"});
    EXPECT_TRUE(CatalogueRoot.discs.empty());
}

TEST_F(Registration, NewDiscLandsAfterTheLastDiscOfTheSelectionsFolder)
{
    const std::string disc = MakeDisc("disc");
    const Folder f2{"F2", {{"b", "0002.cpf", Mo}}, {}};
    // F1 holds a disc and a subfolder, so appending a disc to it tests that the new one comes
    // after both. Numbers 0001 to 0003 are used, which leaves 0000 for the new disc.
    const Folder f1{"F1", {{"a", "0001.cpf", Zip}}, {f2}};
    const Folder root{"", {{"r", "0003.cpf", Dvd}}, {f1}};

    struct Case {
        const char* name;
        // Selection and folder are functions because the tree items and the loaded model exist
        // only once the main window is running.
        std::function<uintptr_t()> select;   // the item to select, 0 for the root
        std::function<CatalogueFolder&()> folder;
        Folder expected;
    };
    // Works on a copy of the tree and follows child indexes down to the target: {0} is F1, {0, 0}
    // is F2 and an empty path is the root. The original stays as it was for the next case.
    auto withNew = [](Folder folder, std::vector<int> path) {
        Folder* at = &folder;
        for (int i : path)
            at = &at->folders[static_cast<size_t>(i)];
        at->discs.push_back({"new", "0000.cpf", CdRom});
        return folder;
    };
    const Case cases[] = {
        {"a folder", [] { return CatalogueRoot.folders[0].treeItem; }, []() -> CatalogueFolder& { return CatalogueRoot.folders[0]; },
         withNew(root, {0})},
        {"a disc of a folder", [] { return CatalogueRoot.folders[0].folders[0].discs[0].treeItem; },
         []() -> CatalogueFolder& { return CatalogueRoot.folders[0].folders[0]; }, withNew(root, {0, 0})},
        {"the root", [] { return CatalogueRoot.treeItem; }, []() -> CatalogueFolder& { return CatalogueRoot; }, withNew(root, {})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WriteCatalogue(root);
        // The case before left its listing under this number; it is removed so that each case can
        // expect 0000 again. In the first case there is no such file and the failed removal is
        // ignored.
        std::remove(Data("0000.cpf").c_str());
        Run([&](HWND dialog) {
            Select(dialog, c.select());
            Register(dialog, Typed("new", disc));
            CatalogueFolder& folder = c.folder();
            ASSERT_FALSE(folder.discs.empty());
            DiscEntry& added = folder.discs.back();
            EXPECT_EQ(added.title, "new");
            EXPECT_EQ(SelectedDisc, &added);
            EXPECT_EQ(added.parent, &folder);
            // Checks the order in the tree itself: for F1 the new disc has to stand below the
            // subfolder F2 as well as below disc a.
            EXPECT_EQ(LastChild(Tree(dialog), folder.treeItem), reinterpret_cast<HTREEITEM>(added.treeItem));
            EXPECT_EQ(Next(Tree(dialog), TVGN_CARET, nullptr), reinterpret_cast<HTREEITEM>(added.treeItem));
            EXPECT_EQ(IndexNow(), IndexBytes(c.expected));
        });
        EXPECT_EQ(Messages(), std::vector<std::string>{});
        // Drops the recorded boxes so the next case counts only its own; the automation is then
        // switched on again.
        ResetShellAutomation();
        SetShellAutomation(true);
    }
}

// "D:\" reads the drive D:; a folder whose name ends in the byte 0x5C (表) keeps it.
TEST_F(Registration, OneTrailingSeparatorIsRemovedButNoTrailByte)
{
    MakeDisc("disc");
    MakePosixFolder(scratch.posix(Utf8(u8"表")));
    WriteFileBytes(scratch.posix(Utf8(u8"表/a.txt")), "a");
    const std::vector<Listed> discRecords = {
        {"", true, 0, ""}, {"\\one.txt", false, 1, ""}, {"\\sub", true, 0, ""},
        {"\\sub\\three.txt", false, 3, ""}, {"\\two.bin", false, 2, ""}};
    const std::vector<Listed> hyoRecords = {{"", true, 0, ""}, {"\\a.txt", false, 1, ""}};
    struct Case {
        std::string typed;
        const std::vector<Listed>* records;
    };
    const Case cases[] = {
        {scratch.win("disc") + "\\", &discRecords},
        {scratch.win("表"), &hyoRecords},
        {scratch.win("表") + "\\", &hyoRecords},
    };
    WriteCatalogue(Folder{});
    // A path cut in the wrong place is not found: the retry box is answered Cancel.
    for (size_t i = 0; i < std::size(cases); ++i)
        AnswerNextMessageBox(IDCANCEL);
    Run([&](HWND dialog) {
        for (const Case& c : cases) {
            Register(dialog, Typed(c.typed, c.typed));
            EXPECT_EQ(std::string(lastReadPath), c.typed);  // the box keeps what was typed
        }
    });
    EXPECT_EQ(Messages(), std::vector<std::string>{});
    for (size_t i = 0; i < std::size(cases); ++i) {
        char name[16];
        std::snprintf(name, sizeof name, "%04zu.cpf", i);
        SCOPED_TRACE(cases[i].typed);
        EXPECT_EQ(ListingRecords(name), *cases[i].records);
    }
}

// A Linux user types the drive as the system names it: the dialog takes it in the program's
// form, so the scan's paths, the progress texts built from them and the next offer all show
// "\" alone.
TEST_F(Registration, ADrivePathTypedWithSlashesIsReadInTheProgramsForm)
{
    MakeDisc(Utf8(u8"写真"));
    WriteCatalogue(Folder{});
    std::vector<Offered> offers(2);
    Run([&](HWND dialog) {
        Answer typed;
        typed.title = "usb";
        typed.before = [&](HWND d) {
            TypeText(GetDlgItem(d, 1021), scratch.posix(Utf8(u8"写真/")));
            ProcessPendingMessages();
        };
        Register(dialog, typed, &offers[0]);
        EXPECT_EQ(std::string(lastReadPath), scratch.win("写真") + "\\");
        EXPECT_EQ(std::string(scanRoot), scratch.win("写真"));
        Register(dialog, Typed("again", "", 0), &offers[1]);
    });
    EXPECT_EQ(Messages(), std::vector<std::string>{});
    EXPECT_EQ(offers[1].drive, scratch.win("写真") + "\\");
    const std::vector<Listed> records = {
        {"", true, 0, ""}, {"\\one.txt", false, 1, ""}, {"\\sub", true, 0, ""},
        {"\\sub\\three.txt", false, 3, ""}, {"\\two.bin", false, 2, ""}};
    EXPECT_EQ(ListingRecords("0000.cpf"), records);
}

// 参照... opens the chooser at the folder in the drive box, or, with the box empty, where the
// desktop mounts removable media; the folder chosen comes back in the program's form.
TEST_F(Registration, TheBrowseButtonOpensAtTheTypedFolderOrAtTheRemovableMedia)
{
    MakeDisc("disc");
    MakePosixFolder(scratch.posix("media/user/USB"));
    UseRemovableMediaFolders({scratch.posix("run/media/user"), scratch.posix("media/user")});
    WriteCatalogue(Folder{});
    Run([&](HWND dialog) {
        Answer browsing;
        browsing.end = IDCANCEL;
        browsing.before = [&](HWND d) {
            AnswerNextFolderChooser({FolderChoice::Cancel, "", ""});
            ClickControl(d, 1022);
            ProcessPendingMessages();
            TypeText(GetDlgItem(d, 1021), scratch.posix("disc/sub"));
            ProcessPendingMessages();
            AnswerNextFolderChooser({FolderChoice::Path, scratch.posix("media/user/USB"), ""});
            ClickControl(d, 1022);
            ProcessPendingMessages();
            EXPECT_EQ(Text(GetDlgItem(d, 1021)), scratch.win("media\\user\\USB"));
        };
        Register(dialog, browsing);
    });
    ASSERT_EQ(RecordedFolderChoosers().size(), 2u);
    EXPECT_EQ(RecordedFolderChoosers()[0].startFolder, scratch.posix("media/user"));
    EXPECT_EQ(RecordedFolderChoosers()[0].volumes, std::vector<std::string>{scratch.posix("media/user/USB")});
    EXPECT_EQ(RecordedFolderChoosers()[1].startFolder, scratch.posix("disc/sub"));
    EXPECT_EQ(std::string(lastReadPath), scratch.win("media\\user\\USB"));
}

// Failures of a new registration: what the user is told, and that every earlier listing
// and the index stay as they were, with no listing of the failed disc left behind.
TEST_F(Registration, FailedNewRegistrationKeepsEarlierListingsAndTheIndex)
{
    const std::string disc = MakeDisc("disc");
    const std::string emptyDrive = UnmountedDrive("cdrom");
    WriteFileBytes(scratch.posix("file.txt"), "not a folder");
    // A full path beyond 259 bytes cannot be listed truthfully.
    const std::string deep = "long/" + std::string(200, 'd');
    MakePosixFolder(scratch.posix(deep));
    WriteFileBytes(scratch.posix(deep + "/" + std::string(60, 'f')), "x");
    struct Case {
        const char* name;
        std::string drive;
        std::function<void()> armInDialog;
        std::function<void(HWND progress)> inProgress;
        std::vector<int> answers;
        std::vector<std::string> messages;
        bool registered;
    };
    const Case cases[] = {
        {"drive not ready, Cancel", scratch.win("nothing"), nullptr, nullptr, {IDCANCEL},
         {NotReady, ReadFailed}, false},
        {"an empty mount point, OK then Cancel", emptyDrive, [this] { UseMountTables(); }, nullptr, {IDOK, IDCANCEL},
         {NotReady, NotReady, ReadFailed}, false},
        {"drive ready at the second try", disc, nullptr,
         [](HWND) { FaultFailCall("GetFileAttributesA", 1, ERROR_PATH_NOT_FOUND); }, {IDOK}, {NotReady}, true},
        {"Cancel in the progress window", disc, nullptr,
         [](HWND progress) {
             ClickControl(progress, IDCANCEL);
             ProcessPendingMessages();
         },
         {}, {ReadFailed}, false},
        {"disk full during the scan", disc, [] { FaultLimitWrites(150, "cpf.tmp"); }, nullptr, {},
         {NoSpace, ReadFailed}, false},
        {"disk full during the compression", disc, [] { FaultLimitWrites(30, "0001.cpf"); }, nullptr, {},
         {DataDiskFull(), ReadFailed}, false},
        {"a temporary folder that takes no work file", disc,
         [] { FaultFailCallForPath("CreateFileA", "cpf.tmp", ERROR_ACCESS_DENIED); }, nullptr, {},
         {"一時ファイルを作成できません。\r一時ファイル用フォルダを確かめてください:\r" + std::string(tempFolder), ReadFailed},
         false},
        {"a file named as the drive", scratch.win("file.txt"), nullptr, nullptr, {},
         {"読み取れるのはドライブかフォルダだけです。", ReadFailed}, false},
        {"a path too long", scratch.win("long"), nullptr, nullptr, {},
         {"パスが長すぎて読み取れないファイルがあります。", ReadFailed}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ResetShellAutomation();
        SetShellAutomation(true);
        cancelRequested = 0;  // a cancelled case leaves it set, and only a progress window clears it
        WriteCatalogue(Folder{"", {{"old", "0000.cpf", CdRom}}, {}});
        WriteListing("0000.cpf", {"\\readme.txt", "\\ソフト表.doc"});
        const std::string oldListing = ReadFileBytes(Data("0000.cpf"));
        const std::string oldIndex = IndexNow();
        for (int answer : c.answers)
            AnswerNextMessageBox(answer);
        if (c.inProgress)
            OnDialogOpen("ABORT_DLG", c.inProgress);
        Run([&](HWND dialog) {
            Answer answer = Typed("new", c.drive);
            answer.before = [&](HWND) {
                if (c.armInDialog)
                    c.armInDialog();
            };
            Register(dialog, answer);
            FaultReset();
            EXPECT_EQ(CatalogueRoot.discs.size(), c.registered ? 2u : 1u);
            EXPECT_TRUE(IsWindowEnabled(dialog));
            EXPECT_EQ(ProgressWindow, nullptr);
            if (!c.registered) {
                EXPECT_EQ(IndexNow(), oldIndex);
            }
        });
        EXPECT_EQ(Messages(), c.messages);
        for (const MessageBoxRecord& box : RecordedMessageBoxes()) {
            if (box.text == NotReady) {
                EXPECT_EQ(box.caption, "警告");
                EXPECT_EQ(box.style, static_cast<unsigned>(MB_OKCANCEL));  // no icon
            } else {
                EXPECT_EQ(box.caption, "警告!");
            }
        }
        EXPECT_EQ(ReadFileBytes(Data("0000.cpf")), oldListing);
        EXPECT_EQ(PosixExists(Data("0001.cpf")), c.registered);
        ClearDialogCallbacks();
    }
}

// A text-head size beyond the bound is refused at OK while text heads are on; the dialog
// stays open for a correction.
TEST_F(Registration, ATextHeadSizeBeyondTheBoundIsRefusedUntilCorrected)
{
    const std::string disc = MakeDisc("disc");
    WriteCatalogue(Folder{});
    Run([&](HWND dialog) {
        Answer answer;
        answer.drive = disc;
        answer.clicks = {1029};
        answer.before = [](HWND d) {
            SetDlgItemTextA(d, 1031, "1048577");
            ClickControl(d, IDOK);
            ProcessPendingMessages();
            EXPECT_TRUE(IsWindowVisible(d));
            EXPECT_EQ(GetFocus(), GetDlgItem(d, 1031));
            SetDlgItemTextA(d, 1031, "1048576");
        };
        Register(dialog, answer);
        EXPECT_EQ(CatalogueRoot.discs.size(), 1u);
    });
    EXPECT_EQ(Messages(), std::vector<std::string>{"テキスト先頭取得のバイト数は 1048576 以下にしてください。"});
    EXPECT_EQ(settings.textHeadBytes, MaxTextHeadBytes);
}

// The dialog only moves data: each control's handling, and the settings and the medium
// kept when it is cancelled.
TEST_F(Registration, DialogControlsChangeTheSettingsEvenWhenCancelled)
{
    const std::string disc = MakeDisc("disc");
    WriteCatalogue(Folder{});
    Run([&](HWND dialog) {
        Answer answer;
        answer.setTitle = false;
        answer.end = IDCANCEL;
        answer.before = [&](HWND d) {
            HWND ok = GetDlgItem(d, IDOK);
            EXPECT_FALSE(IsWindowEnabled(ok));
            // Each change of the drive box decides anew whether OK can be pressed: one character
            // enables it, an empty box disables it. Setting the text notifies the dialog at once,
            // so the check after it needs no message pump.
            TypeText(GetDlgItem(d, 1021), "x");
            ProcessPendingMessages();
            EXPECT_TRUE(IsWindowEnabled(ok));
            SetDlgItemTextA(d, 1021, "");
            EXPECT_FALSE(IsWindowEnabled(ok));

            // 参照...: a chosen folder fills the drive box; a cancel or a virtual folder does not.
            AnswerNextFolderChooser(FolderChoice{FolderChoice::Path, scratch.posix("disc"), ""});
            AnswerNextFolderChooser(FolderChoice{FolderChoice::Cancel, "", ""});
            AnswerNextFolderChooser(FolderChoice{FolderChoice::VirtualFolder, "", ""});
            // Round 0 takes the real folder and fills the box; rounds 1 and 2 take the cancel and
            // the virtual folder and must leave that path in place. The chooser is answered with a
            // POSIX path, the box has to show the Windows form.
            for (int i = 0; i < 3; ++i) {
                ClickControl(d, 1022);
                ProcessPendingMessages();
                EXPECT_EQ(Text(GetDlgItem(d, 1021)), disc) << i;
            }
            EXPECT_TRUE(IsWindowEnabled(ok));
            EXPECT_EQ(RecordedFolderChoosers().size(), 3u);
            EXPECT_EQ(RecordedFolderChoosers()[0].title, "フォルダの選択");

            ClickControl(d, 1029);
            ProcessPendingMessages();
            EXPECT_EQ(settings.captureTextHeads, 1);
            EXPECT_TRUE(IsWindowEnabled(GetDlgItem(d, 1031)));
            // The number is read from the leading digits: "12ab" gives 12 and an empty box 0.
            // Eleven nines exceed an int and stop at INT_MAX. 512 comes last because it is the
            // value expected after the dialog is cancelled.
            const struct {
                const char* text;
                int value;
            } numbers[] = {{"77", 77}, {"", 0}, {"12ab", 12}, {"99999999999", INT_MAX}, {"512", 512}};
            for (const auto& n : numbers) {
                SetDlgItemTextA(d, 1031, n.text);
                EXPECT_EQ(settings.textHeadBytes, n.value) << n.text;
            }
            ClickControl(d, 1020);
            ClickControl(d, 1018);
            ProcessPendingMessages();
            EXPECT_EQ(settings.makeThumbnails, 1);
            EXPECT_EQ(lastMediaType, Dvd);
            // Off and on again, so the setting must end at 1; a handler that reacted to the first
            // click only would leave it at 0.
            ClickControl(d, 1029);
            ClickControl(d, 1029);
            ProcessPendingMessages();
        };
        Register(dialog, answer);
        // Cancel adds no disc, while the settings, the medium and the drive path checked after the
        // run are kept.
        EXPECT_TRUE(CatalogueRoot.discs.empty());
    });
    EXPECT_EQ(Messages(), std::vector<std::string>{});
    EXPECT_EQ(settings.makeThumbnails, 1);
    EXPECT_EQ(settings.captureTextHeads, 1);
    EXPECT_EQ(settings.textHeadBytes, 512);
    EXPECT_EQ(lastMediaType, Dvd);
    EXPECT_EQ(std::string(lastReadPath), disc);
    EXPECT_FALSE(PosixExists(Data("0000.cpf")));
}

// Adds one registered disc whose old listing names files that the folder on the disk does not
// have, so an old listing and a new one can always be told apart.
class Update : public Registration {
protected:
    void SetUp() override
    {
        // Has to come first: it points the program's folders into the scratch folder, and the
        // files written below go there.
        Registration::SetUp();
        disc = MakeDisc("disc");
        WriteCatalogue(Folder{"", {{"old", "0000.cpf", Mo}}, {}});
        WriteListing("0000.cpf", {"\\readme.txt", "\\ソフト表.doc"});
        // Kept as raw bytes, since a failed update must give back the same file and not merely the
        // same records.
        oldListing = ReadFileBytes(Data("0000.cpf"));
    }
    // Runs the main window, selects the disc and updates it with the answer.
    void RunUpdate(const Answer& answer, Offered* offered = nullptr, std::function<void(HWND)> after = nullptr)
    {
        Run([&](HWND dialog) {
            // The update command works on the selected disc, so the selection must come before the
            // click.
            Select(dialog, CatalogueRoot.discs[0].treeItem);
            Register(dialog, answer, offered, 1025);
            // Disarmed before `after` looks at the result and before the window closes.
            FaultReset();
            if (after)
                after(dialog);
        });
    }
    std::string disc;
    std::string oldListing;
};

TEST_F(Update, ReplacesTheListingAndKeepsTheNewTitleAndMedium)
{
    Offered offered;
    RunUpdate(Typed("新しい題", disc, 1018), &offered, [&](HWND dialog) {
        const DiscEntry& updated = CatalogueRoot.discs[0];
        EXPECT_EQ(updated.title, "新しい題");
        EXPECT_EQ(updated.mediaType, Dvd);
        EXPECT_EQ(updated.listingFile, "0000.cpf");
        char text[64] = {};
        // The control copies the item's text into the buffer given here. Text and image are asked
        // from the tree, because the model could be right while the tree still shows the old title
        // or icon.
        TVITEMA fields{};
        fields.mask = TVIF_HANDLE | TVIF_TEXT | TVIF_IMAGE;
        fields.hItem = reinterpret_cast<HTREEITEM>(updated.treeItem);
        fields.pszText = text;
        fields.cchTextMax = sizeof text;
        SendMessageA(Tree(dialog), TVM_GETITEMA, 0, reinterpret_cast<LPARAM>(&fields));
        EXPECT_EQ(std::string(text), "新しい題");
        EXPECT_EQ(fields.iImage, DvdIcon);
    });
    EXPECT_EQ(offered.caption, "内容更新");
    EXPECT_EQ(offered.title, "old");
    // The disc's own medium Mo is offered, though the last chosen medium was set to CD-ROM in
    // SetUp.
    EXPECT_EQ(offered.checkedMedia, std::vector<int>{1016});
    EXPECT_EQ(Messages(), std::vector<std::string>{});
    EXPECT_FALSE(PosixExists(Data("tlg.tmp")));
    EXPECT_EQ(IndexNow(), IndexBytes(Folder{"", {{"新しい題", "0000.cpf", Dvd}}, {}}));
    // The root, one.txt, two.bin, sub and three.txt.
    EXPECT_EQ(ListingRecords("0000.cpf").size(), 5u);
}

// A read-only listing (merged from a CD-R by an earlier version) is updated all the same, and
// leaves no backup behind; a backup and a new listing that a killed update left are removed
// at the next start, so the next update is not refused.
TEST_F(Update, AReadOnlyListingAndAKilledUpdatesLeftoversStopNoUpdate)
{
    ASSERT_EQ(chmod(Data("0000.cpf").c_str(), 0444), 0);
    RunUpdate(Typed("old", disc));
    EXPECT_EQ(Messages(), std::vector<std::string>{});
    EXPECT_EQ(ListingRecords("0000.cpf").size(), 5u);
    EXPECT_FALSE(PosixExists(Data("tlg.tmp")));

    WriteFileBytes(Data("tlg.tmp"), oldListing);
    ASSERT_EQ(chmod(Data("tlg.tmp").c_str(), 0444), 0);
    WriteFileBytes(Data("tlg.new"), oldListing.substr(0, 10));
    const std::string listing = ReadFileBytes(Data("0000.cpf"));
    RemoveUpdateLeftovers();
    EXPECT_FALSE(PosixExists(Data("tlg.tmp")));
    EXPECT_FALSE(PosixExists(Data("tlg.new")));
    EXPECT_EQ(ReadFileBytes(Data("0000.cpf")), listing);
    ResetShellAutomation();
    SetShellAutomation(true);
    RunUpdate(Typed("old", disc));
    EXPECT_EQ(Messages(), std::vector<std::string>{});
}

// The old listing may already be expanded for the details when the update runs, so the view has to
// be filled again from the new file.
TEST_F(Update, WithTheDetailsShownTheNewListingIsShown)
{
    Run([&](HWND dialog) {
        ClickControl(dialog, 1007);  // details shown
        ProcessPendingMessages();
        Select(dialog, CatalogueRoot.discs[0].treeItem);
        Register(dialog, Typed("old", disc), nullptr, 1025);
        EXPECT_EQ(workFile.expandedDisc, CatalogueRoot.discs[0].itemId);
        // Only the files directly in the root count; three.txt lies in sub. ASSERT guards the two
        // entries read next.
        ASSERT_EQ(FileList.count, 2);  // one.txt and two.bin of the new listing, not the old files
        EXPECT_STREQ(FileList.entries[0].path, "\\one.txt");
        EXPECT_STREQ(FileList.entries[1].path, "\\two.bin");
    });
    EXPECT_EQ(Messages(), std::vector<std::string>{});
}

// Every way an update can fail, or be refused, leaves the old listing byte for byte (the new
// one is written aside and put in its place only once whole), the title and medium as they
// were and no backup.
TEST_F(Update, EveryFailureRestoresTheOldListing)
{
    MakePosixFolder(scratch.posix("empty"));
    struct Case {
        const char* name;
        std::string drive;
        int end;
        std::function<void()> armInDialog;
        std::function<void(HWND)> inProgress;
        std::vector<int> answers;
        std::vector<std::string> messages;
    };
    const Case cases[] = {
        {"dialog cancelled", disc, IDCANCEL, nullptr, nullptr, {}, {}},
        {"drive not ready, Cancel", scratch.win("nothing"), IDOK, nullptr, nullptr, {IDCANCEL},
         {NotReady, ReadFailed}},
        {"an empty mount point, Cancel", UnmountedDrive("cdrom"), IDOK, [this] { UseMountTables(); }, nullptr,
         {IDCANCEL}, {NotReady, ReadFailed}},
        {"an empty folder, No", scratch.win("empty"), IDOK, nullptr, nullptr, {IDNO}, {EmptiesTheListing}},
        {"Cancel in the progress window", disc, IDOK, nullptr,
         [](HWND progress) {
             ClickControl(progress, IDCANCEL);
             ProcessPendingMessages();
         },
         {}, {ReadFailed}},
        {"disk full during the scan", disc, IDOK, [] { FaultLimitWrites(150, "cpf.tmp"); }, nullptr, {},
         {NoSpace, ReadFailed}},
        {"disk full during the compression", disc, IDOK,
         [] { FaultFailCallForPath("WriteFile", "tlg.new", ERROR_DISK_FULL); }, nullptr, {},
         {DataDiskFull(), ReadFailed}},
        {"the disk stays full after the compression", disc, IDOK, [] { FaultLimitWrites(30, "tlg."); }, nullptr, {},
         {DataDiskFull(), ReadFailed}},
        {"the new listing cannot be put in place", disc, IDOK, [] { FaultFailCall("MoveFileExA", 1); }, nullptr, {},
         {ReadFailed}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ResetShellAutomation();
        SetShellAutomation(true);
        WriteFileBytes(Data("0000.cpf"), oldListing);
        std::remove(Data("tlg.tmp").c_str());
        for (int answer : c.answers)
            AnswerNextMessageBox(answer);
        if (c.inProgress)
            OnDialogOpen("ABORT_DLG", c.inProgress);
        Answer answer = Typed("changed", c.drive, 1019);
        answer.end = c.end;
        answer.before = [&](HWND) {
            if (c.armInDialog)
                c.armInDialog();
        };
        RunUpdate(answer, nullptr, [&](HWND) {
            EXPECT_EQ(CatalogueRoot.discs[0].title, "old");
            EXPECT_EQ(CatalogueRoot.discs[0].mediaType, Mo);
        });
        EXPECT_EQ(Messages(), c.messages);
        EXPECT_FALSE(PosixExists(Data("tlg.tmp")));
        EXPECT_FALSE(PosixExists(Data("tlg.new")));
        EXPECT_EQ(ReadFileBytes(Data("0000.cpf")), oldListing);
        EXPECT_EQ(IndexNow(), IndexBytes(Folder{"", {{"old", "0000.cpf", Mo}}, {}}));
        ClearDialogCallbacks();
    }
}

// An update that would leave a disc with nothing in place of its files asks first, No being
// the default; there is nothing to ask when the drive holds something or the old listing
// held nothing either. The disc shown afterwards is the one its listing now holds.
TEST_F(Update, ToAnEmptyFolderAsksBeforeEmptyingTheListing)
{
    MakePosixFolder(scratch.posix("empty"));
    const std::string empty = scratch.win("empty");
    struct Case {
        const char* name;
        std::vector<std::string> oldFiles;
        int padding;                   // records that make the old listing a large one
        std::string drive;
        std::vector<int> answers;      // none: the box's default button
        bool asked;
        size_t records;                // of the listing afterwards
        int shownFiles;                // in the contents view afterwards
    };
    const Case cases[] = {
        {"Yes empties it", {"\\readme.txt"}, 0, empty, {IDYES}, true, 1, 0},
        {"No keeps it", {"\\readme.txt"}, 0, empty, {IDNO}, true, 2, 1},
        {"the default keeps it", {"\\readme.txt"}, 0, empty, {}, true, 2, 1},
        {"a large listing, No", {}, 2000, empty, {IDNO}, true, 2001, 2000},
        {"the old listing held nothing", {}, 0, empty, {}, false, 1, 0},
        {"the drive holds files", {"\\readme.txt"}, 0, disc, {}, false, 5, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ResetShellAutomation();
        SetShellAutomation(true);
        WriteCatalogue(Folder{"", {{"old", "0000.cpf", Mo}}, {}});
        WriteListing("0000.cpf", c.oldFiles, c.padding);
        const std::string before = ReadFileBytes(Data("0000.cpf"));
        for (int answer : c.answers)
            AnswerNextMessageBox(answer);
        const bool kept = c.asked && c.records > 1;
        Run([&](HWND dialog) {
            if (!DetailsShown) {
                ClickControl(dialog, 1007);
                ProcessPendingMessages();
            }
            Select(dialog, CatalogueRoot.discs[0].treeItem);
            Register(dialog, Typed("changed", c.drive), nullptr, 1025);
            EXPECT_EQ(CatalogueRoot.discs[0].title, kept ? "old" : "changed");
            EXPECT_EQ(FileList.count, c.shownFiles);
        });
        if (c.asked) {
            ASSERT_EQ(RecordedMessageBoxes().size(), 1u);
            const MessageBoxRecord& box = RecordedMessageBoxes()[0];
            EXPECT_EQ(box.text, EmptiesTheListing);
            EXPECT_EQ(box.caption, "警告");
            EXPECT_EQ(box.style, static_cast<unsigned>(MB_YESNO | MB_ICONEXCLAMATION | MB_DEFBUTTON2));
        } else {
            EXPECT_EQ(Messages(), std::vector<std::string>{});
        }
        if (kept) {
            EXPECT_EQ(ReadFileBytes(Data("0000.cpf")), before);
        }
        EXPECT_EQ(ListingRecords("0000.cpf").size(), c.records);
        EXPECT_FALSE(PosixExists(Data("tlg.tmp")));
        EXPECT_FALSE(PosixExists(Data("tlg.new")));
        EXPECT_EQ(ProgressWindow, nullptr);
    }
}

// A disc whose listing file went missing can be read again; a failure then leaves none.
TEST_F(Update, ReadsADiscWhoseListingIsMissing)
{
    // With the file gone there is nothing to back up. The first update fails and must not create a
    // listing; the second reads the real disc and must create it.
    std::remove(Data("0000.cpf").c_str());
    AnswerNextMessageBox(IDCANCEL);
    RunUpdate(Typed("old", scratch.win("nothing")));
    EXPECT_FALSE(PosixExists(Data("0000.cpf")));
    RunUpdate(Typed("old", disc));
    // The boxes of both updates are collected, as there is no reset between them: two come from
    // the failed one and none from the second.
    EXPECT_EQ(Messages(), (std::vector<std::string>{NotReady, ReadFailed}));
    EXPECT_EQ(ListingRecords("0000.cpf").size(), 5u);
    EXPECT_FALSE(PosixExists(Data("tlg.tmp")));
}

// An update whose old listing cannot be kept aside never starts.
TEST_F(Update, IsRefusedWhenNoBackupCanBeMade)
{
    struct Case {
        const char* name;
        std::function<void()> arrange;
        const char* told;
    };
    // The case with the earlier backup has to be last. Its tlg.tmp stays in place, which the check
    // after the loop needs, and would make any later case be refused for this reason instead of
    // its own.
    const Case cases[] = {
        {"the copy fails", [] { FaultFailCall("CopyFileA", 1, ERROR_DISK_FULL); }, "バックアップを作成できない"},
        {"an earlier backup is still there", [&] { WriteFileBytes(Data("tlg.tmp"), "earlier"); }, "バックアップが残っている"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ResetShellAutomation();
        SetShellAutomation(true);
        bool dialogOpened = false;
        Run([&](HWND dialog) {
            Select(dialog, CatalogueRoot.discs[0].treeItem);
            // Arranged only after the window has started and the disc is selected, so that the
            // fault or the file meets the update and not the start-up.
            c.arrange();
            // Set directly and not through Register, because here the dialog is expected not to
            // open. If it does, it is noted and cancelled so that the run can end.
            OnDialogOpen("TOUROKU_DLG", [&](HWND d) {
                dialogOpened = true;
                ClickControl(d, IDCANCEL);
            });
            ClickControl(dialog, 1025);
            ProcessPendingMessages();
            FaultReset();
        });
        ClearDialogCallbacks();
        EXPECT_FALSE(dialogOpened);
        ASSERT_EQ(Messages().size(), 1u);
        EXPECT_NE(Messages()[0].find(c.told), std::string::npos);
        EXPECT_EQ(ReadFileBytes(Data("0000.cpf")), oldListing);
    }
    // The refused update must not overwrite or delete the backup it found.
    EXPECT_EQ(ReadFileBytes(Data("tlg.tmp")), "earlier");
}

}  // namespace
