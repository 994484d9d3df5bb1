/*
 * Runs the text fields of the settings dialogs: each box takes over its edit control, checks what
 * is typed and passes accepted input to the feature object info_. Typing arrives as EN_UPDATE and
 * leaving the field as EN_KILLFOCUS, while Validate makes the same check on request. Rejected
 * input is replaced by the last good text or the stored value, and the focus goes back to the
 * field. The number boxes add a conversion between stored and shown values, on which formatting,
 * range checks and spin steps are built. The flags suppress_ and closing_ are shared by these
 * paths and keep a focus change from raising a message while a message is up or the display
 * closes.
 */
#include "config/ui/controls/ctrl_edit.h"

#include <algorithm>
#include <cstdint>
#include <memory>
#include <vector>

#include "config/core/prop_sheet.h"
#include "config/ui/controls/edit_text.h"
#include "config/ui/controls/hot_key.h"
#include "config/ui/controls/menu.h"
#include "config/ui/creation/ctrl_creator.h"
#include "framework/constraints/cst_message_creator.h"
#include "framework/constraints/cst_messages.h"
#include "framework/jobheader/check_string_code.h"
#include "framework/model/data_mgr.h"
#include "framework/util/display_text.h"
#include "framework/util/settings_queries.h"
#include "framework/util/text_convert.h"
#include "framework/util/units.h"
#include "platform/base/text.h"
#include "platform/user/commctrl.h"
#include "platform/user/controls.h"
#include "platform/user/dialog.h"
#include "platform/user/messages.h"
#include "platform/user/window.h"

namespace Qzpf {
namespace {

// WM_APP+3: the validation of this box waits for the button that took the focus.
constexpr UINT kMsgDeferValidation = 0x8000 + 3;
// Controls that leave a box without its message when the user presses them.
constexpr int kCancelId = 2;
// IsCancelFocus looks these up in the box's own dialog; kCancelId is looked up in the parent
// dialog as well.
constexpr int kCancelLikeIds[] = {kCancelId, 3110, 3033};

// Narrows a 64-bit result by saturating instead of wrapping: 3000000000 becomes 2147483647, so an
// oversized product stays large and keeps its sign.
LONG Clamp64(int64_t value) {
    return static_cast<LONG>(std::clamp<int64_t>(value, INT32_MIN, INT32_MAX));
}

}  // namespace

// ---- CEditBox ---------------------------------------------------------------------------------

CEditBox::CEditBox(CSystemUIInfo* owner, IDataMgr* data, HWND dialog, std::string name)
    : CCtrlBase(owner, data, dialog, std::move(name), 3) {}

// The window procedure finds its box through the window, so the saved procedure is put back before
// the object goes away.
CEditBox::~CEditBox() {
    RestoreWindowProc(window_, &WindowProc, previous_);
}

// Runs on every refresh; SubclassEdit itself sees to it that the control is taken over only once.
int CEditBox::UpdateDisplay() {
    CCtrlBase::UpdateDisplay();
    SubclassEdit();
    return 0;
}

// A set previous_ marks the control as already taken over. Subclassing again could save WindowProc
// as its own predecessor, and messages passed on would then call it without end.
void CEditBox::SubclassEdit() {
    if (previous_ || !window_) return;
    previous_ = SubclassWindow(window_, &WindowProc, this);
}

// Messages that come while no box is attached to the window get the system's default handling. The
// others are wrapped together with the dialog and handed to the virtual OnEditMessage.
LRESULT CALLBACK CEditBox::WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    auto* box = SubclassObject<CEditBox>(window);
    if (!box) return DefWindowProcW(window, message, wParam, lParam);
    CMsgInfo info(message, wParam, lParam, box->dialog_);
    return box->OnEditMessage(info);
}

// Hot keys see each message first; one they handle never reaches the edit control's own procedure.
LRESULT CEditBox::OnEditMessage(CMsgInfo& message) {
    if (CHotKeyEvent(message, data_, this, window_, dialog_).Handle()) return 0;
    return CallSavedProc(previous_, window_, message.Message(), message.WParam(), message.LParam());
}

INT_PTR CEditBox::OnCommand(CMsgInfo& message) {
    if (message.Message() != WM_COMMAND) return 0;
    switch (HIWORD(message.WParam())) {
        case EN_KILLFOCUS:
            return OnKillFocus(message);
        case EN_UPDATE:
            return OnEditUpdate(message);
        default:
            return 0;
    }
}

// From here until OnShowDisplay, ShouldValidate refuses every EN_KILLFOCUS, so a field losing the
// focus because its display closes raises no message.
void CEditBox::OnCloseDisplay(int) {
    closing_ = 1;
}

void CEditBox::OnShowDisplay(int) {
    closing_ = 0;
    UpdateDisplay();
}

// EM_LIMITTEXT restricts typing only, not text set by the program, so the length is tested again
// in IsValidText.
void CEditBox::RefreshText() {
    DisplayText();
    if (window_ && info_)
        SendMessageW(window_, EM_LIMITTEXT, static_cast<WPARAM>(std::max(0, info_->GetMaxLength())),
                     0);
    // A secret (a passcode kept in protected form) is never shown as typed.
    std::vector<std::string> security;
    if (window_ &&
        SUCCEEDED(data_->GetFeatureAttributeValues(GetFeatureName(), "*Security:", security)) &&
        !security.empty() && security.front() == "Encrypt")
        SendMessageW(window_, EM_SETPASSWORDCHAR, u'*', 0);
    // The checker belongs to the current feature and is rebuilt on each refresh. Until the first
    // one it is null, and CEditBoxCoded then lets all characters pass.
    checker_ = std::make_unique<CCheckStringCode>(data_->GetDeviceModelMgr(), GetFeatureName());
}

void CEditBox::RefreshState() {
    if (window_ && info_) SetWindowTextW(window_, info_->GetText().c_str());
    UpdateState();
}

// Reads the control, not info_. The buffer holds 1023 characters and the terminator; longer text
// comes back cut.
std::u16string CEditBox::GetText() {
    WCHAR text[1024] = {};
    const UINT length = GetDlgItemTextW(dialog_, controlId_, text, 1024);
    return std::u16string(text, std::min<UINT>(length, 1023));
}

// Puts the caret behind the last character, since setting the text alone would move it to the
// start and disturb a user who is still typing.
void CEditBox::SetText(const std::u16string& text) {
    SetDlgItemTextW(dialog_, controlId_, text.c_str());
    if (window_) SendMessageW(window_, EM_SETSEL, text.size(), static_cast<LPARAM>(text.size()));
}

// Carries each edit into info_ without WriteValue, so that OnKillFocus can judge info_'s text. The
// comparison skips the update when the control was just filled from info_ itself.
INT_PTR CEditBox::OnEditUpdate(CMsgInfo&) {
    if (!info_) return 0;
    const std::u16string text = GetText();
    if (text != info_->GetText()) info_->SetText(text);
    return 0;
}

// Lengths count UTF-16 units and both limits are inclusive. The character rule is left to
// IsAllowedText, which derived boxes override; without info_ no text is valid.
bool CEditBox::IsValidText(const std::u16string& text) {
    if (!info_) return false;
    const int length = static_cast<int>(text.size());
    return length >= info_->GetMinLength() && length <= info_->GetMaxLength() &&
           IsAllowedText(text);
}

bool CEditBox::IsAllowedText(const std::u16string&) {
    return true;
}

// 0 stands for millimetres, 1 for inches and 2 for points. A missing or unknown option counts as
// 0. The numbers also index the unit names in BuildDisplayText.
int CEditBox::GetUnit() {
    std::string unit;
    if (FAILED(data_->GetOption("Units", unit))) return 0;
    if (unit == "Inches") return 1;
    if (unit == "Point") return 2;
    return 0;
}

bool CEditBox::IsInvalidInput(std::u16string& text) {
    return !IsValidText(text);
}

void CEditBox::ShowInputError() {}

// Judges the text that OnEditUpdate left in info_. Bad text is met with an undo and no message,
// good text is written, and the settings change is posted only if WriteValue reports true.
INT_PTR CEditBox::OnKillFocus(CMsgInfo& message) {
    if (!info_) return 0;
    if (!IsValidText(info_->GetText())) {
        SendMessageW(window_, EM_UNDO, 0, 0);
        const LRESULT length = SendMessageW(window_, WM_GETTEXTLENGTH, 0, 0);
        SendMessageW(window_, EM_SETSEL, static_cast<WPARAM>(length), length);
    } else if (info_->WriteValue()) {
        message.PostSettingsChanged();
    }
    // Emptying the undo buffer keeps a later EM_UNDO from reaching back past this point.
    SendMessageW(window_, EM_EMPTYUNDOBUFFER, 0, 0);
    return 1;
}

// Tells whether the focus went to a control that abandons the input. In the box's own dialog this
// also needs the option to say the button is pressed; for the parent's cancel button the focus
// alone is enough.
bool CEditBox::IsCancelFocus(CMsgInfo*) {
    HWND focus = GetFocus();
    if (!focus) return false;
    for (int id : kCancelLikeIds) {
        if (focus != GetDlgItem(dialog_, id)) continue;
        std::string pressed;
        if (SUCCEEDED(data_->GetOption("IsDefultCancelBtnDown", pressed)) && pressed == "True") {
            // Posted, not sent, so the button gets it after the present focus change is over;
            // lParam carries this box's control ID for it.
            PostMessageW(focus, kMsgDeferValidation, 0, controlId_);
            return true;
        }
    }
    HWND parent = GetParent(dialog_);
    return parent && focus == GetDlgItem(parent, kCancelId);
}

// Decides whether bad input may raise a message. Without a message object the answer is no; for
// anything but EN_KILLFOCUS it is yes. For a lost focus the flags are tested first, because
// IsCancelFocus can post a message as a side effect.
bool CEditBox::ShouldValidate(CMsgInfo* message) {
    if (!message) return false;
    if (message->Message() != WM_COMMAND || HIWORD(message->WParam()) != EN_KILLFOCUS) return true;
    if (suppress_ || closing_ || IsCancelFocus(message)) return false;
    std::string related;
    std::u16string dlls;
    UINT id = 0;
    // A move to the control named as related is no real departure: the change is announced but the
    // text is not judged. The test for ID 0 keeps a layout without that control from matching when
    // no window has the focus.
    if (data_->GetLayoutAttrID(related, "*RelatedCtrlID:", name_.c_str()) && !related.empty() &&
        data_->GetLayoutResource(related.c_str(), "Resource", dlls, id) && id != 0 &&
        GetFocus() == GetDlgItem(dialog_, static_cast<int>(id))) {
        message->PostSettingsChanged();
        return false;
    }
    return true;
}

// ---- Text boxes with character rules
// -------------------------------------------------------------

void CEditBoxCoded::OnShowDisplay(int) {
    closing_ = 0;
    UpdateDisplay();
    // The stored option is the first text to fall back to if the user's input is rejected; if it
    // can't be read, the fallback is an empty field.
    if (FAILED(data_->GetOptionW(GetFeatureName(), lastValid_))) lastValid_.clear();
}

bool CEditBoxCoded::IsAllowedText(const std::u16string& text) {
    return !checker_ || checker_->IsAllowedString(text, SingleByteOnly());
}

// Returns 0 and leaves the typed text unjudged when the focus went to a cancel-like or related
// control, or the display is closing.
INT_PTR CEditBoxCoded::OnKillFocus(CMsgInfo& message) {
    if (!info_ || !ShouldValidate(&message)) return 0;
    KeepOrRestoreTypedText(message);
    return 1;
}

// Good text becomes the new fallback in lastValid_ and is written; bad text is reported, replaced
// by the old fallback, and the focus is taken back. Callers must have tested info_, which is used
// here without a check.
void CEditBoxCoded::KeepOrRestoreTypedText(CMsgInfo& message) {
    const std::u16string text = GetText();
    if (IsValidText(text)) {
        lastValid_ = text;
        info_->SetText(text);
        info_->WriteValue();
        message.PostSettingsChanged();
    } else {
        ShowInputError();
        SetWindowTextW(window_, lastValid_.c_str());
        SetFocus(window_);
    }
}

// Only a box in the normal state is judged; in other states it passes. Comparing with lastValid_
// avoids a second write of text that OnKillFocus has already stored.
bool CEditBoxCoded::Validate() {
    if (GetState() != kStateNormal) return true;
    if (const std::u16string text = GetText(); IsValidText(text)) {
        // A text typed and confirmed without leaving the box (Enter) is kept.
        if (info_ && text != lastValid_) {
            lastValid_ = text;
            info_->SetText(text);
            info_->WriteValue();
        }
        return true;
    }
    // The message and the focus calls can make the field lose the focus again. While suppress_ is
    // set, the resulting EN_KILLFOCUS is ignored instead of raising a second message.
    suppress_ = 1;
    ShowInputError();
    SetFocus(window_);
    SetText(lastValid_);
    suppress_ = 0;
    return false;
}

// Here the maximum length counts bytes in the device's code page, not characters: with a limit of
// 5, three double-byte characters are one byte too long.
bool CEditBoxCoded::TrimToByteLimit() {
    if (!info_ || !window_) return false;
    std::u16string text = GetText();
    const size_t limit = static_cast<size_t>(std::max(0, info_->GetMaxLength()));
    if (!TruncateToAnsiLength(text, GetDescriptionCodePage(data_->GetDeviceModelMgr()), limit))
        return false;
    // info_ is set before the control, so an EN_UPDATE raised by SetText finds both texts equal
    // and changes nothing.
    info_->SetText(text);
    SetText(text);
    return true;
}

// The base class first puts the typed text into info_; trimming then overwrites it and the field
// if it is too long. In the other order the untrimmed text could be stored last.
INT_PTR CEditBoxMBCS::OnEditUpdate(CMsgInfo& message) {
    const INT_PTR result = CEditBoxCoded::OnEditUpdate(message);
    TrimToByteLimit();
    return result;
}

void CEditBoxMBCS::ShowInputError() {
    CCstMessage_24(data_, StringDlls(data_), dialog_, GetFeatureName()).Show();
}

// Converts in two calls, one to measure and one to fill, then cuts to the maximum length at a
// character border. Empty or unconvertible text gives an empty string, and so does a missing
// info_, as the limit is then 0.
std::string CEditBoxMBCS::ToDeviceCodePage(const std::u16string& text) {
    const UINT codePage = GetDescriptionCodePage(data_->GetDeviceModelMgr());
    const int needed = WideCharToMultiByte(codePage, 0, text.c_str(), static_cast<int>(text.size()),
                                           nullptr, 0, nullptr, nullptr);
    if (needed <= 0) return {};
    std::string bytes(static_cast<size_t>(needed), '\0');
    WideCharToMultiByte(codePage, 0, text.c_str(), static_cast<int>(text.size()), bytes.data(),
                        needed, nullptr, nullptr);
    const size_t limit = static_cast<size_t>(std::max(0, info_ ? info_->GetMaxLength() : 0));
    size_t kept = 0;
    // Steps by whole characters: with a limit of 5 and three double-byte characters, kept goes 0,
    // 2, 4 and stops there, as 6 would exceed the limit. A lead byte without its second byte at
    // the end is dropped too.
    while (kept < bytes.size()) {
        const size_t length = IsDBCSLeadByteEx(codePage, static_cast<BYTE>(bytes[kept])) ? 2 : 1;
        if (kept + length > limit || kept + length > bytes.size()) break;
        kept += length;
    }
    bytes.resize(kept);
    return bytes;
}

void CEditBoxSBCS::ShowInputError() {
    CCstMessage_54(data_, StringDlls(data_), dialog_, GetFeatureName()).Show();
}

// Device type "MF" gets the message of the multibyte box; any other type, or an unreadable one,
// gets that of the single-byte box.
void CEditBoxMBCS_UserID::ShowInputError() {
    std::string device;
    if (SUCCEEDED(data_->GetOption("pfsst_DeviceType", device)) && device == "MF")
        CCstMessage_24(data_, StringDlls(data_), dialog_, GetFeatureName()).Show();
    else
        CCstMessage_54(data_, StringDlls(data_), dialog_, GetFeatureName()).Show();
}

// ---- Summary box ------------------------------------------------------------------------------

void CEditBox_Summary::OnShowDisplay(int argument) {
    summary_.Attach(window_);
    CEditBox::OnShowDisplay(argument);
}

// Entering the field opens its menu instead of starting an edit; all other notifications take the
// usual path. Without a menu name nothing happens.
INT_PTR CEditBox_Summary::OnCommand(CMsgInfo& message) {
    if (message.Message() != WM_COMMAND || HIWORD(message.WParam()) != EN_SETFOCUS)
        return CEditBox::OnCommand(message);
    const std::string menuName = GetMenuName();
    if (menuName.empty()) return 0;
    CCtrCreator creator(owner_, data_);
    std::unique_ptr<CMenuEntry> entry = creator.CreateMenuEntry(dialog_, kLayoutMenu, menuName, 1);
    // Only an entry that really is a CMenu can be opened. The entry is owned by this function and
    // is destroyed when it returns.
    if (auto* menu = dynamic_cast<CMenu*>(entry.get())) menu->TrackBelow(window_);
    return 1;
}

// A read-only or disabled edit control asks for its colours as a static control does; the answer
// gives it the look of an ordinary field. The brush belongs to the system and must not be deleted.
INT_PTR CEditBox_Summary::OnCtlColorStatic(CMsgInfo& message) {
    auto dc = reinterpret_cast<HDC>(message.WParam());
    SetTextColor(dc, GetSysColor(COLOR_WINDOWTEXT));
    SetBkColor(dc, GetSysColor(COLOR_WINDOW));
    return reinterpret_cast<INT_PTR>(GetSysColorBrush(COLOR_WINDOW));
}

// ---- Integer boxes ----------------------------------------------------------------------------

CEditBox_Value::CEditBox_Value(CSystemUIInfo* owner, IDataMgr* data, HWND dialog, std::string name)
    : CEditBox(owner, data, dialog, std::move(name)) {}

// Typed text that was not taken over is replaced by the stored value before the display closes.
void CEditBox_Value::OnCloseDisplay(int) {
    if (info_) ShowValue(ToDisplay(info_->GetValue()));
    closing_ = 1;
}

// Replaces the base class's limit by the longer of the two range ends as text. Both are measured
// because a sign can make the minimum longer: -100 to 50 allows 4 characters.
void CEditBox_Value::RefreshText() {
    CEditBox::RefreshText();
    LONG maximum = 0, minimum = 0;
    GetRange(maximum, minimum);
    const size_t limit = std::max(FormatValue(minimum).size(), FormatValue(maximum).size());
    if (window_) SendMessageW(window_, EM_LIMITTEXT, limit, 0);
}

void CEditBox_Value::RefreshState() {
    if (info_) ShowValue(info_->GetValue());
    UpdateState();
}

// Limits depend on the bound feature and are redone only when the binding changes; the shown value
// and the state are refreshed every time.
void CEditBox_Value::ApplyUpdate(int flags, bool) {
    if (flags & kUpdateBinding) RefreshText();
    RefreshState();
}

// Multiplies in 64 bits and saturates: with a scale of 10, 300000000 gives 2147483647 instead of a
// wrapped number.
LONG CEditBox_Value::ToStored(LONG value) {
    return Clamp64(int64_t{value} * scale_);
}

// Division cuts toward zero: with a scale of 10, both 25 and 29 give 2. A scale of 0 leaves the
// value alone instead of dividing by it.
LONG CEditBox_Value::ToDisplay(LONG value) {
    return scale_ ? value / scale_ : value;
}

void CEditBox_Value::ShowValue(LONG value) {
    SetText(FormatValue(value));
}

void CEditBox_Value::GetRange(LONG& maximum, LONG& minimum) {
    maximum = ToStored(GetMaxStored());
    minimum = ToStored(GetMinStored());
}

std::u16string CEditBox_Value::FormatValue(LONG value) {
    return qz::ToUtf16(std::to_string(value));
}

LONG CEditBox_Value::GetMinStored() {
    return info_ ? info_->GetMinValue() : 0;
}

LONG CEditBox_Value::GetMaxStored() {
    return info_ ? info_->GetMaxValue() : 0;
}

// The range is tested on the stored value. As ToStored saturates, a huge entry can't wrap round
// into the allowed range.
bool CEditBox_Value::IsInvalidInput(std::u16string& text) {
    LONG value = 0;
    if (!CheckIntegerText(text, value)) return true;
    const LONG stored = ToStored(value);
    return stored > GetMaxStored() || stored < GetMinStored();
}

// Valid text is applied wherever the focus went; ShouldValidate is asked only before a message
// about bad text.
INT_PTR CEditBox_Value::OnKillFocus(CMsgInfo& message) {
    if (!info_) return 0;
    std::u16string text = GetText();
    if (!IsInvalidInput(text)) {
        // A typed value goes through the constraint rules as a pick does.
        CCstMessageCreator creator(data_, StringDlls(data_), dialog_);
        info_->ChangeValue(&creator, ToStored(WideToLong(text)));
        // The constraint rules may settle on another value than the typed one, so the value is
        // read back and shown again.
        info_->ReadValue();
        ShowValue(info_->GetValue());
        message.PostSettingsChanged();
    } else if (ShouldValidate(&message)) {
        ShowInputError();
        ShowValue(info_->GetValue());
        SetFocus(window_);
    }
    return 1;
}

// Greyed and hidden boxes are checked like normal ones; any other state passes.
bool CEditBox_Value::Validate() {
    const int state = GetState();
    if (!info_ || (state != kStateNormal && state != kStateGreyed && state != kStateHidden))
        return true;
    std::u16string text = GetText();
    if (IsInvalidInput(text)) {
        suppress_ = 1;
        ShowInputError();
        ShowValue(info_->GetValue());
        SetFocus(window_);
        suppress_ = 0;
        return false;
    }
    // Written directly, without the constraint message creator that OnKillFocus uses.
    info_->SetValue(ToStored(WideToLong(text)));
    info_->WriteValue();
    return true;
}

// Takes the feature's name without its range placeholder, as the message gets the limits
// separately: "Width [%s]" becomes "Width".
std::u16string CEditBox_Value::InputErrorTitle() {
    std::u16string title = RemoveMnemonics(SelectVariant(GetFeatureDisplayName()));
    // The bracketed form is searched first; cutting at "%s" alone would leave an open bracket
    // behind.
    size_t cut = title.find(u"[%s]");
    if (cut == std::u16string::npos) cut = title.find(u"%s");
    if (cut != std::u16string::npos) title.erase(cut);
    while (!title.empty() && (title.back() == u' ' || title.back() == u'\u3000')) title.pop_back();
    return title;
}

// GetRange fills the maximum first, but the message takes the minimum first; mind the order when
// changing either.
void CEditBox_Value::ShowInputError() {
    LONG maximum = 0, minimum = 0;
    GetRange(maximum, minimum);
    CCstMessage_01(data_, StringDlls(data_), dialog_)
        .ShowMessage(InputErrorTitle(), FormatValue(minimum), FormatValue(maximum));
}

// ---- Integer spin boxes -----------------------------------------------------------------------

namespace {

// Returns 0 if the layout names no spin control; the tests of spinId_ below rely on this.
int SubResourceOf(IDataMgr* data, const std::string& name) {
    std::u16string dlls;
    UINT id = 0;
    return data->GetLayoutResource(name.c_str(), "SubResource", dlls, id) ? static_cast<int>(id)
                                                                          : 0;
}

}  // namespace

// The name has been moved into the base class by the time spinId_ is set, so the lookup must use
// the member name_ and not the parameter.
CSpinEditBox::CSpinEditBox(CSystemUIInfo* owner, IDataMgr* data, HWND dialog, std::string name)
    : CEditBox_Value(owner, data, dialog, std::move(name)), spinId_(SubResourceOf(data_, name_)) {}

// The arrows are a separate window, so they must be hidden explicitly when the box is not
// available.
bool CSpinEditBox::Initialize(CToolTip* toolTip) {
    const bool available = CEditBox_Value::Initialize(toolTip);
    if (!available) SetState(kStateHidden, GetDlgItem(dialog_, spinId_));
    return available;
}

void CSpinEditBox::UpdateState() {
    CEditBox_Value::UpdateState();
    if (HWND spin = GetDlgItem(dialog_, spinId_)) ApplyState(spin);
}

// The arrows count as part of the box, which lets OnDeltaPos accept the focus on either window.
// The extra tests keep a null window from matching a layout without arrows.
bool CSpinEditBox::HasWindow(HWND window) const {
    return CEditBox_Value::HasWindow(window) ||
           (window && spinId_ && window == GetDlgItem(dialog_, spinId_));
}

bool CSpinEditBox::HasControlID(int id) const {
    return CEditBox_Value::HasControlID(id) || (id != 0 && id == spinId_);
}

void CSpinEditBox::RefreshText() {
    CEditBox_Value::RefreshText();
    if (!info_ || !spinId_) return;
    SendDlgItemMessageW(dialog_, spinId_, UDM_SETRANGE32,
                        static_cast<WPARAM>(ToDisplay(info_->GetMinValue())),
                        static_cast<LPARAM>(ToDisplay(info_->GetMaxValue())));
}

// Removes thousands separators as they appear, turning "1,200" into "1200", and undoes an edit
// that breaks the text rules. Clearing the undo buffer each time makes the accepted text the point
// to which the next undo returns. The value itself is not stored here but on a step, on leaving
// the field or in Validate.
INT_PTR CSpinEditBox::OnEditUpdate(CMsgInfo&) {
    const std::u16string text = GetText();
    const std::u16string plain = RemoveCommas(text);
    if (IsValidText(plain)) {
        if (plain != text) SetText(plain);
    } else {
        SendMessageW(window_, EM_UNDO, 0, 0);
    }
    SendMessageW(window_, EM_EMPTYUNDOBUFFER, 0, 0);
    return 0;
}

// Steps from the typed number if it is valid, otherwise from the stored one, and ignores arrows
// pressed while neither window has the focus.
INT_PTR CSpinEditBox::OnDeltaPos(CMsgInfo& message) {
    auto* step = reinterpret_cast<NMUPDOWN*>(message.LParam());
    if (!info_ || !step || !HasWindow(GetFocus())) return 0;
    std::u16string text = GetText();
    LONG value = IsInvalidInput(text) ? info_->GetValue() : ToStored(WideToLong(text));
    step->iPos = value;
    SendDlgItemMessageW(dialog_, spinId_, UDM_SETPOS32, 0, value);
    // The sum is formed in 64 bits and held in the range: 98 with a step of 5 and a maximum of 100
    // gives 100.
    value = static_cast<LONG>(std::clamp<int64_t>(int64_t{value} + step->iDelta,
                                                  info_->GetMinValue(), info_->GetMaxValue()));
    // A step goes through the constraint rules as a typed value does.
    CCstMessageCreator creator(data_, StringDlls(data_), dialog_);
    info_->ChangeValue(&creator, value);
    message.PostSettingsChanged();
    return 1;
}

// ---- Decimal boxes ----------------------------------------------------------------------------

CEditBox_Decimal::CEditBox_Decimal(CSystemUIInfo* owner, IDataMgr* data, HWND dialog,
                                   std::string name, int decimals, LONG scale, bool units)
    : CEditBox_Value(owner, data, dialog, std::move(name)),
      decimals_(static_cast<short>(decimals)),
      units_(units) {
    // A scale below 1 would make formatting and steps meaningless, so 1 is used instead.
    scale_ = scale > 0 ? scale : 1;
    // Without the setting the separator is the point.
    if (FAILED(data_->GetOptionW("DecimalComma", separator_)) || separator_.empty())
        separator_ = u".";
}

// Inches are shown with one decimal more and points with one fewer, and the scale must move along
// with GetDisplayDecimals. A scale of 10 with one decimal becomes 100 with two for inches and 1
// with none for points.
LONG CEditBox_Decimal::GetDisplayScale() {
    if (units_ && GetUnit() == 1) return Clamp64(int64_t{scale_} * 10);
    if (units_ && GetUnit() == 2) return std::max<LONG>(1, scale_ / 10);
    return scale_;
}

int CEditBox_Decimal::GetDisplayDecimals() {
    if (units_ && GetUnit() == 1) return decimals_ + 1;
    if (units_ && GetUnit() == 2) return std::max(0, decimals_ - 1);
    return decimals_;
}

// Unlike the integer box, this changes only the unit and never applies scale_: values stay scaled
// whole numbers, and the scale matters just for parsing and formatting.
LONG CEditBox_Decimal::ToStored(LONG value) {
    if (units_ && GetUnit() == 1) return HundredthsInchToMm(value);
    if (units_ && GetUnit() == 2) return PointsToMm(value);
    return value;
}

LONG CEditBox_Decimal::ToDisplay(LONG value) {
    if (units_ && GetUnit() == 1) return MmToHundredthsInch(value);
    if (units_ && GetUnit() == 2) return MmToPoints(value);
    return value;
}

// The limits are in the shown unit, the same one that parsed text and pending_ use.
void CEditBox_Decimal::GetRange(LONG& maximum, LONG& minimum) {
    maximum = ToDisplay(GetMaxStored());
    minimum = ToDisplay(GetMinStored());
}

LONG CEditBox_Decimal::AdjustForRounding(LONG value, LONG maximum, LONG minimum, LONG scale,
                                         int decimals) {
    return Qzpf::AdjustForRounding(value, maximum, minimum, scale, decimals);
}

std::u16string CEditBox_Decimal::FormatValue(LONG value) {
    return FormatDecimalString(value, GetDisplayScale(), GetDisplayDecimals(), separator_, false);
}

// Takes a value already in the shown unit. Only boxes with units are adjusted, as a conversion can
// leave more digits than are displayed.
void CEditBox_Decimal::ShowValue(LONG value) {
    if (units_) {
        LONG maximum = 0, minimum = 0;
        GetRange(maximum, minimum);
        value = AdjustForRounding(value, maximum, minimum, GetDisplayScale(), GetDisplayDecimals());
    }
    SetText(FormatValue(value));
}

// pending_ holds the current value in the shown unit. It starts from the stored value and is then
// moved by valid input and by spin steps.
void CEditBox_Decimal::RefreshState() {
    if (info_) {
        pending_ = ToDisplay(info_->GetValue());
        ShowValue(pending_);
    }
    UpdateState();
}

// Tests the characters, then the number, then the range, and stores the result in pending_ only if
// all pass. Callers depend on this side effect: they use pending_ after a false return, and bad
// text leaves the earlier value in place.
bool CEditBox_Decimal::IsInvalidInput(std::u16string& text) {
    if (!HasDecimalCharacters(text, separator_)) return true;
    LONG value = 0;
    if (!ParseDecimalString(text, value, GetDisplayScale(), GetDisplayDecimals(), separator_,
                            false))
        return true;
    LONG maximum = 0, minimum = 0;
    GetRange(maximum, minimum);
    if (value < minimum || value > maximum) return true;
    pending_ = value;
    return false;
}

// Converting back to the stored unit can round past a limit, so the result is held in range.
// std::clamp requires ordered bounds; the inner max guarantees that even if the feature's limits
// are reversed.
void CEditBox_Decimal::CommitPending() {
    info_->SetValue(std::clamp(ToStored(pending_), info_->GetMinValue(),
                               std::max(info_->GetMinValue(), info_->GetMaxValue())));
    info_->WriteValue();
}

// IsInvalidInput must run before the value is passed on, because it is what loads pending_ from
// the text.
INT_PTR CEditBox_Decimal::OnKillFocus(CMsgInfo& message) {
    if (!info_) return 0;
    std::u16string text = GetText();
    if (!IsInvalidInput(text)) {
        // A typed value goes through the constraint rules as a pick does.
        CCstMessageCreator creator(data_, StringDlls(data_), dialog_);
        info_->ChangeValue(&creator,
                           std::clamp(ToStored(pending_), info_->GetMinValue(),
                                      std::max(info_->GetMinValue(), info_->GetMaxValue())));
        message.PostSettingsChanged();
    } else if (ShouldValidate(&message)) {
        ShowInputError();
        SetText(FormatValue(ToDisplay(info_->GetValue())));
        SetFocus(window_);
    }
    return 1;
}

// Needs info_, which both Validate methods test first. Bad text is replaced before the message
// appears, with suppress_ set so that the focus changes do not start another check.
bool CEditBox_Decimal::CheckWindowText() {
    std::u16string text = GetText();
    if (IsInvalidInput(text)) {
        suppress_ = 1;
        SetText(FormatValue(ToDisplay(info_->GetValue())));
        ShowInputError();
        SetFocus(window_);
        suppress_ = 0;
        return false;
    }
    // The stored value as ShowValue shows it (rounded to the unit's places)
    // is not the user's: writing it back would round the stored value.
    LONG shown = ToDisplay(info_->GetValue());
    if (units_) {
        LONG maximum = 0, minimum = 0;
        GetRange(maximum, minimum);
        shown = AdjustForRounding(shown, maximum, minimum, GetDisplayScale(), GetDisplayDecimals());
    }
    // Comparing texts rather than numbers shows whether the user changed anything; an untouched
    // field keeps the full precision of its stored value.
    if (text != FormatValue(shown)) CommitPending();
    return true;
}

bool CEditBox_Decimal::Validate() {
    const int state = GetState();
    if (!info_ || (state != kStateNormal && state != kStateGreyed && state != kStateHidden))
        return true;
    return CheckWindowText();
}

// Fills a title that has a placeholder in two stages: minimum, maximum and unit go into the range
// text, which then goes into the title. Titles without "%s" are returned unchanged. The limits
// follow the current unit, so the title has to be rebuilt when the unit changes.
std::u16string CEditBox_Decimal::BuildDisplayText() {
    std::u16string text = CCtrlBase::BuildDisplayText();
    if (text.find(u"%s") == std::u16string::npos) return text;
    static constexpr const char* kUnitNames[] = {"Units_Millimeter", "Units_Inches",
                                                 "Units_Points"};
    std::u16string unit, range;
    const int index = GetUnit();
    data_->GetFeatureDisplayName(kUnitNames[index >= 0 && index <= 2 ? index : 0], unit);
    data_->GetFeatureDisplayName("InputRange", range);
    LONG maximum = 0, minimum = 0;
    GetRange(maximum, minimum);
    range = FormatWide(range, {FormatValue(minimum), FormatValue(maximum), unit}, 128);
    title_ = FormatWide(text, {range}, 256);
    SetDisplayText(title_);
    return title_;
}

// ---- Decimal spin boxes -----------------------------------------------------------------------

CSpinEditBox_Decimal::CSpinEditBox_Decimal(CSystemUIInfo* owner, IDataMgr* data, HWND dialog,
                                           std::string name, int decimals, LONG scale, bool units)
    : CEditBox_Decimal(owner, data, dialog, std::move(name), decimals, scale, units),
      spinId_(SubResourceOf(data_, name_)) {}

// Pairs box and arrows as CSpinEditBox does; the class derives from the decimal box, so the same
// handling is repeated here.
bool CSpinEditBox_Decimal::Initialize(CToolTip* toolTip) {
    const bool available = CEditBox_Decimal::Initialize(toolTip);
    if (!available) SetState(kStateHidden, GetDlgItem(dialog_, spinId_));
    return available;
}

void CSpinEditBox_Decimal::UpdateState() {
    CEditBox_Decimal::UpdateState();
    if (HWND spin = GetDlgItem(dialog_, spinId_)) ApplyState(spin);
}

bool CSpinEditBox_Decimal::HasWindow(HWND window) const {
    return CEditBox_Decimal::HasWindow(window) ||
           (window && spinId_ && window == GetDlgItem(dialog_, spinId_));
}

bool CSpinEditBox_Decimal::HasControlID(int id) const {
    return CEditBox_Decimal::HasControlID(id) || (id != 0 && id == spinId_);
}

// No test of info_ is needed: without it the stored limits are 0. The arrows get their range in
// the shown unit.
void CSpinEditBox_Decimal::RefreshText() {
    CEditBox_Decimal::RefreshText();
    if (!spinId_) return;
    LONG maximum = 0, minimum = 0;
    GetRange(maximum, minimum);
    SendDlgItemMessageW(dialog_, spinId_, UDM_SETRANGE32, static_cast<WPARAM>(minimum), maximum);
}

// Checks the text in every state, unlike the plain decimal box, which passes some states
// unchecked.
bool CSpinEditBox_Decimal::Validate() {
    return !info_ || CheckWindowText();
}

// Returns the next value in the shown unit without storing it. With a scale of 100 and one decimal
// the step is 10, so a pending 250 (2.5) becomes 260 (2.6) on one click up. The step is at least
// 1, and the result stays within the shown range.
LONG CSpinEditBox_Decimal::GetSteppedValue(CMsgInfo& message) {
    std::u16string text = GetText();
    // Called for its side effect: valid text is loaded into pending_, while bad text leaves the
    // last good value as the start of the step.
    IsInvalidInput(text);
    int64_t step = GetDisplayScale();
    for (int i = 0; i < GetDisplayDecimals(); ++i) step /= 10;
    const auto* notification = reinterpret_cast<const NMUPDOWN*>(message.LParam());
    const int64_t delta = notification ? notification->iDelta : 0;
    LONG maximum = 0, minimum = 0;
    GetRange(maximum, minimum);
    return static_cast<LONG>(
        std::clamp<int64_t>(int64_t{pending_} + std::max<int64_t>(step, 1) * delta, minimum,
                            std::max(minimum, maximum)));
}

INT_PTR CSpinEditBox_Decimal::OnDeltaPos(CMsgInfo& message) {
    if (!info_ || !HasWindow(GetFocus())) return 0;
    pending_ = GetSteppedValue(message);
    // A step goes through the constraint rules as a typed value does.
    // The step is taken in the unit shown: its value turned back into the
    // stored unit may round past a limit, and is held inside the range.
    CCstMessageCreator creator(data_, StringDlls(data_), dialog_);
    info_->ChangeValue(&creator, std::clamp(ToStored(pending_), info_->GetMinValue(),
                                            std::max(info_->GetMinValue(), info_->GetMaxValue())));
    message.PostSettingsChanged();
    return 1;
}

// Applies the character check of CEditBoxCoded for callers that have no box. A checker is built on
// each call, whereas a box keeps its own between refreshes.
bool IsAllowedFeatureText(IDataMgr* data, const std::string& feature, const std::u16string& text,
                          bool singleByteOnly) {
    return CCheckStringCode(data->GetDeviceModelMgr(), feature)
        .IsAllowedString(text, singleByteOnly);
}

}  // namespace Qzpf
