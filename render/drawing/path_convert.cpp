/*
 * Turns a GDI path into drawer commands that stroke, fill or clip. ConvertPath leads: it readies
 * the page, sets the clip, classifies the path as ellipse, rectangle or general, sets pen and
 * brush, then draws by kind. That order matters, because the drawing commands use whatever clip
 * and attributes are in force. The clip in force is remembered in pdev->clip, so a repeated clip
 * is not sent again, and ResetClipCache must be called when that record no longer holds. Return
 * conventions differ: the drawer's Emit and Set...IfChanged calls give 0 for success, while most
 * functions here give 1.
 */
#include "render/drawing/path_convert.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <vector>

#include "platform/base/lasterror.h"
#include "platform/base/sysinfo.h"
#include "render/drawing/brush_colours.h"
#include "render/drawing/draw_convert.h"
#include "render/drawing/drawer.h"
#include "render/drawing/drawing_hooks.h"
#include "render/drawing/page_transform.h"
#include "render/encoder/gstate.h"
#include "render/settings/oem_pdev.h"
#include "render/settings/setting_items.h"
#include "render/settings/state_helpers.h"

namespace {

// The iSolidColor value GDI gives a brush that is not a solid colour; SelectBrush then asks for
// its realization.
constexpr ULONG kSolidColourNone = 0xFFFFFFFF;
constexpr uint32_t kSolidIndex = 6;
// The highest curve count one command can take, since the count is passed as 16 bits.
constexpr uint32_t kMaxBezierCurves = 0xFFFF;
constexpr uint32_t kBezierPiece = 21845;  // curves (65535 points)

PDL_DRAWER* DrawerOf(RENDER_PDEV* pdev) {
    return pdev ? pdev->drawing.drawer : nullptr;
}

// The first batch of the path, and whether it is the only one.
bool FirstSubPath(PATHOBJ* path, PATHDATA* pd, bool* only) {
    // PATHOBJ_bEnum returns whether more batches follow, so FALSE on the first call means this
    // batch is the whole path. An empty batch without flags counts as no sub-path.
    if (!path) return false;
    PATHOBJ_vEnumStart(path);
    *only = !PATHOBJ_bEnum(path, pd);
    return pd->count > 0 || pd->flags != 0;
}

// On true, pd holds the four corners and callers read pd->pptfx straight away; on false its points
// must not be relied on. A null path gives false.
bool OnlyClosedRectangle(PATHOBJ* path, PATHDATA* pd) {
    bool only = false;
    return FirstSubPath(path, pd, &only) && only &&
           IsClosedRectangle(pd->flags, pd->count, pd->pptfx);
}

// FIX values have four fraction bits, so the shift rounds down to the pixel: 31 gives 1 and -1
// gives -1. The 64-bit argument lets callers add 16 to a right or bottom edge without overflow.
LONG Pixel(int64_t fix) {
    return static_cast<LONG>(fix >> 4);
}

// A FIX value of a pixel coordinate, held at the 32-bit range.
LONG FixOf(LONG pixel) {
    return static_cast<LONG>(std::clamp<int64_t>(int64_t{pixel} * 16, INT32_MIN, INT32_MAX));
}

// True when r sticks out of b on at least one side; equal edges do not count.
bool Reaches(const RECTL& r, const RECTL& b) {
    return r.left < b.left || r.top < b.top || r.right > b.right || r.bottom > b.bottom;
}

bool Inside(const RECTL& inner, const RECTL& outer) {
    return inner.left >= outer.left && inner.top >= outer.top && inner.right <= outer.right &&
           inner.bottom <= outer.bottom;
}

bool SameRect(const RECTL& a, const RECTL& b) {
    return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

// The brush's pattern as the colour code reads it: the realized head as
// BRUSH_PATTERN, the rows, and for 4 and 8-bit patterns the translation
// entries as its palette.
std::vector<uint8_t> PatternOf(const REALIZED_BRUSH* rb, uint32_t bitsSize) {
    const uint32_t entries = rb->entryCount;
    // The block is zeroed and has room for 256 palette entries whatever the brush has, so a
    // palette of 16 entries is followed by 240 zero ones. Reading an entry by an 8-bit index
    // therefore stays inside the block.
    std::vector<uint8_t> block(sizeof(BRUSH_PATTERN) + bitsSize + 4u * 256, 0);
    BRUSH_PATTERN head{rb->width, rb->height, rb->format, rb->flags,
                       static_cast<uint32_t>(sizeof(BRUSH_PATTERN) + bitsSize)};
    std::memcpy(block.data(), &head, sizeof head);
    const auto* base = reinterpret_cast<const uint8_t*>(rb);
    // The rows lie directly behind the realized head; the entries are found through entryOffset,
    // which SelectPatternBrush has checked against the same row size.
    std::memcpy(block.data() + sizeof head, base + sizeof(REALIZED_BRUSH), bitsSize);
    std::memcpy(block.data() + sizeof head + bitsSize, base + rb->entryOffset,
                4u * std::min<uint32_t>(entries, 256));
    return block;
}

// Sends a hatch or pattern realization for the stroke (1) or fill (2) slot and returns 1 when its
// commands succeeded. Hatches and 1-bit patterns take two colours, a background first and then the
// marks; other depths go out as one colour pattern.
int SelectPatternBrush(RENDER_PDEV* pdev, int target, const POINTL* origin,
                       const REALIZED_BRUSH* rb, uint32_t ropPair) {
    const auto* entries =
        reinterpret_cast<const uint32_t*>(reinterpret_cast<const uint8_t*>(rb) + rb->entryOffset);
    const uint8_t slot = static_cast<uint8_t>(target);
    // For a hatch, entry 0 is the background and entry 1 the line colour. A 1-bit pattern has them
    // the other way round: entry 1 is the background and entry 0 the mask colour.
    if (rb->hatch < kSolidIndex) {
        if (rb->entryCount < 2) return 0;
        return SetBrushBackground(pdev, entries[0], slot, ropPair) == 1 &&
                       SetHatchBrush(pdev, entries[1], slot, rb->hatch, origin) == 1
                   ? 1
                   : 0;
    }
    const uint32_t bits = BitsOfPatternFormat(rb->format);
    if (bits == 0 || rb->width <= 0 || rb->height <= 0) return 0;
    // Rows are padded to 32 bits: a 10-pixel row at 1 bit takes (10 + 31) / 32 * 4 = 4 bytes, so 8
    // rows take 32.
    const uint32_t bitsSize =
        static_cast<uint32_t>((uint64_t{uint32_t(rb->width)} * bits + 31) / 32 * 4 * rb->height);
    // The entries must begin exactly where the rows end. A mismatch means width, height and format
    // do not describe this realization, and the copy in PatternOf would read the wrong bytes.
    if (rb->entryOffset != bitsSize + kRealizedBrushHead) return 0;
    std::vector<uint8_t> pattern = PatternOf(rb, bitsSize);
    const auto* bp = reinterpret_cast<const BRUSH_PATTERN*>(pattern.data());
    if (bits == 1) {
        if (rb->entryCount < 2) return 0;
        return SetBrushBackground(pdev, entries[1], slot, ropPair) == 1 &&
                       SetMaskBrush(pdev, entries[0], slot, bp, pattern.size(), origin) == 1
                   ? 1
                   : 0;
    }
    return SetColourPatternBrush(pdev, bp, pattern.size(), slot, origin) == 1 ? 1 : 0;
}

// The shaded stamp colour: an 8 x 8 mask pattern of the colour.
// The clip path as the cache keeps it.
bool CopyPath(PATHOBJ* path, std::vector<uint32_t>* records, std::vector<int32_t>* points) {
    // Flattens the path into two lists: flags and point count per batch in records, x and y per
    // point in points. CacheClipCopy compares these lists, and the size functions divide both
    // lengths by 2 to get batches and points.
    if (!path) return false;
    PATHOBJ_vEnumStart(path);
    PATHDATA pd{};
    bool more = true;
    while (more) {
        // The last batch is delivered together with a FALSE result, so it has to be handled before
        // the loop tests more.
        more = PATHOBJ_bEnum(path, &pd);
        if (pd.count == 0 && pd.flags == 0) continue;
        records->push_back(pd.flags);
        records->push_back(pd.count);
        for (ULONG i = 0; i < pd.count; ++i) {
            points->push_back(pd.pptfx[i].x);
            points->push_back(pd.pptfx[i].y);
        }
    }
    return true;
}

// One batch of a path: its move, its run of lines or Béziers, its close.
int EmitPathBatch(PDL_DRAWER* d, FLONG flags, uint32_t n, const POINTFIX* p, int* lines) {
    // The first point of a new sub-path is the move and is taken off the run. A Bézier batch of 4
    // points thus leaves 3, one curve; a batch without the begin flag continues from the point
    // reached before.
    if ((flags & PD_BEGINSUBPATH) && n > 0) {
        if (EmitMoveTo(d, p[0]) != 0) return 0;
        ++p;
        --n;
    }
    // A curve needs three points beyond the current one, so a remainder means a broken batch. By
    // then the move may already have been sent.
    if ((flags & PD_BEZIERS) && n % 3 != 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    if (n > 0) {
        // The two calls report success in opposite ways: EmitBezierRun returns 1, EmitLineRun
        // returns 0.
        if (flags & PD_BEZIERS ? !EmitBezierRun(d, n, p) : EmitLineRun(d, n, p) != 0) return 0;
        *lines = 1;
    }
    // The figure is closed only when both flags are set; a sub-path that ends without the close
    // flag stays open.
    if ((flags & PD_ENDSUBPATH) && (flags & PD_CLOSEFIGURE) && EmitClosePath(d) != 0) return 0;
    return 1;
}

// A stored record is three 32-bit words: flags, point count, and the offset of its points from the
// start of the block. A stored point is its x and y in FIX.
constexpr uint32_t kStoredRecord = 12;
constexpr uint32_t kStoredPoint = 8;

uint32_t ReadU32(const uint8_t* p) {
    uint32_t v;
    // Copied bytewise, so the block needs no particular alignment.
    std::memcpy(&v, p, sizeof v);
    return v;
}

// Whether the block holds the stored sub-path layout: the records fit, each
// record's points start where the previous ones ended and fit, and the
// points end the block. Nothing is read beyond `size`.
bool IsStoredLayout(const STORED_SUBPATHS& s) {
    // Bounding count by size / 12 also keeps the multiplication that gives the first point offset
    // from overflowing.
    if (!s.data || s.count == 0 || s.count > s.size / kStoredRecord) return false;
    const auto* bytes = static_cast<const uint8_t*>(s.data);
    uint32_t at = s.count * kStoredRecord;
    for (uint32_t i = 0; i < s.count; ++i) {
        const uint8_t* r = bytes + i * kStoredRecord;
        const uint32_t n = ReadU32(r + 4);
        // At this point at is not above size, so the subtraction cannot wrap, and dividing the
        // rest by 8 avoids overflow in n * 8. Two records of 4 and 3 points need offsets 24 and
        // 56, and the block must end at 80.
        if (ReadU32(r + 8) != at || n > (s.size - at) / kStoredPoint) return false;
        at += n * kStoredPoint;
    }
    return at == s.size;
}

// The stored sub-paths (of a checked layout) batch by batch.
template <class F>
bool ForEachStored(const STORED_SUBPATHS& s, F f) {
    // Offsets are used unchecked here, so IsStoredLayout must have accepted the block first. The
    // walk stops at the first batch for which f returns false.
    const auto* bytes = static_cast<const uint8_t*>(s.data);
    for (uint32_t i = 0; i < s.count; ++i) {
        const uint8_t* r = bytes + i * kStoredRecord;
        if (!f(ReadU32(r), ReadU32(r + 4), bytes + ReadU32(r + 8))) return false;
    }
    return true;
}

int EmitStoredPath(PDL_DRAWER* d, const STORED_SUBPATHS& s) {
    if (EmitInitPath(d) != 0 || !IsStoredLayout(s)) return 0;
    int lines = 0;
    std::vector<POINTFIX> batch;
    return ForEachStored(s,
                         [&](uint32_t flags, uint32_t n, const uint8_t* p) {
                             // The points are copied into one reused vector because EmitPathBatch
                             // reads them as POINTFIX, which the raw block bytes may not be
                             // aligned for.
                             batch.resize(n);
                             if (n) std::memcpy(batch.data(), p, size_t{n} * kStoredPoint);
                             return EmitPathBatch(d, flags, n, batch.data(), &lines) == 1;
                         })
               ? 1
               : 0;
}

// The copy becomes the cache unless it equals it: 0 empty, 1 equal, 2 cached.
int CacheClipCopy(RENDER_CLIP_CACHE& c, std::vector<uint32_t>&& records,
                  std::vector<int32_t>&& points) {
    const auto count = static_cast<uint32_t>(records.size() / 2);
    const uint32_t size = count * kStoredRecord + static_cast<uint32_t>(points.size() / 2) * 8;
    if (size == 0) return 0;
    // Equality counts only while a path is the clip in force. After a rectangle or a reset the
    // lists may still hold the same path, but the drawer no longer clips to it and it must be sent
    // again.
    if (c.state == CLIP_STATE_PATH && size == c.size && count == c.count && records == c.records &&
        points == c.points)
        return 1;
    // The state is left alone here; SetClipFromClipObject sets it once the clip path has really
    // been sent.
    c.records = std::move(records);
    c.points = std::move(points);
    c.size = size;
    c.count = count;
    return 2;
}

// Drops the copy after memory ran out. The caller still sends the path, and with a size of 0 in
// the cache the next non-empty path cannot compare equal, so it is sent too.
int ClipCopyFailed(RENDER_CLIP_CACHE& c) {
    c.records.clear();
    c.points.clear();
    c.size = c.count = 0;
    return 3;
}

// Combines two axes so that a applies first and b second. The result is built in a local array, so
// out may be a or b.
void Multiply(const float a[6], const float b[6], float out[6]) {
    const float r[6] = {a[0] * b[0] + a[1] * b[2],        a[0] * b[1] + a[1] * b[3],
                        a[2] * b[0] + a[3] * b[2],        a[2] * b[1] + a[3] * b[3],
                        a[4] * b[0] + a[5] * b[2] + b[4], a[4] * b[1] + a[5] * b[3] + b[5]};
    std::copy(r, r + 6, out);
}

}  // namespace

int32_t DeviceResolution(RENDER_PDEV* pdev) {
    // The setting is read as 16 bits signed; zero and negative values, including those above 32767
    // that wrap, fall back to 600.
    const int32_t r = static_cast<int16_t>(ReadSettingItem(pdev, 20, 600));
    return r < 1 ? 600 : r;
}

// Expects the four corners in order with a horizontal first side: (0,0), (160,0), (160,80), (0,80)
// passes. The same rectangle begun with its vertical side, or with its first point repeated as a
// fifth, gives 0 and is drawn as a general path.
int IsClosedRectangle(FLONG flags, ULONG count, const POINTFIX* p) {
    if (count != 4 || !p || (flags & PD_BEZIERS) || !(flags & PD_CLOSEFIGURE)) return 0;
    return p[0].y == p[1].y && p[1].x == p[2].x && p[2].y == p[3].y && p[3].x == p[0].x ? 1 : 0;
}

// Tells whether the pen allows an ellipse or rectangle command instead of a general path. Dashes
// rule it out. A geometric pen passes only for a rectangle under an identity transform, because
// only DrawGeneralPath brings the pen's transform into the axis.
int IsPlainLine(const LINEATTRS* line, XFORMOBJ* xform, int kind) {
    if (!line) return 1;
    if (line->cstyle && line->pstyle) return 0;
    if (line->fl & LA_GEOMETRIC)
        return kind == PATH_KIND_RECTANGLE && XFORMOBJ_iGetXform(xform, nullptr) == GX_IDENTITY ? 1
                                                                                                : 0;
    return 1;
}

// True when a rectangular clip can be replaced by cutting the filled rectangle itself. SetPathClip
// drops the clip on this answer and DrawRectanglePath does the cutting, so both must pass the same
// pixel rectangle; if they disagreed, the fill would run past the clip. A rectangle within the
// bounds gives 0, as there is nothing to cut.
int IsRectClipReducible(PATHOBJ* path, const CLIPOBJ* clip, const RECTL* rect) {
    if (!clip || clip->iDComplexity != DC_RECT || !rect || !Reaches(*rect, clip->rclBounds))
        return 0;
    PATHDATA pd{};
    return !path || OnlyClosedRectangle(path, &pd) ? 1 : 0;
}

// The ellipse flag is tested before the points. For a pure fill the pen does not matter; when
// stroking, a pen that IsPlainLine refuses sends even a perfect ellipse or rectangle down the
// general route.
int ClassifyPath(PATHOBJ* path, const LINEATTRS* line, XFORMOBJ* xform, int mode) {
    if (path && (path->fl & PO_ELLIPSE) &&
        (mode == PATH_FILL || IsPlainLine(line, xform, PATH_KIND_ELLIPSE)))
        return PATH_KIND_ELLIPSE;
    PATHDATA pd{};
    if (OnlyClosedRectangle(path, &pd) &&
        (mode == PATH_FILL || IsPlainLine(line, xform, PATH_KIND_RECTANGLE)))
        return PATH_KIND_RECTANGLE;
    return PATH_KIND_GENERAL;
}

// Joins other than round and bevel become 1; the drawer's 0 for success is turned into 1.
int SetGdiLineJoin(PDL_DRAWER* d, ULONG join) {
    const int32_t j = join == JOIN_ROUND ? 2 : join == JOIN_BEVEL ? 3 : 1;
    return SetLineJoinIfChanged(d, j) == 0 ? 1 : 0;
}

int SetGdiLineCap(PDL_DRAWER* d, ULONG cap) {
    const int32_t c = cap == ENDCAP_ROUND ? 2 : cap == ENDCAP_SQUARE ? 3 : 1;
    return SetLineCapIfChanged(d, c) == 0 ? 1 : 0;
}

int SetFloatDash(PDL_DRAWER* d, ULONG n, const float* lengths, float state, FLONG flags) {
    // No lengths means a solid line, which also replaces a dash left by an earlier pen.
    if (!n || !lengths) return SetLineTypeIfChanged(d, 1, 0, 0, nullptr) == 0 ? 1 : 0;
    // The command carries at most 255 lengths.
    if (n > 255) return 0;
    if (!(flags & LA_STARTGAP))
        return SetLineTypeIfChanged(d, 6, state, static_cast<int32_t>(n), lengths) == 0 ? 1 : 0;
    // The command's pattern begins with a dash. For a pen that starts with a gap, the last length
    // moves to the front and the offset skips it: gap 3, dash 5 at state 0 becomes {5, 3} at
    // offset 5, so drawing begins in the gap of 3.
    std::vector<float> rotated(n);
    rotated[0] = lengths[n - 1];
    std::copy(lengths, lengths + n - 1, rotated.begin() + 1);
    return SetLineTypeIfChanged(d, 6, state + lengths[n - 1], static_cast<int32_t>(n),
                                rotated.data()) == 0
               ? 1
               : 0;
}

int SetIntDash(PDL_DRAWER* d, ULONG n, const int32_t* lengths, int32_t state, FLONG flags,
               int32_t scale) {
    if (!n || !lengths) return SetLineTypeIfChangedI(d, 1, 0, 0, nullptr) == 0 ? 1 : 0;
    if (n > 255) return 0;
    // Lengths are multiplied in 64 bits and held at the 32-bit range, so a huge style length
    // cannot wrap to a negative one.
    std::vector<int32_t> scaled(n);
    for (ULONG i = 0; i < n; ++i)
        scaled[i] = static_cast<int32_t>(
            std::clamp<int64_t>(int64_t{lengths[i]} * scale, INT32_MIN, INT32_MAX));
    if (!(flags & LA_STARTGAP))
        return SetLineTypeIfChangedI(d, 6, state, static_cast<int32_t>(n), scaled.data()) == 0 ? 1
                                                                                               : 0;
    std::vector<int32_t> rotated(n);
    rotated[0] = scaled[n - 1];
    std::copy(scaled.begin(), scaled.end() - 1, rotated.begin() + 1);
    const auto offset = static_cast<int32_t>(
        std::clamp<int64_t>(int64_t{state} + scaled[n - 1], INT32_MIN, INT32_MAX));
    return SetLineTypeIfChangedI(d, 6, offset, static_cast<int32_t>(n), rotated.data()) == 0 ? 1
                                                                                             : 0;
}

// Sends the pen to the drawer. LA_GEOMETRIC decides which member of the width, style and state
// unions is valid: floats for a geometric pen, integers for a cosmetic one. Join, cap and miter
// limit are sent only for geometric pens.
int ApplyLineAttributes(RENDER_PDEV* pdev, const LINEATTRS* line) {
    PDL_DRAWER* d = DrawerOf(pdev);
    if (!d || !line) return 0;
    // A count without an array is treated as no style at all.
    const ULONG n = line->pstyle ? line->cstyle : 0;
    if (line->fl & LA_GEOMETRIC) {
        if (!SetGdiLineJoin(d, line->iJoin) || !SetGdiLineCap(d, line->iEndCap)) return 0;
        // A miter limit below 1 has no meaning, as a miter is at least as long as the line is
        // wide.
        const float miter = line->eMiterLimit < 1.0f ? 1.0f : line->eMiterLimit;
        if (SetMiterLimitIfChanged(d, miter) != 0) return 0;
        if (SetLineWidthIfChanged(d, line->elWidth.e) != 0) return 0;
        std::vector<float> lengths(n);
        for (ULONG i = 0; i < n; ++i) lengths[i] = line->pstyle[i].e;
        return SetFloatDash(d, n, n ? lengths.data() : nullptr, line->elStyleState.e, line->fl);
    }
    if (SetLineWidthIfChanged(d, static_cast<float>(line->elWidth.l)) != 0) return 0;
    // The alternate style lights every other pixel, so its lengths stay at scale 1 and the pen's
    // own style array is not read.
    if (line->fl & LA_ALTERNATE) {
        const int32_t dots[2] = {1, 1};
        return SetIntDash(d, 2, dots, line->elStyleState.l, line->fl, 1);
    }
    const int32_t r = DeviceResolution(pdev);
    const int32_t item = static_cast<uint8_t>(ReadSettingItem(pdev, 467, 0));
    // Values outside 1 to 24 count as 24. The unit is given for 600 dpi and scaled to the device:
    // 24 at 1200 dpi makes 48, so a style length of 3 becomes 144 pixels.
    const int32_t v = item >= 1 && item <= 24 ? item : 24;
    std::vector<int32_t> lengths(n);
    for (ULONG i = 0; i < n; ++i) lengths[i] = line->pstyle[i].l;
    return SetIntDash(d, n, n ? lengths.data() : nullptr, line->elStyleState.l, line->fl,
                      v * r / 600);
}

// Selects a brush for target 1 (stroke) or 2 (fill); 0 means it could not be realized or sent.
// Without rop4 the drawer's raster mode is left as it is, and a plain pattern copy is assumed for
// the pattern commands.
int SelectBrush(RENDER_PDEV* pdev, int target, const POINTL* origin, BRUSHOBJ* brush,
                const ROP4* rop4) {
    PDL_DRAWER* d = DrawerOf(pdev);
    if (!brush || !d) return 0;
    const REALIZED_BRUSH* rb = nullptr;
    uint32_t index = kSolidIndex;
    if (brush->iSolidColor == kSolidColourNone) {
        rb = static_cast<const REALIZED_BRUSH*>(BRUSHOBJ_pvGetRbrush(brush));
        if (!rb) return 0;
        index = rb->hatch;
    }
    const uint32_t ropPair = Rop4ToRop2Pair(rop4 ? *rop4 : 0xF0F0);
    if (rop4 && SetRopModeIfChanged(d, 1, static_cast<int32_t>(ropPair & 0xFF)) != 0) return 0;
    if (index == kSolidIndex && !rb) {
        const uint32_t colour = brush->iSolidColor;
        if (IsLayerDrawingActive(pdev) && IsStampColourSwapped(pdev)) {
            // The colour goes through the page's colour detection; the shaded
            // pattern carries it as it is.
            const uint32_t swapped = SwapRedBlue(colour);
            uint8_t code = 0, bytes[3] = {};
            if (!ConvertSolidColour(pdev, swapped, &code, bytes)) return 0;
            return SetShadedColorPattern(d, 3, swapped) == 0 ? 1 : 0;
        }
        uint8_t code = 0, bytes[3] = {};
        if (!ConvertSolidColour(pdev, colour & 0xFFFFFF, &code, bytes)) return 0;
        return SetSolidColorIfChanged(d, 1, static_cast<uint8_t>(target), code, bytes) == 0 ? 1 : 0;
    }
    // A realization is a hatch (0-5) or a pattern: its bits were kept for
    // every index of 6 and above (GDI realizes pattern brushes with 6), so 6
    // reads as solid only for a brush that has no realization.
    if (!rb) return 0;
    // The pattern commands go out beside the drawer's cache: the next solid
    // colour must be sent again.
    const int r = SelectPatternBrush(pdev, target, origin, rb, ropPair);
    // Done after a failure too, since the background colour may have gone out before the hatch or
    // mask was refused.
    ResetGStateMarkers(d->state);
    return r;
}

// Sends the attributes the mode needs: pen and stroke brush unless filling, fill brush and fill
// rule unless stroking. For PATH_STROKE the fill brush and options are not looked at; PATH_FILL
// ignores the pen.
int SetupPathAttributes(RENDER_PDEV* pdev, BRUSHOBJ* strokeBrush, const LINEATTRS* line,
                        BRUSHOBJ* fillBrush, const POINTL* brushOrigin, MIX mix, FLONG fillOptions,
                        int mode) {
    if (mode != PATH_FILL && !ApplyLineAttributes(pdev, line)) return 0;
    const ROP4 rop4 = Rop2PairToRop4(mix);
    if (mode != PATH_FILL) {
        if (!SelectBrush(pdev, 1, brushOrigin, strokeBrush, &rop4)) return 0;
        if (mode == PATH_STROKE) return 1;
    }
    if (!SelectBrush(pdev, 2, brushOrigin, fillBrush, &rop4)) return 0;
    // 1 is GDI's alternate rule and 2 its winding rule. Other values fail the whole path, because
    // there is no rule to fill it by.
    const int32_t fill = fillOptions == 1 ? 1 : fillOptions == 2 ? 2 : 0;
    if (fill == 0) return 0;
    return SetFillModeIfChanged(DrawerOf(pdev), fill) == 0 ? 1 : 0;
}

// Sends count / 3 curves, split when they exceed one command. With 70000 curves a piece of 21845
// goes first and the remaining 48155 fit a single command. No curves is a success.
int EmitBezierRun(PDL_DRAWER* d, uint32_t count, const POINTFIX* points) {
    if (!d || (count && !points)) return 0;
    uint32_t curves = count / 3;
    const auto* p = reinterpret_cast<const int32_t*>(points);
    while (curves > kMaxBezierCurves) {
        if (EmitAddBezierPath(d, kBezierPiece, p) != 0) return 0;
        // Three points of two coordinates make six integers per curve.
        p += 6u * kBezierPiece;
        curves -= kBezierPiece;
    }
    if (curves && EmitAddBezierPath(d, static_cast<uint16_t>(curves), p) != 0) return 0;
    return 1;
}

// Starts a new path in the drawer and adds the batches; drawing it is left to the caller.
// linesSent is a yes or no rather than a count, and is written only on success.
int EmitPathData(PDL_DRAWER* d, PATHOBJ* path, int* linesSent, int) {
    if (EmitInitPath(d) != 0) return 0;
    if (!path) return 0;
    int lines = 0;
    PATHOBJ_vEnumStart(path);
    PATHDATA pd{};
    bool more = true;
    while (more) {
        more = PATHOBJ_bEnum(path, &pd);
        if (!EmitPathBatch(d, pd.flags, pd.count, pd.pptfx, &lines)) return 0;
    }
    if (linesSent) *linesSent = lines;
    return 1;
}

int DrawRectangleWithMode(PDL_DRAWER* d, int mode, const RECTL& fixRect) {
    return SetDrawModeIfChanged(d, mode) == 0 && EmitRectangleFix(d, fixRect) == 0 ? 1 : 0;
}

int DrawPathWithMode(PDL_DRAWER* d, int mode) {
    return SetDrawModeIfChanged(d, mode) == 0 && EmitDrawPath(d) == 0 ? 1 : 0;
}

// Takes bounds in FIX and sends centre and radii in pixels: 0 to 160 by 0 to 80 gives centre (5,
// 2.5), radii 5 and 2.5, over the full 360 degrees. Without a positive width and height there is
// no arc, so the bounds go out as a rectangle, still in FIX.
int DrawEllipseBounds(PDL_DRAWER* d, int mode, const RECTFX& b) {
    const float x0 = b.xLeft / 16.0f, y0 = b.yTop / 16.0f;
    const float rx = (b.xRight / 16.0f - x0) / 2, ry = (b.yBottom / 16.0f - y0) / 2;
    if (rx > 0 && ry > 0) {
        const float arc[6] = {x0 + rx, y0 + ry, rx, ry, 0, 360};
        return SetDrawModeIfChanged(d, mode) == 0 && EmitDrawEllipseArc(d, arc) == 0 ? 1 : 0;
    }
    return DrawRectangleWithMode(d, mode, RECTL{b.xLeft, b.yTop, b.xRight, b.yBottom});
}

int DrawEllipsePath(RENDER_PDEV* pdev, PATHOBJ* path, int mode) {
    if (mode < PATH_STROKE || mode > PATH_STROKE_AND_FILL || !path) return 0;
    RECTFX b{};
    PATHOBJ_vGetBounds(path, &b);
    return DrawEllipseBounds(DrawerOf(pdev), mode, b);
}

int DrawRectanglePath(RENDER_PDEV* pdev, PATHOBJ* path, CLIPOBJ* clip, int mode) {
    if (mode < PATH_STROKE || mode > PATH_STROKE_AND_FILL || !path) return 0;
    RECTFX b{};
    PATHOBJ_vGetBounds(path, &b);
    // Adding 16 makes the right and bottom edges exclusive: an edge at FIX 160 lies in pixel 10
    // and gives 11. SetPathClip computes the same rectangle.
    const RECTL pixels{Pixel(b.xLeft), Pixel(b.yTop), Pixel(int64_t{b.xRight} + 16),
                       Pixel(int64_t{b.yBottom} + 16)};
    PATHDATA pd{};
    if (!OnlyClosedRectangle(path, &pd)) return 0;
    const POINTFIX* p = pd.pptfx;
    // Corners 1 and 3 are opposite, so their minimum and maximum give an ordered rectangle
    // whichever way the path runs.
    RECTL f{std::min(p[3].x, p[1].x), std::min(p[1].y, p[3].y), std::max(p[3].x, p[1].x),
            std::max(p[1].y, p[3].y)};
    // A rectangle shrunk to a point gets one FIX unit, a sixteenth of a pixel, each way so that it
    // still has an extent. One with a single zero side is left as it is.
    if (f.left == f.right && f.top == f.bottom) {
        f.right = f.left + 1;
        f.bottom = f.top + 1;
    }
    // Only a fill may be cut: cutting an outline would draw its sides along the clip's edge.
    // Pixels 0 to 100 under a clip of 20 to 60 become FIX 320 to 960.
    if (mode == PATH_FILL && IsRectClipReducible(path, clip, &pixels)) {
        const RECTL& c = clip->rclBounds;
        f = RECTL{std::max(f.left, FixOf(c.left)), std::max(f.top, FixOf(c.top)),
                  std::min(f.right, FixOf(c.right)), std::min(f.bottom, FixOf(c.bottom))};
        // Wholly outside the clip: nothing to draw.
        if (f.left >= f.right || f.top >= f.bottom) return 1;
    }
    return DrawRectangleWithMode(DrawerOf(pdev), mode, f);
}

// Draws a path that has no shape command of its own. A geometric pen is measured in world units,
// so when stroking, the transform is multiplied into the current axis and the old axis is put back
// afterwards.
int DrawGeneralPath(RENDER_PDEV* pdev, PATHOBJ* path, const LINEATTRS* line, XFORMOBJ* xform,
                    int mode) {
    if (mode < PATH_STROKE || mode > PATH_STROKE_AND_FILL) return 0;
    PDL_DRAWER* d = DrawerOf(pdev);
    // The points are sent before the axis changes, because GDI delivers them already in device
    // coordinates.
    if (!EmitPathData(d, path, nullptr, mode)) return 0;
    if (mode == PATH_FILL) {
        DrawPathWithMode(d, PATH_FILL);
        return 1;
    }
    bool changed = false;
    float saved[6] = {};
    if (line && (line->fl & LA_GEOMETRIC)) {
        if (GetCurrentAxis(d, saved) != 0) return 0;
        XFORML m{};
        const ULONG kind = XFORMOBJ_iGetXform(xform, &m);
        if (kind != GX_IDENTITY) {
            // For a pure scale only the two diagonal factors are taken. A scale of 2 over a saved
            // axis {1, 0, 0, 1, 30, 40} gives {2, 0, 0, 2, 30, 40}.
            const float t[6] = {
                m.eM11, kind == GX_SCALE ? 0 : m.eM12, kind == GX_SCALE ? 0 : m.eM21,
                m.eM22, kind == GX_SCALE ? 0 : m.eDx,  kind == GX_SCALE ? 0 : m.eDy};
            float combined[6];
            Multiply(t, saved, combined);
            const PAGE_AXIS axis{combined[0], combined[1], combined[2],
                                 combined[3], combined[4], combined[5]};
            DrawingSetPageAxis(pdev, &axis);
            changed = true;
        }
    }
    const int r = DrawPathWithMode(d, mode);
    // The axis is restored whether or not drawing succeeded, or later objects would be drawn with
    // this pen's transform.
    if (changed) {
        const PAGE_AXIS axis{saved[0], saved[1], saved[2], saved[3], saved[4], saved[5]};
        DrawingSetPageAxis(pdev, &axis);
    }
    return r;
}

void ResetClipCache(RENDER_PDEV* pdev) {
    if (!pdev) return;
    RENDER_CLIP_CACHE& c = pdev->clip;
    // With the state unknown, the next SetClipFromClipObject starts with an EmitInitClip instead
    // of relying on what was sent before.
    c.state = CLIP_STATE_UNKNOWN;
    c.rect = RECTL{};
    c.records.clear();
    c.records.shrink_to_fit();
    c.points.clear();
    c.points.shrink_to_fit();
    c.size = 0;
    c.count = 0;
}

// Gives the bytes the path takes in the stored layout, 12 per batch and 8 per point: one batch of
// 4 points takes 44. A null path gives 0.
uint32_t ComputePathSize(PATHOBJ* path, uint32_t* count) {
    std::vector<uint32_t> records;
    std::vector<int32_t> points;
    CopyPath(path, &records, &points);
    const auto n = static_cast<uint32_t>(records.size() / 2);
    if (count) *count = n;
    return n * 12 + static_cast<uint32_t>(points.size() / 2) * 8;
}

int CompareAndCacheClipPath(RENDER_PDEV* pdev, PATHOBJ* path) {
    RENDER_CLIP_CACHE& c = pdev->clip;
    try {
        // The copy is built in locals first, so the cached path stays whole until the comparison
        // is done.
        std::vector<uint32_t> records;
        std::vector<int32_t> points;
        CopyPath(path, &records, &points);
        return CacheClipCopy(c, std::move(records), std::move(points));
    } catch (const std::bad_alloc&) {
        return ClipCopyFailed(c);
    }
}

int CompareAndCacheClipPath(RENDER_PDEV* pdev, const STORED_SUBPATHS& stored) {
    // A block of the wrong layout counts like an empty path: the cache is untouched and the clip
    // call fails.
    if (!IsStoredLayout(stored)) return 0;
    RENDER_CLIP_CACHE& c = pdev->clip;
    try {
        std::vector<uint32_t> records;
        std::vector<int32_t> points;
        ForEachStored(stored, [&](uint32_t flags, uint32_t n, const uint8_t* p) {
            records.push_back(flags);
            records.push_back(n);
            for (uint32_t i = 0; i < 2 * n; ++i)
                points.push_back(static_cast<int32_t>(ReadU32(p + 4 * i)));
            return true;
        });
        return CacheClipCopy(c, std::move(records), std::move(points));
    } catch (const std::bad_alloc&) {
        return ClipCopyFailed(c);
    }
}

// Stores the path in one movable global block that IsStoredLayout accepts: records first, then the
// points. On 4 the caller owns the block and must lock it to read it. An empty path gives 0 and
// too little memory gives 3, both without a block.
int CopyPathToBuffer(PATHOBJ* path, HGLOBAL* block, uint32_t* size, uint32_t* count) {
    if (!block || !size || !count) return 4;
    *block = nullptr;
    *size = *count = 0;
    std::vector<uint32_t> records;
    std::vector<int32_t> points;
    try {
        CopyPath(path, &records, &points);
    } catch (const std::bad_alloc&) {
        return 3;
    }
    const uint64_t n = records.size() / 2;
    // Summed in 64 bits so that a path too large for the 32-bit size is noticed rather than cut
    // short.
    const uint64_t total = n * kStoredRecord + uint64_t{points.size()} / 2 * kStoredPoint;
    if (total == 0) return 0;
    if (total > UINT32_MAX) return 3;
    HGLOBAL memory = GlobalAlloc(GMEM_MOVEABLE, static_cast<SIZE_T>(total));
    auto* bytes = memory ? static_cast<uint8_t*>(GlobalLock(memory)) : nullptr;
    if (!bytes) {
        if (memory) GlobalFree(memory);
        return 3;
    }
    // Offsets count from the start of the block, so the first record's points begin right after
    // the last record.
    auto at = static_cast<uint32_t>(n * kStoredRecord);
    for (uint64_t i = 0; i < n; ++i) {
        const uint32_t r[3] = {records[2 * i], records[2 * i + 1], at};
        std::memcpy(bytes + i * kStoredRecord, r, sizeof r);
        at += r[1] * kStoredPoint;
    }
    if (!points.empty())
        std::memcpy(bytes + n * kStoredRecord, points.data(), points.size() * sizeof(int32_t));
    GlobalUnlock(memory);
    *block = memory;
    *size = static_cast<uint32_t>(total);
    *count = static_cast<uint32_t>(n);
    return 4;
}

int SetDrawerClip(RENDER_PDEV* pdev, CLIPOBJ* clip, const RECTL* rect) {
    return SetClipFromClipObject(pdev, clip, rect, nullptr);
}

// Brings the drawer's clip to the given one with as few commands as it can, going by the cached
// state. When stored is given, its sub-paths are used in place of the clip object's path. Returns
// 1 when the clip is in force.
int SetClipFromClipObject(RENDER_PDEV* pdev, CLIPOBJ* clip, const RECTL* rect,
                          const STORED_SUBPATHS* stored) {
    PDL_DRAWER* d = DrawerOf(pdev);
    if (!d) return 0;
    RENDER_CLIP_CACHE& c = pdev->clip;
    if (c.state == CLIP_STATE_UNKNOWN) {
        if (EmitInitClip(d) != 0) return 0;
        c.state = CLIP_STATE_NONE;
    }
    const bool trivial = !clip || clip->iDComplexity == DC_TRIVIAL;
    // A rectangular clip that holds the whole drawing cannot cut it, so it is treated as no clip.
    // Without rect this shortcut is not taken.
    if (trivial || (clip->iDComplexity == DC_RECT && rect && Inside(*rect, clip->rclBounds))) {
        if (c.state != CLIP_STATE_NONE) {
            const int r = EmitInitClip(d);
            if (!trivial && r != 0) return 0;
            c.state = CLIP_STATE_NONE;
        }
        return 1;
    }
    if (clip->iDComplexity == DC_RECT) {
        const RECTL& b = clip->rclBounds;
        if (c.state == CLIP_STATE_RECT && SameRect(b, c.rect)) return 1;
        // A rectangle inside the one in force is set directly, while one that reaches beyond it
        // needs a fresh clip first. After 0 to 100, a clip of 20 to 60 needs no reset, but going
        // back to 0 to 100 does.
        if (c.state == CLIP_STATE_RECT && !Inside(b, c.rect)) {
            EmitInitClip(d);
            c.state = CLIP_STATE_NONE;
        } else if (c.state == CLIP_STATE_PATH) {
            if (EmitInitClip(d) != 0) return 0;
            c.state = CLIP_STATE_NONE;
        }
        const RECTL ordered{std::min(b.left, b.right), std::min(b.top, b.bottom),
                            std::max(b.left, b.right), std::max(b.top, b.bottom)};
        if (SetRectangleClip(d, ordered) != 0) return 0;
        c.rect = ordered;
        c.state = CLIP_STATE_RECT;
        return 1;
    }
    if (clip->iDComplexity != DC_COMPLEX) return 0;
    PATHOBJ* path = stored ? nullptr : CLIPOBJ_ppoGetPath(clip);
    const int cached = stored ? CompareAndCacheClipPath(pdev, *stored)
                       : path ? CompareAndCacheClipPath(pdev, path)
                              : 0;
    int result = 0;
    // 1 means the same path is already in force and nothing is sent; 2 and 3 send it; 0, an empty
    // or unusable path, fails.
    if (cached == 1) {
        result = 1;
    } else if (cached == 2 || cached == 3) {
        bool ok = true;
        if (c.state != CLIP_STATE_NONE) {
            ok = EmitInitClip(d) == 0 || cached == 3;
            // Cleared before the path is sent, so that a failure on the way leaves no record of a
            // path clip that is not there.
            c.state = CLIP_STATE_NONE;
        }
        // The copy just cached holds the same figures as the path.
        const int sent =
            ok && (stored ? EmitStoredPath(d, *stored) : EmitPathData(d, path, nullptr, PATH_FILL));
        if (sent && SetDrawModeIfChanged(d, 2) == 0 && EmitClipPath(d) == 0) {
            c.state = CLIP_STATE_PATH;
            result = 1;
        }
    }
    // The path from CLIPOBJ_ppoGetPath belongs to the caller. It is deleted only here, after
    // EmitPathData has read it, so a return added in between would leak it.
    EngDeletePath(path);
    return result;
}

int SetPathClip(RENDER_PDEV* pdev, PATHOBJ* path, CLIPOBJ* clip, int mode) {
    RECTFX b{};
    PATHOBJ_vGetBounds(path, &b);
    RECTL rect{Pixel(b.xLeft), Pixel(b.yTop), Pixel(int64_t{b.xRight} + 16),
               Pixel(int64_t{b.yBottom} + 16)};
    if (IsLayerClipFixed(pdev)) return 1;
    // No rectangle is passed, so a rectangular clip is sent even when it would hold the whole
    // path.
    if (IsLayerDrawingActive(pdev)) return SetDrawerClip(pdev, clip, nullptr);
    // Dropping the clip here relies on DrawRectanglePath to cut the fill to the same bounds.
    if (mode == PATH_FILL && IsRectClipReducible(path, clip, &rect)) clip = nullptr;
    return SetDrawerClip(pdev, clip, &rect);
}

BOOL ConvertPath(SURFOBJ* surface, PATHOBJ* path, CLIPOBJ* clip, XFORMOBJ* xform,
                 BRUSHOBJ* strokeBrush, LINEATTRS* line, BRUSHOBJ* fillBrush, POINTL* brushOrigin,
                 MIX mix, FLONG fillOptions, int mode) {
    RENDER_PDEV* pdev = GetRenderPdev(surface);
    if (!IsValidRenderPdev(pdev) || !pdev->drawing.drawer) return FALSE;
    if (pdev->optionWord & kPdevJobFailed) return FALSE;
    // Past the page limit the call reports success without drawing, so GDI does not treat the
    // dropped object as an error.
    if (pdev->optionWord & kPdevPageLimit) return TRUE;
    // Page content and waiting bands go out first, so that the path lands on top of what was drawn
    // before it.
    if (DrawingEnsurePageContent(pdev) == -1 || EmitPendingBands(pdev) != 0) return FALSE;
    if (!SetPathClip(pdev, path, clip, mode)) return FALSE;
    const int kind = ClassifyPath(path, line, xform, mode);
    LINEATTRS rounded{};
    const LINEATTRS* used = line;
    if (kind == PATH_KIND_RECTANGLE && mode != PATH_FILL && line) {
        PATHDATA pd{};
        OnlyClosedRectangle(path, &pd);
        // When corners 1 and 3 coincide, the rectangle is a single point. It is stroked with a
        // round join, set on a copy so that the caller's LINEATTRS stays unchanged.
        if (pd.pptfx[3].x == pd.pptfx[1].x && pd.pptfx[3].y == pd.pptfx[1].y) {
            rounded = *line;
            rounded.iJoin = JOIN_ROUND;
            used = &rounded;
        }
    }
    if (!SetupPathAttributes(pdev, strokeBrush, used, fillBrush, brushOrigin, mix, fillOptions,
                             mode))
        return FALSE;
    int r;
    if (kind == PATH_KIND_ELLIPSE)
        r = DrawEllipsePath(pdev, path, mode);
    else if (kind == PATH_KIND_RECTANGLE)
        r = DrawRectanglePath(pdev, path, clip, mode);
    else
        r = DrawGeneralPath(pdev, path, line, xform, mode);
    return r == 1 ? TRUE : FALSE;
}
