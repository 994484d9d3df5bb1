#include "framework/constraints/cst_dmm.h"

#include <algorithm>
#include <list>

#include "framework/model/device_model_mgr.h"
#include "platform/base/text.h"

namespace Qzpf {

HRESULT CMacroSwitchMap::Set(const std::string& feature, const std::string& value) {
    map_[feature] = value;
    return S_OK;
}

bool CCstDMM::IsFeatureEvaluable(const std::string& feature) {
    // The page order is answered by the core driver, never listed by the
    // manager, yet rules may test it.
    if (feature == "PageOrder") return true;
    std::vector<std::string> names;
    if (GetFeatureNames(names) != S_OK) return false;
    return std::find(names.begin(), names.end(), feature) != names.end();
}

HRESULT CCstDMM::GetFeatureNames(std::vector<std::string>& names) {
    return manager_->GetFeatureNames(names);
}

HRESULT CCstDMM::GetOptionNameList(const std::string& feature, std::vector<std::string>& options,
                                   DWORD selector) {
    std::list<std::string> list;
    const HRESULT hr = manager_->GetOptionNameList(feature, list, selector);
    options.insert(options.end(), list.begin(), list.end());
    return hr;
}

HRESULT CCstDMM::GetOptionNames(const std::string& feature, std::vector<std::string>& options,
                                DWORD selector) {
    return manager_->GetOptionNames(feature, options, selector);
}

HRESULT CCstDMM::GetGlobalAttributeString(const std::string& keyword, std::string& text) {
    return manager_->GetGlobalAttributeString(keyword, text);
}

HRESULT CCstDMM::GetFeatureAttributeValues(const std::string& feature, const std::string& keyword,
                                           std::vector<std::string>& values) {
    return manager_->GetFeatureAttributeValues(feature, keyword, values);
}

HRESULT CCstDMM::GetOptionAttributeValues(const std::string& feature, const std::string& option,
                                          const std::string& keyword,
                                          std::vector<std::string>& values) {
    return manager_->GetOptionAttributeValues(feature, option, keyword, values);
}

HRESULT CCstDMM::GetCurrentOptionName(const std::string& feature, std::u16string& option) {
    auto it = overlay_.find(feature);
    if (it != overlay_.end()) {
        option = qz::ToUtf16(it->second);
        return S_OK;
    }
    return manager_->GetOptionW(feature, option);
}

HRESULT CCstDMM::GetCurrentOption(const std::string& feature, std::string& option) {
    auto it = overlay_.find(feature);
    if (it != overlay_.end()) {
        option = it->second;
        return S_OK;
    }
    return manager_->GetOption(feature, option);
}

HRESULT CCstDMM::GetStoredOption(const std::string& feature, std::string& option) {
    return manager_->GetOption(feature, option);
}

HRESULT CCstDMM::SetOverlayWide(const std::string& feature, const std::u16string& option) {
    // A C text ends at its first NUL; the rest never reaches the overlay.
    const std::u16string_view text(option.data(), std::min(option.size(), option.find(u'\0')));
    bool ok = false;
    std::string narrow = qz::ToCodePage(text, CP_UTF8, &ok);
    if (!ok) return E_FAIL;
    return SetOverlay(feature, narrow);
}

HRESULT CCstDMM::SetOverlayNumber(const std::string& feature, LONG value) {
    return SetOverlay(feature, std::to_string(value));
}

HRESULT CCstDMM::SetOverlay(const std::string& feature, const std::string& option) {
    auto it = overlay_.lower_bound(feature);
    if (it != overlay_.end() && it->first == feature) {
        it->second = option;
    } else if (!spare_.empty()) {
        // An entry erased earlier is filled again instead of allocating one.
        auto node = std::move(spare_.back());
        spare_.pop_back();
        node.key() = feature;
        node.mapped() = option;
        overlay_.insert(it, std::move(node));
    } else {
        overlay_.emplace_hint(it, feature, option);
    }
    return S_OK;
}

void CCstDMM::Keep(std::map<std::string, std::string>::iterator it) {
    if (spare_.size() < kSpareEntries) {
        spare_.push_back(overlay_.extract(it));
    } else {
        overlay_.erase(it);
    }
}

void CCstDMM::EraseOverlay(const std::string& feature) {
    auto it = overlay_.find(feature);
    if (it != overlay_.end()) Keep(it);
}

void CCstDMM::ClearOverlay() {
    while (!overlay_.empty()) Keep(overlay_.begin());
}

}  // namespace Qzpf
