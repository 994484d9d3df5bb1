/*
 * Runs a file dialog for a form or overlay, checks the picked folder and name against the limits
 * in the device description and stores both as options. A click enters through OnCommand,
 * BrowseForm loops until CheckFormPath accepts a choice or the user cancels, and only then are the
 * options written. NameFeature decides which option receives the name, so the check and the store
 * use the same one. The edit boxes at the end adjust when typed text is stored, and which message
 * reports a bad one.
 */
#include "config/options/form_browse.h"

#include <vector>

#include "config/options/watermark_form_tab.h"
#include "config/ui/controls/dsp_info.h"
#include "config/ui/controls/file_dialog.h"
#include "config/ui/controls/msg_info.h"
#include "config/ui/controls/subclass.h"
#include "framework/constraints/cst_messages.h"
#include "framework/jobheader/check_string_code.h"
#include "framework/model/data_mgr.h"
#include "framework/model/os_helpers.h"
#include "framework/util/display_text.h"
#include "platform/user/controls.h"
#include "platform/user/window.h"

namespace Qzpf {
namespace {

constexpr UINT kFormBrowseFilterText = 20413;

// The first "*MaxLength:" value as a count of characters; -1 when unreadable.
long FirstMaxLength(IDataMgr* data, const char* feature) {
    std::vector<std::string> values;
    if (FAILED(data->GetFeatureAttributeValues(feature, "*MaxLength:", values)) || values.empty())
        return -1;
    const std::string& text = values.front();
    // Nine digits at most keep the result at or below 999999999, so the sum below can't overflow a
    // 32-bit long.
    if (text.empty() || text.size() > 9) return -1;
    long value = 0;
    // Only plain digits pass: "12" gives 1, then 12, while a sign or a space gives -1.
    for (char c : text) {
        if (c < '0' || c > '9') return -1;
        value = value * 10 + (c - '0');
    }
    return value;
}

}  // namespace

std::string CButton_BrowseForm::NameFeature() const {
    return GetName() == "BTN_D047_Browse" ? "FormName" : "FormOverlayName";
}

INT_PTR CButton_BrowseForm::OnCommand(CMsgInfo& message) {
    if (message.Message() != WM_COMMAND || HIWORD(message.WParam()) != BN_CLICKED) return 0;
    BrowseForm();
    if (window_) SetFocus(window_);
    message.PostSettingsChanged();
    return 1;
}

// Both parts empty pass without a look at the limits. Otherwise an unreadable limit (-1) refuses
// the choice, and lengths count UTF-16 units: with a folder limit of 20, 20 units pass and 21
// fail.
bool CButton_BrowseForm::CheckFormPath(const std::u16string& folder, const std::u16string& name) {
    if (folder.empty() && name.empty()) return true;
    const std::string nameFeature = NameFeature();
    const long folderLimit = FirstMaxLength(data_, "FormFolder");
    const long nameLimit = FirstMaxLength(data_, nameFeature.c_str());
    if (folderLimit < 0 || static_cast<long>(folder.size()) > folderLimit) return false;
    const CCheckStringCode checker(data_->GetDeviceModelMgr(), nameFeature);
    if (!checker.IsAllowedString(name, true)) return false;
    return nameLimit >= 0 && static_cast<long>(name.size()) <= nameLimit;
}

void CButton_BrowseForm::BrowseForm() {
    CCommOpenFileDlg dialog(window_, data_, false);
    std::u16string filter, pattern;
    if (!data_->LoadDefaultString(kFormBrowseFilterText, filter)) filter.clear();
    if (!data_->GetFeatureDisplayName("FormBrowseFilter", pattern)) pattern.clear();
    // The pattern serves twice, as the dialog's filter and inside its label: "Forms (%s)" with
    // "*.prn" reads "Forms (*.prn)".
    dialog.AddFilter(ReplaceFirstPlaceholder(filter, pattern), pattern);
    std::u16string start;
    if (FAILED(data_->GetOptionW("FormFolder", start))) start.clear();
    dialog.SetInitialFolder(start);
    std::u16string title;
    if (data_->GetFeatureDisplayName("FormBrowseTitle", title)) dialog.SetTitle(title);
    // A new form name may be typed in the form name dialog; an overlay must exist.
    const DWORD mustExist = GetName() == "BTN_D047_Browse" ? 0x800 : 0x1800;
    // Before Vista bit 0x4 is added, so an overlay gets 0x1804 there and 0x1800 from Vista on.
    dialog.SetFlags(IsWindowsVistaOrLater() ? mustExist : mustExist | 0x4);

    std::u16string folder, name;
    // Each refused choice shows message 48 and reopens the same dialog object, with its filter,
    // title and flags kept.
    for (;;) {
        std::u16string chosenFolder, fileName;
        if (!dialog.Show(chosenFolder, fileName)) break;
        const std::u16string chosenName = FormNameWithoutExtension(fileName);
        if (CheckFormPath(chosenFolder, chosenName)) {
            folder = chosenFolder;
            name = chosenName;
            break;
        }
        std::u16string dlls;
        if (!data_->GetDefaultDll("String", dlls)) dlls.clear();
        CCstMessage_48(data_, dlls, window_).Show();
    }
    // After a cancel both strings are still empty, so the stored folder and name stay as they
    // were.
    if (folder.empty() && name.empty()) return;
    data_->SetOptionW("FormFolder", folder);
    data_->SetOptionW(NameFeature(), name);
}

INT_PTR CEditBox_FormFolder::OnEditUpdate(CMsgInfo& message) {
    // The base class handles the edit first; the text is written on top of that for the one device
    // only.
    CEditBoxMBCS::OnEditUpdate(message);
    std::string device;
    if (info_ && SUCCEEDED(data_->GetOption("pfsst_DevicePF", device)) && device == "Brillen") {
        info_->SetText(GetText());
        info_->WriteValue();
    }
    return 1;
}

bool CEditBox_FormName::IsValidText(const std::u16string& text) {
    // The empty text is accepted before the base class can judge it.
    return text.empty() || CEditBoxSBCS::IsValidText(text);
}

void CEditBox_FormName::ShowInputError() {
    CCstMessage_41(data_, StringDlls(data_), dialog_, GetFeatureName()).Show();
}

INT_PTR CEditBox_FormOverlayName::OnKillFocus(CMsgInfo& message) {
    if (!info_) return 1;
    info_->SetText(GetText());
    // The change is announced only when WriteValue reports success.
    if (info_->WriteValue()) message.PostSettingsChanged();
    return 1;
}

void CEditBox_FormOverlayName::ShowInputError() {
    const std::u16string text = RemoveMnemonics(SelectVariant(GetFeatureDisplayName()));
    CCstMessage_05(data_, StringDlls(data_), dialog_, GetFeatureName()).ShowMessage(text);
}

LRESULT CEditBox_FormOverlayName::OnEditMessage(CMsgInfo& message) {
    // Messages go straight to the window procedure saved at subclassing, which must therefore
    // exist.
    if (!previous_) return E_FAIL;
    return CallSavedProc(previous_, window_, message.Message(), message.WParam(), message.LParam());
}

}  // namespace Qzpf
