/*
 * Turns the text of a PPD into a COM helper that answers attribute queries and reads the chosen
 * options, their PostScript code and the paper out of a DEVMODE. Creation parses the text with
 * libcups, flattens its option groups into a feature table, checks that table and hands it with
 * the parsed PPD to the helper, whose maps point into the PPD. Query results go through one cache,
 * which owns the memory callers receive. The free functions at the end accept the interface
 * pointer and work only if the object behind it is this file's own class.
 */
#include "platform/pscript/ps_helper.h"

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <set>

#include "platform/base/text.h"
#include "platform/com/core_helper_base.h"
#include "platform/kernel/machine.h"
#include "platform/kernel/persist.h"
#include "platform/pscript/cups_library.h"

// libcups marks its PPD functions deprecated in favour of the IPP destination
// calls; the PPD file itself is what this stand-in reads.
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"

namespace qz::pscript {
namespace {

// Serves both as the group name to look for in the PPD and as the "OpenGroupType" answer, which is
// sent with sizeof and so counts the NUL: 19 bytes.
constexpr char kInstallableOptions[] = "InstallableOptions";
// The position here is the number put in front of the custom page code ("LongEdge" 0, "ShortEdge"
// 1, and so on), so reordering the list changes what the device receives.
constexpr std::array<const char*, 4> kFeedDirections{"LongEdge", "ShortEdge", "LongEdgeFlip",
                                                     "ShortEdgeFlip"};
// Same order as PsCustomSizeParam describes. The index is shared with the range arrays, with
// custom_min and custom_max for the first two, and with the triples in CustomSizeParams; the first
// four are lengths and the last is not.
constexpr std::array<const char*, kCustomSizeParamCount> kParamNames{
    "Width", "Height", "WidthOffset", "HeightOffset", "Orientation"};

// Needs Cups() to be loaded. CreatePostScriptCoreHelper checks that before it makes the first
// PpdPtr, and unique_ptr does not call the deleter for a null pointer.
struct PpdCloser {
    void operator()(ppd_file_t* ppd) const { Cups()->ppdClose(ppd); }
};
using PpdPtr = std::unique_ptr<ppd_file_t, PpdCloser>;

// Points to micrometres, bounded so that any value a PPD holds fits a LONG.
LONG ToMicrometres(double points) {
    // An infinity or NaN must be caught here: clamp would let a NaN through, and lround has no
    // defined result for it.
    if (!std::isfinite(points)) return 0;
    // A million points is about 352.8 million micrometres, well inside a 32-bit LONG.
    points = std::clamp(points, -1e6, 1e6);
    // An inch is 72 points or 25400 micrometres, so 595 points give 209902.78, rounded to 209903.
    return static_cast<LONG>(std::lround(points * 25400.0 / 72.0));
}

// A decimal integer of at most nine digits.
std::optional<long> ParseCount(std::string_view s) {
    // Nine digits reach at most 999999999, which fits even a 32-bit long, so the loop needs no
    // overflow check. Signs are not digits, so a negative number is refused.
    if (s.empty() || s.size() > 9) return std::nullopt;
    long n = 0;
    for (char c : s) {
        if (c < '0' || c > '9') return std::nullopt;
        n = n * 10 + (c - '0');
    }
    return n;
}

// Both ends are allowed values. The default of 0 to 0 admits nothing but 0, which is what an
// offset without a readable range in the PPD ends up with.
struct Range {
    double min = 0;
    double max = 0;
};

// The "%CustomPageSize" value rule over the PPD's ranges (points).
core::TextValueRule CustomSizeRule(std::array<Range, 4> ranges) {
    // The ranges are captured by value because the rule is stored in the feature and outlives the
    // table-building code. It returns the text in canonical form, or nullopt to refuse it.
    return [ranges](std::string_view text) -> std::optional<std::string> {
        std::vector<std::string_view> words;
        while (!text.empty()) {
            size_t end = text.find(' ');
            // A space at the very front gives end 0 and adds no word, so leading, doubled and
            // trailing spaces are all tolerated.
            if (end != 0) words.push_back(text.substr(0, end));
            if (end == std::string_view::npos) break;
            text.remove_prefix(end + 1);
        }
        if (words.size() != 5) return std::nullopt;
        std::string canonical;
        for (size_t i = 0; i < 4; ++i) {
            std::optional<long> n = ParseCount(words[i]);
            // The ends may be fractions while the number is whole: with a maximum of 595.3, 595
            // passes and 596 does not.
            if (!n || *n < ranges[i].min || *n > ranges[i].max) return std::nullopt;
            // Writing the parsed number back drops leading zeros, and one space follows each
            // number: "0595  842 0 0 ShortEdge" becomes "595 842 0 0 ShortEdge". CustomSizeNumbers
            // depends on that single-space form.
            canonical += std::to_string(*n) + ' ';
        }
        if (std::find(kFeedDirections.begin(), kFeedDirections.end(), words[4]) ==
            kFeedDirections.end())
            return std::nullopt;
        return canonical + std::string(words[4]);
    };
}

// The ends are rounded inwards so that the result is a whole number CustomSizeRule accepts: 595
// against 72.5 to 500.7 gives 500, not 501.
long ClampToRange(long wanted, const Range& r) {
    return static_cast<long>(std::clamp<double>(wanted, std::ceil(r.min), std::floor(r.max)));
}

// The base class holds the features and reads options from a DEVMODE; this class adds what only
// the PPD knows. Features starting with '%' have no entry in ppdOptions_, and the methods use that
// to tell them from PPD keywords.
class PostScriptHelper final : public core::CoreHelperObject<IPrintCoreHelperPS> {
  public:
    PostScriptHelper(PpdPtr ppd, std::vector<core::CoreFeature> features,
                     std::map<std::string, const ppd_option_t*> ppdOptions,
                     std::set<std::string> installable)
        : CoreHelperObject(IID_IPrintCoreHelperPS, core::kPostScriptCorePart, std::move(features)),
          ppd_(std::move(ppd)),
          ppdOptions_(std::move(ppdOptions)),
          installable_(std::move(installable)) {
        std::vector<std::u16string> fonts;
        for (int i = 0; i < ppd_->num_fonts; ++i)
            if (ppd_->fonts[i] != nullptr) fonts.push_back(ToUtf16(ppd_->fonts[i]));
        SetKnownDeviceFonts(std::move(fonts));
        // A PPD may repeat a keyword, once for each option for instance. Each name is listed once,
        // at the place where it first occurs.
        std::set<std::string> seen;
        for (int i = 0; i < ppd_->num_attrs; ++i)
            if (seen.insert(ppd_->attrs[i]->name).second)
                baseNames_.push_back(ppd_->attrs[i]->name);
        // Pointers are taken only once baseNames_ is complete: growing the vector moves its
        // strings, and the text of short ones would move with them.
        for (const std::string& n : baseNames_) baseNamePointers_.push_back(n.c_str());
    }

    // Hands out the helper's own array, which is filled in the constructor and not changed
    // afterwards, so the caller neither frees nor copies it.
    HRESULT GetBaseAttributeNames(const PCSTR** names, DWORD* count) override {
        // An injected result is returned before the arguments are looked at, here and in the other
        // attribute methods.
        if (auto hr = Injected("GetBaseAttributeNames")) return *hr;
        if (names == nullptr || count == nullptr) return E_INVALIDARG;
        *names = baseNamePointers_.data();
        *count = static_cast<DWORD>(baseNamePointers_.size());
        return S_OK;
    }

    HRESULT GetGlobalAttribute(PCSTR attribute, DWORD* type, const BYTE** data,
                               DWORD* size) override {
        if (auto hr = Injected("GetGlobalAttribute")) return *hr;
        if (attribute == nullptr || type == nullptr || data == nullptr || size == nullptr)
            return E_INVALIDARG;
        std::string_view name(attribute);
        // These two are answered as converted numbers, so they have to be picked out before the
        // general lookup, which would return their raw text.
        if (name == "HWMargins") return HwMargins(type, data, size);
        if (name == "ParamCustomPageSize") return CustomSizeParams(type, data, size);
        ppd_attr_t* attr = Cups()->ppdFindAttr(ppd_.get(), attribute, nullptr);
        if (attr == nullptr || attr->value == nullptr) return E_FAIL;
        std::string text(attr->value);
        // Feature and option stay empty in the key, which keeps global answers apart from those of
        // features and options, whose feature part is a name.
        return Answer({"", "", name}, kADT_ASCII, {text.c_str(), text.size() + 1}, type, data,
                      size);
    }

    HRESULT GetFeatureAttribute(PCSTR feature, PCSTR attribute, DWORD* type, const BYTE** data,
                                DWORD* size) override {
        if (auto hr = Injected("GetFeatureAttribute")) return *hr;
        if (feature == nullptr || attribute == nullptr || type == nullptr || data == nullptr ||
            size == nullptr)
            return E_INVALIDARG;
        // An unknown feature is an argument error, whereas a known feature without the attribute
        // falls through to E_FAIL at the end.
        if (!FindFeature(feature)) return E_INVALIDARG;
        std::string_view name(attribute);
        if (name == "DisplayName") {
            auto it = ppdOptions_.find(feature);
            std::string_view text = it == ppdOptions_.end() ? feature : it->second->text;
            // An empty translation counts as none, so the caller gets a name to show in either
            // case.
            return Unicode({feature, "", name}, text.empty() ? feature : text, type, data, size);
        }
        if (name == "OpenGroupType" && installable_.count(feature) != 0)
            return Answer({feature, "", name}, kADT_ASCII,
                          {kInstallableOptions, sizeof kInstallableOptions}, type, data, size);
        return E_FAIL;
    }

    HRESULT GetOptionAttribute(PCSTR feature, PCSTR option, PCSTR attribute, DWORD* type,
                               const BYTE** data, DWORD* size) override {
        if (auto hr = Injected("GetOptionAttribute")) return *hr;
        if (feature == nullptr || option == nullptr || attribute == nullptr || type == nullptr ||
            data == nullptr || size == nullptr)
            return E_INVALIDARG;
        std::optional<size_t> index = FindFeature(feature);
        if (!index) return E_INVALIDARG;
        const std::vector<std::string>& options = Features()[*index].options;
        if (std::find(options.begin(), options.end(), option) == options.end()) return E_INVALIDARG;
        std::string_view name(attribute);
        std::string_view featureName(feature), optionName(option);
        // The option name alone is not enough, as only under PageSize does it stand for libcups'
        // "Custom" choice.
        bool custom = featureName == "PageSize" && optionName == kCustomPageSizeOption;
        if (name == "DisplayName") {
            auto it = ppdOptions_.find(feature);
            std::string_view text = option;
            if (it != ppdOptions_.end()) {
                // AddGroup replaced libcups' "Custom" with our own option name, so the name is
                // mapped back for the lookup. The const_cast is there because ppdFindChoice takes
                // a non-const option.
                ppd_choice_t* choice = Cups()->ppdFindChoice(const_cast<ppd_option_t*>(it->second),
                                                             custom ? "Custom" : option);
                if (choice != nullptr && choice->text[0] != 0) text = choice->text;
            }
            return Unicode({feature, option, name}, text, type, data, size);
        }
        // The attributes below describe paper, so options of other features have nothing but a
        // display name.
        if (featureName != "PageSize") return E_FAIL;
        if (name == "HWMargins") return HwMargins(type, data, size);
        if (name == "ParamCustomPageSize" && custom) return CustomSizeParams(type, data, size);
        // A custom size has no fixed dimensions to report; its size lives in the "%CustomPageSize"
        // text.
        if (custom) return E_FAIL;
        ppd_size_t* paper = Cups()->ppdPageSize(ppd_.get(), option);
        // Written as a negated comparison so that a NaN is refused along with zero and negative
        // sizes.
        if (paper == nullptr || !(paper->width > 0) || !(paper->length > 0)) return E_FAIL;
        if (name == "PaperDimension") {
            std::array<LONG, 2> v{ToMicrometres(paper->width), ToMicrometres(paper->length)};
            return Answer({feature, option, name}, kADT_SIZE, AsBytes(v), type, data, size);
        }
        // libcups leaves zeros where the PPD has no *ImageableArea line for the size.
        if (name == "ImageableArea" && paper->right > paper->left && paper->top > paper->bottom) {
            // The PPD box has its origin at the lower left; turned over so that y
            // counts from the top edge: left, bottom, right, top.
            std::array<LONG, 4> v{
                ToMicrometres(paper->left), ToMicrometres(paper->length - paper->bottom),
                ToMicrometres(paper->right), ToMicrometres(paper->length - paper->top)};
            // On a page 842 points long, a box from 18 to 824 gives bottom 842 - 18 = 824 points
            // (290689 micrometres) and top 842 - 824 = 18 points (6350), so bottom is the larger
            // number.
            return Answer({feature, option, name}, kADT_RECT, AsBytes(v), type, data, size);
        }
        return E_FAIL;
    }

    // The chosen options with PPD code, in *OrderDependency order.
    std::vector<PsOptionCode> ChosenCode(const DEVMODEW* devmode, DWORD size) {
        std::vector<PsOptionCode> out;
        for (const core::CoreFeature& f : Features()) {
            auto it = ppdOptions_.find(f.name);
            // PageRegion is PageSize's variant for manually fed paper: the page's
            // size is set by PageSize alone.
            if (it == ppdOptions_.end() || f.name == "PageRegion") continue;
            PCSTR chosen = nullptr;
            // One option that cannot be read empties the whole result, so the caller does not get
            // a partial setup for the device.
            if (DoGetOption(devmode, size, f.name.c_str(), &chosen) != S_OK || chosen == nullptr)
                return {};
            // A custom size keeps the order of PageSize itself. A choice without code still gets
            // an entry, with the code left empty.
            PsOptionCode c{f.name, chosen, it->second->order, {}};
            if (f.name == "PageSize" && c.option == kCustomPageSizeOption) {
                c.code = CustomSizeCode(devmode, size);
            } else {
                ppd_choice_t* choice =
                    Cups()->ppdFindChoice(const_cast<ppd_option_t*>(it->second), chosen);
                if (choice != nullptr && choice->code != nullptr) c.code = choice->code;
            }
            out.push_back(std::move(c));
        }
        // The sort has to be stable: options with equal order, such as all those without an
        // *OrderDependency, stay in the order of Features().
        std::stable_sort(out.begin(), out.end(), [](const PsOptionCode& a, const PsOptionCode& b) {
            return a.order < b.order;
        });
        return out;
    }

    // The name is filled in before the size is known, so `paper` may be partly written when this
    // returns false.
    bool Paper(const DEVMODEW* devmode, DWORD size, PsPaper* paper) {
        PCSTR chosen = nullptr;
        if (DoGetOption(devmode, size, "PageSize", &chosen) != S_OK || chosen == nullptr)
            return false;
        paper->name = chosen;
        // ppdPageSize is not asked about a custom size, because the numbers come from the DEVMODE.
        // Only width and height are used; offsets and feed direction do not change the paper.
        if (paper->name == kCustomPageSizeOption) {
            std::optional<std::array<long, 5>> numbers = CustomSizeNumbers(devmode, size);
            if (!numbers) return false;
            paper->width = static_cast<double>((*numbers)[0]);
            paper->height = static_cast<double>((*numbers)[1]);
            return paper->width > 0 && paper->height > 0;
        }
        ppd_size_t* found = Cups()->ppdPageSize(ppd_.get(), chosen);
        if (found == nullptr || !(found->width > 0) || !(found->length > 0)) return false;
        paper->width = found->width;
        paper->height = found->length;
        return true;
    }

  private:
    // Private, so that code holding a pointer to this class cannot delete it past the reference
    // count.
    ~PostScriptHelper() override = default;

    // "%CustomPageSize" of the DEVMODE as width, height, offsets (points) and
    // the feed direction's number (0 to 3).
    std::optional<std::array<long, 5>> CustomSizeNumbers(const DEVMODEW* devmode, DWORD size) {
        // Splits at every single space, so an empty word from a doubled space makes ParseCount
        // fail. "595 842 0 0 ShortEdge" becomes 595, 842, 0, 0, 1.
        PCSTR text = nullptr;
        if (DoGetOption(devmode, size, kCustomPageSizeFeature, &text) != S_OK || text == nullptr)
            return std::nullopt;
        std::array<long, 5> numbers{};
        std::string_view rest(text);
        for (size_t i = 0; i < 5; ++i) {
            size_t end = std::min(rest.find(' '), rest.size());
            std::string_view word = rest.substr(0, end);
            if (i < 4) {
                std::optional<long> n = ParseCount(word);
                if (!n) return std::nullopt;
                numbers[i] = *n;
            } else {
                auto feed = std::find(kFeedDirections.begin(), kFeedDirections.end(), word);
                if (feed == kFeedDirections.end()) return std::nullopt;
                numbers[i] = feed - kFeedDirections.begin();
            }
            // The last word has no space after it, and skipping end + 1 characters would then run
            // past the end of the view.
            rest.remove_prefix(std::min(end + 1, rest.size()));
        }
        return numbers;
    }

    // The five numbers become operands in front of the PPD's code, as in "595 842 0 0 1 " followed
    // by the code. Without readable numbers or a *CustomPageSize True entry the result is empty.
    std::string CustomSizeCode(const DEVMODEW* devmode, DWORD size) {
        std::optional<std::array<long, 5>> numbers = CustomSizeNumbers(devmode, size);
        ppd_attr_t* attr = Cups()->ppdFindAttr(ppd_.get(), "CustomPageSize", "True");
        if (!numbers || attr == nullptr || attr->value == nullptr) return {};
        std::string code;
        for (long n : *numbers) code += std::to_string(n) + ' ';
        return code + attr->value;
    }

    using Key = std::array<std::string, 3>;

    template <size_t N>
    static std::string_view AsBytes(const std::array<LONG, N>& values) {
        // A view of the caller's array in the machine's byte order; it is valid only while that
        // array lives, which is enough because Answer copies the bytes.
        return {reinterpret_cast<const char*>(values.data()), sizeof(LONG) * N};
    }

    // Answers are made once per key and kept, so a pointer handed out stays valid.
    HRESULT Answer(const std::array<std::string_view, 3>& key, DWORD kind, std::string_view bytes,
                   DWORD* type, const BYTE** data, DWORD* size) {
        // The key is feature, option and attribute. For a key already present the new bytes are
        // ignored, so an answer must depend on nothing but its key and the PPD, not on a DEVMODE.
        // Map nodes do not move when others are added, which keeps earlier pointers good.
        Key k{std::string(key[0]), std::string(key[1]), std::string(key[2])};
        auto it = answers_.find(k);
        if (it == answers_.end())
            it =
                answers_.emplace(std::move(k), std::vector<BYTE>(bytes.begin(), bytes.end())).first;
        *type = kind;
        *data = it->second.data();
        *size = static_cast<DWORD>(it->second.size());
        return S_OK;
    }

    HRESULT Unicode(const std::array<std::string_view, 3>& key, std::string_view utf8, DWORD* type,
                    const BYTE** data, DWORD* size) {
        std::u16string text = ToUtf16(utf8);
        // Two bytes per UTF-16 unit, with the terminator included: "A4" takes 6 bytes.
        std::string bytes(reinterpret_cast<const char*>(text.c_str()), (text.size() + 1) * 2);
        return Answer(key, kADT_UNICODE, bytes, type, data, size);
    }

    HRESULT HwMargins(DWORD* type, const BYTE** data, DWORD* size) {
        // custom_margins can be read even if the PPD says nothing about margins, so the keyword's
        // presence decides whether there is an answer.
        if (Cups()->ppdFindAttr(ppd_.get(), "HWMargins", nullptr) == nullptr) return E_FAIL;
        std::array<LONG, 4> v{};
        for (size_t i = 0; i < 4; ++i) v[i] = ToMicrometres(ppd_->custom_margins[i]);
        return Answer({"", "", "HWMargins"}, kADT_RECT, AsBytes(v), type, data, size);
    }

    HRESULT CustomSizeParams(DWORD* type, const BYTE** data, DWORD* size) {
        if (!ppd_->variable_sizes) return E_FAIL;
        // Filled as five triples of order, minimum and maximum, the layout of PsCustomSizeParam:
        // 15 LONGs or 60 bytes.
        std::array<LONG, 3 * kCustomSizeParamCount> v{};
        for (size_t i = 0; i < kCustomSizeParamCount; ++i) {
            int order = 0;
            double min = 0, max = 0;
            ppd_attr_t* attr =
                Cups()->ppdFindAttr(ppd_.get(), "ParamCustomPageSize", kParamNames[i]);
            if (attr != nullptr && attr->value != nullptr) {
                char unit[16] = "";
                // The width of 15 leaves room for the NUL in `unit`. A line that yields fewer than
                // four fields may have set some of them already, so all are put back to zero.
                if (std::sscanf(attr->value, "%d %15s %lf %lf", &order, unit, &min, &max) != 4) {
                    order = 0;
                    min = max = 0;
                }
            }
            if (i < 2) {  // libcups has already checked width and height
                min = ppd_->custom_min[i];
                max = ppd_->custom_max[i];
            }
            // Orientation is a plain number from 0 to 3 and must not be scaled like the lengths. A
            // width line with order 1 and a range of 72 to 595 points gives 1, 25400, 209903.
            bool length = i < 4;
            v[3 * i] = order;
            v[3 * i + 1] =
                length ? ToMicrometres(min) : static_cast<LONG>(std::clamp(min, 0.0, 3.0));
            v[3 * i + 2] =
                length ? ToMicrometres(max) : static_cast<LONG>(std::clamp(max, 0.0, 3.0));
        }
        return Answer({"", "", "ParamCustomPageSize"}, kADT_CUSTOMSIZEPARAMS, AsBytes(v), type,
                      data, size);
    }

    // Owns every record that ppdOptions_ points to, so it has to stay open for the helper's whole
    // life.
    PpdPtr ppd_;
    std::map<std::string, const ppd_option_t*> ppdOptions_;
    // Keywords of the features found in the InstallableOptions group or one of its subgroups.
    std::set<std::string> installable_;
    std::vector<std::string> baseNames_;
    // Points into the strings of baseNames_, which must not change once this is filled.
    std::vector<PCSTR> baseNamePointers_;
    std::map<Key, std::vector<BYTE>> answers_;
};

// What AddGroup collects before the helper exists. The option pointers lead into the open PPD, so
// the table is of no use once that is closed.
struct Table {
    std::vector<core::CoreFeature> features;
    std::map<std::string, const ppd_option_t*> options;
    std::set<std::string> installable;
};

// Adds a group's own options first, then those of its subgroups, which inherit `installable` from
// the outer group.
void AddGroup(const ppd_group_t& group, bool installable, bool customSizes, Table& table) {
    for (int i = 0; i < group.num_options; ++i) {
        const ppd_option_t& option = group.options[i];
        std::string keyword = option.keyword;
        // The first usable option with a keyword wins; a repeat would give two features the same
        // name.
        if (keyword.empty() || table.options.count(keyword) != 0) continue;
        core::CoreFeature f;
        f.name = keyword;
        for (int c = 0; c < option.num_choices; ++c) {
            std::string choice = option.choices[c].choice;
            if (choice == "Custom" || choice.empty()) continue;
            // The index is that of the filtered list, not of the PPD's: with the choices Custom,
            // A4 and Letter and the default Letter, it is 1.
            if (choice == option.defchoice) f.defaultOption = f.options.size();
            f.options.push_back(choice);
        }
        // Tied to the same condition as the "%CustomPageSize" feature in FeatureTable, so whenever
        // this option can be chosen there is a text to read its size from.
        if (keyword == "PageSize" && customSizes) f.options.push_back(kCustomPageSizeOption);
        if (f.options.empty()) continue;  // nothing to choose: not a feature of the core
        table.options[keyword] = &option;
        if (installable) table.installable.insert(keyword);
        table.features.push_back(std::move(f));
    }
    for (int i = 0; i < group.num_subgroups; ++i)
        AddGroup(group.subgroups[i], installable, customSizes, table);
}

// PPD features come first and the '%' ones after them; FeatureTable's order is also the order
// ChosenCode keeps among equals.
Table FeatureTable(ppd_file_t* ppd) {
    Table table;
    for (int g = 0; g < ppd->num_groups; ++g) {
        const ppd_group_t& group = ppd->groups[g];
        AddGroup(group, std::string_view(group.name) == kInstallableOptions,
                 ppd->variable_sizes != 0, table);
    }
    // The 0 makes the first listed option the default in this and the other '%' features. They
    // have no entry in table.options, so ChosenCode sends no code for them.
    table.features.push_back({kMetafileSpooling, {"True", "False"}, 0, nullptr, {}});
    table.features.push_back(
        {kPagePerSheet, {"1", "2", "4", "6", "9", "16", "Booklet"}, 0, nullptr, {}});
    table.features.push_back({kPagePerSheetOrder,
                              {"RightThenDown", "DownThenRight", "LeftThenDown", "DownThenLeft"},
                              0,
                              nullptr,
                              {}});
    table.features.push_back({kPageOrder, {"FrontToBack", kBackToFront}, 0, nullptr, {}});
    if (ppd->variable_sizes) {
        std::array<Range, 4> ranges{};
        // Width and height limits come from libcups' parsed values; the two offsets have none
        // there and are read from their own PPD lines.
        for (size_t i = 0; i < 2; ++i) ranges[i] = {ppd->custom_min[i], ppd->custom_max[i]};
        for (size_t i = 2; i < 4; ++i) {
            ppd_attr_t* attr = Cups()->ppdFindAttr(ppd, "ParamCustomPageSize", kParamNames[i]);
            char unit[16] = "";
            int order = 0;
            double min = 0, max = 0;
            // A missing or malformed line leaves the range at 0 to 0, so the only offset accepted
            // is 0.
            if (attr != nullptr && attr->value != nullptr &&
                std::sscanf(attr->value, "%d %15s %lf %lf", &order, unit, &min, &max) == 4)
                ranges[i] = {min, max};
        }
        core::CoreFeature f{kCustomPageSizeFeature, {}, 0, CustomSizeRule(ranges), {}};
        for (const char* feed : kFeedDirections) f.options.push_back(feed);
        // A4 portrait where the ranges allow it, else the nearest size they do.
        f.defaultText = std::to_string(ClampToRange(595, ranges[0])) + ' ' +
                        std::to_string(ClampToRange(842, ranges[1])) + ' ' +
                        std::to_string(ClampToRange(0, ranges[2])) + ' ' +
                        std::to_string(ClampToRange(0, ranges[3])) + " ShortEdge";
        table.features.push_back(std::move(f));
    }
    return table;
}

// Gives null for a null pointer and for another implementation of the interface, so callers need a
// single check.
PostScriptHelper* Ours(IPrintCoreHelperPS* helper) {
    return dynamic_cast<PostScriptHelper*>(helper);
}

}  // namespace

HRESULT CreatePostScriptCoreHelper(std::string_view ppdText, IPrintCoreHelperPS** helper,
                                   std::string* error) {
    if (helper == nullptr) return E_POINTER;
    *helper = nullptr;
    // Every refusal after the null check goes through here, with *helper already cleared.
    auto fail = [&](std::string why) {
        if (error != nullptr) *error = std::move(why);
        return E_INVALIDARG;
    };
    if (ppdText.empty() || ppdText.size() > kMaxPpdBytes)
        return fail("the PPD is empty or larger than 16 MiB");
    // Must come before any other use of libcups, as each later call goes through this pointer.
    if (Cups() == nullptr) return fail("libcups cannot be loaded");
    // libcups reads from a file descriptor: the text goes into an anonymous memory file.
    int fd = memfd_create("ppd", MFD_CLOEXEC);
    if (fd < 0) return fail("the PPD cannot be opened");
    size_t done = 0;
    while (done < ppdText.size()) {
        // write may take only part of the data, so the loop goes on from where it stopped. An
        // error ends it early, and the count check below then refuses the PPD.
        ssize_t n = write(fd, ppdText.data() + done, ppdText.size() - done);
        if (n <= 0) break;
        done += static_cast<size_t>(n);
    }
    cups_file_t* file = nullptr;
    // Writing left the file position at the end; without going back, libcups would read an empty
    // file.
    if (done == ppdText.size() && lseek(fd, 0, SEEK_SET) == 0)
        file = Cups()->cupsFileOpenFd(fd, "r");
    if (file == nullptr) {
        // The descriptor still belongs to this function here, because no cups file has taken it
        // over.
        close(fd);
        return fail("the PPD cannot be opened");
    }
    PpdPtr ppd(Cups()->ppdOpen2(file));
    Cups()->cupsFileClose(file);  // closes the descriptor too
    if (!ppd) {
        int line = 0;
        // Asked right after the failed open, since libcups keeps only the latest status and line.
        ppd_status_t status = Cups()->ppdLastError(&line);
        return fail("line " + std::to_string(line) + ": " + Cups()->ppdErrorString(status));
    }
    Cups()->ppdMarkDefaults(ppd.get());
    Table table = FeatureTable(ppd.get());
    // Checked before the helper is made; on failure the PpdPtr closes the PPD on the way out.
    if (std::string why = core::CoreHelperState::CheckFeatureTable(table.features); !why.empty())
        return fail(why);
    *helper = new PostScriptHelper(std::move(ppd), std::move(table.features),
                                   std::move(table.options), std::move(table.installable));
    return S_OK;
}

HRESULT CreatePostScriptCoreHelperFromFile(std::u16string_view ppdPath, IPrintCoreHelperPS** helper,
                                           std::string* error) {
    if (helper == nullptr) return E_POINTER;
    *helper = nullptr;
    std::optional<std::string> text = ReadWholeFile(NativePath(ppdPath), kMaxPpdBytes);
    if (!text) {
        if (error != nullptr) *error = "the PPD file cannot be read or is larger than 16 MiB";
        return HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND);
    }
    // The text can go away on return, as the parsed PPD is a separate copy of its contents.
    return CreatePostScriptCoreHelper(*text, helper, error);
}

std::vector<PsOptionCode> ChosenOptionCode(IPrintCoreHelperPS* helper, const DEVMODEW* devmode,
                                           DWORD size) {
    PostScriptHelper* ours = Ours(helper);
    return ours == nullptr ? std::vector<PsOptionCode>{} : ours->ChosenCode(devmode, size);
}

// A null `paper` also gives false, and the helper is then not asked.
bool ChosenPaper(IPrintCoreHelperPS* helper, const DEVMODEW* devmode, DWORD size, PsPaper* paper) {
    PostScriptHelper* ours = Ours(helper);
    return ours != nullptr && paper != nullptr && ours->Paper(devmode, size, paper);
}

// The member called here is inherited from the base class; this function only adds the check for
// our own helper.
std::vector<BYTE> BuildDefaultDevMode(IPrintCoreHelperPS* helper, std::u16string_view printerName) {
    PostScriptHelper* ours = Ours(helper);
    return ours == nullptr ? std::vector<BYTE>{} : ours->BuildDefaultDevMode(printerName);
}

}  // namespace qz::pscript
