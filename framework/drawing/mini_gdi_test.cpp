// The drawing layer: its token, the targets chosen by the DC, transforms,
// paths from GDI, bitmaps read from BMP files (good and broken), and a
// PostScript drawing rendered by Ghostscript.
#include "framework/drawing/mini_gdi.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <stdexcept>
#include <thread>

#include "framework/model/testing/fake_device_model_mgr.h"
#include "platform/base/text.h"
#include "platform/gdi/dc.h"
#include "platform/gdi/glyphs.h"
#include "testing/bmp_file.h"
#include "testing/machine_fixture.h"

namespace Qzpf {
namespace {

// Gives each test a memory DC with a white 100 x 100 bitmap selected, so a drawing can be checked
// with GetPixel and an untouched pixel reads as white. No graphics context is made here; each test
// creates its own, because the layer's started state is part of what is tested.
class DrawingLayerTest : public qztest::MachineTest {
  protected:
    void SetUp() override {
        MachineTest::SetUp();
        dc_ = CreateCompatibleDC(nullptr);
        HDC screen = GetDC(nullptr);
        // The bitmap is made to match the screen's DC, since a new memory DC holds only a
        // monochrome bitmap of one pixel and a compatible bitmap would take over its format.
        bitmap_ = CreateCompatibleBitmap(screen, 100, 100);
        ReleaseDC(nullptr, screen);
        old_ = SelectObject(dc_, bitmap_);
        RECT r{0, 0, 100, 100};
        FillRect(dc_, &r, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
    }
    void TearDown() override {
        // The old bitmap goes back first, as a bitmap must not be deleted while it is selected;
        // the DC follows, and the base fixture is torn down last.
        SelectObject(dc_, old_);
        DeleteObject(bitmap_);
        DeleteDC(dc_);
        MachineTest::TearDown();
    }
    // Writes to the same file name unless one is given, so a later call in a test replaces the
    // earlier picture. A CBitmap reads its file in Load, not in its constructor, so it has to be
    // loaded before the next write.
    std::u16string WriteBmp(const qztest::BmpSpec& spec, const char16_t* name = u"wm.bmp") {
        const std::u16string path = std::u16string(u"C:\\images\\") + name;
        writeFile(path, qztest::MakeBmp(spec));
        return path;
    }
    HDC dc_ = nullptr;
    HBITMAP bitmap_ = nullptr;
    HGDIOBJ old_ = nullptr;
};

TEST_F(DrawingLayerTest, ObjectsExistOnlyWithAGraphicsContext) {
    try {
        CSolidBrush brush(0);
        FAIL() << "made without a graphics context";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "Mini-GDI module is not started!");
    }
    {
        CPaintDC dc(dc_, nullptr);
        // The optional lets the test end the context in the middle of the scope, while the second
        // thread is still waiting.
        std::optional<CGraphics> g;
        g.emplace(dc);
        EXPECT_NO_THROW(CSolidBrush(RGB(1, 2, 3)));
        EXPECT_EQ(CGSToken::Instance().current, &dc);
        // Another thread waits for the context to end and then finds none.
        std::atomic<bool> threw = false;
        std::thread other([&] {
            try {
                CPen pen(0, 1);
            } catch (const std::runtime_error&) {
                threw = true;
            }
        });
        // The pause gives the thread time to reach the lock. If it starts late the check below
        // still holds, so a slow machine cannot make the test fail.
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        EXPECT_FALSE(threw);
        // The context has to end before the join: the other thread is blocked on the lock this
        // thread holds, and joining first would wait forever.
        g.reset();
        other.join();
        EXPECT_TRUE(threw);
    }
    // The check sits in the common base constructor, so a path is refused in the same way as a
    // brush.
    EXPECT_THROW(CPath(1), std::runtime_error);
    EXPECT_EQ(CGSToken::Instance().current, nullptr);
}

TEST_F(DrawingLayerTest, PrintDcsChooseTheirTargetByLanguage) {
    const struct {
        const char* pdl;
        bool ps, pcl;
    } cases[] = {{"PS", true, false}, {"PCL", false, true}, {"RPCS", false, false}};
    for (const auto& c : cases) {
        qztest::FakeDeviceModelMgr settings;
        settings.options["PDLKind"] = c.pdl;
        XDriverOutput output;
        // Five bytes already in the output show whether it was attached: with a target the length
        // drops to 0, and with an unknown language it stays 5.
        output.Append("stale", 5);
        CPrintDC dc(dc_, &settings, nullptr);
        dc.SetOutput(&output);
        std::unique_ptr<IXDriver> target = dc.GetDriver();
        EXPECT_EQ(dynamic_cast<CXDriverPS*>(target.get()) != nullptr, c.ps) << c.pdl;
        EXPECT_EQ(dynamic_cast<CXDriverPCL*>(target.get()) != nullptr, c.pcl) << c.pdl;
        EXPECT_EQ(output.Length(), target ? 0u : 5u) << c.pdl;
        if (!target) {
            // A context on a DC without a target still starts the layer, so brushes and paths can
            // be made and the draw calls simply return false.
            CGraphics g(dc);
            CSolidBrush brush(0);
            EXPECT_FALSE(g.FillPath(brush, CPath(1)));
            EXPECT_FALSE(g.DrawRectangle(CPen(0, 1), RECT{0, 0, 5, 5}));
        }
    }
    // Neither a language nor the option is set, so the lookup decides and no target is made.
    qztest::FakeDeviceModelMgr none;
    EXPECT_EQ(CPrintDC(dc_, &none, nullptr).GetDriver(), nullptr);
    EXPECT_NE(dynamic_cast<CXDriverDisp*>(CPaintDC(dc_, nullptr).GetDriver().get()), nullptr);
}

TEST_F(DrawingLayerTest, TransformsComposeInCallOrder) {
    CPaintDC dc(dc_, nullptr);
    CGraphics g(dc);
    ASSERT_TRUE(g.TranslateTransform(10, 0));
    ASSERT_TRUE(g.ScaleTransform(2, 3));
    // The refused call must leave the matrix as it was, which the next line checks.
    EXPECT_FALSE(g.ScaleTransform(0, 2));
    EXPECT_EQ(g.World().eM11, 2);
    // (1, 1) moves to (11, 1) and is then scaled to (22, 3). The other order would give (12, 3),
    // so this point tells the two apart.
    XPoint p[2] = {{1, 1, 0}, {0, 0, 0}};
    ASSERT_TRUE(g.TransformPoints(p, 2));
    EXPECT_EQ(p[0], (XPoint{22, 3, 0}));  // translated, then scaled
    EXPECT_EQ(p[1], (XPoint{20, 0, 0}));
    // The DC is left in GM_COMPATIBLE with its own transform.
    EXPECT_EQ(GetGraphicsMode(dc_), GM_COMPATIBLE);

    g.ResetTransform();
    // The matrix is (c, s, -s, c), so x = 10 ends up in y as 10 * s, and eM21 is -s. The tolerance
    // allows for pi being a rounded float.
    ASSERT_TRUE(g.RotateTransform(90));
    XPoint q{10, 0, 0};
    ASSERT_TRUE(g.TransformPoints(&q, 1));
    EXPECT_EQ(q, (XPoint{0, 10, 0}));
    EXPECT_NEAR(g.World().eM21, -1, 1e-6);

    // A transform that cannot be inverted maps nothing.
    ASSERT_TRUE(g.MultiplyScale(0, 1));
    XPoint r{5, 5, 0};
    EXPECT_FALSE(g.TransformPoints(&r, 1));
    EXPECT_EQ(r, (XPoint{5, 5, 0}));
}

TEST_F(DrawingLayerTest, PathsComeFromGdiAndReverse) {
    CPaintDC dc(dc_, nullptr);
    CGraphics g(dc);
    CPath path(1);
    // The right and bottom edges are exclusive in GDI, so 31 and 41 give corners at 30 and 40. The
    // outline starts at the top right and runs by way of the top left.
    ASSERT_TRUE(path.AddRectangle({10, 20, 31, 41}));
    const XPath rect = {{30, 20, kXPointMove},
                        {10, 20, kXPointLine},
                        {10, 40, kXPointLine},
                        {30, 40, kXPointLine | kXPointClose}};
    EXPECT_EQ(path.Points(), rect);
    // The former last point becomes the move-to and loses its closing flag; the former first
    // point, (30, 20), takes the line type of its neighbour.
    path.Reverse();
    EXPECT_EQ(path.Points(), (XPath{{30, 40, kXPointMove},
                                    {10, 40, kXPointLine},
                                    {10, 20, kXPointLine},
                                    {30, 20, kXPointLine}}));
    // An empty path has no first or last point to retype, so Reverse must leave it alone.
    CPath one(1);
    one.Reverse();
    EXPECT_TRUE(one.Points().empty());

    CPath ellipse(1);
    ASSERT_TRUE(ellipse.AddEllipse({0, 0, 21, 21}));
    // An ellipse is four Bezier curves: one starting point and three points for each curve, 1 + 4
    // * 3 = 13.
    EXPECT_EQ(ellipse.Points().size(), 13u);
    ellipse.Reverse();
    EXPECT_EQ(ellipse.Points().front().type, kXPointMove);
    EXPECT_EQ(ellipse.Points().back().type, kXPointBezier);

    // Outlines need a font to come from, so a missing font file is reported here rather than as a
    // path without points.
    ASSERT_FALSE(qz::GlyphFontFile().empty());
    LOGFONTW lf{};
    // A negative height asks for a character height of 30 units, without the internal leading.
    lf.lfHeight = -30;
    CFont font(lf);
    CPath text(1);
    ASSERT_TRUE(text.AddString(u"A", font, {5, 5}));
    EXPECT_GT(text.Points().size(), 3u);
    CPath boxed(1);
    int drawn = 0;
    // The default layout starts at the rectangle's top left corner, which is the origin used
    // above, so both methods must give the same points.
    ASSERT_TRUE(boxed.AddTextInRect(u"A", font, {5, 5, 90, 90}, DT_NOPREFIX, &drawn));
    EXPECT_EQ(boxed.Points(), text.Points());
    EXPECT_EQ(drawn, 1);
    CPath space(1);
    EXPECT_FALSE(space.AddString(u" ", font, {5, 5}));  // no points
    // The DC is as it was.
    EXPECT_EQ(GetBkMode(dc_), OPAQUE);
}

TEST_F(DrawingLayerTest, BrushesAndPensFillTheirRecords) {
    CPaintDC dc(dc_, nullptr);
    CGraphics g(dc);
    XBrushRecord r;
    // A solid brush reports -1 as its hatch style, so the record does not keep a style from an
    // earlier use.
    CSolidBrush(RGB(1, 2, 3)).FillRecord(&r);
    EXPECT_EQ(r.kind, 0);
    EXPECT_EQ(r.color, RGB(1, 2, 3));
    EXPECT_EQ(r.hatch, -1);
    CHatchBrush hatch(2, RGB(4, 5, 6));
    hatch.FillRecord(&r);
    EXPECT_EQ(r.kind, 1);
    EXPECT_EQ(r.hatch, 2);
    CPen pen(RGB(7, 8, 9), 4);
    pen.CreateBrush()->FillRecord(&r);
    EXPECT_EQ(r.kind, 0);
    EXPECT_EQ(r.color, RGB(7, 8, 9));
    // SetBrush replaces the pen's own colour as well as its kind, so (7, 8, 9) is gone afterwards.
    pen.SetBrush(hatch);
    pen.CreateBrush()->FillRecord(&r);
    EXPECT_EQ(r.kind, 1);
    EXPECT_EQ(r.color, RGB(4, 5, 6));
    EXPECT_EQ(r.hatch, 2);
    LOGFONTW lf{};
    // Fills all 32 places and leaves no terminator, the case the constructor has to cut.
    for (auto& ch : lf.lfFaceName) ch = u'x';
    EXPECT_EQ(CFont(lf).LogFont().lfFaceName[31], 0);
}

TEST_F(DrawingLayerTest, GdiDrawingGoesThroughTheTransform) {
    CPaintDC dc(dc_, nullptr);
    CGraphics g(dc);
    g.TranslateTransform(50, 50);
    CPath path(1);
    path.AddRectangle({0, 0, 21, 21});
    // Moved by 50, the rectangle covers 50 to 70 in both directions: (60, 60) lies inside it and
    // (10, 10) does not.
    ASSERT_TRUE(g.FillPath(CSolidBrush(RGB(0, 128, 0)), path));
    EXPECT_EQ(GetPixel(dc_, 60, 60), RGB(0, 128, 0));
    EXPECT_EQ(GetPixel(dc_, 10, 10), RGB(255, 255, 255));
    // The left edge lands on x = -40 + 50 = 10. Only the outline is stroked, so (20, 20), inside
    // the rectangle, stays white.
    ASSERT_TRUE(g.DrawRectangle(CPen(RGB(0, 0, 255), 1), {-40, -40, -20, -20}));
    EXPECT_EQ(GetPixel(dc_, 10, 15), RGB(0, 0, 255));
    EXPECT_EQ(GetPixel(dc_, 20, 20), RGB(255, 255, 255));
}

TEST_F(DrawingLayerTest, BitmapsLoadWithTheirResolutionAndChange) {
    qztest::BmpSpec spec;
    spec.width = 3;
    spec.height = 2;
    // Listed from the top row down, while the file and the copy hold the bottom row first; (10,
    // 20, 30) therefore comes first in memory.
    spec.pixels = {RGB(200, 100, 0), RGB(0, 0, 0), RGB(255, 255, 255),
                   RGB(10, 20, 30),  RGB(1, 2, 3), RGB(4, 5, 6)};
    spec.xPelsPerMeter = 0;  // read as 96 dpi
    spec.yPelsPerMeter = 11811;
    const std::u16string path = WriteBmp(spec);
    CPaintDC dc(dc_, nullptr);
    CGraphics g(dc);
    CBitmap bitmap(path);
    // Before Load there is no pixel copy to change.
    EXPECT_FALSE(bitmap.Lighten(50));
    ASSERT_TRUE(bitmap.Load());
    EXPECT_EQ(bitmap.PelsPerMeterX(), 3780);
    EXPECT_EQ(bitmap.PelsPerMeterY(), 11811);
    XImage image;
    ASSERT_TRUE(bitmap.GetBits(&image));
    EXPECT_EQ(image.header->biBitCount, 24);
    EXPECT_EQ(image.header->biHeight, 2);
    // Three pixels take 9 bytes, padded to 12, and two rows make 24. The top row therefore starts
    // at offset 12.
    EXPECT_EQ(image.pixelBytes, 24u);
    // The bottom row first, B G R.
    EXPECT_EQ(image.pixels[0], 30);
    EXPECT_EQ(image.pixels[12 + 0], 0);
    EXPECT_EQ(image.pixels[12 + 2], 200);

    ASSERT_TRUE(bitmap.Lighten(100));
    EXPECT_EQ(image.pixels[12 + 2], 200);
    // The image fetched above is still usable because Lighten writes into the same block.
    ASSERT_TRUE(bitmap.Lighten(50));
    EXPECT_EQ(image.pixels[12 + 2], 227);  // 200 + 55 * 50 / 100
    EXPECT_EQ(image.pixels[12 + 1], 177);
    EXPECT_EQ(image.pixels[11], 0);  // padding untouched
    ASSERT_TRUE(bitmap.ConvertToGray());
    // 0.3 * B + 0.6 * G + 0.1 * R in memory order: 0.3 * 127 + 0.6 * 177 + 0.1 * 227
    EXPECT_EQ(image.pixels[12], 167);
    EXPECT_EQ(image.pixels[13], 167);
    ASSERT_TRUE(bitmap.Lighten(0));
    // The offsets are all colour bytes: 17 is the blue-green-red triple of the top row's second
    // pixel ending at its red byte.
    for (int k : {0, 1, 2, 3, 12, 17}) EXPECT_EQ(image.pixels[k], 255) << k;
    // A density outside 0-100 stays within the byte range.
    ASSERT_TRUE(bitmap.Lighten(250));
    EXPECT_EQ(image.pixels[0], 255);

    ASSERT_TRUE(g.DrawImage(bitmap, {0, 0, 3, 2}));
    EXPECT_EQ(GetPixel(dc_, 0, 0), RGB(255, 255, 255));
}

TEST_F(DrawingLayerTest, ResampleShrinksByNearestPixels) {
    qztest::BmpSpec spec;
    spec.width = 4;
    spec.height = 4;
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x) spec.pixels.push_back(RGB(x * 10, y * 10, 0));
    const std::u16string path = WriteBmp(spec);
    CPaintDC dc(dc_, nullptr);
    CGraphics g(dc);
    for (double factor : {2.0, 0.0, -1.0}) {  // counts as 1
        CBitmap same(path);
        ASSERT_TRUE(same.Load());
        same.Resample(factor);
        EXPECT_EQ(same.Width(), 4);
    }
    CBitmap bitmap(path);
    ASSERT_TRUE(bitmap.Load());
    bitmap.Resample(0.5);
    EXPECT_EQ(bitmap.Width(), 2);
    EXPECT_EQ(bitmap.Height(), 2);
    // Fetched only after Resample, which replaces the block that earlier pointers would lead to.
    XImage image;
    ASSERT_TRUE(bitmap.GetBits(&image));
    EXPECT_EQ(image.header->biWidth, 2);
    // Two pixels take 6 bytes, padded to 8, and two rows make 16.
    EXPECT_EQ(image.header->biSizeImage, 16u);
    EXPECT_EQ(image.pixelBytes, 16u);
    // Target (i, j) takes source (i / 0.5 + 0.5) = 2i (truncated): stored
    // rows bottom-up, so stored row 1 is stored row 2 of the source.
    EXPECT_EQ(image.pixels[8 + 3 + 2], 20);  // x = 1 -> source column 2
    EXPECT_EQ(image.pixels[8 + 3 + 1], 10);  // stored row 2 of 4 = y 1
    CBitmap tiny(path);
    ASSERT_TRUE(tiny.Load());
    // 4 * 0.01 + 0.5 truncates to 0, and the lower limit makes it 1.
    tiny.Resample(0.01);
    EXPECT_EQ(tiny.Width(), 1);
    EXPECT_EQ(tiny.Height(), 1);
}

TEST_F(DrawingLayerTest, BrokenBitmapFilesDoNotLoad) {
    CPaintDC dc(dc_, nullptr);
    CGraphics g(dc);
    qztest::BmpSpec good;
    good.width = 2;
    good.height = 2;
    good.bitCount = 8;
    good.indices = {0, 1, 1, 0};
    // Two colours are enough for the indices used and keep the palette at 8 bytes, right behind
    // the headers at offset 54.
    good.palette = {RGB(255, 0, 0), RGB(0, 0, 255)};
    // Palette-based files with long headers load.
    for (DWORD header : {40u, 108u, 124u}) {
        good.headerSize = header;
        CBitmap bitmap(WriteBmp(good));
        EXPECT_TRUE(bitmap.Load()) << header;
    }
    good.headerSize = 40;

    // The broken files are made by changing single bytes of this one. The info header starts at
    // offset 14, so the width is at 18, the bit count at 28 and the colour count at 46.
    std::string text = qztest::MakeBmp(good);
    struct Case {
        const char* name;
        std::string bytes;
    };
    std::vector<Case> cases;
    cases.push_back({"empty", ""});
    cases.push_back({"not BM", "XY" + text.substr(2)});
    // 30 bytes hold the 14-byte file header and only 16 of the 40 that follow.
    cases.push_back({"short header", text.substr(0, 30)});
    std::string zeroBits = text;
    zeroBits[28] = 0;
    cases.push_back({"0 bits", zeroBits});
    std::string manyColours = text;
    manyColours[46] = '\xFF';  // biClrUsed 0xFFFF: more than 8 bits can index
    manyColours[47] = '\xFF';
    // The count is cut to 256 colours, which need 1024 bytes, but the file ends after 8, so
    // reading the palette fails.
    cases.push_back({"colours past the file", manyColours.substr(0, 54 + 4 * 2)});
    std::string huge = text;
    huge[18] = '\xFF';  // width 0x7FFFFFFF
    huge[19] = '\xFF';
    huge[20] = '\xFF';
    huge[21] = '\x7F';
    // One row would take over 6 billion bytes, so the size limit refuses the file before its
    // pixels are read.
    cases.push_back({"huge", huge});
    std::string zeroWidth = text;
    // The width is 2, so clearing the lowest byte makes it 0.
    zeroWidth[18] = 0;
    cases.push_back({"0 wide", zeroWidth});
    for (const Case& c : cases) {
        writeFile(u"C:\\images\\broken.bmp", c.bytes);
        CBitmap bitmap(u"C:\\images\\broken.bmp");
        EXPECT_FALSE(bitmap.Load()) << c.name;
        // After a failed load GetBits gives nothing, and DrawImage fails because it depends on
        // GetBits.
        XImage image;
        EXPECT_FALSE(bitmap.GetBits(&image)) << c.name;
        EXPECT_FALSE(g.DrawImage(bitmap, {0, 0, 2, 2})) << c.name;
    }
    CBitmap bitmap(u"C:\\images\\missing.bmp");
    EXPECT_FALSE(bitmap.Load());
}

TEST_F(DrawingLayerTest, PostScriptDrawingRendersInGhostscript) {
    if (std::system("gs --version > /dev/null 2>&1") != 0) GTEST_SKIP() << "no Ghostscript";
    qztest::FakeDeviceModelMgr settings;
    settings.options["PDLKind"] = "PS";
    DEVMODEW devmode{};
    // At 72 dots per inch one device unit is one PostScript point, so the coordinates below can be
    // compared directly with the rendered pixels.
    devmode.dmPrintQuality = 72;
    XDriverOutput output;
    CPrintDC dc(dc_, &settings, &devmode);
    dc.SetOutput(&output);
    {
        CGraphics g(dc);
        EXPECT_EQ(g.Resolution().x, 72);
        CPath path(1);
        path.AddRectangle({10, 10, 41, 41});
        ASSERT_TRUE(g.FillPath(CSolidBrush(RGB(255, 0, 0)), path));
        qztest::BmpSpec spec;
        spec.width = 2;
        spec.height = 1;
        // Blue on the left and green on the right show a horizontal swap, if there is one.
        spec.pixels = {RGB(0, 0, 255), RGB(0, 255, 0)};
        CBitmap bitmap(WriteBmp(spec));
        ASSERT_TRUE(bitmap.Load());
        // The image program flips its rows: placed with its top below its bottom in PostScript's
        // upward y, as the watermark painter's transform gives it.
        ASSERT_TRUE(g.DrawImage(bitmap, {60, 70, 80, 60}));
    }
    const std::filesystem::path ps = root() / "page.ps";
    const std::filesystem::path ppm = root() / "page.ppm";
    {
        std::ofstream out(ps, std::ios::binary);
        // The drawing is wrapped in a header and a showpage, which makes Ghostscript write the
        // page to the image file.
        out << "%!PS\n" << output.Data() << "\nshowpage\n";
    }
    // At 72 dpi a page of 100 points gives 100 pixels a side, one for each point.
    const std::string command =
        "gs -q -dSAFER -dBATCH -dNOPAUSE -sDEVICE=ppmraw -r72 "
        "-dDEVICEWIDTHPOINTS=100 -dDEVICEHEIGHTPOINTS=100 -sOutputFile=" +
        ppm.string() + " " + ps.string() + " > /dev/null 2>&1";
    ASSERT_EQ(std::system(command.c_str()), 0) << output.Data();
    std::ifstream in(ppm, std::ios::binary);
    // "P6", width, height and the largest value, with comment lines between.
    auto next = [&in] {
        std::string token;
        while (in >> token && token[0] == '#') std::getline(in, token);
        return token;
    };
    const std::string magic = next();
    const int w = std::atoi(next().c_str()), h = std::atoi(next().c_str());
    next();
    // A single whitespace byte separates the header from the pixel data; left unread, it would
    // shift each colour by one byte.
    in.get();
    ASSERT_EQ(magic, "P6");
    ASSERT_EQ(w, 100);
    std::vector<unsigned char> pixels(static_cast<size_t>(w) * h * 3);
    in.read(reinterpret_cast<char*>(pixels.data()), static_cast<std::streamsize>(pixels.size()));
    // PostScript's y grows upwards: device row = 99 - y.
    auto at = [&](int x, int y) {
        const unsigned char* p = pixels.data() + (static_cast<size_t>(99 - y) * w + x) * 3;
        return RGB(p[0], p[1], p[2]);
    };
    // (25, 25) is inside the red rectangle and (50, 25) to its right. The picture spans x from 60
    // to 80, so 64 falls in its left pixel and 76 in its right one.
    EXPECT_EQ(at(25, 25), RGB(255, 0, 0));
    EXPECT_EQ(at(50, 25), RGB(255, 255, 255));
    EXPECT_EQ(at(64, 65), RGB(0, 0, 255));
    EXPECT_EQ(at(76, 65), RGB(0, 255, 0));
}

}  // namespace
}  // namespace Qzpf
