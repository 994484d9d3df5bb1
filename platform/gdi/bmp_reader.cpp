/*
 * Decodes an uncompressed BMP held in memory into COLORREF pixels, top row first. The byte helpers
 * do no bounds checks of their own, so DecodeBmp tests the total length, then the header fields,
 * the palette's extent and the pixel data's extent before it allocates the pixel buffer and reads
 * rows. Later checks rely on the earlier ones having passed, so their order matters.
 */
#include "platform/gdi/bmp_reader.h"

#include <cstring>

namespace qz {
namespace {

// Little-endian: bytes 36 00 00 00 (hex) give 54. The caller must make sure that at + 3 is inside
// the span; the header reads end at byte 50 of the 54 already checked.
uint32_t U32(std::span<const BYTE> b, size_t at) {
    return static_cast<uint32_t>(b[at]) | (static_cast<uint32_t>(b[at + 1]) << 8) |
           (static_cast<uint32_t>(b[at + 2]) << 16) | (static_cast<uint32_t>(b[at + 3]) << 24);
}
uint16_t U16(std::span<const BYTE> b, size_t at) {
    return static_cast<uint16_t>(b[at] | (b[at + 1] << 8));
}

// At the limit a 32-bit image takes 65536 * 16384 bytes, 1 GiB, so the size products below cannot
// overflow size_t.
constexpr int kMaxSide = 16384;

}  // namespace

std::optional<DecodedBitmap> DecodeBmp(std::span<const BYTE> bytes) {
    // File header (14 bytes) and at least a BITMAPINFOHEADER (40).
    if (bytes.size() < 14 + 40 || bytes[0] != 'B' || bytes[1] != 'M') return std::nullopt;
    const uint32_t dataOffset = U32(bytes, 10);
    const uint32_t headerSize = U32(bytes, 14);
    if (headerSize < 40 || headerSize > bytes.size() - 14) return std::nullopt;
    const auto width = static_cast<int32_t>(U32(bytes, 18));
    const auto rawHeight = static_cast<int32_t>(U32(bytes, 22));
    const uint16_t planes = U16(bytes, 26);
    const uint16_t bpp = U16(bytes, 28);
    const uint32_t compression = U32(bytes, 30);
    uint32_t colorsUsed = U32(bytes, 46);
    // INT32_MIN is refused because its negation below would not fit in an int.
    if (planes != 1 || width <= 0 || rawHeight == 0 || rawHeight == INT32_MIN) return std::nullopt;
    const bool topDown = rawHeight < 0;
    const int height = topDown ? -rawHeight : rawHeight;
    if (width > kMaxSide || height > kMaxSide) return std::nullopt;
    // BI_RGB, or BI_BITFIELDS with the usual 32-bit masks.
    if (compression != 0 && !(compression == 3 && bpp == 32)) return std::nullopt;
    if (bpp != 1 && bpp != 4 && bpp != 8 && bpp != 24 && bpp != 32) return std::nullopt;

    std::vector<COLORREF> palette;
    if (bpp <= 8) {
        const uint32_t maxColors = 1u << bpp;
        // Zero stands for a full table, and larger counts are cut: at 4 bits both 0 and 300 become
        // 16.
        if (colorsUsed == 0 || colorsUsed > maxColors) colorsUsed = maxColors;
        const size_t paletteAt = 14 + static_cast<size_t>(headerSize);
        if (paletteAt + static_cast<size_t>(colorsUsed) * 4 > bytes.size()) return std::nullopt;
        for (uint32_t i = 0; i < colorsUsed; ++i) {
            const size_t at = paletteAt + static_cast<size_t>(i) * 4;
            // Palette entries are stored blue, green, red, then an unused byte.
            palette.push_back(RGB(bytes[at + 2], bytes[at + 1], bytes[at]));
        }
    }
    // Rows are padded to 4 bytes: 5 pixels at 24 bits are 120 bits, (120 + 31) / 32 = 4 words, so
    // 16 bytes.
    const size_t stride = ((static_cast<size_t>(width) * bpp + 31) / 32) * 4;
    // The offset is tested first so that the subtraction cannot wrap around.
    if (dataOffset > bytes.size() ||
        stride * static_cast<size_t>(height) > bytes.size() - dataOffset)
        return std::nullopt;

    DecodedBitmap out;
    out.width = width;
    out.height = height;
    out.pixels.resize(static_cast<size_t>(width) * static_cast<size_t>(height));
    for (int y = 0; y < height; ++y) {
        // Bottom-up files store the last row first: with height 3, output row 0 comes from file
        // row 2.
        const int fileRow = topDown ? y : height - 1 - y;
        const BYTE* row = bytes.data() + dataOffset + stride * static_cast<size_t>(fileRow);
        for (int x = 0; x < width; ++x) {
            COLORREF c = 0;
            if (bpp <= 8) {
                const size_t bit = static_cast<size_t>(x) * bpp;
                // The leftmost pixel sits in the highest bits. At 4 bits, x = 1 starts at bit 4,
                // so the shift is 0 and the low half of the byte is read.
                const unsigned shift = 8 - bpp - (bit % 8);
                const unsigned index = (row[bit / 8] >> shift) & ((1u << bpp) - 1);
                // An index past the palette reads as black.
                c = index < palette.size() ? palette[index] : 0;
            } else {
                const BYTE* p = row + static_cast<size_t>(x) * (bpp / 8);
                c = RGB(p[2], p[1], p[0]);
            }
            out.pixels[static_cast<size_t>(y) * static_cast<size_t>(width) +
                       static_cast<size_t>(x)] = c;
        }
    }
    return out;
}

}  // namespace qz
