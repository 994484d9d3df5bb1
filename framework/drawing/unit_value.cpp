/*
 * Keeps one length in two integer scales and turns it into decimal text. SetValue fills both
 * stored numbers, GetValue picks one and adds the rounding half, the two part functions split that
 * scaled number, and Format joins the parts around the separator. The arithmetic is in integers,
 * so a division drops its remainder.
 */
#include "framework/drawing/unit_value.h"

#include <algorithm>
#include <cstdio>
#include <stdexcept>

namespace Qzpf {
namespace {

int64_t Base(int unit) {
    if (unit == CUnitValue::kMillimetre) return 1000;
    if (unit == CUnitValue::kInch || unit == CUnitValue::kPoint) return 100000;
    return 1;
}

int Digits(int64_t value) {
    int n = 1;
    while (value >= 10) {
        value /= 10;
        ++n;
    }
    return n;
}

int64_t PowerOfTen(int k) {
    int64_t p = 1;
    for (int i = 0; i < k; ++i) p *= 10;
    return p;
}

// The digits GetValue drops for `decimals` kept (never below 0).
int Dropped(int decimals, int unit) {
    if (unit != CUnitValue::kMillimetre && unit != CUnitValue::kInch && unit != CUnitValue::kPoint)
        return 0;
    // The base for millimetres, 1000, has 4 digits, so keeping 1 decimal drops 4 - 1 - 1 = 2
    // digits.
    return std::max(0, Digits(Base(unit)) - decimals - 1);
}

}  // namespace

void CUnitValue::SetValue(int64_t value, int unit) {
    switch (unit) {
        case kMicrometre:
        case kMillimetre:
            micrometres_ = unit == kMillimetre ? value * 1000 : value;
            inch_ = micrometres_ * 1000000 / 254000;
            break;
        case kInch:
        case kPoint:
            // Points are divided before they are stored, so a remainder below 72 is lost: 7200 and
            // 7250 both give 100.
            inch_ = unit == kPoint ? value / 72 : value;
            micrometres_ = inch_ * 254000 / 1000000;
            break;
        // Throws before either number is written, so the former length stays.
        default:
            throw std::runtime_error("Unknown aUnit(%d).\n");
    }
}

int64_t CUnitValue::GetValue(int decimals, int unit) const {
    int64_t value = unit == kInch ? inch_ : unit == kPoint ? inch_ * 72 : micrometres_;
    // Adds half a unit of the last kept digit: 12350 at 1 decimal becomes 12400, which splits into
    // 12 and 4. With no digit dropped it adds 1 / 2 = 0.
    if (round_) value += PowerOfTen(Dropped(decimals, unit)) / 2;
    return value;
}

int64_t CUnitValue::GetIntegerPart(int64_t value, int unit) {
    if (unit == kMillimetre) return value / 1000;
    if (unit == kInch || unit == kPoint) return value / 100000;
    return value;
}

int64_t CUnitValue::GetFractionPart(int64_t value, int decimals, int unit) {
    if (unit != kMillimetre && unit != kInch && unit != kPoint) return 0;
    return (value % Base(unit)) / PowerOfTen(Dropped(decimals, unit));
}

void CUnitValue::Format(char* buffer, size_t size, int decimals, int unit) const {
    if (!buffer || size == 0) return;
    decimals = std::clamp(decimals, 0, 5);
    const int64_t value = GetValue(decimals, unit);
    const long long whole = GetIntegerPart(value, unit);
    const long long fraction = GetFractionPart(value, decimals, unit);
    char text[96];
    if (decimals == 0)
        std::snprintf(text, sizeof text, "%lld", whole);
    else
        std::snprintf(text, sizeof text, "%lld%c%0*lld", whole, separator_, decimals, fraction);
    // Leaves one byte for the terminator, so a short buffer gets the start of the text.
    const size_t n = std::min<size_t>({std::char_traits<char>::length(text), 63, size - 1});
    std::copy(text, text + n, buffer);
    buffer[n] = '\0';
}

}  // namespace Qzpf
