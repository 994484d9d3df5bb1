// The built-in modules "ws2_32.dll", "wsock32.dll" and "iphlpapi.dll": WinSock and IP Helper
// functions with Windows' signatures and numbers, over the host's sockets (host_net.h).
#include <algorithm>
#include <array>
#include <atomic>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "platform/modules/builtin_modules.h"
#include "platform/net/host_net.h"
#include "platform/net/iphlpapi.h"
#include "platform/net/net_seams.h"
#include "platform/net/winsock.h"

namespace qz::ws2 {
namespace {

// Start-ups not yet matched by a clean-up, counted for the whole process rather than per thread.
// WSAStartup adds one, WSACleanup takes one away, and the functions that call started() refuse to
// work while it is zero. It must not go below zero, or a later start-up would leave the library
// still closed.
std::atomic<int> g_startups{0};

// Turns a Windows handle into a host descriptor. SOCKET is unsigned, so INVALID_SOCKET and
// anything else above 0x7fffffff becomes -1 instead of being cut down to some other, possibly
// open, descriptor.
int fd_of(SOCKET s) {
    return s > 0x7fffffff ? -1 : static_cast<int>(s);
}

// Stores the code that WSAGetLastError will read and yields SOCKET_ERROR, so an int function can
// fail with one return. Functions with another result type use the comma form, as in "return
// error(x), nullptr", which keeps the store and discards the SOCKET_ERROR.
int error(int wsa) {
    hostnet::set_last_error(wsa);
    return SOCKET_ERROR;
}

// Sets the last error itself when it answers false, so a caller only has to return its own failure
// value.
bool started() {
    if (g_startups.load() > 0) return true;
    hostnet::set_last_error(WSANOTINITIALISED);
    return false;
}

// Parses an IPv4 text the way inet_addr does: one to four parts, each decimal, octal (leading
// 0) or hexadecimal (0x); the last part fills the remaining bytes.
bool parse_ipv4(const char* cp, uint32_t& host_order) {
    // An empty text is refused here. host_order is written only on success, so callers must not
    // read it after false.
    if (!cp || !*cp) return false;
    uint32_t parts[4];
    int count = 0;
    const char* p = cp;
    while (true) {
        // Reached with four parts stored and a further dot read, so "1.2.3.4.5" fails before it
        // could write past parts.
        if (count == 4) return false;
        uint64_t v = 0;
        int base = 10;
        if (*p == '0') {
            base = 8;
            ++p;
            if (*p == 'x' || *p == 'X') {
                base = 16;
                ++p;
                if (!std::isxdigit(static_cast<unsigned char>(*p))) return false;
            } else {
                // Stepping back lets the digit loop below read the 0, so a lone "0" gives the
                // value 0 and "010" gives octal 8.
                --p;  // the 0 itself is a digit
            }
        }
        // Each part needs at least one digit, which rejects "1." and "1..2". A letter in a decimal
        // part passes this test, but the digit loop stops on it at once and the check for the
        // part's end refuses it.
        if (!std::isxdigit(static_cast<unsigned char>(*p))) return false;
        while (true) {
            const char c = *p;
            int d;
            if (c >= '0' && c <= '9')
                d = c - '0';
            else if (base == 16 && c >= 'a' && c <= 'f')
                d = c - 'a' + 10;
            else if (base == 16 && c >= 'A' && c <= 'F')
                d = c - 'A' + 10;
            else
                break;
            // Catches 8 and 9 in an octal part: "09" fails here because 9 is not below 8.
            if (d >= base) return false;
            v = v * static_cast<unsigned>(base) + static_cast<unsigned>(d);
            // Checked after every digit, so v is at most 0xffffffff before the next step.
            // Multiplying that by 16 and adding 15 still fits in 64 bits, so a long run of digits
            // can't wrap round to a small value.
            if (v > 0xffffffffu) return false;
            ++p;
        }
        parts[count++] = static_cast<uint32_t>(v);
        if (*p == '.') {
            ++p;
            continue;
        }
        // A space ends the address just as the terminator does, and whatever follows the space is
        // not looked at.
        if (*p != '\0' && *p != ' ') return false;
        break;
    }
    uint32_t r = 0;
    // All parts but the last are single bytes, placed from the top down. For "127.1" the 127 is
    // shifted by 24 and gives 0x7f000000.
    for (int i = 0; i < count - 1; ++i) {
        if (parts[i] > 255) return false;
        r |= parts[i] << (24 - 8 * i);
    }
    const uint32_t last = parts[count - 1];
    // The last part covers the bytes the others left: 8 bits with four parts, 16 with three, 24
    // with two, 32 with one. So "1.2.3" becomes 0x01020003.
    const int last_bits = 8 * (5 - count);
    // Refuses a last part too big for its bytes, such as 256 after three others. The first test
    // keeps a one-part address from shifting a 32-bit value by 32, which C++ leaves undefined.
    if (last_bits < 32 && last >> last_bits) return false;
    host_order = r | last;
    return true;
}

// Per-thread answers, as Windows keeps them per thread.
struct HostEntryStore {
    HOSTENT entry{};
    std::string name;
    std::vector<std::string> addresses;
    std::vector<char*> address_list;
    char* no_aliases[1] = {nullptr};
};
// The HOSTENT handed out points into this store. A later successful gethostbyname or gethostbyaddr
// on the same thread overwrites it, and the caller must not free it.
thread_local HostEntryStore t_host;
thread_local char t_ntoa[16];
struct ServEntryStore {
    SERVENT entry{};
    std::string name;
    std::string proto;
    char* no_aliases[1] = {nullptr};
};
thread_local ServEntryStore t_serv;

// Copies the name and addresses into the thread's store and rebuilds every pointer of the entry,
// since the old ones may refer to replaced strings.
HOSTENT* fill_host(const std::string& name, const std::vector<std::array<uint8_t, 4>>& addrs) {
    HostEntryStore& h = t_host;
    h.name = name;
    h.addresses.clear();
    for (const auto& a : addrs)
        h.addresses.emplace_back(reinterpret_cast<const char*>(a.data()), 4);
    h.address_list.clear();
    // Pointers are taken only once all the addresses are stored. Growing the vector moves its
    // strings, and short strings keep their bytes inside the object, so pointers taken earlier
    // could dangle.
    for (auto& a : h.addresses) h.address_list.push_back(a.data());
    // Callers walk h_addr_list until they meet this null, as there is no count in the entry.
    h.address_list.push_back(nullptr);
    h.entry.h_name = h.name.data();
    h.entry.h_aliases = h.no_aliases;
    h.entry.h_addrtype = AF_INET;
    h.entry.h_length = 4;
    h.entry.h_addr_list = h.address_list.data();
    return &h.entry;
}

// Swaps without testing the host's byte order, so the conversions built on it suit a little-endian
// host. Swapping twice restores the value, which is why htons and ntohs can share it: 0x1234
// becomes 0x3412 and back.
uint16_t swap16(uint16_t v) {
    return __builtin_bswap16(v);
}
uint32_t swap32(uint32_t v) {
    return __builtin_bswap32(v);
}

}  // namespace

// Returns its error code directly instead of through the last error, and a refused call leaves the
// count alone. Each success needs its own WSACleanup.
int WSAStartup(WORD version, WSADATA* data) {
    if (!data) return WSAEFAULT;
    // The major version is the low byte and the minor the high byte, so version 1.1 arrives as
    // 0x0101.
    const BYTE major = version & 0xff, minor = version >> 8;
    if (major < 1 || (major == 1 && minor < 1)) return WSAVERNOTSUPPORTED;
    std::memset(data, 0, sizeof *data);
    // Any request from 2.0 up is answered with 2.2, while 1.x from 1.1 on is echoed back.
    data->wVersion = major >= 2 ? MAKEWORD(2, 2) : version;
    data->wHighVersion = MAKEWORD(2, 2);
    std::snprintf(data->szDescription, sizeof data->szDescription, "WinSock 2.0");
    std::snprintf(data->szSystemStatus, sizeof data->szSystemStatus, "Running");
    ++g_startups;
    return 0;
}

// Takes one start-up away but never passes zero, even with several threads cleaning up at once. It
// does not close any sockets.
int WSACleanup() {
    int n = g_startups.load();
    // A failed exchange reloads n, so the loop tries again with the current count and stops if
    // another thread has brought it to zero. After a successful exchange n still holds the old,
    // positive count, which the return relies on.
    while (n > 0 && !g_startups.compare_exchange_weak(n, n - 1)) {
    }
    return n > 0 ? 0 : error(WSANOTINITIALISED);
}

int WSAGetLastError() {
    return hostnet::last_error();
}

// Any negative descriptor becomes INVALID_SOCKET, because widening it directly could give other
// handle values that callers don't test for.
SOCKET socket(int af, int type, int protocol) {
    if (!started()) return INVALID_SOCKET;
    const int fd = hostnet::open_socket(af, type, protocol);
    return fd < 0 ? INVALID_SOCKET : static_cast<SOCKET>(fd);
}

int bind(SOCKET s, const SOCKADDR* name, int namelen) {
    return hostnet::bind_socket(fd_of(s), name, namelen) == 0 ? 0 : SOCKET_ERROR;
}

USHORT htons(USHORT v) {
    return swap16(v);
}
USHORT ntohs(USHORT v) {
    return swap16(v);
}
ULONG htonl(ULONG v) {
    return swap32(v);
}
ULONG ntohl(ULONG v) {
    return swap32(v);
}

int getsockname(SOCKET s, SOCKADDR* name, int* namelen) {
    return hostnet::local_name(fd_of(s), name, namelen) == 0 ? 0 : SOCKET_ERROR;
}

// Fails with WSAEFAULT unless the whole name and its terminator fit; nothing is written in that
// case. A 7-character name needs namelen of at least 8.
int gethostname(char* name, int namelen) {
    std::string host;
    if (hostnet::host_name(host) != 0) return SOCKET_ERROR;
    if (!name || namelen <= static_cast<int>(host.size())) return error(WSAEFAULT);
    std::memcpy(name, host.c_str(), host.size() + 1);
    return 0;
}

// Resolves IPv4 addresses only and returns them in resolver order through the thread's store. A
// resolver failure is passed on as the last error.
HOSTENT* gethostbyname(const char* name) {
    if (!started()) return nullptr;
    if (!name) return error(WSAEFAULT), nullptr;
    std::vector<hostnet::ResolvedAddress> list;
    const int r = hostnet::resolve(name, nullptr, AI_CANONNAME, AF_INET, SOCK_DGRAM, list);
    if (r != 0) return error(r), nullptr;
    std::vector<std::array<uint8_t, 4>> addrs;
    for (const auto& a : list) {
        // An entry too short to be an IPv4 socket address is skipped, so the copy below stays
        // within its bytes.
        if (a.addr.size() < sizeof(SOCKADDR_IN)) continue;
        std::array<uint8_t, 4> b;
        // The address follows the two-byte family and the two-byte port, hence the offset of 4. It
        // stays in network order, as h_addr_list expects.
        std::memcpy(b.data(), a.addr.data() + 4, 4);
        addrs.push_back(b);
    }
    if (addrs.empty()) return error(WSANO_DATA), nullptr;
    // The list can't be empty here, since addrs was filled from it. Without a canonical name the
    // entry carries the name that was asked for.
    const std::string canonical =
        list.front().canonical_name.empty() ? name : list.front().canonical_name;
    return fill_host(canonical, addrs);
}

// Reverse lookup of a 4-byte address in network order. A null address gives WSAEFAULT, and any
// other family or length gives WSAEAFNOSUPPORT.
HOSTENT* gethostbyaddr(const char* addr, int len, int type) {
    if (!started()) return nullptr;
    if (!addr || type != AF_INET || len != 4)
        return error(addr ? WSAEAFNOSUPPORT : WSAEFAULT), nullptr;
    SOCKADDR_IN sa{};
    sa.sin_family = AF_INET;
    std::memcpy(&sa.sin_addr, addr, 4);
    std::string host;
    // NI_NAMEREQD makes an address without a name an error, instead of handing back its digits as
    // if they were a host name.
    const int r = hostnet::name_of(&sa, sizeof sa, &host, nullptr, NI_NAMEREQD);
    if (r != 0) return error(r), nullptr;
    std::array<uint8_t, 4> b;
    std::memcpy(b.data(), addr, 4);
    return fill_host(host, {b});
}

SERVENT* getservbyname(const char* name, const char* proto) {
    if (!started()) return nullptr;
    const int port = hostnet::service_port(name, proto);
    if (port < 0) return error(WSANO_DATA), nullptr;
    ServEntryStore& s = t_serv;
    s.name = name;
    s.proto = proto ? proto : "udp";
    s.entry.s_name = s.name.data();
    s.entry.s_aliases = s.no_aliases;
    // s_port is in network order although its type is a signed short. Port 161 is 0x00a1 and is
    // stored as 0xa100, so callers must put it through ntohs before using it as a number.
    s.entry.s_port = static_cast<short>(htons(static_cast<USHORT>(port)));
    s.entry.s_proto = s.proto.data();
    return &s.entry;
}

int getsockopt(SOCKET s, int level, int optname, char* optval, int* optlen) {
    return hostnet::get_option(fd_of(s), level, optname, optval, optlen) == 0 ? 0 : SOCKET_ERROR;
}

int setsockopt(SOCKET s, int level, int optname, const char* optval, int optlen) {
    return hostnet::set_option(fd_of(s), level, optname, optval, optlen) == 0 ? 0 : SOCKET_ERROR;
}

ULONG inet_addr(const char* cp) {
    uint32_t v;
    if (!parse_ipv4(cp, v)) return INADDR_NONE;
    return htonl(v);
}

// Reads the bytes as they lie in memory, which for network order is the order they are printed in.
// The text lives in t_ntoa until the next call on the same thread.
char* inet_ntoa(IN_ADDR in) {
    const auto* b = reinterpret_cast<const uint8_t*>(&in.s_addr);
    std::snprintf(t_ntoa, sizeof t_ntoa, "%u.%u.%u.%u", b[0], b[1], b[2], b[3]);
    return t_ntoa;
}

int sendto(SOCKET s, const char* buf, int len, int flags, const SOCKADDR* to, int tolen) {
    const int n = hostnet::send_to(fd_of(s), buf, len, flags, to, tolen);
    return n < 0 ? SOCKET_ERROR : n;
}

// Returns the number of bytes received or SOCKET_ERROR. A datagram longer than buf is reported as
// a failure with WSAEMSGSIZE, not as a shortened success.
int recvfrom(SOCKET s, char* buf, int len, int flags, SOCKADDR* from, int* fromlen) {
    const int n = hostnet::receive_from(fd_of(s), buf, len, flags, from, fromlen);
    return n < 0 ? SOCKET_ERROR : n;
}

// Turns the sets into a poll list, waits, then rewrites each set to hold just its ready sockets.
// Callers must therefore fill the sets again before every call. On an error return the sets are
// left as they were.
int select(int /*nfds: ignored, as on Windows*/, FD_SET* readfds, FD_SET* writefds,
           FD_SET* exceptfds, const TIMEVAL* timeout) {
    std::vector<hostnet::PollEntry> entries;
    // Adds one entry per socket and direction, so a socket in both sets gets two. The second bound
    // keeps a wrong fd_count from reading past fd_array.
    auto add = [&](FD_SET* set, bool read) {
        if (!set) return;
        for (UINT i = 0; i < set->fd_count && i < WSA_FD_SETSIZE; ++i)
            entries.push_back({fd_of(set->fd_array[i]), read, !read, false, false});
    };
    add(readfds, true);
    add(writefds, false);
    if (entries.empty() && !exceptfds) return error(WSAEINVAL);
    // A null timeout stays at -1, while a zero one gives 0. For 1 second and 500000 microseconds
    // the value is 1500000.
    long timeout_us = -1;
    if (timeout) {
        if (timeout->tv_sec < 0 || timeout->tv_usec < 0) return error(WSAEINVAL);
        timeout_us = static_cast<long>(timeout->tv_sec) * 1000000L + timeout->tv_usec;
    }
    const int r = hostnet::wait(entries, timeout_us);
    if (r < 0) return SOCKET_ERROR;
    auto keep = [&](FD_SET* set, bool read) {
        if (!set) return;
        FD_SET out{};
        for (const auto& e : entries)
            if (read ? e.readable : e.writable) WsaFdSet(static_cast<SOCKET>(e.fd), &out);
        // Only sockets of this set go back into it.
        FD_SET result{};
        for (UINT i = 0; i < set->fd_count && i < WSA_FD_SETSIZE; ++i)
            for (UINT j = 0; j < out.fd_count; ++j)
                if (out.fd_array[j] == set->fd_array[i]) WsaFdSet(set->fd_array[i], &result);
        *set = result;
    };
    keep(readfds, true);
    keep(writefds, false);
    // Exceptional conditions are not polled for, so this set comes back empty whatever it held.
    if (exceptfds) WsaFdZero(exceptfds);
    return r;
}

int closesocket(SOCKET s) {
    return hostnet::close_socket(fd_of(s)) == 0 ? 0 : SOCKET_ERROR;
}

int connect(SOCKET s, const SOCKADDR* name, int namelen) {
    return hostnet::connect_socket(fd_of(s), name, namelen) == 0 ? 0 : SOCKET_ERROR;
}

int listen(SOCKET s, int backlog) {
    return hostnet::listen_socket(fd_of(s), backlog) == 0 ? 0 : SOCKET_ERROR;
}

int ioctlsocket(SOCKET s, long cmd, ULONG* argp) {
    return hostnet::ioctl_socket(fd_of(s), cmd, argp) == 0 ? 0 : SOCKET_ERROR;
}

// Supports one control code, SIO_UDP_CONNRESET, which switches the reporting of unreachable peers
// on or off for a socket. Every other code fails with WSAEOPNOTSUPP.
int WSAIoctl(SOCKET s, DWORD code, void* in, DWORD in_size, void* /*out*/, DWORD /*out_size*/,
             DWORD* returned, void* overlapped, void* completion) {
    if (!started()) return SOCKET_ERROR;
    if (overlapped || completion) return error(WSAEINVAL);  // no overlapped sockets here
    if (returned) *returned = 0;
    if (code != SIO_UDP_CONNRESET) return error(WSAEOPNOTSUPP);
    if (!in || in_size < sizeof(BOOL)) return error(WSAEFAULT);
    BOOL on;
    // Copied instead of read through a cast pointer, as the caller's buffer need not be aligned
    // for a BOOL.
    std::memcpy(&on, in, sizeof on);
    return hostnet::set_unreachable_reports(fd_of(s), on != FALSE) == 0 ? 0 : SOCKET_ERROR;
}

int recv(SOCKET s, char* buf, int len, int flags) {
    const int n = hostnet::receive_data(fd_of(s), buf, len, flags);
    return n < 0 ? SOCKET_ERROR : n;
}

int send(SOCKET s, const char* buf, int len, int flags) {
    const int n = hostnet::send_data(fd_of(s), buf, len, flags);
    return n < 0 ? SOCKET_ERROR : n;
}

SOCKET accept(SOCKET s, SOCKADDR* addr, int* addrlen) {
    const int fd = hostnet::accept_socket(fd_of(s), addr, addrlen);
    return fd < 0 ? INVALID_SOCKET : static_cast<SOCKET>(fd);
}

int WSAFDIsSet(SOCKET s, FD_SET* set) {
    if (!set) return 0;
    for (UINT i = 0; i < set->fd_count && i < WSA_FD_SETSIZE; ++i)
        if (set->fd_array[i] == s) return 1;
    return 0;
}

// Declared ahead because getaddrinfo uses it to undo a half-built list.
void freeaddrinfo(ADDRINFOA* ai);

// Builds a linked list that the caller releases with freeaddrinfo. Failures return the code and
// also store it as the last error, and once result itself is known to be valid it is null on every
// failure.
int getaddrinfo(const char* node, const char* service, const ADDRINFOA* hints, ADDRINFOA** result) {
    if (!result) return error(WSAEINVAL), WSAEINVAL;
    *result = nullptr;
    if (!started()) return WSANOTINITIALISED;
    if (!node && !service) return error(WSAHOST_NOT_FOUND), WSAHOST_NOT_FOUND;
    const int flags = hints ? hints->ai_flags : 0;
    const int family = hints ? hints->ai_family : AF_UNSPEC;
    const int socktype = hints ? hints->ai_socktype : 0;
    std::vector<hostnet::ResolvedAddress> list;
    const int r = hostnet::resolve(node, service, flags, family, socktype, list);
    if (r != 0) return error(r), r;
    ADDRINFOA* head = nullptr;
    ADDRINFOA** tail = &head;
    for (auto& a : list) {
        // One block per entry: the record, the address bytes, the canonical name.
        const bool with_name =
            head == nullptr && (flags & AI_CANONNAME) && !a.canonical_name.empty();
        const size_t name_size = with_name ? a.canonical_name.size() + 1 : 0;
        // Rounds the record's size up to a multiple of 8 so that the socket address behind it is
        // aligned; a size of 41 would give 48, and 48 stays 48.
        const size_t addr_offset = (sizeof(ADDRINFOA) + 7) & ~size_t{7};
        auto* block =
            static_cast<uint8_t*>(std::calloc(1, addr_offset + a.addr.size() + name_size));
        if (!block) {
            // The list so far is well ended, because calloc left the last record's ai_next null.
            freeaddrinfo(head);
            return error(EAI_MEMORY), EAI_MEMORY;
        }
        auto* info = reinterpret_cast<ADDRINFOA*>(block);
        std::memcpy(block + addr_offset, a.addr.data(), a.addr.size());
        info->ai_flags = flags;
        info->ai_family = a.win_family;
        info->ai_socktype = a.socktype;
        info->ai_protocol = a.protocol;
        info->ai_addrlen = a.addr.size();
        info->ai_addr = reinterpret_cast<SOCKADDR*>(block + addr_offset);
        if (with_name) {
            char* name = reinterpret_cast<char*>(block + addr_offset + a.addr.size());
            std::memcpy(name, a.canonical_name.c_str(), name_size);
            info->ai_canonname = name;
        }
        *tail = info;
        // tail now refers to the new record's link, so the next record is appended and the
        // resolver's order is kept.
        tail = &info->ai_next;
    }
    *result = head;
    return 0;
}

// Frees one block per record, which takes the address and name with it. The link is read before
// the block goes. A null list is fine.
void freeaddrinfo(ADDRINFOA* ai) {
    while (ai) {
        ADDRINFOA* next = ai->ai_next;
        std::free(ai);
        ai = next;
    }
}

// Either output may be left out by a null pointer or a zero length, but not both.
int getnameinfo(const SOCKADDR* sa, int salen, char* host, DWORD hostlen, char* serv, DWORD servlen,
                int flags) {
    if (!sa) return error(WSAEFAULT), WSAEFAULT;
    if ((!host || hostlen == 0) && (!serv || servlen == 0))
        return error(WSAHOST_NOT_FOUND), WSAHOST_NOT_FOUND;
    std::string h, s;
    const bool want_host = host && hostlen > 0, want_serv = serv && servlen > 0;
    const int r =
        hostnet::name_of(sa, salen, want_host ? &h : nullptr, want_serv ? &s : nullptr, flags);
    if (r != 0) return error(r), r;
    // Equal length is also too long, as the terminator needs a byte. Both sizes are tested before
    // either copy, so a failure leaves both buffers untouched.
    if ((want_host && h.size() >= hostlen) || (want_serv && s.size() >= servlen))
        return error(WSAEFAULT), WSAEFAULT;
    if (want_host) std::memcpy(host, h.c_str(), h.size() + 1);
    if (want_serv) std::memcpy(serv, s.c_str(), s.size() + 1);
    return 0;
}

// ---- IP Helper ----

DWORD GetBestInterfaceEx(SOCKADDR* dest, DWORD* index) {
    if (!dest || !index) return ERROR_INVALID_PARAMETER;
    // The call has no length argument, so the length follows from the family; anything but IPv6 is
    // taken to have the size of an IPv4 address.
    const int len = dest->sa_family == AF_INET6 ? static_cast<int>(sizeof(SOCKADDR_IN6))
                                                : static_cast<int>(sizeof(SOCKADDR_IN));
    const uint32_t i = hostnet::best_interface(dest, len);
    // Zero from the host layer means no interface was found, and index is then left unchanged.
    if (i == 0) return 1168;  // ERROR_NOT_FOUND
    *index = i;
    return 0;
}

// Lists the adapters that have an IPv4 address, packed into the caller's buffer. A null or short
// buffer gets ERROR_BUFFER_OVERFLOW and the needed size, so callers ask once for the size and call
// again.
DWORD GetAdaptersInfo(IP_ADAPTER_INFO* info, ULONG* size) {
    if (!size) return ERROR_INVALID_PARAMETER;
    std::vector<hostnet::Interface> list;
    for (auto& i : hostnet::interfaces())
        if (!i.ipv4.empty()) list.push_back(std::move(i));
    if (list.empty()) return ERROR_NO_DATA;
    size_t need = 0;
    // The first address sits inside the adapter record, so three addresses need the record and two
    // extra entries. The filter above ensures at least one address, without which the subtraction
    // would wrap.
    for (const auto& i : list)
        need += sizeof(IP_ADAPTER_INFO) + (i.ipv4.size() - 1) * sizeof(IP_ADDR_STRING);
    if (!info || *size < need) {
        *size = static_cast<ULONG>(need);
        return ERROR_BUFFER_OVERFLOW;
    }
    std::memset(info, 0, need);
    auto* cursor = reinterpret_cast<uint8_t*>(info);
    IP_ADAPTER_INFO* prev = nullptr;
    for (const auto& i : list) {
        auto* a = reinterpret_cast<IP_ADAPTER_INFO*>(cursor);
        cursor += sizeof(IP_ADAPTER_INFO);
        if (prev) prev->Next = a;
        prev = a;
        a->ComboIndex = a->Index = i.index;
        std::snprintf(a->AdapterName, sizeof a->AdapterName, "%s", i.name.c_str());
        std::snprintf(a->Description, sizeof a->Description, "%s", i.name.c_str());
        // Address has room for 8 bytes, so a longer hardware address is cut.
        a->AddressLength = static_cast<UINT>(std::min<size_t>(i.mac.size(), 8));
        std::memcpy(a->Address, i.mac.data(), a->AddressLength);
        a->Type = i.loopback ? MIB_IF_TYPE_LOOPBACK : MIB_IF_TYPE_ETHERNET;
        IP_ADDR_STRING* entry = &a->IpAddressList;
        for (size_t k = 0; k < i.ipv4.size(); ++k) {
            if (k > 0) {
                // Extra entries follow their adapter directly. The cursor must advance exactly as
                // the size was summed above, or the writes would run past the buffer.
                auto* extra = reinterpret_cast<IP_ADDR_STRING*>(cursor);
                cursor += sizeof(IP_ADDR_STRING);
                entry->Next = extra;
                entry = extra;
            }
            // Skips the family and port of the stored socket address to reach its four address
            // bytes.
            const uint8_t* b = i.ipv4[k].data() + 4;
            std::snprintf(entry->IpAddress.String, sizeof entry->IpAddress.String, "%u.%u.%u.%u",
                          b[0], b[1], b[2], b[3]);
            std::snprintf(entry->IpMask.String, sizeof entry->IpMask.String, "%s",
                          i.ipv4_masks[k].c_str());
        }
        a->CurrentIpAddress = &a->IpAddressList;
    }
    return 0;
}

// Fills the buffer in two passes: the first sums the needed size, the second lays out each
// adapter, its name and its addresses in the same order. An adapter with no address of the wanted
// family is still listed, with a null FirstUnicastAddress.
ULONG GetAdaptersAddresses(ULONG family, ULONG flags, void* /*reserved*/,
                           IP_ADAPTER_ADDRESSES* addresses, ULONG* size) {
    if (!size) return ERROR_INVALID_PARAMETER;
    if (family != AF_UNSPEC && family != AF_INET && family != AF_INET6)
        return ERROR_INVALID_PARAMETER;
    const auto list = hostnet::interfaces();
    if (list.empty()) return ERROR_NO_DATA;
    // Each piece is rounded up to 8 bytes so that the next structure starts aligned: 16 stays 16
    // and 28 becomes 32.
    auto align = [](size_t n) { return (n + 7) & ~size_t{7}; };
    // Both passes pick addresses through this, so size and layout agree. The pointers refer into
    // list, which stays unchanged until the function returns. IPv4 addresses come before IPv6
    // ones.
    auto chosen = [&](const hostnet::Interface& i) {
        std::vector<const std::vector<uint8_t>*> out;
        if (flags & GAA_FLAG_SKIP_UNICAST) return out;
        if (family != AF_INET6)
            for (const auto& a : i.ipv4) out.push_back(&a);
        if (family != AF_INET)
            for (const auto& a : i.ipv6) out.push_back(&a);
        return out;
    };
    size_t need = 0;
    for (const auto& i : list) {
        need += align(sizeof(IP_ADAPTER_ADDRESSES)) + align(i.name.size() + 1);
        for (const auto* a : chosen(i))
            need += align(sizeof(IP_ADAPTER_UNICAST_ADDRESS)) + align(a->size());
    }
    if (!addresses || *size < need) {
        *size = static_cast<ULONG>(need);
        return ERROR_BUFFER_OVERFLOW;
    }
    std::memset(addresses, 0, need);
    auto* cursor = reinterpret_cast<uint8_t*>(addresses);
    IP_ADAPTER_ADDRESSES* prev = nullptr;
    for (const auto& i : list) {
        auto* a = reinterpret_cast<IP_ADAPTER_ADDRESSES*>(cursor);
        cursor += align(sizeof(IP_ADAPTER_ADDRESSES));
        if (prev) prev->Next = a;
        prev = a;
        a->Length = sizeof(IP_ADAPTER_ADDRESSES);
        // An index is zero when the adapter has no address of that family, whichever family the
        // caller asked for.
        a->IfIndex = i.ipv4.empty() ? 0 : i.index;
        a->Ipv6IfIndex = i.ipv6.empty() ? 0 : i.index;
        a->AdapterName = reinterpret_cast<char*>(cursor);
        std::memcpy(cursor, i.name.c_str(), i.name.size() + 1);
        cursor += align(i.name.size() + 1);
        a->PhysicalAddressLength = static_cast<DWORD>(std::min<size_t>(i.mac.size(), 8));
        std::memcpy(a->PhysicalAddress, i.mac.data(), a->PhysicalAddressLength);
        a->IfType = i.loopback ? MIB_IF_TYPE_LOOPBACK
                    : i.tunnel ? IF_TYPE_TUNNEL
                               : MIB_IF_TYPE_ETHERNET;
        a->OperStatus = 1;
        IP_ADAPTER_UNICAST_ADDRESS* last = nullptr;
        for (const auto* bytes : chosen(i)) {
            auto* u = reinterpret_cast<IP_ADAPTER_UNICAST_ADDRESS*>(cursor);
            cursor += align(sizeof(IP_ADAPTER_UNICAST_ADDRESS));
            u->Length = sizeof(IP_ADAPTER_UNICAST_ADDRESS);
            std::memcpy(cursor, bytes->data(), bytes->size());
            u->Address.lpSockaddr = reinterpret_cast<SOCKADDR*>(cursor);
            u->Address.iSockaddrLength = static_cast<INT>(bytes->size());
            cursor += align(bytes->size());
            if (last)
                last->Next = u;
            else
                a->FirstUnicastAddress = u;
            last = u;
        }
    }
    return 0;
}

// ---- the built-in modules' exports ----
namespace {

using detail::BuiltinExportRecord;
using detail::ExportAddress;

// The socket library's; the older library lacks the last three (the
// address-information functions).
constexpr BuiltinExportRecord kSocketExports[] = {
    {"WSAStartup", &ExportAddress<&WSAStartup>},
    {"WSACleanup", &ExportAddress<&WSACleanup>},
    {"WSAGetLastError", &ExportAddress<&WSAGetLastError>},
    {"socket", &ExportAddress<&socket>},
    {"bind", &ExportAddress<&bind>},
    {"htons", &ExportAddress<&htons>},
    {"ntohs", &ExportAddress<&ntohs>},
    {"getsockname", &ExportAddress<&getsockname>},
    {"gethostname", &ExportAddress<&gethostname>},
    {"gethostbyname", &ExportAddress<&gethostbyname>},
    {"getsockopt", &ExportAddress<&getsockopt>},
    {"setsockopt", &ExportAddress<&setsockopt>},
    {"inet_addr", &ExportAddress<&inet_addr>},
    {"inet_ntoa", &ExportAddress<&inet_ntoa>},
    {"sendto", &ExportAddress<&sendto>},
    {"recvfrom", &ExportAddress<&recvfrom>},
    {"select", &ExportAddress<&select>},
    {"closesocket", &ExportAddress<&closesocket>},
    {"gethostbyaddr", &ExportAddress<&gethostbyaddr>},
    {"getservbyname", &ExportAddress<&getservbyname>},
    {"htonl", &ExportAddress<&htonl>},
    {"ntohl", &ExportAddress<&ntohl>},
    {"connect", &ExportAddress<&connect>},
    {"listen", &ExportAddress<&listen>},
    {"ioctlsocket", &ExportAddress<&ioctlsocket>},
    {"WSAIoctl", &ExportAddress<&WSAIoctl>},
    {"recv", &ExportAddress<&recv>},
    {"send", &ExportAddress<&send>},
    {"accept", &ExportAddress<&accept>},
    {"__WSAFDIsSet", &ExportAddress<&WSAFDIsSet>},
    {"getaddrinfo", &ExportAddress<&getaddrinfo>},
    {"getnameinfo", &ExportAddress<&getnameinfo>},
    {"freeaddrinfo", &ExportAddress<&freeaddrinfo>},
};
// Must equal the number of address functions at the end of kSocketExports. A new export shared by
// both libraries has to go before them, or Wsock32Exports would cut off the wrong entries.
constexpr size_t kAddressInfoExports = 3;

constexpr BuiltinExportRecord kIphlpapiExports[] = {
    {"GetBestInterfaceEx", &ExportAddress<&GetBestInterfaceEx>},
    {"GetAdaptersInfo", &ExportAddress<&GetAdaptersInfo>},
    {"GetAdaptersAddresses", &ExportAddress<&GetAdaptersAddresses>},
};

}  // namespace
}  // namespace qz::ws2

namespace qz::detail {

std::span<const BuiltinExportRecord> Ws2_32Exports() {
    return ws2::kSocketExports;
}

// Shares the table of the newer library and drops its tail, so both modules hand out the same
// functions and use the same start-up count.
std::span<const BuiltinExportRecord> Wsock32Exports() {
    return std::span(ws2::kSocketExports)
        .first(std::size(ws2::kSocketExports) - ws2::kAddressInfoExports);
}

std::span<const BuiltinExportRecord> IphlpapiExports() {
    return ws2::kIphlpapiExports;
}

}  // namespace qz::detail

namespace qz::net {
// Lets code outside this unit read the count, which the unnamed namespace otherwise hides.
int WinsockStartupCount() {
    return qz::ws2::g_startups.load();
}
}  // namespace qz::net
