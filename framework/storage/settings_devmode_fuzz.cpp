// Fuzz target: whole DEVMODEs from an application given to the settings
// stores. Every feature of the DEVMODE store is read and written through the
// given DEVMODE; nothing may be read or written outside its bytes.
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <vector>

#include "framework/description/dqd_singleton.h"
#include "framework/model/core_kind.h"
#include "framework/storage/printer_driver_settings.h"
#include "platform/kernel/machine.h"
#include "platform/spooler/winspool.h"
#include "testing/fuzz_printer.h"

namespace {

// Both are built once and shared by all inputs; settings is given a description obtained from
// cache.
std::unique_ptr<Qzpf::CDQDSingleton> cache;
std::unique_ptr<Qzpf::CPrinterDriverSettings> settings;

// These names must match the *Feature entries in kDescription.
constexpr const char* kFeatures[] = {"Text", "Bytes", "Real", "Mode", "Flag", "Chars", "Count"};

// Seven features, each with a different data type and its own *DMOrder from 1 to 7, so the loop
// over kFeatures meets text, byte, floating-point, option, flag and integer values.
constexpr char kDescription[] =
    "*RegSubKey: \"QZ Fuzz\"\n"
    "*Feature: Text\n{\n *DefaultOption: \"t\"\n *DataType: STR(8)\n *OEMDataType: OEMDM_MUST\n"
    " *DMOrder: 1\n}\n"
    "*Feature: Bytes\n{\n *DefaultOption: \"00\"\n *DataType: BYTE(6)\n"
    " *OEMDataType: OEMDM_MUST\n *DMOrder: 2\n}\n"
    "*Feature: Real\n{\n *DefaultOption: 1.5\n *DataType: DOUBLE\n *OEMDataType: OEMDM_MUST\n"
    " *DMOrder: 3\n}\n"
    "*Feature: Mode\n{\n *InputType: PickOne\n *DefaultOption: A\n *DataType: SHORT\n"
    " *OEMDataType: OEMDM_MUST\n *DMOrder: 4\n *Option: A\n *Option: B\n {\n  *Value: 7\n }\n}\n"
    "*Feature: Flag\n{\n *DefaultOption: True\n *DataType: BOOL\n *OEMDataType: OEMDM_MUST\n"
    " *DMOrder: 5\n}\n"
    "*Feature: Chars\n{\n *DefaultOption: \"ab\"\n *DataType: CHAR(3)\n"
    " *OEMDataType: OEMDM_MUST\n *DMOrder: 6\n}\n"
    "*Feature: Count\n{\n *DefaultOption: 1\n *DataType: DWORD\n *OEMDataType: OEMDM_MUST\n"
    " *DMOrder: 7\n}\n";

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    HANDLE printer = qztest::InstallFuzzPrinter("settings", kDescription);
    Qzpf::SetProcessCoreKind(Qzpf::kCoreKindUnidrv);
    cache = std::make_unique<Qzpf::CDQDSingleton>();
    auto* description = cache->GetDescription(printer);
    // The span is empty because each run passes its own DEVMODE bytes with the calls.
    settings =
        std::make_unique<Qzpf::CPrinterDriverSettings>(description, printer, std::span<BYTE>());
    // Exit handlers run in reverse order of registration, so this one comes before the destructors
    // of the two globals. settings goes first, while the cache its description came from still
    // exists.
    std::atexit([] {
        settings.reset();
        cache.reset();
    });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // An exact-size copy, so that the sanitizer sees any read past its end.
    std::vector<BYTE> devmode(data, data + size);
    // Writes through this view land in the copy; libFuzzer does not allow its input to be changed.
    // Later features see what earlier ones wrote.
    std::span<BYTE> bytes(devmode);
    std::span<BYTE> block;
    // A block that is found must lie wholly inside the copy; the abort makes the fuzzer report one
    // that does not.
    if (settings->LocateBuffer(bytes, Qzpf::kStoreDevmode, block) && !block.empty() &&
        (block.data() < devmode.data() || block.data() + block.size() > devmode.data() + size))
        std::abort();
    for (const char* feature : kFeatures) {
        std::string text;
        if (settings->GetValue(bytes, feature, text) == S_OK)
            settings->SetValue(bytes, feature, text);
        // Runs even when the read failed, so every input reaches the write path. "B" names an
        // option of Mode, the one with value 7, and is plain text to the other features.
        settings->SetValue(bytes, feature, "B");
    }
    return 0;
}
