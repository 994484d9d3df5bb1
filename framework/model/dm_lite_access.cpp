/*
 * Answers for one named feature at a time, going through several sources in a fixed order.
 * LoadFeatureLists has to run first: it fills the three lists that tell where a feature is kept,
 * and while they are empty a lookup falls through to the public DEVMODE and then the core driver's
 * helper. Reads and writes ask the customization code before touching a source, and that code
 * calls back into the attribute getters here through CustomizeSource. A record's offset and size
 * lead to bytes of the private block, and the "*Value:" children of the options turn the number
 * found there into an option name.
 */
#include "framework/model/dm_lite_access.h"

#include <algorithm>
#include <cstring>
#include <exception>
#include <initializer_list>

#include "framework/description/feature_data_cache.h"
#include "framework/model/core_kind.h"
#include "framework/model/device_model_public.h"
#include "framework/storage/preservation_kinds.h"
#include "framework/util/customize_info.h"
#include "framework/util/number_parse.h"
#include "framework/util/printer_data.h"
#include "framework/util/settings_queries.h"
#include "framework/util/text_convert.h"

namespace Qzpf {
namespace {

// The parser takes the node index at byte 0, the two factors of the size at 16 and 20 and the
// offset at 24; it ignores the other bytes.
constexpr size_t kCacheEntrySize = 32;
// Star and colon belong to the keyword. Keywords are compared as whole strings, so callers of the
// attribute getters have to pass them in this spelling.
constexpr char kFeatureKeyword[] = "*Feature:";
constexpr char kOptionKeyword[] = "*Option:";
constexpr char kDefaultOptionKeyword[] = "*DefaultOption:";
constexpr char kCustomizeFlagKeyword[] = "*CustomizeFlag:";
constexpr char kCustomizedDefaultKeyword[] = "*CustomizedDefault:";
constexpr char kGpdMapKeyword[] = "*GPDKeywordMap:";
constexpr char kPpdMapKeyword[] = "*PPDKeywordMap:";
constexpr char kDdmMapKeyword[] = "*DdmMap:";

// Has no range check: the caller must leave four bytes after `offset`. The copy also works when
// the bytes are not aligned for a DWORD.
DWORD WordAt(std::span<const BYTE> bytes, size_t offset) {
    DWORD value = 0;
    std::memcpy(&value, bytes.data() + offset, sizeof value);
    return value;
}

bool IsOneOf(const char* text, std::initializer_list<const char*> list) {
    for (const char* item : list)
        if (std::strcmp(text, item) == 0) return true;
    return false;
}

// The first value of `keyword` below `parent` (null: the top level).
bool FirstChildValue(CDeviceDescription_PlugIn* description, const DqdNodeRef* parent,
                     const char* keyword, std::string& value) {
    // An index of 0 means no node, so it counts as a miss even when the lookup returns S_OK.
    DqdNodeRef child;
    if (description == nullptr || description->FindNthChild(parent, &child, keyword, 0) != S_OK ||
        child.index == 0)
        return false;
    const char* text = description->GetNodeValue(&child);
    if (text == nullptr) return false;
    // Assigned on success only, so a caller can preset a fallback and ignore the result, as
    // RecordFromDescription does with "DWORD".
    value = text;
    return true;
}

}  // namespace

// Collects into a local list and hands it over after the last entry has passed. If the third entry
// is bad, the two good ones before it are dropped as well.
bool ParseFeatureDataCacheRecords(CDeviceDescription_PlugIn* description,
                                  std::span<const BYTE> bytes,
                                  std::vector<LiteFeatureRecord>& records) {
    records.clear();
    // A length of 64 holds two entries, while 40 is refused as a whole. An empty value fails too,
    // so LoadCache treats it like a missing cache.
    if (description == nullptr || bytes.empty() || bytes.size() % kCacheEntrySize != 0)
        return false;
    std::vector<LiteFeatureRecord> parsed;
    for (size_t at = 0; at < bytes.size(); at += kCacheEntrySize) {
        const auto entry = bytes.subspan(at, kCacheEntrySize);
        LiteFeatureRecord r;
        r.node.index = WordAt(entry, 0);
        // Multiplied in 64 bits because the factors come from stored data: 0x10000 times 0x10000
        // would wrap to 0 in a DWORD and pass the limit below.
        const uint64_t size = uint64_t(WordAt(entry, 16)) * WordAt(entry, 20);
        const uint64_t offset = WordAt(entry, 24);
        if (size > kMaxDataTypeSize || offset + size > kMaxDataTypeSize) return false;
        // The entry must name a feature of this description, not any record.
        const char* name = description->GetValueByIndex(r.node.index);
        // Goes from index to name and back to index. The result must be the same node, so an
        // option whose text happens to equal a feature name is refused.
        DqdNodeRef feature;
        if (name == nullptr || r.node.index == 0 ||
            description->FindChild(nullptr, &feature, kFeatureKeyword, name) != S_OK ||
            feature.index != r.node.index)
            return false;
        r.name = name;
        r.size = static_cast<DWORD>(size);
        r.offset = static_cast<DWORD>(offset);
        // The order text is optional: without it the string stays empty and the entry is still
        // accepted.
        FirstChildValue(description, &r.node, "*DMOrder:", r.dmOrder);
        parsed.push_back(std::move(r));
    }
    records = std::move(parsed);
    return true;
}

// Keeps bare pointers and a span, so what they refer to must outlive the object or, for the two
// DEVMODE parts, be replaced through the setters.
CDMLiteAccess::CDMLiteAccess(HANDLE printer, CDeviceDescription_PlugIn* description,
                             DEVMODEW* publicDevmode, std::span<BYTE> privateBlock,
                             IPrintCoreHelper* coreHelper)
    : description_(description),
      printer_(printer),
      publicDevmode_(publicDevmode),
      privateBlock_(privateBlock),
      coreHelper_(coreHelper) {}

CDMLiteAccess::~CDMLiteAccess() = default;

// ---- description lookups ------------------------------------------------------------

bool CDMLiteAccess::FindFeature(const char* feature, DqdNodeRef& node) {
    // Cleared first so that a reused node carries no index from an earlier search. A true result
    // also proves that description_ is not null, which MapToCore and others rely on when they use
    // it directly afterwards.
    node = {};
    return description_ != nullptr && feature != nullptr &&
           description_->FindChild(nullptr, &node, kFeatureKeyword, feature) == S_OK &&
           node.index != 0;
}

bool CDMLiteAccess::ChildValue(const DqdNodeRef* parent, const char* keyword, std::string& value) {
    return FirstChildValue(description_, parent, keyword, value);
}

// The match is exact, and the first one wins if several caches added the same name. The pointer
// goes into the list and is valid until LoadFeatureLists rebuilds it.
const LiteFeatureRecord* CDMLiteAccess::FindRecord(const std::vector<LiteFeatureRecord>& list,
                                                   const char* feature) const {
    if (feature == nullptr) return nullptr;
    for (const LiteFeatureRecord& r : list)
        if (r.name == feature) return &r;
    return nullptr;
}

// The keyword that links plug-in names to core driver names depends on which core driver runs in
// this process. Reading and writing both use it, so a name is mapped forth and back with the same
// keyword.
const char* CDMLiteAccess::KeywordMapName() const {
    return GetProcessCoreKind() == kCoreKindUnidrv ? kGpdMapKeyword : kPpdMapKeyword;
}

// ---- feature lists --------------------------------------------------------------------

bool CDMLiteAccess::LoadCache(const char16_t* name, std::vector<LiteFeatureRecord>& list) {
    // Requires a description. Records are appended, not assigned, because up to three caches share
    // printerDataKept_; a value that fails to parse adds nothing.
    DWORD size = 0;
    auto bytes = GetFeatureDataCacheValue(printer_, name, &size,
                                          FeatureDataCacheIdFor(description_->GetSignature()));
    std::vector<LiteFeatureRecord> records;
    if (!bytes || !ParseFeatureDataCacheRecords(description_, {bytes.get(), size}, records))
        return false;
    list.insert(list.end(), records.begin(), records.end());
    return true;
}

// Leaves the offset at 0. That suffices because its records go to the printer-data and public
// lists, which are not read through the private block.
bool CDMLiteAccess::RecordFromDescription(const DqdNodeRef& node, LiteFeatureRecord& record) {
    const char* name = description_->GetNodeValue(&node);
    if (name == nullptr) return false;
    record = {};
    record.name = name;
    record.node = node;
    // Stands when the feature has no "*DataType:"; otherwise ChildValue overwrites it.
    std::string type = "DWORD";
    ChildValue(&node, "*DataType:", type);
    record.size = GetDataTypeSize(type.c_str());
    ChildValue(&node, "*DMOrder:", record.dmOrder);
    return true;
}

bool CDMLiteAccess::LoadDevmodeLayout() {
    // The DEVMODE store's own layout (its current cache, else the description,
    // by the store's rules): the private block has one layout, whoever reads it.
    CPreservation_Devmode store;
    if (!store.Initialize(description_, printer_, "OEMDM_MUST", nullptr, nullptr, false))
        return false;
    for (const StoredFeatureRecord& stored : store.Records()) {
        LiteFeatureRecord r;
        const char* name = description_->GetValueByIndex(stored.feature);
        // The node is looked up again by name. A record skipped here does not move the others,
        // since each offset comes from the store and is not counted up.
        if (name == nullptr || !FindFeature(name, r.node)) continue;
        r.name = name;
        r.size = stored.ByteSize();
        r.offset = stored.offset;
        ChildValue(&r.node, "*DMOrder:", r.dmOrder);
        devmodeKept_.push_back(std::move(r));
    }
    return true;
}

// Rebuilds all three lists, so records from an earlier call are gone afterwards. Without a
// description it still returns true, with empty lists.
bool CDMLiteAccess::LoadFeatureLists(bool includeUserLists) {
    devmodeKept_.clear();
    printerDataKept_.clear();
    publicKept_.clear();
    if (description_ == nullptr) return true;

    // If this fails, devmodeKept_ stays empty and the other lists are still loaded.
    LoadDevmodeLayout();
    // The DEVMODE cache is parsed just to learn whether the set of caches is complete. Its records
    // are dropped because LoadDevmodeLayout has already supplied that list.
    std::vector<LiteFeatureRecord> unused;
    bool cached = LoadCache(u"FeatureDataCache_Devmode", unused);
    cached = LoadCache(u"FeatureDataCache_PrinterData", printerDataKept_) && cached;
    if (includeUserLists) {
        cached = LoadCache(u"FeatureDataCache_UserDeviceOptions", printerDataKept_) && cached;
        cached = LoadCache(u"FeatureDataCache_UserDeviceCommunication", printerDataKept_) && cached;
    }
    // Half a set of caches would mix two layouts: the description decides.
    if (!cached) printerDataKept_.clear();

    std::vector<DqdNodeRef> features;
    description_->FindAllByKeyword(nullptr, features, kFeatureKeyword);
    for (const DqdNodeRef& node : features) {
        std::string dataType;
        // Features without this keyword enter no list; GetOption looks for them in the public
        // DEVMODE and then through the helper.
        if (!ChildValue(&node, "*OEMDataType:", dataType)) continue;
        std::vector<LiteFeatureRecord>* list = nullptr;
        // Public features come from the description whether or not the caches were good. A
        // PRINTERDATA feature is added here only after a cache failed, as it would otherwise be
        // listed twice. Features of other types keep a null list and are skipped.
        if (dataType == "PUBDM")
            list = &publicKept_;
        else if (!cached && (dataType == "PRINTERDATA" ||
                             (includeUserLists && dataType == "EXTERNAL_PRINTERDATA")))
            list = &printerDataKept_;
        LiteFeatureRecord record;
        if (list != nullptr && RecordFromDescription(node, record)) list->push_back(record);
    }
    return true;
}

// ---- the private block -------------------------------------------------------------

bool CDMLiteAccess::ReadPrivateValue(const LiteFeatureRecord& record, DWORD& value) const {
    // Stays 0 for sizes other than 1, 2 and 4. A 16-byte string inside the block therefore reads
    // as 0 with a true result.
    value = 0;
    // Summed in 64 bits, since an offset of 0xFFFFFFF0 plus 32 would wrap to 16 in a DWORD. With
    // offset 4 and size 2 the value lies in bytes 36 and 37, so the block must have at least 38
    // bytes.
    const uint64_t start = uint64_t(kPrivateDataOffset) + record.offset;
    if (start + record.size > privateBlock_.size()) return false;
    switch (record.size) {
        case 1:
            value = privateBlock_[start];
            break;
        case 2: {
            // An offset may be odd, so the bytes are copied instead of being read through a WORD
            // pointer.
            WORD w = 0;
            std::memcpy(&w, privateBlock_.data() + start, sizeof w);
            value = w;
            break;
        }
        case 4:
            std::memcpy(&value, privateBlock_.data() + start, sizeof value);
            break;
        default:
            break;  // values of other sizes are not numbers of this access
    }
    return true;
}

bool CDMLiteAccess::WritePrivateValue(const LiteFeatureRecord& record, DWORD value) {
    // The range rule must stay the same as in ReadPrivateValue, so that a record that can be
    // written can also be read.
    const uint64_t start = uint64_t(kPrivateDataOffset) + record.offset;
    if (start + record.size > privateBlock_.size()) return false;
    // Copies the low bytes of the little-endian value: 300 (0x012C) in a one-byte record is stored
    // as 0x2C, which is 44. Records of other sizes leave the block unchanged.
    if (record.size == 1 || record.size == 2 || record.size == 4)
        std::memcpy(privateBlock_.data() + start, &value, record.size);
    return true;
}

DWORD CDMLiteAccess::FullDevmodeSize() const {
    if (publicDevmode_ == nullptr) return 0;
    // Both fields are WORDs and their sum can exceed 65535: 220 plus 65500 gives 65720.
    return DWORD(publicDevmode_->dmSize) + publicDevmode_->dmDriverExtra;
}

// ---- customization --------------------------------------------------------------------

HRESULT CDMLiteAccess::CustomizeSource::GetFeatureAttributeValues(const char* feature,
                                                                  const char* keyword,
                                                                  std::list<std::string>& values) {
    // The customized default of a customized driver stands under its own keyword.
    if (keyword != nullptr && std::strcmp(keyword, kDefaultOptionKeyword) == 0)
        return owner_.GetFeatureAttributeValue(feature, keyword, values);
    return owner_.GetFeatureAttributeValues(feature, keyword, values);
}

HRESULT CDMLiteAccess::CustomizeSource::GetGlobalAttributeString(const char* keyword,
                                                                 std::string& text) {
    return owner_.GetGlobalAttributeString(keyword, text);
}

bool CDMLiteAccess::GetCustomizedValue(const char* feature, std::string& value) {
    // On a driver that is not customized no lock is looked up at all, and callers go on to the
    // stored value.
    if (!IsCustomizedDriver()) return false;
    CCustomizeInfo info(nullptr, &customizeSource_);
    // Both parts are needed: a locked feature without a customized default gives false, so reading
    // continues with the other sources.
    return info.IsLocked(feature) && info.GetCustomizedDefault(feature, value);
}

// Setting a locked feature to the value it is locked to is allowed; a different value is refused.
// Without a customized value each option passes.
bool CDMLiteAccess::PassesCustomizeCheck(const char* feature, const char* option) {
    std::string locked;
    if (!GetCustomizedValue(feature, locked)) return true;
    // SetOptionInt passes the number as text. If the locked tray is "Lower" with "*DdmMap: 5", the
    // comparison must be against "5". When no number can be read from the map, the option name
    // itself is compared.
    if (std::strcmp(feature, "InputBin") == 0) {
        // Trays are set by their data-map number.
        std::list<std::string> map;
        DWORD number = 0;
        if (GetOptionAttributeValues(feature, locked.c_str(), kDdmMapKeyword, map) == S_OK &&
            !map.empty() && ParseUnsignedNumber(map.front().c_str(), &number))
            locked = std::to_string(number);
    }
    return locked == option;
}

// The answer is kept only once the check reports that it could decide. Until then each call asks
// again and returns the provisional answer.
bool CDMLiteAccess::IsCustomizedDriver() {
    if (customizedKnown_ == 0) {
        CDriverCustomizeInfo driver(nullptr, &customizeSource_, printer_);
        bool detected = false;
        customized_ = driver.IsCustomizedDriver(&detected) ? 1 : 0;
        customizedKnown_ = detected ? 1 : 0;
    }
    return customized_ != 0;
}

// ---- reading -------------------------------------------------------------------------

bool CDMLiteAccess::MapToCore(const char* feature, const char* option, std::string& coreFeature,
                              std::string& coreOption) {
    // Turns plug-in names into core driver names. If the option has no mapping the result is false
    // although coreFeature is already filled, so callers must go by the result.
    DqdNodeRef node;
    if (!FindFeature(feature, node) || !ChildValue(&node, KeywordMapName(), coreFeature))
        return false;
    if (option == nullptr) return true;
    DqdNodeRef optionNode;
    return description_->FindChild(&node, &optionNode, kOptionKeyword, option) == S_OK &&
           optionNode.index != 0 && ChildValue(&optionNode, KeywordMapName(), coreOption);
}

HRESULT CDMLiteAccess::GetOption(const char* feature, std::string& option) {
    if (feature == nullptr) return E_INVALIDARG;
    try {
        // A locked default hides whatever the DEVMODE or printer data holds.
        if (GetCustomizedValue(feature, option)) return S_OK;

        // A feature found in this list is decided here: a block that is too short, or a number no
        // option has, ends in E_FAIL and no later source is tried.
        if (const LiteFeatureRecord* r = FindRecord(devmodeKept_, feature)) {
            DWORD value = 0;
            if (!ReadPrivateValue(*r, value)) return E_FAIL;
            std::vector<DqdNodeRef> options;
            description_->FindAllByKeyword(&r->node, options, kOptionKeyword);
            // With options Light (0) and Dark (7), a stored 7 gives "Dark" and a stored 3 matches
            // nothing. Options whose "*Value:" is missing or not a decimal number are passed over.
            for (DqdNodeRef& o : options) {
                std::string text;
                DWORD number = 0;
                if (ChildValue(&o, "*Value:", text) &&
                    ParseUnsignedDecimal(text.c_str(), &number) && number == value) {
                    const char* name = description_->GetNodeValue(&o);
                    if (name == nullptr) return E_FAIL;
                    option = name;
                    return S_OK;
                }
            }
            return E_FAIL;
        }

        // Printer data holds the option name itself, under the feature's name, so no number has to
        // be matched. If nothing is stored, the description's default is the answer.
        if (const LiteFeatureRecord* r = FindRecord(printerDataKept_, feature)) {
            std::u16string stored;
            if (GetPrinterDataString(printer_, u"DriverSettings", Utf8ToWide(r->name), stored)) {
                option = WideToUtf8(stored);
                return S_OK;
            }
            return ChildValue(&r->node, kDefaultOptionKeyword, option) ? S_OK : E_FAIL;
        }

        // Unlike the two lists above, a miss here is not final, and the helper is asked next.
        if (publicDevmode_ != nullptr) {
            CDeviceModel_public model(publicDevmode_);
            PCSTR answer = nullptr;
            if (model.GetOption(feature, &answer) == S_OK && answer != nullptr) {
                option = answer;
                return S_OK;
            }
        }

        std::string coreFeature;
        std::string unused;
        if (coreHelper_ == nullptr || !MapToCore(feature, nullptr, coreFeature, unused))
            return E_FAIL;
        PCSTR coreOption = nullptr;
        if (coreHelper_->GetOption(publicDevmode_, FullDevmodeSize(), coreFeature.c_str(),
                                   &coreOption) != S_OK ||
            coreOption == nullptr)
            return E_FAIL;
        DqdNodeRef node;
        // The result needs no check, because MapToCore has just found the same feature.
        FindFeature(feature, node);
        std::vector<DqdNodeRef> options;
        description_->FindAllByKeyword(&node, options, kOptionKeyword);
        // The helper answers with the core driver's name, so the options are searched for the one
        // mapped to it. If two options map to the same core name, the first is returned.
        for (DqdNodeRef& o : options) {
            std::string mapped;
            if (ChildValue(&o, KeywordMapName(), mapped) && mapped == coreOption) {
                const char* name = description_->GetNodeValue(&o);
                if (name == nullptr) return E_FAIL;
                option = name;
                return S_OK;
            }
        }
        return E_FAIL;
    } catch (const std::exception&) {
        return E_FAIL;
    } catch (...) {
        return E_FAIL;  // a fault inside the core driver's helper
    }
}

// Looks at the customized default and the public DEVMODE only; unlike GetOption it uses neither
// the lists nor the helper.
HRESULT CDMLiteAccess::GetOptionInt(const char* feature, LONG* value) {
    if (feature == nullptr || value == nullptr) return E_INVALIDARG;
    try {
        std::string text;
        if (!GetCustomizedValue(feature, text)) {
            if (publicDevmode_ == nullptr) return E_FAIL;
            CDeviceModel_public model(publicDevmode_);
            PCSTR answer = nullptr;
            if (model.GetOption(feature, &answer) != S_OK || answer == nullptr) return E_FAIL;
            text = answer;
        }
        LONG number = 0;
        // The option text must itself be a number. If it does not parse, the caller's value stays
        // as it was.
        if (!ParseSignedDecimal(text.c_str(), &number)) return E_FAIL;
        *value = number;
        return S_OK;
    } catch (const std::exception&) {
        return E_FAIL;
    }
}

// ---- changing --------------------------------------------------------------------------

HRESULT CDMLiteAccess::SetOption(const char* feature, const char* option) {
    if (feature == nullptr || option == nullptr) return E_INVALIDARG;
    try {
        // SUCCEEDED(1) is true, so a caller that must tell a refusal from a write has to compare
        // with 1.
        if (!PassesCustomizeCheck(feature, option)) return 1;
        const PRINT_FEATURE_OPTION pair{feature, option};
        if (publicDevmode_ != nullptr) {
            CDeviceModel_public model(publicDevmode_);
            DWORD result = 0;
            const HRESULT hr = model.SetOption(&pair, &result);
            if (SUCCEEDED(hr)) return hr;
        }
        std::string coreFeature;
        std::string coreOption;
        if (coreHelper_ == nullptr || !MapToCore(feature, option, coreFeature, coreOption))
            return E_FAIL;
        // Points into the two local strings, which must live until SetOptions returns.
        const PRINT_FEATURE_OPTION corePair{coreFeature.c_str(), coreOption.c_str()};
        DWORD written = 0;
        DWORD result = 0;
        return coreHelper_->SetOptions(publicDevmode_, FullDevmodeSize(), FALSE, &corePair, 1,
                                       &written, &result);
    } catch (const std::exception&) {
        return E_FAIL;
    } catch (...) {
        return E_FAIL;  // a fault inside the core driver's helper
    }
}

HRESULT CDMLiteAccess::SetOptionInt(const char* feature, LONG value) {
    if (feature == nullptr) return E_INVALIDARG;
    const std::string text = std::to_string(value);
    try {
        if (!PassesCustomizeCheck(feature, text.c_str())) return 1;
    } catch (const std::exception&) {
        return E_FAIL;
    }
    // Tried before the private block. A refusal (1) counts as success here and returns at once, so
    // it cannot reach the write below.
    const HRESULT hr = SetOption(feature, text.c_str());
    if (SUCCEEDED(hr)) return hr;
    // The number is stored without checking that an option has it; GetOption can later name it
    // only if some "*Value:" matches. A value of -1 becomes 0xFFFFFFFF in a four-byte record.
    if (const LiteFeatureRecord* r = FindRecord(devmodeKept_, feature))
        return WritePrivateValue(*r, static_cast<DWORD>(value)) ? S_OK : E_FAIL;
    return hr;
}

// ---- option lists and attributes ------------------------------------------------------

HRESULT CDMLiteAccess::GetOptionNames(const char* feature, std::list<std::string>& names) {
    if (feature == nullptr) return E_INVALIDARG;
    try {
        // The plug-in's paper feature may have another name, so it is found by its GPD mapping,
        // whichever core driver runs. If no feature maps to "PaperSize" the call fails without
        // trying the lists.
        if (description_ != nullptr && std::strcmp(feature, "PaperSize") == 0) {
            std::vector<DqdNodeRef> features;
            description_->FindAllByKeyword(nullptr, features, kFeatureKeyword);
            for (const DqdNodeRef& node : features) {
                std::string map;
                if (ChildValue(&node, kGpdMapKeyword, map) && map == "PaperSize")
                    return description_->GetValuesByKeyword(&node, names, kOptionKeyword, false);
            }
            return E_FAIL;
        }
        // A record found here implies a description, since the lists are filled only when there is
        // one.
        for (const auto* list : {&devmodeKept_, &printerDataKept_, &publicKept_}) {
            if (const LiteFeatureRecord* r = FindRecord(*list, feature))
                return description_->GetValuesByKeyword(&r->node, names, kOptionKeyword, false);
        }
        CDeviceModel_public model(publicDevmode_);
        const PCSTR* options = nullptr;
        DWORD count = 0;
        const HRESULT hr = model.EnumOptions(feature, &options, &count);
        if (FAILED(hr)) return hr;
        // Names are added behind what the caller's list already holds.
        for (DWORD i = 0; i < count && options != nullptr; ++i) names.emplace_back(options[i]);
        return hr;
    } catch (const std::exception&) {
        return E_FAIL;
    }
}

// Accepts any non-empty keyword, whereas GetFeatureAttributeValues has a fixed set. On a
// customized driver a request for the default tries "*CustomizedDefault:" first and falls back to
// the plain one.
HRESULT CDMLiteAccess::GetFeatureAttributeValue(const char* feature, const char* keyword,
                                                std::list<std::string>& values) {
    if (keyword == nullptr || *keyword == '\0') return E_INVALIDARG;
    if (std::strcmp(keyword, kDefaultOptionKeyword) == 0 && IsCustomizedDriver() &&
        GetFeatureAttributeValues(feature, kCustomizedDefaultKeyword, values) == S_OK)
        return S_OK;
    DqdNodeRef node;
    std::string value;
    if (!FindFeature(feature, node) || !ChildValue(&node, keyword, value)) return E_FAIL;
    values.push_back(value);
    return S_OK;
}

HRESULT CDMLiteAccess::GetOptionAttributeValues(const char* feature, const char* option,
                                                const char* keyword,
                                                std::list<std::string>& values) {
    if (keyword == nullptr || *keyword == '\0') return E_INVALIDARG;
    // Other keywords fail even if the option has them. The data-map keyword must stay in the set
    // because PassesCustomizeCheck asks for it to compare trays.
    if (!IsOneOf(keyword, {kGpdMapKeyword, kDdmMapKeyword, kPpdMapKeyword})) return E_FAIL;
    DqdNodeRef node;
    DqdNodeRef optionNode;
    std::string value;
    if (option == nullptr || !FindFeature(feature, node) ||
        description_->FindChild(&node, &optionNode, kOptionKeyword, option) != S_OK ||
        optionNode.index == 0 || !ChildValue(&optionNode, keyword, value))
        return E_FAIL;
    values.push_back(value);
    return S_OK;
}

HRESULT CDMLiteAccess::GetGlobalAttributeString(const char* keyword, std::string& text) {
    if (keyword == nullptr || *keyword == '\0') return E_INVALIDARG;
    // A null parent makes this a search at the top level of the description, outside the features.
    return ChildValue(nullptr, keyword, text) ? S_OK : E_FAIL;
}

DEVMODEW* CDMLiteAccess::GetPublicDevmode() {
    return publicDevmode_;
}

HRESULT CDMLiteAccess::GetFeatureAttributeValues(const char* feature, const char* keyword,
                                                 std::list<std::string>& values) {
    if (keyword == nullptr || *keyword == '\0') return E_INVALIDARG;
    if (!IsOneOf(keyword, {kDefaultOptionKeyword, kCustomizeFlagKeyword, kGpdMapKeyword,
                           kPpdMapKeyword, kCustomizedDefaultKeyword}))
        return E_FAIL;
    const bool flag = std::strcmp(keyword, kCustomizeFlagKeyword) == 0;
    // Answered before the feature is looked up, so even an unknown feature name gets "None" with
    // S_OK.
    if (flag && !IsCustomizedDriver()) {
        values.emplace_back("None");
        return S_OK;
    }
    DqdNodeRef node;
    std::string value;
    const bool known = FindFeature(feature, node);
    if (known && ChildValue(&node, keyword, value)) {
        values.push_back(value);
        return S_OK;
    }
    // A feature without "*DefaultOption:" defaults to its first option: with Normal listed before
    // Fine, the answer is "Normal".
    if (known && std::strcmp(keyword, kDefaultOptionKeyword) == 0 &&
        ChildValue(&node, kOptionKeyword, value)) {
        values.push_back(value);
        return S_OK;
    }
    // Reached on a customized driver when the feature is unknown or has no flag of its own; the
    // caller gets "None" instead of an error.
    if (flag) {
        values.emplace_back("None");
        return S_OK;
    }
    return E_FAIL;
}

}  // namespace Qzpf
