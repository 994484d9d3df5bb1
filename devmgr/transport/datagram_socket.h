// DataGramSocket: the library's UDP endpoint (IPv4 or IPv6; IPX is parsed but has no transport
// on this host). It owns one bound socket, sends a buffer to a peer, waits for one datagram
// with a time limit, and switches broadcast and multicast reception on.
#pragma once

#include <cstdint>

#include "devmgr/transport/network_address.h"

// Status codes of the socket.
enum : int {
    PMC_E_SOCKET_CREATE = -201,  // socket() failed (no such transport)
    PMC_E_SOCKET_BIND = -202,    // address conversion or bind() failed
    PMC_E_TIMEOUT = -203,        // nothing arrived within the time limit
    PMC_E_RECEIVE = -204,        // select() or recvfrom() failed, or the datagram was too long
    PMC_E_SEND = -205,           // sendto() failed
};

class DataGramSocket {
  public:
    virtual void destroy() = 0;
    // Sends `length` bytes to `peer` (text, protocol and port).
    virtual int send(const void* buffer, int length, const IPmcNetworkAddress* peer) = 0;
    // Waits up to `timeout_ms` (-1: without limit) for one datagram. On success *received
    // holds its length and *sender a new address the caller owns. A datagram longer than
    // `capacity` is an error (-204), never a silently cut message.
    virtual int receive(void* buffer, int capacity, int timeout_ms, int* received,
                        IPmcNetworkAddress** sender) = 0;
    // The bound address and port.
    virtual const IPmcNetworkAddress* local_address() const = 0;
    // SO_BROADCAST for IPv4 (IPv6 has no broadcast: 0 and nothing set).
    virtual int set_broadcast(bool on) = 0;
    // Joins the group on the default interface.
    virtual int set_multicast(const char* group) = 0;

  protected:
    virtual ~DataGramSocket() = default;
};

// An open socket of protocol 1 (IPv4), 2 (IPX) or 4 (IPv6) bound to `port` (0: the system
// chooses). -2 for a null out-pointer or another protocol; else the failing step's code.
int pmc_create_datagram_socket(int protocol, uint16_t port, DataGramSocket** out);
int pmc_new_datagram_socket(int protocol, DataGramSocket** out);
int pmc_new_datagram_socket_on_port(int protocol, uint16_t port, DataGramSocket** out);
