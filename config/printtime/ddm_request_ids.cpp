/*
 * Translates setting IDs between request numbering and DEVMODE numbering, using one constant table
 * for both directions. The table is split into groups by request ID, each holding runs of
 * consecutive IDs that shift by a fixed offset. The request lookup uses the group bounds to choose
 * a single group, while the reverse lookup and the pair count walk every run. Both lookups return
 * 0 for an ID without a partner.
 */
#include "config/printtime/ddm_request_ids.h"

#include <span>

namespace Qzpf {
namespace {

// A run pairs request IDs first..last with DEVMODE IDs from `to` on.
struct Run {
    // Both ends are inclusive, and the DEVMODE end is implied: {289, 290, 1832} covers 1832 and
    // 1833.
    WORD first, last, to;
};
struct Group {
    // These bounds must enclose every run of the group: a request ID outside them is not found,
    // though the reverse lookup would still return it.
    WORD low, high;
    std::span<const Run> runs;
};

constexpr Run Same(WORD first, WORD last) {
    return {first, last, first};
}
constexpr Run One(WORD request, WORD devmode) {
    return {request, request, devmode};
}

constexpr Run kGroup1[] = {Same(1, 25)};
constexpr Run kGroup2[] = {Same(257, 288), {289, 290, 1832}, Same(291, 303)};
constexpr Run kGroup3[] = {Same(304, 336), One(337, 1829), Same(338, 346), One(347, 1831),
                           Same(348, 351)};
constexpr Run kGroup4[] = {Same(352, 377), One(378, 1830), Same(379, 399)};
constexpr Run kGroup5[] = {Same(400, 414), {415, 434, 1834}, Same(435, 447)};
constexpr Run kGroup6[] = {{4097, 4104, 448}, {4105, 4129, 458}};
// The two numberings overlap, so a bare number is ambiguous: request 449 becomes DEVMODE 1281,
// while DEVMODE 449 belongs to request 4098 in kGroup6.
constexpr Run kGroup7[] = {{449, 462, 1281}, One(463, 4129), {464, 499, 1296}, {500, 512, 1335}};
// Requests 981 to 983 lie within the group's bounds but in no run, so they translate to 0.
constexpr Run kGroup8[] = {{961, 980, 1348}, {984, 985, 1371}};
constexpr Run kGroup9[] = {
    {513, 548, 1793}, {549, 552, 1855}, {553, 568, 1861}, One(569, 1878), {571, 578, 1880}};
constexpr Run kGroup10[] = {Same(2305, 2560)};
constexpr Run kGroup11[] = {{769, 800, 4097}, {801, 810, 4353}, {811, 812, 4366},
                            {813, 822, 4130}, One(823, 4368),   {824, 825, 4140},
                            One(826, 4369),   {827, 829, 4142}, {830, 831, 4370}};
constexpr Run kGroup12[] = {{897, 928, 4609}};
constexpr Run kGroup13[] = {One(1025, 5121),    One(1026, 1333),    One(1027, 5123),
                            One(1028, 1332),    One(1029, 4365),    {1030, 1031, 5126},
                            One(1032, 1334),    {1033, 1036, 5129}, One(1037, 456),
                            {1038, 1042, 5134}, {1043, 1044, 1859}, {1045, 1054, 5141},
                            One(1055, 457),     {1056, 1057, 5152}, One(1058, 4363),
                            {1059, 1061, 5155}, One(1062, 4364),    {1063, 1116, 5159}};
constexpr Run kGroup14[] = {One(1281, 8201),    {1297, 1298, 8202}, {1307, 1310, 8204},
                            {1311, 1320, 5889}, {1321, 1330, 5909}, {1331, 1340, 5929},
                            {1341, 1415, 6145}, {1416, 1425, 6401}, {1426, 1429, 8208},
                            {1430, 1439, 5899}, {1536, 1545, 5919}, {1546, 1555, 5939},
                            One(1556, 8212),    {1557, 1661, 6220}, {1662, 1671, 6411},
                            {1672, 1674, 8213}, One(1676, 8217),    One(1678, 8219)};
constexpr Run kGroup15[] = {{36865, 36868, 29186}, One(36869, 29185), {36870, 36874, 29190}};
constexpr Run kGroup16[] = {
    {8193, 8198, 29195}, {8199, 8215, 29202}, One(8216, 29221),    {8217, 8231, 29231},
    {8232, 8233, 29247}, {8234, 8239, 29252}, {8240, 8241, 29259}, One(8242, 29262),
    {8243, 8244, 29264}, {8275, 8276, 29306}, {8245, 8272, 29275}, {8273, 8274, 29304},
    {8277, 8278, 29308}, One(9473, 29201),    {9474, 9475, 29219}, {9476, 9484, 29222},
    One(9485, 29246),    {9486, 9488, 29249}, One(9489, 29258),    One(9490, 29261),
    One(9491, 29263),    {9492, 9500, 29266}, One(9501, 29303)};

// Request ranges must not overlap between groups, because the lookup stops at the first group
// whose bounds fit. Their order is otherwise free.
constexpr Group kGroups[] = {
    {1, 25, kGroup1},       {257, 303, kGroup2},    {304, 351, kGroup3},
    {352, 399, kGroup4},    {400, 447, kGroup5},    {4097, 4129, kGroup6},
    {449, 512, kGroup7},    {961, 985, kGroup8},    {513, 578, kGroup9},
    {2305, 2560, kGroup10}, {769, 831, kGroup11},   {897, 928, kGroup12},
    {1025, 1116, kGroup13}, {1281, 1678, kGroup14}, {36865, 36874, kGroup15},
    {8193, 9501, kGroup16}};

}  // namespace

WORD RequestToDevmodeId(WORD requestId) {
    for (const Group& group : kGroups) {
        if (requestId < group.low || requestId > group.high) continue;
        for (const Run& run : group.runs)
            if (requestId >= run.first && requestId <= run.last)
                return static_cast<WORD>(run.to + (requestId - run.first));
        // No later group can hold this ID, so a gap between runs ends the search.
        return 0;
    }
    return 0;
}

WORD DevmodeToRequestId(WORD devmodeId) {
    for (const Group& group : kGroups)
        for (const Run& run : group.runs) {
            // DEVMODE 1836 falls in the run {415, 434, 1834}, which ends at 1853, and gives 415 +
            // 2 = 417. DEVMODE ranges must stay disjoint too, or the earlier run wins.
            const WORD last = static_cast<WORD>(run.to + (run.last - run.first));
            if (devmodeId >= run.to && devmodeId <= last && run.first != 0)
                return static_cast<WORD>(run.first + (devmodeId - run.to));
        }
    return 0;
}

size_t CountRequestIdPairs() {
    size_t count = 0;
    for (const Group& group : kGroups)
        for (const Run& run : group.runs) count += size_t{run.last} - run.first + 1u;
    return count;
}

}  // namespace Qzpf
