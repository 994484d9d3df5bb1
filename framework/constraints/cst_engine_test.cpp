/*
 * Loads small rule texts into the constraint engine and pins its answers: the verdict of a check,
 * the full set of settings that a requested change leads to, and the set calls and messages that
 * applying it produces. A fixture test usually gives the fake manager its current settings, loads
 * rules and then asks, so an expectation depends on both the settings and the rules. Solving keeps
 * its assumed settings in the view's overlay, and many tests end by expecting that overlay empty,
 * because a leftover assumption would change the next answer. Later groups cover locked features
 * of customized drivers, cached feature states and the forwarding override.
 */
#include "framework/constraints/cst_engine.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "framework/constraints/cst_actions.h"
#include "framework/constraints/cst_dmm.h"
#include "framework/constraints/testing/cst_engine_fixture.h"

namespace Qzpf {
namespace {

using qztest::CstEngineTest;
using qztest::RuleArray;
using Settings = std::vector<std::string>;

// Writes records as feature=option/kind in list order, with a space after each one. Expected texts
// therefore end in a space too, and a changed order fails the comparison just as a missing record
// does.
std::string Records(const std::vector<CstRecord>& records) {
    std::string text;
    for (const CstRecord& r : records)
        text += r.feature + "=" + r.option + "/" + std::to_string(r.kind) + " ";
    return text;
}

// ---- checks -------------------------------------------------------------------------------

TEST_F(CstEngineTest, AFiredForcedRuleHidesTheNormalRulesFromTheCheck) {
    manager_.options = {{"Duplex", "Off"}, {"Staple", "Off"}};
    // Both rules fire on Duplex.On. The forced one names no change and the normal one names
    // Staple.On, so an empty solution list below shows that the normal list was not run at all.
    Load(RuleArray("F", {"R(Duplex.On,NOTALLOW,NONE,FORCED)"}, true) +
         RuleArray("N", {"R(Duplex.On,SILENTCHANGE,Staple.On,NORMAL)"}));
    CWhyCstInfo why;
    handler_->CheckConstraint(0, 0, "Duplex", "On", why, true);
    EXPECT_EQ(why.GetResult(), kCstNotAllow);
    EXPECT_TRUE(why.GetSolutions().empty());
    EXPECT_EQ(why.GetMessageName(), "FORCED");

    // Both lists now write into one explanation. The stronger NOTALLOW stays the result although
    // the normal rule ran after it, while that rule's solution is added and its message name
    // replaces FORCED.
    CWhyCstInfo all;
    handler_->CheckAllConstraints(0, 0, "Duplex", "On", all);
    EXPECT_EQ(all.GetResult(), kCstNotAllow);
    EXPECT_EQ(Records(all.GetSolutions()), "Staple=On/1 ");
    EXPECT_EQ(all.GetMessageName(), "NORMAL");
    // The switch map belongs to the one call that records into it. If the view kept a pointer to
    // it, later macro evaluations would write into a map that is gone.
    EXPECT_EQ(handler_->GetCstDMM()->GetMacroSwitchMap(), nullptr);

    // A forced rule that fires only MARKED lets the normal rules run.
    Load(RuleArray("F", {"R(Duplex.On,MARKED,NONE)"}, true) +
         RuleArray("N", {"R(Duplex.On,SILENTCHANGE,Staple.On)"}));
    EXPECT_EQ(Verdict("Duplex", "On"), kCstSilentChange);
}

TEST_F(CstEngineTest, CheckAllListsTheMacroSwitchesOfFiredRules) {
    manager_.options = {{"Duplex", "On"}, {"PaperSize", "A4"}, {"Staple", "Off"}};
    // The macro returns A5 while Duplex is On and B5 otherwise, so which paper size is refused
    // depends on a setting that the rule itself does not name.
    Load(RuleArray("A", {"R(PaperSize.@CM_Paper,NOTALLOW,NONE)", "T(Staple:On,NORMAL,NONE)"}) +
         "*ConstraintMacro: CM_Paper\n{\n    *Switch: Duplex\n    {\n        *Case: On\n"
         "        {\n            *Return: LIST(A5)\n        }\n    }\n"
         "    *Return: LIST(B5)\n}\n");
    CWhyCstInfo why;
    handler_->CheckAllConstraints(0, 0, "PaperSize", "A5", why);
    EXPECT_EQ(why.GetResult(), kCstNotAllow);
    // Recorded by the rule whose subject is not a trigger-only one, with its kind.
    EXPECT_EQ(Records(why.GetSwitchFeatures()), "Duplex=On/6 ");
    // The plain check reaches the same verdict through the same macro but lists no switches;
    // reporting them is what CheckAllConstraints adds.
    CWhyCstInfo plain;
    handler_->CheckConstraint(0, 0, "PaperSize", "A5", plain, true);
    EXPECT_EQ(plain.GetResult(), kCstNotAllow);
    EXPECT_TRUE(plain.GetSwitchFeatures().empty());
    // Nothing is reloaded here. The macro is evaluated again for each check, so turning Duplex off
    // moves the refusal from A5 to B5 at once.
    manager_.options["Duplex"] = "Off";
    EXPECT_EQ(Verdict("PaperSize", "A5"), kCstNormal);
    EXPECT_EQ(Verdict("PaperSize", "B5"), kCstNotAllow);
}

// ---- solving ------------------------------------------------------------------------------

TEST_F(CstEngineTest, ChainsAndCyclesOfDependentChanges) {
    manager_.options = {{"A", "Off"}, {"B", "Off"}, {"C", "Off"}, {"D", "x"}};
    // The arrays close a ring: C.On asks for A.On, A.On for B.On, and B.On for C.On again. D.x is
    // a side branch that already holds.
    Load(RuleArray("1", {"R(C.On,SILENTCHANGE,A.On)"}) +
         RuleArray("2", {"R(A.On,CHANGE,LIST(B.On,D.x))"}) +
         RuleArray("3", {"R(B.On,SELECTION,C.On)"}));
    // Collected in the byte order of the feature names; the setting already
    // current (D) is assumed at depth 0 only.
    EXPECT_EQ(Resolve("C", "On"), (Settings{"A=On", "B=On", "C=On"}));
    // A needs B needs C needs A: the second visit finds the option assumed.
    EXPECT_EQ(Resolve("A", "On"), (Settings{"A=On", "B=On", "C=On"}));
    // Assumptions left behind would make A, B and C read as On in the next question, although the
    // manager still has them Off.
    EXPECT_TRUE(handler_->GetCstDMM()->GetOverlay().empty());
    // Asking for the current option still examines it.
    EXPECT_EQ(Resolve("D", "x"), (Settings{"D=x"}));
}

// Builds rules in which each feature's On asks for the next one's On. Chain(3, false) gives F00 to
// F01 and F01 to F02, and F02 gets no rule. With lastNamesCurrent the last feature also asks for
// Ready.On, which adds one more level to solve without adding a setting to the answer.
std::string Chain(int length, bool lastNamesCurrent) {
    std::string text;
    char name[16];
    char next[16];
    // A chain of n features has n - 1 links, so a length of 1 produces no link at all.
    for (int i = 0; i + 1 < length; ++i) {
        std::snprintf(name, sizeof name, "F%02d", i);
        std::snprintf(next, sizeof next, "F%02d", i + 1);
        text += RuleArray(name, {std::string("R(") + name + ".On,SILENTCHANGE," + next + ".On)"});
    }
    if (lastNamesCurrent) {
        std::snprintf(name, sizeof name, "F%02d", length - 1);
        text += RuleArray("last", {std::string("R(") + name + ".On,SILENTCHANGE,Ready.On)"});
    }
    return text;
}

TEST_F(CstEngineTest, TheDepthLimitOfTwentyLevels) {
    // Makes F00 to F20, one feature more than the limit allows. The zero is added by hand so that
    // the names match the %02d names that Chain writes.
    for (int i = 0; i <= 20; ++i)
        manager_.options[(i < 10 ? "F0" : "F") + std::to_string(i)] = "Off";
    manager_.options["Ready"] = "On";
    // The requested change and 19 dependent ones, the last naming nothing.
    Load(Chain(20, false));
    // F00 is solved at depth 0 and F19 at depth 19, the deepest level still below kMaxSolveDepth.
    EXPECT_EQ(Resolve("F00", "On").size(), 20u);
    // One more level fails, and so does a change at depth 19 that names a
    // setting, even one that is current already.
    Load(Chain(21, false));
    // F20 would be solved at depth 20. Its refusal travels back up the chain, so the answer is
    // empty rather than the first 20 settings.
    EXPECT_TRUE(Resolve("F00", "On").empty());
    Load(Chain(20, true));
    EXPECT_TRUE(Resolve("F00", "On").empty());
    // Starting one feature later moves every level up by one: F19 is solved at depth 18 and Ready
    // at 19, which is allowed. The answer counts F01 to F19 and leaves out Ready, which is already
    // On.
    EXPECT_EQ(Resolve("F01", "On").size(), 19u);
    EXPECT_TRUE(handler_->GetCstDMM()->GetOverlay().empty());
    // Solving directly: depth 20 is refused before anything is read.
    EXPECT_FALSE(handler_->SolveConstraint(0, 0, "Ready", "On", false, 20));
    EXPECT_TRUE(handler_->SolveConstraint(0, 0, "Ready", "On", false, 19));
    // SolveConstraint leaves its assumptions in the overlay by contract, so a direct caller has to
    // clear them itself.
    handler_->GetCstDMM()->ClearOverlay();
}

// The rules of a change are found by its feature's name among many: names that are prefixes
// of each other, long names that differ only at their end, several arrays on one feature (in
// their order), and features without rules of their own.
TEST_F(CstEngineTest, EachFeatureFindsItsOwnRulesAmongMany) {
    std::string text;
    std::vector<std::string> features;
    // Odd numbers give short names and even ones long names, 35 of each. F1 is then a prefix of
    // F11, and PageOutputQualityOfTray2 of PageOutputQualityOfTray20, so a lookup that compared
    // only a prefix or a length would find the wrong rules.
    for (int i = 0; i < 70; ++i) {
        const std::string name =
            i % 2 ? "F" + std::to_string(i) : "PageOutputQualityOfTray" + std::to_string(i);
        features.push_back(name);
        manager_.options[name] = "Off";
        manager_.options["T" + std::to_string(i)] = "Off";
        text += RuleArray("A" + std::to_string(i),
                          {"R(" + name + ".On,SILENTCHANGE,T" + std::to_string(i) + ".On)"});
    }
    // A second array on F1 comes after its first.
    manager_.options["U1"] = "Off";
    // This array is appended after all the others, so F1 has two arrays that are far apart in the
    // description but still have to run in the order they were loaded.
    text += RuleArray("B1", {"R(F1.On,SILENTCHANGE,LIST(U1.On,T1.Off))"});
    manager_.options["F1000"] = "Off";
    Load(text);
    for (int i = 0; i < 70; ++i) {
        std::vector<std::string> expected{features[i] + "=On", "T" + std::to_string(i) + "=On"};
        // The first array asks for T1.On and the second for T1.Off. The later one wins, which
        // would come out as T1=On if the two arrays ran in the other order.
        if (i == 1) expected = {"F1=On", "T1=Off", "U1=On"};
        // Resolve lists settings in the byte order of their names, so the expected list has to be
        // put in the same order before comparing.
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(Resolve(features[i].c_str(), "On"), expected) << features[i];
    }
    // Names with no rules: a longer and a shorter one than names that have.
    EXPECT_EQ(Resolve("F1000", "On"), (Settings{"F1000=On"}));
    EXPECT_EQ(Resolve("T1", "On"), (Settings{"T1=On"}));
    // The manager is given no option for this name in this test, and the change still resolves to
    // itself alone because no rule refuses it.
    EXPECT_EQ(Resolve("PageOutputQualityOfTray", "On"), (Settings{"PageOutputQualityOfTray=On"}));
}

// A change that the normal rules themselves undo is not resolved, even when a forced rule on
// the solution would set it again: the forced pass runs only over a solution holding the change.
TEST_F(CstEngineTest, AChangeTheNormalRulesUndoIsNotResolvedByTheForcedRules) {
    manager_.options = {{"Duplex", "Off"}, {"Staple", "Off"}};
    // Duplex.On leads to Staple.On, and Staple.On leads to Duplex.Off. The normal pass thus ends
    // with Duplex=Off, the opposite of the request, and the forced rule that would restore On
    // never gets its turn.
    Load(RuleArray("N", {"R(Duplex.On,SILENTCHANGE,Staple.On)"}) +
         RuleArray("M", {"R(Staple.On,SILENTCHANGE,Duplex.Off)"}) +
         RuleArray("F", {"R(Staple.On,SILENTCHANGE,Duplex.On)"}, true));
    EXPECT_TRUE(Resolve("Duplex", "On").empty());
    EXPECT_TRUE(handler_->GetCstDMM()->GetOverlay().empty());
}

// A change that cannot be made leaves its feature as it was: assumed at the option it had
// (the overlay's, else the manager's), or not assumed when the manager cannot read it.
TEST_F(CstEngineTest, ARefusedChangeLeavesItsFeatureAsItWas) {
    manager_.options = {{"Duplex", "Off"}, {"Staple", "Off"}};
    Load(RuleArray("1", {"R(Duplex.On,NOTALLOW,NONE)"}) +
         RuleArray("2", {"R(Ghost.On,NOTALLOW,NONE)"}));
    // The tests below call SolveConstraint directly and look into the overlay, which
    // ResolveConstraints would already have cleared.
    CCstDMM* view = handler_->GetCstDMM();
    view->ClearOverlay();
    EXPECT_FALSE(handler_->SolveConstraint(0, 0, "Duplex", "On", false, 0));
    // The entry stays and holds the manager's Off; it is not erased. An empty overlay is expected
    // only for Ghost, which has no earlier option to go back to.
    EXPECT_EQ(view->GetOverlay(), (std::map<std::string, std::string>{{"Duplex", "Off"}}));
    view->ClearOverlay();
    // The overlay says Auto while the manager says Off, so this tells apart a solver that restores
    // the assumed option from one that falls back to the manager's.
    view->SetOverlay("Duplex", "Auto");
    EXPECT_FALSE(handler_->SolveConstraint(0, 0, "Duplex", "On", false, 0));
    EXPECT_EQ(view->GetOverlay(), (std::map<std::string, std::string>{{"Duplex", "Auto"}}));
    view->ClearOverlay();
    EXPECT_FALSE(handler_->SolveConstraint(0, 0, "Ghost", "On", false, 0));
    EXPECT_TRUE(view->GetOverlay().empty());
    // A change that can be made stays assumed.
    EXPECT_TRUE(handler_->SolveConstraint(0, 0, "Staple", "On", false, 0));
    EXPECT_EQ(view->GetOverlay(), (std::map<std::string, std::string>{{"Staple", "On"}}));
    view->ClearOverlay();
}

// Each level names both options of the next: the search doubles per level.
std::string FanOut(int levels) {
    // Numbers from 100 upward keep all names at three digits. FanOut(8) gives rules to L100
    // through L107, and L108 is named by the last level but has no rules of its own.
    std::string text;
    for (int i = 0; i < levels; ++i) {
        const std::string name = "L" + std::to_string(100 + i);
        const std::string next = "L" + std::to_string(101 + i);
        text += RuleArray(name + "a",
                          {"R(" + name + ".a,SILENTCHANGE,LIST(" + next + ".a," + next + ".b))"});
        text += RuleArray(name + "b",
                          {"R(" + name + ".b,SILENTCHANGE,LIST(" + next + ".a," + next + ".b))"});
    }
    return text;
}

TEST_F(CstEngineTest, AnExponentialSearchIsCutShort) {
    // Option c is neither of the two that the rules name, so no branch is cut off because its
    // target is already current.
    for (int i = 0; i <= 16; ++i) manager_.options["L" + std::to_string(100 + i)] = "c";
    Load(FanOut(8));
    // Eight levels cost about 1 + 2 + 4 up to 256, or 511 examined changes, well within
    // kMaxSolveSteps. The answer has one setting for each of L100 to L108, because both options of
    // a feature share one entry.
    EXPECT_EQ(Resolve("L100", "a").size(), 9u);
    Load(FanOut(16));
    // Sixteen levels would need about 131071 examined changes against a limit of 10000. The depth
    // reaches just 16, below its own limit of 20, so it is the step count that ends this search.
    EXPECT_TRUE(Resolve("L100", "a").empty());
    EXPECT_TRUE(handler_->GetCstDMM()->GetOverlay().empty());
}

TEST_F(CstEngineTest, RefusingAndStateVerdictsOfDependentChanges) {
    manager_.options = {{"A", "Off"}, {"B", "Off"}, {"C", "Off"}};
    Load(RuleArray("1", {"R(A.On,SILENTCHANGE,B.On)"}) + RuleArray("2", {"R(B.On,SHOW,NONE)"}) +
         RuleArray("3", {"R(C.On,SILENTCHANGE,B.Auto)"}) +
         RuleArray("4", {"R(B.Auto,NOTALLOW,NONE)"}));
    // SHOW as a dependent change is accepted...
    EXPECT_EQ(Resolve("A", "On"), (Settings{"A=On", "B=On"}));
    // ...and as a direct change refused without a message.
    EXPECT_FALSE(Change("B", "On"));
    EXPECT_TRUE(creator_.log.empty());
    EXPECT_EQ(manager_.options["B"], "Off");
    // A dependent NOTALLOW makes the whole change unsolvable.
    EXPECT_TRUE(Resolve("C", "On").empty());
    EXPECT_FALSE(Change("C", "On"));
    // Neither refused change so far has reached the manager. The solution is complete before
    // anything is set, so a failure deep in the rules leaves no half-applied settings.
    EXPECT_TRUE(manager_.setCalls.empty());
    EXPECT_TRUE(Change("A", "On"));
    EXPECT_EQ(manager_.setCalls,
              (std::vector<std::pair<std::string, std::string>>{{"A", "On"}, {"B", "On"}}));
}

TEST_F(CstEngineTest, OnlyChangeVerdictsLeadToTheirTargets) {
    manager_.options = {{"A", "Off"}, {"B", "Off"}, {"C", "Off"}, {"D", "Off"}};
    // MARKED never raises the verdict and SHOW is a state: the targets their
    // rules name are not changes to make.
    Load(RuleArray("1", {"R(A.On,MARKED,C.On)"}) + RuleArray("2", {"R(B.On,SILENTCHANGE,D.On)"}) +
         RuleArray("3", {"R(D.On,SHOW,C.On)"}));
    EXPECT_EQ(Resolve("A", "On"), (Settings{"A=On"}));
    // D's SHOW does not refuse the change to B, but its own target C.On is not followed either.
    EXPECT_EQ(Resolve("B", "On"), (Settings{"B=On", "D=On"}));
}

TEST_F(CstEngineTest, ForcedRulesReplaceTheOptionsOfTheSolution) {
    manager_.options = {{"A", "Off"}, {"B", "Off"}, {"Z", "Off"}};
    Load(RuleArray("N", {"R(Z.On,SILENTCHANGE,B.x)"}) +
         RuleArray("F", {"R(Z.On,SILENTCHANGE,B.y)"}, true));
    // The normal pass solves Z.On with B=x. The forced rules then run over that solution and
    // replace x with y, so each feature still has a single option.
    EXPECT_EQ(Resolve("Z", "On"), (Settings{"B=y", "Z=On"}));

    // A forced rule that replaces the requested change: not resolved.
    Load(RuleArray("N", {"R(A.On,SILENTCHANGE,Z.On)"}) +
         RuleArray("F", {"R(Z.On,SILENTCHANGE,A.Off)"}, true));
    CFinalSolutionsInfo final;
    EXPECT_FALSE(handler_->ResolveConstraints(0, 0, "A", "On", final));
    // A.On brings in Z.On, and the forced rule on Z.On turns A back to Off. The list is still
    // filled although the call failed, so a caller must go by the return value and not by whether
    // solutions are present.
    EXPECT_TRUE(final.Contains("A", "Off"));
    EXPECT_TRUE(handler_->GetCstDMM()->GetOverlay().empty());
    EXPECT_FALSE(Change("A", "On"));
}

TEST_F(CstEngineTest, AnUnreadableFeatureIsNotAssumedEmpty) {
    manager_.options = {{"Staple", "Off"}};
    // "Printing" is no setting: checking it must not leave it readable as "".
    Load(RuleArray("A", {"R(Printing.START,SILENTCHANGE,Staple.On)"}) +
         RuleArray("B", {"G(Printing.END,NORMAL,NONE)", "S(Staple.On,NOTALLOW,NONE)"}));
    CWhyCstInfo why;
    handler_->CheckConstraint(0, 0, "Printing", "START", why, false);
    EXPECT_EQ(why.GetResult(), kCstSilentChange);
    // An overlay entry with empty text would make Printing readable. Array B's condition on
    // Printing.END would then fail instead of being passed over, and the Staple verdict below
    // would change.
    EXPECT_TRUE(handler_->GetCstDMM()->GetOverlay().empty());
    // Without a readable "Printing" the condition is passed over; once it is
    // assumed START, the condition fails.
    EXPECT_EQ(Verdict("Staple", "On"), kCstNotAllow);
    EXPECT_EQ(Resolve("Printing", "START"), (Settings{"Printing=START", "Staple=On"}));
}

// ---- actions ------------------------------------------------------------------------------

TEST(CstActions, EachKindGetsItsActionClass) {
    struct Case {
        LONG kind;
        const char* name;
    };
    // Kinds 0 and 5 share the action that simply applies the change. Kinds 8 to 11 and the
    // out-of-range -1 get the NoSolution action, so a number without a class of its own still
    // yields an object and not null.
    const Case cases[] = {
        {0, "Normal"},          {5, "Normal"},     {1, "SilentChange"}, {2, "Change"},
        {3, "SelectionChange"}, {4, "Selection"},  {6, "NotAllow"},     {7, "NoSolution"},
        {8, "NoSolution"},      {9, "NoSolution"}, {10, "NoSolution"},  {11, "NoSolution"},
        {-1, "NoSolution"},
    };
    for (const Case& c : cases) {
        std::unique_ptr<CConstraintAction> action = CreateConstraintAction(c.kind);
        CConstraintAction* a = action.get();
        // The first cast that succeeds decides the name. If one action class were derived from
        // another, the base would have to come later in this chain or it would hide the derived
        // class.
        const char* name = dynamic_cast<CConstraintAction_Normal*>(a)            ? "Normal"
                           : dynamic_cast<CConstraintAction_SilentChange*>(a)    ? "SilentChange"
                           : dynamic_cast<CConstraintAction_Change*>(a)          ? "Change"
                           : dynamic_cast<CConstraintAction_SelectionChange*>(a) ? "SelectionChange"
                           : dynamic_cast<CConstraintAction_Selection*>(a)       ? "Selection"
                           : dynamic_cast<CConstraintAction_NotAllow*>(a)        ? "NotAllow"
                           : dynamic_cast<CConstraintAction_NoSolution*>(a)      ? "NoSolution"
                                                                                 : "?";
        EXPECT_STREQ(name, c.name) << c.kind;
        // The action keeps the number it was made from, so two NoSolution actions can still be
        // told apart by kind.
        EXPECT_EQ(action->GetKind(), c.kind);
    }
}

TEST_F(CstEngineTest, ActionsOfEveryVerdictWithScriptedMessages) {
    struct Case {
        const char* word;
        bool warnings;         // "WarningDisplaying" is "Show"
        bool answer;           // the user's answer
        bool messages;         // the creator makes messages
        bool changed;          // Execute's answer and the settings set
        const char* shown;     // how the message was shown ("" none)
        bool solvable = true;  // false: the dependent change is refused
    };
    // CHANGE and SELECTIONCHANGE go through unshown when warnings are off, while SELECTION asks
    // even then. With warnings on but no message available, CHANGE still goes through, since its
    // message needs no answer; the two that need a decision are refused instead of assuming a yes.
    const Case cases[] = {
        {"SILENTCHANGE", true, true, true, true, ""},
        {"CHANGE", true, false, true, true, "confirm"},  // only informs
        {"CHANGE", false, true, true, true, ""},
        {"CHANGE", true, true, false, true, ""},
        {"SELECTIONCHANGE", true, true, true, true, "selection"},
        {"SELECTIONCHANGE", true, false, true, false, "selection"},
        {"SELECTIONCHANGE", false, false, true, true, ""},
        {"SELECTIONCHANGE", true, true, false, false, ""},  // cannot ask
        {"SELECTION", false, true, true, true, "confirm"},
        {"SELECTION", true, false, true, false, "confirm"},
        {"SELECTION", true, true, false, false, ""},  // cannot ask
        {"NOTALLOW", true, true, true, false, "confirm"},
        {"NOTALLOW", true, true, false, false, ""},
        {"SHOW", true, true, true, false, ""},
        {"CHECKED", true, true, true, false, ""},
        {"DIMOUT", true, true, true, false, ""},
        {"HIDE", true, true, true, false, ""},
        {"MARKED", true, true, true, true, ""},
        {"NORMAL", true, true, true, true, ""},
        // Nothing to apply and nothing to ask about.
        {"SILENTCHANGE", true, true, true, false, "", false},
        {"CHANGE", true, true, true, false, "", false},
        {"SELECTIONCHANGE", true, true, true, false, "", false},
        {"SELECTIONCHANGE", false, true, true, false, "", false},
        {"SELECTION", true, true, true, false, "", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.word) + (c.warnings ? " warnings" : "") +
                     (c.answer ? " yes" : " no") + (c.messages ? "" : " no-messages") +
                     (c.solvable ? "" : " unsolvable"));
        // Duplex and Bin start away from their targets so that both have something to change.
        // Staple is On because the rule's condition needs it, and it is also the conflicting
        // setting that the messages later report.
        manager_.options = {{"Duplex", "None"}, {"Staple", "On"}, {"Bin", "Tray1"}};
        if (c.warnings) manager_.options["WarningDisplaying"] = "Show";
        manager_.setCalls.clear();
        creator_.log.clear();
        creator_.answer = c.answer;
        creator_.none = !c.messages;
        // The verdict word under test is placed into one fixed rule that names Bin.Tray2. Array B,
        // added for the unsolvable rows, refuses that very target, so the first verdict stays the
        // same and just the solving fails.
        Load(RuleArray("A", {std::string("R(Duplex.On,") + c.word + ",Bin.Tray2,MSG_1)",
                             "S(Staple.On,NORMAL,NONE)"}) +
             (c.solvable ? "" : RuleArray("B", {"R(Bin.Tray2,NOTALLOW,NONE)"})));
        EXPECT_EQ(Change("Duplex", "On"), c.changed);
        // MARKED and NORMAL apply the requested change alone, although the rule names Bin.Tray2.
        // The other successful verdicts apply the whole solution, in the byte order of the names,
        // which puts Bin before Duplex.
        if (c.changed && std::string(c.word) != "MARKED" && std::string(c.word) != "NORMAL") {
            EXPECT_EQ(manager_.setCalls, (std::vector<std::pair<std::string, std::string>>{
                                             {"Bin", "Tray2"}, {"Duplex", "On"}}));
        } else if (c.changed) {
            EXPECT_EQ(manager_.setCalls,
                      (std::vector<std::pair<std::string, std::string>>{{"Duplex", "On"}}));
        } else {
            EXPECT_TRUE(manager_.setCalls.empty());
        }
        if (*c.shown == 0) {
            EXPECT_TRUE(creator_.log.empty());
            // The checks that follow read the first logged message, and a silent case has none.
            continue;
        }
        // ASSERT is needed because the next line reads entry 0, which would be out of bounds for
        // an empty log.
        ASSERT_EQ(creator_.log.size(), 1u);
        const qztest::ShownMessage& m = creator_.log[0];
        EXPECT_EQ(m.how, c.shown);
        EXPECT_EQ(m.name, "MSG_1");
        EXPECT_EQ(m.feature, "Duplex");
        EXPECT_EQ(m.option, "On");
        const std::string word = c.word;
        if (word == "NOTALLOW") {
            // The settings the change conflicts with.
            EXPECT_EQ(Records(m.records), "Staple=On/0 ");
        } else if (word == "SELECTIONCHANGE") {
            // This message carries two lists: the settings that conflict with the change, and the
            // settings that accepting it would make.
            EXPECT_EQ(Records(m.records), "Staple=On/0 ");
            EXPECT_EQ(Records(m.solutions), "Bin=Tray2/0 Duplex=On/0 ");
        } else {
            // CHANGE and SELECTION have no separate solution list to check here; the settings to
            // be made arrive as the message's records, the requested change included.
            EXPECT_EQ(Records(m.records), "Bin=Tray2/0 Duplex=On/0 ");
        }
    }
}

TEST_F(CstEngineTest, TheSilentFormAppliesSolutionsWithoutMessages) {
    // Warnings are switched on so that a message would show up if the silent form tried to produce
    // one.
    manager_.options = {{"Duplex", "None"}, {"Bin", "Tray1"}, {"WarningDisplaying", "Show"}};
    for (const char* word : {"SILENTCHANGE", "CHANGE", "SELECTIONCHANGE", "SELECTION"}) {
        Load(RuleArray("A", {std::string("R(Duplex.On,") + word + ",Bin.Tray2)"}));
        // The previous round has applied its solution, so both settings go back; otherwise later
        // words would find their target already current and prove nothing.
        manager_.options["Duplex"] = "None";
        manager_.options["Bin"] = "Tray1";
        CWhyCstInfo why;
        // The factory returns a bare pointer that the caller owns, hence the unique_ptr around it.
        std::unique_ptr<CConstraintAction> action(
            handler_->CreateConstraintActionFor("Duplex", "On", why));
        EXPECT_TRUE(action->TrySolve("Duplex", "On", &manager_, handler_.get())) << word;
        EXPECT_EQ(manager_.options["Bin"], "Tray2") << word;
        EXPECT_EQ(manager_.options["Duplex"], "On") << word;
        // A missing option, manager or handler gives false, even right after the same action has
        // succeeded with complete arguments.
        EXPECT_FALSE(action->TrySolve("Duplex", nullptr, &manager_, handler_.get()));
        EXPECT_FALSE(action->TrySolve("Duplex", "On", nullptr, handler_.get()));
        EXPECT_FALSE(action->TrySolve("Duplex", "On", &manager_, nullptr));
    }
    // The rule does name a solution, so the false result below comes from the NOTALLOW kind and
    // not from having nothing to apply.
    Load(RuleArray("A", {"R(Duplex.On,NOTALLOW,Bin.Tray2)"}));
    CWhyCstInfo why;
    std::unique_ptr<CConstraintAction> action(
        handler_->CreateConstraintActionFor("Duplex", "On", why));
    EXPECT_EQ(action->GetKind(), kCstNotAllow);
    EXPECT_FALSE(action->TrySolve("Duplex", "On", &manager_, handler_.get()));
    // The log was not cleared since the start of the test, so this also covers the four verdicts
    // of the loop.
    EXPECT_TRUE(creator_.log.empty());
}

// ---- customized drivers -------------------------------------------------------------------

class CstLockedTest : public CstEngineTest {
  protected:
    // The framework calls just the most derived SetUp, so the base one has to be called here,
    // before its state is filled in.
    void SetUp() override {
        CstEngineTest::SetUp();
        // Locks count only while this flag is set; with it off, the same change to a locked
        // feature goes through.
        manager_.customized = true;
        manager_.options = {{"Duplex", "None"},
                            {"Bin", "Tray1"},
                            {"PaperSize", "A5"},
                            {"Finisher", "None"},
                            {"Layout", "Plain"},
                            {"ImageOrder", "Left"},
                            {"MultipleUp", "1"},
                            {"Orientation", "Portrait"},
                            {"MarginShiftPosition", "Left"}};
        // The order matters: when neither the stored nor the default paper size is allowed, the
        // first allowed entry of this list is taken.
        manager_.optionLists["PaperSize"] = {"A5", "B5", "A4", "A3"};
        Lock("Bin");
        Lock("Finisher");
        Lock("ImageOrder");
    }
    // Marks a feature as one that a solution may not change. The attribute is looked up by feature
    // and keyword together, so the keyword must be spelled exactly as here, colon included.
    void Lock(const char* feature) {
        manager_.featureAttributes[{feature, "*CustomizeFlag:"}] = {"NotChange"};
    }
};

TEST_F(CstLockedTest, ASolutionThatChangesALockedFeatureIsRefused) {
    // Both rules are solvable by themselves. They are refused because each would move a locked
    // feature, Bin in one case and Finisher in the other.
    Load(RuleArray("A", {"R(Duplex.On,SILENTCHANGE,Bin.Tray2)"}) +
         RuleArray("B", {"R(Duplex.Auto,SILENTCHANGE,Finisher.Stapler)"}));
    EXPECT_FALSE(Change("Duplex", "On"));
    EXPECT_TRUE(manager_.setCalls.empty());
    ASSERT_EQ(creator_.log.size(), 1u);
    EXPECT_EQ(creator_.log[0].how, "warning");
    EXPECT_EQ(creator_.log[0].name, "WARNING_113");

    // A locked feature that is an installable option.
    manager_.optionLists["InstallableOptionList"] = {"HardDisk", "Finisher"};
    creator_.log.clear();
    EXPECT_FALSE(Change("Duplex", "Auto"));
    ASSERT_EQ(creator_.log.size(), 1u);
    EXPECT_EQ(creator_.log[0].name, "WARNING_115");
    // Asks the solver directly to see the flags behind the warning: the refusal is to be shown, it
    // concerns an installable option, and there is no replacement to apply.
    CFinalSolutionsInfo final;
    EXPECT_FALSE(handler_->SolveConstraintFor(0, 0, "Duplex", "Auto", final));
    EXPECT_TRUE(final.GetWarn());
    EXPECT_TRUE(final.GetInstallable());
    EXPECT_FALSE(final.GetApplyAnyway());

    // Not customized: the same change goes through.
    manager_.customized = false;
    creator_.log.clear();
    EXPECT_TRUE(Change("Duplex", "On"));
    EXPECT_EQ(manager_.options["Bin"], "Tray2");
    EXPECT_TRUE(creator_.log.empty());
}

TEST_F(CstLockedTest, ARefusedPaperSizeChangeStillSetsAnAllowedPaperSize) {
    manager_.featureAttributes[{"PaperSize", "DefaultOption"}] = {"A4"};
    // A3 needs the locked Bin to move, so it is refused. A5 and B5 are hidden, which leaves A4 and
    // A3 as the sizes the rules allow.
    Load(RuleArray("A", {"R(PaperSize.A3,SILENTCHANGE,Bin.Tray2)"}) +
         RuleArray("B", {"H(PaperSize.LIST(A5,B5),HIDE,NONE)"}));
    // The stored A5 is hidden: the default A4 is applied anyway, and the
    // action says that settings changed.
    EXPECT_TRUE(Change("PaperSize", "A3"));
    EXPECT_EQ(manager_.setCalls,
              (std::vector<std::pair<std::string, std::string>>{{"PaperSize", "A4"}}));
    ASSERT_EQ(creator_.log.size(), 1u);
    EXPECT_EQ(creator_.log[0].name, "WARNING_113");

    // The default not allowed either: the first allowed option of the list.
    manager_.options["PaperSize"] = "A5";
    // The default B5 is hidden as well, so the list is searched in its order A5, B5, A4, A3, and
    // A4 is the first one not hidden.
    manager_.featureAttributes[{"PaperSize", "DefaultOption"}] = {"B5"};
    CFinalSolutionsInfo final;
    // The call fails and still has something to apply. A caller that looked just at the return
    // value would leave the hidden A5 in place.
    EXPECT_FALSE(handler_->SolveConstraintFor(0, 0, "PaperSize", "A3", final));
    EXPECT_TRUE(final.GetApplyAnyway());
    ASSERT_EQ(final.GetSolutionList().size(), 1u);
    EXPECT_EQ(final.GetSolutionList()[0].option, "A4");

    // The stored paper size allowed: nothing is applied.
    manager_.options["PaperSize"] = "A4";
    manager_.setCalls.clear();
    creator_.log.clear();
    EXPECT_FALSE(Change("PaperSize", "A3"));
    EXPECT_TRUE(manager_.setCalls.empty());
    // The warning still appears even though nothing needed replacing, because the requested A3 was
    // refused all the same.
    EXPECT_EQ(creator_.log.size(), 1u);
    // The silent form applies the replacement too.
    manager_.options["PaperSize"] = "B5";
    CWhyCstInfo why;
    std::unique_ptr<CConstraintAction> action(
        handler_->CreateConstraintActionFor("PaperSize", "A3", why));
    // True here means that a setting was applied, not that the request was met: A3 was asked for
    // and A4 was set. Code that needs the outcome has to read the setting back.
    EXPECT_TRUE(action->TrySolve("PaperSize", "A3", &manager_, handler_.get()));
    EXPECT_EQ(manager_.options["PaperSize"], "A4");
}

TEST_F(CstLockedTest, ExceptionsForOrientationAndMultipleUp) {
    Load(RuleArray("A", {"R(Orientation.Landscape,SILENTCHANGE,"
                         "LIST(MarginShiftPosition.Top,Bin.Tray2))"}) +
         RuleArray("B", {"R(MultipleUp.2,SILENTCHANGE,LIST(ImageOrder.Right,Layout.Booklet))"}) +
         RuleArray("C", {"R(MultipleUp.4,SILENTCHANGE,LIST(ImageOrder.Right,Layout.Poster))"}) +
         RuleArray("D", {"R(Layout.Poster,NOTALLOW,NONE)"}));
    // An orientation change that moves the margin shift is not checked.
    EXPECT_TRUE(Change("Orientation", "Landscape"));
    // Bin is locked and was moved all the same, which shows that the exception covers the whole
    // solution and not just the margin shift.
    EXPECT_EQ(manager_.options["Bin"], "Tray2");
    // A multiple-up change without its locked image order, when the rest
    // still holds.
    manager_.setCalls.clear();
    // The solution asks for ImageOrder.Right, which is locked at Left. That entry is dropped, the
    // remaining Layout.Booklet is checked again with ImageOrder kept at Left, and the reduced
    // solution is applied without a warning.
    EXPECT_TRUE(Change("MultipleUp", "2"));
    EXPECT_EQ(manager_.setCalls, (std::vector<std::pair<std::string, std::string>>{
                                     {"Layout", "Booklet"}, {"MultipleUp", "2"}}));
    EXPECT_EQ(manager_.options["ImageOrder"], "Left");
    EXPECT_TRUE(creator_.log.empty());
    // The recheck makes assumptions of its own, so it too has to leave the overlay empty.
    EXPECT_TRUE(handler_->GetCstDMM()->GetOverlay().empty());
}

TEST_F(CstLockedTest, MultipleUpRecheckFailsWhenTheRestDoesNotHold) {
    Load(RuleArray("B", {"R(MultipleUp.2,SILENTCHANGE,LIST(ImageOrder.Right,Layout.Poster))"}) +
         RuleArray("D", {"R(Layout.Poster,DIMOUT,NONE)"}) +
         RuleArray("E", {"R(MultipleUp.4,SILENTCHANGE,LIST(ImageOrder.Right,Layout.Booklet))"}) +
         RuleArray("G", {"R(ImageOrder.Left,SILENTCHANGE,Layout.Poster)"}));
    // MultipleUp.4 asks for ImageOrder.Right and Layout.Booklet. With the locked ImageOrder kept
    // at Left, array G asks for Layout.Poster, which contradicts Booklet, so dropping the locked
    // entry does not help here.
    CFinalSolutionsInfo final;
    // The locked image order keeping its option would change the layout
    // the solution sets otherwise.
    EXPECT_FALSE(handler_->SolveConstraintFor(0, 0, "MultipleUp", "4", final));
    EXPECT_TRUE(final.GetWarn());
    EXPECT_FALSE(Change("MultipleUp", "4"));
    EXPECT_TRUE(handler_->GetCstDMM()->GetOverlay().empty());
}

// ---- states -------------------------------------------------------------------------------

TEST_F(CstEngineTest, FeatureStatesMergeTheForcedOnesAndAreCached) {
    manager_.options = {{"Duplex", "On"}};
    // These rules name a feature without an option, so they describe the state of the whole
    // feature. Cover differs from the rest: its HIDE holds just while Duplex is On, which the
    // cache checks below rely on.
    Load(RuleArray("N", {"R(Binding,DIMOUT,NONE)", "R(Staple,MARKED,NONE)", "R(Punch,CHANGE,NONE)",
                         "R(Fold,SELECTIONCHANGE,NONE)", "R(Tab,HIDE,NONE)"}) +
         RuleArray("F",
                   {"R(Binding,MARKED,NONE)", "R(Staple,DIMOUT,NONE)",
                    "R(Punch,SELECTIONCHANGE,NONE)", "R(Fold,CHANGE,NONE)"},
                   true) +
         RuleArray("C", {"R(Duplex.On,NORMAL,NONE)", "R(Cover,HIDE,NONE)"}));
    CCstFeaturesInfo states;
    EXPECT_EQ(handler_->GetConstrainedFeatures(0, 0, states), S_OK);
    std::string text;
    // The list keeps the order in which the normal rules name the features. A forced state is
    // merged into the existing entry and does not add a second one.
    for (const CstFeatureState& s : states.GetList())
        text += s.feature + "=" + std::to_string(s.state) + " ";
    // Forced 5 over 9 keeps 9, forced 9 over 5 gives 9, forced 3 over 2
    // gives 3 and forced 2 over 3 gives 2.
    EXPECT_EQ(text, "Binding=9 Staple=9 Punch=3 Fold=2 Tab=10 Cover=10 ");

    // The full query above has just reported Cover as hidden, but this call reads the cache, which
    // nothing has filled yet. Callers have to refresh once before they can rely on it.
    EXPECT_EQ(handler_->GetFeatureConstraintState("Cover"), 0);
    handler_->RefreshConstraintState();
    EXPECT_EQ(handler_->GetFeatureConstraintState("Cover"), kCstHide);
    EXPECT_EQ(handler_->GetFeatureConstraintState("Staple"), kCstDimOut);
    EXPECT_EQ(handler_->GetFeatureConstraintState("Nothing"), 0);
    EXPECT_EQ(handler_->GetFeatureConstraintState(nullptr), 0);
    // The cache changes only with a refresh.
    manager_.options["Duplex"] = "Off";
    EXPECT_EQ(handler_->GetFeatureConstraintState("Cover"), kCstHide);
    handler_->RefreshConstraintState();
    EXPECT_EQ(handler_->GetFeatureConstraintState("Cover"), 0);
}

TEST_F(CstEngineTest, OptionStatesOfOneFeature) {
    // Duplex is On so that array N's condition holds, and Staple is Off so that array G's does not
    // until the end of the test.
    manager_.options = {{"Duplex", "On"}, {"PaperSize", "A4"}, {"Staple", "Off"}};
    manager_.optionLists["PaperSize"] = {"A4", "A3", "A5", "B5"};
    Load(RuleArray("N", {"R(PaperSize.LIST(A3,A5),MARKED,NONE,M1)", "R(PaperSize:B5,HIDE,NONE)",
                         "R(Duplex.On,NORMAL,NONE)"}) +
         RuleArray("N2", {"R(PaperSize.B5,SELECTION,NONE,M2)"}) +
         RuleArray("F", {"R(PaperSize.A3,DIMOUT,NONE,M3)"}, true) +
         RuleArray("F2", {"R(PaperSize.A5,CHANGE,NONE)"}, true) +
         RuleArray("G", {"R(Staple.On,NORMAL,NONE)", "R(PaperSize.A4,HIDE,NONE)"}));
    CCstOptionsInfo states;
    EXPECT_EQ(handler_->GetConstrainedOptions(0, 0, "PaperSize", states), S_OK);
    std::string text;
    for (const CstOptionState& s : states.GetList())
        text += s.option + "=" + std::to_string(s.state) + ":" + s.message + " ";
    // Trigger-only and NORMAL rules report nothing; array G's condition does
    // not hold. Forced DIMOUT wins over MARKED; forced CHANGE replaces the
    // MARKED state of A5 (both below NOTALLOW).
    EXPECT_EQ(text, "A3=9:M3 A5=2: B5=4:M2 ");
    // A5 has a state of 2, a change that can be made, so it remains selectable. A3 is dimmed and
    // is not. Letter is in neither the rules nor the option list, and an option without a state
    // counts as selectable.
    EXPECT_TRUE(handler_->IsOptionSelectable(0, 0, "PaperSize", "A5"));
    EXPECT_FALSE(handler_->IsOptionSelectable(0, 0, "PaperSize", "A3"));
    EXPECT_TRUE(handler_->IsOptionSelectable(0, 0, "PaperSize", "Letter"));
    // Turning Staple on makes array G's condition hold and hides A4 straight away. Option states
    // are worked out on each call and need no refresh, unlike the cached feature states.
    manager_.options["Staple"] = "On";
    EXPECT_FALSE(handler_->IsOptionSelectable(0, 0, "PaperSize", "A4"));
}

TEST_F(CstEngineTest, MacrosEvaluatedForTheHandlersCallers) {
    manager_.options = {{"Duplex", "On"}};
    Load("*ConstraintMacro: CM_Sizes\n{\n    *Return: LIST(A4,A3)\n}\n");
    CstOptionSet options;
    EXPECT_TRUE(handler_->EvaluateMacro("@CM_Sizes", "PaperSize", options));
    EXPECT_EQ(options, (CstOptionSet{"A4", "A3"}));
    EXPECT_FALSE(handler_->EvaluateMacro("@CM_Missing", "PaperSize", options));
    EXPECT_FALSE(handler_->EvaluateMacro("LIST(A4)", "PaperSize", options));
    EXPECT_FALSE(handler_->EvaluateMacro(nullptr, "PaperSize", options));
    // The three failed calls before this were given the filled set and left its two options in
    // place, so a caller has to check the return value and not whether the set is empty.
    EXPECT_EQ(options.size(), 2u);
}

// ---- the override base --------------------------------------------------------------------

class RecordingOverride : public CCstHandler_Override {
  public:
    using CCstHandler_Override::CCstHandler_Override;
    // Notes each check that comes in through the override before passing it on, so a test can tell
    // whether a call went through the wrapper or straight to the inner handler.
    LONG CheckConstraint(DWORD c1, DWORD c2, const char* feature, const char* option,
                         CWhyCstInfo& why, bool clear) override {
        checks.push_back(std::string(feature) + (clear ? "/clear" : ""));
        // The qualified name calls the base version directly; an unqualified call would reach this
        // override again and never end.
        return CCstHandler_Override::CheckConstraint(c1, c2, feature, option, why, clear);
    }
    std::vector<std::string> checks;
};

TEST_F(CstEngineTest, TheOverrideForwardsToItsInnerHandler) {
    manager_.options = {{"Duplex", "Off"}, {"Bin", "Tray1"}, {"Binding", "Left"}};
    Load(RuleArray("A", {"R(Duplex.On,SILENTCHANGE,Bin.Tray2)"}) +
         RuleArray("B", {"B(Binding,HIDE,NONE)"}) +
         "*ConstraintMacro: CM_X\n{\n    *Return: A4\n}\n");
    // The wrapper owns neither object, so the handler and the manager must both outlive it.
    RecordingOverride wrapper(handler_.get(), &manager_);
    EXPECT_EQ(wrapper.GetInnerHandler(), handler_.get());
    EXPECT_EQ(wrapper.GetCstDMM(), handler_->GetCstDMM());
    EXPECT_FALSE(wrapper.CanResolveAutomatically(kCstHide));
    EXPECT_TRUE(wrapper.CanResolveAutomatically(kCstShow));
    CCstFeaturesInfo features;
    wrapper.GetConstrainedFeatures(0, 0, features);
    ASSERT_EQ(features.GetList().size(), 1u);
    wrapper.RefreshConstraintState();
    EXPECT_EQ(wrapper.GetFeatureConstraintState("Binding"), kCstHide);
    CstOptionSet options;
    EXPECT_TRUE(wrapper.EvaluateMacro("@CM_X", "PaperSize", options));

    // The action is made through the override's own check.
    CWhyCstInfo why;
    std::unique_ptr<CConstraintAction> action(
        wrapper.CreateConstraintActionFor("Duplex", "On", why));
    // Exactly one check, with the clear flag set. Had the wrapper handed the making of the action
    // to the inner handler, this list would be empty and a derived handler's own check would be
    // bypassed.
    EXPECT_EQ(wrapper.checks, (std::vector<std::string>{"Duplex/clear"}));
    EXPECT_EQ(action->GetKind(), kCstSilentChange);
    // The action solves through the handler it is given, here the wrapper, so a derived handler's
    // replacement of the resolution would take effect at this point.
    EXPECT_TRUE(action->Execute("Duplex", "On", &manager_, why, &wrapper, &creator_));
    EXPECT_EQ(manager_.options["Bin"], "Tray2");
    CWhyCstInfo all;
    wrapper.CheckAllConstraints(0, 0, "Duplex", "Off", all);
    EXPECT_EQ(all.GetResult(), kCstNormal);
    // Execute has set both features, so they are put back to give the resolution below something
    // to change.
    manager_.options["Duplex"] = "Off";
    manager_.options["Bin"] = "Tray1";
    CFinalSolutionsInfo final;
    EXPECT_TRUE(wrapper.ResolveConstraints(0, 0, "Duplex", "On", final));
    EXPECT_TRUE(final.Contains("Bin", "Tray2"));
}

TEST(CstHandlerFactory, NeedsADescriptionAndAManager) {
    qztest::FakeDeviceModelMgr manager;
    EXPECT_EQ(CreateCstHandler(nullptr, &manager), nullptr);
    // Constructing without a description is allowed; it is Initialize that reports the missing
    // manager. The calls below pin how such a handler without a view behaves.
    CCstHandler handler(nullptr);
    EXPECT_FALSE(handler.Initialize(nullptr));
    // Without a view nothing is found and nothing resolves.
    EXPECT_EQ(handler.GetCstDMM(), nullptr);
    CWhyCstInfo why;
    // TRUE says no more than that the call was carried out. The verdict is in the explanation,
    // which stays at 0 because there are no rules to fire.
    EXPECT_EQ(handler.CheckConstraint(0, 0, "A", "B", why, true), TRUE);
    EXPECT_EQ(why.GetResult(), 0);
    CFinalSolutionsInfo final;
    EXPECT_FALSE(handler.ResolveConstraints(0, 0, "A", "B", final));
}

}  // namespace
}  // namespace Qzpf
