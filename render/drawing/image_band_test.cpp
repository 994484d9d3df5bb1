#include "render/drawing/image_band.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "platform/base/sysinfo.h"
#include "platform/gdi/ddi_objects.h"
#include "platform/gdi/ddi_paths.h"
#include "platform/kernel/machine.h"
#include "platform/modules/module.h"
#include "render/colour/colour_convert.h"
#include "render/colour/colour_detect.h"
#include "render/drawing/drawer.h"
#include "render/drawing/image_module.h"
#include "render/drawing/path_convert.h"
#include "render/host/ddi_bodies.h"
#include "render/job/doc_bodies.h"
#include "render/job/page_records.h"
#include "render/raster/raster_seams.h"
#include "render/testing/output_fixture.h"
#include "render/testing/scratch_fake.h"
#include "render/testing/table_manager.h"

namespace {

using qztest::Surface;

// The byte form of a float operand.
std::string F(float v) {
    uint32_t bits;
    std::memcpy(&bits, &v, 4);
    char text[9];
    std::snprintf(text, sizeof text, "%08X", bits);
    return text;
}
std::string U16(uint32_t v) {
    char text[5];
    std::snprintf(text, sizeof text, "%04X", v);
    return text;
}
std::string U32(uint32_t v) {
    char text[9];
    std::snprintf(text, sizeof text, "%08X", v);
    return text;
}

// "Cq": anchor, transform, size, then the prefix and tail flags.
std::string Cq(float x, float y, const std::vector<float>& m, uint32_t w, uint32_t h,
               const std::string& prefix, const std::string& tailFlag) {
    std::string s = "4371" + F(x) + F(y);
    for (float v : m) s += F(v);
    return s + U16(w) + U16(h) + prefix + tailFlag;
}
// The tail group: format, palette, bits per component, compression, length.
std::string Tail(const std::string& format, const std::string& palette, const std::string& bits,
                 uint32_t length) {
    return format + palette + "01" + bits + "01" + U32(length);
}

const std::vector<float> kUnit = {1, 0, 0, 1, 0, 0};
const float kUnitTransform[6] = {1, 0, 0, 1, 0, 0};

class ImageBandTest : public qztest::OutputTest {
  protected:
    std::string Band(SURFOBJ* source, SURFOBJ* mask, uint32_t w, uint32_t h, XLATEOBJ* xlate,
                     const RECTL& dest = {10, 20, 12, 21}, int* result = nullptr) {
        return Commands([&] {
            const int r = EmitImageBand(&pdev_, source, mask, w, h, {0, 0}, {0, 0}, dest, xlate,
                                        kUnitTransform, nullptr, {w, h});
            if (result) *result = r;
        });
    }
    void Colours(const std::map<uint32_t, int32_t>& items) {
        core_.settings = items;
        FreeImageModule(state_->colour);
        state_->colour = nullptr;
        ASSERT_EQ(CreateColourContext(&state_->colour, &pdev_, nullptr, nullptr), 0);
    }
};

XLATEOBJ Table(ULONG* entries, ULONG count) {
    return XLATEOBJ{1, XO_TABLE, PAL_INDEXED, PAL_BGR, count, entries, 0, 0, 0, FALSE};
}

TEST_F(ImageBandTest, ImagesPerSurfaceFormat) {
    ULONG colours[2] = {0x0000FF, 0xFF0000};
    XLATEOBJ palette = Table(colours, 2);
    ULONG blackWhite[2] = {0x000000, 0xFFFFFF};
    XLATEOBJ twoColours = Table(blackWhite, 2);
    Surface rgb(BMF_24BPP, 2, {{1, 2, 3, 4, 5, 6}});
    Surface bytes(BMF_8BPP, 2, {{0, 1}});
    Surface bits(BMF_1BPP, 2, {{0x40}});
    Surface nibbles(BMF_4BPP, 3, {{0x10, 0x10}});
    const std::string head = Cq(10, 20, kUnit, 2, 1, "01", "02");
    // Direct colour: three bytes a pixel as they stand.
    EXPECT_EQ(Band(rgb.get(), nullptr, 2, 1, nullptr),
              head + Tail("04", "", "08", 6) + "010203040506");
    // Indexed: the translation's table as the palette, lowest byte first.
    EXPECT_EQ(Band(bytes.get(), nullptr, 2, 1, &palette), head +
                                                              Tail("0B",
                                                                   "08"
                                                                   "0002"
                                                                   "0006"
                                                                   "FF0000"
                                                                   "0000FF",
                                                                   "08", 2) +
                                                              "0001");
    // Four bits with the default compression mode stay packed, two a byte.
    EXPECT_EQ(Band(nibbles.get(), nullptr, 3, 1, &palette), Cq(10, 20, kUnit, 3, 1, "01", "02") +
                                                                Tail("0B",
                                                                     "08"
                                                                     "0002"
                                                                     "0006"
                                                                     "FF0000"
                                                                     "0000FF",
                                                                     "04", 2) +
                                                                "1010");
    // Black and white only, not a plain copy: grey ink entries.
    EXPECT_EQ(Band(bits.get(), nullptr, 2, 1, &twoColours), head +
                                                                Tail("0A",
                                                                     "08"
                                                                     "0002"
                                                                     "0002"
                                                                     "FF00",
                                                                     "01", 1) +
                                                                "40");
    EXPECT_EQ(Commands([&] {
                  SetRopModeIfChanged(pdev_.drawing.drawer, 2, 204);
                  EmitImageBand(&pdev_, bits.get(), nullptr, 2, 1, {0, 0}, {0, 0}, {10, 20, 12, 21},
                                &twoColours, kUnitTransform, nullptr, {2, 1});
              }),
              "414C02000000CC" + head +
                  Tail("0B",
                       "08"
                       "0002"
                       "0006"
                       "000000"
                       "FFFFFF",
                       "01", 1) +
                  "40");
}

TEST_F(ImageBandTest, GreyOutputInBlackAndWhiteMode) {
    Colours({{270, 1}});
    PrepareImageConversion(state_->colour, &pdev_, &state_->moduleRecord, 24, 2, 204, 1, 0, 0);
    Surface rgb(BMF_24BPP, 2, {{0, 0, 0, 255, 255, 255}});
    // Grey ink: black 255, white 0; the data length is a third.
    EXPECT_EQ(Band(rgb.get(), nullptr, 2, 1, nullptr),
              Cq(10, 20, kUnit, 2, 1, "01", "02") + Tail("03", "", "08", 2) + "FF00");
}

TEST_F(ImageBandTest, MasksGoBeforeTheImageAndAloneWithoutOne) {
    Surface rgb(BMF_24BPP, 2, {{1, 2, 3, 4, 5, 6}});
    Surface mask(BMF_1BPP, 2, {{0x80}});
    EXPECT_EQ(Band(rgb.get(), mask.get(), 2, 1, nullptr), Cq(10, 20, kUnit, 2, 1,
                                                             "02"
                                                             "00" +
                                                                 U32(1),
                                                             "02") +
                                                              Tail("04", "", "08", 6) + "80" +
                                                              "010203040506");
    EXPECT_EQ(Band(nullptr, mask.get(), 2, 1, nullptr), Cq(10, 20, kUnit, 2, 1,
                                                           "02"
                                                           "00" +
                                                               U32(1),
                                                           "01") +
                                                            "80");
}

TEST_F(ImageBandTest, ColourImagesMarkThePage) {
    state_->pageColour.detectionMode = 7;
    Surface grey(BMF_24BPP, 1, {{9, 9, 9}});
    Surface red(BMF_24BPP, 1, {{0, 0, 255}});
    Band(grey.get(), nullptr, 1, 1, nullptr);
    EXPECT_EQ(state_->pageColour.pageResult, 0u);
    Band(red.get(), nullptr, 1, 1, nullptr);
    EXPECT_EQ(state_->pageColour.pageResult, 2u);
    EXPECT_EQ(state_->detectionResult, DETECT_COLOUR);
}

std::vector<std::vector<uint8_t>> Pixels(uint32_t w, uint32_t h, uint32_t bytesPerPixel) {
    std::vector<std::vector<uint8_t>> rows(h, std::vector<uint8_t>(w * bytesPerPixel));
    for (uint32_t y = 0; y < h; ++y)
        for (uint32_t x = 0; x < w * bytesPerPixel; ++x) rows[y][x] = static_cast<uint8_t>(x + y);
    return rows;
}

TEST_F(ImageBandTest, QuarterTurnsOnRotatedPages) {
    state_->rotation = 1;
    ULONG grey[256];
    for (int i = 0; i < 256; ++i) grey[i] = static_cast<ULONG>(i) * 0x010101;
    XLATEOBJ palette = Table(grey, 256);
    struct Case {
        uint32_t w, h;
        ULONG format;
        uint32_t bytesPerPixel;
        bool turned;
    } cases[] = {{65, 65, BMF_8BPP, 1, true},
                 {64, 1000, BMF_8BPP, 1, false},
                 {65, 66, BMF_24BPP, 3, true},
                 {80, 80, BMF_1BPP, 0, false}};
    for (const Case& c : cases) {
        auto rows = c.bytesPerPixel
                        ? Pixels(c.w, c.h, c.bytesPerPixel)
                        : std::vector<std::vector<uint8_t>>(c.h, std::vector<uint8_t>(10));
        Surface s(c.format, static_cast<LONG>(c.w), rows);
        const RECTL dest{100, 200, 100 + static_cast<LONG>(c.w), 200 + static_cast<LONG>(c.h)};
        const std::string bytes = Band(s.get(), nullptr, c.w, c.h, &palette, dest);
        if (c.turned) {
            // Width and height swap, the anchor moves to the bottom edge and
            // (m0, m1, m2, m3) = (1, 0, 0, 1) becomes (0, 1, -1, 0).
            EXPECT_EQ(bytes.substr(0, 4 + 8 * 8 + 8), Cq(100, static_cast<float>(dest.bottom),
                                                         {-0.0f, 1, -1, 0, 0, 0}, c.h, c.w, "", ""))
                << c.w;
        } else {
            EXPECT_EQ(bytes.substr(0, 4 + 8 * 8 + 8), Cq(100, 200, kUnit, c.w, c.h, "", "")) << c.w;
        }
    }
}

TEST_F(ImageBandTest, TwoColourBlitsBecomeMaskImages) {
    ULONG blackWhite[2] = {0x000000, 0xFFFFFF}, whiteBlack[2] = {0xFFFFFF, 0x000000},
          colour[2] = {0x000000, 0x00FF00};
    XLATEOBJ bw = Table(blackWhite, 2), wb = Table(whiteBlack, 2), coloured = Table(colour, 2);
    Surface bits(BMF_1BPP, 8, {{0x0F}});
    Surface rgb(BMF_24BPP, 2, {{0, 0, 0, 255, 255, 255}});
    Surface tinted(BMF_24BPP, 2, {{0, 0, 0, 255, 255, 254}});
    struct Case {
        SURFOBJ* source;
        XLATEOBJ* xlate;
        uint32_t brush;
        int32_t rop;
        int expected;
    } cases[] = {{bits.get(), &bw, 0, 226, 1},          {bits.get(), &coloured, 0, 226, 0},
                 {bits.get(), &bw, 0xFFFFFFFF, 226, 0}, {bits.get(), &bw, 0, 204, 0},
                 {rgb.get(), nullptr, 0, 184, 1},       {tinted.get(), nullptr, 0, 184, 0}};
    for (const Case& c : cases)
        EXPECT_EQ(IsTwoColourImage(c.source, c.source == bits.get() ? 8 : 2, 1, {0, 0}, c.xlate,
                                   c.brush, 2, c.rop),
                  c.expected);
    // "Cp": anchor, size, paint-where-clear flag, transform, length, the rows.
    auto mask = [&](SURFOBJ* source, XLATEOBJ* xlate, uint32_t w, uint32_t rop) {
        return Commands([&] {
            EXPECT_EQ(EmitMaskImageBand(&pdev_, source, w, 1, {0, 0}, {10, 20, 18, 21}, xlate,
                                        kUnitTransform, rop, {w, 1}),
                      1);
        });
    };
    std::string unit;
    for (float v : kUnit) unit += F(v);
    EXPECT_EQ(mask(bits.get(), &bw, 8, 226), "4370" + F(10) + F(20) +
                                                 "00080001"
                                                 "00" +
                                                 unit + U32(1) + "0F");
    EXPECT_EQ(mask(bits.get(), &bw, 8, 184), "4370" + F(10) + F(20) +
                                                 "00080001"
                                                 "01" +
                                                 unit + U32(1) + "0F");
    // Entry 0 of a one-bit source is not black: the flag turns over.
    EXPECT_EQ(mask(bits.get(), &wb, 8, 184), "4370" + F(10) + F(20) +
                                                 "00080001"
                                                 "00" +
                                                 unit + U32(1) + "0F");
    EXPECT_EQ(mask(rgb.get(), nullptr, 2, 226), "4370" + F(10) + F(20) +
                                                    "00020001"
                                                    "00" +
                                                    unit + U32(1) + "40");
}

TEST_F(ImageBandTest, CompressedBandsCarryTheirTailAfterTheCommand) {
    rastertest::FaultyScratch scratch;
    state_->scratch = &scratch;
    state_->compressionMode = 8;
    // 32 x 16 of one colour: 1536 bytes the run coder takes.
    Surface flat(BMF_24BPP, 32, std::vector<std::vector<uint8_t>>(16, std::vector<uint8_t>(96, 7)));
    const std::string bytes = Band(flat.get(), nullptr, 32, 16, nullptr, {0, 0, 32, 16});
    const std::string head = Cq(0, 0, kUnit, 32, 16, "01", "02");
    ASSERT_EQ(bytes.substr(0, head.size()), head);
    // The tail group follows the command with compression 8 and the coded length.
    const std::string tail = bytes.substr(head.size(), 16);
    EXPECT_EQ(tail.substr(0, 8),
              "0401"
              "08"
              "08");
    const uint32_t coded = static_cast<uint32_t>(std::stoul(tail.substr(8, 8), nullptr, 16));
    EXPECT_LT(coded, 1536u);
    EXPECT_EQ(bytes.size(), head.size() + 16 + 2 * coded);
    // The store file's output error (coding through the store) fails the band.
    SetRasterLowMemoryPath(true);
    scratch.shortReads = true;
    int result = -1;
    EXPECT_EQ(Band(flat.get(), nullptr, 32, 16, nullptr, {0, 0, 32, 16}, &result), "");
    EXPECT_EQ(result, 0);
    SetRasterLowMemoryPath(false);
    state_->scratch = nullptr;
}

TEST_F(ImageBandTest, QueueKeepsOrderAndRemovesOnlyAtTheEnds) {
    BAND_QUEUE* queue = nullptr;
    ASSERT_EQ(CreateBandQueue(&queue), 0);
    EXPECT_EQ(CreateBandQueue(nullptr), -2);
    IMAGE_BAND* a = AppendBand(queue);
    IMAGE_BAND* b = AppendBand(queue);
    IMAGE_BAND* c = AppendBand(queue);
    EXPECT_EQ(queue->count, 3u);
    EXPECT_EQ(RemoveBand(queue, b, true, true), -1);
    IMAGE_BAND* at = nullptr;
    ASSERT_EQ(GetFirstBand(queue, false, &at), 0);
    EXPECT_EQ(at, c);
    EXPECT_EQ(RemoveBand(queue, c, true, true), 0);
    ASSERT_EQ(GetFirstBand(queue, true, &at), 0);
    EXPECT_EQ(at, a);
    ASSERT_EQ(GetNextBand(queue, at, &at), 0);
    EXPECT_EQ(at, b);
    EXPECT_EQ(GetNextBand(queue, at, &at), 1);
    ClearBandQueue(queue);
    EXPECT_EQ(GetFirstBand(queue, true, &at), 1);
    EXPECT_EQ(queue->count, 0u);
    DestroyBandQueue(queue);
}

// The bands of a page queued for the outside image-processing module.
// The device surface the drawing hooks are called with, over the record.
struct DeviceSurface {
    rendertest::TablePdev oem;
    DEVOBJ devobj{};
    SURFOBJ surface{};
    explicit DeviceSurface(RENDER_PDEV* pdev) {
        oem.renderPdev = pdev;
        devobj.pdevOEM = &oem;
        surface.dhpdev = reinterpret_cast<DHPDEV>(&devobj);
        surface.iType = STYPE_DEVICE;
    }
    ~DeviceSurface() { oem.renderPdev = nullptr; }
    DeviceSurface(const DeviceSurface&) = delete;
    DeviceSurface& operator=(const DeviceSurface&) = delete;
};

class ImageModuleTest : public ImageBandTest {
  protected:
    void SetUp() override {
        ImageBandTest::SetUp();
        Install("qzkrifake.so");
        log_ = root() / "kri.log";
        setenv("QZ_FAKE_KRI_LOG", log_.c_str(), 1);
        unsetenv("QZ_FAKE_KRI");
        // The render core made the queue with the record.
        ASSERT_NE(state_->bands, nullptr);
    }
    void TearDown() override {
        unsetenv("QZ_FAKE_KRI_LOG");
        unsetenv("QZ_FAKE_KRI");
        ImageBandTest::TearDown();
    }
    void Install(const char* fake) {
        const std::filesystem::path target = qz::NativePath(qz::kDriverFolder) / "qzkri.so";
        std::filesystem::create_directories(target.parent_path());
        std::filesystem::copy_file(std::filesystem::path(QZ_FAKES_DIR) / "kri" / fake, target,
                                   std::filesystem::copy_options::overwrite_existing);
        core_.dllNames = {{4, u"qzkri.dll"}, {1, u"qzimage.dll"}};
    }
    std::string Log() {
        std::ifstream in(log_);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
    void Blit(SURFOBJ* source, SURFOBJ* mask, uint32_t key, int32_t band, uint32_t depth = 24,
              CLIPOBJ* clip = nullptr, int answer = 1) {
        ASSERT_EQ(PrepareImageConversion(state_->colour, &pdev_, &state_->moduleRecord, depth, 2,
                                         204, key, band, band + 1),
                  0);
        ASSERT_EQ(EmitImageBand(&pdev_, source, mask, 2, 1, {0, 0}, {0, 0}, {10, 20, 12, 21},
                                nullptr, kUnitTransform, clip, {2, 1}),
                  answer);
    }
    std::filesystem::path log_;
};

TEST_F(ImageModuleTest, BandsAreQueuedAndConvertedByTheModule) {
    Colours({{291, 3}});
    ASSERT_NE(state_->colour->moduleHandle, 0u);
    EXPECT_NE(
        Log().find("LoadKRI32(C:\\Windows\\System32\\spool\\DRIVERS\\x64\\3\\qzimage.dll) -> "),
        std::string::npos);
    Surface rgb(BMF_24BPP, 2, {{1, 2, 3, 4, 5, 6}});
    Surface mask(BMF_1BPP, 2, {{0x80}});
    const std::string queued = Commands([&] {
        Blit(rgb.get(), nullptr, 7, 0);
        Blit(rgb.get(), mask.get(), 7, 0);  // the same image: joins the queue
    });
    EXPECT_EQ(queued, "");
    EXPECT_EQ(state_->bands->count, 2u);
    // The page's flush: the module analyses and converts (255 - v), and the
    // band with a mask keeps it.
    const std::string page = Commands([&] { EXPECT_EQ(EmitPageBands(&pdev_, true), 0); });
    const std::string converted = "FEFDFCFBFAF9";
    // Each band is clipped where it was queued: a clip-less blit resets the
    // clip ("AR"), and the next finds it reset.
    EXPECT_EQ(page,
              "414C02000000CC"
              "4152" +
                  Cq(10, 20, kUnit, 2, 1, "01", "02") + Tail("04", "", "08", 6) + converted +
                  Cq(10, 20, kUnit, 2, 1,
                     "02"
                     "00" +
                         U32(1),
                     "02") +
                  Tail("04", "", "08", 6) + "80" + converted);
    EXPECT_EQ(Log().substr(Log().find("CreateParam_Begin32")),
              "CreateParam_Begin32(3) -> 0\n"
              "CreateParam32(2x1, sum 21) -> 0\n"
              "CreateParam32(2x1, sum 21) -> 0\n"
              "CreateParam_End32 -> 0\n"
              "ColorConvert32(2x1) -> 0\n"
              "ColorConvert32(2x1) -> 0\n"
              "DeleteParam32 -> 0\n");
}

TEST_F(ImageModuleTest, OtherBlitsEndTheImage) {
    Colours({{291, 1}});
    Surface rgb(BMF_24BPP, 2, {{1, 2, 3, 4, 5, 6}});
    Commands([&] {
        Blit(rgb.get(), nullptr, 7, 0);
        Blit(rgb.get(), nullptr, 8, 0);  // another key: the queue is written first
    });
    EXPECT_EQ(state_->bands->count, 1u);
    // An 8-bit blit is not for the module: the queue goes out, the module is off.
    EXPECT_NE(Commands([&] {
                  EXPECT_EQ(PrepareImageConversion(state_->colour, &pdev_, &state_->moduleRecord, 8,
                                                   2, 204, 9, 0, 0),
                            0);
              }),
              "");
    EXPECT_EQ(state_->bands->count, 0u);
    EXPECT_EQ(GetColourPath(state_->colour), 3);
    EXPECT_EQ(state_->moduleRecord.valid, 0);
}

TEST_F(ImageModuleTest, ModuleAnswersDecideThePage) {
    Colours({{291, 1}});
    Surface rgb(BMF_24BPP, 2, {{1, 2, 3, 4, 5, 6}});
    // "No conversion needed": the bands go out unchanged.
    setenv("QZ_FAKE_KRI", "End=1", 1);
    Blit(rgb.get(), nullptr, 7, 0);
    EXPECT_NE(Commands([&] { EXPECT_EQ(EmitPageBands(&pdev_, true), 0); }).find("010203040506"),
              std::string::npos);
    // A failing call fails the page's bands and empties the queue.
    setenv("QZ_FAKE_KRI", "Convert=5", 1);
    Blit(rgb.get(), nullptr, 8, 0);
    EXPECT_EQ(EmitPageBands(&pdev_, true), -1);
    EXPECT_EQ(state_->bands->count, 0u);
    // A queued band whose clip cannot be set stops the replay.
    unsetenv("QZ_FAKE_KRI");
    Blit(rgb.get(), nullptr, 9, 0);
    Blit(rgb.get(), nullptr, 9, 0);
    // (A complex clip whose path block is shorter than its records: nothing of
    // either band is written.)
    IMAGE_BAND* first = state_->bands->first;
    first->placement.clip[20] = DC_COMPLEX;
    first->placement.pathBlock = GlobalAlloc(GMEM_MOVEABLE, 8);
    first->placement.pathSize = 8;
    first->placement.pathCount = 5;
    EXPECT_EQ(Commands([&] { EXPECT_EQ(EmitPageBands(&pdev_, true), -1); }), "");
    EXPECT_EQ(state_->bands->count, 0u);
}

TEST_F(ImageModuleTest, ABandUnderAComplexClipIsQueuedWithItsPath) {
    Colours({{291, 3}});
    ASSERT_NE(state_->colour->moduleHandle, 0u);
    Surface rgb(BMF_24BPP, 2, {{1, 2, 3, 4, 5, 6}});
    // An ellipse: a move and four Bézier quarter curves, closed.
    CLIPOBJ ellipse{7, {0, 0, 40, 20}, DC_COMPLEX, 0, 0, 0};
    PATHOBJ* path = EngCreatePath();
    POINTFIX curves[12] = {{640, 176}, {496, 320}, {320, 320}, {144, 320}, {0, 176},   {0, 160},
                           {0, 144},   {144, 0},   {320, 0},   {496, 0},   {640, 144}, {640, 160}};
    PATHOBJ_bMoveTo(path, {640, 160});
    PATHOBJ_bPolyBezierTo(path, curves, 12);
    PATHOBJ_bCloseFigure(path);
    qz::SetClipPath(&ellipse, path);
    EngDeletePath(path);
    EXPECT_EQ(Commands([&] { Blit(rgb.get(), nullptr, 7, 0, 24, &ellipse); }), "");
    ASSERT_EQ(state_->bands->count, 1u);
    // What the drawing hooks send for this clip object.
    ResetClipCache(&pdev_);
    const std::string clip =
        Commands([&] { EXPECT_EQ(SetDrawerClip(&pdev_, &ellipse, nullptr), 1); });
    ASSERT_NE(clip.find("4275"
                        "0004"),
              std::string::npos)
        << clip;                                      // Bu, 4 curves
    ASSERT_EQ(clip.substr(clip.size() - 4), "4143");  // AC
    // The clip object is gone by the page's end; the band carries its path.
    qz::SetClipPath(&ellipse, nullptr);
    ResetClipCache(&pdev_);
    const std::string page = Commands([&] { EXPECT_EQ(EmitPageBands(&pdev_, true), 0); });
    // (The fill mode the clip path set stays set.)
    EXPECT_EQ(page, "414C02000000CC" + clip.substr(0, clip.size() - 10) + "4143" +
                        Cq(10, 20, kUnit, 2, 1, "01", "02") + Tail("04", "", "08", 6) +
                        "FEFDFCFBFAF9");
    EXPECT_EQ(state_->bands->count, 0u);
    // A complex clip with no region: nothing is queued, nothing drawn.
    EXPECT_EQ(Commands([&] { Blit(rgb.get(), nullptr, 7, 0, 24, &ellipse, 0); }), "");
    EXPECT_EQ(state_->bands->count, 0u);
    // A rectangle clip is queued without a path and sent as its rectangle.
    CLIPOBJ rect{8, {1, 2, 30, 40}, DC_RECT, 0, 0, 0};
    Blit(rgb.get(), nullptr, 7, 0, 24, &rect);
    ASSERT_EQ(state_->bands->count, 1u);
    EXPECT_EQ(state_->bands->first->placement.pathBlock, nullptr);
    const std::string rectPage = Commands([&] { EXPECT_EQ(EmitPageBands(&pdev_, true), 0); });
    // (The raster operation is already set.)
    EXPECT_EQ(rectPage.substr(0, 4 + 4 + 16),
              "4152"
              "4142"
              "00010002001E0028");
}

// The blit hook tells the module of each source: a copy of a direct-colour
// bitmap is queued for the module with its clip (no clip is sent for it
// then); the same bitmap again continues the image, another one starts a new
// image (the queue is written first); a blit the module does not take is
// drawn at once under its clip.
TEST_F(ImageModuleTest, TheBlitHookTellsTheModuleOfItsSource) {
    Colours({{291, 3}});
    ASSERT_NE(state_->colour->moduleHandle, 0u);
    DeviceSurface device(&pdev_);
    pdev_.pageEmission.emissionFlags =
        kPageDocumentOpen | kPageEmissionStarted | kPageSheetSideOpen | kPageHasContent;
    Surface rgb(BMF_24BPP, 2, {{1, 2, 3, 4, 5, 6}});
    Surface other(BMF_24BPP, 2, {{9, 9, 9, 9, 9, 9}});
    Surface bytes(BMF_8BPP, 2, {{0, 1}});
    CLIPOBJ rect{8, {1, 2, 30, 40}, DC_RECT, 0, 0, 0};
    RECTL to{10, 20, 12, 21};
    POINTL from{0, 0};
    auto blit = [&](SURFOBJ* source, ROP4 rop4, XLATEOBJ* xlate = nullptr) {
        return Commands([&] {
            EXPECT_TRUE(RenderBitBlt(&device.surface, source, nullptr, &rect, xlate, &to, &from,
                                     nullptr, nullptr, nullptr, rop4));
        });
    };
    auto Count = [](const std::string& hex, const std::string& what) {
        size_t n = 0;
        for (size_t at = hex.find(what); at != std::string::npos; at = hex.find(what, at + 1))
            if (at % 2 == 0) ++n;
        return n;
    };
    const std::string first = blit(rgb.get(), 0xCCCC);
    EXPECT_EQ(first.find("4142"), std::string::npos) << first;  // no rectangle clip
    EXPECT_EQ(first.find("4371"), std::string::npos) << first;  // no image yet
    EXPECT_EQ(state_->bands->count, 1u);
    blit(rgb.get(), 0xCCCC);
    EXPECT_EQ(state_->bands->count, 2u);
    // Another bitmap: the two bands go out with their clip, the new one waits.
    const std::string next = blit(other.get(), 0xCCCC);
    EXPECT_EQ(Count(next, "4371"), 2u) << next;
    EXPECT_NE(next.find("4142"
                        "00010002001E0028"),
              std::string::npos)
        << next;
    EXPECT_EQ(state_->bands->count, 1u);
    // An 8-bit bitmap is not the module's: the queue goes out, then the
    // blit under its own clip.
    ULONG colours[2] = {0x0000FF, 0xFF0000};
    XLATEOBJ palette{1, XO_TABLE, PAL_INDEXED, PAL_BGR, 2, colours, 0, 0, 0, FALSE};
    ResetClipCache(&pdev_);
    const std::string indexed = blit(bytes.get(), 0xCCCC, &palette);
    EXPECT_EQ(Count(indexed, "4371"), 2u) << indexed;
    EXPECT_EQ(state_->bands->count, 0u);
    EXPECT_LT(indexed.rfind("4142"), indexed.rfind("4371")) << indexed;
}

// The end of a page sends the bands still queued for it before the page
// end; an aborted or closed document frees them unsent.
TEST_F(ImageModuleTest, TheEndOfAPageSendsItsQueuedBandsFirst) {
    Colours({{291, 1}});
    setenv("QZ_FAKE_KRI", "End=1", 1);
    DeviceSurface device(&pdev_);
    Surface rgb(BMF_24BPP, 2, {{1, 2, 3, 4, 5, 6}});
    pdev_.pageEmission.emissionFlags =
        kPageDocumentOpen | kPageEmissionStarted | kPageSheetSideOpen | kPageHasContent;
    Blit(rgb.get(), nullptr, 7, 0);
    ASSERT_EQ(state_->bands->count, 1u);
    const std::string page = Commands([&] { RenderSendPage(&device.surface); });
    const size_t band = page.find("010203040506");
    ASSERT_NE(band, std::string::npos) << page;
    const size_t end = page.find("4544", band);  // "ED"
    EXPECT_NE(end, std::string::npos) << page;
    EXPECT_EQ(state_->bands->count, 0u);

    // An aborted job frees the queued band unsent and keeps the queue; a
    // closed document frees the band with the document's queue (the leak
    // check sees a band left behind).
    pdev_.pageEmission.emissionFlags =
        kPageDocumentOpen | kPageEmissionStarted | kPageSheetSideOpen | kPageHasContent;
    Blit(rgb.get(), nullptr, 8, 0);
    ASSERT_EQ(state_->bands->count, 1u);
    EXPECT_EQ(AbortJob(&pdev_), 0);
    EXPECT_EQ(state_->bands->count, 0u);
    EXPECT_EQ(state_->bands->first, nullptr);
    EXPECT_EQ(state_->moduleRecord.valid, 0);
    pdev_.pageEmission.emissionFlags =
        kPageDocumentOpen | kPageEmissionStarted | kPageSheetSideOpen | kPageHasContent;
    Blit(rgb.get(), nullptr, 8, 0);
    ASSERT_EQ(state_->bands->count, 1u);
    EXPECT_EQ(FreeDocumentObjects(&pdev_), 0);
    EXPECT_EQ(state_->bands, nullptr);
    EXPECT_EQ(state_->bandSpool, nullptr);
    EXPECT_EQ(state_->scratch, nullptr);
    EXPECT_EQ(state_->moduleRecord.valid, 0);
}

TEST_F(ImageModuleTest, AModuleWithoutEveryEntryStaysOff) {
    Install("qzkrifake_min.so");
    Colours({{291, 1}});
    EXPECT_EQ(state_->colour->moduleHandle, 0u);
    setenv("QZ_FAKE_KRI", "Load=0", 1);
    Install("qzkrifake.so");
    Colours({{291, 1}});
    EXPECT_EQ(state_->colour->moduleHandle, 0u);
}

TEST(BandRectangles, ClipAndCut) {
    CLIPOBJ clip{1, {10, 10, 100, 100}, DC_RECT, 0, 0, 0};
    RECTL out{};
    int flag = 1;
    POINTL point{5, 50};
    ClipRectToBounds(&clip, &out, 0, 20, 50, 200, &flag, &point);
    EXPECT_EQ(out.left, 10);
    EXPECT_EQ(out.bottom, 100);
    EXPECT_EQ(point.x, 10);  // left of the clip: the clip's left
    EXPECT_EQ(point.y, 20);  // not above it: the given top
    EXPECT_EQ(flag, 1);
    point = {200, 5};
    ClipRectToBounds(&clip, &out, 150, 20, 160, 30, &flag, &point);
    EXPECT_EQ(point.x, 150);
    EXPECT_EQ(point.y, 10);
    EXPECT_EQ(flag, 0);  // right of the clip
    EXPECT_EQ(IsClippedRectangle(50, 50, {0, 0, 50, 50}, &clip), 1);
    EXPECT_EQ(IsClippedRectangle(50, 50, {20, 20, 70, 70}, &clip), 0);  // inside: not cut
    EXPECT_EQ(IsClippedRectangle(40, 50, {0, 0, 50, 50}, &clip), 0);
    clip.iDComplexity = DC_COMPLEX;
    EXPECT_EQ(IsClippedRectangle(50, 50, {0, 0, 50, 50}, &clip), 0);
}

}  // namespace
