/*
 * Reads and writes a printer driver's chosen options as bytes in the core part of a DEVMODE, and
 * keeps that part and the DEVMODE's public fields in step. The constructor checks the feature
 * table and derives name arrays, text slot numbers and the part's size from it; the later calls
 * index into these, so the table must not change afterwards. Option calls go through CorePartOf,
 * which picks the helper's own settings or the caller's buffer, and then read or write a slot by
 * feature index. SyncPublicFields maps an option to public fields, and TakePublicFields runs that
 * same mapping backwards by trial. The functions at the end arm and clear injected failures, which
 * the COM wrapper asks for before it does a method's work.
 */
#include "platform/com/core_helper_base.h"

#include <cstddef>
#include <cstring>
#include <stdexcept>

#include "platform/com/core_helper_seams.h"
#include "platform/spooler/default_devmode.h"

namespace qz::core {
namespace {

constexpr size_t kNoTextSlot = SIZE_MAX;
// The shortest public part that still holds dmSize and dmDriverExtra. CorePartOf needs both fields
// before it can find anything else.
constexpr size_t kMinPublicBytes = offsetof(DEVMODEW, dmDriverExtra) + sizeof(WORD);

// Built byte by byte, so the offset may be odd and the stored order is little-endian on any host.
// The span's index is not checked: callers make sure that offset + 1 lies inside.
WORD ReadWord(std::span<const BYTE> bytes, size_t offset) {
    return static_cast<WORD>(bytes[offset] | bytes[offset + 1] << 8);
}
DWORD ReadDword(std::span<const BYTE> bytes, size_t offset) {
    return static_cast<DWORD>(ReadWord(bytes, offset)) |
           static_cast<DWORD>(ReadWord(bytes, offset + 2)) << 16;
}
void WriteWord(std::span<BYTE> bytes, size_t offset, WORD value) {
    bytes[offset] = static_cast<BYTE>(value);
    bytes[offset + 1] = static_cast<BYTE>(value >> 8);
}
// The low word goes first: 0x43494E55 is stored as 55 4E 49 43.
void WriteDword(std::span<BYTE> bytes, size_t offset, DWORD value) {
    WriteWord(bytes, offset, static_cast<WORD>(value));
    WriteWord(bytes, offset + 2, static_cast<WORD>(value >> 16));
}

// Every table within the bounds gives a core part that fits its 16-bit size word.
static_assert(kPostScriptCorePart.slotsOffset + kMaxCoreFeatures * (2 + kTextSlotBytes) <= 0xFFFF);

// A text feature also keeps a WORD in the option table, so it costs 2 + 48 bytes. With the slots
// at 12 and three features, one of them text, the sum is 12 + 6 + 48 = 66, rounded up to 68. The
// largest table allowed gives 116 + 1024 * 50 = 51316, already a multiple of four, so the padding
// cannot push it past 16 bits.
size_t SizeFor(const CorePartLayout& layout, const std::vector<CoreFeature>& features) {
    size_t texts = 0;
    for (const CoreFeature& f : features) texts += f.textRule ? 1 : 0;
    // The plug-ins' private block follows the core part: the part is padded to a
    // multiple of four bytes so that block starts aligned whatever the feature count.
    const size_t size = layout.slotsOffset + 2 * features.size() + kTextSlotBytes * texts;
    return (size + 3) & ~size_t{3};
}

}  // namespace

// Answers the first problem found, as text for the constructor's exception. The sets hold views
// into `features`, which stays unchanged for the whole check.
std::string CoreHelperState::CheckFeatureTable(const std::vector<CoreFeature>& features) {
    if (features.size() > kMaxCoreFeatures) return "too many features";
    std::set<std::string_view> names;
    for (const CoreFeature& f : features) {
        if (f.name.empty()) return "a feature without a name";
        if (!names.insert(f.name).second) return "feature " + f.name + " is listed twice";
        if (f.options.size() > kMaxCoreOptions)
            return "feature " + f.name + " has too many options";
        std::set<std::string_view> options;
        for (const std::string& o : f.options)
            if (o.empty() || !options.insert(o).second)
                return "feature " + f.name + " has an empty or repeated option";
        // A text default must come back from its own rule unchanged, or the default part would
        // hold a value that reads back differently. It must also be shorter than the slot: 47
        // bytes at most, which leaves a NUL for GetTextOption to find. For other features the
        // range test also refuses an empty option list, as index 0 is then already out of range.
        if (f.textRule) {
            auto accepted = f.textRule(f.defaultText);
            if (!accepted || *accepted != f.defaultText || f.defaultText.size() >= kTextSlotBytes)
                return "feature " + f.name + " has no valid default text";
        } else if (f.defaultOption >= f.options.size()) {
            return "feature " + f.name + " has no default option";
        }
    }
    return {};
}

// Throws std::invalid_argument for a table that cannot be used, so no helper exists with a bad
// one. The steps have an order: DefaultCorePart needs corePartSize_ and, through TextOffset, the
// text slot numbers.
CoreHelperState::CoreHelperState(const CorePartLayout& layout, std::vector<CoreFeature> features)
    : layout_(layout), features_(std::move(features)) {
    if (std::string why = CheckFeatureTable(features_); !why.empty())
        throw std::invalid_argument(why);
    size_t texts = 0;
    // The arrays hold pointers into the strings of features_. They are handed to callers as they
    // are, so adding, moving or editing a feature later would leave those pointers dangling.
    for (const CoreFeature& f : features_) {
        featureNames_.push_back(f.name.c_str());
        std::vector<PCSTR>& names = optionNames_.emplace_back();
        for (const std::string& o : f.options) names.push_back(o.c_str());
        // Text slots are numbered in table order, apart from the feature index: text features at
        // indexes 1 and 4 get slots 0 and 1.
        textSlot_.push_back(f.textRule ? texts++ : kNoTextSlot);
    }
    corePartSize_ = SizeFor(layout_, features_);
    lastText_.resize(features_.size());
    current_ = DefaultCorePart();
}

// Only for text features: the slot number of any other is kNoTextSlot, and the result would be
// meaningless. With the slots at 12 and five features, text slot 1 starts at 12 + 10 + 48 = 70.
size_t CoreHelperState::TextOffset(size_t feature) const {
    return layout_.slotsOffset + 2 * features_.size() + kTextSlotBytes * textSlot_[feature];
}

std::vector<BYTE> CoreHelperState::DefaultCorePart() const {
    // The zero fill is part of the format: it supplies the reserved bytes, the NULs after each
    // default text and the unused option WORD of a text feature.
    std::vector<BYTE> part(corePartSize_, 0);
    std::span<BYTE> bytes(part);
    WriteDword(bytes, 0, layout_.signature);
    WriteWord(bytes, 4, kCorePartVersion);
    WriteWord(bytes, 6, static_cast<WORD>(features_.size()));
    WriteWord(bytes, layout_.sizeOffset, static_cast<WORD>(corePartSize_));
    for (size_t i = 0; i < features_.size(); ++i) {
        const CoreFeature& f = features_[i];
        if (f.textRule)
            std::memcpy(part.data() + TextOffset(i), f.defaultText.data(), f.defaultText.size());
        else
            WriteWord(bytes, SlotOffset(i), static_cast<WORD>(f.defaultOption));
    }
    return part;
}

// CorePartOf looks for the core part at dmSize, while here it is appended at the end of the
// buffer. The two agree only if the spooler's defaults are exactly dmSize bytes long.
std::vector<BYTE> CoreHelperState::BuildDefaultDevMode(std::u16string_view printerName) const {
    std::vector<BYTE> devmode = qz::spool::DefaultDevMode(printerName);
    WriteWord(devmode, offsetof(DEVMODEW, dmDriverExtra), static_cast<WORD>(corePartSize_));
    std::vector<BYTE> part = DefaultCorePart();
    devmode.insert(devmode.end(), part.begin(), part.end());
    return devmode;
}

// Replaces the earlier list. Substitutions already set are not checked against the new one.
void CoreHelperState::SetKnownDeviceFonts(std::vector<std::u16string> fonts) {
    knownDeviceFonts_ = {fonts.begin(), fonts.end()};
}

size_t CoreHelperState::FeatureIndex(std::string_view name) const {
    // Names of the same length often differ only at the end (Feature1,
    // Feature2): the last byte is tested before the whole name is compared.
    for (size_t i = 0; i < features_.size(); ++i) {
        const std::string& own = features_[i].name;
        if (own.size() != name.size()) continue;
        // The sizes are equal here, so an empty own name means both are empty; testing that first
        // keeps back() off an empty string.
        if (own.empty() ||
            (own.back() == name.back() && std::memcmp(own.data(), name.data(), own.size()) == 0))
            return i;
    }
    return kNoFeatureIndex;
}

// For a null DEVMODE the span covers current_ itself, so a write through it changes the helper's
// settings. Sizes that do not fit give E_INVALIDARG, while a part of the right size that belongs
// to another table gives E_FAIL. `part` is set only on success. The const is cast away for
// DoSetOptions, whose DEVMODE is writable; the other callers must only read through the span.
HRESULT CoreHelperState::CorePartOf(const DEVMODEW* devmode, DWORD size, std::span<BYTE>* part) {
    if (devmode == nullptr) {
        *part = current_;
        return S_OK;
    }
    if (size < kMinPublicBytes) return E_INVALIDARG;
    // The caller's DEVMODE is read as bytes: nothing beyond `size` or beyond its own
    // dmSize + dmDriverExtra is touched.
    auto* base = reinterpret_cast<BYTE*>(const_cast<DEVMODEW*>(devmode));
    std::span<BYTE> whole(base, size);
    size_t dmSize = ReadWord(whole, offsetof(DEVMODEW, dmSize));
    size_t extra = ReadWord(whole, offsetof(DEVMODEW, dmDriverExtra));
    // The extra area may be larger than the core part, since private blocks can follow it, but not
    // smaller. With size 300, dmSize 220 and an extra of 100, the claimed 320 bytes exceed the
    // buffer and the call is refused. The sum of two 16-bit values cannot overflow a size_t.
    if (dmSize < kMinPublicBytes || dmSize + extra > size || extra < corePartSize_)
        return E_INVALIDARG;
    std::span<BYTE> own = whole.subspan(dmSize, corePartSize_);
    if (ReadDword(own, 0) != layout_.signature || ReadWord(own, 4) != kCorePartVersion ||
        ReadWord(own, 6) != features_.size() || ReadWord(own, layout_.sizeOffset) != corePartSize_)
        return E_FAIL;
    *part = own;
    return S_OK;
}

HRESULT CoreHelperState::DoGetOption(const DEVMODEW* devmode, DWORD size, PCSTR feature,
                                     PCSTR* option) {
    if (feature == nullptr || option == nullptr) return E_INVALIDARG;
    // A caller reads the same feature again and again: the one read last is
    // compared before the search, without measuring the caller's text.
    size_t index = lastRead_.load(std::memory_order_relaxed);
    // lastRead_ starts as SIZE_MAX, so the range test fails until a first name has been found. A
    // relaxed load is enough: the value is only a hint, checked against the name each time, and
    // the table it indexes is fixed.
    if (index < featureNames_.size() && std::strcmp(featureNames_[index], feature) == 0) {
        // The common case, read here: an option from the current settings.
        const CoreFeature& f = features_[index];
        if (devmode == nullptr && !f.textRule) {
            const WORD chosen = ReadWord(current_, SlotOffset(index));
            if (chosen >= f.options.size()) return E_FAIL;
            *option = optionNames_[index][chosen];
            return S_OK;
        }
    } else {
        index = kNoFeatureIndex;
    }
    return GetOptionOf(devmode, size, feature, index, option);
}

HRESULT CoreHelperState::GetOptionOf(const DEVMODEW* devmode, DWORD size, PCSTR feature,
                                     size_t index, PCSTR* option) {
    // The search runs only when the hint missed. An unknown name leaves lastRead_ alone, so the
    // next read of the remembered feature is still quick.
    if (index == kNoFeatureIndex) {
        index = FeatureIndex(feature);
        if (index == kNoFeatureIndex) return E_INVALIDARG;
        // (A name found is the caller's whole text: it holds no NUL of its
        // own, which strcmp would stop at.)
        lastRead_.store(index, std::memory_order_relaxed);
    }
    std::span<BYTE> part = current_;
    if (devmode != nullptr)
        if (HRESULT hr = CorePartOf(devmode, size, &part); FAILED(hr)) return hr;
    const CoreFeature& f = features_[index];
    if (f.textRule) return GetTextOption(part, index, option);
    WORD chosen = ReadWord(part, SlotOffset(index));
    // The index may come from the caller's buffer, so it is checked before it selects a name. On
    // failure `option` is left untouched.
    if (chosen >= f.options.size()) return E_FAIL;
    *option = optionNames_[index][chosen];
    return S_OK;
}

// The slot's text passes the rule again, because a caller's DEVMODE can hold anything. The answer
// is the canonical form, kept in lastText_ so that the pointer outlives the call; it lasts until
// the same feature is read again.
HRESULT CoreHelperState::GetTextOption(std::span<const BYTE> part, size_t index, PCSTR* option) {
    auto slot = part.subspan(TextOffset(index), kTextSlotBytes);
    const BYTE* end = static_cast<const BYTE*>(std::memchr(slot.data(), 0, slot.size()));
    // A slot without a NUL is refused, since the text would otherwise run on into the bytes behind
    // it.
    if (end == nullptr) return E_FAIL;
    auto accepted = features_[index].textRule(
        {reinterpret_cast<const char*>(slot.data()), static_cast<size_t>(end - slot.data())});
    if (!accepted) return E_FAIL;
    lastText_[index] = std::move(*accepted);
    *option = lastText_[index].c_str();
    return S_OK;
}

// Everything is checked before the first byte is written, so a refused pair leaves the part as it
// was. Names and options must match exactly, case included.
HRESULT CoreHelperState::WriteOption(std::span<BYTE> part, std::string_view feature,
                                     std::string_view option) {
    std::optional<size_t> index = FindFeature(feature);
    if (!index) return E_INVALIDARG;
    const CoreFeature& f = features_[*index];
    if (f.textRule) {
        std::optional<std::string> accepted = f.textRule(option);
        if (!accepted || accepted->size() >= kTextSlotBytes) return E_INVALIDARG;
        auto slot = part.subspan(TextOffset(*index), kTextSlotBytes);
        // The whole slot is cleared first: writing "12" over "1250" would otherwise read back as
        // "1250".
        std::fill(slot.begin(), slot.end(), BYTE{0});
        std::memcpy(slot.data(), accepted->data(), accepted->size());
        return S_OK;
    }
    for (size_t i = 0; i < f.options.size(); ++i) {
        if (f.options[i] == option) {
            WriteWord(part, SlotOffset(*index), static_cast<WORD>(i));
            return S_OK;
        }
    }
    return E_INVALIDARG;
}

namespace {

// Standard paper sizes by the option names of GPD and PPD files (case folded):
// the public DEVMODE's paper code, the form's name and its size in 0.1 mm.
struct StandardPaper {
    // `option` and `alias` must be lower case, as SameFolded folds only its other argument.
    // `alias` may be null.
    const char* option;
    const char* alias;
    SHORT code;
    const char16_t* form;
    SHORT width, length;
};
constexpr StandardPaper kStandardPapers[] = {
    {"letter", nullptr, DMPAPER_LETTER, u"Letter", 2159, 2794},
    {"legal", nullptr, DMPAPER_LEGAL, u"Legal", 2159, 3556},
    {"tabloid", "11x17", 3, u"Tabloid", 2794, 4318},
    {"executive", nullptr, DMPAPER_EXECUTIVE, u"Executive", 1841, 2667},
    {"a3", nullptr, DMPAPER_A3, u"A3", 2970, 4200},
    {"a4", nullptr, DMPAPER_A4, u"A4", 2100, 2970},
    {"a5", nullptr, DMPAPER_A5, u"A5", 1480, 2100},
    {"b4", nullptr, DMPAPER_B4, u"B4 (JIS)", 2570, 3640},
    {"b5", nullptr, DMPAPER_B5, u"B5 (JIS)", 1820, 2570},
};

// Only `a` is folded, and only its ASCII letters; `b` must already be lower case. "A4" matches
// "a4", but with the arguments swapped it would not.
bool SameFolded(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        const char x = a[i] >= 'A' && a[i] <= 'Z' ? static_cast<char>(a[i] + 32) : a[i];
        if (x != b[i]) return false;
    }
    return true;
}

}  // namespace

// The public fields a core keeps in line with its own features, as the real
// cores do when a settings sheet closes with OK: an application, the spooler
// and the plug-ins read the paper, duplex and orientation from the public
// part, and a merge takes them from there; a core option kept without them
// would be undone by the next merge.
void SyncPublicFields(DEVMODEW* devmode, std::string_view feature, std::string_view option) {
    if (devmode == nullptr) return;
    // Only the fields the DEVMODE's public part holds (an old, short public
    // part ends before the later ones; the caller checked dmSize).
    const size_t publicSize = devmode->dmSize;
    // `end` is the offset just past a field, so a field that dmSize cuts in half counts as
    // missing.
    auto holds = [&](size_t end) { return end <= publicSize; };
    if (!holds(offsetof(DEVMODEW, dmFields) + sizeof devmode->dmFields)) return;
    if (feature == "PaperSize" || feature == "PageSize") {
        for (const StandardPaper& paper : kStandardPapers) {
            if (!SameFolded(option, paper.option) &&
                !(paper.alias && SameFolded(option, paper.alias)))
                continue;
            // The form name lies behind the paper code, width and length in the structure, so this
            // one test covers all four: they are written together or not at all.
            if (!holds(offsetof(DEVMODEW, dmFormName) + sizeof devmode->dmFormName)) return;
            devmode->dmPaperSize = paper.code;
            devmode->dmPaperWidth = paper.width;
            devmode->dmPaperLength = paper.length;
            std::memset(devmode->dmFormName, 0, sizeof devmode->dmFormName);
            std::u16string_view form(paper.form);
            std::memcpy(devmode->dmFormName, form.data(), form.size() * sizeof(char16_t));
            // Width and length are filled in, but their bits are cleared: the paper is named by
            // its code and form, and bits left from a custom size would contradict them.
            devmode->dmFields = (devmode->dmFields | DM_PAPERSIZE | DM_FORMNAME) &
                                ~(DM_PAPERWIDTH | DM_PAPERLENGTH);
            return;
        }
    } else if (feature == "Duplex") {
        // Zero stands for an option not recognised, which leaves the field and its bit alone; no
        // DMDUP value is zero.
        SHORT duplex = 0;
        if (SameFolded(option, "none")) duplex = DMDUP_SIMPLEX;
        if (SameFolded(option, "vertical") || SameFolded(option, "duplexnotumble"))
            duplex = DMDUP_VERTICAL;
        if (SameFolded(option, "horizontal") || SameFolded(option, "duplextumble"))
            duplex = DMDUP_HORIZONTAL;
        if (duplex && holds(offsetof(DEVMODEW, dmDuplex) + sizeof devmode->dmDuplex)) {
            devmode->dmDuplex = duplex;
            devmode->dmFields |= DM_DUPLEX;
        }
    } else if (feature == "Collate") {
        // DMCOLLATE_FALSE is 0, so "not recognised" needs -1 here.
        SHORT collate = -1;
        if (SameFolded(option, "on")) collate = DMCOLLATE_TRUE;
        if (SameFolded(option, "off")) collate = DMCOLLATE_FALSE;
        if (collate >= 0 && holds(offsetof(DEVMODEW, dmCollate) + sizeof devmode->dmCollate)) {
            devmode->dmCollate = collate;
            devmode->dmFields |= DM_COLLATE;
        }
    } else if (feature == "Orientation") {
        SHORT orientation = 0;
        if (SameFolded(option, "portrait")) orientation = DMORIENT_PORTRAIT;
        // Both rotations become one public value, so the way back in TakePublicFields can only
        // pick whichever of them the core lists first.
        if (SameFolded(option, "landscape_cc90") || SameFolded(option, "landscape_cc270"))
            orientation = DMORIENT_LANDSCAPE;
        if (orientation &&
            holds(offsetof(DEVMODEW, dmOrientation) + sizeof devmode->dmOrientation)) {
            devmode->dmOrientation = orientation;
            devmode->dmFields |= DM_ORIENTATION;
        }
    }
}

void SyncPublicFieldsFromCorePart(IPrintCoreHelper* helper, DEVMODEW* devmode, DWORD size) {
    if (helper == nullptr || devmode == nullptr) return;
    // A feature the core lacks fails in GetOption and is skipped, so one list serves cores that
    // name the paper feature differently.
    for (const char* feature : {"PaperSize", "PageSize", "Duplex", "Orientation", "Collate"}) {
        PCSTR option = nullptr;
        if (helper->GetOption(devmode, size, feature, &option) == S_OK && option != nullptr)
            SyncPublicFields(devmode, feature, option);
    }
    // Runs after the common fields, and only for helpers built on CoreHelperState; for any other
    // the cast gives null.
    if (auto* state = dynamic_cast<CoreHelperState*>(helper))
        state->SyncOwnPublicFields(devmode, size);
}

// Finds the option by trial: each one is applied to a copy of `in` through SyncPublicFields, and
// the first that yields the given value is written. For dmDuplex 3 and the options NONE, VERTICAL,
// HORIZONTAL the probes give 1, 2 and 3, so HORIZONTAL is chosen. An option added to
// SyncPublicFields therefore works in both directions.
void TakePublicFields(IPrintCoreHelper* helper, const DEVMODEW& in, DEVMODEW* out, DWORD size) {
    struct Field {
        const char* feature;
        DWORD bit;
        SHORT DEVMODEW::*member;
    };
    static constexpr Field kFields[] = {{"PaperSize", DM_PAPERSIZE, &DEVMODEW::dmPaperSize},
                                        {"PageSize", DM_PAPERSIZE, &DEVMODEW::dmPaperSize},
                                        {"Duplex", DM_DUPLEX, &DEVMODEW::dmDuplex},
                                        {"Orientation", DM_ORIENTATION, &DEVMODEW::dmOrientation},
                                        {"Collate", DM_COLLATE, &DEVMODEW::dmCollate}};
    // A null `out` must stop here: SetOptions takes a null DEVMODE as the helper's own settings
    // and would change those. `in` must be full size because the probe copies the whole structure.
    if (helper == nullptr || out == nullptr || in.dmSize < sizeof(DEVMODEW)) return;
    for (const Field& field : kFields) {
        const PCSTR* options = nullptr;
        DWORD count = 0;
        // Collation off is 0; every other field's 0 names nothing.
        if (!(in.dmFields & field.bit) || (in.*field.member == 0 && field.bit != DM_COLLATE) ||
            helper->EnumOptions(field.feature, &options, &count) != S_OK || options == nullptr)
            continue;
        for (DWORD i = 0; i < count; ++i) {
            DEVMODEW probe = in;
            // Without this reset, an option that SyncPublicFields does not know would leave the
            // value of `in` in place and look like a match.
            probe.*field.member = -1;
            SyncPublicFields(&probe, field.feature, options[i]);
            if (probe.*field.member != in.*field.member) continue;
            // The helper's answers last only until its next call.
            const std::string option(options[i]);
            const PRINT_FEATURE_OPTION pair{field.feature, option.c_str()};
            DWORD written = 0, result = 0;
            // The result is not looked at: if the core refuses the pair, the loop simply goes on
            // to the next field.
            helper->SetOptions(out, size, FALSE, &pair, 1, &written, &result);
            break;
        }
    }
}

void TakePublicFieldsIntoCorePart(IPrintCoreHelper* helper, DEVMODEW* devmode, DWORD size) {
    if (devmode == nullptr || devmode->dmSize < sizeof(DEVMODEW)) return;
    // A snapshot of the public part, so the fields being read stay fixed while SetOptions writes
    // to the same DEVMODE.
    const DEVMODEW given = *devmode;
    TakePublicFields(helper, given, devmode, size);
}

// A null DEVMODE changes the helper's current settings. Only the core part is written; bringing
// the public fields in line is a separate call to SyncPublicFieldsFromCorePart. The conflict flag
// is ignored, and the result is NO_CONFLICT whatever the pairs are.
HRESULT CoreHelperState::DoSetOptions(DEVMODEW* devmode, DWORD size, BOOL,
                                      const PRINT_FEATURE_OPTION* pairs, DWORD count,
                                      DWORD* pairsWritten, DWORD* result) {
    if (pairsWritten != nullptr) *pairsWritten = 0;
    if (result != nullptr) *result = SETOPTIONS_RESULT_NO_CONFLICT;
    if (pairs == nullptr && count != 0) return E_INVALIDARG;
    std::span<BYTE> part;
    if (HRESULT hr = CorePartOf(devmode, size, &part); FAILED(hr)) return hr;
    // Pairs are written in order; the first one that names no feature or option
    // ends the call, and what was written before it stays.
    for (DWORD i = 0; i < count; ++i) {
        if (pairs[i].pszFeature == nullptr || pairs[i].pszOption == nullptr) return E_INVALIDARG;
        if (HRESULT hr = WriteOption(part, pairs[i].pszFeature, pairs[i].pszOption); FAILED(hr))
            return hr;
        // Updated after each pair, so when the third of five fails the caller reads 2.
        if (pairsWritten != nullptr) *pairsWritten = i + 1;
    }
    return S_OK;
}

HRESULT CoreHelperState::DoEnumConstrainedOptions(const DEVMODEW* devmode, DWORD size,
                                                  PCSTR feature, const PCSTR** options,
                                                  DWORD* count) {
    if (feature == nullptr || options == nullptr || count == nullptr) return E_INVALIDARG;
    if (!FindFeature(feature)) return E_INVALIDARG;
    // The part is looked up only for its checks: a damaged or foreign DEVMODE fails here just as
    // it does in GetOption.
    std::span<BYTE> part;
    if (HRESULT hr = CorePartOf(devmode, size, &part); FAILED(hr)) return hr;
    // The stand-ins read no constraints: nothing is ever constrained.
    *options = nullptr;
    *count = 0;
    return S_OK;
}

HRESULT CoreHelperState::DoWhyConstrained(const DEVMODEW* devmode, DWORD size, PCSTR feature,
                                          PCSTR option, const PRINT_FEATURE_OPTION** constraints,
                                          DWORD* count) {
    if (feature == nullptr || option == nullptr || constraints == nullptr || count == nullptr)
        return E_INVALIDARG;
    std::optional<size_t> index = FindFeature(feature);
    if (!index) return E_INVALIDARG;
    const CoreFeature& f = features_[*index];
    // A text feature accepts what its rule accepts as well as the names it lists; any other
    // feature accepts only its listed options.
    bool known = f.textRule ? f.textRule(option).has_value() : false;
    for (const std::string& o : f.options) known = known || o == option;
    if (!known) return E_INVALIDARG;
    std::span<BYTE> part;
    if (HRESULT hr = CorePartOf(devmode, size, &part); FAILED(hr)) return hr;
    *constraints = nullptr;
    *count = 0;
    return S_OK;
}

// The array and its strings belong to the helper: callers must not free them, and they last as
// long as it does.
HRESULT CoreHelperState::DoEnumFeatures(const PCSTR** features, DWORD* count) {
    if (features == nullptr || count == nullptr) return E_INVALIDARG;
    *features = featureNames_.data();
    *count = static_cast<DWORD>(featureNames_.size());
    return S_OK;
}

// For a text feature these are just the names it lists, which may be none; the count is then 0 and
// the pointer may be null.
HRESULT CoreHelperState::DoEnumOptions(PCSTR feature, const PCSTR** options, DWORD* count) {
    if (feature == nullptr || options == nullptr || count == nullptr) return E_INVALIDARG;
    std::optional<size_t> index = FindFeature(feature);
    if (!index) return E_INVALIDARG;
    *options = optionNames_[*index].data();
    *count = static_cast<DWORD>(optionNames_[*index].size());
    return S_OK;
}

HRESULT CoreHelperState::DoGetFontSubstitution(PCWSTR trueTypeFont, PCWSTR* deviceFont) {
    if (trueTypeFont == nullptr || deviceFont == nullptr || *trueTypeFont == 0) return E_INVALIDARG;
    auto it = fontSubstitution_.find(trueTypeFont);
    // A font without substitution: success and no device font.
    *deviceFont = it == fontSubstitution_.end() ? nullptr : it->second->c_str();
    return S_OK;
}

HRESULT CoreHelperState::DoSetFontSubstitution(PCWSTR trueTypeFont, PCWSTR deviceFont) {
    if (trueTypeFont == nullptr || *trueTypeFont == 0) return E_INVALIDARG;
    // A null device font removes the substitution, and removing one that was never set succeeds
    // too. An empty name is an error, not a removal.
    if (deviceFont == nullptr) {
        fontSubstitution_.erase(trueTypeFont);
        return S_OK;
    }
    std::u16string_view device(deviceFont);
    if (device.empty()) return E_INVALIDARG;
    if (!knownDeviceFonts_.empty() && knownDeviceFonts_.count(std::u16string(device)) == 0)
        return E_INVALIDARG;
    // Names are kept for the helper's life, so an answer handed out earlier stays valid.
    const std::u16string* kept = &*fontNames_.emplace(device).first;
    fontSubstitution_[trueTypeFont] = kept;
    return S_OK;
}

// An empty answer means the method should run as usual. A match is not used up: it applies to
// every call until ClearInjections.
std::optional<HRESULT> CoreHelperState::InjectedAt(std::string_view method) {
    auto it = injections_.find(method);
    if (it == injections_.end()) return std::nullopt;
    if (it->second.throws) throw seams::HelperFault("injected fault in " + std::string(method));
    return it->second.hr;
}

// One injection is held per method, and a later one replaces it, throwing or not. Any HRESULT cuts
// the method short, even S_OK, and its outputs are then not set.
void CoreHelperState::InjectFailure(std::string_view method, HRESULT hr) {
    injections_.insert_or_assign(std::string(method), Injection{hr, false});
}

void CoreHelperState::InjectThrow(std::string_view method) {
    // The E_FAIL is only a filler: InjectedAt tests `throws` first and never returns it.
    injections_.insert_or_assign(std::string(method), Injection{E_FAIL, true});
}

void CoreHelperState::ClearInjections() {
    injections_.clear();
}

namespace seams {

// False means the helper is null or not built on CoreHelperState. The method name is not checked:
// a misspelled one still answers true but matches no call.
bool FailMethod(IUnknown* helper, std::string_view method, HRESULT hr) {
    auto* state = dynamic_cast<CoreHelperState*>(helper);
    if (state == nullptr) return false;
    state->InjectFailure(method, hr);
    return true;
}

bool ThrowFromMethod(IUnknown* helper, std::string_view method) {
    auto* state = dynamic_cast<CoreHelperState*>(helper);
    if (state == nullptr) return false;
    state->InjectThrow(method);
    return true;
}

bool ClearFailures(IUnknown* helper) {
    auto* state = dynamic_cast<CoreHelperState*>(helper);
    if (state == nullptr) return false;
    state->ClearInjections();
    return true;
}

}  // namespace seams
}  // namespace qz::core
