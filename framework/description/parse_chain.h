// The lookup index of a long sibling chain of the parse tree (kept by the
// chain's head): from keyword and from (keyword, value) to the entries in
// chain order.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace Qzpf {

class CParseNode;

struct ParseKeyValue {
    std::string_view keyword;
    std::string_view value;
    bool operator==(const ParseKeyValue&) const = default;
};

struct ParseKeyValueHash {
    size_t operator()(const ParseKeyValue& kv) const {
        size_t h = std::hash<std::string_view>()(kv.keyword);
        return h ^ (std::hash<std::string_view>()(kv.value) + 0x9e3779b97f4a7c15ull + (h << 6) +
                    (h >> 2));
    }
};

// Keys view the entries' own strings; an entry is taken out of the index
// before its value changes. Lists are in chain order. The chain's last entry
// is kept here too, for a block that is opened again.
struct ParseChainIndex {
    CParseNode* tail = nullptr;
    std::unordered_map<std::string_view, std::vector<CParseNode*>> byKeyword;
    std::unordered_map<ParseKeyValue, std::vector<CParseNode*>, ParseKeyValueHash> byKeywordValue;
};

}  // namespace Qzpf
