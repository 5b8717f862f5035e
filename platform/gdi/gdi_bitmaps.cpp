// Device contexts and bitmaps over plain pixel images: memory DCs, compatible bitmaps,
// nearest-neighbour StretchDIBits and GetDIBits. Handles are numbers of ours, checked on entry.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <unordered_map>
#include <vector>

#include "platform/gdi/gdi_internal.h"
#include "platform/api/win32_gdi.h"
#include "platform/api/win32_windows.h"

namespace {

// A bitmap holds 0x00RRGGBB pixels, top row first. A monochrome one holds only black and
// white, as Windows maps colours into it: the background colour (white) gives white.
struct Bitmap {
    int width = 0;
    int height = 0;
    int bitsPerPixel = 32;  // 32, or 1 for monochrome
    // The stock bitmap may sit in many memory DCs at once, so selectedInto is not kept for it and
    // DeleteObject refuses it.
    bool stock = false;
    // The DC that holds this bitmap, null while it is free. While set, DeleteObject refuses the
    // bitmap and SelectObject will not put it into another DC.
    HDC selectedInto = nullptr;
    // Rows follow each other without padding: pixel (x, y) is at y * width + x, so the size must
    // stay width * height.
    std::vector<uint32_t> pixels;
};

// Either a memory DC, which has a bitmap selected from its creation on, or a DC from GetDC, whose
// selected stays null unless the window has a surface.
struct DeviceContext {
    bool memory = false;
    HWND window = nullptr;      // the window of a GetDC, null for the screen
    HBITMAP selected = nullptr; // a memory DC's bitmap, or the copy of a control's surface
    int stretchMode = BLACKONWHITE;
};

constexpr uint32_t White = 0xFFFFFF;
// 2^28 pixels of four bytes are 1 GiB; 16384 x 16384 is just allowed.
constexpr int64_t MaxBitmapPixels = int64_t(1) << 28;

// The two tables own their objects. Because they hold unique_ptr, a pointer from FindContext or
// FindBitmap survives later insertions and dies only when its entry is erased.
std::unordered_map<uintptr_t, std::unique_ptr<DeviceContext>> contexts;
std::unordered_map<uintptr_t, std::unique_ptr<Bitmap>> bitmaps;
uintptr_t nextHandle = 0x4000;

// DCs and bitmaps draw from one counter, so a number never names one of each. Numbers of erased
// objects are not handed out again, so a stale handle fails its lookup.
uintptr_t NewHandle()
{
    nextHandle += 4;
    return nextHandle;
}

DeviceContext* FindContext(HDC dc)
{
    auto it = contexts.find(reinterpret_cast<uintptr_t>(dc));
    if (it == contexts.end()) {
        SetLastError(ERROR_INVALID_HANDLE);
        return nullptr;
    }
    return it->second.get();
}

Bitmap* FindBitmap(HGDIOBJ object)
{
    auto it = bitmaps.find(reinterpret_cast<uintptr_t>(object));
    if (it == bitmaps.end()) {
        SetLastError(ERROR_INVALID_HANDLE);
        return nullptr;
    }
    return it->second.get();
}

// The caller checks the sizes first: a negative one would turn into a huge size_t here. The pixels
// start out black.
HBITMAP AddBitmap(int width, int height, int bitsPerPixel, bool stock)
{
    auto bitmap = std::make_unique<Bitmap>();
    bitmap->width = width;
    bitmap->height = height;
    bitmap->bitsPerPixel = bitsPerPixel;
    bitmap->stock = stock;
    bitmap->pixels.assign(static_cast<size_t>(width) * static_cast<size_t>(height), 0);
    uintptr_t handle = NewHandle();
    bitmaps[handle] = std::move(bitmap);
    return reinterpret_cast<HBITMAP>(handle);
}

// The 1 x 1 monochrome bitmap every new memory DC holds, as on Windows.
HBITMAP StockBitmap()
{
    static HBITMAP stock = AddBitmap(1, 1, 1, true);
    return stock;
}

HDC AddContext(std::unique_ptr<DeviceContext> context)
{
    uintptr_t handle = NewHandle();
    contexts[handle] = std::move(context);
    return reinterpret_cast<HDC>(handle);
}

// The bitmap a memory DC or a control's DC draws into; null (with the reason set) for the
// DC of a window without a surface.
Bitmap* DrawingSurface(HDC dc)
{
    // An unknown handle already has its error set by FindContext, so callers of this function just
    // return.
    DeviceContext* context = FindContext(dc);
    if (!context)
        return nullptr;
    if (!context->memory && !context->selected) {
        SetLastError(ERROR_NOT_SUPPORTED);
        return nullptr;
    }
    return FindBitmap(context->selected);
}

// What StretchDIBits reads of a DIB header: 12-byte core header or 40 bytes and more.
struct DibFormat {
    int width = 0;
    int height = 0;  // negative: top-down rows
    int bitCount = 0;
    DWORD compression = 0;
};

bool ReadDibFormat(const BITMAPINFO* info, DibFormat& format)
{
    if (!info)
        return false;
    DWORD size = info->bmiHeader.biSize;
    // The core header has 16-bit sizes and no compression field, so reading it through bmiHeader
    // would give wrong values. Its height is unsigned, which makes such a DIB bottom-up.
    if (size == sizeof(BITMAPCOREHEADER)) {
        BITMAPCOREHEADER core;
        std::memcpy(&core, info, sizeof core);
        format.width = core.bcWidth;
        format.height = core.bcHeight;
        format.bitCount = core.bcBitCount;
        format.compression = BI_RGB;
        return true;
    }
    if (size < sizeof(BITMAPINFOHEADER))
        return false;
    format.width = info->bmiHeader.biWidth;
    format.height = info->bmiHeader.biHeight;
    format.bitCount = info->bmiHeader.biBitCount;
    format.compression = info->bmiHeader.biCompression;
    return true;
}

size_t Stride24(int width)
{
    // DIB rows are padded to a multiple of four bytes: 3 pixels take 9 bytes and are stored in 12,
    // while 4 pixels fill their 12 exactly.
    return (static_cast<size_t>(width) * 3 + 3) / 4 * 4;
}

uint32_t StoredColour(const Bitmap& bitmap, uint32_t colour)
{
    // Only exact white stays white; 0xFEFEFE already becomes black.
    if (bitmap.bitsPerPixel == 1)
        return colour == White ? White : 0;
    return colour;
}

// Index of the source pixel sampled for destination pixel i of n, over m source pixels:
// the one under the destination pixel's centre.
int NearestSource(int i, int n, int m)
{
    // Shrinking 4 pixels to 2 samples 1 and 3; stretching 2 to 4 samples 0, 0, 1, 1. For 0 <= i <
    // n the result stays below m, so it needs no clamp.
    return static_cast<int>((static_cast<int64_t>(2 * i + 1) * m) / (2 * static_cast<int64_t>(n)));
}

} // namespace

HDC WINAPI GetDC(HWND window)
{
    if (window && !IsWindow(window)) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return nullptr;
    }
    auto context = std::make_unique<DeviceContext>();
    context->window = window;
    // A control with a surface is drawn on through a bitmap copy of it, put back by ReleaseDC.
    SurfacePixels surface;
    Bitmap* copy = nullptr;
    if (window && ReadWindowSurface(window, surface)) {
        // Starts empty because the pixels are moved in from the surface just below.
        context->selected = AddBitmap(0, 0, 32, false);
        copy = FindBitmap(context->selected);
        copy->width = surface.width;
        copy->height = surface.height;
        copy->pixels = std::move(surface.pixels);
    }
    HDC dc = AddContext(std::move(context));
    // Can only be set once the DC has its handle. It keeps DeleteObject from freeing the copy
    // while the DC is open.
    if (copy)
        copy->selectedInto = dc;
    return dc;
}

int WINAPI ReleaseDC(HWND window, HDC dc)
{
    auto it = contexts.find(reinterpret_cast<uintptr_t>(dc));
    // Memory DCs belong to DeleteDC, and the window must be the very one given to GetDC, null for
    // the screen.
    if (it == contexts.end() || it->second->memory || it->second->window != window) {
        SetLastError(ERROR_INVALID_HANDLE);
        return 0;
    }
    if (HBITMAP selected = it->second->selected) {
        auto copy = bitmaps.find(reinterpret_cast<uintptr_t>(selected));
        if (copy != bitmaps.end()) {
            Bitmap& drawn = *copy->second;
            // Drawing reaches the control only here. Moving the pixels out is fine since the copy
            // is erased next.
            WriteWindowSurface(window, SurfacePixels{drawn.width, drawn.height, std::move(drawn.pixels)});
            bitmaps.erase(copy);
        }
    }
    contexts.erase(it);
    return 1;
}

HDC WINAPI CreateCompatibleDC(HDC dc)
{
    // The given DC is only checked; the new one takes nothing over from it.
    if (dc && !FindContext(dc))
        return nullptr;
    auto context = std::make_unique<DeviceContext>();
    context->memory = true;
    context->selected = StockBitmap();
    return AddContext(std::move(context));
}

BOOL WINAPI DeleteDC(HDC dc)
{
    DeviceContext* context = FindContext(dc);
    if (!context)
        return FALSE;
    // A DC from GetDC has to go through ReleaseDC, which writes its pixels back and erases the
    // copy.
    if (!context->memory) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    // The bitmap outlives the DC: it is only marked free, so the program can select it elsewhere
    // or delete it.
    if (Bitmap* bitmap = FindBitmap(context->selected); bitmap && !bitmap->stock)
        bitmap->selectedInto = nullptr;
    contexts.erase(reinterpret_cast<uintptr_t>(dc));
    return TRUE;
}

HBITMAP WINAPI CreateCompatibleBitmap(HDC dc, int width, int height)
{
    DeviceContext* context = FindContext(dc);
    if (!context)
        return nullptr;
    if (width < 0 || height < 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    // An empty size gives a 1 x 1 monochrome bitmap, not the shared stock one, so the program can
    // delete it like any other.
    if (width == 0 || height == 0)
        return AddBitmap(1, 1, 1, false);
    // Widened before multiplying: 65536 x 65536 would overflow an int and could slip past the
    // limit.
    if (static_cast<int64_t>(width) * height > MaxBitmapPixels) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    // A memory DC makes bitmaps of its selected bitmap's format, so one that still holds
    // its first bitmap makes monochrome ones, as on Windows.
    int bitsPerPixel = 32;
    if (context->memory) {
        if (Bitmap* selected = FindBitmap(context->selected))
            bitsPerPixel = selected->bitsPerPixel;
    }
    return AddBitmap(width, height, bitsPerPixel, false);
}

HGDIOBJ WINAPI SelectObject(HDC dc, HGDIOBJ object)
{
    DeviceContext* context = FindContext(dc);
    Bitmap* bitmap = FindBitmap(object);
    if (!context || !bitmap)
        return nullptr;
    // Selecting a bitmap again into the DC that already holds it is allowed.
    if (!context->memory || (!bitmap->stock && bitmap->selectedInto && bitmap->selectedInto != dc)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    HBITMAP previous = context->selected;
    // The old bitmap is freed before the new one is marked. When both are the same, the other
    // order would leave a selected bitmap marked as free.
    if (Bitmap* old = FindBitmap(previous); old && !old->stock)
        old->selectedInto = nullptr;
    context->selected = object;
    if (!bitmap->stock)
        bitmap->selectedInto = dc;
    return previous;
}

BOOL WINAPI DeleteObject(HGDIOBJ object)
{
    // Looked up with count, not FindBitmap, so that deleting a brush does not leave
    // ERROR_INVALID_HANDLE behind.
    if (!bitmaps.count(reinterpret_cast<uintptr_t>(object)))
        return DeleteBrushOrFont(object);
    Bitmap* bitmap = FindBitmap(object);
    if (bitmap->stock || bitmap->selectedInto) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    bitmaps.erase(reinterpret_cast<uintptr_t>(object));
    return TRUE;
}

int WINAPI GetObjectA(HGDIOBJ object, int size, LPVOID buffer)
{
    Bitmap* bitmap = FindBitmap(object);
    if (!bitmap)
        return 0;
    // A null buffer asks for the size needed.
    if (!buffer)
        return sizeof(BITMAP);
    if (size < static_cast<int>(sizeof(BITMAP))) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return 0;
    }
    BITMAP record = {};
    record.bmWidth = bitmap->width;
    record.bmHeight = bitmap->height;
    // Rows are reported rounded up to 16 bits: a monochrome row of 17 pixels gives 32 / 16 * 2 = 4
    // bytes.
    record.bmWidthBytes = (bitmap->width * bitmap->bitsPerPixel + 15) / 16 * 2;
    record.bmPlanes = 1;
    record.bmBitsPixel = static_cast<WORD>(bitmap->bitsPerPixel);
    std::memcpy(buffer, &record, sizeof record);
    return sizeof(BITMAP);
}

int WINAPI SetStretchBltMode(HDC dc, int mode)
{
    DeviceContext* context = FindContext(dc);
    if (!context)
        return 0;
    if (mode < BLACKONWHITE || mode > HALFTONE) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    int previous = context->stretchMode;
    // StretchDIBits reads the mode only when it shrinks, and then accepts COLORONCOLOR alone, so a
    // new DC must be switched to it first.
    context->stretchMode = mode;
    return previous;
}

int WINAPI StretchDIBits(HDC dc, int xDest, int yDest, int destWidth, int destHeight, int xSrc,
                         int ySrc, int srcWidth, int srcHeight, const void* bits,
                         const BITMAPINFO* info, UINT usage, DWORD rop)
{
    // All checks come before the first pixel is written, so a failed call leaves the target as it
    // was. The source rectangle must lie wholly inside the DIB, while the destination is clipped
    // to the target.
    DeviceContext* context = FindContext(dc);
    if (!context)
        return 0;
    Bitmap* target = DrawingSurface(dc);
    if (!target)
        return 0;
    DibFormat format;
    if (!bits || !ReadDibFormat(info, format) || format.width <= 0 || format.height == 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    if (format.bitCount != 24 || format.compression != BI_RGB || usage != DIB_RGB_COLORS ||
        rop != SRCCOPY || destWidth < 0 || destHeight < 0 || srcWidth < 0 || srcHeight < 0) {
        SetLastError(ERROR_NOT_SUPPORTED);
        return 0;
    }
    bool topDown = format.height < 0;
    // Widened before negating, as the lowest int has no positive counterpart.
    int64_t rows = topDown ? -static_cast<int64_t>(format.height) : format.height;
    if (srcWidth == 0 || srcHeight == 0 || destWidth == 0 || destHeight == 0 || xSrc < 0 ||
        ySrc < 0 || int64_t(xSrc) + srcWidth > format.width || int64_t(ySrc) + srcHeight > rows) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    bool shrinks = destWidth < srcWidth || destHeight < srcHeight;
    if (shrinks && context->stretchMode != COLORONCOLOR) {
        SetLastError(ERROR_NOT_SUPPORTED);
        return 0;
    }

    const BYTE* pixels = static_cast<const BYTE*>(bits);
    size_t stride = Stride24(format.width);
    int firstX = xDest < 0 ? -xDest : 0;
    // With xDest -3, destWidth 10 and a target 5 wide, x runs from 3 to 7 and fills columns 0 to
    // 4. Scaling still uses the full destWidth, so clipping does not shift the picture.
    int lastX = std::min(destWidth, target->width - xDest);
    std::vector<int> sourceColumn;
    // The columns are the same for each row, so they are worked out once; entry 0 belongs to
    // firstX.
    for (int x = firstX; x < lastX; x++)
        sourceColumn.push_back(xSrc + NearestSource(x, destWidth, srcWidth));
    for (int y = yDest < 0 ? -yDest : 0; y < destHeight && yDest + y < target->height; y++) {
        int sy = NearestSource(y, destHeight, srcHeight);
        // Source y counts from the bottom row of a bottom-up DIB, from the top of a top-down one.
        int64_t storedRow = topDown ? ySrc + sy : ySrc + srcHeight - 1 - sy;
        // In a bottom-up DIB with ySrc 1 and srcHeight 2, sy 0 reads stored row 2 and sy 1 reads
        // row 1, so the picture comes out upright.
        const BYTE* row = pixels + static_cast<size_t>(storedRow) * stride;
        uint32_t* out = target->pixels.data() + static_cast<size_t>(yDest + y) * target->width;
        for (int x = firstX; x < lastX; x++) {
            const BYTE* p = row + static_cast<size_t>(sourceColumn[x - firstX]) * 3;
            // DIB pixels are stored blue, green, red: bytes 10, 20, 30 (hex) become 0x302010.
            uint32_t colour = uint32_t(p[2]) << 16 | uint32_t(p[1]) << 8 | p[0];
            out[xDest + x] = StoredColour(*target, colour);
        }
    }
    // The source height is returned even when clipping left nothing to draw.
    return srcHeight;
}

int WINAPI GetDIBits(HDC dc, HBITMAP bitmapHandle, UINT start, UINT lines, LPVOID bits,
                     BITMAPINFO* info, UINT usage)
{
    // The DC must exist but has no influence on the result.
    if (!FindContext(dc))
        return 0;
    Bitmap* bitmap = FindBitmap(bitmapHandle);
    if (!bitmap)
        return 0;
    // Nothing is scaled, so the width must match; of biHeight only the sign counts. Refusing a
    // start at or past the height also keeps the subtraction for count from wrapping.
    if (!bits || !info || info->bmiHeader.biSize < sizeof(BITMAPINFOHEADER) ||
        info->bmiHeader.biWidth != bitmap->width || info->bmiHeader.biCompression != BI_RGB ||
        (info->bmiHeader.biBitCount != 24 && info->bmiHeader.biBitCount != 32) ||
        usage != DIB_RGB_COLORS || start >= static_cast<UINT>(bitmap->height)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    int bytesPerPixel = info->bmiHeader.biBitCount / 8;
    size_t stride = (static_cast<size_t>(bitmap->width) * bytesPerPixel + 3) / 4 * 4;
    bool topDown = info->bmiHeader.biHeight < 0;
    UINT count = std::min<UINT>(lines, static_cast<UINT>(bitmap->height) - start);
    BYTE* out = static_cast<BYTE*>(bits);
    for (UINT i = 0; i < count; i++) {
        // Row i of the output is row start + i counted from the bottom (or the top).
        UINT fromTop = topDown ? start + i : static_cast<UINT>(bitmap->height) - 1 - (start + i);
        // With height 10 and start 2, the first output row is row 7 from the top when bottom-up,
        // row 2 when top-down.
        const uint32_t* row = bitmap->pixels.data() + static_cast<size_t>(fromTop) * bitmap->width;
        BYTE* to = out + static_cast<size_t>(i) * stride;
        // Clears the row padding and the fourth byte of 32-bit pixels, which the loop does not
        // write.
        std::memset(to, 0, stride);
        for (int x = 0; x < bitmap->width; x++) {
            BYTE* p = to + static_cast<size_t>(x) * bytesPerPixel;
            p[0] = static_cast<BYTE>(row[x]);
            p[1] = static_cast<BYTE>(row[x] >> 8);
            p[2] = static_cast<BYTE>(row[x] >> 16);
        }
    }
    return static_cast<int>(count);
}
