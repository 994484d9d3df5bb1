// The DDI hook tables the render plug-in hands the Unidrv core at
// EnableDriver, their entry points (UNI::OEM*), and the traced wrappers
// (Drv*) between every entry and its render body: each wrapper writes the
// entry, result and timing lines of the trace log around the body and passes
// its result through.
#pragma once

#include <string>
#include <string_view>

#include "platform/com/print_oem_uni.h"
#include "platform/gdi/ddi.h"
#include "render/host/render_pdev.h"

class COemPDEV;

// Table A (21 entries) for every host; table B (25 entries: also DitherColor,
// GradientFill, LineTo and PlgBlt) for the known host application.
constexpr ULONG kHookTableACount = 21;
constexpr ULONG kHookTableBCount = 25;
const DRVFN* GetHookTableA();
const DRVFN* GetHookTableB();
// The table for this host (IsKnownHostApplication) and its count.
const DRVFN* ChooseHookTable(ULONG* count);

// The host-application check: 1 when the host process is the application
// that receives the larger hook table and surface hook set, else 0.
int IsKnownHostApplication();
// The scrambled Base64 form (24 characters) the check compares: the first 8
// characters of an executable name, upper-cased, with the terminator.
std::string EncodeHostName(std::u16string_view name);

namespace UNI {
BOOL OEMBitBlt(SURFOBJ*, SURFOBJ*, SURFOBJ*, CLIPOBJ*, XLATEOBJ*, RECTL*, POINTL*, POINTL*,
               BRUSHOBJ*, POINTL*, ROP4);
BOOL OEMCopyBits(SURFOBJ*, SURFOBJ*, CLIPOBJ*, XLATEOBJ*, RECTL*, POINTL*);
BOOL OEMStretchBlt(SURFOBJ*, SURFOBJ*, SURFOBJ*, CLIPOBJ*, XLATEOBJ*, COLORADJUSTMENT*, POINTL*,
                   RECTL*, RECTL*, POINTL*, ULONG);
BOOL OEMStretchBltROP(SURFOBJ*, SURFOBJ*, SURFOBJ*, CLIPOBJ*, XLATEOBJ*, COLORADJUSTMENT*, POINTL*,
                      RECTL*, RECTL*, POINTL*, ULONG, BRUSHOBJ*, ROP4);
BOOL OEMTransparentBlt(SURFOBJ*, SURFOBJ*, CLIPOBJ*, XLATEOBJ*, RECTL*, RECTL*, ULONG, ULONG);
BOOL OEMAlphaBlend(SURFOBJ*, SURFOBJ*, CLIPOBJ*, XLATEOBJ*, RECTL*, RECTL*, BLENDOBJ*);
BOOL OEMStrokePath(SURFOBJ*, PATHOBJ*, CLIPOBJ*, XFORMOBJ*, BRUSHOBJ*, POINTL*, LINEATTRS*, MIX);
BOOL OEMFillPath(SURFOBJ*, PATHOBJ*, CLIPOBJ*, BRUSHOBJ*, POINTL*, MIX, FLONG);
BOOL OEMStrokeAndFillPath(SURFOBJ*, PATHOBJ*, CLIPOBJ*, XFORMOBJ*, BRUSHOBJ*, LINEATTRS*, BRUSHOBJ*,
                          POINTL*, MIX, FLONG);
BOOL OEMTextOut(SURFOBJ*, STROBJ*, FONTOBJ*, CLIPOBJ*, RECTL*, RECTL*, BRUSHOBJ*, BRUSHOBJ*,
                POINTL*, MIX);
BOOL OEMRealizeBrush(BRUSHOBJ*, SURFOBJ*, SURFOBJ*, SURFOBJ*, XLATEOBJ*, ULONG);
ULONG OEMDitherColor(DHPDEV, ULONG, ULONG, ULONG*);
ULONG OEMGetGlyphMode(DHPDEV, FONTOBJ*);
BOOL OEMGradientFill(SURFOBJ*, CLIPOBJ*, XLATEOBJ*, TRIVERTEX*, ULONG, LPVOID, ULONG, RECTL*,
                     POINTL*, ULONG);
BOOL OEMLineTo(SURFOBJ*, CLIPOBJ*, BRUSHOBJ*, LONG, LONG, LONG, LONG, RECTL*, MIX);
BOOL OEMPlgBlt(SURFOBJ*, SURFOBJ*, SURFOBJ*, CLIPOBJ*, XLATEOBJ*, COLORADJUSTMENT*, POINTL*,
               POINTFIX*, RECTL*, POINTL*, ULONG);
BOOL OEMQueryAdvanceWidths(DHPDEV, FONTOBJ*, ULONG, HGLYPH*, LPVOID, ULONG);
void* OEMQueryFont(DHPDEV, ULONG_PTR, ULONG, ULONG_PTR*);
LONG OEMQueryFontData(DHPDEV, FONTOBJ*, ULONG, HGLYPH, GLYPHDATA*, LPVOID, ULONG);
void* OEMQueryFontTree(DHPDEV, ULONG_PTR, ULONG, ULONG, ULONG_PTR*);
BOOL OEMStartDoc(SURFOBJ*, LPWSTR, DWORD);
BOOL OEMEndDoc(SURFOBJ*, FLONG);
BOOL OEMStartPage(SURFOBJ*);
BOOL OEMSendPage(SURFOBJ*);
ULONG OEMEscape(SURFOBJ*, ULONG, ULONG, LPVOID, ULONG, LPVOID);
}  // namespace UNI

// Traced wrappers that COemUni3 calls itself.
RENDER_PDEV* DrvEnablePDEV(DEVMODEW* publicDevmode, void* logicalAddress, ULONG patternCount,
                           HSURF* patterns, ULONG gdiInfoSize, GDIINFO* gdiInfo, ULONG devInfoSize,
                           DEVINFO* devInfo, HANDLE hdev, PWSTR deviceName, HANDLE printer,
                           COemPDEV* pdevObject);
int DrvResetPDEV(RENDER_PDEV* oldPdev, RENDER_PDEV* newPdev);
BOOL DrvDisablePDEV(RENDER_PDEV* pdev);
BOOL DrvDisableDriver();
int GetSurfaceSize(HANDLE hdev, HANDLE printer, COemPDEV* pdevObject, int32_t* printableWidth,
                   int32_t* printableHeight, SIZEL* paperSize);
