#include "framework/description/parse_node.h"

#include <vector>

namespace Qzpf {

CParseNode::CParseNode() = default;

CParseNode::CParseNode(std::string_view keyword, std::string_view value) {
    if (keyword.empty() && value.empty()) return;
    // One block: [keyword length][keyword][value length][value].
    const uint32_t lengths[2] = {static_cast<uint32_t>(keyword.size()),
                                 static_cast<uint32_t>(value.size())};
    char* block = new char[2 * sizeof(uint32_t) + keyword.size() + value.size()];
    std::memcpy(block, &lengths[0], sizeof(uint32_t));
    if (!keyword.empty()) std::memcpy(block + sizeof(uint32_t), keyword.data(), keyword.size());
    char* second = block + sizeof(uint32_t) + keyword.size();
    std::memcpy(second, &lengths[1], sizeof(uint32_t));
    if (!value.empty()) std::memcpy(second + sizeof(uint32_t), value.data(), value.size());
    keyword_ = block + sizeof(uint32_t);
    value_ = second + sizeof(uint32_t);
}

CParseNode::~CParseNode() {
    if (!prev_ && link_.parent && link_.parent->firstChild_ == this)
        link_.parent->firstChild_ = nullptr;
    if (keyword_) delete[](keyword_ - sizeof(uint32_t));

    // Take every owned entry into a work list and free them one by one after
    // cutting their links, so no destructor below recurses.
    std::vector<CParseNode*> work;
    if (firstChild_) work.push_back(firstChild_);
    if (!prev_ && next_) work.push_back(next_);
    firstChild_ = nullptr;
    if (!prev_) next_ = nullptr;
    while (!work.empty()) {
        CParseNode* node = work.back();
        work.pop_back();
        // `node` is either a chain head (owning the chain) or an entry reached
        // along a chain whose head is already being freed: take its chain
        // successor and its block in both cases.
        if (node->next_) work.push_back(node->next_);
        if (node->firstChild_) work.push_back(node->firstChild_);
        node->link_.parent = nullptr;
        node->firstChild_ = nullptr;
        node->next_ = nullptr;
        node->prev_ = nullptr;
        Destroy(node);
    }
}

void CParseNode::Destroy(CParseNode* node) {
    delete node;
}

}  // namespace Qzpf
