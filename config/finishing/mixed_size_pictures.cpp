/*
 * Turns the current print settings into the texts and pictures of the mixed paper size dialog.
 * Free functions read options through IDataMgr, pack them into a key, a code or a set of indexes,
 * and look these up in tables that lead to bitmap ids. The controls near the end call these
 * functions and show the result. The layered picture takes two steps: RefreshPreview stores the
 * indexes, then BuildLayers turns them into layers. Settings that cannot be read lead to a default
 * or an empty text, not to an error.
 */
#include "config/finishing/mixed_size_pictures.h"

#include <algorithm>
#include <map>
#include <string_view>
#include <utility>

#include "config/finishing/mixed_size_paper.h"
#include "framework/model/data_mgr.h"
#include "platform/modules/resource.h"
#include "platform/user/dialog.h"
#include "platform/user/messages.h"
#include "platform/user/window.h"

namespace Qzpf {
namespace {

// The fallback replaces only a failed read; an option that reads as an empty string comes back
// empty. `otherwise` must not be null, since it becomes a std::string.
std::string Read(IDataMgr* data, const char* feature, const char* otherwise = "") {
    std::string value;
    if (FAILED(data->GetOption(feature, value))) return otherwise;
    return value;
}

bool ReadOk(IDataMgr* data, const char* feature, std::string& value) {
    return SUCCEEDED(data->GetOption(feature, value));
}

// An unreadable option matches nothing, so !Is(x, "False") and Is(x, "True") differ for it.
// GetMixSecondBitmapId goes on with an unreadable EnableMixSizePrint, while ReadZltMixIndexes
// treats it as off.
bool Is(IDataMgr* data, const char* feature, std::string_view option) {
    std::string value;
    return ReadOk(data, feature, value) && value == option;
}

// A macro that cannot be evaluated counts as a list without the paper.
bool Listed(IDataMgr* data, const char* macro, const std::string& paper) {
    CstOptionSet sizes;
    if (!data->EvaluateMacro(macro, "PaperSize", sizes)) return false;
    return std::find(sizes.begin(), sizes.end(), paper) != sizes.end();
}

// ---- the key of the plain picture ----

struct KeyRow {
    const char* feature;
    const char* value;
    // Added to the key as digit << shift. Values that share a picture share a digit: the three
    // hole patterns are all 1, Staple2 and Staple4 both 2. The paper sets either bit 10 (small) or
    // bit 11 (large).
    DWORD digit;
    int shift;
};
// The 30 known (feature, value) pairs.
constexpr KeyRow kKeyRows[] = {
    {"PunchHoleInMenu", "None", 0, 0},
    {"PunchHoleInMenu", "2Hole", 1, 0},
    {"PunchHoleInMenu", "3Hole", 1, 0},
    {"PunchHoleInMenu", "4Hole", 1, 0},
    {"ZFoldHalfSheet", "Off", 0, 2},
    {"ZFoldHalfSheet", "On", 1, 2},
    {"ZFoldHalfSheetOrientation", "LeftBind", 0, 3},
    {"ZFoldHalfSheetOrientation", "RightBind", 1, 3},
    {"MixPageOrientation", "Portrait", 0, 4},
    {"MixPageOrientation", "Landscape", 1, 4},
    {"Orientation", "Portrait", 0, 5},
    {"Orientation", "Landscape", 1, 5},
    {"ImageRotation", "Off", 0, 6},
    {"ImageRotation", "Portrait", 1, 6},
    {"ImageRotation", "Landscape", 2, 6},
    {"ImageRotation", "All", 3, 6},
    {"StapleInMenu", "Off", 0, 8},
    {"StapleInMenu", "Staple1", 1, 8},
    {"StapleInMenu", "Staple2", 2, 8},
    {"StapleInMenu", "Staple4", 2, 8},
    {"PaperSize", "A4", 1, 10},
    {"PaperSize", "B5", 1, 10},
    {"PaperSize", "Letter", 1, 10},
    {"PaperSize", "16KAI", 1, 10},
    {"PaperSize", "16KAI_GCO", 1, 10},
    {"PaperSize", "A3", 1, 11},
    {"PaperSize", "B4", 1, 11},
    {"PaperSize", "Tabloid", 1, 11},
    {"PaperSize", "8KAI", 1, 11},
    {"PaperSize", "8KAI_GCO", 1, 11},
};
// A new digit also needs a wider loop in KeyTable, or its keys find no picture.
static_assert(std::size(kKeyRows) == 30);

struct KeyFeature {
    const char* feature;
    // Used when the option cannot be read, not for a value that kKeyRows lacks. All fallbacks
    // together give key 0x400, picture 55800.
    const char* fallback;
};
constexpr KeyFeature kKeyFeatures[] = {{"PunchHoleInMenu", "None"},
                                       {"ZFoldHalfSheet", "Off"},
                                       {"ZFoldHalfSheetOrientation", "LeftBind"},
                                       {"MixPageOrientation", "Portrait"},
                                       {"Orientation", "Portrait"},
                                       {"ImageRotation", "Off"},
                                       {"StapleInMenu", "Off"},
                                       {"PaperSize", "A4"}};

// The 770 (key, picture) pairs: every combination of the digits, the right-
// bound Z-fold varying fastest, then the two pictures of the defaults.
const std::map<DWORD, int>& KeyTable() {
    static const std::map<DWORD, int> table = [] {
        std::map<DWORD, int> t;
        // Ids are handed out in loop order, so reordering the loops would attach pictures to the
        // wrong keys. One staple step covers 4 * 2 * 2 * 2 * 2 * 2 = 128 ids and one paper step
        // 384. Key 0x900 (large paper, Staple1, all other digits 0) is therefore 55800 + 384 + 128
        // = 56312.
        int id = 55800;
        for (DWORD paper : {0x400u, 0x800u})
            for (DWORD staple = 0; staple < 3; ++staple)
                for (DWORD rotation = 0; rotation < 4; ++rotation)
                    for (DWORD orientation = 0; orientation < 2; ++orientation)
                        for (DWORD mixOrientation = 0; mixOrientation < 2; ++mixOrientation)
                            for (DWORD punch = 0; punch < 2; ++punch)
                                for (DWORD zfold = 0; zfold < 2; ++zfold)
                                    for (DWORD right = 0; right < 2; ++right)
                                        t[paper | staple << 8 | rotation << 6 | orientation << 5 |
                                          mixOrientation << 4 | right << 3 | zfold << 2 | punch] =
                                            id++;
        // The loops end at 56567 and these two ids continue the run. Their keys lie above 0xAFD,
        // the largest key GetMixBitmapKey can form, so they cannot clash with a real combination.
        t[0x1000] = kMixDefaultPortrait;
        t[0x1001] = kMixDefaultLandscape;
        return t;
    }();
    return table;
}

// ---- the code of the "Second" picture ----

// 96 (code, picture) pairs: the pictures without orientation fitting and
// those of binding pattern 1 are the same; the other binding has its own.
const std::map<DWORD, int>& SecondTable() {
    static const std::map<DWORD, int> table = [] {
        std::map<DWORD, int> t;
        const DWORD rotations[] = {0x1000, 0x2000, 0x4000, 0x8000};
        for (DWORD fit : {0x20000u, 0x110000u, 0x210000u})
            for (int r = 0; r < 4; ++r)
                for (int size = 0; size < 2; ++size)
                    for (int orientation = 0; orientation < 2; ++orientation)
                        for (int mix = 0; mix < 2; ++mix) {
                            // Numbers the 32 combinations of one fit group from 0 to 31, the mixed
                            // page's orientation varying fastest.
                            const int n = ((r * 2 + size) * 2 + orientation) * 2 + mix;
                            const DWORD code = fit | rotations[r] | (mix ? 0x200u : 0x100u) |
                                               (orientation ? 0x20u : 0x10u) |
                                               static_cast<DWORD>(size + 1);
                            // Each run of 32 pictures is shifted by 2 or 3 places, hence the
                            // modulo. Code 0x21111 has n = 0 and gives 27202, and 0x211111 gives
                            // 27235; at n = 30 the first run wraps to 27200.
                            t[code] =
                                fit == 0x210000u ? 27232 + (n + 3) % 32 : 27200 + (n + 2) % 32;
                        }
        return t;
    }();
    return table;
}

// ---- the ZLT picture ----

// The 105 (code, picture, x, y) rows.
const std::map<std::string, PreviewLayer, std::less<>>& PositionTable() {
    // A code begins with the binding side, l or r, and a final r after the orientation letters
    // marks a rotated image. BuildZltMixLayers composes the same strings, so both must change
    // together. Partner codes have two orientation letters and paper codes one, which keeps them
    // apart: lA4pp is a partner, lA4p the paper itself.
    static const std::map<std::string, PreviewLayer, std::less<>> table = [] {
        std::map<std::string, PreviewLayer, std::less<>> t;
        t["lbp"] = {26113, 23, 44};
        t["rbl"] = {26179, 68, 14};
        t["lsl"] = {26112, 40, 44};
        t["lsp"] = {26178, 63, 31};
        // Eight codes of one family each, in the order A3/A4, B4/B5, 8K/16K,
        // Tabloid/Letter, and the two endings.
        struct Group {
            const char* prefix;
            const char* sizes[4];
            const char* endings[2];
            // Id of the first size with the first ending; the second ending starts four ids later.
            // The code lB5pp gives 26122 + 1 * 4 + 1 = 26127.
            int firstId;
            int x, y;
        };
        const char* big[4] = {"A3", "B4", "8K", "L11"};
        const char* small[4] = {"A4", "B5", "16K", "LT"};
        const Group groups[] = {
            {"l", {big[0], big[1], big[2], big[3]}, {"lpr", "ll"}, 26114, 96, -1},
            {"l", {small[0], small[1], small[2], small[3]}, {"plr", "pp"}, 26122, 101, 11},
            {"l", {big[0], big[1], big[2], big[3]}, {"ppr", "plr"}, 26130, 18, 87},
            {"r", {small[0], small[1], small[2], small[3]}, {"lpr", "llr"}, 26138, 31, 87},
            {"l", {big[0], big[1], big[2], big[3]}, {"lp", "llr"}, 26146, 96, -1},
            {"l", {small[0], small[1], small[2], small[3]}, {"pl", "ppr"}, 26154, 101, 11},
            {"l", {big[0], big[1], big[2], big[3]}, {"pp", "pl"}, 26162, 18, 87},
            {"r", {small[0], small[1], small[2], small[3]}, {"lp", "ll"}, 26170, 31, 85},
        };
        for (const Group& g : groups)
            for (int e = 0; e < 2; ++e)
                for (int s = 0; s < 4; ++s)
                    t[std::string(g.prefix) + g.sizes[s] + g.endings[e]] = {g.firstId + e * 4 + s,
                                                                            g.x, g.y};
        t["lpu"] = {24036, 80, 27};
        t["llu"] = {24037, 35, 62};
        t["rll"] = {24036, 75, 31};
        t["lpl"] = {24037, 40, 51};
        // The current paper itself: rotated and plain share a picture.
        for (int s = 0; s < 4; ++s) {
            for (const char* r : {"", "r"}) {
                // Portrait and landscape of a size take neighbouring ids, hence the step of 2:
                // lB5p is 24142 and lB5l is 24143.
                t[std::string("l") + small[s] + "p" + r] = {24140 + 2 * s, 89, 53};
                t[std::string("l") + small[s] + "l" + r] = {24141 + 2 * s, 52, 80};
                t[std::string("r") + big[s] + "l" + r] = {24148 + 2 * s, 70, 41};
                t[std::string("l") + big[s] + "p" + r] = {24149 + 2 * s, 41, 51};
            }
        }
        t["rl"] = {26180, 104, 41};
        return t;
    }();
    return table;
}

// Index tables of the ZLT picture.
PreviewLayer SheetRow(int i) {
    // The low bit of i is l1 from ReadZltMixIndexes, so the position alternates with the paper's
    // orientation.
    return {24030 + i, i % 2 ? 40 : 32, i % 2 ? 19 : 31};
}
PreviewLayer StackRow(int i) {
    return {24020 + i, i % 2 ? 35 : 80, i % 2 ? 62 : 27};
}
PreviewLayer PartnerRow(int i) {
    return {25000 + i, 96, -1};
}
PreviewLayer ShadowRow(int i) {
    // i % 4 is the rotation digit of i2, so the shadow exists only for rotation 0. For i = 148 the
    // id is 24120 + 37 = 24157.
    return i % 4 == 0 ? PreviewLayer{24120 + i / 4, 68, 26} : PreviewLayer{};
}
PreviewLayer PaperRow(int i) {
    return {25300 + i, 89, 53};
}
PreviewLayer StapleRow(int i) {
    // i % 3 is the staple value, 0 meaning none, so three indexes use two ids: i = 4 gives 23804 +
    // 2 + 0 = 23806. The default layer stands for no picture; BuildZltMixLayers drops layers with
    // id 0.
    return i % 3 == 0 ? PreviewLayer{} : PreviewLayer{23804 + (i / 3) * 2 + (i % 3 - 1), 29, 28};
}
PreviewLayer PunchRow(int i) {
    // The same scheme with four punch values and three ids per group: i = 5 gives 23822 + 3 + 0 =
    // 23825.
    return i % 4 == 0 ? PreviewLayer{} : PreviewLayer{23822 + (i / 4) * 3 + (i % 4 - 1), 30, 53};
}

struct Named {
    std::string_view name;
    int number;
};
// One list serves several features, so a name has the same number wherever it occurs, but a number
// alone is ambiguous: Portrait, Letter, On and Staple1 are all 1. Compare numbers only within one
// feature.
constexpr Named kZltNames[] = {
    {"Portrait", 1}, {"Landscape", 2}, {"Letter", 1},     {"Tabloid", 3},
    {"Legal", 5},    {"A3", 8},        {"A4", 9},         {"A5", 11},
    {"B4", 12},      {"B5", 13},       {"Postcard", 43},  {"SpecifySize", 256},
    {"8KAI", 257},   {"16KAI", 258},   {"8KAI_GCO", 282}, {"16KAI_GCO", 283},
    {"On", 1},       {"Off", 0},       {"Staple1", 1},    {"Staple2", 2},
    {"Staple4", 2},  {"None", 0},      {"2Hole", 0},      {"3Hole", 2},
    {"4Hole", 1}};

// The number of a setting's value; `otherwise` for a value the table lacks.
int Number(IDataMgr* data, const char* feature, int otherwise) {
    std::string value;
    if (!ReadOk(data, feature, value)) return otherwise;
    for (const Named& n : kZltNames)
        if (n.name == value) return n.number;
    return otherwise;
}

// The paper's name inside PositionTable codes; the _GCO sizes share the code of the plain ones.
// Null means no code, also for an empty name, so callers must test it before adding it to a
// string.
const char* PaperCode(const std::string& paper) {
    static constexpr std::pair<std::string_view, const char*> kCodes[] = {
        {"A3", "A3"},       {"A4", "A4"},        {"B4", "B4"},   {"B5", "B5"},
        {"Tabloid", "L11"}, {"Letter", "LT"},    {"8KAI", "8K"}, {"8KAI_GCO", "8K"},
        {"16KAI", "16K"},   {"16KAI_GCO", "16K"}};
    for (const auto& [name, code] : kCodes)
        if (name == paper) return code;
    return nullptr;
}

// Size class (-1 none) and whether the paper is the larger of its pair.
void SizeClass(int paper, int& sizeClass, int& larger) {
    switch (paper) {
        case 8:
        case 9:
            sizeClass = 0;
            break;
        case 12:
        case 13:
            sizeClass = 1;
            break;
        case 3:
        case 1:
            sizeClass = 2;
            break;
        case 257:
        case 258:
        case 282:
        case 283:
            sizeClass = 3;
            break;
        default:
            sizeClass = -1;
    }
    // A paper without a class counts as the larger one.
    larger = paper == 9 || paper == 13 || paper == 1 || paper == 258 || paper == 283 ? 0 : 1;
}

}  // namespace

MixPaperClass GetMixPaperClass(IDataMgr* data, const std::string& paperSize) {
    // The small list is asked first, so a paper named in both lists is small.
    if (Listed(data, "@CM_PaperSize_Small", paperSize)) return MixPaperClass::kSmall;
    if (Listed(data, "@CM_PaperSize_Big", paperSize)) return MixPaperClass::kBig;
    return MixPaperClass::kNone;
}

bool GetMixBitmapKey(IDataMgr* data, DWORD& key) {
    key = 0;
    for (const KeyFeature& f : kKeyFeatures) {
        const std::string value = Read(data, f.feature, f.fallback);
        const KeyRow* row = nullptr;
        for (const KeyRow& r : kKeyRows)
            if (std::string_view(r.feature) == f.feature && value == r.value) row = &r;
        // A value without a row, an empty one included, stops here and leaves a partial sum in
        // `key`.
        if (!row) return false;
        // Addition works like OR because the bit fields do not overlap: A3 with Staple1 and
        // defaults otherwise gives 0x800 + 0x100 = 0x900.
        key += row->digit << row->shift;
    }
    return true;
}

int LookUpMixBitmap(DWORD key) {
    const auto& table = KeyTable();
    const auto found = table.find(key);
    return found == table.end() ? 0 : found->second;
}

int GetMixBitmapId(IDataMgr* data, bool mixedChecked) {
    const int byOrientation =
        Is(data, "Orientation", "Portrait") ? kMixDefaultPortrait : kMixDefaultLandscape;
    if (!mixedChecked) return byOrientation;
    DWORD key = 0;
    // An unknown value gives the portrait picture whatever the orientation is, unlike the other
    // two fallbacks.
    if (!GetMixBitmapKey(data, key)) return kMixDefaultPortrait;
    const int id = LookUpMixBitmap(key);
    return id != 0 ? id : byOrientation;
}

// Each setting fills its own hex digits. A3, Landscape, mixed page Portrait, rotation All, fitting
// on and Pattern1 give 2 + 0x20 + 0x100 + 0x8000 + 0x110000 = 0x118122, which is n = 30 in
// SecondTable and so picture 27200. The failure value 0 is not in that table and ends in the
// default picture.
DWORD GetMixSecondCode(IDataMgr* data) {
    std::string paper, orientation, mix, rotation, fit;
    if (!ReadOk(data, "PaperSize", paper) || !ReadOk(data, "Orientation", orientation) ||
        !ReadOk(data, "MixPageOrientation", mix) || !ReadOk(data, "ImageRotation", rotation) ||
        !ReadOk(data, "FitToOrientation", fit))
        return 0;
    const MixPaperClass size = GetMixPaperClass(data, paper);
    if (size == MixPaperClass::kNone) return 0;
    DWORD code = size == MixPaperClass::kSmall ? 1 : 2;
    // From here on, a value not named in a test takes the last choice, so an unknown orientation
    // counts as landscape and an unknown rotation as 0x8000.
    code += orientation == "Portrait" ? 0x10 : 0x20;
    code += mix == "Portrait" ? 0x100 : 0x200;
    code += rotation == "Off"         ? 0x1000
            : rotation == "Portrait"  ? 0x2000
            : rotation == "Landscape" ? 0x4000
                                      : 0x8000;
    if (fit == "Off")
        code += 0x20000;
    else
        code += Is(data, "BindPosition", "Pattern1") ? 0x110000 : 0x210000;
    return code;
}

int LookUpMixSecondBitmap(DWORD code) {
    const auto& table = SecondTable();
    const auto found = table.find(code);
    return found == table.end() ? 0 : found->second;
}

int GetMixSecondBitmapId(IDataMgr* data) {
    if (!Is(data, "EnableMixSizePrint", "False")) {
        const int id = LookUpMixSecondBitmap(GetMixSecondCode(data));
        if (id != 0) return id;
    }
    return Is(data, "Orientation", "Portrait") ? kMixSecondDefaultPortrait
                                               : kMixSecondDefaultLandscape;
}

bool IsMixInfoSecondText(IDataMgr* data) {
    if (Is(data, "EnableMixSizePrint", "False")) return false;
    const bool rotationOff = Is(data, "ImageRotation", "Off");
    // In this mode the paper and the orientations do not count; a rotation other than Off, even an
    // unreadable one, selects the second text.
    if (Is(data, "pfsst_MixSizeSettingPattern", "Second") && Is(data, "FitToOrientation", "On"))
        return !rotationOff;
    // "All" is not included, so below it acts like "Off".
    const bool rotated =
        Is(data, "ImageRotation", "Portrait") || Is(data, "ImageRotation", "Landscape");
    // Both orientations are tested by name, so an unreadable one is neither and cannot make a page
    // count as turned.
    const bool oPortrait = Is(data, "Orientation", "Portrait");
    const bool oLandscape = Is(data, "Orientation", "Landscape");
    const bool mPortrait = Is(data, "MixPageOrientation", "Portrait");
    const bool mLandscape = Is(data, "MixPageOrientation", "Landscape");
    switch (GetMixPaperClass(data, Read(data, "PaperSize"))) {
        case MixPaperClass::kSmall: {
            // The second text appears when exactly one of `turned` and `rotated` holds. A4
            // Portrait with a Landscape mixed page is turned: rotation Off gives the second text,
            // rotation Landscape the first. For a large paper the turned case is mirrored.
            const bool turned = oPortrait && mLandscape;
            return rotated ? !turned : turned;
        }
        case MixPaperClass::kBig: {
            const bool turned = oLandscape && mPortrait;
            return rotated ? !turned : turned;
        }
        default:
            return false;
    }
}

// `entry` keeps its value when the code is not listed, so test the result first.
bool FindZltMixPosition(const std::string& code, PreviewLayer& entry) {
    const auto& table = PositionTable();
    const auto found = table.find(code);
    if (found == table.end()) return false;
    entry = found->second;
    return true;
}

size_t ZltMixPositionCount() {
    return PositionTable().size();
}

// Packs the settings into row numbers for the functions SheetRow to PunchRow. For example, A3
// Landscape with a Portrait mixed page, Z-fold on and no staples, holes or rotation has larger =
// 1, l1 = 0, l2 = 0 and l3 = 1, which gives i0 = 6, i2 = 148, i4 = 0, i6 = 6 and i8 = 8.
ZltMixIndexes ReadZltMixIndexes(IDataMgr* data) {
    const int orientation = Number(data, "Orientation", 1);
    const int mix = Number(data, "MixPageOrientation", 1);
    const int paper = Number(data, "PaperSize", 9);
    // The clamp keeps i6 within its 12 rows: at most 6 + 3 + 2 = 11.
    const int staple = std::clamp(Number(data, "StapleInMenu", 0), 0, 2);
    // These digits differ from those in kKeyRows, where Portrait is 1 and Landscape 2.
    int rotation = 0;
    const std::string rotationName = Read(data, "ImageRotation");
    if (rotationName == "Landscape")
        rotation = 1;
    else if (rotationName == "Portrait")
        rotation = 2;
    else if (rotationName == "All")
        rotation = 3;
    const int zfold = Number(data, "ZFoldHalfSheet", 0) == 1 ? 1 : 0;
    // Compared by name because kZltNames gives None and 2Hole the same number, 0.
    const std::string punchName = Read(data, "PunchHoleInMenu");
    const int punch = punchName == "2Hole"   ? 1
                      : punchName == "3Hole" ? 2
                      : punchName == "4Hole" ? 3
                                             : 0;

    int sizeClass = -1, larger = 1;
    SizeClass(paper, sizeClass, larger);
    const bool portrait = orientation == 1;
    // l2 is 1 when the smaller sheet of the pair lies landscape and l3 when the larger one does,
    // whichever of them is the current paper. l1 describes the current paper, but with opposite
    // senses: 1 is portrait for a larger paper and landscape for a smaller one.
    int l1, l2, l3;
    if (larger == 1) {
        l1 = portrait;
        l2 = mix != 1;
        l3 = !portrait;
    } else {
        l1 = l2 = !portrait;
        l3 = mix != 1;
    }
    ZltMixIndexes x;
    x.i0 = static_cast<int16_t>((zfold * 2 + larger) * 2 + l1);
    // The weights are 128 for Z-fold, 32 for the class, 16 for larger, 8 for l2, 4 for l3 and 1
    // for rotation, so the maximum is 255. Without a size class i2 stays -1, and the rows it would
    // select are skipped.
    if (sizeClass >= 0)
        x.i2 = static_cast<int16_t>(
            ((((zfold * 4 + sizeClass) * 2 + larger) * 2 + l2) * 2 + l3) * 4 + rotation);
    if (zfold == 1 && larger == 1 && l3 == 1) x.i4 = 0;
    x.i6 = static_cast<int16_t>(larger * 6 + l1 * 3 + staple);
    x.i8 = static_cast<int16_t>((larger * 2 + l1) * 4 + punch);
    const std::string paperName = Read(data, "PaperSize");
    x.active = Is(data, "EnableMixSizePrint", "True") &&
               GetMixPaperClass(data, paperName) != MixPaperClass::kNone;
    // 0 means no Z-fold; with Z-fold on, a value other than LeftBind counts as right.
    x.binding = zfold == 0 ? 0 : Is(data, "ZFoldHalfSheetOrientation", "LeftBind") ? 1 : 2;
    return x;
}

// `x` must stem from the settings `data` holds now, because codes are composed from fresh reads
// while row numbers come from `x`. The A3 example at ReadZltMixIndexes with right binding finds
// the codes rll, rA4lp, rbl, rA3l and rl in the position table and adds shadow 24157; its staple
// and punch rows are empty, so six layers result.
std::vector<PreviewLayer> BuildZltMixLayers(IDataMgr* data, const ZltMixIndexes& x) {
    std::vector<PreviewLayer> layers;
    if (!x.active) {
        layers.push_back(
            {Is(data, "Orientation", "Portrait") ? kMixDefaultPortrait : kMixDefaultLandscape, 0,
             0});
        return layers;
    }
    auto add = [&](const PreviewLayer& layer) {
        if (layer.id != 0) layers.push_back(layer);
    };
    // An index of -1 or beyond the row count adds nothing.
    auto byIndex = [&](int index, int size, PreviewLayer (*row)(int)) {
        if (index >= 0 && index < size) add(row(index));
    };
    // A plain code found in the position table, else the indexed record.
    auto coded = [&](bool use, const std::string& code, int index, int size,
                     PreviewLayer (*row)(int)) {
        PreviewLayer entry;
        if (use && FindZltMixPosition(code, entry))
            add(entry);
        else
            byIndex(index, size, row);
    };
    const std::string paper = Read(data, "PaperSize");
    const MixPaperClass size = GetMixPaperClass(data, paper);
    const bool big = size == MixPaperClass::kBig, small = size == MixPaperClass::kSmall;
    // Codes describe Z-folded sheets without staples or holes; otherwise these layers come from
    // the rows. The `big` layer further down tests only the binding.
    const bool plain =
        x.binding != 0 && Is(data, "StapleInMenu", "Off") && Is(data, "PunchHoleInMenu", "None");
    const std::string side = x.binding == 1 ? "l" : "r";
    const std::string orientation = Read(data, "Orientation");
    const std::string mix = Read(data, "MixPageOrientation");
    const std::string rotation = Read(data, "ImageRotation");
    const std::string o = orientation == "Portrait" ? "p" : "l";
    const std::string m = mix == "Portrait" ? "p" : "l";
    std::string partner;
    GetMixedSizePartnerPaper(paper, partner);
    // Null for a size without a partner. The guards below keep null out of the string, which is
    // built even when `use` is false.
    const char* partnerCode = PaperCode(partner);
    const char* paperCode = PaperCode(paper);

    coded(plain, side + (big ? o + "l" : "s" + o), x.i0, 8, &SheetRow);
    // The final r is added when the image rotation is All or equals the mixed page's orientation;
    // for the paper layer its own orientation decides.
    coded(plain && partnerCode,
          side + (partnerCode ? partnerCode : "") + o + m +
              (rotation == mix || rotation == "All" ? "r" : ""),
          x.i2, 256, &PartnerRow);
    coded(plain, side + (small ? o + "u" : "b" + o), x.i0, 8, &StackRow);
    byIndex(x.i2, 256, &ShadowRow);
    coded(plain && paperCode,
          side + (paperCode ? paperCode : "") + o +
              (rotation == orientation || rotation == "All" ? "r" : ""),
          x.i2, 256, &PaperRow);
    // Only rl of these codes is in the position table; the others use picture 24156, and only if
    // i4 is 0.
    coded(big && x.binding != 0, side + o, x.i4, 1, [](int) {
        return PreviewLayer{24156, 52, 39};
    });
    byIndex(x.i6, 12, &StapleRow);
    byIndex(x.i8, 16, &PunchRow);
    return layers;
}

// ---- dialog -------------------------------------------------------------------------------

INT_PTR CDlgMixedSizeSettings::OnInitDialog() {
    // Set before the base class initialises, so that step already runs with the option changed.
    data_->ChangeOptionWithCaption("IsOpenMixSizeDialog", "True", data_->GetCstHandler(), window_);
    return CDspDlg::OnInitDialog();
}

INT_PTR CDlgMixedSizeSettings::OnOK() {
    // A refused value leaves the dialog open, so the option must keep "True".
    if (!ValidateDisplay()) return 0;
    data_->SetOption("IsOpenMixSizeDialog", "False");
    EndDialog(window_, IDOK);
    return 0;
}

INT_PTR CDlgMixedSizeSettings::OnCancel() {
    data_->SetOption("IsOpenMixSizeDialog", "False");
    return CDspDlg::OnCancel();
}

// ---- texts --------------------------------------------------------------------------------

std::u16string CStaticText_MixPageSize::BuildPartnerText() {
    std::string paper, partner;
    std::u16string text;
    // Each test needs the result of the one before it: the paper, its partner, the partner's name.
    // If one fails, the empty text blanks the label.
    if (ReadOk(data_, "PaperSize", paper) && GetMixedSizePartnerPaper(paper, partner) &&
        data_->GetOptionDisplayName("PaperSize", partner, text))
        return text;
    return {};
}

int CStaticText_MixPageSize::UpdateDisplay() {
    GetUpdateFlags();
    if (window_) SetWindowTextW(window_, BuildPartnerText().c_str());
    UpdateState();
    return 0;
}

std::u16string CStaticText_MixPageInfo::BuildHintText() {
    std::u16string text;
    // The text is cleared on failure so that nothing left by the lookup is shown.
    if (!data_->GetFeatureDisplayName(
            IsMixInfoSecondText(data_) ? "MixSizeInfo_B" : "MixSizeInfo_A", text))
        text.clear();
    return text;
}

int CStaticText_MixPageInfo::UpdateDisplay() {
    GetUpdateFlags();
    if (window_) SetWindowTextW(window_, BuildHintText().c_str());
    UpdateState();
    return 0;
}

// ---- pictures ----------------------------------------------------------------------------

bool CBitmapCtrl_MixBitmap::IsMixedChecked() {
    // Follows the check box on screen, not the EnableMixSizePrint option that the other two
    // pictures read. Its control id comes from the layout; without one the box counts as
    // unchecked, which gives the default picture for the orientation.
    std::u16string dlls;
    UINT id = 0;
    if (!data_->GetLayoutResource("CHK_D010_EnableMixSizePrint", "Resource", dlls, id) || id == 0)
        return false;
    return IsDlgButtonChecked(dialog_, static_cast<int>(id)) == BST_CHECKED;
}

int CBitmapCtrl_MixBitmap::GetBitmapId() {
    return GetMixBitmapId(data_, IsMixedChecked());
}

// Replaces only the choice of picture; the module and the redraw stay those of the base class.
int CBitmapCtrl_MixBitmap_Second::GetBitmapId() {
    return GetMixSecondBitmapId(data_);
}

HMODULE CBitmapCtrl_MixBitmap::GetBitmapModule(int id) {
    std::u16string dlls;
    data_->GetDefaultDll("Layout", dlls);
    return data_->GetResourceModule(dlls, static_cast<UINT>(id), RT_BITMAP, 0);
}

int CBitmapCtrl_MixBitmap::UpdateDisplay() {
    GetUpdateFlags();
    Subclass();
    UpdateState();
    Redraw();
    return 0;
}

CBitmapCtrl_MixBitmap_ZLT::CBitmapCtrl_MixBitmap_ZLT(CSystemUIInfo* owner, IDataMgr* data,
                                                     HWND dialog, std::string name)
    : CFinishingBitmap(owner, data, dialog, std::move(name)) {
    RECT client{};
    // Without a window the rectangle stays zero, and the scale is set from 0 by 0.
    if (window_) GetClientRect(window_, &client);
    SetDesignScale(client.right - client.left, client.bottom - client.top);
}

// Returns true only on the first reading or when an index has changed since the last one. `ok` is
// always true, because ReadZltMixIndexes turns unreadable settings into defaults.
bool CBitmapCtrl_MixBitmap_ZLT::RefreshPreview(bool& ok) {
    ok = true;
    const ZltMixIndexes fresh = ReadZltMixIndexes(data_);
    if (read_ && fresh == indexes_) return false;
    indexes_ = fresh;
    read_ = true;
    return true;
}

void CBitmapCtrl_MixBitmap_ZLT::BuildLayers(std::vector<PreviewLayer>& layers) {
    // Covers a call before the first RefreshPreview. Later calls use the stored indexes, so
    // RefreshPreview has to run after a setting changes, or old row numbers meet codes built from
    // new settings.
    if (!read_) {
        bool ok = true;
        RefreshPreview(ok);
    }
    layers = BuildZltMixLayers(data_, indexes_);
}

}  // namespace Qzpf
