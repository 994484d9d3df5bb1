/*
 * Turns the current finishing settings into bitmap IDs through ordered rules and constant tables.
 * The two GetBitmapId overrides pass their data manager to the free ID functions, which wrap it in
 * an IsDataMgrValue and ask whether a setting has a given option. Picture A stops at the first
 * rule that applies, even if that rule ends in 0, while picture B picks a punch table or a Z-fold
 * pair. Z-fold pictures depend on a binding side, which the fit pattern can override. Nothing is
 * cached between calls, so a changed setting shows in the next ID.
 */
#include "config/options/finisher_pictures.h"

#include <string>

#include "config/options/option_services.h"

namespace Qzpf {
namespace {

enum class BindSide { kNone, kLeft, kRight };

// The binding side the pictures use: left while the fit pattern holds,
// otherwise "ZFoldHalfSheetOrientation".
BindSide FinisherBindSide(const IsDataMgrValue& is, bool fitPattern) {
    // The fit pattern is tested first, so it gives the left side even when the orientation is
    // "RightBind".
    if (fitPattern || is("ZFoldHalfSheetOrientation", "LeftBind")) return BindSide::kLeft;
    if (is("ZFoldHalfSheetOrientation", "RightBind")) return BindSide::kRight;
    return BindSide::kNone;
}

// A side of kNone gives 0, so a Z-fold without a known binding side shows no picture.
int BySide(BindSide side, int left, int right) {
    return side == BindSide::kLeft ? left : side == BindSide::kRight ? right : 0;
}

struct NamedId {
    const char* option;
    int id;
};

// Returns the ID of the first matching entry, or 0 if the setting is unreadable or has an option
// outside the table.
int LookUpOption(const IsDataMgrValue& is, const char* feature, const NamedId* table,
                 size_t count) {
    for (size_t i = 0; i < count; ++i)
        if (is(feature, table[i].option)) return table[i].id;
    return 0;
}

// Takes the length from the array type, so a table can grow without a count to update. The
// four-argument call below goes to the pointer version.
template <size_t N>
int LookUpOption(const IsDataMgrValue& is, const char* feature, const NamedId (&table)[N]) {
    return LookUpOption(is, feature, table, N);
}

constexpr NamedId kFoldPictures[] = {
    {"BiFoldSingleInside", 55678},   {"BiFoldSingleOutside", 55679},
    {"BiFoldMutiple", 55680},        {"BiFoldAndStapleMultiple", 55681},
    {"CTriFoldSingleInside", 55682}, {"CTriFoldSingleOutside", 55683},
    {"ZTriFoldSingleInside", 55684}, {"ZTriFoldSingleOutside", 55685},
};
constexpr NamedId kBookletPictures[] = {{"Fold", 55680}, {"FoldAndStaple", 55681}};
constexpr NamedId kOneStaplePictures[] = {
    {"P_TL_L_TL", 58014}, {"P_TL_L_TR", 55122}, {"P_BL_L_TL", 55120},
    {"P_TR_L_BR", 55123}, {"P_BR_L_BL", 55121},
};
constexpr NamedId kTwoStaplePictures[] = {
    {"P_L_L_T", 55151}, {"P_T_L_R", 55152}, {"P_B_L_L", 55153}, {"P_R_L_B", 55154}};
// Same position keys as the two-staple table, since both are looked up with "2Staple"; only the
// IDs differ.
constexpr NamedId kFourStaplePictures[] = {
    {"P_L_L_T", 58005}, {"P_T_L_R", 58007}, {"P_B_L_L", 58004}, {"P_R_L_B", 58006}};
constexpr NamedId kCollatePictures[] = {{"On", 10022}, {"Off", 10023}};
// The keys are "2Staple" positions, which picture B also uses to place the holes.
constexpr NamedId kPunchPictures[] = {
    {"P_L_L_T", 55189}, {"P_T_L_R", 55190}, {"P_B_L_L", 55191}, {"P_R_L_B", 55192}};
constexpr NamedId kFourHolePunchPictures[] = {
    {"P_L_L_T", 55193}, {"P_T_L_R", 55194}, {"P_B_L_L", 55195}, {"P_R_L_B", 55196}};

int StaplePicture(const IsDataMgrValue& is) {
    if (is("StapleInMenu", "Staple1")) return LookUpOption(is, "1Staple", kOneStaplePictures);
    if (is("StapleInMenu", "Staple2")) return LookUpOption(is, "2Staple", kTwoStaplePictures);
    if (is("StapleInMenu", "Staple4")) return LookUpOption(is, "2Staple", kFourStaplePictures);
    return 0;
}

// The same position can give a different picture per side: "P_TL_L_TL" is 55240 on the left and
// 55241 on the right. A position not listed for its side gives 0.
int ZFoldOneStaplePicture(const IsDataMgrValue& is, BindSide side) {
    if (side == BindSide::kLeft) {
        if (is("1Staple", "P_TL_L_TL") || is("1Staple", "P_BL_L_TL")) return 55240;
        if (is("1Staple", "P_BR_L_BL")) return 55243;
    } else if (side == BindSide::kRight) {
        if (is("1Staple", "P_TL_L_TL") || is("1Staple", "P_TL_L_TR")) return 55241;
        if (is("1Staple", "P_TR_L_BR")) return 55242;
    }
    return 0;
}

int ZFoldStaplePicture(const IsDataMgrValue& is, BindSide side) {
    if (is("StapleInMenu", "Off"))
        return is("PunchHoleInMenu", "None") ? BySide(side, 55252, 55239) : 0;
    if (is("StapleInMenu", "Staple1")) {
        // Mixed sizes ignore the "1Staple" position. The fit pattern includes this setting and
        // forces left, so one staple then gives 55240.
        if (is("EnableMixSizePrint", "True")) return BySide(side, 55240, 55241);
        return ZFoldOneStaplePicture(is, side);
    }
    if (is("StapleInMenu", "Staple2")) return BySide(side, 55244, 55245);
    if (is("StapleInMenu", "Staple4")) return BySide(side, 55246, 55247);
    return 0;
}

bool IsTwoOrThreeHoles(const IsDataMgrValue& is) {
    return is("HolePunchingSettings", "2_Holes") || is("HolePunchingSettings", "3_Holes") ||
           is("HolePunchingSettings", "2_3_Holes");
}

}  // namespace

bool IsFinisherFitPattern(IDataMgr* data) {
    const IsDataMgrValue is(data);
    return is("pfsst_MixSizeSettingPattern", "Second") && is("FitToOrientation", "On") &&
           is("EnableMixSizePrint", "True");
}

int GetFinisherSummaryAId(IDataMgr* data) {
    // The order of the tests is the priority: fold, Z-fold, booklet, staples, collation.
    const IsDataMgrValue is(data);
    // An unreadable "FoldingType" is not "Off" either: the fold table then
    // finds no picture.
    if (!is("FoldingType", "Off")) return LookUpOption(is, "FoldingType", kFoldPictures);
    if (is("ZFoldHalfSheet", "On"))
        return ZFoldStaplePicture(is, FinisherBindSide(is, IsFinisherFitPattern(data)));
    if (!is("BookletFinishing", "Off"))
        return LookUpOption(is, "BookletFinishing", kBookletPictures);
    if (!is("StapleInMenu", "Off")) return StaplePicture(is);
    // Collation is pictured only when nothing is folded, bound, stapled or punched.
    if (is("PunchHoleInMenu", "None")) return LookUpOption(is, "Collate", kCollatePictures);
    return 0;
}

int GetFinisherSummaryBId(IDataMgr* data) {
    const IsDataMgrValue is(data);
    const bool noPunch = is("PunchHoleInMenu", "None");
    if (is("ZFoldHalfSheet", "On")) {
        if (noPunch) return 0;
        const BindSide side = FinisherBindSide(is, IsFinisherFitPattern(data));
        if (IsTwoOrThreeHoles(is)) return BySide(side, 55248, 55249);
        if (is("HolePunchingSettings", "2_4_Holes")) return BySide(side, 55250, 55251);
        return 0;
    }
    if (noPunch) return 0;
    bool fourHoles = false;
    if (IsTwoOrThreeHoles(is)) {
        fourHoles = false;
    } else if (!is("pfsst_FeatureSet", "QZ") && is("HolePunchingSettings", "None") &&
               is("CoilPunch", "True")) {
        fourHoles = false;
    } else {
        // "None" on a "QZ" feature set also arrives here and ends with 0.
        if (!is("HolePunchingSettings", "2_4_Holes")) return 0;
        // With "2_4_Holes", "CoilPunch" and "P_L_L_T", a "QZ" feature set gives 55193 and any
        // other gives 55189.
        fourHoles = is("pfsst_FeatureSet", "QZ") ||
                    !(is("PunchHoleInMenu", "CoilPunch") || is("PunchHoleInMenu", "CoilPunchTab"));
    }
    return fourHoles ? LookUpOption(is, "2Staple", kFourHolePunchPictures)
                     : LookUpOption(is, "2Staple", kPunchPictures);
}

int CBitmapCtrl_FinisherSummaryA::GetBitmapId() {
    fitPattern_ = IsFinisherFitPattern(data_) ? 1 : 0;
    return GetFinisherSummaryAId(data_);
}

int CBitmapCtrl_FinisherSummaryB::GetBitmapId() {
    fitPattern_ = IsFinisherFitPattern(data_) ? 1 : 0;
    return GetFinisherSummaryBId(data_);
}

}  // namespace Qzpf
