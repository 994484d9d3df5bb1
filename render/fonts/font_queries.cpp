/*
 * Answers GDI's queries about the device fonts: metrics, kerning pairs, glyph sets, glyph sizes,
 * font extents and advance widths. A query body turns its handle into a validated PDEV, checks the
 * face number, which counts from 1, and takes the face's record from the font table. Sizes then go
 * through the Compute functions, which see the engine's transform only as a FontTransform and
 * return -1 when it fails. Widths come from the raw copy of the metrics in the record, read
 * through a cursor that InitFontMetricsCursor must have set up first.
 */
#include "render/fonts/font_queries.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

#include "platform/base/lasterror.h"
#include "platform/base/muldiv.h"
#include "render/fonts/conversions.h"
#include "render/fonts/device_fonts.h"
#include "render/host/ddi_bodies.h"
#include "render/host/render_trace.h"
#include "render/settings/oem_pdev.h"
#include "render/settings/setting_items.h"

namespace {

constexpr ULONG QFT_KERNPAIRS = 2;
constexpr ULONG QFT_GLYPHSET = 3;
// Bits of the metrics' flInfo. A fixed-pitch Shift-JIS font carries this one in place of the
// constant-width bit, so the extents test for both.
constexpr ULONG kDbcsFixedPitch = 0x10000000;
constexpr ULONG kConstantWidth = 0x1000;

// The one bounds test of every read: an offset whose bytes are not all in
// the block reads 0 and marks the cursor.
bool Inside(FONT_METRICS_CURSOR* c, uint64_t offset, uint32_t bytes) {
    // The offset is 64 bits wide so that the sum cannot wrap: 0xFFFFFFFF + 4 stays larger than any
    // block. The mark is never set back by a later good read, only by a new InitFontMetricsCursor.
    if (c->block && offset + bytes <= c->size) return true;
    c->inside = 0;
    return false;
}
uint8_t Byte(FONT_METRICS_CURSOR* c, uint64_t offset) {
    return Inside(c, offset, 1) ? c->block[offset] : 0;
}
// Put together from single bytes, low byte first, because the fields lie at odd offsets.
uint16_t Word(FONT_METRICS_CURSOR* c, uint64_t offset) {
    return Inside(c, offset, 2)
               ? static_cast<uint16_t>(c->block[offset] | c->block[offset + 1] << 8)
               : 0;
}
// All four bytes are tested at once, so a value cut by the block's end reads 0 and not its lower
// half.
uint32_t Dword(FONT_METRICS_CURSOR* c, uint64_t offset) {
    return Inside(c, offset, 4) ? static_cast<uint32_t>(Word(c, offset) | Word(c, offset + 2) << 16)
                                : 0;
}

// The zero-terminated hexadecimal text at `offset` as a 16-bit number.
uint16_t HexValue(FONT_METRICS_CURSOR* c, uint32_t offset) {
    // 0xFFFF is the answer for no text, a character that is no hexadecimal digit and a text
    // without an end. Nothing here marks the cursor.
    if (offset == 0 || offset >= c->size) return 0xFFFF;
    uint32_t value = 0;
    for (uint64_t at = offset;; ++at) {
        if (at >= c->size) return 0xFFFF;  // no terminator inside the block
        const char ch = static_cast<char>(c->block[at]);
        if (ch == 0) break;
        int digit;
        if (ch >= '0' && ch <= '9')
            digit = ch - '0';
        else if (ch >= 'a' && ch <= 'f')
            digit = ch - 'a' + 10;
        else if (ch >= 'A' && ch <= 'F')
            digit = ch - 'A' + 10;
        else
            return 0xFFFF;
        // Keeps the last four digits: "12345" gives 0x2345.
        value = (value << 4 | static_cast<uint32_t>(digit)) & 0xFFFF;
    }
    return static_cast<uint16_t>(value);
}

// Rounds a 28.4 value to whole pixels, halves upwards: 23 gives 16, 24 gives 32 and -24 gives -16.
LONG Round(LONG f) {
    return (f + 8) & ~LONG{15};
}

// The length of a transformed vector, which makes sizes independent of rotation. It has no sign;
// callers that need one put it back.
LONG Length(LONG x, LONG y) {
    return static_cast<LONG>(IntegerHypot(x, y));
}

// A transformed point together with its success; x and y mean something only when `ok` is set.
struct Point {
    LONG x = 0, y = 0;
    bool ok = false;
};
// Gives 28.4 fixed-point values by default and whole device units when `toFix` is false.
Point Apply(FontTransform& xf, LONG x, LONG y, bool toFix = true) {
    Point p;
    p.ok = xf.Apply(x, y, toFix, &p.x, &p.y);
    return p;
}

// The low 16 bits of the handle serve as the character code, which is why the query bodies check
// the handle against the glyph set first. Just -1 falls back to the average width; a width of 0 is
// used as it is.
int32_t GlyphWidth(const IFIMETRICS& ifi, FONT_METRICS_CURSOR* widths, HGLYPH glyph) {
    const int32_t w = widths ? GetCharWidth(widths, static_cast<uint16_t>(glyph & 0xFFFF)) : -1;
    return w != -1 ? w : ifi.fwdAveCharWidth;
}

// Null for a missing PDEV and for one that fails validation alike, so callers need one test.
RENDER_PDEV* Record(DHPDEV dhpdev) {
    RENDER_PDEV* pdev = GetRenderPdev(static_cast<PDEVOBJ>(dhpdev));
    return IsValidRenderPdev(pdev) ? pdev : nullptr;
}

// Must hold before `face - 1` is used as an index; OpenFace does not test the range again. `pdev`
// must not be null.
bool FaceInRange(const RENDER_PDEV* pdev, ULONG face) {
    return face >= 1 && face <= pdev->fonts.deviceFontCount;
}

// The font object's transform, notional points to device units.
class EngineFontTransform : public FontTransform {
  public:
    // The transform object is borrowed and must outlive this wrapper.
    explicit EngineFontTransform(XFORMOBJ* xo) : xo_(xo) {}
    bool Apply(LONG x, LONG y, bool toFix, LONG* outX, LONG* outY) override {
        POINTL in{x, y}, out{};
        // The outputs are written only when the engine could transform the point.
        if (!XFORMOBJ_bApplyXform(xo_, toFix ? XF_LTOFX : XF_LTOL, 1, &in, &out)) return false;
        *outX = out.x;
        *outY = out.y;
        return true;
    }

  private:
    XFORMOBJ* xo_;
};

// Whether the face's glyph set hands out `glyph`.
bool GlyphInSet(const FD_GLYPHSET* set, HGLYPH glyph) {
    // Without a glyph set no handle is accepted.
    if (!set) return false;
    for (ULONG r = 0; r < set->cRuns; ++r) {
        const WCRUN& run = set->awcrun[r];
        // A run without a handle array numbers its glyphs by character: from 0x20, the glyph at
        // index 2 has handle 0x22.
        for (ULONG i = 0; i < run.cGlyphs; ++i)
            if ((run.phg ? run.phg[i] : HGLYPH{run.wcLow} + i) == glyph) return true;
    }
    return false;
}

// What a font data or advance width query needs of its face.
struct FaceQuery {
    const IFIMETRICS* ifi = nullptr;
    FONT_METRICS_CURSOR cursor;
    // Without a readable raw record the widths are not refused; Widths() then gives null and
    // GlyphWidth uses the average.
    bool hasWidths = false;
    FD_GLYPHSET* glyphs = nullptr;
    FONT_METRICS_CURSOR* Widths() { return hasWidths ? &cursor : nullptr; }
};
// Fails only when the face has no record. Missing widths or a missing glyph set are left for the
// later steps to deal with. The face must already be in range.
bool OpenFace(RENDER_PDEV* pdev, ULONG face, FaceQuery* q) {
    if (!pdev->fonts.deviceFonts || !pdev->fonts.deviceFonts[face - 1]) return false;
    q->ifi = DeviceFontMetrics(static_cast<const BYTE*>(pdev->fonts.deviceFonts[face - 1]));
    q->hasWidths = GetFaceWidthCursor(pdev, face, &q->cursor);
    q->glyphs = GetDeviceFontGlyphSet(pdev, face);
    return true;
}

// Moves a value to the upper 32 bits with the lower ones 0. Multiplying keeps this well defined
// for negative advances, which a shift would not in older C++.
LONGLONG Quad(LONG high) {
    return static_cast<LONGLONG>(high) * (LONGLONG{1} << 32);
}

}  // namespace

// Returns 0 even for a block that is too short: fields beyond its end read 0 and clear `inside`.
// The cursor keeps the pointer and copies nothing, so the block must outlive it.
int InitFontMetricsCursor(const BYTE* block, FONT_METRICS_CURSOR* cursor, uint32_t size) {
    if (!block || !cursor) return -1;
    *cursor = FONT_METRICS_CURSOR{};
    FONT_METRICS_CURSOR* c = cursor;
    c->block = block;
    c->size = size;
    c->flags = Byte(c, 24) & 1;
    c->value = Word(c, 25);
    c->first = Byte(c, 29);
    c->last = Byte(c, 30);
    const uint16_t defaultChar = Word(c, 53);
    // A stored 0 is replaced by 81 before the next line subtracts it.
    c->defaultChar = defaultChar ? defaultChar : 81;
    c->height = static_cast<uint16_t>(Word(c, 35) - c->defaultChar);
    c->direct = Word(c, 57);
    c->hexValue = HexValue(c, Word(c, 73));
    // This offset is also the base from which the three extended tables, and the width lists of
    // the third, are counted. With 0 there are no such tables and the fields keep their initial
    // values.
    c->extended = Word(c, 77);
    if (c->extended) {
        c->base = c->extended;
        c->extendedValue = Dword(c, c->base);
        c->r1 = Dword(c, c->base + 6);
        c->r2 = Dword(c, c->base + 10);
        c->p = Dword(c, c->base + 14);
    }
    return 0;
}

// Asks the direct table first, then P, R1 and R2, and returns the first usable width or -1 when
// there is none. The result is wider than 16 bits so that -1 cannot be mistaken for a width.
int32_t GetCharWidth(FONT_METRICS_CURSOR* c, uint16_t code) {
    if (!c || !c->block) return -1;
    if (code >= c->first && code <= c->last) {
        // A code in the direct range is settled here: without a direct table it has no width, and
        // the extended tables are not tried. With first code 32, 'A' (65) is entry 33, 66 bytes
        // into the table.
        if (!c->direct) return -1;
        return Word(c, uint64_t{c->direct} + uint64_t(code - c->first) * 2u);
    }
    if (!c->extended) return -1;
    const uint64_t base = c->base;
    // Table P: count, then {code, width} sorted by code.
    if (c->p) {
        const uint64_t table = base + c->p;
        // Signed, because an empty table starts with `high` at -1 and the search can also move it
        // there.
        int32_t low = 0, high = static_cast<int32_t>(Word(c, table)) - 1;
        while (low <= high) {
            const int32_t mid = (low + high) / 2;
            const uint64_t entry = table + 2 + uint64_t(mid) * 4;
            const uint16_t at = Word(c, entry);
            if (at == code) {
                const uint16_t width = Word(c, entry + 2);
                // A width with bit 15 set does not count; the search ends and R1 is tried.
                if (!(width & 0x8000)) return width;
                break;
            }
            if (at < code)
                low = mid + 1;
            else
                high = mid - 1;
        }
    }
    // Table R1: count, then {first, last, width}.
    if (c->r1) {
        const uint64_t table = base + c->r1;
        const uint16_t count = Word(c, table);
        // The first range that holds the code decides. If its width has bit 15 set, the loop ends
        // and R2 is tried.
        for (uint32_t i = 0; i < count; ++i) {
            const uint64_t entry = table + 2 + uint64_t(i) * 6;
            if (code >= Word(c, entry) && code <= Word(c, entry + 2)) {
                const uint16_t width = Word(c, entry + 4);
                if (!(width & 0x8000)) return width;
                break;
            }
        }
    }
    // Table R2: a value, count, then {first, last, offset of the widths}.
    if (c->r2) {
        const uint64_t table = base + c->r2;
        // The count comes after a 4-byte value, so the entries start 6 bytes in. A range starting
        // at 0x8140 has the width of 0x8142 4 bytes into its list.
        const uint16_t count = Word(c, table + 4);
        for (uint32_t i = 0; i < count; ++i) {
            const uint64_t entry = table + 6 + uint64_t(i) * 8;
            const uint16_t first = Word(c, entry);
            if (code >= first && code <= Word(c, entry + 2))
                return Word(c, base + Dword(c, entry + 4) + uint64_t(code - first) * 2u);
        }
    }
    return -1;
}

// Leaves a terminated string whenever there is room for one: empty without a name, cut to
// `capacity - 1` characters when the name is longer.
void GetFaceName(FONT_METRICS_CURSOR* c, char* name, uint32_t capacity) {
    if (!name || capacity == 0) return;
    name[0] = 0;
    if (!c || !c->block) return;
    const uint32_t offset = Word(c, 39);
    if (offset == 0) return;
    uint32_t n = 0;
    // The bound keeps one place for the terminator: a capacity of 81 takes at most 80 characters.
    for (uint64_t at = offset; n + 1 < capacity; ++at, ++n) {
        if (at >= c->size) {
            // No terminator inside the block: no name.
            c->inside = 0;
            name[0] = 0;
            return;
        }
        if (!(name[n] = static_cast<char>(c->block[at]))) return;
    }
    name[n] = 0;
}

bool GetFaceWidthCursor(RENDER_PDEV* pdev, uint32_t face, FONT_METRICS_CURSOR* cursor) {
    if (!IsValidRenderPdev(pdev) || !cursor || !pdev->fonts.deviceFonts || !FaceInRange(pdev, face))
        return false;
    const BYTE* record = static_cast<const BYTE*>(pdev->fonts.deviceFonts[face - 1]);
    if (!record) return false;
    const DEVICE_FONT_HEAD* head = DeviceFontHead(record);
    // The raw copy has to lie within the record, and the sum is made in 64 bits so it cannot wrap.
    // For the sample Courier it is 1078 + 359 = 1437, exactly the record's size. The cursor points
    // into the record and is good only while the font is loaded.
    if (head->rawSize == 0 || uint64_t{head->rawOffset} + head->rawSize > head->recordSize)
        return false;
    return InitFontMetricsCursor(record + head->rawOffset, cursor, head->rawSize) == 0;
}

int ComputeGlyphMetrics(const IFIMETRICS& ifi, FONT_METRICS_CURSOR* widths, HGLYPH glyph,
                        FontTransform& xf, GLYPH_METRICS* out) {
    if (!out) return -1;
    // 64 bits, since the width is multiplied by a transformed length below.
    const int64_t w = GlyphWidth(ifi, widths, glyph);
    const Point bottom = Apply(xf, 0, ifi.rclFontBox.bottom);
    const Point top = Apply(xf, 0, ifi.rclFontBox.top);
    // A step of 4096 units is transformed in place of the width itself, which keeps 12 more bits
    // of precision; the shifts by 12 take the factor out again. A width of 600 and an L of 3277
    // give 1966200 >> 12 = 480, or 30 pixels.
    const Point v = Apply(xf, 4096, 0);
    if (!bottom.ok || !top.ok || !v.ok) return -1;
    *out = GLYPH_METRICS{};
    out->glyph = glyph;
    LONG ink = Length(bottom.x, bottom.y);
    // The length has lost the sign, so the font box supplies it: negative lies below the baseline.
    out->fxInkBottom = Round(ifi.rclFontBox.bottom < 0 ? -ink : ink);
    ink = Length(top.x, top.y);
    out->fxInkTop = Round(ifi.rclFontBox.top < 0 ? -ink : ink);
    const LONG L = Length(v.x, v.y);
    out->fxD = out->fxAB = Round(static_cast<LONG>((w * L) >> 12));
    // Uses the components and not the length, so the advance of rotated text keeps its direction.
    out->advanceX = Round(static_cast<LONG>((w * v.x) >> 12));
    out->advanceY = Round(static_cast<LONG>((w * v.y) >> 12));
    return 0;
}

// Fills `out` step by step, so its contents count only when 0 is returned; a late transform
// failure leaves it half filled.
int ComputeFontExtents(const IFIMETRICS& ifi, FontTransform& xf, int32_t yResolution,
                       FONT_EXTENTS* out) {
    const LONG em = ifi.fwdUnitsPerEm;
    // No em or resolution: no extents (the divisions below need them).
    if (!out || em <= 0 || yResolution <= 0) return -1;
    const Point a = Apply(xf, em, 0), b = Apply(xf, 0, -em);
    if (!a.ok || !b.ok) return -1;
    const LONG l = Length(a.x, a.y), l2 = Length(b.x, b.y);
    // A transform that squeezes the em to nothing would make the unit vectors below divide by
    // zero.
    if (l == 0 || l2 == 0) return -1;
    *out = FONT_EXTENTS{};
    out->pteBase[0] = static_cast<float>(a.x) / static_cast<float>(l);
    out->pteBase[1] = static_cast<float>(a.y) / static_cast<float>(l);
    out->pteSide[0] = static_cast<float>(b.x) / static_cast<float>(l2);
    out->pteSide[1] = static_cast<float>(b.y) / static_cast<float>(l2);
    // The em's height in whole pixels, then in points: 50 pixels at 600 dpi are 50 * 72 / 600 = 6
    // points.
    const LONG e = std::abs(l2 >> 4);
    const LONG pts = MulDiv(e, 72, yResolution);
    const BYTE pitch = ifi.jWinPitchAndFamily;
    LONG external;
    // The external leading in points, by family bits. The 0x10 bit is tested first, so a family of
    // 0x30 also gets 2. Other families take a share of the size: 12 points and an em of 1000 give
    // 12 * 196 / 1000, rounded to 2.
    if (pitch & 0x10)
        external = 2;
    else if (pitch & 0x20)
        external = pts <= 12 ? 2 : pts == 13 ? 3 : 4;
    else
        external = MulDiv(pts, 196, em);
    // The height of the font box beyond the em, in pixels: top 900, bottom -300 and an em of 1000
    // leave 200 units, which is 10 pixels for an em of 50.
    LONG internal = MulDiv(ifi.rclFontBox.top - em - ifi.rclFontBox.bottom, e, em);
    if (internal < 0) internal = 0;
    const bool linear = (pitch & 1) || (ifi.flInfo & kDbcsFixedPitch);
    // External leading in pixels less the internal one, in 28.4: 2 points at 600 dpi are 17
    // pixels, less 10 gives 7, times 16 is 112. A negative result and fixed-pitch fonts get 0.
    const LONG ext = (MulDiv(external, yResolution, 72) - internal) * 16;
    out->lNonLinearExtLeading = ext < 0 || linear ? 0 : ext;
    out->lNonLinearIntLeading = linear ? 0 : internal * 16;
    const Point cx = Apply(xf, ifi.fwdMaxCharInc, 0, false);
    if (!cx.ok) return -1;
    out->cxMax = static_cast<ULONG>(Length(cx.x, cx.y));
    out->lD = ifi.flInfo & kConstantWidth ? static_cast<LONG>(out->cxMax) : 0;
    const Point ascender = Apply(xf, 0, ifi.rclFontBox.top);
    LONG D = std::abs(ifi.rclFontBox.bottom);
    if ((pitch & 1) && !(ifi.flInfo & kDbcsFixedPitch)) {
        // With a bottom below the baseline its two appearances cancel, leaving the em less the
        // top: 250 + 1000 - 800 - 250 = 200.
        D = D + em - ifi.rclFontBox.top + ifi.rclFontBox.bottom;
        if (D < 0) D = 0;
    }
    const Point descender = Apply(xf, 0, D);
    if (!ascender.ok || !descender.ok) return -1;
    out->fxMaxAscender = Round(Length(ascender.x, ascender.y));
    out->fxMaxDescender = Round(Length(descender.x, descender.y));
    auto ltol = [&](LONG x, LONG y, POINTL* p) {
        const Point q = Apply(xf, x, y, false);
        *p = POINTL{q.x, q.y};
        return q.ok;
    };
    // The two positions change sign before the transform, so -25 goes in as 25; the thickness goes
    // in as it is.
    if (!ltol(0, -ifi.fwdUnderscorePosition, &out->ptlUnderline1) ||
        !ltol(0, -ifi.fwdStrikeoutPosition, &out->ptlStrikeout) ||
        !ltol(0, ifi.fwdUnderscoreSize, &out->ptlULThickness))
        return -1;
    out->ptlSOThickness = out->ptlULThickness;
    return 0;
}

int ComputeDeviceAdvanceWidths(const IFIMETRICS& ifi, FONT_METRICS_CURSOR* widths,
                               const HGLYPH* glyphs, ULONG count, FontTransform& xf, USHORT* out) {
    if (!glyphs || !out) return -1;
    const Point v = Apply(xf, 4096, 0);
    if (!v.ok) return -1;
    const int64_t L = Length(v.x, v.y);
    for (ULONG i = 0; i < count; ++i) {
        const int64_t w = GlyphWidth(ifi, widths, glyphs[i]);
        // The same scale and rounding as fxD in ComputeGlyphMetrics, so both queries agree on a
        // width. The value is 28.4 in 16 bits, which reaches up to 4095 pixels.
        out[i] = static_cast<USHORT>((((w * L) >> 12) + 8) & ~int64_t{15});
    }
    return 0;
}

// ---- the query bodies ----

void* RenderQueryFont(DHPDEV dhpdev, ULONG_PTR, ULONG face, ULONG_PTR* id) {
    // Cleared before any test, so the caller finds 0 on failure too.
    if (id) *id = 0;
    RENDER_PDEV* pdev = Record(dhpdev);
    if (!pdev || !FaceInRange(pdev, face)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    if (!pdev->fonts.deviceFonts || !pdev->fonts.deviceFonts[face - 1]) return nullptr;
    // Hands out the metrics inside the record and not a copy, so the pointer lasts only until the
    // fonts are freed.
    return const_cast<IFIMETRICS*>(
        DeviceFontMetrics(static_cast<const BYTE*>(pdev->fonts.deviceFonts[face - 1])));
}

void* RenderQueryFontTree(DHPDEV dhpdev, ULONG_PTR, ULONG face, ULONG mode, ULONG_PTR* id) {
    TracePrintf("Font Face = %ld", static_cast<long>(face));
    if (id) *id = 0;
    RENDER_PDEV* pdev = Record(dhpdev);
    if (!pdev || !FaceInRange(pdev, face)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    switch (mode) {
        case QFT_KERNPAIRS: {
            TracePrintf("Mode = QFT_KERNPAIRS");
            if (!pdev->fonts.deviceFonts || !pdev->fonts.deviceFonts[face - 1]) return nullptr;
            BYTE* record = static_cast<BYTE*>(pdev->fonts.deviceFonts[face - 1]);
            const DEVICE_FONT_HEAD* head = DeviceFontHead(record);
            // The pairs end with a record of their own, so no count goes with the pointer; a font
            // without pairs answers null and no error.
            return head->kerningPairs ? record + head->kerningOffset : nullptr;
        }
        case QFT_GLYPHSET:
            TracePrintf("Mode = QFT_GLYPHSET");
            return GetDeviceFontGlyphSet(pdev, face);
        default:
            TracePrintf("Invalid iMode: %d", static_cast<int>(mode));
            SetLastError(ERROR_INVALID_PARAMETER);
            return nullptr;
    }
}

LONG RenderQueryFontData(DHPDEV dhpdev, FONTOBJ* fo, ULONG mode, HGLYPH glyph, GLYPHDATA* data,
                         LPVOID buffer, ULONG size) {
    if (!fo) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    RENDER_PDEV* pdev = Record(dhpdev);
    if (!pdev || !FaceInRange(pdev, fo->iFace)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FD_ERROR;
    }
    FaceQuery q;
    XFORMOBJ* xo = FONTOBJ_pxoGetXform(fo);
    if (!OpenFace(pdev, fo->iFace, &q) || !xo) return FD_ERROR;
    EngineFontTransform xf(xo);
    if (mode == QFD_GLYPHANDBITMAP) {
        if (!data) return 0;
        // A handle the face's glyph set does not hand out is no glyph of it.
        if (!GlyphInSet(q.glyphs, glyph)) {
            SetLastError(ERROR_INVALID_PARAMETER);
            return FD_ERROR;
        }
        GLYPH_METRICS g;
        if (ComputeGlyphMetrics(*q.ifi, q.Widths(), glyph, xf, &g) != 0) return FD_ERROR;
        *data = GLYPHDATA{};
        data->hg = g.glyph;
        data->fxD = g.fxD;
        data->fxA = g.fxA;
        data->fxAB = g.fxAB;
        data->fxInkTop = g.fxInkTop;
        data->fxInkBottom = g.fxInkBottom;
        data->ptqD.x.QuadPart = Quad(g.advanceX);
        data->ptqD.y.QuadPart = Quad(g.advanceY);
        return 0;
    }
    if (mode == QFD_MAXEXTENTS) {
        // The size question is answered only after the PDEV and the face have passed, so a bad
        // face gives the error here too.
        if (!buffer) return kDeviceMetricsSize;
        // A buffer too small for the metrics is not written past.
        if (size < sizeof(FD_DEVICEMETRICS)) {
            SetLastError(ERROR_INVALID_PARAMETER);
            return FD_ERROR;
        }
        const auto yResolution = static_cast<int32_t>(GetEffectiveItemValue(pdev, 21, 2, 2));
        FONT_EXTENTS e;
        if (ComputeFontExtents(*q.ifi, xf, yResolution, &e) != 0) return FD_ERROR;
        // Zeroed first, because FONT_EXTENTS does not supply every field and the rest must reach
        // GDI as 0.
        FD_DEVICEMETRICS m{};
        m.flRealizedType = e.flRealizedType;
        m.pteBase = POINTE{e.pteBase[0], e.pteBase[1]};
        m.pteSide = POINTE{e.pteSide[0], e.pteSide[1]};
        m.lD = e.lD;
        m.fxMaxAscender = e.fxMaxAscender;
        m.fxMaxDescender = e.fxMaxDescender;
        m.ptlUnderline1 = e.ptlUnderline1;
        m.ptlStrikeout = e.ptlStrikeout;
        m.ptlULThickness = e.ptlULThickness;
        m.ptlSOThickness = e.ptlSOThickness;
        m.cxMax = e.cxMax;
        m.lNonLinearExtLeading = e.lNonLinearExtLeading;
        m.lNonLinearIntLeading = e.lNonLinearIntLeading;
        std::memcpy(buffer, &m, sizeof m);
        return kDeviceMetricsSize;
    }
    return FD_ERROR;
}

BOOL RenderQueryAdvanceWidths(DHPDEV dhpdev, FONTOBJ* fo, ULONG mode, HGLYPH* glyphs, LPVOID widths,
                              ULONG count) {
    RENDER_PDEV* pdev = Record(dhpdev);
    if (!fo || !glyphs || !widths || !pdev ||
        (mode != QAW_GETWIDTHS && mode != QAW_GETEASYWIDTHS)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    // Nothing to do succeeds before the face is looked at.
    if (count == 0) return TRUE;
    if (!FaceInRange(pdev, fo->iFace)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    FaceQuery q;
    XFORMOBJ* xo = FONTOBJ_pxoGetXform(fo);
    if (!OpenFace(pdev, fo->iFace, &q) || !xo) return FALSE;
    // Every handle is checked before the first width is written, so one bad handle leaves the
    // caller's array untouched.
    for (ULONG i = 0; i < count; ++i)
        if (!GlyphInSet(q.glyphs, glyphs[i])) {
            SetLastError(ERROR_INVALID_PARAMETER);
            return FALSE;
        }
    EngineFontTransform xf(xo);
    return ComputeDeviceAdvanceWidths(*q.ifi, q.Widths(), glyphs, count, xf,
                                      static_cast<USHORT*>(widths)) == 0;
}
