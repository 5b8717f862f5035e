// Drawing on windows and the windows a program makes itself: the surfaces of static
// controls that their DCs draw into, solid brushes and FillRect, the system colour of the
// dialogs, the stock interface font, and edit controls made with CreateWindowExA.
#include <QApplication>
#include <QFont>
#include <QImage>
#include <QPainter>
#include <QPalette>
#include <QWidget>

#include <algorithm>
#include <cctype>
#include <string>
#include <unordered_map>

#include "platform/text/codepage.h"
#include "platform/resources/dialog_template.h"
#include "platform/gdi/gdi_internal.h"
#include "platform/windows/qt_internal.h"
#include "platform/windows/window_internal.h"

namespace {

// Brushes and the stock font are numbers of their own range, far from the bitmaps'.
constexpr uintptr_t FirstBrushHandle = 0x20000000;
const HGDIOBJ StockGuiFont = reinterpret_cast<HGDIOBJ>(uintptr_t(0x2FFF0010));

std::unordered_map<uintptr_t, COLORREF> brushes;
uintptr_t nextBrush = FirstBrushHandle;

QRgb ButtonFace()
{
    EnsureQtApplication();
    return QApplication::palette().color(QPalette::Window).rgb();
}

// A static control's surface at the control's current size: a new one, or one whose control
// was resized, gets the button face colour where it had no pixels.
QImage* SizedSurface(HWND window)
{
    WindowObject* object = window && IsWindow(window) ? FindWindowObject(window) : nullptr;
    QImage* surface = object ? StaticControlSurface(object) : nullptr;
    if (!surface)
        return nullptr;
    QSize size = object->widget->size();
    if (surface->size() != size) {
        QImage resized(size, QImage::Format_RGB32);
        resized.fill(ButtonFace());
        if (!surface->isNull()) {
            QPainter painter(&resized);
            painter.drawImage(0, 0, *surface);
        }
        *surface = std::move(resized);
    }
    return surface;
}

}  // namespace

bool ReadWindowSurface(HWND window, SurfacePixels& surface)
{
    QImage* image = SizedSurface(window);
    if (!image)
        return false;
    surface.width = image->width();
    surface.height = image->height();
    surface.pixels.resize(static_cast<size_t>(surface.width) * static_cast<size_t>(surface.height));
    for (int y = 0; y < surface.height; ++y) {
        const auto* row = reinterpret_cast<const QRgb*>(image->constScanLine(y));
        uint32_t* out = surface.pixels.data() + static_cast<size_t>(y) * static_cast<size_t>(surface.width);
        for (int x = 0; x < surface.width; ++x)
            out[x] = row[x] & 0xFFFFFF;
    }
    return true;
}

void WriteWindowSurface(HWND window, const SurfacePixels& surface)
{
    WindowObject* object = window && IsWindow(window) ? FindWindowObject(window) : nullptr;
    QImage* image = object ? StaticControlSurface(object) : nullptr;
    if (!image || image->width() != surface.width || image->height() != surface.height)
        return;
    // Only a change is repainted: a repaint that draws the same picture again costs nothing
    // and can never start another round of painting.
    bool changed = false;
    for (int y = 0; y < surface.height; ++y) {
        auto* row = reinterpret_cast<QRgb*>(image->scanLine(y));
        const uint32_t* in = surface.pixels.data() + static_cast<size_t>(y) * static_cast<size_t>(surface.width);
        for (int x = 0; x < surface.width; ++x) {
            QRgb pixel = 0xFF000000u | in[x];
            if (row[x] != pixel) {
                row[x] = pixel;
                changed = true;
            }
        }
    }
    if (changed) {
        object->widget->update();
        NoteQtWorkPending();
    }
}

BOOL DeleteBrushOrFont(HGDIOBJ object)
{
    if (object == StockGuiFont)
        return TRUE;  // deleting a stock object is harmless and leaves it usable
    if (brushes.erase(reinterpret_cast<uintptr_t>(object)))
        return TRUE;
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
}

bool FontFromHandle(HGDIOBJ object, QFont* font)
{
    if (object != StockGuiFont)
        return false;
    EnsureQtApplication();
    *font = DialogFont("MS UI Gothic", 9);
    return true;
}

DWORD WINAPI GetSysColor(int index)
{
    if (index != COLOR_BTNFACE) {
        SetLastError(ERROR_NOT_SUPPORTED);
        return 0;
    }
    QRgb face = ButtonFace();
    return RGB(qRed(face), qGreen(face), qBlue(face));
}

HBRUSH WINAPI CreateSolidBrush(COLORREF colour)
{
    nextBrush += 4;
    brushes[nextBrush] = colour & 0xFFFFFF;
    return reinterpret_cast<HBRUSH>(nextBrush);
}

int WINAPI FillRect(HDC dc, const RECT* rect, HBRUSH brush)
{
    auto found = brushes.find(reinterpret_cast<uintptr_t>(brush));
    if (found == brushes.end()) {
        SetLastError(ERROR_INVALID_HANDLE);
        return 0;
    }
    if (!rect) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    // Far beyond any surface; keeps the sizes below from overflowing.
    auto clamp = [](LONG v) { return std::clamp<LONG>(v, -(1 << 28), 1 << 28); };
    LONG left = clamp(rect->left);
    LONG top = clamp(rect->top);
    LONG right = clamp(rect->right);
    LONG bottom = clamp(rect->bottom);
    if (right <= left || bottom <= top)
        return 1;
    // One pixel of the colour stretched over the rectangle: the DC's own drawing, with its
    // clipping, for memory DCs and control surfaces alike.
    COLORREF colour = found->second;
    BYTE pixel[4] = {GetBValue(colour), GetGValue(colour), GetRValue(colour), 0};
    BITMAPINFO info = {};
    info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    info.bmiHeader.biWidth = 1;
    info.bmiHeader.biHeight = 1;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 24;
    info.bmiHeader.biCompression = BI_RGB;
    return StretchDIBits(dc, left, top, right - left, bottom - top, 0, 0, 1, 1, pixel, &info,
                         DIB_RGB_COLORS, SRCCOPY) ? 1 : 0;
}

HGDIOBJ WINAPI GetStockObject(int object)
{
    if (object != DEFAULT_GUI_FONT) {
        SetLastError(ERROR_NOT_SUPPORTED);
        return nullptr;
    }
    return StockGuiFont;
}

HWND WINAPI CreateWindowExA(DWORD exStyle, LPCSTR className, LPCSTR windowName, DWORD style,
                            int x, int y, int width, int height, HWND parent, HMENU menu,
                            HINSTANCE, LPVOID)
{
    WindowObject* dialog = parent ? FindWindowObject(parent) : nullptr;
    if (parent && !dialog)
        return nullptr;
    if (!dialog || dialog->kind != WindowKind::Dialog || !(style & WS_CHILD)) {
        SetLastError(ERROR_NOT_SUPPORTED);
        return nullptr;
    }
    std::string name = className && !IS_INTRESOURCE(className) ? className : "";
    std::transform(name.begin(), name.end(), name.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    if (name != "edit") {
        SetLastError(ERROR_CANNOT_FIND_WND_CLASS);
        return nullptr;
    }
    ControlTemplate tmpl;
    tmpl.id = static_cast<int>(reinterpret_cast<uintptr_t>(menu));
    tmpl.className = "EDIT";
    std::string text = windowName ? windowName : "";
    tmpl.text = UnescapeName(Cp932ToUtf8(text));  // shown with the real characters of names
    tmpl.style = style;
    tmpl.exStyle = exStyle;
    WindowObject* control = CreateControl(dialog, tmpl, 0);
    control->text = text;  // the program's own bytes, not their round trip through UTF-8
    control->widget->setGeometry(x, y, std::max(width, 0), std::max(height, 0));
    dialog->controls.push_back(control);
    // Made last, it lies above the controls of the template; a widget added to a window
    // already shown stays hidden until it is shown itself.
    control->widget->raise();
    if (style & WS_VISIBLE)
        control->widget->show();
    NoteQtWorkPending();
    return control->handle;
}
