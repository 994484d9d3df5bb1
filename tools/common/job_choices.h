// Whether a choice a user types (FEATURE=OPTION) is one the printer's feature
// takes; every tool that takes --set FEATURE=OPTION asks this before it
// changes anything.
#pragma once

#include <string>
#include <vector>

namespace Qzpf {
class CDataMgr;
class IDeviceModelMgr;
}  // namespace Qzpf

namespace qztools {

// What a feature takes, as its description says: its input kind
// ("*InputType:"), its options, and for a number its bounds ("*MinValue:",
// "*MaxValue:") and data type ("*DataType:").
struct FeatureShape {
    std::string inputType;
    std::vector<std::string> options;
    std::string minValue;
    std::string maxValue;
    std::string dataType;
};

enum class ChoiceFit {
    Taken,        // the feature takes the value (its rules may still refuse it)
    NotAnOption,  // a feature of options, and the value is none of them
    OutOfShape,   // a number that is no whole number or lies outside the bounds
};

struct ChoiceCheck {
    ChoiceFit fit = ChoiceFit::Taken;
    std::string reason;  // empty when taken
};

// Checks `value` for `feature` against its shape: a feature of options takes
// one of its options; a number ("Integer") a whole decimal number within its
// bounds (those of its data type where the description gives none); a
// LOGFONT ("Logfont") the hexadecimal text of its bytes; a text anything
// (CheckChoice adds the text rules).
ChoiceCheck CheckChoiceShape(const std::string& feature, const std::string& value,
                             const FeatureShape& shape);

// Empty when `text`, typed for the text feature `feature`, passes the rules
// the settings pages apply to typed text: printable UTF-8 without control
// characters, no longer than the description's "*MaxLength:" and only the
// characters its character rules allow; else why not.
std::string CheckTypedText(Qzpf::IDeviceModelMgr& manager, const std::string& feature,
                           const std::string& text);

// Every tool's one check of a typed value: its shape (CheckChoiceShape) and,
// for a text, the text rules (CheckTypedText, refused as OutOfShape).
ChoiceCheck CheckChoice(Qzpf::IDeviceModelMgr& manager, const std::string& feature,
                        const std::string& value, const FeatureShape& shape);

// Whether `read`, the value a feature holds, is the value `asked` for: the
// same text, or for a number the same number (a "FLOAT" number reads back
// with six decimals).
bool SameChoice(const FeatureShape& shape, const std::string& asked, const std::string& read);

// The shape of `feature` as the printer's description gives it.
FeatureShape ShapeOf(Qzpf::IDeviceModelMgr& manager, Qzpf::CDataMgr& data,
                     const std::string& feature);

}  // namespace qztools
