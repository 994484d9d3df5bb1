// The transport registry: the process-wide entry point through which request sessions turn
// packets into message bytes and back. It keeps the registered stream types (message formats)
// and a current one; the library registers "TransStream", the BER codec, when it loads.
#pragma once

#include "devmgr/snmp/pms_ber.h"
#include "devmgr/snmp/pms_list.h"

inline constexpr const char* PMS_BER_STREAM_NAME = "TransStream";

class IPmsTransStream {
  public:
    virtual const char* name() const = 0;
    virtual IPmsBerEncoder* create_encoder(int* err) = 0;
    virtual IPmsBerDecoder* create_decoder(int* err) = 0;

  protected:
    virtual ~IPmsTransStream() = default;
};

class IPmsTransportRegistry {
  public:
    // Makes the stream type with exactly this name current; -2 when there is none.
    virtual int select_stream(const char* name) = 0;
    // Null when no stream type is current.
    virtual const char* current_stream_name() const = 0;
    // Encodes PDU and target into the raw packet; *fitted (may be null) receives the number of
    // bindings written, also after -211.
    virtual int encode(IPmsPdu* pdu, IPmsSnmpTarget* target, PmsRawPacket* raw, int* fitted) = 0;
    virtual int encode(IPmsSnmpPacket* packet, PmsRawPacket* raw, int* fitted) = 0;
    // Decodes the message into the caller's PDU and target (a target of target_kind is made
    // for the time of the call when target is null; -1: none).
    virtual int decode(PmsRawPacket* raw, IPmsPdu* pdu, IPmsSnmpTarget* target,
                       int target_kind) = 0;
    virtual int decode(PmsRawPacket* raw, IPmsSnmpPacket* packet, int target_kind) = 0;
    // Reads version, community and PDU header only: the request id and the error status.
    virtual int peek_header(PmsRawPacket* raw, int* error_status, int* request_id,
                            int target_kind) = 0;
    // Adds the stream type at the front and makes it current; -2 for null.
    virtual int register_stream(IPmsTransStream* stream) = 0;

  protected:
    virtual ~IPmsTransportRegistry() = default;
};

// The registry of the process, made on first use.
IPmsTransportRegistry* pmc_get_transport_registry();
