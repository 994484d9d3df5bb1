#include "render/raster/run_coder.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "render/testing/run_decoder.h"

namespace {

std::vector<uint8_t> Encode(const std::vector<uint8_t>& image, uint32_t width, uint32_t rows,
                            int bpp) {
    RUN_ENCODER* e = RunEncoderCreate(width, rows, bpp);
    EXPECT_NE(e, nullptr);
    if (!e) return {};
    const uint32_t rowBytes = width * (bpp / 8);
    std::vector<uint8_t> out(image.size() * 2 + 64);
    uint32_t total = 0;
    for (uint32_t y = 0; y < rows; ++y) {
        const int n = RunEncoderEncodeRow(e, image.data() + y * rowBytes, out.data() + total,
                                          static_cast<uint32_t>(out.size()) - total);
        EXPECT_GE(n, 0);
        total += static_cast<uint32_t>(n);
    }
    const int tail =
        RunEncoderFinish(e, out.data() + total, static_cast<uint32_t>(out.size()) - total);
    EXPECT_GE(tail, 0);
    out.resize(total + static_cast<uint32_t>(tail));
    return out;
}

// "0110..." -> bytes, padded with 1-bits.
std::vector<uint8_t> Bits(std::string bits) {
    while (bits.size() % 8) bits += '1';
    std::vector<uint8_t> out;
    for (size_t i = 0; i < bits.size(); i += 8)
        out.push_back(static_cast<uint8_t>(std::stoi(bits.substr(i, 8), nullptr, 2)));
    return out;
}

TEST(RunCoder, RandomImagesRoundTrip) {
    std::mt19937 rng(1234);
    for (int bpp : {8, 24}) {
        for (uint32_t width : {1u, 2u, 9u, 17u, 64u, 333u}) {
            for (int style = 0; style < 3; ++style) {
                const uint32_t rows = 1 + rng() % 12;
                const uint32_t bytes = width * rows * (bpp / 8);
                std::vector<uint8_t> image(bytes);
                for (uint32_t i = 0; i < bytes; ++i) {
                    // Noise, few values (many runs of every kind), or smooth ramps.
                    image[i] = style == 0   ? static_cast<uint8_t>(rng())
                               : style == 1 ? static_cast<uint8_t>(rng() % 3 * 127)
                                            : static_cast<uint8_t>(i / 7 + rng() % 2);
                }
                const std::vector<uint8_t> coded = Encode(image, width, rows, bpp);
                const auto decoded = rastertest::DecodeRuns(coded, width, rows, bpp);
                ASSERT_TRUE(decoded.has_value()) << bpp << " " << width << " " << style;
                EXPECT_EQ(*decoded, image) << bpp << " " << width << " " << style;
            }
        }
    }
}

TEST(RunCoder, LongRunsAcrossRowsRoundTrip) {
    for (int bpp : {8, 24}) {
        const uint32_t width = 5000, rows = 9;  // 45000 equal pixels: three chunks
        std::vector<uint8_t> image(width * rows * (bpp / 8), 0x41);
        image[width * 4 * (bpp / 8) + 7] = 0x42;
        const std::vector<uint8_t> coded = Encode(image, width, rows, bpp);
        EXPECT_LT(coded.size(), 40u);
        const auto decoded = rastertest::DecodeRuns(coded, width, rows, bpp);
        ASSERT_TRUE(decoded.has_value());
        EXPECT_EQ(*decoded, image);
    }
}

TEST(RunCoder, GoldenStreams) {
    struct Case {
        const char* name;
        uint32_t width, rows;
        std::vector<uint8_t> image;
        std::string bits;
    } cases[] = {
        // Uniform 8-bit image of the guard value: one run of kind 0 held to the end.
        {"uniform guard", 16, 4, std::vector<uint8_t>(64, 0),
         "0"
         "111011"
         "1110"
         "11111"
         "111"},
        // Uniform image of another value: a literal, a run of 15, then one run
        // of kind 2 (symbol 1 after a run) over the following rows.
        {"uniform", 16, 3, std::vector<uint8_t>(48, 100),
         "10"
         "1111"
         "0"
         "010100"  // literal +100
         "0"
         "110"
         "0101"  // run of 15 at position 1
         "0"
         "111000"
         "110"  // run of 32 at position 2, after a run
         "11111"
         "111"},
        // +200 is coded as -56, then -128 as 1111 1 48.
        {"wrapped differences",
         2,
         1,
         {200, 72},
         "10"
         "1110"
         "1"
         "01000"
         "10"
         "1111"
         "1"
         "110000"
         "11111"
         "111"},
        // Nine literals under table 0 end the row with the switch to table 1.
        {"table switch",
         9,
         2,
         {1, 3, 6, 10, 15, 21, 28, 36, 45, 1, 3, 6, 10, 15, 21, 28, 36, 46},
         "10001"
         "1001100"
         "1001101"
         "10100000"
         "10100001"
         "10100010"
         "10100011"
         "101010000"
         "101010001"
         "11111"
         "0"  // switch to table 1
         "110"
         "10110"  // run of 8 of the row above (symbol 2)
         "0"
         "1010010"  // literal +10: one bit less under table 1
         "11111"
         "111"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Encode(c.image, c.width, c.rows, 8), Bits(c.bits)) << c.name;
        const auto decoded = rastertest::DecodeRuns(Bits(c.bits), c.width, c.rows, 8);
        ASSERT_TRUE(decoded.has_value()) << c.name;
        EXPECT_EQ(*decoded, c.image) << c.name;
    }
}

TEST(RunCoder, RunsOfAChunkAndLonger) {
    std::string ones14(14, '1');
    struct Case {
        uint32_t width;
        std::string bits;
    } cases[] = {
        // A literal, then exactly 17057: one chunk with the 14-bit field all ones.
        {17058,
         "10"
         "100"
         "0"
         "01"
         "0"
         "111111" +
             ones14 +
             "11111"
             "111"},
        // 17059: a whole chunk, then the rest with symbol 1.
        {17060,
         "10"
         "100"
         "0"
         "01"
         "0"
         "111111" +
             ones14 +
             "0"
             "010"
             "11111"
             "111"},
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> image(c.width, 5);
        EXPECT_EQ(Encode(image, c.width, 1, 8), Bits(c.bits)) << c.width;
    }
}

TEST(RunCoder, LimitsAndMisuse) {
    EXPECT_EQ(RunEncoderCreate(0, 1, 8), nullptr);
    EXPECT_EQ(RunEncoderCreate(10, 1, 16), nullptr);
    EXPECT_EQ(RunEncoderCreate(65516, 1, 8), nullptr);
    EXPECT_EQ(RunEncoderCreate(16379, 1, 24), nullptr);
    RUN_ENCODER* e = RunEncoderCreate(65515, 1, 8);
    ASSERT_NE(e, nullptr);
    RunEncoderFinish(e, nullptr, 0);
    e = RunEncoderCreate(16378, 1, 24);
    ASSERT_NE(e, nullptr);
    // More rows than declared, and an output that is too small.
    std::vector<uint8_t> row(16378 * 3, 7), out(8);
    EXPECT_GE(RunEncoderEncodeRow(e, row.data(), out.data(), 8), 0);
    EXPECT_LT(RunEncoderEncodeRow(e, row.data(), out.data(), 8), 0);
    EXPECT_EQ(e->status, 0);
    RunEncoderFinish(e, out.data(), 8);
    e = RunEncoderCreate(64, 2, 8);
    std::vector<uint8_t> noise(64);
    for (size_t i = 0; i < noise.size(); ++i) noise[i] = static_cast<uint8_t>(i * 97);
    EXPECT_EQ(RunEncoderEncodeRow(e, noise.data(), out.data(), 4), -4);
    EXPECT_EQ(RunEncoderFinish(e, out.data(), 8), -1);
}

TEST(RunDecoder, RejectsBrokenStreams) {
    // Truncated, an unknown end code, too many pixels, a position beyond 5.
    EXPECT_FALSE(rastertest::DecodeRuns(Bits("10"), 1, 1, 8).has_value());
    EXPECT_FALSE(rastertest::DecodeRuns(Bits("11111"
                                             "101"),
                                        1, 1, 8)
                     .has_value());
    EXPECT_FALSE(rastertest::DecodeRuns(Bits("0"
                                             "010"
                                             "11111"
                                             "111"),
                                        1, 1, 8)
                     .has_value());
    EXPECT_FALSE(rastertest::DecodeRuns(Bits("10001"
                                             "0"
                                             "00"
                                             "11110"
                                             "00"
                                             "11111"
                                             "111"),
                                        3, 1, 8)
                     .has_value());
}

}  // namespace
