#include "config/options/paper_texts.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <vector>

#include "framework/model/data_mgr.h"
#include "framework/util/settings_queries.h"
#include "platform/base/text.h"

namespace Qzpf {
namespace {

bool ReadOption(IDataMgr* data, const std::string& feature, std::string& option) {
    option.clear();
    return SUCCEEDED(data->GetOption(feature, option)) && !option.empty() && option != "*Undefined";
}

// A non-negative decimal number that fills `text` and fits 32 bits.
bool ParseCount(const std::string& text, LONG& value) {
    if (text.empty() || text.size() > 10) return false;
    for (char c : text)
        if (c < '0' || c > '9') return false;
    const unsigned long long parsed = std::strtoull(text.c_str(), nullptr, 10);
    if (parsed > static_cast<unsigned long long>(INT32_MAX)) return false;
    value = static_cast<LONG>(parsed);
    return true;
}

// A display name; "unknown" is the answer for an option a feature does not have.
bool DisplayName(IDataMgr* data, const std::string& feature, const std::string& option,
                 std::u16string& text) {
    return data->GetOptionDisplayName(feature, option, text) && text != u"unknown";
}

std::u16string Printed(const char* format, long a, long b, long c = 0, long d = 0) {
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, format, a, b, c, d);
    return qz::ToUtf16(buffer);
}

}  // namespace

bool ParseCustomSizeText(const std::string& text, LONG& width, LONG& length) {
    static constexpr char kPrefix[] = "*Size:";
    if (text.compare(0, sizeof kPrefix - 1, kPrefix) != 0) return false;
    const std::string rest = text.substr(sizeof kPrefix - 1);
    const size_t comma = rest.find(',');
    return comma != std::string::npos && ParseCount(rest.substr(0, comma), width) &&
           ParseCount(rest.substr(comma + 1), length);
}

void CutBracketedPart(std::u16string& text, UINT stringId, IDataMgr* data) {
    std::u16string brackets;
    if (!data->LoadDefaultString(stringId, brackets) || brackets.size() < 2) return;
    const size_t open = text.rfind(brackets[0]);
    if (open == std::u16string::npos) return;
    const size_t close = text.find(brackets[1], open + 1);
    if (close == std::u16string::npos) return;
    size_t from = open;
    if (from > 0 && text[from - 1] == u' ') --from;
    text.erase(from, close + 1 - from);
}

bool GetPaperTypeSummaryText(IDataMgr* data, const std::string& feature, std::u16string& text) {
    std::string option;
    // A tray's setting names an option of "PaperType".
    if (!ReadOption(data, feature, option) || (!DisplayName(data, feature, option, text) &&
                                               !DisplayName(data, "PaperType", option, text)))
        return false;
    CutBracketedPart(text, kStringTypeBrackets, data);
    return true;
}

bool GetPaperColorSummaryText(const std::string& setting, std::u16string& text, IDataMgr* data) {
    std::string option;
    if (!ReadOption(data, setting, option)) return false;
    return DisplayName(data, "PaperColor", option, text) ||
           DisplayName(data, setting, option, text);
}

bool GetTrayFeedDirectionText(const std::string& setting, std::u16string& text, IDataMgr* data) {
    std::string direction, feed;
    if (!ReadOption(data, setting, direction) || (direction != "LEF" && direction != "SEF"))
        return false;
    const bool swapped = SUCCEEDED(data->GetOption("pfsst_FeedDirection", feed)) && feed == "FB";
    const bool longEdge = (direction == "LEF") != swapped;
    return data->LoadDefaultString(longEdge ? kStringFeedLongEdge : kStringFeedShortEdge, text);
}

bool GetTrayPaperSizeText(const std::string& setting, std::u16string& text,
                          const std::u16string& severalTrays, IDataMgr* data) {
    std::string size;
    if (!ReadOption(data, setting, size)) return false;
    LONG width = 0, length = 0;
    if (ParseCustomSizeText(size, width, length)) {
        std::vector<std::string> units;
        if (SUCCEEDED(data->GetFeatureAttributeValues("Units", "DefaultOption", units)) &&
            !units.empty() && units.front() == "Inches")
            text =
                Printed("%ld.%ldx%ld.%ld", width * 10L / 254000L, width * 10L / 254L % 1000 / 100,
                        length * 10L / 254000L, length * 10L / 254L % 1000 / 100) +
                u"\"";
        else
            text = Printed("%ldx%ldmm", width / 1000L, length / 1000L);
        return true;
    }
    std::u16string full;
    if (!DisplayName(data, "PaperSize", size, full)) return false;
    text = full;
    CutBracketedPart(text, kStringSizeBrackets, data);
    if (severalTrays.find(u"|" + text + u"|") != std::u16string::npos) text = full;
    return true;
}

void ListPaperSizesOnSeveralTrays(std::u16string& text, IDataMgr* data) {
    text.clear();
    std::vector<std::string> trays;
    if (FAILED(data->GetOptionNames("InputBin", trays, 0))) return;
    std::map<std::u16string, int> counts;
    std::vector<std::u16string> order;
    LONG position = 1;
    for (const std::string& tray : trays) {
        if (tray == "Auto" || tray == "Auto_Type_Color") continue;
        if (tray == "Bypass") {
            ++position;
            continue;
        }
        const LONG number = GetTrayNumberForComposition(data, position++);
        std::string size;
        std::u16string name;
        if (!ReadOption(data, "PaperSize_Tray" + std::to_string(number), size) ||
            !DisplayName(data, "PaperSize", size, name))
            continue;
        CutBracketedPart(name, kStringSizeBrackets, data);
        if (counts[name]++ == 0) order.push_back(name);
    }
    for (const std::u16string& name : order)
        if (counts[name] > 1) text += u"|" + name + u"|";
}

}  // namespace Qzpf
