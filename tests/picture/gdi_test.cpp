// Tests of the layer's GDI subset used for thumbnails: memory DCs and compatible bitmaps with
// their handle rules, nearest-neighbour StretchDIBits over bottom-up and top-down DIBs, and
// GetDIBits.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "platform/win32.h"

namespace {

// A 24-bit DIB of width x height whose pixel at (x, row from the bottom) is 0xXXYY00 + 1.
struct Dib {
    BITMAPINFO info = {};
    std::vector<BYTE> bits;
    Dib(int width, int height, bool topDown = false)
    {
        info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
        info.bmiHeader.biWidth = width;
        info.bmiHeader.biHeight = topDown ? -height : height;
        info.bmiHeader.biPlanes = 1;
        info.bmiHeader.biBitCount = 24;
        size_t stride = (static_cast<size_t>(width) * 3 + 3) / 4 * 4;
        bits.assign(stride * height, 0);
        for (int row = 0; row < height; row++)
            for (int x = 0; x < width; x++) {
                int fromBottom = topDown ? height - 1 - row : row;
                BYTE* p = &bits[row * stride + 3 * x];
                p[0] = 1;
                p[1] = static_cast<BYTE>(fromBottom);
                p[2] = static_cast<BYTE>(x);
            }
    }
};

// The bitmap's pixels as 0xRRGGBB, top row first, read back with GetDIBits.
std::vector<uint32_t> ReadBack(HDC dc, HBITMAP bitmap, int width, int height)
{
    BITMAPINFO info = {};
    info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    info.bmiHeader.biWidth = width;
    info.bmiHeader.biHeight = -height;  // top-down
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    std::vector<BYTE> bits(static_cast<size_t>(width) * height * 4);
    EXPECT_EQ(GetDIBits(dc, bitmap, 0, static_cast<UINT>(height), bits.data(), &info, DIB_RGB_COLORS), height);
    std::vector<uint32_t> pixels;
    for (size_t i = 0; i < bits.size(); i += 4)
        pixels.push_back(uint32_t(bits[i + 2]) << 16 | uint32_t(bits[i + 1]) << 8 | bits[i]);
    return pixels;
}

struct MemoryDc {
    HDC screen = GetDC(nullptr);
    HDC dc = CreateCompatibleDC(screen);
    ~MemoryDc()
    {
        DeleteDC(dc);
        ReleaseDC(nullptr, screen);
    }
};

TEST(Gdi, BitmapsHaveTheirDcsFormatAndAreNotDeletedWhileSelected)
{
    MemoryDc memory;
    ASSERT_NE(memory.dc, nullptr);
    BITMAP record = {};
    HBITMAP colour = CreateCompatibleBitmap(memory.screen, 5, 3);
    ASSERT_EQ(GetObjectA(colour, sizeof record, &record), static_cast<int>(sizeof record));
    EXPECT_EQ(record.bmWidth, 5);
    EXPECT_EQ(record.bmHeight, 3);
    EXPECT_EQ(record.bmBitsPixel, 32);
    // A fresh memory DC holds a monochrome bitmap, so it makes monochrome ones; an empty size
    // gives 1 x 1 monochrome, as on Windows.
    HBITMAP mono = CreateCompatibleBitmap(memory.dc, 5, 3);
    HBITMAP empty = CreateCompatibleBitmap(memory.screen, 150, 0);
    GetObjectA(mono, sizeof record, &record);
    EXPECT_EQ(record.bmBitsPixel, 1);
    GetObjectA(empty, sizeof record, &record);
    EXPECT_EQ(record.bmWidth, 1);
    EXPECT_EQ(record.bmHeight, 1);
    EXPECT_EQ(record.bmBitsPixel, 1);

    HGDIOBJ first = SelectObject(memory.dc, colour);
    ASSERT_NE(first, nullptr);
    HDC other = CreateCompatibleDC(memory.screen);
    EXPECT_EQ(SelectObject(other, colour), nullptr);  // in one DC at a time
    EXPECT_FALSE(DeleteObject(colour));
    EXPECT_FALSE(DeleteObject(first));  // the stock bitmap
    EXPECT_EQ(SelectObject(memory.dc, first), colour);
    EXPECT_TRUE(DeleteObject(colour));
    EXPECT_TRUE(DeleteObject(mono));
    EXPECT_TRUE(DeleteObject(empty));
    EXPECT_TRUE(DeleteDC(other));

    // Unknown handles fail with an error instead of crashing.
    HDC bogusDc = reinterpret_cast<HDC>(uintptr_t(0x12345));
    HGDIOBJ bogus = reinterpret_cast<HGDIOBJ>(uintptr_t(0x12345));
    EXPECT_EQ(CreateCompatibleBitmap(bogusDc, 1, 1), nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
    EXPECT_FALSE(DeleteObject(colour));  // already deleted
    EXPECT_EQ(SelectObject(memory.dc, bogus), nullptr);
    EXPECT_EQ(GetObjectA(bogus, sizeof record, &record), 0);
    EXPECT_EQ(SetStretchBltMode(bogusDc, COLORONCOLOR), 0);
    EXPECT_FALSE(DeleteDC(bogusDc));
    EXPECT_EQ(ReleaseDC(nullptr, bogusDc), 0);
    EXPECT_EQ(GetDC(reinterpret_cast<HWND>(uintptr_t(0x12345))), nullptr);
}

TEST(Gdi, StretchDIBitsSamplesTheNearestPixelOfBottomUpAndTopDownRows)
{
    MemoryDc memory;
    HBITMAP bitmap = CreateCompatibleBitmap(memory.screen, 4, 4);
    HGDIOBJ stock = SelectObject(memory.dc, bitmap);
    EXPECT_EQ(SetStretchBltMode(memory.dc, COLORONCOLOR), BLACKONWHITE);
    for (bool topDown : {false, true}) {
        SCOPED_TRACE(topDown ? "top-down" : "bottom-up");
        Dib dib(8, 8, topDown);
        ASSERT_EQ(StretchDIBits(memory.dc, 0, 0, 4, 4, 0, 0, 8, 8, dib.bits.data(), &dib.info, DIB_RGB_COLORS, SRCCOPY), 8);
        std::vector<uint32_t> pixels = ReadBack(memory.dc, bitmap, 4, 4);
        // Destination (x, y from the top) takes source column 2x + 1 and the row 2y + 1 from the top.
        for (int y = 0; y < 4; y++)
            for (int x = 0; x < 4; x++)
                EXPECT_EQ(pixels[y * 4 + x], uint32_t(2 * x + 1) << 16 | uint32_t(7 - (2 * y + 1)) << 8 | 1) << x << "," << y;
    }

    // A source rectangle of a bottom-up DIB counts its y from the bottom row; enlarging repeats
    // pixels; what falls outside the bitmap is clipped.
    Dib dib(8, 8);
    ASSERT_NE(StretchDIBits(memory.dc, 1, 1, 4, 4, 2, 0, 2, 2, dib.bits.data(), &dib.info, DIB_RGB_COLORS, SRCCOPY), 0);
    std::vector<uint32_t> pixels = ReadBack(memory.dc, bitmap, 4, 4);
    EXPECT_EQ(pixels[1 * 4 + 1], 0x020101u);  // column 2, row 1 from the bottom
    EXPECT_EQ(pixels[2 * 4 + 2], 0x020101u);
    EXPECT_EQ(pixels[3 * 4 + 3], 0x030001u);  // column 3, the bottom row

    // Shrinking in another mode, other DIB formats and a window DC are not supported.
    SetStretchBltMode(memory.dc, HALFTONE);
    EXPECT_EQ(StretchDIBits(memory.dc, 0, 0, 4, 4, 0, 0, 8, 8, dib.bits.data(), &dib.info, DIB_RGB_COLORS, SRCCOPY), 0);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NOT_SUPPORTED));
    SetStretchBltMode(memory.dc, COLORONCOLOR);
    Dib eightBit(8, 8);
    eightBit.info.bmiHeader.biBitCount = 8;
    EXPECT_EQ(StretchDIBits(memory.dc, 0, 0, 4, 4, 0, 0, 8, 8, eightBit.bits.data(), &eightBit.info, DIB_RGB_COLORS, SRCCOPY), 0);
    EXPECT_EQ(StretchDIBits(memory.screen, 0, 0, 4, 4, 0, 0, 8, 8, dib.bits.data(), &dib.info, DIB_RGB_COLORS, SRCCOPY), 0);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NOT_SUPPORTED));
    // A source rectangle beyond the DIB is refused, never read.
    EXPECT_EQ(StretchDIBits(memory.dc, 0, 0, 4, 4, 4, 4, 8, 8, dib.bits.data(), &dib.info, DIB_RGB_COLORS, SRCCOPY), 0);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));

    SelectObject(memory.dc, stock);
    DeleteObject(bitmap);
}

TEST(Gdi, GetDIBitsGivesBottomUp24BitRowsWithZeroPadding)
{
    MemoryDc memory;
    HBITMAP bitmap = CreateCompatibleBitmap(memory.screen, 3, 2);
    HGDIOBJ stock = SelectObject(memory.dc, bitmap);
    SetStretchBltMode(memory.dc, COLORONCOLOR);
    Dib dib(3, 2);
    ASSERT_NE(StretchDIBits(memory.dc, 0, 0, 3, 2, 0, 0, 3, 2, dib.bits.data(), &dib.info, DIB_RGB_COLORS, SRCCOPY), 0);
    BITMAPINFO info = dib.info;
    std::vector<BYTE> rows(24, 0xEE);
    ASSERT_EQ(GetDIBits(memory.dc, bitmap, 0, 2, rows.data(), &info, DIB_RGB_COLORS), 2);
    EXPECT_EQ(rows, dib.bits);  // the same bytes, padding 0 included
    // Rows start .. counted from the bottom; a width other than the bitmap's is refused.
    ASSERT_EQ(GetDIBits(memory.dc, bitmap, 1, 5, rows.data(), &info, DIB_RGB_COLORS), 1);
    EXPECT_EQ(std::vector<BYTE>(rows.begin(), rows.begin() + 12), std::vector<BYTE>(dib.bits.begin() + 12, dib.bits.end()));
    info.bmiHeader.biWidth = 4;
    EXPECT_EQ(GetDIBits(memory.dc, bitmap, 0, 2, rows.data(), &info, DIB_RGB_COLORS), 0);
    SelectObject(memory.dc, stock);
    DeleteObject(bitmap);
}

}  // namespace
