// Loading the sample package's description three ways, side by side: from
// the text (parse and build the image), from a built image file among the
// description files (".dqdb", merged through the parser and built again), and
// from the cache file (".dqdc", one read and a validation); and the whole
// lookup a new process makes for a printer (file set, signature, then the
// cache file, or without one the text with the pre-configuration, the image
// build and the cache written), both ways.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "framework/description/binary_description.h"
#include "framework/description/dqd_singleton.h"
#include "framework/description/dqd_tree.h"
#include "platform/kernel/fileapi.h"
#include "platform/kernel/machine.h"
#include "platform/spooler/store_seams.h"
#include "platform/spooler/winspool.h"

namespace {

namespace fs = std::filesystem;

const fs::path kPackage = fs::path(QZ_SOURCE_DIR) / "samples" / "qzsample";

std::vector<std::u16string> TextFiles() {
    std::vector<std::u16string> files;
    for (const char* name : {"qzsample.dqd", "qzsample.dqdt", "qzsample.dqds"})
        files.push_back((kPackage / name).u16string());
    return files;
}

void BuildFromText(Qzpf::BinaryDescription& image) {
    const auto files = TextFiles();
    Qzpf::CDqdTree tree(files[0]);
    for (size_t i = 1; i < files.size(); ++i) tree.Load(files[i]);
    if (!image.BuildFromTree(tree)) throw std::runtime_error(image.LastError());
}

// A scratch folder with the built image and the cache file, and a machine
// with the sample package installed.
struct Fixture {
    Fixture() {
        Qzpf::RegisterBinaryDescriptionLoader();
        folder = fs::temp_directory_path() / ("qz-load-bench-" + std::to_string(::getpid()));
        fs::create_directories(folder);
        Qzpf::BinaryDescription image;
        BuildFromText(image);
        imagePath = (folder / "sample.dqdb").u16string();
        cachePath = (folder / "sample.dqdc").u16string();
        image.SaveToFile(imagePath.c_str());
        image.SaveCache(cachePath.c_str(), 0x1234u);

        qz::SetMachineRoot(folder / "machine");
        qz::InstallDriverPackage(kPackage, u"Bench");
        std::u16string name = u"Bench";
        OpenPrinterW(name.data(), &printer, nullptr);
        Qzpf::CDQDSingleton warm;  // writes the printer's cache file
        warm.GetDescription(printer);
    }
    ~Fixture() {
        if (printer) ClosePrinter(printer);
        std::error_code ec;
        fs::remove_all(folder, ec);
    }
    fs::path folder;
    std::u16string imagePath;
    std::u16string cachePath;
    HANDLE printer = nullptr;
};

Fixture& Shared() {
    static Fixture fixture;
    return fixture;
}

void BM_LoadFromText(benchmark::State& state) {
    for (auto _ : state) {
        Qzpf::BinaryDescription image;
        BuildFromText(image);
        benchmark::DoNotOptimize(image.RecordCount());
    }
}
BENCHMARK(BM_LoadFromText)->Unit(benchmark::kMicrosecond);

void BM_LoadFromImageFile(benchmark::State& state) {
    Fixture& f = Shared();
    for (auto _ : state) {
        Qzpf::CDqdTree tree(f.imagePath);
        Qzpf::BinaryDescription image;
        image.BuildFromTree(tree);
        benchmark::DoNotOptimize(image.RecordCount());
    }
}
BENCHMARK(BM_LoadFromImageFile)->Unit(benchmark::kMicrosecond);

void BM_LoadFromCacheFile(benchmark::State& state) {
    Fixture& f = Shared();
    for (auto _ : state) {
        Qzpf::BinaryDescription image;
        if (!image.LoadFromFile(f.cachePath.c_str())) state.SkipWithError("cache not loaded");
        benchmark::DoNotOptimize(image.RecordCount());
    }
}
BENCHMARK(BM_LoadFromCacheFile)->Unit(benchmark::kMicrosecond);

// What a new process pays: file set, signature, cache read, query object.
// The spooler's kept records are dropped first, as a new process has none.
void BM_PrinterDescriptionFromCache(benchmark::State& state) {
    Fixture& f = Shared();
    for (auto _ : state) {
        state.PauseTiming();
        qz::spool::ForgetCachedPrinterData();
        state.ResumeTiming();
        Qzpf::CDQDSingleton cache;
        benchmark::DoNotOptimize(cache.GetDescription(f.printer));
        if (cache.TextBuildCount() != 0) state.SkipWithError("cache not used");
    }
}
BENCHMARK(BM_PrinterDescriptionFromCache)->Unit(benchmark::kMicrosecond);

// The same lookup when the printer has no cache file: its removal before each
// lookup is not timed.
void BM_PrinterDescriptionFromText(benchmark::State& state) {
    Fixture& f = Shared();
    std::u16string cachePath;
    {
        Qzpf::CDQDSingleton probe;
        probe.GetDescription(f.printer);
        Qzpf::CDQDSingleton::LoadReport report;
        probe.GetLoadReport(f.printer, report);
        cachePath = report.cachePath;
    }
    for (auto _ : state) {
        state.PauseTiming();
        DeleteFileW(cachePath.c_str());
        qz::spool::ForgetCachedPrinterData();
        state.ResumeTiming();
        Qzpf::CDQDSingleton cache;
        benchmark::DoNotOptimize(cache.GetDescription(f.printer));
        if (cache.TextBuildCount() != 1) state.SkipWithError("not built from the text");
    }
}
BENCHMARK(BM_PrinterDescriptionFromText)->Unit(benchmark::kMicrosecond);

}  // namespace

namespace {

// A request for a description already loaded: the printer's file set is read
// from the spooler to find it.
void BM_GetLoadedDescription(benchmark::State& state) {
    Fixture& f = Shared();
    Qzpf::CDQDSingleton cache;
    cache.GetDescription(f.printer);
    for (auto _ : state) benchmark::DoNotOptimize(cache.GetDescription(f.printer));
}
BENCHMARK(BM_GetLoadedDescription)->Unit(benchmark::kMicrosecond);

}  // namespace
