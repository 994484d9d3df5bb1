// The constraint engine's view of the settings: the device model manager's
// features, options and attributes, with an overlay of assumed options that
// the solver sets before it makes a change, and the optional map in which
// macro switches record what they read.
#pragma once

#include <algorithm>
#include <cstddef>
#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "framework/constraints/cst_names.h"
#include "platform/base/wintypes.h"

namespace Qzpf {

class IDeviceModelMgr;

// Feature name to the value a macro switch read. Owned by whoever made it.
class CMacroSwitchMap {
  public:
    virtual HRESULT Set(const std::string& feature, const std::string& value);
    virtual std::map<std::string, std::string>& GetMap() { return map_; }
    virtual void Clear() { map_.clear(); }

  private:
    std::map<std::string, std::string> map_;
};

// The options the solver assumes, by feature, ordered by the feature names'
// bytes (the solver collects its changes in this order). A flat table: every
// change the solver examines is assumed and dropped again, so entries past
// the live ones keep their strings' storage for the next change instead of
// allocating.
class CstOverlay {
  public:
    using value_type = std::pair<std::string, std::string>;
    using iterator = std::vector<value_type>::const_iterator;
    using const_iterator = iterator;

    const_iterator begin() const { return entries_.begin(); }
    const_iterator end() const { return entries_.begin() + static_cast<std::ptrdiff_t>(used_); }
    size_t size() const { return used_; }
    bool empty() const { return used_ == 0; }
    size_t count(std::string_view feature) const { return Find(feature) != nullptr ? 1 : 0; }
    // The assumed option, or null.
    const std::string* Find(std::string_view feature) const;
    void Set(std::string_view feature, std::string_view option);
    void Erase(std::string_view feature);
    void Clear() { used_ = 0; }
    // The same entries in the same order.
    bool operator==(const std::map<std::string, std::string>& other) const {
        return std::equal(begin(), end(), other.begin(), other.end(),
                          [](const value_type& a, const auto& b) {
                              return SameName(a.first, b.first) && SameName(a.second, b.second);
                          });
    }

  private:
    // The first live entry whose feature is not less than `feature`.
    size_t LowerBound(std::string_view feature) const;
    // Up to this many live entries Find compares each instead of searching.
    static constexpr size_t kScanned = 8;

    std::vector<value_type> entries_;
    size_t used_ = 0;
};

class CCstDMM {
  public:
    // The manager is not owned and must outlive the view.
    explicit CCstDMM(IDeviceModelMgr* manager) : manager_(manager) {}
    virtual ~CCstDMM() = default;

    // True for "PageOrder", else when the manager lists the feature.
    virtual bool IsFeatureEvaluable(const std::string& feature);
    // Forwarded unchanged to the manager's operations of the same name.
    virtual HRESULT GetFeatureNames(std::vector<std::string>& names);
    virtual HRESULT GetOptionNameList(const std::string& feature, std::vector<std::string>& options,
                                      DWORD selector);
    virtual HRESULT GetOptionNames(const std::string& feature, std::vector<std::string>& options,
                                   DWORD selector);
    virtual HRESULT GetGlobalAttributeString(const std::string& keyword, std::string& text);
    virtual HRESULT GetFeatureAttributeValues(const std::string& feature,
                                              const std::string& keyword,
                                              std::vector<std::string>& values);
    virtual HRESULT GetOptionAttributeValues(const std::string& feature, const std::string& option,
                                             const std::string& keyword,
                                             std::vector<std::string>& values);
    // The assumed option when the overlay holds the feature (S_OK), else the
    // manager's current option.
    virtual HRESULT GetCurrentOptionName(const std::string& feature, std::u16string& option);
    virtual HRESULT GetCurrentOption(const std::string& feature, std::string& option);
    // As GetCurrentOption, for a name that is not a string: the text is
    // copied only when the manager is asked, into storage the view keeps.
    HRESULT ReadCurrentOption(std::string_view feature, std::string& option);
    // The manager's current option, ignoring the overlay.
    virtual HRESULT GetStoredOption(const std::string& feature, std::string& option);
    virtual HRESULT SetOverlayWide(const std::string& feature, const std::u16string& option);
    virtual HRESULT SetOverlayNumber(const std::string& feature, LONG value);
    virtual HRESULT SetOverlay(std::string_view feature, std::string_view option);
    virtual void EraseOverlay(std::string_view feature);
    virtual void ClearOverlay();
    virtual const CstOverlay& GetOverlay() const { return overlay_; }
    virtual IDeviceModelMgr* GetDeviceModelMgr() { return manager_; }
    // Not owned; null for none.
    virtual void SetMacroSwitchMap(CMacroSwitchMap* map) { switchMap_ = map; }
    virtual CMacroSwitchMap* GetMacroSwitchMap() { return switchMap_; }

  private:
    IDeviceModelMgr* manager_;
    CstOverlay overlay_;
    CMacroSwitchMap* switchMap_ = nullptr;
    std::string name_;  // ReadCurrentOption's copy of the name
};

}  // namespace Qzpf
