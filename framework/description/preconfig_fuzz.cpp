// Reads arbitrary bytes as the ".cfg" section of a driver (NUL-separated
// key=value lines) and builds the description text from them. Whatever the
// lines say, the text must keep its fixed shape: only plain names and the
// fixed keywords, braces only on lines of their own, no quotes or comments.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "framework/description/preconfig.h"

namespace {

bool PlainChar(char c) {
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_' ||
           c == ' ' || c == '.' || c == '!' || c == ':' || c == ',' || c == '(' || c == ')' ||
           c == '*';
}

void CheckShape(std::string_view text) {
    size_t depth = 0;
    size_t pos = 0;
    while (pos < text.size()) {
        const size_t end = text.find('\n', pos);
        if (end == std::string_view::npos) __builtin_trap();  // every line ends with LF
        const std::string_view line = text.substr(pos, end - pos);
        if (line == "{") {
            if (++depth > 1) __builtin_trap();
        } else if (line == "}") {
            if (depth-- == 0) __builtin_trap();
        } else {
            if (line.empty() || line[0] != '*') __builtin_trap();
            for (char c : line) {
                if (!PlainChar(c)) __builtin_trap();
            }
            if (line.find("//") != std::string_view::npos) __builtin_trap();
        }
        pos = end + 1;
    }
    if (depth != 0) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view section(reinterpret_cast<const char*>(data), size);
    Qzpf::PreConfigMaps maps;
    Qzpf::ParsePreConfigSection(section, maps);
    CheckShape(Qzpf::BuildPreConfigText(maps));
    return 0;
}
