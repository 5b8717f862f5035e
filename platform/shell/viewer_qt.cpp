// The user's text viewer: the UTF-8 copy of a text document that the viewer is handed, the
// watch on the program that opens it, and a text window of ours for when none can.
#include <QApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QKeyEvent>
#include <QPlainTextEdit>
#include <QPointer>
#include <QProcess>
#include <QPushButton>
#include <QSaveFile>
#include <QVBoxLayout>

#include <cstdlib>
#include <fstream>
#include <sstream>

#include "platform/text/codepage.h"
#include "platform/windows/qt_internal.h"
#include "platform/shell/viewer_internal.h"

namespace {

// A folder of this process alone (mode 0700, made by mkdtemp), under $XDG_RUNTIME_DIR where
// there is one: a copy of a report or a text head is nobody else's to read. Made on first
// use and removed with what it holds when the program ends.
class PrivateFolder {
public:
    ~PrivateFolder()
    {
        if (!path_.empty())
            QDir(QString::fromStdString(path_)).removeRecursively();
    }
    const std::string& Path()
    {
        if (path_.empty()) {
            QString base = QString::fromLocal8Bit(qgetenv("XDG_RUNTIME_DIR"));
            if (base.isEmpty() || !QFileInfo(base).isDir() || !QFileInfo(base).isWritable())
                base = QDir::tempPath();
            std::string pattern = (base + QStringLiteral("/tomelog-XXXXXX")).toStdString();
            if (mkdtemp(pattern.data()))
                path_ = pattern;
        }
        return path_;
    }

private:
    std::string path_;
};

PrivateFolder& ViewerFolder()
{
    static PrivateFolder folder;
    return folder;
}

QPointer<QDialog>& ViewerWindow()
{
    static QPointer<QDialog> window;
    return window;
}

QPlainTextEdit* ViewerText()
{
    QDialog* window = ViewerWindow();
    return window ? window->findChild<QPlainTextEdit*>() : nullptr;
}

// The window's text in a font that holds Japanese, with its half-width letters half as wide
// as a kanji, so the columns of a report line up.
QFont ViewerFont()
{
    QFont font;
    font.setFamilies({QStringLiteral("IPAGothic"), QStringLiteral("IPAゴシック"), QStringLiteral("Noto Sans Mono CJK JP"),
                      QStringLiteral("monospace")});
    font.setStyleHint(QFont::Monospace);
    font.setPointSize(10);
    return font;
}

}  // namespace

bool IsTextDocument(const std::string& posixPath)
{
    return QFile::decodeName(QByteArray::fromStdString(posixPath)).endsWith(QStringLiteral(".txt"), Qt::CaseInsensitive);
}

bool WriteViewerCopy(const std::string& posixPath, ViewerCopy* copy)
{
    std::ifstream source(posixPath, std::ios::binary);
    if (!source)
        return false;
    std::ostringstream bytes;
    bytes << source.rdbuf();
    if (source.bad())
        return false;
    const std::string& folder = ViewerFolder().Path();
    if (folder.empty())
        return false;
    const std::string text = TextToViewerUtf8(bytes.str());
    // The copy keeps the document's name, so the viewer's title names it as the program does.
    const std::string path = folder + posixPath.substr(posixPath.rfind('/'));
    // Written aside and renamed over the old copy, so a viewer still reading that keeps it.
    QSaveFile file(QFile::decodeName(QByteArray::fromStdString(path)));
    if (!file.open(QIODevice::WriteOnly) || file.write(text.data(), static_cast<qint64>(text.size())) != static_cast<qint64>(text.size()) ||
        !file.commit())
        return false;
    copy->path = path;
    copy->text = text;
    return true;
}

bool StartDocumentOpener(const QString& program, const QStringList& arguments, std::function<void()> onFailure)
{
    EnsureQtApplication();
    // Owned by the application, which is never destroyed: a viewer still open when the
    // program ends is not killed with it (xdg-open may wait for the editor it started).
    auto* process = new QProcess(QCoreApplication::instance());
    process->setProcessChannelMode(QProcess::ForwardedChannels);
    process->setStandardInputFile(QProcess::nullDevice());
    QElapsedTimer started;
    started.start();
    QObject::connect(process, &QProcess::finished, process,
                     [process, started, onFailure](int exitCode, QProcess::ExitStatus status) {
                         const bool atOnce = started.elapsed() < ViewerFailureWindowMs;
                         process->deleteLater();
                         if (atOnce && (status != QProcess::NormalExit || exitCode != 0) && onFailure)
                             onFailure();
                     });
    process->start(program, arguments);
    // Only the start is waited for (the program's exec, a moment), never its end.
    if (!process->waitForStarted(ViewerFailureWindowMs)) {
        delete process;  // never running, so nothing to stop
        return false;
    }
    return true;
}

void ShowViewerWindow(const std::string& title, const std::string& utf8Text)
{
    EnsureQtApplication();
    QPointer<QDialog>& window = ViewerWindow();
    if (!window) {
        // A dialog closes itself on Esc; it is shown without modality, beside the program.
        window = new QDialog(nullptr, Qt::Window);
        window->setAttribute(Qt::WA_DeleteOnClose);
        auto* layout = new QVBoxLayout(window);
        auto* text = new QPlainTextEdit(window);
        text->setReadOnly(true);
        text->setLineWrapMode(QPlainTextEdit::NoWrap);
        text->setFont(ViewerFont());
        layout->addWidget(text);
        auto* buttons = new QDialogButtonBox(window);
        QPushButton* close = buttons->addButton(QStringLiteral("閉じる"), QDialogButtonBox::RejectRole);
        QObject::connect(close, &QPushButton::clicked, window, &QDialog::reject);
        layout->addWidget(buttons);
        QObject::connect(window, &QDialog::finished, window, &QWidget::close);
        window->resize(720, 480);
    }
    window->setWindowTitle(QString::fromStdString(title) + QStringLiteral(" - Tomelog"));
    QString shown = QString::fromStdString(utf8Text);
    shown.replace(QStringLiteral("\r\n"), QStringLiteral("\n")).replace(u'\r', u'\n');
    ViewerText()->setPlainText(shown);
    ViewerText()->setFocus();
    window->show();
    window->raise();
    window->activateWindow();
}

void CloseViewerWindow()
{
    if (QDialog* window = ViewerWindow()) {
        window->close();  // deletes itself
        ViewerWindow() = nullptr;
    }
}

bool ViewerWindowOpen()
{
    QDialog* window = ViewerWindow();
    return window && window->isVisible();
}

std::string ViewerWindowCaption()
{
    QDialog* window = ViewerWindow();
    return window ? window->windowTitle().toStdString() : std::string();
}

std::string ViewerWindowText()
{
    QPlainTextEdit* text = ViewerText();
    return text ? text->toPlainText().toStdString() : std::string();
}

bool PressEscapeInViewerWindow()
{
    QPlainTextEdit* text = ViewerText();
    if (!text || !ViewerWindowOpen())
        return false;
    QKeyEvent press(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QCoreApplication::sendEvent(text, &press);
    QKeyEvent release(QEvent::KeyRelease, Qt::Key_Escape, Qt::NoModifier);
    QCoreApplication::sendEvent(text, &release);
    return true;
}
