/*
 * Runs the dialogs, property sheets and sheet pages of the layout on top of the Win32 dialog
 * functions. Open() hands the display's pointer to Windows, DspDialogProc picks it up at
 * WM_INITDIALOG and attaches the window, and later messages go through DispatchMessage to the
 * virtual handlers. A property sheet makes its pages in its constructor and turns them into page
 * descriptions only when it is opened. Both kinds of Open() return IDOK or IDCANCEL for a window
 * that was shown and closed.
 */
#include "config/ui/display/dsp_dlg.h"

#include <list>
#include <stdexcept>

#include "config/core/prop_sheet.h"
#include "config/ui/display/dsp_creator.h"
#include "framework/model/data_mgr.h"
#include "framework/util/entry_guard.h"
#include "platform/modules/resource.h"
#include "platform/user/activation.h"
#include "platform/user/dialog.h"
#include "platform/user/messages.h"
#include "platform/user/prsht.h"
#include "platform/user/window.h"

namespace Qzpf {

// ---- CDspDlg ---------------------------------------------------------------------------------

CDspDlg::CDspDlg(CSystemUIInfo* owner, CDataMgr* data, std::string name, BYTE permission)
    : CDspBasic(owner, data, std::move(name), permission) {}

CDspDlg::~CDspDlg() = default;

INT_PTR CDspDlg::DispatchMessage(UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_INITDIALOG) return OnInitDialog();
    return CDspBasic::DispatchMessage(message, wParam, lParam);
}

// The order matters: CurrentDisplay names this dialog before the controls are created, and the
// constraint state is refreshed once they exist. The result goes back to Windows, where TRUE asks
// it to set the default focus and FALSE says the focus is already set.
INT_PTR CDspDlg::OnInitDialog() {
    data_->SetOption("CurrentDisplay", name_);
    ResetUnitsToDefault();
    SetWindowTextW(window_, title_.c_str());
    CreateControls();
    data_->RefreshConstraintState();
    return SetInitialFocus(0);
}

// Esc also arrives as IDCANCEL, even in a template without such a button, so OnCancel must not
// rely on a click.
INT_PTR CDspDlg::OnCommand(CMsgInfo& message) {
    switch (LOWORD(message.WParam())) {
        case IDOK:
            return OnOK();
        case IDCANCEL:
            return OnCancel();
        default:
            return CDspBasic::OnCommand(message);
    }
}

INT_PTR CDspDlg::Open() {
    HMODULE module =
        templateId_ ? data_->GetResourceModule(templateDlls_, templateId_, RT_DIALOG, 0) : nullptr;
    CManifestScope manifest;
    // The cast to CDspBasic* must stay: DspDialogProc turns the value back into exactly that type,
    // and a pointer to another class of the hierarchy need not have the same address. The call
    // returns only when the dialog has closed, so the manifest scope covers its whole life.
    return DialogBoxParamW(module, MAKEINTRESOURCEW(templateId_), GetParentWindow(), &DspDialogProc,
                           reinterpret_cast<LPARAM>(static_cast<CDspBasic*>(this)));
}

INT_PTR CDspDlg::OnOK() {
    // A refused check leaves the dialog open. The IDOK given here becomes the return value of
    // Open().
    if (ValidateDisplay()) EndDialog(window_, IDOK);
    return 0;
}

INT_PTR CDspDlg::OnCancel() {
    // No validation on Cancel. The controls are told while the window still exists.
    NotifyControls(0);
    EndDialog(window_, IDCANCEL);
    return 0;
}

// ---- CDspPropSheet ---------------------------------------------------------------------------

CDspPropSheet::CDspPropSheet(CSystemUIInfo* owner, CDataMgr* data, std::string name,
                             BYTE permission)
    : CDspDlg(owner, data, std::move(name), permission) {
    CreatePages();
}

CDspPropSheet::~CDspPropSheet() = default;

// An exception from the layout counts as a sheet without pages, and the list is emptied so that no
// half-filled one is used.
bool CDspPropSheet::SheetDescendants(std::list<std::string>& names) {
    try {
        return data_->EnumDescendants(name_.c_str(), names, false);
    } catch (const std::exception&) {
        names.clear();
        return false;
    }
}

// Names for which no page can be made are skipped, so pages_ may be shorter than the list of
// names.
void CDspPropSheet::CreatePages() {
    startPage_ = 0;
    std::list<std::string> names;
    if (!SheetDescendants(names)) return;
    for (const std::string& name : names)
        if (std::unique_ptr<CDspPropPage> page = MakePage(name)) pages_.push_back(std::move(page));
}

// Pages get the owner's permission, not the one passed to the sheet. The factory takes references,
// hence the check for null first.
std::unique_ptr<CDspPropPage> CDspPropSheet::MakePage(const std::string& name) {
    if (!owner_ || !data_) return nullptr;
    return CDspCreator::CreatePageByName(*owner_, *data_, owner_->Permission(), name);
}

void CDspPropSheet::FindStartPage(const std::string& page) {
    std::list<std::string> names;
    SheetDescendants(names);
    int index = 0;
    for (const std::string& name : names) {
        if (name == page) break;
        ++index;
    }
    startPage_ = index;
}

INT_PTR CDspPropSheet::Open() {
    std::vector<PROPSHEETPAGEW> descriptions;
    descriptions.reserve(pages_.size());
    for (const auto& page : pages_) {
        PROPSHEETPAGEW description;
        // A page without a loadable template is left out of the sheet instead of stopping it from
        // opening.
        if (page->FillPropSheetPage(description)) descriptions.push_back(description);
    }
    PROPSHEETHEADERW header{};
    header.dwSize = sizeof header;
    // PSH_PROPSHEETPAGE says that ppsp points to an array of descriptions and not to page handles;
    // PSH_NOAPPLYNOW removes the Apply button.
    header.dwFlags = PSH_PROPSHEETPAGE | PSH_NOAPPLYNOW;
    header.hwndParent = GetParentWindow();
    header.hInstance =
        templateId_ ? data_->GetResourceModule(templateDlls_, templateId_, RT_DIALOG, 0) : nullptr;
    header.pszCaption = title_.c_str();
    header.nPages = static_cast<UINT>(descriptions.size());
    header.nStartPage = static_cast<UINT>(startPage_);
    header.ppsp = descriptions.data();
    INT_PTR result = 0;
    {
        CManifestScope manifest;
        // Modal, so the descriptions and the caption, which are only pointed to, live long enough.
        // A positive result becomes IDOK; 0 and the error value -1 both become IDCANCEL.
        result = PropertySheetW(&header);
    }
    // A sheet that could not be shown stored nothing: it counts as cancelled.
    return result > 0 ? IDOK : IDCANCEL;
}

// ---- CDspPropPage ----------------------------------------------------------------------------

CDspPropPage::CDspPropPage(CSystemUIInfo* owner, CDataMgr* data, std::string name, BYTE permission)
    : CDspTab(owner, data, std::move(name), permission) {}

CDspPropPage::~CDspPropPage() = default;

INT_PTR CDspPropPage::OnTabSettingsChanged(UINT message, WPARAM wParam, LPARAM lParam) {
    // Calls CDspBasic directly and so passes over whatever CDspTab does with the message.
    return CDspBasic::DispatchMessage(message, wParam, lParam);
}

INT_PTR CDspPropPage::OnApply() {
    if (ValidateDisplay()) return FALSE;
    // A dialog procedure cannot return a notification's result directly: the value goes into
    // DWLP_MSGRESULT and TRUE tells Windows to use it. PSNRET_INVALID keeps the sheet open on this
    // page.
    SetWindowLongPtrW(window_, DWLP_MSGRESULT, PSNRET_INVALID);
    return TRUE;
}

bool CDspPropPage::FillPropSheetPage(PROPSHEETPAGEW& page) {
    HMODULE module =
        templateId_ ? data_->GetResourceModule(templateDlls_, templateId_, RT_DIALOG, 0) : nullptr;
    // On false the description has not been filled and must not be used.
    if (!module) return false;
    FillPage(page, module);
    return true;
}

// ---- DspDialogProc ---------------------------------------------------------------------------

INT_PTR CALLBACK DspDialogProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    return GuardEntry("DspDialogProc", INT_PTR{FALSE}, [&]() -> INT_PTR {
        CDspBasic* display = nullptr;
        if (message == WM_INITDIALOG) {
            // Only WM_INITDIALOG carries the display in lParam; for other messages lParam means
            // something else.
            display = reinterpret_cast<CDspBasic*>(lParam);
            if (display) display->AttachWindow(window);
        } else {
            display = reinterpret_cast<CDspBasic*>(GetWindowLongPtrW(window, DWLP_USER));
        }
        // Windows sends some messages, such as WM_SETFONT, before WM_INITDIALOG. No pointer is
        // stored then, and FALSE leaves them to the default handling.
        if (!display) return FALSE;
        return display->DispatchMessage(message, wParam, lParam);
    });
}

}  // namespace Qzpf
