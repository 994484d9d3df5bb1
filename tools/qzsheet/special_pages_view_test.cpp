// qzsheet adding covers, inserts and exception pages through the sample's
// special-pages dialogs by script, editing them again in a second session,
// and printing the special pages the document keeps as the render side
// decodes them; the dialog steps it refuses.
#include "tools/qzsheet/special_pages_view.h"

#include <gtest/gtest.h>

#include <string>

#include "testing/temp_dir.h"
#include "tools/testing/tool_run.h"

namespace {

namespace fs = std::filesystem;

using qztest::Has;
using qztest::Quote;
using qztest::ToolRun;

class QzSheetSpecialPages : public ::testing::Test {
  protected:
    void SetUp() override {
        machine_ = "--machine " + Quote((dir_.path() / "machine").string());
        const fs::path package = qztest::sourceDir() / "samples" / "qzsample";
        ToolRun install =
            qztest::RunTool("qzsheet", machine_ + " --install " + Quote(package.string()));
        ASSERT_EQ(install.status, 0) << install.out;
    }
    ToolRun Run(const std::string& args) {
        return qztest::RunTool("qzsheet", machine_ + " --printer 'QZ Sample 5500' " + args);
    }

    qztest::TempDir dir_;
    std::string machine_;
};

TEST_F(QzSheetSpecialPages, CoversInsertsAndExceptionsAreAddedByScriptAndPrinted) {
    // The special-pages dialog opens from the paper page; each dialog it
    // opens takes the next steps.
    ToolRun run =
        Run("--page 1 --dialog 'click 5401; click 5402; click 5403; ok' "
            "--dialog 'pick 5430=Front and Back Covers (Same Paper); menu 5432=Letter; ok' "
            "--dialog 'type 5441=7, 3; type 5442=2; ok' "
            "--dialog 'type 5450=10-12; pick 5451=2-Sided; ok' --click 5410 --special-pages --ok");
    EXPECT_EQ(run.status, 0) << run.out;
    for (const char* line : {
             "  in the dialog: pick \"Front and Back Covers (Same Paper)\" of 5430: done\n",
             "  in the dialog: menu of 5432 \"Letter\": done\n",
             "  in the dialog: ok: done\n",
             "click 5410: done\n",
             "special pages: 5 record(s) in a value of 8283 bytes\n",
             // "Plain" shares its code with "Recycled", which decodes.
             "  front cover: covers Both, printing NoPrint, size Letter, colour White, type "
             "Recycled, units Inches\n",
             "  insert after page 3: 2 sheet(s), size ",
             "  insert after page 7: 2 sheet(s),",
             "  exception pages 10-12: printing TwoSided, size ",
             "  back cover: covers Both, printing NoPrint, size Letter,",
         })
        EXPECT_TRUE(Has(run, line)) << line << run.out;

    // A second session deletes everything, then cancels the special pages:
    // the document keeps what it had.
    ToolRun again = Run("--page 1 --dialog 'click 5406; cancel' --click 5410 --special-pages --ok");
    EXPECT_EQ(again.status, 0) << again.out;
    EXPECT_TRUE(Has(again, "special pages: 5 record(s)")) << again.out;
}

TEST_F(QzSheetSpecialPages, NoSpecialPagesIsSaidSo) {
    ToolRun run = Run("--special-pages");
    EXPECT_EQ(run.status, 0) << run.out;
    EXPECT_TRUE(Has(run, "special pages: 0 record(s) in a value of")) << run.out;
    EXPECT_TRUE(Has(run, "  no special pages\n")) << run.out;
}

TEST_F(QzSheetSpecialPages, AStepTheDialogDoesNotTakeIsReported) {
    ToolRun run = Run("--page 1 --dialog 'type 5999=3; cancel' --click 5411");
    EXPECT_NE(run.status, 0) << run.out;
    EXPECT_TRUE(
        Has(run, "  in the dialog: step on 5999: not done: the dialog has no control 5999\n"))
        << run.out;
    EXPECT_TRUE(Has(run, "  in the dialog: cancel: done\n")) << run.out;
    // A dialog the steps leave open is cancelled.
    ToolRun open = Run("--page 1 --dialog 'type 5460=100' --click 5411");
    EXPECT_TRUE(Has(open, "  in the dialog: left open, cancelled\n")) << open.out;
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
