// Fuzz target: parses arbitrary bytes as a description file (written to a
// temporary file, with an include file beside it and the file's own name
// available for self-includes), then walks and prints the tree.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>

#include "framework/description/dqd_outline.h"
#include "framework/description/dqd_tree.h"

namespace {

const std::filesystem::path& Folder() {
    static const std::filesystem::path folder = [] {
        std::string tmpl = (std::filesystem::temp_directory_path() / "qzfuzz-dqd-XXXXXX").string();
        if (!mkdtemp(tmpl.data())) std::abort();
        std::filesystem::path p = tmpl;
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
