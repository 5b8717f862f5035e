// Tests of the preview pane in the real main window: thumbnails fitted and centred in the
// pane as the user sees it (read back from a picture of the control), the size label, the
// text-head window, the changes between picture, text and nothing, and the repaints.
#include "browser/preview_pane.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "app/main_window.h"
#include "base/settings.h"
#include "browser/contents_view.h"
#include "catalogue/catalogue.h"
#include "catalogue/index_file.h"
#include "listing/listing_file.h"
#include "listing/work_file.h"
#include "picture/thumbnail.h"
#include "platform/automation.h"
#include "platform/automation_listview.h"
#include "platform/automation_treeview.h"
#include "platform/text/codepage.h"
#include "tests/picture/picture_fixtures.h"
#include "tests/support/test_support.h"

namespace {

using fixture::MakePicture;
using fixture::Pixel;

constexpr uint32_t Red = 0xFF0000;

// A thumbnail attachment as the thumbnail maker stores it: the full size, then a PNG stream
// of the picture (lossless, so every pixel can be checked).
std::string PngAttachment(const DecodedPicture& picture, int fullWidth, int fullHeight)
{
    MemoryOutput output;
    EXPECT_TRUE(EncodePngStream(nullptr, picture, fullWidth, fullHeight, output));
    return std::string(reinterpret_cast<const char*>(output.data), output.length);
}

std::string SolidPng(int width, int height, uint32_t colour = Red)
{
    return PngAttachment(MakePicture(width, height, [colour](int, int) { return colour; }), width, height);
}

struct Entry {
    std::string path;
    bool folder = false;
    int32_t kind = 0;
    std::string attachment = "";
};

// A record owning copies of the path and attachment, as the file list holds them.
FileRecord MakeRecord(const Entry& e)
{
    FileRecord record{};
    record.path = static_cast<char*>(std::calloc(e.path.size() + 1, 1));
    std::memcpy(record.path, e.path.data(), e.path.size());
    record.info.dwFileAttributes = e.folder ? 0x10 : 0x20;
    if (!e.attachment.empty()) {
        record.attachmentKind = e.kind;
        record.attachmentLength = static_cast<int32_t>(e.attachment.size());
        record.attachment = static_cast<uint8_t*>(std::malloc(e.attachment.size()));
        std::memcpy(record.attachment, e.attachment.data(), e.attachment.size());
    }
    return record;
}

void FreeRecordFields(FileRecord& record)
{
    std::free(record.path);
    std::free(record.attachment);
}

// The Japanese text head of the fixture, with its terminating zero.
const std::string HeadText = "お知らせ\r\n日本語のテキストです。\r\nsecond line";
const std::string Head = HeadText + std::string(1, '\0');

// The main window with its details shown and a catalogue of one disc, whose listing holds a
// text head, a picture, a file without attachment and an empty folder.
class PreviewPane : public ::testing::Test {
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
        DiscEntry disc;
        disc.title = "ディスク";
        disc.listingFile = "0001.cpf";
        ASSERT_NE(AppendDisc(CatalogueRoot, disc), nullptr);
        ASSERT_EQ(SaveIndex(), 1);
        ClearCatalogue();
        WriteListing({
            {"", true},
            {"\\a_text.txt", false, TextHead, Head},
            {"\\b_photo.png", false, PngThumbnail, PngAttachment(MakePicture(150, 112, [](int, int) { return Red; }), 1024, 768)},
            {"\\c_plain.dat", false},
            {"\\EMPTY", true},
        });
        dialog = CreateDialogParamA(nullptr, "MAIN_DLG", nullptr, MainDialogProc, 0);
        ASSERT_NE(dialog, nullptr);
        ShowWindow(dialog, SW_SHOW);
        ProcessPendingMessages();
        ASSERT_TRUE(ClickControl(dialog, 1007));
        ProcessPendingMessages();
        area = GetDlgItem(dialog, PreviewAreaId);
        list = GetDlgItem(dialog, 1040);
        face = GetSysColor(COLOR_BTNFACE);
        face = (face & 0xFF) << 16 | (face & 0xFF00) | (face >> 16 & 0xFF);
    }
    void TearDown() override
    {
        if (IsWindow(dialog))
            DestroyWindow(dialog);
        ProcessPendingMessages();
        ClearContentsView();
        ReleasePreview();
        ForgetWorkFile();
        ClearCatalogue();
        DetailsShown = 0;
        ResetShellAutomation();
    }

    void WriteListing(const std::vector<Entry>& entries)
    {
        ForgetWorkFile();
        for (const Entry& e : entries) {
            FileRecord record = MakeRecord(e);
            ASSERT_NE(AppendRecord(&record, e.folder, PathDepth(e.path.c_str())), nullptr) << e.path;
        }
        ASSERT_EQ(WriteListingFile("0001.cpf"), 1);
        ForgetWorkFile();
    }
    // The user selects the disc in the catalogue tree: its root folder's first file, the
    // text head, is previewed.
    void ShowDisc()
    {
        ASSERT_TRUE(ClickTreeItem(GetDlgItem(dialog, 1012), reinterpret_cast<HTREEITEM>(CatalogueRoot.discs[0].treeItem),
                                  TreeClick::Single));
        ProcessPendingMessages();
        ASSERT_EQ(FileList.count, 3);
    }
    void ClickFile(int row)
    {
        ASSERT_TRUE(ClickListItem(list, row, false));
        ProcessPendingMessages();
    }
    // Shows a record built here, as the contents view does for a selected file.
    void Preview(const Entry& entry)
    {
        FileRecord record = MakeRecord(entry);
        ShowPreview(dialog, &record);
        FreeRecordFields(record);  // the pane keeps nothing of the record
        PaintPreview(dialog);
    }
    // The main window is painted again, as when it is uncovered.
    void Repaint()
    {
        InvalidateRect(dialog, nullptr, TRUE);
        UpdateWindow(dialog);
        ProcessPendingMessages();
    }
    void ResizePane(int width, int height)
    {
        RECT place;
        GetWindowRect(area, &place);
        POINT corner{place.left, place.top};
        ScreenToClient(dialog, &corner);
        MoveWindow(area, corner.x, corner.y, width, height, TRUE);
    }
    // The pane as the user sees it, 0xRRGGBB top row first; its one-pixel grey frame lies
    // over the outermost pixels.
    DecodedPicture Shot()
    {
        ++shots;
        std::string name = "pane" + std::to_string(shots) + ".png";
        EXPECT_TRUE(GrabWindowToPng(area, scratch.posix(name)));
        DecodedPicture shot;
        EXPECT_TRUE(DecodePng(nullptr, PictureSource::File(scratch.win(name).c_str()), &shot));
        return shot;
    }
    // Whether every pixel inside the frame is `inside` within the rectangle and the button
    // face colour outside it; the first pixel that is not, for the message.
    ::testing::AssertionResult PaneShows(const RECT& drawn, uint32_t inside)
    {
        DecodedPicture shot = Shot();
        for (int y = 1; y < shot.height - 1; ++y)
            for (int x = 1; x < shot.width - 1; ++x) {
                bool in = x >= drawn.left && x < drawn.right && y >= drawn.top && y < drawn.bottom;
                uint32_t want = in ? inside : face;
                if (Pixel(shot, x, y) != want)
                    return ::testing::AssertionFailure()
                           << "pixel " << x << "," << y << " is " << std::hex << Pixel(shot, x, y) << ", not " << want;
            }
        return ::testing::AssertionSuccess();
    }
    std::string Label()
    {
        char text[64];
        GetDlgItemTextA(dialog, PreviewLabelId, text, sizeof text);
        return text;
    }

    ScratchFolder scratch;
    HWND dialog = nullptr;
    HWND area = nullptr;
    HWND list = nullptr;
    uint32_t face = 0;
    int shots = 0;
};

TEST_F(PreviewPane, PicturesAreFittedIntoThePaneAndCentredAcross)
{
    struct Case {
        int paneWidth, paneHeight, width, height;
        RECT drawn;
        const char* what;
    } cases[] = {
        {150, 100, 150, 100, {0, 0, 150, 100}, "same proportions: fills the pane"},
        {120, 120, 150, 100, {0, 20, 120, 100}, "wider than the pane: full width, centred down"},
        {120, 120, 100, 150, {20, 0, 100, 120}, "taller than the pane: full height, centred across"},
        {120, 90, 10, 10, {15, 0, 105, 90}, "small: enlarged to the height"},
        {90, 121, 10, 10, {0, 15, 90, 105}, "small: enlarged to the width, the half truncated"},
        {100, 100, 3, 7, {29, 0, 71, 100}, "drawn width 300 / 7 truncated to 42"},
        {120, 120, 150, 1, {0, 59, 120, 60}, "a line keeps one pixel"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ResizePane(c.paneWidth, c.paneHeight);
        Preview({"\\p.png", false, PngThumbnail, SolidPng(c.width, c.height)});
        EXPECT_TRUE(PaneShows(c.drawn, Red));
        EXPECT_EQ(Label(), std::to_string(c.width) + " x " + std::to_string(c.height));
    }
}

TEST_F(PreviewPane, PictureIsDrawnTheRightWayRound)
{
    // Quarters of a 2 x 2 picture: red, green on top, blue, white below.
    DecodedPicture quarters = MakePicture(2, 2, [](int x, int y) {
        static const uint32_t colours[2][2] = {{0xFF0000, 0x00FF00}, {0x0000FF, 0xFFFFFF}};
        return colours[y][x];
    });
    ResizePane(100, 100);
    Preview({"\\q.png", false, PngThumbnail, PngAttachment(quarters, 2, 2)});
    DecodedPicture shot = Shot();
    EXPECT_EQ(Pixel(shot, 25, 25), 0xFF0000u);
    EXPECT_EQ(Pixel(shot, 75, 25), 0x00FF00u);
    EXPECT_EQ(Pixel(shot, 25, 75), 0x0000FFu);
    EXPECT_EQ(Pixel(shot, 75, 75), 0xFFFFFFu);
    EXPECT_EQ(Pixel(shot, 49, 49), 0xFF0000u);
    EXPECT_EQ(Pixel(shot, 50, 50), 0xFFFFFFu);
}

// A 1,024 x 768 photograph made into a thumbnail by the scanner's hook, stored as a JPEG, is
// shown shrunk and labelled with its size before shrinking.
TEST_F(PreviewPane, LabelShowsTheSizeBeforeShrinking)
{
    DecodedPicture photo = MakePicture(1024, 768, [](int x, int y) {
        return static_cast<uint32_t>((x & 0xFF) << 16 | (y & 0xFF) << 8 | ((x + y) & 0xFF));
    });
    std::string rows(reinterpret_cast<const char*>(photo.bits), DibStride(1024, 24) * 768);
    WriteFileBytes(scratch.posix("photo.bmp"), fixture::BmpFile(fixture::PackedDib(1024, 768, 24, "", rows)));
    FileRecord record{};
    ASSERT_EQ(MakeThumbnail(&record, scratch.win("photo.bmp").c_str()), 1);
    ASSERT_EQ(record.attachmentKind, JpegThumbnail);
    std::string attachment(reinterpret_cast<const char*>(record.attachment), static_cast<size_t>(record.attachmentLength));
    std::free(record.attachment);

    Preview({"\\photo.bmp", false, JpegThumbnail, attachment});
    EXPECT_EQ(Label(), "1024 x 768");
    EXPECT_EQ(previewState.picture.width, 150);
    EXPECT_EQ(previewState.picture.height, 112);
}

TEST_F(PreviewPane, TextHeadShowsInAReadOnlyWindowOverTheFrame)
{
    ShowDisc();  // a_text.txt comes first
    HWND text = previewState.textWindow;
    ASSERT_TRUE(IsWindow(text));
    EXPECT_EQ(GetParent(text), dialog);
    EXPECT_TRUE(IsWindowVisible(text));
    RECT over, frame;
    GetWindowRect(text, &over);
    GetWindowRect(GetDlgItem(dialog, PreviewFrameId), &frame);
    EXPECT_EQ(std::vector<LONG>({over.left, over.top, over.right, over.bottom}),
              std::vector<LONG>({frame.left, frame.top, frame.right, frame.bottom}));
    DWORD style = static_cast<DWORD>(GetWindowLongPtrA(text, GWL_STYLE));
    DWORD wanted = WS_CHILD | WS_VISIBLE | WS_VSCROLL | WS_HSCROLL | ES_READONLY | ES_AUTOVSCROLL | ES_MULTILINE;
    EXPECT_EQ(style & wanted, wanted);
    EXPECT_EQ(GetWindowLongPtrA(text, GWL_EXSTYLE) & WS_EX_STATICEDGE, WS_EX_STATICEDGE);
    EXPECT_EQ(SendMessageA(text, WM_GETFONT, 0, 0), reinterpret_cast<LRESULT>(GetStockObject(DEFAULT_GUI_FONT)));
    char shown[256];
    GetWindowTextA(text, shown, sizeof shown);
    EXPECT_EQ(std::string(shown), HeadText) << "the head's bytes, line ends untouched";
    EXPECT_EQ(Label(), "");

    // Not editable: what the user types changes nothing.
    SetFocus(text);
    TypeText(text, "xyz");
    ProcessPendingMessages();
    GetWindowTextA(text, shown, sizeof shown);
    EXPECT_EQ(std::string(shown), HeadText);
}

// A head is shown in the code page its content tells, in the pane and in the copy the
// viewer is handed on a double-click alike; the stored bytes go to the viewer's file as
// they are. Each row: the head as stored (its zero appended here) and the text both show.
TEST_F(PreviewPane, TextHeadsAreDecodedByTheirContentInThePaneAndTheViewer)
{
    const std::string utf8 = Utf8(u8"メモ\r\nUTF-8 の本文、café 한글 \U0001F600 简体");
    struct Case {
        const char* name;
        std::string head;
        std::string shown;  // UTF-8
    } cases[] = {
        {"\\a_utf8.txt", utf8, utf8},
        {"\\b_bom.txt", "\xEF\xBB\xBF" + utf8, utf8},
        {"\\c_le.txt", std::string("\xFF\xFE\xE1\x30\xE2\x30\x0D\x00\x0A\x00\x3D\xD8\x00\xDE", 14),
         Utf8(u8"メモ\r\n\U0001F600")},
        {"\\d_be.txt", std::string("\xFE\xFF\x30\xE1\x30\xE2\x00\x41", 8), Utf8(u8"メモA")},
        {"\\e_sjis.txt", "お知らせ\r\n表ソ①ｱ", Utf8(u8"お知らせ\r\n表ソ①ｱ")},
        {"\\f_cut.txt", utf8.substr(0, utf8.size() - 2), Utf8(u8"メモ\r\nUTF-8 の本文、café 한글 \U0001F600 简")},
        {"\\g_sjis_cut.txt", std::string("切断") .substr(0, 3), Utf8(u8"切")},
    };
    std::vector<Entry> entries{{"", true}};
    for (const Case& c : cases)
        entries.push_back({c.name, false, TextHead, c.head + std::string(1, '\0')});
    WriteListing(entries);
    ASSERT_TRUE(ClickTreeItem(GetDlgItem(dialog, 1012), reinterpret_cast<HTREEITEM>(CatalogueRoot.discs[0].treeItem),
                              TreeClick::Single));
    ProcessPendingMessages();
    ASSERT_EQ(FileList.count, static_cast<int32_t>(std::size(cases)));

    for (int row = 0; row < static_cast<int>(std::size(cases)); ++row) {
        const Case& c = cases[row];
        SCOPED_TRACE(c.name);
        ClickFile(row);
        ASSERT_TRUE(IsWindow(previewState.textWindow));
        WCHAR shown[256];
        GetWindowTextW(previewState.textWindow, shown, 256);
        EXPECT_EQ(std::u16string(shown), Utf8ToUtf16(c.shown));

        ASSERT_TRUE(ClickListItem(list, row, true));
        ProcessPendingMessages();
        ASSERT_FALSE(RecordedShellExecutes().empty());
        EXPECT_EQ(RecordedShellExecutes().back().viewerText, c.shown);
        EXPECT_EQ(ReadFileBytes(scratch.posix("Tomelog000tmp.txt")), c.head + std::string(1, '\0'));
    }
}

TEST_F(PreviewPane, GoingFromTextToPictureAndBack)
{
    ShowDisc();
    HWND firstText = previewState.textWindow;
    ASSERT_TRUE(IsWindow(firstText));

    ClickFile(1);  // b_photo.png
    EXPECT_FALSE(IsWindow(firstText)) << "the text window goes before the picture is drawn";
    EXPECT_EQ(previewState.textWindow, nullptr);
    ASSERT_NE(previewState.picture.dib, nullptr);
    EXPECT_EQ(Label(), "1024 x 768");
    RECT client;
    GetClientRect(area, &client);
    DecodedPicture shot = Shot();
    EXPECT_EQ(Pixel(shot, client.right / 2, client.bottom / 2), Red);

    ClickFile(0);  // back to a_text.txt
    ASSERT_TRUE(IsWindow(previewState.textWindow));
    EXPECT_NE(previewState.textWindow, firstText);
    EXPECT_EQ(previewState.picture.dib, nullptr) << "the picture of the previous selection is gone";
    EXPECT_EQ(Label(), "");
}

TEST_F(PreviewPane, NoAttachmentAFolderOrAClearedViewEmptyThePane)
{
    ShowDisc();
    ClickFile(1);
    ASSERT_NE(previewState.picture.dib, nullptr);
    RECT none{0, 0, 0, 0};

    ClickFile(2);  // c_plain.dat, no attachment
    EXPECT_EQ(previewState.picture.dib, nullptr);
    EXPECT_EQ(Label(), "");
    EXPECT_TRUE(PaneShows(none, Red));

    ClickFile(0);
    ASSERT_TRUE(IsWindow(previewState.textWindow));
    HWND text = previewState.textWindow;
    ASSERT_TRUE(ClickTreeItem(GetDlgItem(dialog, 1008), reinterpret_cast<HTREEITEM>(workFile.recordIndex[4].directoryItem),
                              TreeClick::Single));  // the empty folder
    ProcessPendingMessages();
    EXPECT_FALSE(IsWindow(text));
    EXPECT_TRUE(PaneShows(none, Red));

    Preview({"\\p.png", false, PngThumbnail, SolidPng(4, 4)});
    ClearContentsView();
    EXPECT_EQ(previewState.picture.dib, nullptr);
    EXPECT_EQ(Label(), "");
    EXPECT_TRUE(PaneShows(none, Red));
}

// Attachments a damaged listing may hold leave the pane empty, and a text head without its
// terminating zero is shown to its end and no further.
TEST_F(PreviewPane, DamagedAttachmentsLeaveThePaneEmpty)
{
    std::string png = SolidPng(20, 20);
    struct Case {
        int32_t kind;
        std::string attachment;
        const char* what;
    } cases[] = {
        {JpegThumbnail, std::string("\x10\0\x10\0", 4) + "not a JPEG stream", "JPEG that does not decode"},
        {PngThumbnail, png.substr(0, png.size() / 2), "PNG cut in the middle"},
        {PngThumbnail, png.substr(0, 3), "shorter than the size header"},
        {PngThumbnail, png.substr(0, 4), "the size header alone"},
        {7, png, "a kind no Part makes"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Preview({"\\p.png", false, PngThumbnail, SolidPng(8, 8)});
        ASSERT_NE(previewState.picture.dib, nullptr);
        Preview({"\\bad", false, c.kind, c.attachment});
        EXPECT_EQ(previewState.picture.dib, nullptr);
        EXPECT_EQ(previewState.textWindow, nullptr);
        EXPECT_EQ(Label(), "");
        EXPECT_TRUE(PaneShows(RECT{0, 0, 0, 0}, Red));
    }

    Preview({"\\open.txt", false, TextHead, "no terminator"});
    ASSERT_TRUE(IsWindow(previewState.textWindow));
    char shown[64];
    GetWindowTextA(previewState.textWindow, shown, sizeof shown);
    EXPECT_EQ(std::string(shown), "no terminator");
}

TEST_F(PreviewPane, MainWindowPaintDrawsTheKeptPictureAgain)
{
    ResizePane(150, 100);
    Preview({"\\p.png", false, PngThumbnail, SolidPng(150, 100)});
    // Something else drew over the pane; the window's next paint brings the picture back.
    HDC dc = GetDC(area);
    HBRUSH black = CreateSolidBrush(RGB(0, 0, 0));
    RECT all{0, 0, 150, 100};
    EXPECT_NE(FillRect(dc, &all, black), 0);
    DeleteObject(black);
    ReleaseDC(area, dc);
    ASSERT_TRUE(PaneShows(all, 0x000000));
    Repaint();
    EXPECT_TRUE(PaneShows(all, Red));
    EXPECT_EQ(Label(), "150 x 100");
}

TEST_F(PreviewPane, RepaintUnderATextHeadDrawsNothingAndKeepsTheLabelEmpty)
{
    ResizePane(150, 100);
    Preview({"\\p.png", false, PngThumbnail, SolidPng(150, 100)});
    Preview({"\\t.txt", false, TextHead, Head});
    ASSERT_TRUE(IsWindow(previewState.textWindow));
    SetDlgItemTextA(dialog, PreviewLabelId, "stale");
    Repaint();
    EXPECT_EQ(Label(), "");
    // The area under the text window still holds what was last drawn there: no fill, no picture.
    EXPECT_TRUE(PaneShows(RECT{0, 0, 150, 100}, Red));
    EXPECT_TRUE(IsWindowVisible(previewState.textWindow));
}

// The drawing and window calls of the pane refuse what they cannot draw on or do not know,
// and say why; nothing crashes.
TEST_F(PreviewPane, DrawingAndWindowCallsRefuseWhatTheyCannotUse)
{
    HBRUSH brush = CreateSolidBrush(RGB(1, 2, 3));
    RECT small{0, 0, 10, 10};
    HWND tree = GetDlgItem(dialog, 1008);
    HDC treeDc = GetDC(tree);
    ASSERT_NE(treeDc, nullptr);
    EXPECT_EQ(FillRect(treeDc, &small, brush), 0) << "a tree view has no surface to draw on";
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NOT_SUPPORTED));
    EXPECT_EQ(ReleaseDC(tree, treeDc), 1);

    HDC dc = GetDC(area);
    EXPECT_EQ(FillRect(dc, &small, reinterpret_cast<HBRUSH>(uintptr_t(COLOR_BTNFACE + 1))), 0);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
    RECT empty{5, 5, 5, 9};
    EXPECT_NE(FillRect(dc, &empty, brush), 0);
    RECT everything{INT_MIN, INT_MIN, INT_MAX, INT_MAX};
    EXPECT_NE(FillRect(dc, &everything, brush), 0);
    EXPECT_EQ(ReleaseDC(area, dc), 1);
    RECT client;
    GetClientRect(area, &client);
    EXPECT_TRUE(PaneShows(client, 0x010203)) << "clipped to the surface";
    EXPECT_TRUE(DeleteObject(brush));
    EXPECT_FALSE(DeleteObject(brush));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
    EXPECT_TRUE(DeleteObject(GetStockObject(DEFAULT_GUI_FONT))) << "harmless for a stock object";
    EXPECT_EQ(GetStockObject(0), nullptr) << "WHITE_BRUSH is not kept";
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NOT_SUPPORTED));

    struct Case {
        const char* className;
        DWORD style;
        HWND parent;
        DWORD error;
    } refused[] = {
        {"button", WS_CHILD, dialog, ERROR_CANNOT_FIND_WND_CLASS},
        {nullptr, WS_CHILD, dialog, ERROR_CANNOT_FIND_WND_CLASS},
        {"EDIT", WS_POPUP, dialog, ERROR_NOT_SUPPORTED},
        {"edit", WS_CHILD, nullptr, ERROR_NOT_SUPPORTED},
        {"edit", WS_CHILD, area, ERROR_NOT_SUPPORTED},
        {"edit", WS_CHILD, reinterpret_cast<HWND>(uintptr_t(0x1234)), ERROR_INVALID_WINDOW_HANDLE},
    };
    for (const Case& c : refused) {
        SetLastError(0);
        EXPECT_EQ(CreateWindowExA(0, c.className, "", c.style, 0, 0, 10, 10, c.parent, nullptr, nullptr, nullptr), nullptr);
        EXPECT_EQ(GetLastError(), c.error) << (c.className ? c.className : "null");
    }
}

}  // namespace
