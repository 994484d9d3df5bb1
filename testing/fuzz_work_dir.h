// A temporary folder for a fuzz target (its machine root, its files), made once
// per process and removed when the process ends.
#pragma once

#include <stdlib.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

namespace qztest {

inline std::filesystem::path& FuzzWorkDirSlot() {
    static std::filesystem::path dir;
    return dir;
}

// "/tmp/qzfuzz-<tag>-XXXXXX"; empty when it cannot be made.
inline std::filesystem::path MakeFuzzWorkDir(const char* tag) {
    std::string pattern = std::string("/tmp/qzfuzz-") + tag + "-XXXXXX";
    if (const char* dir = mkdtemp(pattern.data())) {
        FuzzWorkDirSlot() = dir;
        std::atexit([] {
            std::error_code ec;
            std::filesystem::remove_all(FuzzWorkDirSlot(), ec);
        });
    }
    return FuzzWorkDirSlot();
}

}  // namespace qztest
