/*
 * Translates between option strings, such as "SecurePrint" or "CoilPunch", and the LONG codes that
 * callers request by numeric ID. An adapter hands its ID table to CDdmAdpt_FixedIds; GetValue then
 * usually reads an option from the DEVMODEW and maps it to a code, SetValue maps a code back and
 * writes the option, and EnumValues lists the codes on offer. The two directions are not always
 * mirror images, because several options can share a code and some setters store a default for
 * codes they do not know. Adapters also meet in the stored options: hole punching, tab paper and
 * mixed punching all depend on "PunchHoleInMenu". Some codes change meaning with the
 * page-description language, the device or the model group.
 */
#include "framework/adapters/option_code_adapters.h"

#include "framework/util/model_id.h"
#include "framework/util/number_parse.h"

namespace Qzpf {

namespace {

constexpr WORD kPrintTypeIds[] = {334, 336};
constexpr WORD kPunchHoleIds[] = {445};
constexpr WORD kTabCoatIds[] = {1360};
constexpr WORD kNupIds[] = {264};
constexpr WORD kColorTemperatureIds[] = {287};
constexpr WORD kGammaIds[] = {288};
constexpr WORD kNegativeImageIds[] = {29215};
constexpr WORD kIcmIds[] = {293};
constexpr WORD kBidiIds[] = {5199};
constexpr WORD kTonerSaveIds[] = {1320, 29199};
constexpr WORD kMixStapleIds[] = {342};
constexpr WORD kMixPunchIds[] = {343};
constexpr WORD kPageComposeIds[] = {321};
constexpr WORD kGradationIds[] = {1366};
constexpr WORD kMixOrientationIds[] = {328};
constexpr WORD kFewColorIds[] = {5153, 5126};

// The methods branch on these single IDs, while the tables above are what the constructors pass to
// the base class. An ID that appears in both places has to be changed in both. kTabCoatId also
// crosses classes: the punch adapter reads it to choose between the two coil options.
constexpr WORD kJobTypeId = 334;
constexpr WORD kFormJobId = 336;
constexpr WORD kTabCoatId = 1360;
constexpr WORD kTonerSaveOnId = 1320;
constexpr WORD kTonerSaveLevelId = 29199;
constexpr WORD kFewColorId = 5153;
constexpr WORD kFewColorFixedId = 5126;
constexpr LONG kFewColorFixedValue = 516;

// "NormalPrint" and "Form" share code 0, so the order of rows matters: writing 0 must find
// "NormalPrint" first. A form job is told apart through ID 336 instead. Code 6 has no row, so it
// is refused on writing.
constexpr OptionCode kJobTypes[] = {
    {"NormalPrint", 0},    {"SecurePrint", 1},   {"SamplePrint", 2},
    {"SaveToMailBox", 3},  {"DelayedPrint", 4},  {"Fax", 5},
    {"PrivateMailBox", 7}, {"PublicMailBox", 8}, {"Form", 0},
};

// This table serves reads only. Codes 0 and 3 each stand for two options, so a reverse lookup
// could not choose between them; SetValue uses its own switch.
constexpr OptionCode kPunchHoles[] = {
    {"None", 0}, {"2Hole", 0}, {"4Hole", 1}, {"3Hole", 2}, {"CoilPunch", 3}, {"CoilPunchTab", 3},
};

constexpr OptionCode kTemperatures[] = {{"5000K", 0}, {"6500K", 1}, {"9300K", 2}};

constexpr OptionCode kGammas[] = {
    {"Lightest", 0}, {"Light", 1}, {"Standard", 2}, {"Dark", 3}, {"Darkest", 4}, {"Off", 5},
};

// "On" carries no level of its own and reads as 2, the same as "Lighter". An option that is not
// listed, "Off" included, leaves the caller's preset level of 0 in place.
constexpr OptionCode kTonerLevels[] = {
    {"Light", 1},
    {"Lighter", 2},
    {"Lightest", 3},
    {"On", 2},
};

// The model group of "*ModelID:"; false when it cannot be read.
bool ReadModelGroup(CDeviceModelMgr* owner, WORD* group) {
    // The low four bits are dropped so that the variants of a model fall into one group: "0x07B3"
    // gives 0x07B0, and decimal "2307" (0x0903) gives 0x0900. On failure *group is not written, so
    // callers must test the result before using it.
    std::string text;
    if (owner == nullptr || owner->GetGlobalAttributeString("*ModelID:", text) != S_OK)
        return false;
    *group = static_cast<WORD>(static_cast<uint32_t>(ParseIntAutoBase(text.c_str())) & 0xFFF0);
    return true;
}

}  // namespace

// ---- job type -----------------------------------------------------------------------

CDdmAdpt_PrintType::CDdmAdpt_PrintType(CDeviceModelMgr* owner)
    : CDdmAdpt_FixedIds(owner, kPrintTypeIds, kDdmTypeChoice) {}

// The option is looked up before the ID is examined, so an option missing from kJobTypes fails for
// both IDs and leaves *value alone. With "Form" stored, ID 334 yields 0 and ID 336 yields 1.
HRESULT CDdmAdpt_PrintType::GetValue(DEVMODEW* devmode, DWORD size, WORD id, LONG* value) {
    std::string option;
    LONG code = 0;
    if (value == nullptr || FAILED(ReadOption(devmode, size, "JobType", option)) ||
        !CodeForOption(kJobTypes, option, &code))
        return E_FAIL;
    if (id == kJobTypeId) {
        *value = code;
        return S_OK;
    }
    if (id == kFormJobId) {
        *value = option == "Form" ? 1 : 0;
        return S_OK;
    }
    return E_FAIL;
}

// Both IDs write the same "JobType" option, so the later write wins. Setting ID 336 to 1 replaces
// the job type with "Form", and setting ID 334 to any listed code replaces "Form".
HRESULT CDdmAdpt_PrintType::SetValue(DEVMODEW* devmode, DWORD size, WORD id, LONG value) {
    // A refused write is reported: the caller must not take the job type as set.
    if (id == kJobTypeId) {
        const char* option = OptionForCode(kJobTypes, value);
        if (option == nullptr) return E_FAIL;
        return WriteOption(devmode, size, "JobType", option);
    }
    if (id == kFormJobId) {
        // Zero writes nothing, so a job type chosen through ID 334 survives when a caller sends
        // both IDs.
        if (value == 0) return S_OK;
        if (value == 1) return WriteOption(devmode, size, "JobType", "Form");
    }
    return E_FAIL;
}

bool CDdmAdpt_PrintType::EnumValues(WORD id, std::vector<LONG>& values) {
    if (id == kJobTypeId) {
        // The mailbox codes 7 and 8 can be read and written but are not offered here. Fax joins
        // the list only when the "JobType" options currently allow it.
        AppendValues(values, {0, 1, 2, 3, 4});
        if (IsOptionAllowed("JobType", "Fax")) values.push_back(5);
        return true;
    }
    if (id == kFormJobId) return AppendValues(values, {0, 1});
    return false;
}

// ---- punching -----------------------------------------------------------------------

CDdmAdpt_PunchHoleSetting::CDdmAdpt_PunchHoleSetting(CDeviceModelMgr* owner)
    : CDdmAdpt_FixedIds(owner, kPunchHoleIds, kDdmTypeChoice) {}

HRESULT CDdmAdpt_PunchHoleSetting::GetValue(DEVMODEW* devmode, DWORD size, WORD, LONG* value) {
    std::string option;
    LONG code = 0;
    if (value == nullptr || FAILED(ReadOption(devmode, size, "PunchHoleInMenu", option)) ||
        !CodeForOption(kPunchHoles, option, &code))
        return E_FAIL;
    *value = code;
    return S_OK;
}

HRESULT CDdmAdpt_PunchHoleSetting::SetValue(DEVMODEW* devmode, DWORD size, WORD, LONG value) {
    const char* option = nullptr;
    // Code 0 always stores "2Hole", although "None" also reads as 0, so writing back a value that
    // was read can turn "None" into "2Hole".
    switch (value) {
        case 0:
            option = "2Hole";
            break;
        case 1:
            option = "4Hole";
            break;
        case 2:
            option = "3Hole";
            break;
        case 3: {
            LONG tab = 0;
            // Code 3 does not say whether tab paper is in use, so the present state is fetched
            // through ID 1360. Without this, writing 3 over "CoilPunchTab" would drop the tab
            // paper. If that ID cannot be read, nothing is written.
            if (FAILED(ReadId(devmode, size, kTabCoatId, &tab))) return E_FAIL;
            option = tab == 1 ? "CoilPunchTab" : "CoilPunch";
            break;
        }
        default:
            return E_FAIL;
    }
    return WriteOption(devmode, size, "PunchHoleInMenu", option);
}

// Lists the codes for two, three and four holes in that order. Code 3, coil punching, is accepted
// by SetValue but not offered.
bool CDdmAdpt_PunchHoleSetting::EnumValues(WORD, std::vector<LONG>& values) {
    return AppendValues(values, {0, 2, 1});
}

CDdmAdpt_UseTabCoatPaper::CDdmAdpt_UseTabCoatPaper(CDeviceModelMgr* owner)
    : CDdmAdpt_FixedIds(owner, kTabCoatIds, kDdmTypeNumber) {}

// Tab paper has no option of its own; it is the "CoilPunchTab" case of "PunchHoleInMenu". Every
// other readable option counts as 0, even one that the punch adapter does not know.
HRESULT CDdmAdpt_UseTabCoatPaper::GetValue(DEVMODEW* devmode, DWORD size, WORD, LONG* value) {
    std::string option;
    if (value == nullptr || FAILED(ReadOption(devmode, size, "PunchHoleInMenu", option)))
        return E_FAIL;
    *value = option == "CoilPunchTab" ? 1 : 0;
    return S_OK;
}

// Any value other than 1 means off. Switching off falls back to "CoilPunch", but only if tab paper
// is on now; otherwise a stored "2Hole" or "None" would be overwritten by a coil punch nobody
// chose.
HRESULT CDdmAdpt_UseTabCoatPaper::SetValue(DEVMODEW* devmode, DWORD size, WORD id, LONG value) {
    if (value == 1) return WriteOption(devmode, size, "PunchHoleInMenu", "CoilPunchTab");
    LONG current = 0;
    if (FAILED(ReadId(devmode, size, id, &current))) return E_FAIL;
    if (current != 1) return S_OK;
    return WriteOption(devmode, size, "PunchHoleInMenu", "CoilPunch");
}

bool CDdmAdpt_UseTabCoatPaper::EnumValues(WORD, std::vector<LONG>& values) {
    return AppendValues(values, {0, 1});
}

// ---- N-up order ---------------------------------------------------------------------

CDdmAdpt_NupType::CDdmAdpt_NupType(CDeviceModelMgr* owner)
    : CDdmAdpt_FixedIds(owner, kNupIds, kDdmTypeChoice) {}

// The code combines two options: "MultipleUp" picks the family and "ImageOrder" the member. "None"
// is 0 whatever the order, "2Up" uses 3 to 6, and any other count uses 1 or 2. For example,
// "Converse_Horz" reads as 5 under "2Up" but as 2 under "4Up".
HRESULT CDdmAdpt_NupType::GetValue(DEVMODEW* devmode, DWORD size, WORD, LONG* value) {
    std::string nup, order;
    if (value == nullptr || FAILED(ReadOption(devmode, size, "MultipleUp", nup)) ||
        FAILED(ReadOption(devmode, size, "ImageOrder", order)))
        return E_FAIL;
    if (nup == "None") {
        *value = 0;
    } else if (nup == "2Up") {
        static constexpr OptionCode kTwoUp[] = {
            {"Regular_Horz", 3}, {"Regular_Vert", 4}, {"Converse_Horz", 5}};
        // 6 is preset because CodeForOption leaves the code alone when nothing matches.
        // "Converse_Vert" reaches 6 this way, and so does any order missing from the table.
        LONG code = 6;
        CodeForOption(kTwoUp, order, &code);
        *value = code;
    } else {
        *value = order == "Converse_Horz" ? 2 : 1;
    }
    return S_OK;
}

// Only "ImageOrder" is written; the page count in "MultipleUp" belongs to another setting. A code
// from the wrong family therefore reads back differently: writing 5 while "4Up" is stored saves
// "Converse_Horz", which GetValue returns as 2.
HRESULT CDdmAdpt_NupType::SetValue(DEVMODEW* devmode, DWORD size, WORD, LONG value) {
    static constexpr const char* kOrders[] = {
        "Regular_Horz", "Regular_Horz",  "Converse_Horz", "Regular_Horz",
        "Regular_Vert", "Converse_Horz", "Converse_Vert",
    };
    // The value is used as an index into the seven entries of kOrders, so this range check has to
    // come before the lookup.
    if (value < 0 || value > 6) return E_FAIL;
    return WriteOption(devmode, size, "ImageOrder", kOrders[value]);
}

bool CDdmAdpt_NupType::EnumValues(WORD, std::vector<LONG>& values) {
    return AppendValues(values, {0, 1, 2, 3, 4, 5, 6});
}

// ---- colour -------------------------------------------------------------------------

namespace {

// The PostScript variant of a colour feature or the other one; false when
// "PDLKind" cannot be read from the DEVMODE.
template <class ReadFn>
bool ColourFeature(ReadFn read, const char* ps, const char* other, const char** feature) {
    // A failed read leaves *feature as the caller set it, which is null in the callers here, so
    // they must stop before using it. Every kind other than "PS" takes the second name.
    std::string pdl;
    if (FAILED(read("PDLKind", pdl))) return false;
    *feature = pdl == "PS" ? ps : other;
    return true;
}

}  // namespace

CDdmAdpt_ColorTemperature::CDdmAdpt_ColorTemperature(CDeviceModelMgr* owner)
    : CDdmAdpt_FixedIds(owner, kColorTemperatureIds, kDdmTypeChoice) {}

// The conditions depend on their order: ColourFeature must fill in feature before read uses it,
// and the option must be read before it is looked up. The lambda fixes the DEVMODE and its size,
// so the language and the feature come from the same settings.
HRESULT CDdmAdpt_ColorTemperature::GetValue(DEVMODEW* devmode, DWORD size, WORD, LONG* value) {
    auto read = [&](const char* f, std::string& o) { return ReadOption(devmode, size, f, o); };
    const char* feature = nullptr;
    std::string option;
    LONG code = 0;
    if (value == nullptr ||
        !ColourFeature(read, "RGBColorTemperature", "ProColorTemperature", &feature) ||
        FAILED(read(feature, option)) || !CodeForOption(kTemperatures, option, &code))
        return E_FAIL;
    *value = code;
    return S_OK;
}

HRESULT CDdmAdpt_ColorTemperature::SetValue(DEVMODEW* devmode, DWORD size, WORD, LONG value) {
    auto read = [&](const char* f, std::string& o) { return ReadOption(devmode, size, f, o); };
    const char* feature = nullptr;
    // The code is checked first, so an unknown one such as 3 is refused before any option is read
    // or written. The feature is then chosen from the language at this moment; a later change of
    // "PDLKind" makes GetValue look at the other feature.
    const char* option = OptionForCode(kTemperatures, value);
    if (option == nullptr ||
        !ColourFeature(read, "RGBColorTemperature", "ProColorTemperature", &feature))
        return E_FAIL;
    return WriteOption(devmode, size, feature, option);
}

bool CDdmAdpt_ColorTemperature::EnumValues(WORD, std::vector<LONG>& values) {
    return AppendValues(values, {0, 1, 2});
}

CDdmAdpt_GammaCorrection::CDdmAdpt_GammaCorrection(CDeviceModelMgr* owner)
    : CDdmAdpt_FixedIds(owner, kGammaIds, kDdmTypeChoice) {}

// Works like the colour temperature adapter, with its own pair of features. "Off" is an ordinary
// entry with code 5, not a failure or a zero.
HRESULT CDdmAdpt_GammaCorrection::GetValue(DEVMODEW* devmode, DWORD size, WORD, LONG* value) {
    auto read = [&](const char* f, std::string& o) { return ReadOption(devmode, size, f, o); };
    const char* feature = nullptr;
    std::string option;
    LONG code = 0;
    if (value == nullptr ||
        !ColourFeature(read, "RGBGammaCorrection", "ProGammaCorrection", &feature) ||
        FAILED(read(feature, option)) || !CodeForOption(kGammas, option, &code))
        return E_FAIL;
    *value = code;
    return S_OK;
}

HRESULT CDdmAdpt_GammaCorrection::SetValue(DEVMODEW* devmode, DWORD size, WORD, LONG value) {
    auto read = [&](const char* f, std::string& o) { return ReadOption(devmode, size, f, o); };
    const char* feature = nullptr;
    const char* option = OptionForCode(kGammas, value);
    if (option == nullptr ||
        !ColourFeature(read, "RGBGammaCorrection", "ProGammaCorrection", &feature))
        return E_FAIL;
    return WriteOption(devmode, size, feature, option);
}

bool CDdmAdpt_GammaCorrection::EnumValues(WORD, std::vector<LONG>& values) {
    return AppendValues(values, {0, 1, 2, 3, 4, 5});
}

CDdmAdpt_NegativeImage::CDdmAdpt_NegativeImage(CDeviceModelMgr* owner)
    : CDdmAdpt_FixedIds(owner, kNegativeImageIds, kDdmTypeChoice) {}

// The base class adds the ID only if the current imager is one of the two monochrome names; an
// unreadable imager type adds nothing. GetValue and SetValue do not repeat this check, so the
// restriction lies in the listing alone.
void CDdmAdpt_NegativeImage::GetFunctionIds(std::vector<WORD>& ids) {
    std::string imager;
    if (CurrentOption("pfsst_ImagerType", imager) &&
        (imager == "Mono" || imager == "MonoBrillenLM1"))
        CDdmAdpt_FixedIds::GetFunctionIds(ids);
}

HRESULT CDdmAdpt_NegativeImage::GetValue(DEVMODEW* devmode, DWORD size, WORD, LONG* value) {
    std::string option;
    if (value == nullptr || FAILED(ReadOption(devmode, size, "NegativeImage", option)))
        return E_FAIL;
    *value = option == "True" ? 1 : 0;
    return S_OK;
}

// Only 1 turns the negative image on. Any other value, such as 2 or -1, is stored as "False" and
// not refused, which matches GetValue, where anything but "True" reads as 0.
HRESULT CDdmAdpt_NegativeImage::SetValue(DEVMODEW* devmode, DWORD size, WORD, LONG value) {
    return WriteOption(devmode, size, "NegativeImage", value == 1 ? "True" : "False");
}

bool CDdmAdpt_NegativeImage::EnumValues(WORD, std::vector<LONG>& values) {
    return AppendValues(values, {1, 0});
}

CDdmAdpt_ICMMode::CDdmAdpt_ICMMode(CDeviceModelMgr* owner)
    : CDdmAdpt_FixedIds(owner, kIcmIds, kDdmTypeChoice) {}

namespace {
constexpr OptionCode kAdjustmentModes[] = {
    {"CMSAdjustment", 1}, {"ICMAdjustment", 3}, {"ComplementaryColorConversion", 4}};
}

// Code 2 stands for the "General" mode, and codes 1, 3 and 4 for the adjustments within "Expert".
// For any other mode or adjustment the method returns S_OK without storing a code, so a caller
// should initialise the variable it passes.
HRESULT CDdmAdpt_ICMMode::GetValue(DEVMODEW* devmode, DWORD size, WORD, LONG* value) {
    std::string mode;
    if (value == nullptr || FAILED(ReadOption(devmode, size, "GraphicsMode", mode))) return E_FAIL;
    if (mode == "General") {
        *value = 2;
        return S_OK;
    }
    if (mode != "Expert") return S_OK;
    std::string adjustment;
    if (FAILED(ReadOption(devmode, size, "ImageAdjustmentMode", adjustment))) return E_FAIL;
    CodeForOption(kAdjustmentModes, adjustment, value);
    return S_OK;
}

// Code 2 is missing from the table on purpose of the lookup: no match leads to "General". The same
// path takes every other unlisted value, such as 0 or 5, so no value is refused.
HRESULT CDdmAdpt_ICMMode::SetValue(DEVMODEW* devmode, DWORD size, WORD, LONG value) {
    const char* adjustment = OptionForCode(kAdjustmentModes, value);
    if (adjustment == nullptr) return WriteOption(devmode, size, "GraphicsMode", "General");
    const HRESULT mode = WriteOption(devmode, size, "GraphicsMode", "Expert");
    // The adjustment is written even if the mode was refused, and FirstFailure then reports either
    // failure. Returning only the second result would hide a mode that was not stored.
    const HRESULT adjust = WriteOption(devmode, size, "ImageAdjustmentMode", adjustment);
    return FirstFailure({mode, adjust});
}

bool CDdmAdpt_ICMMode::EnumValues(WORD, std::vector<LONG>& values) {
    return AppendValues(values, {1, 2, 3, 4});
}

CDdmAdpt_ConfigEnableBidi::CDdmAdpt_ConfigEnableBidi(CDeviceModelMgr* owner)
    : CDdmAdpt_FixedIds(owner, kBidiIds, kDdmTypeChoice) {}

// The feature set decides which option holds the switch, so it is read first, and the call fails
// if it cannot be read. GetValue and SetValue must choose the same feature name for a written
// value to be read back.
HRESULT CDdmAdpt_ConfigEnableBidi::GetValue(DEVMODEW* devmode, DWORD size, WORD, LONG* value) {
    std::string set, option;
    if (value == nullptr || FAILED(ReadOption(devmode, size, "pfsst_FeatureSet", set)))
        return E_FAIL;
    const char* feature = set == "KD" ? "BiDirectionalCommunication" : "GetTrayInfomation";
    if (FAILED(ReadOption(devmode, size, feature, option))) return E_FAIL;
    *value = option == "On" ? 1 : 0;
    return S_OK;
}

HRESULT CDdmAdpt_ConfigEnableBidi::SetValue(DEVMODEW* devmode, DWORD size, WORD, LONG value) {
    if (value != 0 && value != 1) return E_FAIL;
    std::string set;
    // Unlike GetValue, a write goes ahead when the feature set is unreadable. Clearing the string
    // makes it count as not "KD".
    if (FAILED(ReadOption(devmode, size, "pfsst_FeatureSet", set))) set.clear();
    const char* feature = set == "KD" ? "BiDirectionalCommunication" : "GetTrayInfomation";
    return WriteOption(devmode, size, feature, value == 1 ? "On" : "Off");
}

bool CDdmAdpt_ConfigEnableBidi::EnumValues(WORD, std::vector<LONG>& values) {
    return AppendValues(values, {0, 1});
}

// ---- toner saving -------------------------------------------------------------------

CDdmAdpt_TonerSave::CDdmAdpt_TonerSave(CDeviceModelMgr* owner)
    : CDdmAdpt_FixedIds(owner, kTonerSaveIds, kDdmTypeChoice) {}

// One option answers two questions. ID 1320 is 1 for anything except "Off", while ID 29199 gives
// the level: "On" yields 1 and 2, and an unlisted option yields 1 and 0.
HRESULT CDdmAdpt_TonerSave::GetValue(DEVMODEW* devmode, DWORD size, WORD id, LONG* value) {
    std::string option;
    if (value == nullptr || !Lists(id) || FAILED(ReadOption(devmode, size, "TonerSave", option)))
        return E_FAIL;
    if (id == kTonerSaveOnId) {
        *value = option == "Off" ? 0 : 1;
    } else {
        LONG level = 0;
        CodeForOption(kTonerLevels, option, &level);
        *value = level;
    }
    return S_OK;
}

HRESULT CDdmAdpt_TonerSave::SetValue(DEVMODEW* devmode, DWORD size, WORD id, LONG value) {
    if (!Lists(id)) return E_FAIL;
    std::string device;
    if (FAILED(ReadOption(devmode, size, "pfsst_TonerSave", device))) device.clear();
    // A device with toner levels ("pfsst_TonerSave" "On") takes them; others on and off only.
    const bool levels = device == "On";
    if (id == kTonerSaveOnId) {
        if (value == 0) return WriteOption(devmode, size, "TonerSave", "Off");
        if (levels) return WriteOption(devmode, size, "TonerSave", "On");
        // Without levels on the device, "on" is stored as "Lighter", and only when saving is off
        // at present. If it is already on, the stored option stays, so repeating the call does not
        // replace "Lightest".
        LONG on = 0;
        if (SUCCEEDED(ReadId(devmode, size, kTonerSaveOnId, &on)) && on == 0)
            return WriteOption(devmode, size, "TonerSave", "Lighter");
        return S_OK;
    }
    // A level sent to a device without levels is accepted and ignored, so callers can send both
    // IDs to any device without getting an error.
    if (!levels) return S_OK;
    static constexpr OptionCode kSetLevels[] = {{"Light", 1}, {"Lighter", 2}, {"Lightest", 3}};
    const char* option = OptionForCode(kSetLevels, value);
    // Code 0 has no row and so becomes "Off", and so does every value outside 1 to 3. Writing a
    // level can therefore also switch toner saving off.
    return WriteOption(devmode, size, "TonerSave", option != nullptr ? option : "Off");
}

bool CDdmAdpt_TonerSave::EnumValues(WORD id, std::vector<LONG>& values) {
    if (id == kTonerSaveOnId) return AppendValues(values, {0, 1});
    if (id == kTonerSaveLevelId) return AppendValues(values, {0, 1, 2, 3});
    return false;
}

// ---- mixed-size finishing -----------------------------------------------------------

CDdmAdpt_MixStaple::CDdmAdpt_MixStaple(CDeviceModelMgr* owner)
    : CDdmAdpt_FixedIds(owner, kMixStapleIds, kDdmTypeChoice) {}

// The answer is 0 unless mixed-size printing is on and the staple option can be read; a failed
// read is not an error here. Any staple option besides "Staple1" and "Off" counts as 2, for
// example "Staple4".
HRESULT CDdmAdpt_MixStaple::GetValue(DEVMODEW* devmode, DWORD size, WORD, LONG* value) {
    if (value == nullptr) return E_FAIL;
    *value = 0;
    std::string mixed, staple;
    if (FAILED(ReadOption(devmode, size, "EnableMixSizePrint", mixed)) || mixed != "True")
        return S_OK;
    if (FAILED(ReadOption(devmode, size, "StapleInMenu", staple))) return S_OK;
    *value = staple == "Staple1" ? 1 : staple == "Off" ? 0 : 2;
    return S_OK;
}

// Writes the staple option without touching "EnableMixSizePrint". While that is not "True",
// GetValue keeps returning 0 whatever was stored here.
HRESULT CDdmAdpt_MixStaple::SetValue(DEVMODEW* devmode, DWORD size, WORD, LONG value) {
    const char* option = value == 1 ? "Staple1" : value == 2 ? "Staple2" : "Off";
    return WriteOption(devmode, size, "StapleInMenu", option);
}

bool CDdmAdpt_MixStaple::EnumValues(WORD, std::vector<LONG>& values) {
    return AppendValues(values, {0, 1, 2});
}

CDdmAdpt_MixPunch::CDdmAdpt_MixPunch(CDeviceModelMgr* owner)
    : CDdmAdpt_FixedIds(owner, kMixPunchIds, kDdmTypeChoice) {}

// In contrast to the staple adapter, a failed read is passed on to the caller and *value stays as
// it was. The punch option is needed only when mixed sizes are on, so with them off its absence
// does not matter.
HRESULT CDdmAdpt_MixPunch::GetValue(DEVMODEW* devmode, DWORD size, WORD, LONG* value) {
    if (value == nullptr) return E_FAIL;
    std::string mixed, punch;
    HRESULT hr = ReadOption(devmode, size, "EnableMixSizePrint", mixed);
    if (FAILED(hr)) return hr;
    if (mixed != "True") {
        *value = 0;
        return S_OK;
    }
    hr = ReadOption(devmode, size, "PunchHoleInMenu", punch);
    if (FAILED(hr)) return hr;
    *value = punch == "None" ? 0 : 1;
    return S_OK;
}

// Writes are accepted without effect. The option behind this value is changed through the punch
// adapters, IDs 445 and 1360.
HRESULT CDdmAdpt_MixPunch::SetValue(DEVMODEW*, DWORD, WORD, LONG) {
    return S_OK;
}

bool CDdmAdpt_MixPunch::EnumValues(WORD, std::vector<LONG>& values) {
    return AppendValues(values, {0, 1});
}

// ---- page composition ---------------------------------------------------------------

CDdmAdpt_PageComposeType::CDdmAdpt_PageComposeType(CDeviceModelMgr* owner)
    : CDdmAdpt_FixedIds(owner, kPageComposeIds, kDdmTypeChoice) {}

HRESULT CDdmAdpt_PageComposeType::GetValue(DEVMODEW* devmode, DWORD size, WORD, LONG* value) {
    std::string layout;
    if (value == nullptr || FAILED(ReadOption(devmode, size, "PageLayout", layout))) return E_FAIL;
    *value = layout == "Booklet" ? 2 : layout == "Poster" ? 1 : 0;
    return S_OK;
}

// "BookletLayout" and "PageLayout" are written together so that leaving a booklet also clears its
// switch. Values other than 1 and 2 reset both, to "Off" and "None".
HRESULT CDdmAdpt_PageComposeType::SetValue(DEVMODEW* devmode, DWORD size, WORD, LONG value) {
    const char* booklet = "Off";
    const char* layout = "None";
    if (value == 1) {
        std::string pdl;
        // The poster check runs before either write, so a refusal leaves both options as they
        // were. An unreadable language is refused just like "PS".
        if (!CurrentOption("PDLKind", pdl) || pdl == "PS") return E_FAIL;
        layout = "Poster";
    } else if (value == 2) {
        booklet = "On";
        layout = "Booklet";
    }
    const HRESULT first = WriteOption(devmode, size, "BookletLayout", booklet);
    const HRESULT second = WriteOption(devmode, size, "PageLayout", layout);
    return FirstFailure({first, second});
}

bool CDdmAdpt_PageComposeType::EnumValues(WORD, std::vector<LONG>& values) {
    AppendValues(values, {0, 2});
    std::string pdl;
    // Poster is offered only for "ZLT", which is narrower than SetValue, where any readable
    // language except "PS" is accepted. It is appended last, giving 0, 2, 1.
    if (CurrentOption("PDLKind", pdl) && pdl == "ZLT") values.push_back(1);
    return true;
}

// ---- gradation and orientation by model group ---------------------------------------

CDdmAdpt_GradationEnhance::CDdmAdpt_GradationEnhance(CDeviceModelMgr* owner)
    : CDdmAdpt_FixedIds(owner, kGradationIds, kDdmTypeChoice) {}

namespace {
// The model of ID 5137 is in a known group (an unreadable model is not).
bool KnownModelOfId(CDeviceModelMgr* owner, DEVMODEW* devmode, DWORD size) {
    // The model comes through the owner with the caller's DEVMODE, unlike ReadModelGroup, which
    // parses a global attribute. The same mask applies: 0x07B3 is tested as 0x07B0.
    LONG model = 0;
    return owner != nullptr && SUCCEEDED(owner->DdmGetValue(devmode, size, 5137, &model)) &&
           IsModelIdInKnownGroups(static_cast<WORD>(static_cast<uint32_t>(model) & 0xFFF0));
}
}  // namespace

HRESULT CDdmAdpt_GradationEnhance::GetValue(DEVMODEW* devmode, DWORD size, WORD, LONG* value) {
    std::string option;
    if (value == nullptr || FAILED(ReadOption(devmode, size, "GradationCorrection", option)))
        return E_FAIL;
    const bool known = KnownModelOfId(Owner(), devmode, size);
    const bool on = option == "On";
    *value = known ? (on ? 0 : 1) : (on ? 1 : 0);
    return S_OK;
}

// The model is looked up again on each write because it decides which code means "On". Writing 1
// stores "Off" for a known group and "On" for any other; values that are not the "On" code all
// store "Off".
HRESULT CDdmAdpt_GradationEnhance::SetValue(DEVMODEW* devmode, DWORD size, WORD, LONG value) {
    const bool known = KnownModelOfId(Owner(), devmode, size);
    const LONG onValue = known ? 0 : 1;
    return WriteOption(devmode, size, "GradationCorrection", value == onValue ? "On" : "Off");
}

bool CDdmAdpt_GradationEnhance::EnumValues(WORD, std::vector<LONG>& values) {
    return AppendValues(values, {0, 1});
}

CDdmAdpt_MixPageOrientation::CDdmAdpt_MixPageOrientation(CDeviceModelMgr* owner)
    : CDdmAdpt_FixedIds(owner, kMixOrientationIds, kDdmTypeChoice) {}

// Portrait is 1 for every model, but landscape is 0 in a known group and 2 elsewhere. An
// unreadable model ID counts as not known, so landscape then reads as 2.
HRESULT CDdmAdpt_MixPageOrientation::GetValue(DEVMODEW* devmode, DWORD size, WORD, LONG* value) {
    std::string option;
    if (value == nullptr || FAILED(ReadOption(devmode, size, "MixPageOrientation", option)))
        return E_FAIL;
    WORD group = 0;
    const bool known = ReadModelGroup(Owner(), &group) && IsModelIdInKnownGroups(group);
    *value = option != "Landscape" ? 1 : known ? 0 : 2;
    return S_OK;
}

HRESULT CDdmAdpt_MixPageOrientation::SetValue(DEVMODEW* devmode, DWORD size, WORD, LONG value) {
    WORD group = 0;
    const bool known = ReadModelGroup(Owner(), &group) && IsModelIdInKnownGroups(group);
    // Only the landscape code of this model group selects "Landscape". The other group's code
    // stores "Portrait": writing 2 on a known model does so.
    const LONG landscape = known ? 0 : 2;
    return WriteOption(devmode, size, "MixPageOrientation",
                       value == landscape ? "Landscape" : "Portrait");
}

bool CDdmAdpt_MixPageOrientation::EnumValues(WORD, std::vector<LONG>& values) {
    WORD group = 0;
    // With no model ID the right landscape code is uncertain, so the list is left as it came while
    // the call still succeeds. GetValue and SetValue fall back to 2 in that case.
    if (!ReadModelGroup(Owner(), &group)) return true;
    return AppendValues(values, {IsModelIdInKnownGroups(group) ? 0 : 2, 1});
}

// ---- few-colour printing ------------------------------------------------------------

CDdmAdpt_FewColorPrint::CDdmAdpt_FewColorPrint(CDeviceModelMgr* owner)
    : CDdmAdpt_FixedIds(owner, kFewColorIds, kDdmTypeChoice) {}

// Neither answer comes from the DEVMODE passed in. ID 5126 is a constant, and ID 5153 is 0 only
// when the current language is "PCL" or "RXPL"; an unreadable language gives 1.
HRESULT CDdmAdpt_FewColorPrint::GetValue(DEVMODEW*, DWORD, WORD id, LONG* value) {
    if (value == nullptr) return E_FAIL;
    if (id == kFewColorFixedId) {
        *value = kFewColorFixedValue;
        return S_OK;
    }
    if (id == kFewColorId) {
        std::string pdl;
        const bool pcl = CurrentOption("PDLKind", pdl) && (pdl == "PCL" || pdl == "RXPL");
        *value = pcl ? 0 : 1;
        return S_OK;
    }
    return E_FAIL;
}

// The values are derived, not stored, so a write succeeds without changing later reads.
HRESULT CDdmAdpt_FewColorPrint::SetValue(DEVMODEW*, DWORD, WORD, LONG) {
    return S_OK;
}

}  // namespace Qzpf
