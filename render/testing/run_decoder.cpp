/*
 * Turns a bit stream back into pixels, symbol by symbol: a symbol gives either one pixel coded as
 * differences from its left neighbour, or a run copied from one of five neighbouring positions.
 * DecodeRuns keeps the state, namely two row buffers, a recency list of references and the current
 * symbol table, while the helpers draw their codes from one shared bit reader. A helper that runs
 * out of bits returns false, which ends the decoding with no image.
 */
#include "render/testing/run_decoder.h"

#include <array>
#include <cstring>

namespace rastertest {

namespace {

class Bits {
  public:
    explicit Bits(std::span<const uint8_t> s) : s_(s) {}
    // Takes bits from the most significant end of each byte: the first three bits of 0xA0 give 5.
    // On failure the value is left unset.
    bool Get(uint32_t count, uint32_t* value) {
        uint32_t v = 0;
        for (uint32_t i = 0; i < count; ++i) {
            if (at_ >= s_.size() * 8) return false;
            v = (v << 1) | ((s_[at_ / 8] >> (7 - at_ % 8)) & 1);
            ++at_;
        }
        *value = v;
        return true;
    }
    bool Bit(uint32_t* b) { return Get(1, b); }

  private:
    std::span<const uint8_t> s_;
    size_t at_ = 0;
};

// The table only swaps the meanings of the two shortest codes: 0 and 10 are symbols 1 and 0 in
// table 0, and 0 and 1 in table 1. Longer codes are shared, so 11110 is symbol 5 in both.
bool Symbol(Bits& in, int table, int* symbol) {
    uint32_t b = 0;
    if (!in.Bit(&b)) return false;
    if (b == 0) return *symbol = table == 0 ? 1 : 0, true;
    if (!in.Bit(&b)) return false;
    if (b == 0) return *symbol = table == 0 ? 0 : 1, true;
    if (!in.Bit(&b)) return false;
    if (b == 0) return *symbol = 2, true;
    uint32_t two = 0;
    if (!in.Get(2, &two)) return false;
    *symbol = 3 + static_cast<int>(two);
    return true;
}

bool Length(Bits& in, uint32_t* n) {
    uint32_t p = 0, extra = 0;
    if (!in.Get(2, &p)) return false;
    if (p == 0) return *n = 1, true;
    if (p == 1) {
        uint32_t b = 0;
        if (!in.Bit(&b)) return false;
        return *n = 2 + b, true;
    }
    uint32_t b = 0;
    if (!in.Bit(&b)) return false;
    const uint32_t head = p << 1 | b;  // 100, 101, 110, 111
    if (head == 0b100) return in.Get(1, &extra) && (*n = 4 + extra, true);
    if (head == 0b101) return in.Get(2, &extra) && (*n = 6 + extra, true);
    if (head == 0b110) return in.Get(4, &extra) && (*n = 10 + extra, true);
    uint32_t tail = 0;
    if (!in.Get(3, &tail)) return false;
    // First length and number of extra bits; each range starts where the one before ends, and the
    // last reaches 674 + 16383 = 17057.
    static constexpr std::array<std::array<uint32_t, 2>, 8> kLong = {
        {{26, 3}, {34, 3}, {42, 3}, {50, 4}, {66, 5}, {98, 6}, {162, 9}, {674, 14}}};
    if (!in.Get(kLong[tail][1], &extra)) return false;
    *n = kLong[tail][0] + extra;
    return true;
}

// The sign comes before the extra bits: 100, 1, 10 reads as base 4 plus 2, negated, so -6.
bool Difference(Bits& in, int* d) {
    uint32_t head = 0, sign = 0, extra = 0;
    if (!in.Get(3, &head)) return false;
    if (head == 0) return *d = 0, true;
    if (head == 1) return *d = 1, true;
    if (head == 2) return *d = -1, true;
    int base = 0;
    uint32_t bits = 0;
    if (head == 3)
        base = 2, bits = 1;
    else if (head == 4)
        base = 4, bits = 2;
    else if (head == 5)
        base = 8, bits = 3;
    else if (head == 6)
        base = 16, bits = 5;
    else {
        uint32_t b = 0;
        if (!in.Bit(&b)) return false;
        base = b == 0 ? 48 : 80;
        bits = b == 0 ? 5 : 6;
    }
    if (!in.Bit(&sign) || !in.Get(bits, &extra)) return false;
    const int magnitude = base + static_cast<int>(extra);
    *d = sign ? -magnitude : magnitude;
    return true;
}

}  // namespace

std::optional<std::vector<uint8_t>> DecodeRuns(std::span<const uint8_t> stream, uint32_t width,
                                               uint32_t rows, int bitsPerPixel) {
    if ((bitsPerPixel != 8 && bitsPerPixel != 24) || width == 0) return std::nullopt;
    const uint32_t bpp = bitsPerPixel == 8 ? 1 : 3;
    const uint8_t guard = bitsPerPixel == 8 ? 0 : 0xFF;
    const int64_t lead = 16, tail = 16;
    // Pixels as 32-bit values; the guard pixel is G in every byte.
    const uint32_t guardPixel = bpp == 1 ? guard : 0xFFFFFFFFu;
    std::vector<uint32_t> buf[2];
    // Sixteen guard pixels on each side cover the furthest reads, x - 8 and x + 2, and the
    // untouched second buffer serves as the row above the first.
    for (auto& b : buf) b.assign(static_cast<size_t>(lead + width + tail), guardPixel);
    int cur = 0;
    auto at = [&](int row, int64_t x) -> uint32_t& {
        return buf[row][static_cast<size_t>(lead + x)];
    };
    std::vector<uint8_t> image;
    image.reserve(static_cast<size_t>(width) * rows * bpp);
    uint32_t x = 0, y = 0;
    std::array<int, 5> refs = {0, 2, 1, 3, 4};
    int table = 0;
    bool afterRun = false;
    auto put = [&](uint32_t pixel) {
        at(cur, x) = pixel;
        for (uint32_t i = 0; i < bpp; ++i) image.push_back(static_cast<uint8_t>(pixel >> (8 * i)));
        if (++x == width) {
            x = 0;
            ++y;
            // The buffer is reused without clearing: the current row is only read left of x, where
            // it is already rewritten.
            cur = 1 - cur;
        }
    };
    auto reference = [&](int kind) -> uint32_t {
        const int prev = 1 - cur;
        switch (kind) {
            case 0:
                return at(cur, static_cast<int64_t>(x) - 1);
            case 1:
                return at(prev, static_cast<int64_t>(x) - 1);
            case 2:
                return at(prev, x);
            case 3:
                return at(prev, x + 1);
            default:
                return bpp == 1 ? at(cur, static_cast<int64_t>(x) - 8) : at(prev, x + 2);
        }
    };
    Bits in(stream);
    for (;;) {
        int symbol = 0;
        if (!Symbol(in, table, &symbol)) return std::nullopt;
        // Symbol 6 is control: a 0 bit swaps the tables, while 111 ends the stream.
        if (symbol == 6) {
            uint32_t b = 0;
            if (!in.Bit(&b)) return std::nullopt;
            if (b == 0) {
                table = 1 - table;
                continue;
            }
            uint32_t two = 0;
            if (!in.Get(2, &two) || two != 3) return std::nullopt;
            break;
        }
        if (y >= rows) return std::nullopt;
        if (symbol == 0) {
            const uint32_t left = at(cur, static_cast<int64_t>(x) - 1);
            uint32_t pixel = bpp == 1 ? 0 : 0xFF000000u;
            for (uint32_t i = 0; i < bpp; ++i) {
                int d = 0;
                if (!Difference(in, &d)) return std::nullopt;
                // The sum wraps within the byte: 2 with a difference of -3 gives 255.
                const uint32_t byte = ((left >> (8 * i)) + static_cast<uint32_t>(d)) & 0xFF;
                pixel |= byte << (8 * i);
            }
            put(pixel);
            afterRun = false;
            continue;
        }
        // Right after a run the front reference is left out, so symbol 1 names the second entry,
        // and symbol 5 is invalid.
        const int position = symbol + (afterRun ? 1 : 0);
        if (position > 5) return std::nullopt;
        uint32_t n = 0;
        if (!Length(in, &n)) return std::nullopt;
        const int kind = refs[position - 1];
        for (uint32_t i = 0; i < n; ++i) {
            if (y >= rows) return std::nullopt;
            // The reference is read afresh for each pixel, so a run can cross row ends and copy
            // pixels it has just written.
            put(reference(kind));
        }
        // Moves the used reference to the front: position 3 of {0, 2, 1, 3, 4} gives {1, 0, 2, 3,
        // 4}.
        for (int i = position - 1; i > 0; --i) refs[i] = refs[i - 1];
        refs[0] = kind;
        // A run of the maximum length may be continued by the same reference, so the front entry
        // stays selectable after it.
        afterRun = n % 17057 != 0;
    }
    if (y != rows || x != 0) return std::nullopt;
    return image;
}

}  // namespace rastertest
