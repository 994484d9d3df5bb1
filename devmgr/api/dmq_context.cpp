// Library context.
#include "devmgr/api/dmq_context.h"

#include <cstring>
#include <new>

#include "devmgr/api/dmq_family.h"
#include "devmgr/api/dmq_text.h"

namespace {

// Holds what one library handle needs and passes calls on to the finder, the option object or the
// status reader. Communities and SNMPv3 settings are stored first and handed over when a search or
// an opening starts, so a later change does not reach a device that is already open. init() has to
// succeed before searching or opening, since both use the finder or the settings object without a
// check. Option calls need an opened device and otherwise answer -8, or false for the OID
// question.
int copy_community(char (&field)[256], const char* text) {
    if (!text) return -2;
    if (std::strlen(text) >= sizeof field) return -2;
    dmq_copy_text(field, text);
    return 0;
}

}  // namespace

// The settings object goes last, after the objects that were given its pointer. Default member
// destruction would run in the reverse order of declaration and drop it first.
CDMQContext::~CDMQContext() {
    option_.reset();
    finder_.reset();
    status_.reset();
    usm_.reset();
}

// Allocation does not throw, so a lack of memory reaches the C caller as -3 and not as an
// exception.
int CDMQContext::init() {
    finder_.reset(new (std::nothrow) CDMQDeviceFinder());
    usm_.reset(new (std::nothrow) CDMQPluginUSM());
    return finder_ && usm_ ? 0 : -3;
}

int CDMQContext::set_community_find(const char* text) {
    return copy_community(community_find_, text);
}
int CDMQContext::set_community_get_option(const char* text) {
    return copy_community(community_get_option_, text);
}
int CDMQContext::set_community_write(const char* text) {
    return copy_community(community_write_, text);
}

int CDMQContext::find_device_snmp(const char* broadcast_address, int protocol, int32_t version,
                                  const DMQUsmInfo& usm, int32_t* count, uint32_t timeout_ms,
                                  uint32_t retries, int max_message_size) {
    // Refused before the settings or the finder change, so a wrong protocol leaves the previous
    // search result alone.
    if (protocol != IPmcNetworkAddress::PROTOCOL_IPV4 &&
        protocol != IPmcNetworkAddress::PROTOCOL_IPX &&
        protocol != IPmcNetworkAddress::PROTOCOL_IPV6)
        return -5;
    if (!broadcast_address)
        broadcast_address =
            protocol == IPmcNetworkAddress::PROTOCOL_IPV6 ? "ff02::1" : "255.255.255.255";
    usm_->set(version, usm);
    // An empty community means none was given, and the finder then keeps the one it has.
    if (community_find_[0] != 0) finder_->set_community(community_find_);
    const int r = finder_->create(protocol, broadcast_address, usm_.get(), timeout_ms, retries,
                                  max_message_size);
    if (r != 0) return r;
    return finder_->find(dmq_model_table(), count);
}

int CDMQContext::find_add_filter(const char* text) {
    return finder_->add_filter(text);
}
void CDMQContext::find_clear_filter() {
    finder_->clear_filters();
}
void CDMQContext::find_reset_position() {
    finder_->reset_position();
}
bool CDMQContext::get_device_next(char* address, char* model, char* reserved, char* sys_object_id) {
    return finder_->get_next(address, model, reserved, sys_object_id);
}

// Replaces the option object before anything can fail, then opens the option object and the status
// reader with the same settings. Both get their communities before their init call, because
// opening already talks to the device.
int CDMQContext::init_device(const char* address, int protocol, int32_t version,
                             const DMQUsmInfo& usm, uint32_t timeout_ms, uint32_t retries,
                             int max_message_size) {
    option_.reset(new (std::nothrow) CDMQMirrow3TNQOption());
    if (!option_) return -3;
    usm_->set(version, usm);
    if (community_get_option_[0] != 0) option_->SetCommunityStr(community_get_option_);
    int r = option_->Init(static_cast<IPmcNetworkAddress::EProtocol>(protocol), address, usm_.get(),
                          timeout_ms, retries, max_message_size);
    // A device that failed to open answers nothing: option calls give -8 like status calls.
    if (r != 0) {
        option_.reset();
        return r;
    }
    // The new reader stays local until its init succeeds, so status_ never receives a half-opened
    // one.
    std::unique_ptr<CDMQDeviceStatus> status(new (std::nothrow) CDMQDeviceStatus());
    if (!status) {
        option_.reset();
        return -3;
    }
    if (community_get_option_[0] != 0) status->set_community(community_get_option_);
    if (community_write_[0] != 0) status->set_write_community(community_write_);
    r = status->init(protocol, address, usm_.get(), timeout_ms, retries, max_message_size);
    if (r != 0) {
        option_.reset();
        return r;
    }
    status_ = std::move(status);
    return 0;
}

// A null or empty OID asks only whether a device is open. Other texts are compared by the option
// object.
bool CDMQContext::is_supported_oid(const char* oid) {
    if (!option_) return false;
    if (!oid || oid[0] == 0) return true;
    return option_->is_supported_OID(oid);
}

int CDMQContext::refresh_options() {
    return option_ ? option_->refresh_options() : -8;
}

// The caller's value is written only on success, as exactly 0 or 1.
int CDMQContext::get_option_value_boolean(const char* name, uint16_t* value) {
    if (!option_) return -8;
    bool b = false;
    const int r = option_->get_option(name, &b, 0);
    if (r == 0) *value = b ? 1 : 0;
    return r;
}

int CDMQContext::get_option_value_integer(const char* name, int index, int32_t* value) {
    return option_ ? option_->get_option(name, value, index) : -8;
}

int CDMQContext::get_option_value_uinteger(const char* name, int index, uint32_t* value) {
    return option_ ? option_->get_option(name, value, index) : -8;
}

// The option object hands out a pointer, so the text is copied into the caller's buffer. A null
// text with code 0 becomes an empty string, and on an error the buffer is not touched.
int CDMQContext::get_option_value_string(const char* name, int index, char* buffer) {
    if (!option_) return -8;
    const char* text = nullptr;
    const int r = option_->get_option(name, &text, index);
    if (r != 0) return r;
    dmq_copy_text(buffer, 256, text ? text : "", false);
    return 0;
}
