// One entry of a parsed description: a keyword line with its value, linked
// into the sibling chain of its block and heading the block below it.
#pragma once

#include <cstdint>
#include <string_view>

#include "framework/description/dqd_arena.h"
#include "framework/description/dqd_text_pool.h"

namespace Qzpf {

class CDqdTree;

// Every block (the top level included) is a sibling chain headed by an empty
// placeholder entry. Entries live in their tree's arena and go with it; they
// refer to each other and to their texts (kept once each by the tree's text
// pool) by 32-bit references into the arena, so an entry is three words: a
// large description has millions of them. The tree keeps what only building
// needs (the parent of each open block, positions in long chains). An entry
// made on its own, outside a tree, has neither links nor texts.
class CParseNode {
  public:
    CParseNode() = default;
    CParseNode(const CParseNode&) = delete;
    CParseNode& operator=(const CParseNode&) = delete;
    virtual ~CParseNode() = default;

    virtual CParseNode* GetFirstChild() const { return Node(firstChild_ & ~kPlaceholder); }
    virtual CParseNode* GetNext() const { return Node(next_); }
    virtual std::string_view GetKeyword() const { return Text(keyword_); }
    virtual std::string_view GetValue() const { return Text(value_); }

    // The first real entry of this entry's block (skipping the placeholder),
    // or null when there is none.
    CParseNode* GetFirstRealChild() const {
        const CParseNode* head = GetFirstChild();
        return head ? head->Node(head->next_) : nullptr;
    }
    // Every chain starts with its placeholder, so the head is the placeholder.
    bool IsPlaceholder() const { return (firstChild_ & kPlaceholder) != 0; }

    // The texts' references in the tree's text pool, which keeps each
    // distinct text once: two entries' texts are equal exactly when their
    // references are (0: the empty text).
    DqdArena::Ref KeywordRef() const { return keyword_; }
    DqdArena::Ref ValueRef() const { return value_; }
    // GetNext and GetFirstChild of an entry of a tree, called directly (a
    // walk over a large tree calls them millions of times).
    const CParseNode* NextEntry() const { return Node(next_); }
    const CParseNode* BlockHead() const { return Node(firstChild_ & ~kPlaceholder); }

  private:
    friend class CDqdTree;
    using Ref = DqdArena::Ref;
    // Entries are 8-aligned, so the lowest bit of an entry's reference is
    // free: on the first-child reference it marks a placeholder (which never
    // has children).
    static constexpr Ref kPlaceholder = 1;

    CParseNode* Node(Ref ref) const {
        return ref ? static_cast<CParseNode*>(DqdArena::Of(this).Resolve(ref)) : nullptr;
    }
    std::string_view Text(Ref ref) const {
        return ref ? DqdTextPool::View(DqdArena::Of(this), ref) : std::string_view();
    }

    Ref firstChild_ = 0;
    Ref next_ = 0;
    Ref keyword_ = 0;
    Ref value_ = 0;
};
static_assert(sizeof(CParseNode) == 24);

}  // namespace Qzpf
