/*
 * Serves features described by the plug-in model, and lets such a feature stand in for a
 * core-driver feature when a keyword-map attribute ties the two. The constructor reads the tie and
 * the per-option ties; later option reads and writes of a tied feature go to the core model, with
 * names translated to core names on the way in and back on the way out. Binary values and
 * multi-value attributes stay with the plug-in model. Option lists are made on first request and
 * cached, so the tie has to be settled before the first list is asked for.
 */
#include <cstring>
#include <typeinfo>

#include "framework/features/attribute_text.h"
#include "framework/features/feature.h"
#include "framework/model/device_model_mgr.h"

namespace Qzpf {
namespace {

constexpr char kGpdKeywordMap[] = "*GPDKeywordMap:";
constexpr char kPpdKeywordMap[] = "*PPDKeywordMap:";
constexpr char kNeedOptionUpdate[] = "NeedOptionUpdate";
constexpr char kDisplayName[] = "DisplayName";
constexpr char kUnknownDisplayName[] = "unknown";

bool Is(PCSTR text, const char* expected) {
    return text != nullptr && std::strcmp(text, expected) == 0;
}

// The first plug-in option, in map order, that stands for `coreOption`; the
// core's name itself when none does.
PCSTR PlugInOptionOf(const std::map<std::string, std::string>& optionMap, PCSTR coreOption) {
    if (coreOption == nullptr) return coreOption;
    // Several plug-in options may map to one core option, and std::map iterates in key order: with
    // A -> Tray1 and B -> Tray1, the answer for Tray1 is A. The returned pointer belongs to the
    // map's key and is good only while that entry lives.
    for (const auto& [plugInName, coreName] : optionMap)
        if (coreName == coreOption) return plugInName.c_str();
    return coreOption;
}

// A null container counts as not Unidrv, so callers then use the PPD keyword and the PostScript
// rules.
bool OnUnidrvCore(const CDeviceModelContainer* container) {
    return container != nullptr && container->IsGpd();
}

}  // namespace

// Reads the tie once. A missing plug-in model or a failed attribute read leaves both the tie and
// the option map empty, and construction still succeeds.
CFeature_PlugIn::CFeature_PlugIn(IDeviceModelMgr* manager, CDeviceModelContainer* container,
                                 PCSTR name, const DqdNodeRef& node, bool needOptionUpdate)
    : CFeature(manager, container, name, kModelKeyPlugIn, needOptionUpdate), node_(node) {
    CDeviceModel* plugIn = Model(kModelKeyPlugIn);
    if (plugIn == nullptr) return;
    DWORD type = 0, size = 0;
    const BYTE* data = nullptr;
    if (plugIn->GetFeatureNodeAttribute(&node_, KeywordMapName(), &type, &data, &size) != S_OK)
        return;
    keywordMapFeature_ = AttributeText(type, data, size);
    // Option ties only matter under a feature tie. Without one the map stays empty and
    // MapOptionName answers false for every name.
    if (!keywordMapFeature_.empty()) BuildOptionMap(container);
}

CFeature_PlugIn::~CFeature_PlugIn() = default;

// An entry may carry both keywords: with a GPD target InputBin and a PPD target InputSlot, the
// feature ties to InputBin on the Unidrv core and to InputSlot otherwise.
PCSTR CFeature_PlugIn::KeywordMapName() const {
    return OnUnidrvCore(container_) ? kGpdKeywordMap : kPpdKeywordMap;
}

const std::string& CFeature_PlugIn::GetKeywordMapFeature() const {
    return keywordMapFeature_;
}

// Records the core name of each option that states one: an option Upper whose keyword map says
// Tray1 gives the entry Upper -> Tray1. Options without the keyword get no entry and are later
// passed on under their own names.
void CFeature_PlugIn::BuildOptionMap(CDeviceModelContainer* container) {
    CDeviceModel* plugIn = container != nullptr ? container->GetModel(kModelKeyPlugIn) : nullptr;
    if (plugIn == nullptr) return;
    const PCSTR* options = nullptr;
    DWORD count = 0;
    if (plugIn->EnumOptionsOfNode(&node_, &options, &count) != S_OK || options == nullptr) return;
    for (DWORD i = 0; i < count; ++i) {
        if (options[i] == nullptr) continue;
        DWORD type = 0, size = 0;
        const BYTE* data = nullptr;
        // A model may answer success without a value: no entry then.
        if (plugIn->GetOptionNodeAttribute(&node_, options[i], KeywordMapName(), &type, &data,
                                           &size) != S_OK ||
            data == nullptr)
            continue;
        // When the model lists an option name twice, emplace keeps the first entry.
        optionMap_.emplace(options[i], AttributeText(type, data, size));
    }
}

// On a miss *coreOption is left untouched. Callers depend on that: they preset it to the plug-in
// name, so an unmapped option goes through unchanged. On a hit the pointer refers to storage
// inside optionMap_.
bool CFeature_PlugIn::MapOptionName(PCSTR option, PCSTR* coreOption) {
    if (option == nullptr) return false;
    auto it = optionMap_.find(option);
    if (it == optionMap_.end()) return false;
    if (coreOption != nullptr) *coreOption = it->second.c_str();
    return true;
}

// ---- routing ------------------------------------------------------------------

bool CFeature_PlugIn::ReadsThroughModels() const {
    // The type must match exactly: an object of a derived class answers false, where a
    // dynamic_cast would let it through. A tied feature answers false too, because its option
    // names need translating.
    return typeid(*this) == typeid(CFeature_PlugIn) && !IsTied();
}

// A tied feature reads the core's current option under the tied name and reports it in plug-in
// terms. With Upper -> Tray1, the core's Tray1 comes back as Upper; a core option without a
// counterpart comes back under its core name.
HRESULT CFeature_PlugIn::GetOptionImpl(PCSTR* option) {
    if (!IsTied()) return CFeature::GetOptionImpl(option);
    CDeviceModel* core = Model(kModelKeyCore);
    if (core == nullptr) return E_FAIL;
    const HRESULT hr = core->GetOption(keywordMapFeature_.c_str(), option);
    // Only a plain S_OK is translated; with other result codes *option stays as the core model
    // left it.
    if (hr == S_OK && option != nullptr) *option = PlugInOptionOf(optionMap_, *option);
    return hr;
}

// Follows the same route as GetOptionImpl, with the option taken from the caller's DEVMODE.
HRESULT CFeature_PlugIn::GetOptionFromDevmodeImpl(DEVMODEW* devmode, DWORD size, PCSTR* option) {
    if (!IsTied()) return CFeature::GetOptionFromDevmodeImpl(devmode, size, option);
    CDeviceModel* core = Model(kModelKeyCore);
    if (core == nullptr) return E_FAIL;
    const HRESULT hr =
        core->GetOptionFromDevmode(devmode, size, keywordMapFeature_.c_str(), option);
    if (hr == S_OK && option != nullptr) *option = PlugInOptionOf(optionMap_, *option);
    return hr;
}

// A tied feature offers the option to the core first, under the core's names; what happens after a
// refusal depends on the core.
HRESULT CFeature_PlugIn::SetOptionImpl(PCSTR option, DWORD* result) {
    if (IsTied()) {
        PCSTR coreOption = option;
        MapOptionName(option, &coreOption);
        // The pair borrows its strings from keywordMapFeature_, optionMap_ or the caller, which
        // last through the call.
        const PRINT_FEATURE_OPTION pair{keywordMapFeature_.c_str(), coreOption};
        CDeviceModel* core = Model(kModelKeyCore);
        // A missing core model counts as a refusal: the result is E_FAIL on PostScript, while on
        // Unidrv the option still goes to the plug-in's store.
        const HRESULT hr = core != nullptr ? core->SetOption(&pair, result) : E_FAIL;
        // The PostScript core keeps what it refuses refused; the Unidrv core
        // lets the plug-in's own store take the option instead.
        if (!OnUnidrvCore(container_) || hr == S_OK) return hr;
    }
    // Passes the original plug-in name, not the mapped one, since the plug-in's store knows the
    // option by that name.
    return CFeature::SetOptionImpl(option, result);
}

HRESULT CFeature_PlugIn::SetOptionsImpl(DEVMODEW* devmode, DWORD size, BOOL resolveConflicts,
                                        const PRINT_FEATURE_OPTION* pairs, DWORD count,
                                        DWORD* pairsWritten, DWORD* result) {
    if (IsTied()) {
        // Only the first pair's option goes to the core, and the tied name replaces the feature
        // name. With no pairs the option is null, which MapOptionName leaves null.
        PCSTR coreOption = pairs != nullptr && count != 0 ? pairs[0].pszOption : nullptr;
        // One variable serves as input and output; the lookup is finished before the result is
        // written over it.
        MapOptionName(coreOption, &coreOption);
        const PRINT_FEATURE_OPTION pair{keywordMapFeature_.c_str(), coreOption};
        CDeviceModel* core = Model(kModelKeyCore);
        const HRESULT hr = core != nullptr ? core->SetOptions(devmode, size, resolveConflicts,
                                                              &pair, 1, pairsWritten, result)
                                           : E_FAIL;
        // Same rule as in SetOptionImpl: after a refusal by the Unidrv core, the base class gets
        // the caller's pairs and count unchanged.
        if (!OnUnidrvCore(container_) || hr == S_OK) return hr;
    }
    return CFeature::SetOptionsImpl(devmode, size, resolveConflicts, pairs, count, pairsWritten,
                                    result);
}

// Binary values ignore the tie: this and SetValueImpl use the feature's own name in the plug-in
// model, tied or not.
HRESULT CFeature_PlugIn::GetValueImpl(BYTE* buffer, DWORD* size) {
    CDeviceModel* plugIn = Model(kModelKeyPlugIn);
    if (plugIn == nullptr) return E_FAIL;
    return plugIn->GetOptionBinary(name_, buffer, size);
}

HRESULT CFeature_PlugIn::SetValueImpl(const BYTE* data, DWORD length) {
    CDeviceModel* plugIn = Model(kModelKeyPlugIn);
    if (plugIn == nullptr) return E_FAIL;
    return plugIn->SetOptionBinary(name_, data, length);
}

HRESULT CFeature_PlugIn::GetAttributeImpl(PCSTR keyword, DWORD* type, const BYTE** data,
                                          DWORD* size) {
    // Answered before a model is asked, so it works without a plug-in model as well.
    if (Is(keyword, kNeedOptionUpdate)) return GetNeedOptionUpdate(type, data, size);
    CDeviceModel* plugIn = Model(kModelKeyPlugIn);
    const HRESULT hr = plugIn != nullptr
                           ? plugIn->GetFeatureNodeAttribute(&node_, keyword, type, data, size)
                           : E_FAIL;
    // Only the display name of a tied feature can go on to the core. For other keywords the
    // plug-in model's result is final, failures included.
    if (!IsTied() || !Is(keyword, kDisplayName)) return hr;
    CDeviceModel* core = Model(kModelKeyCore);
    if (core == nullptr) return hr;
    // The plug-in model names a feature without a display name "unknown";
    // a tied feature takes the core feature's name instead.
    if (hr == S_OK && AttributeText(*type, *data, *size) != kUnknownDisplayName) return hr;
    return core->GetFeatureAttribute(keywordMapFeature_.c_str(), keyword, type, data, size);
}

// The plug-in model comes first and the core is the fallback for tied features. Unlike the
// feature's display name, an S_OK from the plug-in model stands whatever its text says.
HRESULT CFeature_PlugIn::GetOptionAttribute(PCSTR option, PCSTR keyword, DWORD* type,
                                            const BYTE** data, DWORD* size) {
    CDeviceModel* plugIn = Model(kModelKeyPlugIn);
    const HRESULT hr = plugIn != nullptr ? plugIn->GetOptionNodeAttribute(&node_, option, keyword,
                                                                          type, data, size)
                                         : E_FAIL;
    if (hr == S_OK || !IsTied()) return hr;
    CDeviceModel* core = Model(kModelKeyCore);
    if (core == nullptr) return hr;
    PCSTR coreOption = option;
    MapOptionName(option, &coreOption);
    return core->GetOptionAttribute(keywordMapFeature_.c_str(), coreOption, keyword, type, data,
                                    size);
}

// No fallback to the core here or in GetOptionAttributeValues: a tied feature also gets these
// values from the plug-in model alone.
HRESULT CFeature_PlugIn::GetAttributeValues(PCSTR keyword, CDDAttribute* attribute) {
    CDeviceModel* plugIn = Model(kModelKeyPlugIn);
    if (plugIn == nullptr) return E_FAIL;
    return plugIn->GetNodeKeywordAttribute(&node_, keyword, attribute);
}

HRESULT CFeature_PlugIn::GetOptionAttributeValues(PCSTR option, PCSTR keyword,
                                                  CDDAttribute* attribute) {
    CDeviceModel* plugIn = Model(kModelKeyPlugIn);
    if (plugIn == nullptr) return E_FAIL;
    return plugIn->GetOptionKeywordAttribute(&node_, option, keyword, attribute);
}

// The text must match exactly; a missing keyword or a different value makes it a document feature.
DWORD CFeature_PlugIn::GetFeatureType() {
    std::string text;
    if (GetAttributeText("*Featuretype:", text) == S_OK && text == "PRINTER_PROPERTY")
        return kFeatureTypePrinter;
    return kFeatureTypeDocument;
}

// A readable *InputType: settles the matter, even with an unknown value: "Other" gives pick-one
// without a look at *Action:, which counts only when *InputType: cannot be read.
DWORD CFeature_PlugIn::GetInputType() {
    std::string text;
    if (GetAttributeText("*InputType:", text) == S_OK) {
        if (text == "Integer") return kInputTypeInteger;
        if (text == "Text") return kInputTypeText;
        return kInputTypePickOne;
    }
    if (GetAttributeText("*Action:", text) == S_OK) return kInputTypeAction;
    return kInputTypePickOne;
}

// ---- option lists -------------------------------------------------------------

HRESULT CFeature_PlugIn::BuildOptionList(const PCSTR** options, DWORD* count) {
    // Both builders fill the same cache, and a filled cache is returned whichever builder made it.
    // The tie must therefore not change after the first call.
    return IsTied() ? BuildMappedOptionList(options, count) : BuildOwnOptionList(options, count);
}

// Asks the model once and then hands out the cached array. A failure leaves optionsBuilt_ false,
// so the next call tries again. The cache holds pointers only, so the model's strings must outlive
// it.
HRESULT CFeature_PlugIn::BuildOwnOptionList(const PCSTR** options, DWORD* count) {
    if (options == nullptr || count == nullptr) return E_INVALIDARG;
    if (!optionsBuilt_) {
        CDeviceModel* plugIn = Model(kModelKeyPlugIn);
        if (plugIn == nullptr) return E_FAIL;
        const PCSTR* own = nullptr;
        DWORD ownCount = 0;
        if (plugIn->EnumOptionsOfNode(&node_, &own, &ownCount) != S_OK) return E_FAIL;
        if (own != nullptr) builtOptions_.assign(own, own + ownCount);
        optionsBuilt_ = true;
    }
    *options = builtOptions_.data();
    *count = static_cast<DWORD>(builtOptions_.size());
    return S_OK;
}

// Lists what a tied feature can offer on this core: its own options narrowed to those the core
// has, or the core's options when it defines none.
HRESULT CFeature_PlugIn::BuildMappedOptionList(const PCSTR** options, DWORD* count) {
    if (options == nullptr || count == nullptr) return E_INVALIDARG;
    if (!optionsBuilt_) {
        CDeviceModel* core = Model(kModelKeyCore);
        if (core == nullptr) return E_FAIL;
        const PCSTR* coreOptions = nullptr;
        DWORD coreCount = 0;
        if (core->EnumOptions(keywordMapFeature_.c_str(), &coreOptions, &coreCount) != S_OK ||
            (coreOptions == nullptr && coreCount != 0))
            return E_FAIL;
        const PCSTR* own = nullptr;
        DWORD ownCount = 0;
        CDeviceModel* plugIn = Model(kModelKeyPlugIn);
        // A missing model, a failed call, a null list and a zero count all mean that the feature
        // has no options of its own. The core's list is then used whole, under core names.
        const bool haveOwn = plugIn != nullptr &&
                             plugIn->EnumOptionsOfNode(&node_, &own, &ownCount) == S_OK &&
                             own != nullptr && ownCount != 0;
        builtOptions_.clear();
        if (!haveOwn) {
            builtOptions_.assign(coreOptions, coreOptions + coreCount);
        } else {
            // The result keeps the plug-in's order. With Upper -> Tray1, Lower -> Tray2 and a core
            // that lists only Tray2, just Lower remains; an unmapped option is compared under its
            // own name.
            for (DWORD i = 0; i < ownCount; ++i) {
                if (own[i] == nullptr) continue;
                PCSTR mapped = own[i];
                MapOptionName(own[i], &mapped);
                for (DWORD j = 0; j < coreCount; ++j)
                    if (Is(coreOptions[j], mapped)) {
                        builtOptions_.push_back(own[i]);
                        // Stops at the first match, so a name repeated in the core's list does not
                        // add the option twice.
                        break;
                    }
            }
        }
        optionsBuilt_ = true;
    }
    *options = builtOptions_.data();
    *count = static_cast<DWORD>(builtOptions_.size());
    return S_OK;
}

}  // namespace Qzpf
