// Shared inside platform/ by the drawing calls: the surface a control's DC draws into, and
// the brushes and fonts of gdi_windows.cpp beside the bitmaps of gdi_bitmaps.cpp.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/win32.h"

class QFont;
class QImage;
struct WindowObject;

// Pixels of a drawing surface: 0x00RRGGBB, top row first.
struct SurfacePixels {
    int width = 0;
    int height = 0;
    std::vector<uint32_t> pixels;
};

// The backing image of a static control, which its widget paints under its frame and text
// (window_controls.cpp); null for every other window.
QImage* StaticControlSurface(WindowObject* control);

// Copies a window's surface, at its client size, for a DC of GetDC; false (nothing copied)
// for a window that has none.
bool ReadWindowSurface(HWND window, SurfacePixels& surface);
// Puts what a DC drew back onto the window's surface and schedules its repaint when any
// pixel changed; nothing when the window is gone or was resized meanwhile.
void WriteWindowSurface(HWND window, const SurfacePixels& surface);
// DeleteObject for what is not a bitmap: frees a brush, TRUE for a stock font (which stays),
// FALSE with ERROR_INVALID_HANDLE for anything else.
BOOL DeleteBrushOrFont(HGDIOBJ object);
// The font a font handle stands for; false for anything that is not one.
bool FontFromHandle(HGDIOBJ object, QFont* font);
