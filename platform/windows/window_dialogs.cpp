// Dialogs built from the program's templates: modal and modeless dialog boxes, the
// dialog's own handling of messages, its controls by id, and its keyboard navigation.
#include <QAbstractButton>
#include <QGuiApplication>
#include <QIcon>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QWidget>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/text/codepage.h"
#include "platform/resources/dialog_template.h"
#include "platform/windows/qt_internal.h"
#include "platform/windows/window_internal.h"

namespace {

// Builds dialog windows and their controls from templates on top of Qt widgets and answers the
// Win32 dialog calls for them. CreateDialogFromTemplate does the building for both entry points:
// CreateDialogParamA then returns the window, while DialogBoxParamA runs a message loop until
// EndDialog sets the ended flag, the window goes or a quit message arrives. In that loop
// IsDialogMessageA takes Tab, Enter and Esc ahead of normal dispatch. DialogMessage offers a
// message to the dialog's procedure first and falls back to DefaultDialogMessage. The shared state
// is the WindowObject: the order of its controls decides id lookup, first focus and Tab order, and
// its base units must be set before dialog units are converted.
int MulDivRound(int value, int numerator, int denominator)
{
    // Widened before multiplying, so the product of two ints cannot overflow.
    long long product = static_cast<long long>(value) * numerator;
    long long half = denominator / 2;
    // Integer division truncates toward zero, so half the divisor is added away from zero first: 7
    // * 6 / 4 is 10.5 and gives (42 + 2) / 4 = 11, and -7 gives -11.
    return static_cast<int>(product >= 0 ? (product + half) / denominator
                                         : (product - half) / denominator);
}

// Turns a template name or an integer resource id into one string key: id 101 becomes "#101". A
// null name gives an empty key, which CreateDialogFromTemplate treats as not found.
std::string TemplateKey(LPCSTR name)
{
    if (!name)
        return std::string();
    if (IS_INTRESOURCE(name)) {
        // Appended rather than concatenated: GCC 12 warns falsely about the temporary.
        std::string key = "#";
        key += std::to_string(reinterpret_cast<uintptr_t>(name));
        return key;
    }
    return name;
}

// The button type is a value held in the low style bits, not a flag, so it is masked out and
// compared whole. SetDefaultButton keeps these bits current, and Enter relies on them through
// DM_GETDEFID.
WindowObject* DefaultButton(WindowObject* dialog)
{
    for (WindowObject* control : dialog->controls)
        if (control->kind == WindowKind::PushButton && (control->style & BS_TYPEMASK) == BS_DEFPUSHBUTTON)
            return control;
    return nullptr;
}

// The first match in template order wins, so when two controls share an id the later one cannot be
// reached through the calls that look up by id.
WindowObject* ControlById(WindowObject* dialog, int id)
{
    for (WindowObject* control : dialog->controls)
        if (control->id == id)
            return control;
    return nullptr;
}

// Tests isHidden() rather than isVisible(): a control whose dialog is not on screen yet is not
// visible, though not hidden either, and FirstTabStop runs before the dialog is shown.
bool CanTakeFocus(WindowObject* control)
{
    return (control->style & WS_TABSTOP) && !(control->style & WS_DISABLED) &&
           !control->widget->isHidden();
}

// The first control with WS_TABSTOP that is shown and enabled: WM_INITDIALOG's focus.
WindowObject* FirstTabStop(WindowObject* dialog)
{
    for (WindowObject* control : dialog->controls)
        if (CanTakeFocus(control))
            return control;
    return nullptr;
}

// Tab lands on the checked button of a radio group, as Win32 does.
WindowObject* CheckedInGroup(WindowObject* dialog, WindowObject* radio)
{
    for (WindowObject* control : dialog->controls)
        if (control->kind == WindowKind::RadioButton && control->group == radio->group &&
            static_cast<QAbstractButton*>(control->widget)->isChecked() &&
            !(control->style & WS_DISABLED) && !control->widget->isHidden())
            return control;
    // No usable button of the group is checked, so the one that Tab reached stands for the group.
    return radio;
}

// Walks the controls from the focused one in template order, wrapping round at the ends, and
// focuses the first that can take it. If none can, the focus stays where it is.
void MoveFocus(WindowObject* dialog, bool backwards)
{
    auto& controls = dialog->controls;
    int count = static_cast<int>(controls.size());
    if (count == 0)
        return;
    // Stays -1 when the focus is on none of the dialog's controls; the walk then starts at the
    // first control, or at the last when going backwards.
    int current = -1;
    HWND focus = GetFocus();
    for (int i = 0; i < count; ++i)
        if (controls[static_cast<size_t>(i)]->handle == focus)
            current = i;
    // The radio buttons of a group count as one stop, the checked one taking the focus.
    int currentGroup = -1;
    if (current >= 0 && controls[static_cast<size_t>(current)]->kind == WindowKind::RadioButton)
        currentGroup = controls[static_cast<size_t>(current)]->group;
    for (int step = 1; step <= count; ++step) {
        // The remainder of a negative number is negative in C++, hence the extra + count. With 5
        // controls, going back from index 0 gives (-1 % 5 + 5) % 5 = 4. The last step comes back
        // to the current control itself.
        int index = current < 0 ? (backwards ? count - step : step - 1)
                                : ((current + (backwards ? -step : step)) % count + count) % count;
        WindowObject* candidate = controls[static_cast<size_t>(index)];
        if (!CanTakeFocus(candidate))
            continue;
        if (candidate->kind == WindowKind::RadioButton) {
            // Skips the other buttons of the group being left. currentGroup is -1 when the focus
            // is not on a radio button, which matches no group because CreateDialogFromTemplate
            // numbers them from 1.
            if (candidate->group == currentGroup)
                continue;
            candidate = CheckedInGroup(dialog, candidate);
        }
        SetFocus(candidate->handle);
        if (auto* line = qobject_cast<QLineEdit*>(candidate->widget))
            line->selectAll();
        return;
    }
}

// Sends the WM_COMMAND a click on button `id` makes; a disabled button takes nothing.
void SendButtonCommand(WindowObject* dialog, int id)
{
    WindowObject* button = ControlById(dialog, id);
    // A missing button does not stop the command: it still goes out with a null control handle, so
    // Esc reaches the procedure as IDCANCEL even in a dialog without a Cancel button.
    if (button && (button->style & WS_DISABLED))
        return;
    SendMessageA(dialog->handle, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED),
                 reinterpret_cast<LPARAM>(button ? button->handle : nullptr));
}

// Visits every push button so that the old default is cleared as the new one is set. An id that
// matches no push button leaves the dialog with no default at all.
void SetDefaultButton(WindowObject* dialog, int id)
{
    for (WindowObject* control : dialog->controls) {
        if (control->kind != WindowKind::PushButton)
            continue;
        bool isDefault = control->id == id;
        // Replaces only the type bits and keeps the other style flags. The style and Qt's own
        // default mark change together, since DefaultButton reads the style and not the widget.
        control->style = (control->style & ~static_cast<DWORD>(BS_TYPEMASK)) |
                         (isDefault ? BS_DEFPUSHBUTTON : BS_PUSHBUTTON);
        static_cast<QPushButton*>(control->widget)->setDefault(isDefault);
    }
}

// What a dialog does with a message its procedure answered FALSE to.
LRESULT DefaultDialogMessage(WindowObject* dialog, UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_CLOSE:
        // The close box and WM_CLOSE act as the Cancel button, unless it is disabled.
        SendButtonCommand(dialog, IDCANCEL);
        return 0;
    case WM_SETTEXT:
        return SetWindowTextA(dialog->handle, reinterpret_cast<LPCSTR>(lParam));
    case WM_GETTEXT:
        return GetWindowTextA(dialog->handle, reinterpret_cast<LPSTR>(lParam), static_cast<int>(wParam));
    case WM_GETTEXTLENGTH:
        return static_cast<LRESULT>(dialog->text.size());
    case DM_GETDEFID: {
        WindowObject* button = DefaultButton(dialog);
        // The id goes in the low word and DC_HASDEFID in the high word; IsDialogMessageA checks
        // the high word before using the id, so a plain 0 means there is no default button.
        return button ? MAKELONG(button->id, DC_HASDEFID) : 0;
    }
    case DM_SETDEFID:
        SetDefaultButton(dialog, static_cast<int>(wParam));
        return TRUE;
    case WM_SETICON: {
        // Slot 0 holds the small icon and slot 1 the big one; a wParam other than ICON_SMALL
        // selects the big slot, here and in WM_GETICON.
        int which = wParam == ICON_SMALL ? 0 : 1;
        HICON previous = dialog->icons[which];
        dialog->icons[which] = reinterpret_cast<HICON>(lParam);
        // Qt gets a single window icon, so the big one is preferred and the small one serves only
        // while no big one is set.
        HICON shown = dialog->icons[1] ? dialog->icons[1] : dialog->icons[0];
        dialog->widget->setWindowIcon(IconFromHandle(shown));
        return reinterpret_cast<LRESULT>(previous);
    }
    case WM_GETICON:
        return reinterpret_cast<LRESULT>(dialog->icons[wParam == ICON_SMALL ? 0 : 1]);
    default:
        return 0;
    }
}

// The window flags of a dialog's style: its caption, system menu and minimise box, a
// dialog of its owner's or a window of its own.
Qt::WindowFlags DialogWindowFlags(DWORD style, bool owned)
{
    // CustomizeWindowHint turns off Qt's default title bar hints, so only the parts added below
    // appear. The close button comes with WS_SYSMENU, not with the caption.
    Qt::WindowFlags flags = (owned ? Qt::Dialog : Qt::Window) | Qt::CustomizeWindowHint;
    if (style & WS_CAPTION)
        flags |= Qt::WindowTitleHint;
    if (style & WS_SYSMENU)
        flags |= Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint;
    if (style & WS_MINIMIZEBOX)
        flags |= Qt::WindowMinimizeButtonHint;
    if (!(style & WS_CAPTION))
        flags |= Qt::FramelessWindowHint;
    return flags;
}

// Where a dialog of this size opens: centred on the screen (DS_CENTER), else at the
// template's place, from its owner's corner unless DS_ABSALIGN.
QPoint DialogPosition(const WindowObject* dialog, const DialogTemplate& tmpl, const WindowObject* ownerDialog,
                      QSize size)
{
    if (tmpl.style & DS_CENTER) {
        QScreen* screen = QGuiApplication::primaryScreen();
        QRect area = screen ? screen->availableGeometry() : QRect(0, 0, 800, 600);
        // A dialog larger than the screen (a small one at a scale of 2) keeps its top-left
        // corner on it, caption and all, as Windows keeps a dialog's caption reachable.
        return QPoint(std::max(area.left(), area.left() + (area.width() - size.width()) / 2),
                      std::max(area.top(), area.top() + (area.height() - size.height()) / 2));
    }
    // With base units of 6 by 13, a template place of (10, 10) becomes (15, 16). An owner whose
    // client area starts at (100, 50) then moves it to (115, 66).
    QPoint place(DialogUnitsX(dialog, tmpl.x), DialogUnitsY(dialog, tmpl.y));
    if (ownerDialog && !(tmpl.style & DS_ABSALIGN))
        place += ownerDialog->widget->geometry().topLeft();
    return place;
}

// Builds the dialog's window and controls, sends WM_INITDIALOG and sets the first focus.
WindowObject* CreateDialogFromTemplate(LPCSTR templateName, HWND owner, DLGPROC proc, LPARAM param)
{
    EnsureQtApplication();
    std::string key = TemplateKey(templateName);
    const DialogTemplate* tmpl = key.empty() ? nullptr : FindDialogTemplate(key.c_str());
    if (!tmpl) {
        SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
        return nullptr;
    }
    WindowObject* ownerObject = owner ? FindWindowObject(owner) : nullptr;
    if (owner && !ownerObject)
        return nullptr;
    WindowObject* ownerDialog = DialogOf(ownerObject);

    auto* dialog = new WindowObject;
    dialog->kind = WindowKind::Dialog;
    dialog->className = "#32770";
    dialog->style = tmpl->style;
    dialog->exStyle = tmpl->exStyle;
    dialog->text = Utf8ToCp932(tmpl->caption);
    // The recorded owner is the dialog that DialogOf finds for the window passed in, so it can
    // differ from the handle the caller gave.
    dialog->owner = ownerDialog ? ownerDialog->handle : nullptr;
    dialog->templateName = tmpl->name;
    dialog->proc = proc;

    auto* widget = new QWidget(ownerDialog ? ownerDialog->widget : nullptr, DialogWindowFlags(tmpl->style, ownerDialog));
    // Closing the widget must not delete it, because the WindowObject keeps a pointer to it.
    widget->setAttribute(Qt::WA_DeleteOnClose, false);
    QFont font = DialogFont(tmpl->fontName, tmpl->fontPoints);
    widget->setFont(font);
    // Must come before the size and position below, which are converted from dialog units with
    // these base values.
    FontBaseUnits(font, &dialog->baseX, &dialog->baseY);
    widget->setWindowTitle(QString::fromUtf8(tmpl->caption.data(), static_cast<qsizetype>(tmpl->caption.size())));
    dialog->widget = widget;

    const QSize size(DialogUnitsX(dialog, tmpl->cx), DialogUnitsY(dialog, tmpl->cy));
    if (!(tmpl->style & WS_THICKFRAME))
        widget->setFixedSize(size);
    widget->setGeometry(QRect(DialogPosition(dialog, *tmpl, ownerDialog, size), size));
    // Registered before the procedure first runs, because the calls it is likely to make, such as
    // GetDlgItem, look the dialog up by its handle.
    RegisterWindowObject(dialog);

    int group = 0;
    for (const ControlTemplate& control : tmpl->controls) {
        // The first control opens group 1 even without WS_GROUP, and each later WS_GROUP opens the
        // next: controls marked group, none, group, none get 1, 1, 2, 2.
        if (group == 0 || (control.style & WS_GROUP))
            ++group;
        dialog->controls.push_back(CreateControl(dialog, control, group));
    }

    // Kept apart from the object, since the procedure may destroy the dialog during WM_INITDIALOG
    // and the check after it must not read through the pointer.
    HWND handle = dialog->handle;
    WindowObject* first = FirstTabStop(dialog);
    HWND firstHandle = first ? first->handle : nullptr;
    INT_PTR focusDefault = proc ? proc(handle, WM_INITDIALOG, reinterpret_cast<WPARAM>(firstHandle), param) : TRUE;
    if (!IsWindow(handle))
        return nullptr;  // destroyed by its own WM_INITDIALOG
    // A FALSE answer means the procedure has placed the focus itself, so it is left alone. The
    // control is checked again because the procedure may have destroyed it.
    if (focusDefault && firstHandle && IsWindow(firstHandle))
        SetFocus(firstHandle);
    return dialog;
}

}  // namespace

int DialogUnitsX(const WindowObject* dialog, int units)
{
    return MulDivRound(units, dialog->baseX, 4);
}

int DialogUnitsY(const WindowObject* dialog, int units)
{
    return MulDivRound(units, dialog->baseY, 8);
}

LRESULT DialogMessage(WindowObject* dialog, UINT message, WPARAM wParam, LPARAM lParam)
{
    // Copied first: the procedure may destroy the dialog, after which only the handle can be
    // tested, and neither msgResult nor the default handling may touch the object.
    HWND handle = dialog->handle;
    INT_PTR answer = dialog->proc ? dialog->proc(handle, message, wParam, lParam) : FALSE;
    if (answer) {
        // A procedure that handled a message leaves its result in DWLP_MSGRESULT, except
        // for the messages whose answer is the result itself.
        if (message == WM_INITDIALOG || message == WM_GETICON)
            return answer;
        return IsWindow(handle) ? dialog->msgResult : 0;
    }
    if (!IsWindow(handle))
        return 0;
    return DefaultDialogMessage(dialog, message, wParam, lParam);
}

HWND WINAPI CreateDialogParamA(HINSTANCE, LPCSTR templateName, HWND owner, DLGPROC proc, LPARAM param)
{
    WindowObject* dialog = CreateDialogFromTemplate(templateName, owner, proc, param);
    if (!dialog)
        return nullptr;
    // A modeless dialog is shown only if its template asks for it; otherwise the caller has to
    // show it. DialogBoxParamA does not look at this style.
    if (dialog->style & WS_VISIBLE)
        ShowWindow(dialog->handle, SW_SHOWNORMAL);
    NoteDialogOpened(dialog);
    return dialog->handle;
}

INT_PTR WINAPI DialogBoxParamA(HINSTANCE, LPCSTR templateName, HWND owner, DLGPROC proc, LPARAM param)
{
    if (owner && !IsWindow(owner)) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return -1;
    }
    // Read before the dialog is built, because building it moves the focus; it is given back once
    // the dialog has gone.
    HWND focusBefore = GetFocus();
    WindowObject* dialog = CreateDialogFromTemplate(templateName, owner, proc, param);
    if (!dialog)
        return -1;
    HWND handle = dialog->handle;
    dialog->modal = true;
    // The owner takes no input while its modal dialog runs.
    bool enableOwner = owner && IsWindow(owner) && !EnableWindow(owner, FALSE);
    if (!dialog->ended) {
        ShowWindow(handle, SW_SHOWNORMAL);
        NoteDialogOpened(dialog);
    }
    MSG msg;
    // The handle is tested before the object is read, since a message handled in the loop may have
    // destroyed the dialog.
    while (IsWindow(handle) && !dialog->ended) {
        if (!GetMessageA(&msg, nullptr, 0, 0)) {
            PostQuitMessage(static_cast<int>(msg.wParam));  // the outer loop sees it too
            break;
        }
        // The message filter hook sees each message first, then the dialog's keyboard handling;
        // only what both decline is translated and dispatched here.
        if (!CallMsgFilterA(&msg, MSGF_DIALOGBOX) && !IsDialogMessageA(handle, &msg)) {
            TranslateMessage(&msg);
            DispatchMessageA(&msg);
        }
    }
    // Must be read before DestroyWindow below. A dialog that was destroyed without EndDialog
    // yields -1, the same value as a failure to create it.
    INT_PTR result = IsWindow(handle) ? dialog->endResult : -1;
    // Enabled again only if this call disabled it, so an owner that was already disabled stays so.
    // This precedes the destruction because a disabled owner could not be activated, and another
    // window might come to the front instead.
    if (enableOwner && IsWindow(owner))
        EnableWindow(owner, TRUE);
    if (IsWindow(handle))
        DestroyWindow(handle);
    if (owner && IsWindow(owner)) {
        SetForegroundWindow(owner);
        if (focusBefore && IsWindow(focusBefore))
            SetFocus(focusBefore);
    }
    return result;
}

// Only marks the dialog as ended and hides it. The loop in DialogBoxParamA sees the flag once the
// current message returns and does the destroying, so the procedure can still use its controls
// after this call. Modeless dialogs are refused, as they have no such loop.
BOOL WINAPI EndDialog(HWND window, INT_PTR result)
{
    WindowObject* dialog = FindWindowObject(window);
    if (!dialog)
        return FALSE;
    if (dialog->kind != WindowKind::Dialog || !dialog->modal) {
        SetLastError(ERROR_WINDOW_NOT_DIALOG);
        return FALSE;
    }
    dialog->ended = true;
    dialog->endResult = result;
    dialog->widget->hide();
    return TRUE;
}

HWND WINAPI GetDlgItem(HWND window, int id)
{
    WindowObject* dialog = FindWindowObject(window);
    if (!dialog)
        return nullptr;
    // A window that is not a dialog is treated as having no controls and gives the same error as
    // an unknown id.
    WindowObject* control = dialog->kind == WindowKind::Dialog ? ControlById(dialog, id) : nullptr;
    if (!control) {
        SetLastError(ERROR_CONTROL_ID_NOT_FOUND);
        return nullptr;
    }
    return control->handle;
}

int WINAPI GetDlgCtrlID(HWND window)
{
    WindowObject* object = FindWindowObject(window);
    if (!object || object->kind == WindowKind::Dialog)
        return 0;
    return object->id;
}

BOOL WINAPI SetDlgItemTextA(HWND dialog, int id, LPCSTR text)
{
    HWND control = GetDlgItem(dialog, id);
    return control ? SetWindowTextA(control, text) : FALSE;
}

UINT WINAPI GetDlgItemTextA(HWND dialog, int id, LPSTR buffer, int size)
{
    HWND control = GetDlgItem(dialog, id);
    if (!control) {
        // The buffer is emptied for a missing control too, so callers such as GetDlgItemInt never
        // read uninitialised text.
        if (buffer && size > 0)
            buffer[0] = 0;
        return 0;
    }
    return static_cast<UINT>(GetWindowTextA(control, buffer, size));
}

BOOL WINAPI SetDlgItemInt(HWND dialog, int id, UINT value, BOOL isSigned)
{
    // Large enough for the longest result, "-2147483648", which takes 11 characters and the
    // terminator.
    char text[16];
    if (isSigned)
        std::snprintf(text, sizeof text, "%d", static_cast<int>(value));
    else
        std::snprintf(text, sizeof text, "%u", value);
    return SetDlgItemTextA(dialog, id, text);
}

// Returns 0 both for the number 0 and for a failure, so a caller can tell them apart only through
// translated, which is set to TRUE on the last step alone.
UINT WINAPI GetDlgItemInt(HWND dialog, int id, BOOL* translated, BOOL isSigned)
{
    if (translated)
        *translated = FALSE;
    char text[64];
    GetDlgItemTextA(dialog, id, text, sizeof text);  // "" for a missing control: not a number
    // Leading and trailing blanks are skipped; anything else that is not a digit fails.
    const char* p = text;
    while (*p == ' ' || *p == '\t')
        ++p;
    bool negative = false;
    if (isSigned && *p == '-') {
        negative = true;
        ++p;
    }
    // At least one digit must follow directly, so an empty field, a lone "-" and "- 5" all fail,
    // as does a minus sign when isSigned is false.
    if (*p < '0' || *p > '9')
        return 0;
    unsigned long long value = 0;
    while (*p >= '0' && *p <= '9') {
        value = value * 10 + static_cast<unsigned>(*p - '0');
        // Checked after each digit, so value stays far below the 64-bit limit however many digits
        // follow. The signed limit is one above the largest int to let "-2147483648" through; the
        // test after the loop rejects the same digits without the minus.
        if (value > (isSigned ? 0x80000000ull : 0xFFFFFFFFull))
            return 0;
        ++p;
    }
    while (*p == ' ' || *p == '\t')
        ++p;
    if (*p || (isSigned && !negative && value > 0x7FFFFFFFull))
        return 0;
    if (translated)
        *translated = TRUE;
    // Negated in 64 bits, where 2147483648 has a negative counterpart, then wrapped to 32: "-42"
    // returns 4294967254, which the caller casts back to int.
    return negative ? static_cast<UINT>(-static_cast<long long>(value)) : static_cast<UINT>(value);
}

BOOL WINAPI CheckDlgButton(HWND dialog, int id, UINT check)
{
    HWND control = GetDlgItem(dialog, id);
    if (!control)
        return FALSE;
    SendMessageA(control, BM_SETCHECK, check, 0);
    return TRUE;
}

UINT WINAPI IsDlgButtonChecked(HWND dialog, int id)
{
    HWND control = GetDlgItem(dialog, id);
    return control ? static_cast<UINT>(SendMessageA(control, BM_GETCHECK, 0, 0)) : 0;
}

BOOL WINAPI CheckRadioButton(HWND window, int firstId, int lastId, int checkId)
{
    WindowObject* dialog = FindWindowObject(window);
    if (!dialog || dialog->kind != WindowKind::Dialog)
        return FALSE;
    // Goes by id range, not by group: with 101 to 103 and checkId 102, 101 and 103 are sent
    // BST_UNCHECKED and 102 BST_CHECKED. A checkId outside the range unchecks them all.
    for (WindowObject* control : dialog->controls)
        if (control->id >= firstId && control->id <= lastId)
            SendMessageA(control->handle, BM_SETCHECK, control->id == checkId ? BST_CHECKED : BST_UNCHECKED, 0);
    return TRUE;
}

LRESULT WINAPI SendDlgItemMessageA(HWND dialog, int id, UINT message, WPARAM wParam, LPARAM lParam)
{
    HWND control = GetDlgItem(dialog, id);
    // A missing control gives 0, which a caller cannot tell from a control that answered 0.
    return control ? SendMessageA(control, message, wParam, lParam) : 0;
}

BOOL WINAPI MapDialogRect(HWND window, LPRECT rect)
{
    WindowObject* dialog = FindWindowObject(window);
    if (!dialog)
        return FALSE;
    if (dialog->kind != WindowKind::Dialog || !rect) {
        SetLastError(ERROR_WINDOW_NOT_DIALOG);
        return FALSE;
    }
    // Each edge is converted on its own as a coordinate. A rectangle of {0, 0, 4, 8} therefore
    // comes back with the base units themselves in right and bottom.
    rect->left = DialogUnitsX(dialog, rect->left);
    rect->right = DialogUnitsX(dialog, rect->right);
    rect->top = DialogUnitsY(dialog, rect->top);
    rect->bottom = DialogUnitsY(dialog, rect->bottom);
    return TRUE;
}

// TRUE means the message has been dealt with, dispatch included, so the caller must not dispatch
// it again. FALSE leaves it untouched for the caller, as for a message to a window outside this
// dialog.
BOOL WINAPI IsDialogMessageA(HWND window, LPMSG msg)
{
    if (!msg)
        return FALSE;
    WindowObject* dialog = FindWindowObject(window);
    if (!dialog || dialog->kind != WindowKind::Dialog)
        return FALSE;
    if (!msg->hwnd || !IsWindow(msg->hwnd))
        return FALSE;
    WindowObject* target = FindWindowObject(msg->hwnd);
    if (DialogOf(target) != dialog)
        return FALSE;
    if (msg->message == WM_KEYDOWN && !(dialog->style & WS_DISABLED)) {
        switch (msg->wParam) {
        case VK_TAB:
            MoveFocus(dialog, ShiftWasDown());
            return TRUE;
        case VK_ESCAPE:
            SendButtonCommand(dialog, IDCANCEL);
            return TRUE;
        case VK_RETURN: {
            WindowObject* focus = IsWindow(GetFocus()) ? FindWindowObject(GetFocus()) : nullptr;
            int id = IDOK;
            // A focused push button takes Enter ahead of the default button. The default is asked
            // for by message, so the dialog's procedure can answer instead of
            // DefaultDialogMessage; without one, the command is IDOK.
            if (focus && focus->dialog == dialog && focus->kind == WindowKind::PushButton) {
                id = focus->id;
            } else {
                LRESULT defId = SendMessageA(window, DM_GETDEFID, 0, 0);
                if (HIWORD(defId) == DC_HASDEFID)
                    id = LOWORD(defId);
            }
            SendButtonCommand(dialog, id);
            return TRUE;
        }
        default:
            break;
        }
    }
    // Everything else for the dialog or its controls, other keys included, goes to its window from
    // here.
    DispatchMessageA(msg);
    return TRUE;
}
