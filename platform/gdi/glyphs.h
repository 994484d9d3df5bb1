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

// The font file glyphs are drawn from (empty when none could be opened).
std::string GlyphFontFile();

}  // namespace qz
