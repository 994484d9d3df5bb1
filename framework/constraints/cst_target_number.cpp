// The text-length ('$') and number ('#') nodes.
#include <string_view>

#include "framework/constraints/cst_expr_text.h"
#include "framework/constraints/cst_targets.h"

namespace Qzpf {
namespace {

// The operand after the leading comparison characters.
std::string_view AfterComparison(std::string_view text) {
    // Skips the whole run of these characters: ">=2" leaves "2", and a text made up of them leaves
    // an empty operand.
    const size_t start = text.find_first_not_of("><=");
    return start == std::string_view::npos ? std::string_view() : text.substr(start);
}

}  // namespace

// ---- text length -------------------------------------------------------------

void CTarget_String::ParseOperator() {
    // The two-character signs are tested first, since ">=" also starts with ">".
    const std::string_view text(text_);
    if (text.starts_with(">="))
        operator_ = 2;
    else if (text.starts_with(">"))
        operator_ = 1;
    else if (text.starts_with("<="))
        operator_ = 4;
    else if (text.starts_with("<"))
        operator_ = 3;
    else
        operator_ = 5;
}

void CTarget_String::ParseOperand() {
    if (operator_ < 1 || operator_ > 4) return;
    // A negative limit wraps around when cast: "-1" becomes 4294967295, so ">-1" holds for no
    // ordinary length.
    limit_ = static_cast<DWORD>(cstexpr::ReadLong(AfterComparison(text_)));
}

bool CTarget_String::MatchesText(const std::u16string& value) {
    ParseOperator();
    ParseOperand();
    // A C text: the length up to the first NUL.
    const size_t nul = value.find(u'\0');
    const DWORD length = static_cast<DWORD>(nul == std::u16string::npos ? value.size() : nul);
    switch (operator_) {
        case 1:
            return length > limit_;
        case 2:
            return length >= limit_;
        case 3:
            return length < limit_;
        case 4:
            return length <= limit_;
        // Without a comparison sign there is no limit to break, so "=3" accepts a text of any
        // length.
        default:
            return true;
    }
}

// This node judges typed text through MatchesText; it has no option names to match or to collect.
bool CTarget_String::Matches(const std::string&) {
    return false;
}

bool CTarget_String::CollectOptions(CstOptionSet&) {
    return true;
}

// ---- numbers -----------------------------------------------------------------

void CTarget_Value::ParseOperator() {
    const std::string_view text(text_);
    if (text.starts_with(">="))
        operator_ = 1;
    else if (text.starts_with(">"))
        operator_ = 0;
    else if (text.starts_with("<="))
        operator_ = 3;
    else if (text.starts_with("<"))
        operator_ = 2;
    else if (text.find("RANGE") != std::string_view::npos)
        operator_ = 4;
    else
        operator_ = 5;
}

void CTarget_Value::ParseOperand() {
    // Once an operator is known its bounds are kept.
    if (operator_ != 5) return;
    ParseOperator();
    if (operator_ == 4)
        ParseRange();
    else if (operator_ != 5)
        lower_ = cstexpr::ReadDouble(AfterComparison(text_));
}

void CTarget_Value::ParseRange() {
    const std::string_view text(text_);
    const size_t open = text.find('(');
    if (open == std::string_view::npos) {
        lower_ = upper_ = 0;
        return;
    }
    // Without a comma the lower bound takes the rest of the text and the upper one is 0: "RANGE(1"
    // asks for 1 <= x <= 0, which no number meets.
    const size_t comma = text.find(',', open + 1);
    lower_ = cstexpr::ReadDouble(cstexpr::Slice(text, open + 1, comma));
    if (comma == std::string_view::npos) {
        upper_ = 0;
        return;
    }
    // Without a closing parenthesis the bound runs to the end of the text, so "RANGE(1,5" still
    // ends at 5.
    upper_ = cstexpr::ReadDouble(cstexpr::Slice(text, comma + 1, text.find(')', comma + 1)));
}

bool CTarget_Value::Matches(const std::string& option) {
    ParseOperand();
    const double x = cstexpr::ReadDouble(option);
    bool result = false;
    switch (operator_) {
        case 0:
            result = x > lower_;
            break;
        case 1:
            result = x >= lower_;
            break;
        case 2:
            result = x < lower_;
            break;
        case 3:
            result = x <= lower_;
            break;
        case 4:
            result = lower_ <= x && x <= upper_;
            break;
        default:
            result = false;
            break;
    }
    // A text with no operator gives false before this line, so its negation matches whatever
    // option is asked.
    return result != negated_;
}

bool CTarget_Value::CollectOptions(CstOptionSet&) {
    return true;
}

}  // namespace Qzpf
