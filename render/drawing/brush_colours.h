// Brush colours and patterns: each brush colour (solid, background, hatch,
// mask foreground) and each colour pattern passes colour detection and
// device conversion before it reaches the drawer's state setters;
// the two forms of raster operation (ROP2 pairs and ROP4s); and the list of
// installed TrueType families for the text code.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/base/wintypes.h"

struct RENDER_PDEV;

// A brush's pattern bitmap as the brush realization hands it over: this
// head, then the rows (each padded to four bytes) and, for indexed formats,
// a palette of four-byte entries (colour in the low three bytes) at
// paletteOffset from the start of the record. The record comes from an
// application's brush: every reader checks it against its size first.
struct BRUSH_PATTERN {
    int32_t width;
    int32_t height;
    uint32_t format;  // 1 one bit, 2 four bits, 3 eight bits, 5 24 bits
    uint32_t flags;   // bit 0: rows top-down
    uint32_t paletteOffset;
};
constexpr uint32_t BRUSH_PATTERN_TOP_DOWN = 0x1;

// Raster operations: a ROP2 pair holds the foreground ROP2 (1-16) in its
// low byte and the background ROP2 in the next; a ROP4 the foreground
// ternary code in its low byte and the background code in the next.
uint32_t Rop2PairToRop4(uint32_t pair);
uint32_t Rop4ToRop2Pair(uint32_t rop4);

// The colour slot of brush colours at the drawer.
constexpr uint8_t BRUSH_SLOT = 1;

// A device colour (0x00RRGGBB) through colour detection and the device
// conversion: *code 3 (one grey byte) or 4 (red, green, blue in bytes[0..2]);
// false when it cannot be converted.
bool ConvertSolidColour(RENDER_PDEV* pdev, uint32_t colour, uint8_t* code, uint8_t bytes[3]);

// Colours are device colours (0x00RRGGBB). Each returns 1, or 0 when the
// conversion or the drawer fails.
int SetSolidBrushColour(RENDER_PDEV* pdev, uint32_t colour, uint32_t flags);
// Background of hatch and mask patterns: transparent when the background
// ROP2 of `ropPair` is R2_NOP, else the converted colour, opaque.
int SetBrushBackground(RENDER_PDEV* pdev, uint32_t colour, uint8_t slot, uint32_t ropPair);
// Hatch styles 0-5 become patterns 2-7, any other style 1 (the bits above
// the low byte kept); a missing origin is (0, 0).
int SetHatchBrush(RENDER_PDEV* pdev, uint32_t colour, uint8_t slot, uint32_t hatchStyle,
                  const POINTL* origin);
// A mask pattern from a one-bit pattern of at most 32767 x 32767 pixels.
int SetMaskBrush(RENDER_PDEV* pdev, uint32_t foreground, uint8_t slot, const BRUSH_PATTERN* pattern,
                 size_t patternSize, const POINTL* origin);
// A raster pattern of the converted pixels (RGB, or grey for a grey pattern).
// -2 (nothing sent) for a pattern whose bytes exceed the 65,535 bytes a
// raster pattern can carry: the caller draws it as an image instead.
int SetColourPatternBrush(RENDER_PDEV* pdev, const BRUSH_PATTERN* pattern, size_t patternSize,
                          uint8_t slot, const POINTL* origin);
constexpr int PATTERN_TOO_LARGE = -2;
constexpr uint32_t kMaxRasterPatternBytes = 65535;

// Without `out`: the size a conversion needs ((24 / bits per pixel) x padded
// row length x height). With `out` of at least that size: the pixels packed,
// three bytes each (blue, green, red), top row first; the size. 0 for an
// unsupported format or a record that does not hold its rows or palette.
uint32_t PatternToRgb(const BRUSH_PATTERN* pattern, size_t patternSize, uint32_t outSize,
                      uint8_t* out);
// The rows of a one-bit pattern top row first, each (width + 7) / 8 bytes;
// false for another format or a record that does not hold its rows.
bool PatternMaskRows(const BRUSH_PATTERN* pattern, size_t patternSize, std::vector<uint8_t>* rows);
// 1 when every value lies in -32768..32767.
int FitsInt16(const int32_t* values, size_t count);

// Bits per pixel of a brush pattern format (1, 2, 3, 5); 0 for any other.
uint32_t BitsOfPatternFormat(uint32_t format);

// The face names of the installed TrueType families, each a terminated wide
// text, then an empty text, in a GlobalAlloc'ed block; null when an
// enumeration pass fails.
WCHAR* ListTrueTypeFamilies();
