// qzsheet scripting the sample's favourite dialogs, which the Basic page's
// buttons open: a favourite saved in the save dialog, the settings changed,
// the favourite loaded back in the load dialog; the commented save dialog;
// a name the save dialog refuses.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "testing/temp_dir.h"
#include "tools/testing/tool_run.h"

namespace {

namespace fs = std::filesystem;

using qztest::Has;
using qztest::Quote;
using qztest::ToolRun;

ToolRun RunSheetTool(const std::string& args) {
    return qztest::RunTool("qzsheet", args);
}

TEST(QzSheetFavoriteDialogs, SavesAFavoriteAndLoadsItBack) {
    qztest::TempDir dir;
    const fs::path package = qztest::sourceDir() / "samples" / "qzsample";
    const std::string machine = "--machine " + Quote((dir.path() / "machine").string());
    const std::string printer = machine + " --printer 'QZ Sample 5500'";

    ToolRun save =
        RunSheetTool(machine + " --install " + Quote(package.string()) +
                     " --click 1190 --dialog 4710 --type 4720=Eco --close ok --click 4750"
                     " --ok");
    EXPECT_EQ(save.status, 0) << save.out;
    EXPECT_TRUE(Has(save, "  Button 4750 \"Save...\"\n")) << save.out;
    // No name yet: the save button waits for one.
    EXPECT_TRUE(Has(save,
                    "  ComboBox 4720 \"<New favorite>\" [Eco 2-Sided, Previous Settings, Standard, "
                    "*<New favorite>]\n"))
        << save.out;
    EXPECT_TRUE(Has(save, "  Button 1 \"&Save\" disabled\n")) << save.out;
    EXPECT_TRUE(Has(save, "  dialog #4710 ended with OK\n")) << save.out;
    EXPECT_TRUE(Has(save, "  EcoMode = On (was Off)\n")) << save.out;

    ToolRun off = RunSheetTool(printer + " --click 1190 --ok");
    ASSERT_EQ(off.status, 0) << off.out;
    EXPECT_TRUE(Has(off, "  EcoMode = Off (was On)\n")) << off.out;

    ToolRun load =
        RunSheetTool(printer + " --dialog 4711 --pick 4730=Eco --close ok --click 4751 --ok");
    EXPECT_EQ(load.status, 0) << load.out;
    EXPECT_TRUE(Has(load,
                    "  ComboBox 4730 \"<New favorite>\" [Eco, Eco 2-Sided, Previous "
                    "Settings, Standard, *<New favorite>]\n"))
        << load.out;
    EXPECT_TRUE(Has(load, "  dialog #4711 ended with OK\n")) << load.out;
    EXPECT_TRUE(Has(load, "  EcoMode = On (was Off)\n")) << load.out;

    ToolRun commented = RunSheetTool(printer +
                                     " --dialog 4712 --type 4740=Report --type 4741=mine --close ok"
                                     " --click 4752 --ok");
    EXPECT_EQ(commented.status, 0) << commented.out;
    ToolRun list = RunSheetTool(printer + " --favorites");
    EXPECT_TRUE(Has(list, "  3 \"Eco\"\n")) << list.out;
    EXPECT_TRUE(Has(list, "\"Report\" (mine)\n")) << list.out;

    // A name of white space only is refused: the dialog stays open.
    ToolRun blank =
        RunSheetTool(printer + " --dialog 4710 --type '4720=   ' --close ok --click 4750");
    EXPECT_EQ(blank.status, 5) << blank.out;
    EXPECT_TRUE(Has(blank, "asked \"Text Too Long\"")) << blank.out;
}

}  // namespace
