/*
 * Builds paths of 28.4 fixed-point points, enumerates them for drivers, turns clips into paths and
 * applies matrices to points. A PATHOBJ handed out here is the base of an EnginePath, whose figure
 * calls extend the last batch while a figure is open. Enumeration walks those same batches with a
 * cursor and marks the end of a figure still open. Paths of complex clips are kept apart, in a
 * mutex-guarded table that copies them in and out.
 */
#include "platform/gdi/ddi_paths.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <map>
#include <mutex>
#include <new>
#include <vector>

namespace {

// One run of points that a single set of flags describes. In batches made by the figure calls, a
// figure's first batch starts with its move point; later ones continue from the last point of the
// batch before.
struct Batch {
    FLONG flags = 0;
    std::vector<POINTFIX> points;
};

// The cursor next is the index of the batch the following PATHOBJ_bEnum gives. figureOpen says
// whether lines and curves may still be added without a new move.
struct EnginePath : PATHOBJ {
    std::vector<Batch> batches;
    size_t next = 0;
    bool figureOpen = false;
};

std::atomic<long> livePaths{0};

// Unchecked downcast: valid only for objects that NewPath made.
EnginePath* Of(PATHOBJ* ppo) {
    return static_cast<EnginePath*>(ppo);
}

// Keyed by the clip's address. An entry stays until SetClipPath gets a null path for that address,
// so make that call before the CLIPOBJ's memory is reused.
struct ClipTable {
    std::mutex mutex;
    std::map<const CLIPOBJ*, std::vector<Batch>> paths;
};

ClipTable& Clips() {
    static ClipTable table;
    return table;
}

// The open figure's last batch, ready to take more points.
Batch* OpenBatch(EnginePath* p) {
    if (!p->figureOpen || p->batches.empty()) return nullptr;
    Batch& last = p->batches.back();
    // Enumeration may have marked this batch as the figure's end; since the figure is about to
    // grow, the mark is taken back.
    last.flags &= ~PD_ENDSUBPATH;
    return &last;
}

EnginePath* NewPath() {
    auto* p = new (std::nothrow) EnginePath;
    if (!p) return nullptr;
    p->fl = 0;
    p->cCurves = 0;
    ++livePaths;
    return p;
}

}  // namespace

PATHOBJ* EngCreatePath() {
    return NewPath();
}

void EngDeletePath(PATHOBJ* ppo) {
    if (!ppo) return;
    --livePaths;
    delete Of(ppo);
}

BOOL PATHOBJ_bMoveTo(PATHOBJ* ppo, POINTFIX ptfx) {
    if (!ppo) return FALSE;
    EnginePath* p = Of(ppo);
    // A move during an open figure ends that figure without closing it, so PD_CLOSEFIGURE is not
    // set.
    if (p->figureOpen && !p->batches.empty()) p->batches.back().flags |= PD_ENDSUBPATH;
    p->batches.push_back(Batch{PD_BEGINSUBPATH, {ptfx}});
    p->figureOpen = true;
    return TRUE;
}

BOOL PATHOBJ_bPolyLineTo(PATHOBJ* ppo, POINTFIX* pptfx, ULONG cptfx) {
    if (!ppo || (!pptfx && cptfx)) return FALSE;
    EnginePath* p = Of(ppo);
    Batch* last = OpenBatch(p);
    if (!last) return FALSE;
    // PD_BEZIERS applies to a whole batch, so lines after curves need a batch of their own.
    // push_back can move the batches, hence the pointer is taken again.
    if (last->flags & PD_BEZIERS) {
        p->batches.push_back(Batch{});
        last = &p->batches.back();
    }
    last->points.insert(last->points.end(), pptfx, pptfx + cptfx);
    p->cCurves += cptfx;
    return TRUE;
}

BOOL PATHOBJ_bPolyBezierTo(PATHOBJ* ppo, POINTFIX* pptfx, ULONG cptfx) {
    if (!ppo || (!pptfx && cptfx) || cptfx % 3 != 0) return FALSE;
    EnginePath* p = Of(ppo);
    Batch* last = OpenBatch(p);
    if (!last) return FALSE;
    // A batch with just the move point can become a curve batch: a move and one curve make 4
    // points in one batch. After lines, curves start a new batch instead.
    const bool onlyMove = (last->flags & PD_BEGINSUBPATH) && last->points.size() == 1;
    if (onlyMove) {
        last->flags |= PD_BEZIERS;
    } else if (!(last->flags & PD_BEZIERS)) {
        p->batches.push_back(Batch{PD_BEZIERS, {}});
        last = &p->batches.back();
    }
    last->points.insert(last->points.end(), pptfx, pptfx + cptfx);
    p->cCurves += cptfx / 3;
    p->fl |= PO_BEZIERS;
    return TRUE;
}

BOOL PATHOBJ_bCloseFigure(PATHOBJ* ppo) {
    if (!ppo) return FALSE;
    EnginePath* p = Of(ppo);
    if (!p->figureOpen || p->batches.empty()) return FALSE;
    p->batches.back().flags |= PD_ENDSUBPATH | PD_CLOSEFIGURE;
    p->figureOpen = false;
    return TRUE;
}

void PATHOBJ_vEnumStart(PATHOBJ* ppo) {
    if (!ppo) return;
    EnginePath* p = Of(ppo);
    p->next = 0;
    // A driver must see even an open figure as ended; OpenBatch removes the mark if more points
    // come.
    if (p->figureOpen && !p->batches.empty()) p->batches.back().flags |= PD_ENDSUBPATH;
}

BOOL PATHOBJ_bEnum(PATHOBJ* ppo, PATHDATA* ppd) {
    if (!ppo || !ppd) return FALSE;
    EnginePath* p = Of(ppo);
    if (p->next >= p->batches.size()) {
        *ppd = PATHDATA{0, 0, nullptr};
        return FALSE;
    }
    // The cursor moves before it is compared, so the last batch arrives together with FALSE. Three
    // batches answer TRUE, TRUE, FALSE, and the caller must use the data before testing the
    // result.
    Batch& b = p->batches[p->next++];
    // Needed when points were added after PATHOBJ_vEnumStart, which cleared the mark set there.
    if (p->next == p->batches.size() && p->figureOpen) b.flags |= PD_ENDSUBPATH;
    ppd->flags = b.flags;
    ppd->count = static_cast<ULONG>(b.points.size());
    ppd->pptfx = b.points.data();
    return p->next < p->batches.size() ? TRUE : FALSE;
}

void PATHOBJ_vGetBounds(PATHOBJ* ppo, RECTFX* prectfx) {
    if (!prectfx) return;
    *prectfx = RECTFX{0, 0, 0, 0};
    if (!ppo) return;
    // The first point seeds the box; starting from zeros would pull the origin into it. Bézier
    // control points count too, so the box can be larger than the drawn curve.
    bool first = true;
    for (const Batch& b : Of(ppo)->batches) {
        for (const POINTFIX& pt : b.points) {
            if (first) {
                *prectfx = RECTFX{pt.x, pt.y, pt.x, pt.y};
                first = false;
                continue;
            }
            prectfx->xLeft = std::min(prectfx->xLeft, pt.x);
            prectfx->yTop = std::min(prectfx->yTop, pt.y);
            prectfx->xRight = std::max(prectfx->xRight, pt.x);
            prectfx->yBottom = std::max(prectfx->yBottom, pt.y);
        }
    }
}

PATHOBJ* CLIPOBJ_ppoGetPath(CLIPOBJ* pco) {
    if (!pco || pco->iDComplexity == DC_TRIVIAL) return nullptr;
    if (pco->iDComplexity == DC_RECT) {
        EnginePath* p = NewPath();
        if (!p) return nullptr;
        const RECTL& r = pco->rclBounds;
        // FIX of a pixel coordinate; bounds beyond the 28.4 range are held at its ends.
        auto fix = [](LONG v) {
            // Widened to 64 bits before multiplying: 134217728 * 16 is 2147483648, one past the
            // 32-bit maximum, and is held at 2147483647.
            return static_cast<FIX>(std::clamp<int64_t>(int64_t{v} * 16, INT32_MIN, INT32_MAX));
        };
        // Four corners suffice, because the close flag supplies the edge back to the first.
        p->batches.push_back(Batch{PD_BEGINSUBPATH | PD_ENDSUBPATH | PD_CLOSEFIGURE,
                                   {{fix(r.left), fix(r.top)},
                                    {fix(r.right), fix(r.top)},
                                    {fix(r.right), fix(r.bottom)},
                                    {fix(r.left), fix(r.bottom)}}});
        return p;
    }
    ClipTable& t = Clips();
    // Held until the batches are copied, as SetClipPath may replace or erase them from another
    // thread.
    std::lock_guard<std::mutex> lock(t.mutex);
    auto it = t.paths.find(pco);
    if (it == t.paths.end()) return nullptr;
    EnginePath* p = NewPath();
    if (!p) return nullptr;
    p->batches = it->second;
    return p;
}

ULONG XFORMOBJ_iGetXform(XFORMOBJ* pxo, XFORML* pxform) {
    const XFORML identity{1, 0, 0, 1, 0, 0};
    const XFORML& m = pxo ? pxo->xform : identity;
    if (pxform) *pxform = m;
    // Tested from the most general kind down, so a matrix that both scales and moves answers
    // GX_SCALE. The comparisons are exact.
    if (m.eM12 != 0 || m.eM21 != 0) return GX_GENERAL;
    if (m.eM11 != 1 || m.eM22 != 1) return GX_SCALE;
    if (m.eDx != 0 || m.eDy != 0) return GX_OFFSET;
    return GX_IDENTITY;
}

BOOL XFORMOBJ_bApplyXform(XFORMOBJ* pxo, ULONG iMode, ULONG cPoints, LPVOID pvIn, LPVOID pvOut) {
    if ((iMode != XF_LTOL && iMode != XF_LTOFX) || cPoints == 0 || !pvIn || !pvOut) return FALSE;
    XFORML m{};
    XFORMOBJ_iGetXform(pxo, &m);
    // Applied before rounding, so 2.5 pixels become 40 sixteenths rather than 3 * 16 = 48.
    const double scale = iMode == XF_LTOFX ? 16.0 : 1.0;
    const auto* in = static_cast<const POINTL*>(pvIn);
    // Results are collected here first: a failure leaves pvOut untouched, and pvOut may be the
    // same buffer as pvIn.
    std::vector<POINTL> out(cPoints);
    for (ULONG i = 0; i < cPoints; ++i) {
        const double x = (in[i].x * double{m.eM11} + in[i].y * double{m.eM21} + m.eDx) * scale;
        const double y = (in[i].x * double{m.eM12} + in[i].y * double{m.eM22} + m.eDy) * scale;
        // Has to precede the conversion to LONG, which could not hold such values. The limit is
        // symmetric, so -2147483648 is refused as well.
        if (!std::isfinite(x) || !std::isfinite(y) || std::fabs(x) > 2147483647.0 ||
            std::fabs(y) > 2147483647.0)
            return FALSE;
        out[i] = POINTL{static_cast<LONG>(std::lround(x)), static_cast<LONG>(std::lround(y))};
    }
    std::copy(out.begin(), out.end(), static_cast<POINTL*>(pvOut));
    return TRUE;
}

namespace qz {

void SetClipPath(CLIPOBJ* pco, PATHOBJ* ppo) {
    if (!pco) return;
    ClipTable& t = Clips();
    std::lock_guard<std::mutex> lock(t.mutex);
    if (!ppo) {
        t.paths.erase(pco);
        return;
    }
    t.paths[pco] = Of(ppo)->batches;
}

BOOL AppendPathData(PATHOBJ* ppo, FLONG flags, const POINTFIX* points, ULONG count) {
    if (!ppo || (!points && count)) return FALSE;
    EnginePath* p = Of(ppo);
    p->batches.push_back(Batch{flags, std::vector<POINTFIX>(points, points + count)});
    // The flags are stored as given, so the batch is not open to the figure calls; a line or curve
    // after it needs a move first.
    p->figureOpen = false;
    if (flags & PD_BEZIERS) p->fl |= PO_BEZIERS;
    return TRUE;
}

long LivePathCount() {
    return livePaths.load();
}

}  // namespace qz
