/*
 * Checks the device-independent bitmap and palette calls by drawing into small memory bitmaps and
 * comparing exact bytes, colours and return values. The GetDIBits test sets pixels and reads them
 * back in several layouts. The StretchDIBits test works the other way, drawing a two-pixel image
 * and sampling the result with GetPixel. Both build their headers with one helper and draw on a
 * canvas that frees its GDI objects when it leaves scope. The palette test tries good and bad
 * descriptions, and runs a created palette through select, realize and delete.
 */
#include "platform/gdi/dib.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "platform/base/lasterror.h"

namespace {

// A memory DC with a colour bitmap of w x h selected.
struct DibCanvas {
    HDC dc = nullptr;
    HBITMAP bitmap = nullptr;
    HGDIOBJ old = nullptr;
    DibCanvas(int w, int h) {
        dc = CreateCompatibleDC(nullptr);
        // A new memory DC holds a monochrome bitmap, so a bitmap compatible with it would have no
        // colour; the screen's DC supplies the format.
        HDC screen = GetDC(nullptr);
        bitmap = CreateCompatibleBitmap(screen, w, h);
        ReleaseDC(nullptr, screen);
        old = SelectObject(dc, bitmap);
    }
    ~DibCanvas() {
        // The bitmap must leave the DC before it is deleted, so the old one goes back first.
        SelectObject(dc, old);
        DeleteObject(bitmap);
        DeleteDC(dc);
    }
};

// Fields not set stay zero, which makes biCompression BI_RGB. A negative height asks for top-down
// rows.
BITMAPINFO Header(LONG width, LONG height, WORD bits) {
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    info.bmiHeader.biWidth = width;
    info.bmiHeader.biHeight = height;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = bits;
    return info;
}

TEST(DibTest, GetDIBitsGivesRowsInTheAskedOrderAndFormat) {
    DibCanvas c(3, 2);
    SetPixel(c.dc, 0, 0, RGB(1, 2, 3));
    SetPixel(c.dc, 2, 0, RGB(4, 5, 6));
    SetPixel(c.dc, 0, 1, RGB(7, 8, 9));

    // The bitmap's own format.
    BITMAPINFO own = Header(0, 0, 0);
    // With no buffer and a bit count of 0, the call only fills in the header.
    ASSERT_NE(GetDIBits(c.dc, c.bitmap, 0, 2, nullptr, &own, DIB_RGB_COLORS), 0);
    EXPECT_EQ(own.bmiHeader.biWidth, 3);
    EXPECT_EQ(own.bmiHeader.biHeight, 2);
    EXPECT_EQ(own.bmiHeader.biBitCount, 32);
    EXPECT_EQ(own.bmiHeader.biSizeImage, 24u);

    // 24 bits, bottom-up: rows of 9 bytes padded to 12, the bottom row first.
    BITMAPINFO info = Header(3, 2, 24);
    ASSERT_NE(GetDIBits(c.dc, c.bitmap, 0, 2, nullptr, &info, DIB_RGB_COLORS), 0);
    EXPECT_EQ(info.bmiHeader.biSizeImage, 24u);
    // The 0xEE fill shows that the padding bytes are written as zero, not skipped.
    std::vector<BYTE> bits(24, 0xEE);
    ASSERT_EQ(GetDIBits(c.dc, c.bitmap, 0, 2, bits.data(), &info, DIB_RGB_COLORS), 2);
    // Pixels are stored blue, green, red, so RGB(7, 8, 9) becomes 9, 8, 7.
    const std::vector<BYTE> want = {9, 8, 7, 0, 0, 0, 0, 0, 0, 0, 0, 0,
                                    3, 2, 1, 0, 0, 0, 6, 5, 4, 0, 0, 0};
    EXPECT_EQ(bits, want);

    // Top-down from the second line: one line, the bitmap's bottom row.
    BITMAPINFO down = Header(3, -2, 32);
    std::vector<BYTE> one(12, 0xEE);
    ASSERT_EQ(GetDIBits(c.dc, c.bitmap, 1, 5, one.data(), &down, DIB_RGB_COLORS), 1);
    EXPECT_EQ(one[0], 9);
    EXPECT_EQ(one[2], 7);

    BITMAPINFO bad = Header(3, 2, 16);
    EXPECT_EQ(GetDIBits(c.dc, c.bitmap, 0, 2, bits.data(), &bad, DIB_RGB_COLORS), 0);
    EXPECT_EQ(GetDIBits(c.dc, c.bitmap, 0, 2, bits.data(), &info, 7), 0);
    EXPECT_EQ(GetDIBits(c.dc, nullptr, 0, 2, bits.data(), &info, DIB_RGB_COLORS), 0);
    EXPECT_EQ(GetDIBits(nullptr, c.bitmap, 0, 2, bits.data(), &info, DIB_RGB_COLORS), 0);
}

TEST(DibTest, StretchDIBitsScalesMirrorsAndAppliesTheRasterOperation) {
    // A 2 x 1 DIB: red, blue.
    BITMAPINFO info = Header(2, 1, 24);
    // Two pixels take 6 bytes, padded to 8.
    const BYTE bits[8] = {0, 0, 255, 255, 0, 0, 0, 0};
    struct Case {
        const char* name;
        int destWidth;
        DWORD rop;
        COLORREF at0, at3;
    };
    const Case cases[] = {
        {"stretched", 4, SRCCOPY, RGB(255, 0, 0), RGB(0, 0, 255)},
        {"mirrored", -4, SRCCOPY, RGB(0, 0, 255), RGB(255, 0, 0)},
        {"inverted", 4, NOTSRCCOPY, RGB(0, 255, 255), RGB(255, 255, 0)},
    };
    for (const Case& k : cases) {
        DibCanvas c(6, 3);
        // A negative width extends left from x, so 5 with -4 covers the same pixels 1 to 4 as 1
        // with 4.
        const int x = k.destWidth < 0 ? 5 : 1;
        ASSERT_EQ(StretchDIBits(c.dc, x, 1, k.destWidth, 1, 0, 0, 2, 1, bits, &info, DIB_RGB_COLORS,
                                k.rop),
                  1)
            << k.name;
        EXPECT_EQ(GetPixel(c.dc, 1, 1), k.at0) << k.name;
        EXPECT_EQ(GetPixel(c.dc, 4, 1), k.at3) << k.name;
        // Neighbours left of and above the target must stay black.
        EXPECT_EQ(GetPixel(c.dc, 0, 1), RGB(0, 0, 0)) << k.name;
        EXPECT_EQ(GetPixel(c.dc, 1, 0), RGB(0, 0, 0)) << k.name;
    }
    DibCanvas c(2, 2);
    BITMAPINFO wrong = Header(2, 1, 16);  // 16 bits: not drawn
    EXPECT_EQ(StretchDIBits(c.dc, 0, 0, 2, 1, 0, 0, 2, 1, bits, &wrong, DIB_RGB_COLORS, SRCCOPY),
              GDI_ERROR);
    EXPECT_EQ(StretchDIBits(c.dc, 0, 0, 2, 1, 0, 0, 2, 1, nullptr, &info, DIB_RGB_COLORS, SRCCOPY),
              GDI_ERROR);
    EXPECT_EQ(StretchDIBits(nullptr, 0, 0, 2, 1, 0, 0, 2, 1, bits, &info, DIB_RGB_COLORS, SRCCOPY),
              GDI_ERROR);
    // Source rectangles outside the DIB draw nothing, and nothing is read past it.
    EXPECT_EQ(StretchDIBits(c.dc, 0, 0, 2, 2, 5, 5, 2, 2, bits, &info, DIB_RGB_COLORS, SRCCOPY), 1);
    EXPECT_EQ(GetPixel(c.dc, 0, 0), RGB(0, 0, 0));
}

TEST(DibTest, PalettesNeedVersionAndEntries) {
    struct {
        WORD version, entries;
        bool made;
    } cases[] = {{0x300, 2, true}, {0x300, 0, false}, {0x200, 2, false}, {0x300, 1025, false}};
    for (const auto& k : cases) {
        // Sized for the largest count tried, so palNumEntries never claims entries past the block.
        std::vector<BYTE> block(sizeof(LOGPALETTE) + 1025 * sizeof(PALETTEENTRY));
        auto* pal = reinterpret_cast<LOGPALETTE*>(block.data());
        pal->palVersion = k.version;
        pal->palNumEntries = k.entries;
        HPALETTE h = CreatePalette(pal);
        EXPECT_EQ(h != nullptr, k.made) << k.version << " " << k.entries;
        if (h) {
            DibCanvas c(1, 1);
            HPALETTE old = SelectPalette(c.dc, h, FALSE);
            RealizePalette(c.dc);
            // The old palette is selected back so that h is no longer in use when deleted.
            SelectPalette(c.dc, old, FALSE);
            DeleteObject(h);
        }
    }
    EXPECT_EQ(CreatePalette(nullptr), nullptr);
}

}  // namespace
