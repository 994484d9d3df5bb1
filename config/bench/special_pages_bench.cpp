// Leaving the special-pages tab with a full list (two covers, 250 inserts and
// 250 exceptions): the rule-flag pass that runs then, against the same pass
// over an empty list, and the summary of the full list written and loaded
// back, as each accepted change stores it.
#include <benchmark/benchmark.h>

#include "config/specialpages/sp_list.h"
#include "config/specialpages/sp_rules.h"
#include "config/specialpages/sp_shared.h"
#include "config/specialpages/testing/sp_test_data.h"

namespace {

// A model with every flag and a few macro lists, as a finishing device has.
void Describe(qztest::SPDataMgr& data) {
    for (const char* flag : Qzpf::SPRuleFlagNames()) data.options[flag] = "False";
    data.macros["@CM_PaperSize_Fixed_CanSelectWhen_LEF_Staple2"] = {"A4", "Letter", "B5"};
    data.macros["@CM_PaperType_CanSelectWhen_Punch"] = {"Plain", "Recycled", "Thick"};
    data.macros["@CM_PaperSize_Small"] = {"A5", "B5"};
}

void Fill(Qzpf::CSP_ListViewDisplayInfo& list) {
    list.Append(qztest::Front());
    for (int i = 1; i <= 250; ++i) list.Append(qztest::Insert(2 * i));
    for (int i = 1; i <= 250; ++i)
        list.Append(
            qztest::Exception(600 + 2 * i, 600 + 2 * i, qztest::Paper("A3", "Blue", "Thick")));
    list.Append(qztest::Back());
}

void RulePass(benchmark::State& state, bool full) {
    qztest::SPDataMgr data;
    Describe(data);
    if (full) Fill(*Qzpf::GetSheetSPList(&data));
    for (auto _ : state) {
        Qzpf::CSPConstraintRules rules;
        rules.BuildMacroTable(&data).Evaluate();
        data.setCalls.clear();
        data.macroCalls.clear();
        data.tried.clear();
    }
    Qzpf::ReleaseSheetSpecialPages(&data);
}

void BM_RulePassEmptyList(benchmark::State& state) {
    RulePass(state, false);
}
BENCHMARK(BM_RulePassEmptyList);

void BM_RulePassFullList(benchmark::State& state) {
    RulePass(state, true);
}
BENCHMARK(BM_RulePassFullList);

void BM_FullSummaryWrittenAndLoaded(benchmark::State& state) {
    qztest::SPDataMgr data;
    Qzpf::CSP_ListViewDisplayInfo list;
    Fill(list);
    for (auto _ : state) {
        DWORD length = 0;
        const BYTE* value = list.BuildSummary(length);
        Qzpf::CSP_ListViewDisplayInfo loaded;
        benchmark::DoNotOptimize(loaded.SetSummary(&data, {value, length}));
    }
}
BENCHMARK(BM_FullSummaryWrittenAndLoaded);

}  // namespace
