// Request sessions: the SessionDispatcher hands a PDU and its target to the session that fits
// the target (RequestSession for SNMPv1/v2c communities, the SNMPv3 session for user-based
// targets), which sends it and waits for the answer, or broadcasts it and collects answers.
#pragma once

#include <cstdint>

#include "devmgr/snmp/pms_list.h"
#include "devmgr/snmp/pms_packet.h"
#include "devmgr/snmp/pms_pdu.h"
#include "devmgr/snmp/pms_target.h"

// Status codes of the sessions (with those of the socket, -201 to -205).
enum : int {
    PMS_E_AGENT_TOO_BIG = -210,    // the agent answered tooBig (handled by splitting)
    PMS_E_REQUEST_TOO_BIG = -211,  // the request exceeds the maximum message size (split)
    PMS_E_NO_SPLIT = -212,         // the request cannot be split further
    PMS_E_ERROR_STATUS = -213,     // the agent answered with a non-zero error status
    PMS_E_ID_MISMATCH = -251,      // an answer with another request id was the last event
};

// Largest number of distinct answers a broadcast collects; later senders are dropped.
inline constexpr int PMS_BROADCAST_MAX_ANSWERS = 1024;
// Size of the receive buffer: the largest UDP payload, so every answer an agent can send is
// read whole (a longer datagram cannot arrive; one that did would be a receive error, never a
// cut message).
inline constexpr int PMS_RECEIVE_BUFFER_SIZE = 65536;

class IPmsSession {
  public:
    virtual void destroy() = 0;
    // Sends the PDU and waits for its answer, which replaces the PDU's kind, error status,
    // error index and bindings. 0 for a clean answer; PMS_E_ERROR_STATUS when the answer
    // carries an error status (the answer is still in the PDU); otherwise the failure.
    virtual int send_sync(IPmsPdu* pdu, IPmsSnmpTarget* target) = 0;
    // The same with the PDU and target of a packet (put back whatever the result).
    virtual int send_sync(IPmsSnmpPacket* packet) = 0;
    // Broadcasts the PDU and collects one answer per answering address into a new list
    // (the caller owns it; possibly empty).
    virtual int send_broad_cast_sync(IPmsSnmpPacket* packet, IPmsSnmpPacketList** list) = 0;
    virtual int send_broad_cast_sync(IPmsPdu* pdu, IPmsSnmpTarget* target,
                                     IPmsSnmpPacketList** list) = 0;

  protected:
    virtual ~IPmsSession() = default;
};

using SessionDispatcher = IPmsSession;

// A dispatcher; null and *err -3 when memory runs out.
SessionDispatcher* pms_create_session_dispatcher(int* err);
// The SNMPv1/v2c session on its own.
IPmsSession* pms_create_request_session(int* err);

// The SNMPv3 session is made through this factory, registered by the SNMPv3 layer; without
// one, user-based targets give -5.
using PmsV3SessionFactory = IPmsSession* (*)(int* err);
void pms_register_v3_session_factory(PmsV3SessionFactory factory);

// The next request id of the process. The first one is random (ids are not guessable by
// other hosts); every further call adds one, wrapping like a signed 32-bit number.
int32_t pms_next_request_id();
