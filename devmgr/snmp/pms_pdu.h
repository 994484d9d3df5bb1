// IPmsPdu: one SNMP protocol data unit of the library's object model: its request kind, the
// header fields and the variable bindings (traps: time stamp and trap OID).
#pragma once

#include "devmgr/snmp/pms_varbind.h"

// PDU kinds; the BER tag of a PDU is 0xA0 plus its kind.
inline constexpr int PMS_PDU_UNSET = -1;
inline constexpr int PMS_PDU_GET = 0;
inline constexpr int PMS_PDU_GETNEXT = 1;
inline constexpr int PMS_PDU_RESPONSE = 2;
inline constexpr int PMS_PDU_SET = 3;
inline constexpr int PMS_PDU_TRAP = 4;
inline constexpr int PMS_PDU_GETBULK = 5;
inline constexpr int PMS_PDU_INFORM = 6;
inline constexpr int PMS_PDU_REPORT = 8;

// The trap OIDs of the generic traps are this prefix, 0, then the generic number plus one.
inline constexpr const char* PMS_SNMP_TRAPS_PREFIX = "1.3.6.1.6.3.1.1.5";

// Setters that take an object take ownership (and release what they replace); getters lend;
// take operations hand the stored object over and leave the field empty.
class IPmsPdu {
  public:
    virtual void release() = 0;
    // Releases bindings, time stamp and trap OID; kind -1, error status -1, error index 0.
    virtual void reset() = 0;
    virtual IPmsPdu* clone(int* err) const = 0;
    virtual int assign(const IPmsPdu* other) = 0;
    virtual int assign_header(const IPmsPdu* other) = 0;
    virtual bool equals(const IPmsPdu* other) const = 0;
    virtual int get_kind() const = 0;
    virtual void set_kind(int kind) = 0;
    virtual IPmsVarBindList* get_var_bind_list() const = 0;
    virtual void set_var_bind_list(IPmsVarBindList* list) = 0;
    virtual IPmsVarBindList* take_var_bind_list() = 0;
    virtual int add_var_bind(IPmsOid* oid, IPmsValue* value) = 0;
    virtual int add_var_bind(IPmsVarBind* binding) = 0;
    virtual int add_var_bind_front(IPmsOid* oid, IPmsValue* value) = 0;
    virtual int add_var_bind_front(IPmsVarBind* binding) = 0;
    virtual void pop_var_bind(IPmsOid** oid, IPmsValue** value) = 0;
    virtual IPmsVarBind* pop_var_bind() = 0;
    virtual int get_request_id() const = 0;
    virtual int get_error_status() const = 0;
    virtual int get_error_index() const = 0;
    virtual void set_request_id(int id) = 0;
    virtual void set_error_status(int status) = 0;
    virtual void set_error_index(int index) = 0;
    virtual IPmsValue* get_time_stamp() const = 0;
    virtual IPmsOid* get_trap_oid() const = 0;
    virtual IPmsValue* take_time_stamp() = 0;
    virtual IPmsOid* take_trap_oid() = 0;
    // -2 (and the value is released) unless it is TimeTicks.
    virtual int set_time_stamp(IPmsValue* value) = 0;
    // -2 (and the value is released) unless it is an OID.
    virtual int set_trap_oid(IPmsValue* value) = 0;

  protected:
    virtual ~IPmsPdu() = default;
};

IPmsPdu* pms_create_pdu(int* err);
