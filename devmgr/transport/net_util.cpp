// The network utility in its two forms: over the WinSock 2 name-resolution functions
// (getaddrinfo, getnameinfo) and over the WinSock 1.1 ones (inet_addr, gethostbyname, ...).
// The adapter questions (source address, interface count, physical addresses) are shared.
#include <strings.h>

#include <array>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <new>
#include <string>
#include <vector>

#include "devmgr/transport/address_text.h"
#include "devmgr/transport/datagram_socket.h"
#include "devmgr/transport/local_tables.h"
#include "devmgr/transport/network_address.h"
#include "devmgr/transport/network_address_seams.h"
#include "devmgr/transport/socket_api.h"

namespace {

namespace api = NPmcSocketAPI;

// Null stands for both a failed creation and a failed assign; in the second case the half-made
// object is destroyed first. The caller owns the result.
IPmsOctets* make_octets(std::string_view text) {
    int err = 0;
    IPmsOctets* o = pms_create_octets(&err);
    if (o && o->assign(text.data(), static_cast<int>(text.size())) != 0) {
        o->destroy();
        return nullptr;
    }
    return o;
}

// Hands out a copy of `text`; PMC_E_MEMORY when it cannot be made.
int give_copy(std::string_view text, IPmsOctets** out) {
    *out = make_octets(text);
    return *out ? 0 : PMC_E_MEMORY;
}

// Null when the object cannot be created or when `set` refuses the text, protocol or port. Callers
// cannot tell these apart and report PMC_E_MEMORY for both.
PmcAddressPtr make_address(const char* text, int protocol, uint16_t port) {
    int err = 0;
    PmcAddressPtr a(pmc_create_network_address(&err));
    if (a && a->set(text, protocol, port) != 0) a.reset();
    return a;
}

// Frees a getaddrinfo result on every path.
struct AddrInfoResult {
    ADDRINFOA* head = nullptr;
    // Callers declare this after their PmcWinsockStartup guard. Locals are destroyed in reverse
    // order, so the list is freed while the guard still exists; keep that order.
    ~AddrInfoResult() {
        if (head) api::freeaddrinfo(head);
    }
};

// The lookup is confined to numeric text only if `flags` holds AI_NUMERICHOST; with AI_PASSIVE
// alone a host name is resolved too. An empty result counts as a failure, so on 0 the callers may
// use `head` unchecked.
int numeric_lookup(const char* text, int flags, int family, AddrInfoResult& result) {
    ADDRINFOA hints{};
    hints.ai_flags = flags;
    hints.ai_family = family;
    // Naming one socket type keeps getaddrinfo from listing the same address once for each type.
    hints.ai_socktype = SOCK_DGRAM;
    return api::getaddrinfo(text, nullptr, &hints, &result.head) == 0 && result.head ? 0
                                                                                     : PMC_E_SYSTEM;
}

// The address object (numeric host and port) of one getaddrinfo entry: PMC_E_SYSTEM when
// getnameinfo fails, PMC_E_MEMORY when the object cannot be made.
int entry_address(const ADDRINFOA& entry, PmcAddressPtr& address) {
    char host[NI_MAXHOST], serv[NI_MAXSERV];
    // Both parts are asked for in numeric form: the host must be text that `set` can take, and the
    // service must be digits for atoi.
    if (api::getnameinfo(entry.ai_addr, static_cast<int>(entry.ai_addrlen), host, sizeof host, serv,
                         sizeof serv, NI_NUMERICHOST | NI_NUMERICSERV) != 0)
        return PMC_E_SYSTEM;
    address = make_address(host, pmc_family_to_protocol(entry.ai_family),
                           static_cast<uint16_t>(std::atoi(serv)));
    return address ? 0 : PMC_E_MEMORY;
}

// Six bytes give 17 characters, such as 00-1A-2B-3C-4D-5E, plus the terminator, hence the 18-byte
// buffer. Shorter addresses give an empty text, which `give` turns into PMC_E_NOT_ADDRESS; bytes
// after the sixth are ignored.
std::string mac_text(const BYTE* b, DWORD length) {
    if (length < 6) return {};
    char buf[18];
    std::snprintf(buf, sizeof buf, "%02X-%02X-%02X-%02X-%02X-%02X", b[0], b[1], b[2], b[3], b[4],
                  b[5]);
    return buf;
}

// Adapter lists of IP Helper: asks for the size, then fills a buffer. 0, -7 for a failed query
// (or ERROR_NO_DATA reported through `no_data`), -10 when the library or function is missing.
int adapters_info(std::vector<uint8_t>& buffer, bool* no_data = nullptr) {
    if (NPmcIpHelpAPI::check() != 0 || !NPmcIpHelpAPI::GetAdaptersInfo)
        return PMC_E_LIBRARY_MISSING;
    ULONG size = 0;
    DWORD r = NPmcIpHelpAPI::GetAdaptersInfo(nullptr, &size);
    // The function still returns PMC_E_NOT_ADDRESS in this case, so a caller that passes `no_data`
    // has to test it before the return value.
    if (r == ERROR_NO_DATA && no_data) *no_data = true;
    // ERROR_BUFFER_OVERFLOW is the expected answer to a null buffer and means `size` now holds the
    // bytes needed. Any other answer, success included, leaves nothing to fetch.
    if (r != ERROR_BUFFER_OVERFLOW) return PMC_E_NOT_ADDRESS;
    // The entries are linked by pointers into this buffer, so it must neither be resized nor go
    // out of scope while a list is being walked.
    buffer.assign(size, 0);
    r = NPmcIpHelpAPI::GetAdaptersInfo(reinterpret_cast<IP_ADAPTER_INFO*>(buffer.data()), &size);
    return r == 0 ? 0 : PMC_E_NOT_ADDRESS;
}

// Same two-step query as `adapters_info`, limited to one address family. It has no separate signal
// for an empty system: that also comes back as PMC_E_NOT_ADDRESS.
int adapters_addresses(ULONG family, std::vector<uint8_t>& buffer) {
    if (NPmcIpHelpAPI::check() != 0 || !NPmcIpHelpAPI::GetAdaptersAddresses)
        return PMC_E_LIBRARY_MISSING;
    // Skip anycast, multicast, DNS servers and friendly names.
    constexpr ULONG kFlags = 30;
    ULONG size = 0;
    ULONG r = NPmcIpHelpAPI::GetAdaptersAddresses(family, kFlags, nullptr, nullptr, &size);
    if (r != ERROR_BUFFER_OVERFLOW) return PMC_E_NOT_ADDRESS;
    buffer.assign(size, 0);
    r = NPmcIpHelpAPI::GetAdaptersAddresses(
        family, kFlags, nullptr, reinterpret_cast<IP_ADAPTER_ADDRESSES*>(buffer.data()), &size);
    return r == 0 ? 0 : PMC_E_NOT_ADDRESS;
}

// Null for an empty buffer makes the callers' loops run zero times.
const IP_ADAPTER_INFO* first_info(const std::vector<uint8_t>& b) {
    return b.empty() ? nullptr : reinterpret_cast<const IP_ADAPTER_INFO*>(b.data());
}
const IP_ADAPTER_ADDRESSES* first_addresses(const std::vector<uint8_t>& b) {
    return b.empty() ? nullptr : reinterpret_cast<const IP_ADAPTER_ADDRESSES*>(b.data());
}
// Used on the GetAdaptersAddresses lists, where tunnels are left out as well as loopback. The
// loops over GetAdaptersInfo test for loopback alone.
bool usable_type(DWORD type) {
    return type != MIB_IF_TYPE_LOOPBACK && type != IF_TYPE_TUNNEL;
}
bool all_zero(const uint8_t* b, size_t n) {
    for (size_t i = 0; i < n; ++i)
        if (b[i]) return false;
    return true;
}
// The length is checked before the cast, since a shorter address would be read past its end. The
// pointer returned aims into the adapter buffer and lives only as long as that does.
const uint8_t* ipv6_bytes(const SOCKET_ADDRESS& a) {
    if (!a.lpSockaddr || a.iSockaddrLength < static_cast<INT>(sizeof(SOCKADDR_IN6)) ||
        a.lpSockaddr->sa_family != AF_INET6)
        return nullptr;
    return reinterpret_cast<const SOCKADDR_IN6*>(a.lpSockaddr)->sin6_addr.s6_addr;
}

// Holds what both WinSock forms share. Text comparison and matching go through the virtual
// `normalize_address_text` and `get_protocol`, so their results follow the derived class, while
// adapter queries use IP Helper directly.
class NetUtilBase : public IPmcNetUtil {
  public:
    explicit NetUtilBase(PmcWinsockStartup::Version version) : version_(version) {}
    // Requires an object made with plain new, as `create_util` does.
    void destroy() override { delete this; }

    // Any failure of `get_protocol` reads as "not an address", including a WinSock that would not
    // start.
    bool is_address(const char* text) override {
        int protocol = 0;
        return text && get_protocol(text, &protocol) == 0 && protocol != 0;
    }

    // Compares normalised forms, so two spellings of one address match: in the WinSock 2 form
    // "0:0:0:0:0:0:0:1" and "::1" both become "::1". If either text cannot be normalised, its
    // error is returned and `same` stays false.
    int is_same_address(const char* a, const char* b, bool* same) override {
        if (!a || !b || !same) return PMC_E_ARG;
        *same = false;
        IPmsOctets* na = nullptr;
        IPmsOctets* nb = nullptr;
        int r = normalize_address_text(a, &na);
        if (r == 0) r = normalize_address_text(b, &nb);
        if (r == 0) *same = na->equals(nb);
        // The pointers start as null, so whichever text was normalised before a failure is still
        // released.
        if (na) na->destroy();
        if (nb) nb->destroy();
        return r;
    }

    // IPv4 peers are answered from the local tables. For IPv6 the system is asked which interface
    // reaches the peer, then the adapter list is searched for that index and its first unicast
    // address becomes the result, with the peer's port.
    int get_source_address(const IPmcNetworkAddress* peer, IPmcNetworkAddress** out) override {
        if (!peer || !out) return PMC_E_ARG;
        const int protocol = peer->get_protocol();
        if (protocol == IPmcNetworkAddress::PROTOCOL_IPX) return PMC_E_NOT_AVAILABLE;
        if (protocol != IPmcNetworkAddress::PROTOCOL_IPV4 &&
            protocol != IPmcNetworkAddress::PROTOCOL_IPV6)
            return PMC_E_ARG;
        // IPv4 answers come from the route and address tables.
        if (protocol == IPmcNetworkAddress::PROTOCOL_IPV4)
            return pmc_get_source_address_ipv4(peer, out);
        if (NPmcIpHelpAPI::check() != 0 || !NPmcIpHelpAPI::GetBestInterfaceEx ||
            !NPmcIpHelpAPI::GetAdaptersAddresses)
            return PMC_E_NOT_AVAILABLE;
        int status = 0;
        // Asks for 2.2 rather than `version_`, because this shared path needs getaddrinfo and
        // getnameinfo whichever derived class it runs in.
        PmcWinsockStartup guard(PmcWinsockStartup::V2_2, &status);
        if (status != 0) return status;
        if (!api::getaddrinfo) return PMC_E_NOT_AVAILABLE;
        AddrInfoResult peer_ai;
        if (numeric_lookup(peer->text(), AI_PASSIVE | AI_NUMERICHOST, AF_UNSPEC, peer_ai) != 0)
            return PMC_E_SYSTEM;
        DWORD index = 0;
        if (NPmcIpHelpAPI::GetBestInterfaceEx(peer_ai.head->ai_addr, &index) != 0)
            return PMC_E_NOT_AVAILABLE;
        const int family = peer_ai.head->ai_family;
        std::vector<uint8_t> buffer;
        if (adapters_addresses(static_cast<ULONG>(family), buffer) != 0) return PMC_E_SYSTEM;
        for (auto* a = first_addresses(buffer); a; a = a->Next) {
            // Just the first unicast address of an adapter is looked at; an adapter whose first
            // one is missing or of another family is passed over.
            const auto* u = a->FirstUnicastAddress;
            if (!u || !u->Address.lpSockaddr || u->Address.lpSockaddr->sa_family != family)
                continue;
            // An adapter carries separate IPv4 and IPv6 indexes, which may differ, so the one
            // compared must belong to the peer's family.
            if ((family == AF_INET6 ? a->Ipv6IfIndex : a->IfIndex) != index) continue;
            char host[NI_MAXHOST];
            if (api::getnameinfo(u->Address.lpSockaddr, u->Address.iSockaddrLength, host,
                                 sizeof host, nullptr, 0, NI_NUMERICHOST) != 0)
                return PMC_E_SYSTEM;
            PmcAddressPtr result = make_address(host, protocol, peer->get_port());
            if (!result) return PMC_E_MEMORY;
            *out = result.release();
            return 0;
        }
        // The chosen interface was not in the list or had no fitting address.
        return PMC_E_SYSTEM;
    }

    // A "no" is an answer, not an error: apart from a null `available`, the paths here return 0
    // and put the result in the flag.
    int transport_available(int protocol, bool* available) override {
        if (!available) return PMC_E_ARG;
        *available = false;
        if (protocol == IPmcNetworkAddress::PROTOCOL_IPV4) {
            std::vector<uint8_t> buffer;
            bool no_data = false;
            const int r = adapters_info(buffer, &no_data);
            // No adapters at all settles the question as unavailable, without trying a socket.
            if (no_data) return 0;
            if (r == 0) {
                for (auto* a = first_info(buffer); a; a = a->Next)
                    if (a->Type != MIB_IF_TYPE_LOOPBACK &&
                        std::strcmp(a->IpAddressList.IpAddress.String, "0.0.0.0") != 0)
                        *available = true;
                return 0;
            }
            // The adapter list could not be read, so opening a datagram socket serves as the test
            // instead.
            return socket_opens(protocol, available);
        }
        if (protocol == IPmcNetworkAddress::PROTOCOL_IPV6) {
            std::vector<uint8_t> buffer;
            // Unlike IPv4, a failed query here is taken as "not available" and no socket is tried.
            if (adapters_addresses(AF_INET6, buffer) != 0) return 0;
            for (auto* a = first_addresses(buffer); a; a = a->Next) {
                if (!usable_type(a->IfType) || !a->FirstUnicastAddress) continue;
                const uint8_t* b = ipv6_bytes(a->FirstUnicastAddress->Address);
                // The all-zero address is the unspecified one, so it does not show that IPv6 is
                // configured.
                if (b && !all_zero(b, 16)) *available = true;
            }
            return 0;
        }
        return socket_opens(protocol, available);
    }

    int get_interface_count(int protocol, int* count) override {
        if (!count) return PMC_E_ARG;
        *count = 0;
        std::vector<uint8_t> buffer;
        if (protocol == IPmcNetworkAddress::PROTOCOL_IPV4) {
            bool no_data = false;
            const int r = adapters_info(buffer, &no_data);
            // Must come before the test of `r`, which is non-zero here too; no adapters means a
            // count of 0 and success.
            if (no_data) return 0;
            if (r != 0) return r;
            for (auto* a = first_info(buffer); a; a = a->Next)
                if (a->Type != MIB_IF_TYPE_LOOPBACK) ++*count;
            return 0;
        }
        if (protocol == IPmcNetworkAddress::PROTOCOL_IPV6) {
            const int r = adapters_addresses(AF_INET6, buffer);
            if (r != 0) return r;
            for (auto* a = first_addresses(buffer); a; a = a->Next)
                if (a->FirstUnicastAddress && usable_type(a->IfType)) ++*count;
            return 0;
        }
        return PMC_E_ARG;
    }

    // Finds the adapter that holds the address `text` and gives its hardware address as dashed
    // hex. An empty `text` takes the first adapter that qualifies.
    int get_physical_address(int protocol, const char* text, IPmsOctets** out) override {
        if (!text || !out) return PMC_E_ARG;
        std::vector<uint8_t> buffer;
        if (protocol == IPmcNetworkAddress::PROTOCOL_IPV4) {
            const int r = adapters_info(buffer);
            if (r != 0) return r;
            for (auto* a = first_info(buffer); a; a = a->Next) {
                if (a->Type == MIB_IF_TYPE_LOOPBACK) continue;
                // Compares with the first address in the adapter's list, as plain text, so `text`
                // must be in the same dotted form without leading zeros.
                if (*text && std::strcmp(a->IpAddressList.IpAddress.String, text) != 0) continue;
                // The first match decides: if its hardware address is shorter than six bytes, the
                // result is PMC_E_NOT_ADDRESS and later adapters are not tried.
                return give(mac_text(a->Address, a->AddressLength), out);
            }
            return PMC_E_NOT_ADDRESS;
        }
        if (protocol == IPmcNetworkAddress::PROTOCOL_IPV6) {
            const int r = adapters_addresses(AF_INET6, buffer);
            if (r != 0) return r;
            for (auto* a = first_addresses(buffer); a; a = a->Next) {
                if (!usable_type(a->IfType)) continue;
                // Here every unicast address of the adapter is compared, since IPv6 adapters
                // commonly hold several, such as a link-local and a global one.
                for (auto* u = a->FirstUnicastAddress; u; u = u->Next) {
                    const uint8_t* b = ipv6_bytes(u->Address);
                    if (!b || all_zero(b, 16)) continue;
                    if (!*text || same_ipv6(b, u->Address, text))
                        return give(mac_text(a->PhysicalAddress, a->PhysicalAddressLength), out);
                }
            }
            return PMC_E_NOT_ADDRESS;
        }
        return PMC_E_ARG;
    }

    // Compares without regard to case, so "00-1a-2b-3c-4d-5e" matches the upper-case form built by
    // `mac_text`, but the dashes are required. The IPv6 list is consulted only if the IPv4 list
    // could not be read.
    int is_local_physical_address(const char* text, bool* local) override {
        if (!text || !local) return PMC_E_ARG;
        *local = false;
        std::vector<uint8_t> buffer;
        if (adapters_info(buffer) == 0) {
            for (auto* a = first_info(buffer); a; a = a->Next)
                if (a->Type != MIB_IF_TYPE_LOOPBACK &&
                    strcasecmp(mac_text(a->Address, a->AddressLength).c_str(), text) == 0)
                    *local = true;
            return 0;
        }
        const int r = adapters_addresses(AF_INET6, buffer);
        if (r != 0) return r;
        for (auto* a = first_addresses(buffer); a; a = a->Next)
            if (usable_type(a->IfType) &&
                strcasecmp(mac_text(a->PhysicalAddress, a->PhysicalAddressLength).c_str(), text) ==
                    0)
                *local = true;
        return 0;
    }

  protected:
    // Empty text is how `mac_text` reports an address that is too short; `out` is left untouched
    // then.
    static int give(const std::string& text, IPmsOctets** out) {
        if (text.empty()) return PMC_E_NOT_ADDRESS;
        *out = make_octets(text);
        return *out ? 0 : PMC_E_MEMORY;
    }

    // Writes the 16 bytes as eight full groups, normalises that, and compares it with `text`
    // ignoring case. `text` itself is not normalised, so it must already be in the short form.
    // With scope id 2, both "fe80::1" and "fe80::1%2" match the address fe80::1.
    bool same_ipv6(const uint8_t* b, const SOCKET_ADDRESS& address, const char* text) {
        char raw[64];
        std::snprintf(raw, sizeof raw,
                      "%02x%02x:%02x%02x:%02x%02x:%02x%02x:%02x%02x:%02x%02x:%02x%02x:%02x%02x",
                      b[0], b[1], b[2], b[3], b[4], b[5], b[6], b[7], b[8], b[9], b[10], b[11],
                      b[12], b[13], b[14], b[15]);
        IPmsOctets* normal = nullptr;
        if (normalize_address_text(raw, &normal) != 0) return false;
        // Copied into a string because the octets object is destroyed on the next line.
        const std::string n(pms_view(normal));
        normal->destroy();
        if (strcasecmp(n.c_str(), text) == 0) return true;
        const auto scope = reinterpret_cast<const SOCKADDR_IN6*>(address.lpSockaddr)->sin6_scope_id;
        // Scope 0 means no zone is set, so there is no second spelling to try.
        if (scope == 0) return false;
        const std::string scoped = n + "%" + std::to_string(scope);
        return strcasecmp(scoped.c_str(), text) == 0;
    }

    // Opens a socket just to see whether it can be done, then destroys it. Failure leaves the flag
    // as the caller set it, false, and still returns 0.
    static int socket_opens(int protocol, bool* available) {
        DataGramSocket* s = nullptr;
        if (pmc_new_datagram_socket(protocol, &s) == 0) {
            *available = true;
            s->destroy();
        }
        return 0;
    }

    // The WinSock version the derived class asks for whenever it starts WinSock.
    PmcWinsockStartup::Version version_;
};

// ---- WinSock 2.2 ----

class CPmcNetUtilWinsock2 final : public NetUtilBase {
  public:
    CPmcNetUtilWinsock2() : NetUtilBase(PmcWinsockStartup::V2_2) {}

    int normalize_address_text(const char* text, IPmsOctets** out) override {
        if (!text || !out) return PMC_E_ARG;
        // IPX text is recognised first and copied unchanged, so it needs no WinSock and skips the
        // lookup below.
        if (pmc_parse_ipx_text(text, nullptr)) return give_copy(text, out);
        return numeric_host_text(text, NI_NUMERICHOST, out);
    }

    // `protocol` is zeroed before any lookup, so a failure after the argument check leaves 0 and
    // not a stale value.
    int get_protocol(const char* text, int* protocol) override {
        if (!text || !protocol) return PMC_E_ARG;
        *protocol = 0;
        if (pmc_parse_ipx_text(text, nullptr)) {
            *protocol = IPmcNetworkAddress::PROTOCOL_IPX;
            return 0;
        }
        int status = 0;
        PmcWinsockStartup guard(version_, &status);
        if (status != 0) return status;
        if (!api::getaddrinfo) return PMC_E_SYSTEM;
        AddrInfoResult ai;
        // AI_NUMERICHOST makes a host name fail at once instead of being sent to the resolver,
        // which could block.
        if (numeric_lookup(text, AI_PASSIVE | AI_NUMERICHOST, AF_UNSPEC, ai) != 0)
            return PMC_E_SYSTEM;
        *protocol = pmc_family_to_protocol(ai.head->ai_family);
        return 0;
    }

    // Appends to `out` without clearing it. If memory runs out partway, the addresses added so far
    // remain in the list beside the error.
    int resolve_host(const char* name, PmcAddressList* out) override {
        if (!name || !out) return PMC_E_ARG;
        int status = 0;
        PmcWinsockStartup guard(version_, &status);
        if (status != 0) return status;
        if (!api::getaddrinfo) return PMC_E_SYSTEM;
        AddrInfoResult ai;
        // AI_NUMERICHOST is left out here so that names are resolved; numeric text works as well.
        if (numeric_lookup(name, AI_PASSIVE, AF_UNSPEC, ai) != 0) return PMC_E_SYSTEM;
        for (ADDRINFOA* p = ai.head; p; p = p->ai_next) {
            PmcAddressPtr a;
            const int s = entry_address(*p, a);
            if (s == PMC_E_SYSTEM) continue;  // an entry without a name is passed over
            if (s != 0) return s;
            out->push_back(std::move(a));
        }
        return 0;
    }

    int get_host_name(const char* text, IPmsOctets** out) override {
        if (!text || !out) return PMC_E_ARG;
        // NI_NAMEREQD turns an address without a name into an error; without it getnameinfo would
        // hand back the numeric text as if it were a name.
        return numeric_host_text(text, NI_NAMEREQD, out);
    }

    // Resolves the machine's own host name in the family of `protocol` and takes the first entry,
    // so the answer depends on how the host's name resolution is set up.
    int get_local_address(int protocol, IPmcNetworkAddress** out) override {
        if (!out) return PMC_E_ARG;
        if (protocol == IPmcNetworkAddress::PROTOCOL_IPX) return PMC_E_NOT_AVAILABLE;
        int status = 0;
        PmcWinsockStartup guard(version_, &status);
        if (status != 0) return status;
        if (!api::getaddrinfo) return PMC_E_SYSTEM;
        char name[NI_MAXHOST];
        if (api::gethostname(name, sizeof name) != 0) return PMC_E_SYSTEM;
        AddrInfoResult ai;
        if (numeric_lookup(name, AI_PASSIVE, pmc_protocol_to_family(protocol), ai) != 0)
            return PMC_E_SYSTEM;
        PmcAddressPtr a;
        if (const int s = entry_address(*ai.head, a)) return s;
        *out = a.release();
        return 0;
    }

    // Looks up the service without a host, then has getnameinfo print the port as digits. This
    // avoids handling byte order and the address layout of each family: "161" comes back as "161"
    // and is stored as 161.
    int get_service_port(const char* service, int protocol, uint16_t* port) override {
        if (!service || !port) return PMC_E_ARG;
        int status = 0;
        PmcWinsockStartup guard(version_, &status);
        if (status != 0) return status;
        if (!api::getaddrinfo) return PMC_E_SYSTEM;
        ADDRINFOA hints{};
        hints.ai_flags = AI_PASSIVE;
        hints.ai_family = pmc_protocol_to_family(protocol);
        hints.ai_socktype = SOCK_DGRAM;
        AddrInfoResult ai;
        if (api::getaddrinfo(nullptr, service, &hints, &ai.head) != 0 || !ai.head)
            return PMC_E_SYSTEM;
        char serv[NI_MAXSERV];
        if (api::getnameinfo(ai.head->ai_addr, static_cast<int>(ai.head->ai_addrlen), nullptr, 0,
                             serv, sizeof serv, NI_NUMERICSERV) != 0)
            return PMC_E_SYSTEM;
        *port = static_cast<uint16_t>(std::atoi(serv));
        return 0;
    }

  private:
    // Looks `text` up as a numeric address and hands out the host text getnameinfo gives
    // for it with `name_flags`.
    int numeric_host_text(const char* text, int name_flags, IPmsOctets** out) {
        // AI_NUMERICHOST confines the input to addresses, and `name_flags` decides the output:
        // NI_NUMERICHOST gives the system's standard spelling, so "0:0:0:0:0:0:0:1" becomes "::1",
        // while NI_NAMEREQD gives a host name or fails.
        int status = 0;
        PmcWinsockStartup guard(version_, &status);
        if (status != 0) return status;
        if (!api::getaddrinfo) return PMC_E_SYSTEM;
        AddrInfoResult ai;
        if (numeric_lookup(text, AI_PASSIVE | AI_NUMERICHOST, AF_UNSPEC, ai) != 0)
            return PMC_E_SYSTEM;
        char host[NI_MAXHOST];
        if (api::getnameinfo(ai.head->ai_addr, static_cast<int>(ai.head->ai_addrlen), host,
                             sizeof host, nullptr, 0, name_flags) != 0)
            return PMC_E_SYSTEM;
        return give_copy(host, out);
    }
};

// ---- WinSock 1.1 ----

class CPmcNetUtilWinsock1 final : public NetUtilBase {
  public:
    CPmcNetUtilWinsock1() : NetUtilBase(PmcWinsockStartup::V1_1) {}

    // Works by parsing alone and does not start WinSock. IPv4 text is rebuilt from its four
    // octets, which gives equal addresses equal text.
    int normalize_address_text(const char* text, IPmsOctets** out) override {
        if (!text || !out) return PMC_E_ARG;
        std::array<uint8_t, 4> b;
        if (pmc_parse_ipv4_text(text, &b)) {
            char buf[16];
            return give_copy(pmc_format_ipv4(b, buf), out);
        }
        if (pmc_parse_ipx_text(text, nullptr)) return give_copy(text, out);
        return PMC_E_NOT_ADDRESS;
    }

    int get_protocol(const char* text, int* protocol) override {
        if (!text || !protocol) return PMC_E_ARG;
        *protocol = 0;
        if (pmc_parse_ipv4_text(text, nullptr))
            *protocol = IPmcNetworkAddress::PROTOCOL_IPV4;
        else if (pmc_parse_ipx_text(text, nullptr))
            *protocol = IPmcNetworkAddress::PROTOCOL_IPX;
        else
            return PMC_E_NOT_ADDRESS;
        return 0;
    }

    // Like the WinSock 2 form it appends to `out` and keeps earlier entries on an error, but an
    // address that cannot be turned into text ends the call instead of being passed over.
    int resolve_host(const char* name, PmcAddressList* out) override {
        if (!name || !out) return PMC_E_ARG;
        int status = 0;
        PmcWinsockStartup guard(version_, &status);
        if (status != 0) return status;
        HOSTENT* h = api::gethostbyname(name);
        // The length check protects the four-byte copies below. The HOSTENT belongs to WinSock and
        // must not be freed.
        if (!h || !h->h_addr_list || h->h_length != 4) return PMC_E_SYSTEM;
        for (char** p = h->h_addr_list; *p; ++p) {
            IN_ADDR in;
            std::memcpy(&in.s_addr, *p, 4);
            // inet_ntoa returns a buffer that its next call overwrites, so the address object is
            // made from it before the loop goes on.
            const char* text = api::inet_ntoa(in);
            if (!text) return PMC_E_SYSTEM;
            PmcAddressPtr a = make_address(text, pmc_family_to_protocol(h->h_addrtype), 0);
            if (!a) return PMC_E_MEMORY;
            out->push_back(std::move(a));
        }
        return 0;
    }

    int get_host_name(const char* text, IPmsOctets** out) override {
        if (!text || !out) return PMC_E_ARG;
        int status = 0;
        PmcWinsockStartup guard(version_, &status);
        if (status != 0) return status;
        const ULONG addr = api::inet_addr(text);
        if (addr == INADDR_NONE && std::strncmp(text, "255.255.255.255", 15) != 0)
            return PMC_E_SYSTEM;
        // `addr` is already in network byte order, as gethostbyaddr expects.
        HOSTENT* h = api::gethostbyaddr(reinterpret_cast<const char*>(&addr), 4, AF_INET);
        if (!h || !h->h_name) return PMC_E_SYSTEM;
        return give_copy(h->h_name, out);
    }

    // Takes the first address listed for the machine's own host name, with port 0.
    int get_local_address(int protocol, IPmcNetworkAddress** out) override {
        if (!out) return PMC_E_ARG;
        if (protocol == IPmcNetworkAddress::PROTOCOL_IPX) return PMC_E_NOT_AVAILABLE;
        int status = 0;
        PmcWinsockStartup guard(version_, &status);
        if (status != 0) return status;
        char name[NI_MAXHOST];
        if (api::gethostname(name, sizeof name) != 0) return PMC_E_SYSTEM;
        HOSTENT* h = api::gethostbyname(name);
        if (!h || !h->h_addr_list || !h->h_addr_list[0] || h->h_length != 4) return PMC_E_SYSTEM;
        IN_ADDR in;
        std::memcpy(&in.s_addr, h->h_addr_list[0], 4);
        PmcAddressPtr a = make_address(api::inet_ntoa(in), IPmcNetworkAddress::PROTOCOL_IPV4, 0);
        if (!a) return PMC_E_MEMORY;
        *out = a.release();
        return 0;
    }

    // The protocol argument is ignored: services are looked up for UDP whatever it holds.
    int get_service_port(const char* service, int, uint16_t* port) override {
        if (!service || !port) return PMC_E_ARG;
        int status = 0;
        PmcWinsockStartup guard(version_, &status);
        if (status != 0) return status;
        SERVENT* s = api::getservbyname(service, "udp");
        // s_port is in network byte order. On a little-endian machine port 161 reads as 0xA100, or
        // 41216, until ntohs swaps it back.
        if (!s) return PMC_E_SYSTEM;
        *port = api::ntohs(static_cast<USHORT>(s->s_port));
        return 0;
    }
};

template <class Util>
IPmcNetUtil* create_util(int* err) {
    // The nothrow form turns exhausted memory into a null result and PMC_E_MEMORY rather than an
    // exception.
    IPmcNetUtil* u = new (std::nothrow) Util();
    if (err) *err = u ? 0 : PMC_E_MEMORY;
    return u;
}

// Serialises creating and resetting the utility and guards the retired list. Reading an existing
// utility needs just the atomic pointer.
std::mutex g_util_lock;
std::atomic<IPmcNetUtil*> g_util{nullptr};

}  // namespace

IPmcNetUtil* pmc_create_net_util_winsock2(int* err) {
    return create_util<CPmcNetUtilWinsock2>(err);
}

IPmcNetUtil* pmc_create_net_util_winsock1(int* err) {
    return create_util<CPmcNetUtilWinsock1>(err);
}

// Creates the shared utility on first use, in the WinSock 2 form if the addrinfo functions are
// present. Callers borrow the pointer and must not destroy it.
IPmcNetUtil* pmc_get_net_util(int* err) {
    if (err) *err = 0;
    // The acquire load pairs with the release store below, so a thread that sees the pointer also
    // sees the finished object.
    if (IPmcNetUtil* u = g_util.load(std::memory_order_acquire)) return u;
    std::lock_guard lock(g_util_lock);
    // Another thread may have created it while this one waited for the lock. Relaxed order is
    // enough because the mutex already orders the two.
    if (IPmcNetUtil* u = g_util.load(std::memory_order_relaxed)) return u;
    IPmcNetUtil* u = NPmcSocketAPI::has_addrinfo() ? pmc_create_net_util_winsock2(err)
                                                   : pmc_create_net_util_winsock1(err);
    // A failed creation stores null, so the next call tries again.
    g_util.store(u, std::memory_order_release);
    return u;
}

// The utility is handed out as a plain pointer that callers use without a lock, so a reset
// cannot free it while another thread may be inside one of its operations: the replaced
// utility is kept (it holds no system resources) until the process ends.
std::vector<IPmcNetUtil*>& retired_utils() {
    // Allocated and never deleted, so no destructor at exit empties the list while threads may
    // still run. Call this with `g_util_lock` held, as the vector has no lock of its own.
    static auto* retired = new std::vector<IPmcNetUtil*>();
    return *retired;
}

// The next `pmc_get_net_util` call builds a new utility and chooses its form afresh. Pointers
// taken earlier go on working with the old one.
void pmc_net_util_reset() {
    std::lock_guard lock(g_util_lock);
    if (IPmcNetUtil* u = g_util.exchange(nullptr)) retired_utils().push_back(u);
}

// Gives the normalised text of an address, owned by the caller. `err` is returned only when no
// utility could be made, and `out` is then left untouched.
int pmc_net_util_create_address(const char* text, IPmsOctets** out) {
    int err = 0;
    IPmcNetUtil* u = pmc_get_net_util(&err);
    return u ? u->normalize_address_text(text, out) : err;
}

// A text that is not an address still returns 0, with the flag false; an error means there was no
// utility to ask, and the flag is not written.
int pmc_net_util_is_address(const char* text, bool* is_address) {
    if (!is_address) return PMC_E_ARG;
    int err = 0;
    IPmcNetUtil* u = pmc_get_net_util(&err);
    if (!u) return err;
    *is_address = u->is_address(text);
    return 0;
}

int pmc_net_util_get_protocol(const char* text, int* protocol) {
    int err = 0;
    IPmcNetUtil* u = pmc_get_net_util(&err);
    return u ? u->get_protocol(text, protocol) : err;
}

// Null arguments are refused by the utility itself, so a failure to create one is reported ahead
// of PMC_E_ARG.
int pmc_net_util_is_same_address(const char* a, const char* b, bool* same) {
    int err = 0;
    IPmcNetUtil* u = pmc_get_net_util(&err);
    return u ? u->is_same_address(a, b, same) : err;
}

int pmc_net_util_transport_available(int protocol, bool* available) {
    int err = 0;
    IPmcNetUtil* u = pmc_get_net_util(&err);
    return u ? u->transport_available(protocol, available) : err;
}
