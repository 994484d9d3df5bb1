/*
 * Works out zoom percentages and paper names and shows them in the controls of the paper and zoom
 * pages. Settings are read by name from the data manager, and percentages for a pair of paper
 * sizes come from FitZoom. The zoom text picks one of two builders by "PDLKind" and keeps the
 * result in zoom_, which its tool tip also uses. The application zoom check box and edit box share
 * the setting "AppZoomValue": ticking the box sets it to 100, and the edit box shows it or
 * replaces it with a calculated value.
 */
#include "config/options/zoom_info.h"

#include <memory>

#include "config/ui/controls/edit_text.h"
#include "config/ui/controls/msg_info.h"
#include "framework/features/paper_geometry.h"
#include "framework/model/data_mgr.h"
#include "platform/base/text.h"
#include "platform/user/commctrl.h"
#include "platform/user/controls.h"
#include "platform/user/dialog.h"
#include "platform/user/window.h"

namespace Qzpf {
namespace {

// Dialog item of the application zoom page that shows the zoom typed.
constexpr int kZoomValueItem = 28317;
// Zoom texts fit 9 units with their terminator.
constexpr size_t kZoomTextLimit = 9;

// An unreadable setting gives false for whichever value is asked, so a missing setting is neither
// "On" nor "Off".
bool Holds(IDataMgr* data, const char* feature, const char* value) {
    std::string option;
    return SUCCEEDED(data->GetOption(feature, option)) && option == value;
}

// The limit counts the terminator, so a limit of 9 keeps at most 8 characters. It must be at least
// 1.
std::u16string Cut(std::u16string text, size_t limit) {
    if (text.size() >= limit) text.resize(limit - 1);
    return text;
}

}  // namespace

DWORD FitZoomPercent(IDataMgr* data, const std::string& source, const std::string& target) {
    return CalcFitZoomPercent(data ? data->GetDeviceModelMgr() : nullptr, source, target);
}

bool ArePagesCombined(IDataMgr* data) {
    // An unreadable "MultipleUp" counts as not combined; the booklet layout is then still checked.
    std::string option;
    return (SUCCEEDED(data->GetOption("MultipleUp", option)) && option != "None") ||
           Holds(data, "PageLayout", "Booklet");
}

void TrimPaperSizeName(std::u16string& text) {
    // "A4 (210 x 297 mm)" becomes "A4". Without a bracket the text is left as it is, trailing
    // spaces included.
    const size_t open = text.find(u'(');
    if (open == std::u16string::npos) return;
    text.resize(open);
    while (!text.empty() && text.back() == u' ') text.pop_back();
}

// Understands only "%%" and a single "%d": "(%d%%)" with 71 gives "(71%)". The limit applies to
// the finished text and includes the terminator.
std::u16string FormatInteger(std::u16string_view format, LONG value, size_t limit) {
    std::u16string out;
    int integers = 0;
    for (size_t i = 0; i < format.size(); ++i) {
        if (format[i] != u'%') {
            out += format[i];
            continue;
        }
        const char16_t next = i + 1 < format.size() ? format[i + 1] : u'\0';
        if (next == u'%') {
            out += u'%';
        } else if (next == u'd' && integers++ == 0) {
            out += qz::ToUtf16(std::to_string(value));
        } else {
            // A second "%d", another placeholder or a lone "%" at the end gives up on formatting
            // and returns the raw format, cut to the limit.
            return Cut(std::u16string(format), limit);
        }
        ++i;
    }
    return Cut(out, limit);
}

// ---- zoom text --------------------------------------------------------------------------------

bool CStaticText_ZoomInfo_AdvancePaperSelection::BuildZoomInfo(std::u16string& text) {
    // Emptied first, so a false return leaves a blank text. UpdateDisplay ignores the result and
    // shows whatever is here.
    text.clear();
    if (ArePagesCombined(data_)) {
        data_->LoadDefaultString(kStringPagesCombined, text);
        return true;
    }
    std::string paper, target;
    if (FAILED(data_->GetOption("PaperSize", paper))) return false;
    const char* targetFeature =
        Holds(data_, "FitToNewPage", "On") ? "OutputPaperSize" : "PaperSize";
    if (FAILED(data_->GetOption(targetFeature, target))) return false;
    text = Cut(qz::ToUtf16(std::to_string(FitZoom(paper, target)) + "%"), kZoomTextLimit);
    return true;
}

bool CStaticText_ZoomInfo_AdvancePaperSelection::BuildZoomInfoZLT(std::u16string& text) {
    text.clear();
    std::string paper, output;
    if (FAILED(data_->GetOption("PaperSize", paper)) ||
        FAILED(data_->GetOption("OutputPaperSize", output)))
        return false;
    // A missing display name only leaves its part blank; the rest of the text is still built.
    if (!data_->GetOptionDisplayName("PaperSize", paper, text)) text.clear();
    TrimPaperSizeName(text);
    const bool sameSize = output == "SameAsPaperSize";
    if (!sameSize) {
        std::u16string separator, name;
        data_->LoadDefaultString(kStringZoomSeparator, separator);
        if (!data_->GetOptionDisplayName("OutputPaperSize", output, name)) name.clear();
        TrimPaperSizeName(name);
        text += separator + name;
    }
    if (ArePagesCombined(data_)) {
        std::u16string remark;
        data_->LoadDefaultString(kStringPagesCombined, remark);
        text += remark;
        return true;
    }
    LONG percent = 0;
    if (Holds(data_, "ApplicationZoom", "On")) {
        // The paper names are already in the text at this point, so a failure here leaves them
        // standing without a percentage.
        if (FAILED(data_->GetOptionInt("SpecifyZoomValue", &percent))) return false;
    } else {
        // "SameAsPaperSize" is a marker and not a size, so the paper itself is passed as the
        // target.
        percent = static_cast<LONG>(FitZoom(paper, sameSize ? paper : output));
    }
    std::u16string format;
    data_->LoadDefaultString(kStringZoomFormat, format);
    // The limit holds for the percentage part alone, not for the paper names before it.
    text += FormatInteger(format, percent, kZoomTextLimit);
    return true;
}

int CStaticText_ZoomInfo_AdvancePaperSelection::UpdateDisplay() {
    GetUpdateFlags();
    if (Holds(data_, "PDLKind", "ZLT"))
        BuildZoomInfoZLT(zoom_);
    else
        BuildZoomInfo(zoom_);
    // zoom_ is rebuilt even without a window, because the tool tip reads it too.
    if (window_) SetWindowTextW(window_, zoom_.c_str());
    UpdateState();
    return 1;
}

INT_PTR CStaticText_ZoomInfo_AdvancePaperSelection::OnGetToolTipText(CMsgInfo& message) {
    auto* request = reinterpret_cast<NMTTDISPINFOW*>(message.LParam());
    // The tool tip gets a pointer into zoom_, not a copy, so it holds only until the next
    // UpdateDisplay changes the string.
    if (request) request->lpszText = const_cast<LPWSTR>(zoom_.c_str());
    return 0;
}

bool CStaticText_ZoomInfo_AdvancePaperSelection::UseToolTip() {
    const std::string& name = GetName();
    if (Holds(data_, "PDLKind", "ZLT") &&
        (name == "TXT_T013_PaperSizeZoomInfo" || name == "TXT_T016_PaperSizeZoomInfo" ||
         name == "TXT_D061_PaperSizeZoomInfo" || name == "TXT_D060_PaperSizeZoomInfo"))
        return true;
    return CStaticText::UseToolTip();
}

// ---- paper size box ---------------------------------------------------------------------------

const std::u16string& CDspInfo_PaperSize::GetOptionText(int index) const {
    const std::u16string& text = CDspInfo_Select::GetOptionText(index);
    if (GetOptionName(index) != "SpecifySize") return text;
    LONG width = 0, length = 0;
    // An unreadable measure is shown as 0. The division by 10 drops the last digit: 2159 shows as
    // 215.
    if (FAILED(data_->GetOptionInt("CustomPageWidth", &width))) width = 0;
    if (FAILED(data_->GetOptionInt("CustomPageLength", &length))) length = 0;
    // The description's text carries two "%s": width, then length.
    custom_ = FormatWide(
        text, {qz::ToUtf16(std::to_string(width / 10)), qz::ToUtf16(std::to_string(length / 10))},
        256);
    // The reference is to a member that the next call for "SpecifySize" overwrites, so callers
    // that keep the text must copy it.
    return custom_;
}

bool CComboBox_PaperSize::Initialize(CToolTip* toolTip) {
    // A repeated call stops here and keeps the existing description; the tool tip passed with it
    // is not used.
    if (HasDspInfo()) return true;
    SetDspInfo(std::make_unique<CDspInfo_PaperSize>(data_, nullptr));
    SetToolTip(toolTip);
    if (!IsAvailable()) {
        SetState(kStateHidden, nullptr);
        return false;
    }
    return true;
}

// ---- application zoom -------------------------------------------------------------------------

INT_PTR CCheckBox_AppZoom::OnCommand(CMsgInfo& message) {
    // The base class runs first, so the check state read next is the one after the click.
    const INT_PTR result = CCheckBox::OnCommand(message);
    if (!window_ || SendMessageW(window_, BM_GETCHECK, 0, 0) != BST_CHECKED) return result;
    std::u16string dlls;
    UINT id = 0;
    if (data_->GetLayoutResource("EDT_T020_SpecifyZoomValue", "Resource", dlls, id))
        if (HWND box = GetDlgItem(dialog_, static_cast<int>(id))) SetFocus(box);
    // Setting and visible text are written separately, and both happen even when the edit box's ID
    // is not found; only the focus change is skipped then.
    data_->SetOptionInt("AppZoomValue", 100);
    SetDlgItemTextW(dialog_, kZoomValueItem, u"100");
    return result;
}

bool CEditBox_AppZoom::BuildAppZoomText(std::u16string& text) {
    text.clear();
    std::string paper, output, target;
    if (FAILED(data_->GetOption("PaperSize", paper))) return false;
    const bool same =
        SUCCEEDED(data_->GetOption("OutputPaperSize", output)) && output == "SameAsPaperSize";
    // If "OutputPaperSize" was unreadable above, `same` is false and this second read decides
    // whether to give up.
    if (FAILED(data_->GetOption(same ? "PaperSize" : "OutputPaperSize", target))) return false;
    // No percent sign here, unlike in the zoom text: UpdateDisplay turns this string back into a
    // number.
    text = Cut(qz::ToUtf16(std::to_string(FitZoom(paper, target))), kZoomTextLimit);
    return true;
}

void CEditBox_AppZoom::OnShowDisplay(int argument) {
    if (FAILED(data_->GetOptionW("AppZoomValue", typed_))) typed_.clear();
    CEditBox_Value::OnShowDisplay(argument);
}

int CEditBox_AppZoom::UpdateDisplay() {
    GetUpdateFlags();
    DisplayText();
    // The order of the conditions matters: typed_ is overwritten only once the first two hold. The
    // conversion below relies on BuildAppZoomText having succeeded, which leaves one to eight
    // digits.
    if (Holds(data_, "ApplyZoomToApplication", "Off") && Holds(data_, "PDLKind", "PS") &&
        BuildAppZoomText(typed_)) {
        data_->SetOptionW("AppZoomValue", typed_);
        ShowValue(static_cast<LONG>(std::stol(qz::ToUtf8(typed_))));
    }
    UpdateState();
    return 1;
}

}  // namespace Qzpf
