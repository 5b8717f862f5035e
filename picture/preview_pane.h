// The preview pane beside the file list: the thumbnail or text head of the selected file.
#pragma once

// Releases what the preview holds (its picture); called when the main window closes.
void ReleasePreview();
