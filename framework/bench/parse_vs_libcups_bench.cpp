// The description parser side by side with libcups's PPD reader on the same
// content (generated_descriptions.h): descriptions of about 0.37, 2.7 and 8 MB
// and one heavy with constraint rules (500 features, 2,000 rule pairs). Each
// row reads its file from disk into a parsed result and frees it again; the
// next read reuses the memory freed (libcups: the C library's heap; ours: the
// parse tree's spare blocks and the heap).
//
// Memory rows run once each, in a child process of their own: the resident
// memory the parsed result holds (growth of the resident set from before the
// read to after it, the result kept and freed memory given back first: the
// heap's and the parse trees' spare blocks).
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

#include <cctype>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "framework/bench/generated_descriptions.h"
#include "framework/description/binary_description.h"
#include "framework/description/dqd_arena.h"
#include "framework/description/dqd_tree.h"
#include "platform/base/text.h"

// libcups marks its PPD functions deprecated in favour of the IPP calls.
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"

namespace {

namespace fs = std::filesystem;

// The rows' inputs, each named in its rows: "attrs_" rows carry the data
// lines a PPD holds only as attributes of its own (about 61,000 *qzDdmMap and
// similar lines at 8 MB, which libcups reads slowly); "plain_" rows hold the
// same options and constraints without them.
struct Input {
    std::string name;
    qzbench::DescriptionShape shape;
};

const std::vector<Input>& Inputs() {
    static const std::vector<Input> inputs = [] {
        std::vector<Input> list;
        for (const auto& [label, megabytes] :
             {std::pair{"0.37MB", 0.37}, std::pair{"2.7MB", 2.7}, std::pair{"8MB", 8.0}})
            list.push_back({std::string("attrs_") + label,
                            {qzbench::FeaturesForSize(megabytes), 10, 0, true, true}});
        list.push_back({"attrs_rules2000", {500, 10, 2000, true, true}});
        for (int features : {40, 270, 2000, 6000})
            list.push_back(
                {"plain_" + std::to_string(features * 10) + "opt", {features, 10, 0, true, false}});
        for (int pairs : {2000, 3000, 8000})
            list.push_back({"plain_rules" + std::to_string(pairs), {500, 10, pairs, true, false}});
        // Plain constraint pairs (cups: *UIConstraints), which libcups reads fast.
        list.push_back({"plain_list2000", {400, 10, 0, true, false, 2000}});
        return list;
    }();
    return inputs;
}

const qzbench::DescriptionFiles& FilesOf(size_t index) {
    static std::vector<std::unique_ptr<qzbench::DescriptionFiles>> files(Inputs().size());
    auto& slot = files[index];
    if (!slot) slot = std::make_unique<qzbench::DescriptionFiles>(Inputs()[index].shape, "parse");
    return *slot;
}

void Label(benchmark::State& state, size_t index, size_t bytes) {
    const auto& files = FilesOf(index);
    state.SetLabel(Inputs()[index].name + " dqd=" + std::to_string(files.DqdBytes()) +
                   " ppd=" + std::to_string(files.PpdBytes()));
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(bytes));
}

// ---------------------------------------------------------------- in one process

void BM_Parse_Qz(benchmark::State& state, size_t index) {
    const auto& files = FilesOf(index);
    const std::u16string path = qz::ToUtf16(files.Dqd());
    for (auto _ : state) {
        Qzpf::CDqdTree tree(path);
        benchmark::DoNotOptimize(tree.GetRoot());
    }
    Label(state, index, files.DqdBytes());
}

// The parse and the binary image the product builds from it (kept as the
// description's cache file), against libcups's parse alone.
void BM_ParseAndImage_Qz(benchmark::State& state, size_t index) {
    const auto& files = FilesOf(index);
    const std::u16string path = qz::ToUtf16(files.Dqd());
    for (auto _ : state) {
        Qzpf::CDqdTree tree(path);
        Qzpf::BinaryDescription image;
        if (!image.BuildFromTree(tree)) {
            state.SkipWithError(("no image: " + image.LastError()).c_str());
            return;
        }
        benchmark::DoNotOptimize(image.RecordCount());
    }
    Label(state, index, files.DqdBytes());
}

void BM_Parse_Libcups(benchmark::State& state, size_t index) {
    const auto& files = FilesOf(index);
    for (auto _ : state) {
        ppd_file_t* ppd = ppdOpenFile(files.Ppd().c_str());
        if (!ppd) {
            state.SkipWithError("libcups refused the PPD");
            return;
        }
        benchmark::DoNotOptimize(ppd->num_groups);
        ppdClose(ppd);
    }
    Label(state, index, files.PpdBytes());
}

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
            GiveBackFreed();
            const long before = ResidentKiB();
            const bool parsed = parse(true);
            GiveBackFreed();  // what the parse freed again is not held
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

void BM_Memory_Qz(benchmark::State& state, size_t index) {
    const auto& files = FilesOf(index);
    const std::u16string path = qz::ToUtf16(files.Dqd());
    MemoryInChild(state, [&](bool keep) {
        auto tree = std::make_unique<Qzpf::CDqdTree>(path);
        const bool parsed = tree->GetRoot() != nullptr;
        if (keep) benchmark::DoNotOptimize(tree.release());  // kept until the child ends
        return parsed;
    });
    Label(state, index, 0);
}

void BM_Memory_Libcups(benchmark::State& state, size_t index) {
    const auto& files = FilesOf(index);
    MemoryInChild(state, [&](bool keep) {
        ppd_file_t* ppd = ppdOpenFile(files.Ppd().c_str());
        const bool parsed = ppd != nullptr;
        if (keep)
            benchmark::DoNotOptimize(ppd);  // kept until the child ends
        else if (ppd)
            ppdClose(ppd);
        return parsed;
    });
    Label(state, index, 0);
}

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

void BM_Process_Qzdescribe(benchmark::State& state, size_t index) {
    const auto& files = FilesOf(index);
    ProcessRows(state, {(BuildFolder() / "tools" / "qzdescribe" / "qzdescribe").string(), "--files",
                        files.Dqd()});
    Label(state, index, files.DqdBytes());
}

void BM_Process_LibcupsProgram(benchmark::State& state, size_t index) {
    const auto& files = FilesOf(index);
    ProcessRows(state, {(BuildFolder() / "framework" / "ppd_summary").string(), files.Ppd()});
    Label(state, index, files.PpdBytes());
}

// ---------------------------------------------------------------- a printer's options

// The sample package installed on a machine of its own, and a PPD with the
// options its `qzdescribe --printer P --options` lists: each line
// "KEYWORD/Text: choice *current ..." becomes a PickOne option of those
// choices, the current one its default (a text setting: one choice, its
// value; names cut to what a PPD allows).
struct SamplePrinter {
    SamplePrinter() {
        folder = fs::temp_directory_path() / ("qz-bench-options-" + std::to_string(::getpid()));
        fs::create_directories(folder);
        machine = (folder / "machine").string();
        const std::string install = Qzdescribe() + " --machine '" + machine + "' --install '" +
                                    (fs::path(QZ_SOURCE_DIR) / "samples" / "qzsample").string() +
                                    "' --options";
        std::string listed;
        if (FILE* out = popen(install.c_str(), "r")) {
            char buffer[4096];
            for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, out)) > 0;)
                listed.append(buffer, n);
            if (pclose(out) != 0) listed.clear();
        }
        std::string text =
            "*PPD-Adobe: \"4.3\"\n*FormatVersion: \"4.3\"\n*FileVersion: \"1.0\"\n"
            "*LanguageVersion: English\n*LanguageEncoding: ISOLatin1\n"
            "*PCFileName: \"QZSAMPLE.PPD\"\n*Manufacturer: \"QZ\"\n*Product: \"(QZ Sample)\"\n"
            "*ModelName: \"QZ Sample\"\n*ShortNickName: \"QZ Sample\"\n"
            "*NickName: \"QZ Sample\"\n*PSVersion: \"(3010.000) 0\"\n"
            "*OpenGroup: General/General\n";
        auto name = [](std::string_view raw, size_t longest) {
            std::string out;
            for (char c : raw.substr(0, longest))
                out +=
                    std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '-' || c == '.'
                        ? c
                        : '_';
            return out.empty() ? std::string("None") : out;
        };
        std::set<std::string> used;
        size_t start = 0;
        for (size_t end; (end = listed.find('\n', start)) != std::string::npos; start = end + 1) {
            const std::string_view line(listed.data() + start, end - start);
            const size_t slash = line.find('/'), colon = line.find(": ", slash);
            if (slash == std::string_view::npos || colon == std::string_view::npos) continue;
            // "*Default" and the keyword within the 40 characters of a name.
            std::string keyword = name(line.substr(0, slash), 32);
            while (!used.insert(keyword).second) keyword += "X";
            std::vector<std::string> choices;
            std::string chosen;
            for (size_t at = colon + 2; at < line.size();) {
                size_t next = line.find(' ', at);
                if (next == std::string_view::npos) next = line.size();
                std::string_view word = line.substr(at, next - at);
                const bool current = !word.empty() && word[0] == '*';
                if (current) word.remove_prefix(1);
                if (!word.empty()) {
                    choices.push_back(name(word, 40));
                    if (current) chosen = choices.back();
                }
                at = next + 1;
            }
            if (choices.empty()) choices.push_back("None");
            if (chosen.empty()) chosen = choices.front();
            text += "*OpenUI *" + keyword + "/" +
                    std::string(line.substr(slash + 1, colon - slash - 1)) + ": PickOne\n*Default" +
                    keyword + ": " + chosen + "\n";
            for (const std::string& c : choices)
                text += "*" + keyword + " " + c + "/" + c + ": \"\"\n";
            text += "*CloseUI: *" + keyword + "\n";
            ++options;
        }
        text += "*CloseGroup: General\n";
        ppd = (folder / "sample.ppd").string();
        std::ofstream(ppd, std::ios::binary)
            .write(text.data(), static_cast<std::streamsize>(text.size()));
    }
    ~SamplePrinter() {
        std::error_code ec;
        fs::remove_all(folder, ec);
    }
    static std::string Qzdescribe() {
        return (BuildFolder() / "tools" / "qzdescribe" / "qzdescribe").string();
    }
    fs::path folder;
    std::string machine, ppd;
    int options = 0;
};

SamplePrinter& Sample() {
    static SamplePrinter sample;
    return sample;
}

// The options of the installed sample printer in a new process: its cached
// description (the install above wrote the cache file) and the settings.
void BM_Process_QzdescribeOptions(benchmark::State& state) {
    SamplePrinter& sample = Sample();
    if (sample.options == 0) {
        state.SkipWithError("the sample package lists no options");
        return;
    }
    ProcessRows(state, {SamplePrinter::Qzdescribe(), "--machine", sample.machine, "--printer",
                        "QZ Sample 5500", "--options"});
    state.SetLabel(std::to_string(sample.options) + " options");
}

void BM_Process_LibcupsOptions(benchmark::State& state) {
    SamplePrinter& sample = Sample();
    ProcessRows(state,
                {(BuildFolder() / "framework" / "ppd_summary").string(), "--options", sample.ppd});
    state.SetLabel(std::to_string(sample.options) + " options");
}

// Every row of every input, named "<row>/<input>".
const bool kRegistered = [] {
    using Row = void (*)(benchmark::State&, size_t);
    const std::pair<const char*, Row> cpu[] = {{"BM_Parse_Qz/", BM_Parse_Qz},
                                               {"BM_ParseAndImage_Qz/", BM_ParseAndImage_Qz},
                                               {"BM_Parse_Libcups/", BM_Parse_Libcups}};
    const std::pair<const char*, Row> memory[] = {{"BM_Memory_Qz/", BM_Memory_Qz},
                                                  {"BM_Memory_Libcups/", BM_Memory_Libcups}};
    const std::pair<const char*, Row> process[] = {
        {"BM_Process_Qzdescribe/", BM_Process_Qzdescribe},
        {"BM_Process_LibcupsProgram/", BM_Process_LibcupsProgram}};
    // A description of more distinct texts than the image's 65,534 has no
    // image (docs/limits.md): no image row for a generated shape past it
    // (about one text an option, two with the custom attributes, and three
    // a feature).
    auto imaged = [](const qzbench::DescriptionShape& s) {
        const long perFeature = static_cast<long>(s.options) * (s.customAttributes ? 2 : 1) + 3;
        return s.features * perFeature <= 65534;
    };
    for (size_t i = 0; i < Inputs().size(); ++i) {
        for (const auto& [name, row] : cpu)
            if (row != BM_ParseAndImage_Qz || imaged(Inputs()[i].shape))
                benchmark::RegisterBenchmark((name + Inputs()[i].name).c_str(), row, i)
                    ->Unit(benchmark::kMillisecond);
        for (const auto& [name, row] : memory)
            benchmark::RegisterBenchmark((name + Inputs()[i].name).c_str(), row, i)->Iterations(1);
        for (const auto& [name, row] : process)
            benchmark::RegisterBenchmark((name + Inputs()[i].name).c_str(), row, i)
                ->UseManualTime()
                ->Unit(benchmark::kMillisecond);
    }
    benchmark::RegisterBenchmark("BM_Process_QzdescribeOptions", BM_Process_QzdescribeOptions)
        ->UseManualTime()
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("BM_Process_LibcupsOptions", BM_Process_LibcupsOptions)
        ->UseManualTime()
        ->Unit(benchmark::kMillisecond);
    return true;
}();

}  // namespace
