/*
 * Answers questions about print settings by reading options and attributes as text from a manager
 * object and turning them into codes, names or flags through comparisons and fixed tables. Nothing
 * is cached here, so an answer reflects the manager's state at the time of the call. Staple and
 * punch codes share one orientation rule, and the booklet queries share one table choice that
 * depends on the device. A smaller group writes options back: the layout reset, the mail bin
 * switch and the name/value blocks.
 */
#include "framework/util/settings_queries.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <list>
#include <span>

#include "framework/constraints/cst_info.h"
#include "framework/constraints/cst_macro.h"
#include "framework/model/data_mgr.h"
#include "framework/util/locale_helpers.h"
#include "framework/util/number_parse.h"
#include "framework/util/text_convert.h"
#include "platform/base/text.h"

namespace Qzpf {
namespace {

// The current option, or an empty text when it cannot be read.
std::string Read(IDeviceModelMgr* manager, const char* feature) {
    std::string value;
    // An unreadable option becomes an empty text, which differs from every keyword. Callers that
    // test with != therefore treat it like a setting that is not the named one.
    if (manager == nullptr || manager->GetOption(feature, value) != S_OK) value.clear();
    return value;
}

// Unlike Read, this separates an option that could not be read from one whose value is empty. The
// text is cleared again after a failure so that nothing the call may have written reaches the
// caller.
bool ReadOk(IDeviceModelMgr* manager, const char* feature, std::string& value) {
    value.clear();
    if (manager == nullptr) return false;
    if (manager->GetOption(feature, value) == S_OK) return true;
    value.clear();
    return false;
}

bool ReadOk(IDataMgr* dataMgr, const std::string& feature, std::string& value) {
    value.clear();
    if (dataMgr == nullptr) return false;
    if (dataMgr->GetOption(feature, value) == S_OK) return true;
    value.clear();
    return false;
}

bool Contains(std::string_view text, std::string_view part) {
    return text.find(part) != std::string_view::npos;
}

// A {portrait, landscape} code pair chosen by the finishing orientation.
WORD Pick(bool portrait, WORD p, WORD l) {
    return portrait ? p : l;
}

// One allowed combination of page size and output size. A paper has a row for each output it may
// go to, so checking a paper alone and checking a pair are both plain scans.
struct BookletPair {
    const char* paper;
    const char* output;
};

constexpr BookletPair kBookletA3[] = {
    {"A3", "A3"},
    {"A3", "A4"},
    {"A4", "A3"},
    {"A4", "A4"},
    {"A5", "A4"},
    {"A5", "A3"},
    {"B4", "B4"},
    {"B5", "B4"},
    {"Tabloid", "Tabloid"},
    {"Tabloid", "Letter"},
    {"Letter", "Tabloid"},
    {"Letter", "Letter"},
    {"Statement", "Letter"},
    {"Statement", "Tabloid"},
};
// Outputs here stop at A4 and Letter. For example, A4 onto A3 is a row of the table above but not
// of this one.
constexpr BookletPair kBookletA4[] = {
    {"A4", "A4"},
    {"A5", "A4"},
    {"Letter", "Letter"},
    {"Statement", "Letter"},
};

// IsA3Device answers true when the setting cannot be read, so the larger table is the default.
std::span<const BookletPair> BookletTable(IDeviceModelMgr* manager) {
    if (IsA3Device(manager)) return kBookletA3;
    return kBookletA4;
}

// The order of the returned names matters: form codes are positions in these lists.
bool GetPaperList(IDeviceModelMgr* manager, DWORD mask, std::vector<std::string>& list) {
    list.clear();
    return manager != nullptr && manager->GetOptionNames("PaperSize", list, mask) == S_OK;
}

// The first "*DdmMap:" value of a "PaperSize" option.
bool FirstDdmMap(IDeviceModelMgr* manager, const std::string& option, std::string& value) {
    // The manager must not be null here; both callers check it before they get this far.
    std::vector<std::string> values;
    if (manager->GetOptionAttributeValues("PaperSize", option, "*DdmMap:", values) != S_OK ||
        values.empty())
        return false;
    value = values.front();
    return true;
}

constexpr char kNotDefined[] = "NotDefined";

// A run of old IDs shifted as a whole onto an equally long run of new ones, with both ends
// inclusive. The row {289, 290, 1832, 1833} sends 290 to 1833.
struct IdSegment {
    WORD oldFirst;
    WORD oldLast;
    WORD newFirst;
    WORD newLast;
};

// A block of old IDs and the slice of kIdSegments that serves it. The ID bounds are inclusive,
// while segmentEnd is one past the last row. An ID can lie inside a block and still have no
// segment, as 981 does.
struct IdRange {
    WORD first;
    WORD last;
    WORD segmentBegin;
    WORD segmentEnd;
};

constexpr IdSegment kIdSegments[] = {
    // 1-25
    {1, 25, 1, 25},
    // 257-303
    {257, 288, 257, 288},
    {289, 290, 1832, 1833},
    {291, 303, 291, 303},
    // 304-351
    {304, 336, 304, 336},
    {337, 337, 1829, 1829},
    {338, 346, 338, 346},
    {347, 347, 1831, 1831},
    {348, 351, 348, 351},
    // 352-399
    {352, 377, 352, 377},
    {378, 378, 1830, 1830},
    {379, 399, 379, 399},
    // 400-447
    {400, 414, 400, 414},
    {415, 434, 1834, 1853},
    {435, 447, 435, 447},
    // 4097-4129
    {4097, 4104, 448, 455},
    {4105, 4129, 458, 482},
    // 449-512
    {449, 462, 1281, 1294},
    {463, 463, 4129, 4129},
    {464, 499, 1296, 1331},
    {500, 512, 1335, 1347},
    // 961-985
    {961, 980, 1348, 1367},
    {984, 985, 1371, 1372},
    // 513-578
    {513, 548, 1793, 1828},
    {549, 552, 1855, 1858},
    {553, 568, 1861, 1876},
    {569, 569, 1878, 1878},
    {571, 578, 1880, 1887},
    // 2305-2560
    {2305, 2560, 2305, 2560},
    // 769-831
    {769, 800, 4097, 4128},
    {801, 810, 4353, 4362},
    {811, 812, 4366, 4367},
    {813, 822, 4130, 4139},
    {823, 823, 4368, 4368},
    {824, 825, 4140, 4141},
    {826, 826, 4369, 4369},
    {827, 829, 4142, 4144},
    {830, 831, 4370, 4371},
    // 897-928
    {897, 928, 4609, 4640},
    // 1025-1116
    {1025, 1025, 5121, 5121},
    {1026, 1026, 1333, 1333},
    {1027, 1027, 5123, 5123},
    {1028, 1028, 1332, 1332},
    {1029, 1029, 4365, 4365},
    {1030, 1031, 5126, 5127},
    {1032, 1032, 1334, 1334},
    {1033, 1036, 5129, 5132},
    {1037, 1037, 456, 456},
    {1038, 1042, 5134, 5138},
    {1043, 1044, 1859, 1860},
    {1045, 1054, 5141, 5150},
    {1055, 1055, 457, 457},
    {1056, 1057, 5152, 5153},
    {1058, 1058, 4363, 4363},
    {1059, 1061, 5155, 5157},
    {1062, 1062, 4364, 4364},
    {1063, 1116, 5159, 5212},
    // 1281-1678
    {1281, 1281, 8201, 8201},
    {1297, 1298, 8202, 8203},
    {1307, 1310, 8204, 8207},
    {1311, 1320, 5889, 5898},
    {1321, 1330, 5909, 5918},
    {1331, 1340, 5929, 5938},
    {1341, 1415, 6145, 6219},
    {1416, 1425, 6401, 6410},
    {1426, 1429, 8208, 8211},
    {1430, 1439, 5899, 5908},
    {1536, 1545, 5919, 5928},
    {1546, 1555, 5939, 5948},
    {1556, 1556, 8212, 8212},
    {1557, 1661, 6220, 6324},
    {1662, 1671, 6411, 6420},
    {1672, 1674, 8213, 8215},
    {1676, 1676, 8217, 8217},
    {1678, 1678, 8219, 8219},
    // 36865-36874
    {36865, 36868, 29186, 29189},
    {36869, 36869, 29185, 29185},
    {36870, 36874, 29190, 29194},
    // 8193-9501
    {8193, 8198, 29195, 29200},
    {8199, 8215, 29202, 29218},
    {8216, 8216, 29221, 29221},
    {8217, 8231, 29231, 29245},
    {8232, 8233, 29247, 29248},
    {8234, 8239, 29252, 29257},
    {8240, 8241, 29259, 29260},
    {8242, 8242, 29262, 29262},
    {8243, 8244, 29264, 29265},
    {8275, 8276, 29306, 29307},
    {8245, 8272, 29275, 29302},
    {8273, 8274, 29304, 29305},
    {8277, 8278, 29308, 29309},
    {9473, 9473, 29201, 29201},
    {9474, 9475, 29219, 29220},
    {9476, 9484, 29222, 29230},
    {9485, 9485, 29246, 29246},
    {9486, 9488, 29249, 29251},
    {9489, 9489, 29258, 29258},
    {9490, 9490, 29261, 29261},
    {9491, 9491, 29263, 29263},
    {9492, 9500, 29266, 29274},
    {9501, 9501, 29303, 29303},
};

// The last two numbers of each entry are row positions in kIdSegments: {257, 303, 1, 4} uses rows
// 1, 2 and 3. Inserting or removing a segment shifts the positions in every later entry, so both
// tables must be edited together.
constexpr IdRange kIdRanges[] = {
    {1, 25, 0, 1},        {257, 303, 1, 4},     {304, 351, 4, 9},       {352, 399, 9, 12},
    {400, 447, 12, 15},   {4097, 4129, 15, 17}, {449, 512, 17, 21},     {961, 985, 21, 23},
    {513, 578, 23, 28},   {2305, 2560, 28, 29}, {769, 831, 29, 38},     {897, 928, 38, 39},
    {1025, 1116, 39, 57}, {1281, 1678, 57, 75}, {36865, 36874, 75, 78}, {8193, 9501, 78, 101},
};

// Proves at compile time that the slices are non-empty, follow one another without gaps and end
// exactly at the table's end, that each segment stays inside its block, and that its old and new
// runs have equal length. An index past the table also stops the build, since constant evaluation
// rejects it. Overlapping segments are not detected; the lookup would take the first.
constexpr bool IdTableIsConsistent() {
    WORD next = 0;
    for (const IdRange& r : kIdRanges) {
        if (r.segmentBegin != next || r.segmentEnd <= r.segmentBegin) return false;
        for (WORD i = r.segmentBegin; i < r.segmentEnd; ++i) {
            const IdSegment& s = kIdSegments[i];
            if (s.oldFirst < r.first || s.oldLast > r.last || s.oldLast < s.oldFirst ||
                s.oldLast - s.oldFirst != s.newLast - s.newFirst)
                return false;
        }
        next = r.segmentEnd;
    }
    return next == std::size(kIdSegments);
}
static_assert(IdTableIsConsistent());

}  // namespace

// ---- finishing codes ------------------------------------------------------------

std::string NupKeyword(const std::string& option) {
    // Accepts both spellings of the setting: "4" becomes "4Up", while "4Up" or an unlisted value
    // passes through unchanged.
    static constexpr const char* kKeywords[][2] = {{"1", "None"},  {"2", "2Up"},  {"4", "4Up"},
                                                   {"6", "6Up"},   {"8", "8Up"},  {"9", "9Up"},
                                                   {"16", "16Up"}, {"32", "32Up"}};
    for (const auto& [count, keyword] : kKeywords)
        if (option == count) return keyword;
    return option;
}

std::string GetFinishingOrientation(IDeviceModelMgr* manager) {
    bool portrait = Read(manager, "Orientation") == "Portrait";
    const std::string nup = NupKeyword(Read(manager, "MultipleUp"));
    // The four named layouts keep the page's orientation and every other value turns it. Portrait
    // with "2" becomes "2Up" and yields Landscape, while Portrait with "4" stays Portrait. An
    // orientation that cannot be read starts out as landscape.
    if (nup != "None" && nup != "4Up" && nup != "9Up" && nup != "16Up") portrait = !portrait;
    return portrait ? "Portrait" : "Landscape";
}

// Returns 0 for no stapling, otherwise a code settled by the first rule that applies: folding
// type, then mixed page sizes, then staple count with position and orientation. The order of the
// tests is what gives the earlier settings precedence.
WORD GetStapleKind(IDeviceModelMgr* manager) {
    std::string staple;
    if (!ReadOk(manager, "StapleInMenu", staple)) return 0;
    // Tested before the "Off" checks, so this folding type yields 11 even when the staple menu is
    // off. GetFoldingKind reports 5 for the same value.
    if (Read(manager, "FoldingType") == "BiFoldAndStapleMultiple") return 11;
    // Only an explicit "False" leads past this branch; an unreadable setting counts as mixed
    // sizes. Position and orientation play no part here, just whether there is one staple or
    // another arrangement.
    if (Read(manager, "EnableMixSizePrint") != "False") {
        if (staple == "Off") return 0;
        return staple == "Staple1" ? 9 : 10;
    }
    if (staple == "Off") return 0;
    const bool portrait = GetFinishingOrientation(manager) == "Portrait";
    if (staple == "Staple1") {
        // The position value serves both orientations and Pick selects the half that applies. With
        // P_TL_L_TR, a Portrait page printed 2Up has a Landscape finishing orientation, so the
        // code is 4 rather than 2.
        const std::string pos = Read(manager, "1Staple");
        if (pos == "P_TL_L_TL") return Pick(portrait, 2, 2);
        if (pos == "P_TL_L_TR") return Pick(portrait, 2, 4);
        if (pos == "P_BL_L_TL") return Pick(portrait, 8, 2);
        if (pos == "P_TR_L_BR") return Pick(portrait, 4, 6);
        // Any other position, including an unreadable one, ends up on this last pair.
        return Pick(portrait, 6, 8);
    }
    const std::string pos = Read(manager, "2Staple");
    if (staple == "Staple2") {
        if (pos == "P_L_L_T") return Pick(portrait, 1, 3);
        if (pos == "P_T_L_R") return Pick(portrait, 3, 5);
        if (pos == "P_B_L_L") return Pick(portrait, 7, 1);
        return Pick(portrait, 5, 7);
    }
    // Reached by staple values other than "Off", "Staple1" and "Staple2". They use the same
    // position setting as "Staple2" but have their own codes, 12 to 15.
    if (pos == "P_L_L_T") return Pick(portrait, 12, 13);
    if (pos == "P_T_L_R") return Pick(portrait, 13, 14);
    if (pos == "P_B_L_L") return Pick(portrait, 15, 12);
    return Pick(portrait, 14, 15);
}

WORD GetPunchKind(IDeviceModelMgr* manager) {
    std::string punch;
    if (!ReadOk(manager, "PunchHoleInMenu", punch)) return 0;
    // Mixed sizes must be explicitly "True" here, unlike in GetStapleKind, so an unreadable
    // setting continues to the position rules.
    if (Read(manager, "EnableMixSizePrint") == "True" && punch != "None") return 5;
    if (punch == "None") return 0;
    const bool portrait = GetFinishingOrientation(manager) == "Portrait";
    // The punch edge comes from the two-staple position, which keeps holes and staples on the same
    // side. P_B_L_L gives 4 for Portrait and 1 for Landscape.
    const std::string pos = Read(manager, "2Staple");
    if (pos == "P_L_L_T") return Pick(portrait, 1, 2);
    if (pos == "P_T_L_R") return Pick(portrait, 2, 3);
    if (pos == "P_B_L_L") return Pick(portrait, 4, 1);
    return Pick(portrait, 3, 4);
}

WORD GetFoldingKind(IDeviceModelMgr* manager) {
    // The half-sheet fold takes precedence: when it is on, FoldingType is not looked at.
    if (Read(manager, "ZFoldHalfSheet") == "On")
        return Read(manager, "EnableMixSizePrint") == "True" ? 6 : 1;
    const std::string fold = Read(manager, "FoldingType");
    if (fold == "BiFoldSingleInside" || fold == "BiFoldSingleOutside") return 4;
    if (fold == "BiFoldMutiple" || fold == "BiFoldAndStapleMultiple") return 5;
    if (fold == "CTriFoldSingleInside" || fold == "CTriFoldSingleOutside") return 3;
    if (fold == "ZTriFoldSingleInside" || fold == "ZTriFoldSingleOutside") return 2;
    return 0;
}

// ---- trays --------------------------------------------------------------------------

LONG GetTrayNumberForComposition(IDataMgr* dataMgr, LONG tray) {
    std::string composition;
    // If the composition cannot be read, the tray number is returned as it came in.
    if (!ReadOk(dataMgr, "TrayComposition", composition)) return tray;
    return MapTrayNumberForComposition(composition == "4TrayHC", tray);
}

// ---- paper -------------------------------------------------------------------------

bool IsA3Device(IDeviceModelMgr* manager) {
    std::string value;
    // Only a readable "False" makes this false. A null manager or an unreadable option counts as
    // an A3 device, which also decides the booklet table and the fallback paper.
    return !(ReadOk(manager, "pfsst_A3Device", value) && value == "False");
}

bool HasNoPaperFromTray(std::string_view option) {
    return !Contains(option, "PaperFromTray");
}

bool IsBookletPaper(IDeviceModelMgr* manager, std::string_view paper) {
    for (const BookletPair& row : BookletTable(manager))
        if (paper == row.paper) return true;
    return false;
}

bool IsBookletPaperPair(IDeviceModelMgr* manager, std::string_view paper,
                        std::string_view outputPaper) {
    for (const BookletPair& row : BookletTable(manager))
        if (paper == row.paper && outputPaper == row.output) return true;
    return false;
}

// Always sets a result and returns true. A chosen output size is considered first, then the page
// size itself, and last a default that depends on the country and on whether the device takes A3.
bool GetBookletPaper(IDeviceModelMgr* manager, const std::string& paper,
                     const std::string& outputPaper, std::string& result) {
    // An unreadable BookletFitToNewPage counts as on. In this branch a listed pair keeps the page
    // size and an unlisted one takes the output size: on an A3 device, A3 with output B5 gives B5.
    if (Read(manager, "BookletFitToNewPage") != "Off" && HasNoPaperFromTray(outputPaper)) {
        result = IsBookletPaperPair(manager, paper, outputPaper) ? paper : outputPaper;
    } else if (IsBookletPaper(manager, paper)) {
        result = paper;
    } else if (IsLetterCountry()) {
        result = IsA3Device(manager) ? "Tabloid" : "Letter";
    } else {
        result = IsA3Device(manager) ? "A3" : "A4";
    }
    return true;
}

bool GetBookletPaperForPS(IDeviceModelMgr* manager, const std::string& paper,
                          const std::string& outputPaper, std::string& result) {
    const bool ok = GetBookletPaper(manager, paper, outputPaper, result);
    // The choice above copes with a null manager, but the attribute calls below need a real one.
    if (manager == nullptr) return ok;
    std::string support;
    // The result changes to A4 only when the attribute can be read and says "False"; a description
    // without it keeps the size. The first attribute governs both Tabloid and Letter, the second
    // governs Statement.
    if (result == "Tabloid" || result == "Letter") {
        if (manager->GetGlobalAttributeString("*CapSupport_PSSignatureSizeTabloid:", support) ==
                S_OK &&
            support == "False")
            result = "A4";
    } else if (result == "Statement") {
        if (manager->GetGlobalAttributeString("*CapSupport_PSSignatureSizeLetter:", support) ==
                S_OK &&
            support == "False")
            result = "A4";
    }
    return ok;
}

bool GetPaperDimensionMm(IDeviceModelMgr* manager, const std::string& feature,
                         std::array<LONG, 2>& out) {
    // Zeroed at the start, so every failing path leaves {0, 0} rather than an old or half-filled
    // pair.
    out = {0, 0};
    std::string option;
    if (!ReadOk(manager, feature.c_str(), option)) return false;
    std::vector<std::string> values;
    if (manager->GetOptionAttributeValues(feature, option, "PaperDimension", values) != S_OK ||
        values.size() < 2)
        return false;
    LONG first = 0;
    LONG second = 0;
    if (!ParseSignedDecimal(values[0].c_str(), &first) ||
        !ParseSignedDecimal(values[1].c_str(), &second))
        return false;
    // Integer division drops the remainder, so 21590 gives 215. The two values are then ordered
    // shorter side first, whichever way round the description lists them.
    first /= 100;
    second /= 100;
    out = {std::min(first, second), std::max(first, second)};
    return true;
}

// Compares the pairs element by element, so both need the same ordering, such as the shorter-first
// one from GetPaperDimensionMm. From {210, 297}, {200, 297} gives FACE and {200, 287} gives
// FULLBLEED. {210, 287}, smaller only in the second value, matches nothing: the text is cleared
// and the result is false.
bool ClassifyPrintableArea(const std::array<LONG, 2>& first, const std::array<LONG, 2>& second,
                           std::string& out) {
    if (first == second)
        out = "OFF";
    else if (second[0] < first[0] && second[1] == first[1])
        out = "FACE";
    else if (second[0] < first[0] && second[1] < first[1])
        out = "FULLBLEED";
    else
        out.clear();
    return !out.empty();
}

// Returns a code as decimal text: "0" when the paper is undefined or a list cannot be fetched,
// "256" when the option has no mapping value. MapDdmCodeToPaperSize goes the other way.
std::string MapPaperSizeThroughDdmMap(IDeviceModelMgr* manager, const std::string& paperOption) {
    if (paperOption == kNotDefined || manager == nullptr) return "0";
    std::vector<std::string> list;
    std::string value;
    if (!GetPaperList(manager, kPaperListDescription, list)) return "0";
    // The described sizes are searched before the forms, so a name found in both gets its mapping
    // value and not a form code.
    if (std::find(list.begin(), list.end(), paperOption) != list.end())
        return FirstDdmMap(manager, paperOption, value) ? value : "256";
    const std::pair<DWORD, DWORD> forms[] = {{kPaperListFormsA, 20000}, {kPaperListFormsB, 10000}};
    for (const auto& [mask, base] : forms) {
        if (!GetPaperList(manager, mask, list)) return "0";
        const auto it = std::find(list.begin(), list.end(), paperOption);
        // A form's code is its list's base plus its position: the third name in the first list
        // becomes 20002, in the second 10002. Such a code stays meaningful only while the list
        // keeps its order.
        if (it != list.end()) return std::to_string(base + (it - list.begin()));
    }
    return FirstDdmMap(manager, paperOption, value) ? value : "256";
}

std::string MapDdmCodeToPaperSize(IDeviceModelMgr* manager, const std::string& code) {
    DWORD value = 0;
    // Zero is the forward mapping's answer for an undefined paper, so it leads back to NotDefined
    // along with text that is not a number.
    if (manager == nullptr || !ParseUnsignedDecimal(code.c_str(), &value) || value == 0)
        return kNotDefined;
    std::vector<std::string> list;
    if (value >= 10000) {
        const bool formsA = value >= 20000;
        if (!GetPaperList(manager, formsA ? kPaperListFormsA : kPaperListFormsB, list))
            return kNotDefined;
        // Undoes the base plus position sum: 20002 becomes index 2 of the first forms list. A
        // position beyond the list is not final, because an option's own mapping value may also be
        // 10000 or more, so the scan below still runs.
        const DWORD index = value - (formsA ? 20000 : 10000);
        if (index < list.size()) return list[index];
    }
    if (!GetPaperList(manager, kPaperListDescription, list)) return kNotDefined;
    for (const std::string& option : list) {
        std::string text;
        DWORD mapped = 0;
        // If several options share a mapping value, the first in list order is returned.
        if (FirstDdmMap(manager, option, text) && ParseUnsignedNumber(text.c_str(), &mapped) &&
            mapped == value)
            return option;
    }
    return kNotDefined;
}

// ---- features and layout ---------------------------------------------------------

bool IsFeatureValue(IDataMgr* dataMgr, const std::string& feature, const std::string& option) {
    std::string current;
    // An option that cannot be read matches nothing, not even an empty `option`.
    return ReadOk(dataMgr, feature, current) && current == option;
}

bool IsCurrentOptionListed(IDataMgr* dataMgr, const std::string& feature) {
    std::string current;
    if (!ReadOk(dataMgr, feature, current)) return false;
    std::vector<std::string> options;
    if (dataMgr->GetOptionNames(feature, options, 0) != S_OK) return false;
    // False here means the current value is no longer among the options the feature offers.
    return std::find(options.begin(), options.end(), current) != options.end();
}

bool IsCurrentOptionConstrained(IDataMgr* dataMgr, const std::string& feature) {
    std::string current;
    if (!ReadOk(dataMgr, feature, current)) return false;
    CCstOptionsInfo states;
    // Any success code is accepted here, not just S_OK as in the option queries.
    if (FAILED(dataMgr->GetConstrainedOptions(0, 0, feature.c_str(), states))) return false;
    for (const CstOptionState& s : states.GetList())
        if (s.option == current && s.state == kCstMarked) return true;
    return false;
}

namespace {

// Layout trees are a few levels deep; the bound keeps a description whose
// elements name each other from recursing without end.
constexpr int kMaxLayoutDepth = 32;

// Walks the tree depth first and resets the features of the element's descendants. The starting
// element's own features are left alone.
void ResetBelow(IDataMgr* dataMgr, const char* element, int depth) {
    if (depth >= kMaxLayoutDepth) return;
    std::list<std::string> children;
    if (!dataMgr->EnumLayout(element, children, false)) return;
    for (const std::string& child : children) {
        std::vector<std::string> features;
        // The return value is not needed: with no features listed the inner loop does nothing, and
        // the walk still goes on to the child's own children.
        dataMgr->EnumLayoutFeatures(child.c_str(), features);
        for (const std::string& feature : features) {
            std::vector<std::string> defaults;
            // A feature without a default keeps its current value.
            if (dataMgr->GetFeatureAttributeValues(feature, "DefaultOption", defaults) == S_OK &&
                !defaults.empty())
                dataMgr->SetOption(feature, defaults.front());
        }
        ResetBelow(dataMgr, child.c_str(), depth + 1);
    }
}

}  // namespace

bool ResetLayoutFeaturesToDefault(IDataMgr* dataMgr, const char* element) {
    if (dataMgr == nullptr || element == nullptr) return true;
    try {
        // The result is true whatever happens, and settings already reset before an exception keep
        // their defaults.
        ResetBelow(dataMgr, element, 0);
    } catch (const std::exception&) {
        // An element the layout does not know: nothing below it to reset.
    }
    return true;
}

bool IsWatermarkSelected(IDeviceModelMgr* manager) {
    std::u16string name;
    // A readable but empty name means that no watermark is chosen.
    return manager != nullptr && manager->GetOptionW("wmName", name) == S_OK && !name.empty();
}

bool IsAnyHeaderFooterItemOn(IDeviceModelMgr* manager) {
    for (const char* item : {"HFUserNameToPrint", "HFUserIDToPrint", "HFDocNameToPrint",
                             "HFPageNumberToPrint", "HFDateToPrint", "HFTimeToPrint"})
        if (Read(manager, item) == "On") return true;
    return false;
}

bool IsGlobalAttributeTrue(IDeviceModelMgr* manager, const std::string& keyword) {
    std::string text;
    return manager != nullptr && manager->GetGlobalAttributeString(keyword, text) == S_OK &&
           text == "True";
}

bool EvaluateConstraintMacro(IDeviceModelMgr* manager, const char* expression, const char* feature,
                             CstOptionSet& options) {
    if (manager == nullptr) return false;
    return EvaluateCstMacro(manager->GetPlugInDescription(), manager, expression, feature, options);
}

bool IsWarningDisplayOn(IDeviceModelMgr* manager) {
    return Read(manager, "WarningDisplaying") == "Show";
}

HRESULT GetBidiQueryName(IDataMgr* dataMgr, std::u16string& out) {
    std::string set;
    // `out` is written only on the S_OK paths; an unreadable or unlisted feature set leaves it as
    // it was.
    if (!ReadOk(dataMgr, "pfsst_FeatureSet", set)) return E_FAIL;
    if (set == "QZ" || set == "TNQ") {
        out = u"GetTrayInfomation";
        return S_OK;
    }
    if (set == "KD") {
        out = u"BiDirectionalCommunication";
        return S_OK;
    }
    return E_FAIL;
}

UINT GetDescriptionCodePage(IDeviceModelMgr* manager) {
    std::string set;
    std::vector<std::string> values;
    DWORD codePage = 0;
    // Each step depends on the one before, and if any of them fails the system's ANSI code page is
    // used. A parsed value of zero is refused as well.
    if (ReadOk(manager, "pfsst_FeatureSet", set) &&
        manager->GetOptionAttributeValues("pfsst_FeatureSet", set, "*CodePage:", values) == S_OK &&
        !values.empty() && ParseUnsignedDecimal(values.front().c_str(), &codePage) && codePage != 0)
        return codePage;
    return GetACP();
}

bool ApplyMailBinOutputMethod(IDeviceModelMgr* manager, const std::string& method) {
    if (Read(manager, "SpecifyMailboxBin") != "System") return false;
    const std::string current = Read(manager, "OutputMethod");
    if (method == current || !Contains(method, "MailBin")) return false;
    // Moving from one mail bin to another is always allowed. Coming from a different output
    // method, the current bin must be one of the two named trays.
    if (!Contains(current, "MailBin")) {
        const std::string bin = Read(manager, "OutputBin");
        if (bin != "TopTray" && bin != "CenterTray") return false;
    }
    // The method is set before the bin, so a failure on the bin returns false with the new method
    // already in place.
    if (manager->SetOption("OutputMethod", method) != S_OK) return false;
    std::string bin = method;
    // The earlier check for "MailBin" guarantees at least seven characters, so index 3 exists. The
    // replacement gives a bin name only if the method starts with that word.
    bin[3] = 'n';  // "MailBin3" names the bin "MainBin3"
    return manager->SetOption("OutputBin", bin) == S_OK;
}

void GetAppNamePrefixes(IDeviceModelMgr* manager, std::vector<std::u16string>& list) {
    std::vector<std::string> options;
    // Names are appended and the list is not cleared, so entries the caller already has stay, also
    // when this returns early.
    if (manager == nullptr || manager->GetOptionNames("ExePrefixInfo", options, 0) != S_OK) return;
    for (const std::string& option : options) {
        std::vector<std::string> values;
        if (manager->GetOptionAttributeValues("ExePrefixInfo", option, "*Description:", values) ==
                S_OK &&
            !values.empty())
            list.push_back(Utf8ToWide(values.front()));
    }
}

bool StripAppNameFromDocName(IDeviceModelMgr* manager, std::u16string& docName) {
    if (Read(manager, "RemoveAppNamefromDocName") != "On") return false;
    std::vector<std::u16string> prefixes;
    GetAppNamePrefixes(manager, prefixes);
    for (const std::u16string& prefix : prefixes) {
        // The first prefix that matches in list order is removed and the search stops. If one
        // prefix begins with another, their order decides how much is cut.
        if (docName.starts_with(prefix)) {
            docName.erase(0, prefix.size());
            return true;
        }
    }
    return false;
}

namespace {

// Reads a block of alternating names and values, each ended by a NUL. "Orientation", "Portrait"
// and a closing empty name take 12 + 9 + 1 = 22 bytes and apply one pair.
DWORD ApplyPairs(IDeviceModelMgr* manager, DWORD byteCount, const BYTE* data, bool externalOnly) {
    if (manager == nullptr || data == nullptr) return 0;
    // The view is bounded by byteCount, so a text without its terminator cannot lead the search
    // past the block.
    const std::string_view block(reinterpret_cast<const char*>(data), byteCount);
    // The next NUL-terminated text from `offset`; false when the block ends first.
    auto next = [&block](size_t& offset, std::string& text) {
        const size_t end = block.find('\0', offset);
        if (end == std::string_view::npos) return false;
        text.assign(block.substr(offset, end - offset));
        offset = end + 1;
        return true;
    };
    DWORD applied = 0;
    size_t offset = 0;
    std::string name;
    std::string value;
    while (offset < block.size()) {
        // An empty name, or a text cut off by the block's end, stops the loop. Pairs applied
        // before that point stay applied, and a name whose value is cut off is dropped.
        if (!next(offset, name) || name.empty() || !next(offset, value)) break;
        // The filter runs after the value has been read, so a skipped pair is consumed whole;
        // otherwise its value would be taken for the next name.
        if (externalOnly && !IsExternalPrinterDataFeature(manager, name)) continue;
        manager->SetOption(name, value);
        // Counts the pairs handed to SetOption, whether or not the manager accepted them.
        ++applied;
    }
    return applied;
}

}  // namespace

DWORD ParseNameValuePairs(IDeviceModelMgr* manager, DWORD byteCount, const BYTE* data) {
    return ApplyPairs(manager, byteCount, data, false);
}

DWORD ApplyExternalPrinterData(IDeviceModelMgr* manager, DWORD byteCount, const BYTE* data) {
    return ApplyPairs(manager, byteCount, data, true);
}

bool IsExternalPrinterDataFeature(IDeviceModelMgr* manager, const std::string& feature) {
    if (!manager) return false;
    std::vector<std::string> kind;
    if (FAILED(manager->GetFeatureAttributeValues(feature, "*OEMDataType:", kind)) || kind.empty())
        return false;
    // The first kind is enough by itself, while the second also needs its feature property to be
    // DEVICE_OPTIONS. Only the first value of each attribute is considered.
    if (kind.front() == "OEMDM") return true;
    if (kind.front() != "EXTERNAL_PRINTERDATA") return false;
    std::vector<std::string> property;
    return SUCCEEDED(manager->GetFeatureAttributeValues(feature, "*FeatureProperty:", property)) &&
           !property.empty() && property.front() == "DEVICE_OPTIONS";
}

// ---- data types, device capabilities and function IDs ------------------------------

bool IsHandledDeviceCapability(WORD index, bool isPostScriptCore) {
    // The first group is handled for both kinds of core, the second only when the core is not
    // PostScript. Any other index is reported as not handled.
    switch (index) {
        case 2:   // DC_PAPERS
        case 3:   // DC_PAPERSIZE
        case 7:   // DC_DUPLEX
        case 16:  // DC_PAPERNAMES
        case 22:  // DC_COLLATE
        case 30:  // DC_STAPLE
            return true;
        case 4:   // DC_MINEXTENT
        case 5:   // DC_MAXEXTENT
        case 6:   // DC_BINS
        case 12:  // DC_BINNAMES
        case 13:  // DC_ENUMRESOLUTIONS
        case 15:  // DC_TRUETYPE
        case 17:  // DC_ORIENTATION
        case 32:  // DC_COLORDEVICE
        case 33:  // DC_NUP
            return !isPostScriptCore;
        default:
            return false;
    }
}

DWORD GetDataTypeSize(const char* typeName) {
    if (typeName == nullptr) return 0;
    char buffer[64] = {};
    // strncpy adds no terminator when the name fills the space. Copying one byte less than the
    // zeroed buffer holds keeps its last zero, so a longer name is cut to 63 characters.
    std::strncpy(buffer, typeName, sizeof buffer - 1);
    long count = 1;
    if (const char* open = std::strchr(buffer, '(')) {
        // strtol sets errno on overflow but does not clear it on success, so an old error would
        // otherwise be mistaken for a bad count.
        errno = 0;
        // "WORD(10)" yields 10 and so 20 bytes. A name without a parenthesis keeps the count of 1,
        // and "WORD()" parses as 0 and has size 0.
        count = std::strtol(open + 1, nullptr, 10);
        // A count that cannot be a value's element count makes the type unusable.
        if (errno != 0 || count < 0) return 0;
    }
    const std::string_view name(buffer);
    struct Unit {
        const char* prefix;
        DWORD size;
    };
    static constexpr Unit kUnits[] = {
        {"BOOL", 1},  {"BYTE", 1}, {"CHAR", 1},  {"WORD", 2},   {"SHORT", 2},
        {"DWORD", 4}, {"LONG", 4}, {"FLOAT", 4}, {"DOUBLE", 8}, {"STR", 2},
    };
    for (const Unit& unit : kUnits) {
        // Only the beginning has to match, which lets the count follow the type name. No prefix in
        // the table begins another, so the order of the rows does not matter.
        if (!name.starts_with(unit.prefix)) continue;
        // Dividing the limit instead of multiplying the count means the product below cannot wrap.
        // The count is known to be non-negative by now, so the cast keeps its value.
        if (static_cast<unsigned long>(count) > kMaxDataTypeSize / unit.size) return 0;
        return static_cast<DWORD>(count) * unit.size;
    }
    return 0;
}

WORD TranslateFunctionId(WORD id) {
    // Finds the block first and then scans only its slice of segments. ID 290 falls in 257-303,
    // skips the row 257-288 and matches 289-290, giving 1832 + 1 = 1833.
    for (const IdRange& range : kIdRanges) {
        if (id < range.first || id > range.last) continue;
        for (WORD i = range.segmentBegin; i < range.segmentEnd; ++i) {
            const IdSegment& s = kIdSegments[i];
            if (id >= s.oldFirst && id <= s.oldLast)
                return static_cast<WORD>(s.newFirst + (id - s.oldFirst));
        }
        // The blocks do not overlap, so an ID in a gap, such as 981, cannot match elsewhere. Zero
        // stands for no translation.
        return 0;
    }
    return 0;
}

// ---- other -------------------------------------------------------------------------

bool BinaryDescriptionKeyLess(const char* first, const char* second) {
    // A null key is treated as an empty one, so the two compare as equal. Bytes are compared
    // unsigned, which puts values from 0x80 up after ASCII even where char is signed.
    const auto* a = reinterpret_cast<const unsigned char*>(first ? first : "");
    const auto* b = reinterpret_cast<const unsigned char*>(second ? second : "");
    // Checking only the first text for its end is enough: if the second ends earlier, its zero
    // differs from the other byte and stops the loop. "AB" against "ABC" stops at 0 and 'C' and is
    // less; equal keys stop at two zeros and give false, as a strict ordering requires.
    for (; *a != 0 && *a == *b; ++a, ++b) {
    }
    return *a < *b;
}

}  // namespace Qzpf
