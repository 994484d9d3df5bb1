// The constraint result holders: duplicate conflicts, the larger state kept,
// the merge rule that lets NOTALLOW and above win, solutions replaced per
// feature; and the base action and macro evaluation.
#include "framework/constraints/cst_info.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "framework/constraints/cst_actions.h"
#include "framework/constraints/cst_handler.h"
#include "framework/constraints/cst_macro.h"
#include "framework/constraints/cst_macro_seams.h"
#include "framework/model/testing/fake_device_model_mgr.h"

namespace {

using namespace Qzpf;

TEST(CstInfo, ExplanationKeepsOneConflictPerFeature) {
    CWhyCstInfo why;
    why.AddConflict("Duplex", "DuplexLongEdge", kCstNotAllow);
    why.AddConflict("Duplex", "DuplexShortEdge", kCstChange);
    why.AddConflict("PaperSize", "A5", kCstChange);
    why.AddSolution("Duplex", "None", kCstChange);
    why.AddSolution("Duplex", "None", kCstChange);
    why.AddSwitchFeature("PaperSize", "A5", kCstMarked);
    why.SetResult(kCstNotAllow);
    why.SetMessageName("MSG_4003");
    ASSERT_EQ(why.GetConflictList().size(), 2u);
    EXPECT_EQ(why.GetConflictList()[0].option, "DuplexLongEdge");
    EXPECT_EQ(why.GetConflictList()[0].kind, kCstNotAllow);
    EXPECT_EQ(why.GetSolutions().size(), 2u);  // solutions are appended as given
    EXPECT_EQ(why.GetSwitchFeatures().size(), 1u);

    why.Clear();
    EXPECT_EQ(why.GetResult(), 0);
    EXPECT_TRUE(why.GetMessageName().empty());
    EXPECT_TRUE(why.GetConflictList().empty());
    EXPECT_TRUE(why.GetSolutions().empty());
    EXPECT_TRUE(why.GetSwitchFeatures().empty());
}

TEST(CstInfo, FeatureStatesKeepTheLargerAndMergeByTheNotAllowRule) {
    CCstFeaturesInfo held;
    held.Add("A", kCstDimOut);
    held.Add("A", kCstMarked);  // the larger state stays
    held.Add("B", kCstMarked);
    held.Add("C", kCstHide);
    held.Add("D", kCstChange);
    ASSERT_EQ(held.GetList().size(), 4u);
    EXPECT_EQ(held.GetList()[0].state, kCstDimOut);

    CCstFeaturesInfo other;
    other.Add("A", kCstMarked);    // up to MARKED never replaces NOTALLOW and above
    other.Add("B", kCstNormal);    // up to MARKED replaces up to MARKED, even a larger one
    other.Add("C", kCstNotAllow);  // NOTALLOW and above always win
    other.Add("D", kCstHide);
    other.Add("E", kCstSelection);  // new entries are appended in order
    other.Add("F", kCstShow);
    held.Merge(other);

    const std::vector<std::pair<std::string, LONG>> expected = {
        {"A", kCstDimOut}, {"B", kCstNormal},    {"C", kCstNotAllow},
        {"D", kCstHide},   {"E", kCstSelection}, {"F", kCstShow}};
    ASSERT_EQ(held.GetList().size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(held.GetList()[i].feature, expected[i].first) << i;
        EXPECT_EQ(held.GetList()[i].state, expected[i].second) << i;
    }
    held.Clear();
    EXPECT_TRUE(held.GetList().empty());
}

TEST(CstInfo, OptionStatesReplaceOnlyByALargerStateAndMergeWithTheirMessages) {
    CCstOptionsInfo held;
    held.Add("A5", kCstMarked, "first");
    held.Add("A5", kCstMarked, "same state");  // not strictly larger: kept
    EXPECT_EQ(held.GetList()[0].message, "first");
    held.Add("A5", kCstNotAllow, "larger");
    held.Add("B5", kCstHide, "hidden");
    ASSERT_EQ(held.GetList().size(), 2u);
    EXPECT_EQ(held.GetList()[0].state, kCstNotAllow);
    EXPECT_EQ(held.GetList()[0].message, "larger");

    CCstOptionsInfo other;
    other.Add("A5", kCstChange, "small");   // kept out by NOTALLOW
    other.Add("B5", kCstDimOut, "dimmed");  // NOTALLOW and above win, even a smaller one
    other.Add("A3", kCstMarked, "new");
    held.Merge(other);
    ASSERT_EQ(held.GetList().size(), 3u);
    EXPECT_EQ(held.GetList()[0].message, "larger");
    EXPECT_EQ(held.GetList()[1].state, kCstDimOut);
    EXPECT_EQ(held.GetList()[1].message, "dimmed");
    EXPECT_EQ(held.GetList()[2].option, "A3");
}

TEST(CstInfo, SolutionsReplaceTheOptionOfAFeature) {
    CFinalSolutionsInfo final;
    final.SetSolution("Duplex", "None");
    final.SetSolution("PaperSize", "A4");
    final.SetSolution("Duplex", "DuplexLongEdge");
    ASSERT_EQ(final.GetSolutionList().size(), 2u);
    EXPECT_TRUE(final.Contains("Duplex", "DuplexLongEdge"));
    EXPECT_FALSE(final.Contains("Duplex", "None"));
    EXPECT_FALSE(final.Contains("PaperSize", "DuplexLongEdge"));
    EXPECT_FALSE(final.GetWarn() || final.GetInstallable() || final.GetApplyAnyway());
    final.SetWarn(true);
    final.SetInstallable(true);
    final.SetApplyAnyway(true);
    EXPECT_TRUE(final.GetWarn() && final.GetInstallable() && final.GetApplyAnyway());
    final.Clear();
    EXPECT_TRUE(final.GetSolutionList().empty());
}

// A list left behind hands its storage to the next list the engine fills;
// whatever was held before, moved or copied, keeps its own entries.
TEST(CstInfo, ListsTakingLeftStorageKeepTheirOwnEntries) {
    const std::string longName(40, 'L');
    struct Case {
        const char* label;
        std::vector<std::pair<std::string, std::string>> left;  // the list given up first
        std::vector<std::pair<std::string, std::string>> filled;
    };
    const std::vector<Case> cases = {
        {"nothing left", {}, {{"Duplex", "On"}}},
        {"one left", {{"Staple", "Off"}}, {{"Duplex", "On"}}},
        {"long texts left", {{longName, longName}}, {{"Duplex", longName}}},
        {"more filled than left", {{"A", "1"}}, {{"B", "2"}, {"C", "3"}, {longName, "4"}}},
        {"eight left",
         std::vector<std::pair<std::string, std::string>>(8, {"A", "1"}),
         {{"B", "2"}}},
        {"nine left",
         std::vector<std::pair<std::string, std::string>>(9, {"A", "1"}),
         {{"B", "2"}}},
    };
    using Entries = std::vector<std::pair<std::string, std::string>>;
    auto fill = [](CFinalSolutionsInfo& list, const Entries& entries) {
        CFinalSolutionsInfo::TakeSpareStorage(list.GetSolutionList());
        for (const auto& [f, o] : entries) list.SetSolution(f, o);
    };
    auto texts = [](CFinalSolutionsInfo& list) {
        std::vector<std::string> out;
        for (const auto& s : list.GetSolutionList()) out.push_back(s.feature + "=" + s.option);
        return out;
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        CFinalSolutionsInfo fresh;
        for (const auto& [f, o] : c.filled) fresh.SetSolution(f, o);
        const std::vector<std::string> expected = texts(fresh);

        std::vector<CstSolution> movedOut;
        CFinalSolutionsInfo copied;
        {
            auto left = std::make_unique<CFinalSolutionsInfo>();
            for (const auto& [f, o] : c.left) left->SetSolution(f, o);
            left.reset();
            CFinalSolutionsInfo first;
            fill(first, c.filled);
            EXPECT_EQ(texts(first), expected);
            copied = first;
            // Another list made while the first holds the storage.
            CFinalSolutionsInfo second;
            fill(second, c.filled);
            EXPECT_EQ(texts(second), expected);
            movedOut = std::move(first.GetSolutionList());
        }
        // Both holders are gone and a third list took the storage again.
        CFinalSolutionsInfo third;
        fill(third, Entries{{"Other", "x"}});
        std::vector<std::string> moved;
        for (const auto& s : movedOut) moved.push_back(s.feature + "=" + s.option);
        EXPECT_EQ(moved, expected);
        EXPECT_EQ(texts(copied), expected);
        EXPECT_EQ(texts(third), std::vector<std::string>{"Other=x"});
    }
}

// On another thread lists hand their storage on as on the first; lists
// that outlive the thread's spare storage (made before it, so destroyed
// after it at the thread's end) free their own, and a list filled then
// takes nothing.
TEST(CstInfo, ListsOfAThreadThatEndsKeepAndFreeTheirOwn) {
    std::vector<std::string> seen;
    std::string atEnd;
    struct FilledAtTheEnd {
        std::string* out;
        ~FilledAtTheEnd() {
            CFinalSolutionsInfo list;
            CFinalSolutionsInfo::TakeSpareStorage(list.GetSolutionList());
            list.SetOnlySolution("End", "1");
            for (const auto& s : list.GetSolutionList()) *out += s.feature + "=" + s.option;
        }
    };
    std::thread([&seen, &atEnd] {
        thread_local FilledAtTheEnd end{&atEnd};
        thread_local CFinalSolutionsInfo late;
        late.SetSolution("Late", "1");
        {
            CFinalSolutionsInfo left;
            left.SetSolution("Left", "x");
        }
        CFinalSolutionsInfo only;
        only.SetOnlySolution("Duplex", "On");
        CFinalSolutionsInfo next;
        CFinalSolutionsInfo::TakeSpareStorage(next.GetSolutionList());
        next.SetSolution("B", "2");
        for (CFinalSolutionsInfo* list : {&late, &only, &next})
            for (const auto& s : list->GetSolutionList())
                seen.push_back(s.feature + "=" + s.option);
    }).join();
    EXPECT_EQ(seen, (std::vector<std::string>{"Late=1", "Duplex=On", "B=2"}));
    EXPECT_EQ(atEnd, "End=1");
}

// Only an empty list without storage takes the storage left behind: a list
// that holds entries, or storage of its own, keeps what it has, and the next
// empty list starts empty.
TEST(CstInfo, AListWithEntriesOrStorageKeepsItsOwn) {
    struct Case {
        const char* label;
        std::vector<std::pair<std::string, std::string>> held;  // before it asks
        bool cleared;                                           // emptied, its storage kept
    };
    const Case cases[] = {
        {"one entry", {{"Duplex", "On"}}, false},
        {"three entries", {{"A", "1"}, {"B", "2"}, {"C", "3"}}, false},
        {"emptied", {{"A", "1"}}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        // A small list left behind.
        {
            CFinalSolutionsInfo left;
            left.SetSolution("Left", "x");
        }
        CFinalSolutionsInfo list;
        for (const auto& [f, o] : c.held) list.SetSolution(f, o);
        if (c.cleared) list.Clear();
        CFinalSolutionsInfo::TakeSpareStorage(list.GetSolutionList());
        std::vector<std::string> texts;
        for (const auto& s : list.GetSolutionList()) texts.push_back(s.feature + "=" + s.option);
        std::vector<std::string> expected;
        if (!c.cleared)
            for (const auto& [f, o] : c.held) expected.push_back(f + "=" + o);
        EXPECT_EQ(texts, expected);
        list.SetSolution("Added", "y");
        EXPECT_TRUE(list.Contains("Added", "y"));
        // The next empty list starts empty, whatever storage it takes.
        CFinalSolutionsInfo next;
        CFinalSolutionsInfo::TakeSpareStorage(next.GetSolutionList());
        EXPECT_TRUE(next.GetSolutionList().empty());
    }
}

TEST(CstAction, AppliesChangesThroughTheTargetInOrder) {
    qztest::FakeDeviceModelMgr target;
    target.refusedFeatures = {"Locked"};
    CConstraintAction_Normal action(kCstNormal);
    CWhyCstInfo why;
    EXPECT_TRUE(action.Execute("Duplex", "None", &target, why, nullptr, nullptr));
    EXPECT_FALSE(action.TrySolve("Locked", "On", &target, nullptr));
    EXPECT_FALSE(action.TrySolve("Duplex", nullptr, &target, nullptr));
    EXPECT_FALSE(action.TrySolve("Duplex", "None", nullptr, nullptr));

    target.setCalls.clear();
    const std::vector<CstSolution> list = {{"A", "1"}, {"Locked", "2"}, {"B", "3"}};
    // Every record is set, a refused one included, and the answer is true.
    EXPECT_TRUE(action.ApplySolutions(&target, list));
    const std::vector<std::pair<std::string, std::string>> calls = {
        {"A", "1"}, {"Locked", "2"}, {"B", "3"}};
    EXPECT_EQ(target.setCalls, calls);
    EXPECT_EQ(action.GetKind(), kCstNormal);
}

TEST(CstMacro, MissingMacrosAndTheTestEvaluator) {
    qztest::FakeDeviceModelMgr manager;
    CstOptionSet options;
    // Without a description or an engine no macro is known.
    EXPECT_FALSE(EvaluateCstMacro(nullptr, &manager, "@CM_PaperSize", "", options));
    EXPECT_FALSE(EvaluateCstMacro(nullptr, &manager, nullptr, "", options));
    auto previous = seams::SetMacroEvaluator(
        [](const char* expression, const char* feature, CstOptionSet& out) {
            if (std::string(expression) != "@CM_PaperSize") return false;
            out.push_back(std::string("A4:") + feature);
            return true;
        });
    EXPECT_TRUE(EvaluateCstMacro(nullptr, &manager, "@CM_PaperSize", nullptr, options));
    EXPECT_FALSE(EvaluateCstMacro(nullptr, &manager, "@Other", "", options));
    EXPECT_EQ(options, CstOptionSet{"A4:"});
    seams::SetMacroEvaluator(previous);
    EXPECT_FALSE(EvaluateCstMacro(nullptr, &manager, "@CM_PaperSize", "", options));
}

}  // namespace
