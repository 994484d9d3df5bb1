/*
 * Runs the watermark and form tab: the watermark list, its New, Edit and Delete buttons, the tab's
 * Defaults, the Veritag settings and the registering of form files. The controls do not call each
 * other; they share state through options in the data manager, above all "wmName" for the current
 * watermark and "IsNewWatermark" for how the editor opens. A change is followed by a posted
 * message that refreshes the page, so handlers finish before the controls are redrawn. The preview
 * options are copies of the document's settings and are renewed on activation and after list
 * commands.
 */
#include "config/options/watermark_form_tab.h"

#include <list>
#include <map>
#include <mutex>
#include <stdexcept>

#include "config/core/prop_sheet.h"
#include "config/printtime/form_registration.h"
#include "config/ui/controls/file_dialog.h"
#include "config/ui/controls/msg_info.h"
#include "config/ui/controls/tool_tip.h"
#include "config/watermarks/watermark_lists.h"
#include "framework/constraints/cst_message_creator.h"
#include "framework/devmode/vtg_handler.h"
#include "framework/model/data_mgr.h"
#include "framework/model/device_model_mgr.h"
#include "framework/model/os_helpers.h"
#include "framework/storage/current_user_reg.h"
#include "framework/util/text_convert.h"
#include "platform/user/controls.h"
#include "platform/user/message_box.h"
#include "platform/user/messages.h"
#include "platform/user/window.h"

namespace Qzpf {
namespace {

constexpr char kEditWatermarkDialog[] = "DLG_D026_EditWatermark";
// A layout name, not an item id; the list resolves it to the button's id when an item is
// double-clicked.
constexpr char kEditWatermarkButton[] = "BTN_T014_EditWatermark";
constexpr char kWatermarkList[] = "LST_T014_Watermark";
constexpr UINT kFormFilterText = 20413;
constexpr UINT kRegisteredCaption = 23084;
constexpr UINT kRegisteredText = 23085;
// WM_APP+1: the page refreshes every control.
constexpr UINT kSettingsChangedMessage = WM_APP + 1;

// Gives the constraint messages the DLLs to take their texts from, or an empty text when the data
// manager names none.
std::u16string StringDllsOf(IDataMgr* data) {
    std::u16string dlls;
    if (!data->GetDefaultDll("String", dlls)) dlls.clear();
    return dlls;
}

// Looks at the notification code alone and not at the sender's id, so it relies on the message
// having been routed to the right button.
bool IsButtonClick(CMsgInfo& message) {
    return message.Message() == WM_COMMAND && HIWORD(message.WParam()) == BN_CLICKED;
}

std::u16string ReadWatermarkName(IDataMgr* data) {
    std::u16string name;
    if (FAILED(data->GetOptionW("wmName", name))) name.clear();
    return name;
}

}  // namespace

// Colour goes back to its default, while paper size and orientation follow the document. Each is
// set only if its source could be read; otherwise the preview keeps what it had.
void InitWatermarkPreviewSettings(IDataMgr* data) {
    if (!data) return;
    std::vector<std::string> defaults;
    if (SUCCEEDED(data->GetFeatureAttributeValues("wmPreviewInColor", "DefaultOption", defaults)) &&
        !defaults.empty())
        data->SetOption("wmPreviewInColor", defaults.front());
    std::string value;
    if (SUCCEEDED(data->GetOption("PaperSize", value)))
        data->SetOption("wmPreviewPaperSize", value);
    if (SUCCEEDED(data->GetOption("Orientation", value)))
        data->SetOption("wmPreviewOrientation", value);
}

// Cuts at the last dot, so "a.b.frm" gives "a.b". A name without a dot is returned whole, and one
// whose only dot comes first gives an empty name.
std::u16string FormNameWithoutExtension(std::u16string_view fileName) {
    const size_t dot = fileName.rfind(u'.');
    return std::u16string(dot == std::u16string_view::npos ? fileName : fileName.substr(0, dot));
}

// Replaces the first "%s" only and does not search the inserted text again: "Forms (%s)" with
// "*.frm" gives "Forms (*.frm)". Without a placeholder the format comes back unchanged and the
// insert is dropped.
std::u16string ReplaceFirstPlaceholder(std::u16string format, std::u16string_view insert) {
    const size_t at = format.find(u"%s");
    if (at != std::u16string::npos) format.replace(at, 2, insert);
    return format;
}

// ---- the tab ------------------------------------------------------------------------------

INT_PTR CTabWatermarkForm::OnSetActive() {
    ConfirmWatermarkChanges(data_, window_);
    InitWatermarkPreviewSettings(data_);
    // Set before the base class activates the page, so that whatever runs during activation
    // already finds the tab marked as open.
    data_->SetOption("IsOpenWatermarkFormTab", "True");
    return CDspTab::OnSetActive();
}

INT_PTR CTabWatermarkForm::OnKillActive() {
    const INT_PTR refused = CDspTab::OnKillActive();
    // A non-zero result means the page refuses to be left. The tab then stays active, so its open
    // mark must stay "True".
    if (refused) return refused;
    data_->SetOption("IsOpenWatermarkFormTab", "False");
    return FALSE;
}

// ---- the list -----------------------------------------------------------------------------

bool CListBox_WaterMark::Initialize(CToolTip* toolTip) {
    if (HasDspInfo()) return true;
    // Bound at the first refresh, which then fills the list.
    SetDspInfo(std::make_unique<CDspInfo_WaterMarkList>(data_, nullptr));
    if (toolTip) toolTip->AddTool(window_);
    if (!IsAvailable()) {
        SetState(kStateHidden, nullptr);
        return false;
    }
    return true;
}

INT_PTR CListBox_WaterMark::OnCommand(CMsgInfo& message) {
    if (message.Message() != WM_COMMAND) return 0;
    // Taken before the base class sees the message: a double-click neither runs the list's own
    // command nor renews the preview settings.
    if (HIWORD(message.WParam()) == LBN_DBLCLK) return OpenEditOnDoubleClick() ? 1 : 0;
    const INT_PTR handled = CListBox::OnCommand(message);
    InitWatermarkPreviewSettings(data_);
    return handled;
}

// Presses the Edit button on the user's behalf. The click is posted, so it is handled after the
// list has finished with the double-click. With the button disabled nothing is posted, but the
// result is still true; false means that the layout gives no id for the button.
bool CListBox_WaterMark::OpenEditOnDoubleClick() {
    std::u16string dlls;
    UINT id = 0;
    if (!data_->GetLayoutResource(kEditWatermarkButton, "Resource", dlls, id) || id == 0)
        return false;
    HWND button = GetDlgItem(dialog_, static_cast<int>(id));
    if (button && IsWindowEnabled(button))
        PostMessageW(dialog_, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED),
                     reinterpret_cast<LPARAM>(button));
    return true;
}

void CListBox_WaterMark::ApplyUpdate(int flags, bool valueChanged) {
    // A true result means the user gave up the watermark and "wmName" was rewritten, so the flags
    // passed in describe the old selection and must be fetched again.
    if (CheckEmphasisConflict()) flags = GetUpdateFlags();
    CListBox::ApplyUpdate(flags, valueChanged);
}

// A watermark and universal emphasis printing exclude each other, and the user decides which one
// goes. True is returned only when the watermark is the one given up; no conflict, or emphasis
// switched off, gives false.
bool CListBox_WaterMark::CheckEmphasisConflict() {
    CDspInfo* info = GetDspInfo();
    if (!info) return false;
    std::u16string none;
    if (!data_->GetOptionDisplayName("Watermark", "None", none)) none.clear();
    // The comparison is made on displayed texts, so the "None" entry is recognised by its
    // translated name and not by its position in the list.
    if (info->GetOptionText(info->GetCurrentIndex()) == none) return false;
    std::string emphasis;
    if (FAILED(data_->GetOption("UniversalEmphasisPrint", emphasis)) || emphasis == "None")
        return false;
    CCstMessage_08_WithCheck message(data_, StringDllsOf(data_), dialog_, kCstStyleYesNo);
    const bool yes = message.ShowMessage(
        "wmName", "dummy", {{"wmName", "dummy", 3}, {"UniversalEmphasisPrint", emphasis, 0}},
        {{"UniversalEmphasisPrint", "None", 0}});
    if (yes) {
        data_->SetOption("UniversalEmphasisPrint", "None");
        return false;
    }
    data_->SetOptionW("wmName", u"");
    // Posted and not sent, because this runs inside a list update; the page is refreshed once that
    // update is over.
    PostMessageW(dialog_, kSettingsChangedMessage, 0, 0);
    return true;
}

// ---- the buttons --------------------------------------------------------------------------

INT_PTR CButton_NewWM::OnCommand(CMsgInfo& message) {
    if (!IsButtonClick(message)) return 0;
    CWaterMarkList* list = FindWaterMarkList(data_);
    // The count is held against GetLimit, but the message names GetUserLimit. Without a list there
    // is no check and the editor opens.
    if (list && list->GetCount() >= list->GetLimit()) {
        CCstMessage_29(data_, StringDllsOf(data_), dialog_, "Watermark",
                       static_cast<LONG>(list->GetUserLimit()))
            .Show();
        return 1;
    }
    // Must be set before the editor opens. The Edit button writes "False" to the same option, so a
    // value left from an earlier click would otherwise still hold.
    data_->SetOption("IsNewWatermark", "True");
    return OpenEditor(message);
}

INT_PTR CButton_NewWM::OpenEditor(CMsgInfo& message) {
    INT_PTR handled = 1;
    bool ownAction = false;
    // The edit dialog (OpenWatermarkEditorFor), the button's own "*Action:"
    // standing last (which refreshes the page itself).
    OpenWatermarkEditorFor(*this, [&] {
        ownAction = true;
        handled = CButton::OnCommand(message);
        return true;
    });
    // If the button's own action ran, it has already refreshed the page, and posting here would do
    // so twice. If the editor ended without reaching that action, this is the only refresh.
    if (!ownAction) message.PostSettingsChanged();
    return handled;
}

INT_PTR CButton_EditWM::OnCommand(CMsgInfo& message) {
    if (!IsButtonClick(message)) return 0;
    data_->SetOption("IsNewWatermark", "False");
    return OpenEditor(message);
}

void CButton_DelWM::SetState(int state, HWND window) {
    // Looks up the watermark only when the button would be usable: a predefined one greys it, and
    // a state already greyed or hidden is passed on as it is.
    if (state != kStateGreyed && state != kStateHidden) {
        CWaterMarkList* list = FindWaterMarkList(data_);
        if (list && list->IsPredefined(ReadWatermarkName(data_))) state = kStateGreyed;
    }
    CButton::SetState(state, window);
}

INT_PTR CButton_DelWM::OnCommand(CMsgInfo& message) {
    if (!IsButtonClick(message)) return 0;
    // Stays 1 when the user declines the deletion; 0 is returned only if the list is not found or
    // the deletion fails. The page is refreshed in all of these cases.
    INT_PTR result = 1;
    if (CCstMessage_36(data_, StringDllsOf(data_), dialog_, "wmName").Show() == IDOK) {
        CWaterMarkList* list = FindWaterMarkList(data_);
        if (!list || FAILED(list->Delete(data_, ReadWatermarkName(data_)))) result = 0;
        std::u16string dlls;
        UINT id = 0;
        if (data_->GetLayoutResource(kWatermarkList, "Resource", dlls, id) && id != 0)
            if (HWND listBox = GetDlgItem(dialog_, static_cast<int>(id))) SetFocus(listBox);
    }
    message.PostSettingsChanged();
    return result;
}

void CUICmd_Default_T014::CollectTargets(const std::string& name,
                                         std::vector<std::string>& targets) {
    // The named dialog itself comes first, then what lies below it. If the enumeration fails or
    // throws, partial results are dropped and the dialog alone remains a target.
    targets.push_back(name);
    std::list<std::string> below;
    try {
        if (!data_->EnumDescendants(name.c_str(), below, false)) below.clear();
    } catch (const std::exception&) {
        below.clear();
    }
    targets.insert(targets.end(), below.begin(), below.end());
}

void CButton_DefaultT014::ExecuteDefault() {
    CButton::ExecuteDefault();
    // The base class resets the button's own target; the edit dialog is a separate layout entry
    // and needs a second command.
    CUICmd_Default_T014(data_, kEditWatermarkDialog, 1).Execute();
}

CButton_OpenVeritagSettings::CButton_OpenVeritagSettings(CSystemUIInfo* owner, IDataMgr* data,
                                                         HWND dialog, std::string name,
                                                         std::string targetName)
    : CButton(owner, data, dialog, std::move(name), std::move(targetName), 0) {
    // A null data manager or a model manager of another type gives a null `manager`, since
    // dynamic_cast passes null through. A failed allocation leaves `vtg_` null, which SetState and
    // OnCommand both check.
    auto* manager = dynamic_cast<CDeviceModelMgr*>(data ? data->GetDeviceModelMgr() : nullptr);
    vtg_.reset(new (std::nothrow) CVtgHandler(owner ? owner->Printer() : nullptr, manager));
}

CButton_OpenVeritagSettings::~CButton_OpenVeritagSettings() = default;

void CButton_OpenVeritagSettings::SetState(int state, HWND window) {
    // Hides the button where the handler is absent or allows no interaction, whatever state was
    // asked for.
    if (state != kStateHidden && (!vtg_ || !vtg_->IsInteractionEnabled())) state = kStateHidden;
    CButton::SetState(state, window);
}

INT_PTR CButton_OpenVeritagSettings::OnCommand(CMsgInfo& message) {
    if (!IsButtonClick(message)) return 0;
    if (vtg_ && vtg_->ShowSettings(dialog_) == 1) message.PostSettingsChanged();
    return 1;
}

int CCstMessage_FormRegistered::ShowMessage() {
    return ShowText(kRegisteredCaption, kRegisteredText, {fileName_}, kCstStyleOkCancel);
}

bool CButton_OpenRegisterForm::BrowseFormFile(std::u16string& path, std::u16string& fileName) {
    CCommOpenFileDlg_SubmitForm dialog(window_, data_, false);
    std::u16string filter, pattern;
    if (!data_->LoadDefaultString(kFormFilterText, filter)) filter.clear();
    if (!data_->GetFeatureDisplayName("FormBrowseFilter", pattern)) pattern.clear();
    dialog.AddFilter(ReplaceFirstPlaceholder(filter, pattern), pattern);
    std::u16string folder;
    if (FAILED(data_->GetOptionW("FormFolder", folder))) folder.clear();
    dialog.SetInitialFolder(folder);
    std::u16string title;
    if (data_->GetFeatureDisplayName("FormBrowseTitle", title)) dialog.SetTitle(title);
    dialog.SetFlags(IsWindowsVistaOrLater() ? 0x1800 : 0x1804);
    std::u16string chosenFolder;
    if (!dialog.Show(chosenFolder, fileName)) return false;
    // Folder and name are joined as they are, so the folder the dialog returns has to end with its
    // separator.
    path = chosenFolder + fileName;
    return true;
}

std::unique_ptr<CUICmd_RegisterForm> CButton_OpenRegisterForm::CreateRegisterCommand(
    const std::u16string& path) {
    return std::make_unique<CUICmd_RegisterForm>(data_, dialog_, path);
}

INT_PTR CButton_OpenRegisterForm::OnCommand(CMsgInfo& message) {
    if (!IsButtonClick(message)) return 0;
    std::u16string path, fileName;
    if (BrowseFormFile(path, fileName)) {
        std::unique_ptr<CUICmd_RegisterForm> command = CreateRegisterCommand(path);
        // The order of the conditions is the order of events: the form is registered, then the
        // user is asked, and only OK makes it the overlay. Cancel leaves the form registered but
        // not selected. A null command counts as a failure.
        if (command && command->Execute() == 1 &&
            CCstMessage_FormRegistered(data_, StringDllsOf(data_), dialog_, fileName)
                    .ShowMessage() == IDOK) {
            data_->SetOptionW("FormOverlayName", FormNameWithoutExtension(fileName));
            message.PostSettingsChanged();
        }
    }
    // Reached after a cancelled file dialog and a failed registration as well, so the focus
    // returns to the button in each case.
    if (window_) SetFocus(window_);
    return 0;
}

}  // namespace Qzpf
