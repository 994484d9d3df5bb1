// A display name from a description, on any bytes, as the listings clean it:
// never longer than the name, no blank at either end or two together, never
// a read past the name; what a listing prints of it holds no control byte.
#include <cstddef>
#include <cstdint>
#include <string>

#include "tools/common/text_out.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string name(reinterpret_cast<const char*>(data), size);
    const std::string clean = qztools::CleanDisplayName(name);
    if (clean.size() > name.size()) __builtin_trap();
    if (!clean.empty() && (clean.front() == ' ' || clean.back() == ' ')) __builtin_trap();
    if (clean.find("  ") != std::string::npos) __builtin_trap();
    // What a listing prints of it holds no control byte.
    for (const unsigned char c : qztools::Printable(clean))
        if (c < 0x20 || c == 0x7F) __builtin_trap();
    return 0;
}
