// The arithmetic-expression evaluator of constraint rules: a recursive-descent
// reader over a CExprScanner that turns texts such as "(LONGEDGE - 50) / 2" (after
// the caller's substitutions) into a double. It never fails: what it cannot read
// counts as 0 or ends the evaluation, as the grammar below says.
//
//   expression := term { ('+' | '-') term }
//   term       := factor { ('*' | '/') factor }
//   factor     := number | '(' expression [')'] | <nothing: 0>
//   number     := digits [ '.' digits ]
//
// Blanks and tabs are skipped between items; the rest of the text after the
// first character no rule can use is ignored.
#pragma once

#include <string_view>

#include "framework/util/expr_scanner.h"

namespace Qzpf {

// Parentheses nested deeper than this read as a factor of 0 and end the
// evaluation there, so that a hostile text cannot exhaust the stack.
constexpr int kMaxExprNesting = 200;

// Reads the scanner's whole text from its first character and answers its value.
// One scanner serves any number of evaluations; a new text set with SetText is
// read from its start by the next call.
double Evaluate(CExprScanner& scanner);

// Convenience form over a temporary scanner.
double EvaluateExpression(std::string_view text);

// The grammar rules; Evaluate is the entry, these call each other.
double ParseExpression(CExprScanner& scanner, int depth = 0);
double ParseTerm(CExprScanner& scanner, int depth = 0);
double ParseFactor(CExprScanner& scanner, int depth = 0);
double ParseNumber(CExprScanner& scanner);
double ParseParenthesised(CExprScanner& scanner, int depth = 0);

}  // namespace Qzpf
