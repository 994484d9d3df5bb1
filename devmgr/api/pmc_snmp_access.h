// One-shot SNMP access objects of the readers: CPmcGetData talks to one device (GET, a
// GETNEXT walk of a table, SET), CPmcFindDeviceSnmp broadcasts a GET. A reader makes one, hands
// it the address and settings, adds OIDs, performs one request and destroys it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "devmgr/snmp/pms_address.h"
#include "devmgr/snmp/pms_list.h"
#include "devmgr/snmp/pms_pdu.h"
#include "devmgr/snmp/pms_target.h"

// Connection settings of one access object.
struct PmcAccessSettings {
    const char* address = nullptr;
    int protocol = 0;  // IPmcNetworkAddress::EProtocol
    uint16_t port = 0;
    int32_t version = 0;  // DMQ_SNMP_V3, DMQ_SNMP_V2C, anything else SNMPv1
    const char* user_name = nullptr;
    int32_t security_level = 0;
    int32_t auth_protocol = 0;
    int32_t priv_protocol = 0;
    const char* auth_pass_phrase = nullptr;
    const char* priv_pass_phrase = nullptr;
    const char* context_name = nullptr;
    uint32_t timeout_ms = 0;
    uint32_t retries = 0;
    int max_message_size = 0;
};

// Rows of a table walk: one binding list per row, columns in the order they were added.
struct PmcVarBindListDeleter {
    void operator()(IPmsVarBindList* list) const {
        if (list) list->release();
    }
};
using PmcRow = std::unique_ptr<IPmsVarBindList, PmcVarBindListDeleter>;
using PmcRowList = std::vector<PmcRow>;

// A walk stops after this many rows: a device that never leaves its table cannot make the
// reader loop or grow without bound.
inline constexpr size_t PMC_WALK_MAX_ROWS = 4096;

class CPmcSnmpAccess {
  public:
    CPmcSnmpAccess() = default;
    CPmcSnmpAccess(const CPmcSnmpAccess&) = delete;
    CPmcSnmpAccess& operator=(const CPmcSnmpAccess&) = delete;

    // Copies the community used by the next init (cut to 255 characters).
    virtual int set_community(const char* community);
    virtual int init(const PmcAccessSettings& settings);
    // The network utility's protocol of an address text (1 IPv4, 2 IPX, 4 IPv6).
    virtual int get_address_protocol(const char* address, int* protocol);

    // The maximum message size the target was given (tests).
    int max_message_size() const;
    const IPmsSnmpTarget* target() const;
    IPmsPdu* pdu() const { return pdu_; }

  protected:
    virtual ~CPmcSnmpAccess();
    IPmsSnmpTarget* mutable_target() const;
    // Adds a binding of `oid_text` (with `index` or ".0" appended) and `value` (NULL when null).
    int add_binding(const char* oid_text, const char* index, bool scalar, IPmsValue* value);

    IPmsPdu* pdu_ = nullptr;
    IPmsCommunityTarget* v1_target_ = nullptr;
    IPmsUsmTarget* v3_target_ = nullptr;
    IPmcNetworkAddress* peer_ = nullptr;
    char community_[256] = "public";
    int32_t version_ = 0;
};

class CPmcGetData : public CPmcSnmpAccess {
  public:
    virtual void destroy() { delete this; }
    virtual int add_oid_string(const char* oid, bool scalar);
    virtual int add_oid_value(const char* oid, const char* index, int32_t value);
    // SET; 0, the exchange's failure, or -7 when the device refused it with an error status.
    virtual int set_data();
    // Walks the table whose first column is `root` (the first OID added).
    virtual int get_data(PmcRowList* rows, const char* root);
    // GET; the first binding's text into `buffer` of `size` bytes (cut to fit, terminated);
    // the buffer is unchanged when the value has no text; -7 without a binding.
    virtual int get_data_string(char* buffer, size_t size);
    // GET; the first `count` bindings as integers (-1 for a value that is not an INTEGER).
    virtual int get_data_integers(int32_t* values, int count);
    virtual int get_data_integer(int32_t* value);

  protected:
    ~CPmcGetData() override = default;

  private:
    int exchange(int kind);
};

class CPmcFindDeviceSnmp : public CPmcSnmpAccess {
  public:
    virtual void destroy() { delete this; }
    // Adds `oid` with ".0" appended.
    virtual int add_oid_string(const char* oid);
    // Broadcast GET; the answers (one packet per answering address, in arrival order) go to a
    // new list that the caller releases.
    virtual int send_broad_cast(IPmsSnmpPacketList** answers);

  protected:
    ~CPmcFindDeviceSnmp() override = default;
};

CPmcGetData* pmc_create_get_data(int* err);
CPmcFindDeviceSnmp* pmc_create_find_device_snmp(int* err);

// Values of a binding as the records take them.
int32_t pmc_value_int32(const IPmsVarBind* binding);    // INTEGER, else -1
uint32_t pmc_value_uint32(const IPmsVarBind* binding);  // unsigned kinds, else 0xFFFFFFFF
// Copies the value's text into the field; false (field unchanged) when it has none.
bool pmc_value_text(const IPmsVarBind* binding, char* field, size_t size);
// The value's raw bytes (OCTET STRING and Opaque); empty otherwise.
std::vector<uint8_t> pmc_value_bytes(const IPmsVarBind* binding);
