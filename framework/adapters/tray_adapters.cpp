/*
 * Maps numeric function IDs to printer options, so that a caller reads and writes LONG codes while
 * the DEVMODE keeps option names such as "A4" or "4TrayHC". The simple adapters translate one
 * feature by list position or by a fixed pair of values. For tray properties an ID goes through
 * Remap, which may exchange positions for the selected feeder, then Locate, which splits it into
 * position and kind, then TrayNumber, which gives the feature suffix. Paper size depends on its
 * tray's width and length, so a custom size is put together from those two IDs and rebuilt when a
 * side changes.
 */
#include "framework/adapters/tray_adapters.h"

#include <algorithm>
#include <cstdlib>

#include "framework/adapters/paper_size_adapters.h"
#include "framework/adapters/user_forms.h"
#include "framework/util/number_parse.h"

namespace Qzpf {

namespace {

// The fixed-composition adapter below answers the same ID, so the two classes share this list.
constexpr WORD kTrayCompositionIds[] = {4357};
constexpr WORD kMemoryIds[] = {4355};
constexpr WORD kModelIdId = 5137;

// Twenty positions do not fit a row of 15. Positions 0 to 14 of the first five kinds start at 6145
// and positions 15 to 19 start at 6220, again with rows of 15. Colour has its own run of twenty
// IDs from 6295.
constexpr int kPositions = 20;
constexpr WORD kFirstId = 6145;
constexpr WORD kFirstUpperId = 6220;
constexpr WORD kFirstColorId = 6295;
constexpr int kRowStride = 15;
// Distance from a paper size ID to the width ID of the same position: three rows of 15. Length is
// four rows away. Both blocks use the same stride, so the offsets hold for upper positions too, as
// in 6221 + 45 = 6266.
constexpr int kWidthOffset = 45;
constexpr int kLengthOffset = 60;
// Stands for "no paper type" in both directions: reads report it when no code is found, and
// writing it stores "*Undefined".
constexpr LONG kPaperTypeNone = 28;
constexpr char kUndefined[] = "*Undefined";
// User forms match a custom size when each side differs by at most this much.
constexpr LONG kFormTolerance = 100;

// Indexed by kind - 1, so the order must follow the Kind enum.
const char* const kKindPrefixes[] = {
    "PaperSize_Tray",  "PaperDirection_Tray", "PaperType_Tray",
    "PaperWidth_Tray", "PaperLength_Tray",    "PaperColor_Tray",
};

// The kind must be 1 to 6, and callers rule out positions whose tray number is 0 beforehand.
// Position 10 with kWidth gives "PaperWidth_Tray8".
std::string TrayFeature(int position, int kind) {
    return kKindPrefixes[kind - 1] + std::to_string(CDdmAdpt_PaperInDevice::TrayNumber(position));
}

// Returns an empty list both for a feature without options and for a failed query. A caller that
// must tell them apart passes `listed`, which is true only when the query returned S_OK.
std::vector<std::string> OptionsOf(CDeviceModelMgr* owner, const char* feature, bool* listed) {
    std::vector<std::string> options;
    const bool ok = owner != nullptr && owner->GetOptionNames(feature, options, 0) == S_OK;
    if (listed != nullptr) *listed = ok;
    if (!ok) options.clear();
    return options;
}

// The option of `feature` equal to `option`, read through its own "*DdmMap:".
bool CodeOfEqualOption(CDeviceModelMgr* owner, const char* feature, const std::string& option,
                       LONG* code) {
    const std::vector<std::string> options = OptionsOf(owner, feature, nullptr);
    // Membership is checked first, so a name that belongs to another feature's list gets no code
    // here.
    if (std::find(options.begin(), options.end(), option) == options.end()) return false;
    return OptionDdmMap(owner, feature, option, code);
}

// The first option of `feature` whose own "*DdmMap:" is `value`, or empty.
std::string OptionWithCode(CDeviceModelMgr* owner, const char* feature, LONG value,
                           bool skipSameAsPaper = false) {
    for (const std::string& option : OptionsOf(owner, feature, nullptr)) {
        LONG code = 0;
        // "SameAsPaperSize" can carry the same code as a real size. Since the first match wins, it
        // has to be passed over when a concrete size is wanted.
        if (skipSameAsPaper && option == "SameAsPaperSize") continue;
        if (OptionDdmMap(owner, feature, option, &code) && code == value) return option;
    }
    return {};
}

// Positions 2 and 3 (Tray3 and Tray4) are hidden with the "4TrayHC" composition, positions 4 and 5
// (Tray5 and Tray6) without it. One of the two pairs is therefore hidden at any time.
bool HiddenByComposition(int position, bool fourTrayHC) {
    return ((position == 2 || position == 3) && fourTrayHC) ||
           ((position == 4 || position == 5) && !fourTrayHC);
}

bool Near(LONG a, LONG b) {
    // Widened before subtracting, because the difference of two LONGs may not fit a LONG.
    return std::llabs(static_cast<long long>(a) - b) <= kFormTolerance;
}

}  // namespace

// ---- option positions -----------------------------------------------------------------

CDdmAdpt_OptionIndex::CDdmAdpt_OptionIndex(CDeviceModelMgr* owner, std::span<const WORD> ids,
                                           const char* feature)
    : CDdmAdpt_FixedIds(owner, ids, kDdmTypeChoice), feature_(feature) {}

HRESULT CDdmAdpt_OptionIndex::GetValue(DEVMODEW* devmode, DWORD size, WORD id, LONG* value) {
    // A bad ID or pointer returns before *value is touched. Later failures leave it at 0, so 0 is
    // a valid position only together with S_OK.
    if (!Lists(id) || value == nullptr) return E_FAIL;
    *value = 0;
    std::string option;
    if (FAILED(ReadOption(devmode, size, feature_, option))) return E_FAIL;
    const std::vector<std::string> options = OptionsOf(Owner(), feature_, nullptr);
    const auto it = std::find(options.begin(), options.end(), option);
    // The stored option can be missing from the current list; it then has no position to report.
    if (it == options.end()) return E_FAIL;
    *value = static_cast<LONG>(it - options.begin());
    return S_OK;
}

HRESULT CDdmAdpt_OptionIndex::SetValue(DEVMODEW* devmode, DWORD size, WORD id, LONG value) {
    if (!Lists(id)) return E_FAIL;
    const std::vector<std::string> options = OptionsOf(Owner(), feature_, nullptr);
    // The sign is tested before the cast, since a negative value would turn into a huge index.
    // With three options, 0 to 2 are accepted, and a refused value writes nothing.
    if (value < 0 || static_cast<size_t>(value) >= options.size()) return E_FAIL;
    return WriteOption(devmode, size, feature_, options[static_cast<size_t>(value)].c_str());
}

bool CDdmAdpt_OptionIndex::EnumValues(WORD id, std::vector<LONG>& values) {
    // An empty list still counts as success with no values; a list that could not be read makes
    // the enumeration fail.
    bool listed = false;
    const std::vector<std::string> options = OptionsOf(Owner(), feature_, &listed);
    if (!Lists(id) || !listed) return false;
    for (size_t i = 0; i < options.size(); ++i) values.push_back(static_cast<LONG>(i));
    return true;
}

CDdmAdpt_TrayModuleSelect::CDdmAdpt_TrayModuleSelect(CDeviceModelMgr* owner)
    : CDdmAdpt_OptionIndex(owner, kTrayCompositionIds, "TrayComposition") {}

CDdmAdpt_MemorySelect::CDdmAdpt_MemorySelect(CDeviceModelMgr* owner)
    : CDdmAdpt_OptionIndex(owner, kMemoryIds, "InstalledMemory") {}

// ---- fixed tray compositions ----------------------------------------------------------

CDdmAdpt_TrayModuleSelect_Zezed::CDdmAdpt_TrayModuleSelect_Zezed(CDeviceModelMgr* owner)
    : CDdmAdpt_FixedIds(owner, kTrayCompositionIds, kDdmTypeChoice) {}

// Decides by model group: the mask drops the low four bits, so 0x07C5 becomes 0x07C0, which is
// 1984, and 0x0865 becomes 0x0860, which is 2144. An unreadable model counts as 0 and falls in
// neither group, so both compositions stay available.
bool CDdmAdpt_TrayModuleSelect_Zezed::FourTraysOnly(DEVMODEW* devmode, DWORD size) {
    LONG model = 0;
    if (FAILED(ReadId(devmode, size, kModelIdId, &model))) model = 0;
    const LONG group = model & 0xFFF0;
    return group == 1984 || group == 2144;
}

HRESULT CDdmAdpt_TrayModuleSelect_Zezed::GetValue(DEVMODEW* devmode, DWORD size, WORD id,
                                                  LONG* value) {
    if (!Lists(id) || value == nullptr) return E_FAIL;
    // The model outranks the stored option: a left-over "4TrayHC" still reads as 1 on these
    // models.
    if (FourTraysOnly(devmode, size)) {
        *value = 1;
        return S_OK;
    }
    std::string option;
    // A failed read or any other option name counts as the plain four trays, so this read succeeds
    // for a valid ID.
    const bool highCapacity =
        SUCCEEDED(ReadOption(devmode, size, "TrayComposition", option)) && option == "4TrayHC";
    *value = highCapacity ? 2 : 1;
    return S_OK;
}

HRESULT CDdmAdpt_TrayModuleSelect_Zezed::SetValue(DEVMODEW* devmode, DWORD size, WORD id,
                                                  LONG value) {
    if (!Lists(id)) return E_FAIL;
    // Values are not refused. Everything but 2 writes "4Tray", and so does 2 on a model limited to
    // four trays.
    const bool highCapacity = value == 2 && !FourTraysOnly(devmode, size);
    return WriteOption(devmode, size, "TrayComposition", highCapacity ? "4TrayHC" : "4Tray");
}

bool CDdmAdpt_TrayModuleSelect_Zezed::EnumValues(WORD id, std::vector<LONG>& values) {
    if (!Lists(id)) return false;
    // Enumeration receives no DEVMODE, so the model is looked up with a null one of size 0.
    if (FourTraysOnly(nullptr, 0)) return AppendValues(values, {1});
    return AppendValues(values, {1, 2});
}

// ---- tray properties ------------------------------------------------------------------

struct CDdmAdpt_PaperInDevice::Context {
    // 0 no high-capacity feeder, 2 one of the two-feeder kinds, 1 another.
    int feederClass = 0;
    // Filled in by Remap before any of its early returns, so it is valid even when the ID is not
    // swapped.
    bool fourTrayHC = false;
};

CDdmAdpt_PaperInDevice::CDdmAdpt_PaperInDevice(CDeviceModelMgr* owner)
    : CDdmAdapter(owner, kDdmTypeChoice) {}

// Inverse of Locate. Position 2 with kWidth gives 6145 + 45 + 2 = 6192; position 16 with kLength
// lies in the upper block and gives 6220 + 60 + 1 = 6281.
WORD CDdmAdpt_PaperInDevice::IdOf(int position, int kind) {
    if (position < 0 || position >= kPositions || kind < kPaperSize || kind > kColor) return 0;
    if (kind == kColor) return static_cast<WORD>(kFirstColorId + position);
    if (position < kRowStride)
        return static_cast<WORD>(kFirstId + kRowStride * (kind - 1) + position);
    return static_cast<WORD>(kFirstUpperId + kRowStride * (kind - 1) + (position - kRowStride));
}

bool CDdmAdpt_PaperInDevice::Locate(WORD id, int* position, int* kind) {
    if (id >= kFirstColorId && id < kFirstColorId + kPositions) {
        *position = id - kFirstColorId;
        *kind = kColor;
        return true;
    }
    // Five rows of 15 end exactly where the upper block starts: 6145 + 75 = 6220. The upper block
    // in turn ends at 6295, the first colour ID, so the ranges do not overlap.
    if (id >= kFirstId && id < kFirstId + kRowStride * 5) {
        *position = (id - kFirstId) % kRowStride;
        *kind = (id - kFirstId) / kRowStride + 1;
        return true;
    }
    if (id >= kFirstUpperId && id < kFirstUpperId + kRowStride * 5) {
        const int offset = (id - kFirstUpperId) % kRowStride;
        // Upper rows are 15 IDs wide but hold five positions. The other ten are gaps: 6225 has
        // offset 5 and belongs to no property.
        if (offset >= kPositions - kRowStride) return false;
        *position = kRowStride + offset;
        *kind = (id - kFirstUpperId) / kRowStride + 1;
        return true;
    }
    return false;
}

// Positions 0 to 6 are Tray1 to Tray7 and position 10 is Tray8. The remaining positions keep valid
// IDs but have no option behind them; reads and writes treat 0 as nothing to do.
int CDdmAdpt_PaperInDevice::TrayNumber(int position) {
    if (position >= 0 && position <= 6) return position + 1;
    if (position == 10) return 8;
    return 0;
}

void CDdmAdpt_PaperInDevice::GetFunctionIds(std::vector<WORD>& ids) {
    // Width and length come before paper size. A caller that applies the IDs in this order has
    // both sides in place when a custom paper size reads them.
    static constexpr int kOrder[] = {kWidth, kLength, kPaperSize, kDirection, kPaperType, kColor};
    for (int position = 0; position < kPositions; ++position)
        for (int kind : kOrder) ids.push_back(IdOf(position, kind));
}

WORD CDdmAdpt_PaperInDevice::Remap(DEVMODEW* devmode, DWORD size, WORD id, Context& context) {
    std::string composition;
    context.fourTrayHC = SUCCEEDED(ReadOption(devmode, size, "TrayComposition", composition)) &&
                         composition == "4TrayHC";
    const std::vector<std::string> feeders = OptionsOf(Owner(), "HCFTray", nullptr);
    // Without feeder options there is nothing to exchange, and feederClass keeps its default of 0.
    if (feeders.empty()) return id;
    const auto offers = [&](const char* name) {
        return std::find(feeders.begin(), feeders.end(), name) != feeders.end();
    };
    // Taken from the feeders offered, not from the one selected, so the class stays the same when
    // the selection is "None".
    context.feederClass = offers("HCF2") || offers("HCF2A3") ? 2 : 1;
    std::string feeder;
    int position = 0;
    int kind = 0;
    if (FAILED(ReadOption(devmode, size, "HCFTray", feeder)) || !Locate(id, &position, &kind))
        return id;
    // Position pairs to exchange for the selected feeder; other feeders leave the list empty. With
    // "HCF2", ID 6221 (position 16) becomes 6151 (position 6, Tray7).
    std::vector<std::pair<int, int>> swaps;
    if (feeder == "HCF2") swaps = {{16, 6}};
    if (feeder == "HCF1A3") swaps = {{15, 6}};
    if (feeder == "HCF2A3") swaps = {{17, 6}, {18, 10}};
    // Each pair works both ways. The position that had the tray now points to one without a tray
    // feature, so the same tray is not reachable through two IDs.
    for (const auto& [a, b] : swaps) {
        if (position == a) return IdOf(b, kind);
        if (position == b) return IdOf(a, kind);
    }
    return id;
}

HRESULT CDdmAdpt_PaperInDevice::GetValue(DEVMODEW* devmode, DWORD size, WORD id, LONG* value) {
    Context context;
    const WORD remapped = Remap(devmode, size, id, context);
    int position = 0;
    int kind = 0;
    if (!Locate(remapped, &position, &kind) || value == nullptr) return E_FAIL;
    // Paper size goes first because it has its own answer for hidden trays and treats a failed
    // option read as success.
    if (kind == kPaperSize) return GetPaperSize(devmode, size, context, position, remapped, value);
    // Success without touching *value: the caller keeps what it had for a position without a tray.
    if (TrayNumber(position) == 0) return S_OK;
    if ((kind == kWidth || kind == kLength) && HiddenByComposition(position, context.fourTrayHC)) {
        *value = 0;
        return S_OK;
    }
    const std::string feature = TrayFeature(position, kind);
    std::string option;
    const HRESULT read = ReadOption(devmode, size, feature.c_str(), option);
    LONG code = 0;
    switch (kind) {
        case kDirection: {
            if (FAILED(read)) return read;
            std::string feed;
            // "QV" exchanges the two codes: "SEF" reads as 2 normally and as 1 when crossed, "LEF"
            // the other way round. An unreadable feed direction counts as not crossed.
            const bool crossed =
                SUCCEEDED(ReadOption(devmode, size, "pfsst_FeedDirection", feed)) && feed == "QV";
            *value = option == "SEF" ? (crossed ? 1 : 2) : option == "LEF" ? (crossed ? 2 : 1) : 0;
            return S_OK;
        }
        // *value is set even when the read fails, so the caller gets 28 along with the failure
        // code.
        case kPaperType:
            *value = SUCCEEDED(read) && !option.empty() &&
                             CodeOfEqualOption(Owner(), "PaperType", option, &code)
                         ? code
                         : kPaperTypeNone;
            return read;
        case kWidth:
        case kLength: {
            if (FAILED(read)) return read;
            LONG number = 0;
            // Options hold a side at 100 times the ID's value, so "21000" reads as 210. Text that
            // is not a number reads as 0, and the division drops any remainder.
            if (!ParseSignedDecimal(option.c_str(), &number)) number = 0;
            *value = number / 100;
            return S_OK;
        }
        case kColor:
            *value = SUCCEEDED(read) && !option.empty() &&
                             CodeOfEqualOption(Owner(), "PaperColor", option, &code)
                         ? code
                         : 0;
            return read;
        default:
            return E_FAIL;
    }
}

HRESULT CDdmAdpt_PaperInDevice::GetPaperSize(DEVMODEW* devmode, DWORD size, const Context& context,
                                             int position, WORD id, LONG* value) {
    if (HiddenByComposition(position, context.fourTrayHC)) {
        *value = kPaperCodeUnavailable;
        return S_OK;
    }
    if (TrayNumber(position) == 0) return S_OK;
    std::string option;
    // An unreadable option or output list is not an error here: the call succeeds and *value stays
    // as it was.
    if (FAILED(ReadOption(devmode, size, TrayFeature(position, kPaperSize).c_str(), option)))
        return S_OK;
    bool listed = false;
    const std::vector<std::string> outputs = OptionsOf(Owner(), "OutputPaperSize", &listed);
    if (!listed) return S_OK;
    if (std::find(outputs.begin(), outputs.end(), option) != outputs.end()) {
        LONG code = 0;
        if (OptionDdmMap(Owner(), "OutputPaperSize", option, &code)) {
            *value = code;
            return S_OK;
        }
        // An output size without a code of its own may be a user form. Its place in the form list
        // gives the code; a name not found there, or one beyond the user form range, is reported
        // as custom.
        const std::vector<FormEntry> forms = ListUserForms(Owner());
        const auto form = std::find_if(forms.begin(), forms.end(),
                                       [&](const FormEntry& f) { return f.optionName == option; });
        const size_t index = static_cast<size_t>(form - forms.begin());
        *value = form != forms.end() && index < kDdmUserFormCount ? UserFormCode(index)
                                                                  : kPaperCodeCustom;
        return S_OK;
    }
    if (option.rfind("*Size:", 0) == 0) {
        *value = kPaperCodeCustom;
        return S_OK;
    }
    // A tray whose size is none of the output sizes.
    bool unavailable = false;
    // The tray's ID, after remapping, decides between "unavailable" and 0. Tray7 (6151) becomes
    // unavailable as soon as a feeder is offered, and Tray8 (6155) only with the two-feeder kinds.
    // Without a feeder both report 0.
    switch (context.feederClass) {
        case 2:
            unavailable = id < 6152 || id == 6155;
            break;
        case 1:
            unavailable = id < 6152;
            break;
        default:
            unavailable = id < 6151;
            break;
    }
    *value = unavailable ? kPaperCodeUnavailable : 0;
    return S_OK;
}

HRESULT CDdmAdpt_PaperInDevice::SetValue(DEVMODEW* devmode, DWORD size, WORD id, LONG value) {
    Context context;
    const WORD remapped = Remap(devmode, size, id, context);
    int position = 0;
    int kind = 0;
    if (!Locate(remapped, &position, &kind)) return E_FAIL;
    if (TrayNumber(position) == 0) return S_OK;
    // The position is the remapped one but the ID is the caller's. SetPaperSize derives the width
    // and length IDs from it and reads them by ID, so they have to stay in the caller's numbering.
    if (kind == kPaperSize) return SetPaperSize(devmode, size, position, id, value);
    const std::string feature = TrayFeature(position, kind);
    switch (kind) {
        case kDirection: {
            std::string feed;
            const bool crossed =
                SUCCEEDED(ReadOption(devmode, size, "pfsst_FeedDirection", feed)) && feed == "QV";
            // Mirrors the read, so a code of 1 or 2 reads back unchanged under the same feed
            // direction. Any other value clears the option.
            const char* option = value == 2   ? (crossed ? "LEF" : "SEF")
                                 : value == 1 ? (crossed ? "SEF" : "LEF")
                                              : kUndefined;
            return WriteOption(devmode, size, feature.c_str(), option);
        }
        case kPaperType: {
            if (value == kPaperTypeNone)
                return WriteOption(devmode, size, feature.c_str(), kUndefined);
            std::string option = OptionWithCode(Owner(), "PaperType", value);
            // Types found only in the bypass list are accepted as well; the tray's own list has
            // precedence.
            if (option.empty()) option = OptionWithCode(Owner(), "BypassPaperType", value);
            if (option.empty()) return E_FAIL;
            return WriteOption(devmode, size, feature.c_str(), option.c_str());
        }
        case kWidth:
        case kLength: {
            // Widened because a large LONG times 100 exceeds 32 bits.
            const std::string text = std::to_string(static_cast<long long>(value) * 100);
            const HRESULT written = WriteOption(devmode, size, feature.c_str(), text.c_str());
            // A custom size is rebuilt from the new side.
            const WORD paperId =
                static_cast<WORD>(id - (kind == kWidth ? kWidthOffset : kLengthOffset));
            LONG paper = 0;
            // The side must be written before this point, since writing the custom code makes
            // SetPaperSize read both sides again. For length ID 6205 the paper size is 6205 - 60 =
            // 6145. The returned result is that of the side itself.
            if (SUCCEEDED(ReadId(devmode, size, paperId, &paper)) && paper == kPaperCodeCustom)
                WriteId(devmode, size, paperId, kPaperCodeCustom);
            return written;
        }
        case kColor: {
            const std::string option = OptionWithCode(Owner(), "PaperColor", value);
            if (option.empty()) return E_FAIL;
            return WriteOption(devmode, size, feature.c_str(), option.c_str());
        }
        default:
            return E_FAIL;
    }
}

HRESULT CDdmAdpt_PaperInDevice::SetPaperSize(DEVMODEW* devmode, DWORD size, int position,
                                             WORD original, LONG value) {
    const std::string feature = TrayFeature(position, kPaperSize);
    // Reads report 0 for a size without a code on an available tray, so writing 0 back leaves that
    // size in place.
    if (value == 0) return S_OK;
    if (value == kPaperCodeUnavailable)
        return WriteOption(devmode, size, feature.c_str(), kUndefined);
    if (const int index = UserFormIndex(value); index >= 0) {
        const std::vector<FormEntry> forms = ListUserForms(Owner());
        // A form number past the end of the current list is accepted without a write.
        if (static_cast<size_t>(index) >= forms.size()) return S_OK;
        return WriteOption(devmode, size, feature.c_str(),
                           forms[static_cast<size_t>(index)].optionName.c_str());
    }
    if (value == kPaperCodeCustom) {
        LONG width = 0;
        LONG length = 0;
        // Both sides come from the IDs next to the caller's paper size ID: 6145 leads to 6190 and
        // 6205. The first failure is returned and nothing is written.
        HRESULT hr = ReadId(devmode, size, static_cast<WORD>(original + kWidthOffset), &width);
        if (SUCCEEDED(hr))
            hr = ReadId(devmode, size, static_cast<WORD>(original + kLengthOffset), &length);
        if (FAILED(hr)) return hr;
        if (width < 0 || length < 0) return E_INVALIDARG;
        // The first form that fits in either orientation wins and its name is stored instead of
        // the raw size. Form sides are divided by 100 to match the ID values: a 21000 by 29700
        // form is compared as 210 by 297, so 212 by 296 selects it.
        for (const FormEntry& form : ListUserForms(Owner())) {
            const LONG w = static_cast<LONG>(form.width / 100);
            const LONG l = static_cast<LONG>(form.length / 100);
            if ((Near(w, width) && Near(l, length)) || (Near(w, length) && Near(l, width)))
                return WriteOption(devmode, size, feature.c_str(), form.optionName.c_str());
        }
        // Both sides are at most 12 digits: the text fits its 32 characters.
        const std::string text = "*Size:" + std::to_string(static_cast<long long>(width) * 100) +
                                 "," + std::to_string(static_cast<long long>(length) * 100);
        return WriteOption(devmode, size, feature.c_str(), text.c_str());
    }
    const std::string option = OptionWithCode(Owner(), "OutputPaperSize", value, true);
    if (option.empty()) return E_FAIL;
    return WriteOption(devmode, size, feature.c_str(), option.c_str());
}

// Succeeds for any ID without adding values, so tray properties report no list of choices.
bool CDdmAdpt_PaperInDevice::EnumValues(WORD, std::vector<LONG>&) {
    return true;
}

}  // namespace Qzpf
