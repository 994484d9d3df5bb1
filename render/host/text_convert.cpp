/*
 * Packs glyphs into byte records and decides how bold and red text is emphasized. A glyph's path
 * is first flattened into a list of points and a list of segment types, whose lengths then fix the
 * size of the outline record; a bitmap glyph is copied row by row behind its own head. The colour
 * functions build on each other: IsRedText asks IsEmphasisRed, which judges the values ColourToHls
 * computes in whole numbers.
 */
#include "render/host/text_convert.h"

#include <algorithm>
#include <cstring>

namespace {

// Copies bytes, so the offset need not be aligned; the vector must already reach past it, as
// nothing here grows it.
void Put32(std::vector<uint8_t>& b, size_t at, uint32_t v) {
    std::memcpy(b.data() + at, &v, 4);
}
void Put16(std::vector<uint8_t>& b, size_t at, uint16_t v) {
    std::memcpy(b.data() + at, &v, 2);
}
void PutF(std::vector<uint8_t>& b, size_t at, float v) {
    std::memcpy(b.data() + at, &v, 4);
}

}  // namespace

bool AppendGlyphOutline(PATHOBJ* path, std::vector<uint8_t>& types, std::vector<POINTFIX>& points) {
    if (!path) return false;
    // Restarts the walk, so a path that was read before is again read from its first point.
    PATHOBJ_vEnumStart(path);
    PATHDATA pd{};
    bool more = true;
    while (more) {
        // The last batch arrives together with a false result, so it is handled before the loop
        // ends.
        more = PATHOBJ_bEnum(path, &pd);
        const POINTFIX* p = pd.pptfx;
        ULONG n = pd.count;
        // A sub-path may span several batches, so only the one that opens it gives its first point
        // to a move. An opening Bézier batch of 7 points becomes one move and two curves.
        if ((pd.flags & PD_BEGINSUBPATH) && n > 0) {
            types.push_back(GLYPH_MOVE);
            points.push_back(p[0]);
            ++p;
            --n;
        }
        if (pd.flags & PD_BEZIERS) {
            if (n % 3 != 0) return false;
            types.insert(types.end(), n / 3, GLYPH_BEZIER);
        } else {
            types.insert(types.end(), n, GLYPH_LINE);
        }
        points.insert(points.end(), p, p + n);
        // Closing adds a type but no point, so the two lists cannot be matched by index.
        if ((pd.flags & PD_ENDSUBPATH) && (pd.flags & PD_CLOSEFIGURE)) types.push_back(GLYPH_CLOSE);
    }
    types.push_back(GLYPH_END);
    return true;
}

std::vector<uint8_t> BuildOutlineGlyphRecord(PATHOBJ* path, float emPoints, uint8_t embolden,
                                             bool italic) {
    // First the counts, so that the record is made once at its size.
    std::vector<POINTFIX> points;
    std::vector<uint8_t> types;
    if (!AppendGlyphOutline(path, types, points)) return {};
    if (points.size() > 0xFFFF || types.size() > 0xFFFF) return {};
    const size_t typeBytes = (types.size() + 1) / 2;
    // Rounded up to four bytes: a closed triangle has 3 points and 5 types, so 16 + 24 + 3 = 43
    // becomes 44.
    const size_t size = (16 + points.size() * 8 + typeBytes + 3) / 4 * 4;
    // The zeros matter: the types are OR-ed in below, and an odd count leaves half a byte
    // untouched.
    std::vector<uint8_t> r(size, 0);
    r[0] = 1;
    r[1] = embolden;
    r[3] = italic ? 1 : 0;
    Put32(r, 4, static_cast<uint32_t>(size));
    PutF(r, 8, emPoints);
    Put16(r, 12, static_cast<uint16_t>(points.size()));
    Put16(r, 14, static_cast<uint16_t>(types.size()));
    for (size_t i = 0; i < points.size(); ++i) {
        // The points have four fraction bits, so 40 becomes 2.5.
        PutF(r, 16 + 8 * i, points[i].x / 16.0f);
        PutF(r, 20 + 8 * i, points[i].y / 16.0f);
    }
    const size_t at = 16 + points.size() * 8;
    // The first type of a pair takes the high half: the triangle's 1, 2, 2, 5, 6 become 0x12,
    // 0x25, 0x60.
    for (size_t i = 0; i < types.size(); ++i)
        r[at + i / 2] |= static_cast<uint8_t>(i % 2 == 0 ? types[i] << 4 : types[i]);
    return r;
}

std::vector<uint8_t> BuildBitmapGlyphRecord(const GLYPHBITS* bits, float originX, float originY) {
    if (!bits || bits->sizlBitmap.cx < 0 || bits->sizlBitmap.cy < 0 ||
        bits->sizlBitmap.cx > 0xFFFF || bits->sizlBitmap.cy > 0xFFFF)
        return {};
    const size_t row = (static_cast<size_t>(bits->sizlBitmap.cx) + 7) / 8;
    // This limits the width to 2040 pixels, well before the 16-bit field would.
    if (row > 0xFF) return {};
    const size_t data = row * static_cast<size_t>(bits->sizlBitmap.cy);
    const size_t size = (22 + data + 3) / 4 * 4;
    // Everything starts as padding; the head is then cleared and the rows copied over, so 0x11
    // remains only at the end. A 10 x 12 glyph takes 22 + 24 = 46 bytes and two of padding.
    std::vector<uint8_t> r(size, 0x11);
    std::fill(r.begin(), r.begin() + 22, 0);
    r[0] = 2;
    Put32(r, 4, static_cast<uint32_t>(size));
    PutF(r, 8, originX);
    PutF(r, 12, originY);
    Put16(r, 16, static_cast<uint16_t>(bits->sizlBitmap.cy));
    Put16(r, 18, static_cast<uint16_t>(bits->sizlBitmap.cx));
    r[20] = static_cast<uint8_t>(row);
    r[21] = 1;
    std::memcpy(r.data() + 22, bits->aj, data);
    return r;
}

uint8_t EmboldenValue(float emPoints, int32_t resolution, int32_t a, int encoderMode) {
    // 12 points at 600 dpi give 1200.
    const double e = double{emPoints} * 100.0 * resolution / 600.0;
    double q;
    if (encoderMode == 1 || encoderMode == 2) {
        q = a != 0 ? 360 : 485;
    } else {
        if (a == 0) return 0;
        q = 640;
    }
    // Up to 2900 the width is e / q rounded, beyond that it grows by 1 per 600. The cap of 247
    // keeps the result, with 8 added, within a byte. For 1200 and a q of 485, 2.97 is cut to 2 and
    // the result is 10.
    double w = e > 2900 ? std::min((e - 2900) / 600 + 2900 / q, 247.0) : e / q + 0.5;
    // Written as a negation so that a NaN also gives 0.
    if (!(w >= 1)) return 0;
    return static_cast<uint8_t>(static_cast<int>(w) + 8);
}

const uint8_t kEmphasisPatterns[2][8] = {{0x77, 0xFF, 0xDD, 0xFF, 0x77, 0xFF, 0xDD, 0xFF},
                                         {0x55, 0xFF, 0x55, 0xFF, 0x55, 0xFF, 0x55, 0xFF}};

HLS_COLOUR ColourToHls(uint32_t colour) {
    constexpr int kMax = 255;
    const int r = (colour >> 16) & 0xFF, g = (colour >> 8) & 0xFF, b = colour & 0xFF;
    const int hi = std::max({r, g, b}), lo = std::min({r, g, b});
    HLS_COLOUR out{};
    out.lightness = ((hi + lo) * kMax + kMax) / (2 * kMax);
    if (hi == lo) {
        out.hue = kMax * 2 / 3;
        return out;
    }
    // Never 0 here, because hi and lo differ: their sum is above 0, and below 510.
    const int d = out.lightness <= kMax / 2 ? hi + lo : 2 * kMax - hi - lo;
    out.saturation = ((hi - lo) * kMax + d / 2) / d;
    const int span = hi - lo;
    const int rd = ((hi - r) * (kMax / 6) + span / 2) / span;
    const int gd = ((hi - g) * (kMax / 6) + span / 2) / span;
    const int bd = ((hi - b) * (kMax / 6) + span / 2) / span;
    int hue;
    if (r == hi)
        hue = bd - gd;
    else if (g == hi)
        hue = kMax / 3 + rd - bd;
    else
        hue = 2 * kMax / 3 + gd - rd;
    // Reds leaning towards blue come out negative and wrap to the top: 0xFF0014 gives 39 - 42 =
    // -3, so 252.
    if (hue < 0) hue += kMax;
    if (hue > kMax) hue -= kMax;
    out.hue = hue;
    return out;
}

bool IsEmphasisRed(uint32_t colour) {
    const HLS_COLOUR c = ColourToHls(colour);
    return (c.hue <= 8 || c.hue >= 250) && c.saturation >= 220 && c.lightness >= 118 &&
           c.lightness <= 148;
}

bool IsRedText(STROBJ* string, uint32_t colour) {
    if (!string || !string->pwszOrg) return false;
    bool text = false;
    for (ULONG i = 0; i < string->cGlyphs && !text; ++i)
        text = string->pwszOrg[i] != u' ' && string->pwszOrg[i] != u'\u3000';
    if (!text || !IsEmphasisRed(colour)) return false;
    // A single glyph, or a string flagged as horizontal or vertical, needs no look at the
    // positions.
    if (string->cGlyphs < 2 || (string->flAccel & (SO_HORIZONTAL | SO_VERTICAL))) return true;
    std::vector<POINTL> at;
    if (string->pgp) {
        for (ULONG i = 0; i < string->cGlyphs; ++i) at.push_back(string->pgp[i].ptl);
    } else {
        // Without a ready position array the glyphs are enumerated, which leaves the walk at its
        // end; a later reader has to restart it.
        STROBJ_vEnumStart(string);
        bool more = true;
        while (more) {
            ULONG count = 0;
            GLYPHPOS* batch = nullptr;
            more = STROBJ_bEnum(string, &count, &batch);
            for (ULONG i = 0; i < count && batch; ++i) at.push_back(batch[i].ptl);
        }
    }
    bool sameY = true, sameX = true;
    for (const POINTL& p : at) {
        sameY &= p.y == at[0].y;
        sameX &= p.x == at[0].x;
    }
    return sameX || sameY;
}
