// The preview pane: decodes the thumbnail of the selected file once per selection and
// stretches the kept picture into the pane on every paint; shows a text head in an edit
// window of its own laid over the pane.
#include "browser/preview_pane.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "picture/thumbnail.h"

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

namespace {

// bytes converted from a code page of MultiByteToWideChar; an empty text for bytes that are
// not text of it (when flags holds MB_ERR_INVALID_CHARS).
std::u16string Widened(UINT codePage, DWORD flags, const uint8_t* bytes, size_t length)
{
    const char* text = reinterpret_cast<const char*>(bytes);
    int count = length ? MultiByteToWideChar(codePage, flags, text, static_cast<int>(length), nullptr, 0) : 0;
    std::u16string wide(static_cast<size_t>(count), u'\0');
    if (count > 0)
        MultiByteToWideChar(codePage, flags, text, static_cast<int>(length), wide.data(), count);
    return wide;
}

// The length of UTF-8 bytes without a sequence their end cuts short: a lead byte with fewer
// continuation bytes (10xxxxxx) after it than it announces.
size_t WithoutCutUtf8(const uint8_t* bytes, size_t length)
{
    size_t start = length;
    while (start > 0 && length - start < 3 && (bytes[start - 1] & 0xC0) == 0x80)
        --start;
    if (start == 0)
        return length;
    uint8_t lead = bytes[start - 1];
    size_t announced = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : 2;
    return lead >= 0xC2 && lead <= 0xF4 && length - (start - 1) < announced ? start - 1 : length;
}

// The length of CP932 bytes without a lead byte whose trail byte the end cut off.
size_t WithoutCutCp932(const uint8_t* bytes, size_t length)
{
    size_t i = 0;
    while (i < length) {
        bool lead = (bytes[i] >= 0x81 && bytes[i] <= 0x9F) || (bytes[i] >= 0xE0 && bytes[i] <= 0xFC);
        if (lead && i + 1 == length)
            return i;
        i += lead ? 2 : 1;
    }
    return length;
}

// UTF-16 units of either byte order; an odd last byte and a high surrogate cut from its low
// one are left out, and the text ends at a zero unit.
std::u16string Utf16Units(const uint8_t* bytes, size_t length, bool bigEndian)
{
    std::u16string units;
    for (size_t i = 0; i + 1 < length; i += 2) {
        char16_t unit = bigEndian ? static_cast<char16_t>(bytes[i] << 8 | bytes[i + 1])
                                  : static_cast<char16_t>(bytes[i + 1] << 8 | bytes[i]);
        if (unit == 0)
            break;
        units.push_back(unit);
    }
    if (!units.empty() && units.back() >= 0xD800 && units.back() < 0xDC00)
        units.pop_back();
    return units;
}

}  // namespace

std::u16string TextHeadToUnicode(const uint8_t* bytes, size_t length)
{
    if (length >= 2 && ((bytes[0] == 0xFF && bytes[1] == 0xFE) || (bytes[0] == 0xFE && bytes[1] == 0xFF)))
        return Utf16Units(bytes + 2, length - 2, bytes[0] == 0xFE);
    if (const void* zero = std::memchr(bytes, 0, length))
        length = static_cast<size_t>(static_cast<const uint8_t*>(zero) - bytes);
    if (length >= 3 && bytes[0] == 0xEF && bytes[1] == 0xBB && bytes[2] == 0xBF)
        return Widened(CP_UTF8, 0, bytes + 3, WithoutCutUtf8(bytes + 3, length - 3));
    const size_t uncut = WithoutCutUtf8(bytes, length);
    std::u16string text = Widened(CP_UTF8, MB_ERR_INVALID_CHARS, bytes, uncut);
    if (!text.empty() || uncut == 0)
        return text;
    return Widened(932, 0, bytes, WithoutCutCp932(bytes, length));
}
