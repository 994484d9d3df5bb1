/*
 * Builds the matrices that place a logical page on the device sheet, with the cell rectangles and
 * pixel lengths that go with them. BuildLayoutGeometry converts a layout to pixels,
 * ComputeLogicalPageAxis places the page in its cell with y growing upwards, and MapAxisToDevice
 * turns that to y growing downwards. PageAxis runs the three in this order and adds the back
 * side's offset; the poster, sheet and overlay functions go through it with an altered copy of the
 * layout. ComputeBookletSideAxis fills the geometry by itself and shares the middle step.
 */
#include "render/drawing/page_transform.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "render/drawing/booklet_order.h"
#include "render/settings/settings_bridge.h"

namespace {

// An inch is 254 tenths of a millimetre, so 50 tenths at 600 dpi give 118.11 pixels, fraction
// kept. Resolution 0 gives length 0.
float Convert(uint16_t resolution, float tenths) {
    return resolution == 0 ? 0.0f : tenths * static_cast<float>(resolution) / 254.0f;
}

// While this holds, BuildLayoutGeometry measures the page against half a sheet, and PageAxis and
// IsSheetRotated change their rules too. A null state counts as not drawing.
bool InsideBookletDrawing(const PAGE_LAYOUT& l, const PAGE_STATE* s) {
    return l.bookletCover && s && (s->paperOffset || s->headerMode);
}

}  // namespace

// ---- axis algebra ----

void SetIdentityAxis(PAGE_AXIS* axis) {
    // A default PAGE_AXIS is the identity. The functions below rely on that when they declare a
    // matrix and multiply into it at once.
    if (axis) *axis = PAGE_AXIS{};
}

// Points are row vectors, x' = a*x + c*y + e and y' = b*x + d*y + f, so the product applies A
// first and B second. The result is collected in r because callers pass the same matrix as out and
// as an operand.
void MultiplyAxis(PAGE_AXIS* out, const PAGE_AXIS& A, const PAGE_AXIS& B) {
    if (!out) return;
    PAGE_AXIS r;
    r.a = A.a * B.a + A.b * B.c;
    r.b = A.a * B.b + A.b * B.d;
    r.c = A.c * B.a + A.d * B.c;
    r.d = A.c * B.b + A.d * B.d;
    r.e = A.e * B.a + A.f * B.c + B.e;
    r.f = A.e * B.b + A.f * B.d + B.f;
    *out = r;
}

void CopyAxis(PAGE_AXIS* out, const PAGE_AXIS& axis) {
    if (out) *out = axis;
}

PAGE_AXIS TranslateAxis(float x, float y) {
    return PAGE_AXIS{1, 0, 0, 1, x, y};
}

PAGE_AXIS ScaleAxis(float s) {
    return PAGE_AXIS{s, 0, 0, s, 0, 0};
}

// The offsets are derived from the inverted linear part, so they come last. A determinant of
// exactly 0 gives -1 and leaves out as it was.
int InvertAxis(PAGE_AXIS* out, const PAGE_AXIS& m) {
    const float det = m.a * m.d - m.b * m.c;
    if (!out || det == 0.0f) return -1;
    PAGE_AXIS r;
    r.a = m.d / det;
    r.b = -m.b / det;
    r.c = -m.c / det;
    r.d = m.a / det;
    r.e = -(m.e * r.a + m.f * r.c);
    r.f = -(m.e * r.b + m.f * r.d);
    *out = r;
    return 0;
}

// y' = height - y switches between y growing up and y growing down; applied twice it cancels
// itself.
PAGE_AXIS FlipAxis(float height) {
    return PAGE_AXIS{1, 0, 0, -1, 0, height};
}

// ---- small rules ----

int FitHalfSheetScale(float* scale, float a, float b) {
    // Both lengths are a sheet's printable sides: without them there is no
    // scale, and a division by 0 would give the page no size at all.
    if (!scale || !(a > 0.0f) || !(b > 0.0f)) return -1;
    *scale = std::min(a / b, (b / 2.0f) / a);
    return 0;
}

// An odd a mirrors the corner: the landscape table swaps 0 with 3 and 1 with 2, the portrait table
// 0 with 1 and 2 with 3. Centred (4) stays 4 either way, and a value outside 0 to 4 becomes 4.
int MapBookletAlignment(int a, int E, int d) {
    if (a % 2 == 1) {
        static constexpr int kLandscape[4] = {3, 2, 1, 0};
        static constexpr int kPortrait[4] = {1, 0, 3, 2};
        if (d < 0 || d > 3) return 4;
        return E == 1 ? kLandscape[d] : kPortrait[d];
    }
    return d >= 0 && d <= 4 ? d : 4;
}

// Selector 3 turns both orientations, 1 turns landscape (orientation 1) and 2 turns portrait (0).
int NeedsRotate180(int selector, int orientation) {
    return selector == 3 || (selector == 1 && orientation == 1) ||
                   (selector == 2 && orientation == 0)
               ? 1
               : 0;
}

// The cast cuts toward zero, so 118.11 becomes 118. Lengths converted one by one can add up to
// less than their converted sum.
int32_t TenthMmToPixels(const PAGE_LAYOUT* layout, int32_t value, int selector) {
    if (!layout) return 0;
    return static_cast<int32_t>(TenthMmToPixelsF(layout, static_cast<float>(value), selector));
}

float TenthMmToPixelsF(const PAGE_LAYOUT* layout, float value, int selector) {
    if (!layout) return 0.0f;
    return Convert(selector == 1 ? layout->resolutionX : layout->resolutionY, value);
}

// Handles upright matrices and quarter turns, told apart by exact comparison with 0. A matrix that
// mixes both parts is left unchanged.
void AdjustAxisEdge(PAGE_AXIS* m) {
    if (!m) return;
    if (m->b == 0 && m->c == 0) {
        if (m->d < 0) m->e -= 1;
        if (m->a < 0) m->f -= 1;
    } else if (m->a == 0 && m->d == 0) {
        if (m->b > 0) m->e -= 1;
        if (m->c > 0) m->f -= 1;
    }
}

// Picks the walk over the cells for the switch in ComputeLogicalPageAxis, where y counts from the
// bottom. Two portrait pages in order 1 get mode 5, which on a grid of 1 column and 2 rows puts
// page 1 at y = 1, the upper cell. Landscape pages enter their cell by a quarter turn, so the same
// order needs another mode there.
int CellMode(int nup, int o, int E) {
    if (nup == 1) return 4;
    if (nup == 2) {
        const bool listed = o == 1 || o == 3 || o == 4;
        if (E == 0) return listed ? 5 : 1;
        return listed ? 1 : 5;
    }
    static constexpr int kPortrait[4] = {4, 5, 6, 7};
    static constexpr int kLandscape[4] = {1, 0, 5, 4};
    // The orders 0 to 2 name no arrangement of four or more pages: they
    // take order 3's, rows from the top of the sheet, left to right.
    const int index = o >= 3 && o <= 6 ? o - 3 : 0;
    return E == 0 ? kPortrait[index] : kLandscape[index];
}

// ---- geometry ----

int ComputeBookletHalfRects(uint16_t resolution, const PAPER_BLOCK& k, float x, float y,
                            float gutter, float creepMargin, PAGE_RECTF* rect, float size[2]) {
    // The results are in page pixels before scaling by s, which is why the half sheet, h/2 by w,
    // is divided by s. With w 4800 and h 6400, s is min(0.75, 0.667), so the rectangle is 4800 by
    // 7200 and lands on the sheet as 3200 by 4800.
    const float w = Convert(resolution, k.printableWidth);
    const float h = Convert(resolution, k.printableHeight);
    float s = 0;
    if (FitHalfSheetScale(&s, w, h) != 0) return -1;
    PAGE_RECTF r;
    r.left = Convert(resolution, x);
    r.top = Convert(resolution, y);
    r.right = r.left + (h / 2.0f) / s;
    r.bottom = r.top + w / s;
    float width =
        Convert(resolution, k.marginLeft) + (h / 2.0f) / s + Convert(resolution, k.marginRight);
    const float height =
        Convert(resolution, k.marginTop) + w / s + Convert(resolution, k.marginBottom);
    // The cuts are sheet lengths and so are divided by s as well: 600 pixels at s = 0.667 take 900
    // off. They come off the right edge and the width; the left edge and the height stay.
    for (float cut : {gutter, creepMargin}) {
        if (cut == 0) continue;
        const float v = Convert(resolution, cut) / s;
        r.right -= v;
        width -= v;
    }
    if (rect) *rect = r;
    if (size) {
        size[0] = width;
        size[1] = height;
    }
    return 0;
}

// The surface paper supplies the page and its printable box, the device paper the sheet and the
// area to fill. A null argument gives -1 with G untouched; a booklet half without printable size
// gives -1 with G partly filled, so it must not be used then.
int BuildLayoutGeometry(const PAGE_STATE* S, LAYOUT_GEOMETRY* G, const PAGE_LAYOUT* L) {
    if (!S || !G || !L) return -1;
    *G = LAYOUT_GEOMETRY{};
    const PAPER_BLOCK& R = L->surfacePaper;
    const PAPER_BLOCK& O = L->devicePaper;
    const uint16_t X = L->resolutionX, Y = L->resolutionY;
    const int D = L->documentOrientation;
    G->rotate180 = static_cast<uint8_t>(L->rotate180);
    G->scaling = L->scaling;
    G->scale = static_cast<uint16_t>(L->scale);
    G->documentLandscape = D;
    G->landscape = L->landscape;
    G->binding = L->binding;
    G->layoutOrder = L->layoutOrder;
    G->nup = static_cast<uint16_t>(L->nup);
    G->rotatedGrid = L->rotatedGrid;
    G->columns = static_cast<uint16_t>(L->columns);
    G->rows = static_cast<uint16_t>(L->rows);
    G->effectiveLandscape = L->effectiveLandscape;
    G->marginShiftKind = L->marginShiftKind;
    G->stampKind = L->stampKind;
    G->cellAlignment = L->finishing;
    G->reduce = L->reduce;
    G->reduceAmount = 0;
    // The integer division counts full sides, so the alignment mirrors on every second one: 3
    // pages at nup 2 give 1, an odd side. The test on nup also keeps 0 out of the division.
    if (L->bookletCover && L->nup > 0)
        G->cellAlignment =
            MapBookletAlignment(S->pageCount / L->nup, L->effectiveLandscape, G->cellAlignment);
    // The horizontal of a landscape document runs along the device's y, so its margins use the
    // other resolution. The page size and printable box below exchange width and height for the
    // same reason.
    const uint16_t horizontal = D == 0 ? X : Y, vertical = D == 0 ? Y : X;
    G->marginLeft = Convert(horizontal, R.marginLeft);
    G->marginRight = Convert(horizontal, R.marginRight);
    G->marginTop = Convert(vertical, R.marginTop);
    G->marginBottom = Convert(vertical, R.marginBottom);
    G->frontShift = Convert(X, L->marginShift[0]);
    G->backShift = Convert(X, L->marginShift[1]);
    G->stampX = Convert(X, L->stamp[0]);
    G->stampY = Convert(X, L->stamp[1]);
    if (D == 0) {
        G->pageWidth = Convert(X, R.width);
        G->pageHeight = Convert(Y, R.height);
        G->printableX0 = Convert(X, R.left);
        G->printableY0 = Convert(Y, R.top);
        G->printableX1 = Convert(X, static_cast<float>(R.left + R.printableWidth));
        G->printableY1 = Convert(Y, static_cast<float>(R.top + R.printableHeight));
    } else {
        G->pageWidth = Convert(X, R.height);
        G->pageHeight = Convert(Y, R.width);
        G->printableX0 = Convert(X, R.top);
        G->printableY0 = Convert(Y, R.left);
        G->printableX1 = Convert(X, static_cast<float>(R.top + R.printableHeight));
        G->printableY1 = Convert(Y, static_cast<float>(R.left + R.printableWidth));
    }
    // Replaces the page size and printable box set above with those of half the device sheet,
    // without gutter or creep cuts. The half is computed upright, hence the swap for a landscape
    // document.
    if (InsideBookletDrawing(*L, S)) {
        PAGE_RECTF r;
        float size[2];
        if (ComputeBookletHalfRects(X, O, R.left, R.top, 0, 0, &r, size) != 0) return -1;
        G->pageWidth = size[0];
        G->pageHeight = size[1];
        G->printableX0 = r.left;
        G->printableY0 = r.top;
        G->printableX1 = r.right;
        G->printableY1 = r.bottom;
        if (D == 1) {
            std::swap(G->pageWidth, G->pageHeight);
            std::swap(G->printableX0, G->printableY0);
            std::swap(G->printableX1, G->printableY1);
        }
    }
    // Still tenths of a millimetre here; both branches below convert to pixels.
    const float x0 = static_cast<float>(O.left) - O.reserved[0];
    const float y0 = static_cast<float>(O.top) - O.reserved[1];
    if (L->bookletCover) {
        const bool drawing = S->paperOffset || S->headerMode;
        // During a booklet drawing both cuts are 0, which keeps the area in step with the uncut
        // page box above. Otherwise the creep margin needs the creep setting in addition to what
        // the gutter needs.
        const bool margins = (L->bookletCoverPages || L->creep) && L->creepMargin && !drawing;
        const float g = margins ? L->gutter : 0;
        const float c = margins && L->creep ? L->creepMarginSize : 0;
        PAGE_RECTF r;
        float size[2];
        if (ComputeBookletHalfRects(X, O, x0, y0, g, c, &r, size) != 0) return -1;
        G->areaX0 = r.left;
        G->areaY0 = r.top;
        G->areaX1 = r.right;
        G->areaY1 = r.bottom;
        G->sheetWidth = size[0];
        G->sheetHeight = size[1];
    } else {
        G->sheetWidth = Convert(X, O.width);
        G->sheetHeight = Convert(Y, O.height);
        G->areaX0 = Convert(X, x0);
        G->areaY0 = Convert(Y, y0);
        G->areaX1 = Convert(X, x0 + O.printableWidth);
        G->areaY1 = Convert(Y, y0 + O.printableHeight);
    }
    return 0;
}

namespace {

// Sides of the area with y growing upwards, so Y1 is the upper edge.
enum Edge { kEdgeX0, kEdgeX1, kEdgeY1, kEdgeY0 };

// Ensures a distance of at least v between the sheet's edge and the area; a larger distance is
// kept. Without reduce the opposite edge moves along and the size stays: 100..1100 with v = 250
// becomes 250..1250. With reduce the opposite edge stays, and for the two x edges it is also
// pulled in by reduceAmount, even when there is no gap: with 20 the result is 250..1080.
void ShiftEdge(LAYOUT_GEOMETRY& g, Edge edge, float v) {
    const bool r = g.reduce != 0;
    const float q = g.reduceAmount;
    float gap;
    switch (edge) {
        case kEdgeX0:
            gap = v - g.areaX0;
            if (gap > 0) {
                g.areaX0 += gap;
                if (!r) g.areaX1 += gap;
            }
            if (r) g.areaX1 -= q;
            break;
        case kEdgeX1:
            gap = v - g.sheetWidth + g.areaX1;
            if (gap > 0) {
                g.areaX1 -= gap;
                if (!r) g.areaX0 -= gap;
            }
            if (r) g.areaX0 += q;
            break;
        case kEdgeY1:
            gap = v - g.sheetHeight + g.areaY1;
            if (gap > 0) {
                g.areaY1 -= gap;
                if (!r) g.areaY0 -= gap;
            }
            break;
        case kEdgeY0:
            gap = v - g.areaY0;
            if (gap > 0) {
                g.areaY0 += gap;
                if (!r) g.areaY1 += gap;
            }
            break;
    }
}

// Kinds 1 to 4 name the edge; other values shift nothing. Side 2 takes the back shift when there
// is a binding, but changes to the opposite edge only if that binding mirrors the edge's
// direction.
void ApplyMarginShift(LAYOUT_GEOMETRY& g, int side) {
    if (g.marginShiftKind < 1 || g.marginShiftKind > 4) return;
    static constexpr Edge kEdges[5] = {kEdgeX0, kEdgeX0, kEdgeX1, kEdgeY1, kEdgeY0};
    static constexpr Edge kOpposite[5] = {kEdgeX1, kEdgeX1, kEdgeX0, kEdgeY0, kEdgeY1};
    // Horizontal edges mirror under long-edge binding, vertical ones under short-edge.
    const int mirroring = g.marginShiftKind <= 2 ? 2 : 1;
    Edge edge = kEdges[g.marginShiftKind];
    float v = g.frontShift;
    if (side == 2 && g.binding != 0) {
        v = g.backShift;
        if (g.binding == mirroring) edge = kOpposite[g.marginShiftKind];
    }
    ShiftEdge(g, edge, v);
}

}  // namespace

// n is the page counted from 1 and k the side, 1 or 2. Every step is multiplied on the right of M,
// so the steps act on the page in the order written. On -1 neither output is written.
int ComputeLogicalPageAxis(PAGE_AXIS* out, const LAYOUT_GEOMETRY& geometry, int n, int k,
                           PAGE_RECTF* cellRect) {
    if (!out) return -1;
    // A copy, because the margin shift and the stamp move the area. Both must be done before the
    // cell size is taken from it.
    LAYOUT_GEOMETRY g = geometry;
    const int C = g.columns, R = g.rows;
    // An empty grid has no cell for any page.
    if (C <= 0 || R <= 0 || n < 1) return -1;
    PAGE_AXIS M;
    // Moves the drawing from its margins to the printable box. The x offset is 0 when the margin
    // equals the printable edge; a landscape document has its bottom margin on that side.
    if (g.documentLandscape == 0)
        MultiplyAxis(&M, M,
                     TranslateAxis(g.marginLeft - g.printableX0,
                                   -((g.marginTop - g.pageHeight) + g.printableY1)));
    else
        MultiplyAxis(&M, M,
                     TranslateAxis(g.marginBottom - g.printableX0,
                                   -((g.marginLeft - g.pageHeight) + g.printableY1)));
    ApplyMarginShift(g, k);
    // Both edges move together, so the area keeps its size. Portrait at nup 2 makes p false: the
    // area then moves by -stampY in x and +stampX in y.
    if (g.stampKind != 0) {
        bool p = g.landscape == 0;
        if (g.nup == 2 || g.nup == 8 || g.nup == 32) p = !p;
        if (p) {
            g.areaX0 += g.stampX, g.areaX1 += g.stampX;
            g.areaY0 += g.stampY, g.areaY1 += g.stampY;
        } else {
            g.areaX0 -= g.stampY, g.areaX1 -= g.stampY;
            g.areaY0 += g.stampX, g.areaY1 += g.stampX;
        }
    }
    // A half turn about the centre of the printable box, so the box covers the same place
    // afterwards.
    if (NeedsRotate180(g.rotate180, g.documentLandscape))
        MultiplyAxis(
            &M, M,
            PAGE_AXIS{-1, 0, 0, -1, g.printableX0 + g.printableX1, g.printableY0 + g.printableY1});
    // A fixed percentage and the fit factor t exclude each other: with scaling on, t stays 1 and
    // the page may outgrow its cell.
    const float s = g.scaling ? g.scale / 100.0f : 1.0f;

    // The cell of page n.
    const int E = g.effectiveLandscape;
    const int mode = CellMode(g.nup, g.layoutOrder, E);
    // Pages beyond the grid start again at the first cell: n = 5 on a 2 by 2 grid gives i = 0.
    const int i = (n - 1) % (C * R);
    int x = 0, y = 0;
    // Even modes fill row by row, odd ones column by column. Mode 4 on a 2 by 2 grid puts n = 3 (i
    // = 2) at x = 0, y = 2 - 1 - 1 = 0, the lower left cell.
    switch (mode) {
        case 0:
            x = i % C, y = i / C;
            break;
        case 1:
            x = i / R, y = i % R;
            break;
        case 2:
            x = C - 1 - i % C, y = i / C;
            break;
        case 3:
            x = C - 1 - i / R, y = i % R;
            break;
        case 4:
            x = i % C, y = R - 1 - i / C;
            break;
        case 5:
            x = i / R, y = R - 1 - i % R;
            break;
        case 6:
            x = C - 1 - i % C, y = R - 1 - i / C;
            break;
        default:
            x = C - 1 - i / R, y = R - 1 - i % R;
            break;
    }
    const float w = (g.areaX1 - g.areaX0) / C;
    const float h = (g.areaY1 - g.areaY0) / R;
    const float cx0 = g.areaX0 + x * w, cx1 = g.areaX0 + (x + 1) * w;
    const float cy0 = g.areaY0 + y * h, cy1 = g.areaY0 + (y + 1) * h;

    const float pw = std::fabs(g.printableX1 - g.printableX0);
    const float ph = std::fabs(g.printableY1 - g.printableY0);
    float t = 1.0f;
    // The smaller ratio makes both sides fit. A box of 4000 by 6000 in a cell of 3000 by 4000 gets
    // min(0.75, 0.667) upright, but min(0.5, 1) when turned. An empty box skips the divisions and
    // keeps 1.
    if (!g.scaling && pw > 0 && ph > 0) {
        const bool turned = g.landscape != E;
        const float cw = cx1 - cx0, ch = cy1 - cy0;
        if (g.documentLandscape == 0)
            t = turned ? std::min(cw / ph, ch / pw) : std::min(cw / pw, ch / ph);
        else
            t = turned ? std::min(cw / pw, ch / ph) : std::min(ch / pw, cw / ph);
    }

    // Each of the three cases brings one corner of the printable box to the origin, with the page
    // extending to positive x and negative y. The scaling that follows therefore leaves that
    // corner in place.
    PAGE_AXIS P;
    if (g.landscape == 0 && g.documentLandscape == 1)
        MultiplyAxis(&P, P, PAGE_AXIS{0, 1, -1, 0, g.printableY1, -g.printableX1});
    else if (g.landscape == 1 && g.documentLandscape == 0)
        MultiplyAxis(&P, P, PAGE_AXIS{0, -1, 1, 0, -g.printableY0, g.printableX0});
    else
        MultiplyAxis(&P, P, TranslateAxis(-g.printableX0, -g.printableY1));
    MultiplyAxis(&P, P, ScaleAxis(s));
    // Puts that corner on the cell: upright pages hang from its upper left, (cx0, cy1), while
    // landscape ones are turned and grow from (cx0, cy0).
    if (E == 1)
        MultiplyAxis(&P, P, PAGE_AXIS{0, t, -t, 0, cx0, cy0});
    else
        MultiplyAxis(&P, P, PAGE_AXIS{t, 0, 0, t, cx0, cy1});
    MultiplyAxis(&M, M, P);

    // Alignment of the page in its cell.
    int d = g.cellAlignment;
    // On the back of a bound sheet the corner is mirrored to match the front. By the alignment
    // tables below, kAcross swaps left and right and kDiagonal swaps top and bottom; centred pages
    // need no change.
    if (k == 2 && g.binding != 0 && d >= 0 && d <= 3) {
        const bool across = (g.binding == 2 && E == 0) || (g.binding == 1 && E == 1);
        static constexpr int kAcross[4] = {1, 0, 3, 2};
        static constexpr int kDiagonal[4] = {3, 2, 1, 0};
        d = across ? kAcross[d] : kDiagonal[d];
    }
    // Directions in which the free space is used, for corners 0 to 3 clockwise from the upper left
    // and 4 for centred. The landscape rows differ because the page lies turned in the cell.
    static constexpr float kPortraitAlign[5][2] = {{0, 0}, {1, 0}, {1, -1}, {0, -1}, {1, -1}};
    static constexpr float kLandscapeAlign[5][2] = {{0, 0}, {0, 1}, {1, 1}, {1, 0}, {1, 1}};
    const int row = d >= 0 && d <= 4 ? d : 0;
    const float ax = E == 0 ? kPortraitAlign[row][0] : kLandscapeAlign[row][0];
    const float ay = E == 0 ? kPortraitAlign[row][1] : kLandscapeAlign[row][1];
    float u = (g.documentLandscape == 0 ? pw : ph) * s * t;
    float v = (g.documentLandscape == 0 ? ph : pw) * s * t;
    if (g.rotatedGrid) std::swap(u, v);
    // Free space left in the cell. A cell 3000 wide with a page of 2667 leaves 333: alignment 1
    // moves the page by all of it, 4 by half. A page larger than its cell makes this negative, and
    // half of it still centres the page.
    float X = (g.areaX1 - g.areaX0) / C - u;
    float Y = (g.areaY1 - g.areaY0) / R - v;
    if (d == 4) {
        X /= 2;
        Y /= 2;
    }
    MultiplyAxis(&M, M, TranslateAxis(ax * X, ay * Y));
    // The rectangle is given with y growing downwards, so the cell's upper edge cy1 becomes the
    // top. It is the whole cell, not the page aligned in it.
    if (cellRect) *cellRect = PAGE_RECTF{cx0, g.sheetHeight - cy1, cx1, g.sheetHeight - cy0};
    *out = M;
    return 0;
}

// out may be the same object as M, as in PageAxis, because M is read before out is written.
// Booklet covers and pages with a paper offset keep the matrix with y growing upwards.
int MapAxisToDevice(const PAGE_LAYOUT* L, const PAGE_STATE* S, const LAYOUT_GEOMETRY& g,
                    const PAGE_AXIS& M, PAGE_AXIS* out) {
    if (!L || !out) return -1;
    if (L->bookletCover || (S && S->paperOffset)) {
        *out = M;
        return 0;
    }
    // Flips the page to y upwards, applies M, then flips back within the sheet's height.
    PAGE_AXIS A = FlipAxis(g.pageHeight);
    MultiplyAxis(&A, A, M);
    MultiplyAxis(&A, A, FlipAxis(g.sheetHeight));
    AdjustAxisEdge(&A);
    // Multiplied in front, so that input coordinates count from the corner of the printable box.
    PAGE_AXIS r = TranslateAxis(g.printableX0, g.printableY0);
    MultiplyAxis(&r, r, A);
    *out = r;
    return 0;
}

namespace {

// A setting that cannot be read counts as no match, so the ordinary back-side rule applies.
bool ManualBypass(RENDER_PDEV* pdev, const PAGE_LAYOUT* layout) {
    if (!pdev->jobSettings.manualDuplex || layout->tray != 4) return false;
    char type[16] = {};
    return GetSettingValueA(pdev->pdevObject, "pfsst_BypassTrayType", sizeof type, type) &&
           std::strcmp(type, "SSF") == 0;
}

// position counts from 0 to 31 and side is 0 or 1; ComputeLogicalPageAxis gets both plus 1. Once
// the arguments pass the check, out is written even if a step fails, so callers must look at the
// result before using it.
int PageAxis(RENDER_PDEV* pdev, const PAGE_STATE* state, PAGE_AXIS* out, const PAGE_LAYOUT* L,
             int position, int side, bool bypassRule) {
    if (!IsValidRenderPdev(pdev) || !state || !out || !L || position < 0 || position > 31 ||
        (side != 0 && side != 1))
        return -1;
    int result = 0;
    LAYOUT_GEOMETRY g;
    PAGE_AXIS M;
    result |= BuildLayoutGeometry(state, &g, L);
    result |= ComputeLogicalPageAxis(&M, g, position + 1, side + 1, nullptr);
    result |= MapAxisToDevice(L, state, g, M, &M);
    uint16_t rotation = 0;
    PAGE_LAYOUT copy = *L;
    // The rotation decision may rewrite a paper code of the layout it reads.
    if (DecideFeedRotation(pdev, &copy, &rotation, nullptr) != 0) result = -1;
    // The back gets an extra offset for binding 2 on an unrotated feed or binding 1 on a rotated
    // one; the bypass rule exchanges the two bindings. Front sides and unbound sheets get none.
    bool back;
    if (bypassRule && ManualBypass(pdev, L))
        back =
            side == 1 && ((L->binding == 1 && rotation == 0) || (L->binding == 2 && rotation != 0));
    else
        back =
            side == 1 && ((L->binding == 2 && rotation == 0) || (L->binding == 1 && rotation != 0));
    if (back) {
        const bool raw = InsideBookletDrawing(*L, state);
        const float w = raw ? L->devicePaper.width : Convert(L->resolutionX, L->devicePaper.width);
        const float h =
            raw ? L->devicePaper.height : Convert(L->resolutionY, L->devicePaper.height);
        MultiplyAxis(&M, M, TranslateAxis(w, h));
    }
    *out = M;
    return result != 0 ? -1 : 0;
}

}  // namespace

int ComputePageAxis(RENDER_PDEV* pdev, const PAGE_STATE* state, PAGE_AXIS* out,
                    const PAGE_LAYOUT* layout, int position, int side) {
    return PageAxis(pdev, state, out, layout, position, side, false);
}

int ComputePageAxisForBypassDuplex(RENDER_PDEV* pdev, const PAGE_STATE* state, PAGE_AXIS* out,
                                   const PAGE_LAYOUT* layout, int position, int side) {
    return PageAxis(pdev, state, out, layout, position, side, true);
}

// Takes position and side from the page being emitted; pagesOnSheet must lie in 0 to 31 or the
// call answers -1.
int ComputeCurrentPageAxis(RENDER_PDEV* pdev, PAGE_AXIS* out) {
    if (!IsValidRenderPdev(pdev) || !out) return -1;
    const PAGE_STATE& s = pdev->pageEmission;
    const PAGE_LAYOUT& l = pdev->pageLayout;
    const int side = s.side & 1;
    if (pdev->jobSettings.manualDuplex && l.tray == 4)
        return ComputePageAxisForBypassDuplex(pdev, &s, out, &l, s.pagesOnSheet, side);
    return ComputePageAxis(pdev, &s, out, &l, s.pagesOnSheet, side);
}

namespace {

// A layout whose surface paper is its device paper, shifted by a pixel offset.
PAGE_LAYOUT OffsetLayout(const RENDER_PDEV* pdev, int32_t x, int32_t y, int o) {
    PAGE_LAYOUT c = pdev->pageLayout;
    // Copied before the shift, so only the device paper moves. The page box and the area then
    // differ by the offset, and that difference reaches the matrix.
    c.surfacePaper = c.devicePaper;
    // Pixels back to tenths in whole numbers: 600 pixels at 600 dpi give 254, while a single pixel
    // gives 0 and is lost.
    const int32_t xs = c.resolutionX ? x * 254 / c.resolutionX : 0;
    const int32_t ys = c.resolutionY ? y * 254 / c.resolutionY : 0;
    PAPER_BLOCK& b = c.devicePaper;
    if (o) {
        b.left = static_cast<int16_t>(b.left + ys);
        b.top = static_cast<int16_t>(b.top + xs);
    } else {
        b.left = static_cast<int16_t>(b.left + xs);
        b.top = static_cast<int16_t>(b.top - ys);
    }
    // With margins equal to the paper's own origin, the x part of the first translation in
    // ComputeLogicalPageAxis cancels out.
    PAPER_BLOCK& copied = c.surfacePaper;
    copied.marginLeft = copied.marginRight = copied.left;
    copied.marginTop = copied.marginBottom = copied.top;
    c.documentOrientation = static_cast<uint16_t>(o);
    c.rotate180 = 0;
    c.scaling = 0;
    c.scale = 100;
    c.nup = 1;
    c.layoutOrder = 0;
    c.rotatedGrid = 0;
    c.marginShiftKind = 0;
    return c;
}

}  // namespace

// The grid's columns and rows stay those of the layout, since OffsetLayout resets nup but not
// them.
int ComputePosterTileAxis(RENDER_PDEV* pdev, PAGE_AXIS* out, int32_t x, int32_t y, int o) {
    if (!IsValidRenderPdev(pdev) || !out) return -1;
    const PAGE_LAYOUT c = OffsetLayout(pdev, x, y, o);
    const PAGE_STATE& s = pdev->pageEmission;
    if (pdev->jobSettings.manualDuplex && c.tray == 4)
        return ComputePageAxisForBypassDuplex(pdev, &s, out, &c, s.pagesOnSheet, s.side & 1);
    return ComputePageAxis(pdev, &s, out, &c, s.pagesOnSheet, s.side & 1);
}

// Axis of the bare sheet: everything that moves, turns, scales or divides the page is cleared in a
// copy, leaving one upright cell.
int ComputeSheetAxis(RENDER_PDEV* pdev, PAGE_AXIS* out) {
    if (!IsValidRenderPdev(pdev) || !out) return -1;
    PAGE_LAYOUT c = pdev->pageLayout;
    c.surfacePaper = c.devicePaper;
    c.documentOrientation = 0;
    c.rotate180 = 0;
    c.scaling = 0;
    c.scale = 100;
    c.layoutOrder = 0;
    c.rotatedGrid = 0;
    c.landscape = 0;
    c.effectiveLandscape = 0;
    c.marginShiftKind = 0;
    // Zero margins make coordinates count from the paper's corner instead of the printable box.
    c.surfacePaper.marginLeft = c.surfacePaper.marginRight = 0;
    c.surfacePaper.marginTop = c.surfacePaper.marginBottom = 0;
    c.finishing = 0;
    c.stampKind = 0;
    c.stamp[0] = c.stamp[1] = 0;
    c.nup = 1;
    c.columns = c.rows = 1;
    if (pdev->jobSettings.booklet) {
        c.bookletCoverPages = 0;
        c.gutter = 0;
        c.creepMarginSize = 0;
    }
    const PAGE_STATE& s = pdev->pageEmission;
    // In a one-cell grid each position wraps to the same cell, so the 1 here selects nothing.
    return ComputePageAxis(pdev, &s, out, &c, 1, s.side & 1);
}

int ComputeOverlayAxis(RENDER_PDEV* pdev, PAGE_AXIS* out, int32_t x, int32_t y, int o) {
    if (!IsValidRenderPdev(pdev) || !out) return -1;
    PAGE_LAYOUT c = OffsetLayout(pdev, x, y, o);
    c.columns = c.rows = 1;
    c.landscape = c.effectiveLandscape = o;
    c.stampKind = 0;
    const PAGE_STATE& s = pdev->pageEmission;
    // With the cover flag off, the copy is laid out on the whole sheet and MapAxisToDevice does
    // its flips. The drawing test below reads this changed flag too.
    if (pdev->stampMode && !s.paperOffset) c.bookletCover = 0;
    const int r = ComputePageAxis(pdev, &s, out, &c, 0, s.side & 1);
    const float w = Convert(c.resolutionX, c.devicePaper.width);
    const float h = Convert(c.resolutionY, c.devicePaper.height);
    // The half turn was cleared in the copy, so the original layout decides about the offset. In a
    // booklet the two offsets are independent and can add up to twice the paper size.
    if (!pdev->jobSettings.booklet) {
        if (c.nup == 1 && NeedsRotate180(pdev->pageLayout.rotate180, o))
            MultiplyAxis(out, *out, TranslateAxis(w, h));
    } else {
        const bool drawing = c.bookletCover && (s.paperOffset || s.headerMode);
        if (o == 0 && !drawing) MultiplyAxis(out, *out, TranslateAxis(w, h));
        if (pdev->pageLayout.bookletBinding == 2 && !drawing)
            MultiplyAxis(out, *out, TranslateAxis(w, h));
    }
    return r;
}

// The fractions are cut off. A position beyond the grid wraps, so position 5 on a 2 by 2 grid
// gives the rectangle of position 1.
int GetLogicalPageRect(RENDER_PDEV* pdev, RECTL* out, int position) {
    if (!IsValidRenderPdev(pdev) || !out || position < 0 || position > 31) return -1;
    LAYOUT_GEOMETRY g;
    if (BuildLayoutGeometry(&pdev->pageEmission, &g, &pdev->pageLayout) != 0) return -1;
    PAGE_AXIS M;
    PAGE_RECTF cell;
    if (ComputeLogicalPageAxis(&M, g, position + 1, (pdev->pageEmission.side & 1) + 1, &cell) != 0)
        return -1;
    *out = RECTL{static_cast<LONG>(cell.left), static_cast<LONG>(cell.top),
                 static_cast<LONG>(cell.right), static_cast<LONG>(cell.bottom)};
    return 0;
}

// A null device answers 1.
int IsSheetRotated(const RENDER_PDEV* pdev) {
    if (!pdev) return 1;
    const JOB_SETTINGS& js = pdev->jobSettings;
    const PAGE_LAYOUT& l = pdev->pageLayout;
    const int B = js.booklet;
    const int b = B ? l.landscape : l.documentOrientation;
    // Several pages follow the layout's landscape flag, inverted for a rotated grid. A booklet
    // inverts the answer once more unless its cover is being drawn: one portrait page in a booklet
    // gives 1.
    int c = l.nup == 1 ? b : (l.rotatedGrid ? !l.landscape : l.landscape);
    if (B == 0 || InsideBookletDrawing(l, &pdev->pageEmission)) return c;
    return !c;
}

int ComputeBookletSideAxis(PAGE_AXIS* out, const PAGE_PLACEMENT& P) {
    if (!out) return -1;
    LAYOUT_GEOMETRY g;
    g.documentLandscape = P.orientation ? 1 : 0;
    g.pageWidth = P.pageWidth, g.pageHeight = P.pageHeight;
    g.printableX0 = P.printableX0, g.printableY0 = P.printableY0;
    g.printableX1 = P.printableX1, g.printableY1 = P.printableY1;
    if (P.orientation) {
        std::swap(g.pageWidth, g.pageHeight);
        std::swap(g.printableX0, g.printableY0);
        std::swap(g.printableX1, g.printableY1);
    }
    // The same cuts as in ComputeBookletHalfRects, so that the page box narrows together with its
    // half of the sheet.
    if (P.pagesOnSide > 1 && P.creepMarginOn) {
        float k = 0;
        if (FitHalfSheetScale(&k, P.areaX1 - P.areaX0, P.areaY1 - P.areaY0) != 0) return -1;
        g.printableX1 -= P.gutter / k;
        g.pageWidth -= P.gutter / k;
        g.printableX1 -= P.creepMargin / k;
        g.pageWidth -= P.creepMargin / k;
    }
    // The spread is worked out on a turned sheet, so x and y of sheet and area change places; the
    // quarter turn near the end undoes it.
    g.sheetWidth = P.sheetHeight;
    g.sheetHeight = P.sheetWidth;
    g.areaX0 = P.areaY0, g.areaX1 = P.areaY1, g.areaY0 = P.areaX0, g.areaY1 = P.areaX1;
    // Each half keeps the middle as its inner edge, and the shift kind selects that edge for
    // ShiftEdge.
    const float middle = (P.areaY0 + P.areaY1) / 2;
    if (P.half) {
        g.areaX0 = middle;
        g.marginShiftKind = 1;
    } else {
        g.areaX1 = middle;
        g.marginShiftKind = 2;
    }
    // Distance of the inner edge from the far side of the sheet. With sheetHeight 7000, gutter 60,
    // creepSize 20 and sheet 1 of 4 it is 3500 + 60 + 3 * 20 / 10 = 3566.
    g.frontShift = g.backShift =
        P.sheetHeight / 2 + P.gutter + (P.lastSheet - P.sheet) * P.creepSize / 10;
    // Taken off the outer edge when reduce is on. The inner creep falls by as much per sheet as
    // this one grows, so pages keep one width through the booklet.
    g.reduceAmount = P.sheet * P.creepSize / 10 + P.creepMargin;
    g.reduce = P.creepMarginOn;
    g.effectiveLandscape = P.landscape != 0 ? 1 : 0;
    g.marginLeft = P.marginLeft, g.marginRight = P.marginRight;
    g.marginTop = P.marginTop, g.marginBottom = P.marginBottom;
    g.landscape = P.landscape;
    g.cellAlignment = P.cellAlignment;
    g.rotate180 = P.rotate180;
    g.stampKind = P.stampKind;
    g.stampX = P.stampX, g.stampY = P.stampY;
    // Without a fixed scale the page is fitted to its half. Binding 0 and side 1 in the call below
    // keep the back-side rules out; P.flip does that turn instead.
    g.scaling = 0, g.scale = 100, g.binding = 0, g.layoutOrder = 0;
    g.nup = 1, g.columns = 1, g.rows = 1;
    if (P.pagesOnSide > 1) {
        g.rotate180 = 0;
        // Without creep, the stamp shift and the narrowing of the outer edge are both dropped.
        if (P.creepSize == 0) {
            g.stampKind = 0;
            g.stampX = g.stampY = 0;
            g.reduce = 0;
        }
    }
    PAGE_AXIS M;
    if (ComputeLogicalPageAxis(&M, g, 1, 1, nullptr) != 0) return -1;
    // Half turn about the sheet's centre. It must come before the quarter turn, while the sheet
    // still has its turned size.
    if (P.flip) MultiplyAxis(&M, M, PAGE_AXIS{-1, 0, 0, -1, g.sheetWidth, g.sheetHeight});
    MultiplyAxis(&M, M, PAGE_AXIS{0, 1, -1, 0, g.sheetHeight, 0});
    // With more pages on a side, the matrix is returned with y growing upwards, as MapAxisToDevice
    // does for booklet covers.
    if (P.pagesOnSide == 1) {
        // The device mapping of the encoder's float form, the turned sheet's
        // width as the last flip's height.
        PAGE_AXIS A = FlipAxis(g.pageHeight);
        MultiplyAxis(&A, A, M);
        MultiplyAxis(&A, A, FlipAxis(g.sheetWidth));
        AdjustAxisEdge(&A);
        PAGE_AXIS r = TranslateAxis(g.printableX0, g.printableY0);
        MultiplyAxis(&r, r, A);
        M = r;
    }
    *out = M;
    return 0;
}
