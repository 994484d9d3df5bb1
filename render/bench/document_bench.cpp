// A 200-page document printed through the Unidrv core stand-in and the render
// plug-in into a spooler job, once as it is and once with 10 collated copies
// (the pages stored once and replayed per copy), side by side with a plain
// WritePrinter loop writing the bytes of the 10-copy job into a job of its
// own: the floor the replayed copies are measured against.
#include <benchmark/benchmark.h>
#include <dlfcn.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "platform/kernel/machine.h"
#include "platform/modules/module.h"
#include "platform/spooler/winspool.h"
#include "platform/unidrv/unidrv_core.h"

namespace {

constexpr int kPages = 200;
constexpr char16_t kPrinter[] = u"QZ Sample 5500";

// A machine with the sample printer and the built plug-in, made once.
bool MachineReady() {
    static const bool ready = [] {
        // Mapped once for the life of the process, as the print system keeps it.
        if (!::dlopen(QZ_RENDER_LIBRARY, RTLD_NOW | RTLD_LOCAL) ||
            !::dlopen(QZ_SAMPLE_RX_LIBRARY, RTLD_NOW | RTLD_LOCAL))
            return false;
        const std::filesystem::path root = std::filesystem::temp_directory_path() /
                                           ("qz_document_bench_" + std::to_string(::getpid()));
        std::filesystem::remove_all(root);
        qz::SetMachineRoot(root);
        std::atexit([] {
            std::error_code ec;
            std::filesystem::remove_all(std::filesystem::temp_directory_path() /
                                            ("qz_document_bench_" + std::to_string(::getpid())),
                                        ec);
        });
        qz::InstallDriverPackage(std::filesystem::path(QZ_SOURCE_DIR) / "samples" / "qzsample");
        const std::filesystem::path folder = qz::NativePath(qz::kDriverFolder);
        std::filesystem::create_directories(folder);
        std::filesystem::create_symlink(QZ_RENDER_LIBRARY, folder / "qzrender.so");
        std::filesystem::create_symlink(QZ_SAMPLE_RX_LIBRARY, folder / "qzrxzd.so");
        return true;
    }();
    return ready;
}

qz::unidrv::Document TestDocument() {
    qz::unidrv::Document d;
    d.name = u"bench";
    for (int i = 0; i < kPages; ++i)
        d.pages.push_back({{qz::unidrv::DocumentOp::Fill, RECTL{100, 100, 900, 400}, {}},
                           {qz::unidrv::DocumentOp::Text, RECTL{100, 500, 900, 560}, u"Page"}});
    return d;
}

// A core with a device context enabled for `copies` collated copies.
struct Printer {
    qz::unidrv::UnidrvCore core;
    qz::unidrv::CoreDevice device;
    bool ready = false;
    explicit Printer(short copies) {
        if (!MachineReady() || core.Open(kPrinter) != S_OK || core.LoadPlugin() != S_OK ||
            core.EnableDriver() != S_OK || core.BuildDevmode(device.devmode) != S_OK)
            return;
        device.Devmode()->dmCopies = copies;
        device.Devmode()->dmCollate = DMCOLLATE_TRUE;
        device.Devmode()->dmFields |= DM_COPIES | DM_COLLATE;
        ready = core.EnablePDEV(device) == S_OK;
    }
    ~Printer() {
        if (ready) core.DisablePDEV(device);
    }
    // Prints the document; the job's bytes, its file removed afterwards.
    size_t Print(const qz::unidrv::Document& document, std::vector<BYTE>* keep = nullptr) {
        qz::unidrv::PrintRun run;
        core.PrintDocument(device, document, &run);
        const std::filesystem::path file = qz::JobDataPath(run.jobId);
        const size_t bytes = std::filesystem::exists(file) ? std::filesystem::file_size(file) : 0;
        if (keep) *keep = qz::ReadJobData(run.jobId);
        std::filesystem::remove(file);
        return bytes;
    }
};

void PrintCopies(benchmark::State& state) {
    Printer printer(static_cast<short>(state.range(0)));
    if (!printer.ready) {
        state.SkipWithError("the sample printer cannot be set up");
        return;
    }
    const qz::unidrv::Document document = TestDocument();
    size_t bytes = 0;
    for (auto _ : state) {
        bytes = printer.Print(document);
        if (bytes == 0) state.SkipWithError("the job is empty");
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes));
    state.counters["job bytes"] = static_cast<double>(bytes);
}
BENCHMARK(PrintCopies)->Arg(1)->Arg(10)->Unit(benchmark::kMillisecond);

// The 10-copy job's bytes written with WritePrinter in the library's pieces.
void PlainWritePrinter(benchmark::State& state) {
    std::vector<BYTE> bytes;
    {
        Printer printer(10);
        if (!printer.ready || printer.Print(TestDocument(), &bytes) == 0) {
            state.SkipWithError("the sample printer cannot be set up");
            return;
        }
    }
    std::u16string name = kPrinter, raw = u"RAW", doc = u"plain";
    HANDLE printer = nullptr;
    if (!OpenPrinterW(name.data(), &printer, nullptr)) {
        state.SkipWithError("the printer cannot be opened");
        return;
    }
    constexpr size_t kPiece = 1 << 16;
    for (auto _ : state) {
        DOC_INFO_1W info{doc.data(), nullptr, raw.data()};
        const DWORD job = StartDocPrinterW(printer, 1, reinterpret_cast<LPBYTE>(&info));
        StartPagePrinter(printer);
        for (size_t at = 0; at < bytes.size(); at += kPiece) {
            DWORD written = 0;
            const DWORD n = static_cast<DWORD>(std::min(kPiece, bytes.size() - at));
            WritePrinter(printer, bytes.data() + at, n, &written);
        }
        EndPagePrinter(printer);
        EndDocPrinter(printer);
        std::filesystem::remove(qz::JobDataPath(job));
    }
    ClosePrinter(printer);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes.size()));
    state.counters["job bytes"] = static_cast<double>(bytes.size());
}
BENCHMARK(PlainWritePrinter)->Unit(benchmark::kMillisecond);

}  // namespace
