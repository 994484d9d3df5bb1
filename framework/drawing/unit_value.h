// A length shown in dialogs: kept both in 1/1000 mm and in 1/100000 inch, and
// given back in millimetres, inches or points with a chosen number of decimals.
#pragma once

#include <cstddef>
#include <cstdint>

namespace Qzpf {

class CUnitValue {
  public:
    // Units of SetValue and GetValue.
    static constexpr int kMicrometre = 0;  // 1/1000 mm
    static constexpr int kMillimetre = 1;
    static constexpr int kInch = 2;   // 1/100000 inch
    static constexpr int kPoint = 3;  // 1/100000 point

    explicit CUnitValue(char decimalSeparator = '.', bool round = true)
        : separator_(decimalSeparator), round_(round) {}

    // Throws std::runtime_error for an unknown unit.
    void SetValue(int64_t value, int unit);
    // The value in `unit` with `decimals` decimals kept (rounded half up when
    // rounding is on), still scaled by the unit's base.
    int64_t GetValue(int decimals, int unit) const;
    static int64_t GetIntegerPart(int64_t value, int unit);
    static int64_t GetFractionPart(int64_t value, int decimals, int unit);
    // "12" or "12.3": at most 63 characters and the terminator in `buffer`
    // (64 bytes); decimals 0-5.
    void Format(char* buffer, size_t size, int decimals, int unit) const;

    int64_t Micrometres() const { return micrometres_; }
    int64_t HundredThousandthsOfAnInch() const { return inch_; }

  private:
    char separator_;
    bool round_;
    int64_t micrometres_ = 0;
    int64_t inch_ = 0;
};

}  // namespace Qzpf
