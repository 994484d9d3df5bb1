// qzsheet making and changing the sample's user watermarks through the
// watermark dialog as a user would: the name and text typed, the font and
// colour dialogs answered, the watermark dragged on the preview; what the
// next session lists; and the dialog's picture against the reviewed one.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "testing/temp_dir.h"
#include "tools/testing/sample_sheet.h"
#include "tools/testing/tool_run.h"

namespace {

namespace fs = std::filesystem;

using qztest::Has;
using qztest::Quote;
using qztest::ToolRun;

// The watermark tab, its list and buttons; the dialog's template and items.
constexpr const char* kTab = "--page 12 ";
constexpr const char* kNewButton = "9411";
constexpr const char* kEditButton = "9412";

class QzSheetWatermarks : public qztest::SampleSheetTest {};

TEST_F(QzSheetWatermarks, ANewWatermarkIsMadeDraggedAndEditedByScript) {
    const fs::path picture = dir_.path() / "watermark_edit.png";
    ToolRun made = Run(std::string(kTab) +
                       "--dialog 4800 --type 41002=Private --type 4861=PRIVATE "
                       "--font 'Courier New,36' --click 4862 --color 0000FF --click 4863 "
                       "--click 4868 --drag 4885=40,-30 --dialog-png " +
                       Quote(picture.string()) + " --close ok --click " + kNewButton + " --ok");
    ASSERT_EQ(made.status, 0) << made.out;
    for (const char* done :
         {"dialog 4800: type \"Private\" into 41002: done\n",
          "dialog 4800: font dialog: \"Courier New\" 36 pt: done\n",
          "dialog 4800: click 4862: done\n", "dialog 4800: colour dialog: 0000FF: done\n",
          "dialog 4800: click 4868: done\n", "dialog 4800: drag 4885 by 40,-30: done\n",
          "dialog 4800: OK: done\n", "  wmName = Private (was )\n", "  wmText = PRIVATE (was )\n"})
        EXPECT_TRUE(Has(made, done)) << done << made.out;
    // Blue, and offsets to the right and up in whole millimetres.
    EXPECT_TRUE(Has(made, "  wmColor = 16711680 (was 255)\n")) << made.out;
    EXPECT_TRUE(Has(made, "  wmHorizontal = ")) << made.out;
    EXPECT_TRUE(Has(made, "  wmVertical = ")) << made.out;

    // The next session lists it after the predefined ones, and its Edit
    // renames a copy (the old one stays).
    ToolRun edited = Run(std::string(kTab) + "--pick 9430=Private --dialog 4800 " +
                         "--type 41002=Shared --close ok --click " + kEditButton + " --ok");
    ASSERT_EQ(edited.status, 0) << edited.out;
    EXPECT_TRUE(Has(edited, "ListBox 9430 [(none), Confidential, Draft, Copy, *Private]"))
        << edited.out;
    EXPECT_TRUE(Has(edited, "  wmName = Shared (was Private)\n")) << edited.out;
    ToolRun listed = Run(kTab);
    EXPECT_TRUE(Has(listed, "ListBox 9430 [(none), Confidential, Draft, Copy, Private, *Shared]"))
        << listed.out;

    // A predefined watermark's name is refused: the dialog stays open.
    ToolRun refused = Run(std::string(kTab) + "--dialog 4800 --type 41002=Draft --close ok " +
                          "--click " + kNewButton);
    EXPECT_EQ(refused.status, 5) << refused.out;
    EXPECT_TRUE(Has(refused, "the dialog stays open (it refused its OK)")) << refused.out;

    // The dialog as drawn, against the reviewed picture (QZ_UPDATE_GOLDENS=1
    // writes it there instead, for review).
    const fs::path golden =
        qztest::sourceDir() / "tools" / "qzsheet" / "goldens" / "watermark_edit.png";
    if (std::getenv("QZ_UPDATE_GOLDENS")) {
        fs::copy_file(picture, golden, fs::copy_options::overwrite_existing);
        return;
    }
    auto bytes = [](const fs::path& file) {
        std::ifstream in(file, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    };
    const std::string drawn = bytes(picture);
    ASSERT_FALSE(drawn.empty());
    if (drawn != bytes(golden)) {
        const fs::path kept = fs::temp_directory_path() / "qzsheet-watermark_edit.png";
        fs::copy_file(picture, kept, fs::copy_options::overwrite_existing);
        ADD_FAILURE() << "the watermark dialog draws differently from " << golden
                      << "; the drawing is in " << kept;
    }
}

TEST_F(QzSheetWatermarks, BadFontColourAndDragArgumentsAreUsageErrors) {
    for (const char* args : {"--font ''", "--font 'Arial,big'", "--color 12345", "--color GGGGGG",
                             "--color 1234567", "--drag 4885", "--drag 4885=1", "--drag x=1,2"}) {
        ToolRun run = Run(args);
        EXPECT_EQ(run.status, 2) << args << "\n" << run.out;
    }
}

}  // namespace
