#include "framework/description/dqd_lexer.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "platform/kernel/fileapi.h"
#include "platform/kernel/memoryapi.h"

namespace Qzpf {
namespace {

constexpr std::array<uint8_t, 256> MakeClassTable() {
    std::array<uint8_t, 256> table{};
    for (auto& k : table) k = DqdLexer::kOther;
    table['"'] = DqdLexer::kQuote;
    table['('] = DqdLexer::kOpenParen;
    table[')'] = DqdLexer::kCloseParen;
    table['{'] = DqdLexer::kOpenBrace;
    table['}'] = DqdLexer::kCloseBrace;
    table[' '] = DqdLexer::kBlank;
    table['\t'] = DqdLexer::kBlank;
    table['\r'] = DqdLexer::kLineEnd;
    table['\n'] = DqdLexer::kLineEnd;
    table['%'] = DqdLexer::kPercent;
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
            (k == DqdLexer::kOther || k == DqdLexer::kCloseParen || k == DqdLexer::kPercent) &&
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

// The common line's runs: 0 ends the run, anything else extends it, and
// kRunDot marks a dot (a value without one cannot name a "#DEFINE" in part).
constexpr uint8_t kRunByte = 1, kRunDotBit = 2, kRunDot = kRunDotBit | kRunByte;
constexpr std::array<uint8_t, 256> MakeRunTable(const std::array<bool, 256>& extends) {
    std::array<uint8_t, 256> table{};
    for (int b = 0; b < 256; ++b) table[b] = extends[b] ? (b == '.' ? kRunDot : kRunByte) : 0;
    return table;
}
constexpr std::array<uint8_t, 256> kWordRun = MakeRunTable(kFastWord);
constexpr std::array<uint8_t, 256> kQuotedRun = MakeRunTable(kFastQuoted);

// The end of the run of `run`'s bytes from `p` (at most `end`), its bytes'
// classes or-ed into `seen`. Sixteen bytes at a time where the window holds
// them: a quick test finds the first byte that may end the run (for a word:
// any byte up to '/', which holds every delimiter, or a brace; in quotes: a
// quote, percent sign, NUL or dot), and the table decides.
template <bool kQuoted>
[[gnu::always_inline]] inline const uint8_t* ScanRun(const uint8_t* p, const uint8_t* end,
                                                     uint8_t& seen) {
    const std::array<uint8_t, 256>& run = kQuoted ? kQuotedRun : kWordRun;
#if defined(__SSE2__)
    while (end - p >= 16) {
        const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
        __m128i maybe;
        if constexpr (kQuoted) {
            maybe = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(x, _mm_set1_epi8('"')),
                                              _mm_cmpeq_epi8(x, _mm_set1_epi8('%'))),
                                 _mm_or_si128(_mm_cmpeq_epi8(x, _mm_setzero_si128()),
                                              _mm_cmpeq_epi8(x, _mm_set1_epi8('.'))));
        } else {
            const __m128i low = _mm_cmpeq_epi8(_mm_min_epu8(x, _mm_set1_epi8('/')), x);
            maybe = _mm_or_si128(low, _mm_or_si128(_mm_cmpeq_epi8(x, _mm_set1_epi8('{')),
                                                   _mm_cmpeq_epi8(x, _mm_set1_epi8('}'))));
        }
        const unsigned mask = static_cast<unsigned>(_mm_movemask_epi8(maybe));
        if (mask == 0) {
            p += 16;
            continue;
        }
        p += std::countr_zero(mask);
        const uint8_t k = run[*p];
        if (k == 0) return p;
        seen |= k;
        ++p;
    }
#endif
    for (uint8_t k; p < end && (k = run[*p]) != 0; ++p) seen |= k;
    return p;
}

}  // namespace

DqdLexer::DqdLexer() = default;

DqdLexer::~DqdLexer() {
    Close();
}

bool DqdLexer::OpenFile(const std::u16string& path) {
    Close();
    HANDLE h = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                           FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
    if (h == INVALID_HANDLE_VALUE || h == nullptr) return false;
    file_ = h;
    // A chunk buffer no larger than the file (one more byte tells its end),
    // left uninitialised: a small file costs no large fresh allocation.
    LARGE_INTEGER size{};
    fileSize_ =
        GetFileSizeEx(h, &size) && size.QuadPart >= 0 ? static_cast<uint64_t>(size.QuadPart) : 0;
    const size_t chunk = fileSize_ < kChunkSize ? static_cast<size_t>(fileSize_) + 1 : kChunkSize;
    if (!buffer_ || chunk > bufferSize_) {
        buffer_ = std::make_unique_for_overwrite<uint8_t[]>(chunk);
        bufferSize_ = chunk;
        // A whole chunk is filled by the first read: its pages come in with
        // one request instead of a fault for each.
        if (chunk == kChunkSize) {
            WIN32_MEMORY_RANGE_ENTRY range{buffer_.get(), chunk};
            PrefetchVirtualMemory(GetCurrentProcess(), 1, &range, 0);
        }
    }
    return true;
}

void DqdLexer::OpenMemory(std::span<const uint8_t> text) {
    Close();
    memory_ = true;
    window_ = pos_ = text.data();
    end_ = text.data() + text.size();
}

void DqdLexer::Close() {
    if (file_) CloseHandle(file_);
    file_ = nullptr;
    memory_ = false;
    window_ = pos_ = end_ = nullptr;
    windowOffset_ = 0;
    lineStart_ = 0;
    pushBack_ = -1;
    overflowed_ = false;
    readFailed_ = false;
    ended_ = false;
    fileSize_ = 0;
    // A parsed tree keeps its lexer: the chunk buffer goes with the source.
    buffer_.reset();
    bufferSize_ = 0;
}

void DqdLexer::Materialize() const {
    for (size_t i = 0; i < tokens_.size(); ++i) {
        if (!viewed_[i]) continue;
        tokens_[i].assign(views_[i]);
        viewed_[i] = false;
    }
}

bool DqdLexer::Refill() {
    Materialize();
    windowOffset_ += static_cast<uint64_t>(end_ - window_);
    window_ = pos_ = end_ = nullptr;
    if (!file_ || ended_) return false;
    if (!buffer_) {
        buffer_ = std::make_unique_for_overwrite<uint8_t[]>(kChunkSize);
        bufferSize_ = kChunkSize;
    }
    if (windowOffset_ >= limit_) {
        // One byte past the limit tells a file of exactly the limit from a
        // larger one (or one that never ends).
        uint8_t probe = 0;
        DWORD got = 0;
        if (ReadFile(file_, &probe, 1, &got, nullptr) && got == 1) overflowed_ = true;
        return false;
    }
    const uint64_t want = std::min<uint64_t>(bufferSize_, limit_ - windowOffset_);
    DWORD got = 0;
    if (!ReadFile(file_, buffer_.get(), static_cast<DWORD>(want), &got, nullptr)) {
        readFailed_ = true;
        return false;
    }
    // A read of a file that gives fewer bytes than asked for has met its end:
    // no further read is made.
    if (got < want) ended_ = true;
    if (got == 0) return false;
    window_ = pos_ = buffer_.get();
    end_ = window_ + got;
    return true;
}

std::span<const uint8_t> DqdLexer::Peek() {
    if (pos_ >= end_) Refill();
    return {pos_, static_cast<size_t>(end_ - pos_)};
}

void DqdLexer::Skip(size_t count) {
    pos_ += std::min<size_t>(count, static_cast<size_t>(end_ - pos_));
}

namespace {

// Line ends in `bytes`; `lastWasCr` carries a CR at the end of one piece over
// to the next.
uint32_t CountLineEnds(std::span<const uint8_t> bytes, bool& lastWasCr) {
    uint32_t lines = 0;
    for (uint8_t b : bytes) {
        if (b == '\n') {
            if (!lastWasCr) ++lines;
            lastWasCr = false;
        } else {
            if (b == '\r') ++lines;
            lastWasCr = b == '\r';
        }
    }
    return lines;
}

}  // namespace

uint32_t DqdLexer::LineOf(std::span<const uint8_t> text, uint64_t offset) {
    bool cr = false;
    return 1 + CountLineEnds(
                   text.first(static_cast<size_t>(std::min<uint64_t>(offset, text.size()))), cr);
}

uint32_t DqdLexer::LineOf(const std::u16string& path, uint64_t offset) {
    DqdLexer lexer;
    if (!lexer.OpenFile(path)) return 0;
    uint32_t line = 1;
    bool cr = false;
    uint64_t left = offset;
    while (left > 0) {
        std::span<const uint8_t> chunk = lexer.Peek();
        if (chunk.empty()) break;
        const size_t take = static_cast<size_t>(std::min<uint64_t>(left, chunk.size()));
        line += CountLineEnds(chunk.first(take), cr);
        lexer.Skip(take);
        left -= take;
    }
    return line;
}

int DqdLexer::NextByteSlow() {
    if (!Refill()) return -1;
    return *pos_++;
}

int DqdLexer::ReadChar() {
    if (pushBack_ >= 0) {
        int c = pushBack_;
        pushBack_ = -1;
        return c;
    }
    // NUL bytes cannot travel in the description's zero-terminated texts;
    // they are dropped wherever they occur.
    int c;
    do {
        c = NextByte();
    } while (c == 0);
    return c;
}

bool DqdLexer::AtEnd() {
    return pushBack_ < 0 && pos_ >= end_ && !Refill();
}

int DqdLexer::CharClass(int c) {
    return kClassTable[static_cast<uint8_t>(c)];
}

void DqdLexer::AppendChar(int c) {
    if (tokenIndex_ < 3) {
        if (viewed_[tokenIndex_]) Materialize();
        tokens_[tokenIndex_].push_back(static_cast<char>(c));
    }
}

int DqdLexer::SkipComment(int c) {
    if (c != '*' && c != '/') return c;
    int next = ReadChar();
    if (!((c == '*' && next == '%') || (c == '/' && next == '/'))) {
        if (next >= 0) UngetChar(next);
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
    int b = ReadChar();
    if (b < 0) return -1;
    if (b == '\n') return b;
    if (b == '\r') {
        int after = ReadChar();
        if (after != '\n') {
            if (after >= 0) UngetChar(after);
            return '\r';
        }
        return ReadChar();
    }
    for (;;) {
        b = ReadChar();
        if (b < 0) return -1;
        if (b == '\n') return b;
        if (b == '\r') {
            int after = ReadChar();
            if (after == '\n') return after;
            if (after >= 0) UngetChar(after);
            return '\r';
        }
    }
}

bool DqdLexer::LexBetweenTokens(int c) {
    switch (kClassTable[static_cast<uint8_t>(c)]) {
        case kQuote:
            state_ = State::kInQuotes;
            return false;
        case kOpenParen:
            AppendChar(c);
            parenDepth_ = 1;
            state_ = State::kInParens;
            return false;
        case kOpenBrace:
        case kCloseBrace:
            if (tokenIndex_ != 0) {
                UngetChar(c);
                return true;
            }
            AppendChar(c);
            return true;
        case kBlank:
            return false;
        case kLineEnd:
            return true;
        default:
            AppendChar(c);
            state_ = State::kInWord;
            return false;
    }
}

bool DqdLexer::LexInWord(int c) {
    switch (kClassTable[static_cast<uint8_t>(c)]) {
        case kQuote:
            ++tokenIndex_;
            parenDepth_ = 0;
            // A quoted part after the third token is dropped like any other
            // byte there: it must not swallow the following lines.
            state_ = tokenIndex_ < 3 ? State::kInQuotes : State::kBetween;
            return false;
        case kOpenParen:
            AppendChar(c);
            parenDepth_ = 1;
            state_ = State::kInParens;
            return false;
        case kBlank:
            ++tokenIndex_;
            parenDepth_ = 0;
            state_ = State::kBetween;
            return false;
        case kOpenBrace:
        case kCloseBrace:
            UngetChar(c);
            return true;
        case kLineEnd:
            return true;
        default:
            AppendChar(c);
            return false;
    }
}

bool DqdLexer::LexInParens(int c) {
    switch (kClassTable[static_cast<uint8_t>(c)]) {
        case kOpenParen:
            AppendChar(c);
            ++parenDepth_;
            return false;
        case kCloseParen:
            AppendChar(c);
            if (--parenDepth_ <= 0) {
                ++tokenIndex_;
                parenDepth_ = 0;
                state_ = State::kBetween;
            }
            return false;
        case kBlank:
            return false;
        case kLineEnd:
            return true;
        default:
            AppendChar(c);
            return false;
    }
}

bool DqdLexer::LexInQuotes(int c) {
    if (escape_) {
        escape_ = 0;
        AppendChar(c);
    } else if (c == '%') {
        escape_ = 1;
    } else if (c == '"') {
        ++tokenIndex_;
        state_ = State::kBetween;
    } else {
        AppendChar(c);
    }
    return false;
}

namespace {

// At a '*' or '/' outside quotes: 1 when it starts a comment marker ("*%" or
// "//"), 0 when it is a plain byte, -1 when the window cannot tell (the next
// byte is past it, or is a NUL, which the byte-by-byte path drops).
int MarkerAt(const uint8_t* p, const uint8_t* end) {
    if (p + 1 >= end || p[1] == 0) return -1;
    return (p[0] == '*' && p[1] == '%') || (p[0] == '/' && p[1] == '/') ? 1 : 0;
}

// Skips the comment whose marker is at `p`, as SkipComment does, when the
// window holds all of it and it ends the line: true with `p` past what the
// comment consumed. False (and `p` unchanged) for what the byte-by-byte path
// must decide: a comment running past the window, NUL bytes where the next
// byte is looked at, and a marker right before CR LF (which hands the next
// line's first byte on to this line).
bool SkipCommentInWindow(const uint8_t*& p, const uint8_t* end) {
    const uint8_t* q = p + 2;
    if (q >= end || *q == 0) return false;
    const uint8_t skipped = *q++;
    if (skipped == '\n') {
        p = q;
        return true;
    }
    if (skipped == '\r') {
        if (q >= end || *q == 0 || *q == '\n') return false;
        p = q;  // the byte after the CR starts the next line
        return true;
    }
    for (; q < end; ++q) {
        if (*q == '\n') {
            p = q + 1;
            return true;
        }
        if (*q == '\r') {
            if (q + 1 >= end || q[1] == 0) return false;
            p = q + (q[1] == '\n' ? 2 : 1);
            return true;
        }
    }
    return false;
}

// Bytes appended as they are inside parentheses: all but blanks, line ends,
// parentheses, the comment markers' first bytes and NUL.
constexpr std::array<bool, 256> MakeFastParenTable() {
    std::array<bool, 256> table{};
    for (int b = 0; b < 256; ++b)
        table[b] = b != ' ' && b != '\t' && b != '\r' && b != '\n' && b != '(' && b != ')' &&
                   b != '*' && b != '/' && b != 0;
    return table;
}
constexpr std::array<bool, 256> kFastParen = MakeFastParenTable();

// Bytes after a word that end its token for certain: blanks, line ends, a
// quote (the next token) and braces (the next line).
constexpr std::array<bool, 256> MakeWordEndTable() {
    std::array<bool, 256> table{};
    for (int b : {' ', '\t', '\r', '\n', '"', '{', '}'}) table[b] = true;
    return table;
}
constexpr std::array<bool, 256> kWordEnd = MakeWordEndTable();

// Per byte of `x`, 0x80 where it equals the byte of `repeated`, else 0.
uint64_t EqualBytes(uint64_t x, uint64_t repeated) {
    constexpr uint64_t kLow7 = 0x7F7F7F7F7F7F7F7Full;
    const uint64_t t = x ^ repeated;
    return ~(((t & kLow7) + kLow7) | t | kLow7);
}

// The first byte from `p` that is not a blank or tab, eight bytes at a time
// (SkipBlanks takes the short runs).
[[gnu::noinline]] const uint8_t* SkipBlankRun(const uint8_t* p, const uint8_t* end) {
    constexpr uint64_t kBlanks = 0x2020202020202020ull, kTabs = 0x0909090909090909ull;
    while (end - p >= 8) {
        uint64_t x;
        std::memcpy(&x, p, sizeof x);
        const uint64_t other =
            ~(EqualBytes(x, kBlanks) | EqualBytes(x, kTabs)) & 0x8080808080808080ull;
        if (other) return p + (std::countr_zero(other) >> 3);
        p += 8;
    }
    while (p < end && (*p == ' ' || *p == '\t')) ++p;
    return p;
}

#if defined(__SSE2__)
// A bit for each of the sixteen bytes from `p` that is a blank or tab.
[[gnu::always_inline]] inline unsigned BlankMask16(const uint8_t* p) {
    const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    return static_cast<unsigned>(_mm_movemask_epi8(_mm_or_si128(
        _mm_cmpeq_epi8(x, _mm_set1_epi8(' ')), _mm_cmpeq_epi8(x, _mm_set1_epi8('\t')))));
}
#endif

// The first byte from `p` that is not a blank or tab.
[[gnu::always_inline]] inline const uint8_t* SkipBlanks(const uint8_t* p, const uint8_t* end) {
    // Most runs of blanks are none or one.
    if (p < end && *p != ' ' && *p != '\t') return p;
    if (end - p >= 2 && p[1] != ' ' && p[1] != '\t') return p + 1;
#if defined(__SSE2__)
    // Indentation: sixteen bytes at once.
    if (end - p >= 16) {
        const unsigned blanks = BlankMask16(p);
        if (blanks != 0xFFFF) return p + std::countr_one(blanks);
    }
#endif
    return SkipBlankRun(p, end);
}

// The first byte of a line's indentation that is not a blank or tab: most
// lines of a description are indented, so sixteen bytes are tested at once
// first.
[[gnu::always_inline]] inline const uint8_t* SkipIndentation(const uint8_t* p, const uint8_t* end) {
#if defined(__SSE2__)
    if (end - p >= 16) {
        const unsigned blanks = BlankMask16(p);
        if (blanks != 0xFFFF) return p + std::countr_one(blanks);
        return SkipBlankRun(p + 16, end);
    }
#endif
    return SkipBlanks(p, end);
}

}  // namespace

void DqdLexer::EnterParens() {
    if (viewed_[tokenIndex_]) Materialize();
    tokens_[tokenIndex_].push_back('(');
    parenDepth_ = 1;
    state_ = State::kInParens;
}

void DqdLexer::AppendRun(const uint8_t* begin, const uint8_t* end) {
    if (begin == end) return;
    if (viewed_[tokenIndex_]) Materialize();
    tokens_[tokenIndex_].append(reinterpret_cast<const char*>(begin),
                                static_cast<size_t>(end - begin));
}

bool DqdLexer::LexBulk() {
    // Whole lines are lexed straight from the window: blanks, words, quoted
    // text, parenthesised values, braces and comments. Whatever the window
    // cannot decide alone (escapes, NUL bytes, a comment or marker at the end
    // of the window) is left to the character-by-character path, which gives
    // the same results.
    const uint8_t* p = pos_;
    const uint8_t* const end = end_;
    bool lineEnded = false;
    // A comment at `p` ends the line when the window holds it.
    auto comment = [&]() {
        lineEnded = SkipCommentInWindow(p, end);
        return false;
    };
    while (p < end && tokenIndex_ < 3) {
        if (state_ == State::kBetween) {
            p = SkipBlanks(p, end);
            if (p == end) break;
            const uint8_t c = *p;
            if (c == '\r' || c == '\n') {
                p = PastLineEnd(p, end);
                lineEnded = true;
                break;
            }
            if (c == '*' || c == '/') {
                const int marker = MarkerAt(p, end);
                if (marker < 0) break;
                if (marker > 0) {
                    comment();
                    break;
                }
                state_ = State::kInWord;
                continue;
            }
            if (c == '"') {
                ++p;
                state_ = State::kInQuotes;
            } else if (c == '(') {
                ++p;
                EnterParens();
            } else if (c == '{' || c == '}') {
                // After a token the brace is left for the next line.
                if (tokenIndex_ == 0) {
                    ViewToken(p, p + 1);
                    ++p;
                }
                lineEnded = true;
                break;
            } else if (kFastWord[c]) {
                state_ = State::kInWord;
            } else {
                break;
            }
        } else if (state_ == State::kInWord) {
            const uint8_t* run = p;
            int marker = 0;
            for (;;) {
                while (p < end && kFastWord[*p]) ++p;
                if (p == end || (*p != '*' && *p != '/')) break;
                marker = MarkerAt(p, end);
                if (marker != 0) break;
                ++p;
            }
            // A word that certainly ends here, begun here, is viewed.
            const bool ends = p < end && marker == 0 && kWordEnd[*p];
            if (ends && tokens_[tokenIndex_].empty() && !viewed_[tokenIndex_])
                ViewToken(run, p);
            else
                AppendRun(run, p);
            if (p == end || marker < 0) break;
            if (marker > 0) {
                comment();
                break;
            }
            const uint8_t c = *p;
            if (c == ' ' || c == '\t') {
                ++p;
                ++tokenIndex_;
                parenDepth_ = 0;
                state_ = State::kBetween;
            } else if (c == '\r' || c == '\n') {
                p = PastLineEnd(p, end);
                lineEnded = true;
                break;
            } else if (c == '"') {
                ++p;
                ++tokenIndex_;
                parenDepth_ = 0;
                state_ = tokenIndex_ < 3 ? State::kInQuotes : State::kBetween;
            } else if (c == '(') {
                ++p;
                EnterParens();
            } else if (c == '{' || c == '}') {
                lineEnded = true;  // the brace starts the next line
                break;
            } else {
                break;
            }
        } else if (state_ == State::kInQuotes && !escape_) {
            const uint8_t* run = p;
            while (p < end && kFastQuoted[*p]) ++p;
            if (p < end && *p == '"' && tokens_[tokenIndex_].empty() && !viewed_[tokenIndex_])
                ViewToken(run, p);
            else
                AppendRun(run, p);
            if (p == end) break;
            if (*p == '"') {
                ++p;
                ++tokenIndex_;
                state_ = State::kBetween;
            } else {
                break;
            }
        } else if (state_ == State::kInParens) {
            if (viewed_[tokenIndex_]) Materialize();
            std::string& token = tokens_[tokenIndex_];
            bool stop = false;
            while (!stop) {
                const uint8_t* run = p;
                while (p < end && kFastParen[*p]) ++p;
                AppendRun(run, p);
                if (p == end) {
                    stop = true;
                    break;
                }
                const uint8_t c = *p;
                if (c == ' ' || c == '\t' || c == 0) {
                    ++p;  // dropped
                } else if (c == '(') {
                    token.push_back('(');
                    ++p;
                    ++parenDepth_;
                } else if (c == ')') {
                    token.push_back(')');
                    ++p;
                    if (--parenDepth_ <= 0) {
                        ++tokenIndex_;
                        parenDepth_ = 0;
                        state_ = State::kBetween;
                        break;
                    }
                } else if (c == '\r' || c == '\n') {
                    p = PastLineEnd(p, end);
                    lineEnded = true;
                    stop = true;
                } else {  // '*' or '/'
                    const int marker = MarkerAt(p, end);
                    if (marker > 0) comment();
                    if (marker != 0) {
                        stop = true;
                    } else {
                        token.push_back(static_cast<char>(c));
                        ++p;
                    }
                }
            }
            if (stop) break;
        } else {
            break;
        }
    }
    const bool moved = p != pos_;
    pos_ = p;
    return lineEnded || (moved && AtEnd());
}

[[gnu::always_inline]] inline DqdLexer::Shape DqdLexer::LexCommonLine() {
    // Nothing is taken until the whole line is known to have one of these
    // shapes; any other line (comments, escapes, NUL bytes, parentheses, a
    // third word, a line the window does not hold) goes the general way.
    const uint8_t* const end = end_;
    const uint8_t* const keyword = SkipIndentation(pos_, end);
    if (keyword == end) return kGeneral;
    if (*keyword == '{' || *keyword == '}') {
        // A lone brace: its line end is taken with it (the general way makes
        // an empty line of it).
        const uint8_t* const after = SkipBlanks(keyword + 1, end);
        if (after == end || (*after != '\r' && *after != '\n')) return kGeneral;
        SetViews(keyword, keyword + 1, keyword + 1, keyword + 1);
        tokenIndex_ = 0;
        pos_ = PastLineEnd(after, end);
        return *keyword == '{' ? kOpenBraceLine : kCloseBraceLine;
    }
    if (end - keyword < 2 || keyword[0] != '*' || keyword[1] == '%' || keyword[1] == 0)
        return kGeneral;
    uint8_t keywordSeen = 0;
    const uint8_t* const keywordEnd = ScanRun<false>(keyword + 1, end, keywordSeen);
    if (keywordEnd == end || (*keywordEnd != ' ' && *keywordEnd != '\t')) return kGeneral;
    const uint8_t* value = SkipBlanks(keywordEnd + 1, end);
    if (value == end) return kGeneral;
    const uint8_t* valueEnd;
    const uint8_t* after;
    // The byte classes of the value, or-ed: kRunDotBit tells a dot in it.
    uint8_t seen = 0;
    if (*value == '"') {
        ++value;
        valueEnd = ScanRun<true>(value, end, seen);
        if (valueEnd == end || *valueEnd != '"') return kGeneral;
        after = SkipBlanks(valueEnd + 1, end);
    } else if (kFastWord[*value]) {
        valueEnd = ScanRun<false>(value, end, seen);
        after = SkipBlanks(valueEnd, end);
    } else {
        return kGeneral;
    }
    if (after == end || (*after != '\r' && *after != '\n')) return kGeneral;
    SetViews(keyword, keywordEnd, value, valueEnd);
    tokenIndex_ = 2;
    valueHasDot_ = (seen & kRunDotBit) != 0;
    pos_ = PastLineEnd(after, end);
    return kKeywordLine;
}

bool DqdLexer::ReadLine() {
    if ((pushBack_ >= 0 || pos_ >= end_) && AtEnd()) return false;
    lineStart_ = Consumed() - (pushBack_ >= 0 ? 1 : 0);
    // Most lines are "*Keyword: value", "*Keyword: \"text\"" or a brace.
    if (bulk_ && pushBack_ < 0) {
        shape_ = LexCommonLine();
        if (shape_ != kGeneral) return true;
    } else {
        shape_ = kGeneral;
    }
    tokens_[0].clear();
    tokens_[1].clear();
    tokens_[2].clear();
    viewed_ = {};
    tokenIndex_ = 0;
    parenDepth_ = 0;
    escape_ = 0;
    state_ = State::kBetween;
    for (;;) {
        if (bulk_ && pushBack_ < 0 && tokenIndex_ < 3 && pos_ < end_ && LexBulk()) break;

        int c = ReadChar();
        if (c < 0) break;
        if (state_ != State::kInQuotes) {
            c = SkipComment(c);
            if (c < 0) break;
            if (c == '\r' || c == '\n') break;
        }
        if (tokenIndex_ < 3) {
            bool ended = false;
            switch (state_) {
                case State::kBetween:
                    ended = LexBetweenTokens(c);
                    break;
                case State::kInWord:
                    ended = LexInWord(c);
                    break;
                case State::kInQuotes:
                    ended = LexInQuotes(c);
                    break;
                case State::kInParens:
                    ended = LexInParens(c);
                    break;
            }
            if (ended) break;
        }
        if (AtEnd()) break;
    }
    if (state_ != State::kBetween) ++tokenIndex_;
    return true;
}

}  // namespace Qzpf
