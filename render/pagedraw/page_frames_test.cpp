#include "render/pagedraw/page_frames.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/gdi/ddi_objects.h"
#include "render/drawing/output_geometry.h"
#include "render/host/output_state.h"
#include "render/host/render_numeric.h"
#include "render/testing/output_fixture.h"

namespace {

TEST(FrameWidths, AQuarterPointOfTheResolution) {
    EXPECT_EQ(FrameWidths(600).line, 2);  // w = 2.083
    EXPECT_EQ(FrameWidths(600).half, 2);
    EXPECT_EQ(FrameWidths(0).line, 2);  // not set: 600
    EXPECT_EQ(FrameWidths(1200).line, 4);
    EXPECT_EQ(FrameWidths(1200).half, 3);
    EXPECT_EQ(FrameWidths(300).line, 1);
    EXPECT_EQ(FrameWidths(300).half, 1);
}

// A stroke in the command bytes: a new path, a move to (x0, y0) in its short
// form (whole pixels within 16 bits), one line point, draw.
std::string Stroke(float x0, float y0, float x1, float y1) {
    auto f = [](float v) {
        uint32_t bits;
        std::memcpy(&bits, &v, 4);
        char text[9];
        std::snprintf(text, sizeof text, "%08X", bits);
        return std::string(text);
    };
    auto i16 = [](float v) {
        char text[5];
        std::snprintf(text, sizeof text, "%04X", static_cast<uint16_t>(static_cast<int16_t>(v)));
        return std::string(text);
    };
    return "4241" + std::string("4242") + i16(x0) + i16(y0) + "4270" + "0001" + f(x1) + f(y1) +
           "4244";
}

class FrameTest : public qztest::OutputTest {};

// A sheet of four cells (2 x 2) on the fixture's A4 page.
void FourUp(PAGE_LAYOUT& l) {
    l.nup = 4;
    l.columns = l.rows = 2;
}

TEST_F(FrameTest, FramesInsetAroundEachCell) {
    FourUp(pdev_.pageLayout);
    const std::string bytes = Commands([&] { EXPECT_EQ(DrawPageFrames(&pdev_, 4), 0); });
    // Four strokes a cell round the render core's cell, inset by the half
    // width 2 at 600 dpi.
    std::vector<RECTL> cells(4);
    for (int i = 0; i < 4; ++i) {
        ASSERT_EQ(GetCellRectangle(&pdev_, &cells[i], i), 0);
        const float l = cells[i].left + 2, r = cells[i].right - 2;
        const float t = cells[i].top + 2, b = cells[i].bottom - 2;
        for (const std::string& s :
             {Stroke(l, t, l, b), Stroke(l, b, r, b), Stroke(r, b, r, t), Stroke(r, t, l, t)})
            EXPECT_NE(bytes.find(s), std::string::npos) << i << " " << s;
    }
    // The four cells are distinct quarters of the sheet.
    EXPECT_LT(cells[0].right, cells[3].right);
    EXPECT_LT(cells[0].bottom, cells[3].bottom);
    // A cell the render core cannot give (beyond the 32 positions) fails the
    // frames after the others were drawn.
    EXPECT_NE(Commands([&] { EXPECT_EQ(DrawPageFrames(&pdev_, 33), -1); })
                  .find(Stroke(cells[0].left + 2, cells[0].top + 2, cells[0].left + 2,
                               cells[0].bottom - 2)),
              std::string::npos);
}

TEST_F(FrameTest, TwelveCutMarks) {
    // At 254 dpi a tenth of a millimetre is a pixel: the sheet is 1000 x 2000
    // pixels and 100 page units are 100 pixels; the half width is 1.
    PAGE_LAYOUT& l = pdev_.pageLayout;
    l.resolutionX = l.resolutionY = 254;
    l.devicePaper.width = 1000;
    l.devicePaper.height = 2000;
    core_.settings[20] = 600;
    const std::string bytes = Commands([&] { EXPECT_EQ(DrawCutMarks(&pdev_), 0); });
    const std::vector<std::string> strokes = {
        Stroke(1, 1999, 101, 1999), Stroke(1, 1999, 1, 1899),     Stroke(1, 1, 101, 1),
        Stroke(1, 1, 1, 101),       Stroke(999, 1999, 899, 1999), Stroke(999, 1999, 999, 1899),
        Stroke(999, 1, 899, 1),     Stroke(999, 1, 999, 101),     Stroke(450, 1999, 550, 1999),
        Stroke(450, 1, 550, 1),     Stroke(1, 1050, 1, 950),      Stroke(999, 1050, 999, 950)};
    size_t at = 0;
    for (const std::string& s : strokes) {
        at = bytes.find(s, at);
        ASSERT_NE(at, std::string::npos) << s;
    }
    // The dashes: 40 and 10 pixels for item 20 = 600, integral: "AH" with 16-bit lengths.
    EXPECT_NE(bytes.find("4148"
                         "06"
                         "0000"
                         "02"
                         "0028"
                         "000A"),
              std::string::npos);
    // A landscape sheet takes the sheet the other way round.
    l.sheetOrientation = 1;
    EXPECT_NE(Commands([&] { DrawCutMarks(&pdev_); }).find(Stroke(1999, 999, 1899, 999)),
              std::string::npos);
}

TEST(CellWalk, OrderFollowsTheTransform) {
    struct Case {
        float m[4];
        std::vector<std::pair<int, int>> cells;  // (X, Y) of the indices 0-3
    } cases[] = {
        {{1, 0, 0, 1}, {{0, 0}, {1, 0}, {0, 1}, {1, 1}}},
        // m12 = -1, m21 = 1: down the columns with the row step -1.
        {{0, -1, 1, 0}, {{0, 1}, {0, 0}, {1, 1}, {1, 0}}},
        {{-1, 0, 0, 1}, {{0, 0}, {1, 0}, {0, 1}, {1, 1}}},
    };
    for (const Case& c : cases) {
        CELL_WALK walk;
        walk.first = PAGE_AXIS{c.m[0], c.m[1], c.m[2], c.m[3], 1000, 2000};
        walk.cellWidth = 100;
        walk.cellHeight = 50;
        walk.columns = walk.rows = 2;
        ASSERT_EQ(InitCellWalk(&walk), 0);
        for (uint32_t i = 0; i < 4; ++i) {
            PAGE_AXIS t;
            ASSERT_EQ(GetCellTransform(&t, &walk, i), 0);
            EXPECT_EQ(t.e, 1000 - 100.0f * c.cells[i].first) << i;
            EXPECT_EQ(t.f, 2000 - 50.0f * c.cells[i].second) << i;
        }
        PAGE_AXIS t;
        EXPECT_EQ(GetCellTransform(&t, &walk, 4), -1);
    }
    CELL_WALK bad;
    bad.first.b = 1;  // m11 and m12 both non-zero
    bad.columns = bad.rows = 1;
    EXPECT_EQ(InitCellWalk(&bad), -1);
    CELL_WALK empty;
    empty.rows = 2;
    EXPECT_EQ(InitCellWalk(&empty), -1);
}

TEST_F(FrameTest, TheWalkAgreesWithTheRenderCoresCells) {
    // The walk set up from the render core's first cell steps from cell to
    // cell as the render core's own cell rectangles lie on the sheet.
    FourUp(pdev_.pageLayout);
    CELL_WALK walk;
    ASSERT_EQ(SetupCellWalk(&pdev_, nullptr, CELL_REQUEST{2, 2}, &walk), 0);
    EXPECT_EQ(walk.rowMajor, 1u);
    EXPECT_EQ(walk.lastColumn, 1);
    RECTL first{};
    ASSERT_EQ(GetCellRectangle(&pdev_, &first, 0), 0);
    for (uint32_t i = 0; i < 4; ++i) {
        PAGE_AXIS walked;
        RECTL cell{};
        ASSERT_EQ(GetCellTransform(&walked, &walk, i), 0);
        ASSERT_EQ(GetCellRectangle(&pdev_, &cell, static_cast<int>(i)), 0);
        EXPECT_NEAR(walked.e - walk.first.e, cell.left - first.left, 1.0) << i;
        EXPECT_NEAR(walked.f - walk.first.f, cell.top - first.top, 1.0) << i;
    }
    EXPECT_EQ(SetupCellWalk(&pdev_, nullptr, CELL_REQUEST{0, 2}, &walk), -1);
}

TEST(Transforms, OffsetsOriginsAndPlacement) {
    PAGE_AXIS t{2, 0, 0, 3, 10, 20};
    OffsetTransform(&t, 1, 1);
    EXPECT_EQ(t.e, 12);
    EXPECT_EQ(t.f, 23);
    struct Case {
        float m[4];
        float dx, dy;
    } cases[] = {{{1, 0, 0, 1}, 0, 0},
                 {{1, 0, 0, -1}, -1, 0},
                 {{-1, 0, 0, 1}, 0, -1},
                 {{-1, 0, 0, -1}, -1, -1},
                 {{0, 1, -1, 0}, -1, 0},
                 {{0, -1, 1, 0}, 0, -1},
                 {{0, 1, 1, 0}, -1, -1},
                 {{0, -1, -1, 0}, 0, 0},
                 {{1, 1, 0, 1}, 0, 0},
                 // An axis that is 0 runs neither way: no correction.
                 {{0, 0, 0, -1}, 0, 0},
                 {{-1, 0, 0, 0}, 0, 0},
                 {{0, 1, 0, 0}, 0, 0},
                 {{0, 0, 1, 0}, 0, 0}};
    for (const Case& c : cases) {
        PAGE_AXIS a{c.m[0], c.m[1], c.m[2], c.m[3], 0, 0};
        AdjustTransformOrigin(&a);
        EXPECT_EQ(a.e, c.dx);
        EXPECT_EQ(a.f, c.dy);
    }
    const float h2 = 4, h1 = 10, x = 5, y = 7;
    PAGE_AXIS out;
    ASSERT_EQ(BuildPlacementTransform(PAGE_AXIS{}, &out, &h2, &x, &y, &h1), 0);
    EXPECT_EQ(out.d, 1);
    EXPECT_EQ(out.e, 5);
    EXPECT_EQ(out.f, 13);
}

TEST(RenderNumeric, SmallRoutines) {
    EXPECT_EQ(RoundedRatio(3048, 600, 254), 7200);
    EXPECT_EQ(RoundedRatio(9000, 600, 254), 21260);
    EXPECT_EQ(RoundedRatio(1, 1, 3), 0);
    EXPECT_EQ(RoundedRatio(2, 1, 3), 1);
    int16_t rounded = 0;
    float exact = 0;
    ASSERT_EQ(RatioPair(9000, 600, 254, &rounded, &exact), 0);
    EXPECT_EQ(rounded, 21260);
    EXPECT_NEAR(exact, 21259.84f, 0.01f);
    EXPECT_EQ(RatioPair(1, 1, 0, &rounded, &exact), -1);

    COLOR_TABLE16 table;
    table.count = 9;
    EXPECT_EQ(InitColorTable16(&table, 5, 16, 7), -1);
    EXPECT_EQ(table.count, 9);  // unchanged
    ASSERT_EQ(InitColorTable16(&table, 5, 15, 7), 0);
    EXPECT_EQ(table.flag, 1);
    EXPECT_EQ(table.colours[15], 0xFFFFFFu);

    MODE_CODE_RECORD record{1, 3};
    int32_t code = 0;
    AdjustModeCode(&record, 0x102, &code);
    EXPECT_EQ(code, 50);
    AdjustModeCode(&record, 0x103, &code);
    EXPECT_EQ(code, 0x103);
    record.flag = 0;
    AdjustModeCode(&record, 2, &code);
    EXPECT_EQ(code, 2);

    const uint8_t pixels[6] = {0, 0, 255, 255, 255, 255};  // red, white
    uint8_t grey[2] = {};
    EXPECT_EQ(RgbToInvertedGrey(pixels, grey, 2, 1), pixels + 6);
    EXPECT_EQ(grey[0], (255 * 77 >> 8) ^ 255);
    EXPECT_EQ(grey[1], 0);

    uint32_t zero = 5;
    EXPECT_EQ(ZeroValue(&zero), 0);
    EXPECT_EQ(zero, 0u);
    EXPECT_EQ(ZeroValue(nullptr), -1);
}

TEST(RenderNumeric, PathLoopsNeedFourPoints) {
    POINTFIX points[4] = {{0, 0}, {16, 16}, {32, 0}, {16, 16}};
    PATHDATA batch{0, 4, points};
    EXPECT_EQ(IsPathLoopClosed(&batch), 1);
    points[3].x = 17;
    EXPECT_EQ(IsPathLoopClosed(&batch), 0);
    batch.count = 3;  // no fourth point to read
    points[3] = points[1];
    EXPECT_EQ(IsPathLoopClosed(&batch), 0);
    EXPECT_EQ(IsPathLoopClosed(nullptr), 0);
}

TEST_F(FrameTest, VersionsAndRecordCopies) {
    state_->osVersionCode = 514;
    EXPECT_EQ(IsOsVersionAtLeast(&pdev_, 513), 1);
    EXPECT_EQ(IsOsVersionAtLeast(&pdev_, 515), 0);
    IMAGE_MODULE_RECORD a{7, 24, {1, 2}, {1, 0}, 1, 0}, b;
    ASSERT_EQ(CopyRecord20Out(&a, &b), 0);
    EXPECT_EQ(b.key, 7u);
    EXPECT_EQ(b.tracked[1], 0);
    EXPECT_EQ(CopyRecord20In(nullptr, &a), -1);
}

}  // namespace
