// qzsheet run as a program on a fresh machine: the pages and controls it
// lists, a user's change refused by the constraints, what OK keeps.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "testing/temp_dir.h"
#include "tools/testing/tool_run.h"

namespace {

namespace fs = std::filesystem;

using qztest::Has;
using qztest::Quote;
using qztest::ToolRun;

fs::path ToolPath() {
    return qztest::ToolPath("qzsheet");
}

ToolRun RunTool(const std::string& args) {
    return qztest::RunTool("qzsheet", args);
}

TEST(QzSheet, ShowsThePagesChangesUnderTheRulesAndKeepsOnOk) {
    ASSERT_TRUE(fs::exists(ToolPath())) << ToolPath();
    qztest::TempDir dir;
    const fs::path package = qztest::sourceDir() / "samples" / "qzsample";
    const std::string machine = "--machine " + Quote((dir.path() / "machine").string());
    const fs::path png = dir.path() / "sheet.png";

    ToolRun run =
        RunTool(machine + " --install " + Quote(package.string()) +
                " --set '1160=Long Edge Binding' --set 1100=A5 --ok --png " + Quote(png.string()));
    EXPECT_EQ(run.status, 0) << run.out;
    EXPECT_TRUE(
        Has(run, "Document properties of QZ Sample 5500 through the Unidrv core: 10 page(s)"))
        << run.out;
    EXPECT_TRUE(Has(run, "  ComboBox 1160 \"Off\" [*Off, Long Edge Binding, Short Edge Binding]"))
        << run.out;
    EXPECT_TRUE(Has(run, "  asked \"Settings Conflict\": Paper Size cannot be set to A5"))
        << run.out;
    EXPECT_TRUE(Has(run, "OK: the settings were kept\n")) << run.out;
    EXPECT_TRUE(Has(run, "\n  Duplex = DuplexLongEdge (was None)\n")) << run.out;
    EXPECT_FALSE(Has(run, "PaperSize = A5")) << run.out;
    // A real PNG picture of the sheet.
    std::string head(8, '\0');
    std::ifstream(png, std::ios::binary).read(head.data(), 8);
    EXPECT_EQ(head, "\x89PNG\r\n\x1a\n");
    EXPECT_GT(fs::file_size(png), 100u);

    // Radio buttons and check boxes as the user clicks them.
    ToolRun clicks =
        RunTool(machine + " --printer 'QZ Sample 5500' --click 1152 --click 1190 --ok");
    EXPECT_EQ(clicks.status, 0) << clicks.out;
    EXPECT_TRUE(Has(clicks, "  Button 1151 \"Portrait\" checked\n")) << clicks.out;
    EXPECT_TRUE(Has(clicks, "  Button 1152 \"Landscape\" checked\n")) << clicks.out;
    EXPECT_TRUE(Has(clicks, "  EcoMode = On (was Off)\n")) << clicks.out;

    // Printer properties without OK keep nothing; an item that is not there is refused.
    ToolRun props = RunTool(machine + " --printer 'QZ Sample 5500' --printer-properties");
    EXPECT_EQ(props.status, 0) << props.out;
    EXPECT_TRUE(
        Has(props, "Printer properties of QZ Sample 5500 through the Unidrv core: 1 page(s)"))
        << props.out;
    EXPECT_TRUE(Has(props, "Cancel: nothing was kept")) << props.out;
    ToolRun refused =
        RunTool(machine + " --printer 'QZ Sample 5500' --core ps --set 1160=Sideways");
    EXPECT_EQ(refused.status, 3) << refused.out;
    EXPECT_TRUE(Has(refused, "set 1160 to \"Sideways\": not possible")) << refused.out;

    EXPECT_EQ(RunTool("--set 1160").status, 2);
    EXPECT_EQ(RunTool(machine + " --printer 'No Such Printer'").status, 1);
}

}  // namespace

namespace {

// The sample package with an edit box added to the job-type page (page 4).
fs::path PackageWithEditBox(const fs::path& dir) {
    const fs::path package = dir / "package";
    fs::copy(qztest::sourceDir() / "samples" / "qzsample", package, fs::copy_options::recursive);
    const fs::path rc = package / "qzsample_res.rc";
    std::ifstream in(rc, std::ios::binary);
    std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    in.close();
    const std::string combo = "COMBOBOX        1400,";
    const size_t at = text.find(combo);
    if (at == std::string::npos) return {};
    const size_t line = text.find('\n', at) + 1;
    text.insert(line, "    EDITTEXT        1410, 90, 27, 150, 12, ES_AUTOHSCROLL | WS_TABSTOP\r\n");
    std::ofstream(rc, std::ios::binary | std::ios::trunc) << text;
    return package;
}

TEST(QzSheet, TypesIntoEditBoxesAndRefusesWhatNoControlTakes) {
    qztest::TempDir dir;
    const fs::path package = PackageWithEditBox(dir.path());
    ASSERT_FALSE(package.empty());
    const std::string machine = "--machine " + Quote((dir.path() / "machine").string());
    ToolRun typed = RunTool(machine + " --install " + Quote(package.string()) +
                            " --page 4 --set '1410=Job 42' --set 1400=Nothing");
    EXPECT_EQ(typed.status, 3) << typed.out;
    EXPECT_TRUE(Has(typed, "set 1410 to \"Job 42\": done\n")) << typed.out;
    EXPECT_TRUE(Has(typed, "  Edit 1410 \"Job 42\"\n")) << typed.out;
    // A combo box takes only the items it lists; a label takes no value.
    EXPECT_TRUE(Has(typed, "set 1400 to \"Nothing\": not possible")) << typed.out;
    ToolRun label = RunTool(machine + " --printer 'QZ Sample 5500' --set -1=x");
    EXPECT_EQ(label.status, 2) << label.out;  // IDs are not negative
    ToolRun page = RunTool(machine + " --printer 'QZ Sample 5500' --page 10");
    EXPECT_EQ(page.status, 3) << page.out;
    EXPECT_TRUE(Has(page, "page 10: not possible")) << page.out;
}

}  // namespace
