// MulDiv: a 32-bit product divided with 64-bit precision, as kernel32
// answers it (rounded half away from zero; -1 for a zero divisor or a result
// that does not fit).
#pragma once

#include <cstdint>

inline int MulDiv(int nNumber, int nNumerator, int nDenominator) {
    if (nDenominator == 0) return -1;
    const int64_t product = static_cast<int64_t>(nNumber) * nNumerator;
    // Rounds half away from zero, as Windows does.
    int64_t q = product / nDenominator;
    const int64_t r = product % nDenominator;
    const bool negative = (product < 0) != (nDenominator < 0);
    if (2 * (r < 0 ? -r : r) >= (nDenominator < 0 ? -static_cast<int64_t>(nDenominator)
                                                  : static_cast<int64_t>(nDenominator)))
        q += negative ? -1 : 1;
    if (q > INT32_MAX || q < INT32_MIN) return -1;
    return static_cast<int>(q);
}
