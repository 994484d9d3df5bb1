// The host side of the WinSock and IP Helper stand-in: the few BSD-socket and getifaddrs calls
// it needs, behind plain types so that no host socket header meets the Windows names. Socket
// addresses cross this boundary in Windows' layout and numbering (AF_INET6 23); errors come back
// as WinSock error values.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace qz::hostnet {

// The WinSock error value of the last failing call on this thread.
int last_error();
void set_last_error(int wsa_error);

// Socket calls; `fd` is the host descriptor, addresses are Windows-layout bytes.
int open_socket(int win_family, int type, int protocol);  // -1 on failure
int close_socket(int fd);
int bind_socket(int fd, const void* win_addr, int len);
int connect_socket(int fd, const void* win_addr, int len);
int listen_socket(int fd, int backlog);
int accept_socket(int fd, void* win_addr, int* len);
int local_name(int fd, void* win_addr, int* len);
int send_data(int fd, const void* buf, int len, int win_flags);  // connected sockets
int receive_data(int fd, void* buf, int len, int win_flags);
int send_to(int fd, const void* buf, int len, int win_flags, const void* win_addr, int addr_len);
// A datagram longer than `len` is reported as WSAEMSGSIZE (the first `len` bytes are kept).
int receive_from(int fd, void* buf, int len, int win_flags, void* win_addr, int* addr_len);
int set_option(int fd, int win_level, int win_name, const void* value, int len);
int get_option(int fd, int win_level, int win_name, void* value, int* len);
int ioctl_socket(int fd, long win_cmd, uint32_t* arg);
// Whether a datagram socket reports an ICMP port-unreachable on its next receive
// (WSAECONNRESET), as WinSock does until SIO_UDP_CONNRESET turns it off. On by default.
int set_unreachable_reports(int fd, bool on);
// Drops the reports of unreachable destinations waiting on a socket.
void drain_errors(int fd);

// Waits until one of the descriptors is readable (read) or writable (write); -1 waits without
// limit. Sets the ready flags and returns their count, 0 on time-out, -1 on error.
struct PollEntry {
    int fd;
    bool want_read;
    bool want_write;
    bool readable;
    bool writable;
};
int wait(std::vector<PollEntry>& entries, long timeout_us);

// Name resolution. An entry carries a Windows-layout socket address.
struct ResolvedAddress {
    int win_family;
    int socktype;
    int protocol;
    std::vector<uint8_t> addr;
    std::string canonical_name;
};
// Follows getaddrinfo with Windows flag values; returns 0 or a WinSock error value.
int resolve(const char* node, const char* service, int win_flags, int win_family, int socktype,
            std::vector<ResolvedAddress>& out);
// Follows getnameinfo with Windows flag values; returns 0 or a WinSock error value.
int name_of(const void* win_addr, int len, std::string* host, std::string* service, int win_flags);
int host_name(std::string& out);
// Port of a service in host byte order, -1 when unknown.
int service_port(const char* name, const char* proto);

// One host interface, as getifaddrs and sysfs describe it.
struct Interface {
    std::string name;
    uint32_t index = 0;
    bool loopback = false;
    bool tunnel = false;
    std::vector<uint8_t> mac;                // empty when none
    std::vector<std::vector<uint8_t>> ipv4;  // Windows-layout SOCKADDR_IN bytes
    std::vector<std::vector<uint8_t>> ipv6;  // Windows-layout SOCKADDR_IN6 bytes
    std::vector<std::string> ipv4_masks;     // dotted masks, one per ipv4 entry
};
std::vector<Interface> interfaces();
// The index of the interface the host would use to reach the destination; 0 when none.
uint32_t best_interface(const void* win_addr, int len);

}  // namespace qz::hostnet
