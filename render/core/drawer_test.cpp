// The drawer's cache in front of the encoder: which state commands are sent
// (their two-letter codes, in the byte form a copy file receives) and which
// are left out because the cache holds the value.
#include "render/core/drawer.h"

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <iterator>
#include <string>

#include "platform/kernel/machine.h"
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
