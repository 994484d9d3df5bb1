#include "render/core/ddi_bodies.h"

#include "platform/base/lasterror.h"
#include "render/core/oem_pdev.h"
#include "render/core/page_sequence.h"

namespace {

constexpr LONG FD_ERROR = -1;
constexpr ULONG FO_HGLYPHS = 1;

// The record behind a surface, or FALSE with last error 87.
BOOL Accept(SURFOBJ* surface) {
    if (IsValidRenderPdev(GetRenderPdev(surface))) return TRUE;
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
}

constexpr uint32_t kJobFailed = 0x8;

// A drawing call: the page is made ready for it (a failed job draws nothing).
BOOL AcceptDrawing(SURFOBJ* surface) {
    if (!Accept(surface)) return FALSE;
    RENDER_PDEV* pdev = GetRenderPdev(surface);
    if (pdev->optionWord & kJobFailed) return FALSE;
    EnsurePageContent(pdev);
    return TRUE;
}

BOOL AcceptDevice(DHPDEV dhpdev) {
    if (IsValidRenderPdev(GetRenderPdev(static_cast<PDEVOBJ>(dhpdev)))) return TRUE;
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
}

}  // namespace

BOOL RenderBitBlt(SURFOBJ* target, SURFOBJ*, SURFOBJ*, CLIPOBJ*, XLATEOBJ*, RECTL*, POINTL*,
                  POINTL*, BRUSHOBJ*, POINTL*, ROP4) {
    return Accept(target);
}
BOOL RenderCopyBits(SURFOBJ* target, SURFOBJ*, CLIPOBJ*, XLATEOBJ*, RECTL*, POINTL*) {
    return Accept(target);
}
BOOL RenderStretchBlt(SURFOBJ* target, SURFOBJ*, SURFOBJ*, CLIPOBJ*, XLATEOBJ*, COLORADJUSTMENT*,
                      POINTL*, RECTL*, RECTL*, POINTL*, ULONG) {
    return Accept(target);
}
BOOL RenderStretchBltROP(SURFOBJ* target, SURFOBJ*, SURFOBJ*, CLIPOBJ*, XLATEOBJ*, COLORADJUSTMENT*,
                         POINTL*, RECTL*, RECTL*, POINTL*, ULONG, BRUSHOBJ*, ROP4) {
    return Accept(target);
}
BOOL RenderTransparentBlt(SURFOBJ* target, SURFOBJ*, CLIPOBJ*, XLATEOBJ*, RECTL*, RECTL*, ULONG,
                          ULONG) {
    return Accept(target);
}
BOOL RenderAlphaBlend(SURFOBJ* target, SURFOBJ*, CLIPOBJ*, XLATEOBJ*, RECTL*, RECTL*, BLENDOBJ*) {
    return Accept(target);
}
BOOL RenderStrokePath(SURFOBJ* surface, PATHOBJ*, CLIPOBJ*, XFORMOBJ*, BRUSHOBJ*, POINTL*,
                      LINEATTRS*, MIX) {
    return AcceptDrawing(surface);
}
BOOL RenderFillPath(SURFOBJ* surface, PATHOBJ*, CLIPOBJ*, BRUSHOBJ*, POINTL*, MIX, FLONG) {
    return AcceptDrawing(surface);
}
BOOL RenderStrokeAndFillPath(SURFOBJ* surface, PATHOBJ*, CLIPOBJ*, XFORMOBJ*, BRUSHOBJ*, LINEATTRS*,
                             BRUSHOBJ*, POINTL*, MIX, FLONG) {
    return AcceptDrawing(surface);
}
BOOL RenderTextOut(SURFOBJ* surface, STROBJ*, FONTOBJ*, CLIPOBJ*, RECTL*, RECTL*, BRUSHOBJ*,
                   BRUSHOBJ*, POINTL*, MIX) {
    return AcceptDrawing(surface);
}
BOOL RenderRealizeBrush(BRUSHOBJ*, SURFOBJ* target, SURFOBJ*, SURFOBJ*, XLATEOBJ*, ULONG) {
    return Accept(target);
}
ULONG RenderGetGlyphMode(DHPDEV, FONTOBJ*) {
    return FO_HGLYPHS;
}
BOOL RenderQueryAdvanceWidths(DHPDEV dhpdev, FONTOBJ*, ULONG, HGLYPH*, LPVOID, ULONG) {
    AcceptDevice(dhpdev);
    return FALSE;  // no device fonts yet
}
LONG RenderQueryFontData(DHPDEV dhpdev, FONTOBJ*, ULONG, HGLYPH, GLYPHDATA*, LPVOID, ULONG) {
    AcceptDevice(dhpdev);
    return FD_ERROR;
}
