// Pictures of the dialogs as they are built, for looking at layout and fonts: written as
// PNG files into $TOMELOG_SCREENSHOT_DIR when it is set (scripts/screenshots sets it).
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "app/main_window.h"
#include "base/settings.h"
#include "browser/catalogue_view.h"
#include "browser/preview_pane.h"
#include "catalogue/index_file.h"
#include "picture/thumbnail.h"
#include "platform/automation.h"
#include "platform/automation_listview.h"
#include "search/results_window.h"
#include "tests/browser/catalogue_fixture.h"
#include "tests/picture/picture_fixtures.h"
#include "tests/support/test_support.h"

namespace {

// Brings the program's dialogs to chosen states and saves them as PNG pictures through the
// fixture's Save, except that the search test keeps a text report. Main window tests hand
// OnDialogOpen a callback before DialogBoxParamA, because that call is modal: the callback does
// the clicking while the dialog runs, and its IDCANCEL click at the end lets the call return. What
// the main dialog shows comes from index and listing files written to a scratch folder beforehand.
// The other dialogs are created modeless with a procedure that handles only WM_INITDIALOG, so the
// tests fill in their controls themselves.
INT_PTR CALLBACK PlainProc(HWND, UINT message, WPARAM, LPARAM)
{
    return message == WM_INITDIALOG;
}

class Screenshots : public ::testing::Test {
protected:
    void SetUp() override
    {
        const char* dir = std::getenv("TOMELOG_SCREENSHOT_DIR");
        if (!dir || !*dir)
            GTEST_SKIP() << "TOMELOG_SCREENSHOT_DIR is not set";
        folder = dir;
        MakePosixFolder(folder);
        StartRecordedAutomation();
    }
public:
    void Save(HWND window, const std::string& name)
    {
        ProcessPendingMessages();
        std::string path = folder + "/" + name + ".png";
        EXPECT_TRUE(GrabWindowToPng(window, path)) << path;
    }
    std::string folder;
};

TEST_F(Screenshots, MainWindowNarrowAndWide)
{
    OnDialogOpen("MAIN_DLG", [this](HWND dialog) {
        Save(dialog, "MAIN_DLG-narrow");
        ClickControl(dialog, 1007);
        ProcessPendingMessages();
        Save(dialog, "MAIN_DLG-wide");
        ClickControl(dialog, IDCANCEL);
    });
    DialogBoxParamA(nullptr, "MAIN_DLG", nullptr, MainDialogProc, 0);
}

// A catalogue of several folders and a disc of every medium in a fresh program folder:
// the photographs' disc has folders and files of every size, the others a few files each.
void MakeExampleCatalogue(const ScratchFolder& scratch)
{
    using namespace fixture;
    std::snprintf(baseFolder, MAX_PATH, "%s", scratch.win().c_str());
    std::snprintf(tempFolder, MAX_PATH, "%s", scratch.win().c_str());
    MakePosixFolder(scratch.posix("data"));
    Folder travel{"旅行", {{"北海道 1999", "0002.cpf", Mo}, {"沖縄 2001", "0003.cpf", Zip}}, {}};
    Folder photos{"写真", {{"デジカメ 2003年夏", "0001.cpf", CdRom}}, {travel}};
    Folder software{"ソフトウェア", {{"ドライバ集", "0004.cpf", Floppy}}, {}};
    Folder root{"", {{"映画 DVD", "0005.cpf", Dvd}}, {photos, software, Folder{"仕事の書類", {}, {}}}};
    ClearCatalogue();
    CatalogueRoot = ToModel(root);
    RelinkParents(CatalogueRoot, nullptr);
    ASSERT_EQ(SaveIndex(), 1);
    ClearCatalogue();
    WriteListingEntries("0001.cpf", {
        {"\\DCIM", true, 0},
        {"\\DCIM\\100_0815", true, 0},
        {"\\DCIM\\100_0815\\IMG_0001.JPG", false, 1843200},
        {"\\DCIM\\100_0815\\IMG_0002.JPG", false, 2097152},
        {"\\DCIM\\100_0815\\表紙.jpg", false, 9876},
        {"\\DCIM\\100_0815\\説明書き.txt", false, 10001},
        {"\\DCIM\\100_0815\\動画_長編.mov", false, 5368709120ull},
        {"\\DCIM\\101_0816", true, 0},
        {"\\ソフト", true, 0},
        {"\\アルバム.htm", false, 45678},
    });
    WriteListingEntries("0002.cpf", {
        {"\\写真", true, 0},
        {"\\写真\\札幌の時計台.jpg", false, 734003},
        {"\\写真\\函館の夜景.JPG", false, 1258291},
        {"\\写真\\小樽のcaf\x81\xAC" "00E9.jpg", false, 482113},  // a name the scan lists escaped
        {"\\旅程.txt", false, 2345},
    });
    WriteListingEntries("0003.cpf", {
        {"\\首里城.jpg", false, 987654},
        {"\\海と空.jpg", false, 876},
        {"\\記念写真一覧.htm", false, 12000},
    });
    WriteListing("0004.cpf", {"\\readme.txt", "\\setup.exe"});
    WriteListingEntries("0005.cpf", {{"\\VIDEO_TS", true, 0}, {"\\VIDEO_TS\\VTS_01_1.VOB", false, 1073709056}});
}

// The main window on the example catalogue with the details shown: a disc's folders in
// Tree1 and the files of one of them in List1.
TEST_F(Screenshots, MainWindowWithACatalogueAndItsDetails)
{
    ScratchFolder scratch;
    MakeExampleCatalogue(scratch);
    // An ASSERT in a helper returns only from the helper, so the test has to check for itself
    // before it opens a dialog on a half-made catalogue.
    if (HasFatalFailure())
        return;

    OnDialogOpen("MAIN_DLG", [this](HWND dialog) {
        ProcessPendingMessages();
        HWND catalogue = GetDlgItem(dialog, 1012);
        HWND folders = GetDlgItem(dialog, 1008);
        // Positions follow the example tree: folders[0] is 写真, with 旅行 as its folders[0], and
        // folders[1] is ソフトウェア.
        CatalogueFolder& photosNode = CatalogueRoot.folders[0];
        SendMessageA(catalogue, TVM_EXPAND, TVE_EXPAND, static_cast<LPARAM>(photosNode.treeItem));
        SendMessageA(catalogue, TVM_EXPAND, TVE_EXPAND, static_cast<LPARAM>(photosNode.folders[0].treeItem));
        SendMessageA(catalogue, TVM_EXPAND, TVE_EXPAND, static_cast<LPARAM>(CatalogueRoot.folders[1].treeItem));
        ClickControl(dialog, 1007);
        ProcessPendingMessages();
        // SendMessageA returns only after the selection is handled, so the folder tree can be
        // queried right below.
        SendMessageA(catalogue, TVM_SELECTITEM, TVGN_CARET, static_cast<LPARAM>(photosNode.discs[0].treeItem));
        // In Tree1: the disc's root, DCIM, then 100_0815 with the pictures.
        auto next = [&](UINT code, LRESULT item) { return SendMessageA(folders, TVM_GETNEXTITEM, code, item); };
        LRESULT dcim = next(TVGN_CHILD, next(TVGN_ROOT, 0));
        SendMessageA(folders, TVM_EXPAND, TVE_EXPAND, dcim);
        SendMessageA(folders, TVM_SELECTITEM, TVGN_CARET, next(TVGN_CHILD, dcim));
        SetFocus(catalogue);
        Save(dialog, "MAIN_DLG-catalogue");
        ClickControl(dialog, IDCANCEL);
    });
    DialogBoxParamA(nullptr, "MAIN_DLG", nullptr, MainDialogProc, 0);
}

// A search of the whole example catalogue started as a user starts it, from the root item
// with a file name typed in: the report the shell is handed is kept as search-report.txt
// (CP932). With $TOMELOG_REPORT_OPENER set (scripts/report-screenshot sets it), the shell
// really opens it with that program, as it opens it for a user, and this test stays until
// the file viewer-shown appears beside the screenshots, so the viewer keeps its copy.
TEST_F(Screenshots, SearchReportOfTheWholeCatalogue)
{
    ScratchFolder scratch;
    MakeExampleCatalogue(scratch);
    if (HasFatalFailure())
        return;
    const char* opener = std::getenv("TOMELOG_REPORT_OPENER");
    if (opener && *opener)
        UseDocumentOpener({opener});
    OnDialogOpen("MAIN_DLG", [](HWND dialog) {
        ProcessPendingMessages();
        HWND catalogue = GetDlgItem(dialog, 1012);
        LRESULT root = SendMessageA(catalogue, TVM_GETNEXTITEM, TVGN_ROOT, 0);
        SendMessageA(catalogue, TVM_SELECTITEM, TVGN_CARET, root);
        SetDlgItemTextA(dialog, 1002, "*.jpg;*写真*.*");
        ClickControl(dialog, 1005);
        ProcessPendingMessages();
        ClickControl(dialog, IDCANCEL);
    });
    DialogBoxParamA(nullptr, "MAIN_DLG", nullptr, MainDialogProc, 0);
    ASSERT_EQ(RecordedShellExecutes().size(), 1u);
    std::string report = ReadFileBytes(scratch.posix(ViewerTempFile));
    ASSERT_FALSE(report.empty());
    WriteFileBytes(folder + "/search-report.txt", report);
    if (opener && *opener) {
        for (int i = 0; i < 600 && !PosixExists(folder + "/viewer-shown"); ++i) {
            ProcessPendingMessages();
            usleep(100000);
        }
    }
}

// The same search with the results window on, as a user's settings have it: the window
// with its rows, sorted by size from the largest.
TEST_F(Screenshots, SearchResultsWindow)
{
    ScratchFolder scratch;
    MakeExampleCatalogue(scratch);
    if (HasFatalFailure())
        return;
    settings.resultWindow = 1;
    OnDialogOpen("MAIN_DLG", [this](HWND dialog) {
        ProcessPendingMessages();
        HWND catalogue = GetDlgItem(dialog, 1012);
        SendMessageA(catalogue, TVM_SELECTITEM, TVGN_CARET, SendMessageA(catalogue, TVM_GETNEXTITEM, TVGN_ROOT, 0));
        SetDlgItemTextA(dialog, 1002, "*.jpg;*写真*.*");
        ClickControl(dialog, 1005);
        ProcessPendingMessages();
        HWND results = ResultsWindow();
        ASSERT_NE(results, nullptr);
        HWND list = GetDlgItem(results, IDC_RESULT_LIST);
        ClickListHeading(list, SizeColumn);
        ClickListHeading(list, SizeColumn);
        ClickListItem(list, 1, false);
        Save(results, "RESULT_DLG");
        CloseResultsWindow();
        ClickControl(dialog, IDCANCEL);
    });
    DialogBoxParamA(nullptr, "MAIN_DLG", nullptr, MainDialogProc, 0);
    settings.resultWindow = 0;
}

// A record of a file of 5,678 bytes, and one with a text head (its zero included).
FileRecord ListedFile(const char* path)
{
    FileRecord r{};
    r.path = static_cast<char*>(std::calloc(std::strlen(path) + 1, 1));
    std::strcpy(r.path, path);
    r.info.dwFileAttributes = 0x20;
    r.info.nFileSizeLow = 5678;
    return r;
}

FileRecord ListedText(const char* path, const std::string& head)
{
    FileRecord r = ListedFile(path);
    r.attachmentKind = TextHead;
    r.attachmentLength = static_cast<int32_t>(head.size() + 1);
    r.attachment = static_cast<uint8_t*>(std::calloc(head.size() + 1, 1));
    std::memcpy(r.attachment, head.data(), head.size());
    return r;
}

// A fresh program folder whose catalogue holds one disc with these files in its root.
void MakeDiscOfFiles(const ScratchFolder& scratch, const char* title, std::vector<FileRecord> files)
{
    std::snprintf(baseFolder, MAX_PATH, "%s", scratch.win().c_str());
    std::snprintf(tempFolder, MAX_PATH, "%s", scratch.win().c_str());
    MakePosixFolder(scratch.posix("data"));
    ClearCatalogue();
    DiscEntry disc;
    disc.title = title;
    disc.listingFile = "0001.cpf";
    ASSERT_NE(AppendDisc(CatalogueRoot, disc), nullptr);
    ASSERT_EQ(SaveIndex(), 1);
    ClearCatalogue();
    ASSERT_TRUE(CreateWorkFile());
    FileRecord root = ListedFile("");
    root.info.dwFileAttributes = 0x10;
    ASSERT_NE(AppendRecord(&root, 1, 0), nullptr);
    for (FileRecord& file : files)
        ASSERT_NE(AppendRecord(&file, 0, 1), nullptr);
    ASSERT_EQ(WriteListingFile("0001.cpf"), 1);
    ForgetWorkFile();
}

// The main window with the details of the one disc shown and its files clicked one after
// the other, each saved as a picture of its own.
void ShowEachFile(Screenshots* test, const std::vector<std::string>& shots)
{
    OnDialogOpen("MAIN_DLG", [test, shots](HWND dialog) {
        ProcessPendingMessages();
        ClickControl(dialog, 1007);
        ProcessPendingMessages();
        SendDlgItemMessageA(dialog, 1012, TVM_SELECTITEM, TVGN_CARET, static_cast<LPARAM>(CatalogueRoot.discs[0].treeItem));
        ProcessPendingMessages();
        for (size_t row = 0; row < shots.size(); ++row) {
            ClickListItem(GetDlgItem(dialog, 1040), static_cast<int>(row), false);
            test->Save(dialog, shots[row]);
        }
        ClickControl(dialog, IDCANCEL);
    });
    DialogBoxParamA(nullptr, "MAIN_DLG", nullptr, MainDialogProc, 0);
}

// The preview pane with the thumbnail of a photograph of the test data, as the scanner's hook
// makes it, and with a Japanese text head.
TEST_F(Screenshots, MainWindowPreviewOfAPhotographAndOfATextHead)
{
    ScratchFolder scratch;
    FileRecord photo = ListedFile("\\testorig.jpg");
    ASSERT_EQ(MakeThumbnail(&photo, fixture::ProgramPath(fixture::RepositoryPicture("jpeg/libjpeg-turbo/testorig.jpg")).c_str()), 1);
    const char head[] = "新しいディスクの登録について\r\n\r\n"
                        "ドライブにディスクを入れ、「新規登録...」を押してください。\r\n"
                        "タイトルとメディアの種類を選ぶと、ディスク全体が読み取られます。\r\n"
                        "画像のサムネイルとテキストの先頭も、設定に従って保存されます。\r\n";
    MakeDiscOfFiles(scratch, "写真と文書", {photo, ListedText("\\お知らせ.txt", head)});
    if (HasFatalFailure())
        return;
    // testorig.jpg comes before お知らせ.txt
    ShowEachFile(this, {"MAIN_DLG-preview-photo", "MAIN_DLG-preview-text"});
}

// The preview of a text head written on Linux: UTF-8 with LF line ends, cut by the head's
// end in the middle of a character.
TEST_F(Screenshots, MainWindowPreviewOfAUtf8TextHead)
{
    ScratchFolder scratch;
    const std::string head = Utf8(u8"メモ.txt は UTF-8 で書かれたメモです。\n\n"
                                  u8"・写真の整理: 2003年夏の旅行\n"
                                  u8"・café で打ち合わせ (月曜 10時)\n"
                                  u8"・ディスクの登録は「新規登録...」から\n"
                                  u8"・検索は「検索ファイル名」に *.jpg など\n");
    MakeDiscOfFiles(scratch, "メモのディスク", {ListedText("\\メモ.txt", head.substr(0, head.size() - 3))});
    if (HasFatalFailure())
        return;
    ShowEachFile(this, {"MAIN_DLG-preview-utf8"});
}

// The main window with the details of a disc from a Linux desktop, its title and names in
// characters CP932 cannot hold (listed escaped), each shown whole: the disc in the catalogue,
// its folders, its files and the name line of the one selected.
TEST_F(Screenshots, MainWindowWithNamesOutsideCodePage932)
{
    using namespace fixture;
    ScratchFolder scratch;
    std::snprintf(baseFolder, MAX_PATH, "%s", scratch.win().c_str());
    std::snprintf(tempFolder, MAX_PATH, "%s", scratch.win().c_str());
    MakePosixFolder(scratch.posix("data"));
    ClearCatalogue();
    CatalogueRoot = ToModel(Folder{"", {{"Caf〓00E9 〓D55C〓AE00 〓+01F600", "0001.cpf", CdRom}},
                                   {Folder{"写真", {{"旅行 2003", "0002.cpf", Mo}}, {}}}});
    RelinkParents(CatalogueRoot, nullptr);
    ASSERT_EQ(SaveIndex(), 1);
    ClearCatalogue();
    WriteListingEntries("0001.cpf", {
        {"\\〓00C9t〓00E9", true, 0},
        {"\\〓00C9t〓00E9\\na〓00EFve.txt", false, 1234},
        {"\\中文〓7B80体", true, 0},
        {"\\caf〓00E9.jpg", false, 734003},
        {"\\〓D55C〓AE00 〓BB38〓C11C.txt", false, 2345},
        {"\\〓+01F600smile.txt", false, 876},
        {"\\Stra〓00DFe \x81\x60 se〓00F1or.png", false, 45678},
        {"\\報告書_SJIS.txt", false, 12000},
    });
    WriteListing("0002.cpf", {"\\readme.txt"});

    OnDialogOpen("MAIN_DLG", [this](HWND dialog) {
        ProcessPendingMessages();
        ClickControl(dialog, 1007);
        ProcessPendingMessages();
        SendDlgItemMessageA(dialog, 1012, TVM_SELECTITEM, TVGN_CARET, static_cast<LPARAM>(CatalogueRoot.discs[0].treeItem));
        ProcessPendingMessages();
        HWND folders = GetDlgItem(dialog, 1008);
        LRESULT root = SendMessageA(folders, TVM_GETNEXTITEM, TVGN_ROOT, 0);
        SendMessageA(folders, TVM_EXPAND, TVE_EXPAND, root);
        ClickListItem(GetDlgItem(dialog, 1040), 0, false);
        Save(dialog, "names-outside-cp932");
        ClickControl(dialog, IDCANCEL);
    });
    DialogBoxParamA(nullptr, "MAIN_DLG", nullptr, MainDialogProc, 0);
}

TEST_F(Screenshots, OtherDialogs)
{
    for (const char* name : {"TOUROKU_DLG", "JOIN_DLG", "OPT_DLG", "ABORT_DLG"}) {
        HWND dialog = CreateDialogParamA(nullptr, name, nullptr, PlainProc, 0);
        ASSERT_NE(dialog, nullptr) << name;
        ShowWindow(dialog, SW_SHOW);
        if (std::string(name) == "TOUROKU_DLG") {
            CheckRadioButton(dialog, 1015, 1019, 1015);
            SetDlgItemTextA(dialog, 1014, "写真 2003年夏");
            SetDlgItemTextA(dialog, 1021, "\\media\\cdrom");
            SetDlgItemInt(dialog, 1031, 512, FALSE);
        } else if (std::string(name) == "OPT_DLG") {
            CheckRadioButton(dialog, 1048, 1049, 1048);
            SetDlgItemTextA(dialog, 1052, "\\home\\user\\.local\\share\\tomelog");
        } else if (std::string(name) == "ABORT_DLG") {
            SetDlgItemTextA(dialog, 1023, "\\media\\usb\\Fotos\\caf〓00E9 〓D55C〓AE00\\表示テスト.JPG");
        }
        Save(dialog, name);
        DestroyWindow(dialog);
    }
}

TEST_F(Screenshots, SearchProgressWindow)
{
    HWND dialog = CreateDialogParamA(nullptr, "ABORT2_DLG", nullptr, PlainProc, 0);
    ASSERT_NE(dialog, nullptr);
    ShowWindow(dialog, SW_SHOW);
    SetDlgItemTextA(dialog, 1033, "旅行写真 1999");
    // One control takes both lines, parted by \r. The percentage is rounded down: 1234 of 5678 is
    // 21.7, shown as 21%.
    SetDlgItemTextA(dialog, 1023, "1234 / 5678\r21%");
    Save(dialog, "ABORT2_DLG");
    DestroyWindow(dialog);
}

}  // namespace
