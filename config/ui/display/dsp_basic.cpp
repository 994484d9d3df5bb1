/*
 * Runs a window made from a layout element and passes its messages to the controls on it. The
 * constructor reads template, title and help topic from the layout; AttachWindow then binds the
 * window, and CreateControls fills the control list, which needs that window. From there
 * DispatchMessage picks a router by message or notification code, and the router looks up the
 * control concerned and returns its answer. The order of the control list is shared state: it
 * decides lookup, refresh, validation and the hot-key table.
 */
#include "config/ui/display/dsp_basic.h"

#include <list>
#include <stdexcept>
#include <vector>

#include "config/core/prop_sheet.h"
#include "config/ui/controls/tool_tip.h"
#include "config/ui/creation/ctrl_creator.h"
#include "framework/model/data_mgr.h"
#include "platform/gdi/dc.h"
#include "platform/user/activation.h"
#include "platform/user/commctrl.h"
#include "platform/user/controls.h"
#include "platform/user/dialog.h"
#include "platform/user/messages.h"
#include "platform/user/window.h"

namespace Qzpf {
namespace {

// The widest a tool tip's text runs before it wraps, in pixels.
constexpr int kToolTipMaxWidth = 256;

}  // namespace

CDspBasic::CDspBasic(CSystemUIInfo* owner, CDataMgr* data, std::string name, BYTE permission)
    : CDspBase(owner, data, std::move(name), permission), toolTip_(std::make_unique<CToolTip>()) {
    // The ID goes through a local, so templateId_ stays 0 when the layout has no "Resource". The
    // DLL list is written straight into the member and therefore has to be cleared on failure.
    UINT id = 0;
    if (ReadLayout(
            [&] { return data_->GetLayoutResource(name_.c_str(), "Resource", templateDlls_, id); }))
        templateId_ = id;
    else
        templateDlls_.clear();
    // A missing "Name" leaves the title empty; the display is still constructed.
    std::u16string dlls;
    UINT titleId = 0;
    if (ReadLayout([&] { return data_->GetLayoutResource(name_.c_str(), "Name", dlls, titleId); }))
        data_->LoadResourceString(dlls, titleId, title_);
    if (!ReadLayout(
            [&] { return data_->GetLayoutAttrID(helpTopic_, "*HelpTopic:", name_.c_str()); }))
        helpTopic_.clear();
}

// The controls go before the tool tip: they may still speak to it. A window
// that outlives its display keeps no pointer to it, so that its later
// messages find no display instead of a freed one.
CDspBasic::~CDspBasic() {
    // The slot is cleared only while it still holds this display, so a window since bound to
    // another object keeps its pointer.
    if (window_ && IsWindow(window_) &&
        GetWindowLongPtrW(window_, DWLP_USER) == reinterpret_cast<LONG_PTR>(this))
        SetWindowLongPtrW(window_, DWLP_USER, 0);
    controls_.clear();
    toolTip_.reset();
}

void CDspBasic::SetInitialFocusControl(std::string name) {
    initialFocus_ = std::move(name);
}

void CDspBasic::AddControl(std::unique_ptr<CCtrlBase> control) {
    if (!control) return;
    // The control gets a plain pointer; the display keeps ownership of the tool tip.
    CToolTip* tip = control->UseToolTip() ? toolTip_.get() : nullptr;
    // Initialize runs before the control joins the list, so a lookup made during it does not find
    // this control. On failure the unique_ptr deletes it on return.
    if (control->Initialize(tip)) controls_.push_back(std::move(control));
}

void CDspBasic::AttachWindow(HWND window) {
    window_ = window;
    // A pointer-sized slot: the display's address is kept whole.
    SetWindowLongPtrW(window, DWLP_USER, reinterpret_cast<LONG_PTR>(this));
    // The tool tip needs the window as its owner, so it can't be created in the constructor, where
    // no window exists yet.
    toolTip_->Create(window, kToolTipMaxWidth);
}

INT_PTR CDspBasic::DispatchMessage(UINT message, WPARAM wParam, LPARAM lParam) {
    CMsgInfo info(message, wParam, lParam, window_);
    switch (message) {
        case WM_DESTROY:
            return OnDestroy();
        case WM_DRAWITEM:
            return OnDrawItem(info);
        case WM_NOTIFY:
            return OnNotify(info);
        case WM_CONTEXTMENU:
            return OnContextMenu(info);
        // The control's answer is dropped: the dialog procedure reports 0 for WM_COMMAND whatever
        // the control returned.
        case WM_COMMAND:
            OnCommand(info);
            return 0;
        case WM_HSCROLL:
            OnHScroll(info);
            return 0;
        // For this message a dialog procedure returns a brush handle directly, so the control's
        // answer must pass through at full pointer width.
        case WM_CTLCOLORSTATIC:
            return OnCtlColorStatic(info);
        case WM_QUERYNEWPALETTE:
        case WM_PALETTECHANGED:
        case kMsgSettingsChanged:
            return OnSettingsChanged(message, wParam, lParam);
        // The table is stored first, then OnNotify supplies the answer. The base OnNotify gives 0
        // for this message, but a subclass can override it.
        case kMsgSaveHotKeys:
            SaveHotKeyTable();
            return OnNotify(info);
        default:
            return 0;
    }
}

INT_PTR CDspBasic::OnSettingsChanged(UINT, WPARAM, LPARAM) {
    // Constraints are re-evaluated before the loop, so that controls update against the new state
    // rather than the previous one.
    data_->RefreshConstraintState();
    ++refreshes_;
    INT_PTR result = 0;
    // The bitwise OR does not short-circuit: a nonzero answer from one control does not keep the
    // later ones from updating.
    for (const auto& control : controls_) result |= control->UpdateDisplay();
    return result;
}

INT_PTR CDspBasic::SaveHotKeyTable() {
    std::string table;
    for (const auto& control : controls_) {
        // A fresh string for each control keeps one control's keys from being added again for the
        // next.
        std::string keys;
        control->GetHotKeys(keys);
        table += keys;
    }
    // The option is replaced as a whole; a display without controls stores an empty table.
    data_->SetOption("HotKeyTable", table);
    return 1;
}

INT_PTR CDspBasic::OnNotify(CMsgInfo& message) {
    // Only WM_NOTIFY carries a notification header; WM_APP+4 comes here too.
    if (message.Message() != WM_NOTIFY || !message.LParam()) return 0;
    const auto* header = reinterpret_cast<const NMHDR*>(message.LParam());
    switch (header->code) {
        case NM_CLICK:
            return OnClick(message);
        case NM_DBLCLK:
            return OnDblClk(message);
        case LVN_ITEMCHANGED:
            return OnItemChanged(message);
        case LVN_KEYDOWN:
            return OnKeyDown(message);
        case TTN_GETDISPINFOW:
            return OnGetToolTipText(message);
        case UDN_DELTAPOS:
            return OnDeltaPos(message);
        case DTN_DATETIMECHANGE:
            return OnDateTimeChange(message);
        default:
            return 0;
    }
}

INT_PTR CDspBasic::OnDrawItem(CMsgInfo& message) {
    CCtrlBase* control = FindControl(message);
    return control ? control->OnDrawItem(reinterpret_cast<DRAWITEMSTRUCT*>(message.LParam())) : 0;
}

INT_PTR CDspBasic::OnCommand(CMsgInfo& message) {
    CCtrlBase* control = FindControl(message);
    return control ? control->OnCommand(message) : 0;
}

INT_PTR CDspBasic::OnHScroll(CMsgInfo& message) {
    CCtrlBase* control = FindControl(message);
    return control ? control->OnHScroll(message) : 0;
}

INT_PTR CDspBasic::OnDateTimeChange(CMsgInfo& message) {
    CCtrlBase* control = FindControl(message);
    return control ? control->OnDateTimeChange(message) : 0;
}

INT_PTR CDspBasic::OnDeltaPos(CMsgInfo& message) {
    CCtrlBase* control = FindControl(message);
    return control ? control->OnDeltaPos(message) : 0;
}

INT_PTR CDspBasic::OnClick(CMsgInfo& message) {
    CCtrlBase* control = FindControl(message);
    return control ? control->OnClick(message) : 0;
}

INT_PTR CDspBasic::OnDblClk(CMsgInfo& message) {
    CCtrlBase* control = FindControl(message);
    return control ? control->OnDblClk(message) : 0;
}

INT_PTR CDspBasic::OnItemChanged(CMsgInfo& message) {
    CCtrlBase* control = FindControl(message);
    return control ? control->OnItemChanged(message) : 0;
}

INT_PTR CDspBasic::OnKeyDown(CMsgInfo& message) {
    CCtrlBase* control = FindControl(message);
    return control ? control->OnKeyDown(message) : 0;
}

INT_PTR CDspBasic::OnGetToolTipText(CMsgInfo& message) {
    CCtrlBase* control = FindControl(message);
    return control ? control->OnGetToolTipText(message) : 0;
}

INT_PTR CDspBasic::OnCtlColorStatic(CMsgInfo& message) {
    CCtrlBase* control = FindControl(message);
    return control ? control->OnCtlColorStatic(message) : 0;
}

INT_PTR CDspBasic::SetInitialFocus(int argument) {
    // Controls hear of the opening before the focus is decided, even when no initial control is
    // named.
    for (const auto& control : controls_) control->OnShowDisplay(argument);
    if (initialFocus_.empty()) return TRUE;
    std::u16string dlls;
    UINT id = 0;
    // The layout name is turned into a control ID through its "Resource" entry; the DLL list is
    // required by the call but not used. An unknown name or ID 0 leaves the choice to the dialog
    // manager.
    if (!ReadLayout([&] {
            return data_->GetLayoutResource(initialFocus_.c_str(), "Resource", dlls, id);
        }) ||
        !id)
        return TRUE;
    SetFocus(GetDlgItem(window_, static_cast<int>(id)));
    return FALSE;
}

INT_PTR CDspBasic::OnDestroy() {
    std::u16string file;
    if (!owner_ || !owner_->GetHelpFile(file)) return 0;
    // The viewer is asked for its "main" window first, so HH_CLOSE_ALL is sent only when that
    // window exists. Without an owner or a help file nothing is asked.
    if (HtmlHelpW(GetDesktopWindow(), file.c_str(), HH_GET_WIN_HANDLE,
                  reinterpret_cast<DWORD_PTR>(u"main")))
        HtmlHelpW(nullptr, nullptr, HH_CLOSE_ALL, 0);
    return 0;
}

// The control under the menu request gets it: it knows its help topic and
// builds the menu (a title label counts as its control).
INT_PTR CDspBasic::OnContextMenu(CMsgInfo& message) {
    CCtrlBase* control = FindControl(message);
    if (!control) control = FindControlByTitle(message);
    return control ? control->OnContextMenu(message) : 0;
}

INT_PTR CDspBasic::OnHelp(CMsgInfo& message) {
    CCtrlBase* control = FindControl(message);
    if (!control) control = FindControlByTitle(message);
    return control ? control->OnHelpRequest(message) : 0;
}

bool CDspBasic::ValidateControls() {
    // Controls after the first refusal are not asked. An empty list counts as valid.
    for (const auto& control : controls_)
        if (!control->RunValidate()) return false;
    return true;
}

bool CDspBasic::ValidateDisplay() {
    return ValidateControls();
}

bool CDspBasic::NotifyControls(int argument) {
    for (const auto& control : controls_) control->OnCloseDisplay(argument);
    return true;
}

// Matches by window or by ID and returns the first hit in list order. Both tests run on one
// control before the next, so an earlier control that matches by ID wins over a later one that
// matches by window. With neither a window nor an ID, no control is asked.
CCtrlBase* CDspBasic::FindControl(CMsgInfo& message) {
    HWND target = message.GetTargetWindow();
    const int id = message.GetControlID();
    if (!target && !id) return nullptr;
    for (const auto& control : controls_)
        if (control->HasWindow(target) || control->HasControlID(id)) return control.get();
    return nullptr;
}

// Titles are matched by window alone, so a message that carries just an ID finds nothing here.
CCtrlBase* CDspBasic::FindControlByTitle(CMsgInfo& message) {
    HWND target = message.GetTargetWindow();
    if (!target) return nullptr;
    for (const auto& control : controls_)
        if (control->HasTitleWindow(target)) return control.get();
    return nullptr;
}

// The window and the display context must be set before this call, because both are handed to each
// new control. The layout's name order becomes the list order. A name for which the creator
// returns null is skipped by AddControl.
void CDspBasic::CreateControls() {
    std::list<std::string> names;
    if (!ReadLayout([&] { return data_->EnumLayout(name_.c_str(), names, true); })) return;
    CCtrCreator creator(owner_, data_);
    for (const std::string& name : names)
        AddControl(creator.CreateControl(name, window_, name_, context_));
}

void CDspBasic::ResetUnitsToDefault() {
    std::vector<std::string> defaults;
    std::string current;
    // Any result but S_OK, an empty default list or an unreadable current value leaves "Units"
    // untouched.
    if (data_->GetFeatureAttributeValues("Units", "DefaultOption", defaults) != S_OK ||
        defaults.empty() || FAILED(data_->GetOption("Units", current)))
        return;
    // The first listed default counts. If it were "A" and the current value "B", "A" would be
    // stored; if both were "A", nothing would be written.
    if (current != defaults.front()) data_->SetOption("Units", defaults.front());
}

}  // namespace Qzpf
