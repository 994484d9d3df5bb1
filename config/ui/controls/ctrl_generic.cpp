#include "config/ui/controls/ctrl_generic.h"

#include <cstdlib>
#include <vector>

#include "framework/model/data_mgr.h"
#include "platform/user/commctrl.h"
#include "platform/user/controls.h"
#include "platform/user/dialog.h"
#include "platform/user/messages.h"
#include "platform/user/window.h"

namespace Qzpf {

CIconicComboBox::CIconicComboBox(CSystemUIInfo* owner, IDataMgr* data, HWND dialog,
                                 std::string name)
    : CComboBox(owner, data, dialog, std::move(name)) {}

CEditComboBox::CEditComboBox(CSystemUIInfo* owner, IDataMgr* data, HWND dialog, std::string name)
    : CComboBox(owner, data, dialog, std::move(name)) {}

// ---- CListBox ---------------------------------------------------------------------------------

CListBox::CListBox(CSystemUIInfo* owner, IDataMgr* data, HWND dialog, std::string name)
    : CCtrlBase(owner, data, dialog, std::move(name), 3) {}

void CListBox::OnShowDisplay(int) {
    UpdateDisplay();
}

void CListBox::RefreshText() {
    DisplayText();
    if (!window_) return;
    SendMessageW(window_, LB_RESETCONTENT, 0, 0);
    CDspInfo* info = GetDspInfo();
    if (!info) return;
    for (int i = 0; i < info->GetOptionCount(); ++i) {
        if (info->GetOptionState(i) == kStateHidden) continue;
        const std::u16string text = SelectVariant(info->GetOptionText(i));
        SendMessageW(window_, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text.c_str()));
    }
}

void CListBox::RefreshState() {
    if (CDspInfo* info = GetDspInfo(); info && window_)
        SendMessageW(window_, LB_SETCURSEL,
                     static_cast<WPARAM>(info->IndexToShown(info->GetCurrentIndex())), 0);
    UpdateState();
}

// ---- CSliderCtrl ------------------------------------------------------------------------------

CSliderCtrl::CSliderCtrl(CSystemUIInfo* owner, IDataMgr* data, HWND dialog, std::string name)
    : CCtrlBase(owner, data, dialog, std::move(name), 3) {}

void CSliderCtrl::OnShowDisplay(int) {
    UpdateDisplay();
}

void CSliderCtrl::RefreshText() {
    DisplayText();
    CDspInfo* info = GetDspInfo();
    if (!info || !window_) return;
    std::vector<std::string> frequency;
    if (data_->GetFeatureAttributeValues(info->GetFeatureName(), "*Frequency:", frequency) ==
            S_OK &&
        !frequency.empty())
        step_ = static_cast<int>(std::strtol(frequency.front().c_str(), nullptr, 10));
    SendMessageW(window_, TBM_SETRANGEMAX, TRUE, info->GetMaxValue());
    SendMessageW(window_, TBM_SETRANGEMIN, TRUE, info->GetMinValue());
    SendMessageW(window_, TBM_SETPAGESIZE, 0, step_);
    SendMessageW(window_, TBM_SETTICFREQ, static_cast<WPARAM>(step_), 0);
}

void CSliderCtrl::RefreshState() {
    if (CDspInfo* info = GetDspInfo(); info && window_)
        SendMessageW(window_, TBM_SETPOS, TRUE, info->GetValue());
    UpdateState();
}

// ---- CTimeCtrl --------------------------------------------------------------------------------

CTimeCtrl::CTimeCtrl(CSystemUIInfo* owner, IDataMgr* data, HWND dialog, std::string name)
    : CCtrlBase(owner, data, dialog, std::move(name), 3) {}

void CTimeCtrl::OnShowDisplay(int) {
    UpdateDisplay();
}

void CTimeCtrl::RefreshState() {
    if (CDspInfo* info = GetDspInfo(); info && window_) {
        const int value = info->GetValue();
        SYSTEMTIME time{};
        SendMessageW(window_, DTM_GETSYSTEMTIME, 0, reinterpret_cast<LPARAM>(&time));
        time.wHour = static_cast<WORD>((value >> 8) & 0xFF);
        time.wMinute = static_cast<WORD>(value & 0xFF);
        SendMessageW(window_, DTM_SETSYSTEMTIME, GDT_VALID, reinterpret_cast<LPARAM>(&time));
    }
    UpdateState();
}

// ---- Trees ------------------------------------------------------------------------------------

CNodeItem::CNodeItem(CSystemUIInfo* owner, IDataMgr* data, HWND dialog, std::string name,
                     HWND treeWindow)
    : CCtrlBase(owner, data, dialog, std::move(name), 3), treeWindow_(treeWindow) {}

CTreeView::CTreeView(CSystemUIInfo* owner, IDataMgr* data, HWND dialog, std::string name)
    : CNodeItem(owner, data, dialog, std::move(name), nullptr) {
    SetTreeWindow(window_);
}

}  // namespace Qzpf
