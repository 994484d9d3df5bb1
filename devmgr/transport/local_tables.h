// The host's IPv4 route, address and interface tables, read through a provider (the kernel's
// rtnetlink and getifaddrs here, or a fixed table in tests), and the choice of the local
// address that reaches a peer by host route, longest prefix or default route.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "devmgr/snmp/pms_address.h"

enum : int {
    PMC_E_NO_ROUTE = -1,     // no route reaches the peer
    PMC_E_NO_PROVIDER = -8,  // no table provider has been chosen
};

// IPv4 addresses and masks are 32-bit values with the first octet in the top byte.
struct PmcRouteRow {
    uint32_t destination = 0;
    uint32_t mask = 0;
    uint32_t next_hop = 0;
    uint32_t type = 0;
    uint32_t if_index = 0;
};
struct PmcAddressRow {
    uint32_t if_index = 0;
    uint32_t mask = 0;
    uint32_t broadcast = 0;
    uint32_t address = 0;
};
struct PmcInterfaceRow {
    std::string description;
    uint32_t if_index = 0;
    uint32_t type = 0;
};

// A source of the tables. Each call reads the system afresh: 0, -3 memory or -10 when the
// system cannot be asked.
class IPmcInterfaceProvider {
  public:
    virtual ~IPmcInterfaceProvider() = default;
    virtual int route_table(std::vector<PmcRouteRow>* rows) = 0;
    virtual int interface_count(int* count) = 0;
    virtual int interface_table(std::vector<PmcInterfaceRow>* rows) = 0;
    virtual int address_table(std::vector<PmcAddressRow>* rows) = 0;
};

// The provider over the kernel: routes of every routing table by an rtnetlink dump (so local
// and host routes are seen, as on a system whose forward table lists them), addresses and
// interfaces by getifaddrs.
std::unique_ptr<IPmcInterfaceProvider> pmc_create_kernel_interface_provider();

// The local address (first octet in the top byte) that reaches `peer` through `provider`'s
// tables: the first host route to the peer, else the longest matching prefix, else the first
// default route. -1 no route; -2 the route's interface has no address; a table's error.
int pmc_choose_source_ipv4(IPmcInterfaceProvider& provider, uint32_t peer, uint32_t* source);

// The local IPv4 address that reaches `peer` (an IPv4 address object), as a new address with
// the peer's protocol and port, chosen on the process-wide provider under a process-wide lock.
// -2 bad arguments or text, -5 not IPv4, -3 memory, -10 no provider, -1/-2 from the choice.
int pmc_get_source_address_ipv4(const IPmcNetworkAddress* peer, IPmcNetworkAddress** out);
