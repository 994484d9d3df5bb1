// Local route, address and interface tables and the choice of a source address.
#include "devmgr/transport/local_tables.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <linux/netlink.h>
#include <linux/rtnetlink.h>
#include <net/if.h>
#include <net/if_arp.h>
#include <netpacket/packet.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <new>

#include "devmgr/transport/local_tables_seams.h"
#include "devmgr/transport/network_address.h"

namespace {

// Stands for several failures: a netlink socket, send or receive that fails, an error message in
// the dump, getifaddrs() failing, or a provider that could not be allocated.
constexpr int PMC_E_LIBRARY_MISSING = -10;  // the system tables cannot be read

// These are the standard ifType numbers, which differ from the kernel's ARPHRD_ values, so
// interface_type() translates between them.
constexpr uint32_t kIfTypeOther = 1;
constexpr uint32_t kIfTypeEthernet = 6;
constexpr uint32_t kIfTypeLoopback = 24;
constexpr uint32_t kIfTypeTunnel = 131;

// Route types of the MIB-II route table: 3 direct, 4 indirect (through a next hop).
constexpr uint32_t kRouteDirect = 3;
constexpr uint32_t kRouteIndirect = 4;

// The mask is in host order: length 24 gives 1 << 8 = 256, less one is 0xFF, inverted 0xFFFFFF00.
// Length 0 is handled apart because shifting a 32-bit value by 32 is undefined.
uint32_t prefix_mask(unsigned length) {
    return length == 0 ? 0 : (length >= 32 ? 0xFFFFFFFFu : ~((1u << (32 - length)) - 1));
}

// Copies the four bytes instead of casting, so the source needs no particular alignment. Rows hold
// host-order values, which lets masks be compared as plain numbers.
uint32_t host_order(const void* network) {
    uint32_t v;
    std::memcpy(&v, network, 4);
    return ntohl(v);
}

// Closes the descriptor on every path.
struct Fd {
    int fd = -1;
    ~Fd() {
        if (fd >= 0) ::close(fd);
    }
};

// Keeps no state between calls, so each table reflects the system at the time of the call. Routes
// come from a netlink dump, interfaces and addresses from getifaddrs().
class KernelProvider final : public IPmcInterfaceProvider {
  public:
    // Rows are appended as the dump arrives, so after a failure *rows may hold part of the table;
    // use it only when the result is 0.
    int route_table(std::vector<PmcRouteRow>* rows) override {
        rows->clear();
        Fd s{::socket(AF_NETLINK, SOCK_RAW | SOCK_CLOEXEC, NETLINK_ROUTE)};
        if (s.fd < 0) return PMC_E_LIBRARY_MISSING;
        struct {
            nlmsghdr header;
            rtmsg body;
        } request{};
        request.header.nlmsg_len = sizeof request;
        request.header.nlmsg_type = RTM_GETROUTE;
        // NLM_F_DUMP asks for the whole table instead of a single route.
        request.header.nlmsg_flags = NLM_F_REQUEST | NLM_F_DUMP;
        request.header.nlmsg_seq = 1;
        request.body.rtm_family = AF_INET;
        // nl_pid stays 0, which addresses the kernel.
        sockaddr_nl kernel{};
        kernel.nl_family = AF_NETLINK;
        if (::sendto(s.fd, &request, sizeof request, 0, reinterpret_cast<sockaddr*>(&kernel),
                     sizeof kernel) < 0)
            return PMC_E_LIBRARY_MISSING;
        std::vector<char> buffer(32768);
        // The dump arrives in as many datagrams as it needs; it ends with NLMSG_DONE.
        for (;;) {
            const ssize_t n = ::recv(s.fd, buffer.data(), buffer.size(), 0);
            // An empty read is a failure too, since the end of the dump is marked by a message and
            // not by a read of length 0.
            if (n <= 0) return PMC_E_LIBRARY_MISSING;
            // Each message is checked against what is left of the datagram before it is read.
            size_t offset = 0;
            const size_t total = static_cast<size_t>(n);
            while (total - offset >= sizeof(nlmsghdr)) {
                auto* h = reinterpret_cast<nlmsghdr*>(buffer.data() + offset);
                // A length below the header size would not move the offset past this message, and
                // one beyond the rest would read outside the data. Either drops the rest of this
                // datagram.
                if (h->nlmsg_len < sizeof(nlmsghdr) || h->nlmsg_len > total - offset) break;
                // Moves on before the type tests, so that `continue` cannot meet the same message
                // again. Messages are padded to 4 bytes (45 becomes 48), which may pass the end on
                // the last one; the cap keeps `total - offset` from wrapping.
                offset = std::min(total, offset + NLMSG_ALIGN(h->nlmsg_len));
                if (h->nlmsg_type == NLMSG_DONE) return 0;
                if (h->nlmsg_type == NLMSG_ERROR) return PMC_E_LIBRARY_MISSING;
                // add_route() reads the rtmsg without a size check of its own, so shorter messages
                // must stop here.
                if (h->nlmsg_type != RTM_NEWROUTE || h->nlmsg_len < NLMSG_LENGTH(sizeof(rtmsg)))
                    continue;
                add_route(h, rows);
            }
        }
    }

    // Counts the rows of interface_table(), so the two agree on what an interface is. *count is
    // untouched on failure.
    int interface_count(int* count) override {
        std::vector<PmcInterfaceRow> rows;
        if (const int r = interface_table(&rows)) return r;
        *count = static_cast<int>(rows.size());
        return 0;
    }

    int interface_table(std::vector<PmcInterfaceRow>* rows) override {
        rows->clear();
        ifaddrs* list = nullptr;
        if (::getifaddrs(&list) != 0) return PMC_E_LIBRARY_MISSING;
        for (ifaddrs* a = list; a; a = a->ifa_next) {
            // getifaddrs() lists an interface once per address. The AF_PACKET entry is the one
            // that carries the index and hardware type; entries without an address have a null
            // ifa_addr.
            if (!a->ifa_addr || a->ifa_addr->sa_family != AF_PACKET) continue;
            const auto* link = reinterpret_cast<const sockaddr_ll*>(a->ifa_addr);
            PmcInterfaceRow row;
            row.description = a->ifa_name;
            row.if_index = static_cast<uint32_t>(link->sll_ifindex);
            row.type = interface_type(link->sll_hatype);
            rows->push_back(std::move(row));
        }
        ::freeifaddrs(list);
        return 0;
    }

    // An interface with several IPv4 addresses gives several rows with the same if_index, in the
    // order of getifaddrs(). interface_address() relies on that order when it takes the first.
    int address_table(std::vector<PmcAddressRow>* rows) override {
        rows->clear();
        ifaddrs* list = nullptr;
        if (::getifaddrs(&list) != 0) return PMC_E_LIBRARY_MISSING;
        for (ifaddrs* a = list; a; a = a->ifa_next) {
            if (!a->ifa_addr || a->ifa_addr->sa_family != AF_INET) continue;
            PmcAddressRow row;
            row.if_index = ::if_nametoindex(a->ifa_name);
            row.address = host_order(&reinterpret_cast<sockaddr_in*>(a->ifa_addr)->sin_addr);
            if (a->ifa_netmask)
                row.mask = host_order(&reinterpret_cast<sockaddr_in*>(a->ifa_netmask)->sin_addr);
            // The broadcast address shares its storage with the peer address of a point-to-point
            // link; the flag tells which one is there.
            if ((a->ifa_flags & IFF_BROADCAST) && a->ifa_broadaddr)
                row.broadcast =
                    host_order(&reinterpret_cast<sockaddr_in*>(a->ifa_broadaddr)->sin_addr);
            rows->push_back(row);
        }
        ::freeifaddrs(list);
        return 0;
    }

  private:
    static uint32_t interface_type(unsigned short hatype) {
        switch (hatype) {
            case ARPHRD_LOOPBACK:
                return kIfTypeLoopback;
            case ARPHRD_ETHER:
                return kIfTypeEthernet;
            case ARPHRD_TUNNEL:
            case ARPHRD_TUNNEL6:
            case ARPHRD_SIT:
            case ARPHRD_IPGRE:
            // Links without a hardware header, such as tun devices, report this type.
            case ARPHRD_NONE:
                return kIfTypeTunnel;
            default:
                return kIfTypeOther;
        }
    }

    // One route message: unicast, local and broadcast routes with one output interface become
    // rows; unreachable, blackhole and multipath routes cannot carry traffic from one address.
    static void add_route(const nlmsghdr* h, std::vector<PmcRouteRow>* rows) {
        const auto* rt = static_cast<const rtmsg*>(NLMSG_DATA(h));
        if (rt->rtm_family != AF_INET || rt->rtm_dst_len > 32) return;
        if (rt->rtm_type != RTN_UNICAST && rt->rtm_type != RTN_LOCAL &&
            rt->rtm_type != RTN_BROADCAST)
            return;
        PmcRouteRow row;
        row.mask = prefix_mask(rt->rtm_dst_len);
        bool has_interface = false;
        // RTA_NEXT lowers this count as it steps, and RTA_OK ends the loop when no whole attribute
        // is left.
        int length = static_cast<int>(RTM_PAYLOAD(h));
        for (auto* a = RTM_RTA(rt); RTA_OK(a, length); a = RTA_NEXT(a, length)) {
            const size_t size = RTA_PAYLOAD(a);
            if (a->rta_type == RTA_DST && size >= 4) {
                row.destination = host_order(RTA_DATA(a));
            } else if (a->rta_type == RTA_GATEWAY && size >= 4) {
                row.next_hop = host_order(RTA_DATA(a));
            } else if (a->rta_type == RTA_OIF && size >= sizeof(int)) {
                int index;
                std::memcpy(&index, RTA_DATA(a), sizeof index);
                row.if_index = static_cast<uint32_t>(index);
                has_interface = true;
            }
        }
        // A multipath route lists its interfaces inside a nested attribute, so it has no RTA_OIF
        // here and is dropped.
        if (!has_interface) return;
        // A default route has mask 0 and so always ends with destination 0, which the last pass of
        // pmc_choose_source_ipv4() looks for.
        row.destination &= row.mask;
        row.type = row.next_hop ? kRouteIndirect : kRouteDirect;
        rows->push_back(row);
    }
};

// Looks the interface's first address up, reading the address table on first need.
int interface_address(IPmcInterfaceProvider& provider, std::vector<PmcAddressRow>& addresses,
                      bool& read, uint32_t if_index, uint32_t* address) {
    // The caller keeps `read` and `addresses` across its calls, so one question reads the table
    // successfully at most once.
    if (!read) {
        if (const int r = provider.address_table(&addresses)) return r;
        read = true;
    }
    for (const PmcAddressRow& a : addresses)
        if (a.if_index == if_index) {
            *address = a.address;
            return 0;
        }
    // The interface has no IPv4 address in the table.
    return PMC_E_ARG;
}

std::mutex g_lock;  // one source-address question at a time
// Created on the first question and then kept. It is used and replaced under g_lock, so a provider
// is not destroyed in the middle of a question.
std::unique_ptr<IPmcInterfaceProvider> g_provider;

}  // namespace

std::unique_ptr<IPmcInterfaceProvider> pmc_create_kernel_interface_provider() {
    return std::unique_ptr<IPmcInterfaceProvider>(new (std::nothrow) KernelProvider());
}

// Tries three passes in turn: a route whose destination equals the peer, then the matching route
// with the longest mask, then a default route. `peer` and *source are in host order.
int pmc_choose_source_ipv4(IPmcInterfaceProvider& provider, uint32_t peer, uint32_t* source) {
    std::vector<PmcRouteRow> routes;
    if (const int r = provider.route_table(&routes)) return r;
    std::vector<PmcAddressRow> addresses;
    bool read = false;
    for (const PmcRouteRow& row : routes)
        if (row.destination == peer)
            return interface_address(provider, addresses, read, row.if_index, source);
    uint32_t best = 0;
    bool found = false;
    for (const PmcRouteRow& row : routes) {
        if (row.mask <= best || (peer & row.mask) != (row.destination & row.mask)) continue;
        if (const int r = interface_address(provider, addresses, read, row.if_index, source))
            return r;
        best = row.mask;
        found = true;
    }
    if (found) return 0;
    for (const PmcRouteRow& row : routes)
        if (row.destination == 0)
            return interface_address(provider, addresses, read, row.if_index, source);
    return PMC_E_NO_ROUTE;
}

int pmc_get_source_address_ipv4(const IPmcNetworkAddress* peer, IPmcNetworkAddress** out) {
    if (!peer || !out) return PMC_E_ARG;
    *out = nullptr;
    const char* text = peer->text();
    if (!text) return PMC_E_ARG;
    if (peer->get_protocol() != IPmcNetworkAddress::PROTOCOL_IPV4) return PMC_E_NOT_AVAILABLE;
    in_addr in{};
    // Accepts dotted decimal text; a host name ends here with PMC_E_ARG and is not resolved.
    if (::inet_pton(AF_INET, text, &in) != 1) return PMC_E_ARG;
    std::lock_guard lock(g_lock);
    if (!g_provider) {
        g_provider = pmc_create_kernel_interface_provider();
        if (!g_provider) return PMC_E_LIBRARY_MISSING;
    }
    uint32_t source = 0;
    if (const int r = pmc_choose_source_ipv4(*g_provider, ntohl(in.s_addr), &source)) return r;
    char buf[16];
    std::snprintf(buf, sizeof buf, "%u.%u.%u.%u", source >> 24, (source >> 16) & 0xFF,
                  (source >> 8) & 0xFF, source & 0xFF);
    int err = 0;
    PmcAddressPtr result(pmc_create_network_address(&err));
    if (!result) return err ? err : PMC_E_MEMORY;
    // The result takes over the peer's port. Until release() the smart pointer owns it, so a
    // failure here frees it and leaves *out null.
    if (const int r = result->set(buf, peer->get_protocol(), peer->get_port())) return r;
    *out = result.release();
    return 0;
}

// A null provider makes the next question create the kernel one again.
void pmc_set_interface_provider_for_test(std::unique_ptr<IPmcInterfaceProvider> provider) {
    std::lock_guard lock(g_lock);
    g_provider = std::move(provider);
}
