/*
 * Checks device contexts from outside: screen, memory and printer contexts are made, asked for
 * their capabilities and deleted. One test changes the screen defaults that later contexts start
 * from, so the shared fixture puts them back after each test.
 */
#include "platform/gdi/dc.h"

#include <gtest/gtest.h>

#include "platform/gdi/dc_seams.h"
#include "platform/kernel/fileapi.h"
#include "testing/spooler_fixture.h"

namespace {

class GdiDcTest : public qztest::FreshMachineTest {
  protected:
    // Screen capabilities set through the seam belong to no single DC, so a left-over 120 would
    // break the 96 dpi expectations of a later test.
    ~GdiDcTest() override { qz::ResetScreenDeviceCaps(); }
};

TEST_F(GdiDcTest, ScreenMemoryAndPrinterContextsReport96DpiByDefault) {
    qz::InstallDriverPackage(qztest::WriteSamplePackage(dir_));
    HDC screen = GetDC(GetDesktopWindow());
    HDC memory = CreateCompatibleDC(nullptr);
    HDC printer = CreateICW(nullptr, u"qz sample 5500", nullptr, nullptr);
    ASSERT_TRUE(screen && memory && printer);
    for (HDC dc : {screen, memory, printer}) {
        EXPECT_EQ(GetDeviceCaps(dc, LOGPIXELSX), 96);
        EXPECT_EQ(GetDeviceCaps(dc, LOGPIXELSY), 96);
    }
    EXPECT_EQ(GetDeviceCaps(screen, TECHNOLOGY), DT_RASDISPLAY);
    EXPECT_EQ(GetDeviceCaps(printer, TECHNOLOGY), DT_RASPRINTER);
    EXPECT_EQ(GetDeviceCaps(screen, HORZRES), 1920);
    // The call answers the mode it replaces, so this line also checks the starting mode.
    EXPECT_EQ(SetGraphicsMode(printer, GM_ADVANCED), GM_COMPATIBLE);
    EXPECT_EQ(GetGraphicsMode(printer), GM_ADVANCED);

    EXPECT_EQ(ReleaseDC(nullptr, screen), 1);
    EXPECT_TRUE(DeleteDC(memory));
    EXPECT_TRUE(DeleteDC(printer));
    EXPECT_FALSE(DeleteDC(printer));
    EXPECT_EQ(GetDeviceCaps(printer, LOGPIXELSX), 0);  // a deleted DC answers nothing
}

TEST_F(GdiDcTest, TestsCanSetTheResolution) {
    HDC dc = GetDC(nullptr);
    ASSERT_TRUE(qz::SetDeviceCaps(dc, LOGPIXELSX, 144));
    EXPECT_EQ(GetDeviceCaps(dc, LOGPIXELSX), 144);
    // The width in pixels follows the resolution: 1920 * 144 / 96 = 2880. The vertical resolution
    // is set separately and stays 96.
    EXPECT_EQ(GetDeviceCaps(dc, HORZRES), 2880);  // the same screen, finer
    EXPECT_EQ(GetDeviceCaps(dc, LOGPIXELSY), 96);
    ReleaseDC(nullptr, dc);

    qz::SetScreenDeviceCaps(LOGPIXELSY, 120);
    dc = GetDC(nullptr);
    EXPECT_EQ(GetDeviceCaps(dc, LOGPIXELSY), 120);
    ReleaseDC(nullptr, dc);
}

TEST_F(GdiDcTest, UnknownPrinterHasNoInformationContext) {
    EXPECT_EQ(CreateICW(nullptr, u"No Such Printer", nullptr, nullptr), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PRINTER_NAME);
    // With neither a driver nor a printer name there is nothing to open.
    EXPECT_EQ(CreateICW(nullptr, nullptr, nullptr, nullptr), nullptr);
    HDC display = CreateICW(u"DISPLAY", nullptr, nullptr, nullptr);
    EXPECT_EQ(GetDeviceCaps(display, TECHNOLOGY), DT_RASDISPLAY);
    DeleteDC(display);
}

}  // namespace
