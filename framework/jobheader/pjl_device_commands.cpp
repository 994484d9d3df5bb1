/*
 * Turns print settings into PJL job attributes for customer names, device switches, fax and colour
 * options, and perfect-bound books. Each AppendTo checks gates such as job type, page language or
 * platform, then reads its setting and appends to out. The small commands keep no state of their
 * own and share the helpers in the unnamed namespace. The book command works in two stages:
 * PrepareSizes loads sizes, kinds, cut and binding position into fields, then the size, cover and
 * adjustment groups write from them. A group method called before that would work on empty strings
 * and zeros.
 */
#include "framework/jobheader/pjl_device_commands.h"

#include <algorithm>
#include <cstdlib>
#include <vector>

#include "framework/constraints/cst_handler.h"
#include "framework/jobheader/check_string_code.h"
#include "framework/model/device_model_mgr.h"
#include "framework/util/settings_queries.h"
#include "platform/base/text.h"

namespace Qzpf {

namespace {

bool FaxOrForm(const CPjlCommand& c) {
    const int type = c.GetJobTypeCode();
    return type == 4 || type == 6;
}

// Customer names go to devices outside the Brillen platform with the switch on.
bool CustomerGates(const CPjlCommand& c, std::u16string& twbm) {
    // TWBMName must be readable and non-empty for all three customer commands, so it acts as a
    // second switch beside pfsst_ZW8813. A true result also means that Manager() is not null.
    if (c.GetJobTypeCode() == 6 || c.IsSettingEqual("pfsst_DevicePF", "Brillen") ||
        !c.IsSettingEqual("pfsst_ZW8813", "On"))
        return false;
    return c.Manager() && c.Manager()->GetOptionW("TWBMName", twbm) == S_OK && !twbm.empty();
}

// Writes name under code, cut to the feature's *MaxLength: value. The limit counts bytes in the
// system ANSI code page, so the name is converted to measure it; a name that fits goes out in its
// wide form. Without a limit nothing is written.
void AppendLimitedName(const CPjlCommand& c, std::string& out, const std::string& feature,
                       const char* code, const std::u16string& name) {
    std::vector<std::string> values;
    if (!c.Manager() ||
        c.Manager()->GetFeatureAttributeValues(feature, "*MaxLength:", values) != S_OK ||
        values.empty())
        return;
    const unsigned limit = static_cast<WORD>(std::strtoul(values.front().c_str(), nullptr, 10));
    std::string ansi = qz::ToCodePage(name, GetACP());
    if (ansi.size() > limit) {
        // The cut is made in place through data(), which leaves ansi.size() at the old length.
        // Passing c_str() makes the text end at the new terminator.
        TruncateMbcsString(static_cast<int>(limit), ansi.data());
        c.AppendJobAttr(out, code, ansi.c_str());
    } else {
        c.AppendJobAttrW(out, code, name);
    }
}

// Peeling prevention and size mismatch: PCL, ZLT and RXPL jobs of the Brillen platform.
void DeviceSwitch(const CPjlCommand& c, std::string& out, const char* feature, const char* code) {
    if (c.PdlKind() == kPdlPostScript || FaxOrForm(c)) return;
    std::string family;
    // A platform that cannot be read passes this gate; only a readable value other than Brillen
    // closes it.
    if (c.ReadSetting("pfsst_DevicePF", family) && family != "Brillen") return;
    std::string value;
    if (!c.ReadSetting(feature, value)) return;
    if (value == "On")
        c.AppendJobAttr(out, code, "ON");
    else if (value == "Off")
        c.AppendJobAttr(out, code, "OFF");
}

// The colour switches of PostScript (and ZLT, RXPL) jobs; the setting's value, or false.
bool ColourSwitch(const CPjlCommand& c, const char* feature, std::string& value) {
    // PostScript jobs pass only with pfsst_PostScript set to CSRDecomp; other kinds go straight to
    // the next test.
    if (c.PdlKind() == kPdlPostScript && !c.IsSettingEqual("pfsst_PostScript", "CSRDecomp"))
        return false;
    if (c.PdlKind() == kPdlPclXl || FaxOrForm(c)) return false;
    return c.ReadSetting(feature, value);
}

}  // namespace

void CPjlCommand_TWBMSwitch::AppendTo(std::string& out) {
    std::u16string twbm;
    if (CustomerGates(*this, twbm)) AppendJobAttr(out, "MSCF", "ON");
}

// Needs both names: an empty TWBMName suppresses this attribute too, although its text is not used
// here. The gate must come first, as it checks for a manager.
void CPjlCommand_PLORName::AppendTo(std::string& out) {
    std::u16string twbm, plor;
    if (!CustomerGates(*this, twbm)) return;
    if (manager_->GetOptionW("PLORName", plor) != S_OK || plor.empty()) return;
    AppendLimitedName(*this, out, "PLORName", "SFNA", plor);
}

void CPjlCommand_TWBMName::AppendTo(std::string& out) {
    std::u16string twbm;
    if (CustomerGates(*this, twbm)) AppendLimitedName(*this, out, "TWBMName", "SSNA", twbm);
}

void CPjlCommand_PeelingPrevention::AppendTo(std::string& out) {
    DeviceSwitch(*this, out, "PrintingPeelingPreventionMode", "UNPP");
}

void CPjlCommand_PaperSizeMismatch::AppendTo(std::string& out) {
    DeviceSwitch(*this, out, "PaperSizeMismatch", "PSMD");
}

void CPjlCommand_FeedOrientation::AppendTo(std::string& out) {
    if (pdlKind_ == kPdlPostScript || pdlKind_ == kPdlVector || FaxOrForm(*this)) return;
    std::string value;
    if (!ReadSetting("SpecifyFeedOrientation", value)) return;
    if (value == "On")
        AppendJobAttr(out, "FDRT", "ON");
    else if (value == "Off")
        AppendJobAttr(out, "FDRT", "OFF");
}

// Any readable value other than On counts as OFF, so Maybe gives FAECM=OFF; an unreadable one
// writes nothing.
void CPjlCommand_FaxECM::AppendTo(std::string& out) {
    if (GetJobTypeCode() != 4) return;
    std::string value;
    if (ReadSetting("ECMG3FAX", value)) AppendJobAttr(out, "FAECM", value == "On" ? "ON" : "OFF");
}

void CPjlCommand_RGBGamma::AppendTo(std::string& out) {
    std::string value;
    if (!ColourSwitch(*this, "RGBGammaCorrection", value)) return;
    static const PjlPair kGamma[] = {
        {"Lightest", "10"}, {"Light", "14"}, {"Standard", "18"}, {"Dark", "22"}, {"Darkest", "26"}};
    const char* gamma = PjlLookup(kGamma, value);
    // A value outside the table still writes the attribute, with the same 22 that Dark gives.
    AppendJobAttr(out, "RGBG", gamma ? gamma : "22");
}

void CPjlCommand_Brightness::AppendTo(std::string& out) {
    std::string value;
    if (!ColourSwitch(*this, "Brightness", value)) return;
    // The text must match a whole number from -5 to 5 exactly, so 6, +3 and 03 append nothing. The
    // levels differ, so at most one line is written.
    for (const char* level : {"-5", "-4", "-3", "-2", "-1", "0", "1", "2", "3", "4", "5"})
        if (value == level) AppendJobAttr(out, "PSBR", value);
}

void CPjlCommand_InvalidateColorProfile::AppendTo(std::string& out) {
    std::string value;
    if (!ColourSwitch(*this, "InvalidateColorProfile", value)) return;
    if (value == "Off")
        AppendJobAttr(out, "CPRO", "OFF");
    else if (value == "On")
        AppendJobAttr(out, "CPRO", "ON");
}

// ---- perfect binding ---------------------------------------------------------------------------

CPjlCommand_PerfectBinding::~CPjlCommand_PerfectBinding() = default;

bool CPjlCommand_PerfectBinding::ReadInt(const char* feature, LONG& value) const {
    return manager_ && manager_->GetOptionInt(feature, &value) == S_OK;
}

void CPjlCommand_PerfectBinding::Number(std::string& out, const char* code, LONG value) const {
    AppendJobAttr(out, code, std::to_string(value));
}

void CPjlCommand_PerfectBinding::AppendTo(std::string& out) {
    if (FaxOrForm(*this) || IsSettingEqual("pfsst_DevicePF", "Brillen") ||
        !On("EnablePerfectBinding"))
        return;
    // This must succeed before the first append: the groups read the fields it fills, and stopping
    // here leaves out untouched instead of holding half a book.
    if (!PrepareSizes()) return;
    AppendSizeGroup(out);
    AppendCoverGroup(out);
    AppendAdjustGroup(out);
}

// Tells a standard size from a custom one by looking for the chosen option in the set the
// constraint macro returns. With a set of A4 and A3, A4 gives FORMALSIZE and Trim gives CUSTOM.
// kind is preset before the reads, so use it only when this returns true.
bool CPjlCommand_PerfectBinding::GetSizeKind(const std::string& feature, const char* macro,
                                             std::string& kind) const {
    kind = "FORMALSIZE";
    std::string option;
    if (!ReadSetting(feature, option)) return false;
    CstOptionSet fixed;
    if (!EvaluateConstraintMacro(manager_, macro, "", fixed)) return false;
    if (std::find(fixed.begin(), fixed.end(), option) == fixed.end()) kind = "CUSTOM";
    return true;
}

// Stops at the first failure, so one missing setting, such as CutMethod, suppresses the whole
// book. The cut method and binding position only have to be readable here; the methods that use
// them deal with unlisted values.
bool CPjlCommand_PerfectBinding::PrepareSizes() {
    return GetSizeKind("FinishingSize", "@CM_PaperSize_Fixed_PerfectBinding_FinishingPaper",
                       trimKind_) &&
           GetSizeKind("BodyPaperSize", "@CM_PaperSize_Fixed_PerfectBinding_BodyPaper",
                       bodyKind_) &&
           GetSizeKind("CoverPaperSize", "@CM_PaperSize_Fixed_PerfectBinding_CoverPaper",
                       coverKind_) &&
           GetPaperDimensionMm(manager_, "FinishingSize", trimSize_) &&
           GetPaperDimensionMm(manager_, "BodyPaperSize", bodySize_) &&
           GetPaperDimensionMm(manager_, "CoverPaperSize", coverSize_) &&
           ReadSetting("CutMethod", cutMethod_) && ReadSetting("BindingPosition", bindingPosition_);
}

void CPjlCommand_PerfectBinding::AppendSizeGroup(std::string& out) {
    AppendBindEdge(out);
    AppendTrimCut(out);
    AppendBodySize(out);
    AppendTrimSize(out);
}

// An unlisted binding position still writes PBRE, with an empty value, instead of dropping the
// line.
void CPjlCommand_PerfectBinding::AppendBindEdge(std::string& out) {
    static const PjlPair kEdges[] = {
        {"LeftBind", "LEFT"}, {"TopBind", "TOP"}, {"RightBind", "RIGHT"}};
    const char* edge = PjlLookup(kEdges, bindingPosition_);
    AppendJobAttr(out, "PBRE", edge ? edge : "");
}

void CPjlCommand_PerfectBinding::AppendTrimCut(std::string& out) {
    // Auto lets the sizes decide: body 210 by 297 with trim 200 by 287 gives FULLBLEED, and equal
    // sizes give OFF. If they cannot be classified, PBTC is left out, whereas an unlisted fixed
    // method writes it empty.
    if (cutMethod_ == "Auto") {
        std::string cut;
        if (ClassifyPrintableArea(bodySize_, trimSize_, cut)) AppendJobAttr(out, "PBTC", cut);
        return;
    }
    static const PjlPair kCuts[] = {{"CutMinForeEdge", "FACE"}, {"CutMinThreeEdges", "FULLBLEED"}};
    const char* cut = PjlLookup(kCuts, cutMethod_);
    AppendJobAttr(out, "PBTC", cut ? cut : "");
}

void CPjlCommand_PerfectBinding::AppendBodySize(std::string& out) {
    AppendJobAttr(out, "PBBP", bodyKind_);
    Number(out, "PBBW", bodySize_[0]);
    Number(out, "PBBH", bodySize_[1]);
}

void CPjlCommand_PerfectBinding::AppendTrimSize(std::string& out) {
    AppendJobAttr(out, "PBTP", trimKind_);
    Number(out, "PBTW", trimSize_[0]);
    Number(out, "PBTH", trimSize_[1]);
}

void CPjlCommand_PerfectBinding::AppendCoverGroup(std::string& out) {
    AppendCoverPrinting(out);
    AppendCoverSize(out);
    AppendCoverPaperType(out);
    AppendCoverPaperColor(out);
    AppendCoverTray(out);
}

void CPjlCommand_PerfectBinding::AppendCoverPrinting(std::string& out) {
    static const PjlPair kSides[] = {
        {"None", "OFF"}, {"FrontOnly", "OUTSIDE"}, {"BackOnly", "INSIDE"}, {"Both", "BOTH"}};
    std::string value;
    if (!ReadSetting("CoverPaperPrintingOptions", value)) return;
    if (const char* v = PjlLookup(kSides, value)) AppendJobAttr(out, "PBCI", v);
}

// Index 0 goes to the H code and index 1 to the W code, the reverse of body and trim. A cover of
// 440 by 310 arrives with 310 first and gives PBCH=310, PBCW=440, so matching the other two
// methods would swap the values.
void CPjlCommand_PerfectBinding::AppendCoverSize(std::string& out) {
    AppendJobAttr(out, "PBCP", coverKind_);
    Number(out, "PBCH", coverSize_[0]);
    Number(out, "PBCW", coverSize_[1]);
}

// Several names can share one code: Coated and Coated1 both become COATEDPAPER. A name without a
// row writes no PBCQ, so a new paper type needs an entry here to be sent.
void CPjlCommand_PerfectBinding::AppendCoverPaperType(std::string& out) {
    static const PjlPair kTypes[] = {
        {"None", "OFF"},
        {"Bond", "HIGHQUALITY"},
        {"BondBackside", "HIGHQUALITYREV"},
        {"FineThick2", "FINETHICK2"},
        {"Plain", "NORMAL"},
        {"PlainS1", "NORMALS1"},
        {"PlainBackside", "USED"},
        {"PlainBacksideS1", "USEDS1"},
        {"Recycled", "RECYCLE"},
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
        {"Label", "LABELPAPER"},
        {"Label1", "LABELPAPER1"},
        {"Label2", "LABELPAPER2"},
        {"Label3", "LABELPAPER3"},
        {"Tab1", "TABTHICK1"},
        {"Tab2", "TABTHICK2"},
        {"Tab3", "TABTHICK3"},
        {"Tab4", "TABTHICK4"},
        {"Coated", "COATEDPAPER"},
        {"CoatedBackside", "COATEDPAPERREV"},
        {"Coated1", "COATEDPAPER"},
        {"Coated1Backside", "COATEDPAPERREV"},
        {"Coated1A", "COATEDPAPERA"},
        {"Coated1B", "COATEDPAPERB"},
        {"Coated2", "COATEDPAPER2"},
        {"Coated2Backside", "COATEDPAPER2REV"},
        {"Coated3", "COATEDPAPER3"},
        {"Coated3Backside", "COATEDPAPER3REV"},
        {"Coated_F", "COATING1FINISHER"},
        {"TackFilm", "TACKFILM"},
        {"Envelope", "ENVELOPE"},
        {"Hagaki", "POSTCARD"},
        {"HagakiBackside", "POSTCARDREV"},
        {"Glossy", "EXLUSTERPAPER"},
        {"GlossyBackside", "EXLUSTERPAPERREV"},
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
    std::string value;
    if (!ReadSetting("CoverPaperType", value)) return;
    if (const char* v = PjlLookup(kTypes, value)) AppendJobAttr(out, "PBCQ", v);
}

void CPjlCommand_PerfectBinding::AppendCoverPaperColor(std::string& out) {
    static const PjlPair kColours[] = {
        {"White", "WHITE"},         {"Blue", "BLUE"},        {"Yellow", "YELLOW"},
        {"Green", "GREEN"},         {"Pink", "PINK"},        {"Clear", "CLEAR"},
        {"Ivory", "IVORY"},         {"Gray", "GRAY"},        {"Buff", "BUFF"},
        {"Goldenrod", "GOLDENROD"}, {"Red", "RED"},          {"Orange", "ORANGE"},
        {"Custom01", "CUSTOM1"},    {"Custom02", "CUSTOM2"}, {"Custom03", "CUSTOM3"},
        {"Custom04", "CUSTOM4"},    {"Custom05", "CUSTOM5"}, {"Other", "OTHER"},
        {"Auto", "UNSPECIFIED"},
    };
    std::string value;
    if (!ReadSetting("CoverPaperColor", value)) return;
    if (const char* v = PjlLookup(kColours, value)) AppendJobAttr(out, "PBCC", v);
}

// Variants of a tray share its code, as Tray3 and Tray3HC both give INTRAY3. A tray outside the
// table, such as Tray9, writes PBCT with an empty value.
void CPjlCommand_PerfectBinding::AppendCoverTray(std::string& out) {
    static const PjlPair kTrays[] = {
        {"Auto", "AUTO"},
        {"Tray1", "INTRAY1"},
        {"Tray2", "INTRAY2"},
        {"Tray3", "INTRAY3"},
        {"Tray3HC", "INTRAY3"},
        {"Tray4", "INTRAY4"},
        {"Tray4HC", "INTRAY4"},
        {"Bypass", "INTRAY5"},
        {"Tray6", "INTRAY6"},
        {"Tray6A3", "INTRAY6"},
        {"Tray6HCF2", "INTRAY6"},
        {"Tray6A3HCF35", "INTRAY6"},
        {"Tray6A3HCF31", "INTRAY6"},
        {"Tray7", "INTRAY7"},
        {"Tray7A3", "INTRAY7"},
        {"PerfectBindingTray", "INTRAY9"},
    };
    std::string value;
    if (!ReadSetting("CoverPaperTray", value)) return;
    const char* tray = PjlLookup(kTrays, value);
    AppendJobAttr(out, "PBCT", tray ? tray : "");
}

// The adjustments are independent, so one that is off or unreadable leaves the others in place.
// The order of the calls is the order of the lines.
void CPjlCommand_PerfectBinding::AppendAdjustGroup(std::string& out) {
    AppendFinishingSizeShift(out);
    AppendImageShiftCodes(out);
    AppendTrimAngleShift(out);
    AppendTrimPositionShift(out);
    AppendCoverPositionShift(out);
}

// The values go out as the text that was read, so -1.5 keeps its fraction. Both are read before
// either is written, so PBAH and PBAW appear together or not at all.
void CPjlCommand_PerfectBinding::AppendFinishingSizeShift(std::string& out) {
    if (!On("EnableFinishingSizeShift")) return;
    std::string headTail, fore;
    if (!ReadSetting("FinishingSizeShift_HeadTail", headTail) ||
        !ReadSetting("FinishingSizeShift_Fore", fore))
        return;
    AppendJobAttr(out, "PBAH", headTail);
    AppendJobAttr(out, "PBAW", fore);
}

bool CPjlCommand_PerfectBinding::GetImagePositionShift(LONG& x, LONG& y) {
    // Half the width difference between body and trim, for the Auto cut alone. Integer division
    // drops the fraction toward zero: (211 - 200) / 2 is 5 and (200 - 211) / 2 is -5.
    const LONG spine = cutMethod_ == "Auto" ? (bodySize_[0] - trimSize_[0]) / 2 : 0;
    LONG width = 0, height = 0;
    // With the switch off both shifts stay 0 and the call goes on, because the offset above may
    // still move the image.
    if (On("EnableImagePositionShift") && (!ReadInt("ImagePositionShift_Height", height) ||
                                           !ReadInt("ImagePositionShift_Width", width)))
        return false;
    // The binding side sets the sign of the offset. With a width shift of 7 and an offset of 5,
    // RightBind gives x = 12 and LeftBind gives x = 2.
    if (bindingPosition_ == "RightBind") {
        x = width + spine;
        y = height;
    } else if (bindingPosition_ == "LeftBind") {
        x = width - spine;
        y = height;
    } else {
        // TopBind, and any unlisted position, swaps the axes: height 4 and width 7 with no offset
        // give x = 4 and y = 7.
        x = height - spine;
        y = width;
    }
    return true;
}

// Makes four codes from two numbers: ISXT takes x with its sign turned, while ISYO and ISYT both
// take y. An x of 5 and y of 0 give 5, -5, 0, 0.
void CPjlCommand_PerfectBinding::AppendImageShiftCodes(std::string& out) {
    LONG x = 0, y = 0;
    if (!GetImagePositionShift(x, y)) return;
    Number(out, "ISXO", x);
    Number(out, "ISXT", -x);
    Number(out, "ISYO", y);
    Number(out, "ISYT", y);
}

// Right binding swaps head and tail and negates the fore value. Head and tail stay text and need
// both reads to succeed; fore is read as a number so that its sign can change.
void CPjlCommand_PerfectBinding::AppendTrimAngleShift(std::string& out) {
    const bool right = bindingPosition_ == "RightBind";
    std::string head, tail;
    if (On("EnableTrimAngleShift_HeadTail") && ReadSetting("TrimAngleShift_Head", head) &&
        ReadSetting("TrimAngleShift_Tail", tail)) {
        AppendJobAttr(out, "PBAT", right ? tail : head);
        AppendJobAttr(out, "PBAB", right ? head : tail);
    }
    LONG fore = 0;
    if (On("EnableTrimAngleShift_Fore") && ReadInt("TrimAngleShift_Fore", fore))
        Number(out, "PBAF", right ? -fore : fore);
}

void CPjlCommand_PerfectBinding::AppendTrimPositionShift(std::string& out) {
    LONG shift = 0;
    if (On("EnableTrimPositionShift") && ReadInt("TrimPositionShift_HeadTail", shift))
        Number(out, "PBAV", bindingPosition_ == "RightBind" ? -shift : shift);
}

// Maps the two shifts onto x and y by binding side. With 3 vertical and 2 horizontal, LeftBind
// gives 2 and -3, TopBind gives -3 and -2, and RightBind gives -2 and 3. Unlisted positions take
// the last branch.
void CPjlCommand_PerfectBinding::AppendCoverPositionShift(std::string& out) {
    LONG v = 0, h = 0;
    if (!On("EnableCoverPositionShift") || !ReadInt("CoverPositionShift_Vertical", v) ||
        !ReadInt("CoverPositionShift_Horizontal", h))
        return;
    LONG x, y;
    if (bindingPosition_ == "LeftBind") {
        x = h;
        y = -v;
    } else if (bindingPosition_ == "TopBind") {
        x = -v;
        y = -h;
    } else {
        x = -h;
        y = v;
    }
    Number(out, "PBAX", x);
    Number(out, "PBAY", y);
}

}  // namespace Qzpf
