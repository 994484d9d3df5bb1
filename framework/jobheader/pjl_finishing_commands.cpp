/*
 * Turns the job's finishing settings into PJL text: a command's AppendTo reads settings by
 * keyword, picks the device's value and appends a SET line or a job attribute to the caller's
 * string. The helpers at the top hold the tests on job type, mixed sizes, large paper and
 * orientation that several commands share. The commands don't call each other, but some read the
 * same settings: the 2Staple pattern, for example, steers both staples and punch holes, so a
 * changed keyword can reach more than one command.
 */
#include "framework/jobheader/pjl_finishing_commands.h"

#include <algorithm>
#include <cstdlib>
#include <vector>

#include "framework/constraints/cst_handler.h"
#include "framework/model/device_model_mgr.h"
#include "framework/util/settings_queries.h"

namespace Qzpf {

namespace {

// Every command here except CPjlCommand_BindPosition stops on type codes 4 and 6. That one
// compares with 6 alone, so a job of type 4 can still get an MSDA attribute.
bool IsFaxOrForm(const CPjlCommand& c) {
    const int type = c.GetJobTypeCode();
    return type == 4 || type == 6;
}

bool MixedSizeOn(const CPjlCommand& c) {
    return c.IsSettingEqual("EnableMixSizePrint", "True");
}

// Both settings must match. The rule takes mixed-size jobs off the choice by orientation: staples
// go through BindPositionStaple, and punching on paper that isn't large gets TOP.
bool RotationRule(const CPjlCommand& c) {
    return c.IsSettingEqual("pfsst_MixSizeSettingPattern", "Second") &&
           c.IsSettingEqual("FitToOrientation", "On");
}

// Compares whole keywords, so A4 or an unlisted size counts as not large.
bool IsLargePaper(const std::string& size) {
    for (const char* large : {"A3", "B4", "Tabloid", "8KAI", "8KAI_GCO"})
        if (size == large) return true;
    return false;
}

// The position by the orientation: portrait, other, or nothing when unreadable.
const char* ByOrientation(const CPjlCommand& c, const char* portrait, const char* other) {
    std::string orientation;
    // Null means no position could be chosen, and callers must test for it: the staple methods
    // then send nothing, while CPjlCommand_PunchPosition goes on to its pattern lookup.
    if (!c.ReadSetting("Orientation", orientation)) return nullptr;
    return orientation == "Portrait" ? portrait : other;
}

}  // namespace

// ---- staple -------------------------------------------------------------------------------

void CPjlCommand_Staple::AppendTo(std::string& out) {
    if (pdlKind_ == kPdlPostScript || IsFaxOrForm(*this)) return;
    // Tested before StapleInMenu is read, so this fold wins over the menu: with StapleInMenu at
    // Off the job still gets SADDLE, not NONE.
    if (IsSettingEqual("FoldingType", "BiFoldAndStapleMultiple")) {
        AppendSetLine(out, "STAPLE", "SADDLE", false);
        return;
    }
    std::string staple;
    if (!ReadSetting("StapleInMenu", staple)) return;
    if (staple == "Off") {
        AppendSetLine(out, "STAPLE", "NONE", false);
        return;
    }
    // Mixed-size jobs end in this block even when no position was found, so the 1Staple and
    // 2Staple patterns don't apply to them.
    if (MixedSizeOn(*this)) {
        if (RotationRule(*this))
            BindPositionStaple(out, staple);
        else if (staple == "Staple1")
            SinglePosition(out);
        else if (staple == "Staple2")
            DualPosition(out);
        else if (staple == "Staple4")
            QuadPosition(out);
        return;
    }
    if (staple == "Staple1")
        SinglePositionForPattern(out);
    else if (staple == "Staple2")
        DualPositionForPattern(out);
    else if (staple == "Staple4")
        QuadPositionForPattern(out);
}

// An unreadable Orientation counts as portrait. The listed N-up layouts then flip the answer:
// landscape with 2Up gives true, landscape with 4Up stays false.
bool CPjlCommand_Staple::GetLayoutOrientation() {
    bool portrait = true;
    std::string orientation;
    if (ReadSetting("Orientation", orientation)) portrait = orientation == "Portrait";
    std::string nup;
    if (ReadSetting("MultipleUp", nup) &&
        (nup == "2Up" || nup == "6Up" || nup == "8Up" || nup == "32Up"))
        portrait = !portrait;
    return portrait;
}

bool CPjlCommand_Staple::IsLargeMixedPaper() {
    std::string size;
    return ReadSetting("MixPageSize_RM", size) && IsLargePaper(size);
}

void CPjlCommand_Staple::SinglePosition(std::string& out) {
    if (const char* v = ByOrientation(*this, "TOPLEFT", "BOTTOMLEFT"))
        AppendSetLine(out, "STAPLE", v, false);
}

void CPjlCommand_Staple::DualPosition(std::string& out) {
    // Large paper takes the left edge without looking at Orientation, so a job with no readable
    // orientation still gets a line here. QuadPosition follows the same order.
    const char* v =
        IsLargeMixedPaper() ? "LEFTDUAL" : ByOrientation(*this, "TOPDUAL", "BOTTOMDUAL");
    if (v) AppendSetLine(out, "STAPLE", v, false);
}

void CPjlCommand_Staple::QuadPosition(std::string& out) {
    const char* v =
        IsLargeMixedPaper() ? "LEFTQUAD" : ByOrientation(*this, "TOPQUAD", "BOTTOMQUAD");
    if (v) AppendSetLine(out, "STAPLE", v, false);
}

void CPjlCommand_Staple::SinglePositionForPattern(std::string& out) {
    std::string pattern;
    if (!ReadSetting("1Staple", pattern)) return;
    const char* v = nullptr;
    // This pattern's corner depends on the page after N-up, so it can't sit in the table, where
    // each pattern has one fixed corner. An unknown pattern leaves v null and sends nothing.
    if (pattern == "P_TL_L_TL") {
        v = GetLayoutOrientation() ? "TOPLEFT" : "BOTTOMLEFT";
    } else {
        static const PjlPair kPatterns[] = {{"P_TL_L_TR", "TOPLEFT"},
                                            {"P_BL_L_TL", "BOTTOMLEFT"},
                                            {"P_TR_L_BR", "TOPRIGHT"},
                                            {"P_BR_L_BL", "BOTTOMRIGHT"}};
        v = PjlLookup(kPatterns, pattern);
    }
    if (v) AppendSetLine(out, "STAPLE", v, false);
}

void CPjlCommand_Staple::DualPositionForPattern(std::string& out) {
    static const PjlPair kPatterns[] = {{"P_L_L_T", "LEFTDUAL"},
                                        {"P_T_L_R", "TOPDUAL"},
                                        {"P_B_L_L", "BOTTOMDUAL"},
                                        {"P_R_L_B", "RIGHTDUAL"}};
    std::string pattern;
    if (!ReadSetting("2Staple", pattern)) return;
    if (const char* v = PjlLookup(kPatterns, pattern)) AppendSetLine(out, "STAPLE", v, false);
}

// Takes its edge from the same 2Staple setting as the dual method; only the value differs, so
// P_T_L_R gives TOPQUAD here and TOPDUAL there.
void CPjlCommand_Staple::QuadPositionForPattern(std::string& out) {
    static const PjlPair kPatterns[] = {{"P_L_L_T", "LEFTQUAD"},
                                        {"P_T_L_R", "TOPQUAD"},
                                        {"P_B_L_L", "BOTTOMQUAD"},
                                        {"P_R_L_B", "RIGHTQUAD"}};
    std::string pattern;
    if (!ReadSetting("2Staple", pattern)) return;
    if (const char* v = PjlLookup(kPatterns, pattern)) AppendSetLine(out, "STAPLE", v, false);
}

// Any BindPosition other than Pattern1, a missing one included, takes the second row, and any
// staple value other than Staple1 takes a dual position: Staple4 on A4 gives TOPDUAL. Every branch
// sets v, so a line is always appended.
void CPjlCommand_Staple::BindPositionStaple(std::string& out, const std::string& staple) {
    const bool pattern1 = IsSettingEqual("BindPosition", "Pattern1");
    const bool large = IsLargeMixedPaper();
    const bool single = staple == "Staple1";
    const char* v;
    if (pattern1)
        v = large ? (single ? "TOPLEFT" : "LEFTDUAL") : (single ? "TOPRIGHT" : "TOPDUAL");
    else
        v = large ? (single ? "BOTTOMLEFT" : "LEFTDUAL") : (single ? "TOPLEFT" : "TOPDUAL");
    AppendSetLine(out, "STAPLE", v, false);
}

// ---- punch and binding rotation ----------------------------------------------------------

void CPjlCommand_PunchPosition::AppendTo(std::string& out) {
    if (pdlKind_ == kPdlPostScript || IsFaxOrForm(*this)) return;
    std::string punch;
    if (MixedSizeOn(*this) && ReadSetting("PunchHoleInMenu", punch)) {
        if (punch == "None") {
            AppendSetLine(out, "PUNCH", "NONE", false);
            return;
        }
        std::string size;
        // Unlike mixed-size stapling, this block can be left without a result: if the size is
        // unreadable, or neither the rotation rule nor the orientation gives an edge, the 2Staple
        // pattern below decides.
        if (ReadSetting("MixPageSize_RM", size)) {
            const char* v = nullptr;
            if (IsLargePaper(size))
                v = "LEFT";
            else if (RotationRule(*this))
                v = "TOP";
            else
                v = ByOrientation(*this, "TOP", "BOTTOM");
            if (v) {
                AppendSetLine(out, "PUNCH", v, false);
                return;
            }
        }
    }
    if (!ReadSetting("PunchHoleInMenu", punch)) return;
    if (punch == "None") {
        AppendSetLine(out, "PUNCH", "NONE", false);
        return;
    }
    static const PjlPair kEdges[] = {
        {"P_L_L_T", "LEFT"}, {"P_T_L_R", "TOP"}, {"P_B_L_L", "BOTTOM"}, {"P_R_L_B", "RIGHT"}};
    std::string pattern;
    if (!ReadSetting("2Staple", pattern)) return;
    if (const char* v = PjlLookup(kEdges, pattern)) AppendSetLine(out, "PUNCH", v, false);
}

void CPjlCommand_Punch::AppendTo(std::string& out) {
    if (pdlKind_ == kPdlPostScript || IsFaxOrForm(*this)) return;
    static const PjlPair kHoles[] = {{"2Hole", "TWO"},
                                     {"3Hole", "THREE"},
                                     {"4Hole", "FOUR"},
                                     {"CoilPunch", "COIL"},
                                     {"CoilPunchTab", "COIL"}};
    std::string punch;
    // The punch setting is split between two commands: this one sends the kind of hole,
    // CPjlCommand_PunchPosition the edge. None isn't in the table, so it sends nothing here and
    // its NONE line comes from the other command.
    if (!ReadSetting("PunchHoleInMenu", punch)) return;
    if (const char* v = PjlLookup(kHoles, punch)) AppendJobAttr(out, "PNHN", v);
}

void CPjlCommand_BindPosition::AppendTo(std::string& out) {
    if (GetJobTypeCode() == 6 || !IsSettingEqual("pfsst_MixSizeSettingPattern", "Second")) return;
    // Perfect binding settles the rotation alone: the branch returns whatever BindingPosition
    // holds, so the mixed-size settings below aren't consulted.
    if (IsSettingEqual("EnablePerfectBinding", "True")) {
        std::string binding;
        if (!ReadSetting("BindingPosition", binding)) return;
        if (binding == "LeftBind" || binding == "TopBind")
            AppendJobAttr(out, "MSDA", "ROTSEFLAND");
        else if (binding == "RightBind")
            AppendJobAttr(out, "MSDA", "ROTLEFPORT");
        return;
    }
    std::string fit, mixed, position;
    // All three settings must be readable before anything goes out, OFF included. A job with mixed
    // size off gets OFF only if BindPosition can be read as well.
    if (!ReadSetting("FitToOrientation", fit) || !ReadSetting("EnableMixSizePrint", mixed) ||
        !ReadSetting("BindPosition", position))
        return;
    if (fit != "On" || mixed != "True")
        AppendJobAttr(out, "MSDA", "OFF");
    else if (position == "Pattern1")
        AppendJobAttr(out, "MSDA", "ROTSEFLAND");
    else if (position == "Pattern2")
        AppendJobAttr(out, "MSDA", "ROTLEFPORT");
}

// ---- output -------------------------------------------------------------------------------

void CPjlCommand_OutputBin::AppendTo(std::string& out) {
    if (IsFaxOrForm(*this)) return;
    bool allowed = true;
    std::string bin, paperType;
    // Offset is refused only when the macro evaluates and its list lacks the paper type. An
    // unreadable setting or a macro that doesn't evaluate leaves the job allowed.
    if (ReadSetting("InputBin", bin) &&
        ReadSetting(bin == "Bypass" ? "BypassPaperType" : "PaperType", paperType)) {
        CstOptionSet list;
        if (EvaluateConstraintMacro(manager_, "@CM_PaperType_CanOffset_OutputMethod", "", list) &&
            std::find(list.begin(), list.end(), paperType) == list.end())
            allowed = false;
    }
    std::string size;
    // SameAsPaperSize refers to another setting, so size is overwritten with PaperSize before the
    // lookup. Without that, the keyword itself would be searched for in the list of sizes.
    if (ReadSetting("OutputPaperSize", size) &&
        (size != "SameAsPaperSize" || ReadSetting("PaperSize", size))) {
        CstOptionSet list;
        if (EvaluateConstraintMacro(manager_, "@CM_PaperSize_CanOffset_OutputMethod", "", list) &&
            std::find(list.begin(), list.end(), size) == list.end())
            allowed = false;
    }
    std::string value;
    if ((ReadSetting("BookletFinishing", value) && value != "Off") ||
        (ReadSetting("FoldingType", value) && value != "Off") ||
        IsSettingEqual("OutputBin", "SideTray"))
        allowed = false;
    auto refuse = [&] {
        AppendSetLine(out, "JOBOFFSET", "OFF", false);
        AppendJobAttr(out, "OCSN", "0");
    };
    // Decided before OffsetStacking is read, so a refused job gets JOBOFFSET OFF and OCSN 0 even
    // when that setting asks for an offset or can't be read.
    if (!allowed) {
        refuse();
        return;
    }
    std::string stacking;
    if (!ReadSetting("OffsetStacking", stacking)) return;
    if (stacking == "OffsetPerPage" || stacking == "OffsetPerCollate") {
        const bool perPage = stacking == "OffsetPerPage";
        AppendSetLine(out, "JOBOFFSET", perPage ? "PAGES" : "COPIES", false);
        std::string count;
        ReadSetting(perPage ? "PageOffset" : "CollateOffset", count);
        AppendJobAttr(out, "OCSN", count);
        return;
    }
    // The refusal and the page and collate offsets above are reached for PostScript too; the
    // choices below are not.
    if (pdlKind_ == kPdlPostScript) return;
    if (stacking == "None")
        refuse();
    else if (stacking == "OffsetPerSet")
        AppendSetLine(out, "JOBOFFSET", "SET", false);
    else if (stacking == "OffsetPerJob")
        AppendSetLine(out, "JOBOFFSET", "ON", false);
}

bool CPjlCommand_OutputOrder::IsCoated1Paper(const std::string& keyword) {
    return keyword == "Coated1" || keyword == "Coated1Backside" || keyword == "Coated1A" ||
           keyword == "Coated1B";
}

bool CPjlCommand_OutputOrder::IsTabPaper(const std::string& keyword) {
    return keyword == "Tab1" || keyword == "Tab2" || keyword == "Tab3" || keyword == "Tab4";
}

bool CPjlCommand_OutputOrder::IsCoilPunch() const {
    return IsSettingEqual("PunchHoleInMenu", "CoilPunch") ||
           IsSettingEqual("PunchHoleInMenu", "CoilPunchTab");
}

// With InputBin at Bypass, PCL XL and vector jobs look only at BypassPaperType, where just the tab
// types count; other kinds still look at PaperType. Paper that doesn't match falls through to the
// two SP_CNST settings, and either one is enough.
bool CPjlCommand_OutputOrder::IsTabOrCoatedPaper() const {
    std::string type;
    if ((pdlKind_ == kPdlPclXl || pdlKind_ == kPdlVector) && IsSettingEqual("InputBin", "Bypass")) {
        if (ReadSetting("BypassPaperType", type) && IsTabPaper(type)) return true;
    } else if (ReadSetting("PaperType", type) && (IsTabPaper(type) || IsCoated1Paper(type))) {
        return true;
    }
    return IsSettingEqual("SP_CNST_PaperType_Tab", "True") ||
           IsSettingEqual("SP_CNST_PaperType_Coated", "True");
}

// UP needs coil punching together with tab or coated paper; one without the other gives OFF.
void CPjlCommand_OutputOrder::AppendAutoFace(std::string& out) const {
    AppendJobAttr(out, "FACE", IsCoilPunch() && IsTabOrCoatedPaper() ? "UP" : "OFF");
}

void CPjlCommand_OutputOrder::AppendTo(std::string& out) {
    if (IsFaxOrForm(*this)) return;
    static const PjlPair kFaces[] = {{"FaceUp", "UP"},
                                     {"FaceDown", "DOWN"},
                                     {"FaceDownReverse", "DOWN_REVERSE"},
                                     {"FaceUpReverse", "UP_REVERSE"}};
    std::string option;
    if (!ReadSetting("OutputOption", option)) return;
    if (option == "Auto")
        AppendAutoFace(out);
    else if (const char* v = PjlLookup(kFaces, option))
        AppendJobAttr(out, "FACE", v);
}

// ---- booklets and folding ---------------------------------------------------------------

namespace {

// An unreadable PageLayout or BookletFinishing lets the job through. Only a readable layout other
// than Booklet, or finishing set to Off, stops it.
bool BookletGuards(const CPjlCommand& c) {
    if (c.PdlKind() == kPdlPostScript || IsFaxOrForm(c)) return false;
    std::string layout;
    if (c.ReadSetting("PageLayout", layout) && layout != "Booklet") return false;
    return !c.IsSettingEqual("BookletFinishing", "Off");
}

}  // namespace

void CPjlCommand_BookletSubsets::AppendTo(std::string& out) {
    if (!BookletGuards(*this)) return;
    std::string divide;
    if (!ReadSetting("Divide", divide)) return;
    if (divide == "AutoSubsets") {
        std::string max;
        if (!ReadSetting("MaxBookletNumber", max)) return;
        // The value sent is the text after the last underscore: Max_Sheets_15 gives 15, while a
        // plain 15 sends nothing.
        const size_t underscore = max.rfind('_');
        if (underscore == std::string::npos) return;
        AppendJobAttr(out, "BKDN", max.substr(underscore + 1));
    } else if (divide == "CustomSubsets") {
        LONG sheets = 0;
        if (!manager_ || manager_->GetOptionInt("SheetsPerSubsets", &sheets) != S_OK) return;
        // The value field holds two characters: a longer number is not sent cut.
        const std::string text = std::to_string(sheets);
        if (text.size() <= 2) AppendJobAttr(out, "BKDN", text);
    }
}

void CPjlCommand_BookletBindEdge::AppendTo(std::string& out) {
    if (!BookletGuards(*this)) return;
    std::string edge;
    if (!ReadSetting("BindEdge", edge)) return;
    if (edge == "LeftTop")
        AppendJobAttr(out, "BKSG", "LEFT");
    else if (edge == "RightBottom")
        AppendJobAttr(out, "BKSG", "RIGHT");
}

void CPjlCommand_BookletDivide::AppendTo(std::string& out) {
    if (pdlKind_ == kPdlPostScript || IsFaxOrForm(*this) || !pageInfo_) return;
    std::string value;
    if (ReadSetting("PageLayout", value) && value != "Booklet") return;
    // An unreadable Divide doesn't stop the command, just as with PageLayout, but FoldingType has
    // to match one of the two values below.
    if (ReadSetting("Divide", value) && value != "AutoSubsets") return;
    if (!IsSettingEqual("FoldingType", "BiFoldMutiple") &&
        !IsSettingEqual("FoldingType", "BiFoldAndStapleMultiple"))
        return;
    AppendJobAttr(out, "BKTP", std::to_string(pageInfo_->foldValue));
}

LONG CPjlCommand_BookletTrim::GetTrimMargin() const {
    std::string sizeFeature, size;
    // The lookup takes two steps: StandardPaperSize holds the name of another setting, and that
    // setting holds the size. With BookletPaper in the first and A4 under BookletPaper, size
    // becomes A4.
    if (!ReadSetting("StandardPaperSize", sizeFeature) || !ReadSetting(sizeFeature, size)) return 0;
    std::vector<std::string> dimension;
    if (!manager_ ||
        manager_->GetOptionAttributeValues("PaperSize", size, "PaperDimension", dimension) !=
            S_OK ||
        dimension.size() < 2)
        return 0;
    const long width = std::strtol(dimension[0].c_str(), nullptr, 10);
    const long height = std::strtol(dimension[1].c_str(), nullptr, 10);
    // Adding 50 rounds to the nearest whole unit. For 21000 by 29700 this gives 29750 / 100 = 297,
    // half of that is 148, and a TrimWidth of 100 leaves 48.
    const long v = (std::max(width, height) + 50) / 100;
    LONG trim = 0;
    if (manager_->GetOptionInt("TrimWidth", &trim) != S_OK) return 0;
    return static_cast<LONG>(v / 2 - trim);
}

void CPjlCommand_BookletTrim::AppendTo(std::string& out) {
    if (IsFaxOrForm(*this)) return;
    std::string trim;
    if (!ReadSetting("BookletTrim", trim)) return;
    if (trim == "Off") {
        AppendJobAttr(out, "TRMR", "0");
        return;
    }
    const LONG margin = GetTrimMargin();
    // A failed read gives 0, and a trim width of half the sheet or more gives 0 or less. No TRMR
    // is sent then, unlike the explicit 0 for Off.
    if (margin > 0) AppendJobAttr(out, "TRMR", std::to_string(margin));
}

void CPjlCommand_SquareFold::AppendTo(std::string& out) {
    if (IsFaxOrForm(*this)) return;
    std::string fold;
    if (!ReadSetting("SquareFold", fold)) return;
    // Off needs no Strength. Any other value depends on it, and an unreadable or unlisted strength
    // sends nothing.
    if (fold == "Off") {
        AppendJobAttr(out, "SQFD", "OFF");
        return;
    }
    static const PjlPair kLevels[] = {{"Stronger", "LEVEL5"},
                                      {"Strong", "LEVEL4"},
                                      {"Normal", "LEVEL3"},
                                      {"Weak", "LEVEL2"},
                                      {"Weaker", "LEVEL1"}};
    std::string strength;
    if (!ReadSetting("Strength", strength)) return;
    if (const char* v = PjlLookup(kLevels, strength)) AppendJobAttr(out, "SQFD", v);
}

void CPjlCommand_NumberInSequence::AppendTo(std::string& out) {
    if (IsFaxOrForm(*this)) return;
    std::string number;
    // The text is passed on unchanged, even when empty; only an unreadable setting leaves MDOC
    // out.
    if (ReadSetting("NumberInSequence", number)) AppendJobAttr(out, "MDOC", number);
}

}  // namespace Qzpf
