// The paper/output tab's output controls and the buttons, picture and caption
// around its favourites list. The tab is laid out for models with a
// finisher; on a model without one these controls move up by a distance the
// resource DLL gives (string 352501), so the empty part of the tab closes.
#pragma once

#include <string>

#include "config/ui/controls/ctrl_button.h"
#include "config/ui/controls/ctrl_combo.h"
#include "config/ui/controls/ctrl_picture.h"
#include "config/ui/controls/ctrl_static.h"
#include "config/ui/creation/owned_cst_handler.h"
#include "framework/constraints/cst_engine.h"

namespace Qzpf {

class IDataMgr;

// The default string that holds the upward shift, in dialog units.
inline constexpr UINT kPaperOutputShiftString = 352501;

// True when the controls move: not a "ZLT" model, "Finisher" "None",
// "pfsst_FeatureSet" not "QZ" and "CoilPunch" not "True". `dy` is then the
// decimal value of string 352501 (0 when missing or not a number); `dx` is 0.
bool GetPaperOutputLayoutShift(IDataMgr* data, int& dx, int& dy);

// Moves the control's window (and its title when `withTitle` and it has one)
// by the shift, when the shift applies.
void ShiftForPaperOutput(CCtrlBase& control, bool withTitle);

// Output method and output colour: shifted with their titles; hidden (state
// 9) when not available.
class CComboBox_OutputMethod : public CComboBox {
  public:
    using CComboBox::CComboBox;
    bool Initialize(CToolTip* toolTip = nullptr) override;
};
class CComboBox_OutputColor : public CComboBox {
  public:
    using CComboBox::CComboBox;
    bool Initialize(CToolTip* toolTip = nullptr) override;
};
// The output colour picture: shifted, then initialised as any control.
class CBitmapCtrl_OutputColor : public CSelectOptionBitmap {
  public:
    using CSelectOptionBitmap::CSelectOptionBitmap;
    bool Initialize(CToolTip* toolTip = nullptr) override;
};

// The load button shows greyed (state 9) while the printer has no favourite.
class CCstHandler_OpenLoadSetting : public CCstHandler_Override {
  public:
    CCstHandler_OpenLoadSetting(ICstHandler* inner, IDataMgr* data);
    LONG GetFeatureConstraintState(const char* feature) override;
    IDataMgr* GetDataMgr() const { return data_; }

  private:
    IDataMgr* data_;
};

// A button that opens a favourites dialog (its "*Action:"): the load button
// with its own handler, the save and edit buttons.
class CButton_OpenLoadSetting : public CButton, public COwnedCstHandler {
  public:
    CButton_OpenLoadSetting(CSystemUIInfo* owner, IDataMgr* data, HWND dialog, std::string name,
                            std::string targetName)
        : CButton(owner, data, dialog, std::move(name), std::move(targetName), 0) {}
    bool Initialize(CToolTip* toolTip = nullptr) override;
};
class CButton_OpenSaveSetting : public CButton {
  public:
    CButton_OpenSaveSetting(CSystemUIInfo* owner, IDataMgr* data, HWND dialog, std::string name,
                            std::string targetName)
        : CButton(owner, data, dialog, std::move(name), std::move(targetName), 0) {}
    bool Initialize(CToolTip* toolTip = nullptr) override;
};
class CButton_OpenEditSetting : public CButton {
  public:
    CButton_OpenEditSetting(CSystemUIInfo* owner, IDataMgr* data, HWND dialog, std::string name,
                            std::string targetName)
        : CButton(owner, data, dialog, std::move(name), std::move(targetName), 0) {}
    bool Initialize(CToolTip* toolTip = nullptr) override;
};
class CBitmapCtrl_Favorites : public CBitmapCtrl {
  public:
    using CBitmapCtrl::CBitmapCtrl;
    bool Initialize(CToolTip* toolTip = nullptr) override;
};
class CStaticText_Favorites : public CStaticTextTitle {
  public:
    CStaticText_Favorites(CSystemUIInfo* owner, IDataMgr* data, HWND dialog, std::string name,
                          std::string textKey)
        : CStaticTextTitle(owner, data, dialog, std::move(name), std::move(textKey), 3) {}
    bool Initialize(CToolTip* toolTip = nullptr) override;
};

// The Defaults button of the paper/output and general tabs: it also forgets
// the chosen favourite on "PCL", "ZLT" and "RXPL" models.
class CButton_DefaultPaperOutput : public CButton {
  public:
    CButton_DefaultPaperOutput(CSystemUIInfo* owner, IDataMgr* data, HWND dialog, std::string name,
                               std::string targetName)
        : CButton(owner, data, dialog, std::move(name), std::move(targetName), 0) {}
    void ExecuteDefault() override;
};

}  // namespace Qzpf
