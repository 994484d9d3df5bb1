/*
 * Turns the device model manager's textual paper attributes into lengths in micrometres, and from
 * those into a zoom percentage that fits one paper onto another. CalcFitZoomPercent drives the
 * path: it asks a PaperSizeCalculator for a source and a target size, and each of these builds a
 * paper info, then passes it to GetPrintableSize, which picks a rule from the current settings.
 * The target is then further reduced by margin shift and multiplied by the poster layout, in that
 * order. Values are read from the manager afresh on each call, and a failed read of a size ends
 * the calculation with 0.
 */
#include "framework/features/paper_geometry.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

#include "framework/features/paper_size_uni.h"
#include "framework/model/device_model_mgr.h"
#include "framework/util/number_parse.h"
#include "framework/util/text_convert.h"

namespace Qzpf {

namespace {

constexpr char kPaperSize[] = "PaperSize";
constexpr char kSameAsPaperSize[] = "SameAsPaperSize";
constexpr char kSpecifySize[] = "SpecifySize";

// Callers widen to 64 bits before they add, subtract or multiply, so an extreme value saturates
// here instead of wrapping.
LONG Clamp(int64_t v) {
    return static_cast<LONG>(
        std::clamp<int64_t>(v, std::numeric_limits<LONG>::min(), std::numeric_limits<LONG>::max()));
}

// GPD master units (1200 per inch) to micrometres.
LONG FromMasterUnits(LONG value) {
    // One inch is 25400 micrometres, so the factor 25400/1200 reduces to 254/12. Multiplying first
    // keeps the precision, and the division truncates: 200 units give 50800 / 12 = 4233.
    return Clamp(int64_t{value} * 254 / 12);
}

// Succeeds only if at least count values exist and the first count of them parse; extra values are
// ignored. A parse failure can leave out partly filled, so use it only after true.
bool ReadValues(IDeviceModelMgr* manager, const std::string& option, const char* keyword,
                size_t count, std::vector<LONG>& out) {
    std::vector<std::string> values;
    if (manager == nullptr ||
        manager->GetOptionAttributeValues(kPaperSize, option, keyword, values) != S_OK ||
        values.size() < count)
        return false;
    out.clear();
    for (size_t i = 0; i < count; ++i) {
        LONG v = 0;
        if (!ParseSignedDecimal(values[i].c_str(), &v)) return false;
        out.push_back(v);
    }
    return true;
}

// The imageable area as the manager hands it out: bottom, top, right, left.
struct AreaEdges {
    LONG bottom = 0, top = 0, right = 0, left = 0;
};

bool ReadArea(IDeviceModelMgr* manager, const std::string& option, AreaEdges& area) {
    std::vector<LONG> v;
    if (!ReadValues(manager, option, "ImageableArea", 4, v)) return false;
    // Index order matters: the manager's order must match the member order of AreaEdges.
    area = {v[0], v[1], v[2], v[3]};
    return true;
}

// The manager must not be null here; GetPrintableSize checks it before getting this far. The text
// ends at the first zero byte or at size, whichever comes first, so the data needs no terminator,
// and the result is a copy.
std::optional<std::string> OptionText(IDeviceModelMgr* manager, const std::string& option,
                                      const char* keyword) {
    DWORD type = 0, size = 0;
    const BYTE* data = nullptr;
    if (manager->GetOptionAttribute(kPaperSize, option.c_str(), keyword, &type, &data, &size) !=
            S_OK ||
        data == nullptr)
        return std::nullopt;
    size_t length = 0;
    while (length < size && data[length] != 0) ++length;
    return std::string(reinterpret_cast<const char*>(data), length);
}

// Reads from the "SpecifySize" option whatever paper is being measured, and strips spaces at both
// ends before parsing.
bool OptionNumber(IDeviceModelMgr* manager, const char* keyword, LONG& value) {
    const auto text = OptionText(manager, kSpecifySize, keyword);
    if (!text) return false;
    std::string trimmed = *text;
    while (!trimmed.empty() && trimmed.back() == ' ') trimmed.pop_back();
    size_t start = 0;
    while (start < trimmed.size() && trimmed[start] == ' ') ++start;
    return ParseSignedDecimal(trimmed.c_str() + start, &value);
}

bool StartsWith(const std::string& text, const char* prefix) {
    // Searching backwards from position 0 can match only at the start, so the rest of the text is
    // not scanned.
    return text.rfind(prefix, 0) == 0;
}

// Leading decimal digits as a 16-bit number (0 for none).
WORD LeadingNumber(std::string_view text) {
    uint32_t value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') break;
        // Saturating at every digit keeps the next multiplication within 32 bits: "70000" reaches
        // 7000, then 70000, and is held at 65535.
        value = std::min<uint32_t>(value * 10 + static_cast<uint32_t>(c - '0'), 0xFFFF);
    }
    return static_cast<WORD>(value);
}

}  // namespace

CPaperInfo::CPaperInfo(IDeviceModelMgr* manager, const std::string& option)
    : manager_(manager), option_(option) {
    std::vector<LONG> dimension;
    // An early return leaves valid_ false, even though the paper size may already be filled in by
    // the time the area fails.
    if (!ReadValues(manager, option, "PaperDimension", 2, dimension)) return;
    paperWidth_ = dimension[0];
    paperLength_ = dimension[1];
    AreaEdges area;
    if (!ReadArea(manager, option, area)) return;
    // Edges are positions measured from the left and top of the sheet. With a width of 210000,
    // left 5000 and right 205000, the printable width is 200000 and the right margin 5000.
    printableWidth_ = Clamp(int64_t{area.right} - area.left);
    printableHeight_ = Clamp(int64_t{area.bottom} - area.top);
    leftMargin_ = area.left;
    topMargin_ = area.top;
    rightMargin_ = Clamp(int64_t{paperWidth_} - area.right);
    bottomMargin_ = Clamp(int64_t{paperLength_} - area.bottom);
    valid_ = true;
}

CPaperInfo::~CPaperInfo() = default;

std::unique_ptr<CPaperInfo> CreatePaperInfo(IDeviceModelMgr* manager, const std::string& option) {
    if (manager == nullptr) return nullptr;
    std::string name = option;
    // GetOption overwrites name with the current paper, so the info's Option() returns the
    // resolved name, not the placeholder.
    if (name == kSameAsPaperSize && manager->GetOption(kPaperSize, name) != S_OK) return nullptr;
    auto info = std::make_unique<CPaperInfo>(manager, name);
    if (!info->Valid()) return nullptr;
    return info;
}

bool PaperSizeCalculator::IsSettingEqual(const char* feature, const char* value) {
    std::string current;
    // A setting that cannot be read counts as not equal, so callers fall through to their default
    // branch.
    return manager_ != nullptr && manager_->GetOption(feature, current) == S_OK && current == value;
}

bool PaperSizeCalculator::GetPosterMode(WORD& columns, WORD& rows) {
    std::string mode;
    if (manager_ == nullptr || manager_->GetOption("PosterMode", mode) != S_OK) return false;
    const size_t x = mode.find('x');
    // At least one character must follow the first "x". "2x3" gives 2 columns and 3 rows; on false
    // both outputs stay untouched.
    if (x == std::string::npos || x + 1 >= mode.size()) return false;
    columns = LeadingNumber(std::string_view(mode).substr(0, x));
    rows = LeadingNumber(std::string_view(mode).substr(x + 1));
    return true;
}

// Needs a non-null manager. If the current paper cannot be read, the placeholder itself is
// returned, whereas CreatePaperInfo gives null in that case.
std::string PaperSizeCalculator::Resolve(const std::string& option) {
    std::string current;
    if (option == kSameAsPaperSize && manager_->GetOption(kPaperSize, current) == S_OK)
        return current;
    return option;
}

bool PaperSizeCalculator::GetPrintableSize(const std::string& option, const CPaperInfo& info,
                                           PrintableSize& out) {
    if (manager_ == nullptr) return false;
    const std::string name = Resolve(option);
    // The order of these tests sets their priority: with "PS" the imageable area wins even when
    // "Margins" is "None".
    if (IsSettingEqual("PDLKind", "PS")) {
        AreaEdges area;
        if (!ReadArea(manager_, name, area)) return false;
        out = {Clamp(int64_t{area.right} - area.left), Clamp(int64_t{area.bottom} - area.top)};
        return true;
    }
    if (IsSettingEqual("Margins", "None")) {
        out = {info.paperWidth_, info.paperLength_};
        return true;
    }
    LONG x = 0, y = 0;
    if (StartsWith(name, "QZC_") || StartsWith(name, "QZL_") || name == kSpecifySize) {
        if (!OptionNumber(manager_, "*CustPrintableOriginX:", x) ||
            !OptionNumber(manager_, "*CustPrintableOriginY:", y))
            return false;
    } else {
        const auto origin = OptionText(manager_, name, "*PrintableOrigin:");
        if (!origin || !ParseGpdPair(*origin, x, y)) return false;
    }
    x = FromMasterUnits(x);
    y = FromMasterUnits(y);
    // The origin is taken off both sides, which treats opposite margins as equal. An origin of 200
    // units is 4233 micrometres, so a 210000 wide sheet leaves 201534.
    out = {Clamp(int64_t{info.paperWidth_} - 2 * int64_t{x}),
           Clamp(int64_t{info.paperLength_} - 2 * int64_t{y})};
    return true;
}

bool PaperSizeCalculator::GetSourcePrintableSize(const std::string& option, PrintableSize& out) {
    const auto info = CreatePaperInfo(manager_, option);
    if (info == nullptr || !GetPrintableSize(option, *info, out)) return false;
    // With all four settings in place, the result from the printable origin is replaced by the
    // sheet less its own margins, which may differ from side to side.
    if (IsSettingEqual("ImageableAreaSetting", "On") && IsSettingEqual("SpecifyMargins", "On") &&
        IsSettingEqual("PDLKind", "ZLT") && IsSettingEqual("Margins", "Standard"))
        out = {Clamp(int64_t{info->paperWidth_} - info->rightMargin_ - info->leftMargin_),
               Clamp(int64_t{info->paperLength_} - info->bottomMargin_ - info->topMargin_)};
    return true;
}

bool PaperSizeCalculator::GetTargetPrintableSize(const std::string& option, PrintableSize& out) {
    const auto info = CreatePaperInfo(manager_, option);
    if (info == nullptr) return false;
    out = {info->printableWidth_, info->printableHeight_};
    if (!GetPrintableSize(option, *info, out)) return false;

    std::string position;
    if (IsSettingEqual("MarginShiftAutoFit", "On") &&
        manager_->GetOption("MarginShiftPosition", position) == S_OK && position != "NoShift" &&
        !IsSettingEqual("PDLKind", "PS")) {
        LONG side = 0;
        manager_->GetOptionInt("MarginShiftSide1", &side);
        const int64_t shift = int64_t{side} * 100;  // tenths of a millimetre
        const CPaperInfo& p = *info;
        // Each pair compares the shift with the margin of the edge it moves
        // towards (in portrait terms) and keeps the opposite margin.
        auto shrink = [&](LONG& extent, LONG sheet, LONG compared, LONG kept) {
            // A shift within the compared margin changes nothing. With a sheet of 297000, both
            // margins 5000 and a side of 100, the shift is 10000 and the extent becomes 297000 -
            // 5000 - 10000 = 282000. A large shift can make it negative.
            if (shift > compared) extent = Clamp(int64_t{sheet} - kept - shift);
        };
        if (position == "Landscape_Left" || position == "Portrait_Bottom")
            shrink(out.height, p.paperLength_, p.bottomMargin_, p.topMargin_);
        else if (position == "Landscape_Right" || position == "Portrait_Top")
            shrink(out.height, p.paperLength_, p.topMargin_, p.bottomMargin_);
        else if (position == "Portrait_Left" || position == "Landscape_Top")
            shrink(out.width, p.paperWidth_, p.leftMargin_, p.rightMargin_);
        else if (position == "Portrait_Right" || position == "Landscape_Bottom")
            shrink(out.width, p.paperWidth_, p.rightMargin_, p.leftMargin_);
    }

    WORD columns = 0, rows = 0;
    // Comes after the margin shift, so the reduced size of one sheet is what gets multiplied.
    if (IsSettingEqual("PageLayout", "Poster") && GetPosterMode(columns, rows)) {
        // One by two swaps the axes: sheets of 200000 by 290000 make a poster of 290000 by 400000,
        // not 200000 by 580000.
        if (columns == 1 && rows == 2)
            out = {out.height, Clamp(2 * int64_t{out.width})};
        else
            out = {Clamp(int64_t{columns} * out.width), Clamp(int64_t{rows} * out.height)};
    }
    return true;
}

DWORD CalcFitZoomPercent(IDeviceModelMgr* manager, const std::string& source,
                         const std::string& target) {
    PaperSizeCalculator calculator(manager);
    PrintableSize s, t;
    if (!calculator.GetSourcePrintableSize(source, s) ||
        !calculator.GetTargetPrintableSize(target, t))
        return 0;
    // An empty source area has no fit; a negative target fits nothing.
    if (s.width <= 0 || s.height <= 0) return 0;
    auto axis = [](LONG to, LONG from) -> int64_t {
        // Works in tenths of a percent; adding 5 before the final division by 10 rounds to the
        // nearest percent. Fitting 300000 onto 200000 gives 666.67 + 5, truncated to 671, hence
        // 67.
        const double scaled = std::trunc(double(to) * 1000.0 / double(from) + 5.0);
        // The lower bound turns a negative target into 0, so the later cast to DWORD cannot wrap;
        // the upper bound of 99990 tenths yields exactly 9999.
        const double bounded = std::clamp(scaled, 0.0, double(kMaxFitZoomPercent) * 10.0);
        return static_cast<int64_t>(bounded) / 10;
    };
    // The smaller of the two axes decides, since the larger zoom would overrun the other axis.
    return static_cast<DWORD>(std::min(axis(t.width, s.width), axis(t.height, s.height)));
}

}  // namespace Qzpf
