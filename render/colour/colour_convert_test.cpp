/*
 * Checks the colour conversion from the setting items through to the converted bytes. The fixture
 * feeds items and texts through a fake render core, builds a real context from them and converts
 * single pixels. The tests then cover the flags, the steps and bytes for solid colours, page
 * detection, image bands and palettes, the temperature table, the profile messages and the
 * optional module. Message boxes are answered from a queue, so an answer has to be pushed before
 * the call that opens the box.
 */
#include "render/colour/colour_convert.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <vector>

#include "platform/user/message_box.h"
#include "platform/user/message_box_seams.h"
#include "render/colour/colour_detect.h"
#include "render/device/output_state_setup.h"
#include "render/host/output_state.h"
#include "render/raster/raster_compress.h"
#include "render/testing/fake_render_core.h"
#include "render/testing/icc_writer.h"
#include "testing/machine_fixture.h"

namespace {

using Items = std::map<uint32_t, int32_t>;

// A render device record whose setting items the test sets.
class ColourTest : public qztest::MachineTest {
  protected:
    void SetUp() override {
        MachineTest::SetUp();
        // Cleared here and again in TearDown, so that queued answers and logged boxes do not pass
        // from one test to another.
        qz::ResetMessageBoxes();
        pdev_ = std::make_unique<RENDER_PDEV>();
        pdev_->core = &core_;
        state_ = CreateOutputState(nullptr);
        pdev_->output = state_;
    }
    void TearDown() override {
        // Covers tests that made no context, since null is accepted. The output pointer is cleared
        // before the state is freed, so the record does not keep a dangling pointer.
        FreeImageModule(context_);
        pdev_->output = nullptr;
        FreeOutputState(state_);
        qz::ResetMessageBoxes();
        MachineTest::TearDown();
    }
    // Can be called repeatedly in one test, as the previous context is freed first. It replaces
    // the setting items but not the texts, which stay until the test changes them.
    int Create(const Items& items) {
        core_.settings = items;
        FreeImageModule(context_);
        context_ = nullptr;
        return CreateColourContext(&context_, pdev_.get(), nullptr, nullptr);
    }
    // Converts one B, G, R pixel as a solid colour of the kind: the result and bytes.
    std::pair<int, std::vector<uint8_t>> Solid(const std::vector<uint8_t>& pixel, int kind,
                                               uint32_t detection = DETECT_NOT_CHECKED) {
        // The filler shows up in the comparison if the conversion leaves a byte unwritten.
        std::vector<uint8_t> out(3, 0xEE);
        // Trust is on, so passing DETECT_COLOUR skips the pixel scan, while the default detection
        // value leaves the decision to the pixels.
        const int r = ConvertImageForDevice(context_, &detection, pdev_.get(), nullptr,
                                            pixel.data(), out.data(), 1, 1, kind, true);
        // Grey output is a single ink byte; the other two bytes are not part of the result.
        if (r == CONVERTED_GREY) out.resize(1);
        return {r, out};
    }

    qztest::FakeRenderCore core_;
    std::unique_ptr<RENDER_PDEV> pdev_;
    RENDER_OUTPUT_STATE* state_ = nullptr;
    COLOUR_CONTEXT* context_ = nullptr;
};

TEST_F(ColourTest, SettingFlagsFromItems) {
    // The base case: separate triples, all three in use with a brightness of 10, and both gains
    // on. It gives 0x1F, and the variants below change one item each.
    const Items on = {{1314, 1}, {273, 7}, {275, 10}, {276, 10}, {277, 10}, {1326, 1}, {1327, 1}};
    struct Case {
        const char* name;
        Items items;
        uint16_t flags;
    } cases[] = {
        {"nothing", {}, 0},
        {"separate triples with gains", on, 0x1 | 0x2 | 0x4 | 0x8 | 0x10},
        {"black and white: no gains",
         [&] {
             auto i = on;
             // Black-and-white mode removes the gain bits 0x2 and 0x8, so 0x1F becomes 0x15.
             i[270] = 1;
             return i;
         }(),
         0x15},
        {"triple B all zero",
         [&] {
             auto i = on;
             // Brightness was the one non-zero value of triple B, so its matrix and its gain both
             // go: 0x1F less 0xC is 0x13.
             i[276] = 0;
             return i;
         }(),
         0x13},
        {"only triple C in use",
         [&] {
             auto i = on;
             // Bit 4 stands for triple C. The gains of A and B stay on in the items but drop out
             // with their matrices.
             i[273] = 4;
             return i;
         }(),
         0x10},
        {"common triple", {{273, 2}, {274, 5}, {1327, 1}}, 0x20 | 0x40},
        {"common triple all zero", {{273, 2}}, 0},
        {"temperature", {{286, 1}, {287, 2}, {288, 4}}, 0x80},
        {"temperature index out of range", {{286, 1}, {287, 3}, {288, 4}}, 0},
        {"module", {{291, 2}}, 0x400},
    };
    for (const Case& c : cases) {
        core_.settings = c.items;
        COLOUR_SETTINGS s;
        // Items missing from the map still count as readable, which is why the empty case returns
        // true with no flags.
        EXPECT_TRUE(ReadColourSettings(pdev_.get(), &s)) << c.name;
        EXPECT_EQ(ColourSettingFlags(s), c.flags) << c.name;
    }
    // Profiles: item 1305 picks the second path or profile 1 again.
    core_.settings = {{286, 2}, {1303, 1}, {1304, 1}, {1305, 1}};
    core_.texts = {{1832, u"C:\\p1.icc"}};
    COLOUR_SETTINGS s;
    ReadColourSettings(pdev_.get(), &s);
    // Both flags rest on the first path here, because item 1305 is 1.
    EXPECT_EQ(ColourSettingFlags(s), 0x300);
    core_.settings[1305] = 0;
    ReadColourSettings(pdev_.get(), &s);
    // With item 1305 at 0 profile 2 needs its own path, and item 1833 has no text yet.
    EXPECT_EQ(ColourSettingFlags(s), 0x100);
    core_.texts[1833] = u"C:\\p2.icc";
    ReadColourSettings(pdev_.get(), &s);
    EXPECT_EQ(ColourSettingFlags(s), 0x300);
}

TEST_F(ColourTest, AnUnreadableDecidingItemTurnsEveryAdjustmentOff) {
    for (uint32_t item : {270u, 1314u, 273u, 286u, 1326u, 1327u, 291u}) {
        // With every item readable these would give 0x481: matrix A, temperature and module. The 0
        // expected below therefore shows that the adjustments were cleared.
        core_.settings = {{1314, 1}, {273, 1}, {275, 50}, {286, 1}, {291, 1}, {455, 3}};
        core_.unreadable = {item};
        COLOUR_SETTINGS s;
        EXPECT_FALSE(ReadColourSettings(pdev_.get(), &s)) << item;
        EXPECT_EQ(ColourSettingFlags(s), 0) << item;
        // The black settings are kept even though the rest is reset.
        EXPECT_EQ(s.greyAsBlack, 3) << item;
    }
    // Another item only switches its own table off.
    core_.settings = {{1314, 1}, {273, 1}, {275, 50}, {286, 1}};
    // The gamma index becomes 0xFFFF, which removes the temperature flag and leaves matrix A. Were
    // it readable, the flags would be 0x81.
    core_.unreadable = {288};
    COLOUR_SETTINGS s;
    EXPECT_TRUE(ReadColourSettings(pdev_.get(), &s));
    EXPECT_EQ(ColourSettingFlags(s), 0x1);
}

TEST_F(ColourTest, StepsForSolidColours) {
    // Bytes are in the order blue, green, red, so red has its 255 last.
    const std::vector<uint8_t> red = {0, 0, 255}, white = {255, 255, 255},
                               grey = {0x40, 0x40, 0x40}, green = {0, 200, 0};
    struct Case {
        const char* name;
        Items items;
        int kind;
        std::vector<uint8_t> pixel;
        uint16_t steps;
        int result;
        std::vector<uint8_t> out;
    } cases[] = {
        {"no settings: unchanged", {}, OBJECT_GRAPHICS, green, 0, 1, green},
        // Grey as black for graphics (455 = 2): grey ink, 255 - 0x40.
        {"grey as black", {{455, 2}}, OBJECT_GRAPHICS, grey, STEP_GREY, 2, {0xBF}},
        {"grey as black is not for text", {{455, 2}}, OBJECT_TEXT, grey, 0, 1, grey},
        {"colour stays colour", {{455, 3}}, OBJECT_TEXT, red, 0, 1, red},
        // Black-and-white printing with pure black for graphics.
        {"pure black red", {{270, 1}, {454, 2}}, OBJECT_GRAPHICS, red, STEP_BLACK, 1, {0, 0, 0}},
        {"pure black white", {{270, 1}, {454, 2}}, OBJECT_GRAPHICS, white, STEP_BLACK, 1, white},
        {"pure black needs black and white", {{454, 2}}, OBJECT_GRAPHICS, red, 0, 1, red},
        // Matrix B (saturation -100) for graphics, not text.
        // Saturation -100: A = 0.5, rows 0.65 / 0.15 / 0.15 of red.
        {"matrix",
         {{1314, 1}, {273, 2}, {280, -100}},
         OBJECT_GRAPHICS,
         red,
         STEP_MATRIX,
         1,
         {0x26, 0x26, 0xA6}},
        {"matrix of another kind", {{1314, 1}, {273, 2}, {280, -100}}, OBJECT_TEXT, red, 0, 1, red},
        // Grey as black with a gain: contrast 100 (gain 1.3, offset -76.5) on
        // the grey level 64 gives 6, ink 249.
        {"grey with gain",
         {{455, 1}, {1314, 1}, {273, 1}, {283, 100}, {1326, 1}},
         OBJECT_TEXT,
         grey,
         STEP_GREY | STEP_GAIN,
         2,
         {0xF9}},
    };
    for (const Case& c : cases) {
        // Each case gets a new context, so no recorded steps carry over from the one before.
        ASSERT_EQ(Create(c.items), 0) << c.name;
        const auto [result, out] = Solid(c.pixel, c.kind);
        EXPECT_EQ(result, c.result) << c.name;
        EXPECT_EQ(out, c.out) << c.name;
        // The steps are read from the word of the kind converted, which also checks that they were
        // recorded in the right place.
        EXPECT_EQ(c.kind == OBJECT_TEXT ? context_->textSteps : context_->graphicsSteps, c.steps)
            << c.name;
    }
}

TEST_F(ColourTest, RecordedResultsDecideGreyness) {
    ASSERT_EQ(Create({{455, 2}}), 0);
    // The tinted pixel is one level away from grey, so a grey result for it can come just from the
    // recorded value.
    const std::vector<uint8_t> grey = {9, 9, 9}, tinted = {9, 9, 10};
    // A recorded grey (2) is believed; a trusted colour (1) is not tested again.
    EXPECT_EQ(Solid(tinted, OBJECT_GRAPHICS, DETECT_GREY).first, CONVERTED_GREY);
    // The same grey pixel converts differently by its record: a trusted colour is not scanned,
    // while an unchecked one is scanned and found grey.
    EXPECT_EQ(Solid(grey, OBJECT_GRAPHICS, DETECT_COLOUR).first, CONVERTED_RGB);
    EXPECT_EQ(Solid(grey, OBJECT_GRAPHICS, DETECT_NOT_CHECKED).first, CONVERTED_GREY);
    // The render core can say the job needs no conversion of solid colours.
    state_->pageColour.conversionSuppressed = 1;
    // Suppression leaves no steps, so the pixel is copied and reported as RGB although it is grey.
    EXPECT_EQ(Solid(grey, OBJECT_GRAPHICS).first, CONVERTED_RGB);
}

TEST_F(ColourTest, ConvertColoursDetectsOnThePageFirst) {
    ASSERT_EQ(Create({{455, 2}}), 0);
    state_->pageColour.detectionMode = 7;
    const uint8_t grey[3] = {0x10, 0x10, 0x10}, red[3] = {0, 0, 200};
    uint8_t out[3] = {};
    uint32_t result = 0;
    EXPECT_EQ(ConvertColours(pdev_.get(), &result, context_, grey, 1, 1, out), CONVERTED_GREY);
    // Grey level 0x10 is 16, and 255 - 16 is 239, or 0xEF.
    EXPECT_EQ(out[0], 0xEF);
    // A grey pixel leaves the page's result at 0; the red one below raises it to 2, so the page
    // state is seen to change.
    EXPECT_EQ(state_->pageColour.pageResult, 0u);
    EXPECT_EQ(ConvertColours(pdev_.get(), &result, context_, red, 1, 1, out), CONVERTED_RGB);
    EXPECT_EQ(result, DETECT_COLOUR);
    EXPECT_EQ(state_->pageColour.pageResult, 2u);
    // Too large for the conversion, or no record: failure.
    EXPECT_EQ(ConvertColours(pdev_.get(), &result, context_, red, 65536, 1, out), 0);
    EXPECT_EQ(ConvertColours(nullptr, &result, context_, red, 1, 1, out), 0);
}

TEST_F(ColourTest, ImagePixelsByImageFlags) {
    // Just triple C is in use (bit 4), with saturation -100 from item 281, so matrix C is the sole
    // adjustment available.
    ASSERT_EQ(Create({{1314, 1}, {273, 4}, {281, -100}}), 0);
    // Two pixels: pure red, then blue 10, green 20, red 30. Different weights for the three
    // channels would expose a swapped order in the grey step.
    const uint8_t pixels[6] = {0, 0, 255, 10, 20, 30};
    uint8_t out[6] = {};
    // Without flags the band is unchanged.
    context_->imageFlags = 0;
    EXPECT_EQ(ConvertImagePixels(pdev_.get(), context_, pixels, out, 2, 1, nullptr, nullptr, 0,
                                 RASTER_RGB, 24, false),
              CONVERTED_RGB);
    EXPECT_EQ(std::vector<uint8_t>(out, out + 6), std::vector<uint8_t>(pixels, pixels + 6));
    // Matrix C, then grey ink 255 - ((R x 77 + G x 151 + B x 28) / 256).
    context_->imageFlags = IMAGE_MATRIX;
    ConvertImagePixels(pdev_.get(), context_, pixels, out, 2, 1, nullptr, nullptr, 0, RASTER_RGB,
                       24, false);
    // Pure red through the matrix: 255 x 0.15 is about 38 (0x26) for blue and green, and 255 x
    // 0.65 is about 166 (0xA6) for red.
    EXPECT_EQ(std::vector<uint8_t>(out, out + 3), (std::vector<uint8_t>{0x26, 0x26, 0xA6}));
    context_->imageFlags = IMAGE_GREY;
    EXPECT_EQ(ConvertImagePixels(pdev_.get(), context_, pixels, out, 2, 1, nullptr, nullptr, 0,
                                 RASTER_RGB, 24, false),
              CONVERTED_GREY);
    // 255 x 77 / 256 is 76 after truncation, so the ink is 179. The second pixel sums to 5610,
    // which gives 21 and ink 234.
    EXPECT_EQ(out[0], 255 - (255 * 77 / 256));
    EXPECT_EQ(out[1], 255 - ((30 * 77 + 20 * 151 + 10 * 28) / 256));
    // An indexed image converts its palette; black and white only gives grey entries.
    context_->imageFlags = 0;
    const uint8_t palette[6] = {0, 0, 0, 255, 255, 255};
    uint8_t outPalette[6] = {};
    // The pixel pointers can be null because the palette alone is converted. The grey result comes
    // from the two-level argument, as imageFlags is 0.
    EXPECT_EQ(ConvertImagePixels(pdev_.get(), context_, nullptr, nullptr, 8, 1, palette, outPalette,
                                 2, RASTER_INDEXED_RGB, 1, true),
              CONVERTED_GREY);
    EXPECT_EQ(outPalette[0], 255);
    EXPECT_EQ(outPalette[1], 0);
    // Neither 24-bit RGB nor an indexed format, so it is refused before any pixel is touched.
    EXPECT_EQ(ConvertImagePixels(pdev_.get(), context_, pixels, out, 2, 1, nullptr, nullptr, 0,
                                 RASTER_GREY, 8, false),
              -1);
}

TEST_F(ColourTest, TemperatureTableIsBuiltAndUsed) {
    // Index 0 picks 5000 and index 3 picks gamma code 22.
    ASSERT_EQ(Create({{286, 1}, {287, 0}, {288, 3}}), 0);
    ASSERT_NE(context_->temperature, nullptr);
    EXPECT_EQ(context_->temperature->state, 0);
    // 5000 K keeps pure white exactly white and shifts a colour.
    EXPECT_EQ(Solid({255, 255, 255}, OBJECT_GRAPHICS).second,
              (std::vector<uint8_t>{255, 255, 255}));
    const auto shifted = Solid({200, 100, 50}, OBJECT_GRAPHICS);
    // The table is the one step chosen, so the shift checked below can come from nothing else.
    EXPECT_EQ(context_->graphicsSteps, STEP_TEMPERATURE);
    EXPECT_NE(shifted.second, (std::vector<uint8_t>{200, 100, 50}));
}

TEST_F(ColourTest, ProfilesLoadOrAskTheUser) {
    writeFile(u"C:\\colour\\good.icc", icctest::MatrixProfile().Build());
    writeFile(u"C:\\colour\\bad.icc", "not a profile");
    core_.texts = {{1832, u"C:\\colour\\good.icc"}, {1833, u"C:\\colour\\bad.icc"}};
    // Item 1305 is 0, so each profile is loaded from its own path: the first one loads and the
    // second one fails.
    const Items items = {{286, 2}, {1303, 1}, {1304, 1}, {1305, 0}};

    // OK: printing goes on without the second profile.
    qz::PushMessageBoxAnswer({IDOK});
    ASSERT_EQ(Create(items), 0);
    EXPECT_NE(context_->profile1, nullptr);
    EXPECT_EQ(context_->profile2, nullptr);
    auto log = qz::TakeMessageBoxLog();
    // One box for the one bad file. Create passes a null resource module, and the built-in text is
    // what appears.
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0].text,
              u"ICC Profile cannot be used. \nDocuments will be printed without color correction.");
    EXPECT_EQ(log[0].style & MB_TYPEMASK, MB_OKCANCEL);

    // Cancel: the set-up stops with the profile's error and keeps nothing.
    qz::PushMessageBoxAnswer({IDCANCEL});
    EXPECT_EQ(Create(items), COLOUR_PROFILE_2_UNUSABLE);
    // Create had freed and cleared the earlier context, and the failed call leaves the pointer
    // null.
    EXPECT_EQ(context_, nullptr);
    core_.texts[1832] = u"C:\\colour\\missing.icc";
    qz::PushMessageBoxAnswer({IDCANCEL});
    // A missing file is handled like a bad one. Cancel on the first profile stops before the
    // second is tried, so one answer is enough.
    EXPECT_EQ(Create(items), COLOUR_PROFILE_1_UNUSABLE);

    // The same file as both profiles is loaded and reported once.
    core_.texts[1832] = u"C:\\colour\\good.icc";
    ASSERT_EQ(Create({{286, 2}, {1303, 1}, {1304, 1}, {1305, 1}}), 0);
    // The same pointer, not a second copy of the table.
    EXPECT_EQ(context_->profile2, context_->profile1);
    core_.texts[1832] = u"C:\\colour\\bad.icc";
    qz::ResetMessageBoxes();
    // No answer is queued, yet creation must succeed, so this counts on the box answering OK by
    // itself.
    ASSERT_EQ(Create({{286, 2}, {1303, 1}, {1304, 1}, {1305, 1}}), 0);
    // The failure of profile 1 is remembered, so the second profile does not open another box for
    // the same file.
    EXPECT_EQ(qz::TakeMessageBoxLog().size(), 1u);
}

TEST(ProfileMessage, TheFormatMustHoldOneStringConversion) {
    // "%%" is allowed beside the one "%s" and comes out as a single percent sign.
    EXPECT_EQ(FormatProfileMessage(u"Cannot use %s (100%%).", u"a.icc"),
              u"Cannot use a.icc (100%).");
    // Refused in turn: two strings, a foreign conversion before the string, a number, no
    // conversion, and a lone percent sign.
    for (std::u16string_view bad : {u"%s %s", u"%n%s", u"%d", u"no conversion", u"%"}) {
        // The first 11 characters identify the built-in text. The lengths of the five formats
        // differ, so the size printed on failure tells which one it was.
        EXPECT_EQ(FormatProfileMessage(bad, u"a.icc").substr(0, 11), u"ICC Profile") << bad.size();
    }
}

TEST_F(ColourTest, WithoutItsNamesTheModuleStaysOff) {
    ASSERT_EQ(Create({{291, 1}}), 0);
    // The flag records what the settings ask for and the handle what was loaded; a module that
    // stays off does not make the creation fail.
    EXPECT_EQ(context_->settingFlags & COLOUR_IMAGE_MODULE, COLOUR_IMAGE_MODULE);
    EXPECT_EQ(context_->moduleHandle, 0u);
}

}  // namespace
