/*
 * Converts between counts of 100 ns ticks since 1601-01-01 and calendar fields, and orders two
 * such counts. Both directions pass through a whole-day number: one turns the date into days and
 * adds the time of day, the other splits the ticks into days and milliseconds and rebuilds the
 * date. The date arithmetic uses 400-year eras whose years start on 1 March, so a leap day falls
 * at the end of its year. A conversion that fails leaves its output unwritten.
 */
#include "platform/base/filetime.h"
#include "platform/base/sysinfo.h"

namespace {

template <typename T>
T Fail(DWORD err, T result) {
    SetLastError(err);
    return result;
}

// Days since 1601-01-01 from a civil date (proleptic Gregorian).
int64_t DaysFromCivil(int64_t y, unsigned m, unsigned d) {
    // January and February count with the year that began the March before: 2000-02-29 becomes day
    // 365, counted from 0, of year 1999.
    y -= m <= 2;
    const int64_t era = (y >= 0 ? y : y - 399) / 400;
    const unsigned yoe = static_cast<unsigned>(y - era * 400);
    // March is month 0 here; (153 * month + 2) / 5 gives the days before it: 0, 31, 61, 92 and so
    // on.
    const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + static_cast<int64_t>(doe) - 719468 + 134774;  // 1970 -> 1601
}

bool IsLeap(unsigned y) {
    return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
}

}  // namespace

BOOL WINAPI SystemTimeToFileTime(const SYSTEMTIME* st, LPFILETIME ft) {
    if (!st || !ft) return Fail(ERROR_INVALID_PARAMETER, FALSE);
    static const unsigned mdays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    // The month range must be tested before mdays is indexed with it. wDayOfWeek is not looked at.
    if (st->wYear < 1601 || st->wYear > 30827 || st->wMonth < 1 || st->wMonth > 12 ||
        st->wDay < 1 ||
        st->wDay > mdays[st->wMonth - 1] + (st->wMonth == 2 && IsLeap(st->wYear) ? 1 : 0) ||
        st->wHour > 23 || st->wMinute > 59 || st->wSecond > 59 || st->wMilliseconds > 999)
        return Fail(ERROR_INVALID_PARAMETER, FALSE);
    const int64_t days = DaysFromCivil(st->wYear, st->wMonth, st->wDay);
    // For 1970-01-01, 134774 days give 11644473600 seconds, hence 116444736000000000 ticks.
    const int64_t secs = days * 86400 + st->wHour * 3600 + st->wMinute * 60 + st->wSecond;
    *ft = qz::MakeFileTime(static_cast<uint64_t>(secs * 10000000 + st->wMilliseconds * 10000));
    return TRUE;
}

BOOL WINAPI FileTimeToSystemTime(const FILETIME* ft, LPSYSTEMTIME st) {
    if (!ft || !st) return Fail(ERROR_INVALID_PARAMETER, FALSE);
    const uint64_t v = qz::FileTimeValue(*ft);
    if (v >= 0x8000000000000000ull) return Fail(ERROR_INVALID_PARAMETER, FALSE);
    // Ticks below a millisecond are dropped, so a round trip can lose up to 9999 of them.
    const int64_t totalMs = static_cast<int64_t>(v / 10000);
    int64_t days = totalMs / 86400000;
    const int64_t msOfDay = totalMs % 86400000;
    // Civil date from days since 1601 (shifted to 1970 for the algorithm).
    int64_t z = days - 134774 + 719468;
    const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const unsigned doe = static_cast<unsigned>(z - era * 146097);
    // Takes out the leap days before dividing by 365. On the last day of an era, 146096 - 100 + 4
    // - 1 = 145999 gives year 399; without the final 1 it would give 400.
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    int64_t y = static_cast<int64_t>(yoe) + era * 400;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    const unsigned d = doy - (153 * mp + 2) / 5 + 1;
    const unsigned m = mp < 10 ? mp + 3 : mp - 9;
    y += m <= 2;
    // The tick limit above still reaches into year 30828, which SystemTimeToFileTime refuses.
    if (y > 30827) return Fail(ERROR_INVALID_PARAMETER, FALSE);
    st->wYear = static_cast<WORD>(y);
    st->wMonth = static_cast<WORD>(m);
    st->wDay = static_cast<WORD>(d);
    // Sunday is 0: for 1970-01-01, (134774 + 1) % 7 = 4, a Thursday.
    st->wDayOfWeek = static_cast<WORD>((days + 1) % 7);  // 1601-01-01 was a Monday
    st->wHour = static_cast<WORD>(msOfDay / 3600000);
    st->wMinute = static_cast<WORD>(msOfDay / 60000 % 60);
    st->wSecond = static_cast<WORD>(msOfDay / 1000 % 60);
    st->wMilliseconds = static_cast<WORD>(msOfDay % 1000);
    return TRUE;
}

LONG WINAPI CompareFileTime(const FILETIME* a, const FILETIME* b) {
    // A null pointer reads as equal and sets no last error.
    if (!a || !b) return 0;
    const uint64_t x = qz::FileTimeValue(*a), y = qz::FileTimeValue(*b);
    return x < y ? -1 : (x > y ? 1 : 0);
}
