/*
 * Turns blits into printer commands and provides the small emitters that send moves, lines,
 * rectangles and glyphs to the encoder. ConvertBlit checks the job's state, then sorts by raster
 * operation: nothing to do, a solid fill, a pattern, the engine, or an image. Images pass through
 * DrawSourceImage, which trims and splits the source, to DrawSourcePiece, which sets operation,
 * brush and clip before the band is emitted. Bands may wait in a queue, so other drawing must
 * write that queue first to keep the page's order. The drawer and output state hang on the device
 * record and are shared by these steps.
 */
#include "render/drawing/draw_convert.h"

#include <algorithm>
#include <new>
#include <vector>

#include "platform/base/lasterror.h"
#include "render/colour/colour_convert.h"
#include "render/drawing/brush_colours.h"
#include "render/drawing/drawer.h"
#include "render/drawing/drawing_hooks.h"
#include "render/drawing/image_band.h"
#include "render/drawing/image_module.h"
#include "render/drawing/path_convert.h"
#include "render/encoder/encoder.h"
#include "render/host/output_state.h"
#include "render/raster/band_spool.h"
#include "render/raster/image_rows.h"
#include "render/settings/oem_pdev.h"

namespace {

constexpr uint32_t kMaxCommandPoints = 0xFFFF;

bool Fits16(LONG v) {
    return v >= -32768 && v <= 32767;
}

// Passes the point on as a list of one. A true answer is what allows the caller to shift both
// coordinates by 4 and cut them to 16 bits.
bool FixFits(const POINTFIX& p) {
    const POINTL l{p.x, p.y};
    return IsFixPointList20(&l, 1) != 0;
}

// Orders the sides of a mirrored rectangle: left 10 and right 4 become 4 and 10.
RECTL Normalised(const RECTL& r) {
    return RECTL{std::min(r.left, r.right), std::min(r.top, r.bottom), std::max(r.left, r.right),
                 std::max(r.top, r.bottom)};
}

// Computed in 64 bits, as the span between two LONG values can exceed a LONG. A mirrored rectangle
// gives a negative width, which the image path uses.
int64_t Width(const RECTL& r) {
    return int64_t{r.right} - r.left;
}
int64_t Height(const RECTL& r) {
    return int64_t{r.bottom} - r.top;
}

// The clip of the fill and pattern paths: a same-size blit under a
// rectangle clip that cuts it is cut to the clip and needs no clip object.
int ChooseBlitClip(RENDER_PDEV* pdev, CLIPOBJ* clip, RECTL* r, int64_t sw, int64_t sh) {
    // A scaled blit does not qualify. For example, a fill from x = 0 to 100 under a clip from 20
    // to 60 becomes a fill from 20 to 60, and the caller sees the new rectangle through r.
    if (clip && clip->iDComplexity == DC_RECT && sw == Width(*r) && sh == Height(*r)) {
        const RECTL& b = clip->rclBounds;
        if (r->left < b.left || r->top < b.top || r->right > b.right || r->bottom > b.bottom) {
            *r = RECTL{std::max(r->left, b.left), std::max(r->top, b.top),
                       std::min(r->right, b.right), std::min(r->bottom, b.bottom)};
            return SetDrawerClip(pdev, nullptr, r);
        }
    }
    return SetDrawerClip(pdev, clip, r);
}

PDL_DRAWER* DrawerOf(RENDER_PDEV* pdev) {
    return pdev->drawing.drawer;
}

// The rectangle R drawn in the current state with fill mode 1 and draw mode 2.
int FillRectangle(PDL_DRAWER* d, const RECTL& r) {
    if (SetFillModeIfChanged(d, 1) != 0) return -1;
    if (SetDrawModeIfChanged(d, 2) != 0) return -1;
    return EmitRectangle(d, Normalised(r));
}

BOOL FillPath(RENDER_PDEV* pdev, CLIPOBJ* clip, RECTL r, int64_t sw, int64_t sh, ROP4 rop4) {
    PDL_DRAWER* d = DrawerOf(pdev);
    // The rectangle is a private copy, so cutting it to the clip does not reach ConvertBlit's own.
    if (EmitPendingBands(pdev) != 0 || ChooseBlitClip(pdev, clip, &r, sw, sh) != 1) return FALSE;
    uint8_t code = 0, bytes[3] = {};
    // Only 0x0000 and 0xFFFF arrive here, so the colour is either black or white.
    if (!ConvertSolidColour(pdev, rop4 == 0xFFFF ? 0xFFFFFF : 0, &code, bytes)) return FALSE;
    if (SetSolidColorIfChanged(d, 1, 2, code, bytes) != 0) return FALSE;
    // Operation 13 is the plain copy: the chosen colour replaces what is on the page, which is
    // what an all-black or all-white result calls for.
    if (SetFillModeIfChanged(d, 1) != 0 || SetRopModeIfChanged(d, 1, 13) != 0) return FALSE;
    return FillRectangle(d, r) == 0 ? TRUE : FALSE;
}

BOOL PatternPath(RENDER_PDEV* pdev, CLIPOBJ* clip, RECTL r, int64_t sw, int64_t sh, ROP4 rop4,
                 BRUSHOBJ* brush, POINTL* brushOrigin) {
    PDL_DRAWER* d = DrawerOf(pdev);
    if (EmitPendingBands(pdev) != 0 || ChooseBlitClip(pdev, clip, &r, sw, sh) != 1) return FALSE;
    const POINTL origin = brushOrigin ? *brushOrigin : POINTL{0, 0};
    // 0x5555 inverts the page and uses no pattern, so just the raster operation is set and a null
    // brush is acceptable. In the other cases the operation travels to SelectBrush along with the
    // brush.
    if (rop4 == 0x5555) {
        if (SetRopModeIfChanged(d, 1, static_cast<int32_t>(Rop4ToRop2Pair(0x5555) & 0xFF)) != 0)
            return FALSE;
    } else if (SelectBrush(pdev, 2, &origin, brush, &rop4) != 1) {
        return FALSE;
    }
    return FillRectangle(d, r) == 0 ? TRUE : FALSE;
}

COLOUR_CONTEXT* ColourOf(RENDER_PDEV* pdev) {
    RENDER_OUTPUT_STATE* state = OutputStateOf(pdev);
    return state ? state->colour : nullptr;
}

// The image-processing module is told the source of the next image: its
// depth, the raster operation, and the bits, width and height that tell a
// band of the image before from a new image. Its answer is not used.
void TellImageModule(RENDER_PDEV* pdev, SURFOBJ* source, int mode, uint32_t rop) {
    RENDER_OUTPUT_STATE* state = OutputStateOf(pdev);
    if (!state || !source) return;
    // The address serves only to recognise the same bits again, so cutting it to 32 bits is enough
    // and it is not turned back into a pointer.
    const auto key = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(source->pvBits));
    PrepareImageConversion(
        state->colour, pdev, &state->moduleRecord, SourceBitsPerPixel(source->iBitmapFormat), mode,
        static_cast<int32_t>(rop), key, source->sizlBitmap.cx, source->sizlBitmap.cy);
}

// The image command's sizes are 16-bit: a larger source is drawn in pieces
// of at most this many pixels a side.
constexpr int64_t kMaxImageSide = 0xFFFF;

// start + extent x part / whole (0 <= part <= whole), rounded toward zero
// and computed without overflow for any LONG extent.
LONG Share(LONG start, int64_t extent, int64_t part, int64_t whole) {
    // Splitting the extent into quotient and remainder keeps each product within 64 bits. With
    // extent 1000, part 65535 and whole 100000 the quotient is 0 and the rest gives 65535000 /
    // 100000 = 655.
    return static_cast<LONG>(start + extent / whole * part + extent % whole * part / whole);
}

// One piece of at most kMaxImageSide pixels a side, drawn over `destination`.
BOOL DrawSourcePiece(RENDER_PDEV* pdev, CLIPOBJ* clip, SURFOBJ* source, SURFOBJ* mask, int64_t w,
                     int64_t h, POINTL sourcePoint, POINTL maskPoint, const RECTL& destination,
                     XLATEOBJ* xlate, BRUSHOBJ* brush, POINTL* brushOrigin, int mode,
                     uint32_t rop) {
    PDL_DRAWER* d = DrawerOf(pdev);
    // The ordered rectangle is for the clip alone. The emitters receive the destination as given,
    // since its direction carries the mirroring.
    RECTL r = Normalised(destination);
    const bool solidBrush = brush && brush->iSolidColor != 0xFFFFFFFF;
    // Paints the brush colour through a two-colour source used as a stencil, which replaces the
    // three-operand raster operation by a plain copy. The pixel test comes last, so it runs only
    // once the cheaper conditions hold and the brush is known to exist.
    const bool stencil =
        source && mode == 2 && (rop == 0xB8 || rop == 0xE2) && solidBrush &&
        IsTwoColourImage(source, static_cast<uint32_t>(w), static_cast<uint32_t>(h), sourcePoint,
                         xlate, brush->iSolidColor, mode, static_cast<int32_t>(rop)) == 1;
    if ((stencil ? SetRopModeIfChanged(d, 1, 13)
                 : SetRopModeIfChanged(d, mode, static_cast<int32_t>(rop))) != 0)
        return FALSE;
    if (brush) {
        if (stencil) {
            uint8_t code = 0, bytes[3] = {};
            if (!ConvertSolidColour(pdev, brush->iSolidColor, &code, bytes) ||
                SetSolidColorIfChanged(d, 1, 2, code, bytes) != 0)
                return FALSE;
        } else if (SelectBrush(pdev, 2, brushOrigin, brush, nullptr) != 1) {
            return FALSE;
        }
    }
    // While the image-processing module takes the image, the band is queued
    // with its own clip and sets it when the page's bands are written.
    const bool clipsItself = !stencil && GetColourPath(ColourOf(pdev)) == 4;
    if (!clipsItself && SetDrawerClip(pdev, clip, &r) != 1) return FALSE;
    // Source pixels per device pixel: 200 pixels over a width of 100 give 2.0, and a mirrored
    // destination gives a negative scale. The caller has ruled out zero widths and heights, which
    // would divide by zero here.
    const float axis[6] = {static_cast<float>(w) / static_cast<float>(Width(destination)),  0, 0,
                           static_cast<float>(h) / static_cast<float>(Height(destination)), 0, 0};
    const RESAMPLER_RECORD size{static_cast<uint32_t>(w), static_cast<uint32_t>(h)};
    const int drawn = stencil
                          ? EmitMaskImageBand(pdev, source, size.width, size.height, sourcePoint,
                                              destination, xlate, axis, rop, size)
                          : EmitImageBand(pdev, source, mask, size.width, size.height, sourcePoint,
                                          maskPoint, destination, xlate, axis, clip, size);
    return drawn == 1 ? TRUE : FALSE;
}

BOOL DrawSourceImage(RENDER_PDEV* pdev, CLIPOBJ* clip, SURFOBJ* source, SURFOBJ* mask, int64_t w,
                     int64_t h, POINTL sourcePoint, POINTL maskPoint, const RECTL& destination,
                     XLATEOBJ* xlate, BRUSHOBJ* brush, POINTL* brushOrigin, int mode,
                     uint32_t rop) {
    if (source) {
        // 24-bit pixels are colours already; pixels in other formats cannot be read without a
        // translation.
        if (source->iBitmapFormat != 5 && !xlate) return FALSE;
        // The part before the bitmap's edge has no pixels. A start of -10 with width 100 becomes a
        // start of 0 with width 90.
        if (sourcePoint.x < 0) {
            w += sourcePoint.x;
            sourcePoint.x = 0;
        }
        if (sourcePoint.y < 0) {
            h += sourcePoint.y;
            sourcePoint.y = 0;
        }
        // Cuts what runs past the far edge: from x = 600 in a bitmap 640 wide, at most 40 pixels
        // remain. A start beyond the edge makes this negative, which the area test below catches.
        w = std::min<int64_t>(w, int64_t{source->sizlBitmap.cx} - sourcePoint.x);
        h = std::min<int64_t>(h, int64_t{source->sizlBitmap.cy} - sourcePoint.y);
    }
    // Nothing of the source lies in the blit, or the destination has no
    // area: nothing to draw (and no scale to divide by).
    if (w <= 0 || h <= 0 || Width(destination) == 0 || Height(destination) == 0) return TRUE;
    if (mask) {
        // The mask start is only kept from going negative; its far edge is not tested here.
        maskPoint.x = std::max<LONG>(0, maskPoint.x);
        maskPoint.y = std::max<LONG>(0, maskPoint.y);
    }
    // A source wider or taller than one image command takes is drawn in
    // pieces, each over its share of the destination (the shares meet
    // exactly: each edge is computed once from the same numbers).
    const int64_t dw = Width(destination), dh = Height(destination);
    BOOL all = TRUE;
    // A source 100000 wide over 1000 device pixels becomes two pieces, 0 to 65535 and 65535 to
    // 100000, which cover 0 to 655 and 655 to 1000.
    for (int64_t y0 = 0; y0 < h; y0 += kMaxImageSide) {
        const int64_t y1 = std::min(h, y0 + kMaxImageSide);
        for (int64_t x0 = 0; x0 < w; x0 += kMaxImageSide) {
            const int64_t x1 = std::min(w, x0 + kMaxImageSide);
            const RECTL piece{Share(destination.left, dw, x0, w), Share(destination.top, dh, y0, h),
                              Share(destination.left, dw, x1, w),
                              Share(destination.top, dh, y1, h)};
            // A piece shrunk below one device pixel covers nothing.
            if (Width(piece) == 0 || Height(piece) == 0) continue;
            const POINTL from{static_cast<LONG>(sourcePoint.x + x0),
                              static_cast<LONG>(sourcePoint.y + y0)};
            const POINTL maskFrom{static_cast<LONG>(maskPoint.x + x0),
                                  static_cast<LONG>(maskPoint.y + y0)};
            // A failed piece does not stop the others; it only turns the final answer to FALSE.
            if (!DrawSourcePiece(pdev, clip, source, mask, x1 - x0, y1 - y0, from, maskFrom, piece,
                                 xlate, brush, brushOrigin, mode, rop))
                all = FALSE;
        }
    }
    return all;
}

}  // namespace

// Picks between the short form in whole pixels and the float form. A fixed value of 160 is sent as
// 160 >> 4 = 10, while 168 keeps its half pixel as 168 / 16 = 10.5.
int EmitMoveTo(PDL_DRAWER* d, const POINTFIX& p) {
    if (!d) return -1;
    // The drawer remembers the point in fixed units before anything is sent, so it is updated even
    // if the encoder then fails.
    d->currentPoint[0] = p.x;
    d->currentPoint[1] = p.y;
    if (d->floatSwitch == 0 && FixFits(p))
        return EncodeMovePoint(d->encoder, static_cast<int16_t>(p.x >> 4),
                               static_cast<int16_t>(p.y >> 4)) == 0
                   ? 0
                   : -1;
    return EncodeMovePointF(d->encoder, p.x / 16.0f, p.y / 16.0f) == 0 ? 0 : -1;
}

// A count of zero succeeds without sending anything, and the point list may then be null.
int EmitLineRun(PDL_DRAWER* d, uint32_t count, const POINTFIX* points) {
    if (!d || (count && !points)) return -1;
    // The command's point count is 16 bits: longer runs go in pieces, each
    // continuing from the last point of the one before.
    for (uint32_t done = 0; done < count;) {
        // 70000 points go out as 65535 and then 4465.
        const uint32_t n = std::min(count - done, kMaxCommandPoints);
        const POINTFIX* run = points + done;
        std::vector<POINTL> l(n);
        for (uint32_t i = 0; i < n; ++i) l[i] = POINTL{run[i].x, run[i].y};
        int r;
        // The form is chosen for each piece: one point that does not fit sends its whole piece in
        // the float form, while the other pieces can still use the short one.
        if (d->floatSwitch == 0 && IsFixPointList20(l.data(), static_cast<int>(n))) {
            std::vector<int16_t> xy(2u * n);
            for (uint32_t i = 0; i < n; ++i) {
                xy[2 * i] = static_cast<int16_t>(run[i].x >> 4);
                xy[2 * i + 1] = static_cast<int16_t>(run[i].y >> 4);
            }
            r = EncodeAddLinePath(d->encoder, static_cast<uint16_t>(n), xy.data());
        } else {
            // The float form takes the fixed values as they are, so this cast depends on POINTFIX
            // being exactly two 32-bit integers.
            r = EncodeAddLinePathF(d->encoder, static_cast<uint16_t>(n),
                                   reinterpret_cast<const int32_t*>(run));
        }
        // Pieces sent before the failure are not taken back, so the path may be incomplete after
        // -1.
        if (r != 0) return -1;
        done += n;
    }
    return 0;
}

// Works in sixteenths of a pixel, where EmitRectangle works in whole pixels. The factor 0.0625 is
// 1/16, so 24 becomes 1.5.
int EmitRectangleFix(PDL_DRAWER* d, const RECTL& f) {
    if (!d) return -1;
    if (d->floatSwitch == 0 && IsFixRect20(f))
        return EncodeDrawRectangle(
                   d->encoder, static_cast<int16_t>(f.left >> 4), static_cast<int16_t>(f.top >> 4),
                   static_cast<int16_t>(f.right >> 4), static_cast<int16_t>(f.bottom >> 4)) == 0
                   ? 0
                   : -1;
    return EncodeDrawRectangleF(d->encoder, f.left * 0.0625f, f.top * 0.0625f, f.right * 0.0625f,
                                f.bottom * 0.0625f) == 0
               ? 0
               : -1;
}

int EmitRectangle(PDL_DRAWER* d, const RECTL& r) {
    if (!d) return -1;
    // One side outside the 16-bit range, such as 40000, is enough to send all four as floats.
    if (d->floatSwitch == 0 && Fits16(r.left) && Fits16(r.top) && Fits16(r.right) &&
        Fits16(r.bottom))
        return EncodeDrawRectangle(d->encoder, static_cast<int16_t>(r.left),
                                   static_cast<int16_t>(r.top), static_cast<int16_t>(r.right),
                                   static_cast<int16_t>(r.bottom)) == 0
                   ? 0
                   : -1;
    return EncodeDrawRectangleF(d->encoder, static_cast<float>(r.left), static_cast<float>(r.top),
                                static_cast<float>(r.right), static_cast<float>(r.bottom)) == 0
               ? 0
               : -1;
}

int EmitFontGlyph(PDL_DRAWER* d, const GLYPH_POSITION& position, const uint8_t* record,
                  uint32_t recordSize) {
    if (!d || !record) return -1;
    return EncodeDrawDataFont(d->encoder, position.x, position.y, 0, record, recordSize) == 0 ? 0
                                                                                              : -1;
}

int SetShadedColorPattern(PDL_DRAWER* d, uint8_t target, uint32_t colour) {
    // 0xBB is 10111011 and 0xEE is 11101110, so three pixels of every four are set and the gaps
    // shift between pairs of rows.
    static constexpr uint8_t kRows[8] = {0xBB, 0xBB, 0xEE, 0xEE, 0xBB, 0xBB, 0xEE, 0xEE};
    // The pattern's colour pair first (its bytes lowest first, transparent),
    // then the pattern itself in the colour.
    const uint8_t low[3] = {static_cast<uint8_t>(colour), static_cast<uint8_t>(colour >> 8),
                            static_cast<uint8_t>(colour >> 16)};
    // Must succeed before the pattern is sent. The background takes the colour's bytes lowest
    // first, whereas the pattern below takes them highest first.
    if (SetBackgroundColourIfChanged(d, target, COLOUR_FORMAT_RGB, 2, low) != 0) return -1;
    const uint8_t bytes[3] = {low[2], low[1], low[0]};
    return EmitMaskPattern(d, POINTL{0, 0}, target, COLOUR_FORMAT_RGB, bytes, 8, 8, kRows);
}

// 0x112233 becomes 0x332211. Swapping twice restores the low 24 bits; the top byte is dropped.
uint32_t SwapRedBlue(uint32_t colour) {
    return ((colour & 0xFF) << 16) | (colour & 0xFF00) | ((colour >> 16) & 0xFF);
}

// Has to run before anything that goes to the page without passing through the band queue. Without
// an output state there is no queue, and that counts as success.
int EmitPendingBands(RENDER_PDEV* pdev) {
    if (!IsValidRenderPdev(pdev)) return -1;
    if (!OutputStateOf(pdev)) return 0;
    return EmitPageBands(pdev, true) == 0 ? 0 : -1;
}

// Hands both objects to the caller, who gives them back through FreeBandSpool. The result is -2
// when the spool's memory or the queue cannot be had and -1 for other failures; both pointers are
// null after a failure past the first check.
int CreateBandSpool(BandSpool** spool, RENDER_PDEV* pdev, BAND_QUEUE** queue,
                    HMODULE resourceModule) {
    if (!spool || !queue) return -1;
    *spool = nullptr;
    *queue = nullptr;
    auto* made = new (std::nothrow) BandSpool;
    if (!made) return -2;
    if (BandSpool::Init(made, resourceModule, IsValidRenderPdev(pdev) ? pdev->core : nullptr) !=
        0) {
        delete made;
        return -1;
    }
    if (CreateBandQueue(queue) != 0) {
        // The spool goes too, so the caller is not left with one object and not the other.
        delete made;
        *queue = nullptr;
        return -2;
    }
    *spool = made;
    return 0;
}

int FreeBandSpool(BandSpool** spool, BAND_QUEUE** queue) {
    if (!spool || !queue) return -1;
    int r = 0;
    if (*spool) {
        // A file whose writes failed is no longer open but still exists.
        const STORE_FILE& f = (*spool)->file;
        const bool hasFile = !f.name.empty() || (f.file != INVALID_HANDLE_VALUE && f.file);
        // A failed close is reported in the result, but the spool is still deleted and the queue
        // still destroyed.
        if (hasFile && (*spool)->Close() != 0) r = -1;
        delete *spool;
        *spool = nullptr;
    }
    DestroyBandQueue(*queue);
    *queue = nullptr;
    return r;
}

void ClearDocumentOutput(RENDER_OUTPUT_STATE* state) {
    if (!state) return;
    ClearBandQueue(state->bands);
    // A fresh record keeps the first image of the next document from being matched against the
    // last one of this document.
    state->moduleRecord = IMAGE_MODULE_RECORD{};
}

BOOL ConvertBlit(SURFOBJ* destination, SURFOBJ* source, SURFOBJ* mask, CLIPOBJ* clip,
                 XLATEOBJ* xlate, RECTL* destinationRect, RECTL* sourceRect, POINTL* sourcePoint,
                 POINTL* maskPoint, BRUSHOBJ* brush, POINTL* brushOrigin, ROP4 rop4, int kind,
                 COLORADJUSTMENT* adjustment, ULONG stretchMode) {
    if (!destinationRect) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    // The ordered rectangle serves the fill and pattern paths. The image path further down
    // receives the caller's rectangle instead, to keep its mirroring.
    const RECTL r = Normalised(*destinationRect);
    const int64_t sw = sourceRect ? Width(*sourceRect) : Width(r);
    const int64_t sh = sourceRect ? Height(*sourceRect) : Height(r);
    RENDER_PDEV* pdev = GetRenderPdev(destination);
    if (!IsValidRenderPdev(pdev) || !pdev->drawing.drawer) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    // A failed job reports failure, while a page past its limit reports success and draws nothing.
    if (pdev->optionWord & kPdevJobFailed) return FALSE;
    if (pdev->optionWord & kPdevPageLimit) return TRUE;
    if (DrawingEnsurePageContent(pdev) == -1) return FALSE;
    // The low byte is the operation where the mask is set and the high byte the one where it is
    // clear. In 0xCCAA, set pixels leave the page alone (AA) and clear ones copy the source (CC).
    const uint32_t lo = rop4 & 0xFF, hi = (rop4 >> 8) & 0xFF;
    // Two different halves go to the engine, apart from the two combinations handled below. 0xAAF0
    // is handled here only without a mask, when it amounts to a pattern fill.
    if ((hi != lo && rop4 != 0xAAF0 && rop4 != 0xCCAA) || (rop4 == 0xAAF0 && mask)) {
        // The engine's drawing lands on top of the images already queued, so those are written
        // first.
        if (EmitPendingBands(pdev) != 0) return FALSE;
        if (kind == BLIT_STRETCHBLT || kind == BLIT_STRETCHBLTROP)
            return EngStretchBltROP(destination, source, mask, clip, xlate, adjustment, brushOrigin,
                                    destinationRect, sourceRect, maskPoint, stretchMode, brush,
                                    rop4);
        return EngBitBlt(destination, source, mask, clip, xlate, destinationRect, sourcePoint,
                         maskPoint, brush, brushOrigin, rop4);
    }
    switch (rop4) {
        case 0xAAAA:
            // 0xAA leaves the page as it is, but the waiting bands are still written.
            return EmitPendingBands(pdev) == 0 ? TRUE : FALSE;
        case 0x0000:
        case 0xFFFF:
            return FillPath(pdev, clip, r, sw, sh, rop4);
        // In these operations both hex digits of the byte are 0, 5, A or F, which means that the
        // source has no influence. 0x5A, for example, combines just pattern and page by exclusive
        // or.
        case 0x0505:
        case 0x0A0A:
        case 0x0F0F:
        case 0x5050:
        case 0x5555:
        case 0x5A5A:
        case 0x5F5F:
        case 0xA0A0:
        case 0xA5A5:
        case 0xAFAF:
        case 0xF0F0:
        case 0xF5F5:
        case 0xFAFA:
        case 0xAAF0:
            return PatternPath(pdev, clip, r, sw, sh, rop4, brush, brushOrigin);
        default:
            break;
    }
    // With no mask the low half applies, and AA changes nothing.
    if (rop4 == 0xCCAA && !mask && brush) return TRUE;
    // The image path.
    if (hi == lo) mask = nullptr;
    const bool masked = mask && maskPoint;
    const int mode = masked ? 3 : 2;
    // A masked image needs both halves of the operation, an unmasked one just the low byte: 0xCCCC
    // is passed on as 0xCC.
    const uint32_t rop = masked ? (rop4 & 0xFFFF) : lo;
    const POINTL from = sourcePoint ? *sourcePoint : POINTL{0, 0};
    const POINTL maskFrom = maskPoint ? *maskPoint : POINTL{0, 0};
    // The queued bands stay queued: the module decides whether this image
    // continues them or they are written first.
    TellImageModule(pdev, source, mode, rop);
    return DrawSourceImage(pdev, clip, source, masked ? mask : nullptr, sw, sh, from, maskFrom,
                           *destinationRect, xlate, brush, brushOrigin, mode, rop);
}

BOOL ConvertMaskedBlit(SURFOBJ* destination, SURFOBJ* source, SURFOBJ* sourceCopy, SURFOBJ* mask,
                       CLIPOBJ* clip, XLATEOBJ* xlate, XLATEOBJ* maskXlate, RECTL* destinationRect,
                       RECTL* sourceRect, int flag) {
    if (!sourceRect) return FALSE;
    POINTL from{sourceRect->left, sourceRect->top};
    // Each step covers the same source and destination rectangles. The halves of each operation
    // used here are equal, so ConvertBlit does not hand a step to the engine.
    auto blit = [&](SURFOBJ* what, XLATEOBJ* x, ROP4 rop4) {
        return ConvertBlit(destination, what, nullptr, clip, x, destinationRect, sourceRect, &from,
                           nullptr, nullptr, nullptr, rop4, BLIT_MASKED, nullptr, 0);
    };
    BOOL all = TRUE;
    if (flag) {
        // OR with the mask turns drawn pixels white, and AND then puts the source there. Pixels
        // left out keep the page only where sourceCopy is white.
        all &= blit(mask, maskXlate, 0xEEEE);
        all &= blit(sourceCopy, xlate, 0x8888);
    } else {
        // Drawing the source twice by exclusive or cancels out wherever the mask is clear. With
        // page 0x0F and source 0x35 the first step gives 0x3A. A set mask bit blacks that out, so
        // the last step leaves 0x35; a clear one keeps it, and 0x3A with 0x35 returns 0x0F.
        all &= blit(source, xlate, 0x6666);
        all &= blit(mask, maskXlate, 0x2222);
        all &= blit(source, xlate, 0x6666);
    }
    // A failure in one step does not skip the next ones, so the page may already be changed when
    // this is FALSE and the hook turns to the engine.
    return all;
}
