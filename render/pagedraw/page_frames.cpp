/*
 * Strokes the frames round the cells of a sheet and the cut marks at its edges, and works out the
 * transform that places each cell's page. Both drawing functions save the drawer's axis flag, set
 * a line style, send their strokes, then put the axis, flag and draw state back even if a stroke
 * failed. For the cells, SetupCellWalk fills a CELL_WALK and has InitCellWalk choose the order,
 * after which GetCellTransform answers for any index. The remaining functions combine and adjust
 * transforms and touch no device state.
 */
#include "render/pagedraw/page_frames.h"

#include <cstring>

#include "render/drawing/draw_convert.h"
#include "render/drawing/drawer.h"
#include "render/drawing/output_geometry.h"
#include "render/host/output_state.h"
#include "render/host/render_pdev.h"

namespace {

constexpr float kIdentity[6] = {1, 0, 0, 1, 0, 0};

// A layout without a resolution counts as 600 dpi.
int32_t Resolution(uint16_t r) {
    return r == 0 ? 600 : r;
}

int Sign(float v) {
    return v > 0 ? 1 : v < 0 ? -1 : 0;
}

// The shared part of both styles: width, round joins and caps, the line
// type, draw mode 1, raster operation 1/13, black in slot 1.
int SetStyle(PDL_DRAWER* d, int32_t widthX, int32_t widthY, int32_t type, float dash1,
             float dash2) {
    static const uint8_t kBlack[3] = {0, 0, 0};
    const float dashes[2] = {dash1, dash2};
    // Results are or-ed together so that every setter runs even after one has failed; a single
    // failure still makes the whole call -1.
    int r = 0;
    // One width serves both directions: the mean, rounded up, so 2 and 3 give 3.
    r |= SetLineWidthIfChanged(d, static_cast<float>((widthX + widthY + 1) / 2));
    r |= SetLineJoinIfChanged(d, 2);
    r |= SetLineCapIfChanged(d, 2);
    // Only type 6 takes the two dash lengths; any other type is set as type 1 with none.
    r |= type == 6 ? SetLineTypeIfChanged(d, 6, 0, 2, dashes)
                   : SetLineTypeIfChanged(d, 1, 0, 0, nullptr);
    r |= SetDrawModeIfChanged(d, 1);
    r |= SetRopModeIfChanged(d, 1, 13);
    r |= SetSolidColorIfChanged(d, 0, 1, COLOUR_FORMAT_RGB, kBlack);
    return r == 0 ? 0 : -1;
}

// The record's drawer, while the record has its output state.
PDL_DRAWER* DrawerOf(RENDER_PDEV* pdev) {
    return OutputStateOf(pdev) ? pdev->drawing.drawer : nullptr;
}

// The sheet's width and height in device pixels.
void SheetSize(const PAGE_LAYOUT& l, int32_t* width, int32_t* height) {
    *width = TenthMmToPixels(&l, l.devicePaper.width, 1);
    *height = TenthMmToPixels(&l, l.devicePaper.height, 0);
}

// Draws lines for one job and remembers a failure: the later lines are still tried, and a success
// never clears the -1.
struct Strokes {
    RENDER_PDEV* pdev;
    int result = 0;
    void Line(int32_t x0, int32_t y0, int32_t x1, int32_t y1) {
        if (DrawFrameLine(pdev, x0, y0, x1, y1) != 0) result = -1;
    }
};

}  // namespace

FRAME_WIDTHS FrameWidths(int32_t resolution) {
    const double w = (resolution == 0 ? 600 : resolution) * 0.25 / 72;
    return {static_cast<int32_t>(w), static_cast<int32_t>((w + 1.999) * 0.5)};
}

int SetFrameLineStyle(int32_t widthX, int32_t widthY, RENDER_PDEV* pdev) {
    PDL_DRAWER* d = DrawerOf(pdev);
    return d ? SetStyle(d, widthX, widthY, 1, 0, 0) : -1;
}

int SetCutMarkStyle(int32_t widthX, int32_t widthY, RENDER_PDEV* pdev) {
    PDL_DRAWER* d = DrawerOf(pdev);
    if (!d) return -1;
    int32_t r = 0;
    // Without a core, or when item 20 cannot be read, both dash lengths become 0.
    if (!pdev->core || pdev->core->GetSettingItem(20, &r) != 0) r = 0;
    // The lengths scale with item 20 in whole numbers: 600 gives 40 and 10, 300 gives 20 and 5.
    return SetStyle(d, widthX, widthY, 6, static_cast<float>(r * 40 / 600),
                    static_cast<float>(r * 10 / 600));
}

// Sends one line as a path of its own. Coordinates are pixels and go out in sixteenths, so pixel
// 10 becomes 160. The first command that fails stops the rest.
int DrawFrameLine(RENDER_PDEV* pdev, int32_t x0, int32_t y0, int32_t x1, int32_t y1) {
    PDL_DRAWER* d = DrawerOf(pdev);
    if (!d) return -1;
    return EmitInitPath(d) == 0 && EmitMoveTo(d, POINTFIX{x0 * 16, y0 * 16}) == 0 &&
                   EmitLineTo(d, x1 * 16, y1 * 16) == 0 && EmitDrawPath(d) == 0
               ? 0
               : -1;
}

int DrawPageFrames(RENDER_PDEV* pdev, int count) {
    PDL_DRAWER* d = DrawerOf(pdev);
    if (!d) return -1;
    const FRAME_WIDTHS x = FrameWidths(Resolution(pdev->pageLayout.resolutionX));
    const FRAME_WIDTHS y = FrameWidths(Resolution(pdev->pageLayout.resolutionY));
    // The returned value is kept and handed back once the strokes are done.
    const uint32_t valid = SetAxisValidFlag(d, 0);
    Strokes s{pdev};
    if (EmitInitClip(d) != 0 || SetFrameLineStyle(x.line, y.line, pdev) != 0) s.result = -1;
    for (int i = 0; i < count; ++i) {
        RECTL c{};
        // A cell without a rectangle is left out and makes the result -1, but the other cells
        // still get their frames.
        if (GetCellRectangle(pdev, &c, i) != 0) {
            s.result = -1;
            continue;
        }
        // Moving the strokes in by half a line keeps them inside the cell: at 600 dpi a cell from
        // 0 to 1000 is stroked at 2 and 998.
        const int32_t left = c.left + x.half, right = c.right - x.half;
        const int32_t top = c.top + y.half, bottom = c.bottom - y.half;
        s.Line(left, top, left, bottom);
        s.Line(left, bottom, right, bottom);
        s.Line(right, bottom, right, top);
        s.Line(right, top, left, top);
    }
    // Nothing above returns once the flag has been cleared, so these steps run after failures too.
    // The identity axis is set while the flag is still 0, and only then does the saved flag
    // return.
    if (SetAxisIfChanged(d, kIdentity) != 0) s.result = -1;
    SetAxisValidFlag(d, valid);
    if (ResetDrawState(d) != 0) s.result = -1;
    return s.result;
}

int DrawCutMarks(RENDER_PDEV* pdev) {
    PDL_DRAWER* d = DrawerOf(pdev);
    if (!d) return -1;
    const PAGE_LAYOUT& layout = pdev->pageLayout;
    const FRAME_WIDTHS wx = FrameWidths(Resolution(layout.resolutionX));
    const FRAME_WIDTHS wy = FrameWidths(Resolution(layout.resolutionY));
    int32_t width = 0, height = 0;
    SheetSize(layout, &width, &height);
    // From here on `a` is the extent along x and `c` along y, swapped when the sheet is turned.
    const int32_t a = layout.sheetOrientation ? height : width;
    const int32_t c = layout.sheetOrientation ? width : height;
    // Mark lengths are converted for each axis, so they stay equal on paper when the two
    // resolutions differ.
    const int32_t u = PageUnitsToPixels(&layout, 100, true);
    const int32_t t = PageUnitsToPixels(&layout, 100, false);
    const int32_t hx = wx.half, hy = wy.half;
    const uint32_t valid = SetAxisValidFlag(d, 0);
    Strokes s{pdev};
    if (EmitInitClip(d) != 0 || SetCutMarkStyle(wx.line, wy.line, pdev) != 0) s.result = -1;
    // Corners: a horizontal and a vertical stroke each.
    s.Line(hx, c - hy, hx + u, c - hy);
    s.Line(hx, c - hy, hx, c - hy - t);
    s.Line(hx, hy, hx + u, hy);
    s.Line(hx, hy, hx, hy + t);
    s.Line(a - hx, c - hy, a - hx - u, c - hy);
    s.Line(a - hx, c - hy, a - hx, c - hy - t);
    s.Line(a - hx, hy, a - hx - u, hy);
    s.Line(a - hx, hy, a - hx, hy + t);
    // Edge centres.
    s.Line(a / 2 - u / 2, c - hy, a / 2 + u / 2, c - hy);
    s.Line(a / 2 - u / 2, hy, a / 2 + u / 2, hy);
    s.Line(hx, c / 2 + t / 2, hx, c / 2 - t / 2);
    s.Line(a - hx, c / 2 + t / 2, a - hx, c / 2 - t / 2);
    if (SetAxisIfChanged(d, kIdentity) != 0) s.result = -1;
    SetAxisValidFlag(d, valid);
    if (ResetDrawState(d) != 0) s.result = -1;
    return s.result;
}

// Chooses the cell order from the signs of the first cell's matrix. If b and c are non-zero with
// opposite signs, a quarter turn, the walk goes down the columns' cells from the last row to the
// first; otherwise it goes along the rows from the top. The first transform, columns and rows have
// to be set before the call.
int InitCellWalk(CELL_WALK* w) {
    if (!w) return -1;
    const int e = Sign(w->first.a), f = Sign(w->first.b), g = Sign(w->first.c),
              h = Sign(w->first.d);
    // Exactly one of a and b, and one of c and d, may be non-zero; skewed or empty matrices are
    // refused before the walk is changed.
    if ((e != 0) == (f != 0) || (g != 0) == (h != 0)) return -1;
    w->rowMajor = 1;
    w->columnStep = 1;
    w->rowStep = 1;
    if (!(e != 0 && e == h) && f != 0 && g != 0 && f == -g) {
        w->rowStep = -1;
        w->rowMajor = 0;
    }
    // Zero rows are refused here only for the upward walk. In the other order lastRow becomes -1,
    // and GetCellTransform then refuses every index.
    if (w->columns == 0 || (w->rowStep == -1 && w->rows == 0)) return -1;
    w->firstColumn = 0;
    w->lastColumn = static_cast<int16_t>(w->columns - 1);
    if (w->rowStep == -1) {
        w->firstRow = static_cast<int16_t>(w->rows - 1);
        w->lastRow = 0;
    } else {
        w->firstRow = 0;
        w->lastRow = static_cast<int16_t>(w->rows - 1);
    }
    return 0;
}

int SetupCellWalk(RENDER_PDEV* pdev, const PAGE_LAYOUT* layout, const CELL_REQUEST& request,
                  CELL_WALK* walk) {
    if (!IsValidRenderPdev(pdev) || !walk) return -1;
    walk->columns = request.columns;
    walk->rows = request.rows;
    // Works on a copy, so the requested grid changes neither the caller's layout nor the device's
    // own.
    PAGE_LAYOUT grid = layout ? *layout : pdev->pageLayout;
    grid.columns = static_cast<int16_t>(request.columns);
    grid.rows = static_cast<int16_t>(request.rows);
    // InitCellWalk reads the signs of this transform, so it has to be filled in first.
    if (GetFirstCellTransform(pdev, &grid, &walk->first, &walk->cellWidth, &walk->cellHeight) != 0)
        return -1;
    return InitCellWalk(walk);
}

int GetCellTransform(PAGE_AXIS* out, const CELL_WALK* w, uint32_t index) {
    // An index that passes also proves that columns and rows are not 0, which the divisions below
    // need.
    if (!out || !w || index >= static_cast<uint32_t>(w->columns) * w->rows) return -1;
    uint32_t column, row;
    // With 3 columns and 2 rows, index 4 is column 1, row 1 along the rows. In the upward column
    // order it is column 2 and step 0, which is row 1, the last row.
    if (w->rowMajor) {
        column = index % w->columns;
        row = index / w->columns;
    } else {
        column = index / w->rows;
        row = index % w->rows;
    }
    const int32_t x = w->firstColumn + static_cast<int32_t>(column) * w->columnStep;
    const int32_t y = w->firstRow + static_cast<int32_t>(row) * w->rowStep;
    if (x < 0 || y < 0) return -1;
    int32_t cx = w->firstColumn, cy = w->firstRow;
    // Walks to the same cell step by step and compares. With 3 columns, index 4 passes (0,0),
    // (1,0), (2,0), (0,1) and ends at (1,1). A walk whose steps or last cell do not fit its counts
    // is refused. The time grows with the index.
    for (uint32_t step = 0; step < index; ++step) {
        if (w->rowMajor) {
            if (cx == w->lastColumn) {
                cx = w->firstColumn;
                cy += w->rowStep;
            } else {
                cx += w->columnStep;
            }
        } else if (cy == w->lastRow) {
            cy = w->firstRow;
            cx += w->columnStep;
        } else {
            cy += w->rowStep;
        }
    }
    if (cx != x || cy != y) return -1;
    *out = w->first;
    // Cell sizes are subtracted from the first cell's origin: a width of 100 and column 2 lower e
    // by 200.
    out->e -= w->cellWidth * static_cast<float>(x);
    out->f -= w->cellHeight * static_cast<float>(y);
    return 0;
}

// The offset is in the transform's own units, so it is scaled and turned with it: a = d = 2 and an
// offset of 10, 5 add 20 and 10.
int OffsetTransform(PAGE_AXIS* t, float x, float y) {
    t->e += t->a * x + t->c * y;
    t->f += t->b * x + t->d * y;
    return 0;
}

// Moves the origin back by one in e, f or both, depending on the signs of the matrix: a = 1, d =
// -1 lowers e only. The identity, b and c both negative, and skewed matrices stay as they are.
int AdjustTransformOrigin(PAGE_AXIS* t) {
    if (t->b == 0 && t->c == 0) {
        if (t->a > 0 && t->d < 0)
            t->e -= 1;
        else if (t->a < 0 && t->d > 0)
            t->f -= 1;
        else if (t->a < 0 && t->d < 0)
            t->e -= 1, t->f -= 1;
    } else if (t->a == 0 && t->d == 0) {
        if (t->b > 0 && t->c < 0)
            t->e -= 1;
        else if (t->b < 0 && t->c > 0)
            t->f -= 1;
        else if (t->b > 0 && t->c > 0)
            t->e -= 1, t->f -= 1;
    }
    return 0;
}

int BuildPlacementTransform(const PAGE_AXIS& base, PAGE_AXIS* out, const float* height2,
                            const float* offsetX, const float* offsetY, const float* height1) {
    if (!out || !height2 || !offsetX || !offsetY || !height1) return -1;
    // The flips within a height: the identity moved down by it, m21 and m22 negated.
    PAGE_AXIS f1, f2;
    SetIdentityAxis(&f1);
    // Turns y into height1 - y: with a height of 100, 30 becomes 70.
    f1.c = -f1.c, f1.d = -f1.d, f1.f = *height1;
    SetIdentityAxis(&f2);
    f2.c = -f2.c, f2.d = -f2.d, f2.f = *height2;
    const PAGE_AXIS move = TranslateAxis(*offsetX, *offsetY);
    PAGE_AXIS p;
    MultiplyAxis(&p, base, f1);
    // p is input and output at once here and in the last product, so MultiplyAxis has to allow
    // that.
    MultiplyAxis(&p, f2, p);
    // The two flips cancel for a and d but reverse b and c, so a base with b = 1, c = -1 is
    // adjusted as b = -1, c = 1.
    AdjustTransformOrigin(&p);
    MultiplyAxis(&p, move, p);
    *out = p;
    return 0;
}
