// Windows Sockets and IP Helper as the system's code sees them: the types, constants and
// function signatures of "ws2_32.dll", "wsock32.dll" and "iphlpapi.dll". The functions are
// reached by name through LoadLibrary and GetProcAddress (the layer registers them as built-in
// modules); numbers are Windows' own (AF_INET6 is 23), mapped onto the host's sockets inside.
//
// This header replaces the host's socket headers: a file includes either this one or
// <sys/socket.h> and friends, never both.
#pragma once

#if defined(AF_INET) || defined(SOL_SOCKET)
#error "platform/net/winsock.h cannot be used together with the host's socket headers"
#endif

#include <cstddef>
#include <cstdint>

#include "platform/base/wintypes.h"

using UCHAR = uint8_t;
using SOCKET = uintptr_t;

constexpr SOCKET INVALID_SOCKET = ~static_cast<SOCKET>(0);
constexpr int SOCKET_ERROR = -1;

// Address families and protocols.
constexpr int AF_UNSPEC = 0;
constexpr int AF_INET = 2;
constexpr int AF_IPX = 6;
constexpr int AF_INET6 = 23;
constexpr int SOCK_STREAM = 1;
constexpr int SOCK_DGRAM = 2;
constexpr int IPPROTO_IP = 0;
constexpr int IPPROTO_UDP = 17;
constexpr int IPPROTO_IPV6 = 41;
constexpr int NSPROTO_IPX = 1000;

// Socket options.
constexpr int SOL_SOCKET = 0xffff;
constexpr int SO_BROADCAST = 0x0020;
constexpr int SO_REUSEADDR = 0x0004;
constexpr int SO_RCVBUF = 0x1002;
constexpr int IP_ADD_MEMBERSHIP = 12;
constexpr int IPV6_ADD_MEMBERSHIP = 12;
constexpr long FIONBIO = static_cast<long>(0x8004667Eu);
constexpr long FIONREAD = 0x4004667F;

constexpr ULONG INADDR_ANY = 0;
constexpr ULONG INADDR_NONE = 0xffffffffu;

// getaddrinfo / getnameinfo flags and results.
constexpr int AI_PASSIVE = 0x01;
constexpr int AI_CANONNAME = 0x02;
constexpr int AI_NUMERICHOST = 0x04;
constexpr int NI_NOFQDN = 0x01;
constexpr int NI_NUMERICHOST = 0x02;
constexpr int NI_NAMEREQD = 0x04;
constexpr int NI_NUMERICSERV = 0x08;
constexpr int NI_DGRAM = 0x10;
constexpr int NI_MAXHOST = 1025;
constexpr int NI_MAXSERV = 32;

// WinSock error values (WSAGetLastError, and the results of getaddrinfo/getnameinfo).
constexpr int WSAEINTR = 10004;
constexpr int WSAEBADF = 10009;
constexpr int WSAEACCES = 10013;
constexpr int WSAEFAULT = 10014;
constexpr int WSAEINVAL = 10022;
constexpr int WSAEMFILE = 10024;
constexpr int WSAEWOULDBLOCK = 10035;
constexpr int WSAENOTSOCK = 10038;
constexpr int WSAEMSGSIZE = 10040;
constexpr int WSAEPROTONOSUPPORT = 10043;
constexpr int WSAESOCKTNOSUPPORT = 10044;
constexpr int WSAEOPNOTSUPP = 10045;
// WSAIoctl: FALSE stops a datagram socket's WSAECONNRESET after a port-unreachable answer.
constexpr DWORD SIO_UDP_CONNRESET = 0x9800000Cu;
constexpr int WSAEAFNOSUPPORT = 10047;
constexpr int WSAEADDRINUSE = 10048;
constexpr int WSAEADDRNOTAVAIL = 10049;
constexpr int WSAENETUNREACH = 10051;
constexpr int WSAECONNRESET = 10054;
constexpr int WSAENOBUFS = 10055;
constexpr int WSAEHOSTUNREACH = 10065;
constexpr int WSASYSNOTREADY = 10091;
constexpr int WSAVERNOTSUPPORTED = 10092;
constexpr int WSANOTINITIALISED = 10093;
constexpr int WSAHOST_NOT_FOUND = 11001;
constexpr int WSATRY_AGAIN = 11002;
constexpr int WSANO_RECOVERY = 11003;
constexpr int WSANO_DATA = 11004;
constexpr int WSATYPE_NOT_FOUND = 10109;
constexpr int EAI_NONAME = WSAHOST_NOT_FOUND;
constexpr int EAI_AGAIN = WSATRY_AGAIN;
constexpr int EAI_FAIL = WSANO_RECOVERY;
constexpr int EAI_FAMILY = WSAEAFNOSUPPORT;
constexpr int EAI_MEMORY = 8;  // WSA_NOT_ENOUGH_MEMORY

// FD_SETSIZE of Windows (the host header takes the usual name).
constexpr int WSA_FD_SETSIZE = 64;

constexpr WORD MAKEWORD(BYTE low, BYTE high) {
    return static_cast<WORD>(low | (static_cast<WORD>(high) << 8));
}

struct WSADATA {
    WORD wVersion;
    WORD wHighVersion;
    char szDescription[257];
    char szSystemStatus[129];
    USHORT iMaxSockets;
    USHORT iMaxUdpDg;
    char* lpVendorInfo;
};
using LPWSADATA = WSADATA*;

struct IN_ADDR {
    ULONG s_addr;  // network byte order
};
struct IN6_ADDR {
    UCHAR s6_addr[16];
};

struct SOCKADDR {
    USHORT sa_family;
    char sa_data[14];
};
struct SOCKADDR_IN {
    short sin_family;
    USHORT sin_port;  // network byte order
    IN_ADDR sin_addr;
    char sin_zero[8];
};
struct SOCKADDR_IN6 {
    short sin6_family;
    USHORT sin6_port;
    ULONG sin6_flowinfo;
    IN6_ADDR sin6_addr;
    ULONG sin6_scope_id;
};
struct SOCKADDR_IPX {
    short sa_family;
    char sa_netnum[4];
    char sa_nodenum[6];
    USHORT sa_socket;
};
struct SOCKADDR_STORAGE {
    short ss_family;
    char ss_pad[126];
};
static_assert(sizeof(SOCKADDR_IN) == 16);
static_assert(sizeof(SOCKADDR_IN6) == 28);
static_assert(sizeof(SOCKADDR_IPX) == 14);
static_assert(sizeof(SOCKADDR_STORAGE) == 128);

struct IP_MREQ {
    IN_ADDR imr_multiaddr;
    IN_ADDR imr_interface;
};
struct IPV6_MREQ {
    IN6_ADDR ipv6mr_multiaddr;
    ULONG ipv6mr_interface;
};
static_assert(sizeof(IP_MREQ) == 8);
static_assert(sizeof(IPV6_MREQ) == 20);

struct TIMEVAL {
    LONG tv_sec;
    LONG tv_usec;
};

struct FD_SET {
    UINT fd_count;
    SOCKET fd_array[WSA_FD_SETSIZE];
};
// FD_ZERO and FD_SET of Windows (the host headers take those macro names).
inline void WsaFdZero(FD_SET* set) {
    set->fd_count = 0;
}
inline void WsaFdSet(SOCKET s, FD_SET* set) {
    for (UINT i = 0; i < set->fd_count; ++i)
        if (set->fd_array[i] == s) return;
    if (set->fd_count < WSA_FD_SETSIZE) set->fd_array[set->fd_count++] = s;
}

struct HOSTENT {
    char* h_name;
    char** h_aliases;
    short h_addrtype;
    short h_length;
    char** h_addr_list;
};
struct SERVENT {
    char* s_name;
    char** s_aliases;
    short s_port;  // network byte order
    char* s_proto;
};

struct ADDRINFOA {
    int ai_flags;
    int ai_family;
    int ai_socktype;
    int ai_protocol;
    size_t ai_addrlen;
    char* ai_canonname;
    SOCKADDR* ai_addr;
    ADDRINFOA* ai_next;
};

// ---- the functions of "ws2_32.dll" (pointer types used by GetProcAddress callers) ----
namespace qz::winsock {
using WSAStartup_t = int (*)(WORD version, WSADATA* data);
using WSACleanup_t = int (*)();
using WSAGetLastError_t = int (*)();
using socket_t = SOCKET (*)(int af, int type, int protocol);
using bind_t = int (*)(SOCKET s, const SOCKADDR* name, int namelen);
using htons_t = USHORT (*)(USHORT v);
using ntohs_t = USHORT (*)(USHORT v);
using getsockname_t = int (*)(SOCKET s, SOCKADDR* name, int* namelen);
using gethostname_t = int (*)(char* name, int namelen);
using gethostbyname_t = HOSTENT* (*)(const char* name);
using getsockopt_t = int (*)(SOCKET s, int level, int optname, char* optval, int* optlen);
using setsockopt_t = int (*)(SOCKET s, int level, int optname, const char* optval, int optlen);
using inet_addr_t = ULONG (*)(const char* cp);
using inet_ntoa_t = char* (*)(IN_ADDR in);
using sendto_t = int (*)(SOCKET s, const char* buf, int len, int flags, const SOCKADDR* to,
                         int tolen);
using recvfrom_t = int (*)(SOCKET s, char* buf, int len, int flags, SOCKADDR* from, int* fromlen);
using select_t = int (*)(int nfds, FD_SET* readfds, FD_SET* writefds, FD_SET* exceptfds,
                         const TIMEVAL* timeout);
using closesocket_t = int (*)(SOCKET s);
using gethostbyaddr_t = HOSTENT* (*)(const char* addr, int len, int type);
using getservbyname_t = SERVENT* (*)(const char* name, const char* proto);
using htonl_t = ULONG (*)(ULONG v);
using ntohl_t = ULONG (*)(ULONG v);
using connect_t = int (*)(SOCKET s, const SOCKADDR* name, int namelen);
using listen_t = int (*)(SOCKET s, int backlog);
using ioctlsocket_t = int (*)(SOCKET s, long cmd, ULONG* argp);
using recv_t = int (*)(SOCKET s, char* buf, int len, int flags);
// Only SIO_UDP_CONNRESET, without overlapped I/O.
using WSAIoctl_t = int (*)(SOCKET s, DWORD code, void* in, DWORD in_size, void* out,
                           DWORD out_size, DWORD* returned, void* overlapped, void* completion);
using send_t = int (*)(SOCKET s, const char* buf, int len, int flags);
using accept_t = SOCKET (*)(SOCKET s, SOCKADDR* addr, int* addrlen);
using WSAFDIsSet_t = int (*)(SOCKET s, FD_SET* set);
using getaddrinfo_t = int (*)(const char* node, const char* service, const ADDRINFOA* hints,
                              ADDRINFOA** result);
using getnameinfo_t = int (*)(const SOCKADDR* sa, int salen, char* host, DWORD hostlen, char* serv,
                              DWORD servlen, int flags);
using freeaddrinfo_t = void (*)(ADDRINFOA* ai);
}  // namespace qz::winsock
