// Fuzz target: the machine's SNMPv3 defaults as registry values (of any type and bytes, with or
// without their terminator) read into the settings. Each value is either a whole text of 1 to
// 63 bytes or the built-in one; nothing is read past a value.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include "devmgr/api/dmq_plugin_usm.h"
#include "devmgr/api/dmq_usm_defaults.h"
#include "platform/kernel/machine.h"
#include "platform/kernel/persist.h"
#include "platform/registry/registry.h"
#include "testing/fuzz_work_dir.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 1 << 14) return 0;
    static const bool machine = [] {
        qz::SetMachineRoot(qztest::MakeFuzzWorkDir("usm_defaults"));
        qz::SetDurableWrites(false);
        return true;
    }();
    (void)machine;
    FuzzedDataProvider in(data, size);
    HKEY key = nullptr;
    if (RegCreateKeyExW(HKEY_LOCAL_MACHINE, reinterpret_cast<LPCWSTR>(kDmqUsmSettingsKey), 0,
                        nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr) != ERROR_SUCCESS)
        return 0;
    for (const char16_t* name : {u"UserName", u"AuthPassPhrase", u"PrivPassPhrase"}) {
        const DWORD type = in.PickValueInArray<DWORD>(
            {REG_SZ, REG_SZ, REG_SZ, REG_EXPAND_SZ, REG_BINARY, REG_DWORD, REG_MULTI_SZ});
        const std::string bytes = in.ConsumeRandomLengthString(1200);
        if (in.ConsumeBool())
            RegDeleteValueW(key, reinterpret_cast<LPCWSTR>(name));
        else
            RegSetValueExW(key, reinterpret_cast<LPCWSTR>(name), 0, type,
                           reinterpret_cast<const BYTE*>(bytes.data()),
                           static_cast<DWORD>(bytes.size()));
    }
    RegCloseKey(key);
    DmqUsmDefaults defaults;
    dmq_usm_defaults(&defaults);
    for (const std::string* text :
         {&defaults.user_name, &defaults.auth_pass_phrase, &defaults.priv_pass_phrase})
        if (text->empty() || text->size() > 63 || text->find('\0') != std::string::npos)
            std::abort();
    CDMQPluginUSM settings;
    if (strnlen(settings.get_auth_pass_phrase(), 64) == 64 ||
        strnlen(settings.get_user_name(), 64) == 64)
        std::abort();
    return 0;
}
