// qzdddbuild: compiles the text source of a device database into the binary
// ".ddd" file and its ".cdd" companion of a driver package.
#include <cstdio>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <string_view>

#include "render/testing/ddd_builder.h"

namespace {

const char kUsage[] =
    "usage: qzdddbuild SOURCE OUTPUT.ddd\n"
    "\n"
    "Reads the device database source SOURCE and writes OUTPUT.ddd and, beside it,\n"
    "the companion OUTPUT.cdd.\n";

bool WriteFile(const std::string& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    return static_cast<bool>(out);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 2 && (std::string_view(argv[1]) == "--help" || std::string_view(argv[1]) == "-h")) {
        std::fputs(kUsage, stdout);
        return 0;
    }
    if (argc != 3) {
        std::fputs(kUsage, stderr);
        return 2;
    }
    const std::string source = argv[1], output = argv[2];
    const size_t dot = output.rfind('.');
    if (dot == std::string::npos || output.substr(dot) != ".ddd") {
        std::fprintf(stderr, "qzdddbuild: the output must end in .ddd\n");
        return 2;
    }
    std::ifstream in(source, std::ios::binary);
    if (!in) {
        std::fprintf(stderr, "qzdddbuild: cannot read %s\n", source.c_str());
        return 1;
    }
    const std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    try {
        const dddbuild::Files files = dddbuild::Build(dddbuild::ParseSource(text));
        if (!WriteFile(output, files.ddd) ||
            !WriteFile(output.substr(0, dot) + ".cdd", files.cdd)) {
            std::fprintf(stderr, "qzdddbuild: cannot write %s\n", output.c_str());
            return 1;
        }
    } catch (const dddbuild::SourceError& e) {
        std::fprintf(stderr, "%s: %s\n", source.c_str(), e.what());
        return 1;
    }
    return 0;
}
