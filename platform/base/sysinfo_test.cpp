/*
 * Checks the calls of sysinfo.h from the caller's side: results, error codes, sizes written back
 * and who frees what. Tests on the machine fixture first put a setting in place (names, process,
 * version, locale, clock, debug output) and then expect the call to answer from it, so the setter
 * has to run before the call. The plain tests set nothing, because parsing, date conversion,
 * UUIDs, memory blocks and timers need no chosen setting. Tables of cases cover the rules with
 * many edges, and an ASSERT guards results that later lines depend on.
 */
#include "platform/base/sysinfo.h"

#include <gtest/gtest.h>

#include <cstring>
#include <set>

#include "platform/base/filetime.h"
#include "platform/base/text.h"
#include "testing/machine_fixture.h"

namespace {

using SysInfoTest = qztest::MachineTest;

TEST_F(SysInfoTest, UserAndComputerNamesUseTheSizeProtocol) {
    setUserName(u"Anna-Lena");
    DWORD size = 0;
    EXPECT_FALSE(GetUserNameW(nullptr, &size));
    EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);
    EXPECT_EQ(size, 10u);  // with the NUL
    WCHAR buf[10];
    // Nine units hold the letters of "Anna-Lena" but not its NUL. The failing call writes 10 back
    // into size, which is why the next call can use size as it stands.
    size = 9;
    EXPECT_FALSE(GetUserNameW(buf, &size));
    EXPECT_EQ(size, 10u);
    ASSERT_TRUE(GetUserNameW(buf, &size));
    EXPECT_EQ(std::u16string(buf), u"Anna-Lena");

    setComputerName(u"PRINTHOST01");
    WCHAR host[16];
    size = 16;
    ASSERT_TRUE(GetComputerNameW(host, &size));
    EXPECT_EQ(std::u16string(host), u"PRINTHOST01");
    // "PRINTHOST01" has 11 letters, so 12 comes back. The error code differs from the one
    // GetUserNameW gives for the same mistake, and callers that test for it must not mix the two.
    size = 4;
    EXPECT_FALSE(GetComputerNameW(host, &size));
    EXPECT_EQ(GetLastError(), ERROR_BUFFER_OVERFLOW);
    EXPECT_EQ(size, 12u);
}

TEST(CommandLine, SplitsWithWindowsQuotingRules) {
    // In the row with three backslashes and a quote, n is 1: one backslash stays and the quote is
    // literal, giving a\"b. With two backslashes the quote opens a quoted part instead, so the
    // space in "b c" doesn't split the argument. The program name follows simpler rules: its
    // backslashes are plain path characters and its closing quote ends it, so the x right after it
    // becomes an argument of its own.
    const struct {
        const char16_t* line;
        std::vector<std::u16string> args;
    } cases[] = {
        {u"prog a b", {u"prog", u"a", u"b"}},
        {u"\"C:\\Program Files\\x.exe\" -p", {u"C:\\Program Files\\x.exe", u"-p"}},
        {u"C:\\dir\\splwow64.exe 1234", {u"C:\\dir\\splwow64.exe", u"1234"}},
        {u"p \"a b\" c", {u"p", u"a b", u"c"}},
        {u"p a\\\\b", {u"p", u"a\\\\b"}},        // backslashes not before a quote
        {u"p a\\\"b", {u"p", u"a\"b"}},          // \" is a quote
        {u"p a\\\\\"b c\"", {u"p", u"a\\b c"}},  // 2n backslashes + quote
        {u"p a\\\\\\\"b", {u"p", u"a\\\"b"}},    // 2n+1 backslashes + quote
        {u"p \"a\"\"b\"", {u"p", u"a\"b"}},      // "" inside quotes
        {u"p \"\"", {u"p", u""}},                // empty argument
        {u"p   \t x  ", {u"p", u"x"}},
        {u"\"C:\\a b\\p\"x y", {u"C:\\a b\\p", u"x", u"y"}},  // program name ends at its quote
        {u"p \"unterminated arg", {u"p", u"unterminated arg"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(qz::ToUtf8(c.line));
        int argc = 0;
        LPWSTR* argv = CommandLineToArgvW(c.line, &argc);
        ASSERT_TRUE(argv);
        std::vector<std::u16string> got(argv, argv + argc);
        EXPECT_EQ(got, c.args);
        // The array has one extra entry after the last argument, a null pointer, so callers may
        // walk it without the count.
        EXPECT_EQ(argv[argc], nullptr);
        // A single LocalFree releases the pointers and the strings together; argv[i] must not be
        // freed or used on its own afterwards.
        EXPECT_EQ(LocalFree(argv), nullptr);
    }
}

TEST_F(SysInfoTest, CommandLineComesFromTheMachineSettings) {
    setProcess(u"C:\\Windows\\splwow64.exe", u"C:\\Windows\\splwow64.exe 8192");
    LPWSTR line = GetCommandLineW();
    EXPECT_EQ(std::u16string(line), u"C:\\Windows\\splwow64.exe 8192");
    int argc = 0;
    LPWSTR* argv = CommandLineToArgvW(line, &argc);
    ASSERT_EQ(argc, 2);
    EXPECT_EQ(std::u16string(argv[0]), u"C:\\Windows\\splwow64.exe");
    LocalFree(argv);
}

TEST_F(SysInfoTest, VersionAndProcessorAreInjected) {
    setOsVersion(6, 1, 7601, 1);
    OSVERSIONINFOEXW v{};
    // The size tells the call which of the two structures it was given. It must be set first,
    // since the cast below hides the longer type and the service pack fields are filled only for
    // that one.
    v.dwOSVersionInfoSize = sizeof v;
    ASSERT_TRUE(GetVersionExW(reinterpret_cast<OSVERSIONINFOW*>(&v)));
    EXPECT_EQ(v.dwMajorVersion, 6u);
    EXPECT_EQ(v.dwMinorVersion, 1u);
    EXPECT_EQ(v.dwBuildNumber, 7601u);
    EXPECT_EQ(v.dwPlatformId, VER_PLATFORM_WIN32_NT);
    EXPECT_EQ(v.wServicePackMajor, 1);
    OSVERSIONINFOW bad{};
    // 12 matches neither 276 nor 284, the two accepted sizes.
    bad.dwOSVersionInfoSize = 12;
    EXPECT_FALSE(GetVersionExW(&bad));

    // Each row is a wanted minimum, held against 6.1 SP1. The first differing number decides: 6.0
    // SP5 passes because minor 1 beats 0 before service packs count, and 10.0 fails on the major
    // number although its minor is lower.
    const struct {
        DWORD major, minor;
        WORD sp;
        bool atLeast;
    } cases[] = {{6, 1, 0, true}, {6, 1, 1, true},  {6, 1, 2, false}, {6, 0, 5, true},
                 {5, 9, 9, true}, {6, 2, 0, false}, {10, 0, 0, false}};
    for (const auto& c : cases) {
        OSVERSIONINFOEXW want{};
        want.dwOSVersionInfoSize = sizeof want;
        want.dwMajorVersion = c.major;
        want.dwMinorVersion = c.minor;
        want.wServicePackMajor = c.sp;
        // Each call returns the mask with one more condition added, so the result has to be passed
        // on to the next call.
        ULONGLONG mask = VerSetConditionMask(0, VER_MAJORVERSION, VER_GREATER_EQUAL);
        mask = VerSetConditionMask(mask, VER_MINORVERSION, VER_GREATER_EQUAL);
        mask = VerSetConditionMask(mask, VER_SERVICEPACKMAJOR, VER_GREATER_EQUAL);
        EXPECT_EQ(
            VerifyVersionInfoW(&want, VER_MAJORVERSION | VER_MINORVERSION | VER_SERVICEPACKMAJOR,
                               mask) != FALSE,
            c.atLeast)
            << c.major << "." << c.minor << " sp" << c.sp;
        if (!c.atLeast) {
            EXPECT_EQ(GetLastError(), ERROR_OLD_WIN_VERSION);
        }
    }

    SYSTEM_INFO si{};
    GetNativeSystemInfo(&si);
    EXPECT_EQ(si.wProcessorArchitecture, PROCESSOR_ARCHITECTURE_AMD64);
    setProcessorArchitecture(PROCESSOR_ARCHITECTURE_INTEL);
    GetSystemInfo(&si);
    EXPECT_EQ(si.wProcessorArchitecture, PROCESSOR_ARCHITECTURE_INTEL);
    EXPECT_GE(si.dwNumberOfProcessors, 1u);
}

TEST_F(SysInfoTest, LocaleAnswersComeFromTheSettings) {
    setLocale(u"49", u"0", u"9");
    WCHAR buf[8];
    EXPECT_EQ(GetLocaleInfoW(LOCALE_USER_DEFAULT, LOCALE_ICOUNTRY, nullptr, 0), 3);
    EXPECT_EQ(GetLocaleInfoW(LOCALE_USER_DEFAULT, LOCALE_ICOUNTRY, buf, 8), 3);
    EXPECT_EQ(std::u16string(buf), u"49");
    GetLocaleInfoW(LOCALE_USER_DEFAULT, LOCALE_IMEASURE, buf, 8);
    EXPECT_EQ(std::u16string(buf), u"0");
    GetLocaleInfoW(LOCALE_USER_DEFAULT, LOCALE_IPAPERSIZE, buf, 8);
    EXPECT_EQ(std::u16string(buf), u"9");
    // A DWORD fills two 16-bit units, hence the buffer size of 2 and the return value of 2.
    DWORD number = 0;
    EXPECT_EQ(GetLocaleInfoW(LOCALE_USER_DEFAULT, LOCALE_ICOUNTRY | LOCALE_RETURN_NUMBER,
                             reinterpret_cast<LPWSTR>(&number), 2),
              2);
    EXPECT_EQ(number, 49u);
    // Two units have room for "49" but not for its NUL, so the call fails with 0.
    EXPECT_EQ(GetLocaleInfoW(LOCALE_USER_DEFAULT, LOCALE_ICOUNTRY, buf, 2), 0);
    EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);
    EXPECT_EQ(GetLocaleInfoW(LOCALE_USER_DEFAULT, 0x7777, buf, 8), 0);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_FLAGS);
    EXPECT_EQ(GetUserDefaultLangID(), 0x0409);
    ULONG count = 0, cch = 0;
    ASSERT_TRUE(GetUserPreferredUILanguages(MUI_LANGUAGE_NAME, &count, nullptr, &cch));
    // Five letters, the NUL ending the name and a second NUL ending the list make 7.
    EXPECT_EQ(cch, 7u);  // "en-US" + two NULs
}

TEST_F(SysInfoTest, ClockIsTheMachineClock) {
    // Thursday 29 February 2024, 23:30:15.500 UTC. Adding the 120 minutes gives 01:30 on Friday 1
    // March, so the local time must carry through hour, leap day, month and weekday.
    const SYSTEMTIME fixed{2024, 2, 4, 29, 23, 30, 15, 500};
    setClock(fixed, 120);
    SYSTEMTIME st{};
    GetSystemTime(&st);
    EXPECT_EQ(0, std::memcmp(&st, &fixed, sizeof st));
    GetLocalTime(&st);
    EXPECT_EQ(st.wMonth, 3);
    EXPECT_EQ(st.wDay, 1);
    EXPECT_EQ(st.wHour, 1);
    EXPECT_EQ(st.wDayOfWeek, 5);
    FILETIME ft{};
    GetSystemTimeAsFileTime(&ft);
    SYSTEMTIME back{};
    ASSERT_TRUE(FileTimeToSystemTime(&ft, &back));
    EXPECT_EQ(0, std::memcmp(&back, &fixed, sizeof back));
}

TEST(FileTimes, ConvertBothWaysAndRefuseBadDates) {
    // File times count 100 ns steps from 1601, so one millisecond is 10000, the tail of the last
    // row. That row also covers the leap day of a century year.
    const struct {
        SYSTEMTIME st;
        uint64_t ft;
    } cases[] = {
        {{1601, 1, 1, 1, 0, 0, 0, 0}, 0},
        {{1970, 1, 4, 1, 0, 0, 0, 0}, 116444736000000000ull},
        {{2000, 2, 2, 29, 12, 0, 0, 1}, 125962992000010000ull},
    };
    for (const auto& c : cases) {
        FILETIME ft{};
        ASSERT_TRUE(SystemTimeToFileTime(&c.st, &ft));
        EXPECT_EQ(qz::FileTimeValue(ft), c.ft);
        SYSTEMTIME st{};
        ASSERT_TRUE(FileTimeToSystemTime(&ft, &st));
        EXPECT_EQ(0, std::memcmp(&st, &c.st, sizeof st)) << c.st.wYear;
    }
    // Each date breaks one rule: 29 February in a common year, a year before 1601, month 13, hour
    // 24.
    for (SYSTEMTIME bad :
         {SYSTEMTIME{2023, 2, 0, 29, 0, 0, 0, 0}, SYSTEMTIME{1600, 1, 0, 1, 0, 0, 0, 0},
          SYSTEMTIME{2024, 13, 0, 1, 0, 0, 0, 0}, SYSTEMTIME{2024, 1, 0, 1, 24, 0, 0, 0}}) {
        FILETIME ft{};
        EXPECT_FALSE(SystemTimeToFileTime(&bad, &ft)) << bad.wYear << "-" << bad.wMonth;
    }
    // The top bit is set, which is the first value past the range the conversion accepts.
    FILETIME huge = qz::MakeFileTime(0x8000000000000000ull);
    SYSTEMTIME st{};
    EXPECT_FALSE(FileTimeToSystemTime(&huge, &st));
}

TEST(Uuids, AreRandomAndPrintedInLowerCase) {
    std::set<std::u16string> seen;
    for (int i = 0; i < 100; ++i) {
        UUID u{};
        ASSERT_EQ(UuidCreate(&u), RPC_S_OK);
        // The version sits in the top four bits of Data3: 0x4C95 >> 12 is 4.
        EXPECT_EQ(u.Data3 >> 12, 4);
        RPC_WSTR s = nullptr;
        ASSERT_EQ(UuidToStringW(&u, &s), RPC_S_OK);
        // Copied because RpcStringFreeW below releases the string and sets s to null.
        const std::u16string text(s);
        EXPECT_EQ(text.size(), 36u);
        EXPECT_EQ(text, qz::ToLower(text));
        UUID back{};
        ASSERT_EQ(UuidFromStringW(s, &back), RPC_S_OK);
        EXPECT_TRUE(back == u);
        RpcStringFreeW(&s);
        EXPECT_EQ(s, nullptr);
        seen.insert(text);
    }
    EXPECT_EQ(seen.size(), 100u);
    // The first three fields print as numbers and the eight bytes in order, with a dash after the
    // second: BD 6D gives "bd6d".
    const UUID known{0xF2A5AEC9, 0x686E, 0x4C95, {0xBD, 0x6D, 0xDD, 0x58, 0xDD, 0x40, 0xE3, 0xA7}};
    RPC_CSTR a = nullptr;
    ASSERT_EQ(UuidToStringA(&known, &a), RPC_S_OK);
    EXPECT_STREQ(reinterpret_cast<char*>(a), "f2a5aec9-686e-4c95-bd6d-dd58dd40e3a7");
    RpcStringFreeA(&a);
    UUID out{};
    // Right length and dashes, but Z is no hex digit. An array is used because the parameter is a
    // pointer to writable characters.
    WCHAR bad[] = u"f2a5aec9-686e-4c95-bd6d-dd58dd40e3aZ";
    EXPECT_EQ(UuidFromStringW(bad, &out), RPC_S_INVALID_STRING_UUID);
}

TEST(MemoryBlocks, AllocateZeroedAndReportTheirSize) {
    HGLOBAL g = GlobalAlloc(GHND, 64);
    ASSERT_TRUE(g);
    auto* p = static_cast<BYTE*>(GlobalLock(g));
    for (int i = 0; i < 64; ++i) EXPECT_EQ(p[i], 0);
    EXPECT_EQ(GlobalSize(g), 64u);
    GlobalUnlock(g);
    EXPECT_EQ(GlobalFree(g), nullptr);
    // A block of zero bytes is still a real block: the handle isn't null, its size is 0 and it has
    // to be freed.
    HLOCAL l = LocalAlloc(LPTR, 0);
    ASSERT_TRUE(l);
    EXPECT_EQ(LocalSize(l), 0u);
    EXPECT_EQ(LocalFree(l), nullptr);
    EXPECT_EQ(LocalFree(nullptr), nullptr);
}

TEST(Timers, CountForward) {
    LARGE_INTEGER f{}, a{}, b{};
    ASSERT_TRUE(QueryPerformanceFrequency(&f));
    EXPECT_EQ(f.QuadPart, 10000000);
    QueryPerformanceCounter(&a);
    // One millisecond is about 10000 ticks at this frequency, enough for the strict comparison
    // below.
    Sleep(1);
    QueryPerformanceCounter(&b);
    EXPECT_GT(b.QuadPart, a.QuadPart);
    EXPECT_LE(GetTickCount64() / 1000 - GetTickCount() / 1000, 0x7FFFFFFFull);
    EXPECT_NE(GetCurrentProcessId(), 0u);
    EXPECT_NE(GetCurrentThreadId(), 0u);
}

TEST_F(SysInfoTest, DebugOutputGoesWhereTheSettingSays) {
    // No target is set yet, so this text must not turn up in the file read at the end.
    OutputDebugStringW(u"dropped\n");
    updateSettings([](qz::MachineSettings& s) { s.debugOutput = u"C:\\debug.log"; });
    // The wide text is written as UTF-8, é becoming C3 A9, and the narrow call adds to the same
    // file.
    OutputDebugStringW(u"first \u00E9\n");
    OutputDebugStringA("second\n");
    EXPECT_EQ(readFile(u"C:\\debug.log"), "first \xC3\xA9\nsecond\n");
}

}  // namespace
