/*
 * Builds one tree of keyword/value entries from description text or from a binary image. Load
 * picks the route: text goes line by line through ParseSource, image records through
 * LoadFromImage, and both follow the same rules for merging an entry with its siblings. chains_ is
 * a stack with one open chain per nesting level, and current_ is the entry that the next block or
 * search starts from. Texts are compared by their pool references, and long chains get an index
 * for searching. Errors leave by exception, possibly in mid-parse, so Load and LoadText both begin
 * with ResetForLoad.
 */
#include "framework/description/dqd_tree.h"

#include <algorithm>
#include <cstring>
#include <span>
#include <stdexcept>
#include <utility>

#include "framework/description/parse_chain.h"
#include "framework/util/qz_file.h"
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

// Descriptions hold about one distinct text per hundred bytes (generated
// ones with a name on every option a little more): the text table is made
// ready for that many, so that it need not grow while the source is read.
constexpr uint64_t kBytesPerText = 96;

// Only `token` is folded, so `upper` must be given in capitals already: "#include" matches
// "#INCLUDE", but nothing with a letter could match a lower-case pattern.
bool EqualsUpperAscii(std::string_view token, std::string_view upper) {
    if (token.size() != upper.size()) return false;
    for (size_t i = 0; i < token.size(); ++i) {
        char c = token[i];
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
        if (c != upper[i]) return false;
    }
    return true;
}

// Only the letters a to z are folded. Two paths that differ in the case of any other letter count
// as different files in Include's recursion test.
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

}  // namespace

// ---------------------------------------------------------------- tree set-up

CDqdTree::CDqdTree() : lexer_(std::make_unique<DqdLexer>()) {
    root_ = NewNode();
    // The root is a placeholder without texts; the top-level entries are linked behind it through
    // next_. OpenNewBlock gives every block a head of the same kind, so appending needs no special
    // case for an empty chain.
    root_->firstChild_ = CParseNode::kPlaceholder;
    current_ = root_;
    // The bottom chain has no parent, and CloseBlock refuses to pop it. From here on chains_ holds
    // one more element than depth_ counts.
    chains_.push_back({root_, nullptr, root_, 0, nullptr});
}

[[gnu::always_inline]] inline CParseNode* CDqdTree::NewNode() {
    DqdArena::Ref ref = 0;
    void* memory = arena_.Allocate(sizeof(CParseNode), alignof(CParseNode), &ref);
    return new (memory) CParseNode();
}

uint32_t CDqdTree::PositionIn(const ParseChainIndex& index, const CParseNode* node) {
    return index.positions.Find(ParseChainIndex::NodeKey(node));
}

CDqdTree::CDqdTree(const std::u16string& path) : CDqdTree() {
    Load(path);
}

// Every entry lives in the arena and holds nothing of its own: the arena's
// pages go with the tree.
CDqdTree::~CDqdTree() = default;

// Does not return. Callers rely on that: Load, for one, uses the image right after the check that
// fails when there is none.
void CDqdTree::Fail(const std::string& message) const {
    throw std::invalid_argument(message);
}

void CDqdTree::ResetForLoad() {
    // A failed earlier load may have left a source open, blocks open or a
    // line half read; every file starts clean at the top level.
    lexer_ = std::make_unique<DqdLexer>();
    lexer_->SetBulk(bulkLexing_);
    loadOpened_ = false;
    openFiles_.clear();
    blockSites_.clear();
    current_ = root_;
    // The top-level chain stays, with its tail and index, so the entries of a further load are
    // added to the tree already built. Only the chains of blocks left open are dropped.
    chains_.resize(1);
    depth_ = 0;
    defines_.clear();
    // lastDefine_ points at an element of defines_, so it must go whenever the map is cleared. The
    // first-byte table, the longest length and the substituted values are derived from the map too
    // and are reset along with it.
    lastDefine_ = nullptr;
    defineFirstBytes_.fill(false);
    emptyDefined_ = false;
    longestDefine_ = 0;
    ForgetSubstituted();
}

void CDqdTree::Load(const std::u16string& path) {
    ResetForLoad();
    CheckSourceFile(path, {});
    // The file is opened once: its first bytes tell an image from text (as
    // IsBinaryImageFile does), and a text is read on from there.
    // Whatever this cannot decide (a file over the size limit, a first read
    // that failed) goes the long way below.
    if (OpenSource(path)) {
        if (lexer_->FileSize() <= sizeLimit_) {
            lexer_->SetLimit(sizeLimit_);
            const std::span<const uint8_t> head = lexer_->Peek();
            // An image starts with two zero bytes and is longer than its header. A file no longer
            // than the header is therefore text whatever it holds, while a longer one counts as
            // text here only if two bytes could be peeked and one of them is not zero.
            const bool text = lexer_->FileSize() <= kImageHeaderBytes ||
                              (head.size() >= 2 && (head[0] != 0 || head[1] != 0));
            if (text && !lexer_->ReadFailed()) {
                // Tells ParseSource that the source is open already. It takes the flag back at
                // once, so that files included later are checked and opened in the usual way.
                loadOpened_ = true;
                Parse(path);
                return;
            }
        }
        CloseSource();
    }
    if (IsBinaryImageFile(path)) {
        DqdImageLoader loader = GetDqdImageLoader();
        std::string reason;
        std::unique_ptr<IDqdImageView> image;
        // Without a registered loader `image` stays null and `reason` empty, and the load fails
        // with the plain message.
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
    return root_;
}

void CDqdTree::Walk(const std::function<void(const CParseNode&, int)>& visit) const {
    // Explicit stack of the next entry to visit at each open level.
    std::vector<const CParseNode*> stack;
    // The walk starts behind the root's placeholder. Entries are visited before their children,
    // and the depth passed on is 0 for the top level.
    stack.push_back(root_->GetNext());
    while (!stack.empty()) {
        const CParseNode* node = stack.back();
        if (!node) {
            stack.pop_back();
            continue;
        }
        // The level is moved on to the next sibling before the children are pushed, so that the
        // walk resumes there once they are done. A block without entries pushes a null, which the
        // next round pops.
        stack.back() = node->GetNext();
        if (visit) visit(*node, static_cast<int>(stack.size()) - 1);
        if (node->firstChild_) stack.push_back(node->GetFirstRealChild());
    }
}

bool CDqdTree::IsBinaryImageFile(const std::u16string& path) {
    constexpr size_t kHeader = kImageHeaderBytes;
    CQzFile file;
    if (!file.Open(path.c_str(), CQzFile::kModeRead)) {
        // A file that cannot be opened but is listed with more bytes than a header might be an
        // image, so it is an error here. Otherwise the answer is false, and the text route reports
        // what is wrong with the file.
        if (FileSizeByListing(path) > kHeader) Fail(ToUtf8(path) + " cannot be read");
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
    // Record 0 is not an entry: 0 in firstChild means that there are no children, and as `first`
    // it selects the run starting at record 1.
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
        // Say record 1 is an entry with firstChild 3, record 2 a terminator, 3 an entry and 4 a
        // terminator. Entry 1 opens a block and pushes run 3; record 4 ends that run and closes
        // the block; record 2 then ends the outermost run, which has no block to close.
        if (record.terminator) {
            runs.pop_back();
            if (!runs.empty()) CloseBlock();
            continue;
        }
        // The run is advanced before the child run is pushed, since afterwards runs.back() is the
        // child's.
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
    if (!lexer_->OpenFile(path)) return false;
    // Include resolves names against the folder of this path, so it changes only when the lexer
    // really has the file open.
    sourcePath_ = path;
    return true;
}

void CDqdTree::CloseSource() {
    lexer_->Close();
}

void CDqdTree::SetBulkLexing(bool on) {
    // The setting is remembered as well as handed on, because ResetForLoad and Include create new
    // lexers that have to be given it.
    bulkLexing_ = on;
    lexer_->SetBulk(on);
}

// This and the small methods below work on whichever lexer is current; while an included file is
// read, that is the included file's own.
int CDqdTree::ReadChar() {
    return lexer_->ReadChar();
}

bool CDqdTree::AtEnd() {
    return lexer_->AtEnd();
}

int CDqdTree::CharClass(int c) const {
    return DqdLexer::CharClass(c);
}

void CDqdTree::AppendChar(int c) {
    lexer_->AppendChar(c);
}

int CDqdTree::SkipComment(int c) {
    return lexer_->SkipComment(c);
}

bool CDqdTree::LexBetweenTokens(int c) {
    return lexer_->LexBetweenTokens(c);
}

bool CDqdTree::LexInWord(int c) {
    return lexer_->LexInWord(c);
}

bool CDqdTree::LexInParens(int c) {
    return lexer_->LexInParens(c);
}

bool CDqdTree::LexInQuotes(int c) {
    return lexer_->LexInQuotes(c);
}

bool CDqdTree::ReadLine() {
    return lexer_->ReadLine();
}

bool CDqdTree::IsInclude(std::string_view token) const {
    return EqualsUpperAscii(token, "*INCLUDE:") || EqualsUpperAscii(token, "#INCLUDE");
}

bool CDqdTree::IsDefine(std::string_view token) const {
    return EqualsUpperAscii(token, "#DEFINE");
}

// The parts are views into `value` and live only as long as it does. Empty parts are kept: "A..B"
// gives "A", "" and "B", and an empty text gives one empty part.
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
    // The length is compared with what is left after `pos`, so that a huge `length` cannot wrap
    // around in a sum. In "A.BC.D", position 2 with length 2 is a whole component; with length 1
    // it is not, as 'C' follows instead of a dot.
    if (pos > text.size() || length > text.size() - pos) return false;
    bool startOk = pos == 0 || text[pos - 1] == '.';
    bool endOk = pos + length == text.size() || text[pos + length] == '.';
    return startOk && endOk;
}

// A quick filter before the map: false is certain, true only means that the map has to be asked.
// This holds as long as every name added to defines_ also updates emptyDefined_ or
// defineFirstBytes_, and longestDefine_.
[[gnu::always_inline]] inline bool CDqdTree::MayBeDefine(std::string_view component) const {
    if (component.empty()) return emptyDefined_;
    return component.size() <= longestDefine_ &&
           defineFirstBytes_[static_cast<uint8_t>(component.front())];
}

const std::string* CDqdTree::DefineOf(std::string_view component) {
    if (!MayBeDefine(component)) return nullptr;
    // Most descriptions name one define over and over: the one found last
    // is tried before the map.
    if (lastDefine_ && std::string_view(lastDefine_->first) == component)
        return &lastDefine_->second;
    const auto it = defines_.find(component);
    if (it == defines_.end()) return nullptr;
    lastDefine_ = &*it;
    return &it->second;
}

// With B defined as "XY", "A.B.C" is copied from its second component on: first the untouched
// "A.", then "XY" and a dot, then "C", which gives "A.XY.C". Replacement text is not searched for
// further defines. The result may be a view of joinScratch_, so it has to be used or interned
// before the next call.
std::string_view CDqdTree::SubstituteDefines(std::string_view value) {
    if (defines_.empty()) return value;
    // Most values name no define: they are handed on as they are. Values
    // are short, so their components are cut by a plain loop; the first
    // component replaced starts the copy, written straight into the scratch
    // text (which only grows).
    const char* const begin = value.data();
    const char* const end = begin + value.size();
    size_t used = 0;
    bool copying = false;
    auto put = [&](const char* bytes, size_t count) {
        // `used` never exceeds the size of the scratch text, so the subtraction cannot wrap. The
        // pointer is taken only after the resize, which may move the text.
        if (count > joinScratch_.size() - used)
            joinScratch_.resize(std::max(2 * joinScratch_.size(), used + count + 64));
        char* const to = joinScratch_.data() + used;
        if (count <= 8) {
            for (size_t i = 0; i < count; ++i) to[i] = bytes[i];
        } else {
            std::memcpy(to, bytes, count);
        }
        used += count;
    };
    for (const char* start = begin;;) {
        const char* dot = start;
        while (dot != end && *dot != '.') ++dot;
        const std::string_view part(start, static_cast<size_t>(dot - start));
        const std::string* replacement = DefineOf(part);
        if (replacement && !copying) {
            put(begin, static_cast<size_t>(start - begin));
            copying = true;
        }
        if (copying) {
            if (replacement)
                put(replacement->data(), replacement->size());
            else
                put(part.data(), part.size());
            if (dot != end) put(".", 1);
        }
        if (dot == end) break;
        start = dot + 1;
    }
    return copying ? std::string_view(joinScratch_.data(), used) : value;
}

[[gnu::always_inline]] inline DqdArena::Ref CDqdTree::SubstitutedRef(std::string_view value) {
    // Values too long for a slot's byte array go without the cache.
    if (value.size() > sizeof(SubstitutedSlot::bytes))
        return texts_.Intern(SubstituteDefines(value));
    // The slot is chosen by the hash of the value as written, before any replacement; the mask
    // needs kSubstitutedSlots to be a power of two. A different value that falls on the same slot
    // simply overwrites it.
    SubstitutedSlot& slot = substituted_[DqdTextPool::Hash(value) & (kSubstitutedSlots - 1)];
    if (slot.ref && slot.length == value.size() &&
        text_pool_detail::SameBytes(slot.bytes, value.data(), value.size()))
        return slot.ref;
    const DqdArena::Ref ref = texts_.Intern(SubstituteDefines(value));
    // Reference 0 also marks a slot as empty, so a value whose replacement is the empty text is
    // worked out again each time. The cached references hold for the present defines only, which
    // is why a new define calls ForgetSubstituted.
    slot.ref = ref;
    slot.length = static_cast<uint8_t>(value.size());
    std::memcpy(slot.bytes, value.data(), value.size());
    return ref;
}

// Gives the same text as SubstituteDefines, but changes neither the scratch text nor the define
// found last, so it can be const and its result belongs to the caller.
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
    // Without a separator the folder is empty, and an included name is then used as it stands.
    // Otherwise the separator is kept, so "dir/main.txt" gives "dir/" and the name can be appended
    // directly.
    if (cut == std::u16string_view::npos) return std::u16string();
    return std::u16string(path.substr(0, cut + 1));
}

void CDqdTree::Include(std::string_view name) {
    std::u16string path = GetFolderOfPath(sourcePath_) + ToUtf16(name);
    // The place of the include line is worked out while the including file's lexer is still
    // current. It prefixes the errors raised here and those about opening the included file.
    const std::string site = Where(openFiles_.size() - 1, lexer_->LineStart()) + ": ";
    for (const auto& open : openFiles_) {
        if (!EqualsNoCaseAscii(open.path, path)) continue;
        std::string chain;
        // The message lists the open files from the outermost inwards and ends with the repeated
        // path, as in "a -> b -> a".
        for (const auto& file : openFiles_) chain += ToUtf8(file.path) + " -> ";
        Fail(site + ToUtf8(path) + " is included recursively (" + chain + ToUtf8(path) + ")");
    }
    if (openFiles_.size() >= kMaxIncludeDepth)
        Fail(site + ToUtf8(path) + " is included too deeply (more than " +
             std::to_string(kMaxIncludeDepth) + " levels)");
    // The including file's lexer waits, mid-line state and all, while the
    // included file is read by its own.
    std::unique_ptr<DqdLexer> outer = std::exchange(lexer_, std::make_unique<DqdLexer>());
    lexer_->SetBulk(bulkLexing_);
    const std::u16string outerPath = sourcePath_;
    ParseSource({path, {}, false}, site);
    // Reached only when the included file was read to its end. After an exception the included
    // file's lexer and path stay in place until ResetForLoad replaces the lexer.
    lexer_ = std::move(outer);
    sourcePath_ = outerPath;
}

void CDqdTree::Parse(const std::u16string& path) {
    ParseSource({path, {}, false}, {});
}

// The bytes are only viewed, also by the entry in openFiles_ that error messages count lines in,
// so the caller must keep them until this returns. `path` names the source in messages and gives
// the folder for its includes.
void CDqdTree::LoadText(std::span<const uint8_t> text, const std::u16string& path) {
    ResetForLoad();
    ParseSource({path, text, true}, {});
}

std::string CDqdTree::SizeLimitText() const {
    // A limit of 8388608 reads "8 MiB"; one that is no whole number of MiB, such as 1000000, is
    // given in bytes.
    if (sizeLimit_ % (uint64_t{1} << 20) == 0) return std::to_string(sizeLimit_ >> 20) + " MiB";
    return std::to_string(sizeLimit_) + " bytes";
}

void CDqdTree::CheckSourceFile(const std::u16string& path, const std::string& site) const {
    const DWORD attributes = GetFileAttributesW(path.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) {
        const DWORD error = GetLastError();
        // An empty path is reported as not found whatever error code the system gives for it.
        if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND || path.empty())
            Fail(site + ToUtf8(path) + " is not found");
        Fail(site + ToUtf8(path) + " cannot be read (error " + std::to_string(error) + ")");
    }
    if (attributes & FILE_ATTRIBUTE_DIRECTORY)
        Fail(site + ToUtf8(path) + " is a folder, not a description file");
    // Devices and pipes may never end (or block when opened).
    if (attributes & FILE_ATTRIBUTE_DEVICE) Fail(site + ToUtf8(path) + " is not a regular file");
}

void CDqdTree::CheckEncoding(const std::u16string& path) {
    // Peek leaves the bytes unread, so this has to run before the first line is taken. A UTF-8
    // mark is skipped, as it would otherwise become part of the first token.
    std::span<const uint8_t> head = lexer_->Peek();
    if (head.size() >= 3 && head[0] == 0xEF && head[1] == 0xBB && head[2] == 0xBF) {
        lexer_->Skip(3);
        return;
    }
    const bool bom = head.size() >= 2 &&
                     ((head[0] == 0xFF && head[1] == 0xFE) || (head[0] == 0xFE && head[1] == 0xFF));
    // Without a mark: ASCII text in UTF-16 has every other byte zero.
    const bool zeros = head.size() >= 4 && ((head[0] && !head[1] && head[2] && !head[3]) ||
                                            (!head[0] && head[1] && !head[2] && head[3]));
    if (bom || zeros)
        Fail(ToUtf8(path) +
             " is UTF-16 text; description files are 8-bit text (UTF-8 or the ANSI code page)");
}

std::string CDqdTree::Where(size_t file, uint64_t offset) const {
    if (file >= openFiles_.size()) return {};
    const OpenFile& source = openFiles_[file];
    // Lines are not counted while parsing; an offset is turned into a line number only when a
    // message needs one. For a file on disk this goes by its path, not by the open lexer. A result
    // of 0 leaves the line out of the message.
    const uint32_t line = source.inMemory ? DqdLexer::LineOf(source.text, offset)
                                          : DqdLexer::LineOf(source.path, offset);
    std::string where = ToUtf8(source.path);
    if (line > 0) where += ", line " + std::to_string(line);
    return where;
}

uint64_t CDqdTree::ArenaReading::BytesLeft() const {
    if (tree.openFiles_.empty()) return 0;
    const OpenFile& source = tree.openFiles_.back();
    const uint64_t bytes = source.inMemory ? source.text.size() : tree.lexer_->FileSize();
    // The line start is capped at the size, so the result falls to 0 and does not wrap around.
    return bytes - std::min(bytes, tree.lexer_->LineStart());
}

// The first test that fits decides, so include and define lines are singled out before the general
// keyword test can claim them.
CDqdTree::LineKind CDqdTree::KindOf(std::string_view token) const {
    if (token.empty()) return kIgnoredLine;
    if (IsInclude(token)) return kIncludeLine;
    if (IsDefine(token)) return kDefineLine;
    if (IsKeyword(token)) return kEntryLine;
    if (IsOpenBrace(token)) return kOpenLine;
    if (IsCloseBrace(token)) return kCloseLine;
    return kIgnoredLine;
}

void CDqdTree::TakeLine(LineKind kind, size_t self) {
    switch (kind) {
        case kIgnoredLine:
            break;
        case kIncludeLine:
            Include(lexer_->TokenView(1));
            break;
        case kDefineLine: {
            const std::string_view name = lexer_->TokenView(1);
            // The first definition of a name wins; a later one with the same name changes nothing,
            // and the filters and cached values then stay valid.
            if (defines_.try_emplace(std::string(name), lexer_->TokenView(2)).second) {
                if (name.empty())
                    emptyDefined_ = true;
                else
                    defineFirstBytes_[static_cast<uint8_t>(name.front())] = true;
                longestDefine_ = std::max(longestDefine_, name.size());
                // A value cached earlier may contain the name just defined, so the cached results
                // can no longer be used.
                ForgetSubstituted();
            }
            break;
        }
        case kEntryLine:
            AddEntry(lexer_->TokenView(0), SubstituteDefines(lexer_->TokenView(1)));
            break;
        case kOpenLine:
            OpenBlock();
            // blockSites_ is kept in step with the blocks opened from text, so that a missing
            // brace can be reported with the place where its block began.
            blockSites_.push_back({self, lexer_->LineStart()});
            break;
        case kCloseLine:
            if (!CloseBlock()) Fail(Where(self, lexer_->LineStart()) + ": too many close braces");
            if (!blockSites_.empty()) blockSites_.pop_back();
            break;
    }
}

namespace {

// `bytes` may be at most 8; the bytes of the word not loaded stay zero.
uint64_t LoadWord(const char* p, size_t bytes) {
    uint64_t v = 0;
    std::memcpy(&v, p, bytes);
    return v;
}

}  // namespace

// The returned reference is good only until the next call, which may overwrite the slot or
// uncachedKeyword_.
[[gnu::always_inline]] inline const CDqdTree::KeywordInfo& CDqdTree::KeywordOf(
    std::string_view token) {
    const size_t n = token.size();
    if (n == 0 || n > 16) {
        uncachedKeyword_ = DescribeKeyword(token);
        return uncachedKeyword_;
    }
    // The length and two loads that together cover every byte tell the
    // token apart from any other of up to 16 bytes.
    const char* p = token.data();
    uint64_t head, tail;
    // The two loads may overlap. For 12 bytes, head takes bytes 0 to 7 and tail bytes 4 to 11; for
    // 5 bytes, they take 0 to 3 and 1 to 4.
    if (n >= 8) {
        head = LoadWord(p, 8);
        tail = LoadWord(p + n - 8, 8);
    } else if (n >= 4) {
        head = LoadWord(p, 4);
        tail = LoadWord(p + n - 4, 4);
    } else {
        // One to three bytes are all caught by the first, middle and last: two bytes give
        // positions 0, 1 and 1, three give 0, 1 and 2. The length kept in the slot tells "a" from
        // "aa".
        head = static_cast<uint8_t>(p[0]) |
               static_cast<uint64_t>(static_cast<uint8_t>(p[n / 2])) << 8 |
               static_cast<uint64_t>(static_cast<uint8_t>(p[n - 1])) << 16;
        tail = 0;
    }
    const uint64_t mixed = (head ^ (tail * 0xC2B2AE3D27D4EB4Full) ^ n) * 0x9E3779B97F4A7C15ull;
    // In sets of two (the one seen last first), so that two keywords of
    // one set that take turns both stay.
    KeywordSlot* const set = &keywordSlots_[(mixed >> (64 - kKeywordSlotBits)) & ~size_t{1}];
    auto holds = [&](const KeywordSlot& slot) {
        return slot.size == n && slot.head == head && slot.tail == tail;
    };
    if (holds(set[0])) return set[0].info;
    if (holds(set[1])) return set[1].info;
    // A miss moves the first entry to the second place and drops the one that was there. A hit in
    // the second place leaves the order as it is.
    set[1] = set[0];
    set[0].info = DescribeKeyword(token);
    set[0].size = static_cast<uint32_t>(n);
    set[0].head = head;
    set[0].tail = tail;
    return set[0].info;
}

CDqdTree::KeywordInfo CDqdTree::DescribeKeyword(std::string_view token) {
    KeywordInfo info;
    info.kind = KindOf(token);
    if (info.kind == kEntryLine) {
        // Only keywords of entries go into the pool; braces, directives and ignored tokens need no
        // reference. The pool never removes a text, so a reference kept in a slot stays good.
        info.ref = texts_.Intern(token);
        info.feature = IsFeatureKeyword(token);
        info.layout = IsLayoutKeyword(token);
    }
    return info;
}

[[gnu::always_inline]] inline void CDqdTree::AddCommonEntry(const KeywordInfo& keyword,
                                                            std::string_view value, bool dot) {
    // A value without a dot is one component: a "#DEFINE" only when it is
    // one as a whole.
    const DqdArena::Ref v = !defines_.empty() && (dot || MayBeDefine(value)) ? SubstitutedRef(value)
                                                                             : texts_.Intern(value);
    const DqdArena::Ref k = keyword.ref;
    // AddEntry's steps, on the texts' references.
    if (keyword.feature) {
        // A feature keyword is matched together with its value, so each distinct value has an
        // entry of its own. A match keeps its block, and a following open brace adds to it.
        if (CParseNode* same = Search(k, &v)) {
            current_ = same;
            return;
        }
    } else if (CParseNode* sibling = Search(k, nullptr)) {
        current_ = sibling;
        // An entry without a block just takes the new value: "*X: 1" followed by "*X: 2" leaves
        // one entry with the value 2. Layout keywords are excepted, since several of them with
        // different values stand side by side.
        if (!sibling->firstChild_ && !keyword.layout) {
            SetCurrentValueRef(v);
            return;
        }
        if (CParseNode* same = Search(k, &v)) {
            current_ = same;
            // The old block is unlinked, so an open brace after this line starts an empty one.
            // These branches have to stay the same as those in AddEntry, or images and text would
            // build different trees.
            same->firstChild_ = 0;
            return;
        }
    }
    AppendEntry();
    SetCurrentRefs(k, v);
}

void CDqdTree::ParseSource(const OpenFile& source, const std::string& site) {
    const std::u16string& path = source.path;
    if (source.inMemory) {
        if (source.text.size() > sizeLimit_)
            Fail(ToUtf8(path) + " is larger than the description size limit of " + SizeLimitText());
        lexer_->OpenMemory(source.text);
        sourcePath_ = path;
    } else {
        // Load checked and opened the file it hands on already.
        if (!std::exchange(loadOpened_, false)) {
            CheckSourceFile(path, site);
            if (!OpenSource(path))
                Fail(site + ToUtf8(path) + " cannot be read (error " +
                     std::to_string(GetLastError()) + ")");
        }
        if (lexer_->FileSize() > sizeLimit_)
            Fail(site + ToUtf8(path) + " is larger than the description size limit of " +
                 SizeLimitText());
        lexer_->SetLimit(sizeLimit_);
    }
    // Room for what the source will add, from its size: a large description
    // would otherwise regrow the text table step by step and fault in its
    // first entry pages one by one.
    if (presizing_) {
        const uint64_t bytes = source.inMemory ? source.text.size() : lexer_->FileSize();
        arena_.Expect(bytes, &arenaReading_);
        // A source of 9600 bytes, for example, makes room for 100 texts beyond those already in
        // the pool.
        texts_.Reserve(texts_.Count() + static_cast<size_t>(bytes / kBytesPerText));
    }
    CheckEncoding(path);
    // Empty lines are skipped below, so the LF of CR LF need not make one.
    lexer_->SetJoinCrLf(true);
    openFiles_.push_back(source);
    // Included files are pushed behind this one and popped again before its next line, so the
    // index keeps naming this source.
    const size_t self = openFiles_.size() - 1;
    // What a lone brace's line makes, told once for the source.
    const LineKind openBraceKind = KindOf("{"), closeBraceKind = KindOf("}");
    // The lexer's own ReadLine (CDqdTree::ReadLine only hands on to it).
    DqdLexer& lexer = *lexer_;
    // An include line swaps lexer_ for another during its TakeLine, but moves only the owning
    // pointer. The object that `lexer` refers to stays where it is and is current again when the
    // line is done.
    while (lexer.ReadLine()) {
        switch (lexer_->LineShape()) {
            case DqdLexer::kGeneral:
                TakeLine(KindOf(lexer_->TokenView(0)), self);
                break;
            case DqdLexer::kKeywordLine: {
                // The keyword's kind and text are known from its earlier lines.
                const KeywordInfo& keyword = KeywordOf(lexer_->TokenView(0));
                if (keyword.kind == kEntryLine)
                    AddCommonEntry(keyword, lexer_->TokenView(1), lexer_->ValueHasDot());
                else
                    TakeLine(keyword.kind, self);
                break;
            }
            // A lone brace most often opens or closes a block (as TakeLine).
            case DqdLexer::kOpenBraceLine:
                // KindOf has the last word on what a brace means: the short cut below is taken
                // only when it calls "{" an opening line, and likewise for "}" further down.
                if (openBraceKind != kOpenLine) {
                    TakeLine(openBraceKind, self);
                    break;
                }
                // Most open a block of an entry that has none yet.
                if (current_->firstChild_ & ~CParseNode::kPlaceholder)
                    CDqdTree::OpenBlock();
                else
                    OpenNewBlock();
                blockSites_.push_back({self, lexer_->LineStart()});
                break;
            case DqdLexer::kCloseBraceLine:
                if (closeBraceKind != kCloseLine) {
                    TakeLine(closeBraceKind, self);
                    break;
                }
                if (!CloseBlock())
                    Fail(Where(self, lexer_->LineStart()) + ": too many close braces");
                if (!blockSites_.empty()) blockSites_.pop_back();
                break;
        }
    }
    // Both flags are looked at only now because ReadLine also ends the loop when the limit or a
    // read error stops it. Without them a source cut short could pass for a complete one.
    if (lexer_->Overflowed())
        Fail(ToUtf8(path) + " is larger than the description size limit of " + SizeLimitText());
    if (lexer_->ReadFailed()) Fail(ToUtf8(path) + " cannot be read to its end");
    // depth_ counts over all open files. An include line inside an open block therefore fails
    // here, unless the included file closes that block too.
    if (depth_ > 0) {
        std::string message = ToUtf8(path) + ": lack of close brace";
        if (!blockSites_.empty()) {
            const BlockSite& open = blockSites_.back();
            std::string where = Where(open.file, open.offset);
            const size_t line = where.rfind(", line ");
            if (open.file == self && line != std::string::npos) where = where.substr(line + 2);
            message += " (the block opened at " + where + " is not closed)";
        }
        Fail(message);
    }
    openFiles_.pop_back();
    CloseSource();
}

// ------------------------------------------------------------ tree building

void CDqdTree::OpenBlock() {
    if (CParseNode* head = current_->GetFirstChild()) {
        // Entries of a block opened again go after the existing ones.
        OpenChain chain{head, current_, head, 0, nullptr};
        // An indexed chain already knows its tail and length. A short one is walked to its end,
        // which also notes its texts again, as Search would otherwise take the masks of the new
        // record to mean that nothing matches.
        auto it = indexOfHead_.find(head);
        if (it != indexOfHead_.end()) {
            chain.index = it->second;
            chain.tail = chain.index->tail;
            chain.length = chain.index->length;
        } else {
            while (CParseNode* next = NodeAt(chain.tail->next_)) {
                chain.tail = next;
                ++chain.length;
                chain.Note(next->keyword_, next->value_);
            }
        }
        chains_.push_back(chain);
        // current_ moves to the last entry, so a search prefers the match nearest to the end of
        // the reopened block.
        current_ = chain.tail;
        ++depth_;
    } else {
        OpenNewBlock();
    }
}

[[gnu::always_inline]] inline void CDqdTree::OpenNewBlock() {
    // Only for an entry that has no block yet, because the link to an existing one would be
    // overwritten. The new head is a placeholder, and current_ stays on it until the first entry
    // is appended.
    CParseNode* const head = NewNode();
    head->firstChild_ = CParseNode::kPlaceholder;
    // A placeholder given a block stays a placeholder.
    current_->firstChild_ =
        DqdArena::RefOf(head) | (current_->firstChild_ & CParseNode::kPlaceholder);
    chains_.push_back({head, current_, head, 0, nullptr});
    current_ = head;
    ++depth_;
}

bool CDqdTree::CloseBlock() {
    if (depth_ < 1 || chains_.size() < 2) return false;
    // The entry that owns the block becomes current again, so the next search starts from it and a
    // further open brace reopens its block.
    CParseNode* parent = chains_.back().parent;
    if (!parent) return false;
    chains_.pop_back();
    current_ = parent;
    --depth_;
    return true;
}

void CDqdTree::AppendSibling() {
    AppendEntry();
}

[[gnu::always_inline]] inline void CDqdTree::AppendEntry() {
    OpenChain& chain = chains_.back();
    CParseNode* node = NewNode();
    // The new entry goes behind the chain's tail, not behind current_, which a match may have left
    // in the middle of the chain.
    chain.tail->next_ = DqdArena::RefOf(node);
    chain.tail = node;
    ++chain.length;
    if (chain.index) {
        chain.index->tail = node;
        chain.index->length = chain.length;
        // The length has been raised already, so it equals the entry's position, counted from 1.
        // The entry gets into the keyword lists only when its texts are set.
        chain.index->positions.Slot(ParseChainIndex::NodeKey(node)) = chain.length;
    }
    current_ = node;
}

void CDqdTree::SetCurrent(std::string_view keyword, std::string_view value) {
    DqdArena::Ref k = RefOf(keyword, 0), v = RefOf(value, 1);
    if (!k) k = texts_.Intern(keyword);
    if (!v) v = texts_.Intern(value);
    SetCurrentRefs(k, v);
}

[[gnu::always_inline]] inline void CDqdTree::SetCurrentRefs(DqdArena::Ref keyword,
                                                            DqdArena::Ref value) {
    if (current_->IsPlaceholder()) return;
    OpenChain& chain = chains_.back();
    // The old texts are the keys under which the entry is listed, so it must be taken out before
    // they change. An entry just appended has no keyword yet and is in no list.
    if (chain.index && current_->keyword_) UnindexEntry(*chain.index, current_);
    current_->keyword_ = keyword;
    current_->value_ = value;
    chain.Note(keyword, value);
    if (chain.index) {
        IndexEntry(*chain.index, current_, CurrentPosition(chain));
    } else if (chain.length > indexThreshold_) {
        // Done after the texts are set, so that the current entry is listed with the rest. From
        // then on each change keeps the index up to date, and it is not built again.
        IndexChain(chain);
    }
}

void CDqdTree::SetCurrentValue(std::string_view value) {
    const DqdArena::Ref v = RefOf(value, 1);
    SetCurrentValueRef(v ? v : texts_.Intern(value));
}

void CDqdTree::SetCurrentValueRef(DqdArena::Ref value) {
    if (current_->IsPlaceholder()) return;
    OpenChain& chain = chains_.back();
    ParseChainIndex* index = chain.index;
    // As in SetCurrentRefs, the entry leaves its lists under the old value before it is listed
    // under the new one. Its position does not change.
    if (index) UnindexEntry(*index, current_);
    current_->value_ = value;
    chain.Note(current_->keyword_, value);
    if (index) IndexEntry(*index, current_, CurrentPosition(chain));
}

void CDqdTree::IndexChain(OpenChain& chain) {
    indexes_.push_back(std::make_unique<ParseChainIndex>());
    chain.index = indexes_.back().get();
    chain.index->tail = chain.tail;
    chain.index->length = chain.length;
    // The chain's record in chains_ goes when its block closes. This entry lets OpenBlock find the
    // index again from the block's head.
    indexOfHead_[chain.head] = chain.index;
    uint32_t position = 0;
    for (CParseNode* node = chain.head->GetNext(); node; node = node->GetNext()) {
        uint32_t& at = chain.index->positions.Slot(ParseChainIndex::NodeKey(node));
        if (at == 0) at = position + 1;
        ++position;
        // An entry without a keyword is not listed, since Search never looks for reference 0, but
        // it still takes up a position.
        if (node->keyword_) IndexEntry(*chain.index, node, position);
    }
}

// Every entry is listed twice, by keyword alone and by keyword with value, for the two kinds of
// search. The lists must stay sorted by position, as SearchIndex looks them up by bisection.
void CDqdTree::IndexEntry(ParseChainIndex& chain, CParseNode* node, uint32_t position) {
    const ParseChainIndex::Item item{position, node};
    chain.ListFor(chain.byKeyword, node->keyword_).Insert(item);
    chain.ListFor(chain.byKeywordValue, ParseChainIndex::Key(node->keyword_, node->value_))
        .Insert(item);
}

void CDqdTree::UnindexEntry(ParseChainIndex& chain, CParseNode* node) {
    auto drop = [&chain, node](const ParseChainIndex::Table& table, uint64_t key) {
        // The tables hold list numbers counted from 1, so that 0 can mean that there is no list;
        // hence the 1 taken off.
        if (const uint32_t number = table.Find(key)) chain.lists[number - 1].Remove(node);
    };
    drop(chain.byKeywordValue, ParseChainIndex::Key(node->keyword_, node->value_));
    drop(chain.byKeyword, node->keyword_);
}

[[gnu::always_inline]] inline CParseNode* CDqdTree::Search(DqdArena::Ref keyword,
                                                           const DqdArena::Ref* value) const {
    // Nearest match at or before the current entry, else the first after it.
    if (keyword == 0) return nullptr;
    const OpenChain& chain = chains_.back();
    // The index and the plain walk must give the same answer, or a chain would merge entries
    // differently once it grows past the threshold. The masks can only rule a match out: different
    // texts may share a bit, so a set bit still needs the walk.
    if (chain.index) return SearchIndex(chain, keyword, value);
    // Most searches in a short chain find nothing, which its masks tell.
    if (!(chain.keywords & MaskBit(keyword))) return nullptr;
    if (value && !(chain.pairs & MaskBit(ParseChainIndex::Key(keyword, *value)))) return nullptr;
    return SearchChain(chain, keyword, value);
}

CParseNode* CDqdTree::SearchIndex(const OpenChain& chain, DqdArena::Ref keyword,
                                  const DqdArena::Ref* value) const {
    const ParseChainIndex* index = chain.index;
    const ParseChainIndex::List* list =
        value ? index->ListOf(index->byKeywordValue, ParseChainIndex::Key(keyword, *value))
              : index->ListOf(index->byKeyword, keyword);
    if (!list || list->empty()) return nullptr;
    // Finds the first item past the current position; the one before it is the nearest at or
    // before. With items at 2, 5 and 9, position 6 gives the entry at 5, and position 1 has none
    // before it and gives the one at 2.
    auto after = std::upper_bound(
        list->begin(), list->end(), CurrentPosition(chain),
        [](uint32_t position, const ParseChainIndex::Item& i) { return position < i.position; });
    if (after != list->begin()) return (after - 1)->node;
    return list->begin()->node;
}

CParseNode* CDqdTree::SearchChain(const OpenChain& chain, DqdArena::Ref keyword,
                                  const DqdArena::Ref* value) const {
    auto matches = [&](const CParseNode* n) {
        return n->keyword_ == keyword && (!value || n->value_ == *value);
    };
    // Walking the chain from its start: the last match up to the current
    // entry, else the first one after it.
    CParseNode* before = nullptr;
    CParseNode* n = NodeAt(chain.head->next_);
    // While current_ is still the head there is nothing before it, and the first match in the
    // chain is the answer.
    if (current_ != chain.head) {
        for (; n; n = NodeAt(n->next_)) {
            if (matches(n)) before = n;
            if (n == current_) {
                // Steps past the current entry, which has been compared already, so that the
                // second loop sees only what follows it.
                n = NodeAt(n->next_);
                break;
            }
        }
        if (before) return before;
    }
    for (; n; n = NodeAt(n->next_)) {
        if (matches(n)) return n;
    }
    return nullptr;
}

DqdArena::Ref CDqdTree::RefOf(std::string_view text, int which) const {
    // The texts AddEntry passes on were kept when it began; anything else is
    // looked up (a text the pool does not hold is on no entry).
    const std::string_view& known = which == 0 ? adding_.keyword : adding_.value;
    // Compares address and length, not the bytes, so this costs next to nothing. It answers only
    // for the very views handed to AddEntry; an equal text stored elsewhere goes through the pool.
    if (adding_.active && text.data() == known.data() && text.size() == known.size())
        return which == 0 ? adding_.k : adding_.v;
    return texts_.Find(text);
}

CParseNode* CDqdTree::FindSibling(std::string_view keyword, std::string_view value) const {
    const DqdArena::Ref k = RefOf(keyword, 0), v = RefOf(value, 1);
    // Reference 0 stands both for the empty text and for one the pool does not hold. Only the
    // empty value may go on to the search; an unknown one is on no entry.
    if (!k || (!v && !value.empty())) return nullptr;
    return Search(k, &v);
}

CParseNode* CDqdTree::FindSiblingByKeyword(std::string_view keyword) const {
    const DqdArena::Ref k = RefOf(keyword, 0);
    return k ? Search(k, nullptr) : nullptr;
}

// The comparison is exact, including case and the colon. These keywords are matched by keyword and
// value together, and a repeated one keeps its block.
bool CDqdTree::IsFeatureKeyword(std::string_view keyword) const {
    // By length first: most keywords of a description are none of these.
    switch (keyword.size()) {
        case 8:
            return keyword == "*Option:";
        case 9:
            return keyword == "*Feature:";
        case 10:
            return keyword == "*MinMaxSb:" || keyword == "*MinMaxDb:";
        case 16:
            return keyword == "*InhibitCharsSb:" || keyword == "*InhibitCharsDb:";
        default:
            return false;
    }
}

// A repeated keyword of this group never has its value replaced: with a new value it becomes a
// further entry, and with a known one that entry is used again and its block dropped.
bool CDqdTree::IsLayoutKeyword(std::string_view keyword) const {
    switch (keyword.size()) {
        case 5:
            return keyword == "*Tab:";
        case 6:
            return keyword == "*Menu:";
        case 8:
            return keyword == "*Dialog:";
        case 10:
            return keyword == "*PropPage:";
        case 11:
            return keyword == "*PropSheet:";
        case 12:
            return keyword == "*Constraint:";
        case 15:
            return keyword == "*MenuSeparator:";
        default:
            return false;
    }
}

void CDqdTree::AddEntry(std::string_view keyword, std::string_view value) {
    // Both texts end up in the pool on every path (on a new entry, a changed
    // value, or an entry that already has them), so they are kept first and
    // the siblings compared by reference.
    struct AddingScope {
        AddingScope(CDqdTree& tree, std::string_view keyword, std::string_view value) : tree(tree) {
            tree.adding_ = {keyword, value, tree.texts_.Intern(keyword), tree.texts_.Intern(value),
                            true};
        }
        // Runs on every way out, exceptions included. The views in adding_ belong to the caller,
        // and RefOf must not compare against them once this call is over.
        ~AddingScope() { tree.adding_.active = false; }
        CDqdTree& tree;
    } adding(*this, keyword, value);
    if (IsFeatureKeyword(keyword)) {
        if (CParseNode* same = FindSibling(keyword, value)) {
            current_ = same;
            return;
        }
    } else if (CParseNode* sibling = FindSiblingByKeyword(keyword)) {
        // Set before the value is compared, so that SetCurrentValue changes this sibling and the
        // second search starts from it. If neither applies, the new entry still goes to the end of
        // the chain.
        current_ = sibling;
        if (!sibling->firstChild_ && !IsLayoutKeyword(keyword)) {
            SetCurrentValue(value);
            return;
        }
        if (CParseNode* same = FindSibling(keyword, value)) {
            current_ = same;
            // Unlinked; a following block starts anew. (Arena entries need
            // no destruction.)
            same->firstChild_ = 0;
            return;
        }
    }
    AppendSibling();
    SetCurrent(keyword, value);
}

}  // namespace Qzpf
