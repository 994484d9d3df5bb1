// SetDIBits: a palette DIB sets the bitmap's pixels through its colour
// table, bottom-up rows land upside down; partial sets and bad arguments
// are refused.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "platform/base/lasterror.h"
#include "platform/gdi/dib.h"
#include "platform/gdi/gdi.h"

namespace {

TEST(SetDIBitsTest, APaletteDibSetsTheBitmapsPixels) {
    HDC screen = GetDC(nullptr);
    HBITMAP bitmap = CreateCompatibleBitmap(screen, 4, 2);
    ASSERT_NE(bitmap, nullptr);
    // 4 x 2, 8 bits, two colours; bottom-up: the first row in memory is the bottom.
    std::vector<BYTE> info(sizeof(BITMAPINFOHEADER) + 256 * sizeof(RGBQUAD));
    auto* header = reinterpret_cast<BITMAPINFOHEADER*>(info.data());
    header->biSize = sizeof(BITMAPINFOHEADER);
    header->biWidth = 4;
    header->biHeight = 2;
    header->biPlanes = 1;
    header->biBitCount = 8;
    auto* colours = reinterpret_cast<RGBQUAD*>(info.data() + sizeof(BITMAPINFOHEADER));
    colours[0] = {0, 0, 255, 0};  // red (blue, green, red)
    colours[1] = {255, 0, 0, 0};  // blue
    const BYTE pixels[8] = {0, 0, 0, 0, 1, 1, 1, 1};
    const auto* dib = reinterpret_cast<const BITMAPINFO*>(info.data());
    EXPECT_EQ(SetDIBits(screen, bitmap, 0, 2, pixels, dib, DIB_RGB_COLORS), 2);
    HDC memory = CreateCompatibleDC(screen);
    HGDIOBJ old = SelectObject(memory, bitmap);
    EXPECT_EQ(GetPixel(memory, 0, 0), RGB(0, 0, 255));  // top row: blue
    EXPECT_EQ(GetPixel(memory, 3, 1), RGB(255, 0, 0));  // bottom row: red
    SelectObject(memory, old);
    DeleteDC(memory);

    EXPECT_EQ(SetDIBits(screen, bitmap, 1, 1, pixels, dib, DIB_RGB_COLORS), 0);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
    EXPECT_EQ(SetDIBits(screen, bitmap, 0, 2, pixels, dib, DIB_PAL_COLORS), 0);
    EXPECT_EQ(SetDIBits(screen, nullptr, 0, 2, pixels, dib, DIB_RGB_COLORS), 0);
    EXPECT_EQ(SetDIBits(screen, bitmap, 0, 2, nullptr, dib, DIB_RGB_COLORS), 0);
    header->biWidth = 0;
    EXPECT_EQ(SetDIBits(screen, bitmap, 0, 2, pixels, dib, DIB_RGB_COLORS), 0);
    DeleteObject(bitmap);
    ReleaseDC(nullptr, screen);
}

}  // namespace
