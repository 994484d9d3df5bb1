// What a printer driver hands GDI about its device fonts: the font metrics
// record (IFIMETRICS) with its simulations, kerning pairs, glyph sets made by
// the engine (EngComputeGlyphSet) and resources of a module found by the
// engine (EngFindResource); and the character-set to code-page mapping
// (TranslateCharsetInfo). Metric lengths (FWORD) are in font units.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/base/wintypes.h"
#include "platform/gdi/ddi.h"

using FWORD = int16_t;
using HGLYPH = ULONG;

// flInfo bits.
constexpr ULONG FM_INFO_CONSTANT_WIDTH = 0x1000;
constexpr ULONG FM_INFO_NOT_CONTIGUOUS = 0x2000;
constexpr ULONG FM_INFO_RIGHT_HANDED = 0x10;
constexpr ULONG FM_INFO_ARB_XFORMS = 0x80000;
constexpr ULONG FM_INFO_OPTICALLY_FIXED_PITCH = 0x400000;
constexpr ULONG FM_INFO_DBCS_FIXED_PITCH = 0x10000000;
// fsSelection bits.
constexpr USHORT FM_SEL_ITALIC = 0x1;
constexpr USHORT FM_SEL_UNDERSCORE = 0x2;
constexpr USHORT FM_SEL_STRIKEOUT = 0x10;
constexpr USHORT FM_SEL_BOLD = 0x20;
// fsType
constexpr USHORT FM_NO_EMBEDDING = 0x2;
// Pitch of jWinPitchAndFamily.
constexpr BYTE FIXED_PITCH = 1;
constexpr BYTE VARIABLE_PITCH = 2;

struct PANOSE {
    BYTE bFamilyType, bSerifStyle, bWeight, bProportion, bContrast;
    BYTE bStrokeVariation, bArmStyle, bLetterform, bMidline, bXHeight;
};

// A font's metrics as the driver answers DrvQueryFont. The dp... fields are
// byte offsets from the record's start to the names and simulations that
// follow it within cjThis bytes.
struct IFIMETRICS {
    ULONG cjThis;
    ULONG cjIfiExtra;
    LONG dpwszFamilyName;
    LONG dpwszStyleName;
    LONG dpwszFaceName;
    LONG dpwszUniqueName;
    LONG dpFontSim;
    LONG lEmbedId;
    LONG lItalicAngle;
    LONG lCharBias;
    LONG dpCharSets;
    BYTE jWinCharSet;
    BYTE jWinPitchAndFamily;
    USHORT usWinWeight;
    ULONG flInfo;
    USHORT fsSelection;
    USHORT fsType;
    FWORD fwdUnitsPerEm;
    FWORD fwdLowestPPEm;
    FWORD fwdWinAscender;
    FWORD fwdWinDescender;
    FWORD fwdMacAscender;
    FWORD fwdMacDescender;
    FWORD fwdMacLineGap;
    FWORD fwdTypoAscender;
    FWORD fwdTypoDescender;
    FWORD fwdTypoLineGap;
    FWORD fwdAveCharWidth;
    FWORD fwdMaxCharInc;
    FWORD fwdCapHeight;
    FWORD fwdXHeight;
    FWORD fwdSubscriptXSize;
    FWORD fwdSubscriptYSize;
    FWORD fwdSubscriptXOffset;
    FWORD fwdSubscriptYOffset;
    FWORD fwdSuperscriptXSize;
    FWORD fwdSuperscriptYSize;
    FWORD fwdSuperscriptXOffset;
    FWORD fwdSuperscriptYOffset;
    FWORD fwdUnderscoreSize;
    FWORD fwdUnderscorePosition;
    FWORD fwdStrikeoutSize;
    FWORD fwdStrikeoutPosition;
    BYTE chFirstChar;
    BYTE chLastChar;
    BYTE chDefaultChar;
    BYTE chBreakChar;
    WCHAR wcFirstChar;
    WCHAR wcLastChar;
    WCHAR wcDefaultChar;
    WCHAR wcBreakChar;
    POINTL ptlBaseline;
    POINTL ptlAspect;
    POINTL ptlCaret;
    RECTL rclFontBox;
    BYTE achVendId[4];
    ULONG cKerningPairs;
    ULONG ulPanoseCulture;
    PANOSE panose;
};
static_assert(sizeof(IFIMETRICS) == 184);

// The simulations a font offers: offsets (from the FONTSIM) of a FONTDIFF
// each, 0 for none.
struct FONTSIM {
    LONG dpBold;
    LONG dpItalic;
    LONG dpBoldItalic;
};
struct FONTDIFF {
    BYTE jReserved1, jReserved2, jReserved3;
    BYTE bWeight;
    USHORT usWinWeight;
    USHORT fsSelection;
    FWORD fwdAveCharWidth;
    FWORD fwdMaxCharInc;
    POINTL ptlCaret;
};
static_assert(sizeof(FONTDIFF) == 20);

#pragma pack(push, 2)
struct FD_KERNINGPAIR {
    WCHAR wcFirst;
    WCHAR wcSecond;
    FWORD fwdKern;
};
#pragma pack(pop)
static_assert(sizeof(FD_KERNINGPAIR) == 6);

// A run of consecutive character codes and their glyph handles.
struct WCRUN {
    WCHAR wcLow;
    USHORT cGlyphs;
    HGLYPH* phg;
};
struct FD_GLYPHSET {
    ULONG cjThis;
    ULONG flAccel;
    ULONG cGlyphsSupported;
    ULONG cRuns;
    WCRUN awcrun[1];
};

// A glyph set of `count` codes from `first` of the code page (0: the
// machine's ANSI page), one run per stretch of consecutive wide characters,
// the glyph handles the code bytes; one block freed with EngFreeMem. Null for
// no codes or a page the machine does not know.
FD_GLYPHSET* EngComputeGlyphSet(INT codePage, INT first, INT count);
// The bytes of resource `name` of type `type` in module `module` (their
// count in *size), valid while the module is loaded; null when there is none.
LPVOID EngFindResource(HANDLE module, int name, int type, PULONG size);
void EngFreeMem(LPVOID block);

struct FONTSIGNATURE {
    DWORD fsUsb[4];
    DWORD fsCsb[2];
};
struct CHARSETINFO {
    UINT ciCharset;
    UINT ciACP;
    FONTSIGNATURE fs;
};
constexpr DWORD TCI_SRCCHARSET = 1;
constexpr DWORD TCI_SRCCODEPAGE = 2;
// The character set and ANSI code page of a character set (TCI_SRCCHARSET)
// or of a code page (TCI_SRCCODEPAGE), passed as the value of `source`
// itself, not through it; FALSE for one the table does not know.
BOOL TranslateCharsetInfo(DWORD* source, CHARSETINFO* info, DWORD flags);
