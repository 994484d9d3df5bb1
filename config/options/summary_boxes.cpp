#include "config/options/summary_boxes.h"

#include "config/ui/controls/edit_text.h"
#include "framework/model/data_mgr.h"
#include "framework/util/display_text.h"
#include "platform/user/dialog.h"
#include "platform/user/window.h"

namespace Qzpf {

std::string SummaryMenuName(CCtrlBase& box, const char* menu, const char* button) {
    std::u16string dlls;
    UINT id = 0;
    if (box.GetDataMgr()->GetLayoutResource(button, "Resource", dlls, id)) {
        HWND window = GetDlgItem(box.GetDialog(), static_cast<int>(id));
        if (window && !IsWindowEnabled(window)) return {};
    }
    return menu;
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
    std::string option;
    return SUCCEEDED(data_->GetOption(feature, option)) && option == value;
}

void CEditBox_FinishingSummary::AppendPosition(std::u16string& line,
                                               const std::string& positionFeature) {
    if (!Holds("EnableMixSizePrint", "False")) return;
    line += u":\r\n" + RemoveMnemonics(ConvertLfToCrLf(OptionText(positionFeature)));
}

bool CEditBox_FinishingSummary::BuildStapleLine(std::u16string& line) {
    line.clear();
    std::string staple;
    if (FAILED(data_->GetOption("StapleInMenu", staple)) || staple == "Off") return false;
    line = OptionText("StapleInMenu");
    AppendPosition(line, staple == "Staple1" ? "1Staple" : "2Staple");
    return true;
}

bool CEditBox_FinishingSummary::BuildPunchLine(std::u16string& line) {
    line.clear();
    std::string punch;
    if (FAILED(data_->GetOption("PunchHoleInMenu", punch)) || punch == "None") return false;
    line = OptionText("PunchHoleInMenu");
    AppendPosition(line, "2Staple");
    return true;
}

bool CEditBox_FinishingSummary::BuildFoldLine(std::u16string& line) {
    line.clear();
    std::string fold;
    if (FAILED(data_->GetOption("FoldingType", fold)) || fold == "Off") return false;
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
    if (Holds("EnableMixSizePrint", "False"))
        line += u": " + RemoveMnemonics(OptionText("ZFoldHalfSheetOrientation"));
    return true;
}

bool CEditBox_FinishingSummary::BuildCollateLine(std::u16string& line) {
    line = OptionText("Collate");
    return true;
}

std::u16string CEditBox_FinishingSummary::BuildSummary() {
    std::u16string text;
    if (Holds("JobType", "Fax")) return text;
    using Builder = bool (CEditBox_FinishingSummary::*)(std::u16string&);
    for (Builder build :
         {&CEditBox_FinishingSummary::BuildStapleLine, &CEditBox_FinishingSummary::BuildPunchLine,
          &CEditBox_FinishingSummary::BuildFoldLine, &CEditBox_FinishingSummary::BuildZFoldLine,
          &CEditBox_FinishingSummary::BuildCollateLine}) {
        std::u16string line;
        if (!(this->*build)(line)) continue;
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

std::string CEditBox_FinishingSummary::GetMenuName() {
    return SummaryMenuName(*this, "MN_SelectFinishing", "BTN_T003_SelectFinishing");
}

}  // namespace Qzpf
