/*
 * Controls and constraint handlers that let account settings steer what the accounting dialog
 * offers, changes and resets. Each handler sits over the sheet's own handler, asks it first
 * through the base class, and then adjusts the answer from options read through the data manager.
 * The two combo boxes and the OK button install their handler during Initialize, after the base
 * control is set up, and a repeated call returns early. The Defaults button has no handler; it
 * decides from the owner's permission and the account mode whether to reset just the user's
 * settings or act as a plain button.
 */
#include "config/options/accounting_controls.h"

#include <vector>

#include "config/core/prop_sheet.h"
#include "config/options/unit_controls.h"
#include "framework/constraints/cst_info.h"
#include "framework/features/feature_kinds.h"
#include "framework/model/data_mgr.h"

namespace Qzpf {
namespace {

// Success depends on the call's result and not on the text, so a stored empty value still counts
// as read. The OK button relies on this to tell an empty entry from an unreadable one.
bool Read(IDataMgr* data, const char* feature, std::string& value) {
    return data && SUCCEEDED(data->GetOption(feature, value));
}

// An unreadable option counts as no match, so a false result does not prove that some other value
// is stored.
bool Is(IDataMgr* data, const char* feature, const char* option) {
    std::string value;
    return Read(data, feature, value) && value == option;
}

// Reset in this order to their default options by a user without rights...
constexpr const char* kUserChoices[] = {"AccountPopup_User", "DisplayPreviousAccountSettings_User",
                                        "HideJobOwnerName_User", "HideAccountID_User",
                                        "SpecifyJobOwnerName_User"};
// ...and then emptied.
constexpr const char* kUserTexts[] = {"JobOwnerName_User", "JobOwnerNamePassword_User",
                                      "AccountID_User", "BillingID_User", "BillingIDPassword_User"};

}  // namespace

// ---- constraint handlers ----------------------------------------------------------------------

CCstHandler_AccountingSystem::CCstHandler_AccountingSystem(ICstHandler* inner, IDataMgr* data,
                                                           bool installed)
    : CCstHandler_Override(inner, data ? data->GetDeviceModelMgr() : nullptr),
      data_(data),
      installed_(installed) {}

// The inner handler's result is returned unchanged, even when the tool has been hidden on top of
// it.
HRESULT CCstHandler_AccountingSystem::GetConstrainedOptions(DWORD context1, DWORD context2,
                                                            const char* feature,
                                                            CCstOptionsInfo& options) {
    const HRESULT hr =
        CCstHandler_Override::GetConstrainedOptions(context1, context2, feature, options);
    if (!installed_) options.Add("UseTool", kCstHide, "");
    return hr;
}

CCstHandler_SpecifyJobOwnerName_ComboBox::CCstHandler_SpecifyJobOwnerName_ComboBox(
    ICstHandler* inner, IDataMgr* data)
    : CCstHandler_Override(inner, data ? data->GetDeviceModelMgr() : nullptr), data_(data) {}

// Whatever conflict the inner handler finds becomes a silent change. It is written into why as
// well, so the recorded result and the returned one agree; no conflict passes through untouched.
LONG CCstHandler_SpecifyJobOwnerName_ComboBox::CheckConstraintDefault(
    DWORD context1, DWORD context2, const char* feature, const char* option, CWhyCstInfo& why) {
    const LONG kind =
        CCstHandler_Override::CheckConstraintDefault(context1, context2, feature, option, why);
    if (kind == kCstNormal) return kind;
    why.SetResult(kCstSilentChange);
    return kCstSilentChange;
}

// The password is emptied only once the solver has succeeded, and is added to the solver's own
// solutions. Any mode other than "Administrator", an unreadable one included, picks the user
// password.
bool CCstHandler_SpecifyJobOwnerName_ComboBox::ResolveConstraints(DWORD context1, DWORD context2,
                                                                  const char* feature,
                                                                  const char* option,
                                                                  CFinalSolutionsInfo& solutions) {
    if (!data_ || !data_->SolveConstraintFor(context1, context2, feature, option, solutions))
        return false;
    solutions.SetSolution(Is(data_, "AccountMode", "Administrator") ? "JobOwnerNamePassword_Admin"
                                                                    : "JobOwnerNamePassword_User",
                          "");
    return true;
}

// A readable "AccountSpecify" settles the answer alone; the device is consulted only when it
// cannot be read. "JobOwner" with selection "UserID" needs the owner name, but with "None" or an
// unreadable selection nothing is needed.
std::string RequiredUserDetailsEntry(IDataMgr* data) {
    std::string specify, selection, value;
    if (Read(data, "AccountSpecify", specify)) {
        if (specify == "BillingID") return "BillingID_Popup";
        if (specify == "JobOwner" && Read(data, "SelectAccountingID", selection) &&
            selection != "AccountID" && selection != "None")
            return "JobOwnerName_Popup";
        return {};
    }
    if (!Is(data, "pfsst_DevicePF", "Brillen")) return {};
    // Just the presence of the owner-name entry matters here; its text is ignored, so an empty one
    // is still chosen.
    return Read(data, "JobOwnerName_Popup", value) ? "JobOwnerName_Popup" : "BillingID_Popup";
}

CCstHandler_EnterUserDetailsOk::CCstHandler_EnterUserDetailsOk(ICstHandler* inner, IDataMgr* data)
    : CCstHandler_Override(inner, data ? data->GetDeviceModelMgr() : nullptr), data_(data) {}

// Dimming replaces the inner state only when the required entry is readable and empty. Otherwise
// the inner state stands, so a button hidden by the sheet stays hidden once the entry is filled.
LONG CCstHandler_EnterUserDetailsOk::GetFeatureConstraintState(const char* feature) {
    const LONG state = CCstHandler_Override::GetFeatureConstraintState(feature);
    const std::string entry = RequiredUserDetailsEntry(data_);
    std::string text;
    if (entry.empty() || !Read(data_, entry.c_str(), text)) return state;
    return text.empty() ? kCstDimOut : state;
}

// ---- controls ---------------------------------------------------------------------------------

bool CComboBox_AccountingSystem::Initialize(CToolTip* toolTip) {
    if (HasDspInfo()) return true;
    const bool installed = Is(data_, "pfsst_FeatureSet", "QZ") && CanCreateAccountingComponent();
    // Done before the base class initialises, so the combo box is never set up with a stored
    // choice that is about to be hidden.
    if (!installed && Is(data_, "AccountingSystem", "UseTool"))
        data_->SetOption("AccountingSystem", "None");
    if (!CComboBox::Initialize(toolTip)) return false;
    // The handler keeps the installed flag as found here; a component registered later is not
    // noticed by this control.
    InstallOverride(
        *this, *this,
        std::make_unique<CCstHandler_AccountingSystem>(SheetCstHandler(*this), data_, installed));
    return true;
}

bool CComboBox_SpecifyJobOwnerName::Initialize(CToolTip* toolTip) {
    if (HasDspInfo()) return true;
    if (!CComboBox::Initialize(toolTip)) return false;
    BindThroughOverride<CCstHandler_SpecifyJobOwnerName_ComboBox>(*this, *this);
    return true;
}

bool CButton_EnterUserDetailsOk::Initialize(CToolTip* toolTip) {
    if (HasDspInfo()) return true;
    if (!CButton::Initialize(toolTip)) return false;
    BindThroughOverride<CCstHandler_EnterUserDetailsOk>(*this, *this);
    return true;
}

// A missing owner counts as no permission. A true result also implies a non-null data_, which
// ExecuteDefault then uses without a check.
bool CButton_DefaultAccounting::UserOnly() {
    const bool permitted = owner_ && owner_->Permission();
    return !permitted && Is(data_, "AccountMode", "User");
}

void CButton_DefaultAccounting::ExecuteDefault() {
    if (!UserOnly()) {
        CButton::ExecuteDefault();
        return;
    }
    for (const char* feature : kUserChoices) {
        std::vector<std::string> defaults;
        std::string current;
        // A feature without a readable default keeps its current value.
        if (FAILED(data_->GetFeatureAttributeValues(feature, "DefaultOption", defaults)) ||
            defaults.empty())
            continue;
        // Written only when the value differs or cannot be read, so a setting already at its
        // default is not set again.
        if (!Read(data_, feature, current) || current != defaults.front())
            data_->SetOption(feature, defaults.front());
    }
    for (const char* feature : kUserTexts) data_->SetOptionW(feature, u"");
}

// The base class may change the state of a Defaults button, so it is bypassed for the user who may
// still reset the own settings.
int CButton_DefaultAccounting::AdjustStateForDevice(int state) {
    return UserOnly() ? state : CButton::AdjustStateForDevice(state);
}

}  // namespace Qzpf
