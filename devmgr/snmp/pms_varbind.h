// Variable bindings (an OID and a value with a status number) and the ordered list of bindings
// that a PDU carries.
#pragma once

#include "devmgr/snmp/pms_value.h"

// Status every binding but the failing one gets when an answer carries an error status.
inline constexpr int PMS_VB_STATUS_OTHER_FAILED = 100;

class IPmsVarBind {
  public:
    virtual void release() = 0;
    // A new binding with clones of OID and value and status 0.
    virtual IPmsVarBind* clone(int* err) const = 0;
    // Same OID, same value and same status (absent equals absent).
    virtual bool equals(const IPmsVarBind* other) const = 0;
    // Takes ownership of both; a null value stores a new NULL value.
    virtual int set(IPmsOid* oid, IPmsValue* value) = 0;
    virtual int set_pair(IPmsOid* oid, IPmsValue* value) = 0;
    // Hands OID and value out (each one whose out-argument is null is released).
    virtual void take(IPmsOid** oid, IPmsValue** value) = 0;
    virtual void set_oid(IPmsOid* oid) = 0;
    virtual void set_value(IPmsValue* value) = 0;
    virtual IPmsOid* get_oid() const = 0;
    virtual IPmsValue* get_value() const = 0;
    virtual int get_status() const = 0;
    virtual void set_status(int status) = 0;

  protected:
    virtual ~IPmsVarBind() = default;
};

class IPmsVarBindList {
  public:
    virtual void release() = 0;
    virtual IPmsVarBindList* clone(int* err) const = 0;
    virtual bool equals(const IPmsVarBindList* other) const = 0;
    virtual int count() const = 0;
    // New binding at the end (ownership of both taken); -2 for a null OID.
    virtual int add(IPmsOid* oid, IPmsValue* value) = 0;
    virtual int push_back(IPmsVarBind* binding) = 0;
    virtual int add_front(IPmsOid* oid, IPmsValue* value) = 0;
    virtual int push_front(IPmsVarBind* binding) = 0;
    // Removes the binding and hands it out, or releases it when out is null; -2 past the end.
    virtual int remove_at(int index, IPmsVarBind** out) = 0;
    virtual void pop_front(IPmsOid** oid, IPmsValue** value) = 0;
    virtual IPmsVarBind* pop_front() = 0;
    virtual IPmsVarBind* get(int index) const = 0;
    virtual IPmsVarBindList* sub_list(int start, int count, int* err) const = 0;
    virtual IPmsVarBindList* split_front(int count, int* err) = 0;
    // Binding number index (from 1) gets status, all others 100.
    virtual void mark_error(int status, int index) = 0;
    virtual void set_status_all(int status) = 0;

  protected:
    virtual ~IPmsVarBindList() = default;
};

IPmsVarBind* pms_create_var_bind(int* err);
IPmsVarBindList* pms_create_var_bind_list(int* err);
