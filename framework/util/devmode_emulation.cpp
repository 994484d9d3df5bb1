/*
 * Turns a "DME,<n>" section of a private-profile file into a DmeDefinition and answers from it how
 * an incoming DEVMODE's values become the driver's own. Load fills a start definition from the
 * kItems table, indexes the section's lines by folded key and lets ApplyItem lay them over each
 * item. The finished definition sits in definition_, which every query reads and none changes.
 * MapValue does the value lookup for both TranslateDevmode and EvaluateItems. While definition_ is
 * null, the queries that return a LONG code answer kDmeNoDefinition.
 */
#include "framework/util/devmode_emulation.h"

#include <algorithm>
#include <cstddef>
#include <map>
#include <new>
#include <optional>
#include <span>
#include <string>

#include "framework/util/number_parse.h"
#include "platform/base/sysinfo.h"
#include "platform/kernel/fileapi.h"
#include "platform/kernel/profile.h"

namespace Qzpf {
namespace {

// Pairs the part of a key after the item's dot with the driver value it stands for; for "fields"
// that value is a DM_ bit.
struct Token {
    const char* name;
    DWORD value;
};

// The members stand in the same order as Record's arguments, driver value first.
struct WindowsPair {
    DWORD driverValue;
    DWORD windowsValue;
};

// Each value is a single dmFields bit, so EvaluateItems can set or clear it directly.
constexpr Token kFieldTokens[] = {
    {"ORIENTATION", DM_ORIENTATION},
    {"PAPERSIZE", DM_PAPERSIZE},
    {"PAPERLENGTH", DM_PAPERLENGTH},
    {"PAPERWIDTH", DM_PAPERWIDTH},
    {"SCALE", DM_SCALE},
    {"COPIES", DM_COPIES},
    {"DEFAULTSOURCE", DM_DEFAULTSOURCE},
    {"PRINTQUALITY", DM_PRINTQUALITY},
    {"COLOR", DM_COLOR},
    {"DUPLEX", DM_DUPLEX},
    {"YRESOLUTION", DM_YRESOLUTION},
    {"TTOPTION", DM_TTOPTION},
    {"COLLATE", DM_COLLATE},
    {"FORMNAME", DM_FORMNAME},
    {"ICMMETHOD", DM_ICMMETHOD},
    {"ICMINTENT", DM_ICMINTENT},
    {"MEDIATYPE", DM_MEDIATYPE},
    {"DITHERTYPE", DM_DITHERTYPE},
};

constexpr Token kCollateTokens[] = {{"COLLATE_TRUE", 1}, {"COLLATE_FALSE", 0}};

// Table order decides ties: ApplyItem walks the tokens in this order, not in line order. With
// "bin.TRAY2=20" and "bin.TRAY3=20" the later token TRAY3 takes 20 over, and 20 maps to 2.
constexpr Token kBinTokens[] = {
    {"AUTO", 7},
    {"TRAY1", 1},
    {"TRAY2", 3},
    {"TRAY3", 2},
    {"TRAY4", 257},
    {"PRINTER", 259},
    {"MANUAL", 4},
    {"MANUAL_CONFIRM", 260},
    {"LARGECAPACITY", 11},
    {"LARGECAPACITY2", 268},
    {"TRAY3_LARGE", 261},
    {"TRAY4_LARGE", 262},
    {"INTERPORSER", 264},
    {"TRAY2-1", 265},
    {"TRAY2-2", 266},
    {"TRAY2-3", 267},
    {"TRAY1_LCASSETTE", 269},
    {"TRAY2_LCASSETTE", 270},
    {"TRAY1_LARGE", 272},
    {"TRAY2_LARGE", 271},
};

constexpr Token kMediaTokens[] = {
    {"PAPER_NORMAL", 513},  {"PAPER_THICK", 514},   {"PAPER_SUPERTHICK", 515},
    {"PAPER_OHP", 516},     {"PAPER_DEFINE1", 526}, {"PAPER_DEFINE2", 527},
    {"PAPER_DEFINE3", 528}, {"PAPER_DEFINE4", 529}, {"PAPER_DEFINE5", 530},
};

// One driver value may serve several incoming ones: 14, 8 and 9 all become 1. Incoming 11 is
// listed twice, as {4, 11} and {11, 11}; MapValue prefers the differing pair, so 11 becomes 4.
constexpr WindowsPair kBinWindowsTable[] = {
    {7, 7},     {1, 14},    {1, 8},     {1, 9},     {3, 3},     {2, 2},     {257, 257},
    {259, 259}, {4, 4},     {4, 5},     {4, 6},     {4, 11},    {4, 10},    {260, 260},
    {11, 11},   {268, 268}, {261, 261}, {262, 262}, {264, 264}, {265, 265}, {266, 266},
    {267, 267}, {269, 269}, {270, 270}, {272, 272}, {271, 271},
};

// Incoming 2 is listed for both 515 and 516; the first match wins, so 2 becomes 515.
constexpr WindowsPair kMediaWindowsTable[] = {
    {513, 1}, {514, 3}, {515, 2}, {516, 2}, {526, 13}, {527, 14}, {528, 15}, {529, 16}, {530, 17},
};

// Bits, so that ItemSpec::settings can hold the set of settings an item accepts.
enum Setting : unsigned { kMerge = 1, kMode = 2, kDefault = 4, kWindowsValue = 8 };

// Describes one item: which settings its lines may change, its start values and its token tables.
// The spans only refer to the constant arrays above.
struct ItemSpec {
    const char* name;
    DWORD code;
    unsigned settings;
    // Start values; -1 stands exactly where the settings mask lacks the bit, so a setting that is
    // not allowed stays unset.
    SHORT merge, defaultValue, mode, windowsValue;
    std::span<const Token> tokens;
    std::span<const WindowsPair> windowsTable;
    bool everyLineMaps;  // bin and media: every line adds a mapping
};

// Indexed by the kDme item constants, so the rows must keep that order.
const ItemSpec kItems[kDmeItemCount] = {
    {"fields", 6, 0, -1, -1, -1, -1, kFieldTokens, {}, false},
    {"collate", 18, kMerge | kDefault, 1, 0, -1, -1, kCollateTokens, {}, false},
    {"resolution", 14, kMerge | kMode | kDefault, 1, 0, 0, -1, {}, {}, false},
    {"bin", 13, kMerge | kDefault | kWindowsValue, 1, 0, -1, 0, kBinTokens, kBinWindowsTable, true},
    {"media", 24, kMerge | kDefault | kWindowsValue, 0, 0, -1, 0, kMediaTokens, kMediaWindowsTable,
     true},
    {"color", 15, kMode, -1, -1, 0, -1, {}, {}, false},
};

// Builds the records of this file, so that the differs flag cannot drift from the two values.
// Change a record by replacing it through here, not by writing one member.
DmeValueRecord Record(DWORD driverValue, DWORD incomingValue) {
    return DmeValueRecord{driverValue, incomingValue,
                          static_cast<BYTE>(driverValue != incomingValue)};
}

// Folds A to Z only; other characters must match exactly.
char16_t FoldCase(char16_t c) {
    return (c >= u'A' && c <= u'Z') ? static_cast<char16_t>(c - u'A' + u'a') : c;
}

std::u16string FoldedKey(std::u16string_view key) {
    std::u16string out(key);
    for (char16_t& c : out) c = FoldCase(c);
    return out;
}

// Builds the lookup key, such as "bin.tray1" from "bin" and "TRAY1". It must fold just as the
// overload above does, or indexed lines would not be found.
std::u16string FoldedKey(const char* item, const char* name) {
    std::u16string out;
    for (const char* p = item; *p; ++p) out += FoldCase(static_cast<char16_t>(*p));
    out += u'.';
    for (const char* p = name; *p; ++p) out += FoldCase(static_cast<char16_t>(*p));
    return out;
}

// Values of the section's lines by case-folded key, in line order.
using LineIndex = std::map<std::u16string, std::vector<std::u16string_view>>;

// The stored values are views into `lines`, so the index must not outlive that text.
LineIndex IndexLines(std::u16string_view lines) {
    LineIndex index;
    while (!lines.empty()) {
        const size_t end = lines.find(u'\0');
        const std::u16string_view line = lines.substr(0, end);
        lines = end == std::u16string_view::npos ? std::u16string_view{} : lines.substr(end + 1);
        const size_t eq = line.find(u'=');
        // Splitting at the first '=' leaves "2=3" as the value of "collate.merge=2=3", which then
        // fails to parse. Lines without '=' or with nothing behind it are dropped here.
        if (eq == std::u16string_view::npos || eq + 1 == line.size()) continue;
        index[FoldedKey(line.substr(0, eq))].push_back(line.substr(eq + 1));
    }
    return index;
}

const std::vector<std::u16string_view>* Find(const LineIndex& index, const char* item,
                                             const char* name) {
    auto it = index.find(FoldedKey(item, name));
    return it == index.end() ? nullptr : &it->second;
}

// The number of the last line of the key that parses.
std::optional<DWORD> LastNumber(const LineIndex& index, const char* item, const char* name) {
    const auto* values = Find(index, item, name);
    if (!values) return std::nullopt;
    // Goes backwards so that a malformed last line does not hide an earlier good one:
    // "bin.merge=2" followed by "bin.merge=-3" gives 2.
    for (auto it = values->rbegin(); it != values->rend(); ++it)
        if (auto n = ParseUnsignedNumber(*it)) return n;
    return std::nullopt;
}

// Writes `field` only when the item accepts the setting and a usable number is found; otherwise
// the previous value and the modified flag stay as they were.
void ApplySetting(const LineIndex& index, const ItemSpec& spec, DmeItem& item, unsigned setting,
                  const char* name, SHORT& field) {
    if (!(spec.settings & setting)) return;
    const std::optional<DWORD> n = LastNumber(index, spec.name, name);
    // A setting is a signed 16-bit word; values it cannot hold are refused.
    if (!n || *n > 0x7FFF) return;
    field = static_cast<SHORT>(*n);
    // Set even when the line repeats the value already there.
    item.modified = 1;
}

// The settings must come first: windowsValue decides whether the value map is replaced, and the
// token lines are then applied on top of the map that results.
void ApplyItem(const LineIndex& index, const ItemSpec& spec, DmeItem& item) {
    ApplySetting(index, spec, item, kMerge, "merge", item.merge);
    ApplySetting(index, spec, item, kMode, "mode", item.mode);
    ApplySetting(index, spec, item, kDefault, "default", item.defaultValue);
    ApplySetting(index, spec, item, kWindowsValue, "WindowsValue", item.windowsValue);

    if (item.windowsValue == 1 && !spec.windowsTable.empty()) {
        // The standard table replaces the identity mappings instead of joining them. For media,
        // 513 then has no record as an incoming value, and only 1 maps to 513.
        item.valueMap.clear();
        for (const WindowsPair& p : spec.windowsTable)
            item.valueMap.push_back(Record(p.driverValue, p.windowsValue));
    }

    for (const Token& token : spec.tokens) {
        // "fields" and "collate" keep one record per token, so only the last parsable line counts.
        // After COLLATE_TRUE=2 and COLLATE_TRUE=3, the record is {1, 3} and 2 is no longer mapped.
        if (!spec.everyLineMaps) {
            const std::optional<DWORD> n = LastNumber(index, spec.name, token.name);
            if (!n) continue;
            for (DmeValueRecord& r : item.valueMap) {
                if (r.driverValue != token.value) continue;
                r = Record(r.driverValue, *n);
                item.modified = 1;
                break;
            }
            continue;
        }
        const auto* values = Find(index, spec.name, token.name);
        if (!values) continue;
        for (std::u16string_view text : *values) {
            const std::optional<DWORD> n = ParseUnsignedNumber(text);
            if (!n) continue;
            // Searches by incoming value, so a line takes over an existing mapping of that number.
            // "bin.TRAY1=3" turns TRAY2's identity record {3, 3} into {1, 3}, while "bin.TRAY1=14"
            // finds nothing in the start map and appends {1, 14}.
            DmeValueRecord* found = nullptr;
            for (DmeValueRecord& r : item.valueMap)
                if (r.incomingValue == *n) {
                    found = &r;
                    break;
                }
            if (found) {
                *found = Record(token.value, *n);
            } else {
                // Skips the line but goes on, because a later line may still replace a record that
                // is already in the full map.
                if (item.valueMap.size() >= kDmeMaxValueMapRecords) continue;
                item.valueMap.push_back(Record(token.value, *n));
            }
            item.modified = 1;
        }
    }
}

// Goes through WORD to avoid sign extension: -1 becomes 0xFFFF, not 0xFFFFFFFF, and casting it
// back to SHORT gives -1 again.
DWORD FromShort(SHORT value) {
    return static_cast<WORD>(value);
}

}  // namespace

// Collate, for example, starts with {1, 1} and {0, 0}, so its values pass unchanged until a line
// says otherwise.
DmeDefinition MakeStartDefinition() {
    DmeDefinition d;
    for (int i = 0; i < kDmeItemCount; ++i) {
        const ItemSpec& spec = kItems[i];
        DmeItem& item = d.items[i];
        item.code = spec.code;
        item.merge = spec.merge;
        item.defaultValue = spec.defaultValue;
        item.mode = spec.mode;
        item.windowsValue = spec.windowsValue;
        // "fields" starts with action 0 for every field; the others map each value to itself.
        for (const Token& token : spec.tokens)
            item.valueMap.push_back(Record(token.value, i == kDmeFields ? 0 : token.value));
    }
    return d;
}

// Works on top of what `definition` already holds and does not reset it first. The index borrows
// from `lines` for the length of this call only.
void ApplyEmulationSection(DmeDefinition& definition, std::u16string_view lines) {
    const LineIndex index = IndexLines(lines);
    for (int i = 0; i < kDmeItemCount; ++i) ApplyItem(index, kItems[i], definition.items[i]);
    // The form database mode is not one of the items, so it is read here on its own. Only the low
    // byte is kept: 0x101 gives 1.
    if (const std::optional<DWORD> n = LastNumber(index, "formdb", "mode"))
        definition.formDbMode = static_cast<BYTE>(*n & 0xFF);
}

// Running out of memory while loading does not escape; the object then behaves as if nothing had
// been loaded.
CDevmodeEmulation::CDevmodeEmulation(LPCWSTR path, int number) {
    try {
        Load(path, number);
    } catch (const std::bad_alloc&) {
        definition_.reset();
    }
}

CDevmodeEmulation::~CDevmodeEmulation() = default;

void CDevmodeEmulation::Load(LPCWSTR path, int number) {
    if (!path) return;
    WIN32_FIND_DATAW found{};
    HANDLE find = FindFirstFileW(path, &found);
    if (find == INVALID_HANDLE_VALUE) return;
    FindClose(find);
    if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) return;
    // The high word needs its own check, since a file of 4 GB or more can have a small low word. A
    // file of exactly kDmeMaxFileBytes is still read.
    if (found.nFileSizeHigh != 0 || found.nFileSizeLow > kDmeMaxFileBytes) return;

    // Kept in a local until it is complete, so an exception on the way leaves definition_ null.
    auto definition = std::make_unique<DmeDefinition>(MakeStartDefinition());
    std::u16string section = u"DME,";
    for (char c : std::to_string(number)) section += static_cast<char16_t>(c);
    // Every text the profile calls return fits in one unit per byte of the file.
    const DWORD units = found.nFileSizeLow + 2;
    std::u16string buffer(units, u'\0');
    const DWORD namesLength = GetPrivateProfileSectionNamesW(buffer.data(), units, path);
    const std::u16string wanted = FoldedKey(section);
    std::u16string_view names(buffer.data(), std::min<DWORD>(namesLength, units));
    // Looks for the name in the section list because an empty section and a missing one both yield
    // no lines. Whole names are compared, so "DME,10" does not answer for "DME,1".
    while (!names.empty() && !definition->sectionFound) {
        const size_t end = names.find(u'\0');
        if (FoldedKey(names.substr(0, end)) == wanted) definition->sectionFound = 1;
        names = end == std::u16string_view::npos ? std::u16string_view{} : names.substr(end + 1);
    }
    if (definition->sectionFound) {
        std::fill(buffer.begin(), buffer.end(), u'\0');
        const DWORD length = GetPrivateProfileSectionW(section.c_str(), buffer.data(), units, path);
        ApplyEmulationSection(*definition,
                              std::u16string_view(buffer.data(), std::min<DWORD>(length, units)));
    }
    // Also reached without a matching section: the queries then work with the start values, and
    // only sectionFound tells the difference.
    definition_ = std::move(definition);
}

// Pointers obtained from GetDefinition are invalid afterwards.
void CDevmodeEmulation::FreeDefinition() {
    definition_.reset();
}

DWORD CDevmodeEmulation::GetHeaderWord() const {
    return definition_ && definition_->sectionFound == 1 ? 1 : 0;
}

// Only 1 counts; a stored mode of 2 gives false.
bool CDevmodeEmulation::IsFormDbMode() const {
    return definition_ && definition_->formDbMode == 1;
}

// On failure `*value` is left untouched. The range check relies on collate, resolution, bin and
// media having consecutive indexes.
LONG CDevmodeEmulation::LookupValue(int item, SHORT* value) const {
    if (!value || !definition_) return kDmeNoDefinition;
    if (item < kDmeCollate || item > kDmeMedia) return kDmeItemNotAllowed;
    *value = definition_->items[item].merge;
    return kDmeSuccess;
}

LONG CDevmodeEmulation::GetModeValue(int item, SHORT* value) const {
    if (!value || !definition_) return kDmeNoDefinition;
    if (item != kDmeResolution && item != kDmeColor) return kDmeItemNotAllowed;
    *value = definition_->items[item].mode;
    return kDmeSuccess;
}

// Takes two passes so that a differing record beats an identity record for the same incoming
// value, wherever they stand in the map. A default of 0 counts as no default.
DWORD CDevmodeEmulation::MapValue(const DmeItem& item, DWORD value) {
    for (const DmeValueRecord& r : item.valueMap)
        if (r.incomingValue == value && r.differs) return r.driverValue;
    for (const DmeValueRecord& r : item.valueMap)
        if (r.incomingValue == value) return r.driverValue;
    if (item.defaultValue != 0) return FromShort(item.defaultValue);
    return value;
}

// The order matters: the "fields" actions run first, and the merge settings then decide their own
// bits again. A "fields.DEFAULTSOURCE" action therefore has no lasting effect.
LONG CDevmodeEmulation::EvaluateItems(DWORD fields, SHORT collate, DWORD* out) const {
    if (!out || !definition_) return kDmeNoDefinition;
    const auto& items = definition_->items;
    for (const DmeValueRecord& r : items[kDmeFields].valueMap) {
        // Actions other than 1 and 2, such as the start value 0, leave the bit as the caller gave
        // it.
        if (r.incomingValue == 1) fields &= ~r.driverValue;
        if (r.incomingValue == 2) fields |= r.driverValue;
    }
    switch (items[kDmeCollate].merge) {
        case 2:
            // A collate value that maps to non-zero clears the bit. With merge 2 and
            // COLLATE_TRUE=2, incoming 2 maps to 1 and DM_COLLATE goes.
            if (MapValue(items[kDmeCollate], FromShort(collate)) != 0)
                fields &= ~DM_COLLATE;
            else
                fields |= DM_COLLATE;
            break;
        case 1:
            fields |= DM_COLLATE;
            break;
        case 0:
            fields &= ~DM_COLLATE;
            break;
        // Other merge values keep the bit as it stands after the "fields" actions.
        default:
            break;
    }
    const struct {
        int item;
        DWORD bits;
    } merged[] = {{kDmeResolution, DM_PRINTQUALITY | DM_YRESOLUTION},
                  {kDmeBin, DM_DEFAULTSOURCE},
                  {kDmeMedia, DM_MEDIATYPE}};
    for (const auto& m : merged) {
        // Unlike collate, these items have no neutral value: everything but 1 clears their bits.
        if (items[m.item].merge == 1)
            fields |= m.bits;
        else
            fields &= ~m.bits;
    }
    *out = fields;
    return kDmeSuccess;
}

// Leaves dmFields alone; the caller gets the fields to keep from EvaluateItems.
LONG CDevmodeEmulation::TranslateDevmode(DEVMODEW* devmode) const {
    if (!devmode || !definition_) return kDmeNoDefinition;
    const auto& items = definition_->items;
    // An older or shorter DEVMODE does not have every field.
    const size_t size = devmode->dmSize;
    // Compares with the end of the member, so a field that dmSize covers only in part is skipped.
    if (size >= offsetof(DEVMODEW, dmCollate) + sizeof devmode->dmCollate)
        devmode->dmCollate =
            static_cast<SHORT>(MapValue(items[kDmeCollate], FromShort(devmode->dmCollate)));
    if (size >= offsetof(DEVMODEW, dmDefaultSource) + sizeof devmode->dmDefaultSource)
        devmode->dmDefaultSource =
            static_cast<SHORT>(MapValue(items[kDmeBin], FromShort(devmode->dmDefaultSource)));
    if (size >= offsetof(DEVMODEW, dmMediaType) + sizeof devmode->dmMediaType)
        devmode->dmMediaType = MapValue(items[kDmeMedia], devmode->dmMediaType);
    return kDmeSuccess;
}

// Both outputs are cleared once the arguments are accepted, so a failed allocation leaves a count
// of 0 and a null pointer.
LONG CDevmodeEmulation::GetChangedValueMap(int item, DWORD* count, DmeValuePair** pairs) const {
    if (!count || !pairs || !definition_) return kDmeNoDefinition;
    if (item != kDmeCollate && item != kDmeBin && item != kDmeMedia) return kDmeItemNotAllowed;
    *count = 0;
    *pairs = nullptr;
    std::vector<DmeValuePair> changed;
    for (const DmeValueRecord& r : definition_->items[item].valueMap)
        if (r.differs) changed.push_back({r.driverValue, r.incomingValue});
    if (changed.empty()) return kDmeSuccess;
    // GMEM_FIXED makes the returned handle the memory's address, so no GlobalLock is needed.
    auto* block =
        static_cast<DmeValuePair*>(GlobalAlloc(GMEM_FIXED, changed.size() * sizeof(DmeValuePair)));
    if (!block) return kDmeNoMemory;
    std::copy(changed.begin(), changed.end(), block);
    *count = static_cast<DWORD>(changed.size());
    *pairs = block;
    return kDmeSuccess;
}

}  // namespace Qzpf
