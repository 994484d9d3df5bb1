// Perfect binding: the picture tables, the lengths of the summary, the cut
// method's reset of every shift setting, and the perfect-binding tab as a
// user meets it (summary rows, pictures, the finished size switched to a
// custom one).
#include "config/options/perfect_binding.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "config/ui/display/dsp_tab.h"
#include "config/ui/display/testing/dsp_window_fixture.h"
#include "framework/constraints/cst_info.h"
#include "framework/model/data_mgr.h"
#include "framework/model/testing/fake_data_mgr.h"
#include "platform/base/text.h"
#include "platform/user/controls.h"
#include "platform/user/message_box_seams.h"
#include "platform/user/user_driver.h"
#include "platform/user/user_seams.h"
#include "platform/user/window.h"

namespace qztest {
namespace {

// The option texts become indices, and the indices pick a cell: "RightBind" is row 2 and "FACE" is
// column 1, so the cut method picture is 28486 and the shift picture 28573. Texts that neither
// index function knows, the empty one included, give index 0.
TEST(PerfectBindingPictures, BindingPositionAndCutMethodChooseThePicture) {
    struct Case {
        const char* binding;
        const char* cut;
        UINT cutPicture;
        UINT shiftPicture;
    };
    const Case cases[] = {
        {"LeftBind", "OFF", 28469, 28566},
        {"LeftBind", "FACE", 28480, 28567},
        {"LeftBind", "FULLBLEED", 28481, 28568},
        {"TopBind", "OFF", 28482, 28569},
        {"TopBind", "CutMinForeEdge", 28483, 28570},
        {"TopBind", "CutMinThreeEdges", 28484, 28571},
        {"RightBind", "OFF", 28485, 28572},
        {"RightBind", "FACE", 28486, 28573},
        {"RightBind", "FULLBLEED", 28487, 28574},
        {"BottomBind", "FULLBLEED", 28481, 28568},  // unknown position: left
        {"TopBind", "Auto", 28482, 28569},          // unknown method: off
        {"", "", 28469, 28566},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.binding) + "/" + c.cut);
        const int binding = Qzpf::BindingPositionIndex(c.binding);
        const int cut = Qzpf::CutMethodIndex(c.cut);
        EXPECT_EQ(Qzpf::PictureOf(Qzpf::kCutMethodPictures, binding, cut), c.cutPicture);
        EXPECT_EQ(Qzpf::PictureOf(Qzpf::kFinishingSizeShiftPictures, binding, cut), c.shiftPicture);
    }
    // Each pair has just one index outside the 3 by 3 table, and the answer is still the first
    // picture of the whole table, not of the row. {1, -1} gives 28469 where limiting the column
    // alone would give 28482.
    for (const auto& [binding, cut] :
         {std::pair{-1, 0}, std::pair{3, 1}, std::pair{0, 3}, std::pair{1, -1}})
        EXPECT_EQ(Qzpf::PictureOf(Qzpf::kCutMethodPictures, binding, cut), 28469u);
}

// Millimetres divide the stored number by 10 and show one decimal; inches divide it by 254 and
// show two, so "0X1f" is 31 and 31 / 254 = 0.122 reads 0.12. A unit that is neither leaves the
// number out. A positive text too large for an int is expected to read as the largest int,
// 2147483647.
TEST(PerfectBindingLengths, StoredTenthsOfAMillimetreInTheUnitOfTheDialogs) {
    struct Case {
        const char* stored;
        const char* units;
        std::u16string text;
    };
    const Case cases[] = {
        {"-15", "Millimeter", u"-1.5 mm"},
        {"15", "Millimeter", u"1.5 mm"},
        {"0", "Millimeter", u"0.0 mm"},
        {"2970", "Millimeter", u"297.0 mm"},
        {"254", "Inches", u"1.00 in."},
        {"-5", "Inches", u"-0.02 in."},  // 0.0197 rounded half up
        {"0x10", "Millimeter", u"1.6 mm"},
        {"0X1f", "Inches", u"0.12 in."},
        {"abc", "Millimeter", u"0.0 mm"},
        {"-15", "Point", u"- "},
        {"15", "", u" "},
        {"2147483647", "Millimeter", u"214748364.7 mm"},
        {"-2147483648", "Millimeter", u"-214748364.7 mm"},
        {"99999999999999999999", "Millimeter", u"214748364.7 mm"},
        {"-99999999999999999999", "Millimeter", u"-214748364.7 mm"},  // the most negative
    };
    for (const Case& c : cases)
        EXPECT_EQ(Qzpf::FormatPerfectBindingLength(c.stored, c.units, u"mm", u"in."), c.text)
            << c.stored << " " << c.units;
}

// ---- through the sample's settings ------------------------------------------------------------

class PerfectBindingTest : public DisplayWindowTest {
  protected:
    // The default answer is set after the base set-up, so a message box raised while a test runs
    // is answered with IDOK without a script.
    void SetUp() override {
        DisplayWindowTest::SetUp();
        qz::SetMessageBoxDefaultAnswer(qz::MessageBoxAnswer{IDOK, false});
    }
    // Undone in the reverse order of SetUp: the dialog scripts go before the base fixture does.
    void TearDown() override {
        qz::ClearDialogScripts();
        DisplayWindowTest::TearDown();
    }
    // A failed ASSERT leaves only this helper. The calling test is marked as failed but runs on
    // with the old value.
    void Set(const char* feature, const std::string& value) {
        ASSERT_EQ(Data().SetOption(feature, value), S_OK) << feature << "=" << value;
    }
    // Every shift setting away from its default.
    void ShiftEverything() {
        // A setting with a list of options is taken for a switch and gets "On"; one without a list
        // is taken for a number and gets "7". This works only while neither is the default of its
        // setting, which ANewCutMethodResetsEveryShiftInTheSameChange checks through
        // ShiftsAtDefault.
        for (const char* feature : Qzpf::kCutMethodResetFeatures) {
            std::vector<std::string> options;
            Data().GetOptionNames(feature, options, 0);
            Set(feature, options.empty() ? "7" : "On");
        }
    }
    // Compares each current option with the first value of the "*DefaultOption:" attribute. A
    // setting without such a value counts as not at its default, so a result of 16 also shows that
    // all the listed settings have one.
    int ShiftsAtDefault() {
        int count = 0;
        for (const char* feature : Qzpf::kCutMethodResetFeatures) {
            std::vector<std::string> defaults;
            Data().GetFeatureAttributeValues(feature, "*DefaultOption:", defaults);
            count += !defaults.empty() && Option(feature) == defaults.front();
        }
        return count;
    }
};

// The handler is used twice for each case: first its check is called directly and the solutions it
// gathers are inspected, then the same handler carries out the real change. The expected 16 is the
// length of kCutMethodResetFeatures and has to follow that list when it grows.
TEST_F(PerfectBindingTest, ANewCutMethodResetsEveryShiftInTheSameChange) {
    struct Case {
        const char* what;
        const char* feature;
        const char* option;
        int atDefault;
    };
    const Case cases[] = {
        {"another cut method", "CutMethod", "FACE", 16},
        {"the same cut method", "CutMethod", "OFF", 0},
        {"another setting", "BindingPosition", "TopBind", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The first case leaves "FACE" behind, so each case goes back to "OFF". "The same cut
        // method" is no change only because of this.
        Set("CutMethod", "OFF");
        ShiftEverything();
        // Without this precondition a later count of 16 could come from shifts that had never left
        // their defaults.
        ASSERT_EQ(ShiftsAtDefault(), 0);
        Qzpf::CCstHandler_CutMethod handler(Data().GetCstHandler(), &Data());
        Qzpf::CWhyCstInfo why;
        handler.CheckConstraintDefault(0, 0, c.feature, c.option, why);
        // The new cut method itself is the change's solution, so that it resolves.
        bool named = false;
        for (const Qzpf::CstRecord& record : why.GetSolutions())
            named = named || (record.feature == "CutMethod" && record.option == c.option);
        // atDefault doubles as the mark of a real cut method change. With 16 the solutions must
        // name "CutMethod" with the new option and the result must reach kCstSilentChange; with 0
        // they must not name it, and the result need only not be negative.
        EXPECT_EQ(named, c.atDefault != 0);
        EXPECT_GE(why.GetResult(), c.atDefault != 0 ? Qzpf::kCstSilentChange : 0);
        // No separate call touches the shifts, so any that are back at their defaults got there
        // through this one change.
        Data().ChangeOption(c.feature, c.option, &handler, nullptr);
        EXPECT_EQ(Option(c.feature), c.option);
        EXPECT_EQ(ShiftsAtDefault(), c.atDefault);
    }
}

// Here the changed setting is the paper size, which alone is no reason for a reset. The new cut
// method arrives only as a solution that is already in the list handed to ResolveConstraints.
TEST_F(PerfectBindingTest, APaperSizeWhoseSolutionsChangeTheCutMethodResetsTheShifts) {
    // The solutions of another change name a new cut method.
    Set("CutMethod", "OFF");
    ShiftEverything();
    Qzpf::CCstHandler_CutMethod handler(Data().GetCstHandler(), &Data());
    Qzpf::CFinalSolutionsInfo solutions;
    // It has to differ from the current "OFF", since naming the current option is no change of the
    // cut method.
    solutions.SetSolution("CutMethod", "FULLBLEED");
    ASSERT_TRUE(handler.ResolveConstraints(0, 0, "BodyPaperSize", "A3", solutions));
    // Adds one for every solution that names a listed shift setting, so 16 stands for one solution
    // per setting when none is repeated. The solutions are only read here, not applied.
    int reset = 0;
    for (const Qzpf::CstSolution& s : solutions.GetSolutionList())
        for (const char* feature : Qzpf::kCutMethodResetFeatures) reset += s.feature == feature;
    EXPECT_EQ(reset, 16);
    // Without a cut method among them nothing is added.
    Qzpf::CFinalSolutionsInfo plain;
    // The same call with an empty list is the counterpart; "TrimAngleShift_Head" stands in for all
    // 16 settings. The loop also passes when no solution comes back at all.
    ASSERT_TRUE(handler.ResolveConstraints(0, 0, "BodyPaperSize", "A3", plain));
    for (const Qzpf::CstSolution& s : plain.GetSolutionList())
        EXPECT_NE(s.feature, "TrimAngleShift_Head");
}

// The perfect-binding tab on the core's sheet.
class PerfectBindingTabTest : public PerfectBindingTest {
  protected:
    // Child window ids on the tab, for reaching a control with GetDlgItem; Find gives the control
    // object instead.
    static constexpr int kSummary = 3760, kShiftPicture = 3761, kCutMethod = 3762;
    // Settings that the tab should show from the start are made before this call. The page must
    // exist before the sheet is shown, and the pump at the end handles the queued messages before
    // a test looks at the controls.
    void Open() {
        owner_ = &Owner();
        tab_ = std::make_unique<Qzpf::CDspTab>(owner_, &Data(), "TAB_T018_PerfectBinding", 1);
        ASSERT_NE(tab_->CreatePage(), 0);
        sheet_ = ShowSheet(*owner_);
        ASSERT_NE(sheet_, nullptr);
        qz::PumpMessages();
    }
    // Returns the first control that is a Control or derives from it, so a shared base such as
    // CBitmapCtrl_PerfectBinding could match either picture. Null when there is none, hence the
    // ASSERT after each use.
    template <typename Control>
    Control* Find() {
        for (size_t i = 0; i < tab_->ControlCount(); ++i)
            if (auto* found = dynamic_cast<Control*>(tab_->ControlAt(i))) return found;
        return nullptr;
    }
    TestUIInfo* owner_ = nullptr;
    std::unique_ptr<Qzpf::CDspTab> tab_;
    HWND sheet_ = nullptr;
};

TEST_F(PerfectBindingTabTest, TheSummaryShowsEachSettingWithItsValueAndIndent) {
    Set("PerfectBindingUnits", "Millimeter");
    Set("FinishingSizeShift_HeadTail", "-15");
    Set("CutMethod", "FULLBLEED");
    Open();
    auto* summary = Find<Qzpf::CListBox_PB_Summary>();
    ASSERT_NE(summary, nullptr);
    // The two lengths under "Finished Size Shift: Off" are expected with their stored values,
    // although the row above them reads Off.
    const std::u16string rows[] = {u"Body Paper Size: A4 (210 x 297 mm)",
                                   u"Finished Size: A4 (210 x 297 mm)",
                                   u"Finished Width: 210.0 mm",
                                   u"Finished Length: 297.0 mm",
                                   u"Cut Method: Three Edges",
                                   u"Finished Size Shift: Off",
                                   u"Head and Tail : -1.5 mm",
                                   u"Fore Edge : 0.0 mm"};
    const int indents[] = {0, 0, 1, 1, 0, 0, 2, 2};
    const int icon = GetSystemMetrics(SM_CXSMICON);
    for (int row = 0; row < 8; ++row) {
        SCOPED_TRACE(row);
        EXPECT_EQ(summary->GetItemText(row), rows[row]);
        // A rank of 1 or more is indented by that many small icon widths plus one pixel, rank 0
        // not at all. With 16-pixel icons the ranks 0, 1 and 2 give 0, 17 and 33.
        EXPECT_EQ(summary->GetItemIndent(row), indents[row] == 0 ? 0 : indents[row] * icon + 1);
        EXPECT_FALSE(summary->IsRowMarked(row));
    }
    EXPECT_GT(summary->GetRememberedWidth(), 0);
    // The list box scrolls sideways only as far as its horizontal extent, which therefore has to
    // match the widest row.
    EXPECT_EQ(SendMessageW(GetDlgItem(tab_->GetWindow(), kSummary), LB_GETHORIZONTALEXTENT, 0, 0),
              summary->GetWidestRow());
    // Inches: two decimals and the other unit name.
    Set("PerfectBindingUnits", "Inches");
    // The stored -15 is unchanged: 15 / 254 = 0.059, shown as 0.06. No messages are pumped between
    // the change of unit and this call.
    EXPECT_EQ(summary->GetItemText(6), u"Head and Tail : -0.06 in.");
    qz::ui::PressCancel(sheet_);
}

TEST_F(PerfectBindingTabTest, ThePicturesFollowBindingPositionAndCutMethod) {
    Set("BindingPosition", "TopBind");
    Set("CutMethod", "FULLBLEED");
    Open();
    auto* shift = Find<CBitmapCtrl_FinishingSizeShift>();
    ASSERT_NE(shift, nullptr);
    EXPECT_EQ(shift->GetBitmapId(), 28571);
    // True even with no flags and no changed value, because the picture depends on settings other
    // than the control's own.
    EXPECT_TRUE(shift->NeedsRedraw(0, false));
    // "Auto" follows how the finished size lies on the body paper.
    Set("CutMethod", "Auto");
    Set("BodyPaperSize", "A4");
    Set("FinishingSize", "A4");
    EXPECT_EQ(shift->GetBitmapId(), 28569);  // the same size: no cut
    // Still "TopBind", so only the column moves: B5 is smaller than A3 in both directions, which
    // gives column 2 of row 1.
    Set("BodyPaperSize", "A3");
    Set("FinishingSize", "B5");
    EXPECT_EQ(shift->GetBitmapId(), 28571);  // smaller both ways: three edges
    Set("BindingPosition", "RightBind");
    // A named cut method overrides the paper sizes. A3 and B5 are still set and would give 28574
    // under "Auto", but "FACE" takes column 1.
    Set("CutMethod", "FACE");
    EXPECT_EQ(shift->GetBitmapId(), 28573);
    qz::ui::PressCancel(sheet_);
}

// Unlike the tests above, this one builds no handler itself, so the reset has to come from the
// combo box on the tab. The pick must be pumped through before the options are read.
TEST_F(PerfectBindingTabTest, PickingACutMethodResetsTheShiftsOnTheTab) {
    Set("CutMethod", "OFF");
    ShiftEverything();
    Open();
    HWND combo = GetDlgItem(tab_->GetWindow(), kCutMethod);
    ASSERT_TRUE(qz::ui::PickComboText(combo, u"Fore Edge"));
    qz::PumpMessages();
    EXPECT_EQ(Option("CutMethod"), "FACE");
    EXPECT_EQ(ShiftsAtDefault(), 16);
    qz::ui::PressCancel(sheet_);
}

}  // namespace
}  // namespace qztest
