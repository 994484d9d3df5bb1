/*
 * Connects list boxes, list views, trees, trackbars and time pickers to the feature model reached
 * through info_ and data_. A display refresh runs from the model to the window: ApplyUpdate,
 * RefreshText and RefreshState push texts, ranges and the current value into the native control.
 * User input runs the other way: a notification handler reads the window, hands the new choice to
 * info_ together with a CCstMessageCreator, and posts a settings change. Trees work in two stages:
 * node objects are first built from the layout, and their items enter the tree window when the
 * page is shown.
 */
#include "config/ui/controls/ctrl_generic.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <vector>

#include "config/ui/controls/tool_tip.h"
#include "framework/constraints/cst_message_creator.h"
#include "framework/model/data_mgr.h"
#include "framework/util/display_text.h"
#include "platform/gdi/dc.h"
#include "platform/gdi/gdi.h"
#include "platform/user/commctrl.h"
#include "platform/user/controls.h"
#include "platform/user/dialog.h"
#include "platform/user/messages.h"
#include "platform/user/scroll_bars.h"
#include "platform/user/window.h"

namespace Qzpf {
namespace {

// Layout type of tree nodes.
constexpr int kLayoutNode = 30;

}  // namespace

// ---- CListBox ---------------------------------------------------------------------------------

CListBox::CListBox(CSystemUIInfo* owner, IDataMgr* data, HWND dialog, std::string name)
    : CCtrlBase(owner, data, dialog, std::move(name), 3) {}

void CListBox::OnShowDisplay(int) {
    UpdateDisplay();
}

// The rows are rebuilt when the binding or the option states change; a plain value change just
// moves the selection. LB_RESETCONTENT also drops the selection, so RefreshState has to run after
// the rows are back.
void CListBox::ApplyUpdate(int flags, bool valueChanged) {
    if (flags & kUpdateBinding) RefreshText();
    if (window_ && info_ && (flags & (kUpdateBinding | kUpdateOptionStates))) {
        SendMessageW(window_, LB_RESETCONTENT, 0, 0);
        for (int i = 0; i < info_->GetOptionCount(); ++i) {
            // Hidden options get no row, so a row number is not an option index. With options 0, 1
            // and 2 and option 1 hidden, option 2 lands in row 1; IndexToShown and ShownToIndex
            // translate between the two.
            if (info_->GetOptionState(i) == kStateHidden) continue;
            const std::u16string text = SelectVariant(info_->GetOptionText(i));
            SendMessageW(window_, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text.c_str()));
        }
        if (GetWindowLongPtrW(window_, GWL_STYLE) & LBS_OWNERDRAWFIXED) {
            HDC dc = GetDC(window_);
            SetItemHeight(dc);
            if (dc) ReleaseDC(window_, dc);
        }
    }
    if (flags != 0 || valueChanged) RefreshState();
}

// LB_SETCURSEL sends no LBN_SELCHANGE, so a selection set from here does not come back through
// OnSelChange as if the user had made it.
void CListBox::RefreshState() {
    if (info_ && window_)
        SendMessageW(window_, LB_SETCURSEL,
                     static_cast<WPARAM>(info_->IndexToShown(info_->GetCurrentIndex())), 0);
    UpdateState();
}

INT_PTR CListBox::OnCommand(CMsgInfo& message) {
    if (message.Message() == WM_COMMAND && HIWORD(message.WParam()) == LBN_SELCHANGE)
        return OnSelChange(message);
    return 0;
}

// ChangeSelection takes the row number as the list box counts it, without a translation to an
// option index. Its result is not looked at: the settings change is posted either way, and 1 marks
// the command as handled.
INT_PTR CListBox::OnSelChange(CMsgInfo& message) {
    if (!info_ || !window_) return 0;
    const LRESULT shown = SendMessageW(window_, LB_GETCURSEL, 0, 0);
    CCstMessageCreator creator(data_, StringDlls(data_), dialog_);
    info_->ChangeSelection(&creator, static_cast<int>(shown));
    message.PostSettingsChanged();
    return 1;
}

void CListBox::SetItemHeight(HDC dc) {
    if (!dc) return;
    TEXTMETRICW metrics{};
    GetTextMetricsW(dc, &metrics);
    const int height = MulDiv(metrics.tmHeight - 3, GetDeviceCaps(dc, LOGPIXELSY), 96);
    SendMessageW(window_, LB_SETITEMHEIGHT, static_cast<WPARAM>(-1), height);
    SendMessageW(window_, LB_SETITEMHEIGHT, 0, height);
}

// Draws one row back to front, so the background fill must come before the icon and the text. An
// empty list reports itemID -1, and a pure focus change carries neither accepted action bit; both
// return 0 with nothing drawn. The old colours are put back at the end because the DC is lent by
// the list box.
INT_PTR CListBox::OnDrawItem(DRAWITEMSTRUCT* item) {
    if (!item || !info_ || !(item->itemAction & (ODA_DRAWENTIRE | ODA_SELECT)) ||
        static_cast<int>(item->itemID) < 0)
        return 0;
    COLORREF oldText = 0, oldBack = 0;
    SetItemTextColor(item, oldText);
    FillItemBackground(item, oldBack);
    DrawItemIcon(item);
    DrawItemText(item);
    SetTextColor(item->hDC, oldText);
    SetBkColor(item->hDC, oldBack);
    return 1;
}

void CListBox::SetItemTextColor(DRAWITEMSTRUCT* item, COLORREF& old) {
    SetOwnerDrawTextColor(item, old);
}

void CListBox::FillItemBackground(DRAWITEMSTRUCT* item, COLORREF& old) {
    FillOwnerDrawBackground(item, old);
}

// Two option states share the warning icon, one gets the information icon, and in other states
// slot stays null and the row has no mark.
void CListBox::DrawItemIcon(DRAWITEMSTRUCT* item) {
    const int state = info_->GetOptionState(info_->ShownToIndex(static_cast<int>(item->itemID)));
    HICON* slot = nullptr;
    LPCWSTR system = nullptr;
    if (state == kOptionMarkedWarning || state == kOptionNotAllowed) {
        slot = &warningIcon_;
        system = IDI_WARNING;
    } else if (state == kOptionMarked) {
        slot = &infoIcon_;
        system = IDI_INFORMATION;
    }
    if (!slot) return;
    const int cx = GetSystemMetrics(SM_CXSMICON), cy = GetSystemMetrics(SM_CYSMICON);
    // Each icon is loaded on first use and kept in its member for later rows. LR_SHARED leaves
    // ownership with the system, so the handle must not be destroyed here.
    if (!*slot)
        *slot = static_cast<HICON>(LoadImageW(nullptr, system, IMAGE_ICON, cx, cy, LR_SHARED));
    if (*slot)
        DrawIconEx(item->hDC, item->rcItem.left + 1, item->rcItem.top, *slot, cx, cy, 0, nullptr,
                   DI_NORMAL);
}

// The text comes from the feature and not from the strings stored in the list box, so the rows
// must still match the options that are shown now.
std::u16string CListBox::GetItemText(int shown) {
    return SelectVariant(info_->GetOptionText(info_->ShownToIndex(shown)));
}

void CListBox::DrawItemText(DRAWITEMSTRUCT* item) {
    SetBkMode(item->hDC, TRANSPARENT);
    const std::u16string text = GetItemText(static_cast<int>(item->itemID));
    RECT rect = item->rcItem;
    // The text starts past the icon column even when the row has no icon, which keeps marked and
    // unmarked rows aligned.
    rect.left = GetSystemMetrics(SM_CXSMICON) + 1;
    DrawTextW(item->hDC, text.c_str(), static_cast<int>(text.size()), &rect,
              DT_SINGLELINE | DT_VCENTER);
}

void FitListScrollBar(HWND list, int& rowHeight) {
    if (!list) return;
    // The caller keeps rowHeight between calls, and 0 means not measured yet. If GetDC fails it
    // stays 0, and the check below returns before the division.
    if (rowHeight == 0) {
        if (HDC dc = GetDC(list)) {
            TEXTMETRICW metrics{};
            GetTextMetricsW(dc, &metrics);
            rowHeight = MulDiv(metrics.tmHeight - 3, GetDeviceCaps(dc, LOGPIXELSY), 96);
            ReleaseDC(list, dc);
        }
    }
    if (rowHeight <= 0) return;
    RECT client{};
    GetClientRect(list, &client);
    // Only whole rows count: a client height of 100 with rows of 13 gives 7, so 7 rows need no bar
    // and 8 do.
    const DWORD fit = static_cast<DWORD>(client.bottom / rowHeight);
    const bool scroll = GetListBoxInfo(list) > fit;
    // The style has to be read before ShowScrollBar changes it; afterwards scroll and had would
    // agree and the list would not be redrawn.
    const bool had = (GetWindowLongPtrW(list, GWL_STYLE) & WS_VSCROLL) != 0;
    ShowScrollBar(list, SB_VERT, scroll ? TRUE : FALSE);
    if (scroll != had) InvalidateRect(list, nullptr, TRUE);
}

// ---- CListView --------------------------------------------------------------------------------

CListView::CListView(CSystemUIInfo* owner, IDataMgr* data, HWND dialog, std::string name)
    : CCtrlBase(owner, data, dialog, std::move(name), 3) {}

void CListView::OnShowDisplay(int) {
    UpdateDisplay();
}

// Reports a changed binding and a changed feature state, but not kUpdateOptionStates. Without
// info_ just the binding can be reported.
int CListView::GetUpdateFlags() {
    int flags = 0;
    if (ReloadDspInfo()) flags |= kUpdateBinding;
    if (info_ && info_->UpdateFeatureState()) flags |= kUpdateFeatureState;
    return flags;
}

// ---- Trees ------------------------------------------------------------------------------------

CNodeItem::CNodeItem(CSystemUIInfo* owner, IDataMgr* data, HWND dialog, std::string name,
                     HWND treeWindow)
    : CCtrlBase(owner, data, dialog, std::move(name), 3), treeWindow_(treeWindow) {}

CNodeItem::~CNodeItem() = default;

// A node that names a feature takes the feature's display name; any other node takes the string
// resource given by its "Name" layout entry. If the name or the entry is not found the text ends
// up empty. Variant selection and mnemonic removal apply to both sources.
void CNodeItem::GetNodeText(std::u16string& text) {
    text.clear();
    std::string feature;
    if (data_->GetLayoutFeature(name_.c_str(), feature)) {
        if (!data_->GetFeatureDisplayName(feature, text)) text.clear();
    } else {
        std::u16string dlls;
        UINT id = 0;
        if (data_->GetLayoutResource(name_.c_str(), "Name", dlls, id))
            data_->LoadResourceString(dlls, id, text);
    }
    text = RemoveMnemonics(SelectVariant(text));
}

// Works from the top down and prunes on the way back. An unavailable feature returns before
// BuildChildren, so its whole subtree is left out. A group without a feature survives only through
// its children: if both of its two features are unavailable, children_ stays empty, the group
// returns false, and its parent drops it too.
bool CNodeItem::Initialize(CToolTip*) {
    GetNodeText(nodeText_);
    std::string feature;
    const bool named = data_->GetLayoutFeature(name_.c_str(), feature);
    if (named && !IsAvailable()) return false;
    BuildChildren();
    return named || !children_.empty();
}

// Recurses through Initialize, so one call builds the whole subtree as objects without touching
// the tree window. It appends to children_ and does not clear it, so a second call without
// DeleteChildren would double the nodes.
void CNodeItem::BuildChildren() {
    std::list<std::string> elements;
    if (!data_->EnumLayout(name_.c_str(), elements, true)) return;
    for (const std::string& element : elements) {
        if (data_->GetLayoutTypeID(element.c_str()) != kLayoutNode) continue;
        auto node = std::make_unique<CNodeItem>(owner_, data_, dialog_, element, treeWindow_);
        // A node that fails Initialize is destroyed at the end of this pass, along with anything
        // built below it.
        if (node->Initialize(nullptr)) children_.push_back(std::move(node));
    }
}

// The parent goes in first because its new handle is what the children are inserted under.
// TVI_LAST keeps the items in layout order.
void CNodeItem::InsertInto(HTREEITEM parent) {
    TVINSERTSTRUCTW insert{};
    insert.hParent = parent;
    insert.hInsertAfter = TVI_LAST;
    insert.item.mask = TVIF_TEXT;
    insert.item.pszText = nodeText_.data();
    item_ = reinterpret_cast<HTREEITEM>(
        SendMessageW(treeWindow_, TVM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&insert)));
    for (const auto& child : children_) child->InsertInto(item_);
}

// Frees the node objects only; their items stay in the tree window until they are deleted there.
void CNodeItem::DeleteChildren() {
    children_.clear();
}

CTreeView::CTreeView(CSystemUIInfo* owner, IDataMgr* data, HWND dialog, std::string name)
    : CNodeItem(owner, data, dialog, std::move(name), nullptr) {}

bool CTreeView::Initialize(CToolTip* toolTip) {
    // Must come before BuildChildren, which passes treeWindow_ on to each new node; the
    // constructor could only set it to null.
    SetTreeWindow(window_);
    std::string feature;
    if (data_->GetLayoutFeature(name_.c_str(), feature) && toolTip) toolTip->AddTool(window_);
    BuildChildren();
    // A tree with no surviving node is hidden and reported as not usable.
    if (children_.empty()) {
        SetState(kStateHidden, nullptr);
        return false;
    }
    return true;
}

void CTreeView::OnShowDisplay(int) {
    // The page is shown each time it becomes active: nodes already in the
    // tree stay as they are.
    for (const auto& child : children_)
        if (!child->GetItemHandle()) child->InsertInto(TVI_ROOT);
}

int CTreeView::UpdateDisplay() {
    if (GetUpdateFlags() == 0) return 0;
    DeleteChildren();
    SendMessageW(treeWindow_, TVM_DELETEITEM, 0, reinterpret_cast<LPARAM>(TVI_ROOT));
    BuildChildren();
    if (children_.empty()) SetState(kStateHidden, nullptr);
    OnShowDisplay(0);
    return 0;
}

// ---- CSliderCtrl ------------------------------------------------------------------------------

CSliderCtrl::CSliderCtrl(CSystemUIInfo* owner, IDataMgr* data, HWND dialog, std::string name)
    : CCtrlBase(owner, data, dialog, std::move(name), 3) {}

void CSliderCtrl::OnShowDisplay(int) {
    UpdateDisplay();
}

// Takes the first "*Frequency:" value as the step. On a failed read or a rejected text step_ keeps
// what it had, which is 1 at the start.
void CSliderCtrl::ReadFrequency() {
    std::vector<std::string> frequency;
    if (FAILED(data_->GetFeatureAttributeValues(GetFeatureName(), "*Frequency:", frequency)) ||
        frequency.empty())
        return;
    // Only a whole positive number is a step: a text that is none (or 0, or
    // a negative one) would stop the slider's page keys and tick marks.
    const char* text = frequency.front().c_str();
    char* end = nullptr;
    errno = 0;
    const long step = std::strtol(text, &end, 10);
    // The end check refuses trailing text, so "10" is accepted and "10x" is not. ERANGE catches
    // what does not fit a long, and the INT_MAX test catches the rest where long is wider than
    // int.
    if (end == text || *end != '\0' || errno == ERANGE || step <= 0 || step > INT_MAX) return;
    step_ = static_cast<int>(step);
}

// ReadFrequency runs before the messages because page size and tick spacing both use step_. The
// range matters to RefreshState as well: a trackbar clamps a position outside its range, so
// TBM_SETPOS shows the right value only once the range is set.
void CSliderCtrl::RefreshText() {
    if (titleWindow_) SetDlgItemTextW(dialog_, titleId_, BuildDisplayText().c_str());
    ReadFrequency();
    if (!info_ || !window_) return;
    SendMessageW(window_, TBM_SETRANGEMAX, TRUE, ValueToPosition(info_->GetMaxValue()));
    SendMessageW(window_, TBM_SETRANGEMIN, TRUE, ValueToPosition(info_->GetMinValue()));
    SendMessageW(window_, TBM_SETPAGESIZE, 0, step_);
    SendMessageW(window_, TBM_SETTICFREQ, static_cast<WPARAM>(step_), 0);
}

void CSliderCtrl::RefreshState() {
    if (info_ && window_)
        SendMessageW(window_, TBM_SETPOS, TRUE, ValueToPosition(info_->GetValue()));
    UpdateState();
}

// Messages other than the two scroll messages are given code 0, which is TB_LINEUP and has no
// case, so they end in the default branch. Page up moves toward the minimum, hence StepDown. The
// two thumb codes and the end of tracking take over the position the trackbar already shows.
INT_PTR CSliderCtrl::OnHScroll(CMsgInfo& message) {
    const UINT message_ = message.Message();
    const int code =
        message_ == WM_HSCROLL || message_ == WM_VSCROLL ? LOWORD(message.WParam()) : 0;
    switch (code) {
        case TB_PAGEUP:
            return StepDown(message);
        case TB_PAGEDOWN:
            return StepUp(message);
        case TB_THUMBPOSITION:
        case TB_THUMBTRACK:
        case TB_ENDTRACK:
            return ApplyPosition(message) ? 1 : 0;
        default:
            return 0;
    }
}

INT_PTR CSliderCtrl::Step(CMsgInfo& message, int direction) {
    if (!info_ || !window_) return 0;
    const int position = static_cast<int>(SendMessageW(window_, TBM_GETPOS, 0, 0));
    // Steps from the model's value, not from the thumb, and stops at the range ends: 95 with step
    // 10 and maximum 100 gives 105, cut to 100. The sum is made in long long so that a value near
    // INT_MAX cannot overflow before the cut.
    const long long stepped = static_cast<long long>(info_->GetValue()) + direction * step_;
    const int value =
        static_cast<int>(direction > 0 ? std::min<long long>(stepped, info_->GetMaxValue())
                                       : std::max<long long>(stepped, info_->GetMinValue()));
    if (value != position) SendMessageW(window_, TBM_SETPOS, TRUE, value);
    // A step goes through the constraint rules as a drag does.
    CCstMessageCreator creator(data_, StringDlls(data_), dialog_);
    if (!info_->ChangeValue(&creator, value)) return 0;
    message.PostSettingsChanged();
    return 1;
}

INT_PTR CSliderCtrl::StepUp(CMsgInfo& message) {
    return Step(message, 1);
}

INT_PTR CSliderCtrl::StepDown(CMsgInfo& message) {
    return Step(message, -1);
}

// Asks the trackbar for its position instead of using the message, whose high word holds only 16
// bits. A value that ChangeValue refuses posts no settings change and returns false.
bool CSliderCtrl::ApplyPosition(CMsgInfo& message) {
    if (!info_ || !window_) return false;
    const int value = PositionToValue(static_cast<int>(SendMessageW(window_, TBM_GETPOS, 0, 0)));
    CCstMessageCreator creator(data_, StringDlls(data_), dialog_);
    if (!info_->ChangeValue(&creator, value)) return false;
    message.PostSettingsChanged();
    return true;
}

// ---- CTimeCtrl --------------------------------------------------------------------------------

CTimeCtrl::CTimeCtrl(CSystemUIInfo* owner, IDataMgr* data, HWND dialog, std::string name)
    : CCtrlBase(owner, data, dialog, std::move(name), 3) {}

// child_ is null until RefreshState has found a child window, so the null test comes first to keep
// a null window from matching it.
bool CTimeCtrl::HasWindow(HWND window) const {
    return window && (window == window_ || window == child_);
}

void CTimeCtrl::OnShowDisplay(int) {
    UpdateDisplay();
}

void CTimeCtrl::RefreshText() {
    DisplayText();
    // Quoted parts are literal text, and HH is the 24-hour form with a leading zero: five past
    // nine shows as " 09 : 05".
    if (window_)
        SendMessageW(window_, DTM_SETFORMATW, 0, reinterpret_cast<LPARAM>(u"' 'HH' : 'mm"));
}

namespace {

// Overwrites the result for each child and returns TRUE to go on, so the last window enumerated
// remains. With no child the old value is left alone.
BOOL CALLBACK KeepLast(HWND child, LPARAM kept) {
    *reinterpret_cast<HWND*>(kept) = child;
    return TRUE;
}

}  // namespace

// The hour sits in the second byte and the minute in the lowest: 2334 is 9 x 256 + 30, so it shows
// as 9:30.
void CTimeCtrl::RefreshState() {
    if (info_ && window_) {
        const int value = info_->GetValue();
        SYSTEMTIME time{};
        // The picker's own time is read first because DTM_SETSYSTEMTIME needs a valid date too;
        // only hour and minute are then replaced.
        SendMessageW(window_, DTM_GETSYSTEMTIME, 0, reinterpret_cast<LPARAM>(&time));
        time.wHour = static_cast<WORD>((value >> 8) & 0xFF);
        time.wMinute = static_cast<WORD>(value & 0xFF);
        SendMessageW(window_, DTM_SETSYSTEMTIME, GDT_VALID, reinterpret_cast<LPARAM>(&time));
        EnumChildWindows(window_, &KeepLast, reinterpret_cast<LPARAM>(&child_));
    }
    UpdateState();
}

// The reverse of RefreshState: 23:59 becomes 23 x 256 + 59 = 5947. The notification counts as
// handled even when the value is refused, but then no settings change is posted.
INT_PTR CTimeCtrl::OnDateTimeChange(CMsgInfo& message) {
    if (!info_ || !window_) return 1;
    SYSTEMTIME time{};
    SendMessageW(window_, DTM_GETSYSTEMTIME, 0, reinterpret_cast<LPARAM>(&time));
    const int value = (time.wHour & 0xFF) * 256 + (time.wMinute & 0xFF);
    // A time goes through the constraint rules as a typed value does.
    CCstMessageCreator creator(data_, StringDlls(data_), dialog_);
    if (info_->ChangeValue(&creator, value)) message.PostSettingsChanged();
    return 1;
}

}  // namespace Qzpf
