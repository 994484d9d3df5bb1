/*
 * Lists the papers set for the device's trays as menu items and applies the picked one to the
 * size, type and colour settings. Prepare first sets the feature names and the list of sizes found
 * in several trays, then collects one TrayPaper per distinct text, and last turns papers_ into
 * records in the same order. That order is the link back: a command ID minus the first ID is the
 * index into papers_. Custom sizes are held in thousandths of a millimetre and divided by 100 for
 * the settings.
 */
#include <algorithm>
#include <cstdio>

#include "config/options/option_services.h"
#include "config/options/paper_texts.h"
#include "config/ui/controls/menu_specific.h"
#include "framework/constraints/cst_info.h"
#include "framework/model/data_mgr.h"
#include "framework/util/settings_queries.h"
#include "platform/base/text.h"

namespace Qzpf {
namespace {

constexpr UINT kItemMask = MIIM_STATE | MIIM_ID | MIIM_TYPE;
// Constraint states: not available with the current settings, and hidden.
constexpr LONG kUnavailable = 10;
constexpr LONG kHiddenOption = 9;

bool OptionName(IDataMgr* data, const std::string& feature, const std::string& option,
                std::u16string& text) {
    return data->GetOptionDisplayName(feature, option, text) && text != u"unknown";
}

}  // namespace

void CMenuItems_PaperInDevice::Prepare() {
    if (!IsDeviceCommunicationEnabled(data_)) return;
    // The order matters: the tray queries use the feature names, and GetSizeText looks sizes up in
    // sizesOnSeveralTrays_.
    SetPaperFeatureNames();
    ListPaperSizesOnSeveralTrays(sizesOnSeveralTrays_, data_);
    CollectTrayPapers();
    BuildItems();
}

void CMenuItems_PaperInDevice::SetPaperFeatureNames() {
    sizeFeature_ = "PaperSize";
    typeFeature_ = "PaperType";
    colorFeature_ = "PaperColor";
}

// A failed query gives an empty list, so callers then treat no option as being in that state.
std::vector<std::string> CMenuItems_PaperInDevice::GetOptionsInState(const std::string& feature,
                                                                     LONG state) {
    std::vector<std::string> options;
    CCstOptionsInfo states;
    if (SUCCEEDED(data_->GetConstrainedOptions(0, 0, feature.c_str(), states)))
        for (const CstOptionState& entry : states.GetList())
            if (entry.state == state) options.push_back(entry.option);
    return options;
}

bool CMenuItems_PaperInDevice::ListContains(const std::vector<std::string>& list,
                                            const std::string& name) {
    return std::find(list.begin(), list.end(), name) != list.end();
}

// One listed part is enough. CollectTrayPapers passes the options in state 10 to drop a paper,
// BuildItems those in state 9 to grey one.
bool CMenuItems_PaperInDevice::IsUnavailableCombination(const TrayPaper& paper,
                                                        const std::vector<std::string>& sizes,
                                                        const std::vector<std::string>& types,
                                                        const std::vector<std::string>& colors) {
    return ListContains(sizes, paper.size) || ListContains(types, paper.type) ||
           ListContains(colors, paper.color);
}

std::string CMenuItems_PaperInDevice::MakeTrayKey(const char* prefix, LONG tray) {
    return prefix + std::to_string(tray);
}

bool CMenuItems_PaperInDevice::IsDefinedTrayPaper(const TrayPaper& paper) {
    return paper.size != "*Undefined" && paper.color != "*Undefined" && paper.type != "*Undefined";
}

// Reads keys such as "PaperSize_Tray2" for tray 2. A missing or empty value, or "*Undefined" in
// one of the parts, makes it return false. A custom size text is replaced by "SpecifySize" plus
// width and length, because the later comparisons work on option names.
bool CMenuItems_PaperInDevice::ReadTrayPaper(LONG tray, TrayPaper& paper) {
    paper = TrayPaper();
    auto read = [&](const char* prefix, std::string& option) {
        return SUCCEEDED(data_->GetOption(MakeTrayKey(prefix, tray), option)) && !option.empty();
    };
    if (!read("PaperSize_Tray", paper.size) || !read("PaperColor_Tray", paper.color) ||
        !read("PaperType_Tray", paper.type))
        return false;
    LONG width = 0, length = 0;
    if (ParseCustomSizeText(paper.size, width, length)) {
        paper.size = "SpecifySize";
        paper.width = width;
        paper.length = length;
    }
    std::u16string text;
    if (GetSizeText(paper, text)) paper.text = text;
    if (GetColorText(paper, text)) paper.text += u", " + text;
    if (GetTypeText(paper, text)) paper.text += u", " + text;
    return IsDefinedTrayPaper(paper);
}

bool CMenuItems_PaperInDevice::GetSizeText(const TrayPaper& paper, std::u16string& text) {
    if (paper.size == "SpecifySize") {
        std::vector<std::string> units;
        char buffer[64];
        // Integer division cuts inches to one decimal: 215900 gives 2159000 / 254000 = 8 whole
        // inches, and 2159000 / 254 = 8500, whose remainder 500 / 100 is 5, so "8.5". In
        // millimetres the same value shows as 215.
        const long width = paper.width, length = paper.length;
        if (SUCCEEDED(data_->GetFeatureAttributeValues("Units", "DefaultOption", units)) &&
            !units.empty() && units.front() == "Inches")
            std::snprintf(buffer, sizeof buffer, "%ld.%ldx%ld.%ld\"", width * 10 / 254000,
                          width * 10 / 254 % 1000 / 100, length * 10 / 254000,
                          length * 10 / 254 % 1000 / 100);
        else
            std::snprintf(buffer, sizeof buffer, "%ldx%ldmm", width / 1000, length / 1000);
        text = qz::ToUtf16(buffer);
        return true;
    }
    std::u16string full;
    if (!OptionName(data_, sizeFeature_, paper.size, full)) return false;
    text = full;
    // The cut changes text in place, so the full name is kept aside. The short name is looked up
    // between bars so that only a whole name matches: |A1| is not found in |A10|.
    CutBracketedPart(text, kStringSizeBrackets, data_);
    // A size in several trays keeps its full name.
    if (sizesOnSeveralTrays_.find(u"|" + text + u"|") != std::u16string::npos) text = full;
    return true;
}

bool CMenuItems_PaperInDevice::GetTypeText(const TrayPaper& paper, std::u16string& text) {
    // A type whose name starts with "Custom" shows the name from GetCustomName; if that is empty,
    // the ordinary display name below is used.
    if (paper.type.rfind("Custom", 0) == 0) {
        std::u16string custom;
        GetCustomName(data_, paper.type, custom);
        if (!custom.empty()) {
            text = custom;
            return true;
        }
    }
    if (!OptionName(data_, typeFeature_, paper.type, text)) return false;
    CutBracketedPart(text, kStringTypeBrackets, data_);
    return true;
}

bool CMenuItems_PaperInDevice::GetColorText(const TrayPaper& paper, std::u16string& text) {
    return OptionName(data_, colorFeature_, paper.color, text);
}

void CMenuItems_PaperInDevice::CollectTrayPapers() {
    // Cleared first, so that a failed query leaves no papers from an earlier call.
    papers_.clear();
    std::vector<std::string> trays;
    if (FAILED(data_->GetOptionNames("InputBin", trays, 0))) return;
    const std::vector<std::string> unavailableTrays = GetOptionsInState("InputBin", kUnavailable);
    const std::vector<std::string> sizes = GetOptionsInState(sizeFeature_, kUnavailable);
    const std::vector<std::string> types = GetOptionsInState(typeFeature_, kUnavailable);
    const std::vector<std::string> colors = GetOptionsInState(colorFeature_, kUnavailable);
    // Counts the available trays: the two Auto options and unavailable trays do not advance it,
    // while Bypass does without being read. For Auto, Tray1, Bypass, Tray2 the papers are read at
    // positions 1 and 3.
    LONG position = 1;
    for (const std::string& tray : trays) {
        if (tray == "Auto" || tray == "Auto_Type_Color" || ListContains(unavailableTrays, tray))
            continue;
        if (tray == "Bypass") {
            ++position;
            continue;
        }
        TrayPaper paper;
        // Trays whose papers have the same text share one item; the first one found is kept.
        if (ReadTrayPaper(GetTrayNumberForComposition(data_, position), paper) &&
            !IsUnavailableCombination(paper, sizes, types, colors) &&
            std::none_of(papers_.begin(), papers_.end(),
                         [&](const TrayPaper& kept) { return kept.text == paper.text; }))
            papers_.push_back(paper);
        ++position;
    }
}

bool CMenuItems_PaperInDevice::IsCurrentCombination(const TrayPaper& paper) {
    auto is = [&](const std::string& feature, const std::string& option) {
        std::string current;
        return SUCCEEDED(data_->GetOption(feature, current)) && current == option;
    };
    if (!is(sizeFeature_, paper.size) || !is(typeFeature_, paper.type) ||
        !is(colorFeature_, paper.color))
        return false;
    if (paper.size != "SpecifySize") return true;
    // Both sides are compared in tenths of a millimetre, cut as in ApplyTrayPaper, so a paper
    // 215900 wide matches a setting of 2159.
    LONG width = 0, length = 0;
    return SUCCEEDED(data_->GetOptionInt("CustomPageWidth", &width)) &&
           SUCCEEDED(data_->GetOptionInt("CustomPageLength", &length)) &&
           width == paper.width / 100 && length == paper.length / 100;
}

void CMenuItems_PaperInDevice::BuildItems() {
    const std::vector<std::string> sizes = GetOptionsInState(sizeFeature_, kHiddenOption);
    const std::vector<std::string> types = GetOptionsInState(typeFeature_, kHiddenOption);
    const std::vector<std::string> colors = GetOptionsInState(colorFeature_, kHiddenOption);
    // Each paper gets exactly one record, greyed instead of skipped, because OnMenuCommand uses
    // the record's position as the index into papers_.
    for (const TrayPaper& paper : papers_) {
        UINT flags = 0;
        if (IsUnavailableCombination(paper, sizes, types, colors))
            flags |= StateToMenuFlags(kStateGreyed);
        if (IsCurrentCombination(paper)) flags |= StateToMenuFlags(kStateChecked);
        AddItem(kItemMask, MFT_STRING, flags, KeepText(paper.text));
    }
}

// An owned ID counts as handled even when the paper could not be applied.
bool CMenuItems_PaperInDevice::OnMenuCommand(WORD commandId) {
    if (!OwnsCommand(commandId)) return false;
    const size_t index = static_cast<size_t>(commandId - firstCommandId_);
    if (index < papers_.size()) ApplyTrayPaper(papers_[index]);
    return true;
}

bool CMenuItems_PaperInDevice::TryChangeFeature(const std::string& feature,
                                                const std::string& option) {
    return data_->TryChangeOption(feature, option, data_->GetCstHandler());
}

bool CMenuItems_PaperInDevice::ApplyTrayPaper(const TrayPaper& paper) {
    if (paper.size == "SpecifySize") {
        // Tenths of a millimetre, set before the size that uses them.
        data_->SetOptionInt("CustomPageWidth", paper.width / 100);
        data_->SetOptionInt("CustomPageLength", paper.length / 100);
    }
    // The first refused change ends the sequence and leaves the later features untouched.
    if (!TryChangeFeature(sizeFeature_, paper.size) || !TryChangeFeature(typeFeature_, paper.type))
        return false;
    std::string color;
    if (FAILED(data_->GetOption(colorFeature_, color))) return false;
    // With an empty current colour the colour change is skipped; InputBin is switched to "Auto"
    // instead, unless it already is or cannot be read.
    if (!color.empty()) return TryChangeFeature(colorFeature_, paper.color);
    std::string bin;
    if (SUCCEEDED(data_->GetOption("InputBin", bin)) && bin != "Auto")
        return TryChangeFeature("InputBin", "Auto");
    return true;
}

}  // namespace Qzpf
