// Automatic colour detection: whether an image (or a solid colour, as a
// one-pixel image) needs colour or prints as grey, with an exact and a
// near-grey test, the page's colour state that remembers a colour once found,
// and the collector of the distinct colours a page uses.
#pragma once

#include <cstdint>
#include <vector>

#include "render/host/page_colour_state.h"

struct RENDER_PDEV;

// Results of a detection (the detection result holder keeps the last one).
constexpr uint32_t DETECT_COLOUR = 1;
constexpr uint32_t DETECT_GREY = 2;       // exact test
constexpr uint32_t DETECT_NEAR_GREY = 3;  // near-grey test
constexpr uint32_t DETECT_NOT_CHECKED = 4;

// Forms of the palettes the scanners read.
constexpr int PALETTE_RGB3 = 0;  // three bytes an entry, the first most significant
constexpr int PALETTE_GREY = 1;  // one grey byte an entry (value x 0x010101)

// The detection result holder: one zeroed 32-bit word (GlobalAlloc'ed).
uint32_t* CreateDetectionResult();
void FreeDetectionResult(uint32_t* holder);

// 1 unless detection is on for the page (mode 7) and no colour was found yet.
int IsColourDetectionOff(const PAGE_COLOUR_STATE* state);
// 0 when off; 1 for the exact test, 0 for the near-grey test.
int GetDetectionStrictness(const PAGE_COLOUR_STATE* state);
// Records that the page needs colour; -1 when detection is off.
int MarkPageColour(PAGE_COLOUR_STATE* state);

// True when every pixel of three-byte B, G, R data is grey under the test.
bool IsGreyPixel(const uint8_t* pixel, bool exact);

// Detects the colour of an image (24-bit RGB, or 1-, 4- or 8-bit indices
// with a palette of `paletteCount` three-byte entries) into the holder and
// collects its colours. 0, or -1 when marking the page or collecting fails.
int DetectImageColor(uint32_t* result, PAGE_COLOUR_STATE* state, RENDER_PDEV* pdev,
                     const uint8_t* data, uint32_t width, uint32_t height, const uint8_t* palette,
                     uint32_t paletteCount, int colourFormat, uint32_t bits);

// Adds one 24-bit colour; 0, or -1 for an unknown mode.
int AddColourToSet(COLOUR_SET* set, uint32_t colour);
// Adds an image's colours in pixel order until collecting stops; 0 or -1.
// Indices past the palette are not colours of the image.
int CollectImageColours(COLOUR_SET* set, const uint8_t* data, uint32_t width, uint32_t height,
                        uint32_t bits, int paletteForm, const uint8_t* palette,
                        uint32_t paletteCount);
// Adds every colour of `other`, one by one under the same rules; 0 or -1.
int MergeColourSet(COLOUR_SET* set, const COLOUR_SET* other);
