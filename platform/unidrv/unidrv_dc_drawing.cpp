// The drawing of a printer DC as the Unidrv core hands it to the rendering
// plug-in's DDI hooks: paths to DrvStrokePath / DrvFillPath /
// DrvStrokeAndFillPath, text to DrvTextOut, bitmaps to DrvBitBlt or
// DrvStretchBlt, each with the engine's objects (PATHOBJ, BRUSHOBJ,
// LINEATTRS, FONTOBJ, STROBJ, SURFOBJ, XLATEOBJ).
#include <algorithm>
#include <cmath>
#include <cstring>

#include "platform/gdi/ddi_objects.h"
#include "platform/gdi/ddi_paths.h"
#include "platform/gdi/ddi_text.h"
#include "platform/unidrv/unidrv_core.h"

namespace qz::unidrv {
namespace {

// The close bit is combined with a line or curve value, so a type is compared only after masking
// it off: 0x03 is a line that also closes its figure.
constexpr BYTE kMoveTo = 0x06, kLineTo = 0x02, kBezierTo = 0x04, kClose = 0x01;
constexpr FLONG kAlternate = 1, kWinding = 2;  // FP_ALTERNATEMODE, FP_WINDINGMODE

// A COLORREF (0x00BBGGRR) as the device's colour (0x00RRGGBB).
ULONG DeviceColour(DWORD colour) {
    // Red and blue change places, green stays and the top byte is dropped: 0x00332211 becomes
    // 0x00112233.
    return ((colour & 0xFF) << 16) | (colour & 0xFF00) | ((colour >> 16) & 0xFF);
}

// The drawing's figures as an engine path; null when a figure does not
// start with a move or a curve lacks its points.
PATHOBJ* EnginePath(const PrinterDrawing& d) {
    PATHOBJ* path = EngCreatePath();
    // An empty point list counts as a failure, and a first point that is not a move stops the loop
    // before it starts. Either way the path is freed below.
    bool ok = !d.points.empty() && (d.points.front().type & ~kClose) == kMoveTo;
    for (size_t i = 0; ok && i < d.points.size(); ++i) {
        const PrinterDrawing::Point& p = d.points[i];
        const BYTE kind = p.type & ~kClose;
        BYTE last = p.type;
        if (kind == kMoveTo) {
            ok = PATHOBJ_bMoveTo(path, POINTFIX{p.x, p.y});
        } else if (kind == kLineTo) {
            POINTFIX to{p.x, p.y};
            ok = PATHOBJ_bPolyLineTo(path, &to, 1);
        } else if (kind == kBezierTo && i + 2 < d.points.size()) {
            // A curve uses three consecutive entries, two control points and the end point, which
            // is why i + 2 must still be a valid index. Adding 2 here and 1 in the loop header
            // moves on to the next segment, and the close bit is taken from the third entry, where
            // the curve ends.
            POINTFIX curve[3] = {{p.x, p.y},
                                 {d.points[i + 1].x, d.points[i + 1].y},
                                 {d.points[i + 2].x, d.points[i + 2].y}};
            ok = PATHOBJ_bPolyBezierTo(path, curve, 3);
            i += 2;
            last = d.points[i].type;
        } else {
            ok = false;
        }
        if (ok && (last & kClose)) ok = PATHOBJ_bCloseFigure(path);
    }
    // The caller owns a returned path and must free it with EngDeletePath. A half-built one is
    // freed here.
    if (!ok) {
        EngDeletePath(path);
        return nullptr;
    }
    return path;
}

// Everything but the solid colour stays zero.
BRUSHOBJ SolidBrush(DWORD colour) {
    BRUSHOBJ brush{};
    brush.iSolidColor = DeviceColour(colour);
    return brush;
}

}  // namespace

BOOL UnidrvCore::DrawDc(CoreDevice& device, const PrinterDrawing& d) {
    if (!plugin_ || !device.enabled) return FALSE;
    SURFOBJ* surface = &device.surface;
    // A MIX holds the foreground operation in its low byte and the background operation in the
    // next one. The same ROP2 goes into both, so 0x0D becomes 0x0D0D.
    const MIX mix = static_cast<MIX>(d.rop2 & 0xFF) | (static_cast<MIX>(d.rop2 & 0xFF) << 8);
    if (d.kind == PrinterDrawing::Kind::Path) {
        // Nothing to paint counts as success, and returning before the path exists leaves nothing
        // to free.
        if (!d.fill && !d.stroke) return TRUE;
        PATHOBJ* path = EnginePath(d);
        if (!path) return FALSE;
        BRUSHOBJ fill = SolidBrush(d.brushColour), pen = SolidBrush(d.penColour);
        XFORMOBJ identity{{1, 0, 0, 1, 0, 0}};
        LINEATTRS line{};
        // elWidth is a union: a geometric line stores its width as a float in e, a cosmetic one as
        // an integer in l. The LA_GEOMETRIC flag tells PenWidth and the plug-in which member to
        // read, so flag and member must be set together. The identity transform is likewise passed
        // for geometric lines only.
        if (d.penWidth > 1) {
            line.fl = LA_GEOMETRIC;
            line.iJoin = JOIN_ROUND;
            line.iEndCap = ENDCAP_ROUND;
            line.elWidth.e = static_cast<FLOATL>(d.penWidth);
            line.eMiterLimit = 10;
        } else {
            line.elWidth.l = 1;
        }
        XFORMOBJ* xform = d.penWidth > 1 ? &identity : nullptr;
        const FLONG mode = d.winding ? kWinding : kAlternate;
        POINTL origin{0, 0};
        BOOL drawn = FALSE;
        auto both = reinterpret_cast<PFN_DrvStrokeAndFillPath>(Hook(INDEX_DrvStrokeAndFillPath));
        auto fillHook = reinterpret_cast<PFN_DrvFillPath>(Hook(INDEX_DrvFillPath));
        auto strokeHook = reinterpret_cast<PFN_DrvStrokePath>(Hook(INDEX_DrvStrokePath));
        // The combined hook is used only if the drawing needs both parts and the plug-in offers
        // it. Otherwise the fill goes first, so that the outline lies on top of it, and the stroke
        // is skipped when the fill failed. A missing hook for a requested part makes the result
        // FALSE.
        if (d.fill && d.stroke && both) {
            drawn = CallStrokeAndFillPath(both, surface, path, xform, &pen, &line, &fill, &origin,
                                          mix, mode);
        } else {
            drawn = TRUE;
            if (d.fill)
                drawn =
                    fillHook && CallFillPath(fillHook, surface, path, &fill, &origin, mix, mode);
            if (d.stroke && drawn)
                drawn = strokeHook &&
                        CallStrokePath(strokeHook, surface, path, xform, &pen, &origin, &line, mix);
        }
        EngDeletePath(path);
        return drawn;
    }
    if (d.kind == PrinterDrawing::Kind::Text) {
        auto text = reinterpret_cast<PFN_DrvTextOut>(Hook(INDEX_DrvTextOut));
        if (!text) return FALSE;
        EngineFontSpec spec;
        if (!d.face.empty()) spec.face = spec.family = d.face;
        // A height of at least 1 keeps the scale computed below from becoming zero.
        spec.emPixels = std::max<LONG>(1, d.emHeight);
        spec.fontType =
            FO_TYPE_TRUETYPE | (d.bold ? FO_SIM_BOLD : 0) | (d.italic ? FO_SIM_ITALIC : 0);
        // The escapement is in tenths of a degree, 3600 to a full turn: 900 gives 900 * pi / 1800,
        // which is pi / 2.
        const double angle = d.escapement * 3.14159265358979323846 / 1800.0;
        const double c = std::cos(angle), s = std::sin(angle);
        if (d.escapement % 3600 != 0) {
            // The matrix scales font units to pixels and turns them in one step. At 900, c is
            // about 0 and s is 1, so only the two off-diagonal entries, -scale and scale, remain.
            // Whole turns skip this and keep the font's unrotated setup.
            const double scale = static_cast<double>(spec.emPixels) / spec.unitsPerEm;
            spec.rotated = true;
            spec.xform = XFORML{static_cast<FLOATL>(scale * c),
                                static_cast<FLOATL>(-scale * s),
                                static_cast<FLOATL>(scale * s),
                                static_cast<FLOATL>(scale * c),
                                0,
                                0};
        }
        FONTOBJ* font = CreateEngineFont(spec);
        if (!font) return FALSE;
        const bool horizontal = d.escapement % 3600 == 0;
        // SO_HORIZONTAL tells the plug-in that the glyphs share one baseline, so it must not be
        // set for turned text.
        STROBJ* string = CreateEngineString(font, d.text, POINTL{d.x, d.y}, d.advance,
                                            horizontal ? SO_HORIZONTAL : 0, true);
        if (!string) {
            DeleteEngineFont(font);
            return FALSE;
        }
        // Along the line's direction when it is turned.
        if (!horizontal && string->pgp)
            for (ULONG i = 0; i < string->cGlyphs; ++i)
                string->pgp[i].ptl = {
                    // Each position is computed from the start point and rounded once, so rounding
                    // errors do not add up along the line. Device y grows downwards, hence the
                    // minus: with an advance of 10 and an escapement of 900, glyph 2 lies at d.x,
                    // d.y - 20.
                    d.x + static_cast<LONG>(std::lround(static_cast<double>(i) * d.advance * c)),
                    d.y - static_cast<LONG>(std::lround(static_cast<double>(i) * d.advance * s))};
        BRUSHOBJ ink = SolidBrush(d.textColour), back = SolidBrush(d.backgroundColour);
        RECTL opaque = string->rclBkGround;
        POINTL origin{0, 0};
        const BOOL drawn = CallTextOut(text, surface, string, font, d.opaque ? &opaque : nullptr,
                                       &ink, d.opaque ? &back : nullptr, &origin, mix);
        DeleteEngineString(string);
        DeleteEngineFont(font);
        return drawn;
    }
    // A bitmap: 24-bit rows from the top.
    const size_t stride = (static_cast<size_t>(std::max<LONG>(d.width, 0)) * 3 + 3) / 4 * 4;
    // The copy below reads stride bytes for each row, so the buffer must hold them all: 5 by 2
    // pixels need 32 bytes.
    if (d.width <= 0 || d.height <= 0 || d.pixels.size() < stride * static_cast<size_t>(d.height))
        return FALSE;
    // With null bits the engine allocates the pixel memory itself. The handle and the lock are
    // separate resources: the surface is unlocked before its handle is deleted, and a failed lock
    // still leaves a handle to delete.
    HSURF handle = EngCreateBitmap(SIZEL{d.width, d.height}, static_cast<LONG>(stride), BMF_24BPP,
                                   BMF_TOPDOWN, nullptr);
    SURFOBJ* source = handle ? EngLockSurface(handle) : nullptr;
    if (!source) {
        if (handle) EngDeleteSurface(handle);
        return FALSE;
    }
    // The destination advances by the surface's own lDelta and the source by stride, so the two
    // row steps are kept apart.
    for (LONG y = 0; y < d.height; ++y)
        std::memcpy(static_cast<BYTE*>(source->pvScan0) + y * source->lDelta,
                    d.pixels.data() + stride * static_cast<size_t>(y), stride);
    // Both sides are BGR and no translation flag is set, so the colours pass unchanged.
    XLATEOBJ xlate{};
    xlate.iSrcType = PAL_BGR;
    xlate.iDstType = PAL_BGR;
    RECTL target{d.left, d.top, d.right, d.bottom};
    BOOL drawn = FALSE;
    // A target of exactly the bitmap's size is a plain copy; any other extent, a mirrored one
    // included, goes to the stretch hook. The raster operation is doubled into both ROP4 bytes,
    // 0xCC giving 0xCCCC, but it reaches only the copy, as the stretch call has no parameter for
    // it.
    if (d.right - d.left == d.width && d.bottom - d.top == d.height) {
        auto blit = reinterpret_cast<PFN_DrvBitBlt>(Hook(INDEX_DrvBitBlt));
        POINTL from{0, 0};
        const ROP4 rop4 = static_cast<ROP4>(d.rop) | (static_cast<ROP4>(d.rop) << 8);
        drawn = blit &&
                CallBitBlt(blit, surface, source, &xlate, &target, &from, rop4, nullptr, nullptr);
    } else {
        auto stretch = reinterpret_cast<PFN_DrvStretchBlt>(Hook(INDEX_DrvStretchBlt));
        RECTL from{0, 0, d.width, d.height};
        drawn = stretch && CallStretchBlt(stretch, surface, source, &xlate, &target, &from);
    }
    EngUnlockSurface(source);
    EngDeleteSurface(handle);
    return drawn;
}

// Each call also goes into the PCL XL page the core keeps (pclxl_stream.h).
BOOL UnidrvCore::CallFillPath(PFN_DrvFillPath hook, SURFOBJ* surface, PATHOBJ* path,
                              BRUSHOBJ* brush, POINTL* origin, MIX mix, FLONG options) {
    // The hook runs first, and the page record is made whatever it returns; only the hook's result
    // goes back to the caller. The other Call functions follow the same order. The null argument
    // is the clip object.
    const BOOL drawn = hook(surface, path, nullptr, brush, origin, mix, options);
    pclxl_.Path(path, brush, options == kWinding, nullptr, 0);
    return drawn;
}

namespace {
// The result is at least 1, also for a null line: a geometric width of 0.3 rounds to 0 and is
// raised to 1, while 2.5 becomes 3.
LONG PenWidth(const LINEATTRS* line) {
    if (!line) return 1;
    return (line->fl & LA_GEOMETRIC) ? std::max<LONG>(1, std::lround(line->elWidth.e))
                                     : std::max<LONG>(1, line->elWidth.l);
}
}  // namespace

BOOL UnidrvCore::CallStrokePath(PFN_DrvStrokePath hook, SURFOBJ* surface, PATHOBJ* path,
                                XFORMOBJ* xform, BRUSHOBJ* brush, POINTL* origin, LINEATTRS* line,
                                MIX mix) {
    const BOOL drawn = hook(surface, path, nullptr, xform, brush, origin, line, mix);
    // With no fill brush the winding argument has nothing to act on, so false is only a filler.
    pclxl_.Path(path, nullptr, false, brush, PenWidth(line));
    return drawn;
}

BOOL UnidrvCore::CallStrokeAndFillPath(PFN_DrvStrokeAndFillPath hook, SURFOBJ* surface,
                                       PATHOBJ* path, XFORMOBJ* xform, BRUSHOBJ* pen,
                                       LINEATTRS* line, BRUSHOBJ* fill, POINTL* origin, MIX mix,
                                       FLONG options) {
    const BOOL drawn = hook(surface, path, nullptr, xform, pen, line, fill, origin, mix, options);
    pclxl_.Path(path, fill, options == kWinding, pen, PenWidth(line));
    return drawn;
}

BOOL UnidrvCore::CallTextOut(PFN_DrvTextOut hook, SURFOBJ* surface, STROBJ* string, FONTOBJ* font,
                             RECTL* opaque, BRUSHOBJ* ink, BRUSHOBJ* back, POINTL* origin,
                             MIX mix) {
    const BOOL drawn =
        hook(surface, string, font, nullptr, nullptr, opaque, ink, back, origin, mix);
    // The background is recorded before the glyphs, since the reverse order would cover them. It
    // needs both the rectangle and its brush.
    if (opaque && back) pclxl_.Rectangle(*opaque, back);
    pclxl_.Text(string, font, ink);
    return drawn;
}

BOOL UnidrvCore::CallBitBlt(PFN_DrvBitBlt hook, SURFOBJ* surface, SURFOBJ* source, XLATEOBJ* xlate,
                            RECTL* target, POINTL* from, ROP4 rop4, BRUSHOBJ* brush,
                            POINTL* brushOrigin) {
    const BOOL drawn = hook(surface, source, nullptr, nullptr, xlate, target, from, nullptr, brush,
                            brushOrigin, rop4);
    // A copy does not scale, so the source part has the target's size: a target from 100,50 to
    // 300,150 with from at 0,0 reads 0,0 to 200,100. Without a source, only the pattern copy 0xF0
    // is recorded, as a filled rectangle; other sourceless operations leave no record.
    if (source && from) {
        const RECTL part{from->x, from->y, from->x + (target->right - target->left),
                         from->y + (target->bottom - target->top)};
        pclxl_.Image(source, xlate, *target, part);
    } else if (!source && brush && (rop4 & 0xFF) == 0xF0) {
        pclxl_.Rectangle(*target, brush);
    }
    return drawn;
}

BOOL UnidrvCore::CallStretchBlt(PFN_DrvStretchBlt hook, SURFOBJ* surface, SURFOBJ* source,
                                XLATEOBJ* xlate, RECTL* target, RECTL* from) {
    const BOOL drawn = hook(surface, source, nullptr, nullptr, xlate, nullptr, nullptr, target,
                            from, nullptr, 3 /* COLORONCOLOR */);
    // Both rectangles are given here, so their difference in size carries the scaling into the
    // record.
    pclxl_.Image(source, xlate, *target, *from);
    return drawn;
}

}  // namespace qz::unidrv
