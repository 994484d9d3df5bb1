// Fuzz target: parses arbitrary bytes as a description text straight from
// the fuzzer's buffer (exactly the input's size, so a read past its end is
// caught), as the file "fuzz.dqd" of a folder that holds an include file; its
// own name is there for self-includes. The tree is walked and printed, and
// for small inputs the byte-by-byte lexer must give the same result.
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <span>
#include <stdexcept>
#include <string>

#include "framework/description/dqd_outline.h"
#include "framework/description/dqd_tree.h"

namespace {

// The folder of this run: "qzfuzz-dqd-<pid>" in the temp folder. libFuzzer
// ends without running destructors, so each run first removes the folders
// that runs no longer alive left behind.
const std::filesystem::path& Folder() {
    static const std::filesystem::path folder = [] {
        namespace fs = std::filesystem;
        const std::string prefix = "qzfuzz-dqd-";
        std::error_code ec;
        for (const auto& entry : fs::directory_iterator(fs::temp_directory_path(), ec)) {
            const std::string name = entry.path().filename().string();
            if (name.rfind(prefix, 0) != 0) continue;
            char* end = nullptr;
            const long pid = std::strtol(name.c_str() + prefix.size(), &end, 10);
            if (pid > 0 && *end == '\0' && ::kill(static_cast<pid_t>(pid), 0) != 0 &&
                errno == ESRCH) {
                fs::remove_all(entry.path(), ec);
            }
        }
        fs::path p = fs::temp_directory_path() / (prefix + std::to_string(::getpid()));
        fs::create_directories(p);
        std::ofstream(p / "inc.dqdi", std::ios::binary)
            << "#DEFINE RES StringRes\r\n*Shared: RES.1\r\n*Feature: Inc\r\n{\r\n*Option: "
               "A\r\n}\r\n";
        return p;
    }();
    return folder;
}

// The failure message (or "") and the outline of one parse.
std::string Parse(std::span<const uint8_t> text, bool bulk) {
    static const std::u16string path = (Folder() / "fuzz.dqd").u16string();
    Qzpf::CDqdTree tree;
    tree.SetBulkLexing(bulk);
    std::string result;
    try {
        tree.LoadText(text, path);
    } catch (const std::invalid_argument& e) {
        // Bad input is reported this way; the partial tree must stay usable.
        result = e.what();
    }
    size_t entries = 0;
    tree.Walk([&](const Qzpf::CParseNode&, int) { ++entries; });
    std::string outline = Qzpf::DqdOutline(tree);
    if (entries > 0 && outline.empty()) std::abort();
    return result + "|" + outline;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::span<const uint8_t> text(data, size);
    const std::string bulk = Parse(text, true);
    if (size <= 1024 && Parse(text, false) != bulk) std::abort();
    return 0;
}
