/*
 * Checks the identity calls against settings that the fixture changes, and the command line
 * splitter against a table of lines. The name tests follow the query, too small, exact fit
 * sequence of the size protocol. The debug output test reads the target file back to see which
 * messages arrived.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <set>

#include "platform/base/filetime.h"
#include "platform/base/sysinfo.h"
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
    // One short of the 9 characters plus NUL: the call must fail and report the full size again,
    // which then serves unchanged for the successful call.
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
    size = 4;
    EXPECT_FALSE(GetComputerNameW(host, &size));
    EXPECT_EQ(GetLastError(), ERROR_BUFFER_OVERFLOW);
    // 11 characters and the NUL.
    EXPECT_EQ(size, 12u);
}

TEST(CommandLine, SplitsWithWindowsQuotingRules) {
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
        // Names the failing line in the test output, as all cases share the assertions below.
        SCOPED_TRACE(qz::ToUtf8(c.line));
        int argc = 0;
        LPWSTR* argv = CommandLineToArgvW(c.line, &argc);
        ASSERT_TRUE(argv);
        // The strings are copied out before LocalFree, because they live in the same block as
        // argv.
        std::vector<std::u16string> got(argv, argv + argc);
        EXPECT_EQ(got, c.args);
        // The pointer after the last argument is null, so callers may walk argv without argc.
        EXPECT_EQ(argv[argc], nullptr);
        EXPECT_EQ(LocalFree(argv), nullptr);
    }
}

TEST_F(SysInfoTest, CommandLineComesFromTheMachineSettings) {
    setProcess(u"C:\\Windows\\splwow64.exe", u"C:\\Windows\\splwow64.exe 8192");
    LPWSTR line = GetCommandLineW();
    EXPECT_EQ(std::u16string(line), u"C:\\Windows\\splwow64.exe 8192");
    // Feeds the line from the settings through the splitter. The program name is unquoted here, so
    // it ends at the blank and 8192 becomes the second argument.
    int argc = 0;
    LPWSTR* argv = CommandLineToArgvW(line, &argc);
    ASSERT_EQ(argc, 2);
    EXPECT_EQ(std::u16string(argv[0]), u"C:\\Windows\\splwow64.exe");
    LocalFree(argv);
}

TEST_F(SysInfoTest, DebugOutputGoesWhereTheSettingSays) {
    // Sent before a target is set, so it must be missing from the file read at the end.
    OutputDebugStringW(u"dropped\n");
    updateSettings([](qz::MachineSettings& s) { s.debugOutput = u"C:\\debug.log"; });
    OutputDebugStringW(u"first \u00E9\n");
    OutputDebugStringA("second\n");
    EXPECT_EQ(readFile(u"C:\\debug.log"), "first \xC3\xA9\nsecond\n");
}

}  // namespace
