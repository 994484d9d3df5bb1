// The constraint engine's view of the settings: the device model manager's
// features, options and attributes, with an overlay of assumed options that
// the solver sets before it makes a change, and the optional map in which
// macro switches record what they read.
#pragma once

#include <map>
#include <string>
#include <vector>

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
    // The manager's current option, ignoring the overlay.
    virtual HRESULT GetStoredOption(const std::string& feature, std::string& option);
    virtual HRESULT SetOverlayWide(const std::string& feature, const std::u16string& option);
    virtual HRESULT SetOverlayNumber(const std::string& feature, LONG value);
    virtual HRESULT SetOverlay(const std::string& feature, const std::string& option);
    virtual void EraseOverlay(const std::string& feature);
    virtual void ClearOverlay();
    virtual const std::map<std::string, std::string>& GetOverlay() const { return overlay_; }
    virtual IDeviceModelMgr* GetDeviceModelMgr() { return manager_; }
    // Not owned; null for none.
    virtual void SetMacroSwitchMap(CMacroSwitchMap* map) { switchMap_ = map; }
    virtual CMacroSwitchMap* GetMacroSwitchMap() { return switchMap_; }

  private:
    // Takes an entry out of the overlay, kept for a later SetOverlay while
    // there are few spare ones.
    void Keep(std::map<std::string, std::string>::iterator it);

    IDeviceModelMgr* manager_;
    // Ordered by the feature names' bytes: the solver collects its changes
    // in this order.
    std::map<std::string, std::string> overlay_;
    // Entries taken out of the overlay: every change the solver examines is
    // assumed and dropped again, so entries are reused instead of allocated.
    static constexpr size_t kSpareEntries = 64;
    std::vector<std::map<std::string, std::string>::node_type> spare_;
    CMacroSwitchMap* switchMap_ = nullptr;
};

}  // namespace Qzpf
