// The UTF-16 window texts: SetWindowTextW and GetWindowTextW, for texts that CP932 cannot
// hold whole (a text head in UTF-8 or UTF-16).
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QWidget>

#include <algorithm>

#include "platform/text/codepage.h"
#include "platform/windows/window_internal.h"

namespace {

std::u16string Units(LPCWSTR text)
{
    return text ? std::u16string(text) : std::u16string();
}

}  // namespace

BOOL WINAPI SetWindowTextW(HWND window, LPCWSTR text)
{
    WindowObject* object = FindWindowObject(window);
    if (!object)
        return FALSE;
    const std::u16string units = Units(text);
    if (object->kind != WindowKind::Edit) {
        const std::string cp932 = Utf16ToCp932(units);
        return SetWindowTextA(window, cp932.c_str());
    }
    // An edit's text is its widget's: the UTF-16 goes there whole, and the stored bytes (what
    // GetWindowTextA gives while the text is unchanged) are its CP932 form.
    object->text = Utf16ToCp932(units);
    object->settingText = true;
    QString shown = QString::fromStdU16String(units);
    if (auto* lines = qobject_cast<QPlainTextEdit*>(object->widget)) {
        shown.replace(QStringLiteral("\r\n"), QStringLiteral("\n")).replace(u'\r', u'\n');
        lines->setPlainText(shown);
        lines->document()->setModified(false);
    } else {
        static_cast<QLineEdit*>(object->widget)->setText(shown);
    }
    object->settingText = false;
    return TRUE;
}

int WINAPI GetWindowTextW(HWND window, LPWSTR buffer, int size)
{
    if (buffer && size > 0)
        buffer[0] = 0;
    WindowObject* object = FindWindowObject(window);
    if (!object || !buffer || size <= 0)
        return 0;
    QString shown;
    if (object->kind == WindowKind::Dialog)
        shown = object->widget->windowTitle();
    else if (auto* lines = qobject_cast<QPlainTextEdit*>(object->widget))
        shown = lines->toPlainText().replace(u'\n', QStringLiteral("\r\n"));
    else if (auto* line = qobject_cast<QLineEdit*>(object->widget))
        shown = line->text();
    else
        shown = WindowTextToQString(object->text);
    const std::u16string units = shown.toStdU16String();
    size_t count = std::min(units.size(), static_cast<size_t>(size - 1));
    std::copy_n(units.begin(), count, buffer);
    buffer[count] = 0;
    return static_cast<int>(count);
}
