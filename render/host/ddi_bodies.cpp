/*
 * Answers the glyph-mode query with one fixed value, whatever the font.
 */
#include "render/host/ddi_bodies.h"

namespace {

constexpr ULONG FO_HGLYPHS = 1;

}  // namespace

ULONG RenderGetGlyphMode(DHPDEV, FONTOBJ*) {
    return FO_HGLYPHS;
}
