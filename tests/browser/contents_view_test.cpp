// Tests of the disc contents view in the real main window: selecting a disc fills the
// directory tree, the file list and the status lines; folder selections, clicks and
// double-clicks; the size, date and status texts as tables of cases.
#include "browser/contents_view.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "app/main_window.h"
#include "base/settings.h"
#include "catalogue/catalogue.h"
#include "catalogue/index_file.h"
#include "listing/listing_file.h"
#include "listing/work_file.h"
#include "platform/automation.h"
#include "platform/automation_listview.h"
#include "platform/automation_treeview.h"
#include "tests/support/test_support.h"

namespace {

constexpr int TreeId = 1008;
constexpr int ListId = 1040;

struct Entry {
    const char* path;
    bool folder;
    uint64_t size = 0;
    int32_t kind = 0;
    std::string attachment = "";
};

// Writes the entries, in scan order, to the work file and the work file to a listing file,
// as registering the disc does.
void WriteListing(const std::vector<Entry>& entries, const char* name)
{
    ForgetWorkFile();
    for (const Entry& e : entries) {
        FileRecord record = {};
        record.path = static_cast<char*>(std::calloc(std::strlen(e.path) + 1, 1));
        std::strcpy(record.path, e.path);
        record.info.dwFileAttributes = e.folder ? 0x10 : 0x20;
        record.info.nFileSizeHigh = static_cast<uint32_t>(e.size >> 32);
        record.info.nFileSizeLow = static_cast<uint32_t>(e.size);
        record.info.ftLastWriteTime = {0xC46C8300u, 0x01D9C46Fu};  // 2023-08-01 12:00:30 UTC
        if (!e.attachment.empty()) {
            record.attachmentKind = e.kind;
            record.attachmentLength = static_cast<int32_t>(e.attachment.size());
            record.attachment = static_cast<uint8_t*>(std::malloc(e.attachment.size()));
            std::memcpy(record.attachment, e.attachment.data(), e.attachment.size());
        }
        ASSERT_NE(AppendRecord(&record, e.folder, PathDepth(e.path)), nullptr) << e.path;
    }
    ASSERT_EQ(WriteListingFile(name), 1);
    ForgetWorkFile();
}

const std::string TextHeadBytes = std::string("first line\r\nsecond", 18) + std::string(1, '\0');

// A disc with Shift-JIS names, names ending in the byte 0x5C (表 95 5C, ソ 83 5C), an empty
// folder, a deep one, a folder whose child names it in other letter case, and three kinds
// of file in one folder.
std::vector<Entry> FixtureDisc()
{
    return {
        {"", true},
        {"\\DOCS", true},
        {"\\DOCS\\b.txt", false, 5ull << 30},
        {"\\DOCS\\A.TXT", false, 12000, TextHead, TextHeadBytes},
        {"\\DOCS\\photo.jpg", false, 300, JpegThumbnail, "jpeg"},
        {"\\DOCS\\表", true},
        {"\\DOCS\\表\\ソフト.txt", false, 10},
        {"\\DOCS\\表\\sub", true},
        {"\\ソ", true},
        {"\\ソ\\x", true},
        {"\\EMPTY", true},
        {"\\deep", true},
        {"\\deep\\d1", true},
        {"\\deep\\d1\\d2", true},
        {"\\deep\\d1\\d2\\d3", true},
        {"\\deep\\d1\\d2\\d3\\bottom.txt", false, 1},
        {"\\MixED", true},
        {"\\mixed\\child", true},
        {"\\zeta.bin", false, 2000},
        {"\\Alpha.dat", false, 1000},
    };
}

// The real main window, with the details shown and a catalogue of one disc whose listing
// each test writes before selecting the disc.
class ContentsView : public ::testing::Test {
protected:
    void SetUp() override
    {
        ResetShellAutomation();
        SetShellAutomation(true);
        std::snprintf(baseFolder, MAX_PATH, "%s", scratch.win().c_str());
        std::snprintf(tempFolder, MAX_PATH, "%s", scratch.win().c_str());
        MakePosixFolder(scratch.posix("data"));
        ForgetWorkFile();
        ClearCatalogue();
        DiscEntry entry;
        entry.title = "ディスク";
        entry.listingFile = "0001.cpf";
        ASSERT_NE(AppendDisc(CatalogueRoot, entry), nullptr);
        ASSERT_EQ(SaveIndex(), 1);
        ClearCatalogue();
        dialog = CreateDialogParamA(nullptr, "MAIN_DLG", nullptr, MainDialogProc, 0);
        ASSERT_NE(dialog, nullptr);
        ShowWindow(dialog, SW_SHOW);
        ProcessPendingMessages();
        ASSERT_EQ(CatalogueRoot.discs.size(), 1u);
        ASSERT_TRUE(ClickControl(dialog, 1007));
        ProcessPendingMessages();
        ASSERT_EQ(DetailsShown, 1);
        tree = GetDlgItem(dialog, TreeId);
        list = GetDlgItem(dialog, ListId);
    }
    void TearDown() override
    {
        if (IsWindow(dialog))
            DestroyWindow(dialog);
        ProcessPendingMessages();
        ClearContentsView();
        ForgetWorkFile();
        ClearCatalogue();
        DetailsShown = 0;
        ResetShellAutomation();
    }

    DiscEntry& Disc() { return CatalogueRoot.discs[0]; }
    // The user selects the disc in the catalogue tree.
    void ShowDisc(const std::vector<Entry>& entries)
    {
        WriteListing(entries, Disc().listingFile.c_str());
        ASSERT_TRUE(ClickTreeItem(GetDlgItem(dialog, 1012), reinterpret_cast<HTREEITEM>(Disc().treeItem), TreeClick::Single));
        ProcessPendingMessages();
        ASSERT_EQ(workFile.expandedDisc, Disc().itemId);
    }
    // The user selects a folder in Tree1.
    void SelectFolder(int record)
    {
        ASSERT_TRUE(ClickTreeItem(tree, FolderItem(record), TreeClick::Single));
        ProcessPendingMessages();
    }

    std::string Text(int id)
    {
        char text[512];
        GetDlgItemTextA(dialog, id, text, sizeof text);
        return text;
    }
    HTREEITEM Next(HTREEITEM item, UINT code)
    {
        return reinterpret_cast<HTREEITEM>(SendMessageA(tree, TVM_GETNEXTITEM, code, reinterpret_cast<LPARAM>(item)));
    }
    // The tree as "text(child,child(grandchild))", children in the tree's order.
    std::string Dump(HTREEITEM item)
    {
        char text[MAX_PATH];
        TVITEMA get{};
        get.mask = TVIF_TEXT | TVIF_HANDLE;
        get.hItem = item;
        get.pszText = text;
        get.cchTextMax = sizeof text;
        SendMessageA(tree, TVM_GETITEMA, 0, reinterpret_cast<LPARAM>(&get));
        std::string out = text;
        HTREEITEM child = Next(item, TVGN_CHILD);
        if (child) {
            out += "(";
            for (; child; child = Next(child, TVGN_NEXT))
                out += Dump(child) + (Next(child, TVGN_NEXT) ? "," : "");
            out += ")";
        }
        return out;
    }
    std::string Tree()
    {
        HTREEITEM root = Next(nullptr, TVGN_ROOT);
        return root ? Dump(root) : "";
    }
    // The Tree1 item of record n.
    HTREEITEM FolderItem(int n) { return reinterpret_cast<HTREEITEM>(workFile.recordIndex[n].directoryItem); }
    // The three texts of List1's row, as the list asks for them.
    std::string Row(int row)
    {
        std::string out;
        for (int column = 0; column < 3; ++column) {
            char text[MAX_PATH] = "?";
            NMLVDISPINFOA info{};
            info.hdr.idFrom = ListId;
            info.hdr.code = LVN_GETDISPINFOA;
            info.item.mask = LVIF_TEXT;
            info.item.iItem = row;
            info.item.iSubItem = column;
            info.item.lParam = row;
            info.item.pszText = text;
            info.item.cchTextMax = sizeof text;
            EXPECT_EQ(OnFileListNotify(dialog, &info.hdr), 0);
            out += (column ? "|" : "") + std::string(text);
        }
        return out;
    }
    int ListCount() { return static_cast<int>(SendMessageA(list, LVM_GETITEMCOUNT, 0, 0)); }
    int Highlighted() { return static_cast<int>(SendMessageA(list, LVM_GETNEXTITEM, static_cast<WPARAM>(-1), LVNI_SELECTED)); }

    ScratchFolder scratch;
    HWND dialog = nullptr;
    HWND tree = nullptr;
    HWND list = nullptr;
};

TEST_F(ContentsView, ShowingADiscFillsTheTreeTheListAndBothStatusLines)
{
    ShowDisc(FixtureDisc());
    // Folders under their parents, 表 and ソ included, sorted at every level; the folder
    // named in other letter case still finds its parent.
    EXPECT_EQ(Tree(), "ディスク(deep(d1(d2(d3))),DOCS(表(sub)),EMPTY,MixED(child),ソ(x))");
    EXPECT_EQ(FolderItem(0), Next(nullptr, TVGN_ROOT));

    // The root folder's own files, by name ignoring case, the first one named but not
    // highlighted.
    ASSERT_EQ(ListCount(), 2);
    EXPECT_EQ(Row(0), "Alpha.dat|1000|23/08/01 12:00");
    EXPECT_EQ(Row(1), "zeta.bin|2000|23/08/01 12:00");
    EXPECT_EQ(Text(1023), "Alpha.dat");
    EXPECT_EQ(Highlighted(), -1);
    EXPECT_EQ(selectedFileIndex, 0);
    // 3000 bytes in the root's files; the disc holds 5 GiB and a little more.
    EXPECT_EQ(Text(1042), "Size 3 Kb / All Size 5368 Mb");
}

TEST_F(ContentsView, AFolderGoesUnderTheNearestEarlierFolderOfItsParentsPath)
{
    // \a names \A's path in other case and comes later, so \A\y belongs to \a; \B\orphan
    // has no parent in the listing and goes under the disc's root.
    ShowDisc({{"", true}, {"\\A", true}, {"\\A\\x", true}, {"\\a", true}, {"\\A\\y", true}, {"\\B\\orphan", true}});
    EXPECT_EQ(Tree(), "ディスク(A(x),a(y),orphan)");
}

TEST_F(ContentsView, SelectingAFolderRefillsOnlyTheList)
{
    ShowDisc(FixtureDisc());
    std::string before = Tree();
    HTREEITEM docs = FolderItem(1);
    SelectFolder(1);
    EXPECT_EQ(Tree(), before);
    EXPECT_EQ(FolderItem(1), docs);
    ASSERT_EQ(ListCount(), 3) << "files only: the sub-folder 表 and what is inside it are not listed";
    EXPECT_EQ(Row(0), "A.TXT|12KB|23/08/01 12:00");
    EXPECT_EQ(Row(1), "b.txt|5,368MB|23/08/01 12:00") << "all 64 bits of the size";
    EXPECT_EQ(Row(2), "photo.jpg|300|23/08/01 12:00");
    EXPECT_EQ(Text(1023), "A.TXT");
    EXPECT_EQ(Text(1042), "Size 5368 Mb / All Size 5368 Mb");

    // A folder holding only a folder, and an empty one: no files, nothing named.
    SelectFolder(8);
    EXPECT_EQ(ListCount(), 0);
    EXPECT_EQ(Text(1023), "");
    EXPECT_EQ(Text(1042), "Size 0 Kb / All Size 5368 Mb");
    SelectFolder(10);
    EXPECT_EQ(ListCount(), 0);

    // The deepest folder lists its one file.
    SelectFolder(14);
    ASSERT_EQ(ListCount(), 1);
    EXPECT_EQ(Text(1023), "bottom.txt");
}

TEST_F(ContentsView, TheSecondByteOfADoubleByteNameIsNoLetter)
{
    // ヂ is 83 61 and ア 83 41: folding the second byte as a letter would make them equal
    // and leave them in the listing's order.
    ShowDisc({{"", true}, {"\\ヂ.txt", false}, {"\\ア.txt", false}, {"\\B.txt", false}});
    ASSERT_EQ(ListCount(), 3);
    EXPECT_EQ(Row(0).substr(0, 5), "B.txt");
    EXPECT_EQ(Row(1).substr(0, 6), "ア.txt");
    EXPECT_EQ(Row(2).substr(0, 6), "ヂ.txt");
}

TEST_F(ContentsView, LongNamesSortPastTheirFirstBytesAndCaseTiesKeepTheListingsOrder)
{
    // Names alike in their first 8 and 16 bytes are told apart by what follows; names that
    // differ only in case stay in the listing's order.
    ShowDisc({{"", true},
              {"\\photograph_2024_b.jpg", false},
              {"\\photograph_2024_A.jpg", false},
              {"\\photogrb.jpg", false},
              {"\\PHOTOGRAPH_2024_a.jpg", false},
              {"\\photo", false}});
    std::vector<std::string> names;
    for (int row = 0; row < ListCount(); ++row)
        names.push_back(Row(row).substr(0, Row(row).find('|')));
    EXPECT_EQ(names, (std::vector<std::string>{"photo", "photograph_2024_A.jpg", "PHOTOGRAPH_2024_a.jpg",
                                               "photograph_2024_b.jpg", "photogrb.jpg"}));
}

// Many names in a scrambled order, alike in their beginnings to various lengths, in both
// cases and with double-byte characters, come out as a plain comparison of the names
// ignoring ASCII case orders them, names equal but for case in the listing's order.
TEST_F(ContentsView, FilesAreListedInTheOrderOfTheirNames)
{
    const std::vector<std::string> parts = {"a", "B", "ab", "photo_", "PHOTO_", "写真", "ア", "ヂ", "_", "1", "z"};
    uint32_t seed = 12345;
    auto next = [&seed] { return (seed = seed * 1103515245u + 12345u) >> 8; };
    std::vector<Entry> disc = {{"", true}};
    std::vector<std::string> paths;
    for (int file = 0; file < 1500; ++file) {
        std::string name;
        for (uint32_t piece = 0, pieces = 1 + next() % 6; piece < pieces; ++piece)
            name += parts[next() % parts.size()];
        paths.push_back("\\" + name);
    }
    for (const std::string& path : paths)
        disc.push_back({path.c_str(), false});
    ShowDisc(disc);

    auto folded = [](const std::string& text) {
        std::string out = text;
        for (size_t i = 0; i < out.size(); ++i) {
            unsigned char c = static_cast<unsigned char>(out[i]);
            if ((c >= 0x81 && c <= 0x9F) || (c >= 0xE0 && c <= 0xFC))
                ++i;  // the second byte of a double-byte character is no letter
            else if (c >= 'A' && c <= 'Z')
                out[i] = static_cast<char>(c - 'A' + 'a');
        }
        return out;
    };
    std::vector<std::string> expected = paths;
    std::stable_sort(expected.begin(), expected.end(),
                     [&](const std::string& a, const std::string& b) { return folded(a) < folded(b); });
    ASSERT_EQ(FileList.count, static_cast<int32_t>(expected.size()));
    for (int row = 0; row < FileList.count; ++row)
        ASSERT_EQ(FileList.entries[row].path, expected[static_cast<size_t>(row)]) << "row " << row;
}

// The list keeps its storage from one folder to the next: a folder refilled after a larger
// one, and the larger one again, show exactly their own files, those whose attachments
// exceed the work file's 64 KB read buffer (and a block of the list's texts) included.
TEST_F(ContentsView, RefilledFoldersShowTheirOwnFilesWholeWhateverTheirSize)
{
    auto attachmentOf = [](int file, size_t size) { return std::string(size, static_cast<char>('A' + file % 26)); };
    std::vector<Entry> disc = {{"", true}};
    std::vector<std::string> paths;
    for (int file = 0; file < 300; ++file) {
        char path[32];
        std::snprintf(path, sizeof path, "\\f%03d.txt", 299 - file);
        paths.push_back(path);
    }
    for (int file = 0; file < 4; ++file)
        paths.push_back("\\big" + std::to_string(file) + ".bin");
    for (size_t i = 0; i < paths.size(); ++i)
        disc.push_back({paths[i].c_str(), false, 1, TextHead, attachmentOf(static_cast<int>(i), i >= 300 ? 100000 : 1 + i % 7)});
    disc.push_back({"\\sub", true});
    disc.push_back({"\\sub\\one.txt", false, 1, TextHead, "one"});
    disc.push_back({"\\sub\\two.txt", false, 1});

    auto expectRootFiles = [&]() {
        ASSERT_EQ(FileList.count, 304);
        // big0..3 first by name, then f000..f299, each with its own attachment.
        for (int row = 0; row < FileList.count; ++row) {
            size_t listed = row < 4 ? 300 + static_cast<size_t>(row) : 299 - static_cast<size_t>(row - 4);
            const FileRecord& entry = FileList.entries[row];
            SCOPED_TRACE(paths[listed]);
            EXPECT_STREQ(entry.path, paths[listed].c_str());
            ASSERT_NE(entry.attachment, nullptr);
            EXPECT_EQ(std::string(reinterpret_cast<char*>(entry.attachment), static_cast<size_t>(entry.attachmentLength)),
                      attachmentOf(static_cast<int>(listed), listed >= 300 ? 100000 : 1 + listed % 7));
        }
        EXPECT_EQ(Row(4), "f000.txt|1|23/08/01 12:00");
    };
    ShowDisc(disc);
    expectRootFiles();
    SelectFolder(305);
    ASSERT_EQ(FileList.count, 2);
    EXPECT_STREQ(FileList.entries[0].path, "\\sub\\one.txt");
    EXPECT_EQ(std::string(reinterpret_cast<char*>(FileList.entries[0].attachment), 3), "one");
    EXPECT_STREQ(FileList.entries[1].path, "\\sub\\two.txt");
    EXPECT_EQ(FileList.entries[1].attachment, nullptr);
    EXPECT_EQ(FileList.entries[1].attachmentLength, 0);
    SelectFolder(0);
    expectRootFiles();
}

TEST_F(ContentsView, ClicksSelectOnceAndTheOldItemsDeselectionChangesNothing)
{
    ShowDisc(FixtureDisc());
    ASSERT_TRUE(ClickListItem(list, 1, false));
    ProcessPendingMessages();
    EXPECT_EQ(Text(1023), "zeta.bin");
    EXPECT_EQ(selectedFileIndex, 1);
    // The click on the first file deselects the second first; the first is then shown.
    ASSERT_TRUE(ClickListItem(list, 0, false));
    ProcessPendingMessages();
    EXPECT_EQ(Text(1023), "Alpha.dat");
    EXPECT_EQ(selectedFileIndex, 0);
    EXPECT_EQ(Highlighted(), 0);
}

TEST_F(ContentsView, ADoubleClickOpensOnlyATextHeadAsStored)
{
    ShowDisc(FixtureDisc());
    SelectFolder(1);

    // The picture and the plain file open nothing.
    for (int row : {2, 1}) {
        ASSERT_TRUE(ClickListItem(list, row, true));
        ProcessPendingMessages();
        EXPECT_TRUE(RecordedShellExecutes().empty()) << row;
    }
    // The text head, double-clicked on empty space after selecting it: the last selected
    // file is the one opened.
    ASSERT_TRUE(ClickListItem(list, 0, false));
    ASSERT_TRUE(ClickListItem(list, -1, true));
    ProcessPendingMessages();
    ASSERT_EQ(RecordedShellExecutes().size(), 1u);
    EXPECT_EQ(RecordedShellExecutes()[0].file, scratch.win("Tomelog000tmp.txt"));
    EXPECT_EQ(RecordedShellExecutes()[0].operation, "");
    EXPECT_EQ(ReadFileBytes(scratch.posix("Tomelog000tmp.txt")), TextHeadBytes);

    // When the viewer file cannot be made, nothing is opened.
    ResetShellAutomation();
    SetShellAutomation(true);
    std::snprintf(tempFolder, MAX_PATH, "%s", scratch.win("missing").c_str());
    ASSERT_TRUE(ClickListItem(list, 0, true));
    ProcessPendingMessages();
    EXPECT_TRUE(RecordedShellExecutes().empty());
}

TEST_F(ContentsView, ClearingEmptiesTheViewAndForgetsTheFiles)
{
    ShowDisc(FixtureDisc());
    SelectFolder(1);
    ClearContentsView();
    EXPECT_EQ(Tree(), "");
    EXPECT_EQ(ListCount(), 0);
    EXPECT_EQ(Text(1023), "");
    EXPECT_EQ(FileList.count, 0);
    // A double-click on the empty list opens no text of the disc no longer shown.
    NMHDR doubleClick{list, ListId, NM_DBLCLK};
    OnFileListNotify(dialog, &doubleClick);
    EXPECT_TRUE(RecordedShellExecutes().empty());
    // With no listing in the work file, filling shows nothing.
    ForgetWorkFile();
    FillDirectoryTree(dialog, Disc());
    EXPECT_EQ(Tree(), "");
}

TEST_F(ContentsView, TextsAreEmptyWhileTheViewUpdates)
{
    ShowDisc(FixtureDisc());
    viewUpdating = 1;
    EXPECT_EQ(Row(0), "||");
    viewUpdating = 0;
    EXPECT_EQ(Row(5), "||") << "an item beyond the files has no text";
}

TEST(ContentsTexts, FormatThousandsGroupsDigitsInThrees)
{
    struct Case {
        int64_t value;
        const char* text;
    };
    const Case cases[] = {
        {0, "0"}, {999, "999"}, {1000, "1,000"}, {-1234, "-1,234"}, {1000000, "1,000,000"},
        {2147483647, "2,147,483,647"}, {-2147483647 - 1, "-2,147,483,648"},
        {INT64_MIN, "-9,223,372,036,854,775,808"},
    };
    for (const Case& c : cases) {
        char out[FormatThousandsSize];
        FormatThousands(out, c.value);
        EXPECT_STREQ(out, c.text) << c.value;
    }
}

TEST(ContentsTexts, SizesSwitchUnitsAtTenThousandAndTenMillionBytes)
{
    struct Case {
        uint64_t size;
        const char* text;
    };
    const Case cases[] = {
        {0, "0"}, {10000, "10000"}, {10001, "10KB"}, {10000000, "10,000KB"}, {10000001, "10MB"},
        {4294967295u, "4,294MB"}, {5ull << 30, "5,368MB"}, {(1ull << 32) + 500, "4,294MB"},
        {~0ull, "18,446,744,073,709MB"},
    };
    for (const Case& c : cases) {
        FileInfoBlock info = {};
        info.nFileSizeHigh = static_cast<uint32_t>(c.size >> 32);
        info.nFileSizeLow = static_cast<uint32_t>(c.size);
        char out[FileTextSize];
        FormatFileSize(out, info);
        EXPECT_STREQ(out, c.text) << c.size;
    }
}

TEST(ContentsTexts, DatesAreTheDosFieldsOrADefinedTextWithoutThem)
{
    struct Case {
        FILETIME time;
        const char* text;
    };
    const Case cases[] = {
        {{0xC46C8300u, 0x01D9C46Fu}, "23/08/01 12:00"},
        {{0xE1D58000u, 0x01A8E79Fu}, "80/01/01 00:00"},  // the first DOS time
        {{0, 0}, "--/--/-- --:--"},                      // a file that could not be opened
        {{0xE1D58000u - 1, 0x01A8E79Fu}, "--/--/-- --:--"},  // just before 1980
    };
    for (const Case& c : cases) {
        FileInfoBlock info = {};
        info.ftLastWriteTime = c.time;
        char out[FileTextSize];
        FormatFileDate(out, info);
        EXPECT_STREQ(out, c.text);
    }
}

TEST(ContentsTexts, TheStatusSwitchesToMegabytesAtItsThresholds)
{
    struct Case {
        uint64_t folder, disc;
        const char* text;
    };
    const Case cases[] = {
        {0, 0, "Size 0 Kb / All Size 0 Kb"},
        {5999, 99999999, "Size 5 Kb / All Size 99999 Kb"},
        {9999999, 100000000, "Size 9999 Kb / All Size 100 Mb"},
        {10000000, 100000000, "Size 10 Mb / All Size 100 Mb"},
        {5ull << 30, 6ull << 30, "Size 5368 Mb / All Size 6442 Mb"},
    };
    for (const Case& c : cases) {
        char out[SizeStatusTextSize];
        FormatSizeStatus(out, c.folder, c.disc);
        EXPECT_STREQ(out, c.text);
    }
}

}  // namespace
