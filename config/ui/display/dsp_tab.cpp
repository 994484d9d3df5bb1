/*
 * Turns a display into a page of a Win32 property sheet. CreatePage describes the page, with the
 * display's own address as its lParam, and adds it to the owner's sheet; DspPropPageProc later
 * gets that address back and hands the window's messages to DispatchMessage. There the sheet's
 * notifications and two private messages are answered, and the rest goes to CDspBasic. Answers the
 * sheet must read go through DWLP_MSGRESULT together with a TRUE return, while FALSE leaves the
 * sheet its default of accepting. The manifest context that pages are made in belongs to the tab.
 */
#include "config/ui/display/dsp_tab.h"

#include "config/core/module_state.h"
#include "config/core/prop_sheet.h"
#include "config/options/job_type_check.h"
#include "config/ui/controls/msg_info.h"
#include "framework/devmode/vtg_handler.h"
#include "framework/model/data_mgr.h"
#include "framework/model/device_model_mgr.h"
#include "framework/util/entry_guard.h"
#include "platform/modules/module.h"
#include "platform/modules/resource.h"
#include "platform/user/activation.h"
#include "platform/user/messages.h"
#include "platform/user/prsht.h"
#include "platform/user/window.h"

namespace Qzpf {

HANDLE CreateManifestContext() {
    WCHAR path[260] = {};
    // The size passed is one less than the zeroed buffer, so the path ends in a null even when it
    // is cut short.
    if (GetModuleFileNameW(ModuleState().module.load(), path, 259) == 0)
        return INVALID_HANDLE_VALUE;
    ACTCTXW context{};
    context.cbSize = sizeof context;
    context.dwFlags = ACTCTX_FLAG_RESOURCE_NAME_VALID;
    context.lpSource = path;
    context.lpResourceName = MAKEINTRESOURCEW(2);
    return CreateActCtxW(&context);
}

CManifestScope::CManifestScope() : context_(CreateManifestContext()) {
    // Cookie 0 means "not activated", which is how the destructor knows whether there is anything
    // to undo.
    if (context_ != INVALID_HANDLE_VALUE && !ActivateActCtx(context_, &cookie_)) cookie_ = 0;
}

CManifestScope::~CManifestScope() {
    // The context is deactivated before its reference is released, the reverse of the constructor.
    if (cookie_) DeactivateActCtx(0, cookie_);
    if (context_ != INVALID_HANDLE_VALUE) ReleaseActCtx(context_);
}

CDspTab::CDspTab(CSystemUIInfo* owner, CDataMgr* data, std::string name, BYTE permission)
    : CDspBasic(owner, data, std::move(name), permission) {}

CDspTab::~CDspTab() {
    if (actCtx_ != INVALID_HANDLE_VALUE) ReleaseActCtx(actCtx_);
}

HANDLE CDspTab::EnsureActivationContext() {
    // The flag is needed because INVALID_HANDLE_VALUE stands both for "not tried" and for
    // "failed"; a failed attempt is not repeated.
    if (!actCtxTried_) {
        actCtxTried_ = true;
        actCtx_ = CreateManifestContext();
    }
    return actCtx_;
}

void CDspTab::FillPage(PROPSHEETPAGEW& page, HMODULE module) {
    page = PROPSHEETPAGEW{};
    page.dwSize = sizeof page;
    // A display without a title of its own keeps its template's caption.
    page.dwFlags = title_.empty() ? 0 : PSP_USETITLE;
    page.hInstance = module;
    page.pszTemplate = MAKEINTRESOURCEW(templateId_);
    page.pszTitle = title_.empty() ? nullptr : title_.c_str();
    page.pfnDlgProc = &DspPropPageProc;
    // The cast to CDspBasic* comes first because DspPropPageProc casts lParam back to exactly that
    // type.
    page.lParam = reinterpret_cast<LPARAM>(static_cast<CDspBasic*>(this));
}

LONG_PTR CDspTab::CreatePage() {
    if (!templateId_) return 0;
    HMODULE module = data_->GetResourceModule(templateDlls_, templateId_, RT_DIALOG, 0);
    if (!module) return 0;
    PROPSHEETPAGEW page;
    FillPage(page, module);
    if (HANDLE context = EnsureActivationContext(); context != INVALID_HANDLE_VALUE) {
        page.dwFlags |= PSP_USEFUSIONCONTEXT;
        page.hActCtx = context;
    }
    const LONG_PTR handle = owner_->AddPropSheetPage(&page);
    // Stored even when the owner refused the page, so the handle is then 0.
    SetPageHandle(handle);
    return handle;
}

INT_PTR CDspTab::DispatchMessage(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_NOTIFY: {
            const auto* header = reinterpret_cast<const NMHDR*>(lParam);
            // Without a header the message still goes to the base routing.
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
    // The parent of a page window is the sheet.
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
    // For PSN_KILLACTIVE a TRUE result keeps the page active; the sheet reads it only because the
    // procedure also returns TRUE.
    SetWindowLongPtrW(window_, DWLP_MSGRESULT, TRUE);
    return TRUE;
}

std::unique_ptr<CVtgHandler> CDspTab::CreateMarkingHandler() {
    auto* manager = dynamic_cast<CDeviceModelMgr*>(data_->GetDeviceModelMgr());
    return std::make_unique<CVtgHandler>(owner_->Printer(), manager);
}

bool CDspTab::PassesMarkingCheck() {
    if (owner_->UIKind() == kUIKindPrinter) return true;
    std::unique_ptr<CVtgHandler> marking = CreateMarkingHandler();
    // Only an answer of 0 refuses. An answer of -1, for example, passes, and with the interaction
    // off CheckConflict is not called.
    return !(marking && marking->IsInteractionEnabled() && marking->CheckConflict(window_) == 0);
}

INT_PTR CDspTab::OnApply() {
    if (!PassesMarkingCheck()) {
        SetWindowLongPtrW(window_, DWLP_MSGRESULT, PSNRET_INVALID_NOCHANGEPAGE);
        return TRUE;
    }
    // Set before validating, so a refusal only has to return TRUE.
    SetWindowLongPtrW(window_, DWLP_MSGRESULT, PSNRET_INVALID);
    if (!ValidateDisplay()) return TRUE;
    owner_->SetPageResult(reinterpret_cast<HANDLE>(pageHandle_));
    // Not handled: the sheet reads PSNRET_NOERROR.
    return FALSE;
}

INT_PTR CDspTab::OnQueryCancel() {
    // The controls are told as on leaving the page, but without validation; the 0 lets the cancel
    // go on.
    NotifyControls(0);
    return 0;
}

bool CDspTab::CheckMailboxJob() {
    return CheckJobTypeSettings(data_, this, &window_);
}

INT_PTR CDspTab::OnRebuild() {
    ShowDeferredMessages();
    // The page refreshes once whatever the check found: the deferred
    // messages may have changed settings, a refusal opened the dialog of the
    // missing value.
    CMsgInfo rebuild(kMsgShowDeferred, 0, 0, window_);
    CheckMailboxJob();
    // The refresh is posted, so it runs from the message loop after this handler has returned.
    rebuild.PostSettingsChanged();
    return TRUE;
}

// Messages that arrive before WM_INITDIALOG, such as WM_SETFONT, find DWLP_USER still 0 and are
// answered FALSE.
INT_PTR CALLBACK DspPropPageProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    return GuardEntry("DspPropPageProc", INT_PTR{FALSE}, [&]() -> INT_PTR {
        CDspBasic* display = nullptr;
        if (message == WM_INITDIALOG) {
            const auto* page = reinterpret_cast<const PROPSHEETPAGEW*>(lParam);
            display = page ? reinterpret_cast<CDspBasic*>(page->lParam) : nullptr;
            // The window is attached before the dispatch because OnInitDialog already works with
            // window_.
            if (display) display->AttachWindow(window);
        } else {
            display = reinterpret_cast<CDspBasic*>(GetWindowLongPtrW(window, DWLP_USER));
        }
        if (!display) return FALSE;
        return display->DispatchMessage(message, wParam, lParam);
    });
}

}  // namespace Qzpf
