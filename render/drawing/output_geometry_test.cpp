// The render core's page geometry and clip as the output encoding's
// periphery code uses them: the printable area and page units of the
// record's layout, and the clip commands for a rectangle and for the place
// a band was queued with.
#include "render/drawing/output_geometry.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/base/sysinfo.h"
#include "platform/gdi/ddi_objects.h"
#include "platform/gdi/ddi_paths.h"
#include "render/drawing/image_band.h"
#include "render/drawing/path_convert.h"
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
    // A fresh page's clip is not known: InitClip first.
    EXPECT_EQ(Commands([&] { EXPECT_EQ(SetClipRegion(&pdev_, nullptr), 0); }), "4152");
    EXPECT_EQ(Commands([&] { EXPECT_EQ(SetClipRegion(&pdev_, nullptr), 0); }), "");
    const RECTL xywh{10, 20, 30, 40};
    const std::string rect = "4142" + U16(10) + U16(20) + U16(40) + U16(60);
    EXPECT_EQ(Commands([&] { EXPECT_EQ(SetClipRegion(&pdev_, &xywh), 0); }), rect);
    // The device holds that clip: the same rectangle again sends nothing.
    EXPECT_EQ(Commands([&] { EXPECT_EQ(SetClipRegion(&pdev_, &xywh), 0); }), "");
    RENDER_PDEV other;
    EXPECT_EQ(SetClipRegion(&other, nullptr), -1);  // no drawer
}

TEST_F(OutputGeometryTest, DrawingAfterARegionClipKnowsTheDevicesClip) {
    // A drawing call without clip after the region must lift the region's
    // clip, and one with the region's own rectangle must not send it again.
    const RECTL xywh{10, 20, 30, 40};
    Commands([&] { EXPECT_EQ(SetClipRegion(&pdev_, &xywh), 0); });
    EXPECT_EQ(Commands([&] { EXPECT_EQ(SetDrawerClip(&pdev_, nullptr, nullptr), 1); }), "4152");
    Commands([&] { EXPECT_EQ(SetClipRegion(&pdev_, &xywh), 0); });
    CLIPOBJ same{};
    same.iDComplexity = DC_RECT;
    same.rclBounds = {10, 20, 40, 60};
    EXPECT_EQ(Commands([&] { EXPECT_EQ(SetDrawerClip(&pdev_, &same, nullptr), 1); }), "");
    // And the whole page after the rectangle lifts it.
    EXPECT_EQ(Commands([&] { EXPECT_EQ(SetClipRegion(&pdev_, nullptr), 0); }), "4152");
}

// A complex clip whose region is a closed triangle and an open Bézier figure.
struct ComplexClip {
    CLIPOBJ clip{};
    ComplexClip() {
        clip.iDComplexity = DC_COMPLEX;
        clip.rclBounds = {1, 2, 20, 30};
        PATHOBJ* path = EngCreatePath();
        POINTFIX lines[2] = {{160, 32}, {160, 320}};
        POINTFIX curve[3] = {{32, 32}, {48, 48}, {64, 32}};
        PATHOBJ_bMoveTo(path, {16, 32});
        PATHOBJ_bPolyLineTo(path, lines, 2);
        PATHOBJ_bCloseFigure(path);
        PATHOBJ_bMoveTo(path, {16, 16});
        PATHOBJ_bPolyBezierTo(path, curve, 3);
        qz::SetClipPath(&clip, path);
        EngDeletePath(path);
    }
    ~ComplexClip() { qz::SetClipPath(&clip, nullptr); }
};

std::vector<uint32_t> Words(HGLOBAL block, uint32_t size) {
    std::vector<uint32_t> words(size / 4);
    std::memcpy(words.data(), GlobalLock(block), size);
    GlobalUnlock(block);
    return words;
}

// The placement a band under `clip` is queued with.
BAND_PLACEMENT Placement(CLIPOBJ& clip) {
    BAND_PLACEMENT placement;
    std::memcpy(placement.clip, &clip, sizeof clip);
    return placement;
}

TEST_F(OutputGeometryTest, AComplexClipIsKeptAsItsSubPathsAndSentFromThem) {
    ComplexClip complex;
    BAND_PLACEMENT placement = Placement(complex.clip);
    ASSERT_EQ(PathToPointList(&complex.clip, &placement.pathBlock, &placement.pathSize,
                              &placement.pathCount),
              4);
    // Two records {flags, points, offset of the points}, then the 7 points.
    ASSERT_EQ(placement.pathSize, 2u * 12 + 7 * 8);
    EXPECT_EQ(placement.pathCount, 2u);
    EXPECT_EQ(GlobalSize(placement.pathBlock), placement.pathSize);
    const std::vector<uint32_t> expected = {
        PD_BEGINSUBPATH | PD_ENDSUBPATH | PD_CLOSEFIGURE,
        3,
        24,
        PD_BEGINSUBPATH | PD_BEZIERS,  // the last figure is open
        4,
        48,
        16,
        32,
        160,
        32,
        160,
        320,
        16,
        16,
        32,
        32,
        48,
        48,
        64,
        32};
    EXPECT_EQ(Words(placement.pathBlock, placement.pathSize), expected);
    // Sent from the kept block: a new path, the figures, fill mode, clip path;
    // the same placement again finds the clip active and sends nothing.
    const std::string path =
        "4241"  // BA
        "4242"
        "0001"
        "0002"  // BB 1, 2
        "4250"
        "0002"
        "000A"
        "0002"
        "000A"
        "0014"  // BP
        "4243"  // BC
        "4242"
        "0001"
        "0001"  // BB 1, 1
        "4275"
        "0001"
        "40000000"
        "40000000"
        "40400000"
        "40400000"
        "40800000"
        "40000000";  // Bu
    EXPECT_EQ(Commands([&] { EXPECT_EQ(SetClipFromPlacement(&pdev_, placement), 1); }),
              "4152" + path +
                  "414B02"  // fill mode 2
                  "4143");  // AC
    EXPECT_EQ(Commands([&] { EXPECT_EQ(SetClipFromPlacement(&pdev_, placement), 1); }), "");
    // The drawing hooks send the clip object itself the same way.
    ResetClipCache(&pdev_);
    EXPECT_EQ(Commands([&] { EXPECT_EQ(SetDrawerClip(&pdev_, &complex.clip, nullptr), 1); }),
              "4152" + path + "4143");
    GlobalFree(placement.pathBlock);
}

TEST_F(OutputGeometryTest, AKeptPathIsCheckedBeforeItIsRead) {
    ComplexClip complex;
    HGLOBAL good = nullptr;
    uint32_t size = 0, count = 0;
    ASSERT_EQ(PathToPointList(&complex.clip, &good, &size, &count), 4);
    const std::vector<uint32_t> words = Words(good, size);
    GlobalFree(good);
    struct Case {
        const char* what;
        std::vector<uint32_t> words;  // the block's contents
        uint32_t size, count;         // as the placement states them
        std::string sent = "4152";    // InitClip, and no path
    };
    std::vector<uint32_t> longer = words;
    longer.insert(longer.end(), {0, 0});
    auto with = [&](size_t index, uint32_t value) {
        std::vector<uint32_t> w = words;
        w[index] = value;
        return w;
    };
    const Case cases[] = {
        {"no sub-path", words, size, 0},
        {"records beyond the size", words, 20, 2},
        {"a count too large for the size", words, size, 0x40000000},
        {"points beyond the block", with(1, 0x10000000), size, 2},
        {"points counted past the end", with(4, 5), size, 2},
        {"an offset out of order", with(2, 28), size, 2},
        {"an offset beyond the block", with(5, 0xFFFFFFF0), size, 2},
        {"a size larger than the points", longer, size + 8, 2},
        {"a size larger than the block", words, size + 8, 2, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        BAND_PLACEMENT placement = Placement(complex.clip);
        const size_t bytes = c.words.size() * 4;
        placement.pathBlock = GlobalAlloc(GMEM_MOVEABLE, bytes);
        std::memcpy(GlobalLock(placement.pathBlock), c.words.data(), bytes);
        GlobalUnlock(placement.pathBlock);
        placement.pathSize = c.size;
        placement.pathCount = c.count;
        ResetClipCache(&pdev_);
        EXPECT_EQ(Commands([&] { EXPECT_EQ(SetClipFromPlacement(&pdev_, placement), 0); }), c.sent);
        GlobalFree(placement.pathBlock);
    }
    // A complex clip without its kept path cannot be set.
    ResetClipCache(&pdev_);
    EXPECT_EQ(
        Commands([&] { EXPECT_EQ(SetClipFromPlacement(&pdev_, Placement(complex.clip)), 0); }), "");
}

TEST_F(OutputGeometryTest, ClipToARectangleOrNothingWhereABandWasQueued) {
    // A single-rectangle clip is sent as its rectangle, once while unchanged; a
    // trivial clip only resets. Neither reads a path.
    CLIPOBJ clip{};
    clip.iDComplexity = DC_RECT;
    clip.rclBounds = {1, 2, 3, 4};
    BAND_PLACEMENT rect = Placement(clip);
    rect.pathCount = 2;  // a count without a block is no path
    EXPECT_EQ(Commands([&] { EXPECT_EQ(SetClipFromPlacement(&pdev_, rect), 1); }),
              "4152"
              "4142" +
                  U16(1) + U16(2) + U16(3) + U16(4));
    EXPECT_EQ(Commands([&] { EXPECT_EQ(SetClipFromPlacement(&pdev_, rect), 1); }), "");
    EXPECT_EQ(Commands([&] { EXPECT_EQ(SetClipFromPlacement(&pdev_, BAND_PLACEMENT{}), 1); }),
              "4152");
    clip.iDComplexity = 7;  // no complexity the engine gives
    EXPECT_EQ(SetClipFromPlacement(&pdev_, Placement(clip)), 0);
    RENDER_PDEV other;
    EXPECT_EQ(SetClipFromPlacement(&other, rect), 0);  // no drawer
}

TEST(PathToPointList, EmptyOrMissing) {
    // A complex clip without a path, no clip: the empty path, all outputs 0.
    CLIPOBJ clip{};
    clip.iDComplexity = DC_COMPLEX;
    for (CLIPOBJ* c : {&clip, static_cast<CLIPOBJ*>(nullptr)}) {
        HGLOBAL block = reinterpret_cast<HGLOBAL>(1);
        uint32_t size = 9, count = 9;
        EXPECT_EQ(PathToPointList(c, &block, &size, &count), 0);
        EXPECT_EQ(block, nullptr);
        EXPECT_EQ(size, 0u);
        EXPECT_EQ(count, 0u);
    }
    // A missing output: nothing is made.
    ComplexClip complex;
    const long live = qz::LivePathCount();
    uint32_t size = 9, count = 9;
    EXPECT_EQ(PathToPointList(&complex.clip, nullptr, &size, &count), 4);
    EXPECT_EQ(size, 9u);
    EXPECT_EQ(count, 9u);
    EXPECT_EQ(qz::LivePathCount(), live);  // the clip's path was given back
}

}  // namespace
