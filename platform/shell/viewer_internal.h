// Shared inside platform/ only: what ShellExecuteA (shell_qt.cpp) uses of the text viewer's
// side (viewer_qt.cpp): the UTF-8 copy of a text, the watched opener, our own text window.
#pragma once

#include <functional>
#include <string>

#include <QStringList>

// An opener that ends with a failure within this time failed to open the document.
constexpr int ViewerFailureWindowMs = 2000;

// Whether the document at this absolute POSIX path is a text (a name ending in ".txt", any case).
bool IsTextDocument(const std::string& posixPath);

struct ViewerCopy {
    std::string path;  // POSIX path of the copy
    std::string text;  // its UTF-8 text
};
// Writes the UTF-8 copy (TextToViewerUtf8) of the text document at posixPath, under the same
// name, into a folder of this process alone, replacing an older copy. False when the
// document cannot be read or the copy cannot be written.
bool WriteViewerCopy(const std::string& posixPath, ViewerCopy* copy);

// Starts program with arguments, not waiting for its end; onFailure (when given) runs in the
// event loop if it ends with a failure (a non-zero exit or a crash) within
// ViewerFailureWindowMs. False when it cannot be started at all.
bool StartDocumentOpener(const QString& program, const QStringList& arguments, std::function<void()> onFailure);

// Shows the UTF-8 text read-only in our own text window (one window, reused), captioned
// with title (UTF-8); Esc and its button close it.
void ShowViewerWindow(const std::string& title, const std::string& utf8Text);
// Closes and forgets the text window, if one is open (used by the reset too).
void CloseViewerWindow();
