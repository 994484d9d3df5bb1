/*
 * Checks grey detection and colour collecting on tiny images whose answers can be worked out by
 * hand. Two helpers build the input: DetectingPage gives a page with detection switched on,
 * Collecting gives a set that accepts colours. Because a found colour changes the page and an
 * overflow changes the set, the table-driven tests build a fresh one for each case. The last test
 * joins both halves by running DetectImageColor on a page that carries a collecting set.
 */
#include "render/colour/colour_detect.h"

#include <gtest/gtest.h>

#include <vector>

#include "render/raster/raster_compress.h"

namespace {

// Sets only the mode and the tolerance flag; 0 selects the exact test, 1 the near-grey one. The
// tests rely on pageResult starting at 0, since any other value would turn detection off.
PAGE_COLOUR_STATE DetectingPage(uint32_t tolerance) {
    PAGE_COLOUR_STATE state;
    state.detectionMode = 7;
    state.toleranceFlag = tolerance;
    return state;
}

// One pixel in stored byte order with the answer expected from each test. A pixel can be colour
// under the exact test and still pass the near-grey one.
struct PixelCase {
    uint8_t b, g, r;
    uint32_t exact;  // result under the exact test
    uint32_t near;   // under the near-grey test
};

TEST(ColourDetection, ExactAndNearGreyPixels) {
    // The cases sit on both sides of the limits. Bytes 250, 252, 253 average 251.67 with tolerance
    // 2, so 249.67 to 253.67 holds them; 0, 5, 11 average 5.33 with tolerance 5, and 11 is above
    // 10.33.
    const PixelCase cases[] = {
        {128, 128, 128, DETECT_GREY, DETECT_NEAR_GREY},
        {128, 131, 133, DETECT_COLOUR, DETECT_NEAR_GREY},  // a = 130.67, t = 5
        {250, 253, 255, DETECT_COLOUR, DETECT_COLOUR},     // a = 252.67, t = 2: 255 > 254.67
        {250, 252, 253, DETECT_COLOUR, DETECT_NEAR_GREY},
        {0, 5, 10, DETECT_COLOUR, DETECT_NEAR_GREY},  // a = 5: 0 >= 0, 10 <= 10
        {0, 5, 11, DETECT_COLOUR, DETECT_COLOUR},
        {255, 0, 0, DETECT_COLOUR, DETECT_COLOUR},
    };
    for (const PixelCase& c : cases) {
        const uint8_t pixel[3] = {c.b, c.g, c.r};
        for (uint32_t tolerance : {0u, 1u}) {
            // A new page for each run, because a colour answer would make the next run return
            // DETECT_NOT_CHECKED.
            PAGE_COLOUR_STATE page = DetectingPage(tolerance);
            uint32_t result = 0;
            ASSERT_EQ(
                DetectImageColor(&result, &page, nullptr, pixel, 1, 1, nullptr, 0, RASTER_RGB, 24),
                0);
            const uint32_t expected = tolerance ? c.near : c.exact;
            EXPECT_EQ(result, expected) << int(c.b) << "," << int(c.g) << "," << int(c.r);
            // Grey answers must leave the page unmarked, so that later images are still tested.
            EXPECT_EQ(page.pageResult, expected == DETECT_COLOUR ? 2u : 0u);
        }
    }
}

TEST(ColourDetection, IndexedImagesLookAtTheEntriesTheyUse) {
    // Entry 1 is red; a picture that uses only entries 0 and 2 is grey.
    const uint8_t palette[9] = {0, 0, 0, 0, 0, 255, 200, 200, 200};
    const uint8_t greyPixels[2] = {0x02, 0x20};  // 4-bit: 0, 2 / 2, 0
    // The low nibble of the second row picks entry 1, the red one, so the last pixel alone decides
    // the answer.
    const uint8_t redPixels[2] = {0x02, 0x21};
    const uint8_t pastTheEnd[2] = {0x0F, 0x20};  // index 15: no entry, not a colour
    struct Case {
        const uint8_t* pixels;
        uint32_t expected;
    } cases[] = {{greyPixels, DETECT_GREY}, {redPixels, DETECT_COLOUR}, {pastTheEnd, DETECT_GREY}};
    for (const Case& c : cases) {
        PAGE_COLOUR_STATE page = DetectingPage(0);
        uint32_t result = 0;
        ASSERT_EQ(DetectImageColor(&result, &page, nullptr, c.pixels, 2, 2, palette, 3,
                                   RASTER_INDEXED_RGB, 4),
                  0);
        EXPECT_EQ(result, c.expected);
    }
    // A grey palette answers without the pixels; 1-bit rows are whole bytes.
    const uint8_t greyPalette[6] = {0, 0, 0, 255, 255, 255};
    // Two pixels a row, each row padded to a byte: indices 1, 0 and then 0, 1.
    const uint8_t bits[2] = {0x80, 0x40};
    PAGE_COLOUR_STATE page = DetectingPage(1);
    uint32_t result = 0;
    ASSERT_EQ(DetectImageColor(&result, &page, nullptr, bits, 2, 2, greyPalette, 2,
                               RASTER_INDEXED_RGB, 1),
              0);
    EXPECT_EQ(result, DETECT_NEAR_GREY);
}

// The first red image marks the page; the same image is then accepted with 0 but no longer tested,
// and a second mark fails.
TEST(ColourDetection, StopsOncePageFoundColourOrWhenOff) {
    const uint8_t red[3] = {0, 0, 255};
    PAGE_COLOUR_STATE page = DetectingPage(0);
    uint32_t result = 0;
    ASSERT_EQ(DetectImageColor(&result, &page, nullptr, red, 1, 1, nullptr, 0, RASTER_RGB, 24), 0);
    EXPECT_EQ(result, DETECT_COLOUR);
    EXPECT_EQ(IsColourDetectionOff(&page), 1);
    ASSERT_EQ(DetectImageColor(&result, &page, nullptr, red, 1, 1, nullptr, 0, RASTER_RGB, 24), 0);
    EXPECT_EQ(result, DETECT_NOT_CHECKED);
    EXPECT_EQ(MarkPageColour(&page), -1);

    PAGE_COLOUR_STATE off;
    // Binary 011 lacks one of the three bits that must all be set.
    off.detectionMode = 3;
    ASSERT_EQ(DetectImageColor(&result, &off, nullptr, red, 1, 1, nullptr, 0, RASTER_RGB, 24), 0);
    EXPECT_EQ(result, DETECT_NOT_CHECKED);
    EXPECT_EQ(off.pageResult, 0u);
    // Other data is not checked.
    PAGE_COLOUR_STATE on = DetectingPage(0);
    // Eight bits without a palette match neither the RGB nor the indexed branch, although
    // detection is on.
    ASSERT_EQ(DetectImageColor(&result, &on, nullptr, red, 1, 1, nullptr, 0, RASTER_GREY, 8), 0);
    EXPECT_EQ(result, DETECT_NOT_CHECKED);
}

TEST(ColourDetection, Strictness) {
    PAGE_COLOUR_STATE page = DetectingPage(0);
    EXPECT_EQ(GetDetectionStrictness(&page), 1);
    page.toleranceFlag = 1;
    EXPECT_EQ(GetDetectionStrictness(&page), 0);
    // 0x17 is binary 10111, so its low three bits are all set; 6 is 110 and turns detection off,
    // which makes the strictness 0.
    page.detectionMode = 0x17;  // only the low three bits count
    EXPECT_EQ(IsColourDetectionOff(&page), 0);
    page.detectionMode = 6;
    EXPECT_EQ(GetDetectionStrictness(&page), 0);
    EXPECT_EQ(IsColourDetectionOff(nullptr), 1);
}

// Colours and count stay as the type starts them, and the tests need them empty.
COLOUR_SET Collecting(uint32_t mode, uint16_t capacity) {
    COLOUR_SET set;
    set.collecting = 1;
    set.mode = mode;
    set.capacity = capacity;
    return set;
}

// Each row adds its colours in order, then compares the kept list, which also fixes the order of
// first appearance, and the collecting flag. Duplicates and filtered colours must not use up
// capacity: in the third row two greys fit a set of one.
TEST(ColourSets, ModesAndOverflow) {
    struct Case {
        uint32_t mode;
        uint16_t capacity;
        std::vector<uint32_t> add;
        std::vector<uint32_t> kept;
        uint32_t collecting;
    } cases[] = {
        {0, 4, {0xFFFFFF, 0x000000, 0x102030, 0x102030}, {0x000000, 0x102030}, 1},
        {1, 4, {0xFFFFFF, 0x000000, 0x102030}, {0x102030}, 1},
        {2, 1, {0x808080, 0x000000}, {0x000000}, 1},  // both grey: one colour
        {2, 4, {0x808080, 0x102030, 0xFFFFFF}, {0x000000, 0x102030}, 1},
        {0, 2, {1, 2, 3, 4}, {1, 2}, 0},  // the third overflows: collecting stops for good
    };
    for (const Case& c : cases) {
        COLOUR_SET set = Collecting(c.mode, c.capacity);
        for (uint32_t colour : c.add) ASSERT_EQ(AddColourToSet(&set, colour), 0);
        EXPECT_EQ(set.colours, c.kept) << c.mode;
        EXPECT_EQ(set.collecting, c.collecting) << c.mode;
    }
    // Modes 0 to 2 are the known ones, so 3 must be refused.
    COLOUR_SET bad = Collecting(3, 4);
    EXPECT_EQ(AddColourToSet(&bad, 1), -1);
}

TEST(ColourSets, ImageScannersAndMerge) {
    // 24-bit pixels: the first stored byte is the most significant.
    const uint8_t rgb[6] = {0x01, 0x02, 0x03, 0x04, 0x05, 0x06};
    COLOUR_SET set = Collecting(0, 8);
    ASSERT_EQ(CollectImageColours(&set, rgb, 2, 1, 24, PALETTE_RGB3, nullptr, 0), 0);
    EXPECT_EQ(set.colours, (std::vector<uint32_t>{0x010203, 0x040506}));

    // 4-bit, high nibble first, rows of (width + 1) / 2 bytes; grey palette.
    const uint8_t grey[3] = {0x10, 0x20, 0x30};
    // Three 4-bit pixels need 12 bits, so the low nibble of each row's second byte is padding and
    // must not be read as a colour.
    const uint8_t nibbles[4] = {0x21, 0x00, 0x10, 0x00};  // 3 x 2: row 0 = 2,1,0 ; row 1 = 1,0,0
    COLOUR_SET fromGrey = Collecting(0, 8);
    // Pixel order decides the result: index 2 comes first, so 0x30 widened to 0x303030 leads the
    // list.
    ASSERT_EQ(CollectImageColours(&fromGrey, nibbles, 3, 2, 4, PALETTE_GREY, grey, 3), 0);
    EXPECT_EQ(fromGrey.colours, (std::vector<uint32_t>{0x303030, 0x202020, 0x101010}));

    // 1-bit stops after both entries were seen.
    const uint8_t palette[6] = {0x11, 0x22, 0x33, 0x44, 0x55, 0x66};
    // The bits 0, 1, 0 meet both entries within two pixels, so the scan can end before the third.
    const uint8_t bitsRow[1] = {0x40};
    COLOUR_SET fromBits = Collecting(0, 8);
    ASSERT_EQ(CollectImageColours(&fromBits, bitsRow, 3, 1, 1, PALETTE_RGB3, palette, 2), 0);
    EXPECT_EQ(fromBits.colours, (std::vector<uint32_t>{0x112233, 0x445566}));

    ASSERT_EQ(MergeColourSet(&set, &fromGrey), 0);
    // Two colours plus three others with none in common, within the capacity of 8.
    EXPECT_EQ(set.colours.size(), 5u);
    // Detection collects too, even when the page already found colour.
    PAGE_COLOUR_STATE page = DetectingPage(0);
    // Detection is off from here on, so the two colours can only come from the collecting step.
    page.pageResult = 2;
    page.colourSet = Collecting(0, 8);
    uint32_t result = 0;
    ASSERT_EQ(DetectImageColor(&result, &page, nullptr, rgb, 2, 1, nullptr, 0, RASTER_RGB, 24), 0);
    EXPECT_EQ(page.colourSet.colours.size(), 2u);
    // The set is still collecting, so the bad mode is reached and its -1 has to come back through
    // the scanner and DetectImageColor.
    page.colourSet.mode = 9;
    EXPECT_EQ(DetectImageColor(&result, &page, nullptr, rgb, 2, 1, nullptr, 0, RASTER_RGB, 24), -1);
}

}  // namespace
