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
    AcceptDevice(dhpdev);
    return FALSE;  // no device fonts yet
}
void* RenderQueryFont(DHPDEV dhpdev, ULONG_PTR, ULONG, ULONG_PTR*) {
    AcceptDevice(dhpdev);
    return nullptr;
}
LONG RenderQueryFontData(DHPDEV dhpdev, FONTOBJ*, ULONG, HGLYPH, GLYPHDATA*, LPVOID, ULONG) {
    AcceptDevice(dhpdev);
    return FD_ERROR;
}
void* RenderQueryFontTree(DHPDEV dhpdev, ULONG_PTR, ULONG, ULONG, ULONG_PTR*) {
    AcceptDevice(dhpdev);
    return nullptr;
}
ULONG HandleDrvEscape(SURFOBJ* surface, ULONG, ULONG, LPVOID, ULONG, LPVOID) {
    Accept(surface);
    return 0;  // not handled
}
