// What the watermark tab and its menu do with the combined watermark list:
// check, store, revert, delete and name the user's watermarks, and put the
// edit dialog's settings back to their defaults.
#include "config/ui/commands/ui_cmd.h"
#include "config/watermarks/watermark_lists.h"

namespace Qzpf {
namespace {

constexpr char kEditWatermarkLayout[] = "DLG_D026_EditWatermark";

std::u16string WmListCurrentName(IDataMgr* data) {
    std::u16string name;
    if (FAILED(data->GetOptionW("wmName", name))) name.clear();
    return name;
}

}  // namespace

bool CWaterMarkList::IsUserDefined(std::u16string_view name) const {
    return user_ && !name.empty() && user_->Exists(name);
}

DWORD CWaterMarkList::GetUserLimit() const {
    return user_ ? user_->GetLimit() : 0;
}

bool CWaterMarkList::IsModified(IDataMgr* data) const {
    if (!data || !IsUserDefined(WmListCurrentName(data))) return false;
    return user_->IsModified(data);
}

HRESULT CWaterMarkList::SaveOrRevert(IDataMgr* data, bool revert) const {
    if (!data || !IsUserDefined(WmListCurrentName(data))) return E_FAIL;
    return user_->SaveOrLoad(data, revert);
}

HRESULT CWaterMarkList::Delete(IDataMgr* data, std::u16string_view name) const {
    if (!data || !IsUserDefined(name) || FAILED(user_->Delete(name))) return E_FAIL;
    Select(data, u"");
    return S_OK;
}

HRESULT CWaterMarkList::DeleteAll(IDataMgr* data) const {
    if (!data || !user_ || FAILED(user_->DeleteAll())) return E_FAIL;
    Select(data, u"");
    return S_OK;
}

HRESULT CWaterMarkList::SaveAs(IDataMgr* data, std::u16string_view name) const {
    if (!data || !user_ || name.empty() || IsPredefined(name)) return E_FAIL;
    return user_->Save(data, name);
}

HRESULT CWaterMarkList::GetNames(std::vector<std::u16string>& names) const {
    names.clear();
    if (user_ && FAILED(user_->GetNames(names))) return E_FAIL;
    if (predefined_) {
        const std::vector<std::u16string>& first = predefined_->GetNames();
        names.insert(names.begin(), first.begin(), first.end());
    }
    return S_OK;
}

void CWaterMarkList::ResetToDefaults(IDataMgr* data) const {
    if (!data) return;
    // The dialog's other settings through its layout; then the watermark
    // settings themselves, also where the layout lacks the dialog or there
    // is no layout (the print-time settings requests). Last: the layout's
    // reset does not give the font its described LOGFONTW back.
    if (data->GetLayoutHandler()) CUICmd_Default(data, kEditWatermarkLayout, 1).Execute();
    ResetWatermarkSettings(data);
}

}  // namespace Qzpf
