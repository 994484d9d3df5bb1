// SNMP access objects.
#include "devmgr/api/pmc_snmp_access.h"

#include <charconv>
#include <climits>
#include <cstring>
#include <new>
#include <string>
#include <string_view>

#include "devmgr/api/dmq_api.h"
#include "devmgr/api/dmq_text.h"
#include "devmgr/snmp/pms_value.h"
#include "devmgr/snmp/pms_varbind.h"
#include "devmgr/transport/network_address.h"
#include "devmgr/transport/session_dispatcher.h"

namespace {

// Result for an answer without a usable binding. Refused requests return it too, so a caller
// cannot tell the two apart by the code.
constexpr int kNoBinding = -7;
// The error status of an agent whose access control refused the whole request (SNMPv2c and
// SNMPv3, for example a security level below what the user's group may read with). The
// bindings of such an answer are the request's own: nothing the device holds.
constexpr int kAuthorizationError = 16;

// Sessions are given back through destroy(), not delete; this lets a unique_ptr do so on each
// return path.
struct SessionDeleter {
    void operator()(IPmsSession* s) const {
        if (s) s->destroy();
    }
};

// Sub-identifiers of a dotted OID text, for numeric order (the object model compares
// character-wise, which does not tell whether a walk advanced).
std::vector<uint32_t> sub_ids(std::string_view text) {
    std::vector<uint32_t> out;
    size_t i = 0;
    while (i < text.size()) {
        uint32_t v = 0;
        // Reads up to the next non-digit and then skips one character, so "1.3.10" gives 1, 3, 10.
        // At a part that is no number or exceeds 32 bits the loop ends, and the numbers read so
        // far are the result.
        auto [p, ec] = std::from_chars(text.data() + i, text.data() + text.size(), v);
        if (ec != std::errc()) break;
        out.push_back(v);
        i = static_cast<size_t>(p - text.data()) + 1;
    }
    return out;
}

// Vectors compare element by element, so 1.3.10 comes after 1.3.9, which a text comparison would
// reverse. Equal OIDs are not after each other, and an OID that extends another is after it.
bool numerically_after(std::string_view a, std::string_view b) {
    return sub_ids(a) > sub_ids(b);
}

bool is_under(std::string_view oid, std::string_view root) {
    return oid.size() > root.size() && oid.substr(0, root.size()) == root &&
           oid[root.size()] == '.';
}

// Values above INT_MAX would turn negative in a plain cast.
int clamp_int(uint32_t v) {
    return v > INT_MAX ? INT_MAX : static_cast<int>(v);
}

}  // namespace

// ---- common part ----

CPmcSnmpAccess::~CPmcSnmpAccess() {
    // Each pointer may be null, since init can stop at any step and leaves what it has made to
    // this destructor.
    if (peer_) peer_->destroy();
    if (pdu_) pdu_->release();
    if (v1_target_) v1_target_->release();
    if (v3_target_) v3_target_->release();
}

// The text is only stored here and reaches the target in init, so it has to be set before init. A
// text too long for the field is cut.
int CPmcSnmpAccess::set_community(const char* community) {
    if (!community) return PMC_E_ARG;
    dmq_copy_text(community_, community);
    return 0;
}

// Null until init has made a target; which one exists depends on the version given there.
IPmsSnmpTarget* CPmcSnmpAccess::mutable_target() const {
    if (v3_target_) return v3_target_;
    return v1_target_;
}

const IPmsSnmpTarget* CPmcSnmpAccess::target() const {
    return mutable_target();
}

int CPmcSnmpAccess::max_message_size() const {
    const IPmsSnmpTarget* t = target();
    return t ? t->get_max_message_size() : 0;
}

// Builds the peer address, the target for the SNMP version and an empty PDU, in that order.
// Bindings can be added only after it has succeeded, because add_binding needs the PDU. The first
// failing step ends it with that step's code.
int CPmcSnmpAccess::init(const PmcAccessSettings& s) {
    int err = 0;
    if (!s.address) return PMC_E_ARG;
    if (peer_) peer_->destroy();
    peer_ = pmc_create_network_address(&err);
    if (!peer_) return err ? err : PMC_E_MEMORY;
    int r = peer_->set(s.address, s.protocol, s.port);
    if (r != 0) return r;

    int max_size = s.max_message_size;
    const bool ip = s.protocol == IPmcNetworkAddress::PROTOCOL_IPV4 ||
                    s.protocol == IPmcNetworkAddress::PROTOCOL_IPV6;
    // A size of 0 or less, or above the limit, becomes the limit: over IPv4 a setting of 2000
    // gives 1400, while 500 stays 500.
    const int limit = ip ? 1400 : 546;
    if (max_size <= 0 || max_size > limit) max_size = limit;
    version_ = s.version;

    IPmsSnmpTarget* t = nullptr;
    // Version 2 selects the user-based SNMPv3 target; the other values use the community target.
    if (version_ == 2) {
        v3_target_ = pms_create_usm_target(&err);
        if (!v3_target_) return err ? err : PMC_E_MEMORY;
        v3_target_->set_version(PMS_SNMP_V3);
        // A user name the target refuses (over 32 characters) fails here instead of sending
        // requests without a user.
        r = v3_target_->set_user_name(s.user_name);
        // From here r carries the first failure: later steps that depend on it are skipped, and
        // init returns it below. Null pass phrases and a null context name are passed on as empty
        // texts.
        if (r == 0) {
            v3_target_->set_security_level(s.security_level);
            v3_target_->set_auth_protocol(s.auth_protocol);
            v3_target_->set_priv_protocol(s.priv_protocol);
            r = v3_target_->set_auth_pass_phrase(s.auth_pass_phrase ? s.auth_pass_phrase : "");
        }
        if (r == 0)
            r = v3_target_->set_priv_pass_phrase(s.priv_pass_phrase ? s.priv_pass_phrase : "");
        if (r == 0) r = v3_target_->set_context_name(s.context_name ? s.context_name : "");
        if (r != 0) return r;
        t = v3_target_;
    } else {
        v1_target_ = pms_create_community_target(&err);
        if (!v1_target_) return err ? err : PMC_E_MEMORY;
        // A version other than DMQ_SNMP_V2C falls back to SNMPv1.
        v1_target_->set_version(version_ == DMQ_SNMP_V2C ? PMS_SNMP_V2C : PMS_SNMP_V1);
        r = v1_target_->set_community(community_);
        if (r != 0) return r;
        t = v1_target_;
    }
    t->set_timeout(clamp_int(s.timeout_ms));
    t->set_retries(clamp_int(s.retries));
    r = t->set_address(peer_);
    if (r != 0) return r;
    t->set_max_message_size(max_size);
    // A new PDU starts without the bindings of an earlier one.
    if (pdu_) pdu_->release();
    pdu_ = pms_create_pdu(&err);
    if (!pdu_) return err ? err : PMC_E_MEMORY;
    return 0;
}

int CPmcSnmpAccess::get_address_protocol(const char* address, int* protocol) {
    if (!address || !protocol) return PMC_E_ARG;
    return pmc_net_util_get_protocol(address, protocol);
}

// Takes over `value`: the failure paths before add_var_bind release it, so callers must not
// release it themselves. The OID is the base text, then `index` if given, then 0 for a scalar:
// "1.3.6.1.2.1.1.1" with `scalar` becomes 1.3.6.1.2.1.1.1.0.
int CPmcSnmpAccess::add_binding(const char* oid_text, const char* index, bool scalar,
                                IPmsValue* value) {
    if (!pdu_) {
        if (value) value->release();
        return PMC_E_ARG;
    }
    int err = 0;
    IPmsOid* oid = oid_text ? pms_create_oid_from_string(oid_text, &err) : nullptr;
    int r = oid ? 0 : (err ? err : PMC_E_ARG);
    if (r == 0 && index) r = oid->append_text(index);
    if (r == 0 && scalar) r = oid->append_sub_id(0);
    if (r != 0) {
        if (oid) oid->release();
        if (value) value->release();
        return r;
    }
    // Without a value the binding carries a NULL, as read requests do.
    if (!value) value = pms_create_value(PMS_NULL, &err);
    return pdu_->add_var_bind(oid, value);
}

// ---- one device ----

int CPmcGetData::add_oid_string(const char* oid, bool scalar) {
    return add_binding(oid, nullptr, scalar, nullptr);
}

// Adds an INTEGER binding for a SET. The new value is handed to add_binding, which also disposes
// of it on failure.
int CPmcGetData::add_oid_value(const char* oid, const char* index, int32_t value) {
    int err = 0;
    IPmsValue* v = pms_create_value_from_data(value, PMS_INTEGER, &err);
    if (!v) return err ? err : PMC_E_MEMORY;
    return add_binding(oid, index, false, v);
}

// One exchange of the PDU as `kind`; the answer replaces its bindings. PMS_E_ERROR_STATUS
// passes through with the answer in the PDU; a request the agent refused as a whole gives
// kNoBinding, as a refused SET does.
int CPmcGetData::exchange(int kind) {
    IPmsSnmpTarget* t = mutable_target();
    if (!pdu_ || !t) return PMC_E_ARG;
    // The same PDU object carries request and answer, so the kind is set anew and the error fields
    // of the previous answer are cleared before sending.
    pdu_->set_kind(kind);
    pdu_->set_error_status(0);
    pdu_->set_error_index(0);
    int err = 0;
    std::unique_ptr<IPmsSession, SessionDeleter> dispatcher(pms_create_session_dispatcher(&err));
    if (!dispatcher) return err ? err : PMC_E_MEMORY;
    const int r = dispatcher->send_sync(pdu_, t);
    // This has to come before the callers look at the result: get_data takes PMS_E_ERROR_STATUS as
    // the end of a table, and the GET methods go on to read the bindings, so a refusal would pass
    // for an empty or valid answer.
    if ((r == 0 || r == PMS_E_ERROR_STATUS) && pdu_->get_error_status() == kAuthorizationError)
        return kNoBinding;
    return r;
}

int CPmcGetData::set_data() {
    const int r = exchange(PMS_PDU_SET);
    // Any error status is a refusal: the value was not set.
    if (r == PMS_E_ERROR_STATUS) return kNoBinding;
    return r;
}

// Walks a table with GETNEXT, one row per exchange, starting from the bindings already in the PDU.
// Only the first binding decides whether the walk goes on; the others are columns that come along.
// An empty table returns 0 with no rows added, and after an error the rows collected so far stay
// in `rows`. The walk ends at PMC_WALK_MAX_ROWS rows, counting those already in the list.
int CPmcGetData::get_data(PmcRowList* rows, const char* root_text) {
    if (!rows || !root_text || !pdu_) return PMC_E_ARG;
    int err = 0;
    IPmsOid* parsed = pms_create_oid_from_string(root_text, &err);
    if (!parsed) return err ? err : PMC_E_ARG;
    // The root is taken back from the parsed object so that it has the same notation as the OID
    // texts it is compared with. It is copied before the release ends the object's use.
    const std::string root = parsed->text();
    parsed->release();
    while (rows->size() < PMC_WALK_MAX_ROWS) {
        IPmsVarBindList* list = pdu_->get_var_bind_list();
        const IPmsVarBind* before = list && list->count() > 0 ? list->get(0) : nullptr;
        if (!before) return kNoBinding;
        // A copy, because the exchange below replaces the bindings this text comes from.
        const std::string previous = before->get_oid()->text();
        // The answer's values go back as NULLs in the next request.
        for (int i = 0; i < list->count(); ++i) {
            IPmsValue* null_value = pms_create_value(PMS_NULL, &err);
            if (!null_value) return PMC_E_MEMORY;
            list->get(i)->set_value(null_value);
            list->get(i)->set_status(0);
        }
        // The OIDs of the last answer are now the request, which is what moves the walk on by one
        // row.
        const int r = exchange(PMS_PDU_GETNEXT);
        // An error status (v1 noSuchName past the last object) ends the table.
        if (r == PMS_E_ERROR_STATUS) return 0;
        if (r != 0) return r;
        list = pdu_->get_var_bind_list();
        const IPmsVarBind* first = list && list->count() > 0 ? list->get(0) : nullptr;
        if (!first || !first->get_oid()) return kNoBinding;
        const std::string_view oid = first->get_oid()->text();
        const IPmsValue* value = first->get_value();
        // The walk is over when the first column leaves the root. It also ends when the OID does
        // not increase, since an agent repeating an OID would otherwise fill the list up to the
        // row limit.
        if (!is_under(oid, root) || !numerically_after(oid, previous)) return 0;
        // SNMPv2c and SNMPv3 report the end as an exception value in the binding, not as an error
        // status. The range test relies on the exception kinds being numbered consecutively.
        if (value && value->get_kind() >= PMS_NO_SUCH_OBJECT &&
            value->get_kind() <= PMS_END_OF_MIB_VIEW)
            return 0;
        // The row needs its own copy, as the next round overwrites the list in the PDU.
        IPmsVarBindList* copy = list->clone(&err);
        if (!copy) return err ? err : PMC_E_MEMORY;
        rows->emplace_back(copy);
    }
    return 0;
}

int CPmcGetData::get_data_string(char* buffer, size_t size) {
    if (!buffer || size == 0) return PMC_E_ARG;
    const int r = exchange(PMS_PDU_GET);
    // An answer with an error status still has bindings, so it is read like a normal one.
    if (r != 0 && r != PMS_E_ERROR_STATUS) return r;
    IPmsVarBindList* list = pdu_->get_var_bind_list();
    const IPmsVarBind* first = list && list->count() > 0 ? list->get(0) : nullptr;
    if (!first) return kNoBinding;
    // The result is not checked: with no printable value the buffer stays as it was and the method
    // still returns 0, so callers should initialise the buffer.
    pmc_value_text(first, buffer, size);
    return 0;
}

// values[i] comes from binding i, in the order the OIDs were added; a binding that is no INTEGER
// gives -1. If the answer has fewer than `count` bindings, the result is kNoBinding and the values
// before the gap are already written.
int CPmcGetData::get_data_integers(int32_t* values, int count) {
    if (!values || count < 0) return PMC_E_ARG;
    const int r = exchange(PMS_PDU_GET);
    if (r != 0 && r != PMS_E_ERROR_STATUS) return r;
    IPmsVarBindList* list = pdu_->get_var_bind_list();
    for (int i = 0; i < count; ++i) {
        const IPmsVarBind* b = list && i < list->count() ? list->get(i) : nullptr;
        if (!b) return kNoBinding;
        values[i] = pmc_value_int32(b);
    }
    return 0;
}

int CPmcGetData::get_data_integer(int32_t* value) {
    return get_data_integers(value, 1);
}

// ---- broadcast ----

int CPmcFindDeviceSnmp::add_oid_string(const char* oid) {
    // The OID is added as a scalar, so callers pass it without the final ".0".
    return add_binding(oid, nullptr, true, nullptr);
}

// Sends the PDU as a GET to the target's address and hands the collected answers out through
// `answers`, which is null if no dispatcher could be made.
int CPmcFindDeviceSnmp::send_broad_cast(IPmsSnmpPacketList** answers) {
    IPmsSnmpTarget* t = mutable_target();
    if (!answers || !pdu_ || !t) return PMC_E_ARG;
    *answers = nullptr;
    pdu_->set_kind(PMS_PDU_GET);
    int err = 0;
    std::unique_ptr<IPmsSession, SessionDeleter> dispatcher(pms_create_session_dispatcher(&err));
    if (!dispatcher) return err ? err : PMC_E_MEMORY;
    return dispatcher->send_broad_cast_sync(pdu_, t, answers);
}

// ---- factories and values ----

CPmcGetData* pmc_create_get_data(int* err) {
    // The nothrow form reports lack of memory as a null result and PMC_E_MEMORY.
    CPmcGetData* made = new (std::nothrow) CPmcGetData();
    if (err) *err = made ? 0 : PMC_E_MEMORY;
    return made;
}

CPmcFindDeviceSnmp* pmc_create_find_device_snmp(int* err) {
    CPmcFindDeviceSnmp* made = new (std::nothrow) CPmcFindDeviceSnmp();
    if (err) *err = made ? 0 : PMC_E_MEMORY;
    return made;
}

// Returns -1 for a missing binding, another kind or a failed read, so a device's own -1 looks the
// same.
int32_t pmc_value_int32(const IPmsVarBind* binding) {
    const IPmsValue* v = binding ? binding->get_value() : nullptr;
    if (!v || v->get_kind() != PMS_INTEGER) return -1;
    int err = 0;
    const int32_t x = v->get_int32(&err);
    return err ? -1 : x;
}

// Accepts only the three unsigned 32-bit kinds listed here. An INTEGER, even a positive one, gives
// 0xFFFFFFFF, as does a failed read.
uint32_t pmc_value_uint32(const IPmsVarBind* binding) {
    const IPmsValue* v = binding ? binding->get_value() : nullptr;
    if (!v) return 0xFFFFFFFFu;
    const int k = v->get_kind();
    if (k != PMS_COUNTER32 && k != PMS_GAUGE32 && k != PMS_TIME_TICKS) return 0xFFFFFFFFu;
    int err = 0;
    const uint32_t x = v->get_uint32(&err);
    return err ? 0xFFFFFFFFu : x;
}

// When it returns false the field is untouched. Otherwise the text is cut to fit and the rest of
// the field zeroed.
bool pmc_value_text(const IPmsVarBind* binding, char* field, size_t size) {
    const IPmsValue* v = binding ? binding->get_value() : nullptr;
    if (!v || !field) return false;
    const int k = v->get_kind();
    if (k == PMS_NULL || (k >= PMS_NO_SUCH_OBJECT && k <= PMS_END_OF_MIB_VIEW)) return false;
    int err = 0;
    IPmsOctets* text = v->to_string(&err);
    if (!text) return false;
    // The view refers to the octets of `text`, so the copy has to come before destroy().
    dmq_copy_text(field, size, pms_view(text));
    text->destroy();
    return true;
}

// Returns a copy of the raw octets, independent of the binding's lifetime. Other kinds, failed
// reads and empty values all give an empty vector.
std::vector<uint8_t> pmc_value_bytes(const IPmsVarBind* binding) {
    const IPmsValue* v = binding ? binding->get_value() : nullptr;
    if (!v || (v->get_kind() != PMS_OCTET_STRING && v->get_kind() != PMS_OPAQUE)) return {};
    int length = 0, err = 0;
    const uint8_t* data = v->get_data(&length, &err);
    if (err || !data || length <= 0) return {};
    return {data, data + length};
}
