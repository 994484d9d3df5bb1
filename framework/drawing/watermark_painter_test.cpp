// The watermark painter: its measures and the nine positions from known
// numbers, text, border and bitmap watermarks written as PostScript and
// found where they belong on the page, tiling, the preview, and the
// settings read through the watermark settings block.
#include "framework/drawing/watermark_painter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <regex>
#include <sstream>

#include "framework/model/testing/fake_data_mgr.h"
#include "framework/model/testing/fake_device_model_mgr.h"
#include "platform/gdi/dc.h"
#include "platform/gdi/glyphs.h"
#include "testing/bmp_file.h"
#include "testing/machine_fixture.h"

namespace Qzpf {
namespace {

// Watermark settings by name, with the binary font value the fake facade lacks.
class WatermarkStore : public qztest::FakeDataMgr {
  public:
    // Bytes of the one binary setting the store keeps; while it is empty, reading the font fails
    // as for a setting that was never written.
    std::vector<BYTE> font;
    // Answers for the font name alone. The stored value must fit the caller's buffer, whose room
    // is given in `size`; a larger one fails and copies nothing.
    HRESULT GetFeatureValue(const std::string& feature, BYTE* buffer, DWORD* size) override {
        if (feature != "wmLogfont" || font.empty() || font.size() > *size) return E_FAIL;
        std::memcpy(buffer, font.data(), font.size());
        return S_OK;
    }
    HRESULT SetFeatureValue(const std::string& feature, const BYTE* data, DWORD length) override {
        if (feature != "wmLogfont") return E_FAIL;
        font.assign(data, data + length);
        return S_OK;
    }
};

// A PostScript job target at `dpi` on a printer-like memory DC, with a painter
// for a page of 800 x 600 painter units (paper the same, margins 0).
class PainterTest : public qztest::MachineTest {
  protected:
    // Builds the chain from the bottom up: the DC, the print DC on it, the graphics on that, and
    // the painter last. The option and the print quality are set before the objects that are
    // handed them.
    void SetUp() override {
        MachineTest::SetUp();
        ASSERT_FALSE(qz::GlyphFontFile().empty());
        dc_ = CreateCompatibleDC(nullptr);
        settings_.options["PDLKind"] = "PS";
        // 192 dpi is twice the 96 dpi of painter units, so every length in the output is double
        // its painter value and the 800 x 600 page spans 1600 x 1200.
        devmode_.dmPrintQuality = 192;
        printDc_ = std::make_unique<CPrintDC>(dc_, &settings_, &devmode_);
        printDc_->SetOutput(&output_);
        graphics_ = std::make_unique<CGraphics>(*printDc_);
        painter_ = std::make_unique<CWatermarkPainter>(graphics_.get(), dc_, 800, 600, 0, 0, 800,
                                                       600, 0, 0, 0, 0);
        block_.type = kWatermarkText;
        // Twelve bytes are the five letters and the terminator at two bytes each.
        std::memcpy(block_.text, u"DRAFT", 12);
        block_.font.lfHeight = 36;
        block_.color = RGB(255, 0, 0);
        block_.density = 100;
        block_.scale = 100;
        block_.position = CWatermarkPainter::kCenter;
        painter_->SetData(block_);
    }
    // Taken down in the reverse order of SetUp, because the painter keeps a plain pointer to the
    // graphics and the DC must outlast what was built on it.
    void TearDown() override {
        painter_.reset();
        graphics_.reset();
        printDc_.reset();
        DeleteDC(dc_);
        MachineTest::TearDown();
    }
    // Stores the block as settings and paints it as the print-time code does.
    bool PaintBlock(const WatermarkSettingsBlock& block) {
        // The block goes through the named settings and back, so a field lost on the way shows in
        // the drawing. Paint leaves what it read in the painter, while `block_` stays as it was.
        // The check is an EXPECT because gtest's ASSERT macros cannot be used in a function that
        // returns a value.
        WatermarkStore store;
        EXPECT_TRUE(CWatermarkInfo(&store).SetData(block));
        CWatermarkInfo info(&store);
        return painter_->Paint(info);
    }
    // Changes the painter's data without painting. It also replaces `block_`, so later copies of
    // `block_` in the same test start from this block and not from the one SetUp made.
    void Use(const WatermarkSettingsBlock& block) {
        block_ = block;
        painter_->SetData(block_);
    }
    // The bounding box of every coordinate the PostScript paths name.
    RECT PathBox() const {
        // The box starts inside out so that the first point sets all four sides; with no path in
        // the output it stays that way. `top` is the smallest y and `bottom` the largest.
        RECT box{INT_MAX, INT_MAX, INT_MIN, INT_MIN};
        const std::string text(output_.Data());
        // The lookahead allows more pairs before the operator, so each pair of a curve is matched:
        // "10 20 30 40 50 60 curveto" gives three points. Control points therefore count, and the
        // box can be a little larger than the curve itself.
        static const std::regex pair(
            R"((-?\d+) (-?\d+) (?=(-?\d+ -?\d+ )*(moveto|lineto|curveto)))");
        for (auto it = std::sregex_iterator(text.begin(), text.end(), pair);
             it != std::sregex_iterator(); ++it) {
            const LONG x = std::stol((*it)[1]), y = std::stol((*it)[2]);
            box = {std::min(box.left, x), std::min(box.top, y), std::max(box.right, x),
                   std::max(box.bottom, y)};
        }
        return box;
    }
    // Counts text matches anywhere in the output, so `what` must not be empty and should be
    // distinctive, as with the line end in "fill\r\n".
    size_t Count(const std::string& what) const {
        const std::string text(output_.Data());
        size_t n = 0;
        for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
            ++n;
        return n;
    }

    HDC dc_ = nullptr;
    qztest::FakeDeviceModelMgr settings_;
    DEVMODEW devmode_{};
    // The print DC is given this object's address. Members are destroyed in reverse order, so it
    // has to stay declared above `printDc_`.
    XDriverOutput output_;
    std::unique_ptr<CPrintDC> printDc_;
    std::unique_ptr<CGraphics> graphics_;
    std::unique_ptr<CWatermarkPainter> painter_;
    WatermarkSettingsBlock block_{};
};

// Quarter turns swap or keep the sides. At 45 degrees both sides become (100 + 40) x 0.7071 =
// 98.99, cut to 98, and the sign of the angle makes no difference. The circle at 33 degrees
// expects the size unchanged.
TEST_F(PainterTest, SizesFoldTheAngleAndAddTheBorder) {
    const struct {
        SHORT angle;
        DWORD border;
        SIZE want;
    } cases[] = {
        {90, CWatermarkPainter::kBorderOff, {40, 100}},
        {-90, CWatermarkPainter::kBorderOff, {40, 100}},
        {270, CWatermarkPainter::kBorderSquare, {40, 100}},
        {180, CWatermarkPainter::kBorderOff, {100, 40}},
        {0, CWatermarkPainter::kBorderOff, {100, 40}},
        {45, CWatermarkPainter::kBorderOff, {98, 98}},
        {135, CWatermarkPainter::kBorderOff, {98, 98}},
        {-45, CWatermarkPainter::kBorderOff, {98, 98}},
        {33, CWatermarkPainter::kBorderCircle, {100, 40}},
    };
    for (const auto& c : cases) {
        WatermarkSettingsBlock b = block_;
        b.angle = c.angle;
        b.border = c.border;
        Use(b);
        const SIZE got = painter_->RotatedSize({100, 40});
        EXPECT_EQ(got.cx, c.want.cx) << c.angle;
        EXPECT_EQ(got.cy, c.want.cy) << c.angle;
    }
    WatermarkSettingsBlock b = block_;
    b.border = CWatermarkPainter::kBorderSquare;
    Use(b);
    // The square's expected sizes equal a fifth more than the text plus the border width: 200 x
    // 1.2 + 3 = 243 and 50 x 1.2 + 3 = 63.
    EXPECT_EQ(painter_->SizeWithBorder({200, 50}, 3).cx, 243);
    EXPECT_EQ(painter_->SizeWithBorder({200, 50}, 3).cy, 63);
    b.border = CWatermarkPainter::kBorderCircle;
    Use(b);
    // A circle must enclose the text's corners, so its diameter is the diagonal plus the border
    // width: the root of 30² + 40² is 50, and 50 + 2 = 52 both ways.
    EXPECT_EQ(painter_->SizeWithBorder({30, 40}, 2).cx, 52);
    EXPECT_EQ(painter_->SizeWithBorder({30, 40}, 2).cy, 52);
    b.border = CWatermarkPainter::kBorderOff;
    Use(b);
    EXPECT_EQ(painter_->SizeWithBorder({30, 40}, 2).cx, 30);
}

TEST_F(PainterTest, FontAndBorderWidthFollowTheScreenAndWeight) {
    LOGFONTW font = painter_->ScaledFont();
    // 36 x 96 / 72 = 48. The minus sign makes GDI take the number as the height of the characters
    // and not of the cell, which is why the extent below may be more than 48.
    EXPECT_EQ(font.lfHeight, -48);  // 36 points at 96 dpi
    painter_->SetFontScale(0.5f);
    EXPECT_EQ(painter_->ScaledFont().lfHeight, -24);
    painter_->SetFontScale(1.0f);
    EXPECT_FLOAT_EQ(painter_->BorderWidth(), 48 * 0.06f);
    WatermarkSettingsBlock b = block_;
    b.font.lfWeight = 700;
    Use(b);
    // Weight 700 raises the factor from 0.06 to 0.07 of the font height, so the border grows from
    // 2.88 to 3.36 units.
    EXPECT_FLOAT_EQ(painter_->BorderWidth(), 48 * 0.07f);
    painter_->SetDrawingScale(0.5f);
    // The drawing scale halves the height the border is reckoned from, 48 to 24, while the font
    // scale is back at 1.
    EXPECT_FLOAT_EQ(painter_->BorderWidth(), 24 * 0.07f);
    b.type = kWatermarkBitmap;
    Use(b);
    EXPECT_EQ(painter_->BorderWidth(), 0);

    // Italic text leans out by tan 15 degrees of its height.
    Use(block_);
    const SIZE upright = painter_->TextExtent();
    EXPECT_GT(upright.cx, 0);
    EXPECT_GE(upright.cy, 48);
    b = block_;
    b.font.lfItalic = 1;
    Use(b);
    // The two measures differ in the italic flag alone, so the added width is the slant. The
    // product is cut to whole units: a height of 50 would add 13.39, that is 13.
    EXPECT_EQ(painter_->TextExtent().cx, upright.cx + static_cast<LONG>(upright.cy * 0.2679492));
}

// Density moves each component towards white: at 50 a component of 0 becomes 127.5, cut to 127,
// and 255 stays. A device without colour gets three equal components. Densities outside 0 to 100
// act as the nearer end, so -20 gives white and 300 the full colour.
TEST_F(PainterTest, DensityLightensAndGreyDevicesMixTheComponents) {
    WatermarkSettingsBlock b = block_;
    b.color = RGB(0, 0, 255);
    const struct {
        SHORT density;
        bool color;
        COLORREF want;
    } cases[] = {
        {50, true, RGB(127, 127, 255)},  {50, false, RGB(139, 139, 139)},
        {100, true, RGB(0, 0, 255)},     {0, true, RGB(255, 255, 255)},
        {-20, true, RGB(255, 255, 255)}, {300, true, RGB(0, 0, 255)},
    };
    for (const auto& c : cases) {
        b.density = c.density;
        Use(b);
        painter_->SetColorDevice(c.color);
        EXPECT_EQ(painter_->DrawingColor(), c.want) << c.density << " " << c.color;
    }
}

// Coordinates are taken from the page's centre with y up, so the page runs from -200 to 200 and
// from -150 to 150. Left top gives x = 50 + 2 - 200 + 10 = -138 and y = 150 - 20 - 25 - 2 = 103,
// half the border being added outside the size. Centred axes shift by the difference of the two
// margins, 10 - 30 = -20. Position 9 is none of the nine and expects the origin.
TEST_F(PainterTest, NinePositionsOnThePage) {
    // Paper 400 x 300 painter units, margins 10, 20, 30, 40, a size of 100 x 50, border 4.
    CWatermarkPainter p(graphics_.get(), dc_, 400, 300, 0, 0, 400, 300, 10, 20, 30, 40);
    const struct {
        DWORD position;
        double x, y;
    } cases[] = {
        {0, 50 + 2 - 200 + 10, 150 - 20 - 25 - 2},
        {1, 10 - 30, 150 - 20 - 25 - 2},
        {2, 200 - 30 - 50 - 2, 150 - 20 - 25 - 2},
        {3, 50 + 2 - 200 + 10, 40 - 20},
        {4, 10 - 30, 40 - 20},
        {5, 200 - 30 - 50 - 2, 40 - 20},
        {6, 50 + 2 - 200 + 10, 25 + 2 - 150 + 40},
        {7, 10 - 30, 25 + 2 - 150 + 40},
        {8, 200 - 30 - 50 - 2, 25 + 2 - 150 + 40},
        {9, 0, 0},
    };
    WatermarkSettingsBlock b = block_;
    for (const auto& c : cases) {
        b.position = c.position;
        p.SetData(b);
        double x = 0, y = 0;
        p.Position({100, 50}, 4, &x, &y);
        EXPECT_DOUBLE_EQ(x, c.x) << c.position;
        EXPECT_DOUBLE_EQ(y, c.y) << c.position;
    }
    // Offsets in 1/10 mm move the centre: 254 is one inch, 96 units.
    b.position = CWatermarkPainter::kCenter;
    // The offset is added to the margins' shift: x = 96 - 20 = 76. A negative vertical offset
    // moves the watermark down, y = -48 + 20 = -28.
    b.horizontal = 254;
    b.vertical = -127;
    p.SetData(b);
    double x = 0, y = 0;
    p.Position({100, 50}, 0, &x, &y);
    EXPECT_NEAR(x, 96 - 20, 0.01);
    EXPECT_NEAR(y, -48 + 20, 0.01);
    // Centred with equal margins: the middle of the page.
    CWatermarkPainter even(graphics_.get(), dc_, 400, 300, 0, 0, 400, 300, 15, 15, 15, 15);
    // With equal margins the shift is 15 - 15 = 0 on both axes, and the border width of 3 has no
    // part in a centred position.
    b.horizontal = b.vertical = 0;
    even.SetData(b);
    even.Position({100, 50}, 3, &x, &y);
    EXPECT_EQ(x, 0);
    EXPECT_EQ(y, 0);
}

TEST_F(PainterTest, CentredTextLandsInTheMiddleOfThePageAtTheTargetResolution) {
    for (DWORD border : {CWatermarkPainter::kBorderOff, CWatermarkPainter::kBorderSquare,
                         CWatermarkPainter::kBorderCircle}) {
        WatermarkSettingsBlock b = block_;
        b.border = border;
        // Drawings are appended to the output, so without this the box and the counts would
        // include the borders tried before.
        output_.Clear();
        ASSERT_TRUE(PaintBlock(b)) << border;
        RECT size;
        ASSERT_TRUE(painter_->GetSizeRect(&size));
        // The page is 800 x 600 units at 96 dpi, the target 192 dpi: the
        // watermark's box is centred at (800, 600) and twice its size.
        const RECT box = PathBox();
        if (border == CWatermarkPainter::kBorderOff) {
            // The letters lie within the text's cells.
            EXPECT_GE(box.left, 800 - size.right) << border;
            // The drawn box is twice `size`, so half of it, the reach on either side of the
            // centre, is `size` itself.
            EXPECT_LE(box.right, 800 + size.right) << border;
            EXPECT_GE(box.top, 600 - size.bottom) << border;
            EXPECT_LE(box.bottom, 600 + size.bottom) << border;
            // The letters must be wider than the unscaled size, which fails if the step from 96 to
            // 192 dpi is left out.
            EXPECT_GT(box.right - box.left, size.right) << border;
        } else {
            // The border's outer edge reaches half a border width further
            // (less the edge a GDI rectangle leaves out).
            const double bw = painter_->BorderWidth();
            EXPECT_NEAR((box.left + box.right) / 2.0, 800, 2) << border;
            EXPECT_NEAR((box.top + box.bottom) / 2.0, 600, 2) << border;
            EXPECT_NEAR(box.right - box.left, 2 * size.right, 2 * bw + 2) << border;
        }
        // Letters and border are filled as separate paths, each with its own colour setting, hence
        // two of both when there is a border.
        EXPECT_EQ(Count("fill\r\n"), border == CWatermarkPainter::kBorderOff ? 1u : 2u) << border;
        EXPECT_EQ(Count("255 255 div 0 255 div 0 255 div setcolor"),
                  border == CWatermarkPainter::kBorderOff ? 1u : 2u);
    }
}

// The square border gives a box with clear edges, so a quarter turn can be checked by swapping the
// flat drawing's width and height while the centre stays put. The tolerance of 4 target units
// takes up rounding.
TEST_F(PainterTest, RotatedTextTurnsAboutItsCentre) {
    WatermarkSettingsBlock b = block_;
    b.border = CWatermarkPainter::kBorderSquare;
    ASSERT_TRUE(PaintBlock(b));
    const RECT flat = PathBox();
    output_.Clear();
    b.angle = 90;
    ASSERT_TRUE(PaintBlock(b));
    const RECT turned = PathBox();
    EXPECT_NEAR(turned.right - turned.left, flat.bottom - flat.top, 4);
    EXPECT_NEAR(turned.bottom - turned.top, flat.right - flat.left, 4);
    EXPECT_NEAR((turned.left + turned.right) / 2.0, 800, 4);
    EXPECT_NEAR((turned.top + turned.bottom) / 2.0, 600, 4);
}

TEST_F(PainterTest, CornersAndHatchOnPclXl) {
    settings_.options["PDLKind"] = "PCL";
    // The graphics is rebuilt to take up the new page language. The old painter still points at
    // the one destroyed here, so nothing may be drawn until the painter is replaced as well.
    graphics_.reset();
    graphics_ = std::make_unique<CGraphics>(*printDc_);
    painter_ = std::make_unique<CWatermarkPainter>(graphics_.get(), dc_, 800, 600, 0, 0, 800, 600,
                                                   0, 0, 0, 0);
    painter_->SetHatch(true);
    WatermarkSettingsBlock b = block_;
    b.position = CWatermarkPainter::kLeftTop;
    ASSERT_TRUE(PaintBlock(b));
    const std::string bytes(output_.Data());
    ASSERT_FALSE(bytes.empty());
    EXPECT_EQ(bytes.substr(0, 5), std::string("\xC0\x02\xF8\x03\x6A", 5));
    // The first point (SetCursor) sits near the page's top left corner.
    const size_t cursor = bytes.find(std::string("\xF8\x4C\x6B", 3));
    ASSERT_NE(cursor, std::string::npos);
    // The four bytes before the tag are x and then y, 16 bits each with the low byte first. The
    // casts to uint8_t keep a byte of 0x80 or more from spreading its sign into the high bits.
    const auto x = static_cast<int16_t>(static_cast<uint8_t>(bytes[cursor - 4]) |
                                        static_cast<uint8_t>(bytes[cursor - 3]) << 8);
    const auto y = static_cast<int16_t>(static_cast<uint8_t>(bytes[cursor - 2]) |
                                        static_cast<uint8_t>(bytes[cursor - 1]) << 8);
    EXPECT_GE(x, 0);
    // On a page of 1600 x 1200 target units these limits are the left quarter and the top sixth.
    EXPECT_LT(x, 400);
    EXPECT_GE(y, 0);
    EXPECT_LT(y, 200);
}

TEST_F(PainterTest, RepeatedTextCoversThePageInTiles) {
    WatermarkSettingsBlock b = block_;
    b.repeatWhole = 1;
    b.border = CWatermarkPainter::kBorderSquare;
    ASSERT_TRUE(PaintBlock(b));
    const float bw = painter_->BorderWidth();
    // The distance between copies is the size with border after rotation, the same chain of
    // measures that gives a single watermark its size.
    const SIZE step = painter_->RotatedSize(painter_->SizeWithBorder(painter_->TextExtent(), bw));
    // Division rounded up, so a partly visible last column or row counts: a step of 300 gives (800
    // + 299) / 300 = 3 columns.
    const size_t tiles = static_cast<size_t>((800 + step.cx - 1) / step.cx) *
                         static_cast<size_t>((600 + step.cy - 1) / step.cy);
    EXPECT_EQ(Count("fill\r\n"), 2 * tiles);
    const RECT box = PathBox();
    EXPECT_LE(box.left, 4);
    EXPECT_LE(box.top, 4);
    // The far edge may be missed by at most one copy, which is twice the step in target units.
    EXPECT_GE(box.right, 1600 - 2 * step.cx);
    EXPECT_GE(box.bottom, 1200 - 2 * step.cy);
}

TEST_F(PainterTest, EmptyTextDrawsNothingAndBadSettingsFail) {
    WatermarkSettingsBlock b = block_;
    b.text[0] = 0;
    // Nothing to draw counts as success, so a job with an empty watermark text does not fail.
    EXPECT_TRUE(PaintBlock(b));
    EXPECT_EQ(output_.Length(), 0u);

    WatermarkStore store;
    ASSERT_TRUE(CWatermarkInfo(&store).SetData(block_));
    // A value that is neither of the two booleans makes the whole read fail, and Paint must stop
    // before it has written a byte.
    store.options["wmRepeatOnWholePage"] = "Sometimes";
    CWatermarkInfo info(&store);
    EXPECT_FALSE(painter_->Paint(info));
    EXPECT_EQ(output_.Length(), 0u);
    store.options["wmRepeatOnWholePage"] = "True";
    ASSERT_TRUE(painter_->Paint(info));
    // Paint replaces the painter's data with the settings it read; the painter was last given a
    // block without repetition.
    EXPECT_EQ(painter_->Data().repeatWhole, 1);
    EXPECT_GT(output_.Length(), 0u);
}

TEST_F(PainterTest, ALongTinyRepeatedTextStopsAtThePointLimit) {
    // Forty letters at a small size: each copy is hundreds of points, and the
    // page holds over a thousand copies. The page's data stays bounded by the
    // points, not only by the copies.
    WatermarkSettingsBlock b = block_;
    b.repeatWhole = 1;
    const std::u16string text(40, u'W');
    // The size includes the terminator: 41 characters of two bytes are 82 bytes.
    std::memcpy(b.text, text.c_str(), (text.size() + 1) * sizeof(char16_t));
    b.font.lfHeight = 4;
    ASSERT_TRUE(PaintBlock(b));
    // A curve is three path points but a single operator, so the operators counted here can only
    // be fewer than the points the limit is about.
    const size_t ops = Count("moveto") + Count("lineto") + Count("curveto");
    EXPECT_GT(Count("fill\r\n"), 0u);
    EXPECT_LE(ops, CWatermarkPainter::kMaxTiledPoints);
    const SIZE step = painter_->RotatedSize(painter_->SizeWithBorder(painter_->TextExtent(), 0));
    // The steps are divisors below, so a zero has to stop the test first.
    ASSERT_GT(step.cx, 0);
    ASSERT_GT(step.cy, 0);
    const size_t tiles = static_cast<size_t>((800 + step.cx - 1) / step.cx) *
                         static_cast<size_t>((600 + step.cy - 1) / step.cy);
    // Without a border each copy is one fill, so fewer fills than tiles shows that copies were
    // left out.
    EXPECT_LT(Count("fill\r\n"), tiles);  // the limit cut the copies short
}

TEST_F(PainterTest, BitmapsArePlacedScaledAndTiled) {
    qztest::BmpSpec spec;
    spec.width = 96;
    spec.height = 48;
    spec.pixels.assign(96 * 48, RGB(0, 0, 200));
    writeFile(u"C:\\wm\\logo.bmp", qztest::MakeBmp(spec));
    WatermarkSettingsBlock b = block_;
    b.type = kWatermarkBitmap;
    // Thirty bytes are the fourteen characters of the path and its terminator.
    std::memcpy(b.bitmap, u"C:\\wm\\logo.bmp", 30);
    b.angle = 45;  // bitmaps are never turned
    ASSERT_TRUE(PaintBlock(b));
    RECT size;
    ASSERT_TRUE(painter_->GetSizeRect(&size));
    EXPECT_EQ(size.right, 96);  // 96 pixels at 96 dpi, scale 100
    EXPECT_EQ(size.bottom, 48);
    // Centred on the 800 x 600 page at 192 dpi: {704, 552, 896, 648}.
    std::string text(output_.Data());
    // 96 x 48 units double to 192 x 96. The image's origin is put on the right edge, and the
    // negative width runs back from 896 to 704.
    EXPECT_NE(text.find("896 552 translate -192 96 scale"), std::string::npos)
        << text.substr(0, 400);
    EXPECT_NE(text.find("/imageWidth 96 def"), std::string::npos);

    // Density and grey devices change the pixels drawn: density 0 is white.
    output_.Clear();
    b.density = 0;
    ASSERT_TRUE(PaintBlock(b));
    text = output_.Data();
    EXPECT_NE(text.find("s8W-!s8W-!"), std::string::npos);  // rows of 0xFF bytes

    // Scale 0 draws nothing; a missing file fails; an empty path draws nothing.
    output_.Clear();
    b.density = 100;
    b.scale = 0;
    EXPECT_TRUE(PaintBlock(b));
    EXPECT_EQ(output_.Length(), 0u);
    b.scale = 100;
    std::memcpy(b.bitmap, u"C:\\wm\\none.bmp", 30);
    EXPECT_FALSE(PaintBlock(b));
    // The failed Paint has still handed its settings to the painter, so the size is asked of the
    // missing file and not of the one drawn before.
    EXPECT_FALSE(painter_->GetSizeRect(&size));
    b.bitmap[0] = 0;
    EXPECT_TRUE(PaintBlock(b));
    EXPECT_EQ(output_.Length(), 0u);
}

TEST_F(PainterTest, TiledBitmapsAreShrunkForTheirCount) {
    qztest::BmpSpec spec;
    spec.width = 200;
    spec.height = 100;
    spec.pixels.assign(200 * 100, RGB(10, 20, 30));
    writeFile(u"C:\\wm\\big.bmp", qztest::MakeBmp(spec));
    // The small page keeps the count easy to follow: 100 / 10 columns by 50 / 5 rows make 100
    // tiles.
    CWatermarkPainter small(graphics_.get(), dc_, 100, 50, 0, 0, 100, 50, 0, 0, 0, 0);
    WatermarkSettingsBlock b = block_;
    b.type = kWatermarkBitmap;
    std::memcpy(b.bitmap, u"C:\\wm\\big.bmp", 28);
    b.scale = 5;  // 10 x 5 units: 10 x 10 tiles on the page
    b.repeatWhole = 1;
    WatermarkStore store;
    ASSERT_TRUE(CWatermarkInfo(&store).SetData(b));
    CWatermarkInfo info(&store);
    ASSERT_TRUE(small.Paint(info));
    EXPECT_EQ(Count("%%DrawWatermark"), 100u);
    // sqrt(15 / 100) of 200 x 100 pixels.
    EXPECT_EQ(Count("/imageWidth 77 def"), 100u);
    // The root of 0.15 is 0.3873, giving 77.46 and 38.73 pixels, rounded to 77 and 39. Each tile
    // carries its own copy of the image, so shrinking keeps the page's data down.
    EXPECT_EQ(Count("/imageHeight 39 def"), 100u);
}

TEST_F(PainterTest, TilesOfNoSizeDrawNothing) {
    qztest::BmpSpec spec;  // one pixel at scale 1: a tile of 0 x 0 units
    spec.pixels = {RGB(1, 2, 3)};
    writeFile(u"C:\\wm\\dot.bmp", qztest::MakeBmp(spec));
    WatermarkSettingsBlock b = block_;
    b.type = kWatermarkBitmap;
    std::memcpy(b.bitmap, u"C:\\wm\\dot.bmp", 28);
    // One pixel at one percent is about 0.01 unit, which becomes 0. A tile count cannot be worked
    // out from a step of 0, so the painter must notice this and succeed without output.
    b.scale = 1;
    b.repeatWhole = 1;
    EXPECT_TRUE(PaintBlock(b));
    EXPECT_EQ(output_.Length(), 0u);
}

TEST_F(PainterTest, PlacementFollowsTheOffsets) {
    RECT r;
    EXPECT_FALSE(painter_->GetPlacementRect(&r));  // both offsets 0
    WatermarkSettingsBlock b = block_;
    b.horizontal = 254;  // one inch right: 96 units
    Use(b);
    ASSERT_TRUE(painter_->GetPlacementRect(&r));
    const SIZE text = painter_->TextExtent();
    // The border width follows the font even when no border is drawn: 48 x 0.06 = 2.88, half of it
    // 1.44, rounded to 1. The rectangle is wider than the text by that much on each side.
    const LONG g = static_cast<LONG>(painter_->BorderWidth() / 2 + 0.5);
    // Unlike Position, this rectangle is measured from the page's top left corner: the centre 400
    // plus the 96 units of the offset.
    EXPECT_EQ(r.left, 400 + 96 - text.cx / 2 - g);
    EXPECT_EQ(r.top, 300 - text.cy / 2 - g);
    EXPECT_EQ(r.right - r.left, text.cx + 2 * g);
    EXPECT_FALSE(painter_->GetPlacementRect(nullptr));
    b.repeatWhole = 1;
    // The offset is still set here, so it is the repetition alone that makes the call fail.
    Use(b);
    EXPECT_FALSE(painter_->GetPlacementRect(&r));
}

TEST_F(PainterTest, PreviewDrawsShadowAndOutlineOnlyWhenScaled) {
    HDC screen = CreateCompatibleDC(nullptr);
    HDC ref = GetDC(nullptr);
    // Made to match the screen's DC because a new memory DC holds a one-pixel monochrome bitmap,
    // and a bitmap matching that would have no colours to count.
    HBITMAP bitmap = CreateCompatibleBitmap(ref, 400, 300);
    ReleaseDC(nullptr, ref);
    HGDIOBJ old = SelectObject(screen, bitmap);
    RECT all{0, 0, 400, 300};
    FillRect(screen, &all, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
    // The painter goes first since it points at the graphics.
    painter_.reset();
    graphics_.reset();
    {
        // The inner block ends the painter, the graphics and the paint DC before the screen DC
        // they draw on is restored and deleted.
        CPaintDC paint(screen, nullptr);
        CGraphics g(paint);
        CWatermarkPainter p(&g, screen, 400, 300, 0, 0, 400, 300, 0, 0, 0, 0);
        WatermarkSettingsBlock b = block_;
        b.border = CWatermarkPainter::kBorderSquare;
        p.SetData(b);
        EXPECT_FALSE(p.DrawPreview());  // drawing scale 1
        p.SetDrawingScale(0.5f);
        ASSERT_TRUE(p.DrawPreview());
        // A COLORREF keeps blue in its high byte, so this is pure blue. The preview overwrites the
        // painter's colour, and a caller that wants the old one must set the data again.
        EXPECT_EQ(p.Data().color, 0xFF0000u);  // left at the outline's blue
        int blue = 0, grey = 0;
        for (int y = 0; y < 300; ++y)
            for (int x = 0; x < 400; ++x) {
                const COLORREF c = GetPixel(screen, x, y);
                blue += c == RGB(0, 0, 255);
                grey += c == RGB(200, 200, 200);
            }
        // Loose lower limits: they show that both passes drew something without fixing the font's
        // exact pixels.
        EXPECT_GT(blue, 50);
        EXPECT_GT(grey, 10);
    }
    // A bitmap cannot be deleted while it is selected into a DC, so the old one goes back first.
    SelectObject(screen, old);
    DeleteObject(bitmap);
    DeleteDC(screen);
}

}  // namespace
}  // namespace Qzpf
