// The constraint engine on a generated description of 500 features and 2,000
// rules (400 arrays of five: one trigger, two conditions that hold, a
// trigger-only rule and a MARKED rule; every eighth array forced): one
// settings change resolved (a chain of four dependent changes), a change that
// fires nothing, a check, and the option states of one feature. The settings
// come from a map-backed device model manager. Then many rules on one feature:
// the time of one change should grow with their number, no faster.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <unordered_map>
#include <vector>

#include "framework/bench/bench_engine.h"

namespace {

constexpr int kFeatures = 500;
constexpr int kOptions = 10;
constexpr int kArrays = 400;

std::string F(int i) {
    return "F" + std::to_string(i % kFeatures);
}

std::string Trigger(int j) {
    // Chains of four: F0=Opt1 -> F1=Opt2 -> F2=Opt1 -> F3=Opt3, which ends.
    switch (j % 4) {
        case 0:
            return F(j) + ".Opt1,SILENTCHANGE,LIST(" + F(j + 1) + ".Opt2," + F(j + 2) + ".Opt0)";
        case 1:
            return F(j) + ".Opt2,CHANGE," + F(j + 1) + ".Opt1";
        case 2:
            return F(j) + ".Opt1,SILENTCHANGE," + F(j + 1) + ".Opt3";
        default:
            return F(j) + ".Opt3,SELECTION,NONE";
    }
}

std::string GeneratedDescription() {
    std::string text = "*% Generated description\r\n*ModelID: 0x07B3\r\n";
    for (int f = 0; f < kFeatures; ++f) {
        text += "*Feature: " + F(f) + "\r\n{\r\n    *DefaultOption: Opt0\r\n";
        for (int o = 0; o < kOptions; ++o)
            text += "    *Option: Opt" + std::to_string(o) +
                    "\r\n    {\r\n        *Value: " + std::to_string(o) + "\r\n    }\r\n";
        text += "}\r\n";
    }
    for (int j = 0; j < kArrays; ++j) {
        text += (j % 8 == 7 ? "*ForcedConstraintsArray: A" : "*ConstraintsArray: A") +
                std::to_string(j) + "\r\n{\r\n";
        text += "    *Constraint: T( " + Trigger(j) + " , MSG_" + std::to_string(j) + " )\r\n";
        text += "    *Constraint: C1( " + F(j + 100) + ".LIST(Opt0,Opt4) , NORMAL , NONE )\r\n";
        text += "    *Constraint: C2( " + F(j + 200) + ".!Opt9 , NORMAL , NONE )\r\n";
        text += "    *Constraint: C3( " + F(j + 300) + ":Opt5 , NORMAL , NONE )\r\n";
        text += "    *Constraint: M( " + F(j + 350) + ".LIST(Opt0,Opt6) , MARKED , NONE )\r\n";
        text += "}\r\n";
    }
    return text;
}

struct Engine : qzbench::BenchEngine {
    Engine() : qzbench::BenchEngine(GeneratedDescription(), FeatureNames(), kOptions) {}
    static std::vector<std::string> FeatureNames() {
        std::vector<std::string> names;
        for (int f = 0; f < kFeatures; ++f) names.push_back(F(f));
        return names;
    }
};

Engine& Shared() {
    static Engine engine;
    return engine;
}

void BM_ResolveChangeWithChain(benchmark::State& state) {
    Engine& e = Shared();
    size_t solutions = 0;
    for (auto _ : state) {
        Qzpf::CFinalSolutionsInfo final;
        if (!e.handler->ResolveConstraints(0, 0, "F0", "Opt1", final))
            state.SkipWithError("not resolved");
        solutions = final.GetSolutionList().size();
        benchmark::DoNotOptimize(final);
    }
    state.counters["solutions"] = static_cast<double>(solutions);
}
BENCHMARK(BM_ResolveChangeWithChain);

void BM_ResolveChangeThatFiresNothing(benchmark::State& state) {
    Engine& e = Shared();
    for (auto _ : state) {
        Qzpf::CFinalSolutionsInfo final;
        e.handler->ResolveConstraints(0, 0, "F450", "Opt5", final);
        benchmark::DoNotOptimize(final);
    }
}
BENCHMARK(BM_ResolveChangeThatFiresNothing);

void BM_CheckConstraint(benchmark::State& state) {
    Engine& e = Shared();
    for (auto _ : state) {
        Qzpf::CWhyCstInfo why;
        e.handler->CheckConstraint(0, 0, "F0", "Opt1", why, true);
        benchmark::DoNotOptimize(why);
    }
}
BENCHMARK(BM_CheckConstraint);

void BM_OptionStatesOfOneFeature(benchmark::State& state) {
    Engine& e = Shared();
    for (auto _ : state) {
        Qzpf::CCstOptionsInfo options;
        e.handler->GetConstrainedOptions(0, 0, "F351", options);
        benchmark::DoNotOptimize(options);
    }
}
BENCHMARK(BM_OptionStatesOfOneFeature);

void BM_RefreshFeatureStates(benchmark::State& state) {
    Engine& e = Shared();
    for (auto _ : state) e.handler->RefreshConstraintState();
}
BENCHMARK(BM_RefreshFeatureStates);

// N arrays on the feature "Main", the k-th a rule pair with the feature Gk:
// choosing Main=Opt1 while Gk is Opt2 sets Gk to Opt0. Every Gk is Opt0 but
// the last one, so the change examines N pairs and fires one. The settings
// are read from a hash table of names, as the device model manager keeps its
// features (the map of the other rows would add a search that grows with N).
struct HashedManager : qztest::FakeDeviceModelMgr {
    HRESULT GetOption(const std::string& feature, std::string& option) override {
        auto it = hashed.find(feature);
        if (it == hashed.end()) {
            option.clear();
            return E_FAIL;
        }
        option = it->second;
        return S_OK;
    }
    std::unordered_map<std::string, std::string> hashed;
};

// The same settings in a table by the feature's number ("G<k>"; "Main"
// after them): every read costs the same whatever the number of features,
// which shows the engine's own growth. The hash table's reads above slow down
// as its table outgrows the processor's caches.
struct NumberedManager : qztest::FakeDeviceModelMgr {
    HRESULT GetOption(const std::string& feature, std::string& option) override {
        size_t k = numbered.size() - 1;  // "Main"
        if (feature.size() > 1 && feature[0] == 'G') {
            k = 0;
            for (size_t i = 1; i < feature.size(); ++i)
                k = k * 10 + static_cast<size_t>(feature[i] - '0');
        } else if (feature != "Main") {
            k = numbered.size();
        }
        if (k >= numbered.size()) {
            option.clear();
            return E_FAIL;
        }
        option = numbered[k];
        return S_OK;
    }
    std::vector<std::string> numbered;
};

template <class Manager>
struct ManyRules {
    explicit ManyRules(int rules) {
        description = qzbench::GeneratedDescription(Text(rules));
        for (int k = 0; k < rules; ++k)
            Set(manager, "G" + std::to_string(k), k + 1 == rules ? "Opt2" : "Opt0");
        Set(manager, "Main", "Opt0");
        handler = Qzpf::CreateCstHandler(description.get(), &manager);
        if (!handler) throw std::runtime_error("no handler");
    }
    static void Set(HashedManager& m, const std::string& feature, const char* option) {
        m.options[feature] = m.hashed[feature] = option;
    }
    static void Set(NumberedManager& m, const std::string& feature, const char* option) {
        m.options[feature] = option;
        m.numbered.push_back(option);
    }
    static std::string Text(int rules) {
        std::string text = "*% Generated description\r\n*ModelID: 0x07B3\r\n";
        for (int k = 0; k < rules; ++k) {
            const std::string g = "G" + std::to_string(k);
            text += "*ConstraintsArray: P" + std::to_string(k) + "\r\n{\r\n";
            text += "    *Constraint: T( Main.Opt1 , SILENTCHANGE , " + g + ".Opt0 , MSG )\r\n";
            text += "    *Constraint: C( " + g + ".Opt2 , NORMAL , NONE )\r\n}\r\n";
        }
        return text;
    }
    std::unique_ptr<Qzpf::CDeviceDescription_PlugIn_bin> description;
    Manager manager;
    std::unique_ptr<Qzpf::CCstHandler> handler;
};

template <class Manager>
void ResolveManyRules(benchmark::State& state) {
    const int rules = static_cast<int>(state.range(0));
    ManyRules<Manager> e(rules);
    // The first change compiles the rules: made before the timing.
    {
        Qzpf::CFinalSolutionsInfo first;
        e.handler->ResolveConstraints(0, 0, "Main", "Opt1", first);
    }
    size_t solutions = 0;
    for (auto _ : state) {
        Qzpf::CFinalSolutionsInfo final;
        if (!e.handler->ResolveConstraints(0, 0, "Main", "Opt1", final))
            state.SkipWithError("not resolved");
        solutions = final.GetSolutionList().size();
        benchmark::DoNotOptimize(final);
    }
    if (solutions != 2) state.SkipWithError("not the expected answer");
    state.SetComplexityN(rules);
}
void BM_ResolveManyRulesOnOneFeature(benchmark::State& state) {
    ResolveManyRules<HashedManager>(state);
}
BENCHMARK(BM_ResolveManyRulesOnOneFeature)->Arg(2000)->Arg(8000)->Arg(16000)->Complexity();

// The same with settings read at a constant cost: the engine's own growth.
void BM_ResolveManyRulesOnOneFeatureNumberedSettings(benchmark::State& state) {
    ResolveManyRules<NumberedManager>(state);
}
BENCHMARK(BM_ResolveManyRulesOnOneFeatureNumberedSettings)
    ->Arg(2000)
    ->Arg(8000)
    ->Arg(16000)
    ->Complexity();

}  // namespace
