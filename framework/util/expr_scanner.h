// The reading position of the arithmetic-expression reader: the text, the index
// of the next character and the current character. The reader itself lives in
// framework/description/expr_evaluator.h.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace Qzpf {

class CExprScanner {
  public:
    // Classes answered by ClassifyChar and SkipBlanks.
    enum CharClass : int {
        kClassOther = 0,  // digits included
        kClassOpen = 1,
        kClassClose = 2,
        kClassBlank = 3,
        kClassDot = 4,
        kClassPlus = 5,
        kClassMinus = 6,
        kClassEnd = 7,
    };
    // Classes answered by ClassifyOperator.
    enum OperatorClass : int {
        kOpNone = 0,
        kOpAdd = 1,
        kOpSubtract = 2,
        kOpMultiply = 3,
        kOpDivide = 4,
    };

    CExprScanner() = default;
    explicit CExprScanner(std::string_view text) : text_(text) {}

    static int ClassifyChar(char c);
    static int ClassifyOperator(char c);

    // Replaces the text. The read index is left where it is: the next Evaluate
    // starts over from the first character anyway.
    void SetText(std::string_view text) { text_.assign(text.data(), text.size()); }
    const std::string& Text() const { return text_; }

    uint32_t Index() const { return index_; }
    void SetIndex(uint32_t index) { index_ = index; }
    char Current() const { return current_; }

    // Makes the character at the read index current and advances the index;
    // at or past the end the current character becomes NUL and the index stays.
    void NextChar();
    // Steps over blanks and tabs; answers the class of the first other character.
    int SkipBlanks();
    // NextChar, then SkipBlanks.
    int Advance();

  private:
    uint32_t index_ = 0;
    char current_ = '\0';
    std::string text_;
};

}  // namespace Qzpf
