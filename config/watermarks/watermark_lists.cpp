/*
 * Keeps the watermarks a printer model offers: fixed ones read from the model's description, and
 * the user's own, stored in the registry with a name's hexadecimal text as its subkey. Loading
 * copies a watermark's values into the settings of an IDataMgr; saving turns the settings into
 * registry values and writes them in one transaction. The combined list resets the settings, then
 * loads the chosen name, looking among the predefined ones first. The lists are made on first
 * request and shared per model through one process-wide map, guarded by one mutex, until
 * ReleaseWaterMarkLists clears it. Save, and the repair that follows a load, write only while they
 * hold a named mutex that other processes can share.
 */
#include "config/watermarks/watermark_lists.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <list>
#include <map>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <utility>
#include <vector>

#include "framework/description/description_plugin.h"
#include "framework/description/user_registry_path.h"
#include "framework/model/data_mgr.h"
#include "framework/model/device_model_mgr.h"
#include "framework/storage/current_user_reg.h"
#include "framework/util/hex_text.h"
#include "framework/util/text_convert.h"
#include "platform/kernel/mutex.h"
#include "platform/kernel/threads.h"
#include "platform/registry/registry.h"

namespace Qzpf {
namespace {

// One model's lists; the user lists by key name.
struct ModelLists {
    std::unique_ptr<CWaterMarkPreDef> predefined;
    // std::less<> lets UserDefLocked look up a string view without building a string first.
    std::map<std::u16string, std::unique_ptr<CWaterMarkUserDef>, std::less<>> user;
    // Built from raw pointers to the lists above. Members are destroyed in reverse order, so the
    // combined list goes before what it points to.
    std::unique_ptr<CWaterMarkList> combined;
};

// A function-local static is built on first use, so the lock is ready even for a caller that runs
// during static initialization.
std::mutex& ListsLock() {
    static std::mutex lock;
    return lock;
}

// A driver model: its per-user key and the description its lists are read
// from. Models that share the key (one "*RegSubKey:") still have lists of
// their own, and a description read again after a change gets new lists.
using ModelId = std::pair<std::u16string, unsigned long long>;

// Only to be touched with ListsLock held. Map nodes do not move, so a ModelLists reference stays
// good while other models are added.
std::map<ModelId, ModelLists>& AllLists() {
    static std::map<ModelId, ModelLists> lists;
    return lists;
}

// Null data, or a manager without a description, still gives a usable key: the part that cannot be
// read becomes the path for a null printer handle, or load number 0.
ModelId ModelKey(IDataMgr* data) {
    IDeviceModelMgr* manager = data ? data->GetDeviceModelMgr() : nullptr;
    CDeviceDescription_PlugIn* description = manager ? manager->GetPlugInDescription() : nullptr;
    return {GetUserRegistryPath(data ? data->GetPrinterHandle() : nullptr),
            description ? description->GetLoadNumber() : 0};
}

// The caller holds ListsLock. The list is built from the first caller's data; later callers with
// the same ModelId get that list, whatever data they pass. Its constructor only reads from data
// and keeps no pointer to it.
CWaterMarkPreDef* PreDefLocked(ModelLists& lists, IDataMgr* data) {
    if (!lists.predefined)
        lists.predefined = std::make_unique<CWaterMarkPreDef>(data, "WaterMarkDefaultList");
    return lists.predefined.get();
}

// The caller holds ListsLock. Each key name gets one list, made at its first request; the
// unique_ptr keeps its address fixed as the map grows.
CWaterMarkUserDef* UserDefLocked(ModelLists& lists, IDataMgr* data, std::u16string_view keyName) {
    auto it = lists.user.find(keyName);
    if (it == lists.user.end())
        it = lists.user
                 .emplace(std::u16string(keyName),
                          std::make_unique<CWaterMarkUserDef>(data, std::u16string(keyName)))
                 .first;
    return it->second.get();
}

// Null data, a failed read and an attribute without values all give an empty string, so a caller
// cannot tell them from an empty first value.
std::string FirstValue(IDataMgr* data, const std::string& feature, const std::string& keyword) {
    std::vector<std::string> values;
    if (!data || FAILED(data->GetFeatureAttributeValues(feature, keyword, values)) ||
        values.empty())
        return {};
    return values.front();
}

// Unlike FirstValue this tells "absent" from "empty": an attribute whose first value is empty
// returns true. On false, value is left untouched.
bool OptionValue(IDataMgr* data, const std::string& feature, const std::string& option,
                 const std::string& keyword, std::string& value) {
    std::vector<std::string> values;
    if (!data || FAILED(data->GetOptionAttributeValues(feature, option, keyword, values)) ||
        values.empty())
        return false;
    value = values.front();
    return true;
}

struct Symbol {
    const char* name;
    LONG value;
};

// The GDI constants a font keyword may name.
constexpr Symbol kSymbols[] = {
    {"FW_DONTCARE", 0},
    {"FW_THIN", 100},
    {"FW_EXTRALIGHT", 200},
    {"FW_ULTRALIGHT", 200},
    {"FW_LIGHT", 300},
    {"FW_NORMAL", 400},
    {"FW_REGULAR", 400},
    {"FW_MEDIUM", 500},
    {"FW_SEMIBOLD", 600},
    {"FW_DEMIBOLD", 600},
    {"FW_BOLD", 700},
    {"FW_EXTRABOLD", 800},
    {"FW_ULTRABOLD", 800},
    {"FW_HEAVY", 900},
    {"FW_BLACK", 900},
    {"ANSI_CHARSET", 0},
    {"BALTIC_CHARSET", 186},
    {"CHINESEBIG5_CHARSET", 136},
    {"DEFAULT_CHARSET", 1},
    {"EASTEUROPE_CHARSET", 238},
    {"GB2312_CHARSET", 134},
    {"GREEK_CHARSET", 161},
    {"HANGUL_CHARSET", 129},
    {"MAC_CHARSET", 77},
    {"OEM_CHARSET", 255},
    {"RUSSIAN_CHARSET", 204},
    {"SHIFTJIS_CHARSET", 128},
    {"SYMBOL_CHARSET", 2},
    {"TURKISH_CHARSET", 162},
    {"VIETNAMESE_CHARSET", 163},
    {"JOHAB_CHARSET", 130},
    {"ARABIC_CHARSET", 178},
    {"HEBREW_CHARSET", 177},
    {"THAI_CHARSET", 222},
    {"OUT_CHARACTER_PRECIS", 2},
    {"OUT_DEFAULT_PRECIS", 0},
    {"OUT_DEVICE_PRECIS", 5},
    {"OUT_OUTLINE_PRECIS", 8},
    {"OUT_PS_ONLY_PRECIS", 10},
    {"OUT_RASTER_PRECIS", 6},
    {"OUT_STRING_PRECIS", 1},
    {"OUT_STROKE_PRECIS", 3},
    {"OUT_TT_ONLY_PRECIS", 7},
    {"OUT_TT_PRECIS", 4},
    {"CLIP_CHARACTER_PRECIS", 1},
    {"CLIP_DEFAULT_PRECIS", 0},
    {"CLIP_DFA_DISABLE", 64},
    {"CLIP_EMBEDDED", 128},
    {"CLIP_LH_ANGLES", 16},
    {"CLIP_MASK", 15},
    {"CLIP_DFA_OVERRIDE", 64},
    {"CLIP_STROKE_PRECIS", 2},
    {"CLIP_TT_ALWAYS", 32},
    {"ANTIALIASED_QUALITY", 4},
    {"CLEARTYPE_QUALITY", 5},
    {"DEFAULT_QUALITY", 0},
    {"DRAFT_QUALITY", 1},
    {"NONANTIALIASED_QUALITY", 3},
    {"PROOF_QUALITY", 2},
    {"DEFAULT_PITCH", 0},
    {"FIXED_PITCH", 1},
    {"VARIABLE_PITCH", 2},
    {"FF_DECORATIVE", 80},
    {"FF_DONTCARE", 0},
    {"FF_MODERN", 48},
    {"FF_ROMAN", 16},
    {"FF_SCRIPT", 64},
    {"FF_SWISS", 32},
};
// Makes a row lost or added by accident stop the build. A deliberate change to the table must
// change this count too.
static_assert(std::size(kSymbols) == 68);

// Settings stored as option texts, as wide texts and as numbers.
bool IsOptionSetting(std::string_view s) {
    // The loops over kWatermarkSettings sort each setting into font, wide text, option text or,
    // failing those, number. A new text setting must therefore be named here or in IsWideSetting,
    // or it would be read and written as an integer.
    return s == "wmType" || s == "wmTimeFormat" || s == "wmPosition" ||
           s == "wmRepeatOnWholePage" || s == "wmBorder";
}
bool IsWideSetting(std::string_view s) {
    return s == "wmText" || s == "wmBitmap";
}
constexpr char kLogFont[] = "wmLogfont";

// A text setting; an empty text too (SetOptionW takes none).
HRESULT SetText(IDataMgr* data, const char* setting, const std::u16string& text) {
    return text.empty() ? data->SetOption(setting, std::string()) : data->SetOptionW(setting, text);
}

// A text setting; an empty one reads only in its narrow form.
bool GetText(IDataMgr* data, const char* setting, std::u16string& text) {
    if (SUCCEEDED(data->GetOptionW(setting, text))) return true;
    std::string narrow;
    if (FAILED(data->GetOption(setting, narrow))) return false;
    text = Utf8ToWide(narrow);
    return true;
}

// The array is taken by reference so that sizeof gives the full structure and not a pointer's
// size. The call gets the room in size and hands back the length, and only a value of exactly
// sizeof(LOGFONTW) bytes is accepted.
bool ReadLogFontSetting(IDataMgr* data, BYTE (&bytes)[sizeof(LOGFONTW)]) {
    DWORD size = sizeof bytes;
    return SUCCEEDED(data->GetFeatureValue(kLogFont, bytes, &size)) && size == sizeof bytes;
}

}  // namespace

// ---- predefined watermarks ---------------------------------------------------------------------

CWaterMarkPreDef::CWaterMarkPreDef(IDataMgr* data, std::string featureName)
    : feature_(std::move(featureName)) {
    // Used by GetAttrText to find the setting whose default stands in for a keyword the option
    // lacks. The font keywords are not in it, so a missing one reads as empty text and ends up as
    // 0 or an empty face name.
    settingByKeyword_ = {{"*Name:", "wmName"},
                         {"*Type:", "wmType"},
                         {"*Text:", "wmText"},
                         {"*Bitmap:", "wmBitmap"},
                         {"*TimeFormat:", "wmTimeFormat"},
                         {"*Color:", "wmColor"},
                         {"*Angle:", "wmAngle"},
                         {"*Density:", "wmDensity"},
                         {"*Scale:", "wmScale"},
                         {"*Position:", "wmPosition"},
                         {"*Horizontal:", "wmHorizontal"},
                         {"*Vertical:", "wmVertical"},
                         {"*IsRepeatOnWholePage:", "wmRepeatOnWholePage"},
                         {"*Border:", "wmBorder"}};
    std::vector<std::string> options;
    // Without data or options the list stays empty, but it can still be used: Exists finds nothing
    // and Load returns E_FAIL.
    if (!data || FAILED(data->GetOptionNames(feature_, options, 0))) return;
    for (const std::string& option : options) {
        std::string text;
        std::u16string name;
        // The name comes from "*Name:" if the option has it, else from the display name, else from
        // the option's keyword. The later sources are not tried when "*Name:" is present but
        // empty; such an option is dropped below.
        if (OptionValue(data, feature_, option, "*Name:", text)) {
            name = Utf8ToWide(text);
        } else if (!data->GetOptionDisplayName(feature_, option, name) || name.empty()) {
            name = Utf8ToWide(option);  // a watermark always has a name to pick it by
        }
        // The first option with a name keeps it and later ones are skipped. That holds names_ and
        // optionByName_ to the same set, with names_ in the description's order.
        if (name.empty() || optionByName_.count(name)) continue;
        names_.push_back(name);
        // The name is moved from only here, after names_ has taken its copy.
        optionByName_.emplace(std::move(name), option);
    }
}

bool CWaterMarkPreDef::Exists(std::u16string_view name) const {
    return optionByName_.find(name) != optionByName_.end();
}

// Reads leading white space, one optional sign and then digits up to the first other character: "
// -12px" gives -12, and text without digits gives 0. Values out of range stop at the nearest
// limit.
LONG CWaterMarkPreDef::ParseDecimal(std::string_view text) {
    size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || (text[i] >= '\t' && text[i] <= '\r'))) ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
    long long value = 0;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
        value = value * 10 + (text[i] - '0');
        // Capping at 2147483648 after each digit keeps the next multiplication far inside long
        // long, however long the text is. The cap is one above INT_MAX so that "-2147483648" comes
        // out exact, while "2147483648" is brought down to 2147483647 by the clamp below.
        if (value > static_cast<long long>(INT_MAX) + 1)
            value = static_cast<long long>(INT_MAX) + 1;
    }
    if (negative) value = -value;
    return static_cast<LONG>(std::clamp<long long>(value, INT_MIN, INT_MAX));
}

// Names match whole and by case. Anything else is read as a decimal, so "FW_BOLD" and "700" both
// give 700, and an unknown name gives 0.
LONG CWaterMarkPreDef::ParseSymbol(std::string_view text) {
    for (const Symbol& s : kSymbols)
        if (text == s.name) return s.value;
    return ParseDecimal(text);
}

// Joins the parts between bars with a bitwise or: "VARIABLE_PITCH|FF_SWISS" is 2 | 32 = 34. Parts
// are not trimmed, so a space next to a bar keeps a name from matching and that part adds 0.
LONG CWaterMarkPreDef::ParseFlags(std::string_view text) {
    LONG flags = 0;
    while (!text.empty()) {
        const size_t bar = text.find('|');
        // Without a bar, find returns npos and substr takes all that is left; the loop then ends
        // two lines below.
        const std::string_view piece = text.substr(0, bar);
        if (!piece.empty()) flags |= ParseSymbol(piece);
        if (bar == std::string_view::npos) break;
        // A bar at the very end leaves the text empty, which ends the loop without another part.
        text.remove_prefix(bar + 1);
    }
    return flags;
}

// The option's own value wins, even an empty one. Only when the option lacks the keyword does the
// matching setting's "*DefaultOption:" apply, and a keyword that has no setting gives empty text.
std::string CWaterMarkPreDef::GetAttrText(IDataMgr* data, const std::string& option,
                                          const std::string& keyword) const {
    std::string value;
    if (OptionValue(data, feature_, option, keyword, value)) return value;
    auto it = settingByKeyword_.find(keyword);
    if (it == settingByKeyword_.end()) return {};
    return FirstValue(data, it->second, "*DefaultOption:");
}

// Only the exact text "True" counts; "true", "1" and a missing value are all false.
bool CWaterMarkPreDef::GetAttrBool(IDataMgr* data, const std::string& option,
                                   const std::string& keyword) const {
    return GetAttrText(data, option, keyword) == "True";
}

std::u16string CWaterMarkPreDef::GetAttrWideText(IDataMgr* data, const std::string& option,
                                                 const std::string& keyword) const {
    return Utf8ToWide(GetAttrText(data, option, keyword));
}

LONG CWaterMarkPreDef::GetAttrInt(IDataMgr* data, const std::string& option,
                                  const std::string& keyword) const {
    return ParseDecimal(GetAttrText(data, option, keyword));
}

// Fills the whole structure from the option's font keywords. Keywords that are absent read as
// empty text, so their fields become 0; there is no failure to report.
void CWaterMarkPreDef::ReadLogFont(IDataMgr* data, const std::string& option, LOGFONTW& out) const {
    // Clears any padding and the tail of the face name too. Load passes the structure on as raw
    // bytes, and IsModified compares fonts byte by byte, so leftovers would matter.
    std::memset(&out, 0, sizeof out);
    auto text = [&](const char* keyword) { return GetAttrText(data, option, keyword); };
    // These LOGFONTW fields are one byte wide, so a larger number keeps only its low 8 bits: 256
    // becomes 0.
    auto low = [](LONG v) { return static_cast<BYTE>(v & 0xFF); };
    out.lfHeight = ParseDecimal(text("*FontHeight:"));
    out.lfWidth = ParseDecimal(text("*FontWidth:"));
    out.lfEscapement = ParseDecimal(text("*FontEscapement:"));
    out.lfOrientation = ParseDecimal(text("*FontOrientation:"));
    out.lfWeight = ParseSymbol(text("*FontWeight:"));
    out.lfItalic = text("*FontItalic:") == "True" ? 1 : 0;
    out.lfUnderline = text("*FontUnderline:") == "True" ? 1 : 0;
    out.lfStrikeOut = text("*FontStrikeOut:") == "True" ? 1 : 0;
    out.lfCharSet = low(ParseSymbol(text("*FontCharSet:")));
    out.lfOutPrecision = low(ParseSymbol(text("*FontOutPrecision:")));
    out.lfClipPrecision = low(ParseFlags(text("*FontClipPrecision:")));
    out.lfQuality = low(ParseSymbol(text("*FontQuality:")));
    out.lfPitchAndFamily = low(ParseFlags(text("*FontPitchAndFamily:")));
    std::u16string face = Utf8ToWide(text("*FontFaceName:"));
    // What follows an embedded null is not part of the name. It is cut before the length check, so
    // it neither uses up the room nor stays behind the terminator.
    const size_t nul = face.find(u'\0');
    if (nul != std::u16string::npos) face.resize(nul);
    // 31 units and the terminator; a surrogate pair is not split.
    if (face.size() > LF_FACESIZE - 1) {
        face.resize(LF_FACESIZE - 1);
        // If the cut at 31 units falls between the halves of a pair, the lone first half is
        // dropped and the name is 30 units long.
        if (face.back() >= 0xD800 && face.back() <= 0xDBFF) face.pop_back();
    }
    // No terminator is copied: at most 31 of the 32 units are written, and the memset above left
    // the rest zero.
    std::copy(face.begin(), face.end(), out.lfFaceName);
}

// Fails only for null data or a name that is not in the list. The results of the single setters
// are not looked at, so a setting the model refuses does not fail the load.
HRESULT CWaterMarkPreDef::Load(IDataMgr* data, std::u16string_view name) const {
    auto it = optionByName_.find(name);
    if (!data || it == optionByName_.end()) return E_FAIL;
    const std::string& option = it->second;
    LOGFONTW font{};
    // The font is assembled from its keywords first, because the setting takes it as one block of
    // bytes and not field by field.
    ReadLogFont(data, option, font);
    SetText(data, "wmName", GetAttrWideText(data, option, "*Name:"));
    data->SetOption("wmType", GetAttrText(data, option, "*Type:"));
    SetText(data, "wmText", GetAttrWideText(data, option, "*Text:"));
    SetText(data, "wmBitmap", GetAttrWideText(data, option, "*Bitmap:"));
    data->SetOption("wmTimeFormat", GetAttrText(data, option, "*TimeFormat:"));
    data->SetFeatureValue(kLogFont, reinterpret_cast<const BYTE*>(&font), sizeof font);
    data->SetOptionInt("wmColor", GetAttrInt(data, option, "*Color:"));
    data->SetOptionInt("wmAngle", GetAttrInt(data, option, "*Angle:"));
    data->SetOptionInt("wmDensity", GetAttrInt(data, option, "*Density:"));
    data->SetOptionInt("wmScale", GetAttrInt(data, option, "*Scale:"));
    data->SetOption("wmPosition", GetAttrText(data, option, "*Position:"));
    data->SetOptionInt("wmHorizontal", GetAttrInt(data, option, "*Horizontal:"));
    data->SetOptionInt("wmVertical", GetAttrInt(data, option, "*Vertical:"));
    data->SetOption("wmRepeatOnWholePage", GetAttrText(data, option, "*IsRepeatOnWholePage:"));
    data->SetOption("wmBorder", GetAttrText(data, option, "*Border:"));
    return S_OK;
}

// ---- user watermarks ---------------------------------------------------------------------------

CWaterMarkUserDef::CWaterMarkUserDef(IDataMgr* data, std::u16string keyName)
    : keyPath_(GetUserRegistryPath(data ? data->GetPrinterHandle() : nullptr) + u"\\" + keyName) {
    // The limit is one less than the number of options of "Watermark": nine options allow eight
    // user watermarks. With an empty list, 0 - 1 wraps to the largest DWORD.
    std::vector<std::string> options;
    if (data && SUCCEEDED(data->GetOptionNames("Watermark", options, 0)))
        limit_ = static_cast<DWORD>(options.size()) - 1;  // no options: no practical limit
    else
        limit_ = static_cast<DWORD>(-1);
}

// A backslash in a name would split a registry path into two keys. The hexadecimal form has none,
// and GetNames turns it back into the name.
std::u16string CWaterMarkUserDef::SubKeyPath(std::u16string_view name) const {
    return keyPath_ + u"\\" + WideToHexString(name);
}

// Reads the store afresh and also mends it: entries whose "Order" does not match their place in
// the result are rewritten, so after success the orders run from 0 to count - 1. A store whose key
// does not exist is an empty list and a success.
HRESULT CWaterMarkUserDef::GetNames(std::vector<std::u16string>& names) {
    names.clear();
    CCurrentUserRegAccess base(keyPath_);
    std::list<std::u16string> keys;
    if (!base.KeyExists()) return S_OK;
    if (!base.EnumSubKeys(keys)) return E_FAIL;
    // The order is kept with a flag because 0 is a valid order and so cannot mean "missing".
    struct Found {
        std::u16string name;
        DWORD order;
        bool ordered;
    };
    std::vector<Found> found;
    for (const std::u16string& key : keys) {
        const std::u16string name = HexStringToWide(key);
        // Only keys that are a name's exact hexadecimal form name a watermark.
        if (name.empty() || WideToHexString(name) != key) continue;
        DWORD order = 0;
        const bool ordered =
            CCurrentUserRegAccess(keyPath_ + u"\\" + key).ReadDword(u"Order", order);
        found.push_back({name, order, ordered});
    }
    // Sound orders first, by order; repeated, out-of-range and missing ones
    // follow in key order. Nothing is placed by an order it was not given.
    std::vector<bool> taken(found.size(), false);
    std::vector<size_t> sound, rest;
    for (size_t i = 0; i < found.size(); ++i) {
        // The range is checked before the order is used as an index into taken. Example with four
        // keys A, B, C, D holding 0, 2, 2 and nothing: A and B are sound; C repeats an order and D
        // has none, so both go to rest. The result is A, B, C, D, and B, C and D are then stored
        // as 1, 2 and 3.
        if (found[i].ordered && found[i].order < found.size() && !taken[found[i].order]) {
            taken[found[i].order] = true;
            sound.push_back(i);
        } else {
            rest.push_back(i);
        }
    }
    std::stable_sort(sound.begin(), sound.end(),
                     [&](size_t a, size_t b) { return found[a].order < found[b].order; });
    // From here on sound holds the index of each entry once, and an index's place in it is the
    // entry's final position.
    sound.insert(sound.end(), rest.begin(), rest.end());
    bool repaired = true;
    for (size_t position = 0; position < sound.size(); ++position) {
        const Found& f = found[sound[position]];
        // The name is listed before its order is mended, so a failed write makes the result E_FAIL
        // but leaves names complete. With &= the remaining writes are still tried after a failure.
        names.push_back(f.name);
        if (!f.ordered || f.order != position)
            repaired &= CCurrentUserRegAccess(SubKeyPath(f.name))
                            .WriteDword(u"Order", static_cast<DWORD>(position));
    }
    return repaired ? S_OK : E_FAIL;
}

// Goes back to the registry on each call, so it sees what other processes have stored or deleted.
// The result of GetNames is not needed: the names are complete even if an order could not be
// written.
bool CWaterMarkUserDef::Exists(std::u16string_view name) {
    std::vector<std::u16string> names;
    GetNames(names);
    return std::find(names.begin(), names.end(), name) != names.end();
}

DWORD CWaterMarkUserDef::GetCount() {
    std::vector<std::u16string> names;
    GetNames(names);
    return static_cast<DWORD>(names.size());
}

namespace {

// The user watermarks' lock, one for every process of the machine: a writer
// holds it from the count it reads to its last write.
class WatermarkStoreLock {
  public:
    WatermarkStoreLock() : mutex_(CreateMutexW(nullptr, FALSE, u"Local\\QZ Watermark Store")) {
        if (!mutex_) return;
        // The wait ends after 30 seconds, so a stuck process cannot hang this one for good; held_
        // then stays false.
        const DWORD waited = WaitForSingleObject(mutex_, 30000);
        // An abandoned mutex means its last owner ended without releasing it. Ownership has still
        // passed to this thread, so it counts as held and must be released.
        held_ = waited == WAIT_OBJECT_0 || waited == WAIT_ABANDONED;
    }
    // Releases only what was acquired. A mutex belongs to the thread that waited for it, so the
    // lock object must be destroyed on the thread that made it.
    ~WatermarkStoreLock() {
        if (held_) ReleaseMutex(mutex_);
        if (mutex_) CloseHandle(mutex_);
    }
    WatermarkStoreLock(const WatermarkStoreLock&) = delete;
    WatermarkStoreLock& operator=(const WatermarkStoreLock&) = delete;
    // Making the object does not prove ownership. Save and RepairTorn ask here first and write
    // nothing when it is false.
    bool Held() const { return held_; }

  private:
    HANDLE mutex_;
    bool held_ = false;
};

struct RegValue {
    std::u16string name;
    DWORD type;
    std::vector<BYTE> data;
};

// The range constructor copies the bytes, so nothing points at the parameter after the return.
RegValue DwordValue(std::u16string name, DWORD value) {
    const auto* bytes = reinterpret_cast<const BYTE*>(&value);
    return {std::move(name), REG_DWORD, std::vector<BYTE>(bytes, bytes + sizeof value)};
}

RegValue TextValue(std::u16string name, const std::u16string& text) {
    const auto* bytes = reinterpret_cast<const BYTE*>(text.data());
    return {std::move(name), REG_SZ, std::vector<BYTE>(bytes, bytes + text.size() * 2)};
}

// Writes the values into the key (made when missing) in one registry
// transaction: all of them or none.
bool WriteValuesWhole(const std::u16string& path, const std::vector<RegValue>& values) {
    HANDLE txn = CreateTransaction(nullptr, nullptr, 0, 0, 0, 0, nullptr);
    // The Win32 call reports failure with INVALID_HANDLE_VALUE, not with null.
    if (!txn || txn == INVALID_HANDLE_VALUE) return false;
    HKEY key = nullptr;
    bool ok =
        RegCreateKeyTransactedW(HKEY_CURRENT_USER, path.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS,
                                nullptr, &key, nullptr, txn, nullptr) == ERROR_SUCCESS;
    // Once a step has failed, ok stops the calls that follow, so a key that was not opened is
    // never used and the commit below is not reached.
    for (const RegValue& v : values)
        ok = ok && RegSetValueExW(key, v.name.c_str(), 0, v.type, v.data.data(),
                                  static_cast<DWORD>(v.data.size())) == ERROR_SUCCESS;
    ok = ok && CommitTransaction(txn);
    if (key) RegCloseKey(key);
    // Closing the last handle of a transaction that was not committed rolls it back, so a failure
    // above leaves the store as it was.
    CloseHandle(txn);
    return ok;
}

// The values a save stores for the settings: one per setting the model has.
std::vector<RegValue> SettingValues(IDataMgr* data) {
    // A setting that cannot be read gets no entry. The stored watermark then lacks that value,
    // which Load skips.
    std::vector<RegValue> values;
    for (const char* setting : kWatermarkSettings) {
        std::u16string value = Utf8ToWide(setting);
        if (std::string_view(setting) == kLogFont) {
            BYTE bytes[sizeof(LOGFONTW)];
            if (ReadLogFontSetting(data, bytes))
                values.push_back(
                    {std::move(value), REG_BINARY, std::vector<BYTE>(bytes, bytes + sizeof bytes)});
        } else if (IsWideSetting(setting)) {
            std::u16string text;
            if (GetText(data, setting, text)) values.push_back(TextValue(std::move(value), text));
        } else if (IsOptionSetting(setting)) {
            std::string text;
            if (SUCCEEDED(data->GetOption(setting, text)))
                values.push_back(TextValue(std::move(value), Utf8ToWide(text)));
        } else {
            // The signed number is stored by its bits: -45 is written as 4294967251, and the cast
            // in Load turns it back into -45.
            LONG number = 0;
            if (SUCCEEDED(data->GetOptionInt(setting, &number)))
                values.push_back(DwordValue(std::move(value), static_cast<DWORD>(number)));
        }
    }
    return values;
}

// Whether the key holds the value in the kind and size a save writes (a text of any length).
bool HoldsValueLike(HKEY key, const RegValue& like) {
    // Passing no buffer asks for the type and the byte count only; the contents do not matter
    // here.
    DWORD type = 0, size = 0;
    if (RegQueryValueExW(key, like.name.c_str(), nullptr, &type, nullptr, &size) != ERROR_SUCCESS)
        return false;
    if (type != like.type) return false;
    // Numbers and the font have a fixed size, so another length means a damaged value.
    return type == REG_SZ || size == like.data.size();
}

}  // namespace

// Stores the settings under a new name or over an existing one. Only a new name gets an "Order"
// and is held to the limit: with a limit of 8 and 8 stored, a ninth is refused but the eight can
// still be overwritten, each keeping its place.
HRESULT CWaterMarkUserDef::Save(IDataMgr* data, std::u16string_view name) {
    if (!data || name.empty()) return E_FAIL;
    // A new watermark reaches the store whole: its order and every value
    // together, so a write cut short never takes a place of the list.
    WatermarkStoreLock lock;
    if (!lock.Held()) return E_FAIL;
    std::vector<std::u16string> names;
    // Read under the lock, so that no other Save can take the same count. As GetNames numbers the
    // entries from 0, the count is the next free order.
    GetNames(names);
    std::vector<RegValue> values;
    if (std::find(names.begin(), names.end(), name) == names.end()) {
        const DWORD count = static_cast<DWORD>(names.size());
        if (count >= GetLimit()) return E_FAIL;
        values.push_back(DwordValue(u"Order", count));
    }
    for (RegValue& value : SettingValues(data)) values.push_back(std::move(value));
    if (!WriteValuesWhole(SubKeyPath(name), values)) return E_FAIL;
    // Stored again by the user's choice: no more a deleted one.
    ForgetDeleted(name);
    return S_OK;
}

// Sets wmName from the argument and the other settings from the key. A watermark stored only in
// part still loads, and the setters' results do not change the S_OK.
HRESULT CWaterMarkUserDef::Load(IDataMgr* data, std::u16string_view name) {
    if (!data || !Exists(name)) return E_FAIL;
    std::string previousType;
    // Taken before the loop below overwrites wmType; the check at the end needs the type that was
    // set before this load.
    data->GetOption("wmType", previousType);
    SetText(data, "wmName", std::u16string(name));
    CCurrentUserRegAccess key(SubKeyPath(name));
    // A value that is missing, or of another kind or size, leaves its setting.
    for (const char* setting : kWatermarkSettings) {
        const std::u16string value = Utf8ToWide(setting);
        if (std::string_view(setting) == kLogFont) {
            BYTE bytes[sizeof(LOGFONTW)];
            DWORD size = 0;
            // The first read asks only for the size. The second runs only when that is exactly the
            // buffer's size, so a longer value cannot overrun bytes.
            if (key.ReadBinary(value, nullptr, size) && size == sizeof bytes &&
                key.ReadBinary(value, bytes, size) && size == sizeof bytes)
                data->SetFeatureValue(kLogFont, bytes, sizeof bytes);
        } else if (IsWideSetting(setting) || IsOptionSetting(setting)) {
            std::u16string text;
            if (!key.ReadString(value, text)) continue;
            if (IsWideSetting(setting))
                SetText(data, setting, text);
            else
                data->SetOption(setting, WideToUtf8(text));
        } else {
            DWORD number = 0;
            if (key.ReadDword(value, number))
                data->SetOptionInt(setting, static_cast<LONG>(number));
        }
    }
    std::string pdl, options, type;
    // In PS, a load that changes the type to "Bitmap" moves the option from "Transparency" to
    // "Background". If the type was "Bitmap" already, the option is left alone. Select resets the
    // settings before it loads, so on that path the type compared is the one after the reset.
    if (SUCCEEDED(data->GetOption("PDLKind", pdl)) && pdl == "PS" &&
        SUCCEEDED(data->GetOption("WatermarkOptions", options)) && options == "Transparency" &&
        SUCCEEDED(data->GetOption("wmType", type)) && type == "Bitmap" && previousType != "Bitmap")
        data->SetOption("WatermarkOptions", "Background");
    // Must come last: the repair stores what the settings hold at this point, which is the loaded
    // values plus whatever stood in for the missing ones.
    RepairTorn(data, name);
    return S_OK;
}

void CWaterMarkUserDef::RepairTorn(IDataMgr* data, std::u16string_view name) {
    // A watermark an earlier writer left torn (a value missing, or of another kind or size)
    // takes what the settings now hold in the place of what it lacks, so that it is stored as
    // it is shown. Values it holds whole stay as they are.
    WatermarkStoreLock lock;
    // The repair is optional: without the lock it is left for a later load, and the watermark just
    // loaded stays usable.
    if (!lock.Held()) return;
    const std::u16string path = SubKeyPath(name);
    HKEY key = nullptr;
    // Opens and does not create: if another process has deleted the watermark since it was loaded,
    // there is no key and the repair ends here, where WriteValuesWhole would make the key again.
    if (RegOpenKeyExW(HKEY_CURRENT_USER, path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) return;
    std::vector<RegValue> missing;
    for (RegValue& value : SettingValues(data))
        if (!HoldsValueLike(key, value)) missing.push_back(std::move(value));
    RegCloseKey(key);
    // Only the lacking values are written, in one transaction; a complete watermark costs no
    // write.
    if (!missing.empty()) WriteValuesWhole(path, missing);
}

// Compares the settings with the values stored under the name in wmName and stops at the first
// difference. A value present on one side only is a difference.
bool CWaterMarkUserDef::IsModified(IDataMgr* data) {
    std::u16string name;
    if (!data || !GetText(data, "wmName", name)) return false;
    CCurrentUserRegAccess key(SubKeyPath(name));
    // A setting the model does not have agrees with a value that is not stored.
    for (const char* setting : kWatermarkSettings) {
        const std::u16string value = Utf8ToWide(setting);
        if (std::string_view(setting) == kLogFont) {
            BYTE current[sizeof(LOGFONTW)], stored[sizeof(LOGFONTW)];
            DWORD size = 0;
            const bool hasCurrent = ReadLogFontSetting(data, current);
            const bool hasStored = key.ReadBinary(value, nullptr, size);
            if (!hasCurrent && !hasStored) continue;
            // The size is checked before the stored font is read into its buffer. The comparison
            // covers all bytes, including those after the end of the face name, so two fonts that
            // look alike can still differ.
            if (!hasCurrent || !hasStored || size != sizeof stored ||
                !key.ReadBinary(value, stored, size) ||
                std::memcmp(current, stored, sizeof stored) != 0)
                return true;
        } else if (IsWideSetting(setting) || IsOptionSetting(setting)) {
            std::u16string stored, current;
            const bool hasCurrent = GetText(data, setting, current);
            const bool hasStored = key.ReadString(value, stored);
            if (hasCurrent != hasStored || current != stored) return true;
        } else {
            DWORD stored = 0;
            LONG current = 0;
            const bool hasCurrent = SUCCEEDED(data->GetOptionInt(setting, &current));
            const bool hasStored = key.ReadDword(value, stored);
            // Compared as DWORD, the form Save stores, so that a negative setting matches its
            // stored bits.
            if (hasCurrent != hasStored || static_cast<DWORD>(current) != stored) return true;
        }
    }
    return false;
}

// Works on the name in wmName. With load true the stored values replace the settings; otherwise
// the settings replace the stored values. Save would add a name that is not stored yet, so
// CWaterMarkList::SaveOrRevert first checks that it is a user watermark.
HRESULT CWaterMarkUserDef::SaveOrLoad(IDataMgr* data, bool load) {
    std::u16string name;
    if (!data || !GetText(data, "wmName", name)) return E_FAIL;
    return load ? Load(data, name) : Save(data, name);
}

HRESULT CWaterMarkUserDef::DeleteKey(std::u16string_view name) {
    CCurrentUserRegAccess base(keyPath_);
    if (!base.KeyExists()) return E_FAIL;
    return base.DeleteSubKey(WideToHexString(name)) ? S_OK : E_FAIL;
}

HRESULT CWaterMarkUserDef::Delete(std::u16string_view name) {
    // Under the writers' lock: a repair never makes again a watermark being deleted.
    WatermarkStoreLock lock;
    std::vector<std::u16string> names;
    // Needed for more than the lookup: on success the stored orders equal the positions in names,
    // which the renumbering below relies on.
    if (FAILED(GetNames(names))) return E_FAIL;
    auto it = std::find(names.begin(), names.end(), name);
    if (it == names.end()) return E_FAIL;
    // Closes the gap before the key goes: deleting B from A, B, C, D moves C from 2 to 1 and D
    // from 3 to 2.
    for (auto later = it + 1; later != names.end(); ++later)
        CCurrentUserRegAccess(SubKeyPath(*later))
            .WriteDword(u"Order", static_cast<DWORD>(later - names.begin() - 1));
    if (FAILED(DeleteKey(name))) return E_FAIL;
    // Reached only when the key is gone, so a failed delete does not mark a watermark that still
    // exists.
    RememberDeleted({std::u16string(name)});
    return S_OK;
}

// Removes the subkeys and then the list's own key. A list without subkeys counts as done, and its
// key is left in place.
HRESULT CWaterMarkUserDef::DeleteAll() {
    CCurrentUserRegAccess base(keyPath_);
    std::list<std::u16string> keys;
    if (!base.KeyExists() || !base.EnumSubKeys(keys) || keys.empty()) return S_OK;
    std::vector<std::u16string> deleted;
    // The names exist only as subkey names, so they must be read before the keys are deleted.
    GetNames(deleted);
    bool ok = true;
    // Runs over the raw keys and not the names, so keys that GetNames skips as no valid name go
    // too. One failure does not stop the others.
    for (const std::u16string& key : keys) ok &= base.DeleteSubKey(key);
    // A key is deleted through its parent, so the path is split at the last backslash into the
    // parent and the list's own key name.
    const size_t slash = keyPath_.rfind(u'\\');
    if (slash == std::u16string::npos) return E_FAIL;
    ok &= CCurrentUserRegAccess(keyPath_.substr(0, slash)).DeleteSubKey(keyPath_.substr(slash + 1));
    // After a partial failure none of the names is remembered, not even those whose keys are gone.
    if (ok) RememberDeleted(deleted);
    return ok ? S_OK : E_FAIL;
}

// A list that cannot be read and one that was never written both count as empty.
std::vector<std::u16string> CWaterMarkUserDef::DeletedNames() {
    std::list<std::u16string> names;
    if (!CCurrentUserRegAccess(DeletedKeyPath()).ReadMultiString(kDeletedValue, names)) return {};
    return {names.begin(), names.end()};
}

bool CWaterMarkUserDef::WasDeleted(std::u16string_view name) {
    const std::vector<std::u16string> names = DeletedNames();
    return std::find(names.begin(), names.end(), name) != names.end();
}

// Removing a name before appending it keeps it once in the list and moves it to the newest end.
// The trimming below drops from the front, so the oldest names go first.
void CWaterMarkUserDef::RememberDeleted(const std::vector<std::u16string>& names) {
    std::vector<std::u16string> deleted = DeletedNames();
    for (const std::u16string& name : names) {
        std::erase(deleted, name);
        deleted.push_back(name);
    }
    // The latest ones are remembered: the list stays bounded.
    if (deleted.size() > kDeletedRemembered)
        deleted.erase(deleted.begin(), deleted.end() - kDeletedRemembered);
    CCurrentUserRegAccess(DeletedKeyPath())
        .WriteMultiString(kDeletedValue, {deleted.begin(), deleted.end()});
}

void CWaterMarkUserDef::ForgetDeleted(std::u16string_view name) {
    std::vector<std::u16string> deleted = DeletedNames();
    // Saving a name that was never deleted is the usual case; it ends here without a write.
    if (std::erase(deleted, std::u16string(name)) == 0) return;
    CCurrentUserRegAccess base(DeletedKeyPath());
    // When the last name goes, the value is removed and not kept as an empty list; DeletedNames
    // gives an empty result for a missing value.
    if (deleted.empty())
        base.DeleteValue(kDeletedValue);
    else
        base.WriteMultiString(kDeletedValue, {deleted.begin(), deleted.end()});
}

// ---- the combined list -------------------------------------------------------------------------

bool CWaterMarkList::IsPredefined(std::u16string_view name) const {
    return predefined_ && predefined_->Exists(name);
}

bool CWaterMarkList::Exists(std::u16string_view name) const {
    return IsPredefined(name) || (user_ && user_->Exists(name));
}

DWORD CWaterMarkList::GetLimit() const {
    return (predefined_ ? predefined_->GetCount() : 0) + (user_ ? user_->GetLimit() : 0);
}

DWORD CWaterMarkList::GetCount() const {
    return (predefined_ ? predefined_->GetCount() : 0) + (user_ ? user_->GetCount() : 0);
}

// Predefined names come first, then the user's in their stored order. A failure in the user's part
// is not reported here; the names read up to then are still returned.
std::vector<std::u16string> CWaterMarkList::GetNames() const {
    std::vector<std::u16string> names;
    if (predefined_) names = predefined_->GetNames();
    std::vector<std::u16string> user;
    if (user_) user_->GetNames(user);
    names.insert(names.end(), user.begin(), user.end());
    return names;
}

// An empty name means no watermark and succeeds once the settings are reset. An unknown name
// returns false, but the settings have been reset by then. If both lists have the name, the
// predefined one is loaded.
bool CWaterMarkList::Select(IDataMgr* data, std::u16string_view name) const {
    if (!data) return false;
    // Must come before the load: a stored watermark may lack values, and those settings should
    // show the defaults and not what the previous watermark left.
    ResetToDefaults(data);
    if (name.empty()) return true;
    if (IsPredefined(name)) return SUCCEEDED(predefined_->Load(data, name));
    return user_ && SUCCEEDED(user_->Load(data, name));
}

// Takes two digits per byte in the structure's memory order. Fewer bytes than the structure holds
// are accepted and fill its front, with the rest zero: on a little-endian machine "0A000000" gives
// lfHeight 10. On false, out is all zero.
bool DecodeHexLogFont(std::string_view hex, LOGFONTW& out) {
    std::memset(&out, 0, sizeof out);
    if (hex.size() % 2 != 0 || hex.size() / 2 > sizeof out) return false;
    auto digit = [](char c) -> int {
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'a' && c <= 'f') return c - 'a' + 10;
        if (c >= 'A' && c <= 'F') return c - 'A' + 10;
        return -1;
    };
    // Decoded into a separate buffer so that a bad digit halfway leaves out zeroed and not partly
    // filled.
    BYTE bytes[sizeof(LOGFONTW)] = {};
    for (size_t i = 0; i < hex.size(); i += 2) {
        const int high = digit(hex[i]), low = digit(hex[i + 1]);
        if (high < 0 || low < 0) return false;
        bytes[i / 2] = static_cast<BYTE>(high * 16 + low);
    }
    std::memcpy(&out, bytes, sizeof out);
    // The bytes may fill the whole face name; the last unit is overwritten so that it always ends.
    out.lfFaceName[LF_FACESIZE - 1] = 0;
    return true;
}

void ResetWatermarkSettings(IDataMgr* data) {
    if (!data) return;
    // wmName is added by hand because the watermark's name is handled apart from
    // kWatermarkSettings, as in Load.
    std::vector<const char*> settings{"wmName"};
    settings.insert(settings.end(), std::begin(kWatermarkSettings), std::end(kWatermarkSettings));
    for (const char* setting : settings) {
        std::vector<std::string> values;
        // A setting whose default cannot be read keeps its present value. One that has the
        // attribute but no values is treated as having an empty default, which clears a text and
        // sets a number to 0.
        if (FAILED(data->GetFeatureAttributeValues(setting, "*DefaultOption:", values))) continue;
        const std::string value = values.empty() ? std::string() : values.front();
        if (std::string_view(setting) == kLogFont) {
            LOGFONTW font;
            // A default that is not valid hexadecimal, or too long, leaves the font setting as it
            // is.
            if (DecodeHexLogFont(value, font))
                data->SetFeatureValue(kLogFont, reinterpret_cast<const BYTE*>(&font), sizeof font);
        } else if (IsWideSetting(setting) || std::string_view(setting) == "wmName") {
            SetText(data, setting, Utf8ToWide(value));
        } else if (IsOptionSetting(setting)) {
            data->SetOption(setting, value);
        } else {
            data->SetOptionInt(setting, CWaterMarkPreDef::ParseDecimal(value));
        }
    }
}

// ---- shared lists ------------------------------------------------------------------------------

CWaterMarkPreDef* GetWaterMarkPreDef(IDataMgr* data) {
    // The map keeps ownership of the list returned. The pointer stays good after the lock is
    // released, but only until ReleaseWaterMarkLists.
    std::lock_guard guard(ListsLock());
    return PreDefLocked(AllLists()[ModelKey(data)], data);
}

CWaterMarkUserDef* GetWaterMarkUserDef(IDataMgr* data, std::u16string_view keyName) {
    std::lock_guard guard(ListsLock());
    return UserDefLocked(AllLists()[ModelKey(data)], data, keyName);
}

CWaterMarkList* GetWaterMarkList(IDataMgr* data) {
    std::lock_guard guard(ListsLock());
    ModelLists& lists = AllLists()[ModelKey(data)];
    // Uses the Locked helpers because ListsLock is held already: the public getters would lock the
    // same non-recursive mutex again on this thread. The combined list thus shares its parts with
    // those getters.
    if (!lists.combined)
        lists.combined = std::make_unique<CWaterMarkList>(PreDefLocked(lists, data),
                                                          UserDefLocked(lists, data, u"WaterMark"));
    return lists.combined.get();
}

CWaterMarkList* FindWaterMarkList(IDataMgr* data) {
    if (!data) return nullptr;
    // For callers that cannot let an exception through: running out of memory while a list is
    // built, for instance, becomes a null result.
    try {
        return GetWaterMarkList(data);
    } catch (const std::exception&) {
        return nullptr;
    }
}

// Destroys the lists of all models, so pointers handed out earlier must no longer be in use. The
// next request builds new lists from the description and the registry.
void ReleaseWaterMarkLists() {
    std::lock_guard guard(ListsLock());
    AllLists().clear();
}

}  // namespace Qzpf
