// Small numeric routines the render core uses around the encoder: rounded
// ratios, the 16-entry colour table, mode codes, the version test, the
// inverted-grey kernel of image bands, the closed-loop test of a path, and
// the copies of the image module's 20-byte record.
#pragma once

#include <cstdint>

struct RENDER_PDEV;
struct IMAGE_MODULE_RECORD;
struct PATHDATA;

// a x b / c rounded half up (the integer quotient, plus 1 when the next
// decimal digit is 5 or more); 0 when c is 0.
int32_t RoundedRatio(int32_t a, int32_t b, int32_t c);
// The same rounded (as 16 bits) and the exact quotient; -1 without c or an out.
int RatioPair(int32_t a, int32_t b, int32_t c, int16_t* rounded, float* exact);

struct COLOR_TABLE16 {
    uint8_t flag = 0;
    uint16_t zero = 0;
    uint16_t count = 0;
    uint32_t value = 0;
    uint32_t colours[16] = {};
};
// count at most 15 (else -1, the table untouched): flag 0 or 1, the count, the
// value, and all 16 colours white.
int InitColorTable16(COLOR_TABLE16* table, int flag, uint16_t count, uint32_t value);
// *out = 0; -1 without a pointer.
int ZeroValue(uint32_t* out);

struct MODE_CODE_RECORD {
    int32_t flag = 0;
    int32_t value = 0;
};
// A code whose low byte is 2 becomes value x 16 + 2 when the record's flag
// is set; the code is stored. -1 without an out.
int AdjustModeCode(const MODE_CODE_RECORD* record, int32_t code, int32_t* out);

// 1 when the record's operating-system version code is at least `code`.
int IsOsVersionAtLeast(RENDER_PDEV* pdev, uint16_t code);

// One byte ((G x 151 + B x 28 + R x 77) >> 8) XOR 255 for each three-byte
// B, G, R pixel; answers the position behind the last source pixel. The
// target may be the source.
const uint8_t* RgbToInvertedGrey(const uint8_t* source, uint8_t* target, uint32_t pixelsPerRow,
                                 uint32_t rows);

// 1 when the first batch of the path's points has its fourth point equal to
// its second; 0 for a batch of fewer than four points.
int IsPathLoopClosed(const PATHDATA* firstBatch);

// Copies of the image module's 20-byte record; -1 when a pointer is missing.
int CopyRecord20Out(const IMAGE_MODULE_RECORD* source, IMAGE_MODULE_RECORD* target);
int CopyRecord20In(IMAGE_MODULE_RECORD* target, const IMAGE_MODULE_RECORD* source);
