/*
 * Draws a two-column list in which a row is itself a feature with its own value, and turns user
 * commands into option changes and device retrievals. RowFeature maps a row position to a feature
 * name; the columns, the painting and the double-click build on it, so an invalid position ends as
 * blank text or no action. The controls meet in the data manager, which holds the remembered
 * address, the retrieval's outcome and the option values. Handlers that pass a command on to their
 * base class do their own work first, so the base class acts on updated data.
 */
#include "config/options/device_info_controls.h"

#include <memory>
#include <vector>

#include "config/core/prop_sheet.h"
#include "config/printtime/adc_control.h"
#include "framework/constraints/cst_info.h"
#include "framework/constraints/cst_message_creator.h"
#include "framework/model/data_mgr.h"
#include "framework/util/display_text.h"
#include "framework/util/spooler_info.h"
#include "platform/base/muldiv.h"
#include "platform/gdi/gdi.h"
#include "platform/user/controls.h"
#include "platform/user/dialog.h"
#include "platform/user/messages.h"
#include "platform/user/scroll_bars.h"
#include "platform/user/window.h"

namespace Qzpf {
namespace {

constexpr char kNetworkAddress[] = "NetworkAddress";

void ForgetNetworkAddress(IDataMgr* data) {
    data->SetOption(kNetworkAddress, "");
}

}  // namespace

void RetrieveDeviceInformation(HWND dialog, IDataMgr* data) {
    // The temporary lives for this one call, and the outcome is already in the data when the call
    // returns.
    CADCInfomationControl(dialog, data).RunAndReport();
}

// ---- the installable options list ---------------------------------------------------------------

std::string CListBox_OptionList::RowFeature(int shown) {
    // A negative position is a normal input: LB_GETCURSEL answers LB_ERR, which is -1, when no row
    // is selected.
    if (!info_ || shown < 0) return {};
    const int option = info_->ShownToIndex(shown);
    // A position past the shown rows names no option (not the first one).
    if (option < 0 || option >= info_->GetOptionCount() || info_->IndexToShown(option) != shown)
        return {};
    return info_->GetOptionName(option);
}

std::u16string CListBox_OptionList::ColumnName(int shown) {
    const std::string feature = RowFeature(shown);
    std::u16string name;
    // The row's name is looked up as an option of the list's own feature, whereas ColumnValue
    // treats the same string as a feature.
    if (feature.empty() || !data_->GetOptionDisplayName(GetFeatureName(), feature, name)) return {};
    return RemoveMnemonics(name);
}

std::u16string CListBox_OptionList::ColumnValue(int shown) {
    const std::string feature = RowFeature(shown);
    std::string current;
    std::u16string value;
    // Needs both the current option and its display name; an option without a display name leaves
    // the column blank rather than showing the raw keyword.
    if (feature.empty() || FAILED(data_->GetOption(feature, current)) ||
        !data_->GetOptionDisplayName(feature, current, value))
        return {};
    return value;
}

void CListBox_OptionList::DrawItemText(DRAWITEMSTRUCT* item) {
    SetBkMode(item->hDC, TRANSPARENT);
    // Windows passes an itemID of -1 for an empty list box; the cast keeps it negative, so both
    // columns come back empty.
    const int shown = static_cast<int>(item->itemID);
    const int width = item->rcItem.right;
    const UINT format = DT_END_ELLIPSIS | DT_SINGLELINE | DT_VCENTER;
    const std::u16string name = ColumnName(shown);
    const std::u16string value = ColumnValue(shown);
    // The columns split at half the right edge: for 200 the name spans 1 to 100 and the value 101
    // to 200, and longer text ends in an ellipsis.
    RECT left{1, item->rcItem.top, width / 2, item->rcItem.bottom};
    RECT right{width / 2 + 1, item->rcItem.top, width, item->rcItem.bottom};
    DrawTextW(item->hDC, name.c_str(), static_cast<int>(name.size()), &left, format);
    DrawTextW(item->hDC, value.c_str(), static_cast<int>(value.size()), &right, format);
}

void CListBox_OptionList::ApplyUpdate(int flags, bool valueChanged) {
    CListBox::ApplyUpdate(flags, valueChanged);
    if (!window_) return;
    // Repaints even when nothing was reported as changed, since the rows show values of other
    // features than the list's own.
    InvalidateRect(window_, nullptr, TRUE);
    if (flags == 0 && !valueChanged) return;
    FitListScrollBar(window_, rowHeight_);
}

void CListBox_OptionList::UpdateState() {
    const int state = GetState();
    int shown = kStateNormal;
    // Greyed is tested first, so a greyed list stays visible even if IsAvailable is false.
    if (state == kStateGreyed)
        shown = kStateGreyed;
    else if (state == kStateHidden || !IsAvailable())
        shown = kStateHidden;
    SetState(shown, nullptr);
}

INT_PTR CListBox_OptionList::OnCommand(CMsgInfo& message) {
    if (message.Message() == WM_COMMAND && HIWORD(message.WParam()) == LBN_DBLCLK)
        return OnItemDoubleClick(message);
    return CListBox::OnCommand(message);
}

INT_PTR CListBox_OptionList::OnItemDoubleClick(CMsgInfo& message) {
    // Without permission the double-click counts as handled (1) although nothing changes; the
    // later exits return 0.
    if (!owner_ || owner_->Permission() == 0) return 1;
    if (!window_) return 0;
    const std::string feature =
        RowFeature(static_cast<int>(SendMessageW(window_, LB_GETCURSEL, 0, 0)));
    if (feature.empty()) return 0;
    // The list's info_ describes the list's feature, so stepping a row needs a separate object for
    // the row's feature, released on return.
    std::unique_ptr<CDspInfo> row = CreateDspInfo(data_, feature, nullptr);
    if (!row) return 0;
    row->Refresh(feature);
    row->ReadValue();
    if (row->GetState() != kStateNormal) return 0;
    const int next = row->NextSelectableIndex();
    // Getting the current index back means there is no other value to step to.
    if (next == row->GetCurrentIndex()) return 0;
    CCstMessageCreator creator(data_, StringDlls(data_), dialog_);
    // ChangeSelection takes a shown position, not an option index, hence the conversion. If it
    // refuses, no change is posted and the address is kept.
    if (!row->ChangeSelection(&creator, row->IndexToShown(next))) return 0;
    message.PostSettingsChanged();
    InvalidateRect(window_, nullptr, TRUE);
    ForgetNetworkAddress(data_);
    return 1;
}

// ---- the others
// ------------------------------------------------------------------------------------

int CStaticText_ProductName::UpdateDisplay() {
    // shown_ is set only after a successful read, so a failed one is tried again at the next
    // update even when no update flags are set.
    if ((GetUpdateFlags() != 0 || !shown_) && owner_ && window_) {
        CPrinterInfoBuffer printer(owner_->Printer(), 2);
        if (printer.Refresh() && printer.GetInfo2() && printer.GetInfo2()->pDriverName) {
            SetWindowTextW(window_, printer.GetInfo2()->pDriverName);
            CCtrlBase::SetTitleFont();
            shown_ = true;
        }
    }
    UpdateState();
    return 1;
}

INT_PTR CComboBox_SettingsToChange::OnCommand(CMsgInfo& message) {
    if (message.Message() == WM_COMMAND && HIWORD(message.WParam()) == CBN_SELCHANGE)
        ForgetNetworkAddress(data_);
    return CComboBox::OnCommand(message);
}

void CComboBox_SettingsToChange::ApplyUpdate(int flags, bool valueChanged) {
    CComboBox::ApplyUpdate(flags, valueChanged);
    DisplayText();
}

void CButton_DefaultOptions::ExecuteDefault() {
    // The order matters: the address goes first, then the base class's defaults, then the creep
    // sizes, and the constraints are solved last so that they see those values.
    ForgetNetworkAddress(data_);
    CButton::ExecuteDefault();
    for (const char* feature : {"NormalPaperCreepSize", "ThickPaperCreepSize"}) {
        std::vector<std::string> values;
        // The first listed value is the default: {"3", "12"} sets "3". A failed lookup or an empty
        // list leaves the option as it is.
        if (SUCCEEDED(data_->GetFeatureAttributeValues(feature, "DefaultOption", values)) &&
            !values.empty())
            data_->SetOption(feature, values[0]);
    }
    CFinalSolutionsInfo solutions;
    data_->SolveConstraintFor(0, 0, "AllProp", "OPEN", solutions);
    for (const CstSolution& pair : solutions.GetSolutionList())
        data_->SetOption(pair.feature, pair.option);
}

bool CRadioButtons_Option::IsButtonChecked(const char* buttonName) {
    std::u16string dlls;
    UINT id = 0;
    if (!data_->GetLayoutResource(buttonName, "Resource", dlls, id)) return false;
    return IsDlgButtonChecked(dialog_, static_cast<int>(id)) == BST_CHECKED;
}

void CRadioButtons_Option::RetrieveDeviceInformation() {
    // The namespace must be spelled out, because the member of the same name hides the free
    // function here.
    Qzpf::RetrieveDeviceInformation(dialog_, data_);
}

INT_PTR CRadioButtons_BiDirectionalCommunication::OnCommand(CMsgInfo& message) {
    if (message.GetControlID() == kBidiOnItem &&
        IsButtonChecked("RBN_D038_BiDirectionalCommunication_On")) {
        RetrieveDeviceInformation();
        // Reloads the value after the retrieval, before the state is updated and the base class
        // handles the click.
        if (info_) info_->ReadValue();
        UpdateState();
    }
    CRadioButtons_Option::OnCommand(message);
    return 1;
}

void CEdit_ADCResult::OnShowDisplay(int argument) {
    // Emptied before the base class handles the showing, so an earlier outcome is gone from the
    // data by then.
    data_->SetOption("ADCResult", "");
    CEditBox::OnShowDisplay(argument);
}

INT_PTR CButton_GetprinterInfomation::OnCommand(CMsgInfo& message) {
    if (message.Message() == WM_COMMAND && HIWORD(message.WParam()) == BN_CLICKED)
        RetrieveDeviceInformation(dialog_, data_);
    return CButton::OnCommand(message);
}

}  // namespace Qzpf
