// The graphics-state cache.
#include "render/encoder/gstate.h"

#include <cstring>
#include <new>

namespace {

// Remembers graphics settings so that a caller can tell whether a new value differs from the
// stored one. The comparisons answer 0 while the valid field is zero, whatever the other fields
// hold. The store functions fill their fields without touching valid, so the caller has to raise
// it through ExchangeAxisValidFlag before a match is possible. Narrow fields are cast the same way
// when stored and when compared, and the resets put back start values and drop the pattern bytes.
bool SameBits(float a, float b) {
    uint32_t x, y;
    std::memcpy(&x, &a, 4);
    std::memcpy(&y, &b, 4);
    return x == y;
}

}  // namespace

// Returns null when memory runs out instead of throwing; the caller owns the result and gives it
// back through FreeGraphicsState.
PDL_GSTATE* AllocGraphicsState() {
    return new (std::nothrow) PDL_GSTATE;
}

void FreeGraphicsState(PDL_GSTATE* s) {
    delete s;
}

// The flag governs every comparison here, not just the axis one. Returning the old value lets a
// caller switch matching off for a while and then restore it.
uint32_t ExchangeAxisValidFlag(PDL_GSTATE* s, uint32_t flag) {
    const uint32_t previous = s->valid;
    s->valid = flag;
    return previous;
}

// Compares bit patterns, so 0.0 and -0.0 count as different and a NaN matches an identical NaN.
int IsSameAxis(const PDL_GSTATE* s, const float m[6]) {
    if (!s->valid) return 0;
    for (int i = 0; i < 6; ++i)
        if (!SameBits(s->axis[i], m[i])) return 0;
    return 1;
}
// Plain float equality, unlike the axis: -0.0 matches 0.0, and a NaN never matches, so it always
// counts as a change.
int IsSameLineWidth(const PDL_GSTATE* s, float v) {
    return s->valid && s->lineWidth == v;
}
int IsSameMiterLimit(const PDL_GSTATE* s, float v) {
    return s->valid && s->miterLimit == v;
}
int IsSameLineJoin(const PDL_GSTATE* s, int32_t v) {
    return s->valid && s->lineJoin == v;
}
int IsSameLineCap(const PDL_GSTATE* s, int32_t v) {
    return s->valid && s->lineCap == v;
}
int IsSameAdjustStroke(const PDL_GSTATE* s, int32_t v) {
    return s->valid && s->adjustStroke == v;
}
int IsSameFillMode(const PDL_GSTATE* s, int32_t v) {
    // The cast mirrors StoreFillMode: 40000 is kept as -25536, and without the same narrowing here
    // it would never match again.
    return s->valid && s->fillMode == static_cast<int16_t>(v);
}
int IsSameDrawMode(const PDL_GSTATE* s, int32_t v) {
    return s->valid && s->drawMode == static_cast<int16_t>(v);
}
int IsSameRopMode(const PDL_GSTATE* s, int32_t kind, int32_t value) {
    return s->valid && s->ropKind == static_cast<int16_t>(kind) && s->ropValue == value;
}
int IsSameSolidColor(const PDL_GSTATE* s, uint8_t slot, uint8_t kind, int32_t value) {
    return s->valid && s->colourSlot == slot && s->colourKind == kind && s->colourValue == value;
}
int IsSameBackground(const PDL_GSTATE* s, uint8_t tag, uint8_t kind, uint8_t opaque,
                     int32_t colour) {
    return s->valid && s->backgroundTag == tag && s->backgroundKind == kind &&
           s->backgroundOpaque == opaque && s->backgroundColour == colour;
}
int IsSameLineType(const PDL_GSTATE* s, int32_t type) {
    // Only the low byte takes part, so 255 and -1 both equal the value that ClearLineType leaves.
    return s->valid && s->lineType == static_cast<uint8_t>(type);
}
int IsSameGraphicsMode(const PDL_GSTATE* s, int32_t first, int32_t second) {
    return s->valid && s->graphicsMode[0] == first && s->graphicsMode[1] == second;
}
int IsSameSelection(const PDL_GSTATE* s, int32_t selector, int32_t value) {
    if (!s->valid) return 0;
    // Selector 1 picks the second slot and any other selector the first, as in StoreSelection and
    // GetSelection.
    return (selector == 1 ? s->selectionB : s->selectionA) == static_cast<int16_t>(value);
}
int IsSameRasterPattern(const PDL_GSTATE* s, const int32_t origin[2], uint8_t slot, uint8_t kind,
                        uint8_t bits, int16_t width, int16_t height, uint8_t flag, int32_t length,
                        const uint8_t* data) {
    // The descriptive fields are stored even when the bytes could not be kept, so they prove
    // nothing without this flag.
    if (!s->valid || !s->hasPatternData) return 0;
    if (s->patternOrigin[0] != origin[0] || s->patternOrigin[1] != origin[1] ||
        s->patternSlot != slot || s->patternKind != kind || s->patternBits != bits ||
        s->patternWidth != width || s->patternHeight != height || s->patternFlag != flag ||
        s->patternLength != length)
        return 0;
    // The sign is tested first because the cast would turn a negative length into a huge size. A
    // zero length matches an empty stored pattern even when data is null.
    if (length < 0 || static_cast<size_t>(length) != s->patternData.size()) return 0;
    if (length && (!data || std::memcmp(data, s->patternData.data(), length) != 0)) return 0;
    return 1;
}

void StoreAxis(PDL_GSTATE* s, const float m[6]) {
    std::memcpy(s->axis, m, sizeof s->axis);
}
void StoreLineWidth(PDL_GSTATE* s, float v) {
    s->lineWidth = v;
}
void StoreMiterLimit(PDL_GSTATE* s, float v) {
    s->miterLimit = v;
}
void StoreLineJoin(PDL_GSTATE* s, int32_t v) {
    s->lineJoin = v;
}
void StoreLineCap(PDL_GSTATE* s, int32_t v) {
    s->lineCap = v;
}
void StoreAdjustStroke(PDL_GSTATE* s, int32_t v) {
    s->adjustStroke = v;
}
void StoreFillMode(PDL_GSTATE* s, int32_t v) {
    s->fillMode = static_cast<int16_t>(v);
}
void StoreDrawMode(PDL_GSTATE* s, int32_t v) {
    s->drawMode = static_cast<int16_t>(v);
}
void StoreRopMode(PDL_GSTATE* s, int32_t kind, int32_t value) {
    s->ropKind = static_cast<int16_t>(kind);
    s->ropValue = value;
}
void StoreSolidColor(PDL_GSTATE* s, uint8_t slot, uint8_t kind, int32_t value) {
    s->colourSlot = slot;
    s->colourKind = kind;
    s->colourValue = value;
}
void StoreBackground(PDL_GSTATE* s, uint8_t tag, uint8_t kind, uint8_t opaque, int32_t colour) {
    s->backgroundTag = tag;
    s->backgroundKind = kind;
    s->backgroundOpaque = opaque;
    s->backgroundColour = colour;
}
void StoreLineType(PDL_GSTATE* s, int32_t type) {
    s->lineType = static_cast<uint8_t>(type);
}
void StoreGraphicsMode(PDL_GSTATE* s, int32_t first, int32_t second) {
    s->graphicsMode[0] = first;
    s->graphicsMode[1] = second;
}
void StoreSelection(PDL_GSTATE* s, int32_t selector, int32_t value) {
    (selector == 1 ? s->selectionB : s->selectionA) = static_cast<int16_t>(value);
}
// The old bytes are released before the new ones are copied, so data must not point into this
// state's own patternData.
void StoreRasterPattern(PDL_GSTATE* s, const int32_t origin[2], uint8_t slot, uint8_t kind,
                        uint8_t bits, int16_t width, int16_t height, uint8_t flag, int32_t length,
                        const uint8_t* data) {
    s->patternOrigin[0] = origin[0];
    s->patternOrigin[1] = origin[1];
    s->patternSlot = slot;
    s->patternKind = kind;
    s->patternBits = bits;
    s->patternWidth = width;
    s->patternHeight = height;
    s->patternFlag = flag;
    s->patternLength = length;
    // Also lowers hasPatternData, so each early exit below leaves a state that IsSameRasterPattern
    // refuses to match.
    FreeGStateData(s);
    if (length < 0 || (length && !data)) return;
    try {
        s->patternData.assign(data, data + length);
        // Raised only after the copy succeeded; when memory runs out the pattern just counts as
        // not stored, and no exception of that kind reaches the caller.
        s->hasPatternData = true;
    } catch (const std::bad_alloc&) {
        s->patternData.clear();
    }
}

void LoadAxis(const PDL_GSTATE* s, float out[6]) {
    std::memcpy(out, s->axis, sizeof s->axis);
}
// The slots are read back as signed 16-bit values, so a stored 40000 returns as -25536.
int32_t GetSelection(const PDL_GSTATE* s, int32_t selector) {
    return selector == 1 ? s->selectionB : s->selectionA;
}
void GetRopMode(const PDL_GSTATE* s, int32_t* kind, int32_t* value) {
    *kind = s->ropKind;
    *value = s->ropValue;
}

// Afterwards a colour matches only if the caller asks for slot 0, kind 0 and value -1.
void ResetGStateMarkers(PDL_GSTATE* s) {
    s->colourValue = -1;
    s->colourSlot = 0;
    s->colourKind = 0;
}
void FreeGStateData(PDL_GSTATE* s) {
    s->patternData.clear();
    // clear() alone keeps the capacity; this asks the vector to hand a large pattern's memory
    // back.
    s->patternData.shrink_to_fit();
    s->hasPatternData = false;
}
void ClearLineType(PDL_GSTATE* s) {
    s->lineType = 255;
}
// Zero is an ordinary value here, not a marker: while valid is nonzero, IsSameSelection with value
// 0 is true right after this.
void ResetSelectionSlots(PDL_GSTATE* s) {
    s->selectionA = s->selectionB = s->selectionExtra = 0;
    std::memset(s->selectionExtraBytes, 0, sizeof s->selectionExtraBytes);
}
// Leaves valid, ropValue and the selection slots as they were; a caller that wants the selections
// cleared calls ResetSelectionSlots too.
void ResetGraphicsState(PDL_GSTATE* s) {
    std::memset(s->axis, 0, sizeof s->axis);
    s->lineWidth = 0;
    // Join, cap, miter limit and stroke adjustment start at -1, so the first non-negative value
    // asked for differs and is seen as a change.
    s->lineJoin = -1;
    s->lineCap = -1;
    s->miterLimit = -1.0f;
    s->adjustStroke = -1;
    s->fillMode = 0;
    s->drawMode = 0;
    s->ropKind = 0;
    ResetGStateMarkers(s);
    s->lineType = 255;
    FreeGStateData(s);
    s->backgroundTag = s->backgroundKind = s->backgroundOpaque = 0;
    s->backgroundColour = 0;
    s->graphicsMode[0] = s->graphicsMode[1] = -1;
}
