/*
 * Runs a three-step wizard that works on its own Tovrel settings and touches the job's paper only
 * at the end. Opening the dialog derives those settings from the job and sets the status to step
 * 1. The Back and Next buttons move TovrelStatus and post a settings change, and the Finish button
 * and the texts read that status again whenever they update. The controls hold no reference to
 * each other: the data manager carries the state they share. OK copies the wizard's choice into
 * the job, while Cancel just returns the status to idle.
 */
#include "config/finishing/tovrel_dialog.h"

#include <algorithm>
#include <vector>

#include "config/ui/display/dsp_base.h"
#include "framework/constraints/cst_handler.h"
#include "framework/model/data_mgr.h"
#include "platform/gdi/gdi.h"
#include "platform/user/controls.h"
#include "platform/user/dialog.h"
#include "platform/user/messages.h"
#include "platform/user/window.h"

namespace Qzpf {
namespace {

// Macros that yield lists of option values. LoadWizardSettings sorts the job's paper with the size
// and type lists, and Next takes the loading guidance from the last one.
constexpr char kEnvelopeSizes[] = "@CM_PaperSize_CanSelectWhen_Tovrel_ObjectEnvelope";
constexpr char kPostcardSizes[] = "@CM_PaperSize_CanSelectWhen_Tovrel_ObjectPostcard";
constexpr char kOutputSizes[] = "@CM_PaperSize_Fixed_CanOutput";
constexpr char kEnvelopeTypes[] = "@CM_PaperType_CanSelectWhen_Tovrel_ObjectEnvelope";
constexpr char kPostcardTypes[] = "@CM_PaperType_CanSelectWhen_Tovrel_ObjectPostcard";
constexpr char kGuidance[] = "@CM_TovrelGuidance_SelectWhen_StatusPage3";

constexpr int kStatusTextId = 31109;
constexpr int kGuidanceNameId = 31163;

// A setting that can't be read comes back empty, so it matches none of the named values callers
// compare it with.
std::string ReadSetting(IDataMgr* data, const char* feature) {
    std::string value;
    if (FAILED(data->GetOption(feature, value))) value.clear();
    return value;
}

// A control's notification code arrives in the high word of wParam; other notifications are
// ignored.
bool IsClick(CMsgInfo& message) {
    return message.Message() == WM_COMMAND && HIWORD(message.WParam()) == BN_CLICKED;
}

// Disables as well as hides, because a hidden control that stays enabled can still answer its
// keyboard mnemonic.
void Show(HWND window, bool shown) {
    if (!window) return;
    ShowWindow(window, shown ? SW_SHOW : SW_HIDE);
    EnableWindow(window, shown ? TRUE : FALSE);
}

std::u16string DefaultString(IDataMgr* data, UINT id) {
    std::u16string text;
    if (!data->LoadDefaultString(id, text)) text.clear();
    return text;
}

}  // namespace

// A macro that fails to evaluate counts as an empty list, so the caller's chain of tests goes on
// to the next one.
bool IsInTovrelList(IDataMgr* data, const char* macro, const char* feature,
                    const std::string& value) {
    CstOptionSet values;
    if (!data->EvaluateMacro(macro, feature, values)) return false;
    return std::find(values.begin(), values.end(), value) != values.end();
}

// ---- the dialog ---------------------------------------------------------------------------------

std::string CDlgTovrel::Read(const char* feature) {
    return ReadSetting(data_, feature);
}

// For these jobs the output size decides, and FitToNewPage is neither read when loading nor
// written when applying.
bool CDlgTovrel::IsSizeJobOfOutputKind() {
    return Read("pfsst_DevicePF") == "Brillen" || Read("PDLKind") == "ZLT";
}

void CDlgTovrel::LoadWizardSettings() {
    std::string size;
    if (IsSizeJobOfOutputKind()) {
        size = Read("OutputPaperSize");
        if (size == "SameAsPaperSize") size = Read("PaperSize");
    } else {
        // Any value but Off, even an unreadable one, takes the output size first. With
        // FitToNewPage On, PaperSize B5 and OutputPaperSize SameAsPaperSize, the line below turns
        // the result into B5.
        size = Read("FitToNewPage") != "Off" ? Read("OutputPaperSize") : Read("PaperSize");
        // An output size that follows the paper (or none at all) is the paper's.
        if (size == "SameAsPaperSize" || size.empty()) size = Read("PaperSize");
    }
    data_->SetOption("TovrelPaperSize", size);
    // The bypass tray keeps its paper type in a setting of its own, so the input bin decides which
    // type is read. Any other bin is shown in the wizard as Tray1.
    const bool bypass = Read("InputBin") == "Bypass";
    const std::string type = bypass ? Read("BypassPaperType") : Read("PaperType");
    data_->SetOption("TovrelPaperType", type);
    data_->SetOption("TovrelSourceTray", bypass ? "Bypass" : "Tray1");
    const char* feed = Read("pfsst_FeedDirection") == "LR" ? "Landscape" : "Portrait";
    data_->SetOption("BypassFeedOrienation", feed);
    data_->SetOption("TrayFeedOrienation", feed);
    data_->SetOption("TovrelStatus", kTovrelStep1);
    // The order matters: size is tested before type, and the first match wins. A size on the fixed
    // output list therefore gives Other even when the paper type is an envelope type; the type
    // counts only for sizes on none of the three lists.
    if (IsInTovrelList(data_, kEnvelopeSizes, "TovrelPaperSize", size)) {
        data_->SetOption("TovrelObjectType", "Envelope");
    } else if (IsInTovrelList(data_, kPostcardSizes, "TovrelPaperSize", size)) {
        data_->SetOption("TovrelObjectType", "Postcard");
    } else if (IsInTovrelList(data_, kOutputSizes, "TovrelPaperSize", size)) {
        data_->ChangeOptionWithCaption("TovrelObjectType", "Other", data_->GetCstHandler(),
                                       window_);
    } else if (IsInTovrelList(data_, kEnvelopeTypes, "TovrelPaperType", type)) {
        data_->SetOption("TovrelObjectType", "Envelope");
    } else if (IsInTovrelList(data_, kPostcardTypes, "TovrelPaperType", type)) {
        data_->SetOption("TovrelObjectType", "Postcard");
    } else {
        data_->SetOption("TovrelObjectType", "Other");
    }
}

INT_PTR CDlgTovrel::OnInitDialog() {
    // Must come before the base class initialises the dialog, so that the controls start from the
    // job's paper and not from the wizard's last use.
    LoadWizardSettings();
    return CDspDlg::OnInitDialog();
}

// Size is copied before the first change, so all writes below use the same choice even if the
// handler moves other settings. Letter gives FitToNewPage On with PaperSize and OutputPaperSize
// both Letter.
void CDlgTovrel::ApplyWizardSettings() {
    ICstHandler* handler = data_->GetCstHandler();
    const std::string size = Read("TovrelPaperSize");
    const bool custom = size == "SpecifySize";
    if (IsSizeJobOfOutputKind()) {
        data_->TryChangeOption("PaperSize", size, handler);
        // SpecifySize is never written as an output size: here the output follows the paper, and
        // in the custom branch below OutputPaperSize is not written at all.
        data_->TryChangeOption("OutputPaperSize", custom ? "SameAsPaperSize" : size, handler);
    } else if (custom) {
        data_->TryChangeOption("FitToNewPage", "Off", handler);
        data_->TryChangeOption("PaperSize", size, handler);
    } else {
        data_->TryChangeOption("FitToNewPage", "On", handler);
        data_->TryChangeOption("PaperSize", size, handler);
        data_->TryChangeOption("OutputPaperSize", size, handler);
    }
    const std::string tray = Read("TovrelSourceTray");
    data_->TryChangeOption("InputBin", tray, handler);
    // Only the type setting belonging to the chosen tray is written; the other keeps its value.
    data_->TryChangeOption(tray == "Bypass" ? "BypassPaperType" : "PaperType",
                           Read("TovrelPaperType"), handler);
}

INT_PTR CDlgTovrel::OnOK() {
    ApplyWizardSettings();
    if (Read("TovrelStatus") == kTovrelStep3) data_->SetOption("TovrelStatus", kTovrelIdle);
    return CDspDlg::OnOK();
}

INT_PTR CDlgTovrel::OnCancel() {
    // The job's paper needs no restoring, since until OnOK the choices live only in the wizard's
    // settings.
    data_->SetOption("TovrelStatus", kTovrelIdle);
    return CDspDlg::OnCancel();
}

// ---- the step buttons ---------------------------------------------------------------------------

INT_PTR CButton_TovrelNext::OnCommand(CMsgInfo& message) {
    if (!IsClick(message)) return 0;
    // The status is read once, so one click moves at most one step.
    const std::string status = ReadSetting(data_, "TovrelStatus");
    if (status == kTovrelStep1) {
        data_->SetOption("TovrelStatus", kTovrelStep2);
    } else if (status == kTovrelStep2) {
        CstOptionSet guidance;
        // Guidance is taken only when the macro leaves exactly one candidate. With none or
        // several, TovrelGuidance keeps the value it had.
        if (data_->EvaluateMacro(kGuidance, "TovrelPaperSize", guidance) && guidance.size() == 1)
            data_->SetOption("TovrelGuidance", guidance.front());
        data_->TryChangeOption("TovrelStatus", kTovrelStep3, data_->GetCstHandler());
    }
    message.PostSettingsChanged();
    return CButton::OnCommand(message);
}

INT_PTR CButton_TovrelBack::OnCommand(CMsgInfo& message) {
    if (!IsClick(message)) return 0;
    const std::string status = ReadSetting(data_, "TovrelStatus");
    if (status == kTovrelStep2)
        data_->SetOption("TovrelStatus", kTovrelStep1);
    else if (status == kTovrelStep3)
        data_->SetOption("TovrelStatus", kTovrelStep2);
    message.PostSettingsChanged();
    return CButton::OnCommand(message);
}

// The caption is kept in text_ so that UpdateDisplay can set it again without loading it. If
// loading fails, text_ is empty and the window's caption is left alone.
void CButton_TovrelOk::OnShowDisplay(int argument) {
    CButton::OnShowDisplay(argument);
    std::u16string dlls;
    data_->GetDefaultDll("String", dlls);
    if (!data_->LoadResourceString(dlls, kStringTovrelFinish, text_)) text_.clear();
    if (window_ && !text_.empty()) SetWindowTextW(window_, text_.c_str());
    if (ReadSetting(data_, "TovrelStatus") == kTovrelStep1) Show(window_, false);
}

int CButton_TovrelOk::UpdateDisplay() {
    const int result = CButton::UpdateDisplay();
    if (window_ && !text_.empty()) SetWindowTextW(window_, text_.c_str());
    Show(window_, ReadSetting(data_, "TovrelStatus") == kTovrelStep3);
    return result;
}

// ---- the texts ----------------------------------------------------------------------------------

void FitStaticTextHeight(HWND text) {
    if (!text) return;
    WCHAR buffer[257] = {};
    const int length = GetWindowTextW(text, buffer, 257);
    RECT client{};
    GetClientRect(text, &client);
    HDC dc = GetDC(text);
    if (!dc) return;
    HFONT font = reinterpret_cast<HFONT>(SendMessageW(text, WM_GETFONT, 0, 0));
    // The text must be measured in the control's own font. The previous font goes back into the
    // device context before it is released.
    HGDIOBJ old = font ? SelectObject(dc, font) : nullptr;
    RECT measured{0, 0, client.right - client.left, 0};
    DrawTextW(dc, buffer, length, &measured, DT_CALCRECT | DT_WORDBREAK | DT_CENTER);
    if (old) SelectObject(dc, old);
    ReleaseDC(text, dc);
    const int height = client.bottom - client.top;
    // With a client height of 40 and wrapped text 16 high, spare is 24: the top moves down 12 and
    // the window becomes 24 shorter. Text that is taller than the control, or leaves less than 2
    // pixels spare, changes nothing.
    const int spare = height - (measured.bottom - measured.top);
    if (spare / 2 <= 0) return;
    RECT window{};
    GetWindowRect(text, &window);
    POINT origin{window.left, window.top};
    // SetWindowPos takes a child's position in its parent's client coordinates, but GetWindowRect
    // gives screen coordinates.
    ScreenToClient(GetParent(text), &origin);
    SetWindowPos(text, nullptr, origin.x, origin.y + spare / 2, window.right - window.left,
                 (window.bottom - window.top) - spare, SWP_NOZORDER | SWP_NOACTIVATE);
}

// The control's name, not the current status, picks the string: Step2 gives 31118, Step3 gives
// 31119 and any other name 31117.
UINT CStaticText_StatusStep::StepString() const {
    const std::string& name = GetName();
    if (name.ends_with("Step2")) return kStringTovrelStep1 + 1;
    if (name.ends_with("Step3")) return kStringTovrelStep1 + 2;
    return kStringTovrelStep1;
}

void CStaticText_StatusStep::OnShowDisplay(int) {
    UpdateDisplay();
}

int CStaticText_StatusStep::UpdateDisplay() {
    const int result = CStaticText::UpdateDisplay();
    if (window_) {
        SetWindowTextW(window_, DefaultString(data_, StepString()).c_str());
        // Fitted once only, since each fit moves and shrinks the window from where it then stands.
        if (!fitted_) FitStaticTextHeight(window_);
        fitted_ = true;
    }
    return result;
}

INT_PTR CStaticText_StatusStep::OnCtlColorStatic(CMsgInfo& message) {
    auto dc = reinterpret_cast<HDC>(message.WParam());
    SetTextColor(dc, RGB(0, 0, 0));
    SetBkMode(dc, TRANSPARENT);
    // The null brush leaves the parent's background visible behind the text. It is a stock object,
    // so nobody has to delete it.
    return reinterpret_cast<INT_PTR>(GetStockObject(NULL_BRUSH));
}

CStaticText_StatusText::~CStaticText_StatusText() {
    // The control owns the brush it created in OnShowDisplay. The system colour brush used as a
    // fallback when painting is not stored here, as it must not be deleted.
    if (brush_) DeleteObject(brush_);
}

// Controls of this class with another ID get the window-coloured background but no text.
bool CStaticText_StatusText::HasText() const {
    return GetControlID() == kStatusTextId;
}

void CStaticText_StatusText::OnShowDisplay(int) {
    if (!brush_) brush_ = CreateSolidBrush(GetSysColor(COLOR_WINDOW));
    CStaticText::UpdateDisplay();
    if (!window_ || !HasText()) return;
    // The dialog opens on step 1, so its text is set and the height fitted to it; later texts use
    // the same rectangle.
    SetWindowTextW(window_, DefaultString(data_, kStringTovrelStatus1).c_str());
    FitStaticTextHeight(window_);
}

int CStaticText_StatusText::UpdateDisplay() {
    const int result = CStaticText::UpdateDisplay();
    if (!window_ || !HasText()) return result;
    const std::string status = ReadSetting(data_, "TovrelStatus");
    // The three texts are 31114 to 31116, just below the step names that start at 31117. Any other
    // status leaves id at 0 and the text as it is.
    UINT id = 0;
    if (status == kTovrelStep1)
        id = kStringTovrelStatus1;
    else if (status == kTovrelStep2)
        id = kStringTovrelStatus1 + 1;
    else if (status == kTovrelStep3)
        id = kStringTovrelStatus1 + 2;
    if (id) SetWindowTextW(window_, DefaultString(data_, id).c_str());
    return result;
}

INT_PTR CStaticText_StatusText::OnCtlColorStatic(CMsgInfo& message) {
    auto dc = reinterpret_cast<HDC>(message.WParam());
    SetTextColor(dc, GetSysColor(COLOR_WINDOWTEXT));
    SetBkMode(dc, TRANSPARENT);
    return reinterpret_cast<INT_PTR>(brush_ ? brush_ : GetSysColorBrush(COLOR_WINDOW));
}

void CStaticText_GuidanceText::OnShowDisplay(int) {
    CStaticText::UpdateDisplay();
    if (ReadSetting(data_, "TovrelStatus") == kTovrelStep1) Show(window_, false);
}

int CStaticText_GuidanceText::UpdateDisplay() {
    const int result = CStaticText::UpdateDisplay();
    const bool last = ReadSetting(data_, "TovrelStatus") == kTovrelStep3;
    Show(window_, last);
    // All controls of this class appear and vanish with step 3, but only this one shows the
    // guidance's display name, blank if the lookup fails.
    if (last && window_ && GetControlID() == kGuidanceNameId) {
        const std::string guidance = ReadSetting(data_, "TovrelGuidance");
        std::u16string name;
        if (!data_->GetOptionDisplayName("TovrelGuidance", guidance, name)) name.clear();
        SetWindowTextW(window_, name.c_str());
    }
    return result;
}

}  // namespace Qzpf
