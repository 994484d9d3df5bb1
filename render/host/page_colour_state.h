// The page's colour state that automatic colour detection keeps (the
// detection itself: render/colour/colour_detect.h).
#pragma once

#include <cstdint>
#include <vector>

// The distinct colours of a page.
struct COLOUR_SET {
    uint32_t collecting = 0;  // 1 while collecting; cleared for good when the set overflows
    uint16_t count = 0;
    uint16_t capacity = 0;
    // Mode 0 ignores white; 1 white and black; 2 white, and every grey counts as 0.
    uint32_t mode = 0;
    std::vector<uint32_t> colours;  // 24-bit values
};

// The page's colour state (part of the render device record).
struct PAGE_COLOUR_STATE {
    uint32_t detectionMode = 0;  // detection is on when the low three bits are 7
    uint32_t pageResult = 0;     // 0 undecided, 2 colour found
    uint32_t toleranceFlag = 0;  // 0 exact test, else near-grey test
    // Set by the render core when the job needs no conversion of solid colours.
    uint32_t conversionSuppressed = 0;
    COLOUR_SET colourSet;
};
