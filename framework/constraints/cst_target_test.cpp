/*
 * Tests constraint expressions from their text to the options they match or collect, against a
 * small description full of macros and a fake device model manager. The fixture stores a few
 * settings, option lists and paper sizes; its helpers build a node and ask it for a set or a
 * single match. Stored values live in the manager, while assumed ones are laid over them in the
 * view, and several tests depend on that difference. Macro tests cover lookup, switches, cycles
 * and the work limit. The last test goes through whole features, whose option lists are filtered
 * by their macros.
 */
#include "framework/constraints/cst_target.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "framework/constraints/cst_dmm.h"
#include "framework/constraints/cst_macro.h"
#include "framework/constraints/cst_macro_seams.h"
#include "framework/constraints/cst_targets.h"
#include "framework/description/dqd_access.h"
#include "framework/features/testing/feature_fixture.h"
#include "framework/model/testing/fake_device_model_mgr.h"
#include "framework/model/testing/small_description.h"

namespace Qzpf {
namespace {

// Macros of every shape the engine reads, and the cycles it must survive.
constexpr char kMacros[] = R"(
*Product: "Macros"
*ConstraintMacro: CM_PaperSize
{
    *Switch: Duplex
    {
        *Case: On
        {
            *Return: LIST(A4,Letter)
        }
    }
    *Return: LIST(A4,A3,Letter)
}
*Macro: OnlyMacro
{
    *Return: A5
}
*Macro: Both
{
    *Return: A5
}
*ConstraintMacro: Both
{
    *Return: B5
}
*ConstraintMacro: CM_Stapler
{
    *Switch: Stapler
    {
        *Case: E_FAIL
        {
            *Return: NoStapler
        }
    }
    *Return: Staple
}
*ConstraintMacro: CM_Global
{
    *Switch: $ColorModel
    {
        *Case: Color
        {
            *Return: Vivid
        }
    }
    *Return: Plain
}
*ConstraintMacro: CM_NoGlobal
{
    *Switch: $Missing
    {
        *Case: E_FAIL
        {
            *Return: Wrong
        }
    }
    *Return: Fallback
}
*ConstraintMacro: CM_Nested
{
    *Switch: Duplex
    {
        *Case: LIST(On,Book)
        {
            *Switch: Staple
            {
                *Case: Corner
                {
                    *Return: A4
                }
            }
            *Return: LIST(A4,A3)
        }
        *Case: !On
        {
            *Return: A5
        }
    }
}
*ConstraintMacro: CM_TwoSwitches
{
    *Switch: Duplex
    {
        *Case: Book
        {
            *Return: A3
        }
    }
    *Switch: Staple
    {
        *Case: Corner
        {
            *Return: A5
        }
    }
    *Return: A4
}
*ConstraintMacro: CM_Calls
{
    *Return: @CM_PaperSize-Letter
}
*ConstraintMacro: CM_NoReturn
{
    *Switch: Duplex
    {
        *Case: Book
        {
            *Return: A3
        }
    }
}
*ConstraintMacro: Self
{
    *Return: @Self
}
*ConstraintMacro: Ping
{
    *Return: A4+@Pong
}
*ConstraintMacro: Pong
{
    *Return: @Ping
}
*ConstraintMacro: CaseCycle
{
    *Switch: Duplex
    {
        *Case: @CaseCycle
        {
            *Return: A3
        }
    }
    *Return: A5
}
*ConstraintMacro: Twice
{
    *Return: @OnlyMacro+@OnlyMacro+A4
}
)";

// Holds one manager, one view on it and one access to the description for each test. A test may
// change the settings at will, because the fixture is built anew for the next one.
class CstTargetTest : public modeltest::SmallDescriptionTest {
  protected:
    void SetUp() override {
        SmallDescriptionTest::SetUp();
        // Chain0 names Chain1 twice, Chain1 names Chain2 twice, and so on:
        // no cycle, but 2^24 evaluations if nothing bounds them.
        std::string text = kMacros;
        // Writes Chain0 to Chain23; the entry for Chain0, for example, returns "@Chain1+@Chain1".
        for (int i = 0; i < 24; ++i) {
            const std::string next = "@Chain" + std::to_string(i + 1);
            text += "*ConstraintMacro: Chain" + std::to_string(i) + "\n{\n*Return: " + next + "+" +
                    next + "\n}\n";
        }
        text += "*ConstraintMacro: Chain24\n{\n*Return: A4\n}\n";
        // Second entry for a name the loop has already written. It ends the chain early, so
        // Chain12 doubles eight times before it reaches a plain A4.
        text += "*ConstraintMacro: Chain20\n{\n*Return: A4\n}\n";
        access_ = std::make_unique<CDQDAccess>(Describe(text));
        // These are the stored values. Duplex None meets no "On" or "Book" case, so most macros
        // fall through to their last return until a test changes it.
        manager_.options = {{"PaperSize", "A4"},
                            {"Duplex", "None"},
                            {"Staple", "None"},
                            {"OutputPaperSize", "SameAsPaperSize"}};
        // User1 is listed but gets no dimensions below, which makes it the paper whose size cannot
        // be read.
        manager_.optionLists["PaperSize"] = {"A4", "A3", "A5", "Letter", "User1"};
        manager_.optionLists["OutputPaperSize"] = {"SameAsPaperSize", "A4", "A3", "Letter"};
        manager_.optionLists["Duplex"] = {"None", "On", "Book"};
        // The 28 is the selector that USER_PAPERSIZE passes. User2 is found only through it, not
        // in the plain list.
        manager_.filteredOptionLists[{"PaperSize", 28}] = {"User1", "User2"};
        // Two defaults are given, and only the first one counts: DEFAULT yields Letter.
        manager_.featureAttributes[{"PaperSize", "*FactoryDefault:"}] = {"Letter", "A4"};
        manager_.featureAttributes[{"Duplex", "*FactoryDefault:"}] = {"Book"};
        Dimension("PaperSize", "A4", "2100", "2970");
        Dimension("PaperSize", "A3", "4200", "2970");  // stored long edge first
        Dimension("PaperSize", "A5", "1480", "2100");
        Dimension("PaperSize", "Letter", "2159", "2794");
        Dimension("OutputPaperSize", "A4", "2100", "2970");
        Dimension("OutputPaperSize", "Letter", "2159", "2794");
    }
    void TearDown() override {
        // The access reads the description set up by the base class, so it is released before the
        // base tears down.
        access_.reset();
        SmallDescriptionTest::TearDown();
    }
    void Dimension(const std::string& feature, const std::string& option, const std::string& a,
                   const std::string& b) {
        manager_.optionAttributes[{feature, option, "PaperDimension"}] = {a, b};
    }
    std::unique_ptr<CTarget> Build(const std::string& text,
                                   const std::string& feature = "PaperSize") {
        return BuildCstTarget(feature, text, access_.get(), &view_);
    }
    // Starts from an empty set, so an expression that only removes or intersects ends up empty
    // here.
    CstOptionSet Set(const std::string& text, const std::string& feature = "PaperSize") {
        CstOptionSet set;
        Build(text, feature)->ApplyToOptionSet(set);
        return set;
    }
    // Builds a new node at each call, so nothing a node keeps from an earlier test can affect the
    // answer. Tests of kept state hold on to one node instead.
    bool Match(const std::string& text, const std::string& option,
               const std::string& feature = "PaperSize") {
        return Build(text, feature)->Matches(option);
    }

    qztest::FakeDeviceModelMgr manager_;
    // Points at manager_, which must therefore be declared before it: members are built in this
    // order and destroyed in reverse.
    CCstDMM view_{&manager_};
    std::unique_ptr<CDQDAccess> access_;
};

// ---- building and preparation -----------------------------------------------

TEST_F(CstTargetTest, BuildPicksTheKindAndPreparesTheText) {
    // Checks what is left after the prefixes are taken off in order: the mode sign, the kind
    // marker, then the negation and enclosing parentheses. "+.!A4" ends as an including, negated
    // option node with the text "A4".
    struct Case {
        const char* text;
        LONG kind;
        const char* prepared;
        LONG mode;
        bool negated;
        bool macro;
    };
    // Some rows show what must not be taken off. "(A4)(A3)" keeps its parentheses, since the first
    // one closes before the end, and ".!A4+A3" is not negated as a whole. "#>=@X" becomes an
    // option node despite its '#', because it refers to a macro.
    const Case cases[] = {
        {".A4", kCstSubjectOption, "A4", kCstModeInclude, false, false},
        {"A4", kCstSubjectOption, "A4", kCstModeInclude, false, false},
        {":A4", kCstSubjectTrigger, "A4", kCstModeInclude, false, false},
        {"&A4", kCstSubjectStored, "A4", kCstModeInclude, false, false},
        {"$>3", kCstSubjectText, ">3", kCstModeInclude, false, false},
        {"#>=2", kCstSubjectNumber, ">=2", kCstModeInclude, false, false},
        {"^<=WIDTH(2100)", kCstSubjectPaper, "<=WIDTH(2100)", kCstModeInclude, false, false},
        {"-#<5", kCstSubjectNumber, "<5", kCstModeExclude, false, false},
        {"*.A4", kCstSubjectOption, "A4", kCstModeIntersect, false, false},
        {"+.!A4", kCstSubjectOption, "A4", kCstModeInclude, true, false},
        {".!(LIST(A4,A3))", kCstSubjectOption, "LIST(A4,A3)", kCstModeInclude, true, false},
        {"(A4)(A3)", kCstSubjectOption, "(A4)(A3)", kCstModeInclude, false, false},
        {".@CM_PaperSize", kCstSubjectOption, "@CM_PaperSize", kCstModeInclude, false, true},
        {"#>=@X", kCstSubjectOption, ">=@X", kCstModeInclude, false, true},
        {".A4+A3", kCstSubjectOption, "A4+A3", kCstModeInclude, false, false},
        {".!(A4+A3)", kCstSubjectOption, "A4+A3", kCstModeInclude, true, false},
        {".!A4+A3", kCstSubjectOption, "!A4+A3", kCstModeInclude, false, false},
        {"", kCstSubjectOption, "", kCstModeInclude, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        auto node = Build(c.text);
        EXPECT_EQ(node->GetKind(), c.kind);
        EXPECT_EQ(node->GetText(), c.prepared);
        EXPECT_EQ(node->GetMode(), c.mode);
        EXPECT_EQ(node->IsNegated(), c.negated);
        EXPECT_EQ(node->IsMacro(), c.macro);
        EXPECT_EQ(node->GetFeature(), "PaperSize");
    }
}

// Decides from the text alone whether it needs splitting, before any node exists. The rule has two
// forms, and a '?' anywhere in the text selects the stricter one.
TEST_F(CstTargetTest, CombinationTest) {
    struct Case {
        const char* text;
        bool combination;
    };
    // The digit rule keeps signed bounds whole: in "#RANGE(-1,+2)" both signs stand before digits.
    // In "^<=WIDTH?(SHORTEDGE(PaperSize)-50)" the '-' stands inside parentheses and is part of the
    // bound.
    const Case cases[] = {
        {"A4+A3", true},
        {"A4-A3", true},
        {"A4*A3", true},
        {"+A4", false},  // the first character is a prefix
        {"  -A4", false},
        {"#>=-5", false},  // a sign before a digit
        {"#RANGE(-1,+2)", false},
        {"A4+3", false},
        {"A4+", true},  // nothing after the separator is not a digit either
        {"LIST(A4,A3)", false},
        {"(A4+A3)", true},  // parentheses do not hide a separator here
        // With '?' only separators at the top level count, the last
        // character excepted, after a prefix and enclosing parentheses.
        {"^<=WIDTH?(SHORTEDGE(PaperSize)-50)", false},
        {"^<=WIDTH?(2100)+^>=LENGTH?(2970)", true},
        {"^<=WIDTH?(2100)*^>=LENGTH?(2970)", true},
        {"!(^<=WIDTH?(2100)-A4)", true},
        {"(^<=WIDTH?(2100)+)", false},
        {"-^RATIO?(2)", false},
        {"?", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(IsCstCombination(c.text), c.combination);
    }
}

// ---- option lists ------------------------------------------------------------

TEST_F(CstTargetTest, OptionListsAndTheirKeywords) {
    // Stored values that differ from the fixture's, so that a keyword reading the wrong feature
    // would give a visibly different option.
    manager_.options["Duplex"] = "On";
    manager_.options["OutputPaperSize"] = "Letter";
    view_.SetOverlay("PaperSize", "A3");  // the keywords read stored values
    struct Case {
        const char* text;
        const char* feature;
        CstOptionSet set;
    };
    // A negated row yields the feature's own list without the named options: ".!A4" leaves A3, A5,
    // Letter and User1 in list order. For "NoList" there is no list to take from, so the result is
    // empty. The combined keyword row shows that the items keep their order in the set.
    const Case cases[] = {
        {".A4", "PaperSize", {"A4"}},
        {".LIST(A4,,A3)", "PaperSize", {"A4", "A3"}},
        {".LIST(A4,A3,A4)", "PaperSize", {"A4", "A3"}},
        {".LIST()", "PaperSize", {}},
        {".LIST(A4", "PaperSize", {"A4"}},
        {".LIST", "PaperSize", {}},
        {".DEFAULT", "PaperSize", {"Letter"}},
        {".DEFAULT", "Duplex", {"Book"}},
        {".DEFAULT", "Staple", {}},  // no factory default: nothing
        {".CURRENT", "PaperSize", {"A4"}},
        {".CURRENT", "Duplex", {"On"}},
        {".CURRENT", "Missing", {}},
        {".DEFAULT_PAPERSIZE", "Duplex", {"Letter"}},
        {".CURRENT_PAPERSIZE", "Duplex", {"A4"}},
        {".CURRENT_OUTPUTPAPERSIZE", "Duplex", {"Letter"}},
        {".USER_PAPERSIZE", "Duplex", {"User1", "User2"}},
        {".LIST(DEFAULT,CURRENT,USER_PAPERSIZE)", "PaperSize", {"Letter", "A4", "User1", "User2"}},
        {".!A4", "PaperSize", {"A3", "A5", "Letter", "User1"}},
        {".!LIST(A4,A5)", "PaperSize", {"A3", "Letter", "User1"}},
        {".!A4", "NoList", {}},
        {":A5", "PaperSize", {"A5"}},
        {"&A5", "PaperSize", {"A5"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.text) + " for " + c.feature);
        EXPECT_EQ(Set(c.text, c.feature), c.set);
    }
}

TEST_F(CstTargetTest, OptionMatches) {
    EXPECT_TRUE(Match(".A4", "A4"));
    EXPECT_FALSE(Match(".A4", "A3"));
    EXPECT_TRUE(Match(".LIST(A4,A3)", "A3"));
    // The text is split at the comma, so "LIST(A4" is not an item even though the raw text starts
    // with it.
    EXPECT_FALSE(Match(".LIST(A4,A3)", "LIST(A4"));
    EXPECT_FALSE(Match(".!A4", "A4"));
    EXPECT_TRUE(Match(".!A4", "A3"));
    EXPECT_TRUE(Match(":A4", "A4"));
    EXPECT_TRUE(Match(".CURRENT", "A4"));
    // The overlay is not the stored value.
    view_.SetOverlay("PaperSize", "A3");
    EXPECT_FALSE(Match(".CURRENT", "A3"));
    // A missing keyword value matches nothing, and its negation everything.
    EXPECT_FALSE(Match(".DEFAULT", "", "Staple"));
    EXPECT_TRUE(Match(".!DEFAULT", "Corner", "Staple"));
}

// A list of plain names is matched by reading its items in place: it matches exactly the
// options of its own set (read by ApplyToOptionSet), however the list is written.
TEST_F(CstTargetTest, PlainListMatchesTheOptionsOfItsSet) {
    // Odd spellings: empty and repeated items, a missing or doubled ')', no parentheses at all.
    // The last text has an empty name, which is an item of its own and matches the empty option.
    const char* const texts[] = {".A4",   ".LIST(A4,,A3)", ".LIST(A4,A3,A4)", ".LIST()", ".LIST(A4",
                                 ".LIST", ".LIST(A4,A3))", ".(A3)",           ":A5",     "&A5",
                                 "."};
    const char* const asked[] = {"A4", "A3", "A5", "Letter", "", "LIST(A4", "A4,A3", "LIST", "A"};
    for (const char* text : texts) {
        const std::unique_ptr<CTarget> node = Build(text);
        CstOptionSet set;
        // The set comes from a second node, so the node being matched never collects on the test's
        // behalf.
        Build(text)->ApplyToOptionSet(set);
        for (const char* option : asked) {
            // The stored-option node tests the stored PaperSize (A4) instead.
            const std::string tested = text[0] == '&' ? "A4" : option;
            const bool inSet = std::find(set.begin(), set.end(), tested) != set.end();
            EXPECT_EQ(node->Matches(option), inSet) << text << " asked " << option;
        }
    }
}

// A node whose text changes after its first test answers for the new text, also where the
// change turns a plain name into a keyword read from the settings (the stored PaperSize: A4).
TEST_F(CstTargetTest, OptionListFollowsAChangeOfItsText) {
    // Made directly instead of through Build, so the prefixes are still in the text and can be
    // taken off one step at a time.
    CTarget_Option node("-!A4", kCstSubjectOption, "PaperSize", &view_, access_.get());
    // The first test makes the node decide that its text is a plain name. That answer is kept, so
    // it must be dropped when the text changes.
    EXPECT_TRUE(node.Matches("-!A4"));
    EXPECT_FALSE(node.Matches("A4"));
    node.ReadModePrefix();  // "!A4"
    EXPECT_FALSE(node.Matches("-!A4"));
    EXPECT_TRUE(node.Matches("!A4"));
    node.ReadNegation();  // "A4", negated
    // Now the text is "A4" and the node is negated, so the answers for A4 and A3 are swapped.
    EXPECT_FALSE(node.Matches("A4"));
    EXPECT_TRUE(node.Matches("A3"));

    struct Case {
        const char* text;
        void (CTarget::*change)();
    };
    // Each change leaves "CURRENT", which stops being a name and becomes a keyword. An answer kept
    // from before the change would go on matching the old text.
    const Case cases[] = {
        {"-CURRENT", &CTarget::ReadModePrefix},
        {".CURRENT", &CTarget::StripMarker},
        {"(CURRENT)", &CTarget::Prepare},
    };
    for (const Case& c : cases) {
        CTarget_Option changed(c.text, kCstSubjectOption, "PaperSize", &view_, access_.get());
        EXPECT_TRUE(changed.Matches(c.text)) << c.text;  // a plain name so far
        EXPECT_FALSE(changed.Matches("A4")) << c.text;
        (changed.*c.change)();
        // CURRENT now stands for the stored A4, and the word itself is no longer an option.
        EXPECT_TRUE(changed.Matches("A4")) << c.text;
        EXPECT_FALSE(changed.Matches("CURRENT")) << c.text;
        EXPECT_FALSE(changed.Matches(c.text)) << c.text;
    }
}

// A list that names the stored option reads it at every test, wherever the keyword stands in
// the list: a node made once follows the setting (its set is never kept).
TEST_F(CstTargetTest, AListNamingTheStoredOptionFollowsIt) {
    for (const char* text : {".LIST(CURRENT,B5)", ".LIST(B5,CURRENT)", ".CURRENT"}) {
        manager_.options["PaperSize"] = "A4";
        const std::unique_ptr<CTarget> node = Build(text);
        EXPECT_TRUE(node->Matches("A4")) << text;
        // Changes the stored paper under the living node. A3 must match at once and A4 no longer,
        // although B5 in the same list is a plain name.
        manager_.options["PaperSize"] = "A3";
        EXPECT_TRUE(node->Matches("A3")) << text;
        EXPECT_FALSE(node->Matches("A4")) << text;
    }
}

// The '&' node asks whether the stored option is in its list, so the argument of Matches plays no
// part.
TEST_F(CstTargetTest, StoredOptionIgnoresTheOptionAsked) {
    view_.SetOverlay("Duplex", "On");
    // Stored None: the assumed On does not count, nor the option asked.
    EXPECT_TRUE(Match("&None", "On", "Duplex"));
    EXPECT_FALSE(Match("&On", "On", "Duplex"));
    // The stored None is in the list, and the negation turns that into false.
    EXPECT_FALSE(Match("&!None", "None", "Duplex"));
    EXPECT_TRUE(Match("&LIST(Book,None)", "Book", "Duplex"));
    // No stored option: no match, negated or not.
    EXPECT_FALSE(Match("&None", "None", "Missing"));
    // Without a stored option the node answers before it gets to the negation, so both forms fail.
    EXPECT_FALSE(Match("&!None", "None", "Missing"));
    // Its option set is that of the list.
    EXPECT_EQ(Set("&LIST(Book,None)", "Duplex"), (CstOptionSet{"Book", "None"}));
}

TEST_F(CstTargetTest, SameAsPaperSizeFollowsTheCurrentPaper) {
    // The stored paper A4 is among the options: SameAsPaperSize joins them.
    EXPECT_EQ(Set(".LIST(A4,A3)", "OutputPaperSize"),
              (CstOptionSet{"A4", "A3", "SameAsPaperSize"}));
    // The set for A4 also holds SameAsPaperSize while A4 is the current paper, so asking for that
    // name matches.
    EXPECT_TRUE(Match(".A4", "SameAsPaperSize", "OutputPaperSize"));
    // The stored paper is A4, which is not in this set, so SameAsPaperSize stays out.
    EXPECT_EQ(Set(".A3", "OutputPaperSize"), (CstOptionSet{"A3"}));
    // The assumed paper counts first.
    view_.SetOverlay("PaperSize", "A3");
    EXPECT_EQ(Set(".A3", "OutputPaperSize"), (CstOptionSet{"A3", "SameAsPaperSize"}));
    // A set that names SameAsPaperSize already does not get it a second time.
    EXPECT_EQ(Set(".LIST(A3,SameAsPaperSize)", "OutputPaperSize"),
              (CstOptionSet{"A3", "SameAsPaperSize"}));
    // Only for the output paper size.
    EXPECT_EQ(Set(".A3", "PaperSize"), (CstOptionSet{"A3"}));
    // Without a readable paper size nothing is added.
    manager_.options.erase("PaperSize");
    // The assumed A3 has to go too; otherwise it would still name a current paper after the stored
    // one is erased.
    view_.ClearOverlay();
    EXPECT_EQ(Set(".A3", "OutputPaperSize"), (CstOptionSet{"A3"}));
}

// ---- combinations ------------------------------------------------------------

TEST_F(CstTargetTest, CombinationSetsAndMatches) {
    // Terms act on the set one after the other, so a '-' removes only what stands there at that
    // moment. Here A5 was never added and its removal changes nothing; in the next line it is
    // added first and then taken out.
    EXPECT_EQ(Set(".A4+A3-A5"), (CstOptionSet{"A4", "A3"}));
    EXPECT_EQ(Set(".A4+A3+A5-A5"), (CstOptionSet{"A4", "A3"}));
    EXPECT_EQ(Set(".!(A4+A3)"), (CstOptionSet{"A5", "Letter", "User1"}));
    // The first term alone gives all papers but A4, and A3 is among them already, so "+A3" adds
    // nothing new.
    EXPECT_EQ(Set(".!A4+A3"), (CstOptionSet{"A3", "A5", "Letter", "User1"}));
    EXPECT_EQ(Set(".LIST(A4,A3,A5)*LIST(A3,A5,Letter)"), (CstOptionSet{"A3", "A5"}));
    // The inner combination is worked out first: A5 and Letter without Letter leave A5, which then
    // joins A4 and A3.
    EXPECT_EQ(Set(".LIST(A4,A3)+(LIST(A5,Letter)-Letter)"), (CstOptionSet{"A4", "A3", "A5"}));
    EXPECT_EQ(Set("-A4+A3"), (CstOptionSet{}));  // an exclude node removes from the caller
    EXPECT_EQ(Set(".A4+"), (CstOptionSet{"A4"}));
    // Terms of other kinds keep their own markers after the combination's.
    EXPECT_EQ(Set(".^<=WIDTH?(2100)*^>=LENGTH?(2900)"), (CstOptionSet{"A4"}));
    // A4 (2100) and A5 (1480) pass the width test. A5 is removed, and the keyword adds both user
    // sizes.
    EXPECT_EQ(Set(".^<=WIDTH(2100)-A5+USER_PAPERSIZE"), (CstOptionSet{"A4", "User1", "User2"}));
    EXPECT_TRUE(Match(".#>=2*#<=5", "3", "Copies"));
    // 6 passes the first term, and the intersection with "<=5" then turns the result false.
    EXPECT_FALSE(Match(".#>=2*#<=5", "6", "Copies"));
    EXPECT_FALSE(Match(".#>=2*#<=5", "1", "Copies"));

    struct Case {
        const char* text;
        const char* option;
        bool matches;
    };
    // For ".!A4+A3" asked for A5, the negated first term gives true and the second term, which
    // does not match, leaves it so. In the last row the whole text is one plain name, which A4
    // does not equal.
    const Case cases[] = {
        {".A4+A3-A5", "A4", true},
        {".A4+A3-A5", "A3", true},
        {".A4+A3-A5", "A5", false},
        {".A4+A3-A5", "Letter", false},
        {".!(A4+A3)", "A4", false},
        {".!(A4+A3)", "A5", true},
        {".!A4+A3", "A3", true},
        {".!A4+A3", "A4", false},
        {".!A4+A3", "A5", true},
        {".LIST(A4,A3)*A3", "A3", true},
        {".LIST(A4,A3)*A3", "A4", false},
        {".A4*A4", "A4", true},
        {".A5-LIST(A4,A5)+A5", "A5", true},  // the last term that matches decides
        {".(A4+A3)(A5)", "A4", false},       // no separator at the top level
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.text) + " with " + c.option);
        EXPECT_EQ(Match(c.text, c.option), c.matches);
    }
}

TEST_F(CstTargetTest, DeepNestingIsBounded) {
    std::string text = "A4";
    // Wraps the text a thousand times, giving "((A4+A3)+A3)" and so on. The outermost level keeps
    // its own "+A3", on which the checks below rest, whatever becomes of the innermost levels.
    for (int i = 0; i < 1000; ++i) text = "(" + text + "+A3)";
    auto node = Build("." + text);
    EXPECT_FALSE(node->Matches("A5"));
    EXPECT_TRUE(node->Matches("A3"));
    CstOptionSet set;
    node->ApplyToOptionSet(set);
    // The outer "+A3" is applied after the nested part, so A3 ends the set.
    EXPECT_EQ(set.back(), "A3");
}

// ---- text lengths ------------------------------------------------------------

TEST_F(CstTargetTest, TextLength) {
    struct Case {
        const char* text;
        const char16_t* value;
        bool holds;
    };
    // Each limit is tried at the boundary: length 3 passes ">=3" and "<=3" but not "<3". ">-1"
    // fails because the limit is turned into an unsigned number larger than the length.
    const Case cases[] = {
        {"$>0", u"", false},
        {"$>0", u"a", true},
        {"$>=3", u"ab", false},
        {"$>=3", u"abc", true},
        {"$<3", u"abc", false},
        {"$<3", u"ab", true},
        {"$<=3", u"abc", true},
        {"$<=3", u"abcd", false},
        {"$", u"", true},
        {"$=3", u"anything", true},
        {"$!>0", u"", false},                  // negation is not applied
        {"$>2", u"\u00e9\u00e9\u00e9", true},  // characters, not bytes
        {"$>x", u"", false},                   // no number: 0
        {"$>-1", u"abc", false},               // compared unsigned
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        auto node = Build(c.text, "UserName");
        EXPECT_EQ(node->MatchesText(c.value), c.holds);
        // A text node matches no option, not even one that looks like a number, and collecting
        // from it adds nothing.
        EXPECT_FALSE(node->Matches("3"));
        CstOptionSet set;
        node->ApplyToOptionSet(set);
        EXPECT_TRUE(set.empty());
    }
    auto node = Build("$>=2", "UserName");
    // The cast relies on '$' building a CTarget_String. Operator and limit hold their values only
    // after MatchesText has parsed them.
    auto* text = static_cast<CTarget_String*>(node.get());
    EXPECT_TRUE(text->MatchesText(u"ab"));
    EXPECT_EQ(text->GetOperator(), 2);
    EXPECT_EQ(text->GetLimit(), 2u);
    // Other nodes hold no text.
    EXPECT_FALSE(Build(".A4")->MatchesText(u"A4"));
}

// ---- numbers -------------------------------------------------------------------

TEST_F(CstTargetTest, Numbers) {
    struct Case {
        const char* text;
        const char* option;
        bool matches;
    };
    // Broken ranges fall back to zeros: "RANGE(1" runs from 1 to 0 and matches neither 0 nor 1,
    // while "RANGE(,3)" starts at 0. "#5" has no operator and never matches, which makes "#!5"
    // match.
    const Case cases[] = {
        {"#>=2", "2", true},         {"#>=2", "10", true},
        {"#>=2", "1", false},        {"#>2", "2", false},
        {"#>2", "2.5", true},        {"#<2", "1", true},
        {"#<2", "2", false},         {"#<=2", "2", true},
        {"#<=2", "3", false},        {"#RANGE(1,5)", "1", true},
        {"#RANGE(1,5)", "5", true},  {"#RANGE(1,5)", "6", false},
        {"#RANGE(1,5)", "0", false}, {"#RANGE(-1.5,0)", "-1", true},
        {"#5", "5", false},          {"#!5", "5", true},
        {"#!>=2", "10", false},      {"#!>=2", "1", true},
        {"#>=2", "x", false},                                   // text reads as 0
        {"#>=x", "0", true},                                    // a bound that is no number is 0
        {"#RANGE(1", "0", false},    {"#RANGE(1", "1", false},  // no comma: upper bound 0
        {"#RANGE(,3)", "0", true},   {"#RANGE", "0", true},     // no parentheses: 0 to 0
        {"#RANGE(1,5", "5", true},   {"#>=1e400", "5", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.text) + " with " + c.option);
        EXPECT_EQ(Match(c.text, c.option, "Copies"), c.matches);
    }
    auto node = Build("#RANGE(1,5)", "Copies");
    auto* value = static_cast<CTarget_Value*>(node.get());
    // 5 also stands for "no operator", so before the first test the code says nothing about the
    // text. Afterwards it is 4, with both bounds filled in.
    EXPECT_EQ(value->GetOperator(), 5);  // read at the first test
    EXPECT_TRUE(value->Matches("3"));
    EXPECT_EQ(value->GetOperator(), 4);
    EXPECT_EQ(value->GetLower(), 1);
    EXPECT_EQ(value->GetUpper(), 5);
    CstOptionSet set;
    value->ApplyToOptionSet(set);
    EXPECT_TRUE(set.empty());
}

// ---- paper dimensions ------------------------------------------------------------

TEST_F(CstTargetTest, PaperDimensions) {
    struct Case {
        const char* text;
        const char* option;
        bool matches;
    };
    // Dimensions are in tenths of a millimetre. A ratio is the long edge over the short one: 2970
    // / 2100 is about 1.414 for A4, and 2794 / 2159 about 1.294 for Letter.
    // "RANGE(1000,1500,2000,4200)" rejects A4 since its short edge 2100 exceeds 2000. A bound left
    // out is 0, so "^<=WIDTH" asks for 2100 <= 0.
    const Case cases[] = {
        {"^<=WIDTH(2100)", "Letter", false},
        {"^<=WIDTH?(2100)", "Letter", true},  // 2159 rounds down to 2100
        {"^<WIDTH?(2100)", "Letter", false},
        {"^<=WIDTH(2100)", "A4", true},
        {"^>WIDTH(2100)", "Letter", true},
        {"^>=WIDTH(2159)", "Letter", true},
        {"^<WIDTH(2159)", "Letter", false},
        {"^>LENGTH(2900)", "A3", true},  // the long edge whichever order
        {"^>=LENGTH(2970)", "A4", true},
        {"^<LENGTH(2970)", "A4", false},
        {"^<=LENGTH(2794)", "Letter", true},
        {"^<=LENGTH?(2700)", "Letter", true},  // 2794 rounds to 2700
        {"^>(2000,2900)", "A4", true},
        {"^>(2100,2900)", "A4", false},
        {"^>=(2100,2970)", "A3", true},
        {"^<(2200,3000)", "A4", true},
        {"^<(2100,3000)", "A4", false},
        {"^<=(2159,2794)", "Letter", true},
        {"^<=(2159,2793)", "Letter", false},
        {"^RANGE(1000,1500,3000,4200)", "A3", true},
        {"^RANGE(1000,1500,3000,4200)", "A5", true},
        {"^RANGE(1000,1500,2000,4200)", "A4", false},
        {"^RANGE(1000,3000,3000,4200)", "A4", false},
        {"^RANGE?(2100,2700,2100,2700)", "Letter", true},
        {"^>RATIO(1.4)", "A4", true},
        {"^>=RATIO(1.5)", "A5", false},
        {"^<RATIO(1.3)", "Letter", true},
        {"^<=RATIO(1.4143)", "A3", true},
        {"^WIDTH(2100)", "A4", false},  // no operator: never
        {"^!WIDTH(2100)", "A4", true},
        {"^!<=WIDTH(2100)", "A4", false},
        {"^<=WIDTH(2100)", "User1", false},  // no dimensions: false, negated or not
        {"^!<=WIDTH(2100)", "User1", false},
        {"^<=WIDTH(2100", "A4", true},  // no closing parenthesis
        {"^<=WIDTH", "A4", false},      // no bound: 0
        {"^RANGE(1000,1500", "A4", false},
        {"^>(1000", "A4", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.text) + " with " + c.option);
        EXPECT_EQ(Match(c.text, c.option), c.matches);
    }
}

TEST_F(CstTargetTest, PaperOperatorCodesAndBounds) {
    struct Case {
        const char* text;
        LONG code;
        bool rounding;
    };
    // The codes follow base plus sign: 0 for a pair, 4 for WIDTH, 8 for LENGTH and 13 for RATIO,
    // then 2 more for '<' and 1 more for '='. "^<RATIO?(1)" thus gives 15, and the '?' sets only
    // the rounding flag.
    const Case cases[] = {
        {"^>(1,2)", 0, false},          {"^>=(1,2)", 1, false},
        {"^<(1,2)", 2, false},          {"^<=(1,2)", 3, false},
        {"^>WIDTH(1)", 4, false},       {"^>=WIDTH?(1)", 5, true},
        {"^<WIDTH(1)", 6, false},       {"^<=WIDTH(1)", 7, false},
        {"^>LENGTH(1)", 8, false},      {"^>=LENGTH(1)", 9, false},
        {"^<LENGTH?(1)", 10, true},     {"^<=LENGTH(1)", 11, false},
        {"^RANGE(1,2,3,4)", 12, false}, {"^RANGE?(1,2,3,4)", 12, true},
        {"^>RATIO(1)", 13, false},      {"^>=RATIO(1)", 14, false},
        {"^<RATIO?(1)", 15, true},      {"^<=RATIO(1)", 16, false},
        {"^(1,2)", 17, false},          {"^", 17, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        auto node = Build(c.text);
        auto* paper = static_cast<CTarget_PairValue*>(node.get());
        EXPECT_EQ(paper->GetOperator(), 17);  // read at the first test
        // Called for its effect: the operator is parsed during the test, and the result does not
        // matter here.
        paper->Matches("A4");
        EXPECT_EQ(paper->GetOperator(), c.code);
        EXPECT_EQ(paper->IsRounding(), c.rounding);
    }
    auto node = Build("^RANGE(1,2.5,3,4)");
    auto* paper = static_cast<CTarget_PairValue*>(node.get());
    paper->Matches("A4");
    // The bounds land in the order short from, long from, short to, long to.
    EXPECT_EQ(paper->GetW(), 1);
    EXPECT_EQ(paper->GetL(), 2.5);
    EXPECT_EQ(paper->GetW2(), 3);
    EXPECT_EQ(paper->GetL2(), 4);
}

TEST_F(CstTargetTest, PaperBoundsFromTheEdgesOfAPaper) {
    // Letter 2159 x 2794, rounded to hundreds for width tests: 2100 and 2700.
    manager_.options["PaperSize"] = "Letter";
    // The bound and the short edge of A4 are both 2100, so "<=" holds and "<" in the next line
    // does not.
    EXPECT_TRUE(Match("^<=WIDTH?(SHORTEDGE(PaperSize))", "A4"));
    EXPECT_FALSE(Match("^<WIDTH?(SHORTEDGE(PaperSize))", "A4"));
    // The bound is 2700 + 300 = 3000, and the long edge of A4 is cut from 2970 to 2900. With + 100
    // the bound is 2800 and the paper is too long.
    EXPECT_TRUE(Match("^<=LENGTH?(LONGEDGE(PaperSize)+300)", "A4"));
    EXPECT_FALSE(Match("^<=LENGTH?(LONGEDGE(PaperSize)+100)", "A4"));
    // The bounds become 2100, 2000, 3000 and 2700 * 2 = 5400. A3 is cut to 2900 x 4200 and lies
    // inside both ranges.
    EXPECT_TRUE(Match("^RANGE?(SHORTEDGE(PaperSize),2000,3000,LONGEDGE(PaperSize)*2)", "A3"));
    // Ratio tests cut to whole units only: 2794 / 2159 > 1.294.
    EXPECT_TRUE(Match("^>=RATIO?(LONGEDGE(PaperSize)/SHORTEDGE(PaperSize))", "Letter"));
    // Bound and paper have the same ratio, so the strict comparison fails where ">=" holds.
    EXPECT_FALSE(Match("^>RATIO?(LONGEDGE(PaperSize)/SHORTEDGE(PaperSize))", "Letter"));
    // The bound follows the stored paper from one test to the next.
    auto node = Build("^<=WIDTH?(SHORTEDGE(PaperSize))");
    // A3 has a short edge of 2900 after rounding, above the 2100 taken from the stored Letter.
    // Once A3 itself is stored, the same node reads 2900 as its bound and matches.
    EXPECT_FALSE(node->Matches("A3"));
    manager_.options["PaperSize"] = "A3";
    EXPECT_TRUE(node->Matches("A3"));
    // An unreadable edge stops the replacement: the rest reads as 0.
    EXPECT_FALSE(Match("^<=WIDTH?(SHORTEDGE(Nothing))", "A5"));
    // The unreadable edge counts as 0, leaving the bound at 5000, and A5 at 1400 is well below it.
    EXPECT_TRUE(Match("^<=WIDTH?(5000+SHORTEDGE(Nothing))", "A5"));
    EXPECT_TRUE(Match("^>=WIDTH?(SHORTEDGE)", "A5"));
    // Without a ')' the edge name cannot be replaced and the bound reads as 0, which any paper of
    // positive width reaches.
    EXPECT_TRUE(Match("^>=WIDTH?(SHORTEDGE(PaperSize", "A5"));
    // Without the rounding flag the bound is a plain number.
    EXPECT_FALSE(Match("^<=WIDTH(SHORTEDGE(PaperSize))", "A5"));
}

TEST_F(CstTargetTest, PaperDimensionsOfTheRightFeature) {
    // The output paper size reads its own dimensions; FinishingSize,
    // BodyPaperSize and CoverPaperSize too; other features those of PaperSize.
    Dimension("OutputPaperSize", "Big", "5000", "6000");
    Dimension("FinishingSize", "Big", "5000", "6000");
    Dimension("CoverPaperSize", "Big", "5000", "6000");
    Dimension("BodyPaperSize", "Big", "5000", "6000");
    // The same option name gets a much smaller size under PaperSize, so the result shows which
    // feature's dimensions were read.
    Dimension("PaperSize", "Big", "100", "200");
    Dimension("Staple", "Big", "5000", "6000");
    for (const char* feature :
         {"OutputPaperSize", "FinishingSize", "CoverPaperSize", "BodyPaperSize"}) {
        SCOPED_TRACE(feature);
        EXPECT_TRUE(Match("^>WIDTH(4000)", "Big", feature));
    }
    // Staple has dimensions for "Big" too, but they are ignored: the test uses 100 x 200 from
    // PaperSize, and 100 is not above 4000.
    EXPECT_FALSE(Match("^>WIDTH(4000)", "Big", "Staple"));
    EXPECT_TRUE(Match("^<WIDTH(4000)", "Big", "Staple"));
}

TEST_F(CstTargetTest, PaperOptionSets) {
    // A3 (2970) and Letter (2159) are too wide, and User1 has no dimensions to compare.
    EXPECT_EQ(Set("^<=WIDTH(2100)"), (CstOptionSet{"A4", "A5"}));
    // Letter is cut from 2159 to 2100 and now passes.
    EXPECT_EQ(Set("^<=WIDTH?(2100)"), (CstOptionSet{"A4", "A5", "Letter"}));
    // The negation is applied once, over all options of the feature.
    EXPECT_EQ(Set("^!<=WIDTH(2100)"), (CstOptionSet{"A3", "Letter", "User1"}));
    // For the output paper size the paper sizes are tested with its own
    // dimensions.
    EXPECT_EQ(Set("^>=LENGTH(2970)", "OutputPaperSize"), (CstOptionSet{"A4", "SameAsPaperSize"}));
    // Without the list there are no candidates, and collecting reports failure instead of an empty
    // success.
    manager_.optionLists.erase("PaperSize");
    CstOptionSet set;
    EXPECT_FALSE(Build("^<=WIDTH(2100)")->CollectOptions(set));
}

// ---- macros ------------------------------------------------------------------------

TEST_F(CstTargetTest, PaperSizeMacroSwitchesOnDuplex) {
    auto node = Build(".@CM_PaperSize");
    // Duplex is None, so the "On" case is passed over and the macro's last return applies.
    EXPECT_EQ(Set(".@CM_PaperSize"), (CstOptionSet{"A4", "A3", "Letter"}));
    EXPECT_TRUE(node->Matches("A3"));
    view_.SetOverlay("Duplex", "On");  // an assumed value counts
    EXPECT_EQ(Set(".@CM_PaperSize"), (CstOptionSet{"A4", "Letter"}));
    // The node was built before the change and still gives the new result, because the macro is
    // looked up and switched again at each test.
    EXPECT_FALSE(node->Matches("A3"));
    EXPECT_TRUE(node->Matches("Letter"));
    EXPECT_TRUE(Build(".!@CM_PaperSize")->Matches("A3"));
    EXPECT_FALSE(Build(".!@CM_PaperSize")->Matches("A4"));
    // The macro gives A4 and Letter here; the negation leaves the rest of the PaperSize list.
    EXPECT_EQ(Set(".!@CM_PaperSize"), (CstOptionSet{"A3", "A5", "User1"}));
    // The macro's result is a term like any other, so A4 can be taken from it.
    EXPECT_EQ(Set(".@CM_PaperSize-A4"), (CstOptionSet{"Letter"}));
    std::string feature;
    std::string value;
    EXPECT_TRUE(node->ReadFirstSwitch(feature, value));
    EXPECT_EQ(feature, "Duplex");
    EXPECT_EQ(value, "On");
    // A combination asks its terms in order. The plain A4 has no switch, so the macro behind it
    // answers.
    EXPECT_TRUE(Build(".A4+@CM_PaperSize")->ReadFirstSwitch(feature, value));
    EXPECT_FALSE(Build(".A4+A3")->ReadFirstSwitch(feature, value));
    // A macro without a switch and a macro that does not exist both report that there is nothing
    // to read.
    EXPECT_FALSE(Build(".@OnlyMacro")->ReadFirstSwitch(feature, value));
    EXPECT_FALSE(Build(".@Nothing")->ReadFirstSwitch(feature, value));
}

TEST_F(CstTargetTest, MacroLookupAndSwitches) {
    struct Case {
        const char* expression;
        CstOptionSet set;
        bool evaluated;
    };
    manager_.globals["*ColorModel:"] = "Color";
    manager_.options["Staple"] = "Corner";
    manager_.options["Duplex"] = "Book";
    // In CM_Nested the inner switch on Staple finds Corner and returns A4, so the outer case's own
    // LIST(A4,A3) is not reached. CM_Calls finds no case for Book in CM_PaperSize, gets A4, A3 and
    // Letter, and removes Letter.
    const Case cases[] = {
        {"@OnlyMacro", {"A5"}, true},           // "*Macro:" when no "*ConstraintMacro:" has it
        {"@Both", {"B5"}, true},                // "*ConstraintMacro:" wins
        {"@CM_Stapler", {"NoStapler"}, false},  // placeholder, replaced below
        {"@CM_Global", {"Vivid"}, true},        // '$' reads the global attribute
        {"@CM_NoGlobal", {"Fallback"}, true},   // no global: the switch fails
        {"@CM_Nested", {"A4"}, true},           // Book is in LIST(On,Book); Staple Corner
        {"@CM_TwoSwitches", {"A3"}, true},      // the first switch with a result wins
        {"@CM_Calls", {"A4", "A3"}, true},      // a macro through another
        {"@CM_NoReturn", {"A3"}, true},
        {"@Twice", {"A5", "A4"}, true},  // the same macro twice is no cycle
        {"@Nothing", {}, false},
        {"A4", {}, false},                // no macro reference
        {"@CM_PaperSize+A5", {}, false},  // a combination is no macro reference
    };
    for (const Case& c : cases) {
        if (std::string(c.expression) == "@CM_Stapler") continue;
        SCOPED_TRACE(c.expression);
        CstOptionSet set;
        EXPECT_EQ(EvaluateCstMacroWith(access_.get(), &view_, c.expression, "PaperSize", set),
                  c.evaluated);
        // For the rows that are not evaluated this also shows that the set stayed empty.
        EXPECT_EQ(set, c.set);
    }
    // A switch on a feature that does not exist reads "E_FAIL".
    CstOptionSet set;
    // Nothing is stored for Stapler, so the switch value is "E_FAIL" and the case of that name is
    // taken.
    EXPECT_TRUE(EvaluateCstMacroWith(access_.get(), &view_, "@CM_Stapler", "Staple", set));
    EXPECT_EQ(set, (CstOptionSet{"NoStapler"}));
    // Now the feature can be read. "Installed" meets no case, and the macro's last return gives
    // Staple.
    manager_.options["Stapler"] = "Installed";
    set.clear();
    EXPECT_TRUE(EvaluateCstMacroWith(access_.get(), &view_, "@CM_Stapler", "Staple", set));
    EXPECT_EQ(set, (CstOptionSet{"Staple"}));
    // The global attribute switch takes the other way when it differs.
    manager_.globals["*ColorModel:"] = "Mono";
    set.clear();
    EXPECT_TRUE(EvaluateCstMacroWith(access_.get(), &view_, "@CM_Global", "", set));
    EXPECT_EQ(set, (CstOptionSet{"Plain"}));
    // Nested switch: Staple not Corner gives the case's own return; Duplex
    // None is the "!On" case.
    manager_.options["Staple"] = "None";
    EXPECT_EQ(Set(".@CM_Nested"), (CstOptionSet{"A4", "A3"}));
    // Duplex lists None, On and Book. "!On" therefore collects None and Book, and the stored None
    // is among them.
    manager_.options["Duplex"] = "None";
    EXPECT_EQ(Set(".@CM_Nested"), (CstOptionSet{"A5"}));
    // No case and no return: no result.
    EXPECT_FALSE(Build(".@CM_NoReturn")->Matches("A3"));
    // The missing result ends the test before the negation, so "no result" does not turn into a
    // match.
    EXPECT_FALSE(Build(".!@CM_NoReturn")->Matches("A3"));
    set.clear();
    EXPECT_FALSE(EvaluateCstMacroWith(access_.get(), &view_, "@CM_NoReturn", "PaperSize", set));
    // A missing access or view is refused, and the set stays as it was.
    EXPECT_FALSE(EvaluateCstMacroWith(nullptr, &view_, "@Both", "PaperSize", set));
    EXPECT_FALSE(EvaluateCstMacroWith(access_.get(), nullptr, "@Both", "PaperSize", set));
    EXPECT_TRUE(set.empty());
}

TEST_F(CstTargetTest, MacroOptionsJoinTheCallersSet) {
    CstOptionSet set = {"Letter", "B5"};
    EXPECT_TRUE(EvaluateCstMacroWith(access_.get(), &view_, "@CM_PaperSize", "PaperSize", set));
    // The caller's options keep their place at the front, and Letter, which the macro gives too,
    // is not repeated.
    EXPECT_EQ(set, (CstOptionSet{"Letter", "B5", "A4", "A3"}));
    set = {"Letter"};
    EXPECT_TRUE(
        EvaluateCstMacroWith(access_.get(), &view_, "@CM_PaperSize", "OutputPaperSize", set));
    // The same macro for OutputPaperSize also brings in SameAsPaperSize, because the current paper
    // A4 is in the set.
    EXPECT_EQ(set, (CstOptionSet{"Letter", "A4", "A3", "SameAsPaperSize"}));
}

// One refused macro spoils the result of each evaluation that encloses it, even if other terms had
// matched already. Partial results would otherwise depend on the macro from which the cycle was
// entered.
TEST_F(CstTargetTest, MacroCyclesHaveNoResult) {
    for (const char* name : {"@Self", "@Ping", "@Pong", "@CaseCycle"}) {
        SCOPED_TRACE(name);
        CstOptionSet set = {"Kept"};
        EXPECT_FALSE(EvaluateCstMacroWith(access_.get(), &view_, name, "PaperSize", set));
        EXPECT_EQ(set, (CstOptionSet{"Kept"}));  // untouched
        auto node = Build(std::string(".") + name);
        // Ping names A4 beside the macro that leads back to it. The match on A4 is discarded
        // because Ping was refused further in.
        EXPECT_FALSE(node->Matches("A4"));
        // CaseCycle meets itself while its case is being tested, then goes on to its last return,
        // A5. That return does not count either, as a macro was refused on the way.
        EXPECT_FALSE(node->Matches("A5"));
        // The negated forms fail as well: a cycle gives no answer that could be turned round.
        EXPECT_FALSE(Build(std::string(".!") + name)->Matches("Letter"));
    }
    // A cycle does not spoil the next evaluation.
    CstOptionSet set;
    // A scope compares the refusals with their number at its own start, so earlier ones do not
    // count against it.
    EXPECT_TRUE(EvaluateCstMacroWith(access_.get(), &view_, "@OnlyMacro", "PaperSize", set));
    EXPECT_EQ(set, (CstOptionSet{"A5"}));
}

TEST_F(CstTargetTest, MacroWorkIsBounded) {
    // Chain20 is short (its later entry replaces the doubling one): 2^9
    // macros from Chain12 stay within bounds, 2^24 from Chain0 do not.
    CstOptionSet set;
    // The doubling from Chain12 to Chain20 enters 1 + 2 + 4 + ... + 256 = 511 macros, well below
    // the limit of 4096.
    EXPECT_TRUE(EvaluateCstMacroWith(access_.get(), &view_, "@Chain12", "PaperSize", set));
    EXPECT_EQ(set, (CstOptionSet{"A4"}));
    set.clear();
    // The nesting here stays below the 32 levels allowed, so it is the number of macros entered
    // that ends the evaluation.
    EXPECT_FALSE(EvaluateCstMacroWith(access_.get(), &view_, "@Chain0", "PaperSize", set));
    EXPECT_TRUE(set.empty());
    // Matches is bounded like collecting, and running out of budget gives false although each
    // branch ends in A4.
    EXPECT_FALSE(Build(".@Chain0")->Matches("A4"));
    // Each evaluation has its own budget.
    EXPECT_TRUE(Build(".@Chain12+@Chain12")->Matches("A4"));
}

TEST_F(CstTargetTest, MacroSwitchMapRecordsWhatSwitchesRead) {
    CMacroSwitchMap map;
    // The view keeps only a pointer, so it is reset below before the local map goes out of scope.
    view_.SetMacroSwitchMap(&map);
    manager_.options["Duplex"] = "Book";
    manager_.globals["*ColorModel:"] = "Color";
    EXPECT_TRUE(Build(".@CM_TwoSwitches")->Matches("A3"));
    // The first switch gave the result: the second was not read.
    EXPECT_EQ(map.GetMap(), (std::map<std::string, std::string>{{"Duplex", "Book"}}));
    manager_.options["Duplex"] = "None";
    // None meets no case of the first switch, so the second one is read and recorded too. The new
    // value for Duplex replaces the one recorded before.
    EXPECT_TRUE(Build(".@CM_TwoSwitches")->Matches("A4"));
    EXPECT_EQ(map.GetMap(),
              (std::map<std::string, std::string>{{"Duplex", "None"}, {"Staple", "None"}}));
    map.Clear();
    // Asks for an option that no term gives; the terms are all evaluated and their switches
    // recorded. "$Missing" is absent from the map because a global that cannot be read makes the
    // switch fail, whereas an unknown feature is recorded as "E_FAIL".
    Build(".@CM_Global+@CM_Stapler+@CM_NoGlobal")->Matches("x");
    EXPECT_EQ(map.GetMap(), (std::map<std::string, std::string>{{"$ColorModel", "Color"},
                                                                {"Stapler", "E_FAIL"}}));
    view_.SetMacroSwitchMap(nullptr);
    map.Clear();
    // Without a map the macro is evaluated as before and nothing is recorded.
    Build(".@CM_TwoSwitches")->Matches("A4");
    EXPECT_TRUE(map.GetMap().empty());
}

TEST_F(CstTargetTest, EngineWithoutAHandler) {
    // The real engine reads the description; an installed test evaluator
    // still answers first.
    CstOptionSet set;
    // Goes through the outer entry point, which takes the description and the manager instead of a
    // ready access and view.
    EXPECT_TRUE(EvaluateCstMacro(description_.get(), &manager_, "@Both", "PaperSize", set));
    EXPECT_EQ(set, (CstOptionSet{"B5"}));
    EXPECT_FALSE(EvaluateCstMacro(description_.get(), &manager_, "@Self", "PaperSize", set));
    EXPECT_FALSE(EvaluateCstMacro(description_.get(), nullptr, "@Both", "PaperSize", set));
    EXPECT_FALSE(EvaluateCstMacro(nullptr, &manager_, "@Both", "PaperSize", set));
    // Description, manager and expression are required. A null feature is accepted, as the call
    // after this one shows.
    EXPECT_FALSE(EvaluateCstMacro(description_.get(), &manager_, nullptr, "PaperSize", set));
    set.clear();
    EXPECT_TRUE(EvaluateCstMacro(description_.get(), &manager_, "@OnlyMacro", nullptr, set));
    EXPECT_EQ(set, (CstOptionSet{"A5"}));
    // The evaluator is shared by the whole program, so the previous one is kept and put back at
    // the end; otherwise later tests would get "Seam" from their macros.
    auto previous = seams::SetMacroEvaluator([](const char*, const char*, CstOptionSet& out) {
        out.push_back("Seam");
        return true;
    });
    set.clear();
    EXPECT_TRUE(EvaluateCstMacro(description_.get(), &manager_, "@Both", "PaperSize", set));
    EXPECT_EQ(set, (CstOptionSet{"Seam"}));
    seams::SetMacroEvaluator(previous);
}

// ---- option sets by mode ---------------------------------------------------------

TEST_F(CstTargetTest, ApplyToOptionSetByMode) {
    // One set runs through all four steps, and each step starts from what the one before left.
    CstOptionSet set = {"A4", "A3", "A5"};
    Build("+LIST(A5,Letter)")->ApplyToOptionSet(set);
    EXPECT_EQ(set, (CstOptionSet{"A4", "A3", "A5", "Letter"}));
    // B5 is not in the set, and removing it has no effect.
    Build("-LIST(A4,B5)")->ApplyToOptionSet(set);
    EXPECT_EQ(set, (CstOptionSet{"A3", "A5", "Letter"}));
    // Intersecting keeps the order of the set, not that of the list: A3 stays ahead of Letter.
    Build("*LIST(Letter,A3,B5)")->ApplyToOptionSet(set);
    EXPECT_EQ(set, (CstOptionSet{"A3", "Letter"}));
    // The negated node stands for all papers but A3, and of the two options left only Letter is
    // among them.
    Build("*!A3")->ApplyToOptionSet(set);
    EXPECT_EQ(set, (CstOptionSet{"Letter"}));
}

// ---- option lists of features filtered by their macro --------------------------

class CstFeatureMacroFilter : public featuretest::FeatureFixture {};

// Checks the way from a macro to the options a feature offers: Media is filtered by CM_Media and
// Loop by CM_Loop.
TEST_F(CstFeatureMacroFilter, FeatureOptionsFollowTheirMacro) {
    constexpr char kText[] = R"(
*Feature: Media
{
    *OEMDataType: TEMPORARY
    *DataType: STR(32)
    *DefaultOption: A
    *Option: A
    *Option: B
    *Option: C
}
*Feature: Loop
{
    *OEMDataType: TEMPORARY
    *DataType: STR(32)
    *DefaultOption: A
    *Option: A
    *Option: B
}
*ConstraintMacro: CM_Media
{
    *Switch: Tray
    {
        *Case: Manual
        {
            *Return: LIST(A,B)
        }
    }
    *Return: A+C
}
*ConstraintMacro: CM_Loop
{
    *Return: @CM_Loop
}
)";
    // Tray is not a feature of this description; its value comes from the manager, and that is
    // enough for the switch to read it.
    manager_.options["Tray"] = "Manual";
    Build(kText, featuretest::Core::Unidrv);
    EXPECT_EQ(Options(*PlugIn("Media")), (std::vector<std::string>{"A", "B"}));
    // Only the stored value changes and nothing is built again. "Auto" meets no case, so "A+C"
    // applies and B gives way to C.
    manager_.options["Tray"] = "Auto";
    EXPECT_EQ(Options(*PlugIn("Media")), (std::vector<std::string>{"A", "C"}));
    // A macro that cannot be evaluated filters nothing.
    EXPECT_EQ(Options(*PlugIn("Loop")), (std::vector<std::string>{"A", "B"}));
}

}  // namespace
}  // namespace Qzpf
