/*
 * Independent calculations and record copies that keep no state between calls. The routines that
 * answer a status test their pointers before they write, so a -1 leaves the output as it was.
 */
#include "render/host/render_numeric.h"

#include <cstring>

#include "platform/gdi/ddi_objects.h"
#include "render/host/output_state.h"
#include "render/host/render_pdev.h"

int32_t RoundedRatio(int32_t a, int32_t b, int32_t c) {
    if (c == 0) return 0;
    const int64_t product = static_cast<int64_t>(a) * b;
    int64_t quotient = product / c;
    // The remainder carries the sign of the product, so halves round away from zero: 7 x 1 / 2
    // gives 3, next digit 5, hence 4, and -7 gives -4.
    const int64_t next = (product % c) * 10 / c;
    if (next >= 5)
        ++quotient;
    else if (next <= -5)
        --quotient;
    return static_cast<int32_t>(quotient);
}

int RatioPair(int32_t a, int32_t b, int32_t c, int16_t* rounded, float* exact) {
    if (c == 0 || !rounded || !exact) return -1;
    *rounded = static_cast<int16_t>(RoundedRatio(a, b, c));
    *exact = static_cast<float>(static_cast<double>(a) * b / c);
    return 0;
}

int InitColorTable16(COLOR_TABLE16* table, int flag, uint16_t count, uint32_t value) {
    if (!table || count > 15) return -1;
    table->flag = flag ? 1 : 0;
    table->zero = 0;
    table->count = count;
    table->value = value;
    for (uint32_t& colour : table->colours) colour = 0xFFFFFF;
    return 0;
}

int ZeroValue(uint32_t* out) {
    if (!out) return -1;
    *out = 0;
    return 0;
}

int AdjustModeCode(const MODE_CODE_RECORD* record, int32_t code, int32_t* out) {
    if (!out) return -1;
    // With the flag set and value 3, code 0x102 becomes 50, while 0x103 passes through unchanged.
    if ((code & 0xFF) == 2 && record && record->flag) code = record->value * 16 + 2;
    *out = code;
    return 0;
}

int IsOsVersionAtLeast(RENDER_PDEV* pdev, uint16_t code) {
    const RENDER_OUTPUT_STATE* state = OutputStateOf(pdev);
    // Without an output state the answer is 0, the same as for an older system.
    return state && state->osVersionCode >= code ? 1 : 0;
}

const uint8_t* RgbToInvertedGrey(const uint8_t* source, uint8_t* target, uint32_t pixelsPerRow,
                                 uint32_t rows) {
    if (!source || !target) return source;
    const size_t pixels = static_cast<size_t>(pixelsPerRow) * rows;
    for (size_t i = 0; i < pixels; ++i) {
        const uint8_t* p = source + 3 * i;
        // The weights add up to 256, so the sum shifted by 8 stays within 255: white gives 255,
        // stored as 0. Working in place is possible because byte i is written after pixel i is
        // read, and later pixels start beyond it.
        const uint32_t grey = (p[1] * 151u + p[0] * 28u + p[2] * 77u) >> 8;
        target[i] = static_cast<uint8_t>(grey ^ 0xFF);
    }
    return source + 3 * pixels;
}

int IsPathLoopClosed(const PATHDATA* batch) {
    if (!batch || !batch->pptfx || batch->count < 4) return 0;
    return batch->pptfx[3].x == batch->pptfx[1].x && batch->pptfx[3].y == batch->pptfx[1].y ? 1 : 0;
}

int CopyRecord20Out(const IMAGE_MODULE_RECORD* source, IMAGE_MODULE_RECORD* target) {
    if (!source || !target) return -1;
    std::memcpy(target, source, sizeof *target);
    return 0;
}

// Same copy with the parameters the other way round: here the target comes first.
int CopyRecord20In(IMAGE_MODULE_RECORD* target, const IMAGE_MODULE_RECORD* source) {
    return CopyRecord20Out(source, target);
}
