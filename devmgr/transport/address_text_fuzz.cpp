// Fuzz target of the address texts: the strict parsers, the network utility's text functions
// (numeric only: no name is ever looked up) and the address object must accept or refuse any
// text without reading past it.
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string_view>

#include "devmgr/transport/address_text.h"
#include "devmgr/transport/network_address.h"

namespace {

// The input in a heap block of exactly its size, so a read one past the end is seen.
std::unique_ptr<char[]> exact_copy(const uint8_t* data, size_t size, bool terminated) {
    std::unique_ptr<char[]> copy(new char[size + (terminated ? 1 : 0)]);
    if (size > 0) std::memcpy(copy.get(), data, size);
    if (terminated) copy[size] = '\0';
    return copy;
}

void parsers(std::string_view text) {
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
}

// The utility takes C strings: text up to the first zero byte.
void utility(const char* text) {
    int err = 0;
    IPmcNetUtil* util = pmc_get_net_util(&err);
    if (util == nullptr) return;
    int protocol = 0;
    const bool is_address = util->is_address(text);
    if (util->get_protocol(text, &protocol) == 0 && protocol == 0) __builtin_trap();
    IPmsOctets* normal = nullptr;
    if (util->normalize_address_text(text, &normal) == 0) {
        bool same = false;
        const char* n = normal->length() ? reinterpret_cast<const char*>(normal->data()) : "";
        if (is_address && (util->is_same_address(text, n, &same) != 0 || !same)) {
            __builtin_trap();
        }
        normal->destroy();
    }
    PmcAddressPtr address(pmc_create_network_address(&err));
    if (address && address->set_address(text) == 0) {
        IPmcNetworkAddress* copy = nullptr;
        if (address->clone(&copy) == 0) {
            if (!copy->equals(address.get())) __builtin_trap();
            copy->destroy();
        }
        address->normalize();
        address->is_valid();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 4096) return 0;
    const auto bare = exact_copy(data, size, false);
    parsers(std::string_view(bare.get(), size));
    const auto text = exact_copy(data, size, true);
    utility(text.get());
    return 0;
}
