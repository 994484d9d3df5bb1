// SNMPv3 settings of a handle.
#include "devmgr/api/dmq_plugin_usm.h"

#include <cstring>

#include "devmgr/api/dmq_api.h"
#include "devmgr/api/dmq_text.h"
#include "devmgr/api/dmq_usm_defaults.h"
#include "devmgr/snmp/pms_wipe.h"

namespace {

// The caller's field up to its terminator, or the whole field when it has none.
std::string_view field_text(const char* field, size_t size) {
    // The view points into the caller's record and copies nothing, so it must be used while that
    // record exists.
    return {field, strnlen(field, size)};
}

}  // namespace

CDMQPluginUSM::CDMQPluginUSM() {
    set_defaults();
}

CDMQPluginUSM::~CDMQPluginUSM() {
    pms_wipe(auth_pass_phrase_, sizeof auth_pass_phrase_);
    pms_wipe(priv_pass_phrase_, sizeof priv_pass_phrase_);
}

void CDMQPluginUSM::set_defaults() {
    DmqUsmDefaults d;
    // Fetched anew at each reset, so a changed machine setting shows in the next object or the
    // next set().
    dmq_usm_defaults(&d);
    version_ = -1;
    dmq_copy_text(user_name_, d.user_name);
    security_level_ = 2;
    auth_protocol_ = 1;
    priv_protocol_ = 1;
    dmq_copy_text(auth_pass_phrase_, d.auth_pass_phrase);
    dmq_copy_text(priv_pass_phrase_, d.priv_pass_phrase);
    dmq_copy_text(context_name_, "");
}

void CDMQPluginUSM::set(int32_t version, const DMQUsmInfo& info) {
    // Starting over keeps nothing from an earlier set(): a field that is refused below falls back
    // to its built-in value, not to the previous caller's.
    set_defaults();
    if ((version >= 0 && version <= 2) || version == DMQ_SNMP_V2C) version_ = version;
    // Zero is a valid choice for the three numbers, so a zeroed record replaces the built-in level
    // 2 with 0. Texts differ: an empty one means not given and leaves the built-in text.
    const auto known = [](int32_t v) { return v >= 0 && v <= 2; };
    const std::string_view user = field_text(info.user_name, sizeof info.user_name);
    if (!user.empty()) dmq_copy_text(user_name_, user);
    if (known(info.security_level)) security_level_ = info.security_level;
    if (known(info.auth_protocol)) auth_protocol_ = info.auth_protocol;
    if (known(info.priv_protocol)) priv_protocol_ = info.priv_protocol;
    const std::string_view auth = field_text(info.auth_pass_phrase, sizeof info.auth_pass_phrase);
    if (!auth.empty()) dmq_copy_text(auth_pass_phrase_, auth);
    const std::string_view priv = field_text(info.priv_pass_phrase, sizeof info.priv_pass_phrase);
    if (!priv.empty()) dmq_copy_text(priv_pass_phrase_, priv);
    const std::string_view context = field_text(info.context_name, sizeof info.context_name);
    if (!context.empty()) dmq_copy_text(context_name_, context);
}
