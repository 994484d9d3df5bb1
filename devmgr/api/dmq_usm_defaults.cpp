// Built-in SNMPv3 values from the machine's settings.
#include "devmgr/api/dmq_usm_defaults.h"

#include <vector>

#include "platform/base/text.h"
#include "platform/registry/registry.h"

namespace {

// A REG_SZ value of at most 63 characters, or `fallback` when it is missing, of another type,
// empty or too long for the settings fields.
std::string read_setting(HKEY key, const char16_t* name, const char* fallback) {
    if (key == nullptr) return fallback;
    DWORD type = 0;
    DWORD size = 0;
    if (RegQueryValueExW(key, name, nullptr, &type, nullptr, &size) != ERROR_SUCCESS ||
        type != REG_SZ || size < 2 || size > 1024)
        return fallback;
    std::vector<WCHAR> buffer(size / 2 + 1, 0);
    if (RegQueryValueExW(key, name, nullptr, &type, reinterpret_cast<BYTE*>(buffer.data()),
                         &size) != ERROR_SUCCESS)
        return fallback;
    const std::string text = qz::ToUtf8(std::u16string(buffer.data()));
    if (text.empty() || text.size() > 63) return fallback;
    return text;
}

}  // namespace

DmqUsmDefaults dmq_usm_defaults() {
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, reinterpret_cast<LPCWSTR>(kDmqUsmSettingsKey), 0,
                      KEY_READ, &key) != ERROR_SUCCESS)
        key = nullptr;
    DmqUsmDefaults d;
    d.user_name = read_setting(key, u"UserName", "Ydrivers");
    d.auth_pass_phrase = read_setting(key, u"AuthPassPhrase", "k9WopLy2cQsNe7Tbv4Hx");
    d.priv_pass_phrase = read_setting(key, u"PrivPassPhrase", "Gh5nWe8rKxP2daYm3sLo");
    if (key != nullptr) RegCloseKey(key);
    return d;
}
