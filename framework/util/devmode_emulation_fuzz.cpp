// Reads arbitrary bytes as the DEVMODE emulation section of a ".cfg" file
// (one byte per character, a line feed between lines) and checks that the
// definition stays within its bounds: settings are unset or 16-bit numbers
// the lines gave, value maps stay under the cap and their differs flags match.
#include <cstddef>
#include <cstdint>
#include <string>

#include "framework/util/devmode_emulation.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::u16string section;
    section.reserve(size);
    for (size_t i = 0; i < size; ++i) section += data[i] == '\n' ? u'\0' : char16_t(data[i]);

    Qzpf::DmeDefinition definition = Qzpf::MakeStartDefinition();
    Qzpf::ApplyEmulationSection(definition, section);

    if (definition.itemCount != Qzpf::kDmeItemCount) __builtin_trap();
    for (const Qzpf::DmeItem& item : definition.items) {
        for (SHORT s : {item.merge, item.defaultValue, item.mode, item.windowsValue})
            if (s < -1) __builtin_trap();
        if (item.valueMap.size() > Qzpf::kDmeMaxValueMapRecords) __builtin_trap();
        for (const Qzpf::DmeValueRecord& r : item.valueMap) {
            if (r.differs != (r.driverValue != r.incomingValue)) __builtin_trap();
            // A mapped value gives a mapping's driver value.
            const DWORD mapped = Qzpf::CDevmodeEmulation::MapValue(item, r.incomingValue);
            bool known = false;
            for (const Qzpf::DmeValueRecord& other : item.valueMap)
                known = known ||
                        (other.incomingValue == r.incomingValue && other.driverValue == mapped);
            if (!known) __builtin_trap();
        }
        (void)Qzpf::CDevmodeEmulation::MapValue(item, 0xFFFFFFFF);
    }
    return 0;
}
