// The description-file parser: reads description text files (and binary
// images) into one tree of keyword entries, merging later files into earlier
// ones by the description's merge rules.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "framework/description/dqd_image_view.h"
#include "framework/description/dqd_lexer.h"
#include "framework/description/dqd_text_pool.h"
#include "framework/description/parse_node.h"

namespace Qzpf {

struct ParseChainIndex;

// Failures raise std::invalid_argument with one of the messages
// "<path> is not found", "too many close braces", "lack of close brace",
// "<path> is included recursively", "<path> is included too deeply",
// "<path> is not a valid description image[: reason]" and
// "the description image is malformed". The tree built so far stays, and the
// next Load starts clean at the top level.
class CDqdTree {
  public:
    // Includes nest at most this deep (the file set's own files are level 1).
    static constexpr size_t kMaxIncludeDepth = 32;
    // Sibling chains longer than this get a lookup index.
    static constexpr uint32_t kIndexThreshold = 32;

    enum CharKind : int {
        kQuote = DqdLexer::kQuote,
        kOpenParen = DqdLexer::kOpenParen,
        kCloseParen = DqdLexer::kCloseParen,
        kOpenBrace = DqdLexer::kOpenBrace,
        kCloseBrace = DqdLexer::kCloseBrace,
        kOther = DqdLexer::kOther,
        kBlank = DqdLexer::kBlank,
        kLineEnd = DqdLexer::kLineEnd,
        kPercent = DqdLexer::kPercent,
    };

    // An empty tree; files are merged in with Load.
    CDqdTree();
    // An empty tree, then Load (path).
    explicit CDqdTree(const std::u16string& path);
    CDqdTree(const CDqdTree&) = delete;
    CDqdTree& operator=(const CDqdTree&) = delete;
    virtual ~CDqdTree();

    // Merges one description file (text or binary image) into the tree,
    // starting again at the top level with an empty "#DEFINE" table.
    void Load(const std::u16string& path);

    virtual CParseNode* GetRoot() const;
    // Visits every real entry (placeholders skipped) depth first, in order;
    // iterative, so nesting depth does not matter.
    virtual void Walk(const std::function<void(const CParseNode&, int depth)>& visit = {}) const;
    virtual void Parse(const std::u16string& path);
    // Merges the child run starting at record `first` (0: the top level).
    virtual void LoadFromImage(const IDqdImageView& image, uint32_t first);
    virtual void AddEntry(std::string_view keyword, std::string_view value);
    virtual bool IsBinaryImageFile(const std::u16string& path);
    virtual int32_t GetDepth() const { return depth_; }
    virtual bool CloseBlock();
    virtual void OpenBlock();
    virtual void AppendSibling();
    virtual void SetCurrent(std::string_view keyword, std::string_view value);
    virtual void SetCurrentValue(std::string_view value);
    virtual CParseNode* FindSibling(std::string_view keyword, std::string_view value) const;
    virtual CParseNode* FindSiblingByKeyword(std::string_view keyword) const;
    virtual bool IsFeatureKeyword(std::string_view keyword) const;
    virtual bool IsLayoutKeyword(std::string_view keyword) const;
    virtual bool IsOpenBrace(std::string_view token) const { return token == "{"; }
    virtual bool IsCloseBrace(std::string_view token) const { return token == "}"; }
    virtual bool IsKeyword(std::string_view token) const {
        return !token.empty() && token.back() == ':';
    }
    // The lexing steps, done by the source's lexer (see DqdLexer).
    virtual bool ReadLine();
    virtual int SkipComment(int c);
    virtual bool IsInclude(std::string_view token) const;
    virtual bool IsDefine(std::string_view token) const;
    // The value with every dot-separated component that names a "#DEFINE"
    // replaced by its text.
    virtual std::string JoinPath(std::string_view value) const;
    virtual bool IsWholeComponent(std::string_view text, size_t pos, size_t length) const;
    virtual void SplitPath(std::string_view value, std::vector<std::string_view>& parts) const;
    virtual bool OpenSource(const std::u16string& path);
    virtual void CloseSource();
    virtual int ReadChar();
    virtual void UngetChar(int c) { lexer_->UngetChar(c); }
    virtual bool AtEnd();
    virtual std::u16string GetFolderOfPath(std::u16string_view path) const;
    virtual bool LexInWord(int c);
    virtual bool LexBetweenTokens(int c);
    virtual bool LexInQuotes(int c);
    virtual bool LexInParens(int c);
    virtual int CharClass(int c) const;
    virtual void AppendChar(int c);

    // Tuning and test knobs: chains longer than `entries` get a lookup index
    // (kIndexThreshold by default); bulk lexing off reads every byte through
    // ReadChar and the lexer states. Neither changes any result.
    void SetIndexThreshold(uint32_t entries) { indexThreshold_ = entries; }
    void SetBulkLexing(bool on);

    // The tokens of the line last read (for tests and tools).
    const std::array<std::string, 3>& Tokens() const { return lexer_->Tokens(); }
    int32_t TokenIndex() const { return lexer_->TokenIndex(); }
    CParseNode* GetCurrent() const { return current_; }

  private:
    // An open block's chain: its head (the placeholder), its last entry and,
    // for a long chain, its lookup index.
    struct OpenChain {
        CParseNode* head;
        CParseNode* tail;
        ParseChainIndex* index;
    };

    void ResetForLoad();
    void Include(std::string_view name);
    std::string_view SubstituteDefines(std::string_view value);
    CParseNode* Search(std::string_view keyword, const std::string_view* value) const;
    void IndexChain(OpenChain& chain);
    void IndexEntry(ParseChainIndex& index, CParseNode* node);
    void UnindexEntry(ParseChainIndex& index, CParseNode* node);
    [[noreturn]] void Fail(const std::string& message) const;
    CParseNode* NewNode();
    static uint32_t PositionOf(const CParseNode* node);

    // The lexer of the source being read (an include gets its own).
    std::unique_ptr<DqdLexer> lexer_;
    std::map<std::string, std::string, std::less<>> defines_;
    // Entries live in slabs owned by the tree (declared before the root so
    // that it outlives every entry); entries of discarded blocks keep their
    // slots until the tree goes.
    std::vector<std::unique_ptr<std::byte[]>> slabs_;
    size_t slabUsed_ = 0;
    size_t slabSize_ = 0;
    // The entries' keyword and value texts, each distinct text once.
    DqdTextPool texts_;
    // The indexes of long chains, and which chain (by head) each belongs to,
    // so that a block opened again finds its index and its end.
    std::vector<std::unique_ptr<ParseChainIndex>> indexes_;
    std::unordered_map<const CParseNode*, ParseChainIndex*> indexOfHead_;
    std::unique_ptr<CParseNode> root_;
    // The chains of the open blocks, the top level first; the current entry
    // is in the last one.
    std::vector<OpenChain> chains_;
    int32_t depth_ = 0;
    CParseNode* current_ = nullptr;

    std::u16string sourcePath_;
    std::vector<std::u16string> openFiles_;
    std::string joinScratch_;
    uint32_t indexThreshold_ = kIndexThreshold;
    bool bulkLexing_ = true;
};

}  // namespace Qzpf
