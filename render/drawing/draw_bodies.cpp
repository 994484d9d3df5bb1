// The drawing bodies behind the DDI hooks: paths, text, brushes and blits.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "platform/base/lasterror.h"
#include "render/drawing/brush_colours.h"
#include "render/drawing/draw_convert.h"
#include "render/drawing/drawer.h"
#include "render/drawing/drawing_hooks.h"
#include "render/drawing/path_convert.h"
#include "render/encoder/encoder.h"
#include "render/encoder/gstate.h"
#include "render/fonts/glyph_records.h"
#include "render/host/ddi_bodies.h"
#include "render/host/resource_text.h"
#include "render/host/text_convert.h"
#include "render/settings/host_helpers.h"
#include "render/settings/oem_pdev.h"
#include "render/settings/setting_items.h"
#include "render/settings/state_helpers.h"

namespace {

// Lets an entry point refuse its arguments in one return statement: the last error is set and the
// FALSE comes back as the result.
BOOL Invalid() {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
}

// ---- blits ----

constexpr uint16_t kAlphaByPlugin = 0x1;
// Both flags are tested against TransparencyMethod. While a flag is clear, its hook returns FALSE
// before it looks at the other arguments.
constexpr uint16_t kTransparentByPlugin = 0x2;

// The working copies of the transparent and alpha blends: the source's bits
// copied, and a one-bit mask of every pixel drawn (bits set).
struct MaskedCopy {
    // copy, mask and maskXlate point into this object's own vectors and array once Make has run. A
    // MaskedCopy must therefore stay in place while the surfaces are in use; a copy of it would
    // still point into the first one.
    SURFOBJ copy{};
    SURFOBJ mask{};
    std::vector<uint8_t> copyBits;
    std::vector<uint8_t> maskBits;
    // Colour table for the mask seen as an image: a cleared bit becomes black and a set bit white.
    // The raster operations in ConvertMaskedBlit rely on those two values.
    ULONG maskEntries[2] = {0x000000, 0xFFFFFF};
    XLATEOBJ maskXlate{};
    uint32_t maskRow = 0;

    // Returns false for a source without readable bits or without area, and the callers then let
    // the engine draw. The mask fields are valid only after a true return.
    bool Make(const SURFOBJ* source) {
        if (!source || !source->pvBits || !source->pvScan0 || source->cjBits == 0 ||
            source->sizlBitmap.cx <= 0 || source->sizlBitmap.cy <= 0)
            return false;
        const auto* bits = static_cast<const uint8_t*>(source->pvBits);
        const auto* scan0 = static_cast<const uint8_t*>(source->pvScan0);
        // In a bottom-up bitmap the first scan line lies near the end of the bits, so its offset
        // has to be kept. With four rows of 16 bytes it is 48, and the copy's pvScan0 is placed at
        // the same 48.
        if (scan0 < bits || scan0 >= bits + source->cjBits) return false;
        copyBits.assign(bits, bits + source->cjBits);
        copy = *source;
        copy.pvBits = copyBits.data();
        copy.pvScan0 = copyBits.data() + (scan0 - bits);
        // Mask rows are packed to whole bytes with no further padding: 10 pixels take (10 + 7) / 8
        // = 2 bytes. Clear uses this same row size.
        maskRow = (static_cast<uint32_t>(source->sizlBitmap.cx) + 7) / 8;
        // Every pixel starts as drawn; ClearMask then takes out the transparent ones.
        maskBits.assign(static_cast<size_t>(maskRow) * source->sizlBitmap.cy, 0xFF);
        mask = *source;
        mask.iBitmapFormat = 1;
        mask.fjBitmap |= 0x1;  // top-down
        // The source may have had a negative row step. The mask is built from the top row down, so
        // its step is positive and agrees with the top-down flag.
        mask.lDelta = static_cast<LONG>(maskRow);
        mask.cjBits = static_cast<ULONG>(maskBits.size());
        mask.pvBits = mask.pvScan0 = maskBits.data();
        maskXlate.flXlate = XO_TABLE;
        maskXlate.cEntries = 2;
        maskXlate.pulXlate = maskEntries;
        return true;
    }
    // Row y of the source, if the bits hold it.
    const uint8_t* Row(const SURFOBJ* source, LONG y) const {
        const auto* scan0 = static_cast<const uint8_t*>(source->pvScan0);
        const auto* bits = static_cast<const uint8_t*>(source->pvBits);
        // lDelta is negative for bottom-up bitmaps, so the sum is signed. With scan0 at 48 and a
        // step of -16, row 3 starts at 48 - 48 = 0.
        const ptrdiff_t at = (scan0 - bits) + static_cast<ptrdiff_t>(y) * source->lDelta;
        const size_t rowBytes = (static_cast<size_t>(source->sizlBitmap.cx) *
                                     BitsPerPixelOfFormat(source->iBitmapFormat) +
                                 7) /
                                8;
        // The first test catches a row that starts before the buffer, the second one that runs
        // past its end. Only the bytes the pixels need are counted, so the last row may lack its
        // padding.
        if (at < 0 || static_cast<size_t>(at) + rowBytes > source->cjBits) return nullptr;
        return bits + at;
    }
    // The leftmost pixel is the highest bit of its byte. For x = 10 that is byte 1 and bit 0x80 >>
    // 2 = 0x20, so the byte is ANDed with 0xDF.
    void Clear(LONG x, LONG y) {
        maskBits[static_cast<size_t>(y) * maskRow + x / 8] &=
            static_cast<uint8_t>(~(0x80 >> (x % 8)));
    }
};

// Reads one raw pixel, a table index for formats 1 to 3, with multi-byte pixels taken lowest byte
// first. Any format outside 1 to 5 is read as four bytes, so callers must limit the format
// beforehand.
ULONG PixelOf(const uint8_t* row, LONG x, ULONG format) {
    switch (format) {
        case 1:
            return (row[x / 8] >> (7 - x % 8)) & 1;
        case 2:
            // Two pixels share a byte, the left one in the high half: 0x5A holds 5 for an even x
            // and 0xA for the odd x after it.
            return x % 2 ? row[x / 2] & 0xF : row[x / 2] >> 4;
        case 3:
            return row[x];
        case 4:
            return row[2 * x] | (ULONG{row[2 * x + 1]} << 8);
        case 5:
            return row[3 * x] | (ULONG{row[3 * x + 1]} << 8) | (ULONG{row[3 * x + 2]} << 16);
        default:
            return row[4 * x] | (ULONG{row[4 * x + 1]} << 8) | (ULONG{row[4 * x + 2]} << 16) |
                   (ULONG{row[4 * x + 3]} << 24);
    }
}

// Clears the mask bit of each pixel the test picks; false when the bits do
// not hold the bitmap's rows.
template <typename Test>
bool ClearMask(MaskedCopy& w, const SURFOBJ* source, Test transparent) {
    for (LONG y = 0; y < source->sizlBitmap.cy; ++y) {
        const uint8_t* row = w.Row(source, y);
        // The mask may be half cleared at this point, so a caller must not draw with it after a
        // false return.
        if (!row) return false;
        for (LONG x = 0; x < source->sizlBitmap.cx; ++x)
            if (transparent(PixelOf(row, x, source->iBitmapFormat))) w.Clear(x, y);
    }
    return true;
}

// An invalid device record counts as no flags at all, which makes both blend hooks return FALSE.
uint16_t TransparencyMethod(SURFOBJ* surface) {
    RENDER_PDEV* pdev = GetRenderPdev(surface);
    return IsValidRenderPdev(pdev) ? pdev->jobSettings.transparencyMethod : 0;
}

// ---- text ----

constexpr uint32_t kOptionBitmapGlyphs = 1335;
constexpr char16_t kFangSong[] = u"\u4EFF\u5B8B_GB2312";
constexpr char16_t kKaiTi[] = u"\u6977\u4F53_GB2312";

// Reads a zero-terminated UTF-16 name at a byte offset inside the metrics block. An offset that
// falls in the fixed header or beyond the block gives an empty name.
std::u16string NameAt(const IFIMETRICS* ifi, LONG offset) {
    if (!ifi || offset < static_cast<LONG>(sizeof(IFIMETRICS)) ||
        static_cast<ULONG>(offset) >= ifi->cjThis)
        return {};
    const auto* base = reinterpret_cast<const uint8_t*>(ifi);
    std::u16string name;
    // Both bytes of a character must lie inside the block, so a name without a terminator stops at
    // the block's end. The copy through memcpy also allows an odd offset.
    for (ULONG at = static_cast<ULONG>(offset); at + 1 < ifi->cjThis; at += 2) {
        char16_t c;
        std::memcpy(&c, base + at, 2);
        if (c == 0) break;
        name.push_back(c);
    }
    // Windows puts an @ before the name of a font's vertical form. Without it, both forms compare
    // equal to the plain names above.
    if (!name.empty() && name[0] == u'@') name.erase(0, 1);
    return name;
}

// The setting alone is enough to choose bitmaps. Otherwise it takes Windows 5.1 or later,
// simulated bold, and one of the two fonts matched by both its family and its face name.
bool UsesBitmapGlyphs(RENDER_PDEV* pdev, FONTOBJ* font) {
    if (ReadSettingItem(pdev, kOptionBitmapGlyphs, 0) != 0) return true;
    const JOB_SETTINGS& js = pdev->jobSettings;
    // Version 5.0 fails this test, while 5.1, 5.2 and 6.0 pass.
    const bool xpOrLater = js.osMajor > 5 || (js.osMajor == 5 && js.osMinor >= 1);
    if (!xpOrLater || !(font->flFontType & FO_SIM_BOLD)) return false;
    const IFIMETRICS* ifi = FONTOBJ_pifi(font);
    const std::u16string family = NameAt(ifi, ifi ? ifi->dpwszFamilyName : 0);
    const std::u16string face = NameAt(ifi, ifi ? ifi->dpwszFaceName : 0);
    return (family == kFangSong && face == kFangSong) || (family == kKaiTi && face == kKaiTi);
}

// Sends a vertical vector one em long through the font's transform and measures the result, so
// rotated text gives the same height as upright text. A failed transform gives 0.
float EmHeightPoints(RENDER_PDEV* pdev, FONTOBJ* font) {
    const IFIMETRICS* ifi = FONTOBJ_pifi(font);
    POINTL em{0, ifi ? ifi->fwdUnitsPerEm : 0};
    POINTL fx{};
    if (!XFORMOBJ_bApplyXform(FONTOBJ_pxoGetXform(font), XF_LTOFX, 1, &em, &fx)) return 0;
    // The transformed vector is in sixteenths of a pixel. A length of 1600 is 100 pixels, which at
    // 600 dots per inch makes 100 x 72 / 600 = 12 points.
    const double length = std::hypot(static_cast<double>(fx.x), static_cast<double>(fx.y)) / 16.0;
    return static_cast<float>(length * 72.0 / DeviceResolution(pdev));
}

// What the glyph functions share during one text call. emPoints and embolden stay 0 when the
// glyphs are bitmaps, and both are part of the glyph record key, so they must be set before the
// first glyph is drawn.
struct TextRun {
    RENDER_PDEV* pdev;
    PDL_DRAWER* drawer;
    STROBJ* string;
    FONTOBJ* font;
    bool bitmaps;
    float emPoints;
    uint8_t embolden;
};

// The glyph's record as the engine's glyph data makes it; empty when the
// engine has no glyph or the record cannot be made.
std::vector<uint8_t> BuildGlyphRecord(const TextRun& t, HGLYPH hg) {
    void* data = nullptr;
    const ULONG mode = t.bitmaps ? FO_GLYPHBITS : FO_PATHOBJ;
    // One glyph is requested at a time, so any answer but 1 means there is no glyph data to read.
    if (FONTOBJ_cGetGlyphs(t.font, mode, 1, &hg, &data) != 1 || !data) return {};
    const auto* gd = static_cast<const GLYPHDATA*>(data);
    if (t.bitmaps) {
        const GLYPHBITS* gb = gd->gdf.pgb;
        return BuildBitmapGlyphRecord(gb, gb ? static_cast<float>(gb->ptlOrigin.x) : 0,
                                      gb ? static_cast<float>(gb->ptlOrigin.y) : 0);
    }
    return BuildOutlineGlyphRecord(gd->gdf.ppo, t.emPoints, t.embolden,
                                   t.font->flFontType & FO_SIM_ITALIC);
}

// The glyph's record: the one the job built already for the same glyph of
// the same font realization, else built now (and kept).
const std::vector<uint8_t>* GlyphRecord(TextRun& t, HGLYPH hg, std::vector<uint8_t>& own) {
    // The returned pointer refers either to the record cache or to the caller's own vector. The
    // caller must therefore keep that vector alive for as long as it reads the record.
    GLYPH_RECORD_KEY key;
    const bool keyed = MakeGlyphRecordKey(t.font, hg, t.bitmaps, t.emPoints, t.embolden, &key);
    if (keyed) {
        if (const std::vector<uint8_t>* kept = FindGlyphRecord(t.drawer->glyphRecords, key))
            return kept;
    }
    own = BuildGlyphRecord(t, hg);
    // A failed build is not kept, so a later use of the same glyph tries again.
    if (own.empty()) return nullptr;
    if (keyed) {
        // The cache is made when the first keyed record needs it and hangs on the drawer, which
        // lets later text calls find the record.
        if (!t.drawer->glyphRecords) t.drawer->glyphRecords = CreateGlyphRecordCache();
        if (const std::vector<uint8_t>* kept = KeepGlyphRecord(t.drawer->glyphRecords, key, own))
            return kept;
    }
    // Reached when the glyph has no key or the cache did not keep it; the record is then good for
    // this one drawing only.
    return &own;
}

int DrawGlyph(TextRun& t, const GLYPHPOS& g, size_t index) {
    const HGLYPH hg = g.hg;
    std::vector<uint8_t> own;
    const std::vector<uint8_t>* record = GlyphRecord(t, hg, own);
    // One glyph without a record ends the whole string: DrawString passes the -1 on and
    // RenderTextOut returns FALSE, though earlier glyphs have already been sent.
    if (!record) return -1;
    // The character comes from the string's text while the index lies inside it; otherwise the low
    // 16 bits of the glyph handle stand in.
    const char16_t ch = t.string->pwszOrg && index < t.string->cGlyphs ? t.string->pwszOrg[index]
                                                                       : static_cast<char16_t>(hg);
    // The identifier joins the font's number with the character: a number of 0x12 and the letter A
    // (0x41) give 0x00120041.
    const GLYPH_POSITION at{(t.font->iUniq << 16) | ch, static_cast<float>(g.ptl.x),
                            static_cast<float>(g.ptl.y)};
    return EmitFontGlyph(t.drawer, at, record->data(), static_cast<uint32_t>(record->size()));
}

// Takes the glyphs straight from the string's array when there is one, and otherwise asks the
// engine for them in batches. It stops at the first glyph that fails.
int DrawString(TextRun& t) {
    STROBJ* s = t.string;
    if (s->pgp) {
        for (ULONG i = 0; i < s->cGlyphs; ++i) {
            // Works on a copy, because the position may be replaced below and the array belongs to
            // the engine.
            GLYPHPOS g = s->pgp[i];
            // With a fixed advance, each later position is computed from the first glyph. An
            // advance of 50 puts glyph 3 at 1000 + 150 = 1150, or at 850 when the string is
            // reversed; vertical strings move y instead of x.
            if (s->ulCharInc && i > 0) {
                const LONG step = static_cast<LONG>(s->ulCharInc * i);
                const LONG sign = (s->flAccel & SO_REVERSED) ? -1 : 1;
                g.ptl = s->pgp[0].ptl;
                if (s->flAccel & SO_VERTICAL)
                    g.ptl.y += sign * step;
                else
                    g.ptl.x += sign * step;
            }
            if (DrawGlyph(t, g, i) != 0) return -1;
        }
        return 0;
    }
    STROBJ_vEnumStart(s);
    // Counts across the batches, since DrawGlyph looks up the character by its place in the whole
    // string.
    size_t index = 0;
    bool more = true;
    while (more) {
        ULONG count = 0;
        GLYPHPOS* batch = nullptr;
        // A false answer can still come with glyphs, so the batch is drawn before the loop
        // condition is looked at again.
        more = STROBJ_bEnum(s, &count, &batch);
        for (ULONG i = 0; i < count && batch; ++i, ++index)
            if (DrawGlyph(t, batch[i], index) != 0) return -1;
    }
    return 0;
}

int SetTextColour(RENDER_PDEV* pdev, PDL_DRAWER* d, BRUSHOBJ* fore, MIX mix) {
    if (SetDrawModeIfChanged(d, 2) != 0) return -1;
    if (SetRopModeIfChanged(d, 1, static_cast<int32_t>(mix & 0xFF)) != 0) return -1;
    // 0xFFFFFFFF marks a brush that has no single colour; such text is drawn in black.
    const uint32_t colour = fore->iSolidColor == 0xFFFFFFFF ? 0 : fore->iSolidColor & 0xFFFFFF;
    // This format code and these bytes, highest first, are what an active layer sends. Outside a
    // layer ConvertSolidColour receives both and a failure there ends the call.
    uint8_t code = 4;
    uint8_t bytes[3] = {static_cast<uint8_t>(colour >> 16), static_cast<uint8_t>(colour >> 8),
                        static_cast<uint8_t>(colour)};
    if (IsLayerDrawingActive(pdev)) {
        // A stamp whose colour is swapped draws its text in the shaded
        // pattern of the swapped colour, unconverted as every layer colour.
        if (IsStampColourSwapped(pdev)) return SetShadedColorPattern(d, 3, SwapRedBlue(colour));
    } else if (!ConvertSolidColour(pdev, colour, &code, bytes)) {
        return -1;
    }
    return SetSolidColorIfChanged(d, 1, 2, code, bytes);
}

int DrawRectWithBrush(RENDER_PDEV* pdev, const RECTL& r, BRUSHOBJ* brush, POINTL* origin, MIX mix) {
    PDL_DRAWER* d = pdev->drawing.drawer;
    const ROP4 rop4 = Rop2PairToRop4(mix);
    // SelectBrush reports success as 1, the setters after it as 0, so the two tests cannot be
    // written alike.
    if (SelectBrush(pdev, 2, origin, brush, &rop4) != 1) return -1;
    if (SetFillModeIfChanged(d, 1) != 0 || SetDrawModeIfChanged(d, 2) != 0) return -1;
    return EmitRectangle(d, r);
}

// The emphasis of red text, from the string's background rectangle: a
// shade of the text colour (modes 1 and 2) or a bar under the text (mode 3).
int DrawEmphasis(RENDER_PDEV* pdev, STROBJ* string, FONTOBJ* font, int mode, uint32_t colour) {
    XFORML m{};
    XFORMOBJ_iGetXform(FONTOBJ_pxoGetXform(font), &m);
    // With four non-zero terms the text runs at a slant, where an upright rectangle would not fit
    // it. That counts as success with nothing drawn.
    if (m.eM11 != 0 && m.eM12 != 0 && m.eM21 != 0 && m.eM22 != 0) return 0;
    PDL_DRAWER* d = pdev->drawing.drawer;
    const RECTL& b = string->rclBkGround;
    if (mode == 1 || mode == 2) {
        struct {
            BRUSH_PATTERN head;
            uint32_t rows[8];
        } pattern{{8, 8, 1, BRUSH_PATTERN_TOP_DOWN, 0}, {}};
        for (int i = 0; i < 8; ++i) pattern.rows[i] = kEmphasisPatterns[mode - 1][i];
        const int r =
            SetSelectionIfChanged(d, 0, 300) == 0 &&
                    SetMaskBrush(pdev, colour, 2, &pattern.head, sizeof pattern, nullptr) == 1
                ? 0
                : -1;
        // Done before the result is tested, so the markers are reset even when the brush could not
        // be set.
        ResetGStateMarkers(d->state);
        if (r != 0 || SetFillModeIfChanged(d, 1) != 0 || SetDrawModeIfChanged(d, 2) != 0) return -1;
        // Whole pixels become sixteenths, the unit EmitRectangleFix expects: 100 becomes 1600.
        const RECTL fix{b.left * 16, b.top * 16, b.right * 16, b.bottom * 16};
        return EmitRectangleFix(d, fix);
    }
    if (mode != 3) return 0;
    RECTL bar;
    if (m.eM12 == 0 || m.eM21 == 0) {
        // The bar is about a twentieth of the height and straddles the bottom edge. A height of
        // 100 gives t = (50 + 5) / 10 = 5, so it runs from 3 above the edge to 2 below. Below a
        // height of 10, t is 0.
        const LONG h = std::abs(b.bottom - b.top), t = (h / 2 + 5) / 10;
        bar = RECTL{b.left, b.bottom - (t + 1) / 2, b.right, b.bottom + t / 2};
    } else if (m.eM11 == 0 && m.eM22 == 0) {
        // Text turned by a quarter has its bar along the right edge, with the thickness worked out
        // from the width in the same way.
        const LONG w = std::abs(b.right - b.left), t = (w / 2 + 5) / 10;
        bar = RECTL{b.right - (t + 1) / 2, b.top, b.right + t / 2, b.bottom};
    } else {
        // Left over are transforms with both cross terms set and exactly one of the other two at
        // zero; they make the text call fail.
        return -1;
    }
    // No brush or colour is chosen for the bar, so it takes the state left by the text and its
    // extra rectangles. It has to be drawn after them.
    if (SetFillModeIfChanged(d, 1) != 0 || SetDrawModeIfChanged(d, 2) != 0) return -1;
    return EmitRectangle(d, bar);
}

}  // namespace

BOOL RenderCopyBits(SURFOBJ* destination, SURFOBJ* source, CLIPOBJ* clip, XLATEOBJ* xlate,
                    RECTL* rect, POINTL* point) {
    if (!destination || !source || !rect) return Invalid();
    // A source that is not a plain bitmap has no bits to convert, so the target rectangle is
    // erased with 0xFFFFFFFF instead.
    if (source->iType != STYPE_BITMAP) return EngEraseSurface(destination, rect, 0xFFFFFFFF);
    if (destination->iType != STYPE_DEVICE) return Invalid();
    // Only the size of this rectangle matters to ConvertBlit here: equal sizes mean no scaling.
    // The place in the source comes from the separate point.
    RECTL sourceRect = *rect;
    return ConvertBlit(destination, source, nullptr, clip, xlate, rect, &sourceRect, point, nullptr,
                       nullptr, nullptr, 0xCCCC, BLIT_COPYBITS, nullptr, 0);
}

BOOL RenderStretchBlt(SURFOBJ* destination, SURFOBJ* source, SURFOBJ* mask, CLIPOBJ* clip,
                      XLATEOBJ* xlate, COLORADJUSTMENT* adjustment, POINTL*, RECTL* destinationRect,
                      RECTL* sourceRect, POINTL* maskPoint, ULONG stretchMode) {
    if (!destination || !sourceRect) return Invalid();
    // The corner is passed on its own because ConvertBlit takes just the size from the source
    // rectangle for the image path.
    POINTL from{sourceRect->left, sourceRect->top};
    return ConvertBlit(destination, source, mask, clip, xlate, destinationRect, sourceRect, &from,
                       maskPoint, nullptr, nullptr, 0xCCCC, BLIT_STRETCHBLT, adjustment,
                       stretchMode);
}

BOOL RenderBitBlt(SURFOBJ* target, SURFOBJ* source, SURFOBJ* mask, CLIPOBJ* clip, XLATEOBJ* xlate,
                  RECTL* rect, POINTL* sourcePoint, POINTL* maskPoint, BRUSHOBJ* brush,
                  POINTL* brushOrigin, ROP4 rop4) {
    // A null source is let through, since raster operations that only fill or use a pattern need
    // none.
    if (!target || !rect) return Invalid();
    RECTL sourceRect = *rect;
    return ConvertBlit(target, source, mask, clip, xlate, rect, &sourceRect, sourcePoint, maskPoint,
                       brush, brushOrigin, rop4, BLIT_BITBLT, nullptr, 0);
}

BOOL RenderStretchBltROP(SURFOBJ* destination, SURFOBJ* source, SURFOBJ* mask, CLIPOBJ* clip,
                         XLATEOBJ* xlate, COLORADJUSTMENT* adjustment, POINTL* halftoneOrigin,
                         RECTL* destinationRect, RECTL* sourceRect, POINTL* maskPoint,
                         ULONG stretchMode, BRUSHOBJ* brush, ROP4 rop4) {
    if (!destination || !sourceRect) return Invalid();
    POINTL from{sourceRect->left, sourceRect->top};
    // The halftone origin goes in as the brush origin. ConvertBlit uses it to place the brush, and
    // hands it on as the halftone origin if the engine has to draw.
    return ConvertBlit(destination, source, mask, clip, xlate, destinationRect, sourceRect, &from,
                       maskPoint, brush, halftoneOrigin, rop4, BLIT_STRETCHBLTROP, adjustment,
                       stretchMode);
}

BOOL RenderTransparentBlt(SURFOBJ* destination, SURFOBJ* source, CLIPOBJ* clip, XLATEOBJ* xlate,
                          RECTL* destinationRect, RECTL* sourceRect, ULONG colour, ULONG reserved) {
    // Without the flag nothing is drawn and no error is set, unlike the argument checks below.
    if (!(TransparencyMethod(destination) & kTransparentByPlugin)) return FALSE;
    BOOL drawn = FALSE;
    if (!sourceRect) {
        SetLastError(ERROR_INVALID_PARAMETER);
    } else if (source && source->iBitmapFormat >= 1 && source->iBitmapFormat <= 6) {
        MaskedCopy w;
        // The colour is compared with the raw pixel, before xlate is applied: a table index in
        // formats 1 to 3, and the full 32 bits in format 6.
        if (w.Make(source) &&
            ClearMask(w, source, [colour](ULONG pixel) { return pixel == colour; }))
            drawn = ConvertMaskedBlit(destination, source, &w.copy, &w.mask, clip, xlate,
                                      &w.maskXlate, destinationRect, sourceRect, 0);
    }
    // Whatever kept the blend from being drawn here, be it a null rectangle, another format,
    // unreadable bits or a failed step, ends in the engine's own version.
    if (drawn) return TRUE;
    return EngTransparentBlt(destination, source, clip, xlate, destinationRect, sourceRect, colour,
                             reserved);
}

BOOL RenderAlphaBlend(SURFOBJ* destination, SURFOBJ* source, CLIPOBJ* clip, XLATEOBJ* xlate,
                      RECTL* destinationRect, RECTL* sourceRect, BLENDOBJ* blend) {
    if (!(TransparencyMethod(destination) & kAlphaByPlugin)) return FALSE;
    if (!sourceRect || !blend) return Invalid();
    BOOL drawn = FALSE;
    if (blend->BlendFunction.AlphaFormat == AC_SRC_ALPHA) {
        MaskedCopy w;
        // Alpha is reduced to drawn or not drawn: a pixel with alpha 127 is left out and one with
        // 128 is drawn at full strength. Only 32-bit sources carry the alpha byte this reads.
        if (source && source->iBitmapFormat == 6 && w.Make(source) &&
            ClearMask(w, source, [](ULONG pixel) { return (pixel >> 24) < 128; }))
            drawn = ConvertMaskedBlit(destination, source, &w.copy, &w.mask, clip, xlate,
                                      &w.maskXlate, destinationRect, sourceRect, 0);
    } else {
        // Constant alpha: drawn once, by the plug-in or else by the engine.
        POINTL from{sourceRect->left, sourceRect->top};
        drawn =
            ConvertBlit(destination, source, nullptr, clip, xlate, destinationRect, sourceRect,
                        &from, nullptr, nullptr, nullptr, 0xCACA, BLIT_STRETCHBLTROP, nullptr, 4);
    }
    if (drawn) return TRUE;
    return EngAlphaBlend(destination, source, clip, xlate, destinationRect, sourceRect, blend);
}

BOOL RenderStrokePath(SURFOBJ* surface, PATHOBJ* path, CLIPOBJ* clip, XFORMOBJ* xform,
                      BRUSHOBJ* brush, POINTL* origin, LINEATTRS* line, MIX mix) {
    // A geometric line's width is scaled by the transform, so that kind cannot do without one;
    // cosmetic lines can.
    if (!surface || !path || !line || ((line->fl & LA_GEOMETRIC) && !xform)) return Invalid();
    return ConvertPath(surface, path, clip, xform, brush, line, nullptr, origin, mix, 0,
                       PATH_STROKE);
}

BOOL RenderFillPath(SURFOBJ* surface, PATHOBJ* path, CLIPOBJ* clip, BRUSHOBJ* brush, POINTL* origin,
                    MIX mix, FLONG options) {
    if (!surface || !path) return Invalid();
    // The three stroke arguments (transform, brush and line) are null, as PATH_FILL draws no
    // outline.
    return ConvertPath(surface, path, clip, nullptr, nullptr, nullptr, brush, origin, mix, options,
                       PATH_FILL);
}

BOOL RenderStrokeAndFillPath(SURFOBJ* surface, PATHOBJ* path, CLIPOBJ* clip, XFORMOBJ* xform,
                             BRUSHOBJ* strokeBrush, LINEATTRS* line, BRUSHOBJ* fillBrush,
                             POINTL* origin, MIX mix, FLONG options) {
    if (!surface || !path || !line || ((line->fl & LA_GEOMETRIC) && !xform)) return Invalid();
    // Outline and interior go down in a single call, sharing one brush origin, one mix and one
    // clip.
    return ConvertPath(surface, path, clip, xform, strokeBrush, line, fillBrush, origin, mix,
                       options, PATH_STROKE_AND_FILL);
}

BOOL RenderTextOut(SURFOBJ* surface, STROBJ* string, FONTOBJ* font, CLIPOBJ* clip, RECTL* extra,
                   RECTL* opaque, BRUSHOBJ* fore, BRUSHOBJ* opaqueBrush, POINTL* origin, MIX mix) {
    if (!surface || !string || !font || !fore) return FALSE;
    RENDER_PDEV* pdev = GetRenderPdev(surface);
    if (!IsValidRenderPdev(pdev) || !pdev->drawing.drawer || (pdev->optionWord & kPdevJobFailed))
        return FALSE;
    // In this fax mode the text is reported as drawn while nothing is sent.
    if (pdev->fax.present && pdev->fax.mode == 1) return TRUE;
    // Images queued earlier must reach the page before the text that lies over them. This comes
    // ahead of the page limit test, so the queue is written even when the text itself is dropped.
    if (EmitPendingBands(pdev) != 0) return FALSE;
    if (pdev->optionWord & kPdevPageLimit) return TRUE;
    if (DrawingEnsurePageContent(pdev) == -1) return FALSE;
    // While the layer's clip is fixed, the string's own clip must not replace it.
    if (!IsLayerClipFixed(pdev) && SetDrawerClip(pdev, clip, nullptr) != 1) return FALSE;
    // The background goes first, so the glyphs land on top of it.
    if (opaque && DrawRectWithBrush(pdev, *opaque, opaqueBrush, origin, mix) != 0) return FALSE;
    TextRun t{pdev, pdev->drawing.drawer, string, font, UsesBitmapGlyphs(pdev, font), 0, 0};
    if (!t.bitmaps) {
        t.emPoints = EmHeightPoints(pdev, font);
        if (font->flFontType & FO_SIM_BOLD) {
            const std::u16string a = LoadResourceText(GetResourceModule(), 18);
            int32_t number = 0;
            // Reads the leading digits of the resource text: "250" gives 250, and an empty text
            // gives 0. The size test comes before the multiplication, so the number cannot pass
            // 1000009 and stays within 32 bits.
            for (char16_t c : a) {
                if (c < u'0' || c > u'9' || number > 100000) break;
                number = number * 10 + (c - u'0');
            }
            const int mode = pdev->encoder ? pdev->encoder->mode : 0;
            t.embolden = EmboldenValue(t.emPoints, DeviceResolution(pdev), number, mode);
        }
    }
    // Red text printed in monochrome can be emphasised.
    BRUSHOBJ text = *fore;
    int emphasis = 0;
    if (pdev->jobSettings.emphasisPrint != 0 && fore->iSolidColor != 0xFFFFFFFF &&
        IsRedText(string, fore->iSolidColor)) {
        emphasis = pdev->jobSettings.emphasisPrint;
        // The emphasis is already chosen from the red colour, so it still applies when the text
        // itself is printed black. The extra rectangles and the emphasis shade use the changed
        // colour too.
        if (ReadSettingItem(pdev, 270, 0) == 1) text.iSolidColor = 0;
    }
    if (SetTextColour(pdev, t.drawer, &text, mix) != 0 || DrawString(t) != 0) return FALSE;
    if (extra) {
        // The list has no count; it ends at a rectangle whose four sides are all zero.
        for (const RECTL* r = extra; r->left || r->top || r->right || r->bottom; ++r)
            if (DrawRectWithBrush(pdev, *r, &text, origin, mix) != 0) return FALSE;
    }
    if (emphasis && DrawEmphasis(pdev, string, font, emphasis, text.iSolidColor & 0xFFFFFF) != 0)
        return FALSE;
    return TRUE;
}

// Builds one block that holds the head, then the pattern rows, then the colour table. Sizes are
// checked before the block is requested, so nothing can fail once it exists.
BOOL RenderRealizeBrush(BRUSHOBJ* brush, SURFOBJ* target, SURFOBJ* pattern, SURFOBJ*,
                        XLATEOBJ* xlate, ULONG hatch) {
    if (!brush || !target || !pattern || !xlate || !IsValidRenderPdev(GetRenderPdev(target)))
        return Invalid();
    uint32_t bits = 0;
    uint64_t bitsSize = 0;
    const LONG w = pattern->sizlBitmap.cx, h = pattern->sizlBitmap.cy;
    // Lower values name a hatch style. Such a brush stores no rows, and the width, height and
    // format in its head stay zero.
    if (hatch >= 6) {
        switch (pattern->iBitmapFormat) {
            case 1:
                bits = 1;
                break;
            case 2:
                bits = 4;
                break;
            case 3:
                bits = 8;
                break;
            case 4:
            case 5:
            case 6:
                bits = 24;
                break;
            default:
                return FALSE;
        }
        if (w <= 0 || h <= 0 || !pattern->pvScan0) return FALSE;
        // Rows are padded to four bytes: 10 pixels of 24 bits are 240 bits, which gives 32 bytes,
        // and 8 rows take 256. The arithmetic is 64-bit so that large sizes reach the limit test
        // below without wrapping.
        bitsSize = (uint64_t{uint32_t(w)} * bits + 31) / 32 * 4 * uint64_t{uint32_t(h)};
        // A brush pattern is a small tile; anything this large is refused.
        if (bitsSize > (64u << 20)) return FALSE;
    }
    const uint32_t entries = (xlate->flXlate & XO_TABLE) && xlate->pulXlate ? xlate->cEntries : 0;
    if (entries > 65536) return FALSE;
    const uint64_t total = kRealizedBrushHead + bitsSize + 4ull * entries;
    // The memory is tied to the brush object and belongs to the engine, so it is not freed here.
    auto* block = static_cast<uint8_t*>(BRUSHOBJ_pvAllocRbrush(brush, static_cast<ULONG>(total)));
    if (!block) return FALSE;
    REALIZED_BRUSH head{};
    head.hatch = hatch;
    head.entryCount = entries;
    head.entryOffset = static_cast<uint32_t>(bitsSize + kRealizedBrushHead);
    if (hatch >= 6) {
        head.width = w;
        head.height = h;
        // 16-, 24- and 32-bit patterns are all stored as 24-bit rows; the indexed formats keep
        // theirs.
        head.format = bits == 24 ? 5 : pattern->iBitmapFormat;
        // Rows are written from the top down whatever the source's order was, so the flag has to
        // say so.
        head.flags = pattern->fjBitmap | 0x1u;
        const size_t row = static_cast<size_t>(bitsSize / uint32_t(h));
        const size_t sourceRow =
            (static_cast<size_t>(w) * BitsPerPixelOfFormat(pattern->iBitmapFormat) + 7) / 8;
        // The rows start after sizeof(REALIZED_BRUSH), while the total and the table offset count
        // kRealizedBrushHead. A change to the head has to keep the two in step.
        uint8_t* out = block + sizeof(REALIZED_BRUSH);
        for (LONG y = 0; y < h; ++y) {
            const auto* in = static_cast<const uint8_t*>(pattern->pvScan0) +
                             static_cast<ptrdiff_t>(y) * pattern->lDelta;
            uint8_t* o = out + static_cast<size_t>(y) * row;
            if (bits != 24) {
                // Indexed rows are copied as they are, with their colours following in the table.
                // The smaller length keeps the copy within both the source row and the padded one.
                std::memcpy(o, in, std::min(row, sourceRow));
                continue;
            }
            for (LONG x = 0; x < w; ++x) {
                ULONG c;
                // A 24-bit pixel is taken as a colour already; 16- and 32-bit pixels are first
                // translated by xlate.
                if (pattern->iBitmapFormat == 5)
                    c = in[3 * x] | (ULONG{in[3 * x + 1]} << 8) | (ULONG{in[3 * x + 2]} << 16);
                else
                    c = XLATEOBJ_iXlate(xlate, PixelOf(in, x, pattern->iBitmapFormat));
                o[3 * x] = static_cast<uint8_t>(c);
                o[3 * x + 1] = static_cast<uint8_t>(c >> 8);
                o[3 * x + 2] = static_cast<uint8_t>(c >> 16);
            }
        }
    }
    std::memcpy(block, &head, sizeof head);
    if (entries) std::memcpy(block + head.entryOffset, xlate->pulXlate, 4ull * entries);
    return TRUE;
}
