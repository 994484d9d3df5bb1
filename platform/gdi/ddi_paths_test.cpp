// The engine's path, clip, transform and text objects as a driver's hooks
// read them: the batches a path is enumerated in, its bounds, the path of a
// clip, transforms of points, glyphs and string positions.
#include "platform/gdi/ddi_paths.h"

#include <gtest/gtest.h>

#include <vector>

#include "platform/gdi/ddi_text.h"

namespace {

// Holds a copy of the points, so a result does not depend on the path's storage.
struct Batch {
    FLONG flags;
    std::vector<POINTFIX> points;
};

// Takes each batch before looking at the answer, because the last one comes with FALSE. An empty
// path gives a zero count and zero flags, which adds nothing.
std::vector<Batch> Enumerate(PATHOBJ* path) {
    std::vector<Batch> out;
    PATHOBJ_vEnumStart(path);
    PATHDATA pd{};
    bool more = true;
    while (more) {
        more = PATHOBJ_bEnum(path, &pd);
        if (pd.count || pd.flags) out.push_back({pd.flags, {pd.pptfx, pd.pptfx + pd.count}});
    }
    return out;
}

TEST(EnginePathTest, FiguresAreEnumeratedInRunsOfOneKind) {
    PATHOBJ* p = EngCreatePath();
    // Coordinates are sixteenths of a pixel, so 16 is one pixel.
    POINTFIX lines[2] = {{16, 0}, {16, 16}};
    POINTFIX curve[3] = {{0, 32}, {-16, 32}, {-16, 0}};
    EXPECT_TRUE(PATHOBJ_bMoveTo(p, {0, 0}));
    EXPECT_TRUE(PATHOBJ_bPolyLineTo(p, lines, 2));
    EXPECT_TRUE(PATHOBJ_bPolyBezierTo(p, curve, 3));
    EXPECT_FALSE(PATHOBJ_bPolyBezierTo(p, curve, 2));  // not whole curves
    EXPECT_TRUE(PATHOBJ_bCloseFigure(p));
    EXPECT_FALSE(PATHOBJ_bPolyLineTo(p, lines, 2));  // no open figure
    // This figure is left open, yet enumeration must still report its end, without PD_CLOSEFIGURE.
    EXPECT_TRUE(PATHOBJ_bMoveTo(p, {100, 100}));
    EXPECT_TRUE(PATHOBJ_bPolyBezierTo(p, curve, 3));
    const std::vector<Batch> b = Enumerate(p);
    // The move with two lines, the curve that closes the first figure, and the second move with
    // its curve. The two refused calls must leave no trace.
    ASSERT_EQ(b.size(), 3u);
    // No end flag here, because the figure goes on in the next batch.
    EXPECT_EQ(b[0].flags, PD_BEGINSUBPATH);
    EXPECT_EQ(b[0].points.size(), 3u);
    EXPECT_EQ(b[1].flags, PD_BEZIERS | PD_ENDSUBPATH | PD_CLOSEFIGURE);
    // A figure that starts with curves keeps its move point in the curve run.
    EXPECT_EQ(b[2].flags, PD_BEGINSUBPATH | PD_BEZIERS | PD_ENDSUBPATH);
    EXPECT_EQ(b[2].points.size(), 4u);
    EXPECT_TRUE(p->fl & PO_BEZIERS);
    RECTFX bounds{};
    PATHOBJ_vGetBounds(p, &bounds);
    // Comes from the curve's points at x = -16; the right and bottom edges of 100 come from the
    // second move.
    EXPECT_EQ(bounds.xLeft, -16);
    EXPECT_EQ(bounds.yTop, 0);
    EXPECT_EQ(bounds.xRight, 100);
    EXPECT_EQ(bounds.yBottom, 100);
    EngDeletePath(p);
    PATHOBJ* empty = EngCreatePath();
    EXPECT_TRUE(Enumerate(empty).empty());
    PATHOBJ_vGetBounds(empty, &bounds);
    // The variable still held 100 from the first path, so 0 shows that the call resets it.
    EXPECT_EQ(bounds.xRight, 0);
    EngDeletePath(empty);
}

TEST(EnginePathTest, AClipGivesItsRegionAsANewPath) {
    // Compared with the count at the end, so paths alive before this test do not matter.
    const long live = qz::LivePathCount();
    CLIPOBJ clip{};
    clip.iDComplexity = DC_TRIVIAL;
    EXPECT_EQ(CLIPOBJ_ppoGetPath(&clip), nullptr);
    clip.iDComplexity = DC_RECT;
    clip.rclBounds = RECTL{1, 2, 3, 4};
    PATHOBJ* rect = CLIPOBJ_ppoGetPath(&clip);
    const std::vector<Batch> b = Enumerate(rect);
    ASSERT_EQ(b.size(), 1u);
    EXPECT_EQ(b[0].flags, PD_BEGINSUBPATH | PD_ENDSUBPATH | PD_CLOSEFIGURE);
    // Corner 2 is the bottom right one, pixel (3, 4), which is (48, 64) in sixteenths.
    EXPECT_EQ(b[0].points[2].x, 48);
    EXPECT_EQ(b[0].points[2].y, 64);
    EngDeletePath(rect);
    clip.iDComplexity = DC_COMPLEX;
    // A complex clip has no path until SetClipPath gives it one.
    EXPECT_EQ(CLIPOBJ_ppoGetPath(&clip), nullptr);
    PATHOBJ* region = EngCreatePath();
    PATHOBJ_bMoveTo(region, {5, 5});
    qz::SetClipPath(&clip, region);
    // Deleted before the clip is asked, which shows that the engine holds its own copy.
    EngDeletePath(region);
    PATHOBJ* copy = CLIPOBJ_ppoGetPath(&clip);
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(Enumerate(copy)[0].points[0].x, 5);
    EngDeletePath(copy);
    // The table goes by the address of this local clip, so the entry is dropped before the clip
    // goes out of scope.
    qz::SetClipPath(&clip, nullptr);
    EXPECT_EQ(qz::LivePathCount(), live);
}

TEST(EngineTransformTest, ComplexityAndPoints) {
    // Each case after the identity changes one element of it, the one that decides its class.
    const struct {
        XFORML m;
        ULONG complexity;
    } cases[] = {{{1, 0, 0, 1, 0, 0}, GX_IDENTITY},
                 {{1, 0, 0, 1, 3, 0}, GX_OFFSET},
                 {{2, 0, 0, 1, 0, 0}, GX_SCALE},
                 {{1, 0.5f, 0, 1, 0, 0}, GX_GENERAL}};
    for (const auto& c : cases) {
        XFORMOBJ x{c.m};
        EXPECT_EQ(XFORMOBJ_iGetXform(&x, nullptr), c.complexity);
    }
    EXPECT_EQ(XFORMOBJ_iGetXform(nullptr, nullptr), GX_IDENTITY);
    // Maps x to 0.5x + 1 and y to 2y: (3, 1) goes to (2.5, 2) and (-3, -1) to (-0.5, -2).
    XFORMOBJ scale{{0.5f, 0, 0, 2, 1, 0}};
    POINTL in[2] = {{3, 1}, {-3, -1}}, out[2] = {};
    ASSERT_TRUE(XFORMOBJ_bApplyXform(&scale, XF_LTOL, 2, in, out));
    EXPECT_EQ(out[0].x, 3);  // 2.5 rounds away from zero
    EXPECT_EQ(out[0].y, 2);
    EXPECT_EQ(out[1].x, -1);  // -0.5 too
    ASSERT_TRUE(XFORMOBJ_bApplyXform(&scale, XF_LTOFX, 1, in, out));
    // 2.5 * 16 is exact; rounding to whole pixels first would give 48.
    EXPECT_EQ(out[0].x, 40);
    EXPECT_EQ(out[0].y, 32);
    // An x of 3 becomes about 3e9, already past the 32-bit range before the factor of 16.
    XFORMOBJ huge{{1e9f, 0, 0, 1, 0, 0}};
    EXPECT_FALSE(XFORMOBJ_bApplyXform(&huge, XF_LTOFX, 1, in, out));
    EXPECT_FALSE(XFORMOBJ_bApplyXform(&scale, XF_INV_LTOL, 1, in, out));
}

TEST(EngineTextTest, GlyphsAndPositions) {
    qz::EngineFontSpec spec;
    // An em of 32 gives a cell 19 wide and 32 high with an ascent of 25, by integer division.
    spec.emPixels = 32;
    FONTOBJ* font = qz::CreateEngineFont(spec);
    const IFIMETRICS* ifi = FONTOBJ_pifi(font);
    EXPECT_EQ(ifi->fwdUnitsPerEm, 2048);
    HGLYPH hg = u'H';
    void* data = nullptr;
    ASSERT_EQ(FONTOBJ_cGetGlyphs(font, FO_PATHOBJ, 1, &hg, &data), 1u);
    const auto* gd = static_cast<GLYPHDATA*>(data);
    RECTFX bounds{};
    PATHOBJ_vGetBounds(gd->gdf.ppo, &bounds);
    EXPECT_LT(bounds.yTop, 0);  // above the baseline
    EXPECT_GT(bounds.xRight, bounds.xLeft);
    // The font has one GLYPHDATA that this call overwrites, so the outline is measured before it.
    ASSERT_EQ(FONTOBJ_cGetGlyphs(font, FO_GLYPHBITS, 1, &hg, &data), 1u);
    const GLYPHBITS* bits = static_cast<GLYPHDATA*>(data)->gdf.pgb;
    EXPECT_EQ(bits->sizlBitmap.cy, 32);
    // The picture's top edge lies one ascent above the baseline: 32 * 4 / 5 = 25.
    EXPECT_EQ(bits->ptlOrigin.y, -25);
    // One glyph a call is the limit; a count of 2 answers 0.
    EXPECT_EQ(FONTOBJ_cGetGlyphs(font, FO_PATHOBJ, 2, &hg, &data), 0u);
    // Five characters in batches of 2 come as 2, 2 and 1.
    STROBJ* s = qz::CreateEngineString(font, u"abcde", POINTL{10, 20}, 7, SO_HORIZONTAL, false, 2);
    // Without positions in the object, a reader has to enumerate them.
    EXPECT_EQ(s->pgp, nullptr);
    std::vector<LONG> xs;
    ULONG count = 0;
    GLYPHPOS* batch = nullptr;
    bool more = true;
    while (more) {
        more = STROBJ_bEnum(s, &count, &batch);
        EXPECT_LE(count, 2u);
        for (ULONG i = 0; i < count; ++i) xs.push_back(batch[i].ptl.x);
    }
    // Each character moves on by the advance of 7 from x = 10.
    EXPECT_EQ(xs, (std::vector<LONG>{10, 17, 24, 31, 38}));
    qz::DeleteEngineString(s);
    qz::DeleteEngineFont(font);
}

}  // namespace
