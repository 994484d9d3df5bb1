// The engine's objects that a driver's drawing hooks receive and read: the
// bitmap formats of a surface (and engine bitmaps of every format, with rows
// top-down or bottom-up), the colour translation of a blit (XLATEOBJ), the
// brush (BRUSHOBJ, with the driver's realized form), and the clip (CLIPOBJ).
// The layouts are those drivers read; the engine's own parts follow them.
#pragma once

#include "platform/base/wintypes.h"
#include "platform/gdi/ddi.h"

// Bitmap formats (SURFOBJ::iBitmapFormat).
constexpr ULONG BMF_1BPP = 1;
constexpr ULONG BMF_4BPP = 2;
constexpr ULONG BMF_8BPP = 3;
constexpr ULONG BMF_16BPP = 4;
// BMF_24BPP = 5 is in ddi.h.
constexpr ULONG BMF_32BPP = 6;

// Flags of EngCreateBitmap and SURFOBJ::fjBitmap.
constexpr ULONG BMF_TOPDOWN = 0x0001;
constexpr ULONG BMF_NOZEROINIT = 0x0002;

// Bits a pixel of a format; 0 for an unknown format.
ULONG BitsPerPixelOfFormat(ULONG iBitmapFormat);

// A bitmap of the engine: width and height (sizl), format, rows padded to
// four bytes. With BMF_TOPDOWN the first row in memory is the top row and
// lDelta is positive; without it the rows lie bottom-up and lDelta is
// negative (pvScan0 is still the top row). `pvBits` null: the engine owns
// zero-filled memory; otherwise the caller's memory (lWidth bytes a row) is
// used. Null with the last error for a bad size or format.
HSURF EngCreateBitmap(SIZEL sizl, LONG lWidth, ULONG iFormat, FLONG fl, void* pvBits);
// The surface object of a bitmap; null for an unknown handle. Each lock is
// ended with EngUnlockSurface.
SURFOBJ* EngLockSurface(HSURF hsurf);
void EngUnlockSurface(SURFOBJ* pso);
BOOL EngDeleteSurface(HSURF hsurf);

// Colour translation of a blit.
constexpr FLONG XO_TRIVIAL = 0x1;
constexpr FLONG XO_TABLE = 0x2;
constexpr FLONG XO_TO_MONO = 0x4;

struct XLATEOBJ {
    ULONG iUniq;
    FLONG flXlate;
    USHORT iSrcType;  // PAL_ mode of the source
    USHORT iDstType;  // PAL_ mode of the destination
    ULONG cEntries;   // entries of pulXlate (XO_TABLE)
    ULONG* pulXlate;
    // The engine's part: for a source that is not a table, the colour
    // masks of a PAL_BITFIELDS source (red, green, blue), and whether the
    // translation keeps the byte above the three colour bytes.
    ULONG flRed, flGreen, flBlue;
    BOOL keepHighByte;
};

// The destination colour of a source colour (an index or a pixel value).
// Null or XO_TRIVIAL: the colour itself. XO_TABLE: the table entry, or
// 0xFFFFFFFF for an index past the table. Otherwise by the source mode:
// PAL_BGR the three low bytes, PAL_RGB with its first and third byte
// exchanged, PAL_BITFIELDS each mask's field widened to eight bits (blue
// in the low byte); the high byte kept only with keepHighByte.
ULONG XLATEOBJ_iXlate(XLATEOBJ* pxlo, ULONG iColor);

// A brush. iSolidColor is the colour of a solid brush, 0xFFFFFFFF for a
// pattern; pvRbrush is the driver's realized form.
struct BRUSHOBJ {
    ULONG iSolidColor;
    void* pvRbrush;
    FLONG flColorType;
    // The engine's part: asked to realize the brush the first time the
    // driver wants its realized form; returns FALSE when it cannot.
    BOOL (*pfnRealize)(BRUSHOBJ* pbo, void* context);
    void* realizeContext;
};

// The driver's realized form of the brush, realizing it first when it has
// none yet; null when there is no brush or it cannot be realized.
void* BRUSHOBJ_pvGetRbrush(BRUSHOBJ* pbo);

// Complexity of a clip.
constexpr BYTE DC_TRIVIAL = 0;
constexpr BYTE DC_RECT = 1;
constexpr BYTE DC_COMPLEX = 3;

struct CLIPOBJ {
    ULONG iUniq;
    RECTL rclBounds;
    BYTE iDComplexity;
    BYTE iFComplexity;
    BYTE iMode;
    BYTE fjOptions;
};
static_assert(sizeof(CLIPOBJ) == 24);

// One batch of a path's points as the engine enumerates them (28.4 points).
constexpr FLONG PD_BEGINSUBPATH = 0x1;
constexpr FLONG PD_ENDSUBPATH = 0x2;
constexpr FLONG PD_CLOSEFIGURE = 0x8;
constexpr FLONG PD_BEZIERS = 0x10;
struct PATHDATA {
    FLONG flags;
    ULONG count;
    POINTFIX* pptfx;
};

// The driver's realized form of a brush: a block of cj bytes that the engine
// keeps with the brush (and frees with it, or when the brush is realized
// again) and sets as its pvRbrush; null for no brush, no size or no memory.
void* BRUSHOBJ_pvAllocRbrush(BRUSHOBJ* pbo, ULONG cj);
namespace qz {
// The engine is done with the brush: its realized form is freed.
void ReleaseBrushRealization(BRUSHOBJ* pbo);
}  // namespace qz

// Alpha blending of AlphaBlend.
constexpr BYTE AC_SRC_OVER = 0;
constexpr BYTE AC_SRC_ALPHA = 1;
struct BLENDFUNCTION {
    BYTE BlendOp;
    BYTE BlendFlags;
    BYTE SourceConstantAlpha;
    BYTE AlphaFormat;
};
struct BLENDOBJ {
    BLENDFUNCTION BlendFunction;
};

struct COLORADJUSTMENT {
    USHORT caSize;
    USHORT caFlags;
    USHORT caIlluminantIndex;
    USHORT caRedGamma;
    USHORT caGreenGamma;
    USHORT caBlueGamma;
    USHORT caReferenceBlack;
    USHORT caReferenceWhite;
    SHORT caContrast;
    SHORT caBrightness;
    SHORT caColorfulness;
    SHORT caRedGreenTint;
};

// Fills the rectangle (cut to the bitmap) of a bitmap surface with the
// colour's low bits (a pixel value of the surface's format); FALSE for a
// surface that is not an engine bitmap.
BOOL EngEraseSurface(SURFOBJ* pso, RECTL* prcl, ULONG iColor);

// The engine's own blits, which a driver hands calls back to. They draw
// nothing here: each records its call (ddi_seams.h) and answers the result
// set for it.
BOOL EngBitBlt(SURFOBJ*, SURFOBJ*, SURFOBJ*, CLIPOBJ*, XLATEOBJ*, RECTL*, POINTL*, POINTL*,
               BRUSHOBJ*, POINTL*, ROP4);
BOOL EngStretchBltROP(SURFOBJ*, SURFOBJ*, SURFOBJ*, CLIPOBJ*, XLATEOBJ*, COLORADJUSTMENT*, POINTL*,
                      RECTL*, RECTL*, POINTL*, ULONG, BRUSHOBJ*, ROP4);
BOOL EngTransparentBlt(SURFOBJ*, SURFOBJ*, CLIPOBJ*, XLATEOBJ*, RECTL*, RECTL*, ULONG, ULONG);
BOOL EngAlphaBlend(SURFOBJ*, SURFOBJ*, CLIPOBJ*, XLATEOBJ*, RECTL*, RECTL*, BLENDOBJ*);
