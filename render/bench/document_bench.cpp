// A 200-page document printed through the Unidrv core stand-in and the render
// plug-in into a spooler job, once as it is and once with 10 collated copies
// (the pages stored once and replayed per copy), side by side with a plain
// WritePrinter loop writing the bytes of the 10-copy job into a job of its
// own: the floor the replayed copies are measured against.
#include <benchmark/benchmark.h>
#include <dlfcn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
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
    // The other benchmark file of the program sets a machine of its own:
    // rows of both run in turns.
    if (ready)
        qz::SetMachineRoot(std::filesystem::temp_directory_path() /
                           ("qz_document_bench_" + std::to_string(::getpid())));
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

#if defined(QZ_QZPRINT) && defined(QZ_RUN_MEASURED)
// Runs `args` through run_measured: the program's CPU seconds (user and
// system) and its peak resident KiB, or a negative time when it failed.
double RunMeasured(const std::vector<std::string>& args, long& peakKiB) {
    std::vector<std::string> all{QZ_RUN_MEASURED};
    all.insert(all.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& a : all) argv.push_back(a.data());
    argv.push_back(nullptr);
    int pipe[2];
    if (::pipe(pipe) != 0) return -1;
    const pid_t child = ::fork();
    if (child == 0) {
        ::dup2(pipe[1], 1);
        ::close(pipe[0]);
        ::execv(argv[0], argv.data());
        ::_exit(127);
    }
    ::close(pipe[1]);
    char text[128] = {};
    size_t got = 0;
    for (ssize_t n;
         got + 1 < sizeof text && (n = ::read(pipe[0], text + got, sizeof text - 1 - got)) > 0;)
        got += static_cast<size_t>(n);
    ::close(pipe[0]);
    int status = 0;
    long user = 0, system = 0;
    if (child < 0 || ::waitpid(child, &status, 0) != child || !WIFEXITED(status) ||
        WEXITSTATUS(status) != 0 || std::sscanf(text, "%ld %ld %ld", &user, &system, &peakKiB) != 3)
        return -1;
    return static_cast<double>(user + system) * 1e-6;
}

// The same document printed by a user: `qzprint --pages N --copies C
// --quiet --out FILE` in a new process on the machine above (its default
// path; with `--events` the application's path through both plug-ins),
// timed by its CPU time (user and system) with its peak resident memory,
// as run_measured reports them. Arguments: pages, copies, events (0 or 1).
void BM_Process_Qzprint(benchmark::State& state) {
    if (!MachineReady()) {
        state.SkipWithError("the sample printer cannot be set up");
        return;
    }
    const std::string out = (std::filesystem::temp_directory_path() /
                             ("qz_document_bench_" + std::to_string(::getpid()) + ".prn"))
                                .string();
    std::vector<std::string> args{QZ_QZPRINT,
                                  "--machine",
                                  qz::MachineRoot().string(),
                                  "--printer",
                                  "QZ Sample 5500",
                                  "--quiet",
                                  "--pages",
                                  std::to_string(state.range(0)),
                                  "--copies",
                                  std::to_string(state.range(1)),
                                  "--out",
                                  out};
    if (state.range(2)) args.push_back("--events");
    long peak = 0;
    for (auto _ : state) {
        const double cpu = RunMeasured(args, peak);
        if (cpu < 0) {
            state.SkipWithError("qzprint failed");
            return;
        }
        state.SetIterationTime(cpu);
        // The finished job goes, so that jobs do not pile up in the spooler.
        std::error_code gone;
        for (const auto& entry :
             std::filesystem::directory_iterator(qz::MachineRoot() / "spool" / "jobs", gone)) {
            const std::string ext = entry.path().extension().string();
            if (ext == ".spl" || ext == ".shd") std::filesystem::remove(entry.path(), gone);
        }
    }
    std::error_code ec;
    state.counters["job bytes"] = static_cast<double>(std::filesystem::file_size(out, ec));
    state.counters["peak_KiB"] = static_cast<double>(peak);
    std::filesystem::remove(out, ec);
}
BENCHMARK(BM_Process_Qzprint)
    ->Args({200, 10, 0})
    ->Args({200, 10, 1})
    ->Args({1000, 10, 0})
    ->Args({200, 1, 0})
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

// The anchor of the process rows: a new process that writes as many bytes
// into a file (dd, 64 KiB a write), timed the same way.
void BM_Process_PlainWrite(benchmark::State& state) {
    const std::string out = (std::filesystem::temp_directory_path() /
                             ("qz_document_bench_" + std::to_string(::getpid()) + ".dd"))
                                .string();
    const std::vector<std::string> args{
        "/bin/dd",    "if=/dev/zero",      "of=" + out,
        "bs=65536",   "iflag=count_bytes", "count=" + std::to_string(state.range(0)),
        "status=none"};
    long peak = 0;
    for (auto _ : state) {
        const double cpu = RunMeasured(args, peak);
        if (cpu < 0) {
            state.SkipWithError("dd failed");
            return;
        }
        state.SetIterationTime(cpu);
    }
    std::error_code ec;
    state.counters["job bytes"] = static_cast<double>(std::filesystem::file_size(out, ec));
    state.counters["peak_KiB"] = static_cast<double>(peak);
    std::filesystem::remove(out, ec);
}
// As many bytes as qzprint's 200 pages in 10 copies.
BENCHMARK(BM_Process_PlainWrite)->Arg(9413568)->UseManualTime()->Unit(benchmark::kMillisecond);
#endif

}  // namespace
