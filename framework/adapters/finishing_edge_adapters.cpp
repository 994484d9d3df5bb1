/*
 * Translates between the numeric codes of the finishing settings and the options or other IDs that
 * hold them. Nothing is cached: reads and writes go through ReadOption, WriteOption, ReadId and
 * WriteId with the caller's DEVMODE. Punch and staple share the "2Staple" option and its code
 * table, so a position written by one can change what the other reads. Both look at a mixed-size
 * ID before they look at a position. The margin edge is derived from a layout position code, and
 * the adjustment summary is computed from a dozen IDs and never written.
 */
#include "framework/adapters/finishing_edge_adapters.h"

namespace Qzpf {

namespace {

constexpr WORD kPunchEdgeIds[] = {344};
constexpr WORD kStapleEdgeIds[] = {326};
constexpr WORD kMarginEdgeIds[] = {325};
constexpr WORD kAdjustObjectIds[] = {273};

constexpr WORD kMixStapleId = 342;
constexpr WORD kMixPunchId = 343;
constexpr WORD kLayoutPositionId = 267;
constexpr WORD kLayoutClassId = 295;
constexpr WORD kLayoutKeyId = 7;
constexpr WORD kAdjustModeId = 1314;

// Staple sets turn 1542 into 1 and 1799 into 2 on ID 342, and reads turn them back. Punch knows
// only the first, through ID 343.
constexpr LONG kMixedSizes = 1542;
constexpr LONG kMixedSizesSecond = 1799;

// Reads search this table by name. Punch sets search it by code, while staple sets use
// kStapleRows, so a changed position has to be changed in both.
constexpr OptionCode kTwoStaplePositions[] = {
    {"P_L_L_T", 771}, {"P_T_L_R", 257}, {"P_B_L_L", 514}, {"P_R_L_B", 1028}};

// One settable staple value and the options it writes. A null feature means that only the menu
// option is written, as for "Off".
struct StapleRow {
    LONG value;
    const char* menu;
    const char* feature;
    const char* position;
};

// Used by SetValue only; GetValue works from its own tables and a fixed offset. A row changed here
// without them would no longer read back as the value that was set.
constexpr StapleRow kStapleRows[] = {
    {0, "Off", nullptr, nullptr},
    {259, "Staple1", "1Staple", "P_TL_L_TR"},
    {260, "Staple1", "1Staple", "P_TR_L_BR"},
    {515, "Staple1", "1Staple", "P_BL_L_TL"},
    {516, "Staple1", "1Staple", "P_BR_L_BL"},
    {774, "Staple1", "1Staple", "P_TL_L_TL"},
    {257, "Staple2", "2Staple", "P_T_L_R"},
    {514, "Staple2", "2Staple", "P_B_L_L"},
    {771, "Staple2", "2Staple", "P_L_L_T"},
    {1028, "Staple2", "2Staple", "P_R_L_B"},
    {2313, "Staple4", "2Staple", "P_T_L_R"},
    {2570, "Staple4", "2Staple", "P_B_L_L"},
    {2827, "Staple4", "2Staple", "P_L_L_T"},
    {3084, "Staple4", "2Staple", "P_R_L_B"},
};

}  // namespace

// ---- punch position -----------------------------------------------------------------

CDdmAdpt_PunchEdge::CDdmAdpt_PunchEdge(CDeviceModelMgr* owner)
    : CDdmAdpt_FixedIds(owner, kPunchEdgeIds, kDdmTypeChoice) {}

// The order decides the answer: "None" gives 0 even when mixed sizes are on, mixed sizes hide the
// position, and only then is the position read.
HRESULT CDdmAdpt_PunchEdge::GetValue(DEVMODEW* devmode, DWORD size, WORD, LONG* value) {
    std::string punch, position;
    if (value == nullptr || FAILED(ReadOption(devmode, size, "PunchHoleInMenu", punch)))
        return E_FAIL;
    if (punch == "None") {
        *value = 0;
        return S_OK;
    }
    LONG mixed = 0;
    // A failed read of ID 343 counts as no mixed sizes, so the punch position still works where
    // nothing serves that ID.
    if (SUCCEEDED(ReadId(devmode, size, kMixPunchId, &mixed)) && mixed == 1) {
        *value = kMixedSizes;
        return S_OK;
    }
    LONG code = 0;
    // The punch position is kept in "2Staple". An unreadable or unknown position fails with the
    // output untouched.
    if (FAILED(ReadOption(devmode, size, "2Staple", position)) ||
        !CodeForOption(kTwoStaplePositions, position, &code))
        return E_FAIL;
    *value = code;
    return S_OK;
}

HRESULT CDdmAdpt_PunchEdge::SetValue(DEVMODEW* devmode, DWORD size, WORD, LONG value) {
    if (value == 0) return WriteOption(devmode, size, "PunchHoleInMenu", "None");
    if (value == kMixedSizes) return WriteId(devmode, size, kMixPunchId, 1);
    const char* position = OptionForCode(kTwoStaplePositions, value);
    // A value without a table entry, such as 256, fails before anything is written.
    if (position == nullptr) return E_FAIL;
    return WriteOption(devmode, size, "2Staple", position);
}

bool CDdmAdpt_PunchEdge::EnumValues(WORD, std::vector<LONG>& values) {
    return AppendValues(values, {0, 257, 514, 771, 1028, kMixedSizes});
}

// ---- staple position ----------------------------------------------------------------

CDdmAdpt_StapleEdge::CDdmAdpt_StapleEdge(CDeviceModelMgr* owner)
    : CDdmAdpt_FixedIds(owner, kStapleEdgeIds, kDdmTypeChoice) {}

// The output is set to 0 first, so unlike the punch adapter this one returns 0 in it even when it
// fails.
HRESULT CDdmAdpt_StapleEdge::GetValue(DEVMODEW* devmode, DWORD size, WORD, LONG* value) {
    if (value == nullptr) return E_FAIL;
    *value = 0;
    LONG mixed = 0;
    // An unreadable ID 342, or a value other than 1 and 2, falls through to the menu option.
    if (SUCCEEDED(ReadId(devmode, size, kMixStapleId, &mixed))) {
        if (mixed == 1) {
            *value = kMixedSizes;
            return S_OK;
        }
        if (mixed == 2) {
            *value = kMixedSizesSecond;
            return S_OK;
        }
    }
    std::string menu;
    // A missing menu option reads as no staple and succeeds, whereas a missing position further
    // down is an error.
    if (FAILED(ReadOption(devmode, size, "StapleInMenu", menu))) return S_OK;
    // "Staple4" has no position option of its own and shares the one of "Staple2".
    const char* feature = menu == "Staple1"                        ? "1Staple"
                          : menu == "Staple2" || menu == "Staple4" ? "2Staple"
                                                                   : nullptr;
    if (feature == nullptr) return S_OK;
    std::string position;
    if (FAILED(ReadOption(devmode, size, feature, position))) return E_FAIL;
    if (menu == "Staple1") {
        static constexpr OptionCode kOne[] = {
            {"P_TL_L_TL", 774}, {"P_TL_L_TR", 259}, {"P_BL_L_TL", 515}, {"P_TR_L_BR", 260}};
        // 516 stands for "P_BR_L_BL", which the table leaves out. CodeForOption keeps the preset
        // when it finds no match, so an unknown position also reads as 516.
        LONG code = 516;
        CodeForOption(kOne, position, &code);
        *value = code;
        return S_OK;
    }
    // The preset also answers for an unknown position. With "Staple4" and "P_B_L_L" the code is
    // 514, and 514 + 2056 gives 2570.
    LONG code = 1028;
    CodeForOption(kTwoStaplePositions, position, &code);
    // The four-staple positions are the two-staple ones plus 2056.
    *value = menu == "Staple4" ? code + 2056 : code;
    return S_OK;
}

HRESULT CDdmAdpt_StapleEdge::SetValue(DEVMODEW* devmode, DWORD size, WORD, LONG value) {
    if (value == kMixedSizes) return WriteId(devmode, size, kMixStapleId, 1);
    if (value == kMixedSizesSecond) return WriteId(devmode, size, kMixStapleId, 2);
    for (const StapleRow& row : kStapleRows) {
        if (row.value != value) continue;
        HRESULT mixed = S_OK;
        // ID 342 is cleared before the menu is written, because while it reads 1 or 2 GetValue
        // would report mixed sizes instead of the four-staple position. Other rows leave that ID
        // alone.
        if (std::string_view(row.menu) == "Staple4")
            mixed = WriteId(devmode, size, kMixStapleId, 0);
        const HRESULT menu = WriteOption(devmode, size, "StapleInMenu", row.menu);
        HRESULT position = S_OK;
        if (row.feature != nullptr)
            position = WriteOption(devmode, size, row.feature, row.position);
        // Each write is attempted even after another has failed, and nothing is rolled back. The
        // list order ranks the errors: position, then menu, then ID 342.
        return FirstFailure({position, menu, mixed});
    }
    return E_FAIL;
}

bool CDdmAdpt_StapleEdge::EnumValues(WORD, std::vector<LONG>& values) {
    AppendValues(values, {0, 774, 259, 260, 516, 515, 257, 514, 771, 1028});
    // The four-staple values are offered only where the menu option allows "Staple4".
    if (IsOptionAllowed("StapleInMenu", "Staple4")) AppendValues(values, {2313, 2570, 2827, 3084});
    return AppendValues(values, {kMixedSizes, kMixedSizesSecond});
}

// ---- margin edge --------------------------------------------------------------------

CDdmAdpt_MarginEdge::CDdmAdpt_MarginEdge(CDeviceModelMgr* owner)
    : CDdmAdpt_FixedIds(owner, kMarginEdgeIds, kDdmTypeChoice) {}

HRESULT CDdmAdpt_MarginEdge::GetValue(DEVMODEW* devmode, DWORD size, WORD, LONG* value) {
    LONG code = 0;
    if (value == nullptr || FAILED(ReadId(devmode, size, kLayoutPositionId, &code))) return E_FAIL;
    // Position codes 0 to 8 to edges; any other code is no edge.
    static constexpr LONG kEdges[] = {0, 3, 4, 3, 2, 1, 1, 4, 2};
    // The check keeps the index inside the nine entries. Several codes share an edge (5 and 6 both
    // give 1), so the edge alone does not tell SetValue which code to write.
    if (code < 0 || code > 8) return E_FAIL;
    *value = kEdges[code];
    return S_OK;
}

HRESULT CDdmAdpt_MarginEdge::SetValue(DEVMODEW* devmode, DWORD size, WORD, LONG value) {
    LONG classValue = 1;
    LONG key = 1;
    LONG current = 0;
    // The class and key only select among the codes for one edge. When they cannot be read, 1 is
    // used so that the margin can still be set.
    if (FAILED(ReadId(devmode, size, kLayoutClassId, &classValue))) classValue = 1;
    if (FAILED(ReadId(devmode, size, kLayoutKeyId, &key))) key = 1;
    ReadId(devmode, size, kLayoutPositionId, &current);
    // Clearing comes before the class and key checks, so it works whatever those two hold.
    if (value == 0) return WriteId(devmode, size, kLayoutPositionId, 0);
    if (value < 1 || value > 4) return E_FAIL;
    int layoutClass = 0;
    // The class values fall into two groups that share table columns; one in neither group, such
    // as 3, is refused.
    if (classValue == 1 || classValue == 4 || classValue == 9 || classValue == 16) layoutClass = 1;
    if (classValue == 2 || classValue == 8 || classValue == 32) layoutClass = 2;
    if (layoutClass == 0 || (key != 1 && key != 2)) return E_FAIL;
    // Rows: edge 1 to 4; columns: key 1 class 1, key 1 class 2, key 2 class 1, key 2 class 2.
    static constexpr LONG kCodes[4][4] = {{6, 5, 5, 6}, {8, 4, 4, 8}, {1, 3, 3, 1}, {2, 7, 7, 2}};
    // Edge 4 with key 1 and class value 2 takes row 3, column 0 * 2 + 1 = 1, which is code 7.
    // GetValue maps code 7 back to edge 4.
    const LONG code = kCodes[value - 1][(key - 1) * 2 + (layoutClass - 1)];
    return WriteId(devmode, size, kLayoutPositionId, code);
}

bool CDdmAdpt_MarginEdge::EnumValues(WORD, std::vector<LONG>& values) {
    return AppendValues(values, {0, 1, 2, 3, 4});
}

// ---- adjustment summary -------------------------------------------------------------

CDdmAdpt_AdjustObject::CDdmAdpt_AdjustObject(CDeviceModelMgr* owner)
    : CDdmAdpt_FixedIds(owner, kAdjustObjectIds, kDdmTypeChoice) {}

HRESULT CDdmAdpt_AdjustObject::GetValue(DEVMODEW* devmode, DWORD size, WORD, LONG* value) {
    struct Group {
        WORD ids[3];
        LONG bit;
    };
    // The first three groups give one bit each. The fourth has its own IDs and sets the three bits
    // together.
    static constexpr Group kGroups[] = {
        {{275, 279, 283}, 1},
        {{276, 280, 284}, 2},
        {{277, 281, 285}, 4},
        {{274, 278, 282}, 7},
    };
    LONG mode = 0;
    if (value == nullptr || FAILED(ReadId(devmode, size, kAdjustModeId, &mode))) return E_FAIL;
    // Mode 1 looks at the three separate groups; any other mode looks only at the last one.
    const std::span<const Group> groups =
        mode == 1 ? std::span<const Group>(kGroups, 3) : std::span<const Group>(kGroups + 3, 1);
    // Collected in a local, so a failure halfway leaves the caller's value untouched. In mode 1,
    // non-zero IDs 283 and 280 give 1 | 2 = 3.
    LONG result = 0;
    for (const Group& group : groups) {
        for (WORD id : group.ids) {
            LONG v = 0;
            if (FAILED(ReadId(devmode, size, id, &v))) return E_FAIL;
            if (v != 0) {
                result |= group.bit;
                // One non-zero value settles the group, so the IDs after it are not read and
                // cannot make the call fail.
                break;
            }
        }
    }
    *value = result;
    return S_OK;
}

HRESULT CDdmAdpt_AdjustObject::SetValue(DEVMODEW*, DWORD, WORD, LONG) {
    return S_OK;
}

bool CDdmAdpt_AdjustObject::EnumValues(WORD, std::vector<LONG>& values) {
    return AppendValues(values, {0, 1, 2});
}

}  // namespace Qzpf
