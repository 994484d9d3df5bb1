// The accounting dialog's choices and buttons and the user-details pop-up's
// OK: the accounting-system choice (its tool offered only when the
// user-identification component is installed), the owner-name source
// (its dependent settings change silently, and the password goes with the
// name), the Defaults button of a user without rights, and the pop-up's OK
// greyed while the entry it needs is empty. Each choice binds its feature
// through a constraint handler of its own over the sheet's.
#pragma once

#include <memory>
#include <string>

#include "config/ui/controls/ctrl_button.h"
#include "config/ui/controls/ctrl_combo.h"
#include "config/ui/creation/owned_cst_handler.h"
#include "framework/constraints/cst_engine.h"

namespace Qzpf {

class IDataMgr;

// Without the component, "UseTool" is never offered.
class CCstHandler_AccountingSystem : public CCstHandler_Override {
  public:
    CCstHandler_AccountingSystem(ICstHandler* inner, IDataMgr* data, bool installed);
    HRESULT GetConstrainedOptions(DWORD context1, DWORD context2, const char* feature,
                                  CCstOptionsInfo& options) override;
    bool IsComponentInstalled() const { return installed_; }
    IDataMgr* GetDataMgr() const { return data_; }

  private:
    IDataMgr* data_;
    bool installed_;
};

// A conflict changes the dependent settings without asking; a solution also
// empties the owner-name password of the account mode.
class CCstHandler_SpecifyJobOwnerName_ComboBox : public CCstHandler_Override {
  public:
    CCstHandler_SpecifyJobOwnerName_ComboBox(ICstHandler* inner, IDataMgr* data);
    LONG CheckConstraintDefault(DWORD context1, DWORD context2, const char* feature,
                                const char* option, CWhyCstInfo& why) override;
    bool ResolveConstraints(DWORD context1, DWORD context2, const char* feature, const char* option,
                            CFinalSolutionsInfo& solutions) override;

  private:
    IDataMgr* data_;
};

// The pop-up's OK is dimmed (state 9) while the entry it requires is empty.
class CCstHandler_EnterUserDetailsOk : public CCstHandler_Override {
  public:
    CCstHandler_EnterUserDetailsOk(ICstHandler* inner, IDataMgr* data);
    LONG GetFeatureConstraintState(const char* feature) override;

  private:
    IDataMgr* data_;
};

// The entry the user-details pop-up requires before OK: "JobOwnerName_Popup"
// or "BillingID_Popup"; empty when none is required.
std::string RequiredUserDetailsEntry(IDataMgr* data);

class CComboBox_AccountingSystem : public CComboBox, public COwnedCstHandler {
  public:
    using CComboBox::CComboBox;
    // Without the component a stored "UseTool" becomes "None".
    bool Initialize(CToolTip* toolTip = nullptr) override;
};

class CComboBox_SpecifyJobOwnerName : public CComboBox, public COwnedCstHandler {
  public:
    using CComboBox::CComboBox;
    bool Initialize(CToolTip* toolTip = nullptr) override;
};

class CButton_EnterUserDetailsOk : public CButton, public COwnedCstHandler {
  public:
    CButton_EnterUserDetailsOk(CSystemUIInfo* owner, IDataMgr* data, HWND dialog, std::string name,
                               std::string targetName)
        : CButton(owner, data, dialog, std::move(name), std::move(targetName), 0) {}
    bool Initialize(CToolTip* toolTip = nullptr) override;
};

// Defaults of the accounting dialog. A user without rights in the user
// account mode resets only the user's own accounting settings.
class CButton_DefaultAccounting : public CButton {
  public:
    CButton_DefaultAccounting(CSystemUIInfo* owner, IDataMgr* data, HWND dialog, std::string name,
                              std::string targetName)
        : CButton(owner, data, dialog, std::move(name), std::move(targetName), 0) {}
    void ExecuteDefault() override;
    int AdjustStateForDevice(int state) override;

  private:
    // The user's own settings are all this button may reset.
    bool UserOnly();
};

}  // namespace Qzpf
