/*
 * Takes random UUIDs to text and back, checks one known value against its printed form, and checks
 * that a non-hex digit is refused.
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

TEST(Uuids, AreRandomAndPrintedInLowerCase) {
    std::set<std::u16string> seen;
    for (int i = 0; i < 100; ++i) {
        UUID u{};
        ASSERT_EQ(UuidCreate(&u), RPC_S_OK);
        // The top four bits of Data3 hold the version.
        EXPECT_EQ(u.Data3 >> 12, 4);
        RPC_WSTR s = nullptr;
        ASSERT_EQ(UuidToStringW(&u, &s), RPC_S_OK);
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
    // A repeated UUID would make the set smaller than the number of rounds.
    EXPECT_EQ(seen.size(), 100u);
    // The known value shows that the first two bytes of Data4 form a group of their own.
    const UUID known{0xF2A5AEC9, 0x686E, 0x4C95, {0xBD, 0x6D, 0xDD, 0x58, 0xDD, 0x40, 0xE3, 0xA7}};
    RPC_CSTR a = nullptr;
    ASSERT_EQ(UuidToStringA(&known, &a), RPC_S_OK);
    EXPECT_STREQ(reinterpret_cast<char*>(a), "f2a5aec9-686e-4c95-bd6d-dd58dd40e3a7");
    RpcStringFreeA(&a);
    UUID out{};
    // Length and hyphens are right; the final Z alone is wrong, so the parser has to reach the
    // last pair to refuse it.
    WCHAR bad[] = u"f2a5aec9-686e-4c95-bd6d-dd58dd40e3aZ";
    EXPECT_EQ(UuidFromStringW(bad, &out), RPC_S_INVALID_STRING_UUID);
}

}  // namespace
