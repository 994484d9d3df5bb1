// The render bodies behind the DDI hooks: each takes the hook's arguments and
// does the drawing, document or font work. The document bodies are
// doc_bodies.cpp's; the drawing bodies (draw_bodies.cpp) convert paths,
// text, brushes and blits into the vector command set; a call whose surface
// leads to no valid record fails with last error 87.
#pragma once

#include "platform/gdi/ddi.h"
#include "platform/gdi/ddi_objects.h"
#include "platform/gdi/ddi_paths.h"
#include "platform/gdi/ddi_text.h"

BOOL RenderBitBlt(SURFOBJ*, SURFOBJ*, SURFOBJ*, CLIPOBJ*, XLATEOBJ*, RECTL*, POINTL*, POINTL*,
                  BRUSHOBJ*, POINTL*, ROP4);
BOOL RenderCopyBits(SURFOBJ*, SURFOBJ*, CLIPOBJ*, XLATEOBJ*, RECTL*, POINTL*);
BOOL RenderStretchBlt(SURFOBJ*, SURFOBJ*, SURFOBJ*, CLIPOBJ*, XLATEOBJ*, COLORADJUSTMENT*, POINTL*,
                      RECTL*, RECTL*, POINTL*, ULONG);
BOOL RenderStretchBltROP(SURFOBJ*, SURFOBJ*, SURFOBJ*, CLIPOBJ*, XLATEOBJ*, COLORADJUSTMENT*,
                         POINTL*, RECTL*, RECTL*, POINTL*, ULONG, BRUSHOBJ*, ROP4);
BOOL RenderTransparentBlt(SURFOBJ*, SURFOBJ*, CLIPOBJ*, XLATEOBJ*, RECTL*, RECTL*, ULONG, ULONG);
BOOL RenderAlphaBlend(SURFOBJ*, SURFOBJ*, CLIPOBJ*, XLATEOBJ*, RECTL*, RECTL*, BLENDOBJ*);
BOOL RenderStrokePath(SURFOBJ*, PATHOBJ*, CLIPOBJ*, XFORMOBJ*, BRUSHOBJ*, POINTL*, LINEATTRS*, MIX);
BOOL RenderFillPath(SURFOBJ*, PATHOBJ*, CLIPOBJ*, BRUSHOBJ*, POINTL*, MIX, FLONG);
BOOL RenderStrokeAndFillPath(SURFOBJ*, PATHOBJ*, CLIPOBJ*, XFORMOBJ*, BRUSHOBJ*, LINEATTRS*,
                             BRUSHOBJ*, POINTL*, MIX, FLONG);
BOOL RenderTextOut(SURFOBJ*, STROBJ*, FONTOBJ*, CLIPOBJ*, RECTL*, RECTL*, BRUSHOBJ*, BRUSHOBJ*,
                   POINTL*, MIX);
BOOL RenderRealizeBrush(BRUSHOBJ*, SURFOBJ*, SURFOBJ*, SURFOBJ*, XLATEOBJ*, ULONG);
// FO_HGLYPHS (1) for every font.
ULONG RenderGetGlyphMode(DHPDEV, FONTOBJ*);
BOOL RenderQueryAdvanceWidths(DHPDEV, FONTOBJ*, ULONG, HGLYPH*, LPVOID, ULONG);
void* RenderQueryFont(DHPDEV, ULONG_PTR, ULONG, ULONG_PTR*);
LONG RenderQueryFontData(DHPDEV, FONTOBJ*, ULONG, HGLYPH, GLYPHDATA*, LPVOID, ULONG);
void* RenderQueryFontTree(DHPDEV, ULONG_PTR, ULONG, ULONG, ULONG_PTR*);
BOOL RenderStartDoc(SURFOBJ*, LPWSTR, DWORD);
BOOL RenderEndDoc(SURFOBJ*, FLONG);
BOOL RenderStartPage(SURFOBJ*);
BOOL RenderSendPage(SURFOBJ*);
