// Network addresses of the library (an address text, a protocol and a port) and the
// process-wide network utility that interprets address texts (IPv4, IPv6, IPX) through the
// socket library's name-resolution functions.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "devmgr/snmp/pms_address.h"
#include "devmgr/snmp/pms_octets.h"

// An empty address; null and *err -3 when memory runs out.
IPmcNetworkAddress* pmc_create_network_address(int* err);
// An address for `text` with the protocol the utility finds; null and the utility's error.
IPmcNetworkAddress* pmc_create_network_address_from_string(const char* text, uint16_t port,
                                                           int* err);

// Owning pointer and list of addresses.
struct PmcAddressDeleter {
    void operator()(IPmcNetworkAddress* a) const {
        if (a) a->destroy();
    }
};
using PmcAddressPtr = std::unique_ptr<IPmcNetworkAddress, PmcAddressDeleter>;
using PmcAddressList = std::vector<PmcAddressPtr>;

// Address families of the socket library for a protocol and back (Windows numbers: AF_INET 2,
// AF_IPX 6, AF_INET6 23).
int pmc_protocol_to_family(int protocol);
int pmc_family_to_protocol(int family);

class IPmcNetUtil {
  public:
    virtual void destroy() = 0;
    // The numeric form of an address text (IPX texts are kept as they are).
    virtual int normalize_address_text(const char* text, IPmsOctets** out) = 0;
    virtual int get_protocol(const char* text, int* protocol) = 0;
    virtual int resolve_host(const char* name, PmcAddressList* out) = 0;
    virtual int get_host_name(const char* text, IPmsOctets** out) = 0;
    virtual int get_local_address(int protocol, IPmcNetworkAddress** out) = 0;
    virtual int get_service_port(const char* service, int protocol, uint16_t* port) = 0;
    // The local address that reaches `peer`.
    virtual int get_source_address(const IPmcNetworkAddress* peer, IPmcNetworkAddress** out) = 0;
    // Whether the protocol has a usable local interface.
    virtual int transport_available(int protocol, bool* available) = 0;
    virtual int get_interface_count(int protocol, int* count) = 0;
    // "XX-XX-XX-XX-XX-XX" of the interface holding `text` (empty text: the first one).
    virtual int get_physical_address(int protocol, const char* text, IPmsOctets** out) = 0;
    virtual int is_local_physical_address(const char* text, bool* local) = 0;
    // get_protocol succeeds with a non-zero protocol.
    virtual bool is_address(const char* text) = 0;
    // Both texts normalised and equal byte for byte; the first error is returned.
    virtual int is_same_address(const char* a, const char* b, bool* same) = 0;

  protected:
    virtual ~IPmcNetUtil() = default;
};

// The utility of the process: the WinSock 2.2 form when the socket library has the address-
// information functions, else the WinSock 1.1 form. Null and *err on failure.
IPmcNetUtil* pmc_get_net_util(int* err);

// Fronts over the utility of the process; each returns its error when it cannot be made.
int pmc_net_util_create_address(const char* text, IPmsOctets** out);
int pmc_net_util_is_address(const char* text, bool* is_address);
int pmc_net_util_get_protocol(const char* text, int* protocol);
int pmc_net_util_is_same_address(const char* a, const char* b, bool* same);
int pmc_net_util_transport_available(int protocol, bool* available);
