// Fuzz target: the special-pages summary decoder on any bytes, as a value
// read from a DEVMODE or stored settings. The whole input is the value.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "framework/devmode/sp_summary_reader.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 0xFFFFFFFFu) return 0;
    Qzpf::CSPSummaryReader reader;
    const DWORD result = reader.Decode(data, static_cast<DWORD>(size));
    if (result != 0 && result != size) std::abort();
    if ((result == 0) != (reader.GetRecordCount() == 0)) std::abort();
    Qzpf::SPSummaryItem item{};
    DWORD items = 0;
    while (reader.Next(item)) {
        if (item.kind < Qzpf::kSPKindFrontCover || item.kind > Qzpf::kSPKindException) std::abort();
        ++items;
    }
    if (items != reader.GetRecordCount()) std::abort();
    return 0;
}
