/*
 * Checks the cache through its public functions: a test stores a value, asks the matching query,
 * then changes one input or resets the state and asks again. Each test gets a fresh state from the
 * fixture, which frees it afterwards, so no test depends on another. Within a test the order
 * matters, because later checks rely on what earlier stores and resets left behind.
 */
#include "render/encoder/gstate.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {

// Lets unique_ptr release the state through FreeGraphicsState, the partner of AllocGraphicsState,
// instead of a plain delete.
struct Free {
    void operator()(PDL_GSTATE* s) const { FreeGraphicsState(s); }
};

class GStateTest : public ::testing::Test {
  protected:
    std::unique_ptr<PDL_GSTATE, Free> s_{AllocGraphicsState()};
};

TEST_F(GStateTest, FreshAndResetValues) {
    // Fresh fields are zero, so zero values compare equal until the first reset.
    EXPECT_EQ(IsSameLineWidth(s_.get(), 0), 1);
    EXPECT_EQ(IsSameLineJoin(s_.get(), 0), 1);
    ResetGraphicsState(s_.get());
    // The reset leaves -1 here, so a first real join of 0 now counts as a change.
    EXPECT_EQ(IsSameLineJoin(s_.get(), 0), 0);
    EXPECT_EQ(IsSameLineJoin(s_.get(), -1), 1);
    EXPECT_EQ(IsSameLineCap(s_.get(), -1), 1);
    EXPECT_EQ(IsSameMiterLimit(s_.get(), -1.0f), 1);
    EXPECT_EQ(IsSameAdjustStroke(s_.get(), -1), 1);
    // The field is an unsigned byte, so its reset value is 255, the byte form of -1.
    EXPECT_EQ(IsSameLineType(s_.get(), 255), 1);
    EXPECT_EQ(IsSameGraphicsMode(s_.get(), -1, -1), 1);
    EXPECT_EQ(IsSameSolidColor(s_.get(), 0, 0, -1), 1);
}

TEST_F(GStateTest, StoresAndComparisons) {
    const float axis[6] = {1, 0, 0, 1, 5, 6};
    // Differs from axis only in the last element, so the comparison has to reach all six.
    const float other[6] = {1, 0, 0, 1, 5, -0.0f};
    StoreAxis(s_.get(), axis);
    EXPECT_EQ(IsSameAxis(s_.get(), axis), 1);
    float back[6];
    LoadAxis(s_.get(), back);
    EXPECT_EQ(IsSameAxis(s_.get(), back), 1);
    EXPECT_EQ(IsSameAxis(s_.get(), other), 0);
    StoreRopMode(s_.get(), 2, 0xCC);
    EXPECT_EQ(IsSameRopMode(s_.get(), 2, 0xCC), 1);
    EXPECT_EQ(IsSameRopMode(s_.get(), 2, 0xCD), 0);
    EXPECT_EQ(IsSameRopMode(s_.get(), 0x10002, 0xCC), 1);  // narrowed to 16 bits
    int32_t kind, value;
    GetRopMode(s_.get(), &kind, &value);
    EXPECT_EQ(kind, 2);
    EXPECT_EQ(value, 0xCC);
    StoreSolidColor(s_.get(), 1, 4, 0x102030);
    EXPECT_EQ(IsSameSolidColor(s_.get(), 1, 4, 0x102030), 1);
    EXPECT_EQ(IsSameSolidColor(s_.get(), 0, 4, 0x102030), 0);
    // The colour stored just above stops matching, although the same slot, kind and value are
    // asked for.
    ResetGStateMarkers(s_.get());
    EXPECT_EQ(IsSameSolidColor(s_.get(), 1, 4, 0x102030), 0);
    StoreBackground(s_.get(), 1, 4, 1, 0xFF);
    EXPECT_EQ(IsSameBackground(s_.get(), 1, 4, 1, 0xFF), 1);
    EXPECT_EQ(IsSameBackground(s_.get(), 1, 4, 0, 0xFF), 0);
    StoreGraphicsMode(s_.get(), 1, 0);
    EXPECT_EQ(IsSameGraphicsMode(s_.get(), 1, 0), 1);
    EXPECT_EQ(IsSameGraphicsMode(s_.get(), 0, 1), 0);
    StoreLineType(s_.get(), 2);
    EXPECT_EQ(IsSameLineType(s_.get(), 2), 1);
    ClearLineType(s_.get());
    EXPECT_EQ(IsSameLineType(s_.get(), 2), 0);
    StoreFillMode(s_.get(), 1);
    StoreDrawMode(s_.get(), 3);
    StoreMiterLimit(s_.get(), 4.0f);
    StoreLineCap(s_.get(), 2);
    StoreAdjustStroke(s_.get(), 1);
    EXPECT_EQ(IsSameFillMode(s_.get(), 1) && IsSameDrawMode(s_.get(), 3) &&
                  IsSameMiterLimit(s_.get(), 4.0f) && IsSameLineCap(s_.get(), 2) &&
                  IsSameAdjustStroke(s_.get(), 1),
              1);
}

TEST_F(GStateTest, SelectionsAreKeptApart) {
    StoreSelection(s_.get(), 1, 600);
    StoreSelection(s_.get(), 0, 300);
    EXPECT_EQ(IsSameSelection(s_.get(), 1, 600), 1);
    EXPECT_EQ(IsSameSelection(s_.get(), 0, 300), 1);
    // Selector 2 is answered from the same value as selector 0, here 300, not from the 600 of
    // selector 1.
    EXPECT_EQ(IsSameSelection(s_.get(), 2, 300), 1);
    EXPECT_EQ(GetSelection(s_.get(), 1), 600);
    ResetGraphicsState(s_.get());
    EXPECT_EQ(GetSelection(s_.get(), 1), 600);  // only the selection reset clears them
    ResetSelectionSlots(s_.get());
    EXPECT_EQ(GetSelection(s_.get(), 1), 0);
}

TEST_F(GStateTest, RasterPatternComparesItsData) {
    const int32_t origin[2] = {1, 2};
    // Four by ten at 8 bits each makes the 40 bytes passed as the length.
    std::vector<uint8_t> data(40, 7);
    EXPECT_EQ(IsSameRasterPattern(s_.get(), origin, 0, 4, 8, 4, 10, 0, 40, data.data()), 0);
    StoreRasterPattern(s_.get(), origin, 0, 4, 8, 4, 10, 0, 40, data.data());
    EXPECT_EQ(IsSameRasterPattern(s_.get(), origin, 0, 4, 8, 4, 10, 0, 40, data.data()), 1);
    // Only the last byte changes, so a comparison that stopped early would still report a match.
    data[39] = 8;
    EXPECT_EQ(IsSameRasterPattern(s_.get(), origin, 0, 4, 8, 4, 10, 0, 40, data.data()), 0);
    // Puts the bytes back, so the next mismatch comes from the height of 11 alone.
    data[39] = 7;
    EXPECT_EQ(IsSameRasterPattern(s_.get(), origin, 0, 4, 8, 4, 11, 0, 40, data.data()), 0);
    FreeGStateData(s_.get());
    EXPECT_EQ(IsSameRasterPattern(s_.get(), origin, 0, 4, 8, 4, 10, 0, 40, data.data()), 0);
    // Once its data is dropped the pattern is forgotten whole: an empty
    // pattern of the same fields is not taken for it.
    StoreRasterPattern(s_.get(), origin, 0, 4, 8, 4, 10, 0, 0, nullptr);
    EXPECT_EQ(IsSameRasterPattern(s_.get(), origin, 0, 4, 8, 4, 10, 0, 0, nullptr), 1);
    FreeGStateData(s_.get());
    EXPECT_EQ(IsSameRasterPattern(s_.get(), origin, 0, 4, 8, 4, 10, 0, 0, nullptr), 0);
}

TEST_F(GStateTest, InvalidMeansEverythingDiffers) {
    const float axis[6] = {};
    StoreLineWidth(s_.get(), 2);
    EXPECT_EQ(ExchangeAxisValidFlag(s_.get(), 0), 1u);
    // Zeros equal the fresh matrix, so the 0 here comes from the flag and not from the values.
    EXPECT_EQ(IsSameAxis(s_.get(), axis), 0);
    EXPECT_EQ(IsSameLineWidth(s_.get(), 2), 0);
    EXPECT_EQ(IsSameSelection(s_.get(), 0, 0), 0);
    EXPECT_EQ(ExchangeAxisValidFlag(s_.get(), 1), 0u);
    // The width of 2 outlasted the invalid period, so it matches again without another store.
    EXPECT_EQ(IsSameLineWidth(s_.get(), 2), 1);
}

}  // namespace
