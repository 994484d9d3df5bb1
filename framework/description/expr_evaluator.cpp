#include "framework/description/expr_evaluator.h"

#include <charconv>
#include <limits>
#include <string>

namespace Qzpf {

namespace {

bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

}  // namespace

double Evaluate(CExprScanner& scanner) {
    // The current character is deliberately not reset: the first rule to look at
    // a character (ParseFactor) fetches it itself.
    scanner.SetIndex(0);
    return ParseExpression(scanner);
}

double EvaluateExpression(std::string_view text) {
    CExprScanner scanner(text);
    return Evaluate(scanner);
}

double ParseExpression(CExprScanner& scanner, int depth) {
    double value = ParseTerm(scanner, depth);
    for (;;) {
        int op = CExprScanner::ClassifyOperator(scanner.Current());
        if (op == CExprScanner::kOpAdd) {
            value += ParseTerm(scanner, depth);
        } else if (op == CExprScanner::kOpSubtract) {
            value -= ParseTerm(scanner, depth);
        } else {
            return value;
        }
    }
}

double ParseTerm(CExprScanner& scanner, int depth) {
    double value = ParseFactor(scanner, depth);
    for (;;) {
        int op = CExprScanner::ClassifyOperator(scanner.Current());
        if (op == CExprScanner::kOpMultiply) {
            value *= ParseFactor(scanner, depth);
        } else if (op == CExprScanner::kOpDivide) {
            // Format rule: a divisor of 0 is ignored and the value stays as it
            // was, so "10 / 0" is 10. Stored rules rely on this.
            double divisor = ParseFactor(scanner, depth);
            if (divisor != 0) value /= divisor;
        } else {
            return value;
        }
    }
}

double ParseFactor(CExprScanner& scanner, int depth) {
    // Steps onto the first character of the text, or past the operator or
    // parenthesis that brought us here.
    scanner.Advance();
    char c = scanner.Current();
    if (IsDigit(c)) return ParseNumber(scanner);
    if (c == '(' && depth < kMaxExprNesting) return ParseParenthesised(scanner, depth + 1);
    // Format rule: anything else is a factor of 0 and stays current for the
    // caller. A sign is therefore never part of a number: "-3" is 0 - 3, and
    // "2 * -3" is (2 * 0) - 3 = -3, not -6.
    return 0;
}

double ParseNumber(CExprScanner& scanner) {
    std::string digits;
    while (IsDigit(scanner.Current())) {
        digits += scanner.Current();
        scanner.NextChar();
    }
    // One '.' after the digits joins the number; a further '.' ends it, so
    // "1.5.5" reads 1.5 and the evaluation stops at the second '.'.
    if (scanner.Current() == '.') {
        digits += '.';
        scanner.NextChar();
        while (IsDigit(scanner.Current())) {
            digits += scanner.Current();
            scanner.NextChar();
        }
    }
    // from_chars reads as the C library's strtod does in the "C" locale, without
    // depending on the process's locale.
    double value = 0;
    auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    (void)end;
    if (ec == std::errc::result_out_of_range) {
        // Only digits can get here: too many of them before the point overflow to
        // infinity, too many zeros after it underflow to 0, as strtod answers.
        bool wholePart = digits.find_first_not_of('0') < digits.find('.');
        value = wholePart ? std::numeric_limits<double>::infinity() : 0.0;
    }
    scanner.SkipBlanks();
    return value;
}

double ParseParenthesised(CExprScanner& scanner, int depth) {
    double value = ParseExpression(scanner, depth);
    // Format rule: a missing ')' is not an error, "(3" is 3.
    if (scanner.Current() == ')') scanner.Advance();
    return value;
}

}  // namespace Qzpf
