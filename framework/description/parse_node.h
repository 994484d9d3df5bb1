// One entry of a parsed description: a keyword line with its value, linked
// into the sibling chain of its block and owning the block below it.
#pragma once

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>

namespace Qzpf {

class CDqdTree;

// Every block (the top level included) is a sibling chain headed by an empty
// placeholder entry. The head of a chain owns the rest of the chain; every
// entry owns its first child (the head of its block's chain). Destruction is
// iterative, so neither very long chains nor very deep nesting can exhaust
// the stack. Entries built by a parser live in the parser's arenas and are
// freed with it at once. An entry is kept small (seven words): a large
// description has millions of them.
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
    virtual std::string_view GetKeyword() const { return TextAt(keyword_); }
    virtual std::string_view GetValue() const { return TextAt(value_); }

    CParseNode* GetPrevious() const { return prev_; }
    // Set only on the head of a chain (null elsewhere and at the top level).
    CParseNode* GetParent() const { return prev_ ? nullptr : link_.parent; }
    // The first real entry of this entry's block (skipping the placeholder),
    // or null when there is none.
    CParseNode* GetFirstRealChild() const { return firstChild_ ? firstChild_->next_ : nullptr; }
    // Every chain starts with its placeholder, so the head is the placeholder.
    bool IsPlaceholder() const { return prev_ == nullptr; }

  protected:
    // Forgets the texts without freeing them (for entries whose texts belong
    // to a tree).
    void DropTexts() { keyword_ = value_ = nullptr; }

  private:
    friend class CDqdTree;

    // A text is stored as its 32-bit length followed by its bytes; the entry
    // points at the bytes. Null is the empty text.
    static std::string_view TextAt(const char* text) {
        if (!text) return {};
        uint32_t length;
        std::memcpy(&length, text - sizeof length, sizeof length);
        return {text, length};
    }

    CParseNode* firstChild_ = nullptr;
    CParseNode* prev_ = nullptr;
    CParseNode* next_ = nullptr;
    // The head of a chain keeps the entry whose block it starts; the other
    // entries keep their position in the chain (1 for the first real entry),
    // which orders the tree's sibling search.
    union {
        CParseNode* parent = nullptr;
        uintptr_t position;
    } link_;
    // Texts kept by the owning tree, or, for an entry made on its own, one
    // block allocated by the constructor and freed by the destructor.
    const char* keyword_ = nullptr;
    const char* value_ = nullptr;

    // Deletes an entry (entries placed in a tree's arena only run their
    // destructor, their memory goes with the tree).
    static void Destroy(CParseNode* node);
};

}  // namespace Qzpf
