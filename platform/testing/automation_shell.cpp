// Test automation of the shell calls: the queues of answers, the records, and the driver
// that presses keys and buttons of a real modal message box.
#include "platform/automation_shell.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCloseEvent>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QTimer>

#include <algorithm>
#include <deque>
#include <string>
#include <vector>

#include "platform/windows/qt_internal.h"
#include "platform/shell/shell_internal.h"
#include "platform/shell/viewer_internal.h"

namespace {

// Everything the fake shell calls remember is kept in one value, so ResetShellAutomation can
// restore all defaults with a single assignment. The deques hold answers still to be given, used
// up from the front; the vectors hold what was asked, in order.
struct ShellAutomationState {
    bool on = false;
    bool realHelpWindow = false;
    // Looked at only while automation is on; with it off ViewerCopiesMade is true whatever this
    // holds.
    bool viewerCopies = true;
    int beeps = 0;
    std::deque<int> messageBoxAnswers;
    std::deque<FolderChoice> folderChoices;
    std::vector<MessageBoxRecord> messageBoxes;
    std::vector<FolderChooserRecord> folderChoosers;
    std::deque<SaveFileChoice> saveFileChoices;
    std::vector<SaveFileChooserRecord> saveFileChoosers;
    std::vector<ShellExecuteRecord> shellExecutes;
    std::vector<WinHelpRecord> winHelps;
    std::vector<std::string> documentOpener; // empty: xdg-open
    std::vector<std::string> removableMediaFolders; // empty: the system's
};

ShellAutomationState& ShellAutomation()
{
    static ShellAutomationState state;
    return state;
}

// A std::string must not be built from a null pointer, so a missing caption, text or title is
// recorded as empty.
std::string Given(const char* text) { return text ? std::string(text) : std::string(); }

} // namespace

// ---- The hooks the shell calls ask ----

bool AutomatedMessageBox(const char* caption, const char* text, UINT type, int defaultId, int* result)
{
    ShellAutomationState& automation = ShellAutomation();
    // False leaves *result untouched and tells the caller that no answer was given.
    if (!automation.on) return false;
    *result = defaultId;
    // A queued answer wins over the default button. With 6 queued and a default of 2, the first
    // box returns 6 and the next one 2.
    if (!automation.messageBoxAnswers.empty()) {
        *result = automation.messageBoxAnswers.front();
        automation.messageBoxAnswers.pop_front();
    }
    // Recorded last, so that the record also holds the answer given.
    automation.messageBoxes.push_back({Given(caption), Given(text), type, *result});
    return true;
}

// Beeps are counted whether automation is on or off; the return value alone depends on it.
bool AutomatedBeep()
{
    ShellAutomationState& automation = ShellAutomation();
    ++automation.beeps;
    return automation.on;
}

bool AutomatedFolderChooser(const char* title, unsigned flags, const QString& startFolder,
                            const QStringList& volumes, FolderChoice* choice)
{
    ShellAutomationState& automation = ShellAutomation();
    if (!automation.on) return false;
    FolderChooserRecord record{Given(title), flags, startFolder.toStdString(), {}};
    for (const QString& volume : volumes) record.volumes.push_back(volume.toStdString());
    // The request is recorded even when no choice is queued; the caller then gets a
    // default-constructed FolderChoice.
    automation.folderChoosers.push_back(record);
    *choice = FolderChoice();
    if (!automation.folderChoices.empty()) {
        *choice = automation.folderChoices.front();
        automation.folderChoices.pop_front();
    }
    return true;
}

bool AutomatedSaveFileChooser(const SaveFileChooserRecord& record, SaveFileChoice* choice)
{
    ShellAutomationState& automation = ShellAutomation();
    if (!automation.on) return false;
    automation.saveFileChoosers.push_back(record);
    *choice = SaveFileChoice();
    if (!automation.saveFileChoices.empty()) {
        *choice = automation.saveFileChoices.front();
        automation.saveFileChoices.pop_front();
    }
    return true;
}

const std::vector<std::string>& RemovableMediaFoldersForTests() { return ShellAutomation().removableMediaFolders; }

// A command set by UseDocumentOpener wins even with automation off. Otherwise automation on means
// None and off means System, and *command is left as it was in both cases.
DocumentOpener DocumentOpenerForTests(std::vector<std::string>* command)
{
    const ShellAutomationState& automation = ShellAutomation();
    if (!automation.documentOpener.empty()) {
        *command = automation.documentOpener;
        return DocumentOpener::ForTests;
    }
    return automation.on ? DocumentOpener::None : DocumentOpener::System;
}

bool ViewerCopiesMade() { return !ShellAutomation().on || ShellAutomation().viewerCopies; }

void RecordShellExecute(const ShellExecuteRecord& record)
{
    if (ShellAutomation().on) ShellAutomation().shellExecutes.push_back(record);
}

void RecordWinHelp(const WinHelpRecord& record)
{
    if (ShellAutomation().on) ShellAutomation().winHelps.push_back(record);
}

bool WinHelpShowsWindow() { return !ShellAutomation().on || ShellAutomation().realHelpWindow; }

// ---- The tests' side ----

void SetShellAutomation(bool on) { ShellAutomation().on = on; }

void MakeViewerCopies(bool make) { ShellAutomation().viewerCopies = make; }

bool ShellAutomationOn() { return ShellAutomation().on; }

// Turns automation off and drops unused answers along with all records. The message box driver
// further down keeps its own state, which this does not touch.
void ResetShellAutomation()
{
    ShellAutomation() = ShellAutomationState();
    CloseHelpWindow();
    CloseViewerWindow();
}

// Queueing an answer also switches automation on, so a test need not call SetShellAutomation
// first. Answers are given in the order they were queued.
void AnswerNextMessageBox(int result)
{
    ShellAutomation().on = true;
    ShellAutomation().messageBoxAnswers.push_back(result);
}

// A reference into the live state: later boxes are appended to it and ResetShellAutomation empties
// it, so copy what must outlast either.
const std::vector<MessageBoxRecord>& RecordedMessageBoxes() { return ShellAutomation().messageBoxes; }

int BeepCount() { return ShellAutomation().beeps; }

void AnswerNextFolderChooser(const FolderChoice& choice)
{
    ShellAutomation().on = true;
    ShellAutomation().folderChoices.push_back(choice);
}

const std::vector<FolderChooserRecord>& RecordedFolderChoosers() { return ShellAutomation().folderChoosers; }

void AnswerNextSaveFileChooser(const SaveFileChoice& choice)
{
    ShellAutomation().on = true;
    ShellAutomation().saveFileChoices.push_back(choice);
}

const std::vector<SaveFileChooserRecord>& RecordedSaveFileChoosers() { return ShellAutomation().saveFileChoosers; }

void UseRemovableMediaFolders(const std::vector<std::string>& posixFolders)
{
    ShellAutomation().removableMediaFolders = posixFolders;
}

const std::vector<ShellExecuteRecord>& RecordedShellExecutes() { return ShellAutomation().shellExecutes; }

const std::vector<WinHelpRecord>& RecordedWinHelps() { return ShellAutomation().winHelps; }

// An empty command withdraws an earlier one, and the choice depends on the automation switch
// again.
void UseDocumentOpener(const std::vector<std::string>& command) { ShellAutomation().documentOpener = command; }

void UseRealHelpWindow(bool on) { ShellAutomation().realHelpWindow = on; }

// ---- Driving a real message box ----

namespace {

struct BoxDriver {
    QTimer* timer = nullptr;
    std::vector<RealBoxStep> steps;
    size_t nextStep = 0;
    // Null before a box is found and again once that box is destroyed; seen.seen tells the two
    // cases apart.
    QPointer<QMessageBox> box;
    QElapsedTimer sinceFound;
    RealBoxSeen seen;
};

BoxDriver& Driver()
{
    static BoxDriver driver;
    return driver;
}

void NoteBox(QMessageBox* box)
{
    RealBoxSeen& seen = Driver().seen;
    seen.seen = true;
    seen.caption = box->windowTitle().toStdString();
    seen.text = box->text().toStdString();
    QList<QAbstractButton*> buttons = box->buttons();
    // Sorted by screen position, so buttonTexts reads from left to right whatever order Qt lists
    // them in: buttons at x 300, 120 and 210 are noted as 120, 210, 300.
    std::sort(buttons.begin(), buttons.end(), [](QAbstractButton* a, QAbstractButton* b) {
        return a->mapToGlobal(QPoint(0, 0)).x() < b->mapToGlobal(QPoint(0, 0)).x();
    });
    // Appends, and so relies on DriveNextRealMessageBox having emptied seen before.
    for (QAbstractButton* button : buttons) seen.buttonTexts.push_back(button->text().toStdString());
    if (QPushButton* def = box->defaultButton()) seen.defaultButtonText = def->text().toStdString();
}

void ApplyStep(QMessageBox* box, const RealBoxStep& step)
{
    switch (step.kind) {
    case RealBoxStep::PressEscape: {
        QKeyEvent press(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
        QCoreApplication::sendEvent(box, &press);
        QKeyEvent release(QEvent::KeyRelease, Qt::Key_Escape, Qt::NoModifier);
        QCoreApplication::sendEvent(box, &release);
        break;
    }
    case RealBoxStep::PressCloseBox:
        box->close();
        break;
    case RealBoxStep::ClickButton:
        for (QAbstractButton* button : box->buttons()) {
            // The whole text must match, including an ampersand that marks a shortcut letter. If
            // no button matches, the step is used up without effect.
            if (button->text().toStdString() == step.buttonText) {
                button->click();
                break;
            }
        }
        break;
    }
}

// One moment of the driver: find the box, then apply one step per tick.
void DriverTick()
{
    BoxDriver& driver = Driver();
    if (!driver.box) {
        if (driver.seen.seen) { // the box we drove has closed
            driver.timer->stop();
            return;
        }
        // Another kind of modal window, or none, is no error: the next tick looks again.
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box || !box->isVisible()) return;
        driver.box = box;
        driver.sinceFound.start();
        NoteBox(box);
        // Nothing is pressed on the tick that finds the box. With two steps, they fall on the two
        // ticks after it.
        return;
    }
    if (driver.nextStep < driver.steps.size()) {
        ApplyStep(driver.box, driver.steps[driver.nextStep++]);
        return;
    }
    // Reached only when the steps have run out and the box is still there. The time counts from
    // finding the box, not from the last step; closing it lets the blocked modal call return, and
    // forcedClosed tells the test that its steps did not do so.
    if (driver.sinceFound.elapsed() > 5000) {
        driver.seen.forcedClosed = true;
        driver.box->done(0);
    }
}

} // namespace

// Call this before the message box opens: the modal call blocks its caller, and the timer then
// ticks inside the box's own event loop. Each call replaces the steps and the findings of the one
// before.
void DriveNextRealMessageBox(const std::vector<RealBoxStep>& steps)
{
    EnsureQtApplication();
    BoxDriver& driver = Driver();
    if (!driver.timer) {
        // Made once and reused by later calls. It needs the application as its parent, hence
        // EnsureQtApplication first.
        driver.timer = new QTimer(QCoreApplication::instance());
        driver.timer->setInterval(20);
        QObject::connect(driver.timer, &QTimer::timeout, DriverTick);
    }
    driver.steps = steps;
    driver.nextStep = 0;
    // Box and seen are cleared together; a null box with seen.seen still true would make the first
    // tick stop the timer.
    driver.box = nullptr;
    driver.seen = RealBoxSeen();
    driver.timer->start();
}

// Read it after the box has closed; the next DriveNextRealMessageBox clears it.
const RealBoxSeen& RealMessageBoxSeen() { return Driver().seen; }
