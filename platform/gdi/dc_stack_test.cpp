/*
 * Exercises the state stack and the call record through the GDI functions themselves. One test
 * saves nested states and restores them by depth and by distance, another compares the recorded
 * lines with the calls made, and the last draws a palette bitmap and checks both its pixels and
 * its record. Each test creates and deletes its own DCs and objects, so they can run in any order.
 */
#include <gtest/gtest.h>

#include "platform/gdi/dc_record.h"
#include "platform/gdi/dib.h"
#include "platform/gdi/gdi.h"
#include "platform/gdi/gdi_seams.h"
#include "platform/gdi/paths.h"

namespace {

TEST(GdiStateStack, RestoreGoesBackToASavedDepthOrSomeStatesBack) {
    HDC dc = CreateCompatibleDC(nullptr);
    LOGFONTW lf{};
    lf.lfHeight = -40;
    lf.lfEscapement = 450;
    HFONT font = CreateFontIndirectW(&lf);
    // State 1 holds the defaults, state 2 the metric mode with R2_XORPEN and the new font, and
    // state 3 the same with MM_TWIPS.
    EXPECT_EQ(SaveDC(dc), 1);
    SetMapMode(dc, MM_LOMETRIC);
    SetViewportOrgEx(dc, 10, 20, nullptr);
    SetROP2(dc, R2_XORPEN);
    SetTextAlign(dc, 6);
    SetTextColor(dc, RGB(1, 2, 3));
    HGDIOBJ oldFont = SelectObject(dc, font);
    EXPECT_EQ(SaveDC(dc), 2);
    SetMapMode(dc, MM_TWIPS);
    EXPECT_EQ(SaveDC(dc), 3);
    SetROP2(dc, R2_BLACK);

    EXPECT_TRUE(RestoreDC(dc, -1));  // one back: depth 2, where R2_XORPEN held
    EXPECT_EQ(GetROP2(dc), R2_XORPEN);
    EXPECT_EQ(GetMapMode(dc), MM_TWIPS);
    // Two states are left, so 3 is too deep, and -3 gives 2 - 3 + 1 = 0, below the first level.
    EXPECT_FALSE(RestoreDC(dc, 3));  // gone
    EXPECT_FALSE(RestoreDC(dc, 0));
    EXPECT_FALSE(RestoreDC(dc, -3));
    EXPECT_TRUE(RestoreDC(dc, 1));  // the first state: everything as made
    EXPECT_EQ(GetMapMode(dc), MM_TEXT);
    EXPECT_EQ(GetROP2(dc), R2_COPYPEN);
    EXPECT_EQ(GetTextColor(dc), 0u);
    POINT origin{};
    EXPECT_TRUE(GetViewportOrgEx(dc, &origin));
    EXPECT_EQ(origin.x, 0);
    // SelectObject returns the font it replaces; getting `oldFont` back shows that the restore had
    // already put it in place.
    EXPECT_EQ(SelectObject(dc, oldFont), oldFont);  // the font is deselected again
    EXPECT_FALSE(RestoreDC(dc, -1));                // nothing saved any more
    EXPECT_TRUE(DeleteObject(font));

    // Both values are one past the end of their range: MM_ANISOTROPIC is 8 and R2_WHITE is 16.
    EXPECT_EQ(SetMapMode(dc, 9), 0);
    EXPECT_EQ(SetROP2(dc, 17), 0);
    EXPECT_EQ(SelectClipRgn(dc, nullptr), NULLREGION);
    EXPECT_EQ(SaveDC(nullptr), 0);
    EXPECT_FALSE(RestoreDC(nullptr, 1));
    DeleteDC(dc);
}

TEST(GdiRecord, KeepsTheCallsOfARecordedDcInOrder) {
    HDC dc = CreateCompatibleDC(nullptr);
    HDC other = CreateCompatibleDC(nullptr);
    TextOutW(dc, 1, 1, u"before", 6);  // not recorded yet
    qz::StartDcRecording(dc);
    LOGFONTW lf{};
    lf.lfHeight = -50;
    lf.lfEscapement = lf.lfOrientation = 300;
    lf.lfWeight = 700;
    HFONT font = CreateFontIndirectW(&lf);
    SaveDC(dc);
    HGDIOBJ old = SelectObject(dc, font);
    RECT r{};
    // DT_CALCRECT writes the measured size into `r`, so the expected line takes right and bottom
    // from it instead of fixing font metrics. The flags, 0x400 and 0x100, print as 1280.
    DrawTextW(dc, u"ABC", -1, &r, DT_CALCRECT | DT_NOCLIP);
    TextOutW(dc, 5, 6, u"ABC", 3);
    // Drawn on a DC that is not recorded, so the Polygon line must directly follow the first
    // TextOutW line.
    TextOutW(other, 5, 6, u"other", 5);
    const POINT square[4] = {{0, 0}, {10, 0}, {10, 10}, {0, 10}};
    Polygon(dc, square, 4);
    Ellipse(dc, 1, 2, 3, 4);
    SelectObject(dc, old);
    RestoreDC(dc, -1);
    const std::vector<std::string> lines = qz::TakeDcRecordLines(dc);
    const std::vector<std::string> expected = {
        "SaveDC 1",
        "SelectObject font h=-50 w=0 esc=300 orient=300 weight=700 italic=0 \"\"",
        "DrawTextW 1280 0 0 " + std::to_string(r.right) + " " + std::to_string(r.bottom) +
            " \"ABC\"",
        "TextOutW 5 6 \"ABC\"",
        "Polygon 0 0 10 0 10 10 0 10",
        "Ellipse 1 2 3 4",
        "SelectObject font h=0 w=0 esc=0 orient=0 weight=0 italic=0 \"\"",
        "RestoreDC -1",
    };
    // An ASSERT, so a short record ends the test here before at() can throw.
    ASSERT_GE(lines.size(), expected.size());
    EXPECT_EQ(lines.front(), expected.front());
    EXPECT_EQ(lines.at(2), expected.at(2));
    EXPECT_EQ(lines.at(3), expected.at(3));
    EXPECT_EQ(lines.at(4), expected.at(4));
    EXPECT_EQ(lines.at(5), expected.at(5));
    EXPECT_EQ(lines.back(), expected.back());
    EXPECT_EQ(lines.at(1), expected.at(1));
    EXPECT_TRUE(qz::TakeDcRecord(dc).empty());  // taken
    qz::StopDcRecording(dc);
    TextOutW(dc, 5, 6, u"ABC", 3);
    // With the entry gone, taking the record gives an empty list, just as for a DC that was never
    // recorded.
    EXPECT_TRUE(qz::TakeDcRecord(dc).empty());
    DeleteObject(font);
    DeleteDC(dc);
    DeleteDC(other);
}

// A palette DIB goes through its colour table; the record keeps the table.
TEST(GdiRecord, StretchDIBitsDrawsAndRecordsAPaletteBitmap) {
    HDC dc = CreateCompatibleDC(nullptr);
    // A 4 x 1 surface at 32 bits keeps full colours, so GetPixel can read back exactly what was
    // drawn.
    HBITMAP surface = CreateBitmap(4, 1, 1, 32, nullptr);
    SelectObject(dc, surface);
    qz::StartDcRecording(dc);
    struct {
        BITMAPINFOHEADER header;
        RGBQUAD colors[2];
    } info{};
    // A 40-byte header for 4 x 1 pixels, one plane, 1 bit per pixel and two colours in the table.
    info.header = {40, 4, 1, 1, 1, BI_RGB, 0, 0, 0, 2, 0};
    // RGBQUAD lists blue, green, red, so the third number is the red part.
    info.colors[0] = {0, 0, 255, 0};       // red
    info.colors[1] = {255, 0, 0, 0};       // blue
    // 0x50 is 0101 0000 in binary, read from the highest bit; the other three bytes pad the row to
    // 4.
    const BYTE bits[4] = {0x50, 0, 0, 0};  // 0 1 0 1
    EXPECT_EQ(StretchDIBits(dc, 0, 0, 4, 1, 0, 0, 4, 1, bits,
                            reinterpret_cast<const BITMAPINFO*>(&info), DIB_RGB_COLORS, SRCCOPY),
              1);
    EXPECT_EQ(GetPixel(dc, 0, 0), RGB(255, 0, 0));
    EXPECT_EQ(GetPixel(dc, 1, 0), RGB(0, 0, 255));
    std::vector<qz::DcCall> calls = qz::TakeDcRecord(dc);
    ASSERT_EQ(calls.size(), 1u);
    // The last number is SRCCOPY, 0xCC0020, in decimal.
    EXPECT_EQ(calls[0].Describe(), "StretchDIBits 0 0 4 1 0 0 4 1 13369376");
    // The header, two 4-byte colours and one padded row of bits.
    EXPECT_EQ(calls[0].data.size(), 40u + 8u + 4u);
    qz::StopDcRecording(dc);
    // The DC goes first, as GDI does not let a bitmap be deleted while it is selected into a DC.
    DeleteDC(dc);
    DeleteObject(surface);
}

}  // namespace
