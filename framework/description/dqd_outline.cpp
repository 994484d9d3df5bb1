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
            case '\\':
                out += "\\\\";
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

}  // namespace Qzpf
