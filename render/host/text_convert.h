// The text and brush hooks' conversion: every glyph of a string becomes a
// font command of the vector command set, as its outline (points and
// segment types) or as its one-bit picture; and a GDI brush is realized into
// the render plug-in's brush record (REALIZED_BRUSH, path_convert.h).
#pragma once

#include <cstdint>
#include <vector>

#include "platform/gdi/ddi_text.h"

// Segment types of an outline glyph record.
constexpr uint8_t GLYPH_MOVE = 1;
constexpr uint8_t GLYPH_LINE = 2;
constexpr uint8_t GLYPH_BEZIER = 4;  // one type per three points
constexpr uint8_t GLYPH_CLOSE = 5;
constexpr uint8_t GLYPH_END = 6;

// Appends the segments of a glyph's path (28.4 points): per sub-path
// GLYPH_MOVE with its first point, GLYPH_BEZIER before every three points of
// a Bézier run, GLYPH_LINE per line point, GLYPH_CLOSE after a closed
// figure's end, and GLYPH_END after the glyph. False (what was appended left
// as it is) when the path cannot be walked: none, or a Bézier run that is
// not a multiple of 3.
bool AppendGlyphOutline(PATHOBJ* path, std::vector<uint8_t>& types, std::vector<POINTFIX>& points);

// The outline glyph record of a glyph's path (28.4 points): a 16-byte head
// (kind 1, emboldening, italic flag, total size, em height in points, point
// and type counts), the points as float pairs, the types two a byte, padded
// to four bytes. Empty when the path cannot be walked (a Bézier run that is
// not a multiple of 3) or its counts do not fit the head's 16 bits.
std::vector<uint8_t> BuildOutlineGlyphRecord(PATHOBJ* path, float emPoints, uint8_t embolden,
                                             bool italic);
// The bitmap glyph record: a 22-byte head (kind 2, total size, origin,
// height, width, bytes a row, 1), the rows, 0x11 bytes up to four. Empty for
// a glyph whose size does not fit the head (height or width above 65535,
// more than 255 bytes a row).
std::vector<uint8_t> BuildBitmapGlyphRecord(const GLYPHBITS* bits, float originX, float originY);
// The emboldening value of a simulated bold outline glyph: 0 or 8 + the bold
// width; `a` the number of resource string 18, `encoderMode` the encoder's.
uint8_t EmboldenValue(float emPoints, int32_t resolution, int32_t a, int encoderMode);

// Hue, lightness and saturation of a colour (red in bits 16-23) on a 0-255
// scale; a grey has hue 170 and saturation 0.
struct HLS_COLOUR {
    int hue;
    int lightness;
    int saturation;
};
HLS_COLOUR ColourToHls(uint32_t colour);
// A red that the red-text emphasis marks: hue 0-8 or 250-255, saturation
// 220-255, lightness 118-148.
bool IsEmphasisRed(uint32_t colour);
// Whether the string is red text as the emphasis sees it: its first
// character that is not a blank (U+0020, U+3000) exists, the colour is red,
// and two or more glyphs lie on one horizontal or one vertical line.
bool IsRedText(STROBJ* string, uint32_t colour);
// The 8 x 8 one-bit patterns of emphasis modes 1 (light) and 2 (dark).
extern const uint8_t kEmphasisPatterns[2][8];
