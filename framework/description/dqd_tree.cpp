#include "framework/description/dqd_tree.h"

#include <algorithm>
#include <span>
#include <stdexcept>

#include "framework/description/parse_chain.h"
#include "platform/base/text.h"
#include "platform/kernel/fileapi.h"

namespace Qzpf {
namespace {

std::string ToUtf8(std::u16string_view text) {
    return qz::ToUtf8(text);
}
std::u16string ToUtf16(std::string_view text) {
    return qz::ToUtf16(text);
}

// Size of a file that may not be openable, from the folder listing.
uint64_t FileSizeByListing(const std::u16string& path) {
    WIN32_FIND_DATAW data{};
    HANDLE find = FindFirstFileW(path.c_str(), &data);
    if (find == INVALID_HANDLE_VALUE || find == nullptr) return 0;
    FindClose(find);
    return (static_cast<uint64_t>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
}

constexpr std::array<uint8_t, 256> MakeClassTable() {
    std::array<uint8_t, 256> table{};
    for (auto& k : table) k = CDqdTree::kOther;
    table['"'] = CDqdTree::kQuote;
    table['('] = CDqdTree::kOpenParen;
    table[')'] = CDqdTree::kCloseParen;
    table['{'] = CDqdTree::kOpenBrace;
    table['}'] = CDqdTree::kCloseBrace;
    table[' '] = CDqdTree::kBlank;
    table['\t'] = CDqdTree::kBlank;
    table['\r'] = CDqdTree::kLineEnd;
    table['\n'] = CDqdTree::kLineEnd;
    table['%'] = CDqdTree::kPercent;
    return table;
}
constexpr std::array<uint8_t, 256> kClassTable = MakeClassTable();

// Bytes that simply extend a word: not a delimiter, not a comment marker's
// first byte, not NUL.
constexpr std::array<bool, 256> MakeFastWordTable() {
    std::array<bool, 256> table{};
    for (int b = 0; b < 256; ++b) {
        uint8_t k = kClassTable[b];
        table[b] =
            (k == CDqdTree::kOther || k == CDqdTree::kCloseParen || k == CDqdTree::kPercent) &&
            b != '*' && b != '/' && b != 0;
    }
    return table;
}
constexpr std::array<bool, 256> kFastWord = MakeFastWordTable();

// Bytes appended as they are inside quotes: all but the escape, the quote and NUL.
constexpr std::array<bool, 256> MakeFastQuotedTable() {
    std::array<bool, 256> table{};
    for (int b = 0; b < 256; ++b) table[b] = b != '%' && b != '"' && b != 0;
    return table;
}
constexpr std::array<bool, 256> kFastQuoted = MakeFastQuotedTable();

bool EqualsUpperAscii(std::string_view token, std::string_view upper) {
    if (token.size() != upper.size()) return false;
    for (size_t i = 0; i < token.size(); ++i) {
        char c = token[i];
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
        if (c != upper[i]) return false;
    }
    return true;
}

bool EqualsNoCaseAscii(std::u16string_view a, std::u16string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        char16_t x = a[i], y = b[i];
        if (x >= 'a' && x <= 'z') x = static_cast<char16_t>(x - 'a' + 'A');
        if (y >= 'a' && y <= 'z') y = static_cast<char16_t>(y - 'a' + 'A');
        if (x != y) return false;
    }
    return true;
}

// Arena slabs grow from 16 KiB to 4 MiB, so small trees stay small and large
// ones need few allocations.
size_t NextSlabSize(size_t slabs) {
    return size_t{16} * 1024 << std::min<size_t>(slabs, 8);
}

}  // namespace

// ---------------------------------------------------------------- tree set-up

CDqdTree::CDqdTree() : root_(std::make_unique<CParseNode>()) {
    root_->head_ = root_.get();
    root_->tail_ = root_.get();
    current_ = root_.get();
}

CParseNode* CDqdTree::NewNode() {
    constexpr size_t kNodeBytes =
        (sizeof(CParseNode) + alignof(CParseNode) - 1) / alignof(CParseNode) * alignof(CParseNode);
    static_assert(alignof(CParseNode) <= __STDCPP_DEFAULT_NEW_ALIGNMENT__);
    if (slabs_.empty() || slabUsed_ + kNodeBytes > slabSize_) {
        slabSize_ = NextSlabSize(slabs_.size());
        slabs_.emplace_back(new std::byte[slabSize_]);
        slabUsed_ = 0;
    }
    void* memory = slabs_.back().get() + slabUsed_;
    slabUsed_ += kNodeBytes;
    auto* node = new (memory) CParseNode();
    node->inArena_ = true;
    return node;
}

CDqdTree::CDqdTree(const std::u16string& path) : CDqdTree() {
    Load(path);
}

CDqdTree::~CDqdTree() {
    // Every entry below the root lives in the arenas and holds nothing of its
    // own: unlinking them is all their destruction needs.
    root_->firstChild_ = nullptr;
    root_->next_ = nullptr;
}

std::string_view CDqdTree::StoreText(std::string_view text) {
    if (text.empty()) return {};
    if (text.size() > 64 * 1024) {
        textSlabs_.emplace_back(new char[text.size()]);
        std::copy(text.begin(), text.end(), textSlabs_.back().get());
        return std::string_view(textSlabs_.back().get(), text.size());
    }
    if (text.size() > textLeft_) {
        textLeft_ = NextSlabSize(textSlabs_.size());
        textSlabs_.emplace_back(new char[textLeft_]);
        textFree_ = textSlabs_.back().get();
    }
    char* stored = textFree_;
    std::copy(text.begin(), text.end(), stored);
    textFree_ += text.size();
    textLeft_ -= text.size();
    return std::string_view(stored, text.size());
}

void CDqdTree::Fail(const std::string& message) const {
    throw std::invalid_argument(message);
}

void CDqdTree::ResetForLoad() {
    // A failed earlier load may have left a source open, blocks open or a
    // line half read; every file starts clean at the top level.
    CloseSource();
    openFiles_.clear();
    current_ = root_.get();
    depth_ = 0;
    defines_.clear();
    for (auto& t : tokens_) t.clear();
    tokenIndex_ = 0;
    parenDepth_ = 0;
    escape_ = 0;
    state_ = LexState::kBetween;
}

void CDqdTree::Load(const std::u16string& path) {
    ResetForLoad();
    if (IsBinaryImageFile(path)) {
        DqdImageLoader loader = GetDqdImageLoader();
        std::string reason;
        std::unique_ptr<IDqdImageView> image;
        if (loader) image = loader(path, reason);
        if (!image) {
            Fail(ToUtf8(path) + " is not a valid description image" +
                 (reason.empty() ? std::string() : ": " + reason));
        }
        LoadFromImage(*image, 0);
        return;
    }
    Parse(path);
}

CParseNode* CDqdTree::GetRoot() const {
    return root_.get();
}

void CDqdTree::Walk(const std::function<void(const CParseNode&, int)>& visit) const {
    // Explicit stack of the next entry to visit at each open level.
    std::vector<const CParseNode*> stack;
    stack.push_back(root_->next_);
    while (!stack.empty()) {
        const CParseNode* node = stack.back();
        if (!node) {
            stack.pop_back();
            continue;
        }
        stack.back() = node->next_;
        if (visit) visit(*node, static_cast<int>(stack.size()) - 1);
        if (node->firstChild_) stack.push_back(node->firstChild_->next_);
    }
}

bool CDqdTree::IsBinaryImageFile(const std::u16string& path) {
    constexpr size_t kHeader = 44;
    CQzFile file;
    if (!file.Open(path.c_str(), CQzFile::kModeRead)) {
        if (FileSizeByListing(path) > kHeader) Fail(ToUtf8(path) + " is not found");
        return false;
    }
    if (file.GetSize() <= kHeader) return false;
    uint8_t header[kHeader];
    if (file.Read(header, kHeader) != kHeader) return false;
    return header[0] == 0 && header[1] == 0;
}

void CDqdTree::LoadFromImage(const IDqdImageView& image, uint32_t first) {
    const uint32_t count = image.GetRecordCount();
    uint32_t start = first;
    if (start == 0) {
        if (count < 2) return;
        start = 1;
    }
    auto malformed = [this]() { Fail("the description image is malformed"); };
    // Iterative walk: the next record of every open run. Child runs must lie
    // after their entry, and no more entries than records are taken, so a
    // crafted image can neither loop nor blow up.
    std::vector<uint32_t> runs{start};
    uint64_t taken = 0;
    while (!runs.empty()) {
        uint32_t index = runs.back();
        DqdImageRecord record;
        if (index >= count || !image.GetRecord(index, record)) malformed();
        if (record.terminator) {
            runs.pop_back();
            if (!runs.empty()) CloseBlock();
            continue;
        }
        runs.back() = index + 1;
        if (++taken > count) malformed();
        AddEntry(record.keyword, record.value);
        if (record.firstChild != 0) {
            if (record.firstChild <= index || record.firstChild >= count) malformed();
            OpenBlock();
            runs.push_back(record.firstChild);
        }
    }
}

// ------------------------------------------------------------ text parsing

bool CDqdTree::OpenSource(const std::u16string& path) {
    CloseSource();
    auto file = std::make_unique<CQzFile>();
    if (!file->Open(path.c_str(), CQzFile::kModeRead)) return false;
    file_ = std::move(file);
    sourcePath_ = path;
    pushBack_ = -1;
    return true;
}

void CDqdTree::CloseSource() {
    file_.reset();
    pushBack_ = -1;
}

int CDqdTree::ReadChar() {
    if (pushBack_ >= 0) {
        int c = pushBack_;
        pushBack_ = -1;
        return c;
    }
    if (!file_) return -1;
    // NUL bytes cannot travel in the description's zero-terminated texts;
    // they are dropped wherever they occur.
    int c;
    do {
        c = file_->NextByte();
    } while (c == 0);
    return c;
}

bool CDqdTree::AtEnd() {
    return pushBack_ < 0 && (!file_ || file_->AtEnd());
}

int CDqdTree::CharClass(int c) const {
    return kClassTable[static_cast<uint8_t>(c)];
}

void CDqdTree::AppendChar(int c) {
    if (tokenIndex_ < 3) tokens_[tokenIndex_].push_back(static_cast<char>(c));
}

int CDqdTree::SkipComment(int c) {
    if (c != '*' && c != '/') return c;
    int next = CDqdTree::ReadChar();
    if (!((c == '*' && next == '%') || (c == '/' && next == '/'))) {
        if (next >= 0) CDqdTree::UngetChar(next);
        return c;
    }
    // The byte right after the marker is skipped, then every byte up to and
    // including the first CR or LF; the byte after that is handed on as the
    // next character of the current line. With CR LF line ends that is the LF,
    // which ends the line, except when the CR follows the marker directly: the
    // CR is the skipped byte, the LF is consumed and the next line's first byte
    // continues the current line. Packages rely on both, so they stay.
    // LF-only and lone-CR line ends would hand the next line's first byte on
    // (losing that line), so there the comment's own line end ends the line.
    int b = CDqdTree::ReadChar();
    if (b < 0) return -1;
    if (b == '\n') return b;
    if (b == '\r') {
        int after = CDqdTree::ReadChar();
        if (after != '\n') {
            if (after >= 0) CDqdTree::UngetChar(after);
            return '\r';
        }
        return CDqdTree::ReadChar();
    }
    for (;;) {
        b = CDqdTree::ReadChar();
        if (b < 0) return -1;
        if (b == '\n') return b;
        if (b == '\r') {
            int after = CDqdTree::ReadChar();
            if (after == '\n') return after;
            if (after >= 0) CDqdTree::UngetChar(after);
            return '\r';
        }
    }
}

bool CDqdTree::LexBetweenTokens(int c) {
    switch (kClassTable[static_cast<uint8_t>(c)]) {
        case kQuote:
            state_ = LexState::kInQuotes;
            return false;
        case kOpenParen:
            CDqdTree::AppendChar(c);
            parenDepth_ = 1;
            state_ = LexState::kInParens;
            return false;
        case kOpenBrace:
        case kCloseBrace:
            if (tokenIndex_ != 0) {
                CDqdTree::UngetChar(c);
                return true;
            }
            CDqdTree::AppendChar(c);
            return true;
        case kBlank:
            return false;
        case kLineEnd:
            return true;
        default:
            CDqdTree::AppendChar(c);
            state_ = LexState::kInWord;
            return false;
    }
}

bool CDqdTree::LexInWord(int c) {
    switch (kClassTable[static_cast<uint8_t>(c)]) {
        case kQuote:
            ++tokenIndex_;
            parenDepth_ = 0;
            // A quoted part after the third token is dropped like any other
            // byte there: it must not swallow the following lines.
            state_ = tokenIndex_ < 3 ? LexState::kInQuotes : LexState::kBetween;
            return false;
        case kOpenParen:
            CDqdTree::AppendChar(c);
            parenDepth_ = 1;
            state_ = LexState::kInParens;
            return false;
        case kBlank:
            ++tokenIndex_;
            parenDepth_ = 0;
            state_ = LexState::kBetween;
            return false;
        case kOpenBrace:
        case kCloseBrace:
            CDqdTree::UngetChar(c);
            return true;
        case kLineEnd:
            return true;
        default:
            CDqdTree::AppendChar(c);
            return false;
    }
}

bool CDqdTree::LexInParens(int c) {
    switch (kClassTable[static_cast<uint8_t>(c)]) {
        case kOpenParen:
            CDqdTree::AppendChar(c);
            ++parenDepth_;
            return false;
        case kCloseParen:
            CDqdTree::AppendChar(c);
            if (--parenDepth_ <= 0) {
                ++tokenIndex_;
                parenDepth_ = 0;
                state_ = LexState::kBetween;
            }
            return false;
        case kBlank:
            return false;
        case kLineEnd:
            return true;
        default:
            CDqdTree::AppendChar(c);
            return false;
    }
}

bool CDqdTree::LexInQuotes(int c) {
    if (escape_) {
        escape_ = 0;
        CDqdTree::AppendChar(c);
    } else if (c == '%') {
        escape_ = 1;
    } else if (c == '"') {
        ++tokenIndex_;
        state_ = LexState::kBetween;
    } else {
        CDqdTree::AppendChar(c);
    }
    return false;
}

bool CDqdTree::ReadLine() {
    if (CDqdTree::AtEnd()) return false;
    tokens_[0].clear();
    tokens_[1].clear();
    tokens_[2].clear();
    tokenIndex_ = 0;
    parenDepth_ = 0;
    escape_ = 0;
    state_ = LexState::kBetween;
    for (;;) {
        // Fast path over the bytes already read ahead: runs of blanks, word
        // bytes and plain quoted bytes are taken in bulk. Whatever it cannot
        // decide alone (comment markers, brackets, escapes, NUL, the end of
        // the buffer) is left to the character-by-character path below,
        // which gives the same results.
        if (bulkLexing_ && pushBack_ < 0 && file_ && tokenIndex_ < 3) {
            const std::span<const uint8_t> ahead = file_->Buffered();
            const uint8_t* const begin = ahead.data();
            const uint8_t* p = begin;
            const uint8_t* const end = begin + ahead.size();
            bool lineEnded = false;
            while (p < end && tokenIndex_ < 3) {
                if (state_ == LexState::kBetween) {
                    while (p < end && (*p == ' ' || *p == '\t')) ++p;
                    if (p == end) break;
                    if (*p == '\r' || *p == '\n') {
                        ++p;
                        lineEnded = true;
                        break;
                    }
                    if (!kFastWord[*p]) break;
                    state_ = LexState::kInWord;
                } else if (state_ == LexState::kInWord) {
                    const uint8_t* run = p;
                    while (p < end && kFastWord[*p]) ++p;
                    tokens_[tokenIndex_].append(reinterpret_cast<const char*>(run),
                                                static_cast<size_t>(p - run));
                    if (p == end) break;
                    if (*p == ' ' || *p == '\t') {
                        ++p;
                        ++tokenIndex_;
                        parenDepth_ = 0;
                        state_ = LexState::kBetween;
                    } else if (*p == '\r' || *p == '\n') {
                        ++p;
                        lineEnded = true;
                        break;
                    } else {
                        break;
                    }
                } else if (state_ == LexState::kInQuotes && !escape_) {
                    const uint8_t* run = p;
                    while (p < end && kFastQuoted[*p]) ++p;
                    tokens_[tokenIndex_].append(reinterpret_cast<const char*>(run),
                                                static_cast<size_t>(p - run));
                    if (p == end) break;
                    if (*p == '"') {
                        ++p;
                        ++tokenIndex_;
                        state_ = LexState::kBetween;
                    } else {
                        break;
                    }
                } else {
                    break;
                }
            }
            file_->Consume(static_cast<size_t>(p - begin));
            if (lineEnded) break;
            if (p != begin && CDqdTree::AtEnd()) break;
        }

        int c = CDqdTree::ReadChar();
        if (c < 0) break;
        if (state_ != LexState::kInQuotes) {
            c = CDqdTree::SkipComment(c);
            if (c < 0) break;
            if (c == '\r' || c == '\n') break;
        }
        if (tokenIndex_ < 3) {
            bool ended = false;
            switch (state_) {
                case LexState::kBetween:
                    ended = CDqdTree::LexBetweenTokens(c);
                    break;
                case LexState::kInWord:
                    ended = CDqdTree::LexInWord(c);
                    break;
                case LexState::kInQuotes:
                    ended = CDqdTree::LexInQuotes(c);
                    break;
                case LexState::kInParens:
                    ended = CDqdTree::LexInParens(c);
                    break;
            }
            if (ended) break;
        }
        if (CDqdTree::AtEnd()) break;
    }
    if (state_ != LexState::kBetween) ++tokenIndex_;
    return true;
}

bool CDqdTree::IsInclude(std::string_view token) const {
    return EqualsUpperAscii(token, "*INCLUDE:") || EqualsUpperAscii(token, "#INCLUDE");
}

bool CDqdTree::IsDefine(std::string_view token) const {
    return EqualsUpperAscii(token, "#DEFINE");
}

void CDqdTree::SplitPath(std::string_view value, std::vector<std::string_view>& parts) const {
    parts.clear();
    size_t start = 0;
    for (;;) {
        size_t dot = value.find('.', start);
        if (dot == std::string_view::npos) {
            parts.push_back(value.substr(start));
            return;
        }
        parts.push_back(value.substr(start, dot - start));
        start = dot + 1;
    }
}

bool CDqdTree::IsWholeComponent(std::string_view text, size_t pos, size_t length) const {
    if (pos > text.size() || length > text.size() - pos) return false;
    bool startOk = pos == 0 || text[pos - 1] == '.';
    bool endOk = pos + length == text.size() || text[pos + length] == '.';
    return startOk && endOk;
}

std::string_view CDqdTree::SubstituteDefines(std::string_view value) {
    if (defines_.empty()) return value;
    joinScratch_.clear();
    size_t start = 0;
    for (;;) {
        size_t dot = value.find('.', start);
        std::string_view part = value.substr(
            start, dot == std::string_view::npos ? std::string_view::npos : dot - start);
        auto it = defines_.find(part);
        joinScratch_.append(it != defines_.end() ? std::string_view(it->second) : part);
        if (dot == std::string_view::npos) break;
        joinScratch_.push_back('.');
        start = dot + 1;
    }
    return joinScratch_;
}

std::string CDqdTree::JoinPath(std::string_view value) const {
    std::vector<std::string_view> parts;
    SplitPath(value, parts);
    std::string out;
    for (size_t i = 0; i < parts.size(); ++i) {
        if (i) out.push_back('.');
        auto it = defines_.find(parts[i]);
        out.append(it != defines_.end() ? std::string_view(it->second) : parts[i]);
    }
    return out;
}

std::u16string CDqdTree::GetFolderOfPath(std::u16string_view path) const {
    // Windows paths separate with '\'; the platform also takes '/', and
    // native paths use it.
    size_t cut = path.find_last_of(u"\\/");
    if (cut == std::u16string_view::npos) return std::u16string();
    return std::u16string(path.substr(0, cut + 1));
}

void CDqdTree::Include(std::string_view name) {
    std::u16string path = GetFolderOfPath(sourcePath_) + ToUtf16(name);
    for (const auto& open : openFiles_) {
        if (EqualsNoCaseAscii(open, path)) Fail(ToUtf8(path) + " is included recursively");
    }
    if (openFiles_.size() >= kMaxIncludeDepth) Fail(ToUtf8(path) + " is included too deeply");
    SourceState saved{std::move(file_), sourcePath_, pushBack_};
    Parse(path);
    file_ = std::move(saved.file);
    sourcePath_ = std::move(saved.path);
    pushBack_ = saved.pushBack;
}

void CDqdTree::Parse(const std::u16string& path) {
    if (!OpenSource(path)) Fail(ToUtf8(path) + " is not found");
    openFiles_.push_back(path);
    while (CDqdTree::ReadLine()) {
        const std::string& token = tokens_[0];
        if (token.empty()) continue;
        if (IsInclude(token)) {
            Include(tokens_[1]);
        } else if (IsDefine(token)) {
            defines_.try_emplace(tokens_[1], tokens_[2]);
        } else if (IsKeyword(token)) {
            AddEntry(token, SubstituteDefines(tokens_[1]));
        } else if (IsOpenBrace(token)) {
            OpenBlock();
        } else if (IsCloseBrace(token)) {
            if (!CloseBlock()) Fail("too many close braces");
        }
    }
    if (depth_ > 0) Fail("lack of close brace");
    openFiles_.pop_back();
    CloseSource();
}

// ------------------------------------------------------------ tree building

void CDqdTree::OpenBlock() {
    if (current_->firstChild_) {
        current_ = current_->firstChild_->tail_;
    } else {
        CParseNode* head = NewNode();
        head->parent_ = current_;
        head->head_ = head;
        head->tail_ = head;
        current_->firstChild_ = head;
        current_ = head;
    }
    ++depth_;
}

bool CDqdTree::CloseBlock() {
    if (depth_ < 1) return false;
    CParseNode* parent = current_->head_->parent_;
    if (!parent) return false;
    current_ = parent;
    --depth_;
    return true;
}

void CDqdTree::AppendSibling() {
    CParseNode* head = current_->head_;
    CParseNode* node = NewNode();
    node->prev_ = head->tail_;
    head->tail_->next_ = node;
    node->head_ = head;
    node->position_ = ++head->lastPosition_;
    head->tail_ = node;
    current_ = node;
}

void CDqdTree::SetCurrent(std::string_view keyword, std::string_view value) {
    if (current_->IsPlaceholder()) return;
    CParseNode* head = current_->head_;
    if (head->index_ && !current_->keyword_.empty()) UnindexEntry(current_);
    current_->keyword_ = StoreText(keyword);
    current_->value_ = StoreText(value);
    if (head->index_) {
        IndexEntry(current_);
    } else if (head->lastPosition_ > indexThreshold_) {
        IndexChain(current_->head_);
    }
}

void CDqdTree::SetCurrentValue(std::string_view value) {
    if (current_->IsPlaceholder()) return;
    const bool indexed = current_->head_->index_ != nullptr;
    if (indexed) UnindexEntry(current_);
    current_->value_ = StoreText(value);
    if (indexed) IndexEntry(current_);
}

void CDqdTree::IndexChain(CParseNode* head) {
    indexes_.push_back(std::make_unique<ParseChainIndex>());
    head->index_ = indexes_.back().get();
    for (CParseNode* node = head->next_; node; node = node->next_) {
        if (!node->keyword_.empty()) IndexEntry(node);
    }
}

void CDqdTree::IndexEntry(CParseNode* node) {
    ParseChainIndex& chain = *node->head_->index_;
    auto byPosition = [](const CParseNode* a, const CParseNode* b) {
        return a->position_ < b->position_;
    };
    auto& k = chain.byKeyword[node->keyword_];
    k.insert(std::upper_bound(k.begin(), k.end(), node, byPosition), node);
    auto& kv = chain.byKeywordValue[ParseKeyValue{node->keyword_, node->value_}];
    kv.insert(std::upper_bound(kv.begin(), kv.end(), node, byPosition), node);
}

void CDqdTree::UnindexEntry(CParseNode* node) {
    ParseChainIndex& chain = *node->head_->index_;
    auto drop = [node](auto& map, const auto& key) {
        auto it = map.find(key);
        if (it == map.end()) return;
        auto& list = it->second;
        list.erase(std::remove(list.begin(), list.end(), node), list.end());
        if (list.empty()) map.erase(it);
    };
    drop(chain.byKeywordValue, ParseKeyValue{node->keyword_, node->value_});
    drop(chain.byKeyword, std::string_view(node->keyword_));
}

CParseNode* CDqdTree::Search(std::string_view keyword, const std::string_view* value) const {
    // Nearest match at or before the current entry, else the first after it.
    if (keyword.empty()) return nullptr;
    CParseNode* from = current_;
    if (from->head_->index_) {
        const ParseChainIndex& index = *from->head_->index_;
        const std::vector<CParseNode*>* list = nullptr;
        if (value) {
            auto it = index.byKeywordValue.find(ParseKeyValue{keyword, *value});
            if (it != index.byKeywordValue.end()) list = &it->second;
        } else {
            auto it = index.byKeyword.find(keyword);
            if (it != index.byKeyword.end()) list = &it->second;
        }
        if (!list || list->empty()) return nullptr;
        auto after = std::upper_bound(
            list->begin(), list->end(), from->position_,
            [](uint32_t position, const CParseNode* n) { return position < n->position_; });
        if (after != list->begin()) return *(after - 1);
        return list->front();
    }
    auto matches = [&](const CParseNode* n) {
        return n->keyword_ == keyword && (!value || n->value_ == *value);
    };
    for (CParseNode* n = from; n && n->prev_; n = n->prev_) {
        if (matches(n)) return n;
    }
    for (CParseNode* n = from->next_; n; n = n->next_) {
        if (matches(n)) return n;
    }
    return nullptr;
}

CParseNode* CDqdTree::FindSibling(std::string_view keyword, std::string_view value) const {
    return Search(keyword, &value);
}

CParseNode* CDqdTree::FindSiblingByKeyword(std::string_view keyword) const {
    return Search(keyword, nullptr);
}

bool CDqdTree::IsFeatureKeyword(std::string_view keyword) const {
    return keyword == "*Feature:" || keyword == "*Option:" || keyword == "*MinMaxSb:" ||
           keyword == "*MinMaxDb:" || keyword == "*InhibitCharsSb:" ||
           keyword == "*InhibitCharsDb:";
}

bool CDqdTree::IsLayoutKeyword(std::string_view keyword) const {
    return keyword == "*Tab:" || keyword == "*Dialog:" || keyword == "*PropSheet:" ||
           keyword == "*PropPage:" || keyword == "*Menu:" || keyword == "*Constraint:" ||
           keyword == "*MenuSeparator:";
}

void CDqdTree::AddEntry(std::string_view keyword, std::string_view value) {
    if (IsFeatureKeyword(keyword)) {
        if (CParseNode* same = FindSibling(keyword, value)) {
            current_ = same;
            return;
        }
    } else if (CParseNode* sibling = FindSiblingByKeyword(keyword)) {
        current_ = sibling;
        if (!sibling->firstChild_ && !IsLayoutKeyword(keyword)) {
            SetCurrentValue(value);
            return;
        }
        if (CParseNode* same = FindSibling(keyword, value)) {
            current_ = same;
            // Unlinked; a following block starts anew. (Arena entries need
            // no destruction.)
            same->firstChild_ = nullptr;
            return;
        }
    }
    AppendSibling();
    SetCurrent(keyword, value);
}

}  // namespace Qzpf
