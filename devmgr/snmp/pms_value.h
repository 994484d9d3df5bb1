// The typed SNMP values of the device management library (the ASN.1 types of SNMP plus three
// library-private address types) and the object identifier, made by factories and ended by
// their own release. Values hand out text and raw data through IPmsOctets and convert to and
// from the sub-identifiers of a table index.
#pragma once

#include <cstdint>

#include "devmgr/snmp/pms_octets.h"

// Value kinds: the BER tag of the type for the SNMP types.
inline constexpr int PMS_INTEGER = 2;
inline constexpr int PMS_OCTET_STRING = 4;
inline constexpr int PMS_NULL = 5;
inline constexpr int PMS_OBJECT_ID = 6;
inline constexpr int PMS_IP_ADDRESS = 0x40;
inline constexpr int PMS_COUNTER32 = 0x41;
inline constexpr int PMS_GAUGE32 = 0x42;
inline constexpr int PMS_TIME_TICKS = 0x43;
inline constexpr int PMS_OPAQUE = 0x44;
inline constexpr int PMS_COUNTER64 = 0x46;
inline constexpr int PMS_IPV6_ADDRESS = 0x48;
inline constexpr int PMS_NO_SUCH_OBJECT = 0x80;
inline constexpr int PMS_NO_SUCH_INSTANCE = 0x81;
inline constexpr int PMS_END_OF_MIB_VIEW = 0x82;
inline constexpr int PMS_UDP_ADDRESS = 0xFF02;
inline constexpr int PMS_IPX_ADDRESS = 0xFF03;

// Interface identifiers of query_interface.
inline constexpr uint32_t PMS_IID_BASE = 0xFF00;
inline constexpr uint32_t PMS_IID_VALUE = 0xF000FF00;
inline constexpr uint32_t PMS_IID_EXCEPTION = 0xF000FF01;
inline constexpr uint32_t PMS_IID_KIND_BASE = 0xF0000000;  // plus the kind: that type's interface
inline constexpr uint32_t PMS_IID_OID_PLAIN = 6;

class IPmsOid;
class IPmsValue;

// One operation per kind; accept() calls the one of the value's kind and passes its result on.
class IPmsValueVisitor {
  public:
    virtual int visit_oid(IPmsOid* value) = 0;
    virtual int visit_octet_string(IPmsValue* value) = 0;  // OCTET STRING and Opaque
    virtual int visit_integer(IPmsValue* value) = 0;
    virtual int visit_null(IPmsValue* value) = 0;
    virtual int visit_counter32(IPmsValue* value) = 0;
    virtual int visit_gauge32(IPmsValue* value) = 0;
    virtual int visit_time_ticks(IPmsValue* value) = 0;
    virtual int visit_counter64(IPmsValue* value) = 0;
    virtual int visit_ip_address(IPmsValue* value) = 0;
    virtual int visit_ipv6_address(IPmsValue* value) = 0;
    virtual int visit_udp_address(IPmsValue* value) = 0;
    virtual int visit_ipx_address(IPmsValue* value) = 0;
    virtual int visit_exception(
        IPmsValue* value) = 0;  // noSuchObject, noSuchInstance, endOfMibView

  protected:
    virtual ~IPmsValueVisitor() = default;
};

// The interface common to all kinds. An operation a kind does not support answers -5 (getters
// through err, with the documented default value).
class IPmsValue {
  public:
    virtual int accept(IPmsValueVisitor* visitor) = 0;
    virtual void release() = 0;
    virtual IPmsValue* clone(int* err) const = 0;
    virtual int assign(const IPmsValue* other) = 0;
    virtual void clear() = 0;
    virtual int get_kind() const = 0;
    virtual bool equals(const IPmsValue* other) const = 0;
    virtual IPmsOid* as_oid() = 0;
    virtual int query_interface(uint32_t id, void** out) = 0;
    virtual bool is_valid() const = 0;
    virtual int32_t get_int32(int* err) const = 0;
    virtual uint32_t get_uint32(int* err) const = 0;
    virtual IPmsOctets* to_string(int* err) const = 0;
    virtual int to_string(IPmsOctets* out) const = 0;
    virtual const uint8_t* get_data(int* length, int* err) const = 0;
    virtual IPmsOctets* to_data(int* err) const = 0;
    virtual int to_data(IPmsOctets* out) const = 0;
    virtual uint16_t get_uint16(int* err) const = 0;
    virtual uint32_t get_high(int* err) const = 0;
    virtual uint32_t get_low(int* err) const = 0;
    virtual int set_int32(int32_t value) = 0;
    virtual int set_uint32(uint32_t value) = 0;
    virtual int from_string(const char* text) = 0;
    virtual int from_string(const IPmsOctets* text) = 0;
    virtual int set_data(const void* bytes, int length) = 0;
    virtual int set_data(const IPmsOctets* bytes) = 0;
    virtual int set_uint16(uint32_t value) = 0;
    virtual int set_high(uint32_t value) = 0;
    virtual int set_low(uint32_t value) = 0;
    virtual int count() const = 0;
    virtual int index_length(bool implied) const = 0;
    virtual uint32_t get_element(uint32_t index, int* err) const = 0;
    virtual int append_to_oid(IPmsOid* oid, bool implied) const = 0;
    virtual int to_oid(IPmsOid* oid, bool implied) const = 0;
    virtual int from_oid(const IPmsOid* oid, bool implied, int count) = 0;

  protected:
    virtual ~IPmsValue() = default;
};

// What IPmsOid::compare answers.
enum : int {
    PMS_OID_EQUAL = 0,
    PMS_OID_TEXT_UNDER = 1,  // the text lies under this OID
    PMS_OID_THIS_UNDER = 2,  // this OID lies under the text
    PMS_OID_BEFORE = 3,      // this OID sorts before the text
    PMS_OID_AFTER = 4,       // this OID sorts after the text
};

// The object identifier: dotted decimal text (such as 1.3.6.1.2.1.1.2.0). It is also a value
// of kind 6, so every IPmsValue operation applies to it.
class IPmsOid : public IPmsValue {
  public:
    virtual IPmsOid* clone_oid(int* err) const = 0;
    // Character-wise comparison (1.3.10 sorts before 1.3.9); -1 with err -2 for a null text.
    virtual int compare(const char* text, int* err) const = 0;
    virtual int compare(const IPmsOid* other, int* err) const = 0;
    virtual int strip_prefix(const char* text) = 0;
    virtual int strip_prefix(const IPmsOid* other) = 0;
    virtual int append_text(const char* text) = 0;
    virtual int append_sub_id(uint32_t sub_id) = 0;
    virtual int append_oid(const IPmsOid* other) = 0;
    virtual int append_value_text(const char* text, int kind, bool implied) = 0;
    virtual int append_value(const IPmsValue* value, bool implied) = 0;
    virtual IPmsOid* take_prefix(uint32_t count, int* err) = 0;
    virtual int take_prefix(IPmsValue* out, uint32_t count) = 0;
    virtual uint32_t pop_front(int* err) = 0;
    virtual IPmsOctets* take_prefix_data(uint32_t count, int* err) = 0;
    virtual int take_prefix_data(IPmsOctets* out, uint32_t count) = 0;
    virtual IPmsValue* pop_value(int kind, bool implied, int count, int* err) = 0;
    virtual int pop_value_into(IPmsValue* value, bool implied, int count) = 0;
    // count 0xFFFFFFFF: to the end.
    virtual int erase(uint32_t start, uint32_t count) = 0;
    virtual IPmsValue* peek_value(int kind, bool implied, int* err) const = 0;
    virtual int peek_value_into(IPmsValue* value, bool implied) const = 0;
    // The value's to_oid with this OID: this OID becomes the value's index form.
    virtual int assign_to(const IPmsValue* value, bool implied) = 0;

    // The dotted text (never null). Not one of the numbered operations: the codec and the
    // readers use it to avoid a copy.
    virtual const char* text() const = 0;
    virtual int text_length() const = 0;
    // Sets the OID from the BER content of an OBJECT IDENTIFIER (the decoder's path: the
    // numbers are kept, no text is written until an operation needs it, and the content is kept
    // as encoded()). -250 for content that is no valid OID (a sub-identifier left open or above
    // 2^32 - 1): the OID is then empty; -2 for a negative length or null content with a length.
    virtual int decode_ber(const uint8_t* content, int length) = 0;
    // The BER content (sub-identifiers) of the current text when the codec has stored it, else
    // null; every change of the text forgets it.
    virtual const uint8_t* encoded(int* length) const = 0;
    virtual void set_encoded(const uint8_t* content, int length) = 0;
};

// Factories: null on failure with the code in *err (err may be null).
IPmsValue* pms_create_value(int kind, int* err);
IPmsValue* pms_create_value_from_data(int32_t value, int kind, int* err);
IPmsValue* pms_create_value_from_string(const char* text, int kind, int* err);
IPmsOid* pms_create_oid(int* err);
IPmsOid* pms_create_oid_from_string(const char* text, int* err);

// True for the kinds of the table above.
bool pms_is_known_kind(int kind);
