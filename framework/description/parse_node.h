// One entry of a parsed description: a keyword line with its value, linked
// into the sibling chain of its block and owning the block below it.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace Qzpf {

class CDqdTree;
struct ParseChainData;

// Every block (the top level included) is a sibling chain headed by an empty
// placeholder entry. The head of a chain owns the rest of the chain; every
// entry owns its first child (the head of its block's chain). Destruction is
// iterative, so neither very long chains nor very deep nesting can exhaust
// the stack.
class CParseNode {
  public:
    CParseNode();
    CParseNode(std::string_view keyword, std::string_view value);
    CParseNode(const CParseNode&) = delete;
    CParseNode& operator=(const CParseNode&) = delete;
    // Destroys the children and, when this entry heads its chain, the rest of
    // the chain; clears the parent's first-child link.
    virtual ~CParseNode();

    virtual CParseNode* GetFirstChild() const { return firstChild_; }
    virtual CParseNode* GetNext() const { return next_; }
    virtual const std::string& GetKeyword() const { return keyword_; }
    virtual const std::string& GetValue() const { return value_; }

    CParseNode* GetPrevious() const { return prev_; }
    // Set only on the head of a chain (null elsewhere and at the top level).
    CParseNode* GetParent() const { return parent_; }
    // The first real entry of this entry's block (skipping the placeholder),
    // or null when there is none.
    CParseNode* GetFirstRealChild() const { return firstChild_ ? firstChild_->next_ : nullptr; }
    // Every chain starts with its placeholder, so the head is the placeholder.
    bool IsPlaceholder() const { return prev_ == nullptr; }

  private:
    friend class CDqdTree;

    CParseNode* parent_ = nullptr;
    CParseNode* firstChild_ = nullptr;
    CParseNode* prev_ = nullptr;
    CParseNode* next_ = nullptr;
    std::string value_;
    std::string keyword_;

    // Bookkeeping of the tree's fast sibling search: the head of this entry's
    // chain, the entry's position in it, and (on heads only) the chain's index.
    CParseNode* head_ = nullptr;
    uint32_t position_ = 0;
    std::unique_ptr<ParseChainData> chain_;
};

}  // namespace Qzpf
