/*
 * Answers reads and writes of one printer setting by asking the device models and laying the
 * customization of the driver over their answers. Construction loads the customize flag and, where
 * there is one, the customized default into customize_, which the public operations consult
 * afterwards. Those operations check the lock and hand the work to a virtual Impl step that a
 * derived kind can replace. The base steps for options try the models of kRoutingOrder until one
 * returns S_OK, while attributes and option lists go to the single model of modelKey_.
 * GetOptionByRoute is a shorter way through the same reads, valid while the stores and the first
 * model stay as they were.
 */
#include "framework/features/feature.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <typeinfo>

#include "framework/features/attribute_text.h"
#include "framework/model/device_model_mgr.h"
#include "framework/storage/preservation.h"
#include "framework/storage/value_scrambling.h"
#include "framework/util/settings_queries.h"

namespace Qzpf {
namespace {

// Is compares these with strcmp, so the leading asterisk and the trailing colon are part of the
// keyword and must match exactly.
constexpr char kCustomizeFlag[] = "*CustomizeFlag:";
constexpr char kCustomizedDefault[] = "*CustomizedDefault:";
constexpr char kFactoryDefault[] = "*FactoryDefault:";
constexpr char kDefaultOption[] = "DefaultOption";
constexpr char kNeedOptionUpdate[] = "NeedOptionUpdate";
constexpr char kSecurity[] = "*Security:";
constexpr char kMacroPrefix[] = "@CM_";

// A null text matches nothing, so callers can pass an option or keyword pointer unchecked.
bool Is(PCSTR text, const char* expected) {
    return text != nullptr && std::strcmp(text, expected) == 0;
}

// The models of the three-model routing, in the order they are asked.
constexpr int kRoutingOrder[] = {kModelKeyPlugIn, kModelKeyCore, kModelKeyPublic};

}  // namespace

CFeature::CFeature(IDeviceModelMgr* manager, CDeviceModelContainer* container, PCSTR name,
                   int modelKey, bool needOptionUpdate)
    : container_(container),
      name_(name),
      modelKey_(modelKey),
      manager_(manager),
      needOptionUpdate_(needOptionUpdate ? 1 : 0) {
    // Has to come last: the load goes through GetAttribute, which uses the container, name, model
    // key and manager set above.
    LoadCustomizeInfo();
}

CFeature::~CFeature() = default;

void CFeature::LoadCustomizeInfo() {
    // Virtual calls made here reach this class's routing: the kinds are not
    // in force yet, as intended.
    std::string flag = fallbackFlag_;
    DWORD flagType = 0, flagSize = 0;
    const BYTE* flagData = nullptr;
    // The flag state is still unset at this point, so GetAttribute asks the manager and the model
    // instead of returning the cached flag.
    if (GetAttribute(kCustomizeFlag, &flagType, &flagData, &flagSize) == S_OK)
        flag = AttributeText(flagType, flagData, flagSize);
    customize_.flag = flag;
    customize_.state.SetFromText(flag);
    // Leaving here keeps dataType at 0, which the other methods read as "no customized default
    // loaded".
    if (!customize_.state.HasCustomizedDefault()) return;

    DWORD type = 0, size = 0;
    const BYTE* data = nullptr;
    // A model without this keyword still gives a value, because GetAttribute falls back to
    // DefaultOption for it.
    if (GetAttribute(kCustomizedDefault, &type, &data, &size) != S_OK || data == nullptr) return;
    std::string value;
    if (type == kADT_ASCII || type == kADT_UNICODE)
        value = AttributeText(type, data, size);
    else
        value.assign(reinterpret_cast<const char*>(data), size);

    std::string security;
    // GetAttributeText goes straight to GetAttributeImpl, past the customization handling in
    // GetAttribute. Decoding must wait until the value is narrow text or raw bytes, hence its
    // place after the conversion.
    if (GetAttributeText(kSecurity, security) == S_OK && security == "Encrypt") {
        value = DecodeProtectedValue(value);
        // The decoded text replaces the stored one, so its size follows it.
        type = kADT_ASCII;
        size = static_cast<DWORD>(value.size() + 1);
    } else if (type == kADT_UNICODE) {
        // Kept as UTF-8 like every other option text.
        type = kADT_ASCII;
        size = static_cast<DWORD>(value.size() + 1);
    }
    customize_.defaultValue = std::move(value);
    // The type must not stay 0 once a value is loaded, since GetOption and GetAttribute test
    // dataType != 0 before using defaultValue.
    customize_.dataType = type == 0 ? kADT_ASCII : type;
    customize_.size = size;
}

// ---- option lists -----------------------------------------------------------

HRESULT CFeature::EnumOptions(const PCSTR** options, DWORD* count, DWORD /*filter*/) {
    if (options == nullptr || count == nullptr) return E_INVALIDARG;
    // The list is built at the first request and then reused, so later calls don't evaluate the
    // macro again. A list that came out empty counts as not built and is tried anew each time. The
    // array handed out is the cache's own storage and belongs to the feature.
    if (optionCache_.empty()) {
        const PCSTR* built = nullptr;
        DWORD builtCount = 0;
        if (BuildOptionList(&built, &builtCount) != S_OK) return E_FAIL;
        if (FilterOptionsByMacro(built, builtCount, optionCache_) != S_OK) return E_FAIL;
    }
    *options = optionCache_.data();
    *count = static_cast<DWORD>(optionCache_.size());
    return S_OK;
}

HRESULT CFeature::BuildOptionList(const PCSTR** options, DWORD* count) {
    CDeviceModel* model = Model(modelKey_);
    if (model == nullptr) return E_FAIL;
    return model->EnumOptions(name_, options, count);
}

HRESULT CFeature::FilterOptionsByMacro(const PCSTR* options, DWORD count,
                                       std::vector<PCSTR>& filtered) {
    filtered.clear();
    if (options == nullptr && count != 0) return E_INVALIDARG;
    CstOptionSet allowed;
    const std::string macro = std::string(kMacroPrefix) + (name_ != nullptr ? name_ : "");
    // For a feature named "Duplex" the macro is "@CM_Duplex". Without such a macro every non-null
    // option passes; with one that allows nothing, the result is empty.
    const bool exists = EvaluateConstraintMacro(manager_, macro.c_str(), "", allowed);
    for (DWORD i = 0; i < count; ++i) {
        if (options[i] == nullptr) continue;
        if (!exists || std::find(allowed.begin(), allowed.end(), options[i]) != allowed.end())
            filtered.push_back(options[i]);
    }
    return S_OK;
}

void CFeature::RemoveMacroOptions(PCSTR name, std::vector<PCSTR>& options) {
    CstOptionSet allowed;
    const std::string macro = std::string(kMacroPrefix) + (name != nullptr ? name : "");
    // With no macro the list stays exactly as it was, null entries included, whereas
    // FilterOptionsByMacro drops nulls in both cases.
    if (!EvaluateConstraintMacro(manager_, macro.c_str(), "", allowed)) return;
    std::erase_if(options, [&](PCSTR option) {
        return option == nullptr ||
               std::find(allowed.begin(), allowed.end(), option) == allowed.end();
    });
}

// ---- public operations under the customize lock -----------------------------

HRESULT CFeature::GetValue(BYTE* buffer, DWORD* size) {
    return GetValueImpl(buffer, size);
}

HRESULT CFeature::GetOption(PCSTR* option) {
    const HRESULT hr = GetOptionImpl(option);
    if (hr != S_OK) return hr;
    // The lock replaces only a successful answer; a failure of the models still reaches the
    // caller. The pointer then refers to the text held in customize_.
    if (IsLocked() && customize_.dataType != 0) *option = customize_.defaultValue.c_str();
    return S_OK;
}

// Asks the models from index `first` on and stops at the first S_OK; with first = 1 the plug-in
// model is left out. Absent models are skipped. If none succeeds, the result is the last asked
// model's failure, or E_FAIL when there was no model to ask.
[[gnu::always_inline]] inline HRESULT CFeature::AskModels(size_t first, PCSTR* option) {
    HRESULT hr = E_FAIL;
    for (size_t i = first; i < std::size(kRoutingOrder); ++i) {
        CDeviceModel* model = Model(kRoutingOrder[i]);
        if (model == nullptr) continue;
        hr = model->GetOption(name_, option);
        if (hr == S_OK) return hr;
    }
    return hr;
}

HRESULT CFeature::GetOptionByRoute(PCSTR* option) {
    // A changed places number means the stores may now hold the name, so the earlier decision no
    // longer counts.
    if (route_.places != CPreservation::PlacesNumber()) DecideOptionRoute();
    // A model put in place of the one skipped is asked again.
    if (route_.first == 0 || Model(kRoutingOrder[0]) != route_.skipped) return GetOption(option);
    // GetOption over the models that may hold the setting.
    const HRESULT hr = AskModels(route_.first, option);
    // The same lock step as in GetOption, repeated because this path does not go through it; the
    // two must stay alike.
    if (hr != S_OK) return hr;
    if (IsLocked() && customize_.dataType != 0) *option = customize_.defaultValue.c_str();
    return S_OK;
}

void CFeature::DecideOptionRoute() {
    // Resetting first makes each early return below mean "ask all models". The places number is
    // recorded before those returns, so a feature that can't be shortened isn't examined again at
    // every read.
    route_ = OptionRoute{};
    route_.places = CPreservation::PlacesNumber();
    if (!ReadsThroughModels()) return;
    // Only the plug-in's settings stores can rule a name out: the first model.
    CDeviceModel* first = Model(kRoutingOrder[0]);
    if (first == nullptr || first->MayHoldOption(name_)) return;
    route_.skipped = first;
    route_.first = 1;
}

bool CFeature::ReadsThroughModels() const {
    // The exact type is compared because a derived class may replace GetOptionImpl, which the
    // short route bypasses. A new kind therefore takes the full GetOption path unless it is listed
    // here or overrides this method.
    return typeid(*this) == typeid(CFeature) || typeid(*this) == typeid(CFeature_GpdPpd);
}

HRESULT CFeature::GetOptionFromDevmode(DEVMODEW* devmode, DWORD size, PCSTR* option) {
    const HRESULT hr = GetOptionFromDevmodeImpl(devmode, size, option);
    if (hr != S_OK) return hr;
    if (IsLocked() && customize_.dataType != 0) *option = customize_.defaultValue.c_str();
    return S_OK;
}

HRESULT CFeature::SetOptions(DEVMODEW* devmode, DWORD size, BOOL resolveConflicts,
                             const PRINT_FEATURE_OPTION* pairs, DWORD count, DWORD* pairsWritten,
                             DWORD* result) {
    // A locked feature accepts a write only if the first pair already carries the customized
    // default; otherwise it returns S_FALSE without touching the output arguments. A null or empty
    // pair list passes on to the routing step.
    if (IsLocked() && pairs != nullptr && count != 0 &&
        !Is(pairs[0].pszOption, customize_.defaultValue.c_str()))
        return S_FALSE;
    return SetOptionsImpl(devmode, size, resolveConflicts, pairs, count, pairsWritten, result);
}

HRESULT CFeature::SetValue(const BYTE* data, DWORD length) {
    // Raw values are not compared with the customized default, so a lock refuses them all, with
    // E_FAIL rather than S_FALSE.
    if (IsLocked()) return E_FAIL;
    return SetValueImpl(data, length);
}

HRESULT CFeature::SetOption(PCSTR option, DWORD* result) {
    if (IsLocked() && !Is(option, customize_.defaultValue.c_str())) return S_FALSE;
    return SetOptionImpl(option, result);
}

HRESULT CFeature::GetAttribute(PCSTR keyword, DWORD* type, const BYTE** data, DWORD* size) {
    if (keyword == nullptr || type == nullptr || data == nullptr || size == nullptr)
        return E_INVALIDARG;
    // The answer points into `text`, so only strings that outlive the call, such as members, may
    // be passed. The size includes the final NUL: "None" gives 5.
    auto answerText = [&](const std::string& text) {
        *type = kADT_ASCII;
        *data = reinterpret_cast<const BYTE*>(text.c_str());
        *size = static_cast<DWORD>(text.size() + 1);
        return S_OK;
    };
    // The customized default stands in for DefaultOption even when the feature is not locked. The
    // model's own default stays reachable through the factory keyword, which is turned into
    // DefaultOption further down.
    if (Is(keyword, kDefaultOption) && customize_.state.HasCustomizedDefault() &&
        customize_.dataType != 0) {
        *type = customize_.dataType;
        *data = reinterpret_cast<const BYTE*>(customize_.defaultValue.c_str());
        *size = customize_.size;
        return S_OK;
    }
    const bool flagAsked = Is(keyword, kCustomizeFlag);
    if (flagAsked) {
        // Once the flag has been loaded it is answered from customize_, without asking the model
        // again.
        if (customize_.state.IsSet()) return answerText(customize_.flag);
        if (manager_ == nullptr || !manager_->IsCustomizedDriver())
            return answerText(fallbackFlag_);
    }
    const HRESULT hr =
        GetAttributeImpl(Is(keyword, kFactoryDefault) ? kDefaultOption : keyword, type, data, size);
    if (hr == S_OK) return hr;
    if (flagAsked) return answerText(fallbackFlag_);
    if (Is(keyword, kCustomizedDefault)) return GetAttributeImpl(kDefaultOption, type, data, size);
    return hr;
}

HRESULT CFeature::GetAttributeValues(PCSTR, CDDAttribute*) {
    return E_FAIL;
}

HRESULT CFeature::GetOptionAttribute(PCSTR option, PCSTR keyword, DWORD* type, const BYTE** data,
                                     DWORD* size) {
    // Only the model of modelKey_ is asked here; neither the routing order nor the lock plays a
    // part.
    CDeviceModel* model = Model(modelKey_);
    if (model == nullptr) return E_FAIL;
    return model->GetOptionAttribute(name_, option, keyword, type, data, size);
}

HRESULT CFeature::GetOptionAttributeValues(PCSTR, PCSTR, CDDAttribute*) {
    return E_FAIL;
}

DWORD CFeature::GetFeatureType() {
    return kFeatureTypeNone;
}

DWORD CFeature::GetInputType() {
    return kInputTypeNone;
}

PCSTR CFeature::GetName() const {
    return name_;
}

// ---- routing steps of the base ----------------------------------------------

HRESULT CFeature::GetAttributeImpl(PCSTR keyword, DWORD* type, const BYTE** data, DWORD* size) {
    // This keyword is answered from the feature's own member, so it works even when the model is
    // absent.
    if (Is(keyword, kNeedOptionUpdate)) return GetNeedOptionUpdate(type, data, size);
    CDeviceModel* model = Model(modelKey_);
    if (model == nullptr) return E_FAIL;
    return model->GetFeatureAttribute(name_, keyword, type, data, size);
}

HRESULT CFeature::GetValueImpl(BYTE*, DWORD*) {
    return E_FAIL;
}

HRESULT CFeature::GetOptionImpl(PCSTR* option) {
    return AskModels(0, option);
}

HRESULT CFeature::GetOptionFromDevmodeImpl(DEVMODEW* devmode, DWORD size, PCSTR* option) {
    HRESULT hr = E_FAIL;
    for (int key : kRoutingOrder) {
        CDeviceModel* model = Model(key);
        if (model == nullptr) continue;
        hr = model->GetOptionFromDevmode(devmode, size, name_, option);
        if (hr == S_OK) return hr;
    }
    return hr;
}

HRESULT CFeature::SetOptionsImpl(DEVMODEW* devmode, DWORD size, BOOL resolveConflicts,
                                 const PRINT_FEATURE_OPTION* pairs, DWORD count,
                                 DWORD* pairsWritten, DWORD* result) {
    HRESULT hr = E_FAIL;
    // The write ends at the first model that returns S_OK, so later models don't receive it.
    for (int key : kRoutingOrder) {
        CDeviceModel* model = Model(key);
        if (model == nullptr) continue;
        hr = model->SetOptions(devmode, size, resolveConflicts, pairs, count, pairsWritten, result);
        if (hr == S_OK) return hr;
    }
    return hr;
}

HRESULT CFeature::SetValueImpl(const BYTE*, DWORD) {
    return E_FAIL;
}

HRESULT CFeature::SetOptionImpl(PCSTR option, DWORD* result) {
    // The pair lives on the stack and borrows both strings, so it is good only for the duration of
    // these calls.
    const PRINT_FEATURE_OPTION pair{name_, option};
    HRESULT hr = E_FAIL;
    for (int key : kRoutingOrder) {
        CDeviceModel* model = Model(key);
        if (model == nullptr) continue;
        hr = model->SetOption(&pair, result);
        if (hr == S_OK) return hr;
    }
    return hr;
}

// ---- helpers ------------------------------------------------------------------

HRESULT CFeature::GetNeedOptionUpdate(DWORD* type, const BYTE** data, DWORD* size) {
    if (type == nullptr || data == nullptr || size == nullptr) return E_INVALIDARG;
    *type = kADT_BOOL;
    *data = &needOptionUpdate_;
    *size = 1;
    return S_OK;
}

HRESULT CFeature::GetAttributeText(PCSTR keyword, std::string& text) {
    DWORD type = 0, size = 0;
    const BYTE* data = nullptr;
    const HRESULT hr = GetAttributeImpl(keyword, &type, &data, &size);
    if (hr != S_OK) return hr;
    text = AttributeText(type, data, size);
    return S_OK;
}

// The public model reports the field bits as decimal text. With "3" and mask 2, 3 & 2 is 2 and the
// result is true; with mask 4 it is false. Text that does not start with a number parses as 0 and
// selects nothing. For a mask of several bits, one match is enough.
bool CFeature::IsDevmodeFieldSelected(DEVMODEW* devmode, DWORD size, DWORD mask) {
    CDeviceModel* model = Model(kModelKeyPublic);
    if (model == nullptr) return false;
    PCSTR fields = nullptr;
    if (model->GetOptionFromDevmode(devmode, size, "DMFields", &fields) != S_OK ||
        fields == nullptr)
        return false;
    const unsigned long value = std::strtoul(fields, nullptr, 10);
    return (value & mask) != 0;
}

// ---- core-driver features ------------------------------------------------------

CFeature_GpdPpd::CFeature_GpdPpd(IDeviceModelMgr* manager, CDeviceModelContainer* container,
                                 PCSTR name)
    : CFeature(manager, container, name, kModelKeyCore) {}

DWORD CFeature_GpdPpd::GetFeatureType() {
    std::string group;
    // A feature whose group can't be read counts as a document setting, the same as one in another
    // group.
    if (GetAttributeText("OpenGroupType", group) == S_OK && group == "InstallableOptions")
        return kFeatureTypePrinter;
    return kFeatureTypeDocument;
}

DWORD CFeature_GpdPpd::GetInputType() {
    return kInputTypePickOne;
}

}  // namespace Qzpf
