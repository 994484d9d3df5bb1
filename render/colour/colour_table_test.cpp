/*
 * Exercises the table builders and pixel kernels on inputs small enough to work out by hand. The
 * pattern is to build a matrix, gain pair or table, check its fixed-point values, then push a few
 * pixels through the matching kernel and check the bytes. Pixels are stored blue, green, red, so
 * index 0 of an output is blue and index 2 is red, while matrix rows run red, green, blue.
 * Expected values repeat the formula with the same truncation or rounding, so a change of rounding
 * in the kernels shows up here.
 */
#include "render/colour/colour_table.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

TEST(AdjustMatrix, NeutralSettingsAndTheSpecifiedGreenDiagonal) {
    ADJUST_MATRIX m{};
    ASSERT_EQ(BuildAdjustMatrix(&m, 0, 0, 0), 0);
    EXPECT_EQ(m[0], 65536);  // red row: identity
    EXPECT_EQ(m[8], 65536);  // blue row: identity
    // Entries 0 to 8 hold the rows one after another, so 1 and 2 are the green and blue shares of
    // red. They may be one unit of 1/65536 away from zero.
    EXPECT_NEAR(m[1], 0, 1);
    EXPECT_NEAR(m[2], 0, 1);
    // The green diagonal is 0.59 + 0.401 = 0.991, as specified: neutral
    // greys lose about 1 % of their green.
    EXPECT_EQ(m[4], static_cast<int32_t>(0.991 * 65536));
    EXPECT_EQ(m[9], 0);
    EXPECT_EQ(m[10], 0);
    EXPECT_EQ(m[11], 0);
    // Green comes to 128 * 0.991 = 126.85 and must round to 127; truncation would give 126.
    const uint8_t grey[3] = {128, 128, 128};
    uint8_t out[3];
    ApplyAdjustMatrix(&m, grey, out, 1);
    EXPECT_EQ(out[0], 128);  // blue
    EXPECT_EQ(out[1], 127);  // green
    EXPECT_EQ(out[2], 128);  // red
    EXPECT_EQ(BuildAdjustMatrix(nullptr, 0, 0, 0), -1);
}

TEST(AdjustMatrix, SaturationContrastBrightnessAndClamping) {
    ADJUST_MATRIX low{}, high{}, clamped{};
    BuildAdjustMatrix(&low, 0, -100, 0);  // A = 0.5
    BuildAdjustMatrix(&high, 0, 100, 0);  // A = 2
    // A saturation of 500 must end up identical to 100, so out-of-range settings are limited
    // before the matrix is computed.
    BuildAdjustMatrix(&clamped, 0, 500, 0);
    EXPECT_EQ(low[0], static_cast<int32_t>((0.3 + 0.7 * 0.5) * 65536));
    EXPECT_EQ(high[0], static_cast<int32_t>((0.3 + 0.7 * 2) * 65536));
    EXPECT_EQ(clamped, high);
    ADJUST_MATRIX bright{};
    BuildAdjustMatrix(&bright, 100, 0, 0);  // T = 50
    EXPECT_EQ(bright[9], 50 * 65536);
    ADJUST_MATRIX contrast{};
    BuildAdjustMatrix(&contrast, 0, 0, 100);  // m = 1.3, T = -76.5
    EXPECT_EQ(contrast[10], static_cast<int32_t>(-76.5 * 65536));
    const uint8_t px[3] = {10, 200, 250};
    uint8_t out[3];
    ApplyAdjustMatrix(&contrast, px, out, 1);
    EXPECT_EQ(out[0], 0);  // blue: -22.5, clamped below
    ADJUST_MATRIX strong{};
    BuildAdjustMatrix(&strong, 100, 0, 100);
    ApplyAdjustMatrix(&strong, px, out, 1);
    EXPECT_EQ(out[2], 255);  // red: 281.7, clamped above
}

TEST(GainOffset, BuildAndApply) {
    GAIN_OFFSET g{};
    ASSERT_EQ(BuildGainOffset(&g, 0, 0), 0);
    EXPECT_EQ(g[0], 65536);
    EXPECT_EQ(g[1], 0);
    const uint8_t in[4] = {0, 1, 128, 255};
    uint8_t out[4];
    ApplyGainOffset(&g, in, out, 4);
    EXPECT_EQ(std::vector<uint8_t>(out, out + 4), std::vector<uint8_t>({0, 1, 128, 255}));
    // Brightness counts half, so 40 adds 20 to each byte: 128 becomes 148, and 255 would become
    // 275 and stops at 255.
    BuildGainOffset(&g, 40, 0);
    ApplyGainOffset(&g, in, out, 4);
    EXPECT_EQ(std::vector<uint8_t>(out, out + 4), std::vector<uint8_t>({20, 21, 148, 255}));
    // The buffer still holds 148 at index 2, so reading 128 afterwards shows that a null pair
    // really copied.
    ApplyGainOffset(nullptr, in, out, 4);
    EXPECT_EQ(out[2], 128);
}

TEST(Tables, OutputEncodingAndGamma) {
    const auto& e = OutputEncodingTable();
    EXPECT_EQ(e[0], 0);
    EXPECT_EQ(e[4095], 255);
    // Entry 1 lies on the linear foot of the sRGB curve: 255 * 12.92 / 4095 is 0.80, which rounds
    // to 1. Entry 2048 is on the power part.
    EXPECT_EQ(e[1], static_cast<uint8_t>(std::lround(255 * 12.92 / 4095)));
    EXPECT_EQ(e[2048], static_cast<uint8_t>(
                           std::lround(255 * (1.055 * std::pow(2048 / 4095.0, 1 / 2.4) - 0.055))));
    const auto* g22 = GammaTable(22);
    ASSERT_NE(g22, nullptr);
    EXPECT_EQ((*g22)[255], 65535);
    EXPECT_EQ((*g22)[128], static_cast<uint16_t>(std::lround(65535 * std::pow(128 / 255.0, 2.2))));
    EXPECT_EQ((*GammaTable(10))[100], static_cast<uint16_t>(std::lround(65535 * 100 / 255.0)));
    EXPECT_EQ(GammaTable(20), nullptr);
}

TEST(Temperature, WhiteStaysWhite) {
    struct Case {
        int temperature;
        int minimumWhite;
    } cases[] = {{5000, 255}, {6500, 250}, {9300, 255}};
    for (const Case& c : cases) {
        COLOUR_TABLE t;
        ASSERT_EQ(BuildTemperatureTable(&t, c.temperature, 22), 0);
        EXPECT_EQ(t.state, 0);
        // The 6500 table is the one built without the near-white correction flag, and its white
        // may fall as low as 250; the other two must reach 255.
        EXPECT_EQ(t.nearWhiteFlag, c.temperature != 6500 ? 1 : 0);
        const uint8_t white[3] = {255, 255, 255};
        uint8_t out[3];
        ApplyColourTable(&t, white, out, 1);
        for (int i = 0; i < 3; ++i) EXPECT_GE(out[i], c.minimumWhite) << c.temperature;
        const uint8_t black[3] = {0, 0, 0};
        ApplyColourTable(&t, black, out, 1);
        EXPECT_EQ(out[0] + out[1] + out[2], 0) << c.temperature;
    }
    COLOUR_TABLE t;
    EXPECT_EQ(BuildTemperatureTable(&t, 7000, 22), -1);
    EXPECT_EQ(t.state, -1);
    // The temperature is valid here, so the gamma code 20 alone must make the build fail.
    EXPECT_EQ(BuildTemperatureTable(&t, 6500, 20), -1);
    // Warm white: 5000 K shifts a mid grey towards red, 9300 K towards blue.
    COLOUR_TABLE warm, cold;
    BuildTemperatureTable(&warm, 5000, 22);
    BuildTemperatureTable(&cold, 9300, 22);
    const uint8_t grey[3] = {128, 128, 128};
    uint8_t w[3], k[3];
    ApplyColourTable(&warm, grey, w, 1);
    ApplyColourTable(&cold, grey, k, 1);
    EXPECT_GT(w[2], w[0]);
    EXPECT_GT(k[0], k[2]);
}

TEST(Kernels, GreyInkAndCopies) {
    // Three pixels: a dark grey, pure green and white. Pure green gives 255 * 86 / 256 = 85.66,
    // truncated to 85.
    const uint8_t px[9] = {10, 10, 10, 0, 255, 0, 255, 255, 255};
    uint8_t grey[3];
    RgbToGrey(px, grey, 3, 1);
    EXPECT_EQ(grey[0], 10);
    EXPECT_EQ(grey[1], (255 * 86) >> 8);
    EXPECT_EQ(grey[2], 255);
    uint8_t inv[3];
    InvertBytes(grey, inv, 3, 1);
    EXPECT_EQ(inv[0], 245);
    uint8_t bw[9];
    // Dark grey and pure green both turn black; white stays white.
    BlackOrWhite(px, bw, 3, 1);
    EXPECT_EQ(std::vector<uint8_t>(bw, bw + 9),
              std::vector<uint8_t>({0, 0, 0, 0, 0, 0, 255, 255, 255}));
    uint8_t copy[9];
    ApplyColourTable(nullptr, px, copy, 3);
    EXPECT_EQ(std::vector<uint8_t>(copy, copy + 9), std::vector<uint8_t>(px, px + 9));
    // A default table has state -1 and must behave like a null one.
    COLOUR_TABLE unusable;
    ApplyColourTable(&unusable, px, copy, 3);
    EXPECT_EQ(std::vector<uint8_t>(copy, copy + 9), std::vector<uint8_t>(px, px + 9));
    ApplyAdjustMatrix(nullptr, px, copy, 3);
    EXPECT_EQ(std::vector<uint8_t>(copy, copy + 9), std::vector<uint8_t>(px, px + 9));
}

TEST(Kernels, TetrahedralCellWeights) {
    std::array<std::array<int32_t, 3>, 8> corners{};
    for (int c = 0; c < 8; ++c) corners[c] = {c * 4096, c * 4096, c * 4096};
    // At a corner the result is that corner's value / 16.
    EXPECT_EQ(InterpolateCell(corners, 0, 0, 0)[0], 0);
    // Full fractions select corner 7 alone: 7 * 4096 is 28672, and a sixteenth of that is 1792.
    EXPECT_EQ(InterpolateCell(corners, 4096, 4096, 4096)[0], 7 * 4096 * 4096 >> 16);
    // Each of the six orderings weighs the corners it names.
    struct Case {
        int32_t dr, dg, db;
    } cases[] = {{100, 300, 50}, {50, 300, 100}, {50, 100, 300},
                 {200, 50, 300}, {300, 50, 200}, {300, 200, 100}};
    for (const Case& c : cases) {
        // Corner values linear in r, g, b give the linear value back.
        std::array<std::array<int32_t, 3>, 8> lin{};
        for (int k = 0; k < 8; ++k) {
            const int32_t v = ((k >> 2) & 1) * 40000 + ((k >> 1) & 1) * 20000 + (k & 1) * 10000;
            lin[k] = {v, v, v};
        }
        // For the first case the sum is 4000000 + 6000000 + 500000 = 10500000, and the shift
        // leaves 160. The tolerance of 1 allows for a different rounding inside the kernel.
        const int32_t expect = (40000 * c.dr + 20000 * c.dg + 10000 * c.db) >> 16;
        EXPECT_NEAR(InterpolateCell(lin, c.dr, c.dg, c.db)[0], expect, 1);
    }
}

}  // namespace
