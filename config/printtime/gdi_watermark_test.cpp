/*
 * Checks the print-time watermark in two layers. The first calls the layout, border, offset,
 * colour and font calculations directly and compares the results with numbers worked out by hand.
 * The second runs whole drawings through a job onto a memory DC whose GDI calls are recorded, then
 * reads the calls back as text lines. Canvas owns the DC and its recording, TextJob joins it to a
 * fake model and a fake watermark source, and Only picks the lines of one call. The drawing checks
 * therefore look at which calls were made, how often and with what arguments; no pixels are
 * compared.
 */
#include "config/printtime/gdi_watermark.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "config/watermarks/testing/fake_watermark_source.h"
#include "framework/model/testing/fake_device_model_mgr.h"
#include "platform/gdi/dc_record.h"
#include "testing/bmp_file.h"
#include "testing/temp_dir.h"

namespace gdi_watermark_test {

using Qzpf::CGdiWatermarkDrawer;
using Qzpf::CGdiWatermarkJob;
using Qzpf::PagePlaceRecord;
using Qzpf::WatermarkLayout;

// The three draw flags stay 0. The drawing tests still expect output from such a record, so Draw
// must not depend on them.
PagePlaceRecord Record(float pageW, float pageH, float sheetW, float sheetH) {
    PagePlaceRecord r{};
    r.page[2] = pageW;
    r.page[3] = pageH;
    r.sheet[0] = sheetW;  // extents only: the corners may come in any order
    r.sheet[2] = 0;
    r.sheet[3] = sheetH;
    return r;
}

// Lines of one kind from a DC's record.
std::vector<std::string> Only(const std::vector<std::string>& lines, const std::string& prefix) {
    std::vector<std::string> out;
    // A search from the end that may begin no later than position 0 can match just at the start of
    // the line, so this is a prefix test.
    for (const std::string& l : lines)
        if (l.rfind(prefix, 0) == 0) out.push_back(l);
    return out;
}

// Owns a memory DC and its recording for one test. It must not be copied, because the destructor
// deletes the DC. Taking the lines is expected to empty the record: the bitmap test draws several
// times on one canvas and expects no bitmap call after an earlier drawing made one.
struct Canvas {
    Canvas() {
        dc = CreateCompatibleDC(nullptr);
        qz::StartDcRecording(dc);
    }
    // Recording ends while the DC handle is still valid; the DC goes last.
    ~Canvas() {
        qz::StopDcRecording(dc);
        DeleteDC(dc);
    }
    std::vector<std::string> Lines() { return qz::TakeDcRecordLines(dc); }
    HDC dc;
};

// Angles fold into 0 to 90 degrees before the box is measured: 135 becomes 180 - 135 = 45, 225
// becomes 225 - 180 = 45 and 300 becomes 360 - 300 = 60. The quadrant lost by folding survives in
// the reference point.
TEST(GdiWatermarkLayout, FoldsTheAngleAndTilesByTheRotatedBox) {
    qztest::FakeDeviceModelMgr model;
    CGdiWatermarkDrawer drawer(&model, nullptr, 0, true);
    const float w = 200, h = 50;
    struct Case {
        LONG angle;
        float folded;  // degrees
        int corner;    // reference point rule: 0 up to 90, 1 to 180, 2 to 270, 3 above
    };
    // At 45 degrees the 200 x 50 item has a box of about 176.8 x 176.8, so 1000 x 700 takes 6
    // columns and 4 rows, 24 copies. At 0 degrees the box is the item itself: 5 columns and 14
    // rows, 70 copies.
    for (const Case c : {Case{45, 45, 0}, {135, 45, 1}, {225, 45, 2}, {300, 60, 3}, {0, 0, 0}}) {
        WatermarkLayout l;
        const DWORD count = drawer.ComputeLayout({1000, 700}, {w, h}, c.angle, 0, 0, l);
        const float phi = c.folded / 180 * 3.1415925f;
        const float s = std::sin(phi), co = std::cos(phi);
        const float m = w * co + h * s, lh = w * s + h * co;
        EXPECT_FLOAT_EQ(l.dx, m) << c.angle;
        EXPECT_FLOAT_EQ(l.dy, lh) << c.angle;
        const int columns = static_cast<int>(std::ceil(1000 / m));
        const int rows = static_cast<int>(std::ceil(700 / lh));
        EXPECT_EQ(l.columns, columns) << c.angle;
        EXPECT_EQ(count, static_cast<DWORD>(columns * rows)) << c.angle;
        // Where the item's own top left corner falls inside the rotated box as the item turns
        // counterclockwise: on the left edge up to 90 degrees, then the bottom, the right and the
        // top edge. At 45 degrees it is (0, 141.4), at 135 degrees (141.4, 176.8).
        const float expected[4][2] = {{0, w * s}, {w * co, lh}, {m, h * co}, {h * s, 0}};
        EXPECT_FLOAT_EQ(l.x0, expected[c.corner][0]) << c.angle;
        EXPECT_FLOAT_EQ(l.y0, expected[c.corner][1]) << c.angle;
    }
    // A circle keeps its square box at every angle.
    for (LONG angle : {0, 30, 90, 200}) {
        // If the box were rotated like a rectangle's, 120 x 120 would grow to about 164 x 164 at
        // 30 degrees and spread the copies apart.
        WatermarkLayout l;
        drawer.ComputeLayout({1000, 700}, {120, 120}, angle, Qzpf::kBorderCircle, 0, l);
        EXPECT_FLOAT_EQ(l.dx, 120) << angle;
        EXPECT_FLOAT_EQ(l.dy, 120) << angle;
    }
    // Centre with no offset: the box centred in the area.
    WatermarkLayout centre;
    EXPECT_EQ(drawer.ComputeLayout({1000, 700}, {200, 50}, 0, 0, Qzpf::kPositionCenter, centre),
              1u);
    // (1000 - 200) / 2 = 400 across and (700 - 50) / 2 = 325 down. A single placement counts as
    // one copy but leaves columns at 0.
    EXPECT_FLOAT_EQ(centre.x0, 400);
    EXPECT_FLOAT_EQ(centre.y0, 325);
    EXPECT_EQ(centre.columns, 0);
}

// A rectangle border is the box's corners inset by half the pen; a circle
// is the ellipse's box, inset the same way, around the copy's centre.
TEST(GdiWatermarkLayout, BorderShapesAreInsetByHalfThePen) {
    WatermarkLayout single;  // angle 0, copy 0 at (100, 40)
    single.x0 = 100;
    single.y0 = 40;
    POINT p[4] = {};
    // Half of the 6 pixel pen is 3, so the corners run from 100 + 3 = 103 to 100 + 240 - 3 = 337
    // across, and from 40 + 3 = 43 to 40 + 60 - 3 = 97 down. The stroke then stays inside the 240
    // x 60 box.
    CGdiWatermarkDrawer::GetBorderShape(single, Qzpf::kBorderRectangle, {240, 60}, 6, 0, p);
    const POINT corners[4] = {{103, 43}, {337, 43}, {337, 97}, {103, 97}};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(p[i].x, corners[i].x) << i;
        EXPECT_EQ(p[i].y, corners[i].y) << i;
    }
    // A circle fills just two points, the corners of the ellipse's box: 100 + 200 - 3 = 297 and 40
    // + 200 - 3 = 237 for the far one.
    CGdiWatermarkDrawer::GetBorderShape(single, Qzpf::kBorderCircle, {200, 200}, 6, 0, p);
    EXPECT_EQ(p[0].x, 103);
    EXPECT_EQ(p[0].y, 43);
    EXPECT_EQ(p[1].x, 297);
    EXPECT_EQ(p[1].y, 237);
}

// Sizes that cannot be tiled must come back as a count of 0. NaN and infinity are included because
// a division by the item size would carry them into the column count. The last case needs 100000
// columns, more than the WORD that holds them can take and more than the copy limit.
TEST(GdiWatermarkLayout, EmptyItemsAndAreasAndTooManyCopiesGiveNoCopies) {
    qztest::FakeDeviceModelMgr model;
    CGdiWatermarkDrawer drawer(&model, nullptr, 0, true);
    const float nan = std::nanf("");
    struct Case {
        const char* what;
        Qzpf::SizeF area, item;
    };
    for (const Case& c :
         {Case{"empty text", {1000, 700}, {0, 0}}, Case{"zero height", {1000, 700}, {100, 0}},
          Case{"NaN area", {nan, 700}, {100, 10}},
          Case{"infinite area", {INFINITY, 700}, {100, 10}},
          Case{"negative item", {1000, 700}, {-100, 10}},
          Case{"a million copies", {100000, 100000}, {1, 1}}}) {
        WatermarkLayout l;
        EXPECT_EQ(drawer.ComputeLayout(c.area, c.item, 0, 0, 0, l), 0u) << c.what;
    }
    WatermarkLayout l;
    // The 7s are a marker: an index past the end must return false and leave the output alone.
    // Index 69 is the last of the 70 copies, 9 steps of 100 across and 6 down.
    Qzpf::PointF p{7, 7};
    drawer.ComputeLayout({1000, 700}, {100, 100}, 0, 0, 0, l);
    EXPECT_FALSE(CGdiWatermarkDrawer::GetCopyOrigin(l, {}, 70, p));  // 10 x 7 copies
    EXPECT_FLOAT_EQ(p.x, 7);
    EXPECT_TRUE(CGdiWatermarkDrawer::GetCopyOrigin(l, {}, 69, p));
    EXPECT_FLOAT_EQ(p.x, 900);
    EXPECT_FLOAT_EQ(p.y, 600);
}

TEST(GdiWatermarkLayout, TheUserOffsetScalesByTheImageableAreaAndNeverDividesByZero) {
    qztest::FakeDeviceModelMgr model;
    model.options = {{"PaperSize", "A4"},
                     {"Orientation", "Portrait"},
                     {"wmHorizontal", "100"},
                     {"wmVertical", "50"}};
    // Reference width = 210000 - 2 x 0, height = 297000 - 2 x 0 (micrometres).
    model.optionAttributes[{"PaperSize", "A4", "ImageableArea"}] = {"297000", "0", "210000", "0"};
    DEVMODEW dm{};
    CGdiWatermarkDrawer drawer(&model, &dm, sizeof dm, false);
    Qzpf::PointF offset;
    // The settings count tenths of a millimetre: 100 is 10 mm, and 10 / 210 x 2100 = 100 pixels;
    // 50 is 5 mm, and 5 / 297 x 2970 = 50 pixels.
    ASSERT_TRUE(drawer.GetUserOffset({2100, 2970}, offset));
    EXPECT_FLOAT_EQ(offset.x, 100);  // 10 mm on a 210 mm wide area of 2100 pixels
    EXPECT_FLOAT_EQ(offset.y, 50);
    model.options["Orientation"] = "Landscape";
    // Landscape must swap the reference sides: 10 / 297 x 2970 = 100. With the portrait width the
    // result would be about 141.
    ASSERT_TRUE(drawer.GetUserOffset({2970, 2100}, offset));
    EXPECT_FLOAT_EQ(offset.x, 100);
    model.optionAttributes[{"PaperSize", "A4", "ImageableArea"}] = {"0", "0", "0", "0"};
    // A reference side of 0 is reported as failure instead of being divided by.
    EXPECT_FALSE(drawer.GetUserOffset({2100, 2970}, offset));
    // Switched off for the header and footer.
    CGdiWatermarkDrawer off(&model, &dm, sizeof dm, true);
    // The zero area is still set here, so success shows that a drawer without user offset does not
    // need the paper size at all.
    EXPECT_TRUE(off.GetUserOffset({2100, 2970}, offset));
    EXPECT_FLOAT_EQ(offset.x, 0);
}

// The colour moves toward white as the density falls. At 50 a channel of 0 becomes 0 + 255 x 50 /
// 100 = 127.5, cut to 127, while a channel of 255 stays.
TEST(GdiWatermarkJob, ColourPenAndFontFollowTheSettings) {
    struct Colour {
        int density;
        COLORREF expected;
    };
    for (const Colour c :
         {Colour{100, RGB(255, 0, 0)}, {0, RGB(255, 255, 255)}, {50, RGB(255, 127, 127)}})
        EXPECT_EQ(CGdiWatermarkJob::LightenColor(RGB(255, 0, 0), c.density), c.expected)
            << c.density;
    LOGFONTW heavy{};
    heavy.lfHeight = -100;
    heavy.lfWeight = 700;
    // The height is the same in both checks, so the step from 7 to 6 comes from the weight alone.
    EXPECT_EQ(CGdiWatermarkDrawer::BorderPenWidth(heavy), 7);
    heavy.lfWeight = 400;
    EXPECT_EQ(CGdiWatermarkDrawer::BorderPenWidth(heavy), 6);

    qztest::FakeDeviceModelMgr model;
    model.options["wmAngle"] = "30";
    // Null for the devmode and the DC is enough, as the font, position and border readers called
    // below take what they need from the model and their arguments.
    CGdiWatermarkJob job(&model, nullptr, 0, nullptr);
    LOGFONTW font{};
    LOGFONTW blockFont{};
    blockFont.lfHeight = 36;
    blockFont.lfWidth = 12;
    blockFont.lfEscapement = 7;
    // Points become device pixels: 36 x 600 / 72 = 300 and 12 x 600 / 72 = 100, both stored
    // negative. The angle of 30 degrees becomes 300 tenths and replaces the 7 from the settings
    // block.
    job.BuildLogFont(600, blockFont, font);
    EXPECT_EQ(font.lfHeight, -300);
    EXPECT_EQ(font.lfWidth, -100);
    EXPECT_EQ(font.lfEscapement, 300);
    EXPECT_EQ(font.lfOrientation, 300);
    struct Position {
        const char* option;
        WORD code;
    };
    for (const Position p : {Position{"LeftTop", 0x0101},
                             {"Center", 0x0202},
                             {"RightBottom", 0x0303},
                             {"Middle", 0}}) {
        model.options["wmPosition"] = p.option;
        EXPECT_EQ(job.GetPositionCode(), p.code) << p.option;
    }
    for (const auto& [option, kind] :
         std::vector<std::pair<std::string, DWORD>>{{"Off", 0}, {"Circle", 2}, {"Square", 1}}) {
        model.options["wmBorder"] = option;
        EXPECT_EQ(job.GetBorderKind(), kind) << option;
    }
}

// A centred text watermark at 600 dpi with its own model, devmode and canvas. Draw builds the
// source and the job anew at each call, so a test can change the options or the block between two
// drawings.
struct TextJob {
    TextJob() {
        model.options = {{"WatermarkOptions", "Transparency"},
                         {"wmAngle", "0"},
                         {"wmBorder", "Off"},
                         {"wmPosition", "Center"}};
        dm.dmPrintQuality = 600;
        block = qztest::TextWatermark(u"DRAFT");
        block.font.lfHeight = 12;
    }
    std::vector<std::string> Draw(PagePlaceRecord record, bool* ok = nullptr) {
        qztest::FakeWatermarkSource source(block);
        CGdiWatermarkJob job(&model, &dm, sizeof dm, canvas.dc, &source);
        const bool drawn = job.Draw(record);
        if (ok) *ok = drawn;
        return canvas.Lines();
    }
    qztest::FakeDeviceModelMgr model;
    DEVMODEW dm{};
    Qzpf::WatermarkSettingsBlock block{};
    Canvas canvas;
};

TEST(GdiWatermarkJob, ASinglePlacementDrawsOnceWithoutOffsets) {
    for (const char* position : {"Center", "LeftTop", "Nowhere"}) {
        TextJob t;
        t.model.options["wmPosition"] = position;
        bool ok = false;
        const std::vector<std::string> lines = t.Draw(Record(4000, 6000, 5000, 7000), &ok);
        EXPECT_TRUE(ok) << position;
        EXPECT_EQ(Only(lines, "TextOutW").size(), 1u) << position;
        EXPECT_TRUE(Only(lines, "ExtEscape").empty()) << position;
        // The drawing must be bracketed by a save and a restore, so that the application's DC gets
        // its own font, colours and modes back.
        EXPECT_EQ(lines.front(), "SaveDC 1");
        EXPECT_EQ(lines.back(), "RestoreDC -1");
    }
    // "Nowhere" is drawn where "Center" is.
    TextJob centre, nowhere;
    nowhere.model.options["wmPosition"] = "Nowhere";
    EXPECT_EQ(Only(centre.Draw(Record(4000, 6000, 5000, 7000)), "TextOutW"),
              Only(nowhere.Draw(Record(4000, 6000, 5000, 7000)), "TextOutW"));
}

// The job's own settings (no test source): a place outside the nine reads as
// the centre, so the page is drawn once where "Center" draws it, as the
// PostScript core's page code draws it.
class SettingsModel : public qztest::FakeDeviceModelMgr {
  public:
    // Supplies the one setting that is read as bytes, a 12 point font. Other features and buffers
    // too small for a LOGFONTW fail, and on success the size is set to the bytes written.
    HRESULT GetFeatureValue(const std::string& feature, BYTE* buffer, DWORD* size) override {
        if (feature != "wmLogfont" || *size < sizeof(LOGFONTW)) return E_FAIL;
        LOGFONTW font{};
        font.lfHeight = 12;
        std::memcpy(buffer, &font, sizeof font);
        *size = sizeof font;
        return S_OK;
    }
};

TEST(GdiWatermarkJob, TheJobsOwnPositionOutsideTheNineIsDrawnOnceWhereTheCentreIs) {
    auto draw = [](const char* place) {
        SettingsModel model;
        model.options = {{"wmName", "Draft"},
                         {"wmType", "Text"},
                         {"wmText", "DRAFT"},
                         {"wmBitmap", ""},
                         {"wmColor", "255"},
                         {"wmAngle", "0"},
                         {"wmScale", "100"},
                         {"wmDensity", "100"},
                         {"wmPosition", place},
                         {"wmHorizontal", "0"},
                         {"wmVertical", "0"},
                         {"wmBorder", "Off"},
                         {"wmRepeatOnWholePage", "Off"},
                         {"WatermarkOptions", "Foreground"}};
        DEVMODEW dm{};
        dm.dmPrintQuality = 600;
        Canvas canvas;
        // No source is passed, so the job must read its watermark from the model options above.
        CGdiWatermarkJob job(&model, &dm, sizeof dm, canvas.dc);
        EXPECT_TRUE(job.Draw(Record(4000, 6000, 5000, 7000))) << place;
        return canvas.Lines();
    };
    const std::vector<std::string> centre = draw("Center"), elsewhere = draw("Elsewhere");
    ASSERT_EQ(Only(elsewhere, "TextOutW").size(), 1u);
    EXPECT_TRUE(Only(elsewhere, "ExtEscape").empty());
    EXPECT_EQ(Only(elsewhere, "TextOutW"), Only(centre, "TextOutW"));
}

// The page is 100 x 100 and the sheet 3000 x 2000, which tells copies tiled over the sheet from
// copies tiled over the page.
TEST(GdiWatermarkJob, RepetitionSendsEachCopysOffsetAndDrawsAtTheFirstPlace) {
    TextJob t;
    t.block.repeatWhole = 1;
    t.model.options["wmBorder"] = "Square";
    const std::vector<std::string> lines = t.Draw(Record(100, 100, 3000, 2000));
    const std::vector<std::string> escapes = Only(lines, "ExtEscape");
    const std::vector<std::string> texts = Only(lines, "TextOutW");
    ASSERT_GT(texts.size(), 4u);
    // Each text has its own escape before it. Text copies go on although the escape fails on a
    // memory DC, whereas the bitmap test expects the first failure to stop the run.
    EXPECT_EQ(escapes.size(), texts.size());
    EXPECT_EQ(Only(lines, "Polygon").size(), texts.size());
    for (const std::string& text : texts) EXPECT_EQ(text, texts.front());
    // 20484 is 0x5004. The eight input bytes are the offset of copy 0, zero in both directions.
    EXPECT_EQ(escapes.front(), "ExtEscape 20484 8 0 [00 00 00 00 00 00 00 00]");
    // The font as drawn: 12 points at 600 dpi.
    EXPECT_EQ(Only(lines, "SelectObject font").front().rfind("SelectObject font h=-100 ", 0), 0u);
    // One colour call serves all copies; 255 is pure red, because red is the low byte of a
    // COLORREF.
    EXPECT_EQ(Only(lines, "SetTextColor"), std::vector<std::string>{"SetTextColor 255"});

    // A circle border: an ellipse around each copy, no polygon.
    TextJob circle;
    circle.block.repeatWhole = 1;
    circle.model.options["wmBorder"] = "Circle";
    const std::vector<std::string> rings = circle.Draw(Record(100, 100, 3000, 2000));
    EXPECT_EQ(Only(rings, "Ellipse").size(), Only(rings, "TextOutW").size());
    EXPECT_TRUE(Only(rings, "Polygon").empty());
}

// A setting or source that cannot be read must make Draw return false, so the caller can tell it
// from a job with nothing to draw.
TEST(GdiWatermarkJob, UnreadableSettingsFailTheDrawing) {
    TextJob t;
    t.model.options.erase("WatermarkOptions");
    bool ok = true;
    t.Draw(Record(100, 100, 100, 100), &ok);
    EXPECT_FALSE(ok);
    TextJob unreadable;
    qztest::FakeWatermarkSource source;
    source.SetUnreadable();
    CGdiWatermarkJob job(&unreadable.model, &unreadable.dm, sizeof unreadable.dm,
                         unreadable.canvas.dc, &source);
    EXPECT_FALSE(job.Draw(Record(100, 100, 100, 100)));
    // Too many copies: refused, nothing drawn.
    TextJob tiny;
    tiny.block.repeatWhole = 1;
    // Cuts the text to its first letter. At 1 point and 600 dpi the font is about 8 pixels high,
    // so nine million pixels of sheet would need around a million rows, far above the limit of
    // 65535 copies.
    tiny.block.text[1] = 0;
    tiny.block.font.lfHeight = 1;
    bool drawn = true;
    const std::vector<std::string> lines = tiny.Draw(Record(1, 1, 9.0e6f, 9.0e6f), &drawn);
    EXPECT_FALSE(drawn);
    EXPECT_TRUE(Only(lines, "TextOutW").empty());
}

TEST(GdiWatermarkJob, ABitmapIsScaledByItsResolutionAndTheSetting) {
    qztest::TempDir dir;
    qztest::BmpSpec spec;
    spec.width = 100;
    spec.height = 50;
    spec.bitCount = 24;
    spec.pixels.assign(5000, RGB(0, 0, 0));
    const std::filesystem::path path = dir.write("mark.bmp", qztest::MakeBmp(spec));
    TextJob t;
    t.block.type = Qzpf::kWatermarkBitmap;
    t.model.options["wmBitmap"] = path.string();
    t.model.options["wmScale"] = "100";
    t.model.options["ColorMode"] = "Color";
    t.model.options["WatermarkOptions"] = "None";
    t.model.options["wmPosition"] = "LeftTop";
    // The fractions are cut, not rounded, in the recorded size of 624 x 312. The last number,
    // 13369376, is 0xCC0020, the SRCCOPY raster operation.
    std::vector<std::string> draws = Only(t.Draw(Record(4000, 6000, 5000, 7000)), "StretchDIBits");
    // 10 / 3780 x 100 x 100 x 600 / 25.4 = 624.9 and 312.5.
    EXPECT_EQ(draws, std::vector<std::string>{"StretchDIBits 0 0 624 312 0 0 100 50 13369376"});
    t.model.options["WatermarkOptions"] = "Transparency";
    t.block.repeatWhole = 1;
    // 1248 / 624.9 = 1.997 and 313 / 312.5 = 1.002 both round up to 2.
    const std::vector<std::string> lines = t.Draw(Record(4000, 6000, 1248, 313));
    draws = Only(lines, "StretchDIBits");
    // 2 columns x 2 rows; the escapes of a memory DC fail, so the first stops it.
    EXPECT_TRUE(draws.empty());
    EXPECT_EQ(Only(lines, "ExtEscape").size(), 1u);
    // A missing file is skipped without error; an empty path draws nothing.
    t.model.options["wmBitmap"] = (dir.path() / "none.bmp").string();
    bool ok = false;
    EXPECT_TRUE(Only(t.Draw(Record(1, 1, 1, 1), &ok), "StretchDIBits").empty());
    EXPECT_TRUE(ok);
    // Unlike a missing file, a missing colour mode is an error, even though the bitmap path is
    // good again.
    t.model.options.erase("ColorMode");
    t.model.options["wmBitmap"] = path.string();
    t.Draw(Record(1, 1, 1, 1), &ok);
    EXPECT_FALSE(ok);
}

}  // namespace gdi_watermark_test
