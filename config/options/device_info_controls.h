// The device settings' installable options and device information: the
// two-column list of installable options the user changes by double-clicking,
// the choice of which settings it shows, the driver's name, the Defaults
// button, and on the bidirectional communication page the switch, the
// retrieval button and the result box. Every change by hand forgets the
// device's remembered network address, so that the next retrieval asks the
// device again.
#pragma once

#include <string>

#include "config/ui/controls/ctrl_button.h"
#include "config/ui/controls/ctrl_combo.h"
#include "config/ui/controls/ctrl_edit.h"
#include "config/ui/controls/ctrl_generic.h"
#include "config/ui/controls/ctrl_radio.h"
#include "config/ui/controls/ctrl_static.h"

namespace Qzpf {

class IDataMgr;

// The dialog item of the communication switch's "On" button.
inline constexpr int kBidiOnItem = 30096;

// Reads the device configuration into the installable options and reports
// the outcome in "ADCResult" (the retrieval object of config/printtime).
void RetrieveDeviceInformation(HWND dialog, IDataMgr* data);

class CListBox_OptionList : public CListBox {
  public:
    using CListBox::CListBox;
    void UpdateState() override;
    INT_PTR OnCommand(CMsgInfo& message) override;
    void ApplyUpdate(int flags, bool valueChanged) override;
    void DrawItemIcon(DRAWITEMSTRUCT*) override {}
    void DrawItemText(DRAWITEMSTRUCT* item) override;
    // Steps the selected option to its next selectable value; 1 when handled.
    virtual INT_PTR OnItemDoubleClick(CMsgInfo& message);
    // The two columns of the row at a shown position.
    std::u16string ColumnName(int shown);
    std::u16string ColumnValue(int shown);
    int GetRowHeight() const { return rowHeight_; }

  protected:
    std::string RowFeature(int shown);
    int rowHeight_ = 0;
};

class CStaticText_ProductName : public CStaticText {
  public:
    CStaticText_ProductName(CSystemUIInfo* owner, IDataMgr* data, HWND dialog, std::string name,
                            std::string textKey)
        : CStaticText(owner, data, dialog, std::move(name), std::move(textKey), 0) {}
    int UpdateDisplay() override;
    bool UseBoldTitle() override { return true; }

  private:
    bool shown_ = false;
};

class CComboBox_SettingsToChange : public CComboBox {
  public:
    using CComboBox::CComboBox;
    INT_PTR OnCommand(CMsgInfo& message) override;
    void ApplyUpdate(int flags, bool valueChanged) override;
};

class CButton_DefaultOptions : public CButton {
  public:
    CButton_DefaultOptions(CSystemUIInfo* owner, IDataMgr* data, HWND dialog, std::string name,
                           std::string targetName)
        : CButton(owner, data, dialog, std::move(name), std::move(targetName), 0) {}
    void ExecuteDefault() override;
};

class CRadioButtons_Option : public CRadioButtons {
  public:
    using CRadioButtons::CRadioButtons;
    INT_PTR OnCommand(CMsgInfo& message) override { return CRadioButtons::OnCommand(message); }
    // True when the layout element's button is checked.
    virtual bool IsButtonChecked(const char* buttonName);
    virtual void RetrieveDeviceInformation();
};

// Switching communication on through its "On" button reads the device first.
class CRadioButtons_BiDirectionalCommunication : public CRadioButtons_Option {
  public:
    using CRadioButtons_Option::CRadioButtons_Option;
    INT_PTR OnCommand(CMsgInfo& message) override;
};

class CEdit_ADCResult : public CEditBox {
  public:
    using CEditBox::CEditBox;
    void OnShowDisplay(int argument) override;
};

class CButton_GetprinterInfomation : public CButton {
  public:
    CButton_GetprinterInfomation(CSystemUIInfo* owner, IDataMgr* data, HWND dialog,
                                 std::string name, std::string targetName)
        : CButton(owner, data, dialog, std::move(name), std::move(targetName), 0) {}
    INT_PTR OnCommand(CMsgInfo& message) override;
};

}  // namespace Qzpf
