// The render core's page geometry and clip as the output encoding's
// periphery code uses them: the printable area and page units of the
// record's layout, and the clip commands for a rectangle and for the place
// a band was queued with.
#include "render/core/output_geometry.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "platform/base/sysinfo.h"
#include "platform/gdi/ddi_objects.h"
#include "render/raster/image_band.h"
#include "render/testing/output_fixture.h"

namespace {

std::string U16(uint16_t v) {
    const uint8_t b[2] = {static_cast<uint8_t>(v >> 8), static_cast<uint8_t>(v)};
    return qztest::Hex(b, 2);
}

class OutputGeometryTest : public qztest::OutputTest {};

TEST_F(OutputGeometryTest, PrintableAreaAndPageUnitsFollowTheLayout) {
    // The fixture's A4 at 600 dpi with 5 mm margins.
    RECTL area{};
    ASSERT_EQ(GetPrintableArea(0, &area, &pdev_.pageLayout), 0);
    EXPECT_EQ(area.left, 118);  // 50 tenths of a millimetre at 600 dpi
    EXPECT_EQ(area.top, 118);
    EXPECT_EQ(area.right, 118 + 4724);
    EXPECT_EQ(area.bottom, 118 + 6779);
    EXPECT_EQ(PageUnitsToPixels(&pdev_.pageLayout, 254, true), 600);
    pdev_.pageLayout.resolutionY = 300;
    EXPECT_EQ(PageUnitsToPixels(&pdev_.pageLayout, 254, false), 300);
    EXPECT_EQ(PageUnitsToPixels(nullptr, 254, true), 0);
    // No layout or no printable area: no answer.
    EXPECT_EQ(GetPrintableArea(0, nullptr, &pdev_.pageLayout), -1);
    EXPECT_EQ(GetPrintableArea(0, &area, nullptr), -1);
    pdev_.pageLayout.surfacePaper.printableHeight = 0;
    EXPECT_EQ(GetPrintableArea(0, &area, &pdev_.pageLayout), -1);
}

TEST_F(OutputGeometryTest, ClipToARectangleOrTheWholePage) {
    EXPECT_EQ(Commands([&] { EXPECT_EQ(SetClipRegion(&pdev_, nullptr), 0); }), "4152");
    const RECTL xywh{10, 20, 30, 40};
    EXPECT_EQ(Commands([&] { EXPECT_EQ(SetClipRegion(&pdev_, &xywh), 0); }),
              "4152"
              "4142" +
                  U16(10) + U16(20) + U16(40) + U16(60));
    RENDER_PDEV other;
    EXPECT_EQ(SetClipRegion(&other, nullptr), -1);  // no drawer
}

TEST_F(OutputGeometryTest, ClipToWhereABandWasQueued) {
    // A path of three 28.4 points in a block of exactly their size: a new
    // path at the first, lines to the others, closed and made the clip.
    const POINTFIX points[3] = {{16, 32}, {160, 32}, {160, 320}};
    BAND_PLACEMENT placement;
    placement.pathBlock = GlobalAlloc(GMEM_MOVEABLE, sizeof points);
    ASSERT_NE(placement.pathBlock, nullptr);
    std::memcpy(GlobalLock(placement.pathBlock), points, sizeof points);
    GlobalUnlock(placement.pathBlock);
    placement.pathSize = sizeof points;
    placement.pathCount = 3;
    const std::string path =
        Commands([&] { EXPECT_EQ(SetClipFromPlacement(&pdev_, placement), 1); });
    EXPECT_EQ(path,
              "4152"
              "4241"
              "4262"
              "3F800000"
              "40000000"
              "4270"
              "0001"
              "41200000"
              "40000000"
              "4270"
              "0001"
              "41200000"
              "41A00000"
              "4243"
              "4143");
    // A block shorter than its count is not read.
    placement.pathCount = 4;
    EXPECT_EQ(Commands([&] { EXPECT_EQ(SetClipFromPlacement(&pdev_, placement), 0); }), "4152");
    GlobalFree(placement.pathBlock);
    // Without a path: a single-rectangle clip is sent, a trivial one only resets.
    BAND_PLACEMENT rect;
    CLIPOBJ clip{};
    clip.iDComplexity = DC_RECT;
    clip.rclBounds = {1, 2, 3, 4};
    std::memcpy(rect.clip, &clip, sizeof clip);
    rect.pathCount = 2;  // a count without a block is no path
    EXPECT_EQ(Commands([&] { EXPECT_EQ(SetClipFromPlacement(&pdev_, rect), 1); }),
              "4152"
              "4142" +
                  U16(1) + U16(2) + U16(3) + U16(4));
    EXPECT_EQ(Commands([&] { EXPECT_EQ(SetClipFromPlacement(&pdev_, BAND_PLACEMENT{}), 1); }),
              "4152");
}

TEST(PathToPointList, ClipObjectsCarryNoPathYet) {
    CLIPOBJ clip{};
    clip.iDComplexity = DC_COMPLEX;
    HGLOBAL block = reinterpret_cast<HGLOBAL>(1);
    uint32_t size = 9, count = 9;
    EXPECT_EQ(PathToPointList(&clip, &block, &size, &count), 0);
    EXPECT_EQ(block, nullptr);
    EXPECT_EQ(size, 0u);
    EXPECT_EQ(count, 0u);
}

}  // namespace
