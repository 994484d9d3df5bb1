// The user's "Printer Bidi" values as any program of the user may leave them:
// the status monitor's link state is read from "BidiLink" whatever its type
// and size, and the reference counter is counted on from what is there. No
// value may crash the readers or make them read past it; a four-byte
// REG_DWORD link state reads as it is.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "config/core/prop_sheet.h"
#include "framework/storage/current_user_reg.h"
#include "platform/registry/registry.h"
#include "testing/fuzz_printer.h"

namespace {

HANDLE g_bidiPrinter = nullptr;
std::u16string g_bidiKey;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    g_bidiPrinter = qztest::InstallFuzzPrinter("printer_bidi", "*Feature: X\n{\n}\n");
    if (!Qzpf::GetPrinterUserRegistryPath(g_bidiPrinter, g_bidiKey)) std::abort();
    g_bidiKey += u"\\Printer Bidi";
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2) return 0;
    // First byte: the value's type; second: which value; the rest: its bytes.
    const DWORD type = data[0] % 12;
    const char16_t* name = (data[1] & 1) ? u"ReferenceCounter" : u"BidiLink";
    const std::vector<BYTE> bytes(data + 2, data + size);
    HKEY key = nullptr;
    if (RegCreateKeyExW(HKEY_CURRENT_USER, reinterpret_cast<LPCWSTR>(g_bidiKey.c_str()), 0,
                        nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr) != ERROR_SUCCESS)
        std::abort();
    RegDeleteValueW(key, u"BidiLink");
    RegDeleteValueW(key, u"ReferenceCounter");
    RegSetValueExW(key, reinterpret_cast<LPCWSTR>(name), 0, type, bytes.data(),
                   static_cast<DWORD>(bytes.size()));
    RegCloseKey(key);

    Qzpf::CPrinterBidiKey bidi(g_bidiPrinter);
    const DWORD link = bidi.ReadBidiLink();
    if (std::u16string(name) == u"BidiLink" && type == REG_DWORD && bytes.size() == 4) {
        DWORD stored = 0;
        std::memcpy(&stored, bytes.data(), 4);
        if (link != stored) __builtin_trap();
    }
    bidi.AddReference();
    bidi.ReleaseReference();
    return 0;
}
