/*
 * Keeps feature values as one scrambled binary package per store, in printer data and for some
 * stores also in the user's per-printer registry key. Initialize compares the stored layout mark
 * with the description; when they differ, MigratePackage decodes the old package through the old
 * names and records into text maps, and ApplyMigratedValues loads these into the new layout once a
 * buffer is attached. Later the first GetValue or SetValue fills the buffer through LoadPackage,
 * ReadStoredValue looks up single values by name, and SaveAll writes the package back. Job account
 * values take a separate path through the portal object of the "PRINTERDATA" store.
 */
#include "framework/storage/packaged_stores.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <list>

#include "framework/description/feature_data_cache.h"
#include "framework/storage/current_user_reg.h"
#include "framework/storage/value_scrambling.h"
#include "framework/util/model_id.h"
#include "framework/util/printer_data.h"
#include "framework/util/text_convert.h"
#include "platform/base/sysinfo.h"

namespace Qzpf {
namespace {

// Pairs a feature with its key in the "key=value" lines of "OEMJobAccountInfo". Loading and saving
// both walk this table, so a new row takes effect in both directions.
struct KeyFeature {
    const char16_t* feature;
    const char16_t* key;
};
constexpr KeyFeature kKeyFeatures[] = {
    {u"JobOwnerName_Admin", u"UserId"},
    {u"AccountID_Admin", u"AccountId"},
    {u"JobOwnerNamePassword_Admin", u"Password"},
    {u"BillingID_Admin", u"ChargeUserId"},
    {u"BillingIDPassword_Admin", u"ChargePassword"},
};
// Describes a two-state feature kept as one bit of the decimal "Flags" line, with the text that
// stands for each state.
struct FlagFeature {
    const char16_t* feature;
    DWORD bit;
    const char16_t* set;
    const char16_t* clear;
};
// The bits are stored data and must keep their meaning. "Flags=5" has bits 1 and 4, so it loads as
// EnterName, Off, True, False, False in table order.
constexpr FlagFeature kFlagFeatures[] = {
    {u"SpecifyJobOwnerName_Admin", 1, u"EnterName", u"LoginName"},
    {u"AccountPopup_Admin", 2, u"On", u"Off"},
    {u"DisplayPreviousAccountSettings_Admin", 4, u"True", u"False"},
    {u"HideJobOwnerName_Admin", 8, u"True", u"False"},
    {u"HideAccountID_Admin", 16, u"True", u"False"},
};
// Marks an "OEMJobAccountInfo" whose passwords are in the protected-value
// encoding; without it they are clear text written by older software.
constexpr char16_t kProtectedLine[] = u"Protected=1";

constexpr char16_t kAccountMode[] = u"OEMJobAccountMode";
constexpr char16_t kAccountInfo[] = u"OEMJobAccountInfo";
constexpr char16_t kDriverSettings[] = u"DriverSettings";
constexpr char16_t kPrinterPackage[] = u"PackageData_DriverSettings";
// The names in this value and the records in the next one belong together by position: name i
// describes record i.
constexpr char16_t kPrinterKeywordCache[] = u"DriverSettingsFeatureKeywordCache";
constexpr char16_t kPrinterFeatureCache[] = u"FeatureDataCache_PrinterData";

// The number at the start of a text as the C library's atoi reads it
// (clamped to 32 bits instead of overflowing).
LONG AtoiLike(const std::u16string& text) {
    // Parsing stops at the first character that is not a digit, so "12abc" gives 12 and an empty
    // text gives 0.
    const std::string narrow = WideToUtf8(text);
    const long long v = std::strtoll(narrow.c_str(), nullptr, 10);
    // strtoll saturates at 64 bits, and the clamp then narrows the result: "4294967295" becomes
    // 2147483647 instead of wrapping to -1.
    return static_cast<LONG>(std::clamp<long long>(v, INT32_MIN, INT32_MAX));
}

// Returns one name per record in the same order, each in the protected encoding. A record whose
// name can't be found still adds an encoded empty name, because leaving it out would shift the
// later names against their records.
std::vector<std::u16string> EncodedNames(CDeviceDescription_PlugIn* description,
                                         const std::vector<StoredFeatureRecord>& records) {
    std::vector<std::u16string> names;
    for (const auto& r : records) {
        const char* name = description ? description->GetValueByIndex(r.feature) : nullptr;
        names.push_back(Utf8ToWide(EncodeProtectedValue(name ? name : "")));
    }
    return names;
}

// A value of the wrong size counts as zero too, so a missing or cut value is treated like one
// never set.
bool IsZeroTime(const std::vector<BYTE>& bytes) {
    return bytes.size() != sizeof(SYSTEMTIME) ||
           std::all_of(bytes.begin(), bytes.end(), [](BYTE b) { return b == 0; });
}

// A stored SYSTEMTIME as a FILETIME; nullopt when it is missing or not a time.
std::optional<FILETIME> StoredTime(const std::vector<BYTE>& bytes) {
    if (IsZeroTime(bytes)) return std::nullopt;
    SYSTEMTIME st;
    std::memcpy(&st, bytes.data(), sizeof st);
    FILETIME ft{};
    // The conversion fails for impossible fields such as month 13, and the time then counts as
    // missing.
    if (!SystemTimeToFileTime(&st, &ft)) return std::nullopt;
    return ft;
}

}  // namespace

// ---- account values ---------------------------------------------------------------

bool CDevicePortal::IsAccountFeature(std::u16string_view name) {
    // The mode is tested apart from the tables because it is stored in a DWORD value of its own,
    // not in the account lines.
    if (name == u"AccountMode") return true;
    for (const auto& k : kKeyFeatures)
        if (name == k.feature) return true;
    for (const auto& f : kFlagFeatures)
        if (name == f.feature) return true;
    return false;
}

bool CDevicePortal::IsPasswordFeature(std::u16string_view name) {
    return name == u"JobOwnerNamePassword_Admin" || name == u"BillingIDPassword_Admin";
}

// Answers from memory alone, so it fails for a value that neither LoadAccountValues nor
// SetAccountValue has supplied.
bool CDevicePortal::GetAccountValue(std::u16string_view name, std::u16string& text) const {
    if (!IsAccountFeature(name)) return false;
    auto it = values_.find(std::u16string(name));
    if (it == values_.end()) return false;
    text = it->second;
    return true;
}

// Changes memory only and keeps the text as given, so a password has to arrive already encoded. It
// does not mark the portal as loaded, and SaveAccountValues still refuses until a load has run.
bool CDevicePortal::SetAccountValue(std::u16string_view name, std::u16string_view text) {
    if (!IsAccountFeature(name)) return false;
    values_[std::u16string(name)] = std::u16string(text);
    return true;
}

bool CDevicePortal::LoadAccountValues(HANDLE printer) {
    // Set before anything is read, so a printer without stored account values can still be saved
    // to.
    loaded_ = true;
    DWORD mode = 0;
    // The number 1 means User and any other stored number Administrator; without a stored number
    // the mode stays as it was.
    if (GetPrinterDataDword(printer, u"", kAccountMode, mode))
        SetAccountValue(u"AccountMode", mode == 1 ? u"User" : u"Administrator");
    std::list<std::u16string> lines;
    if (!GetPrinterDataMultiString(printer, u"", kAccountInfo, lines)) return true;
    // The marker is searched for before any line is parsed, because SaveAccountValues writes it
    // last, after the passwords it applies to.
    const bool encoded = std::find(lines.begin(), lines.end(), kProtectedLine) != lines.end();
    bool flagsSeen = false;
    DWORD flags = 0;
    for (const auto& line : lines) {
        // Only the first equals sign splits the line, so "UserId=a=b" gives the value "a=b". Lines
        // without one are skipped.
        const size_t eq = line.find(u'=');
        if (eq == std::u16string::npos) continue;
        const std::u16string key = line.substr(0, eq), value = line.substr(eq + 1);
        if (key == u"Flags") {
            flagsSeen = true;
            flags = static_cast<DWORD>(AtoiLike(value));
            continue;
        }
        for (const auto& k : kKeyFeatures) {
            if (key != k.key) continue;
            std::u16string held = value;
            // Passwords are held encoded; a clear one from older software is encoded now.
            if (IsPasswordFeature(k.feature) && !encoded)
                held = Utf8ToWide(EncodeProtectedValue(WideToUtf8(value)));
            SetAccountValue(k.feature, held);
        }
    }
    // Without a "Flags" line the flag features stay unset; applying a zero would turn all five to
    // their clear texts.
    if (flagsSeen)
        for (const auto& f : kFlagFeatures)
            SetAccountValue(f.feature, (flags & f.bit) ? f.set : f.clear);
    return true;
}

bool CDevicePortal::SaveAccountValues(HANDLE printer) {
    // The whole list is rewritten below, so saving before a load would drop stored lines that were
    // never read.
    if (!loaded_) return false;
    std::u16string mode;
    const bool user = GetAccountValue(u"AccountMode", mode) && mode == u"User";
    if (!SetPrinterDataDword(printer, u"", kAccountMode, user ? 1 : 0)) return false;
    // A flag that is unset or has an unexpected text counts as clear. With EnterName and
    // HideAccountID_Admin set to True the sum is 1 + 16, saved as "Flags=17".
    DWORD bits = 0;
    for (const auto& f : kFlagFeatures) {
        std::u16string v;
        if (GetAccountValue(f.feature, v) && v == f.set) bits |= f.bit;
    }
    std::vector<std::u16string> lines{u"Flags=" + Utf8ToWide(std::to_string(bits))};
    // Values never set get no line, which keeps them distinct from empty ones at the next load.
    for (const auto& k : kKeyFeatures) {
        std::u16string v;
        if (GetAccountValue(k.feature, v)) lines.push_back(std::u16string(k.key) + u"=" + v);
    }
    lines.push_back(kProtectedLine);
    return SetPrinterDataMultiString(printer, u"", kAccountInfo, lines);
}

// ---- "PRINTERDATA" ------------------------------------------------------------------

CPreservation_PrinterData_PS::CPreservation_PrinterData_PS()
    : portal_(std::make_unique<CDevicePortal>()) {}

bool CPreservation_PrinterData_PS::Initialize(CDeviceDescription_PlugIn* description,
                                              HANDLE printer, const char* dataType,
                                              const char* featureType, const char* featureProperty,
                                              bool writeCache) {
    SetPrinter(printer);
    // A current mark means the package already fits this description, and an inconsistent one
    // gives no layout to decode it with. Migration comes before the base Initialize because
    // OnFeaturesCollected replaces the name list that MigratePackage reads.
    if (description &&
        !IsFeatureDataCacheCurrent(printer, FeatureDataCacheIdFor(description->GetSignature())) &&
        IsFeatureDataCacheConsistent(printer)) {
        migrationDescription_ = description;
        MigratePackage(printer);
    }
    return CPreservation::Initialize(description, printer, dataType, featureType, featureProperty,
                                     writeCache);
}

void CPreservation_PrinterData_PS::OnFeaturesCollected(
    HANDLE printer, const std::vector<StoredFeatureRecord>& records) {
    // The records refer to features by index, which has meaning only within one description.
    // Storing the names lets a later description find the same features again.
    SetPrinterDataMultiString(printer, u"", kPrinterKeywordCache,
                              EncodedNames(description_, records));
}

void CPreservation_PrinterData_PS::MigratePackage(HANDLE printer) {
    std::list<std::u16string> names;
    std::vector<BYTE> records;
    if (!GetPrinterDataMultiString(printer, u"", kPrinterKeywordCache, names) ||
        !GetPrinterDataByteVector(printer, u"", kPrinterFeatureCache, records))
        return;
    if (!BuildMigratedEntries(migrationDescription_, {names.begin(), names.end()}, records.data(),
                              static_cast<DWORD>(records.size())))
        return;
    // Sized by the old records, not by the current layout, since the stored package still has the
    // old shape.
    std::vector<BYTE> old(GetMigratedDataSize());
    if (old.empty() || !ReadScrambledPrinterData(kDriverSettings, kPrinterPackage,
                                                 static_cast<DWORD>(old.size()), old.data()))
        return;
    migrated_.clear();
    for (const auto& [name, entry] : MigratedEntries()) {
        std::string text;
        // An entry whose old bytes give no text is skipped, and the others are still carried over.
        if (!entry->GetValueText(old, text)) continue;
        if (entry->IsEncrypted()) text = EncodeProtectedValue(text);
        migrated_[Utf8ToWide(name)] = Utf8ToWide(text);
    }
}

// Needs an attached buffer: the package is written only when there is one, but the map is emptied
// either way. Emptying it also makes a second call do nothing.
void CPreservation_PrinterData_PS::ApplyMigratedValues() {
    if (migrated_.empty()) return;
    LoadAllFromValues(migrated_);
    const Block block = Attached();
    if (block.data())
        WriteScrambledPrinterData(kDriverSettings, kPrinterPackage, block.data(), GetDataSize());
    migrated_.clear();
}

void CPreservation_PrinterData_PS::LoadPackage() {
    // The package is read at most once until MarkAllUnread, and only in printer-data mode. After a
    // failed read the flag stays false, so the next access tries again.
    if (packageLoaded_ || GetStorageMode() != kModePrinterData) return;
    const Block block = Attached();
    if (!block.data()) return;
    if (ReadScrambledPrinterData(kDriverSettings, kPrinterPackage, GetDataSize(), block.data())) {
        packageLoaded_ = true;
        // One package covers the whole buffer, so the entries change state together.
        SetAllEntryStates(kEntryStored);
    }
}

HRESULT CPreservation_PrinterData_PS::SetValue(Block block, std::string_view name,
                                               std::string_view text) {
    // The load has to come before the write, because it fills the entire attached buffer and would
    // otherwise overwrite the new value later.
    LoadPackage();
    return CPreservation::SetValue(block, name, text);
}

HRESULT CPreservation_PrinterData_PS::GetValue(Block block, std::string_view name,
                                               std::string& text) {
    // A name the store does not keep is answered without reading the package
    // (every feature's read asks each store in turn).
    if (FindEntry(name) == nullptr) return E_FAIL;
    LoadPackage();
    return CPreservation::GetValue(block, name, text);
}

// Takes the printer-data or default value first and then lets an account value held by the portal
// replace it, in both modes. An account value also counts as found when the registry had nothing.
bool CPreservation_PrinterData_PS::ReadStoredValue(int mode, std::string_view name,
                                                   std::string& text) {
    if (mode != kModePrinterData && mode != kModeDefaults) return false;
    const std::u16string wide = Utf8ToWide(name);
    std::u16string value;
    bool ok = mode == kModePrinterData ? ReadPrinterDataValue(kDriverSettings, wide, value)
                                       : ReadDefaultValue(wide, value);
    std::u16string account;
    if (portal_->GetAccountValue(wide, account)) {
        ok = true;
        value = account;
        // The portal holds passwords encoded; a feature the store keeps plain gets the text.
        const CFeatureOnDevmode* entry = FindEntry(name);
        if (CDevicePortal::IsPasswordFeature(wide) && entry && !entry->IsEncrypted())
            value = Utf8ToWide(DecodeProtectedValue(WideToUtf8(value)));
    }
    if (ok) text = WideToUtf8(value);
    return ok;
}

bool CPreservation_PrinterData_PS::SaveAll(HANDLE printer, int mode) {
    // A failure here does not stop the steps below; each is still tried and the result turns false
    // if one of them fails.
    bool saved = CPreservation::SaveAll(printer, mode);
    if (mode != kModePrinterData) return saved;
    const Block block = Attached();
    if (block.data() && GetDataSize() != 0 &&
        !WriteScrambledPrinterData(kDriverSettings, kPrinterPackage, block.data(), GetDataSize()))
        saved = false;
    // Account values never loaded are left as other software stored them.
    if (portal_->IsLoaded() && !portal_->SaveAccountValues(printer)) saved = false;
    return saved;
}

void CPreservation_PrinterData_PS::Reload(HANDLE printer, int mode, int storageKind) {
    // The portal is filled first, so a value read through ReadStoredValue during the base Reload
    // already sees the fresh account values.
    if (mode == kModePrinterData) portal_->LoadAccountValues(printer);
    CPreservation::Reload(printer, mode, storageKind);
}

void CPreservation_PrinterData_PS::MarkAllUnread() {
    CPreservation::MarkAllUnread();
    // Makes the next access read the package again; the portal's account values are left alone.
    packageLoaded_ = false;
}

// ---- "EXTERNAL_PRINTERDATA" ---------------------------------------------------------

CPreservation_UserDriverSettings::CPreservation_UserDriverSettings(bool deviceOptions)
    : deviceOptions_(deviceOptions),
      subKey_(std::u16string(kDriverSettings) + u"\\" +
              (deviceOptions ? u"DeviceOptions" : u"DeviceCommunication")) {}

// The package, name list and record values have the same names in printer data and in the user's
// key, so the flag alone keeps the two kinds of store apart.
std::u16string CPreservation_UserDriverSettings::PackageValue() const {
    return deviceOptions_ ? u"PackageData_DeviceOptions" : u"PackageData_DeviceCommunication";
}
std::u16string CPreservation_UserDriverSettings::KeywordCacheValue() const {
    return deviceOptions_ ? u"DeviceOptionsFeatureKeywordCache"
                          : u"DeviceCommunicationFeatureKeywordCache";
}
std::u16string CPreservation_UserDriverSettings::FeatureCacheValue() const {
    return deviceOptions_ ? u"FeatureDataCache_UserDeviceOptions"
                          : u"FeatureDataCache_UserDeviceCommunication";
}

// A missing mark returns false because there is then no old user layout to migrate;
// WriteUserPackage tests for that case itself. A mark that is not four bytes long counts as stale.
bool CPreservation_UserDriverSettings::IsUserCacheStale(HANDLE printer, DWORD signature) {
    std::vector<BYTE> id;
    if (!ReadPrinterUserRegBinary(printer, subKey_, u"FeatureDataCache_ID", id)) return false;
    DWORD stored = 0;
    if (id.size() != 4) return true;
    std::memcpy(&stored, id.data(), 4);
    return stored != signature;
}

bool CPreservation_UserDriverSettings::Initialize(CDeviceDescription_PlugIn* description,
                                                  HANDLE printer, const char* dataType,
                                                  const char* featureType,
                                                  const char* featureProperty, bool writeCache) {
    SetPrinter(printer);
    if (description) {
        // Printer data and the user's copy carry marks of their own and can lag behind the
        // description separately, so each is checked and migrated by itself.
        migrationDescription_ = description;
        const DWORD signature = FeatureDataCacheIdFor(description->GetSignature());
        if (!IsFeatureDataCacheCurrent(printer, signature) && IsFeatureDataCacheConsistent(printer))
            MigratePackage(printer, 0);
        if (IsUserCacheStale(printer, signature)) MigratePackage(printer, 1);
    }
    return CPreservation::Initialize(description, printer, dataType, featureType, featureProperty,
                                     writeCache);
}

void CPreservation_UserDriverSettings::OnFeaturesCollected(
    HANDLE printer, const std::vector<StoredFeatureRecord>& records) {
    // Only printer data is written here; WriteUserPackage copies the list to the user's key when
    // its mark is stale or missing.
    SetPrinterDataMultiString(printer, u"", KeywordCacheValue(),
                              EncodedNames(description_, records));
}

void CPreservation_UserDriverSettings::MigratePackage(HANDLE printer, int source) {
    std::list<std::u16string> names;
    std::vector<BYTE> records;
    // Source 0 reads the layout from printer data and any other source from the user's key. Names
    // and records must both come from the same place.
    const bool layout =
        source == 0 ? GetPrinterDataMultiString(printer, u"", KeywordCacheValue(), names) &&
                          GetPrinterDataByteVector(printer, u"", FeatureCacheValue(), records)
                    : ReadPrinterUserRegMultiString(printer, subKey_, KeywordCacheValue(), names) &&
                          ReadPrinterUserRegBinary(printer, subKey_, FeatureCacheValue(), records);
    if (!layout || !BuildMigratedEntries(migrationDescription_, {names.begin(), names.end()},
                                         records.data(), static_cast<DWORD>(records.size())))
        return;
    std::vector<BYTE> old(GetMigratedDataSize());
    if (old.empty()) return;
    if (source == 0) {
        if (!ReadScrambledPrinterData(subKey_, PackageValue(), static_cast<DWORD>(old.size()),
                                      old.data()))
            return;
    } else {
        std::vector<BYTE> stored;
        DWORD n = 0;
        // The stored size must equal the old layout's size before decoding into the buffer. The
        // call is the same one WriteUserPackage uses to scramble, so applying it twice restores
        // the bytes.
        if (!ReadPrinterUserRegBinary(printer, subKey_, PackageValue(), stored) ||
            stored.size() != old.size() ||
            !ScrambleBytesForStorage(stored.data(), static_cast<DWORD>(stored.size()), old.data(),
                                     &n))
            return;
    }
    // The two sources can hold different values for one feature, so each keeps its own map until
    // ApplyMigratedValues.
    auto& map = source == 0 ? migratedPrinter_ : migratedUser_;
    map.clear();
    for (const auto& [name, entry] : MigratedEntries()) {
        std::string text;
        if (!entry->GetValueText(old, text)) continue;
        if (entry->IsEncrypted()) text = EncodeProtectedValue(text);
        map[Utf8ToWide(name)] = Utf8ToWide(text);
    }
}

void CPreservation_UserDriverSettings::ApplyMigratedValues() {
    const Block block = Attached();
    // The printer's values are loaded and written before the user's are loaded, so the user's
    // values do not reach the printer package. When both exist, the user's load is the last to
    // touch the buffer.
    if (!migratedPrinter_.empty()) {
        LoadAllFromValues(migratedPrinter_);
        if (block.data())
            WriteScrambledPrinterData(subKey_, PackageValue(), block.data(), GetDataSize());
        migratedPrinter_.clear();
    }
    if (!migratedUser_.empty()) {
        LoadAllFromValues(migratedUser_);
        WriteUserPackage();
        migratedUser_.clear();
    }
}

void CPreservation_UserDriverSettings::LoadPackage() {
    const int mode = GetStorageMode();
    if (packageLoaded_ || (mode != kModePrinterData && mode != kModeNewerCopy)) return;
    const Block block = Attached();
    const DWORD size = GetDataSize();
    if (!block.data() || size == 0) return;
    bool loaded = false;
    // The user's package is used only when Reload found it newer. If it is missing or its size
    // does not match the layout, the printer's package is read instead.
    if (mode == kModeNewerCopy && userCopyNewer_) {
        std::vector<BYTE> stored;
        DWORD n = 0;
        loaded = ReadPrinterUserRegBinary(printer_, subKey_, PackageValue(), stored) &&
                 stored.size() == size &&
                 ScrambleBytesForStorage(stored.data(), size, block.data(), &n);
    }
    if (!loaded) loaded = ReadScrambledPrinterData(subKey_, PackageValue(), size, block.data());
    if (loaded) {
        packageLoaded_ = true;
        SetAllEntryStates(kEntryStored);
    }
}

HRESULT CPreservation_UserDriverSettings::SetValue(Block block, std::string_view name,
                                                   std::string_view text) {
    LoadPackage();
    const HRESULT hr = CPreservation::SetValue(block, name, text);
    // Stamps only successful changes, in UTC. SaveAll stores the time and Reload compares it to
    // choose between the two copies.
    if (hr == S_OK) GetSystemTime(&updateTime_);
    return hr;
}

HRESULT CPreservation_UserDriverSettings::GetValue(Block block, std::string_view name,
                                                   std::string& text) {
    // A name the store does not keep is answered without reading the package
    // (every feature's read asks each store in turn).
    if (FindEntry(name) == nullptr) return E_FAIL;
    LoadPackage();
    return CPreservation::GetValue(block, name, text);
}

// Looks in the store's own subkey first and then under the parent key, where tray features may
// have another number on some models. An empty text counts as missing in both places.
bool CPreservation_UserDriverSettings::PrinterDataChain(std::string_view name,
                                                        std::u16string& text) {
    const std::u16string wide = Utf8ToWide(name);
    std::u16string own, legacy;
    if (GetPrinterDataString(printer_, subKey_, wide, own) && !own.empty()) {
        text = own;
        return true;
    }
    std::u16string legacyName = wide;
    const WORD model = GetModelId(description_);
    static constexpr std::string_view kTrayPrefixes[] = {"PaperColor_Tray",  "PaperDirection_Tray",
                                                         "PaperLength_Tray", "PaperSize_Tray",
                                                         "PaperType_Tray",   "PaperWidth_Tray"};
    if ((IsModelIdGroupA(model) || IsModelIdGroupB(model)) &&
        std::any_of(std::begin(kTrayPrefixes), std::end(kTrayPrefixes),
                    [&](std::string_view p) { return name.substr(0, p.size()) == p; })) {
        const size_t digit = name.find_first_of("0123456789");
        if (digit != std::string_view::npos) {
            // The name is split at its first digit, the number is mapped and the two are joined
            // again: if 3 maps to 5, "PaperSize_Tray3" is looked up as "PaperSize_Tray5".
            LONG number = AtoiLike(Utf8ToWide(name.substr(digit)));
            std::u16string composition;
            // This calls back into PrinterDataChain, but "TrayComposition" matches none of the
            // tray prefixes, so the recursion ends after one level. Without a composition the
            // number stays as it was.
            if (NewerCopyChain("TrayComposition", composition))
                number = MapTrayNumberForComposition(composition == u"4TrayHC", number);
            legacyName = Utf8ToWide(std::string(name.substr(0, digit)) + std::to_string(number));
        }
    }
    if (GetPrinterDataString(printer_, kDriverSettings, legacyName, legacy) && !legacy.empty()) {
        text = legacy;
        return true;
    }
    return false;
}

bool CPreservation_UserDriverSettings::NewerCopyChain(std::string_view name, std::u16string& text) {
    std::u16string printerValue, userValue;
    const bool printerFound = PrinterDataChain(name, printerValue);
    const bool userFound = ReadPrinterUserRegString(printer_, subKey_, Utf8ToWide(name), userValue);
    // The user's value wins when that copy is newer or when the printer has none; an older one
    // loses to any printer value.
    if (userFound && (userCopyNewer_ || !printerFound)) {
        text = userValue;
        return true;
    }
    if (printerFound) {
        text = printerValue;
        return true;
    }
    return false;
}

bool CPreservation_UserDriverSettings::ReadStoredValue(int mode, std::string_view name,
                                                       std::string& text) {
    std::u16string value;
    bool ok = false;
    switch (mode) {
        case kModePrinterData:
            ok = PrinterDataChain(name, value);
            break;
        case kModeNewerCopy:
            ok = NewerCopyChain(name, value);
            break;
        // Leaves ok false, so the default is read below, just as when the two lookups above find
        // nothing. Modes not listed return without trying a default.
        case kModeDefaults:
            break;
        default:
            return false;
    }
    if (!ok) ok = ReadDefaultValue(Utf8ToWide(name), value);
    if (ok) text = WideToUtf8(value);
    return ok;
}

bool CPreservation_UserDriverSettings::WriteUserPackage() {
    const Block block = Attached();
    const DWORD size = GetDataSize();
    if (!block.data() || size == 0) return false;
    std::vector<BYTE> scrambled(size);
    DWORD n = 0;
    if (!ScrambleBytesForStorage(block.data(), size, scrambled.data(), &n) ||
        !WritePrinterUserRegBinary(printer_, subKey_, PackageValue(), scrambled.data(), n))
        return false;
    // IsUserCacheStale returns false when there is no mark, so the second test covers a first
    // write. The scrambled buffer is already stored by then and only serves as scratch space.
    if (description_ &&
        (IsUserCacheStale(printer_, FeatureDataCacheIdFor(description_->GetSignature())) ||
         !ReadPrinterUserRegBinary(printer_, subKey_, u"FeatureDataCache_ID", scrambled))) {
        std::vector<BYTE> bytes;
        // Copies the mark, names and records that describe the package beside it, so Initialize
        // can later migrate the user's copy without relying on printer data.
        if (GetPrinterDataByteVector(printer_, u"", u"FeatureDataCache_ID", bytes))
            WritePrinterUserRegBinaryBytes(printer_, subKey_, u"FeatureDataCache_ID", bytes);
        std::list<std::u16string> names;
        if (GetPrinterDataMultiString(printer_, u"", KeywordCacheValue(), names))
            WritePrinterUserRegMultiString(printer_, subKey_, KeywordCacheValue(), names);
        if (GetPrinterDataByteVector(printer_, u"", FeatureCacheValue(), bytes))
            WritePrinterUserRegBinaryBytes(printer_, subKey_, FeatureCacheValue(), bytes);
    }
    return true;
}

bool CPreservation_UserDriverSettings::SaveAll(HANDLE printer, int mode) {
    // A refused printer write is remembered for this handle, so later saves in newer-copy mode go
    // straight to the user's copy. Another handle gets a fresh try.
    if (printer != savedPrinter_) {
        printerDataAllowed_ = true;
        savedPrinter_ = printer;
    }
    bool saved = CPreservation::SaveAll(printer, mode);
    const Block block = Attached();
    const DWORD size = GetDataSize();
    // A store without values has no package to write.
    if (!block.data() || size == 0) return saved;
    const int kind = GetKind();
    // In newer-copy mode the other kinds write only the user's copy; the other modes do not look
    // at the kind.
    const bool kindWritesPrinter = kind == 0 || kind == 7 || kind == 8 || kind == 9;
    auto writePrinterPackage = [&] {
        return WriteScrambledPrinterData(subKey_, PackageValue(), block.data(), size);
    };
    bool printerWritable = printerDataAllowed_;
    switch (mode) {
        case kModePrinterData:
            saved = writePrinterPackage() && saved;
            break;
        case kModeUser:
            saved = WriteUserPackage() && saved;
            break;
        case kModeNewerCopy:
            // Printer data may refuse a user without rights: the per-user copy
            // then keeps the values, and only its failure fails the save.
            printerWritable = printerDataAllowed_ && kindWritesPrinter;
            if (printerWritable && !writePrinterPackage()) {
                printerDataAllowed_ = false;
                printerWritable = false;
            }
            saved = WriteUserPackage() && saved;
            break;
        default:
            return saved;
    }
    // Only these two modes store a time; a save in user mode writes its package and leaves the
    // stored times unchanged.
    if (EntryCount() == 0 || (mode != kModePrinterData && mode != kModeNewerCopy)) return saved;
    const BYTE* time = reinterpret_cast<const BYTE*>(&updateTime_);
    // Both places get the same time, and Reload settles a tie for printer data. If the printer
    // package was refused, only the user's time moves on, which makes that copy the newer one. A
    // failed printer time fails the save only in printer-data mode.
    if (printerWritable &&
        !SetPrinterDataBytes(printer_, subKey_, u"UpdateTime", time, sizeof updateTime_))
        saved = saved && mode != kModePrinterData;
    if (mode != kModePrinterData &&
        !WritePrinterUserRegBinary(printer_, subKey_, u"UpdateTime", time, sizeof updateTime_))
        saved = false;
    return saved;
}

void CPreservation_UserDriverSettings::Reload(HANDLE printer, int mode, int storageKind) {
    CPreservation::Reload(printer, mode, storageKind);
    std::vector<BYTE> printerTime, userTime;
    // The read results can be ignored, because a missing value leaves its vector empty and
    // StoredTime then gives nullopt.
    GetPrinterDataByteVector(printer_, subKey_, u"UpdateTime", printerTime);
    ReadPrinterUserRegBinary(printer_, subKey_, u"UpdateTime", userTime);
    const auto p = StoredTime(printerTime), u = StoredTime(userTime);
    // The user's copy counts as newer only with a valid time that is strictly later than the
    // printer's, or when the printer has none. updateTime_ takes the winner's time, so saving
    // without a change stores that time again.
    if (!u || (p && CompareFileTime(&*u, &*p) <= 0)) {
        userCopyNewer_ = false;
        if (p)
            std::memcpy(&updateTime_, printerTime.data(), sizeof updateTime_);
        else
            updateTime_ = {};
    } else {
        userCopyNewer_ = true;
        std::memcpy(&updateTime_, userTime.data(), sizeof updateTime_);
    }
}

void CPreservation_UserDriverSettings::MarkAllUnread() {
    CPreservation::MarkAllUnread();
    packageLoaded_ = false;
}

bool CPreservation_UserDriverSettings::DeleteStoredValues(
    int source, const std::vector<std::u16string>& names) {
    // For printer data only the first name is deleted; the empty test guards front(), which needs
    // an element.
    if (source == 0)
        return !names.empty() && DeletePrinterDataValue(printer_, subKey_, names.front());
    bool ok = true;
    // At most the first three names are handled. The deletion stands before "&& ok", so it still
    // runs after an earlier one has failed.
    for (size_t i = 0; i < names.size() && i < 3; ++i)
        ok = DeletePrinterUserRegValue(printer_, subKey_, names[i]) && ok;
    // Without its mark the user's layout is no longer seen as stale, and the next WriteUserPackage
    // copies mark, names and records afresh.
    return DeletePrinterUserRegValue(printer_, subKey_, u"FeatureDataCache_ID") && ok;
}

}  // namespace Qzpf
