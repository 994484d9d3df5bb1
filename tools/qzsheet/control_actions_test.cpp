// qzsheet working the sample's entry, all-controls and advanced pages as a
// user would: typing, spinning, picking, menus; what the next session reads
// back; and the pictures of those pages against reviewed ones.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>

#include "testing/temp_dir.h"
#include "tools/testing/sample_sheet.h"
#include "tools/testing/tool_run.h"

namespace {

namespace fs = std::filesystem;

using qztest::Has;
using qztest::Quote;
using qztest::ToolRun;

class QzSheetControls : public qztest::SampleSheetTest {};

TEST_F(QzSheetControls, AUserTypesSpinsPicksAndChoosesFromMenus) {
    ToolRun run =
        Run("--page 9 --type 9322=Ann --type 9324=120 --spin 9324=2 --spin 9325=-1 "
            "--pick 9327=Millimeters --menu '9329=Heavy Card Stock' "
            "--page 8 --spin 9221=4 --pick 9230=2 --type 9228=09:30 --spin 9229=-1 --ok");
    EXPECT_EQ(run.status, 0) << run.out;
    for (const char* done : {
             "type \"Ann\" into 9322: done\n",
             "type \"120\" into 9324: done\n",
             "spin 9324 by 2: done\n",
             "spin 9325 by -1: done\n",
             "pick \"Millimeters\" of 9327: done\n",
             "menu of 9329 \"Heavy Card Stock\": done\n",
             "spin 9221 by 4: done\n",
             "pick \"2\" of 9230: done\n",
             "type \"09:30\" into 9228: done\n",
         })
        EXPECT_TRUE(Has(run, done)) << done << run.out;
    // The heavy stock's fuser heat keeps the density below its darkest step.
    EXPECT_TRUE(Has(run,
                    "  asked \"Settings Conflict\": Density cannot be set to 9 with the current "
                    "settings."))
        << run.out;
    EXPECT_TRUE(Has(run, "  Button 9214 \"&Heavy Card Stock\" checked\n")) << run.out;
    // The density box follows the slider that shares its setting.
    EXPECT_TRUE(Has(run, "  Edit 9220 \"6\"\n")) << run.out;
    EXPECT_TRUE(Has(run, "  SysDateTimePick32 9228 \" 09 : 30\"\n")) << run.out;
    // A page of the slider is its frequency's two steps.
    EXPECT_TRUE(Has(run, "  msctls_trackbar32 9229 position 6 of 1..9\n")) << run.out;
    EXPECT_TRUE(Has(run, "  SysTreeView32 9230 [Media Profile, > Feed Speed, *Fuser Heat]\n"))
        << run.out;
    EXPECT_TRUE(Has(run, "  SampleUserName = Ann (was )\n")) << run.out;
    EXPECT_TRUE(Has(run, "  SampleMargin = 121 (was 42)\n")) << run.out;

    // The next session shows what was kept.
    ToolRun again = Run("");
    EXPECT_EQ(again.status, 0) << again.out;
    EXPECT_TRUE(Has(again, "  Edit 9322 \"Ann\"\n")) << again.out;
    EXPECT_TRUE(Has(again, "  Edit 9324 \"121\"\n")) << again.out;
}

// The advanced tab by script: its button row below the tree, the action
// button that opens the print margins for the row picked, and Defaults.
TEST_F(QzSheetControls, TheAdvancedTabOpensItsDialogsByItsButtons) {
    ToolRun run = Run("--page 7 --pick '12544=Print Margins' --click 12545 --click 12547");
    EXPECT_EQ(run.status, 0) << run.out;
    for (const char* line : {
             "pick \"Print Margins\" of 12544: done\n",
             "click 12545: done\n",
             "click 12547: done\n",
             "  Button 12545 \"Setup...\"\n",
             "  Button 12546 \"&Versions\"\n",
             "  Button 12547 \"Defaults\"\n",
             "  Button 12548 \"Help\"\n",
         })
        EXPECT_TRUE(Has(run, line)) << line << run.out;
}

// The advanced tab's tree ends with the settings a user chooses that no page
// of the sample places; the driver's own values, the dialogs' buttons and
// texts and the passwords typed into dialogs are not among them.
TEST_F(QzSheetControls, TheAdvancedTreeListsOnlyUserSettingsNoPagePlaces) {
    ToolRun run = Run("--page 7");
    ASSERT_EQ(run.status, 0) << run.out;
    const std::string start = "  SysTreeView32 12544 [";
    const size_t from = run.out.find(start);
    ASSERT_NE(from, std::string::npos) << run.out;
    const size_t end = run.out.find("]\n", from);
    ASSERT_NE(end, std::string::npos) << run.out;
    // The items' names, each without its level marks and its value.
    std::set<std::string> names;
    const std::string items = run.out.substr(from + start.size(), end - from - start.size());
    for (size_t at = 0; at <= items.size();) {
        size_t next = items.find(", ", at);
        if (next == std::string::npos) next = items.size();
        std::string item = items.substr(at, next - at);
        while (item.rfind("> ", 0) == 0) item.erase(0, 2);
        names.insert(item.substr(0, item.find(": ")));
        at = next + 2;
    }
    const struct {
        const char* name;
        bool shown;
    } cases[] = {
        {"Mail Notification", true},
        {"Confirm Job Settings", true},
        {"Zoom", true},
        {"Watermark Font", true},
        {"Image Quality", true},
        {"Document Note", true},
        {"Margins", true},
        {"Sheets per Subset", true},
        {"Print Position", true},
        {"OK", false},
        {"Cancel", false},
        {"< Back", false},
        {"Next >", false},
        {"Finish", false},
        {"Favorite Files (%s)", false},
        {"*.qzv", false},
        {"Export Favorite", false},
        {"Favorite name", false},
        {"Passcode", false},
        {"Password", false},
        {"Installable Options", false},
        {"Get Printer Information", false},
        {"mm", false},
        {"%s to %s %s", false},
        {"Register a Form", false},
        {"Bi-Fold (Sets)", false},
        {"Forms", false},
        {"Paper of the Job", false},
        {"Insert Pages", false},
        {"Offset Every", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(names.count(c.name) > 0, c.shown) << c.name << "\n" << items;
}

TEST_F(QzSheetControls, WhatNoControlTakesIsRefused) {
    const struct {
        const char* args;
        const char* refused;
    } cases[] = {
        {"--page 9 --pick 9327=Nothing", "pick \"Nothing\" of 9327: not done: no item \"Nothing\""},
        {"--page 9 --spin 9322=1", "spin 9322 by 1: not done: a Edit has no spin button"},
        {"--page 9 --menu 9331=Anything", "menu of 9331 \"Anything\": not done: no menu opened"},
        {"--page 9 --menu 9329=Anything", ": not done: the menu has no item \"Anything\" (items: "},
        {"--page 9 --type 9327=x",
         "type \"x\" into 9327: not done: the control does not take typing"},
        {"--page 8 --type 9228=25:00", ": not done: a time picker takes a time as HH:MM"},
        {"--page 8 --pick 9230=Nowhere",
         ": not done: the tree has no item \"Nowhere\" (items: Media Profile"},
        {"--page 9 --spin 9999=1", "spin 9999 by 1: not done: page 9 has no control 9999"},
    };
    for (const auto& c : cases) {
        ToolRun run = Run(c.args);
        EXPECT_NE(run.status, 0) << c.args << "\n" << run.out;
        EXPECT_TRUE(Has(run, c.refused)) << c.args << "\n" << run.out;
    }
    for (const char* usage : {"--spin 9221=x", "--spin 9221", "--menu 9329", "--type =x", "--file"})
        EXPECT_EQ(Run(usage).status, 2) << usage;
}

// The watermark and form tab by script: the predefined watermarks cannot be
// deleted, and a form file registered from the tab goes to the printer as a
// job, then names the overlay once the completion message is confirmed.
TEST_F(QzSheetControls, TheWatermarkTabRegistersAFormFile) {
    const fs::path forms = dir_.path() / "machine" / "c" / "Forms";
    fs::create_directories(forms);
    const std::string uel = "\x1b%-12345X";
    std::ofstream(forms / "letter.head.prn", std::ios::binary)
        << uel << "@PJL JOB NAME=\"old\"\r\n@PJL ENTER LANGUAGE=RXPL\r\n\x1b*r1A page\r\n"
        << uel << "@PJL EOJ\r\n"
        << uel;
    ToolRun run =
        Run("--page 12 --pick 9430=Draft --file 'C:\\Forms\\letter.head.prn' "
            "--click 9414 --ok");
    EXPECT_EQ(run.status, 0) << run.out;
    for (const char* line : {
             "  ListBox 9430 [*(none), Confidential, Draft, Copy]\n",
             "  ListBox 9430 [(none), Confidential, *Draft, Copy]\n",
             "  Button 9413 \"Delete\" disabled\n",
             "  file dialog \"Register a Form\": C:\\Forms\\letter.head.prn\n",
             "  asked \"Form Registration\": letter.head.prn was sent to the printer. -> 1\n",
             "  Edit 9408 \"letter.head\"\n",
             "  wmName = Draft (was )\n",
         })
        EXPECT_TRUE(Has(run, line)) << line << run.out;
    // One job, with the file's page data, printed: the printer's port ("FILE:")
    // wrote its bytes to a file of its own.
    const fs::path jobs = dir_.path() / "machine" / "spool" / "printed" / "qz sample 5500";
    std::string spooled;
    int count = 0;
    for (const auto& entry : fs::directory_iterator(jobs)) {
        if (entry.path().extension() != ".prn") continue;  // the port's file of the job
        ++count;
        std::ifstream in(entry.path(), std::ios::binary);
        spooled.assign(std::istreambuf_iterator<char>(in), {});
    }
    EXPECT_EQ(count, 1);
    EXPECT_NE(spooled.find("\x1b*r1A page"), std::string::npos);

    // The graphics tab: the colour-correction list only outside the general mode.
    ToolRun graphics = Run("--page 11 --pick 9380=Expert");
    EXPECT_TRUE(
        Has(graphics,
            "  ListBox 9383 [*Perceptual, Saturation, Relative Colorimetric] hidden disabled\n"))
        << graphics.out;
    EXPECT_TRUE(Has(graphics, "  ListBox 9383 [*Perceptual, Saturation, Relative Colorimetric]\n"))
        << graphics.out;
}

// The sheet with one of the sample's pages of every control kind, and the
// finishing page whose picture follows the settings, drawn as a picture,
// against the reviewed picture in goldens/ (QZ_UPDATE_GOLDENS=1 writes the
// pictures there instead, for review).
TEST_F(QzSheetControls, PagesOfEveryControlKindDrawAsReviewed) {
    const struct {
        int page;
        const char* name;
        const char* actions;
    } pages[] = {{7, "advanced", ""},
                 {8, "all_controls", ""},
                 {9, "entry", ""},
                 {2, "finishing", ""},
                 {2, "finishing_uncollated", " --click 1200"},
                 {11, "graphics", " --pick 9380=Expert"},
                 {12, "watermark_form", " --pick 9430=Draft"},
                 {13, "perfect_binding", ""},
                 {15, "layout_watermark", " --menu 4916=Draft"}};
    const fs::path goldens = qztest::sourceDir() / "tools" / "qzsheet" / "goldens";
    const bool update = std::getenv("QZ_UPDATE_GOLDENS") != nullptr;
    for (const auto& p : pages) {
        const fs::path picture = dir_.path() / (std::string(p.name) + ".png");
        ToolRun run = Run("--page " + std::to_string(p.page) + p.actions + " --png " +
                          Quote(picture.string()));
        ASSERT_EQ(run.status, 0) << run.out;
        const fs::path golden = goldens / (std::string(p.name) + ".png");
        if (update) {
            fs::create_directories(goldens);
            fs::copy_file(picture, golden, fs::copy_options::overwrite_existing);
            continue;
        }
        auto bytes = [](const fs::path& file) {
            std::ifstream in(file, std::ios::binary);
            return std::string(std::istreambuf_iterator<char>(in), {});
        };
        const std::string drawn = bytes(picture);
        ASSERT_FALSE(drawn.empty()) << p.name;
        if (drawn != bytes(golden)) {
            const fs::path kept =
                fs::temp_directory_path() / ("qzsheet-" + std::string(p.name) + ".png");
            fs::copy_file(picture, kept, fs::copy_options::overwrite_existing);
            ADD_FAILURE() << "page " << p.page << " draws differently from " << golden
                          << "; the drawing is in " << kept;
        }
    }
}

}  // namespace
