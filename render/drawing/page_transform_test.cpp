// The logical page transform over hand-made geometries: the cell order of
// N-up pages, scaling and alignment in a cell, binding margin shifts, the
// edge adjustment of the device mapping, and the arguments it refuses.
#include "render/drawing/page_transform.h"

#include <gtest/gtest.h>

namespace {

// A portrait sheet of 1000 x 2000 pixels whose whole area is printable, and
// a page of the same size.
LAYOUT_GEOMETRY Sheet(uint16_t nup = 1, uint16_t columns = 1, uint16_t rows = 1,
                      int32_t order = 0) {
    LAYOUT_GEOMETRY g;
    g.pageWidth = g.sheetWidth = 1000;
    g.pageHeight = g.sheetHeight = 2000;
    g.printableX0 = g.areaX0 = 0;
    g.printableY0 = g.areaY0 = 0;
    g.printableX1 = g.areaX1 = 1000;
    g.printableY1 = g.areaY1 = 2000;
    g.nup = nup;
    g.columns = columns;
    g.rows = rows;
    g.layoutOrder = order;
    return g;
}

struct Cell {
    float left, top;
};

TEST(PageTransform, NupCellsFollowTheLayoutOrder) {
    const struct {
        const char* what;
        uint16_t nup, columns, rows;
        int32_t order;
        Cell cells[4];  // pages 1-4: the cell's left and top on the sheet
    } cases[] = {
        // Order 3: left to right from the top of the sheet.
        {"4-up, order 3", 4, 2, 2, 3, {{0, 0}, {500, 0}, {0, 1000}, {500, 1000}}},
        // Order 4: top to bottom from the left.
        {"4-up, order 4", 4, 2, 2, 4, {{0, 0}, {0, 1000}, {500, 0}, {500, 1000}}},
        // 2-up portrait, order 0: mode 1, one column of two cells, page 1 in row 0.
        {"2-up, order 0", 2, 1, 2, 0, {{0, 1000}, {0, 0}, {0, 1000}, {0, 0}}},
    };
    for (const auto& c : cases) {
        const LAYOUT_GEOMETRY g = Sheet(c.nup, c.columns, c.rows, c.order);
        for (int page = 1; page <= 4; ++page) {
            PAGE_AXIS axis;
            PAGE_RECTF cell;
            ASSERT_EQ(ComputeLogicalPageAxis(&axis, g, page, 1, &cell), 0) << c.what;
            EXPECT_FLOAT_EQ(cell.left, c.cells[page - 1].left) << c.what << " page " << page;
            EXPECT_FLOAT_EQ(cell.top, c.cells[page - 1].top) << c.what << " page " << page;
        }
    }
}

TEST(PageTransform, CellModes) {
    const struct {
        int nup, order, effective, mode;
    } cases[] = {
        {1, 0, 0, 4}, {1, 5, 1, 4},  {2, 1, 0, 5},  {2, 0, 0, 1}, {2, 3, 1, 1},
        {2, 2, 1, 5}, {4, 3, 0, 4},  {4, 4, 0, 5},  {4, 5, 0, 6}, {4, 6, 0, 7},
        {9, 3, 1, 1}, {16, 4, 1, 0}, {32, 5, 1, 5}, {8, 6, 1, 4},
    };
    for (const auto& c : cases)
        EXPECT_EQ(CellMode(c.nup, c.order, c.effective), c.mode)
            << c.nup << "-up, order " << c.order << ", landscape " << c.effective;
}

TEST(PageTransform, ScalingAndAlignmentInTheCell) {
    LAYOUT_GEOMETRY g = Sheet();
    g.scaling = 1;
    g.scale = 50;
    PAGE_AXIS corner, centred;
    ASSERT_EQ(ComputeLogicalPageAxis(&corner, g, 1, 1, nullptr), 0);
    // Scaled to half, not fitted to the cell (the cell scale is 1).
    EXPECT_FLOAT_EQ(corner.a, 0.5f);
    EXPECT_FLOAT_EQ(corner.d, 0.5f);
    g.cellAlignment = 4;
    ASSERT_EQ(ComputeLogicalPageAxis(&centred, g, 1, 1, nullptr), 0);
    // Centred: half the free width and height further in.
    EXPECT_FLOAT_EQ(centred.e - corner.e, 250.0f);
    EXPECT_FLOAT_EQ(centred.f - corner.f, -500.0f);
    EXPECT_FLOAT_EQ(centred.a, 0.5f);
}

TEST(PageTransform, MarginShifts) {
    PAGE_AXIS plain;
    LAYOUT_GEOMETRY g = Sheet();
    g.areaX0 = 100;
    ASSERT_EQ(ComputeLogicalPageAxis(&plain, g, 1, 1, nullptr), 0);
    // A shift smaller than the distance to the edge changes nothing.
    LAYOUT_GEOMETRY small = g;
    small.marginShiftKind = 1;
    small.frontShift = 50;
    PAGE_AXIS axis;
    ASSERT_EQ(ComputeLogicalPageAxis(&axis, small, 1, 1, nullptr), 0);
    EXPECT_FLOAT_EQ(axis.e, plain.e);
    EXPECT_FLOAT_EQ(axis.a, plain.a);
    // A larger one moves the area by the difference.
    LAYOUT_GEOMETRY large = small;
    large.frontShift = 160;
    ASSERT_EQ(ComputeLogicalPageAxis(&axis, large, 1, 1, nullptr), 0);
    EXPECT_NE(axis.e, plain.e);
    // On side 2 of a long-edge sheet a kind-1 shift moves the x1 edge by the
    // back shift: the front shift alone then changes nothing on that side.
    LAYOUT_GEOMETRY back = Sheet();
    back.marginShiftKind = 1;
    back.binding = 2;
    back.frontShift = 300;
    back.backShift = 0;
    PAGE_AXIS front, second, unshifted;
    ASSERT_EQ(ComputeLogicalPageAxis(&front, back, 1, 1, nullptr), 0);
    ASSERT_EQ(ComputeLogicalPageAxis(&second, back, 1, 2, nullptr), 0);
    LAYOUT_GEOMETRY none = Sheet();
    ASSERT_EQ(ComputeLogicalPageAxis(&unshifted, none, 1, 2, nullptr), 0);
    EXPECT_NE(front.e, unshifted.e);
    EXPECT_FLOAT_EQ(second.e, unshifted.e);
    back.backShift = 300;
    ASSERT_EQ(ComputeLogicalPageAxis(&second, back, 1, 2, nullptr), 0);
    EXPECT_FLOAT_EQ(second.e, unshifted.e - 300);
}

TEST(PageTransform, EdgeAdjustmentOfTheDeviceMapping) {
    const struct {
        const char* what;
        PAGE_AXIS in;
        float e, f;
    } cases[] = {
        {"upright", {1, 0, 0, 1, 10, 20}, 10, 20},
        {"mirrored vertically: e less 1", {1, 0, 0, -1, 10, 20}, 9, 20},
        {"half turn: both less 1", {-1, 0, 0, -1, 10, 20}, 9, 19},
        {"quarter turn with b and c positive: both less 1", {0, 1, 1, 0, 10, 20}, 9, 19},
        {"quarter turn the other way: unchanged", {0, -1, -1, 0, 10, 20}, 10, 20},
        {"quarter turn, b positive only", {0, 1, -1, 0, 10, 20}, 9, 20},
        {"skewed: unchanged", {1, 0.5f, 0, -1, 10, 20}, 10, 20},
    };
    for (const auto& c : cases) {
        PAGE_AXIS axis = c.in;
        AdjustAxisEdge(&axis);
        EXPECT_FLOAT_EQ(axis.e, c.e) << c.what;
        EXPECT_FLOAT_EQ(axis.f, c.f) << c.what;
        EXPECT_FLOAT_EQ(axis.a, c.in.a) << c.what;
    }
}

TEST(PageTransform, RefusedArguments) {
    RENDER_PDEV pdev;
    PAGE_AXIS axis;
    const PAGE_LAYOUT layout;
    EXPECT_EQ(ComputePageAxis(&pdev, &pdev.pageEmission, &axis, &layout, 32, 0), -1);
    EXPECT_EQ(ComputePageAxis(&pdev, &pdev.pageEmission, &axis, &layout, 0, 2), -1);
    EXPECT_EQ(ComputePageAxis(&pdev, &pdev.pageEmission, nullptr, &layout, 0, 0), -1);
    // An empty grid has no cell.
    const LAYOUT_GEOMETRY empty = Sheet(4, 0, 0, 3);
    EXPECT_EQ(ComputeLogicalPageAxis(&axis, empty, 1, 1, nullptr), -1);
    // A half sheet without printable sides has no scale (and no division by 0).
    float scale = 7;
    EXPECT_EQ(FitHalfSheetScale(&scale, 0, 100), -1);
    EXPECT_EQ(FitHalfSheetScale(&scale, 100, 0), -1);
    EXPECT_FLOAT_EQ(scale, 7);
    EXPECT_EQ(FitHalfSheetScale(&scale, 100, 400), 0);
    EXPECT_FLOAT_EQ(scale, 0.25f);
}

TEST(PageTransform, AxisAlgebra) {
    const PAGE_AXIS m{0, 2, -2, 0, 30, 40};
    PAGE_AXIS inverse, product;
    ASSERT_EQ(InvertAxis(&inverse, m), 0);
    MultiplyAxis(&product, m, inverse);
    const PAGE_AXIS identity;
    EXPECT_FLOAT_EQ(product.a, identity.a);
    EXPECT_FLOAT_EQ(product.b, identity.b);
    EXPECT_FLOAT_EQ(product.c, identity.c);
    EXPECT_FLOAT_EQ(product.d, identity.d);
    EXPECT_NEAR(product.e, 0, 1e-4);
    EXPECT_NEAR(product.f, 0, 1e-4);
    const PAGE_AXIS line{1, 2, 2, 4, 0, 0};
    EXPECT_EQ(InvertAxis(&inverse, line), -1);
    // Scale first, then move: the move is not scaled.
    MultiplyAxis(&product, ScaleAxis(2), TranslateAxis(5, 7));
    EXPECT_FLOAT_EQ(product.e, 5);
    EXPECT_FLOAT_EQ(product.a, 2);
}

}  // namespace
