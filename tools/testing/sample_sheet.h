// A machine root of its own with the sample driver package installed, and
// qzsheet run on its sample printer.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "testing/temp_dir.h"
#include "tools/testing/tool_run.h"

namespace qztest {

class SampleSheetTest : public ::testing::Test {
  protected:
    void SetUp() override {
        machine_ = "--machine " + Quote((dir_.path() / "machine").string());
        const std::filesystem::path package = sourceDir() / "samples" / "qzsample";
        ToolRun install = RunTool("qzsheet", machine_ + " --install " + Quote(package.string()));
        ASSERT_EQ(install.status, 0) << install.out;
    }
    // qzsheet on the sample printer with `args`.
    ToolRun Run(const std::string& args) {
        return RunTool("qzsheet", machine_ + " --printer 'QZ Sample 5500' " + args);
    }

    TempDir dir_;
    std::string machine_;
};

}  // namespace qztest
