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

TEST_F(QzSheetSpecialPages, NoSpecialPagesIsSaidSo) {
    ToolRun run = Run("--special-pages");
    EXPECT_EQ(run.status, 0) << run.out;
    EXPECT_TRUE(Has(run, "special pages: 0 record(s) in a value of")) << run.out;
    EXPECT_TRUE(Has(run, "  no special pages\n")) << run.out;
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
