/*
 * Turns GPD text into a GpdFile or a single GpdError. Run cuts the text into lines and Line sorts
 * them into comments, continuations, braces and entries. Apply stores an entry's value in the
 * block that is open, while Open and Close push and pop that block's kind on stack_. An entry
 * waits in pending_ until the next entry or brace shows whether it heads a block. Fail records the
 * first error, and reading stops there.
 */
#include "platform/unidrv/gpd_reader.h"

#include <algorithm>

namespace qz::unidrv {
namespace {

// The kind of an open block. The content of a Skipped block is not recorded, and blocks inside it
// are Skipped too.
enum class Frame { Root, Feature, Option, Skipped };

// One "*keyword: value" line. The line number lets Open report a bad name at the entry even when
// the '{' stands further down.
struct Entry {
    std::string keyword;
    std::string value;
    size_t line;
};

std::string_view Trim(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r'))
        s.remove_suffix(1);
    return s;
}

// The value without a trailing "*%" comment (outside quotes).
std::string_view StripComment(std::string_view value) {
    bool quoted = false;
    // Quotes are tracked so that "*%" inside a quoted value stays part of it. An unquoted Tray *%
    // note is cut to Tray and a space, which the caller trims.
    for (size_t i = 0; i < value.size(); ++i) {
        if (value[i] == '"') quoted = !quoted;
        if (!quoted && value[i] == '*' && i + 1 < value.size() && value[i + 1] == '%')
            return value.substr(0, i);
    }
    return value;
}

bool IsNameChar(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_';
}

// GPD keywords may end in '?' ("*ConcealFromUI?:").
bool IsKeywordChar(char c) {
    return IsNameChar(c) || c == '?';
}

// A non-negative decimal number of at most nine digits.
std::optional<int32_t> ParseNumber(std::string_view s) {
    s = Trim(s);
    // Nine digits reach at most 999999999, which fits in int32_t, so the sum below cannot
    // overflow. A sign is refused as a non-digit.
    if (s.empty() || s.size() > 9) return std::nullopt;
    int32_t n = 0;
    for (char c : s) {
        if (c < '0' || c > '9') return std::nullopt;
        n = n * 10 + (c - '0');
    }
    return n;
}

std::optional<GpdPair> ParsePair(std::string_view s) {
    s = Trim(s);
    // An empty text fails the prefix test first, so back() has a character to read. Passing both
    // tests takes at least six characters, so size() - 6 below cannot wrap.
    if (s.substr(0, 5) != "PAIR(" || s.back() != ')') return std::nullopt;
    // Drops "PAIR(" and the final ')': "PAIR(10,20)" has 11 characters, and the 5 left are
    // "10,20".
    s = s.substr(5, s.size() - 6);
    size_t comma = s.find(',');
    if (comma == std::string_view::npos) return std::nullopt;
    auto x = ParseNumber(s.substr(0, comma));
    auto y = ParseNumber(s.substr(comma + 1));
    if (!x || !y) return std::nullopt;
    return GpdPair{*x, *y};
}

class Reader {
  public:
    std::variant<GpdFile, GpdError> Run(std::string_view text) {
        if (text.size() > kMaxGpdBytes) return GpdError{0, "the file is larger than 4 MiB"};
        size_t lineNo = 0;
        while (!text.empty() && !failed_) {
            size_t end = text.find('\n');
            std::string_view line = text.substr(0, end);
            // Without a '\n' the rest of the text is the last line and the loop ends after it. A
            // final '\n' adds no extra line to the count.
            text = end == std::string_view::npos ? std::string_view{} : text.substr(end + 1);
            ++lineNo;
            Line(Trim(line), lineNo);
        }
        if (!failed_) ExpectNoPendingBlock(lineNo);
        if (!failed_ && stack_.size() > 1)
            Fail(lineNo, "a '{' is not closed at the end of the file");
        if (failed_) return error_;
        return std::move(file_);
    }

  private:
    void Fail(size_t line, std::string message) {
        if (failed_) return;
        failed_ = true;
        error_ = {line, std::move(message)};
    }

    void Line(std::string_view line, size_t lineNo) {
        if (line.empty() || line.substr(0, 2) == "*%") return;
        if (line.front() == '+') return;  // continuation of an entry we do not read
        if (line.front() == '{' || line.front() == '}') {
            for (char c : line) {
                if (c == '{')
                    Open(lineNo);
                else if (c == '}')
                    Close(lineNo);
                else if (c != ' ' && c != '\t')
                    return Fail(lineNo, "unexpected text after a brace");
                if (failed_) return;
            }
            return;
        }
        if (line.front() != '*')
            return Fail(lineNo, "a line that is not an entry, a brace or a comment");
        size_t colon = line.find(':');
        if (colon == std::string_view::npos) return Fail(lineNo, "an entry without ':'");
        std::string_view keyword = line.substr(1, colon - 1);
        if (keyword.empty() || !std::all_of(keyword.begin(), keyword.end(), IsKeywordChar))
            return Fail(lineNo, "a bad keyword");
        // Must run before pending_ is overwritten below, or a feature without a block would be
        // lost unnoticed.
        ExpectNoPendingBlock(lineNo);
        if (failed_) return;
        std::string_view value = Trim(StripComment(line.substr(colon + 1)));
        // A '{' at the end of the value opens the block on the same line: "*Option: Upper {" has
        // the value Upper. An odd number of quotes means the brace is still inside a quote and
        // belongs to the value.
        bool opens = !value.empty() && value.back() == '{' &&
                     std::count(value.begin(), value.end(), '"') % 2 == 0;
        if (opens) value = Trim(value.substr(0, value.size() - 1));
        pending_ = Entry{std::string(keyword), std::string(value), lineNo};
        // Apply needs the surrounding block on top of the stack and the entry still in pending_,
        // so it comes before Open, which changes both.
        Apply(*pending_);
        if (failed_) return;
        if (opens) Open(lineNo);
    }

    // The error carries the line where the lack shows (the next entry, a '}' or the end of the
    // file), not the entry's own. Inside skipped blocks a missing '{' is accepted.
    void ExpectNoPendingBlock(size_t lineNo) {
        if (pending_ && (pending_->keyword == "Feature" || pending_->keyword == "Option") &&
            Top() != Frame::Skipped)
            Fail(lineNo, "*" + pending_->keyword + ": " + pending_->value + " has no '{' block");
        pending_.reset();
    }

    // Close refuses to pop Root, so the stack is not empty here.
    Frame Top() const { return stack_.back(); }

    std::optional<std::string> Name(const Entry& e) {
        std::string_view v = e.value;
        if (v.empty() || v.size() > kMaxGpdNameLength) {
            Fail(e.line, "a missing or too long name");
            return std::nullopt;
        }
        if (v.front() == '%') {
            Fail(e.line, "names beginning with '%' belong to the core");
            return std::nullopt;
        }
        if (!std::all_of(v.begin(), v.end(), IsNameChar)) {
            Fail(e.line, "a name with characters other than letters, digits and '_'");
            return std::nullopt;
        }
        return std::string(v);
    }

    // A value that starts with a quote must have exactly one more, at its end; two quotes alone
    // give an empty string. Other text passes as it stands.
    std::optional<std::string> Quoted(const Entry& e) {
        std::string_view v = e.value;
        if (v.empty() || v.front() != '"') return std::string(v);
        if (v.size() < 2 || v.back() != '"' || v.substr(1, v.size() - 2).find('"') != v.npos) {
            Fail(e.line, "a quoted value that is not closed");
            return std::nullopt;
        }
        return std::string(v.substr(1, v.size() - 2));
    }

    // "*rcNameID:" is a number or "=NAME" (a string id the core knows by name,
    // which is kept as no number).
    std::optional<int32_t> ResourceId(const Entry& e) {
        if (!e.value.empty() && e.value.front() == '=') {
            std::string_view macro = std::string_view(e.value).substr(1);
            if (macro.empty() || !std::all_of(macro.begin(), macro.end(), IsNameChar))
                Fail(e.line, "*rcNameID: needs a number or =NAME");
            // No number comes back both for a good =NAME and for a bad one; failed_ tells them
            // apart.
            return std::nullopt;
        }
        auto n = ParseNumber(e.value);
        if (!n) Fail(e.line, "*rcNameID: needs a number or =NAME");
        return n;
    }

    void Pair(const Entry& e, std::optional<GpdPair>& into) {
        into = ParsePair(e.value);
        if (!into) Fail(e.line, "*" + e.keyword + ": needs PAIR(x, y) with two numbers");
    }

    // Entries take effect as they are read; the block they may open is entered by Open.
    void Apply(const Entry& e) {
        switch (Top()) {
            case Frame::Root:
                if (e.keyword == "MasterUnits") {
                    Pair(e, file_.masterUnits);
                    // A bad pair leaves masterUnits empty, so failed_ has to be tested before it
                    // is dereferenced. PAIR(0, 600) parses and is refused here.
                    if (!failed_ &&
                        (file_.masterUnits->first <= 0 || file_.masterUnits->second <= 0))
                        Fail(e.line, "master units must be positive");
                }
                if (e.keyword == "Option") Fail(e.line, "an option outside a feature");
                break;
            case Frame::Feature: {
                // Open adds the feature together with its frame and features do not nest, so the
                // last one is the open one.
                GpdFeature& f = file_.features.back();
                if (e.keyword == "Name") {
                    if (auto v = Quoted(e)) f.displayName = *v;
                } else if (e.keyword == "rcNameID") {
                    f.rcNameId = ResourceId(e);
                } else if (e.keyword == "DefaultOption") {
                    if (auto v = Name(e)) f.defaultOption = *v;
                } else if (e.keyword == "Feature") {
                    Fail(e.line, "a feature inside a feature");
                }
                break;
            }
            case Frame::Option: {
                GpdOption& o = file_.features.back().options.back();
                if (e.keyword == "Name") {
                    if (auto v = Quoted(e)) o.displayName = *v;
                } else if (e.keyword == "rcNameID") {
                    o.rcNameId = ResourceId(e);
                } else if (e.keyword == "PageDimensions") {
                    Pair(e, o.pageDimensions);
                } else if (e.keyword == "PrintableArea") {
                    Pair(e, o.printableArea);
                } else if (e.keyword == "PrintableOrigin") {
                    Pair(e, o.printableOrigin);
                } else if (e.keyword == "DPI") {
                    Pair(e, o.dpi);
                } else if (e.keyword == "OptionID") {
                    o.optionId = ParseNumber(e.value);
                    if (!o.optionId) Fail(e.line, "*OptionID: needs a number");
                } else if (e.keyword == "Feature" || e.keyword == "Option") {
                    Fail(e.line, "a feature or option inside an option");
                }
                break;
            }
            case Frame::Skipped:
                break;
        }
    }

    void Open(size_t lineNo) {
        if (!pending_) return Fail(lineNo, "'{' without an entry before it");
        Entry e = std::move(*pending_);
        // A moved-from optional still holds an entry, which a second '{' would otherwise take as
        // its own.
        pending_.reset();
        // stack_ includes Root, so its size is the number of the block about to open: the 32nd
        // passes, the 33rd is refused.
        if (stack_.size() > kMaxGpdDepth) return Fail(lineNo, "blocks nested too deeply");
        // Stays Skipped for other keywords and for a *Feature or *Option within a skipped block,
        // so a feature inside *Macros is not recorded.
        Frame next = Frame::Skipped;
        if (Top() == Frame::Root && e.keyword == "Feature") {
            auto name = Name(e);
            if (!name) return;
            if (file_.FindFeature(*name))
                return Fail(e.line, "feature " + *name + " is defined twice");
            if (file_.features.size() >= kMaxGpdFeatures) return Fail(e.line, "too many features");
            file_.features.push_back(GpdFeature{*name, {}, {}, {}, {}});
            next = Frame::Feature;
        } else if (Top() == Frame::Feature && e.keyword == "Option") {
            auto name = Name(e);
            if (!name) return;
            GpdFeature& f = file_.features.back();
            for (const GpdOption& o : f.options)
                if (o.name == *name)
                    return Fail(e.line, "option " + *name + " of " + f.name + " is defined twice");
            if (f.options.size() >= kMaxGpdOptions) return Fail(e.line, "too many options");
            f.options.push_back(GpdOption{*name, {}, {}, {}, {}, {}, {}, {}});
            next = Frame::Option;
        }
        stack_.push_back(next);
    }

    void Close(size_t lineNo) {
        // Runs while the closing block is still on top, so an "*Option: A" right before '}' is
        // reported as lacking its block.
        ExpectNoPendingBlock(lineNo);
        if (failed_) return;
        if (stack_.size() == 1) return Fail(lineNo, "'}' without '{'");
        if (Top() == Frame::Feature) {
            GpdFeature& f = file_.features.back();
            if (f.options.empty()) return Fail(lineNo, "feature " + f.name + " has no options");
            // Settled at the closing brace because *DefaultOption may come before the option it
            // names. The fallback needs a first option, which the check above ensures.
            if (f.defaultOption.empty()) f.defaultOption = f.options.front().name;
            bool known = std::any_of(f.options.begin(), f.options.end(),
                                     [&](const GpdOption& o) { return o.name == f.defaultOption; });
            if (!known)
                return Fail(lineNo, "the default option " + f.defaultOption + " of " + f.name +
                                        " is not one of its options");
        }
        stack_.pop_back();
    }

    GpdFile file_;
    std::vector<Frame> stack_{Frame::Root};
    // Blank lines, comments and continuations leave this alone, so they may stand between
    // "*Feature: F" and its '{'.
    std::optional<Entry> pending_;
    bool failed_ = false;
    GpdError error_;
};

}  // namespace

// Matches the exact name, case included, and gives null when there is none. The pointer leads into
// features and must not outlive a change to that vector or the GpdFile itself.
const GpdFeature* GpdFile::FindFeature(std::string_view name) const {
    for (const GpdFeature& f : features)
        if (f.name == name) return &f;
    return nullptr;
}

// Each text needs a fresh Reader, because Run moves the result out and does not reset the other
// members.
std::variant<GpdFile, GpdError> ReadGpd(std::string_view text) {
    return Reader().Run(text);
}

}  // namespace qz::unidrv
