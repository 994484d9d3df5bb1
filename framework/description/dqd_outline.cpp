#include "framework/description/dqd_outline.h"

#include <algorithm>
#include <vector>

#include "framework/description/dqd_tree.h"
#include "framework/description/parse_node.h"

namespace Qzpf {

std::string DqdEscapeValue(std::string_view value) {
    static const char kHex[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(value.size());
    for (unsigned char c : value) {
        switch (c) {
            case '\r':
                out += "\\r";
                break;
            case '\n':
                out += "\\n";
                break;
            case '\t':
                out += "\\t";
                break;
            default:
                if (c < 0x20 || c == 0x7F) {
                    out += "\\x";
                    out += kHex[c >> 4];
                    out += kHex[c & 15];
                } else {
                    out += static_cast<char>(c);
                }
        }
    }
    return out;
}

// Deeper levels print at this indentation, so the outline of a pathological
// tree stays linear in size.
constexpr size_t kMaxIndentLevels = 64;

std::string DqdOutlineOf(const CParseNode& parent) {
    std::string out;
    // The parent given is either the root (its real entries follow it) or an
    // entry whose block is printed.
    const CParseNode* first =
        parent.IsPlaceholder() ? parent.GetNext() : parent.GetFirstRealChild();
    std::vector<const CParseNode*> stack{first};
    while (!stack.empty()) {
        const CParseNode* node = stack.back();
        if (!node) {
            stack.pop_back();
            continue;
        }
        stack.back() = node->GetNext();
        out.append(2 * std::min<size_t>(stack.size() - 1, kMaxIndentLevels), ' ');
        out += node->GetKeyword();
        if (!node->GetValue().empty()) {
            out += ' ';
            out += DqdEscapeValue(node->GetValue());
        }
        if (node->GetFirstChild() && !node->GetFirstRealChild()) out += " {}";
        out += '\n';
        if (node->GetFirstChild()) stack.push_back(node->GetFirstRealChild());
    }
    return out;
}

std::string DqdOutline(const CDqdTree& tree) {
    return DqdOutlineOf(*tree.GetRoot());
}

namespace {

// The first value of `keyword` in the block of `entry`, or "".
std::string_view ChildValue(const CParseNode& entry, std::string_view keyword) {
    for (const CParseNode* c = entry.GetFirstRealChild(); c; c = c->GetNext()) {
        if (c->GetKeyword() == keyword) return c->GetValue();
    }
    return {};
}

bool IsLayoutElement(std::string_view keyword) {
    return keyword == "*Tab:" || keyword == "*Dialog:" || keyword == "*PropSheet:" ||
           keyword == "*PropPage:" || keyword == "*Menu:" || keyword == "*Tree:";
}

void Line(std::string& out, int indent, std::string_view keyword, std::string_view value) {
    out.append(static_cast<size_t>(indent) * 2, ' ');
    out += keyword;
    if (!value.empty()) {
        out += ' ';
        out += DqdEscapeValue(value);
    }
    out += '\n';
}

}  // namespace

std::string DqdSummary(const CDqdTree& tree) {
    std::string globals, features, layouts, others;
    size_t featureCount = 0, arrays = 0, forcedArrays = 0, rules = 0;
    for (const CParseNode* e = tree.GetRoot()->GetNext(); e; e = e->GetNext()) {
        const std::string_view keyword = e->GetKeyword();
        if (keyword == "*Feature:") {
            ++featureCount;
            const std::string_view type = ChildValue(*e, "*InputType:");
            const std::string_view def = ChildValue(*e, "*DefaultOption:");
            std::string head = DqdEscapeValue(e->GetValue());
            if (!type.empty()) head += " (" + DqdEscapeValue(type) + ")";
            size_t options = 0;
            std::string optionLines;
            for (const CParseNode* c = e->GetFirstRealChild(); c; c = c->GetNext()) {
                if (c->GetKeyword() != "*Option:") continue;
                ++options;
                optionLines += c->GetValue() == def ? "    * " : "      ";
                optionLines += DqdEscapeValue(c->GetValue());
                optionLines += '\n';
            }
            if (options == 0 && !def.empty()) head += " default " + DqdEscapeValue(def);
            Line(features, 1, head, {});
            features += optionLines;
        } else if (keyword == "*LayoutHierarchy:") {
            Line(layouts, 1, e->GetValue(), {});
            for (const CParseNode* el = e->GetFirstRealChild(); el; el = el->GetNext()) {
                Line(layouts, 2, el->GetKeyword(), el->GetValue());
                if (!IsLayoutElement(el->GetKeyword())) continue;
                for (const CParseNode* c = el->GetFirstRealChild(); c; c = c->GetNext()) {
                    if (!c->GetFirstChild()) continue;  // the element's own attributes
                    std::string value(c->GetValue());
                    const std::string_view feature = ChildValue(*c, "*Feature:");
                    if (!feature.empty()) value += " -> " + std::string(feature);
                    Line(layouts, 3, c->GetKeyword(), value);
                }
            }
        } else if (keyword == "*ConstraintsArray:" || keyword == "*ForcedConstraintsArray:") {
            ++arrays;
            if (keyword == "*ForcedConstraintsArray:") ++forcedArrays;
            for (const CParseNode* c = e->GetFirstRealChild(); c; c = c->GetNext()) {
                if (c->GetKeyword() == "*Constraint:") ++rules;
            }
        } else if (e->GetFirstChild()) {
            Line(others, 1, keyword, e->GetValue());
        } else {
            Line(globals, 1, keyword, e->GetValue());
        }
    }
    std::string out = "Global keywords\n" + globals;
    out += "Features (" + std::to_string(featureCount) + ", * marks the default)\n" + features;
    out += "Layouts\n" + layouts;
    if (!others.empty()) out += "Other blocks\n" + others;
    out += "Constraints: " + std::to_string(rules) + " rules in " + std::to_string(arrays) +
           " arrays (" + std::to_string(forcedArrays) + " forced)\n";
    return out;
}

}  // namespace Qzpf
