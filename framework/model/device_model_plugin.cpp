/*
 * Answers questions about a printer's features, options, attributes and device fonts from a device
 * description, and reads or writes the chosen options through a settings container. The Find
 * functions turn names into nodes; an attribute name then selects a computed answer, such as a
 * display name or page size, or falls through to a keyword lookup on the node. An answer is a
 * type, a pointer and a byte size, where the pointer refers to memory held by the description, the
 * cache, the interned texts or a static constant. cache_ is shared by composed answers, stored
 * under Key strings, and by resolved resource strings, stored under their reference text.
 */
#include "framework/model/device_model_plugin.h"

#include <cstring>
#include <stdexcept>
#include <typeinfo>

#include "framework/util/text_convert.h"

namespace Qzpf {
namespace {

// A value that contains this text anywhere, not just at its start, is treated as a reference to a
// string in a resource DLL rather than as literal text.
constexpr char kStringResourceMarker[] = "RESDLL.StringRes.";
// AnswerWide hands out a pointer to this array, so it has to keep static storage.
constexpr char16_t kUnknownName[] = u"unknown";

// Fixed page-size answers, micrometres.
constexpr INT kImageableArea[4] = {0, 0, 210000, 297000};
// In millimetres this is 210 by 297, the A4 sheet. Like the other constants here it is handed out
// by address, so it must not become a local.
constexpr INT kPaperDimension[2] = {210000, 297000};
constexpr INT kHWMargins[4] = {0, 0, 210000, 297000};
constexpr DWORD kMaxMediaHeight = 1116000;
constexpr DWORD kMaxMediaWidth = 840000;

// Boolean answers are returned as a pointer to one byte, so both values need an address that
// outlives the call.
constexpr BYTE kTrueByte = 1;
constexpr BYTE kFalseByte = 0;

// Exact, case-sensitive comparison; neither argument may be null, so callers check their text
// first.
bool Is(PCSTR text, const char* expected) {
    return std::strcmp(text, expected) == 0;
}

// Cache keys of the different answers of one (feature, option, attribute):
// a kind tag after the pattern keeps, say, a watermark item's UTF-16 text and
// an option reference's narrow text for the same keyword apart.
std::string Key(const char* kind, PCSTR feature, PCSTR option, PCSTR attribute) {
    // With kind "DisplayName" and feature "PageSize" alone, the key is
    // "*%*PageSize*%**%**%*DisplayName". Changing a tag changes which answers share an entry.
    return CDeviceModel_PlugIn::FormatKeywordPattern(feature, option, attribute) + kind;
}

// The type is optional, since several keyword-value methods pass null for it, but data and size
// are written unconditionally and must be valid. The pointer is passed on without copying, so d
// has to outlive the caller's use of the answer.
void SetOut(DWORD* type, const BYTE** data, DWORD* size, DWORD t, const void* d, DWORD s) {
    if (type) *type = t;
    *data = static_cast<const BYTE*>(d);
    *size = s;
}

}  // namespace

// Throws std::invalid_argument on a null description, because a constructor has no HRESULT to
// return.
CDeviceModel_PlugIn::CDeviceModel_PlugIn(CDeviceDescription_PlugIn* description,
                                         std::span<BYTE> privateBlock, HANDLE printer)
    : description_(description) {
    // This check has to come first: the resource handler below is built from the description's
    // directory, which dereferences the pointer.
    if (!description_) throw std::invalid_argument("CDeviceModel_PlugIn");
    settings_ = std::make_unique<CPrinterDriverSettings>(description_, printer, privateBlock);
    resources_ = std::make_unique<CResourceHandler>(description_->GetDirectory());
}

// Defined here, where the types behind settings_ and resources_ are complete, as their smart
// pointers need in order to delete them.
CDeviceModel_PlugIn::~CDeviceModel_PlugIn() = default;

// ---- finding entries -------------------------------------------------------

HRESULT CDeviceModel_PlugIn::FindFeature(PCSTR feature, DqdNodeRef* node) {
    // Methods that take a feature name lean on this null check instead of repeating it. The null
    // parent passed below makes the search start outside any feature node.
    if (!feature) return E_FAIL;
    return description_->FindChild(nullptr, node, "*Feature:", feature);
}

// The search is limited to the children of the given feature, so two features may have options of
// the same name.
HRESULT CDeviceModel_PlugIn::FindOption(const DqdNodeRef* feature, PCSTR option, DqdNodeRef* node) {
    if (!feature || !option) return E_FAIL;
    return description_->FindChild(feature, node, "*Option:", option);
}

HRESULT CDeviceModel_PlugIn::FindDeviceFont(PCSTR font, DqdNodeRef* node) {
    if (!font) return E_FAIL;
    return description_->FindChild(nullptr, node, "*DeviceFont:", font);
}

// Returns the stored answer for key, or runs compute and stores what it yields. compute runs
// inside this call at the latest, which is why the callers' lambdas may capture their arguments by
// reference. It receives its own non-null outputs, so type may be null here.
template <class Compute>
HRESULT CDeviceModel_PlugIn::Cached(const std::string& key, DWORD* type, const BYTE** data,
                                    DWORD* size, Compute&& compute) {
    if (cache_.Lookup(key, type, data, size)) return S_OK;
    DWORD t = 0;
    const BYTE* d = nullptr;
    DWORD s = 0;
    const HRESULT hr = compute(&t, &d, &s);
    // A failure is not stored, so the next request for the same key computes again, and the
    // caller's outputs stay untouched.
    if (FAILED(hr)) return hr;
    cache_.Store(key, t, d, s);
    // Reads the entry back so that the caller gets the cache's own pointer, the same one a later
    // hit gives. If the entry cannot be found, the computed values are handed over directly.
    if (!cache_.Lookup(key, type, data, size)) SetOut(type, data, size, t, d, s);
    return hr;
}

PCWSTR CDeviceModel_PlugIn::InternWideString(std::string_view text) {
    return InternWide(Utf8ToWide(text));
}

// Gives a text a home inside the model so that a bare pointer to it can be returned. Inserting a
// text that is already present yields the existing element, so equal texts share one pointer and
// repeated requests do not grow the set.
PCWSTR CDeviceModel_PlugIn::InternWide(std::u16string text) {
    return wideTexts_.insert(std::move(text)).first->c_str();
}

// Narrow counterpart of InternWide, used for texts composed here, which have no storage in the
// description.
PCSTR CDeviceModel_PlugIn::InternNarrow(std::string text) {
    return narrowTexts_.insert(std::move(text)).first->c_str();
}

// Keeps just the pointer, so text must be interned or static. The size is in bytes and counts the
// terminator: u"unknown" has 7 units, plus 1, times 2 bytes, giving 16.
HRESULT CDeviceModel_PlugIn::AnswerWide(PCWSTR text, DWORD* type, const BYTE** data, DWORD* size) {
    const size_t units = std::char_traits<char16_t>::length(text) + 1;
    SetOut(type, data, size, kADT_UNICODE, text, static_cast<DWORD>(units * sizeof(char16_t)));
    return S_OK;
}

// ---- features and options --------------------------------------------------

HRESULT CDeviceModel_PlugIn::EnumFeatureNodes(std::vector<DqdNodeRef>& nodes) {
    return description_->FindAllByKeyword(nullptr, nodes, "*Feature:");
}

// Null outputs give E_INVALIDARG, and whatever else the description reports besides S_OK is folded
// into E_FAIL. EnumOptionsOfNode differs on both points: it answers null with E_FAIL and passes
// the description's result through.
HRESULT CDeviceModel_PlugIn::EnumFeatures(const PCSTR** names, DWORD* count) {
    if (!names || !count) return E_INVALIDARG;
    if (description_->GetValueArray(nullptr, names, count, "*Feature:", false) != S_OK)
        return E_FAIL;
    return S_OK;
}

HRESULT CDeviceModel_PlugIn::EnumOptionsOfNode(const DqdNodeRef* feature, const PCSTR** names,
                                               DWORD* count) {
    if (!feature || !names || !count) return E_FAIL;
    return description_->GetValueArray(feature, names, count, "*Option:", false);
}

// A feature that cannot be found gives E_FAIL, whatever code the search returned; the output
// pointers are checked afterwards in EnumOptionsOfNode.
HRESULT CDeviceModel_PlugIn::EnumOptions(PCSTR feature, const PCSTR** names, DWORD* count) {
    DqdNodeRef node;
    if (FindFeature(feature, &node) != S_OK) return E_FAIL;
    return EnumOptionsOfNode(&node, names, count);
}

// ---- current options through the settings container ------------------------

HRESULT CDeviceModel_PlugIn::GetOptionBinary(PCSTR feature, BYTE* data, DWORD* size) {
    // data is not checked here, so a null buffer reaches the settings container as it is.
    if (!feature || !size) return E_FAIL;
    return settings_->GetValueBytes(feature, data, size);
}

// Common path of GetOption and GetOptionFromDevmode. An empty span means that the caller supplied
// no devmode. If the read does not return S_OK, neither *option nor the text kept from an earlier
// read changes.
HRESULT CDeviceModel_PlugIn::ReadOption(std::span<BYTE> devmode, PCSTR feature, PCSTR* option) {
    if (!feature || !option) return E_FAIL;
    std::string text;
    const HRESULT hr = settings_->GetValue(devmode, feature, text);
    if (hr != S_OK) return hr;
    // The returned pointer needs storage beyond this call, so the last text read is kept per
    // feature. The next successful read of the same feature, from either entry point, overwrites
    // it; a caller that needs the old value must copy it first.
    std::string& kept = lastOptions_[feature];
    kept = std::move(text);
    *option = kept.c_str();
    return S_OK;
}

HRESULT CDeviceModel_PlugIn::GetOption(PCSTR feature, PCSTR* option) {
    return ReadOption({}, feature, option);
}

// A cheap pre-check: true means that GetOption may have an answer, not that it has one.
bool CDeviceModel_PlugIn::MayHoldOption(PCSTR feature) {
    // A derived model may answer GetOption its own way.
    if (typeid(*this) != typeid(CDeviceModel_PlugIn)) return true;
    // Reached for an object of exactly this class, whose GetOption depends on the settings
    // container alone. The null test must precede the call, as a null feature counts as holding
    // nothing.
    return feature != nullptr && settings_->MayHold(feature);
}

// size is the byte length of the block at devmode. With a null devmode it is ignored and the read
// is the same as GetOption.
HRESULT CDeviceModel_PlugIn::GetOptionFromDevmode(DEVMODEW* devmode, DWORD size, PCSTR feature,
                                                  PCSTR* option) {
    std::span<BYTE> bytes;
    if (devmode) bytes = {reinterpret_cast<BYTE*>(devmode), size};
    return ReadOption(bytes, feature, option);
}

HRESULT CDeviceModel_PlugIn::SetOptionBinary(PCSTR feature, const BYTE* data, DWORD size) {
    if (!feature) return E_FAIL;
    return settings_->SetValueBytes(feature, data, size);
}

// Common path of SetOption and SetOptionInDevmode; an empty span again means that no devmode was
// supplied. Both strings of the pair are required.
HRESULT CDeviceModel_PlugIn::WriteOption(std::span<BYTE> devmode, const PRINT_FEATURE_OPTION* pair,
                                         DWORD* result) {
    if (!pair || !pair->pszFeature || !pair->pszOption || !result) return E_FAIL;
    const HRESULT hr = settings_->SetValue(devmode, pair->pszFeature, pair->pszOption);
    // *result is written on S_OK alone, so after another return code the caller must not read it
    // as an outcome.
    if (hr == S_OK) *result = 0;
    return hr;
}

HRESULT CDeviceModel_PlugIn::SetOption(const PRINT_FEATURE_OPTION* pair, DWORD* result) {
    return WriteOption({}, pair, result);
}

HRESULT CDeviceModel_PlugIn::SetOptionInDevmode(DEVMODEW* devmode, DWORD size,
                                                const PRINT_FEATURE_OPTION* pair, DWORD* result) {
    std::span<BYTE> bytes;
    if (devmode) bytes = {reinterpret_cast<BYTE*>(devmode), size};
    return WriteOption(bytes, pair, result);
}

// One call writes pairs[0] and reports 1 in *pairsWritten, which is left as it was when the write
// does not return S_OK. An empty list is refused, and so is a request to resolve conflicts that
// comes with more than one pair.
HRESULT CDeviceModel_PlugIn::SetOptions(DEVMODEW* devmode, DWORD size, BOOL resolveConflicts,
                                        const PRINT_FEATURE_OPTION* pairs, DWORD count,
                                        DWORD* pairsWritten, DWORD* result) {
    if (!pairs || !pairsWritten || !result || count == 0) return E_FAIL;
    if (resolveConflicts && count != 1) return E_FAIL;
    const HRESULT hr = SetOptionInDevmode(devmode, size, &pairs[0], result);
    if (hr == S_OK) *pairsWritten = 1;
    return hr;
}

// ---- attributes -------------------------------------------------------------

HRESULT CDeviceModel_PlugIn::GetFeatureNodeAttribute(const DqdNodeRef* feature, PCSTR attribute,
                                                     DWORD* type, const BYTE** data, DWORD* size) {
    if (!feature || !attribute || !type || !data || !size) return E_FAIL;
    if (Is(attribute, "DisplayName")) return GetFeatureDisplayName(feature, type, data, size);
    if (Is(attribute, "DefaultOption")) return GetDefaultOption(feature, type, data, size);
    if (Is(attribute, "*Bitmap:") || Is(attribute, "*Bitmap2:"))
        return GetFeatureKeywordText(feature, attribute, type, data, size);
    // What is left is used as a keyword exactly as given, so the caller has to pass the full
    // spelling with the leading star and trailing colon.
    return ResolveStringResource(feature, attribute, type, data, size);
}

HRESULT CDeviceModel_PlugIn::GetFeatureAttribute(PCSTR feature, PCSTR attribute, DWORD* type,
                                                 const BYTE** data, DWORD* size) {
    DqdNodeRef node;
    if (FindFeature(feature, &node) != S_OK) return E_FAIL;
    return GetFeatureNodeAttribute(&node, attribute, type, data, size);
}

// Two attributes are accepted by bare name and wrapped by MakeKeyword, "ColorDevice" becoming
// "*ColorDevice:". Others must already be spelled as keywords, because they go to the lookup
// unchanged.
HRESULT CDeviceModel_PlugIn::GetGlobalAttribute(PCSTR attribute, DWORD* type, const BYTE** data,
                                                DWORD* size) {
    if (!attribute || !type || !data || !size) return E_FAIL;
    // The string made by MakeKeyword is a temporary that lives until the end of the full return
    // expression, so its c_str() is valid throughout the call but must not be kept by it.
    if (Is(attribute, "ColorDevice"))
        return GetKeywordBool(nullptr, MakeKeyword(attribute).c_str(), type, data, size);
    if (Is(attribute, "Product"))
        return GetKeywordString(nullptr, MakeKeyword(attribute).c_str(), type, data, size);
    return ResolveStringResource(nullptr, attribute, type, data, size);
}

// Chooses by the feature's own name first and by attribute second, so the order of the tests
// matters. Attributes that match no special case drop to the lookup on the option node at the end.
HRESULT CDeviceModel_PlugIn::GetOptionNodeAttribute(const DqdNodeRef* feature, PCSTR option,
                                                    PCSTR attribute, DWORD* type, const BYTE** data,
                                                    DWORD* size) {
    if (!feature || !option || !attribute || !type || !data || !size) return E_FAIL;
    const char* name = description_->GetNodeValue(feature);
    if (!name) return E_FAIL;
    // Has to precede the "DisplayName" test: for this feature each attribute, that one included,
    // goes to GetOptionDisplayItem.
    if (Is(name, "WaterMarkDefaultList"))
        return GetOptionDisplayItem(feature, option, attribute, type, data, size);
    if (Is(attribute, "DisplayName"))
        return GetOptionDisplayName(feature, option, type, data, size);
    // Within this feature the special attributes differ between "CustomPageSize" and the remaining
    // options. The bitmap, icon and register-name cases belong to the else branch, so for a page
    // size those keywords are plain lookups.
    if (Is(name, "PageSize")) {
        if (Is(option, "CustomPageSize")) {
            if (Is(attribute, "ImageableArea"))
                return GetImageableArea(feature, option, type, data, size);
            if (Is(attribute, "PaperDimension"))
                return GetPaperDimension(feature, option, type, data, size);
        } else {
            if (Is(attribute, "HWMargins")) return GetHWMargins(feature, option, type, data, size);
            if (Is(attribute, "MaxMediaHeight"))
                return GetMaxMediaHeight(feature, option, type, data, size);
            if (Is(attribute, "MaxMediaWidth"))
                return GetMaxMediaWidth(feature, option, type, data, size);
        }
    } else {
        if (Is(attribute, "*Bitmap:") || Is(attribute, "*Bitmap2:") || Is(attribute, "*Icon:"))
            return GetOptionKeywordText(feature, option, attribute, type, data, size);
        if (Is(attribute, "*rcRegisterNameID:"))
            return GetOptionRegisterName(feature, option, type, data, size);
    }
    DqdNodeRef node;
    const HRESULT hr = FindOption(feature, option, &node);
    if (hr != S_OK) return hr;
    return ResolveStringResource(&node, attribute, type, data, size);
}

HRESULT CDeviceModel_PlugIn::GetOptionAttribute(PCSTR feature, PCSTR option, PCSTR attribute,
                                                DWORD* type, const BYTE** data, DWORD* size) {
    DqdNodeRef node;
    const HRESULT hr = FindFeature(feature, &node);
    if (hr != S_OK) return hr;
    return GetOptionNodeAttribute(&node, option, attribute, type, data, size);
}

// ---- keyword attribute objects ----------------------------------------------

HRESULT CDeviceModel_PlugIn::FillKeywordAttribute(const DqdNodeRef* node, PCSTR keyword,
                                                  CDDAttribute* attribute) {
    if (!keyword || !attribute) return E_FAIL;
    if (!*keyword) return E_INVALIDARG;
    DqdNodeRef found;
    const HRESULT hr = description_->FindNthChild(node, &found, keyword, 0);
    if (hr != S_OK) return hr;
    attribute->Bind(description_, found);
    return S_OK;
}

HRESULT CDeviceModel_PlugIn::GetGlobalKeywordAttribute(PCSTR keyword, CDDAttribute* attribute) {
    return FillKeywordAttribute(nullptr, keyword, attribute);
}

HRESULT CDeviceModel_PlugIn::GetNodeKeywordAttribute(const DqdNodeRef* node, PCSTR keyword,
                                                     CDDAttribute* attribute) {
    return FillKeywordAttribute(node, keyword, attribute);
}

HRESULT CDeviceModel_PlugIn::GetFeatureKeywordAttribute(PCSTR feature, PCSTR keyword,
                                                        CDDAttribute* attribute) {
    DqdNodeRef node;
    const HRESULT hr = FindFeature(feature, &node);
    if (hr != S_OK) return hr;
    return FillKeywordAttribute(&node, keyword, attribute);
}

// Finds the option below the feature node first; if that does not return S_OK, its code is
// returned and the attribute object stays unbound.
HRESULT CDeviceModel_PlugIn::GetOptionKeywordAttribute(const DqdNodeRef* feature, PCSTR option,
                                                       PCSTR keyword, CDDAttribute* attribute) {
    DqdNodeRef node;
    const HRESULT hr = FindOption(feature, option, &node);
    if (hr != S_OK) return hr;
    return FillKeywordAttribute(&node, keyword, attribute);
}

// Resolves in three steps, feature name to node, option name to node, then keyword, and stops at
// the first that does not return S_OK.
HRESULT CDeviceModel_PlugIn::GetFeatureOptionKeywordAttribute(PCSTR feature, PCSTR option,
                                                              PCSTR keyword,
                                                              CDDAttribute* attribute) {
    DqdNodeRef node;
    const HRESULT hr = FindFeature(feature, &node);
    if (hr != S_OK) return hr;
    return GetOptionKeywordAttribute(&node, option, keyword, attribute);
}

// ---- stores -------------------------------------------------------------------

bool CDeviceModel_PlugIn::SaveStore(HANDLE printer, int storageKind) {
    return settings_->SaveSettings(printer, storageKind);
}

bool CDeviceModel_PlugIn::LoadStore(HANDLE printer, int storageKind) {
    return settings_->LoadSettings(printer, storageKind);
}

// Passes the block to the settings container and has no failure code of its own, so S_OK says
// nothing about the contents of the block.
HRESULT CDeviceModel_PlugIn::SetPrivateDevmode(std::span<BYTE> block) {
    settings_->AttachPrivateDevmode(block);
    return S_OK;
}

// A null feature is reported as kStoreInfoNone, the same value type as a real state, because this
// method returns no HRESULT.
int CDeviceModel_PlugIn::GetStoreInfo(int storeIndex, PCSTR feature) {
    if (!feature) return kStoreInfoNone;
    return settings_->GetEntryState(storeIndex, feature);
}

// ---- device fonts -------------------------------------------------------------

HRESULT CDeviceModel_PlugIn::EnumDeviceFonts(const PCSTR** names, DWORD* count) {
    if (!names || !count) return E_INVALIDARG;
    if (description_->GetValueArray(nullptr, names, count, "*DeviceFont:", false) != S_OK)
        return E_FAIL;
    return S_OK;
}

// For "DisplayName" an unknown or unnamed font still succeeds, with the text u"unknown"; for other
// attributes the failed font search is returned to the caller.
HRESULT CDeviceModel_PlugIn::GetDeviceFontAttribute(PCSTR font, PCSTR attribute, DWORD* type,
                                                    const BYTE** data, DWORD* size) {
    if (!font || !attribute || !type || !data || !size) return E_FAIL;
    if (Is(attribute, "DisplayName")) {
        // Fonts have no feature name, so the keyword "*DeviceFont:" takes the feature's place in
        // the key and the font name takes the option's.
        const HRESULT hr = Cached(Key("FontName", "*DeviceFont:", font, attribute), type, data,
                                  size, [&](DWORD* t, const BYTE** d, DWORD* s) {
                                      return GetDeviceFontNameText(font, t, d, s);
                                  });
        if (SUCCEEDED(hr)) return hr;
        // Sits outside Cached, so the placeholder is not stored and a later call tries the real
        // name again.
        return AnswerWide(kUnknownName, type, data, size);
    }
    DqdNodeRef node;
    const HRESULT hr = FindDeviceFont(font, &node);
    if (hr != S_OK) return hr;
    return ResolveStringResource(&node, attribute, type, data, size);
}

HRESULT CDeviceModel_PlugIn::GetDeviceFontKeywordAttribute(PCSTR font, PCSTR keyword,
                                                           CDDAttribute* attribute) {
    DqdNodeRef node;
    const HRESULT hr = FindDeviceFont(font, &node);
    if (hr != S_OK) return hr;
    return FillKeywordAttribute(&node, keyword, attribute);
}

// Returns UTF-16 data without telling its type; a caller that reports a type has to set
// kADT_UNICODE itself, as GetDeviceFontNameText does.
HRESULT CDeviceModel_PlugIn::GetDeviceFontKeywordValueW(PCSTR font, PCSTR keyword,
                                                        const BYTE** data, DWORD* size) {
    DqdNodeRef node;
    const HRESULT hr = FindDeviceFont(font, &node);
    if (hr != S_OK) return hr;
    return ResolveStringResourceW(&node, keyword, nullptr, data, size);
}

// Prefers the "*rcNameID:" value and turns to "*Name:" when the first cannot be found or resolved.
HRESULT CDeviceModel_PlugIn::GetDeviceFontNameText(PCSTR font, DWORD* type, const BYTE** data,
                                                   DWORD* size) {
    if (!data || !size) return E_FAIL;
    if (GetDeviceFontKeywordValueW(font, "*rcNameID:", data, size) != S_OK &&
        GetDeviceFontKeywordValueW(font, "*Name:", data, size) != S_OK)
        return E_FAIL;
    if (type) *type = kADT_UNICODE;
    return S_OK;
}

// ---- keyword values -------------------------------------------------------------

HRESULT CDeviceModel_PlugIn::GetOptionDisplayItem(const DqdNodeRef* feature, PCSTR option,
                                                  PCSTR attribute, DWORD* type, const BYTE** data,
                                                  DWORD* size) {
    if (!feature || !option || !attribute || !data || !size) return E_FAIL;
    const bool wide = Is(attribute, "*Name:") || Is(attribute, "*Text:") ||
                      Is(attribute, "*Bitmap:") || Is(attribute, "*FontFaceName:");
    if (!wide) {
        DqdNodeRef node;
        const HRESULT hr = FindOption(feature, option, &node);
        if (hr != S_OK) return hr;
        return ResolveStringResource(&node, attribute, type, data, size);
    }
    // The wide answer needs its own "DisplayItem" tag: "*Bitmap:" is also a keyword whose narrow,
    // expanded form is cached under "KeywordText".
    return Cached(Key("DisplayItem", description_->GetNodeValue(feature), option, attribute), type,
                  data, size, [&](DWORD* t, const BYTE** d, DWORD* s) {
                      DqdNodeRef node;
                      const HRESULT hr = FindOption(feature, option, &node);
                      if (hr != S_OK) return hr;
                      return ResolveStringResourceW(&node, attribute, t, d, s);
                  });
}

// Passes null for the type, as the other KeywordValue methods do. The narrow variants yield
// kADT_ASCII data and those ending in W yield kADT_UNICODE.
HRESULT CDeviceModel_PlugIn::GetGlobalKeywordValue(PCSTR keyword, const BYTE** data, DWORD* size) {
    return ResolveStringResource(nullptr, keyword, nullptr, data, size);
}

HRESULT CDeviceModel_PlugIn::GetNodeKeywordValueW(const DqdNodeRef* node, PCSTR keyword,
                                                  const BYTE** data, DWORD* size) {
    return ResolveStringResourceW(node, keyword, nullptr, data, size);
}

HRESULT CDeviceModel_PlugIn::GetNodeKeywordValue(const DqdNodeRef* node, PCSTR keyword,
                                                 const BYTE** data, DWORD* size) {
    return ResolveStringResource(node, keyword, nullptr, data, size);
}

HRESULT CDeviceModel_PlugIn::GetOptionKeywordValueW(const DqdNodeRef* feature, PCSTR option,
                                                    PCSTR keyword, const BYTE** data, DWORD* size) {
    DqdNodeRef node;
    const HRESULT hr = FindOption(feature, option, &node);
    if (hr != S_OK) return hr;
    return ResolveStringResourceW(&node, keyword, nullptr, data, size);
}

HRESULT CDeviceModel_PlugIn::GetOptionKeywordValue(const DqdNodeRef* feature, PCSTR option,
                                                   PCSTR keyword, const BYTE** data, DWORD* size) {
    DqdNodeRef node;
    const HRESULT hr = FindOption(feature, option, &node);
    if (hr != S_OK) return hr;
    return ResolveStringResource(&node, keyword, nullptr, data, size);
}

// Lets a caller that has just the names reach an option's value; ResolveReferenceOf uses it to
// follow a reference to another feature.
HRESULT CDeviceModel_PlugIn::GetFeatureOptionKeywordValue(PCSTR feature, PCSTR option,
                                                          PCSTR keyword, const BYTE** data,
                                                          DWORD* size) {
    DqdNodeRef node;
    const HRESULT hr = FindFeature(feature, &node);
    if (hr != S_OK) return hr;
    return GetOptionKeywordValue(&node, option, keyword, data, size);
}

// Reads the value as text first and then replaces it with a one-byte answer, so the caller's
// outputs change only once the lookup has succeeded.
HRESULT CDeviceModel_PlugIn::GetKeywordBool(const DqdNodeRef* node, PCSTR keyword, DWORD* type,
                                            const BYTE** data, DWORD* size) {
    if (!data || !size) return E_FAIL;
    const BYTE* text = nullptr;
    DWORD length = 0;
    const HRESULT hr = ResolveStringResource(node, keyword, nullptr, &text, &length);
    if (hr != S_OK) return hr;
    const char* value = reinterpret_cast<const char*>(text);
    // Exactly these two spellings count as false. Any other value that is present, an empty one
    // included, gives 1; a missing keyword is an error and not false.
    const bool isFalse = Is(value, "FALSE") || Is(value, "False");
    SetOut(type, data, size, kADT_BOOL, isFalse ? &kFalseByte : &kTrueByte, 1);
    return S_OK;
}

// Returns the text as counted bytes instead of a terminated string.
HRESULT CDeviceModel_PlugIn::GetKeywordString(const DqdNodeRef* node, PCSTR keyword, DWORD* type,
                                              const BYTE** data, DWORD* size) {
    if (!data || !size) return E_FAIL;
    const BYTE* text = nullptr;
    DWORD length = 0;
    const HRESULT hr = ResolveStringResource(node, keyword, nullptr, &text, &length);
    if (hr != S_OK) return hr;
    // One is taken off for the terminator, so a resource string "ABC", resolved with size 4, is
    // answered with size 3. A zero length stays 0, since subtracting from an unsigned value would
    // wrap round.
    SetOut(type, data, size, kADT_BINARY, text, length ? length - 1 : 0);
    return S_OK;
}

// ---- names ------------------------------------------------------------------------

HRESULT CDeviceModel_PlugIn::GetFeatureDisplayName(const DqdNodeRef* feature, DWORD* type,
                                                   const BYTE** data, DWORD* size) {
    if (!feature || !data || !size) return E_FAIL;
    const HRESULT hr = Cached(
        Key("DisplayName", description_->GetNodeValue(feature), nullptr, nullptr), type, data, size,
        [&](DWORD* t, const BYTE** d, DWORD* s) { return GetFeatureNameText(feature, t, d, s); });
    if (SUCCEEDED(hr)) return hr;
    return AnswerWide(kUnknownName, type, data, size);
}

HRESULT CDeviceModel_PlugIn::GetOptionDisplayName(const DqdNodeRef* feature, PCSTR option,
                                                  DWORD* type, const BYTE** data, DWORD* size) {
    if (!feature || !option || !data || !size) return E_FAIL;
    const HRESULT hr =
        Cached(Key("DisplayName", description_->GetNodeValue(feature), option, nullptr), type, data,
               size, [&](DWORD* t, const BYTE** d, DWORD* s) {
                   return GetOptionNameText(feature, option, t, d, s);
               });
    if (SUCCEEDED(hr)) return hr;
    // Without a name, an option of a feature whose "*InputType:" is "Integer" is shown as its own
    // keyword: option "12" becomes u"12", 6 bytes with the terminator. The text is interned
    // because option belongs to the caller.
    const char* input = nullptr;
    DWORD length = 0;
    if (description_->GetChildValue(feature, &input, &length, "*InputType:", 0) == S_OK && input &&
        Is(input, "Integer"))
        return AnswerWide(InternWideString(option), type, data, size);
    return AnswerWide(kUnknownName, type, data, size);
}

// Same pattern as the display name but with a separate tag, as both answers exist for the same
// feature and option. Failure again ends in u"unknown" with a success code.
HRESULT CDeviceModel_PlugIn::GetOptionRegisterName(const DqdNodeRef* feature, PCSTR option,
                                                   DWORD* type, const BYTE** data, DWORD* size) {
    if (!feature || !option || !data || !size) return E_FAIL;
    const HRESULT hr =
        Cached(Key("RegisterName", description_->GetNodeValue(feature), option, nullptr), type,
               data, size, [&](DWORD* t, const BYTE** d, DWORD* s) {
                   return GetOptionRegisterNameText(feature, option, t, d, s);
               });
    if (SUCCEEDED(hr)) return hr;
    return AnswerWide(kUnknownName, type, data, size);
}

// A feature without a usable "*DefaultOption:" falls back to its first "*Option:" child, since the
// keyword lookup takes index 0. The order of options in the description therefore decides the
// default in that case.
HRESULT CDeviceModel_PlugIn::GetDefaultOption(const DqdNodeRef* feature, DWORD* type,
                                              const BYTE** data, DWORD* size) {
    if (!feature) return E_FAIL;
    if (ResolveStringResource(feature, "*DefaultOption:", type, data, size) == S_OK) return S_OK;
    return ResolveStringResource(feature, "*Option:", type, data, size);
}

// The wide lookups below pass no type on, so it is set here once one of the two has succeeded.
HRESULT CDeviceModel_PlugIn::GetFeatureNameText(const DqdNodeRef* feature, DWORD* type,
                                                const BYTE** data, DWORD* size) {
    if (!feature || !data || !size) return E_FAIL;
    if (GetNodeKeywordValueW(feature, "*rcNameID:", data, size) != S_OK &&
        GetNodeKeywordValueW(feature, "*Name:", data, size) != S_OK)
        return E_FAIL;
    if (type) *type = kADT_UNICODE;
    return S_OK;
}

// If the option itself does not exist, both lookups fail and the result is E_FAIL, which lets
// GetOptionDisplayName choose its fallback.
HRESULT CDeviceModel_PlugIn::GetOptionNameText(const DqdNodeRef* feature, PCSTR option, DWORD* type,
                                               const BYTE** data, DWORD* size) {
    if (!data || !size) return E_FAIL;
    if (GetOptionKeywordValueW(feature, option, "*rcNameID:", data, size) != S_OK &&
        GetOptionKeywordValueW(feature, option, "*Name:", data, size) != S_OK)
        return E_FAIL;
    if (type) *type = kADT_UNICODE;
    return S_OK;
}

HRESULT CDeviceModel_PlugIn::GetOptionRegisterNameText(const DqdNodeRef* feature, PCSTR option,
                                                       DWORD* type, const BYTE** data,
                                                       DWORD* size) {
    const HRESULT hr = GetOptionKeywordValueW(feature, option, "*rcRegisterNameID:", data, size);
    if (hr == S_OK && type) *type = kADT_UNICODE;
    return hr;
}

// ---- page-size answers ----------------------------------------------------------------

HRESULT CDeviceModel_PlugIn::AnswerFixed(const DqdNodeRef* feature, PCSTR option, PCSTR attribute,
                                         DWORD type, const void* value, DWORD valueSize,
                                         DWORD* outType, const BYTE** data, DWORD* size) {
    if (!feature || !option || !data || !size) return E_FAIL;
    return Cached(Key("PageSize", description_->GetNodeValue(feature), option, attribute), outType,
                  data, size, [&](DWORD* t, const BYTE** d, DWORD* s) {
                      SetOut(t, d, s, type, value, valueSize);
                      return S_OK;
                  });
}

HRESULT CDeviceModel_PlugIn::GetImageableArea(const DqdNodeRef* feature, PCSTR option, DWORD* type,
                                              const BYTE** data, DWORD* size) {
    return AnswerFixed(feature, option, "ImageableArea", kADT_RECT, kImageableArea,
                       sizeof(kImageableArea), type, data, size);
}

HRESULT CDeviceModel_PlugIn::GetPaperDimension(const DqdNodeRef* feature, PCSTR option, DWORD* type,
                                               const BYTE** data, DWORD* size) {
    return AnswerFixed(feature, option, "PaperDimension", kADT_SIZE, kPaperDimension,
                       sizeof(kPaperDimension), type, data, size);
}

HRESULT CDeviceModel_PlugIn::GetHWMargins(const DqdNodeRef* feature, PCSTR option, DWORD* type,
                                          const BYTE** data, DWORD* size) {
    return AnswerFixed(feature, option, "HWMargins", kADT_RECT, kHWMargins, sizeof(kHWMargins),
                       type, data, size);
}

HRESULT CDeviceModel_PlugIn::GetMaxMediaHeight(const DqdNodeRef* feature, PCSTR option, DWORD* type,
                                               const BYTE** data, DWORD* size) {
    return AnswerFixed(feature, option, "MaxMediaHeight", kADT_DWORD, &kMaxMediaHeight,
                       sizeof(kMaxMediaHeight), type, data, size);
}

// The answer is a single DWORD passed by address, 4 bytes of type kADT_DWORD, whereas the area and
// margin answers are arrays of four INT.
HRESULT CDeviceModel_PlugIn::GetMaxMediaWidth(const DqdNodeRef* feature, PCSTR option, DWORD* type,
                                              const BYTE** data, DWORD* size) {
    return AnswerFixed(feature, option, "MaxMediaWidth", kADT_DWORD, &kMaxMediaWidth,
                       sizeof(kMaxMediaWidth), type, data, size);
}

// ---- option references ------------------------------------------------------------

HRESULT CDeviceModel_PlugIn::GetFeatureKeywordText(const DqdNodeRef* feature, PCSTR keyword,
                                                   DWORD* type, const BYTE** data, DWORD* size) {
    if (!feature || !keyword || !data || !size) return E_FAIL;
    return Cached(Key("KeywordText", description_->GetNodeValue(feature), nullptr, keyword), type,
                  data, size, [&](DWORD* t, const BYTE** d, DWORD* s) {
                      return ResolveFeatureOptionReference(feature, keyword, t, d, s);
                  });
}

// The key holds feature, option and keyword, so "*Bitmap:" and "*Icon:" of one option are kept
// apart. The expansion runs on the first request and again after a failure.
HRESULT CDeviceModel_PlugIn::GetOptionKeywordText(const DqdNodeRef* feature, PCSTR option,
                                                  PCSTR keyword, DWORD* type, const BYTE** data,
                                                  DWORD* size) {
    if (!feature || !option || !keyword || !data || !size) return E_FAIL;
    return Cached(Key("KeywordText", description_->GetNodeValue(feature), option, keyword), type,
                  data, size, [&](DWORD* t, const BYTE** d, DWORD* s) {
                      return ResolveOptionOptionReference(feature, option, keyword, t, d, s);
                  });
}

// Refuses a null feature, because ResolveReferenceOf would take a null node as a lookup at global
// level.
HRESULT CDeviceModel_PlugIn::ResolveFeatureOptionReference(const DqdNodeRef* feature, PCSTR keyword,
                                                           DWORD* type, const BYTE** data,
                                                           DWORD* size) {
    if (!feature) return E_FAIL;
    return ResolveReferenceOf(feature, keyword, type, data, size);
}

HRESULT CDeviceModel_PlugIn::ResolveOptionOptionReference(const DqdNodeRef* feature, PCSTR option,
                                                          PCSTR keyword, DWORD* type,
                                                          const BYTE** data, DWORD* size) {
    DqdNodeRef node;
    const HRESULT hr = FindOption(feature, option, &node);
    if (hr != S_OK) return hr;
    return ResolveReferenceOf(&node, keyword, type, data, size);
}

// Expands a value of the form feature.option.rest into name=rest, where name is the "*Name:" value
// of the option referred to. If that option's "*Name:" is "Top", the value "Tray.Upper.3" becomes
// "Top=3", with size 6. A missing dot, feature, option or name gives E_FAIL.
HRESULT CDeviceModel_PlugIn::ResolveReferenceOf(const DqdNodeRef* node, PCSTR keyword, DWORD* type,
                                                const BYTE** data, DWORD* size) {
    if (!keyword || !data || !size) return E_FAIL;
    const BYTE* raw = nullptr;
    DWORD length = 0;
    const HRESULT hr = GetNodeKeywordValue(node, keyword, &raw, &length);
    if (hr != S_OK) return hr;
    const std::string_view value(reinterpret_cast<const char*>(raw));
    const size_t first = value.find('.');
    if (first == std::string_view::npos) return E_FAIL;
    // Just the first two dots separate parts; later ones stay in the rest, so "Tray.Upper.a.b"
    // ends in "=a.b".
    const size_t second = value.find('.', first + 1);
    if (second == std::string_view::npos) return E_FAIL;
    // Copied into strings because a piece of a string_view has no terminator of its own and the
    // lookup takes C strings. In "Tray.Upper.3" the dots are at 4 and 10, so the option starts at
    // 5 and has 10 - 4 - 1 = 5 characters.
    const std::string feature(value.substr(0, first));
    const std::string option(value.substr(first + 1, second - first - 1));
    const BYTE* name = nullptr;
    DWORD nameLength = 0;
    if (GetFeatureOptionKeywordValue(feature.c_str(), option.c_str(), "*Name:", &name,
                                     &nameLength) != S_OK)
        return E_FAIL;
    std::string answer(reinterpret_cast<const char*>(name));
    answer += '=';
    answer += value.substr(second + 1);
    // Taken before the call below, which moves answer away; arguments are evaluated in no fixed
    // order, so calling size() there could see the emptied string.
    const DWORD answerSize = static_cast<DWORD>(answer.size() + 1);
    SetOut(type, data, size, kADT_ASCII, InternNarrow(std::move(answer)), answerSize);
    return S_OK;
}

// ---- keyword texts and resource strings ----------------------------------------------

bool CDeviceModel_PlugIn::LoadResourceString(std::string_view reference, std::u16string& text) {
    std::u16string dlls;
    UINT id = 0;
    bool idParsed = false;
    // A reference whose id is not a number names no string (rather than
    // whatever string 0 might be).
    if (!Qzpf::ParseResourceReference(description_, reference, dlls, id, &idParsed) || !idParsed)
        return false;
    return resources_->LoadString(dlls, id, text);
}

// Shared first half of both resolvers: finds the first child with the keyword and fetches its
// text. data and size are checked here on behalf of the callers but not written.
HRESULT CDeviceModel_PlugIn::FindKeywordValue(const DqdNodeRef* node, PCSTR keyword,
                                              const BYTE** data, DWORD* size, const char*& text,
                                              DWORD& length) {
    if (!keyword || !data || !size) return E_FAIL;
    if (!*keyword) return E_INVALIDARG;
    DqdNodeRef child;
    HRESULT hr = description_->FindNthChild(node, &child, keyword, 0);
    if (hr != S_OK) return hr;
    hr = description_->GetNodeValueEx(&child, &text, &length);
    if (hr != S_OK) return hr;
    // Success without a text is turned into E_FAIL, so that after S_OK the callers may pass text
    // to strstr, which needs a non-null pointer.
    return text ? S_OK : E_FAIL;
}

// Yields the keyword's value as narrow text. A literal is returned as the description's own
// pointer and length, without a copy; a resource reference is loaded, converted to UTF-8 and
// answered from the cache.
HRESULT CDeviceModel_PlugIn::ResolveStringResource(const DqdNodeRef* node, PCSTR keyword,
                                                   DWORD* type, const BYTE** data, DWORD* size) {
    const char* text = nullptr;
    DWORD length = 0;
    if (const HRESULT hr = FindKeywordValue(node, keyword, data, size, text, length); hr != S_OK)
        return hr;
    if (!std::strstr(text, kStringResourceMarker)) {
        SetOut(type, data, size, kADT_ASCII, text, length);
        return S_OK;
    }
    // The key is the reference text itself, so nodes that hold the same reference share one loaded
    // string. This entry holds the narrow form, and for that reason ResolveStringResourceW does
    // not use it.
    if (cache_.Lookup(text, type, data, size)) return S_OK;
    std::u16string wide;
    if (!LoadResourceString(text, wide)) return E_FAIL;
    const std::string narrow = WideToUtf8(wide);
    cache_.Store(text, kADT_ASCII, reinterpret_cast<const BYTE*>(narrow.c_str()),
                 static_cast<DWORD>(narrow.size() + 1));
    // narrow is destroyed on return, so the answer has to come from the cache entry; when that is
    // not found there is nothing lasting to point to, and the call fails.
    return cache_.Lookup(text, type, data, size) ? S_OK : E_FAIL;
}

// Yields the keyword's value as UTF-16. The result is interned rather than put in cache_, so a
// reference is loaded again on each call unless the caller wraps it in Cached, as the display-name
// methods do.
HRESULT CDeviceModel_PlugIn::ResolveStringResourceW(const DqdNodeRef* node, PCSTR keyword,
                                                    DWORD* type, const BYTE** data, DWORD* size) {
    const char* text = nullptr;
    DWORD length = 0;
    if (const HRESULT hr = FindKeywordValue(node, keyword, data, size, text, length); hr != S_OK)
        return hr;
    std::u16string wide;
    if (std::strstr(text, kStringResourceMarker)) {
        if (!LoadResourceString(text, wide)) return E_FAIL;
    } else {
        // An empty value is valid: it converts to an empty text and is answered with 2 bytes, the
        // terminator alone.
        wide = Utf8ToWide(text);
        // A text that does not convert (not UTF-8) is a failure, not "".
        if (wide.empty() && *text) return E_FAIL;
    }
    return AnswerWide(InternWide(std::move(wide)), type, data, size);
}

// ---- helpers ----------------------------------------------------------------------------

std::string CDeviceModel_PlugIn::MakeKeyword(PCSTR name) {
    if (!name) return {};
    return std::string("*") + name + ":";
}

// Joins up to three parts, with a separator before, between and after them. A null part keeps its
// separator, so position counts: ("A", "B", null) gives "*%*A*%*B*%**%*" and ("A", null, "B")
// gives "*%*A*%**%*B*%*". Null and empty parts produce the same key.
std::string CDeviceModel_PlugIn::FormatKeywordPattern(PCSTR first, PCSTR second, PCSTR third) {
    std::string key = "*%*";
    for (PCSTR part : {first, second, third}) {
        if (part) key += part;
        key += "*%*";
    }
    return key;
}

// Supplies the model's description to the free parser and guards against a null text, from which
// no string_view can be built. Unlike LoadResourceString it does not ask whether the id was a
// number.
bool CDeviceModel_PlugIn::ParseResourceReference(PCSTR text, std::u16string& dllList, UINT& id) {
    if (!text) return false;
    return Qzpf::ParseResourceReference(description_, text, dllList, id);
}

}  // namespace Qzpf
