// Fuzz target: the address text parsers must accept or refuse any text without reading past it.
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "devmgr/transport/address_text.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // A copy without terminator makes any read past the end visible to the sanitizer.
    const std::string text(reinterpret_cast<const char*>(data), size);
    std::array<uint8_t, 4> v4;
    std::array<uint8_t, 10> ipx;
    std::array<uint8_t, 16> v6;
    if (pmc_parse_ipv4_text(text, &v4)) {
        char buf[16];
        const std::string_view back = pmc_format_ipv4(v4, buf);
        std::array<uint8_t, 4> again;
        if (!pmc_parse_ipv4_text(back, &again) || again != v4) __builtin_trap();
    }
    pmc_parse_ipx_text(text, &ipx);
    pmc_parse_ipv6_groups(text, &v6);
    return 0;
}
