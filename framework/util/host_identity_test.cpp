/*
 * Runs the identity functions against a machine whose user, computer name, registry and command
 * line are set by the fixture. Helpers write the Winlogon value either as raw bytes or as a
 * terminated string, so the tests can reach sizes and types that a normal string write would not
 * produce. Table rows then follow the fallback order of the job name and the cutting of the
 * process file name.
 */
#include "framework/util/host_identity.h"

#include <gtest/gtest.h>

#include <optional>

#include "platform/registry/registry.h"
#include "testing/machine_fixture.h"

namespace Qzpf {
namespace {

constexpr char16_t kWinlogon[] = u"SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\Winlogon";

class HostIdentityTest : public qztest::MachineTest {
  protected:
    // Stores "DefaultUserName" with exactly the bytes given.
    static void SetWinlogonValue(DWORD type, const void* data, DWORD size) {
        // Creating a key that already exists just opens it, so a test can call this repeatedly to
        // replace the value.
        HKEY key = nullptr;
        ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, kWinlogon, 0, nullptr, 0, KEY_ALL_ACCESS,
                                  nullptr, &key, nullptr),
                  ERROR_SUCCESS);
        ASSERT_EQ(
            RegSetValueExW(key, u"DefaultUserName", 0, type, static_cast<const BYTE*>(data), size),
            ERROR_SUCCESS);
        RegCloseKey(key);
    }

    static void SetWinlogonUser(const std::u16string& name) {
        // The registry wants bytes with the terminator counted: "Bob" is (3 + 1) * 2 = 8.
        SetWinlogonValue(REG_SZ, name.c_str(), static_cast<DWORD>((name.size() + 1) * 2));
    }
};

TEST_F(HostIdentityTest, UserAndComputerNames) {
    setUserName(u"Alice");
    std::u16string name;
    ASSERT_TRUE(GetCurrentUserName(name));
    EXPECT_EQ(name, u"Alice");

    setComputerName(u"OFFICE-PC");
    ASSERT_TRUE(GetComputerNameOrUnknown(name));
    EXPECT_EQ(name, u"OFFICE-PC");

    // A name beyond the 15 characters of the buffer cannot be read.
    setComputerName(u"A-VERY-LONG-COMPUTER-NAME");
    ASSERT_TRUE(GetComputerNameOrUnknown(name));
    EXPECT_EQ(name, u"UnknownHost");
}

// One row of the job-name table; an empty `winlogon` means that the key does not exist at all, and
// `what` labels a failure.
struct JobUserCase {
    const char* what;
    std::u16string user;
    std::optional<std::u16string> winlogon;
    std::u16string expected;
};

TEST_F(HostIdentityTest, JobUserName) {
    // The blank user name row shows that only SYSTEM or an unreadable name leads to Winlogon:
    // "Bob" is stored, yet the result is "UnknownUser".
    const JobUserCase cases[] = {
        {"normal user", u"Alice", u"Bob", u"Alice"},
        {"system takes the Winlogon default user", u"SYSTEM", u"Bob", u"Bob"},
        {"system in any case", u"System", u"Bob", u"Bob"},
        {"system without a default user", u"system", std::nullopt, u"UnknownUser"},
        {"blank default user", u"SYSTEM", u" \u3000", u"UnknownUser"},
        {"blank user name", u"  ", u"Bob", u"UnknownUser"},
        {"systemic is not SYSTEM", u"systemic", u"Bob", u"systemic"},
    };
    for (const auto& c : cases) {
        setUserName(c.user);
        // Without this, the default user of the previous row would still be there for the row that
        // expects none.
        SHDeleteKeyW(HKEY_LOCAL_MACHINE, kWinlogon);
        if (c.winlogon) SetWinlogonUser(*c.winlogon);
        // A preset value proves that the function overwrites `name` even when it falls back.
        std::u16string name = u"stale";
        EXPECT_TRUE(GetJobUserName(name)) << c.what;
        EXPECT_EQ(name, c.expected) << c.what;
    }
}

TEST_F(HostIdentityTest, WinlogonDefaultUserNameSizes) {
    std::u16string name;
    EXPECT_FALSE(GetWinlogonDefaultUserName(name));  // no key

    SetWinlogonUser(u"Bob");
    ASSERT_TRUE(GetWinlogonDefaultUserName(name));
    EXPECT_EQ(name, u"Bob");

    const char16_t noNul[] = {u'C', u'a', u'r', u'l'};
    // `sizeof` gives 8 bytes for four units, so the stored value has no terminator.
    SetWinlogonValue(REG_SZ, noNul, sizeof noNul);
    ASSERT_TRUE(GetWinlogonDefaultUserName(name));
    EXPECT_EQ(name, u"Carl");

    const std::u16string longest(127, u'x');  // 254 bytes with the NUL
    SetWinlogonUser(longest);
    ASSERT_TRUE(GetWinlogonDefaultUserName(name));
    EXPECT_EQ(name, longest);

    const std::u16string maxNoNul(128, u'y');  // exactly 256 bytes, no NUL
    SetWinlogonValue(REG_SZ, maxNoNul.data(), 256);
    ASSERT_TRUE(GetWinlogonDefaultUserName(name));
    EXPECT_EQ(name, maxNoNul);

    const std::u16string tooLong(200, u'z');
    // 201 units with the terminator make 402 bytes, over the 256-byte limit.
    SetWinlogonUser(tooLong);
    EXPECT_FALSE(GetWinlogonDefaultUserName(name));

    SetWinlogonValue(REG_SZ, u"", 0);
    EXPECT_FALSE(GetWinlogonDefaultUserName(name));

    // Four bytes would pass the size check, so only the type can cause the refusal.
    const DWORD number = 0x00410041;
    SetWinlogonValue(REG_DWORD, &number, sizeof number);
    EXPECT_FALSE(GetWinlogonDefaultUserName(name));

    // Three bytes are one whole unit and a half; 3 / 2 = 1 keeps "D" and drops the 'a'.
    const BYTE odd[] = {'D', 0, 'a'};
    SetWinlogonValue(REG_SZ, odd, sizeof odd);
    ASSERT_TRUE(GetWinlogonDefaultUserName(name));
    EXPECT_EQ(name, u"D");
}

TEST_F(HostIdentityTest, ProcessFileNameAndPrintHost) {
    const struct {
        std::u16string commandLine;
        std::u16string fileName;
        bool printHost;
    } cases[] = {
        {u"\"C:\\Windows\\splwow64.exe\" 8192", u"splwow64.exe", true},
        {u"C:\\Windows\\SPLWOW64.EXE", u"SPLWOW64.EXE", true},
        {u"splwow64", u"splwow64", true},
        {u"C:\\Windows\\splwow64x.exe", u"splwow64x.exe", false},
        {u"\"C:\\Program Files\\App\\word.exe\" /p doc", u"word.exe", false},
        {u"C:\\Windows\\System32\\spoolsv.exe", u"spoolsv.exe", false},
    };
    for (const auto& c : cases) {
        // The image path is the print host in each row, so the expected false results show that
        // the command line alone decides.
        setProcess(u"C:\\Windows\\splwow64.exe", c.commandLine);
        std::u16string name;
        ASSERT_TRUE(GetProcessFileName(name));
        EXPECT_EQ(name, c.fileName);
        EXPECT_EQ(IsSplwow64Host(), c.printHost);
    }
}

}  // namespace
}  // namespace Qzpf
