/*
 * Checks the parser that reads a size condition from text, and the evaluation that turns a sheet's
 * special pages into rule flags. Apart from the parser test, the tests work through a fake data
 * manager: they fill its macro lists, append covers, inserts or exceptions to the sheet's list,
 * run an evaluation and read the flags back from its option map. The sheet's list lasts from one
 * run to the next, so a test that wants other elements releases it first. The tests at the end add
 * a device description, whose macro texts supply the conditions for custom sizes.
 */
#include "config/specialpages/sp_rules.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "config/specialpages/sp_shared.h"
#include "config/specialpages/testing/sp_test_data.h"
#include "framework/model/testing/fake_device_model_mgr.h"
#include "framework/model/testing/small_description.h"

namespace {

using namespace Qzpf;
using qztest::Back;
using qztest::Exception;
using qztest::Front;
using qztest::Insert;
using qztest::Paper;

TEST(SPSizeCondition, ReadsRangeAndComparisons) {
    struct Case {
        const char* text;
        SPSizeCondition condition;
    };
    // The rows pin how the parser treats incomplete text. A lone "=" or an unknown dimension
    // leaves that comparison unset, a second comparison of the same dimension replaces the first,
    // and an operator without a number keeps the limit 0. Range numbers may have spaces or a minus
    // sign; one that is not a number gives 0, and 99999999999 is held at INT32_MAX. Without a
    // caret, or with the end mark ahead of it, the result is the zero condition.
    const Case cases[] = {
        {"^(100000,148000,297000,432000)^>=WIDTH(182000)-",
         {100000, 148000, 297000, 432000, 182000, 0, ">=", ""}},
        {"A4+^(1,2,3,4)^<LENGTH(50)^<=WIDTH(60)-x", {1, 2, 3, 4, 60, 50, "<=", "<"}},
        {"^(1,2,3,4)^=WIDTH(5)-", {1, 2, 3, 4, 0, 0, "", ""}},
        {"^(1,2,3,4)^>WIDTH(5)^<WIDTH(7)-", {1, 2, 3, 4, 7, 0, "<", ""}},
        {"^(1,2,3,4)^>HEIGHT(5)-", {1, 2, 3, 4, 0, 0, "", ""}},
        {"^(1,2,3,4)^>=WIDTH-", {1, 2, 3, 4, 0, 0, ">=", ""}},
        {"^(1,2,3,4)^>=LENGTH(7-", {1, 2, 3, 4, 0, 7, "", ">="}},
        {"^( 10 , -20,x,99999999999)-", {10, -20, 0, INT32_MAX, 0, 0, "", ""}},
        {"^(1,2)-", {1, 2, 0, 0, 0, 0, "", ""}},
        {"^>=WIDTH(5)-", {5, 0, 0, 0, 0, 0, "", ""}},  // the comparison is read as the range
        {"", {}},
        {"(1,2,3,4)", {}},
        {"-^(1,2,3,4)", {}},
        {"^^^^----", {}},
    };
    for (const Case& c : cases) EXPECT_EQ(ParseSPSizeCondition(c.text), c.condition) << c.text;
    // The text is 10 + 4096 + 1 = 4107 characters long. It is otherwise well formed, range and end
    // mark included, so only its length can make the result zero.
    EXPECT_EQ(ParseSPSizeCondition("^(1,2,3,4)" + std::string(kSPMaxConditionText, ' ') + "-"),
              SPSizeCondition{});
}

// Each test gets its own fake manager with every flag present and "False", so a "True" read
// afterwards was written by the test or by the evaluation.
class SPRulesTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // Every flag exists in this model.
        for (const char* flag : SPRuleFlagNames()) data_.options[flag] = "False";
    }
    // The list is looked up by the manager's address, so it is released here, while data_ still
    // exists.
    void TearDown() override { ReleaseSheetSpecialPages(&data_); }
    void Add(std::unique_ptr<CSPElement> e) { GetSheetSPList(&data_)->Append(std::move(e)); }
    // Builds a new rules object for each run, so macro lists changed between two runs are read
    // again.
    void Run() {
        CSPConstraintRules rules;
        rules.BuildMacroTable(&data_).Evaluate();
    }
    // operator[] adds a missing name with an empty value, so a test for a flag's absence has to
    // use count() on the map instead.
    std::string Flag(const std::string& name) { return data_.options[name]; }
    std::vector<std::string> TrueFlags() {
        std::vector<std::string> set;
        for (const char* flag : SPRuleFlagNames())
            if (data_.options[flag] == "True") set.push_back(flag);
        return set;
    }
    bool IsTrue(const char* flag) { return Flag(flag) == "True"; }
    qztest::SPDataMgr data_;
};

TEST_F(SPRulesTest, AnEmptyListLeavesEveryFlagFalse) {
    // Gives the reset something to undo: with no elements in the list, only the reset can turn
    // this flag back.
    data_.options["SP_CNST_9008"] = "True";  // from an earlier evaluation
    Run();
    EXPECT_TRUE(TrueFlags().empty());
    EXPECT_EQ(SPRuleFlagNames().size(), 251u);
    // 255 resets, then the inserter rule's own "False".
    ASSERT_EQ(data_.setCalls.size(), 256u);
    // The last write pins the order: the resets come first, and the inserter rule writes its
    // result even when the list is empty.
    EXPECT_EQ(data_.setCalls.back(),
              (std::pair<std::string, std::string>{"SP_CNST_7645", "False"}));
    // The reset writes this flag twice, which is one reason for more resets than names.
    EXPECT_EQ(std::count_if(data_.setCalls.begin(), data_.setCalls.end(),
                            [](const auto& c) { return c.first == "SP_CNST_6729_TWO_FOLD"; }),
              2);
}

TEST_F(SPRulesTest, MacroTable) {
    data_.macros["@CM_PaperSize_Small"] = {"A5", "B5"};
    CSPConstraintRules rules;
    rules.BuildMacroTable(&data_);
    EXPECT_EQ(rules.MacroTable().size(), 51u);
    EXPECT_EQ(rules.MacroTable().at("@CM_PaperSize_Small"), (std::vector<std::string>{"A5", "B5"}));
    // at() throws for a missing key, so this checks both that the undefined macro has an entry and
    // that its list is empty.
    EXPECT_TRUE(rules.MacroTable().at("@CM_PaperSize_Big").empty());
    ASSERT_EQ(data_.macroCalls.size(), 51u);
    EXPECT_EQ(data_.macroCalls.front(), (std::pair<std::string, std::string>{
                                            "@CM_PaperType_CanSelectWhen_Punch", "PaperType"}));
    // The staple paper-type list is read for the paper type.
    EXPECT_NE(std::find(data_.macroCalls.begin(), data_.macroCalls.end(),
                        std::pair<std::string, std::string>{"@CM_PaperType_CanSelectWhen_Staple",
                                                            "PaperType"}),
              data_.macroCalls.end());
}

TEST_F(SPRulesTest, AnInsertOutsideTheLongEdgeStapleList) {
    // Every list holds the insert's paper except the long-edge two-staple one.
    data_.macros = {};
    for (const char* m : {"@CM_PaperSize_Fixed_CanSelectWhen_SEF_Staple2",
                          "@CM_PaperSize_Fixed_CanSelectWhen_SEF_Staple1",
                          "@CM_PaperSize_Fixed_CanSelectWhen_LEF_Staple1"})
        data_.macros[m] = {"B5"};
    // The list is defined but holds another size, so the flags below come from "B5" missing in it
    // and not from an absent list.
    data_.macros["@CM_PaperSize_Fixed_CanSelectWhen_LEF_Staple2"] = {"A4"};
    Add(Insert(3, 1, Paper("B5")));
    Run();
    for (const char* flag : {"SP_CNST_6627", "SP_CNST_6632", "SP_CNST_7096", "SP_CNST_7100"})
        EXPECT_TRUE(IsTrue(flag)) << flag;
    for (const char* flag : {"SP_CNST_6628", "SP_CNST_6633", "SP_CNST_7097", "SP_CNST_7101",
                             "SP_CNST_6621", "SP_CNST_6629", "SP_CNST_6634"})
        EXPECT_FALSE(IsTrue(flag)) << flag;  // "B5" is in the other lists
    // The cover and exception staple flags stay "False".
    for (const char* flag : {"SP_CNST_6707", "SP_CNST_6667", "SP_CNST_6704", "SP_CNST_7102",
                             "SP_CNST_6706", "SP_CNST_6662"})
        EXPECT_FALSE(IsTrue(flag)) << flag;
    EXPECT_TRUE(IsTrue("SP_CNST_7031"));
    // The insert is built without the "On" that the inserter test passes, so the inserter rule
    // leaves its flag "False".
    EXPECT_FALSE(IsTrue("SP_CNST_7645"));
    EXPECT_FALSE(IsTrue("SP_CNST_8975"));
}

TEST_F(SPRulesTest, PrintedCoversSkipTheBlankCoverSteps) {
    Add(Front(Paper("A4", "White", "Plain"), "Printed", "Both"));
    Run();
    for (const char* flag : {"SP_CNST_6700_2HOLES", "SP_CNST_6729_Z_FOLD", "SP_CNST_6626_COIL",
                             "SP_CNST_6721", "SP_CNST_6724_TOP", "SP_CNST_SC16251"})
        EXPECT_FALSE(IsTrue(flag)) << flag;
    // One loop checks both outcomes: the comparison with the last name gives false for that name
    // alone, so the first eight flags must be set and the ninth must not.
    for (const char* flag :
         {"SP_CNST_6624", "SP_CNST_6731_Z_FOLD", "SP_CNST_6703", "SP_CNST_6618_OPTION",
          "SP_CNST_6618_COVER", "SP_CNST_8975", "SP_CNST_6551", "SP_CNST_7017",
          "SP_CNST_7965_7966_7967_7968_INDEX1_2"})
        EXPECT_EQ(IsTrue(flag), std::string(flag) != "SP_CNST_7965_7966_7967_7968_INDEX1_2")
            << flag;
    // "Both": the cover-option group of step 20 does not apply.
    EXPECT_FALSE(IsTrue("SP_CNST_6614"));
    // The same cover, blank: now the blank-cover steps run.
    ReleaseSheetSpecialPages(&data_);
    // More than the printing changes: this is a back cover with default paper and "FrontOnly".
    // That is why SP_CNST_6614, held back by "Both" above, is now set as well.
    Add(Back(Paper(), "Blank", "FrontOnly"));
    Run();
    for (const char* flag : {"SP_CNST_6700_2HOLES", "SP_CNST_6729_Z_FOLD", "SP_CNST_6626_COIL",
                             "SP_CNST_6721", "SP_CNST_6724_TOP", "SP_CNST_6614", "SP_CNST_6616"})
        EXPECT_TRUE(IsTrue(flag)) << flag;
    EXPECT_FALSE(IsTrue("SP_CNST_6618_OPTION"));
    EXPECT_FALSE(IsTrue("SP_CNST_SC16251"));  // a blank back cover
    EXPECT_FALSE(IsTrue("SP_CNST_7915"));
    // A cover printed on one of its sides only.
    for (const char* printing : {"Front", "Back"}) {
        SCOPED_TRACE(printing);
        // Without the release the cover of the first pass would still be in the list and could set
        // the flag for the second.
        ReleaseSheetSpecialPages(&data_);
        Add(Front(Paper("A4", "White", "Plain"), printing, "Both"));
        Run();
        EXPECT_TRUE(IsTrue("SP_CNST_7915"));
    }
}

TEST_F(SPRulesTest, TheInserter) {
    Add(Insert(3, 1, Paper(), "On"));
    Add(Exception(5, 6, Paper("A4", "White", "Plain"), "DuplexShortEdge"));
    data_.macros["@CM_PaperType_PrePrinted"] = {"Plain"};
    Run();
    for (const char* flag :
         {"SP_CNST_9040", "SP_CNST_7645", "SP_CNST_6868", "SP_CNST_8980",
          "SP_CNST_PaperType_PrePrinted", "SP_CNST_8906", "SP_CNST_6589", "SP_CNST_7019"})
        EXPECT_TRUE(IsTrue(flag)) << flag;
    for (const char* flag :
         {"SP_CNST_6644", "SP_CNST_8905", "SP_CNST_6646_2HOLES", "SP_CNST_7110_2HOLES"})
        EXPECT_FALSE(IsTrue(flag)) << flag;  // not-inserter steps
    // Tries are recorded apart from the flag's value, so the count shows a single try across the
    // two elements.
    EXPECT_EQ(std::count(data_.tried.begin(), data_.tried.end(), "SP_CNST_PaperType_PrePrinted"),
              1);
    // Short-edge duplex only.
    ReleaseSheetSpecialPages(&data_);
    Add(Exception(5, 6, Paper(), "DuplexLongEdge"));
    Add(Exception(8, 9));
    // The flag was set by the run above; it reads "False" here because each evaluation resets the
    // flags before it applies the rules.
    Run();
    EXPECT_FALSE(IsTrue("SP_CNST_8980"));
    ReleaseSheetSpecialPages(&data_);
    Add(Insert(3, 1, Paper(), "On"));
    // A hidden inserter does not set the tray-8 flag.
    data_.featureStates["SPTray8Inserter"] = 10;
    Run();
    EXPECT_FALSE(IsTrue("SP_CNST_6868"));
    // The inserter is still recognised as in use; its feature state holds back only the tray-8
    // flag of these two.
    EXPECT_TRUE(IsTrue("SP_CNST_9040"));
}

TEST_F(SPRulesTest, MirrorsFollowTheirSources) {
    // The default paper is A4, so it is in the long-edge list for two holes, in the short-edge
    // list for three, and in no list for four holes or coil. Each variant below follows from this.
    data_.macros["@CM_PaperSize_CanSelectWhen_LEF_PunchHole2"] = {"A4"};
    data_.macros["@CM_PaperSize_CanSelectWhen_SEF_PunchHole3"] = {"A4"};
    Add(Front());
    Add(Insert(2));
    Add(Exception(3, 3));
    Run();
    for (const char* v : {"_2HOLES", "_3HOLES", "_4HOLES", "_COIL"}) {
        // Equality would also hold if both flags stayed "False", so the checks after the loop pin
        // actual values for some of the sources.
        for (const auto& [from, to] :
             {std::pair{"SP_CNST_6626", "SP_CNST_7108"}, std::pair{"SP_CNST_6697", "SP_CNST_7109"},
              std::pair{"SP_CNST_6646", "SP_CNST_7110"}, std::pair{"SP_CNST_6648", "SP_CNST_7111"},
              std::pair{"SP_CNST_6683", "SP_CNST_7112"}, std::pair{"SP_CNST_6685", "SP_CNST_7113"}})
            EXPECT_EQ(Flag(std::string(from) + v), Flag(std::string(to) + v)) << from << v;
    }
    // "Neither" variants: set only when the size is in neither list.
    EXPECT_FALSE(IsTrue("SP_CNST_6651_2HOLES"));
    EXPECT_FALSE(IsTrue("SP_CNST_6651_3HOLES"));
    EXPECT_TRUE(IsTrue("SP_CNST_6651_4HOLES"));
    EXPECT_FALSE(IsTrue("SP_CNST_6688_2HOLES"));
    EXPECT_FALSE(IsTrue("SP_CNST_6700_3HOLES"));
    EXPECT_TRUE(IsTrue("SP_CNST_6700_COIL"));
    // These four show which list a source reads. SP_CNST_6626 follows the long-edge list: A4 is in
    // it for two holes (not set) and missing for three (set). SP_CNST_6697 follows the short-edge
    // list, so its results are the reverse.
    EXPECT_FALSE(IsTrue("SP_CNST_6626_2HOLES"));
    EXPECT_TRUE(IsTrue("SP_CNST_6626_3HOLES"));
    EXPECT_TRUE(IsTrue("SP_CNST_6697_2HOLES"));
    EXPECT_FALSE(IsTrue("SP_CNST_6697_3HOLES"));
}

TEST_F(SPRulesTest, HalfSheetZFoldOutputLists) {
    data_.macros["@CM_PaperType_CanSelectWhen_ZFoldHalfSheet"] = {"Plain"};
    data_.macros["@CM_PaperType_CanOutput_OutputMethod_None"] = {"Plain"};
    data_.macros["@CM_PaperType_CanOutput_OutputMethod_Top"] = {"Plain"};
    Add(Insert(2));
    Run();
    EXPECT_FALSE(IsTrue("SP_CNST_7185_NONE"));
    EXPECT_FALSE(IsTrue("SP_CNST_7185_TOP"));
    // No list is defined for this output, and an undefined list holds no paper type, so the flag
    // is set.
    EXPECT_TRUE(IsTrue("SP_CNST_7185_FACEUP"));
    // The hand stacker and the mail bin follow the "None" list.
    EXPECT_FALSE(IsTrue("SP_CNST_7185_HCSTACK"));
    EXPECT_FALSE(IsTrue("SP_CNST_7185_MAILBIN"));
    // A paper type outside the half-sheet list sets them all.
    data_.macros["@CM_PaperType_CanSelectWhen_ZFoldHalfSheet"] = {"Thick"};
    // The insert is unchanged and "Plain" is still in the "None" and "Top" lists. The half-sheet
    // list therefore decides first, and the output lists count only for a type it holds.
    Run();
    EXPECT_TRUE(IsTrue("SP_CNST_7185_NONE"));
    EXPECT_TRUE(IsTrue("SP_CNST_7185_MAILBIN"));
}

TEST_F(SPRulesTest, FlagsTheModelLacksAreLeftAlone) {
    data_.options.erase("SP_CNST_9008");
    data_.refusedFeatures = {"SP_CNST_9008", "SP_CNST_8975"};
    Add(Front());
    Run();
    // Evaluation must not create a flag that the model does not have, neither in the reset nor
    // when a rule applies.
    EXPECT_EQ(data_.options.count("SP_CNST_9008"), 0u);
    EXPECT_EQ(data_.options.count("SP_CNST_8975"), 1u);
    EXPECT_EQ(Flag("SP_CNST_8975"), "False");  // refused writes change nothing
}

TEST_F(SPRulesTest, MacroListsDecideTheTries) {
    data_.macros["@CM_PaperSize_Cannot_Invert"] = {"A3"};
    data_.macros["@CM_PaperType_Tab"] = {"Tab1"};
    data_.macros["@CM_PaperType_Coated"] = {"Coated"};
    data_.macros["@CM_PaperType_Cannot_Invert"] = {"Coated"};
    // The two inserts share the size but not the type. "Coated" is in two lists and sets both
    // flags, while the tab flag can come only from the second insert.
    Add(Insert(1, 1, Paper("A3", "White", "Coated")));
    Add(Insert(2, 1, Paper("A3", "White", "Tab1")));
    Run();
    EXPECT_TRUE(IsTrue("SP_CNST_PaperSize_CannotInvert"));
    EXPECT_TRUE(IsTrue("SP_CNST_PaperType_Tab"));
    EXPECT_TRUE(IsTrue("SP_CNST_PaperType_Coated"));
    EXPECT_TRUE(IsTrue("SP_CNST_PaperType_CannotInvert"));
    // Each tried once: the second insert finds the flag set already.
    EXPECT_EQ(std::count(data_.tried.begin(), data_.tried.end(), "SP_CNST_PaperSize_CannotInvert"),
              1);
    EXPECT_TRUE(IsTrue("SP_CNST_6851"));  // neither small nor big
    EXPECT_TRUE(IsTrue("SP_CNST_6852"));
}

// Adds a described device to the fake manager, so that custom sizes are checked against conditions
// read from real macro texts.
class SPCustomSizeRulesTest : public modeltest::SmallDescriptionTest {
  protected:
    void SetUp() override {
        SmallDescriptionTest::SetUp();
        manager_.description = Describe(R"(
*Product: "Custom sizes"
*ConstraintMacro: CM_PaperSize_Custom_CanInvert
{
    *Return: "^(100000,148000,297000,432000)^>=WIDTH(182000)-"
}
*ConstraintMacro: CM_PaperSize_Custom_CanSelectWhen_Staple
{
    *Return: "^(100000,100000,300000,400000)^>=WIDTH(150000)^<=LENGTH(300000)-"
}
*ConstraintMacro: CM_Unquoted
{
    *Return: ^(100000,148000,297000,432000)^>=WIDTH(182000)-
}
)");
        data_.manager = &manager_;
        for (const char* flag : SPRuleFlagNames()) data_.options[flag] = "False";
    }
    // Undoes SetUp in reverse order: the sheet's list goes before the base class tears down.
    void TearDown() override {
        ReleaseSheetSpecialPages(&data_);
        SmallDescriptionTest::TearDown();
    }
    void Run() {
        CSPConstraintRules rules;
        rules.BuildMacroTable(&data_).Evaluate();
    }
    // Takes the width first, while Paper takes the length first, hence the swapped arguments.
    // Sizes are in tenths of a millimetre and conditions in micrometres, so 2100 here compares as
    // 210000.
    static std::unique_ptr<CSPElement> CustomInsert(LONG widthTenths, LONG lengthTenths) {
        return Insert(3, 1, Paper(kSPCustomSize, "White", "Plain", lengthTenths, widthTenths));
    }
    // Declared before data_, and so destroyed after it: the manager outlives the pointer that
    // data_ keeps to it.
    qztest::FakeDeviceModelMgr manager_;
    qztest::SPDataMgr data_;
};

TEST_F(SPCustomSizeRulesTest, ReadsTheConditionFromTheDescription) {
    CSPConstraintRules rules;
    rules.BuildMacroTable(&data_);
    EXPECT_EQ(rules.ReadSizeCondition("@CM_PaperSize_Custom_CanInvert"),
              (SPSizeCondition{100000, 148000, 297000, 432000, 182000, 0, ">=", ""}));
    // An undefined macro, a name without its "@" and a missing manager all give the same zero
    // condition, so a caller cannot tell these cases apart.
    EXPECT_EQ(rules.ReadSizeCondition("@CM_Missing"), SPSizeCondition{});
    // Unquoted, the description's value ends with its first parenthesis
    // ("^(100000,148000,297000,432000)"): no end mark, no condition. The
    // texts are written quoted.
    EXPECT_EQ(rules.ReadSizeCondition("@CM_Unquoted"), SPSizeCondition{});
    EXPECT_EQ(rules.ReadSizeCondition("CM_PaperSize_Custom_CanInvert"), SPSizeCondition{});
    data_.manager = nullptr;
    EXPECT_EQ(rules.ReadSizeCondition("@CM_PaperSize_Custom_CanInvert"), SPSizeCondition{});
}

// A custom size is flagged when it lies outside the range, or when it lies inside and both
// comparisons are given and hold. Here 210000 is within 100000 to 297000 and meets >=182000, but
// with no length comparison the second case cannot apply. A width of 90000 is below the minimum,
// so the first case does.
TEST_F(SPCustomSizeRulesTest, InRangeWithoutBothComparisonsIsAllowed) {
    // 210.0 x 297.0 mm lies in range; the length has no comparison.
    GetSheetSPList(&data_)->Append(CustomInsert(2100, 2970));
    Run();
    EXPECT_EQ(data_.options["SP_CNST_PaperSize_CannotInvert"], "False");
    // 90.0 mm wide lies outside: the flag is tried.
    ReleaseSheetSpecialPages(&data_);
    GetSheetSPList(&data_)->Append(CustomInsert(900, 2970));
    Run();
    EXPECT_EQ(data_.options["SP_CNST_PaperSize_CannotInvert"], "True");
}

TEST_F(SPCustomSizeRulesTest, StapleChecksOfCustomSizes) {
    struct Case {
        LONG width;
        LONG length;
        bool flagged;
    };
    // The range is 100000 to 300000 wide and 100000 to 400000 long, with width >=150000 and length
    // <=300000. So 140000 fails the width comparison and 350000 the length one, both within range,
    // while 400100 is just past the maximum length. INT32_MAX tenths does not fit 32 bits in
    // micrometres and must still count as outside.
    const Case cases[] = {
        {2100, 2970, true},   // in range, both comparisons hold
        {1400, 2970, false},  // in range, the width comparison fails
        {2100, 3500, false},  // in range, the length comparison fails
        {900, 2970, true},    // outside the range
        {2100, 4001, true},  {INT32_MAX, INT32_MAX, true},
    };
    for (const Case& c : cases) {
        ReleaseSheetSpecialPages(&data_);
        GetSheetSPList(&data_)->Append(CustomInsert(c.width, c.length));
        Run();
        // No lists of standard sizes are defined here, yet SP_CNST_6627 stays "False" in the
        // second and third rows: a custom size is judged by its condition, not by those lists.
        for (const char* flag : {"SP_CNST_6627", "SP_CNST_6621", "SP_CNST_7100"})
            EXPECT_EQ(data_.options[flag] == "True", c.flagged) << c.width << "x" << c.length;
    }
}

// Flags add up over the elements: an allowed size leaves the flag as it is and does not write
// "False". The flagging insert has to come first, as in the other order such a write would go
// unnoticed.
TEST_F(SPCustomSizeRulesTest, ALaterAllowedSizeDoesNotUndoAnEarlierFlag) {
    GetSheetSPList(&data_)->Append(CustomInsert(900, 2970));   // flags
    GetSheetSPList(&data_)->Append(CustomInsert(2100, 2970));  // allowed
    Run();
    EXPECT_EQ(data_.options["SP_CNST_PaperSize_CannotInvert"], "True");
    EXPECT_EQ(data_.options["SP_CNST_6627"], "True");
}

}  // namespace
