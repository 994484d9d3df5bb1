// The built-in SNMPv3 user and pass phrases, used where a caller leaves them empty. They are
// machine settings (registry values under HKEY_LOCAL_MACHINE\SOFTWARE\QZ\qzdevmgr\SNMPv3:
// "UserName", "AuthPassPhrase", "PrivPassPhrase"), with the historic values as defaults.
// They are secrets: nothing logs them.
#pragma once

#include <string>

struct DmqUsmDefaults {
    DmqUsmDefaults() = default;
    DmqUsmDefaults(const DmqUsmDefaults&) = delete;
    DmqUsmDefaults& operator=(const DmqUsmDefaults&) = delete;
    ~DmqUsmDefaults();  // clears the pass phrases

    std::string user_name;
    std::string auth_pass_phrase;
    std::string priv_pass_phrase;
};

inline constexpr const char16_t* kDmqUsmSettingsKey = u"SOFTWARE\\QZ\\qzdevmgr\\SNMPv3";

// Read at every call (a settings change applies to the next discovery or opening) into `out`.
void dmq_usm_defaults(DmqUsmDefaults* out);
