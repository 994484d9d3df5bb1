// qzprint on a fresh machine with the sample package: the listing of what
// the printed test document became, for the plain job and the layouts the
// tool can ask for, and the tool's errors.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <png.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include "config/printtime/testing/packet_reader.h"
#include "framework/storage/value_scrambling.h"
#include "render/testing/picture_files.h"
#include "testing/bmp_file.h"
#include "testing/ps_injection.h"
#include "testing/temp_dir.h"
#include "testing/watermark_package.h"
#include "tools/testing/tool_run.h"

namespace {

using qztest::ToolRun;

size_t Count(const std::string& text, const std::string& what) {
    size_t n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
}

class QzprintTest : public testing::Test {
  protected:
    ToolRun Print(const std::string& arguments) {
        return qztest::RunTool("qzprint",
                               "--machine " + dir_.path().string() + " --install " +
                                   (qztest::sourceDir() / "samples" / "qzsample").string() + " " +
                                   arguments);
    }
    // The printer installed before, as it is now.
    ToolRun Again(const std::string& arguments) {
        return qztest::RunTool("qzprint", "--machine " + dir_.path().string() +
                                              " --printer 'QZ Sample 5500' " + arguments);
    }
    qztest::TempDir dir_;
};

TEST_F(QzprintTest, ListsHeaderPagesAndTrailer) {
    const std::string file = (dir_.path() / "job.spool").string();
    const ToolRun run = Print("--pages 2 --out " + file);
    ASSERT_EQ(run.status, 0) << run.out;
    const char* expected[] = {
        "Printed 2 page(s) on QZ Sample 5500: StartDoc TRUE, EndDoc TRUE, job 1,",
        "Job header\n  <ESC>%-12345X@PJL COMMENT DATE=",
        "  @PJL COMMENT DNAME=qzprint test page\n",
        "  @PJL ENTER LANGUAGE=RXPL\nJob\n  StartJob 2\n  SetRasterSmoothingMode 0 0\n",
        "  SetRasterSmoothingMode 0 0\n  SetPatternResolution 200\n",
        "Page 1\n  StartPage\n  SetAxis 1 0 0 1 99.2126 99.2126\n",
        "  ShowPage\n  EndPage 0\nPage 2\n  StartPage\n",
        "  EndPage 0\n  EndJob\nJob trailer\n  <ESC>%-12345X@PJL EOJ\n",
    };
    for (const char* text : expected) EXPECT_NE(run.out.find(text), std::string::npos) << text;
    // The bytes written are the job's, and --list reads them back the same.
    ASSERT_TRUE(std::filesystem::exists(file));
    const ToolRun listed = qztest::RunTool("qzprint", "--list " + file);
    ASSERT_EQ(listed.status, 0) << listed.out;
    EXPECT_EQ(run.out.substr(run.out.find("Job header")), listed.out);
}

TEST_F(QzprintTest, TheDrawingReachesTheSpoolAndThePictures) {
    const std::string stem = (dir_.path() / "page").string();
    const ToolRun run = Print("--pages 1 --png " + stem);
    ASSERT_EQ(run.status, 0) << run.out;
    // The rectangle, the ellipse, the dashed line (the pen's style of 6 and 3
    // scaled by 24 at 600 dots per inch) and one outline glyph a character
    // of "Page 1".
    const char* expected[] = {"  DrawRectangle 600 600 3600 1800 1\n",
                              "  DrawEllipseArc 1200 3450 600 450 0 360\n",
                              "  SetLineType 6 0 dashes[144 72]\n", "  DrawDataFont 600 2520 "};
    for (const char* text : expected) EXPECT_NE(run.out.find(text), std::string::npos) << text;
    EXPECT_EQ(Count(run.out, "  DrawDataFont "), 6u) << run.out;
    // The hatched rectangle, the two pictures (stretched and copied) and the
    // rectangle under the triangle clip, whose path is sent once for its two
    // fills.
    EXPECT_EQ(Count(run.out, "  SetHatchPattern "), 1u) << run.out;
    // The hatch's lines in dark blue (red, green, blue bytes; style 5 sent
    // as 7) on white. The sample printer's default job is monochrome (its
    // header's RENDERMODE=GRAYSCALE): the device gets the colours as they
    // are, white as red, green and blue too (a colour job sends neutral
    // colours as grey ink).
    EXPECT_NE(run.out.find("@PJL SET RENDERMODE=GRAYSCALE\n"), std::string::npos) << run.out;
    EXPECT_NE(
        run.out.find(
            "  SetHatchPattern at[0 0] 2 4 4 0 colour[0 0 128] background[255 255 255] 2 7\n"),
        std::string::npos)
        << run.out;
    EXPECT_EQ(Count(run.out, "  DrawImage "), 2u) << run.out;
    EXPECT_EQ(Count(run.out, "  ClipPath"), 1u) << run.out;
    // The picture of the page: white paper, black where the rectangle is.
    const std::filesystem::path picture = stem + "-1.png";
    ASSERT_TRUE(std::filesystem::exists(picture));
    std::ifstream in(picture, std::ios::binary);
    const std::string bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    EXPECT_EQ(bytes.substr(1, 3), "PNG");
    EXPECT_NE(run.out.find("1 page picture(s)"), std::string::npos) << run.out;
}

// Each picture is of the paper its page is printed on (a quarter of the
// device's pixels at 600 dots per inch): the width and height a PNG file's
// header gives, from its own bytes.
TEST_F(QzprintTest, EachPictureIsOfItsJobsPaper) {
    const struct {
        const char* settings;
        int width, height;  // of the paper, tenths of a millimetre
    } cases[] = {
        {"--set PaperSize=Letter", 2159, 2794},
        {"--set PaperSize=A4", 2100, 2970},
        {"--set PaperSize=A3", 2970, 4200},
        {"--set PaperSize=Legal", 2159, 3556},
        // Landscape pages on an upright sheet.
        {"--set PaperSize=A3 --set Orientation=Landscape", 2970, 4200},
        {"--set Duplex=None --set PaperSize=SpecifySize --set CustomPageWidth=1500 "
         "--set CustomPageLength=2000",
         1500, 2000},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.settings);
        const std::string stem = (dir_.path() / "paper").string();
        std::filesystem::remove(stem + "-1.png");
        const ToolRun run =
            Print(std::string("--pages 1 --quiet --png ") + stem + " " + c.settings);
        ASSERT_EQ(run.status, 0) << run.out;
        std::ifstream in(stem + "-1.png", std::ios::binary);
        const std::string bytes{std::istreambuf_iterator<char>(in),
                                std::istreambuf_iterator<char>()};
        ASSERT_GE(bytes.size(), 24u);
        ASSERT_EQ(bytes.substr(12, 4), "IHDR");
        auto be32 = [&](size_t at) {
            uint32_t v = 0;
            for (size_t i = 0; i < 4; ++i) v = v << 8 | static_cast<uint8_t>(bytes[at + i]);
            return static_cast<int>(v);
        };
        EXPECT_NEAR(be32(16), c.width * 600 / 254 / 4, 1);
        EXPECT_NEAR(be32(20), c.height * 600 / 254 / 4, 1);
    }
}

TEST_F(QzprintTest, CopiesNupAndBookletChangeWhatLeaves) {
    const struct {
        const char* arguments;
        size_t sheetSides;
        const char* axis;  // one axis the layout must send
    } kCases[] = {
        {"--pages 2 --copies 3", 6, "SetAxis 1 0 0 1 99.2126 99.2126\n"},
        // On the sample's Letter paper, as its settings start.
        {"--pages 5 --nup 4", 2, "SetAxis 0.5 0 0 0.5 2550 3300\n"},
        {"--pages 4 --booklet", 2, "SetAxis 0 0.653012 -0.653012 0 4279.52 3300\n"},
        {"--pages 3 --reverse", 3, "SetAxis 1 0 0 1 99.2126 99.2126\n"},
        // The image-processing module is not installed: the driver converts itself.
        {"--pages 1 --set ImageProcessing=On", 1, "SetAxis 1 0 0 1 99.2126 99.2126\n"},
    };
    for (const auto& c : kCases) {
        const ToolRun run = Print(c.arguments);
        ASSERT_EQ(run.status, 0) << c.arguments << "\n" << run.out;
        EXPECT_EQ(Count(run.out, "  StartPage\n"), c.sheetSides) << c.arguments;
        EXPECT_NE(run.out.find(c.axis), std::string::npos) << c.arguments << "\n" << run.out;
    }
}

TEST_F(QzprintTest, PageOutlinesFrameEachLogicalPageOfTheSheet) {
    // Two pages on one sheet: with outlines on, the sheet side ends with the
    // frame style (a quarter point at 600 dpi: width 2, round joins and caps,
    // solid, black) and four strokes around each cell, inset by the half width.
    const ToolRun plain = Print("--pages 2 --nup 2");
    const ToolRun framed = Print("--pages 2 --nup 2 --set DrawOutlines=On");
    ASSERT_EQ(plain.status, 0) << plain.out;
    ASSERT_EQ(framed.status, 0) << framed.out;
    EXPECT_EQ(Count(framed.out, "  DrawPath\n"), Count(plain.out, "  DrawPath\n") + 8);
    EXPECT_EQ(plain.out.find("SetLineType 1 0 dashes[]"), std::string::npos);
    const std::string style =
        "  InitClip\n  SetLineWidth 2\n  SetLineJoin 2\n  SetLineCap 2\n"
        "  SetLineType 1 0 dashes[]\n  SetDrawMode 1\n  SetRopMode 1 13\n"
        "  SetSolidColor 1 4 colour[0 0 0]\n";
    const size_t at = framed.out.find(style);
    ASSERT_NE(at, std::string::npos) << framed.out;
    // The first cell on the sample's Letter paper (the page geometry's
    // rectangle 99, 3299 - 5000, 6500), stroked round from its top left corner.
    const char* strokes[] = {"MovePoint 101 3301\n  AddLinePath 1 points[101 6498]\n",
                             "MovePoint 101 6498\n  AddLinePath 1 points[4998 6498]\n",
                             "MovePoint 4998 6498\n  AddLinePath 1 points[4998 3301]\n",
                             "MovePoint 4998 3301\n  AddLinePath 1 points[101 3301]\n"};
    size_t from = at;
    for (const char* stroke : strokes) {
        from = framed.out.find(std::string("  InitPath\n  ") + stroke + "  DrawPath\n", from);
        ASSERT_NE(from, std::string::npos) << stroke << "\n" << framed.out;
    }
    // All of it before the sheet side is shown.
    EXPECT_LT(from, framed.out.find("  ShowPage\n", at));
}

TEST_F(QzprintTest, TheSamplersBrushesAndBitmapsLeaveAsTheirCommands) {
    const std::string file = (dir_.path() / "sampler.spool").string();
    const ToolRun run = Print("--sampler --set OutputColor=Color --out " + file);
    ASSERT_EQ(run.status, 0) << run.out;
    EXPECT_EQ(run.out.find("refused"), std::string::npos) << run.out;
    // In the order drawn: each brush with its colour (red, green, blue bytes
    // for a colour, one byte for a grey), then its rectangle.
    const char* expected[] = {
        // Solid red.
        "  SetSolidColor 2 4 colour[255 0 0]\n  SetFillMode 1\n  SetDrawMode 2\n"
        "  DrawRectangle 300 300 900 600 1\n",
        // A blue cross hatch (style 4 sent as 6) on a transparent background.
        "  SetHatchPattern at[0 0] 2 4 3 0 colour[0 0 255] background[0] 2 6\n"
        "  DrawRectangle 1000 300 1600 600 1\n",
        // A one-bit pattern: a green mask of its rows.
        "  SetMaskPattern at[0 0] 2 4 3 1 colour[0 255 0] background[0] 2 8 8 "
        "mask[170 85 170 85 170 85 170 85]\n  DrawRectangle 1700 300 2300 600 1\n",
        // An eight-bit pattern: its pixels through its palette, red, green, blue.
        "  SetRasterPattern at[0 0] 2 4 8 8 8 1 192 data[0 64 255 36 64 219 72 64 183 ",
        // The grey fill XORed: the raster operation, the grey level.
        "  SetRopMode 1 7\n  SetSolidColor 2 3 colour[127]\n  DrawRectangle 3100 300 3700 600 1\n",
        // BitBlt with SRCCOPY: one image per bitmap, scaled from 8 x 4 into 160 x 80.
        "  SetRopMode 2 204\n",
        // One bit: indexed (11) with its two palette entries (blue, green,
        // red), one byte a row.
        "  DrawImage placement[300 1000 0.05 0 0 0.05] 8 4 0 0 0 1 11 8 2 6 "
        "palette[255 64 0 0 64 255] 1 1 1 4 [...] data[15 15 15 15] 0\n",
        // Four bits: two pixels a byte, eight palette entries.
        "  DrawImage placement[700 1000 0.05 0 0 0.05] 8 4 0 0 0 1 11 8 8 24 palette[255 64 0 219 ",
        "1 4 1 16 [...] data[1 35 69 103 1 35 69 103 1 35 69 103 1 35 69 103] 0\n",
        // Eight bits: a byte a pixel.
        "  DrawImage placement[1100 1000 0.05 0 0 0.05] 8 4 0 0 0 1 11 8 8 24 ",
        "1 8 1 32 [...] data[0 1 2 3 4 5 6 7 0 1 2 3 4 5 6 7 ",
        // 16 bits (5-6-5): direct colour (4), three bytes a pixel, its fields
        // widened to eight bits.
        "  DrawImage placement[1500 1000 0.05 0 0 0.05] 8 4 0 0 0 1 4 0 0 0 palette[] 1 8 1 96 "
        "[...] data[0 65 255 33 65 222 ",
        // 24 and 32 bits, and the 24 bits kept bottom-up: the same pixels.
        "  DrawImage placement[1900 1000 0.05 0 0 0.05] 8 4 0 0 0 1 4 0 0 0 palette[] 1 8 1 96 "
        "[...] data[0 64 255 32 64 223 ",
        "  DrawImage placement[2300 1000 0.05 0 0 0.05] 8 4 0 0 0 1 4 0 0 0 palette[] 1 8 1 96 "
        "[...] data[0 64 255 32 64 223 ",
        "  DrawImage placement[300 1400 0.05 0 0 0.05] 8 4 0 0 0 1 4 0 0 0 palette[] 1 8 1 96 "
        "[...] data[0 64 255 32 64 223 ",
        // BitBlt's pattern copy (0xF0F0) with a magenta diagonal hatch, and
        // the destination inverted (0x5555, R2_NOT) without a brush.
        "  SetRopMode 1 13\n  SetHatchPattern at[0 0] 2 4 3 0 colour[255 0 255] background[0] 2 4\n"
        "  DrawRectangle 700 1400 1100 1600 1\n",
        "  SetRopMode 1 6\n  DrawRectangle 1200 1400 1600 1600 1\n  ShowPage\n",
    };
    size_t at = 0;
    for (const char* text : expected) {
        const size_t found = run.out.find(text, at);
        ASSERT_NE(found, std::string::npos) << text << "\n" << run.out;
        at = found + std::strlen(text);
    }
    // The spool file lists the same.
    const ToolRun listed = qztest::RunTool("qzprint", "--list " + file);
    ASSERT_EQ(listed.status, 0) << listed.out;
    EXPECT_EQ(run.out.substr(run.out.find("Job header")), listed.out);
}

// A grey job ("OutputColor" Gray) sends the sampler's bitmaps as grey ink:
// each palette entry or pixel one byte, 255 less its luminance (77 red,
// 151 green, 28 blue in 256ths); the indexed bitmaps keep their indices.
TEST_F(QzprintTest, AGreyJobSendsTheSamplersBitmapsAsInk) {
    const ToolRun run = Print("--sampler --set OutputColor=Gray");
    ASSERT_EQ(run.status, 0) << run.out;
    const char* expected[] = {
        "@PJL SET RENDERMODE=GRAYSCALE\n",
        // One bit: grey indexed (10), the entries (blue, green, red) 255 64 0
        // and 0 64 255 as 190 and 141.
        "  DrawImage placement[300 1000 0.05 0 0 0.05] 8 4 0 0 0 1 10 8 2 2 palette[190 141] "
        "1 1 1 4 [...] data[15 15 15 15] 0\n",
        "  DrawImage placement[1100 1000 0.05 0 0 0.05] 8 4 0 0 0 1 10 8 8 8 ",
        "1 8 1 32 [...] data[0 1 2 3 4 5 6 7 0 1 2 3 4 5 6 7 ",
        // 24 bits: grey (3), a byte a pixel; red 255, green 64, blue 0 is 141.
        "  DrawImage placement[1900 1000 0.05 0 0 0.05] 8 4 0 0 0 1 3 0 0 0 palette[] 1 8 1 32 "
        "[...] data[141 147 153 159 166 172 178 184 ",
    };
    size_t at = 0;
    for (const char* text : expected) {
        const size_t found = run.out.find(text, at);
        ASSERT_NE(found, std::string::npos) << text << "\n" << run.out;
        at = found + std::strlen(text);
    }
    EXPECT_EQ(run.out.find(" 1 4 0 0 0 palette[] "), std::string::npos) << run.out;
}

// A picture file placed through the picture escapes leaves as its own
// bytes behind its image command (JPEG data: colour format 5, compression 4;
// PNG: colour format 4, compression 8, both read by the device), in a grey
// job as in one whose colour is detected per page; a colour job refuses the
// picture escape and the picture is missing.
TEST_F(QzprintTest, APicturePlacedThroughTheEscapesLeavesAsItsFilesBytes) {
    std::vector<uint8_t> rgb;
    for (int i = 0; i < 12; ++i)
        for (int c : {20 * i, 200 - 10 * i, 90}) rgb.push_back(static_cast<uint8_t>(c));
    const struct {
        const char* name;
        std::string bytes;
        const char* command;  // the listing's image command, after the placement
    } kPictures[] = {
        {"picture.png", picturetest::Png(6, 2, rgb), " 6 2 0 0 0 1 4 0 0 0 palette[] 1 8 8 "},
        {"picture.jpg", picturetest::Jpeg(6, 2, rgb), " 6 2 0 0 0 1 5 0 0 0 palette[] 1 8 4 "},
    };
    const struct {
        const char* settings;
        bool taken;
    } kJobs[] = {{"", true}, {"--set OutputColor=Auto", true}, {"--set OutputColor=Color", false}};
    for (const auto& picture : kPictures) {
        const std::filesystem::path file = dir_.path() / picture.name;
        std::ofstream(file, std::ios::binary) << picture.bytes;
        for (const auto& job : kJobs) {
            SCOPED_TRACE(std::string(picture.name) + " " + job.settings);
            const std::string spool = (dir_.path() / "picture.spool").string();
            const ToolRun run = Print("--pages 1 --picture " + file.string() + " --out " + spool +
                                      " " + job.settings);
            // A refused picture is missing from the job: the run says so with its status.
            ASSERT_EQ(run.status, job.taken ? 0 : 5) << run.out;
            EXPECT_EQ(run.out.find("1 drawing call(s) refused by the plug-in") != std::string::npos,
                      !job.taken)
                << run.out;
            std::ifstream in(spool, std::ios::binary);
            const std::string bytes{std::istreambuf_iterator<char>(in),
                                    std::istreambuf_iterator<char>()};
            EXPECT_EQ(bytes.find(picture.bytes) != std::string::npos, job.taken);
            const std::string command =
                std::string("  DrawImage placement[2100 5100 1 0 0 1]") + picture.command;
            EXPECT_EQ(run.out.find(command) != std::string::npos, job.taken) << run.out;
            // The gate is taken, the picture escape (the last call) refused.
            EXPECT_EQ(run.out.find("drawing call 10 refused") != std::string::npos, !job.taken)
                << run.out;
        }
    }
    // What is no picture, and a file that is not there.
    std::ofstream(dir_.path() / "text.png") << "not a picture";
    const ToolRun text = Print("--pages 1 --picture " + (dir_.path() / "text.png").string());
    EXPECT_EQ(text.status, 1) << text.out;
    EXPECT_NE(text.out.find("text.png: neither a JPEG nor a PNG"), std::string::npos) << text.out;
    const ToolRun missing = Print("--pages 1 --picture " + (dir_.path() / "none.jpg").string());
    EXPECT_EQ(missing.status, 3) << missing.out;
}

// Input files that are no such file: a folder, a device that never ends, a
// file too large to be a job, an empty file or zeros. Each is refused at once
// with the file named, never read on and never taken as an empty job.
TEST_F(QzprintTest, InputFilesThatAreNotWhatTheOptionReadsAreRefused) {
    const std::filesystem::path empty = dir_.path() / "empty.spool";
    std::ofstream(empty).close();
    const std::filesystem::path zeros = dir_.path() / "zeros.spool";
    std::ofstream(zeros, std::ios::binary) << std::string(1 << 20, '\0');
    const std::filesystem::path sparse = dir_.path() / "sparse.spool";
    std::ofstream(sparse).close();
    std::filesystem::resize_file(sparse, std::uintmax_t{2} << 30);  // 2 GiB, nothing written
    const std::string folder = dir_.path().string();
    const struct {
        std::string args;
        int status;
        std::string says;
    } cases[] = {
        {"--list " + folder, 1, "spool file " + folder + " is a folder"},
        {"--list /dev/zero", 1, "spool file /dev/zero is a device, not a file"},
        {"--list " + sparse.string(), 1, "is larger than 536870912 bytes"},
        {"--list " + empty.string(), 1, "is not a spool file"},
        {"--list " + zeros.string(), 1, "is not a spool file"},
        {"--list " + (dir_.path() / "none.spool").string(), 3, "no such spool file"},
        {"--list-packet " + folder, 1, "packet file " + folder + " is a folder"},
        {"--list-packet /dev/zero", 1, "packet file /dev/zero is a device, not a file"},
    };
    for (const auto& c : cases) {
        const ToolRun r = qztest::RunTool("qzprint", c.args);
        EXPECT_EQ(r.status, c.status) << c.args << "\n" << r.out;
        EXPECT_NE(r.out.find(c.says), std::string::npos) << c.args << "\n" << r.out;
    }
    for (const std::string& picture : {folder, std::string("/dev/zero"), sparse.string()}) {
        const ToolRun r = Print("--pages 1 --picture " + picture);
        EXPECT_EQ(r.status, 1) << picture << "\n" << r.out;
        EXPECT_NE(r.out.find("picture " + picture), std::string::npos) << r.out;
        EXPECT_EQ(r.out.find("Printed"), std::string::npos) << r.out;
    }
}

TEST_F(QzprintTest, ColourTemperatureAndTheProfileChangeTheColoursSent) {
    // The sampler's solid red and its blue and magenta hatches, as the
    // package's colour settings convert them: none; a colour temperature of
    // 5000 K (standard gamma) warms the blues and leaves the pure red; the
    // package's own ICC profile (qzsample.icc, installed with the driver)
    // for text and graphics moves all three.
    const struct {
        const char* settings;
        const char* red;
        const char* blue;
        const char* magenta;
    } kCases[] = {
        {"", "[255 0 0]", "[0 0 255]", "[255 0 255]"},
        {"--set ProFileSettings=ColorTemperature --set ProColorTemperature=5000K", "[255 0 0]",
         "[0 48 226]", "[255 38 225]"},
        {"--set ProFileSettings=ICCFile --set ProfileMonitor=FileName", "[255 19 0]", "[61 0 254]",
         "[255 0 254]"},
    };
    for (const auto& c : kCases) {
        const ToolRun run = Print(std::string("--sampler --set OutputColor=Color ") + c.settings);
        ASSERT_EQ(run.status, 0) << c.settings << "\n" << run.out;
        const std::string red = std::string("  SetSolidColor 2 4 colour") + c.red +
                                "\n  SetFillMode 1\n  SetDrawMode 2\n  DrawRectangle 300 300 ";
        const std::string blue = std::string("  SetHatchPattern at[0 0] 2 4 3 0 colour") + c.blue +
                                 " background[0] 2 6\n";
        const std::string magenta = std::string("  SetHatchPattern at[0 0] 2 4 3 0 colour") +
                                    c.magenta + " background[0] 2 4\n";
        for (const std::string& line : {red, blue, magenta})
            EXPECT_NE(run.out.find(line), std::string::npos) << c.settings << "\n" << line;
    }
}

// What a user chose on the settings pages and kept with OK is the printer's
// current settings, which every job prints (with --document, the name
// scripts give them, too): four landscape pages laid on one sheet.
TEST_F(QzprintTest, SettingsKeptOnTheSettingsPagesReachTheSpool) {
    const std::string machine = "--machine " + dir_.path().string();
    // Before: a page per sheet side, upright.
    const ToolRun before = Print("--pages 4");
    ASSERT_EQ(before.status, 0) << before.out;
    EXPECT_EQ(Count(before.out, "  StartPage\n"), 4u) << before.out;
    EXPECT_EQ(Count(before.out, "  SetAxis 0 -0.5 0.5 0 "), 0u) << before.out;

    const ToolRun sheet = qztest::RunTool(
        "qzsheet", machine +
                       " --printer 'QZ Sample 5500' --click 1152 --set 1100=A4 --page 3 "
                       "--set '1300=4 Pages' --ok");
    ASSERT_EQ(sheet.status, 0) << sheet.out;
    for (const char* kept :
         {"  MultipleUp = 4Up (was None)\n", "  Orientation = Landscape (was Portrait)\n",
          "  PaperSize = A4 (was Letter)\n"})
        EXPECT_NE(sheet.out.find(kept), std::string::npos) << kept << "\n" << sheet.out;

    const std::string file = (dir_.path() / "kept.spool").string();
    for (const char* arguments : {"--pages 4 --out ", "--document --pages 4 --out "}) {
        const ToolRun kept = Again(arguments + file);
        ASSERT_EQ(kept.status, 0) << arguments << "\n" << kept.out;
        // One sheet side, the four pages turned and shrunk onto it.
        EXPECT_EQ(Count(kept.out, "  StartPage\n"), 1u) << arguments << "\n" << kept.out;
        EXPECT_EQ(Count(kept.out, "  SetAxis 0 -0.5 0.5 0 "), 4u) << arguments << "\n" << kept.out;
    }
    // The spool file's bytes say the same when read back.
    const ToolRun listed = qztest::RunTool("qzprint", "--list " + file);
    ASSERT_EQ(listed.status, 0) << listed.out;
    EXPECT_EQ(Count(listed.out, "  SetAxis 0 -0.5 0.5 0 "), 4u) << listed.out;
    // --copies counts over the settings.
    const ToolRun copies = Again("--pages 4 --copies 2");
    ASSERT_EQ(copies.status, 0) << copies.out;
    EXPECT_EQ(Count(copies.out, "  StartPage\n"), 2u) << copies.out;
}

// The resolution and paper source chosen on the pages are kept by the core
// in its own part of the DEVMODE and, at OK, in the public fields it keeps
// in line with them; the next print merges both, so the page is drawn at
// 1200 dots per inch (the 4.2 mm margins twice as many dots).
TEST_F(QzprintTest, TheResolutionAndTrayChosenOnThePagesReachTheJob) {
    const std::string machine = "--machine " + dir_.path().string();
    const ToolRun plain = Print("--pages 1");
    ASSERT_EQ(plain.status, 0) << plain.out;
    EXPECT_EQ(Count(plain.out, "  SetAxis 1 0 0 1 99.2126 99.2126\n"), 1u) << plain.out;

    const ToolRun sheet = qztest::RunTool(
        "qzsheet", machine +
                       " --printer 'QZ Sample 5500' --page 1 --set '1170=Tray 2' --page 5 "
                       "--set '1500=1200 dpi' --ok");
    ASSERT_EQ(sheet.status, 0) << sheet.out;
    for (const char* kept : {"  InputBin = Tray2 (was Auto)\n", "  Resolution = 1200 (was 600)\n"})
        EXPECT_NE(sheet.out.find(kept), std::string::npos) << kept << "\n" << sheet.out;

    const std::string file = (dir_.path() / "kept.spool").string();
    const ToolRun kept = Again("--document --pages 1 --out " + file);
    ASSERT_EQ(kept.status, 0) << kept.out;
    EXPECT_EQ(Count(kept.out, "  SetAxis 1 0 0 1 198.425 198.425\n"), 1u) << kept.out;
    EXPECT_EQ(Count(kept.out, "dashes[288 144]"), 1u) << kept.out;
    // The spool file's bytes say the same when read back.
    const ToolRun listed = qztest::RunTool("qzprint", "--list " + file);
    ASSERT_EQ(listed.status, 0) << listed.out;
    EXPECT_EQ(Count(listed.out, "  SetAxis 1 0 0 1 198.425 198.425\n"), 1u) << listed.out;
    // Read back another way: the settings of the kept document, as the other tool shows them.
    const ToolRun described = qztest::RunTool(
        "qzdescribe", machine + " --printer 'QZ Sample 5500' --core unidrv --options");
    ASSERT_EQ(described.status, 0) << described.out;
    for (const char* line : {"InputBin/Paper Source: Auto Tray1 *Tray2 Bypass\n",
                             "Resolution/Resolution: 600 *1200\n"})
        EXPECT_NE(described.out.find(line), std::string::npos) << line << described.out;
}

TEST_F(QzprintTest, AJobWithSpecialPagesListsItsTicketFirst) {
    // A front cover printed outside on A4, in the DEVMODE's special-pages
    // summary (8283 bytes, as hexadecimal text).
    std::string summary = "01000000010e0009000000010000000000000000";
    summary.resize(2 * 8283, '0');
    const ToolRun run = Print("--pages 1 --set SpecialPagesSummary=" + summary);
    ASSERT_EQ(run.status, 0) << run.out;
    const char* expected[] = {
        "Job ticket\n  <?xml version=\"1.0\" encoding=\"UTF-8\"?><CR>\n"
        "  <qjtf version=\"1.0\" mkrv-version=\"2.06\" xml:lang=\"en-US\"><CR>\n",
        "  \t\t<cover-front syntax=\"collection\"><CR>\n"
        "  \t\t\t<cover-type syntax=\"keyword\">print-front</cover-type><CR>\n",
        "  \t\t\t\t\t<x-dimension syntax=\"collection\">21000</x-dimension><CR>\n",
        "  </qjtf>\nJob header\n  <ESC>%-12345X@PJL COMMENT DATE=",
        "  @PJL ENTER LANGUAGE=RXPL\nJob\n  StartJob 2\n",
        "Job trailer\n  <ESC>%-12345X@PJL EOJ\n",
    };
    for (const char* text : expected)
        EXPECT_NE(run.out.find(text), std::string::npos) << text << "\n" << run.out;
    // Without special pages there is no ticket.
    EXPECT_EQ(Print("--pages 1").out.find("Job ticket"), std::string::npos);
}

TEST_F(QzprintTest, AnAbortedDocumentIsWithdrawn) {
    const ToolRun run = Print("--abort");
    EXPECT_EQ(run.status, 0) << run.out;
    EXPECT_NE(run.out.find("0 bytes (the job was withdrawn)"), std::string::npos) << run.out;
    EXPECT_EQ(run.out.find("Job header"), std::string::npos);
}

std::string ReadFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Through both plug-ins on a PostScript printer (whose render plug-in lies
// outside the system and is played by the scripted render side): the events
// the configuration plug-in wants, the escapes it sends (each page asks for
// the render job's settings until it has them; this render side has none),
// and the packet's bytes as the render side receives them.
TEST_F(QzprintTest, ThroughBothPluginsTheEscapesAndThePacketLeaveAsRecorded) {
    const std::filesystem::path packet = dir_.path() / "job.packet";
    const ToolRun run = Print("--events --core ps --pages 2 --packet " + packet.string());
    ASSERT_EQ(run.status, 0) << run.out;
    EXPECT_NE(run.out.find("Printed 2 page(s) on QZ Sample 5500: StartDoc TRUE, EndDoc TRUE, "
                           "job 1, "),
              std::string::npos)
        << run.out;
    const char* expected =
        "Document events\n"
        "  QUERYFILTER -> 1\n  CREATEDCPRE -> 1\n  STARTDOC -> 1\n  STARTDOCPOST -> 1\n"
        "  STARTPAGE -> 1\n  STARTPAGE -> 1\n  DELETEDC -> 1\n"
        "Escapes\n"
        "  QZDl: in 8, out 0 -> 1\n"
        "  QZDm 4: in 8, out 0 -> 13716\n  QZDm 4: in 8, out 13716 -> 13716\n"
        "  QZDm 2: in 8, out 8 -> 8\n"
        "  QZDj: in 928, out 0 -> 1\n"
        "  QZDm 5: in 8, out 0 -> 0\n  QZDm 5: in 8, out 0 -> 0\n"
        "Packet of 928 bytes, 2 item(s)\n"
        "  item 4098 (job information), 768 bytes\n"
        "    entry 1: 1\n    entry 2: \"qzprint test page\"\n    entry 3: \"User\"\n"
        "    entry 4: \"QZ Sample 5500\"\n    entry 5: \"QZHOST\"\n    entry 7: \"FILE:\"\n"
        "    entry 8: 1\n    entry 11: \"\"\n    entry 13: \"\"\n    entry 16: 536 bytes\n"
        "    entry 17: \"NormalPrint\"\n    entry 19: \"\"\n"
        "  item 8193 (external printer data), 116 bytes\n"
        "    TonerSave=Off\n    InstalledMemory=512MB\n    WarningDisplaying=Show\n"
        "    ImageScale=1.500000\n"
        "    DocumentNote=Dflt\n    DeviceSerial=Dflt\n";
    // The job the PostScript core wrote is listed after the packet.
    const size_t printed = run.out.find("Document events"), job = run.out.find("PostScript job: ");
    ASSERT_NE(printed, std::string::npos) << run.out;
    ASSERT_NE(job, std::string::npos) << run.out;
    EXPECT_EQ(run.out.substr(printed, job - printed), expected);
    // The bytes, whole: the header record, the two items padded to 4 bytes,
    // the end record.
    const std::string golden =
        ReadFile(qztest::sourceDir() / "tools" / "qzprint" / "testdata" / "postscript_job.packet");
    ASSERT_EQ(golden.size(), 928u);
    EXPECT_EQ(ReadFile(packet), golden);
    EXPECT_EQ(golden.substr(0, 20), std::string("\xFE\xFF\xFF\xFF\x0C\0\0\0\0\0\x01\0"
                                                "\x02\0\0\0\x84\x03\0\0",
                                                20));
    EXPECT_EQ(golden.substr(920), std::string("\xFF\xFF\xFF\xFF\0\0\0\0", 8));
}

// A bitmap watermark is drawn at each page step of the Unidrv job while it has
// a name and a text (the edit dialog stores its default text "Watermark" for
// a bitmap); without either there is no watermark.
TEST_F(QzprintTest, ABitmapWatermarkIsDrawnWhileItHasANameAndAText) {
    qztest::BmpSpec spec;
    spec.width = 40;
    spec.height = 20;
    spec.pixels.assign(800, 0x00FF0000);  // blue (0x00BBGGRR)
    const std::filesystem::path bitmap = dir_.path() / "logo.bmp";
    std::ofstream(bitmap, std::ios::binary) << qztest::MakeBmp(spec);
    const std::string bitmapSetting =
        "--set wmType=Bitmap --set 'wmBitmap=" + bitmap.string() + "' ";
    const struct {
        const char* name;
        const char* text;
        size_t bitmaps;
    } cases[] = {{"Logo", "Watermark", 2}, {"Logo", "", 0}, {"", "Watermark", 0}};
    bool installed = false;
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string("name \"") + c.name + "\", text \"" + c.text + "\"");
        const std::string options =
            "--events --pages 2 --quiet --set 'wmName=" + std::string(c.name) +
            "' --set 'wmText=" + c.text + "' " + bitmapSetting + "--watermark " +
            (dir_.path() / "b").string();
        const ToolRun run = installed ? Again(options) : Print(options);
        installed = true;
        ASSERT_EQ(run.status, 0) << run.out;
        EXPECT_EQ(Count(run.out, ", watermark: bitmap "), c.bitmaps) << run.out;
        EXPECT_EQ(Count(run.out, ", watermark: text "), 0u) << run.out;
        if (c.bitmaps)
            EXPECT_NE(run.out.find("  page 2, watermark: bitmap "), std::string::npos) << run.out;
    }
}

// The PostScript print-time watermark of the job: its texts listed, placed in
// a PostScript job and drawn by Ghostscript. The sample selects no watermark,
// so every text is empty and the pages show only their own content.
TEST_F(QzprintTest, TheWatermarkOfAPostScriptJobIsListedAndDrawn) {
    const std::string stem = (dir_.path() / "wm").string();
    const ToolRun run = Print("--events --core ps --pages 2 --quiet --watermark " + stem);
    ASSERT_EQ(run.status, 0) << run.out;
    EXPECT_NE(run.out.find("PostScript watermark\n"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("no watermark code (no watermark selected)"), std::string::npos)
        << run.out;
    EXPECT_EQ(qztest::RunTool("qzprint", "--watermark w --caps --printer X").status, 2);
    EXPECT_EQ(qztest::RunTool("qzprint", "--events --core ps --header page --printer X").status, 2);
    // --document names the printer's current settings, as every job prints them.
    EXPECT_EQ(Print("--core ps --document --quiet --watermark " + stem).status, 0);

    // A package whose settings choose a text watermark: the first page
    // defines the procedure, the pages call it, Ghostscript draws both.
    if (!qztest::HaveGhostscript()) GTEST_SKIP() << "no Ghostscript";
    const std::filesystem::path package = dir_.path() / "wmpkg";
    qztest::MakeWatermarkPackage(qztest::sourceDir() / "samples" / "qzsample", package,
                                 "QZ (draft)");
    const std::string drawn = (dir_.path() / "drawn").string();
    const ToolRun marked = qztest::RunTool(
        "qzprint", "--machine " + (dir_.path() / "wm-machine").string() + " --install " +
                       package.string() + " --events --core ps --pages 2 --quiet --watermark " +
                       drawn);
    ASSERT_EQ(marked.status, 0) << marked.out;
    const std::string expected[] = {
        "  page 1, 102 end of page setup: 0 bytes\n",
        ", defines DrawWatermark\n  page 1, 105 before showpage: ",
        " bytes, calls DrawWatermark\n  page 2, 102 end of page setup: 0 bytes\n",
        "  Ghostscript: 2 page(s) " + drawn + "-N.png, job " + drawn + ".ps\n"};
    for (const std::string& text : expected)
        EXPECT_NE(marked.out.find(text), std::string::npos) << text << marked.out;
    EXPECT_EQ(Count(marked.out, "calls DrawWatermark"), 2u) << marked.out;
    EXPECT_TRUE(std::filesystem::exists(drawn + "-2.png"));
    EXPECT_FALSE(std::filesystem::exists(drawn + "-3.png"));
}

// The sample's own watermark settings, set for the PostScript document: the
// first page defines the procedure, each page calls it, and the text reaches
// the job Ghostscript draws. Without a name there is no watermark.
TEST_F(QzprintTest, TheSamplesWatermarkMarksItsPostScriptJob) {
    if (!qztest::HaveGhostscript()) GTEST_SKIP() << "no Ghostscript";
    const std::string stem = (dir_.path() / "wm").string();
    const ToolRun run = Print(
        "--events --core ps --pages 2 --quiet --set wmName=Draft --set 'wmText=QZ (draft)' "
        "--set wmAngle=30 --watermark " +
        stem);
    ASSERT_EQ(run.status, 0) << run.out;
    EXPECT_NE(run.out.find("  page 1, 17 end of setup: "), std::string::npos) << run.out;
    EXPECT_EQ(Count(run.out, "defines DrawWatermark"), 1u) << run.out;
    EXPECT_EQ(Count(run.out, "calls DrawWatermark"), 2u) << run.out;
    EXPECT_NE(run.out.find("  Ghostscript: 2 page(s) " + stem + "-N.png"), std::string::npos)
        << run.out;
    EXPECT_TRUE(std::filesystem::exists(stem + "-2.png"));
    const std::string job = ReadFile(stem + ".ps");
    EXPECT_EQ(Count(job, "DrawWatermark"), 3u) << job;

    const ToolRun unnamed = Again(
        "--events --core ps --pages 1 --quiet --set wmText=DRAFT "
        "--watermark " +
        (dir_.path() / "none").string());
    ASSERT_EQ(unnamed.status, 0) << unnamed.out;
    EXPECT_NE(unnamed.out.find("no watermark code (no watermark selected)"), std::string::npos)
        << unnamed.out;
    // An option the printer does not offer is not found, before printing.
    EXPECT_EQ(Again("--events --core ps --set wmPosition=Middle --watermark " + stem).status, 3);
}

// The RGB pixels of a PNG file (empty when it cannot be read).
struct RgbPicture {
    uint32_t width = 0, height = 0;
    std::vector<uint8_t> rgb;
    // Pixels in rows [top, bottom) that `is` takes (red, green, blue).
    template <class Is>
    size_t Count(Is is, uint32_t top, uint32_t bottom) const {
        size_t n = 0;
        for (uint32_t y = top; y < std::min(bottom, height); ++y)
            for (uint32_t x = 0; x < width; ++x) {
                const uint8_t* p = &rgb[(static_cast<size_t>(y) * width + x) * 3];
                n += is(p[0], p[1], p[2]);
            }
        return n;
    }
};
RgbPicture ReadRgb(const std::string& file) {
    RgbPicture picture;
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, file.c_str())) return picture;
    image.format = PNG_FORMAT_RGB;
    picture.rgb.resize(PNG_IMAGE_SIZE(image));
    if (!png_image_finish_read(&image, nullptr, picture.rgb.data(), 0, nullptr)) return {};
    picture.width = image.width;
    picture.height = image.height;
    return picture;
}

// On the Unidrv core the render plug-in's page placement asks for the
// sample's print-time drawing at each page step, and the configuration
// plug-in draws it on the printer DC: the watermark in the middle of each
// page, the header and footer lines at their places with the page number of
// the sheet. With 2 pages a sheet the watermark marks each page and the
// header each sheet, the last (half-filled) sheet once at the end of the
// job; a watermark repeated over the sheet is drawn at each sheet's end, in
// the same copies. The copies of a job are the render side's: they add no
// step.
TEST_F(QzprintTest, OnTheUnidrvCoreTheWatermarkAndHeaderAreDrawnAtEachPageStep) {
    // On A4 paper (the sample's settings start on Letter).
    const std::string marked =
        "--quiet --set PaperSize=A4 --set wmName=Draft --set 'wmText=QZ (draft)' ";
    const std::string a = (dir_.path() / "a").string();
    const ToolRun plain = Print("--events --pages 2 " + marked +
                                "--header document=Top,page=Bottom --watermark " + a);
    ASSERT_EQ(plain.status, 0) << plain.out;
    // The text of 10 characters of the font model (277 pixels each at 600
    // dots per inch) centred on the 4960 x 7015 page; the document's name
    // at the top, the page number at the bottom, centred.
    const std::string page1 =
        "  page 1, watermark: text \"QZ (draft)\" at 1095,3147, font -600, angle 0, colour "
        "6666FF\n"
        "  page 1, header and footer: text \"qzprint test page\" at 2058,0, font -83, angle 0, "
        "colour 000000\n"
        "  page 1, header and footer: text \"Page 1\" at 2267,6717, font -83, angle 0, colour "
        "000000\n";
    EXPECT_NE(plain.out.find("Print-time drawing\n" + page1), std::string::npos) << plain.out;
    EXPECT_NE(plain.out.find("  page 2, header and footer: text \"Page 2\" at 2267,6717"),
              std::string::npos)
        << plain.out;
    EXPECT_EQ(Count(plain.out, ", watermark: "), 2u) << plain.out;
    EXPECT_EQ(Count(plain.out, ", header and footer: "), 4u) << plain.out;
    EXPECT_NE(plain.out.find("  2 picture(s) " + a + "-N.png\n"), std::string::npos);
    // The picture of the first page: the watermark's lightened red in the
    // middle, black text at the top and the foot, nothing else.
    const RgbPicture picture = ReadRgb(a + "-1.png");
    ASSERT_EQ(picture.width, 1240u);
    ASSERT_EQ(picture.height, 1753u);
    // (The glyphs' edges blend into the paper.)
    const auto red = [](int r, int g, int b) { return r == 255 && g == b && g <= 110; };
    const auto ink = [](int r, int g, int b) { return r == g && g == b && r < 100; };
    EXPECT_GT(picture.Count(red, 780, 960), 1000u);
    EXPECT_EQ(picture.Count(red, 0, 780) + picture.Count(red, 960, 1753), 0u);
    EXPECT_GT(picture.Count(ink, 0, 25), 100u);
    EXPECT_GT(picture.Count(ink, 1675, 1753), 50u);
    EXPECT_EQ(picture.Count(ink, 25, 1675), 0u);

    struct Case {
        const char* options;
        std::vector<std::string> lines;  // the listing's lines, place and font cut off
    };
    const Case cases[] = {
        {"--pages 3 --nup 2 --copies 2 --header page=RightBottom",
         {"page 1, watermark: text \"QZ (draft)\"", "page 2, watermark: text \"QZ (draft)\"",
          "page 2, header and footer: text \"Page 1\"", "page 3, watermark: text \"QZ (draft)\"",
          "end of job, header and footer: text \"Page 2\""}},
        {"--pages 3 --nup 2 --set wmRepeatOnWholePage=On",
         std::vector<std::string>(21, "page 2, watermark: text \"QZ (draft)\"")},
    };
    for (const Case& c : cases) {
        const ToolRun run = Again("--events " + marked + c.options + " --watermark " +
                                  (dir_.path() / "n").string());
        ASSERT_EQ(run.status, 0) << run.out;
        std::vector<std::string> lines;
        for (size_t at = run.out.find("\n  "); at != std::string::npos;
             at = run.out.find("\n  ", at + 1)) {
            const std::string line = run.out.substr(at + 3, run.out.find('\n', at + 1) - at - 3);
            if (line.find(" at ") != std::string::npos)
                lines.push_back(line.substr(0, line.find(" at ")));
        }
        std::vector<std::string> expected = c.lines;
        if (expected.size() == 21)  // the repeated watermark: the last sheet's at the job's end
            expected.insert(expected.end(), 21, "end of job, watermark: text \"QZ (draft)\"");
        EXPECT_EQ(lines, expected) << c.options << "\n" << run.out;
    }
    // The header items' places are the settings' own: one the printer does
    // not offer is not found, before printing.
    EXPECT_EQ(Again("--events --header page=Middle").status, 3);
    EXPECT_EQ(Again("--events --header pages").status, 2);
    EXPECT_EQ(Again("--events --header page=").status, 2);
}

// What the configuration plug-in draws on the printer DC at each page step
// goes through the render plug-in's drawing hooks into the job's pages: the
// listing of the spool file shows, on each page, the watermark's ten
// characters in its lightened red and the header's and footer's characters
// in black after the test document's own drawing, before the page ends.
TEST_F(QzprintTest, TheWatermarkAndHeaderDrawnOnTheDcAreInTheSpoolFile) {
    const ToolRun run = Print(
        "--events --pages 2 --set wmName=Draft --set 'wmText=QZ (draft)' "
        "--header document=Top,page=Bottom");
    ASSERT_EQ(run.status, 0) << run.out;
    for (const std::string page : {"Page 1\n", "Page 2\n"}) {
        SCOPED_TRACE(page);
        const size_t start = run.out.find("\n" + page);
        ASSERT_NE(start, std::string::npos) << run.out;
        const size_t end = run.out.find("  ShowPage\n", start);
        ASSERT_NE(end, std::string::npos);
        const std::string body = run.out.substr(start, end - start);
        const size_t mark = body.find("  SetSolidColor 2 4 colour[255 102 102]\n");
        ASSERT_NE(mark, std::string::npos) << body;
        // The test document's text: 6 characters; the watermark: 10; the
        // document name at the top: 17; the page number at the foot: 6.
        EXPECT_EQ(Count(body.substr(0, mark), "  DrawDataFont "), 6u) << body;
        EXPECT_EQ(Count(body.substr(mark), "  DrawDataFont "), 10u + 17u + 6u) << body;
        EXPECT_NE(body.find("  SetSolidColor 2 4 colour[0 0 0]\n", mark), std::string::npos);
    }
    // A page language other than the printer's own cannot be chosen.
    const ToolRun pcl = Again("--set PDLKind=PCL --quiet");
    EXPECT_EQ(pcl.status, 5) << pcl.out;
    EXPECT_EQ(Again("--set PDLKind=RXPL --quiet").status, 0);
}

// An application that resets its DC between pages: the reset's event comes
// between the pages; the render side here runs its own job, so the packet is
// not sent again.
TEST_F(QzprintTest, AResetBetweenPagesIsAnEventOfTheJob) {
    const ToolRun run = Print("--events --core ps --pages 2 --reset-at 2");
    ASSERT_EQ(run.status, 0) << run.out;
    EXPECT_NE(run.out.find("  STARTPAGE -> 1\n  RESETDCPOST -> 1\n  STARTPAGE -> 1\n"),
              std::string::npos)
        << run.out;
    EXPECT_EQ(Count(run.out, "  QZDj: "), 1u) << run.out;
    EXPECT_EQ(qztest::RunTool("qzprint", "--reset-at 2 --caps --printer X").status, 2);
    EXPECT_EQ(qztest::RunTool("qzprint", "--events --reset-at 0 --printer X").status, 2);
}

// On a Unidrv printer the render plug-in itself answers: it takes the job
// information the configuration plug-in sends, and only then does the job
// start (a render side that takes none fails STARTDOCPOST).
TEST_F(QzprintTest, ThroughBothPluginsAJobStartsOnlyWhenTheRenderSideTakesItsInformation) {
    const ToolRun run = Print("--events --pages 1");
    EXPECT_EQ(run.status, 0) << run.out;
    EXPECT_NE(run.out.find("  STARTDOCPOST -> 1\n"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("  QZDj: in 2588, out 0 -> 1\n"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("Packet of 2588 bytes, 5 item(s)\n"), std::string::npos) << run.out;
    EXPECT_EQ(run.out.find("qzprint: StartDoc failed"), std::string::npos) << run.out;
}

// The job through both plug-ins on the Unidrv core: the configuration
// plug-in's escapes and packet (its bytes pinned), the packet as the render
// plug-in's reader and an independent reader take it item by item, and the
// job's spool file: the job information in its header as the render side
// writes it from the packet, the pages after it. A reset between pages goes
// to the render plug-in as a new device, and the render DEVMODE is fetched
// again at the next page.
TEST_F(QzprintTest, ThroughBothPluginsTheRenderPluginTakesThePacketAndItsJobCarriesIt) {
    const std::filesystem::path packet = dir_.path() / "job.packet";
    const ToolRun run = Print("--events --pages 2 --packet " + packet.string());
    ASSERT_EQ(run.status, 0) << run.out;
    EXPECT_NE(run.out.find("Printed 2 page(s) on QZ Sample 5500: StartDoc TRUE, EndDoc TRUE, "
                           "job 1, "),
              std::string::npos)
        << run.out;
    const char* transcript =
        "Document events\n"
        "  QUERYFILTER -> 1\n  CREATEDCPRE -> 1\n  STARTDOC -> 1\n  STARTDOCPOST -> 1\n"
        "  ENDPAGE -> 1\n  ENDPAGE -> 1\n  ENDDOC -> 1\n  DELETEDC -> 1\n"
        "Escapes\n"
        "  QZDl: in 8, out 0 -> 1\n"
        "  QZDm 3: in 8, out 0 -> 13560\n  QZDm 3: in 8, out 13560 -> 13560\n"
        // The render block, the marking and job-owner data of the render side.
        "  0x5028: in 0, out 12 -> 1\n"
        "  0x502E: in 2, out 4 -> 1\n"
        "  0x5034: in 2, out 4 -> 1\n  0x5034: in 2, out 850 -> 1\n"
        "  QZDm 2: in 8, out 8 -> 8\n"
        "  QZDj: in 2588, out 0 -> 1\n"
        // Each page end: the render settings once, then the page step; the
        // sample's job has no watermark, header or footer, so the render
        // side's page placement asks for no drawing.
        "  QZDm 5: in 8, out 0 -> 116\n  QZDm 5: in 8, out 116 -> 116\n"
        "  0x5001: in 4, out 44 -> 1\n"
        "  0x5001: in 4, out 44 -> 1\n"
        // The job's end.
        "  0x5001: in 4, out 44 -> 1\n"
        "Packet of 2588 bytes, 5 item(s)\n"
        "  item 4098 (job information), 772 bytes\n"
        "    entry 1: 1\n    entry 2: \"qzprint test page\"\n    entry 3: \"User\"\n"
        "    entry 4: \"QZ Sample 5500\"\n    entry 5: \"QZHOST\"\n    entry 7: \"FILE:\"\n"
        "    entry 8: 1\n    entry 11: \"Auto\"\n    entry 13: \"\"\n    entry 16: 536 bytes\n"
        "    entry 17: \"NormalPrint\"\n    entry 19: \"\"\n"
        "  item 8193 (external printer data), 116 bytes\n"
        "    TonerSave=Off\n    InstalledMemory=512MB\n    WarningDisplaying=Show\n"
        "    ImageScale=1.500000\n"
        "    DocumentNote=Dflt\n    DeviceSerial=Dflt\n"
        "  item 8196 (header and footer), 768 bytes\n"
        "    00 00 00 00 FF FF FF FF FF FF FF FF FF FF FF FF\n";
    ASSERT_NE(run.out.find("Document events"), std::string::npos) << run.out;
    EXPECT_EQ(run.out.substr(run.out.find("Document events"), std::strlen(transcript)), transcript);
    const std::string golden =
        ReadFile(qztest::sourceDir() / "tools" / "qzprint" / "testdata" / "unidrv_job.packet");
    ASSERT_EQ(golden.size(), 2588u);
    EXPECT_EQ(ReadFile(packet), golden);
    // An independent reader of the layout finds the same items.
    std::vector<qztest::PacketItem> items;
    ASSERT_TRUE(qztest::ReadPacket(
        std::span(reinterpret_cast<const BYTE*>(golden.data()), golden.size()), items));
    ASSERT_EQ(items.size(), 5u);
    EXPECT_EQ(items[0].id, 4098u);
    EXPECT_EQ(items[0].data.size(), 772u);
    EXPECT_EQ(items[1].id, 8193u);
    EXPECT_EQ(items[1].data.size(), 116u);
    // The header and footer record: nothing to print, every item without a place.
    EXPECT_EQ(items[2].id, 8196u);
    ASSERT_EQ(items[2].data.size(), 768u);
    EXPECT_EQ(items[2].data[0], 0);
    EXPECT_EQ(items[2].data[4], 0xFF);
    EXPECT_EQ(items[3].id, 8200u);
    EXPECT_EQ(items[3].data.size(), 12u);
    EXPECT_EQ(items[4].id, 8201u);
    EXPECT_EQ(items[4].data.size(), 850u);
    // The render side's job: the job information in the header, then the pages.
    const char* spool[] = {
        "  @PJL SET JOBATTR=\"@LUNA=User\"\n",
        "  @PJL JOB MODE=PRINTER\n",
        "  @PJL SET JOBATTR=\"@CNAM=QZHOST\"\n",
        "  @PJL ENTER LANGUAGE=RXPL\nJob\n  StartJob 2\n",
        "  ShowPage\n  EndPage 0\nPage 2\n  StartPage\n",
        "  EndJob\nJob trailer\n  <ESC>%-12345X@PJL EOJ\n",
    };
    for (const char* text : spool) EXPECT_NE(run.out.find(text), std::string::npos) << text;

    const ToolRun reset = Print("--events --pages 2 --reset-at 2");
    ASSERT_EQ(reset.status, 0) << reset.out;
    EXPECT_NE(reset.out.find("  ENDPAGE -> 1\n  RESETDCPOST -> 1\n  ENDPAGE -> 1\n"),
              std::string::npos)
        << reset.out;
    EXPECT_NE(
        // After the reset the header and footer record goes to the new
        // device; the next page fetches the render DEVMODE again.
        reset.out.find("  0x5007: in 768, out 0 -> 1\n"
                       "  QZDm 3: in 8, out 0 -> 13560\n  QZDm 3: in 8, out 13560 -> 13560\n"),
        std::string::npos)
        << reset.out;
    EXPECT_EQ(Count(reset.out, "  StartPage\n"), 2u) << reset.out;
}

// A secure job set up in the Job Details dialog of the settings pages: the
// user ID and the code typed there reach the job the next print makes, the
// code in its protected form only (in the job information and the job
// header's hold key); the dialog shows it masked and nothing holds it as typed.
TEST_F(QzprintTest, ACodeTypedInTheJobDetailsDialogReachesTheJobProtected) {
    const std::string machine = "--machine " + dir_.path().string();
    ASSERT_EQ(Print("--pages 1").status, 0);
    const std::filesystem::path picture = dir_.path() / "details.png";
    const ToolRun sheet = qztest::RunTool(
        "qzsheet", machine +
                       " --printer 'QZ Sample 5500' --page 4 --set '1400=Secure Print' --page 8 "
                       "--dialog 2093 --type 1270=ann --type 1271=4711 --dialog-png " +
                       picture.string() + " --close ok --click 9224 --ok");
    ASSERT_EQ(sheet.status, 0) << sheet.out;
    for (const char* line :
         {"dialog 2093: type \"****\" into 1271: done\n", "  dialog #2093 ended with OK\n",
          "  JobType = SecurePrint (was NormalPrint)\n", "  SecurePrintUserID = ann (was )\n",
          "  SecurePrintPasscode = (set, not shown) (was (not set))\n"})
        EXPECT_NE(sheet.out.find(line), std::string::npos) << line << sheet.out;
    EXPECT_EQ(sheet.out.find("4711"), std::string::npos) << sheet.out;
    EXPECT_TRUE(std::filesystem::exists(picture));

    const std::filesystem::path packet = dir_.path() / "secure.packet";
    const std::filesystem::path spool = dir_.path() / "secure.spool";
    const ToolRun job = Again("--document --events --pages 1 --packet " + packet.string() +
                              " --out " + spool.string());
    ASSERT_EQ(job.status, 0) << job.out;
    const std::string protectedCode = Qzpf::EncodeProtectedValue("4711");
    for (const std::string& line :
         {std::string("    entry 17: \"SecurePrint\"\n"), std::string("    entry 18: \"ann\"\n"),
          "    entry 19: \"" + protectedCode + "\"\n",
          "  @PJL SET HOLDKEY=\"" + protectedCode + "\"\n",
          std::string("  @PJL SET USERNAME=\"ann\"\n")})
        EXPECT_NE(job.out.find(line), std::string::npos) << line << job.out;
    // Nowhere as typed: not in the listing, the packet's or the spool file's
    // bytes, in single bytes or UTF-16.
    const std::string wide(
        "4\0"
        "7\0"
        "1\0"
        "1\0",
        8);
    EXPECT_EQ(job.out.find("4711"), std::string::npos);
    for (const std::filesystem::path& file : {packet, spool}) {
        const std::string bytes = ReadFile(file);
        ASSERT_FALSE(bytes.empty()) << file;
        EXPECT_EQ(bytes.find("4711"), std::string::npos) << file;
        EXPECT_EQ(bytes.find(wide), std::string::npos) << file;
    }
}

// A packet file listed as the render plug-in reads it: items it has no
// reading for as their bytes, and where a cut packet stops being readable.
TEST_F(QzprintTest, APacketFileIsListedAsTheRenderPluginReadsIt) {
    const std::string packet(
        "\xFE\xFF\xFF\xFF\x0C\0\0\0\0\0\x01\0\x01\0\0\0\x0C\0\0\0"  // header: 1 item
        "\x08\x20\0\0\x03\0\0\0\x0A\x0B\x0C\0"                      // 8200, 3 bytes
        "\xFF\xFF\xFF\xFF\0\0\0\0",
        40);
    const std::filesystem::path whole = dir_.path() / "whole.packet";
    std::ofstream(whole, std::ios::binary) << packet;
    const ToolRun run = qztest::RunTool("qzprint", "--list-packet " + whole.string());
    EXPECT_EQ(run.status, 0) << run.out;
    EXPECT_NE(run.out.find("Packet of 40 bytes, 1 item(s)\n  item 8200 (render block), 3 bytes\n"
                           "    0A 0B 0C\n"),
              std::string::npos)
        << run.out;
    const std::filesystem::path cut = dir_.path() / "cut.packet";
    std::ofstream(cut, std::ios::binary) << packet.substr(0, 30);
    const ToolRun broken = qztest::RunTool("qzprint", "--list-packet " + cut.string());
    EXPECT_EQ(broken.status, 1) << broken.out;
    EXPECT_NE(broken.out.find("Packet of 30 bytes, 0 item(s), then not readable\n"),
              std::string::npos)
        << broken.out;
}

// The capability answers an application gets, asked as the core asks the
// configuration plug-in: counts first, then records into buffers of exactly
// that many (the tool fails when an answer writes past one).
TEST_F(QzprintTest, CapabilityAnswersFitTheirCountsAndListThePackagesPapersAndTrays) {
    const ToolRun run = Print("--caps");
    ASSERT_EQ(run.status, 0) << run.out;
    const char* expected[] = {
        "Device capabilities of QZ Sample 5500 (Unidrv core)\n",
        "DC_PAPERS: 9\n  9\n  8\n  11\n  13\n  1\n  5\n  3\n  12\n  256\n",
        "DC_PAPERSIZE: 9\n  2100 x 2970\n  2970 x 4200\n",
        "DC_MINEXTENT: 1480 x 2100\nDC_MAXEXTENT: 2970 x 4318\n",
        "DC_BINS: 5\n  15\n  7\n  257\n  258\n  4\n",
        "DC_DUPLEX: left to the core\n",
        ("DC_BINNAMES: 5\n  \"unknown\"\n  \"Auto Select\"\n  \"Tray 1\"\n  \"Tray 2\"\n"
         "  \"Bypass Tray\"\n"),
        "DC_ENUMRESOLUTIONS: 2\n  600 x 600\n  1200 x 1200\n",
        "DC_PAPERNAMES: 9\n  \"A4\"\n  \"A3\"\n",
        "  \"User Defined Size\"\nDC_ORIENTATION: 90\nDC_COLLATE: 1\n",
        "DC_STAPLE: left to the core\nDC_COLORDEVICE: 1\nDC_NUP: 1\n  1\n",
    };
    for (const char* text : expected) EXPECT_NE(run.out.find(text), std::string::npos) << text;
}

// A PrintTicket through the provider: the core's N-up feature leaves the
// ticket whatever prefix the document binds the keywords to, the rest stays;
// the conversion marks the DEVMODE through the core (the sample's GPD has
// the marker feature).
TEST_F(QzprintTest, APrintTicketLosesTheCoresNupFeatureAndTheCoresAnswerIsReported) {
    const std::filesystem::path ticket = dir_.path() / "ticket.xml";
    std::ofstream(ticket)
        << "<?xml version=\"1.0\"?>\n<psf:PrintTicket xmlns:psf=\"http://schemas.microsoft.com/"
           "windows/2003/08/printing/printschemaframework\" xmlns:ns0000=\"http://"
           "schemas.microsoft.com/windows/2003/08/printing/printschemakeywords\" version=\"1\">"
           "<psf:Feature name=\"ns0000:JobNUpAllDocumentsContiguously\"><psf:Option "
           "name=\"ns0000:1\"/></psf:Feature><psf:Feature name=\"ns0000:JobCopiesAllDocuments\">"
           "<psf:Option name=\"ns0000:2\"/></psf:Feature></psf:PrintTicket>\n";
    const ToolRun run = Print("--ticket " + ticket.string());
    ASSERT_EQ(run.status, 0) << run.out;
    const char* expected[] = {
        ("  BindPrinter: S_OK (0x00000000)\n"
         "    namespace http://schemas.qzdriver.example/qv/2021/04/printing/printticket\n"),
        ("  ConvertPrintTicketToDevMode: S_OK (0x00000000)\n"
         "    IsSetByPrintTicket=True\n"
         "  ValidatePrintTicket: no conflicts (0x00040001)\n"
         "  ConvertDevModeToPrintTicket: S_OK (0x00000000)\n"),
        "<psf:Feature name=\"ns0000:JobCopiesAllDocuments\">",
    };
    for (const char* text : expected) EXPECT_NE(run.out.find(text), std::string::npos) << text;
    EXPECT_EQ(run.out.find("JobNUpAllDocumentsContiguously"), std::string::npos) << run.out;

    const ToolRun broken = Print("--ticket " + (dir_.path() / "none.xml").string());
    EXPECT_EQ(broken.status, 3) << broken.out;
    EXPECT_NE(broken.out.find("no such PrintTicket"), std::string::npos) << broken.out;
}

// A fax job's cover page carries its texts in the device's fonts, a block
// the stored-page player does not read: the listing reads it in its place
// and goes on to the job's end; a name block likewise.
TEST_F(QzprintTest, AFaxCoverSheetListsToTheJobsEnd) {
    const std::filesystem::path cover =
        qztest::sourceDir() / "render" / "testdata" / "spool" / "fax_cover_1.spool";
    const ToolRun run = qztest::RunTool("qzprint", "--list " + cover.string());
    ASSERT_EQ(run.status, 0) << run.out;
    const char* expected[] = {
        "Page 1\n  StartPage\n",
        ("  InitClip\n  SetDrawMode 2\n  SetRopMode 1 13\n  SetSolidColor 2 4 colour[0 0 0]\n"
         "  DeviceFont 7\n  DeviceFontSize ["),
        "  DeviceText ",
        " \"FAX\"\n",
        "Page 2\n",
        "  EndJob\nJob trailer\n",
    };
    for (const char* text : expected)
        EXPECT_NE(run.out.find(text), std::string::npos) << text << "\n" << run.out;
    // Each text of the block is listed once, with its widths.
    EXPECT_EQ(Count(run.out, "  DeviceText "), Count(ReadFile(cover), "Dd")) << run.out;

    // A device-name block before a page's end.
    std::string spool = ReadFile(cover);
    const size_t end = spool.rfind("ED");
    ASSERT_NE(end, std::string::npos);
    const std::string name("Eg\0\x04QZ55\x3F\x80\0\0\0\0\0\0\0\0\0\0\x3F\x80\0\0\0\0\0\0\0\0\0\0\0",
                           33);
    spool.insert(end, name);
    const std::filesystem::path named = dir_.path() / "named.spool";
    std::ofstream(named, std::ios::binary) << spool;
    const ToolRun withName = qztest::RunTool("qzprint", "--list " + named.string());
    ASSERT_EQ(withName.status, 0) << withName.out;
    EXPECT_NE(withName.out.find("  DeviceName \"QZ55\" [1 0 0 1 0 0]\n  EndPage 0\n"),
              std::string::npos)
        << withName.out;
}

// The device's configuration read through the fake device-configuration DLL
// the tool installs under the sample's name: only with the printer's device
// communication switched on; each answer mapped onto its setting and kept in
// the printer's settings, where the next run (a new process) finds them.
TEST_F(QzprintTest, TheDevicesAnswersReachThePrintersKeptSettings) {
    const std::filesystem::path fax = dir_.path() / "fax.device";
    std::ofstream(fax) << "string _QZZADC_NetworkAddress 192.168.7.7\n"
                          "string _QZZADC_CommunityName private\n"
                          "bool HardDisk 1\nbool FAXUnit 1\n";
    const ToolRun off = Print("--adc --device " + fax.string());
    EXPECT_EQ(off.status, 5) << off.out;
    EXPECT_NE(off.out.find("  GetTrayInfomation: \"Off\"\n"), std::string::npos) << off.out;
    EXPECT_NE(off.out.find("device communication is off"), std::string::npos) << off.out;

    const ToolRun run = Print("--adc --set GetTrayInfomation=On --device " + fax.string());
    ASSERT_EQ(run.status, 0) << run.out;
    const char* expected =
        "Device configuration of QZ Sample 5500 through QZADC.dll\n"
        "  GetTrayInfomation: \"On\"\n"
        "  reading: done (0)\n";
    EXPECT_EQ(run.out.substr(0, std::strlen(expected)), expected) << run.out;
    EXPECT_NE(run.out.find("The device's answers (before -> read; kept)\n"
                           "  HardDisk: \"True\" -> \"True\"; kept \"True\"\n"
                           "  FaxModule: \"False\" -> \"True\"; kept \"True\"\n"),
              std::string::npos)
        << run.out;

    // The next run (the printer as it is, not installed again) finds the
    // switch and the answers kept, and a device without the fax unit takes
    // it away again.
    const std::filesystem::path plain = dir_.path() / "plain.device";
    std::ofstream(plain) << "string _QZZADC_NetworkAddress 192.168.7.8\nbool FAXUnit 0\n";
    const ToolRun again = Again("--adc --device " + plain.string());
    ASSERT_EQ(again.status, 0) << again.out;
    EXPECT_NE(again.out.find("  FaxModule: \"True\" -> \"False\"; kept \"False\"\n"),
              std::string::npos)
        << again.out;
}

// A device that cannot be opened leaves the kept settings as they were; a
// device profile or a choice that is not there is an error of its own.
TEST_F(QzprintTest, ADeviceThatDoesNotAnswerChangesNothing) {
    const std::filesystem::path mute = dir_.path() / "mute.device";
    std::ofstream(mute) << "open 0\nbool FAXUnit 1\n";
    const ToolRun run = Print("--adc --set GetTrayInfomation=On --device " + mute.string());
    EXPECT_EQ(run.status, 4) << run.out;
    EXPECT_NE(run.out.find("  reading: failed (1)\n"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("the device does not answer"), std::string::npos) << run.out;
    const std::filesystem::path fax = dir_.path() / "fax.device";
    std::ofstream(fax) << "bool FAXUnit 1\n";
    // Nothing was kept: the switch is still off.
    EXPECT_EQ(Again("--adc --device " + fax.string()).status, 5);

    EXPECT_EQ(Print("--adc --device " + (dir_.path() / "none.device").string()).status, 3);
    // A printer whose description cannot be read.
    const std::filesystem::path broken = dir_.path() / "broken";
    std::filesystem::copy(qztest::sourceDir() / "samples" / "qzsample", broken);
    std::ofstream(broken / "qzsample.dqds", std::ios::app) << "\r\n*Feature: X\r\n{\r\n";
    const ToolRun unreadable = qztest::RunTool(
        "qzprint", "--machine " + dir_.path().string() + " --install " + broken.string() +
                       " --printer Broken --adc --device " + mute.string());
    EXPECT_EQ(unreadable.status, 1) << unreadable.out;
    // Refused before it is installed, its description file named.
    EXPECT_NE(unreadable.out.find((broken / "qzsample.dqds").string() + ": lack of close brace"),
              std::string::npos)
        << unreadable.out;
    EXPECT_EQ(Print("--adc --set GetTrayInfomation=Maybe").status, 5);
    EXPECT_EQ(qztest::RunTool("qzprint", "--device d --printer X").status, 2);
    EXPECT_EQ(qztest::RunTool("qzprint", "--adc --caps --printer X").status, 2);
    EXPECT_EQ(qztest::RunTool("qzprint", "--adc --core ps --printer X").status, 2);
}

// A job whose end the device's library refuses is not reported as printed:
// qzprint says the plug-in refused the end of the job and exits 5 (refused).
// The library in the machine's driver folder is the recording one, which
// refuses the call its environment names.
TEST_F(QzprintTest, AJobWhoseEndTheLibraryRefusesExitsRefused) {
    const std::filesystem::path folder =
        dir_.path() / "c" / "Windows" / "System32" / "spool" / "DRIVERS" / "x64" / "3";
    std::filesystem::create_directories(folder);
    std::filesystem::copy_file(std::filesystem::path(QZ_FAKES_DIR) / "hostlib" / "qzrxfake.so",
                               folder / "qzrxzd.so");
    const ToolRun printed = Print("--pages 2 --quiet");
    ASSERT_EQ(printed.status, 0) << printed.out;
    for (const char* call : {"RX_SendJobTrailer", "RX_EndJob", "RX_StartPage:2"}) {
        SCOPED_TRACE(call);
        const ToolRun refused = qztest::RunShellCommand(
            "QZ_FAKE_RX_FAIL=" + std::string(call) + " " +
            qztest::Quote(qztest::ToolPath("qzprint").string()) + " --machine " +
            qztest::Quote(dir_.path().string()) + " --printer 'QZ Sample 5500' --pages 2 2>&1");
        EXPECT_EQ(refused.status, 5) << refused.out;
        EXPECT_NE(refused.out.find("the plug-in refused the end of the job"), std::string::npos)
            << refused.out;
    }
}

// The exit statuses of the tools' conventions: 0 done, 1 broken, 2 bad
// usage, 3 not found, 5 refused.
TEST_F(QzprintTest, ClearErrors) {
    EXPECT_EQ(qztest::RunTool("qzprint", "").status, 2);
    EXPECT_EQ(qztest::RunTool("qzprint", "--pages 0 --printer X").status, 2);
    EXPECT_EQ(qztest::RunTool("qzprint", "--set Duplex --printer X").status, 2);
    EXPECT_EQ(qztest::RunTool("qzprint", "--frobnicate").status, 2);
    const ToolRun help = qztest::RunTool("qzprint", "--help");
    EXPECT_EQ(help.status, 0);
    EXPECT_NE(help.out.find("Exit status: 0 done"), std::string::npos) << help.out;
    EXPECT_EQ(qztest::RunTool("qzprint", "--version").status, 0);
    // An option the feature does not offer is not found, as qzdescribe says;
    // one the printer's rules do not allow is refused.
    const ToolRun notOffered = Print("--set MultipleUp=3");
    EXPECT_EQ(notOffered.status, 3);
    EXPECT_NE(notOffered.out.find("unknown option \"3\""), std::string::npos) << notOffered.out;
    const ToolRun refused = Print("--set Duplex=DuplexShortEdge --set PaperSize=A5");
    EXPECT_EQ(refused.status, 5);
    EXPECT_NE(refused.out.find("the printer does not take PaperSize=A5"), std::string::npos)
        << refused.out;
    EXPECT_EQ(qztest::RunTool("qzprint", "--caps --events --printer X").status, 2);
    EXPECT_EQ(qztest::RunTool("qzprint", "--caps --ticket t.xml --printer X").status, 2);
    EXPECT_EQ(qztest::RunTool("qzprint", "--adc --packet p --printer X").status, 2);
    EXPECT_EQ(qztest::RunTool("qzprint", "--events --core pcl --printer X").status, 2);
    EXPECT_EQ(qztest::RunTool("qzprint", "--core ps --sampler --printer X").status, 2);
    EXPECT_EQ(qztest::RunTool("qzprint", "--devmode d --ticket t.xml --printer X").status, 2);
    // The plug-in's answers are asked of the printer's settings: they take no choices.
    EXPECT_EQ(qztest::RunTool("qzprint", "--caps --core ps --nup 2 --printer X").status, 2);
    // Not found: a spool file, a machine root (never made without --install),
    // a printer of the machine, a package folder.
    EXPECT_EQ(qztest::RunTool("qzprint", "--list /nonexistent/job.spool").status, 3);
    const std::string nowhere = (dir_.path() / "no-machine").string();
    EXPECT_EQ(qztest::RunTool("qzprint", "--machine " + nowhere + " --printer X").status, 3);
    EXPECT_FALSE(std::filesystem::exists(nowhere));
    ASSERT_EQ(Print("--quiet").status, 0);
    const ToolRun unknown =
        qztest::RunTool("qzprint", "--machine " + dir_.path().string() + " --printer Nobody");
    EXPECT_EQ(unknown.status, 3);
    EXPECT_NE(unknown.out.find("no printer \"Nobody\""), std::string::npos) << unknown.out;
    EXPECT_EQ(qztest::RunTool("qzprint", "--machine " + dir_.path().string() +
                                             " --install /nonexistent/package")
                  .status,
              3);
    // A file that is not a spool file of the family: the listing says where it stops.
    const std::filesystem::path junk = dir_.path() / "junk.spool";
    std::ofstream(junk) << "@PJL ENTER LANGUAGE=RXPL\nZZ";
    const ToolRun broken = qztest::RunTool("qzprint", "--list " + junk.string());
    EXPECT_EQ(broken.status, 1);
    EXPECT_NE(broken.out.find("the listing stops at an unknown or cut-off command"),
              std::string::npos)
        << broken.out;
}

// ---- jobs of several processes ----

// The number after "job " in a summary line; 0 when there is none.
unsigned JobNumber(const std::string& out) {
    const size_t at = out.find(", job ");
    return at == std::string::npos ? 0 : static_cast<unsigned>(std::stoul(out.substr(at + 6)));
}

// What --list makes of a spool file: one job header and trailer and `pages` pages.
void ExpectWholeJob(const std::filesystem::path& file, int pages) {
    const ToolRun listed = qztest::RunTool("qzprint", "--list " + file.string());
    ASSERT_EQ(listed.status, 0) << listed.out;
    EXPECT_EQ(Count(listed.out, "Job header\n"), 1u) << listed.out;
    EXPECT_EQ(Count(listed.out, "Job trailer\n"), 1u) << listed.out;
    EXPECT_EQ(Count(listed.out, "\n  StartPage\n"), static_cast<size_t>(pages)) << listed.out;
    EXPECT_EQ(Count(listed.out, "\n  EndJob\n"), 1u) << listed.out;
    EXPECT_NE(listed.out.find("Page " + std::to_string(pages) + "\n"), std::string::npos);
    EXPECT_EQ(listed.out.find("Page " + std::to_string(pages + 1) + "\n"), std::string::npos);
}

// The files below the machine root whose name starts with `prefix` and ends with `suffix`.
std::vector<std::filesystem::path> FilesNamed(const std::filesystem::path& root,
                                              const std::string& prefix,
                                              const std::string& suffix) {
    std::vector<std::filesystem::path> found;
    for (const auto& e : std::filesystem::recursive_directory_iterator(root)) {
        const std::string name = e.path().filename().string();
        if (e.is_regular_file() && name.starts_with(prefix) && name.ends_with(suffix))
            found.push_back(e.path());
    }
    return found;
}

TEST_F(QzprintTest, TwoProcessesPrintingAtOnceEachLeaveTheirWholeJob) {
    ASSERT_EQ(Print("--quiet").status, 0);
    std::set<unsigned> jobs{1};
    constexpr int kRounds = 4;
    for (int round = 0; round < kRounds; ++round) {
        SCOPED_TRACE(round);
        const std::filesystem::path a = dir_.path() / "a.spool", b = dir_.path() / "b.spool";
        const std::string base = qztest::Quote(qztest::ToolPath("qzprint").string()) +
                                 " --machine " + dir_.path().string() +
                                 " --printer 'QZ Sample 5500' --quiet ";
        // Both run at once: each writes its own pages while the other does.
        FILE* first = ::popen((base + "--pages 3 --out " + a.string() + " 2>&1").c_str(), "r");
        FILE* second = ::popen((base + "--pages 2 --out " + b.string() + " 2>&1").c_str(), "r");
        ASSERT_TRUE(first && second);
        std::string outs[2];
        FILE* pipes[2] = {first, second};
        int statuses[2] = {-1, -1};
        for (int i = 0; i < 2; ++i) {
            char buffer[4096];
            size_t n = 0;
            while ((n = std::fread(buffer, 1, sizeof buffer, pipes[i])) > 0)
                outs[i].append(buffer, n);
            statuses[i] = ::pclose(pipes[i]);
        }
        for (int i = 0; i < 2; ++i) {
            EXPECT_TRUE(WIFEXITED(statuses[i]) && WEXITSTATUS(statuses[i]) == 0) << outs[i];
            const unsigned job = JobNumber(outs[i]);
            EXPECT_TRUE(jobs.insert(job).second) << "job " << job << " twice: " << outs[i];
        }
        ExpectWholeJob(a, 3);
        ExpectWholeJob(b, 2);
    }
    // Every job handed to the printer's port, which wrote a file of its own for
    // each; none is left in the queue.
    EXPECT_EQ(FilesNamed(dir_.path() / "spool" / "printed", "", ".prn").size(),
              size_t{1 + 2 * kRounds});
    EXPECT_TRUE(FilesNamed(dir_.path(), "", ".spl").empty());
}

// A job killed at some point of its printing: the next job starts, prints
// whole, and leaves no trace of the killed one (its spool file and record,
// and page-store files no record names).
TEST_F(QzprintTest, AJobKilledWhilePrintingLeavesNothingOnceTheNextJobRan) {
    ASSERT_EQ(Print("--quiet").status, 0);
    const std::string tool = qztest::ToolPath("qzprint").string();
    const std::string machine = dir_.path().string();
    // Points spread over the start, the pages and the end of a job.
    constexpr int kWaitsMs[] = {0, 30, 120, 300, 700, 1500};
    for (int wait : kWaitsMs) {
        SCOPED_TRACE(wait);
        std::vector<std::string> args = {
            tool, "--machine", machine, "--printer", "QZ Sample 5500", "--pages", "12", "--quiet"};
        std::vector<char*> argv;
        for (std::string& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
        pid_t pid = 0;
        ASSERT_EQ(posix_spawn(&pid, tool.c_str(), &actions, nullptr, argv.data(), environ), 0);
        posix_spawn_file_actions_destroy(&actions);
        ::usleep(static_cast<useconds_t>(wait) * 1000);
        ::kill(pid, SIGKILL);
        int status = 0;
        ASSERT_EQ(::waitpid(pid, &status, 0), pid);

        const std::filesystem::path out = dir_.path() / "next.spool";
        const ToolRun next = Again("--pages 2 --quiet --out " + out.string());
        ASSERT_EQ(next.status, 0) << next.out;
        ExpectWholeJob(out, 2);
        // Every job record left is of a finished job with its spool file.
        for (const std::filesystem::path& record : FilesNamed(dir_.path(), "", ".shd")) {
            const std::string text = ReadFile(record);
            EXPECT_NE(text.find("\"Open\"=dword:00000000"), std::string::npos) << text;
            std::filesystem::path data = record;
            EXPECT_TRUE(std::filesystem::exists(data.replace_extension(".spl")));
        }
        for (const std::filesystem::path& data : FilesNamed(dir_.path(), "", ".spl")) {
            std::filesystem::path record = data;
            EXPECT_TRUE(std::filesystem::exists(record.replace_extension(".shd"))) << data;
        }
        // Page-store files left are only those a record names.
        std::string hives;
        for (const std::filesystem::path& hive : FilesNamed(dir_.path() / "registry", "", ""))
            hives += ReadFile(hive);
        for (const std::filesystem::path& file : FilesNamed(dir_.path(), "QZP", ".tmp"))
            EXPECT_NE(hives.find(file.filename().string()), std::string::npos) << file;
    }
}

}  // namespace
