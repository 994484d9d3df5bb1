/*
 * Each command here turns one or more print settings into PJL, either as a SET line or as a job
 * attribute. It first leaves early for page languages, job types or device families that must not
 * get the value, then reads the setting and maps its keyword to the printer's word. A missing
 * setting normally writes nothing, so the printer keeps its own default; output colour is the
 * exception and falls back to grayscale. The commands share the small guards and the Switch helper
 * but keep no state between them, so none relies on another having run first.
 */
#include "framework/jobheader/pjl_quality_commands.h"

#include "framework/model/device_model_mgr.h"

namespace Qzpf {

// The order of the rows matters: the nine colour rows come first and the three black rows last.
// CPjlCommand_ColorBalance relies on index 9 as the border, so a row added or moved here needs
// that number changed too.
const PjlColorBalanceRow kPjlColorBalanceRows[12] = {
    {"AJCH", "HighDensity_Cyan"},      {"AJCM", "MiddleDensity_Cyan"},
    {"AJCL", "LowDensity_Cyan"},       {"AJMH", "HighDensity_Magenta"},
    {"AJMM", "MiddleDensity_Magenta"}, {"AJML", "LowDensity_Magenta"},
    {"AJYH", "HighDensity_Yellow"},    {"AJYM", "MiddleDensity_Yellow"},
    {"AJYL", "LowDensity_Yellow"},     {"AJKH", "HighDensity_Black"},
    {"AJKM", "MiddleDensity_Black"},   {"AJKL", "LowDensity_Black"},
};

namespace {

// Code 4 is a fax job and 6 a form job. Several commands below test only for 6 instead of calling
// this, and those still write for fax jobs.
bool FaxOrForm(const CPjlCommand& c) {
    const int type = c.GetJobTypeCode();
    return type == 4 || type == 6;
}

// PostScript jobs carry these only for the decomposing PostScript interpreter.
bool PostScriptGate(const CPjlCommand& c) {
    return c.PdlKind() != kPdlPostScript || c.IsSettingEqual("pfsst_PostScript", "CSRDecomp");
}

bool Brillen(const CPjlCommand& c) {
    return c.IsSettingEqual("pfsst_DevicePF", "Brillen");
}

// True when the device family is Brillen or not stated.
bool FamilyRule(const CPjlCommand& c) {
    std::string family;
    return !c.ReadSetting("pfsst_DevicePF", family) || family == "Brillen";
}

// Tells Switch what to do with a keyword that is neither On nor Off: leave the attribute out, or
// send it as OFF.
enum class Other { Nothing, Off };

// One feature, one attribute: "On" (optionally only when the constraint
// engine leaves the feature free), "Off", and what other keywords write.
void Switch(CPjlCommand& c, std::string& out, const char* feature, const char* code,
            bool constrained, Other other) {
    std::string value;
    // A missing feature ends here, so Other::Off applies only to a setting that exists with an
    // unknown keyword.
    if (!c.ReadSetting(feature, value)) return;
    // When the constraint engine blocks the feature, On is sent as an explicit OFF and not left
    // out, so the printer's default cannot turn it on. The engine is asked only if the caller
    // passes constrained as true.
    if (value == "On")
        c.AppendJobAttr(out, code, !constrained || c.CheckConstraint(feature) ? "ON" : "OFF");
    else if (value == "Off" || other == Other::Off)
        c.AppendJobAttr(out, code, "OFF");
}

// Stricter than PostScriptGate: PostScript is refused here even with the decomposing interpreter.
// Every other page language passes, the vector kind included.
bool PclOnlyGuards(const CPjlCommand& c) {
    return c.PdlKind() != kPdlPostScript && !FaxOrForm(c);
}

}  // namespace

void CPjlCommand_TextSmoothing::AppendTo(std::string& out) {
    if (PclOnlyGuards(*this)) Switch(*this, out, "TextSmoothing", "TGRT", false, Other::Nothing);
}

void CPjlCommand_LineSmoothing::AppendTo(std::string& out) {
    if (PclOnlyGuards(*this)) Switch(*this, out, "LineSmoothing", "GGRT", false, Other::Nothing);
}

void CPjlCommand_MTFCorrection::AppendTo(std::string& out) {
    if (PclOnlyGuards(*this)) Switch(*this, out, "MTFCorrection", "DSHP", false, Other::Nothing);
}

void CPjlCommand_PrintAsGray::AppendTo(std::string& out) {
    // Constrained, so PrintAsGray set to On gives PBLK ON only while CheckConstraint agrees, and
    // OFF otherwise.
    if (PclOnlyGuards(*this)) Switch(*this, out, "PrintAsGray", "PBLK", true, Other::Nothing);
}

void CPjlCommand_BitmapSmoothing::AppendTo(std::string& out) {
    // Differs from the other smoothing switches in two ways: the constraint engine can turn On
    // into OFF, and an unknown keyword also sends OFF.
    if (PclOnlyGuards(*this)) Switch(*this, out, "BitmapSmoothing", "IREC", true, Other::Off);
}

void CPjlCommand_ImageEnhancement::AppendTo(std::string& out) {
    if (!PostScriptGate(*this) || FaxOrForm(*this)) return;
    std::string value;
    if (!ReadSetting("ImageEnhancement", value)) return;
    // Follows the constrained form of Switch, but RET is a SET line and not a job attribute, so
    // the helper cannot be used. An unknown keyword writes nothing.
    if (value == "On")
        AppendSetLine(out, "RET", CheckConstraint("ImageEnhancement") ? "ON" : "OFF", false);
    else if (value == "Off")
        AppendSetLine(out, "RET", "OFF", false);
}

void CPjlCommand_SkipBlankPages::AppendTo(std::string& out) {
    // Fax jobs pass this test, unlike in most commands of this group; only form jobs are held
    // back.
    if (!PostScriptGate(*this) || GetJobTypeCode() == 6) return;
    if (Brillen(*this) && pdlKind_ == kPdlPclXl) return;
    Switch(*this, out, "SkipBlankPages", "SBKP", false, Other::Off);
}

void CPjlCommand_EcoPrint::AppendTo(std::string& out) {
    // The feature read is VerdaPrint, not one named after the class. There is no job type test, so
    // fax and form jobs of the vector kind write EMOD as well.
    if (pdlKind_ == kPdlVector) Switch(*this, out, "VerdaPrint", "EMOD", false, Other::Nothing);
}

void CPjlCommand_OutputColor::AppendTo(std::string& out) {
    if (!PostScriptGate(*this) || FaxOrForm(*this)) return;
    // The printer is told only colour or grayscale here, so every two-colour mode counts as COLOR.
    static const PjlPair kModes[] = {
        {"Auto", "COLOR"},
        {"Color", "COLOR"},  // full colour
        {"DualColorRed", "COLOR"},
        {"DualColorGreen", "COLOR"},
        {"DualColorBlue", "COLOR"},
        {"DualColorCyan", "COLOR"},
        {"DualColorMagenta", "COLOR"},
        {"DualColorYellow", "COLOR"},
        {"Gray", "GRAYSCALE"},
    };
    std::string color;
    // A missing setting and an unknown one differ: without OutputColor the line says GRAYSCALE,
    // while a keyword absent from the table gives a null mode and no line.
    const char* mode = ReadSetting("OutputColor", color) ? PjlLookup(kModes, color) : "GRAYSCALE";
    if (mode) AppendSetLine(out, "RENDERMODE", mode, false);
}

void CPjlCommand_TonerSave::AppendTo(std::string& out) {
    if (!PostScriptGate(*this) || FaxOrForm(*this)) return;
    // The three lighter levels go out as numbered modes of the same ECONOMODE variable, so Lighter
    // becomes MODE2. A keyword outside the table writes no line.
    static const PjlPair kModes[] = {{"On", "ON"},
                                     {"Off", "OFF"},
                                     {"Light", "MODE1"},
                                     {"Lighter", "MODE2"},
                                     {"Lightest", "MODE3"}};
    std::string value;
    if (!ReadSetting("TonerSave", value)) return;
    if (const char* mode = PjlLookup(kModes, value)) AppendSetLine(out, "ECONOMODE", mode, false);
}

void CPjlCommand_ColorBalance::AppendTo(std::string& out) {
    if (!PostScriptGate(*this) || GetJobTypeCode() == 6) return;
    // A mono job starts at the first black row and so writes three attributes at most instead of
    // twelve.
    const size_t start = IsSettingEqual("ColorSwitch", "Mono") ? 9 : 0;
    if (!IsSettingEqual("AdjustColorBalance", "On")) return;
    const bool fax = GetJobTypeCode() == 4;
    for (size_t row = start; row < std::size(kPjlColorBalanceRows); ++row) {
        LONG value = 0;
        // Colour rows of a fax job are not read and count as 0, so they are still sent, as the
        // neutral value 3. A missing manager or a failed read also gives 0, whatever the call may
        // have left in the variable.
        if (!(fax && row < 9) &&
            (!manager_ ||
             manager_->GetOptionInt(kPjlColorBalanceRows[row].feature, &value) != S_OK))
            value = 0;
        // The first value outside -3 to 3 ends the loop, but rows already written stay. With AJCH
        // at 2 and AJCM at 4, only AJCH is sent, as 5.
        if (value < -3 || value > 3) break;
        // Adding 3 moves the range -3 to 3 onto 0 to 6, so the attribute never carries a minus
        // sign.
        AppendJobAttr(out, kPjlColorBalanceRows[row].code, std::to_string(value + 3));
    }
}

void CPjlCommand_TextGraphicsQuality::AppendTo(std::string& out) {
    if (!PostScriptGate(*this) || FaxOrForm(*this)) return;
    std::string value;
    // GrayGuaranteed must be present even when a rule below replaces its value with Off; without
    // it no GRGU is written.
    if (!ReadSetting("GrayGuaranteed", value)) return;
    std::string imager;
    if (!ReadSetting("pfsst_ImagerType", imager)) return;
    if (imager != "Tarsk" && imager != "TarskV2" && imager != "ZERO" && imager != "PVNLED" &&
        imager != "ColorBrillenLM1")
        return;
    // These quality settings override the user's choice on every listed imager but PVNLED. With
    // TextOnly and HighQuality in a colour job, Tarsk sends OFF while PVNLED sends TEXT.
    if (imager != "PVNLED" &&
        ((IsSettingEqual("ImageQuality", "Standard") && IsSettingEqual("GuaranteePrint", "Off")) ||
         IsSettingEqual("ImageQuality", "HighQuality")))
        value = "Off";
    // Placed after the imager exception so that gray output gives OFF on PVNLED too.
    if (IsSettingEqual("OutputColor", "Gray")) value = "Off";
    static const PjlPair kValues[] = {{"Off", "OFF"},
                                      {"TextOnly", "TEXT"},
                                      {"GraphicOnly", "GRAPHICS"},
                                      {"TextGraphic", "TEXTGRAPHICS"},
                                      {"On", "TEXTGRAPHICS"}};
    if (const char* v = PjlLookup(kValues, value)) AppendJobAttr(out, "GRGU", v);
}

// The attribute written is TRAP and its value comes from the Trapping setting. ImageQuality is
// read only to hold back ON for some jobs.
void CPjlCommand_ImageQuality::AppendTo(std::string& out) {
    if (!PostScriptGate(*this) || FaxOrForm(*this)) return;
    std::string trapping;
    if (!ReadSetting("Trapping", trapping)) return;
    if (trapping == "Off") {
        AppendJobAttr(out, "TRAP", "OFF");
    } else if (trapping == "On") {
        // On a Brillen device, gray or high-resolution jobs leave TRAP out altogether instead of
        // sending OFF. Trapping set to Off was handled above and is sent whatever the family.
        if (Brillen(*this) && (IsSettingEqual("OutputColor", "Gray") ||
                               IsSettingEqual("ImageQuality", "HighResolution")))
            return;
        AppendJobAttr(out, "TRAP", "ON");
    }
}

void CPjlCommand_TransparentProcessing::AppendTo(std::string& out) {
    // Fax jobs may carry FSCM; PostScript jobs may not, whichever interpreter is set.
    if (pdlKind_ == kPdlPostScript || GetJobTypeCode() == 6) return;
    static const PjlPair kValues[] = {
        {"Standard", "NORMAL"}, {"ROP", "ROP"}, {"Automatic", "BOTH"}};
    std::string value;
    if (!ReadSetting("TransparentProcessing", value)) return;
    if (const char* v = PjlLookup(kValues, value)) AppendJobAttr(out, "FSCM", v);
}

void CPjlCommand_GradationCorrection::AppendTo(std::string& out) {
    if (pdlKind_ == kPdlPostScript || GetJobTypeCode() == 6) return;
    std::string imager;
    // A device that names no imager passes. One that names an imager other than these two gets no
    // GREN at all.
    if (ReadSetting("pfsst_ImagerType", imager) && imager != "Tarsk" && imager != "TarskV2") return;
    // Guaranteed printing and high resolution rule out the correction, so OFF is sent even if
    // GradationCorrection itself is not set. This must come before that setting is read, or a
    // value of On would win.
    if (IsSettingEqual("GuaranteePrint", "On") ||
        IsSettingEqual("ImageQuality", "HighResolution")) {
        AppendJobAttr(out, "GREN", "OFF");
        return;
    }
    std::string value;
    // Any keyword other than On counts as OFF, while a missing setting writes nothing.
    if (ReadSetting("GradationCorrection", value))
        AppendJobAttr(out, "GREN", value == "On" ? "ON" : "OFF");
}

void CPjlCommand_MonoFaster::AppendTo(std::string& out) {
    if (pdlKind_ == kPdlPostScript || pdlKind_ == kPdlVector || FaxOrForm(*this) ||
        !FamilyRule(*this))
        return;
    // The choice has no place on a mono engine or in a gray job, so the attribute is left out
    // there and not sent as OFF.
    if (IsSettingEqual("pfsst_ImagerType", "Mono") || IsSettingEqual("OutputColor", "Gray")) return;
    std::string value;
    // Only the exact word False gives OFF; every other keyword that is present gives ON.
    if (ReadSetting("MonochromeDocumentFaster", value))
        AppendJobAttr(out, "BSPM", value == "False" ? "OFF" : "ON");
}

void CPjlCommand_ComplementaryColor::AppendTo(std::string& out) {
    if (pdlKind_ == kPdlPostScript || GetJobTypeCode() == 6 || !FamilyRule(*this)) return;
    // Only this one mode is reported. Other modes send no FCMS, not even OFF.
    if (IsSettingEqual("ImageAdjustmentMode", "ComplementaryColorConversion"))
        AppendJobAttr(out, "FCMS", "ON");
}

void CPjlCommand_SharpnessAdjustment::AppendTo(std::string& out) {
    if (pdlKind_ == kPdlPostScript || pdlKind_ == kPdlVector || FaxOrForm(*this) ||
        !FamilyRule(*this))
        return;
    static const PjlPair kLevels[] = {{"Off", "0"}, {"Low", "1"}, {"Mid", "2"}, {"High", "3"}};
    std::string value;
    if (!ReadSetting("SharpnessAdjustment", value)) return;
    // One level sets all three attributes, so High sends TDFT, GDFT and IDFT, each with the value
    // 3.
    if (const char* v = PjlLookup(kLevels, value))
        for (const char* code : {"TDFT", "GDFT", "IDFT"}) AppendJobAttr(out, code, v);
}

void CPjlCommand_Sharpness::AppendTo(std::string& out) {
    if (pdlKind_ == kPdlPostScript || FaxOrForm(*this) || Brillen(*this)) return;
    // This scale starts at 1, while CPjlCommand_SharpnessAdjustment starts at 0 for the same IDFT
    // attribute: Low is 2 here and 1 there. The two tables therefore cannot be merged.
    static const PjlPair kLevels[] = {{"None", "1"}, {"Low", "2"}, {"Medium", "3"}, {"High", "4"}};
    std::string value;
    if (!ReadSetting("Sharpness", value)) return;
    if (const char* v = PjlLookup(kLevels, value)) AppendJobAttr(out, "IDFT", v);
}

}  // namespace Qzpf
