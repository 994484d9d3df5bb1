// The INI check of a package's ".cfg" files on any bytes: an answer, never a
// read past the input.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "tools/common/package_check.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string why =
        qztools::CheckIniText("f.cfg", std::string_view(reinterpret_cast<const char*>(data), size));
    if (!why.empty() && why.rfind("f.cfg, line ", 0) != 0) __builtin_trap();
    return 0;
}
