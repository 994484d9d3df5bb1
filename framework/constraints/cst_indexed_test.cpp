#include "framework/constraints/cst_indexed.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "framework/constraints/cst_dmm.h"
#include "framework/constraints/testing/cst_engine_fixture.h"

namespace Qzpf {
namespace {

using qztest::RuleArray;

class CstIndexedTest : public qztest::CstEngineTest {
  protected:
    // The answer of the named entry (over the tables where it can) and that
    // of solving by names alone, as texts ("Feature=Option" in order,
    // "refused" first when not resolved).
    std::vector<std::string> ByHandler(const std::string& feature, const std::string& option) {
        CFinalSolutionsInfo final;
        return Texts(handler_->ResolveConstraints(0, 0, feature.c_str(), option.c_str(), final),
                     final);
    }
    std::vector<std::string> ByNames(const std::string& feature, const std::string& option) {
        CFinalSolutionsInfo final;
        return Texts(handler_->ResolveByNames(0, 0, feature.c_str(), option.c_str(), final), final);
    }
    static std::vector<std::string> Texts(bool resolved, CFinalSolutionsInfo& final) {
        std::vector<std::string> list;
        if (!resolved) list.push_back("refused");
        for (const auto& s : final.GetSolutionList()) list.push_back(s.feature + "=" + s.option);
        return list;
    }
};

struct AgreementCase {
    std::map<std::string, std::string> settings;
    std::string rules;
    // Changes as {feature, option, whether the resolver solves it over its tables}.
    struct Change {
        const char* feature;
        const char* option;
        bool compiled;
    };
    std::vector<Change> changes;
};

// Rule sets of the engine's own cases, each change answered by both entries.
TEST_F(CstIndexedTest, AgreesWithTheNamedEntryOnATableOfChanges) {
    const std::string chain = [] {
        std::string text;
        for (int i = 0; i < 21; ++i)
            text += RuleArray("C" + std::to_string(i),
                              {"R(L" + std::to_string(100 + i) + ".On,SILENTCHANGE,L" +
                               std::to_string(101 + i) + ".On)"});
        return text;
    }();
    const std::string fanOut = [] {
        std::string text;
        for (int i = 0; i < 16; ++i) {
            const std::string name = "L" + std::to_string(100 + i);
            const std::string next = "L" + std::to_string(101 + i);
            for (const char* o : {"a", "b"})
                text += RuleArray(name + o, {"R(" + name + "." + o + ",SILENTCHANGE,LIST(" + next +
                                             ".a," + next + ".b))"});
        }
        return text;
    }();
    std::map<std::string, std::string> levels;
    for (int i = 0; i <= 22; ++i) levels["L" + std::to_string(100 + i)] = "Off";
    const std::vector<AgreementCase> cases = {
        // Chains and cycles; a setting that is current already.
        {{{"A", "Off"}, {"B", "Off"}, {"C", "Off"}, {"D", "x"}},
         RuleArray("1", {"R(C.On,SILENTCHANGE,A.On)"}) +
             RuleArray("2", {"R(A.On,CHANGE,LIST(B.On,D.x))"}) +
             RuleArray("3", {"R(B.On,SELECTION,C.On)"}),
         {{"C", "On", true},
          {"A", "On", true},
          {"D", "x", true},
          {"B", "Off", true},
          {"Ghost", "On", true}}},
        // Refusing and state verdicts of dependent changes, MARKED and SHOW.
        {{{"A", "Off"}, {"B", "Off"}, {"C", "Off"}, {"D", "Off"}},
         RuleArray("1", {"R(A.On,SILENTCHANGE,B.On)"}) + RuleArray("2", {"R(B.On,SHOW,NONE)"}) +
             RuleArray("3", {"R(C.On,SILENTCHANGE,B.Auto)"}) +
             RuleArray("4", {"R(B.Auto,NOTALLOW,NONE)"}) +
             RuleArray("5", {"R(D.On,MARKED,C.On)", "R(D.Off,HIDE,NONE)"}) +
             RuleArray("6", {"R(D.x,DIMOUT,NONE)"}),
         {{"A", "On", true},
          {"B", "On", true},
          {"C", "On", true},
          {"B", "Auto", true},
          {"D", "On", true},
          {"D", "Off", true},
          {"D", "x", true}}},
        // Conditions: negated lists, triggers, plain feature subjects, a
        // feature the manager cannot read, conditions on the changed feature.
        {{{"Duplex", "Off"}, {"Staple", "Off"}, {"Media", "Plain"}},
         RuleArray("1", {"T(Duplex:On,SILENTCHANGE,Staple.On)",
                         "C(Media.!LIST(Plain,Thick),NORMAL,NONE)"}) +
             RuleArray("2", {"T(Staple.On,CHANGE,Duplex.Off)", "C(Printing.START,NORMAL,NONE)"}) +
             RuleArray("3", {"R(Media.Film,NOTALLOW,NONE)", "C(Duplex,NORMAL,NONE)",
                             "C(Duplex.On,NORMAL,NONE)"}) +
             RuleArray("4", {"R(Printing.START,SILENTCHANGE,Staple.On)"}) +
             RuleArray("5", {"G(Printing.END,NORMAL,NONE)", "S(Staple.On,NOTALLOW,NONE)"}),
         {{"Duplex", "On", true},
          {"Staple", "On", true},
          {"Media", "Film", true},
          {"Media", "Glossy", true},
          {"Printing", "START", true},
          {"Duplex", "", true}}},
        // Forced rules: replacing the solution's options, undoing the change.
        {{{"A", "Off"}, {"B", "Off"}, {"Z", "Off"}, {"Y", "Off"}},
         RuleArray("N", {"R(Z.On,SILENTCHANGE,B.x)"}) +
             RuleArray("F", {"R(Z.On,SILENTCHANGE,B.y)"}, true) +
             RuleArray("M", {"R(A.On,SILENTCHANGE,Z.On)"}) +
             RuleArray("G", {"R(Z.On,SILENTCHANGE,A.Off)"}, true) +
             RuleArray("H", {"R(B.y,NOTALLOW,NONE)"}, true) +
             RuleArray("K", {"R(Y.On,SILENTCHANGE,LIST(Ghost.On,B.z))"}),
         {{"Z", "On", true}, {"A", "On", true}, {"B", "y", true}, {"Y", "On", true}}},
        // Targets that read the current paper sizes; the paired output size.
        {{{"PaperSize", "A4"}, {"OutputPaperSize", "A3"}, {"Cover", "Off"}, {"Tray", "1"}},
         RuleArray("1", {"R(Cover.On,SILENTCHANGE,LIST(Tray.CURRENT_PAPERSIZE,Cover.Color))"}) +
             RuleArray("2", {"R(Tray.2,SILENTCHANGE,PaperSize.CURRENT_OUTPUTPAPERSIZE)"}) +
             RuleArray("3", {"R(Tray.3,SILENTCHANGE,Cover.CURRENT_PAPERSIZE)"}),
         {{"Cover", "On", true}, {"Tray", "2", true}, {"Tray", "3", true}}},
        // Rules the tables do not hold: a macro and a number test, and the
        // features whose changes reach them.
        {{{"PaperSize", "A4"},
          {"Duplex", "Off"},
          {"Copies", "1"},
          {"Staple", "Off"},
          {"Media", "Plain"}},
         RuleArray("1", {"R(PaperSize.@CM_Paper,NOTALLOW,NONE)"}) +
             RuleArray("2", {"R(Copies#>5,SILENTCHANGE,Staple.On)"}) +
             RuleArray("3", {"R(Duplex.On,SILENTCHANGE,PaperSize.A5)"}) +
             RuleArray("4", {"R(Staple.On,SILENTCHANGE,Media.Film)"}) +
             "*ConstraintMacro: CM_Paper\n{\n    *Return: LIST(A5)\n}\n",
         {{"PaperSize", "A5", false},
          {"PaperSize", "A3", false},
          {"Duplex", "On", false},
          {"Copies", "9", false},
          {"Staple", "On", true}}},
        // The depth limit and a search cut short.
        {levels, chain, {{"L100", "On", true}, {"L101", "On", true}, {"L102", "On", true}}},
        {levels, fanOut, {{"L100", "a", true}, {"L108", "b", true}}},
    };
    for (size_t i = 0; i < cases.size(); ++i) {
        const AgreementCase& c = cases[i];
        manager_.options = c.settings;
        Load(c.rules);
        for (const auto& change : c.changes) {
            SCOPED_TRACE("case " + std::to_string(i) + ": " + change.feature + "=" + change.option);
            EXPECT_EQ(handler_->ResolvesOverTables(change.feature), change.compiled);
            EXPECT_EQ(ByHandler(change.feature, change.option),
                      ByNames(change.feature, change.option));
            EXPECT_TRUE(handler_->GetCstDMM()->GetOverlay().empty());
        }
    }
}

// Random rule sets over a few features and options: every change answered
// alike as the answers are applied in the manager.
TEST_F(CstIndexedTest, AgreesOnRandomRuleSetsAsSettingsChange) {
    const char* features[] = {"F0", "F1", "F2", "F3", "F4"};
    const char* options[] = {"a", "b", "c"};
    const char* actions[] = {"NORMAL",   "SILENTCHANGE", "CHANGE", "SELECTION", "MARKED",
                             "NOTALLOW", "SHOW",         "DIMOUT", "HIDE"};
    std::mt19937 random(2026);
    auto pick = [&](auto& list) { return list[random() % std::size(list)]; };
    auto subject = [&] {
        const std::string f = pick(features);
        switch (random() % 5) {
            case 0:
                return f + ".LIST(" + pick(options) + "," + pick(options) + ")";
            case 1:
                return f + ".!" + pick(options);
            case 2:
                return f + ":" + pick(options);
            case 3:
                return f;
            default:
                return f + "." + pick(options);
        }
    };
    auto targets = [&] {
        switch (random() % 3) {
            case 0:
                return std::string("NONE");
            case 1:
                return std::string(pick(features)) + "." + pick(options);
            default:
                return "LIST(" + std::string(pick(features)) + "." + pick(options) + "," +
                       pick(features) + "." + pick(options) + ")";
        }
    };
    int compared = 0, solved = 0;
    for (int round = 0; round < 60; ++round) {
        std::string text;
        const int arrays = 2 + static_cast<int>(random() % 6);
        for (int a = 0; a < arrays; ++a) {
            const int rules = 1 + static_cast<int>(random() % 3);
            std::vector<std::string> list;
            for (int r = 0; r < rules; ++r)
                list.push_back("R(" + subject() + "," + pick(actions) + "," + targets() + ")");
            std::string block = RuleArray("A" + std::to_string(a), {});
            block.erase(block.size() - 2);  // the closing "}\n"
            for (const std::string& rule : list) block += "    *Constraint: " + rule + "\n";
            text += block + "}\n";
            if (random() % 4 == 0) {
                std::string forced = "*ForcedConstraintsArray: X" + std::to_string(a) + "\n{\n";
                forced += "    *Constraint: R(" + subject() + "," + pick(actions) + "," +
                          targets() + ")\n}\n";
                text += forced;
            }
        }
        manager_.options.clear();
        // One feature in five is not a setting the manager has.
        for (const char* f : features)
            if (random() % 5 != 0) manager_.options[f] = pick(options);
        Load(text);
        for (int step = 0; step < 12; ++step) {
            const std::string f = pick(features), o = random() % 8 ? pick(options) : "z";
            SCOPED_TRACE("round " + std::to_string(round) + ": " + f + "=" + o + "\n" + text);
            ASSERT_TRUE(handler_->ResolvesOverTables(f.c_str()));
            const std::vector<std::string> expected = ByNames(f, o);
            ASSERT_EQ(ByHandler(f, o), expected);
            ++compared;
            if (expected.empty() || expected.front() == "refused") continue;
            ++solved;
            // Applied in the manager, which the next change reads.
            for (const std::string& setting : expected) {
                const size_t eq = setting.find('=');
                manager_.options[setting.substr(0, eq)] = setting.substr(eq + 1);
            }
        }
    }
    // The rounds solved and refused changes alike.
    EXPECT_GT(solved, compared / 4);
    EXPECT_LT(solved, compared);
}

TEST_F(CstIndexedTest, EachChangeReadsTheManagersSettings) {
    manager_.options = {{"Duplex", "Off"}, {"Staple", "Off"}};
    Load(RuleArray("1", {"R(Duplex.On,SILENTCHANGE,Staple.On)", "C(Staple.Off,NORMAL,NONE)"}));
    ASSERT_TRUE(handler_->ResolvesOverTables("Duplex"));
    using Answer = std::vector<std::string>;
    EXPECT_EQ(ByHandler("Duplex", "On"), (Answer{"Duplex=On", "Staple=On"}));
    // A change in the manager reaches the next resolution.
    manager_.options["Staple"] = "On";
    EXPECT_EQ(ByHandler("Duplex", "On"), (Answer{"Duplex=On"}));
    manager_.options["Staple"] = "Off";
    EXPECT_EQ(ByHandler("Duplex", "On"), (Answer{"Duplex=On", "Staple=On"}));
    // A setting the manager no longer has, and one it gains.
    manager_.options.erase("Staple");
    EXPECT_EQ(ByHandler("Duplex", "On"), ByNames("Duplex", "On"));
    manager_.options["Staple"] = "Off";
    EXPECT_EQ(ByHandler("Duplex", "On"), (Answer{"Duplex=On", "Staple=On"}));
    // Names the rules never mention are solved over the tables too.
    EXPECT_TRUE(handler_->ResolvesOverTables("Unknown"));
    EXPECT_EQ(ByHandler("Unknown", "Value"), (Answer{"Unknown=Value"}));
    EXPECT_EQ(ByHandler("", ""), (Answer{"="}));
}

// A list that already holds records, or one of another kind, is solved by
// names: the records take part in the forced rules' pass.
TEST_F(CstIndexedTest, ACallersRecordsTakePartInTheForcedPass) {
    manager_.options = {{"A", "Off"}, {"B", "Off"}};
    Load(RuleArray("F", {"R(B.On,SILENTCHANGE,A.Off)"}, true));
    CFinalSolutionsInfo held;
    held.SetSolution("A", "x");
    held.SetSolution("B", "On");
    EXPECT_FALSE(handler_->ResolveConstraints(0, 0, "A", "On", held));
    EXPECT_EQ(Texts(true, held), (std::vector<std::string>{"A=Off", "B=On"}));
    CFinalSolutionsInfo plain;
    EXPECT_TRUE(handler_->ResolveConstraints(0, 0, "A", "On", plain));
    ASSERT_EQ(plain.GetSolutionList().size(), 1u);
    EXPECT_EQ(plain.GetSolutionList()[0].option, "On");
}

// A condition on a feature the manager cannot read holds unless the manager
// has the feature, or it is the page order, which the core driver answers.
TEST_F(CstIndexedTest, AnUnreadablePageOrderStillFailsItsCondition) {
    manager_.options = {{"A", "Off"}, {"B", "Off"}};
    Load(RuleArray("1", {"R(A.On,SILENTCHANGE,B.On)", "C(PageOrder.Reverse,NORMAL,NONE)"}) +
         RuleArray("2", {"R(A.x,SILENTCHANGE,B.On)", "C(Ghost.Reverse,NORMAL,NONE)"}));
    ASSERT_TRUE(handler_->ResolvesOverTables("A"));
    using Answer = std::vector<std::string>;
    EXPECT_EQ(ByHandler("A", "On"), (Answer{"A=On"}));
    EXPECT_EQ(ByNames("A", "On"), (Answer{"A=On"}));
    EXPECT_EQ(ByHandler("A", "x"), (Answer{"A=x", "B=On"}));
    EXPECT_EQ(ByNames("A", "x"), (Answer{"A=x", "B=On"}));
}

// A macro switch map handed to the view is cleared as the rules run, as
// solving by names clears it.
TEST_F(CstIndexedTest, AMacroSwitchMapOnTheViewIsClearedAsTheRulesRun) {
    manager_.options = {{"A", "Off"}, {"B", "Off"}};
    Load(RuleArray("1", {"R(A.On,SILENTCHANGE,B.On)"}));
    CMacroSwitchMap map;
    map.Set("X", "y");
    handler_->GetCstDMM()->SetMacroSwitchMap(&map);
    EXPECT_EQ(ByHandler("A", "On"), (std::vector<std::string>{"A=On", "B=On"}));
    EXPECT_TRUE(map.GetMap().empty());
    handler_->GetCstDMM()->SetMacroSwitchMap(nullptr);
}

}  // namespace
}  // namespace Qzpf

namespace Qzpf {
namespace {

// Changes asked one after the other, each name next to one that differs in
// a byte or in length: every answer is that of solving by names.
TEST_F(CstIndexedTest, ChangesAskedInTurnEachGetTheirOwnAnswer) {
    manager_.options = {{"Duplex", "Off"}, {"Duplex2", "Off"}, {"Staple", "Off"}};
    Load(RuleArray("1", {"R(Duplex.On,SILENTCHANGE,Staple.On)", "C(Staple.Off,NORMAL,NONE)"}) +
         RuleArray("2", {"R(Duplex2.On2,SILENTCHANGE,Staple.Off)", "C(Staple.On,NORMAL,NONE)"}));
    const std::pair<const char*, const char*> asks[] = {
        {"Duplex", "On"},  {"Duplex", "On"},   {"Duplex", "On2"},  {"Duplex2", "On2"},
        {"Duplex2", "On"}, {"Duplex", "On"},   {"Duple", "On"},    {"Duplex", "Onx"},
        {"Duplex", "On"},  {"Duplex2", "On2"}, {"Duplex2", "On2"}, {"Duplex", "O"},
        {"Staple", "On"},  {"Duplex", "On"},   {"", ""},           {"Duplex", "On"},
    };
    for (const auto& [feature, option] : asks) {
        SCOPED_TRACE(std::string(feature) + "=" + option);
        EXPECT_EQ(ByHandler(feature, option), ByNames(feature, option));
    }
    // The manager's settings reach the asks that follow.
    manager_.options["Staple"] = "On";
    for (const auto& [feature, option] : asks) {
        SCOPED_TRACE(std::string(feature) + "=" + option + " after Staple=On");
        EXPECT_EQ(ByHandler(feature, option), ByNames(feature, option));
    }
}

// The answers of the tables land in lists that take storage other lists
// left: each list holds its own answer however the lists before it were
// filled, moved or destroyed, conflicting or not.
TEST_F(CstIndexedTest, AnswersAreTheSameInListsThatReuseStorage) {
    const std::string longOption(30, 'x');
    manager_.options = {{"A", "Off"}, {"B", "Off"}, {"C", "Off"}, {"Long", "Off"}};
    Load(RuleArray("1", {"R(A.On,SILENTCHANGE,B.On)"}) +
         RuleArray("2", {"R(B.On,SILENTCHANGE,LIST(C.On,Long." + longOption + "))"}) +
         RuleArray("3", {"R(C.Off,NOTALLOW,NONE)"}) + RuleArray("4", {"R(Long.On,SHOW,NONE)"}));
    struct Change {
        const char* feature;
        std::string option;
    };
    const std::vector<Change> changes = {{"A", "On"},   {"B", "On"},          {"C", "On"},
                                         {"C", "Off"},  {"Long", longOption}, {"A", "Off"},
                                         {"Long", "On"}};
    std::vector<std::vector<std::string>> expected;
    for (const Change& c : changes) {
        ASSERT_TRUE(handler_->ResolvesOverTables(c.feature));
        expected.push_back(ByNames(c.feature, c.option));
    }
    // One after another, each list destroyed before the next.
    for (size_t i = 0; i < changes.size(); ++i) {
        SCOPED_TRACE(changes[i].feature + std::string("=") + changes[i].option);
        EXPECT_EQ(ByHandler(changes[i].feature, changes[i].option), expected[i]);
    }
    // The lists moved out of their holders and kept while later lists fill.
    std::vector<std::vector<CstSolution>> kept;
    std::vector<bool> resolved;
    for (const Change& c : changes) {
        CFinalSolutionsInfo final;
        resolved.push_back(handler_->ResolveConstraints(0, 0, c.feature, c.option.c_str(), final));
        kept.push_back(std::move(final.GetSolutionList()));
    }
    for (size_t i = 0; i < changes.size(); ++i) {
        SCOPED_TRACE(changes[i].feature + std::string("=") + changes[i].option);
        CFinalSolutionsInfo held;
        held.GetSolutionList() = kept[i];
        EXPECT_EQ(Texts(resolved[i], held), expected[i]);
    }
    // Holders alive at once, in reverse order of their making.
    std::vector<std::unique_ptr<CFinalSolutionsInfo>> holders;
    for (const Change& c : changes) {
        holders.push_back(std::make_unique<CFinalSolutionsInfo>());
        resolved.push_back(
            handler_->ResolveConstraints(0, 0, c.feature, c.option.c_str(), *holders.back()));
    }
    for (size_t i = changes.size(); i-- > 0;) {
        SCOPED_TRACE(changes[i].feature + std::string("=") + changes[i].option);
        EXPECT_EQ(Texts(resolved[changes.size() + i], *holders[i]), expected[i]);
        holders[i].reset();
    }
}

// A list left behind by another filler hands its entries on with their
// texts: the next answer overwrites every one of them, whatever they held
// (longer, shorter, equal texts, the reserved word), and keeps none over.
TEST_F(CstIndexedTest, AnswersOverwriteTheEntriesAListLeft) {
    const std::string longText(30, 'y');
    manager_.options = {{"A", "Off"}, {"B", "Off"}, {"C", "Off"}};
    Load(RuleArray("1", {"R(A.On,SILENTCHANGE,LIST(B.On,C.On))"}));
    struct Case {
        const char* label;
        std::vector<CstSolution> left;
        const char* feature;
        const char* option;
    };
    const Case cases[] = {
        {"equal texts", {{"A", "On", 0}, {"B", "On", 0}, {"C", "On", 0}}, "A", "On"},
        {"other texts", {{longText, longText, 5}, {"B", "Of", 0}, {"D", "On", 9}}, "A", "On"},
        {"more left", {{"A", "On", 0}, {"B", "On", 0}, {"C", "On", 0}, {"D", "x", 1}}, "B", "On"},
        {"fewer left", {{"A", "x", 3}}, "A", "On"},
        {"prefixes left", {{"AA", "O", 2}, {"", "", 0}}, "A", "On"},
        // Answers of the change alone (C has no rules).
        {"alone, the same entry left", {{"C", "On", 7}}, "C", "On"},
        {"alone, another option left", {{"C", "Of", 0}}, "C", "On"},
        {"alone, another feature left", {{"B", "On", 0}}, "C", "On"},
        {"alone, long texts left", {{longText, longText, 1}}, "C", "On"},
        {"alone, more left", {{"C", "On", 0}, {"B", "On", 0}}, "C", "On"},
        {"alone, nothing left", {}, "C", "On"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        const std::vector<std::string> expected = ByNames(c.feature, c.option);
        // Holds what earlier lists left, so that the storage left next is this one's.
        CFinalSolutionsInfo earlier;
        CFinalSolutionsInfo::TakeSpareStorage(earlier.GetSolutionList());
        {
            CFinalSolutionsInfo left;
            left.GetSolutionList() = c.left;
        }
        CFinalSolutionsInfo final;
        const bool resolved = handler_->ResolveConstraints(0, 0, c.feature, c.option, final);
        EXPECT_EQ(Texts(resolved, final), expected);
        for (const CstSolution& s : final.GetSolutionList()) EXPECT_EQ(s.reserved, 0u) << s.feature;
    }
}

}  // namespace
}  // namespace Qzpf
