/*
 * Decides whether a typed value fits a printer feature, and says why when it does not. ShapeOf
 * gathers what the description says into a FeatureShape, which the checks then take as given.
 * CheckChoice sends a text to CheckTypedText, which asks the device model for its rules, and
 * everything else to CheckChoiceShape, which needs the shape alone and picks the number, font or
 * option check. SameChoice serves the later step of comparing a value read back with the one asked
 * for. No state is kept between calls.
 */
#include "tools/common/job_choices.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include <optional>

#include "framework/jobheader/check_string_code.h"
#include "framework/model/data_mgr.h"
#include "framework/model/device_model_mgr.h"
#include "platform/base/text.h"
#include "tools/common/conventions.h"
#include "tools/common/text_out.h"

namespace qztools {

namespace {

// Both ends are included. The type is long long because the largest DWORD does not fit an int.
struct Bounds {
    long long min;
    long long max;
};

// The values a number of `dataType` can hold.
Bounds TypeBounds(const std::string& dataType) {
    if (dataType == "BYTE") return {0, 0xFF};
    if (dataType == "WORD") return {0, 0xFFFF};
    if (dataType == "SHORT") return {-0x8000, 0x7FFF};
    if (dataType == "DWORD") return {0, 0xFFFFFFFFLL};
    // Any other type, such as "LONG", "FLOAT" or an empty one, gets the range of an int; an
    // unknown type is not an error.
    return {std::numeric_limits<int>::min(), std::numeric_limits<int>::max()};
}

// A plain decimal number: an optional '-', digits, and for a fraction a '.'
// and digits; nothing else.
std::optional<double> ParseDecimal(const std::string& text) {
    // The empty test comes first, so `text[0]` is read only when there is a character.
    size_t at = text.empty() || text[0] != '-' ? 0 : 1;
    const size_t digits = at;
    while (at < text.size() && text[at] >= '0' && text[at] <= '9') ++at;
    // No digit before the point or the end: refuses "", "-" and ".5".
    if (at == digits) return std::nullopt;
    if (at < text.size() && text[at] == '.') {
        const size_t fraction = ++at;
        while (at < text.size() && text[at] >= '0' && text[at] <= '9') ++at;
        // A point needs a digit after it, so "5." is refused.
        if (at == fraction) return std::nullopt;
    }
    // Anything left over ends it here: "1e2" stops at the 'e'. The form is checked by hand because
    // std::from_chars would itself take exponents, "inf" and "nan".
    if (at != text.size()) return std::nullopt;
    double value = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    // Digits alone can still be too large for a double; that comes back as an error code, not as a
    // value.
    if (ec != std::errc() || end != text.data() + text.size() || !std::isfinite(value))
        return std::nullopt;
    return value;
}

ChoiceCheck CheckNumber(const std::string& feature, const std::string& value,
                        const FeatureShape& shape) {
    const Bounds type = TypeBounds(shape.dataType);
    // A bound missing from the description falls back to the type's own. One that is there but is
    // no whole number, or lies outside the type ("70000" for a WORD), leaves the optional empty
    // and is refused below; it is not replaced by the fallback. Bounds are whole numbers even for
    // a "FLOAT".
    const auto min = shape.minValue.empty() ? std::optional<long long>(type.min)
                                            : ParseNumber(shape.minValue, type.min, type.max);
    const auto max = shape.maxValue.empty() ? std::optional<long long>(type.max)
                                            : ParseNumber(shape.maxValue, type.min, type.max);
    // The fault lies in the description here, so every value is refused, whatever it is. Equal
    // bounds pass and allow just that one number.
    if (!min || !max || *min > *max)
        return {ChoiceFit::OutOfShape, feature + " has no usable bounds in the description (\"" +
                                           shape.minValue + "\" to \"" + shape.maxValue + "\")"};
    const bool fraction = shape.dataType == "FLOAT";
    const std::string range = std::to_string(*min) + " to " + std::to_string(*max);
    const std::string kind = fraction ? "a number" : "a whole number";
    std::optional<double> number;
    if (fraction) {
        // Parsed over the whole long long range, not the feature's, so that 100 for 1 to 99 gets
        // the "out of range" message below, while "five" or "2.5" gets the one about the kind of
        // number.
        number = ParseDecimal(value);
    } else if (const auto whole = ParseNumber(value, std::numeric_limits<long long>::min(),
                                              std::numeric_limits<long long>::max())) {
        // A very large number may be rounded as a double, but the bounds fit in 32 bits and are
        // exact, so rounding cannot bring it into the range.
        number = static_cast<double>(*whole);
    }
    if (!number)
        return {ChoiceFit::OutOfShape, feature + " takes " + kind + " from " + range + ", not \"" +
                                           Printable(value) + "\""};
    if (*number < static_cast<double>(*min) || *number > static_cast<double>(*max))
        return {ChoiceFit::OutOfShape,
                feature + "=" + value + " is out of range: it takes " + kind + " from " + range};
    return {};
}

ChoiceCheck CheckLogfont(const std::string& feature, const std::string& value,
                         const FeatureShape& shape) {
    // "BYTE(n)": n bytes, two hexadecimal digits each.
    size_t bytes = 0;
    // For "BYTE(2)", seven characters long, the count is the 7 - 6 = 1 character from position 5:
    // "2". If the form or the count does not fit, `bytes` stays 0, which from here on means that
    // the size is not known.
    if (shape.dataType.rfind("BYTE(", 0) == 0 && shape.dataType.back() == ')') {
        const std::string count = shape.dataType.substr(5, shape.dataType.size() - 6);
        if (const auto n = ParseNumber(count, 1, 0xFFFF)) bytes = static_cast<size_t>(*n);
    }
    const bool hex = std::all_of(value.begin(), value.end(), [](char c) {
        return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
    });
    // A known size needs exactly two digits a byte, so 4 for "BYTE(2)". Otherwise any even length
    // but zero will do; zero has to be excluded here because the digit test above holds for an
    // empty value.
    const bool sized = bytes ? value.size() == 2 * bytes : !value.empty() && value.size() % 2 == 0;
    if (hex && sized) return {};
    return {ChoiceFit::OutOfShape,
            feature + " takes a font as " +
                (bytes ? std::to_string(2 * bytes) + " hexadecimal digits"
                       : std::string("an even count of hexadecimal digits")) +
                " (its bytes), not \"" + Printable(value) + "\""};
}

}  // namespace

ChoiceCheck CheckChoiceShape(const std::string& feature, const std::string& value,
                             const FeatureShape& shape) {
    // Comes before the option test, so values listed for a text feature do not limit what may be
    // typed.
    if (shape.inputType == "Text") return {};
    if (shape.inputType == "Integer") return CheckNumber(feature, value, shape);
    if (shape.inputType == "Logfont") return CheckLogfont(feature, value, shape);
    // Options match by exact text, case included; a near miss only earns a suggestion in the
    // reason. A feature with no options listed takes any value.
    if (!shape.options.empty() &&
        std::find(shape.options.begin(), shape.options.end(), value) == shape.options.end())
        return {ChoiceFit::NotAnOption,
                UnknownName("option", value, shape.options) + " (of " + feature + ")"};
    return {};
}

std::string CheckTypedText(Qzpf::IDeviceModelMgr& manager, const std::string& feature,
                           const std::string& text) {
    // Comes first so that only valid UTF-8 reaches the UTF-16 conversion below.
    if (!IsPrintable(text)) return "a typed text holds no control characters and only valid UTF-8";
    std::vector<std::string> values;
    // A length that is not given, or is no number from 0 to 65535, sets no limit.
    if (manager.GetFeatureAttributeValues(feature, "*MaxLength:", values) == S_OK &&
        !values.empty())
        if (const auto max = ParseNumber(values[0], 0, 0xFFFF);
            max && text.size() > static_cast<size_t>(*max))
            return "longer than " + values[0] + " characters";
    Qzpf::CCheckStringCode rules(&manager, feature);
    if (!rules.IsAllowedString(qz::ToUtf16(text), false))
        return "holds characters the description does not allow for " + feature;
    return {};
}

ChoiceCheck CheckChoice(Qzpf::IDeviceModelMgr& manager, const std::string& feature,
                        const std::string& value, const FeatureShape& shape) {
    if (shape.inputType != "Text") return CheckChoiceShape(feature, value, shape);
    std::string why = CheckTypedText(manager, feature, value);
    if (why.empty()) return {};
    return {ChoiceFit::OutOfShape, std::move(why)};
}

bool SameChoice(const FeatureShape& shape, const std::string& asked, const std::string& read) {
    // Comes before any parsing, so a value equals itself even when it is no number.
    if (asked == read) return true;
    // Options are names, not numbers: "1" and "1.0" may be two different options of one feature.
    if (shape.inputType != "Integer") return false;
    const auto a = ParseDecimal(asked);
    const auto b = ParseDecimal(read);
    // Both sides must parse: "50" equals "50.000000", but an empty value read back equals no
    // number.
    return a && b && *a == *b;
}

FeatureShape ShapeOf(Qzpf::IDeviceModelMgr& manager, Qzpf::CDataMgr& data,
                     const std::string& feature) {
    // A failed query and an empty list both give an empty string, which CheckNumber takes as a
    // bound that is not set.
    auto first = [&](const char* keyword) {
        std::vector<std::string> values;
        if (manager.GetFeatureAttributeValues(feature, keyword, values) != S_OK || values.empty())
            return std::string();
        return values[0];
    };
    FeatureShape shape;
    shape.inputType = first("*InputType:");
    shape.minValue = first("*MinValue:");
    shape.maxValue = first("*MaxValue:");
    // "BYTE(n)" may come as the list "BYTE", "n".
    std::vector<std::string> type;
    // Joins the list "BYTE", "2" into "BYTE(2)", the form CheckLogfont looks for. A lone "BYTE"
    // stays as it is and means a number from 0 to 255.
    if (manager.GetFeatureAttributeValues(feature, "*DataType:", type) == S_OK && !type.empty())
        shape.dataType = type.size() >= 2 && type[0] == "BYTE" ? "BYTE(" + type[1] + ")" : type[0];
    data.GetOptionNames(feature, shape.options, 0);
    return shape;
}

}  // namespace qztools
