// IPmsSnmpPacket pairs a PDU with its target; the codec turns packets into message bytes and
// back. Setters take ownership, getters lend, take operations hand over.
#pragma once

#include "devmgr/snmp/pms_pdu.h"
#include "devmgr/snmp/pms_target.h"

class IPmsSnmpPacket {
  public:
    virtual void release() = 0;
    virtual IPmsSnmpPacket* clone(int* err) const = 0;
    // Equal PDUs and equal targets (absent equals absent).
    virtual bool equals(const IPmsSnmpPacket* other) const = 0;
    virtual void set_target(IPmsSnmpTarget* target) = 0;
    virtual void set_pdu(IPmsPdu* pdu) = 0;
    virtual IPmsSnmpTarget* take_target() = 0;
    virtual IPmsPdu* take_pdu() = 0;
    virtual IPmsSnmpTarget* get_target() const = 0;
    virtual IPmsPdu* get_pdu() const = 0;

  protected:
    virtual ~IPmsSnmpPacket() = default;
};

IPmsSnmpPacket* pms_create_snmp_packet(int* err);
