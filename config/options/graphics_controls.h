// The controls of the graphics and colour tabs that refine the generic ones:
// the application-zoom slider (with its scale labels) and edit box, the
// toner-save check box and combo box with the title one of them owns, the
// print-position summary, and the colour-correction lists hidden in the
// general graphics mode.
#pragma once

#include <memory>
#include <string>

#include "config/ui/controls/ctrl_check.h"
#include "config/ui/controls/ctrl_combo.h"
#include "config/ui/controls/ctrl_edit.h"
#include "config/ui/controls/ctrl_generic.h"
#include "config/ui/creation/owned_cst_handler.h"
#include "framework/constraints/cst_engine.h"

namespace Qzpf {

class IDataMgr;

// "-" for a negative value, then whole part "." remainder of |value| with
// one or two decimals.
std::u16string FormatShiftValue(LONG value, int decimals);
// The print-position summary: the position line, and with "PrintPosition"
// "Adjust" the shifts in the default unit of "Units".
std::u16string BuildImageShiftSummary(IDataMgr* data);

// Hidden (10) while "GraphicsMode" is "General"; the inner state otherwise.
class CCstHandler_GraphicsMode : public CCstHandler_Override {
  public:
    CCstHandler_GraphicsMode(ICstHandler* inner, IDataMgr* data);
    LONG GetFeatureConstraintState(const char* feature) override;

  private:
    IDataMgr* data_;
};

class CListBox_GraphicsMode : public CListBox, public COwnedCstHandler {
  public:
    using CListBox::CListBox;
    // The display info made again over the graphics-mode handler.
    bool Initialize(CToolTip* toolTip = nullptr) override;
};

// The slider's state also on its scale labels, dialog items 10533-10537.
class CSliderCtrl_AppZoomValue : public CSliderCtrl {
  public:
    using CSliderCtrl::CSliderCtrl;
    void UpdateState() override;
};

// Checked only while the graphics tab is the current display.
class CEditBox_AppZoomValue : public CEditBox_Value {
  public:
    using CEditBox_Value::CEditBox_Value;
    bool Validate() override;
};

// The title "TXT_T005_TonerSave" follows the control its layout feature names.
class CCheckBox_TonerSave : public CCheckBox {
  public:
    using CCheckBox::CCheckBox;
    void UpdateState() override;
};
class CComboBox_TonerSave : public CComboBox {
  public:
    using CComboBox::CComboBox;
    void UpdateState() override;
};

class CEditBox_ImageShiftSummary : public CEditBox_Summary {
  public:
    using CEditBox_Summary::CEditBox_Summary;
    int UpdateDisplay() override;

  protected:
    short shown_ = 1;
};

}  // namespace Qzpf
