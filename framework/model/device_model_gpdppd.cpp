/*
 * Forwards feature, option, attribute and font calls to a core helper held by raw pointer, and
 * answers E_FAIL while there is none. Listing and font calls pass straight through; option reads
 * and writes funnel into GetOptionFromDevmode and SetOptions, which turn a thrown exception into
 * E_FAIL. The PostScript kind also keeps a typed pointer to the same helper for attribute queries,
 * so both pointers have to change together. Saving or loading a favorite first builds a filtered
 * feature list, then hands that list and the model itself to shared routines.
 */
#include "framework/model/device_model_gpdppd.h"

#include <cstring>
#include <string_view>

#include "framework/model/device_model_public.h"
#include "framework/model/favorite_options.h"
#include "framework/util/text_convert.h"

namespace Qzpf {

namespace {

constexpr char kDisplayName[] = "DisplayName";
constexpr char kOpenGroupType[] = "OpenGroupType";
constexpr std::string_view kInstallableOptions = "InstallableOptions";

// An ASCII attribute answer as text: at most `size` bytes, up to the first NUL.
std::string_view AsciiAnswer(DWORD type, const BYTE* data, DWORD size) {
    // An answer of another type becomes an empty view, which cannot equal kInstallableOptions, so
    // such a feature is kept.
    if (type != kADT_ASCII || data == nullptr) return {};
    const auto* text = reinterpret_cast<const char*>(data);
    // The search is bounded by size because the answer may lack a terminator: the 18 bytes of
    // "InstallableOptions" give the same view with or without a NUL after them. The view borrows
    // the caller's bytes.
    const void* nul = std::memchr(text, 0, size);
    return {text, nul ? static_cast<size_t>(static_cast<const char*>(nul) - text) : size};
}

}  // namespace

CDeviceModel_GpdPpd::~CDeviceModel_GpdPpd() = default;

const std::u16string& CDeviceModel_GpdPpd::KeepText(std::u16string text) {
    // Nothing is looked up or reused, so asking twice for the same name stores two texts until the
    // model is destroyed.
    return texts_.emplace_back(std::move(text));
}

HRESULT CDeviceModel_GpdPpd::EnumFeatures(const PCSTR** names, DWORD* count) {
    if (!helper_) return E_FAIL;
    return helper_->EnumFeatures(names, count);
}

HRESULT CDeviceModel_GpdPpd::EnumOptions(PCSTR feature, const PCSTR** names, DWORD* count) {
    if (!helper_) return E_FAIL;
    return helper_->EnumOptions(feature, names, count);
}

HRESULT CDeviceModel_GpdPpd::GetFontSubstitution(PCWSTR trueTypeFont, PCWSTR* deviceFont) {
    if (!helper_) return E_FAIL;
    return helper_->GetFontSubstitution(trueTypeFont, deviceFont);
}

HRESULT CDeviceModel_GpdPpd::SetFontSubstitution(PCWSTR trueTypeFont, PCWSTR deviceFont) {
    if (!helper_) return E_FAIL;
    return helper_->SetFontSubstitution(trueTypeFont, deviceFont);
}

// A fault inside the core's helper must not take the caller down with it:
// whatever the helper raises becomes E_FAIL.
HRESULT CDeviceModel_GpdPpd::GetOption(PCSTR feature, PCSTR* option) {
    // A null devmode with size 0 stands for the helper's own current settings. Going through the
    // devmode form shares its null check and its catch.
    return GetOptionFromDevmode(nullptr, 0, feature, option);
}

HRESULT CDeviceModel_GpdPpd::GetOptionFromDevmode(DEVMODEW* devmode, DWORD size, PCSTR feature,
                                                  PCSTR* option) {
    if (!helper_) return E_FAIL;
    try {
        return helper_->GetOption(devmode, size, feature, option);
    } catch (...) {
        return E_FAIL;
    }
}

HRESULT CDeviceModel_GpdPpd::SetOption(const PRINT_FEATURE_OPTION* pair, DWORD* result) {
    DWORD written = 0;
    DWORD ignored = 0;
    // The helper is handed real words for both counters even when the caller passes no result; the
    // written count is dropped.
    return SetOptions(nullptr, 0, TRUE, pair, 1, &written, result ? result : &ignored);
}

HRESULT CDeviceModel_GpdPpd::SetOptions(DEVMODEW* devmode, DWORD size, BOOL resolveConflicts,
                                        const PRINT_FEATURE_OPTION* pairs, DWORD count,
                                        DWORD* pairsWritten, DWORD* result) {
    if (!helper_) return E_FAIL;
    try {
        return helper_->SetOptions(devmode, size, resolveConflicts, pairs, count, pairsWritten,
                                   result);
    } catch (...) {
        return E_FAIL;
    }
}

bool CDeviceModel_GpdPpd::EnumFavoriteFeatures(std::vector<std::string>& names) {
    // Cleared before the helper check, so a failed call leaves no old names behind.
    names.clear();
    if (!helper_) return false;
    const PCSTR* features = nullptr;
    DWORD count = 0;
    if (FAILED(helper_->EnumFeatures(&features, &count))) return false;
    // A success with a null list counts as no features and still returns true.
    if (features == nullptr) count = 0;
    for (DWORD i = 0; i < count; ++i) {
        const PCSTR name = features[i];
        if (name == nullptr || IsPublicPseudoFeature(name)) continue;
        DWORD type = 0, size = 0;
        const BYTE* data = nullptr;
        // This call is virtual: the GPD kind fails it for every feature, so there only the
        // pseudo-feature test filters.
        if (SUCCEEDED(GetFeatureAttribute(name, kOpenGroupType, &type, &data, &size)) &&
            AsciiAnswer(type, data, size) == kInstallableOptions)
            continue;
        names.emplace_back(name);
    }
    return true;
}

void CDeviceModel_GpdPpd::SaveOptionsToFavorite(HANDLE printer, PCWSTR setName) {
    std::vector<std::string> features;
    if (!EnumFavoriteFeatures(features)) return;
    SaveModelOptionsToFavorite(*this, printer, setName, features);
}

void CDeviceModel_GpdPpd::LoadOptionsFromFavorite(HANDLE printer, PCWSTR setName) {
    std::vector<std::string> features;
    if (!EnumFavoriteFeatures(features)) return;
    LoadModelOptionsFromFavorite(*this, printer, setName, features);
}

// --- GPD kind ---

HRESULT CDeviceModel_Gpd::GetFeatureAttribute(PCSTR, PCSTR, DWORD*, const BYTE**, DWORD*) {
    return E_FAIL;
}

HRESULT CDeviceModel_Gpd::GetGlobalAttribute(PCSTR, DWORD*, const BYTE**, DWORD*) {
    return E_FAIL;
}

HRESULT CDeviceModel_Gpd::GetOptionAttribute(PCSTR, PCSTR, PCSTR, DWORD*, const BYTE**, DWORD*) {
    return E_FAIL;
}

void CDeviceModel_Gpd::SetCoreHelperUni(IPrintCoreHelperUni* helper) {
    SetHelper(helper);
}

// --- PPD kind ---

namespace {

bool IsOwnDisplayName(PCSTR feature, PCSTR attribute) {
    // An empty feature name is fine here, since its first character is the terminator and not '%'.
    return feature != nullptr && feature[0] == '%' && attribute != nullptr &&
           std::strcmp(attribute, kDisplayName) == 0;
}

}  // namespace

HRESULT CDeviceModel_Ppd::AnswerOwnName(PCSTR name, DWORD* type, const BYTE** data, DWORD* size) {
    if (name == nullptr || data == nullptr) return E_INVALIDARG;
    const std::u16string& text = KeepText(Utf8ToWide(name));
    *data = reinterpret_cast<const BYTE*>(text.c_str());
    if (type) *type = kADT_UNICODE;
    // The size is in bytes and includes the terminator: "%PagePerSheet" has 13 units, so (13 + 1)
    // * 2 = 28.
    if (size) *size = static_cast<DWORD>((text.size() + 1) * sizeof(char16_t));
    return S_OK;
}

HRESULT CDeviceModel_Ppd::GetFeatureAttribute(PCSTR feature, PCSTR attribute, DWORD* type,
                                              const BYTE** data, DWORD* size) {
    if (!ps_) return E_FAIL;
    // Placed after the helper check, so even a name the model could answer alone fails without a
    // helper.
    if (IsOwnDisplayName(feature, attribute)) return AnswerOwnName(feature, type, data, size);
    return ps_->GetFeatureAttribute(feature, attribute, type, data, size);
}

HRESULT CDeviceModel_Ppd::GetGlobalAttribute(PCSTR attribute, DWORD* type, const BYTE** data,
                                             DWORD* size) {
    if (!ps_) return E_FAIL;
    return ps_->GetGlobalAttribute(attribute, type, data, size);
}

HRESULT CDeviceModel_Ppd::GetOptionAttribute(PCSTR feature, PCSTR option, PCSTR attribute,
                                             DWORD* type, const BYTE** data, DWORD* size) {
    if (!ps_) return E_FAIL;
    // The feature's '%' decides, but the option's name is the answer: "%PagePerSheet" with "4"
    // gives "4".
    if (IsOwnDisplayName(feature, attribute)) return AnswerOwnName(option, type, data, size);
    return ps_->GetOptionAttribute(feature, option, attribute, type, data, size);
}

void CDeviceModel_Ppd::SetCoreHelperPS(IPrintCoreHelperPS* helper) {
    // Attribute queries read ps_ and the base class reads its own pointer; updating just one would
    // split the model between two helpers.
    ps_ = helper;
    SetHelper(helper);
}

}  // namespace Qzpf
