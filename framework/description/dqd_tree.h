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
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "framework/description/dqd_arena.h"
#include "framework/description/dqd_image_view.h"
#include "framework/description/dqd_lexer.h"
#include "framework/description/dqd_text_pool.h"
#include "framework/description/parse_chain.h"
#include "framework/description/parse_node.h"

namespace Qzpf {

// Failures raise std::invalid_argument. A message names the file and, for
// the text, the line: "<file>, line <n>: too many close braces",
// "<file>: lack of close brace (the block opened at line <n> is not closed)",
// "<path> is not found" (an include's with "<file>, line <n>: " before it),
// "... <path> is included recursively (a -> b -> a)", "... <path> is included
// too deeply", "<path> is a folder, not a description file", "<path> is not a
// regular file", "<path> is larger than the description size limit of N MiB",
// "<path> is UTF-16 text ...", "<path> is not a valid description
// image[: reason]" and "the description image is malformed". The tree built
// so far stays, and the next Load starts clean at the top level.
class CDqdTree {
  public:
    // Includes nest at most this deep (the file set's own files are level 1).
    static constexpr size_t kMaxIncludeDepth = 32;
    // A description text file larger than this is refused.
    static constexpr uint64_t kMaxDescriptionBytes = uint64_t{1} << 30;
    // A file longer than this whose first two bytes are zero is a binary
    // image; anything else is text.
    static constexpr uint64_t kImageHeaderBytes = 44;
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
    // Merges a description text held in memory as if it were the file `path`
    // (its includes are looked for beside `path`). `text` must outlive the call.
    void LoadText(std::span<const uint8_t> text, const std::u16string& path);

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
    // On (the default): a source makes room for what its size promises
    // before it is read (text table, large entry blocks); off: both grow as
    // entries come. Results are the same.
    void SetPresizing(bool on) { presizing_ = on; }
    // The memory of the entries and texts.
    const DqdArena& Memory() const { return arena_; }
    // The size above which a description text is refused (kMaxDescriptionBytes
    // by default).
    void SetSizeLimit(uint64_t bytes) { sizeLimit_ = bytes; }

    // The tokens of the line last read (for tests and tools).
    const std::array<std::string, 3>& Tokens() const { return lexer_->Tokens(); }
    int32_t TokenIndex() const { return lexer_->TokenIndex(); }
    CParseNode* GetCurrent() const { return current_; }
    // The placeholder heading the chain of the current entry.
    CParseNode* GetCurrentChainHead() const { return chains_.back().head; }

  private:
    // An open block's chain: its head (the placeholder), the entry whose block
    // it is (null at the top level), its last entry and length and, for a long
    // chain, its lookup index.
    struct OpenChain {
        CParseNode* head;
        CParseNode* parent;
        CParseNode* tail;
        uint32_t length;
        ParseChainIndex* index;
        // One bit per keyword and per (keyword, value) of the chain's entries
        // (see MaskBit): a search whose bit is clear has no match.
        uint64_t keywords = 0;
        uint64_t pairs = 0;
        void Note(DqdArena::Ref keyword, DqdArena::Ref value) {
            keywords |= MaskBit(keyword);
            pairs |= MaskBit(ParseChainIndex::Key(keyword, value));
        }
    };
    static uint64_t MaskBit(uint64_t key) {
        return uint64_t{1} << ((key * 0x9E3779B97F4A7C15ull) >> 58);
    }
    CParseNode* NodeAt(DqdArena::Ref ref) const {
        return ref ? static_cast<CParseNode*>(arena_.Resolve(ref)) : nullptr;
    }

    // A source being read: a file, or a text in memory standing for one.
    struct OpenFile {
        std::u16string path;
        std::span<const uint8_t> text;
        bool inMemory = false;
    };
    // Where a block still open was opened: a source of openFiles_ and the
    // offset of its brace.
    struct BlockSite {
        size_t file;
        uint64_t offset;
    };

    // What a line makes of its first token, tested in this order: an
    // include, a define, an entry (a keyword), a brace, or nothing.
    enum LineKind : uint8_t {
        kIgnoredLine,
        kIncludeLine,
        kDefineLine,
        kEntryLine,
        kOpenLine,
        kCloseLine
    };
    // A first token's kind and, for a keyword, its pool reference and the
    // kinds of keyword it is.
    struct KeywordInfo {
        LineKind kind = kIgnoredLine;
        bool feature = false;
        bool layout = false;
        DqdArena::Ref ref = 0;
    };
    // The first tokens seen lately, by their bytes (tokens of 1 to 16 bytes),
    // in sets of two.
    struct KeywordSlot {
        uint64_t head = 0;
        uint64_t tail = 0;
        uint32_t size = 0;
        KeywordInfo info;
    };
    static constexpr unsigned kKeywordSlotBits = 6;

    LineKind KindOf(std::string_view token) const;
    // The line the lexer read last, by the kind of its first token.
    void TakeLine(LineKind kind, size_t self);
    KeywordInfo DescribeKeyword(std::string_view token);
    // DescribeKeyword's answer, kept for the tokens seen lately.
    const KeywordInfo& KeywordOf(std::string_view token);
    // AddEntry of the lexer's common line: the keyword known, and whether
    // its value holds a dot.
    void AddCommonEntry(const KeywordInfo& keyword, std::string_view value, bool dot);
    void AppendEntry();
    // OpenBlock for an entry without a block.
    void OpenNewBlock();
    void ResetForLoad();
    void Include(std::string_view name);
    // Reads one source into the tree; `site` ("<file>, line <n>: ") names
    // the include line that asked for it, empty for a file of the set.
    void ParseSource(const OpenFile& source, const std::string& site);
    // Refuses a path that is missing, a folder or not a regular file.
    void CheckSourceFile(const std::u16string& path, const std::string& site) const;
    // Skips a UTF-8 byte-order mark; refuses UTF-16 text.
    void CheckEncoding(const std::u16string& path);
    // "<path>, line <n>" of an offset in one of the open sources.
    std::string Where(size_t file, uint64_t offset) const;
    std::string SizeLimitText() const;
    std::string_view SubstituteDefines(std::string_view value);
    // The pool reference of SubstituteDefines(value).
    DqdArena::Ref SubstitutedRef(std::string_view value);
    // Whether `component` may name a "#DEFINE" (a quick test before the map).
    bool MayBeDefine(std::string_view component) const;
    // The text of the "#DEFINE" `component` names, or null.
    const std::string* DefineOf(std::string_view component);
    // The entry of the current chain with the keyword (and the value, when
    // not null) nearest at or before the current entry, else the first after
    // it. Texts are the pool's references.
    CParseNode* Search(DqdArena::Ref keyword, const DqdArena::Ref* value) const;
    // Search in an indexed chain, and in a short one walked from its start.
    CParseNode* SearchIndex(const OpenChain& chain, DqdArena::Ref keyword,
                            const DqdArena::Ref* value) const;
    CParseNode* SearchChain(const OpenChain& chain, DqdArena::Ref keyword,
                            const DqdArena::Ref* value) const;
    // The pool reference of a keyword (which 0) or value (1) text.
    DqdArena::Ref RefOf(std::string_view text, int which) const;
    void SetCurrentRefs(DqdArena::Ref keyword, DqdArena::Ref value);
    void SetCurrentValueRef(DqdArena::Ref value);
    void IndexChain(OpenChain& chain);
    void IndexEntry(ParseChainIndex& index, CParseNode* node, uint32_t position);
    void UnindexEntry(ParseChainIndex& index, CParseNode* node);
    // The position of an entry of an indexed chain (0 for its placeholder).
    static uint32_t PositionIn(const ParseChainIndex& index, const CParseNode* node);
    // The position of the current entry in the current chain, an indexed one.
    uint32_t CurrentPosition(const OpenChain& chain) const {
        // The current entry is most often the chain's last.
        return current_ == chain.tail ? chain.length : PositionIn(*chain.index, current_);
    }
    [[noreturn]] void Fail(const std::string& message) const;
    CParseNode* NewNode();

    // The lexer of the source being read (an include gets its own).
    std::unique_ptr<DqdLexer> lexer_;
    std::map<std::string, std::string, std::less<>> defines_;
    // The define DefineOf found last (the map's entries stay where they are).
    const std::pair<const std::string, std::string>* lastDefine_ = nullptr;
    // The first bytes of the defined names, whether the empty name is one,
    // and the longest name: most components name no define, which these tell
    // without a lookup.
    std::array<bool, 256> defineFirstBytes_{};
    bool emptyDefined_ = false;
    size_t longestDefine_ = 0;
    // Values that name a define repeat (a string resource's number, over and
    // over): the pool reference of the text each short one stands for, by
    // its own bytes, until the defines change.
    struct SubstitutedSlot {
        DqdArena::Ref ref = 0;
        uint8_t length = 0;
        char bytes[27] = {};
    };
    static constexpr size_t kSubstitutedSlots = 128;
    std::array<SubstitutedSlot, kSubstitutedSlots> substituted_{};
    void ForgetSubstituted() {
        for (SubstitutedSlot& slot : substituted_) slot.ref = 0;
    }
    // Entries and texts live in the tree's arena (declared first, so that it
    // outlives everything in it); entries of discarded blocks keep their
    // memory until the tree goes.
    DqdArena arena_;
    // The entries' keyword and value texts, each distinct text once.
    DqdTextPool texts_{arena_};
    // What is left to read of the source being read, for the arena.
    struct ArenaReading final : DqdArena::Reading {
        explicit ArenaReading(const CDqdTree& t) : tree(t) {}
        uint64_t BytesLeft() const override;
        const CDqdTree& tree;
    } arenaReading_{*this};
    // The indexes of long chains, and which chain (by head) each belongs to,
    // so that a block opened again finds its index and its end.
    std::vector<std::unique_ptr<ParseChainIndex>> indexes_;
    std::unordered_map<const CParseNode*, ParseChainIndex*> indexOfHead_;
    CParseNode* root_ = nullptr;
    // The chains of the open blocks, the top level first; the current entry
    // is in the last one.
    std::vector<OpenChain> chains_;
    int32_t depth_ = 0;
    CParseNode* current_ = nullptr;

    std::u16string sourcePath_;
    // The sources being read, the including ones first.
    std::vector<OpenFile> openFiles_;
    std::vector<BlockSite> blockSites_;
    uint64_t sizeLimit_ = kMaxDescriptionBytes;
    std::string joinScratch_;
    // The texts of the AddEntry call under way and their references.
    struct Adding {
        std::string_view keyword, value;
        DqdArena::Ref k = 0, v = 0;
        bool active = false;
    } adding_;
    // Load has opened the file that the next ParseSource reads.
    bool loadOpened_ = false;
    std::array<KeywordSlot, size_t{1} << kKeywordSlotBits> keywordSlots_{};
    KeywordInfo uncachedKeyword_;
    uint32_t indexThreshold_ = kIndexThreshold;
    bool bulkLexing_ = true;
    bool presizing_ = true;
};

}  // namespace Qzpf
