/*
 * Ties a dialog control and its title label to one feature of the data manager. The constructor
 * finds the windows, Initialize creates the display info, and nearly all later text, state and
 * action queries go through that info. After a settings change, UpdateDisplay rebinds the feature,
 * re-reads states and value, and passes the result as flags to ApplyUpdate, which redraws text or
 * state as needed. Most steps are virtual calls, so a subclass can replace one and keep the rest
 * of the sequence. The bold title font is shared by all controls and lives as long as at least one
 * of them does.
 */
#include "config/ui/controls/ctrl_base.h"

#include <algorithm>
#include <atomic>
#include <exception>
#include <list>
#include <string_view>
#include <vector>

#include "config/core/prop_sheet.h"
#include "config/ui/commands/ui_cmd.h"
#include "config/ui/controls/context_menu.h"
#include "config/ui/controls/tool_tip.h"
#include "config/ui/display/dsp_creator.h"
#include "config/ui/display/dsp_dlg.h"
#include "framework/model/data_mgr.h"
#include "framework/util/display_text.h"
#include "platform/base/text.h"
#include "platform/gdi/dc.h"
#include "platform/user/activation.h"
#include "platform/user/commctrl.h"
#include "platform/user/dialog.h"
#include "platform/user/messages.h"
#include "platform/user/window.h"

namespace Qzpf {
namespace {

// Layout element types of the controls (the layout table's numbers).
constexpr int kLayoutStaticText = 5;
constexpr int kLayoutComboBox = 9;
constexpr int kLayoutIconicComboBox = 10;
constexpr int kLayoutListBox = 11;
constexpr int kLayoutEditBox = 12;
constexpr int kLayoutEditComboBox = 13;
constexpr int kLayoutPushButton = 14;
constexpr int kLayoutRadioButtons = 15;
constexpr int kLayoutCheckBox = 18;
constexpr int kLayoutSpinEditBox = 19;
constexpr int kLayoutDateTime = 24;
constexpr int kLayoutSlider = 25;
constexpr int kLayoutMenuItem = 27;

// The bold title font all controls share, and the number of live controls:
// the last control to go deletes the font.
std::atomic<HFONT> g_titleFont{nullptr};
std::atomic<long> g_liveControls{0};

// Exact, case-sensitive comparison against a short list of names.
bool IsOneOf(const std::string& name, std::initializer_list<std::string_view> names) {
    return std::find(names.begin(), names.end(), name) != names.end();
}

// The character after the first '&' of `text` as UTF-8; false when there is
// no '&' (an '&' that ends the text gives an empty key).
bool MnemonicOf(const std::u16string& text, std::string& key) {
    // For example, "Paper &Size" gives the key "S".
    const size_t at = text.find(u'&');
    if (at == std::u16string::npos) return false;
    key.clear();
    size_t length = 0;
    if (at + 1 < text.size()) {
        length = 1;
        const char16_t c = text[at + 1];
        // A high surrogate followed by a low one is a single character, so both units are taken;
        // converting half a pair would not give valid UTF-8.
        if (c >= 0xD800 && c < 0xDC00 && at + 2 < text.size() && text[at + 2] >= 0xDC00 &&
            text[at + 2] < 0xE000)
            length = 2;
    }
    // When '&' is the last character, at + 1 equals the size, which substr still accepts, and the
    // key comes out empty.
    key = qz::ToUtf8(std::u16string_view(text).substr(at + 1, length));
    return true;
}

}  // namespace

// ---- Construction ----------------------------------------------------------------------------

CCtrlBase::CCtrlBase(CSystemUIInfo* owner, IDataMgr* data, HWND dialog, std::string name,
                     int textId)
    : owner_(owner), data_(data), dialog_(dialog), name_(std::move(name)), textId_(textId) {
    // The lookup also reports libraries, but only the ID matters here. When the layout has no such
    // resource, the ID stays 0 and the window null, which later code treats as "no window".
    std::u16string dlls;
    UINT id = 0;
    if (data_ && data_->GetLayoutResource(name_.c_str(), "Resource", dlls, id)) {
        controlId_ = static_cast<int>(id);
        window_ = GetDlgItem(dialog_, controlId_);
    }
    // Cleared so that the title lookup does not start with the control's own ID.
    id = 0;
    if (data_ && data_->GetLayoutResource(name_.c_str(), "Title", dlls, id)) {
        titleId_ = static_cast<int>(id);
        titleWindow_ = GetDlgItem(dialog_, titleId_);
    }
    // Counted whether or not any window was found, because the destructor lowers the count
    // unconditionally.
    ++g_liveControls;
}

CCtrlBase::~CCtrlBase() {
    // Drops the display info before the live count goes down; left to member destruction, it would
    // go only after this body.
    info_.reset();
    // Testing the result of the decrement itself lets just one destructor see zero. The exchange
    // empties the shared handle as it takes the font, so a control created later makes a new font
    // and does not pick up a deleted one.
    if (--g_liveControls == 0) {
        if (HFONT font = g_titleFont.exchange(nullptr)) DeleteObject(font);
    }
}

HFONT CCtrlBase::SharedTitleFont() {
    return g_titleFont.load();
}

long CCtrlBase::LiveControlCount() {
    return g_liveControls.load();
}

void GetCustomName(IDataMgr* data, const std::string& name, std::u16string& text) {
    std::u16string custom;
    if (data && SUCCEEDED(data->GetOptionW(name + "_CustomName", custom)) && !custom.empty())
        text = custom;
}

// ---- Life and state --------------------------------------------------------------------------

bool CCtrlBase::Initialize(CToolTip* toolTip) {
    // An existing display info, made here or put in by SetDspInfo, ends the call early: the tool
    // is not registered again and availability is not checked again.
    if (info_) return true;
    std::string feature;
    // A layout element without a feature still gets a display info, created with an empty feature
    // name.
    if (!data_->GetLayoutFeature(name_.c_str(), feature)) feature.clear();
    info_ = CreateDspInfo(data_, feature, nullptr);
    if (toolTip) toolTip->AddTool(window_);
    if (!IsAvailable()) {
        SetState(kStateHidden, nullptr);
        return false;
    }
    return true;
}

// Greyed windows stay visible but disabled, hidden ones are both hidden and disabled, and every
// other state shows and enables. A given window is the only one touched; null means the control
// and its title together.
void CCtrlBase::SetState(int state, HWND window) {
    const BOOL enabled = state != kStateGreyed && state != kStateHidden;
    const int show = state == kStateHidden ? SW_HIDE : SW_SHOW;
    if (window) {
        ShowWindow(window, show);
        EnableWindow(window, enabled);
        return;
    }
    for (HWND w : {window_, titleWindow_}) {
        if (!w) continue;
        ShowWindow(w, show);
        EnableWindow(w, enabled);
    }
}

void CCtrlBase::UpdateState() {
    ApplyState(nullptr);
}

void CCtrlBase::ApplyState(HWND window) {
    // GetState is virtual, so a subclass that changes how the state is worked out affects each
    // refresh that comes through here.
    SetState(GetState(), window);
}

bool CCtrlBase::HasControlID(int id) const {
    // Zero is refused because controlId_ is 0 when the layout gave no resource; otherwise such a
    // control would claim every message with ID 0.
    return id != 0 && id == controlId_;
}

bool CCtrlBase::HasWindow(HWND window) const {
    // The null test does the same for a control whose window was not found.
    return window != nullptr && window == window_;
}

bool CCtrlBase::HasTitleWindow(HWND window) const {
    return window != nullptr && window == titleWindow_;
}

bool CCtrlBase::Validate() {
    return true;
}

bool CCtrlBase::RunValidate() {
    // Goes through the virtual Validate, so overriding that one method changes this check and
    // CheckInput as well.
    return Validate();
}

bool CCtrlBase::CheckInput() {
    return Validate();
}

void CCtrlBase::OnCloseDisplay(int) {}

void CCtrlBase::OnShowDisplay(int) {}

int CCtrlBase::UpdateDisplay() {
    // The flags come first because computing them may bind the display info to another feature;
    // the value read next then belongs to the new feature.
    const int flags = GetUpdateFlags();
    const bool changed = info_ && info_->ReadValue();
    ApplyUpdate(flags, changed);
    return 0;
}

// ---- Message handlers ------------------------------------------------------------------------

INT_PTR CCtrlBase::OnCommand(CMsgInfo&) {
    return 0;
}

INT_PTR CCtrlBase::OnHScroll(CMsgInfo&) {
    return 0;
}

INT_PTR CCtrlBase::OnGetToolTipText(CMsgInfo& message) {
    auto* request = reinterpret_cast<NMTTDISPINFOW*>(message.LParam());
    const std::string feature = GetFeatureName();
    std::u16string raw;
    // The layout type decides which text is shown. Static text gets a tip only for the listed
    // title features; for others raw stays empty, and so does the tip.
    switch (data_->GetLayoutTypeID(name_.c_str())) {
        case kLayoutStaticText:
            if (IsOneOf(feature, {"BiFoldSingleTitle", "BiFoldMultipleTitle", "CTriFoldSingleTitle",
                                  "ZTriFoldSingleTitle", "2StapleTitle", "4StapleTitle",
                                  "PrintPositionTitle"}))
                raw = BuildDisplayText();
            break;
        case kLayoutComboBox:
        case kLayoutIconicComboBox:
        case kLayoutListBox:
        case kLayoutEditBox:
        case kLayoutEditComboBox:
        case kLayoutRadioButtons:
        case kLayoutCheckBox:
        case kLayoutSpinEditBox:
        case kLayoutDateTime:
        case kLayoutSlider:
            // The listed features show the bare display name, while the others get the full title
            // text including the text-ID string.
            raw = IsOneOf(feature,
                          {"BookletFinishing", "BookletLayout", "BindEdge", "Divide", "Units"})
                      ? GetFeatureDisplayName()
                      : BuildDisplayText();
            break;
        case kLayoutPushButton:
        case kLayoutMenuItem:
            raw = IsOneOf(feature, {"OK", "Cancel", "Defaults", "DefaultAll", "Help"})
                      ? GetFeatureDisplayName()
                      : BuildDisplayText();
            break;
        default:
            raw = GetFeatureDisplayName();
            break;
    }
    // BuildDisplayText may already have stored its result in displayText_; this assignment
    // replaces it with the form without '&' marks that the tip shows.
    displayText_ = RemoveMnemonics(SelectVariant(raw));
    // The request receives a pointer, not a copy, so the text must outlive this call. That is why
    // it is kept in a member; a later change to displayText_ can invalidate the pointer.
    if (request) request->lpszText = displayText_.data();
    return 0;
}

INT_PTR CCtrlBase::OnDateTimeChange(CMsgInfo&) {
    return 0;
}

INT_PTR CCtrlBase::OnDeltaPos(CMsgInfo&) {
    return 0;
}

INT_PTR CCtrlBase::OnDrawItem(DRAWITEMSTRUCT*) {
    return 0;
}

INT_PTR CCtrlBase::OnCtlColorStatic(CMsgInfo&) {
    return 0;
}

INT_PTR CCtrlBase::OnClick(CMsgInfo&) {
    return 0;
}

INT_PTR CCtrlBase::OnDblClk(CMsgInfo&) {
    return 0;
}

INT_PTR CCtrlBase::OnItemChanged(CMsgInfo&) {
    return 0;
}

INT_PTR CCtrlBase::OnKeyDown(CMsgInfo&) {
    return 0;
}

INT_PTR CCtrlBase::OnContextMenu(CMsgInfo& message) {
    std::string topic;
    // Without a help topic there is no menu, and 0 reports the message as not handled.
    if (!GetHelpTopic(topic, &message) || topic.empty()) return 0;
    CContextMenu menu(owner_, data_, dialog_, "MN_ContextMenu", 1, topic);
    // The menu has no entries until Prepare has run, so this must come before TrackAt.
    menu.Prepare();
    // These macros keep the sign of each half of the parameter: a low word of 0xFFF6 becomes -10,
    // a valid position on a monitor left of the primary one.
    const POINT point{GET_X_LPARAM(message.LParam()), GET_Y_LPARAM(message.LParam())};
    return menu.TrackAt(point) ? 1 : 0;
}

INT_PTR CCtrlBase::OnHelpRequest(CMsgInfo& message) {
    std::string pressed;
    // The setting works once: it is reset to "False" as it is used, so this request only moves the
    // focus and the next one shows help.
    if (SUCCEEDED(data_->GetOption("IsHelpHotKeyDown", pressed)) && pressed == "True") {
        data_->SetOption("IsHelpHotKeyDown", "False");
        if (window_) SetFocus(window_);
        return 0;
    }
    std::u16string file;
    if (owner_) owner_->GetHelpFile(file);
    std::string topic;
    if (GetHelpTopic(topic, &message) && !topic.empty()) {
        const std::u16string target = file + u"::" + qz::ToUtf16(topic);
        HtmlHelpW(GetDesktopWindow(), target.c_str(), HH_DISPLAY_TOPIC, 0);
    }
    return 0;
}

// ---- Refresh ---------------------------------------------------------------------------------

bool CCtrlBase::UseToolTip() {
    std::string value;
    // A setting that cannot be read leaves tool tips on; only the exact text "Off" disables them.
    return !(SUCCEEDED(data_->GetOption("pfsst_UseToolTip", value)) && value == "Off");
}

void CCtrlBase::GetHotKeys(std::string& keys) {
    keys.clear();
    if (!info_) return;
    const int state = info_->GetState();
    // A feature that cannot be used offers no keys, neither from its title nor from its options.
    if (state == kStateGreyed || state == kStateHidden) return;
    std::string key;
    // A mnemonic in the title wins and the options are not looked at. This also holds for a title
    // ending in '&', which gives an empty key.
    if (MnemonicOf(SelectVariant(info_->GetDisplayName()), key)) {
        keys = key;
        return;
    }
    if (!info_->IsOptionKind()) return;
    for (int i = 0; i < info_->GetOptionCount(); ++i) {
        const int option = info_->GetOptionState(i);
        if (option == kStateGreyed || option == kStateHidden) continue;
        // The first usable option without a mnemonic ends the search, and the keys found so far
        // are kept: "&A", "B", "&C" gives "A". Greyed and hidden options are skipped before this
        // test and do not end it.
        if (!MnemonicOf(SelectVariant(info_->GetOptionText(i)), key)) break;
        keys += key;
    }
}

int CCtrlBase::GetUpdateFlags() {
    int flags = 0;
    // Rebinding has to come first so that the two state checks below look at the feature now
    // bound. The bits add up: a new binding with changed option states gives 1 + 4 = 5.
    if (ReloadDspInfo()) flags |= kUpdateBinding;
    if (info_ && info_->UpdateFeatureState()) flags |= kUpdateFeatureState;
    if (info_ && info_->UpdateOptionStates()) flags |= kUpdateOptionStates;
    return flags;
}

void CCtrlBase::RefreshText() {
    DisplayText();
}

void CCtrlBase::RefreshState() {
    UpdateState();
}

void CCtrlBase::ApplyUpdate(int flags, bool valueChanged) {
    if (flags & kUpdateBinding) RefreshText();
    // Flags of 2 refresh only the state, flags of 1 refresh text and then state, and flags of 0
    // with an unchanged value leave the windows alone.
    if (flags != 0 || valueChanged) RefreshState();
}

bool CCtrlBase::ReloadDspInfo() {
    std::string feature;
    if (!data_->GetLayoutFeature(name_.c_str(), feature)) feature.clear();
    // The result tells whether the binding changed, and is false when there is no display info to
    // bind.
    return info_ && info_->BindFeature(feature);
}

bool CCtrlBase::IsTextFullyVisible(HWND window) {
    WCHAR text[257] = {};
    // At most 256 characters are read, the last place being kept for the terminator; longer text
    // is judged by that beginning.
    const int length = GetWindowTextW(window, text, 257);
    HDC dc = GetDC(window);
    if (!dc) return false;
    RECT measured{0, 0, 0, 0};
    DrawTextW(dc, text, length, &measured, DT_CALCRECT);
    ReleaseDC(window, dc);
    RECT client{};
    GetClientRect(window, &client);
    // The comparison is strict, so text exactly as wide as the client area counts as not fitting.
    return measured.right - measured.left < client.right - client.left;
}

bool CCtrlBase::HasDspInfo() const {
    return info_ != nullptr;
}

void CCtrlBase::DisplayText() {
    // BuildDisplayText also stores the title in displayText_, so the member and the label are
    // updated together.
    SetDlgItemTextW(dialog_, titleId_, BuildDisplayText().c_str());
    SetTitleFont();
}

bool CCtrlBase::GetAction(std::string& action) {
    std::vector<std::string> values;
    if (FAILED(data_->GetFeatureAttributeValues(GetFeatureName(), "*Action:", values)) ||
        values.empty())
        return false;
    action = values.front();
    return true;
}

bool CCtrlBase::HasDialogOrMenuAction() {
    std::string action;
    return GetAction(action) && (action == "OpenDialog" || action == "OpenMenu");
}

// ---- Accessors -------------------------------------------------------------------------------

CSystemUIInfo* CCtrlBase::GetOwner() const {
    return owner_;
}

IDataMgr* CCtrlBase::GetDataMgr() const {
    return data_;
}

const std::string& CCtrlBase::GetName() const {
    return name_;
}

CDspInfo* CCtrlBase::GetDspInfo() const {
    return info_.get();
}

// Pointers obtained earlier from GetDspInfo are invalid after this, unless the old info was null.
void CCtrlBase::SetDspInfo(std::unique_ptr<CDspInfo> info) {
    info_ = std::move(info);
}

HWND CCtrlBase::GetDialog() const {
    return dialog_;
}

HWND CCtrlBase::GetWindow() const {
    return window_;
}

HWND CCtrlBase::GetTitleWindow() const {
    return titleWindow_;
}

int CCtrlBase::GetControlID() const {
    return controlId_;
}

int CCtrlBase::GetTitleID() const {
    return titleId_;
}

std::string CCtrlBase::GetFeatureName() const {
    return info_ ? info_->GetFeatureName() : std::string();
}

int CCtrlBase::GetFeatureState() const {
    // Without a display info the control counts as normal, so it is not greyed merely for lacking
    // one.
    return info_ ? info_->GetState() : kStateNormal;
}

std::u16string CCtrlBase::GetFeatureDisplayName() const {
    return info_ ? info_->GetDisplayName() : std::u16string();
}

void CCtrlBase::SetTextID(int id) {
    textId_ = id;
}

int CCtrlBase::GetTextID() const {
    return textId_;
}

void CCtrlBase::SetDisplayText(const std::u16string& text) {
    displayText_ = text;
}

const std::u16string& CCtrlBase::GetDisplayText() const {
    return displayText_;
}

std::u16string CCtrlBase::BuildDisplayText() {
    std::u16string suffix;
    // A text ID of 0 means no suffix, and no string is loaded. If loading fails, the plain display
    // name is returned and displayText_ keeps its former text.
    if (textId_ != 0 && !data_->LoadDefaultString(static_cast<UINT>(textId_), suffix))
        return GetFeatureDisplayName();
    // The variant is chosen from the display name alone, before the suffix is added. A name
    // "Paper" with the suffix ":" gives "Paper:".
    displayText_ = SelectVariant(GetFeatureDisplayName()) + suffix;
    return displayText_;
}

// The feature list is fetched on each call and not cached, so GetState follows a feature that
// appears or disappears while the dialog is open.
bool CCtrlBase::IsAvailable() {
    std::list<std::string> features;
    std::string feature;
    if (FAILED(data_->GetFeatureNameList(features)) || features.empty() ||
        !data_->GetLayoutFeature(name_.c_str(), feature))
        return false;
    return std::find(features.begin(), features.end(), feature) != features.end();
}

std::u16string CCtrlBase::SelectVariant(const std::u16string& text) {
    return SelectTextVariant(text, name_);
}

void CCtrlBase::MoveBy(int dx, int dy, HWND window) {
    if (!window) return;
    HDC dc = GetDC(dialog_);
    if (!dc) return;
    HGDIOBJ old = nullptr;
    // Measures in the dialog's own font. A null answer means the system font is in use, and the DC
    // then keeps its current font.
    if (HFONT font = reinterpret_cast<HFONT>(SendMessageW(dialog_, WM_GETFONT, 0, 0)))
        old = SelectObject(dc, font);
    TEXTMETRICW metrics{};
    GetTextMetricsW(dc, &metrics);
    const int dpi = GetDeviceCaps(dc, LOGPIXELSY);
    if (old) SelectObject(dc, old);
    ReleaseDC(dialog_, dc);
    // A horizontal unit is a quarter of the average character width, a vertical one an eighth of
    // the height, both cut to whole pixels. At 96 dpi, a width of 8 and a height of 16 give 2 and
    // 2, so dx = 3 moves the window 6 pixels left.
    const int unitX = MulDiv(metrics.tmAveCharWidth, dpi, 96) / 4;
    const int unitY = MulDiv(metrics.tmHeight, dpi, 96) / 8;
    RECT rect{};
    GetWindowRect(window, &rect);
    // GetWindowRect answers in screen coordinates, but MoveWindow expects a child's position
    // relative to its parent's client area. The rectangle is converted as two points, its corners.
    MapWindowPoints(nullptr, dialog_, reinterpret_cast<POINT*>(&rect), 2);
    MoveWindow(window, rect.left - dx * unitX, rect.top - dy * unitY, rect.right - rect.left,
               rect.bottom - rect.top, TRUE);
}

bool CCtrlBase::GetHelpTopic(std::string& topic, CMsgInfo*) {
    topic.clear();
    return data_->GetLayoutAttrID(topic, "*HelpTopic:", name_.c_str());
}

INT_PTR CCtrlBase::OnSelectAction(int option) {
    std::vector<std::string> values;
    // With no display info the temporary empty string is kept alive by the reference, and the
    // empty name ends the call below.
    const std::string& name = info_ ? info_->GetOptionName(option) : std::string();
    if (name.empty() ||
        FAILED(data_->GetOptionAttributeValues(GetFeatureName(), name, "*Action:", values)) ||
        values.empty() || values[0] != "OpenDialog")
        return 0;
    // The first value is the action and the second the dialog name: "OpenDialog" followed by
    // "DLG_X" opens DLG_X. If the second is absent, an empty name is passed on.
    return OpenDialog(values.size() > 1 ? values[1] : std::string());
}

std::unique_ptr<CDspBase> CCtrlBase::MakeOwnedDialog(const std::string& dialogName) {
    auto* data = dynamic_cast<CDataMgr*>(data_);
    // Creating a dialog needs the concrete CDataMgr and an owner; with any other data manager the
    // result is null.
    if (!owner_ || !data) return nullptr;
    std::unique_ptr<CDspBase> display =
        CDspCreator::CreateDlgByName(*owner_, *data, owner_->Permission(), dialogName);
    // The cast only tests the kind of display. Ownership stays with the unique_ptr, so a display
    // that is not a dialog is deleted on return.
    auto* dialog = dynamic_cast<CDspDlg*>(display.get());
    if (!dialog) return nullptr;
    dialog->SetParentWindow(dialog_);
    return display;
}

INT_PTR CCtrlBase::OpenDialog(const std::string& dialogName) {
    // This pointer keeps the dialog alive until Execute has returned; the command objects below
    // work with the plain pointer.
    std::unique_ptr<CDspBase> display = MakeOwnedDialog(dialogName);
    auto* dialog = dynamic_cast<CDspDlg*>(display.get());
    if (!dialog) return 0;
    // The exact layout name selects the command: job-type dialogs also get their name, custom
    // paper dialogs get this control's window, and the rest run the plain command.
    if (dialogName == "DLG_D002_SecurePrint" || dialogName == "DLG_D003_SamplePrint" ||
        dialogName == "DLG_D047_CreateBackgroundForm")
        return CUICmd_OpenDlg_JobType(dialog, data_, dialogName).Execute();
    if (dialogName == "DLG_D052_CustomForm" || dialogName == "DLG_D007_AdvancedPaperSelection")
        return CUICmd_OpenDlg_CustomPaperSize(dialog, data_, window_).Execute();
    return CUICmd_OpenDlg(dialog, data_).Execute();
}

void CCtrlBase::SetTitleFont() {
    if (!UseBoldTitle()) return;
    HWND title = GetDlgItem(dialog_, titleId_);
    HFONT font = g_titleFont.load();
    if (!font) {
        // The first title that needs the font supplies its face and size, and later titles reuse
        // that same font whatever their own was.
        HFONT current = reinterpret_cast<HFONT>(SendMessageW(title, WM_GETFONT, 0, 0));
        LOGFONTW logFont{};
        // If the label has no font of its own or its description cannot be read, the title keeps
        // its present look and a later title can try again.
        if (!current || GetObjectW(current, sizeof(logFont), &logFont) == 0) return;
        logFont.lfWeight = FW_BOLD;
        font = CreateFontIndirectW(&logFont);
        if (!font) return;
        g_titleFont.store(font);
    }
    // FALSE sets the font without asking the label to redraw at once.
    SendMessageW(title, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
}

bool CCtrlBase::UseBoldTitle() {
    std::string value;
    // A missing attribute counts as bold, since only a successful read of "True" turns it off.
    return !(SUCCEEDED(data_->GetGlobalAttributeString("*SetTitleFont_NonBold:", value)) &&
             value == "True");
}

int CCtrlBase::AdjustStateForDevice(int state) {
    // Relies on the numeric order of the state constants: anything above kStateChecked passes
    // through unchanged, and only lower values can be turned into greyed here.
    if (state > kStateChecked) return state;
    if (owner_ && owner_->UIKind() == kUIKindPrinter) {
        const std::string feature = GetFeatureName();
        std::vector<std::string> kind;
        // In the printer UI two kinds of feature keep their state without permission: "EXTERNAL"
        // ones, and "EXTERNAL_PRINTERDATA" ones whose first property is "DEVICE_COMMUNICATION". A
        // failed or empty lookup falls through to greyed.
        if (SUCCEEDED(data_->GetFeatureAttributeValues(feature, "*OEMDataType:", kind)) &&
            !kind.empty()) {
            if (kind[0] == "EXTERNAL") return state;
            std::vector<std::string> property;
            if (kind[0] == "EXTERNAL_PRINTERDATA" &&
                SUCCEEDED(
                    data_->GetFeatureAttributeValues(feature, "*FeatureProperty:", property)) &&
                !property.empty() && property[0] == "DEVICE_COMMUNICATION")
                return state;
        }
    }
    return kStateGreyed;
}

int CCtrlBase::GetState() {
    int state = info_ ? info_->GetState() : kStateNormal;
    if (owner_ && !owner_->Permission()) state = AdjustStateForDevice(state);
    // Availability has the last word: an unavailable feature is hidden even if the steps above
    // gave normal or greyed.
    return IsAvailable() ? state : kStateHidden;
}

void SetOwnerDrawTextColor(DRAWITEMSTRUCT* item, COLORREF& old) {
    old = GetTextColor(item->hDC);
    // Disabled is tested before selected, so an item that is both gets grey text; one that is
    // neither keeps the DC's colour. The caller can restore the colour from old.
    if (item->itemState & ODS_DISABLED)
        SetTextColor(item->hDC, GetSysColor(COLOR_GRAYTEXT));
    else if (item->itemState & ODS_SELECTED)
        SetTextColor(item->hDC, GetSysColor(COLOR_HIGHLIGHTTEXT));
}

void FillOwnerDrawBackground(DRAWITEMSTRUCT* item, COLORREF& old) {
    old = GetBkColor(item->hDC);
    // An unselected item is filled with the background colour the DC already has.
    COLORREF fill = old;
    if (item->itemState & ODS_SELECTED)
        fill = GetSysColor((item->itemState & ODS_DISABLED) ? COLOR_BTNFACE : COLOR_HIGHLIGHT);
    // The DC's background colour is set to the fill colour too, so text drawn opaquely afterwards
    // shows no differently coloured box.
    SetBkColor(item->hDC, fill);
    HBRUSH brush = CreateSolidBrush(fill);
    FillRect(item->hDC, &item->rcItem, brush);
    DeleteObject(brush);
}

std::u16string StringDlls(IDataMgr* data) {
    std::u16string dlls;
    data->GetDefaultDll("String", dlls);
    return dlls;
}

HWND GetLayoutDialogItem(IDataMgr* data, HWND dialog, const char* name) {
    std::u16string dlls;
    UINT id = 0;
    // An exception from the lookup is turned into null, so callers have one result to test for an
    // unknown element, a missing ID and an ID of 0.
    try {
        if (!data->GetLayoutResource(name, "Resource", dlls, id) || id == 0) return nullptr;
    } catch (const std::exception&) {
        return nullptr;
    }
    return GetDlgItem(dialog, static_cast<int>(id));
}

SIZE MeasureText(HWND window, HWND fontOwner, const std::u16string& text) {
    HDC dc = GetDC(window);
    if (!dc) return {0, 0};
    HGDIOBJ old = nullptr;
    // If the owner reports no font, the text is measured in the font the DC already has.
    if (auto font = reinterpret_cast<HFONT>(SendMessageW(fontOwner, WM_GETFONT, 0, 0)))
        old = SelectObject(dc, font);
    RECT rect{0, 0, 0, 0};
    // DT_CALCRECT only computes the rectangle and draws nothing. Without DT_NOPREFIX a single '&'
    // is treated as a mnemonic mark and adds no width.
    DrawTextW(dc, text.c_str(), static_cast<int>(text.size()), &rect, DT_CALCRECT);
    if (old) SelectObject(dc, old);
    ReleaseDC(window, dc);
    return {rect.right - rect.left, rect.bottom - rect.top};
}

}  // namespace Qzpf
