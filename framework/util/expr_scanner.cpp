/*
 * Steps through an expression's text one character at a time and sorts characters into classes for
 * the code that reads it. The read index stays one past the current character until the end is
 * reached.
 */
#include "framework/util/expr_scanner.h"

namespace Qzpf {

int CExprScanner::ClassifyChar(char c) {
    switch (c) {
        case '\0':
            return kClassEnd;
        case ' ':
        case '\t':
            return kClassBlank;
        case '(':
            return kClassOpen;
        case ')':
            return kClassClose;
        case '+':
            return kClassPlus;
        case '-':
            return kClassMinus;
        case '.':
            return kClassDot;
        default:
            return kClassOther;
    }
}

int CExprScanner::ClassifyOperator(char c) {
    switch (c) {
        case '+':
            return kOpAdd;
        case '-':
            return kOpSubtract;
        case '*':
            return kOpMultiply;
        case '/':
            return kOpDivide;
        default:
            return kOpNone;
    }
}

void CExprScanner::NextChar() {
    if (index_ < text_.size()) {
        current_ = text_[index_];
        ++index_;
    } else {
        current_ = '\0';
    }
}

// Looks at the current character first, so a new scanner, whose current character is NUL, answers
// kClassEnd until NextChar or Advance is called. The NUL set at the end also stops the loop.
int CExprScanner::SkipBlanks() {
    while (current_ == ' ' || current_ == '\t') NextChar();
    return ClassifyChar(current_);
}

// For " +2" from index 0 this answers kClassPlus and leaves the index at 2.
int CExprScanner::Advance() {
    NextChar();
    return SkipBlanks();
}

}  // namespace Qzpf
