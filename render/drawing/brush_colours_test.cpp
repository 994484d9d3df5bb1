#include "render/drawing/brush_colours.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "platform/base/sysinfo.h"
#include "platform/kernel/machine.h"
#include "render/colour/colour_convert.h"
#include "render/testing/output_fixture.h"

namespace {

TEST(RasterOperations, Rop2PairsAndRop4s) {
    const uint8_t ternary[17] = {0xFF, 0x00, 0x05, 0x0A, 0x0F, 0x50, 0x55, 0x5A, 0x5F,
                                 0xA0, 0xA5, 0xAA, 0xAF, 0xF0, 0xF5, 0xFA, 0xFF};
    for (uint32_t rop2 = 1; rop2 <= 16; ++rop2) {
        // Foreground in the low byte, R2_COPYPEN (13) behind it.
        EXPECT_EQ(Rop2PairToRop4(rop2 | (13u << 8)), ternary[rop2] | 0xF000u) << rop2;
        EXPECT_EQ(Rop4ToRop2Pair(ternary[rop2] | 0xF000u), (rop2 == 16 ? 16u : rop2) | (13u << 8))
            << rop2;
    }
    EXPECT_EQ(Rop4ToRop2Pair(0xAAF0), 13u | (11u << 8));
    // Source copy is no ROP2: the foreground reads as R2_COPYPEN.
    EXPECT_EQ(Rop4ToRop2Pair(0x00CC), 13u | (1u << 8));
}

TEST(BrushPatterns, FitsInt16) {
    const int32_t fits[3] = {-32768, 0, 32767}, over[2] = {0, 40000}, under[1] = {-32769};
    EXPECT_EQ(FitsInt16(fits, 3), 1);
    EXPECT_EQ(FitsInt16(over, 2), 0);
    EXPECT_EQ(FitsInt16(under, 1), 0);
}

// A pattern record: head, rows (padded to four bytes, in the order given)
// and a palette of four-byte entries.
std::vector<uint8_t> Pattern(int32_t width, int32_t height, uint32_t format, bool topDown,
                             const std::vector<uint8_t>& rows,
                             const std::vector<uint32_t>& palette = {}) {
    BRUSH_PATTERN head{width, height, format, topDown ? BRUSH_PATTERN_TOP_DOWN : 0, 0};
    head.paletteOffset = static_cast<uint32_t>(sizeof head + rows.size());
    // One sized buffer filled in place (g++ 12 misreads an insert into a
    // vector of bytes as reading past a region).
    std::vector<uint8_t> record(sizeof head + rows.size() + 4 * palette.size());
    std::memcpy(record.data(), &head, sizeof head);
    size_t at = sizeof head;
    for (uint8_t b : rows) record[at++] = b;
    for (uint32_t entry : palette)
        for (int i = 0; i < 4; ++i) record[at++] = static_cast<uint8_t>(entry >> (8 * i));
    return record;
}

const BRUSH_PATTERN* Head(const std::vector<uint8_t>& record) {
    return reinterpret_cast<const BRUSH_PATTERN*>(record.data());
}

TEST(BrushPatterns, ToRgbReadsRowsTopFirstThroughThePalette) {
    // 2 x 2, 8 bits, bottom-up: the stored first row is the bottom row.
    std::vector<uint32_t> palette(256, 0);
    palette[1] = 0x112233;
    palette[2] = 0x445566;
    const auto record = Pattern(2, 2, 3, false, {2, 2, 0, 0, 1, 1, 0, 0}, palette);
    // (24 / 8) x 4-byte rows x 2 rows.
    ASSERT_EQ(PatternToRgb(Head(record), record.size(), 0, nullptr), 24u);
    std::vector<uint8_t> out(24, 0xEE);
    ASSERT_EQ(PatternToRgb(Head(record), record.size(), 24, out.data()), 24u);
    EXPECT_EQ(qztest::Hex(out), "332211332211665544665544" + std::string(24, '0'));
    // 4-bit, high nibble first; 24-bit as it stands.
    std::vector<uint32_t> small(16, 0);
    small[3] = 0x0000FF;
    const auto nibbles = Pattern(3, 1, 2, true, {0x30, 0x30, 0, 0}, small);
    std::vector<uint8_t> rgb(PatternToRgb(Head(nibbles), nibbles.size(), 0, nullptr));
    ASSERT_EQ(rgb.size(), 24u);
    PatternToRgb(Head(nibbles), nibbles.size(), static_cast<uint32_t>(rgb.size()), rgb.data());
    EXPECT_EQ(qztest::Hex(rgb.data(), 9), "FF0000000000FF0000");
    // Unsupported or short records give 0.
    const auto oneBit = Pattern(8, 1, 1, true, {0xF0, 0, 0, 0});
    EXPECT_EQ(PatternToRgb(Head(oneBit), oneBit.size(), 0, nullptr), 0u);
    EXPECT_EQ(PatternToRgb(Head(record), record.size() - 1, 0, nullptr), 0u);  // palette cut
    EXPECT_EQ(PatternToRgb(Head(record), 30, 0, nullptr), 0u);                 // rows cut
    EXPECT_EQ(PatternToRgb(Head(record), record.size(), 23, out.data()), 0u);  // small output
}

class BrushTest : public qztest::OutputTest {};

TEST_F(BrushTest, SolidColoursAreConvertedAndSentOnce) {
    const std::string bytes = Commands([&] {
        EXPECT_EQ(SetSolidBrushColour(&pdev_, 0x102030, 0), 1);
        EXPECT_EQ(SetSolidBrushColour(&pdev_, 0x102030, 0), 1);  // unchanged: nothing sent
        EXPECT_EQ(SetSolidBrushColour(&pdev_, 0x808080, 0), 1);
    });
    EXPECT_EQ(bytes,
              "414D0104102030"
              "414D0104808080");
    // Grey as black for graphics: one ink byte, format 3.
    core_.settings = {{455, 2}};
    RemakeColourContext();
    EXPECT_EQ(Commands([&] { EXPECT_EQ(SetSolidBrushColour(&pdev_, 0x404040, 0), 1); }),
              "414D0103BF");
}

TEST_F(BrushTest, BlackAndWhitePrintingWithPureBlack) {
    core_.settings = {{270, 1}, {454, 2}};
    RemakeColourContext();
    EXPECT_EQ(Commands([&] {
                  SetSolidBrushColour(&pdev_, 0xFF0000, 0);
                  SetSolidBrushColour(&pdev_, 0xFFFFFF, 0);
              }),
              "414D0104000000"
              "414D0104FFFFFF");
}

TEST_F(BrushTest, HatchPatternsCarryTheirBackground) {
    const POINTL origin{3, 4};
    const std::string bytes = Commands([&] {
        // Transparent background: R2_NOP behind; the colour goes unconverted.
        EXPECT_EQ(SetBrushBackground(&pdev_, 0xA0B0C0, 1, 13 | (11 << 8)), 1);
        EXPECT_EQ(SetHatchBrush(&pdev_, 0x0000FF, 1, 5, &origin), 1);
        EXPECT_EQ(SetBrushBackground(&pdev_, 0xFFFFFF, 1, 13 | (13 << 8)), 1);
        EXPECT_EQ(SetHatchBrush(&pdev_, 0x0000FF, 1, 6, nullptr), 1);
    });
    // "AN": origin, slot, kind, colour, pattern, then the background group.
    const std::string first =
        "414E"
        "00030004"
        "01"
        "04"
        "0000FF"
        "07";
    const std::string second =
        "414E"
        "00000000"
        "01"
        "04"
        "0000FF"
        "01";
    EXPECT_EQ(bytes.substr(0, first.size()), first);
    EXPECT_NE(bytes.find(second), std::string::npos);
}

TEST_F(BrushTest, MaskPatternsRunTopDown) {
    // 10 x 2 one-bit, bottom-up rows of four bytes; rows of two bytes go out.
    const auto record = Pattern(10, 2, 1, false, {0x0F, 0xC0, 0x99, 0x99, 0xF0, 0x40, 0x99, 0x99});
    EXPECT_NE(Commands([&] {
                  EXPECT_EQ(SetBrushBackground(&pdev_, 0xFFFFFF, 1, 13 | (13 << 8)), 1);
                  EXPECT_EQ(SetMaskBrush(&pdev_, 0x000000, 1, Head(record), record.size(), nullptr),
                            1);
              })
                  .find("000A0002"
                        "F040"
                        "0FC0"),
              std::string::npos);
    const auto wide = Pattern(40000, 1, 1, true, std::vector<uint8_t>(5000, 0));
    EXPECT_EQ(SetMaskBrush(&pdev_, 0, 1, Head(wide), wide.size(), nullptr), 0);
    const auto colour = Pattern(2, 1, 5, true, {1, 2, 3, 4, 5, 6, 0, 0});
    EXPECT_EQ(SetMaskBrush(&pdev_, 0, 1, Head(colour), colour.size(), nullptr), 0);
}

TEST_F(BrushTest, ColourPatternsAreRasterPatterns) {
    // 24-bit 2 x 1 top-down: red, green; out as red, green, blue bytes.
    const auto record = Pattern(2, 1, 5, true, {0, 0, 255, 0, 255, 0, 0, 0});
    EXPECT_EQ(Commands([&] {
                  EXPECT_EQ(SetColourPatternBrush(&pdev_, Head(record), record.size(), 1, nullptr),
                            1);
                  EXPECT_EQ(SetColourPatternBrush(&pdev_, Head(record), record.size(), 1, nullptr),
                            1);  // the same pattern: nothing sent
              }),
              "4150"
              "0000"
              "0000"
              "01"
              "04"
              "08"
              "0002"
              "0001"
              "01"
              "00000006"
              "FF000000FF00");
    // A grey pattern with grey as black: one ink byte a pixel.
    core_.settings = {{455, 2}};
    RemakeColourContext();
    const auto grey = Pattern(2, 1, 5, true, {0, 0, 0, 255, 255, 255, 0, 0});
    EXPECT_EQ(Commands([&] { SetColourPatternBrush(&pdev_, Head(grey), grey.size(), 2, nullptr); }),
              "4150"
              "0000"
              "0000"
              "02"
              "03"
              "08"
              "0002"
              "0001"
              "01"
              "00000002"
              "FF00");
}

TEST_F(BrushTest, APatternTooLargeForARasterPatternIsNotCut) {
    // 200 x 110 RGB pixels: 66,000 bytes.
    std::vector<uint8_t> rows(600u * 110, 0x33);
    const auto record = Pattern(200, 110, 5, true, rows);
    EXPECT_EQ(Commands([&] {
                  EXPECT_EQ(SetColourPatternBrush(&pdev_, Head(record), record.size(), 1, nullptr),
                            PATTERN_TOO_LARGE);
              }),
              "");
    const auto wide = Pattern(40000, 1, 5, true, std::vector<uint8_t>(120000, 0));
    EXPECT_EQ(SetColourPatternBrush(&pdev_, Head(wide), wide.size(), 1, nullptr), 0);
}

TEST_F(BrushTest, TrueTypeFamiliesOfTheMachine) {
    updateSettings([](qz::MachineSettings& s) {
        s.fonts = {{u"Arial", u"Arial", u"Regular", 4, 0, u""},
                   {u"Arial", u"Arial Bold", u"Bold", 4, 0, u""},
                   {u"Courier", u"Courier", u"Regular", 1, 0, u""},
                   {u"Times New Roman", u"Times New Roman", u"Regular", 4, 0, u""}};
    });
    WCHAR* list = ListTrueTypeFamilies();
    ASSERT_NE(list, nullptr);
    std::vector<std::u16string> names;
    for (const WCHAR* at = list; *at; at += names.back().size() + 1) names.emplace_back(at);
    GlobalFree(list);
    EXPECT_EQ(names, (std::vector<std::u16string>{u"Arial", u"Times New Roman"}));
}

}  // namespace
