/*
 * Makes font and string objects and answers a driver's requests for their glyphs, metrics and
 * positions. Measures come from one monospaced cell worked out from the em height, with the
 * baseline at y = 0 and y growing downwards. A font owns the last glyph data, outline and picture
 * it gave out, and a later request replaces them, so a caller must finish with one glyph before
 * asking for the next. A string's positions are worked out when it is made and then handed out in
 * batches through a cursor.
 */
#include "platform/gdi/ddi_text.h"

#include <cmath>
#include <cstring>
#include <memory>
#include <new>

#include "platform/gdi/glyphs.h"

namespace {

// Point types of the layer's outlines (as GetPath gives them).
constexpr uint8_t kMoveTo = 0x06;
constexpr uint8_t kBezierTo = 0x04;
// A flag added to a point's type, so it is masked off before types are compared.
constexpr uint8_t kCloseFigure = 0x01;

// The pointers a driver receives lead into these members, so they end with the font at the latest.
struct EngineFont : FONTOBJ {
    qz::EngineFontSpec spec;
    XFORMOBJ xform{};
    std::vector<uint8_t> metrics;  // IFIMETRICS and the names after it
    GLYPHDATA glyph{};
    PATHOBJ* path = nullptr;    // the last outline handed out
    std::vector<uint8_t> bits;  // the last picture handed out
};

// Unchecked downcast: valid only for fonts from CreateEngineFont.
EngineFont* Of(FONTOBJ* pfo) {
    return static_cast<EngineFont*>(pfo);
}

// The glyph cell of a font: the layer's monospaced cell for the em height.
struct Cell {
    int width, height, ascent;
};
// An em of 32 gives width 19, height 32 and ascent 25. The lower limits keep the width and height
// at 1 or more for a zero or negative em.
Cell CellOf(const EngineFont* f) {
    const int em = std::max<LONG>(1, f->spec.emPixels);
    return Cell{std::max(1, em * 3 / 5), em, em * 4 / 5};
}

FIX ToFix(double pixels) {
    return static_cast<FIX>(std::lround(pixels * 16.0));
}

// Null only when no path could be made. Subtracting the ascent moves the origin from the cell's
// top to the baseline: with an ascent of 25, y = 0 becomes -25 pixels, or -400 in sixteenths.
PATHOBJ* OutlinePath(const EngineFont* f, char16_t ch) {
    const Cell c = CellOf(f);
    std::vector<qz::OutlinePoint> points;
    const bool bold = f->flFontType & FO_SIM_BOLD;
    const bool italic = f->flFontType & FO_SIM_ITALIC;
    // A character the face cannot draw has an empty outline, as a blank has.
    if (!qz::GlyphOutline(ch, c.width, c.height, c.ascent, bold, italic, points)) points.clear();
    PATHOBJ* path = EngCreatePath();
    if (!path) return nullptr;
    // The step is taken at the end of the body, as a curve uses three points and the other kinds
    // one.
    for (size_t i = 0; i < points.size();) {
        const qz::OutlinePoint& p = points[i];
        POINTFIX at{ToFix(p.x), ToFix(p.y - c.ascent)};
        const uint8_t type = p.type & ~kCloseFigure;
        size_t used = 1;
        if (type == kMoveTo) {
            PATHOBJ_bMoveTo(path, at);
        } else if (type == kBezierTo && i + 2 < points.size()) {
            POINTFIX curve[3];
            for (int k = 0; k < 3; ++k)
                curve[k] = POINTFIX{ToFix(points[i + k].x), ToFix(points[i + k].y - c.ascent)};
            PATHOBJ_bPolyBezierTo(path, curve, 3);
            used = 3;
        } else {
            // Also takes a Bézier point with fewer than three points left, as a straight line.
            PATHOBJ_bPolyLineTo(path, &at, 1);
        }
        // The flag sits on the last point used, which for a curve is its third.
        if (points[i + used - 1].type & kCloseFigure) PATHOBJ_bCloseFigure(path);
        i += used;
    }
    return path;
}

// Owns the positions and text that the STROBJ's pointers refer to; next is the index of the first
// position not yet enumerated.
struct EngineString : STROBJ {
    std::vector<GLYPHPOS> positions;
    std::u16string text;
    ULONG batch = 8;
    size_t next = 0;
};

EngineString* Of(STROBJ* pstro) {
    return static_cast<EngineString*>(pstro);
}

}  // namespace

ULONG FONTOBJ_cGetGlyphs(FONTOBJ* pfo, ULONG iMode, ULONG cGlyph, HGLYPH* phg, LPVOID* ppvGlyph) {
    if (!pfo || cGlyph != 1 || !phg || !ppvGlyph) return 0;
    EngineFont* f = Of(pfo);
    // The glyph handle is the UTF-16 code unit itself.
    const auto ch = static_cast<char16_t>(*phg);
    const Cell c = CellOf(f);
    GLYPHDATA g{};
    g.hg = *phg;
    g.fxD = ToFix(c.width);
    // The whole cell rather than the actual ink: {0, -25, 19, 7} for an em of 32.
    g.rclInk = RECTL{0, -c.ascent, c.width, c.height - c.ascent};
    if (iMode == FO_PATHOBJ) {
        PATHOBJ* path = OutlinePath(f, ch);
        if (!path) return 0;
        // Freed only once the new outline exists, so a failure leaves the previous answer intact.
        // The path from an earlier outline request ends here.
        EngDeletePath(f->path);
        f->path = path;
        g.gdf.ppo = path;
    } else if (iMode == FO_GLYPHBITS) {
        qz::GlyphCell cell;
        // A character without a picture becomes a blank cell of the same size.
        if (!qz::GlyphPicture(ch, c.width, c.height, c.ascent, f->flFontType & FO_SIM_BOLD, cell))
            cell =
                qz::GlyphCell{c.width, c.height, std::vector<uint8_t>(size_t(c.width) * c.height)};
        // Rows are padded to whole bytes only: 19 pixels take 3 bytes, and 32 such rows take 96.
        const size_t row = (static_cast<size_t>(cell.width) + 7) / 8;
        // Cleared first, because the loop below only sets bits. At least one byte of picture is
        // kept even for an empty cell.
        f->bits.assign(offsetof(GLYPHBITS, aj) + std::max<size_t>(1, row * cell.height), 0);
        auto* gb = reinterpret_cast<GLYPHBITS*>(f->bits.data());
        gb->ptlOrigin = POINTL{0, -c.ascent};
        gb->sizlBitmap = SIZEL{cell.width, cell.height};
        // Coverage of 128 or more counts as ink. The leftmost pixel is the top bit, so x = 10 sets
        // 0x20 in byte 1 of its row.
        for (int y = 0; y < cell.height; ++y)
            for (int x = 0; x < cell.width; ++x)
                if (cell.coverage[size_t(y) * cell.width + x] >= 128)
                    gb->aj[row * y + x / 8] |= static_cast<BYTE>(0x80 >> (x % 8));
        g.gdf.pgb = gb;
    } else {
        return 0;
    }
    f->glyph = g;
    *ppvGlyph = &f->glyph;
    return 1;
}

XFORMOBJ* FONTOBJ_pxoGetXform(FONTOBJ* pfo) {
    return pfo ? &Of(pfo)->xform : nullptr;
}

IFIMETRICS* FONTOBJ_pifi(FONTOBJ* pfo) {
    return pfo ? reinterpret_cast<IFIMETRICS*>(Of(pfo)->metrics.data()) : nullptr;
}

void STROBJ_vEnumStart(STROBJ* pstro) {
    if (pstro) Of(pstro)->next = 0;
}

BOOL STROBJ_bEnum(STROBJ* pstro, ULONG* pc, GLYPHPOS** ppgpos) {
    if (!pstro || !pc || !ppgpos) return FALSE;
    EngineString* s = Of(pstro);
    // The min keeps the unsigned subtraction from wrapping.
    const size_t left = s->positions.size() - std::min(s->next, s->positions.size());
    // A batch size of 0 counts as 1; otherwise the cursor would stand still and the answer stay
    // TRUE for ever.
    const size_t n = std::min<size_t>(left, std::max<ULONG>(1, s->batch));
    *pc = static_cast<ULONG>(n);
    *ppgpos = n ? s->positions.data() + s->next : nullptr;
    s->next += n;
    // The last positions come with FALSE, and a call after that gives a count of 0 and a null
    // pointer.
    return s->next < s->positions.size() ? TRUE : FALSE;
}

namespace qz {

FONTOBJ* CreateEngineFont(const EngineFontSpec& spec) {
    auto* f = new (std::nothrow) EngineFont;
    if (!f) return nullptr;
    f->spec = spec;
    f->iUniq = spec.uniq;
    f->iFace = 1;
    f->flFontType = spec.fontType;
    f->cxMax = static_cast<ULONG>(CellOf(f).width);
    f->sizLogResPpi = SIZEL{600, 600};
    // Pixels per design unit: 32 / 2048 = 0.015625. The max avoids a division by zero.
    const float s = static_cast<float>(spec.emPixels) / std::max<FWORD>(1, spec.unitsPerEm);
    f->xform.xform = spec.rotated ? spec.xform : XFORML{s, 0, 0, s, 0, 0};
    // Sizes are in bytes and include the terminating zero.
    const size_t family = (spec.family.size() + 1) * sizeof(WCHAR);
    const size_t face = (spec.face.size() + 1) * sizeof(WCHAR);
    f->metrics.assign(sizeof(IFIMETRICS) + family + face, 0);
    IFIMETRICS ifi{};
    ifi.cjThis = static_cast<ULONG>(f->metrics.size());
    // Name fields are byte offsets from the start of the block: the structure, then the family
    // name, then the face name. The style and unique names share the face's text.
    ifi.dpwszFamilyName = sizeof(IFIMETRICS);
    ifi.dpwszFaceName = static_cast<LONG>(sizeof(IFIMETRICS) + family);
    ifi.dpwszStyleName = ifi.dpwszFaceName;
    ifi.dpwszUniqueName = ifi.dpwszFaceName;
    ifi.fwdUnitsPerEm = spec.unitsPerEm;
    std::memcpy(f->metrics.data(), &ifi, sizeof ifi);
    std::memcpy(f->metrics.data() + ifi.dpwszFamilyName, spec.family.c_str(), family);
    std::memcpy(f->metrics.data() + ifi.dpwszFaceName, spec.face.c_str(), face);
    return f;
}

void DeleteEngineFont(FONTOBJ* pfo) {
    if (!pfo) return;
    EngineFont* f = Of(pfo);
    // The outline is a raw pointer, so it is deleted by hand; the vectors go with the font.
    EngDeletePath(f->path);
    delete f;
}

STROBJ* CreateEngineString(FONTOBJ*, std::u16string_view text, POINTL origin, LONG advance,
                           FLONG accel, bool givePositions, ULONG batch) {
    auto* s = new (std::nothrow) EngineString;
    if (!s) return nullptr;
    // Copied because the view's characters may not outlive the call, while pwszOrg must stay valid
    // as long as the string.
    s->text.assign(text);
    s->batch = batch;
    const bool vertical = accel & SO_VERTICAL;
    for (size_t i = 0; i < text.size(); ++i) {
        const LONG step = static_cast<LONG>(i) * advance;
        s->positions.push_back(GLYPHPOS{
            text[i], nullptr,
            vertical ? POINTL{origin.x, origin.y + step} : POINTL{origin.x + step, origin.y}});
    }
    s->cGlyphs = static_cast<ULONG>(text.size());
    s->flAccel = accel;
    s->ulCharInc = 0;
    // For five characters at (10, 20) with an advance of 7, the horizontal background is {10, 13,
    // 45, 21}.
    const LONG span = static_cast<LONG>(text.size()) * advance;
    s->rclBkGround =
        vertical ? RECTL{origin.x - advance / 2, origin.y - advance, origin.x + advance / 2,
                         origin.y + span}
                 : RECTL{origin.x, origin.y - advance, origin.x + span, origin.y + advance / 4};
    // Set after the loop, since push_back may move the positions while they are added.
    s->pgp = givePositions ? s->positions.data() : nullptr;
    s->pwszOrg = s->text.data();
    return s;
}

void DeleteEngineString(STROBJ* pstro) {
    delete Of(pstro);
}

}  // namespace qz
