#include "framework/description/dqd_outline.h"

#include <algorithm>
#include <cstring>
#include <functional>
#include <vector>

#include "framework/description/dqd_image_view.h"
#include "framework/description/dqd_tree.h"
#include "framework/description/parse_node.h"

namespace Qzpf {

namespace {

// Appends `value` as the outline writes it: runs of printable bytes at once,
// each control byte as its escape.
void AppendEscaped(std::string& out, std::string_view value) {
    static const char kHex[] = "0123456789ABCDEF";
    const char* p = value.data();
    const char* const end = p + value.size();
    while (p != end) {
        const char* const run = p;
        while (p != end && static_cast<unsigned char>(*p) >= 0x20 && *p != 0x7F) ++p;
        out.append(run, static_cast<size_t>(p - run));
        if (p == end) break;
        const auto c = static_cast<unsigned char>(*p++);
        const char escaped[4] = {'\\',
                                 c == '\r'   ? 'r'
                                 : c == '\n' ? 'n'
                                 : c == '\t' ? 't'
                                             : 'x',
                                 kHex[c >> 4], kHex[c & 15]};
        out.append(escaped, escaped[1] == 'x' ? 4 : 2);
    }
}

}  // namespace

std::string DqdEscapeValue(std::string_view value) {
    std::string out;
    out.reserve(value.size());
    AppendEscaped(out, value);
    return out;
}

// Deeper levels print at this indentation, so the outline of a pathological
// tree stays linear in size.
constexpr size_t kMaxIndentLevels = 64;

namespace {

// How the outline and the summary walk a description: a parse tree's entries,
// or the records of a compiled image, with the same questions.
struct TreeEntries {
    using Entry = const CParseNode*;
    const CParseNode* root;
    Entry Top() const { return root->GetNext(); }
    static bool Valid(Entry e) { return e != nullptr; }
    static Entry Next(Entry e) { return e->GetNext(); }
    static Entry FirstChild(Entry e) { return e->GetFirstRealChild(); }
    static bool HasBlock(Entry e) { return e->GetFirstChild() != nullptr; }
    static std::string_view Keyword(Entry e) { return e->GetKeyword(); }
    static std::string_view Value(Entry e) { return e->GetValue(); }
};

// Record 0 is no entry, so 0 also stands for "none"; a run ends at its
// terminator. The image's runs only lead forward, so the walks end.
struct ImageEntries {
    using Entry = uint32_t;
    const IDqdImageView& image;
    DqdImageRecord Get(Entry e) const {
        DqdImageRecord r;
        if (e == 0 || !image.GetRecord(e, r)) r.terminator = true;
        return r;
    }
    Entry Top() const { return image.GetRecordCount() >= 2 ? 1 : 0; }
    bool Valid(Entry e) const { return !Get(e).terminator; }
    static Entry Next(Entry e) { return e + 1; }
    Entry FirstChild(Entry e) const { return Get(e).firstChild; }
    bool HasBlock(Entry e) const { return Get(e).firstChild != 0; }
    std::string_view Keyword(Entry e) const { return Get(e).keyword; }
    std::string_view Value(Entry e) const { return Get(e).value; }
};

// Whether `text` is the literal `word`: the length first, then the bytes.
template <size_t N>
bool Is(std::string_view text, const char (&word)[N]) {
    return text.size() == N - 1 && std::memcmp(text.data(), word, N - 1) == 0;
}

// Appends the literal `text`.
template <size_t N>
void Put(std::string& out, const char (&text)[N]) {
    out.append(text, N - 1);
}

template <typename Source>
std::string OutlineOf(const Source& src, typename Source::Entry first) {
    std::string out;
    std::vector<typename Source::Entry> stack{first};
    while (!stack.empty()) {
        const auto node = stack.back();
        if (!src.Valid(node)) {
            stack.pop_back();
            continue;
        }
        stack.back() = src.Next(node);
        out.append(2 * std::min<size_t>(stack.size() - 1, kMaxIndentLevels), ' ');
        out += src.Keyword(node);
        if (!src.Value(node).empty()) {
            out += ' ';
            AppendEscaped(out, src.Value(node));
        }
        const bool block = src.HasBlock(node);
        if (block && !src.Valid(src.FirstChild(node))) Put(out, " {}");
        out += '\n';
        if (block) stack.push_back(src.FirstChild(node));
    }
    return out;
}

// The first value of `keyword` in the block of `entry`, or "".
template <typename Source>
std::string_view ChildValue(const Source& src, typename Source::Entry entry,
                            std::string_view keyword) {
    if (!src.HasBlock(entry)) return {};
    for (auto c = src.FirstChild(entry); src.Valid(c); c = src.Next(c)) {
        if (src.Keyword(c) == keyword) return src.Value(c);
    }
    return {};
}

bool IsLayoutElement(std::string_view keyword) {
    return Is(keyword, "*Tab:") || Is(keyword, "*Dialog:") || Is(keyword, "*PropSheet:") ||
           Is(keyword, "*PropPage:") || Is(keyword, "*Menu:") || Is(keyword, "*Tree:");
}

void Line(std::string& out, int indent, std::string_view keyword, std::string_view value) {
    out.append(static_cast<size_t>(indent) * 2, ' ');
    out += keyword;
    if (!value.empty()) {
        out += ' ';
        AppendEscaped(out, value);
    }
    out += '\n';
}

// Where a top-level entry goes in the summary.
enum class TopKind { kGlobal, kFeature, kHierarchy, kElement, kArray, kOther };

template <typename Source>
TopKind KindOf(const Source& src, typename Source::Entry e, std::string_view keyword) {
    if (Is(keyword, "*Feature:")) return TopKind::kFeature;
    if (Is(keyword, "*LayoutHierarchy:")) return TopKind::kHierarchy;
    // An element defined at the top level, placed by a hierarchy.
    if (IsLayoutElement(keyword) && src.HasBlock(e)) return TopKind::kElement;
    if (Is(keyword, "*ConstraintsArray:") || Is(keyword, "*ForcedConstraintsArray:"))
        return TopKind::kArray;
    return src.HasBlock(e) ? TopKind::kOther : TopKind::kGlobal;
}

// The sections are written one after the other, each by its own walk of the
// top level. The text is handed to `write` whenever `out` has grown to
// `pieceBytes` at the end of a top-level entry (and at the end): a large
// description's summary need not be held whole. With pieceBytes 0 the whole
// text stays in `out`.
template <typename Source, typename Write>
void Summary(const Source& src, std::string& out, size_t pieceBytes, const Write& write) {
    auto handOn = [&](bool last) {
        if (pieceBytes == 0 || out.empty() || (!last && out.size() < pieceBytes)) return;
        write(std::string_view(out));
        out.clear();
    };
    size_t featureCount = 0, arrays = 0, forcedArrays = 0, rules = 0;
    bool anyOther = false;
    auto children = [&](auto entry, auto&& visit) {
        if (!src.HasBlock(entry)) return;
        for (auto c = src.FirstChild(entry); src.Valid(c); c = src.Next(c)) visit(c);
    };
    // Visits the top-level entries of one kind.
    auto each = [&](TopKind kind, auto&& visit) {
        for (auto e = src.Top(); src.Valid(e); e = src.Next(e)) {
            const std::string_view keyword = src.Keyword(e);
            if (KindOf(src, e, keyword) != kind) continue;
            visit(e, keyword);
            handOn(false);
        }
    };
    for (auto e = src.Top(); src.Valid(e); e = src.Next(e)) {
        const std::string_view keyword = src.Keyword(e);
        switch (KindOf(src, e, keyword)) {
            case TopKind::kFeature:
                ++featureCount;
                break;
            case TopKind::kArray:
                ++arrays;
                if (Is(keyword, "*ForcedConstraintsArray:")) ++forcedArrays;
                children(e, [&](auto c) {
                    if (Is(src.Keyword(c), "*Constraint:")) ++rules;
                });
                break;
            case TopKind::kOther:
                anyOther = true;
                break;
            default:
                break;
        }
    }
    Put(out, "Global keywords\n");
    each(TopKind::kGlobal,
         [&](auto e, std::string_view keyword) { Line(out, 1, keyword, src.Value(e)); });
    out += "Features (" + std::to_string(featureCount) + ", * marks the default)\n";
    each(TopKind::kFeature, [&](auto e, std::string_view) {
        // One walk finds the type, the default and whether there are options;
        // a second writes the options.
        std::string_view type, def;
        bool anyType = false, anyDefault = false, anyOption = false;
        children(e, [&](auto c) {
            const std::string_view keyword = src.Keyword(c);
            if (Is(keyword, "*Option:")) {
                anyOption = true;
            } else if (!anyType && Is(keyword, "*InputType:")) {
                anyType = true;
                type = src.Value(c);
            } else if (!anyDefault && Is(keyword, "*DefaultOption:")) {
                anyDefault = true;
                def = src.Value(c);
            }
        });
        Put(out, "  ");
        AppendEscaped(out, src.Value(e));
        if (!type.empty()) {
            Put(out, " (");
            AppendEscaped(out, type);
            out += ')';
        }
        if (!anyOption && !def.empty()) {
            Put(out, " default ");
            AppendEscaped(out, def);
        }
        out += '\n';
        if (!anyOption) return;
        children(e, [&](auto c) {
            if (!Is(src.Keyword(c), "*Option:")) return;
            const std::string_view option = src.Value(c);
            out.append(option == def ? "    * " : "      ", 6);
            AppendEscaped(out, option);
            out += '\n';
        });
    });
    Put(out, "Layouts\n");
    // The controls and containers inside an element, with their features;
    // the element's own attributes are left out.
    auto elementLines = [&](auto el, int indent) {
        children(el, [&](auto c) {
            if (!src.HasBlock(c) && !IsLayoutElement(src.Keyword(c))) return;
            const std::string_view value = src.Value(c);
            const std::string_view feature = ChildValue(src, c, "*Feature:");
            out.append(static_cast<size_t>(indent) * 2, ' ');
            out += src.Keyword(c);
            if (!value.empty() || !feature.empty()) {
                out += ' ';
                AppendEscaped(out, value);
            }
            if (!feature.empty()) {
                Put(out, " -> ");
                AppendEscaped(out, feature);
            }
            out += '\n';
        });
    };
    for (auto e = src.Top(); src.Valid(e); e = src.Next(e)) {
        const std::string_view keyword = src.Keyword(e);
        const TopKind kind = KindOf(src, e, keyword);
        if (kind == TopKind::kHierarchy) {
            Line(out, 1, src.Value(e), {});
            children(e, [&](auto el) {
                Line(out, 2, src.Keyword(el), src.Value(el));
                if (IsLayoutElement(src.Keyword(el))) elementLines(el, 3);
            });
        } else if (kind == TopKind::kElement) {
            Line(out, 1, keyword, src.Value(e));
            elementLines(e, 2);
        }
        handOn(false);
    }
    if (anyOther) {
        Put(out, "Other blocks\n");
        each(TopKind::kOther,
             [&](auto e, std::string_view keyword) { Line(out, 1, keyword, src.Value(e)); });
    }
    out += "Constraints: " + std::to_string(rules) + " rules in " + std::to_string(arrays) +
           " arrays (" + std::to_string(forcedArrays) + " forced)\n";
    handOn(true);
}

template <typename Source>
std::string SummaryText(const Source& src) {
    std::string text;
    Summary(src, text, 0, [](std::string_view) {});
    return text;
}

template <typename Source>
void SummaryInPieces(const Source& src, const std::function<void(std::string_view)>& write,
                     size_t pieceBytes) {
    std::string piece;
    piece.reserve(pieceBytes + pieceBytes / 4);
    Summary(src, piece, pieceBytes == 0 ? 1 : pieceBytes, write);
}

}  // namespace

std::string DqdOutlineOf(const CParseNode& parent) {
    // The parent given is either the root (its real entries follow it) or an
    // entry whose block is printed.
    TreeEntries src{&parent};
    return OutlineOf(src, parent.IsPlaceholder() ? parent.GetNext() : parent.GetFirstRealChild());
}

std::string DqdOutline(const CDqdTree& tree) {
    return DqdOutlineOf(*tree.GetRoot());
}

std::string DqdOutline(const IDqdImageView& image) {
    ImageEntries src{image};
    return OutlineOf(src, src.Top());
}

std::string DqdSummary(const CDqdTree& tree) {
    return SummaryText(TreeEntries{tree.GetRoot()});
}

void DqdWriteSummary(const CDqdTree& tree, const std::function<void(std::string_view)>& write,
                     size_t pieceBytes) {
    SummaryInPieces(TreeEntries{tree.GetRoot()}, write, pieceBytes);
}

std::string DqdSummary(const IDqdImageView& image) {
    return SummaryText(ImageEntries{image});
}

void DqdWriteSummary(const IDqdImageView& image, const std::function<void(std::string_view)>& write,
                     size_t pieceBytes) {
    SummaryInPieces(ImageEntries{image}, write, pieceBytes);
}

}  // namespace Qzpf
