/*
 * Turns a click on a push button into the command its layout data names, and hooks the button's
 * window to follow mouse presses. OnCommand picks the branch; the Open and Execute methods carry
 * it out through a menu entry or a CUICmd object. ApplyUpdate refreshes the button and installs
 * the hook, which stays until the destructor puts the saved procedure back. Through the hook, a
 * check that an edit field put off during a press can be run once the press is abandoned.
 */
#include "config/ui/controls/ctrl_button.h"

#include <memory>
#include <vector>

#include "config/core/prop_sheet.h"
#include "config/ui/commands/ui_cmd.h"
#include "config/ui/controls/menu.h"
#include "config/ui/controls/subclass.h"
#include "config/ui/creation/ctrl_creator.h"
#include "config/ui/display/dsp_creator.h"
#include "config/ui/display/dsp_dlg.h"
#include "framework/model/data_mgr.h"
#include "platform/base/text.h"
#include "platform/gdi/dc.h"
#include "platform/modules/resource.h"
#include "platform/user/activation.h"
#include "platform/user/controls.h"
#include "platform/user/dialog.h"
#include "platform/user/messages.h"
#include "platform/user/window.h"

namespace Qzpf {
namespace {

// WM_APP+3: an edit control's kill-focus validation waits for this button.
constexpr UINT kMsgDeferValidation = 0x8000 + 3;
// The icon of the summary buttons in the "Layout" resource DLL.
constexpr UINT kSummaryIcon = 3045;

}  // namespace

CButton::CButton(CSystemUIInfo* owner, IDataMgr* data, HWND dialog, std::string name,
                 std::string targetName, int textId)
    : CCtrlBase(owner, data, dialog, std::move(name), textId), targetName_(std::move(targetName)) {
    // The caption is the button's own text.
    titleId_ = controlId_;
}

// The hooked window refers to this object, so the hook has to go before the object does.
CButton::~CButton() {
    RestoreWindowProc(window_, &WindowProc, previous_);
}

void CButton::OnShowDisplay(int) {
    UpdateDisplay();
}

INT_PTR CButton::OnCommand(CMsgInfo& message) {
    if (message.Message() != WM_COMMAND || HIWORD(message.WParam()) != BN_CLICKED) return 0;
    if (GetFeatureName() == "Help") {
        ShowHelp();
        if (window_) SetFocus(window_);
        return 0;
    }
    std::vector<std::string> action;
    // With no readable action the click is still consumed, but neither the focus nor the settings
    // notice follows.
    if (FAILED(data_->GetFeatureAttributeValues(GetFeatureName(), "*Action:", action)) ||
        action.empty())
        return 1;
    // The second value names the menu or dialog. The default verbs do without it, so it may be
    // missing.
    const std::string second = action.size() > 1 ? action[1] : std::string();
    if (action[0] == "OpenMenu") {
        OpenMenu(second);
    } else if (action[0] == "OpenDialog") {
        OpenActionDialog(second);
    } else if (action[0] == "Default") {
        // SetFocus delivers the kill-focus messages before it returns, so a field that loses the
        // focus here reacts before the defaults are written, not after.
        if (window_) SetFocus(window_);
        ExecuteDefault();
        message.PostSettingsChanged();
        return 1;
    } else if (action[0] == "DefaultAll") {
        ExecuteDefaultAll();
    }
    if (window_) SetFocus(window_);
    message.PostSettingsChanged();
    return 1;
}

HWND CButton::MenuAnchor() {
    return window_;
}

void CButton::OpenMenu(const std::string& menuName) {
    CCtrCreator creator(owner_, data_);
    std::unique_ptr<CMenuEntry> entry = creator.CreateMenuEntry(dialog_, kLayoutMenu, menuName, 1);
    // The cast of a null entry gives null, so a menu that could not be built opens nothing. The
    // entry must outlive the tracking, hence the local owner.
    if (auto* menu = dynamic_cast<CMenu*>(entry.get())) menu->TrackBelow(MenuAnchor());
}

INT_PTR CButton::OpenActionDialog(const std::string& dialogName) {
    std::unique_ptr<CDspBase> display = MakeOwnedDialog(dialogName);
    auto* dialog = dynamic_cast<CDspDlg*>(display.get());
    if (!dialog) return 0;
    std::vector<std::string> action;
    // A sheet is opened by the property sheet command when there are exactly three action values;
    // otherwise the plain dialog command runs it.
    if (SUCCEEDED(data_->GetFeatureAttributeValues(GetFeatureName(), "*Action:", action)) &&
        action.size() == 3) {
        if (auto* sheet = dynamic_cast<CDspPropSheet*>(dialog))
            return CUICmd_OpenPropSheet(sheet, data_, GetFeatureName()).Execute();
    }
    return CUICmd_OpenDlg(dialog, data_).Execute();
}

void CButton::ExecuteDefault() {
    CUICmd_Default(data_, targetName_, owner_ ? owner_->UIKind() : kUIKindDocument).Execute();
}

void CButton::ExecuteDefaultFuncID1646() {
    CUICmd_Default_FuncID1646(data_, targetName_, owner_ ? owner_->UIKind() : kUIKindDocument)
        .Execute();
}

void CButton::ExecuteDefaultAll() {
    CUICmd_DefaultAll(data_, owner_ ? owner_->UIKind() : kUIKindDocument).Execute();
}

void CButton::ShowHelp() {
    std::string pressed;
    // A pending hot key is used up here: the option goes back to "False" and no help opens, so the
    // next call shows it again.
    if (SUCCEEDED(data_->GetOption("IsHelpHotKeyDown", pressed)) && pressed == "True") {
        data_->SetOption("IsHelpHotKeyDown", "False");
        if (window_) SetFocus(window_);
        return;
    }
    std::u16string file;
    if (owner_) owner_->GetHelpFile(file);
    std::string topic;
    if (!data_->GetLayoutAttrID(topic, "*HelpTopic:", targetName_.c_str()) || topic.empty()) return;
    // The help viewer takes a topic as file::topic. With an empty file name, entry.htm becomes
    // ::entry.htm.
    const std::u16string target = file + u"::" + qz::ToUtf16(topic);
    HtmlHelpW(GetDesktopWindow(), target.c_str(), HH_DISPLAY_TOPIC, 0);
}

std::u16string CButton::BuildDisplayText() {
    // Text 4 is the "..." ending and 0 leaves the caption plain. It has to be set before the base
    // class builds the text.
    SetTextID(HasDialogOrMenuAction() && GetFeatureName() != "OpenVersions" ? 4 : 0);
    return CCtrlBase::BuildDisplayText();
}

int CButton::AdjustStateForDevice(int state) {
    const std::string feature = GetFeatureName();
    if (feature == "OK" || feature == "Cancel" || feature == "Help" || HasDialogOrMenuAction())
        return state;
    return CCtrlBase::AdjustStateForDevice(state);
}

void CButton::ApplyUpdate(int flags, bool) {
    if (flags & kUpdateBinding) RefreshText();
    RefreshState();
    SubclassButton();
}

void CButton::SubclassButton() {
    // Updates call this again and again, so previous_ doubles as the mark that the hook is in
    // place. Hooking twice could save this class's own procedure as the one to forward to.
    if (previous_ || !window_) return;
    previous_ = SubclassWindow(window_, &WindowProc, this);
}

bool CButton::IsDefaultOrCancel() const {
    const std::string feature = GetFeatureName();
    return feature == "Defaults" || feature == "Cancel" || feature == "DefaultAll";
}

LRESULT CALLBACK CButton::WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    auto* button = SubclassObject<CButton>(window);
    if (!button) return DefWindowProcW(window, message, wParam, lParam);
    CMsgInfo info(message, wParam, lParam, button->dialog_);
    return button->ButtonWndProc(info);
}

LRESULT CButton::ButtonWndProc(CMsgInfo& message) {
    switch (message.Message()) {
        case WM_LBUTTONDOWN:
            // The option is set before the saved procedure runs, because that procedure takes the
            // focus; a kill-focus handler that reads the option finds it already "True".
            if (IsDefaultOrCancel()) data_->SetOption("IsDefultCancelBtnDown", "True");
            break;
        case WM_LBUTTONUP: {
            if (IsDefaultOrCancel()) data_->SetOption("IsDefultCancelBtnDown", "False");
            const int x = GET_X_LPARAM(message.LParam()), y = GET_Y_LPARAM(message.LParam());
            RECT client{};
            GetClientRect(window_, &client);
            // The mouse is captured during a press, so coordinates can be negative or past the
            // edge. Right and bottom are exclusive: in a width of 80, x = 79 is inside and 80
            // outside.
            const bool outside = x < 0 || y < 0 || x >= client.right || y >= client.bottom;
            if (outside && deferredId_ != 0) {
                // A release outside makes no click, so the check put off earlier is due now. It is
                // posted, not sent, so that the saved procedure finishes the release first.
                PostMessageW(dialog_, WM_COMMAND,
                             MAKEWPARAM(static_cast<WORD>(deferredId_), EN_KILLFOCUS), 0);
                deferredId_ = 0;
            }
            break;
        }
        case kMsgDeferValidation:
            deferredId_ = static_cast<int>(message.LParam());
            return 1;
        default:
            break;
    }
    return CallSavedProc(previous_, window_, message.Message(), message.WParam(), message.LParam());
}

// ---- Kinds ------------------------------------------------------------------------------------

std::u16string CButton_DOT::BuildDisplayText() {
    SetTextID(4);
    return CCtrlBase::BuildDisplayText();
}

CButtonSummary::CButtonSummary(CSystemUIInfo* owner, IDataMgr* data, HWND dialog, std::string name,
                               std::string targetName, std::string relatedName, int textId)
    : CButton(owner, data, dialog, std::move(name), std::move(targetName), textId),
      relatedName_(std::move(relatedName)) {}

void CButtonSummary::OnShowDisplay(int) {
    std::u16string dlls;
    if (window_ && data_->GetDefaultDll("Layout", dlls)) {
        if (HMODULE module = data_->GetResourceModule(dlls, kSummaryIcon, RT_GROUP_ICON, 0)) {
            // A shared icon belongs to the system and must not be destroyed, so the handle is not
            // kept.
            HANDLE icon =
                LoadImageW(module, MAKEINTRESOURCEW(kSummaryIcon), IMAGE_ICON, 0, 0, LR_SHARED);
            if (icon)
                SendMessageW(window_, BM_SETIMAGE, IMAGE_ICON, reinterpret_cast<LPARAM>(icon));
        }
    }
    UpdateDisplay();
}

HWND CButtonSummary::MenuAnchor() {
    std::u16string dlls;
    UINT id = 0;
    // Falls back to the button itself when the related control has no layout resource or is not in
    // this dialog.
    if (data_->GetLayoutResource(relatedName_.c_str(), "Resource", dlls, id))
        if (HWND related = GetDlgItem(dialog_, static_cast<int>(id))) return related;
    return window_;
}

}  // namespace Qzpf
