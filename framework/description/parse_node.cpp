#include "framework/description/parse_node.h"

#include <algorithm>
#include <vector>

namespace Qzpf {

CParseNode::CParseNode() = default;

CParseNode::CParseNode(std::string_view keyword, std::string_view value) {
    if (keyword.empty() && value.empty()) return;
    ownedText_ = std::make_unique<char[]>(keyword.size() + value.size());
    std::copy(keyword.begin(), keyword.end(), ownedText_.get());
    std::copy(value.begin(), value.end(), ownedText_.get() + keyword.size());
    keyword_ = std::string_view(ownedText_.get(), keyword.size());
    value_ = std::string_view(ownedText_.get() + keyword.size(), value.size());
}

CParseNode::~CParseNode() {
    if (parent_ && parent_->firstChild_ == this) parent_->firstChild_ = nullptr;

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
        node->parent_ = nullptr;
        node->firstChild_ = nullptr;
        node->next_ = nullptr;
        node->prev_ = nullptr;
        Destroy(node);
    }
}

void CParseNode::Destroy(CParseNode* node) {
    if (!node) return;
    if (!node->inArena_) delete node;
}

}  // namespace Qzpf
