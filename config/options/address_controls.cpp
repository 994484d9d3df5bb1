/*
 * Keeps the OK buttons of two address dialogs in step with their text by two routes. While the
 * user types, the edit boxes look up the button's item in the layout and enable or disable its
 * window; whenever the constraints are asked, a handler owned by the button answers kCstDimOut for
 * an empty or unreadable stored text. The first Initialize creates that handler, builds the
 * display information on it and then hands it to the button. The remaining controls decide what
 * leaving means: where the focus goes before closing, what a cancel changes, and when a sender
 * name is checked.
 */
#include "config/options/address_controls.h"

#include <exception>
#include <new>

#include "config/printtime/fax_handler_proxy.h"
#include "config/ui/controls/dsp_info.h"
#include "config/ui/controls/tool_tip.h"
#include "framework/constraints/cst_info.h"
#include "framework/model/data_mgr.h"
#include "platform/user/controls.h"
#include "platform/user/messages.h"
#include "platform/user/window.h"

namespace Qzpf {
namespace {

// Enables the dialog's item of a layout element exactly when `enable`.
void EnableLayoutItem(IDataMgr* data, HWND dialog, const char* name, bool enable) {
    std::u16string dlls;
    UINT id = 0;
    try {
        // A missing entry, an id of 0 and an exception from the lookup all end quietly, so typing
        // still works in a layout that has no such button.
        if (!data->GetLayoutResource(name, "Resource", dlls, id) || id == 0) return;
    } catch (const std::exception&) {
        return;
    }
    if (HWND item = GetDlgItem(dialog, static_cast<int>(id))) EnableWindow(item, enable);
}

// The early return makes binding a one-time step: a later call neither builds a second handler nor
// adds the tool tip again.
template <typename Handler, typename Button>
bool InitializeOkButton(Button& button, IDataMgr* data, HWND window, CToolTip* toolTip) {
    if (button.GetDspInfo()) return true;
    auto handler = std::make_unique<Handler>(data->GetCstHandler(), data);
    std::string feature;
    if (!data->GetLayoutFeature(button.GetName().c_str(), feature)) feature.clear();
    // The display information gets the raw pointer before ownership moves on the next line; moving
    // a unique_ptr leaves the object at its address, so the pointer stays good.
    button.SetDspInfo(CreateDspInfo(data, feature, handler.get()));
    button.SetOwnedCstHandler(std::move(handler));
    if (toolTip && window) toolTip->AddTool(window);
    if (!button.IsAvailable()) {
        button.SetState(kStateHidden, nullptr);
        return false;
    }
    return true;
}

}  // namespace

// ---- OK buttons -------------------------------------------------------------------------------

CCstHandler_EmptyTextDisables::CCstHandler_EmptyTextDisables(ICstHandler* inner, IDataMgr* data,
                                                             std::string textFeature)
    : CCstHandler_Override(inner, data ? data->GetDeviceModelMgr() : nullptr),
      data_(data),
      textFeature_(std::move(textFeature)) {}

// The text check comes first and ignores which feature was asked about; the inherited answer
// counts only once there is a text. With a null data_ the check is skipped.
LONG CCstHandler_EmptyTextDisables::GetFeatureConstraintState(const char* feature) {
    std::u16string text;
    if (data_ && (FAILED(data_->GetOptionW(textFeature_, text)) || text.empty())) return kCstDimOut;
    return CCstHandler_Override::GetFeatureConstraintState(feature);
}

bool CButton_EmailAddressOk::Initialize(CToolTip* toolTip) {
    return InitializeOkButton<CCstHandler_EmailAddressOk>(*this, data_, window_, toolTip);
}

bool CButton_URLOk::Initialize(CToolTip* toolTip) {
    return InitializeOkButton<CCstHandler_URLOk>(*this, data_, window_, toolTip);
}

// ---- text boxes -------------------------------------------------------------------------------

INT_PTR CEditBox_EmailAddress::OnEditUpdate(CMsgInfo& message) {
    const INT_PTR result = CEditBoxSBCS::OnEditUpdate(message);
    EnableLayoutItem(data_, dialog_, "BTN_D027_OK", !GetText().empty());
    return result;
}

bool CEditBox_EmailAddress::IsCancelFocus(CMsgInfo* message) {
    HWND focus = GetFocus();
    // Without the test of `focus`, a thread with no focus and a dialog without the item would give
    // two null handles that compare equal.
    if (focus && focus == GetDlgItem(dialog_, kEmailCancelItem)) return true;
    return CEditBoxSBCS::IsCancelFocus(message);
}

bool CEditBox_EmailAddress::RunValidate() {
    // The typed address is checked and kept first: a dialog closed with
    // Enter, the focus still in the field, would otherwise lose it.
    if (!Validate()) return false;
    // Moving the focus makes the field lose it, and IsCancelFocus then finds it on this item.
    // After a failed Validate the focus is not moved here.
    if (HWND item = GetDlgItem(dialog_, kEmailCancelItem)) SetFocus(item);
    return true;
}

INT_PTR CEditBox_URL::OnEditUpdate(CMsgInfo& message) {
    const INT_PTR result = CEditBoxSBCS::OnEditUpdate(message);
    EnableLayoutItem(data_, dialog_, "BTN_D075_OK", !GetText().empty());
    return result;
}

void CUICmd_OpenDlg_SpecifyURL::OnCancelled() {
    std::u16string address;
    // A failed read counts as an empty address.
    if (SUCCEEDED(data_->GetOptionW("SpecifyURL", address)) && !address.empty()) return;
    CFinalSolutionsInfo solutions;
    // The solver names the settings that go with the browser launch being off, and they are
    // written one by one; without a solution nothing changes.
    if (!data_->SolveConstraintFor(0, 0, "LaunchWebBrowser", "Off", solutions)) return;
    for (const CstSolution& solution : solutions.GetSolutionList())
        data_->SetOption(solution.feature, solution.option);
}

// ---- fax tab ----------------------------------------------------------------------------------

CButton_FaxExeTool::CButton_FaxExeTool(CSystemUIInfo* owner, IDataMgr* data, HWND dialog,
                                       std::string name, std::string targetName)
    : CButton_DOT(owner, data, dialog, std::move(name), std::move(targetName), 0),
      fax_(new (std::nothrow) CDFaxHandlerProxy(owner, data)) {}

// Defined here because the header only declares CDFaxHandlerProxy, and the unique_ptr needs the
// complete type to delete it.
CButton_FaxExeTool::~CButton_FaxExeTool() = default;

INT_PTR CButton_FaxExeTool::OnCommand(CMsgInfo& message) {
    // fax_ is null when its allocation failed; the click then goes to the base alone.
    if (fax_ && message.Message() == WM_COMMAND && HIWORD(message.WParam()) == BN_CLICKED)
        fax_->ShowPhonebook(dialog_);
    return CButton_DOT::OnCommand(message);
}

// Checked on every loss of focus (the Cancel and Defaults exceptions of the
// other boxes do not apply).
INT_PTR CEditBox_SenderName::OnKillFocus(CMsgInfo& message) {
    if (info_) KeepOrRestoreTypedText(message);
    return 1;
}

}  // namespace Qzpf
