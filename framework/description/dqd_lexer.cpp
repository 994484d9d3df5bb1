#include "framework/description/dqd_lexer.h"

#include <algorithm>

#include "platform/kernel/fileapi.h"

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
    fileSize_ = 0;
}

bool DqdLexer::Refill() {
    windowOffset_ += static_cast<uint64_t>(end_ - window_);
    window_ = pos_ = end_ = nullptr;
    if (!file_) return false;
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
    if (tokenIndex_ < 3) tokens_[tokenIndex_].push_back(static_cast<char>(c));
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

bool DqdLexer::LexBulk() {
    // Runs of blanks, word bytes and plain quoted bytes are taken in bulk.
    // Whatever it cannot decide alone (comment markers, brackets, escapes,
    // NUL, the end of the window) is left to the character-by-character path,
    // which gives the same results.
    const uint8_t* p = pos_;
    const uint8_t* const end = end_;
    bool lineEnded = false;
    while (p < end && tokenIndex_ < 3) {
        if (state_ == State::kBetween) {
            while (p < end && (*p == ' ' || *p == '\t')) ++p;
            if (p == end) break;
            if (*p == '\r' || *p == '\n') {
                ++p;
                lineEnded = true;
                break;
            }
            if (!kFastWord[*p]) break;
            state_ = State::kInWord;
        } else if (state_ == State::kInWord) {
            const uint8_t* run = p;
            while (p < end && kFastWord[*p]) ++p;
            tokens_[tokenIndex_].append(reinterpret_cast<const char*>(run),
                                        static_cast<size_t>(p - run));
            if (p == end) break;
            if (*p == ' ' || *p == '\t') {
                ++p;
                ++tokenIndex_;
                parenDepth_ = 0;
                state_ = State::kBetween;
            } else if (*p == '\r' || *p == '\n') {
                ++p;
                lineEnded = true;
                break;
            } else {
                break;
            }
        } else if (state_ == State::kInQuotes && !escape_) {
            const uint8_t* run = p;
            while (p < end && kFastQuoted[*p]) ++p;
            tokens_[tokenIndex_].append(reinterpret_cast<const char*>(run),
                                        static_cast<size_t>(p - run));
            if (p == end) break;
            if (*p == '"') {
                ++p;
                ++tokenIndex_;
                state_ = State::kBetween;
            } else {
                break;
            }
        } else {
            break;
        }
    }
    const bool moved = p != pos_;
    pos_ = p;
    return lineEnded || (moved && AtEnd());
}

bool DqdLexer::ReadLine() {
    if (AtEnd()) return false;
    lineStart_ = Consumed() - (pushBack_ >= 0 ? 1 : 0);
    tokens_[0].clear();
    tokens_[1].clear();
    tokens_[2].clear();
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
