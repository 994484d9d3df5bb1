/*
 * Works out which SP_CNST_ flags the special pages of the sheet list raise, and stores each flag
 * as "True" or "False" text in the data manager. BuildMacroTable runs first: it takes the data
 * manager and turns each macro label into a list of paper sizes or types. Evaluate then resets the
 * flags, passes each page through ApplyRules, and ends with the rules about the list as a whole.
 * Most rules raise a flag when a page's size or type is absent from a list; custom sizes go
 * through numeric bounds parsed from the device description instead. Flags only go up between
 * resets, so the outcome is the union of what all pages raise.
 */
#include "config/specialpages/sp_rules.h"

#include <algorithm>
#include <climits>
#include <initializer_list>
#include <span>
#include <tuple>

#include "config/specialpages/sp_element.h"
#include "config/specialpages/sp_shared.h"
#include "config/ui/display/dsp_advanced.h"
#include "framework/constraints/cst_info.h"
#include "framework/description/dqd_access.h"
#include "framework/model/data_mgr.h"

namespace Qzpf {
namespace {

// Flags are kept as text and IsFalse compares the whole string, so an empty value or a different
// spelling counts as not false and blocks the guarded rules.
constexpr char kTrue[] = "True";
constexpr char kFalse[] = "False";

// The macros of the rules (labels as the rule steps name them).
constexpr char PunchT[] = "@CM_PaperType_CanSelectWhen_Punch";
// Kept apart from PunchT because it feeds other flags. A cover outside tray 8 whose type is in
// PunchT but not in this list leaves SP_CNST_6624 alone and raises SP_CNST_8904.
constexpr char CoilPunchT[] = "@CM_PaperType_CanSelectWhen_CoilPunch";
constexpr char LEF2[] = "@CM_PaperSize_CanSelectWhen_LEF_PunchHole2";
constexpr char LEF3[] = "@CM_PaperSize_CanSelectWhen_LEF_PunchHole3";
constexpr char LEF4[] = "@CM_PaperSize_CanSelectWhen_LEF_PunchHole4";
constexpr char LEFC[] = "@CM_PaperSize_CanSelectWhen_LEF_PunchHole_Coil";
constexpr char SEF2[] = "@CM_PaperSize_CanSelectWhen_SEF_PunchHole2";
constexpr char SEF3[] = "@CM_PaperSize_CanSelectWhen_SEF_PunchHole3";
constexpr char SEF4[] = "@CM_PaperSize_CanSelectWhen_SEF_PunchHole4";
constexpr char SEFC[] = "@CM_PaperSize_CanSelectWhen_SEF_PunchHole_Coil";
// The four Fix lists are consulted for standard sizes only. The staple helpers in ApplyRules send
// a custom size to kStapleCustom before they look at these.
constexpr char FixSEF2[] = "@CM_PaperSize_Fixed_CanSelectWhen_SEF_Staple2";
constexpr char FixLEF2[] = "@CM_PaperSize_Fixed_CanSelectWhen_LEF_Staple2";
constexpr char StapleT[] = "@CM_PaperType_CanSelectWhen_Staple";
constexpr char FixLEF1[] = "@CM_PaperSize_Fixed_CanSelectWhen_LEF_Staple1";
constexpr char FixSEF1[] = "@CM_PaperSize_Fixed_CanSelectWhen_SEF_Staple1";
constexpr char CTriS[] = "@CM_PaperSize_CanSelectWhen_FoldingType_CTriFold";
constexpr char BiS[] = "@CM_PaperSize_CanSelectWhen_FoldingType_BiFold";
constexpr char CTriT[] = "@CM_PaperType_CanSelectWhen_FoldingType_CTriFold";
constexpr char BiT[] = "@CM_PaperType_CanSelectWhen_FoldingType_BiFold";
constexpr char FoldStapleT[] = "@CM_PaperType_CanSelectWhen_FoldingType_FoldAndStaple";
constexpr char TopS[] = "@CM_PaperSize_CanOutput_OutputMethod_Top";
constexpr char LargeStackS[] = "@CM_PaperSize_CanOutput_OutputMethod_LargeStack";
constexpr char HCStackS[] = "@CM_PaperSize_CanOutput_OutputMethod_HCStack";
constexpr char FaceUpS[] = "@CM_PaperSize_CanOutput_OutputMethod_FaceUp";
constexpr char FaceDownS[] = "@CM_PaperSize_CanOutput_OutputMethod_FaceDown";
constexpr char MailBinS[] = "@CM_PaperSize_CanOutput_OutputMethod_MailBin";
// Small and Big are used as a pair: only a size found in neither list raises SP_CNST_6851 and
// SP_CNST_6852.
constexpr char Small[] = "@CM_PaperSize_Small";
constexpr char Big[] = "@CM_PaperSize_Big";
constexpr char DuplexT[] = "@CM_PaperType_CanSelectWhen_Duplex";
constexpr char FaceUpT[] = "@CM_PaperType_CanOutput_OutputMethod_FaceUp";
constexpr char TopT[] = "@CM_PaperType_CanOutput_OutputMethod_Top";
constexpr char LargeStackT[] = "@CM_PaperType_CanOutput_OutputMethod_LargeStack";
constexpr char HCStackT[] = "@CM_PaperType_CanOutput_OutputMethod_HCStack";
constexpr char FaceDownT[] = "@CM_PaperType_CanOutput_OutputMethod_FaceDown";
constexpr char MailBinT[] = "@CM_PaperType_CanOutput_OutputMethod_MailBin";
constexpr char BookletS[] = "@CM_PaperSize_CanSelectWhen_BookletFinishing";
constexpr char NoneT[] = "@CM_PaperType_CanOutput_OutputMethod_None";
// The four Rear lists are tested without a branch for custom sizes, so the custom size name is
// looked up in them like any other size.
constexpr char RearLEF[] = "@CM_PaperSize_Can_LEF_Rear_Staple";
constexpr char RearSEF[] = "@CM_PaperSize_Can_SEF_Rear_Staple";
constexpr char RearLEFOnlySEF[] = "@CM_PaperSize_Can_LEF_Rear_Staple_And_Only_SEF";
constexpr char RearSEFOnlyLEF[] = "@CM_PaperSize_Can_SEF_Rear_Staple_And_Only_LEF";
constexpr char ZFoldHalfT[] = "@CM_PaperType_CanSelectWhen_ZFoldHalfSheet";
// These three labels speak of paper sizes, but their lists are evaluated for "PaperType" and
// compared with the page's paper type.
constexpr char TabSP[] = "@CM_SPPaperSize_CanSelectBy_SPPaperType_Tab";
constexpr char OHPSP[] = "@CM_SPPaperSize_CanSelectBy_SPPaperType_OHP";
constexpr char ThickSP[] = "@CM_SPPaperSize_CanSelectBy_SPPaperType_ExceptThickType";
// From here to CoatedT the lists work the other way round: a value that is on the list raises the
// flag, so these are tested with In and not with NotIn.
constexpr char NoInvertS[] = "@CM_PaperSize_Cannot_Invert";
constexpr char NoInvertT[] = "@CM_PaperType_Cannot_Invert";
constexpr char TabT[] = "@CM_PaperType_Tab";
constexpr char PrePrintedT[] = "@CM_PaperType_PrePrinted";
constexpr char CoatedT[] = "@CM_PaperType_Coated";
constexpr char PerfectT[] = "@CM_PaperType_CanSelectWhen_PrefectFinishing";

// These two are left out of kMacros on purpose. They yield bounds and comparisons rather than a
// list of options, so ReadSizeCondition reads their text from the device description each time one
// is needed.
constexpr char kStapleCustom[] = "@CM_PaperSize_Custom_CanSelectWhen_Staple";
constexpr char kInvertCustom[] = "@CM_PaperSize_Custom_CanInvert";

// The label is also the key in macros_. A second row with the same label would overwrite the list
// of the first, so each label gets one row and one feature.
struct MacroRow {
    const char* macro;
    const char* feature;
};

// Evaluated in this order, each for the feature beside it. The staple
// paper-type list is read for "PaperType", as its name says.
constexpr MacroRow kMacros[] = {
    {PunchT, "PaperType"},
    {CoilPunchT, "PaperType"},
    {LEF2, "PaperSize"},
    {LEF3, "PaperSize"},
    {LEF4, "PaperSize"},
    {LEFC, "PaperSize"},
    {SEF2, "PaperSize"},
    {SEF3, "PaperSize"},
    {SEF4, "PaperSize"},
    {SEFC, "PaperSize"},
    {FixSEF2, "PaperSize"},
    {FixLEF2, "PaperSize"},
    {StapleT, "PaperType"},
    {FixLEF1, "PaperSize"},
    {FixSEF1, "PaperSize"},
    {CTriS, "PaperSize"},
    {BiS, "PaperSize"},
    {CTriT, "PaperType"},
    {BiT, "PaperType"},
    {FoldStapleT, "PaperType"},
    {TopS, "PaperSize"},
    {LargeStackS, "PaperSize"},
    {HCStackS, "PaperSize"},
    {FaceUpS, "PaperSize"},
    {FaceDownS, "PaperSize"},
    {MailBinS, "PaperSize"},
    {Small, "PaperSize"},
    {Big, "PaperSize"},
    {DuplexT, "PaperType"},
    {FaceUpT, "PaperType"},
    {TopT, "PaperType"},
    {LargeStackT, "PaperType"},
    {HCStackT, "PaperType"},
    {FaceDownT, "PaperType"},
    {MailBinT, "PaperType"},
    {BookletS, "PaperSize"},
    {NoneT, "PaperType"},
    {RearLEF, "PaperSize"},
    {RearSEF, "PaperSize"},
    {RearLEFOnlySEF, "PaperSize"},
    {RearSEFOnlyLEF, "PaperSize"},
    {ZFoldHalfT, "PaperType"},
    {TabSP, "PaperType"},
    {OHPSP, "PaperType"},
    {ThickSP, "PaperType"},
    {NoInvertS, "PaperSize"},
    {NoInvertT, "PaperType"},
    {TabT, "PaperType"},
    {PrePrintedT, "PaperType"},
    {CoatedT, "PaperType"},
    {PerfectT, "PaperType"},
};

// One punch variant: the ending of its flag names and the size lists for the two feed directions.
// The ending has to match the names in SPRuleFlagNames, or the flag that is tested is never reset.
struct Variant {
    const char* suffix;
    const char* lef;
    const char* sef;
};
// Used for every punch flag family. With base "SP_CNST_6646" the first row gives
// "SP_CNST_6646_2HOLES", tested against LEF2, SEF2 or both, depending on the mode the rule asks
// for.
constexpr Variant kPunch[] = {
    {"2HOLES", LEF2, SEF2}, {"3HOLES", LEF3, SEF3}, {"4HOLES", LEF4, SEF4}, {"COIL", LEFC, SEFC}};

// Pairs a flag name ending with the single list that decides it. Several rows may share a list,
// and their flags then rise together.
struct Listed {
    const char* suffix;
    const char* list;
};
// Four endings but two lists: a size missing from CTriS raises both the Z_FOLD and THREE_FOLD
// flags, and one missing from BiS raises both TWO_FOLD flags.
constexpr Listed kFoldS[] = {
    {"Z_FOLD", CTriS}, {"THREE_FOLD", CTriS}, {"TWO_FOLD", BiS}, {"TWO_FOLD_MULTI", BiS}};
// Unlike the size table, the two TWO_FOLD rows differ here: the MULTI row asks for a type from the
// fold-and-staple list, so a type may pass TWO_FOLD and still fail TWO_FOLD_MULTI.
constexpr Listed kFoldT[] = {
    {"Z_FOLD", CTriT}, {"THREE_FOLD", CTriT}, {"TWO_FOLD", BiT}, {"TWO_FOLD_MULTI", FoldStapleT}};
// The endings are the same six as in kOutputT, so a size family and a type family can judge the
// same output methods side by side.
constexpr Listed kOutputS[] = {{"FACEUP", FaceUpS},         {"TOP", TopS},
                               {"LARGESTACK", LargeStackS}, {"HCSTACK", HCStackS},
                               {"FACEDOWN", FaceDownS},     {"MAILBIN", MailBinS}};
constexpr Listed kOutputT[] = {{"FACEUP", FaceUpT},         {"TOP", TopT},
                               {"LARGESTACK", LargeStackT}, {"HCSTACK", HCStackT},
                               {"FACEDOWN", FaceDownT},     {"MAILBIN", MailBinT}};
// The output lists of the half-sheet Z-fold rules: the hand-stacker and
// mail-bin rows use the "None" list, as the devices' rules expect.
constexpr Listed kZFoldOutput[] = {
    {"NONE", NoneT},         {"TOP", TopT},      {"LARGESTACK", LargeStackT}, {"FACEUP", FaceUpT},
    {"FACEDOWN", FaceDownT}, {"HCSTACK", NoneT}, {"MAILBIN", NoneT}};

// Flag("SP_CNST_6657", "Z_FOLD") gives "SP_CNST_6657_Z_FOLD". The result is a temporary, so a
// pointer taken from it with c_str() is good only until the end of the full expression.
std::string Flag(const char* base, const char* suffix) {
    return std::string(base) + "_" + suffix;
}

// strtol-like: blanks, a sign, digits; saturates at the 32-bit range.
LONG ReadLong(std::string_view text) {
    // Reading stops at the first character that does not fit, without an error: "12x" gives 12,
    // and empty text or a lone sign gives 0.
    size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
    bool negative = false;
    // The index moves past the sign whether it is plus or minus; only a minus turns the result
    // negative.
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
    long long v = 0;
    while (i < text.size() && text[i] >= '0' && text[i] <= '9') {
        // Capping at 2 to the power 32 on each digit keeps the product far inside 64 bits however
        // long the digit run is. The cap lies beyond the 32-bit range, so the clamp below still
        // sees an overflow: "9999999999" ends as 2147483647.
        v = std::min<long long>(v * 10 + (text[i] - '0'), 1LL << 32);
        ++i;
    }
    if (negative) v = -v;
    // The sign is applied before clamping so that -2147483648, whose magnitude does not fit a
    // positive 32-bit value, comes through intact.
    return static_cast<LONG>(std::clamp<long long>(v, INT32_MIN, INT32_MAX));
}

// Reads one comparison such as ">=WIDTH(148)" into the operator and limit for width or length.
// Text that does not begin with > or < is ignored, and a later comparison on the same dimension
// replaces the earlier one.
void ReadComparison(std::string_view text, SPSizeCondition& c) {
    if (text.empty() || (text[0] != '>' && text[0] != '<')) return;
    std::string op(1, text[0]);
    // Only an equals sign directly after the first character joins the operator, so the result is
    // one of ">", "<", ">=" and "<=".
    if (text.size() > 1 && text[1] == '=') op += '=';
    LONG limit = 0;
    // Without a parenthesis the limit stays 0, and CustomSizeCheck counts a limit of 0 as a
    // comparison that fails. An unclosed parenthesis is read to the end of the text.
    const size_t open = text.find('(');
    if (open != std::string_view::npos) {
        const size_t close = text.find(')', open);
        limit = ReadLong(text.substr(
            open + 1, close == std::string_view::npos ? std::string_view::npos : close - open - 1));
    }
    // WIDTH is looked for first, so text holding both words sets the width alone. Text with
    // neither word changes nothing.
    if (text.find("WIDTH") != std::string_view::npos) {
        c.widthLimit = limit;
        c.widthOp = op;
    } else if (text.find("LENGTH") != std::string_view::npos) {
        c.lengthLimit = limit;
        c.lengthOp = op;
    }
}

}  // namespace

// Parses the return text of a custom-size macro. For "A^(100,200,300,400)^>=WIDTH(148)-" the
// bounds become minWidth 100, minLength 200, maxWidth 300 and maxLength 400, followed by a width
// comparison with operator ">=" and limit 148. Text over the length cap, or without a caret
// followed by a dash, gives the default condition.
SPSizeCondition ParseSPSizeCondition(std::string_view text) {
    SPSizeCondition c;
    if (text.size() > kSPMaxConditionText) return c;
    const size_t caret = text.find('^');
    // The search runs from the end because the last dash closes the condition. A minus sign inside
    // the numbers is harmless as long as a closing dash follows it.
    const size_t dash = text.rfind('-');
    if (caret == std::string_view::npos || dash == std::string_view::npos || dash <= caret)
        return c;
    // Drops everything up to and including the first caret, and the closing dash with all that
    // follows it.
    std::string_view kept = text.substr(caret + 1, dash - caret - 1);
    std::string_view rest = kept;
    // The first parenthesised group is taken as the bounds whatever stands before it, so the
    // bounds have to come ahead of any comparison that has its own parentheses.
    const size_t open = kept.find('(');
    if (open != std::string_view::npos) {
        size_t close = kept.find(')', open);
        std::string_view numbers = kept.substr(
            open + 1, close == std::string_view::npos ? std::string_view::npos : close - open - 1);
        // The order of this array is the order of the numbers in the text: both minimums, then
        // both maximums, with width before length in each pair.
        LONG* fields[] = {&c.minWidth, &c.minLength, &c.maxWidth, &c.maxLength};
        for (LONG* field : fields) {
            const size_t comma = numbers.find(',');
            *field = ReadLong(numbers.substr(0, comma));
            // With fewer than four numbers the remaining fields keep their defaults; numbers after
            // the fourth are ignored.
            if (comma == std::string_view::npos) break;
            numbers.remove_prefix(comma + 1);
        }
        // Comparisons are looked for only behind the bounds. If the bounds are never closed, the
        // numbers have already taken the rest of the text and no comparison is left to read.
        rest = close == std::string_view::npos ? std::string_view() : kept.substr(close + 1);
    }
    // Each comparison begins at a caret. Every pass cuts the text past that caret, so the loop
    // ends even when a comparison is malformed.
    for (size_t at = rest.find('^'); at != std::string_view::npos; at = rest.find('^')) {
        rest.remove_prefix(at + 1);
        const size_t close = rest.find(')');
        // The closing parenthesis is kept in the piece so that ReadComparison can find the end of
        // the limit.
        ReadComparison(rest.substr(0, close == std::string_view::npos ? close : close + 1), c);
        // An unclosed comparison has just been read up to the end of the text, so it is the last
        // one.
        if (close == std::string_view::npos) break;
        rest.remove_prefix(close + 1);
    }
    return c;
}

// The flags that ResetFlags puts back to "False" before each evaluation. Rules guarded by IsFalse
// fire only from that state, and no rule in ApplyRules lowers a flag, so a flag added to
// ApplyRules belongs here too; otherwise a "True" from an earlier run would stay. Families need
// one entry for each ending, spelled exactly as Flag builds it.
const std::vector<const char*>& SPRuleFlagNames() {
    static const std::vector<const char*> names = {"SP_CNST_6624",
                                                   "SP_CNST_6626_2HOLES",
                                                   "SP_CNST_6626_3HOLES",
                                                   "SP_CNST_6626_4HOLES",
                                                   "SP_CNST_6626_COIL",
                                                   "SP_CNST_6697_2HOLES",
                                                   "SP_CNST_6697_3HOLES",
                                                   "SP_CNST_6697_4HOLES",
                                                   "SP_CNST_6697_COIL",
                                                   "SP_CNST_6700_2HOLES",
                                                   "SP_CNST_6700_3HOLES",
                                                   "SP_CNST_6700_4HOLES",
                                                   "SP_CNST_6700_COIL",
                                                   "SP_CNST_6621",
                                                   "SP_CNST_6623",
                                                   "SP_CNST_6627",
                                                   "SP_CNST_6628",
                                                   "SP_CNST_6629",
                                                   "SP_CNST_6630",
                                                   "SP_CNST_6631",
                                                   "SP_CNST_6632",
                                                   "SP_CNST_6633",
                                                   "SP_CNST_6634",
                                                   "SP_CNST_6644",
                                                   "SP_CNST_6646_2HOLES",
                                                   "SP_CNST_6646_3HOLES",
                                                   "SP_CNST_6646_4HOLES",
                                                   "SP_CNST_6646_COIL",
                                                   "SP_CNST_6648_2HOLES",
                                                   "SP_CNST_6648_3HOLES",
                                                   "SP_CNST_6648_4HOLES",
                                                   "SP_CNST_6648_COIL",
                                                   "SP_CNST_6651_2HOLES",
                                                   "SP_CNST_6651_3HOLES",
                                                   "SP_CNST_6651_4HOLES",
                                                   "SP_CNST_6651_COIL",
                                                   "SP_CNST_6868",
                                                   "SP_CNST_6586",
                                                   "SP_CNST_6589",
                                                   "SP_CNST_6595",
                                                   "SP_CNST_6551",
                                                   "SP_CNST_6548",
                                                   "SP_CNST_6618_COVER",
                                                   "SP_CNST_6618_OPTION",
                                                   "SP_CNST_6618_PAPERTYPE",
                                                   "SP_CNST_6553",
                                                   "SP_CNST_6558",
                                                   "SP_CNST_6566",
                                                   "SP_CNST_6569",
                                                   "SP_CNST_6574",
                                                   "SP_CNST_6577",
                                                   "SP_CNST_6580",
                                                   "SP_CNST_6598",
                                                   "SP_CNST_6601",
                                                   "SP_CNST_6604",
                                                   "SP_CNST_6614",
                                                   "SP_CNST_6615",
                                                   "SP_CNST_6616",
                                                   "SP_CNST_6657_Z_FOLD",
                                                   "SP_CNST_6657_TWO_FOLD",
                                                   "SP_CNST_6657_TWO_FOLD_MULTI",
                                                   "SP_CNST_6657_THREE_FOLD",
                                                   "SP_CNST_6659_Z_FOLD",
                                                   "SP_CNST_6659_TWO_FOLD",
                                                   "SP_CNST_6659_TWO_FOLD_MULTI",
                                                   "SP_CNST_6659_THREE_FOLD",
                                                   "SP_CNST_6693_Z_FOLD",
                                                   "SP_CNST_6693_TWO_FOLD",
                                                   "SP_CNST_6693_TWO_FOLD_MULTI",
                                                   "SP_CNST_6693_THREE_FOLD",
                                                   "SP_CNST_6695_Z_FOLD",
                                                   "SP_CNST_6695_TWO_FOLD",
                                                   "SP_CNST_6695_TWO_FOLD_MULTI",
                                                   "SP_CNST_6695_THREE_FOLD",
                                                   "SP_CNST_6664",
                                                   "SP_CNST_6681",
                                                   "SP_CNST_6704",
                                                   "SP_CNST_6729_Z_FOLD",
                                                   "SP_CNST_6729_THREE_FOLD",
                                                   "SP_CNST_6729_TWO_FOLD",
                                                   "SP_CNST_6729_TWO_FOLD_MULTI",
                                                   "SP_CNST_6731_Z_FOLD",
                                                   "SP_CNST_6731_THREE_FOLD",
                                                   "SP_CNST_6731_TWO_FOLD",
                                                   "SP_CNST_6731_TWO_FOLD_MULTI",
                                                   "SP_CNST_6661",
                                                   "SP_CNST_6662",
                                                   "SP_CNST_6663",
                                                   "SP_CNST_6665",
                                                   "SP_CNST_6666",
                                                   "SP_CNST_6667",
                                                   "SP_CNST_6668",
                                                   "SP_CNST_6669",
                                                   "SP_CNST_6670",
                                                   "SP_CNST_6683_2HOLES",
                                                   "SP_CNST_6683_3HOLES",
                                                   "SP_CNST_6683_4HOLES",
                                                   "SP_CNST_6683_COIL",
                                                   "SP_CNST_6685_2HOLES",
                                                   "SP_CNST_6685_3HOLES",
                                                   "SP_CNST_6685_4HOLES",
                                                   "SP_CNST_6685_COIL",
                                                   "SP_CNST_6688_2HOLES",
                                                   "SP_CNST_6688_3HOLES",
                                                   "SP_CNST_6688_4HOLES",
                                                   "SP_CNST_6688_COIL",
                                                   "SP_CNST_6701",
                                                   "SP_CNST_6702",
                                                   "SP_CNST_6703",
                                                   "SP_CNST_6705",
                                                   "SP_CNST_6706",
                                                   "SP_CNST_6707",
                                                   "SP_CNST_6708",
                                                   "SP_CNST_6709",
                                                   "SP_CNST_6710",
                                                   "SP_CNST_6721",
                                                   "SP_CNST_6972",
                                                   "SP_CNST_7017",
                                                   "SP_CNST_7019",
                                                   "SP_CNST_6652_FACEUP",
                                                   "SP_CNST_6652_TOP",
                                                   "SP_CNST_6652_LARGESTACK",
                                                   "SP_CNST_6652_HCSTACK",
                                                   "SP_CNST_6652_FACEDOWN",
                                                   "SP_CNST_6652_MAILBIN",
                                                   "SP_CNST_6654_FACEUP",
                                                   "SP_CNST_6654_TOP",
                                                   "SP_CNST_6654_LARGESTACK",
                                                   "SP_CNST_6654_HCSTACK",
                                                   "SP_CNST_6654_FACEDOWN",
                                                   "SP_CNST_6654_MAILBIN",
                                                   "SP_CNST_6689_FACEUP",
                                                   "SP_CNST_6689_TOP",
                                                   "SP_CNST_6689_LARGESTACK",
                                                   "SP_CNST_6689_HCSTACK",
                                                   "SP_CNST_6689_FACEDOWN",
                                                   "SP_CNST_6689_MAILBIN",
                                                   "SP_CNST_6691_FACEUP",
                                                   "SP_CNST_6691_TOP",
                                                   "SP_CNST_6691_LARGESTACK",
                                                   "SP_CNST_6691_HCSTACK",
                                                   "SP_CNST_6691_FACEDOWN",
                                                   "SP_CNST_6691_MAILBIN",
                                                   "SP_CNST_6724_FACEUP",
                                                   "SP_CNST_6724_TOP",
                                                   "SP_CNST_6724_LARGESTACK",
                                                   "SP_CNST_6724_HCSTACK",
                                                   "SP_CNST_6724_FACEDOWN",
                                                   "SP_CNST_6724_MAILBIN",
                                                   "SP_CNST_6726_FACEUP",
                                                   "SP_CNST_6726_TOP",
                                                   "SP_CNST_6726_LARGESTACK",
                                                   "SP_CNST_6726_HCSTACK",
                                                   "SP_CNST_6726_FACEDOWN",
                                                   "SP_CNST_6726_MAILBIN",
                                                   "SP_CNST_6851",
                                                   "SP_CNST_6852",
                                                   "SP_CNST_7031",
                                                   "SP_CNST_7645",
                                                   "SP_CNST_7108_2HOLES",
                                                   "SP_CNST_7108_3HOLES",
                                                   "SP_CNST_7108_4HOLES",
                                                   "SP_CNST_7108_COIL",
                                                   "SP_CNST_7109_2HOLES",
                                                   "SP_CNST_7109_3HOLES",
                                                   "SP_CNST_7109_4HOLES",
                                                   "SP_CNST_7109_COIL",
                                                   "SP_CNST_7085",
                                                   "SP_CNST_7087",
                                                   "SP_CNST_7102",
                                                   "SP_CNST_7103",
                                                   "SP_CNST_7104",
                                                   "SP_CNST_7105",
                                                   "SP_CNST_7106",
                                                   "SP_CNST_7107",
                                                   "SP_CNST_7079",
                                                   "SP_CNST_7090",
                                                   "SP_CNST_7091",
                                                   "SP_CNST_7092",
                                                   "SP_CNST_7093",
                                                   "SP_CNST_7094",
                                                   "SP_CNST_7095",
                                                   "SP_CNST_7070",
                                                   "SP_CNST_7074",
                                                   "SP_CNST_7096",
                                                   "SP_CNST_7097",
                                                   "SP_CNST_7098",
                                                   "SP_CNST_7099",
                                                   "SP_CNST_7100",
                                                   "SP_CNST_7101",
                                                   "SP_CNST_7081",
                                                   "SP_CNST_7083",
                                                   "SP_CNST_7076",
                                                   "SP_CNST_7078",
                                                   "SP_CNST_7068",
                                                   "SP_CNST_7072",
                                                   "SP_CNST_7110_2HOLES",
                                                   "SP_CNST_7110_3HOLES",
                                                   "SP_CNST_7110_4HOLES",
                                                   "SP_CNST_7110_COIL",
                                                   "SP_CNST_7111_2HOLES",
                                                   "SP_CNST_7111_3HOLES",
                                                   "SP_CNST_7111_4HOLES",
                                                   "SP_CNST_7111_COIL",
                                                   "SP_CNST_7112_2HOLES",
                                                   "SP_CNST_7112_3HOLES",
                                                   "SP_CNST_7112_4HOLES",
                                                   "SP_CNST_7112_COIL",
                                                   "SP_CNST_7113_2HOLES",
                                                   "SP_CNST_7113_3HOLES",
                                                   "SP_CNST_7113_4HOLES",
                                                   "SP_CNST_7113_COIL",
                                                   "SP_CNST_7181_NONE",
                                                   "SP_CNST_7181_TOP",
                                                   "SP_CNST_7181_LARGESTACK",
                                                   "SP_CNST_7181_FACEUP",
                                                   "SP_CNST_7181_FACEDOWN",
                                                   "SP_CNST_7181_HCSTACK",
                                                   "SP_CNST_7181_MAILBIN",
                                                   "SP_CNST_7183_NONE",
                                                   "SP_CNST_7183_TOP",
                                                   "SP_CNST_7183_LARGESTACK",
                                                   "SP_CNST_7183_FACEUP",
                                                   "SP_CNST_7183_FACEDOWN",
                                                   "SP_CNST_7183_HCSTACK",
                                                   "SP_CNST_7183_MAILBIN",
                                                   "SP_CNST_7185_NONE",
                                                   "SP_CNST_7185_TOP",
                                                   "SP_CNST_7185_LARGESTACK",
                                                   "SP_CNST_7185_FACEUP",
                                                   "SP_CNST_7185_FACEDOWN",
                                                   "SP_CNST_7185_HCSTACK",
                                                   "SP_CNST_7185_MAILBIN",
                                                   "SP_CNST_7915",
                                                   "SP_CNST_SC16251",
                                                   "SP_CNST_7965_7966_7967_7968_INDEX1_2",
                                                   "SP_CNST_7965_7966_7967_7968_OHPSHEET",
                                                   "SP_CNST_7965_7966_7967_7968_EXCEPTTHICKTYPE",
                                                   "SP_CNST_6624_6644_6681_THIN_PAPER",
                                                   "SP_CNST_PaperType_CannotInvert",
                                                   "SP_CNST_PaperType_PrePrinted",
                                                   "SP_CNST_PaperType_Tab",
                                                   "SP_CNST_PaperSize_CannotInvert",
                                                   "SP_CNST_PaperType_Coated",
                                                   "SP_CNST_8904",
                                                   "SP_CNST_8905",
                                                   "SP_CNST_8906",
                                                   "SP_CNST_8975",
                                                   "SP_CNST_8980",
                                                   "SP_CNST_9008",
                                                   "SP_CNST_9040"};
    return names;
}

// Stores the data manager for the other methods and rebuilds the lists from nothing, so it has to
// run before Evaluate and again when the macros may give other results. It returns the object
// itself so that calls can be chained.
CSPConstraintRules& CSPConstraintRules::BuildMacroTable(IDataMgr* data) {
    data_ = data;
    macros_.clear();
    for (const MacroRow& row : kMacros) {
        CstOptionSet list;
        // A failed evaluation may have left part of a list behind, so the list is emptied but
        // still stored. An empty list makes NotIn true and In false for every value: the "can
        // select" rules then refuse everything, and the "cannot" rules refuse nothing. A null data
        // manager likewise gives empty lists.
        if (data_ != nullptr && !data_->EvaluateMacro(row.macro, row.feature, list)) list.clear();
        macros_[row.macro] = list;
    }
    return *this;
}

// The guard in front of most rules. It is true only if the option can be read and holds exactly
// "False"; a missing manager or a failed read gives false, so the rule is skipped rather than
// applied to an unknown state.
bool CSPConstraintRules::IsFalse(const char* flag) const {
    std::string value;
    return data_ != nullptr && SUCCEEDED(data_->GetOption(flag, value)) && value == kFalse;
}

// Writes directly, with no look at the current value, and needs data_ to be set. Evaluate returns
// early on a null manager, so its calls meet that condition.
void CSPConstraintRules::Set(const char* flag) {
    data_->SetOption(flag, kTrue);
}

// Unlike Set, this passes the change through TryChangeOption together with the constraint handler.
// Nothing here checks whether the change was taken, so callers must not assume the flag is "True"
// afterwards.
void CSPConstraintRules::Try(const char* flag) {
    data_->TryChangeOption(flag, kTrue, data_->GetCstHandler());
}

// Copies the present value of one flag to another, "False" as well as "True". If the source cannot
// be read, empty text is written, and IsFalse does not treat that as false.
void CSPConstraintRules::Mirror(const char* from, const char* to) {
    std::string value;
    if (FAILED(data_->GetOption(from, value))) value.clear();
    data_->SetOption(to, value);
}

// In and NotIn are not exact opposites: for a label without an entry in macros_ both return false.
// A rule built on an unknown label therefore never fires, whichever of the two it uses.
bool CSPConstraintRules::In(const std::string& value, const char* macro) const {
    auto it = macros_.find(macro);
    return it != macros_.end() &&
           std::find(it->second.begin(), it->second.end(), value) != it->second.end();
}

// Needs the label to have an entry. An entry with an empty list gives true for every value,
// whereas a missing entry gives false.
bool CSPConstraintRules::NotIn(const std::string& value, const char* macro) const {
    auto it = macros_.find(macro);
    return it != macros_.end() &&
           std::find(it->second.begin(), it->second.end(), value) == it->second.end();
}

// Finds the macro in the plug-in's device description and parses its return text. Each failure on
// the way, from a label without "@" to a missing node or value, gives a default condition instead
// of an error.
SPSizeCondition CSPConstraintRules::ReadSizeCondition(const char* macro) const {
    if (data_ == nullptr || macro == nullptr || macro[0] != '@') return {};
    IDeviceModelMgr* manager = data_->GetDeviceModelMgr();
    CDeviceDescription_PlugIn* description =
        manager != nullptr ? manager->GetPlugInDescription() : nullptr;
    if (description == nullptr) return {};
    CDQDAccess access(description);
    DqdNodeRef node{};
    std::string text;
    // The nodes are named without the leading "@", so the label is passed from its second
    // character on.
    if (!access.FindChild(nullptr, "*ConstraintMacro:", macro + 1, &node) ||
        !access.GetChildValue(&node, "*Return:", 0, text))
        return {};
    return ParseSPSizeCondition(text);
}

// Judges a custom size, for which the lists have no measurements. The size is allowed only if it
// lies within all four bounds, limits included, and also passes both the length and the width
// comparison; anything else tries to raise the flag. The flag's present value is not checked here,
// so callers that want that guard test IsFalse first.
void CSPConstraintRules::CustomSizeCheck(const char* flag, const char* macro, const CSPElement& e) {
    const SPSizeCondition c = ReadSizeCondition(macro);
    // The macro's numbers are compared with 100 times the page's value, so 297 becomes 29700.
    // Widening before the multiplication matters: a 32-bit product would overflow from 21474837
    // upwards.
    const long long length = static_cast<long long>(e.GetCustomLength()) * 100;
    const long long width = static_cast<long long>(e.GetCustomWidth()) * 100;
    if (length >= c.minLength && length <= c.maxLength && width >= c.minWidth &&
        width <= c.maxWidth) {
        // Within the rule's bounds both sizes fit a LONG.
        const bool lengthPasses = c.lengthLimit > 0 && CompareByOperator(c.lengthOp, c.lengthLimit,
                                                                         static_cast<LONG>(length));
        const bool widthPasses = c.widthLimit > 0 && CompareByOperator(c.widthOp, c.widthLimit,
                                                                       static_cast<LONG>(width));
        // An allowed size leaves the flag as it is: what an earlier special
        // page set stays set.
        if (!(lengthPasses && widthPasses)) return;
    }
    Try(flag);
}

// Has to run before any rule, because the guarded rules act only on flags that read "False" and
// because flags raised by pages since removed would otherwise remain.
void CSPConstraintRules::ResetFlags() {
    if (data_ == nullptr) return;
    for (const char* flag : SPRuleFlagNames()) {
        data_->SetOption(flag, kFalse);
        // The cover fold flags are written twice, as the devices' settings
        // code has always seen them.
        if (std::string_view(flag).starts_with("SP_CNST_6729_")) data_->SetOption(flag, kFalse);
    }
}

// Applies the numbered rules to one page. Flags are shared by all pages: one page is enough to
// raise a flag, and a later page that would pass does not lower it. data_ must not be null, since
// several steps use it without a test. The numbers at the line ends give the order of the rules.
void CSPConstraintRules::ApplyRules(const CSPElement& e) {
    const LONG kind = e.GetKind();
    const bool cover = e.IsCover();
    const bool insert = kind == kSPInsert;
    const bool exception = kind == kSPException;
    const std::string S = e.GetPaperSize();
    const std::string T = e.GetPaperType();
    const std::string printing = e.GetPrintingOption();
    const std::string tray8 = e.GetTray8Inserter();
    // False for inserts and exceptions whatever their printing option says, so the rules below can
    // test this alone without asking for a cover again.
    const bool blank = cover && printing == "Blank";
    // Anything but "On" counts as outside tray 8, an empty value included. Many punch and staple
    // rules for covers and inserts are skipped for pages from tray 8.
    const bool notInserter = tray8 != "On";
    const bool custom = S == kSPCustomSize;

    // The condition is an argument, so it is worked out even when the flag is already up; it must
    // not have side effects. Names arrive as strings because many are put together by Flag.
    auto setIf = [&](const std::string& flag, bool condition) {
        if (IsFalse(flag.c_str()) && condition) Set(flag.c_str());
    };
    // Only the first flag is tested, and it stands for the whole group. The flags of a group must
    // therefore be raised together and nowhere else, and the order matters in that the first one
    // is the guard.
    auto setGroup = [&](std::initializer_list<const char*> flags) {
        if (!IsFalse(*flags.begin())) return;
        for (const char* flag : flags) Set(flag);
    };
    // Checks one feed direction. A custom size is measured against the bounds, while a standard
    // size must appear in the list x.
    auto staple = [&](const char* flag, const char* x) {
        if (!IsFalse(flag)) return;
        if (custom)
            CustomSizeCheck(flag, kStapleCustom, e);
        else if (NotIn(S, x))
            Set(flag);
    };
    // Raises the flag only if the size fits neither direction. For an insert whose size is in
    // FixSEF2 but not in FixLEF2, SP_CNST_6621 stays down because one direction works,
    // SP_CNST_6627 goes up for the missing LEF list, and SP_CNST_6628 stays down.
    auto staplePair = [&](const char* flag, const char* x, const char* y) {
        if (!IsFalse(flag)) return;
        if (custom)
            CustomSizeCheck(flag, kStapleCustom, e);
        else if (NotIn(S, x) && NotIn(S, y))
            Set(flag);
    };
    // Four punch variants: "lef", "sef" or "neither"; mirrored when `mirror` is given.
    enum class Punch { Lef, Sef, Neither };
    // Goes through the variants separately. With mode Lef and a size found in LEF2 and LEF3 only,
    // the 2HOLES and 3HOLES flags stay down while 4HOLES and COIL go up.
    auto punch = [&](const char* base, Punch mode, const char* mirror) {
        for (const Variant& v : kPunch) {
            const std::string flag = Flag(base, v.suffix);
            // Skipping the mirror as well is fine here: the page that raised this flag also copied
            // "True" to the mirror in the same pass.
            if (!IsFalse(flag.c_str())) continue;
            const bool hit = mode == Punch::Lef   ? NotIn(S, v.lef)
                             : mode == Punch::Sef ? NotIn(S, v.sef)
                                                  : NotIn(S, v.lef) && NotIn(S, v.sef);
            if (hit) Set(flag.c_str());
            // Must follow Set, so that the copy carries the value this page has just produced. A
            // flag that stays down is copied as "False".
            if (mirror) Mirror(flag.c_str(), Flag(mirror, v.suffix).c_str());
        }
    };
    // Size tables go with S and type tables with T; the caller has to pair them, because a type
    // looked up in a size list would be missing from it and raise every flag.
    auto listed = [&](const char* base, std::span<const Listed> rows, const std::string& value) {
        for (const Listed& row : rows) setIf(Flag(base, row.suffix), NotIn(value, row.list));
    };
    // Two conditions for each output method: the type must allow the half-sheet Z-fold at all and
    // also that output. A type missing from ZFoldHalfT raises all seven flags of the family.
    auto zfold = [&](const char* base) {
        for (const Listed& row : kZFoldOutput)
            setIf(Flag(base, row.suffix), NotIn(T, ZFoldHalfT) || NotIn(T, row.list));
    };

    // The rules run in numbered order, and blocks for the same kind of page recur for that reason.
    // Merging the blocks would change the order in which options are written.
    if (cover && notInserter) setIf("SP_CNST_6624", NotIn(T, PunchT));         // 1
    if (blank && notInserter) punch("SP_CNST_6700", Punch::Neither, nullptr);  // 2
    if (insert) {
        setIf("SP_CNST_6623", NotIn(T, StapleT));      // 3
        staplePair("SP_CNST_6621", FixLEF2, FixSEF2);  // 4
        staplePair("SP_CNST_6629", FixLEF1, FixSEF1);  // 5
        staplePair("SP_CNST_6634", FixLEF2, FixSEF2);  // 6
        // Rules 7 and 8 split by direction what rule 4 judges as a pair, so a size that fits one
        // direction raises one of these two flags and leaves the pair flag down.
        staple("SP_CNST_6627", FixLEF2);               // 7
        staple("SP_CNST_6628", FixSEF2);               // 8
        setIf("SP_CNST_6630", NotIn(S, RearLEF));      // 9
        setIf("SP_CNST_6631", NotIn(S, RearSEF));      // 10
        staple("SP_CNST_6632", FixLEF2);               // 11
        staple("SP_CNST_6633", FixSEF2);               // 12
        // An insert from tray 8 skips rules 13 to 15 and their mirrors, but rule 16 below still
        // tests it.
        if (notInserter) {
            setIf("SP_CNST_6644", NotIn(T, PunchT));            // 13
            punch("SP_CNST_6646", Punch::Lef, "SP_CNST_7110");  // 14
            punch("SP_CNST_6648", Punch::Sef, "SP_CNST_7111");  // 15
        }
        punch("SP_CNST_6651", Punch::Neither, nullptr);  // 16
    }
    // The constraint state is asked for only when the page uses tray 8. A hidden feature does not
    // raise the flag even if the page's stored value is still "On".
    if (cover || insert)  // 17
        setIf("SP_CNST_6868",
              tray8 == "On" && data_->GetFeatureConstraintState("SPTray8Inserter") != kCstHide);
    // These depend on the kind of page alone: a single exception page raises all seven, whatever
    // its size or type.
    if (exception)  // 18
        setGroup({"SP_CNST_6589", "SP_CNST_6586", "SP_CNST_6595", "SP_CNST_6598", "SP_CNST_6601",
                  "SP_CNST_6604", "SP_CNST_7019"});
    if (cover) setGroup({"SP_CNST_6551", "SP_CNST_6548", "SP_CNST_6553", "SP_CNST_7017"});  // 19
    // Covers every cover option other than "Both", "None" included.
    if (cover && e.GetCoverOption() != "Both")                                              // 20
        setGroup({"SP_CNST_6614", "SP_CNST_6615", "SP_CNST_6616"});
    if (cover) {  // 21
        // The three parts are raised independently, so two covers can contribute different parts.
        // They are separate flags, and nothing here combines them.
        setIf("SP_CNST_6618_OPTION", printing == "Printed");
        setIf("SP_CNST_6618_COVER", e.GetCoverOption() != "None");
        setIf("SP_CNST_6618_PAPERTYPE", NotIn(T, DuplexT));
    }
    if (insert) {
        setGroup({"SP_CNST_6558", "SP_CNST_6566", "SP_CNST_6569", "SP_CNST_6574", "SP_CNST_6577",
                  "SP_CNST_6580", "SP_CNST_6972"});  // 22
        // Rules 23 and 24 judge the same four folds by size and by type. A fold can be refused by
        // one family and accepted by the other.
        listed("SP_CNST_6657", kFoldS, S);           // 23
        listed("SP_CNST_6659", kFoldT, T);           // 24
    }
    if (exception) {
        listed("SP_CNST_6693", kFoldS, S);  // 25
        listed("SP_CNST_6695", kFoldT, T);  // 26
    }
    // Applies to a blank cover from any tray, unlike the blank-cover punch and staple rules, which
    // also ask for a page outside tray 8.
    if (blank) listed("SP_CNST_6729", kFoldS, S);  // 27
    if (cover) listed("SP_CNST_6731", kFoldT, T);  // 28
    if (exception) {
        setIf("SP_CNST_6664", NotIn(T, StapleT));  // 29
        setIf("SP_CNST_6681", NotIn(T, PunchT));   // 30
    }
    if (cover) setIf("SP_CNST_6704", NotIn(T, StapleT));  // 31
    if (exception) {
        setIf("SP_CNST_6661", NotIn(S, RearSEF));           // 32
        staple("SP_CNST_6662", FixSEF2);                    // 33
        staplePair("SP_CNST_6663", FixLEF1, FixSEF1);       // 34
        setIf("SP_CNST_6665", NotIn(S, RearLEF));           // 35
        staplePair("SP_CNST_6666", FixLEF2, FixSEF2);       // 36
        staple("SP_CNST_6667", FixLEF2);                    // 37
        staplePair("SP_CNST_6668", FixLEF2, FixSEF2);       // 38
        staple("SP_CNST_6669", FixLEF2);                    // 39
        staple("SP_CNST_6670", FixSEF2);                    // 40
        // For exceptions the punch rules have no tray 8 test, so rules 41 to 43 run for each
        // exception page.
        punch("SP_CNST_6683", Punch::Lef, "SP_CNST_7112");  // 41
        punch("SP_CNST_6685", Punch::Sef, "SP_CNST_7113");  // 42
        punch("SP_CNST_6688", Punch::Neither, nullptr);     // 43
    }
    if (blank && notInserter) {
        setIf("SP_CNST_6701", NotIn(S, RearSEFOnlyLEF));  // 44
        staple("SP_CNST_6702", FixSEF2);                  // 45
    }
    // Rules 46, 48 and 50 take any cover, while the ones between them take only blank covers
    // outside tray 8; hence the alternating tests.
    if (cover) staplePair("SP_CNST_6703", FixLEF1, FixSEF1);                    // 46
    if (blank && notInserter) setIf("SP_CNST_6705", NotIn(S, RearLEFOnlySEF));  // 47
    if (cover) staplePair("SP_CNST_6706", FixLEF2, FixSEF2);                    // 48
    if (blank && notInserter) staple("SP_CNST_6707", FixLEF2);                  // 49
    if (cover) staplePair("SP_CNST_6708", FixLEF2, FixSEF2);                    // 50
    if (blank && notInserter) {
        staple("SP_CNST_6709", FixLEF2);       // 51
        staple("SP_CNST_6710", FixSEF2);       // 52
        setIf("SP_CNST_6721", NotIn(S, BiS));  // 53
    }
    if (insert) {
        listed("SP_CNST_6652", kOutputS, S);  // 54
        listed("SP_CNST_6654", kOutputT, T);  // 55
    }
    if (exception) {
        listed("SP_CNST_6689", kOutputS, S);  // 56
        listed("SP_CNST_6691", kOutputT, T);  // 57
    }
    if (blank && notInserter) listed("SP_CNST_6724", kOutputS, S);      // 58
    if (cover) listed("SP_CNST_6726", kOutputT, T);                     // 59
    // Asked of every kind of page. Only the first flag is tested, because the two are raised
    // together here.
    if (IsFalse("SP_CNST_6851") && NotIn(S, Small) && NotIn(S, Big)) {  // 60
        Set("SP_CNST_6851");
        Set("SP_CNST_6852");
    }
    // The pair differs only in feed direction: SP_CNST_6626 uses the LEF lists and SP_CNST_6697
    // the SEF lists. The mirror is not handed to punch because the loop below does the copying.
    for (const auto& [base, lists, mirror] :
         {std::tuple{"SP_CNST_6626", Punch::Lef, "SP_CNST_7108"},
          std::tuple{"SP_CNST_6697", Punch::Sef, "SP_CNST_7109"}}) {  // 61, 62
        if (blank && notInserter) punch(base, lists, nullptr);
        // Runs for every page, even one that punch was not called for, so after any page the
        // SP_CNST_7108 and SP_CNST_7109 flags equal their sources. If a blank cover has raised
        // SP_CNST_6626_4HOLES, an exception page after it still copies "True" to
        // SP_CNST_7108_4HOLES.
        for (const Variant& v : kPunch)
            Mirror(Flag(base, v.suffix).c_str(), Flag(mirror, v.suffix).c_str());
    }
    if (exception) {
        // Rules 63 and 64 split one question: the type is checked against the fold-and-staple list
        // and the size against the booklet list, each with its own flag.
        setIf("SP_CNST_7085", NotIn(T, FoldStapleT));  // 63
        setIf("SP_CNST_7087", NotIn(S, BookletS));     // 64
        staple("SP_CNST_7102", FixLEF2);               // 65
        staple("SP_CNST_7103", FixSEF2);               // 66
        setIf("SP_CNST_7104", NotIn(S, RearLEF));      // 67
        setIf("SP_CNST_7105", NotIn(S, RearSEF));      // 68
        staple("SP_CNST_7106", FixLEF2);               // 69
        staple("SP_CNST_7107", FixSEF2);               // 70
    }
    if (cover) setIf("SP_CNST_7079", NotIn(T, FoldStapleT));  // 71
    if (blank && notInserter) {
        staple("SP_CNST_7090", FixLEF2);           // 72
        staple("SP_CNST_7091", FixSEF2);           // 73
        setIf("SP_CNST_7092", NotIn(S, RearLEF));  // 74
        setIf("SP_CNST_7093", NotIn(S, RearSEF));  // 75
        staple("SP_CNST_7094", FixLEF2);           // 76
        staple("SP_CNST_7095", FixSEF2);           // 77
    }
    // Rules 78 to 85 put to inserts the same questions that rules 63 to 70 put to exceptions, with
    // flags of their own. A change to one set usually needs a look at the other.
    if (insert) {
        setIf("SP_CNST_7070", NotIn(T, FoldStapleT));  // 78
        setIf("SP_CNST_7074", NotIn(S, BookletS));     // 79
        staple("SP_CNST_7096", FixLEF2);               // 80
        staple("SP_CNST_7097", FixSEF2);               // 81
        setIf("SP_CNST_7098", NotIn(S, RearLEF));      // 82
        setIf("SP_CNST_7099", NotIn(S, RearSEF));      // 83
        staple("SP_CNST_7100", FixLEF2);               // 84
        staple("SP_CNST_7101", FixSEF2);               // 85
    }
    if (exception) {
        setIf("SP_CNST_7081", NotIn(S, BiS));  // 86
        setIf("SP_CNST_7083", NotIn(T, BiT));  // 87
    }
    if (blank && notInserter) setIf("SP_CNST_7076", NotIn(S, BiS));  // 88
    if (cover) setIf("SP_CNST_7078", NotIn(T, BiT));                 // 89
    if (insert) {
        setIf("SP_CNST_7068", NotIn(S, BiS));  // 90
        setIf("SP_CNST_7072", NotIn(T, BiT));  // 91
    }
    if (cover) zfold("SP_CNST_7181");      // 92
    if (exception) zfold("SP_CNST_7183");  // 93
    if (insert) zfold("SP_CNST_7185");     // 94
    // The test is In, so being on a list raises the flag, and a type on two of the lists raises
    // two flags. Blank covers are left out.
    if (cover && printing != "Blank") {    // 95
        setIf("SP_CNST_7965_7966_7967_7968_INDEX1_2", In(T, TabSP));
        setIf("SP_CNST_7965_7966_7967_7968_OHPSHEET", In(T, OHPSP));
        setIf("SP_CNST_7965_7966_7967_7968_EXCEPTTHICKTYPE", In(T, ThickSP));
    }
    if (cover) setIf("SP_CNST_7915", printing == "Front" || printing == "Back");  // 96
    // Asks for the back cover kind itself, where the other cover rules accept any kind for which
    // IsCover is true.
    if (kind == kSPBackCover) setIf("SP_CNST_SC16251", printing != "Blank");      // 97
    setIf("SP_CNST_6624_6644_6681_THIN_PAPER", T == "Thin");                      // 98
    // A standard size is looked up in the list of sizes that cannot be inverted, while a custom
    // size must satisfy the bounds for sizes that can. Both paths end in Try and not in Set.
    if (!custom) {                                                                // 99
        if (IsFalse("SP_CNST_PaperSize_CannotInvert") && In(S, NoInvertS))
            Try("SP_CNST_PaperSize_CannotInvert");
    } else {
        CustomSizeCheck("SP_CNST_PaperSize_CannotInvert", kInvertCustom, e);
    }
    // The counterpart of setIf for flags that are changed through the constraint handler.
    auto tryIf = [&](const char* flag, bool condition) {
        if (IsFalse(flag) && condition) Try(flag);
    };
    tryIf("SP_CNST_PaperType_CannotInvert", In(T, NoInvertT));  // 100
    tryIf("SP_CNST_PaperType_Tab", In(T, TabT));                // 101
    // Preprinted types matter only when both sides are used: a cover printed on "Both", or an
    // exception whose duplex option is other than "None". Inserts never reach this rule.
    if ((cover && printing == "Both") || (exception && e.GetDuplexOption() != "None"))
        tryIf("SP_CNST_PaperType_PrePrinted", In(T, PrePrintedT));                   // 102
    tryIf("SP_CNST_PaperType_Coated", In(T, CoatedT));                               // 103
    if (cover && notInserter) setIf("SP_CNST_8904", NotIn(T, CoilPunchT));           // 104
    if (insert && notInserter) setIf("SP_CNST_8905", NotIn(T, CoilPunchT));          // 105
    if (exception) setIf("SP_CNST_8906", NotIn(T, CoilPunchT));                      // 106
    // Rules 107, 108 and 110 write without the IsFalse guard. Repeating the write for a second
    // page gives the same "True", so no state is lost.
    if (cover) Set("SP_CNST_8975");                                                  // 107
    if (exception && e.GetDuplexOption() == "DuplexShortEdge") Set("SP_CNST_8980");  // 108
    // No test of the page kind, so any page whose type is missing from PerfectT raises it.
    setIf("SP_CNST_9008", NotIn(T, PerfectT));                                       // 109
    if ((cover || insert) && tray8 == "On") Set("SP_CNST_9040");                     // 110
}

// Holds the rules that need the whole list and not a single page. data_ must be set, as it is used
// without a test.
void CSPConstraintRules::ApplyListRules() {
    const CSP_ListViewDisplayInfo* list = GetSheetSPList(data_);
    // Lowered before the list is looked at, so with no list at all the flag still ends as "False".
    data_->SetOption("SP_CNST_7645", kFalse);
    if (list == nullptr) return;
    for (const auto& e : list->Elements()) {
        // Exceptions are left out, so "On" in an exception page does not count. One matching page
        // settles the answer, which is why the loop stops there.
        if (e && e->GetKind() != kSPException && e->GetTray8Inserter() == "On") {
            if (IsFalse("SP_CNST_7645")) Set("SP_CNST_7645");
            break;
        }
    }
    // Raised for a list with at least one entry of any kind. This method never lowers it; that is
    // left to ResetFlags.
    if (list->HasElements()) Set("SP_CNST_7031");
}

// Recomputes all flags from the current list. With a null data manager nothing happens; with no
// list, or an empty one, the flags simply stay at "False" after the reset.
void CSPConstraintRules::Evaluate() {
    if (data_ == nullptr) return;
    // Has to come first: run after the page rules it would wipe their results, and without it the
    // result would depend on the previous evaluation.
    ResetFlags();
    const CSP_ListViewDisplayInfo* list = GetSheetSPList(data_);
    if (list != nullptr)
        for (const auto& e : list->Elements())
            if (e) ApplyRules(*e);
    // Comes after the pages and also runs when there is no list.
    ApplyListRules();
}

}  // namespace Qzpf
