// DataGramSocket in its IPv4, IPX and IPv6 variants.
#include "devmgr/transport/datagram_socket.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <string_view>

#include "devmgr/snmp/log.h"
#include "devmgr/transport/address_text.h"
#include "devmgr/transport/socket_api.h"

namespace {

namespace api = NPmcSocketAPI;

// Socket addresses are built in storage of 128 bytes; 128 is the length passed to the library.
constexpr int kAddressLength = 128;

// The exact structure size for a family, needed by getnameinfo in from_sockaddr(); the bind, send
// and receive calls pass kAddressLength instead.
int address_length_of(int protocol) {
    switch (protocol) {
        case IPmcNetworkAddress::PROTOCOL_IPV4:
            return static_cast<int>(sizeof(SOCKADDR_IN));
        case IPmcNetworkAddress::PROTOCOL_IPX:
            return static_cast<int>(sizeof(SOCKADDR_IPX));
        case IPmcNetworkAddress::PROTOCOL_IPV6:
            return static_cast<int>(sizeof(SOCKADDR_IN6));
        default:
            return kAddressLength;
    }
}

// One UDP or IPX socket bound to a local address. protocol_ is fixed at construction and decides
// how every address is converted, so a peer is always read as an address of the socket's own
// family. open() must succeed before any other call except destroy(); pmc_create_datagram_socket()
// sees to that.
class CDataGramSocket final : public DataGramSocket {
  public:
    explicit CDataGramSocket(int protocol) : protocol_(protocol) {}
    // Also runs after an open() that stopped halfway, so each resource is released only if it was
    // obtained. The socket is closed before cleanup(), because WinSock must still be started for
    // closesocket.
    ~CDataGramSocket() override {
        if (local_) local_->destroy();
        if (socket_ != INVALID_SOCKET) api::closesocket(socket_);
        if (started_) api::cleanup();
    }

    void destroy() override { delete this; }

    // Builds the local address, starts WinSock, creates and binds the socket, then reads the bound
    // address back. On failure it returns at once and leaves what it has obtained to the
    // destructor.
    int open(uint16_t port) {
        int err = 0;
        local_ = pmc_create_network_address(&err);
        if (!local_) return PMC_E_MEMORY;
        local_->set_protocol(protocol_);
        // Set before set_any_address(), which passes port 0 to set(); set() keeps the old port for
        // 0, so this value survives.
        local_->set_port(port);
        const int r = set_any_address();
        if (r != 0) return r;
        const int s = protocol_ == IPmcNetworkAddress::PROTOCOL_IPV6 ? api::startup_2_2()
                                                                     : api::startup_1_1();
        if (s != 0) return s;
        // Set only after a successful startup, so that the destructor pairs each startup with
        // exactly one cleanup.
        started_ = true;
        socket_ = create_socket();
        if (socket_ == INVALID_SOCKET) {
            pmc_socket_log().log(PMC_LOG_ERROR, "fail socket(). WSAGetLastError()=%d",
                                 api::WSAGetLastError());
            return PMC_E_SOCKET_CREATE;
        }
        SOCKADDR_STORAGE sa{};
        if (!to_sockaddr(local_, &sa)) return PMC_E_SOCKET_BIND;
        // The full 128 bytes are passed for every family; the storage is zeroed, so the bytes
        // after the real structure are zero.
        if (api::bind(socket_, reinterpret_cast<SOCKADDR*>(&sa), kAddressLength) != 0) {
            pmc_socket_log().log(PMC_LOG_ERROR, "fail bind(). WSAGetLastError()=%d",
                                 api::WSAGetLastError());
            return PMC_E_SOCKET_BIND;
        }
        SOCKADDR_STORAGE bound{};
        int len = kAddressLength;
        // For port 0 the system picks a port during bind. Reading the address back puts that real
        // port into local_, where local_address() and the log lines find it.
        if (api::getsockname(socket_, reinterpret_cast<SOCKADDR*>(&bound), &len) != 0 ||
            !from_sockaddr(&bound, local_))
            return PMC_E_SYSTEM;
        pmc_socket_log().log(PMC_LOG_DEBUG, "create socket. id:0x%x port:%d(0x%x)",
                             static_cast<unsigned>(socket_), local_->get_port(),
                             local_->get_port());
        return 0;
    }

    // Converts the peer for this socket's family and sends one datagram. An address that cannot be
    // converted gives PMC_E_ARG, a failed sendto PMC_E_SEND.
    int send(const void* buffer, int length, const IPmcNetworkAddress* peer) override {
        if (!buffer || !peer || length < 0) return PMC_E_ARG;
        pmc_socket_log().log(PMC_LOG_DEBUG,
                             "[DataGramSocket::send] send packet. port:%d(0x%x) -> %s:%d(0x%x).",
                             local_->get_port(), local_->get_port(), peer->text(), peer->get_port(),
                             peer->get_port());
        SOCKADDR_STORAGE sa{};
        if (!to_sockaddr(peer, &sa)) return PMC_E_ARG;
        const int n = api::sendto(socket_, static_cast<const char*>(buffer), length, 0,
                                  reinterpret_cast<SOCKADDR*>(&sa), kAddressLength);
        if (n == SOCKET_ERROR) {
            pmc_socket_log().log(PMC_LOG_ERROR, "fail send(). WSAGetLastError()=%d",
                                 api::WSAGetLastError());
            return PMC_E_SEND;
        }
        // A short count is only logged; the call still returns 0.
        if (n != length)
            pmc_socket_log().log(PMC_LOG_WARN,
                                 "send(). size of sended bytes is not same that of buffer.");
        return 0;
    }

    // Waits for one datagram and returns its size and sender. timeout_ms is a total for the whole
    // call, and -1 waits without limit. On success the caller owns *sender and must destroy it; on
    // failure after the argument check *sender is null.
    int receive(void* buffer, int capacity, int timeout_ms, int* received,
                IPmcNetworkAddress** sender) override {
        if (!buffer || !received || !sender || capacity < 0) return PMC_E_ARG;
        *sender = nullptr;
        // A fixed end time, so that passes repeated after an unreachable peer use up the same
        // time-out instead of starting it again. It is not used for -1.
        const auto deadline =
            std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
        SOCKADDR_STORAGE from{};
        for (;;) {
            int wait_ms = timeout_ms;
            if (timeout_ms != -1) {
                const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                    deadline - std::chrono::steady_clock::now());
                // Clamped at 0, so a deadline already passed turns select into a plain poll, and a
                // datagram already waiting is still delivered.
                wait_ms =
                    static_cast<int>(std::max<std::chrono::milliseconds::rep>(0, left.count()));
            }
            // Filled again on every pass, because select overwrites the set with its result.
            FD_SET set;
            WsaFdZero(&set);
            WsaFdSet(socket_, &set);
            // Splits milliseconds into seconds and microseconds: 1500 gives 1 and 500000. For -1
            // this value is ignored, since select gets a null pointer.
            TIMEVAL tv{wait_ms / 1000, (wait_ms % 1000) * 1000};
            const int r = api::select(0, &set, nullptr, nullptr, timeout_ms == -1 ? nullptr : &tv);
            if (r == SOCKET_ERROR) {
                pmc_socket_log().log(PMC_LOG_ERROR, "fail select(). WSAGetLastError()=%d",
                                     api::WSAGetLastError());
                return PMC_E_RECEIVE;
            }
            if (r == 0) {
                pmc_socket_log().log(PMC_LOG_TRACE, "select API timeout.");
                return PMC_E_TIMEOUT;
            }
            from = {};
            // recvfrom takes the buffer size here and writes back the length used, so it is set
            // again for each try.
            int from_len = kAddressLength;
            *received = api::recvfrom(socket_, static_cast<char*>(buffer), capacity, 0,
                                      reinterpret_cast<SOCKADDR*>(&from), &from_len);
            // Zero is accepted too: an empty datagram is a valid one.
            if (*received >= 0) break;
            // Read right after the failure, before logging or another socket call can change it.
            const int error = api::WSAGetLastError();
            // WinSock reports a port-unreachable answer to an earlier datagram on the next
            // receive. On a broadcast socket that is one silent host among many: go on waiting
            // for the others. A unicast request learns at once that its peer is not there.
            if (error == WSAECONNRESET && broadcast_) {
                pmc_socket_log().log(PMC_LOG_DEBUG,
                                     "[DataGramSocket::receive] a destination was unreachable; "
                                     "waiting on.");
                continue;
            }
            // Includes a datagram longer than the buffer (WSAEMSGSIZE).
            pmc_socket_log().log(PMC_LOG_ERROR, "fail recvfrom(). WSAGetLastError()=%d", error);
            return PMC_E_RECEIVE;
        }
        int err = 0;
        IPmcNetworkAddress* address = pmc_create_network_address(&err);
        if (!address) return PMC_E_MEMORY;
        // The sender object is handed out only once it is filled in; if the conversion fails it is
        // destroyed here, because the caller never sees it.
        if (!from_sockaddr(&from, address)) {
            address->destroy();
            pmc_socket_log().log(PMC_LOG_ERROR,
                                 "[DataGramSocket::receive] fail create CPmcNetworkAddress ( "
                                 "success recvfrom() ).");
            return PMC_E_SYSTEM;
        }
        pmc_socket_log().log(PMC_LOG_DEBUG,
                             "[DataGramSocket::receive] receive packet port:%d(0x%x) <- "
                             "%s:%d(0x%x).",
                             local_->get_port(), local_->get_port(), address->text(),
                             address->get_port(), address->get_port());
        *sender = address;
        return 0;
    }

    const IPmcNetworkAddress* local_address() const override { return local_; }

    // Besides the socket option this changes how receive() treats unreachable peers, so broadcast_
    // is updated only once the option has been accepted.
    int set_broadcast(bool on) override {
        if (protocol_ == IPmcNetworkAddress::PROTOCOL_IPV6) {
            broadcast_ = on;  // multicast stands in for it
            return 0;
        }
        const int value = on ? 1 : 0;
        if (api::setsockopt(socket_, SOL_SOCKET, SO_BROADCAST,
                            reinterpret_cast<const char*>(&value), sizeof value) != 0) {
            pmc_socket_log().log(PMC_LOG_ERROR,
                                 "fail setsockopt(). can't set broadcast flag. "
                                 "WSAGetLastError()=%d",
                                 api::WSAGetLastError());
            return PMC_E_SYSTEM;
        }
        broadcast_ = on;
        return 0;
    }

    // Joins the group for receiving, with the interface field left zero so that the system chooses
    // the interface. IPv4 and IPv6 take a numeric group, and IPX has no such option here and gives
    // PMC_E_ARG.
    int set_multicast(const char* group) override {
        if (!group) return PMC_E_ARG;
        int r = 0;
        if (protocol_ == IPmcNetworkAddress::PROTOCOL_IPV4) {
            IP_MREQ m{};
            m.imr_multiaddr.s_addr = api::inet_addr(group);
            if (m.imr_multiaddr.s_addr == INADDR_NONE &&
                std::strncmp(group, "255.255.255.255", 15) != 0) {
                pmc_socket_log().log(PMC_LOG_ERROR, "fail inet_addr(). WSAGetLastError()=%d",
                                     api::WSAGetLastError());
                return PMC_E_SYSTEM;
            }
            r = api::setsockopt(socket_, IPPROTO_IP, IP_ADD_MEMBERSHIP,
                                reinterpret_cast<const char*>(&m), sizeof m);
        } else if (protocol_ == IPmcNetworkAddress::PROTOCOL_IPV6) {
            // A scope suffix ("ff02::1%br0") is allowed and not used: the group is joined on
            // the default interface.
            std::string_view text(group);
            // Without a '%' find gives npos, and substr keeps the whole text.
            text = text.substr(0, text.find('%'));
            std::array<uint8_t, 16> bytes;
            if (!pmc_parse_ipv6_groups(text, &bytes)) return PMC_E_ARG;
            IPV6_MREQ m{};
            std::memcpy(m.ipv6mr_multiaddr.s6_addr, bytes.data(), 16);
            r = api::setsockopt(socket_, IPPROTO_IPV6, IPV6_ADD_MEMBERSHIP,
                                reinterpret_cast<const char*>(&m), sizeof m);
        } else {
            return PMC_E_ARG;
        }
        if (r != 0) {
            pmc_socket_log().log(PMC_LOG_ERROR,
                                 "fail setsockopt(). can't set multicast flag. "
                                 "WSAGetLastError()=%d",
                                 api::WSAGetLastError());
            return PMC_E_SYSTEM;
        }
        return 0;
    }

  private:
    // Each family needs its own spelling of the wildcard address, in the form that to_sockaddr()
    // can convert for bind.
    int set_any_address() {
        switch (protocol_) {
            case IPmcNetworkAddress::PROTOCOL_IPV4:
                return local_->set("0.0.0.0", 0, 0);
            case IPmcNetworkAddress::PROTOCOL_IPX:
                return local_->set("00000000:000000000000", 0, 0);
            case IPmcNetworkAddress::PROTOCOL_IPV6:
                return local_->set("0000:0000:0000:0000:0000:0000:0000:0000", 0, 0);
            default:
                return PMC_E_NOT_ADDRESS;
        }
    }

    // IPX names its protocol explicitly. For the other families protocol 0 selects the default for
    // datagrams, which is UDP.
    SOCKET create_socket() {
        switch (protocol_) {
            case IPmcNetworkAddress::PROTOCOL_IPX:
                return api::socket(AF_IPX, SOCK_DGRAM, NSPROTO_IPX);
            default:
                return api::socket(pmc_protocol_to_family(protocol_), SOCK_DGRAM, 0);
        }
    }

    // Fills `out` from the address text and port, choosing the form by the socket's protocol_ and
    // not by the address's own. The storage is cleared first, since callers pass all 128 bytes on.
    // IPv4 and IPX take numeric text only; IPv6 goes through getaddrinfo, which may do a name
    // lookup and block.
    bool to_sockaddr(const IPmcNetworkAddress* a, SOCKADDR_STORAGE* out) {
        std::memset(out, 0, sizeof *out);
        const char* text = a->text();
        if (protocol_ == IPmcNetworkAddress::PROTOCOL_IPV4) {
            auto* sin = reinterpret_cast<SOCKADDR_IN*>(out);
            sin->sin_addr.s_addr = api::inet_addr(text);
            // The limited broadcast address is the one valid text inet_addr cannot tell apart
            // from its error value.
            if (sin->sin_addr.s_addr == INADDR_NONE &&
                std::strncmp(text, "255.255.255.255", 15) != 0)
                return false;
            sin->sin_family = AF_INET;
            sin->sin_port = api::htons(a->get_port());
            return true;
        }
        if (protocol_ == IPmcNetworkAddress::PROTOCOL_IPX) {
            std::array<uint8_t, 10> b;
            if (!pmc_parse_ipx_text(text, &b)) return false;
            auto* ipx = reinterpret_cast<SOCKADDR_IPX*>(out);
            ipx->sa_family = AF_IPX;
            // The ten parsed bytes are the network number in the first four and the node in the
            // last six, already in wire order; only the socket number needs htons.
            std::memcpy(ipx->sa_netnum, b.data(), 4);
            std::memcpy(ipx->sa_nodenum, b.data() + 4, 6);
            ipx->sa_socket = api::htons(a->get_port());
            return true;
        }
        // The entry is a pointer that can be null; without it an IPv6 address cannot be converted,
        // and open() then fails with PMC_E_SOCKET_BIND.
        if (!api::getaddrinfo) return false;
        // Room for the longest port, "65535", and its terminator.
        char port[8];
        std::snprintf(port, sizeof port, "%d", a->get_port());
        ADDRINFOA hints{};
        // A peer may be given by name: it is resolved as the caller's resolver does.
        hints.ai_flags = AI_PASSIVE;
        // Limits the answers to datagram use. The family is left open, so the list can mix IPv4
        // and IPv6 entries.
        hints.ai_socktype = SOCK_DGRAM;
        ADDRINFOA* res = nullptr;
        if (api::getaddrinfo(text, port, &hints, &res) != 0 || !res) return false;
        // The first answer of this socket's family: another family cannot be sent to from it.
        const int family = pmc_protocol_to_family(protocol_);
        const ADDRINFOA* pick = res;
        while (pick && pick->ai_family != family) pick = pick->ai_next;
        // The length check keeps the copy inside the caller's storage. It also covers the case
        // where no entry of the right family was found.
        const bool fits = pick && pick->ai_addrlen <= sizeof *out;
        if (fits) std::memcpy(out, pick->ai_addr, pick->ai_addrlen);
        // Freed only after the copy, because pick points into this list.
        api::freeaddrinfo(res);
        return fits;
    }

    // The reverse of to_sockaddr(): writes numeric text and port into `out`, for the bound address
    // in open() and the sender in receive(). False leaves the caller to report the error.
    bool from_sockaddr(const SOCKADDR_STORAGE* sa, IPmcNetworkAddress* out) {
        if (protocol_ == IPmcNetworkAddress::PROTOCOL_IPV4) {
            const auto* sin = reinterpret_cast<const SOCKADDR_IN*>(sa);
            // The text lives in a buffer that WinSock reuses on the thread's next inet_ntoa call,
            // so it is used at once.
            const char* text = api::inet_ntoa(sin->sin_addr);
            if (!text || out->set(text, IPmcNetworkAddress::PROTOCOL_IPV4, 0) != 0) return false;
            out->set_port(api::ntohs(sin->sin_port));  // set() keeps the old port for 0
            return true;
        }
        if (protocol_ == IPmcNetworkAddress::PROTOCOL_IPX) {
            const auto* ipx = reinterpret_cast<const SOCKADDR_IPX*>(sa);
            // Read as unsigned bytes: a signed char of 0xf0 would be widened and printed as
            // fffffff0 instead of f0.
            const auto* n = reinterpret_cast<const uint8_t*>(ipx->sa_netnum);
            const auto* d = reinterpret_cast<const uint8_t*>(ipx->sa_nodenum);
            char text[32];
            // Eight digits, a colon and twelve digits make the 21 characters that
            // pmc_parse_ipx_text() requires, so the text can be converted back for a reply.
            std::snprintf(text, sizeof text, "%02x%02x%02x%02x:%02x%02x%02x%02x%02x%02x", n[0],
                          n[1], n[2], n[3], d[0], d[1], d[2], d[3], d[4], d[5]);
            if (out->set(text, IPmcNetworkAddress::PROTOCOL_IPX, 0) != 0) return false;
            out->set_port(api::ntohs(ipx->sa_socket));
            return true;
        }
        if (!api::getnameinfo) return false;
        char host[NI_MAXHOST], serv[NI_MAXSERV];
        // The numeric flags prevent a reverse name lookup and make serv plain digits, which the
        // atoi below relies on.
        if (api::getnameinfo(reinterpret_cast<const SOCKADDR*>(sa), address_length_of(protocol_),
                             host, sizeof host, serv, sizeof serv,
                             NI_NUMERICHOST | NI_NUMERICSERV) != 0)
            return false;
        // The protocol comes from the family stored in the address itself, and the port is set
        // separately because set() ignores 0.
        if (out->set(host, pmc_family_to_protocol(sa->ss_family), 0) != 0) return false;
        out->set_port(static_cast<uint16_t>(std::atoi(serv)));
        return true;
    }

    int protocol_;
    SOCKET socket_ = INVALID_SOCKET;
    IPmcNetworkAddress* local_ = nullptr;
    bool started_ = false;
    bool broadcast_ = false;  // set_broadcast(true): unreachable peers do not end a receive
};

}  // namespace

int pmc_create_datagram_socket(int protocol, uint16_t port, DataGramSocket** out) {
    if (!out) return PMC_E_ARG;
    *out = nullptr;
    // Refusing other protocols here means that open() and the conversions only ever see these
    // three.
    if (protocol != IPmcNetworkAddress::PROTOCOL_IPV4 &&
        protocol != IPmcNetworkAddress::PROTOCOL_IPX &&
        protocol != IPmcNetworkAddress::PROTOCOL_IPV6)
        return PMC_E_ARG;
    auto* s = new (std::nothrow) CDataGramSocket(protocol);
    if (!s) return PMC_E_MEMORY;
    const int r = s->open(port);
    if (r != 0) {
        // destroy() releases whatever open() had obtained before it failed; *out stays null.
        s->destroy();
        return r;
    }
    *out = s;
    return 0;
}

// Port 0 lets the system choose a free one; local_address() then tells which.
int pmc_new_datagram_socket(int protocol, DataGramSocket** out) {
    return pmc_create_datagram_socket(protocol, 0, out);
}

// For a fixed local port; if bind refuses it, the result is PMC_E_SOCKET_BIND and no socket is
// returned.
int pmc_new_datagram_socket_on_port(int protocol, uint16_t port, DataGramSocket** out) {
    return pmc_create_datagram_socket(protocol, port, out);
}
