// The GDI part of the subset: device contexts, compatible bitmaps and the stretching of
// device-independent bitmaps. Memory DCs and bitmaps are plain pixel images of the layer; a
// compatible bitmap has the display's format, 32 bits a pixel, so no colour is lost.
#pragma once

#include "platform/api/win32_types.h"

struct HDC__;
typedef HDC__* HDC;
struct HGDIOBJ__;
typedef HGDIOBJ__* HGDIOBJ;
typedef HGDIOBJ HBITMAP;
typedef HGDIOBJ HBRUSH;
typedef HGDIOBJ HFONT;

// A colour as 0x00BBGGRR.
typedef DWORD COLORREF;
#define RGB(r, g, b) (static_cast<COLORREF>(static_cast<BYTE>(r) | (static_cast<BYTE>(g) << 8) | (static_cast<DWORD>(static_cast<BYTE>(b)) << 16)))
#define GetRValue(c) (static_cast<BYTE>(c))
#define GetGValue(c) (static_cast<BYTE>((c) >> 8))
#define GetBValue(c) (static_cast<BYTE>((c) >> 16))

// GetSysColor index and GetStockObject object.
#define COLOR_BTNFACE 15
#define DEFAULT_GUI_FONT 17

// Bitmap header records, laid out as stored in BMP files and DWG previews.
#pragma pack(push, 1)
struct BITMAPFILEHEADER {
    WORD bfType;
    DWORD bfSize;
    WORD bfReserved1;
    WORD bfReserved2;
    DWORD bfOffBits;
};
struct BITMAPCOREHEADER {
    DWORD bcSize;
    WORD bcWidth;
    WORD bcHeight;
    WORD bcPlanes;
    WORD bcBitCount;
};
#pragma pack(pop)
struct BITMAPINFOHEADER {
    DWORD biSize;
    LONG biWidth;
    LONG biHeight;
    WORD biPlanes;
    WORD biBitCount;
    DWORD biCompression;
    DWORD biSizeImage;
    LONG biXPelsPerMeter;
    LONG biYPelsPerMeter;
    DWORD biClrUsed;
    DWORD biClrImportant;
};
struct RGBQUAD {
    BYTE rgbBlue;
    BYTE rgbGreen;
    BYTE rgbRed;
    BYTE rgbReserved;
};
struct BITMAPINFO {
    BITMAPINFOHEADER bmiHeader;
    RGBQUAD bmiColors[1];
};
struct BITMAP {
    LONG bmType;
    LONG bmWidth;
    LONG bmHeight;
    LONG bmWidthBytes;
    WORD bmPlanes;
    WORD bmBitsPixel;
    LPVOID bmBits;
};
static_assert(sizeof(BITMAPFILEHEADER) == 14 && sizeof(BITMAPCOREHEADER) == 12 &&
              sizeof(BITMAPINFOHEADER) == 40, "bitmap headers keep their stored sizes");

// biCompression values.
#define BI_RGB 0
#define BI_RLE8 1
#define BI_RLE4 2
#define BI_BITFIELDS 3

// Colour-table usage and raster operation.
#define DIB_RGB_COLORS 0
#define DIB_PAL_COLORS 1
#define SRCCOPY 0x00CC0020

// Stretch modes.
#define BLACKONWHITE 1
#define WHITEONBLACK 2
#define COLORONCOLOR 3
#define HALFTONE 4
#define STRETCH_ANDSCANS BLACKONWHITE
#define STRETCH_ORSCANS WHITEONBLACK
#define STRETCH_DELETESCANS COLORONCOLOR
#define STRETCH_HALFTONE HALFTONE

#define ERROR_INVALID_PIXEL_FORMAT 2000

// A DC of the window (the screen's for null). A static control's DC draws into the
// control's surface, a backing image that the control shows under its frame and text and
// that keeps what was drawn until it is drawn over; drawing on any other window's DC fails
// with ERROR_NOT_SUPPORTED. Every DC serves as the model of compatible DCs and bitmaps.
// Null with ERROR_INVALID_WINDOW_HANDLE for an unknown window.
HDC WINAPI GetDC(HWND window);
// Releases a DC from GetDC, scheduling a repaint of the control when its drawing changed
// the surface: 1, or 0 when dc is not a DC of that window.
int WINAPI ReleaseDC(HWND window, HDC dc);
// A memory DC in the display's format (dc may be null), holding a 1 x 1 monochrome bitmap
// until another is selected, as on Windows. Null (ERROR_INVALID_HANDLE) for an unknown dc.
HDC WINAPI CreateCompatibleDC(HDC dc);
// Deletes a memory DC; the bitmap selected into it is left to its owner. FALSE for a DC that
// is not a memory DC (ERROR_INVALID_HANDLE).
BOOL WINAPI DeleteDC(HDC dc);
// A bitmap of dc's format, black. A side of 0 gives a 1 x 1 monochrome bitmap, as Windows
// does. Null for an unknown dc or a negative side (ERROR_INVALID_PARAMETER), or when the
// pixels cannot be had (ERROR_NOT_ENOUGH_MEMORY).
HBITMAP WINAPI CreateCompatibleBitmap(HDC dc, int width, int height);
// Selects a bitmap into a memory DC and returns the one it held; null when either handle is
// unknown, dc is no memory DC, or the bitmap is selected into another DC.
HGDIOBJ WINAPI SelectObject(HDC dc, HGDIOBJ object);
// Deletes a bitmap or a brush; TRUE and nothing done for the stock font. FALSE for an
// unknown object, a stock bitmap, or a bitmap still selected into a DC (deleting it would
// leave the DC drawing into freed pixels).
BOOL WINAPI DeleteObject(HGDIOBJ object);
// A bitmap's BITMAP record (bmBits null); the bytes written, 0 for an unknown object or a
// size below sizeof(BITMAP).
int WINAPI GetObjectA(HGDIOBJ object, int size, LPVOID buffer);
// Sets the stretch mode (1 to 4) and returns the previous one (BLACKONWHITE at first);
// 0 for an unknown dc or mode.
int WINAPI SetStretchBltMode(HDC dc, int mode);
// Draws the source rectangle of an uncompressed 24-bit DIB (bottom-up for a positive height,
// source y counted from the bottom row as Windows does) stretched onto the destination
// rectangle, SRCCOPY only. COLORONCOLOR samples the nearest source pixel, no averaging; a
// shrink in another mode fails with ERROR_NOT_SUPPORTED, as do other DIB formats, other
// operations, mirrored rectangles and the DC of a window without a surface. Clipped to the
// bitmap or surface. Returns the number of source rows, 0 on failure.
int WINAPI StretchDIBits(HDC dc, int xDest, int yDest, int destWidth, int destHeight, int xSrc,
                         int ySrc, int srcWidth, int srcHeight, const void* bits,
                         const BITMAPINFO* info, UINT usage, DWORD rop);
// Copies rows start .. start + lines - 1 (counted from the bottom) of the bitmap as an
// uncompressed 24- or 32-bit DIB of the bitmap's width, bottom-up for a positive biHeight.
// The bitmap may be selected into a DC. Returns the rows copied, 0 on failure
// (ERROR_INVALID_PARAMETER for other formats or widths, ERROR_INVALID_HANDLE).
int WINAPI GetDIBits(HDC dc, HBITMAP bitmap, UINT start, UINT lines, LPVOID bits,
                     BITMAPINFO* info, UINT usage);

// The colour of a display element: COLOR_BTNFACE is the dialogs' background as the widgets
// paint it. 0 with ERROR_NOT_SUPPORTED for the other elements, which the layer does not keep.
DWORD WINAPI GetSysColor(int index);
// A brush of one colour for FillRect; free it with DeleteObject. Never fails.
HBRUSH WINAPI CreateSolidBrush(COLORREF colour);
// Fills the rectangle, its right column and bottom row excluded, with the brush, clipped to
// what dc draws into. Nonzero on success (an empty rectangle fills nothing); 0 for an unknown
// brush (ERROR_INVALID_HANDLE, system-colour brushes included) or a DC that cannot be drawn on.
int WINAPI FillRect(HDC dc, const RECT* rect, HBRUSH brush);
// DEFAULT_GUI_FONT: the desktop's 9-point Japanese interface font, for WM_SETFONT. Null with
// ERROR_NOT_SUPPORTED for the other stock objects.
HGDIOBJ WINAPI GetStockObject(int object);
