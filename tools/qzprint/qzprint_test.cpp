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
    const ToolRun refused = Print("--set MultipleUp=3");
    EXPECT_EQ(refused.status, 5);
    EXPECT_NE(refused.out.find("the printer does not take MultipleUp=3"), std::string::npos)
        << refused.out;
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

}  // namespace
