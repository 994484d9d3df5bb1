/*
 * Checks the exact PJL text that the finishing commands produce from given options. The fixture's
 * Build makes a command over a fake device model and a job record, and the returned string is
 * compared with lines made by Set and Attr or, in some PostScript cases, written out in full.
 * Tests assign manager_.options afresh or edit single entries between builds. An edit stays in
 * force until the map is assigned again, so the order of statements within a test matters.
 */
#include "framework/jobheader/pjl_finishing_commands.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

#include "framework/constraints/cst_macro_seams.h"
#include "framework/jobheader/job_info_record.h"
#include "framework/jobheader/testing/pjl_lines.h"
#include "framework/model/testing/fake_device_model_mgr.h"
#include "testing/machine_fixture.h"

namespace {

using namespace Qzpf;
using Options = std::map<std::string, std::string>;

using qztest::Attr;
using qztest::Set;

// Holds the fake manager and the job record as members, because each command is given their
// addresses and they must outlive it.
class FinishingTest : public qztest::MachineTest {
  protected:
    void TearDown() override {
        // The evaluator is set through a free function, so it isn't tied to the fixture object.
        // Clearing it keeps the one installed in OffsetStacking from deciding the results of later
        // tests.
        seams::SetMacroEvaluator({});
        MachineTest::TearDown();
    }
    template <typename Command>
    std::string Build(int kind = kPdlPclXl, const PjlPageInfo* info = nullptr) {
        // Each call makes a new command, so only manager_ and record_ carry anything from one
        // build to the next. Without an info argument the command gets no page info, the case in
        // which CPjlCommand_BookletDivide sends nothing.
        Command command(&manager_, &record_);
        std::string out;
        return command.BuildForPdlWithOption(out, 3, kind, info);
    }
    qztest::FakeDeviceModelMgr manager_;
    CJobInfoRecord record_;
};

// Some rows come in pairs that differ in one setting to pin a boundary: landscape with 2Up ends at
// TOPLEFT, landscape with 4Up at BOTTOMLEFT. The large-paper rotation row leaves BindPosition out,
// which shows that a missing value is treated like any value other than Pattern1.
TEST_F(FinishingTest, StaplePositions) {
    const struct {
        const char* name;
        Options options;
        std::string expected;
    } cases[] = {
        {"saddle even when off",
         {{"FoldingType", "BiFoldAndStapleMultiple"}, {"StapleInMenu", "Off"}},
         Set("STAPLE", "SADDLE")},
        {"off", {{"StapleInMenu", "Off"}}, Set("STAPLE", "NONE")},
        {"quad by pattern",
         {{"StapleInMenu", "Staple4"}, {"2Staple", "P_T_L_R"}},
         Set("STAPLE", "TOPQUAD")},
        {"dual by pattern",
         {{"StapleInMenu", "Staple2"}, {"2Staple", "P_R_L_B"}},
         Set("STAPLE", "RIGHTDUAL")},
        {"single pattern, 2-up turns landscape",
         {{"StapleInMenu", "Staple1"},
          {"1Staple", "P_TL_L_TL"},
          {"Orientation", "Landscape"},
          {"MultipleUp", "2Up"}},
         Set("STAPLE", "TOPLEFT")},
        {"single pattern, 4-up keeps landscape",
         {{"StapleInMenu", "Staple1"},
          {"1Staple", "P_TL_L_TL"},
          {"Orientation", "Landscape"},
          {"MultipleUp", "4Up"}},
         Set("STAPLE", "BOTTOMLEFT")},
        {"single fixed pattern",
         {{"StapleInMenu", "Staple1"}, {"1Staple", "P_BR_L_BL"}},
         Set("STAPLE", "BOTTOMRIGHT")},
        {"unknown pattern", {{"StapleInMenu", "Staple2"}, {"2Staple", "Other"}}, ""},
        {"mixed, large paper",
         {{"StapleInMenu", "Staple2"},
          {"EnableMixSizePrint", "True"},
          {"MixPageSize_RM", "B4"},
          {"Orientation", "Portrait"}},
         Set("STAPLE", "LEFTDUAL")},
        {"mixed, by orientation",
         {{"StapleInMenu", "Staple1"},
          {"EnableMixSizePrint", "True"},
          {"Orientation", "Landscape"}},
         Set("STAPLE", "BOTTOMLEFT")},
        {"mixed, no orientation",
         {{"StapleInMenu", "Staple4"}, {"EnableMixSizePrint", "True"}},
         ""},
        {"mixed, rotation, other binding, A4",
         {{"StapleInMenu", "Staple4"},
          {"EnableMixSizePrint", "True"},
          {"pfsst_MixSizeSettingPattern", "Second"},
          {"FitToOrientation", "On"},
          {"MixPageSize_RM", "A4"},
          {"BindPosition", "Pattern2"}},
         Set("STAPLE", "TOPDUAL")},
        {"mixed, rotation, pattern 1, A4",
         {{"StapleInMenu", "Staple1"},
          {"EnableMixSizePrint", "True"},
          {"pfsst_MixSizeSettingPattern", "Second"},
          {"FitToOrientation", "On"},
          {"MixPageSize_RM", "A4"},
          {"BindPosition", "Pattern1"}},
         Set("STAPLE", "TOPRIGHT")},
        {"mixed, rotation, large",
         {{"StapleInMenu", "Staple1"},
          {"EnableMixSizePrint", "True"},
          {"pfsst_MixSizeSettingPattern", "Second"},
          {"FitToOrientation", "On"},
          {"MixPageSize_RM", "A3"}},
         Set("STAPLE", "BOTTOMLEFT")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Assigning the whole map drops the previous row's settings; a leftover EnableMixSizePrint
        // would send a pattern row down the mixed-size path.
        manager_.options = c.options;
        EXPECT_EQ(Build<CPjlCommand_Staple>(), c.expected);
    }
    // The last row's options are still in place and gave BOTTOMLEFT for the default kind, so the
    // empty result is due to PostScript alone.
    EXPECT_EQ(Build<CPjlCommand_Staple>(kPdlPostScript), "");
}

// The two fallback rows show where punching differs from stapling: with no size or no orientation
// the edge still comes from 2Staple, whereas the staple row without an orientation expects
// nothing.
TEST_F(FinishingTest, PunchPositionAndHoles) {
    const struct {
        const char* name;
        Options options;
        std::string expected;
    } cases[] = {
        {"none", {{"PunchHoleInMenu", "None"}}, Set("PUNCH", "NONE")},
        {"by pattern",
         {{"PunchHoleInMenu", "2Hole"}, {"2Staple", "P_B_L_L"}},
         Set("PUNCH", "BOTTOM")},
        {"mixed, large",
         {{"PunchHoleInMenu", "2Hole"}, {"EnableMixSizePrint", "True"}, {"MixPageSize_RM", "B4"}},
         Set("PUNCH", "LEFT")},
        {"mixed, rotation",
         {{"PunchHoleInMenu", "2Hole"},
          {"EnableMixSizePrint", "True"},
          {"MixPageSize_RM", "A4"},
          {"pfsst_MixSizeSettingPattern", "Second"},
          {"FitToOrientation", "On"}},
         Set("PUNCH", "TOP")},
        {"mixed, landscape",
         {{"PunchHoleInMenu", "2Hole"},
          {"EnableMixSizePrint", "True"},
          {"MixPageSize_RM", "A4"},
          {"Orientation", "Landscape"}},
         Set("PUNCH", "BOTTOM")},
        {"mixed, size unreadable falls back",
         {{"PunchHoleInMenu", "2Hole"}, {"EnableMixSizePrint", "True"}, {"2Staple", "P_R_L_B"}},
         Set("PUNCH", "RIGHT")},
        {"mixed, no orientation falls back",
         {{"PunchHoleInMenu", "2Hole"},
          {"EnableMixSizePrint", "True"},
          {"MixPageSize_RM", "A4"},
          {"2Staple", "P_L_L_T"}},
         Set("PUNCH", "LEFT")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        manager_.options = c.options;
        EXPECT_EQ(Build<CPjlCommand_PunchPosition>(), c.expected);
    }
    // Goes through every entry of the hole table, including the two coil keywords that share one
    // value.
    for (const auto& [option, value] :
         std::map<std::string, std::string>{{"2Hole", "TWO"},
                                            {"3Hole", "THREE"},
                                            {"4Hole", "FOUR"},
                                            {"CoilPunch", "COIL"},
                                            {"CoilPunchTab", "COIL"}}) {
        manager_.options = {{"PunchHoleInMenu", option}};
        EXPECT_EQ(Build<CPjlCommand_Punch>(), Attr("PNHN", value));
    }
    // None gives no PNHN attribute, although the position command answers the same option with a
    // NONE line in the first row above.
    manager_.options = {{"PunchHoleInMenu", "None"}};
    EXPECT_EQ(Build<CPjlCommand_Punch>(), "");
}

TEST_F(FinishingTest, BindingRotation) {
    manager_.options = {{"pfsst_MixSizeSettingPattern", "Second"},
                        {"EnablePerfectBinding", "True"},
                        {"BindingPosition", "TopBind"}};
    // This command has no PostScript test, so a line is expected here where stapling and punching
    // would send none.
    EXPECT_EQ(Build<CPjlCommand_BindPosition>(kPdlPostScript),
              "@PJL SET JOBATTR=\"@MSDA=ROTSEFLAND\"\r\n");
    manager_.options["BindingPosition"] = "RightBind";
    EXPECT_EQ(Build<CPjlCommand_BindPosition>(), Attr("MSDA", "ROTLEFPORT"));
    manager_.options = {{"pfsst_MixSizeSettingPattern", "Second"},
                        {"FitToOrientation", "On"},
                        {"EnableMixSizePrint", "True"},
                        {"BindPosition", "Pattern2"}};
    EXPECT_EQ(Build<CPjlCommand_BindPosition>(), Attr("MSDA", "ROTLEFPORT"));
    // With mixed size off the result is OFF as long as BindPosition can be read. Erasing
    // BindPosition next removes the attribute altogether, because the command wants all three
    // settings first.
    manager_.options["EnableMixSizePrint"] = "False";
    EXPECT_EQ(Build<CPjlCommand_BindPosition>(), Attr("MSDA", "OFF"));
    manager_.options.erase("BindPosition");
    EXPECT_EQ(Build<CPjlCommand_BindPosition>(), "");
    manager_.options = {{"pfsst_MixSizeSettingPattern", "First"}};
    EXPECT_EQ(Build<CPjlCommand_BindPosition>(), "");
}

TEST_F(FinishingTest, OffsetStacking) {
    // These two lines stand both for a refused offset and for OffsetStacking set to None.
    const std::string off = Set("JOBOFFSET", "OFF") + Attr("OCSN", "0");
    manager_.options = {{"OffsetStacking", "OffsetPerPage"}, {"PageOffset", "5"}};
    EXPECT_EQ(Build<CPjlCommand_OutputBin>(), Set("JOBOFFSET", "PAGES") + Attr("OCSN", "5"));
    // Added to the options that gave PAGES just above, so the changed result shows that the side
    // tray overrides the requested offset.
    manager_.options["OutputBin"] = "SideTray";
    EXPECT_EQ(Build<CPjlCommand_OutputBin>(), off);
    // CollateOffset is absent, so the count stays empty and the attribute is expected with an
    // empty value.
    manager_.options = {{"OffsetStacking", "OffsetPerCollate"}};
    EXPECT_EQ(Build<CPjlCommand_OutputBin>(), Set("JOBOFFSET", "COPIES") + Attr("OCSN", ""));
    manager_.options = {{"OffsetStacking", "OffsetPerSet"}};
    // OffsetPerSet is handled after the command's PostScript exit, so the same options give
    // nothing here and SET in the next build.
    EXPECT_EQ(Build<CPjlCommand_OutputBin>(kPdlPostScript), "");
    EXPECT_EQ(Build<CPjlCommand_OutputBin>(), Set("JOBOFFSET", "SET"));
    manager_.options = {{"OffsetStacking", "OffsetPerJob"}, {"FoldingType", "BiFold"}};
    EXPECT_EQ(Build<CPjlCommand_OutputBin>(), off);
    manager_.options = {{"OffsetStacking", "None"}};
    EXPECT_EQ(Build<CPjlCommand_OutputBin>(), off);

    // The description's macros say which paper types and sizes may be offset.
    seams::SetMacroEvaluator([](const char* expression, const char*, CstOptionSet& options) {
        // Only two expressions get a list. Returning false for the rest reports that there is
        // none, which the command takes as no restriction.
        if (std::string(expression) == "@CM_PaperType_CanOffset_OutputMethod")
            options = {"Plain", "Recycled"};
        else if (std::string(expression) == "@CM_PaperSize_CanOffset_OutputMethod")
            options = {"A4", "Letter"};
        else
            return false;
        return true;
    });
    manager_.options = {{"OffsetStacking", "OffsetPerJob"},
                        {"InputBin", "Tray1"},
                        {"PaperType", "Plain"},
                        {"OutputPaperSize", "SameAsPaperSize"},
                        {"PaperSize", "A4"}};
    EXPECT_EQ(Build<CPjlCommand_OutputBin>(), Set("JOBOFFSET", "ON"));
    // From here each edit moves one check. Thick1 isn't in the type list, so the offset is
    // refused; with Bypass the type becomes Recycled and PaperType no longer counts; A3 then fails
    // the size list; and Letter as a direct output size makes PaperSize irrelevant.
    manager_.options["PaperType"] = "Thick1";
    EXPECT_EQ(Build<CPjlCommand_OutputBin>(), off);
    manager_.options["InputBin"] = "Bypass";
    manager_.options["BypassPaperType"] = "Recycled";
    EXPECT_EQ(Build<CPjlCommand_OutputBin>(), Set("JOBOFFSET", "ON"));
    manager_.options["PaperSize"] = "A3";
    EXPECT_EQ(Build<CPjlCommand_OutputBin>(), off);
    manager_.options["OutputPaperSize"] = "Letter";
    EXPECT_EQ(Build<CPjlCommand_OutputBin>(), Set("JOBOFFSET", "ON"));
}

TEST_F(FinishingTest, FaceUpOrDown) {
    manager_.options = {{"OutputOption", "FaceDownReverse"}};
    EXPECT_EQ(Build<CPjlCommand_OutputOrder>(kPdlPostScript),
              "@PJL SET JOBATTR=\"@FACE=DOWN_REVERSE\"\r\n");
    manager_.options = {
        {"OutputOption", "Auto"}, {"PunchHoleInMenu", "CoilPunch"}, {"PaperType", "Coated1A"}};
    EXPECT_EQ(Build<CPjlCommand_OutputOrder>(), Attr("FACE", "UP"));
    manager_.options["PunchHoleInMenu"] = "2Hole";
    EXPECT_EQ(Build<CPjlCommand_OutputOrder>(), Attr("FACE", "OFF"));
    // The bypass holds a coated type and PaperType a tab type, which separates the two paths. PCL
    // XL looks at the bypass, where only tabs count, and gives OFF; the host-based kind looks at
    // PaperType and gives UP.
    manager_.options = {{"OutputOption", "Auto"},
                        {"PunchHoleInMenu", "CoilPunchTab"},
                        {"InputBin", "Bypass"},
                        {"BypassPaperType", "Coated1A"},
                        {"PaperType", "Tab1"}};
    EXPECT_EQ(Build<CPjlCommand_OutputOrder>(), Attr("FACE", "OFF"));
    EXPECT_EQ(Build<CPjlCommand_OutputOrder>(kPdlHostBased), Attr("FACE", "UP"));
    // The constraint setting is consulted after the paper types fail to match, so the PCL XL build
    // that gave OFF now gives UP.
    manager_.options["SP_CNST_PaperType_Coated"] = "True";
    EXPECT_EQ(Build<CPjlCommand_OutputOrder>(), Attr("FACE", "UP"));
}

TEST_F(FinishingTest, Booklets) {
    manager_.options = {{"PageLayout", "Booklet"},
                        {"Divide", "AutoSubsets"},
                        {"MaxBookletNumber", "Max_Sheets_15"},
                        {"BindEdge", "RightBottom"},
                        {"FoldingType", "BiFoldMutiple"}};
    EXPECT_EQ(Build<CPjlCommand_BookletSubsets>(), Attr("BKDN", "15"));
    EXPECT_EQ(Build<CPjlCommand_BookletBindEdge>(), Attr("BKSG", "RIGHT"));
    // The first build returns the 7 as the BKTP value. The second has the same options but no page
    // info, so the null pointer alone explains its empty result.
    PjlPageInfo info{7, 0};
    EXPECT_EQ(Build<CPjlCommand_BookletDivide>(kPdlPclXl, &info), Attr("BKTP", "7"));
    EXPECT_EQ(Build<CPjlCommand_BookletDivide>(kPdlPclXl, nullptr), "");
    manager_.options["FoldingType"] = "BiFold";
    EXPECT_EQ(Build<CPjlCommand_BookletDivide>(kPdlPclXl, &info), "");
    // The number alone isn't enough: without an underscore there is no last part to cut out, so
    // nothing is sent.
    manager_.options["MaxBookletNumber"] = "15";
    EXPECT_EQ(Build<CPjlCommand_BookletSubsets>(), "");
    manager_.options["Divide"] = "CustomSubsets";
    manager_.options["SheetsPerSubsets"] = "12";
    EXPECT_EQ(Build<CPjlCommand_BookletSubsets>(), Attr("BKDN", "12"));
    // Three characters are one more than the command will send, so the attribute is left out
    // instead of going out as 12.
    manager_.options["SheetsPerSubsets"] = "120";
    EXPECT_EQ(Build<CPjlCommand_BookletSubsets>(), "");
    // BindEdge is still RightBottom from the top of the test, so both empty results come from the
    // shared guard: first for finishing set to Off, then, with finishing On again, for a layout
    // other than Booklet.
    manager_.options["BookletFinishing"] = "Off";
    EXPECT_EQ(Build<CPjlCommand_BookletBindEdge>(), "");
    manager_.options["BookletFinishing"] = "On";
    manager_.options["PageLayout"] = "Normal";
    EXPECT_EQ(Build<CPjlCommand_BookletBindEdge>(), "");
}

TEST_F(FinishingTest, TrimFoldAndSequence) {
    manager_.options = {{"BookletTrim", "On"},
                        {"StandardPaperSize", "BookletPaper"},
                        {"BookletPaper", "A4"},
                        {"TrimWidth", "100"}};
    // The longer side, 29700, becomes 297; half of it is 148 in whole numbers, and the trim width
    // of 100 leaves the expected 48.
    manager_.optionAttributes[{"PaperSize", "A4", "PaperDimension"}] = {"21000", "29700"};
    EXPECT_EQ(Build<CPjlCommand_BookletTrim>(kPdlPostScript), "@PJL SET JOBATTR=\"@TRMR=48\"\r\n");
    // Equal to half the long side, so the margin is 0 and no attribute is sent. Off, tested next,
    // sends an explicit 0 instead.
    manager_.options["TrimWidth"] = "148";
    EXPECT_EQ(Build<CPjlCommand_BookletTrim>(), "");
    manager_.options["BookletTrim"] = "Off";
    EXPECT_EQ(Build<CPjlCommand_BookletTrim>(), Attr("TRMR", "0"));

    manager_.options = {{"SquareFold", "On"}, {"Strength", "Weaker"}};
    EXPECT_EQ(Build<CPjlCommand_SquareFold>(), Attr("SQFD", "LEVEL1"));
    // Strength is still Weaker, yet OFF is expected, because Off is settled before the strength is
    // looked up.
    manager_.options["SquareFold"] = "Off";
    EXPECT_EQ(Build<CPjlCommand_SquareFold>(), Attr("SQFD", "OFF"));

    // The option is present but empty, and the attribute is still expected; an absent option would
    // send nothing.
    manager_.options = {{"NumberInSequence", ""}};
    EXPECT_EQ(Build<CPjlCommand_NumberInSequence>(), Attr("MDOC", ""));
    // The option stays set, so the job type alone accounts for the empty result.
    record_.SetString(kJiJobType, "Fax");
    EXPECT_EQ(Build<CPjlCommand_NumberInSequence>(), "");
}

}  // namespace
