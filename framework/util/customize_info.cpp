/*
 * Works out whether a driver package is customized and whether a feature may change without
 * disturbing a locked setting. Feature questions go through one lookup, which asks the device
 * model manager or else the light access, take the first value and turn a flag text into state
 * bits. The driver kind comes from global keywords or, with neither source, from printer data, and
 * is kept after the first success. The final check joins both: driver kind first, then the feature
 * itself, then its conflicts, then the features a solution would move.
 */
#include "framework/util/customize_info.h"

#include "framework/util/printer_data.h"

namespace Qzpf {
namespace {

constexpr char kCustomizeFlagKeyword[] = "*CustomizeFlag:";
constexpr char kDefaultOptionAttribute[] = "DefaultOption";
constexpr char kProductIdKeyword[] = "*PDCTID:";
constexpr char kCustomizedDriverKeyword[] = "*CustomizedDriver:";
// Detect reads and StoreCustomizedKind writes under this one name, which is how a stored kind
// reaches an object without a description source.
constexpr char16_t kCustomizedDriverValue[] = u"CustomizedDriver";

// Action codes of a constraint check (NOTALLOW, DIMOUT, HIDE) under which
// the conflicting settings stand in the way of the change.
bool ConflictBlocks(LONG code) {
    // With another code, such as 2, the caller does not look at the conflict list.
    return code == 6 || code == 9 || code == 10;
}

}  // namespace

void CCustomizeState::SetFromText(const std::string& text) {
    // "None" assigns while the other texts OR their bits in, so order matters: "NotChange" then
    // "None" gives 1, but "None" then "DefaultOption" gives 1 | 2 = 3.
    if (text == "None")
        bits_ = kFlagNone;
    else if (text == "DefaultOption")
        bits_ |= kCustomizedDefault;
    else if (text == "NotChange")
        bits_ |= kCustomizedDefault | kLocked;
}

HRESULT CCustomizeInfo::GetFeatureAttribute(const char* feature, const char* attribute,
                                            std::vector<std::string>& values) {
    // Must come first: building a std::string from a null attribute below is undefined.
    if (!feature || !attribute) return E_INVALIDARG;
    // The manager's answer is final; its failure does not fall back to the light access.
    if (modelMgr_) return modelMgr_->GetFeatureAttributeValues(feature, attribute, values);
    if (!liteAccess_) return E_FAIL;
    // The light access knows description keywords only.
    const std::string keyword =
        std::string(attribute) == kDefaultOptionAttribute ? "*DefaultOption:" : attribute;
    std::list<std::string> list;
    const HRESULT hr = liteAccess_->GetFeatureAttributeValues(feature, keyword.c_str(), list);
    // Appends, so values the caller already holds stay in front.
    values.insert(values.end(), list.begin(), list.end());
    return hr;
}

bool CCustomizeInfo::ReadFirstValue(const char* feature, const char* attribute, std::string& text) {
    std::vector<std::string> values;
    // A lookup can succeed with no values, and front() on an empty vector is undefined. On failure
    // text keeps its old content.
    if (FAILED(GetFeatureAttribute(feature, attribute, values)) || values.empty()) return false;
    text = values.front();
    return true;
}

bool CCustomizeInfo::ReadCustomizeFlagText(const char* feature, std::string& text) {
    return ReadFirstValue(feature, kCustomizeFlagKeyword, text);
}

bool CCustomizeInfo::GetCustomizedDefault(const char* feature, std::string& text) {
    return ReadFirstValue(feature, kDefaultOptionAttribute, text);
}

bool CCustomizeInfo::ReadCustomizeFlag(const char* feature, CCustomizeState& state) {
    std::string text;
    if (!ReadCustomizeFlagText(feature, text)) return false;
    // Bits add to what the state already holds, so the callers below pass a fresh one.
    state.SetFromText(text);
    return true;
}

bool CCustomizeInfo::IsLocked(const char* feature) {
    CCustomizeState state;
    return ReadCustomizeFlag(feature, state) && state.IsLocked();
}

bool CCustomizeInfo::HasCustomizedDefault(const char* feature) {
    CCustomizeState state;
    return ReadCustomizeFlag(feature, state) && state.HasCustomizedDefault();
}

bool CCustomizeInfo::IsLockedTo(const char* feature, const char* option) {
    if (!option || !IsLocked(feature)) return false;
    std::string customized;
    return GetCustomizedDefault(feature, customized) && customized == option;
}

bool CCustomizeInfo::IsCurrentCustomDefault(const char* feature, const char* option) {
    if (!modelMgr_ || !option) return false;
    std::string customized;
    if (!GetCustomizedDefault(feature, customized) || customized != option) return false;
    std::string current;
    return SUCCEEDED(modelMgr_->GetOption(feature, current)) && current == option;
}

bool CDriverCustomizeInfo::ReadGlobal(const char* keyword, std::string& text) {
    // Detect reuses one string for two keywords, so the first answer must not linger when the
    // second read fails.
    text.clear();
    // Needs at least one source; Detect checks that before calling.
    const HRESULT hr = modelMgr_ ? modelMgr_->GetGlobalAttributeString(keyword, text)
                                 : liteAccess_->GetGlobalAttributeString(keyword, text);
    return SUCCEEDED(hr);
}

bool CDriverCustomizeInfo::Detect() {
    DWORD kind = kNotCustomized;
    if (modelMgr_ || liteAccess_) {
        std::string text;
        // An empty product id falls through to the keyword: "" with "True" gives kind 2, while any
        // non-empty id gives 1.
        if (ReadGlobal(kProductIdKeyword, text) && !text.empty())
            kind = kCustomizedByProductId;
        else if (ReadGlobal(kCustomizedDriverKeyword, text) && text == "True")
            kind = kCustomizedByKeyword;
    } else {
        // Printer data is outside input: only the kinds this driver writes count.
        DWORD stored = 0;
        if (!GetPrinterDataDword(printer_, u"", kCustomizedDriverValue, stored)) return false;
        // A stored 3 fails here with kind_ still 0 and detected_ unset, so the next call reads
        // again.
        if (stored > kCustomizedByKeyword) return false;
        kind = stored;
    }
    kind_ = kind;
    detected_ = 1;
    return true;
}

bool CDriverCustomizeInfo::IsCustomizedDriver(bool* detected) {
    const bool ok = detected_ != 0 || Detect();
    if (detected) *detected = ok;
    return ok && kind_ != kNotCustomized;
}

bool CDriverCustomizeInfo::StoreCustomizedKind() {
    // Without a detected kind nothing is written, so an earlier stored value is not replaced by 0.
    if (detected_ == 0 && !Detect()) return false;
    return SetPrinterDataDword(printer_, u"", kCustomizedDriverValue, kind_);
}

bool CanChangeFeatureUnderCustomization(ICustomizeDataMgr* dataMgr, const char* feature,
                                        const char* option) {
    if (!dataMgr || !feature || !option) return false;
    ICustomizeModelMgr* modelMgr = dataMgr->GetCustomizeModelMgr();
    CDriverCustomizeInfo driver(modelMgr, nullptr, dataMgr->GetPrinterHandle());
    if (!driver.IsCustomizedDriver()) return true;

    std::string current;
    // Keeping the current option changes nothing, so it passes even when the feature is locked to
    // another one.
    if (SUCCEEDED(dataMgr->GetOption(feature, current)) && current == option) return true;

    CCustomizeInfo info(modelMgr, nullptr);
    // With a lock to A4, a change to A4 goes on to the constraint checks and one to Legal stops
    // here.
    if (info.IsLocked(feature) && !info.IsLockedTo(feature, option)) return false;

    std::vector<CustomizeFeatureOption> conflicts;
    if (ConflictBlocks(dataMgr->CheckConstraintDefault(feature, option, conflicts))) {
        // Only a conflict naming the exact locked option counts; one naming another option of that
        // feature does not.
        for (const CustomizeFeatureOption& c : conflicts)
            if (info.IsLockedTo(c.feature.c_str(), c.option.c_str())) return false;
    }

    // A solution that moves a locked feature off its customized default
    // would undo the lock.
    std::vector<CustomizeFeatureOption> changes;
    dataMgr->SolveConstraintFor(feature, option, changes);
    for (const CustomizeFeatureOption& c : changes)
        if (info.IsLocked(c.feature.c_str()) &&
            !info.IsLockedTo(c.feature.c_str(), c.option.c_str()))
            return false;
    return true;
}

}  // namespace Qzpf
