/*
 * Builds the paper and finishing summaries from the current settings and writes them into their
 * edit boxes. Each refresh reads the options again and makes the whole text anew. The line
 * builders return whether their setting yields a line and hand its text back through a parameter;
 * BuildSummary joins the lines with CR LF in a fixed order. A fax job cuts both short: the paper
 * summary keeps its size line at most and the finishing summary is empty. The menu each box offers
 * depends on whether the matching button is enabled.
 */
#include "config/options/summary_boxes.h"

#include "config/finishing/mixed_size_paper.h"
#include "config/options/paper_texts.h"
#include "config/ui/controls/edit_text.h"
#include "framework/model/data_mgr.h"
#include "framework/util/display_text.h"
#include "platform/user/dialog.h"
#include "platform/user/window.h"

namespace Qzpf {

// The name is withheld only when the button's window is found and disabled. If the layout has no
// such resource, or the dialog no such window, the menu is still offered.
std::string SummaryMenuName(CCtrlBase& box, const char* menu, const char* button) {
    std::u16string dlls;
    UINT id = 0;
    if (box.GetDataMgr()->GetLayoutResource(button, "Resource", dlls, id)) {
        HWND window = GetDlgItem(box.GetDialog(), static_cast<int>(id));
        if (window && !IsWindowEnabled(window)) return {};
    }
    return menu;
}

namespace {

// Default strings of the paper summary's labels.
constexpr UINT kMixedSizeLabel = 3038;
constexpr UINT kSourceLabel = 3039;
constexpr UINT kFrontCoverLabel = 3040;
constexpr UINT kBackCoverLabel = 3041;
constexpr UINT kSeparatorsLabel = 3042;
constexpr UINT kTransparencyLabel = 3043;
// Not a label like the ids above: this text stands after the colon, in place of a tray name, when
// the transparency tray is "Auto".
constexpr UINT kTransparencyFromAuto = 3044;

// Clearing first keeps a value from an earlier read out of the result. Several callers ignore the
// return value and go on with whatever option then holds.
bool Read(IDataMgr* data, const char* feature, std::string& option) {
    option.clear();
    return SUCCEEDED(data->GetOption(feature, option));
}

// A setting that can't be read holds no value at all, so tests for "True" and for "False" both
// fail.
bool SettingHolds(IDataMgr* data, const char* feature, const char* value) {
    std::string option;
    return SUCCEEDED(data->GetOption(feature, option)) && option == value;
}

// Anything else counts as a fixed tray, including the empty name left by a failed read.
bool IsAutomaticTray(const std::string& tray) {
    return tray == "Auto" || tray == "Auto_Type_Color";
}

}  // namespace

// ---- paper ------------------------------------------------------------------------------------

CEditBox_PaperSummary::CEditBox_PaperSummary(CSystemUIInfo* owner, IDataMgr* data, HWND dialog,
                                             std::string name)
    : CEditBox_Summary(owner, data, dialog, std::move(name)) {
    if (data) inputBin_ = CreateDspInfo(data, "InputBin", nullptr);
}

CEditBox_PaperSummary::~CEditBox_PaperSummary() = default;

// The text variant for this control is chosen first and the mnemonic marks are removed from the
// result. A missing string gives an empty label, and the callers still add their colon.
std::u16string CEditBox_PaperSummary::Label(UINT id) {
    std::u16string text;
    if (!data_->LoadDefaultString(id, text)) return {};
    return RemoveMnemonics(SelectTextVariant(text, GetName()));
}

// Unlike Label, this leaves mnemonic marks in the text.
std::u16string CEditBox_PaperSummary::Shown(const std::string& feature, const std::string& option) {
    std::u16string text;
    if (!data_->GetOptionDisplayName(feature, option, text)) return {};
    return SelectTextVariant(text, GetName());
}

std::u16string CEditBox_PaperSummary::Bracketed(const std::string& tray) {
    std::u16string contents, left, right;
    // Returning here keeps an empty pair of brackets off the line when a tray has no contents
    // text.
    if (!GetTrayContentsText(tray, contents, data_)) return {};
    data_->GetFeatureDisplayName("Parentheses_Left", left);
    data_->GetFeatureDisplayName("Parentheses_Right", right);
    return left + contents + right;
}

// Gives the tray and its paper type, for example "Bypass, Plain". The type feature is a parameter
// because callers take it from different settings.
std::u16string CEditBox_PaperSummary::BypassText(const std::u16string& tray,
                                                 const char* typeFeature) {
    std::string type;
    Read(data_, typeFeature, type);
    std::u16string text = tray + u", " + Shown(typeFeature, type);
    // Takes the raw option value, not the displayed name, to decide on the tab number.
    AppendTabNumber(type, text, data_);
    return text;
}

// Serves paper size, colour and type. Size needs only a readable option, while colour and type
// also depend on the tray and the device.
bool CEditBox_PaperSummary::BuildFeatureLine(const std::string& feature, std::u16string& line) {
    line.clear();
    std::string bin, device, option;
    Read(data_, "InputBin", bin);
    // A device type that can't be read counts as not being a printer.
    const bool printer = Read(data_, "pfsst_DeviceType", device) && device == "Printer";
    if (feature == "PaperColor" && !IsAutomaticTray(bin)) return false;
    // With an automatic tray the type is shown on any device. With a fixed tray it is shown only
    // on a printer, and not for "Bypass", whose type already stands in the source line.
    if (feature == "PaperType" &&
        ((!IsAutomaticTray(bin) && !printer) || (bin == "Bypass" && printer)))
        return false;
    if (FAILED(data_->GetOption(feature, option))) return false;
    std::u16string name;
    data_->GetFeatureDisplayName(feature, name);
    line = RemoveMnemonics(SelectTextVariant(name, GetName())) + u": " + Shown(feature, option);
    if (feature == "PaperType") AppendTabNumber(option, line, data_);
    return true;
}

bool CEditBox_PaperSummary::BuildMixedSizeLine(std::u16string& line) {
    line.clear();
    if (!SettingHolds(data_, "EnableMixSizePrint", "True")) return false;
    line = Label(kMixedSizeLabel) + u": ";
    std::string paper, partner;
    // Without a partner paper the line is still shown, with nothing after its colon.
    if (Read(data_, "PaperSize", paper) && GetMixedSizePartnerPaper(paper, partner))
        line += Shown("PaperSize", partner);
    return true;
}

bool CEditBox_PaperSummary::BuildSourceLine(std::u16string& line) {
    line.clear();
    std::string tray;
    Read(data_, "InputBin", tray);
    // No source line for an automatic tray; BuildFeatureLine shows the paper colour in just that
    // case.
    if (IsAutomaticTray(tray)) return false;
    std::u16string name;
    data_->GetOptionDisplayName("InputBin", tray, name);
    if (tray == "Bypass") {
        // The bypass line starts with the tray's own name and has no source label. Its paper type
        // comes from PaperType when PDLKind is "PS" and from BypassPaperType otherwise.
        line = BypassText(name,
                          SettingHolds(data_, "PDLKind", "PS") ? "PaperType" : "BypassPaperType");
        return true;
    }
    line = Label(kSourceLabel) + u": " + name + Bracketed(tray);
    return true;
}

// Shared by front cover, back cover and separators, which differ in the switch, the tray feature
// and the label. The line is left out when the switch is "Off" or can't be read; any other value
// shows it.
bool CEditBox_PaperSummary::BuildCoverLine(const char* switchFeature, const char* trayFeature,
                                           UINT labelId, std::u16string& line) {
    line.clear();
    std::string on, tray;
    if (!Read(data_, switchFeature, on) || on == "Off") return false;
    line = Label(labelId) + u": ";
    Read(data_, trayFeature, tray);
    const std::u16string name = Shown(trayFeature, tray);
    if (tray == "Bypass") {
        line += BypassText(name, "BypassPaperType");
    } else if (tray == "Interposer") {
        line += name;
        // Only tab stock is named for the interposer; with other paper types the tray name stands
        // alone.
        if (SettingHolds(data_, "InterposerPaperType", "TabStock"))
            line += u", " + Shown("InterposerPaperType", "TabStock");
    } else {
        line += name + Bracketed(tray);
    }
    return true;
}

bool CEditBox_PaperSummary::BuildTransparencyLine(std::u16string& line) {
    line.clear();
    // An unreadable setting counts as empty, which is not "None".
    std::string separators, tray;
    Read(data_, "SeparatorOptions", separators);
    if (separators == "None") return false;
    line = Label(kTransparencyLabel) + u": ";
    Read(data_, "OHPPaperTray", tray);
    const std::u16string name = Shown("OHPPaperTray", tray);
    // The automatic tray shows a fixed text instead of its option name and has no contents in
    // brackets.
    if (tray == "Auto") {
        std::u16string automatic;
        data_->LoadDefaultString(kTransparencyFromAuto, automatic);
        line += automatic;
    } else if (tray == "Bypass") {
        line += BypassText(
            name, SettingHolds(data_, "PDLKind", "PS") ? "OHPPaperType" : "BypassPaperType");
    } else {
        line += name + Bracketed(tray);
    }
    return true;
}

std::u16string CEditBox_PaperSummary::BuildSummary() {
    std::u16string text, line;
    if (BuildFeatureLine("PaperSize", line)) text = line;
    // Checked after the size line, so a fax summary still names the paper size.
    if (SettingHolds(data_, "JobType", "Fax")) return text;
    // Each builder runs before add is entered, as its result is the argument. The lambda holds
    // line by reference and so sees the text just built; when the builder returned false, nothing
    // is appended.
    auto add = [&](bool built) {
        if (built) text += u"\r\n" + line;
    };
    add(BuildMixedSizeLine(line));
    add(BuildFeatureLine("PaperColor", line));
    add(BuildFeatureLine("PaperType", line));
    add(BuildSourceLine(line));
    add(BuildCoverLine("AddFrontCover", "FrontCoverTray", kFrontCoverLabel, line));
    add(BuildCoverLine("AddBackCover", "BackCoverTray", kBackCoverLabel, line));
    add(BuildCoverLine("InsertSeparators", "SeparatorTray", kSeparatorsLabel, line));
    add(BuildTransparencyLine(line));
    return text;
}

// The text is rebuilt on every call, whatever GetUpdateFlags returns, since its result isn't used
// here.
int CEditBox_PaperSummary::UpdateDisplay() {
    ListPaperSizesOnSeveralTrays(severalTrays_, data_);
    GetUpdateFlags();
    const std::u16string text = BuildSummary();
    if (window_) SetWindowTextW(window_, text.c_str());
    UpdateState();
    return 0;
}

std::string CEditBox_PaperSummary::GetMenuName() {
    // Other controls of this class show the same summary but offer no menu.
    if (GetName() != "EDT_T003_PaperSummary") return {};
    return SummaryMenuName(*this, "MN_SelectPaper", "BTN_T003_SelectPaper");
}

// ---- finishing --------------------------------------------------------------------------------

std::u16string CEditBox_FinishingSummary::OptionText(const std::string& feature) {
    std::string option;
    std::u16string text;
    if (FAILED(data_->GetOption(feature, option)) ||
        !data_->GetOptionDisplayName(feature, option, text))
        return {};
    return SelectTextVariant(text, GetName());
}

std::u16string CEditBox_FinishingSummary::FeatureText(const std::string& feature) {
    std::u16string text;
    if (!data_->GetFeatureDisplayName(feature, text)) return {};
    return SelectTextVariant(text, GetName());
}

bool CEditBox_FinishingSummary::Holds(const std::string& feature, const char* value) {
    return SettingHolds(data_, feature.c_str(), value);
}

// Adds the position only when mixed sizes are known to be off; if that setting is on or can't be
// read, the line stays as it is.
void CEditBox_FinishingSummary::AppendPosition(std::u16string& line,
                                               const std::string& positionFeature) {
    if (!Holds("EnableMixSizePrint", "False")) return;
    // The position goes on a line of its own after the colon. Line feeds are turned into CR LF
    // because an edit control breaks lines only there.
    line += u":\r\n" + RemoveMnemonics(ConvertLfToCrLf(OptionText(positionFeature)));
}

bool CEditBox_FinishingSummary::BuildStapleLine(std::u16string& line) {
    line.clear();
    std::string staple;
    if (FAILED(data_->GetOption("StapleInMenu", staple)) || staple == "Off") return false;
    line = OptionText("StapleInMenu");
    // The option value picks the feature that holds the position: "Staple1" reads "1Staple", and
    // any other value except "Off" reads "2Staple".
    AppendPosition(line, staple == "Staple1" ? "1Staple" : "2Staple");
    return true;
}

bool CEditBox_FinishingSummary::BuildPunchLine(std::u16string& line) {
    line.clear();
    std::string punch;
    if (FAILED(data_->GetOption("PunchHoleInMenu", punch)) || punch == "None") return false;
    line = OptionText("PunchHoleInMenu");
    // The punch position is read from the same feature as that of two staples.
    AppendPosition(line, "2Staple");
    return true;
}

bool CEditBox_FinishingSummary::BuildFoldLine(std::u16string& line) {
    line.clear();
    std::string fold;
    if (FAILED(data_->GetOption("FoldingType", fold)) || fold == "Off") return false;
    // Pairs a fold option with the feature whose display name titles it. Inside and outside
    // variants share a title, since the option text after the colon tells them apart.
    struct Title {
        const char* fold;
        const char* feature;
    };
    static constexpr Title kTitles[] = {
        {"BiFoldSingleInside", "BiFoldSingleTitle"},
        {"BiFoldSingleOutside", "BiFoldSingleTitle"},
        {"BiFoldMutiple", "BiFoldMultipleTitle"},
        {"BiFoldAndStapleMultiple", "BiFoldMultipleTitle"},
        {"CTriFoldSingleInside", "CTriFoldSingleTitle"},
        {"CTriFoldSingleOutside", "CTriFoldSingleTitle"},
        {"ZTriFoldSingleInside", "ZTriFoldSingleTitle"},
        {"ZTriFoldSingleOutside", "ZTriFoldSingleTitle"},
    };
    // A fold that isn't in the table uses its own value as the feature name.
    // "CTriFoldSingleInside" is in it, so its line is the name of "CTriFoldSingleTitle", a colon
    // and the option's text.
    std::string title = fold;
    for (const Title& t : kTitles)
        if (fold == t.fold) title = t.feature;
    line = FeatureText(title) + u": " + RemoveMnemonics(OptionText("FoldingType"));
    return true;
}

bool CEditBox_FinishingSummary::BuildZFoldLine(std::u16string& line) {
    line.clear();
    std::string zfold;
    if (FAILED(data_->GetOption("ZFoldHalfSheet", zfold)) || zfold == "Off") return false;
    line = RemoveMnemonics(FeatureText("ZFoldHalfSheet"));
    // As with staples, the direction is added only when mixed sizes are known to be off.
    if (Holds("EnableMixSizePrint", "False"))
        line += u": " + RemoveMnemonics(OptionText("ZFoldHalfSheetOrientation"));
    return true;
}

// Returns true for any setting, so this line closes each summary that isn't for a fax.
bool CEditBox_FinishingSummary::BuildCollateLine(std::u16string& line) {
    line = OptionText("Collate");
    return true;
}

std::u16string CEditBox_FinishingSummary::BuildSummary() {
    std::u16string text;
    if (Holds("JobType", "Fax")) return text;
    using Builder = bool (CEditBox_FinishingSummary::*)(std::u16string&);
    // The order of the builders here is the order of the lines in the box.
    for (Builder build :
         {&CEditBox_FinishingSummary::BuildStapleLine, &CEditBox_FinishingSummary::BuildPunchLine,
          &CEditBox_FinishingSummary::BuildFoldLine, &CEditBox_FinishingSummary::BuildZFoldLine,
          &CEditBox_FinishingSummary::BuildCollateLine}) {
        std::u16string line;
        if (!(this->*build)(line)) continue;
        // The break goes in front of each line but the first, so skipped builders leave no blank
        // lines.
        if (!text.empty()) text += u"\r\n";
        text += line;
    }
    return text;
}

int CEditBox_FinishingSummary::UpdateDisplay() {
    GetUpdateFlags();
    const std::u16string text = BuildSummary();
    if (window_) SetWindowTextW(window_, text.c_str());
    UpdateState();
    return 0;
}

// Unlike the paper summary, this doesn't look at the control's name, so each box of this class
// offers the menu.
std::string CEditBox_FinishingSummary::GetMenuName() {
    return SummaryMenuName(*this, "MN_SelectFinishing", "BTN_T003_SelectFinishing");
}

}  // namespace Qzpf
