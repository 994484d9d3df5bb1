// The network address a target holds: an address text, a protocol and a port. The transport
// layer implements it (devmgr/transport/network_address.h); the SNMP objects only keep, copy
// and compare addresses through this interface.
#pragma once

#include <cstdint>

#include "devmgr/snmp/pms_octets.h"

// Status codes of addresses and the network utility.
enum : int {
    PMC_E_SYSTEM = -1,         // name resolution or a system call failed
    PMC_E_ARG = -2,            // bad argument or unsupported protocol
    PMC_E_MEMORY = -3,         // out of memory
    PMC_E_NOT_AVAILABLE = -5,  // operation not available for the protocol
    PMC_E_NOT_ADDRESS = -7,    // not an address text, or an adapter query failed
};

class IPmcNetworkAddress {
  public:
    // Protocol numbers of the library (not address families).
    enum EProtocol : int {
        PROTOCOL_UNKNOWN = 0,
        PROTOCOL_IPV4 = 1,
        PROTOCOL_IPX = 2,
        PROTOCOL_RESERVED = 3,  // passed on by the exported interface; no transport serves it
        PROTOCOL_IPV6 = 4,
    };

    virtual void destroy() = 0;
    // Stores the text (hex letters lower-cased) and the protocol the utility finds for it;
    // -2 when the object already has another non-zero protocol (nothing is stored then).
    virtual int set_address(const char* text) = 0;
    // Stores the text; protocol 0 and port 0 keep the old values.
    virtual int set(const char* text, int protocol, uint16_t port) = 0;
    virtual const IPmsOctets* text_object() const = 0;
    // A copy of the text (the caller owns it); protocol and port may be null.
    virtual int get(IPmsOctets** text, int* protocol, uint16_t* port) const = 0;
    virtual void set_protocol(int protocol) = 0;
    virtual void set_port(uint16_t port) = 0;
    virtual int get_protocol() const = 0;
    virtual uint16_t get_port() const = 0;
    // Same address (by the utility), same protocol, and same port when other's port is set.
    virtual bool equals(const IPmcNetworkAddress* other) const = 0;
    virtual int clone(IPmcNetworkAddress** out) const = 0;
    virtual bool is_valid() const = 0;
    // Replaces the text with its numeric normal form.
    virtual int normalize() = 0;
    // The text as a C string ("" when none).
    virtual const char* text() const = 0;

  protected:
    virtual ~IPmcNetworkAddress() = default;
};
