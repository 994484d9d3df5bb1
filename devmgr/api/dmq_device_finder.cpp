// Device finder.
#include "devmgr/api/dmq_device_finder.h"

#include <cstring>

#include "devmgr/api/dmq_connection.h"
#include "devmgr/api/dmq_text.h"
#include "devmgr/snmp/pms_list.h"
#include "devmgr/snmp/pms_packet.h"
#include "devmgr/snmp/pms_value.h"

namespace {

// Finds devices with one broadcast and turns the answers into a list that callers walk with a
// cursor. create prepares the discovery object, and without it find returns -2. find sends the
// request and hands the answers to keep_answers, which checks them, matches them to a model and
// applies the filters. get_next then copies out one stored device per call, and reset_position
// starts again from the first. release drops the discovery object and the devices, while the
// filters and the community stay for the next create.
constexpr const char* kSysObjectId = "1.3.6.1.2.1.1.2";
// find passes the object without the final .0, but an answer must name the instance, so the two
// spellings are kept apart.
constexpr const char* kSysObjectIdInstance = "1.3.6.1.2.1.1.2.0";

// An answer is a device only when it is a clean Response whose first binding is the asked
// sysObjectID.0 holding an OID: whatever else arrives in the broadcast window is not listed.
bool device_answer(const IPmsSnmpPacket* packet, std::string* address, std::string* oid) {
    const IPmsPdu* pdu = packet ? packet->get_pdu() : nullptr;
    const IPmsSnmpTarget* target = packet ? packet->get_target() : nullptr;
    if (!pdu || !target || !target->get_address()) return false;
    if (pdu->get_kind() != PMS_PDU_RESPONSE || pdu->get_error_status() != 0) return false;
    const IPmsVarBindList* list = pdu->get_var_bind_list();
    const IPmsVarBind* b = list && list->count() > 0 ? list->get(0) : nullptr;
    if (!b || !b->get_oid() || std::strcmp(b->get_oid()->text(), kSysObjectIdInstance) != 0)
        return false;
    const IPmsValue* v = b->get_value();
    // The kind is checked as well as the text, so an octet string that merely spells a known OID
    // is not taken for a device.
    if (!v || v->get_kind() != PMS_OBJECT_ID) return false;
    char text[256] = {};
    if (!pmc_value_text(b, text, sizeof text)) return false;
    *oid = text;
    *address = target->get_address()->text();
    return true;
}

}  // namespace

CDMQDeviceFinder::~CDMQDeviceFinder() = default;

void CDMQDeviceFinder::release() {
    discovery_.reset();
    devices_.clear();
    have_results_ = false;
    cursor_ = 0;
}

// A null text keeps the community set earlier. After an empty one, create leaves the discovery
// object's own community alone.
void CDMQDeviceFinder::set_community(const char* text) {
    if (text) dmq_copy_text(community_, text);
}

int CDMQDeviceFinder::create(int protocol, const char* broadcast_address, const IDMQPluginUSM* usm,
                             uint32_t timeout_ms, uint32_t retries, int max_message_size) {
    // Done before anything can fail, so an unsuccessful create leaves no devices of an earlier
    // search to hand out.
    release();
    int r = 0;
    discovery_.reset(pmc_create_find_device_snmp(&r));
    if (!discovery_) {
        dmq_log_step("pmc_create_find_device_snmp()", r);
        return r;
    }
    int actual = 0;
    r = discovery_->get_address_protocol(broadcast_address, &actual);
    if (r != 0) return r;
    if (actual != protocol) return -2;
    PmcAccessSettings s;
    s.address = broadcast_address;
    s.protocol = protocol;
    s.port = dmq_snmp_port(protocol);
    // Without usm, the version and the user fields keep the defaults of PmcAccessSettings.
    if (usm) {
        s.version = usm->get_version();
        s.user_name = usm->get_user_name();
        s.security_level = usm->get_security_level();
        s.auth_protocol = usm->get_auth_protocol();
        s.priv_protocol = usm->get_priv_protocol();
        s.auth_pass_phrase = usm->get_auth_pass_phrase();
        s.priv_pass_phrase = usm->get_priv_pass_phrase();
        s.context_name = usm->get_context_name();
    }
    s.timeout_ms = timeout_ms;
    s.retries = retries;
    s.max_message_size = max_message_size;
    if (community_[0] != 0) discovery_->set_community(community_);
    r = discovery_->init(s);
    if (r != 0) {
        dmq_log_step("m_pFindDeviceSnmp->init()", r);
        return r;
    }
    // Set after init has succeeded. It marks a discovery that is ready for find, not answers that
    // have arrived.
    have_results_ = true;
    return 0;
}

bool CDMQDeviceFinder::passes_filters(const std::string& oid) const {
    // add_filter fills the table from the front and clear_filters empties it whole, so an empty
    // first slot means that there are no filters and every OID passes.
    if (filters_[0][0] == 0) return true;
    for (const auto& filter : filters_) {
        const size_t n = std::strlen(filter);
        // This compares text, not sub-identifiers: a filter "1.3.6.1.4.1.5" also passes
        // "1.3.6.1.4.1.57".
        if (n != 0 && oid.compare(0, n, filter) == 0) return true;
    }
    return false;
}

int CDMQDeviceFinder::find(const DMQModelEntry* models, int32_t* count) {
    if (count) *count = 0;
    models_ = models;
    if (!discovery_ || !have_results_) return -2;
    int r = discovery_->add_oid_string(kSysObjectId);
    if (r != 0) {
        dmq_log_step("m_pFindDeviceSnmp->add_oid_string()", r);
        return r;
    }
    IPmsSnmpPacketList* answers = nullptr;
    r = discovery_->send_broad_cast(&answers);
    if (r != 0) {
        dmq_log_step("m_pFindDeviceSnmp->send_broad_cast()", r);
        return r;
    }
    r = keep_answers(answers, models, count);
    answers->release();
    return r;
}

int CDMQDeviceFinder::keep_answers(IPmsSnmpPacketList* answers, const DMQModelEntry* models,
                                   int32_t* count) {
    if (count) *count = 0;
    int err = 0;
    IPmsListIterator* it = answers ? answers->create_iterator(&err) : nullptr;
    // No list gives -2; a failed iterator gives its own error, or -3 when it reported none. The
    // stored devices are still untouched at this point.
    if (!it) return answers ? (err ? err : -3) : -2;
    std::vector<Device> kept;
    for (void* item; (item = answers->current(it)) != nullptr; answers->next(it)) {
        std::string address, oid;
        if (!device_answer(static_cast<IPmsSnmpPacket*>(item), &address, &oid)) continue;
        const char* model = nullptr;
        // The table ends at the entry with a null model_name. The first matching prefix wins, so a
        // narrower prefix must stand before a wider one.
        for (const DMQModelEntry* m = models; m && m->model_name; ++m) {
            if (dmq_oid_in_subtree(oid, m->oid_prefix)) {
                model = m->model_name;
                break;
            }
        }
        if (!model || !passes_filters(oid)) continue;
        Device d{};
        dmq_copy_text(d.sys_object_id, oid);
        dmq_copy_text(d.model, model);
        dmq_copy_text(d.address, address);
        kept.push_back(d);
    }
    answers->release_iterator(it);
    // The last kept answer is handed out first.
    devices_.assign(kept.rbegin(), kept.rend());
    cursor_ = 0;
    if (count) *count = static_cast<int32_t>(devices_.size());
    return 0;
}

int CDMQDeviceFinder::add_filter(const char* text) {
    if (!text) return -2;
    if (std::strlen(text) >= sizeof filters_[0]) return -2;
    for (auto& filter : filters_) {
        // Takes the first free slot. An empty text leaves the slot free and so adds no filter.
        if (filter[0] == 0) {
            dmq_copy_text(filter, text);
            return 0;
        }
    }
    return 0;  // a full table ignores further filters
}

void CDMQDeviceFinder::clear_filters() {
    std::memset(filters_, 0, sizeof filters_);
}

void CDMQDeviceFinder::reset_position() {
    if (have_results_) cursor_ = 0;
}

// Each buffer must hold 64 bytes, as no size is passed. A null pointer is refused before the
// cursor moves, so no device is lost by it; reserved is set to an empty text.
bool CDMQDeviceFinder::get_next(char* address, char* model, char* reserved, char* sys_object_id) {
    if (!address || !model || !reserved || !sys_object_id) return false;
    if (cursor_ >= devices_.size()) return false;
    const Device& d = devices_[cursor_++];
    dmq_copy_text(address, 64, d.address);
    dmq_copy_text(model, 64, d.model);
    dmq_copy_text(reserved, 64, "");
    dmq_copy_text(sys_object_id, 64, d.sys_object_id);
    return true;
}
