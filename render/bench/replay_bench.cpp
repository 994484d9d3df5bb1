// The replay of stored pages at the end of a document: a document of N pages
// printed through the Unidrv core stand-in and the render plug-in with 10
// collated copies, in reverse order, or as a booklet. Those pages are stored
// while the document is drawn and all leave at EndDoc, replayed from the page
// store. Each row times the plug-in's EndDoc alone; its anchor writes the
// bytes EndDoc added to the spool file with WritePrinter in the library's
// 64 KiB pieces into a job of its own, timing the writes alone: the same bytes
// through the same spooler, without the store, the player and the library.
//
// Both sides count the CPU time of the thread that writes (the kernel's copy
// of the bytes into the file included; the time the disk makes it wait is
// not, on either side), run the same fixed number of iterations, and check
// before timing that they write the same bytes: the anchor reads its job
// back and compares it with the replayed job's bytes, the replay checks that
// every timed EndDoc wrote as many bytes as the one it was compared with.
#include <benchmark/benchmark.h>
#include <dlfcn.h>
#include <time.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "platform/kernel/machine.h"
#include "platform/kernel/persist.h"
#include "platform/spooler/winspool.h"
#include "platform/unidrv/unidrv_core.h"

namespace {

constexpr char16_t kPlainPrinter[] = u"QZ Sample 5500";
constexpr char16_t kReversePrinter[] = u"QZ Replay Reverse";
constexpr char16_t kBookletPrinter[] = u"QZ Replay Booklet";

std::string ReadAll(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

void WriteAll(const std::filesystem::path& file, const std::string& text) {
    std::ofstream(file, std::ios::binary) << text;
}

// The sample package installed once more as printer `printer`, with
// `feature` defaulting to `option`.
void InstallVariant(const std::filesystem::path& root, const std::u16string& printer,
                    const std::string& dqdName, const std::string& feature,
                    const std::string& option) {
    const std::filesystem::path from =
        std::filesystem::path(QZ_SOURCE_DIR) / "samples" / "qzsample";
    const std::filesystem::path to = root / "packages" / dqdName;
    std::filesystem::create_directories(to);
    for (const auto& entry : std::filesystem::directory_iterator(from))
        if (entry.is_regular_file())
            std::filesystem::copy_file(entry.path(), to / entry.path().filename(),
                                       std::filesystem::copy_options::overwrite_existing);
    std::filesystem::rename(to / "qzsample.dqd", to / (dqdName + ".dqd"));
    std::string dqd = ReadAll(to / (dqdName + ".dqd"));
    const std::regex pattern("(\\*Feature: " + feature +
                             "\\r?\\n\\{\\r?\\n(?:[^\\n]*\\n)*?    \\*DefaultOption: )[^\\r\\n]*");
    std::smatch m;
    if (std::regex_search(dqd, m, pattern))
        dqd = m.prefix().str() + m[1].str() + option + m.suffix().str();
    WriteAll(to / (dqdName + ".dqd"), dqd);
    std::string manifest = ReadAll(to / "driver.ini");
    manifest = std::regex_replace(manifest, std::regex("qzsample\\.dqd,"), dqdName + ".dqd,");
    manifest = std::regex_replace(manifest, std::regex("Name=QZ Sample 5500 PCL/PS-Series"),
                                  "Name=QZ " + dqdName + " Series");
    manifest = std::regex_replace(manifest, std::regex("Name=QZ Sample 5500\\r"),
                                  "Name=" + std::string(printer.begin(), printer.end()) + "\r");
    WriteAll(to / "driver.ini", manifest);
    qz::InstallDriverPackage(to, printer);
}

std::filesystem::path MachineRoot() {
    return std::filesystem::temp_directory_path() /
           ("qz_replay_bench_" + std::to_string(::getpid()));
}

// A machine with the sample printer, its reverse-order and booklet variants
// and the built plug-in, made once.
bool MachineReady() {
    static const bool ready = [] {
        if (!::dlopen(QZ_RENDER_LIBRARY, RTLD_NOW | RTLD_LOCAL) ||
            !::dlopen(QZ_SAMPLE_RX_LIBRARY, RTLD_NOW | RTLD_LOCAL))
            return false;
        // The registry stand-in flushes each change to the disk, which
        // Windows does not do when a key is deleted; EndDoc deletes the
        // store file's record. QZ_BENCH_DURABLE set keeps the flushes.
        if (std::getenv("QZ_BENCH_DURABLE") == nullptr) qz::SetDurableWrites(false);
        const std::filesystem::path root = MachineRoot();
        std::filesystem::remove_all(root);
        qz::SetMachineRoot(root);
        std::atexit([] {
            std::error_code ec;
            std::filesystem::remove_all(MachineRoot(), ec);
        });
        qz::InstallDriverPackage(std::filesystem::path(QZ_SOURCE_DIR) / "samples" / "qzsample");
        InstallVariant(root, kReversePrinter, "qzreplayreverse", "ReverseOrder", "On");
        InstallVariant(root, kBookletPrinter, "qzreplaybooklet", "PageLayout", "Booklet");
        const std::filesystem::path folder = qz::NativePath(qz::kDriverFolder);
        std::filesystem::create_directories(folder);
        std::filesystem::create_symlink(QZ_RENDER_LIBRARY, folder / "qzrender.so");
        std::filesystem::create_symlink(QZ_SAMPLE_RX_LIBRARY, folder / "qzrxzd.so");
        return true;
    }();
    // The other benchmark file of the program sets a machine of its own:
    // rows of both run in turns.
    if (ready) qz::SetMachineRoot(MachineRoot());
    return ready;
}

// CPU seconds of the calling thread so far.
double ThreadSeconds() {
    timespec t{};
    ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

struct Timing {
    double cpu = -1;   // the thread's CPU time
    double wall = -1;  // the clock on the wall
};

qz::unidrv::Document Pages(int count) {
    qz::unidrv::Document d;
    d.name = u"replay";
    for (int i = 0; i < count; ++i)
        d.pages.push_back({{qz::unidrv::DocumentOp::Fill, RECTL{100, 100 + i % 50, 900, 400}, {}},
                           {qz::unidrv::DocumentOp::Text, RECTL{100, 500, 900, 560}, u"Page"}});
    return d;
}

// A core and device for one printer, `copies` collated copies.
struct Printer {
    qz::unidrv::UnidrvCore core;
    qz::unidrv::CoreDevice device;
    bool ready = false;
    Printer(const char16_t* name, short copies) {
        if (!MachineReady() || core.Open(name) != S_OK || core.LoadPlugin() != S_OK ||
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
    // Prints the document as GDI does; the time EndDoc took, and in `tail`
    // (when given) the bytes EndDoc added to the job, in `tailSize` their
    // count. Negative times on failure.
    Timing Print(const qz::unidrv::Document& document, std::string* tail,
                 uintmax_t* tailSize = nullptr) {
        std::u16string name = document.name, raw = u"RAW";
        DOC_INFO_1W info{name.data(), nullptr, raw.data()};
        const HANDLE printer = core.Printer();
        // The plug-in's EndDoc alone: the core stand-in's own pass over the
        // finished job (its PCL XL filter reads the whole file back) is no
        // part of the replay.
        const auto endDoc = reinterpret_cast<PFN_DrvEndDoc>(core.Hook(INDEX_DrvEndDoc));
        if (!endDoc) return {};
        const DWORD job = StartDocPrinterW(printer, 1, reinterpret_cast<LPBYTE>(&info));
        if (job == 0) return {};
        StartPagePrinter(printer);
        bool ok = core.StartDoc(device, name, job);
        for (const auto& page : document.pages) {
            ok = core.StartPage(device) && ok;
            for (const auto& op : page) ok = core.Draw(device, op) && ok;
            ok = core.SendPage(device) && ok;
        }
        const std::filesystem::path file = qz::JobDataPath(job);
        std::error_code ec;
        const uintmax_t before = std::filesystem::file_size(file, ec);
        const auto start = std::chrono::steady_clock::now();
        const double cpuStart = ThreadSeconds();
        ok = endDoc(&device.surface, 0) && ok;
        // What the spooler holds back of the writes reaches the file inside
        // the timing, on both sides.
        qz::JobDataPath(job);
        const double cpuStop = ThreadSeconds();
        const auto stop = std::chrono::steady_clock::now();
        EndPagePrinter(printer);
        ok = EndDocPrinter(printer) && ok;
        // The ended job left the queue for the file its port wrote.
        const std::filesystem::path printed = qz::JobDataPath(job);
        if (tail) *tail = ReadAll(printed).substr(ec ? 0 : before);
        if (tailSize) *tailSize = std::filesystem::file_size(printed, ec) - before;
        std::filesystem::remove(printed, ec);
        if (!ok) return {};
        return {cpuStop - cpuStart, std::chrono::duration<double>(stop - start).count()};
    }
};

void Replay(benchmark::State& state, const char16_t* printerName, short copies) {
    Printer printer(printerName, copies);
    if (!printer.ready) {
        state.SkipWithError("the sample printer cannot be set up");
        return;
    }
    const qz::unidrv::Document document = Pages(static_cast<int>(state.range(0)));
    std::string tail;
    if (printer.Print(document, &tail).cpu < 0 || tail.empty()) {
        state.SkipWithError("the job fails");
        return;
    }
    double wall = 0;
    for (auto _ : state) {
        uintmax_t size = 0;
        const Timing t = printer.Print(document, nullptr, &size);
        if (t.cpu < 0) {
            state.SkipWithError("the job fails");
            break;
        }
        if (size != tail.size()) {
            state.SkipWithError("EndDoc wrote another count of bytes");
            break;
        }
        state.SetIterationTime(t.cpu);
        wall += t.wall;
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * tail.size()));
    state.counters["EndDoc bytes"] = static_cast<double>(tail.size());
    state.counters["wall_us"] = benchmark::Counter(
        wall * 1e6 / static_cast<double>(std::max<int64_t>(1, state.iterations())));
}

// Writes `bytes` into a new job on `printer` with WritePrinter in 64 KiB
// pieces; the time of the writes alone, and the job's number in `job`.
Timing WriteJob(HANDLE printer, const std::string& bytes, DWORD* job) {
    std::u16string raw = u"RAW", doc = u"plain";
    DOC_INFO_1W info{doc.data(), nullptr, raw.data()};
    *job = StartDocPrinterW(printer, 1, reinterpret_cast<LPBYTE>(&info));
    if (*job == 0) return {};
    StartPagePrinter(printer);
    constexpr size_t kPiece = 1 << 16;
    bool ok = true;
    const auto start = std::chrono::steady_clock::now();
    const double cpuStart = ThreadSeconds();
    for (size_t at = 0; at < bytes.size(); at += kPiece) {
        DWORD written = 0;
        const DWORD n = static_cast<DWORD>(std::min(kPiece, bytes.size() - at));
        ok = WritePrinter(printer, const_cast<char*>(bytes.data()) + at, n, &written) &&
             written == n && ok;
    }
    qz::JobDataPath(*job);
    const double cpuStop = ThreadSeconds();
    const auto stop = std::chrono::steady_clock::now();
    EndPagePrinter(printer);
    ok = EndDocPrinter(printer) && ok;
    if (!ok) return {};
    return {cpuStop - cpuStart, std::chrono::duration<double>(stop - start).count()};
}

// The bytes the same job's EndDoc wrote, with WritePrinter in 64 KiB pieces.
void PlainWrite(benchmark::State& state, const char16_t* printerName, short copies) {
    std::string bytes;
    {
        Printer printer(printerName, copies);
        if (!printer.ready ||
            printer.Print(Pages(static_cast<int>(state.range(0))), &bytes).cpu < 0 ||
            bytes.empty()) {
            state.SkipWithError("the sample printer cannot be set up");
            return;
        }
    }
    std::u16string name = kPlainPrinter;
    HANDLE printer = nullptr;
    if (!OpenPrinterW(name.data(), &printer, nullptr)) {
        state.SkipWithError("the printer cannot be opened");
        return;
    }
    // The job this side writes holds exactly the replayed job's bytes.
    DWORD job = 0;
    const bool same =
        WriteJob(printer, bytes, &job).cpu >= 0 && ReadAll(qz::JobDataPath(job)) == bytes;
    std::error_code ec;
    std::filesystem::remove(qz::JobDataPath(job), ec);
    if (!same) {
        ClosePrinter(printer);
        state.SkipWithError("the plain job does not hold the replayed bytes");
        return;
    }
    double wall = 0;
    for (auto _ : state) {
        const Timing t = WriteJob(printer, bytes, &job);
        std::filesystem::remove(qz::JobDataPath(job), ec);
        if (t.cpu < 0) {
            state.SkipWithError("the plain job fails");
            break;
        }
        state.SetIterationTime(t.cpu);
        wall += t.wall;
    }
    ClosePrinter(printer);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes.size()));
    state.counters["EndDoc bytes"] = static_cast<double>(bytes.size());
    state.counters["wall_us"] = benchmark::Counter(
        wall * 1e6 / static_cast<double>(std::max<int64_t>(1, state.iterations())));
}

void BM_ReplayCollatedCopies(benchmark::State& state) {
    Replay(state, kPlainPrinter, 10);
}
void BM_PlainWriteOfCollatedCopies(benchmark::State& state) {
    PlainWrite(state, kPlainPrinter, 10);
}
void BM_ReplayReverseOrder(benchmark::State& state) {
    Replay(state, kReversePrinter, 1);
}
void BM_PlainWriteOfReverseOrder(benchmark::State& state) {
    PlainWrite(state, kReversePrinter, 1);
}
void BM_ReplayBooklet(benchmark::State& state) {
    Replay(state, kBookletPrinter, 1);
}
void BM_PlainWriteOfBooklet(benchmark::State& state) {
    PlainWrite(state, kBookletPrinter, 1);
}

// The same fixed number of iterations on both sides of a pair.
#define QZ_REPLAY_ROWS(name)                                                                   \
    BENCHMARK(name)->Arg(10)->Iterations(60)->UseManualTime()->Unit(benchmark::kMicrosecond);  \
    BENCHMARK(name)->Arg(100)->Iterations(12)->UseManualTime()->Unit(benchmark::kMicrosecond); \
    BENCHMARK(name)->Arg(1000)->Iterations(3)->UseManualTime()->Unit(benchmark::kMicrosecond)
QZ_REPLAY_ROWS(BM_ReplayCollatedCopies);
QZ_REPLAY_ROWS(BM_PlainWriteOfCollatedCopies);
QZ_REPLAY_ROWS(BM_ReplayReverseOrder);
QZ_REPLAY_ROWS(BM_PlainWriteOfReverseOrder);
QZ_REPLAY_ROWS(BM_ReplayBooklet);
QZ_REPLAY_ROWS(BM_PlainWriteOfBooklet);

}  // namespace
