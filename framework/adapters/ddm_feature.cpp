/*
 * Builds a table from function IDs to the features that declare them, and converts between option
 * names and numeric codes. The table is filled on first use: lookups go through Find or
 * GetFunctionIds, both of which call LoadMappings, and once it has an entry it is not rebuilt.
 * Option codes and number limits are not stored but asked of the owner on each call. The owner is
 * only borrowed, so it must outlive the object.
 */
#include "framework/adapters/ddm_feature.h"

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "framework/description/description_plugin.h"
#include "framework/util/number_parse.h"
#include "framework/util/settings_queries.h"

namespace Qzpf {

namespace {

// The feature-level value of `keyword` (an option's is never taken: options
// are entries below the feature, not its children).
const char* FeatureKeyword(CDeviceDescription_PlugIn* description, const DqdNodeRef& feature,
                           const char* keyword) {
    const char* text = nullptr;
    DWORD length = 0;
    // Only S_OK counts as found; any other result, even a success code, reads as a missing
    // keyword.
    if (description->GetChildValue(&feature, &text, &length, keyword, 0) != S_OK) return nullptr;
    return text;
}

// A missing keyword means a pick-one feature, but an unknown name is refused and leaves the kind
// unset. The comparison is exact, so "pickone" is not "PickOne".
bool ReadInputKind(const char* text, DWORD* kind) {
    if (text == nullptr) {
        *kind = kDdmInputPickOne;
        return true;
    }
    static constexpr std::pair<std::string_view, DWORD> kKinds[] = {
        {"PickOne", kDdmInputPickOne},
        {"Integer", kDdmInputInteger},
        {"Text", kDdmInputText},
        {"Logfont", kDdmInputLogfont},
    };
    for (const auto& [name, value] : kKinds) {
        if (name == text) {
            *kind = value;
            return true;
        }
    }
    return false;
}

// A decimal number as the description writes "*MinValue:" and the like;
// false for text that is none or does not fit 32 bits.
bool ParseDecimal(const std::string& text, LONG* value) {
    if (text.empty()) return false;
    // strtoll sets errno on overflow but does not clear it on success, so an old error would
    // otherwise reject a good number.
    errno = 0;
    char* end = nullptr;
    const long long parsed = std::strtoll(text.c_str(), &end, 10);
    // An end pointer still at the start means no digits were read. errno catches what overflows 64
    // bits, and the range check catches the rest, such as 2147483648.
    if (end == text.c_str() || errno != 0 || parsed < INT32_MIN || parsed > INT32_MAX) return false;
    *value = static_cast<LONG>(parsed);
    return true;
}

}  // namespace

CDdmFeature::CDdmFeature(IDeviceModelMgr* owner) : owner_(owner) {
    // Without an owner or a readable option the kind is empty, and LoadMappings then refuses no ID
    // on its account.
    if (owner_ == nullptr || owner_->GetOption("PDLKind", pdlKind_) != S_OK) pdlKind_.clear();
}

CDdmFeature::~CDdmFeature() = default;

// An empty table doubles as the "not loaded" mark. A description without mappings is therefore
// scanned again on each lookup, while a filled table does not follow a later change of
// description.
void CDdmFeature::LoadMappings() {
    if (!mappings_.empty() || owner_ == nullptr) return;
    CDeviceDescription_PlugIn* description = owner_->GetPlugInDescription();
    if (description == nullptr) return;
    std::vector<DqdNodeRef> features;
    if (FAILED(description->FindAllByKeyword(nullptr, features, "*Feature:"))) return;
    for (const DqdNodeRef& node : features) {
        const char* name = description->GetNodeValue(&node);
        if (name == nullptr || *name == '\0') continue;
        const char* idText = FeatureKeyword(description, node, "*DdmMap:");
        if (idText == nullptr) continue;
        // IDs are 16-bit and 0 is never registered: anything else names no ID.
        const LONG parsed = ParseIntAutoBase(idText);
        // The range is checked before the cast, because narrowing 0x12012 to 16 bits would turn it
        // into 0x2012, an ID that another feature may hold.
        if (parsed <= 0 || parsed > 0xFFFF) continue;
        const WORD id = static_cast<WORD>(parsed);
        if (pdlKind_ == "PS" && id == kDdmIdRefusedForPS) continue;
        DdmMapping mapping;
        mapping.feature = name;
        // An unknown input type drops the whole feature, whereas a missing data type keeps the
        // default size of 4.
        if (!ReadInputKind(FeatureKeyword(description, node, "*InputType:"), &mapping.inputKind))
            continue;
        if (const char* type = FeatureKeyword(description, node, "*DataType:")) {
            // An unknown type or an unusable count gives 0: no value to exchange.
            mapping.valueSize = GetDataTypeSize(type);
            if (mapping.valueSize == 0) continue;
        }
        mappings_.emplace(id, std::move(mapping));  // the first feature keeps an ID
    }
}

// The pointer stays valid for the object's life: entries are not removed, and a std::map does not
// move them. With a null owner the table stays empty, so callers that return on null never reach
// owner_.
const DdmMapping* CDdmFeature::Find(WORD id) {
    LoadMappings();
    auto it = mappings_.find(id);
    return it == mappings_.end() ? nullptr : &it->second;
}

void CDdmFeature::GetFunctionIds(std::vector<WORD>& ids, DWORD kindFilter) {
    LoadMappings();
    for (const auto& [id, mapping] : mappings_)
        if (kindFilter == kDdmInputAll || mapping.inputKind == kindFilter) ids.push_back(id);
}

bool CDdmFeature::GetMapping(WORD id, std::string& feature, DWORD* inputKind, DWORD* valueSize) {
    const DdmMapping* mapping = Find(id);
    if (mapping == nullptr) return false;
    feature = mapping->feature;
    if (inputKind != nullptr) *inputKind = mapping->inputKind;
    if (valueSize != nullptr) *valueSize = mapping->valueSize;
    return true;
}

// Call only with a feature taken from a mapping, since owner_ is used unchecked. Just the first
// attribute value counts, and a failure leaves the code untouched.
bool CDdmFeature::GetOptionCode(const std::string& feature, const std::string& option, LONG* code) {
    std::vector<std::string> values;
    const char* keyword = feature == "PaperSize" ? "FormID" : "*DdmMap:";
    if (owner_->GetOptionAttributeValues(feature, option, keyword, values) != S_OK ||
        values.empty())
        return false;
    *code = ParseIntAutoBase(values[0].c_str());
    return true;
}

bool CDdmFeature::OptionForValue(WORD id, LONG value, std::string& option) {
    const DdmMapping* mapping = Find(id);
    if (mapping == nullptr) return false;
    std::vector<std::string> options;
    if (owner_->GetOptionNames(mapping->feature, options, 0) != S_OK) return false;
    for (const std::string& candidate : options) {
        LONG code = 0;
        // An option without a code is skipped, so it cannot pass for code 0. With codes 1, none
        // and 2, the value 2 gives the third option.
        if (GetOptionCode(mapping->feature, candidate, &code) && code == value) {
            option = candidate;
            return true;
        }
    }
    return false;
}

bool CDdmFeature::ValueForOption(WORD id, const std::string& option, LONG* value) {
    const DdmMapping* mapping = Find(id);
    if (mapping == nullptr || mapping->inputKind != kDdmInputPickOne || value == nullptr)
        return false;
    return GetOptionCode(mapping->feature, option, value);
}

bool CDdmFeature::EnumValues(WORD id, std::vector<LONG>& values) {
    values.clear();
    const DdmMapping* mapping = Find(id);
    if (mapping == nullptr) return false;
    if (mapping->inputKind == kDdmInputPickOne) {
        std::vector<std::string> options;
        // True here means that the ID is a choice, not that values were found; the list may be
        // empty.
        if (owner_->GetOptionNames(mapping->feature, options, 0) != S_OK) return true;
        for (const std::string& option : options) {
            LONG code = 0;
            if (GetOptionCode(mapping->feature, option, &code)) values.push_back(code);
        }
        return true;
    }
    if (mapping->inputKind == kDdmInputInteger) {
        std::vector<std::string> low, high;
        LONG min = 0, max = 0;
        // The result is the two limits, not the numbers between them: 1 and 999 give {1, 999}.
        // Both are parsed before either is added, so a failure leaves the list empty.
        if (owner_->GetFeatureAttributeValues(mapping->feature, "*MinValue:", low) != S_OK ||
            owner_->GetFeatureAttributeValues(mapping->feature, "*MaxValue:", high) != S_OK ||
            low.empty() || high.empty() || !ParseDecimal(low[0], &min) ||
            !ParseDecimal(high[0], &max))
            return false;
        values.push_back(min);
        values.push_back(max);
        return true;
    }
    return false;
}

}  // namespace Qzpf
