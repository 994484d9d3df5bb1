// The description parser side by side with libcups's PPD reader on the same
// content (generated_descriptions.h): descriptions of about 0.37, 2.7 and 8 MB
// and one heavy with constraint rules (500 features, 2,000 rule pairs). Each
// row reads its file from disk into a parsed result and frees it again.
//
// Memory rows run once each, in a child process of their own: the resident
// memory the parsed result holds (growth of the resident set from before the
// read to after it, the result kept and freed heap memory given back first).
// Peak memory is that of the process rows.
//
// Process rows start a whole program per iteration and report its CPU time
// (user and system) and peak resident memory, as run_measured gives them:
// `qzdescribe --files` on the description against `ppd_summary`, a small C
// program linked with libcups alone that prints the same summary of the PPD.
#include <benchmark/benchmark.h>
#include <cups/ppd.h>
#include <malloc.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "framework/bench/generated_descriptions.h"
#include "framework/description/dqd_tree.h"
#include "platform/base/text.h"

// libcups marks its PPD functions deprecated in favour of the IPP calls.
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"

namespace {

namespace fs = std::filesystem;

struct Size {
    const char* label;
    double megabytes;  // the description's size; 0 for the constraint-heavy one
};
constexpr std::array<Size, 4> kSizes{
    {{"0.37MB", 0.37}, {"2.7MB", 2.7}, {"8MB", 8.0}, {"rules2000", 0.0}}};

qzbench::DescriptionShape ShapeOf(int index) {
    const Size& size = kSizes[static_cast<size_t>(index)];
    if (size.megabytes == 0) return {500, 10, 2000};
    return {qzbench::FeaturesForSize(size.megabytes), 10, 0};
}

const qzbench::DescriptionFiles& FilesOf(int index) {
    static std::array<std::unique_ptr<qzbench::DescriptionFiles>, kSizes.size()> files;
    auto& slot = files[static_cast<size_t>(index)];
    if (!slot) slot = std::make_unique<qzbench::DescriptionFiles>(ShapeOf(index), "parse");
    return *slot;
}

void Label(benchmark::State& state, size_t bytes) {
    const auto& files = FilesOf(static_cast<int>(state.range(0)));
    state.SetLabel(std::string(kSizes[static_cast<size_t>(state.range(0))].label) + " dqd=" +
                   std::to_string(files.DqdBytes()) + " ppd=" + std::to_string(files.PpdBytes()));
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(bytes));
}

void ApplySizes(benchmark::internal::Benchmark* b) {
    for (size_t i = 0; i < kSizes.size(); ++i) b->Arg(static_cast<int64_t>(i));
}

// ---------------------------------------------------------------- in one process

void BM_Parse_Qz(benchmark::State& state) {
    const auto& files = FilesOf(static_cast<int>(state.range(0)));
    const std::u16string path = qz::ToUtf16(files.Dqd());
    for (auto _ : state) {
        Qzpf::CDqdTree tree(path);
        benchmark::DoNotOptimize(tree.GetRoot());
    }
    Label(state, files.DqdBytes());
}
BENCHMARK(BM_Parse_Qz)->Apply(ApplySizes)->Unit(benchmark::kMillisecond);

void BM_Parse_Libcups(benchmark::State& state) {
    const auto& files = FilesOf(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        ppd_file_t* ppd = ppdOpenFile(files.Ppd().c_str());
        if (!ppd) {
            state.SkipWithError("libcups refused the PPD");
            return;
        }
        benchmark::DoNotOptimize(ppd->num_groups);
        ppdClose(ppd);
    }
    Label(state, files.PpdBytes());
}
BENCHMARK(BM_Parse_Libcups)->Apply(ApplySizes)->Unit(benchmark::kMillisecond);

// ---------------------------------------------------------------- memory

long ResidentKiB() {
    long pages = 0, resident = 0;
    FILE* f = std::fopen("/proc/self/statm", "r");
    if (!f) return 0;
    if (std::fscanf(f, "%ld %ld", &pages, &resident) != 2) resident = 0;
    std::fclose(f);
    return resident * (sysconf(_SC_PAGESIZE) / 1024);
}

// Runs `parse` in a child that reports the resident growth the kept result
// causes. A first parse, freed again, warms the allocator and the libraries
// up (the platform layer's first file access sets up its machine).
template <class Parse>
void MemoryInChild(benchmark::State& state, Parse parse) {
    int fds[2];
    if (pipe(fds) != 0) {
        state.SkipWithError("pipe");
        return;
    }
    // The child's answer: whether it parsed, and the resident growth (which
    // can come out below zero when the system takes pages back meanwhile).
    struct Answer {
        long parsed;
        long grown;
    } answer{0, 0};
    for (auto _ : state) {
        const pid_t child = fork();
        if (child == 0) {
            close(fds[0]);
            parse(false);
            malloc_trim(0);
            const long before = ResidentKiB();
            const bool parsed = parse(true);
            malloc_trim(0);  // what the parse freed again is not held
            const Answer result{parsed ? 1 : 0, parsed ? ResidentKiB() - before : 0};
            if (write(fds[1], &result, sizeof result) != sizeof result) _exit(1);
            _exit(0);
        }
        if (read(fds[0], &answer, sizeof answer) != sizeof answer) answer = Answer{0, 0};
        int status = 0;
        waitpid(child, &status, 0);
    }
    close(fds[0]);
    close(fds[1]);
    const long held = answer.grown;
    if (!answer.parsed) state.SkipWithError("not parsed");
    state.counters["held_KiB"] = static_cast<double>(held);
}

void BM_Memory_Qz(benchmark::State& state) {
    const auto& files = FilesOf(static_cast<int>(state.range(0)));
    const std::u16string path = qz::ToUtf16(files.Dqd());
    MemoryInChild(state, [&](bool keep) {
        auto tree = std::make_unique<Qzpf::CDqdTree>(path);
        const bool parsed = tree->GetRoot() != nullptr;
        if (keep) benchmark::DoNotOptimize(tree.release());  // kept until the child ends
        return parsed;
    });
    Label(state, 0);
}
BENCHMARK(BM_Memory_Qz)->Apply(ApplySizes)->Iterations(1);

void BM_Memory_Libcups(benchmark::State& state) {
    const auto& files = FilesOf(static_cast<int>(state.range(0)));
    MemoryInChild(state, [&](bool keep) {
        ppd_file_t* ppd = ppdOpenFile(files.Ppd().c_str());
        const bool parsed = ppd != nullptr;
        if (keep)
            benchmark::DoNotOptimize(ppd);  // kept until the child ends
        else if (ppd)
            ppdClose(ppd);
        return parsed;
    });
    Label(state, 0);
}
BENCHMARK(BM_Memory_Libcups)->Apply(ApplySizes)->Iterations(1);

// ---------------------------------------------------------------- whole processes

fs::path BuildFolder() {
    // This program is <build>/framework/framework_bench.
    return fs::read_symlink("/proc/self/exe").parent_path().parent_path();
}

// Runs `args` through run_measured; returns the program's CPU seconds (user
// and system) and its peak resident KiB, or a negative time when it failed.
double RunProcess(const std::vector<std::string>& args, long& peakKiB) {
    const std::string launcher = (BuildFolder() / "framework" / "run_measured").string();
    std::vector<char*> argv{const_cast<char*>(launcher.c_str())};
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    int out[2];
    if (pipe(out) != 0) return -1;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    pid_t pid = 0;
    const int started = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    close(out[1]);
    char text[128] = {};
    size_t got = 0;
    for (ssize_t n;
         got + 1 < sizeof text && (n = read(out[0], text + got, sizeof text - 1 - got)) > 0;)
        got += static_cast<size_t>(n);
    close(out[0]);
    if (started != 0) return -1;
    int status = 0;
    if (waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return -1;
    long user = 0, system = 0;
    if (std::sscanf(text, "%ld %ld %ld", &user, &system, &peakKiB) != 3) return -1;
    return static_cast<double>(user + system) * 1e-6;
}

void ProcessRows(benchmark::State& state, const std::vector<std::string>& args) {
    long peak = 0;
    for (auto _ : state) {
        const double cpu = RunProcess(args, peak);
        if (cpu < 0) {
            state.SkipWithError(("failed: " + args[0]).c_str());
            return;
        }
        state.SetIterationTime(cpu);
    }
    state.counters["peak_KiB"] = static_cast<double>(peak);
}

void BM_Process_Qzdescribe(benchmark::State& state) {
    const auto& files = FilesOf(static_cast<int>(state.range(0)));
    ProcessRows(state, {(BuildFolder() / "tools" / "qzdescribe" / "qzdescribe").string(), "--files",
                        files.Dqd()});
    Label(state, files.DqdBytes());
}
BENCHMARK(BM_Process_Qzdescribe)->Apply(ApplySizes)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_Process_LibcupsProgram(benchmark::State& state) {
    const auto& files = FilesOf(static_cast<int>(state.range(0)));
    ProcessRows(state, {(BuildFolder() / "framework" / "ppd_summary").string(), files.Ppd()});
    Label(state, files.PpdBytes());
}
BENCHMARK(BM_Process_LibcupsProgram)
    ->Apply(ApplySizes)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace
