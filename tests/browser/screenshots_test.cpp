// Pictures of the dialogs as they are built, for looking at layout and fonts: written as
// PNG files into $TOMELOG_SCREENSHOT_DIR when it is set (scripts/screenshots sets it).
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "app/settings.h"
#include "browser/catalogue_view.h"
#include "browser/main_window.h"
#include "catalogue/index_file.h"
#include "picture/preview_pane.h"
#include "picture/thumbnail.h"
#include "platform/automation.h"
#include "platform/automation_listview.h"
#include "tests/browser/catalogue_fixture.h"
#include "tests/picture/picture_fixtures.h"
#include "tests/support/test_support.h"

namespace {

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
    if (HasFatalFailure())
        return;

    OnDialogOpen("MAIN_DLG", [this](HWND dialog) {
        ProcessPendingMessages();
        HWND catalogue = GetDlgItem(dialog, 1012);
        HWND folders = GetDlgItem(dialog, 1008);
        CatalogueFolder& photosNode = CatalogueRoot.folders[0];
        SendMessageA(catalogue, TVM_EXPAND, TVE_EXPAND, static_cast<LPARAM>(photosNode.treeItem));
        SendMessageA(catalogue, TVM_EXPAND, TVE_EXPAND, static_cast<LPARAM>(photosNode.folders[0].treeItem));
        SendMessageA(catalogue, TVM_EXPAND, TVE_EXPAND, static_cast<LPARAM>(CatalogueRoot.folders[1].treeItem));
        ClickControl(dialog, 1007);
        ProcessPendingMessages();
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
// (CP932), for scripts/report-screenshot to show in a text viewer.
TEST_F(Screenshots, SearchReportOfTheWholeCatalogue)
{
    ScratchFolder scratch;
    MakeExampleCatalogue(scratch);
    if (HasFatalFailure())
        return;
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
}

// The preview pane with the thumbnail of a photograph of the test data, as the scanner's hook
// makes it, and with a Japanese text head.
TEST_F(Screenshots, MainWindowPreviewOfAPhotographAndOfATextHead)
{
    std::string data = fixture::TestDataFolder();
    if (data.empty())
        GTEST_SKIP() << "the shared test data is absent";
    ScratchFolder scratch;
    std::snprintf(baseFolder, MAX_PATH, "%s", scratch.win().c_str());
    std::snprintf(tempFolder, MAX_PATH, "%s", scratch.win().c_str());
    MakePosixFolder(scratch.posix("data"));
    ClearCatalogue();
    DiscEntry disc;
    disc.title = "写真と文書";
    disc.listingFile = "0001.cpf";
    ASSERT_NE(AppendDisc(CatalogueRoot, disc), nullptr);
    ASSERT_EQ(SaveIndex(), 1);
    ClearCatalogue();

    auto record = [](const char* path) {
        FileRecord r{};
        r.path = static_cast<char*>(std::calloc(std::strlen(path) + 1, 1));
        std::strcpy(r.path, path);
        r.info.dwFileAttributes = 0x20;
        r.info.nFileSizeLow = 5678;
        return r;
    };
    ASSERT_EQ(CreateWorkFile(), 1);
    FileRecord root = record("");
    root.info.dwFileAttributes = 0x10;
    ASSERT_NE(AppendRecord(&root, 1, 0), nullptr);
    FileRecord photo = record("\\testorig.jpg");
    ASSERT_EQ(MakeThumbnail(&photo, fixture::ProgramPath(data + "/jpeg/libjpeg-turbo/testorig.jpg").c_str()), 1);
    ASSERT_NE(AppendRecord(&photo, 0, 1), nullptr);
    FileRecord text = record("\\お知らせ.txt");
    const char head[] = "新しいディスクの登録について\r\n\r\n"
                        "ドライブにディスクを入れ、「新規登録...」を押してください。\r\n"
                        "タイトルとメディアの種類を選ぶと、ディスク全体が読み取られます。\r\n"
                        "画像のサムネイルとテキストの先頭も、設定に従って保存されます。\r\n";
    text.attachmentKind = TextHead;
    text.attachmentLength = static_cast<int32_t>(sizeof head);
    text.attachment = static_cast<uint8_t*>(std::malloc(sizeof head));
    std::memcpy(text.attachment, head, sizeof head);
    ASSERT_NE(AppendRecord(&text, 0, 1), nullptr);
    ASSERT_EQ(WriteListingFile("0001.cpf"), 1);
    ForgetWorkFile();

    OnDialogOpen("MAIN_DLG", [this](HWND dialog) {
        ProcessPendingMessages();
        ClickControl(dialog, 1007);
        ProcessPendingMessages();
        SendDlgItemMessageA(dialog, 1012, TVM_SELECTITEM, TVGN_CARET, static_cast<LPARAM>(CatalogueRoot.discs[0].treeItem));
        ProcessPendingMessages();
        HWND list = GetDlgItem(dialog, 1040);
        ClickListItem(list, 0, false);  // testorig.jpg, before お知らせ.txt
        Save(dialog, "MAIN_DLG-preview-photo");
        ClickListItem(list, 1, false);
        Save(dialog, "MAIN_DLG-preview-text");
        ClickControl(dialog, IDCANCEL);
    });
    DialogBoxParamA(nullptr, "MAIN_DLG", nullptr, MainDialogProc, 0);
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
    SetDlgItemTextA(dialog, 1023, "1234 / 5678\r21%");
    Save(dialog, "ABORT2_DLG");
    DestroyWindow(dialog);
}

}  // namespace
