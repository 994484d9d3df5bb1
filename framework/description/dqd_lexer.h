// The description lexer: cuts description text into lines of up to three
// tokens (keyword or directive, value, a third word) by the description's
// quoting, parenthesis and comment rules. It reads a file in chunks or lexes
// a text held in memory.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "platform/base/wintypes.h"

namespace Qzpf {

class DqdLexer {
  public:
    enum CharKind : int {
        kQuote = 0,
        kOpenParen = 1,
        kCloseParen = 2,
        kOpenBrace = 3,
        kCloseBrace = 4,
        kOther = 5,
        kBlank = 6,
        kLineEnd = 7,
        kPercent = 8,
    };
    static constexpr size_t kChunkSize = 64 * 1024;

    DqdLexer();
    DqdLexer(const DqdLexer&) = delete;
    DqdLexer& operator=(const DqdLexer&) = delete;
    ~DqdLexer();

    // Opens a file to be read in chunks (closing any earlier source); false
    // when it cannot be opened.
    bool OpenFile(const std::u16string& path);
    // Lexes `text` in place (it must outlive the lexing).
    void OpenMemory(std::span<const uint8_t> text);
    void Close();
    bool IsOpen() const { return file_ != nullptr || memory_; }
    // The size of the file when it was opened (0 for a text in memory).
    uint64_t FileSize() const { return fileSize_; }

    // The shape of the line ReadLine read last: most lines of a description
    // are a "*Keyword: value" line (its value a word or quoted text without
    // escapes, no comment or third word) or a lone brace, which bulk lexing
    // tells apart; kGeneral is any line (and every line without bulk lexing).
    enum Shape : uint8_t { kGeneral, kKeywordLine, kOpenBraceLine, kCloseBraceLine };

    // Reads the next line into the three tokens; false only when the source
    // is already at its end.
    bool ReadLine();
    Shape LineShape() const { return shape_; }
    // For a kKeywordLine: whether its value holds a dot.
    bool ValueHasDot() const { return valueHasDot_; }
    // The next byte (NUL bytes dropped), the pushed-back one first; -1 at the end.
    int ReadChar();
    void UngetChar(int c) { pushBack_ = c; }
    bool AtEnd();
    // Given a character just read outside quotes: when it starts a comment,
    // skips the comment and returns the line end that closed it (-1 at the end
    // of the source); otherwise returns the character.
    int SkipComment(int c);
    // The lexer states; each returns true when the character ended the line.
    bool LexBetweenTokens(int c);
    bool LexInWord(int c);
    bool LexInQuotes(int c);
    bool LexInParens(int c);
    static int CharClass(int c);
    void AppendChar(int c);

    // Off: every byte goes through ReadChar and the states (same results).
    void SetBulk(bool on) { bulk_ = on; }
    // On: an LF right after the CR that ended a line may be taken with it,
    // where it would otherwise make an empty line (for readers that skip
    // empty lines).
    void SetJoinCrLf(bool on) { joinCrLf_ = on; }

    const std::array<std::string, 3>& Tokens() const {
        Materialize();
        return tokens_;
    }
    // Token i of the line read last; valid until the next ReadLine.
    std::string_view TokenView(size_t i) const { return viewed_[i] ? views_[i] : tokens_[i]; }
    int32_t TokenIndex() const { return tokenIndex_; }
    // Offset in the source of the first byte of the line ReadLine read last.
    uint64_t LineStart() const { return lineStart_; }
    // The next bytes of the source without consuming them (at most the rest
    // of the current chunk; empty at the end), and consuming some of them.
    std::span<const uint8_t> Peek();
    void Skip(size_t count);
    // A file stops at this many bytes; past it the lexer reports its end and
    // Overflowed() answers true.
    void SetLimit(uint64_t bytes) { limit_ = bytes; }
    bool Overflowed() const { return overflowed_; }
    // A read of the file failed (the lexer reported its end there).
    bool ReadFailed() const { return readFailed_; }

    // The line (from 1) holding the byte at `offset` of `text`: CR LF, LF and
    // a lone CR each end a line.
    static uint32_t LineOf(std::span<const uint8_t> text, uint64_t offset);
    // The same for a file, read again from its start; 0 when it cannot be read.
    static uint32_t LineOf(const std::u16string& path, uint64_t offset);

  private:
    enum class State { kBetween, kInWord, kInQuotes, kInParens };

    // Bytes of the source consumed so far (push-back not counted back).
    uint64_t Consumed() const { return windowOffset_ + static_cast<uint64_t>(pos_ - window_); }
    int NextByte() { return pos_ < end_ ? *pos_++ : NextByteSlow(); }
    int NextByteSlow();
    // Reads the next chunk of the file; false at its end or on a failed read.
    bool Refill();
    // Lexes runs of plain bytes straight from the window; true when a line
    // end was consumed.
    bool LexBulk();
    // Lexes a whole line of a common shape (see Shape) straight from the
    // window, its line end included; kGeneral, with nothing consumed, for any
    // other line.
    Shape LexCommonLine();
    // The tokens of a common line, viewed in the window.
    void SetViews(const uint8_t* first, const uint8_t* firstEnd, const uint8_t* second,
                  const uint8_t* secondEnd) {
        views_[0] = {reinterpret_cast<const char*>(first), static_cast<size_t>(firstEnd - first)};
        views_[1] = {reinterpret_cast<const char*>(second),
                     static_cast<size_t>(secondEnd - second)};
        views_[2] = {};
        viewed_ = {true, true, true};
    }

    void AppendRun(const uint8_t* begin, const uint8_t* end);
    // An opening parenthesis taken into the token: the parenthesised state.
    void EnterParens();
    // Past the CR or LF at `p` (and the LF after a CR when CR LF is joined).
    const uint8_t* PastLineEnd(const uint8_t* p, const uint8_t* end) const {
        // With CR LF joined, the LF after a CR is taken with it instead of
        // making an empty line of its own.
        const uint8_t c = *p++;
        if (joinCrLf_ && c == '\r' && p < end && *p == '\n') ++p;
        return p;
    }
    // Copies tokens held as views into their strings: before the window is
    // refilled, and for Tokens().
    void Materialize() const;
    // A token that ends where the window holds all of it is kept as a view
    // of the window, not copied.
    void ViewToken(const uint8_t* begin, const uint8_t* end) {
        views_[tokenIndex_] = {reinterpret_cast<const char*>(begin),
                               static_cast<size_t>(end - begin)};
        viewed_[tokenIndex_] = true;
    }

    mutable std::array<std::string, 3> tokens_;
    mutable std::array<std::string_view, 3> views_;
    mutable std::array<bool, 3> viewed_{};
    int32_t tokenIndex_ = 0;
    int32_t parenDepth_ = 0;
    int32_t pushBack_ = -1;
    uint8_t escape_ = 0;
    State state_ = State::kBetween;
    bool bulk_ = true;
    bool joinCrLf_ = false;
    Shape shape_ = kGeneral;
    bool valueHasDot_ = false;

    HANDLE file_ = nullptr;
    bool memory_ = false;
    std::unique_ptr<uint8_t[]> buffer_;
    size_t bufferSize_ = 0;
    uint64_t fileSize_ = 0;
    const uint8_t* window_ = nullptr;
    const uint8_t* pos_ = nullptr;
    const uint8_t* end_ = nullptr;
    uint64_t windowOffset_ = 0;
    uint64_t lineStart_ = 0;
    uint64_t limit_ = UINT64_MAX;
    bool overflowed_ = false;
    bool readFailed_ = false;
    bool ended_ = false;  // a short read met the file's end
};

}  // namespace Qzpf
