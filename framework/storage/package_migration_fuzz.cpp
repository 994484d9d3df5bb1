// Fuzz target: the records of an old layout that the packaged stores read
// back after a description change (names in the keyword cache, 32-byte
// records in the feature-data cache, and the package written with them), in
// printer data or in the user's per-printer copy. Whatever they hold, the
// stores build from them and carry values over without reading outside any
// of them.
// Input: one flag byte (bits 0-1: the "PRINTERDATA" store, the device
// options, the device communication, or the device options' per-user copy;
// bit 2: the names are stored as given, else in their protected form), a
// 16-bit length and the names (UTF-8, one per line), a 16-bit length and the
// records, then the stored package.
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <list>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "framework/description/dqd_singleton.h"
#include "framework/description/feature_data_cache.h"
#include "framework/model/core_kind.h"
#include "framework/storage/current_user_reg.h"
#include "framework/storage/packaged_stores.h"
#include "framework/storage/printer_driver_settings.h"
#include "framework/storage/value_scrambling.h"
#include "framework/util/printer_data.h"
#include "framework/util/text_convert.h"
#include "platform/registry/registry.h"
#include "testing/fuzz_printer.h"

namespace {

// The old layout's marks: consistent, but for another description.
constexpr DWORD kOldSignature = 0x0BADCAFE;

HANDLE printer = nullptr;
std::unique_ptr<Qzpf::CDQDSingleton> cache;

constexpr char kDescription[] =
    "*RegSubKey: \"QZ Fuzz\"\n"
    "*Feature: Owner\n{\n *DefaultOption: \"o\"\n *DataType: STR(16)\n *OEMDataType: "
    "PRINTERDATA\n}\n"
    "*Feature: Quota\n{\n *DefaultOption: 5\n *DataType: DWORD\n *OEMDataType: PRINTERDATA\n}\n"
    "*Feature: Ratio\n{\n *DefaultOption: 1.5\n *DataType: DOUBLE\n *OEMDataType: PRINTERDATA\n}\n"
    "*Feature: Tray\n{\n *InputType: PickOne\n *DefaultOption: A\n *DataType: BYTE\n"
    " *OEMDataType: PRINTERDATA\n *Option: A\n {\n  *Value: 0\n }\n *Option: B\n {\n"
    "  *Value: 9\n }\n}\n"
    "*Feature: Secret\n{\n *DefaultOption: \"\"\n *DataType: STR(8)\n *Security: Encrypt\n"
    " *OEMDataType: PRINTERDATA\n}\n"
    "*Feature: Blob\n{\n *DefaultOption: \"00\"\n *DataType: BYTE(6)\n *OEMDataType: "
    "PRINTERDATA\n}\n"
    "*Feature: Memory\n{\n *InputType: PickOne\n *DefaultOption: M1\n *DataType: WORD\n"
    " *OEMDataType: EXTERNAL_PRINTERDATA\n *FeatureProperty: DEVICE_OPTIONS\n"
    " *Option: M1\n {\n  *Value: 1\n }\n *Option: M2\n {\n  *Value: 2\n }\n}\n"
    "*Feature: Serial\n{\n *DefaultOption: \"s\"\n *DataType: STR(8)\n"
    " *OEMDataType: EXTERNAL_PRINTERDATA\n *FeatureProperty: DEVICE_OPTIONS\n}\n"
    "*Feature: Community\n{\n *DefaultOption: \"public\"\n *DataType: STR(16)\n"
    " *OEMDataType: EXTERNAL_PRINTERDATA\n *FeatureProperty: DEVICE_COMMUNICATION\n}\n"
    "*Feature: Port\n{\n *DefaultOption: 161\n *DataType: DWORD\n"
    " *OEMDataType: EXTERNAL_PRINTERDATA\n *FeatureProperty: DEVICE_COMMUNICATION\n}\n";

constexpr const char* kFeatures[] = {"Owner", "Quota",  "Ratio",  "Tray",      "Secret",
                                     "Blob",  "Memory", "Serial", "Community", "Port"};

struct Place {
    const char16_t* keywordCache;
    const char16_t* featureCache;
    const char16_t* packageKey;  // below "DriverSettings" (the per-user copy: below the user's key)
    const char16_t* package;
};
constexpr Place kPlaces[] = {
    {u"DriverSettingsFeatureKeywordCache", u"FeatureDataCache_PrinterData", u"DriverSettings",
     u"PackageData_DriverSettings"},
    {u"DeviceOptionsFeatureKeywordCache", u"FeatureDataCache_UserDeviceOptions",
     u"DriverSettings\\DeviceOptions", u"PackageData_DeviceOptions"},
    {u"DeviceCommunicationFeatureKeywordCache", u"FeatureDataCache_UserDeviceCommunication",
     u"DriverSettings\\DeviceCommunication", u"PackageData_DeviceCommunication"},
};

bool TakeChunk(const uint8_t*& data, size_t& size, std::string_view& chunk) {
    if (size < 2) return false;
    const size_t length = size_t{data[0]} | (size_t{data[1]} << 8);
    data += 2;
    size -= 2;
    if (length > size) return false;
    chunk = {reinterpret_cast<const char*>(data), length};
    data += length;
    size -= length;
    return true;
}

// Removes every stored layout and package, so each input starts afresh.
void Forget() {
    DeletePrinterKeyW(printer, u"PrinterDriverData");
    std::u16string path;
    if (Qzpf::GetPrinterUserRegistryPath(printer, path))
        SHDeleteKeyW(HKEY_CURRENT_USER, path.c_str());
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    printer = qztest::InstallFuzzPrinter("package-migration", kDescription);
    Qzpf::SetProcessCoreKind(Qzpf::kCoreKindUnidrv);
    cache = std::make_unique<Qzpf::CDQDSingleton>();
    if (cache->GetDescription(printer) == nullptr) std::abort();
    std::atexit([] { cache.reset(); });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    const BYTE flags = data[0];
    ++data;
    --size;
    std::string_view namesText, records;
    if (!TakeChunk(data, size, namesText) || !TakeChunk(data, size, records)) return 0;
    const std::vector<BYTE> package(data, data + size);
    const Place& place = kPlaces[(flags & 3) == 3 ? 1 : flags & 3];
    const bool userCopy = (flags & 3) == 3;

    std::list<std::u16string> names;
    for (size_t at = 0; at <= namesText.size();) {
        size_t end = namesText.find('\n', at);
        if (end == std::string_view::npos) end = namesText.size();
        const std::string name(namesText.substr(at, end - at));
        names.push_back(Qzpf::Utf8ToWide((flags & 4) ? name : Qzpf::EncodeProtectedValue(name)));
        at = end + 1;
    }

    Forget();
    const DWORD old = kOldSignature;
    const auto* mark = reinterpret_cast<const BYTE*>(&old);
    Qzpf::SetDriverDataBinary(printer, u"FeatureDataCache_ID", mark, sizeof old);
    Qzpf::SetDriverDataBinary(printer, u"FeatureDataCache_ID_Check", mark, sizeof old);
    const auto* recordBytes = reinterpret_cast<const BYTE*>(records.data());
    if (userCopy) {
        Qzpf::WritePrinterUserRegMultiString(printer, place.packageKey, place.keywordCache, names);
        Qzpf::WritePrinterUserRegBinary(printer, place.packageKey, place.featureCache, recordBytes,
                                        static_cast<DWORD>(records.size()));
        Qzpf::WritePrinterUserRegBinary(printer, place.packageKey, place.package, package.data(),
                                        static_cast<DWORD>(package.size()));
        Qzpf::WritePrinterUserRegBinary(printer, place.packageKey, u"FeatureDataCache_ID", mark,
                                        sizeof old);
    } else {
        Qzpf::SetPrinterDataMultiString(printer, u"", place.keywordCache,
                                        {names.begin(), names.end()});
        Qzpf::SetDriverDataBinary(printer, place.featureCache, recordBytes,
                                  static_cast<DWORD>(records.size()));
        Qzpf::SetPrinterDataBytes(printer, place.packageKey, place.package, package.data(),
                                  static_cast<DWORD>(package.size()));
    }

    // The store of that place, as the settings container makes it: its old
    // values are carried over while it is initialized, and applied.
    std::unique_ptr<Qzpf::CPreservation> store;
    if ((flags & 3) == 0)
        store = std::make_unique<Qzpf::CPreservation_PrinterData_PS>();
    else
        store = std::make_unique<Qzpf::CPreservation_UserDriverSettings>((flags & 3) != 2);
    const char* property = (flags & 3) == 0   ? nullptr
                           : (flags & 3) == 2 ? "DEVICE_COMMUNICATION"
                                              : "DEVICE_OPTIONS";
    store->Initialize(cache->GetDescription(printer), printer,
                      property ? "EXTERNAL_PRINTERDATA" : "PRINTERDATA", nullptr, property, false);
    Qzpf::CPreservingMemory memory;
    memory.AllocateZeroed(store->GetDataSize());
    store->AttachBuffer(memory.Data(), memory.Size());
    store->ApplyMigratedValues();
    store->SetStorageMode(userCopy ? Qzpf::kModeNewerCopy : Qzpf::kModePrinterData);
    std::string text;
    for (const char* feature : kFeatures) store->GetValue({}, feature, text);
    return 0;
}
