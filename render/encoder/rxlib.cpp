// Binding of the host-based page-description library: loading, the job's
// start and end, the fax-broadcast resend and the thin call wrappers.
#include "render/encoder/rxlib.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "platform/base/text.h"
#include "platform/kernel/fileapi.h"
#include "platform/modules/module.h"
#include "render/host/render_numeric.h"
#include "render/host/render_pdev.h"

namespace {

// Entry points come from the table LoadRxLibrary hangs on the context. A null result covers a
// missing encoder, context or table, and the wrappers turn it into -1. The cast to F is unchecked,
// so F must match the signature of the export at that index.
template <typename F>
F EntryOf(PDL_ENCODER* e, RxEntry which) {
    if (!e || !e->host || !e->host->entries) return nullptr;
    return reinterpret_cast<F>(e->host->entries->entries[which]);
}

// Dereferences e and e->host without a test, so it may be called only after EntryOf has returned a
// non-null pointer for the same encoder.
RxHandle HandleOf(PDL_ENCODER* e) {
    return e->host->library;
}

// The colour operand as the library takes it.
int ColourBytes(int32_t kind, uint32_t colour, uint8_t out[3]) {
    // Kind 4 takes the low 24 bits, highest byte first: 0x112233 gives 0x11, 0x22, 0x33. Kind 3
    // takes the low byte alone and leaves out[1] and out[2] unwritten.
    if (kind == 4) {
        out[0] = static_cast<uint8_t>(colour >> 16);
        out[1] = static_cast<uint8_t>(colour >> 8);
        out[2] = static_cast<uint8_t>(colour);
        return 3;
    }
    if (kind == 3) {
        out[0] = static_cast<uint8_t>(colour);
        return 1;
    }
    // Zero bytes means the kind cannot be expressed. Callers treat it as a refusal and never pass
    // the unfilled array on.
    return 0;
}

// Shared body of the wrappers whose library function takes nothing but the handle. The library's
// own result is passed through, so a -1 may come from it or from a missing entry.
int CallHandle(PDL_ENCODER* e, RxEntry which) {
    auto f = EntryOf<RX_HandleFn>(e, which);
    return f ? f(HandleOf(e)) : -1;
}

int CallByte(PDL_ENCODER* e, RxEntry which, uint8_t v) {
    auto f = EntryOf<RX_ByteFn>(e, which);
    return f ? f(HandleOf(e), v) : -1;
}

// Diagnostics nobody reads; kept as a single place to hook a trace onto.
void DiagnosticHook(const char*, const char*) {}

// Ends the pending image, whether drawn or abandoned. The buffer may still be null here, after a
// failed allocation or for an image without data. The reset also drops the palette copy and clears
// kind, which marks that nothing is pending.
void FreePending(PDL_ENCODER* e) {
    RX_PENDING_IMAGE& p = e->host->pending;
    EncoderFree(e, p.buffer);
    p = RX_PENDING_IMAGE{};
}

// Makes the single library call for a complete image. StartPending gets here when no data is
// expected, RxImageData when the last byte has arrived. Whatever the outcome, the pending state is
// freed afterwards, so a failed draw cannot be retried.
int CallPendingImage(PDL_ENCODER* e) {
    RX_PENDING_IMAGE& p = e->host->pending;
    int r = -1;
    if (p.kind == 1) {
        auto f = EntryOf<RX_DrawImageMaskFn>(e, kRxDrawImageMask);
        const PDL_MASK_RECORD& m = p.mask;
        if (f)
            r = f(HandleOf(e), m.x, m.y, m.transform[0], m.transform[1], m.transform[2],
                  m.transform[3], m.transform[4], m.transform[5], m.width, m.height, m.flag ? 1 : 0,
                  m.dataLength, p.buffer);
    } else if (p.kind == 2) {
        auto f = EntryOf<RX_DrawImageFn>(e, kRxDrawImage);
        const PDL_IMAGE_RECORD& i = p.image;
        // With prefixFlag 2 the prefix bytes sit at the front of the same buffer as the image
        // data. A prefixLength of 16 makes the first pointer buffer and the second buffer + 16;
        // otherwise both are equal.
        const uint32_t prefix = i.prefixFlag == 2 ? i.prefixLength : 0;
        if (f)
            r = f(HandleOf(e), i.placement, i.width, i.height, i.prefixFlag != 1, i.prefixKind != 0,
                  i.prefixLength, i.tailFlag != 1, i.colourFormat, i.paletteKind, i.paletteEntries,
                  i.paletteLength, p.palette.empty() ? nullptr : p.palette.data(), i.tailByte1,
                  i.tailByte2, i.compression, i.dataLength, p.buffer,
                  p.buffer ? p.buffer + prefix : nullptr, 0);
    }
    // The buffer is released straight after the call, so the library can use it no longer than the
    // call itself.
    FreePending(e);
    return r;
}

// Opens the collecting phase. The caller must have stored the record in the pending state already,
// because an image that expects no bytes is drawn from here at once. In that case the result is
// the library's; otherwise 0 means that RxImageData has to deliver the data.
int StartPending(PDL_ENCODER* e, uint16_t kind, uint32_t expected) {
    RX_PENDING_IMAGE& p = e->host->pending;
    p.kind = kind;
    p.expected = expected;
    p.received = 0;
    if (expected == 0) return CallPendingImage(e);
    p.buffer = static_cast<uint8_t*>(EncoderAlloc(e, expected));
    if (!p.buffer) {
        // Clearing kind as well makes the data calls that follow return -1 instead of writing
        // through a null buffer.
        FreePending(e);
        return -1;
    }
    return 0;
}

}  // namespace

// ---- wrappers ----

int RxSetAxis(PDL_ENCODER* e, const float m[6]) {
    auto f = EntryOf<RX_Float6Fn>(e, kRxSetAxis);
    return f ? f(HandleOf(e), m[0], m[1], m[2], m[3], m[4], m[5]) : -1;
}
int RxInitClip(PDL_ENCODER* e) {
    return CallHandle(e, kRxInitClip);
}
// The corners travel as two separate pairs, left/top and right/bottom, held in local arrays that
// exist just for the duration of the call.
int RxSetRectangleClip(PDL_ENCODER* e, int32_t left, int32_t top, int32_t right, int32_t bottom) {
    auto f = EntryOf<RX_SetRectangleClipFn>(e, kRxSetRectangleClip);
    const int32_t first[2] = {left, top};
    const int32_t second[2] = {right, bottom};
    return f ? f(HandleOf(e), 1, first, second) : -1;
}
int RxClipPath(PDL_ENCODER* e) {
    auto f = EntryOf<RX_IntFn>(e, kRxClipPath);
    return f ? f(HandleOf(e), 2) : -1;
}
int RxSetLineWidth(PDL_ENCODER* e, float width) {
    auto f = EntryOf<RX_FloatFn>(e, kRxSetLineWidth);
    return f ? f(HandleOf(e), width) : -1;
}
int RxSetLineCap(PDL_ENCODER* e, uint8_t v) {
    return CallByte(e, kRxSetLineCap, v);
}
int RxSetLineJoin(PDL_ENCODER* e, uint8_t v) {
    return CallByte(e, kRxSetLineJoin, v);
}
int RxSetMiterLimit(PDL_ENCODER* e, float v) {
    auto f = EntryOf<RX_FloatFn>(e, kRxSetMiterLimit);
    return f ? f(HandleOf(e), v) : -1;
}
int RxSetLineType(PDL_ENCODER* e, int32_t type, float offset, int32_t count, const float* dashes) {
    auto f = EntryOf<RX_SetLineTypeFn>(e, kRxSetLineType);
    return f ? f(HandleOf(e), type, offset, count, dashes) : -1;
}
int RxAdjustStroke(PDL_ENCODER* e, uint8_t v) {
    return CallByte(e, kRxAdjustStroke, v);
}
int RxSetFillMode(PDL_ENCODER* e, uint8_t v) {
    return CallByte(e, kRxSetFillMode, v);
}
int RxSetDrawMode(PDL_ENCODER* e, uint8_t v) {
    return CallByte(e, kRxSetDrawMode, v);
}
int RxSetRopMode(PDL_ENCODER* e, int32_t kind, uint32_t value) {
    auto f = EntryOf<RX_SetRopModeFn>(e, kRxSetRopMode);
    return f ? f(HandleOf(e), kind, value) : -1;
}
// Kinds other than 3 and 4 are refused with -1 before the library is called.
int RxSetSolidColor(PDL_ENCODER* e, int32_t slot, int32_t kind, uint32_t colour) {
    auto f = EntryOf<RX_SetSolidColorFn>(e, kRxSetSolidColor);
    uint8_t bytes[3];
    if (!f || !ColourBytes(kind, colour, bytes)) return -1;
    return f(HandleOf(e), slot, kind, bytes);
}
// The hatch byte carries two values: 0x35 passes 3 ahead of the colour pointers and 5 as the last
// argument. The background colour is converted under its own kind, and an unsupported background
// kind refuses the whole pattern.
int RxSetHatchPattern(PDL_ENCODER* e, int32_t x, int32_t y, int32_t slot, int32_t kind,
                      uint32_t colour, uint8_t hatch, const PDL_BACKGROUND& bg) {
    auto f = EntryOf<RX_SetHatchPatternFn>(e, kRxSetHatchPattern);
    uint8_t c[3], b[3];
    if (!f || !ColourBytes(kind, colour, c) || !ColourBytes(bg.kind, bg.colour, b)) return -1;
    const int32_t origin[2] = {x, y};
    return f(HandleOf(e), origin, slot, kind, bg.kind, hatch >> 4, c, b, bg.mode, hatch & 0x0F);
}
// Both the foreground and the background must have kind 3 or 4. The mask pointer is handed on as
// it is, with no copy and no check against width and height.
int RxSetMaskPattern(PDL_ENCODER* e, int32_t x, int32_t y, int32_t slot, int32_t kind,
                     uint32_t colour, int32_t width, int32_t height, const uint8_t* mask,
                     const PDL_BACKGROUND& bg) {
    auto f = EntryOf<RX_SetMaskPatternFn>(e, kRxSetMaskPattern);
    uint8_t c[3], b[3];
    if (!f || !ColourBytes(kind, colour, c) || !ColourBytes(bg.kind, bg.colour, b)) return -1;
    const int32_t origin[2] = {x, y};
    return f(HandleOf(e), origin, slot, kind, bg.kind, 1, c, b, bg.mode, width, height, mask);
}
int RxSetRasterPattern(PDL_ENCODER* e, int32_t x, int32_t y, int32_t slot, int32_t kind,
                       int32_t bits, int32_t width, int32_t height, int32_t flag, uint32_t length,
                       const uint8_t* data) {
    auto f = EntryOf<RX_SetRasterPatternFn>(e, kRxSetRasterPattern);
    // The library takes a 16-bit length: a longer pattern is refused rather
    // than handed over cut short.
    if (!f || length > 0xFFFF) return -1;
    // Past the length check the narrowing cast below loses nothing. Without that check a length of
    // 0x10010 would reach the library as 16.
    const int32_t origin[2] = {x, y};
    return f(HandleOf(e), origin, slot, kind, bits, width, height, flag,
             static_cast<uint16_t>(length), data);
}
// The library takes the argument named second ahead of the one named first, and this signature
// keeps that order. Swapping them compiles without a warning, since both are int32_t.
int RxSetGraphicsMode(PDL_ENCODER* e, int32_t second, int32_t first) {
    auto f = EntryOf<RX_Int2Fn>(e, kRxSetGraphicsMode);
    return f ? f(HandleOf(e), second, first) : -1;
}
int RxInitPath(PDL_ENCODER* e) {
    return CallHandle(e, kRxInitPath);
}
int RxClosePath(PDL_ENCODER* e) {
    return CallHandle(e, kRxClosePath);
}
int RxDrawPath(PDL_ENCODER* e) {
    return CallHandle(e, kRxDrawPath);
}
int RxMovePoint(PDL_ENCODER* e, float x, float y) {
    auto f = EntryOf<RX_Float2Fn>(e, kRxMovePoint);
    return f ? f(HandleOf(e), x, y) : -1;
}
int RxAddLinePath(PDL_ENCODER* e, int32_t count, const float* points) {
    auto f = EntryOf<RX_CountPointsFn>(e, kRxAddLinePath);
    return f ? f(HandleOf(e), count, points) : -1;
}
int RxAddRectanglePath(PDL_ENCODER* e, float a, float b) {
    auto f = EntryOf<RX_Float2Fn>(e, kRxAddRectanglePath);
    return f ? f(HandleOf(e), a, b) : -1;
}
int RxAddBezierPath(PDL_ENCODER* e, int32_t count, const float* points) {
    auto f = EntryOf<RX_CountPointsFn>(e, kRxAddBezierPath);
    return f ? f(HandleOf(e), count, points) : -1;
}
// The caller picks the entry, so it must name an export that takes the handle and six floats. The
// cast in EntryOf would accept any other entry silently.
int RxShape6(PDL_ENCODER* e, RxEntry entry, const float v[6]) {
    auto f = EntryOf<RX_Float6Fn>(e, entry);
    return f ? f(HandleOf(e), v[0], v[1], v[2], v[3], v[4], v[5]) : -1;
}
int RxShape5(PDL_ENCODER* e, RxEntry entry, const float v[5]) {
    auto f = EntryOf<RX_Float5Fn>(e, entry);
    return f ? f(HandleOf(e), v[0], v[1], v[2], v[3], v[4]) : -1;
}
int RxDrawLine(PDL_ENCODER* e, int32_t count, const void* points) {
    auto f = EntryOf<RX_CountPointsFn>(e, kRxDrawLine);
    return f ? f(HandleOf(e), count, points) : -1;
}
int RxDrawBezier(PDL_ENCODER* e, int32_t count, float x, float y, const float* points) {
    auto f = EntryOf<RX_DrawBezierFn>(e, kRxDrawBezier);
    return f ? f(HandleOf(e), count, x, y, points) : -1;
}
int RxDrawRectangle(PDL_ENCODER* e, float x0, float y0, float x1, float y1) {
    auto f = EntryOf<RX_DrawRectangleFn>(e, kRxDrawRectangle);
    return f ? f(HandleOf(e), x0, y0, x1, y1, 1) : -1;
}
int RxDrawDataFont(PDL_ENCODER* e, float x, float y, uint32_t value, const uint8_t* block) {
    auto f = EntryOf<RX_DrawDataFontFn>(e, kRxDrawDataFont);
    return f ? f(HandleOf(e), x, y, value, block) : -1;
}

// Stores the mask record and starts collecting its data. A dataLength of 0 draws immediately. The
// record is copied, so the caller's may go away before the data is complete.
int RxBeginImageMask(PDL_ENCODER* e, const PDL_MASK_RECORD& record) {
    // This test also proves that e and e->host are usable for the lines below. Failing here leaves
    // an image that is already pending untouched.
    if (!EntryOf<RX_DrawImageMaskFn>(e, kRxDrawImageMask)) return -1;
    if (e->host->pending.kind) FreePending(e);  // an image whose data never came
    e->host->pending.mask = record;
    return StartPending(e, 1, record.dataLength);
}

// Works like RxBeginImageMask, but first reduces a copy of the record to the fields its flags
// declare present. The expected byte count is then taken from that reduced copy, so stale fields
// cannot make RxImageData wait for bytes that do not belong to the image.
int RxBeginImage(PDL_ENCODER* e, const PDL_IMAGE_RECORD& record) {
    if (!EntryOf<RX_DrawImageFn>(e, kRxDrawImage)) return -1;
    if (e->host->pending.kind) FreePending(e);
    RX_PENDING_IMAGE& p = e->host->pending;
    PDL_IMAGE_RECORD r = record;
    // Only what the byte form carries reaches the library, so a replayed page
    // makes the same call as the page drawn directly.
    if (r.prefixFlag != 2) {
        r.prefixKind = 0;
        r.prefixLength = 0;
    }
    // This has to run before the palette test below: without a tail colourFormat becomes 0, which
    // lies outside 8 to 11, so the palette is dropped too.
    if (r.tailFlag != 2) {
        r.colourFormat = r.paletteKind = r.tailByte1 = r.tailByte2 = r.compression = 0;
        r.paletteEntries = r.paletteLength = 0;
        r.dataLength = 0;
    }
    if (!(r.colourFormat >= 8 && r.colourFormat <= 11)) {
        r.paletteKind = 0;
        r.paletteEntries = r.paletteLength = 0;
    }
    // The palette belongs to the caller and may be gone by the time the last data arrives, so it
    // is copied now and the pointer in the stored record is cleared. The copy must follow
    // FreePending, which would wipe it.
    if (r.paletteLength && r.palette) p.palette.assign(r.palette, r.palette + r.paletteLength);
    r.palette = nullptr;
    p.image = r;
    return StartPending(e, 2, ImageBytesExpected(r));
}

// Appends one piece of data and draws the image once the expected count is reached. While bytes
// are missing it returns 0; the piece that completes the image returns the library's result.
// Pieces may have any size, including zero.
int RxImageData(PDL_ENCODER* e, const uint8_t* bytes, uint32_t count) {
    if (!e || !e->host) return -1;
    RX_PENDING_IMAGE& p = e->host->pending;
    if (!p.kind || !p.buffer) return -1;
    // received never exceeds expected, so the subtraction cannot wrap, whereas received + count
    // could. With 100 expected and 60 received, a piece of 41 is too long; the whole image is then
    // dropped rather than truncated.
    if (count > p.expected - p.received) {
        FreePending(e);
        return -1;
    }
    if (count) std::memcpy(p.buffer + p.received, bytes, count);
    p.received += count;
    if (p.received < p.expected) return 0;
    return CallPendingImage(e);
}

// Both entries are looked up before either is called, so a missing smoothing function cannot leave
// a started job behind. The top two bits of jobByte go to the library: 0xC0 gives 3. A non-zero
// start result is returned unchanged and skips the smoothing call.
int RxStartJob(PDL_ENCODER* e, uint8_t jobByte, uint16_t a, uint16_t b) {
    auto start = EntryOf<RX_IntFn>(e, kRxStartJob);
    auto smoothing = EntryOf<RX_Int2Fn>(e, kRxSetRasterSmoothingMode);
    if (!start || !smoothing) return -1;
    const int r = start(HandleOf(e), jobByte >> 6);
    if (r != 0) return r;
    return smoothing(HandleOf(e), a, b);
}
int RxEndJob(PDL_ENCODER* e) {
    return CallHandle(e, kRxEndJob);
}
// Starts the page and then hands over the colour record built by StartRxJob, in that order. The
// library takes the blocks reversed, blockB first and blockA last. Here -1 alone counts as
// failure, and other results become 0.
int RxStartPage(PDL_ENCODER* e, const uint8_t* blockA, const uint8_t* output,
                const uint8_t* blockB) {
    auto start = EntryOf<RX_StartPageFn>(e, kRxStartPage);
    auto colour = EntryOf<RX_RecordFn>(e, kRxSetColorParameter);
    if (!start || !colour) return -1;
    if (start(HandleOf(e), blockB, output, blockA) == -1) return -1;
    const void* record = e->host->colour.empty() ? nullptr : e->host->colour.data();
    return colour(HandleOf(e), record) == -1 ? -1 : 0;
}
int RxEndPage(PDL_ENCODER* e) {
    auto f = EntryOf<RX_IntFn>(e, kRxEndPage);
    return f ? f(HandleOf(e), 0) : -1;
}
int RxShowPage(PDL_ENCODER* e) {
    return CallHandle(e, kRxShowPage);
}
int RxSetPatternResolution(PDL_ENCODER* e, int32_t value) {
    auto f = EntryOf<RX_IntFn>(e, kRxSetPatternResolution);
    return f ? f(HandleOf(e), value) : -1;
}
// A non-zero header selects the header entry, zero the trailer entry. Any library result except -1
// is reported as 0.
int RxSendJobRecord(PDL_ENCODER* e, const uint8_t* record, int header) {
    auto f = EntryOf<RX_RecordFn>(e, header ? kRxSendJobHeader : kRxSendJobTrailer);
    if (!f) return -1;
    return f(HandleOf(e), record) == -1 ? -1 : 0;
}

// ---- names ----

std::u16string RxLoadName(std::u16string_view name) {
    std::u16string out(name);
    if (out.size() < 4) return out;
    // The scan starts at size - 4, so out[i + 1] is always inside the string. The size test above
    // keeps that start from wrapping below zero.
    for (size_t i = out.size() - 4 + 1; i-- > 0;) {
        if (out[i] != u'?') continue;
        if (out[i + 1] == u'S' || out[i + 1] == u's') {
            out[i] = u'z';
            out[i + 1] = u'd';
        }
        // The first question mark found from the end settles the matter, even when no S follows it
        // and nothing was replaced.
        break;
    }
    return out;
}

// Replaces just the last question mark and keeps the letter after it, unlike RxLoadName:
// "ab?s.dll" becomes "abIs.dll". The same keyword therefore yields two different file names.
std::u16string RxComponentName(std::u16string_view name) {
    std::u16string out(name);
    const size_t at = out.rfind(u'?');
    if (at != std::u16string::npos) out[at] = u'I';
    return out;
}

// ---- job life ----

namespace {

// A missing core and a failed read both give 0, so callers cannot tell an absent setting from one
// that is zero.
int Setting(RENDER_PDEV* pdev, uint32_t item) {
    int32_t v = 0;
    if (!pdev->core || pdev->core->GetSettingItem(item, &v) != 0) return 0;
    return v;
}

// Writes the low byte first whatever the host's byte order: 0x2101 becomes 01 21 00 00. There is
// no bounds check, so the record must already be sized to hold at + 4 bytes.
void PutU32(std::vector<uint8_t>& r, size_t at, uint32_t v) {
    r[at] = static_cast<uint8_t>(v);
    r[at + 1] = static_cast<uint8_t>(v >> 8);
    r[at + 2] = static_cast<uint8_t>(v >> 16);
    r[at + 3] = static_cast<uint8_t>(v >> 24);
}

void PutU16(std::vector<uint8_t>& r, size_t at, uint32_t v) {
    r[at] = static_cast<uint8_t>(v);
    r[at + 1] = static_cast<uint8_t>(v >> 8);
}

// An ANSI string of at most 259 characters with its NUL; false when longer.
bool PutText(std::vector<uint8_t>& r, size_t at, std::u16string_view text) {
    bool ok = true;
    const std::string ansi = qz::ToCodePage(text, GetACP(), &ok);
    // With its NUL a text takes at most 260 bytes, which is how the fields are spaced: in the
    // output record offset 8 runs up to 268, in the device record offset 32 runs up to 292. A
    // longer text would overwrite the next field.
    if (!ok || ansi.size() > 259) return false;
    std::memcpy(r.data() + at, ansi.data(), ansi.size());
    r[at + ansi.size()] = 0;
    return true;
}

// Reads a field written by PutText. It stops at the NUL, after max bytes or at the end of the
// record, whichever comes first; at itself must not lie beyond the end.
std::u16string GetText(const std::vector<uint8_t>& r, size_t at, size_t max) {
    size_t n = 0;
    while (n < max && at + n < r.size() && r[at + n]) ++n;
    return qz::FromCodePage(std::string_view(reinterpret_cast<const char*>(r.data() + at), n),
                            GetACP());
}

}  // namespace

// Matches the low byte as a whole, not bit by bit: 0x104 gives 255 because its low byte is 0x04,
// while 0x03 matches nothing and gives 0.
uint8_t RxScreenCode(int32_t value) {
    switch (value & 0xFF) {
        case 0x01:
            return 253;
        case 0x02:
            return 254;
        case 0x04:
            return 255;
        case 0x10:
            return 1;
        case 0x20:
            return 2;
        case 0x40:
            return 3;
        default:
            return 0;
    }
}

// The record is an array of 32-bit words: its size in word 0, fixed values in words 1 to 23,
// attribute codes from word 24, their values from word 40, and three closing words from 56.
int BuildRxInitRecord(RENDER_PDEV* pdev, std::vector<uint8_t>& r) {
    r.assign(kRxInitRecordSize, 0);
    static constexpr uint32_t kFixed[23] = {0, 1, 1, 0, 0, 4, 4, 1, 3, 1,      0, 1,
                                            1, 0, 0, 8, 0, 4, 4, 1, 3, 0x6201, 0};
    PutU32(r, 0, kRxInitRecordSize);
    for (int i = 0; i < 23; ++i) PutU32(r, 4u * (i + 1), kFixed[i]);
    int slot = 0;
    // Codes and values form two parallel tables 16 words apart, so there is room for 16
    // attributes. The second one puts its code at byte 100 and its value at byte 164. Unused slots
    // stay zero.
    auto attribute = [&](uint32_t code, uint32_t value) {
        PutU32(r, 4u * (24 + slot), code);
        PutU32(r, 4u * (40 + slot), value);
        ++slot;
    };
    if (Setting(pdev, 334) == 5) {
        attribute(0x3007, 0);
        attribute(0x3005, 0);
    } else {
        attribute(0x3005, Setting(pdev, 471) == 1 ? 1 : 0);
    }
    // Setting 1318 takes precedence, so code 0x3003 is entered at most once.
    if (Setting(pdev, 1318))
        attribute(0x3003, 35);
    else if (Setting(pdev, 1320))
        attribute(0x3003, 70);
    PutU32(r, 4u * 56, 0x2101);
    PutU32(r, 4u * 57, 5);
    PutU32(r, 4u * 58, 0);
    return 0;
}

// Fills one of two text fields: the spool file at 268 for a resend, or the component's path at 8
// otherwise. The first byte at 268 later tells EndRxJob whether a resend is due, so it must stay
// zero in the other case.
int BuildRxOutputRecord(RENDER_PDEV* pdev, std::vector<uint8_t>& r) {
    r.assign(kRxOutputRecordSize, 0);
    PutU32(r, 0, kRxOutputRecordSize);
    PutU32(r, 4, static_cast<uint32_t>(reinterpret_cast<uintptr_t>(pdev->encoder->output)));
    const bool resend = Setting(pdev, 334) == 5 &&
                        !qz::EqualsNoCase(pdev->core->GetPrinterPortName(pdev->printer), u"FILE:");
    if (resend) {
        std::u16string spool;
        if (!pdev->core->CreateTempFileName(spool, u"dft")) return -1;
        return PutText(r, 268, spool) ? 0 : -1;
    }
    const std::u16string name = pdev->core->GetModuleDllKeyword(12);
    // Having no component name is not an error; the path field just stays empty.
    if (name.empty()) return 0;
    return PutText(r, 8, pdev->core->GetModuleDirectory() + RxComponentName(name)) ? 0 : -1;
}

// Unlike the other records built here, this one does not store its own size in the first word,
// which stays zero. StartRxJob passes it at initialization, and RxStartPage passes it again for
// each page.
int BuildRxColourRecord(RENDER_PDEV* pdev, std::vector<uint8_t>& r) {
    r.assign(kRxColourRecordSize, 0);
    static constexpr uint32_t kW[12] = {5000, 6500, 9300, 10, 14, 18, 22, 26, 0, 0, 0, 0};
    static constexpr uint32_t kG[20] = {10, 14, 18, 22, 26};
    uint32_t words[3] = {0, 0, 0};
    const int objects = Setting(pdev, 273);
    // With setting 1314 at 1 each low bit of setting 273 switches its own word: 5 gives 1, 0, 1.
    // Setting 1309 or 1306 then adds bit 2 only where the word is already on.
    if (Setting(pdev, 1314) == 1) {
        for (int i = 0; i < 3; ++i)
            if (objects & (1 << i)) words[i] = 1;
        if (words[0] && Setting(pdev, 1309) == 1) words[0] |= 2;
        if (words[1] && Setting(pdev, 1306) == 1) words[1] |= 2;
    } else {
        // In this mode one set bit among the three turns on all the words, and settings 1309 and
        // 1306 switch their word on by themselves by adding both bits.
        if (objects & 7) words[0] = words[1] = words[2] = 1;
        if (Setting(pdev, 1309) == 1) words[0] |= 3;
        if (Setting(pdev, 1306) == 1) words[1] |= 3;
    }
    const bool whiteGamma = Setting(pdev, 286) == 1;
    uint32_t w = 0, g = 0;
    if (whiteGamma) {
        const int wi = Setting(pdev, 287), gi = Setting(pdev, 288);
        // The settings are used as table indices, so they are checked against 12 and 20 entries
        // first. A value out of range fails the whole record and with it the start of the job.
        if (wi < 0 || wi > 11 || gi < 0 || gi > 19) return -1;
        w = kW[wi];
        g = kG[gi];
    }
    const bool fax = Setting(pdev, 334) == 5;
    // Adds the flags common to the three words. A word of 3 ends as 0x1403, or as 0x1C03 when
    // setting 334 is 5.
    for (uint32_t& word : words) {
        if (whiteGamma) word |= 0x1 | 0x8 | 0x10;
        word &= ~(0x8u | 0x10u | 0x20u | 0x40u | 0x80u | 0x100u | 0x200u);
        word |= 0x400;
        if (fax)
            word |= 0x800;
        else
            word &= ~0x800u;
        word |= 0x1000;
    }
    PutU32(r, 4, words[0]);
    PutU32(r, 8, words[1]);
    PutU32(r, 12, words[2]);
    if (whiteGamma)
        for (int k = 0; k < 3; ++k) {
            PutU32(r, 16 + 8 * k, w);
            PutU32(r, 20 + 8 * k, g);
        }
    PutU16(r, 52, 1);
    PutU16(r, 54, Setting(pdev, 270) == 1 ? 4 : 3);
    const uint32_t smoothing = Setting(pdev, 471) == 1 ? 256 : 0;
    PutU32(r, 56, smoothing);
    PutU32(r, 60, smoothing);
    PutU32(r, 64, smoothing);
    if (Setting(pdev, 1320) == 1)
        for (int at = 68; at < 80; at += 4) PutU32(r, at, 128);
    // Must follow the 128s above. It replaces just the lowest byte of each word, which is enough
    // because both 128 and 77 fit in one byte, so setting 1318 wins when both are on.
    if (Setting(pdev, 1318) == 1) r[68] = r[72] = r[76] = 77;
    // Writes three identical 16-byte tables at 80, 96 and 112. Each holds four groups of four
    // bytes, from settings 401, 398, 395 and 392 in that order. The loop fills three bytes per
    // group and the fourth stays zero.
    for (int i = 0; i < 3; ++i) {
        const uint8_t c401 = RxScreenCode(Setting(pdev, 401 + i));
        const uint8_t c398 = RxScreenCode(Setting(pdev, 398 + i));
        const uint8_t c395 = RxScreenCode(Setting(pdev, 395 + i));
        const uint8_t c392 = RxScreenCode(Setting(pdev, 392 + i));
        r[112 + i] = r[96 + i] = r[80 + i] = c401;
        r[116 + i] = r[100 + i] = r[84 + i] = c398;
        r[120 + i] = r[104 + i] = r[88 + i] = c395;
        r[124 + i] = r[108 + i] = r[92 + i] = c392;
    }
    return 0;
}

// Collects resolutions, lengths, a temporary file name and the output choice. Setting 1803 matters
// only when setting 334 is 5: 0 gives the pair 200 and 100, 1 gives 200, 2 gives 400 and anything
// else 600.
int BuildRxDeviceRecord(RENDER_PDEV* pdev, std::vector<uint8_t>& r) {
    r.assign(kRxDeviceRecordSize, 0);
    PutU32(r, 0, kRxDeviceRecordSize);
    uint32_t r1, r2, r3, r4, length;
    if (Setting(pdev, 334) == 5) {
        const int choice = Setting(pdev, 1803);
        if (choice == 0) {
            r1 = 200, r2 = 100, r3 = 200, r4 = 100;
        } else {
            const uint32_t res = choice == 1 ? 200 : choice == 2 ? 400 : 600;
            r1 = r2 = r3 = r4 = res;
        }
        length = 3090;
    } else {
        r1 = r2 = 600;
        r3 = r4 = Setting(pdev, 1302) == 1 ? 200 : 600;
        length = 3048;
    }
    PutU16(r, 16, r1);
    PutU16(r, 18, r2);
    PutU16(r, 20, static_cast<uint32_t>(Setting(pdev, 20)));
    PutU16(r, 22, static_cast<uint32_t>(Setting(pdev, 21)));
    PutU16(r, 24, r3);
    PutU16(r, 26, r4);
    // Lengths in tenths of a millimetre as device pixels, rounded half up.
    PutU16(r, 28,
           static_cast<uint32_t>(
               RoundedRatio(static_cast<int32_t>(length), static_cast<int32_t>(r1), 254)));
    PutU16(r, 30, static_cast<uint32_t>(RoundedRatio(9000, static_cast<int32_t>(r2), 254)));
    // A fresh temporary file gives a name no other file holds; the file itself is deleted at
    // once and only its name goes to the library.
    std::u16string temp;
    if (!pdev->core->CreateTempFileName(temp, u"QZP")) return -1;
    DeleteFileW(reinterpret_cast<LPCWSTR>(temp.c_str()));
    if (!PutText(r, 32, temp)) return -1;
    const int kind = Setting(pdev, 16);
    // Kind 3 gives 3 and kinds other than 2 and 3 give 1. Kind 2 depends on setting 321: a value
    // of 2 raises it to 3, otherwise it stays 2.
    const uint32_t output = kind == 3 ? 3 : kind != 2 ? 1 : (Setting(pdev, 321) == 2 ? 3 : 2);
    PutU32(r, 292, output);
    return 0;
}

int BuildRxDebugRecord(std::vector<uint8_t>& r) {
    r.assign(kRxDebugRecordSize, 0);
    PutU32(r, 0, kRxDebugRecordSize);
    WCHAR system[MAX_PATH] = {};
    const UINT n = GetSystemDirectoryW(system, MAX_PATH);
    // Zero means the call failed. A count of MAX_PATH or more means the buffer was too small and
    // holds no usable path.
    if (n == 0 || n >= MAX_PATH) return -1;
    const std::u16string path =
        std::u16string(system, n) + u"\\Spool\\Drivers\\w32x86\\3\\QZDBG.tmp";
    return PutText(r, 4, path) ? 0 : -1;
}

// Loads the library and resolves its exports as all or nothing: one missing name unloads it again.
// The context must already be attached to the encoder, since it receives the table and owns it
// until EndRxJob.
int LoadRxLibrary(RENDER_PDEV* pdev) {
    if (!pdev || !pdev->core || !pdev->encoder || !pdev->encoder->host) return -1;
    const std::u16string name = pdev->core->GetModuleDllKeyword(12);
    if (name.empty()) return -1;
    const std::u16string path = pdev->core->GetDriverDirectory(pdev->printer) + RxLoadName(name);
    HMODULE module = LoadLibraryW(reinterpret_cast<LPCWSTR>(path.c_str()));
    if (!module) {
        DiagnosticHook("LoadRxLibrary", "the library cannot be loaded");
        return -1;
    }
    auto* table = new (std::nothrow) RX_ENTRY_TABLE;
    if (!table) {
        FreeLibrary(module);
        return -1;
    }
    table->module = module;
    // The position in kRxExportNames is also the index that EntryOf uses, so the names must stay
    // in the same order as the RxEntry values.
    for (int i = 0; i < 59; ++i) {
        FARPROC p = GetProcAddress(module, kRxExportNames[i]);
        if (!p) {
            DiagnosticHook("LoadRxLibrary", kRxExportNames[i]);
            delete table;
            FreeLibrary(module);
            return -1;
        }
        table->entries[i] = reinterpret_cast<void*>(p);
    }
    // The table is attached only when complete, so EntryOf never sees one that is partly filled.
    pdev->encoder->host->entries = table;
    return 0;
}

// Copies the data behind two words, the total size and the data length: 3 bytes give a record of
// 11 with the words 11 and 3. ResendJobPerDestination reads the header back in this layout. Null
// data is accepted when the length is 0.
int SetRxJobRecord(RX_CONTEXT* context, int header, const uint8_t* data, uint32_t length) {
    if (!context || (!data && length)) return -1;
    std::vector<uint8_t>& r = header ? context->jobHeader : context->jobTrailer;
    r.assign(8 + static_cast<size_t>(length), 0);
    PutU32(r, 0, 8 + length);
    PutU32(r, 4, length);
    if (length) std::memcpy(r.data() + 8, data, length);
    return 0;
}

// Ends a job still attached, then builds a new context, its records and the library handle. On
// failure after the context is attached it stays on the encoder, and EndRxJob has to release it.
int StartRxJob(RENDER_PDEV* pdev) {
    if (!IsValidRenderPdev(pdev) || !pdev->core || !pdev->encoder || !pdev->encoder->output)
        return -1;
    PDL_ENCODER* e = pdev->encoder;
    e->liveBlocks = 0;
    if (e->host) EndRxJob(pdev);
    e->host = new (std::nothrow) RX_CONTEXT;
    if (!e->host) return -1;
    RX_CONTEXT* c = e->host;
    // The tests run left to right and stop at the first failure. LoadRxLibrary needs e->host,
    // which is why the context is attached before this point.
    if (BuildRxInitRecord(pdev, c->init) < 0 || BuildRxOutputRecord(pdev, c->output) < 0 ||
        LoadRxLibrary(pdev) < 0 || BuildRxColourRecord(pdev, c->colour) < 0 ||
        BuildRxDeviceRecord(pdev, c->device) < 0 || BuildRxDebugRecord(c->debug) < 0)
        return -1;
    std::vector<uint8_t> module(kRxModuleBlockSize, 0);
    PutU32(module, 0, kRxModuleBlockSize);
    const std::u16string dec = pdev->core->GetModuleDllKeyword(13);
    if (!dec.empty() && !PutText(module, 4, pdev->core->GetDriverDirectory(pdev->printer) + dec))
        return -1;
    auto init = reinterpret_cast<RX_InitializeFn>(c->entries->entries[kRxInitialize]);
    // The five records live in the context and outlast this call, while the module block is a
    // local that is gone once this function returns.
    c->library = init(c->device.data(), c->output.data(), c->init.data(), c->colour.data(),
                      c->debug.data(), module.data());
    return c->library ? 0 : -1;
}

int ResetRxPageState(RENDER_PDEV* pdev) {
    if (pdev) pdev->pageState = 0;
    return 0;
}

// Tears the job down in a fixed order: finalize, resend, free the pending image, unload, delete
// the context. Without a context it returns 0, so calling it twice does no harm. Results are ORed
// together, so a failure in one step survives success in the others.
int EndRxJob(RENDER_PDEV* pdev) {
    if (!pdev || !pdev->encoder || !pdev->encoder->host) return 0;
    PDL_ENCODER* e = pdev->encoder;
    RX_CONTEXT* c = e->host;
    int result = 0;
    if (c->entries && c->library) {
        auto finalize = reinterpret_cast<RX_HandleFn>(c->entries->entries[kRxFinalize]);
        // Finalizing comes before the resend because the spool file is opened there without
        // sharing, which fails while another handle to it is open.
        result |= finalize(c->library);
    }
    // The size test guards the index. This also runs when the library never started, and the
    // resend then still removes the temporary file it can open.
    if (c->output.size() == kRxOutputRecordSize && c->output[268] != 0)
        result |= ResendJobPerDestination(c, pdev);
    // Must precede the deletion of the context, because FreePending reaches the pending image
    // through e->host.
    if (c->pending.kind) FreePending(e);
    if (c->entries) {
        if (c->entries->module) FreeLibrary(c->entries->module);
        delete c->entries;
    }
    delete c;
    e->host = nullptr;
    if (e->liveBlocks > 0) DiagnosticHook("EndRxJob", "blocks left");
    return result;
}

namespace {

constexpr std::string_view kDestinationLine = "@PJL SET JOBATTR=\"@FANU=";
constexpr uint32_t kCopyPiece = 256 * 1024;

// The members are views into the text given to SplitHeader, so that text must outlive them. Joined
// in the order before, lines, after they give back the whole header.
struct HeaderSplit {
    std::string_view before, after;
    std::vector<std::string_view> lines;
};

// Splits the header at its first block of destination lines.
HeaderSplit SplitHeader(std::string_view data) {
    HeaderSplit split;
    std::vector<std::string_view> lines;
    size_t at = 0;
    while (at < data.size()) {
        size_t end = data.find('\n', at);
        size_t len = end == std::string_view::npos ? data.size() - at : end - at + 1;
        // Line ends stay part of their line. A line over 513 bytes is cut into pieces: 600 bytes
        // become 513 and 87.
        len = std::min<size_t>(len, 513);
        lines.push_back(data.substr(at, len));
        at += len;
    }
    size_t first = lines.size();
    for (size_t i = 0; i < lines.size(); ++i)
        if (lines[i].starts_with(kDestinationLine)) {
            first = i;
            break;
        }
    if (first == lines.size()) {
        // Without a destination line the list stays empty, so the caller's loop sends nothing at
        // all.
        split.before = data;
        return split;
    }
    size_t last = first;
    // Takes only the consecutive run. Destination lines further down remain in after and go out
    // with every transmission.
    while (last < lines.size() && lines[last].starts_with(kDestinationLine)) {
        split.lines.push_back(lines[last]);
        ++last;
    }
    // The pieces point into data, so the difference of the pointers is the offset of the line in
    // the header.
    const size_t beforeLen = lines[first].data() - data.data();
    split.before = data.substr(0, beforeLen);
    const size_t afterAt = last < lines.size() ? lines[last].data() - data.data() : data.size();
    split.after = data.substr(afterAt);
    return split;
}

bool Send(RENDER_PDEV* pdev, HANDLE h, std::string_view bytes) {
    if (bytes.empty()) return true;
    DWORD written = 0;
    // A write that succeeds but reports fewer bytes than requested counts as a failure.
    return pdev->core->WritePrinterChunked(h, reinterpret_cast<const BYTE*>(bytes.data()),
                                           static_cast<DWORD>(bytes.size()), &written) &&
           written == bytes.size();
}

// One transmission: the header with one destination line, then the pages.
bool SendOne(RENDER_PDEV* pdev, HANDLE h, const HeaderSplit& split, size_t i, HANDLE spool,
             uint32_t tailFrom, std::vector<uint8_t>& buffer) {
    if (!Send(pdev, h, split.before) || !Send(pdev, h, split.lines[i]) ||
        !Send(pdev, h, split.after))
        return false;
    LONG high = 0;
    // The header has just been sent from memory with a single destination line, so the spool is
    // read from behind its own header. The position is set anew each time because the previous
    // transmission left the handle at the end of the file.
    if (SetFilePointer(spool, static_cast<LONG>(tailFrom), &high, FILE_BEGIN) != tailFrom)
        return false;
    for (;;) {
        DWORD read = 0;
        if (!ReadFile(spool, buffer.data(), kCopyPiece, &read, nullptr)) return false;
        if (read &&
            !Send(pdev, h, std::string_view(reinterpret_cast<const char*>(buffer.data()), read)))
            return false;
        // A short read marks the end. When the remaining data is an exact multiple of 256 KiB, one
        // more read returns zero bytes and ends the loop.
        if (read < kCopyPiece) return true;
    }
}

}  // namespace

// Sends the spooled job once per destination line, then deletes the spool. With three lines the
// first goes out on the printer handle already open and the other two each get a raw print job of
// their own.
int ResendJobPerDestination(RX_CONTEXT* c, RENDER_PDEV* pdev) {
    if (!c || !pdev || !pdev->core || c->output.size() != kRxOutputRecordSize) return -1;
    const std::u16string path = GetText(c->output, 268, 260);
    HANDLE spool = CreateFileW(reinterpret_cast<LPCWSTR>(path.c_str()), GENERIC_READ, 0, nullptr,
                               OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (spool == INVALID_HANDLE_VALUE || !spool) return -1;
    std::vector<uint8_t> buffer;
    int result = 0;
    try {
        buffer.resize(kCopyPiece);
    } catch (const std::bad_alloc&) {
        // The buffer stays empty, which skips the sending loop, but the spool file is still closed
        // and deleted below.
        result = -1;
    }
    std::string_view header;
    if (c->jobHeader.size() >= 8) {
        const uint32_t length = static_cast<uint32_t>(c->jobHeader[4]) |
                                static_cast<uint32_t>(c->jobHeader[5]) << 8 |
                                static_cast<uint32_t>(c->jobHeader[6]) << 16 |
                                static_cast<uint32_t>(c->jobHeader[7]) << 24;
        // The stored length is limited to the bytes actually behind the two leading words, so the
        // view cannot run past the record.
        header = std::string_view(reinterpret_cast<const char*>(c->jobHeader.data() + 8),
                                  std::min<size_t>(length, c->jobHeader.size() - 8));
    }
    const HeaderSplit split = SplitHeader(header);
    for (size_t i = 0; !buffer.empty() && i < split.lines.size(); ++i) {
        HANDLE h = pdev->printer;
        if (i > 0) {
            h = pdev->core->OpenRawPrintJob(pdev->printer, pdev->documentName);
            if (!h) {
                result = -1;
                // Failing to open a job stops the remaining destinations, while a failed
                // transmission is noted in the result and the next destination is still tried.
                break;
            }
        }
        const bool sent =
            SendOne(pdev, h, split, i, spool, static_cast<uint32_t>(header.size()), buffer);
        if (i > 0) {
            // A transmission cut short is withdrawn, never delivered as whole.
            if (!sent)
                pdev->core->AbortRawPrintJob(h);
            else if (!pdev->core->CloseRawPrintJob(h))
                result = -1;
        }
        if (!sent) result = -1;
    }
    // The handle was opened without delete sharing, so the file can be deleted only after it is
    // closed.
    CloseHandle(spool);
    DeleteFileW(reinterpret_cast<LPCWSTR>(path.c_str()));
    return result;
}
