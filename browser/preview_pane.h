// The preview pane under the directory tree of the main window: the thumbnail of the
// selected file fitted into the pane (1009) with the picture's full size in the label
// (1027), or its text head in a read-only text window laid over the pane's frame (1030).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "listing/work_file.h"
#include "picture/image_decoding.h"
#include "platform/win32.h"
#include "resources/control_ids.h"

constexpr int PreviewFrameId = IDC_MAIN_PREVIEW_FRAME;
constexpr int PreviewAreaId = IDC_MAIN_PREVIEW_AREA;
constexpr int PreviewLabelId = IDC_MAIN_PREVIEW_LABEL;

// What the pane shows; at most one of picture and textWindow is there.
struct PreviewState {
    DecodedPicture picture;     // the decoded thumbnail, or none (dib null)
    int fullWidth = 0;          // the picture's size before shrinking, from the attachment
    int fullHeight = 0;
    HWND textWindow = nullptr;  // the text-head window, or none
};
extern PreviewState previewState;

// Replaces what the pane shows with the attachment of the record (a thumbnail or a text
// head), or empties it for none or a record without attachment. Does not repaint: call
// PaintPreview next. The pane keeps nothing of the record.
void ShowPreview(HWND dialog, const FileRecord* record);
// Draws the pane: the picture fitted and centred on the button face colour, with its full
// size "%d x %d" in the label; an empty label and nothing drawn under a text window.
void PaintPreview(HWND dialog);
// Frees the picture, if any; the text window is left to ShowPreview and to the dialog.
void ReleasePreview();
// Sets the label 1027 to the text, or to "" for none.
void SetSizeLabel(HWND dialog, const char* text);
// Moves a window of the dialog over the pane's frame 1030, at the frame's size.
void PlaceOverFrame(HWND dialog, HWND window);

// A stored text head (without its terminating zero) as UTF-16 for showing, its
// code page told by its content: a byte order mark (UTF-8, UTF-16 LE or BE) decides and is
// not shown; else bytes that are valid UTF-8 are UTF-8; anything else is CP932. A character
// that the head's end cuts short is left out, and the text ends at a zero.
std::u16string TextHeadToUnicode(const uint8_t* bytes, size_t length);
