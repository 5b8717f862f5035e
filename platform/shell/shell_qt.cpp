// The shell calls over Qt: message boxes, the beep, the folder chooser, opening documents
// with xdg-open, and the help window.
#include <QApplication>
#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>
#include <QPointer>
#include <QProcess>
#include <QPushButton>
#include <QSplitter>
#include <QStandardPaths>
#include <QTextBrowser>
#include <QUrl>
#include <QVBoxLayout>

#include <pwd.h>
#include <unistd.h>

#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "platform/text/codepage.h"
#include "platform/files/paths_internal.h"
#include "platform/windows/qt_internal.h"
#include "platform/shell/shell_internal.h"
#include "platform/shell/viewer_internal.h"
#include "platform/win32.h"

namespace {

// Program text as shown: CP932 decoded, the escaped names as their real characters.
QString FromCp932(const char* text) { return text ? QString::fromStdU16String(ListedCp932ToUtf16(text)) : QString(); }

std::string Given(const char* text) { return text ? std::string(text) : std::string(); }

// Copies a CP932 text into a buffer of size bytes, cut before a character that would not
// fit whole, always terminated.
void CopyCp932(const std::string& text, char* buffer, size_t size)
{
    size_t length = 0;
    while (length < text.size()) {
        const unsigned char byte = static_cast<unsigned char>(text[length]);
        const bool lead = IsCp932LeadByte(byte);
        const size_t step = lead && length + 1 < text.size() ? 2 : 1;
        if (length + step > size - 1) break;
        length += step;
    }
    std::memcpy(buffer, text.data(), length);
    buffer[length] = '\0';
}

// Resolves an owner handle: true with the widget (null for no owner), false for an
// unknown handle.
bool OwnerWidget(HWND owner, QWidget** widget)
{
    *widget = nullptr;
    if (!owner) return true;
    *widget = WidgetFromHwnd(owner);
    return *widget != nullptr;
}

} // namespace

// ---- Message boxes ----

int WINAPI MessageBoxA(HWND owner, LPCSTR text, LPCSTR caption, UINT type)
{
    const UINT knownBits = 0x000Fu | 0x00F0u | 0x0F00u | MB_SYSTEMMODAL | MB_TASKMODAL;
    const UINT buttonSet = type & 0x000Fu;
    const UINT icon = type & 0x00F0u;
    if ((type & ~knownBits) || icon > MB_ICONINFORMATION ||
        (buttonSet != MB_OK && buttonSet != MB_OKCANCEL && buttonSet != MB_YESNOCANCEL &&
         buttonSet != MB_YESNO)) {
        SetLastError(ERROR_NOT_SUPPORTED);
        return 0;
    }
    struct Button {
        int id;
        const char16_t* label;
    };
    std::vector<Button> buttons;
    switch (buttonSet) {
    case MB_OK: buttons = {{IDOK, u"OK"}}; break;
    case MB_OKCANCEL: buttons = {{IDOK, u"OK"}, {IDCANCEL, u"キャンセル"}}; break;
    case MB_YESNOCANCEL: buttons = {{IDYES, u"はい"}, {IDNO, u"いいえ"}, {IDCANCEL, u"キャンセル"}}; break;
    default: buttons = {{IDYES, u"はい"}, {IDNO, u"いいえ"}}; break;
    }
    const size_t defaultIndex = (type & 0x0F00u) >> 8;
    const int defaultId = buttons[defaultIndex < buttons.size() ? defaultIndex : 0].id;
    // Esc and the close box: Cancel where there is one, OK for a lone OK, else nothing.
    int escapeId = 0;
    if (buttonSet == MB_OK) escapeId = IDOK;
    if (buttonSet == MB_OKCANCEL || buttonSet == MB_YESNOCANCEL) escapeId = IDCANCEL;

    QWidget* parent = nullptr;
    if (!OwnerWidget(owner, &parent)) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return 0;
    }
    if (int answer = 0; AutomatedMessageBox(caption, text, type, defaultId, &answer)) return answer;

    EnsureQtApplication();
    QMessageBox box(parent);
    box.setWindowTitle(caption ? FromCp932(caption) : QStringLiteral("エラー"));
    // Win32 breaks lines at CR, LF or CR LF; the label knows LF only.
    QString body = FromCp932(text);
    body.replace(QStringLiteral("\r\n"), QStringLiteral("\n")).replace(u'\r', u'\n');
    box.setTextFormat(Qt::PlainText);
    box.setText(body);
    switch (icon) {
    case MB_ICONHAND: box.setIcon(QMessageBox::Critical); break;
    case MB_ICONQUESTION: box.setIcon(QMessageBox::Question); break;
    case MB_ICONEXCLAMATION: box.setIcon(QMessageBox::Warning); break;
    case MB_ICONINFORMATION: box.setIcon(QMessageBox::Information); break;
    default: break;
    }
    // One role for all buttons keeps them in Win32's order and stops Qt from choosing an
    // escape button of its own (it would take "いいえ" in a Yes/No box).
    std::vector<std::pair<QPushButton*, int>> made;
    for (const Button& button : buttons) {
        QPushButton* pushButton = box.addButton(QString::fromUtf16(button.label), QMessageBox::ActionRole);
        made.emplace_back(pushButton, button.id);
        if (button.id == defaultId) box.setDefaultButton(pushButton);
        if (button.id == escapeId) box.setEscapeButton(pushButton);
    }
    if (auto* buttonBox = box.findChild<QDialogButtonBox*>()) buttonBox->setCenterButtons(true);
    if (!escapeId) box.setWindowFlag(Qt::WindowCloseButtonHint, false);
    box.exec();
    QAbstractButton* clicked = box.clickedButton();
    for (const auto& [pushButton, id] : made) {
        if (pushButton == clicked) return id;
    }
    return escapeId ? escapeId : defaultId; // closed by other means than the user
}

BOOL WINAPI MessageBeep(UINT)
{
    if (!AutomatedBeep()) {
        EnsureQtApplication();
        QApplication::beep();
    }
    return TRUE;
}

// ---- The folder chooser ----

// An item handed out by SHBrowseForFolderA: a folder of the file system or a virtual one.
struct ITEMIDLIST {
    bool virtualFolder = false;
    std::string win32Path; // the program's form, CP932
};

namespace {

std::set<const ITEMIDLIST*>& LiveItems()
{
    static std::set<const ITEMIDLIST*> items;
    return items;
}

PIDLIST_ABSOLUTE MakeItem(bool virtualFolder, const std::string& win32Path)
{
    auto* item = new ITEMIDLIST{virtualFolder, win32Path};
    LiveItems().insert(item);
    return item;
}

// The folders where the desktop mounts removable media, in the order they are looked for:
// udisks mounts a volume under /media/USER (Debian) or /run/media/USER, the file system
// table's drives lie under /media.
std::vector<std::string> RemovableMediaFolders()
{
    if (!RemovableMediaFoldersForTests().empty()) return RemovableMediaFoldersForTests();
    std::vector<std::string> folders;
    if (const passwd* user = getpwuid(getuid())) {
        folders.push_back(std::string("/media/") + user->pw_name);
        folders.push_back(std::string("/run/media/") + user->pw_name);
    }
    folders.push_back("/media");
    return folders;
}

// The first folder of removable media that exists, or "".
QString RemovableMediaFolder()
{
    for (const std::string& folder : RemovableMediaFolders()) {
        const QString path = QString::fromStdString(folder);
        if (QFileInfo(path).isDir()) return QDir::cleanPath(path);
    }
    return QString();
}

// The volumes in the folder of removable media, by name.
QStringList VolumesIn(const QString& mediaFolder)
{
    QStringList volumes;
    if (mediaFolder.isEmpty()) return volumes;
    const QDir folder(mediaFolder);
    for (const QString& name : folder.entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name))
        volumes << folder.filePath(name);
    return volumes;
}

// The folder a BFFM_SETSELECTIONA path opens the chooser at: the path's nearest folder that
// exists, not the root unless the path is the root; "" when there is none.
QString NearestFolder(const std::string& posixPath)
{
    if (posixPath.empty()) return QString();
    QString folder = QDir::cleanPath(QString::fromStdString(posixPath));
    const bool root = folder == QStringLiteral("/");
    while (!QFileInfo(folder).isDir()) {
        if (folder == QStringLiteral("/")) return QString();
        folder = QFileInfo(folder).path();
    }
    return folder == QStringLiteral("/") && !root ? QString() : folder;
}

// The chooser whose callback is running, and the handle that stands for its window there.
struct OpenChooser {
    QString startFolder;
};
OpenChooser* openChooser = nullptr;

HWND ChooserWindow()
{
    static char stands;
    return reinterpret_cast<HWND>(&stands);
}

// Qt's own file dialog, whatever the desktop offers: it is the one that speaks Japanese
// with Qt's translation and lists the removable volumes in its side bar.
QString RunChooserDialog(QWidget* parent, const QString& title, const QString& start, const QString& mediaFolder,
                         const QStringList& volumes)
{
    EnsureQtApplication();
    QFileDialog dialog(parent, title, start);
    dialog.setFileMode(QFileDialog::Directory);
    dialog.setOptions(QFileDialog::ShowDirsOnly | QFileDialog::DontUseNativeDialog);
    // Names only, as the Win32 chooser shows its folders: no columns of types and dates.
    dialog.setViewMode(QFileDialog::List);
    QList<QUrl> places;
    if (!mediaFolder.isEmpty()) places << QUrl::fromLocalFile(mediaFolder);
    for (const QString& volume : volumes) places << QUrl::fromLocalFile(volume);
    places << QUrl::fromLocalFile(QDir::homePath()) << QUrl::fromLocalFile(QStringLiteral("/"));
    dialog.setSidebarUrls(places);
    // A side bar wide enough for a volume's name beside the folders.
    dialog.resize(640, 420);
    if (auto* splitter = dialog.findChild<QSplitter*>()) splitter->setSizes({180, 460});
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return QString();
    return dialog.selectedFiles().first();
}

} // namespace

bool FolderChooserMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam, LRESULT* answer)
{
    if (!openChooser || window != ChooserWindow() || message != BFFM_SETSELECTIONA) return false;
    *answer = 0;
    std::string posixPath;
    if (wParam) {
        if (lParam) posixPath = Win32PathToPosix(reinterpret_cast<const char*>(lParam));
    } else {
        const auto* item = reinterpret_cast<const ITEMIDLIST*>(lParam);
        if (item && LiveItems().count(item) && !item->virtualFolder) posixPath = Win32PathToPosix(item->win32Path.c_str());
    }
    const QString folder = NearestFolder(posixPath);
    if (!folder.isEmpty()) openChooser->startFolder = folder;
    SetLastError(ERROR_SUCCESS);
    return true;
}

PIDLIST_ABSOLUTE WINAPI SHBrowseForFolderA(LPBROWSEINFOA info)
{
    if (!info) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    if (info->pidlRoot || (info->ulFlags & ~BIF_RETURNONLYFSDIRS)) {
        SetLastError(ERROR_NOT_SUPPORTED);
        return nullptr;
    }
    QWidget* parent = nullptr;
    if (!OwnerWidget(info->hwndOwner, &parent)) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return nullptr;
    }
    info->iImage = 0;
    const QString mediaFolder = RemovableMediaFolder();
    OpenChooser chooser{mediaFolder.isEmpty() ? QDir::homePath() : mediaFolder};
    if (info->lpfn) {
        openChooser = &chooser;
        info->lpfn(ChooserWindow(), BFFM_INITIALIZED, 0, info->lParam);
        openChooser = nullptr;
    }
    const QStringList volumes = VolumesIn(mediaFolder);
    FolderChoice choice;
    if (!AutomatedFolderChooser(info->lpszTitle, info->ulFlags, chooser.startFolder, volumes, &choice)) {
        const QString title = info->lpszTitle ? FromCp932(info->lpszTitle) : QStringLiteral("フォルダーの参照");
        const QString chosen = RunChooserDialog(parent, title, chooser.startFolder, mediaFolder, volumes);
        if (!chosen.isEmpty()) {
            choice.kind = FolderChoice::Path;
            choice.posixPath = chosen.toStdString();
        }
    }

    PIDLIST_ABSOLUTE item = nullptr;
    std::string displayName;
    switch (choice.kind) {
    case FolderChoice::Cancel:
        SetLastError(ERROR_SUCCESS);
        return nullptr;
    case FolderChoice::VirtualFolder: {
        const std::string name = choice.displayName.empty() ? "コンピューター" : choice.displayName;
        displayName = Utf8ToCp932(name);
        item = MakeItem(true, std::string());
        break;
    }
    case FolderChoice::Path: {
        const QString posixPath = QDir::cleanPath(QString::fromStdString(choice.posixPath));
        const QString name = QFileInfo(posixPath).fileName();
        displayName = Utf8ToCp932(name.isEmpty() ? posixPath.toStdString() : name.toStdString());
        item = MakeItem(false, PosixPathToWin32(posixPath.toStdString()));
        break;
    }
    }
    if (info->pszDisplayName) CopyCp932(displayName, info->pszDisplayName, MAX_PATH);
    return item;
}

BOOL WINAPI SHGetPathFromIDListA(PCIDLIST_ABSOLUTE item, LPSTR path)
{
    if (!path) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    path[0] = '\0';
    if (!item || !LiveItems().count(item)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    if (item->virtualFolder || item->win32Path.empty()) return FALSE;
    if (item->win32Path.size() >= MAX_PATH) {
        SetLastError(ERROR_FILENAME_EXCED_RANGE);
        return FALSE;
    }
    std::memcpy(path, item->win32Path.c_str(), item->win32Path.size() + 1);
    return TRUE;
}

void WINAPI CoTaskMemFree(LPVOID memory)
{
    if (!memory) return;
    auto* item = static_cast<ITEMIDLIST*>(memory);
    if (!LiveItems().erase(item)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return;
    }
    delete item;
}

// ---- The save-file chooser ----

namespace {

thread_local DWORD chooserError = 0;

struct SaveFilter {
    QString shown;          // "テキスト (*.txt)", as Qt's dialog shows and matches it
    QString extension;      // "txt" for a pattern "*.txt", else empty
};

// The filter pairs of lpstrFilter: a description with its patterns in Qt's form (a
// description that already ends with its patterns in parentheses keeps only its words).
std::vector<SaveFilter> SaveFilters(const char* pairs)
{
    std::vector<SaveFilter> filters;
    while (pairs && *pairs) {
        QString description = FromCp932(pairs);
        pairs += std::strlen(pairs) + 1;
        const QString patterns = FromCp932(pairs);
        pairs += std::strlen(pairs) + 1;
        const qsizetype open = description.lastIndexOf(u'(');
        if (description.endsWith(u')') && open > 0) description = description.left(open).trimmed();
        const QStringList list = patterns.split(u';', Qt::SkipEmptyParts);
        SaveFilter filter{description + QStringLiteral(" (") + list.join(u' ') + u')', QString()};
        if (list.size() == 1 && list[0].startsWith(QStringLiteral("*.")) && !list[0].mid(2).contains(u'*') &&
            !list[0].mid(2).contains(u'?'))
            filter.extension = list[0].mid(2);
        filters.push_back(filter);
    }
    return filters;
}

// The extension a name typed without one gets with the filter chosen.
QString SuffixFor(const std::vector<SaveFilter>& filters, int index, const char* defaultExtension)
{
    if (index >= 1 && static_cast<size_t>(index) <= filters.size() && !filters[index - 1].extension.isEmpty())
        return filters[index - 1].extension;
    return defaultExtension ? FromCp932(defaultExtension) : QString();
}

// Where the name starts in a CP932 path (after its last separator) and where its extension
// starts (after its last dot; 0 for none), walking whole characters so that the trail byte
// 0x5C of 表 is no separator.
void NameAndExtension(const std::string& path, size_t* name, size_t* extension)
{
    *name = 0;
    *extension = 0;
    for (size_t i = 0; i < path.size(); ++i) {
        const unsigned char byte = static_cast<unsigned char>(path[i]);
        if (IsCp932LeadByte(byte)) {
            ++i;
        } else if (byte == '\\' || byte == '/') {
            *name = i + 1;
            *extension = 0;
        } else if (byte == '.') {
            *extension = i + 1;
        }
    }
}

bool SaveFailed(DWORD error)
{
    chooserError = error;
    return false;
}

} // namespace

BOOL WINAPI GetSaveFileNameA(LPOPENFILENAMEA info)
{
    if (!info || info->lStructSize != sizeof(OPENFILENAMEA)) return SaveFailed(CDERR_STRUCTSIZE);
    if (!info->lpstrFile || info->nMaxFile == 0) return SaveFailed(CDERR_INITIALIZATION);
    const DWORD known = OFN_OVERWRITEPROMPT | OFN_HIDEREADONLY | OFN_NOCHANGEDIR | OFN_PATHMUSTEXIST;
    QWidget* parent = nullptr;
    if ((info->Flags & ~known) || info->hInstance || info->lpfnHook || info->lpTemplateName ||
        info->lpstrCustomFilter || info->nMaxCustFilter || !OwnerWidget(info->hwndOwner, &parent))
        return SaveFailed(CDERR_DIALOGFAILURE);
    const std::vector<SaveFilter> filters = SaveFilters(info->lpstrFilter);
    int index = info->nFilterIndex >= 1 && info->nFilterIndex <= filters.size() ? static_cast<int>(info->nFilterIndex) : 1;

    // It opens at the initial folder with the offered name, or at the offered path.
    const std::string offered(info->lpstrFile, strnlen(info->lpstrFile, info->nMaxFile));
    size_t offeredName, offeredExtension;
    NameAndExtension(offered, &offeredName, &offeredExtension);
    QString start;
    if (offeredName > 0) {
        start = QString::fromStdString(Win32PathToPosix(offered.c_str()));
    } else {
        QString folder = info->lpstrInitialDir && *info->lpstrInitialDir
                             ? QString::fromStdString(Win32PathToPosix(info->lpstrInitialDir))
                             : QDir::homePath();
        start = offered.empty() ? folder : QDir(folder).filePath(FromCp932(offered.c_str()));
    }
    const QString title = info->lpstrTitle ? FromCp932(info->lpstrTitle) : QStringLiteral("名前を付けて保存");

    SaveFileChooserRecord record{title.toStdString(), start.toStdString(), {}, index};
    for (const SaveFilter& filter : filters) record.filters.push_back(filter.shown.toStdString());
    SaveFileChoice choice;
    QString chosen;
    if (AutomatedSaveFileChooser(record, &choice)) {
        if (!choice.cancel) {
            if (choice.filterIndex >= 1 && static_cast<size_t>(choice.filterIndex) <= filters.size())
                index = choice.filterIndex;
            chosen = QString::fromStdString(choice.posixPath);
            const QString suffix = SuffixFor(filters, index, info->lpstrDefExt);
            if (!chosen.isEmpty() && QFileInfo(chosen).suffix().isEmpty() && !suffix.isEmpty())
                chosen += u'.' + suffix;
        }
    } else {
        // Qt's own dialog, in Japanese as the folder chooser; it adds the suffix and asks
        // before replacing a file.
        EnsureQtApplication();
        QFileDialog dialog(parent, title);
        dialog.setAcceptMode(QFileDialog::AcceptSave);
        dialog.setFileMode(QFileDialog::AnyFile);
        QFileDialog::Options options = QFileDialog::DontUseNativeDialog;
        if (!(info->Flags & OFN_OVERWRITEPROMPT)) options |= QFileDialog::DontConfirmOverwrite;
        dialog.setOptions(options);
        QStringList shown;
        for (const SaveFilter& filter : filters) shown << filter.shown;
        if (!shown.isEmpty()) dialog.setNameFilters(shown);
        if (!shown.isEmpty()) dialog.selectNameFilter(shown[index - 1]);
        if (QFileInfo(start).isDir()) dialog.setDirectory(start);
        else dialog.selectFile(start);
        dialog.setDefaultSuffix(SuffixFor(filters, index, info->lpstrDefExt));
        QObject::connect(&dialog, &QFileDialog::filterSelected, &dialog, [&](const QString& filter) {
            const int at = static_cast<int>(shown.indexOf(filter)) + 1;
            dialog.setDefaultSuffix(SuffixFor(filters, at, info->lpstrDefExt));
        });
        if (dialog.exec() == QDialog::Accepted && !dialog.selectedFiles().isEmpty()) {
            chosen = dialog.selectedFiles().first();
            const int at = static_cast<int>(shown.indexOf(dialog.selectedNameFilter())) + 1;
            if (at >= 1) index = at;
        }
    }
    chooserError = 0;
    if (chosen.isEmpty()) return FALSE;

    const std::string path = PosixPathToWin32(QDir::cleanPath(chosen).toStdString());
    if (path.size() + 1 > info->nMaxFile) {
        if (info->nMaxFile >= 2) {
            const size_t needed = std::min<size_t>(path.size() + 1, 0xFFFF);
            info->lpstrFile[0] = static_cast<char>(needed & 0xFF);
            info->lpstrFile[1] = static_cast<char>(needed >> 8);
        }
        return SaveFailed(FNERR_BUFFERTOOSMALL);
    }
    std::memcpy(info->lpstrFile, path.c_str(), path.size() + 1);
    size_t nameAt, extensionAt;
    NameAndExtension(path, &nameAt, &extensionAt);
    info->nFileOffset = static_cast<WORD>(nameAt);
    info->nFileExtension = static_cast<WORD>(extensionAt);
    info->nFilterIndex = static_cast<DWORD>(index);
    if (info->lpstrFileTitle && info->nMaxFileTitle > 0)
        CopyCp932(path.substr(nameAt), info->lpstrFileTitle, info->nMaxFileTitle);
    return TRUE;
}

DWORD WINAPI CommDlgExtendedError() { return chooserError; }

// ---- Opening documents ----

HINSTANCE WINAPI ShellExecuteA(HWND, LPCSTR operation, LPCSTR file, LPCSTR, LPCSTR directory, INT)
{
    auto result = [](intptr_t value) { return reinterpret_cast<HINSTANCE>(value); };
    ShellExecuteRecord record;
    record.operation = Given(operation);
    record.file = Given(file);
    auto finish = [&](intptr_t value) {
        if (value <= 32) SetLastError(static_cast<DWORD>(value == SE_ERR_NOASSOC ? ERROR_NOT_SUPPORTED : value));
        record.result = value;
        RecordShellExecute(record);
        return result(value);
    };

    if (operation && QString::fromLatin1(operation).compare(QStringLiteral("open"), Qt::CaseInsensitive) != 0)
        return finish(SE_ERR_NOASSOC);
    if (!file || !*file) return finish(SE_ERR_FNF);

    // A relative name is taken from the given folder; Win32PathToPosix resolves what is
    // still relative against the current folder. The first two bytes are never trail
    // bytes of a double-byte character, so this test is safe on CP932.
    std::string name = file;
    const bool absolute = name[0] == '\\' || name[0] == '/' ||
                          (name.size() >= 2 && ((name[0] >= 'A' && name[0] <= 'Z') || (name[0] >= 'a' && name[0] <= 'z')) &&
                           name[1] == ':');
    if (!absolute && directory && *directory) name = std::string(directory) + "\\" + name;
    QString posixPath = QString::fromStdString(Win32PathToPosix(name.c_str()));
    if (posixPath.isEmpty()) return finish(SE_ERR_FNF); // a name the file system cannot hold
    posixPath = QDir::cleanPath(posixPath);
    record.posixPath = posixPath.toStdString();

    const QFileInfo target(posixPath);
    if (!target.exists()) return finish(QFileInfo(target.absolutePath()).isDir() ? SE_ERR_FNF : SE_ERR_PNF);
    if (!target.isReadable()) return finish(SE_ERR_ACCESSDENIED);

    // Linux editors read UTF-8: a text (the program's CP932 report, a text head in any code
    // page) goes to the viewer as a UTF-8 copy; the document itself keeps its bytes. A
    // copy that cannot be made leaves the document to go as it is.
    ViewerCopy copy;
    const bool text =
        IsTextDocument(record.posixPath) && ViewerCopiesMade() && WriteViewerCopy(record.posixPath, &copy);
    record.viewerPath = text ? copy.path : record.posixPath;
    if (text) record.viewerText = copy.text;
    std::vector<std::string> testOpener;
    const DocumentOpener openerKind = DocumentOpenerForTests(&testOpener);
    if (openerKind == DocumentOpener::None) return finish(42);

    // xdg-open is started directly, the path its only argument: no shell ever reads the
    // name, and an absolute path cannot be taken for an option or a URL.
    QString opener;
    QStringList arguments;
    if (openerKind == DocumentOpener::ForTests) {
        opener = QString::fromStdString(testOpener[0]);
        for (size_t i = 1; i < testOpener.size(); ++i) arguments << QString::fromStdString(testOpener[i]);
    } else {
        opener = QStandardPaths::findExecutable(QStringLiteral("xdg-open"));
    }
    arguments << QFile::decodeName(QByteArray::fromStdString(record.viewerPath));
    // A text is never left unshown: when no viewer starts, or the one started fails at
    // once, it shows in a window of ours.
    std::function<void()> showOwn;
    if (text) {
        const std::string title = target.fileName().toStdString();
        showOwn = [title, shown = copy.text] { ShowViewerWindow(title, shown); };
    }
    if (opener.isEmpty() || !StartDocumentOpener(opener, arguments, showOwn)) {
        if (!text) return finish(SE_ERR_NOASSOC);
        showOwn();
    }
    return finish(42);
}

// ---- The help window ----

namespace {

QPointer<QWidget>& HelpWindow()
{
    static QPointer<QWidget> window;
    return window;
}

QTextBrowser* HelpBrowser()
{
    QWidget* window = HelpWindow();
    return window ? window->findChild<QTextBrowser*>() : nullptr;
}

void ShowHelpWindow(const QString& posixPath, const QString& html, const QString& anchor)
{
    QPointer<QWidget>& window = HelpWindow();
    if (!window) {
        window = new QWidget(nullptr, Qt::Window);
        window->setAttribute(Qt::WA_DeleteOnClose);
        window->setWindowTitle(QStringLiteral("Tomelog ヘルプ"));
        auto* layout = new QVBoxLayout(window);
        layout->setContentsMargins(0, 0, 0, 0);
        auto* browser = new QTextBrowser(window);
        // Links move within the manual only; nothing outside it is fetched or launched.
        browser->setOpenLinks(false);
        QObject::connect(browser, &QTextBrowser::anchorClicked, browser, [browser](const QUrl& url) {
            if (url.hasFragment() && url.path().isEmpty() && url.scheme().isEmpty())
                browser->scrollToAnchor(url.fragment());
        });
        layout->addWidget(browser);
        window->resize(640, 600);
    }
    QTextBrowser* browser = HelpBrowser();
    browser->document()->setBaseUrl(QUrl::fromLocalFile(posixPath));
    browser->setSearchPaths({QFileInfo(posixPath).absolutePath()});
    browser->setHtml(html);
    if (anchor.isEmpty())
        browser->moveCursor(QTextCursor::Start);
    else
        browser->scrollToAnchor(anchor);
    window->show();
    window->raise();
    window->activateWindow();
}

} // namespace

void CloseHelpWindow()
{
    if (QWidget* window = HelpWindow()) {
        window->close(); // deletes itself
        HelpWindow() = nullptr;
    }
}

bool HelpWindowOpen()
{
    QWidget* window = HelpWindow();
    return window && window->isVisible();
}

std::string HelpWindowCaption()
{
    QWidget* window = HelpWindow();
    return window ? window->windowTitle().toStdString() : std::string();
}

std::string HelpWindowText()
{
    QTextBrowser* browser = HelpBrowser();
    return browser ? browser->toPlainText().toStdString() : std::string();
}

BOOL WINAPI WinHelpA(HWND window, LPCSTR helpFile, UINT command, ULONG_PTR data)
{
    WinHelpRecord record{Given(helpFile), command, data, FALSE};
    auto finish = [&](BOOL value, DWORD error) {
        if (!value) SetLastError(error);
        record.result = value;
        RecordWinHelp(record);
        return value;
    };
    if (window && !WidgetFromHwnd(window)) return finish(FALSE, ERROR_INVALID_WINDOW_HANDLE);
    if (command == HELP_QUIT) {
        CloseHelpWindow();
        return finish(TRUE, ERROR_SUCCESS);
    }
    if (command != HELP_CONTENTS && command != HELP_FINDER && command != HELP_CONTEXT)
        return finish(FALSE, ERROR_NOT_SUPPORTED);
    if (!helpFile || !*helpFile) return finish(FALSE, ERROR_INVALID_PARAMETER);

    const QString posixPath = QString::fromStdString(Win32PathToPosix(helpFile));
    QFile source(posixPath);
    if (!QFileInfo(posixPath).isFile() || !source.open(QIODevice::ReadOnly)) {
        const std::string message = Utf8ToCp932("ヘルプファイルが見つかりません。\n") + helpFile;
        MessageBoxA(window, message.c_str(), Utf8ToCp932("Tomelog ヘルプ").c_str(), MB_OK | MB_ICONEXCLAMATION);
        return finish(FALSE, ERROR_FILE_NOT_FOUND);
    }
    const QString html = QString::fromUtf8(source.readAll());
    if (WinHelpShowsWindow()) {
        EnsureQtApplication();
        ShowHelpWindow(posixPath, html, command == HELP_CONTEXT ? QString::number(data) : QString());
    }
    return finish(TRUE, ERROR_SUCCESS);
}
