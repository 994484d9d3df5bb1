#include "framework/description/expr_evaluator.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace Qzpf {
namespace {

struct ExprCase {
    const char* text;
    double expected;
};

// Every case documents a rule of the format, quirks included.
const ExprCase kCases[] = {
    {"2 + 3 * 4", 14},          // precedence
    {"(2 + 3) * 4", 20},        // parentheses
    {"10 - 4 - 3", 3},          // left to right
    {"24 / 4 / 3", 2},          // left to right
    {"\t7\t*\t3 ", 21},         // tabs and blanks between items
    {"10 / 0", 10},             // a zero divisor is ignored
    {"10 / 0 / 2", 5},          // ... and the evaluation goes on
    {"10 / (3 - 3)", 10},       // also when the zero is computed
    {"1.5.5", 1.5},             // a second '.' ends the number and the evaluation
    {"1.5.5 + 1", 1.5},         // ... and nothing after it counts
    {"2.25 * 4", 9},            // fractions
    {"7. + 1", 8},              // a '.' without digits after it
    {".5", 0},                  // a number must begin with a digit
    {"", 0},                    // empty text
    {"   ", 0},                 // blanks only
    {"(3", 3},                  // missing ')' is not an error
    {"((1 + 2) * (3 + 4", 21},  // several missing
    {"-3", -3},                 // 0 - 3 through the expression rule
    {"2 * -3", -3},             // (2 * 0) - 3: a sign is never part of a factor
    {"6 / -3", 3},              // divisor 0 is ignored, then 6 - 3
    {"(-2) * 3", -6},           // parenthesised 0 - 2
    {"4 x 5", 4},               // stops at the first unusable character
    {"4 + x", 4},               // unreadable factor is 0
    {"1 2", 1},                 // a blank ends a number
    {"2 + 3) * 10", 5},         // stray ')' ends the evaluation
    {"0012", 12},               // leading zeros
    {"(((((((((((5)))))))))))", 5},
};

TEST(ExprEvaluator, GrammarTable) {
    for (const auto& c : kCases) {
        EXPECT_DOUBLE_EQ(EvaluateExpression(c.text), c.expected) << "text: '" << c.text << "'";
    }
}

TEST(ExprEvaluator, ScannerServesRepeatedEvaluationsAndNewTexts) {
    CExprScanner scanner;
    scanner.SetText("2 + 3");
    EXPECT_DOUBLE_EQ(Evaluate(scanner), 5);
    EXPECT_DOUBLE_EQ(Evaluate(scanner), 5);
    scanner.SetText("4 * 2");
    EXPECT_DOUBLE_EQ(Evaluate(scanner), 8);
}

TEST(ExprEvaluator, NeverReadsPastTheText) {
    // The scanner holds its own copy; a text ending in an operator, a '.' or an
    // open parenthesis must stop cleanly at the end (ASan checks the reads).
    for (const char* text : {"1 +", "2 *", "3.", "(", "((", "4 /"}) {
        std::string exact(text);
        CExprScanner scanner(std::string_view(exact.data(), exact.size()));
        EXPECT_TRUE(std::isfinite(Evaluate(scanner))) << text;
        EXPECT_EQ(scanner.Current(), '\0') << text;
    }
    // An embedded NUL ends the text as it would in a C string.
    EXPECT_DOUBLE_EQ(EvaluateExpression(std::string_view("2\0+ 3", 5)), 2);
}

TEST(ExprEvaluator, DeepNestingIsBoundedAndLongNumbersSaturate) {
    std::string deep(100000, '(');
    deep += "1";
    EXPECT_DOUBLE_EQ(EvaluateExpression(deep), 0);
    std::string nested = std::string(kMaxExprNesting, '(') + "9";
    EXPECT_DOUBLE_EQ(EvaluateExpression(nested), 9);
    // One level past the limit: the innermost parenthesis is a factor of 0,
    // and the rest of the text is not read.
    EXPECT_DOUBLE_EQ(EvaluateExpression("(" + nested), 0);
    EXPECT_DOUBLE_EQ(EvaluateExpression("2 + (" + nested + ")"), 2);

    EXPECT_TRUE(std::isinf(EvaluateExpression(std::string(400, '9'))));
    EXPECT_DOUBLE_EQ(EvaluateExpression("0." + std::string(400, '0') + "1"), 0);
}

TEST(ExprScanner, Classes) {
    EXPECT_EQ(CExprScanner::ClassifyChar('\0'), 7);
    EXPECT_EQ(CExprScanner::ClassifyChar(' '), 3);
    EXPECT_EQ(CExprScanner::ClassifyChar('\t'), 3);
    EXPECT_EQ(CExprScanner::ClassifyChar('('), 1);
    EXPECT_EQ(CExprScanner::ClassifyChar(')'), 2);
    EXPECT_EQ(CExprScanner::ClassifyChar('+'), 5);
    EXPECT_EQ(CExprScanner::ClassifyChar('-'), 6);
    EXPECT_EQ(CExprScanner::ClassifyChar('.'), 4);
    EXPECT_EQ(CExprScanner::ClassifyChar('7'), 0);
    EXPECT_EQ(CExprScanner::ClassifyChar('*'), 0);
    EXPECT_EQ(CExprScanner::ClassifyOperator('+'), 1);
    EXPECT_EQ(CExprScanner::ClassifyOperator('-'), 2);
    EXPECT_EQ(CExprScanner::ClassifyOperator('*'), 3);
    EXPECT_EQ(CExprScanner::ClassifyOperator('/'), 4);
    EXPECT_EQ(CExprScanner::ClassifyOperator('('), 0);
}

TEST(ExprScanner, AdvanceSkipsBlanksAndStopsAtTheEnd) {
    CExprScanner scanner(" \t(x");
    EXPECT_EQ(scanner.Advance(), CExprScanner::kClassOpen);
    EXPECT_EQ(scanner.Index(), 3u);
    EXPECT_EQ(scanner.Advance(), CExprScanner::kClassOther);
    EXPECT_EQ(scanner.Advance(), CExprScanner::kClassEnd);
    EXPECT_EQ(scanner.Advance(), CExprScanner::kClassEnd);
    EXPECT_EQ(scanner.Index(), 4u);
}

}  // namespace
}  // namespace Qzpf
