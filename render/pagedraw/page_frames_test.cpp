#include "render/pagedraw/page_frames.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/gdi/ddi_objects.h"
#include "render/core/output_state.h"
#include "render/pagedraw/render_numeric.h"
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

// A stroke in the command bytes: move to (x0, y0), one line point, draw.
std::string Stroke(float x0, float y0, float x1, float y1) {
    auto f = [](float v) {
        uint32_t bits;
        std::memcpy(&bits, &v, 4);
        char text[9];
        std::snprintf(text, sizeof text, "%08X", bits);
        return std::string(text);
    };
    return "4262" + f(x0) + f(y0) + "4270" + "0001" + f(x1) + f(y1);
}

class FrameTest : public qztest::OutputTest {};

TEST_F(FrameTest, FramesInsetAroundEachCell) {
    front_->cells = {{0, 0, 100, 50}, {100, 0, 200, 50}};
    const std::string bytes = Commands([&] { EXPECT_EQ(DrawPageFrames(&pdev_, 2), 0); });
    // Four strokes a cell, inset by the half width 2 at 600 dpi.
    for (const std::string& s :
         {Stroke(2, 2, 2, 48), Stroke(2, 48, 98, 48), Stroke(98, 48, 98, 2), Stroke(98, 2, 2, 2),
          Stroke(102, 2, 102, 48), Stroke(198, 2, 102, 2)})
        EXPECT_NE(bytes.find(s), std::string::npos) << s;
    // A cell the render core cannot give fails the frames after the others.
    front_->cells.resize(1);
    EXPECT_EQ(Commands([&] {
                  EXPECT_EQ(DrawPageFrames(&pdev_, 2), -1);
              }).find(Stroke(2, 2, 2, 48)) != std::string::npos,
              true);
}

TEST_F(FrameTest, TwelveCutMarks) {
    state_->sheetWidth = 1000;
    state_->sheetHeight = 2000;
    front_->pixelsPerPageUnit = 0.5;  // 100 page units: 50 pixels
    core_.settings[20] = 600;
    const std::string bytes = Commands([&] { EXPECT_EQ(DrawCutMarks(&pdev_), 0); });
    const std::vector<std::string> strokes = {
        Stroke(2, 1998, 52, 1998), Stroke(2, 1998, 2, 1948),     Stroke(2, 2, 52, 2),
        Stroke(2, 2, 2, 52),       Stroke(998, 1998, 948, 1998), Stroke(998, 1998, 998, 1948),
        Stroke(998, 2, 948, 2),    Stroke(998, 2, 998, 52),      Stroke(475, 1998, 525, 1998),
        Stroke(475, 2, 525, 2),    Stroke(2, 1025, 2, 975),      Stroke(998, 1025, 998, 975)};
    size_t at = 0;
    for (const std::string& s : strokes) {
        at = bytes.find(s, at);
        ASSERT_NE(at, std::string::npos) << s;
    }
    // The dashes: 40 and 10 pixels at 600 dpi.
    EXPECT_NE(bytes.find("42200000"
                         "41200000"),
              std::string::npos);
    // Landscape takes the sheet the other way round.
    state_->landscape = 1;
    EXPECT_NE(Commands([&] { DrawCutMarks(&pdev_); }).find(Stroke(1998, 998, 1948, 998)),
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
        std::memcpy(walk.first.m, c.m, sizeof c.m);
        walk.first.m[4] = 1000;
        walk.first.m[5] = 2000;
        walk.cellWidth = 100;
        walk.cellHeight = 50;
        walk.columns = walk.rows = 2;
        ASSERT_EQ(InitCellWalk(&walk), 0);
        for (uint32_t i = 0; i < 4; ++i) {
            PAGE_TRANSFORM t;
            ASSERT_EQ(GetCellTransform(&t, &walk, i), 0);
            EXPECT_EQ(t.m[4], 1000 - 100.0f * c.cells[i].first) << i;
            EXPECT_EQ(t.m[5], 2000 - 50.0f * c.cells[i].second) << i;
        }
        PAGE_TRANSFORM t;
        EXPECT_EQ(GetCellTransform(&t, &walk, 4), -1);
    }
    CELL_WALK bad;
    bad.first.m[1] = 1;  // m11 and m12 both non-zero
    bad.columns = bad.rows = 1;
    EXPECT_EQ(InitCellWalk(&bad), -1);
    CELL_WALK empty;
    empty.rows = 2;
    EXPECT_EQ(InitCellWalk(&empty), -1);
}

TEST_F(FrameTest, SetupTakesTheFirstCellFromTheRenderCore) {
    front_->firstCell[0] = 0;
    front_->firstCell[1] = -1;
    front_->firstCell[2] = 1;
    front_->firstCell[3] = 0;
    CELL_WALK walk;
    ASSERT_EQ(SetupCellWalk(&pdev_, nullptr, CELL_REQUEST{3, 2}, &walk), 0);
    EXPECT_EQ(walk.rowMajor, 0u);
    EXPECT_EQ(walk.firstRow, 1);
    EXPECT_EQ(walk.lastColumn, 2);
}

TEST(Transforms, OffsetsOriginsAndPlacement) {
    PAGE_TRANSFORM t{{2, 0, 0, 3, 10, 20}};
    OffsetTransform(&t, 1, 1);
    EXPECT_EQ(t.m[4], 12);
    EXPECT_EQ(t.m[5], 23);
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
                 {{-1, 0, 0, 0}, 0, 0}};
    for (const Case& c : cases) {
        PAGE_TRANSFORM a{{c.m[0], c.m[1], c.m[2], c.m[3], 0, 0}};
        AdjustTransformOrigin(&a);
        EXPECT_EQ(a.m[4], c.dx);
        EXPECT_EQ(a.m[5], c.dy);
    }
    const float h2 = 4, h1 = 10, x = 5, y = 7;
    PAGE_TRANSFORM out;
    ASSERT_EQ(BuildPlacementTransform(PAGE_TRANSFORM{}, &out, &h2, &x, &y, &h1), 0);
    EXPECT_EQ(out.m[3], 1);
    EXPECT_EQ(out.m[4], 5);
    EXPECT_EQ(out.m[5], 13);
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
