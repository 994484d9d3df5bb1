// One settings change resolved by the constraint engine, side by side with
// libcups's cupsResolveConflicts on the same rules (generated_descriptions.h:
// a rule pair is a trigger that changes another feature plus the condition on
// that feature; in the PPD a cupsUIConstraints line with its cupsUIResolver).
// Sizes: 50 features with 20 rule pairs, 500 with 200, 500 with 2,000.
//
// Our side two ways: BM_Resolve_Qz through the handler's ResolveConstraints,
// the entry the dialogs call (the product's path: the rules compiled into
// tables, the settings read from the manager, the answer in strings), and
// BM_Resolve_QzByNames through its solving by names alone (the path for
// changes that reach a rule the tables do not hold; not taken for these
// rules).
//
// The change is Feature0=Opt1. In the conflicting row Feature1 is Opt2, so the
// first pair fires and both answer {Feature0=Opt1, Feature1=Opt0}; in the
// other row Feature1 is Opt0 and both answer {Feature0=Opt1}. The answers are
// compared before timing. Every other setting is at its default (Opt0): the
// device model manager's map on our side, the PPD's marked defaults for
// libcups. libcups gets the current options as a new option list each time,
// because cupsResolveConflicts replaces the list it is given.
//
// Memory rows run once each, in a child process of their own: what is held
// after the description is read and one conflicting change is resolved, as
// the growth of the resident set (held_KiB) and of the C library heap's
// bytes in use (heap_KiB: exact, where the resident set moves by whole pages
// and with the heap's layout), freed memory given back first (the heap's and
// the parse trees' spare blocks); the heap's growth of each step is a
// counter of its own.
// Our side: the description (its file parsed, the image built), the handler
// with its rules and compiled tables; the device model manager that holds the
// settings is made before (the map) or in between, not measured (the
// product's manager, which needs the description). libcups: the PPD read, its
// defaults marked, and the constraint cache its first resolution leaves in
// the ppd_file_t.
#include <benchmark/benchmark.h>
#include <cups/cups.h>
#include <cups/ppd.h>
#include <malloc.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "framework/bench/bench_engine.h"
#include "framework/bench/generated_descriptions.h"
#include "framework/description/dqd_arena.h"
#include "platform/base/text.h"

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
        : qzbench::BenchEngine(qzbench::DescriptionText(shape), FeatureNames(shape),
                               shape.options) {}
    static std::vector<std::string> FeatureNames(const qzbench::DescriptionShape& shape) {
        std::vector<std::string> names;
        for (int f = 0; f < shape.features; ++f) names.push_back(qzbench::FeatureName(f));
        return names;
    }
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

// The two ways of our side.
enum class Entry { kNamed, kByNames };

bool ResolveQz(QzEngine& e, Entry entry, Settings* answer) {
    Qzpf::CFinalSolutionsInfo final;
    const bool resolved = entry == Entry::kNamed
                              ? e.handler->ResolveConstraints(0, 0, "Feature0", "Opt1", final)
                              : e.handler->ResolveByNames(0, 0, "Feature0", "Opt1", final);
    if (answer)
        for (const auto& s : final.GetSolutionList()) (*answer)[s.feature] = s.option;
    benchmark::DoNotOptimize(final);
    return resolved;
}

void ResolveQzRows(benchmark::State& state, Entry entry) {
    QzEngine& e = QzFor(static_cast<int>(state.range(0)));
    const bool conflict = state.range(1) != 0;
    e.manager.options["Feature1"] = conflict ? "Opt2" : "Opt0";
    Settings answer;
    if (!ResolveQz(e, entry, &answer) || answer != Expected(conflict)) {
        state.SkipWithError("not the expected answer");
        return;
    }
    for (auto _ : state) ResolveQz(e, entry, nullptr);
    e.manager.options["Feature1"] = "Opt0";
    Label(state);
}

void BM_Resolve_Qz(benchmark::State& state) {
    ResolveQzRows(state, Entry::kNamed);
}
BENCHMARK(BM_Resolve_Qz)->Apply(ApplyShapes);

void BM_Resolve_QzByNames(benchmark::State& state) {
    ResolveQzRows(state, Entry::kByNames);
}
BENCHMARK(BM_Resolve_QzByNames)->Apply(ApplyShapes);

// Our side over the product's device model manager (the settings read from
// the PostScript core's DEVMODE and the plug-in model, as in the dialogs).
struct QzProduct {
    explicit QzProduct(const qzbench::DescriptionShape& shape)
        : files(shape, "resolve-product"), engine(qzbench::DescriptionText(shape), files.Ppd()) {}
    qzbench::DescriptionFiles files;
    qzbench::ProductEngine engine;
};

QzProduct& ProductFor(int shape) {
    static std::array<std::unique_ptr<QzProduct>, kShapes.size()> engines;
    auto& slot = engines[static_cast<size_t>(shape)];
    if (!slot) slot = std::make_unique<QzProduct>(kShapes[static_cast<size_t>(shape)]);
    return *slot;
}

bool ResolveProduct(QzProduct& p, Settings* answer) {
    Qzpf::CFinalSolutionsInfo final;
    const bool resolved = p.engine.handler->ResolveConstraints(0, 0, "Feature0", "Opt1", final);
    if (answer)
        for (const auto& s : final.GetSolutionList()) (*answer)[s.feature] = s.option;
    benchmark::DoNotOptimize(final);
    return resolved;
}

void BM_Resolve_QzProductManager(benchmark::State& state) {
    QzProduct& p = ProductFor(static_cast<int>(state.range(0)));
    const bool conflict = state.range(1) != 0;
    if (p.engine.manager->SetOption("Feature1", conflict ? "Opt2" : "Opt0") != S_OK) {
        state.SkipWithError("the setting cannot be made");
        return;
    }
    Settings answer;
    if (!ResolveProduct(p, &answer) || answer != Expected(conflict)) {
        state.SkipWithError("not the expected answer");
        return;
    }
    for (auto _ : state) ResolveProduct(p, nullptr);
    Label(state);
}
BENCHMARK(BM_Resolve_QzProductManager)->Apply(ApplyShapes);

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

// ---------------------------------------------------------------- memory

// Memory freed but kept for reuse is given back before each reading: the C
// library's free heap memory and the description arenas' spare blocks.
void GiveBackFreed() {
    Qzpf::DqdArena::ReleaseSpareBlocks();
    malloc_trim(0);
}

long ResidentKiB() {
    long pages = 0, resident = 0;
    FILE* f = std::fopen("/proc/self/statm", "r");
    if (!f) return 0;
    if (std::fscanf(f, "%ld %ld", &pages, &resident) != 2) resident = 0;
    std::fclose(f);
    return resident * (sysconf(_SC_PAGESIZE) / 1024);
}

// The bytes the C library's heap has handed out and not had back (both
// sides allocate through it).
long HeapBytes() {
    const struct mallinfo2 info = mallinfo2();
    return static_cast<long>(info.uordblks + info.hblkhd);
}

// What a load holds: the growth of the resident set and of the heap's bytes
// in use over the spans it measures, and the heap's growth of each of its
// steps (up to kSteps, named by the row).
class Meter {
  public:
    static constexpr int kSteps = 3;
    struct Held {
        long answered = 0;
        long residentKiB = 0;
        long heapBytes = 0;
        std::array<long, kSteps> steps{};
    };

    // Starts (or goes on with) the measured span.
    void Resume() {
        GiveBackFreed();
        resident_ = ResidentKiB();
        heap_ = mark_ = HeapBytes();
    }
    // Ends the span: what is made until the next Resume is not counted.
    void Pause() {
        GiveBackFreed();
        held_.residentKiB += ResidentKiB() - resident_;
        const long heap = HeapBytes();
        held_.heapBytes += heap - heap_;
        AddStep(heap);
    }
    // Ends the step `index` (the heap's growth since the last step or Resume).
    void Step(int index) {
        GiveBackFreed();
        step_ = index;
        AddStep(HeapBytes());
    }
    Held Result(bool answered) const {
        Held held = held_;
        held.answered = answered ? 1 : 0;
        return held;
    }

  private:
    void AddStep(long heap) {
        held_.steps[static_cast<size_t>(step_)] += heap - mark_;
        mark_ = heap;
    }
    Held held_;
    long resident_ = 0;
    long heap_ = 0;
    long mark_ = 0;
    int step_ = 0;
};

// Runs `load` in a child that reports what the kept result holds; a first
// run, freed again, warms the allocator and libraries up. `load(meter, keep)`
// calls meter.Resume() where the measure begins and meter.Pause() where it
// ends; meter.Step(i) ends its step i, whose heap growth becomes the counter
// steps[i] ("<name>_KiB").
template <class Load>
void MemoryInChild(benchmark::State& state, const std::array<const char*, Meter::kSteps>& steps,
                   Load load) {
    int fds[2];
    if (pipe(fds) != 0) {
        state.SkipWithError("pipe");
        return;
    }
    Meter::Held answer;
    for (auto _ : state) {
        const pid_t child = fork();
        if (child == 0) {
            close(fds[0]);
            Meter warm;
            load(warm, false);
            Meter meter;
            const bool answered = load(meter, true);
            const Meter::Held result = meter.Result(answered);
            if (write(fds[1], &result, sizeof result) != sizeof result) _exit(1);
            _exit(0);
        }
        if (read(fds[0], &answer, sizeof answer) != sizeof answer) answer = Meter::Held{};
        int status = 0;
        waitpid(child, &status, 0);
    }
    close(fds[0]);
    close(fds[1]);
    if (!answer.answered) state.SkipWithError("not the expected answer");
    state.counters["held_KiB"] = static_cast<double>(answer.residentKiB);
    state.counters["heap_KiB"] = static_cast<double>(answer.heapBytes) / 1024;
    for (size_t i = 0; i < steps.size(); ++i)
        if (steps[i] != nullptr)
            state.counters[std::string(steps[i]) + "_KiB"] =
                static_cast<double>(answer.steps[i]) / 1024;
}

void ApplyMemoryShapes(benchmark::internal::Benchmark* b) {
    for (size_t i = 0; i < kShapes.size(); ++i) b->Args({static_cast<int64_t>(i), 1});
}

// Our side's steps: the description (its file read and parsed, the image
// built, the parse tree gone), the handler with its rules loaded, and the first change
// resolved (the compiled tables and the solver's state).
constexpr std::array<const char*, Meter::kSteps> kQzSteps{"description", "rules", "tables"};

// The description read from its file (parsed, the image built, the parse
// tree gone), as libcups reads the PPD's; null when it does not build.
std::unique_ptr<Qzpf::CDeviceDescription_PlugIn_bin> DescriptionFromFile(
    const std::u16string& path) {
    auto image = std::make_unique<Qzpf::BinaryDescription>();
    {
        const Qzpf::CDqdTree tree(path);
        if (!image->BuildFromTree(tree)) return nullptr;
    }
    return std::make_unique<Qzpf::CDeviceDescription_PlugIn_bin>(std::move(image));
}

// The handler made over `manager` and one conflicting change resolved; the
// answer is whether it came out as expected.
bool HandlerResolves(Meter& meter, Qzpf::CDeviceDescription_PlugIn_bin* description,
                     Qzpf::IDeviceModelMgr* manager, std::unique_ptr<Qzpf::CCstHandler>& handler) {
    handler = Qzpf::CreateCstHandler(description, manager);
    if (!handler) return false;
    meter.Step(1);
    Settings answer;
    {
        Qzpf::CFinalSolutionsInfo final;
        if (!handler->ResolveConstraints(0, 0, "Feature0", "Opt1", final)) return false;
        for (const auto& s : final.GetSolutionList()) answer[s.feature] = s.option;
    }
    meter.Step(2);
    return answer == Expected(true);
}

void BM_ResolveMemory_Qz(benchmark::State& state) {
    const auto& shape = kShapes[static_cast<size_t>(state.range(0))];
    const qzbench::DescriptionFiles files(shape, "resolve-memory-map");
    const std::u16string path = qz::ToUtf16(files.Dqd());
    // Made before the measure begins.
    qztest::FakeDeviceModelMgr manager;
    for (const std::string& name : QzEngine::FeatureNames(shape)) {
        manager.options[name] = "Opt0";
        for (int o = 0; o < shape.options; ++o)
            manager.optionLists[name].push_back("Opt" + std::to_string(o));
    }
    manager.options["Feature1"] = "Opt2";
    MemoryInChild(state, kQzSteps, [&](Meter& meter, bool keep) {
        meter.Resume();
        auto description = DescriptionFromFile(path);
        if (!description) return false;
        meter.Step(0);
        std::unique_ptr<Qzpf::CCstHandler> handler;
        const bool answered = HandlerResolves(meter, description.get(), &manager, handler);
        meter.Pause();
        if (keep) {
            // Kept until the child ends.
            benchmark::DoNotOptimize(handler.release());
            benchmark::DoNotOptimize(description.release());
        }
        return answered;
    });
    Label(state);
}
BENCHMARK(BM_ResolveMemory_Qz)->Apply(ApplyMemoryShapes)->Iterations(1);

// The same over the product's device model manager (the PostScript core over
// the equal PPD, its default DEVMODE, the plug-in description): the manager
// needs the description, so it is made after it, outside the measure.
void BM_ResolveMemory_QzProductManager(benchmark::State& state) {
    const auto& shape = kShapes[static_cast<size_t>(state.range(0))];
    const qzbench::DescriptionFiles files(shape, "resolve-memory-product");
    const std::u16string path = qz::ToUtf16(files.Dqd());
    const std::u16string ppd(files.Ppd().begin(), files.Ppd().end());
    MemoryInChild(state, kQzSteps, [&](Meter& meter, bool keep) {
        meter.Resume();
        auto description = DescriptionFromFile(path);
        if (!description) return false;
        meter.Step(0);
        meter.Pause();
        IPrintCoreHelperPS* core = nullptr;
        std::string why;
        if (qz::pscript::CreatePostScriptCoreHelperFromFile(ppd, &core, &why) != S_OK) return false;
        std::vector<BYTE> devmode = qz::pscript::BuildDefaultDevMode(core, u"Bench");
        auto manager = std::make_unique<Qzpf::CDeviceModelMgr>();
        manager->SetCoreHelperPS(core);
        manager->SetPublicDevmode(reinterpret_cast<DEVMODEW*>(devmode.data()));
        manager->SetPlugInDescription(description.get());
        bool answered =
            SUCCEEDED(manager->Initialize(1)) && manager->SetOption("Feature1", "Opt2") == S_OK;
        meter.Resume();
        std::unique_ptr<Qzpf::CCstHandler> handler;
        answered = answered && HandlerResolves(meter, description.get(), manager.get(), handler);
        meter.Pause();
        if (keep) {
            // Kept until the child ends.
            benchmark::DoNotOptimize(handler.release());
            benchmark::DoNotOptimize(manager.release());
            benchmark::DoNotOptimize(description.release());
            return answered;
        }
        handler.reset();
        manager.reset();
        core->Release();
        return answered;
    });
    Label(state);
}
BENCHMARK(BM_ResolveMemory_QzProductManager)->Apply(ApplyMemoryShapes)->Iterations(1);

// libcups's steps: the PPD read; its defaults marked (ppdMarkDefaults counts
// the conflicts, which builds the constraint cache kept in the ppd_file_t);
// the first change resolved.
constexpr std::array<const char*, Meter::kSteps> kCupsSteps{"ppd", "marked", "resolve"};

void BM_ResolveMemory_Libcups(benchmark::State& state) {
    const auto& shape = kShapes[static_cast<size_t>(state.range(0))];
    const qzbench::DescriptionFiles files(shape, "resolve-memory");
    MemoryInChild(state, kCupsSteps, [&](Meter& meter, bool keep) {
        meter.Resume();
        ppd_file_t* ppd = ppdOpenFile(files.Ppd().c_str());
        if (!ppd) return false;
        meter.Step(0);
        ppdMarkDefaults(ppd);
        meter.Step(1);
        Settings answer;
        bool resolved = false;
        {
            cups_option_t* options = nullptr;
            int count = cupsAddOption("Feature1", "Opt2", 0, &options);
            resolved = cupsResolveConflicts(ppd, "Feature0", "Opt1", &count, &options) != 0;
            for (int i = 0; i < count; ++i) answer[options[i].name] = options[i].value;
            cupsFreeOptions(count, options);
        }
        meter.Step(2);
        meter.Pause();
        if (!keep) ppdClose(ppd);
        benchmark::DoNotOptimize(ppd);  // kept until the child ends
        return resolved && answer == Expected(true);
    });
    Label(state);
}
BENCHMARK(BM_ResolveMemory_Libcups)->Apply(ApplyMemoryShapes)->Iterations(1);

}  // namespace
