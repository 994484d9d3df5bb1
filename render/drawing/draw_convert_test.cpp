// The drawing hooks converting what an application drew into the vector
// command set: the command bytes each drawing writes (big-endian operands
// after the two-letter code), the clip cache, the ROP4 dispatch of blits
// with the engine fallback, glyph and brush records.
#include "render/drawing/draw_convert.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/base/lasterror.h"
#include "platform/gdi/ddi_seams.h"
#include "platform/kernel/fileapi.h"
#include "render/drawing/drawer.h"
#include "render/drawing/image_band.h"
#include "render/drawing/path_convert.h"
#include "render/escapes/drv_escape.h"
#include "render/host/ddi_bodies.h"
#include "render/host/text_convert.h"
#include "render/job/doc_bodies.h"
#include "render/job/page_records.h"
#include "render/raster/band_spool.h"
#include "render/testing/output_fixture.h"
#include "render/testing/table_manager.h"

namespace qztest {
namespace {

std::string Code(const char* two) {
    return Hex(reinterpret_cast<const uint8_t*>(two), 2);
}
std::string U16(int v) {
    const uint8_t b[2] = {static_cast<uint8_t>(v >> 8), static_cast<uint8_t>(v)};
    return Hex(b, 2);
}
std::string F32(float f) {
    uint32_t v;
    std::memcpy(&v, &f, 4);
    const uint8_t b[4] = {uint8_t(v >> 24), uint8_t(v >> 16), uint8_t(v >> 8), uint8_t(v)};
    return Hex(b, 4);
}
size_t Count(const std::string& hex, const std::string& what) {
    size_t n = 0;
    for (size_t at = hex.find(what); at != std::string::npos; at = hex.find(what, at + 2))
        if (at % 2 == 0) ++n;
    return n;
}

// A path of the engine, deleted with the test.
struct Path {
    PATHOBJ* p = EngCreatePath();
    ~Path() { EngDeletePath(p); }
    Path& Move(LONG x, LONG y) {
        PATHOBJ_bMoveTo(p, POINTFIX{x, y});
        return *this;
    }
    Path& Lines(std::vector<POINTFIX> pts) {
        PATHOBJ_bPolyLineTo(p, pts.data(), static_cast<ULONG>(pts.size()));
        return *this;
    }
    Path& Close() {
        PATHOBJ_bCloseFigure(p);
        return *this;
    }
    // A closed rectangle in pixels, drawn from its top left corner clockwise.
    static void Rect(Path& path, LONG l, LONG t, LONG r, LONG b) {
        path.Move(l * 16, t * 16)
            .Lines({{r * 16, t * 16}, {r * 16, b * 16}, {l * 16, b * 16}})
            .Close();
    }
};

class DrawConvertTest : public OutputTest {
  protected:
    void SetUp() override {
        OutputTest::SetUp();
        oem_.renderPdev = &pdev_;
        devobj_.pdevOEM = &oem_;
        surface_.dhpdev = reinterpret_cast<DHPDEV>(&devobj_);
        surface_.iType = STYPE_DEVICE;
        if (!pdev_.drawing.drawer) ownDrawer_ = pdev_.drawing.drawer = CreateDrawer(&pdev_, 0);
        ASSERT_NE(pdev_.drawing.drawer, nullptr);
        pdev_.pageEmission.emissionFlags =
            kPageDocumentOpen | kPageEmissionStarted | kPageSheetSideOpen | kPageHasContent;
        ResetClipCache(&pdev_);
        qz::ClearEngineCallsForTest();
        qz::SetEngineResultForTest(TRUE);
    }
    void TearDown() override {
        if (ownDrawer_) {
            DestroyDrawer(ownDrawer_);
            pdev_.drawing.drawer = nullptr;
        }
        OutputTest::TearDown();
    }
    PDL_DRAWER* drawer() { return pdev_.drawing.drawer; }

    PDL_DRAWER* ownDrawer_ = nullptr;
    rendertest::TablePdev oem_;
    DEVOBJ devobj_{};
    SURFOBJ surface_{};
    BRUSHOBJ black_{0x000000, nullptr, 0, nullptr, nullptr};
    LINEATTRS cosmetic_{0, JOIN_ROUND, ENDCAP_ROUND, {}, 10.0f, 0, nullptr, {}};
};

TEST_F(DrawConvertTest, PointsTakeTheIntegerFormOnlyWhenEveryValueFits) {
    const POINTFIX far[2] = {{16, 16}, {0x80000, 16}};
    const POINTFIX near[2] = {{16, 16}, {0x7FFF0, 32}};
    EXPECT_EQ(Commands([&] {
                  EmitMoveTo(drawer(), POINTFIX{160, -32});
              }),
              Code("BB") + U16(10) + U16(-2));
    EXPECT_EQ(Commands([&] {
                  EmitMoveTo(drawer(), POINTFIX{161, 0});
              }),
              Code("Bb") + F32(10.0625f) + F32(0));
    EXPECT_EQ(Commands([&] { EmitLineRun(drawer(), 2, near); }),
              Code("BP") + U16(2) + U16(1) + U16(1) + U16(32767) + U16(2));
    EXPECT_EQ(Commands([&] { EmitLineRun(drawer(), 2, far); }).substr(0, 4), Code("Bp"));
    // No drawer, or points missing for a count: refused, nothing sent.
    EXPECT_EQ(Commands([&] {
                  EXPECT_EQ(EmitLineRun(nullptr, 2, near), -1);
                  EXPECT_EQ(EmitLineRun(drawer(), 2, nullptr), -1);
                  EXPECT_EQ(EmitMoveTo(nullptr, POINTFIX{0, 0}), -1);
              }),
              "");
    EXPECT_EQ(EmitLineRun(drawer(), 0, nullptr), 0);
    EXPECT_EQ(Commands([&] {
                  EmitRectangle(drawer(), RECTL{0, 0, 40000, 10});
              }),
              Code("Cg") + F32(0) + F32(0) + F32(40000) + F32(10));
}

TEST_F(DrawConvertTest, AFilledRectangleUnderACuttingRectangleClipIsCutAndSendsNoClip) {
    Path path;
    Path::Rect(path, 10, 10, 200, 100);
    CLIPOBJ clip{};
    clip.iDComplexity = DC_RECT;
    clip.rclBounds = RECTL{50, 0, 300, 80};
    const std::string hex = Commands([&] {
        EXPECT_TRUE(RenderFillPath(&surface_, path.p, &clip, &black_, nullptr, 0x0D0D, 1));
    });
    EXPECT_EQ(Count(hex, Code("AB")), 0u) << hex;
    EXPECT_NE(hex.find(Code("CG") + U16(50) + U16(10) + U16(200) + U16(80)), std::string::npos)
        << hex;
    // The page's first clip request starts with InitClip.
    EXPECT_EQ(hex.substr(0, 4), Code("AR"));
}

TEST_F(DrawConvertTest, EllipsesAreArcsForCosmeticPensAndPathsForGeometricOnes) {
    Path path;
    path.Move(0, 0).Lines({{320, 0}, {320, 160}}).Close();
    path.p->fl |= PO_ELLIPSE;
    const std::string arc = Commands([&] {
        EXPECT_TRUE(RenderStrokePath(&surface_, path.p, nullptr, nullptr, &black_, nullptr,
                                     &cosmetic_, 0x0D0D));
    });
    EXPECT_NE(arc.find(Code("Cc") + F32(10) + F32(5) + F32(10) + F32(5) + F32(0) + F32(360)),
              std::string::npos)
        << arc;
    LINEATTRS geometric = cosmetic_;
    geometric.fl = LA_GEOMETRIC;
    geometric.elWidth.e = 2.0f;
    geometric.eMiterLimit = 0.5f;
    XFORMOBJ identity{{1, 0, 0, 1, 0, 0}};
    const std::string general = Commands([&] {
        EXPECT_TRUE(RenderStrokePath(&surface_, path.p, nullptr, &identity, &black_, nullptr,
                                     &geometric, 0x0D0D));
    });
    EXPECT_EQ(Count(general, Code("Cc")), 0u);
    EXPECT_EQ(Count(general, Code("BD")), 1u);
    // A miter limit below 1 is raised to 1.
    EXPECT_NE(general.find(Code("AG") + "01"), std::string::npos) << general;
    // Geometric lines need the transform.
    SetLastError(0);
    EXPECT_FALSE(RenderStrokePath(&surface_, path.p, nullptr, nullptr, &black_, nullptr, &geometric,
                                  0x0D0D));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
}

// A geometric line under a transform is drawn in the transform's own axis:
// the page axis combined with the transform goes out before the path is
// stroked and the page's own axis after it; a cosmetic line, or a geometric
// one without a transform of its own, leaves the axis alone.
TEST_F(DrawConvertTest, AGeometricLineUnderATransformIsStrokedInItsOwnAxis) {
    Path path;
    path.Move(0, 0).Lines({{320, 0}, {320, 160}});
    LINEATTRS geometric = cosmetic_;
    geometric.fl = LA_GEOMETRIC;
    geometric.elWidth.e = 3.0f;
    const std::string pageAxis = Code("Aa") + F32(2) + F32(0) + F32(0) + F32(2) + F32(10) + F32(20);
    // A quarter turn and a shift (5, 7), then the page's scale by 2 and
    // shift (10, 20): x' = -2y + 20, y' = 2x + 34.
    const std::string turned = Code("Aa") + F32(0) + F32(2) + F32(-2) + F32(0) + F32(20) + F32(34);
    const struct {
        const char* name;
        FLONG fl;
        XFORMOBJ xform;
        bool axisChanged;
    } cases[] = {
        {"turned geometric", LA_GEOMETRIC, {{0, 1, -1, 0, 5, 7}}, true},
        {"identity geometric", LA_GEOMETRIC, {{1, 0, 0, 1, 0, 0}}, false},
        {"turned cosmetic", 0, {{0, 1, -1, 0, 5, 7}}, false},
    };
    const float page[6] = {2, 0, 0, 2, 10, 20};
    EXPECT_EQ(Commands([&] { EXPECT_EQ(SetAxisIfChanged(drawer(), page), 0); }), pageAxis);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        LINEATTRS line = c.fl ? geometric : cosmetic_;
        XFORMOBJ xform = c.xform;
        const std::string hex = Commands([&] {
            EXPECT_TRUE(RenderStrokePath(&surface_, path.p, nullptr, &xform, &black_, nullptr,
                                         &line, 0x0D0D));
        });
        const size_t stroke = hex.rfind(Code("BD"));
        ASSERT_NE(stroke, std::string::npos) << hex;
        ASSERT_EQ(stroke % 2, 0u) << hex;
        float now[6] = {};
        ASSERT_EQ(GetCurrentAxis(drawer(), now), 0);
        EXPECT_EQ(std::memcmp(now, page, sizeof page), 0);
        if (!c.axisChanged) {
            EXPECT_EQ(Count(hex, Code("Aa")), 0u) << hex;
            continue;
        }
        // The turned axis before the stroke, the page's right after it.
        const size_t before = hex.find(turned);
        ASSERT_NE(before, std::string::npos) << hex;
        EXPECT_LT(before, stroke) << hex;
        EXPECT_EQ(Count(hex, Code("Aa")), 2u) << hex;
        EXPECT_EQ(hex.substr(stroke + 4), pageAxis) << hex;
    }
}

TEST_F(DrawConvertTest, JoinsAndCapsTakeTheCommandSetsNumbers) {
    const struct {
        ULONG gdi;
        const char* join;
        const char* cap;
    } cases[] = {{JOIN_ROUND, "02", "02"}, {JOIN_BEVEL, "03", "03"}, {JOIN_MITER, "01", "01"}};
    static_assert(JOIN_ROUND == ENDCAP_ROUND && JOIN_BEVEL == ENDCAP_SQUARE &&
                  JOIN_MITER == ENDCAP_BUTT);
    for (const auto& c : cases) {
        SetAxisValidFlag(drawer(), 0);
        EXPECT_EQ(Commands([&] { EXPECT_EQ(SetGdiLineJoin(drawer(), c.gdi), 1); }),
                  Code("AF") + c.join);
        EXPECT_EQ(Commands([&] { EXPECT_EQ(SetGdiLineCap(drawer(), c.gdi), 1); }),
                  Code("AE") + c.cap);
    }
}

TEST_F(DrawConvertTest, AnEllipseOfNoHeightIsARectangle) {
    const std::string hex = Commands([&] {
        EXPECT_EQ(DrawEllipseBounds(drawer(), 2, RECTFX{0, 32, 320, 32}), 1);
    });
    EXPECT_EQ(Count(hex, Code("Cc")), 0u);
    EXPECT_NE(hex.find(Code("CG") + U16(0) + U16(2) + U16(20) + U16(2)), std::string::npos) << hex;
}

TEST_F(DrawConvertTest, CosmeticDashesScaleWithTheResolution) {
    FLOAT_LONG style[2];
    style[0].l = 3;
    style[1].l = 1;
    LINEATTRS dashed = cosmetic_;
    dashed.elWidth.l = 1;
    dashed.cstyle = 2;
    dashed.pstyle = style;
    struct Case {
        int32_t resolution;
        int scale;
    };
    for (const Case c : {Case{600, 24}, Case{300, 12}}) {
        core_.settings[20] = c.resolution;
        core_.settings[467] = 0;
        SetAxisValidFlag(drawer(), 0);
        const std::string hex =
            Commands([&] { EXPECT_EQ(ApplyLineAttributes(&pdev_, &dashed), 1); });
        EXPECT_NE(hex.find(Code("AH") + "06" + U16(0) + "02" + U16(3 * c.scale) + U16(c.scale)),
                  std::string::npos)
            << c.resolution << " " << hex;
    }
}

TEST_F(DrawConvertTest, TheClipIsSentOnlyWhenItChanges) {
    Path path;
    Path::Rect(path, 10, 10, 20, 20);
    Path region;
    region.Move(0, 0).Lines({{1600, 0}, {800, 1600}}).Close();
    CLIPOBJ complex{};
    complex.iDComplexity = DC_COMPLEX;
    complex.rclBounds = RECTL{0, 0, 100, 100};
    qz::SetClipPath(&complex, region.p);
    const std::string twice = Commands([&] {
        EXPECT_TRUE(RenderFillPath(&surface_, path.p, &complex, &black_, nullptr, 0x0D0D, 2));
        EXPECT_TRUE(RenderFillPath(&surface_, path.p, &complex, &black_, nullptr, 0x0D0D, 2));
    });
    EXPECT_EQ(Count(twice, Code("AC")), 1u) << twice;
    qz::SetClipPath(&complex, nullptr);
    // A rectangle inside the active one narrows it without InitClip; a larger one needs it.
    CLIPOBJ rect{};
    rect.iDComplexity = DC_RECT;
    const RECTL area{0, 0, 500, 500};
    rect.rclBounds = RECTL{0, 0, 100, 100};
    Commands([&] { EXPECT_EQ(SetDrawerClip(&pdev_, &rect, &area), 1); });
    rect.rclBounds = RECTL{10, 10, 50, 50};
    EXPECT_EQ(Commands([&] { EXPECT_EQ(SetDrawerClip(&pdev_, &rect, &area), 1); }),
              Code("AB") + U16(10) + U16(10) + U16(50) + U16(50));
    EXPECT_EQ(Commands([&] { EXPECT_EQ(SetDrawerClip(&pdev_, &rect, &area), 1); }), "");
    rect.rclBounds = RECTL{0, 0, 200, 200};
    EXPECT_EQ(Commands([&] { EXPECT_EQ(SetDrawerClip(&pdev_, &rect, &area), 1); }),
              Code("AR") + Code("AB") + U16(0) + U16(0) + U16(200) + U16(200));
}

// Each page starts without a clip on the device: the clip of the page before
// is sent again when the next page draws under it.
TEST_F(DrawConvertTest, EachPageSendsItsClipAgain) {
    Path path;
    Path::Rect(path, 10, 10, 20, 20);
    Path region;
    region.Move(0, 0).Lines({{1600, 0}, {800, 1600}}).Close();
    CLIPOBJ complex{};
    complex.iDComplexity = DC_COMPLEX;
    complex.rclBounds = RECTL{0, 0, 100, 100};
    qz::SetClipPath(&complex, region.p);
    for (int page = 1; page <= 2; ++page) {
        const std::string drawn = Commands([&] {
            EXPECT_TRUE(RenderStartPage(&surface_));
            EXPECT_TRUE(RenderFillPath(&surface_, path.p, &complex, &black_, nullptr, 0x0D0D, 2));
            EXPECT_TRUE(RenderFillPath(&surface_, path.p, &complex, &black_, nullptr, 0x0D0D, 2));
            RenderSendPage(&surface_);
        });
        EXPECT_EQ(Count(drawn, Code("AC")), 1u) << "page " << page << ": " << drawn;
        pdev_.pageEmission.emissionFlags |= kPageSheetSideOpen | kPageHasContent;
    }
    qz::SetClipPath(&complex, nullptr);
}

TEST_F(DrawConvertTest, LongBezierRunsGoInPieces) {
    std::vector<POINTFIX> points(199998, POINTFIX{16, 16});
    const std::string hex =
        Commands([&] { EXPECT_EQ(EmitBezierRun(drawer(), 199998, points.data()), 1); });
    ASSERT_EQ(hex.substr(0, 8), Code("Bu") + U16(21845));
    const size_t second = (4 + 21845 * 24) * 2;
    EXPECT_EQ(hex.substr(second, 8), Code("Bu") + U16(44821));
    // A Bézier run that is not a whole number of curves fails the path.
    Path bad;
    const POINTFIX two[3] = {{0, 0}, {16, 16}, {32, 0}};
    qz::AppendPathData(bad.p, PD_BEGINSUBPATH | PD_BEZIERS | PD_ENDSUBPATH, two, 3);
    SetLastError(0);
    Commands([&] {
        EXPECT_EQ(EmitPathData(drawer(), bad.p, nullptr, 2), 0);
        EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
    });
}

TEST_F(DrawConvertTest, EmptyAndHugePathsStayWellFormed) {
    Path empty;
    const std::string none = Commands([&] {
        EXPECT_TRUE(RenderFillPath(&surface_, empty.p, nullptr, &black_, nullptr, 0x0D0D, 1));
    });
    EXPECT_EQ(Count(none, Code("BA")), 1u);
    Path huge;
    huge.Move(INT32_MIN, INT32_MIN).Lines({{INT32_MAX, INT32_MIN}, {INT32_MAX, INT32_MAX}}).Close();
    const std::string far = Commands([&] {
        EXPECT_TRUE(RenderFillPath(&surface_, huge.p, nullptr, &black_, nullptr, 0x0D0D, 2));
    });
    EXPECT_NE(far.find(Code("Bb")), std::string::npos);
    EXPECT_NE(far.find(Code("Bp")), std::string::npos);
    // Missing objects are refused.
    SetLastError(0);
    EXPECT_FALSE(RenderFillPath(&surface_, nullptr, nullptr, &black_, nullptr, 0x0D0D, 1));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
    EXPECT_FALSE(RenderFillPath(nullptr, empty.p, nullptr, &black_, nullptr, 0x0D0D, 1));
}

TEST_F(DrawConvertTest, BlitsDispatchOnTheirRop4) {
    RECTL r{10, 10, 30, 20};
    // Destination unchanged: nothing drawn.
    EXPECT_EQ(Commands([&] {
                  EXPECT_TRUE(RenderBitBlt(&surface_, nullptr, nullptr, nullptr, nullptr, &r,
                                           nullptr, nullptr, nullptr, nullptr, 0xAAAA));
              }),
              "");
    // Different foreground and background operations go to the engine, with its answer.
    qz::SetEngineResultForTest(FALSE);
    EXPECT_FALSE(RenderBitBlt(&surface_, nullptr, nullptr, nullptr, nullptr, &r, nullptr, nullptr,
                              &black_, nullptr, 0xB8CC));
    EXPECT_EQ(qz::EngineCallsForTest(), std::vector<std::string>{"EngBitBlt"});
    // A pattern copy with a solid brush: one rectangle, fill mode 1, draw mode 2.
    const std::string pattern = Commands([&] {
        EXPECT_TRUE(RenderBitBlt(&surface_, nullptr, nullptr, nullptr, nullptr, &r, nullptr,
                                 nullptr, &black_, nullptr, 0xF0F0));
    });
    EXPECT_EQ(Count(pattern, Code("CG") + U16(10) + U16(10) + U16(30) + U16(20)), 1u) << pattern;
    EXPECT_NE(pattern.find(Code("AJ") + "01"), std::string::npos);
    EXPECT_NE(pattern.find(Code("AK") + "02"), std::string::npos);
    // Destination inverted: the raster operation without a brush.
    const std::string invert = Commands([&] {
        EXPECT_TRUE(RenderBitBlt(&surface_, nullptr, nullptr, nullptr, nullptr, &r, nullptr,
                                 nullptr, nullptr, nullptr, 0x5555));
    });
    EXPECT_EQ(Count(invert, Code("AM")), 0u);
    EXPECT_EQ(Count(invert, Code("CG")), 1u);
}

TEST_F(DrawConvertTest, CopyBitsChecksItsSurfaces) {
    Surface bitmap(BMF_8BPP, 4, {{1, 2, 3, 4}, {5, 6, 7, 8}}, true);
    SURFOBJ device = surface_;
    RECTL r{1, 0, 3, 2};
    POINTL at{0, 0};
    // A read-back from the device leaves the bitmap's rectangle white.
    EXPECT_TRUE(RenderCopyBits(bitmap.get(), &device, nullptr, nullptr, &r, &at));
    const auto* row = static_cast<const uint8_t*>(bitmap.get()->pvScan0);
    EXPECT_EQ(row[0], 1);
    EXPECT_EQ(row[1], 0xFF);
    EXPECT_EQ(row[2], 0xFF);
    EXPECT_EQ(row[3], 4);
    // Onto something that is not the device: refused.
    SetLastError(0);
    EXPECT_FALSE(RenderCopyBits(bitmap.get(), bitmap.get(), nullptr, nullptr, &r, &at));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
}

TEST_F(DrawConvertTest, TheBlendsFollowTheTransparencyMethod) {
    Surface source(BMF_4BPP, 4, {{0x15, 0x55}, {0x51, 0x11}}, true);
    RECTL destination{0, 0, 4, 2}, from{0, 0, 4, 2};
    BLENDOBJ constant{{AC_SRC_OVER, 0, 128, 0}};
    pdev_.jobSettings.transparencyMethod = 0;
    EXPECT_FALSE(
        RenderTransparentBlt(&surface_, source.get(), nullptr, nullptr, &destination, &from, 5, 0));
    EXPECT_FALSE(RenderAlphaBlend(&surface_, source.get(), nullptr, nullptr, &destination, &from,
                                  &constant));
    EXPECT_TRUE(qz::EngineCallsForTest().empty());
    // Constant alpha is drawn once: the engine is asked only when the plug-in could not.
    pdev_.jobSettings.transparencyMethod = 3;
    ULONG palette[16] = {};
    XLATEOBJ xlate{};
    xlate.flXlate = XO_TABLE;
    xlate.cEntries = 16;
    xlate.pulXlate = palette;
    const std::string once = Commands([&] {
        EXPECT_TRUE(RenderAlphaBlend(&surface_, source.get(), nullptr, &xlate, &destination, &from,
                                     &constant));
    });
    EXPECT_EQ(Count(once, Code("Cq")), 1u) << once;
    EXPECT_TRUE(qz::EngineCallsForTest().empty());
    // The transparent blend: the source, the mask, the source again.
    const std::string masked = Commands([&] {
        EXPECT_TRUE(RenderTransparentBlt(&surface_, source.get(), nullptr, &xlate, &destination,
                                         &from, 5, 0));
    });
    EXPECT_EQ(Count(masked, Code("Cq")), 3u) << masked;
    EXPECT_TRUE(qz::EngineCallsForTest().empty());
    // Without a source rectangle the engine does it.
    EXPECT_TRUE(RenderTransparentBlt(&surface_, source.get(), nullptr, &xlate, &destination,
                                     nullptr, 5, 0));
    EXPECT_EQ(qz::EngineCallsForTest(), std::vector<std::string>{"EngTransparentBlt"});
    // A bitmap whose first row lies outside its bits is not read: the engine does it.
    qz::ClearEngineCallsForTest();
    SURFOBJ outside = *source.get();
    outside.pvScan0 = static_cast<uint8_t*>(outside.pvBits) + outside.cjBits;
    EXPECT_EQ(Count(Commands([&] {
                        EXPECT_TRUE(RenderTransparentBlt(&surface_, &outside, nullptr, &xlate,
                                                         &destination, &from, 5, 0));
                    }),
                    Code("Cq")),
              0u);
    EXPECT_EQ(qz::EngineCallsForTest(), std::vector<std::string>{"EngTransparentBlt"});
}

TEST_F(DrawConvertTest, TextDrawsOneFontCommandAGlyph) {
    qz::EngineFontSpec spec;
    spec.emPixels = 40;
    FONTOBJ* font = qz::CreateEngineFont(spec);
    for (bool given : {true, false}) {
        STROBJ* text =
            qz::CreateEngineString(font, u"Ab c", POINTL{100, 200}, 24, SO_HORIZONTAL, given, 3);
        const std::string hex = Commands([&] {
            EXPECT_TRUE(RenderTextOut(&surface_, text, font, nullptr, nullptr, nullptr, &black_,
                                      nullptr, nullptr, 0x0D0D));
        });
        EXPECT_EQ(Count(hex, Code("DE") + F32(100) + F32(200)), 1u) << hex;
        EXPECT_EQ(Count(hex, Code("DE") + F32(172) + F32(200)), 1u);
        qz::DeleteEngineString(text);
    }
    qz::DeleteEngineFont(font);
}

// A glyph the page drew before, with this font or another one, is written
// exactly as it would be the first time: fonts that differ only in size,
// simulation or realization keep their own glyphs.
TEST_F(DrawConvertTest, AGlyphDrawnAgainIsWrittenAsTheFirstTime) {
    struct Case {
        const char* name;
        LONG emB;
        FLONG typeB;
        ULONG uniqA, uniqB;
        bool differs;  // font B's glyphs are not font A's
    };
    const Case cases[] = {
        {"the same font", 40, FO_TYPE_TRUETYPE, 1, 1, false},
        {"larger", 60, FO_TYPE_TRUETYPE, 1, 1, true},
        {"bold", 40, FO_TYPE_TRUETYPE | FO_SIM_BOLD, 1, 1, true},
        {"italic", 40, FO_TYPE_TRUETYPE | FO_SIM_ITALIC, 1, 1, true},
        {"another realization", 40, FO_TYPE_TRUETYPE, 1, 2, false},
        {"transient fonts, larger", 60, FO_TYPE_TRUETYPE, 0, 0, true},
    };
    for (const Case& c : cases) {
        qz::EngineFontSpec a, b;
        a.emPixels = 40;
        a.uniq = c.uniqA;
        b.emPixels = c.emB;
        b.fontType = c.typeB;
        b.uniq = c.uniqB;
        FONTOBJ* fontA = qz::CreateEngineFont(a);
        FONTOBJ* fontB = qz::CreateEngineFont(b);
        STROBJ* other =
            qz::CreateEngineString(fontA, u"Zz", POINTL{0, 50}, 24, SO_HORIZONTAL, true);
        STROBJ* withA =
            qz::CreateEngineString(fontA, u"AbA", POINTL{100, 200}, 24, SO_HORIZONTAL, true);
        STROBJ* withB =
            qz::CreateEngineString(fontB, u"AbA", POINTL{100, 200}, 24, SO_HORIZONTAL, true);
        auto show = [&](STROBJ* text, FONTOBJ* font) {
            EXPECT_TRUE(RenderTextOut(&surface_, text, font, nullptr, nullptr, nullptr, &black_,
                                      nullptr, nullptr, 0x0D0D));
        };
        // First: font A drew other glyphs; then: font A drew the same ones.
        ResetDrawState(drawer());
        Commands([&] { show(other, fontA); });
        const std::string first = Commands([&] { show(withB, fontB); });
        ResetDrawState(drawer());
        Commands([&] { show(withA, fontA); });
        const std::string again = Commands([&] { show(withB, fontB); });
        const std::string ofA = Commands([&] { show(withA, fontA); });
        EXPECT_EQ(again, first) << c.name;
        for (float x : {100.0f, 124.0f, 148.0f})
            EXPECT_EQ(Count(first, Code("DE") + F32(x) + F32(200)), 1u) << c.name << x;
        EXPECT_EQ(ofA != first, c.differs) << c.name;
        qz::DeleteEngineString(other);
        qz::DeleteEngineString(withA);
        qz::DeleteEngineString(withB);
        qz::DeleteEngineFont(fontA);
        qz::DeleteEngineFont(fontB);
    }
}

TEST_F(DrawConvertTest, AStretchedImageCarriesItsScale) {
    std::vector<std::vector<uint8_t>> rows(100, std::vector<uint8_t>(600, 0x80));
    Surface source(BMF_24BPP, 200, rows, true);
    RECTL destination{0, 0, 400, 400}, from{0, 0, 200, 100};
    const std::string hex = Commands([&] {
        EXPECT_TRUE(RenderStretchBlt(&surface_, source.get(), nullptr, nullptr, nullptr, nullptr,
                                     nullptr, &destination, &from, nullptr, 3));
    });
    EXPECT_NE(hex.find(Code("Cq") + F32(0) + F32(0) + F32(0.5f) + F32(0) + F32(0) + F32(0.25f)),
              std::string::npos)
        << hex.substr(0, 200);
    // A source point past the bitmap, or a destination of no width: nothing drawn.
    RECTL beyond{300, 0, 400, 100}, flat{0, 0, 0, 400};
    EXPECT_EQ(
        Commands([&] {
            EXPECT_TRUE(RenderStretchBlt(&surface_, source.get(), nullptr, nullptr, nullptr,
                                         nullptr, nullptr, &destination, &beyond, nullptr, 3));
            EXPECT_TRUE(RenderStretchBlt(&surface_, source.get(), nullptr, nullptr, nullptr,
                                         nullptr, nullptr, &flat, &from, nullptr, 3));
        }).find(Code("Cq")),
        std::string::npos);
}

// The image command's sizes are 16-bit: a source wider or taller than 65,535
// pixels is drawn in pieces that together cover the destination, each with
// its own place and the blit's scale; none is dropped.
TEST_F(DrawConvertTest, ASourceLargerThanTheImageCommandIsDrawnInPieces) {
    struct Case {
        const char* what;
        LONG width, height;                           // of the source, drawn at twice its size
        std::vector<std::pair<float, float>> places;  // of each piece, in order
    };
    const Case cases[] = {
        {"tall", 2, 0xFFFF + 3, {{0, 0}, {0, 2.0f * 0xFFFF}}},
        {"wide", 0xFFFF + 3, 2, {{0, 0}, {2.0f * 0xFFFF, 0}}},
        {"at the limit", 0xFFFF, 2, {{0, 0}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<std::vector<uint8_t>> rows(static_cast<size_t>(c.height),
                                               std::vector<uint8_t>(3u * c.width, 0x80));
        Surface source(BMF_24BPP, c.width, rows, true);
        RECTL destination{0, 0, 2 * c.width, 2 * c.height}, from{0, 0, c.width, c.height};
        BOOL drawn = FALSE;
        const std::string hex = Commands([&] {
            drawn = RenderStretchBlt(&surface_, source.get(), nullptr, nullptr, nullptr, nullptr,
                                     nullptr, &destination, &from, nullptr, 3);
        });
        EXPECT_TRUE(drawn);
        EXPECT_EQ(Count(hex, Code("Cq")), c.places.size());
        for (const auto& [x, y] : c.places)
            EXPECT_NE(
                hex.find(Code("Cq") + F32(x) + F32(y) + F32(0.5f) + F32(0) + F32(0) + F32(0.5f)),
                std::string::npos)
                << x << " " << y;
    }
}

TEST_F(DrawConvertTest, AMaskDrawsWithTheWholeRop4OnlyWithItsPoint) {
    std::vector<std::vector<uint8_t>> rows(4, std::vector<uint8_t>(12, 0x40));
    Surface source(BMF_24BPP, 4, rows, true);
    Surface mask(BMF_1BPP, 4, {{0xF0}, {0xF0}, {0xF0}, {0xF0}}, true);
    RECTL r{0, 0, 4, 4};
    POINTL from{0, 0}, maskAt{0, 0};
    // 0xCCAA: the source where the mask is set, the destination elsewhere.
    const std::string withPoint = Commands([&] {
        EXPECT_TRUE(RenderBitBlt(&surface_, source.get(), mask.get(), nullptr, nullptr, &r, &from,
                                 &maskAt, nullptr, nullptr, 0xCCAA));
    });
    EXPECT_NE(withPoint.find(Code("AL") + "03" + "0000CCAA"), std::string::npos) << withPoint;
    // Without a mask point the mask is not used: the foreground operation alone.
    const std::string without = Commands([&] {
        EXPECT_TRUE(RenderBitBlt(&surface_, source.get(), mask.get(), nullptr, nullptr, &r, &from,
                                 nullptr, nullptr, nullptr, 0xCCAA));
    });
    EXPECT_NE(without.find(Code("AL") + "02" + "000000AA"), std::string::npos) << without;
}

TEST_F(DrawConvertTest, TheOpaqueRectangleIsDrawnBeforeTheText) {
    qz::EngineFontSpec spec;
    FONTOBJ* font = qz::CreateEngineFont(spec);
    STROBJ* text = qz::CreateEngineString(font, u"x", POINTL{10, 50}, 30, SO_HORIZONTAL, true);
    RECTL opaque{5, 5, 60, 70};
    BRUSHOBJ white{0xFFFFFF, nullptr, 0, nullptr, nullptr};
    const std::string hex = Commands([&] {
        EXPECT_TRUE(RenderTextOut(&surface_, text, font, nullptr, nullptr, &opaque, &black_, &white,
                                  nullptr, 0x0D0D));
    });
    const size_t box = hex.find(Code("CG") + U16(5) + U16(5) + U16(60) + U16(70));
    ASSERT_NE(box, std::string::npos) << hex;
    EXPECT_LT(box, hex.find(Code("DE")));
    // The box in white, the glyph in black.
    EXPECT_NE(hex.find(Code("AM") + "0204" + "FFFFFF"), std::string::npos) << hex;
    qz::DeleteEngineString(text);
    qz::DeleteEngineFont(font);
}

TEST_F(DrawConvertTest, ASettingAsksForBitmapGlyphs) {
    core_.settings[1335] = 1;
    qz::EngineFontSpec spec;
    spec.emPixels = 20;
    FONTOBJ* font = qz::CreateEngineFont(spec);
    STROBJ* text = qz::CreateEngineString(font, u"W", POINTL{10, 50}, 12, SO_HORIZONTAL, true);
    const std::string hex = Commands([&] {
        EXPECT_TRUE(RenderTextOut(&surface_, text, font, nullptr, nullptr, nullptr, &black_,
                                  nullptr, nullptr, 0x0D0D));
    });
    // The font command's record starts with kind 2.
    EXPECT_NE(hex.find(Code("DE") + F32(10) + F32(50) + "00000000" + "02"), std::string::npos)
        << hex;
    qz::DeleteEngineString(text);
    qz::DeleteEngineFont(font);
}

TEST(RedTextTest, HueLightnessAndSaturation) {
    const struct {
        uint32_t colour;
        int hue, lightness, saturation;
        bool red;
    } cases[] = {
        {0xFF0000, 0, 128, 255, true},   // pure red
        {0xC80000, 0, 100, 255, false},  // a dark red
        {0x808080, 170, 128, 0, false},  // grey
        {0x00FF00, 85, 128, 255, false},
        {0xFF0010, 252, 128, 255, true},  // a touch of blue: hue wraps below 255
    };
    for (const auto& c : cases) {
        const HLS_COLOUR hls = ColourToHls(c.colour);
        EXPECT_EQ(hls.hue, c.hue) << std::hex << c.colour;
        EXPECT_EQ(hls.lightness, c.lightness) << std::hex << c.colour;
        EXPECT_EQ(hls.saturation, c.saturation) << std::hex << c.colour;
        EXPECT_EQ(IsEmphasisRed(c.colour), c.red) << std::hex << c.colour;
    }
}

TEST_F(DrawConvertTest, RedTextIsEmphasisedUnlessBlankOrRotated) {
    pdev_.jobSettings.emphasisPrint = 3;  // a bar under the text
    BRUSHOBJ red{0xFF0000, nullptr, 0, nullptr, nullptr};
    qz::EngineFontSpec spec;
    spec.emPixels = 40;
    FONTOBJ* font = qz::CreateEngineFont(spec);
    struct Case {
        const char16_t* text;
        bool rotated;
        size_t bars;
    };
    for (const Case c :
         {Case{u"Red", false, 1}, Case{u"\u3000\u3000", false, 0}, Case{u"Red", true, 0}}) {
        qz::EngineFontSpec turned = spec;
        turned.rotated = c.rotated;
        turned.xform = XFORML{0.017f, 0.01f, -0.01f, 0.017f, 0, 0};  // 30 degrees
        FONTOBJ* f = c.rotated ? qz::CreateEngineFont(turned) : font;
        STROBJ* text = qz::CreateEngineString(f, c.text, POINTL{100, 200}, 24, 0, true);
        const std::string hex = Commands([&] {
            EXPECT_TRUE(RenderTextOut(&surface_, text, f, nullptr, nullptr, nullptr, &red, nullptr,
                                      nullptr, 0x0D0D));
        });
        // The background is 30 pixels high (176 to 206): a bar of t = 2 from 205 to 207.
        const int right = 100 + 24 * static_cast<int>(std::u16string(c.text).size());
        EXPECT_EQ(Count(hex, Code("CG") + U16(100) + U16(205) + U16(right) + U16(207)), c.bars)
            << hex;
        qz::DeleteEngineString(text);
        if (c.rotated) qz::DeleteEngineFont(f);
    }
    qz::DeleteEngineFont(font);
}

// The bar under red text is t = (h / 2 + 5) / 10 pixels thick, h the
// background's height: ceil(t / 2) of it above the bottom edge, floor(t / 2)
// below; checked with an odd t.
TEST_F(DrawConvertTest, TheEmphasisBarStraddlesTheBottomEdge) {
    pdev_.jobSettings.emphasisPrint = 3;
    BRUSHOBJ red{0xFF0000, nullptr, 0, nullptr, nullptr};
    for (LONG em = 40; em < 200; ++em) {
        qz::EngineFontSpec spec;
        spec.emPixels = em;
        FONTOBJ* font = qz::CreateEngineFont(spec);
        STROBJ* text = qz::CreateEngineString(font, u"Red", POINTL{100, 300}, 24, 0, true);
        const RECTL b = text->rclBkGround;
        const LONG h = b.bottom - b.top, t = (h / 2 + 5) / 10;
        if (t % 2 == 1) {
            const std::string hex = Commands([&] {
                EXPECT_TRUE(RenderTextOut(&surface_, text, font, nullptr, nullptr, nullptr, &red,
                                          nullptr, nullptr, 0x0D0D));
            });
            EXPECT_EQ(Count(hex, Code("CG") + U16(b.left) + U16(b.bottom - (t + 1) / 2) +
                                     U16(b.right) + U16(b.bottom + t / 2)),
                      1u)
                << "t " << t << ": " << hex;
            em = 200;
        }
        qz::DeleteEngineString(text);
        qz::DeleteEngineFont(font);
    }
}

// A blit of a black-and-white picture with the stencil operations and a
// solid brush is drawn as an image mask in the brush's colour.
TEST_F(DrawConvertTest, AStencilBlitDrawsAMaskInTheBrushColour) {
    Surface source(BMF_1BPP, 8, {{0xF0}, {0x0F}}, true);
    ULONG colours[2] = {0x000000, 0xFFFFFF};
    XLATEOBJ xlate{1, XO_TABLE, PAL_INDEXED, PAL_BGR, 2, colours, 0, 0, 0, FALSE};
    BRUSHOBJ blue{0x0000FF, nullptr, 0, nullptr, nullptr};
    RECTL r{10, 10, 18, 12};
    POINTL from{0, 0};
    const std::string hex = Commands([&] {
        EXPECT_TRUE(RenderBitBlt(&surface_, source.get(), nullptr, nullptr, &xlate, &r, &from,
                                 nullptr, &blue, nullptr, 0xB8B8));
    });
    EXPECT_NE(hex.find(Code("AL") + "01" + "0000000D"), std::string::npos) << hex;
    const size_t colour = hex.find(Code("AM"));
    ASSERT_NE(colour, std::string::npos) << hex;
    const size_t mask = hex.find(Code("Cp"));
    ASSERT_NE(mask, std::string::npos) << hex;
    EXPECT_LT(colour, mask);
}

TEST(GlyphRecordTest, BitmapGlyphsArePaddedWith0x11) {
    struct Case {
        LONG rows;
        size_t size;
    };
    for (const Case c : {Case{3, 28}, Case{2, 24}}) {
        std::vector<uint8_t> block(sizeof(GLYPHBITS) + 8, 0xE0);
        auto* bits = reinterpret_cast<GLYPHBITS*>(block.data());
        bits->ptlOrigin = POINTL{0, -3};
        bits->sizlBitmap = SIZEL{3, c.rows};
        const std::vector<uint8_t> r = BuildBitmapGlyphRecord(bits, -5.0f, 0);
        ASSERT_EQ(r.size(), c.size);
        EXPECT_EQ(r[0], 2);
        EXPECT_EQ(r[4], c.size);
        float x;
        std::memcpy(&x, &r[8], 4);
        EXPECT_EQ(x, -5.0f);
        EXPECT_EQ(r[20], 1);
        EXPECT_EQ(r[21], 1);
        for (size_t i = 22 + c.rows; i < c.size; ++i) EXPECT_EQ(r[i], 0x11);
    }
    // Too wide for the record's one-byte row length: refused, not cut.
    GLYPHBITS wide{};
    wide.sizlBitmap = SIZEL{4096, 1};
    EXPECT_TRUE(BuildBitmapGlyphRecord(&wide, 0, 0).empty());
}

TEST(GlyphRecordTest, OutlineGlyphsCarryPointsAndNibbleTypes) {
    PATHOBJ* p = EngCreatePath();
    PATHOBJ_bMoveTo(p, POINTFIX{0, 0});
    POINTFIX line{32, 0};
    PATHOBJ_bPolyLineTo(p, &line, 1);
    POINTFIX curve[3] = {{32, 16}, {16, 32}, {0, 32}};
    PATHOBJ_bPolyBezierTo(p, curve, 3);
    PATHOBJ_bCloseFigure(p);
    const std::vector<uint8_t> r = BuildOutlineGlyphRecord(p, 12.0f, 0, true);
    EngDeletePath(p);
    // 5 points, types move, line, Bézier, close, end: 16 + 40 + 3 bytes -> 60.
    ASSERT_EQ(r.size(), 60u);
    EXPECT_EQ(r[0], 1);
    EXPECT_EQ(r[3], 1);
    EXPECT_EQ(r[12], 5);
    EXPECT_EQ(r[14], 5);
    EXPECT_EQ(r[56], 0x12);
    EXPECT_EQ(r[57], 0x45);
    EXPECT_EQ(r[58], 0x60);
    float x;
    std::memcpy(&x, &r[16 + 8], 4);
    EXPECT_EQ(x, 2.0f);
}

// The record's counts are 16-bit: a glyph of 65535 points still has its
// record, one of 65536 none.
TEST(GlyphRecordTest, PointCountsUpTo65535Fit) {
    for (const ULONG lines : {2u, 3u}) {
        PATHOBJ* p = EngCreatePath();
        PATHOBJ_bMoveTo(p, POINTFIX{0, 0});
        std::vector<POINTFIX> curve(3 * 21844, POINTFIX{16, 16});
        PATHOBJ_bPolyBezierTo(p, curve.data(), static_cast<ULONG>(curve.size()));
        std::vector<POINTFIX> line(lines, POINTFIX{32, 0});
        PATHOBJ_bPolyLineTo(p, line.data(), lines);
        const std::vector<uint8_t> r = BuildOutlineGlyphRecord(p, 12.0f, 0, false);
        EngDeletePath(p);
        const size_t points = 1 + curve.size() + lines;
        if (points <= 0xFFFF) {
            ASSERT_GE(r.size(), 16u) << points;
            EXPECT_EQ(r[12] | r[13] << 8, static_cast<int>(points));
        } else {
            EXPECT_TRUE(r.empty()) << points;
        }
    }
}

TEST_F(DrawConvertTest, RealizedBrushesKeepTheirBitsAndEntries) {
    Surface pattern(BMF_1BPP, 8, {{0xAA}, {0x55}}, true);
    ULONG entries[2] = {0x112233, 0x445566};
    XLATEOBJ xlate{};
    xlate.flXlate = XO_TABLE;
    xlate.cEntries = 2;
    xlate.pulXlate = entries;
    BRUSHOBJ hatch{0xFFFFFFFF, nullptr, 0, nullptr, nullptr};
    ASSERT_TRUE(RenderRealizeBrush(&hatch, &surface_, pattern.get(), nullptr, &xlate, 2));
    const auto* rb = static_cast<const REALIZED_BRUSH*>(hatch.pvRbrush);
    EXPECT_EQ(rb->hatch, 2u);
    EXPECT_EQ(rb->entryOffset, 36u);
    EXPECT_EQ(reinterpret_cast<const ULONG*>(reinterpret_cast<const uint8_t*>(rb) + 36)[1],
              0x445566u);
    BRUSHOBJ bits{0xFFFFFFFF, nullptr, 0, nullptr, nullptr};
    ASSERT_TRUE(RenderRealizeBrush(&bits, &surface_, pattern.get(), nullptr, &xlate, 6));
    rb = static_cast<const REALIZED_BRUSH*>(bits.pvRbrush);
    EXPECT_EQ(rb->width, 8);
    EXPECT_EQ(rb->entryOffset, 8u + 36u);
    EXPECT_EQ(reinterpret_cast<const uint8_t*>(rb)[28], 0xAA);
    EXPECT_EQ(reinterpret_cast<const uint8_t*>(rb)[32], 0x55);
    // Selected, the pattern realized with index 6 goes out as a mask pattern
    // (its rows), not refused as a solid colour it does not have.
    const std::string selected =
        Commands([&] { EXPECT_EQ(SelectBrush(&pdev_, 2, nullptr, &bits, nullptr), 1); });
    EXPECT_EQ(Count(selected, Code("AO")), 1u) << selected;
    EXPECT_NE(selected.find("00080002AA55"), std::string::npos) << selected;
    qz::ReleaseBrushRealization(&hatch);
    qz::ReleaseBrushRealization(&bits);
}

}  // namespace
}  // namespace qztest

namespace qztest {
namespace {

bool FileExists(const std::u16string& name) {
    return GetFileAttributesW(reinterpret_cast<LPCWSTR>(name.c_str())) != INVALID_FILE_ATTRIBUTES;
}

TEST_F(DrawConvertTest, TheBandSpoolKeepsItsFileUntilFreed) {
    BandSpool* spool = nullptr;
    BAND_QUEUE* queue = nullptr;
    ASSERT_EQ(CreateBandSpool(&spool, &pdev_, &queue, nullptr), 0);
    ASSERT_NE(spool, nullptr);
    ASSERT_NE(queue, nullptr);
    EXPECT_EQ(spool->made, 1u);
    EXPECT_EQ(spool->file.file, INVALID_HANDLE_VALUE);
    EXPECT_EQ(spool->IsReady(), 0);
    EXPECT_EQ(queue->count, 0u);
    // The file is made when a compressor first needs it, and holds what was
    // written: read back through the spool and from the disk.
    ASSERT_TRUE(spool->EnsureOpen());
    const std::u16string name = spool->file.name;
    EXPECT_EQ(spool->IsReady(), 1);
    EXPECT_EQ(core_.tempFiles.count(name), 1u);
    ASSERT_TRUE(spool->Seek(0));
    ASSERT_TRUE(spool->Write("abcdef", 6));
    ASSERT_TRUE(spool->Seek(0));
    ASSERT_TRUE(spool->Write("XY", 2));  // overwritten from the start, as compressors do
    ASSERT_TRUE(spool->Seek(0));
    char back[8] = {};
    EXPECT_EQ(spool->Read(back, sizeof back), 6u);  // no more than the file holds
    EXPECT_EQ(std::string(back, 6), "XYcdef");
    EXPECT_TRUE(spool->EnsureOpen());  // open already: the same file
    EXPECT_EQ(spool->file.name, name);
    EXPECT_EQ(ReadMachineFile(name).size(), 6u);
    // A band left in the queue is freed with it (the leak check sees it).
    ASSERT_NE(AppendBand(queue), nullptr);
    EXPECT_EQ(FreeBandSpool(&spool, &queue), 0);
    EXPECT_EQ(spool, nullptr);
    EXPECT_EQ(queue, nullptr);
    EXPECT_FALSE(FileExists(name));
    EXPECT_EQ(core_.tempFiles.count(name), 0u);
    // Freeing again, or without pointers.
    EXPECT_EQ(FreeBandSpool(&spool, &queue), 0);
    EXPECT_EQ(FreeBandSpool(nullptr, &queue), -1);
    EXPECT_EQ(FreeBandSpool(&spool, nullptr), -1);
    EXPECT_EQ(CreateBandSpool(nullptr, &pdev_, &queue, nullptr), -1);
    // A spool whose file was never made frees without touching the disk.
    ASSERT_EQ(CreateBandSpool(&spool, &pdev_, &queue, nullptr), 0);
    EXPECT_EQ(FreeBandSpool(&spool, &queue), 0);
}

TEST_F(DrawConvertTest, TheDocumentOwnsTheBandSpool) {
    ASSERT_EQ(OpenRenderDocument(&pdev_, u"doc", u""), 0);
    ASSERT_NE(state_->bandSpool, nullptr);
    ASSERT_NE(state_->bands, nullptr);
    EXPECT_EQ(state_->scratch, state_->bandSpool);
    // The compressors' scratch space is the spool's temporary file.
    ASSERT_TRUE(state_->scratch->EnsureOpen());
    const std::u16string name = state_->bandSpool->file.name;
    EXPECT_TRUE(FileExists(name));
    EXPECT_EQ(FreeDocumentObjects(&pdev_), 0);
    EXPECT_EQ(state_->bandSpool, nullptr);
    EXPECT_EQ(state_->bands, nullptr);
    EXPECT_EQ(state_->scratch, nullptr);
    EXPECT_FALSE(FileExists(name));
}

// The stamp layer and the paper offset send InitClip beside the clip cache:
// the cache forgets its clip, and the next drawing under the same clip
// sends it again (without InitClip, so that it narrows the layer's own).
TEST_F(DrawConvertTest, TheLayerEscapesMakeTheClipCacheSendAgain) {
    CLIPOBJ rect{};
    rect.iDComplexity = DC_RECT;
    rect.rclBounds = RECTL{10, 10, 50, 50};
    const RECTL area{0, 0, 500, 500};
    const std::string clip = Code("AB") + U16(10) + U16(10) + U16(50) + U16(50);
    Commands([&] { EXPECT_EQ(SetDrawerClip(&pdev_, &rect, &area), 1); });
    ASSERT_EQ(Commands([&] { EXPECT_EQ(SetDrawerClip(&pdev_, &rect, &area), 1); }), "");
    pdev_.jobSettings.nup = 1;
    pdev_.jobSettings.layoutHeader = 1;
    pdev_.jobSettings.annotation[0] = 1;  // a sheet watermark under a layout header
    int32_t in = 1;
    const std::string layer = Commands([&] {
        EXPECT_EQ(static_cast<LONG>(HandleDrvEscape(&surface_, 0x5003, 4, &in, 0, nullptr)), 1);
    });
    EXPECT_EQ(layer.substr(0, 4), Code("AR")) << layer;
    EXPECT_EQ(pdev_.clip.state, CLIP_STATE_NONE);
    EXPECT_EQ(Commands([&] { EXPECT_EQ(SetDrawerClip(&pdev_, &rect, &area), 1); }), clip);
    in = 0;
    Commands([&] { HandleDrvEscape(&surface_, 0x5003, 4, &in, 0, nullptr); });
    // The paper offset's InitClip (no layout header with a sheet watermark).
    pdev_.jobSettings.layoutHeader = 0;
    const int32_t offset[2] = {0, 0};
    // (The fixture's page has no overlay geometry: the escape answers -1
    // for its transform, and still sends the InitClip.)
    const std::string moved = Commands(
        [&] { HandleDrvEscape(&surface_, 0x5004, 8, const_cast<int32_t*>(offset), 0, nullptr); });
    EXPECT_NE(moved.find(Code("AR")), std::string::npos) << moved;
    EXPECT_EQ(Commands([&] { EXPECT_EQ(SetDrawerClip(&pdev_, &rect, &area), 1); }), clip);
    pdev_.jobSettings.annotation[0] = 0;
}

// Inside a stamp layer whose colour is swapped, text and solid brushes are
// drawn in the shaded 8 x 8 pattern of the colour with red and blue
// exchanged; without the swap the text colour is the plain colour.
TEST_F(DrawConvertTest, ASwappedStampColourShadesTextAndBrushes) {
    qz::EngineFontSpec spec;
    FONTOBJ* font = qz::CreateEngineFont(spec);
    STROBJ* text = qz::CreateEngineString(font, u"x", POINTL{10, 50}, 30, SO_HORIZONTAL, true);
    BRUSHOBJ colour{0x112233, nullptr, 0, nullptr, nullptr};
    pdev_.stampMode = 1;
    pdev_.jobSettings.annotation[0] = 1;  // the sheet watermark is drawing
    const std::string shaded = Code("AO") + "0000" + "0000" + "03" + "04" + "332211" + "01" +
                               "0008" + "0008" + "BBBBEEEEBBBBEEEE";
    for (uint8_t swapped : {1, 0}) {
        pdev_.jobSettings.annotation[3] = swapped;
        ResetDrawState(drawer());
        const std::string hex = Commands([&] {
            EXPECT_TRUE(RenderTextOut(&surface_, text, font, nullptr, nullptr, nullptr, &colour,
                                      nullptr, nullptr, 0x0D0D));
        });
        EXPECT_EQ(hex.find(shaded) != std::string::npos, swapped == 1) << hex;
        // Unswapped, the layer's text colour is sent unconverted.
        EXPECT_EQ(hex.find(Code("AM") + "0204" + "112233") != std::string::npos, swapped == 0)
            << hex;
        ASSERT_NE(hex.find(Code("DE")), std::string::npos);
        if (swapped) EXPECT_LT(hex.find(shaded), hex.find(Code("DE")));
    }
    // A solid fill brush in the same layer.
    pdev_.jobSettings.annotation[3] = 1;
    Path path;
    Path::Rect(path, 10, 10, 20, 20);
    const std::string fill = Commands([&] {
        EXPECT_TRUE(RenderFillPath(&surface_, path.p, nullptr, &colour, nullptr, 0x0D0D, 1));
    });
    EXPECT_NE(fill.find(shaded), std::string::npos) << fill;
    pdev_.stampMode = 0;
    pdev_.jobSettings.annotation[0] = pdev_.jobSettings.annotation[3] = 0;
    qz::DeleteEngineString(text);
    qz::DeleteEngineFont(font);
}

}  // namespace
}  // namespace qztest
