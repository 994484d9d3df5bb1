// Built-in SNMPv3 values from the machine's settings.
#include "devmgr/api/dmq_usm_defaults.h"

#include <vector>

#include "devmgr/snmp/pms_wipe.h"
#include "platform/base/text.h"
#include "platform/registry/registry.h"

namespace {

// A REG_SZ value of at most 63 characters into `out`, or `fallback` when it is missing, of
// another type, empty or too long for the settings fields. The copies made on the way are
// cleared: the values are pass phrases.
void read_setting(HKEY key, const char16_t* name, const char* fallback, std::string& out) {
    out = fallback;
    DWORD type = 0;
    DWORD size = 0;
    if (key == nullptr ||
        RegQueryValueExW(key, name, nullptr, &type, nullptr, &size) != ERROR_SUCCESS ||
        type != REG_SZ || size < 2 || size > 1024)
        return;
    std::vector<WCHAR> buffer(size / 2 + 1, 0);
    if (RegQueryValueExW(key, name, nullptr, &type, reinterpret_cast<BYTE*>(buffer.data()),
                         &size) == ERROR_SUCCESS) {
        // The value's own units, up to its first NUL: a value need not end in one, and the
        // last unit of an odd-sized value is half a character.
        std::u16string_view units(buffer.data(), std::min<size_t>(size / 2, buffer.size()));
        units = units.substr(0, units.find(u'\0'));
        std::string text = qz::ToUtf8(units);
        if (!text.empty() && text.size() <= 63) {
            pms_wipe(out);
            out.assign(text);
        }
        pms_wipe(text);
    }
    pms_wipe(buffer.data(), buffer.size() * sizeof(WCHAR));
}

}  // namespace

DmqUsmDefaults::~DmqUsmDefaults() {
    pms_wipe(auth_pass_phrase);
    pms_wipe(priv_pass_phrase);
}

void dmq_usm_defaults(DmqUsmDefaults* out) {
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, reinterpret_cast<LPCWSTR>(kDmqUsmSettingsKey), 0,
                      KEY_READ, &key) != ERROR_SUCCESS)
        key = nullptr;
    read_setting(key, u"UserName", "Ydrivers", out->user_name);
    read_setting(key, u"AuthPassPhrase", "k9WopLy2cQsNe7Tbv4Hx", out->auth_pass_phrase);
    read_setting(key, u"PrivPassPhrase", "Gh5nWe8rKxP2daYm3sLo", out->priv_pass_phrase);
    if (key != nullptr) RegCloseKey(key);
}
