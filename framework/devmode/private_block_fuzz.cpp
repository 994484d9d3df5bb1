// Fuzz target: finding and reading the private block of a DEVMODE given by an
// application (any bytes, read as both cores' layouts).
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "framework/devmode/private_devmode.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::span<const BYTE> devmode(data, size);
    for (int core : {Qzpf::kCoreUnidrv, Qzpf::kCorePostScript}) {
        std::span<const BYTE> block = Qzpf::FindPrivateDevmodeBytes(devmode, core);
        if (block.empty()) continue;
        const auto* header = reinterpret_cast<const Qzpf::QzPrivateDevmode*>(block.data());
        if (block.size() != header->size) std::abort();
        volatile unsigned sink = Qzpf::GetPrivateDevmodeVersion(*header);
        sink = sink + Qzpf::GetPrivateDevmodeFirstUse(*header) +
               Qzpf::GetPrivateDevmodeLetterFlag(*header) +
               Qzpf::GetPrivateDevmodeModelNumber(*header).value_or(0);
        // Touch every byte a reader of the settings data may touch.
        for (BYTE b : Qzpf::GetPrivateDevmodeData(block)) sink = sink + b;
    }
    return 0;
}
