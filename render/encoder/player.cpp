// The stored page player: a table-driven dispatch from the two command
// letters to a handler that decodes the operands and calls the library.
#include "render/encoder/player.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <vector>

#include "render/encoder/encoder.h"
#include "render/encoder/rxlib.h"
#include "render/encoder/store.h"

namespace {

using Handler = int (*)(PDL_ENCODER*, STORE_READER*);

// Diagnostics of rejected commands; nobody reads them.
void RejectedHook(const char*, const char*) {}

float AsFloat(uint32_t bits) {
    float f;
    std::memcpy(&f, &bits, 4);
    return f;
}

// The next n bytes where the reader's window holds them, taken; else null
// and nothing taken (the store's reader then reads them, refilling the
// window or failing where the run ends first).
[[gnu::always_inline]] inline const uint8_t* Held(STORE_READER* r, uint32_t n) {
    if (r->available - r->consumed < n) return nullptr;
    const uint8_t* p = r->data + r->consumed;
    r->consumed += n;
    return p;
}
uint16_t Be16(const uint8_t* p) {
    return static_cast<uint16_t>(p[0] << 8 | p[1]);
}
uint32_t Be32(const uint8_t* p) {
    return static_cast<uint32_t>(p[0]) << 24 | static_cast<uint32_t>(p[1]) << 16 |
           static_cast<uint32_t>(p[2]) << 8 | p[3];
}

// Operand readers returning false on failure (the reader keeps the reason).
[[gnu::always_inline]] inline bool U8(STORE_READER* r, uint8_t& v) {
    if (const uint8_t* p = Held(r, 1)) {
        v = p[0];
        return true;
    }
    return ReadU8(r, &v) == 0;
}
[[gnu::always_inline]] inline bool U16(STORE_READER* r, uint16_t& v) {
    if (const uint8_t* p = Held(r, 2)) {
        v = Be16(p);
        return true;
    }
    return ReadU16(r, &v) == 0;
}
[[gnu::always_inline]] inline bool I16(STORE_READER* r, int16_t& v) {
    uint16_t u;
    if (!U16(r, u)) return false;
    v = static_cast<int16_t>(u);
    return true;
}
[[gnu::always_inline]] inline bool U32(STORE_READER* r, uint32_t& v) {
    if (const uint8_t* p = Held(r, 4)) {
        v = Be32(p);
        return true;
    }
    return ReadU32(r, &v) == 0;
}
[[gnu::always_inline]] inline bool F32(STORE_READER* r, float& v) {
    uint32_t u;
    if (!U32(r, u)) return false;
    v = AsFloat(u);
    return true;
}
bool Floats(STORE_READER* r, float* out, size_t n) {
    if (const uint8_t* p = n <= 0x3FFFFFFF ? Held(r, static_cast<uint32_t>(4 * n)) : nullptr) {
        for (size_t i = 0; i < n; ++i) out[i] = AsFloat(Be32(p + 4 * i));
        return true;
    }
    for (size_t i = 0; i < n; ++i)
        if (!F32(r, out[i])) return false;
    return true;
}
// A colour operand by its kind; false for a kind other than 3 or 4.
bool Colour(STORE_READER* r, uint8_t kind, uint32_t& v) {
    if (kind == 3) {
        uint8_t g;
        if (!U8(r, g)) return false;
        v = g * 0x010101u;
        return true;
    }
    if (kind != 4) return false;
    if (const uint8_t* p = Held(r, 3)) {
        v = static_cast<uint32_t>(p[0]) << 16 | static_cast<uint32_t>(p[1]) << 8 | p[2];
        return true;
    }
    return ReadRgb24(r, &v) == 0;
}
// True when n more bytes can be in the run; guards every length read from the page.
bool Fits(STORE_READER* r, uint64_t n) {
    if (n <= ReaderRemaining(r)) return true;
    r->error = -2;  // the command would run past its run
    return false;
}
bool Skip(STORE_READER* r, uint64_t n) {
    if (!Fits(r, n)) return false;
    if (n <= r->available - r->consumed) {
        SkipReaderBytes(r, static_cast<uint32_t>(n));
        return true;
    }
    uint8_t scratch[256];
    while (n) {
        const uint32_t piece = n > sizeof scratch ? sizeof scratch : static_cast<uint32_t>(n);
        if (ReadBytes(r, scratch, piece) < 0) return false;
        n -= piece;
    }
    return true;
}

// Counted block for operand arrays, freed when the handler returns.
class Block {
  public:
    Block(PDL_ENCODER* e, size_t bytes) : e_(e), p_(EncoderAlloc(e, bytes)) {}
    ~Block() { EncoderFree(e_, p_); }
    Block(const Block&) = delete;
    Block& operator=(const Block&) = delete;
    template <typename T>
    T* As() {
        return static_cast<T*>(p_);
    }
    bool Ok() const { return p_ != nullptr; }

  private:
    PDL_ENCODER* e_;
    void* p_;
};

int Result(int call) {
    return call == 0 ? 0 : -1;
}

// ---- A ----

int AB(PDL_ENCODER* e, STORE_READER* r) {
    int16_t v[4];
    for (int16_t& x : v)
        if (!I16(r, x)) return -1;
    return Result(RxSetRectangleClip(e, v[0], v[1], v[2], v[3]));
}
int AC(PDL_ENCODER* e, STORE_READER*) {
    return Result(RxClipPath(e));
}
int AD(PDL_ENCODER* e, STORE_READER* r) {
    uint16_t v;
    return U16(r, v) ? Result(RxSetLineWidth(e, v)) : -1;
}
template <int (*F)(PDL_ENCODER*, uint8_t)>
int ByteOp(PDL_ENCODER* e, STORE_READER* r) {
    uint8_t v;
    return U8(r, v) ? Result(F(e, v)) : -1;
}
int AG(PDL_ENCODER* e, STORE_READER* r) {
    uint8_t v;
    return U8(r, v) ? Result(RxSetMiterLimit(e, v)) : -1;
}
template <bool Floating>
int LineType(PDL_ENCODER* e, STORE_READER* r) {
    uint8_t type;
    if (!U8(r, type)) return -1;
    if (type != 6) return Result(RxSetLineType(e, type, 0.0f, 0, nullptr));
    float offset;
    uint8_t count;
    if (Floating) {
        if (!F32(r, offset)) return -1;
    } else {
        uint16_t o;
        if (!U16(r, o)) return -1;
        offset = o;
    }
    if (!U8(r, count)) return -1;
    float dashes[255];
    for (int i = 0; i < count; ++i) {
        if (Floating) {
            if (!F32(r, dashes[i])) return -1;
        } else {
            uint16_t d;
            if (!U16(r, d)) return -1;
            dashes[i] = d;
        }
    }
    return Result(RxSetLineType(e, type, offset, count, count ? dashes : nullptr));
}
int AL(PDL_ENCODER* e, STORE_READER* r) {
    uint8_t kind;
    uint32_t value;
    if (!U8(r, kind) || !U32(r, value)) return -1;
    return Result(RxSetRopMode(e, kind, value));
}
int AM(PDL_ENCODER* e, STORE_READER* r) {
    uint8_t slot, kind;
    uint32_t colour;
    if (!U8(r, slot) || !U8(r, kind) || !Colour(r, kind, colour)) return -1;
    return Result(RxSetSolidColor(e, slot, kind, colour));
}
bool Origin(STORE_READER* r, bool floating, int32_t& x, int32_t& y) {
    if (floating) {
        float fx, fy;
        if (!F32(r, fx) || !F32(r, fy)) return false;
        x = TruncateToInt(fx);
        y = TruncateToInt(fy);
        return true;
    }
    int16_t ix, iy;
    if (!I16(r, ix) || !I16(r, iy)) return false;
    x = ix;
    y = iy;
    return true;
}
bool Background(STORE_READER* r, PDL_BACKGROUND& bg) {
    uint32_t colour;
    if (!U8(r, bg.mode) || !U8(r, bg.kind) || !Colour(r, bg.kind, colour)) return false;
    bg.colour = colour;
    return true;
}
template <bool Floating>
int Hatch(PDL_ENCODER* e, STORE_READER* r) {
    int32_t x, y;
    uint8_t slot, kind, hatch;
    uint32_t colour;
    PDL_BACKGROUND bg;
    if (!Origin(r, Floating, x, y) || !U8(r, slot) || !U8(r, kind) || !Colour(r, kind, colour) ||
        !U8(r, hatch) || !Background(r, bg))
        return -1;
    return Result(RxSetHatchPattern(e, x, y, slot, kind, colour, hatch, bg));
}
template <bool Floating>
int Mask(PDL_ENCODER* e, STORE_READER* r) {
    int32_t x, y;
    uint8_t slot, kind, one;
    uint16_t width, height;
    uint32_t colour;
    if (!Origin(r, Floating, x, y) || !U8(r, slot) || !U8(r, kind) || !Colour(r, kind, colour) ||
        !U8(r, one) || !U16(r, width) || !U16(r, height))
        return -1;
    const size_t bytes = static_cast<size_t>(height) * ((width + 7u) / 8u);
    if (!Fits(r, bytes)) return -1;
    Block mask(e, bytes);
    if (bytes && (!mask.Ok() || ReadBytes(r, mask.As<uint8_t>(), static_cast<uint32_t>(bytes)) < 0))
        return -1;
    PDL_BACKGROUND bg;
    if (!Background(r, bg)) return -1;
    e->background.mode = bg.mode;
    e->background.kind = bg.kind;
    e->background.colour = bg.colour;
    return Result(
        RxSetMaskPattern(e, x, y, slot, kind, colour, width, height, mask.As<uint8_t>(), bg));
}
int AP(PDL_ENCODER* e, STORE_READER* r) {
    int16_t x, y;
    uint8_t slot, kind, bits, flag;
    uint16_t width, height;
    uint32_t length;
    if (!I16(r, x) || !I16(r, y) || !U8(r, slot) || !U8(r, kind) || !U8(r, bits) ||
        !U16(r, width) || !U16(r, height) || !U8(r, flag) || !U32(r, length) || !Fits(r, length))
        return -1;
    Block data(e, length);
    if (length && (!data.Ok() || ReadBytes(r, data.As<uint8_t>(), length) < 0)) return -1;
    return Result(RxSetRasterPattern(e, x, y, slot, kind, bits, width, height, flag, length,
                                     data.As<uint8_t>()));
}
int AR(PDL_ENCODER* e, STORE_READER*) {
    return Result(RxInitClip(e));
}
int Aa(PDL_ENCODER* e, STORE_READER* r) {
    float m[6];
    return Floats(r, m, 6) ? Result(RxSetAxis(e, m)) : -1;
}
int Ab(PDL_ENCODER* e, STORE_READER* r) {
    float v[4];
    if (!Floats(r, v, 4)) return -1;
    return Result(RxSetRectangleClip(e, TruncateToInt(v[0]), TruncateToInt(v[1]),
                                     TruncateToInt(v[2]), TruncateToInt(v[3])));
}
int Ad(PDL_ENCODER* e, STORE_READER* r) {
    float v;
    return F32(r, v) ? Result(RxSetLineWidth(e, v)) : -1;
}
int Ag(PDL_ENCODER* e, STORE_READER* r) {
    float v;
    return F32(r, v) ? Result(RxSetMiterLimit(e, v)) : -1;
}

// ---- B ----

int BA(PDL_ENCODER* e, STORE_READER*) {
    return Result(RxInitPath(e));
}
int BB(PDL_ENCODER* e, STORE_READER* r) {
    int16_t x, y;
    if (!I16(r, x) || !I16(r, y)) return -1;
    return Result(RxMovePoint(e, x, y));
}
int BC(PDL_ENCODER* e, STORE_READER*) {
    return Result(RxClosePath(e));
}
int BD(PDL_ENCODER* e, STORE_READER*) {
    return Result(RxDrawPath(e));
}
int BP(PDL_ENCODER* e, STORE_READER* r) {
    uint16_t n;
    if (!U16(r, n) || !Fits(r, 4ull * n)) return -1;
    Block pts(e, 8ull * n);
    if (n && !pts.Ok()) return -1;
    for (size_t i = 0; i < 2u * n; ++i) {
        int16_t v;
        if (!I16(r, v)) return -1;
        pts.As<float>()[i] = v;
    }
    return Result(RxAddLinePath(e, n, pts.As<float>()));
}
int BV(PDL_ENCODER* e, STORE_READER* r) {
    int16_t a, b;
    if (!I16(r, a) || !I16(r, b)) return -1;
    return Result(RxAddRectanglePath(e, a, b));
}
int Bb(PDL_ENCODER* e, STORE_READER* r) {
    float x, y;
    if (!F32(r, x) || !F32(r, y)) return -1;
    return Result(RxMovePoint(e, x, y));
}
template <RxEntry Entry>
int Shape6(PDL_ENCODER* e, STORE_READER* r) {
    float v[6];
    return Floats(r, v, 6) ? Result(RxShape6(e, Entry, v)) : -1;
}
template <RxEntry Entry>
int Shape5(PDL_ENCODER* e, STORE_READER* r) {
    float v[5];
    return Floats(r, v, 5) ? Result(RxShape5(e, Entry, v)) : -1;
}
// A count and count × per floats, handed to `call`.
template <int (*Call)(PDL_ENCODER*, int32_t, const float*), size_t Per>
int CountedFloats(PDL_ENCODER* e, STORE_READER* r) {
    uint16_t n;
    if (!U16(r, n) || !Fits(r, 4ull * Per * n)) return -1;
    Block pts(e, 4ull * Per * n);
    if (n && !pts.Ok()) return -1;
    if (!Floats(r, pts.As<float>(), Per * n)) return -1;
    return Result(Call(e, n, pts.As<float>()));
}
int Bu(PDL_ENCODER* e, STORE_READER* r) {
    uint16_t n;
    if (!U16(r, n) || !Fits(r, 24ull * n)) return -1;
    Block pts(e, 24ull * n);
    if (n && !pts.Ok()) return -1;
    if (!Floats(r, pts.As<float>(), 6u * n)) return -1;
    // The encoder calls nothing for an empty curve; neither does its replay.
    return n ? Result(RxAddBezierPath(e, n, pts.As<float>())) : 0;
}
int Bv(PDL_ENCODER* e, STORE_READER* r) {
    float a, b;
    if (!F32(r, a) || !F32(r, b)) return -1;
    return Result(RxAddRectanglePath(e, a, b));
}

// ---- C ----

int Spans(PDL_ENCODER*, STORE_READER* r) {
    uint16_t n;
    if (!U16(r, n)) return -1;
    int32_t x = 0, y = 0, length = 0;
    for (uint32_t i = 0; i < n; ++i) {
        int16_t v[3];
        if (ReadVarIntTriple(r, v) < 0) return -1;
        if (i == 0) {
            x = v[0], y = v[1], length = v[2];
        } else {
            x += v[0], y += v[1], length += v[2];
        }
    }
    (void)x, (void)y, (void)length;
    return 0;  // the spans draw nothing
}
int CA(PDL_ENCODER* e, STORE_READER* r) {
    uint16_t n;
    if (!U16(r, n) || !Fits(r, 4ull * (n + 1u))) return -1;
    Block pts(e, 4ull * (n + 1u));
    if (!pts.Ok()) return -1;
    for (size_t i = 0; i < 2u * (n + 1u); ++i)
        if (!I16(r, pts.As<int16_t>()[i])) return -1;
    return Result(RxDrawLine(e, n, pts.As<int16_t>()));
}
int CG(PDL_ENCODER* e, STORE_READER* r) {
    int16_t v[4];
    for (int16_t& x : v)
        if (!I16(r, x)) return -1;
    return Result(RxDrawRectangle(e, v[0], v[1], v[2], v[3]));
}
int Ca(PDL_ENCODER* e, STORE_READER* r) {
    uint16_t n;
    if (!U16(r, n) || !Fits(r, 8ull * (n + 1u))) return -1;
    Block pts(e, 8ull * (n + 1u));
    if (!pts.Ok() || !Floats(r, pts.As<float>(), 2u * (n + 1u))) return -1;
    return Result(RxDrawLine(e, n, pts.As<float>()));
}
int Cf(PDL_ENCODER* e, STORE_READER* r) {
    uint16_t n;
    float x, y;
    if (!U16(r, n) || !F32(r, x) || !F32(r, y) || !Fits(r, 24ull * n)) return -1;
    Block pts(e, 24ull * n);
    if (n && !pts.Ok()) return -1;
    if (!Floats(r, pts.As<float>(), 6u * n)) return -1;
    return Result(RxDrawBezier(e, n, x, y, pts.As<float>()));
}
int Cg(PDL_ENCODER* e, STORE_READER* r) {
    float v[4];
    return Floats(r, v, 4) ? Result(RxDrawRectangle(e, v[0], v[1], v[2], v[3])) : -1;
}
// Reads `count` image bytes and hands them to the pending image.
int ImageBytes(PDL_ENCODER* e, STORE_READER* r, uint32_t count) {
    if (count == 0) return 0;
    Block data(e, count);
    if (!data.Ok() || ReadBytes(r, data.As<uint8_t>(), count) < 0) return -1;
    return Result(RxImageData(e, data.As<uint8_t>(), count));
}
int Cp(PDL_ENCODER* e, STORE_READER* r) {
    PDL_MASK_RECORD m;
    if (!F32(r, m.x) || !F32(r, m.y) || !U16(r, m.width) || !U16(r, m.height) || !U8(r, m.flag) ||
        !Floats(r, m.transform, 6) || !U32(r, m.dataLength) || !Fits(r, m.dataLength))
        return -1;
    if (RxBeginImageMask(e, m) != 0) return -1;
    return ImageBytes(e, r, m.dataLength);
}
int Cq(PDL_ENCODER* e, STORE_READER* r) {
    PDL_IMAGE_RECORD m;
    if (!Floats(r, m.placement, 8) || !U16(r, m.width) || !U16(r, m.height) || !U8(r, m.prefixFlag))
        return -1;
    if (m.prefixFlag == 2 && (!U8(r, m.prefixKind) || !U32(r, m.prefixLength))) return -1;
    if (!U8(r, m.tailFlag)) return -1;
    std::vector<uint8_t> palette;
    if (m.tailFlag == 2) {
        if (!U8(r, m.colourFormat)) return -1;
        if (m.colourFormat >= 8 && m.colourFormat <= 11) {
            if (!U8(r, m.paletteKind) || !U16(r, m.paletteEntries) || !U16(r, m.paletteLength))
                return -1;
            palette.resize(m.paletteLength);
            if (m.paletteLength && ReadBytes(r, palette.data(), m.paletteLength) < 0) return -1;
            m.palette = palette.data();
        }
        if (!U8(r, m.tailByte1) || !U8(r, m.tailByte2) || !U8(r, m.compression) ||
            !U32(r, m.dataLength))
            return -1;
    }
    // Exactly the bytes the encoder wrote behind the command: the prefix (a
    // mask-only image has nothing else) and the data.
    const uint32_t expected = ImageBytesExpected(m);
    if (!Fits(r, expected)) return -1;
    if (RxBeginImage(e, m) != 0) return -1;
    return ImageBytes(e, r, expected);
}

// ---- D ----

int DA(PDL_ENCODER*, STORE_READER* r) {
    uint8_t n;
    if (!Skip(r, 5 * 4 + 8) || !U8(r, n) || !Skip(r, n + 2u)) return -1;
    return 0;
}
template <bool Apply>
int TextBlock(PDL_ENCODER* e, STORE_READER* r) {
    uint16_t n, m, kind;
    uint32_t colour;
    if (!Skip(r, 8 + 1) || !U16(r, n) || !Skip(r, 4ull * n) || !U16(r, m) || !Skip(r, m) ||
        !Skip(r, 1 + 2 + 2) || !U16(r, kind))
        return -1;
    if (kind == 3) {
        uint8_t g;
        if (!U8(r, g)) return -1;
        colour = g;
    } else if (ReadRgb24(r, &colour) < 0) {
        return -1;
    }
    if (!Skip(r, 2 + 16)) return -1;
    if (Apply) {
        e->background.colour = colour;
        if (e->host) e->host->textCount = n;
    }
    return 0;
}
uint32_t Le32(const uint8_t* p) {
    return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
           static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24;
}
// The text's block (its length in bytes 4 to 7 of its 8-byte head) goes to
// the library where it lies in the store; a block that runs into the next
// store block is copied whole first.
[[gnu::noinline]] int TextBlockAcrossBlocks(PDL_ENCODER* e, STORE_READER* r, float x, float y,
                                            uint32_t value) {
    if (!Fits(r, 8)) return -1;
    const uint8_t* head = PeekReaderBytes(r, 8);
    uint8_t copied[8];
    if (!head) {
        if (r->error == -1 || ReadBytes(r, copied, 8) < 0) return -1;
        head = copied;
    }
    const uint32_t length = Le32(head + 4);
    if (length < 8) return -1;
    if (head != copied) {
        if (!Fits(r, length)) return -1;
        if (const uint8_t* whole = PeekReaderBytes(r, length)) {
            SkipReaderBytes(r, length);
            return Result(RxDrawDataFont(e, x, y, value, whole));
        }
        if (r->error == -1 || ReadBytes(r, copied, 8) < 0) return -1;
    }
    if (!Fits(r, length - 8)) return -1;
    Block block(e, length);
    if (!block.Ok()) return -1;
    std::memcpy(block.As<uint8_t>(), copied, 8);
    if (length > 8 && ReadBytes(r, block.As<uint8_t>() + 8, length - 8) < 0) return -1;
    return Result(RxDrawDataFont(e, x, y, value, block.As<uint8_t>()));
}
int DE(PDL_ENCODER* e, STORE_READER* r) {
    // The operands and the whole block in the window: taken where they lie.
    const uint32_t held = r->available - r->consumed;
    if (held >= 20) {
        const uint8_t* p = r->data + r->consumed;
        const uint32_t length = Le32(p + 16);
        if (length >= 8 && length <= held - 12) {
            r->consumed += 12 + length;
            return Result(
                RxDrawDataFont(e, AsFloat(Be32(p)), AsFloat(Be32(p + 4)), Be32(p + 8), p + 12));
        }
    }
    float x, y;
    uint32_t value;
    if (!F32(r, x) || !F32(r, y) || !U32(r, value)) return -1;
    return TextBlockAcrossBlocks(e, r, x, y, value);
}
int DH(PDL_ENCODER*, STORE_READER* r) {
    uint32_t first, size;
    if (!U32(r, first) || !U32(r, size)) return -1;
    const uint32_t length = size & 0x3FFFF;
    if (length < 4) return -1;
    return Skip(r, length - 4) ? 0 : -1;
}
int DI(PDL_ENCODER*, STORE_READER* r) {
    return Skip(r, 2 + 2 + 4) ? 0 : -1;
}

// ---- E, F ----

int EA(PDL_ENCODER* e, STORE_READER* r) {
    uint8_t job;
    uint16_t a, b;
    if (!U8(r, job) || !U16(r, a) || !U16(r, b)) return -1;
    return Result(RxStartJob(e, job, a, b));
}
int EB(PDL_ENCODER* e, STORE_READER*) {
    return Result(RxEndJob(e));
}
int ED(PDL_ENCODER* e, STORE_READER*) {
    return Result(RxEndPage(e));
}
int Ec(PDL_ENCODER* e, STORE_READER* r) {
    constexpr uint32_t kSize = kRxPageBlockASize + kRxOutputRecordSize + kRxPageBlockBSize;
    uint8_t copied[kSize];
    const uint8_t* blocks = Fits(r, kSize) ? PeekReaderBytes(r, kSize) : nullptr;
    if (blocks) {
        SkipReaderBytes(r, kSize);
    } else {
        if (r->error == -1 || ReadBytes(r, copied, kSize) < 0) return -1;
        blocks = copied;
    }
    return Result(RxStartPage(e, blocks, blocks + kRxPageBlockASize,
                              blocks + kRxPageBlockASize + kRxOutputRecordSize));
}
int FA(PDL_ENCODER* e, STORE_READER* r) {
    uint8_t selector;
    uint16_t value;
    if (!U8(r, selector) || !U16(r, value)) return -1;
    return Result(RxSetPatternResolution(e, value));
}
int FB(PDL_ENCODER* e, STORE_READER*) {
    return Result(RxShowPage(e));
}
int FF(PDL_ENCODER* e, STORE_READER* r) {
    uint8_t flags;
    if (!U8(r, flags)) return -1;
    return Result(RxSetGraphicsMode(e, (flags >> 2) & 1, flags & 1));
}

template <const char* const* Texts>
int Rejected(PDL_ENCODER*, STORE_READER*) {
    if (Texts[0]) RejectedHook(Texts[0], Texts[1]);
    return -1;
}
constexpr const char* kFa[2] = {"PR Command", "Store Data Error"};
constexpr const char* kDb[2] = {"EF Command", "Store Data Error"};
constexpr const char* kDL[2] = {"HL Command", "Store Data Error"};
constexpr const char* kDM[2] = {"HS Command", "Store Data Error"};
constexpr const char* kDF[2] = {"FE Command", "Store Data Error"};
constexpr const char* kCx[2] = {"LR Command", "Store Data Error"};
constexpr const char* kAQ[2] = {"BC Command", "Store Data Error"};
constexpr const char* kB0[2] = {nullptr, nullptr};

// handlers[letter - 'A'][second byte]
using Table = std::array<std::array<Handler, 256>, 6>;

Table BuildTable() {
    Table t{};
    auto& A = t[0];
    A['B'] = AB, A['C'] = AC, A['D'] = AD, A['E'] = ByteOp<RxSetLineCap>,
    A['F'] = ByteOp<RxSetLineJoin>, A['G'] = AG, A['H'] = LineType<false>,
    A['I'] = ByteOp<RxAdjustStroke>, A['J'] = ByteOp<RxSetFillMode>, A['K'] = ByteOp<RxSetDrawMode>,
    A['L'] = AL, A['M'] = AM, A['N'] = Hatch<false>, A['O'] = Mask<false>, A['P'] = AP,
    A['Q'] = Rejected<kAQ>, A['R'] = AR, A['a'] = Aa, A['b'] = Ab, A['d'] = Ad, A['g'] = Ag,
    A['h'] = LineType<true>, A['n'] = Hatch<true>, A['o'] = Mask<true>;
    auto& B = t[1];
    B['0'] = Rejected<kB0>, B['A'] = BA, B['B'] = BB, B['C'] = BC, B['D'] = BD, B['P'] = BP,
    B['V'] = BV, B['b'] = Bb, B['o'] = Shape6<kRxAddEllipsePiePath>,
    B['p'] = CountedFloats<RxAddLinePath, 2>, B['r'] = Shape6<kRxAddEllipseArcPath>,
    B['s'] = Shape6<kRxAddEllipseChordPath>, B['u'] = Bu, B['v'] = Bv,
    B['w'] = Shape6<kRxAddRoundRectanglePath>;
    auto& C = t[2];
    C['!'] = Rejected<kCx>, C[','] = Spans, C['A'] = CA, C['G'] = CG, C['a'] = Ca,
    C['b'] = Shape5<kRxDrawCircleArc>, C['c'] = Shape6<kRxDrawEllipseArc>,
    C['d'] = Shape6<kRxDrawEllipseChord>, C['e'] = Shape5<kRxDrawCirclePie>, C['f'] = Cf,
    C['g'] = Cg, C['h'] = Shape6<kRxDrawRoundRectangle>, C['j'] = Shape6<kRxDrawEllipsePie>,
    C['p'] = Cp, C['q'] = Cq;
    auto& D = t[3];
    D['A'] = DA, D['C'] = TextBlock<true>, D['D'] = TextBlock<false>, D['E'] = DE,
    D['F'] = Rejected<kDF>, D['H'] = DH, D['I'] = DI, D['L'] = Rejected<kDL>,
    D['M'] = Rejected<kDM>, D['b'] = Rejected<kDb>;
    auto& E = t[4];
    E['A'] = EA, E['B'] = EB, E['D'] = ED, E['c'] = Ec;
    auto& F = t[5];
    F['A'] = FA, F['B'] = FB, F['F'] = FF, F['a'] = Rejected<kFa>;
    return t;
}

const Table& Handlers() {
    static const Table table = BuildTable();
    return table;
}

// The end of a run: a normal end (-2) is success.
int EndResult(const STORE_READER& r) {
    return r.error == -2 ? 0 : r.error;
}

// Where the reader stands in the store file: the cursor's position less the
// bytes read ahead into the buffer and not yet taken.
uint32_t ReaderPosition(const STORE_READER& r) {
    return r.encoder->cursor.position - (r.available - r.consumed);
}

// The commands played so far whose byte form is not yet written: the
// stored bytes from `start` to `end`, which the same writers stored, go out
// as they stand through the encoder's own routing (in the mode that both
// calls the library and writes the byte form). The reader's cursor is not
// moved; its next read seeks the file again.
struct PlayedBytes {
    bool on = false;
    uint32_t start = 0;
    uint32_t end = 0;
};

int WritePlayedBytes(PDL_ENCODER* e, PlayedBytes* played) {
    if (!played->on || played->end <= played->start) return 0;
    uint32_t at = played->start;
    while (at < played->end) {
        const uint8_t* piece = nullptr;
        const int64_t n = SeekStoreFile(&e->store, at) < 0
                              ? -1
                              : ViewStoreFile(&e->store, played->end - at, &piece);
        if (n <= 0 || WriteEncoderBytes(e, static_cast<uint32_t>(n), piece) != n) return -1;
        at += static_cast<uint32_t>(n);
    }
    played->start = played->end;
    return 0;
}

// The result of a run in the mode that also writes the byte form: the
// played commands' bytes are written whatever the run's end, and a lost
// write fails the run.
int EndPlayed(PDL_ENCODER* e, PlayedBytes* played, int result) {
    if (WritePlayedBytes(e, played) < 0 && result == 0) return -1;
    return result;
}

}  // namespace

int PlayStoredCommands(PDL_ENCODER* e, uint32_t bufferSize, uint8_t* buffer) {
    if (!e || !buffer || bufferSize == 0) return -1;
    // The mode that writes the byte form without the library (a job written
    // whole into a file): the stored run is that byte form already (the same
    // writers stored it), so it goes out as it stands and the library, whose
    // output would reach the spooler apart from the file, is not called.
    if (e->mode == kModeCopy) {
        for (;;) {
            const uint8_t* run = nullptr;
            const int64_t got = ViewPageBytes(e, 0xFFFFFFFFu, &run);
            if (got == 0) return 0;
            if (got < 0) return -1;
            if (WriteEncoderBytes(e, static_cast<uint32_t>(got), run) != got) return -1;
        }
    }
    STORE_READER r;
    InitReader(&r, e, buffer, bufferSize);
    const Table& table = Handlers();
    // In the mode that calls the library and writes the byte form, each
    // command the library took also goes out in its byte form; one it
    // refused does not, as with the encoder's own writers.
    PlayedBytes played;
    played.on = e->mode == kModeBoth;
    played.start = played.end = ReaderPosition(r);
    for (;;) {
        uint8_t first, second = 0;
        if (r.available - r.consumed >= 2) {
            // Both letters (or a filler) in the window.
            first = r.data[r.consumed];
            second = r.data[r.consumed + 1];
            r.consumed += first == 0 ? 1 : 2;
        } else {
            if (ReadU8(&r, &first) < 0) return EndPlayed(e, &played, EndResult(r));
            if (first != 0 && first >= 'A' && first <= 'F' && ReadU8(&r, &second) < 0)
                return EndPlayed(e, &played, r.error == -2 ? -3 : r.error);
        }
        if (first == 0) {  // filler
            if (played.on) played.end = ReaderPosition(r);
            continue;
        }
        if (first < 'A' || first > 'F') return EndPlayed(e, &played, -3);
        const Handler h = table[first - 'A'][second];
        if (!h) return EndPlayed(e, &played, -3);
        if (h(e, &r) < 0) {
            if (r.error == 0) return EndPlayed(e, &played, -4);
            if (r.error == -2) return EndPlayed(e, &played, -3);
            return EndPlayed(e, &played, r.error);
        }
        if (!played.on) continue;
        played.end = ReaderPosition(r);
        // Written in pieces, so the byte form keeps up with the library.
        if (played.end - played.start >= kEncoderBufferSize) {
            if (WritePlayedBytes(e, &played) < 0) return -1;
            DropReaderWindow(&r);  // its block may hold other bytes now
        }
    }
}
