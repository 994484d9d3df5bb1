/*
 * Turns image rows into a bit stream of literals and runs, where a run repeats one of five
 * neighbouring reference pixels. Each row is copied into one of two buffers that swap roles, so
 * the row above stays at hand. At each pixel the longest run wins, and one that reaches the row
 * end is held back and continued in the next row. Bits short of a byte also carry over between
 * calls, so the output pieces must be joined in call order and closed by the finishing call.
 */
#include "render/raster/run_coder.h"

#include <cstring>
#include <new>

namespace {

// Room for references outside the row: 8 bytes left for the 8-bit pixel at x - 8, and 8 bytes
// right for the 24-bit pixel at x + 2 from the last column.
constexpr uint32_t kLeadGuard = 8;
constexpr uint32_t kTailGuard = 12;

void PutBits(RUN_BIT_WRITER& w, uint32_t value, uint32_t count) {
    for (uint32_t i = count; i-- > 0;) {
        w.accumulator = (w.accumulator << 1) | ((value >> i) & 1);
        if (++w.pendingBits == 8) {
            if (w.written >= w.capacity) {
                // Bytes that don't fit are dropped while coding goes on; the callers check the
                // flag once at the end.
                w.overflow = true;
            } else {
                w.output[w.written++] = static_cast<uint8_t>(w.accumulator);
            }
            w.accumulator = 0;
            w.pendingBits = 0;
        }
    }
}

// Symbols 0-6 in the current table.
void PutSymbol(RUN_BIT_WRITER& w, int symbol) {
    // The tables differ only in which of symbols 0 and 1 gets the one-bit code: symbol 1 in table
    // 0, the literal in table 1.
    switch (symbol) {
        case 0:
            w.table == 0 ? PutBits(w, 0b10, 2) : PutBits(w, 0b0, 1);
            break;
        case 1:
            w.table == 0 ? PutBits(w, 0b0, 1) : PutBits(w, 0b10, 2);
            break;
        case 2:
            PutBits(w, 0b110, 3);
            break;
        case 3:
            PutBits(w, 0b11100, 5);
            break;
        case 4:
            PutBits(w, 0b11101, 5);
            break;
        case 5:
            PutBits(w, 0b11110, 5);
            break;
        default:
            PutBits(w, 0b11111, 5);
            break;
    }
}

// Needs n from 1 to RUN_CHUNK. Each class writes a prefix, then the offset from its smallest
// length: 20 gives 110 and 10 in four bits. The last class ends at 674 + 16383 = 17057.
void PutRunLength(RUN_BIT_WRITER& w, uint32_t n) {
    if (n == 1)
        PutBits(w, 0b00, 2);
    else if (n == 2)
        PutBits(w, 0b010, 3);
    else if (n == 3)
        PutBits(w, 0b011, 3);
    else if (n <= 5)
        PutBits(w, 0b100, 3), PutBits(w, n - 4, 1);
    else if (n <= 9)
        PutBits(w, 0b101, 3), PutBits(w, n - 6, 2);
    else if (n <= 25)
        PutBits(w, 0b110, 3), PutBits(w, n - 10, 4);
    else if (n <= 33)
        PutBits(w, 0b111000, 6), PutBits(w, n - 26, 3);
    else if (n <= 41)
        PutBits(w, 0b111001, 6), PutBits(w, n - 34, 3);
    else if (n <= 49)
        PutBits(w, 0b111010, 6), PutBits(w, n - 42, 3);
    else if (n <= 65)
        PutBits(w, 0b111011, 6), PutBits(w, n - 50, 4);
    else if (n <= 97)
        PutBits(w, 0b111100, 6), PutBits(w, n - 66, 5);
    else if (n <= 161)
        PutBits(w, 0b111101, 6), PutBits(w, n - 98, 6);
    else if (n <= 673)
        PutBits(w, 0b111110, 6), PutBits(w, n - 162, 9);
    else
        PutBits(w, 0b111111, 6), PutBits(w, n - 674, 14);
}

void PutDifference(RUN_BIT_WRITER& w, int d) {
    int magnitude = d < 0 ? -d : d;
    bool negative = d < 0;
    // Differences count modulo 256, so the shorter way round is coded: -255 becomes +1 and takes
    // three bits.
    if (magnitude > 128) {
        magnitude = 256 - magnitude;
        negative = !negative;
    }
    const uint32_t sign = negative ? 1 : 0;
    if (magnitude == 0) {
        PutBits(w, 0b000, 3);
    } else if (magnitude == 1) {
        PutBits(w, negative ? 0b010 : 0b001, 3);
    } else if (magnitude <= 3) {
        PutBits(w, 0b011, 3), PutBits(w, sign, 1), PutBits(w, magnitude - 2, 1);
    } else if (magnitude <= 7) {
        PutBits(w, 0b100, 3), PutBits(w, sign, 1), PutBits(w, magnitude - 4, 2);
    } else if (magnitude <= 15) {
        PutBits(w, 0b101, 3), PutBits(w, sign, 1), PutBits(w, magnitude - 8, 3);
    } else if (magnitude <= 47) {
        PutBits(w, 0b110, 3), PutBits(w, sign, 1), PutBits(w, magnitude - 16, 5);
    } else if (magnitude <= 79) {
        PutBits(w, 0b1110, 4), PutBits(w, sign, 1), PutBits(w, magnitude - 48, 5);
    } else {
        PutBits(w, 0b1111, 4), PutBits(w, sign, 1), PutBits(w, magnitude - 80, 6);
    }
}

// x is signed because references reach left of the row: x = -1 with 4-byte slots lands on byte 4
// of the lead guard.
const uint8_t* Pixel(const RUN_ENCODER& e, int row, int64_t x) {
    return e.rows[row].data() + kLeadGuard + x * static_cast<int64_t>(e.slot);
}

bool Same(const RUN_ENCODER& e, const uint8_t* a, const uint8_t* b) {
    return e.slot == 1 ? *a == *b : std::memcmp(a, b, 4) == 0;
}

// The reference pixel of `kind` for pixel x of the current row.
const uint8_t* Reference(const RUN_ENCODER& e, int kind, int64_t x) {
    const int cur = e.current, prev = 1 - e.current;
    switch (kind) {
        case 0:
            return Pixel(e, cur, x - 1);
        case 1:
            return Pixel(e, prev, x - 1);
        case 2:
            return Pixel(e, prev, x);
        case 3:
            return Pixel(e, prev, x + 1);
        default:
            return e.slot == 1 ? Pixel(e, cur, x - 8) : Pixel(e, prev, x + 2);
    }
}

// Pixels from x on that repeat the reference of `kind`; no run passes the row end.
uint32_t RunLength(const RUN_ENCODER& e, int kind, uint32_t x) {
    // The reference moves along with the pixel, so kind 0 tests each pixel against its left
    // neighbour and kind 2 against the one above.
    uint32_t n = 0;
    while (x + n < e.width && Same(e, Pixel(e, e.current, x + n), Reference(e, kind, x + n))) ++n;
    return n;
}

struct RowBalance {
    int value = 0;
};

void CodeRun(RUN_ENCODER& e, int position, uint32_t length, RowBalance& balance) {
    // A run ends where its reference stops matching, and that reference is now at the front, so
    // position 1 can't come next. The symbols shift down by one: position 2 is sent as symbol 1.
    int symbol = position - (e.afterRun ? 1 : 0);
    uint32_t left = length;
    bool first = true;
    while (left > 0) {
        const uint32_t chunk = left > RUN_CHUNK ? RUN_CHUNK : left;
        if (!first) symbol = 1;  // the reference is now first and the chunk was whole
        PutSymbol(e.bits, symbol);
        PutRunLength(e.bits, chunk);
        if (symbol == 1) ++balance.value;
        left -= chunk;
        first = false;
    }
    // Move to front.
    const uint8_t kind = e.references[position - 1];
    // Position 3 of {0, 2, 1, 3, 4} gives {1, 0, 2, 3, 4}.
    for (int i = position - 1; i > 0; --i) e.references[i] = e.references[i - 1];
    e.references[0] = kind;
    // After a whole last chunk the run might still go on, so symbol 1 must keep meaning position 1
    // and no shift applies.
    e.afterRun = length % RUN_CHUNK != 0;
}

void CodeLiteral(RUN_ENCODER& e, uint32_t x, RowBalance& balance) {
    PutSymbol(e.bits, 0);
    const uint8_t* p = Pixel(e, e.current, x);
    const uint8_t* left = Pixel(e, e.current, static_cast<int64_t>(x) - 1);
    // At x = 0 the left pixel is the guard. The fourth byte of a 24-bit slot is never coded.
    for (uint32_t i = 0; i < e.bytesPerPixel; ++i) PutDifference(e.bits, p[i] - left[i]);
    --balance.value;
    e.afterRun = false;
}

// Leaves the pending bits, accumulator and table alone, since they carry over from the previous
// output piece. A null output gets no capacity, so the first full byte overflows.
void Bind(RUN_BIT_WRITER& w, uint8_t* output, uint32_t capacity) {
    w.output = output;
    w.capacity = output ? capacity : 0;
    w.written = 0;
    w.overflow = false;
}

}  // namespace

RUN_ENCODER* RunEncoderCreate(uint32_t width, uint32_t rows, int bitsPerPixel) {
    if ((bitsPerPixel != 8 && bitsPerPixel != 24) || width == 0) return nullptr;
    const uint32_t slot = bitsPerPixel == 8 ? 1 : 4;
    // The 20 is both guards together, which makes 65515 the widest 8-bit row.
    if (static_cast<uint64_t>(width) * slot + 20 > 65535) return nullptr;
    auto* e = new (std::nothrow) RUN_ENCODER;
    if (!e) return nullptr;
    e->rowLimit = rows;
    e->width = width;
    e->slot = slot;
    e->bytesPerPixel = bitsPerPixel == 8 ? 1 : 3;
    e->rowBytes = width * slot;
    e->guard = bitsPerPixel == 8 ? 0 : 0xFF;
    try {
        // Filling the whole buffers gives the first row a row above made of guard pixels.
        for (auto& r : e->rows) r.assign(kLeadGuard + e->rowBytes + kTailGuard, e->guard);
    } catch (const std::bad_alloc&) {
        delete e;
        return nullptr;
    }
    return e;
}

int RunEncoderEncodeRow(RUN_ENCODER* e, const uint8_t* row, uint8_t* output, uint32_t capacity) {
    if (!e || !row || e->status != 1) return -1;
    if (e->rowsCoded >= e->rowLimit) {
        e->status = 0;
        return -1;
    }
    Bind(e->bits, output, capacity);
    e->current = 1 - e->current;
    uint8_t* cur = e->rows[e->current].data() + kLeadGuard;
    for (uint32_t x = 0; x < e->width; ++x) {
        std::memcpy(cur + x * e->slot, row + x * e->bytesPerPixel, e->bytesPerPixel);
        // Pixels are compared as four bytes, so the spare one must be the same everywhere, guards
        // included.
        if (e->slot == 4) cur[x * 4 + 3] = e->guard;
    }
    RowBalance balance;
    uint32_t x = 0;
    // The held run is coded only once it breaks. If the whole row continues it, nothing is written
    // for it and it stays held.
    if (e->pendingPosition != 0) {
        const uint32_t n = RunLength(*e, e->references[e->pendingPosition - 1], 0);
        e->pendingRun += n;
        x = n;
        if (n < e->width) {
            CodeRun(*e, e->pendingPosition, e->pendingRun, balance);
            e->pendingPosition = 0;
            e->pendingRun = 0;
        }
    }
    while (x < e->width) {
        uint32_t best = 0;
        int position = 0;
        for (int p = 1; p <= 5; ++p) {
            const uint32_t n = RunLength(*e, e->references[p - 1], x);
            // Strictly greater, so on a tie the earlier position wins.
            if (n > best) best = n, position = p;
        }
        if (best == 0) {
            CodeLiteral(*e, x, balance);
            ++x;
        } else if (x + best == e->width) {
            e->pendingPosition = position;
            e->pendingRun = best;
            x += best;
        } else {
            CodeRun(*e, position, best, balance);
            x += best;
        }
    }
    // Nine literals and no symbol 1 give -9 and leave table 0. The balance starts afresh with each
    // row, and between -7 and 7 the table stays.
    if ((balance.value < -7 && e->bits.table == 0) || (balance.value > 7 && e->bits.table == 1)) {
        PutSymbol(e->bits, 6);
        PutBits(e->bits, 0, 1);
        e->bits.table = 1 - e->bits.table;
    }
    ++e->rowsCoded;
    if (e->bits.overflow) {
        e->status = -4;
        return -4;
    }
    return static_cast<int>(e->bits.written);
}

int RunEncoderFinish(RUN_ENCODER* e, uint8_t* output, uint32_t capacity) {
    if (!e) return -1;
    int result = -1;
    // An encoder stopped by too many rows can still be finished; one that overflowed can't, as its
    // stream has lost bytes.
    if (e->status != -4) {
        Bind(e->bits, output, capacity);
        RowBalance balance;
        if (e->pendingPosition != 0) CodeRun(*e, e->pendingPosition, e->pendingRun, balance);
        PutSymbol(e->bits, 6);
        // The end code is followed by 1-bits up to a full byte, since only full bytes reach the
        // output.
        PutBits(e->bits, 0b111, 3);
        while (e->bits.pendingBits != 0) PutBits(e->bits, 1, 1);
        if (!e->bits.overflow) result = static_cast<int>(e->bits.written);
    }
    delete e;
    return result;
}
