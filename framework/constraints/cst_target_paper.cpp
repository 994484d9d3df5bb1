// The paper-dimension ('^') node.
#include <algorithm>
#include <cmath>
#include <string_view>

#include "framework/constraints/cst_dmm.h"
#include "framework/constraints/cst_expr_text.h"
#include "framework/constraints/cst_targets.h"
#include "framework/description/expr_evaluator.h"

namespace Qzpf {
namespace {

constexpr char kPaperDimension[] = "PaperDimension";
// One past the last code that CompareDimensions handles, so its default branch answers false.
// Negated, such a node matches each option whose dimensions can be read.
constexpr LONG kNeverMatches = 17;

bool HasAny(std::string_view text, std::initializer_list<std::string_view> words) {
    return std::any_of(words.begin(), words.end(), [&](std::string_view word) {
        return text.find(word) != std::string_view::npos;
    });
}

// Codes 4 to 12 compare single edges or ranges, whose bounds are whole
// millimetres: their rounded dimensions drop the tenths as well.
bool RoundsToHundreds(LONG code) {
    return code >= 4 && code <= 12;
}

}  // namespace

// The code is the base of the measured edge, plus 2 for '<' and 1 for '='. "<=LENGTH(2970)" gives
// 8 + 2 + 1 = 11, and ">=(2100,2970)" gives 0 + 1 = 1.
void CTarget_PairValue::ParseOperator() {
    const std::string_view text(text_);
    const char first = text.empty() ? '\0' : text.front();
    const bool inclusive = text.size() > 1 && text[1] == '=';
    if (first == '>' || first == '<') {
        LONG base = 0;
        if (text.find("WIDTH") != std::string_view::npos)
            base = 4;
        else if (text.find("LENGTH") != std::string_view::npos)
            base = 8;
        else if (text.find("RATIO") != std::string_view::npos)
            base = 13;
        if (first == '<') base += 2;
        operator_ = base + (inclusive ? 1 : 0);
    } else {
        operator_ = text.find("RANGE") != std::string_view::npos ? 12 : kNeverMatches;
    }
    // The '?' counts only directly after the keyword; elsewhere the bounds are read as plain
    // numbers.
    rounding_ = HasAny(text, {"RANGE?", "WIDTH?", "LENGTH?", "RATIO?"});
}

void CTarget_PairValue::ParseOperand() {
    if (!parsed_) {
        // Must come before the bounds are read: rounding_ decides how a number is read, and
        // operator_ decides how far an edge is cut.
        ParseOperator();
        parsed_ = true;
    } else if (!rounding_) {
        // Plain numbers never change; rounded bounds may name the current
        // paper (LONGEDGE/SHORTEDGE) and are read again at each test.
        return;
    }
    const LONG code = operator_;
    if (code >= 0 && code <= 3) {
        ReadTwoNumbers(w_, l_);
    } else if (code == 12) {
        ReadFourNumbers();
    } else if (code != kNeverMatches) {
        const std::string_view text(text_);
        const size_t open = text.find('(');
        // The last ')' closes the bound, because the bound may hold parentheses itself, as in
        // "WIDTH?(SHORTEDGE(PaperSize)-50)".
        const double value =
            open == std::string_view::npos
                ? 0
                : ReadOneNumber(std::string(cstexpr::Slice(text, open + 1, text.rfind(')'))));
        if (code <= 7)
            w_ = value;
        else if (code <= 11)
            l_ = value;
        else
            r_ = value;
    }
}

void CTarget_PairValue::ReadTwoNumbers(double& first, double& second) {
    const std::string_view text(text_);
    const size_t open = text.find('(');
    first = second = 0;
    if (open == std::string_view::npos) return;
    const size_t comma = text.find(',', open + 1);
    const size_t close = text.rfind(')');
    // npos is the largest size_t, so std::min picks whichever end exists. ">(1000" gives 1000 for
    // the short edge and leaves the long one at 0.
    first = ReadOneNumber(std::string(cstexpr::Slice(text, open + 1, std::min(comma, close))));
    if (comma != std::string_view::npos)
        second = ReadOneNumber(std::string(cstexpr::Slice(text, comma + 1, close)));
}

void CTarget_PairValue::ReadFourNumbers() {
    const std::string_view text(text_);
    // Both lower bounds come before both upper ones: "RANGE(1000,1500,3000,4200)" allows short
    // edges from 1000 to 3000 and long edges from 1500 to 4200. Bounds left out stay 0.
    double* bounds[] = {&w_, &l_, &w2_, &l2_};
    for (double* bound : bounds) *bound = 0;
    const size_t open = text.find('(');
    if (open == std::string_view::npos) return;
    const size_t close = text.rfind(')');
    size_t start = open + 1;
    for (size_t i = 0; i < 4 && start != std::string_view::npos; ++i) {
        // The last bound runs to the closing parenthesis.
        const size_t comma = i < 3 ? text.find(',', start) : std::string_view::npos;
        *bounds[i] =
            ReadOneNumber(std::string(cstexpr::Slice(text, start, std::min(comma, close))));
        start = comma == std::string_view::npos ? comma : comma + 1;
    }
}

double CTarget_PairValue::ReadOneNumber(const std::string& text) {
    // Arithmetic and edge names work only with the '?' form; otherwise just a number is read.
    if (!rounding_) return cstexpr::ReadDouble(text);
    scanner_.SetText(ReplaceEdges(text));
    return Evaluate(scanner_);
}

// Replaces each LONGEDGE(feature) and SHORTEDGE(feature) by a number taken from the stored option
// of that feature, so that the evaluator sees plain arithmetic. With Letter stored and a width
// code, "SHORTEDGE(PaperSize)-50" becomes "2100-50".
std::string CTarget_PairValue::ReplaceEdges(std::string text) {
    for (const std::string_view keyword :
         {std::string_view("LONGEDGE"), std::string_view("SHORTEDGE")}) {
        size_t at = text.find(keyword);
        while (at != std::string::npos) {
            const size_t open = at + keyword.size();
            // A keyword without '(' stays in the text, and the search goes on behind it.
            if (open >= text.size() || text[open] != '(') {
                at = text.find(keyword, open);
                continue;
            }
            const size_t close = text.find(')', open);
            if (close == std::string::npos) break;
            const std::string feature = text.substr(open + 1, close - open - 1);
            std::string option;
            std::vector<std::string> values;
            if (view_->GetStoredOption(feature, option) != S_OK ||
                view_->GetOptionAttributeValues(feature, option, kPaperDimension, values) != S_OK ||
                values.size() < 2)
                return text;  // the first unreadable dimension ends the replacement
            const long a = cstexpr::ReadLong(values[0]);
            const long b = cstexpr::ReadLong(values[1]);
            long edge = keyword == "LONGEDGE" ? std::max(a, b) : std::min(a, b);
            // The integer division drops the remainder: 2159 / 100 * 100 is 2100. Round cuts the
            // tested paper in the same way, so the two sides stay comparable.
            if (RoundsToHundreds(operator_)) edge = edge / 100 * 100;
            const std::string number = std::to_string(edge);
            text.replace(at, close + 1 - at, number);
            // Goes on after the inserted digits, since the text may have changed length.
            at = text.find(keyword, at + number.size());
        }
    }
    return text;
}

// Cuts toward zero and never up: 2794 becomes 2700 for a length code, while for a ratio code only
// the decimals go.
double CTarget_PairValue::Round(double dimension) const {
    double cut = std::trunc(dimension);
    if (RoundsToHundreds(operator_)) cut = std::trunc(cut / 100) * 100;
    return cut;
}

// Returns 1 or 0 for the comparison and -1 when the option has no two dimensions. Callers must
// keep -1 apart from 0, because negating it would turn an unknown paper into a match.
int CTarget_PairValue::CompareDimensions(const std::string& option) {
    std::string feature = "PaperSize";
    // These features have dimensions of their own; for the others the option is looked up as a
    // PaperSize.
    if (feature_ == "OutputPaperSize" || feature_ == "FinishingSize" ||
        feature_ == "BodyPaperSize" || feature_ == "CoverPaperSize")
        feature = feature_;
    std::vector<std::string> values;
    if (view_->GetOptionAttributeValues(feature, option, kPaperDimension, values) != S_OK ||
        values.size() < 2)
        return -1;
    const double a = cstexpr::ReadDouble(values[0]);
    const double b = cstexpr::ReadDouble(values[1]);
    // Sorting the edges makes the test independent of their stored order: 4200 x 2970 has the
    // short edge 2970.
    double s = std::min(a, b);
    double g = std::max(a, b);
    if (rounding_) {
        s = Round(s);
        g = Round(g);
    }
    bool result = false;
    switch (operator_) {
        case 0:
            result = s > w_ && g > l_;
            break;
        case 1:
            result = s >= w_ && g >= l_;
            break;
        case 2:
            result = s < w_ && g < l_;
            break;
        case 3:
            result = s <= w_ && g <= l_;
            break;
        case 4:
            result = s > w_;
            break;
        case 5:
            result = s >= w_;
            break;
        case 6:
            result = s < w_;
            break;
        case 7:
            result = s <= w_;
            break;
        case 8:
            result = g > l_;
            break;
        case 9:
            result = g >= l_;
            break;
        case 10:
            result = g < l_;
            break;
        case 11:
            result = g <= l_;
            break;
        case 12:
            result = w_ <= s && s <= w2_ && l_ <= g && g <= l2_;
            break;
        case 13:
            // A short edge of 0 has no ratio; the check before the division makes such a paper
            // fail all four ratio codes.
            result = s != 0 && g / s > r_;
            break;
        case 14:
            result = s != 0 && g / s >= r_;
            break;
        case 15:
            result = s != 0 && g / s < r_;
            break;
        case 16:
            result = s != 0 && g / s <= r_;
            break;
        default:
            result = false;
            break;
    }
    return result ? 1 : 0;
}

bool CTarget_PairValue::Matches(const std::string& option) {
    ParseOperand();
    const int result = CompareDimensions(option);
    // Unknown dimensions fail before the negation is applied.
    if (result < 0) return false;
    return (result == 1) != negated_;
}

bool CTarget_PairValue::CollectOptions(CstOptionSet& set) {
    ParseOperand();
    std::vector<std::string> options;
    // The candidates are the PaperSize options even when the node belongs to another feature; only
    // their dimensions may come from that feature. On failure the set is left as it was.
    if (view_->GetOptionNames("PaperSize", options, 0) != S_OK) return false;
    for (const std::string& option : options)
        if (CompareDimensions(option) == 1 &&
            std::find(set.begin(), set.end(), option) == set.end())
            set.push_back(option);
    AddSameAsPaperSize(set);
    return true;
}

}  // namespace Qzpf
