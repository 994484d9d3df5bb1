// A settings session on the sample printer: what the configuration plug-in
// pays to set one up (core helper, DEVMODE, device model manager with its
// models and features, layout handler, data manager, the stored settings),
// a read of every feature through the data manager, and one change resolved
// against every constraint rule of the sample package.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "framework/description/binary_description.h"
#include "framework/description/dqd_singleton.h"
#include "framework/model/testing/settings_session.h"
#include "platform/kernel/machine.h"
#include "platform/spooler/winspool.h"

namespace {

namespace fs = std::filesystem;

struct Printer {
    Printer() {
        Qzpf::RegisterBinaryDescriptionLoader();
        folder = fs::temp_directory_path() / ("qz-session-bench-" + std::to_string(::getpid()));
        qz::SetMachineRoot(folder / "machine");
        qz::InstallDriverPackage(fs::path(QZ_SOURCE_DIR) / "samples" / "qzsample", u"Bench");
        std::u16string name = u"Bench";
        OpenPrinterW(name.data(), &handle, nullptr);
        description = Qzpf::CDQDSingleton::GetInstance()->GetDescription(handle);
    }
    ~Printer() {
        if (handle) ClosePrinter(handle);
        std::error_code ec;
        fs::remove_all(folder, ec);
    }
    fs::path folder;
    HANDLE handle = nullptr;
    Qzpf::CDeviceDescription_PlugIn* description = nullptr;
};

Printer& Shared() {
    static Printer printer;
    return printer;
}

qztest::SessionCore Core(const benchmark::State& state) {
    return state.range(0) == 0 ? qztest::SessionCore::Unidrv : qztest::SessionCore::PostScript;
}

void BM_SessionSetUp(benchmark::State& state) {
    Printer& p = Shared();
    for (auto _ : state) {
        qztest::SettingsSession session;
        if (!session.Open(p.handle, p.description, Core(state)))
            state.SkipWithError("the session cannot be set up");
        benchmark::DoNotOptimize(&session);
    }
}
BENCHMARK(BM_SessionSetUp)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

void BM_ReadEveryFeature(benchmark::State& state) {
    Printer& p = Shared();
    qztest::SettingsSession session;
    if (!session.Open(p.handle, p.description, Core(state))) {
        state.SkipWithError("the session cannot be set up");
        return;
    }
    std::vector<std::string> names;
    session.Data().GetFeatureNames(names);
    std::string option;
    for (auto _ : state) {
        for (const std::string& feature : names) {
            benchmark::DoNotOptimize(session.Data().GetOption(feature, option));
        }
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(names.size()));
}
BENCHMARK(BM_ReadEveryFeature)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

// One change resolved against all of the package's rules (normal and forced,
// with the macro that limits 2-sided paper sizes): stapling, which moves the
// output to the finisher tray. The settings themselves stay as they are.
void BM_ResolveSampleChange(benchmark::State& state) {
    Printer& p = Shared();
    qztest::SettingsSession session;
    if (!session.Open(p.handle, p.description, Core(state)) || !session.Constraints()) {
        state.SkipWithError("the session cannot be set up");
        return;
    }
    Qzpf::CCstHandler& rules = *session.Constraints();
    for (auto _ : state) {
        Qzpf::CFinalSolutionsInfo solutions;
        if (!rules.ResolveConstraints(0, 0, "StapleInMenu", "Staple1", solutions) ||
            solutions.GetSolutionList().size() != 2) {
            state.SkipWithError("the change did not resolve as the rules say");
            return;
        }
        benchmark::DoNotOptimize(solutions);
    }
}
BENCHMARK(BM_ResolveSampleChange)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

}  // namespace
