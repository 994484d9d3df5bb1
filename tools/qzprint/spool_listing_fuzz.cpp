// The spool-file listing on any bytes: the job header, the commands as the
// stored-page player reads them, the blocks for the device alone the
// listing reads itself (a fax cover sheet's texts, the device name) and the
// trailer, and whether the job is whole; an answer, never a read past the
// input.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "tools/qzprint/spool_listing.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::vector<uint8_t> spool(data, data + size);
    std::string error;
    const std::string listing = qzprint::ListSpool(spool, &error);
    if (listing.find("Job header\n") == std::string::npos) __builtin_trap();
    // Whether the job is whole, as --list judges it.
    qzprint::JobNotWhole(spool);
    return 0;
}
