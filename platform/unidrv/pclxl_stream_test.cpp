#include "platform/unidrv/pclxl_stream.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "platform/gdi/ddi_objects.h"
#include "testing/pclxl_reader.h"

namespace {

using qz::unidrv::PclXlJob;
using qztest::PclXlOperator;
using qztest::PclXlStream;

constexpr char kUel[] = "\x1B%-12345X";
constexpr int kBeginPage = 0x43, kSetCursor = 0x6B, kLinePath = 0x9B, kPaintPath = 0x86,
              kSetBrushSource = 0x63, kSetPenSource = 0x79, kSetFillMode = 0x6E,
              kSetPenWidth = 0x7A, kCloseSubPath = 0x84;
constexpr int aPoint = 76, aEndPoint = 69, aRGBColor = 11, aNullPen = 5, aNullBrush = 4,
              aFillMode = 70, aPenWidth = 75;

std::string Text(const std::vector<BYTE>& bytes) {
    return std::string(bytes.begin(), bytes.end());
}

std::vector<BYTE> Bytes(std::string_view text) {
    return std::vector<BYTE>(text.begin(), text.end());
}

// A job of one page holding `draw`'s drawing, its plug-in bytes `spool`.
std::string Filtered(const std::string& spool, void (*draw)(PclXlJob&)) {
    PclXlJob job;
    job.StartDoc();
    job.BeginPage(nullptr, 600, SIZEL{4960, 7015});
    if (draw) draw(job);
    job.EndPage();
    std::vector<BYTE> out;
    const std::vector<BYTE> in = Bytes(spool);
    job.Filter(in.data(), in.size(), out);
    job.Finish(out);
    return Text(out);
}

const std::string kHeader = std::string(kUel) + "@PJL JOB\n@PJL ENTER LANGUAGE=PCLXL\n";
const std::string kTrailer = std::string(kUel) + "@PJL EOJ\n";

// The spool bytes as the plug-in writes them, and what the core keeps: the
// PJL as it stands, the page data replaced at the universal exit; a job in
// another language as it is.
TEST(PclXlJob, ReplacesThePageDataUpToTheUniversalExit) {
    const struct {
        const char* name;
        std::string spool;
        bool entered;
    } cases[] = {
        {"whole job", kHeader + "EA\x80host data\x1B%-12 not yet" + kTrailer, true},
        {"blanks and case", std::string(kUel) + "@pjl enter language = pclxl\r\nEA" + kTrailer,
         true},
        {"no trailer", kHeader + "EA\x80", true},
        {"another language", std::string(kUel) + "@PJL ENTER LANGUAGE=RXPL\nEA" + kTrailer, false},
        {"no language", "plain bytes", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string out = Filtered(c.spool, nullptr);
        if (!c.entered) {
            EXPECT_EQ(out, c.spool);
            continue;
        }
        size_t key = c.spool.find("NGUAGE");
        if (key == std::string::npos) key = c.spool.find("nguage");
        const size_t enter = c.spool.find('\n', key) + 1;
        EXPECT_EQ(out.substr(0, enter), c.spool.substr(0, enter));
        const PclXlStream stream = qztest::ReadPclXl(std::string_view(out).substr(enter));
        ASSERT_TRUE(stream.ok) << stream.error;
        EXPECT_EQ(stream.operators.front().code, 0x41);
        size_t pages = 0;
        for (const PclXlOperator& op : stream.operators) pages += op.code == kBeginPage;
        EXPECT_EQ(pages, 1u);
        const bool trailer = c.spool.find(kTrailer) != std::string::npos;
        EXPECT_EQ(out.substr(enter + stream.end), trailer ? kTrailer : "");
        EXPECT_EQ(out.find("host data"), std::string::npos);
    }
    // Written in two pieces cut anywhere, the same.
    const std::string spool = kHeader + "EA\x80host\x1B%-1" + kTrailer;
    const std::string whole = Filtered(spool, nullptr);
    for (size_t cut = 0; cut <= spool.size(); ++cut) {
        PclXlJob job;
        job.StartDoc();
        job.BeginPage(nullptr, 600, SIZEL{4960, 7015});
        job.EndPage();
        std::vector<BYTE> out;
        const std::vector<BYTE> in = Bytes(spool);
        job.Filter(in.data(), cut, out);
        job.Filter(in.data() + cut, in.size() - cut, out);
        job.Finish(out);
        EXPECT_EQ(Text(out), whole) << cut;
    }
}

// A filled triangle and a stroked line: the path's points in pixels, the
// fill mode, the pen and brush sources.
TEST(PclXlJob, PathsAreFilledAndStrokedInTheirColours) {
    const std::string out = Filtered(kHeader + kTrailer, [](PclXlJob& job) {
        PATHOBJ* path = EngCreatePath();
        POINTFIX to[2] = {{160, 16}, {80, 160}};
        PATHOBJ_bMoveTo(path, POINTFIX{16, 16});
        PATHOBJ_bPolyLineTo(path, to, 2);
        PATHOBJ_bCloseFigure(path);
        BRUSHOBJ red{};
        red.iSolidColor = 0xFF0000;
        job.Path(path, &red, true, nullptr, 0);
        BRUSHOBJ pattern{};
        pattern.iSolidColor = 0xFFFFFFFF;
        job.Path(path, nullptr, false, &pattern, 3);
        EngDeletePath(path);
    });
    const PclXlStream s = qztest::ReadPclXl(std::string_view(out).substr(kHeader.size()));
    ASSERT_TRUE(s.ok) << s.error;
    std::vector<const PclXlOperator*> ops;
    for (const PclXlOperator& op : s.operators) ops.push_back(&op);
    // Fill: fill mode non-zero winding, no pen, red brush, the triangle.
    std::vector<int> codes;
    for (const PclXlOperator* op : ops) codes.push_back(op->code);
    const std::vector<int> expected{0x41, kBeginPage, 0x6A,
                                    // the filled triangle
                                    kSetFillMode, kSetPenSource, kSetBrushSource, 0x85, kSetCursor,
                                    kLinePath, kLinePath, kCloseSubPath, kPaintPath,
                                    // the stroked one
                                    kSetFillMode, kSetPenWidth, kSetPenSource, kSetBrushSource,
                                    0x85, kSetCursor, kLinePath, kLinePath, kCloseSubPath,
                                    kPaintPath, 0x44, 0x42};
    ASSERT_EQ(codes, expected);
    EXPECT_EQ(ops[3]->Number(aFillMode), 0);  // eNonZeroWinding
    EXPECT_TRUE(ops[4]->Has(aNullPen));
    EXPECT_EQ(ops[5]->Number(aRGBColor, 0), 255);
    EXPECT_EQ(ops[5]->Number(aRGBColor, 1), 0);
    EXPECT_EQ(ops[7]->Number(aPoint, 0), 1);
    EXPECT_EQ(ops[7]->Number(aPoint, 1), 1);
    EXPECT_EQ(ops[8]->Number(aEndPoint, 0), 10);
    EXPECT_EQ(ops[9]->Number(aEndPoint, 1), 10);
    EXPECT_EQ(ops[12]->Number(aFillMode), 1);  // eEvenOdd
    EXPECT_EQ(ops[13]->Number(aPenWidth), 3);
    EXPECT_EQ(ops[14]->Number(aRGBColor, 0), 128);  // a brush that is no colour: grey
    EXPECT_TRUE(ops[15]->Has(aNullBrush));
}

// The PCL XL names of the DEVMODE's papers; the others have none.
TEST(PclXlJob, MediaSizesOfTheDevmodesPapers) {
    const struct {
        SHORT paper;
        int media;
    } cases[] = {{1, 0},   {5, 1},   {9, 2},   {7, 3},  {4, 4},   {3, 4},
                 {8, 5},   {20, 6},  {37, 7},  {28, 8}, {27, 9},  {12, 10},
                 {13, 11}, {34, 12}, {11, -1}, {0, -1}, {256, -1}};
    for (const auto& c : cases) EXPECT_EQ(qz::unidrv::PclXlMediaSize(c.paper), c.media) << c.paper;
}

// A paper PCL XL has no name for goes out as its size in tenths of a
// millimetre: the DEVMODE's width and length when it gives both, else the
// page's own size at its resolution, portrait.
TEST(PclXlJob, ASheetWithoutANameGoesOutAtItsSize) {
    constexpr int aCustomMediaSize = 47;
    const struct {
        const char* name;
        SHORT width, length;
        bool landscape;
        double sentWidth, sentLength;
    } cases[] = {
        {"the DEVMODE's size", 1000, 1500, false, 1000, 1500},
        {"no width: the page's size", 0, 1500, false, 423, 847},
        {"no length: the page's size", 1000, 0, false, 423, 847},
        {"neither, landscape: the page's size upright", 0, 0, true, 423, 847},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        PclXlJob job;
        job.StartDoc();
        DEVMODEW dm{};
        dm.dmPaperSize = DMPAPER_USER;
        dm.dmPaperWidth = c.width;
        dm.dmPaperLength = c.length;
        dm.dmOrientation = c.landscape ? DMORIENT_LANDSCAPE : DMORIENT_PORTRAIT;
        // 1000 x 2000 pixels at 600 dpi: 42.3 x 84.7 mm.
        job.BeginPage(&dm, 600, c.landscape ? SIZEL{2000, 1000} : SIZEL{1000, 2000});
        job.EndPage();
        std::vector<BYTE> out;
        const std::vector<BYTE> in = Bytes(kHeader + kTrailer);
        job.Filter(in.data(), in.size(), out);
        const PclXlStream stream =
            qztest::ReadPclXl(std::string_view(Text(out)).substr(kHeader.size()));
        ASSERT_TRUE(stream.ok) << stream.error;
        size_t pages = 0;
        for (const PclXlOperator& op : stream.operators) {
            if (op.code != kBeginPage) continue;
            ++pages;
            EXPECT_EQ(op.Number(aCustomMediaSize, 0), c.sentWidth);
            EXPECT_EQ(op.Number(aCustomMediaSize, 1), c.sentLength);
        }
        EXPECT_EQ(pages, 1u);
    }
}

// ---- pages on sheets ----------------------------------------------------------------------

constexpr int kPushGS = 0x61, kPopGS = 0x60, kSetPageOrigin = 0x75, kSetPageScale = 0x77,
              kText = 0xA8;
constexpr int aMediaSource = 38, aOrientation = 40, aPageOrigin = 42, aPageScale = 43,
              aTextData = 171;

// The paper of a document: A4 with pages of 1000 x 2000 pixels, or a
// square custom size with square pages (1000 pixels at 600 dpi, 42.3 mm).
enum class Paper { A4, Square, Large };

// A document of `pages` pages of `paper` (portrait or landscape, on `bin`
// with `copies` and `duplex`), page i holding the text "P<i+1>" at
// (10, 20), laid out as `layout` asks; the stream read back.
PclXlStream Laid(const qz::unidrv::PclXlLayout& layout, int pages, SHORT bin = 7, SHORT copies = 1,
                 SHORT duplex = DMDUP_SIMPLEX, bool landscape = false, Paper paper = Paper::A4) {
    PclXlJob job;
    job.SetLayout(layout);
    job.StartDoc();
    DEVMODEW dm{};
    dm.dmPaperSize = 9;
    SIZEL pixels = landscape ? SIZEL{2000, 1000} : SIZEL{1000, 2000};
    if (paper == Paper::Square) {
        dm.dmPaperSize = DMPAPER_USER;
        dm.dmPaperWidth = dm.dmPaperLength = 423;
        pixels = SIZEL{1000, 1000};
    }
    if (paper == Paper::Large) {  // 20000 pixels at 600 dpi, 846.7 mm square
        dm.dmPaperSize = DMPAPER_USER;
        dm.dmPaperWidth = dm.dmPaperLength = 8467;
        pixels = SIZEL{20000, 20000};
    }
    dm.dmOrientation = landscape ? DMORIENT_LANDSCAPE : DMORIENT_PORTRAIT;
    dm.dmDefaultSource = bin;
    dm.dmCopies = copies;
    dm.dmDuplex = duplex;
    for (int i = 0; i < pages; ++i) {
        job.BeginPage(&dm, 600, pixels);
        const std::u16string text = u"P" + std::u16string(1, static_cast<char16_t>(u'1' + i));
        FONTOBJ* font = qz::CreateEngineFont({});
        STROBJ* string =
            qz::CreateEngineString(font, text, POINTL{10, 20}, 10, SO_HORIZONTAL, true);
        BRUSHOBJ ink{};
        job.Text(string, font, &ink);
        qz::DeleteEngineString(string);
        qz::DeleteEngineFont(font);
        job.EndPage();
    }
    std::vector<BYTE> out;
    const std::vector<BYTE> in = Bytes(kHeader + kTrailer);
    job.Filter(in.data(), in.size(), out);
    return qztest::ReadPclXl(std::string_view(Text(out)).substr(kHeader.size()));
}

// One sheet side: its orientation and source, and each page on it with
// its text, origin and scale (origin -1 when the page is not placed).
struct SideSeen {
    int orientation = -1, source = -1;
    struct Cell {
        std::string text;
        double x = -1, y = -1, scale = -1;
    };
    std::vector<Cell> cells;
};

std::vector<SideSeen> SidesOf(const PclXlStream& stream) {
    std::vector<SideSeen> sides;
    int depth = 0;
    for (const PclXlOperator& op : stream.operators) {
        if (op.code == kBeginPage) {
            sides.push_back({});
            sides.back().orientation = static_cast<int>(op.Number(aOrientation));
            sides.back().source = static_cast<int>(op.Number(aMediaSource));
        }
        if (sides.empty()) continue;
        SideSeen& side = sides.back();
        if (op.code == kPushGS) {
            ++depth;
            side.cells.push_back({});
        }
        if (op.code == kPopGS) --depth;
        // Origins add up (a cell's first one moves from the sheet's corner).
        if (op.code == kSetPageOrigin && !side.cells.empty()) {
            SideSeen::Cell& cell = side.cells.back();
            cell.x = (cell.x == -1 ? 0 : cell.x) + op.Number(aPageOrigin, 0);
            cell.y = (cell.y == -1 ? 0 : cell.y) + op.Number(aPageOrigin, 1);
        }
        if (op.code == kSetPageScale && !side.cells.empty()) {
            side.cells.back().scale = op.Number(aPageScale, 0);
            EXPECT_EQ(op.Number(aPageScale, 1), op.Number(aPageScale, 0));
        }
        if (op.code == kText) {
            if (depth == 0) side.cells.push_back({});
            side.cells.back().text += op.attributes.at(aTextData).Text();
        }
    }
    EXPECT_EQ(depth, 0);
    return sides;
}

std::vector<std::vector<std::string>> Texts(const std::vector<SideSeen>& sides) {
    std::vector<std::vector<std::string>> texts;
    for (const SideSeen& side : sides) {
        texts.emplace_back();
        for (const SideSeen::Cell& c : side.cells) texts.back().push_back(c.text);
    }
    return texts;
}

// The order of the pages on the sheet sides, for each layout.
TEST(PclXlJob, PagesGoOnSheetSidesInTheLayoutsOrder) {
    using Sides = std::vector<std::vector<std::string>>;
    const struct {
        const char* name;
        qz::unidrv::PclXlLayout layout;
        int pages;
        SHORT copies, duplex;
        Sides sides;
    } cases[] = {
        {"as drawn", {}, 3, 1, DMDUP_SIMPLEX, {{"P1"}, {"P2"}, {"P3"}}},
        {"2 a sheet, the last part-filled", {2}, 3, 1, DMDUP_SIMPLEX, {{"P1", "P2"}, {"P3"}}},
        {"6 a sheet", {6}, 7, 1, DMDUP_SIMPLEX, {{"P1", "P2", "P3", "P4", "P5", "P6"}, {"P7"}}},
        {"3 is not a layout: one a sheet", {3}, 2, 1, DMDUP_SIMPLEX, {{"P1"}, {"P2"}}},
        {"reverse",
         {1, "RightThenDown", false, true},
         3,
         1,
         DMDUP_SIMPLEX,
         {{"P3"}, {"P2"}, {"P1"}}},
        {"reverse, 2 a sheet",
         {2, "RightThenDown", false, true},
         3,
         1,
         DMDUP_SIMPLEX,
         {{"P3"}, {"P1", "P2"}}},
        {"reverse, 2-sided: whole sheets, front first",
         {1, "RightThenDown", false, true},
         3,
         1,
         DMDUP_VERTICAL,
         {{"P3"}, {}, {"P1"}, {"P2"}}},
        {"booklet of 4",
         {1, "RightThenDown", true},
         4,
         1,
         DMDUP_SIMPLEX,
         {{"P4", "P1"}, {"P2", "P3"}}},
        {"booklet of 5: filled up to 8",
         {1, "RightThenDown", true},
         5,
         1,
         DMDUP_SIMPLEX,
         {{"P1"}, {"P2"}, {"P3"}, {"P4", "P5"}}},
        {"booklet of 5, reversed",
         {1, "RightThenDown", true, true},
         5,
         1,
         DMDUP_SIMPLEX,
         {{"P3"}, {"P4", "P5"}, {"P1"}, {"P2"}}},
        {"collated copies",
         {1, "RightThenDown", false, false, true},
         2,
         3,
         DMDUP_SIMPLEX,
         {{"P1"}, {"P2"}, {"P1"}, {"P2"}, {"P1"}, {"P2"}}},
        {"copies the device makes: once", {}, 2, 3, DMDUP_SIMPLEX, {{"P1"}, {"P2"}}},
        {"collated copies, 2-sided: each copy from a sheet of its own",
         {1, "RightThenDown", false, false, true},
         3,
         2,
         DMDUP_HORIZONTAL,
         {{"P1"}, {"P2"}, {"P3"}, {}, {"P1"}, {"P2"}, {"P3"}, {}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const PclXlStream stream = Laid(c.layout, c.pages, 7, c.copies, c.duplex);
        ASSERT_TRUE(stream.ok) << stream.error;
        const std::vector<SideSeen> sides = SidesOf(stream);
        Sides texts = Texts(sides);
        // A blank cell of a booklet side is simply not there.
        EXPECT_EQ(texts, c.sides);
    }
}

// Where each page lies on its sheet: the sheet read in the page's
// orientation or turned a quarter, the cells along the sheet's longer
// side (on a square sheet, along its width as it is read), each page
// scaled to fit its cell whole and centred in it.
TEST(PclXlJob, EachPageIsPlacedInItsCell) {
    const struct {
        const char* name;
        int perSheet;
        const char* order;
        bool landscape;
        int orientation;  // of the sheet side
        double scale;
        std::vector<std::pair<double, double>> origins;
        Paper paper = Paper::A4;
    } cases[] = {
        // 1000 x 1000 pages on a square sheet read turned: two cells of
        // 500 x 1000 side by side, pages scaled by a half, centred down.
        {"2, square sheet",
         2,
         "RightThenDown",
         false,
         1,
         0.5,
         {{0, 250}, {500, 250}},
         Paper::Square},
        // Six: 3 x 2 cells of 333.3 x 500, pages scaled by a third.
        {"6, square sheet",
         6,
         "RightThenDown",
         false,
         1,
         1.0 / 3,
         {{0, 83}, {333, 83}, {667, 83}, {0, 583}, {333, 583}, {667, 583}},
         Paper::Square},
        // Portrait 1000 x 2000 pages on a sheet read as 2000 x 1000: cells
        // of 1000 x 1000, pages scaled by a half, centred across.
        {"2, portrait", 2, "RightThenDown", false, 1, 0.5, {{250, 0}, {1250, 0}}},
        {"2, right to left", 2, "LeftThenDown", false, 1, 0.5, {{1250, 0}, {250, 0}}},
        // Landscape 2000 x 1000 pages on a sheet read as 1000 x 2000.
        {"2, landscape", 2, "RightThenDown", true, 0, 0.5, {{0, 250}, {0, 1250}}},
        // Four: 500 x 1000 cells, scaled by a half, filling them.
        {"4", 4, "RightThenDown", false, 0, 0.5, {{0, 0}, {500, 0}, {0, 1000}, {500, 1000}}},
        {"4, down then right",
         4,
         "DownThenRight",
         false,
         0,
         0.5,
         {{0, 0}, {0, 1000}, {500, 0}, {500, 1000}}},
        {"4, down then left",
         4,
         "DownThenLeft",
         false,
         0,
         0.5,
         {{500, 0}, {500, 1000}, {0, 0}, {0, 1000}}},
        // Six on a sheet read as 2000 x 1000: 3 x 2 cells of 666.7 x 500,
        // pages scaled by a quarter (250 x 500), centred in each.
        {"6",
         6,
         "RightThenDown",
         false,
         1,
         0.25,
         {{208, 0}, {875, 0}, {1542, 0}, {208, 500}, {875, 500}, {1542, 500}}},
        {"9",
         9,
         "RightThenDown",
         false,
         0,
         1.0 / 3,
         {{0, 0},
          {333, 0},
          {667, 0},
          {0, 667},
          {333, 667},
          {667, 667},
          {0, 1333},
          {333, 1333},
          {667, 1333}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        qz::unidrv::PclXlLayout layout;
        layout.perSheet = c.perSheet;
        layout.order = c.order;
        const PclXlStream stream = Laid(layout, static_cast<int>(c.origins.size()), 7, 1,
                                        DMDUP_SIMPLEX, c.landscape, c.paper);
        ASSERT_TRUE(stream.ok) << stream.error;
        const std::vector<SideSeen> sides = SidesOf(stream);
        ASSERT_EQ(sides.size(), 1u);
        EXPECT_EQ(sides[0].orientation, c.orientation);
        ASSERT_EQ(sides[0].cells.size(), c.origins.size());
        for (size_t i = 0; i < c.origins.size(); ++i) {
            const SideSeen::Cell& cell = sides[0].cells[i];
            EXPECT_EQ(cell.text, "P" + std::to_string(i + 1));
            EXPECT_NEAR(cell.scale, c.scale, 1e-4) << i;
            EXPECT_NEAR(cell.x, c.origins[i].first, 1) << i;
            EXPECT_NEAR(cell.y, c.origins[i].second, 1) << i;
        }
    }
}

// Sixteen a sheet: a 4 x 4 grid of 250 x 500 cells.
TEST(PclXlJob, SixteenPagesFillOneSheet) {
    qz::unidrv::PclXlLayout layout;
    layout.perSheet = 16;
    const std::vector<SideSeen> sides = SidesOf(Laid(layout, 17));
    ASSERT_EQ(sides.size(), 2u);
    ASSERT_EQ(sides[0].cells.size(), 16u);
    EXPECT_NEAR(sides[0].cells[15].x, 750, 1);
    EXPECT_NEAR(sides[0].cells[15].y, 1500, 1);
    EXPECT_NEAR(sides[0].cells[15].scale, 0.25, 1e-4);
    ASSERT_EQ(sides[1].cells.size(), 1u);
    EXPECT_EQ(sides[1].cells[0].text, "P" + std::string(1, static_cast<char>('1' + 16)));
}

// A poster: each page on N x N sheet sides of its own orientation, each
// side showing one tile of the page enlarged N times (the page moved up and
// left by the tile's column and row times its size), row by row; reverse
// order from the last tile of the last page; collated copies repeat the
// tiles. A poster takes no pages per sheet and no booklet.
TEST(PclXlJob, APosterShowsEachTileOfThePageEnlarged) {
    struct Tile {
        std::string text;
        int column, row;
    };
    const struct {
        const char* name;
        qz::unidrv::PclXlLayout layout;
        int pages;
        SHORT copies, duplex;
        bool landscape;
        std::vector<Tile> tiles;
        Paper paper = Paper::A4;
    } cases[] = {
        {"2 x 2",
         {1, "RightThenDown", false, false, false, 2},
         1,
         1,
         DMDUP_SIMPLEX,
         false,
         {{"P1", 0, 0}, {"P1", 1, 0}, {"P1", 0, 1}, {"P1", 1, 1}}},
        {"2 x 2, landscape",
         {1, "RightThenDown", false, false, false, 2},
         1,
         1,
         DMDUP_SIMPLEX,
         true,
         {{"P1", 0, 0}, {"P1", 1, 0}, {"P1", 0, 1}, {"P1", 1, 1}}},
        {"3 x 3, two pages",
         {1, "RightThenDown", false, false, false, 3},
         2,
         1,
         DMDUP_SIMPLEX,
         false,
         {{"P1", 0, 0},
          {"P1", 1, 0},
          {"P1", 2, 0},
          {"P1", 0, 1},
          {"P1", 1, 1},
          {"P1", 2, 1},
          {"P1", 0, 2},
          {"P1", 1, 2},
          {"P1", 2, 2},
          {"P2", 0, 0},
          {"P2", 1, 0},
          {"P2", 2, 0},
          {"P2", 0, 1},
          {"P2", 1, 1},
          {"P2", 2, 1},
          {"P2", 0, 2},
          {"P2", 1, 2},
          {"P2", 2, 2}}},
        {"2 x 2, reversed",
         {1, "RightThenDown", false, true, false, 2},
         2,
         1,
         DMDUP_SIMPLEX,
         false,
         {{"P2", 1, 1},
          {"P2", 0, 1},
          {"P2", 1, 0},
          {"P2", 0, 0},
          {"P1", 1, 1},
          {"P1", 0, 1},
          {"P1", 1, 0},
          {"P1", 0, 0}}},
        {"2 x 2, two collated copies",
         {1, "RightThenDown", false, false, true, 2},
         1,
         2,
         DMDUP_SIMPLEX,
         false,
         {{"P1", 0, 0},
          {"P1", 1, 0},
          {"P1", 0, 1},
          {"P1", 1, 1},
          {"P1", 0, 0},
          {"P1", 1, 0},
          {"P1", 0, 1},
          {"P1", 1, 1}}},
        {"2 x 2 before 4 a sheet and booklet",
         {4, "DownThenLeft", true, false, false, 2},
         1,
         1,
         DMDUP_SIMPLEX,
         false,
         {{"P1", 0, 0}, {"P1", 1, 0}, {"P1", 0, 1}, {"P1", 1, 1}}},
        // The booklet switch does not make the poster go by sheets.
        {"2 x 2 before booklet, reversed",
         {1, "RightThenDown", true, true, false, 2},
         1,
         1,
         DMDUP_SIMPLEX,
         false,
         {{"P1", 1, 1}, {"P1", 0, 1}, {"P1", 1, 0}, {"P1", 0, 0}}},
        // 4 x 4 of 20000-pixel pages: the last row and column lie beyond
        // what one 16-bit origin moves.
        {"4 x 4, a large page",
         {1, "RightThenDown", false, false, false, 4},
         1,
         1,
         DMDUP_SIMPLEX,
         false,
         {{"P1", 0, 0},
          {"P1", 1, 0},
          {"P1", 2, 0},
          {"P1", 3, 0},
          {"P1", 0, 1},
          {"P1", 1, 1},
          {"P1", 2, 1},
          {"P1", 3, 1},
          {"P1", 0, 2},
          {"P1", 1, 2},
          {"P1", 2, 2},
          {"P1", 3, 2},
          {"P1", 0, 3},
          {"P1", 1, 3},
          {"P1", 2, 3},
          {"P1", 3, 3}},
         Paper::Large},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const PclXlStream stream =
            Laid(c.layout, c.pages, 7, c.copies, c.duplex, c.landscape, c.paper);
        ASSERT_TRUE(stream.ok) << stream.error;
        const std::vector<SideSeen> sides = SidesOf(stream);
        ASSERT_EQ(sides.size(), c.tiles.size());
        const double width = c.paper == Paper::Large ? 20000
                             : c.landscape           ? 2000
                                                     : 1000,
                     height = c.paper == Paper::Large ? 20000
                              : c.landscape           ? 1000
                                                      : 2000;
        for (size_t i = 0; i < sides.size(); ++i) {
            SCOPED_TRACE(i);
            EXPECT_EQ(sides[i].orientation, c.landscape ? 1 : 0);
            ASSERT_EQ(sides[i].cells.size(), 1u);
            const SideSeen::Cell& cell = sides[i].cells[0];
            EXPECT_EQ(cell.text, c.tiles[i].text);
            EXPECT_EQ(cell.scale, c.layout.poster);
            EXPECT_EQ(cell.x, -c.tiles[i].column * width);
            EXPECT_EQ(cell.y, -c.tiles[i].row * height);
        }
    }
    // A poster of 1 or 5 is none: each page once, as drawn.
    for (const int none : {1, 5}) {
        qz::unidrv::PclXlLayout layout;
        layout.poster = none;
        EXPECT_EQ(Texts(SidesOf(Laid(layout, 2))),
                  (std::vector<std::vector<std::string>>{{"P1"}, {"P2"}}));
    }
}

// A 2-sided poster: the tiles on sides in turn; reversed, whole sheets last
// first (a blank back where the tiles end on a front), every side read as
// the page (two pages a sheet asked for too, which a poster does not take).
TEST(PclXlJob, ATwoSidedPosterGoesBySheets) {
    qz::unidrv::PclXlLayout layout;
    layout.perSheet = 2;
    layout.poster = 3;
    layout.reverse = true;
    const std::vector<SideSeen> sides = SidesOf(Laid(layout, 1, 7, 1, DMDUP_VERTICAL));
    ASSERT_EQ(sides.size(), 10u);
    for (const SideSeen& side : sides) EXPECT_EQ(side.orientation, 0);
    // Sheets of tiles (0 1) (2 3) (4 5) (6 7) (8 blank), last first; a tile
    // of column c and row r at (-1000c, -2000r), the blank at (-1, -1).
    const std::vector<std::pair<double, double>> want = {
        {-2000, -4000}, {-1, -1},   {0, -4000}, {-1000, -4000}, {-1000, -2000},
        {-2000, -2000}, {-2000, 0}, {0, -2000}, {0, 0},         {-1000, 0}};
    for (size_t i = 0; i < want.size(); ++i) {
        SCOPED_TRACE(i);
        if (want[i].first == -1) {
            EXPECT_TRUE(sides[i].cells.empty());
            continue;
        }
        ASSERT_EQ(sides[i].cells.size(), 1u);
        EXPECT_EQ(sides[i].cells[0].x, want[i].first);
        EXPECT_EQ(sides[i].cells[0].y, want[i].second);
    }
}

// Each BeginPage names the DEVMODE's tray; the automatic choice, and a
// source PCL XL has no name for, name none.
TEST(PclXlJob, EachPageNamesItsTray) {
    const struct {
        SHORT bin;
        int source;
    } cases[] = {{7, -1}, {257, 4}, {258, 5}, {4, 2},  {1, 4},    {2, 5},
                 {3, 7},  {5, 6},   {6, 2},   {0, -1}, {259, -1}, {15, -1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.bin);
        EXPECT_EQ(qz::unidrv::PclXlMediaSource(c.bin), c.source);
        for (const int perSheet : {1, 2}) {
            qz::unidrv::PclXlLayout layout;
            layout.perSheet = perSheet;
            const std::vector<SideSeen> sides = SidesOf(Laid(layout, 2, c.bin));
            ASSERT_FALSE(sides.empty());
            for (const SideSeen& side : sides) EXPECT_EQ(side.source, c.source);
        }
    }
}

// A document whose pages' drawing is larger than what the job keeps in
// memory (the rest goes to a file of its own): each sheet side shows its
// own page's picture whole, in the layout's order, copy after copy.
TEST(PclXlJob, TheLastPagesOfALongDocumentComeBackWhole) {
    constexpr LONG kSide = 200;  // 24-bit pixels, 120,000 bytes a picture
    constexpr int kPages = 40;   // more than fit in memory
    constexpr int kReadImage = 0xB1;
    const auto picture = [](int page) {
        std::vector<BYTE> rows(static_cast<size_t>(kSide * kSide * 3));
        for (size_t i = 0; i < rows.size(); ++i) rows[i] = static_cast<BYTE>(page * 5 + i % 31);
        return rows;
    };
    const struct {
        const char* name;
        qz::unidrv::PclXlLayout layout;
        SHORT copies;
        std::vector<int> order;  // the page of each side
    } cases[] = {
        {"as drawn", {}, 1, {}},
        {"reverse", {1, "RightThenDown", false, true}, 1, {}},
        {"two collated copies", {1, "RightThenDown", false, false, true}, 2, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        PclXlJob job;
        job.SetLayout(c.layout);
        job.StartDoc();
        DEVMODEW dm{};
        dm.dmPaperSize = 9;
        dm.dmCopies = c.copies;
        for (int page = 0; page < kPages; ++page) {
            job.BeginPage(&dm, 600, SIZEL{1000, 2000});
            std::vector<BYTE> rows = picture(page);
            SURFOBJ source{};
            source.sizlBitmap = {kSide, kSide};
            source.pvScan0 = rows.data();
            source.lDelta = kSide * 3;
            source.iBitmapFormat = BMF_24BPP;
            job.Image(&source, nullptr, RECTL{0, 0, kSide, kSide}, RECTL{0, 0, kSide, kSide});
            job.EndPage();
        }
        std::vector<BYTE> out;
        const std::vector<BYTE> in = Bytes(kHeader + kTrailer);
        job.Filter(in.data(), in.size(), out);
        const PclXlStream stream =
            qztest::ReadPclXl(std::string_view(Text(out)).substr(kHeader.size()));
        ASSERT_TRUE(stream.ok) << stream.error;
        std::vector<int> expected;
        for (int copy = 0; copy < c.copies; ++copy)
            for (int i = 0; i < kPages; ++i)
                expected.push_back(c.layout.reverse ? kPages - 1 - i : i);
        std::vector<int> seen;
        for (const PclXlOperator& op : stream.operators) {
            if (op.code != kReadImage) continue;
            // The picture's rows as the stream carries them (red, green,
            // blue), its first byte telling the page, the rest that it is whole.
            int page = op.data.empty() ? -1 : (static_cast<BYTE>(op.data[0]) - 2) / 5;
            if (page >= 0 && page < kPages) {
                const std::vector<BYTE> rows = picture(page);
                bool same = op.data.size() == rows.size();
                for (size_t i = 0; same && i < rows.size(); i += 3)
                    same = static_cast<BYTE>(op.data[i]) == rows[i + 2] &&
                           static_cast<BYTE>(op.data[i + 1]) == rows[i + 1] &&
                           static_cast<BYTE>(op.data[i + 2]) == rows[i];
                if (!same) page = -1;
            }
            seen.push_back(page);
        }
        EXPECT_EQ(seen, expected);
    }
}

// One page a sheet and the automatic tray: the bytes of a job with no
// layout at all.
TEST(PclXlJob, OnePageASheetKeepsTheBytes) {
    PclXlJob plain;
    plain.StartDoc();
    plain.BeginPage(nullptr, 600, SIZEL{4960, 7015});
    plain.EndPage();
    std::vector<BYTE> out;
    const std::vector<BYTE> in = Bytes(kHeader + kTrailer);
    plain.Filter(in.data(), in.size(), out);
    // BeginSession ... BeginPage (portrait, custom size), the colour space,
    // EndPage, EndSession.
    const std::string stream = Text(out).substr(kHeader.size());
    const std::string body =
        stream.substr(stream.find('\n') + 1, stream.find(kUel) - stream.find('\n') - 1);
    const std::vector<BYTE> bytes{0xC0, 0x00, 0xF8, 0x28,  // Orientation portrait
                                  0xD1, 0x34, 0x08, 0x9A, 0x0B,
                                  0xF8, 0x2F,                    // CustomMediaSize 2100 x 2970
                                  0xC0, 0x02, 0xF8, 0x30,        // in tenths of a millimetre
                                  0x43,                          // BeginPage
                                  0xC0, 0x02, 0xF8, 0x03, 0x6A,  // SetColorSpace RGB
                                  0x44};                         // EndPage
    const std::string page = Text(bytes);
    EXPECT_NE(body.find(page), std::string::npos);
    EXPECT_EQ(body.back(), '\x42');
    // With a one-page layout the same.
    PclXlJob laid;
    laid.SetLayout({1, "LeftThenDown"});
    laid.StartDoc();
    laid.BeginPage(nullptr, 600, SIZEL{4960, 7015});
    laid.EndPage();
    std::vector<BYTE> again;
    laid.Filter(in.data(), in.size(), again);
    EXPECT_EQ(again, out);
}

}  // namespace
