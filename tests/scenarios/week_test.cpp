// A user's first week with Tomelog, through the real start-up and main window, the dialogs
// answered by the automation: three discs registered from an empty program folder, browsed
// with their previews and text heads, searched, updated, renamed, filed into folders by
// dragging, one deleted, another program folder's data merged, the data folder moved away
// and back, and at the next start the catalogue as it was, every listing expanding whole and
// no file of the data folder unnamed.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstring>
#include <ctime>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "app/start_up.h"
#include "base/settings.h"
#include "browser/catalogue_view.h"
#include "browser/contents_view.h"
#include "browser/drag_drop.h"
#include "browser/preview_pane.h"
#include "catalogue/catalogue.h"
#include "catalogue/index_file.h"
#include "listing/listing_file.h"
#include "listing/work_file.h"
#include "platform/automation.h"
#include "platform/automation_listview.h"
#include "platform/automation_treeview.h"
#include "tests/browser/catalogue_fixture.h"
#include "tests/maintenance/maintenance_fixture.h"
#include "tests/scenarios/program_start.h"
#include "tests/support/test_support.h"
#include "search/results_window.h"

namespace {

using maintenance_fixture::Click;
using maintenance_fixture::FilesIn;

// Every file of the discs was last written 2025-01-02 03:04 UTC: the report shows it as stored.
const time_t WrittenAt = 1735787040;
const char Written[] = "25/01/02 03:04";
const char FolderLine[] = "  * フォルダ                  ";

void WriteDiscFile(const std::string& posixPath, const std::string& bytes)
{
    WriteFileBytes(posixPath, bytes);
    timespec times[2] = {{WrittenAt, 0}, {WrittenAt, 0}};
    ASSERT_EQ(utimensat(AT_FDCWD, posixPath.c_str(), times, 0), 0) << posixPath;
}

// A report line of a file of that size (under 1000 bytes) and path.
std::string FileLine(int size, const std::string& path)
{
    char line[300];
    std::snprintf(line, sizeof line, "  * %s  %9s %s\r\n", Written, (std::to_string(size) + "B").c_str(), path.c_str());
    return line;
}

std::string CountLine(int count)
{
    return " --- " + std::to_string(count) + " 個の該当ファイル有り。\r\n";
}

// The report with each disc's match lines sorted: a disc lists a folder's entries in the
// order the file system gave them, which is no order a test can rely on.
std::string SortedMatches(const std::string& report)
{
    std::string out;
    std::vector<std::string> matches;
    for (size_t at = 0; at < report.size();) {
        size_t end = report.find("\r\n", at);
        end = end == std::string::npos ? report.size() : end + 2;
        std::string line = report.substr(at, end - at);
        at = end;
        if (line.rfind("  * ", 0) == 0) {
            matches.push_back(line);
            continue;
        }
        std::sort(matches.begin(), matches.end());
        for (const std::string& match : matches)
            out += match;
        matches.clear();
        out += line;
    }
    for (const std::string& match : matches)
        out += match;
    return out;
}

std::string Text(HWND window)
{
    char text[512] = {};
    GetWindowTextA(window, text, sizeof text);
    return text;
}

HWND Tree(HWND main) { return GetDlgItem(main, CatalogueTreeId); }

void Select(HWND main, uintptr_t item)
{
    SendMessageA(Tree(main), TVM_SELECTITEM, TVGN_CARET, static_cast<LPARAM>(item));
    ProcessPendingMessages();
}

HTREEITEM FirstChild(HWND tree, HTREEITEM item)
{
    return reinterpret_cast<HTREEITEM>(SendMessageA(tree, TVM_GETNEXTITEM, TVGN_CHILD, reinterpret_cast<LPARAM>(item)));
}

void Press(HWND window, int key)
{
    PressKey(window, key);
    ProcessPendingMessages();
}

// The catalogue as one line: folders in braces, discs as title=listing/type.
std::string Describe(const CatalogueFolder& folder)
{
    std::string out = folder.name + "{";
    for (const DiscEntry& disc : folder.discs)
        out += disc.title + "=" + disc.listingFile + "/" + std::to_string(disc.mediaType) + " ";
    for (const CatalogueFolder& child : folder.folders)
        out += Describe(child) + " ";
    return out + "}";
}

void CollectDiscs(CatalogueFolder& folder, std::vector<DiscEntry*>& out)
{
    for (DiscEntry& disc : folder.discs)
        out.push_back(&disc);
    for (CatalogueFolder& child : folder.folders)
        CollectDiscs(child, out);
}

DiscEntry* DiscTitled(const std::string& title)
{
    std::vector<DiscEntry*> discs;
    CollectDiscs(CatalogueRoot, discs);
    for (DiscEntry* disc : discs)
        if (disc->title == title)
            return disc;
    ADD_FAILURE() << "no disc " << title;
    return nullptr;
}

CatalogueFolder* FolderNamed(CatalogueFolder& start, const std::string& name)
{
    for (CatalogueFolder& child : start.folders) {
        if (child.name == name)
            return &child;
        if (CatalogueFolder* found = FolderNamed(child, name))
            return found;
    }
    return nullptr;
}

// The disc's records as "path size" lines, the root's first and the rest sorted, read back
// with the program's own expansion, which checks the listing's CRC; "" when it fails.
std::string ListingOf(const DiscEntry& disc)
{
    ForgetWorkFile();
    DiscEntry copy = disc;
    copy.itemId = 99999;
    if (ExpandListing(nullptr, copy) != 1)
        return "";
    std::vector<std::string> lines;
    for (int n = 0; n < workFile.recordCount; ++n) {
        FileRecord* record = ReadRecord(n);
        if (!record)
            return "";
        lines.push_back(std::string(record->path) + " " + std::to_string(record->info.nFileSizeLow) + "\n");
        FreeRecord(record);
    }
    ForgetWorkFile();
    if (lines.empty())
        return "";
    std::sort(lines.begin() + 1, lines.end());
    std::string out;
    for (const std::string& line : lines)
        out += line;
    return out;
}

class Week : public ::testing::Test {
protected:
    void SetUp() override
    {
        StartRecordedAutomation();
        FaultReset();
        MakePosixFolder(scratch.posix("prog"));
        SetModuleFileNameForTests(scratch.win("prog\\tomelog").c_str());
        MakeDiscs();
        MakeFriendsData();
    }
    void TearDown() override
    {
        ClearDialogCallbacks();
        ResetShellAutomation();
        FaultReset();
        SetModuleFileNameForTests(nullptr);
        ClearCatalogue();
        ForgetWorkFile();
    }

    // Photos (test pictures of tests/data), Japanese texts, and deep folders whose Shift-JIS
    // names end in the byte 0x5C.
    void MakeDiscs()
    {
        const std::string photos = scratch.posix("photos");
        MakePosixFolder(photos + Utf8(u8"/アルバム"));
        WriteDiscFile(photos + Utf8(u8"/メモ.txt"), "photos of the trip");
        const std::string testdata = TOMELOG_TESTDATA_DIR;
        const std::vector<std::pair<std::string, std::string>> pictures = {
            {"/png/pngsuite-2017jul19/basn2c08.png", Utf8(u8"/アルバム/海.png")},
            {"/bmp/bmpsuite-2.8/g/rgb24.bmp", Utf8(u8"/アルバム/山.bmp")},
            {"/jpeg/libjpeg-turbo/testorig.jpg", Utf8(u8"/アルバム/空.jpg")},
        };
        for (const auto& [source, name] : pictures) {
            WriteDiscFile(photos + name, ReadFileBytes(testdata + source));
            pictureCount++;
        }

        const std::string texts = scratch.posix("texts");
        MakePosixFolder(texts + "/old");
        WriteDiscFile(texts + Utf8(u8"/日記.txt"), "月曜日、晴れ。");
        WriteDiscFile(texts + Utf8(u8"/メモ.txt"), "買い物");
        WriteDiscFile(texts + "/old/notes.txt", "old notes");

        const std::string deep = scratch.posix("deep");
        std::string path = deep + Utf8(u8"/表/ソフト");
        for (const char* level : {"a", "b", "c", "d", "e", "f"})
            path += std::string("/") + level;
        MakePosixFolder(path);
        WriteDiscFile(path + Utf8(u8"/ソース.c"), "int main(void) { return 0; }\n");
        WriteDiscFile(deep + Utf8(u8"/メモ.txt"), "deep");
    }

    // Another program folder's data: a catalogue of one folder with one disc.
    void MakeFriendsData()
    {
        MakePosixFolder(scratch.posix("friend/data"));
        std::snprintf(baseFolder, MAX_PATH, "%s", scratch.win("friend").c_str());
        // The listing's work file in the scratch folder too, not in a folder other tests share.
        std::snprintf(tempFolder, MAX_PATH, "%s", scratch.win("friend").c_str());
        fixture::WriteListing("0000.cpf", {"\\友人.txt", "\\readme.txt"});
        WriteFileBytes(scratch.posix("friend/data/tomelog.bm"),
                       fixture::IndexBytes({"", {}, {{"音楽", {{"友人のCD", "0000.cpf", CdRom}}, {}}}}));
    }

    // One start of the program, `actions` run in its main window, which then closes.
    void Start(const std::function<void(HWND)>& actions) { scenario::StartProgram(actions); }

    // Button 1003 (or 1025 for the selected disc) and the registration dialog answered.
    void Register(HWND main, const std::string& title, const std::string& folder, int media, int command = 1003,
                  std::vector<int> clicks = {})
    {
        bool opened = false;
        OnDialogOpen("TOUROKU_DLG", [&](HWND dialog) {
            opened = true;
            SetDlgItemTextA(dialog, 1014, title.c_str());
            SetDlgItemTextA(dialog, 1021, scratch.win(folder).c_str());
            Click(dialog, media);
            for (int id : clicks)
                Click(dialog, id);
            ASSERT_TRUE(IsWindowEnabled(GetDlgItem(dialog, IDOK)));
            Click(dialog, IDOK);
        });
        Click(main, command);
        EXPECT_TRUE(opened);
    }

    // The search text typed into 1002 and button 1005: the report with each disc's matches
    // sorted, "" when none was opened.
    std::string Search(HWND main, const std::string& utf8Text)
    {
        const std::string report = scenario::SearchReport(main, utf8Text, scratch.posix("prog/Tomelog000tmp.txt"));
        return report.empty() ? "" : SortedMatches(report);
    }

    // Drags the catalogue item onto the middle of the target's label.
    void Drag(HWND main, uintptr_t item, uintptr_t target)
    {
        HWND tree = Tree(main);
        auto middle = [tree](uintptr_t of) {
            RECT rect{};
            HTREEITEM handle = reinterpret_cast<HTREEITEM>(of);
            std::memcpy(&rect, &handle, sizeof handle);
            EXPECT_TRUE(SendMessageA(tree, TVM_GETITEMRECT, TRUE, reinterpret_cast<LPARAM>(&rect)));
            return POINT{rect.left + 4, (rect.top + rect.bottom) / 2};
        };
        POINT start = middle(item);
        ASSERT_TRUE(PressTreePointer(tree, start));
        MoveTreePointer(tree, POINT{start.x + 16, start.y});
        ProcessPendingMessages();
        ASSERT_EQ(dragState.running, 1);
        POINT end = middle(target);
        MoveTreePointer(tree, end);
        ProcessPendingMessages();
        ReleaseTreePointer(tree, end);
        ProcessPendingMessages();
        EXPECT_EQ(dragState.running, 0);
    }

    // Every disc's listing expands with its CRC intact, and the data folder holds the index
    // and the listings the discs name, nothing else.
    void ExpectDataWhole(const std::string& dataPosix)
    {
        std::vector<DiscEntry*> discs;
        CollectDiscs(CatalogueRoot, discs);
        std::set<std::string> expected = {"tomelog.bm"};
        for (DiscEntry* disc : discs) {
            EXPECT_NE(ListingOf(*disc), "") << disc->title;
            EXPECT_TRUE(expected.insert(disc->listingFile).second) << disc->listingFile << " named twice";
        }
        std::set<std::string> present;
        for (const auto& [name, bytes] : FilesIn(dataPosix))
            present.insert(name);
        EXPECT_EQ(present, expected);
    }

    // The index file, read back by the program, holds that catalogue.
    void ExpectIndexHolds(const std::string& described)
    {
        std::snprintf(baseFolder, MAX_PATH, "%s", programFolder);
        ASSERT_EQ(LoadIndex(), 1);
        EXPECT_EQ(Describe(CatalogueRoot), described);
        ClearCatalogue();
    }

    ScratchFolder scratch;
    int pictureCount = 0;
};

TEST_F(Week, AUsersFirstWeekEndsWithTheCatalogueAsLeftAndEveryListingWhole)
{
    const std::string photos = "写真", texts = "文書", deep = "深い";
    std::string catalogueAtClose;
    std::string textsListing;

    // Monday: the first start, with an empty program folder; three discs registered.
    Start([&](HWND main) {
        EXPECT_TRUE(CatalogueRoot.discs.empty() && CatalogueRoot.folders.empty());
        Register(main, photos, "photos", 1016, 1003, {1020, 1029});
        EXPECT_EQ(settings.makeThumbnails, 1);
        EXPECT_EQ(settings.captureTextHeads, 1);
        Register(main, texts, "texts", 1015);
        // The third disc goes into a folder of its own, made and named first.
        Select(main, reinterpret_cast<uintptr_t>(RootItem));
        Click(main, 1013);
        ASSERT_TRUE(TreeLabelEditing(Tree(main)));
        TypeIntoTreeLabel(Tree(main), Utf8(u8"保存"));
        Press(main, VK_RETURN);
        ASSERT_NE(SelectedFolder, nullptr);
        Register(main, deep, "deep", 1018);
        EXPECT_EQ(Describe(CatalogueRoot), "{写真=0000.cpf/1 文書=0001.cpf/0 保存{深い=0002.cpf/4 } }");
        EXPECT_TRUE(RecordedMessageTexts().empty());
    });
    EXPECT_EQ(ReadFileBytes(scratch.posix("prog/data/tomelog.bm")),
              fixture::IndexBytes({"", {{photos, "0000.cpf", Mo}, {texts, "0001.cpf", CdRom}},
                                   {{"保存", {{deep, "0002.cpf", Dvd}}, {}}}}));

    // Tuesday: each disc browsed with the details shown.
    Start([&](HWND main) {
        Click(main, 1007);
        ASSERT_EQ(DetailsShown, 1);
        HWND list = GetDlgItem(main, FileListId);

        Select(main, DiscTitled(photos)->treeItem);
        ASSERT_EQ(workFile.expandedDisc, DiscTitled(photos)->itemId);
        ASSERT_EQ(FileList.count, 1);  // メモ.txt beside the folder アルバム
        EXPECT_EQ(FileList.entries[0].attachmentKind, TextHead);
        HWND directories = GetDlgItem(main, DirectoryTreeId);
        HTREEITEM album = FirstChild(directories, reinterpret_cast<HTREEITEM>(rootDirectoryItem));
        ASSERT_NE(album, nullptr);
        SendMessageA(directories, TVM_SELECTITEM, TVGN_CARET, reinterpret_cast<LPARAM>(album));
        ProcessPendingMessages();
        // The album's pictures, each previewed from its thumbnail with its full size.
        const std::map<std::string, std::string> fullSizes = {
            {"\\アルバム\\海.png", "32 x 32"}, {"\\アルバム\\山.bmp", "127 x 64"}, {"\\アルバム\\空.jpg", "227 x 149"}};
        ASSERT_EQ(FileList.count, pictureCount);
        for (int row = 0; row < FileList.count; ++row) {
            const FileRecord& entry = FileList.entries[row];
            SCOPED_TRACE(entry.path);
            EXPECT_GT(entry.attachmentLength, 0);
            EXPECT_NE(entry.attachmentKind, TextHead);
            ASSERT_TRUE(ClickListItem(list, row, false));
            ProcessPendingMessages();
            EXPECT_NE(previewState.picture.dib, nullptr);
            EXPECT_EQ(previewState.textWindow, nullptr);
            EXPECT_EQ(Text(GetDlgItem(main, PreviewLabelId)), fullSizes.at(entry.path));
        }

        // The texts: a text head opened from the list by a double click.
        Select(main, DiscTitled(texts)->treeItem);
        ASSERT_EQ(FileList.count, 2);
        EXPECT_EQ(std::string(FileList.entries[0].path), "\\メモ.txt");
        EXPECT_EQ(std::string(FileList.entries[1].path), "\\日記.txt");
        ASSERT_TRUE(ClickListItem(list, 1, false));
        ProcessPendingMessages();
        EXPECT_EQ(Text(GetDlgItem(main, 1023)), "日記.txt");
        ASSERT_NE(previewState.textWindow, nullptr);
        EXPECT_EQ(Text(previewState.textWindow), "月曜日、晴れ。");
        EXPECT_EQ(previewState.picture.dib, nullptr);
        EXPECT_EQ(Text(GetDlgItem(main, PreviewLabelId)), "");
        ASSERT_TRUE(ClickListItem(list, 1, true));
        ProcessPendingMessages();
        ASSERT_EQ(RecordedShellExecutes().size(), 1u);
        EXPECT_EQ(ReadFileBytes(scratch.posix("prog/Tomelog000tmp.txt")), std::string("月曜日、晴れ。") + '\0');

        // The deep disc: its folders down to the bottom, whose file list has the source.
        Select(main, DiscTitled(deep)->treeItem);
        HTREEITEM item = reinterpret_cast<HTREEITEM>(rootDirectoryItem);
        int levels = 0;
        for (HTREEITEM child; (child = FirstChild(directories, item)) != nullptr; item = child)
            levels++;
        EXPECT_EQ(levels, 8);
        SendMessageA(directories, TVM_SELECTITEM, TVGN_CARET, reinterpret_cast<LPARAM>(item));
        ProcessPendingMessages();
        ASSERT_EQ(FileList.count, 1);
        EXPECT_EQ(std::string(FileList.entries[0].path), "\\表\\ソフト\\a\\b\\c\\d\\e\\f\\ソース.c");
    });

    // Wednesday: a disc, a folder and the whole catalogue searched.
    const std::string deepFolders = "\\表\\ソフト";
    Start([&](HWND main) {
        Click(main, 1007);  // with the details shown, which the searches empty
        Select(main, DiscTitled(texts)->treeItem);
        EXPECT_EQ(Search(main, "*.txt"), SortedMatches("文書\r\n" + FileLine(6, "\\メモ.txt") + FileLine(14, "\\日記.txt") +
                                                         FileLine(9, "\\old\\notes.txt") + CountLine(3)));
        Select(main, CatalogueRoot.folders[0].treeItem);
        EXPECT_EQ(Search(main, Utf8(u8"*ソ*.*")),
                  SortedMatches("保存 >> 深い\r\n" + std::string(FolderLine) + deepFolders + "\r\n" +
                                FileLine(29, deepFolders + "\\a\\b\\c\\d\\e\\f\\ソース.c") + CountLine(2)));
        // Hiragana finds the katakana name on every disc.
        Select(main, reinterpret_cast<uintptr_t>(RootItem));
        EXPECT_EQ(Search(main, Utf8(u8"めも.*")), "全体 >> 写真\r\n" + FileLine(18, "\\メモ.txt") + CountLine(1) +
                                                      "全体 >> 文書\r\n" + FileLine(6, "\\メモ.txt") + CountLine(1) +
                                                      "全体 >> 保存 >> 深い\r\n" + FileLine(4, "\\メモ.txt") + CountLine(1));
        // The results window holds the same matches, one row each, and sorts by a heading.
        HWND results = ResultsWindow();
        ASSERT_NE(results, nullptr);
        HWND list = GetDlgItem(results, 1110);
        EXPECT_EQ(SendMessageA(list, LVM_GETITEMCOUNT, 0, 0), 3);
        EXPECT_EQ(ShownListItemText(list, 0, 0), u"全体 >> 写真");
        EXPECT_EQ(ShownListItemText(list, 0, 2), u"\\メモ.txt");
        EXPECT_EQ(ShownListItemText(list, 0, 3), u"18");
        EXPECT_EQ(ShownText(results), u"検索結果 - 3 個の該当ファイル");
        for (auto [clicks, sizes] : {std::pair{1, std::u16string(u"4 6 18")}, {2, u"18 6 4"}}) {
            (void)clicks;
            ClickListHeading(list, 3);
            ProcessPendingMessages();
            std::u16string shown;
            for (int row = 0; row < 3; ++row)
                shown += (row ? u" " : u"") + ShownListItemText(list, row, 3);
            EXPECT_EQ(shown, sizes);
        }
        // A filter narrows the rows and the caption says so.
        TypeText(GetDlgItem(results, 1101), "10");
        ProcessPendingMessages();
        EXPECT_EQ(SendMessageA(list, LVM_GETITEMCOUNT, 0, 0), 1);
        EXPECT_EQ(ShownText(results), u"検索結果 - 1 / 3 個の該当ファイル");
        CloseResultsWindow();
        // The searches emptied the view: the disc expanded last and the others show their
        // files when they are selected again.
        EXPECT_EQ(FileList.count, 0);
        Select(main, DiscTitled(deep)->treeItem);
        ASSERT_EQ(FileList.count, 1);
        EXPECT_EQ(std::string(FileList.entries[0].path), "\\メモ.txt");
        Select(main, DiscTitled(texts)->treeItem);
        EXPECT_EQ(FileList.count, 2);
        // A disc searched with the details hidden is shown, not the disc shown before them.
        Click(main, 1007);
        Select(main, DiscTitled(photos)->treeItem);
        EXPECT_NE(Search(main, Utf8(u8"メモ.txt")), "");
        Click(main, 1007);
        ASSERT_EQ(FileList.count, 1);
        EXPECT_EQ(std::string(FileList.entries[0].path), "\\メモ.txt");
        EXPECT_EQ(FileList.entries[0].info.nFileSizeLow, 18u);
    });

    // Thursday: a file changed and its disc updated; a disc renamed; folders made; a disc
    // and a folder dragged into them.
    WriteDiscFile(scratch.posix("texts") + Utf8(u8"/日記.txt"), "月曜日、晴れ。火曜日、雨。");
    WriteDiscFile(scratch.posix("texts/new.txt"), "added");
    const std::string renamed = "文書 2025";
    Start([&](HWND main) {
        // Monday's choices came back from the settings file.
        EXPECT_EQ(settings.makeThumbnails, 1);
        EXPECT_EQ(settings.captureTextHeads, 1);
        // Updated with the details shown: the view shows the disc as read again.
        Click(main, 1007);
        Select(main, DiscTitled(texts)->treeItem);
        Register(main, texts, "texts", 1015, 1025);
        EXPECT_EQ(workFile.expandedDisc, DiscTitled(texts)->itemId);
        EXPECT_EQ(FileList.count, 3);
        EXPECT_EQ(ListingOf(*DiscTitled(texts)), (" 0\n\\new.txt 5\n\\old 0\n\\old\\notes.txt 9\n"
                                                                     "\\メモ.txt 6\n\\日記.txt 26\n"));

        Select(main, DiscTitled(texts)->treeItem);
        SetFocus(Tree(main));
        ProcessPendingMessages();
        Press(main, VK_F2);
        ASSERT_TRUE(TreeLabelEditing(Tree(main)));
        TypeIntoTreeLabel(Tree(main), Utf8(u8"文書 2025"));
        Press(main, VK_RETURN);
        EXPECT_EQ(CatalogueRoot.discs[1].title, renamed);

        Select(main, reinterpret_cast<uintptr_t>(RootItem));
        Click(main, 1013);
        TypeIntoTreeLabel(Tree(main), Utf8(u8"旅行"));
        Press(main, VK_RETURN);
        Click(main, 1013);  // inside the new folder, which stays selected
        TypeIntoTreeLabel(Tree(main), Utf8(u8"国内"));
        Press(main, VK_RETURN);
        EXPECT_EQ(Describe(CatalogueRoot), "{写真=0000.cpf/1 文書 2025=0001.cpf/0 保存{深い=0002.cpf/4 } 旅行{国内{} } }");

        Drag(main, DiscTitled(photos)->treeItem, FolderNamed(CatalogueRoot, "国内")->treeItem);
        Drag(main, FolderNamed(CatalogueRoot, "保存")->treeItem, FolderNamed(CatalogueRoot, "旅行")->treeItem);
        EXPECT_EQ(Describe(CatalogueRoot), "{文書 2025=0001.cpf/0 旅行{国内{写真=0000.cpf/1 } 保存{深い=0002.cpf/4 } } }");
        EXPECT_TRUE(RecordedMessageTexts().empty());
        catalogueAtClose = Describe(CatalogueRoot);
    });
    ExpectIndexHolds(catalogueAtClose);

    // Friday: one disc deleted, a friend's data merged, and the data folder moved away.
    MakePosixFolder(scratch.posix("elsewhere"));
    Start([&](HWND main) {
        EXPECT_EQ(Describe(CatalogueRoot), catalogueAtClose);
        Select(main, DiscTitled(deep)->treeItem);
        AnswerNextMessageBox(IDYES);
        Click(main, 1026);
        EXPECT_FALSE(PosixExists(scratch.posix("prog/data/0002.cpf")));

        OnDialogOpen("JOIN_DLG", [&](HWND dialog) {
            SetDlgItemTextA(dialog, 1044, scratch.win("friend\\data").c_str());
            SetDlgItemTextA(dialog, 1046, "友人");
            Click(dialog, IDOK);
        });
        Click(main, 1043);
        ASSERT_NE(FolderNamed(CatalogueRoot, "友人"), nullptr);
        const DiscEntry* merged = DiscTitled("友人のCD");
        ASSERT_NE(merged, nullptr);
        EXPECT_EQ(ListingOf(*merged), " 0\n\\readme.txt 1234\n\\友人.txt 1234\n");
        EXPECT_EQ(Describe(CatalogueRoot), "{文書 2025=0001.cpf/0 旅行{国内{写真=0000.cpf/1 } 保存{} } 友人{音楽{友人のCD=" +
                                               merged->listingFile + "/0 } } }");

        OnDialogOpen("OPT_DLG", [&](HWND dialog) {
            Click(dialog, 1049);
            SetDlgItemTextA(dialog, 1021, scratch.win("elsewhere").c_str());
            Click(dialog, 1054);
        });
        Click(main, 1047);
        EXPECT_EQ(std::string(baseFolder), scratch.win("elsewhere"));
        EXPECT_FALSE(PosixExists(scratch.posix("prog/data")));
        EXPECT_EQ(RecordedMessageTexts(), std::vector<std::string>{"深い\rを削除してよいですか？"});
        catalogueAtClose = Describe(CatalogueRoot);
    });
    // The other program folder's data is read, never changed.
    EXPECT_EQ(ReadFileBytes(scratch.posix("friend/data/tomelog.bm")),
              fixture::IndexBytes({"", {}, {{"音楽", {{"友人のCD", "0000.cpf", CdRom}}, {}}}}));

    // Saturday: the catalogue comes from the folder it was moved to, and goes back home.
    Start([&](HWND main) {
        EXPECT_EQ(std::string(baseFolder), scratch.win("elsewhere"));
        EXPECT_EQ(Describe(CatalogueRoot), catalogueAtClose);
        ExpectDataWhole(scratch.posix("elsewhere/data"));
        OnDialogOpen("OPT_DLG", [&](HWND dialog) {
            Click(dialog, 1048);
            Click(dialog, 1054);
        });
        Click(main, 1047);
        EXPECT_EQ(std::string(baseFolder), std::string(programFolder));
        EXPECT_FALSE(PosixExists(scratch.posix("elsewhere/data")));
        EXPECT_TRUE(RecordedMessageTexts().empty());
    });

    // Sunday: everything as it was left, every listing whole, nothing unnamed in the data folder.
    Start([&](HWND main) {
        EXPECT_EQ(std::string(baseFolder), std::string(programFolder));
        EXPECT_EQ(Describe(CatalogueRoot), catalogueAtClose);
        ExpectDataWhole(scratch.posix("prog/data"));
        EXPECT_TRUE(RecordedMessageTexts().empty());
        Click(main, 1007);
        Select(main, DiscTitled(renamed)->treeItem);
        EXPECT_EQ(FileList.count, 3);
        Select(main, reinterpret_cast<uintptr_t>(RootItem));
        EXPECT_EQ(Search(main, "readme.*;new.*"),
                  "全体 >> 文書 2025\r\n" + FileLine(5, "\\new.txt") + CountLine(1) +
                      "全体 >> 友人 >> 音楽 >> 友人のCD\r\n  * 03/08/15 12:34        1KB \\readme.txt\r\n" + CountLine(1));
    });
    // The program folder keeps its data and settings; the work file and the viewer file went.
    std::set<std::string> left;
    for (const auto& [name, bytes] : FilesIn(scratch.posix("prog")))
        left.insert(name);
    EXPECT_EQ(left, (std::set<std::string>{"data", "tomelog.ini"}));
}

}  // namespace
