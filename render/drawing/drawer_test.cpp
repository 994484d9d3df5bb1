// The drawer's cache in front of the encoder: which state commands are sent
// (their two-letter codes, in the byte form a copy file receives) and which
// are left out because the cache holds the value.
#include "render/drawing/drawer.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>

#include "platform/kernel/machine.h"
#include "render/drawing/draw_convert.h"
#include "render/encoder/encoder.h"
#include "render/encoder/gstate.h"
#include "render/testing/fake_render_core.h"

namespace qztest {
namespace {

class DrawerTest : public RenderJobTest {
  protected:
    void SetUp() override {
        RenderJobTest::SetUp();
        drawer_.encoder = encoder_;
        drawer_.state = AllocGraphicsState();
        ASSERT_NE(drawer_.state, nullptr);
        ASSERT_EQ(ResetDrawState(&drawer_), 0);
    }
    void TearDown() override {
        FreeGraphicsState(drawer_.state);
        RenderJobTest::TearDown();
    }
    // The bytes `send` writes, and its result.
    std::string Sent(const std::function<int(PDL_DRAWER*)>& send, int* result = nullptr) {
        const std::u16string path = u"C:\\drawer.bin";
        EXPECT_EQ(OpenCopyFile(encoder_, path, nullptr, 1), 0);
        const int r = send(&drawer_);
        if (result) *result = r;
        EXPECT_EQ(CloseCopyFile(encoder_, nullptr), 0);
        std::ifstream in(qz::NativePath(path), std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    // The two-letter code of what `send` wrote ("" for nothing).
    std::string Code(const std::function<int(PDL_DRAWER*)>& send) {
        return Sent(send).substr(0, 2);
    }

    PDL_DRAWER drawer_;
};

TEST_F(DrawerTest, StateCommandsAreSentOncePerValue) {
    // After a reset the cache holds a width of 0: that width is not sent.
    EXPECT_EQ(Code([](PDL_DRAWER* d) { return SetLineWidthIfChanged(d, 0.0f); }), "");
    EXPECT_EQ(Code([](PDL_DRAWER* d) { return SetLineWidthIfChanged(d, 1.5f); }), "Ad");
    EXPECT_EQ(Code([](PDL_DRAWER* d) { return SetLineWidthIfChanged(d, 1.5f); }), "");
    EXPECT_EQ(Code([](PDL_DRAWER* d) { return SetLineWidthIfChanged(d, 2.0f); }), "AD");
    // A miter limit outside the 8-bit range takes the long form.
    EXPECT_EQ(Code([](PDL_DRAWER* d) { return SetMiterLimitIfChanged(d, 200.0f); }), "Ag");
    EXPECT_EQ(Code([](PDL_DRAWER* d) { return SetMiterLimitIfChanged(d, 200.0f); }), "");
    const float axis[6] = {1, 0, 0, 1, 10, 20};
    EXPECT_EQ(Code([&](PDL_DRAWER* d) { return SetAxisIfChanged(d, axis); }), "Aa");
    EXPECT_EQ(Code([&](PDL_DRAWER* d) { return SetAxisIfChanged(d, axis); }), "");
    // With the cache switched off every setter sends again.
    SetAxisValidFlag(&drawer_, 0);
    EXPECT_EQ(Code([&](PDL_DRAWER* d) { return SetAxisIfChanged(d, axis); }), "Aa");
    SetAxisValidFlag(&drawer_, 1);
    // An axis only cached is not sent afterwards, and reads back.
    const float other[6] = {2, 0, 0, 2, 0, 0};
    EXPECT_EQ(Code([&](PDL_DRAWER* d) { return CacheAxisOnly(d, other); }), "");
    EXPECT_EQ(Code([&](PDL_DRAWER* d) { return SetAxisIfChanged(d, other); }), "");
    float cached[6] = {};
    ASSERT_EQ(GetCurrentAxis(&drawer_, cached), 0);
    EXPECT_EQ(std::memcmp(cached, other, sizeof other), 0);
    EXPECT_EQ(GetCurrentAxis(&drawer_, nullptr), -1);
    // A solid line type by the integer entry, with no dashes.
    EXPECT_EQ(Code([](PDL_DRAWER* d) { return SetLineTypeIfChangedI(d, 1, 0, 0, nullptr); }), "AH");
    EXPECT_EQ(SetLineTypeIfChangedI(&drawer_, 6, 0, -1, nullptr), -1);
    // The pattern resolution: slot flag 1 is the second slot, others the first.
    EXPECT_EQ(Code([](PDL_DRAWER* d) { return SetSelectionIfChanged(d, 1, 300); }), "FA");
    EXPECT_EQ(Code([](PDL_DRAWER* d) { return SetSelectionIfChanged(d, 1, 300); }), "");
    uint16_t first = 1, second = 0;
    ASSERT_EQ(GetSelectionSlot(&drawer_, 0, &first), 0);
    ASSERT_EQ(GetSelectionSlot(&drawer_, 1, &second), 0);
    EXPECT_EQ(first, 0);
    EXPECT_EQ(second, 300);
    EXPECT_EQ(Code([](PDL_DRAWER* d) { return SetSelectionIfChanged(d, 0, 300); }), "FA");
}

TEST_F(DrawerTest, DashesColoursAndClips) {
    const float dashes[2] = {3, 4};
    // Dash patterns are always sent; a solid line after them is sent again.
    const std::string first =
        Code([&](PDL_DRAWER* d) { return SetLineTypeIfChanged(d, 6, 0, 2, dashes); });
    EXPECT_FALSE(first.empty());
    EXPECT_EQ(Code([&](PDL_DRAWER* d) { return SetLineTypeIfChanged(d, 6, 0, 2, dashes); }), first);
    EXPECT_FALSE(
        Code([](PDL_DRAWER* d) { return SetLineTypeIfChanged(d, 0, 0, 0, nullptr); }).empty());
    EXPECT_EQ(Code([](PDL_DRAWER* d) { return SetLineTypeIfChanged(d, 0, 0, 0, nullptr); }), "");

    // A raster pattern between two equal solid colours makes the second one count.
    const uint8_t red[3] = {0xFF, 0, 0};
    const std::string colour =
        Code([&](PDL_DRAWER* d) { return SetSolidColorIfChanged(d, 0, 0, 4, red); });
    EXPECT_FALSE(colour.empty());
    EXPECT_EQ(Code([&](PDL_DRAWER* d) { return SetSolidColorIfChanged(d, 0, 0, 4, red); }), "");
    const int32_t origin[2] = {0, 0};
    const uint8_t pattern[8] = {0xAA, 0x55, 0xAA, 0x55, 0xAA, 0x55, 0xAA, 0x55};
    EXPECT_FALSE(Code([&](PDL_DRAWER* d) {
                     return SetRasterPatternIfChanged(d, origin, 0, 1, 1, 8, 8, 0, 8, pattern);
                 }).empty());
    EXPECT_EQ(Code([&](PDL_DRAWER* d) { return SetSolidColorIfChanged(d, 0, 0, 4, red); }), colour);

    // A clip edge beyond 16 bits takes the 32-bit form.
    EXPECT_EQ(Code([](PDL_DRAWER* d) {
                  return SetRectangleClip(d, RECTL{0, 0, 40000, 100});
              }),
              "Ab");
    EXPECT_NE(Code([](PDL_DRAWER* d) { return SetRectangleClip(d, RECTL{0, 0, 400, 100}); }), "Ab");
    // The 16-bit form holds every edge from -32768 to 32767.
    const struct {
        RECTL clip;
        bool wide;
    } edges[] = {
        {{-32768, -32768, 32767, 32767}, false},
        {{-32769, 0, 10, 10}, true},
        {{0, -32769, 10, 10}, true},
        {{0, 0, 32768, 10}, true},
        {{0, 0, 10, 32768}, true},
    };
    for (const auto& e : edges) {
        const std::string code = Code([&](PDL_DRAWER* d) { return SetRectangleClip(d, e.clip); });
        EXPECT_FALSE(code.empty());
        EXPECT_EQ(code == "Ab", e.wide)
            << e.clip.left << " " << e.clip.top << " " << e.clip.right << " " << e.clip.bottom;
    }
}

std::string HexOf(const std::string& bytes) {
    static const char* digits = "0123456789ABCDEF";
    std::string s;
    for (unsigned char c : bytes) {
        s += digits[c >> 4];
        s += digits[c & 15];
    }
    return s;
}

TEST_F(DrawerTest, BrushPatternsAndTheBackground) {
    const uint8_t rgb[3] = {0x11, 0x22, 0x33};
    const uint8_t grey[3] = {0x80, 0, 0};
    // The background is change-tested by slot, format, mode and colour; it
    // sends nothing itself but goes with the next pattern.
    const auto background = [&](uint8_t mode) {
        int result = -1;
        Sent([&](PDL_DRAWER* d) { return SetBackgroundColourIfChanged(d, 1, 4, mode, rgb); },
             &result);
        return result;
    };
    EXPECT_EQ(background(1), 0);
    PDL_GSTATE before = *drawer_.state;
    EXPECT_EQ(background(1), 0);
    EXPECT_EQ(drawer_.state->backgroundOpaque, before.backgroundOpaque);
    EXPECT_EQ(drawer_.state->backgroundOpaque, 1);
    EXPECT_EQ(drawer_.state->backgroundColour, 0x112233);
    EXPECT_EQ(background(2), 0);
    EXPECT_EQ(drawer_.state->backgroundOpaque, 0);
    // Hatch and mask patterns are not cached: each call sends; a grey colour
    // travels as its one ink byte, a colour as red, green, blue.
    const auto hatch = [&] {
        return HexOf(Sent([&](PDL_DRAWER* d) {
            return EmitHatchPattern(0, d, {5, 6}, 1, 4, 3, rgb);
        }));
    };
    const std::string first = hatch();
    EXPECT_EQ(first.substr(0, 4), "414E");  // "AN"
    EXPECT_NE(first.find("112233"), std::string::npos);
    EXPECT_EQ(hatch(), first);
    const uint8_t rows[2] = {0xAA, 0x55};
    const std::string mask = HexOf(Sent([&](PDL_DRAWER* d) {
        return EmitMaskPattern(d, {0, 0}, 1, 3, grey, 8, 2, rows);
    }));
    EXPECT_EQ(mask.substr(0, 4), "414F");  // "AO"
    EXPECT_NE(mask.find("AA55"), std::string::npos);
    EXPECT_EQ(mask.find("808080"), std::string::npos);
    // Missing colour bytes are refused before anything is sent.
    int result = 0;
    EXPECT_EQ(
        Sent([](PDL_DRAWER* d) { return EmitHatchPattern(0, d, {}, 1, 4, 3, nullptr); }, &result),
        "");
    EXPECT_EQ(result, -1);
    EXPECT_EQ(SetBackgroundColourIfChanged(&drawer_, 1, 4, 1, nullptr), -1);
    EXPECT_EQ(EmitMaskPattern(&drawer_, {0, 0}, 1, 4, rgb, 8, 2, nullptr), -1);
    // An origin outside 16 bits, or the float switch, gives the float forms.
    EXPECT_EQ(HexOf(Sent([&](PDL_DRAWER* d) {
                  return EmitHatchPattern(0, d, {40000, 6}, 1, 4, 3, rgb);
              })).substr(0, 4 + 16),
              "416E"
              "471C4000"
              "40C00000");
    drawer_.floatSwitch = 1;
    EXPECT_EQ(HexOf(Sent([&](PDL_DRAWER* d) {
                  return EmitMaskPattern(d, {1, -2}, 1, 3, grey, 8, 2, rows);
              })).substr(0, 4 + 16),
              "416F"
              "3F800000"
              "C0000000");
    drawer_.floatSwitch = 0;
    // A pattern replaces the solid colour at the device: the same solid
    // colour as before the pattern is sent again.
    const auto solid = [&] {
        return HexOf(Sent([&](PDL_DRAWER* d) { return SetSolidColorIfChanged(d, 1, 2, 4, rgb); }));
    };
    ASSERT_NE(solid(), "");
    EXPECT_EQ(solid(), "");
    hatch();
    EXPECT_NE(solid(), "");
}

TEST_F(DrawerTest, StrokesTheRopAndCompressedImages) {
    // A stroke: a new path, a move to the first point (integral: the short
    // form), one line, the path drawn.
    const std::string stroke = HexOf(Sent([](PDL_DRAWER* d) {
        return EmitInitPath(d) | EmitMoveTo(d, POINTFIX{16, 32}) | EmitLineTo(d, 48, 64) |
               EmitDrawPath(d);
    }));
    EXPECT_EQ(stroke,
              "4241"
              "4242"
              "00010002"
              "4270"
              "0001"
              "40400000"
              "40800000"
              "4244");
    EXPECT_EQ(drawer_.currentPoint[0], 48);
    EXPECT_EQ(drawer_.currentPoint[1], 64);
    // A line without a path is refused.
    Sent([](PDL_DRAWER* d) { return EmitDrawPath(d); });
    int result = 0;
    EXPECT_EQ(Sent([](PDL_DRAWER* d) { return EmitLineTo(d, 1, 1); }, &result), "");
    EXPECT_EQ(result, -1);
    // The raster operation reads back as cached.
    EXPECT_EQ(HexOf(Sent([](PDL_DRAWER* d) { return SetRopModeIfChanged(d, 2, 0xCC); })),
              "414C02000000CC");
    int32_t kind = 0, code = 0;
    ASSERT_EQ(GetCurrentRop(&drawer_, &kind, &code), 0);
    EXPECT_EQ(kind, 2);
    EXPECT_EQ(code, 0xCC);
    EXPECT_EQ(GetCurrentRop(&drawer_, nullptr, &code), -1);
    // A compressed image's tail group follows its "Cq"; an uncompressed
    // image carries it inside the command.
    PDL_IMAGE_RECORD image;
    image.width = image.height = 1;
    image.prefixFlag = 1;
    image.tailFlag = 2;
    image.colourFormat = 4;
    image.tailByte1 = 1;
    image.tailByte2 = 8;
    image.dataLength = 3;
    const std::string plain = Sent([&](PDL_DRAWER* d) { return EmitDrawImage(d, image); });
    image.compression = 2;
    const std::string compressed = Sent([&](PDL_DRAWER* d) { return EmitDrawImage(d, image); });
    EXPECT_EQ(plain.substr(0, 2), "Cq");
    EXPECT_EQ(compressed.size(), plain.size());
    EXPECT_NE(compressed, plain);
}

TEST_F(DrawerTest, ALineTypeTheLibraryRefusedIsSentAgain) {
    StartLibrary();
    ASSERT_EQ(SetLineTypeIfChanged(&drawer_, 2, 0, 0, nullptr), 0);
    library_->Reset();
    library_->FailCall("RX_SetLineType", 1);
    EXPECT_EQ(SetLineTypeIfChanged(&drawer_, 3, 0, 0, nullptr), -1);
    // The device does not have type 3: the cache still says 2, so 3 goes again.
    EXPECT_TRUE(IsSameLineType(drawer_.state, 2));
    EXPECT_EQ(SetLineTypeIfChanged(&drawer_, 3, 0, 0, nullptr), 0);
    EXPECT_EQ(SetLineTypeIfChanged(&drawer_, 3, 0, 0, nullptr), 0);
    const std::string log = library_->Log();
    size_t calls = 0;
    for (size_t at = log.find("RX_SetLineType("); at != std::string::npos;
         at = log.find("RX_SetLineType(", at + 1))
        ++calls;
    EXPECT_EQ(calls, 2u) << log;
}

}  // namespace
}  // namespace qztest
