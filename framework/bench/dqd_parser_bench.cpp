// Parser throughput: the sample package's description files, and a generated
// description of about 5,000 features with 10 options each plus layout blocks.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "framework/description/dqd_tree.h"

namespace {

namespace fs = std::filesystem;

std::string GenerateDescription(int features, int options) {
    std::string text;
    text.reserve(static_cast<size_t>(features) * options * 160);
    text += "*% Generated description for the parser benchmark\r\n";
    text += "*RegSubKey: \"QZ Sample\\Bench\"\r\n*ModelID: 0x07B3\r\n*DQDSpecVersion: 2.0\r\n";
    text += "#DEFINE RES StringRes\r\n";
    for (int f = 0; f < features; ++f) {
        const std::string name = "Feature" + std::to_string(f);
        text += "*Feature: " + name + "\r\n{\r\n";
        text += "    *rcNameID: RES." + std::to_string(10000 + f) + "\r\n";
        text += "    *DefaultOption: Opt0\r\n";
        text += "    *DataType: BYTE\r\n    *OEMDataType: OEMDM_MUST\r\n";
        text += "    *DMOrder: " + std::to_string(f) + "\r\n";
        text += "    *DdmMap: " + std::to_string(f + 1000) + "   // function ID\r\n";
        for (int o = 0; o < options; ++o) {
            text += "    *Option: Opt" + std::to_string(o) + "\r\n    {\r\n";
            text += "        *rcNameID: RES." + std::to_string(20000 + o) + "\r\n";
            text += "        *Value: " + std::to_string(o) + "\r\n";
            text += "        *DdmMap: 0x" + std::to_string(o + 10) + "\r\n";
            text += "        *Name: \"Option " + std::to_string(o) + " of " + name + "\"\r\n";
            text += "    }\r\n";
        }
        text += "}\r\n";
    }
    text += "*LayoutHierarchy: DOCPROP\r\n{\r\n";
    for (int t = 0; t < features / 50; ++t) {
        text += "    *Tab: TAB_T" + std::to_string(t) + "\r\n    {\r\n";
        text += "        *Resource: RES." + std::to_string(30000 + t) + "\r\n";
        for (int c = 0; c < 50; ++c) {
            text += "        *ComboBox: CMB_" + std::to_string(t * 50 + c) + "\r\n        {\r\n";
            text += "            *Feature: Feature" + std::to_string(t * 50 + c) + "\r\n";
            text += "        }\r\n";
        }
        text += "    }\r\n";
    }
    text += "}\r\n";
    for (int c = 0; c + 1 < features; c += 10) {
        text += "*ConstraintsArray: C" + std::to_string(c) + "\r\n{\r\n";
        text += "    *Constraint: LIST( Feature" + std::to_string(c) + ".Opt1 , Feature" +
                std::to_string(c + 1) + ".Opt2 )\r\n}\r\n";
    }
    return text;
}

class GeneratedFile {
  public:
    GeneratedFile() {
        path_ = fs::temp_directory_path() / ("qz-dqd-bench-" + std::to_string(::getpid()) + ".dqd");
        text_ = GenerateDescription(5000, 10);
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
    static GeneratedFile file;
    const std::u16string path = file.path().u16string();
    for (auto _ : state) {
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
        for (const auto& p : files) tree.Load(p.u16string());
        benchmark::DoNotOptimize(tree.GetRoot());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * bytes);
}
BENCHMARK(BM_ParseSamplePackage);

}  // namespace
