// The preview pane: decodes the thumbnail of the selected file once per selection and
// stretches the kept picture into the pane on every paint; shows a text head in an edit
// window of its own laid over the pane.
#include "browser/preview_pane.h"

#include <cstdio>
#include <string>

#include "picture/thumbnail.h"
#include "registration/text_head.h"

PreviewState previewState;

namespace {

// The text window, if it is there and still the dialog's: a window the dialog took with
// it when it was destroyed counts as none.
HWND TextWindowOf(HWND dialog)
{
    HWND window = previewState.textWindow;
    return window && IsWindow(window) && GetParent(window) == dialog ? window : nullptr;
}

void RemoveTextWindow()
{
    if (previewState.textWindow && IsWindow(previewState.textWindow))
        DestroyWindow(previewState.textWindow);
    previewState.textWindow = nullptr;
}

// format: ThumbnailAttachment (picture/thumbnail.h): full width and height as 16-bit words,
// then the stored JPEG or PNG stream. Decoded within the 150 x 150 box it was made for, so a
// damaged listing claiming a huge picture costs no more than a thumbnail.
void ShowThumbnail(HWND dialog, const FileRecord& record)
{
    if (record.attachmentLength <= ThumbnailHeaderSize)
        return;
    const uint8_t* bytes = record.attachment;
    PictureSource stream = PictureSource::Memory(bytes + ThumbnailHeaderSize,
                                                 static_cast<size_t>(record.attachmentLength - ThumbnailHeaderSize));
    DecodedPicture picture;
    bool decoded = record.attachmentKind == JpegThumbnail
                       ? DecodeJpeg(dialog, stream, &picture, DecodeFit{ThumbnailMaxWidth, ThumbnailMaxHeight})
                       : DecodePng(dialog, stream, &picture);
    if (!decoded || picture.width <= 0 || picture.height <= 0)
        return;
    previewState.picture = static_cast<DecodedPicture&&>(picture);
    previewState.fullWidth = bytes[0] | bytes[1] << 8;
    previewState.fullHeight = bytes[2] | bytes[3] << 8;
}

// The text window: a read-only edit, scrollable both ways, in the interface font, over the
// pane's frame. The text is the head without its terminating zero, in the code page its
// content tells (a text file on a Linux disc is mostly UTF-8); a head that lacks the zero
// (a damaged listing) is taken to its end, never read beyond it.
void ShowTextHead(HWND dialog, const FileRecord& record)
{
    HWND window = CreateWindowExA(WS_EX_STATICEDGE, "edit", "",
                                  WS_CHILD | WS_VISIBLE | WS_VSCROLL | WS_HSCROLL | ES_READONLY |
                                      ES_AUTOVSCROLL | ES_MULTILINE,
                                  0, 0, 0, 0, dialog, nullptr, nullptr, nullptr);
    if (!window)
        return;
    previewState.textWindow = window;
    SendMessageA(window, WM_SETFONT, reinterpret_cast<WPARAM>(GetStockObject(DEFAULT_GUI_FONT)), MAKELPARAM(TRUE, 0));
    PlaceOverFrame(dialog, window);
    size_t length = static_cast<size_t>(record.attachmentLength);
    if (record.attachment[length - 1] == 0)
        --length;
    SetWindowTextW(window, TextHeadToUnicode(record.attachment, length).c_str());
}

// The rectangle a w x h picture is drawn in inside a W x H pane: as large as the pane
// allows with its proportions kept, centred across the other way. A picture far wider or
// taller than the pane keeps a line of one pixel rather than vanishing.
RECT FitPicture(int w, int h, int paneWidth, int paneHeight)
{
    RECT fit{0, 0, paneWidth, paneHeight};
    if (static_cast<double>(w) / h > static_cast<double>(paneWidth) / paneHeight) {
        int drawn = static_cast<int>(static_cast<int64_t>(h) * paneWidth / w);
        if (drawn < 1)
            drawn = 1;
        fit.top = (paneHeight - drawn) / 2;
        fit.bottom = fit.top + drawn;
    } else {
        int drawn = static_cast<int>(static_cast<int64_t>(w) * paneHeight / h);
        if (drawn < 1)
            drawn = 1;
        fit.left = (paneWidth - drawn) / 2;
        fit.right = fit.left + drawn;
    }
    return fit;
}

}  // namespace

void ShowPreview(HWND dialog, const FileRecord* record)
{
    ReleasePreview();
    RemoveTextWindow();
    if (!record || record->attachmentLength <= 0 || !record->attachment)
        return;
    switch (record->attachmentKind) {
    case JpegThumbnail:
    case PngThumbnail:
        ShowThumbnail(dialog, *record);
        break;
    case TextHead:
        ShowTextHead(dialog, *record);
        break;
    default:
        break;  // a kind of no known attachment: the pane stays empty
    }
}

void PaintPreview(HWND dialog)
{
    if (TextWindowOf(dialog)) {
        SetSizeLabel(dialog, nullptr);
        return;
    }
    HWND area = GetDlgItem(dialog, PreviewAreaId);
    HDC dc = area ? GetDC(area) : nullptr;
    if (!dc)
        return;
    RECT client{};
    GetClientRect(area, &client);
    HBRUSH face = CreateSolidBrush(GetSysColor(COLOR_BTNFACE));
    FillRect(dc, &client, face);
    DeleteObject(face);

    const DecodedPicture& picture = previewState.picture;
    if (!picture.dib || client.right <= 0 || client.bottom <= 0) {
        SetSizeLabel(dialog, nullptr);
        ReleaseDC(area, dc);
        return;
    }
    RECT fit = FitPicture(picture.width, picture.height, client.right, client.bottom);
    char label[32];
    std::snprintf(label, sizeof label, "%d x %d", previewState.fullWidth, previewState.fullHeight);
    SetSizeLabel(dialog, label);
    SetStretchBltMode(dc, COLORONCOLOR);
    StretchDIBits(dc, fit.left, fit.top, fit.right - fit.left, fit.bottom - fit.top, 0, 0, picture.width,
                  picture.height, picture.bits, reinterpret_cast<const BITMAPINFO*>(picture.dib), DIB_RGB_COLORS,
                  SRCCOPY);
    ReleaseDC(area, dc);
}

void ReleasePreview()
{
    FreePicture(previewState.picture);
}

void SetSizeLabel(HWND dialog, const char* text)
{
    SetDlgItemTextA(dialog, PreviewLabelId, text ? text : "");
}

void PlaceOverFrame(HWND dialog, HWND window)
{
    RECT frame{};
    RECT corner{};
    if (!GetWindowRect(GetDlgItem(dialog, PreviewFrameId), &frame) || !GetWindowRect(dialog, &corner))
        return;
    // From the dialog's window corner to its client corner: half the frame and borders
    // across, the same and the caption down.
    corner.left += (GetSystemMetrics(SM_CXFRAME) + 2 * GetSystemMetrics(SM_CYBORDER)) / 2;
    corner.top += (GetSystemMetrics(SM_CXFRAME) + 2 * GetSystemMetrics(SM_CXBORDER)) / 2 + GetSystemMetrics(SM_CYCAPTION);
    MoveWindow(window, frame.left - corner.left, frame.top - corner.top, frame.right - frame.left,
               frame.bottom - frame.top, TRUE);
}
