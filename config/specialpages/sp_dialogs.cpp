/*
 * Runs the dialogs that add or edit covers, inserts and exceptions, the special-pages dialog, and
 * the page box with its OK button. The settings in the data manager are the shared state: opening
 * a dialog fills them from list elements or with defaults, the controls change them, and OK has
 * the sheet's list apply them. The list is then packed into "SpecialPagesSummary". A setting named
 * by OpenSetting is "True" from a dialog's opening until OK or Cancel, and the page box and the OK
 * button read such settings to know which dialog they serve.
 */
#include "config/specialpages/sp_dialogs.h"

#include <algorithm>
#include <exception>
#include <vector>

#include "config/core/prop_sheet.h"
#include "config/specialpages/sp_list.h"
#include "config/specialpages/sp_paper_controls.h"
#include "config/specialpages/sp_rules.h"
#include "config/specialpages/sp_shared.h"
#include "config/ui/controls/ctrl_base.h"
#include "config/ui/display/dsp_base.h"
#include "framework/constraints/cst_info.h"
#include "framework/constraints/cst_messages.h"
#include "framework/jobheader/check_string_code.h"
#include "framework/model/data_mgr.h"
#include "platform/base/text.h"
#include "platform/user/controls.h"
#include "platform/user/dialog.h"
#include "platform/user/messages.h"
#include "platform/user/window.h"

namespace Qzpf {
namespace {

// Message strings of the page box and of a list that takes no more pages.
constexpr UINT kStringTooManyCaption = 4049;
constexpr UINT kStringTooManyText = 4050;
constexpr UINT kStringPagesCaption = 4051;
constexpr UINT kStringPagesText = 4052;
constexpr UINT kStringReversedCaption = 4053;
constexpr UINT kStringReversedText = 4054;
constexpr UINT kStringOpenEndsCaption = 4055;
constexpr UINT kStringOpenEndsText = 4056;

constexpr LONG kModeAddExceptions = 3;
constexpr LONG kModeEdit = 4;

// A decimal attribute of the feature; 0 when absent.
int DecimalAttribute(IDataMgr* data, const std::string& feature, const char* keyword) {
    std::vector<std::string> values;
    if (feature.empty() || FAILED(data->GetFeatureAttributeValues(feature, keyword, values)) ||
        values.empty())
        return 0;
    const long long v = std::strtoll(values.front().c_str(), nullptr, 10);
    // Text that is no number gives 0, and a value too large for an int is held at its limit:
    // "99999999999" becomes 2147483647.
    return static_cast<int>(std::clamp<long long>(v, INT32_MIN, INT32_MAX));
}

std::u16string WindowText(HWND window) {
    if (!window) return {};
    WCHAR text[1024] = {};
    const int length = GetWindowTextW(window, text, 1024);
    // The buffer has room for 1023 characters and the terminator, so longer text is cut there. A
    // null window reads as empty, which GetState of the OK button relies on when its box is not
    // found.
    return std::u16string(text, static_cast<size_t>(std::clamp(length, 0, 1023)));
}

bool ReadIs(IDataMgr* data, const char* feature, const char* option) {
    std::string value;
    // A setting that cannot be read matches no option.
    return SUCCEEDED(data->GetOption(feature, value)) && value == option;
}

// Where the paper of the selected elements differs from the first one's: a
// setting that differs shows as "No Change"; custom sizes of equal measures in
// other units mix the units.
struct PaperDifferences {
    bool size = false, color = false, type = false, unitsMixed = false;
    // Called once for each further element; flags are only ever set, so one difference marks the
    // whole selection. Measures count only when both sizes are custom: 100 by 200 against 100 by
    // 300 sets size, while equal measures in two units set unitsMixed.
    void Compare(const CSPElement& first, const CSPElement& e) {
        if (e.GetPaperSize() != first.GetPaperSize()) {
            size = true;
        } else if (e.GetPaperSize() == kSPCustomSize) {
            if (e.GetCustomLength() != first.GetCustomLength() ||
                e.GetCustomWidth() != first.GetCustomWidth())
                size = true;
            else if (e.GetUnits() != first.GetUnits())
                unitsMixed = true;
        }
        if (e.GetPaperColor() != first.GetPaperColor()) color = true;
        if (e.GetPaperType() != first.GetPaperType()) type = true;
    }
};

}  // namespace

// The checks run from the cheapest to the strictest and the first failure decides the code, so
// "abc" is reported as bad characters and not as a missing digit. Empty text passes here; whether
// OK may be pressed with an empty box is decided elsewhere.
int CheckPagesText(const std::u16string& text, const CCheckStringCode* checker, LONG minimum,
                   LONG maximum) {
    if (text.empty()) return kPagesOk;
    if (checker && !checker->IsAllowedString(text, false)) return kPagesBadCharacters;
    // Only digits, hyphens, blanks and commas make a page list.
    std::string narrow;
    narrow.reserve(text.size());
    for (char16_t c : text) {
        // Text longer than kSPMaxPageListText is also reported as bad characters. What passes is
        // plain ASCII, so the cast to char below loses nothing.
        if (!((c >= u'0' && c <= u'9') || c == u'-' || c == u' ' || c == u',') ||
            narrow.size() >= kSPMaxPageListText)
            return kPagesBadCharacters;
        narrow += static_cast<char>(c);
    }
    if (narrow.find_first_of("0123456789") == std::string::npos) return kPagesNoDigit;
    // Every number within the limits; numbers are read no further than
    // needed to know they are above them.
    for (size_t i = 0; i < narrow.size();) {
        if (narrow[i] < '0' || narrow[i] > '9') {
            ++i;
            continue;
        }
        // A hyphen is not taken as a sign: "-5" is checked as 5.
        long long value = 0;
        // The digits are all consumed, but the value stops growing once past INT32_MAX, so a long
        // run of digits cannot overflow. For "99999999999" it stops at 9999999999, which is
        // already above the limit.
        for (; i < narrow.size() && narrow[i] >= '0' && narrow[i] <= '9'; ++i)
            if (value <= INT32_MAX) value = value * 10 + (narrow[i] - '0');
        if (value < minimum || value > maximum) return kPagesOutOfRange;
    }
    size_t start = 0;
    // The test is <= so that the piece after a final comma is parsed too, even when empty. "1-3,5"
    // has length 5: start goes from 0 to 4 for "5", then to 6, which ends the loop.
    while (start <= narrow.size()) {
        size_t comma = narrow.find(',', start);
        if (comma == std::string::npos) comma = narrow.size();
        std::vector<SPPageRange> ranges;
        if (!ParsePageList(std::string_view(narrow).substr(start, comma - start), ranges))
            return kPagesBadCharacters;
        // Counted afresh for each piece between commas, so open ends in different pieces do not
        // add up. A range open on both sides counts as two.
        int openEnds = 0;
        for (const SPPageRange& r : ranges) {
            openEnds += (r.first == kSPOpenFirst ? 1 : 0) + (r.last == kSPOpenLast ? 1 : 0);
            // Open ends are markers and not page numbers, so a range with one is not compared.
            // "3-1" is reversed, while "3-3" is fine.
            if (r.first != kSPOpenFirst && r.last != kSPOpenLast && r.last < r.first)
                return kPagesRangeReversed;
        }
        if (openEnds > 1) return kPagesTwoOpenEnds;
        start = comma + 1;
    }
    return kPagesOk;
}

// ---- CDlgSPElement ------------------------------------------------------------------------------

CSP_ListViewDisplayInfo* CDlgSPElement::List() {
    return GetSheetSPList(data_);
}

std::string CDlgSPElement::Read(const char* feature) {
    std::string value;
    if (FAILED(data_->GetOption(feature, value))) value.clear();
    return value;
}

// Gives the feature's first "DefaultOption" value, or empty text when there is none. The loading
// methods use it in place of values that differ within the selection.
std::string CDlgSPElement::DefaultOf(const char* feature) {
    std::vector<std::string> values;
    if (FAILED(data_->GetFeatureAttributeValues(feature, "DefaultOption", values)) ||
        values.empty())
        return {};
    return values.front();
}

// Asks the constraint solver which settings must change for this option and writes those. The
// option itself is written only as part of that list, and when the solver finds no solution
// nothing changes.
void CDlgSPElement::SetOptionWithSolutions(const std::string& feature, const std::string& option) {
    CFinalSolutionsInfo solutions;
    if (!data_->SolveConstraintFor(0, 0, feature.c_str(), option.c_str(), solutions)) return;
    for (const CstSolution& s : solutions.GetSolutionList()) data_->SetOption(s.feature, s.option);
}

void CDlgSPElement::SetOptionIntWithSolutions(const std::string& feature, LONG value) {
    SetOptionWithSolutions(feature, std::to_string(value));
}

bool CDlgSPElement::IsEditMode() {
    CSP_ListViewDisplayInfo* list = List();
    return list && list->GetDialogMode() == kModeEdit;
}

// The title is kept in title_ as well as set on the window, so it can be called before a window
// exists. A string that cannot be loaded leaves the old title.
void CDlgSPElement::SetTitleFromResource(UINT id) {
    std::u16string text;
    if (!data_->LoadDefaultString(id, text)) return;
    title_ = text;
    if (window_) SetWindowTextW(window_, title_.c_str());
}

void CDlgSPElement::ClearNoChangeFlags() {
    for (const char* flag : {"SPPaperSizeNoChange", "SPPaperColorNoChange", "SPPaperTypeNoChange"})
        data_->SetOption(flag, "Off");
}

void CDlgSPElement::MarkOpen() {
    // Goes through the constraint handler, unlike the covers dialog, which overrides this to set
    // the option directly.
    data_->TryChangeOption(OpenSetting(), "True", data_->GetCstHandler());
}

// Packs the sheet's list into the "SpecialPagesSummary" setting. False means that there is no
// list, that it could not be packed, or that the setting refused it; CDlgSPPages::OnOK answers
// false by undoing the change to the list.
bool CDlgSPElement::StoreSummary() {
    CSP_ListViewDisplayInfo* list = List();
    if (!list) return false;
    DWORD length = 0;
    const BYTE* summary = list->BuildSummary(length);
    if (!summary) return false;
    return SUCCEEDED(data_->SetFeatureValue("SpecialPagesSummary", summary, length));
}

// The settings are filled before the base class initialises the dialog. The dialog is marked open
// first, so the loading that follows already runs with the open setting changed. AfterLoad comes
// once the values are in place.
INT_PTR CDlgSPElement::OnInitDialog() {
    SetOptionWithSolutions("DocProp", "OPEN");
    MarkOpen();
    if (ShouldLoadSelection()) {
        LoadSelectionIntoSettings();
    } else {
        // With no owner the defaults are those of the document kind. The "No Change" flags are
        // then cleared, as defaults stand for no mixed selection.
        CUICmd_Default_SP(data_, name_, owner_ ? owner_->UIKind() : kUIKindDocument).Execute();
        ClearNoChangeFlags();
    }
    if (IsEditMode()) SetTitleFromResource(EditTitle());
    AfterLoad();
    return CDspDlg::OnInitDialog();
}

INT_PTR CDlgSPElement::OnCancel() {
    data_->SetOption(OpenSetting(), "False");
    return CDspDlg::OnCancel();
}

// ---- covers -------------------------------------------------------------------------------------

void CDlgAddCovers::MarkOpen() {
    data_->SetOption(OpenSetting(), "True");
}

// Looks at the ends of the list and not at the selection: a front cover is expected first and a
// back cover last.
bool CDlgAddCovers::ShouldLoadSelection() {
    CSP_ListViewDisplayInfo* list = List();
    if (!list || list->Elements().empty()) return false;
    return list->Elements().front()->GetKind() == kSPFrontCover ||
           list->Elements().back()->GetKind() == kSPBackCover;
}

void CDlgAddCovers::LoadSelectionIntoSettings() {
    CSP_ListViewDisplayInfo* list = List();
    if (!list || list->Elements().empty()) return;
    const CSPElement* front = list->Elements().front().get();
    const CSPElement* back = list->Elements().back().get();
    // In a list of one element both pointers name the same element, and these two tests drop at
    // least one of them.
    if (front->GetKind() != kSPFrontCover) front = nullptr;
    if (back->GetKind() != kSPBackCover) back = nullptr;
    if (front && back) {
        const std::string option = front->GetCoverOption();
        // With both covers present, another cover option on the front cover leaves "CoverOptions"
        // as it was.
        if (option == "BothDifferent" || option == "Both")
            SetOptionWithSolutions("CoverOptions", option);
    } else if (back) {
        SetOptionWithSolutions("CoverOptions", "BackOnly");
    } else if (front) {
        SetOptionWithSolutions("CoverOptions", "FrontOnly");
    }
    if (front) {
        SetOptionWithSolutions("SPPaperSize", front->GetPaperSize());
        SetOptionWithSolutions("SPPaperColor", front->GetPaperColor());
        SetOptionWithSolutions("SPPaperType", front->GetPaperType());
        SetOptionWithSolutions("SPTray8Inserter", front->GetTray8Inserter());
        SetOptionWithSolutions("CoverPrintingOptions", front->GetPrintingOption());
        SetOptionWithSolutions("Units", front->GetUnits());
        SetOptionIntWithSolutions("SPCustomPageWidth", front->GetCustomWidth());
        SetOptionIntWithSolutions("SPCustomPageLength", front->GetCustomLength());
    }
    if (back) {
        SetOptionWithSolutions("SPPaperSize2nd", back->GetPaperSize());
        SetOptionWithSolutions("SPPaperColor2nd", back->GetPaperColor());
        SetOptionWithSolutions("SPPaperType2nd", back->GetPaperType());
        SetOptionWithSolutions("SPTray8Inserter2nd", back->GetTray8Inserter());
        SetOptionWithSolutions("BackCoverPrintingOptions", back->GetPrintingOption());
        SetOptionIntWithSolutions("SPCustomPageWidth2nd", back->GetCustomWidth());
        SetOptionIntWithSolutions("SPCustomPageLength2nd", back->GetCustomLength());
    }
}

void CDlgAddCovers::AfterLoad() {
    // Posted, not sent, so the message waits in the queue and is not handled in the middle of the
    // initialisation.
    PostMessageW(window_, kMsgSettingsChanged, 0, 0);
}

// A custom size of a cover the summary cannot hold is refused before the
// list changes.
bool CDlgAddCovers::SizesFit() {
    const std::string covers = Read("CoverOptions");
    auto fits = [&](const char* size, const char* width, const char* length) {
        if (Read(size) != kSPCustomSize) return true;
        // A measure that cannot be read stays 0 and so passes.
        LONG w = 0, l = 0;
        data_->GetOptionInt(width, &w);
        data_->GetOptionInt(length, &l);
        // Each measure must fit in 16 bits: 65535 passes and 65536 is refused.
        return w >= 0 && w <= 0xFFFF && l >= 0 && l <= 0xFFFF;
    };
    // Only covers in use are checked. With "FrontOnly", a back width of 70000 left in the settings
    // does not block OK; with "Both", the two sets of measures must fit.
    const bool front = covers != "None" && covers != "BackOnly";
    const bool back = covers != "None" && covers != "FrontOnly";
    return (!front || fits("SPPaperSize", "SPCustomPageWidth", "SPCustomPageLength")) &&
           (!back || fits("SPPaperSize2nd", "SPCustomPageWidth2nd", "SPCustomPageLength2nd"));
}

INT_PTR CDlgAddCovers::OnOK() {
    // Refused before the open setting or the list is touched, so the dialog stays open as it was.
    if (!SizesFit()) {
        CCstMessage_90(data_, StringDlls(data_), window_, "SPCustomPageWidth")
            .ShowMessage(kStringPagesCaption, kStringPagesText);
        return 0;
    }
    data_->SetOption(OpenSetting(), "False");
    if (CSP_ListViewDisplayInfo* list = List()) {
        list->ApplyCoverOptions(data_);
        StoreSummary();
    }
    PostMessageW(window_, kMsgSettingsChanged, 0, 0);
    return CDspDlg::OnOK();
}

// ---- inserts and exceptions ---------------------------------------------------------------------

std::vector<CSPElement*> CDlgSPPages::SelectionOfKind() {
    // The pointers belong to the list and hold only as long as its elements do; use them before
    // anything changes the list.
    std::vector<CSPElement*> selected;
    CSP_ListViewDisplayInfo* list = List();
    if (!list) return selected;
    for (const auto& e : list->Elements()) {
        if (!e->IsSelected()) continue;
        // The first selected element decides. For the insert dialog, a selection of insert,
        // exception, insert gives the two inserts, while exception, insert gives nothing.
        if (selected.empty() && e->GetKind() != Kind()) return selected;
        if (e->GetKind() == Kind()) selected.push_back(e.get());
    }
    return selected;
}

// Editing always starts from the selection. Adding does so only when exactly one element of this
// dialog's kind is selected; otherwise the dialog opens with defaults.
bool CDlgSPPages::ShouldLoadSelection() {
    if (IsEditMode()) return true;
    CSP_ListViewDisplayInfo* list = List();
    if (!list) return false;
    LONG count = 0;
    // GetSelectionKind fills count, so it must stay on the left of the &&.
    return list->GetSelectionKind(count) == Kind() && count == 1;
}

INT_PTR CDlgSPPages::OnOK() {
    // A greyed OK takes no press (the page box greys it while it is empty).
    if (HWND ok = GetDlgItem(window_, IDOK); ok && !IsWindowEnabled(ok)) return 0;
    // Has the controls check and store their contents before Apply reads the settings; a refusal
    // leaves the dialog open.
    if (!ValidateDisplay()) return 0;
    data_->SetOption(OpenSetting(), "False");
    CSP_ListViewDisplayInfo* list = List();
    // Having no list is handled as bad input, so the user gets the message for that.
    const LONG answer = list ? Apply(*list) : kSPBadInput;
    // The order matters: the summary is written only after the list has taken the change, and the
    // dialog closes only when both succeed. The other outcomes fall through to return 0 with the
    // dialog still open.
    if (answer == kSPDone && StoreSummary()) {
        PostMessageW(window_, kMsgSettingsChanged, 0, 0);
        EndDialog(window_, IDOK);
        return 0;
    }
    if (answer == kSPDone) {
        // The list took the pages but the summary cannot carry them: the
        // change goes back.
        list->Undo(data_);
        CCstMessage_90(data_, StringDlls(data_), window_, PagesFeature())
            .ShowMessage(kStringPagesCaption, kStringPagesText);
    } else if (answer == TooMany()) {
        CCstMessage_90(data_, StringDlls(data_), window_, PagesFeature())
            .ShowMessage(kStringTooManyCaption, kStringTooManyText);
    } else if (answer == kSPBadInput) {
        // A page, quantity or size the summary cannot hold.
        CCstMessage_90(data_, StringDlls(data_), window_, PagesFeature())
            .ShowMessage(kStringPagesCaption, kStringPagesText);
    }
    return 0;
}

LONG CDlgAddInserts::Kind() const {
    return kSPInsert;
}

LONG CDlgAddInserts::TooMany() const {
    return kSPTooMany;
}

LONG CDlgAddInserts::Apply(CSP_ListViewDisplayInfo& list) {
    return IsEditMode() ? list.EditInserts(data_) : list.AddInserts(data_);
}

// Shows one or more selected inserts as a single set of settings. Values the inserts share are
// written as they are, and differing ones become the feature's default with its "NoChange" flag
// "On". Inserts after pages 3 and 7 give the page text "3, 7".
void CDlgAddInserts::LoadSelectionIntoSettings() {
    const std::vector<CSPElement*> selected = SelectionOfKind();
    if (selected.empty()) return;
    const CSPElement& f = *selected.front();
    PaperDifferences differ;
    bool quantityMixed = false;
    size_t tray8On = 0;
    std::string pages = f.GetPage() > 0 ? std::to_string(f.GetPage()) : std::string();
    for (const CSPElement* e : selected) {
        if (e->GetTray8Inserter() == "On") ++tray8On;
        // The first insert is the yardstick the others are compared with, and its page is already
        // in the text.
        if (e == &f) continue;
        if (e->GetPage() > 0) pages += ", " + std::to_string(e->GetPage());
        differ.Compare(f, *e);
        if (e->GetQuantity() != f.GetQuantity()) quantityMixed = true;
    }
    const bool sizeDiffers = differ.size, colorDiffers = differ.color, typeDiffers = differ.type;
    const bool unitsMixed = differ.unitsMixed;
    data_->SetOption("SPPaperSize", sizeDiffers ? DefaultOf("SPPaperSize") : f.GetPaperSize());
    data_->SetOption("SPPaperColor", colorDiffers ? DefaultOf("SPPaperColor") : f.GetPaperColor());
    data_->SetOption("SPPaperType", typeDiffers ? DefaultOf("SPPaperType") : f.GetPaperType());
    // The flag tells a default that stands in for differing values from one that the elements
    // really share.
    data_->SetOption("SPPaperSizeNoChange", sizeDiffers ? "On" : "Off");
    data_->SetOption("SPPaperColorNoChange", colorDiffers ? "On" : "Off");
    data_->SetOption("SPPaperTypeNoChange", typeDiffers ? "On" : "Off");
    // "On" only when the whole selection has it: two inserts out of three give "Off".
    data_->SetOption("SPTray8Inserter", tray8On == selected.size() ? "On" : "Off");
    if (quantityMixed)
        data_->SetOption("InsertQuantity", DefaultOf("InsertQuantity"));
    else
        data_->SetOptionInt("InsertQuantity", f.GetQuantity());
    // Inserts with no page above 0 leave the text empty, which is the "Before" case; a page number
    // means "After".
    data_->SetOption("InsertOptions", pages.empty() ? "Before" : "After");
    data_->SetOption("InsertPages", pages);
    // The measures below come from the first element even when the units are mixed, as mixed units
    // are noted for equal measures.
    data_->SetOption("Units", unitsMixed ? "Inches" : f.GetUnits());
    data_->SetOptionInt("SPCustomPageWidth", f.GetCustomWidth());
    data_->SetOptionInt("SPCustomPageLength", f.GetCustomLength());
}

LONG CDlgAddExceptions::Kind() const {
    return kSPException;
}

LONG CDlgAddExceptions::TooMany() const {
    return kSPTooManyExceptions;
}

LONG CDlgAddExceptions::Apply(CSP_ListViewDisplayInfo& list) {
    return IsEditMode() ? list.EditExceptions(data_) : list.AddExceptions(data_);
}

void CDlgAddExceptions::ClearNoChangeFlags() {
    CDlgSPElement::ClearNoChangeFlags();
    data_->SetOption("ExceptionDuplexNoChange", "Off");
}

void CDlgAddExceptions::LoadSelectionIntoSettings() {
    const std::vector<CSPElement*> selected = SelectionOfKind();
    if (selected.empty()) return;
    // Needs no null test: SelectionOfKind finds elements only when there is a list.
    CSP_ListViewDisplayInfo* list = List();
    const CSPElement& f = *selected.front();
    PaperDifferences differ;
    bool duplexDiffers = false;
    std::string pages = list->GetExceptionPagesText(&f);
    for (const CSPElement* e : selected) {
        if (e == &f) continue;
        pages += ", " + list->GetExceptionPagesText(e);
        differ.Compare(f, *e);
        if (e->GetDuplexOption() != f.GetDuplexOption()) duplexDiffers = true;
    }
    const bool sizeDiffers = differ.size, colorDiffers = differ.color, typeDiffers = differ.type;
    const bool unitsMixed = differ.unitsMixed;
    data_->SetOption("SPPaperSize", sizeDiffers ? DefaultOf("SPPaperSize") : f.GetPaperSize());
    data_->SetOption("SPPaperColor", colorDiffers ? DefaultOf("SPPaperColor") : f.GetPaperColor());
    data_->SetOption("SPPaperType", typeDiffers ? DefaultOf("SPPaperType") : f.GetPaperType());
    data_->SetOption("ExceptionDuplex",
                     duplexDiffers ? DefaultOf("ExceptionDuplex") : f.GetDuplexOption());
    data_->SetOption("SPPaperSizeNoChange", sizeDiffers ? "On" : "Off");
    data_->SetOption("SPPaperColorNoChange", colorDiffers ? "On" : "Off");
    data_->SetOption("SPPaperTypeNoChange", typeDiffers ? "On" : "Off");
    data_->SetOption("ExceptionDuplexNoChange", duplexDiffers ? "On" : "Off");
    // Adding does not take over the pages of the selected exception: the box starts from its
    // default, written only if it differs. Editing shows the pages of the selected exceptions
    // joined by commas. Other modes leave the setting alone.
    if (list->GetDialogMode() == kModeAddExceptions) {
        const std::string fallback = DefaultOf("ExceptionPages");
        if (Read("ExceptionPages") != fallback) data_->SetOption("ExceptionPages", fallback);
    } else if (IsEditMode()) {
        data_->SetOption("ExceptionPages", pages);
    }
    data_->SetOption("Units", unitsMixed ? "Inches" : f.GetUnits());
    data_->SetOptionInt("SPCustomPageWidth", f.GetCustomWidth());
    data_->SetOptionInt("SPCustomPageLength", f.GetCustomLength());
}

// ---- the special-pages dialog -------------------------------------------------------------------

INT_PTR CDlgSepcialPage::OnInitDialog() {
    if (CSP_ListViewDisplayInfo* list = GetSheetSPList(data_)) {
        list->LoadFromSettings(data_);
        DWORD length = 0;
        const BYTE* summary = list->BuildSummary(length);
        // Copies the summary, so that OnCancel can restore the list as it was at opening. With no
        // summary the range is empty and opened_ ends up empty.
        opened_.assign(summary, summary + (summary ? length : 0));
        // The dialog's own list view shows the rows from the start.
        list->SetModified(true);
    }
    return CDspDlg::OnInitDialog();
}

INT_PTR CDlgSepcialPage::OnCancel() {
    // The settings go back to what they were; so does the list.
    if (CSP_ListViewDisplayInfo* list = GetSheetSPList(data_)) {
        // An empty opened_ holds nothing to restore, so the list then keeps its elements.
        if (!opened_.empty()) list->SetSummary(data_, opened_);
        list->SetModified(true);
    }
    return CDspDlg::OnCancel();
}

INT_PTR CDlgSepcialPage::OnOK() {
    CSPConstraintRules rules;
    // The rules are evaluated on the final settings, before the base class closes the dialog with
    // OK.
    rules.BuildMacroTable(data_).Evaluate();
    return CDspDlg::OnOK();
}

// ---- the page box -------------------------------------------------------------------------------

bool CDspInfo_Pages::BindFeature(const std::string& feature) {
    const bool changed = CDspInfo_Text::BindFeature(feature);
    // The limits are read again at each binding, as they belong to the feature. A missing
    // "*MaxValue:" gives 0, and CheckPagesText then refuses page numbers above 0.
    maxValue_ = DecimalAttribute(data_, feature, "*MaxValue:");
    minValue_ = DecimalAttribute(data_, feature, "*MinValue:");
    return changed;
}

bool CEditBox_Pages::Initialize(CToolTip* toolTip) {
    if (!info_) {
        auto handler = std::make_unique<CCstHandler_InsertOptions>(data_->GetCstHandler(), data_);
        // The display info gets a plain pointer to the handler, so this must come before the move
        // below, after which get() would give null. The box then owns the handler and keeps it
        // alive for the info.
        info_ = std::make_unique<CDspInfo_Pages>(data_, handler.get());
        SetOwnedCstHandler(std::move(handler));
    }
    return CEditBox::Initialize(toolTip);
}

int CEditBox_Pages::CheckText(const std::u16string& text) {
    if (!info_) return kPagesOk;
    // Made at the first check and then kept, so the feature name must be bound by that time.
    if (!checker_)
        checker_ = std::make_unique<CCheckStringCode>(data_->GetDeviceModelMgr(), GetFeatureName());
    return CheckPagesText(text, checker_.get(), info_->GetMinValue(), info_->GetMaxValue());
}

void CEditBox_Pages::EnableDialogOK(bool enabled) {
    if (HWND ok = GetDlgItem(dialog_, IDOK)) EnableWindow(ok, enabled ? TRUE : FALSE);
}

INT_PTR CEditBox_Pages::OnEditUpdate(CMsgInfo& message) {
    if (!info_ || !window_) return 0;
    std::u16string text = GetText();
    // Keeps one character more than the maximum, so that text that is too long can still be told
    // from text that just fits: a maximum of 5 keeps 6. A negative maximum counts as 0.
    const size_t limit = static_cast<size_t>(std::max(0, info_->GetMaxLength())) + 1;
    if (text.size() > limit) text.resize(limit);
    EnableDialogOK(!text.empty());
    // Text equal to what the info holds needs no check, which is also the case after a refused
    // change has been undone.
    if (text != info_->GetText()) {
        if (IsValidText(text)) {
            info_->SetText(text);
        } else {
            SendMessageW(window_, EM_UNDO, 0, 0);
        }
    }
    // An edit control's undo can itself be undone, so the buffer is emptied to keep refused text
    // from coming back. It also makes the next EM_UNDO take back just the newest change.
    SendMessageW(window_, EM_EMPTYUNDOBUFFER, 0, 0);
    (void)message;
    return 0;
}

// Writes text that passes CheckText to the setting. Other text is replaced by the stored value,
// and a message is shown. Callers must have made sure that info_ exists.
bool CEditBox_Pages::CommitOrRefuse() {
    const std::u16string text = GetText();
    const int code = CheckText(text);
    if (code == kPagesOk) {
        info_->SetText(text);
        info_->WriteValue();
        return true;
    }
    std::u16string stored;
    // Read from the data manager and not from info_, which OnEditUpdate may already have given the
    // text now refused.
    if (FAILED(data_->GetOptionW(GetFeatureName(), stored))) stored.clear();
    SetText(stored);
    info_->SetText(stored);
    // Bad characters, a missing digit and a page out of range share this general message; reversed
    // ranges and double open ends have their own.
    UINT caption = kStringPagesCaption, body = kStringPagesText;
    if (code == kPagesRangeReversed) {
        caption = kStringReversedCaption;
        body = kStringReversedText;
    } else if (code == kPagesTwoOpenEnds) {
        caption = kStringOpenEndsCaption;
        body = kStringOpenEndsText;
    }
    CCstMessage_90(data_, StringDlls(data_), dialog_, GetFeatureName()).ShowMessage(caption, body);
    if (window_) SetFocus(window_);
    return false;
}

INT_PTR CEditBox_Pages::OnKillFocus(CMsgInfo& message) {
    if (!info_ || !ShouldValidate(&message) || GetFeatureState() != kStateNormal) return 0;
    // Other controls are told of a change only when the text was stored. The result is 1 either
    // way, since a refusal has been dealt with too.
    if (CommitOrRefuse()) message.PostSettingsChanged();
    return 1;
}

bool CEditBox_Pages::Validate() {
    // A hidden or greyed box passes whatever it holds, so it cannot block the dialog's OK.
    if (!info_ || GetFeatureState() != kStateNormal) return true;
    return CommitOrRefuse();
}

int CEditBox_Pages::UpdateDisplay() {
    const bool before = name_ == "EDT_D036_InsertPages" && ReadIs(data_, "InsertOptions", "Before");
    // Inserts placed "Before" take no page list, so leftover text is removed from the info, the
    // setting and the window together; otherwise one of them could bring it back.
    if (before && ReadIs(data_, "IsOpenAddInsertsDialog", "True") && !GetText().empty()) {
        if (info_) info_->SetText(u"");
        data_->SetOption("InsertPages", "");
        SetText(u"");
    }
    const int result = CEditBox::UpdateDisplay();
    // Done after the base update, so it judges the text the box ends up with. An empty box still
    // allows OK for inserts placed "Before".
    EnableDialogOK(!GetText().empty() || before);
    return result;
}

// ---- the OK control -----------------------------------------------------------------------------

int CButton_AddSPPages::GetState() {
    if (!IsAvailable()) return kStateHidden;
    if (dialog_ && !IsWindowEnabled(dialog_)) return kStateGreyed;
    const bool inserts = ReadIs(data_, "IsOpenAddInsertsDialog", "True");
    const bool exceptions = ReadIs(data_, "IsOpenAddExceptionsDialog", "True");
    HWND box = nullptr;
    if (inserts)
        box = GetLayoutDialogItem(data_, dialog_, "EDT_D036_InsertPages");
    else if (exceptions)
        box = GetLayoutDialogItem(data_, dialog_, "EDT_D037_ExceptionPages");
    // Also true when neither dialog is open or the box is not found, as a null window reads as
    // empty.
    const bool empty = WindowText(box).empty();
    // Exceptions always need pages, inserts only with "After". An empty insert box with "Before"
    // therefore leaves the state to CButton.
    if (empty && ((inserts && ReadIs(data_, "InsertOptions", "After")) || exceptions))
        return kStateGreyed;
    return CButton::GetState();
}

}  // namespace Qzpf
