// The output tray chosen from the finisher settings, over the real constraint
// handler (for the paper-size macro of the "AFinisher" finisher) and a
// manager whose settings are a map.
#include "framework/constraints/cst_output_bin.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "framework/constraints/testing/cst_engine_fixture.h"

namespace Qzpf {
namespace {

using SettingMap = std::map<std::string, std::string>;

// No finisher, nothing to finish, tray "CenterTray".
const SettingMap kPlain = {
    {"Finisher", "None"},
    {"Stacker", "False"},
    {"OutputMethod", "None"},
    {"OffsetCatchTray", "False"},
    {"OffsetStacking", "None"},
    {"StapleInMenu", "Off"},
    {"PageLayout", "None"},
    {"BookletFinishing", "None"},
    {"PunchHoleInMenu", "None"},
    {"FoldingType", "None"},
    {"InnerOutputTray", "False"},
    {"EnablePerfectBinding", "False"},
    {"EnableMixSizePrint", "False"},
    {"JobType", "Normal"},
    {"OutputBin", "CenterTray"},
    {"Orientation", "Portrait"},
    {"MultipleUp", "None"},
    {"1Staple", "P_TL_L_TL"},
    {"2Staple", "P_L_L_T"},
    {"PDLKind", "PCL"},
    {"FitToNewPage", "Off"},
    {"PaperSize", "A4"},
    {"OutputPaperSize", "SameAsPaperSize"},
    {"SideOutputTray", "True"},
};

// Defines the macro that the handler evaluates for the "AFinisher" finisher. A4 and Letter are in
// its list, so the cases use A3 as the paper that must go to the side tray.
constexpr char kMacro[] =
    "*ConstraintMacro: CM_PaperSize_All_CanOutput_OutputBin_AFinisher\n{\n"
    "    *Return: LIST(A4,Letter)\n}\n";

// One row of a table: the settings that differ from kPlain and the tray they must lead to. The
// name is only used to label a failure.
struct Case {
    const char* name;
    SettingMap changes;
    const char* tray;  // "" when the current "CenterTray" stays
};

// Runs the handler on a complete set of settings that differs from kPlain in a few places. Ask
// does one run and returns the proposal; Check does so for each row of a table. As kPlain already
// has "CenterTray" set, choosing that tray shows up as no proposal, which is why many rows expect
// an empty text.
class OutputBinCases : public qztest::CstEngineTest {
  protected:
    // Runs before each test, so the macro is loaded again even after a test that has loaded
    // another text.
    void SetUp() override {
        CstEngineTest::SetUp();
        Load(kMacro);
    }
    // The tray proposed for kPlain changed by `changes` ("<unreadable>"
    // removes a setting); "" when none is proposed.
    std::string Ask(const SettingMap& changes, const SettingMap& globals = {}) {
        // Starting again from kPlain keeps the rows independent: nothing changed or removed by one
        // row is still in force for the next.
        manager_.options = kPlain;
        for (const auto& [feature, option] : changes) {
            // Erasing the entry is not the same as setting an empty option: the read itself has to
            // fail.
            if (option == "<unreadable>")
                manager_.options.erase(feature);
            else
                manager_.options[feature] = option;
        }
        // Replaced as a whole, so a call without globals also drops those of the call before it.
        manager_.globals = globals;
        CCstHandler_OutputBin handler(handler_.get(), &manager_);
        CFinalSolutionsInfo solutions;
        // The result must be true even when no tray is proposed. The contexts, feature and option
        // are zero or null because the handler does not use them.
        EXPECT_TRUE(handler.ResolveConstraints(0, 0, nullptr, nullptr, solutions));
        const auto& list = solutions.GetSolutionList();
        if (list.empty()) return "";
        // The handler may propose one change at most, and only to "OutputBin"; a second solution
        // would otherwise pass unnoticed, as only the first is returned.
        EXPECT_EQ(list.size(), 1u);
        EXPECT_EQ(list[0].feature, "OutputBin");
        return list[0].option;
    }
    // The same globals apply to all rows of the table, so rows that need other attributes go into
    // a separate call.
    void Check(const std::vector<Case>& cases, const SettingMap& globals = {}) {
        for (const Case& c : cases) {
            // Names the row in a failure message, since all rows share one expectation line.
            SCOPED_TRACE(c.name);
            EXPECT_EQ(Ask(c.changes, globals), c.tray);
        }
    }
};

// Covers the rules that come before the finisher's own. The row with both a mailbox job and
// "FaceUp" fixes their order: the method alone would give "SideTray", but the tray stays. In the
// last row "Sideways" is not in the table and gets code 0, so the finisher rules still run and the
// stacker gives "HCSTopTray".
TEST_F(OutputBinCases, MailboxJobsAndOutputMethods) {
    Check({
        {"nothing to finish", {}, ""},
        {"mailbox, D finisher", {{"JobType", "SaveToMailBox"}, {"Finisher", "DFinisher"}}, ""},
        {"mailbox, B finisher",
         {{"JobType", "SaveToMailBox"}, {"Finisher", "BFinisher"}},
         "CenterTrayALT"},
        {"mailbox, SB finisher",
         {{"JobType", "SaveToMailBox"}, {"Finisher", "SBFinisher"}},
         "CenterTrayALT"},
        {"mailbox, A finisher",
         {{"JobType", "SaveToMailBox"}, {"Finisher", "AFinisher"}},
         "FinisherTray"},
        {"mailbox wins over the method",
         {{"JobType", "SaveToMailBox"}, {"OutputMethod", "FaceUp"}},
         ""},
        {"large stack", {{"OutputMethod", "LargeStack"}}, "FinisherTray"},
        {"face up", {{"OutputMethod", "FaceUp"}}, "SideTray"},
        {"mail bin 1", {{"OutputMethod", "MailBin1"}}, "MainBin1"},
        {"mail bin 10", {{"OutputMethod", "MailBin10"}}, "MainBin10"},
        {"high-capacity stack", {{"OutputMethod", "HCStack"}}, "HCSTray"},
        {"face down, inner tray",
         {{"OutputMethod", "FaceDown"}, {"InnerOutputTray", "True"}},
         "CenterTrayUpper"},
        {"face down, finisher",
         {{"OutputMethod", "FaceDown"}, {"InnerOutputTray", "True"}, {"Finisher", "Light"}},
         ""},
        {"top without finisher", {{"OutputMethod", "Top"}}, ""},
        {"top with finisher", {{"OutputMethod", "Top"}, {"Finisher", "Light"}}, "TopTray"},
        {"unknown method is none",
         {{"OutputMethod", "Sideways"}, {"Stacker", "True"}},
         "HCSTopTray"},
    });
}

// Covers no finisher, the light and B finishers, and an unknown one. Light and B differ only in
// their resting tray, "CenterTray" against "CenterTrayALT". "ZFinisher" gets code 15 and reaches
// the default branch, so neither its stacker nor its staple has an effect. The catch tray row
// shows that offset stacking asks for "FinisherTray" only while the catch tray is off.
TEST_F(OutputBinCases, FinishersWithoutTheirOwnTrayRules) {
    Check({
        {"no finisher, stacker", {{"Stacker", "True"}}, "HCSTopTray"},
        {"no finisher, stacker, binding",
         {{"Stacker", "True"}, {"EnablePerfectBinding", "True"}},
         "PerfectBindingTray"},
        {"no finisher, inner tray", {{"InnerOutputTray", "True"}}, "CenterTrayLower"},
        {"light, nothing", {{"Finisher", "Light"}}, ""},
        {"light, staple", {{"Finisher", "Light"}, {"StapleInMenu", "Staple1"}}, "FinisherTray"},
        {"light, offset", {{"Finisher", "Light"}, {"OffsetStacking", "Job"}}, "FinisherTray"},
        {"light, offset into catch tray",
         {{"Finisher", "Light"}, {"OffsetStacking", "Job"}, {"OffsetCatchTray", "True"}},
         ""},
        {"B finisher", {{"Finisher", "BFinisher"}}, "CenterTrayALT"},
        {"B finisher, staple",
         {{"Finisher", "BFinisher"}, {"StapleInMenu", "Staple2"}},
         "FinisherTray"},
        {"unknown finisher",
         {{"Finisher", "ZFinisher"}, {"Stacker", "True"}, {"StapleInMenu", "Staple1"}},
         ""},
    });
}

TEST_F(OutputBinCases, CAndDFinishers) {
    // With this attribute the C finishers rest at "CenterTrayALT" instead of "TopTray".
    const SettingMap center = {{"*CapSupport_CFIN_DEFAULTOUTBIN_CENTER:", "True"}};
    // The punch rows run with the center default on purpose: "TopTray" for punching alone shows
    // that punching replaces the default rather than keeping it.
    Check(
        {
            {"C, center default", {{"Finisher", "CFinisher"}}, "CenterTrayALT"},
            {"C booklet, center default", {{"Finisher", "CFinisherBooklet"}}, "CenterTrayALT"},
            {"C, punch, offset",
             {{"Finisher", "CFinisher"}, {"PunchHoleInMenu", "2Holes"}, {"OffsetStacking", "Job"}},
             "FinisherTray"},
            {"C, punch", {{"Finisher", "CFinisher"}, {"PunchHoleInMenu", "2Holes"}}, "TopTray"},
        },
        center);
    // Without the attribute C rests at "TopTray". The same Z-fold gives "TopTray" on C but
    // "FoldTray" on D, because only D has a rule for that fold. The stacker rows for D each add
    // one condition to a case that gives "HCSTopTray": ordinary punching, an interposer or a
    // half-sheet Z-fold moves the output to "TopTray", while coil punching or a cover from "Tray1"
    // does not.
    Check({
        {"C, top default", {{"Finisher", "CFinisher"}}, "TopTray"},
        {"C, staple", {{"Finisher", "CFinisher"}, {"StapleInMenu", "Staple1"}}, "FinisherTray"},
        {"C, fold and staple",
         {{"Finisher", "CFinisher"},
          {"StapleInMenu", "Staple1"},
          {"FoldingType", "BiFoldAndStapleMultiple"}},
         "BookletTray"},
        {"C, booklet",
         {{"Finisher", "CFinisher"},
          {"PageLayout", "Booklet"},
          {"BookletFinishing", "FoldAndStaple"}},
         "BookletTray"},
        {"C, poster is no booklet",
         {{"Finisher", "CFinisher"},
          {"PageLayout", "Poster"},
          {"BookletFinishing", "FoldAndStaple"}},
         "TopTray"},
        {"C, bi-fold",
         {{"Finisher", "CFinisher"}, {"FoldingType", "BiFoldSingleInside"}},
         "BookletTray"},
        {"C, Z-fold",
         {{"Finisher", "CFinisher"}, {"FoldingType", "ZTriFoldSingleInside"}},
         "TopTray"},
        {"D, Z-fold",
         {{"Finisher", "DFinisher"}, {"FoldingType", "ZTriFoldSingleInside"}},
         "FoldTray"},
        {"D, C-fold",
         {{"Finisher", "DFinisherFold"}, {"FoldingType", "CTriFoldSingleOutside"}},
         "FoldTray"},
        {"D, binding wins",
         {{"Finisher", "DFinisher"}, {"EnablePerfectBinding", "True"}, {"StapleInMenu", "Staple1"}},
         "PerfectBindingTray"},
        {"D, stacker", {{"Finisher", "DFinisher"}, {"Stacker", "True"}}, "HCSTopTray"},
        {"D, stacker, punch",
         {{"Finisher", "DFinisher"}, {"Stacker", "True"}, {"PunchHoleInMenu", "2Holes"}},
         "TopTray"},
        {"D, stacker, coil punch",
         {{"Finisher", "DFinisher"}, {"Stacker", "True"}, {"PunchHoleInMenu", "CoilPunch"}},
         "HCSTopTray"},
        {"D, stacker, interposer",
         {{"Finisher", "DFinisher"}, {"Stacker", "True"}, {"Separators", "Tray8"}},
         "TopTray"},
        {"D, stacker, front cover from interposer",
         {{"Finisher", "DFinisher"},
          {"Stacker", "True"},
          {"AddFrontCover", "On"},
          {"FrontCoverTray", "Interposer"}},
         "TopTray"},
        {"D, stacker, cover elsewhere",
         {{"Finisher", "DFinisher"},
          {"Stacker", "True"},
          {"AddFrontCover", "On"},
          {"FrontCoverTray", "Tray1"}},
         "HCSTopTray"},
        {"D, stacker, Z-fold half sheet",
         {{"Finisher", "DFinisher"}, {"Stacker", "True"}, {"ZFoldHalfSheet", "On"}},
         "TopTray"},
        {"D, offset", {{"Finisher", "DFinisher"}, {"OffsetStacking", "Job"}}, "FinisherTray"},
        {"D, staple", {{"Finisher", "DFinisher"}, {"StapleInMenu", "Staple1"}}, "FinisherTray"},
        {"D, bi-fold",
         {{"Finisher", "DFinisher"}, {"FoldingType", "BiFoldMutiple"}},
         "BookletTray"},
    });
}

// For this finisher punching, stapling, booklets and bi-folds all lead to "FinisherTray", so the
// rows mainly separate the offset cases, where the catch tray and a global attribute both count.
TEST_F(OutputBinCases, SBFinisher) {
    const SettingMap forOffset = {{"*SBFinisherType:", "USEFOROFFSET"}};
    Check({
        {"SB", {{"Finisher", "SBFinisher"}}, "CenterTrayALT"},
        {"SB, punch", {{"Finisher", "SBFinisher"}, {"PunchHoleInMenu", "2Holes"}}, "FinisherTray"},
        {"SB, booklet",
         {{"Finisher", "SBFinisher"},
          {"PageLayout", "Booklet"},
          {"BookletFinishing", "FoldAndStaple"}},
         "FinisherTray"},
        {"SB, offset", {{"Finisher", "SBFinisher"}, {"OffsetStacking", "Job"}}, "FinisherTray"},
        {"SB, offset into catch tray",
         {{"Finisher", "SBFinisher"}, {"OffsetStacking", "Job"}, {"OffsetCatchTray", "True"}},
         "CenterTrayALT"},
    });
    // Same settings as the last row above, which gave "CenterTrayALT" without the attribute; the
    // attribute alone turns the result into "FinisherTray".
    Check({{"SB for offset, catch tray",
            {{"Finisher", "SBFinisher"}, {"OffsetStacking", "Job"}, {"OffsetCatchTray", "True"}},
            "FinisherTray"}},
          forOffset);
}

// Each row changes which setting supplies the paper, or makes it unavailable. kPlain has "PCL"
// with fitting off, so "PaperSize" (A4) is looked up. "RXPL" with fitting on looks at
// "OutputPaperSize" instead, and "ZLT" does so unless that is "SameAsPaperSize". The rows for "PS"
// and for an unreadable fit setting use A3, which would give "SideTray" if it were looked up; they
// expect "FinisherTray" because no paper setting is chosen.
TEST_F(OutputBinCases, AFinisherFollowsThePaperThatCanReachItsTray) {
    Check({
        {"side tray off",
         {{"Finisher", "AFinisher"}, {"SideOutputTray", "False"}, {"PaperSize", "A3"}},
         "FinisherTray"},
        {"paper in the list", {{"Finisher", "AFinisher"}}, "FinisherTray"},
        {"paper outside the list", {{"Finisher", "AFinisher"}, {"PaperSize", "A3"}}, "SideTray"},
        {"fit to new page: output paper",
         {{"Finisher", "AFinisher"},
          {"PDLKind", "RXPL"},
          {"FitToNewPage", "On"},
          {"OutputPaperSize", "A3"}},
         "SideTray"},
        {"ZLT, same as paper",
         {{"Finisher", "AFinisher"}, {"PDLKind", "ZLT"}, {"PaperSize", "A3"}},
         "SideTray"},
        {"ZLT, output paper",
         {{"Finisher", "AFinisher"},
          {"PDLKind", "ZLT"},
          {"PaperSize", "A3"},
          {"OutputPaperSize", "Letter"}},
         "FinisherTray"},
        {"other language",
         {{"Finisher", "AFinisher"}, {"PDLKind", "PS"}, {"PaperSize", "A3"}},
         "FinisherTray"},
        {"fit unreadable",
         {{"Finisher", "AFinisher"}, {"FitToNewPage", "<unreadable>"}, {"PaperSize", "A3"}},
         "FinisherTray"},
        {"paper unreadable",
         {{"Finisher", "AFinisher"}, {"PaperSize", "<unreadable>"}},
         "FinisherTray"},
    });
    // Without the macro the tray is the finisher's.
    Load("*Product: \"NoMacros\"\n");
    // A3 gave "SideTray" with the macro loaded, so this result shows that a failed evaluation is
    // not taken for an empty list.
    EXPECT_EQ(Ask({{"Finisher", "AFinisher"}, {"PaperSize", "A3"}}), "FinisherTray");
}

// A manager that, like a reused text buffer, leaves the caller's text as it
// was when a read fails.
class StickyManager : public qztest::FakeDeviceModelMgr {
  public:
    // On failure `option` is deliberately left untouched, so a caller that ignores the result goes
    // on with the text of its previous read.
    HRESULT GetOption(const std::string& feature, std::string& option) override {
        auto it = options.find(feature);
        if (it == options.end()) return E_FAIL;
        option = it->second;
        return S_OK;
    }
};

// The first table fixes what a missing setting means for the tray. An unreadable finisher gets
// code 15 rather than 0; with 0 the stacker would have given "HCSTopTray". In the cover row
// "FrontCoverTray" is absent from kPlain, so the cover does not count as coming from the
// interposer and the stacker keeps its tray.
TEST_F(OutputBinCases, AnUnreadableSettingMatchesNoneOfItsValues) {
    Check({
        {"finisher unreadable", {{"Finisher", "<unreadable>"}, {"Stacker", "True"}}, ""},
        {"stacker unreadable counts as on", {{"Stacker", "<unreadable>"}}, "HCSTopTray"},
        {"tray unreadable: nothing proposed",
         {{"OutputBin", "<unreadable>"}, {"OutputMethod", "FaceUp"}},
         ""},
        {"cover tray unreadable",
         {{"Finisher", "DFinisher"}, {"Stacker", "True"}, {"AddFrontCover", "On"}},
         "HCSTopTray"},
    });

    // The text read before a failed read is never compared in its place: the
    // configuration read through a manager that leaves the text alone equals
    // the one read through a manager that clears it.
    for (const char* missing :
         {"Finisher", "Stacker", "OutputMethod", "OffsetCatchTray", "OffsetStacking", "PageLayout",
          "BookletFinishing", "InnerOutputTray", "FrontCoverTray", "AddBackCover", "BackCoverTray",
          "SeparatorTray", "Separators", "SP_CNST_6868", "PunchHoleInMenu",
          "EnablePerfectBinding"}) {
        SCOPED_TRACE(missing);
        StickyManager sticky;
        // Mostly values that the rules test for, so that losing one of them can change a field.
        // The order of reads matters too: with "PageLayout" missing, the shared text still holds
        // "None" from "OutputMethod", and using it would give layout 0 instead of 2.
        sticky.options = {{"Finisher", "DFinisher"},
                          {"Stacker", "False"},
                          {"OutputMethod", "None"},
                          {"OffsetCatchTray", "True"},
                          {"OffsetStacking", "None"},
                          {"PageLayout", "Booklet"},
                          {"BookletFinishing", "FoldAndStaple"},
                          {"InnerOutputTray", "True"},
                          {"AddFrontCover", "On"},
                          {"FrontCoverTray", "Interposer"},
                          {"AddBackCover", "On"},
                          {"BackCoverTray", "Interposer"},
                          {"InsertSeparators", "On"},
                          {"SeparatorTray", "Interposer"},
                          {"Separators", "Tray8"},
                          {"SP_CNST_6868", "True"},
                          {"PunchHoleInMenu", "CoilPunch"},
                          {"EnablePerfectBinding", "True"}};
        sticky.options.erase(missing);
        qztest::FakeDeviceModelMgr clearing;
        // Copied after the erase, so both managers lack the same setting and differ only in what a
        // failed read does to the text.
        clearing.options = sticky.options;
        FinisherConfiguration a, b;
        // Only the configuration is compared, not the tray: a wrong field could be hidden by an
        // earlier rule, such as perfect binding, which decides before most others.
        CCstHandler_OutputBin(handler_.get(), &sticky).FillFinisherConfiguration(a);
        CCstHandler_OutputBin(handler_.get(), &clearing).FillFinisherConfiguration(b);
        // The defaulted equality covers every field, so a field added to the configuration is
        // checked here without changing the test.
        EXPECT_TRUE(a == b);
    }
}

}  // namespace
}  // namespace Qzpf
