// qzhost on a fresh machine with the sample package: the report of what the
// render plug-in answered the Unidrv core stand-in, for an ordinary host and
// for the host application that receives the larger hook table.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>

#include "testing/temp_dir.h"
#include "tools/testing/tool_run.h"

namespace {

namespace fs = std::filesystem;

using qztest::ToolRun;

// A shared library of the build that is not a plug-in.
std::string OtherLibrary() {
    return (qztest::ToolPath("qzhost").parent_path() / ".." / ".." / "platform" /
            "libqzplatform.so")
        .lexically_normal()
        .string();
}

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
    const std::string noMachine = "--machine " + (dir_.path() / "typo").string();
    const fs::path text = dir_.write("notes.txt", "not a library\n");
    ASSERT_EQ(RunHost(Machine() + Sample()).status, 0);
    const std::vector<qztest::ToolCase> cases = {
        {"no printer named", "", 2, "name a package (--install) or a printer (--printer)"},
        {"unknown option", "--bogus", 2, "unknown option --bogus"},
        {"version", "--version", 0, "qzhost (qzdriver) "},
        {"short help", "-h", 0, "usage: qzhost"},
        {"a mistyped machine is not made", noMachine + " --printer X", 3,
         "there is no machine at " + (dir_.path() / "typo").string()},
        {"unknown printer", Machine() + " --printer 'No Such Printer'", 3,
         "printer \"No Such Printer\" is not installed"},
        {"no such module", Machine() + Sample() + " --plugin /nonexistent/qzrender.so", 3,
         "there is no plug-in module at /nonexistent/qzrender.so: no such file"},
        {"a text file is not a module", Machine() + Sample() + " --plugin " + text.string(), 1,
         text.string() + " is not a plug-in module: "},
        {"a library that is no plug-in", Machine() + Sample() + " --plugin " + OtherLibrary(), 1,
         "it exports no DllGetClassObject"},
    };
    qztest::ExpectCases("qzhost", cases);
    // The refused modules were never copied: a plain run still works.
    EXPECT_EQ(RunHost(Machine() + " --printer 'QZ Sample 5500'").status, 0);
}

// The built module goes into the driver folder when it is newer than the one
// there (a rebuilt library is picked up), and only then.
TEST_F(QzhostTest, InstallsTheBuiltModuleWhenItIsNewer) {
    ASSERT_EQ(RunHost(Machine() + Sample()).status, 0);
    const fs::path installed = dir_.path() / "c" / "Windows" / "System32" / "spool" / "DRIVERS" /
                               "x64" / "3" / "qzrender.so";
    ASSERT_TRUE(fs::exists(installed));
    const auto old = fs::file_time_type::clock::now() - std::chrono::hours(24 * 365 * 20);
    fs::last_write_time(installed, old);
    ASSERT_EQ(RunHost(Machine() + " --printer 'QZ Sample 5500'").status, 0);
    EXPECT_GT(fs::last_write_time(installed), old);  // replaced by the newer build
    const auto future = fs::file_time_type::clock::now() + std::chrono::hours(24);
    fs::last_write_time(installed, future);
    ASSERT_EQ(RunHost(Machine() + " --printer 'QZ Sample 5500'").status, 0);
    EXPECT_EQ(fs::last_write_time(installed), future);  // a newer one there is kept
}

}  // namespace
