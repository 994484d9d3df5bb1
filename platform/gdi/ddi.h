// The printer-driver interface of GDI (the DDI) as the core drivers and their
// plug-ins see it: the hook table a driver hands out (DRVFN, DRVENABLEDATA and
// the INDEX_Drv numbers), what GDI is told about a device (GDIINFO, DEVINFO),
// the device surface, and the engine's palette service. Layouts are the 32-bit
// ones with fixed-width fields; GDIINFO and DEVINFO are copied by size, so
// their sizes are checked.
#pragma once

#include <cstddef>

#include "platform/base/wintypes.h"
#include "platform/gdi/logfont.h"

using HDEV = struct QzDevice*;
using DHPDEV = void*;
using HSURF = struct QzSurface*;
// Palettes are handle-table numbers (0 none): DEVINFO keeps one in a 4-byte field.
using HPALETTE = ULONG;
using PFN = void (*)();

// INDEX_Drv numbers of the DDI functions the plug-ins hook.
constexpr ULONG INDEX_DrvRealizeBrush = 12;
constexpr ULONG INDEX_DrvDitherColor = 13;
constexpr ULONG INDEX_DrvStrokePath = 14;
constexpr ULONG INDEX_DrvFillPath = 15;
constexpr ULONG INDEX_DrvStrokeAndFillPath = 16;
constexpr ULONG INDEX_DrvBitBlt = 18;
constexpr ULONG INDEX_DrvCopyBits = 19;
constexpr ULONG INDEX_DrvStretchBlt = 20;
constexpr ULONG INDEX_DrvTextOut = 23;
constexpr ULONG INDEX_DrvEscape = 24;
constexpr ULONG INDEX_DrvQueryFont = 26;
constexpr ULONG INDEX_DrvQueryFontTree = 27;
constexpr ULONG INDEX_DrvQueryFontData = 28;
constexpr ULONG INDEX_DrvLineTo = 31;
constexpr ULONG INDEX_DrvSendPage = 32;
constexpr ULONG INDEX_DrvStartPage = 33;
constexpr ULONG INDEX_DrvEndDoc = 34;
constexpr ULONG INDEX_DrvStartDoc = 35;
constexpr ULONG INDEX_DrvGetGlyphMode = 37;
constexpr ULONG INDEX_DrvQueryAdvanceWidths = 53;
constexpr ULONG INDEX_DrvGradientFill = 68;
constexpr ULONG INDEX_DrvStretchBltROP = 69;
constexpr ULONG INDEX_DrvPlgBlt = 70;
constexpr ULONG INDEX_DrvAlphaBlend = 71;
constexpr ULONG INDEX_DrvTransparentBlt = 74;

// Surface hook bits (a driver's DriverDMS answer).
constexpr DWORD HOOK_BITBLT = 0x1;
constexpr DWORD HOOK_STRETCHBLT = 0x2;
constexpr DWORD HOOK_PLGBLT = 0x4;
constexpr DWORD HOOK_TEXTOUT = 0x8;
constexpr DWORD HOOK_PAINT = 0x10;
constexpr DWORD HOOK_STROKEPATH = 0x20;
constexpr DWORD HOOK_FILLPATH = 0x40;
constexpr DWORD HOOK_STROKEANDFILLPATH = 0x80;
constexpr DWORD HOOK_LINETO = 0x100;
constexpr DWORD HOOK_COPYBITS = 0x400;
constexpr DWORD HOOK_STRETCHBLTROP = 0x2000;
constexpr DWORD HOOK_TRANSPARENTBLT = 0x8000;
constexpr DWORD HOOK_ALPHABLEND = 0x10000;
constexpr DWORD HOOK_GRADIENTFILL = 0x20000;

// Interface version of a plug-in's hook table.
constexpr ULONG PRINTER_OEMINTF_VERSION = 0x10000;

struct DRVFN {
    ULONG iFunc;
    PFN pfn;
};

struct DRVENABLEDATA {
    ULONG iDriverVersion;
    ULONG c;
    DRVFN* pdrvfn;
};

// Device technology, raster formats, halftone values.
constexpr ULONG DT_RASPRINTER = 2;
constexpr ULONG HT_FORMAT_4BPP = 2;
constexpr ULONG HT_FLAG_HAS_BLACK_DYE = 0x2;
constexpr ULONG BMF_24BPP = 5;
constexpr ULONG GDI_DRIVER_VERSION = 0x400;

struct CIECHROMA {
    LONG x;
    LONG y;
    LONG Y;
};

struct COLORINFO {
    CIECHROMA Red;
    CIECHROMA Green;
    CIECHROMA Blue;
    CIECHROMA Cyan;
    CIECHROMA Magenta;
    CIECHROMA Yellow;
    CIECHROMA AlignmentWhite;
    LONG RedGamma;
    LONG GreenGamma;
    LONG BlueGamma;
    LONG MagentaInCyanDye;
    LONG YellowInCyanDye;
    LONG CyanInMagentaDye;
    LONG YellowInMagentaDye;
    LONG CyanInYellowDye;
    LONG MagentaInYellowDye;
};
static_assert(sizeof(COLORINFO) == 120);

struct GDIINFO {
    ULONG ulVersion;
    ULONG ulTechnology;
    ULONG ulHorzSize;
    ULONG ulVertSize;
    ULONG ulHorzRes;
    ULONG ulVertRes;
    ULONG cBitsPixel;
    ULONG cPlanes;
    ULONG ulNumColors;
    ULONG flRaster;
    ULONG ulLogPixelsX;
    ULONG ulLogPixelsY;
    ULONG flTextCaps;
    ULONG ulDACRed;
    ULONG ulDACGreen;
    ULONG ulDACBlue;
    ULONG ulAspectX;
    ULONG ulAspectY;
    ULONG ulAspectXY;
    LONG xStyleStep;
    LONG yStyleStep;
    LONG denStyleStep;
    POINTL ptlPhysOffset;
    SIZEL szlPhysSize;
    ULONG ulNumPalReg;
    COLORINFO ciDevice;
    ULONG ulDevicePelsDPI;
    ULONG ulPrimaryOrder;
    ULONG ulHTPatternSize;
    ULONG ulHTOutputFormat;
    ULONG flHTFlags;
    ULONG ulVRefresh;
    ULONG ulBltAlignment;
    ULONG ulPanningHorzRes;
    ULONG ulPanningVertRes;
    ULONG xPanningAlignment;
    ULONG yPanningAlignment;
    ULONG cxHTPat;
    ULONG cyHTPat;
    ULONG pHTPatA;  // 4-byte slots of the 32-bit layout; unused here
    ULONG pHTPatB;
    ULONG pHTPatC;
    ULONG flShadeBlend;
    ULONG ulPhysicalPixelCharacteristics;
    ULONG ulPhysicalPixelGamma;
};
// The part of GDIINFO a driver fills; the copy to GDI is bounded by it.
constexpr size_t kGdiInfoCopyBytes = 304;
static_assert(offsetof(GDIINFO, ciDevice) == 108);
static_assert(offsetof(GDIINFO, ulHTPatternSize) == 236);
static_assert(offsetof(GDIINFO, flHTFlags) == 244);
static_assert(sizeof(GDIINFO) == kGdiInfoCopyBytes);

// Graphics capabilities.
constexpr ULONG GCAPS_BEZIERS = 0x1;
constexpr ULONG GCAPS_GEOMETRICWIDE = 0x2;
constexpr ULONG GCAPS_ALTERNATEFILL = 0x4;
constexpr ULONG GCAPS_WINDINGFILL = 0x8;
constexpr ULONG GCAPS_HALFTONE = 0x10;
constexpr ULONG GCAPS_OPAQUERECT = 0x100;
constexpr ULONG GCAPS_DONTJOURNAL = 0x2000;

struct DEVINFO {
    ULONG flGraphicsCaps;
    LOGFONTW lfDefaultFont;
    LOGFONTW lfAnsiVarFont;
    LOGFONTW lfAnsiFixFont;
    ULONG cFonts;
    ULONG iDitherFormat;
    USHORT cxDither;
    USHORT cyDither;
    HPALETTE hpalDefault;
    ULONG flGraphicsCaps2;
};
// The 32-bit layout's size; the copy to GDI is bounded by it.
constexpr size_t kDevInfoCopyBytes = 300;
static_assert(offsetof(DEVINFO, lfDefaultFont) == 4);
static_assert(offsetof(DEVINFO, cFonts) == 280);
static_assert(offsetof(DEVINFO, hpalDefault) == 292);
static_assert(sizeof(DEVINFO) == kDevInfoCopyBytes);

// A drawing surface. dhpdev of a device surface leads to the core's PDEVOBJ.
constexpr USHORT STYPE_BITMAP = 0;
constexpr USHORT STYPE_DEVICE = 1;
struct SURFOBJ {
    DHPDEV dhsurf;
    HSURF hsurf;
    DHPDEV dhpdev;
    HDEV hdev;
    SIZEL sizlBitmap;
    ULONG cjBits;
    void* pvBits;
    void* pvScan0;
    LONG lDelta;
    ULONG iUniq;
    ULONG iBitmapFormat;
    USHORT iType;
    USHORT fjBitmap;
};

// Palettes of the engine. Only PAL_BGR (a palette of no entries) is needed here.
constexpr ULONG PAL_INDEXED = 0x1;
constexpr ULONG PAL_BITFIELDS = 0x2;
constexpr ULONG PAL_RGB = 0x4;
constexpr ULONG PAL_BGR = 0x8;

// A new palette, or 0 with the last error. Every palette made must be
// deleted with EngDeletePalette.
HPALETTE EngCreatePalette(ULONG iMode, ULONG cColors, ULONG* pulColors, ULONG flRed, ULONG flGreen,
                          ULONG flBlue);
BOOL EngDeletePalette(HPALETTE hpal);
// Palettes made and not yet deleted in this process (for leak checks).
LONG EngLivePaletteCount();
// The mode a palette was made with; 0 for a handle that is not a live palette.
ULONG EngGetPaletteMode(HPALETTE hpal);

// The engine's drawing objects. The render plug-in's hook entries pass them on
// to their bodies; their contents belong to the drawing code that reads them.
struct PATHOBJ;
struct CLIPOBJ;
struct BRUSHOBJ;
struct XLATEOBJ;
struct XFORMOBJ;
struct FONTOBJ;
struct STROBJ;
struct LINEATTRS;
struct COLORADJUSTMENT;
struct BLENDOBJ;
struct TRIVERTEX;
struct GLYPHDATA;
struct POINTFIX {
    LONG x;  // 28.4 fixed point
    LONG y;
};
using MIX = ULONG;
using ROP4 = ULONG;
using FLONG = ULONG;
using HGLYPH = ULONG;

// Signatures of the hooked DDI functions.
using PFN_DrvBitBlt = BOOL (*)(SURFOBJ*, SURFOBJ*, SURFOBJ*, CLIPOBJ*, XLATEOBJ*, RECTL*, POINTL*,
                               POINTL*, BRUSHOBJ*, POINTL*, ROP4);
using PFN_DrvCopyBits = BOOL (*)(SURFOBJ*, SURFOBJ*, CLIPOBJ*, XLATEOBJ*, RECTL*, POINTL*);
using PFN_DrvStretchBlt = BOOL (*)(SURFOBJ*, SURFOBJ*, SURFOBJ*, CLIPOBJ*, XLATEOBJ*,
                                   COLORADJUSTMENT*, POINTL*, RECTL*, RECTL*, POINTL*, ULONG);
using PFN_DrvStretchBltROP = BOOL (*)(SURFOBJ*, SURFOBJ*, SURFOBJ*, CLIPOBJ*, XLATEOBJ*,
                                      COLORADJUSTMENT*, POINTL*, RECTL*, RECTL*, POINTL*, ULONG,
                                      BRUSHOBJ*, ROP4);
using PFN_DrvTransparentBlt = BOOL (*)(SURFOBJ*, SURFOBJ*, CLIPOBJ*, XLATEOBJ*, RECTL*, RECTL*,
                                       ULONG, ULONG);
using PFN_DrvAlphaBlend = BOOL (*)(SURFOBJ*, SURFOBJ*, CLIPOBJ*, XLATEOBJ*, RECTL*, RECTL*,
                                   BLENDOBJ*);
using PFN_DrvStrokePath = BOOL (*)(SURFOBJ*, PATHOBJ*, CLIPOBJ*, XFORMOBJ*, BRUSHOBJ*, POINTL*,
                                   LINEATTRS*, MIX);
using PFN_DrvFillPath = BOOL (*)(SURFOBJ*, PATHOBJ*, CLIPOBJ*, BRUSHOBJ*, POINTL*, MIX, FLONG);
using PFN_DrvStrokeAndFillPath = BOOL (*)(SURFOBJ*, PATHOBJ*, CLIPOBJ*, XFORMOBJ*, BRUSHOBJ*,
                                          LINEATTRS*, BRUSHOBJ*, POINTL*, MIX, FLONG);
using PFN_DrvTextOut = BOOL (*)(SURFOBJ*, STROBJ*, FONTOBJ*, CLIPOBJ*, RECTL*, RECTL*, BRUSHOBJ*,
                                BRUSHOBJ*, POINTL*, MIX);
using PFN_DrvRealizeBrush = BOOL (*)(BRUSHOBJ*, SURFOBJ*, SURFOBJ*, SURFOBJ*, XLATEOBJ*, ULONG);
using PFN_DrvDitherColor = ULONG (*)(DHPDEV, ULONG, ULONG, ULONG*);
using PFN_DrvGetGlyphMode = ULONG (*)(DHPDEV, FONTOBJ*);
using PFN_DrvGradientFill = BOOL (*)(SURFOBJ*, CLIPOBJ*, XLATEOBJ*, TRIVERTEX*, ULONG, LPVOID,
                                     ULONG, RECTL*, POINTL*, ULONG);
using PFN_DrvLineTo = BOOL (*)(SURFOBJ*, CLIPOBJ*, BRUSHOBJ*, LONG, LONG, LONG, LONG, RECTL*, MIX);
using PFN_DrvPlgBlt = BOOL (*)(SURFOBJ*, SURFOBJ*, SURFOBJ*, CLIPOBJ*, XLATEOBJ*, COLORADJUSTMENT*,
                               POINTL*, POINTFIX*, RECTL*, POINTL*, ULONG);
using PFN_DrvQueryAdvanceWidths = BOOL (*)(DHPDEV, FONTOBJ*, ULONG, HGLYPH*, LPVOID, ULONG);
using PFN_DrvQueryFont = void* (*)(DHPDEV, ULONG_PTR, ULONG, ULONG_PTR*);
using PFN_DrvQueryFontData = LONG (*)(DHPDEV, FONTOBJ*, ULONG, HGLYPH, GLYPHDATA*, LPVOID, ULONG);
using PFN_DrvQueryFontTree = void* (*)(DHPDEV, ULONG_PTR, ULONG, ULONG, ULONG_PTR*);
using PFN_DrvStartDoc = BOOL (*)(SURFOBJ*, LPWSTR, DWORD);
using PFN_DrvEndDoc = BOOL (*)(SURFOBJ*, FLONG);
using PFN_DrvStartPage = BOOL (*)(SURFOBJ*);
using PFN_DrvSendPage = BOOL (*)(SURFOBJ*);
using PFN_DrvEscape = ULONG (*)(SURFOBJ*, ULONG, ULONG, LPVOID, ULONG, LPVOID);

// The engine's own drawing, which a driver hands calls back to. Here they
// draw nothing: each records its call and answers the result set for it.
BOOL EngGradientFill(SURFOBJ*, CLIPOBJ*, XLATEOBJ*, TRIVERTEX*, ULONG, LPVOID, ULONG, RECTL*,
                     POINTL*, ULONG);
BOOL EngLineTo(SURFOBJ*, CLIPOBJ*, BRUSHOBJ*, LONG, LONG, LONG, LONG, RECTL*, MIX);
BOOL EngPlgBlt(SURFOBJ*, SURFOBJ*, SURFOBJ*, CLIPOBJ*, XLATEOBJ*, COLORADJUSTMENT*, POINTL*,
               POINTFIX*, RECTL*, POINTL*, ULONG);
