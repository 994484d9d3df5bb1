// The PCL XL listing on any bytes: the job header, the stream read tag by
// tag, the trailer; an answer (a listing, and an error for a damaged
// stream), never a read past the input.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "tools/qzprint/pclxl_listing.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::vector<uint8_t> spool(data, data + size);
    std::string error;
    const std::string listing = qzprint::ListPclXlJob(spool, &error);
    if (listing.find("Job header\n") != 0 || listing.find("Job trailer\n") == std::string::npos)
        __builtin_trap();
    // A job that enters no PCL XL is always a damaged one.
    if (qzprint::PclXlStreamStart(spool) == std::string::npos && error.empty()) __builtin_trap();
    return 0;
}
