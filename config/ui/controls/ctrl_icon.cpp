/*
 * Paints a background icon and a main icon into a subclassed window and, in the clickable kind,
 * turns mouse input into option changes. Messages enter at WindowProc, which finds the control
 * object and calls the virtual HandleMessage; what is not handled there goes on to the saved
 * window procedure. The icon ids are shared state: updates and mouse handlers set them and call
 * Redraw, and OnPaint reads them when the paint message arrives. The window must be subclassed
 * before any of this works, which OnShowDisplay does first.
 */
#include "config/ui/controls/ctrl_icon.h"

#include <cstdlib>
#include <vector>

#include "config/ui/controls/subclass.h"
#include "config/ui/controls/tool_tip.h"
#include "framework/constraints/cst_message_creator.h"
#include "framework/model/data_mgr.h"
#include "framework/util/display_text.h"
#include "platform/gdi/dc.h"
#include "platform/gdi/gdi.h"
#include "platform/modules/resource.h"
#include "platform/user/commctrl.h"
#include "platform/user/messages.h"
#include "platform/user/window.h"

namespace Qzpf {
namespace {

// Backgrounds of the click states normal, hot and pressed.
constexpr UINT kBackgrounds[] = {28300, 28302, 28301};

}  // namespace

CIconCtrl::CIconCtrl(CSystemUIInfo* owner, IDataMgr* data, HWND dialog, std::string name,
                     UINT mainIconId, UINT backgroundIconId)
    : CCtrlBase(owner, data, dialog, std::move(name), 3),
      mainIconId_(mainIconId),
      backgroundIconId_(backgroundIconId) {}

// WindowProc works on this object, so the window has to get its former procedure back before the
// object is gone.
CIconCtrl::~CIconCtrl() {
    RestoreWindowProc(window_, &WindowProc, previous_);
}

bool CIconCtrl::Initialize(CToolTip* toolTip) {
    SetToolTip(toolTip);
    return CCtrlBase::Initialize(toolTip);
}

void CIconCtrl::OnShowDisplay(int) {
    Subclass();
    UpdateDisplay();
}

// previous_ doubles as the mark that the window is subclassed. OnShowDisplay may run again, and
// subclassing twice could save WindowProc as its own predecessor and make CallSavedWindowProc call
// itself.
void CIconCtrl::Subclass() {
    if (previous_ || !window_) return;
    previous_ = SubclassWindow(window_, &WindowProc, this);
}

LRESULT CALLBACK CIconCtrl::WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    auto* control = SubclassObject<CIconCtrl>(window);
    if (!control) return DefWindowProcW(window, message, wParam, lParam);
    CMsgInfo info(message, wParam, lParam, control->dialog_);
    return control->HandleMessage(info);
}

// WM_PAINT stops here; passed on, the window's former procedure would do its own painting.
LRESULT CIconCtrl::HandleMessage(CMsgInfo& message) {
    if (message.Message() == WM_PAINT) return OnPaint();
    return CallSavedWindowProc(message);
}

LRESULT CIconCtrl::CallSavedWindowProc(CMsgInfo& message) {
    return CallSavedProc(previous_, window_, message.Message(), message.WParam(), message.LParam());
}

// The value is read before RefreshMainIcon and UpdateToolTipText because both depend on the
// current option. Redraw comes last, when the ids and the state are up to date.
int CIconCtrl::UpdateDisplay() {
    const int flags = GetUpdateFlags();
    const bool changed = info_ && info_->ReadValue();
    RefreshMainIcon();
    UpdateToolTipText();
    ApplyUpdate(flags, changed);
    if (NeedsRedraw()) Redraw();
    return 0;
}

// Hands out a pointer into toolTipText_. It must be a member, since a local string would be gone
// when the tooltip reads the text.
INT_PTR CIconCtrl::OnGetToolTipText(CMsgInfo& message) {
    if (auto* request = reinterpret_cast<NMTTDISPINFOW*>(message.LParam()))
        request->lpszText = toolTipText_.data();
    return 0;
}

// Joins the feature's display text and the current option's text directly, with no separator added
// here.
void CIconCtrl::UpdateToolTipText() {
    if (!toolTip_) return;
    toolTipText_ = RemoveMnemonics(BuildDisplayText());
    if (info_) toolTipText_ += info_->GetOptionText(info_->GetCurrentIndex());
    toolTip_->Update();
}

RECT CIconCtrl::GetRectInParent() {
    RECT rect{};
    GetWindowRect(window_, &rect);
    // A null source window means screen coordinates. The RECT is mapped as two points, its upper
    // left and lower right corners.
    MapWindowPoints(nullptr, GetParent(window_), reinterpret_cast<POINT*>(&rect), 2);
    return rect;
}

// Goes through the parent because OnPaint fills no background: the parent has to erase the area
// under the icons, or a former icon would show through transparent pixels. RDW_ALLCHILDREN then
// includes this window.
void CIconCtrl::Redraw() {
    if (!window_) return;
    const RECT rect = GetRectInParent();
    RedrawWindow(GetParent(window_), &rect, nullptr,
                 RDW_FRAME | RDW_ALLCHILDREN | RDW_ERASE | RDW_INVALIDATE);
}

POINT CIconCtrl::GetMainIconPosition() {
    return {0, 0};
}

POINT CIconCtrl::GetBackgroundIconPosition() {
    return {0, 0};
}

SIZE CIconCtrl::GetBackgroundIconSize() {
    return {40, 40};
}

SIZE CIconCtrl::GetMainIconSize() {
    return {32, 32};
}

// Positions and sizes are given for 96 dpi: 40 becomes 60 at 144 dpi, and 32 becomes 40 at 120
// dpi.
int CIconCtrl::ScaleToDevice(HDC dc, int value, bool horizontal) {
    return MulDiv(value, GetDeviceCaps(dc, horizontal ? LOGPIXELSX : LOGPIXELSY), 96);
}

void CIconCtrl::DrawOneIcon(HDC dc, HMODULE module, UINT id, POINT at, SIZE size) {
    const int x = ScaleToDevice(dc, at.x, true), y = ScaleToDevice(dc, at.y, false);
    const int cx = ScaleToDevice(dc, size.cx, true), cy = ScaleToDevice(dc, size.cy, false);
    // LR_SHARED means the system owns the icon, so there is no DestroyIcon. An id that cannot be
    // loaded draws nothing.
    auto icon =
        static_cast<HICON>(LoadImageW(module, MAKEINTRESOURCEW(id), IMAGE_ICON, cx, cy, LR_SHARED));
    if (icon) DrawIconEx(dc, x, y, icon, cx, cy, 0, nullptr, DI_NORMAL);
}

LRESULT CIconCtrl::OnPaint() {
    std::u16string dlls;
    data_->GetDefaultDll("Layout", dlls);
    // The module of the main icon, or of the background when there is no main
    // icon: a background alone is drawn too.
    HMODULE module = data_->GetResourceModule(dlls, mainIconId_ ? mainIconId_ : backgroundIconId_,
                                              RT_GROUP_ICON, 0);
    PAINTSTRUCT paint{};
    HDC dc = BeginPaint(window_, &paint);
    if (dc && module) {
        // The background must be drawn first, as the main icon lies on top of it. An id of 0 means
        // no such icon.
        if (backgroundIconId_)
            DrawOneIcon(dc, module, backgroundIconId_, GetBackgroundIconPosition(),
                        GetBackgroundIconSize());
        if (mainIconId_)
            DrawOneIcon(dc, module, mainIconId_, GetMainIconPosition(), GetMainIconSize());
    }
    // Runs even when nothing was drawn: BeginPaint and EndPaint belong together, and an area left
    // unvalidated would bring WM_PAINT again and again.
    EndPaint(window_, &paint);
    return 1;
}

// ---- CClickIconCtrl ---------------------------------------------------------------------------

CClickIconCtrl::CClickIconCtrl(CSystemUIInfo* owner, IDataMgr* data, HWND dialog, std::string name,
                               int mainIconX, int mainIconY)
    : CIconCtrl(owner, data, dialog, std::move(name), 0, 0),
      offsetX_(mainIconX),
      offsetY_(mainIconY) {}

// The base call asks for a repaint before the background is set. That works because Redraw only
// invalidates, and the painting follows with a later WM_PAINT.
void CClickIconCtrl::OnShowDisplay(int argument) {
    CIconCtrl::OnShowDisplay(argument);
    RemoveDoubleClicks();
    SetBackgroundIcon(kBackgrounds[kNormal]);
}

// With CS_DBLCLKS the second press of a quick pair arrives as WM_LBUTTONDBLCLK, which
// HandleMessage does not treat as a press, so that click would not step the option.
void CClickIconCtrl::RemoveDoubleClicks() {
    if (window_)
        SetClassLongW(window_, GCL_STYLE,
                      static_cast<LONG>(GetClassLongW(window_, GCL_STYLE) & ~CS_DBLCLKS));
}

// Returning 1 for WM_SETCURSOR keeps default handling from replacing the hand cursor. Button
// messages end here, while move and leave also go on to the base.
LRESULT CClickIconCtrl::HandleMessage(CMsgInfo& message) {
    switch (message.Message()) {
        case WM_SETCURSOR:
            OnSetCursor();
            return 1;
        case WM_MOUSEMOVE:
            OnMouseMove();
            break;
        case WM_LBUTTONDOWN:
            OnLButtonDown();
            return 0;
        case WM_LBUTTONUP:
            OnLButtonUp(message);
            return 0;
        case WM_MOUSELEAVE:
            OnMouseLeave();
            break;
        default:
            break;
    }
    return CIconCtrl::HandleMessage(message);
}

void CClickIconCtrl::OnSetCursor() {
    if (IsWindowEnabled(window_) && IsWindowVisible(window_))
        SetCursor(LoadCursorW(nullptr, IDC_HAND));
}

// A TME_LEAVE request ends once WM_MOUSELEAVE has been sent, so OnMouseMove asks again on each
// move.
void CClickIconCtrl::TrackMouseLeave() {
    TRACKMOUSEEVENT track{};
    track.cbSize = sizeof track;
    track.dwFlags = TME_LEAVE;
    track.hwndTrack = window_;
    TrackMouseEvent(&track);
}

// kReleased has no entry in kBackgrounds, so the range check leaves the background as it was.
void CClickIconCtrl::UpdateBackgroundIcon() {
    if (clickState_ >= kNormal && clickState_ <= kPressed)
        SetBackgroundIcon(kBackgrounds[clickState_]);
}

// A held button keeps its pressed look, and a control that is already hot is not redrawn on each
// further move.
void CClickIconCtrl::OnMouseMove() {
    TrackMouseLeave();
    if (clickState_ != kNormal && clickState_ != kReleased) return;
    clickState_ = kHot;
    UpdateBackgroundIcon();
    Redraw();
}

void CClickIconCtrl::OnLButtonDown() {
    clickState_ = kPressed;
    UpdateBackgroundIcon();
    Redraw();
}

// Only a press that is still active counts. Pressing, dragging out and coming back gives kPressed,
// kNormal, kHot, so the release changes nothing.
void CClickIconCtrl::OnLButtonUp(CMsgInfo& message) {
    if (clickState_ != kPressed) return;
    clickState_ = kReleased;
    SelectNextOption();
    message.PostSettingsChanged();
}

void CClickIconCtrl::OnMouseLeave() {
    clickState_ = kNormal;
    UpdateBackgroundIcon();
    Redraw();
}

// NextSelectableIndex gives an option index, but ChangeSelection expects the position among the
// shown options, hence the conversion.
int CClickIconCtrl::SelectNextOption() {
    if (!info_) return 1;
    std::u16string dlls;
    data_->GetDefaultDll("String", dlls);
    CCstMessageCreator creator(data_, dlls, dialog_);
    info_->ChangeSelection(&creator, info_->IndexToShown(info_->NextSelectableIndex()));
    return 1;
}

// The "*Icon:" attribute must have exactly two values, and the second is the decimal icon id. In
// any other case the result is 0, so OnPaint draws no main icon.
UINT CClickIconCtrl::GetCurrentIconId() {
    if (!info_) return 0;
    std::vector<std::string> values;
    if (FAILED(data_->GetOptionAttributeValues(
            GetFeatureName(), info_->GetOptionName(info_->GetCurrentIndex()), "*Icon:", values)) ||
        values.size() != 2)
        return 0;
    return static_cast<UINT>(std::strtoul(values[1].c_str(), nullptr, 10));
}

void CClickIconCtrl::RefreshMainIcon() {
    SetMainIcon(GetCurrentIconId());
}

// The shift is in 96 dpi units and DrawOneIcon scales it: an offset of 4 becomes 5 while pressed,
// which is 10 pixels at 192 dpi.
POINT CClickIconCtrl::GetMainIconPosition() {
    const int shift = OffsetWhenPressed() ? 1 : 0;
    return {offsetX_ + shift, offsetY_ + shift};
}

}  // namespace Qzpf
