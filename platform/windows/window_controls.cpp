// The controls of our dialogs as Qt widgets: buttons, check boxes, radio buttons, group
// boxes, edits, static texts and frames, tree and list views, and the messages they take.
#include <QCheckBox>
#include <QFontMetricsF>
#include <QGroupBox>
#include <QPainter>
#include <QStyle>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPalette>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpressionValidator>
#include <QSignalBlocker>
#include <QTimer>
#include <QTreeWidget>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <vector>

#include "platform/text/codepage.h"
#include "platform/resources/dialog_template.h"
#include "platform/gdi/gdi_internal.h"
#include "platform/windows/window_internal.h"

namespace {

std::map<WindowKind, ControlMessageHandler>& Handlers()
{
    static std::map<WindowKind, ControlMessageHandler> handlers;
    return handlers;
}

bool IsAutomatic(const WindowObject* object)
{
    DWORD type = object->style & BS_TYPEMASK;
    return type == BS_AUTOCHECKBOX || type == BS_AUTORADIOBUTTON || type == BS_AUTO3STATE;
}

// Win32's radio buttons: an automatic one checks itself and unchecks the others of its
// WS_GROUP run when clicked; a plain one leaves the state to its dialog.
class RadioButton : public QRadioButton {
public:
    RadioButton(const QString& text, QWidget* parent, WindowObject* object)
        : QRadioButton(text, parent), object_(object)
    {
        setAutoExclusive(false);
    }

protected:
    void nextCheckState() override
    {
        if (!IsAutomatic(object_))
            return;
        setChecked(true);
        for (WindowObject* other : object_->dialog->controls)
            if (other != object_ && other->kind == WindowKind::RadioButton &&
                other->group == object_->group)
                static_cast<QAbstractButton*>(other->widget)->setChecked(false);
    }

private:
    WindowObject* object_;
};

// A plain check box (BS_CHECKBOX) leaves its state to the dialog, like Win32's.
class CheckBox : public QCheckBox {
public:
    CheckBox(const QString& text, QWidget* parent, WindowObject* object)
        : QCheckBox(text, parent), object_(object) {}

protected:
    void nextCheckState() override
    {
        if (IsAutomatic(object_))
            QCheckBox::nextCheckState();
    }

private:
    WindowObject* object_;
};

// A group box as Windows draws it: an etched frame whose top line runs through the
// middle of the title.
class GroupBox : public QGroupBox {
public:
    GroupBox(const QString& title, QWidget* parent) : QGroupBox(title, parent) {}

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        QFontMetrics metrics(font());
        int top = metrics.height() / 2;
        QRect frame = rect().adjusted(0, top, -1, -1);
        painter.setPen(palette().color(QPalette::Mid));
        painter.drawRect(frame.adjusted(0, 0, -1, -1));
        painter.setPen(palette().color(QPalette::Light));
        painter.drawRect(frame.adjusted(1, 1, 0, 0));
        QString text = title();
        if (text.isEmpty())
            return;
        int width = metrics.horizontalAdvance(text);
        QRect titleRect(6, 0, std::min(width + 4, this->width() - 8), metrics.height());
        painter.fillRect(titleRect, palette().color(QPalette::Window));
        painter.setPen(palette().color(isEnabled() ? QPalette::WindowText : QPalette::Mid));
        painter.drawText(titleRect.adjusted(2, 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter, text);
    }
};

// A static control. What its DC draws lands in its surface, which it paints under its frame
// and text, as a Windows static keeps the program's drawing until it is drawn over. Once it
// has a surface it paints all its pixels, so the dialog beneath is not painted with it.
class StaticLabel : public QLabel {
public:
    explicit StaticLabel(QWidget* parent) : QLabel(parent) {}
    QImage surface;

protected:
    void paintEvent(QPaintEvent* event) override
    {
        if (!surface.isNull()) {
            QPainter painter(this);
            if (surface.size() != size())
                painter.fillRect(rect(), palette().color(QPalette::Window));
            painter.drawImage(0, 0, surface);
        }
        if (wordWrap() || text().contains('\n')) {
            QLabel::paintEvent(event);
            return;
        }
        QPainter painter(this);
        drawFrame(&painter);
        PaintLine(painter);
    }

private:
    // One line, on the baseline of the control's own font as Windows draws it: at the top
    // (or the middle for SS_CENTERIMAGE), lifted where the room is shorter than the line
    // so that descenders and underscores stay inside; a glyph from a fallback face with a
    // taller line does not push the baseline down. Too long a line is cut at the edge.
    void PaintLine(QPainter& painter)
    {
        QString line = text();
        if (line.isEmpty())
            return;
        QRect room = contentsRect();
        QFontMetricsF metrics(font());
        qreal ascent = metrics.ascent(), descent = metrics.descent();
        qreal top = room.top();
        if (alignment() & Qt::AlignVCenter)
            top += (room.height() - ascent - descent) / 2;
        qreal lowest = std::floor(room.bottom() + 1 - descent);
        qreal baseline = std::max<qreal>(room.top(), std::min(std::round(top + ascent), lowest));
        qreal width = metrics.horizontalAdvance(line);
        qreal x = room.left();
        if (alignment() & Qt::AlignHCenter)
            x += (room.width() - width) / 2;
        else if (alignment() & Qt::AlignRight)
            x += room.width() - width;
        painter.setClipRect(room);
        painter.setFont(font());
        painter.setPen(palette().color(isEnabled() ? QPalette::Active : QPalette::Disabled, foregroundRole()));
        painter.drawText(QPointF(std::round(x), baseline), line);
    }
};

// Static texts break lines at CR, LF or CR LF, and show "&x" as x (the mnemonic) unless
// SS_NOPREFIX is set.
QString StaticDisplayText(const std::string& cp932, DWORD style)
{
    QString text = WindowTextToQString(cp932);
    text.replace("\r\n", "\n");
    text.replace('\r', '\n');
    if (!(style & SS_NOPREFIX)) {
        QString plain;
        for (qsizetype i = 0; i < text.size(); ++i) {
            if (text[i] == '&' && i + 1 < text.size())
                ++i;
            plain += text[i];
        }
        text = plain;
    }
    return text;
}

// The IPA faces run a little wider than the ones the templates were laid out with: a
// one-line text that would not fit its control is narrowed (down to 80 %) rather than cut.
void FitText(WindowObject* control, const QString& text)
{
    QWidget* widget = control->widget;
    QFont font = control->dialog->widget->font();
    int available = widget->width();
    switch (control->kind) {
    case WindowKind::PushButton: available -= 8; break;
    case WindowKind::CheckBox:
    case WindowKind::RadioButton: available -= 13 + 4 + 2; break;
    case WindowKind::Static: {
        auto* label = static_cast<QLabel*>(widget);
        if (label->wordWrap() || text.contains('\n')) {
            widget->setFont(font);
            return;
        }
        available = label->contentsRect().width();
        break;
    }
    default: return;
    }
    qreal need = QFontMetricsF(font).horizontalAdvance(text);
    if (need > available && need > 0 && available > 0)
        font.setStretch(std::max(80, static_cast<int>(100.0 * available / need)));
    widget->setFont(font);
}

bool HasBorder(const WindowObject* object)
{
    return (object->style & WS_BORDER) || (object->exStyle & (WS_EX_CLIENTEDGE | WS_EX_STATICEDGE));
}

// The text of a multi-line edit: Windows breaks its lines at CR LF; a lone LF or CR breaks
// one too, so that a text from any system reads as lines.
void SetMultiLineText(QPlainTextEdit* edit, const std::string& cp932)
{
    QString text = WindowTextToQString(cp932);
    text.replace("\r\n", "\n");
    text.replace('\r', '\n');
    edit->setPlainText(text);
    edit->document()->setModified(false);
}

// A multi-line edit: the scroll bars WS_VSCROLL and WS_HSCROLL ask for, always there as on
// Windows; long lines wrap at the edge unless the edit scrolls sideways.
QPlainTextEdit* CreateMultiLineEdit(const WindowObject* object, QWidget* parent)
{
    auto* edit = new QPlainTextEdit(parent);
    DWORD style = object->style;
    edit->setFrameShape(HasBorder(object) ? QFrame::StyledPanel : QFrame::NoFrame);
    edit->setReadOnly((style & ES_READONLY) != 0);
    edit->setVerticalScrollBarPolicy(style & WS_VSCROLL ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAlwaysOff);
    edit->setHorizontalScrollBarPolicy(style & WS_HSCROLL ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAlwaysOff);
    bool sideways = (style & (WS_HSCROLL | ES_AUTOHSCROLL)) != 0;
    edit->setLineWrapMode(sideways ? QPlainTextEdit::NoWrap : QPlainTextEdit::WidgetWidth);
    SetMultiLineText(edit, object->text);
    return edit;
}

WindowKind KindOf(const std::string& className, DWORD style)
{
    std::string lower = className;
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    if (lower == "button") {
        switch (style & BS_TYPEMASK) {
        case BS_CHECKBOX:
        case BS_AUTOCHECKBOX:
        case BS_3STATE:
        case BS_AUTO3STATE: return WindowKind::CheckBox;
        case BS_RADIOBUTTON:
        case BS_AUTORADIOBUTTON: return WindowKind::RadioButton;
        case BS_GROUPBOX: return WindowKind::GroupBox;
        default: return WindowKind::PushButton;
        }
    }
    if (lower == "edit")
        return WindowKind::Edit;
    if (lower == "static")
        return WindowKind::Static;
    if (lower == "systreeview32")
        return WindowKind::TreeView;
    if (lower == "syslistview32")
        return WindowKind::ListView;
    return WindowKind::Other;
}

void ApplyStaticStyle(QLabel* label, DWORD style)
{
    DWORD type = style & SS_TYPEMASK;
    switch (type) {
    case SS_CENTER: label->setAlignment(Qt::AlignHCenter | Qt::AlignTop); break;
    case SS_RIGHT: label->setAlignment(Qt::AlignRight | Qt::AlignTop); break;
    default: label->setAlignment(Qt::AlignLeft | Qt::AlignTop); break;
    }
    if (style & SS_CENTERIMAGE)
        label->setAlignment((label->alignment() & Qt::AlignHorizontal_Mask) | Qt::AlignVCenter);
    // A control one line high shows its text on that line; taller ones wrap it.
    bool wraps = type == SS_LEFT || type == SS_CENTER || type == SS_RIGHT;
    label->setWordWrap(wraps && label->height() >= 2 * label->fontMetrics().height());
    label->setTextFormat(Qt::PlainText);
    // A Windows static starts its text at the edge of its client area; QLabel would
    // indent it by half an "x" from a framed edge, the top one included.
    label->setMargin(0);
    label->setIndent(0);
    switch (type) {
    case SS_ETCHEDFRAME:
    case SS_ETCHEDHORZ:
    case SS_ETCHEDVERT:
        label->setFrameStyle(QFrame::Box | QFrame::Sunken);
        label->setLineWidth(1);
        label->setMidLineWidth(0);
        break;
    case SS_GRAYFRAME:
    case SS_BLACKFRAME:
    case SS_WHITEFRAME: {
        label->setFrameStyle(QFrame::Box | QFrame::Plain);
        label->setLineWidth(1);
        QPalette palette = label->palette();
        QColor color = type == SS_GRAYFRAME ? QColor(128, 128, 128)
                     : type == SS_BLACKFRAME ? QColor(0, 0, 0) : QColor(255, 255, 255);
        palette.setColor(QPalette::WindowText, color);
        label->setPalette(palette);
        break;
    }
    default:
        if (style & SS_SUNKEN) {
            label->setFrameStyle(QFrame::Panel | QFrame::Sunken);
            label->setLineWidth(1);
        }
        break;
    }
}

}  // namespace

void RegisterControlMessageHandler(WindowKind kind, ControlMessageHandler handler)
{
    Handlers()[kind] = handler;
}

QString WindowTextToQString(const std::string& cp932)
{
    return QString::fromStdU16String(ListedCp932ToUtf16(cp932));
}

std::string TypedText(const QString& shown)
{
    return TypedTextToCp932(shown.toStdU16String());
}

QImage* StaticControlSurface(WindowObject* control)
{
    if (!control || control->kind != WindowKind::Static)
        return nullptr;
    auto* label = static_cast<StaticLabel*>(control->widget);
    label->setAttribute(Qt::WA_OpaquePaintEvent);
    return &label->surface;
}

namespace {

// ---- The widget of each control class, as its template's style asks ----

QWidget* CreatePushButton(const QString& text, DWORD style, QWidget* parent)
{
    auto* button = new QPushButton(text, parent);
    button->setAutoDefault(false);
    button->setDefault((style & BS_TYPEMASK) == BS_DEFPUSHBUTTON);
    return button;
}

// A group box only frames its group: clicks and the focus go to the controls in it.
QWidget* CreateGroupBox(const QString& text, QWidget* parent)
{
    auto* box = new GroupBox(text, parent);
    box->setAttribute(Qt::WA_TransparentForMouseEvents);
    box->setFocusPolicy(Qt::NoFocus);
    return box;
}

QWidget* CreateEdit(const WindowObject* object, const QString& text, QWidget* parent)
{
    const DWORD style = object->style;
    if (style & ES_MULTILINE)
        return CreateMultiLineEdit(object, parent);
    auto* edit = new QLineEdit(text, parent);
    edit->setFrame(HasBorder(object));
    edit->setTextMargins(0, 0, 0, 0);
    if (style & ES_NUMBER)
        edit->setValidator(new QRegularExpressionValidator(QRegularExpression("[0-9]*"), edit));
    if (style & ES_READONLY)
        edit->setReadOnly(true);
    if (style & ES_PASSWORD)
        edit->setEchoMode(QLineEdit::Password);
    if (style & ES_CENTER)
        edit->setAlignment(Qt::AlignHCenter | Qt::AlignVCenter);
    else if (style & ES_RIGHT)
        edit->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    return edit;
}

QWidget* CreateControlWidget(WindowObject* object, const QString& text, QWidget* parent)
{
    switch (object->kind) {
    case WindowKind::PushButton: return CreatePushButton(text, object->style, parent);
    case WindowKind::CheckBox: return new CheckBox(text, parent, object);
    case WindowKind::RadioButton: return new RadioButton(text, parent, object);
    case WindowKind::GroupBox: return CreateGroupBox(text, parent);
    case WindowKind::Edit: return CreateEdit(object, text, parent);
    case WindowKind::Static: return new StaticLabel(parent);  // styled once it has its size
    case WindowKind::TreeView: return CreateTreeViewWidget(object, parent);
    case WindowKind::ListView: return CreateListViewWidget(object, parent);
    case WindowKind::Other:
    case WindowKind::Dialog: break;
    }
    return new QWidget(parent);
}

// The control's place in the dialog, its text fitted, and the window styles every class
// shares: hidden, disabled, and the focus of a control outside the tab order.
void PlaceControl(WindowObject* object, const ControlTemplate& tmpl, const QString& text)
{
    WindowObject* dialog = object->dialog;
    QWidget* widget = object->widget;
    widget->setGeometry(DialogUnitsX(dialog, tmpl.x), DialogUnitsY(dialog, tmpl.y),
                        DialogUnitsX(dialog, tmpl.cx), DialogUnitsY(dialog, tmpl.cy));
    if (object->kind == WindowKind::Static) {
        auto* label = static_cast<QLabel*>(widget);
        ApplyStaticStyle(label, tmpl.style);
        label->setText(StaticDisplayText(object->text, tmpl.style));
        FitText(object, label->text());
    } else if (object->kind == WindowKind::PushButton || object->kind == WindowKind::CheckBox ||
               object->kind == WindowKind::RadioButton) {
        FitText(object, text);
    }
    if (!(tmpl.style & WS_VISIBLE))
        widget->setHidden(true);
    if (tmpl.style & WS_DISABLED)
        widget->setEnabled(false);
    // A static never takes the focus, and QLabel's own (NoFocus) lets it draw its text
    // directly, without a text document laid out anew at every change of its text.
    if (!(tmpl.style & WS_TABSTOP) && object->kind != WindowKind::Edit && object->kind != WindowKind::Static &&
        object->kind != WindowKind::TreeView && object->kind != WindowKind::ListView)
        widget->setFocusPolicy(Qt::ClickFocus);
}

// ---- What the user does with a control reaches its dialog as WM_COMMAND through the
// queue, so the dialog procedure never runs inside Qt's own event handling ----

void ConnectButton(WindowObject* object, QAbstractButton* button)
{
    HWND handle = object->handle;
    QObject::connect(button, &QAbstractButton::clicked, [object, handle]() {
        PostInternal(object->dialog->handle, WM_COMMAND, MAKEWPARAM(object->id, BN_CLICKED),
                     reinterpret_cast<LPARAM>(handle));
    });
}

void ConnectLineEdit(WindowObject* object, QLineEdit* edit)
{
    HWND handle = object->handle;
    // `reported` is the text the dialog last heard of: a key refused for the limit
    // leaves it as it was and reports EN_MAXTEXT only, as Win32 does.
    QObject::connect(edit, &QLineEdit::textChanged, [object, handle, edit, reported = edit->text()]() mutable {
        QString text = edit->text();
        if (!object->settingText && object->textLimit > 0) {
            // EM_LIMITTEXT counts bytes of the program's code page, an escaped character
            // by its escape: drop what is over.
            size_t fits = 0;
            TypedTextToCp932(text.toStdU16String(), static_cast<size_t>(object->textLimit), &fits);
            if (fits < static_cast<size_t>(text.size())) {
                text.truncate(static_cast<qsizetype>(fits));
                const QSignalBlocker quiet(edit);
                edit->setText(text);
                PostInternal(object->dialog->handle, WM_COMMAND,
                             MAKEWPARAM(object->id, EN_MAXTEXT), reinterpret_cast<LPARAM>(handle));
                if (text == reported)
                    return;
            }
        }
        reported = text;
        WPARAM command = MAKEWPARAM(object->id, EN_CHANGE);
        if (object->settingText)
            SendMessageA(object->dialog->handle, WM_COMMAND, command, reinterpret_cast<LPARAM>(handle));
        else
            PostInternal(object->dialog->handle, WM_COMMAND, command, reinterpret_cast<LPARAM>(handle));
    });
}

// A multi-line edit reports the user's changes only: a text the program sets sends none.
void ConnectMultiLineEdit(WindowObject* object, QPlainTextEdit* lines)
{
    HWND handle = object->handle;
    QObject::connect(lines, &QPlainTextEdit::textChanged, [object, handle]() {
        if (!object->settingText)
            PostInternal(object->dialog->handle, WM_COMMAND, MAKEWPARAM(object->id, EN_CHANGE),
                         reinterpret_cast<LPARAM>(handle));
    });
}

void ConnectControl(WindowObject* object)
{
    QWidget* widget = object->widget;
    if (auto* button = qobject_cast<QAbstractButton*>(widget); button && object->kind != WindowKind::GroupBox)
        ConnectButton(object, button);
    if (auto* edit = qobject_cast<QLineEdit*>(widget))
        ConnectLineEdit(object, edit);
    if (auto* lines = qobject_cast<QPlainTextEdit*>(widget))
        ConnectMultiLineEdit(object, lines);
}

}  // namespace

WindowObject* CreateControl(WindowObject* dialog, const ControlTemplate& tmpl, int group)
{
    auto* object = new WindowObject;
    object->id = tmpl.id;
    object->className = tmpl.className;
    object->style = tmpl.style;
    object->exStyle = tmpl.exStyle;
    object->dialog = dialog;
    object->group = group;
    object->kind = KindOf(tmpl.className, tmpl.style);
    object->text = Utf8ToCp932(tmpl.text);
    const QString text = QString::fromUtf8(tmpl.text.data(), static_cast<qsizetype>(tmpl.text.size()));
    object->widget = CreateControlWidget(object, text, dialog->widget);
    PlaceControl(object, tmpl, text);
    RegisterWindowObject(object);
    if (object->kind == WindowKind::GroupBox)
        object->widget->lower();
    ConnectControl(object);  // after registering: the notifications carry the control's handle
    return object;
}

namespace {

// How long a text set on a control waits before it is laid out: short enough to read as
// immediate, long enough that a scan setting one text per file lays out a few dozen a second.
constexpr int TextShowIntervalMs = 25;

std::vector<HWND>& PendingTexts()
{
    static std::vector<HWND> pending;
    return pending;
}

// A single-shot timer of the event loop shows the pending texts. Being Qt's, it fires in
// whichever loop runs next (ours, a message box's, the folder chooser's).
QTimer& TextTimer()
{
    static QTimer* timer = [] {
        auto* t = new QTimer;
        t->setSingleShot(true);
        t->setInterval(TextShowIntervalMs);
        QObject::connect(t, &QTimer::timeout, [] { ShowPendingTexts(); });
        return t;
    }();
    return *timer;
}

// Gives a control's widget its stored text, laid out to fit.
void ShowControlText(WindowObject* control)
{
    control->textPending = false;
    QString shown = WindowTextToQString(control->text);
    switch (control->kind) {
    case WindowKind::PushButton:
    case WindowKind::CheckBox:
    case WindowKind::RadioButton:
        static_cast<QAbstractButton*>(control->widget)->setText(shown);
        FitText(control, shown);
        break;
    case WindowKind::GroupBox:
        static_cast<QGroupBox*>(control->widget)->setTitle(shown);
        break;
    case WindowKind::Static: {
        auto* label = static_cast<QLabel*>(control->widget);
        label->setText(StaticDisplayText(control->text, control->style));
        FitText(control, label->text());
        break;
    }
    default:
        break;
    }
}

}  // namespace

void SetControlText(WindowObject* control, const char* text)
{
    control->text.assign(text);  // in the room the text before had: no block per setting
    if (control->kind == WindowKind::Edit) {
        // Win32 sends EN_CHANGE for a program's WM_SETTEXT too, at once (a multi-line edit
        // sends none); and an edit's text is its widget's, so it is set there now.
        control->settingText = true;
        if (auto* lines = qobject_cast<QPlainTextEdit*>(control->widget)) {
            SetMultiLineText(lines, control->text);
        } else {
            static_cast<QLineEdit*>(control->widget)->setText(WindowTextToQString(control->text));
        }
        control->settingText = false;
        return;
    }
    if (control->textPending)
        return;
    control->textPending = true;
    PendingTexts().push_back(control->handle);
    if (!TextTimer().isActive())
        TextTimer().start();
}

void ShowPendingTexts()
{
    std::vector<HWND> pending;
    pending.swap(PendingTexts());
    if (pending.empty())
        return;
    TextTimer().stop();
    // A control destroyed meanwhile has left the handle table; handles are never reused.
    for (HWND handle : pending)
        if (IsWindow(handle))
            ShowControlText(FindWindowObject(handle));
}

QString ShownWindowText(WindowObject* control)
{
    QString shown;
    switch (control->kind) {
    case WindowKind::Dialog:
        shown = control->widget->windowTitle();
        break;
    case WindowKind::PushButton:
    case WindowKind::CheckBox:
    case WindowKind::RadioButton:
        shown = static_cast<QAbstractButton*>(control->widget)->text();
        break;
    case WindowKind::GroupBox:
        shown = static_cast<QGroupBox*>(control->widget)->title();
        break;
    case WindowKind::Static:
        shown = static_cast<QLabel*>(control->widget)->text();
        break;
    case WindowKind::Edit:
        if (auto* lines = qobject_cast<QPlainTextEdit*>(control->widget))
            shown = lines->toPlainText();
        else
            shown = static_cast<QLineEdit*>(control->widget)->text();
        break;
    default:
        break;
    }
    return shown;
}

std::string ControlText(WindowObject* control)
{
    if (control->kind != WindowKind::Edit)
        return control->text;
    // An edit gives back the program's bytes as they were set until the user changes them
    // (the shown text of a name holds its real characters, which may come back in another
    // form); then what the user typed, a multi-line edit's lines joined with CR LF as
    // Windows keeps them.
    if (auto* lines = qobject_cast<QPlainTextEdit*>(control->widget)) {
        if (!lines->document()->isModified())
            return control->text;
        return TypedText(lines->toPlainText().replace('\n', "\r\n"));
    }
    QString shown = static_cast<QLineEdit*>(control->widget)->text();
    return shown == WindowTextToQString(control->text) ? control->text : TypedText(shown);
}

// WM_SETFONT: the font (null: the dialog's), kept for WM_GETFONT, and drawn at once when asked.
void SetControlFont(WindowObject* control, HGDIOBJ fontHandle, bool redraw)
{
    QFont font = control->dialog->widget->font();
    if (fontHandle && !FontFromHandle(fontHandle, &font)) {
        SetLastError(ERROR_INVALID_HANDLE);
        return;
    }
    control->widget->setFont(font);
    control->widget->setProperty("tomelogFont", QVariant::fromValue(reinterpret_cast<qulonglong>(fontHandle)));
    if (redraw)
        control->widget->update();
}

LRESULT ControlMessage(WindowObject* control, UINT message, WPARAM wParam, LPARAM lParam)
{
    auto handler = Handlers().find(control->kind);
    if (handler != Handlers().end()) {
        LRESULT result = 0;
        if (handler->second(control, message, wParam, lParam, &result))
            return result;
    }
    auto* button = qobject_cast<QAbstractButton*>(control->widget);
    auto* edit = qobject_cast<QLineEdit*>(control->widget);
    switch (message) {
    case WM_SETTEXT:
        SetControlText(control, lParam ? reinterpret_cast<const char*>(lParam) : "");
        return TRUE;
    case WM_GETTEXT: {
        char* buffer = reinterpret_cast<char*>(lParam);
        if (!buffer || wParam == 0)
            return 0;
        std::string text = ControlText(control);
        size_t count = std::min(text.size(), static_cast<size_t>(wParam - 1));
        std::memcpy(buffer, text.data(), count);
        buffer[count] = 0;
        return static_cast<LRESULT>(count);
    }
    case WM_GETTEXTLENGTH:
        return static_cast<LRESULT>(ControlText(control).size());
    case WM_SETFONT:
        SetControlFont(control, reinterpret_cast<HGDIOBJ>(wParam), LOWORD(lParam) != 0);
        return 0;
    case WM_GETFONT:
        return static_cast<LRESULT>(control->widget->property("tomelogFont").toULongLong());
    case BM_GETCHECK:
        if (button && (control->kind == WindowKind::CheckBox || control->kind == WindowKind::RadioButton))
            return button->isChecked() ? BST_CHECKED : BST_UNCHECKED;
        return BST_UNCHECKED;
    case BM_SETCHECK:
        if (button && (control->kind == WindowKind::CheckBox || control->kind == WindowKind::RadioButton))
            button->setChecked(wParam == BST_CHECKED);
        return 0;
    case BM_GETSTATE:
        if (!button)
            return 0;
        return (button->isChecked() ? BST_CHECKED : 0) | (button->isDown() ? 0x0004 : 0) |
               (button->hasFocus() ? 0x0008 : 0);
    case BM_CLICK:
        if (button && button->isEnabled())
            button->click();
        return 0;
    case EM_LIMITTEXT:
        if (!edit)
            break;
        control->textLimit = wParam == 0 ? 0x7FFFFFFE : static_cast<int>(std::min<WPARAM>(wParam, 0x7FFFFFFE));
        return 0;
    case EM_GETLIMITTEXT:
        if (!edit)
            break;
        return control->textLimit > 0 ? control->textLimit : 30000;
    case EM_SETSEL:
        if (!edit)
            break;
        if (static_cast<int>(wParam) == -1)
            edit->deselect();
        else if (wParam == 0 && lParam == -1)
            edit->selectAll();
        else
            edit->setSelection(static_cast<int>(wParam), static_cast<int>(lParam - static_cast<LPARAM>(wParam)));
        return 0;
    default:
        break;
    }
    SetLastError(ERROR_CALL_NOT_IMPLEMENTED);
    return 0;
}
