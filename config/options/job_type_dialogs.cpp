// The secure-print, sample-print, mailbox, accounting and user-details
// dialogs and the fields they check: user IDs, passcodes, owner names,
// billing IDs and their passwords, document names. Typed text is outside
// input: it is cut to the field's byte limit in the description's code page
// (never inside a double-byte character) and checked before it is stored.
#include <exception>
#include <list>
#include <vector>

#include "config/options/option_services.h"
#include "config/ui/controls/edit_text.h"
#include "config/ui/creation/specific_edit.h"
#include "config/ui/display/dsp_dialogs.h"
#include "framework/constraints/cst_messages.h"
#include "framework/model/data_mgr.h"
#include "framework/model/data_mgr_customize_source.h"
#include "framework/util/customize_info.h"
#include "framework/util/host_identity.h"
#include "framework/util/settings_queries.h"
#include "framework/util/text_convert.h"
#include "platform/base/text.h"
#include "platform/user/controls.h"
#include "platform/user/dialog.h"
#include "platform/user/message_box.h"
#include "platform/user/messages.h"
#include "platform/user/window.h"

namespace Qzpf {
namespace {

// The default string of the name shown when the login name cannot be read.
constexpr UINT kUnknownLoginName = 13076;

bool Is(IDataMgr* data, const char* feature, const char* option) {
    std::string value;
    return SUCCEEDED(data->GetOption(feature, value)) && value == option;
}

// Bytes of `text` in the description's code page.
size_t BytesOf(IDataMgr* data, const std::u16string& text) {
    if (text.empty()) return 0;
    const int bytes =
        WideCharToMultiByte(GetDescriptionCodePage(data->GetDeviceModelMgr()), 0, text.c_str(),
                            static_cast<int>(text.size()), nullptr, 0, nullptr, nullptr);
    return bytes > 0 ? static_cast<size_t>(bytes) : text.size();
}

// The window and the title of a control of the dialog, by its layout name.
struct ControlWindows {
    HWND control = nullptr;
    HWND title = nullptr;
};
// A name the layout does not know finds nothing.
ControlWindows FindLayoutControl(IDataMgr* data, HWND dialog, const char* name) {
    ControlWindows found;
    std::u16string dlls;
    UINT id = 0;
    try {
        if (data->GetLayoutResource(name, "Resource", dlls, id) && id != 0)
            found.control = GetDlgItem(dialog, static_cast<int>(id));
        id = 0;
        if (data->GetLayoutResource(name, "Title", dlls, id) && id != 0)
            found.title = GetDlgItem(dialog, static_cast<int>(id));
    } catch (const std::exception&) {
        return {};
    }
    return found;
}

void Enable(const ControlWindows& windows, bool enable) {
    if (windows.control) EnableWindow(windows.control, enable);
    if (windows.title) EnableWindow(windows.title, enable);
}

// The account setting's flag for the mode the sheet runs in ("Administrator"
// or any other); false when the mode cannot be read.
bool AccountFlag(IDataMgr* data, const char* adminFeature, const char* userFeature,
                 const char* value) {
    std::string mode;
    if (FAILED(data->GetOption("AccountMode", mode))) return false;
    return Is(data, mode == "Administrator" ? adminFeature : userFeature, value);
}

void MaskWhenHidden(IDataMgr* data, HWND window, const char* adminFeature,
                    const char* userFeature) {
    if (window && AccountFlag(data, adminFeature, userFeature, "True"))
        SendMessageW(window, EM_SETPASSWORDCHAR, u'*', 0);
}

// The user-details pop-up's OK follows the entry it requires.
void UpdateUserDetailsOk(IDataMgr* data, HWND dialog, bool ownerName, const std::u16string& text) {
    std::string specify;
    const bool specifyRead = SUCCEEDED(data->GetOption("AccountSpecify", specify));
    std::string value;
    const bool brillen = Is(data, "pfsst_DevicePF", "Brillen");
    bool required = false;
    if (ownerName)
        required = specifyRead ? specify == "JobOwner"
                               : brillen && SUCCEEDED(data->GetOption("JobOwnerName_Popup", value));
    else
        required = specifyRead ? specify == "BillingID"
                               : brillen && SUCCEEDED(data->GetOption("BillingID_Popup", value));
    if (!required) return;
    const ControlWindows ok = FindLayoutControl(data, dialog, "BTN_D030_OK");
    if (!ok.control) return;
    bool enable = !text.empty();
    if (ownerName) {
        std::string selection;
        const bool selectionRead = SUCCEEDED(data->GetOption("SelectAccountingID", selection));
        if (selectionRead && (selection == "AccountID" || selection == "None")) enable = true;
    }
    EnableWindow(ok.control, enable);
}

}  // namespace

// ---- owner names, billing IDs, document names ---------------------------------------------------

bool CEditBox_JobOwnerName::IsValidText(const std::u16string& text) {
    return IsAllowedText(text) && !IsBlankString(text);
}

void CEditBox_JobOwnerName::ShowInputError() {
    CCstMessage_54(data_, StringDlls(data_), dialog_, GetFeatureName()).Show();
}

bool CEditBox_JobOwnerName_Init::ShowsLoginName() const {
    return GetFeatureName() == "JobOwnerName_LoginName";
}

void CEditBox_JobOwnerName_Init::PrepareLoginName() {
    std::u16string name;
    if (!GetCurrentUserName(name) || name.empty())
        if (!data_->LoadDefaultString(kUnknownLoginName, name)) name.clear();
    // Counted in the ANSI code page, a double-byte character stays whole.
    const int limit = info_ ? info_->GetMaxLength() : 0;
    if (limit > 0) TruncateToAnsiLength(name, GetACP(), static_cast<size_t>(limit));
    initial_ = name;
}

int CEditBox_JobOwnerName_Init::UpdateDisplay() {
    const int result = CEditBox_JobOwnerName::UpdateDisplay();
    if (!window_) return result;
    const bool login = ShowsLoginName();
    SendMessageW(window_, EM_SETREADONLY, login ? TRUE : FALSE, 0);
    if (!login || !info_) return result;
    if (initial_.empty()) PrepareLoginName();
    SetWindowTextW(window_, initial_.c_str());
    std::u16string stored;
    if (FAILED(data_->GetOptionW(GetFeatureName(), stored)) || stored != initial_) {
        info_->SetText(initial_);
        info_->WriteValue();
    }
    lastValid_ = initial_;
    return result;
}

bool CEditBox_JobOwnerName_Init::Validate() {
    return ShowsLoginName() || CEditBox_JobOwnerName::Validate();
}

INT_PTR CEditBox_JobOwnerName_Init::OnKillFocus(CMsgInfo& message) {
    return ShowsLoginName() ? 0 : CEditBox_JobOwnerName::OnKillFocus(message);
}

INT_PTR CEditBox_JobOwnerName_Init::OnEditUpdate(CMsgInfo& message) {
    return ShowsLoginName() ? 0 : CEditBox_JobOwnerName::OnEditUpdate(message);
}

void CEditBox_JobOwnerName_Popup::OnShowDisplay(int argument) {
    CEditBox_JobOwnerName::OnShowDisplay(argument);
    MaskWhenHidden(data_, window_, "HideJobOwnerName_Admin", "HideJobOwnerName_User");
}

INT_PTR CEditBox_JobOwnerName_Popup::OnEditUpdate(CMsgInfo& message) {
    const INT_PTR result = CEditBox_JobOwnerName::OnEditUpdate(message);
    UpdateUserDetailsOk(data_, dialog_, true, GetText());
    return result;
}

void CEditBoxMBCS_DocName::ShowInputError() {
    if (Is(data_, "pfsst_DeviceType", "MF")) {
        CCstMessage_24_forRetrieveDocName(data_, StringDlls(data_), dialog_, GetFeatureName(),
                                          GetName())
            .Show();
        return;
    }
    CCstMessage_54(data_, StringDlls(data_), dialog_, GetFeatureName()).Show();
}

bool CEditBox_BillingID::IsValidText(const std::u16string& text) {
    return IsAllowedText(text) && !IsBlankString(text);
}

void CEditBox_BillingID::UpdatePasswordField() {
    const ControlWindows password = FindLayoutControl(data_, dialog_,
                                                      GetName() == "EDT_D030_BillingID_Popup"
                                                          ? "EDT_D030_BillingIDPassword_Popup"
                                                          : "EDT_D001_BillingIDPassword");
    if (!password.control || !password.title) return;
    Enable(password, !GetText().empty());
}

INT_PTR CEditBox_BillingID::OnEditUpdate(CMsgInfo& message) {
    const INT_PTR result = CEditBoxMBCS_UserID::OnEditUpdate(message);
    UpdatePasswordField();
    return result;
}

void CEditBox_BillingID::OnShowDisplay(int argument) {
    CEditBoxMBCS_UserID::OnShowDisplay(argument);
    UpdatePasswordField();
}

void CEditBox_BillingID_Popup::OnShowDisplay(int argument) {
    CEditBox_BillingID::OnShowDisplay(argument);
    MaskWhenHidden(data_, window_, "HideJobOwnerName_Admin", "HideJobOwnerName_User");
}

INT_PTR CEditBox_BillingID_Popup::OnEditUpdate(CMsgInfo& message) {
    const INT_PTR result = CEditBox_BillingID::OnEditUpdate(message);
    UpdateUserDetailsOk(data_, dialog_, false, GetText());
    return result;
}

void CEditBox_AccountID_Popup::OnShowDisplay(int argument) {
    CEditBoxSBCS::OnShowDisplay(argument);
    MaskWhenHidden(data_, window_, "HideAccountID_Admin", "HideAccountID_User");
}

// ---- user IDs ----------------------------------------------------------------------------------

bool CEditBox_SecurePrintUserID::IsValidText(const std::u16string& text) {
    if (text.empty()) return true;
    if (!info_) return false;
    return static_cast<int>(text.size()) >= info_->GetMinLength() &&
           BytesOf(data_, text) <= static_cast<size_t>(std::max(0, info_->GetMaxLength())) &&
           !IsBlankString(text) && IsAllowedText(text);
}

void CEditBox_SecurePrintUserID::UpdatePasscodeField(bool emptyUserId, bool clear) {
    const ControlWindows passcode =
        FindLayoutControl(data_, dialog_, "EDT_D002_SecurePrintPasscode");
    if (emptyUserId && clear) {
        data_->SetOption("SecurePrintPasscode", "");
        if (passcode.control) SetWindowTextW(passcode.control, u"");
    }
    Enable(passcode, !emptyUserId);
}

INT_PTR CEditBox_SecurePrintUserID::OnEditUpdate(CMsgInfo& message) {
    // Only a user ID that goes from some text to none takes the passcode
    // with it (the window's own set-up with an empty text does not).
    const bool hadText = info_ && !info_->GetText().empty();
    const INT_PTR result = CEditBoxMBCS_UserID::OnEditUpdate(message);
    const bool empty = GetText().empty();
    UpdatePasscodeField(empty, empty && hadText);
    return result;
}

void CEditBox_SecurePrintUserID::OnShowDisplay(int argument) {
    CEditBoxMBCS_UserID::OnShowDisplay(argument);
    // Opening without a user ID only greys the passcode; it is emptied when
    // the user empties the user ID.
    UpdatePasscodeField(GetText().empty(), false);
}

// ---- passwords and passcodes
// ---------------------------------------------------------------------

INT_PTR CEditBox_SecurePrintPasscode::OnEditUpdate(CMsgInfo& message) {
    const INT_PTR result = CEditBoxSBCS::OnEditUpdate(message);
    TrimToByteLimit();
    return result;
}

void CEditBox_SecurePrintPasscode::ShowInputError() {
    CCstMessage_55(data_, StringDlls(data_), dialog_)
        .ShowMessage(GetFeatureName(), GetMinDigitPasscode(data_));
}

int CEditBox_SecurePrintPasscode::GetState() {
    const int state = CEditBoxSBCS::GetState();
    if (state != kStateNormal || GetName() != "EDT_D002_SecurePrintPasscode") return state;
    // Greyed beside an empty user ID (as the user types it).
    const ControlWindows user = FindLayoutControl(data_, dialog_, "EDT_D002_SecurePrintUserID");
    return user.control && GetWindowTextLengthW(user.control) == 0 ? kStateGreyed : state;
}

bool CEditBox_SecurePrintPasscode::Validate() {
    // A passcode the dialog's template has no field for is asked nowhere.
    if (!window_) return true;
    if (!CEditBoxSBCS::Validate()) return false;
    if (GetState() != kStateNormal) return true;
    const std::u16string text = GetText();
    if (static_cast<long>(text.size()) >= GetMinDigitPasscode(data_)) return true;
    suppress_ = 1;
    ShowInputError();
    SetFocus(window_);
    SetText(lastValid_);
    suppress_ = 0;
    return false;
}

bool CEditBox_JobOwnerNamePassword::IsValidText(const std::u16string& text) {
    if (text.empty()) return true;
    if (!info_) return false;
    const int length = static_cast<int>(text.size());
    return length >= info_->GetMinLength() && length <= info_->GetMaxLength() &&
           IsAllowedText(text);
}

bool CEditBox_BillingIDPassword::Validate() {
    // A password the dialog's template has no field for, or a dimmed or
    // hidden field, is asked nowhere.
    if (!window_) return true;
    if (!CEditBoxSBCS::Validate()) return false;
    if (GetState() != kStateNormal || !IsWindowEnabled(window_) || !IsWindowVisible(window_))
        return true;
    // The password goes with a billing ID: without one (the field beside it
    // empty, or with no such field the setting) it is not asked for.
    std::string idName = GetName();
    if (const size_t at = idName.find("BillingIDPassword"); at != std::string::npos)
        idName.erase(at + 9, 8);  // "BillingID" stays, "Password" goes
    const ControlWindows id = FindLayoutControl(data_, dialog_, idName.c_str());
    if (id.control) {
        if (GetWindowTextLengthW(id.control) == 0) return true;
    } else {
        std::string idFeature = GetFeatureName();
        if (const size_t at = idFeature.find("Password"); at != std::string::npos)
            idFeature.erase(at, 8);
        std::string billingId;
        if (idFeature == GetFeatureName() || FAILED(data_->GetOption(idFeature, billingId)) ||
            billingId.empty())
            return true;
    }
    std::string stored;
    if (FAILED(data_->GetOption(GetFeatureName(), stored))) stored.clear();
    const long minimum = GetMinDigitPasscode(data_);
    if (static_cast<long>(Utf8ToWide(stored).size()) >= minimum) return true;
    suppress_ = 1;
    CCstMessage_55(data_, StringDlls(data_), dialog_).ShowMessage(GetFeatureName(), minimum);
    SetFocus(window_);
    SetText(lastValid_);
    suppress_ = 0;
    return false;
}

// ---- dialogs
// -------------------------------------------------------------------------------------

INT_PTR CDlgHeldJob::OnInitDialog() {
    // A user ID that cannot be read (an empty text may not) counts as empty:
    // the dialog still sets itself up, so that the user can give one.
    std::string user;
    if (FAILED(data_->GetOption("SecurePrintUserID", user))) user.clear();
    text_ = Utf8ToWide(user);
    return CDspDlg::OnInitDialog();
}

INT_PTR CDlgSecurePrint::OnOK() {
    if (!ValidateDisplay()) return 0;
    const ControlWindows user = FindLayoutControl(data_, window_, UserIdControl());
    const bool empty = user.control && GetWindowTextLengthW(user.control) == 0;
    if (empty && Is(data_, "PDLKind", "ZLT")) {
        CCstMessage_07_forNullUserID(data_, StringDlls(data_), window_)
            .ShowMessage("JobType", JobType());
        return 0;
    }
    EndDialog(window_, IDOK);
    return 0;
}

INT_PTR CDlgSecurePrint::OnCancel() {
    if (NotifyBeforeMessage()) NotifyControls(0);
    DataMgrCustomizeSource source(data_);
    if (text_.empty() && Is(data_, "PDLKind", "ZLT") &&
        !CCustomizeInfo(&source, nullptr).IsLocked("JobType"))
        CCstMessage_16(data_, StringDlls(data_), window_, {{"JobType", "NormalPrint", 0}}).Show();
    if (!NotifyBeforeMessage()) NotifyControls(0);
    EndDialog(window_, IDCANCEL);
    return 0;
}

INT_PTR CDlgAccounting::OnOK() {
    const ControlWindows owner = FindLayoutControl(data_, window_, "EDT_D001_JobOwnerName");
    if (owner.control && IsWindowEnabled(owner.control)) {
        WCHAR text[257] = {};
        GetWindowTextW(owner.control, text, 257);
        if (text[0] == 0) {
            CCstFixedMessage(data_, StringDlls(data_), window_, 4036, 4037).Show();
            SetFocus(owner.control);
            return 0;
        }
    }
    return CDspDlg::OnOK();
}

INT_PTR CDlgEnterUserDetails::OnInitDialog() {
    std::string mode;
    if (SUCCEEDED(data_->GetOption("AccountMode", mode)) &&
        Is(data_,
           mode == "Administrator" ? "DisplayPreviousAccountSettings_Admin"
                                   : "DisplayPreviousAccountSettings_User",
           "False")) {
        ResetLayoutFeaturesToDefaults(data_, name_.c_str());
    }
    std::string selection, accounting;
    const bool selectionRead = SUCCEEDED(data_->GetOption("AccountIDSelection", selection));
    if (selectionRead && selection == "UserID_AccountID")
        data_->SetOption("AccountSpecify", "JobOwner");
    if (selectionRead && selection == "BillingID") data_->SetOption("AccountSpecify", "BillingID");
    if (selectionRead && SUCCEEDED(data_->GetOption("SelectAccountingID", accounting)) &&
        selection == "UseAll" && accounting == "None")
        data_->SetOption("AccountSpecify", "BillingID");
    return CDspDlg::OnInitDialog();
}

}  // namespace Qzpf
