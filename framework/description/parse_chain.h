// The lookup index of a long sibling chain of the parse tree (kept by the
// tree for the chain's head): from keyword and from (keyword, value) to the
// entries in chain order. Keys are the texts' pool references, equal exactly
// when the texts are.
#pragma once

#include <cstdint>
#include <unordered_map>
#include <vector>

namespace Qzpf {

class CParseNode;

struct ParseChainIndex {
    static uint64_t Key(uint32_t keyword, uint32_t value) {
        return (static_cast<uint64_t>(keyword) << 32) | value;
    }
    // An entry of a list: its position in the chain (1 for the first real
    // entry) and the entry.
    struct Item {
        uint32_t position;
        CParseNode* node;
    };
    // An entry is taken out of the index before its value changes. Lists are
    // in chain order. The chain's last entry and length are kept here too,
    // for a block that is opened again.
    CParseNode* tail = nullptr;
    uint32_t length = 0;
    std::unordered_map<const CParseNode*, uint32_t> positions;
    std::unordered_map<uint32_t, std::vector<Item>> byKeyword;
    std::unordered_map<uint64_t, std::vector<Item>> byKeywordValue;
};

}  // namespace Qzpf
