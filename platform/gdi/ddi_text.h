// The engine's text objects that a driver's text hook receives: the font
// (FONTOBJ, with its metrics record and its notional-to-device transform),
// the string (STROBJ: glyph handles, positions, the application's own text)
// and the glyphs the driver asks for (FONTOBJ_cGetGlyphs: outlines as
// PATHOBJs, or one-bit pictures as GLYPHBITS). The engine's fonts draw
// FreeType glyphs of the layer's monospaced face (glyphs.h), the glyph
// handle being the character.
#pragma once

#include <string>
#include <vector>

#include "platform/base/wintypes.h"
#include "platform/gdi/ddi_paths.h"
#include "platform/gdi/fontobj.h"

// FONTOBJ::flFontType
constexpr FLONG FO_TYPE_RASTER = 0x1;
constexpr FLONG FO_TYPE_DEVICE = 0x2;
constexpr FLONG FO_TYPE_TRUETYPE = 0x4;
constexpr FLONG FO_SIM_BOLD = 0x2000;
constexpr FLONG FO_SIM_ITALIC = 0x4000;

struct FONTOBJ {
    ULONG iUniq;
    ULONG iFace;
    ULONG cxMax;
    FLONG flFontType;
    ULONG_PTR iTTUniq;
    ULONG_PTR iFile;
    SIZEL sizLogResPpi;
    ULONG ulStyleSize;
    LPVOID pvConsumer;
    LPVOID pvProducer;
};

// A glyph picture: rows of (cx + 7) / 8 bytes, top row first, most
// significant bit leftmost; ptlOrigin is the top left pixel's place from the
// character origin (on the baseline).
struct GLYPHBITS {
    POINTL ptlOrigin;
    SIZEL sizlBitmap;
    BYTE aj[1];
};

union GLYPHDEF {
    GLYPHBITS* pgb;
    PATHOBJ* ppo;
};

// A 32.32 fixed-point point: HighPart the whole part, LowPart the fraction.
struct POINTQF {
    LARGE_INTEGER x;
    LARGE_INTEGER y;
};

struct GLYPHDATA {
    GLYPHDEF gdf;
    HGLYPH hg;
    FIX fxD;  // advance
    FIX fxA;
    FIX fxAB;
    FIX fxInkTop;
    FIX fxInkBottom;
    RECTL rclInk;
    POINTQF ptqD;  // the advance as a vector
};

// DrvQueryFontData modes
constexpr ULONG QFD_GLYPHANDBITMAP = 1;
constexpr ULONG QFD_GLYPHANDOUTLINE = 2;
constexpr ULONG QFD_MAXEXTENTS = 3;
constexpr LONG FD_ERROR = -1;
// DrvQueryAdvanceWidths modes
constexpr ULONG QAW_GETWIDTHS = 0;
constexpr ULONG QAW_GETEASYWIDTHS = 1;

struct POINTE {
    FLOATL x;
    FLOATL y;
};
struct FD_XFORM {
    FLOATL eXX;
    FLOATL eXY;
    FLOATL eYX;
    FLOATL eYY;
};
// A realized font's device metrics (QFD_MAXEXTENTS).
struct FD_DEVICEMETRICS {
    FLONG flRealizedType;
    POINTE pteBase;
    POINTE pteSide;
    LONG lD;
    FIX fxMaxAscender;
    FIX fxMaxDescender;
    POINTL ptlUnderline1;
    POINTL ptlStrikeout;
    POINTL ptlULThickness;
    POINTL ptlSOThickness;
    ULONG cxMax;
    ULONG cyMax;
    ULONG cjGlyphMax;
    FD_XFORM fdxQuantized;
    LONG lNonLinearExtLeading;
    LONG lNonLinearIntLeading;
    LONG lNonLinearMaxCharWidth;
    LONG lNonLinearAvgCharWidth;
    LONG lMinA;
    LONG lMinC;
    LONG lMinD;
    LONG alReserved[1];
};
static_assert(sizeof(FD_DEVICEMETRICS) == 124);

struct GLYPHPOS {
    HGLYPH hg;
    GLYPHDEF* pgdf;
    POINTL ptl;  // the character origin in device pixels
};

// STROBJ::flAccel
constexpr FLONG SO_FLAG_DEFAULT_PLACEMENT = 0x1;
constexpr FLONG SO_HORIZONTAL = 0x2;
constexpr FLONG SO_VERTICAL = 0x4;
constexpr FLONG SO_REVERSED = 0x8;

struct STROBJ {
    ULONG cGlyphs;
    FLONG flAccel;
    ULONG ulCharInc;  // fixed pitch in pixels, 0 for none
    RECTL rclBkGround;
    GLYPHPOS* pgp;  // null: the driver enumerates the positions (STROBJ_bEnum)
    LPWSTR pwszOrg;
};

constexpr ULONG FO_GLYPHBITS = 1;
constexpr ULONG FO_PATHOBJ = 2;

// One glyph (cGlyph 1) of the font as outline (FO_PATHOBJ) or picture
// (FO_GLYPHBITS): 1 with *ppvGlyph the glyph's GLYPHDATA, valid until the
// next call on the font (a character the face lacks has an empty outline);
// 0 for another mode or count, or without memory.
ULONG FONTOBJ_cGetGlyphs(FONTOBJ* pfo, ULONG iMode, ULONG cGlyph, HGLYPH* phg, LPVOID* ppvGlyph);
// Notional space (font units) to device pixels.
XFORMOBJ* FONTOBJ_pxoGetXform(FONTOBJ* pfo);
// The font's metrics record (family and face names, units per em).
IFIMETRICS* FONTOBJ_pifi(FONTOBJ* pfo);

// Positions batch by batch; TRUE while more follow. vEnumStart rewinds.
void STROBJ_vEnumStart(STROBJ* pstro);
BOOL STROBJ_bEnum(STROBJ* pstro, ULONG* pc, GLYPHPOS** ppgpos);

namespace qz {

struct EngineFontSpec {
    std::u16string family = u"DejaVu Sans Mono";
    std::u16string face = u"DejaVu Sans Mono";
    LONG emPixels = 50;  // the em height on the device
    FWORD unitsPerEm = 2048;
    FLONG fontType = FO_TYPE_TRUETYPE;  // simulations: FO_SIM_BOLD, FO_SIM_ITALIC
    ULONG uniq = 1;
    // The transform from font units to pixels; by default the uniform scale
    // of emPixels / unitsPerEm.
    bool rotated = false;
    XFORML xform{};
};
// A font of the engine; delete with DeleteEngineFont.
FONTOBJ* CreateEngineFont(const EngineFontSpec& spec);
void DeleteEngineFont(FONTOBJ* pfo);

// A string of the engine: one glyph a character of `text` (its handle the
// character), origins from `origin` by `advance` pixels each (along x, or y
// with SO_VERTICAL); with `givePositions` false the driver must enumerate
// them (pgp null), in batches of `batch`. rclBkGround spans the glyph cells.
STROBJ* CreateEngineString(FONTOBJ* font, std::u16string_view text, POINTL origin, LONG advance,
                           FLONG accel, bool givePositions, ULONG batch = 8);
void DeleteEngineString(STROBJ* pstro);

}  // namespace qz
