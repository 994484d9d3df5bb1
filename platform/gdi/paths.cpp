/*
 * Records paths in device contexts, draws them, and manages the world transform that maps logical
 * to device coordinates. BeginPath opens a path, drawing calls add points already transformed to
 * device coordinates, and EndPath makes it ready for GetPath or for a stroke or fill, which uses
 * it up. On a bitmap, a path is flattened to polygons, filled by scanline and then stroked; a
 * printer DC gets the path delivered as a drawing instead. Ellipse, Polygon and PolyBezierTo add
 * to an open path, or else draw at once through the same helpers. State lives in the DC record and
 * is used under GdiLock.
 */
#include "platform/gdi/paths.h"

#include <algorithm>
#include <cmath>
#include <mutex>
#include <utility>
#include <vector>

#include "platform/base/lasterror.h"
#include "platform/base/sysinfo.h"
#include "platform/gdi/dc_record.h"
#include "platform/gdi/dc_state.h"
#include "platform/gdi/glyphs.h"

namespace qz {
namespace {

using detail::FindDC;
using detail::GdiLock;

// The members run eM11, eM12, eM21, eM22, eDx, eDy.
constexpr XFORM kIdentity{1, 0, 0, 1, 0, 0};

// The world transform in use: the DC's in GM_ADVANCED mode, else identity.
const XFORM& WorldOf(const QzDC& dc) {
    return dc.graphicsMode == GM_ADVANCED ? dc.world : kIdentity;
}

// Treats the point as a row vector, so eM21 carries y into x. With eM11 = 2 and eDx = 10, x = 5
// gives 20. The results stay in double, and rounding is left to the callers that need integers.
void Apply(const XFORM& m, double x, double y, double* dx, double* dy) {
    *dx = x * m.eM11 + y * m.eM21 + m.eDx;
    *dy = x * m.eM12 + y * m.eM22 + m.eDy;
}

bool Invert(const XFORM& m, XFORM* out) {
    const double det = static_cast<double>(m.eM11) * m.eM22 - static_cast<double>(m.eM12) * m.eM21;
    // A zero determinant has no inverse, and one that is infinite or NaN would spoil each member
    // of the result.
    if (det == 0 || !std::isfinite(det)) return false;
    // The result is built apart from `out` because MapPoints passes the same matrix as input and
    // output. Doubling with eDx = 10 inverts to a factor of 0.5 with eDx = -5, which takes 20 back
    // to 5.
    XFORM r;
    r.eM11 = static_cast<FLOAT>(m.eM22 / det);
    r.eM12 = static_cast<FLOAT>(-m.eM12 / det);
    r.eM21 = static_cast<FLOAT>(-m.eM21 / det);
    r.eM22 = static_cast<FLOAT>(m.eM11 / det);
    r.eDx = static_cast<FLOAT>(
        (m.eM21 * static_cast<double>(m.eDy) - m.eM22 * static_cast<double>(m.eDx)) / det);
    r.eDy = static_cast<FLOAT>(
        (m.eM12 * static_cast<double>(m.eDx) - m.eM11 * static_cast<double>(m.eDy)) / det);
    *out = r;
    return true;
}

// The result applies `a` first and `b` second, so the order matters. Doubling and then shifting by
// 10 takes 5 to 20; shifting first takes it to 30.
XFORM Combine(const XFORM& a, const XFORM& b) {
    XFORM r;
    r.eM11 = a.eM11 * b.eM11 + a.eM12 * b.eM21;
    r.eM12 = a.eM11 * b.eM12 + a.eM12 * b.eM22;
    r.eM21 = a.eM21 * b.eM11 + a.eM22 * b.eM21;
    r.eM22 = a.eM21 * b.eM12 + a.eM22 * b.eM22;
    r.eDx = a.eDx * b.eM11 + a.eDy * b.eM21 + b.eDx;
    r.eDy = a.eDx * b.eM12 + a.eDy * b.eM22 + b.eDy;
    return r;
}

LONG RoundToLong(double v) {
    // The tests are negated so that NaN fails the first one and gives INT32_MIN. Values out of
    // range saturate, and halves round away from zero, so 2.5 gives 3 and -2.5 gives -3.
    if (!(v > -2147483648.0)) return INT32_MIN;
    if (!(v < 2147483647.0)) return INT32_MAX;
    return static_cast<LONG>(std::lround(v));
}

// Appends a logical point to the DC's path in device coordinates.
void AddPoint(QzDC& dc, double x, double y, BYTE type) {
    QzPathPoint p;
    // The transform in force now is baked into the point; changing it later does not move points
    // already stored.
    Apply(WorldOf(dc), x, y, &p.x, &p.y);
    p.type = type;
    dc.path.push_back(p);
}

// The first point of a line or curve: a move-to at the current position
// unless a figure is going on.
void StartFigure(QzDC& dc) {
    if (dc.figureOpen) return;
    // The position is logical, like the points that follow, and AddPoint transforms it. Further
    // lines find the figure open and share this one move-to.
    AddPoint(dc, dc.position.x, dc.position.y, PT_MOVETO);
    dc.figureOpen = true;
}

// Only the flag on the last point is stored, not a line back to the start; Flatten turns the flag
// into the closing segment. The next line then begins a new figure at the current position.
void CloseLastFigure(QzDC& dc) {
    if (!dc.path.empty()) dc.path.back().type |= PT_CLOSEFIGURE;
    dc.figureOpen = false;
}

// GM_COMPATIBLE leaves out the right and bottom edges of a rectangle or ellipse.
void ShapeEdges(const QzDC& dc, int* right, int* bottom) {
    // Edges from 0 to 10 become 0 to 9.
    if (dc.graphicsMode == GM_COMPATIBLE) {
        --*right;
        --*bottom;
    }
}

// ---- drawing an ended path on a bitmap ----------------------------------------

struct Pt {
    double x, y;
};
using Polygon = std::vector<Pt>;

// The figures of a path as polygons, Béziers flattened; `closed` tells which
// figures were closed.
std::vector<Polygon> Flatten(const std::vector<QzPathPoint>& path, std::vector<bool>* closed) {
    std::vector<Polygon> figures;
    for (size_t i = 0; i < path.size(); ++i) {
        const QzPathPoint& p = path[i];
        // The close flag is masked off so that a closing point is still recognised by its kind.
        const BYTE kind = p.type & ~PT_CLOSEFIGURE;
        // A path that does not begin with a move-to uses its first point as the start. `figures`
        // and `closed` grow together here, so one index serves both, provided the caller passes an
        // empty `closed`.
        if (kind == PT_MOVETO || figures.empty()) {
            figures.push_back({{p.x, p.y}});
            closed->push_back(false);
        } else if (kind == PT_BEZIERTO && i + 2 < path.size()) {
            // A curve starts at the last point of the figure and takes three entries: two controls
            // and the end. Bezier points too few for a whole curve fall through to straight lines.
            const Pt p0 = figures.back().back();
            const Pt c1{p.x, p.y}, c2{path[i + 1].x, path[i + 1].y},
                e{path[i + 2].x, path[i + 2].y};
            const double span = std::hypot(c1.x - p0.x, c1.y - p0.y) +
                                std::hypot(c2.x - c1.x, c2.y - c1.y) +
                                std::hypot(e.x - c2.x, e.y - c2.y);
            // About one step for every two pixels of the control polygon's length: a span of 50
            // gives 25 steps, while a span of 5 gives 2, raised to 4.
            const int steps = std::clamp(static_cast<int>(span / 2), 4, 64);
            // Starts at 1 because the curve's first point is already in the figure. The last step
            // has t = 1 and lands exactly on the end point.
            for (int s = 1; s <= steps; ++s) {
                const double t = static_cast<double>(s) / steps, u = 1 - t;
                figures.back().push_back({u * u * u * p0.x + 3 * u * u * t * c1.x +
                                              3 * u * t * t * c2.x + t * t * t * e.x,
                                          u * u * u * p0.y + 3 * u * u * t * c1.y +
                                              3 * u * t * t * c2.y + t * t * t * e.y});
            }
            // Leaves `i` on the curve's end point, the one that carries the close flag tested
            // below.
            i += 2;
        } else {
            figures.back().push_back({p.x, p.y});
        }
        if (path[i].type & PT_CLOSEFIGURE) closed->back() = true;
    }
    return figures;
}

// Fills polygons (each implicitly closed) with pixel centres inside by the
// fill mode.
void FillPolygons(detail::PixelSurface& s, const std::vector<Polygon>& polygons, int mode,
                  COLORREF color) {
    // Edges are stored with y0 above y1; `dir` keeps the original direction, 1 for downwards and
    // -1 for upwards, for the winding count.
    struct Edge {
        double x0, y0, x1, y1;
        int dir;
    };
    std::vector<Edge> edges;
    double top = INFINITY, bottom = -INFINITY;
    for (const Polygon& poly : polygons) {
        for (size_t i = 0; i < poly.size(); ++i) {
            const Pt a = poly[i], b = poly[(i + 1) % poly.size()];
            // A horizontal edge bounds no scanline and would make the crossing formula divide by
            // zero.
            if (a.y == b.y) continue;
            edges.push_back(a.y < b.y ? Edge{a.x, a.y, b.x, b.y, 1} : Edge{b.x, b.y, a.x, a.y, -1});
            top = std::min(top, std::min(a.y, b.y));
            bottom = std::max(bottom, std::max(a.y, b.y));
        }
    }
    if (edges.empty()) return;
    // Only rows both on the surface and within the polygons' height are visited.
    const int firstRow = std::max(0, static_cast<int>(std::floor(top)));
    const int lastRow = std::min(s.height - 1, static_cast<int>(std::ceil(bottom)));
    std::vector<std::pair<double, int>> crossings;
    for (int row = firstRow; row <= lastRow; ++row) {
        // Sampled at the pixel centres. The test below includes an edge's upper end but not its
        // lower one, so where one edge ends and the next goes on at y = 2.5, that row counts a
        // single crossing.
        const double y = row + 0.5;
        crossings.clear();
        for (const Edge& e : edges)
            if (y >= e.y0 && y < e.y1)
                crossings.emplace_back(e.x0 + (y - e.y0) * (e.x1 - e.x0) / (e.y1 - e.y0), e.dir);
        std::sort(crossings.begin(), crossings.end());
        int winding = 0;
        for (size_t i = 0; i + 1 < crossings.size(); ++i) {
            // WINDING sums the edge directions, while the other mode counts crossings. For a
            // square inside another drawn the same way round, the winding values are 1, 2, 1 and
            // the whole is filled; counting gives 1, 2, 3, and the even middle stays empty.
            winding += mode == WINDING ? crossings[i].second : 1;
            const bool inside = mode == WINDING ? winding != 0 : (winding % 2) != 0;
            if (!inside) continue;
            // The first pixel whose centre is at or right of the crossing, with the end exclusive.
            // Crossings at 1.2 and 4.5 paint pixels 1 to 3. Two shapes sharing an edge therefore
            // neither overlap nor leave a gap there.
            const int from = std::max(0, static_cast<int>(std::ceil(crossings[i].first - 0.5)));
            const int to =
                std::min(s.width, static_cast<int>(std::ceil(crossings[i + 1].first - 0.5)));
            for (int x = from; x < to; ++x) detail::PaintPixel(s, x, row, color);
        }
    }
}

// A thin line without its end point, as LineTo draws it.
void ThinLine(detail::PixelSurface& s, Pt a, Pt b, COLORREF color) {
    int x0 = RoundToLong(a.x), y0 = RoundToLong(a.y);
    const int x = RoundToLong(b.x), y = RoundToLong(b.y);
    // Bresenham's algorithm, with dy held negative so that one error term serves both axes. From
    // (0,0) to (3,1) it paints (0,0), (1,0) and (2,1), and stops at (3,1) without painting it.
    const int dx = std::abs(x - x0), dy = -std::abs(y - y0);
    const int sx = x0 < x ? 1 : -1, sy = y0 < y ? 1 : -1;
    int err = dx + dy;
    // The step limit of 65536 bounds the work when an end point lies extremely far away.
    for (int steps = 0; (x0 != x || y0 != y) && steps < 1 << 16; ++steps) {
        detail::PaintPixel(s, x0, y0, color);
        const int e2 = 2 * err;
        if (e2 >= dy) {
            err += dy;
            x0 += sx;
        }
        if (e2 <= dx) {
            err += dx;
            y0 += sy;
        }
    }
}

void StrokePolygons(detail::PixelSurface& s, const std::vector<Polygon>& figures,
                    const std::vector<bool>& closed, int width, COLORREF color) {
    const double half = width / 2.0;
    for (size_t f = 0; f < figures.size(); ++f) {
        const Polygon& poly = figures[f];
        // A closed figure has one segment more, from the last point back to the first. Flatten
        // gives each figure at least one point, so the subtraction cannot wrap.
        const size_t segments = closed[f] ? poly.size() : poly.size() - 1;
        // A lone point has no segment, even if its figure is closed.
        for (size_t i = 0; i < segments && poly.size() > 1; ++i) {
            const Pt a = poly[i], b = poly[(i + 1) % poly.size()];
            if (width <= 1) {
                // The omitted end point is painted by the following segment as its start.
                ThinLine(s, a, b, color);
                continue;
            }
            // A wide segment is its rectangle, with a square at each end for the joins.
            const double len = std::hypot(b.x - a.x, b.y - a.y);
            // A segment of no length has no direction to take a normal from.
            if (len > 0) {
                // The normal scaled to half the width. For (0,0) to (10,0) at width 4 it is (0,2),
                // giving a rectangle from y = -2 to y = 2.
                const double nx = -(b.y - a.y) / len * half, ny = (b.x - a.x) / len * half;
                FillPolygons(s,
                             {{{a.x + nx, a.y + ny},
                               {b.x + nx, b.y + ny},
                               {b.x - nx, b.y - ny},
                               {a.x - nx, a.y - ny}}},
                             WINDING, color);
            }
            // Centred on the segment's end, where the next segment begins. It is drawn for a
            // segment of no length as well, which leaves a square dot.
            FillPolygons(s,
                         {{{b.x - half, b.y - half},
                           {b.x + half, b.y - half},
                           {b.x + half, b.y + half},
                           {b.x - half, b.y + half}}},
                         WINDING, color);
        }
    }
}

// Tested by exclusion: anything but Stroke fills, and anything but Fill strokes, so StrokeAndFill
// does both.
enum class Draw { Stroke, Fill, StrokeAndFill };

BOOL DrawPath(HDC hdc, Draw how) {
    // A unique_lock instead of a lock_guard, because the printer branch hands the lock itself to
    // DeliverPrinterDrawing.
    std::unique_lock lock(GdiLock());
    QzDC* dc = FindDC(hdc);
    if (!dc) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    // The path must have been ended; one still open is refused and left as it is.
    if (dc->pathState != QzDC::PathState::Ended) {
        SetLastError(ERROR_CAN_NOT_COMPLETE);
        return FALSE;
    }
    if (detail::IsPrinterDc(*dc)) {
        // The drawing is built from the path before the path is cleared, and the DC is not touched
        // again after the delivery call.
        const PrinterDrawing drawing =
            detail::PathDrawing(*dc, dc->path, how != Draw::Stroke, how != Draw::Fill);
        dc->path.clear();
        dc->pathState = QzDC::PathState::None;
        dc->figureOpen = false;
        return detail::DeliverPrinterDrawing(lock, hdc, drawing);
    }
    detail::PixelSurface surface;
    // Without a surface nothing is painted, but the path is still used up and the call succeeds.
    if (detail::DcSurface(*dc, &surface)) {
        std::vector<bool> closed;
        const std::vector<Polygon> figures = Flatten(dc->path, &closed);
        COLORREF color = 0;
        // The fill comes first so that the outline lies on top of it.
        if (how != Draw::Stroke && detail::DcBrushColor(*dc, &color))
            FillPolygons(surface, figures, dc->polyFillMode, color);
        int width = 1;
        if (how != Draw::Fill && detail::DcPen(*dc, &width, &color))
            StrokePolygons(surface, figures, closed, width, color);
    }
    dc->path.clear();
    dc->pathState = QzDC::PathState::None;
    dc->figureOpen = false;
    return TRUE;
}

// The DC with an open path, or null (with the last error set).
QzDC* OpenPathDc(HDC hdc) {
    // The caller must already hold GdiLock and keep it for as long as it uses the returned record.
    QzDC* dc = FindDC(hdc);
    if (!dc) {
        SetLastError(ERROR_INVALID_HANDLE);
        return nullptr;
    }
    if (!detail::PathOpen(*dc)) {
        SetLastError(ERROR_CAN_NOT_COMPLETE);
        return nullptr;
    }
    return dc;
}

// Four Béziers counter-clockwise from the rightmost point.
void EllipseFigure(QzDC& dc, int left, int top, int right, int bottom) {
    ShapeEdges(dc, &right, &bottom);
    const double l = left, t = top, r = right, b = bottom;
    const double cx = (l + r) / 2, cy = (t + b) / 2;
    const double rx = (r - l) / 2, ry = (b - t) / 2;
    constexpr double k = 0.5522847498;  // the control distance of a quarter circle
    AddPoint(dc, r, cy, PT_MOVETO);
    // Each row holds two control points and an end point. Since y grows downwards, the first row
    // climbs from the rightmost point to the top, and the others go on through left and bottom
    // back to the start.
    const double curves[4][6] = {
        {r, cy - k * ry, cx + k * rx, t, cx, t},
        {cx - k * rx, t, l, cy - k * ry, l, cy},
        {l, cy + k * ry, cx - k * rx, b, cx, b},
        {cx + k * rx, b, r, cy + k * ry, r, cy},
    };
    for (const auto& c : curves)
        for (int i = 0; i < 3; ++i) AddPoint(dc, c[2 * i], c[2 * i + 1], PT_BEZIERTO);
    // The figure ends here, so a following line starts anew from the current position, which the
    // ellipse does not change.
    CloseLastFigure(dc);
}

}  // namespace

namespace detail {

void PathLineTo(QzDC& dc, int x, int y) {
    // Does not update `dc.position`; a later figure starts wherever that stands by then.
    StartFigure(dc);
    AddPoint(dc, x, y, PT_LINETO);
}

void PathRectangle(QzDC& dc, int left, int top, int right, int bottom) {
    ShapeEdges(dc, &right, &bottom);
    // Runs counter-clockwise from the top right corner. The direction matters when the path is
    // filled in WINDING mode together with other figures.
    AddPoint(dc, right, top, PT_MOVETO);
    AddPoint(dc, left, top, PT_LINETO);
    AddPoint(dc, left, bottom, PT_LINETO);
    AddPoint(dc, right, bottom, PT_LINETO);
    CloseLastFigure(dc);
}

void PathText(QzDC& dc, int x, int y, std::u16string_view text, const TextCells& cells) {
    std::vector<OutlinePoint> outline;
    for (size_t i = 0; i < text.size(); ++i) {
        // The cell comes from the character's index, so a character that cannot be drawn leaves a
        // gap and does not shift the rest. `y` is the top of the cells, since outline points are
        // measured from there.
        const double cellX = x + static_cast<double>(i) * cells.cellWidth;
        if (!GlyphOutline(text[i], cells.cellWidth, cells.cellHeight, cells.ascent, cells.bold,
                          cells.italic, outline))
            continue;
        // The outline's types have the values GDI uses, close flag included, and go into the path
        // unchanged.
        for (const OutlinePoint& p : outline) AddPoint(dc, cellX + p.x, y + p.y, p.type);
    }
    // Glyph contours are complete in themselves, so a line after the text must not continue the
    // last one.
    dc.figureOpen = false;
}

}  // namespace detail
}  // namespace qz

using qz::detail::FindDC;
using qz::detail::GdiLock;

BOOL WINAPI BeginPath(HDC hdc) {
    std::lock_guard lock(GdiLock());
    QzDC* dc = FindDC(hdc);
    if (!dc) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    // Starts over from any state: an open or ended path is discarded without an error.
    dc->path.clear();
    dc->pathState = QzDC::PathState::Open;
    dc->figureOpen = false;
    return TRUE;
}

BOOL WINAPI EndPath(HDC hdc) {
    std::lock_guard lock(GdiLock());
    QzDC* dc = qz::OpenPathDc(hdc);
    if (!dc) return FALSE;
    // Figures not closed by now stay open; ending the path adds no closing flag.
    dc->pathState = QzDC::PathState::Ended;
    dc->figureOpen = false;
    return TRUE;
}

BOOL WINAPI AbortPath(HDC hdc) {
    std::lock_guard lock(GdiLock());
    QzDC* dc = FindDC(hdc);
    if (!dc) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    // Succeeds even when there is no path to discard.
    dc->path.clear();
    dc->pathState = QzDC::PathState::None;
    dc->figureOpen = false;
    return TRUE;
}

BOOL WINAPI CloseFigure(HDC hdc) {
    std::lock_guard lock(GdiLock());
    QzDC* dc = qz::OpenPathDc(hdc);
    if (!dc) return FALSE;
    // With no figure going on there is nothing to close, and the call still succeeds.
    if (dc->figureOpen) qz::CloseLastFigure(*dc);
    return TRUE;
}

int WINAPI GetPath(HDC hdc, LPPOINT apt, LPBYTE aj, int cpt) {
    std::lock_guard lock(GdiLock());
    QzDC* dc = FindDC(hdc);
    if (!dc) {
        SetLastError(ERROR_INVALID_HANDLE);
        return -1;
    }
    if (dc->pathState != QzDC::PathState::Ended) {
        SetLastError(ERROR_CAN_NOT_COMPLETE);
        return -1;
    }
    const int count = static_cast<int>(std::min<size_t>(dc->path.size(), INT32_MAX));
    // A size of 0 asks only for the count, so it is answered before the buffers are checked and
    // they may be null.
    if (cpt == 0) return count;
    // Nothing is written unless the whole path fits; a negative size also ends here.
    if (cpt < count || !apt || !aj) {
        SetLastError(cpt < count ? ERROR_BUFFER_OVERFLOW : ERROR_INVALID_PARAMETER);
        return -1;
    }
    XFORM inverse;
    // Stored points are in device coordinates and are returned as logical ones under the current
    // transform, not the one they were added with. A point stored as 20 comes back as 10 if the DC
    // now doubles. Without an inverse, device coordinates are returned.
    if (!qz::Invert(qz::WorldOf(*dc), &inverse)) inverse = qz::kIdentity;
    for (int i = 0; i < count; ++i) {
        double x, y;
        qz::Apply(inverse, dc->path[static_cast<size_t>(i)].x, dc->path[static_cast<size_t>(i)].y,
                  &x, &y);
        apt[i] = {qz::RoundToLong(x), qz::RoundToLong(y)};
        aj[i] = dc->path[static_cast<size_t>(i)].type;
    }
    return count;
}

BOOL WINAPI StrokePath(HDC hdc) {
    return qz::DrawPath(hdc, qz::Draw::Stroke);
}

BOOL WINAPI FillPath(HDC hdc) {
    return qz::DrawPath(hdc, qz::Draw::Fill);
}

BOOL WINAPI StrokeAndFillPath(HDC hdc) {
    return qz::DrawPath(hdc, qz::Draw::StrokeAndFill);
}

BOOL WINAPI PolyBezierTo(HDC hdc, const POINT* apt, DWORD cpt) {
    // Each curve takes two controls and an end point; its start is the current position or the end
    // of the curve before.
    if (!apt || cpt % 3 != 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    std::unique_lock lock(GdiLock());
    QzDC* dc = FindDC(hdc);
    if (!dc) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    // Must come before the code below, where `cpt - 1` would wrap around for an unsigned 0.
    if (cpt == 0) return TRUE;
    if (qz::detail::PathOpen(*dc)) {
        qz::StartFigure(*dc);
        for (DWORD i = 0; i < cpt; ++i) qz::AddPoint(*dc, apt[i].x, apt[i].y, PT_BEZIERTO);
    } else if (qz::detail::IsPrinterDc(*dc)) {
        std::vector<QzPathPoint> curve{
            {static_cast<double>(dc->position.x), static_cast<double>(dc->position.y), PT_MOVETO}};
        for (DWORD i = 0; i < cpt; ++i)
            curve.push_back(
                {static_cast<double>(apt[i].x), static_cast<double>(apt[i].y), PT_BEZIERTO});
        // The position is moved before delivery, since the lock is handed over there and `dc` is
        // not used afterwards.
        dc->position = apt[cpt - 1];
        return qz::detail::DeliverPrinterDrawing(lock, hdc,
                                                 qz::detail::PathDrawing(*dc, curve, false, true));
    } else if (qz::detail::PixelSurface s; qz::detail::DcSurface(*dc, &s)) {
        int width = 1;
        COLORREF color = 0;
        if (qz::detail::DcPen(*dc, &width, &color)) {
            std::vector<QzPathPoint> curve{{static_cast<double>(dc->position.x),
                                            static_cast<double>(dc->position.y), PT_MOVETO}};
            for (DWORD i = 0; i < cpt; ++i)
                curve.push_back(
                    {static_cast<double>(apt[i].x), static_cast<double>(apt[i].y), PT_BEZIERTO});
            std::vector<bool> closed;
            // `closed` is passed by reference, and all arguments are evaluated before the body
            // runs, so StrokePolygons sees it filled.
            qz::StrokePolygons(s, qz::Flatten(curve, &closed), closed, width, color);
        }
    }
    // The position moves to the last end point even when there was no pen or surface to draw with.
    dc->position = apt[cpt - 1];
    return TRUE;
}

BOOL WINAPI Ellipse(HDC hdc, int left, int top, int right, int bottom) {
    std::unique_lock lock(GdiLock());
    QzDC* dc = FindDC(hdc);
    if (!dc) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    // Recorded before the cases divide, so an ellipse added to a path is recorded too.
    qz::detail::RecordDcCall(hdc, {"Ellipse", {left, top, right, bottom}});
    if (qz::detail::PathOpen(*dc)) {
        qz::EllipseFigure(*dc, left, top, right, bottom);
        return TRUE;
    }
    if (qz::detail::IsPrinterDc(*dc)) {
        QzDC shape;
        // ShapeEdges depends on the mode, so the scratch DC needs it to get the same edges.
        shape.graphicsMode = dc->graphicsMode;
        qz::EllipseFigure(shape, left, top, right, bottom);
        return qz::detail::DeliverPrinterDrawing(
            lock, hdc, qz::detail::PathDrawing(*dc, shape.path, true, true));
    }
    qz::detail::PixelSurface s;
    if (!qz::detail::DcSurface(*dc, &s)) return TRUE;
    // Drawn as the path of the same ellipse, without touching the DC's path.
    QzDC shape;
    shape.graphicsMode = dc->graphicsMode;
    qz::EllipseFigure(shape, left, top, right, bottom);
    std::vector<bool> closed;
    const std::vector<qz::Polygon> figures = qz::Flatten(shape.path, &closed);
    COLORREF color = 0;
    // A single outline that does not cross itself fills alike in both modes, so the DC's fill mode
    // is not consulted.
    if (qz::detail::DcBrushColor(*dc, &color)) qz::FillPolygons(s, figures, ALTERNATE, color);
    int width = 1;
    if (qz::detail::DcPen(*dc, &width, &color))
        qz::StrokePolygons(s, figures, closed, width, color);
    return TRUE;
}

BOOL WINAPI Polygon(HDC hdc, const POINT* apt, int cpt) {
    if (!apt || cpt < 2) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    // The steps below read this copy, not the caller's array.
    std::vector<POINT> points(apt, apt + cpt);
    {
        std::unique_lock lock(GdiLock());
        QzDC* dc = FindDC(hdc);
        if (!dc) {
            SetLastError(ERROR_INVALID_HANDLE);
            return FALSE;
        }
        qz::DcCall call{"Polygon"};
        // The arguments are a flat list: (1,2) and (3,4) are recorded as 1, 2, 3, 4.
        for (const POINT& p : points) call.args.insert(call.args.end(), {p.x, p.y});
        qz::detail::RecordDcCall(hdc, std::move(call));
        QzDC shape;
        shape.graphicsMode = dc->graphicsMode;
        // The same code fills either the open path or a scratch shape. The address test below
        // tells which it was and stops before drawing if the points went into the path.
        QzDC& target = qz::detail::PathOpen(*dc) ? *dc : shape;
        qz::AddPoint(target, points[0].x, points[0].y, PT_MOVETO);
        for (size_t i = 1; i < points.size(); ++i)
            qz::AddPoint(target, points[i].x, points[i].y, PT_LINETO);
        // The caller need not repeat the first point; the flag supplies the last side.
        qz::CloseLastFigure(target);
        if (&target == dc) return TRUE;
        if (qz::detail::IsPrinterDc(*dc))
            return qz::detail::DeliverPrinterDrawing(
                lock, hdc, qz::detail::PathDrawing(*dc, shape.path, true, true));
        qz::detail::PixelSurface s;
        if (!qz::detail::DcSurface(*dc, &s)) return TRUE;
        std::vector<bool> closed;
        const std::vector<qz::Polygon> figures = qz::Flatten(shape.path, &closed);
        COLORREF color = 0;
        if (qz::detail::DcBrushColor(*dc, &color))
            qz::FillPolygons(s, figures, dc->polyFillMode, color);
        int width = 1;
        if (qz::detail::DcPen(*dc, &width, &color))
            qz::StrokePolygons(s, figures, closed, width, color);
    }
    return TRUE;
}

int WINAPI SetPolyFillMode(HDC hdc, int mode) {
    std::lock_guard lock(GdiLock());
    QzDC* dc = FindDC(hdc);
    // 0 is neither of the two modes, so it can stand for failure; otherwise the previous mode is
    // returned.
    if (!dc || (mode != ALTERNATE && mode != WINDING)) return 0;
    return std::exchange(dc->polyFillMode, mode);
}

int WINAPI GetPolyFillMode(HDC hdc) {
    std::lock_guard lock(GdiLock());
    QzDC* dc = FindDC(hdc);
    return dc ? dc->polyFillMode : 0;
}

BOOL WINAPI SetWorldTransform(HDC hdc, const XFORM* lpxf) {
    std::lock_guard lock(GdiLock());
    QzDC* dc = FindDC(hdc);
    XFORM inverse;
    // The inverse is computed only as a test: DPtoLP and GetPath need one later, so a matrix
    // without it is refused and the old one stays.
    if (!dc || !lpxf || dc->graphicsMode != GM_ADVANCED || !qz::Invert(*lpxf, &inverse)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    dc->world = *lpxf;
    return TRUE;
}

BOOL WINAPI GetWorldTransform(HDC hdc, LPXFORM lpxf) {
    std::lock_guard lock(GdiLock());
    QzDC* dc = FindDC(hdc);
    if (!dc || !lpxf) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    *lpxf = dc->world;
    return TRUE;
}

BOOL WINAPI ModifyWorldTransform(HDC hdc, const XFORM* lpxf, DWORD mode) {
    std::lock_guard lock(GdiLock());
    QzDC* dc = FindDC(hdc);
    // The matrix pointer may be null only for MWT_IDENTITY, which ignores it.
    if (!dc || dc->graphicsMode != GM_ADVANCED || (mode != MWT_IDENTITY && !lpxf)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    XFORM next;
    switch (mode) {
        case MWT_IDENTITY:
            next = qz::kIdentity;
            break;
        case MWT_LEFTMULTIPLY:
            // Left means the new matrix acts before the current one. With a DC that doubles and a
            // new shift of 10, x = 5 gives 30 here and 20 in the right-hand case.
            next = qz::Combine(*lpxf, dc->world);
            break;
        case MWT_RIGHTMULTIPLY:
            next = qz::Combine(dc->world, *lpxf);
            break;
        default:
            SetLastError(ERROR_INVALID_PARAMETER);
            return FALSE;
    }
    XFORM inverse;
    // The product is tested, not the argument, and `dc->world` is assigned only after it passes.
    if (!qz::Invert(next, &inverse)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    dc->world = next;
    return TRUE;
}

BOOL WINAPI CombineTransform(LPXFORM lpxfOut, const XFORM* lpxf1, const XFORM* lpxf2) {
    if (!lpxfOut || !lpxf1 || !lpxf2) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    *lpxfOut = qz::Combine(*lpxf1, *lpxf2);
    return TRUE;
}

namespace {

BOOL MapPoints(HDC hdc, LPPOINT lppt, int c, bool toDevice) {
    std::lock_guard lock(GdiLock());
    QzDC* dc = FindDC(hdc);
    // A count of 0 is valid even with a null array.
    if (!dc || c < 0 || (c > 0 && !lppt)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    XFORM m = qz::WorldOf(*dc);
    // The matrix is inverted in place on a local copy. On failure the points are left untouched.
    if (!toDevice && !qz::Invert(m, &m)) return FALSE;
    for (int i = 0; i < c; ++i) {
        double x, y;
        qz::Apply(m, lppt[i].x, lppt[i].y, &x, &y);
        // Points are overwritten in place, rounded and saturated, so mapping there and back can
        // differ from the original.
        lppt[i] = {qz::RoundToLong(x), qz::RoundToLong(y)};
    }
    return TRUE;
}

}  // namespace

BOOL WINAPI LPtoDP(HDC hdc, LPPOINT lppt, int c) {
    return MapPoints(hdc, lppt, c, true);
}

BOOL WINAPI DPtoLP(HDC hdc, LPPOINT lppt, int c) {
    return MapPoints(hdc, lppt, c, false);
}
