// The local host's network address as the job header states it: the socket
// library is loaded by name for each call, and loop-back or link-local
// addresses are taken only when nothing better exists.
#pragma once

#include <string>

namespace Qzpf {

// Status codes of the host-address queries.
enum HostAddressStatus : int {
    kHostAddressOk = 0,
    kHostAddressStartupFailed = 5,    // the socket library does not start as version 2.2
    kHostAddressNoHostName = 6,       // gethostname fails
    kHostAddressLookupFailed = 7,     // gethostbyname fails (IPv4)
    kHostAddressNoLibrary = 8,        // "Ws2_32" or one of its entry points is missing
    kHostAddressNoUsableAddress = 9,  // no address at all
    kHostAddressOnlyLoopback = 10,    // only loop-back or excluded link-local addresses
    kHostAddressResolveFailed = 113,  // address resolution fails (IPv6)
};

// Dotted IPv4 text such as "192.168.0.10". On failure `out` is empty and the
// result false; `status` receives 0 or one of the codes above.
bool GetHostIPv4Address(std::string& out, int& status);
// The 16 address bytes as 32 lower-case hexadecimal digits without separators.
bool GetHostIPv6Address(std::string& out, int& status);

}  // namespace Qzpf
