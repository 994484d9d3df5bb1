/*
 * Shows a feature's options in a combo box, draws them with state icons and writes the user's pick
 * back. Filling the list leaves hidden options out, so list positions and option indexes can
 * differ; IndexToShown and ShownToIndex convert wherever a window message meets info_. The widths
 * measured while filling set the width of the dropped list and decide what the tool tip says. The
 * iconic kind adds an icon per option and moves the rectangles to make room; the edit kind hooks
 * the child edit window and shows the feature's text in it.
 */
#include "config/ui/controls/ctrl_combo.h"

#include <algorithm>
#include <cstdlib>
#include <vector>

#include "config/core/prop_sheet.h"
#include "config/ui/controls/hot_key.h"
#include "config/ui/controls/subclass.h"
#include "config/ui/controls/tool_tip.h"
#include "framework/constraints/cst_message_creator.h"
#include "framework/model/data_mgr.h"
#include "framework/model/os_helpers.h"
#include "framework/util/display_text.h"
#include "platform/gdi/dc.h"
#include "platform/gdi/gdi.h"
#include "platform/modules/resource.h"
#include "platform/user/controls.h"
#include "platform/user/dialog.h"
#include "platform/user/messages.h"
#include "platform/user/window.h"

namespace Qzpf {
namespace {

// The system's warning and information icons.
constexpr UINT kWarningIcon = 32515;
constexpr UINT kInformationIcon = 32516;
// Controls that take the focus from an edit field without its check.
constexpr int kCancelLikeIds[] = {2, 3110, 3033};

// A change of focus alone needs no repaint. An empty box sends an item ID of -1, which names no
// option; the cast to int makes it negative so that it is turned away.
bool IsSelectedOrWhole(const DRAWITEMSTRUCT* item) {
    return item && (item->itemAction & (ODA_DRAWENTIRE | ODA_SELECT)) &&
           static_cast<int>(item->itemID) >= 0;
}

}  // namespace

// ---- CComboBox --------------------------------------------------------------------------------

CComboBox::CComboBox(CSystemUIInfo* owner, IDataMgr* data, HWND dialog, std::string name)
    : CCtrlBase(owner, data, dialog, std::move(name), 3) {}

CComboBox::~CComboBox() {
    if (warningIcon_) DestroyIcon(warningIcon_);
    if (infoIcon_) DestroyIcon(infoIcon_);
}

bool CComboBox::Initialize(CToolTip* toolTip) {
    if (HasDspInfo()) return true;
    // The base class gets no tool tip because this class registers its own window and text. A box
    // that is already bound returns earlier and is not registered twice.
    if (!CCtrlBase::Initialize(nullptr)) return false;
    SetToolTip(toolTip);
    return true;
}

void CComboBox::SetToolTip(CToolTip* toolTip) {
    if (toolTip) toolTip->AddTool(window_);
    toolTip_ = toolTip;
}

bool CComboBox::HasWindow(HWND window) const {
    if (CCtrlBase::HasWindow(window)) return true;
    if (!window || !window_) return false;
    // The dropped list is not a child of the combo box, so its window has to be asked for.
    COMBOBOXINFO info{};
    info.cbSize = sizeof info;
    return GetComboBoxInfo(window_, &info) && window == info.hwndList;
}

bool CComboBox::IsOwnerDrawn() const {
    return window_ && (GetWindowLongPtrW(window_, GWL_STYLE) & CBS_OWNERDRAWFIXED);
}

void CComboBox::OnShowDisplay(int) {
    SetItemHeights();
    UpdateDisplay();
}

INT_PTR CComboBox::OnCommand(CMsgInfo& message) {
    if (message.Message() != WM_COMMAND) return 0;
    switch (HIWORD(message.WParam())) {
        case CBN_DROPDOWN:
            return OnDropDown();
        case CBN_CLOSEUP:
            // The list may close without a pick; the refresh brings the box back to the feature's
            // current option.
            UpdateDisplay();
            return 0;
        case CBN_SELENDOK:
            return OnSelEndOK(message);
        default:
            return 0;
    }
}

INT_PTR CComboBox::OnDropDown() {
    SendMessageW(window_, CB_SETDROPPEDWIDTH, static_cast<WPARAM>(droppedWidth_), 0);
    return 1;
}

bool CComboBox::SettingIsOn(const char* setting) {
    std::string value;
    return SUCCEEDED(data_->GetOption(setting, value)) && value == "On";
}

bool CComboBox::UseToolTip() {
    // False only when both settings are "On". A setting that cannot be read counts as off.
    return !(SettingIsOn("pfsst_UseComboBoxExtension") && SettingIsOn("pfsst_UseToolTip"));
}

std::u16string CComboBox::GetCurrentOptionDisplayName() {
    std::string option;
    std::u16string name;
    if (SUCCEEDED(data_->GetOption(GetFeatureName(), option)))
        data_->GetOptionDisplayName(GetFeatureName(), option, name);
    return name;
}

int CComboBox::MeasureTextWidth(const std::u16string& text) {
    return MeasureText(window_, dialog_, text).cx;
}

// Takes 2 off the font's height and scales the rest from 96 dpi: a height of 24 at 144 dpi gives
// 22 * 144 / 96 = 33. Without a device context the result is 0, which LimitIconSize takes as no
// limit.
int CComboBox::MeasureTextHeight(HDC dc) {
    if (!dc) return 0;
    TEXTMETRICW metrics{};
    GetTextMetricsW(dc, &metrics);
    return MulDiv(metrics.tmHeight - 2, GetDeviceCaps(dc, LOGPIXELSY), 96);
}

// Sizes are written for 96 dpi: 16 pixels become 20 at 120 dpi. Without a device context they stay
// as they are.
int CComboBox::ScaleX(int pixels) {
    HDC dc = GetDC(window_);
    const int dpi = dc ? GetDeviceCaps(dc, LOGPIXELSX) : 96;
    if (dc) ReleaseDC(window_, dc);
    return MulDiv(pixels, dpi, 96);
}

int CComboBox::ScaleY(int pixels) {
    HDC dc = GetDC(window_);
    const int dpi = dc ? GetDeviceCaps(dc, LOGPIXELSY) : 96;
    if (dc) ReleaseDC(window_, dc);
    return MulDiv(pixels, dpi, 96);
}

int CComboBox::FillList() {
    int widest = 0;
    SendMessageW(window_, CB_RESETCONTENT, 0, 0);
    for (int i = 0; i < info_->GetOptionCount(); ++i) {
        // A hidden option takes no list line. With the second of three options hidden, list
        // position 1 stands for option index 2.
        if (info_->GetOptionState(i) == kStateHidden) continue;
        const std::u16string text = SelectVariant(info_->GetOptionText(i));
        SendMessageW(window_, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text.c_str()));
        widest = std::max(widest, MeasureTextWidth(text));
    }
    return widest;
}

void CComboBox::ApplyUpdate(int flags, bool valueChanged) {
    if (window_ && info_) {
        // Refilling clears the selection, so it has to come before CB_SETCURSEL. It also settles
        // truncated_, which UpdateToolTipText needs at the end.
        if (flags & (kUpdateBinding | kUpdateOptionStates)) SetDroppedWidth(FillList());
        SendMessageW(window_, CB_SETCURSEL,
                     static_cast<WPARAM>(info_->IndexToShown(info_->GetCurrentIndex())), 0);
    }
    CCtrlBase::ApplyUpdate(flags, valueChanged);
    UpdateToolTipText();
}

void CComboBox::SetDroppedWidth(int widest) {
    // With the extension off, the earlier width and truncated_ stay unchanged.
    if (!SettingIsOn("pfsst_UseComboBoxExtension") || !window_) return;
    COMBOBOXINFO info{};
    info.cbSize = sizeof info;
    GetComboBoxInfo(window_, &info);
    const int itemWidth = info.rcItem.right - info.rcItem.left;
    const int iconRoom = IsOwnerDrawn() ? GetSystemMetrics(SM_CXSMICON) + 4 : 0;
    // With an item width of 100, a widest text of 120, 16-pixel small icons and a 17-pixel scroll
    // bar, an owner-drawn box has 20 pixels of icon room: 100 is less than 140, so the list drops
    // 20 + 17 + 120 + 4 = 161 wide. A widest text of 80 just fits and the list stays at 100.
    if (itemWidth < widest + iconRoom) {
        truncated_ = true;
        droppedWidth_ = iconRoom + GetSystemMetrics(SM_CXVSCROLL) + widest + 4;
    } else {
        truncated_ = false;
        droppedWidth_ = itemWidth;
    }
}

void CComboBox::UpdateToolTipText() {
    if (!toolTip_) return;
    // When the options fit, the tip gives the control's display text without mnemonic marks; when
    // they do not, it gives the current option's full name. Each case needs its own setting, and
    // otherwise the tip is emptied.
    if (!truncated_ && SettingIsOn("pfsst_UseToolTip"))
        toolTipText_ = RemoveMnemonics(SelectVariant(BuildDisplayText()));
    else if (truncated_ && SettingIsOn("pfsst_UseComboBoxExtension"))
        toolTipText_ = GetCurrentOptionDisplayName();
    else
        toolTipText_.clear();
    // The text lives in a member, so the pointer handed over stays valid after this method
    // returns.
    toolTip_->UpdateToolText(window_, toolTipText_.c_str());
}

INT_PTR CComboBox::OnSelEndOK(CMsgInfo& message) {
    if (info_ && window_) {
        // The position becomes an option index before ChangeSelection runs, since a change could
        // hide or show options and shift the positions. With no selection the result is negative
        // and nothing is changed.
        const LRESULT shown = SendMessageW(window_, CB_GETCURSEL, 0, 0);
        std::u16string dlls;
        data_->GetDefaultDll("String", dlls);
        CCstMessageCreator creator(data_, dlls, dialog_);
        if (shown >= 0) {
            // A picked option that took, or that already was the current
            // one, runs its action (opening its dialog).
            // The current option before the pick: a refused pick is no
            // longer the current one then, though the cache may say so.
            const int picked = info_->ShownToIndex(static_cast<int>(shown));
            const int before = info_->GetCurrentIndex();
            const bool changed = info_->ChangeSelection(&creator, static_cast<int>(shown));
            if (changed || picked == before) OnSelectAction(picked);
        }
    }
    message.PostSettingsChanged();
    UpdateToolTipText();
    return 1;
}

void CComboBox::SetItemHeights() {
    if (!IsOwnerDrawn()) return;
    const int height = GetItemHeight();
    // The index -1 sets the closed box's own field. In a list with fixed item heights, index 0
    // then sets the height of every line.
    SendMessageW(window_, CB_SETITEMHEIGHT, static_cast<WPARAM>(-1), height);
    SendMessageW(window_, CB_SETITEMHEIGHT, 0, height);
    if (IsWindowsXPOrLater()) SendMessageW(window_, CB_SETMINVISIBLE, 10, 0);
}

int CComboBox::GetItemHeight() {
    HDC dc = GetDC(window_);
    HGDIOBJ old = nullptr;
    // Measures in the dialog's font, which must be taken out of the device context again before
    // that is released.
    if (auto font = reinterpret_cast<HFONT>(SendMessageW(dialog_, WM_GETFONT, 0, 0)); font && dc)
        old = SelectObject(dc, font);
    const int height = MeasureTextHeight(dc);
    if (old) SelectObject(dc, old);
    if (dc) ReleaseDC(window_, dc);
    return height;
}

bool CComboBox::IsInformationState(int state) {
    return state == kOptionChange || state == kOptionSelection || state == kOptionMarked;
}

bool CComboBox::IsWarningState(int state) {
    return state == kOptionMarkedWarning || state == kOptionNotAllowed;
}

INT_PTR CComboBox::OnDrawItem(DRAWITEMSTRUCT* item) {
    if (!IsSelectedOrWhole(item) || !info_) return 0;
    const int option = info_->ShownToIndex(static_cast<int>(item->itemID));
    // The disabled flag has to be set before the colours are chosen, because they are worked out
    // from this structure.
    if (info_->GetOptionState(option) == kStateGreyed) item->itemState |= ODS_DISABLED;
    COLORREF oldText = 0, oldBack = 0;
    SetItemTextColor(item, oldText);
    // The background goes first, as filling it later would cover the icons and the text.
    FillItemBackground(item, oldBack);
    DrawItemIcons(item);
    DrawItemText(item);
    // The device context belongs to the sender of the message, so its colours are put back.
    SetTextColor(item->hDC, oldText);
    SetBkColor(item->hDC, oldBack);
    return 1;
}

void CComboBox::SetItemTextColor(DRAWITEMSTRUCT* item, COLORREF& old) {
    SetOwnerDrawTextColor(item, old);
}

void CComboBox::FillItemBackground(DRAWITEMSTRUCT* item, COLORREF& old) {
    FillOwnerDrawBackground(item, old);
}

void CComboBox::DrawItemIcons(DRAWITEMSTRUCT* item) {
    DrawItem(item);
}

int CComboBox::LimitIconSize(int size) {
    HDC dc = GetDC(window_);
    int limit = MeasureTextHeight(dc);
    if (dc) ReleaseDC(window_, dc);
    // With nothing measured the size stays as asked. Otherwise a 16-pixel icon and a measured
    // height of 14 give 13 from Vista on and 14 before.
    if (limit <= 0) return size;
    if (IsWindowsVistaOrLater()) --limit;
    return std::min(size, limit);
}

HICON CComboBox::LoadStateIcon(UINT systemIcon, int width, int height) {
    if (IsWindowsVistaOrLater()) {
        HICON icon = nullptr;
        // This loader scales a larger image down instead of stretching a small one. A failure
        // gives null, and DrawItem then tries again at the next paint.
        return SUCCEEDED(LoadIconWithScaleDown(nullptr, MAKEINTRESOURCEW(systemIcon), width, height,
                                               &icon))
                   ? icon
                   : nullptr;
    }
    return static_cast<HICON>(
        LoadImageW(nullptr, MAKEINTRESOURCEW(systemIcon), IMAGE_ICON, width, height, LR_SHARED));
}

void CComboBox::DrawItem(DRAWITEMSTRUCT* item) {
    const int state = info_->GetOptionState(info_->ShownToIndex(static_cast<int>(item->itemID)));
    // Points at the member that caches the icon for this kind of state, so the icon is loaded at
    // its first use and kept for later paints. Other states draw no icon.
    HICON* slot = IsInformationState(state) ? &infoIcon_
                  : IsWarningState(state)   ? &warningIcon_
                                            : nullptr;
    if (!slot) return;
    const int width = LimitIconSize(GetSystemMetrics(SM_CXSMICON));
    const int height = LimitIconSize(GetSystemMetrics(SM_CYSMICON));
    if (!*slot)
        *slot = LoadStateIcon(slot == &infoIcon_ ? kInformationIcon : kWarningIcon, width, height);
    if (!*slot) return;
    RECT rect = item->rcItem;
    AdjustStateIconRect(rect);
    DrawIconEx(item->hDC, rect.left + 1, rect.top, *slot, width, height, 0, nullptr, DI_NORMAL);
}

// A plain box has no option icons; CIconicComboBox supplies them.
void CComboBox::DrawOptionIcon(DRAWITEMSTRUCT*) {}

void CComboBox::DrawItemText(DRAWITEMSTRUCT* item) {
    // Without transparent mode the text would paint its own background over the filled one.
    SetBkMode(item->hDC, TRANSPARENT);
    const std::u16string text =
        SelectVariant(info_->GetOptionText(info_->ShownToIndex(static_cast<int>(item->itemID))));
    RECT rect = item->rcItem;
    AdjustTextRect(rect);
    DrawTextW(item->hDC, text.c_str(), static_cast<int>(text.size()), &rect,
              DT_SINGLELINE | DT_VCENTER);
}

void CComboBox::AdjustStateIconRect(RECT&) {}

void CComboBox::AdjustOptionIconRect(RECT& rect) {
    rect.left -= 1;
}

void CComboBox::AdjustTextRect(RECT& rect) {
    // The left edge is set outright, not moved: 16-pixel icons give 20. SetDroppedWidth reserves
    // the same room, so the two must change together.
    rect.left = GetSystemMetrics(SM_CXSMICON) + 4;
}

// ---- CIconicComboBox --------------------------------------------------------------------------

void CIconicComboBox::ApplyUpdate(int flags, bool valueChanged) {
    CComboBox::ApplyUpdate(flags, valueChanged);
    if (window_)
        RedrawWindow(window_, nullptr, nullptr,
                     RDW_FRAME | RDW_ALLCHILDREN | RDW_ERASE | RDW_INVALIDATE);
}

int CIconicComboBox::GetItemHeight() {
    // 26 pixels at 96 dpi, which rounds to 33 at 120 dpi.
    return ScaleY(26);
}

void CIconicComboBox::DrawItemIcons(DRAWITEMSTRUCT* item) {
    // DrawItem gets a copy, so nothing done to the structure there can reach the option icon.
    DRAWITEMSTRUCT copy = *item;
    DrawItem(&copy);
    DrawOptionIcon(item);
}

void CIconicComboBox::AdjustStateIconRect(RECT& rect) {
    rect.top += ScaleY(6);
}

void CIconicComboBox::AdjustOptionIconRect(RECT& rect) {
    rect.left += ScaleX(16);
    rect.top += ScaleY(1);
}

void CIconicComboBox::AdjustTextRect(RECT& rect) {
    // At 96 dpi the state icon starts at the left, the option icon 16 pixels in and the text at
    // 47. At 144 dpi the last two become 24 and 71.
    rect.left = ScaleX(20 + 27);
}

void CIconicComboBox::DrawOptionIcon(DRAWITEMSTRUCT* item) {
    const std::string& option =
        info_->GetOptionName(info_->ShownToIndex(static_cast<int>(item->itemID)));
    std::vector<std::string> values;
    // An option without exactly two "*Icon:" values is drawn without an icon. The second is the
    // decimal resource ID, and text that is not a number gives 0, which is refused below.
    if (FAILED(data_->GetOptionAttributeValues(GetFeatureName(), option, "*Icon:", values)) ||
        values.size() != 2)
        return;
    const UINT id = static_cast<UINT>(std::strtoul(values[1].c_str(), nullptr, 10));
    std::u16string dlls;
    if (!id || !data_->GetDefaultDll("Layout", dlls)) return;
    HMODULE module = data_->GetResourceModule(dlls, id, RT_GROUP_ICON, 0);
    if (!module) return;
    // Loaded unshared and at its own size, so this method owns the icon and must destroy it after
    // drawing, at each paint.
    auto icon = static_cast<HICON>(LoadImageW(module, MAKEINTRESOURCEW(id), IMAGE_ICON, 0, 0, 0));
    if (!icon) return;
    RECT rect = item->rcItem;
    AdjustOptionIconRect(rect);
    DrawIcon(item->hDC, rect.left, rect.top, icon);
    DestroyIcon(icon);
}

// ---- CEditComboBox ----------------------------------------------------------------------------

CEditComboBox::CEditComboBox(CSystemUIInfo* owner, IDataMgr* data, HWND dialog, std::string name)
    : CComboBox(owner, data, dialog, std::move(name)) {}

CEditComboBox::~CEditComboBox() {
    // The hooked edit window refers to this object, so its own procedure is put back before the
    // object goes.
    RestoreWindowProc(edit_, &WindowProc, previous_);
}

int CEditComboBox::UpdateDisplay() {
    CComboBox::UpdateDisplay();
    // Tried after each update, since the edit window may not have been found before; once the hook
    // is in place this does nothing.
    SubclassEdit();
    return 0;
}

namespace {

BOOL CALLBACK TakeChild(HWND child, LPARAM found) {
    *reinterpret_cast<HWND*>(found) = child;
    // TRUE keeps the enumeration going, so the last child found is the one that stays. A combo box
    // with an edit field has that field as its child.
    return TRUE;
}

}  // namespace

void CEditComboBox::SubclassEdit() {
    // A second hook could save this class's own procedure as the one to forward to.
    if (previous_ || !window_) return;
    HWND child = nullptr;
    EnumChildWindows(window_, &TakeChild, reinterpret_cast<LPARAM>(&child));
    if (!child) return;
    edit_ = child;
    previous_ = SubclassWindow(edit_, &WindowProc, this);
}

LRESULT CALLBACK CEditComboBox::WindowProc(HWND window, UINT message, WPARAM wParam,
                                           LPARAM lParam) {
    auto* box = SubclassObject<CEditComboBox>(window);
    if (!box) return DefWindowProcW(window, message, wParam, lParam);
    CMsgInfo info(message, wParam, lParam, box->window_);
    return box->EditWndProc(info);
}

LRESULT CEditComboBox::EditWndProc(CMsgInfo& message) {
    // The hot key handler sees each message first. A result other than 0 ends the matter, and 0
    // lets the edit window's own procedure have it.
    if (const LRESULT handled = CHotKeyEvent(message, data_, this, edit_, dialog_).Handle())
        return handled;
    return CallSavedProc(previous_, edit_, message.Message(), message.WParam(), message.LParam());
}

// Does not go through CComboBox::ApplyUpdate: the list is refilled without measuring its texts, so
// the dropped width is left alone.
void CEditComboBox::ApplyUpdate(int flags, bool valueChanged) {
    if (window_ && info_) {
        if (flags & (kUpdateBinding | kUpdateOptionStates)) {
            SendMessageW(window_, CB_RESETCONTENT, 0, 0);
            for (int i = 0; i < info_->GetOptionCount(); ++i) {
                if (info_->GetOptionState(i) == kStateHidden) continue;
                const std::u16string text = SelectVariant(info_->GetOptionText(i));
                SendMessageW(window_, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text.c_str()));
            }
        }
        // An index at or past the option count has no line in the list, so the selection is not
        // touched for it.
        if ((flags != 0 || valueChanged) && info_->GetCurrentIndex() < info_->GetOptionCount())
            SendMessageW(window_, CB_SETCURSEL,
                         static_cast<WPARAM>(info_->IndexToShown(info_->GetCurrentIndex())), 0);
    }
    RefreshText();
    // CB_SETCURSEL overwrites the edit field with the text of the list line, so the feature's own
    // text has to be written after it.
    RefreshState();
    UpdateToolTipText();
}

void CEditComboBox::RefreshState() {
    if (info_ && controlId_) {
        const std::u16string text = SelectVariant(info_->GetText());
        SetDlgItemTextW(dialog_, controlId_, text.c_str());
        // Setting the text moves the caret to the start. An equal start and end, 3 and 3 for
        // "250", put it behind the last character with nothing selected.
        SendMessageW(window_, CB_SETEDITSEL, 0,
                     MAKELPARAM(static_cast<WORD>(text.size()), static_cast<WORD>(text.size())));
    }
    UpdateState();
}

INT_PTR CEditComboBox::OnCommand(CMsgInfo& message) {
    if (message.Message() != WM_COMMAND) return 0;
    switch (HIWORD(message.WParam())) {
        case CBN_KILLFOCUS:
            return OnKillFocus(message);
        case CBN_EDITUPDATE:
            return OnEditUpdate(message);
        default:
            return CComboBox::OnCommand(message);
    }
}

INT_PTR CEditComboBox::OnEditUpdate(CMsgInfo&) {
    return 1;
}

INT_PTR CEditComboBox::OnKillFocus(CMsgInfo&) {
    return 1;
}

// Decides whether typed text is to be checked. Messages other than a kill focus say yes; a kill
// focus says no while the display closes or when the focus has gone to one of the cancel-like
// controls, so that leaving does not bring up a complaint about a half-typed value.
bool CEditComboBox::ShouldValidate(CMsgInfo* message) {
    if (!message) return false;
    if (message->Message() != WM_COMMAND || HIWORD(message->WParam()) != CBN_KILLFOCUS) return true;
    if (flags_ & (1 | kClosing)) return false;
    HWND focus = GetFocus();
    for (int id : kCancelLikeIds)
        if (focus && focus == GetDlgItem(dialog_, id)) return false;
    return true;
}

std::u16string CEditComboBox::GetEditText() {
    const LRESULT length = SendMessageW(window_, WM_GETTEXTLENGTH, 0, 0);
    if (length <= 0) return {};
    // One extra place holds the terminating null: "250" needs 4, and 3 characters come back.
    // Cutting to the smaller of the two lengths drops the null and allows for a text that came
    // back shorter.
    std::u16string text(static_cast<size_t>(length) + 1, u'\0');
    const UINT got =
        GetDlgItemTextW(dialog_, controlId_, text.data(), static_cast<int>(text.size()));
    text.resize(std::min<size_t>(got, static_cast<size_t>(length)));
    return text;
}

void CEditComboBox::OnCloseDisplay(int) {
    // Stays set until OnShowDisplay clears the flags, so a kill focus during closing is not
    // checked.
    flags_ |= kClosing;
}

void CEditComboBox::OnShowDisplay(int argument) {
    // Cleared before the base class refreshes the box, so that a display shown again checks its
    // input as before.
    flags_ = 0;
    CComboBox::OnShowDisplay(argument);
}

}  // namespace Qzpf
