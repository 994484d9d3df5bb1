// Costs of the spooler and resource calls the driver makes many times: a
// printer-data read (served from the cached copy after a stat of its file),
// a string load, reading a resource script of a few thousand strings, and a
// document's start and end after many printed jobs.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "platform/kernel/machine.h"
#include "platform/kernel/persist.h"
#include "platform/modules/resource.h"
#include "platform/modules/resource_script.h"
#include "platform/spooler/winspool.h"

namespace {

namespace fs = std::filesystem;

// A machine with one installed printer and a resource module, made once.
struct BenchMachine {
    fs::path root;
    HANDLE printer = nullptr;
    HMODULE strings = nullptr;

    BenchMachine() {
        std::string tmpl = (fs::temp_directory_path() / "qzbench-XXXXXX").string();
        root = mkdtemp(tmpl.data());
        qz::SetDurableWrites(false);
        qz::SetMachineRoot(root / "machine");
        fs::create_directories(root / "pkg");
        std::ofstream(root / "pkg/driver.ini")
            << "[Driver]\nName=Bench Driver\nDependentFiles=bench.rc\n[Printer]\nName=Bench\n";
        std::ofstream(root / "pkg/bench.rc") << Script(2000);
        qz::InstallDriverPackage(root / "pkg");
        std::u16string name = u"Bench";
        OpenPrinterW(name.data(), &printer, nullptr);
        for (int i = 0; i < 200; ++i) {
            std::u16string value = u"Value" +
                                   std::u16string(1, static_cast<char16_t>(u'A' + i % 26)) +
                                   qz::ToUtf16(std::to_string(i));
            DWORD v = static_cast<DWORD>(i);
            SetPrinterDataExW(printer, u"PrinterDriverData\\DriverSettings", value.c_str(),
                              REG_DWORD, reinterpret_cast<LPBYTE>(&v), 4);
        }
        strings = LoadLibraryExW(u"C:\\Windows\\System32\\spool\\DRIVERS\\x64\\3\\bench.dll",
                                 nullptr, LOAD_LIBRARY_AS_DATAFILE);
    }
    ~BenchMachine() {
        FreeLibrary(strings);
        ClosePrinter(printer);
        std::error_code ec;
        fs::remove_all(root, ec);
    }

    static std::string Script(int count) {
        std::string s = "STRINGTABLE\nBEGIN\n";
        for (int i = 1; i <= count; ++i)
            s += "    " + std::to_string(i) + ", \"Setting number " + std::to_string(i) +
                 " with an \\\"escaped\\\" word\"\n";
        return s + "END\n";
    }
};

BenchMachine& Machine() {
    static BenchMachine machine;
    return machine;
}

void BM_GetPrinterDataEx(benchmark::State& state) {
    HANDLE printer = Machine().printer;
    DWORD type, needed, value;
    for (auto _ : state) {
        DWORD rc = GetPrinterDataExW(printer, u"PrinterDriverData\\DriverSettings", u"ValueK100",
                                     &type, reinterpret_cast<LPBYTE>(&value), 4, &needed);
        benchmark::DoNotOptimize(rc);
    }
}
BENCHMARK(BM_GetPrinterDataEx);

void BM_LoadString(benchmark::State& state) {
    HMODULE module = Machine().strings;
    WCHAR buffer[8192];
    UINT id = 1;
    for (auto _ : state) {
        benchmark::DoNotOptimize(LoadStringW(module, id, buffer, 8192));
        id = id % 2000 + 1;
    }
}
BENCHMARK(BM_LoadString);

void BM_ParseResourceScript(benchmark::State& state) {
    const std::string script = BenchMachine::Script(static_cast<int>(state.range(0)));
    for (auto _ : state) benchmark::DoNotOptimize(qz::ResourceScript::Parse(script));
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                            static_cast<int64_t>(script.size()));
}
BENCHMARK(BM_ParseResourceScript)->Arg(100)->Arg(2000);

// StartDocPrinterW after `range(0)` jobs were printed on the machine (each
// document's write and EndDoc, which hands the job to the port, are not
// timed): printed jobs leave the queue, so a start costs what the first job's
// did however many came before.
void BM_StartDocAfterPrintedJobs(benchmark::State& state) {
    HANDLE printer = Machine().printer;
    std::u16string doc = u"bench";
    DOC_INFO_1W info{doc.data(), nullptr, nullptr};
    char bytes[] = "page";
    auto finish = [&] {
        DWORD n = 0;
        WritePrinter(printer, bytes, 4, &n);
        EndDocPrinter(printer);
    };
    static int64_t printed = 0;
    for (; printed < state.range(0); ++printed) {
        StartDocPrinterW(printer, 1, reinterpret_cast<LPBYTE>(&info));
        finish();
    }
    for (auto _ : state) {
        benchmark::DoNotOptimize(StartDocPrinterW(printer, 1, reinterpret_cast<LPBYTE>(&info)));
        state.PauseTiming();
        finish();
        ++printed;
        state.ResumeTiming();
    }
    state.counters["printed_before"] = static_cast<double>(state.range(0));
}
BENCHMARK(BM_StartDocAfterPrintedJobs)->Arg(1)->Arg(1000)->Iterations(200);

}  // namespace
