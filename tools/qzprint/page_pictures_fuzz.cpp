// The page pictures on any bytes: the job's commands drawn onto pictures of
// the paper each page start names (its size bounded), an answer for every
// input, never a read past it.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "tools/qzprint/page_pictures.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const std::filesystem::path stem =
        std::filesystem::temp_directory_path() /
        ("qzprint_pictures_fuzz_" + std::to_string(::getpid()));
    const std::vector<uint8_t> spool(data, data + size);
    std::string error;
    const int pages = qzprint::DrawSpoolPages(spool, stem, 16, &error);
    if (pages < 0 && error.empty()) __builtin_trap();
    for (int page = 1; page <= pages; ++page)
        std::filesystem::remove(stem.string() + "-" + std::to_string(page) + ".png");
    return 0;
}
