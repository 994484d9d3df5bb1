/*
 * Answers paper-size questions for a Unidrv printer by reading GPD keyword text and turning
 * lengths in master units into micrometres. The text passes through ParseGpdPair or ParseNumber
 * and then FromMasterUnits, and a failure on the way comes out as an empty optional. The unit
 * count behind the conversion is read on first use and cached in the object. Ordinary options give
 * an origin and an extent for their printable area, while custom sheets compute theirs from
 * keywords of the SpecifySize option. The two margin overrides expect an entry whose width and
 * length are already filled in, and change its area only when the settings ask for it.
 */
#include "framework/features/paper_size_uni.h"

#include <algorithm>
#include <cstring>
#include <limits>

#include "framework/model/device_model_mgr.h"
#include "framework/util/number_parse.h"
#include "platform/base/text.h"

namespace Qzpf {

namespace {

constexpr DWORD kDefaultMasterUnits = 1200;
constexpr int kMaxMarginsEntries = 99;

bool ParseNumber(std::string_view text, LONG& value) {
    while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
    while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
    // The view may end in the middle of a longer text, so it is copied to get the terminating zero
    // the parser needs.
    return ParseSignedDecimal(std::string(text).c_str(), &value);
}

bool EqualIgnoringAsciiCase(std::u16string_view a, std::u16string_view b) {
    auto lower = [](char16_t c) { return c >= u'A' && c <= u'Z' ? char16_t(c + 32) : c; };
    // The size test must come first: std::equal takes its length from a alone and would read past
    // a shorter b. Letters outside A to Z have to match exactly.
    return a.size() == b.size() &&
           std::equal(a.begin(), a.end(), b.begin(),
                      [&](char16_t x, char16_t y) { return lower(x) == lower(y); });
}

}  // namespace

// For "(10200, 13200)" the delimiters are at 0, 6 and 13, which gives "10200" and " 13200";
// ParseNumber strips the space. Text before the bracket or after the closing one is ignored. When
// only the second number is bad, first has already been written, so callers use the results only
// on true.
bool ParseGpdPair(std::string_view text, LONG& first, LONG& second) {
    const size_t open = text.find('(');
    if (open == std::string_view::npos) return false;
    const size_t comma = text.find(',', open + 1);
    if (comma == std::string_view::npos) return false;
    const size_t close = text.find(')', comma + 1);
    if (close == std::string_view::npos) return false;
    return ParseNumber(text.substr(open + 1, comma - open - 1), first) &&
           ParseNumber(text.substr(comma + 1, close - comma - 1), second);
}

CFeature_PaperSize_Uni::CFeature_PaperSize_Uni(IDeviceModelMgr* manager,
                                               CDeviceModelContainer* container, PCSTR name,
                                               const DqdNodeRef& node)
    : CFeature_PaperSize(manager, container, name, node) {}

DWORD CFeature_PaperSize_Uni::GetCustomPaperId() {
    return kUniCustomPaperId;
}

// The cache has two special values: 0 means not read yet, and the DWORD maximum means the keyword
// held a first number of zero or less. A missing or malformed keyword leaves the default of 1200.
// Turning 0 into the maximum keeps the manager from being asked again on the next call.
DWORD CFeature_PaperSize_Uni::MasterUnits() {
    if (masterUnits_ != 0) return masterUnits_;
    masterUnits_ = kDefaultMasterUnits;
    std::string text;
    LONG first = 0, second = 0;
    if (manager_ != nullptr && manager_->GetGlobalAttributeString("*MasterUnits:", text) == S_OK &&
        ParseGpdPair(text, first, second))
        masterUnits_ = first > 0 ? static_cast<DWORD>(first) : 0;
    if (masterUnits_ == 0) masterUnits_ = std::numeric_limits<DWORD>::max();  // unusable, kept
    return masterUnits_;
}

std::optional<LONG> CFeature_PaperSize_Uni::FromMasterUnits(LONG value) {
    const DWORD units = MasterUnits();
    // Fewer than 100 units per inch (or a bad keyword) would divide by zero.
    if (units == std::numeric_limits<DWORD>::max() || units / 100 == 0) return std::nullopt;
    // An inch is 25400 micrometres, and both sides of the ratio are divided by 100. With 1200
    // units per inch, 10200 becomes 10200 * 254 / 12 = 215900, or 8.5 inches. The product is
    // formed in 64 bits because it can exceed a LONG.
    const int64_t micrometres = int64_t{value} * 254 / (units / 100);
    if (micrometres < std::numeric_limits<LONG>::min() ||
        micrometres > std::numeric_limits<LONG>::max())
        return std::nullopt;
    return static_cast<LONG>(micrometres);
}

std::optional<std::pair<LONG, LONG>> CFeature_PaperSize_Uni::OptionPair(PCSTR option,
                                                                        PCSTR keyword) {
    const auto text = OptionText(option, keyword);
    LONG a = 0, b = 0;
    if (!text || !ParseGpdPair(*text, a, b)) return std::nullopt;
    const auto x = FromMasterUnits(a);
    const auto y = FromMasterUnits(b);
    // One unconvertible number rejects the pair, so callers don't see half a size.
    if (!x || !y) return std::nullopt;
    return std::make_pair(*x, *y);
}

bool CFeature_PaperSize_Uni::GetPaperDimensions(PCSTR option, DWORD& width, DWORD& length) {
    const auto size = OptionPair(option, "*PageDimensions:");
    // Negative sizes are refused here because the casts below would turn them into huge unsigned
    // values. On failure width and length keep what the caller had in them.
    if (!size || size->first < 0 || size->second < 0) return false;
    width = static_cast<DWORD>(size->first);
    length = static_cast<DWORD>(size->second);
    return true;
}

bool CFeature_PaperSize_Uni::GetRegisteredFormName(PCSTR option, std::u16string& name) {
    const auto text = OptionText(option, "*rcRegisterNameID:");
    if (!text || text->empty()) return false;
    name = qz::ToUtf16(*text);
    return true;
}

DWORD CFeature_PaperSize_Uni::FindFormIndex(PCSTR option, const std::vector<SpoolerForm>& forms) {
    const auto count = static_cast<DWORD>(forms.size());
    // Paper numbers start at 1 and the form list at 0, so paper 9 is index 8. A nonzero number
    // settles the answer without looking at names.
    if (const DWORD id = GetDevmodePaperId(option); id != 0) return id - 1;
    std::u16string name;
    if (!GetRegisteredFormName(option, name)) return count;
    // The predefined forms (paper numbers 1 to 118) are searched last.
    constexpr DWORD kPredefined = 118;
    // With 120 forms this looks at 118 and 119 before the loop below takes 0 to 117, so an added
    // form wins over a predefined one of the same name. With 118 forms or fewer this loop does not
    // run, and std::min keeps the next one inside the list.
    for (DWORD i = kPredefined; i < count; ++i)
        if (EqualIgnoringAsciiCase(forms[i].name, name)) return i;
    for (DWORD i = 0; i < std::min(kPredefined, count); ++i)
        if (EqualIgnoringAsciiCase(forms[i].name, name)) return i;
    return count;
}

HRESULT CFeature_PaperSize_Uni::GetOptionFromDevmodeRaw(DEVMODEW* devmode, DWORD size,
                                                        PCSTR* option) {
    const HRESULT hr = CFeature_PaperSize::GetOptionFromDevmodeRaw(devmode, size, option);
    const auto paper = ReadNumber("dmPaperSize", devmode, size);
    if (!paper) return E_FAIL;
    // The custom paper number overrides whatever the base class answered, even a failure. For
    // other papers the base result stands.
    if (*paper == static_cast<LONG>(kUniCustomPaperId)) {
        *option = Keep("SpecifySize");
        return S_OK;
    }
    return hr;
}

HRESULT CFeature_PaperSize_Uni::SetCustomPaperSize(DEVMODEW* devmode, DWORD size, DWORD width,
                                                   DWORD length, DWORD flags) {
    // The core's own part names the custom size too ("SpecifySize" stands for
    // its custom-size option): with the paper it held before, the core would
    // print that paper and give it back in the public fields.
    if (IsTied()) {
        PCSTR coreOption = "SpecifySize";
        // The name is replaced in place by the one the core uses, so it has to be mapped before
        // the pair is built from it.
        MapOptionName(coreOption, &coreOption);
        const PRINT_FEATURE_OPTION pair{GetKeywordMapFeature().c_str(), coreOption};
        CDeviceModel* core = Model(kModelKeyCore);
        DWORD written = 0, result = 0;
        // A missing or refusing core ends the call before the custom size is written, so the
        // private size is not stored without the core's agreement.
        if (core == nullptr ||
            core->SetOptions(devmode, size, TRUE, &pair, 1, &written, &result) != S_OK)
            return E_FAIL;
    }
    return WriteCustomSizeToDevmode(devmode, size, width, length, flags);
}

// Unlike OptionPair this expects a single bare number. The empty result lets callers tell a
// missing keyword from a real 0.
std::optional<LONG> CFeature_PaperSize_Uni::SpecifySizeValue(PCSTR keyword) {
    const auto text = OptionText("SpecifySize", keyword);
    LONG value = 0;
    if (!text || !ParseNumber(*text, value)) return std::nullopt;
    return FromMasterUnits(value);
}

bool CFeature_PaperSize_Uni::GetCustPrintableOriginX(LONG& value) {
    const auto v = SpecifySizeValue("*CustPrintableOriginX:");
    if (v) value = *v;
    return v.has_value();
}

bool CFeature_PaperSize_Uni::GetCustPrintableOriginY(LONG& value) {
    const auto v = SpecifySizeValue("*CustPrintableOriginY:");
    if (v) value = *v;
    return v.has_value();
}

bool CFeature_PaperSize_Uni::GetMaxPrintableWidth(LONG& value) {
    const auto v = SpecifySizeValue("*MaxPrintableWidth:");
    if (v) value = *v;
    return v.has_value();
}

LONG CFeature_PaperSize_Uni::GetSpecifySizeValue(PCSTR keyword) {
    return SpecifySizeValue(keyword).value_or(0);
}

namespace {

// The area of a custom sheet of width w and length l with printable origin
// (x, y) and the widest printable line pw: centred when the sheet is wider.
PaperArea CenteredArea(int64_t w, int64_t l, int64_t x, int64_t y, int64_t pw) {
    // Only the horizontal origin moves. For w = 300000, x = 5000 and pw = 200000, the line is
    // narrower than the 290000 available, so x becomes 50000 and the area runs from 50000 to
    // 250000. Positions grow downwards, which is why the bottom is l - y and the top is y.
    if (pw < w - 2 * x) x = (w - pw) / 2;
    auto clamp = [](int64_t v) {
        return static_cast<LONG>(std::clamp<int64_t>(v, std::numeric_limits<LONG>::min(),
                                                     std::numeric_limits<LONG>::max()));
    };
    return {clamp(x), clamp(l - y), clamp(w - x), clamp(y)};
}

}  // namespace

// All three keywords are required; if one is missing, customArea_ keeps its earlier value. The
// values come through the virtual getters, so a subclass that overrides those changes this result
// but not GetCustomImageableArea, which calls GetSpecifySizeValue.
bool CFeature_PaperSize_Uni::LoadCustomMargins() {
    LONG x = 0, y = 0, w = 0;
    if (!GetCustPrintableOriginX(x) || !GetCustPrintableOriginY(y) || !GetMaxPrintableWidth(w))
        return false;
    customArea_ = CenteredArea(customWidth_, customLength_, x, y, w);
    return true;
}

// A missing keyword counts as 0 here instead of failing, and the entry is filled in regardless.
bool CFeature_PaperSize_Uni::GetCustomImageableArea(FormEntry& entry) {
    const PaperArea area = CenteredArea(
        entry.width, entry.length, GetSpecifySizeValue("*CustPrintableOriginX:"),
        GetSpecifySizeValue("*CustPrintableOriginY:"), GetSpecifySizeValue("*MaxPrintableWidth:"));
    entry.left = area.left;
    entry.bottom = area.bottom;
    entry.right = area.right;
    entry.top = area.top;
    return true;
}

bool CFeature_PaperSize_Uni::GetImageableArea(FormEntry& entry) {
    const auto origin = OptionPair(entry.optionName.c_str(), "*PrintableOrigin:");
    const auto extent = OptionPair(entry.optionName.c_str(), "*PrintableArea:");
    if (!origin || !extent) return false;
    entry.left = origin->first;
    entry.top = origin->second;
    // The keyword gives an extent, not a far edge, so the origin is added. The sum is made in 64
    // bits and capped, since two large LONG values could overflow.
    entry.right = static_cast<LONG>(std::min<int64_t>(int64_t{origin->first} + extent->first,
                                                      std::numeric_limits<LONG>::max()));
    entry.bottom = static_cast<LONG>(std::min<int64_t>(int64_t{origin->second} + extent->second,
                                                       std::numeric_limits<LONG>::max()));
    return true;
}

bool CFeature_PaperSize_Uni::ApplyNoMargins(FormEntry& entry) {
    if (ReadSetting("Margins") == "None") {
        entry.left = 0;
        // Sizes are unsigned, so they are capped before the cast to keep a huge one from turning
        // negative.
        entry.bottom = static_cast<LONG>(std::min<DWORD>(entry.length, INT32_MAX));
        entry.right = static_cast<LONG>(std::min<DWORD>(entry.width, INT32_MAX));
        entry.top = 0;
    }
    return true;
}

bool CFeature_PaperSize_Uni::ApplySpecifiedMargins(FormEntry& entry) {
    if (ReadSetting("SpecifyMargins") != "On") return true;
    const std::string prefix = GetMarginsPrefix(entry);
    const auto left = ReadNumber((prefix + "_Left").c_str());
    const auto right = ReadNumber((prefix + "_Right").c_str());
    const auto top = ReadNumber((prefix + "_Top").c_str());
    const auto bottom = ReadNumber((prefix + "_Bottom").c_str());
    // Margins that cannot be read leave the area as it is.
    if (!left || !right || !top || !bottom) return true;
    auto clamp = [](int64_t v) {
        return static_cast<LONG>(std::clamp<int64_t>(v, std::numeric_limits<LONG>::min(),
                                                     std::numeric_limits<LONG>::max()));
    };
    // Settings count in tenths of a millimetre, hence the factor 100: a left margin of 50 is 5000
    // micrometres. Right and bottom are measured from the far edges, so on a sheet 210000 wide a
    // right margin of 50 puts the edge at 205000.
    entry.left = clamp(int64_t{*left} * 100);
    entry.bottom = clamp(int64_t{entry.length} - int64_t{*bottom} * 100);
    entry.right = clamp(int64_t{entry.width} - int64_t{*right} * 100);
    entry.top = clamp(int64_t{*top} * 100);
    return true;
}

std::string CFeature_PaperSize_Uni::GetMarginsPrefix(const FormEntry& entry) {
    if (ReadSetting("SpecifyMarginsPaperSize") != "On") return "Margins";
    for (int n = 1; n <= kMaxMarginsEntries; ++n) {
        const std::string prefix = "MarginsEntry" + std::to_string(n);
        const auto paper = ReadSetting((prefix + "_PaperSize").c_str());
        // Entries must be numbered without gaps: the first number without a paper size ends the
        // search, so with entries 1, 2 and 4 the fourth is not reached.
        if (!paper) return "Margins";
        if (*paper == entry.optionName) return prefix;
    }
    return "Margins";
}

}  // namespace Qzpf
