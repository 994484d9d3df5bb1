// Fuzz target: the trace log's DEVMODE dumps over DEVMODE bytes of any size and
// content (applications hand these to the driver). The switch stays 0, so the
// text is formatted and dropped.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>

#include "framework/util/trace_log.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // A heap copy of exactly `size` bytes (new[] aligns it for a DEVMODEW), so
    // AddressSanitizer sees any read past what the dumps were told is there.
    std::unique_ptr<BYTE[]> bytes(new BYTE[size]);
    if (size > 0) std::memcpy(bytes.get(), data, size);
    const auto* devmode = reinterpret_cast<const DEVMODEW*>(bytes.get());
    Qzpf::CLog log;
    log.DumpPublicDevmode(devmode, size);
    log.DumpDevmodeFields(devmode, size);
    return 0;
}
