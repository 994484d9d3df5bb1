// The SNMPv1/SNMPv2c BER message codec: an encoder that writes a packet backwards into a raw
// packet block of the target's maximum message size, and a decoder that reads a received
// message back into a packet, reusing the packet's objects where the kinds match. Encoders
// and decoders are made per message by the transport registry's stream type.
#pragma once

#include "devmgr/snmp/pms_packet.h"
#include "devmgr/snmp/pms_raw_packet.h"
#include "devmgr/snmp/pms_value.h"

// The largest message the encoder builds: the largest UDP payload the length fields allow.
inline constexpr int PMS_BER_MAX_MESSAGE_SIZE = 65535;
// Largest error-status value a decoded answer may carry (RFC 3416: inconsistentName).
inline constexpr int PMS_BER_MAX_ERROR_STATUS = 18;

class IPmsCoder : public IPmsValueVisitor, public IPmsTargetVisitor {
  public:
    virtual void destroy() = 0;
    virtual void release() = 0;
    // The entry point: the whole message.
    virtual int code_packet(IPmsSnmpPacket* packet) = 0;
    virtual int code_pdu(IPmsPdu* pdu) = 0;
    virtual int code_var_bind_list(IPmsVarBindList* list) = 0;
    virtual int code_var_bind(IPmsVarBind* binding) = 0;
    virtual int code_pdu_header(IPmsPdu* pdu) = 0;
    virtual int code_v1_trap_header(IPmsPdu* pdu) = 0;
    // SNMPv2 trap headers are not coded (-5).
    virtual int code_v2_trap_header(IPmsPdu* pdu) = 0;
};

class IPmsBerEncoder : public IPmsCoder {
  public:
    // The block to write into; code_packet allocates it with the target's maximum size.
    virtual void set_raw_packet(PmsRawPacket* raw) = 0;
    // Bindings written so far; after -211 the number that fitted, counted from the list's end.
    virtual int written_var_binds() const = 0;
};

class IPmsBerDecoder : public IPmsCoder {
  public:
    virtual void set_raw_packet(PmsRawPacket* raw) = 0;
    // The target kind to create for a packet that has none (-1: none, decoding gives -2).
    virtual void set_target_kind(int kind) = 0;
    // Stop after the PDU header (no bindings are read).
    virtual void set_header_only(bool header_only) = 0;
};

IPmsBerEncoder* pms_create_ber_encoder(int* err);
IPmsBerDecoder* pms_create_ber_decoder(int* err);
