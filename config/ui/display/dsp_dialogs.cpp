/*
 * Implements the dialogs whose lifetime or OK button changes something beyond their own window.
 * Settings that mark a dialog open are cleared in destructors, so they also go back when the
 * dialog was made but never shown. The favourites dialogs own the object used as display context
 * and detach it before it is freed. The edit dialog commits in two steps: OnOK checks and marks
 * the list, and OnDestroy writes it to the store.
 */
#include "config/ui/display/dsp_dialogs.h"

#include <exception>

#include "config/core/prop_sheet.h"
#include "config/favorites/favorite_context.h"
#include "config/favorites/favorite_edit.h"
#include "config/watermarks/watermark_lists.h"
#include "framework/constraints/cst_messages.h"
#include "framework/model/data_mgr.h"
#include "platform/user/messages.h"
#include "platform/user/window.h"

namespace Qzpf {
namespace {

// The control that lists the names of saved settings sets.
constexpr char kFavoriteNameControl[] = "CMB_D018_SaveSettingName";

}  // namespace

// Only the pointer to the setting name is kept, so the string must outlive the dialog, as a
// literal does.
CDlgWithOpenSetting::CDlgWithOpenSetting(CSystemUIInfo* owner, CDataMgr* data, std::string name,
                                         BYTE permission, const char* openSetting)
    : CDspDlg(owner, data, std::move(name), permission), openSetting_(openSetting) {}

CDlgWithOpenSetting::~CDlgWithOpenSetting() {
    data_->SetOption(openSetting_, "False");
}

INT_PTR CDlgWithOpenSetting::OnInitDialog() {
    // Set before the base initialisation, which creates the controls and refreshes the constraint
    // state; both then already see the dialog as open.
    data_->SetOption(openSetting_, "True");
    return CDspDlg::OnInitDialog();
}

CDlgSaveSetting::CDlgSaveSetting(CSystemUIInfo* owner, CDataMgr* data, std::string name,
                                 BYTE permission)
    : CDspDlg(owner, data, std::move(name), permission) {
    Setup();
}

CDlgSaveSetting::~CDlgSaveSetting() {
    DeleteAttachedObject();
}

// The dialog is made even if the layout lacks the name control or there is no owner: the context
// then gets the id 0 or a null printer.
void CDlgSaveSetting::Setup() {
    std::u16string dlls;
    UINT id = 0;
    try {
        data_->GetLayoutResource(kFavoriteNameControl, "Resource", dlls, id);
    } catch (const std::exception&) {
        id = 0;  // a layout without the control
    }
    favorites_ =
        std::make_unique<CDspFavoriteInfo>(owner_ ? owner_->Printer() : nullptr, data_, id);
    SetDisplayContext(favorites_.get());
}

void CDlgSaveSetting::DeleteAttachedObject() {
    // Detach first, then free: in the other order the display would briefly hold a pointer to a
    // deleted object.
    SetDisplayContext(nullptr);
    favorites_.reset();
}

CDlgEditSetting::CDlgEditSetting(CSystemUIInfo* owner, CDataMgr* data, std::string name,
                                 BYTE permission)
    : CDspDlg(owner, data, std::move(name), permission),
      cache_(std::make_unique<CFavoriteDataCache>(data)) {
    SetDisplayContext(cache_.get());
}

CDlgEditSetting::~CDlgEditSetting() {
    // cache_ is destroyed after this body but before the base class, which would otherwise be left
    // with a dangling context.
    SetDisplayContext(nullptr);
}

INT_PTR CDlgEditSetting::OnOK() {
    if (!ValidateDisplay()) return 0;
    // Two favourites of one name (an import of a name in use) cannot both be
    // stored: the later one is selected for a new name.
    if (const int repeated = FindRepeatedFavoriteName(*cache_); repeated >= 0) {
        cache_->SetCurrentIndex(static_cast<DWORD>(repeated));
        PostMessageW(window_, WM_APP + 1, 0, 0);
        CCstMessage_57(data_, StringDlls(data_), window_, "Favorites",
                       cache_->GetCurrentName())
            .Show();
        return 0;
    }
    // Must be set before the window goes, because OnDestroy writes back only when it finds this
    // mark.
    changed_ = true;
    EndDialog(window_, IDOK);
    return 0;
}

INT_PTR CDlgEditSetting::OnDestroy() {
    if (changed_) {
        // Cleared before writing, so one OK leads to one write-back. A failure is reported over
        // the parent, as this window is already being destroyed.
        changed_ = false;
        if (!WriteBackFavorites(*cache_))
            ShowFavoriteFailure(data_, GetParent(window_),
                                u"Not every change of the favorites could be saved.");
    }
    return CDspDlg::OnDestroy();
}

CDlgEditWatermark::CDlgEditWatermark(CSystemUIInfo* owner, CDataMgr* data, std::string name,
                                     BYTE permission)
    : CDspDlg(owner, data, std::move(name), permission), list_(::Qzpf::GetWaterMarkList(data)) {
    std::u16string current;
    // A name that cannot be read is remembered as empty.
    if (FAILED(data_->GetOptionW("wmName", current))) current.clear();
    data_->SetOptionW("wmOldName", current);
    data_->SetOption("IsOpenWatermarkDialog", "True");
}

CDlgEditWatermark::~CDlgEditWatermark() {
    data_->SetOption("IsOpenWatermarkDialog", "False");
}

}  // namespace Qzpf
