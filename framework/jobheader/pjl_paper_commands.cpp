/*
 * Turns the document name and the paper settings of a job into PJL lines. Each AppendTo first
 * rules out jobs the command does not apply to, then reads its settings and maps them to the
 * device's words; a setting value that no table or branch covers adds no line. The two
 * document-name commands take a longer path through a length limit, a check of the text and, for
 * some devices, character rules. The tray tables are separate, so a new tray has to be added to
 * each command that should accept it.
 */
#include "framework/jobheader/pjl_paper_commands.h"

#include <cstdlib>
#include <vector>

#include "framework/jobheader/check_string_code.h"
#include "framework/jobheader/job_info_record.h"
#include "framework/model/device_model_mgr.h"
#include "framework/util/settings_queries.h"
#include "platform/base/text.h"

namespace Qzpf {

namespace {

// The feature whose option attributes give the document-name rules.
std::string InfoFeature(const CPjlCommand& c) {
    // Both settings must hold to select the "Ponly" feature. The choice also matters in
    // CheckedName, which compares byte length only for "PJLInfo".
    return c.IsSettingEqual("pfsst_DeviceType", "Printer") &&
                   c.IsSettingEqual("pfsst_PJLDocNameSameAsMF_Ponly", "True")
               ? "MFPJLInfo_Ponly"
               : "PJLInfo";
}

// The first "*MaxLength:" of the option, as a 16-bit number.
bool MaxLength(IDeviceModelMgr* manager, const std::string& feature, const std::string& option,
               WORD& maximum) {
    std::vector<std::string> values;
    if (!manager ||
        manager->GetOptionAttributeValues(feature, option, "*MaxLength:", values) != S_OK ||
        values.empty())
        return false;
    // Only the first value counts. Text that starts with no number gives 0, and just the low 16
    // bits are kept, so 65546 would give 10.
    maximum = static_cast<WORD>(std::strtoul(values.front().c_str(), nullptr, 10));
    return true;
}

// Bytes of the text in the description's code page; false when it cannot be measured.
bool MeasureInDescriptionPage(IDeviceModelMgr* manager, std::u16string_view text, size_t& bytes) {
    // Characters the page lacks still count (as its default character); an
    // empty text or an unknown page measures nothing.
    bytes = qz::ToCodePage(text, GetDescriptionCodePage(manager)).size();
    return bytes != 0;
}

// Shared gate of the paper commands: PostScript jobs and the job type codes 4 and 6 get none of
// them. Call it before reading settings, as the commands below do, so that a skipped job writes
// nothing.
bool SkipsPaperCommands(const CPjlCommand& c) {
    const int type = c.GetJobTypeCode();
    return c.PdlKind() == kPdlPostScript || type == 4 || type == 6;
}

// The document name of the job record (at most 260 characters).
std::u16string DocumentName(const CPjlCommand& c) {
    // Room for 260 characters and the terminator. The size is passed in bytes, 261 * 2 = 522,
    // which relies on two-byte characters. The buffer starts zeroed, and the result ends at the
    // first null. A missing record or entry gives an empty name, which CheckedName then refuses.
    std::vector<WCHAR> buffer(261, 0);
    if (!c.Record() || !c.Record()->GetStringW(kJiDocumentName, buffer.data(), 261 * 2)) return {};
    return std::u16string(buffer.data());
}

// The checked document name under `key` (empty when refused).
std::u16string CheckedName(CPjlCommand& c, WORD key, const std::string& feature, WORD maximum,
                           std::u16string name) {
    size_t bytes = 0;
    // Refuses an empty name, and one whose size in the description's code page is unknown, before
    // the limit is compared.
    if (!MeasureInDescriptionPage(c.Manager(), name, bytes)) return {};
    // The limit counts bytes in the code page, not characters: ten characters of two bytes each
    // need a maximum of 20. A name of exactly the maximum passes. Other devices and the "Ponly"
    // feature skip this comparison and depend on CheckWideValue alone.
    if (c.IsSettingEqual("pfsst_DeviceType", "Printer") && feature == "PJLInfo" && bytes > maximum)
        return {};
    // CheckWideValue gets a bare pointer, so the text needs its own terminator. The result is
    // rebuilt from c_str() to end at the first null; returning `name` itself would keep the added
    // null as a character.
    name.push_back(0);
    WORD code = 0;
    if (!c.CheckWideValue(key, name.data(), &code)) return {};
    return std::u16string(name.c_str());
}

}  // namespace

// Writes the name from one of two sources. With "RetrieveDocType" set to "Manual" it is the name
// in the options, otherwise the document name of the record. Both must pass their checks, and a
// refused name means no line rather than a shortened or substitute one. Job type codes 0, 4 and 6
// get no job name.
void CPjlCommand_JobName::AppendTo(std::string& out) {
    const int type = GetJobTypeCode();
    if (type == 0 || type == 4 || type == 6) return;
    std::u16string name;
    if (IsSettingEqual("RetrieveDocType", "Manual")) {
        if (!manager_ || manager_->GetOptionW("RetrieveDocName", name) != S_OK) return;
        // A manual name is held to the character rules of "PJLInfo" on every device, whatever
        // InfoFeature would choose, and has no length lookup here.
        CCheckStringCode rules(manager_, "PJLInfo", "JOBNAME");
        if (!rules.IsAllowedString(name, false)) return;
    } else {
        const std::string feature = InfoFeature(*this);
        WORD maximum = 0;
        if (!MaxLength(manager_, feature, "JOBNAME", maximum)) return;
        // The limit has to be set under the same key before CheckedName runs, because the check
        // inside it is made under that key.
        SetCheckLimit(kLimitJobName, maximum);
        name = CheckedName(*this, kLimitJobName, feature, maximum, DocumentName(*this));
        // The character rules of the device description apply to a record name only for this
        // feature set; elsewhere CheckedName is the last test.
        if (!name.empty() && IsSettingEqual("pfsst_FeatureSet", "QZ")) {
            CCheckStringCode rules(manager_, feature, "JOBNAME");
            if (!rules.IsAllowedString(name, false)) return;
        }
    }
    if (name.empty()) return;
    // Dialect 1 carries the name in the "ACNA" attribute, the one CPjlCommand_PjlInfo writes too,
    // and the other dialects in a JOBNAME line.
    if (dialect_ == 1)
        AppendJobAttrW(out, "ACNA", name);
    else
        AppendSetLineW(out, "JOBNAME", name, true);
}

// Writes the document name as the "ACNA" attribute. Unlike the job name, it is ruled out only for
// job type code 6.
void CPjlCommand_PjlInfo::AppendTo(std::string& out) {
    if (GetJobTypeCode() == 6) return;
    // AppendACNA has the first say: once it returns true, the document name is not considered.
    if (AppendACNA(out)) return;
    const std::string feature = InfoFeature(*this);
    WORD maximum = 0;
    if (!MaxLength(manager_, feature, "ACNA", maximum)) return;
    SetCheckLimit(kLimitPjlInfo, maximum);
    const std::u16string document = DocumentName(*this);
    // The attribute is a single line, and a line break inside the name would end it early. Such a
    // name is refused whole, before the other checks.
    if (document.find_first_of(u"\r\n") != std::u16string::npos) return;
    const std::u16string name = CheckedName(*this, kLimitPjlInfo, feature, maximum, document);
    if (name.empty()) return;
    if (IsSettingEqual("pfsst_FeatureSet", "QZ")) {
        CCheckStringCode rules(manager_, feature, "ACNA");
        if (!rules.IsAllowedString(name, false)) return;
    }
    AppendJobAttrW(out, "ACNA", name);
}

// Only for devices of type "Printer", and not when the paper type is "None".
void CPjlCommand_InputBin::AppendTo(std::string& out) {
    if (SkipsPaperCommands(*this) || !IsSettingEqual("pfsst_DeviceType", "Printer") ||
        IsSettingEqual("PaperType", "None"))
        return;
    // Variants of a tray share one word: "Tray6", "Tray6A3" and "Tray6HCF2" all give INTRAY6. A
    // bin without an entry, "Tray5" for example, writes no line and so names no tray.
    static const PjlPair kTrays[] = {
        {"Tray1", "INTRAY1"},        {"Tray2", "INTRAY2"},        {"Tray3", "INTRAY3"},
        {"Tray3HC", "INTRAY3"},      {"Tray4", "INTRAY4"},        {"Tray4HC", "INTRAY4"},
        {"Tray6", "INTRAY6"},        {"Tray6A3", "INTRAY6"},      {"Tray6HCF2", "INTRAY6"},
        {"Tray6A3HCF35", "INTRAY6"}, {"Tray6A3HCF31", "INTRAY6"}, {"Tray7", "INTRAY7"},
        {"Tray7A3", "INTRAY7"},
    };
    std::string bin;
    if (!ReadSetting("InputBin", bin)) return;
    if (const char* value = PjlLookup(kTrays, bin)) AppendJobAttr(out, "INPT", value);
}

// Finds the device's word for the bypass paper in two steps: first the few types whose word
// differs between devices, then a fixed table for the rest. "None" and an unreadable setting write
// nothing.
void CPjlCommand_BypassPaperType::AppendTo(std::string& out) {
    if (SkipsPaperCommands(*this)) return;
    std::string type;
    if (!ReadSetting("BypassPaperType", type) || type == "None") return;
    const bool brillen = IsSettingEqual("pfsst_DevicePF", "Brillen");
    // Null means that no branch below has claimed the type. For several types a global attribute
    // selects a different word: "Recycled" is RECYCLE unless the attribute says RECYCLED. For
    // "Coated2" the attribute is asked first and the family second, so COAT2 wins even on
    // "Brillen", which otherwise gets COATEDPAPER3 where other devices get COATEDPAPER2.
    const char* value = nullptr;
    if (type == "PlainBackside")
        value = IsGlobalAttributeEqual("*PJLPaperType_PlainBackside:", "NORMALREV") ? "NORMALREV"
                                                                                    : "USED";
    else if (type == "Recycled")
        value =
            IsGlobalAttributeEqual("*PJLPaperType_Recycled:", "RECYCLED") ? "RECYCLED" : "RECYCLE";
    else if (type == "Label")
        value = IsGlobalAttributeEqual("*PJLPaperType_Label:", "LABEL") ? "LABEL" : "LABELPAPER";
    else if (type == "Coated1")
        value = brillen ? "COATEDPAPER2" : "COATEDPAPER";
    else if (type == "Coated2")
        value = IsGlobalAttributeEqual("*PJLPaperType_Coated2:", "COAT2") ? "COAT2"
                : brillen                                                 ? "COATEDPAPER3"
                                                                          : "COATEDPAPER2";
    // Reached only by types without a branch above. A table entry for "Label" or "Coated1", say,
    // would have no effect, because their value is already set.
    if (!value) {
        static const PjlPair kTypes[] = {
            {"Bond", "HIGHQUALITY"},
            {"BondBackside", "HIGHQUALITYREV"},
            {"FineThick2", "FINETHICK2"},
            {"Plain", "NORMAL"},
            {"PlainS1", "NORMALS1"},
            {"PlainBacksideS1", "USEDS1"},
            {"RecycledS1", "RECYCLES1"},
            {"RecycledBackside", "RECYCLEREV"},
            {"Thin", "THIN"},
            {"Thick1", "THICK"},
            {"Thick1Backside", "THICKSIDE2"},
            {"Thick1S1", "THICKS1"},
            {"Thick1A", "THICK1A"},
            {"Thick1ABackside", "THICK1AREV"},
            {"Thick1B", "THICK1B"},
            {"Thick1BBackside", "THICK1BREV"},
            {"Thick1C", "THICK1C"},
            {"Thick1CBackside", "THICK1CREV"},
            {"Thick1S", "THICK1S"},
            {"Thick1SBackside", "THICK1SREV"},
            {"Thick2", "SUPERTHICK"},
            {"Thick2Backside", "SUPERTHICKSIDE2"},
            {"Thick2S1", "SUPERTHICKS1"},
            {"Thick2A", "THICK2A"},
            {"Thick2ABackside", "THICK2AREV"},
            {"Thick2B", "THICK2B"},
            {"Thick2BBackside", "THICK2BREV"},
            {"Thick2C", "THICK2C"},
            {"Thick2CBackside", "THICK2CREV"},
            {"Thick2D", "THICK2D"},
            {"Thick2DBackside", "THICK2DREV"},
            {"Thick2S", "THICK2S"},
            {"Thick2SBackside", "THICK2SREV"},
            {"Thick3", "THICK3"},
            {"Thick3Backside", "THICK3REV"},
            {"Thick4", "THICK4"},
            {"Thick4Backside", "THICK4REV"},
            {"Thick_F", "THICK1FINISHER"},
            {"Thick_FA", "THICK1FINISHERA"},
            {"Thick_FB", "THICK1FINISHERB"},
            {"Thick_FC", "THICK1FINISHERC"},
            {"Thick_FS", "THICK1FINISHERS"},
            {"OHP", "TRANSPARENCY"},
            {"Punched", "PREPUNCHED"},
            {"PunchedThick1", "PREPUNCHEDTHICK1"},
            {"PunchedThick2", "PREPUNCHEDTHICK2"},
            {"PunchedThick3", "PREPUNCHEDTHICK3"},
            {"PunchedThick4", "PREPUNCHEDTHICK4"},
            {"LetterHead", "LETTERHEAD"},
            {"PrePrinted", "PREPRINTED"},
            {"Label1", "LABELPAPER1"},
            {"Label2", "LABELPAPER2"},
            {"Label3", "LABELPAPER3"},
            {"Tab1", "TABTHICK1"},
            {"Tab2", "TABTHICK2"},
            {"Tab3", "TABTHICK3"},
            {"Tab4", "TABTHICK4"},
            {"Coated", "COATEDPAPER"},
            {"CoatedBackside", "COATEDPAPERREV"},
            {"Coated1Backside", "COATEDPAPERREV"},
            {"Coated1A", "COATEDPAPERA"},
            {"Coated1B", "COATEDPAPERB"},
            {"Coated2Backside", "COATEDPAPER2REV"},
            {"Coated3", "COATEDPAPER3"},
            {"Coated3Backside", "COATEDPAPER3REV"},
            {"Coated_F", "COATING1FINISHER"},
            {"TackFilm", "TACKFILM"},
            {"Envelope", "ENVELOPE"},
            {"EnvelopeBackside", "ENVELOPEREV"},
            {"Hagaki", "POSTCARD"},
            {"HagakiBackside", "POSTCARDREV"},
            {"Glossy", "EXLUSTERPAPER"},
            {"GlossyBackside", "EXLUSTERPAPERREV"},
            {"Colored", "COLOR"},
            {"ColoredBackside", "COLORREV"},
            {"Special", "SPECIAL"},
            {"Custom_PaperType01", "USER1"},
            {"Custom_PaperType02", "USER2"},
            {"Custom_PaperType03", "USER3"},
            {"Custom_PaperType04", "USER4"},
            {"Custom_PaperType05", "USER5"},
            {"Thin_PrePrinted", "PREPRINTEDTHIN"},
            {"Thick1_PrePrinted", "PREPRINTEDTHICK1"},
            {"Thick2_PrePrinted", "PREPRINTEDTHICK2"},
            {"PlainS1_PrePrinted", "PREPRINTEDS1"},
            {"Thick1S1_PrePrinted", "PREPRINTEDTHICK1S1"},
            {"Thick2S1_PrePrinted", "PREPRINTEDTHICK2S1"},
            {"Other", "OTHER"},
        };
        value = PjlLookup(kTypes, type);
    }
    // A type found neither in the branches nor in the table leaves the line out, so the job does
    // not name a paper the device may not know.
    if (value) AppendJobAttr(out, "MSIP", value);
}

// Combines the page orientation with the direction in which the device feeds paper. For LR or RL,
// Portrait gives LEF and Landscape SEF; for other directions the two are swapped. An orientation
// other than these two writes nothing.
void CPjlCommand_BypassFeedOrientation::AppendTo(std::string& out) {
    if (SkipsPaperCommands(*this)) return;
    std::string direction;
    // A device that does not state its feed direction is treated as LR, so the command still works
    // without that setting.
    if (!ReadSetting("pfsst_FeedDirection", direction)) direction = "LR";
    std::string orientation;
    if (!ReadSetting("BypassFeedOrientation", orientation)) return;
    const bool sideways = direction == "LR" || direction == "RL";
    if (orientation == "Portrait")
        AppendSetLine(out, "PAPERDIRECTION", sideways ? "LEF" : "SEF", false);
    else if (orientation == "Landscape")
        AppendSetLine(out, "PAPERDIRECTION", sideways ? "SEF" : "LEF", false);
}

void CPjlCommand_SizeSubstitution::AppendTo(std::string& out) {
    if (SkipsPaperCommands(*this)) return;
    std::string shift;
    // A tab margin shift takes precedence: SMH is written whatever the substitute tray says, the
    // same word the table gives for "BypassTray". An unreadable shift setting counts as no shift.
    if (ReadSetting("TabMarginShift", shift) && shift != "NoShift") {
        AppendJobAttr(out, "SPSE", "SMH");
        return;
    }
    static const PjlPair kSubstitutes[] = {
        {"Printer", "AUTO"},  {"Display", "OFF"},      {"BypassTray", "SMH"},
        {"Nearest", "NEAR2"}, {"EqualLarger", "BIG1"}, {"A4Letter", "SIZESUBSTITUTION"},
    };
    std::string tray;
    if (!ReadSetting("SubstituteTray", tray)) return;
    if (const char* value = PjlLookup(kSubstitutes, tray)) AppendJobAttr(out, "SPSE", value);
}

// Chooses between switching slip sheets off, and a blank or printed sheet together with the tray
// that feeds it. Every path that writes OFF returns before the tray line, which would be pointless
// without a sheet.
void CPjlCommand_SlipSheet::AppendTo(std::string& out) {
    if (SkipsPaperCommands(*this)) return;
    LONG copies = 0;
    // More than one copy switches slip sheets off, and so does a count of 0, since only exactly 1
    // passes. The test precedes the page-language choice, so OFF is written here even for a kind
    // that has no slip-sheet options below. If the count cannot be read, the command goes on as
    // for one copy.
    if (manager_ && manager_->GetOptionInt("Copies", &copies) == S_OK && copies != 1) {
        AppendSetLine(out, "SLIPSHEET", "OFF", false);
        return;
    }
    std::string kind;
    // The page language decides which options are read. Vector jobs have a switch and a separate
    // choice of sheet, while PCL XL jobs hold both in "SeparatorOptions", where "None" means off.
    // The remaining kinds write nothing.
    if (pdlKind_ == kPdlVector) {
        std::string enabled;
        if (!ReadSetting("OHPInsertEnabled", enabled)) return;
        if (enabled == "Off") {
            AppendSetLine(out, "SLIPSHEET", "OFF", false);
            return;
        }
        if (enabled != "On" || !ReadSetting("OHPInsertPrint", kind)) return;
    } else if (pdlKind_ == kPdlPclXl) {
        if (!ReadSetting("SeparatorOptions", kind)) return;
        if (kind == "None") {
            AppendSetLine(out, "SLIPSHEET", "OFF", false);
            return;
        }
    } else {
        return;
    }
    // Both sources share the words "Blank" and "Printed". Another value returns here, so no tray
    // line can appear without its SLIPSHEET line.
    if (kind == "Blank")
        AppendSetLine(out, "SLIPSHEET", "BLANK", false);
    else if (kind == "Printed")
        AppendSetLine(out, "SLIPSHEET", "COPY", false);
    else
        return;
    AppendFeederTray(out);
}

// Adds the tray that supplies the slip sheets. The words have no "IN" in front, unlike those of
// the input-bin and separator tables: "Tray1" is TRAY1 here and INTRAY1 there. If the tray is
// unreadable or not listed, only this line is missing; the SLIPSHEET line is already in `out`.
void CPjlCommand_SlipSheet::AppendFeederTray(std::string& out) {
    static const PjlPair kTrays[] = {
        {"Auto", "AUTO"},       {"Tray1", "TRAY1"},        {"Tray2", "TRAY2"},
        {"Tray3", "TRAY3"},     {"Tray3HC", "TRAY3"},      {"Tray4", "TRAY4"},
        {"Tray4HC", "TRAY4"},   {"Tray6", "TRAY6"},        {"Tray6A3", "TRAY6"},
        {"Tray6HCF2", "TRAY6"}, {"Tray6A3HCF35", "TRAY6"}, {"Tray6A3HCF31", "TRAY6"},
        {"Tray7", "TRAY7"},     {"Tray7A3", "TRAY7"},      {"Bypass", "SMH"},
    };
    std::string tray;
    if (!ReadSetting("OHPPaperTray", tray)) return;
    if (const char* value = PjlLookup(kTrays, tray))
        AppendSetLine(out, "SLIPSHEETFEEDER", value, false);
}

void CPjlCommand_SeparatorTray::AppendTo(std::string& out) {
    if (SkipsPaperCommands(*this)) return;
    // "NoSeparators" is sent as an explicit NONE, unlike an unknown tray, which leaves the line
    // out. This table also has entries for "Tray5" and "Tray8", which the input-bin table lacks.
    static const PjlPair kTrays[] = {
        {"NoSeparators", "NONE"},    {"Tray1", "INTRAY1"},     {"Tray2", "INTRAY2"},
        {"Tray3", "INTRAY3"},        {"Tray3HC", "INTRAY3"},   {"Tray4", "INTRAY4"},
        {"Tray4HC", "INTRAY4"},      {"Tray5", "INTRAY5"},     {"Tray6", "INTRAY6"},
        {"Tray6A3", "INTRAY6"},      {"Tray6HCF2", "INTRAY6"}, {"Tray6A3HCF35", "INTRAY6"},
        {"Tray6A3HCF31", "INTRAY6"}, {"Tray7", "INTRAY7"},     {"Tray7A3", "INTRAY7"},
        {"Tray8", "INTRAY8"},
    };
    std::string tray;
    if (!ReadSetting("Separators", tray)) return;
    if (const char* value = PjlLookup(kTrays, tray)) AppendJobAttr(out, "SPRT", value);
}

// Only two paper types have a word: "TabStock" gives LEFT and "Others" gives OFF. Further types
// leave the device's setting alone.
void CPjlCommand_Interposer::AppendTo(std::string& out) {
    if (SkipsPaperCommands(*this)) return;
    std::string type;
    if (!ReadSetting("InterposerPaperType", type)) return;
    if (type == "Others")
        AppendJobAttr(out, "TABD", "OFF");
    else if (type == "TabStock")
        AppendJobAttr(out, "TABD", "LEFT");
}

// Sends the paper colour as a group of PJL comment lines instead of a job attribute. Dialect 1 is
// left out along with the jobs that skip paper commands.
void CPjlCommand_PaperColor::AppendTo(std::string& out) {
    if (SkipsPaperCommands(*this) || dialect_ == 1) return;
    // The table is a filter as well as a translation: most colours map to themselves, but an
    // unlisted name is not passed on, so option text never reaches the output directly. "Custom01"
    // loses its zero and "Auto" becomes "Unspecified".
    static const PjlPair kColours[] = {
        {"White", "White"},         {"Blue", "Blue"},        {"Yellow", "Yellow"},
        {"Green", "Green"},         {"Pink", "Pink"},        {"Clear", "Clear"},
        {"Ivory", "Ivory"},         {"Gray", "Gray"},        {"Buff", "Buff"},
        {"Goldenrod", "Goldenrod"}, {"Red", "Red"},          {"Orange", "Orange"},
        {"Other", "Other"},         {"Custom01", "Custom1"}, {"Custom02", "Custom2"},
        {"Custom03", "Custom3"},    {"Custom04", "Custom4"}, {"Custom05", "Custom5"},
        {"Auto", "Unspecified"},
    };
    std::string colour;
    if (!ReadSetting("PaperColor", colour)) return;
    const char* name = PjlLookup(kColours, colour);
    if (!name) return;
    // The three lines belong together. The colour is looked up before the first one is written, so
    // an unknown colour cannot leave a begin line without its content and end.
    out += "@PJL COMMENT VRQbegin" + terminator_;
    out +=
        std::string("@PJL COMMENT OID_ATT_DEFAULT_MEDIUM_COLOUR \"") + name + "\";" + terminator_;
    out += "@PJL COMMENT VRQend" + terminator_;
}

}  // namespace Qzpf
