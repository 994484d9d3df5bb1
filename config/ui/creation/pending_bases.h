// Re-base: stand-ins for the classes of the control library that is built
// alongside (push buttons with a summary box; single-byte, multi-byte,
// user-ID and summary edit boxes; decimal spin boxes; list views; the
// favourite-name edit combo box; the tray combo box). Each stands on the
// generic class of its layout type and only keeps what the control tables
// hand its constructor; none has behaviour. When the library's classes exist,
// the feature-specific classes derive from them (the class named with each
// stand-in), the tables make them, and this file goes.
#pragma once

#include <string>

#include "config/ui/controls/ctrl_combo.h"
#include "config/ui/controls/ctrl_generic.h"

namespace Qzpf {

// Re-base: CButtonSummary (target name, related control name, text ID).
class CButtonSummary_StandIn : public CButton {
  public:
    CButtonSummary_StandIn(CSystemUIInfo* owner, IDataMgr* data, HWND dialog, std::string name,
                           std::string targetName, std::string relatedControl, int textId)
        : CButton(owner, data, dialog, std::move(name), std::move(targetName), textId),
          relatedControl_(std::move(relatedControl)) {}
    // The summary box at which the button's menu opens and which it updates.
    const std::string& GetRelatedControlName() const { return relatedControl_; }

  private:
    std::string relatedControl_;
};

// Re-base: CEditBoxSBCS, CEditBoxMBCS, CEditBoxMBCS_UserID, CEditBox_Summary.
#define QZ_EDIT_STAND_IN(Class, Base) \
    class Class : public Base {       \
      public:                         \
        using Base::Base;             \
    };
QZ_EDIT_STAND_IN(CEditBoxSBCS_StandIn, CEditBox)
QZ_EDIT_STAND_IN(CEditBoxMBCS_StandIn, CEditBox)
QZ_EDIT_STAND_IN(CEditBoxMBCS_UserID_StandIn, CEditBoxMBCS_StandIn)
QZ_EDIT_STAND_IN(CEditBox_Summary_StandIn, CEditBox)
// Re-base: CEditComboBox_Favorite.
QZ_EDIT_STAND_IN(CEditComboBox_Favorite_StandIn, CEditComboBox)
#undef QZ_EDIT_STAND_IN

// Re-base: CListView (text ID 3, nothing added).
class CListView_StandIn : public CCtrlBase {
  public:
    CListView_StandIn(CSystemUIInfo* owner, IDataMgr* data, HWND dialog, std::string name)
        : CCtrlBase(owner, data, dialog, std::move(name), 3) {}
};

// What a decimal spin box is made with: the digits it shows, the factor
// between the stored integer and the number shown, and whether both follow
// the unit setting.
struct DecimalSpinValues {
    int digits = 0;
    int scale = 1;
    bool unitLinked = false;
};

// Re-base: CSpinEditBox_Decimal (digits, scale, unit-linked).
class CSpinEditBox_Decimal_StandIn : public CSpinEditBox {
  public:
    CSpinEditBox_Decimal_StandIn(CSystemUIInfo* owner, IDataMgr* data, HWND dialog,
                                 std::string name, DecimalSpinValues values)
        : CSpinEditBox(owner, data, dialog, std::move(name)), decimal_(values) {}
    const DecimalSpinValues& GetDecimalValues() const { return decimal_; }

  private:
    DecimalSpinValues decimal_;
};

// Re-base: CComboBox_InputBinAndPaperInfo (show-automatic-paper flag).
class CComboBox_InputBinAndPaperInfo_StandIn : public CComboBox {
  public:
    CComboBox_InputBinAndPaperInfo_StandIn(CSystemUIInfo* owner, IDataMgr* data, HWND dialog,
                                           std::string name, bool showAutomaticPaper)
        : CComboBox(owner, data, dialog, std::move(name)),
          showAutomaticPaper_(showAutomaticPaper) {}
    bool GetShowAutomaticPaper() const { return showAutomaticPaper_; }

  private:
    bool showAutomaticPaper_;
};

}  // namespace Qzpf
