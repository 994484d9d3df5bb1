// Host socket calls behind the WinSock stand-in: maps Windows numbers and address layouts onto
// Linux ones and errno onto WinSock error values.
#include "platform/net/host_net.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <ifaddrs.h>
#include <linux/errqueue.h>
#include <net/if.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netpacket/packet.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <mutex>

#include "platform/net/net_seams.h"

namespace qz::hostnet {
namespace {

// Windows values (the Windows header cannot be included here).
constexpr int kWinInet = 2;
// This family has a number of its own only so that open_socket can refuse it by name; host_family
// turns down unknown numbers as well.
constexpr int kWinIpx = 6;
// Windows and Linux number IPv6 differently (23 against 10), while IPv4 is 2 on both. An address
// therefore cannot cross over without its family field being rewritten.
constexpr int kWinInet6 = 23;
constexpr int kWinSolSocket = 0xffff;
constexpr int kWinIpprotoIp = 0;
constexpr int kWinIpprotoIpv6 = 41;

// These are the error values that callers see. Functions that return -1 leave one of them in
// t_last_error, while resolve and name_of return it directly.
constexpr int kWsaEintr = 10004, kWsaEacces = 10013, kWsaEfault = 10014, kWsaEinval = 10022,
              kWsaEmfile = 10024, kWsaEwouldblock = 10035, kWsaEnotsock = 10038,
              kWsaEmsgsize = 10040, kWsaEnoprotoopt = 10042, kWsaEprotonosupport = 10043,
              kWsaEsocktnosupport = 10044, kWsaEopnotsupp = 10045, kWsaEafnosupport = 10047,
              kWsaEaddrinuse = 10048, kWsaEaddrnotavail = 10049, kWsaEnetunreach = 10051,
              kWsaEconnreset = 10054, kWsaEnobufs = 10055, kWsaEnotconn = 10057,
              kWsaEhostunreach = 10065, kWsaHostNotFound = 11001, kWsaTryAgain = 11002,
              kWsaNoRecovery = 11003, kWsaTypeNotFound = 10109;

// Kept per thread, as WinSock does, so a failure on one thread cannot overwrite the error another
// is about to read. Success does not reset it, so it means something only after a call has failed.
thread_local int t_last_error = 0;

// Maps an errno to its WinSock value. Several errnos can share one result, and an unlisted one
// becomes kWsaEinval, so a raw Linux number never reaches the caller.
int from_errno(int e) {
    switch (e) {
        case 0:
            return 0;
        case EINTR:
            return kWsaEintr;
        case EACCES:
        case EPERM:
            return kWsaEacces;
        case EFAULT:
            return kWsaEfault;
        case EINVAL:
            return kWsaEinval;
        case EMFILE:
        case ENFILE:
            return kWsaEmfile;
        // EWOULDBLOCK is the same number as EAGAIN on Linux, so this one label covers both; a
        // second label would be a duplicate case.
        case EAGAIN:
            return kWsaEwouldblock;
        case EBADF:
        case ENOTSOCK:
            return kWsaEnotsock;
        case EMSGSIZE:
            return kWsaEmsgsize;
        case ENOPROTOOPT:
            return kWsaEnoprotoopt;
        case EPROTONOSUPPORT:
            return kWsaEprotonosupport;
        case ESOCKTNOSUPPORT:
            return kWsaEsocktnosupport;
        case EOPNOTSUPP:
            return kWsaEopnotsupp;
        case EAFNOSUPPORT:
            return kWsaEafnosupport;
        case EADDRINUSE:
            return kWsaEaddrinuse;
        case EADDRNOTAVAIL:
            return kWsaEaddrnotavail;
        case ENETUNREACH:
            return kWsaEnetunreach;
        case ECONNREFUSED:  // an ICMP port-unreachable on a datagram socket
        case ECONNRESET:
            return kWsaEconnreset;
        case ENOBUFS:
        case ENOMEM:
            return kWsaEnobufs;
        case ENOTCONN:
            return kWsaEnotconn;
        case EHOSTUNREACH:
            return kWsaEhostunreach;
        default:
            return kWsaEinval;
    }
}

// Must run directly after the failing call, before another library call can change errno. The -1
// it returns lets callers record the error and return in one statement.
int fail_errno() {
    t_last_error = from_errno(errno);
    return -1;
}
int fail(int wsa) {
    t_last_error = wsa;
    return -1;
}

// Gives -1 for a family that is not served, which stays distinct from AF_UNSPEC (0). Resolving
// accepts the unspecified family; opening a socket does not.
int host_family(int win_family) {
    switch (win_family) {
        case 0:
            return AF_UNSPEC;
        case kWinInet:
            return AF_INET;
        case kWinInet6:
            return AF_INET6;
        default:
            return -1;  // IPX and everything else: not on this host
    }
}

// Copies the bytes because a caller's address buffer need not be aligned for a 16-bit read.
uint16_t read_u16(const void* p) {
    uint16_t v;
    std::memcpy(&v, p, 2);
    return v;
}

// Windows-layout bytes to a host address. False (and the WinSock error set) when the family is
// not served or the length is too short.
bool to_host(const void* win, int len, sockaddr_storage& out, socklen_t& out_len) {
    // The length check comes before the family is read, so at least its two bytes are present. The
    // comma expression records the error and then yields false; a negative length is caught here
    // too.
    if (!win || len < 2) return fail(kWsaEfault), false;
    std::memset(&out, 0, sizeof out);
    const int family = static_cast<int16_t>(read_u16(win));
    if (family == kWinInet) {
        if (len < static_cast<int>(sizeof(sockaddr_in))) return fail(kWsaEfault), false;
        // Port and address lie at the same offsets and in network byte order in both layouts, so
        // the structure is copied whole and only the family is replaced. Bytes beyond it stay zero
        // from the memset.
        std::memcpy(&out, win, sizeof(sockaddr_in));
        reinterpret_cast<sockaddr_in&>(out).sin_family = AF_INET;
        out_len = sizeof(sockaddr_in);
        return true;
    }
    if (family == kWinInet6) {
        if (len < static_cast<int>(sizeof(sockaddr_in6))) return fail(kWsaEfault), false;
        std::memcpy(&out, win, sizeof(sockaddr_in6));
        reinterpret_cast<sockaddr_in6&>(out).sin6_family = AF_INET6;
        out_len = sizeof(sockaddr_in6);
        return true;
    }
    return fail(kWsaEafnosupport), false;
}

// A host address to Windows-layout bytes in a caller's buffer of *len bytes.
bool to_win(const sockaddr* host, void* win, int* len) {
    // The IPv4 structure takes 16 bytes and the IPv6 one 28. With *len at 20 an IPv4 address fits
    // and *len becomes 16, while an IPv6 address fails with kWsaEfault and leaves both the buffer
    // and *len as they were.
    size_t size = 0;
    int16_t family = 0;
    if (host->sa_family == AF_INET) {
        size = sizeof(sockaddr_in);
        family = kWinInet;
    } else if (host->sa_family == AF_INET6) {
        size = sizeof(sockaddr_in6);
        family = kWinInet6;
    } else {
        return fail(kWsaEafnosupport), false;
    }
    if (!win || !len || *len < static_cast<int>(size)) return fail(kWsaEfault), false;
    std::memcpy(win, host, size);
    // Overwrites the family after the copy, since the copied bytes carry Linux's number.
    std::memcpy(win, &family, 2);
    *len = static_cast<int>(size);
    return true;
}

// Starts with room for the larger IPv6 form and shrinks to what to_win wrote, so the result's size
// is 16 or 28. It is empty for other families, and host_resolve uses that to skip an entry.
std::vector<uint8_t> win_bytes(const sockaddr* host) {
    std::vector<uint8_t> bytes(sizeof(sockaddr_in6));
    int len = static_cast<int>(bytes.size());
    if (!to_win(host, bytes.data(), &len)) return {};
    bytes.resize(static_cast<size_t>(len));
    return bytes;
}

// Translates an option's level and name together, because the same name number means different
// things per level: 12 is IP_ADD_MEMBERSHIP under IP and IPV6_JOIN_GROUP under IPv6. The outputs
// may be used only when it returns true, as level can be set before an unknown name is rejected.
bool map_option(int win_level, int win_name, int& level, int& name) {
    if (win_level == kWinSolSocket) {
        level = SOL_SOCKET;
        switch (win_name) {
            case 0x0004:
                name = SO_REUSEADDR;
                return true;
            case 0x0020:
                name = SO_BROADCAST;
                return true;
            case 0x1001:
                name = SO_SNDBUF;
                return true;
            case 0x1002:
                name = SO_RCVBUF;
                return true;
            case 0x1008:
                name = SO_TYPE;
                return true;
            case 0x1007:
                name = SO_ERROR;
                return true;
            default:
                return false;
        }
    }
    if (win_level == kWinIpprotoIp) {
        level = IPPROTO_IP;
        switch (win_name) {
            case 4:
                name = IP_TTL;
                return true;
            case 10:
                name = IP_MULTICAST_TTL;
                return true;
            case 11:
                name = IP_MULTICAST_LOOP;
                return true;
            case 12:
                name = IP_ADD_MEMBERSHIP;
                return true;
            case 13:
                name = IP_DROP_MEMBERSHIP;
                return true;
            default:
                return false;
        }
    }
    if (win_level == kWinIpprotoIpv6) {
        level = IPPROTO_IPV6;
        switch (win_name) {
            case 4:
                name = IPV6_UNICAST_HOPS;
                return true;
            case 10:
                name = IPV6_MULTICAST_HOPS;
                return true;
            case 11:
                name = IPV6_MULTICAST_LOOP;
                return true;
            case 12:
                name = IPV6_JOIN_GROUP;
                return true;
            case 13:
                name = IPV6_LEAVE_GROUP;
                return true;
            case 27:
                name = IPV6_V6ONLY;
                return true;
            default:
                return false;
        }
    }
    return false;
}

// Turns a getaddrinfo or getnameinfo result into a WinSock error. It has to be called before any
// clean-up, because the EAI_SYSTEM case takes the real cause from errno.
int eai_to_wsa(int e) {
    switch (e) {
        case EAI_NONAME:
#ifdef EAI_NODATA
        case EAI_NODATA:
#endif
            return kWsaHostNotFound;
        case EAI_AGAIN:
            return kWsaTryAgain;
        case EAI_FAMILY:
            return kWsaEafnosupport;
        case EAI_MEMORY:
            return 8;
        case EAI_SERVICE:
            return kWsaTypeNotFound;
        case EAI_SOCKTYPE:
            return kWsaEsocktnosupport;
        case EAI_BADFLAGS:
            return kWsaEinval;
        case EAI_SYSTEM:
            return from_errno(errno);
        default:
            return kWsaNoRecovery;
    }
}

// Moves the flags bit by bit and drops the ones not listed, so an unknown Windows bit cannot turn
// into some unrelated Linux flag.
int host_ai_flags(int win) {
    int f = 0;
    if (win & 0x01) f |= AI_PASSIVE;
    if (win & 0x02) f |= AI_CANONNAME;
    if (win & 0x04) f |= AI_NUMERICHOST;
    return f;
}

// The two systems give these flags different bits, so they cannot be passed through. For example,
// 0x0a sets the 0x02 and 0x08 bits and gives NI_NUMERICHOST | NI_NUMERICSERV.
int host_ni_flags(int win) {
    int f = 0;
    if (win & 0x01) f |= NI_NOFQDN;
    if (win & 0x02) f |= NI_NUMERICHOST;
    if (win & 0x04) f |= NI_NAMEREQD;
    if (win & 0x08) f |= NI_NUMERICSERV;
    if (win & 0x10) f |= NI_DGRAM;
    return f;
}

// ---- the scripted resolver (test seam) ----

std::mutex g_script_lock;
// This flag and the two tables below are read and written only with g_script_lock held. The flag
// is separate from the table so that an active script with no hosts still keeps names from
// reaching the real resolver.
bool g_script_active = false;
std::vector<std::pair<std::string, std::vector<std::string>>> g_script_hosts;
std::string g_script_host_name;

// AI_NUMERICHOST makes getaddrinfo parse the text and refuse anything that is not an address, so
// this test never sends a query.
bool is_numeric_host(const char* node) {
    addrinfo hints{};
    hints.ai_flags = AI_NUMERICHOST;
    addrinfo* res = nullptr;
    const int r = ::getaddrinfo(node, nullptr, &hints, &res);
    if (res) ::freeaddrinfo(res);
    return r == 0;
}

// Asks the host's resolver and appends to out, returning 0 or a WinSock error without touching
// t_last_error for a failed lookup. An answer that leaves out empty counts as host not found.
int host_resolve(const char* node, const char* service, int flags, int family, int socktype,
                 std::vector<ResolvedAddress>& out) {
    addrinfo hints{};
    hints.ai_flags = flags;
    hints.ai_family = family;
    hints.ai_socktype = socktype;
    addrinfo* res = nullptr;
    const int r = ::getaddrinfo(node, service, &hints, &res);
    if (r != 0) return eai_to_wsa(r);
    for (addrinfo* ai = res; ai; ai = ai->ai_next) {
        auto bytes = win_bytes(ai->ai_addr);
        if (bytes.empty()) continue;
        ResolvedAddress a;
        // Two outcomes are enough here: win_bytes gave a non-empty result, so the address is
        // either IPv4 or IPv6.
        a.win_family = ai->ai_family == AF_INET6 ? kWinInet6 : kWinInet;
        a.socktype = ai->ai_socktype;
        a.protocol = ai->ai_protocol;
        a.addr = std::move(bytes);
        // getaddrinfo sets the canonical name on the first entry only, and only when asked, so the
        // null check is needed for the rest.
        if (ai->ai_canonname) a.canonical_name = ai->ai_canonname;
        out.push_back(std::move(a));
    }
    ::freeaddrinfo(res);
    return out.empty() ? kWsaHostNotFound : 0;
}

}  // namespace

int last_error() {
    return t_last_error;
}
void set_last_error(int wsa_error) {
    t_last_error = wsa_error;
}

// Opens a stream (type 1) or datagram (type 2) socket and returns its descriptor, or -1 with the
// error set. The descriptor is made close-on-exec so that a child program does not inherit it.
int open_socket(int win_family, int type, int protocol) {
    if (win_family == kWinIpx) return fail(kWsaEafnosupport);
    const int family = host_family(win_family);
    if (family < 0 || family == AF_UNSPEC) return fail(kWsaEafnosupport);
    const int host_type = type == 2 ? SOCK_DGRAM : type == 1 ? SOCK_STREAM : -1;
    if (host_type < 0) return fail(kWsaEsocktnosupport);
    const int fd = ::socket(family, host_type | SOCK_CLOEXEC, protocol);
    if (fd < 0) return fail_errno();
    if (family == AF_INET6) {
        // Windows' IPv6 sockets carry IPv6 only unless told otherwise; Linux's default differs.
        const int on = 1;
        ::setsockopt(fd, IPPROTO_IPV6, IPV6_V6ONLY, &on, sizeof on);
    }
    // WinSock reports a port-unreachable answer to a datagram on the next receive
    // (WSAECONNRESET) even on an unconnected socket; Linux does only with the error queue on.
    if (host_type == SOCK_DGRAM) set_unreachable_reports(fd, true);
    return fd;
}

// Switches the kernel's error queue on or off for a socket. The option differs between IPv4 and
// IPv6, so the family is read back from the socket, which works before it is bound as well.
int set_unreachable_reports(int fd, bool on) {
    int value = on ? 1 : 0;
    sockaddr_storage sa{};
    socklen_t sl = sizeof sa;
    if (::getsockname(fd, reinterpret_cast<sockaddr*>(&sa), &sl) != 0) return fail_errno();
    const bool v6 = sa.ss_family == AF_INET6;
    if (::setsockopt(fd, v6 ? IPPROTO_IPV6 : IPPROTO_IP, v6 ? IPV6_RECVERR : IP_RECVERR, &value,
                     sizeof value) != 0)
        return fail_errno();
    // Reports queued while the option was on would otherwise still come out of the next
    // receive_from, so they are thrown away.
    if (!on) drain_errors(fd);
    return 0;
}

namespace {

// Takes the oldest report of an unreachable destination waiting on a socket: its errno, or 0
// when none waits.
int take_error(int fd) {
    // Receives the start of the datagram that caused the report. Its content is not used, and
    // cutting it short does no harm, because the cause arrives in the control data.
    char data[512];
    alignas(cmsghdr) char control[512];
    iovec iov{data, sizeof data};
    msghdr msg{};
    msg.msg_iov = &iov;
    msg.msg_iovlen = 1;
    msg.msg_control = control;
    msg.msg_controllen = sizeof control;
    // MSG_ERRQUEUE reads the error queue and not normal data, and MSG_DONTWAIT keeps this from
    // blocking. An empty queue fails the call, which is the usual case and gives 0.
    if (::recvmsg(fd, &msg, MSG_ERRQUEUE | MSG_DONTWAIT) < 0) return 0;
    // A report without a usable errno still has to count as one, since 0 would tell the callers
    // that nothing was waiting.
    int err = ECONNREFUSED;
    for (cmsghdr* c = CMSG_FIRSTHDR(&msg); c; c = CMSG_NXTHDR(&msg, c)) {
        if ((c->cmsg_level == IPPROTO_IP && c->cmsg_type == IP_RECVERR) ||
            (c->cmsg_level == IPPROTO_IPV6 && c->cmsg_type == IPV6_RECVERR)) {
            // The control data is copied out into a local structure, which avoids relying on its
            // alignment.
            sock_extended_err e;
            std::memcpy(&e, CMSG_DATA(c), sizeof e);
            if (e.ee_errno) err = static_cast<int>(e.ee_errno);
        }
    }
    // The socket's pending error stands for the same report.
    int pending = 0;
    // Reading SO_ERROR also clears it. Without this the same failure could be returned a second
    // time by the next ordinary call on the socket. The value itself is not needed.
    socklen_t len = sizeof pending;
    ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &pending, &len);
    return err;
}

}  // namespace

// The loop ends at the first empty read. The limit of 1024 keeps it finite even if new reports
// arrive as fast as they are taken.
void drain_errors(int fd) {
    for (int i = 0; i < 1024 && take_error(fd) != 0; ++i) {
    }
}

int close_socket(int fd) {
    return ::close(fd) == 0 ? 0 : fail_errno();
}

int bind_socket(int fd, const void* win_addr, int len) {
    sockaddr_storage sa;
    socklen_t sl;
    if (!to_host(win_addr, len, sa, sl)) return -1;
    return ::bind(fd, reinterpret_cast<sockaddr*>(&sa), sl) == 0 ? 0 : fail_errno();
}

int connect_socket(int fd, const void* win_addr, int len) {
    sockaddr_storage sa;
    socklen_t sl;
    if (!to_host(win_addr, len, sa, sl)) return -1;
    return ::connect(fd, reinterpret_cast<sockaddr*>(&sa), sl) == 0 ? 0 : fail_errno();
}

int listen_socket(int fd, int backlog) {
    return ::listen(fd, backlog) == 0 ? 0 : fail_errno();
}

// Passing no address buffer skips the peer address altogether. When a buffer is given it must be
// large enough, otherwise the accepted connection is given up.
int accept_socket(int fd, void* win_addr, int* len) {
    sockaddr_storage sa{};
    socklen_t sl = sizeof sa;
    const int c = ::accept4(fd, reinterpret_cast<sockaddr*>(&sa), &sl, SOCK_CLOEXEC);
    if (c < 0) return fail_errno();
    // The caller gets -1 and never learns the new descriptor, so it is closed here to avoid
    // leaking it.
    if (win_addr && !to_win(reinterpret_cast<sockaddr*>(&sa), win_addr, len)) {
        ::close(c);
        return -1;
    }
    return c;
}

int local_name(int fd, void* win_addr, int* len) {
    sockaddr_storage sa{};
    socklen_t sl = sizeof sa;
    if (::getsockname(fd, reinterpret_cast<sockaddr*>(&sa), &sl) != 0) return fail_errno();
    return to_win(reinterpret_cast<sockaddr*>(&sa), win_addr, len) ? 0 : -1;
}

int send_data(int fd, const void* buf, int len, int win_flags) {
    // A negative length has to be stopped before the cast, where -1 would become the largest
    // size_t.
    if (len < 0) return fail(kWsaEinval);
    // Without MSG_NOSIGNAL, sending on a connection the peer has closed raises SIGPIPE, which ends
    // the process by default. The out-of-band bit is the only caller flag passed on.
    const int flags = MSG_NOSIGNAL | ((win_flags & 1) ? MSG_OOB : 0);
    const ssize_t n = ::send(fd, buf, static_cast<size_t>(len), flags);
    return n < 0 ? fail_errno() : static_cast<int>(n);
}

// Shares receive_from so that queued reports and cut-off datagrams are treated the same way for
// connected sockets.
int receive_data(int fd, void* buf, int len, int win_flags) {
    return receive_from(fd, buf, len, win_flags, nullptr, nullptr);
}

int send_to(int fd, const void* buf, int len, int win_flags, const void* win_addr, int addr_len) {
    if (len < 0) return fail(kWsaEinval);
    sockaddr_storage sa;
    socklen_t sl;
    if (!to_host(win_addr, addr_len, sa, sl)) return -1;
    const int flags = MSG_NOSIGNAL | ((win_flags & 1) ? MSG_OOB : 0);
    // The failed first attempt clears the socket's pending error but leaves the report in the
    // error queue. That is why one more attempt can go through and take_error can still find the
    // report later.
    ssize_t n =
        ::sendto(fd, buf, static_cast<size_t>(len), flags, reinterpret_cast<sockaddr*>(&sa), sl);
    // Linux hands a pending port-unreachable report to the next call, a send included; WinSock
    // keeps it for the next receive, which finds it in the error queue. Send again.
    if (n < 0 && errno == ECONNREFUSED)
        n = ::sendto(fd, buf, static_cast<size_t>(len), flags, reinterpret_cast<sockaddr*>(&sa),
                     sl);
    return n < 0 ? fail_errno() : static_cast<int>(n);
}

// Works in a fixed order: a waiting unreachable report first, then the data, then the sender's
// address, then the check for truncation. A report therefore uses up the whole call, and the data
// behind it stays for the next one.
int receive_from(int fd, void* buf, int len, int win_flags, void* win_addr, int* addr_len) {
    if (len < 0 || (len > 0 && !buf)) return fail(kWsaEfault);
    sockaddr_storage sa{};
    iovec iov{buf, static_cast<size_t>(len)};
    msghdr msg{};
    msg.msg_name = &sa;
    msg.msg_namelen = sizeof sa;
    msg.msg_iov = &iov;
    msg.msg_iovlen = 1;
    const int flags = (win_flags & 2) ? MSG_PEEK : 0;
    // One report per unreachable destination, in the order they came (WSAECONNRESET for a port).
    if (const int err = take_error(fd)) return fail(from_errno(err));
    const ssize_t n = ::recvmsg(fd, &msg, flags);
    if (n < 0) return fail_errno();
    // The kernel sets the name length to 0 when it has no sender to give, as on a connected
    // stream. The caller's address buffer is then left alone.
    if (win_addr && addr_len && msg.msg_namelen > 0 &&
        !to_win(reinterpret_cast<sockaddr*>(&sa), win_addr, addr_len))
        return -1;
    // Linux cuts an over-long datagram silently; WinSock reports it.
    if (msg.msg_flags & MSG_TRUNC) return fail(kWsaEmsgsize);
    return static_cast<int>(n);
}

// Only the level and name are translated; the value goes to the kernel in the caller's own bytes.
// An option outside map_option's tables fails with kWsaEnoprotoopt before the socket is touched.
int set_option(int fd, int win_level, int win_name, const void* value, int len) {
    int level, name;
    if (!map_option(win_level, win_name, level, name)) return fail(kWsaEnoprotoopt);
    if (len < 0) return fail(kWsaEfault);
    return ::setsockopt(fd, level, name, value, static_cast<socklen_t>(len)) == 0 ? 0
                                                                                  : fail_errno();
}

// *len holds the buffer's size on entry and the number of bytes written on success. It is
// unchanged on failure.
int get_option(int fd, int win_level, int win_name, void* value, int* len) {
    int level, name;
    if (!map_option(win_level, win_name, level, name)) return fail(kWsaEnoprotoopt);
    if (!len || *len < 0) return fail(kWsaEfault);
    socklen_t sl = static_cast<socklen_t>(*len);
    if (::getsockopt(fd, level, name, value, &sl) != 0) return fail_errno();
    *len = static_cast<int>(sl);
    return 0;
}

int ioctl_socket(int fd, long win_cmd, uint32_t* arg) {
    if (!arg) return fail(kWsaEfault);
    if (win_cmd == static_cast<long>(0x8004667Eu)) {  // FIONBIO
        // The current flags are read first so that only O_NONBLOCK changes; writing it alone would
        // clear the other status flags.
        const int flags = ::fcntl(fd, F_GETFL);
        if (flags < 0) return fail_errno();
        const int want = *arg ? (flags | O_NONBLOCK) : (flags & ~O_NONBLOCK);
        return ::fcntl(fd, F_SETFL, want) == 0 ? 0 : fail_errno();
    }
    if (win_cmd == 0x4004667F) {  // FIONREAD
        // The kernel's count goes through an int, the type FIONREAD writes, and reaches *arg only
        // when the call succeeds.
        int n = 0;
        if (::ioctl(fd, FIONREAD, &n) != 0) return fail_errno();
        *arg = static_cast<uint32_t>(n);
        return 0;
    }
    return fail(kWsaEinval);
}

// Waits until an entry is ready and returns the number of ready conditions, not entries: one that
// is both readable and writable adds 2. A timeout gives 0, and a negative timeout_us waits without
// limit.
int wait(std::vector<PollEntry>& entries, long timeout_us) {
    std::vector<pollfd> fds;
    for (const auto& e : entries)
        fds.push_back(
            {e.fd, static_cast<short>((e.want_read ? POLLIN : 0) | (e.want_write ? POLLOUT : 0)),
             0});
    int timeout_ms = -1;
    // Rounds up to whole milliseconds: 1 gives 1, 1500 gives 2 and 0 stays a plain poll. Rounding
    // down would turn waits under a millisecond into no wait, and a caller's loop would spin.
    if (timeout_us >= 0) timeout_ms = static_cast<int>((timeout_us + 999) / 1000);
    const int r = ::poll(fds.data(), fds.size(), timeout_ms);
    if (r < 0) return fail_errno();
    int count = 0;
    for (size_t i = 0; i < fds.size(); ++i) {
        // The kernel marks a descriptor that is not open in its own entry and does not fail the
        // call, so it has to be looked for here.
        if (fds[i].revents & POLLNVAL) return fail(kWsaEnotsock);
        // Errors and hang-ups count as readable so that the caller goes on to receive and learns
        // the cause there. A report waiting in the error queue shows up as POLLERR.
        entries[i].readable =
            entries[i].want_read && (fds[i].revents & (POLLIN | POLLERR | POLLHUP));
        entries[i].writable = entries[i].want_write && (fds[i].revents & POLLOUT);
        count += entries[i].readable + entries[i].writable;
    }
    return count;
}

// Returns 0 or a WinSock error as its value and starts by emptying out. Null and numeric nodes go
// straight to the host; other names are answered by the script while one is active, and by the
// real resolver otherwise.
int resolve(const char* node, const char* service, int win_flags, int win_family, int socktype,
            std::vector<ResolvedAddress>& out) {
    out.clear();
    const int family = host_family(win_family);
    if (family < 0) return kWsaEafnosupport;
    const int flags = host_ai_flags(win_flags);
    if (!node || is_numeric_host(node))
        return host_resolve(node, service, flags, family, socktype, out);
    std::unique_lock lock(g_script_lock);
    if (!g_script_active) {
        // Released before the real lookup, which may take seconds and would hold up every other
        // user of the script.
        lock.unlock();
        return host_resolve(node, service, flags, family, socktype, out);
    }
    // The node is already known not to be numeric, so a caller that allows only numeric addresses
    // gets the same answer as from the real resolver.
    if (flags & AI_NUMERICHOST) return kWsaHostNotFound;
    std::vector<std::string> texts;
    bool known = false;
    for (const auto& [name, addrs] : g_script_hosts) {
        if (strcasecmp(name.c_str(), node) != 0) continue;
        // The addresses are copied so that the lock can be dropped before they are parsed, and a
        // script replaced meanwhile does not disturb this lookup. The first entry whose name
        // matches, ignoring case, wins.
        texts = addrs;
        known = true;
        break;
    }
    lock.unlock();
    if (!known) return kWsaHostNotFound;
    // Each scripted text must be a numeric address; the added flag stops a name from starting a
    // query. Texts that fail, for instance because they belong to the other family, are passed
    // over, and the order of the script is kept.
    for (const auto& text : texts) {
        std::vector<ResolvedAddress> one;
        if (host_resolve(text.c_str(), service, flags | AI_NUMERICHOST, family, socktype, one) == 0)
            for (auto& a : one) out.push_back(std::move(a));
    }
    return out.empty() ? kWsaHostNotFound : 0;
}

// Turns an address into a host name, a service name or both; a null pointer leaves that part out.
// The result is 0 or a WinSock error, and the strings are written only on success or just before
// it.
int name_of(const void* win_addr, int len, std::string* host, std::string* service, int win_flags) {
    sockaddr_storage sa;
    socklen_t sl;
    if (!to_host(win_addr, len, sa, sl)) return last_error();
    int flags = host_ni_flags(win_flags);
    char h[NI_MAXHOST] = {};
    char s[NI_MAXSERV] = {};
    {
        std::lock_guard lock(g_script_lock);
        if (g_script_active && host && !(flags & NI_NUMERICHOST)) {
            // The script answers reverse look-ups; no query leaves the machine.
            if (::getnameinfo(reinterpret_cast<sockaddr*>(&sa), sl, h, sizeof h, nullptr, 0,
                              NI_NUMERICHOST) != 0)
                return kWsaNoRecovery;
            std::string found;
            // The comparison is on exact text, so a scripted address must be spelled as
            // getnameinfo prints it. The first host that lists the address wins.
            for (const auto& [name, addrs] : g_script_hosts)
                if (found.empty() && std::find(addrs.begin(), addrs.end(), h) != addrs.end())
                    found = name;
            // With no match, a caller that insists on a name gets an error; others receive the
            // numeric text that h already holds.
            if (found.empty() && (flags & NI_NAMEREQD)) return kWsaHostNotFound;
            if (!found.empty()) std::snprintf(h, sizeof h, "%s", found.c_str());
            flags |= NI_NUMERICHOST;
            if (service) {
                if (::getnameinfo(reinterpret_cast<sockaddr*>(&sa), sl, nullptr, 0, s, sizeof s,
                                  NI_NUMERICSERV) != 0)
                    return kWsaNoRecovery;
                *service = s;
            }
            *host = h;
            return 0;
        }
    }
    const int r =
        ::getnameinfo(reinterpret_cast<sockaddr*>(&sa), sl, host ? h : nullptr, host ? sizeof h : 0,
                      service ? s : nullptr, service ? sizeof s : 0, flags);
    if (r != 0) return eai_to_wsa(r);
    if (host) *host = h;
    if (service) *service = s;
    return 0;
}

// A script with an empty host name does not override anything, and the machine's real name is
// used.
int host_name(std::string& out) {
    {
        std::lock_guard lock(g_script_lock);
        if (g_script_active && !g_script_host_name.empty()) {
            out = g_script_host_name;
            return 0;
        }
    }
    char buf[256] = {};
    // One byte is held back from the zeroed buffer, so the text ends with a terminator even if a
    // long name is cut without one.
    if (::gethostname(buf, sizeof buf - 1) != 0) return fail_errno();
    out = buf;
    return 0;
}

// Looks the service up in the system's database and returns its port in host byte order, or -1
// when the name is null or not found. A null proto accepts any protocol. It does not set
// t_last_error.
int service_port(const char* name, const char* proto) {
    if (!name) return -1;
    servent result{};
    servent* found = nullptr;
    char buf[1024];
    if (::getservbyname_r(name, proto, &result, buf, sizeof buf, &found) != 0 || !found) return -1;
    return ntohs(static_cast<uint16_t>(found->s_port));
}

// getifaddrs lists one record per address, so an interface with a link-layer, an IPv4 and an IPv6
// address appears three times. The records are merged by name into one entry; if the list cannot
// be read, the result is empty.
std::vector<Interface> interfaces() {
    std::vector<Interface> list;
    ifaddrs* all = nullptr;
    if (::getifaddrs(&all) != 0) return list;
    // Finds the entry for a name or adds it. The reference holds only until the next addition,
    // which may move the vector's elements, so the loop below asks again for each record.
    auto entry = [&](const char* name) -> Interface& {
        for (auto& i : list)
            if (i.name == name) return i;
        Interface i;
        i.name = name;
        i.index = ::if_nametoindex(name);
        std::ifstream type_file("/sys/class/net/" + i.name + "/type");
        int type = 0;
        if (type_file >> type) {
            // ARPHRD_ values of tunnels: IPIP, TUNNEL6, SIT, IPGRE, IP6GRE, NONE (tun, wg).
            i.tunnel = type == 768 || type == 769 || type == 776 || type == 778 || type == 823 ||
                       type == 65534;
        }
        list.push_back(std::move(i));
        return list.back();
    };
    for (ifaddrs* a = all; a; a = a->ifa_next) {
        if (!a->ifa_name) continue;
        Interface& i = entry(a->ifa_name);
        if (a->ifa_flags & IFF_LOOPBACK) i.loopback = true;
        // A record without an address still counts: its interface has been entered by now and its
        // loopback flag noted.
        if (!a->ifa_addr) continue;
        if (a->ifa_addr->sa_family == AF_PACKET) {
            const auto* ll = reinterpret_cast<const sockaddr_ll*>(a->ifa_addr);
            // sll_addr has room for 8 bytes, so a longer stated length is not trusted, and a
            // length of 0 means there is no address to copy.
            if (ll->sll_halen > 0 && ll->sll_halen <= 8)
                i.mac.assign(ll->sll_addr, ll->sll_addr + ll->sll_halen);
        } else if (a->ifa_addr->sa_family == AF_INET) {
            i.ipv4.push_back(win_bytes(a->ifa_addr));
            // A mask is pushed for each IPv4 address, with the zero mask standing in when none is
            // given, so ipv4 and ipv4_masks stay the same length and match by position.
            char mask[INET_ADDRSTRLEN] = "0.0.0.0";
            if (a->ifa_netmask)
                ::inet_ntop(AF_INET, &reinterpret_cast<sockaddr_in*>(a->ifa_netmask)->sin_addr,
                            mask, sizeof mask);
            i.ipv4_masks.push_back(mask);
        } else if (a->ifa_addr->sa_family == AF_INET6) {
            i.ipv6.push_back(win_bytes(a->ifa_addr));
        }
    }
    ::freeifaddrs(all);
    return list;
}

// Finds the index of the interface that traffic to an address would leave by. It connects a probe
// socket, reads back the local address the kernel chose and looks for the interface that owns it.
// The result is 0 on failure, which is not a valid interface index.
uint32_t best_interface(const void* win_addr, int len) {
    sockaddr_storage sa;
    socklen_t sl;
    if (!to_host(win_addr, len, sa, sl)) return 0;
    // A connected datagram socket asks the routing table without sending anything.
    const int fd = ::socket(sa.ss_family, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return 0;
    // The port lies at the same offset in the IPv4 and IPv6 structures, so this write serves both.
    // The caller's port may be 0, and only the route matters here.
    reinterpret_cast<sockaddr_in&>(sa).sin_port = htons(9);
    sockaddr_storage local{};
    socklen_t ll = sizeof local;
    const bool ok = ::connect(fd, reinterpret_cast<sockaddr*>(&sa), sl) == 0 &&
                    ::getsockname(fd, reinterpret_cast<sockaddr*>(&local), &ll) == 0;
    ::close(fd);
    if (!ok) return 0;
    const auto want = win_bytes(reinterpret_cast<sockaddr*>(&local));
    // win_bytes gives both sides the same layout, in which the address starts at byte 4 for IPv4
    // (4 bytes) and at byte 8 for IPv6 (16 bytes).
    for (const auto& i : interfaces()) {
        for (const auto& a : (local.ss_family == AF_INET ? i.ipv4 : i.ipv6)) {
            // Compare the address bytes only (ports differ).
            const size_t off = local.ss_family == AF_INET ? 4 : 8;
            const size_t n = local.ss_family == AF_INET ? 4 : 16;
            if (a.size() >= off + n && want.size() >= off + n &&
                std::memcmp(a.data() + off, want.data() + off, n) == 0)
                return i.index;
        }
    }
    return 0;
}

}  // namespace qz::hostnet

namespace qz::net {

// Replaces the whole script under the lock, so a lookup sees either the old one or the new one and
// never a mixture. An empty host list is still an active script, under which every non-numeric
// name is reported as not found.
void SetResolverScript(std::vector<std::pair<std::string, std::vector<std::string>>> hosts,
                       std::string host_name) {
    std::lock_guard lock(qz::hostnet::g_script_lock);
    qz::hostnet::g_script_active = true;
    qz::hostnet::g_script_hosts = std::move(hosts);
    qz::hostnet::g_script_host_name = std::move(host_name);
}

// Hands lookups and the host name back to the real system. Lookups that copied their addresses
// before this call still finish with the scripted ones.
void ClearResolverScript() {
    std::lock_guard lock(qz::hostnet::g_script_lock);
    qz::hostnet::g_script_active = false;
    qz::hostnet::g_script_hosts.clear();
    qz::hostnet::g_script_host_name.clear();
}

}  // namespace qz::net
