/*
 * Answers the device font queries for a driver without fonts of its own: glyphs go by handle,
 * widths and glyph data are refused.
 */
#include "render/core/ddi_bodies.h"

#include "platform/base/lasterror.h"
#include "render/core/oem_pdev.h"

namespace {

constexpr LONG FD_ERROR = -1;
constexpr ULONG FO_HGLYPHS = 1;

BOOL AcceptDevice(DHPDEV dhpdev) {
    if (IsValidRenderPdev(GetRenderPdev(static_cast<PDEVOBJ>(dhpdev)))) return TRUE;
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
}

}  // namespace

ULONG RenderGetGlyphMode(DHPDEV, FONTOBJ*) {
    return FO_HGLYPHS;
}
BOOL RenderQueryAdvanceWidths(DHPDEV dhpdev, FONTOBJ*, ULONG, HGLYPH*, LPVOID, ULONG) {
    // The result is dropped since both outcomes fail; a rejected device also leaves
    // ERROR_INVALID_PARAMETER behind.
    AcceptDevice(dhpdev);
    return FALSE;  // no device fonts yet
}
LONG RenderQueryFontData(DHPDEV dhpdev, FONTOBJ*, ULONG, HGLYPH, GLYPHDATA*, LPVOID, ULONG) {
    AcceptDevice(dhpdev);
    return FD_ERROR;
}
