// Merge tests on other data folders made in the test: JOIN_DLG's warnings in their order, the
// source folder's spellings, listing numbers across two merges, damaged and unreadable
// indexes, listings that cannot be copied, and a merged folder shown, saved and searched.
#include "maintenance/merge.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include <sys/stat.h>

#include "base/progress.h"
#include "base/settings.h"
#include "browser/catalogue_view.h"
#include "catalogue/catalogue.h"
#include "catalogue/index_file.h"
#include "listing/work_file.h"
#include "platform/automation.h"
#include "search/catalogue_search.h"
#include "tests/browser/catalogue_fixture.h"
#include "tests/maintenance/maintenance_fixture.h"
#include "tests/support/test_support.h"

namespace {

using namespace fixture;
using namespace maintenance_fixture;

// The catalogue here: a folder with a disc, and a disc in the root.
Folder Here()
{
    // Number 0001 is left free between 0000 and 0002, so a merge has a gap to fill: the first
    // copied listing becomes 0001.cpf and the second 0003.cpf.
    return Folder{"", {{"ここ", "0000.cpf", CdRom}}, {Folder{"写真", {{"旅行", "0002.cpf", Mo}}, {}}}};
}

// The other computer's catalogue: two discs in its root, one in a folder below.
Folder Other()
{
    // 0000.cpf is used here as well as in Here(), so a copy under its old name would overwrite a
    // listing of ours. The disc in the sub-folder shows that the merge goes below the root and
    // numbers a folder's discs before those of its sub-folders.
    return Folder{"", {{"他 1", "0000.cpf", Dvd}, {"他 2", "0001.cpf", Zip}}, {Folder{"下", {{"他 3", "0005.cpf", Floppy}}, {}}}};
}

class Merge : public ::testing::Test {
protected:
    void SetUp() override
    {
        StartRecordedAutomation();
        WriteFileBytes(scratch.posix("Tomelog.hlp"), "help");
        std::snprintf(helpPath, MAX_PATH, "%s", scratch.win("Tomelog.hlp").c_str());
        std::snprintf(tempFolder, MAX_PATH, "%s", scratch.win().c_str());
        MakePosixFolder(scratch.posix("here"));
        MakePosixFolder(scratch.posix("here/data"));
        MakePosixFolder(scratch.posix("pc2"));
        MakePosixFolder(scratch.posix("pc2/data"));
        // The other computer's listings are real ones, written there as its program did.
        UseBase("pc2");
        for (const char* name : {"0000.cpf", "0001.cpf", "0005.cpf"})
            WriteListing(name, {"\\readme.txt", std::string("\\") + name + ".txt"});
        WriteFileBytes(scratch.posix("pc2/data/tomelog.bm"), IndexBytes(Other()));
        UseBase("here");
        WriteListing("0000.cpf", {"\\here.txt"});
        WriteListing("0002.cpf", {"\\readme.txt"});
        hereListings = HereFiles();
        SetCatalogue(Here());
    }
    void TearDown() override
    {
        ResetShellAutomation();
        ClearDialogCallbacks();
        ClearCatalogue();
        ForgetWorkFile();
    }
    void UseBase(const char* name) { std::snprintf(baseFolder, MAX_PATH, "%s", scratch.win(name).c_str()); }
    void SetCatalogue(const Folder& root)
    {
        ClearCatalogue();
        CatalogueRoot = ToModel(root);
        RelinkParents(CatalogueRoot, nullptr);
    }
    std::string OtherData() { return scratch.win("pc2\\data"); }
    int MergeFrom(const std::string& source, const char* name)
    {
        std::snprintf(mergeSourceFolder, MAX_PATH, "%s", source.c_str());
        std::snprintf(mergeTargetName, MAX_PATH, "%s", name);
        return MergeCatalogue(nullptr);
    }
    std::map<std::string, std::string> HereFiles() { return FilesIn(scratch.posix("here/data")); }
    std::string OtherListing(const char* name) { return ReadFileBytes(scratch.posix(std::string("pc2/data/") + name)); }
    ScratchFolder scratch;
    std::map<std::string, std::string> hereListings;  // 0000.cpf and 0002.cpf as written
};

// Runs JOIN_DLG on its own with `actions` inside its loop; a dialog still open is cancelled.
INT_PTR RunJoinDialog(std::function<void(HWND)> actions)
{
    // The callback must be in place before RunMergeDialog, which returns only when the dialog has
    // closed. Cancelling a dialog left open ends that loop and gives the result 0.
    OnDialogOpen("JOIN_DLG", [actions](HWND dialog) {
        actions(dialog);
        if (IsWindowVisible(dialog))
            Click(dialog, IDCANCEL);
    });
    return RunMergeDialog(nullptr);
}

TEST_F(Merge, WarningsComeInTheirOrderAndKeepTheDialogOpen)
{
    std::map<std::string, std::string> before = HereFiles();
    // Four presses of OK give four warnings, as each step mends just the fault reported before it:
    // no texts, a folder without an index, a good source without a name, and a name that Here()
    // already has. A press that reported two faults at once would make the list longer than
    // expected.
    INT_PTR result = RunJoinDialog([this](HWND dialog) {
        // Both texts missing: only the first warning.
        Click(dialog, IDOK);
        SetDlgItemTextA(dialog, 1044, scratch.win("here").c_str());  // a folder without "tomelog.bm"
        Click(dialog, IDOK);
        SetDlgItemTextA(dialog, 1044, OtherData().c_str());
        Click(dialog, IDOK);
        SetDlgItemTextA(dialog, 1046, "写真");
        Click(dialog, IDOK);
        EXPECT_TRUE(IsWindowVisible(dialog));
    });
    EXPECT_EQ(result, 0);
    const std::vector<std::string> expected = {
        "結合したいデータのあるフォルダ名が指定されていません。",
        "そのフォルダにデータはありません。\r実際にデータのある data フォルダを指定してください。",
        "結合される「Tomelog」上のフォルダ名が指定されていません。",
        "その結合されるフォルダ名は既に存在します。\r別の名を指定してください。\n",
    };
    EXPECT_EQ(RecordedMessageTexts(), expected);
    for (const MessageBoxRecord& box : RecordedMessageBoxes()) {
        EXPECT_EQ(box.caption, "警告!");
        // 0x30 is the warning icon with a lone OK button, so these boxes ask nothing and the user
        // goes back to the dialog.
        EXPECT_EQ(box.style, 0x30u);
    }
    EXPECT_EQ(CatalogueRoot.folders.size(), 1u);
    EXPECT_EQ(HereFiles(), before);
}

TEST_F(Merge, OnlyTheRootsOwnFolderNamesAreTakenAndLetterCaseCounts)
{
    SetCatalogue(Folder{"", {{"Disc", "0000.cpf", CdRom}}, {Folder{"Photos", {}, {Folder{"Deep", {}, {}}}}}});
    // Beside the exact name stand a name in other letter case, a folder one level down, a disc's
    // title and a mere beginning of the name. None of these blocks a merge under that name.
    const std::pair<const char*, bool> cases[] = {
        {"Photos", true}, {"photos", false}, {"PHOTOS", false}, {"Deep", false}, {"Disc", false}, {"Photo", false},
    };
    for (const auto& [name, taken] : cases)
        EXPECT_EQ(TopFolderNameExists(name), taken) << name;
}

TEST_F(Merge, TheSourceFolderMayEndInASeparatorOrInADoubleByteCharacterEndingIn5C)
{
    // 表 is 95 5C: its trail byte is no separator and stays.
    ASSERT_EQ(std::rename(scratch.posix("pc2/data").c_str(), scratch.posix(Utf8(u8"pc2/他の表")).c_str()), 0);
    const std::string folder = scratch.win("pc2\\他の表");
    struct Case {
        std::string source;  // set as the chooser sets it (CP932), or typed key by key (UTF-8)
        bool typed;
    };
    const Case cases[] = {
        {folder, false},
        {folder + "\\", false},
        {scratch.win() + Utf8(u8"\\pc2\\他の表\\"), true},
        {scratch.posix(Utf8(u8"pc2/他の表/")), true},  // as a Linux user names it
    };
    for (const Case& c : cases) {
        SetCatalogue(Here());
        ResetShellAutomation();
        SetShellAutomation(true);
        INT_PTR result = RunJoinDialog([&c](HWND dialog) {
            if (c.typed)
                TypeText(GetDlgItem(dialog, 1044), c.source);
            else
                SetDlgItemTextA(dialog, 1044, c.source.c_str());
            SetDlgItemTextA(dialog, 1046, "結合");
            Click(dialog, IDOK);
        });
        EXPECT_EQ(result, 1) << c.source;
        EXPECT_EQ(std::string(mergeSourceFolder), folder) << c.source;
        EXPECT_TRUE(RecordedMessageBoxes().empty()) << c.source;
        ASSERT_EQ(CatalogueRoot.folders.size(), 2u) << c.source;
        EXPECT_EQ(CatalogueRoot.folders[1].name, "結合");
        EXPECT_EQ(CatalogueRoot.folders[1].discs.size(), 2u);
    }
}

TEST_F(Merge, TwoMergesOfOneFolderTakeTheFreeNumbersAndNoNameTwice)
{
    // 0000 and 0002 are here; a disc here names 0004.cpf, whose file is lost: still its own.
    Folder here = Here();
    here.discs.push_back({"失われた", "0004.cpf", CdRom});
    SetCatalogue(here);

    // The first merge takes 0001 and 0003, skips 0004 because a disc names it, and goes on with
    // 0005. The second finds 0000 to 0005 taken and continues with 0006, 0007 and 0008. Its source
    // ends in a separator, which MergeCatalogue must accept without the dialog's help.
    ASSERT_EQ(MergeFrom(OtherData(), "一回目"), 1);
    ASSERT_EQ(MergeFrom(OtherData() + "\\", "二回目"), 1);

    Folder first{"一回目", {{"他 1", "0001.cpf", Dvd}, {"他 2", "0003.cpf", Zip}}, {Folder{"下", {{"他 3", "0005.cpf", Floppy}}, {}}}};
    Folder second{"二回目", {{"他 1", "0006.cpf", Dvd}, {"他 2", "0007.cpf", Zip}}, {Folder{"下", {{"他 3", "0008.cpf", Floppy}}, {}}}};
    Folder expected = here;
    expected.folders.push_back(first);
    expected.folders.push_back(second);
    // The merge has saved the index by itself, as the test makes no call to do so. Comparing the
    // bytes covers titles, media, listing names and the order of folders in one step.
    EXPECT_EQ(ReadFileBytes(scratch.posix("here/data/tomelog.bm")), IndexBytes(expected));

    // Each merged disc has a copy of its own of the other computer's listing.
    const std::map<std::string, const char*> copies = {
        {"0001.cpf", "0000.cpf"}, {"0003.cpf", "0001.cpf"}, {"0005.cpf", "0005.cpf"},
        {"0006.cpf", "0000.cpf"}, {"0007.cpf", "0001.cpf"}, {"0008.cpf", "0005.cpf"},
    };
    // Looking up a missing name with [] adds an empty entry, which then fails the comparison with
    // the real listing. For 0004.cpf count is used instead, since its absence is the point.
    std::map<std::string, std::string> files = HereFiles();
    for (const auto& [copy, original] : copies)
        EXPECT_EQ(files[copy], OtherListing(original)) << copy;
    EXPECT_EQ(files["0000.cpf"], hereListings["0000.cpf"]);
    EXPECT_EQ(files["0002.cpf"], hereListings["0002.cpf"]);
    EXPECT_EQ(files.count("0004.cpf"), 0u);
    // mergeFolder holds the other catalogue while it is being merged. It has to be empty
    // afterwards, or discs of one merge could turn up in the next.
    EXPECT_TRUE(mergeFolder.discs.empty() && mergeFolder.folders.empty());
    // The other data folder is only read.
    EXPECT_EQ(ReadFileBytes(scratch.posix("pc2/data/tomelog.bm")), IndexBytes(Other()));
}

// Listings from a read-only medium, or with set-id bits, become ordinary listings here: an
// update can replace them and a deletion removes them.
TEST_F(Merge, MergedListingsTakeTheModeOfTheDataFolder)
{
    ASSERT_EQ(chmod(scratch.posix("pc2/data/0000.cpf").c_str(), 0444), 0);
    ASSERT_EQ(chmod(scratch.posix("pc2/data/0001.cpf").c_str(), 06755), 0);
    ASSERT_EQ(MergeFrom(OtherData(), "結合"), 1);
    for (const char* name : {"0001.cpf", "0003.cpf"}) {
        struct stat st {};
        ASSERT_EQ(stat(scratch.posix(std::string("here/data/") + name).c_str(), &st), 0);
        EXPECT_TRUE(st.st_mode & S_IWUSR) << name;
        EXPECT_EQ(st.st_mode & 07000, 0u) << name;
        EXPECT_TRUE(DeleteFileA(scratch.win(std::string("here\\data\\") + name).c_str())) << name;
    }
}

// The other catalogue comes one level deeper, into a folder of the root: one as deep as the
// program reads is refused, one a level less is taken and reads back after the save.
TEST_F(Merge, AnOtherCatalogueTooDeepToSaveAgainIsRefused)
{
    auto nested = [](int depth) {
        Folder root{"", {}, {}};
        Folder* at = &root;
        for (int i = 0; i < depth; i++) {
            at->folders.push_back(Folder{"段" + std::to_string(i), {}, {}});
            at = &at->folders.back();
        }
        at->discs.push_back({"底", "0000.cpf", CdRom});
        return root;
    };
    for (int depth : {MaxFolderDepth, MaxFolderDepth - 1}) {
        SCOPED_TRACE(depth);
        SetCatalogue(Here());
        ResetShellAutomation();
        SetShellAutomation(true);
        WriteFileBytes(scratch.posix("pc2/data/tomelog.bm"), IndexBytes(nested(depth)));
        const bool taken = depth < MaxFolderDepth;
        EXPECT_EQ(MergeFrom(OtherData(), "深い"), taken ? 1 : 0);
        if (!taken) {
            EXPECT_EQ(RecordedMessageTexts(), std::vector<std::string>{
                "結合したいデータはフォルダの階層が深すぎるため、結合できません。"});
            EXPECT_EQ(HereFiles(), hereListings);
            EXPECT_EQ(CatalogueRoot.folders.size(), 1u);
            continue;
        }
        ASSERT_EQ(SaveIndex(), 1);
        ASSERT_EQ(LoadIndex(), 1);
        EXPECT_EQ(FolderDepth(CatalogueRoot), MaxFolderDepth);
    }
}

// The copying shows its progress; its Cancel removes the copies made and adds nothing.
TEST_F(Merge, ACancelledMergeLeavesEverythingAsItWas)
{
    std::string caption;
    OnDialogOpen("ABORT_DLG", [&](HWND progress) {
        caption = WindowTextOf(progress);
        ClickControl(progress, IDCANCEL);
    });
    EXPECT_EQ(MergeFrom(OtherData(), "結合"), 0);
    EXPECT_EQ(caption, "データ結合中");
    EXPECT_EQ(HereFiles(), hereListings);
    EXPECT_EQ(CatalogueRoot.folders.size(), 1u);
    EXPECT_TRUE(RecordedMessageBoxes().empty());
    EXPECT_EQ(ProgressWindow, nullptr);
}

TEST_F(Merge, ADamagedOtherIndexAddsNothing)
{
    std::string whole = IndexBytes(Other());
    struct Case {
        const char* what;
        std::string bytes;
        bool merged;
    };
    // The magic is the 7 bytes "Tomelog", so "Tomelo" is one short and "Tomelox" differs in the
    // last. The first disc's title length is the four bytes at 17 to 20, here replaced by
    // FFFFFFFF, which is -1 as a signed number. The last case is the one that merges: the magic
    // with nothing after it counts as a folder without contents.
    const Case cases[] = {
        {"empty file", "", false},
        {"short magic", "Tomelo", false},
        {"other magic", "Tomelox" + whole.substr(7), false},
        {"cut in a disc record", whole.substr(0, 30), false},
        {"cut before a child folder", whole.substr(0, whole.size() - 20), false},
        {"a negative title length", whole.substr(0, 17) + Le32(0xFFFFFFFF) + whole.substr(21), false},
        {"magic alone: an empty folder", "Tomelog", true},
    };
    for (const Case& c : cases) {
        SetCatalogue(Here());
        ResetShellAutomation();
        SetShellAutomation(true);
        WriteFileBytes(scratch.posix("pc2/data/tomelog.bm"), c.bytes);
        std::map<std::string, std::string> before = HereFiles();
        EXPECT_EQ(MergeFrom(OtherData(), "結合"), c.merged ? 1 : 0) << c.what;
        EXPECT_TRUE(mergeFolder.discs.empty() && mergeFolder.folders.empty()) << c.what;
        if (c.merged) {
            ASSERT_EQ(CatalogueRoot.folders.size(), 2u) << c.what;
            EXPECT_TRUE(CatalogueRoot.folders[1].discs.empty());
            EXPECT_TRUE(RecordedMessageBoxes().empty()) << c.what;
            continue;
        }
        EXPECT_EQ(RecordedMessageTexts(), std::vector<std::string>{"ファイルが壊れています。"}) << c.what;
        EXPECT_EQ(CatalogueRoot.folders.size(), 1u) << c.what;
        // The index is read to its end before anything is written, so a file cut near its end
        // leaves no listing copies and no new index behind.
        EXPECT_EQ(HereFiles(), before) << c.what;
    }
}

// Each copied listing is checked: one whose bytes do not match its CRC, one cut short and one
// with bytes after its data are left out and named; no copy of them stays.
TEST_F(Merge, DamagedListingsAreLeftOutAndNamed)
{
    std::string good = OtherListing("0000.cpf");
    std::string flipped = good;
    flipped[flipped.size() - 3] ^= 0x40;
    WriteFileBytes(scratch.posix("pc2/data/0000.cpf"), flipped);
    WriteFileBytes(scratch.posix("pc2/data/0001.cpf"), good.substr(0, good.size() - 1));
    WriteFileBytes(scratch.posix("pc2/data/0005.cpf"), OtherListing("0005.cpf") + "x");
    Folder other = Other();
    other.discs.push_back({"無傷", "0006.cpf", CdRom});
    WriteFileBytes(scratch.posix("pc2/data/0006.cpf"), good);
    WriteFileBytes(scratch.posix("pc2/data/tomelog.bm"), IndexBytes(other));

    ASSERT_EQ(MergeFrom(OtherData(), "結合"), 1);
    EXPECT_EQ(RecordedMessageTexts(), std::vector<std::string>{
        "次のディスクはデータファイルが壊れているため、結合していません。\r  他 1\r  他 2\r  他 3"});
    Folder expected = Here();
    expected.folders.push_back(Folder{"結合", {{"無傷", "0001.cpf", CdRom}}, {Folder{"下", {}, {}}}});
    EXPECT_EQ(ReadFileBytes(scratch.posix("here/data/tomelog.bm")), IndexBytes(expected));
    std::map<std::string, std::string> files = hereListings;
    files["0001.cpf"] = good;
    files["tomelog.bm"] = IndexBytes(expected);
    EXPECT_EQ(HereFiles(), files);
}

TEST_F(Merge, AnOtherIndexThatCannotBeOpenedIsToldAndAddsNothing)
{
    // Another program holds it without sharing: it exists, but it cannot be read.
    HANDLE held = CreateFileA((OtherData() + "\\tomelog.bm").c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(held, INVALID_HANDLE_VALUE);
    std::map<std::string, std::string> before = HereFiles();
    // The file exists, so the dialog's own check lets it pass and the failure shows later, inside
    // the merge. That is why one message appears and the dialog still closes with 1.
    INT_PTR result = RunJoinDialog([this](HWND dialog) {
        SetDlgItemTextA(dialog, 1044, OtherData().c_str());
        SetDlgItemTextA(dialog, 1046, "結合");
        Click(dialog, IDOK);
    });
    CloseHandle(held);
    EXPECT_EQ(result, 1) << "the dialog closes as after a damaged index";
    EXPECT_EQ(RecordedMessageTexts(), std::vector<std::string>{
        "結合したいデータの目録ファイルを読み込めません。\r他のプログラムが使用中でないか確かめてください。"});
    EXPECT_EQ(CatalogueRoot.folders.size(), 1u);
    EXPECT_EQ(HereFiles(), before);
}

TEST_F(Merge, ADiscWhoseListingCannotBeCopiedIsLeftOutAndNamedAtTheEnd)
{
    // Missing, held by another program, and two names that would reach outside the other
    // data folder; the good discs around them take consecutive numbers.
    WriteFileBytes(scratch.posix("pc2/outside.cpf"), "not the other computer's listing");
    // Of six discs two can be copied. The file outside.cpf does exist, so the two discs naming it
    // are left out because of their names and not for want of a file.
    Folder other{"", {{"欠落", "0007.cpf", CdRom}, {"良い", "0000.cpf", Dvd}, {"使用中", "0001.cpf", Zip},
                      {"外", "..\\outside.cpf", CdRom}, {"外 2", scratch.win("pc2\\outside.cpf"), CdRom}},
                 {Folder{"下", {{"良い 2", "0005.cpf", Floppy}}, {}}}};
    WriteFileBytes(scratch.posix("pc2/data/tomelog.bm"), IndexBytes(other));
    HANDLE held = CreateFileA((OtherData() + "\\0001.cpf").c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(held, INVALID_HANDLE_VALUE);
    // With an empty catalogue and no listings on disk the numbers start at 0000. A disc left out
    // uses up no number: "良い" gets 0000 and "良い 2" gets 0001, although "使用中" stood between them.
    SetCatalogue(Folder{});
    std::remove(scratch.posix("here/data/0000.cpf").c_str());
    std::remove(scratch.posix("here/data/0002.cpf").c_str());

    ASSERT_EQ(MergeFrom(OtherData(), "結合"), 1);
    CloseHandle(held);

    Folder expected{"", {}, {Folder{"結合", {{"良い", "0000.cpf", Dvd}}, {Folder{"下", {{"良い 2", "0001.cpf", Floppy}}, {}}}}}};
    EXPECT_EQ(ReadFileBytes(scratch.posix("here/data/tomelog.bm")), IndexBytes(expected));
    std::map<std::string, std::string> files = HereFiles();
    // The three files are the index and the two copies, so no half-made copy of the held listing
    // remains.
    EXPECT_EQ(files.size(), 3u);
    EXPECT_EQ(files["0000.cpf"], OtherListing("0000.cpf"));
    EXPECT_EQ(files["0001.cpf"], OtherListing("0005.cpf"));
    EXPECT_EQ(RecordedMessageTexts(), std::vector<std::string>{
        "次のディスクはデータファイルを複写できなかったため、結合していません。\r  欠落\r  使用中\r  外\r  外 2"});
}

TEST_F(Merge, ManyDiscsLeftOutAreCountedAfterTheFirstTen)
{
    Folder other;
    // The names run from 90.cpf to 911.cpf and none of these files exists, so all twelve discs
    // fail. Ten are named and the other 12 - 10 = 2 are given as a count, while the merge still
    // returns 1 and adds the folder without discs.
    for (int i = 0; i < 12; i++)
        other.discs.push_back({"D" + std::to_string(i), "9" + std::to_string(i) + ".cpf", CdRom});
    WriteFileBytes(scratch.posix("pc2/data/tomelog.bm"), IndexBytes(other));
    ASSERT_EQ(MergeFrom(OtherData(), "結合"), 1);
    std::string expected = "次のディスクはデータファイルを複写できなかったため、結合していません。";
    for (int i = 0; i < 10; i++)
        expected += "\r  D" + std::to_string(i);
    expected += "\r  ほか 2 枚";
    EXPECT_EQ(RecordedMessageTexts(), std::vector<std::string>{expected});
    EXPECT_TRUE(CatalogueRoot.folders[1].discs.empty());
}

TEST_F(Merge, FromTheMainWindowTheFolderIsShownSavedAndSearchedWithItsName)
{
    SetCatalogue(Here());
    // The main window reads its catalogue from disk when it opens, so the index is saved and the
    // one in memory cleared first.
    ASSERT_EQ(SaveIndex(), 1);
    ClearCatalogue();
    RunMainWindow([this](HWND main) {
        HWND tree = GetDlgItem(main, CatalogueTreeId);
        SendMessageA(tree, TVM_SELECTITEM, TVGN_CARET, static_cast<LPARAM>(CatalogueRoot.folders[0].treeItem));
        // The id is noted because adding a folder to the root may move its neighbours in memory.
        // Further down both the id and the address are compared, so a SelectedFolder still
        // pointing at the old place would be noticed.
        ItemId selected = SelectedFolder->itemId;

        // The chooser's answer and the actions for JOIN_DLG are set up before the click on 1043,
        // because that click does not return until the dialog has closed.
        AnswerNextFolderChooser(FolderChoice{FolderChoice::Path, scratch.posix("pc2/data"), ""});
        OnDialogOpen("JOIN_DLG", [](HWND dialog) {
            Click(dialog, 1045);  // the folder chooser fills the source box
            SetDlgItemTextA(dialog, 1046, "結合");
            Click(dialog, IDOK);
        });
        Click(main, 1043);

        // After the root's folders, above its discs; the selection stays where it was.
        ASSERT_EQ(CatalogueRoot.folders.size(), 2u);
        CatalogueFolder& merged = CatalogueRoot.folders[1];
        EXPECT_EQ(SendMessageA(tree, TVM_GETNEXTITEM, TVGN_NEXT, static_cast<LPARAM>(CatalogueRoot.folders[0].treeItem)),
                  static_cast<LRESULT>(merged.treeItem));
        EXPECT_EQ(SendMessageA(tree, TVM_GETNEXTITEM, TVGN_NEXT, static_cast<LPARAM>(merged.treeItem)),
                  static_cast<LRESULT>(CatalogueRoot.discs[0].treeItem));
        ASSERT_NE(SelectedFolder, nullptr);
        EXPECT_EQ(SelectedFolder->itemId, selected);
        EXPECT_EQ(SelectedFolder, &CatalogueRoot.folders[0]);
        EXPECT_EQ(SendMessageA(tree, TVM_GETNEXTITEM, TVGN_CARET, 0), static_cast<LRESULT>(SelectedFolder->treeItem));
        EXPECT_EQ(RecordedFolderChoosers().size(), 1u);

        // The merged discs are searched like any other, their headers naming the new folder.
        SearchCatalogue(main, "readme.txt", SearchScope{nullptr, &CatalogueRoot});
    });
    // No disc here names 0004.cpf, so the third copy takes 0004, where the test with the lost
    // listing had to go on to 0005.
    Folder expected = Here();
    expected.folders.push_back(Folder{"結合", {{"他 1", "0001.cpf", Dvd}, {"他 2", "0003.cpf", Zip}},
                                      {Folder{"下", {{"他 3", "0004.cpf", Floppy}}, {}}}});
    EXPECT_EQ(ReadFileBytes(scratch.posix("here/data/tomelog.bm")), IndexBytes(expected));
    std::string report = ReadFileBytes(scratch.posix("Tomelog000tmp.txt"));
    EXPECT_NE(report.find("全体 >> 結合 >> 他 1\r\n"), std::string::npos) << report;
    EXPECT_NE(report.find("全体 >> 結合 >> 他 2\r\n"), std::string::npos) << report;
    EXPECT_NE(report.find("全体 >> 結合 >> 下 >> 他 3\r\n"), std::string::npos) << report;
}

}  // namespace
