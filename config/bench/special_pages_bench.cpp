// Leaving the special-pages tab with a full list (two covers, 250 inserts and
// 250 exceptions): the rule-flag pass that runs then, against the same pass
// over an empty list, over a model of the benchmark's own and over the sample
// printer's settings (its description's macros and flags, the settings
// written through its constraint engine), and the summary of the full list
// written and loaded back, as each accepted change stores it.
#include <benchmark/benchmark.h>

#include "config/bench/sample_printer.h"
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

// `exceptionPaper`: the exceptions' paper (the inserts and covers keep the
// makers' own).
void Fill(Qzpf::CSP_ListViewDisplayInfo& list,
          const Qzpf::SPPaper& exceptionPaper = qztest::Paper("A3", "Blue", "Thick")) {
    list.Append(qztest::Front());
    for (int i = 1; i <= 250; ++i) list.Append(qztest::Insert(2 * i));
    for (int i = 1; i <= 250; ++i)
        list.Append(qztest::Exception(600 + 2 * i, 600 + 2 * i, exceptionPaper));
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

// The sample printer's settings, as the sheet's tab has them.
Qzpf::CDataMgr& SampleSettings() {
    static qzbench::SamplePrinter printer("special-pages");
    static const bool opened =
        printer.session.Open(printer.handle, printer.description, qztest::SessionCore::Unidrv);
    (void)opened;
    return printer.session.Data();
}

void SampleRulePass(benchmark::State& state, bool full) {
    Qzpf::CDataMgr& data = SampleSettings();
    if (!data.GetDeviceModelMgr()) {
        state.SkipWithError("the sample printer's settings cannot be opened");
        return;
    }
    if (full) Fill(*Qzpf::GetSheetSPList(&data), qztest::Paper("Letter", "Blue", "Coated"));
    for (auto _ : state) {
        Qzpf::CSPConstraintRules rules;
        rules.BuildMacroTable(&data).Evaluate();
    }
    Qzpf::ReleaseSheetSpecialPages(&data);
}

void BM_SampleRulePassEmptyList(benchmark::State& state) {
    SampleRulePass(state, false);
}
BENCHMARK(BM_SampleRulePassEmptyList);

void BM_SampleRulePassFullList(benchmark::State& state) {
    SampleRulePass(state, true);
}
BENCHMARK(BM_SampleRulePassFullList);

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
