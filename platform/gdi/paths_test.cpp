/*
 * Exercises recording, reading back and drawing of paths, and the world transform, by comparing
 * point lists and probing pixels. PathCanvas supplies a white memory DC, and ReadPath joins
 * GetPath's two parallel arrays into one vector that compares as a whole. A test opens a path,
 * issues drawing calls and ends the path before it reads or draws it, since GetPath refuses an
 * open path. Filling or stroking uses the path up, so a further check records a new one.
 */
#include "platform/gdi/paths.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "platform/base/lasterror.h"
#include "platform/base/sysinfo.h"
#include "platform/gdi/dc.h"
#include "platform/gdi/glyphs.h"

namespace {

// A memory DC with a white colour bitmap of w x h selected.
struct PathCanvas {
    HDC dc = nullptr;
    HBITMAP bitmap = nullptr;
    HGDIOBJ old = nullptr;
    PathCanvas(int w, int h) {
        dc = CreateCompatibleDC(nullptr);
        // The bitmap is made compatible with the screen because a fresh memory DC holds a
        // monochrome bitmap, and one compatible with that could not show the red and blue the
        // tests look for.
        HDC screen = GetDC(nullptr);
        bitmap = CreateCompatibleBitmap(screen, w, h);
        ReleaseDC(nullptr, screen);
        old = SelectObject(dc, bitmap);
        RECT r{0, 0, w, h};
        FillRect(dc, &r, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
    }
    ~PathCanvas() {
        // The old bitmap goes back first because GDI does not delete a bitmap that is still
        // selected into a DC.
        SelectObject(dc, old);
        DeleteObject(bitmap);
        DeleteDC(dc);
    }
};

struct PathPoint {
    LONG x, y;
    BYTE type;
    bool operator==(const PathPoint&) const = default;
};

// Asks for the count with cpt 0, then reads exactly that many points. An error (-1) and an ended
// path without points (0) both give an empty vector, so tests that must tell them apart call
// GetPath themselves.
std::vector<PathPoint> ReadPath(HDC dc) {
    const int n = GetPath(dc, nullptr, nullptr, 0);
    if (n <= 0) return {};
    std::vector<POINT> points(static_cast<size_t>(n));
    std::vector<BYTE> types(static_cast<size_t>(n));
    EXPECT_EQ(GetPath(dc, points.data(), types.data(), n), n);
    std::vector<PathPoint> out;
    for (size_t i = 0; i < points.size(); ++i) out.push_back({points[i].x, points[i].y, types[i]});
    return out;
}

// GoogleTest finds this by argument-dependent lookup when a comparison fails; the int cast prints
// the type as a number, where a BYTE would come out as a character.
void PrintTo(const PathPoint& p, std::ostream* os) {
    *os << "{" << p.x << "," << p.y << "," << int(p.type) << "}";
}

TEST(PathTest, LinesFiguresAndShapesGiveTheirPoints) {
    PathCanvas c(50, 50);
    ASSERT_TRUE(BeginPath(c.dc));
    MoveToEx(c.dc, 1, 2, nullptr);
    LineTo(c.dc, 10, 2);
    LineTo(c.dc, 10, 12);
    ASSERT_TRUE(CloseFigure(c.dc));
    // A new figure starts at the current position after a MoveToEx.
    MoveToEx(c.dc, 20, 20, nullptr);
    const POINT curve[] = {{21, 20}, {22, 21}, {22, 22}};
    ASSERT_TRUE(PolyBezierTo(c.dc, curve, 3));
    // GM_COMPATIBLE: the right and bottom edges are left out.
    Rectangle(c.dc, 30, 30, 40, 45);
    ASSERT_TRUE(EndPath(c.dc));
    // The rectangle 30..40 by 30..45 loses its right and bottom edges, so its corners lie at x 39
    // and y 44; the figure starts at the top right and goes left first.
    const std::vector<PathPoint> want = {{1, 2, PT_MOVETO},
                                         {10, 2, PT_LINETO},
                                         {10, 12, PT_LINETO | PT_CLOSEFIGURE},
                                         {20, 20, PT_MOVETO},
                                         {21, 20, PT_BEZIERTO},
                                         {22, 21, PT_BEZIERTO},
                                         {22, 22, PT_BEZIERTO},
                                         {39, 30, PT_MOVETO},
                                         {30, 30, PT_LINETO},
                                         {30, 44, PT_LINETO},
                                         {39, 44, PT_LINETO | PT_CLOSEFIGURE}};
    EXPECT_EQ(ReadPath(c.dc), want);
    // Drawing calls in a path leave the bitmap alone.
    EXPECT_EQ(GetPixel(c.dc, 35, 30), RGB(255, 255, 255));
}

TEST(PathTest, EllipseIsFourBeziersCounterClockwiseFromTheRight) {
    PathCanvas c(50, 50);
    BeginPath(c.dc);
    // Without the right and bottom edges the box is 0..20 by 0..10, so the centre (10, 5) and the
    // four extreme points fall on whole numbers.
    Ellipse(c.dc, 0, 0, 21, 11);
    EndPath(c.dc);
    const std::vector<PathPoint> points = ReadPath(c.dc);
    // One start point plus four curves of three points is 13; the curves end at indices 3, 6, 9
    // and 12, the last one back on the start.
    ASSERT_EQ(points.size(), 13u);
    EXPECT_EQ(points[0], (PathPoint{20, 5, PT_MOVETO}));
    EXPECT_EQ(points[3], (PathPoint{10, 0, PT_BEZIERTO}));   // top
    EXPECT_EQ(points[6], (PathPoint{0, 5, PT_BEZIERTO}));    // left
    EXPECT_EQ(points[9], (PathPoint{10, 10, PT_BEZIERTO}));  // bottom
    EXPECT_EQ(points[12], (PathPoint{20, 5, PT_BEZIERTO | PT_CLOSEFIGURE}));
}

TEST(PathTest, GetPathAnswersSizesAndRefusesWithoutAnEndedPath) {
    PathCanvas c(10, 10);
    POINT p[4];
    BYTE t[4];
    SetLastError(0);
    EXPECT_EQ(GetPath(c.dc, p, t, 4), -1);
    EXPECT_EQ(GetLastError(), ERROR_CAN_NOT_COMPLETE);
    BeginPath(c.dc);
    Rectangle(c.dc, 0, 0, 5, 5);
    EXPECT_EQ(GetPath(c.dc, p, t, 4), -1);  // still open
    EXPECT_FALSE(CloseFigure(nullptr));
    EndPath(c.dc);
    EXPECT_FALSE(EndPath(c.dc));
    EXPECT_EQ(GetLastError(), ERROR_CAN_NOT_COMPLETE);
    EXPECT_EQ(GetPath(c.dc, nullptr, nullptr, 0), 4);
    EXPECT_EQ(GetPath(c.dc, p, t, 3), -1);
    EXPECT_EQ(GetLastError(), ERROR_BUFFER_OVERFLOW);
    EXPECT_EQ(GetPath(c.dc, p, t, 4), 4);
    EXPECT_FALSE(PolyBezierTo(c.dc, p, 2));  // not a multiple of 3
    EXPECT_TRUE(AbortPath(c.dc));
    // After AbortPath the count is -1 for no path, not 0, which would mean an ended path without
    // points.
    EXPECT_EQ(GetPath(c.dc, nullptr, nullptr, 0), -1);
    EXPECT_EQ(GetPath(nullptr, nullptr, nullptr, 0), -1);
}

TEST(PathTest, FillAndStrokeDrawTheEndedPathAndDiscardIt) {
    PathCanvas c(40, 40);
    HBRUSH red = CreateSolidBrush(RGB(255, 0, 0));
    HGDIOBJ oldBrush = SelectObject(c.dc, red);
    HGDIOBJ oldPen = SelectObject(c.dc, GetStockObject(NULL_PEN));
    BeginPath(c.dc);
    MoveToEx(c.dc, 5, 5, nullptr);
    LineTo(c.dc, 25, 5);
    LineTo(c.dc, 25, 25);
    LineTo(c.dc, 5, 25);  // left open: closed for filling
    EndPath(c.dc);
    ASSERT_TRUE(FillPath(c.dc));
    EXPECT_EQ(GetPixel(c.dc, 15, 15), RGB(255, 0, 0));
    EXPECT_EQ(GetPixel(c.dc, 30, 15), RGB(255, 255, 255));
    EXPECT_EQ(GetPath(c.dc, nullptr, nullptr, 0), -1);
    EXPECT_FALSE(FillPath(c.dc));

    HPEN pen = CreatePen(PS_SOLID, 3, RGB(0, 0, 255));
    SelectObject(c.dc, pen);
    BeginPath(c.dc);
    MoveToEx(c.dc, 2, 35, nullptr);
    LineTo(c.dc, 38, 35);
    EndPath(c.dc);
    ASSERT_TRUE(StrokePath(c.dc));
    // A pen of width 3 centred on y 35 covers about rows 34 to 36, so row 38 stays white.
    EXPECT_EQ(GetPixel(c.dc, 20, 35), RGB(0, 0, 255));
    EXPECT_EQ(GetPixel(c.dc, 20, 38), RGB(255, 255, 255));
    SelectObject(c.dc, oldPen);
    SelectObject(c.dc, oldBrush);
    DeleteObject(pen);
    DeleteObject(red);
}

TEST(PathTest, FillModesDecideNestedFigures) {
    // Two squares drawn in the same direction, one inside the other.
    for (int mode : {ALTERNATE, WINDING}) {
        PathCanvas c(40, 40);
        HGDIOBJ oldBrush = SelectObject(c.dc, GetStockObject(BLACK_BRUSH));
        SetPolyFillMode(c.dc, mode);
        EXPECT_EQ(GetPolyFillMode(c.dc), mode);
        BeginPath(c.dc);
        for (int inset : {0, 10}) {
            MoveToEx(c.dc, 5 + inset, 5 + inset, nullptr);
            LineTo(c.dc, 35 - inset, 5 + inset);
            LineTo(c.dc, 35 - inset, 35 - inset);
            LineTo(c.dc, 5 + inset, 35 - inset);
            CloseFigure(c.dc);
        }
        EndPath(c.dc);
        FillPath(c.dc);
        // At (8, 20) only the outer square counts and both modes fill. A ray from (20, 20) crosses
        // both squares: two crossings are even, so ALTERNATE leaves the centre white, while two
        // turns in the same direction add up to 2, not zero, so WINDING fills it.
        EXPECT_EQ(GetPixel(c.dc, 8, 20), RGB(0, 0, 0)) << mode;
        EXPECT_EQ(GetPixel(c.dc, 20, 20), mode == WINDING ? RGB(0, 0, 0) : RGB(255, 255, 255))
            << mode;
        SelectObject(c.dc, oldBrush);
    }
    EXPECT_EQ(SetPolyFillMode(nullptr, WINDING), 0);
}

TEST(PathTest, WorldTransformMapsPathsAndPoints) {
    PathCanvas c(10, 10);
    // Maps x to 2x + 10 and y to 3y + 20, so (1, 1) becomes (12, 23) and (-5, 0) becomes (0, 20).
    const XFORM shift{2, 0, 0, 3, 10, 20};
    EXPECT_FALSE(SetWorldTransform(c.dc, &shift));  // GM_COMPATIBLE
    ASSERT_EQ(SetGraphicsMode(c.dc, GM_ADVANCED), GM_COMPATIBLE);
    ASSERT_TRUE(SetWorldTransform(c.dc, &shift));
    // The determinant is 1*4 - 2*2 = 0, so DPtoLP would have no inverse to use; the refused call
    // leaves the earlier matrix, which the eM22 check confirms.
    const XFORM singular{1, 2, 2, 4, 0, 0};
    EXPECT_FALSE(SetWorldTransform(c.dc, &singular));
    XFORM now{};
    ASSERT_TRUE(GetWorldTransform(c.dc, &now));
    EXPECT_EQ(now.eM22, 3);

    POINT p[2] = {{1, 1}, {-5, 0}};
    ASSERT_TRUE(LPtoDP(c.dc, p, 2));
    EXPECT_EQ(p[0].x, 12);
    EXPECT_EQ(p[0].y, 23);
    EXPECT_EQ(p[1].x, 0);
    ASSERT_TRUE(DPtoLP(c.dc, p, 2));
    EXPECT_EQ(p[0].x, 1);
    EXPECT_EQ(p[1].x, -5);

    // A path is kept in device units and read back in logical ones.
    BeginPath(c.dc);
    MoveToEx(c.dc, 1, 1, nullptr);
    LineTo(c.dc, 4, 5);
    EndPath(c.dc);
    // With the identity set before reading, the stored device points come back unchanged: (4, 5)
    // was recorded as (2*4 + 10, 3*5 + 20) = (18, 35).
    const XFORM identity{1, 0, 0, 1, 0, 0};
    SetWorldTransform(c.dc, &identity);
    EXPECT_EQ(ReadPath(c.dc), (std::vector<PathPoint>{{12, 23, PT_MOVETO}, {18, 35, PT_LINETO}}));

    // Back to GM_COMPATIBLE only with the identity.
    SetWorldTransform(c.dc, &shift);
    EXPECT_EQ(SetGraphicsMode(c.dc, GM_COMPATIBLE), 0);
    ASSERT_TRUE(ModifyWorldTransform(c.dc, nullptr, MWT_IDENTITY));
    EXPECT_EQ(SetGraphicsMode(c.dc, GM_COMPATIBLE), GM_ADVANCED);
}

TEST(PathTest, CombineAndModifyApplyTheFirstTransformFirst) {
    const XFORM move{1, 0, 0, 1, 5, 0};
    const XFORM scale{2, 0, 0, 2, 0, 0};
    XFORM out{};
    // Move then scale maps x to 2(x + 5) = 2x + 10; scale then move gives 2x + 5, so eDx tells the
    // two orders apart.
    ASSERT_TRUE(CombineTransform(&out, &move, &scale));
    EXPECT_EQ(out.eDx, 10);  // moved, then scaled
    ASSERT_TRUE(CombineTransform(&out, &scale, &move));
    EXPECT_EQ(out.eDx, 5);
    EXPECT_FALSE(CombineTransform(nullptr, &move, &scale));

    PathCanvas c(10, 10);
    SetGraphicsMode(c.dc, GM_ADVANCED);
    SetWorldTransform(c.dc, &move);
    // Right multiplication applies the new matrix after the current one, like CombineTransform
    // with the current one first; left multiplication applies it before.
    ASSERT_TRUE(ModifyWorldTransform(c.dc, &scale, MWT_RIGHTMULTIPLY));
    XFORM now{};
    GetWorldTransform(c.dc, &now);
    EXPECT_EQ(now.eDx, 10);
    SetWorldTransform(c.dc, &move);
    ASSERT_TRUE(ModifyWorldTransform(c.dc, &scale, MWT_LEFTMULTIPLY));
    GetWorldTransform(c.dc, &now);
    EXPECT_EQ(now.eDx, 5);
    EXPECT_FALSE(ModifyWorldTransform(c.dc, &scale, 7));
}

TEST(PathTest, TextInAPathAddsGlyphOutlinesInTheirCells) {
    ASSERT_FALSE(qz::GlyphFontFile().empty()) << "no glyph font (scripts/setup installs one)";
    PathCanvas c(200, 100);
    LOGFONTW lf{};
    lf.lfHeight = -40;
    HFONT font = CreateFontIndirectW(&lf);
    HGDIOBJ oldFont = SelectObject(c.dc, font);
    TEXTMETRICW tm{};
    GetTextMetricsW(c.dc, &tm);

    BeginPath(c.dc);
    TextOutW(c.dc, 10, 20, u" ", 1);
    EndPath(c.dc);
    EXPECT_EQ(GetPath(c.dc, nullptr, nullptr, 0), 0);  // a space has no contours

    BeginPath(c.dc);
    TextOutW(c.dc, 10, 20, u"Ob", 2);
    EndPath(c.dc);
    const std::vector<PathPoint> points = ReadPath(c.dc);
    ASSERT_GT(points.size(), 8u);
    int moves = 0, closes = 0;
    for (const PathPoint& p : points) {
        // PT_MOVETO is 6, the bits of PT_LINETO and PT_BEZIERTO together, so it is compared as a
        // whole value; a bit test would count lines and curves too. The closing flag is a single
        // bit and needs the mask.
        moves += p.type == PT_MOVETO;
        closes += (p.type & PT_CLOSEFIGURE) != 0;
        EXPECT_GE(p.x, 10);
        EXPECT_LE(p.x, 10 + 2 * tm.tmAveCharWidth);
        EXPECT_GE(p.y, 20);
        EXPECT_LE(p.y, 20 + tm.tmHeight);
    }
    // "O" and "b" each have an outer and an inner contour, every one closed.
    EXPECT_EQ(moves, 4);
    EXPECT_EQ(closes, 4);
    EXPECT_EQ(points.front().type, PT_MOVETO);
    // Both glyphs: points left and right of the middle of the two cells.
    const LONG middle = 10 + tm.tmAveCharWidth;
    EXPECT_TRUE(std::any_of(points.begin(), points.end(), [&](auto& p) { return p.x < middle; }));
    EXPECT_TRUE(std::any_of(points.begin(), points.end(), [&](auto& p) { return p.x > middle; }));

    // DrawTextW in a path adds the same outlines.
    BeginPath(c.dc);
    RECT r{10, 20, 200, 100};
    DrawTextW(c.dc, u"Ob", 2, &r, DT_SINGLELINE | DT_NOPREFIX);
    EndPath(c.dc);
    EXPECT_EQ(ReadPath(c.dc), points);
    SelectObject(c.dc, oldFont);
    DeleteObject(font);
}

}  // namespace
