// One settings change resolved by the constraint engine, side by side with
// libcups's cupsResolveConflicts on the same rules (generated_descriptions.h:
// a rule pair is a trigger that changes another feature plus the condition on
// that feature; in the PPD a cupsUIConstraints line with its cupsUIResolver).
// Sizes: 50 features with 20 rule pairs, 500 with 200, 500 with 2,000.
//
// Our side three ways: BM_Resolve_Qz through the numbered entry
// (CCstIndexedResolver: feature and option numbers the dialogs hold, the
// settings copy in step with the manager), BM_Resolve_QzByName through the
// same resolver given the names, and BM_Resolve_QzHandler through the named
// entry of the handler (ResolveConstraints, reading the settings from the
// manager and answering strings).
//
// The change is Feature0=Opt1. In the conflicting row Feature1 is Opt2, so the
// first pair fires and both answer {Feature0=Opt1, Feature1=Opt0}; in the
// other row Feature1 is Opt0 and both answer {Feature0=Opt1}. The answers are
// compared before timing. Every other setting is at its default (Opt0): the
// device model manager's map on our side, the PPD's marked defaults for
// libcups. libcups gets the current options as a new option list each time,
// because cupsResolveConflicts replaces the list it is given.
#include <benchmark/benchmark.h>
#include <cups/cups.h>
#include <cups/ppd.h>

#include <algorithm>
#include <array>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "framework/bench/bench_engine.h"
#include "framework/bench/generated_descriptions.h"
#include "framework/constraints/cst_indexed.h"

// libcups marks its PPD functions deprecated in favour of the IPP calls.
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"

namespace {

constexpr std::array<qzbench::DescriptionShape, 3> kShapes{{
    {50, 10, 20, false},
    {500, 10, 200, false},
    {500, 10, 2000, false},
}};

using Settings = std::map<std::string, std::string>;

// What the change should come to: the requested setting and, when Feature1
// conflicts, Feature1 back to Opt0.
Settings Expected(bool conflict) {
    Settings s{{"Feature0", "Opt1"}};
    if (conflict) s["Feature1"] = "Opt0";
    return s;
}

struct QzEngine : qzbench::BenchEngine {
    explicit QzEngine(const qzbench::DescriptionShape& shape)
        : qzbench::BenchEngine(qzbench::DescriptionText(shape), FeatureNames(shape), shape.options),
          resolver(*handler),
          feature0(resolver.Feature("Feature0")),
          opt1(resolver.Option("Opt1")) {}
    static std::vector<std::string> FeatureNames(const qzbench::DescriptionShape& shape) {
        std::vector<std::string> names;
        for (int f = 0; f < shape.features; ++f) names.push_back(qzbench::FeatureName(f));
        return names;
    }
    Qzpf::CCstIndexedResolver resolver;
    // The numbers a dialog holds for its control and the chosen option.
    Qzpf::CCstIndexedResolver::Id feature0, opt1;
    std::vector<Qzpf::CCstIndexedResolver::Change> changes;
};

QzEngine& QzFor(int shape) {
    static std::array<std::unique_ptr<QzEngine>, kShapes.size()> engines;
    auto& slot = engines[static_cast<size_t>(shape)];
    if (!slot) slot = std::make_unique<QzEngine>(kShapes[static_cast<size_t>(shape)]);
    return *slot;
}

struct CupsPpd {
    explicit CupsPpd(const qzbench::DescriptionShape& shape) : files(shape, "resolve") {
        ppd = ppdOpenFile(files.Ppd().c_str());
        if (!ppd) throw std::runtime_error("libcups refused the PPD");
        ppdMarkDefaults(ppd);
    }
    ~CupsPpd() { ppdClose(ppd); }
    qzbench::DescriptionFiles files;
    ppd_file_t* ppd = nullptr;
};

CupsPpd& CupsFor(int shape) {
    static std::array<std::unique_ptr<CupsPpd>, kShapes.size()> ppds;
    auto& slot = ppds[static_cast<size_t>(shape)];
    if (!slot) slot = std::make_unique<CupsPpd>(kShapes[static_cast<size_t>(shape)]);
    return *slot;
}

void Label(benchmark::State& state) {
    const auto& shape = kShapes[static_cast<size_t>(state.range(0))];
    state.SetLabel(std::to_string(shape.features) + " features, " +
                   std::to_string(shape.rulePairs) + " rule pairs, " +
                   (state.range(1) ? "conflicting" : "no conflict"));
}

void ApplyShapes(benchmark::internal::Benchmark* b) {
    for (size_t i = 0; i < kShapes.size(); ++i)
        for (int conflict : {1, 0}) b->Args({static_cast<int64_t>(i), conflict});
}

// The three ways of our side.
enum class Entry { kNumbers, kNames, kHandler };

bool ResolveQz(QzEngine& e, Entry entry, Settings* answer) {
    if (entry == Entry::kHandler) {
        Qzpf::CFinalSolutionsInfo final;
        if (!e.handler->ResolveConstraints(0, 0, "Feature0", "Opt1", final)) return false;
        if (answer)
            for (const auto& s : final.GetSolutionList()) (*answer)[s.feature] = s.option;
        benchmark::DoNotOptimize(final);
        return true;
    }
    const bool resolved = entry == Entry::kNumbers
                              ? e.resolver.Resolve(e.feature0, e.opt1, e.changes)
                              : e.resolver.Resolve("Feature0", "Opt1", e.changes);
    if (answer)
        for (const auto& c : e.changes)
            (*answer)[e.resolver.FeatureName(c.feature)] = e.resolver.OptionName(c.option);
    benchmark::DoNotOptimize(e.changes.data());
    return resolved;
}

void ResolveQzRows(benchmark::State& state, Entry entry) {
    QzEngine& e = QzFor(static_cast<int>(state.range(0)));
    const bool conflict = state.range(1) != 0;
    e.manager.options["Feature1"] = conflict ? "Opt2" : "Opt0";
    e.resolver.ReadSettings();
    Settings answer;
    if (!ResolveQz(e, entry, &answer) || answer != Expected(conflict)) {
        state.SkipWithError("not the expected answer");
        return;
    }
    for (auto _ : state) ResolveQz(e, entry, nullptr);
    e.manager.options["Feature1"] = "Opt0";
    e.resolver.ReadSettings();
    Label(state);
}

void BM_Resolve_Qz(benchmark::State& state) {
    ResolveQzRows(state, Entry::kNumbers);
}
BENCHMARK(BM_Resolve_Qz)->Apply(ApplyShapes);

void BM_Resolve_QzByName(benchmark::State& state) {
    ResolveQzRows(state, Entry::kNames);
}
BENCHMARK(BM_Resolve_QzByName)->Apply(ApplyShapes);

void BM_Resolve_QzHandler(benchmark::State& state) {
    ResolveQzRows(state, Entry::kHandler);
}
BENCHMARK(BM_Resolve_QzHandler)->Apply(ApplyShapes);

bool ResolveCups(CupsPpd& c, bool conflict, Settings* answer) {
    cups_option_t* options = nullptr;
    int count = conflict ? cupsAddOption("Feature1", "Opt2", 0, &options) : 0;
    const bool resolved = cupsResolveConflicts(c.ppd, "Feature0", "Opt1", &count, &options) != 0;
    if (answer)
        for (int i = 0; i < count; ++i) (*answer)[options[i].name] = options[i].value;
    cupsFreeOptions(count, options);
    return resolved;
}

void BM_Resolve_Libcups(benchmark::State& state) {
    CupsPpd& c = CupsFor(static_cast<int>(state.range(0)));
    const bool conflict = state.range(1) != 0;
    Settings answer;
    if (!ResolveCups(c, conflict, &answer) || answer != Expected(conflict)) {
        state.SkipWithError("not the expected answer");
        return;
    }
    for (auto _ : state) ResolveCups(c, conflict, nullptr);
    Label(state);
}
BENCHMARK(BM_Resolve_Libcups)->Apply(ApplyShapes);

}  // namespace
