// The binding of a control to one feature: the feature's name, display name
// and display state, and by kind its integer value (Value), its text (Text),
// or its option list with the constraint state of each option and the
// current option (Select, and SelectText with a free text besides). It reads
// and writes the feature through the data manager and reports, for each
// refresh, whether what it caches changed, so that a control redraws only
// that. The virtual operations are in their slot order; the option kinds
// append four.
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

// Option states besides those: 1 selectable without a mark, 2-6 what the
// constraint actions CHANGE, SELECTIONCHANGE, SELECTION, MARKED and NOTALLOW
// make of an option (the option controls choose the marks).
inline constexpr int kOptionSilent = 1;
inline constexpr int kOptionChange = 2;
inline constexpr int kOptionSelection = 3;
inline constexpr int kOptionMarkedWarning = 4;
inline constexpr int kOptionMarked = 5;
inline constexpr int kOptionNotAllowed = 6;

class CDspInfo {
  public:
    // `handler` overrides the data manager's constraint handler (null: none).
    CDspInfo(IDataMgr* data, ICstHandler* handler) : data_(data), handler_(handler) {}
    virtual ~CDspInfo() = default;
    CDspInfo(const CDspInfo&) = delete;
    CDspInfo& operator=(const CDspInfo&) = delete;

    // Binds the feature; true when the binding changed (the kinds then read
    // their limits or options).
    virtual bool BindFeature(const std::string& feature);
    // The feature's constraint state as a display state; true when it changed.
    virtual bool UpdateFeatureState();
    // The constraint states of the options; true when any changed.
    virtual bool UpdateOptionStates();
    // BindFeature, UpdateFeatureState and UpdateOptionStates; true when any was.
    virtual bool Refresh(const std::string& feature);
    // The feature's current value into the cache; true when the cache changed.
    virtual bool ReadValue();
    // The cache into the feature without constraint checks; true when written.
    virtual bool WriteValue();
    // The user's value through the constraint engine (Value kind).
    virtual bool ChangeValue(CCstMessageCreator* creator, int value);
    // The user's pick (its position among the shown options) through the
    // constraint engine (option kinds).
    virtual bool ChangeSelection(CCstMessageCreator* creator, int shown);

    virtual const std::string& GetFeatureName() const;
    virtual const std::u16string& GetDisplayName() const;
    virtual int GetState() const;
    virtual int GetOptionCount() const;
    virtual const std::string& GetOptionName(int index) const;
    virtual const std::u16string& GetOptionText(int index) const;
    virtual int GetOptionState(int index) const;
    virtual int GetCurrentIndex() const;
    virtual void SetCurrentIndex(int index);
    // The position of option `index` among the options that are not hidden.
    virtual int IndexToShown(int index) const;
    // The index of the `shown`-th option that is not hidden; 0 when fewer.
    virtual int ShownToIndex(int shown) const;
    // The index of the first option of that name; 0 when none.
    virtual int FindOption(const std::string& name) const;
    // The next option after the current one (wrapping) in state 0 or 1; the
    // current index when there is none.
    virtual int NextSelectableIndex() const;
    virtual int GetMaxLength() const;
    virtual int GetMinLength() const;
    virtual const std::u16string& GetText() const;
    virtual void SetText(const std::u16string& text);
    virtual int GetMaxValue() const;
    virtual int GetMinValue() const;
    virtual int GetValue() const;
    virtual void SetValue(int value);
    virtual IDataMgr* GetDataMgr() const;
    // The override when there is one, else the data manager's handler.
    virtual ICstHandler* GetCstHandler() const;

    // True for the kinds with options (Select, SelectText and their kinds).
    bool IsOptionKind() const;

  protected:
    IDataMgr* data_;
    ICstHandler* handler_;
    std::string feature_;
    std::u16string displayName_;
    int state_ = kStateNormal;
    const std::string emptyName_;
    const std::u16string emptyText_;
};

// A numeric feature ("*MaxValue:").
class CDspInfo_Value : public CDspInfo {
  public:
    using CDspInfo::CDspInfo;
    ~CDspInfo_Value() override = default;

    bool BindFeature(const std::string& feature) override;
    bool ReadValue() override;
    bool WriteValue() override;
    bool ChangeValue(CCstMessageCreator* creator, int value) override;
    int GetMaxLength() const override;
    int GetMinLength() const override;
    int GetMaxValue() const override;
    int GetMinValue() const override;
    int GetValue() const override;
    void SetValue(int value) override;

  protected:
    int maxLength_ = 1;
    int minLength_ = 1;
    int maxValue_ = 0;
    int minValue_ = 0;
    int value_ = 0;
};

// A text feature ("*MaxLength:" without options).
class CDspInfo_Text : public CDspInfo {
  public:
    using CDspInfo::CDspInfo;
    ~CDspInfo_Text() override = default;

    bool BindFeature(const std::string& feature) override;
    bool ReadValue() override;
    bool WriteValue() override;
    int GetMaxLength() const override;
    int GetMinLength() const override;
    const std::u16string& GetText() const override;
    void SetText(const std::u16string& text) override;

  protected:
    int maxLength_ = 0;
    int minLength_ = 0;
    std::u16string text_;
};

// A feature with options.
class CDspInfo_Select : public CDspInfo {
  public:
    using CDspInfo::CDspInfo;
    ~CDspInfo_Select() override = default;

    struct Option {
        std::string name;     // the option keyword
        std::u16string text;  // its display name
        int state = 0;        // its option state
        bool operator==(const Option&) const = default;
    };

    bool BindFeature(const std::string& feature) override;
    bool UpdateOptionStates() override;
    bool ReadValue() override;
    bool WriteValue() override;
    bool ChangeSelection(CCstMessageCreator* creator, int shown) override;
    int GetOptionCount() const override;
    const std::string& GetOptionName(int index) const override;
    const std::u16string& GetOptionText(int index) const override;
    int GetOptionState(int index) const override;
    int GetCurrentIndex() const override;
    void SetCurrentIndex(int index) override;
    int IndexToShown(int index) const override;
    int ShownToIndex(int shown) const override;
    int FindOption(const std::string& name) const override;
    int NextSelectableIndex() const override;

    // Puts an option at the head of the list.
    virtual void InsertOption(const std::string& name, const std::u16string& text, int state);
    virtual void ClearOptions();
    // Rebuilds the list; true when names, texts or the count changed.
    virtual bool ReloadOptions();
    // The feature's options with their display names, all in state 0.
    virtual bool BuildOptionList(std::vector<Option>& list);

    // The pick of the option-stepping picture: with "Collate" on, a step
    // first turns "RotateSort" on and then off again before Collate moves.
    bool ChangeSelectionCollate(CCstMessageCreator* creator, int shown);

  protected:
    // The index of the option at a shown position; -1 when no shown option
    // stands there (a pick past the list changes nothing, where
    // `ShownToIndex` would answer the first option, hidden or not).
    int ShownOption(int shown) const;

    std::vector<Option> options_;
    int current_ = 0;
};

// A feature with options and a free text ("*MaxLength:").
class CDspInfo_SelectText : public CDspInfo_Select {
  public:
    using CDspInfo_Select::CDspInfo_Select;
    ~CDspInfo_SelectText() override = default;

    bool BindFeature(const std::string& feature) override;
    bool ReadValue() override;
    bool WriteValue() override;
    int GetMaxLength() const override;
    int GetMinLength() const override;
    const std::u16string& GetText() const override;
    void SetText(const std::u16string& text) override;

  protected:
    int maxLength_ = 0;
    int minLength_ = 0;
    std::u16string text_;
};

// The kind for a feature, not bound yet: options give Select (SelectText
// with "*MaxLength:"); without options "*MaxValue:" gives Value,
// "*MaxLength:" Text, and anything else the plain binding.
std::unique_ptr<CDspInfo> CreateDspInfo(IDataMgr* data, const std::string& feature,
                                        ICstHandler* handler);

}  // namespace Qzpf
