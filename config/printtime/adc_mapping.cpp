// How a retrieved device configuration becomes settings: the installable
// options of the description's "InstallableOptionList" by their rules, dual
// colour and the diffusion values, a lock of the customised driver that the
// device contradicts (which stops everything), and every tray's paper.
#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "config/printtime/adc_control.h"
#include "config/printtime/adc_mapping_seams.h"
#include "framework/constraints/cst_info.h"
#include "framework/constraints/message.h"
#include "framework/model/data_mgr.h"
#include "framework/util/customize_info.h"
#include "framework/util/customize_sources.h"
#include "framework/util/model_id.h"
#include "framework/util/number_parse.h"
#include "framework/util/settings_queries.h"
#include "platform/base/text.h"

namespace Qzpf {
namespace {

constexpr UINT kLockCaption = 4162;
constexpr UINT kLockText = 4163;
constexpr UINT kStyleExclamation = 0x30;
// The largest difference, in the units of the tray record, at which two lengths still count as
// equal.
constexpr LONG kPaperTolerance = 1000;
// The constraint state at which an option is treated as not available, both for the tray layouts
// and for the paper sizes.
constexpr LONG kHidden = 10;

// One row of a lookup table. Which side is the device's name depends on the table: kBooleans and
// kOneIsTrue go from the option to the device value, while the diffusion, paper and colour tables
// go from the device's name to the setting or option.
struct Pair {
    const char* from;
    const char* to;
};

// Two options may share one device value, as FaxModule and FaxKit2 do, and then receive the same
// answer.
constexpr Pair kBooleans[] = {
    {"HardDisk", "HardDisk"},
    {"RamDisk", "RamDisk"},
    {"DuplexOption", "DuplexModule"},
    {"SeparatorsCoversTray", "FinisherInterposer"},
    {"SideOutputTray", "OutTraySide"},
    {"BookletTray", "FinisherBooklet"},
    {"TriFoldOutputTray", "FinisherFolder"},
    {"TrimmerSquareFold", "TrimmerSquareFold"},
    {"CoilPunch", "GBCPuncher"},
    {"InnerOutputTray", "OutTrayCenter2"},
    {"MailboxTray", "OutTrayMailBox"},
    {"FaxModule", "FAXUnit"},
    {"FaxKit2", "FAXUnit"},
    {"Stacker", "OutTrayHCS"},
    {"PerfectBinder", "PerfectBinder"},
};

// An integer answer that is "True" when it equals 1.
constexpr Pair kOneIsTrue[] = {
    {"EnvelopeTraySetting", "EnvelopeTraySetting"},
    {"EnvelopeFuser", "UseEnvelopeAsPaperType"},
    {"SmallSizeFeederSetting", "SmallTraySetting"},
};

// These rows are applied on each full mapping, whether or not "InstallableOptionList" names the
// settings.
constexpr Pair kDiffusion[] = {
    {"DiffusionValueOfInitialLightK", "Config_DiffusionValue_BlackLow"},
    {"DiffusionValueOfInitialLightC", "Config_DiffusionValue_CyanLow"},
    {"DiffusionValueOfInitialLightM", "Config_DiffusionValue_MagentaLow"},
    {"DiffusionValueOfInitialNormalK", "Config_DiffusionValue_BlackMid"},
    {"DiffusionValueOfInitialNormalC", "Config_DiffusionValue_CyanMid"},
    {"DiffusionValueOfInitialNormalM", "Config_DiffusionValue_MagentaMid"},
    {"DiffusionValueOfInitialDarkK", "Config_DiffusionValue_BlackHigh"},
    {"DiffusionValueOfInitialDarkC", "Config_DiffusionValue_CyanHigh"},
    {"DiffusionValueOfInitialDarkM", "Config_DiffusionValue_MagentaHigh"},
};

// Consulted before kPaperTypes and overriding it: "coated2" gives "Coated1" here but "Coated2" in
// the general table.
constexpr Pair kBrillenPaperTypes[] = {
    {"stationery(reverse)", "PlainBackside"}, {"coated2", "Coated1"}, {"coated3", "Coated2"}};

// Names are compared exactly, with case and any "(reverse)" suffix included. One that is not
// listed is searched for among the "*PravekName:" attributes of the description.
constexpr Pair kPaperTypes[] = {
    {"fineQuality", "Bond"},
    {"fineQuality(reverse)", "BondBackside"},
    {"fineQuality(heavyWeight2)", "FineThick2"},
    {"stationery", "Plain"},
    {"stationeryS1", "PlainS1"},
    {"reverse", "PlainBackside"},
    {"stationeryS1(reverse)", "PlainBacksideS1"},
    {"recycled", "Recycled"},
    {"recycledS1", "RecycledS1"},
    {"recycled(reverse)", "RecycledBackside"},
    {"lightWeight", "Thin"},
    {"heavyWeight", "Thick1"},
    {"heavyWeight(reverse)", "Thick1Backside"},
    {"heavyWeightS1", "Thick1S1"},
    {"heavyWeightA", "Thick1A"},
    {"heavyWeightA(reverse)", "Thick1ABackside"},
    {"heavyWeightB", "Thick1B"},
    {"heavyWeightB(reverse)", "Thick1BBackside"},
    {"heavyWeightC", "Thick1C"},
    {"heavyWeightC(reverse)", "Thick1CBackside"},
    {"heavyWeightS", "Thick1S"},
    {"heavyWeightS(reverse)", "Thick1SBackside"},
    {"heavyWeight2", "Thick2"},
    {"heavyWeight2(reverse)", "Thick2Backside"},
    {"heavyWeight2S1", "Thick2S1"},
    {"heavyWeight2A", "Thick2A"},
    {"heavyWeight2A(reverse)", "Thick2ABackside"},
    {"heavyWeight2B", "Thick2B"},
    {"heavyWeight2B(reverse)", "Thick2BBackside"},
    {"heavyWeight2C", "Thick2C"},
    {"heavyWeight2C(reverse)", "Thick2CBackside"},
    {"heavyWeight2D", "Thick2D"},
    {"heavyWeight2D(reverse)", "Thick2DBackside"},
    {"heavyWeight2S", "Thick2S"},
    {"heavyWeight2S(reverse)", "Thick2SBackside"},
    {"heavyWeight3", "Thick3"},
    {"heavyWeight3(reverse)", "Thick3Backside"},
    {"heavyWeight1F", "Thick_F"},
    {"heavyWeightFA", "Thick_FA"},
    {"heavyWeightFB", "Thick_FB"},
    {"heavyWeightFC", "Thick_FC"},
    {"heavyWeightFS", "Thick_FS"},
    {"transparency", "OHP"},
    {"pre-punched", "Punched"},
    {"letterhead", "LetterHead"},
    {"stationery(letterhead)", "LetterHead"},
    {"preprinted", "PrePrinted"},
    {"labels", "Label"},
    {"labels1", "Label1"},
    {"labels2", "Label2"},
    {"labels3", "Label3"},
    {"tabHeavyWeight1", "Tab1"},
    {"tabHeavyWeight2", "Tab2"},
    {"coated", "Coated1"},
    {"coated(reverse)", "Coated1Backside"},
    {"coatedA", "Coated1A"},
    {"coatedB", "Coated1B"},
    {"coated2", "Coated2"},
    {"coated2(reverse)", "Coated2Backside"},
    {"coated3", "Coated3"},
    {"coated3(reverse)", "Coated3Backside"},
    {"coated1F", "Coated_F"},
    {"tackFilm", "TackFilm"},
    {"envelope", "Envelope"},
    {"postCard", "Hagaki"},
    {"postCard(reverse)", "HagakiBackside"},
    {"xxxxx", "Glossy"},
    {"stationery(color)", "Colored"},
    {"stationery(color reverse)", "ColoredBackside"},
    {"special", "Special"},
    {"customPaper", "Custom_PaperType01"},
    {"customPaper2", "Custom_PaperType02"},
    {"customPaper3", "Custom_PaperType03"},
    {"customPaper4", "Custom_PaperType04"},
    {"customPaper5", "Custom_PaperType05"},
    {"preprintedS1", "PlainS1_PrePrinted"},
    {"preprintedLightWeight", "Thin_PrePrinted"},
    {"preprintedHeavyWeight1", "Thick1_PrePrinted"},
    {"preprintedHeavyWeight2", "Thick2_PrePrinted"},
    {"preprintedHeavyWeight1S1", "Thick1S1_PrePrinted"},
    {"preprintedHeavyWeight2S1", "Thick2S1_PrePrinted"},
    {"other", "Other"},
};

// The option on the right also forms the setting for a custom name: "Custom01" leads to
// "Custom01_CustomName", which must then appear in kCustomNameSettings to be emptied on the next
// run.
constexpr Pair kPaperColours[] = {
    {"white", "White"},         {"blue", "Blue"},        {"yellow", "Yellow"},
    {"green", "Green"},         {"pink", "Pink"},        {"transparent", "Clear"},
    {"ivory", "Ivory"},         {"gray", "Gray"},        {"buff", "Buff"},
    {"goldenrod", "Goldenrod"}, {"red", "Red"},          {"orange", "Orange"},
    {"custom1", "Custom01"},    {"custom2", "Custom02"}, {"custom3", "Custom03"},
    {"custom4", "Custom04"},    {"custom5", "Custom05"}, {"other", "Other"},
    {"xxxxx", "Auto"},
};

// The settings ApplyTrayInformation empties before it reads the trays, so that a name from an
// earlier retrieval does not outlive the paper it described. A new custom colour or paper type
// needs its entry here too.
constexpr const char* kCustomNameSettings[] = {
    "Custom01_CustomName",           "Custom02_CustomName",
    "Custom03_CustomName",           "Custom04_CustomName",
    "Custom05_CustomName",           "Custom_PaperType01_CustomName",
    "Custom_PaperType02_CustomName", "Custom_PaperType03_CustomName",
    "Custom_PaperType04_CustomName", "Custom_PaperType05_CustomName"};

template <size_t N>
const char* Lookup(const Pair (&table)[N], std::string_view name) {
    // The first matching row wins. The result points into the constant table, so it stays valid
    // after the call; nullptr means that no row matches.
    for (const Pair& p : table)
        if (name == p.from) return p.to;
    return nullptr;
}

// The customization questions over the data manager's model.
class DataCustomizeSource final : public ICustomizeModelMgr {
  public:
    // Forwards each question unchanged to the data manager, which is borrowed and has to outlive
    // this object.
    explicit DataCustomizeSource(IDataMgr* data) : data_(data) {}
    HRESULT GetFeatureAttributeValues(const char* feature, const char* keyword,
                                      std::vector<std::string>& values) override {
        return data_->GetFeatureAttributeValues(feature, keyword, values);
    }
    HRESULT GetGlobalAttributeString(const char* keyword, std::string& text) override {
        return data_->GetGlobalAttributeString(keyword, text);
    }
    HRESULT GetOption(const char* feature, std::string& option) override {
        return data_->GetOption(feature, option);
    }

  private:
    IDataMgr* data_;
};

}  // namespace

namespace adcmap {

// "name(custom)": the name before the first "(" and the text after it up to
// the last ")"; without a ")" after the "(" the rest of the text is the
// custom name (nothing is lost and no length goes negative).
void SplitCustomName(std::string& name, std::string& custom) {
    // With "customPaper2(Blue (A))" the name becomes "customPaper2" and the custom part "Blue
    // (A)". Without a "(" both strings stay as they were, so callers pass in an empty custom text.
    const size_t open = name.find('(');
    if (open == std::string::npos) return;
    const size_t close = name.rfind(')');
    // A ")" that stands before the "(" does not count: "a)b(c" gives the name "a)b" and the custom
    // text "c".
    custom = close != std::string::npos && close > open ? name.substr(open + 1, close - open - 1)
                                                        : name.substr(open + 1);
    name.resize(open);
}

}  // namespace adcmap

using adcmap::SplitCustomName;

// Leaves `value` unchanged on failure. Callers that ignore the result, such as ApplyHolePunch,
// depend on this: they start from false, so an unanswered question counts as "not fitted".
bool CADCInfomationControl::Boolean(const char* name, bool& value) {
    WORD answer = 0;
    if (!AdcSucceeded(Source().GetValueBoolean(device_, name, answer))) return false;
    value = answer != 0;
    return true;
}

// The caller's variable goes straight to the source, so its content counts only after a true
// result.
bool CADCInfomationControl::Integer(const char* name, LONG& value) {
    return AdcSucceeded(Source().GetValueInteger(device_, name, value));
}

// Yields an empty string when the feature has no default or the lookup fails; callers have to
// allow for that.
std::string CADCInfomationControl::FirstDefault(const std::string& feature) {
    std::vector<std::string> values;
    if (FAILED(data_->GetFeatureAttributeValues(feature, "DefaultOption", values)) ||
        values.empty())
        return {};
    return values.front();
}

// Works in two phases. The rules first collect their answers in results_ without changing a
// setting; after the lock check the collected options are written, then the trays, and in full
// mode the constraints are solved last. Returning false therefore means that no setting was
// changed.
bool CADCInfomationControl::ApplyConfiguration() {
    std::vector<std::string> list;
    data_->GetOptionNames("InstallableOptionList", list, 0);
    // Without this, an option the device no longer answers for would keep the result of the
    // previous run.
    results_.clear();
    for (const std::string& option : list) ApplyRule(option);
    ApplyDualColour();
    ApplyDiffusion();
    // Has to stay ahead of the first SetOption, since nothing here undoes a setting once it is
    // written.
    if (!CheckCustomizationLock()) return false;
    // The map hands the options over in order of their names, not in list order. MinDigitPasscode
    // is not written as a setting; it can be read through Results().
    for (const auto& [feature, option] : results_)
        if (feature != "MinDigitPasscode") data_->SetOption(feature, option);
    // Comes after the options because it uses the tray layout found above. Its failure is not
    // passed on: the options already written stay, and the mapping still counts as applied.
    ApplyTrayInformation();
    // The options were set one by one and may conflict with each other, so the solver's
    // replacements are written over them at the end.
    if (mode_ == kAdcModeFull) {
        CFinalSolutionsInfo solutions;
        if (data_->SolveConstraintFor(0, 0, "AllProp", "OPEN", solutions))
            for (const CstSolution& s : solutions.GetSolutionList())
                data_->SetOption(s.feature, s.option);
    }
    return true;
}

// Turns one installable option into an entry of results_. Where the device gives no usable answer,
// most branches add no entry, which leaves the present setting alone; OffsetCatchTray, HCFTray and
// the creep sizes record a fallback instead. A name without a rule is passed over.
void CADCInfomationControl::ApplyRule(const std::string& option) {
    bool flag = false;
    LONG number = 0;
    if (const char* name = Lookup(kBooleans, option)) {
        if (Boolean(name, flag)) results_[option] = flag ? "True" : "False";
        return;
    }
    if (const char* name = Lookup(kOneIsTrue, option)) {
        // Just 1 means "True"; an answer of 2 gives "False", unlike the rules below that accept
        // any nonzero number.
        if (Integer(name, number)) results_[option] = number == 1 ? "True" : "False";
        return;
    }
    if (option == "ROMVersion") {
        ApplyRomVersion();
    } else if (option == "InstalledMemory") {
        if (!Integer("MemorySizeInMByte", number)) return;
        std::vector<std::string> options;
        data_->GetOptionNames("InstalledMemory", options, 0);
        // Picks the first memory option whose "*DdmMap:" number equals the device's size exactly.
        // There is no rounding to the nearest size, so an unlisted amount records nothing.
        for (const std::string& memory : options) {
            std::vector<std::string> map;
            if (SUCCEEDED(
                    data_->GetOptionAttributeValues("InstalledMemory", memory, "*DdmMap:", map)) &&
                !map.empty() && ParseIntAutoBase(map.front().c_str()) == number) {
                results_[option] = memory;
                return;
            }
        }
    } else if (option == "TrayComposition") {
        ApplyTrayComposition();
    } else if (option == "OffsetCatchTray") {
        // Both answers are needed: a finisher rules the catch tray out even when the device
        // reports one, and a failed read of either gives "False".
        bool catchTray = false, finisher = false;
        if (Boolean("OffsetCatch", catchTray) && Boolean("Finisher", finisher))
            results_[option] = catchTray && !finisher ? "True" : "False";
        else
            results_[option] = "False";
    } else if (option == "HCFTray") {
        static constexpr Pair kTrays[] = {{"InTrayHCF", "HCF1"},
                                          {"InTrayHCF2", "HCF2"},
                                          {"InTrayHCFA3", "HCF1A3"},
                                          {"InTrayHCFA3_2", "HCF2A3"},
                                          {"InTrayHCF3_1", "HCF1A3_31"}};
        // Set before the questions, so that failed or negative answers end in "None". The table
        // order is the priority: with both InTrayHCF and InTrayHCF2 reported, "HCF1" wins.
        results_[option] = "None";
        for (const Pair& p : kTrays)
            if (Boolean(p.from, flag) && flag) {
                results_[option] = p.to;
                break;
            }
    } else if (option == "Finisher") {
        ApplyFinisher();
    } else if (option == "HolePunchingSettings") {
        ApplyHolePunch();
    } else if (option == "MaxBookletNumber") {
        // The device's number whole: a four-digit count is not cut to three.
        if (Integer("FinisherBookletImpression", number))
            results_[option] = "MaxBookletNum_" + std::to_string(number);
    } else if (option.starts_with("PermissionMailbox")) {
        // The prefix is 17 characters long and the rest must be a number from 1 to 10. Comparing
        // it with its own decimal form turns away spellings such as "01".
        DWORD k = 0;
        if (!ParseUnsignedDecimal(option.substr(17).c_str(), &k) || k < 1 || k > 10 ||
            option.substr(17) != std::to_string(k))
            return;
        // Bin k is bit k - 1, and a set bit means "False". With the answer 4 (binary 100),
        // PermissionMailbox3 becomes "False" while bins 1 and 2 become "True".
        if (Integer("MonopolyMailboxBin", number))
            results_[option] = (static_cast<DWORD>(number) >> (k - 1)) & 1 ? "False" : "True";
    } else if (option == "PhonebookExpansion") {
        // The limit itself counts as expanded: 998 gives "False" and 999 gives "True".
        if (Integer("FAXMaxSpeedDial", number)) results_[option] = number < 999 ? "False" : "True";
    } else if (option == "CancelGlossLimitation") {
        if (Integer("PrintLimitedOffCoating1", number))
            results_[option] = number ? "True" : "False";
    } else if (option == "RegionalPaperSetting") {
        static constexpr const char* kGroups[] = {"Mm", "Inch", "Legal13", "Kai", "Legal"};
        // The device counts from 1, so 3 selects "Legal13". Numbers outside 1 to 5 are dropped
        // before they can index past the table.
        if (Integer("PaperSizeGroupSetting", number) && number >= 1 && number <= 5)
            results_[option] = kGroups[number - 1];
    } else if (option == "SwitchPaperSize") {
        if (Integer("PaperSize8KSetting", number))
            results_[option] = number == 1 ? "Taiwan" : "GCO";
    } else if (option == "SpeedModeSetting") {
        if (Integer("SpeedModeSetting", number)) results_[option] = number ? "True" : "False";
    } else if (option == "MinDigitPasscode") {
        if (Integer("MinPasswordLength", number)) results_[option] = std::to_string(number);
    } else if (option == "SelectAccountingID") {
        static constexpr const char* kPrompts[] = {"None", "UserID", "AccountID"};
        // Numbers outside 0 to 2, negative ones included, become "Both" and do not reach the
        // table.
        if (Integer("UserPromptSetting", number))
            results_[option] = number >= 0 && number <= 2 ? kPrompts[number] : "Both";
    } else if (option == "NormalPaperCreepSize") {
        ApplyCreep(option, "TrimmingShiftValueStationaryPaper");
    } else if (option == "ThickPaperCreepSize") {
        ApplyCreep(option, "TrimmingShiftValueThickPaper");
    }
}

bool CADCInfomationControl::ApplyRomVersion() {
    LONG parts[3] = {0, 0, 0};
    const char* names[3] = {"PrinterRomVersionMajor", "PrinterRomVersionMinor",
                            "PrinterRomVersionRevision"};
    for (int i = 0; i < 3; ++i) {
        const DWORD status = Source().GetValueInteger(device_, names[i], parts[i]);
        if (status != kAdcOk &&
            Source().GetValueInteger(device_, names[i], parts[i]) != kAdcWarning)
            return false;
    }
    // The three parts are packed in base 256 so that versions compare as plain numbers: 1.2.3
    // gives 66051. The 64-bit type leaves room for large parts. A total of 0 is taken as no
    // version, and no option is recorded.
    const int64_t version = (int64_t{parts[0]} * 256 + parts[1]) * 256 + parts[2];
    if (version == 0) return false;
    std::vector<std::string> options;
    data_->GetOptionNames("ROMVersion", options, 0);
    // The limits are exclusive upper bounds, and the options are expected in rising order, because
    // the first limit above the version decides. Version 1.2.3 passes over a limit of 1.2.0
    // (66048) and stops at 1.3.0 (66304).
    for (const std::string& option : options) {
        std::vector<std::string> limit;
        // An option without a limit, or with one longer than 31 characters, ends the search with
        // nothing recorded, even if a later option would fit.
        if (FAILED(data_->GetOptionAttributeValues("ROMVersion", option,
                                                   "*Pravek_ROMLimit:", limit)) ||
            limit.empty() || limit.front().size() > 31)
            return false;
        // Parts missing from the text stay 0, so "2.1" is compared as 2.1.0, which is 131328.
        int64_t numbers[3] = {0, 0, 0};
        const std::string& text = limit.front();
        size_t at = 0;
        for (int i = 0; i < 3 && at <= text.size(); ++i) {
            const size_t dot = text.find('.', at);
            numbers[i] = std::strtoll(text.substr(at, dot - at).c_str(), nullptr, 10);
            if (dot == std::string::npos) break;
            at = dot + 1;
        }
        if ((numbers[0] * 256 + numbers[1]) * 256 + numbers[2] > version) {
            results_["ROMVersion"] = option;
            return true;
        }
    }
    // A version at or above each limit belongs to the last option.
    if (!options.empty()) results_["ROMVersion"] = options.back();
    return true;
}

// Derives the tray layout from the number of trays for the "Brillen" family and from the
// individual tray flags for the others. ApplyTrayInformation later uses the result to number the
// trays.
void CADCInfomationControl::ApplyTrayComposition() {
    std::string family;
    Read("pfsst_DevicePF", family);
    if (family == "Brillen") {
        DWORD count = 0;
        if (!AdcSucceeded(Source().GetNumberOfInputTrayInfo(device_, count))) return;
        static constexpr const char* kByCount[] = {"1Tray", "2Tray", "3Tray", "4Tray"};
        // The reported count is one higher than the number in the option's name: 2 gives "1Tray"
        // and 5 gives "4Tray". Other counts fall back to the default, while a failed read above
        // records nothing.
        results_["TrayComposition"] =
            count >= 2 && count <= 5 ? kByCount[count - 2] : FirstDefault("TrayComposition");
        return;
    }
    bool ex1 = false, ex2 = false, ex2hcf = false, ex3 = false, ex3hcf = false;
    Boolean("InTrayEx1", ex1);
    Boolean("InTrayEx2", ex2);
    Boolean("InTrayEx2HCF", ex2hcf);
    Boolean("InTrayEx3", ex3);
    Boolean("InTrayEx3HCF", ex3hcf);
    CCstOptionsInfo constrained;
    data_->GetConstrainedOptions(0, 0, "TrayComposition", constrained);
    // Tells whether the constraints rule a layout out at present; an option missing from the list
    // counts as available.
    auto hidden = [&](const char* option) {
        for (const CstOptionState& s : constrained.GetList())
            if (s.option == option && s.state == kHidden) return true;
        return false;
    };
    std::string value;
    // The checks run from the largest layout down, so the highest unit reported decides whatever
    // the lower flags say. If the second extra unit is present but "3Tray" is hidden, the model
    // offers no such layout and "4Tray" is taken.
    if (ex2hcf || ex3hcf)
        value = "4TrayHC";
    else if (ex3)
        value = "4Tray";
    else if (ex2)
        value = hidden("3Tray") ? "4Tray" : "3Tray";
    else if (ex1)
        value = "2Tray";
    else
        value = FirstDefault("TrayComposition");
    // May be empty when there is no default; ApplyTrayInformation checks for that and reads the
    // current setting instead.
    results_["TrayComposition"] = value;
}

void CADCInfomationControl::ApplyFinisher() {
    LONG type = 0;
    if (!Integer("FinisherType", type)) return;
    std::vector<std::string> options;
    data_->GetOptionNames("Finisher", options, 0);
    bool folder = false, folderRead = false;
    // The folder is asked about just when the description offers "DFinisherFold". Otherwise
    // `folder` stays false, and type 5 can give no option the model lacks.
    if (std::find(options.begin(), options.end(), "DFinisherFold") != options.end())
        folderRead = Boolean("FinisherFolder", folder);
    // A type without a case below is recorded as "None", whereas a failed read of the type has
    // already returned without an entry.
    const char* value = "None";
    switch (type) {
        case 2:
            value = "BFinisher";
            break;
        case 4:
            value = "CFinisher";
            break;
        case 5:
            value = folder ? "DFinisherFold" : "DFinisher";
            break;
        case 6:
        case 8:
            value = "AFinisher";
            break;
        case 7:
            value = "SBFinisher";
            break;
        default:
            break;
    }
    results_["Finisher"] = value;
    // Written here as well as by the rule for TriFoldOutputTray, from the same device value, so
    // the setting is filled even if the option list does not name it.
    if (folderRead) results_["TriFoldOutputTray"] = folder ? "True" : "False";
}

void CADCInfomationControl::ApplyHolePunch() {
    bool two = false, three = false, four = false, twoFour = false, twoThree = false;
    Boolean("FinisherPunchHole2", two);
    Boolean("FinisherPunchHole3", three);
    Boolean("FinisherPunchHole4", four);
    Boolean("FinisherPunchHole2_4", twoFour);
    Boolean("FinisherPunchHole2_3", twoThree);
    // The combined answers come first; the single ones are joined only without them. Two and three
    // holes together give "2_3_Holes", and four holes on top change nothing, because three is
    // tested before four.
    const char* value;
    if (twoFour)
        value = "2_4_Holes";
    else if (twoThree)
        value = "2_3_Holes";
    else if (two)
        value = three ? "2_3_Holes" : four ? "2_4_Holes" : "2_Holes";
    else
        value = three && four ? "3_4Holes" : three ? "3_Holes" : four ? "4_Holes" : "None";
    results_["HolePunchingSettings"] = value;
}

// `value` is the name of the device value, not a number. The device is asked just when
// TrimmerSquareFold reads "True"; in the other cases, and when the read fails, the feature gets
// its default.
void CADCInfomationControl::ApplyCreep(const std::string& feature, const char* value) {
    std::string square;
    LONG number = 0;
    if (Read("TrimmerSquareFold", square) && square == "True" && Integer(value, number))
        results_[feature] = std::to_string(number);
    else
        results_[feature] = FirstDefault(feature);
}

void CADCInfomationControl::ApplyDualColour() {
    LONG setting = 0;
    if (Integer("PrintLimitedColorSetting", setting)) {
        // Bit 1 alone decides: 2, 3 and 6 give "On", while 1 and 4 give "Off".
        results_["DualColorPrint"] = setting & 2 ? "On" : "Off";
        return;
    }
    const std::string fallback = FirstDefault("DualColorPrint");
    if (!fallback.empty()) results_["DualColorPrint"] = fallback;
}

void CADCInfomationControl::ApplyDiffusion() {
    // The device's numbers whole: a value of 100 is not cut to "10".
    for (const Pair& p : kDiffusion) {
        // An answer of -1 is stored as "0"; other numbers keep their value and sign. A failed read
        // leaves that setting out.
        LONG value = 0;
        if (Integer(p.from, value)) results_[p.to] = std::to_string(value == -1 ? 0 : value);
    }
}

// Compares the collected answers with the customised driver's locks and stops at the first feature
// locked to a different option. Because this runs before anything is written, one contradiction
// discards the whole configuration.
bool CADCInfomationControl::CheckCustomizationLock() {
    DataCustomizeSource source(data_);
    CCustomizeInfo customize(&source, nullptr);
    for (const auto& [feature, option] : results_) {
        if (!customize.IsLocked(feature.c_str()) ||
            customize.IsLockedTo(feature.c_str(), option.c_str()))
            continue;
        std::u16string dll;
        // The texts come from the string DLL, so without one the retrieval is still stopped, but
        // no message appears.
        if (data_->GetDefaultDll("String", dll) && !dll.empty()) {
            CMessage warning(data_, dll, owner_, kStyleExclamation);
            warning.LoadCaption(kLockCaption);
            warning.AddParagraphFromId(kLockText, {});
            warning.Show();
        }
        // Destroys the entry that `feature` and `option` refer to, so the loop must be left right
        // after it. Results() is empty from here on.
        results_.clear();
        return false;
    }
    return true;
}

// Reads every tray into local maps first and writes the paper settings once all of them have been
// read. A failure part way therefore leaves the old papers in place, although the custom names
// have been emptied by then.
bool CADCInfomationControl::ApplyTrayInformation() {
    std::string family;
    Read("pfsst_DevicePF", family);
    const bool brillen = family == "Brillen";
    // Emptied as narrow text: the wide setter refuses an empty text.
    for (const char* name : kCustomNameSettings) data_->SetOption(name, "");
    // The layout found in this run takes precedence; the stored setting serves when the option
    // list had no TrayComposition or its result was empty.
    auto composition = results_.find("TrayComposition");
    std::string layout;
    if (composition != results_.end() && !composition->second.empty())
        layout = composition->second;
    else
        Read("TrayComposition", layout);
    const bool highCapacity = layout == "4TrayHC";
    DWORD count = 0;
    // The extended records are tried first because they carry the size code. A source that refuses
    // them, as the local one does, is asked for the basic count, and the same choice then holds
    // for each tray.
    bool extended = AdcSucceeded(Source().GetNumberOfInputTrayInfoEx(device_, count));
    if (!extended && !AdcSucceeded(Source().GetNumberOfInputTrayInfo(device_, count))) return false;
    std::map<std::string, std::string> trays;
    std::map<std::string, std::u16string> customNames;
    LONG nextNumber = 1;
    // The limit of 64 keeps a wrong count from the device from running the loop for long.
    for (DWORD index = 0; index < count && index < 64; ++index) {
        // For other families the fifth record is left out, but it still uses up its number: index
        // 5 becomes tray 6.
        if (!brillen && index == 4) continue;
        InputTrayRecord record;
        const DWORD status = extended ? Source().GetInputTrayInfoEx(device_, index, record)
                                      : Source().GetInputTrayInfo(device_, index, record);
        if (!AdcSucceeded(status)) return false;
        LONG number = static_cast<LONG>(index) + 1;
        // Here the position does not give the tray number. The record with id 5 is tray 5 and the
        // others are numbered in order around it: ids 1, 5, 2 become trays 1, 5, 2, and a fifth
        // record with another id becomes 6.
        if (brillen) {
            if (record.id == 5) {
                number = 5;
            } else {
                if (nextNumber == 5) ++nextNumber;
                number = nextNumber++;
            }
        }
        const std::string suffix =
            std::to_string(MapTrayNumberForComposition(highCapacity, number));
        const std::string size = PaperSizeFor(record, record.width, record.length);
        trays["PaperSize_Tray" + suffix] = size;
        // A width at least as large as the length gives "SEF", so 21000 x 29700 is "LEF". A size
        // without a matching option is also "SEF" when nearly square: 20000 x 20900 differs by
        // 900, within the tolerance.
        const LONG w = static_cast<LONG>(record.width), l = static_cast<LONG>(record.length);
        trays["PaperDirection_Tray" + suffix] =
            (size.starts_with("*Size:") && std::abs(w - l) <= kPaperTolerance) || w >= l ? "SEF"
                                                                                         : "LEF";
        trays["PaperType_Tray" + suffix] = PaperTypeFor(record.mediaType, brillen, customNames);
        trays["PaperColor_Tray" + suffix] = PaperColourFor(record.mediaColour, customNames);
        trays["PaperWidth_Tray" + suffix] = std::to_string(record.width);
        trays["PaperLength_Tray" + suffix] = std::to_string(record.length);
    }
    for (const auto& [feature, value] : trays) data_->SetOption(feature, value);
    // Two trays with the same custom paper share one name setting, and the tray read last supplies
    // its text.
    for (const auto& [feature, name] : customNames) data_->SetOptionW(feature, name);
    return true;
}

// Finds the paper size option for a tray, by the device's size code if there is one and by the
// dimensions otherwise. Without a match it returns the measurements themselves as a "*Size:" text,
// which the direction rule of ApplyTrayInformation looks for.
std::string CADCInfomationControl::PaperSizeFor(const InputTrayRecord& tray, DWORD width,
                                                DWORD length) {
    const LONG w = static_cast<LONG>(width), l = static_cast<LONG>(length);
    if (w < 1) return "*Undefined";
    // Sorting the sides makes the match independent of how the paper lies in the tray.
    const LONG shorter = std::min(w, l), longer = std::max(w, l);
    const LONG code = static_cast<LONG>(tray.mediumSize);
    std::vector<std::string> options;
    if (FAILED(data_->GetOptionNames("PaperSize", options, 0))) return "*Undefined";
    CCstOptionsInfo constrained;
    data_->GetConstrainedOptions(0, 0, "PaperSize", constrained);
    for (const std::string& option : options) {
        // A negative code matches no option, so such a tray ends up with the "*Size:" text.
        if (option == "SpecifySize" || code < 0) continue;
        bool matches = false;
        std::vector<std::string> values;
        // A positive code settles the matter alone: if no option carries it, the dimensions are
        // not tried as a second way.
        if (code >= 1) {
            matches = SUCCEEDED(data_->GetOptionAttributeValues("PaperSize", option,
                                                                "*pfvMediumSize:", values)) &&
                      !values.empty() && std::strtol(values.front().c_str(), nullptr, 10) == code;
        } else if (SUCCEEDED(data_->GetOptionAttributeValues("PaperSize", option, "PaperDimension",
                                                             values)) &&
                   values.size() >= 2) {
            const LONG d1 = std::strtol(values[0].c_str(), nullptr, 10);
            const LONG d2 = std::strtol(values[1].c_str(), nullptr, 10);
            // The option has to list its shorter side first. A tray of 21000 x 29700 does not
            // match 21590 x 27940: the short sides differ by 590, but the long ones by 1760, more
            // than the 1000 allowed.
            matches = std::abs(shorter - d1) <= kPaperTolerance &&
                      std::abs(longer - d2) <= kPaperTolerance;
        }
        if (!matches) continue;
        const auto& list = constrained.GetList();
        // An option the constraints hide is passed over and the search goes on, since a later
        // option may have the same size.
        if (std::any_of(list.begin(), list.end(), [&](const CstOptionState& s) {
                return s.option == option && s.state == kHidden;
            }))
            continue;
        return option;
    }
    return "*Size:" + std::to_string(shorter) + "," + std::to_string(longer);
}

// Tries the "Brillen" exceptions, the general table and then the description's own names, in that
// order. A custom name is handed back through customNames, and just when the general table
// supplies the option.
std::string CADCInfomationControl::PaperTypeFor(
    const std::string& mediaType, bool brillen,
    std::map<std::string, std::u16string>& customNames) {
    std::string name = mediaType, custom;
    if (name.starts_with("customPaper")) SplitCustomName(name, custom);
    if (brillen)
        if (const char* special = Lookup(kBrillenPaperTypes, name)) return special;
    // An empty name means the tray reports no type; it must not reach the search below, where an
    // empty attribute could match it.
    if (name.empty()) return "None";
    if (const char* option = Lookup(kPaperTypes, name)) {
        // "customPaper2(Cream)" returns "Custom_PaperType02" and stores "Cream" under
        // "Custom_PaperType02_CustomName". The device's bytes are converted with the description's
        // code page, as the setting takes wide text.
        if (!custom.empty())
            customNames[std::string(option) + "_CustomName"] =
                qz::FromCodePage(custom, GetDescriptionCodePage(data_->GetDeviceModelMgr()));
        return option;
    }
    std::vector<std::string> options;
    data_->GetOptionNames("PaperType", options, 0);
    // Lets a description name media that the table does not list. Only the first "*PravekName:"
    // value of an option is compared, and the first option that fits is taken.
    for (const std::string& option : options) {
        std::vector<std::string> pravek;
        if (SUCCEEDED(
                data_->GetOptionAttributeValues("PaperType", option, "*PravekName:", pravek)) &&
            !pravek.empty() && pravek.front() == name)
            return option;
    }
    return "*Undefined";
}

// Follows the same path as PaperTypeFor without the family exceptions: "custom1(Sky)" returns
// "Custom01" and stores "Sky" under "Custom01_CustomName". An empty colour has no answer of its
// own and goes through the searches like any other name.
std::string CADCInfomationControl::PaperColourFor(
    const std::string& mediaColour, std::map<std::string, std::u16string>& customNames) {
    std::string name = mediaColour, custom;
    if (name.starts_with("custom")) SplitCustomName(name, custom);
    if (const char* option = Lookup(kPaperColours, name)) {
        if (!custom.empty())
            customNames[std::string(option) + "_CustomName"] =
                qz::FromCodePage(custom, GetDescriptionCodePage(data_->GetDeviceModelMgr()));
        return option;
    }
    std::vector<std::string> options;
    data_->GetOptionNames("PaperColor", options, 0);
    for (const std::string& option : options) {
        std::vector<std::string> pravek;
        if (SUCCEEDED(
                data_->GetOptionAttributeValues("PaperColor", option, "*PravekName:", pravek)) &&
            !pravek.empty() && pravek.front() == name)
            return option;
    }
    return "*Undefined";
}

}  // namespace Qzpf
