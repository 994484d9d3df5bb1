// The graphics-state cache: the last value of every setting sent through the
// encoder, so the drawing front sends a setting only when it changed.
#pragma once

#include <cstdint>
#include <vector>

// Remembers drawing settings so that a caller can ask an IsSame function whether a value differs
// and, if it does, record the new one with the matching Store function. The queries answer 1 for a
// match and 0 for a difference. They work on one shared struct, whose valid flag can make stored
// values count as different without erasing them. A reset writes values such as -1 into fields, so
// the next ordinary setting compares as different.
struct PDL_GSTATE {
    // While this is 0, even an equal line width compares as different; back at 1, the stored width
    // matches again.
    uint32_t valid = 1;
    float axis[6] = {};
    float lineWidth = 0;
    int32_t lineJoin = 0;
    int32_t lineCap = 0;
    float miterLimit = 0;
    int32_t adjustStroke = 0;
    int16_t fillMode = 0;
    int16_t drawMode = 0;
    // Sixteen bits wide while the functions take 32, so a kind of 0x10002 compares equal to a
    // stored 2.
    int16_t ropKind = 0;
    int32_t ropValue = 0;
    uint8_t colourSlot = 0;
    uint8_t colourKind = 0;
    int32_t colourValue = 0;
    uint8_t lineType = 0;
    int32_t patternOrigin[2] = {};
    uint8_t patternSlot = 0, patternKind = 0, patternBits = 0;
    int16_t patternWidth = 0, patternHeight = 0;
    uint8_t patternFlag = 0;
    int32_t patternLength = 0;
    // A length of 0 cannot show that no pattern is held, since an empty pattern with null data can
    // be stored and matched.
    bool hasPatternData = false;
    std::vector<uint8_t> patternData;
    uint8_t backgroundTag = 0, backgroundKind = 0, backgroundOpaque = 0;
    int32_t backgroundColour = 0;
    int32_t graphicsMode[2] = {};
    int16_t selectionA = 0;
    int16_t selectionB = 0;
    int16_t selectionExtra = 0;
    uint8_t selectionExtraBytes[24] = {};
};

PDL_GSTATE* AllocGraphicsState();
void FreeGraphicsState(PDL_GSTATE* s);
// Returns the flag it replaces, so a caller can switch matching off and later put back what was
// there.
uint32_t ExchangeAxisValidFlag(PDL_GSTATE* s, uint32_t flag);

int IsSameAxis(const PDL_GSTATE* s, const float m[6]);
int IsSameLineWidth(const PDL_GSTATE* s, float v);
int IsSameMiterLimit(const PDL_GSTATE* s, float v);
int IsSameLineJoin(const PDL_GSTATE* s, int32_t v);
int IsSameLineCap(const PDL_GSTATE* s, int32_t v);
int IsSameAdjustStroke(const PDL_GSTATE* s, int32_t v);
int IsSameFillMode(const PDL_GSTATE* s, int32_t v);
int IsSameDrawMode(const PDL_GSTATE* s, int32_t v);
int IsSameRopMode(const PDL_GSTATE* s, int32_t kind, int32_t value);
int IsSameSolidColor(const PDL_GSTATE* s, uint8_t slot, uint8_t kind, int32_t value);
int IsSameBackground(const PDL_GSTATE* s, uint8_t tag, uint8_t kind, uint8_t opaque,
                     int32_t colour);
int IsSameLineType(const PDL_GSTATE* s, int32_t type);
int IsSameGraphicsMode(const PDL_GSTATE* s, int32_t first, int32_t second);
int IsSameSelection(const PDL_GSTATE* s, int32_t selector, int32_t value);
int IsSameRasterPattern(const PDL_GSTATE* s, const int32_t origin[2], uint8_t slot, uint8_t kind,
                        uint8_t bits, int16_t width, int16_t height, uint8_t flag, int32_t length,
                        const uint8_t* data);

void StoreAxis(PDL_GSTATE* s, const float m[6]);
void StoreLineWidth(PDL_GSTATE* s, float v);
void StoreMiterLimit(PDL_GSTATE* s, float v);
void StoreLineJoin(PDL_GSTATE* s, int32_t v);
void StoreLineCap(PDL_GSTATE* s, int32_t v);
void StoreAdjustStroke(PDL_GSTATE* s, int32_t v);
void StoreFillMode(PDL_GSTATE* s, int32_t v);
void StoreDrawMode(PDL_GSTATE* s, int32_t v);
void StoreRopMode(PDL_GSTATE* s, int32_t kind, int32_t value);
void StoreSolidColor(PDL_GSTATE* s, uint8_t slot, uint8_t kind, int32_t value);
void StoreBackground(PDL_GSTATE* s, uint8_t tag, uint8_t kind, uint8_t opaque, int32_t colour);
void StoreLineType(PDL_GSTATE* s, int32_t type);
void StoreGraphicsMode(PDL_GSTATE* s, int32_t first, int32_t second);
void StoreSelection(PDL_GSTATE* s, int32_t selector, int32_t value);
// Keeps its own copy of the bytes: changing the caller's buffer afterwards makes the comparison
// fail.
void StoreRasterPattern(PDL_GSTATE* s, const int32_t origin[2], uint8_t slot, uint8_t kind,
                        uint8_t bits, int16_t width, int16_t height, uint8_t flag, int32_t length,
                        const uint8_t* data);

void LoadAxis(const PDL_GSTATE* s, float out[6]);
int32_t GetSelection(const PDL_GSTATE* s, int32_t selector);
void GetRopMode(const PDL_GSTATE* s, int32_t* kind, int32_t* value);

void ResetGStateMarkers(PDL_GSTATE* s);
// Forgets the whole pattern, not just its bytes, so even an empty one with the same fields stops
// matching.
void FreeGStateData(PDL_GSTATE* s);
void ClearLineType(PDL_GSTATE* s);
void ResetSelectionSlots(PDL_GSTATE* s);
// Leaves the selections as they are; clearing those takes ResetSelectionSlots.
void ResetGraphicsState(PDL_GSTATE* s);
