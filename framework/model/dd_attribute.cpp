/*
 * Reads entries of a device description by keyword and turns the resource references in their
 * values into strings. Bind gives an attribute its description and node, and GetChildAttribute
 * binds another object the same way, so a caller can walk down the tree. For strings, each value
 * goes through ParseResourceReference, which finds the DLL list under the RESDLL feature, and then
 * to the resource handler that Bind made.
 */
#include "framework/model/dd_attribute.h"

#include <list>

#include "framework/description/resource_reference.h"
#include "framework/util/text_convert.h"

namespace Qzpf {

bool ParseResourceReference(CDeviceDescription_PlugIn* description, std::string_view text,
                            std::u16string& dllList, UINT& id, bool* idParsed) {
    // Cleared first, so that each early return reports an id that was not read.
    if (idParsed) *idParsed = false;
    if (!description) return false;
    std::string_view optionText, idText;
    if (!SplitResourceReference(text, optionText, idText)) return false;
    const std::string option(optionText);
    DqdNodeRef feature, found;
    if (description->FindChild(nullptr, &feature, "*Feature:", "RESDLL") != S_OK) return false;
    if (description->FindChild(&feature, &found, "*Option:", option.c_str()) != S_OK) return false;
    const char* name = nullptr;
    DWORD length = 0;
    if (description->GetChildValue(&found, &name, &length, "*Name:", 0) == S_OK && name)
        dllList = Utf8ToWide(name);
    const bool parsed = ParseResourceId(idText, id);
    if (idParsed) *idParsed = parsed;
    return true;
}

CDDAttribute::~CDDAttribute() = default;

void CDDAttribute::Bind(CDeviceDescription_PlugIn* description, const DqdNodeRef& node) {
    // Moving to another node of the same description keeps the handler. A null description leaves
    // the old one in place but unused, since the object then counts as unbound.
    if (description && (description != description_ || !resources_))
        resources_ = std::make_unique<CResourceHandler>(description->GetDirectory());
    description_ = description;
    node_ = node;
}

HRESULT CDDAttribute::GetChildAttribute(PCSTR keyword, CDDAttribute* child) {
    if (!keyword || !child || !IsBound()) return E_FAIL;
    // Searching into a local node leaves the child as it was when nothing is found.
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
        // An unread id is still 0 here and must not be loaded as if it were string 0.
        if (!ParseResourceReference(description_, value, dlls, id, &idParsed) || !idParsed)
            continue;
        if (resources_->LoadString(dlls, id, text)) texts.push_back(std::move(text));
    }
    return S_OK;
}

}  // namespace Qzpf
