/*
 * Answers the rules' questions about features, options and attributes by putting a table of
 * assumed options in front of a device model manager. A read of a current option asks overlay_
 * first and reaches the manager only when the feature is not assumed; lists, attributes and stored
 * options go straight to the manager. Writes change the overlay alone. The table keeps its live
 * entries sorted by name in the first used_ places, and the binary search in LowerBound relies on
 * that order.
 */
#include "framework/constraints/cst_dmm.h"

#include <algorithm>
#include <list>

#include "framework/model/device_model_mgr.h"
#include "platform/base/text.h"

namespace Qzpf {

// A later value for the same feature replaces the earlier one.
HRESULT CMacroSwitchMap::Set(const std::string& feature, const std::string& value) {
    map_[feature] = value;
    return S_OK;
}

bool CCstDMM::IsFeatureEvaluable(const std::string& feature) {
    // The page order is answered by the core driver, never listed by the
    // manager, yet rules may test it.
    if (feature == "PageOrder") return true;
    // The overlay is not asked, so assuming an option for an unlisted feature does not make it
    // evaluable. A failed listing counts as not listed.
    std::vector<std::string> names;
    if (GetFeatureNames(names) != S_OK) return false;
    return std::find(names.begin(), names.end(), feature) != names.end();
}

HRESULT CCstDMM::GetFeatureNames(std::vector<std::string>& names) {
    return manager_->GetFeatureNames(names);
}

HRESULT CCstDMM::GetOptionNameList(const std::string& feature, std::vector<std::string>& options,
                                   DWORD selector) {
    // The names go behind whatever the caller's vector already holds, and this happens before hr
    // is looked at by anyone, so a failing call may still have added names.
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
    // The overlay holds narrow text, so an assumed option is widened again on each read.
    if (const std::string* assumed = overlay_.Find(feature)) {
        option = qz::ToUtf16(*assumed);
        return S_OK;
    }
    return manager_->GetOptionW(feature, option);
}

HRESULT CCstDMM::GetCurrentOption(const std::string& feature, std::string& option) {
    if (const std::string* assumed = overlay_.Find(feature)) {
        option = *assumed;
        return S_OK;
    }
    return manager_->GetOption(feature, option);
}

HRESULT CCstDMM::ReadCurrentOption(std::string_view feature, std::string& option) {
    if (const std::string* assumed = overlay_.Find(feature)) {
        option = *assumed;
        return S_OK;
    }
    name_.assign(feature);
    return manager_->GetOption(name_, option);
}

// SolveConstraint reads this to restore a feature that had no assumption before a change it has to
// take back.
HRESULT CCstDMM::GetStoredOption(const std::string& feature, std::string& option) {
    return manager_->GetOption(feature, option);
}

HRESULT CCstDMM::SetOverlayWide(const std::string& feature, const std::u16string& option) {
    // A C text ends at its first NUL; the rest never reaches the overlay.
    const std::u16string_view text(option.data(), std::min(option.size(), option.find(u'\0')));
    bool ok = false;
    std::string narrow = qz::ToCodePage(text, CP_UTF8, &ok);
    // Leaving before SetOverlay keeps an earlier assumption for the feature as it was.
    if (!ok) return E_FAIL;
    return SetOverlay(feature, narrow);
}

HRESULT CCstDMM::SetOverlayNumber(const std::string& feature, LONG value) {
    return SetOverlay(feature, std::to_string(value));
}

HRESULT CCstDMM::SetOverlay(std::string_view feature, std::string_view option) {
    overlay_.Set(feature, option);
    return S_OK;
}

void CCstDMM::EraseOverlay(std::string_view feature) {
    overlay_.Erase(feature);
}

void CCstDMM::ClearOverlay() {
    overlay_.Clear();
}

// Halves the range [low, low + count) until it is empty. With B, a, b live and "b" sought, entry 1
// (a) is less, so low becomes 2 and count 1; entry 2 is not less, so count becomes 0 and 2 is
// returned. The result is used_ when every live name is less, so callers must check it before
// reading the entry.
size_t CstOverlay::LowerBound(std::string_view feature) const {
    size_t low = 0, count = used_;
    while (count > 0) {
        const size_t half = count / 2;
        if (CompareNames(entries_[low + half].first, feature) < 0) {
            low += half + 1;
            count -= half + 1;
        } else {
            count = half;
        }
    }
    return low;
}

// The pointer leads into the table: a later Set or Erase can move entries, so use it before
// changing the overlay.
const std::string* CstOverlay::Find(std::string_view feature) const {
    // The solver assumes a handful of changes: comparing each for equality
    // is cheaper than ordering them.
    if (used_ <= kScanned) {
        for (size_t i = 0; i < used_; ++i)
            if (SameName(entries_[i].first, feature)) return &entries_[i].second;
        return nullptr;
    }
    const size_t at = LowerBound(feature);
    return at < used_ && SameName(entries_[at].first, feature) ? &entries_[at].second : nullptr;
}

void CstOverlay::Set(std::string_view feature, std::string_view option) {
    const size_t at = LowerBound(feature);
    if (at < used_ && SameName(entries_[at].first, feature)) {
        entries_[at].second.assign(option);
        return;
    }
    // The first spare entry takes the change and is moved into its place.
    if (used_ == entries_.size()) entries_.emplace_back();
    value_type& spare = entries_[used_];
    // A spare entry often held the same change before: its text stays.
    if (!SameName(spare.first, feature)) spare.first.assign(feature);
    if (!SameName(spare.second, option)) spare.second.assign(option);
    // Taken only after the possible emplace_back, which may reallocate and invalidate iterators.
    // With B, b live and a in the spare place, at is 1 and the rotation turns b, a into a, b.
    const auto first = entries_.begin() + static_cast<std::ptrdiff_t>(at);
    const auto last = entries_.begin() + static_cast<std::ptrdiff_t>(used_);
    std::rotate(first, last, last + 1);
    ++used_;
}

void CstOverlay::Erase(std::string_view feature) {
    const size_t at = LowerBound(feature);
    if (at >= used_ || !SameName(entries_[at].first, feature)) return;
    // The entry moves behind the live ones and keeps its storage.
    const auto first = entries_.begin() + static_cast<std::ptrdiff_t>(at);
    const auto last = entries_.begin() + static_cast<std::ptrdiff_t>(used_);
    // Erasing a from B, a, b turns a, b into b, a; lowering used_ then leaves B, b live and a as
    // the first spare.
    std::rotate(first, first + 1, last);
    --used_;
}

}  // namespace Qzpf
