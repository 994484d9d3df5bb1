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

}  // namespace
