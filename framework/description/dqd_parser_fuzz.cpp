// Fuzz target: parses arbitrary bytes as a description file (written to a
// temporary file, with an include file beside it and the file's own name
// available for self-includes), then walks and prints the tree.
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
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

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::filesystem::path path = Folder() / "fuzz.dqd";
    {
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    }
    Qzpf::CDqdTree tree;
    try {
        tree.Load(path.u16string());
    } catch (const std::invalid_argument&) {
        // Bad input is reported this way; the partial tree must stay usable.
    }
    size_t entries = 0;
    tree.Walk([&](const Qzpf::CParseNode&, int) { ++entries; });
    std::string outline = Qzpf::DqdOutline(tree);
    if (entries > 0 && outline.empty()) std::abort();
    return 0;
}
