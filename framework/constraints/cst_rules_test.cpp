#include "framework/constraints/cst_rules.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "framework/constraints/cst_dmm.h"
#include "framework/constraints/cst_target.h"
#include "framework/constraints/testing/cst_engine_fixture.h"
#include "framework/description/dqd_access.h"

namespace Qzpf {
namespace {

using qztest::CstEngineTest;
using qztest::RuleArray;

std::vector<std::string> Texts(const std::vector<std::string_view>& fields) {
    return {fields.begin(), fields.end()};
}

TEST(CstRuleFields, SplitAtCommasOutsideParentheses) {
    struct Case {
        const char* text;
        std::vector<std::string> fields;
    };
    const Case cases[] = {
        {"R(Duplex.On,CHANGE,PaperSize.A4,MSG_1)",
         {"Duplex.On", "CHANGE", "PaperSize.A4", "MSG_1"}},
        {"R(Duplex.On,CHANGE,NONE)", {"Duplex.On", "CHANGE", "NONE"}},
        // A LIST with commas stays one field, in the subject and the targets.
        {"R(PaperSize.LIST(A4,A3),NOTALLOW,LIST(Duplex.None,Staple.Off),M)",
         {"PaperSize.LIST(A4,A3)", "NOTALLOW", "LIST(Duplex.None,Staple.Off)", "M"}},
        // Depth counts from the start of each field; surplus ')' still split.
        {"R(A.x)),B,C)", {"A.x))", "B", "C"}},
        {"R(A.(x,B,C)", {"A.(x,B,C"}},
        // The name is not kept; the last character closes the rule whatever it is.
        {"(A,B,CX", {"A", "B", "C"}},
        {"R()", {""}},
        {"R(", {}},
        {"NoParenthesis", {}},
        {"", {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Texts(CConstraint::SplitFields(c.text)), c.fields) << c.text;
}

class CstRuleParse : public ::testing::Test {
  protected:
    std::unique_ptr<CConstraint> Parsed(const char* text) {
        auto rule = std::make_unique<CConstraint>(&view_, &access_);
        parsed_ = rule->ParseLine(text);
        return rule;
    }
    qztest::FakeDeviceModelMgr manager_;
    CCstDMM view_{&manager_};
    CDQDAccess access_{nullptr};
    bool parsed_ = false;
};

TEST_F(CstRuleParse, EveryActionWord) {
    struct Case {
        const char* word;
        LONG kind;
        bool known;
    };
    const Case cases[] = {
        {"NORMAL", kCstNormal, true},
        {"SILENTCHANGE", kCstSilentChange, true},
        {"CHANGE", kCstChange, true},
        {"SELECTIONCHANGE", kCstSelectionChange, true},
        {"SELECTION", kCstSelection, true},
        {"MARKED", kCstMarked, true},
        {"NOTALLOW", kCstNotAllow, true},
        {"SHOW", kCstShow, true},
        {"CHECKED", kCstChecked, true},
        {"DIMOUTNOTALLOW", kCstDimOut, true},
        {"DIMOUT", kCstDimOut, true},
        {"HIDE", kCstHide, true},
        // Compared exactly: case and whole text.
        {"hide", kCstNormal, false},
        {"HIDDEN", kCstNormal, false},
        {"", kCstNormal, false},
    };
    for (const Case& c : cases) {
        CConstraint rule(&view_, &access_);
        EXPECT_EQ(rule.ParseAction(c.word), c.known) << c.word;
        EXPECT_EQ(rule.GetAction(), c.kind) << c.word;
    }
}

TEST_F(CstRuleParse, DimoutNotAllowFollowsThePolicyReadAtParse) {
    struct Case {
        const char* policy;  // null: attribute missing
        LONG kind;
    };
    const Case cases[] = {
        {nullptr, kCstDimOut},  {"NOTALLOW", kCstNotAllow}, {"NotAllow", kCstDimOut},
        {"DIMOUT", kCstDimOut}, {"", kCstDimOut},
    };
    for (const Case& c : cases) {
        manager_.globals.clear();
        if (c.policy) manager_.globals["*DimoutNotAllowPolicy:"] = c.policy;
        auto rule = Parsed("R(Duplex.On,DIMOUTNOTALLOW,NONE)");
        EXPECT_EQ(rule->GetAction(), c.kind) << (c.policy ? c.policy : "(missing)");
        // Fixed at parse: a later policy change does not reach the rule->
        manager_.globals["*DimoutNotAllowPolicy:"] = "NOTALLOW";
        EXPECT_EQ(rule->GetAction(), c.kind);
    }
}

TEST_F(CstRuleParse, EverySubjectMarker) {
    struct Case {
        const char* text;
        LONG kind;
        const char* feature;
        bool notSameAsPaperSize;
    };
    const Case cases[] = {
        {"R(Binding,HIDE,NONE)", kCstSubjectFeature, "Binding", false},
        {"R(Duplex.On,HIDE,NONE)", kCstSubjectOption, "Duplex", false},
        {"R(Duplex&On,HIDE,NONE)", kCstSubjectStored, "Duplex", false},
        {"R(UserName$>3,HIDE,NONE)", kCstSubjectText, "UserName", false},
        {"R(Copies#>=2,HIDE,NONE)", kCstSubjectNumber, "Copies", false},
        {"R(PaperSize^>=WIDTH(2500),HIDE,NONE)", kCstSubjectPaper, "PaperSize", false},
        {"R(Duplex:On,HIDE,NONE)", kCstSubjectTrigger, "Duplex", false},
        // Combinations and macro references count as option subjects.
        {"R(PaperSize.A4+A3,HIDE,NONE)", kCstSubjectOption, "PaperSize", false},
        {"R(PaperSize.@CM_PaperSize,HIDE,NONE)", kCstSubjectOption, "PaperSize", false},
        {"R(OutputPaperSize_NotSameAsPaperSize.LIST(A4,SameAsPaperSize),HIDE,NONE)",
         kCstSubjectOption, "OutputPaperSize", true},
        // Only the bare name with a marker is the flagged subject.
        {"R(OutputPaperSize.A4,HIDE,NONE)", kCstSubjectOption, "OutputPaperSize", false},
        {"R(OutputPaperSize_NotSameAsPaperSize,HIDE,NONE)", kCstSubjectFeature, "OutputPaperSize",
         true},
    };
    for (const Case& c : cases) {
        auto rule = Parsed(c.text);
        EXPECT_TRUE(parsed_) << c.text;
        EXPECT_EQ(rule->GetSubjectKind(), c.kind) << c.text;
        EXPECT_EQ(rule->GetSubjectFeature(), c.feature) << c.text;
        EXPECT_EQ(rule->IsNotSameAsPaperSize(), c.notSameAsPaperSize) << c.text;
        EXPECT_EQ(rule->GetSubjectExpression() == nullptr, c.kind == kCstSubjectFeature) << c.text;
        EXPECT_EQ(rule->GetAction(), kCstHide);
    }
}

TEST_F(CstRuleParse, MessageNameAndMalformedRules) {
    EXPECT_EQ(Parsed("R(Duplex.On,CHANGE,NONE)")->GetMessageName(), "");
    EXPECT_TRUE(parsed_);
    EXPECT_EQ(Parsed("R(Duplex.On,CHANGE,NONE,MSG_4002)")->GetMessageName(), "MSG_4002");
    // Fields past the message are ignored.
    EXPECT_EQ(Parsed("R(Duplex.On,CHANGE,NONE,MSG,extra)")->GetMessageName(), "MSG");
    for (const char* malformed : {"R(Duplex.On,CHANGE)", "R(Duplex.On)", "R()", "Duplex.On", ""}) {
        Parsed(malformed);
        EXPECT_FALSE(parsed_) << malformed;
    }
}

std::vector<std::string> TargetTexts(const CConstraint& rule) {
    std::vector<std::string> list;
    for (const CstRuleTarget& t : rule.GetTargets()) list.push_back(t.feature + "=" + t.option);
    return list;
}

TEST_F(CstRuleParse, TargetsAndTheirKeywords) {
    manager_.options = {{"Duplex", "On"}, {"PaperSize", "A3"}};
    manager_.featureAttributes[{"Staple", "*FactoryDefault:"}] = {"Off", "Other"};
    manager_.featureAttributes[{"PaperSize", "*FactoryDefault:"}] = {"A4"};
    manager_.featureAttributes[{"Empty", "*FactoryDefault:"}] = {};
    struct Case {
        const char* targets;
        std::vector<std::string> resolved;
    };
    const Case cases[] = {
        {"NONE", {}},
        {"Duplex.None", {"Duplex=None"}},
        {"LIST(Duplex.None,Staple.Off)", {"Duplex=None", "Staple=Off"}},
        {"LIST(Duplex.None,,Staple.Off)", {"Duplex=None", "Staple=Off"}},
        {"LIST(NONE,Duplex.None)", {"Duplex=None"}},
        {"LIST(Duplex.None)Staple.Off", {"Duplex=None"}},
        // Split at the first '.'.
        {"Bin.Tray.2", {"Bin=Tray.2"}},
        {"Duplex", {"Duplex="}},
        {"Staple.DEFAULT", {"Staple=Off"}},
        {"Missing.DEFAULT", {}},
        {"Empty.DEFAULT", {}},
        {"Duplex.CURRENT", {"Duplex=On"}},
        {"Missing.CURRENT", {}},
        {"OutputPaperSize.DEFAULT_PAPERSIZE", {"OutputPaperSize=A4"}},
        // Resolved when the rule fires.
        {"OutputPaperSize.CURRENT_PAPERSIZE", {"OutputPaperSize=CURRENT_PAPERSIZE"}},
        {"CoverPaperSize.CURRENT_OUTPUTPAPERSIZE", {"CoverPaperSize=CURRENT_OUTPUTPAPERSIZE"}},
        {"InputBin.@CM_Bin", {"InputBin=@CM_Bin"}},
        // A target that cannot be resolved is dropped, the rest stay.
        {"LIST(Missing.DEFAULT,Duplex.CURRENT)", {"Duplex=On"}},
    };
    for (const Case& c : cases) {
        const std::string text = std::string("R(Staple.On,CHANGE,") + c.targets + ")";
        auto rule = Parsed(text.c_str());
        EXPECT_TRUE(parsed_) << text;
        EXPECT_EQ(TargetTexts(*rule), c.resolved) << text;
    }
}

// ---- evaluation of arrays -----------------------------------------------------------------

TEST_F(CstEngineTest, EveryActionWordAsTheVerdictOfAChange) {
    manager_.options = {{"Duplex", "None"}, {"PaperSize", "A3"}};
    struct Case {
        const char* word;
        LONG verdict;
        bool fires;  // solutions recorded
    };
    const Case cases[] = {
        {"NORMAL", kCstNormal, false},
        {"SILENTCHANGE", kCstSilentChange, true},
        {"CHANGE", kCstChange, true},
        {"SELECTIONCHANGE", kCstSelectionChange, true},
        {"SELECTION", kCstSelection, true},
        // MARKED fires but does not raise the verdict.
        {"MARKED", kCstNormal, true},
        {"NOTALLOW", kCstNotAllow, true},
        {"SHOW", kCstShow, true},
        {"CHECKED", kCstChecked, true},
        {"DIMOUTNOTALLOW", kCstDimOut, true},
        {"DIMOUT", kCstDimOut, true},
        {"HIDE", kCstHide, true},
        // An unknown word keeps the rule with kind 0: it never fires.
        {"FORBID", kCstNormal, false},
    };
    for (const Case& c : cases) {
        Load(RuleArray("A", {std::string("R(Duplex.On,") + c.word + ",PaperSize.A4,MSG)"}));
        CWhyCstInfo why;
        handler_->CheckConstraint(0, 0, "Duplex", "On", why, true);
        EXPECT_EQ(why.GetResult(), c.verdict) << c.word;
        ASSERT_EQ(why.GetSolutions().size(), c.fires ? 1u : 0u) << c.word;
        EXPECT_EQ(why.GetMessageName(), c.fires ? "MSG" : "") << c.word;
        if (c.fires) {
            EXPECT_EQ(why.GetSolutions()[0].feature, "PaperSize");
            EXPECT_EQ(why.GetSolutions()[0].option, "A4");
        }
        // Another option of the subject fires nothing.
        EXPECT_EQ(Verdict("Duplex", "None"), kCstNormal) << c.word;
    }
}

TEST_F(CstEngineTest, EverySubjectMarkerAsTriggerAndAsCondition) {
    manager_.options = {{"Duplex", "Off"},   {"Staple", "Off"},   {"Copies", "1"},
                        {"UserName", "Bob"}, {"PaperSize", "A4"}, {"Binding", "Left"}};
    manager_.optionAttributes[{"PaperSize", "A3", "PaperDimension"}] = {"2970", "4200"};
    manager_.optionAttributes[{"PaperSize", "A4", "PaperDimension"}] = {"2100", "2970"};
    struct Case {
        const char* subject;
        const char* feature;  // changed as a trigger
        const char* firing;   // option that fires (null: never a trigger)
        const char* quiet;    // option that does not fire
        const char* holds;    // setting of `feature` under which the subject holds as a
                              // condition (null: never a condition)
        const char* fails;    // setting under which it does not hold
    };
    const Case cases[] = {
        {"Duplex.On", "Duplex", "On", "Off", "On", "Off"},
        // The stored option decides, whatever the change.
        {"Duplex&On", "Duplex", nullptr, nullptr, "On", "Off"},
        {"UserName$>3", "UserName", nullptr, "Alice", "Alice", "Bob"},
        {"Copies#>=2", "Copies", "10", "1", "3", "1"},
        {"PaperSize^>=WIDTH(2500)", "PaperSize", "A3", "A4", "A3", "A4"},
        {"Duplex:On", "Duplex", "On", "Off", nullptr, nullptr},
        {"Binding", "Binding", nullptr, "Left", nullptr, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.subject);
        const std::string rule = std::string("R(") + c.subject + ",NOTALLOW,NONE)";
        Load(RuleArray("A", {rule}));
        if (c.firing) EXPECT_EQ(Verdict(c.feature, c.firing), kCstNotAllow);
        if (c.quiet) EXPECT_EQ(Verdict(c.feature, c.quiet), kCstNormal);

        // As a condition of a second rule of the array.
        Load(RuleArray(
            "A", {std::string("R(") + c.subject + ",NORMAL,NONE)", "S(Staple.On,NOTALLOW,NONE)"}));
        const std::string saved = manager_.options[c.feature];
        if (c.holds) {
            manager_.options[c.feature] = c.holds;
            EXPECT_EQ(Verdict("Staple", "On"), kCstNotAllow);
            manager_.options[c.feature] = c.fails;
            EXPECT_EQ(Verdict("Staple", "On"), kCstNormal);
        } else {
            // Never a condition: the other rule fires whatever the setting.
            EXPECT_EQ(Verdict("Staple", "On"), kCstNotAllow);
        }
        manager_.options[c.feature] = saved;
    }
    // The stored-option subject fires on any change while the stored option matches.
    Load(RuleArray("A", {"R(Duplex&On,NOTALLOW,NONE)"}));
    EXPECT_EQ(Verdict("Duplex", "On"), kCstNormal);
    manager_.options["Duplex"] = "On";
    EXPECT_EQ(Verdict("Duplex", "Off"), kCstNotAllow);
}

TEST_F(CstEngineTest, ConditionsOfAnArrayAreAConjunction) {
    manager_.options = {{"Duplex", "Off"}, {"Staple", "Off"}, {"PaperSize", "A4"}};
    Load(RuleArray("A", {"N(Duplex.On,NORMAL,NONE)", "P(PaperSize.A4,FORBID,NONE)",
                         "S(Staple.On,NOTALLOW,NONE)"}));
    // The NORMAL rule blocks the array while its subject does not hold.
    EXPECT_EQ(Verdict("Staple", "On"), kCstNormal);
    manager_.options["Duplex"] = "On";
    EXPECT_EQ(Verdict("Staple", "On"), kCstNotAllow);
    // A rule with an unknown action word is still a condition.
    manager_.options["PaperSize"] = "A3";
    EXPECT_EQ(Verdict("Staple", "On"), kCstNormal);
    // The assumed change itself is what the other rules see.
    manager_.options["PaperSize"] = "A4";
    manager_.options["Duplex"] = "Off";
    Load(RuleArray("A", {"N(Duplex.On,SILENTCHANGE,NONE)", "S(Duplex.LIST(On,Auto),HIDE,NONE)"}));
    EXPECT_EQ(Verdict("Duplex", "On"), kCstHide);
}

TEST_F(CstEngineTest, AConditionOnAnUnreadableFeature) {
    manager_.options = {{"Staple", "Off"}};
    // A feature the manager does not have is passed over...
    Load(RuleArray("A", {"M(Missing.On,NORMAL,NONE)", "S(Staple.On,NOTALLOW,NONE)"}));
    EXPECT_EQ(Verdict("Staple", "On"), kCstNotAllow);
    // ...one that exists but cannot be read fails the array.
    Load(RuleArray("A", {"M(PageOrder.Reverse,NORMAL,NONE)", "S(Staple.On,NOTALLOW,NONE)"}));
    EXPECT_EQ(Verdict("Staple", "On"), kCstNormal);
    Load(RuleArray("A", {"M(PageOrder$>1,NORMAL,NONE)", "S(Staple.On,NOTALLOW,NONE)"}));
    EXPECT_EQ(Verdict("Staple", "On"), kCstNormal);
}

TEST_F(CstEngineTest, AFiredRuleRecordsConflictsSolutionsAndTheStrongestKind) {
    manager_.options = {
        {"Duplex", "Off"}, {"Staple", "Off"}, {"PaperSize", "A4"}, {"Bin", "Tray1"}};
    Load(RuleArray("A", {"R1(Staple.On,SILENTCHANGE,Bin.Tray2,M1)", "R2(PaperSize.A4,NORMAL,NONE)",
                         "R3(PaperSize.LIST(A4,A3),NORMAL,NONE)", "R4(Binding,HIDE,NONE)",
                         "R5(Duplex:On,NORMAL,NONE)", "R6(Staple.On,MARKED,Duplex.On,M6)"}) +
         RuleArray("B", {"Q(Staple.On,NOTALLOW,LIST(Bin.Tray3,Duplex.Off),M7)"}));
    CWhyCstInfo why;
    handler_->CheckConstraint(0, 0, "Staple", "On", why, true);
    EXPECT_EQ(why.GetResult(), kCstNotAllow);
    // The last fired rule names the message.
    EXPECT_EQ(why.GetMessageName(), "M7");
    std::vector<std::string> conflicts;
    for (const CstRecord& r : why.GetConflictList())
        conflicts.push_back(r.feature + "=" + r.option + "/" + std::to_string(r.kind));
    // Other condition rules of the firing arrays, once per feature, with
    // the assumed option of the changed feature.
    EXPECT_EQ(conflicts, (std::vector<std::string>{"PaperSize=A4/0", "Staple=On/5"}));
    std::vector<std::string> solutions;
    for (const CstRecord& r : why.GetSolutions())
        solutions.push_back(r.feature + "=" + r.option + "/" + std::to_string(r.kind));
    EXPECT_EQ(solutions, (std::vector<std::string>{"Bin=Tray2/1", "Duplex=On/5", "Bin=Tray3/6",
                                                   "Duplex=Off/6"}));
    // The check leaves the settings and the overlay as they were.
    EXPECT_TRUE(handler_->GetCstDMM()->GetOverlay().empty());
    EXPECT_EQ(manager_.options["Staple"], "Off");
}

// Each condition is recorded at the option its test read: a feature the manager lacks (passed
// over) with no option, a text setting at its text, an assumed change at the assumed option.
TEST_F(CstEngineTest, ConflictsNameEachConditionAtTheOptionItsTestRead) {
    manager_.options = {{"Staple", "Off"}, {"Owner", "J\xC3\xB6rg"}, {"Duplex", "On"}};
    Load(RuleArray("A", {"M(Missing.On,NORMAL,NONE)", "T(Owner$>1,NORMAL,NONE)",
                         "D(Duplex.On,NORMAL,NONE)", "S(Staple.On,NOTALLOW,NONE)"}));
    handler_->GetCstDMM()->SetOverlay("Duplex", "On");
    manager_.options["Duplex"] = "Off";
    // Kept between the passes (without clearing) so that the normal rules see it.
    CWhyCstInfo why;
    handler_->CheckConstraint(0, 0, "Staple", "On", why, false);
    handler_->GetCstDMM()->ClearOverlay();
    EXPECT_EQ(why.GetResult(), kCstNotAllow);
    std::vector<std::string> conflicts;
    for (const CstRecord& r : why.GetConflictList())
        conflicts.push_back(r.feature + "=" + r.option);
    EXPECT_EQ(conflicts, (std::vector<std::string>{"Missing=", "Owner=J\xC3\xB6rg", "Duplex=On"}));
}

TEST_F(CstEngineTest, TargetsResolvedWhenTheRuleFires) {
    manager_.options = {{"Staple", "Off"}, {"PaperSize", "A4"}, {"OutputPaperSize", "A5"}};
    Load(RuleArray("A", {"R(Staple.On,SILENTCHANGE,LIST(PaperSize.CURRENT,"
                         "CoverPaperSize.CURRENT_PAPERSIZE,BodyPaperSize.CURRENT_OUTPUTPAPERSIZE,"
                         "InputBin.@CM_Bin,Tray.@CM_None))"}) +
         "*ConstraintMacro: CM_Bin\n{\n    *Return: LIST(Tray2,Tray3)\n}\n");
    // CURRENT was fixed when the engine was built; CURRENT_PAPERSIZE follows
    // the assumed paper size; a macro gives its first option, a macro that
    // gives none no solution.
    manager_.options["PaperSize"] = "A3";
    handler_->GetCstDMM()->SetOverlay("PaperSize", "B5");
    CWhyCstInfo why;
    handler_->CheckConstraint(0, 0, "Staple", "On", why, false);
    std::vector<std::string> solutions;
    for (const CstRecord& r : why.GetSolutions()) solutions.push_back(r.feature + "=" + r.option);
    EXPECT_EQ(solutions, (std::vector<std::string>{"PaperSize=A4", "CoverPaperSize=B5",
                                                   "BodyPaperSize=A5", "InputBin=Tray2"}));
    // An unreadable current paper size names nothing.
    handler_->GetCstDMM()->ClearOverlay();
    manager_.options.erase("PaperSize");
    manager_.options.erase("OutputPaperSize");
    CWhyCstInfo second;
    handler_->CheckConstraint(0, 0, "Staple", "On", second, true);
    solutions.clear();
    for (const CstRecord& r : second.GetSolutions())
        solutions.push_back(r.feature + "=" + r.option);
    EXPECT_EQ(solutions, (std::vector<std::string>{"PaperSize=A4", "InputBin=Tray2"}));
}

TEST_F(CstEngineTest, NotSameAsPaperSizeSubject) {
    manager_.options = {{"PaperSize", "A4"}, {"OutputPaperSize", "A4"}};
    Load(RuleArray("A", {"R(OutputPaperSize_NotSameAsPaperSize.LIST(SameAsPaperSize,A4,A3),"
                         "DIMOUT,NONE)"}));
    EXPECT_EQ(Verdict("OutputPaperSize", "SameAsPaperSize"), kCstNormal);
    EXPECT_EQ(Verdict("OutputPaperSize", "A3"), kCstDimOut);
    CCstOptionsInfo states;
    handler_->GetConstrainedOptions(0, 0, "OutputPaperSize", states);
    std::vector<std::string> options;
    for (const CstOptionState& s : states.GetList()) options.push_back(s.option);
    EXPECT_EQ(options, (std::vector<std::string>{"A4", "A3"}));
}

TEST_F(CstEngineTest, RulesWithFewerThanThreeFieldsAreLeftOut) {
    Load(RuleArray("A", {"R(Duplex.On,NOTALLOW)", "Plain", "S(Staple.On,HIDE,NONE)"}));
    ASSERT_EQ(handler_->GetArrays(false).size(), 1u);
    const auto& rules = handler_->GetArrays(false)[0]->GetRules();
    ASSERT_EQ(rules.size(), 1u);
    EXPECT_EQ(rules[0]->GetSubjectFeature(), "Staple");
    // A description without arrays finds no conflict.
    Load("*Feature: Duplex\n{\n    *Option: On\n    {\n    }\n}\n");
    EXPECT_TRUE(handler_->GetArrays(false).empty());
    EXPECT_EQ(Verdict("Duplex", "On"), kCstNormal);
}

}  // namespace
}  // namespace Qzpf
