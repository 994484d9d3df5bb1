// qzhost on a fresh machine with the sample package: the report of what the
// render plug-in answered the Unidrv core stand-in, for an ordinary host and
// for the host application that receives the larger hook table.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "testing/temp_dir.h"
#include "tools/testing/tool_run.h"

namespace {

using qztest::ToolRun;

ToolRun RunHost(const std::string& arguments) {
    return qztest::RunTool("qzhost", arguments);
}

class QzhostTest : public testing::Test {
  protected:
    std::string Machine() const { return "--machine " + dir_.path().string(); }
    std::string Sample() const {
        return " --install " + (qztest::sourceDir() / "samples" / "qzsample").string();
    }
    qztest::TempDir dir_;
};

TEST_F(QzhostTest, ReportsEachAnswerOfTheSamplePrinter) {
    const ToolRun run = RunHost(Machine() + Sample());
    ASSERT_EQ(run.status, 0) << run.out;
    const char* expected[] = {
        "Printer: QZ Sample 5500\n",
        "Rendering plug-in: qzrender.dll\n",
        "GetInfo: signature 0x515A5046, version 0x67030000, helper interfaces 1,",
        " publisher E_FAIL\n",
        "EnableDriver: S_OK, 21 hooks:",
        "EnablePDEV: S_OK\n",
        "4762 x 6817 pixels (202 x 289 mm) at 600 dpi, paper 4961 x 7016, offset 99, 99\n",
        "DriverDMS: S_OK, surface hooks 0x000024EB\n",
        "GetPDEVAdjustment: printable 4762 x 6817 (S_OK), paper 4961 x 7016 (S_OK)\n",
        "ResetPDEV: S_OK\n",
        "DisablePDEV: S_OK, S_OK\n",
        "DisableDriver: S_OK\n",
        "DllCanUnloadNow after the last release: S_OK\n",
    };
    for (const char* line : expected)
        EXPECT_NE(run.out.find(line), std::string::npos) << line << run.out;
    EXPECT_EQ(run.out.find("DitherColor"), std::string::npos);
}

TEST_F(QzhostTest, TheKnownHostGetsTheLargerTable) {
    const ToolRun run = RunHost(Machine() + Sample() + " --host 'C:\\Tools\\QZPRTHST.EXE /p'");
    ASSERT_EQ(run.status, 0) << run.out;
    EXPECT_NE(run.out.find("EnableDriver: S_OK, 25 hooks:"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find(" DitherColor"), std::string::npos);
    EXPECT_NE(run.out.find("surface hooks 0x0003A5EF"), std::string::npos);
}

TEST_F(QzhostTest, ClearErrors) {
    EXPECT_EQ(RunHost("").status, 2);
    EXPECT_EQ(RunHost("--bogus").status, 2);
    const ToolRun missing = RunHost(Machine() + " --printer 'No Such Printer'");
    EXPECT_EQ(missing.status, 3);
    EXPECT_NE(missing.out.find("printer not found: No Such Printer"), std::string::npos)
        << missing.out;
    const ToolRun noPlugin = RunHost(Machine() + Sample() + " --plugin /nonexistent/qzrender.so");
    EXPECT_EQ(noPlugin.status, 3);
}

}  // namespace
