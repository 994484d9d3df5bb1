// The watermark preview's geometry and dragging: the sheet in the control,
// the draggable area, the offsets a drop point gives for each anchor (zero
// sizes included), the shown text per unit; and a drag in the sample's
// watermark dialog through its mouse messages.
#include "config/watermarks/watermark_preview.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "config/watermarks/testing/watermark_dialog_fixture.h"
#include "config/watermarks/watermark_edit_controls.h"
#include "config/watermarks/watermark_edit_dialog.h"
#include "framework/model/testing/fake_device_model_mgr.h"
#include "platform/base/text.h"
#include "platform/com/combase.h"
#include "platform/user/messages.h"
#include "platform/user/user_driver.h"
#include "platform/user/user_seams.h"
#include "platform/user/window.h"

namespace qztest {
namespace {

// Compares field by field, so a failure names the side that differs. The last two fields are width
// and height in some callers and right and bottom edges in others; both arguments must use the
// same convention.
void ExpectRect(const RECT& got, const RECT& want) {
    EXPECT_EQ(got.left, want.left);
    EXPECT_EQ(got.top, want.top);
    EXPECT_EQ(got.right, want.right);
    EXPECT_EQ(got.bottom, want.bottom);
}

// The sheet keeps 5 pixels clear on each side, keeps the paper's proportions, cuts fractions off
// and is then centred. A4 portrait in 200 x 150: height 150 - 10 = 140, width 140 * 210 / 297 =
// 98, left (200 - 98) / 2 = 51.
TEST(WatermarkPreviewGeometry, SheetInTheClientArea) {
    struct Case {
        const char* about;
        // The client area is in pixels, the paper in microns; only the ratio of the paper's sides
        // affects the sheet.
        LONG cw, ch, width, length;
        bool landscape;
        bool ok;
        RECT sheet;  // x, y, width, height
    };
    // The rows reach both limits: in 60 x 150 the width of 50 decides, giving a height of 50 * 297
    // / 210 = 70. In the last row 190 / 297 of a pixel is cut to 0, which counts as failure, while
    // 1.98 pixels in the row before is cut to 1 and passes.
    const std::vector<Case> cases = {
        {"A4 portrait in 200 x 150", 200, 150, 210000, 297000, false, true, {51, 5, 98, 140}},
        {"A4 landscape in 200 x 150", 200, 150, 210000, 297000, true, true, {5, 8, 190, 134}},
        {"A4 portrait, narrow area", 60, 150, 210000, 297000, false, true, {5, 40, 50, 70}},
        {"A4 landscape, low area", 200, 60, 210000, 297000, true, true, {65, 5, 70, 50}},
        {"no paper width", 200, 150, 0, 297000, false, false, {0, 0, 0, 0}},
        {"no paper length", 200, 150, 210000, 0, true, false, {0, 0, 0, 0}},
        {"negative paper", 200, 150, -210000, 297000, false, false, {0, 0, 0, 0}},
        {"an area within its frame", 10, 150, 210000, 297000, false, false, {0, 0, 0, 0}},
        {"no area", 0, 0, 210000, 297000, false, false, {0, 0, 0, 0}},
        {"a sheet thinner than a pixel", 11, 600, 1000, 297000, false, true, {5, 5, 1, 590}},
        {"a sheet that rounds to nothing", 200, 12, 1000, 297000, true, false, {0, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.about);
        // Starts at -1 so that the rows that fail also prove the function sets the rectangle to
        // zeros instead of leaving it alone.
        RECT sheet{-1, -1, -1, -1};
        EXPECT_EQ(Qzpf::WmSheetRect(c.cw, c.ch, c.width, c.length, c.landscape, sheet), c.ok);
        ExpectRect(sheet, c.sheet);
    }
}

// Outside PostScript the area is the paper less the origin on both sides; in PostScript it comes
// from the four imageable values alone.
TEST(WatermarkPreviewGeometry, PrintableAreaOfAPaperSize) {
    struct Case {
        const char* about;
        std::vector<std::string> dimension, imageable, origin;
        const char* pdl;
        const char* paper;
        bool ok;
        RECT area;
    };
    // An origin counts in 1/1200 inch: 12 dots are 12 * 25400 / 1200 = 254 microns, taken off the
    // near and the far edge. The PostScript values arrive as bottom, top, right, left. In the last
    // row width and origin are both held to 1000000000, so the right edge becomes 1000000000 -
    // 1000000000 = 0.
    const std::vector<Case> cases = {
        {"an origin of 12 dots (1/1200 in) each way",
         {"210000", "297000"},
         {},
         {"(12,24)"},
         "PCL",
         "A4",
         true,
         {254, 508, 210000 - 254, 297000 - 508}},
        {"the origin split into two values",
         {"210000", "297000"},
         {},
         {"(12,", "12)"},
         "PCL",
         "A4",
         true,
         {254, 254, 209746, 296746}},
        {"no origin: to the edges",
         {"210000", "297000"},
         {},
         {},
         "PCL",
         "A4",
         true,
         {0, 0, 210000, 297000}},
        {"an origin without its parts",
         {"210000", "297000"},
         {},
         {")12,12("},
         "PCL",
         "A4",
         true,
         {0, 0, 210000, 297000}},
        {"a custom form takes the custom origins",
         {"100000", "150000"},
         {},
         {"(99,99)"},
         "PCL",
         "QZC_1",
         true,
         {42 * 254 / 12, 42 * 254 / 12, 100000 - 889, 150000 - 889}},
        {"PostScript: the imageable area turned",
         {"210000", "297000"},
         {"290000", "5000", "205000", "4000"},
         {},
         "PS",
         "A4",
         true,
         {4000, 5000, 205000, 290000}},
        {"PostScript without an imageable area",
         {"210000", "297000"},
         {"1", "2"},
         {},
         "PS",
         "A4",
         false,
         {}},
        {"no paper dimension", {"210000"}, {}, {}, "PCL", "A4", false, {}},
        {"values beyond a kilometre are bounded",
         {"99999999999", "297000"},
         {},
         {"(99999999999,0)"},
         "PCL",
         "A4",
         true,
         {1000000000, 0, 0, 297000}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.about);
        qztest::FakeDeviceModelMgr model;
        model.optionLists["PaperSize"] = {c.paper};
        model.optionAttributes[{"PaperSize", c.paper, "PaperDimension"}] = c.dimension;
        // Rows without these values leave the attribute out of the model altogether, so they cover
        // a missing entry and not an empty one.
        if (!c.imageable.empty())
            model.optionAttributes[{"PaperSize", c.paper, "ImageableArea"}] = c.imageable;
        if (!c.origin.empty())
            model.optionAttributes[{"PaperSize", c.paper, "*PrintableOrigin:"}] = c.origin;
        // Present in every row, but only the custom form QZC_1 may use them: 42 * 254 / 12 = 889
        // microns, in place of its own (99,99). The A4 rows would show it if these leaked into a
        // standard size.
        model.optionAttributes[{"PaperSize", "SpecifySize", "*CustPrintableOriginX:"}] = {"42"};
        model.optionAttributes[{"PaperSize", "SpecifySize", "*CustPrintableOriginY:"}] = {"42"};
        model.options["PDLKind"] = c.pdl;
        Qzpf::CDataMgr settings;
        settings.SetDeviceModelMgr(&model);
        RECT area{-1, -1, -1, -1};
        // Ends the whole test at the first mismatch, so later rows do not run after a failure
        // here.
        ASSERT_EQ(Qzpf::WmPrintableArea(&settings, c.paper, area), c.ok);
        // What the area holds after a refusal is not pinned down by this test.
        if (!c.ok) continue;
        ExpectRect(area, c.area);
    }
}

// Page and printable area are in screen pixels rounded to nearest; the printable offset is in
// sheet pixels, cut down. On the 98 pixel wide sheet a 16 pixel edge gives 16 * 98 / 794 = 1.97,
// so 1.
TEST(WatermarkPreviewGeometry, PageAndSheetOfAPaper) {
    struct Case {
        const char* about;
        LONG cw, ch, width, length;
        RECT printable;
        bool landscape;
        bool ok;
        SIZE page;
        RECT printablePx;
        POINT offset;
    };
    // The paper's short side becomes the page's width in portrait, whichever side is described
    // first, and the printable area turns with it. Landscape swaps the axes: the top edge of 8466
    // microns becomes the left edge of 32 pixels. An origin of 756 pixels would lie 93 pixels into
    // the sheet and is held to half its width, 98 / 2 = 49.
    const std::vector<Case> cases = {
        {"A4 portrait with a 4.2 mm edge",
         200,
         150,
         210000,
         297000,
         {4233, 4233, 205767, 292767},
         false,
         true,
         {794, 1123},
         {16, 16, 778, 1107},
         {1, 1}},
        {"the same paper described the long side first",
         200,
         150,
         297000,
         210000,
         {4233, 4233, 292767, 205767},
         false,
         true,
         {794, 1123},
         {16, 16, 778, 1107},
         {1, 1}},
        {"A4 landscape: the page turned",
         200,
         150,
         210000,
         297000,
         {4233, 8466, 205767, 292767},
         true,
         true,
         {1123, 794},
         {32, 16, 1107, 778},
         {5, 2}},
        {"an origin past the middle shows at the middle",
         200,
         150,
         210000,
         297000,
         {200000, 0, 10000, 297000},
         false,
         true,
         {794, 1123},
         {756, 0, 38, 1123},
         {49, 0}},
        {"a paper too small for a pixel",
         200,
         150,
         10,
         297000,
         {0, 0, 10, 297000},
         false,
         false,
         {},
         {},
         {}},
        {"no client area", 0, 0, 210000, 297000, {0, 0, 210000, 297000}, false, false, {}, {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.about);
        Qzpf::WmPreviewGeometry g;
        ASSERT_EQ(Qzpf::WmPageGeometry(c.cw, c.ch, c.width, c.length, c.printable, c.landscape, 96,
                                       96, g),
                  c.ok);
        // A refused paper has no geometry to compare; its expected values are left empty.
        if (!c.ok) continue;
        EXPECT_EQ(g.page.cx, c.page.cx);
        EXPECT_EQ(g.page.cy, c.page.cy);
        ExpectRect(g.printable, c.printablePx);
        EXPECT_EQ(g.printableOffset.x, c.offset.x);
        EXPECT_EQ(g.printableOffset.y, c.offset.y);
    }
    // Margins of the page in the sheet, never beyond it.
    Qzpf::WmPreviewGeometry g;
    // Margins are scaled by sheet size over page size, so the geometry must be filled first: here
    // a sheet of 98 x 140 for a page of 794 x 1123.
    ASSERT_TRUE(
        Qzpf::WmPageGeometry(200, 150, 210000, 297000, {0, 0, 210000, 297000}, false, 96, 96, g));
    // 80 page pixels become 80 * 98 / 794 = 9 on the sheet and 112 become 13. The right margin of
    // 100000 would scale to 12342 and is held to the sheet's width of 98.
    g.pageMargins = {80, 112, 100000, 0};
    Qzpf::WmSheetMargins(g);
    EXPECT_EQ(g.sheetMargins.left, 80 * 98 / 794);
    EXPECT_EQ(g.sheetMargins.top, 112 * 140 / 1123);
    EXPECT_EQ(g.sheetMargins.right, 98);
    EXPECT_EQ(g.sheetMargins.bottom, 0);
}

// Pixels are microns * dpi / 25400, rounded to nearest: 210000 * 96 / 25400 = 793.7 gives 794.
TEST(WatermarkPreviewGeometry, MicronsToScreenPixels) {
    EXPECT_EQ(Qzpf::WmMicronsToPixels(210000, 96), 794);
    EXPECT_EQ(Qzpf::WmMicronsToPixels(297000, 96), 1123);
    EXPECT_EQ(Qzpf::WmMicronsToPixels(4233, 96), 16);  // 1/6 inch
    EXPECT_EQ(Qzpf::WmMicronsToPixels(0, 96), 0);
    // A resolution of zero gives zero pixels; callers get no error from it.
    EXPECT_EQ(Qzpf::WmMicronsToPixels(210000, 0), 0);
}

// An A4 page at 96 dpi (794 x 1123 pixels) on a sheet of 593 x 840 pixels at
// (3, 5), with the given printable area and margins.
Qzpf::WmPreviewGeometry A4(RECT printable = {0, 0, 794, 1123}, RECT margins = {0, 0, 0, 0}) {
    // Filled by hand, so the dragging tests depend on neither WmPageGeometry nor WmSheetMargins.
    // The sheet is x, y, width, height, while the printable area holds edges.
    Qzpf::WmPreviewGeometry g;
    g.sheet = {3, 5, 593, 840};
    g.page = {794, 1123};
    g.printable = printable;
    // The cast cuts the fraction off: a printable edge of 16 gives 593.0 / 794 * 16 = 11.95, so
    // 11.
    g.printableOffset = {static_cast<LONG>(593.0 / 794 * printable.left),
                         static_cast<LONG>(840.0 / 1123 * printable.top)};
    g.pageMargins = margins;
    // Multiplies before dividing, since 593 / 794 alone is 0 in whole numbers. A left margin of 40
    // gives 40 * 593 / 794 = 29.
    g.sheetMargins = {margins.left * 593 / 794, margins.top * 840 / 1123, margins.right * 593 / 794,
                      margins.bottom * 840 / 1123};
    return g;
}

// The area is x, y, width, height. The printable offset is taken off both sides, as the near
// offset stands for the far one too, and each margin off its own side.
TEST(WatermarkPreviewGeometry, DraggableAreaLiesInsideMarginsAndPrintableOffset) {
    const Qzpf::WmPreviewGeometry full = A4();
    ExpectRect(Qzpf::WmDraggableArea(full), {3, 5, 593, 840});
    const Qzpf::WmPreviewGeometry inner = A4({16, 16, 778, 1107}, {40, 60, 80, 100});
    // Left is 3 + 11 + 29 = 43 and width 593 - 22 - 29 - 59 = 483; top is 60 and height 700.
    ExpectRect(Qzpf::WmDraggableArea(inner),
               {3 + 11 + 29, 5 + 11 + 44, 593 - 22 - 29 - 59, 840 - 22 - 44 - 74});
    RECT area{};
    // Margins wider than the sheet leave no area, never a negative one.
    area = Qzpf::WmDraggableArea(A4({0, 0, 794, 1123}, {500, 0, 500, 0}));
    // Each margin of 500 is 373 sheet pixels, and 593 - 2 * 373 = -153 is raised to 0.
    EXPECT_EQ(area.right, 0);
}

// A drop point is scaled from sheet to page pixels, measured from the anchor and stored as whole
// millimetres in tenths. Horizontal grows to the right, vertical grows upwards, against the
// direction of the pointer's y.
TEST(WatermarkPreviewGeometry, DropPointsBecomeOffsetsFromTheAnchor) {
    struct Case {
        const char* about;
        Qzpf::WmPreviewGeometry g;
        POINT pointer;  // in the draggable area
        const char* position;
        SIZE extent;
        bool ok;
        // For LeftTop at the centre: half the page less half the watermark is 397 - 50 = 347
        // pixels, 91.8 mm, stored as 920. Down the page 561 - 20 = 541 pixels are 143 mm, stored
        // as -1430 because the watermark lies below its anchor.
        LONG horizontal, vertical;  // 0.1 mm
    };
    // The sheet's centre is (296, 420) of the area; 56 sheet pixels are 75 page
    // pixels, 20 millimetres at 96 dpi.
    const std::vector<Case> cases = {
        {"centre, at the centre", A4(), {296, 420}, "Center", {100, 40}, true, 0, 0},
        {"centre, 20 mm right", A4(), {352, 420}, "Center", {100, 40}, true, 200, 0},
        // Left of the centre the page pixels round up: 73 of them, 19 mm.
        {"centre, 20 mm left", A4(), {240, 420}, "Center", {100, 40}, true, -190, 0},
        {"centre, 20 mm up", A4(), {296, 364}, "Center", {100, 40}, true, 0, 200},
        // From the left-top corner: the page's half less the watermark's half.
        {"left top, at the centre", A4(), {296, 420}, "LeftTop", {100, 40}, true, 920, -1430},
        {"right bottom, at the centre",
         A4(),
         {296, 420},
         "RightBottom",
         {100, 40},
         true,
         -920,
         1430},
        {"top, at the centre", A4(), {296, 420}, "Top", {100, 40}, true, 0, -1430},
        {"left, at the centre", A4(), {296, 420}, "Left", {100, 40}, true, 920, 0},
        {"an unknown anchor keeps the pointer's offset",
         A4(),
         {352, 420},
         "Nowhere",
         {100, 40},
         true,
         200,
         0},
        {"centre with margins",
         A4({0, 0, 794, 1123}, {40, 60, 80, 100}),
         {266, 375},
         "Center",
         {100, 40},
         true,
         110,
         -100},
        {"no sheet", Qzpf::WmPreviewGeometry{}, {10, 10}, "Center", {100, 40}, false, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.about);
        Qzpf::WmDragResult out;
        // The drop is refused for an empty sheet, and the offsets are then expected to be zero as
        // well.
        EXPECT_EQ(Qzpf::WmDragOffsets(c.g, c.pointer, c.position, c.extent, 96, 96, out), c.ok);
        EXPECT_EQ(out.horizontal, c.horizontal);
        EXPECT_EQ(out.vertical, c.vertical);
    }
    Qzpf::WmDragResult out;
    // A zero resolution on one axis is enough to refuse the drop, since pixels cannot be turned
    // into millimetres there.
    EXPECT_FALSE(Qzpf::WmDragOffsets(A4(), {1, 1}, "Center", {1, 1}, 0, 96, out));
}

// Corner anchors lie one pixel inside the printable area less its margins: left 16 + 10 + 1 = 27,
// right 778 - 30 - 1 = 747, bottom 1107 - 40 - 1 = 1066. The watermark's end is one pixel inside
// its own rectangle, as with 101 and 299.
TEST(WatermarkPreviewGeometry, GuidesJoinTheAnchorToTheWatermark) {
    // An A4 page at 96 dpi, printable from (16, 16), margins 10, 20, 30 and
    // 40 pixels, the watermark placed at (100, 200)-(300, 260).
    Qzpf::WmPreviewGeometry g;
    g.page = {794, 1123};
    g.printable = {16, 16, 778, 1107};
    g.pageMargins = {10, 20, 30, 40};
    const RECT placed{100, 200, 300, 260};
    struct Case {
        const char* position;
        POINT anchor, mark;
    };
    // An unknown position gets the same points as RightBottom, unlike in WmDragOffsets, where it
    // keeps the pointer's offset from the centre.
    for (const Case& c :
         {Case{"LeftTop", {27, 37}, {101, 201}}, Case{"Top", {377, 37}, {200, 201}},
          Case{"RightTop", {747, 37}, {299, 201}}, Case{"Left", {27, 542}, {101, 230}},
          Case{"Right", {747, 542}, {299, 230}}, Case{"LeftBottom", {27, 1066}, {101, 259}},
          Case{"Bottom", {377, 1066}, {200, 259}}, Case{"RightBottom", {747, 1066}, {299, 259}},
          Case{"Elsewhere", {747, 1066}, {299, 259}}}) {
        SCOPED_TRACE(c.position);
        // The pair's order matters: the anchor's point comes first, the watermark's second.
        const auto [anchor, mark] = Qzpf::WmGuidePoints(g, c.position, placed);
        EXPECT_EQ(anchor.x, c.anchor.x);
        EXPECT_EQ(anchor.y, c.anchor.y);
        EXPECT_EQ(mark.x, c.mark.x);
        EXPECT_EQ(mark.y, c.mark.y);
    }
}

// Takes millimetres and converts for inches: 19.58 / 25.4 = 0.77 shows as 0.8. Millimetres show no
// decimals; a unit it does not know shows millimetres with one decimal.
TEST(WatermarkPreviewGeometry, OffsetTextPerUnit) {
    struct Case {
        double mm;
        const char* units;
        std::u16string shown;
    };
    for (const Case& c : {Case{19.58, "Millimeter", u"20"}, Case{19.58, "Inches", u"0.8"},
                          Case{-7.4, "Millimeter", u"-7"}, Case{-7.4, "Inches", u"-0.3"},
                          Case{19.58, "Point", u"19.6"},
                          // At most nine characters.
                          Case{1e12, "Millimeter", u"100000000"}})
        EXPECT_EQ(Qzpf::WmOffsetText(c.mm, c.units), c.shown) << c.units << " " << c.mm;
}

// The flag belongs to the process and not to a dialog, and taking it clears it.
TEST(WatermarkPreviewGeometry, TheIgnoreFlagServesOneMessage) {
    // Drops a flag that an earlier test may have left set, so the result below comes from the next
    // call alone.
    Qzpf::TakeWatermarkPreviewIgnoreFlag();
    Qzpf::IgnoreNextWatermarkPreviewMouse();
    EXPECT_TRUE(Qzpf::TakeWatermarkPreviewIgnoreFlag());
    EXPECT_FALSE(Qzpf::TakeWatermarkPreviewIgnoreFlag());
}

// Drives the dialog's preview with mouse messages, as a user would, and reads the stored options
// afterwards.
class WatermarkPreviewDrag : public WatermarkDialogFixture {
  protected:
    // Moves the pointer to a point of the preview and sends the message.
    static void Mouse(HWND preview, UINT message, POINT at, WPARAM keys) {
        // The cursor is in screen coordinates and the message in client coordinates; both are set
        // to the same point, so a handler may read either. SendMessageW returns after the message
        // is handled, so callers can check the state at once.
        POINT screen = at;
        ClientToScreen(preview, &screen);
        qz::SetCursorPosition(screen);
        SendMessageW(preview, message, keys, MAKELPARAM(at.x, at.y));
    }
};

// Results are collected in the script while the dialog is open and checked once it has closed.
TEST_F(WatermarkPreviewDrag, DraggingTheWatermarkStoresWholeMillimetres) {
    Bind();
    struct Seen {
        RECT sheet{};
        LONG horizontal = 0, vertical = 0;
        LONG afterOutside = 0;
        std::u16string shownX, shownY;
        // The starting values are the opposite of the expected ones, so a script that never ran
        // fails both capture checks.
        bool capturedDuring = false, capturedAfter = true;
    } seen;
    // The script must be set before the dialog is opened below, since that call returns only when
    // the dialog is done.
    qz::SetDialogScript(kTemplate, [&](HWND dialog) {
        qz::ui::Type(GetDlgItem(dialog, kNameBox), u"Dragged");
        ui_->Data().SetOption("Units", "Millimeter");
        qz::PumpMessages();
        HWND preview = GetDlgItem(dialog, kPreview);
        qz::ui::Paint(dialog);
        RECT client{};
        GetClientRect(preview, &client);
        RECT sheet{};
        // Works out the same sheet as the preview for A4 portrait, so that the pointer can be
        // aimed at it. Right and bottom are width and height here, which is why the centre adds
        // half of them to left and top.
        ASSERT_TRUE(Qzpf::WmSheetRect(client.right, client.bottom, 210000, 297000, false, sheet));
        seen.sheet = sheet;
        const POINT centre{sheet.left + sheet.right / 2, sheet.top + sheet.bottom / 2};
        // A press outside the sheet does not drag; moving then changes nothing.
        Mouse(preview, WM_LBUTTONDOWN, {1, 1}, MK_LBUTTON);
        // The move carries MK_LBUTTON and passes over the sheet, yet must not drag: the place of
        // the press decides, not the button state.
        Mouse(preview, WM_MOUSEMOVE, {centre.x + 30, centre.y}, MK_LBUTTON);
        Mouse(preview, WM_LBUTTONUP, {centre.x + 30, centre.y}, 0);
        qz::PumpMessages();
        seen.afterOutside = Int("wmHorizontal");
        // Pressed at the centre, moved right and up, released.
        Mouse(preview, WM_LBUTTONDOWN, centre, MK_LBUTTON);
        // Capture keeps the moves coming to the preview when the pointer leaves it during a drag.
        seen.capturedDuring = GetCapture() == preview;
        const LONG step = sheet.right / 5;
        // Screen y grows downwards, so subtracting the step moves the watermark up and should
        // store a positive vertical offset.
        Mouse(preview, WM_MOUSEMOVE, {centre.x + step, centre.y - step}, MK_LBUTTON);
        // Read before the release, so the boxes must already follow the pointer during the drag.
        seen.shownX = qz::ui::Text(GetDlgItem(dialog, Qzpf::kWatermarkHorizontalItem));
        seen.shownY = qz::ui::Text(GetDlgItem(dialog, Qzpf::kWatermarkVerticalItem));
        Mouse(preview, WM_LBUTTONUP, {centre.x + step, centre.y - step}, 0);
        // Checked before messages are pumped: the release itself has to give the capture up.
        seen.capturedAfter = GetCapture() == preview;
        qz::PumpMessages();
        seen.horizontal = Int("wmHorizontal");
        seen.vertical = Int("wmVertical");
        qz::ui::PressDialogOk(dialog);
    });
    ASSERT_TRUE(Qzpf::OpenWatermarkEditDialog(*info_, ui_->Data(), nullptr, true));
    EXPECT_EQ(seen.afterOutside, 0);
    EXPECT_TRUE(seen.capturedDuring);
    EXPECT_FALSE(seen.capturedAfter);
    // A fifth of the sheet's width from the centre: 42 mm of A4's 210, whole
    // millimetres in tenths; the same distance up on the taller side.
    const LONG expectedX =
        static_cast<LONG>(210.0 * (seen.sheet.right / 5) / seen.sheet.right + 0.5) * 10;
    // On a 98 pixel wide sheet the step is 19 pixels, 40.7 mm, so 410 is expected. The tolerance
    // of 2 mm covers rounding to sheet pixels, page pixels and whole millimetres.
    EXPECT_NEAR(seen.horizontal, expectedX, 20);
    EXPECT_NEAR(seen.vertical, expectedX, 20);
    // Options count in tenths of a millimetre, so a multiple of ten is a whole millimetre.
    EXPECT_EQ(seen.horizontal % 10, 0);
    EXPECT_EQ(seen.vertical % 10, 0);
    EXPECT_FALSE(seen.shownX.empty());
    EXPECT_EQ(seen.shownX.find(u'.'), std::u16string::npos);  // millimetres: no decimals
    // Dragging changes the offsets only; the anchor stays as it was.
    EXPECT_EQ(Option("wmPosition"), "Center");
    // Pressing OK must leave the dragged value as it was stored.
    EXPECT_EQ(Int("wmHorizontal"), seen.horizontal);
}

// In inches the boxes show one decimal; OK does not write the rounded
// inches back over the whole millimetres the drag stored.
TEST_F(WatermarkPreviewDrag, InchesShowOneDecimalAndOkKeepsWholeMillimetres) {
    Bind();
    std::u16string shown;
    LONG dragged = 0;
    qz::SetDialogScript(kTemplate, [&](HWND dialog) {
        qz::ui::Type(GetDlgItem(dialog, kNameBox), u"Inches");
        ui_->Data().SetOption("Units", "Inches");
        qz::PumpMessages();
        HWND preview = GetDlgItem(dialog, kPreview);
        qz::ui::Paint(dialog);
        RECT client{};
        GetClientRect(preview, &client);
        // The sheet is centred in the client area, so this point lies on it without working the
        // sheet out.
        const POINT centre{client.right / 2, client.bottom / 2};
        Mouse(preview, WM_LBUTTONDOWN, centre, MK_LBUTTON);
        Mouse(preview, WM_MOUSEMOVE, {centre.x + 37, centre.y}, MK_LBUTTON);
        shown = qz::ui::Text(GetDlgItem(dialog, Qzpf::kWatermarkHorizontalItem));
        Mouse(preview, WM_LBUTTONUP, {centre.x + 37, centre.y}, 0);
        qz::PumpMessages();
        dragged = Int("wmHorizontal");
        qz::ui::PressDialogOk(dialog);
    });
    ASSERT_TRUE(Qzpf::OpenWatermarkEditDialog(*info_, ui_->Data(), nullptr, true));
    // Has to stop the test here, because the next check counts from the position of the point.
    ASSERT_NE(shown.find(u'.'), std::u16string::npos) << qz::ToUtf8(shown);
    // The point and one digit: in "0.8" the size is 3 and the point is at 1, which leaves 2.
    EXPECT_EQ(shown.size() - shown.find(u'.'), 2u);
    EXPECT_GT(dragged, 0);
    EXPECT_EQ(dragged % 10, 0);
    // Catches a write-back from the box: 20 mm shows as 0.8 inches, which would return as 20.32
    // mm, not 20.
    EXPECT_EQ(Int("wmHorizontal"), dragged);
}

// Takes the offset after three presses at one point: with the ignore flag set, with the watermark
// repeated over the page, and with neither.
TEST_F(WatermarkPreviewDrag, NoDragWhileRepeatingOrAfterChoosingABitmap) {
    Bind();
    std::vector<LONG> offsets;
    qz::SetDialogScript(kTemplate, [&](HWND dialog) {
        qz::ui::Type(GetDlgItem(dialog, kNameBox), u"Still");
        qz::PumpMessages();
        HWND preview = GetDlgItem(dialog, kPreview);
        qz::ui::Paint(dialog);
        RECT client{};
        GetClientRect(preview, &client);
        const POINT centre{client.right / 2, client.bottom / 2};
        const POINT right{centre.x + 20, centre.y};
        // The first press after the bitmap dialog is ignored.
        Qzpf::IgnoreNextWatermarkPreviewMouse();
        Mouse(preview, WM_LBUTTONDOWN, right, MK_LBUTTON);
        Mouse(preview, WM_LBUTTONUP, right, 0);
        offsets.push_back(Int("wmHorizontal"));
        ui_->Data().SetOption("wmRepeatOnWholePage", "On");
        // This press comes with a move as well, so neither message may change the offset while the
        // watermark repeats.
        Mouse(preview, WM_LBUTTONDOWN, right, MK_LBUTTON);
        Mouse(preview, WM_MOUSEMOVE, right, MK_LBUTTON);
        Mouse(preview, WM_LBUTTONUP, right, 0);
        offsets.push_back(Int("wmHorizontal"));
        ui_->Data().SetOption("wmRepeatOnWholePage", "Off");
        // No move follows: the press alone must place the watermark. It also shows that the
        // earlier flag was used up and that switching repetition off allows dragging again.
        Mouse(preview, WM_LBUTTONDOWN, right, MK_LBUTTON);
        Mouse(preview, WM_LBUTTONUP, right, 0);
        offsets.push_back(Int("wmHorizontal"));
        // The offsets were already copied out, so cancelling the dialog cannot affect what is
        // checked.
        qz::ui::PressDialogCancel(dialog);
    });
    Qzpf::OpenWatermarkEditDialog(*info_, ui_->Data(), nullptr, true);
    // Guards the indexing below in case the script stopped early or never ran.
    ASSERT_EQ(offsets.size(), 3u);
    EXPECT_EQ(offsets[0], 0);
    EXPECT_EQ(offsets[1], 0);
    EXPECT_GT(offsets[2], 0);
}

}  // namespace
}  // namespace qztest
