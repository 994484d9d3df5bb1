/*
 * Sends drawing commands to a PDL_ENCODER for tests and leaves out those that would change
 * nothing. Setters that keep state compare with it first, then encode, and store the new value
 * only after success, so a failed command is sent again on the next call. Fails counts the
 * commands and can make them fail from a chosen one on. Page, cell and clip path queries are
 * answered from the object's own fields, and clip changes are only logged.
 */
#include "render/testing/encoder_front.h"

#include <cstring>

#include "platform/base/sysinfo.h"
#include "render/encoder/encoder.h"
#include "render/encoder/gstate.h"

namespace qztest {

namespace {

// Grey uses the first byte alone. Other formats read three bytes and pack them with the first one
// highest: 12 34 56 becomes 0x123456.
uint32_t ColourValue(uint8_t format, const uint8_t* colour) {
    if (format == COLOUR_FORMAT_GREY) return colour[0];
    return (static_cast<uint32_t>(colour[0]) << 16) | (static_cast<uint32_t>(colour[1]) << 8) |
           colour[2];
}

// Callers see only 0 or -1; the encoder's own error code is not passed on.
int Result(int encoderResult) {
    return encoderResult == 0 ? 0 : -1;
}

}  // namespace

// The graphics state belongs to this object and is freed by its destructor; the encoder is only
// used, not freed.
EncoderFront::EncoderFront(PDL_ENCODER* encoder) : encoder_(encoder), state_(AllocGraphicsState()) {
    ResetGraphicsState(state_);
}

EncoderFront::~EncoderFront() {
    FreeGraphicsState(state_);
}

// Counts the command before testing it. With failAt 3 two commands pass, and the third and all
// later ones fail; 0 means no forced failure. Calls that return early because nothing changed are
// not counted.
bool EncoderFront::Fails() {
    ++commands_;
    return failAt > 0 && commands_ >= failAt;
}

uint32_t EncoderFront::SetAxisValidFlag(uint32_t flag) {
    return ExchangeAxisValidFlag(state_, flag);
}

int EncoderFront::SetAxisIfChanged(const float axis[6]) {
    if (IsSameAxis(state_, axis)) return 0;
    if (Fails() || EncodeSetAxis(encoder_, axis) != 0) return -1;
    // Stored only once the encoder has accepted it; storing earlier would make a retry look
    // unchanged and be skipped.
    StoreAxis(state_, axis);
    return 0;
}

int EncoderFront::SetLineCapIfChanged(int32_t cap) {
    if (IsSameLineCap(state_, cap)) return 0;
    if (Fails() || EncodeSetLineCap(encoder_, static_cast<uint8_t>(cap)) != 0) return -1;
    StoreLineCap(state_, cap);
    return 0;
}

int EncoderFront::SetLineJoinIfChanged(int32_t join) {
    if (IsSameLineJoin(state_, join)) return 0;
    if (Fails() || EncodeSetLineJoin(encoder_, static_cast<uint8_t>(join)) != 0) return -1;
    StoreLineJoin(state_, join);
    return 0;
}

int EncoderFront::SetDrawModeIfChanged(int32_t mode) {
    if (IsSameDrawMode(state_, mode)) return 0;
    if (Fails() || EncodeSetDrawMode(encoder_, static_cast<uint8_t>(mode)) != 0) return -1;
    StoreDrawMode(state_, mode);
    return 0;
}

int EncoderFront::SetRopModeIfChanged(int32_t kind, int32_t code) {
    if (IsSameRopMode(state_, kind, code)) return 0;
    if (Fails() ||
        EncodeSetRopMode(encoder_, static_cast<uint8_t>(kind), static_cast<uint32_t>(code)) != 0)
        return -1;
    StoreRopMode(state_, kind, code);
    return 0;
}

// Answers from the remembered state, so it sends nothing and is not counted as a command.
int EncoderFront::GetCurrentRop(int32_t* kind, int32_t* code) {
    if (!kind || !code) return -1;
    GetRopMode(state_, kind, code);
    return 0;
}

int EncoderFront::SetLineWidthIfChanged(float width) {
    if (IsSameLineWidth(state_, width)) return 0;
    // A width that survives the round trip through uint16_t goes out as an integer command. 3.0
    // does; 2.5 becomes 2, differs, and is sent as a float.
    const bool integral = width == static_cast<float>(static_cast<uint16_t>(width));
    const int r = integral ? EncodeSetLineWidth(encoder_, static_cast<uint16_t>(width))
                           : EncodeSetLineWidthF(encoder_, width);
    if (Fails() || r != 0) return -1;
    StoreLineWidth(state_, width);
    return 0;
}

int EncoderFront::SetLineTypeIfChanged(int32_t type, float offset, int32_t count,
                                       const float* dashes) {
    // A dash pattern (type 6) is always sent.
    if (type != 6 && IsSameLineType(state_, type)) return 0;
    if (Fails() || EncodeSetLineTypeF(encoder_, static_cast<uint8_t>(type), offset,
                                      static_cast<uint8_t>(count), dashes) != 0)
        return -1;
    // Only the type is remembered, not the offset or the dashes, so the state could not tell two
    // different dash patterns apart.
    StoreLineType(state_, type);
    return 0;
}

int EncoderFront::SetSolidColorIfChanged(uint32_t, uint8_t slot, uint8_t format,
                                         const uint8_t* colour) {
    const int32_t value = static_cast<int32_t>(ColourValue(format, colour));
    if (IsSameSolidColor(state_, slot, format, value)) return 0;
    if (Fails() || EncodeSetSolidColor(encoder_, slot, format, static_cast<uint32_t>(value)) != 0)
        return -1;
    StoreSolidColor(state_, slot, format, value);
    return 0;
}

// Sent on every call: the graphics state is neither asked nor updated here. The origin is narrowed
// to 16 bits for the command.
int EncoderFront::SetHatchPatternIfChanged(uint32_t, const POINTL& origin, uint8_t slot,
                                           uint8_t format, uint32_t pattern,
                                           const uint8_t* colour) {
    if (Fails()) return -1;
    return Result(EncodeSetHatchPattern(
        encoder_, static_cast<int16_t>(origin.x), static_cast<int16_t>(origin.y), slot, format,
        ColourValue(format, colour), static_cast<uint8_t>(pattern)));
}

int EncoderFront::SetMaskPatternIfChanged(const POINTL& origin, uint8_t slot, uint8_t format,
                                          const uint8_t* colour, uint16_t width, uint16_t height,
                                          const uint8_t* rows) {
    // Like the hatch pattern, a mask goes out each time without a look at the state.
    if (Fails()) return -1;
    return Result(EncodeSetMaskPattern(encoder_, static_cast<int16_t>(origin.x),
                                       static_cast<int16_t>(origin.y), slot, format,
                                       ColourValue(format, colour), width, height, rows));
}

int EncoderFront::SetBackgroundColourIfChanged(uint8_t slot, uint8_t format, uint8_t mode,
                                               const uint8_t* colour) {
    // Only mode 1 counts as opaque; every other mode is compared, sent and stored as 0.
    const uint8_t opaque = mode == 1 ? 1 : 0;
    const int32_t value = static_cast<int32_t>(ColourValue(format, colour));
    if (IsSameBackground(state_, slot, format, opaque, value)) return 0;
    if (Fails() ||
        SetBackgroundState(encoder_, slot, format, opaque, static_cast<uint32_t>(value)) != 0)
        return -1;
    StoreBackground(state_, slot, format, opaque, value);
    return 0;
}

int EncoderFront::SetRasterPatternIfChanged(const POINTL& origin, uint8_t slot, uint8_t format,
                                            uint8_t bitsPerComponent, int16_t width, int16_t height,
                                            uint8_t flag, uint32_t length, const uint8_t* bytes) {
    // The comparison gets the origin in full 32 bits, while the command takes it as 16-bit
    // numbers.
    const int32_t at[2] = {origin.x, origin.y};
    if (IsSameRasterPattern(state_, at, slot, format, bitsPerComponent, width, height, flag,
                            static_cast<int32_t>(length), bytes))
        return 0;
    if (Fails() || EncodeSetRasterPattern(encoder_, static_cast<int16_t>(origin.x),
                                          static_cast<int16_t>(origin.y), slot, format,
                                          bitsPerComponent, static_cast<uint16_t>(width),
                                          static_cast<uint16_t>(height), flag, length, bytes) != 0)
        return -1;
    StoreRasterPattern(state_, at, slot, format, bitsPerComponent, width, height, flag,
                       static_cast<int32_t>(length), bytes);
    return 0;
}

// Forgets the remembered values without sending anything, so it is not counted as a command. An
// open path is dropped too, and the next MoveTo begins a new one.
int EncoderFront::ResetDrawState() {
    ResetGraphicsState(state_);
    pathOpen_ = false;
    return 0;
}

int EncoderFront::EmitInitClip() {
    return Fails() ? -1 : Result(EncodeInitClip(encoder_));
}

int EncoderFront::EmitDrawImage(const PDL_IMAGE_RECORD& record) {
    // This one call of Fails also covers the tail below, so an image and its tail count as a
    // single command.
    if (Fails() || EncodeDrawImage(encoder_, record) != 0) return -1;
    // A compressed image's tail group follows the command.
    if (record.tailFlag == 2 && record.compression != 1)
        return Result(EncodeDrawImageTail(encoder_, record));
    return 0;
}

int EncoderFront::EmitDrawImageMask(const PDL_MASK_RECORD& record) {
    return Fails() ? -1 : Result(EncodeDrawImageMask(encoder_, record));
}

int EncoderFront::EmitImageData(const uint8_t* bytes, uint32_t count) {
    return Fails() ? -1 : Result(EncodeImageData(encoder_, bytes, count));
}

// Begins a path if none is open; further moves then stay in the same path. Coordinates come in
// sixteenths and are sent as floats, so x = 24 goes out as 1.5. The path start and the move count
// as one command.
int EncoderFront::MoveTo(int32_t x, int32_t y) {
    if (Fails()) return -1;
    if (!pathOpen_ && EncodeInitPath(encoder_) != 0) return -1;
    // Set only after the path start was accepted, so that a retry sends it again.
    pathOpen_ = true;
    pointX_ = x;
    pointY_ = y;
    return Result(EncodeMovePointF(encoder_, x / 16.0f, y / 16.0f));
}

int EncoderFront::LineTo(int32_t x, int32_t y) {
    // A line needs a path opened by MoveTo. The count goes up even when the call is refused for
    // lack of one.
    if (Fails() || !pathOpen_) return -1;
    // The point is passed on in sixteenths, not divided as in MoveTo.
    const int32_t point[2] = {x, y};
    pointX_ = x;
    pointY_ = y;
    return Result(EncodeAddLinePathF(encoder_, 1, point));
}

int EncoderFront::DrawPath() {
    if (Fails()) return -1;
    // Cleared before the encoder's answer is known, so the next MoveTo starts a new path even if
    // drawing fails. A failure forced by Fails returns earlier and leaves the path open.
    pathOpen_ = false;
    return Result(EncodeDrawPath(encoder_));
}

int EncoderFront::GetPrintableArea(uint32_t, RECTL* area) {
    if (!area) return -1;
    *area = printableArea;
    return 0;
}

int32_t EncoderFront::PageUnitsToPixels(int32_t value, bool) {
    // The cast drops the fraction, rounding toward zero.
    return static_cast<int32_t>(value * pixelsPerPageUnit);
}

int EncoderFront::GetCellRectangle(RECTL* cell, int index) {
    if (!cell || index < 0 || static_cast<size_t>(index) >= cells.size()) return -1;
    *cell = cells[static_cast<size_t>(index)];
    return 0;
}

int EncoderFront::GetFirstCellTransform(const void*, const void*, float transform[6],
                                        float* cellWidth, float* cellHeight) {
    if (!transform || !cellWidth || !cellHeight) return -1;
    // Copies the whole of firstCell, which therefore must not be larger than the caller's six
    // floats.
    std::memcpy(transform, firstCell, sizeof firstCell);
    *cellWidth = cellSize[0];
    *cellHeight = cellSize[1];
    return 0;
}

int EncoderFront::SetClipRegion(const RECTL* r) {
    // Leaves a readable trace for the test to compare; a null rectangle is logged as "none".
    // Nothing is sent or counted.
    log.push_back(r ? "SetClipRegion(" + std::to_string(r->left) + "," + std::to_string(r->top) +
                          "," + std::to_string(r->right) + "," + std::to_string(r->bottom) + ")"
                    : std::string("SetClipRegion(none)"));
    return 0;
}

int EncoderFront::SetClipFromPlacement(const BAND_PLACEMENT&) {
    log.push_back("SetClipFromPlacement");
    return placementResult;
}

// The result 4 means that a block was delivered. Any other pathResult is returned as it is, before
// the outputs are touched, and 3 is returned when the allocation fails. On success the block is
// handed to the caller and not kept here.
int EncoderFront::PathToPointList(CLIPOBJ*, HGLOBAL* block, uint32_t* size, uint32_t* count) {
    if (pathResult != 4) return pathResult;
    const uint32_t bytes = static_cast<uint32_t>(pathPoints.size() * sizeof(POINTFIX));
    // With GMEM_FIXED the handle is itself the address, so it can be copied to without a lock. An
    // empty path asks for 1 byte, so it still yields a block, with size and count 0.
    HGLOBAL g = GlobalAlloc(GMEM_FIXED, bytes ? bytes : 1);
    if (!g) return 3;
    if (bytes) std::memcpy(g, pathPoints.data(), bytes);
    *block = g;
    *size = bytes;
    *count = static_cast<uint32_t>(pathPoints.size());
    return 4;
}

}  // namespace qztest
