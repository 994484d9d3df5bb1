/*
 * Chooses an output tray from the current print settings and proposes it when it differs from the
 * one already set. The option texts are first turned into numeric codes in a
 * FinisherConfiguration, then rules are tried in a fixed order: mailbox jobs, the output method,
 * and last the installed finisher's own rules. The first rule that decides ends the search. Some
 * inputs (job type, side tray, paper and global attributes) are not in the configuration and are
 * read from the manager during the choice, so the result depends on more than the codes.
 */
#include "framework/constraints/cst_output_bin.h"

#include <algorithm>
#include <array>
#include <string_view>
#include <utility>

#include "framework/model/device_model_mgr.h"
#include "framework/util/settings_queries.h"

namespace Qzpf {
namespace {

constexpr std::pair<std::string_view, BYTE> kFinishers[] = {
    {"None", 0},          {"Light", 1},      {"BFinisher", 2},
    {"CFinisher", 3},     {"DFinisher", 4},  {"CFinisherBooklet", 5},
    {"DFinisherFold", 6}, {"SBFinisher", 7}, {"AFinisher", 10},
};
// Given to a finisher that is unreadable or not in the table. No case of the switch in
// ChooseOutputBin matches it, so its tray stays "CenterTray" unless the job type or output method
// decides first.
constexpr BYTE kOtherFinisher = 15;

constexpr std::pair<std::string_view, BYTE> kOutputMethods[] = {
    {"None", 0},       {"LargeStack", 1}, {"FaceUp", 2},    {"MailBin1", 3},
    {"MailBin2", 4},   {"MailBin3", 5},   {"MailBin4", 6},  {"MailBin5", 7},
    {"MailBin6", 8},   {"MailBin7", 9},   {"MailBin8", 10}, {"MailBin9", 11},
    {"MailBin10", 12}, {"FaceDown", 13},  {"Top", 14},      {"HCStack", 18},
};

// Indexed by output method minus 3, so the order must follow codes 3 to 12 of kOutputMethods.
constexpr const char* kMainBins[] = {"MainBin1", "MainBin2", "MainBin3", "MainBin4", "MainBin5",
                                     "MainBin6", "MainBin7", "MainBin8", "MainBin9", "MainBin10"};

// Linear search by exact, case-sensitive text; `otherwise` is the code of a text the table lacks.
template <size_t N>
BYTE Code(const std::pair<std::string_view, BYTE> (&table)[N], const std::string& text,
          BYTE otherwise) {
    for (const auto& [name, code] : table)
        if (name == text) return code;
    return otherwise;
}

constexpr const char* kAFinisherMacro = "@CM_PaperSize_All_CanOutput_OutputBin_AFinisher";

}  // namespace

// Clears the text on failure because callers reuse one string for several settings, and a manager
// may leave the previous text in it.
bool CCstHandler_OutputBin::Read(const char* feature, std::string& option) {
    IDeviceModelMgr* manager = GetDeviceModelMgr();
    if (manager == nullptr || manager->GetOption(feature, option) != S_OK) {
        option.clear();
        return false;
    }
    return true;
}

bool CCstHandler_OutputBin::Is(const char* feature, const char* option) {
    std::string text;
    return Read(feature, text) && text == option;
}

void CCstHandler_OutputBin::FillFinisherConfiguration(FinisherConfiguration& config) {
    IDeviceModelMgr* manager = GetDeviceModelMgr();
    std::string text;
    config = FinisherConfiguration{};
    config.finisher =
        Read("Finisher", text) ? Code(kFinishers, text, kOtherFinisher) : kOtherFinisher;
    // Compared with the off value, so an unreadable stacker counts as present (1). OffsetStacking
    // below works the same way, while the settings compared with "True" fall to 0.
    config.stacker = Is("Stacker", "False") ? 0 : 1;
    config.outputMethod = Read("OutputMethod", text) ? Code(kOutputMethods, text, 0) : 0;
    config.offsetCatchTray = Is("OffsetCatchTray", "True") ? 1 : 0;
    config.offsetStacking = Is("OffsetStacking", "None") ? 0 : 1;
    config.stapleKind = static_cast<BYTE>(manager ? GetStapleKind(manager) : 0);
    if (!Read("PageLayout", text))
        config.pageLayout = 2;  // matches neither "None" nor "Poster"
    else
        config.pageLayout = text == "None" ? 0 : (text == "Poster" ? 1 : 2);
    config.bookletFoldAndStaple = Is("BookletFinishing", "FoldAndStaple") ? 1 : 0;
    config.punchKind = static_cast<BYTE>(manager ? GetPunchKind(manager) : 0);
    config.foldingKind = static_cast<BYTE>(manager ? GetFoldingKind(manager) : 0);
    config.innerOutputTray = Is("InnerOutputTray", "True") ? 1 : 0;
    // A cover or separator tray counts only while its own switch is "On"; a tray left at
    // "Interposer" with the switch off changes nothing.
    config.interposer =
        (Is("AddFrontCover", "On") && Is("FrontCoverTray", "Interposer")) ||
                (Is("AddBackCover", "On") && Is("BackCoverTray", "Interposer")) ||
                (Is("InsertSeparators", "On") && Is("SeparatorTray", "Interposer")) ||
                Is("Separators", "Tray8") || Is("SP_CNST_6868", "True")
            ? 1
            : 0;
    config.coilPunch = Is("PunchHoleInMenu", "CoilPunch") || Is("PunchHoleInMenu", "CoilPunchTab");
    config.perfectBinding = Is("EnablePerfectBinding", "True") ? 1 : 0;
}

// Picks the setting that holds the paper to be output, then looks that paper up in the list the
// macro returns. Whatever prevents the lookup leads to "FinisherTray"; only a paper known to be
// outside the list gives "SideTray".
std::string CCstHandler_OutputBin::ChooseAFinisherTray() {
    if (Is("SideOutputTray", "False")) return "FinisherTray";
    const char* paperFeature = nullptr;
    std::string pdl;
    std::string text;
    if (Read("PDLKind", pdl)) {
        if (pdl == "PCL" || pdl == "RXPL") {
            if (Read("FitToNewPage", text))
                paperFeature = text == "On" ? "OutputPaperSize" : "PaperSize";
        } else if (pdl == "ZLT") {
            if (Read("OutputPaperSize", text))
                paperFeature = text == "SameAsPaperSize" ? "PaperSize" : "OutputPaperSize";
        }
    }
    CstOptionSet options;
    std::string paper;
    // The null test must come first, as the two calls after it use the feature name.
    if (paperFeature == nullptr || !EvaluateMacro(kAFinisherMacro, paperFeature, options) ||
        !Read(paperFeature, paper))
        return "FinisherTray";
    return std::find(options.begin(), options.end(), paper) != options.end() ? "FinisherTray"
                                                                             : "SideTray";
}

std::string CCstHandler_OutputBin::ChooseOutputBin(const FinisherConfiguration& c) {
    std::string tray = "CenterTray";
    const BYTE f = c.finisher;
    if (Is("JobType", "SaveToMailBox")) {
        if (f == 2 || f == 3 || f == 5 || f == 7) return "CenterTrayALT";
        if (f == 10) return "FinisherTray";
        return tray;
    }
    const BYTE method = c.outputMethod;
    if (method == 1) return "FinisherTray";
    if (method == 2) return "SideTray";
    // "MailBin10" has code 12, so index 9 gives "MainBin10".
    if (method >= 3 && method <= 12) return kMainBins[method - 3];
    if (method == 18) return "HCSTray";
    if (method == 13) return f == 0 && c.innerOutputTray ? "CenterTrayUpper" : tray;
    if (method == 14) return f != 0 ? "TopTray" : tray;
    // The codes of kOutputMethods other than 0 have all returned by now; this catches a
    // configuration filled with some other code.
    if (method != 0) return tray;

    // Staple kind 11 is kept out of `stapling` because finishers C and D send it to "BookletTray"
    // instead of "FinisherTray".
    const bool stapling = c.stapleKind != 0 && c.stapleKind != 11;
    const bool punching = c.punchKind != 0;
    const bool booklet = c.pageLayout == 2 && c.bookletFoldAndStaple;
    const bool biFold = c.foldingKind == 4 || c.foldingKind == 5;
    const bool offset = c.offsetStacking != 0;
    switch (f) {
        case 0:
            if (c.stacker) return c.perfectBinding ? "PerfectBindingTray" : "HCSTopTray";
            return c.innerOutputTray ? "CenterTrayLower" : tray;
        // Shares the rule of finisher 1 and differs only in the tray used when neither stapling
        // nor offset applies.
        case 2:
            tray = "CenterTrayALT";
            [[fallthrough]];
        case 1:
            return stapling || (offset && !c.offsetCatchTray) ? "FinisherTray" : tray;
        case 3:
        case 5:
            tray =
                IsGlobalAttributeTrue(GetDeviceModelMgr(), "*CapSupport_CFIN_DEFAULTOUTBIN_CENTER:")
                    ? "CenterTrayALT"
                    : "TopTray";
            // Punching replaces the default tray, even one moved to the center by the attribute;
            // stapling and booklets below still override it.
            if (punching) tray = offset ? "FinisherTray" : "TopTray";
            if (stapling) return "FinisherTray";
            if (c.stapleKind == 11) return "BookletTray";
            if (c.stapleKind == 0 && (booklet || biFold)) return "BookletTray";
            return tray;
        case 4:
        case 6:
            if (c.perfectBinding) return "PerfectBindingTray";
            // "HCSTopTray" needs the stacker and no interposer, no folding of kind 1 and no
            // punching other than coil punching. It is only the fallback: stapling, booklets,
            // folds and offset each take the sheets elsewhere.
            tray = c.stacker && (!punching || c.coilPunch) && c.foldingKind != 1 && !c.interposer
                       ? "HCSTopTray"
                       : "TopTray";
            if (stapling) return "FinisherTray";
            if (c.stapleKind == 11) return "BookletTray";
            if (booklet || biFold) return "BookletTray";
            if (c.foldingKind == 2 || c.foldingKind == 3) return "FoldTray";
            return offset ? "FinisherTray" : tray;
        case 7: {
            if (punching || c.stapleKind != 0 || booklet || biFold) return "FinisherTray";
            if (!offset) return "CenterTrayALT";
            std::string type;
            IDeviceModelMgr* manager = GetDeviceModelMgr();
            const bool forOffset =
                manager != nullptr &&
                manager->GetGlobalAttributeString("*SBFinisherType:", type) == S_OK &&
                type == "USEFOROFFSET";
            // The catch tray takes over the offset only when the finisher is not itself marked for
            // offsetting.
            return forOffset || !c.offsetCatchTray ? "FinisherTray" : "CenterTrayALT";
        }
        case 10:
            return ChooseAFinisherTray();
        default:
            return tray;
    }
}

bool CCstHandler_OutputBin::ResolveConstraints(DWORD, DWORD, const char*, const char*,
                                               CFinalSolutionsInfo& solutions) {
    FinisherConfiguration config;
    FillFinisherConfiguration(config);
    // A printer whose tray cannot be read has no tray to change.
    std::string current;
    if (!Read("OutputBin", current)) return true;
    // The choice is made only once the current tray is known, since it is proposed only as a
    // change to that tray.
    const std::string tray = ChooseOutputBin(config);
    if (tray != current) solutions.SetSolution("OutputBin", tray);
    return true;
}

}  // namespace Qzpf
