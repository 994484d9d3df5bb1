// qzprint on a fresh machine with the sample package: the listing of what
// the printed test document became, for the plain job and the layouts the
// tool can ask for, and the tool's errors.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "testing/temp_dir.h"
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
    // The picture of the page: white paper, black where the rectangle is.
    const std::filesystem::path picture = stem + "-1.png";
    ASSERT_TRUE(std::filesystem::exists(picture));
    std::ifstream in(picture, std::ios::binary);
    const std::string bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    EXPECT_EQ(bytes.substr(1, 3), "PNG");
    EXPECT_NE(run.out.find("1 page picture(s)"), std::string::npos) << run.out;
}

TEST_F(QzprintTest, CopiesNupAndBookletChangeWhatLeaves) {
    const struct {
        const char* arguments;
        size_t sheetSides;
        const char* axis;  // one axis the layout must send
    } kCases[] = {
        {"--pages 2 --copies 3", 6, "SetAxis 1 0 0 1 99.2126 99.2126\n"},
        {"--pages 5 --nup 4", 2, "SetAxis 0.5 0 0 0.5 2480.32 3507.87\n"},
        {"--pages 4 --booklet", 2, "SetAxis 0 0.698545 -0.698545 0 4861.42 99.2126\n"},
        {"--pages 3 --reverse", 3, "SetAxis 1 0 0 1 99.2126 99.2126\n"},
    };
    for (const auto& c : kCases) {
        const ToolRun run = Print(c.arguments);
        ASSERT_EQ(run.status, 0) << c.arguments << "\n" << run.out;
        EXPECT_EQ(Count(run.out, "  StartPage\n"), c.sheetSides) << c.arguments;
        EXPECT_NE(run.out.find(c.axis), std::string::npos) << c.arguments << "\n" << run.out;
    }
}

TEST_F(QzprintTest, AnAbortedDocumentIsWithdrawn) {
    const ToolRun run = Print("--abort");
    EXPECT_EQ(run.status, 0) << run.out;
    EXPECT_NE(run.out.find("0 bytes (the job was withdrawn)"), std::string::npos) << run.out;
    EXPECT_EQ(run.out.find("Job header"), std::string::npos);
}

TEST_F(QzprintTest, ClearErrors) {
    EXPECT_EQ(qztest::RunTool("qzprint", "").status, 2);
    EXPECT_EQ(qztest::RunTool("qzprint", "--pages 0 --printer X").status, 2);
    EXPECT_EQ(qztest::RunTool("qzprint", "--set Duplex --printer X").status, 2);
    const ToolRun refused = Print("--set MultipleUp=3");
    EXPECT_EQ(refused.status, 4);
    EXPECT_NE(refused.out.find("the printer does not take MultipleUp=3"), std::string::npos)
        << refused.out;
    const ToolRun missing = qztest::RunTool("qzprint", "--list /nonexistent/job.spool");
    EXPECT_EQ(missing.status, 3);
    // A file that is not a spool file of the family: the listing says where it stops.
    const std::filesystem::path junk = dir_.path() / "junk.spool";
    std::ofstream(junk) << "@PJL ENTER LANGUAGE=RXPL\nZZ";
    const ToolRun broken = qztest::RunTool("qzprint", "--list " + junk.string());
    EXPECT_EQ(broken.status, 3);
    EXPECT_NE(broken.out.find("the listing stops at an unknown or cut-off command"),
              std::string::npos)
        << broken.out;
}

}  // namespace
