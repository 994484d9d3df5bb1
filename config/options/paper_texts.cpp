/*
 * Turns the raw option names that per-tray settings hold into text for display. A reader first
 * fetches the setting and treats a missing, empty or "*Undefined" value as nothing to show. The
 * name is then looked up as an option of the general feature (size, type or colour), and its
 * bracketed part may be cut. GetTrayContentsText ties the pieces together: it turns an input bin
 * into a tray number, builds the setting names from that number and joins the parts that could be
 * read. The functions keep no state between calls; what they know comes through the IDataMgr.
 */
#include "config/options/paper_texts.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <vector>

#include "config/options/option_services.h"
#include "config/ui/controls/dsp_info.h"
#include "framework/constraints/cst_info.h"
#include "framework/model/data_mgr.h"
#include "framework/util/settings_queries.h"
#include "framework/util/text_convert.h"
#include "platform/base/text.h"

namespace Qzpf {
namespace {

// `option` is cleared first, so a value left from an earlier call can't pass the empty check.
// After a false return it may still hold "*Undefined".
bool ReadOption(IDataMgr* data, const std::string& feature, std::string& option) {
    option.clear();
    return SUCCEEDED(data->GetOption(feature, option)) && !option.empty() && option != "*Undefined";
}

// A non-negative decimal number that fills `text` and fits 32 bits.
bool ParseCount(const std::string& text, LONG& value) {
    // Ten characters are enough for 2147483647 and keep the number far below the range of
    // strtoull, so the conversion can't overflow. The digit check also turns away signs and
    // blanks, which strtoull would accept.
    if (text.empty() || text.size() > 10) return false;
    for (char c : text)
        if (c < '0' || c > '9') return false;
    const unsigned long long parsed = std::strtoull(text.c_str(), nullptr, 10);
    // Ten digits can still exceed 32 bits: 2147483648 is refused here, 2147483647 passes.
    if (parsed > static_cast<unsigned long long>(INT32_MAX)) return false;
    value = static_cast<LONG>(parsed);
    return true;
}

// A display name; "unknown" is the answer for an option a feature does not have.
bool DisplayName(IDataMgr* data, const std::string& feature, const std::string& option,
                 std::u16string& text) {
    return data->GetOptionDisplayName(feature, option, text) && text != u"unknown";
}

// Formats with two arguments may leave `c` and `d` at 0, as printf ignores surplus arguments. Text
// longer than the buffer is cut short, not written past its end.
std::u16string Printed(const char* format, long a, long b, long c = 0, long d = 0) {
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, format, a, b, c, d);
    return qz::ToUtf16(buffer);
}

}  // namespace

// The text is split at the first comma, so a second comma lands in the length and fails its digit
// check. `width` may already be set when the length is refused; callers must use the results only
// after true.
bool ParseCustomSizeText(const std::string& text, LONG& width, LONG& length) {
    static constexpr char kPrefix[] = "*Size:";
    if (text.compare(0, sizeof kPrefix - 1, kPrefix) != 0) return false;
    const std::string rest = text.substr(sizeof kPrefix - 1);
    const size_t comma = rest.find(',');
    return comma != std::string::npos && ParseCount(rest.substr(0, comma), width) &&
           ParseCount(rest.substr(comma + 1), length);
}

// Searching from the end keeps earlier brackets: "A4 (x) B (y)" becomes "A4 (x) B". Text after the
// closing bracket stays, so "Plain (64) g" gives "Plain g".
void CutBracketedPart(std::u16string& text, UINT stringId, IDataMgr* data) {
    std::u16string brackets;
    if (!data->LoadDefaultString(stringId, brackets) || brackets.size() < 2) return;
    const size_t open = text.rfind(brackets[0]);
    const size_t close = text.rfind(brackets[1]);
    if (open == std::u16string::npos || close == std::u16string::npos || close < open) return;
    std::u16string head = text.substr(0, open);
    // Only one blank goes, so "A4  (x)" with two blanks keeps one at its end.
    if (!head.empty() && head.back() == u' ') head.pop_back();
    text = head + text.substr(close + 1);
}

namespace {

// The value of `setting`: a user-given name of a "Custom" option, else the
// display name of that option of `feature`. `custom` tells which it was.
bool SummaryText(IDataMgr* data, const std::string& setting, const char* feature,
                 std::u16string& text, bool& custom) {
    std::string option;
    custom = false;
    if (!ReadOption(data, setting, option)) return false;
    // Any option that begins with "Custom" may have a user's name, kept under the option's own
    // name: "Custom1" is looked up as "Custom1_CustomName". An empty or unreadable name falls
    // through to the display name.
    if (option.compare(0, 6, "Custom") == 0) {
        std::u16string name;
        if (SUCCEEDED(data->GetOptionW(option + "_CustomName", name)) && !name.empty()) {
            text = name;
            custom = true;
            return true;
        }
    }
    return DisplayName(data, feature, option, text);
}

}  // namespace

bool GetPaperTypeSummaryText(IDataMgr* data, const std::string& feature, std::u16string& text) {
    bool custom = false;
    if (!SummaryText(data, feature, "PaperType", text, custom)) return false;
    // A name the user typed is left whole, since brackets in it belong to the name.
    if (!custom) CutBracketedPart(text, kStringTypeBrackets, data);
    return true;
}

bool GetPaperColorSummaryText(const std::string& setting, std::u16string& text, IDataMgr* data) {
    bool custom = false;
    return SummaryText(data, setting, "PaperColor", text, custom);
}

bool GetTrayFeedDirectionText(const std::string& setting, std::u16string& text, IDataMgr* data) {
    std::string direction, feed;
    if (!ReadOption(data, setting, direction) || (direction != "LEF" && direction != "SEF"))
        return false;
    const bool crossed = SUCCEEDED(data->GetOption("pfsst_FeedDirection", feed)) && feed == "QV";
    // The comparison works as an exclusive or: "QV" swaps the two edges. "LEF" gives true != true,
    // hence the short edge, while "SEF" gives false != true, hence the long edge. An unreadable
    // "pfsst_FeedDirection" counts as not crossed.
    const bool longEdge = (direction == "LEF") != crossed;
    return data->LoadDefaultString(longEdge ? kStringFeedLongEdge : kStringFeedShortEdge, text);
}

namespace {

// Serves both public size functions; `menu` chooses between "DisplayNameBase" and the ordinary
// display name. A malformed "*Size:" value ends in false and is not tried as an option name.
bool PaperSizeText(const std::string& setting, std::u16string& text,
                   const std::u16string& severalTrays, IDataMgr* data, bool menu) {
    std::string size;
    if (!ReadOption(data, setting, size)) return false;
    LONG width = 0, length = 0;
    if (size.compare(0, 6, "*Size:") == 0) {
        if (!ParseCustomSizeText(size, width, length)) return false;
        std::vector<std::string> units;
        if (FAILED(data->GetFeatureAttributeValues("Units", "DefaultOption", units)) ||
            units.empty())
            return false;
        // Sizes come in thousandths of a millimetre and an inch is 25400 of them. For 210000,
        // 2100000 / 254000 gives 8; 2100000 / 254 is 8267, whose remainder 267 / 100 gives 2, so
        // "8.2". Digits are dropped, not rounded, as in the millimetre form, where 999 becomes 0.
        if (units.front() == "Inches")
            text =
                Printed("%ld.%ldx%ld.%ld", width * 10L / 254000L, width * 10L / 254L % 1000 / 100,
                        length * 10L / 254000L, length * 10L / 254L % 1000 / 100) +
                u"\"";
        else
            text = Printed("%ldx%ldmm", width / 1000L, length / 1000L);
        return true;
    }
    std::u16string full;
    if (menu) {
        std::vector<std::string> base;
        if (FAILED(data->GetOptionAttributeValues("PaperSize", size, "DisplayNameBase", base)) ||
            base.empty())
            return false;
        full = Utf8ToWide(base.front());
        if (full == u"unknown") return false;
    } else if (!DisplayName(data, "PaperSize", size, full)) {
        return false;
    }
    text = full;
    CutBracketedPart(text, kStringSizeBrackets, data);
    // The bars on both sides make this a match of whole names: "A4" isn't found inside "|A4
    // Extra|". Where the short name is listed, the full one tells the trays apart. An empty list
    // never matches, so the short name stays.
    if (severalTrays.find(u"|" + text + u"|") != std::u16string::npos) text = full;
    return true;
}

}  // namespace

bool GetTrayPaperSizeText(const std::string& setting, std::u16string& text,
                          const std::u16string& severalTrays, IDataMgr* data) {
    return PaperSizeText(setting, text, severalTrays, data, false);
}

bool GetPaperSizeMenuText(const std::string& setting, std::u16string& text, IDataMgr* data,
                          const std::u16string& severalTrays) {
    return PaperSizeText(setting, text, severalTrays, data, true);
}

// The list is emptied before the query, so a failed query looks the same to the caller as no
// option in that state.
void CollectConstrainedOptions(const std::string& feature, LONG state,
                               std::vector<std::string>& options, IDataMgr* data) {
    options.clear();
    CCstOptionsInfo info;
    if (FAILED(data->GetConstrainedOptions(0, 0, feature.c_str(), info))) return;
    for (const CstOptionState& entry : info.GetList())
        if (entry.state == state) options.push_back(entry.option);
}

void AppendTabNumber(const std::string& paperType, std::u16string& text, IDataMgr* data) {
    if (paperType != "Tab1" && paperType != "Tab2" && paperType != "Tab3" && paperType != "Tab4")
        return;
    LONG number = 0;
    if (FAILED(data->GetOptionInt("NumberInSequence", &number))) return;
    std::u16string left, right;
    data->GetFeatureDisplayName("Parentheses_Left", left);
    data->GetFeatureDisplayName("Parentheses_Right", right);
    text += left + qz::ToUtf16(std::to_string(number)) + right;
}

// The tray's position among the shown options is the input for GetTrayNumberForComposition, which
// yields the number used in the setting names. The option states are updated before any position
// is read.
LONG GetTrayNumberOfBin(const std::string& tray, IDataMgr* data) {
    std::unique_ptr<CDspInfo> info = CreateDspInfo(data, "InputBin", nullptr);
    if (!info) return -1;
    info->BindFeature("InputBin");
    info->UpdateOptionStates();
    auto has = [&info](const std::string& name) {
        const int index = info->FindOption(name);
        // The name at the index found is compared again, so an index that belongs to another
        // option doesn't count as a hit.
        return index >= 0 && index < info->GetOptionCount() && info->GetOptionName(index) == name;
    };
    if (!has(tray)) return -1;
    LONG position = info->IndexToShown(info->FindOption(tray));
    if (has("Auto_Type_Color")) --position;
    return GetTrayNumberForComposition(data, position);
}

// `text` is emptied at once and is therefore empty after each false return. A part that can't be
// read is left out together with its separator, so a tray without a known size starts with its
// colour.
bool GetTrayContentsText(const std::string& tray, std::u16string& text, IDataMgr* data) {
    text.clear();
    if (!IsDeviceCommunicationEnabled(data)) return false;
    std::vector<std::string> trays;
    if (FAILED(data->GetOptionNames("InputBin", trays, 0)) ||
        std::find(trays.begin(), trays.end(), tray) == trays.end())
        return false;
    const std::string n = std::to_string(GetTrayNumberOfBin(tray, data));
    std::u16string severalTrays, part;
    ListPaperSizesOnSeveralTrays(severalTrays, data);
    if (GetTrayPaperSizeText("PaperSize_Tray" + n, part, severalTrays, data)) text += part;
    if (GetPaperColorSummaryText("PaperColor_Tray" + n, part, data))
        text += (text.empty() ? u"" : u", ") + part;
    std::string type;
    if (GetPaperTypeSummaryText(data, "PaperType_Tray" + n, part)) {
        // The tab number depends on the option name, such as "Tab2", which the display text in
        // `part` no longer shows; hence the second read of the setting.
        if (SUCCEEDED(data->GetOption("PaperType_Tray" + n, type)))
            AppendTabNumber(type, part, data);
        text += (text.empty() ? u"" : u", ") + part;
    }
    return !text.empty();
}

void ListPaperSizesOnSeveralTrays(std::u16string& text, IDataMgr* data) {
    text.clear();
    std::vector<std::string> trays;
    if (FAILED(data->GetOptionNames("InputBin", trays, 0))) return;
    std::vector<std::string> hidden;
    CollectConstrainedOptions("InputBin", kCstHide, hidden, data);
    // Sorted by name, as the list is written.
    std::map<std::u16string, int> counts;
    // Positions count from 1. The automatic entries and hidden trays don't use one up, while
    // "Bypass" does although its paper isn't counted.
    LONG position = 1;
    for (const std::string& tray : trays) {
        if (tray == "Auto" || tray == "Auto_Type_Color" ||
            std::find(hidden.begin(), hidden.end(), tray) != hidden.end())
            continue;
        if (tray == "Bypass") {
            ++position;
            continue;
        }
        // The position moves on before the size is read, so a tray with an unknown or custom size
        // still keeps its place and later trays get the right number.
        const LONG number = GetTrayNumberForComposition(data, position++);
        std::string size;
        std::u16string name;
        if (!ReadOption(data, "PaperSize_Tray" + std::to_string(number), size) ||
            size.compare(0, 6, "*Size:") == 0 || !DisplayName(data, "PaperSize", size, name))
            continue;
        CutBracketedPart(name, kStringTypeBrackets, data);
        ++counts[name];
    }
    // Sizes of "A4", "A4" and "A3" leave counts of 2 and 1 and give "|A4|". Two repeated names
    // stand as "|A4||A5|", so each has its own pair of bars.
    for (const auto& [name, count] : counts)
        if (count > 1) text += u"|" + name + u"|";
}

}  // namespace Qzpf
