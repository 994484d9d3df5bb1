/*
 * Sits between the drawing code and the PDL encoder, turning drawing requests into encoder
 * commands and dropping those that would repeat what the device already has. The change-tested
 * setters compare a value with the graphics state, send it on a difference and store it after the
 * encoder accepts it, so a failed send is tried again. Pattern emitters send without comparing and
 * then invalidate cached colours, while path, image, job and page calls go straight to the
 * encoder. A drawer is created from a valid render pdev, reset per page, and destroyed by its
 * owner. Calls that can fail return 0 or -1.
 */
#include "render/drawing/drawer.h"

#include <cmath>
#include <cstring>
#include <new>

#include "platform/base/sysinfo.h"
#include "render/encoder/encoder.h"
#include "render/encoder/gstate.h"
#include "render/fonts/glyph_records.h"
#include "render/settings/setting_items.h"

namespace {

bool Integral16(float v) {
    return std::floor(v) == v && v >= -32768.0f && v <= 32767.0f;
}

bool Fits16(int32_t v) {
    return v >= -32768 && v <= 32767;
}

// Folds any nonzero encoder result into -1, so callers see one failure value.
int Ok(int encoderResult) {
    return encoderResult == 0 ? 0 : -1;
}

// Sorts Windows into levels by version number: major 4 or below gives 1, 5.0 gives 2, and 5.1 or
// anything later gives 3. Zero means the query failed, and CreateDrawer then refuses to build a
// drawer.
int SystemLevel() {
    OSVERSIONINFOW v{};
    v.dwOSVersionInfoSize = sizeof v;
    if (!GetVersionExW(&v)) return 0;
    if (v.dwMajorVersion <= 4) return 1;
    if (v.dwMajorVersion == 5 && v.dwMinorVersion == 0) return 2;
    return 3;
}

}  // namespace

// The conditional operator binds last, so the result is 1 when at least one of the four job
// options is set. ResetDrawState compares the stored flag with exactly 1.
int32_t ComputeReplayFlag(const JOB_SETTINGS& js) {
    return js.poster || js.booklet || js.reverseOrder || js.manualDuplex ? 1 : 0;
}

// Returns null on an invalid pdev, a failed version query or a failed allocation, freeing the
// half-built drawer in the last case. The new drawer is not stored in the pdev here, yet
// ResetDrawerForPage looks for it in pdev->drawing.drawer, so the caller has to put it there.
PDL_DRAWER* CreateDrawer(RENDER_PDEV* pdev, int32_t fontStreamMode) {
    if (!IsValidRenderPdev(pdev)) return nullptr;
    const int level = SystemLevel();
    if (level == 0) return nullptr;
    auto* d = new (std::nothrow) PDL_DRAWER;
    if (!d) return nullptr;
    d->state = AllocGraphicsState();
    if (!d->state) {
        delete d;
        return nullptr;
    }
    // Borrowed from the pdev: DestroyDrawer does not free it, so the encoder must outlive the
    // drawer.
    d->encoder = pdev->encoder;
    d->replay = ComputeReplayFlag(pdev->jobSettings);
    d->fontStreamSet = fontStreamMode;
    d->fontStreamMode = fontStreamMode;
    d->headerVersion = static_cast<int32_t>(GetEffectiveItemValue(pdev, 8205, 5, 4));
    d->systemLevel = level;
    ResetGraphicsState(d->state);
    return d;
}

// Frees the state and the glyph record cache, which the drawer owns, before the drawer itself.
// Null is accepted. Pointers kept elsewhere, such as pdev->drawing.drawer, are not cleared and
// must not be used afterwards.
void DestroyDrawer(PDL_DRAWER* d) {
    if (!d) return;
    FreeGraphicsState(d->state);
    DestroyGlyphRecordCache(d->glyphRecords);
    delete d;
}

int ResetDrawState(PDL_DRAWER* d) {
    if (!d || !d->state) return -1;
    // Selection slots get their own reset, made here just for jobs whose replay flag is 1; the
    // graphics state reset below runs for every job.
    if (d->replay == 1) ResetSelectionSlots(d->state);
    ResetGraphicsState(d->state);
    d->axisPending = 0;
    d->currentPoint[0] = d->currentPoint[1] = 0;
    return 0;
}

// With a nonzero flag this also restarts the per-job parts: selection slots, page command mode,
// replay flag and glyph records. With zero it does no more than ResetDrawState.
int ResetDrawerForPage(RENDER_PDEV* pdev, int flag) {
    if (!IsValidRenderPdev(pdev) || !pdev->drawing.drawer) return -1;
    PDL_DRAWER* d = pdev->drawing.drawer;
    if (flag) {
        ResetSelectionSlots(d->state);
        d->pageCommandMode = 1;
        // Must be refreshed before ResetDrawState below, which reads it to decide about the
        // selection slots.
        d->replay = ComputeReplayFlag(pdev->jobSettings);
        ClearGlyphRecordCache(d->glyphRecords);
    }
    return ResetDrawState(d);
}

// ---- change-tested setters ----

int SetAxisIfChanged(PDL_DRAWER* d, const float axis[6]) {
    if (!d || !axis) return -1;
    if (IsSameAxis(d->state, axis)) return 0;
    // The encoder goes first: storing before a failed send would make the next call with the same
    // axis look unchanged and be skipped.
    if (EncodeSetAxis(d->encoder, axis) != 0) return -1;
    StoreAxis(d->state, axis);
    d->axisPending = 0;
    return 0;
}

// Changes the cached axis without sending a command. The cache may then differ from what was last
// encoded, and axisPending is left as it was.
int CacheAxisOnly(PDL_DRAWER* d, const float axis[6]) {
    if (!d || !axis) return -1;
    if (!IsSameAxis(d->state, axis)) StoreAxis(d->state, axis);
    return 0;
}

// Returns what the state's exchange call hands back. A null drawer gives 0 here, not the -1 used
// by the setters.
uint32_t SetAxisValidFlag(PDL_DRAWER* d, uint32_t flag) {
    if (!d) return 0;
    d->axisPending = 0;
    return ExchangeAxisValidFlag(d->state, flag);
}

int SetLineCapIfChanged(PDL_DRAWER* d, int32_t cap) {
    if (!d) return -1;
    // Compare, send and store all use the low byte, so 0x101 and 1 count as the same cap. The
    // join, adjust, fill and draw mode setters below follow the same pattern.
    const int32_t v = cap & 0xFF;
    if (IsSameLineCap(d->state, v)) return 0;
    if (EncodeSetLineCap(d->encoder, static_cast<uint8_t>(v)) != 0) return -1;
    StoreLineCap(d->state, v);
    return 0;
}

int SetLineJoinIfChanged(PDL_DRAWER* d, int32_t join) {
    if (!d) return -1;
    const int32_t v = join & 0xFF;
    if (IsSameLineJoin(d->state, v)) return 0;
    if (EncodeSetLineJoin(d->encoder, static_cast<uint8_t>(v)) != 0) return -1;
    StoreLineJoin(d->state, v);
    return 0;
}

int SetAdjustStrokeIfChanged(PDL_DRAWER* d, int32_t value) {
    if (!d) return -1;
    const int32_t v = value & 0xFF;
    if (IsSameAdjustStroke(d->state, v)) return 0;
    if (EncodeAdjustStroke(d->encoder, static_cast<uint8_t>(v)) != 0) return -1;
    StoreAdjustStroke(d->state, v);
    return 0;
}

int SetFillModeIfChanged(PDL_DRAWER* d, int32_t mode) {
    if (!d) return -1;
    const int32_t v = mode & 0xFF;
    if (IsSameFillMode(d->state, v)) return 0;
    if (EncodeSetFillMode(d->encoder, static_cast<uint8_t>(v)) != 0) return -1;
    StoreFillMode(d->state, v);
    return 0;
}

int SetDrawModeIfChanged(PDL_DRAWER* d, int32_t mode) {
    if (!d) return -1;
    const int32_t v = mode & 0xFF;
    if (IsSameDrawMode(d->state, v)) return 0;
    if (EncodeSetDrawMode(d->encoder, static_cast<uint8_t>(v)) != 0) return -1;
    StoreDrawMode(d->state, v);
    return 0;
}

int SetRopModeIfChanged(PDL_DRAWER* d, int32_t first, int32_t second) {
    if (!d) return -1;
    // Just the kind is cut to a byte; the second value is compared and stored at full width.
    const int32_t kind = first & 0xFF;
    if (IsSameRopMode(d->state, kind, second)) return 0;
    if (EncodeSetRopMode(d->encoder, static_cast<uint8_t>(kind), static_cast<uint32_t>(second)) !=
        0)
        return -1;
    StoreRopMode(d->state, kind, second);
    return 0;
}

int SetGraphicsModeIfChanged(PDL_DRAWER* d, int32_t first, int32_t second) {
    if (!d) return -1;
    if (IsSameGraphicsMode(d->state, first, second)) return 0;
    if (EncodeSetGraphicsMode(d->encoder, first, second) != 0) return -1;
    StoreGraphicsMode(d->state, first, second);
    return 0;
}

int SetSelectionIfChanged(PDL_DRAWER* d, int32_t slotFlag, int32_t value) {
    if (!d) return -1;
    // A low byte of 1 picks slot 1 and any other picks slot 0. GetSelectionSlot uses the same
    // mapping, so the two must change together.
    const int32_t selector = (slotFlag & 0xFF) == 1 ? 1 : 0;
    // Cached sign-extended from 16 bits: 0xFFFF is stored as -1, and GetSelectionSlot casts it
    // back to 65535.
    const int32_t v = static_cast<int16_t>(value);
    if (IsSameSelection(d->state, selector, v)) return 0;
    if (EncodeSetPatternResolution(d->encoder, static_cast<uint8_t>(slotFlag),
                                   static_cast<uint16_t>(value)) != 0)
        return -1;
    StoreSelection(d->state, selector, v);
    return 0;
}

int SetLineWidthIfChanged(PDL_DRAWER* d, float width) {
    if (!d) return -1;
    if (IsSameLineWidth(d->state, width)) return 0;
    // Whole widths within 16 bits take the short command unless floatSwitch is set: 3.0 goes as a
    // word, 2.5 as a float. The cast passes through int16_t because converting a negative float
    // straight to an unsigned type is undefined; -1.0 becomes 0xFFFF.
    const int r =
        !d->floatSwitch && Integral16(width)
            ? EncodeSetLineWidth(d->encoder, static_cast<uint16_t>(static_cast<int16_t>(width)))
            : EncodeSetLineWidthF(d->encoder, width);
    if (r != 0) return -1;
    StoreLineWidth(d->state, width);
    return 0;
}

int SetMiterLimitIfChanged(PDL_DRAWER* d, float limit) {
    if (!d) return -1;
    if (IsSameMiterLimit(d->state, limit)) return 0;
    // The short form holds a signed byte here, not a word, so 10.0 fits while 200.0 goes out as a
    // float.
    const bool integral = std::floor(limit) == limit && limit >= -128.0f && limit <= 127.0f;
    const int r =
        !d->floatSwitch && integral
            ? EncodeSetMiterLimit(d->encoder, static_cast<uint8_t>(static_cast<int8_t>(limit)))
            : EncodeSetMiterLimitF(d->encoder, limit);
    if (r != 0) return -1;
    StoreMiterLimit(d->state, limit);
    return 0;
}

// Type 6 carries a dash pattern. For other types offset and dashes are ignored and just the type
// is compared and sent, though count must still be valid. The limit of 255 matches both the count
// byte in the command and the local arrays.
int SetLineTypeIfChanged(PDL_DRAWER* d, int32_t type, float offset, int32_t count,
                         const float* dashes) {
    if (!d || count < 0 || count > 255 || (count && !dashes)) return -1;
    const int32_t t = type & 0xFF;
    if (t != 6) {
        if (IsSameLineType(d->state, t)) return 0;
        if (EncodeSetLineType(d->encoder, static_cast<uint8_t>(t), 0, 0, nullptr) != 0) return -1;
        // Cached only once the device has it: a failed send is tried again.
        StoreLineType(d->state, t);
        return 0;
    }
    bool integral = !d->floatSwitch && Integral16(offset);
    // One command has one number format, so a single fractional or large dash sends the whole
    // pattern as floats: {4, 2} goes as words, {4, 2.5} as floats.
    for (int32_t i = 0; integral && i < count; ++i) integral = Integral16(dashes[i]);
    int r;
    if (integral) {
        uint16_t words[255];
        for (int32_t i = 0; i < count; ++i)
            words[i] = static_cast<uint16_t>(static_cast<int16_t>(dashes[i]));
        r = EncodeSetLineType(d->encoder, 6, static_cast<uint16_t>(static_cast<int16_t>(offset)),
                              static_cast<uint8_t>(count), words);
    } else {
        r = EncodeSetLineTypeF(d->encoder, 6, offset, static_cast<uint8_t>(count), dashes);
    }
    if (r != 0) return -1;
    // A dash pattern is never compared: the next type is sent in any case.
    ClearLineType(d->state);
    return 0;
}

// Converts integer dashes to float and lets SetLineTypeIfChanged choose the format. Values within
// 16 bits are exact in a float, so they still reach the word command; 40000 ends up in the float
// one.
int SetLineTypeIfChangedI(PDL_DRAWER* d, int32_t type, int32_t offset, int32_t count,
                          const int32_t* dashes) {
    if (!d || count < 0 || count > 255 || (count && !dashes)) return -1;
    if ((type & 0xFF) != 6) return SetLineTypeIfChanged(d, type, 0.0f, 0, nullptr);
    float values[255];
    for (int32_t i = 0; i < count; ++i) values[i] = static_cast<float>(dashes[i]);
    return SetLineTypeIfChanged(d, type, static_cast<float>(offset), count, values);
}

namespace {
// Builds the 24-bit value: bytes 12 34 56 (hex) give 0x123456. Code 3 is grey, read from one byte
// and spread over all three channels, so 0x80 gives 0x808080; other codes need three readable
// bytes.
uint32_t ColourValue(uint8_t code, const uint8_t* colour) {
    return code == 3 ? colour[0] * 0x010101u
                     : static_cast<uint32_t>(colour[0]) << 16 |
                           static_cast<uint32_t>(colour[1]) << 8 | colour[2];
}
// What the colour commands carry: the grey byte alone, else red, green, blue.
uint32_t CommandColour(uint8_t code, const uint8_t* colour) {
    return code == 3 ? colour[0] : ColourValue(code, colour);
}
}  // namespace

int SetSolidColorIfChanged(PDL_DRAWER* d, uint8_t, uint8_t mode, uint8_t code,
                           const uint8_t* colour) {
    if (!d || !colour) return -1;
    const uint32_t value = ColourValue(code, colour);
    if (IsSameSolidColor(d->state, mode, code, static_cast<int32_t>(value))) return 0;
    // The cache holds the spread grey while the command carries the single byte: grey 0x80 is
    // stored as 0x808080 and sent as 0x80.
    if (EncodeSetSolidColor(d->encoder, mode, code, code == 3 ? colour[0] : value) != 0) return -1;
    StoreSolidColor(d->state, mode, code, static_cast<int32_t>(value));
    // A solid colour replaces the raster pattern, so the stored pattern is dropped and the next
    // one is sent even if it is identical.
    FreeGStateData(d->state);
    return 0;
}

int SetRasterPatternIfChanged(PDL_DRAWER* d, const int32_t origin[2], uint8_t slot, uint8_t kind,
                              uint8_t bits, int16_t width, int16_t height, uint8_t flag,
                              uint32_t size, const uint8_t* data) {
    if (!d || !origin || (size && !data)) return -1;
    if (IsSameRasterPattern(d->state, origin, slot, kind, bits, width, height, flag,
                            static_cast<int32_t>(size), data))
        return 0;
    if (EncodeSetRasterPattern(d->encoder, static_cast<int16_t>(origin[0]),
                               static_cast<int16_t>(origin[1]), slot, kind, bits,
                               static_cast<uint16_t>(width), static_cast<uint16_t>(height), flag,
                               size, data) != 0)
        return -1;
    StoreRasterPattern(d->state, origin, slot, kind, bits, width, height, flag,
                       static_cast<int32_t>(size), data);
    // The counterpart of the step in SetSolidColorIfChanged: the next solid colour is sent again,
    // even if it equals the one before this pattern.
    ResetGStateMarkers(d->state);
    return 0;
}

namespace {

// A pattern command's origin in its 16-bit form, unless the float switch is
// set or a coordinate does not fit.
bool OriginFits16(const PDL_DRAWER* d, const POINTL& origin) {
    return d->floatSwitch == 0 && Fits16(origin.x) && Fits16(origin.y);
}

// After a hatch or mask pattern the next solid colour or raster pattern is
// sent again.
int PatternSent(PDL_DRAWER* d, int encoded) {
    // A failed command leaves the cached colour and pattern as they were.
    if (encoded != 0) return -1;
    ResetGStateMarkers(d->state);
    FreeGStateData(d->state);
    return 0;
}

}  // namespace

int EmitHatchPattern(uint32_t, PDL_DRAWER* d, const POINTL& origin, uint8_t slot, uint8_t format,
                     uint32_t pattern, const uint8_t* colour) {
    if (!d || !colour) return -1;
    const uint32_t value = CommandColour(format, colour);
    // Just the low byte of the pattern value reaches the command.
    const auto hatch = static_cast<uint8_t>(pattern);
    if (OriginFits16(d, origin))
        return PatternSent(
            d, EncodeSetHatchPattern(d->encoder, static_cast<int16_t>(origin.x),
                                     static_cast<int16_t>(origin.y), slot, format, value, hatch));
    return PatternSent(
        d, EncodeSetHatchPatternF(d->encoder, static_cast<float>(origin.x),
                                  static_cast<float>(origin.y), slot, format, value, hatch));
}

int EmitMaskPattern(PDL_DRAWER* d, const POINTL& origin, uint8_t slot, uint8_t format,
                    const uint8_t* colour, uint16_t width, uint16_t height, const uint8_t* rows) {
    if (!d || !colour || !rows) return -1;
    const uint32_t value = CommandColour(format, colour);
    if (OriginFits16(d, origin))
        return PatternSent(d, EncodeSetMaskPattern(d->encoder, static_cast<int16_t>(origin.x),
                                                   static_cast<int16_t>(origin.y), slot, format,
                                                   value, width, height, rows));
    return PatternSent(d, EncodeSetMaskPatternF(d->encoder, static_cast<float>(origin.x),
                                                static_cast<float>(origin.y), slot, format, value,
                                                width, height, rows));
}

int SetBackgroundColourIfChanged(PDL_DRAWER* d, uint8_t slot, uint8_t format, uint8_t mode,
                                 const uint8_t* colour) {
    if (!d || !colour) return -1;
    // Mode 1 means opaque and every other mode becomes 0, so modes 0 and 2 share one cached value
    // and switching between them sends nothing.
    const uint8_t opaque = mode == 1 ? 1 : 0;
    const uint32_t value = CommandColour(format, colour);
    if (IsSameBackground(d->state, slot, format, opaque, static_cast<int32_t>(value))) return 0;
    if (SetBackgroundState(d->encoder, slot, format, opaque, value) != 0) return -1;
    StoreBackground(d->state, slot, format, opaque, static_cast<int32_t>(value));
    return 0;
}

// ---- pass-through commands ----

int EmitInitClip(PDL_DRAWER* d) {
    return d ? Ok(EncodeInitClip(d->encoder)) : -1;
}
int EmitClipPath(PDL_DRAWER* d) {
    return d ? Ok(EncodeClipPath(d->encoder)) : -1;
}
int SetRectangleClip(PDL_DRAWER* d, const RECTL& r) {
    if (!d) return -1;
    // All four edges must fit in 16 bits; a single edge of 40000 moves the whole rectangle to the
    // float command.
    if (!d->floatSwitch && Fits16(r.left) && Fits16(r.top) && Fits16(r.right) && Fits16(r.bottom))
        return Ok(EncodeSetRectangleClip(d->encoder, r.left, r.top, r.right, r.bottom));
    const float v[4] = {static_cast<float>(r.left), static_cast<float>(r.bottom),
                        static_cast<float>(r.right), static_cast<float>(r.top)};
    return Ok(EncodeSetRectangleClipF(d->encoder, v));
}
int EmitInitPath(PDL_DRAWER* d) {
    if (!d || EncodeInitPath(d->encoder) != 0) return -1;
    // Set once the encoder has accepted the new path. EmitLineTo refuses to run while this is 0.
    d->pathOpen = 1;
    return 0;
}
int EmitClosePath(PDL_DRAWER* d) {
    if (!d || EncodeClosePath(d->encoder) != 0) return -1;
    d->pathOpen = 0;
    return 0;
}
int EmitDrawPath(PDL_DRAWER* d) {
    if (!d || EncodeDrawPath(d->encoder) != 0) return -1;
    d->pathOpen = 0;
    return 0;
}
int EmitAddBezierPath(PDL_DRAWER* d, uint16_t count, const int32_t* points) {
    if (!d) return -1;
    d->pathOpen = 0;
    return Ok(EncodeAddBezierPath(d->encoder, count, points));
}
int EmitDrawEllipseArc(PDL_DRAWER* d, const float v[6]) {
    return d ? Ok(EncodeDrawEllipseArc(d->encoder, v)) : -1;
}
// Sends the image and, where the record asks for it, a separate tail command. A -1 may therefore
// come from the tail after the image itself was already encoded.
int EmitDrawImage(PDL_DRAWER* d, const PDL_IMAGE_RECORD& record) {
    if (!d || EncodeDrawImage(d->encoder, record) != 0) return -1;
    // An uncompressed image carries its tail inside the command.
    if (record.tailFlag == 2 && record.compression != 1)
        return Ok(EncodeDrawImageTail(d->encoder, record));
    return 0;
}
int EmitDrawImageMask(PDL_DRAWER* d, const PDL_MASK_RECORD& record) {
    return d ? Ok(EncodeDrawImageMask(d->encoder, record)) : -1;
}
int EmitImageData(PDL_DRAWER* d, const uint8_t* data, uint32_t size) {
    return d ? Ok(EncodeImageData(d->encoder, data, size)) : -1;
}
int EmitStartJob(PDL_DRAWER* d, int32_t a, int32_t b, int32_t c, int32_t dValue, int32_t e) {
    if (!d) return -1;
    // Packs three values into one byte: c in bits 0 to 3, b in bits 4 and 5, a in bits 6 and 7.
    // With a=1, b=2, c=3 this is (4|2)*16|3 = 0x63. Larger values of b or c would run into their
    // neighbours, and the cast drops the excess bits of a.
    const uint8_t job = static_cast<uint8_t>((((a * 4) | b) * 16) | c);
    return Ok(
        EncodeStartJob(d->encoder, job, static_cast<uint16_t>(dValue), static_cast<uint16_t>(e)));
}
int EmitEndJob(PDL_DRAWER* d) {
    return d ? Ok(EncodeEndJob(d->encoder)) : -1;
}
int EmitStartPage(PDL_DRAWER* d) {
    return d ? Ok(EncodeStartPage(d->encoder)) : -1;
}
int EmitEndPage(PDL_DRAWER* d) {
    return d ? Ok(EncodeEndPage(d->encoder)) : -1;
}
int EmitShowPage(PDL_DRAWER* d) {
    return d ? Ok(EncodeShowPage(d->encoder)) : -1;
}
int EmitJobHeaderRecord(PDL_DRAWER* d, uint32_t size, const uint8_t* record, int header) {
    // Records shorter than 8 bytes are refused before they reach the encoder.
    if (!d || !record || size < 8) return -1;
    return Ok(EncodeJobData(d->encoder, record, size, header));
}
// Reports success without sending anything, even for a null drawer.
int EmitNothing(PDL_DRAWER*) {
    return 0;
}
// Adds one point to a path begun with EmitInitPath. Closing the path, drawing it or adding a
// Bezier run clears pathOpen, and a line after that fails until a new path is started.
int EmitLineTo(PDL_DRAWER* d, int32_t x, int32_t y) {
    if (!d || !d->pathOpen) return -1;
    const int32_t point[2] = {x, y};
    d->currentPoint[0] = x;
    d->currentPoint[1] = y;
    return Ok(EncodeAddLinePathF(d->encoder, 1, point));
}

// ---- queries ----

int GetSelectionSlot(const PDL_DRAWER* d, int32_t slotFlag, uint16_t* value) {
    if (!d || !value) return -1;
    *value = static_cast<uint16_t>(GetSelection(d->state, (slotFlag & 0xFF) == 1 ? 1 : 0));
    return 0;
}
int GetCurrentRop(const PDL_DRAWER* d, int32_t* kind, int32_t* code) {
    if (!d || !kind || !code) return -1;
    GetRopMode(d->state, kind, code);
    return 0;
}
int GetCurrentAxis(const PDL_DRAWER* d, float axis[6]) {
    if (!d || !axis) return -1;
    LoadAxis(d->state, axis);
    return 0;
}
int GetRopMode(const PDL_DRAWER* d, uint8_t* first, int32_t* second) {
    if (!d || !first || !second) return -1;
    int32_t kind = 0;
    // Resolves to the overload that takes the graphics state, so this is not recursion. It fills
    // an int32_t kind, which is why a local stands between it and the byte output.
    GetRopMode(d->state, &kind, second);
    *first = static_cast<uint8_t>(kind);
    return 0;
}

// ---- range tests ----

int IsIntegral16(const float* values, int n) {
    for (int i = 0; i < n; ++i)
        if (!Integral16(values[i])) return 0;
    return 1;
}
int IsIntegral8(const float* values, int n) {
    for (int i = 0; i < n; ++i)
        if (std::floor(values[i]) != values[i] || values[i] < -128.0f || values[i] > 127.0f)
            return 0;
    return 1;
}
namespace {
// Accepts fixed-point values with four fraction bits when the fraction is zero and the value fits
// 20 signed bits. Shifted right by four, such a value is a whole number from -32768 to 32767: 0x30
// passes and means 3, 0x38 is 3.5 and fails.
bool Fix20(int32_t v) {
    return (v & 0xF) == 0 && v >= -0x80000 && v <= 0x7FFFF;
}
}  // namespace
int IsFixPointList20(const POINTL* points, int n) {
    for (int i = 0; i < n; ++i)
        if (!Fix20(points[i].x) || !Fix20(points[i].y)) return 0;
    return 1;
}
int IsFixRect20(const RECTL& r) {
    return Fix20(r.left) && Fix20(r.top) && Fix20(r.right) && Fix20(r.bottom) ? 1 : 0;
}
// Tests whether the points can be written as 16-bit steps, each measured from the point before and
// not from the start. From x=0, the points 30000 and 60000 pass, because both steps are 30000.
int IsDeltaList16(const POINTL& start, const POINTL* points, int n) {
    if (n <= 0) return 0;
    POINTL previous = start;
    for (int i = 0; i < n; ++i) {
        // Widened to 64 bits first, since the difference of two 32-bit coordinates can overflow 32
        // bits.
        const int64_t dx = static_cast<int64_t>(points[i].x) - previous.x;
        const int64_t dy = static_cast<int64_t>(points[i].y) - previous.y;
        if (dx < -32768 || dx > 32767 || dy < -32768 || dy > 32767) return 0;
        previous = points[i];
    }
    return 1;
}
// Drops the four fraction bits: 48 becomes 3 and -48 becomes -3. The result is exact for points
// that passed IsFixPointList20; otherwise it rounds down, so -8 becomes -1. Both coordinates are
// read before the write, so out may be the same array as points.
void FixToIntPoints(POINTL* out, int n, const POINTL* points) {
    for (int i = 0; i < n; ++i) out[i] = {points[i].x >> 4, points[i].y >> 4};
}
