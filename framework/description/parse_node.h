// One entry of a parsed description: a keyword line with its value, linked
// into the sibling chain of its block and owning the block below it.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace Qzpf {

class CDqdTree;
struct ParseChainIndex;

// Every block (the top level included) is a sibling chain headed by an empty
// placeholder entry. The head of a chain owns the rest of the chain; every
// entry owns its first child (the head of its block's chain). Destruction is
// iterative, so neither very long chains nor very deep nesting can exhaust
// the stack. Entries built by a parser live in the parser's arenas and are
// freed with it at once.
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
    virtual std::string_view GetKeyword() const { return keyword_; }
    virtual std::string_view GetValue() const { return value_; }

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
    // Views of text kept by the owning tree, or by `ownedText_` for entries
    // made on their own.
    std::string_view value_;
    std::string_view keyword_;
    std::unique_ptr<char[]> ownedText_;

    // Frees an entry made by `new`; entries placed in a tree's arena are only
    // unlinked by their owner and go with the tree.
    static void Destroy(CParseNode* node);

    // Bookkeeping of the tree's fast sibling search: the head of this entry's
    // chain and the entry's position in it; on heads only, the chain's last
    // entry, its last position and, for long chains, its index.
    CParseNode* head_ = nullptr;
    CParseNode* tail_ = nullptr;
    uint32_t position_ = 0;
    uint32_t lastPosition_ = 0;
    // Placed in a tree's arena: never destroyed one by one (it holds nothing
    // to free), its memory goes with the tree.
    bool inArena_ = false;
    ParseChainIndex* index_ = nullptr;  // owned by the tree
};

}  // namespace Qzpf
