// The binding of a control to one feature: the feature's name, display name
// and display state, and for features with options the option list with the
// constraint state of each option and the current option. It reads and
// writes the feature through the data manager and reports, for each refresh,
// whether what it caches changed, so that a control redraws only that.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/base/wintypes.h"

namespace Qzpf {

class CCstMessageCreator;
class ICstHandler;
class IDataMgr;

// Display states of controls and options.
inline constexpr int kStateNormal = 0;
inline constexpr int kStateChecked = 7;
inline constexpr int kStateGreyed = 8;
inline constexpr int kStateHidden = 9;

class CDspInfo {
  public:
    CDspInfo(IDataMgr* data, ICstHandler* handler) : data_(data), handler_(handler) {}
    virtual ~CDspInfo() = default;

    // True when the binding changed.
    virtual bool BindFeature(const std::string& feature);
    // The feature's constraint state as a display state; true when it changed.
    virtual bool UpdateFeatureState();
    virtual bool UpdateOptionStates() { return false; }
    virtual bool Refresh(const std::string& feature);
    // The feature's current value into the cache; true when the cache changed.
    virtual bool ReadValue() { return false; }
    virtual bool WriteValue() { return false; }
    virtual bool ChangeSelection(CCstMessageCreator*, int) { return false; }

    const std::string& GetFeatureName() const { return feature_; }
    const std::u16string& GetDisplayName() const { return displayName_; }
    int GetState() const { return state_; }
    virtual int GetOptionCount() const { return 0; }
    virtual std::string GetOptionName(int) const { return {}; }
    virtual std::u16string GetOptionText(int) const { return {}; }
    virtual int GetOptionState(int) const { return 0; }
    virtual int GetCurrentIndex() const { return 0; }
    virtual int IndexToShown(int) const { return 0; }
    virtual int ShownToIndex(int) const { return 0; }
    virtual bool IsOptionKind() const { return false; }
    IDataMgr* GetDataMgr() const { return data_; }
    ICstHandler* GetCstHandler() const;

  protected:
    IDataMgr* data_;
    ICstHandler* handler_;
    std::string feature_;
    std::u16string displayName_;
    int state_ = kStateNormal;
};

class CDspInfo_Select : public CDspInfo {
  public:
    using CDspInfo::CDspInfo;

    struct Option {
        std::string name;
        std::u16string text;
        int state = 0;
    };

    bool BindFeature(const std::string& feature) override;
    bool UpdateOptionStates() override;
    bool ReadValue() override;
    bool WriteValue() override;
    bool ChangeSelection(CCstMessageCreator* creator, int shown) override;

    int GetOptionCount() const override { return static_cast<int>(options_.size()); }
    std::string GetOptionName(int index) const override;
    std::u16string GetOptionText(int index) const override;
    int GetOptionState(int index) const override;
    int GetCurrentIndex() const override { return current_; }
    int IndexToShown(int index) const override;
    int ShownToIndex(int shown) const override;
    bool IsOptionKind() const override { return true; }
    bool ReloadOptions();
    bool BuildOptionList(std::vector<Option>& list) const;

  private:
    std::vector<Option> options_;
    int current_ = 0;
};

// The kind for a feature: options give the Select kind; the other kinds are
// not built yet and give the plain binding (name, display name, state).
std::unique_ptr<CDspInfo> CreateDspInfo(IDataMgr* data, const std::string& feature,
                                        ICstHandler* handler);

}  // namespace Qzpf
