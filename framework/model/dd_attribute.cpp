#include "framework/model/dd_attribute.h"

#include <cstdint>
#include <limits>
#include <list>

#include "framework/util/text_convert.h"

namespace Qzpf {
namespace {

// A plain decimal number (digits only) that fits 32 bits.
bool ParseDecimalId(std::string_view text, UINT& id) {
    if (text.empty()) return false;
    std::uint64_t value = 0;
    for (const char c : text) {
        if (c < '0' || c > '9') return false;
        value = value * 10 + static_cast<unsigned>(c - '0');
        if (value > std::numeric_limits<std::uint32_t>::max()) return false;
    }
    id = static_cast<UINT>(value);
    return true;
}

}  // namespace

bool ParseResourceReference(CDeviceDescription_PlugIn* description, std::string_view text,
                            std::u16string& dllList, UINT& id, bool* idParsed) {
    if (idParsed) *idParsed = false;
    if (!description) return false;
    const size_t marker = text.find(kResourceReferenceMarker);
    if (marker == std::string_view::npos) return false;
    const std::string_view rest = text.substr(marker + kResourceReferenceMarker.size());
    const size_t dot = rest.find('.');
    if (dot == std::string_view::npos) return false;
    const std::string option(rest.substr(0, dot));
    DqdNodeRef feature, found;
    if (description->FindChild(nullptr, &feature, "*Feature:", "RESDLL") != S_OK) return false;
    if (description->FindChild(&feature, &found, "*Option:", option.c_str()) != S_OK) return false;
    const char* name = nullptr;
    DWORD length = 0;
    if (description->GetChildValue(&found, &name, &length, "*Name:", 0) == S_OK && name)
        dllList = Utf8ToWide(name);
    const bool parsed = ParseDecimalId(rest.substr(dot + 1), id);
    if (idParsed) *idParsed = parsed;
    return true;
}

CDDAttribute::~CDDAttribute() = default;

void CDDAttribute::Bind(CDeviceDescription_PlugIn* description, const DqdNodeRef& node) {
    if (description && (description != description_ || !resources_))
        resources_ = std::make_unique<CResourceHandler>(description->GetDirectory());
    description_ = description;
    node_ = node;
}

HRESULT CDDAttribute::GetChildAttribute(PCSTR keyword, CDDAttribute* child) {
    if (!keyword || !child || !IsBound()) return E_FAIL;
    DqdNodeRef found;
    const HRESULT hr = description_->FindNthChild(&node_, &found, keyword, 0);
    if (hr != S_OK) return hr;
    child->Bind(description_, found);
    return S_OK;
}

HRESULT CDDAttribute::GetValue(PCSTR keyword, std::string& value) {
    if (!keyword || !IsBound()) return E_FAIL;
    const char* text = nullptr;
    DWORD length = 0;
    const HRESULT hr = description_->GetChildValue(&node_, &text, &length, keyword, 0);
    if (hr != S_OK) return hr;
    value = text ? text : "";
    return S_OK;
}

HRESULT CDDAttribute::GetResourceStrings(PCSTR keyword, std::vector<std::string>& texts) {
    std::vector<std::u16string> wide;
    const HRESULT hr = GetResourceStringsW(keyword, wide);
    if (hr != S_OK) return hr;
    for (const std::u16string& w : wide) texts.push_back(WideToUtf8(w));
    return S_OK;
}

HRESULT CDDAttribute::GetResourceStringsW(PCSTR keyword, std::vector<std::u16string>& texts) {
    if (!keyword || !IsBound()) return E_FAIL;
    std::list<std::string> values;
    const HRESULT hr = description_->GetValuesByKeyword(&node_, values, keyword, false);
    if (hr != S_OK) return hr;
    for (const std::string& value : values) {
        std::u16string dlls, text;
        UINT id = 0;
        bool idParsed = false;
        if (!ParseResourceReference(description_, value, dlls, id, &idParsed) || !idParsed)
            continue;
        if (resources_->LoadString(dlls, id, text)) texts.push_back(std::move(text));
    }
    return S_OK;
}

}  // namespace Qzpf
