// Parser throughput: the sample package's description files, and a generated
// description of about 5,000 features with 10 options each plus layout blocks.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "framework/bench/generated_descriptions.h"
#include "framework/description/dqd_tree.h"

namespace {

namespace fs = std::filesystem;

// Keeps the generated text in memory and a copy on disk: the parser reads the file, and the text's
// length gives the byte count.
class GeneratedFile {
  public:
    GeneratedFile() {
        path_ = fs::temp_directory_path() / ("qz-dqd-bench-" + std::to_string(::getpid()) + ".dqd");
        // No rule pairs here, but the LIST pair after every tenth feature adds 500 constraint
        // arrays.
        text_ = qzbench::DescriptionText({5000, 10, 0, true});
        // The unnamed stream is destroyed at the end of this statement, which flushes and closes
        // the file before a parser opens it.
        std::ofstream(path_, std::ios::binary)
            .write(text_.data(), static_cast<std::streamsize>(text_.size()));
    }
    ~GeneratedFile() {
        std::error_code ec;
        fs::remove(path_, ec);
    }
    const fs::path& path() const { return path_; }
    size_t size() const { return text_.size(); }

  private:
    fs::path path_;
    std::string text_;
};

void BM_ParseGeneratedDescription(benchmark::State& state) {
    // Static because the library may call this function several times to settle the iteration
    // count; the file is written once and removed at exit.
    static GeneratedFile file;
    const std::u16string path = file.path().u16string();
    for (auto _ : state) {
        // The tree is also destroyed within the iteration, so its teardown is timed.
        Qzpf::CDqdTree tree(path);
        benchmark::DoNotOptimize(tree.GetRoot());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                            static_cast<int64_t>(file.size()));
}
BENCHMARK(BM_ParseGeneratedDescription)->Unit(benchmark::kMillisecond);

void BM_ParseSamplePackage(benchmark::State& state) {
    const fs::path folder = fs::path(QZ_SOURCE_DIR) / "samples" / "qzsample";
    std::vector<fs::path> files;
    int64_t bytes = 0;
    for (const char* name : {"qzsample.dqd", "qzsample.dqdt", "qzsample.dqds"}) {
        fs::path p = folder / name;
        if (!fs::exists(p)) continue;
        files.push_back(p);
        bytes += static_cast<int64_t>(fs::file_size(p));
    }
    for (const auto& entry : fs::directory_iterator(folder)) {
        if (entry.path().extension() == ".dqdi") bytes += static_cast<int64_t>(entry.file_size());
    }
    if (files.empty()) {
        state.SkipWithError("sample package not found");
        return;
    }
    for (auto _ : state) {
        Qzpf::CDqdTree tree;
        // One tree takes the files in list order, so an iteration covers the whole package.
        for (const auto& p : files) tree.Load(p.u16string());
        benchmark::DoNotOptimize(tree.GetRoot());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * bytes);
}
BENCHMARK(BM_ParseSamplePackage);

}  // namespace
