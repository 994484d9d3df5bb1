/*
 * Judges whether image data prints as grey or needs colour, and gathers the distinct colours a
 * page uses. DetectImageColor drives both jobs from one PAGE_COLOUR_STATE: it first runs the grey
 * test while detection is on, then feeds the same pixels to the page's colour set. A colour found
 * is recorded in pageResult, which turns detection off for the images that follow, while
 * collecting carries on under its own flag. AddColourToSet is the one place where colours enter a
 * set, so image scans and merges share its filtering and overflow rules.
 */
#include "render/colour/colour_detect.h"

#include <algorithm>

#include "platform/base/sysinfo.h"
#include "render/raster/raster_compress.h"

namespace {

constexpr uint32_t kWhite = 0xFFFFFF;

// A colour of three stored bytes, the first most significant.
uint32_t Colour3(const uint8_t* p) {
    return (static_cast<uint32_t>(p[0]) << 16) | (static_cast<uint32_t>(p[1]) << 8) | p[2];
}

// Whole bytes a row takes, rounded up: 3 pixels of 4 bits are 12 bits, so 2 bytes. The product is
// 64-bit because width * bits can exceed 32 bits.
uint32_t RowBytes(uint32_t width, uint32_t bits) {
    return static_cast<uint32_t>((static_cast<uint64_t>(width) * bits + 7) / 8);
}

// The index of pixel x of a row of 1-, 4- or 8-bit pixels, MSB first.
uint32_t IndexAt(const uint8_t* row, uint32_t x, uint32_t bits) {
    // In a 4-bit byte 0x21, pixel 0 has index 2 and pixel 1 has index 1.
    switch (bits) {
        case 1:
            return (row[x / 8] >> (7 - x % 8)) & 1;
        case 4:
            return (x % 2 == 0) ? row[x / 2] >> 4 : row[x / 2] & 0xF;
        default:
            return row[x];
    }
}

bool IsIndexedDepth(uint32_t bits) {
    return bits == 1 || bits == 4 || bits == 8;
}

// Detection over indexed data: the palette alone when all its entries pass,
// else every pixel's entry.
bool IndexedIsGrey(const uint8_t* data, uint32_t width, uint32_t height, uint32_t bits,
                   const uint8_t* palette, uint32_t count, bool exact) {
    bool allGrey = true;
    // An all-grey palette settles the answer without reading pixels; so does an empty one, since
    // no entry fails.
    for (uint32_t i = 0; i < count && allGrey; ++i) allGrey = IsGreyPixel(palette + 3 * i, exact);
    if (allGrey) return true;
    const uint32_t rowBytes = RowBytes(width, bits);
    for (uint32_t y = 0; y < height; ++y) {
        const uint8_t* row = data + static_cast<size_t>(y) * rowBytes;
        for (uint32_t x = 0; x < width; ++x) {
            const uint32_t index = IndexAt(row, x, bits);
            // An index past the palette has no entry to read, so it is skipped and cannot make the
            // image colour.
            if (index < count && !IsGreyPixel(palette + 3 * index, exact)) return false;
        }
    }
    return true;
}

}  // namespace

uint32_t* CreateDetectionResult() {
    // GPTR gives fixed, zeroed memory whose handle is the pointer itself, so the result goes back
    // through FreeDetectionResult, not delete or free.
    return static_cast<uint32_t*>(GlobalAlloc(GPTR, sizeof(uint32_t)));
}

void FreeDetectionResult(uint32_t* holder) {
    if (holder) GlobalFree(holder);
}

int IsColourDetectionOff(const PAGE_COLOUR_STATE* state) {
    // All three low bits must be set, so 0x17 counts as on and 6 as off. A null state is off too.
    return !state || (state->detectionMode & 7) != 7 || state->pageResult != 0 ? 1 : 0;
}

int GetDetectionStrictness(const PAGE_COLOUR_STATE* state) {
    // 0 stands for both "off" and "near-grey", so a caller has to ask IsColourDetectionOff first
    // to tell them apart.
    if (IsColourDetectionOff(state)) return 0;
    return (state->detectionMode & 7) != 7 || state->toleranceFlag == 0 ? 1 : 0;
}

int MarkPageColour(PAGE_COLOUR_STATE* state) {
    if (IsColourDetectionOff(state)) return -1;
    // Any nonzero pageResult reads as off, so a second call for the same page returns -1.
    state->pageResult = 2;
    return 0;
}

bool IsGreyPixel(const uint8_t* p, bool exact) {
    if (p[0] == p[1] && p[1] == p[2]) return true;
    if (exact) return false;
    // The tolerance is picked by the truncated average but applied to the exact one. Bytes 128,
    // 131, 133 average 130.67, so 125.67 to 135.67 passes; an average of 191.67 still gets the
    // wide tolerance of 5.
    const float average = (static_cast<float>(p[0]) + p[1] + p[2]) / 3.0f;
    const int level = static_cast<int>(average);
    const float tolerance = level >= 192 ? 2.0f : 5.0f;
    const uint8_t low = std::min({p[0], p[1], p[2]});
    const uint8_t high = std::max({p[0], p[1], p[2]});
    return low >= average - tolerance && high <= average + tolerance;
}

int DetectImageColor(uint32_t* result, PAGE_COLOUR_STATE* state, RENDER_PDEV*, const uint8_t* data,
                     uint32_t width, uint32_t height, const uint8_t* palette, uint32_t paletteCount,
                     int colourFormat, uint32_t bits) {
    // Null data is accepted only for an image with no pixels.
    if (!result || !state || (!data && width && height)) return -1;
    uint32_t answer = DETECT_NOT_CHECKED;
    if (!IsColourDetectionOff(state)) {
        // Read before MarkPageColour runs, because marking turns detection off and the strictness
        // would then come back as 0.
        const bool exact = GetDetectionStrictness(state) == 1;
        bool grey = true;
        bool tested = false;
        if (colourFormat == RASTER_RGB && bits == 24) {
            tested = true;
            const size_t pixels = static_cast<size_t>(width) * height;
            for (size_t i = 0; i < pixels && grey; ++i) grey = IsGreyPixel(data + 3 * i, exact);
        } else if (IsIndexedDepth(bits) && palette) {
            tested = true;
            grey = IndexedIsGrey(data, width, height, bits, palette, paletteCount, exact);
        }
        if (tested) answer = !grey ? DETECT_COLOUR : exact ? DETECT_GREY : DETECT_NEAR_GREY;
        // Only a colour answer changes the page; after a grey one the next image is tested as
        // well.
        if (answer == DETECT_COLOUR && MarkPageColour(state) != 0) return -1;
    }
    *result = answer;
    // Outside the detection check, so colours are gathered even when the answer is
    // DETECT_NOT_CHECKED. Formats the scanner would refuse with -1 leave here with 0.
    if (state->colourSet.collecting) {
        const bool rgb = colourFormat == RASTER_RGB && bits == 24;
        if (!rgb && !(IsIndexedDepth(bits) && palette)) return 0;
        if (CollectImageColours(&state->colourSet, data, width, height, bits, PALETTE_RGB3, palette,
                                paletteCount) != 0)
            return -1;
    }
    return 0;
}

int AddColourToSet(COLOUR_SET* set, uint32_t colour) {
    if (!set || !set->collecting) return 0;
    colour &= kWhite;
    switch (set->mode) {
        case 0:
            if (colour == kWhite) return 0;
            break;
        case 1:
            if (colour == kWhite || colour == 0) return 0;
            break;
        case 2:
            // White must be dropped before the grey test, or this mode would fold it to black with
            // the other greys.
            if (colour == kWhite) return 0;
            if ((colour >> 16) == ((colour >> 8) & 0xFF) && (colour >> 16) == (colour & 0xFF))
                colour = 0;
            break;
        default:
            return -1;
    }
    if (std::find(set->colours.begin(), set->colours.end(), colour) != set->colours.end()) return 0;
    // The count includes the colour that does not fit. With capacity 2, adding 1, 2, 3 leaves
    // count 3, colours {1, 2} and collecting 0, and later calls return at the top.
    ++set->count;
    if (set->count > set->capacity) {
        set->collecting = 0;
        return 0;
    }
    set->colours.push_back(colour);
    return 0;
}

int CollectImageColours(COLOUR_SET* set, const uint8_t* data, uint32_t width, uint32_t height,
                        uint32_t bits, int paletteForm, const uint8_t* palette,
                        uint32_t paletteCount) {
    if (!set) return -1;
    // A stopped set or an empty image is a success, checked before data so that null data passes
    // here.
    if (!set->collecting || width == 0 || height == 0) return 0;
    if (!data) return -1;
    if (bits == 24) {
        const size_t pixels = static_cast<size_t>(width) * height;
        for (size_t i = 0; i < pixels && set->collecting; ++i)
            if (AddColourToSet(set, Colour3(data + 3 * i)) != 0) return -1;
        return 0;
    }
    if (!IsIndexedDepth(bits) || !palette) return -1;
    auto entry = [&](uint32_t index) {
        return paletteForm == PALETTE_GREY ? palette[index] * 0x010101u
                                           : Colour3(palette + 3 * index);
    };
    const uint32_t rowBytes = RowBytes(width, bits);
    // With 1-bit data only two entries exist, so each is added once and the scan ends when both
    // were seen.
    bool seen[2] = {false, false};
    for (uint32_t y = 0; y < height && set->collecting; ++y) {
        const uint8_t* row = data + static_cast<size_t>(y) * rowBytes;
        for (uint32_t x = 0; x < width && set->collecting; ++x) {
            const uint32_t index = IndexAt(row, x, bits);
            if (index >= paletteCount) continue;
            if (bits == 1) {
                if (seen[index]) continue;
                seen[index] = true;
            }
            if (AddColourToSet(set, entry(index)) != 0) return -1;
            if (bits == 1 && seen[0] && seen[1]) return 0;
        }
    }
    return 0;
}

int MergeColourSet(COLOUR_SET* set, const COLOUR_SET* other) {
    if (!set || !other) return -1;
    // The target's mode and capacity apply, not those of `other`. If the target overflows midway,
    // the remaining adds do nothing and the merge still returns 0.
    for (uint32_t colour : other->colours)
        if (AddColourToSet(set, colour) != 0) return -1;
    return 0;
}
