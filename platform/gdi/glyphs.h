// Glyph pictures for the text calls of memory DCs: each character of a line
// is drawn inside its fixed-width cell (the layer's font metrics stay the
// same) from a monospaced TrueType face through FreeType, so pictures of
// windows show readable text. Without a usable font file the text calls fall
// back to one filled box per character.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace qz {

// A character's coverage inside a cell: `width` x `height` bytes, row by
// row from the top, 0 (none) to 255 (full).
struct GlyphCell {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> coverage;
};

// The picture of `ch` for a cell of `width` x `height` pixels whose baseline
// lies `ascent` pixels below its top; false when no font can draw it (no
// font file, or the face has no glyph for the character).
bool GlyphPicture(char16_t ch, int width, int height, int ascent, bool bold, GlyphCell& cell);

// One point of a glyph's outline, in pixels from the top left of its cell
// (y grows downwards), with its GDI path type (PT_MOVETO, PT_LINETO or
// PT_BEZIERTO, PT_CLOSEFIGURE or'ed into the last point of each contour).
struct OutlinePoint {
    double x = 0;
    double y = 0;
    uint8_t type = 0;
};

// The outline of `ch` placed as GlyphPicture places its picture in a cell of
// `width` x `height` pixels with the baseline `ascent` below the top; an
// italic outline leans right by tan 15 degrees. False when no font can draw
// it; a character without contours (a space) gives true and no points.
bool GlyphOutline(char16_t ch, int width, int height, int ascent, bool bold, bool italic,
                  std::vector<OutlinePoint>& points);

// The font file glyphs are drawn from (empty when none could be opened).
std::string GlyphFontFile();

}  // namespace qz
