#include "config/ui/display/dsp_tab.h"

#include <list>
#include <vector>

#include "config/core/prop_sheet.h"
#include "config/ui/creation/ctrl_creator.h"
#include "framework/model/data_mgr.h"
#include "framework/util/entry_guard.h"
#include "platform/modules/resource.h"
#include "platform/user/messages.h"
#include "platform/user/prsht.h"
#include "platform/user/window.h"

namespace Qzpf {

// ---- CDspBasic -------------------------------------------------------------------------------

CDspBasic::CDspBasic(CSystemUIInfo* owner, CDataMgr* data, std::string name, BYTE permission)
    : CDspBase(owner, data, std::move(name), permission) {
    UINT id = 0;
    if (data_->GetLayoutResource(name_.c_str(), "Resource", templateDlls_, id)) templateId_ = id;
    std::u16string dlls;
    UINT titleId = 0;
    if (data_->GetLayoutResource(name_.c_str(), "Name", dlls, titleId))
        data_->LoadResourceString(dlls, titleId, title_);
}

void CDspBasic::AttachWindow(HWND window) {
    window_ = window;
    // A pointer-sized slot: the display's address is kept whole.
    SetWindowLongPtrW(window, DWLP_USER, reinterpret_cast<LONG_PTR>(this));
}

INT_PTR CDspBasic::DispatchMessage(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_DESTROY:
            return OnDestroy();
        case WM_NOTIFY:
            return OnNotify(wParam, lParam);
        case WM_COMMAND: {
            CMsgInfo info(message, wParam, lParam, window_);
            if (CCtrlBase* control = FindControl(info)) control->OnCommand(info);
            return 0;
        }
        case WM_QUERYNEWPALETTE:
        case WM_PALETTECHANGED:
        case kMsgSettingsChanged:
            return OnSettingsChanged(message, wParam, lParam);
        default:
            return 0;
    }
}

INT_PTR CDspBasic::OnSettingsChanged(UINT, WPARAM, LPARAM) {
    data_->RefreshConstraintState();
    ++refreshes_;
    INT_PTR result = 0;
    for (const auto& control : controls_) result |= control->UpdateDisplay();
    return result;
}

void CDspBasic::CreateControls() {
    std::list<std::string> names;
    if (!data_->EnumLayout(name_.c_str(), names, true)) return;
    CCtrCreator creator(owner_, data_);
    for (const std::string& name : names) {
        std::unique_ptr<CCtrlBase> control = creator.CreateControl(name, window_);
        if (control && control->Initialize()) controls_.push_back(std::move(control));
    }
}

CCtrlBase* CDspBasic::FindControl(const CMsgInfo& message) {
    HWND target = message.GetTargetWindow();
    const int id = message.GetControlID();
    if (!target && !id) return nullptr;
    for (const auto& control : controls_)
        if (control->HasWindow(target) || control->HasControlID(id)) return control.get();
    return nullptr;
}

INT_PTR CDspBasic::SetInitialFocus(int argument) {
    for (const auto& control : controls_) control->OnShowDisplay(argument);
    return TRUE;
}

INT_PTR CDspBasic::OnNotify(WPARAM, LPARAM) {
    return 0;
}

INT_PTR CDspBasic::OnDestroy() {
    return 0;
}

bool CDspBasic::ValidateDisplay() {
    for (const auto& control : controls_)
        if (!control->Validate()) return false;
    return true;
}

bool CDspBasic::NotifyControls(int argument) {
    for (const auto& control : controls_) control->OnCloseDisplay(argument);
    return true;
}

void CDspBasic::ResetUnitsToDefault() {
    std::vector<std::string> defaults;
    std::string current;
    if (data_->GetFeatureAttributeValues("Units", "DefaultOption", defaults) != S_OK ||
        defaults.empty() || FAILED(data_->GetOption("Units", current)))
        return;
    if (current != defaults.front()) data_->SetOption("Units", defaults.front());
}

// ---- CDspTab ---------------------------------------------------------------------------------

CDspTab::CDspTab(CSystemUIInfo* owner, CDataMgr* data, std::string name, BYTE permission)
    : CDspBasic(owner, data, std::move(name), permission) {}

LONG_PTR CDspTab::CreatePage() {
    if (!templateId_) return 0;
    HMODULE module = data_->GetResourceModule(templateDlls_, templateId_, RT_DIALOG, 0);
    if (!module) return 0;
    PROPSHEETPAGEW page{};
    page.dwSize = sizeof page;
    page.dwFlags = PSP_USETITLE;
    page.hInstance = module;
    page.pszTemplate = MAKEINTRESOURCEW(templateId_);
    page.pszTitle = title_.c_str();
    page.pfnDlgProc = &DspPropPageProc;
    page.lParam = reinterpret_cast<LPARAM>(static_cast<CDspBasic*>(this));
    const LONG_PTR handle = owner_->AddPropSheetPage(&page);
    SetPageHandle(handle);
    return handle;
}

INT_PTR CDspTab::DispatchMessage(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_NOTIFY: {
            const auto* header = reinterpret_cast<const NMHDR*>(lParam);
            if (!header) break;
            switch (header->code) {
                case PSN_SETACTIVE:
                    return OnSetActive();
                case PSN_KILLACTIVE:
                    return OnKillActive();
                case PSN_APPLY:
                    return OnApply();
                case PSN_RESET:
                    return OnReset();
                case PSN_QUERYCANCEL:
                    return OnQueryCancel();
                default:
                    break;
            }
            break;
        }
        case WM_INITDIALOG:
            return OnInitDialog();
        case kMsgSettingsChanged:
            return OnTabSettingsChanged(message, wParam, lParam);
        case kMsgShowDeferred:
            return OnRebuild();
        default:
            break;
    }
    return CDspBasic::DispatchMessage(message, wParam, lParam);
}

INT_PTR CDspTab::OnInitDialog() {
    LoadDisplaySettings(true, window_);
    CreateControls();
    return TRUE;
}

INT_PTR CDspTab::OnTabSettingsChanged(UINT message, WPARAM wParam, LPARAM lParam) {
    data_->SetOption("CurrentDisplay", name_);
    SendMessageW(GetParent(window_), PSM_CHANGED, reinterpret_cast<WPARAM>(window_), 0);
    return CDspBasic::DispatchMessage(message, wParam, lParam);
}

INT_PTR CDspTab::OnSetActive() {
    data_->SetOption("CurrentDisplay", name_);
    ResetUnitsToDefault();
    data_->RefreshConstraintState();
    return SetInitialFocus(0);
}

INT_PTR CDspTab::OnKillActive() {
    if (ValidateDisplay()) {
        ResetUnitsToDefault();
        NotifyControls(0);
        return FALSE;
    }
    SetWindowLongPtrW(window_, DWLP_MSGRESULT, TRUE);
    return TRUE;
}

INT_PTR CDspTab::OnApply() {
    SetWindowLongPtrW(window_, DWLP_MSGRESULT, PSNRET_INVALID);
    if (!ValidateDisplay()) return TRUE;
    owner_->SetPageResult(reinterpret_cast<HANDLE>(pageHandle_));
    SetWindowLongPtrW(window_, DWLP_MSGRESULT, PSNRET_NOERROR);
    return FALSE;
}

INT_PTR CDspTab::OnQueryCancel() {
    NotifyControls(0);
    return 0;
}

INT_PTR CDspTab::OnRebuild() {
    ShowDeferredMessages();
    PostMessageW(window_, kMsgSettingsChanged, 0, 0);
    return TRUE;
}

INT_PTR CALLBACK DspPropPageProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    return GuardEntry("DspPropPageProc", INT_PTR{FALSE}, [&]() -> INT_PTR {
        CDspBasic* display = nullptr;
        if (message == WM_INITDIALOG) {
            const auto* page = reinterpret_cast<const PROPSHEETPAGEW*>(lParam);
            display = page ? reinterpret_cast<CDspBasic*>(page->lParam) : nullptr;
            if (display) display->AttachWindow(window);
        } else {
            display = reinterpret_cast<CDspBasic*>(GetWindowLongPtrW(window, DWLP_USER));
        }
        if (!display) return FALSE;
        return display->DispatchMessage(message, wParam, lParam);
    });
}

}  // namespace Qzpf
