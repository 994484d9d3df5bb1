// The rows of a blit's source surface as an image band carries them: pixels
// of formats 1-6 translated to three-byte colours (blue, green, red) or kept
// as palette indices, one-bit masks of the white pixels, and the quarter turn
// of a block for rotated pages. Surfaces come from applications: the
// rectangle and every row are checked against the surface before a byte is
// read.
#pragma once

#include <cstdint>

#include "platform/base/wintypes.h"

struct SURFOBJ;
struct XLATEOBJ;
struct ROTATION_BUFFER;

// Colour-translation classes of 24- and 32-bit sources.
constexpr int TRANSLATE_COPY = 0;          // bytes copied as they are
constexpr int TRANSLATE_EACH = 2;          // every pixel through the translation
constexpr int TRANSLATE_SWAP = 6;          // first and third bytes exchanged
constexpr int TRANSLATE_DROP_FOURTH = 10;  // 32-bit pixels lose their fourth byte

// Bits a pixel of a surface format 1-6; 0 for another format.
uint32_t SourceBitsPerPixel(uint32_t format);
// The class of a translation for a source depth (16-bit and indexed sources
// have theirs by depth: 2 and 0).
int TranslationClass(XLATEOBJ* xlate, uint32_t bits);

struct ROW_REQUEST {
    POINTL origin{0, 0};  // of the rectangle in the surface
    uint32_t width = 0;
    uint32_t height = 0;
    // One-bit mask of the white pixels instead of the image.
    bool mask = false;
    // Four-bit indices widened to one byte each (when the compression mode is not 1).
    bool widenFourBit = false;
};

// The bytes a row of the output takes: width x bits for up to 8 bits (8
// when widened, 1 for a mask), width x 24 otherwise, in whole bytes.
uint32_t OutputRowBytes(const SURFOBJ* source, const ROW_REQUEST& request);
// Writes height rows of OutputRowBytes end to end into `out` (capacity
// bytes). false when the format is not 1-6, the rectangle lies outside the
// surface, a row lies outside its memory, or `out` is too small.
bool ExtractImageRows(const SURFOBJ* source, XLATEOBJ* xlate, const ROW_REQUEST& request,
                      uint8_t* out, uint64_t capacity);

// Turns a block of `width` x `height` pixels of bitsPerPixel (8, 16, 24 or
// 32; rows without padding) a quarter clockwise into the rotation buffer:
// new row i is old column i read from the last old row up. The buffer
// grows when it must (never shrinks); null when the depth cannot turn or
// memory runs out.
const uint8_t* RotateImageBlock(ROTATION_BUFFER* buffer, const uint8_t* data, uint32_t width,
                                uint32_t height, uint32_t bitsPerPixel);
