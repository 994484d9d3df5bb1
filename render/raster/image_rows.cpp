/*
 * Copies a rectangle of a surface into tightly packed output rows, and turns such blocks a quarter
 * for rotated pages. ExtractImageRows validates the format, rectangle, row step, memory range and
 * output capacity before its first write, so a false return leaves the output untouched. It then
 * picks one translation class for the whole call and converts row by row, with one path for pixels
 * smaller than a byte and another for whole-byte pixels. OutputRowBytes gives the row size that
 * both the caller's allocation and the extraction rely on, so both must use the same request.
 */
#include "render/raster/image_rows.h"

#include <cstring>

#include "platform/base/sysinfo.h"
#include "platform/gdi/ddi_objects.h"
#include "render/host/output_state.h"

namespace {

constexpr uint32_t kWhite = 0xFFFFFF;

// Assembles the pixel low byte first, the form in which the translation takes it. Depths other
// than 8, 16 and 24 read four bytes, so sources under 8 bits must go through IndexAt instead.
uint32_t PixelValue(const uint8_t* p, uint32_t bits) {
    switch (bits) {
        case 8:
            return p[0];
        case 16:
            return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8);
        case 24:
            return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
                   (static_cast<uint32_t>(p[2]) << 16);
        default:
            return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
                   (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24);
    }
}

// The leftmost pixel sits in a byte's high bits. For 4-bit pixels, bit offset 12 selects byte 1
// with shift 8 - 4 - 4 = 0, its low half. A pixel must not straddle two bytes, which holds for
// depths that divide 8.
uint32_t IndexAt(const uint8_t* row, uint64_t bitOffset, uint32_t bits) {
    const uint8_t byte = row[bitOffset / 8];
    const uint32_t shift = static_cast<uint32_t>(8 - bits - bitOffset % 8);
    return (byte >> shift) & ((1u << bits) - 1);
}

// The colour of an index or pixel value, through the translation.
uint32_t Colour(XLATEOBJ* xlate, uint32_t value) {
    // The top byte is dropped so that a comparison with kWhite depends on the three colour bytes
    // alone.
    return XLATEOBJ_iXlate(xlate, value) & 0xFFFFFF;
}

// Bits are set but never cleared, so the row must be zeroed beforehand.
void SetBit(uint8_t* row, uint32_t x, bool on) {
    if (on) row[x / 8] |= static_cast<uint8_t>(0x80 >> (x % 8));
}

// True when every byte of rows [y0, y0 + height) between the bit offsets lies
// in the surface's memory (when the surface says where that is).
bool RowsInMemory(const SURFOBJ* so, uint32_t y0, uint32_t height, uint64_t firstBit,
                  uint64_t lastBit) {
    if (!so->pvBits || so->cjBits == 0) return true;
    const auto* base = static_cast<const uint8_t*>(so->pvBits);
    const auto* scan0 = static_cast<const uint8_t*>(so->pvScan0);
    // A row's address changes linearly with y, so if the first and last rows lie inside the
    // memory, those between do too, whichever sign lDelta has. The height must not be 0, or the
    // last row's number would wrap.
    for (uint32_t y : {y0, y0 + height - 1}) {
        // Offsets are taken from pvBits, not pvScan0: in a bottom-up surface the first scan line
        // lies at the high end and later rows have lower addresses.
        const int64_t start = (scan0 - base) + static_cast<int64_t>(y) * so->lDelta +
                              static_cast<int64_t>(firstBit / 8);
        const int64_t end = (scan0 - base) + static_cast<int64_t>(y) * so->lDelta +
                            static_cast<int64_t>(lastBit / 8);
        if (start < 0 || end >= static_cast<int64_t>(so->cjBits)) return false;
    }
    return true;
}

}  // namespace

uint32_t SourceBitsPerPixel(uint32_t format) {
    return BitsPerPixelOfFormat(format);
}

int TranslationClass(XLATEOBJ* xlate, uint32_t bits) {
    // Indexed pixels keep their indices, so no translation is needed for them here; 16-bit pixels
    // have no three-byte form to copy and go through the translation one by one.
    if (bits != 24 && bits != 32) return bits == 16 ? TRANSLATE_EACH : TRANSLATE_COPY;
    // Translating each byte position on its own shows whether the translation merely keeps or
    // moves bytes. If 0xFF becomes 0xFF0000 and the reverse, with green unchanged and the top byte
    // giving 0, exchanging two bytes does the same work without a call for each pixel.
    const uint32_t b = XLATEOBJ_iXlate(xlate, 0xFF), g = XLATEOBJ_iXlate(xlate, 0xFF00),
                   r = XLATEOBJ_iXlate(xlate, 0xFF0000), top = XLATEOBJ_iXlate(xlate, 0xFF000000);
    const bool identity = b == 0xFF && g == 0xFF00 && r == 0xFF0000;
    if (identity && top == 0xFF000000 && bits == 24) return TRANSLATE_COPY;
    if (identity && top == 0) return bits == 24 ? TRANSLATE_EACH : TRANSLATE_DROP_FOURTH;
    if (b == 0xFF0000 && g == 0xFF00 && r == 0xFF && top == 0) return TRANSLATE_SWAP;
    return TRANSLATE_EACH;
}

uint32_t OutputRowBytes(const SURFOBJ* source, const ROW_REQUEST& request) {
    if (!source) return 0;
    uint32_t bits = SourceBitsPerPixel(source->iBitmapFormat);
    // A mask takes precedence over widening, so a 4-bit source with both flags set still gives one
    // bit per pixel.
    if (request.mask)
        bits = 1;
    else if (bits == 4 && request.widenFourBit)
        bits = 8;
    else if (bits > 8)
        bits = 24;
    // Rounds up to whole bytes: five 4-bit pixels are 20 bits and take 3 bytes. The product is
    // formed in 64 bits so that a large width cannot wrap it.
    return static_cast<uint32_t>((static_cast<uint64_t>(request.width) * bits + 7) / 8);
}

bool ExtractImageRows(const SURFOBJ* so, XLATEOBJ* xlate, const ROW_REQUEST& request, uint8_t* out,
                      uint64_t capacity) {
    if (!so || !out || !so->pvScan0) return false;
    const uint32_t bits = SourceBitsPerPixel(so->iBitmapFormat);
    if (bits == 0 || request.width == 0 || request.height == 0) return false;
    // Negative values are rejected before the casts to unsigned, and the sums are 64-bit, so
    // origin plus size cannot wrap round to a value that seems to fit.
    if (request.origin.x < 0 || request.origin.y < 0 || so->sizlBitmap.cx <= 0 ||
        so->sizlBitmap.cy <= 0 ||
        static_cast<uint64_t>(request.origin.x) + request.width >
            static_cast<uint64_t>(so->sizlBitmap.cx) ||
        static_cast<uint64_t>(request.origin.y) + request.height >
            static_cast<uint64_t>(so->sizlBitmap.cy))
        return false;
    const uint64_t widthBytes = (static_cast<uint64_t>(so->sizlBitmap.cx) * bits + 7) / 8;
    // The step is negative for bottom-up surfaces, so its magnitude is compared; it is widened
    // before negation because the most negative 32-bit value has no positive counterpart.
    const uint64_t delta = so->lDelta < 0 ? -static_cast<int64_t>(so->lDelta) : so->lDelta;
    if (delta < widthBytes) return false;
    const uint64_t firstBit = static_cast<uint64_t>(request.origin.x) * bits;
    // The last bit is inclusive: x = 3 and width 5 at 4 bits span bits 12 to 31, which are bytes 1
    // to 3.
    const uint64_t lastBit = firstBit + static_cast<uint64_t>(request.width) * bits - 1;
    if (!RowsInMemory(so, static_cast<uint32_t>(request.origin.y), request.height, firstBit,
                      lastBit))
        return false;
    const uint32_t rowBytes = OutputRowBytes(so, request);
    if (static_cast<uint64_t>(rowBytes) * request.height > capacity) return false;

    const int cls = TranslationClass(xlate, bits);
    const auto* scan0 = static_cast<const uint8_t*>(so->pvScan0);
    const uint32_t pixelBytes = bits / 8;
    for (uint32_t y = 0; y < request.height; ++y) {
        const uint8_t* row =
            scan0 + (static_cast<int64_t>(request.origin.y) + y) * static_cast<int64_t>(so->lDelta);
        uint8_t* target = out + static_cast<size_t>(y) * rowBytes;
        // Both the mask and the packed indices are ORed into place, so stale bytes would show
        // through; clearing also leaves the padding bits at the row's end zero.
        std::memset(target, 0, rowBytes);
        if (bits < 8) {
            for (uint32_t x = 0; x < request.width; ++x) {
                const uint32_t index =
                    IndexAt(row, firstBit + static_cast<uint64_t>(x) * bits, bits);
                if (request.mask) {
                    // A one-bit source gives its index directly as the mask bit, without
                    // consulting the translation; a deeper index counts as white by its translated
                    // colour.
                    SetBit(target, x, bits == 1 ? index != 0 : Colour(xlate, index) == kWhite);
                } else if (bits == 4 && request.widenFourBit) {
                    target[x] = static_cast<uint8_t>(index);
                } else {
                    // Shifted to start at the row's first bit.
                    const uint64_t at = static_cast<uint64_t>(x) * bits;
                    // Repacks from bit 0 whatever the source's starting offset: at 4 bits, pixel 3
                    // has at = 12 and lands in the low half of byte 1.
                    target[at / 8] |= static_cast<uint8_t>(index << (8 - bits - at % 8));
                }
            }
            continue;
        }
        // From 8 bits up a pixel starts on a byte boundary, so the division is exact.
        const uint8_t* p = row + firstBit / 8;
        for (uint32_t x = 0; x < request.width; ++x, p += pixelBytes) {
            if (request.mask) {
                // A palette entry, the three source bytes of 24 bits, else the
                // translated colour.
                const uint32_t colour =
                    bits == 24 ? PixelValue(p, 24) : Colour(xlate, PixelValue(p, bits));
                SetBit(target, x, colour == kWhite);
                continue;
            }
            if (bits == 8) {
                target[x] = p[0];
                continue;
            }
            uint8_t* q = target + 3 * static_cast<size_t>(x);
            switch (cls) {
                case TRANSLATE_COPY:
                    std::memcpy(q, p, 3);
                    break;
                case TRANSLATE_SWAP:
                    q[0] = p[2];
                    q[1] = p[1];
                    q[2] = p[0];
                    break;
                case TRANSLATE_DROP_FOURTH:
                    // Three bytes are taken while p advances by four, which leaves the fourth
                    // behind.
                    std::memcpy(q, p, 3);
                    break;
                default: {
                    // The low byte of the translated colour is stored first, matching the byte
                    // order of the copied classes.
                    const uint32_t colour = XLATEOBJ_iXlate(xlate, PixelValue(p, bits));
                    q[0] = static_cast<uint8_t>(colour);
                    q[1] = static_cast<uint8_t>(colour >> 8);
                    q[2] = static_cast<uint8_t>(colour >> 16);
                }
            }
        }
    }
    return true;
}

const uint8_t* RotateImageBlock(ROTATION_BUFFER* buffer, const uint8_t* data, uint32_t width,
                                uint32_t height, uint32_t bitsPerPixel) {
    // The input must not be the rotation buffer itself, which is cleared, and perhaps freed,
    // before the pixels are read.
    if (!buffer || !data ||
        (bitsPerPixel != 8 && bitsPerPixel != 16 && bitsPerPixel != 24 && bitsPerPixel != 32))
        return nullptr;
    const uint32_t bytes = bitsPerPixel / 8;
    const uint64_t size = static_cast<uint64_t>(width) * height * bytes;
    // The buffer records its size in 32 bits, so a larger block is refused.
    if (size > 0xFFFFFFFFu) return nullptr;
    if (buffer->size < size) {
        // The new block is obtained before the old one is freed, so a failed allocation leaves the
        // buffer and its size as they were.
        auto* grown = static_cast<uint8_t*>(GlobalAlloc(GPTR, static_cast<SIZE_T>(size)));
        if (!grown) return nullptr;
        if (buffer->data) GlobalFree(buffer->data);
        buffer->data = grown;
        buffer->size = static_cast<uint32_t>(size);
    }
    std::memset(buffer->data, 0, static_cast<size_t>(size));
    // New row i (of length height) is old column i, from the last old row up.
    const size_t newRow = static_cast<size_t>(height) * bytes;
    for (uint32_t i = 0; i < width; ++i) {
        uint8_t* target = buffer->data + i * newRow;
        for (uint32_t j = 0; j < height; ++j) {
            // For a block 3 wide and 2 high, i = 0 and j = 0 read pixel (2 - 1 - 0) * 3 + 0 = 3:
            // the old bottom-left pixel becomes the new top-left one.
            const uint8_t* source =
                data + (static_cast<size_t>(height - 1 - j) * width + i) * bytes;
            std::memcpy(target + static_cast<size_t>(j) * bytes, source, bytes);
        }
    }
    return buffer->data;
}
