/*
 * Builds a complete uncompressed BMP image in memory as a string of bytes. MakeBmp works out the
 * row stride and the pixel offset first, because the headers that carry them come before the data,
 * then appends headers, palette and rows strictly in file order. Integers go through Put, lowest
 * byte first. Pixels or indices missing from the spec count as 0.
 */
#include "testing/bmp_file.h"

#include <cstdlib>

namespace qztest {
namespace {

void Put(std::string& out, uint32_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) out += static_cast<char>((value >> (8 * i)) & 0xFF);
}

}  // namespace

std::string MakeBmp(const BmpSpec& spec) {
    const int rows = std::abs(spec.height);
    // Rounds the row's bits up to whole 32-bit words: width 3 at 24 bits is 72 bits, (72 + 31) /
    // 32 = 3 words, so 12 bytes.
    const size_t stride = ((static_cast<size_t>(spec.width) * spec.bitCount + 31) / 32) * 4;
    const size_t paletteBytes = spec.palette.size() * 4;
    const size_t offset = 14 + spec.headerSize + paletteBytes;
    std::string out;
    out += "BM";
    Put(out, static_cast<uint32_t>(offset + stride * rows), 4);
    Put(out, 0, 4);
    Put(out, static_cast<uint32_t>(offset), 4);
    Put(out, spec.headerSize, 4);
    Put(out, static_cast<uint32_t>(spec.width), 4);
    Put(out, static_cast<uint32_t>(spec.height), 4);
    Put(out, 1, 2);
    Put(out, static_cast<uint32_t>(spec.bitCount), 2);
    Put(out, 0, 4);  // BI_RGB
    Put(out, static_cast<uint32_t>(stride * rows), 4);
    Put(out, static_cast<uint32_t>(spec.xPelsPerMeter), 4);
    Put(out, static_cast<uint32_t>(spec.yPelsPerMeter), 4);
    Put(out, spec.colorsUsed ? spec.colorsUsed : static_cast<uint32_t>(spec.palette.size()), 4);
    Put(out, 0, 4);
    // The fields from the header size on fill 40 bytes; a longer header is made up with zeros. The
    // subtraction is unsigned, so headerSize must be at least 40.
    out.append(spec.headerSize - 40, '\0');
    for (DWORD c : spec.palette) {
        out += static_cast<char>((c >> 16) & 0xFF);  // blue, green, red, 0
        out += static_cast<char>((c >> 8) & 0xFF);
        out += static_cast<char>(c & 0xFF);
        out += '\0';
    }
    // Rows in file order: the bottom row first unless top-down.
    for (int r = 0; r < rows; ++r) {
        const int y = spec.height > 0 ? rows - 1 - r : r;
        std::string row(stride, '\0');
        for (int x = 0; x < spec.width; ++x) {
            const size_t at =
                static_cast<size_t>(y) * static_cast<size_t>(spec.width) + static_cast<size_t>(x);
            if (spec.bitCount >= 24) {
                const DWORD c = at < spec.pixels.size() ? spec.pixels[at] : 0;
                const size_t p = static_cast<size_t>(x) * (spec.bitCount / 8);
                row[p] = static_cast<char>((c >> 16) & 0xFF);
                row[p + 1] = static_cast<char>((c >> 8) & 0xFF);
                row[p + 2] = static_cast<char>(c & 0xFF);
            } else {
                const unsigned index = at < spec.indices.size() ? spec.indices[at] : 0;
                const size_t bit = static_cast<size_t>(x) * spec.bitCount;
                // Packs from the high bit down: at 4 bits, x = 1 gives bit 4 and a shift of 8 - 4
                // - 4 = 0, the low half of byte 0. The mask keeps a too large index out of its
                // neighbours.
                row[bit / 8] = static_cast<char>(
                    static_cast<unsigned char>(row[bit / 8]) |
                    ((index & ((1u << spec.bitCount) - 1)) << (8 - spec.bitCount - bit % 8)));
            }
        }
        out += row;
    }
    return out;
}

}  // namespace qztest
