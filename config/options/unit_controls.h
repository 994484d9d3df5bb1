// The unit groups, unit labels and measurement boxes that only make sense
// while another setting has a particular value (the print position, booklet
// finishing, tab margin shift and creep dialogs). Instead of rules in the
// description, each such control binds its feature through a small
// constraint handler of its own that asks the sheet's handler everything but
// rewrites the feature's state from that one setting. Also the dialogs'
// template choices: the tab margin shift's templates, the creep paper type's
// sizes and the creep margin's widened range.
#pragma once

#include <memory>
#include <string>

#include "config/ui/controls/ctrl_button.h"
#include "config/ui/controls/ctrl_combo.h"
#include "config/ui/controls/ctrl_edit.h"
#include "config/ui/controls/ctrl_radio.h"
#include "config/ui/controls/ctrl_static.h"
#include "config/ui/creation/owned_cst_handler.h"
#include "framework/constraints/cst_engine.h"

namespace Qzpf {

class IDataMgr;

// ---- feature-state overrides ------------------------------------------------------------------

// When one setting has (or lacks) a value, the feature's state is `state`
// (constraint action 9 shown but disabled, 10 hidden); otherwise, and when
// the setting cannot be read unless `unreadFires`, the inner handler's state.
struct FeatureStateRule {
    const char* setting;
    const char* value;
    bool whenEqual;  // fires when the setting equals `value` (else when it differs)
    LONG state;
    bool unreadFires;
};

class CCstHandler_FeatureStateOverride : public CCstHandler_Override {
  public:
    // Neither is owned.
    CCstHandler_FeatureStateOverride(ICstHandler* inner, IDataMgr* data,
                                     const FeatureStateRule& rule);
    LONG GetFeatureConstraintState(const char* feature) override;
    IDataMgr* GetDataMgr() const { return data_; }

  private:
    IDataMgr* data_;
    const FeatureStateRule& rule_;
};

#define QZ_STATE_OVERRIDE(Class)                                      \
    class Class : public CCstHandler_FeatureStateOverride {           \
      public:                                                         \
        static const FeatureStateRule kRule;                          \
        Class(ICstHandler* inner, IDataMgr* data)                     \
            : CCstHandler_FeatureStateOverride(inner, data, kRule) {} \
    };
// "PrintPosition" is "NotAdjust": hidden.
QZ_STATE_OVERRIDE(CCstHandler_PrintPositionUnits)
// "PageLayout" is not "Booklet": dimmed.
QZ_STATE_OVERRIDE(CCstHandler_BookletFinishingUnits)
// "CenterMargin" is "Off": dimmed.
QZ_STATE_OVERRIDE(CCstHandler_BookletFinishingUnitsText)
// "TabMarginShift" is not "Custom", or cannot be read: dimmed.
QZ_STATE_OVERRIDE(CCstHandler_TabMarginShift)
// "Creep" is "Off": dimmed.
QZ_STATE_OVERRIDE(CCstHandler_CreepSettingUnits)
#undef QZ_STATE_OVERRIDE
// The booklet creation dialog's unit group and label follow the same rules.
using CCstHandler_BookletCreationUnits = CCstHandler_BookletFinishingUnits;
using CCstHandler_BookletCreationUnitsText = CCstHandler_BookletFinishingUnitsText;

// The sheet's constraint handler, which an override asks first.
ICstHandler* SheetCstHandler(const CCtrlBase& control);
// Binds the control's layout feature through `handler`, which `owner`
// keeps; the binding made before goes.
void InstallOverride(CCtrlBase& control, COwnedCstHandler& owner,
                     std::unique_ptr<ICstHandler> handler);
template <class Handler>
void BindThroughOverride(CCtrlBase& control, COwnedCstHandler& owner) {
    InstallOverride(control, owner,
                    std::make_unique<Handler>(SheetCstHandler(control), control.GetDataMgr()));
}

// ---- controls ---------------------------------------------------------------------------------

// Unit radio groups: the units group's own initialisation (back to the
// default unit), then the binding through the handler.
template <class Handler>
class CRadioButtons_UnitsOverride : public CRadioButtons_Units, public COwnedCstHandler {
  public:
    using CRadioButtons_Units::CRadioButtons_Units;
    bool Initialize(CToolTip* toolTip = nullptr) override {
        if (HasDspInfo()) return true;
        if (!CRadioButtons_Units::Initialize(toolTip)) return false;
        BindThroughOverride<Handler>(*this, *this);
        return true;
    }
};

// Unit labels: the plain control's initialisation, then the binding.
template <class Handler>
class CStaticText_UnitsOverride : public CStaticText_Units, public COwnedCstHandler {
  public:
    CStaticText_UnitsOverride(CSystemUIInfo* owner, IDataMgr* data, HWND dialog, std::string name,
                              std::string textKey)
        : CStaticText_Units(owner, data, dialog, std::move(name), std::move(textKey), 0) {}
    bool Initialize(CToolTip* toolTip = nullptr) override {
        if (HasDspInfo()) return true;
        if (!CCtrlBase::Initialize(toolTip)) return false;
        BindThroughOverride<Handler>(*this, *this);
        return true;
    }
};

class CRadioButtons_PrintPositionUnits
    : public CRadioButtons_UnitsOverride<CCstHandler_PrintPositionUnits> {
  public:
    using CRadioButtons_UnitsOverride::CRadioButtons_UnitsOverride;
};
class CRadioButtons_BookletFinishingUnits
    : public CRadioButtons_UnitsOverride<CCstHandler_BookletFinishingUnits> {
  public:
    using CRadioButtons_UnitsOverride::CRadioButtons_UnitsOverride;
};
class CRadioButtons_CreepSettingUnits
    : public CRadioButtons_UnitsOverride<CCstHandler_CreepSettingUnits> {
  public:
    using CRadioButtons_UnitsOverride::CRadioButtons_UnitsOverride;
};
// Also follows the template's unit: "LetterTemplate" inches, "A4Template"
// millimetres.
class CRadioButtons_TabMarginShiftUnits
    : public CRadioButtons_UnitsOverride<CCstHandler_TabMarginShift> {
  public:
    using CRadioButtons_UnitsOverride::CRadioButtons_UnitsOverride;
    int GetUpdateFlags() override;
};

class CStaticText_PrintPositionUnits
    : public CStaticText_UnitsOverride<CCstHandler_PrintPositionUnits> {
  public:
    using CStaticText_UnitsOverride::CStaticText_UnitsOverride;
};
class CStaticText_BookletFinishingUnits
    : public CStaticText_UnitsOverride<CCstHandler_BookletFinishingUnitsText> {
  public:
    using CStaticText_UnitsOverride::CStaticText_UnitsOverride;
};
class CStaticText_TabMarginShiftUnitsText
    : public CStaticText_UnitsOverride<CCstHandler_TabMarginShift> {
  public:
    using CStaticText_UnitsOverride::CStaticText_UnitsOverride;
};

// The tab margin shift's value: a template stores its own value first.
class CSpinEditBox_TabMarginShiftValue : public CSpinEditBox_Decimal, public COwnedCstHandler {
  public:
    CSpinEditBox_TabMarginShiftValue(CSystemUIInfo* owner, IDataMgr* data, HWND dialog,
                                     std::string name, int digits, int scale)
        : CSpinEditBox_Decimal(owner, data, dialog, std::move(name), digits, scale, true) {}
    bool Initialize(CToolTip* toolTip = nullptr) override;
    int UpdateDisplay() override;
};

// The tab margin shift's template choice: a template picked stores its value.
class CComboBox_TabMarginShift : public CComboBox {
  public:
    using CComboBox::CComboBox;
    // After the option's own action, when the pick took or was current.
    INT_PTR OnSelectAction(int option) override;
};

// The print position's Defaults: all but the position picture.
class CButton_PrintPosition_Default : public CButton {
  public:
    using CButton::CButton;
    void ExecuteDefault() override;
};

// The creep paper type: "Normal" and "Thick" copy their paper's creep size
// (read once, at the first initialisation) into "CreepSize".
class CComboBox_CreepPaperType : public CComboBox {
  public:
    using CComboBox::CComboBox;
    bool Initialize(CToolTip* toolTip = nullptr) override;
    void UpdateState() override;
    INT_PTR OnSelEndOK(CMsgInfo& message) override;

  protected:
    void ApplyCreepSize();

    LONG normalSize_ = 0;
    LONG thickSize_ = 0;
    bool normalRead_ = false;
    bool thickRead_ = false;
};

// The value a tab margin shift template stores: 127 for the letter and A4
// templates, 0 for no shift; false for any other option.
bool TabMarginShiftTemplateValue(const std::string& option, LONG& value);

// The range of a box shown with fewer decimals than it stores, widened by
// half a unit of the first decimal not shown, away from zero, so that each
// end still shows as itself; `scale` a power of ten.
void WidenRangeForShownDecimals(LONG& maximum, LONG& minimum, LONG scale, int shownDecimals);

}  // namespace Qzpf

// The creep margin of booklets stands outside the plug-in's namespace.
class CSpinEditBox_CreepMarginSize : public Qzpf::CSpinEditBox_Decimal {
  public:
    CSpinEditBox_CreepMarginSize(Qzpf::CSystemUIInfo* owner, Qzpf::IDataMgr* data, HWND dialog,
                                 std::string name, int digits, int scale)
        : CSpinEditBox_Decimal(owner, data, dialog, std::move(name), digits, scale, true) {}
    void GetRange(LONG& maximum, LONG& minimum) override;
};
