#include <gtest/gtest.h>

#include <string>

#include "platform/base/lasterror.h"
#include "platform/gdi/bitmap_file.h"
#include "platform/gdi/gdi_seams.h"
#include "platform/modules/resource.h"
#include "platform/user/messages.h"
#include "platform/user/user_seams.h"
#include "testing/ui_fixture.h"

namespace {

class ImagesTest : public qztest::UiTest {
  protected:
    void SetUp() override {
        UiTest::SetUp();
        // 2 x 1, 24 bits: magenta then blue (bottom-up rows of 8 bytes).
        const std::string bmp(
            "BM\x3E\0\0\0\0\0\0\0\x36\0\0\0\x28\0\0\0\x02\0\0\0\x01\0\0\0\x01\0\x18\0\0\0\0\0\x08\0"
            "\0\0"
            "\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\xFF\0\xFF\xFF\0\0\0\0",
            62);
        const std::u16string folder = u"C:\\Windows\\System32\\spool\\DRIVERS\\x64\\3\\";
        writeFile(folder + u"logo.bmp", bmp);
        writeFile(folder + u"broken.bmp", bmp.substr(0, 40));
        writeFile(folder + u"printer.ico", "icon");
        // 3 x 1: the greys that stand for 3-D colours, and one that does not.
        std::string greys = bmp.substr(0, 54);
        greys[2] = 66;   // file size
        greys[18] = 3;   // width
        greys[34] = 12;  // image size: one row of 9 bytes, padded to 12
        greys += std::string("\x80\x80\x80\xC0\xC0\xC0\x10\x10\x10\0\0\0", 12);
        writeFile(folder + u"greys.bmp", greys);
        module_ = LoadResources(
            "200 BITMAP \"logo.bmp\"\n201 BITMAP \"broken.bmp\"\n202 BITMAP \"greys.bmp\"\n"
            "101 ICON \"printer.ico\"\n");
        ASSERT_TRUE(module_);
    }
    HINSTANCE module_ = nullptr;
};

TEST_F(ImagesTest, BitmapResourcesLoadWithRealPixels) {
    auto bitmap = static_cast<HBITMAP>(
        LoadImageW(module_, MAKEINTRESOURCEW(200), IMAGE_BITMAP, 0, 0, LR_DEFAULTCOLOR));
    ASSERT_TRUE(bitmap);
    int w = 0, h = 0;
    EXPECT_EQ(qz::BitmapPixels(bitmap, &w, &h),
              (std::vector<COLORREF>{RGB(255, 0, 255), RGB(0, 0, 255)}));
    DeleteObject(bitmap);
    // The first pixel's colour stands for the window background.
    bitmap = static_cast<HBITMAP>(
        LoadImageW(module_, MAKEINTRESOURCEW(200), IMAGE_BITMAP, 0, 0, LR_LOADTRANSPARENT));
    EXPECT_EQ(qz::BitmapPixels(bitmap, &w, &h)[0], GetSysColor(COLOR_WINDOW));
    DeleteObject(bitmap);
    // Greys of the classic 3-D look become the system's colours.
    bitmap = static_cast<HBITMAP>(
        LoadImageW(module_, MAKEINTRESOURCEW(202), IMAGE_BITMAP, 0, 0, LR_LOADMAP3DCOLORS));
    ASSERT_TRUE(bitmap);
    EXPECT_EQ(qz::BitmapPixels(bitmap, &w, &h),
              (std::vector<COLORREF>{GetSysColor(COLOR_BTNSHADOW), GetSysColor(COLOR_BTNFACE),
                                     RGB(16, 16, 16)}));
    DeleteObject(bitmap);
    EXPECT_EQ(LoadImageW(module_, MAKEINTRESOURCEW(201), IMAGE_BITMAP, 0, 0, 0), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_DATA);
    EXPECT_EQ(LoadBitmapW(module_, MAKEINTRESOURCEW(999)), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_RESOURCE_NAME_NOT_FOUND);
}

// A module holds a bitmap resource from its info header on, as a compiled
// module does (the file's own header is not part of it); pictures with a
// palette or with bit masks after the header still load from it.
TEST_F(ImagesTest, BitmapResourcesStartAtTheirInfoHeader) {
    HRSRC logo = FindResourceW(module_, MAKEINTRESOURCEW(200), RT_BITMAP);
    ASSERT_TRUE(logo);
    ASSERT_EQ(SizeofResource(module_, logo), 62u - 14u);
    const auto* bytes = static_cast<const BYTE*>(LockResource(LoadResource(module_, logo)));
    ASSERT_TRUE(bytes);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(bytes), 4), std::string("\x28\0\0\0", 4));

    const std::u16string folder = u"C:\\Windows\\System32\\spool\\DRIVERS\\x64\\3\\";
    // An info header of `width` x 1 pixels.
    auto header = [](char width, char bits, char compression, char colours) {
        std::string info(40, '\0');
        info[0] = 40;
        info[4] = width;
        info[8] = info[12] = 1;  // height, planes
        info[14] = bits;
        info[16] = compression;
        info[32] = colours;
        return info;
    };
    // 2 x 1, 8 bits, two palette entries: red and green; pixels 1, 0.
    const std::string indexed =
        header(2, 8, 0, 2) + std::string("\0\0\xFF\0\0\xFF\0\0", 8) + std::string("\x01\0\0\0", 4);
    // 1 x 1, 32 bits with the usual masks after the header (BI_BITFIELDS): orange.
    const std::string masked = header(1, 32, 3, 0) +
                               std::string("\0\0\xFF\0\0\xFF\0\0\xFF\0\0\0", 12) +
                               std::string("\0\x80\xFF\0", 4);
    auto file = [](const std::string& packed, size_t offset) {
        std::string start("BM", 2);
        for (size_t value : {packed.size() + 14, size_t{0}, offset})
            for (int i = 0; i < 4; ++i) start += static_cast<char>((value >> (8 * i)) & 0xFF);
        return start.substr(0, 14) + packed;
    };
    writeFile(folder + u"indexed.bmp", file(indexed, 14 + 40 + 8));
    writeFile(folder + u"masked.bmp", file(masked, 14 + 40 + 12));
    HINSTANCE pictures =
        LoadResources("300 BITMAP \"indexed.bmp\"\n301 BITMAP \"masked.bmp\"\n", "pictures");
    ASSERT_TRUE(pictures);
    int w = 0, h = 0;
    auto bitmap = static_cast<HBITMAP>(
        LoadImageW(pictures, MAKEINTRESOURCEW(300), IMAGE_BITMAP, 0, 0, LR_DEFAULTCOLOR));
    ASSERT_TRUE(bitmap);
    EXPECT_EQ(qz::BitmapPixels(bitmap, &w, &h),
              (std::vector<COLORREF>{RGB(0, 255, 0), RGB(255, 0, 0)}));
    DeleteObject(bitmap);
    bitmap = static_cast<HBITMAP>(
        LoadImageW(pictures, MAKEINTRESOURCEW(301), IMAGE_BITMAP, 0, 0, LR_DEFAULTCOLOR));
    ASSERT_TRUE(bitmap);
    EXPECT_EQ(qz::BitmapPixels(bitmap, &w, &h), (std::vector<COLORREF>{RGB(255, 128, 0)}));
    DeleteObject(bitmap);
}

TEST_F(ImagesTest, BitmapFilesLoadByTheirPath) {
    const std::u16string folder = u"C:\\Windows\\System32\\spool\\DRIVERS\\x64\\3\\";
    auto bitmap =
        static_cast<HBITMAP>(LoadImageW(nullptr, (folder + u"logo.bmp").c_str(), IMAGE_BITMAP, 0, 0,
                                        LR_CREATEDIBSECTION | LR_LOADFROMFILE));
    ASSERT_TRUE(bitmap);
    int w = 0, h = 0;
    EXPECT_EQ(qz::BitmapPixels(bitmap, &w, &h),
              (std::vector<COLORREF>{RGB(255, 0, 255), RGB(0, 0, 255)}));
    DeleteObject(bitmap);
    EXPECT_EQ(
        LoadImageW(nullptr, (folder + u"missing.bmp").c_str(), IMAGE_BITMAP, 0, 0, LR_LOADFROMFILE),
        nullptr);
    EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(
        LoadImageW(nullptr, (folder + u"broken.bmp").c_str(), IMAGE_BITMAP, 0, 0, LR_LOADFROMFILE),
        nullptr);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_DATA);
}

TEST_F(ImagesTest, IconsKnowTheirSizeAndWhoMayDestroyThem) {
    const size_t before = qz::LiveIconCount();
    auto shared = static_cast<HICON>(
        LoadImageW(module_, MAKEINTRESOURCEW(101), IMAGE_ICON, 16, 16, LR_SHARED));
    ASSERT_TRUE(shared);
    EXPECT_EQ(qz::IconInfoOf(shared)->width, 16);
    EXPECT_TRUE(DestroyIcon(shared));
    EXPECT_TRUE(qz::IconInfoOf(shared));  // shared icons stay
    auto own = static_cast<HICON>(
        LoadImageW(module_, MAKEINTRESOURCEW(101), IMAGE_ICON, 0, 0, LR_DEFAULTSIZE));
    EXPECT_EQ(qz::IconInfoOf(own)->width, GetSystemMetrics(SM_CXICON));
    EXPECT_EQ(qz::IconInfoOf(own)->height, GetSystemMetrics(SM_CYICON));
    // Sizes asked for stay, also with LR_DEFAULTSIZE.
    auto wide = static_cast<HICON>(
        LoadImageW(module_, MAKEINTRESOURCEW(101), IMAGE_ICON, 24, 20, LR_DEFAULTSIZE));
    ASSERT_TRUE(wide);
    EXPECT_EQ(qz::IconInfoOf(wide)->width, 24);
    EXPECT_EQ(qz::IconInfoOf(wide)->height, 20);
    EXPECT_TRUE(DestroyIcon(wide));
    // No record to fill: refused.
    EXPECT_FALSE(GetIconInfo(own, nullptr));
    EXPECT_EQ(qz::LiveIconCount(), before + 1);
    EXPECT_TRUE(DestroyIcon(own));
    EXPECT_EQ(qz::LiveIconCount(), before);
    EXPECT_FALSE(DestroyIcon(own));
    // System icons: the same shared handle each time; the scaled-down form is the caller's.
    EXPECT_EQ(LoadIconW(nullptr, IDI_WARNING), LoadIconW(nullptr, IDI_WARNING));
    HICON scaled = nullptr;
    EXPECT_EQ(LoadIconWithScaleDown(nullptr, IDI_INFORMATION, 16, 16, &scaled), S_OK);
    EXPECT_EQ(qz::IconInfoOf(scaled)->source, u"#32516");
    EXPECT_TRUE(DestroyIcon(scaled));
    EXPECT_EQ(LoadIconW(nullptr, MAKEINTRESOURCEW(12345)), nullptr);
    // Drawn, an icon shows as a frame of the size asked, and the draw is logged.
    HDC dc = CreateCompatibleDC(nullptr);
    HDC screen = GetDC(nullptr);
    HBITMAP surface = CreateCompatibleBitmap(screen, 40, 40);
    ReleaseDC(nullptr, screen);
    HGDIOBJ old = SelectObject(dc, surface);
    RECT all{0, 0, 40, 40};
    FillRect(dc, &all, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
    qz::TakeIconDrawLog();
    EXPECT_TRUE(DrawIconEx(dc, 4, 4, shared, 16, 16, 0, nullptr, DI_NORMAL));
    EXPECT_NE(GetPixel(dc, 4, 19), RGB(255, 255, 255));   // bottom edge
    EXPECT_NE(GetPixel(dc, 19, 10), RGB(255, 255, 255));  // right edge
    EXPECT_EQ(GetPixel(dc, 4, 20), RGB(255, 255, 255));   // nothing below it
    EXPECT_EQ(GetPixel(dc, 10, 10), RGB(255, 255, 255));  // nor inside
    EXPECT_EQ(qz::TakeIconDrawLog().size(), 1u);
    SelectObject(dc, old);
    DeleteObject(surface);
    DeleteDC(dc);
    HCURSOR hand = LoadCursorW(nullptr, IDC_HAND);
    ASSERT_TRUE(hand);
    SetCursor(hand);
    EXPECT_EQ(qz::CurrentCursor(), hand);
}

}  // namespace
