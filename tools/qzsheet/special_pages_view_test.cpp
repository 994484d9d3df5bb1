// qzsheet adding covers, inserts and exception pages through the sample's
// special-pages dialogs by script, editing them again in a second session,
// and printing the special pages the document keeps as the render side
// decodes them; the dialog steps it refuses.
#include "tools/qzsheet/special_pages_view.h"

#include <gtest/gtest.h>

#include <string>

#include "testing/temp_dir.h"
#include "tools/testing/sample_sheet.h"
#include "tools/testing/tool_run.h"

namespace {

namespace fs = std::filesystem;

using qztest::Has;
using qztest::Quote;
using qztest::ToolRun;

class QzSheetSpecialPages : public qztest::SampleSheetTest {};

TEST_F(QzSheetSpecialPages, NoSpecialPagesIsSaidSo) {
    ToolRun run = Run("--special-pages");
    EXPECT_EQ(run.status, 0) << run.out;
    EXPECT_TRUE(Has(run, "special pages: 0 record(s) in a value of")) << run.out;
    EXPECT_TRUE(Has(run, "  no special pages\n")) << run.out;
}

// Special pages added by script on the special-pages tab: covers, two
// inserts (the insert dialog opened twice, each time with the next group of
// actions) and exception pages; then two inserts selected in the list and
// edited at once. What OK kept is read back by a second run and by the job
// the print tool makes of the kept document (its job ticket).
TEST_F(QzSheetSpecialPages, AreAddedAndEditedByScript) {
    const ToolRun added = Run(
        "--page 10"
        " --dialog 2132 --pick '5430=Front and Back Covers (Same Paper)' --close ok"
        " --dialog 2133 --pick '5440=After Pages' --type 5441=2 --close ok"
        " --dialog 2133 --pick '5440=After Pages' --type '5441=7' --close ok"
        " --dialog 2134 --type 5450=4-5 --close ok"
        " --dialog 2133 --close cancel"
        " --click 5401 --click 5402 --click 5402 --click 5403 --click 5402 --ok --special-pages");
    ASSERT_EQ(added.status, 0) << added.out;
    // The insert dialog's controls are listed as it opens: the OK waits for pages.
    EXPECT_TRUE(Has(added, "dialog 2133: opened: done\n  Static -1 \"Insert:\"\n")) << added.out;
    EXPECT_TRUE(Has(added, "\n  Button 1 \"OK\" disabled\n")) << added.out;
    EXPECT_TRUE(Has(added, "dialog 2133: type \"7\" into 5441: done\ndialog 2133: OK: done\n"))
        << added.out;
    EXPECT_TRUE(Has(added, "dialog 2133: Cancel: done\n")) << added.out;
    // The tab's list in job order, and the kept summary shortened in the changes.
    EXPECT_TRUE(Has(added, "  SysListView32 5400 [Front | Cover | ")) << added.out;
    EXPECT_TRUE(Has(added, "  SpecialPagesSummary = 05000000010e")) << added.out;
    EXPECT_TRUE(Has(added, "... (16566 characters)")) << added.out;
    const char* const kept[] = {("special pages: 5 record(s) in a value of 8283 bytes\n"
                                 "  front cover: covers Both, printing NoPrint, size "),
                                "\n  insert after page 2: 1 sheet(s), size ",
                                "\n  exception pages 4-5: printing None, size ",
                                "\n  insert after page 7: 1 sheet(s), size ",
                                "\n  back cover: covers Both, printing NoPrint, size "};
    for (const char* line : kept) EXPECT_TRUE(Has(added, line)) << line << "\n" << added.out;

    // The two inserts selected by their pages and given another colour at
    // once: the pages box is hidden (each keeps its page), the paper menu's
    // colour goes to both.
    const ToolRun edited =
        Run("--page 10 --pick 5400=2+7"
            " --dialog 2133 --menu 5444=Blue --close ok --click 5404 --ok --special-pages");
    ASSERT_EQ(edited.status, 0) << edited.out;
    EXPECT_TRUE(Has(edited, "pick \"2+7\" of 5400: done\n")) << edited.out;
    EXPECT_TRUE(Has(edited, "\n  Edit 5441 \"2, 7\" hidden disabled\n")) << edited.out;
    // The listing decodes the summary's codes as the list does: the paper
    // type's code 1 is "Plain" there too (the sample's "Recycled" repeats it).
    for (const char* line :
         {"\n  insert after page 2: 1 sheet(s), size Letter, colour Blue, type Plain, units "
          "Inches\n",
          "\n  insert after page 7: 1 sheet(s), size Letter, colour Blue, type Plain, units "
          "Inches\n",
          "\n  exception pages 4-5: printing None, size Letter, colour White, type Plain,",
          "| Insert | Sheets 1; Letter, Blue, Plain, "})
        EXPECT_TRUE(Has(edited, line)) << line << "\n" << edited.out;

    // Read back by a new run, without any action.
    const ToolRun again = Run("--special-pages");
    EXPECT_TRUE(Has(again, "special pages: 5 record(s) in a value of 8283 bytes\n")) << again.out;
    EXPECT_TRUE(Has(again, "\n  insert after page 7: 1 sheet(s), size Letter, colour Blue,"))
        << again.out;
    // A row the list does not have is named with the rows it has.
    const ToolRun wrong = Run("--page 10 --pick 5400=2+12");
    EXPECT_EQ(wrong.status, 5) << wrong.out;
    EXPECT_TRUE(Has(wrong,
                    "pick \"2+12\" of 5400: not done: the list has no row \"12\" (items: "
                    "Front | Cover | "))
        << wrong.out;

    // The job the print tool makes of the kept document carries them in its ticket.
    const ToolRun job =
        qztest::RunTool("qzprint", machine_ + " --printer 'QZ Sample 5500' --document --pages 9");
    EXPECT_EQ(job.status, 0) << job.out;
    for (const char* line :
         {"<insert-after-page-number syntax=\"integer\">2</insert-after-page-number>",
          "<insert-after-page-number syntax=\"integer\">7</insert-after-page-number>",
          "<cover-front syntax=\"collection\">", "<cover-back syntax=\"collection\">"})
        EXPECT_TRUE(Has(job, line)) << line << "\n" << job.out;
}

TEST(DialogScript, ParsesTheStepsAndRefusesWhatItCannotRead) {
    std::vector<qzsheet::DialogStep> steps;
    std::string error;
    ASSERT_TRUE(
        qzsheet::ParseDialogScript(" type 5441=3, 7 ; pick 5440=After;click 1;ok ; ", steps, error))
        << error;
    ASSERT_EQ(steps.size(), 4u);
    EXPECT_EQ(steps[0].kind, qzsheet::DialogStep::Type);
    EXPECT_EQ(steps[0].id, 5441);
    EXPECT_EQ(steps[0].text, u"3, 7");
    EXPECT_EQ(steps[1].kind, qzsheet::DialogStep::Pick);
    EXPECT_EQ(steps[2].kind, qzsheet::DialogStep::Click);
    EXPECT_EQ(steps[2].id, 1);
    EXPECT_EQ(steps[3].kind, qzsheet::DialogStep::Ok);
    for (const char* bad :
         {"press 1", "type 5441", "type =3", "click x", "click 99999999999", "pick"}) {
        std::vector<qzsheet::DialogStep> none;
        EXPECT_FALSE(qzsheet::ParseDialogScript(bad, none, error)) << bad;
        EXPECT_FALSE(error.empty()) << bad;
    }
}

}  // namespace
