// The registration dialog TOUROKU_DLG: title, media type, the thumbnail and text-head
// settings and the drive to read. It only moves data between its controls, the entry, the
// settings and lastReadPath; the reading is done by its caller.
#include "registration/registration.h"

#include <climits>
#include <cstdio>
#include <string>

#include "base/progress.h"
#include "base/settings.h"
#include "resources/control_ids.h"

char lastReadPath[MAX_PATH];
int16_t lastMediaType = CdRom;

namespace {

const int TitleId = IDC_REG_TITLE;
const int ThumbnailsId = IDC_REG_THUMBNAILS;
const int DriveId = IDC_REG_DRIVE;
const int BrowseId = IDC_REG_BROWSE;
const int TextHeadsId = IDC_REG_TEXT_HEADS;
const int TextHeadBytesId = IDC_REG_TEXT_HEAD_BYTES;

// The radio buttons of the media types, in the dialog's order (DVD comes before Floppy).
struct MediaButton {
    int id;
    int16_t type;
};
const MediaButton MediaButtons[] = {{IDC_REG_CDROM, CdRom}, {IDC_REG_MO, Mo}, {IDC_REG_ZIP, Zip}, {IDC_REG_DVD, Dvd}, {IDC_REG_FLOPPY, Floppy}};

DiscEntry& EntryOf(HWND dialog)
{
    return *reinterpret_cast<DiscEntry*>(GetWindowLongPtrA(dialog, DWLP_USER));
}

bool Checked(HWND dialog, int id)
{
    return IsDlgButtonChecked(dialog, id) == BST_CHECKED;
}

std::string ControlText(HWND dialog, int id)
{
    HWND control = GetDlgItem(dialog, id);
    int length = GetWindowTextLengthA(control);
    if (length <= 0)
        return std::string();
    std::string text(static_cast<size_t>(length) + 1, '\0');
    int copied = GetWindowTextA(control, text.data(), length + 1);
    text.resize(copied > 0 ? static_cast<size_t>(copied) : 0);
    return text;
}

// The leading decimal digits of the box's first 39 characters, 0 without any; a number
// beyond the 32-bit range stays at its largest value.
int LeadingNumber(HWND dialog, int id)
{
    char text[40] = {};
    GetDlgItemTextA(dialog, id, text, sizeof text);
    long long value = 0;
    for (const char* c = text; *c >= '0' && *c <= '9'; ++c) {
        value = value * 10 + (*c - '0');
        if (value > INT_MAX)
            return INT_MAX;
    }
    return static_cast<int>(value);
}

// A text-head size beyond MaxTextHeadBytes is refused with a word while text heads are to be
// taken, so the user can correct it; with them off it is cut down silently.
bool TextHeadBytesAccepted(HWND dialog)
{
    if (settings.textHeadBytes <= MaxTextHeadBytes)
        return true;
    if (settings.captureTextHeads != 1) {
        settings.textHeadBytes = MaxTextHeadBytes;
        return true;
    }
    char text[96];
    std::snprintf(text, sizeof text, "テキスト先頭取得のバイト数は %d 以下にしてください。", MaxTextHeadBytes);
    ShowWarning(dialog, text);
    SetFocus(GetDlgItem(dialog, TextHeadBytesId));
    return false;
}

void OnCommand(HWND dialog, int id)
{
    DiscEntry& entry = EntryOf(dialog);
    switch (id) {
    case TitleId:
        entry.title = ControlText(dialog, TitleId);
        return;
    case ThumbnailsId:
        settings.makeThumbnails = Checked(dialog, ThumbnailsId) ? 1 : 0;
        return;
    case TextHeadsId:
        settings.captureTextHeads = Checked(dialog, TextHeadsId) ? 1 : 0;
        EnableWindow(GetDlgItem(dialog, TextHeadBytesId), settings.captureTextHeads == 1);
        return;
    case TextHeadBytesId:
        settings.textHeadBytes = LeadingNumber(dialog, TextHeadBytesId);
        return;
    case DriveId:
        GetDlgItemTextA(dialog, DriveId, lastReadPath, sizeof lastReadPath);
        UseBackslashSeparators(lastReadPath);
        EnableWindow(GetDlgItem(dialog, IDOK), lastReadPath[0] != 0);
        return;
    case BrowseId:
        if (ChooseFolder(dialog, lastReadPath))
            SetDlgItemTextA(dialog, DriveId, chosenFolder);
        return;
    case IDOK:
        if (!TextHeadBytesAccepted(dialog))
            return;
        EndDialog(dialog, IDOK);
        return;
    case IDCANCEL:
        entry.title.clear();
        EndDialog(dialog, IDCANCEL);
        return;
    default:
        for (const MediaButton& button : MediaButtons) {
            if (button.id == id && Checked(dialog, id)) {
                entry.mediaType = button.type;
                lastMediaType = button.type;
            }
        }
        return;
    }
}

void InitDialog(HWND dialog, DiscEntry& entry)
{
    SetWindowLongPtrA(dialog, DWLP_USER, reinterpret_cast<LONG_PTR>(&entry));
    const bool update = !entry.listingFile.empty();
    if (!update)
        entry.mediaType = lastMediaType;
    for (const MediaButton& button : MediaButtons)
        CheckDlgButton(dialog, button.id, button.type == entry.mediaType ? BST_CHECKED : BST_UNCHECKED);
    CheckDlgButton(dialog, ThumbnailsId, settings.makeThumbnails == 1 ? BST_CHECKED : BST_UNCHECKED);
    CheckDlgButton(dialog, TextHeadsId, settings.captureTextHeads == 1 ? BST_CHECKED : BST_UNCHECKED);
    EnableWindow(GetDlgItem(dialog, TextHeadBytesId), settings.captureTextHeads == 1);
    // The mode decides the caption, not the title: a registered disc may have an empty one.
    if (update)
        SetWindowTextA(dialog, "内容更新");
    // Setting an edit's text sends its EN_CHANGE, so the entry's title, lastReadPath and OK
    // follow the boxes from here on. A text equal to the box's (both empty) changes nothing
    // and may send none, so the two boxes are read once more here.
    std::string title = entry.title;
    SetDlgItemTextA(dialog, TitleId, title.c_str());
    std::string drive = lastReadPath;
    SetDlgItemTextA(dialog, DriveId, drive.c_str());
    OnCommand(dialog, TitleId);
    OnCommand(dialog, DriveId);
    char bytes[16];
    std::snprintf(bytes, sizeof bytes, "%d", settings.textHeadBytes);
    SetDlgItemTextA(dialog, TextHeadBytesId, bytes);
}

INT_PTR CALLBACK RegistrationDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_INITDIALOG:
        InitDialog(dialog, *reinterpret_cast<DiscEntry*>(lParam));
        return TRUE;
    case WM_COMMAND:
        // Every command of a control counts, whatever its notification code.
        if (GetWindowLongPtrA(dialog, DWLP_USER))
            OnCommand(dialog, LOWORD(wParam));
        return TRUE;
    default:
        return FALSE;
    }
}

}  // namespace

INT_PTR RegistrationDialog(HWND owner, DiscEntry& entry)
{
    return DialogBoxParamA(nullptr, "TOUROKU_DLG", owner, RegistrationDialogProc,
                           reinterpret_cast<LPARAM>(&entry));
}
