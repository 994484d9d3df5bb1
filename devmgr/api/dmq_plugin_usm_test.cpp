// SNMPv3 settings: built-in values and their field-by-field override.
#include "devmgr/api/dmq_plugin_usm.h"

#include <gtest/gtest.h>

#include <cstring>

#include "devmgr/api/dmq_api.h"
#include "devmgr/api/dmq_usm_defaults.h"
#include "platform/registry/registry.h"
#include "testing/machine_fixture.h"

namespace {

// Reads the settings back through the getters after construction, after repeated set() calls and
// after values were written to the registry. The constructor loads the built-in values, so a test
// that writes registry values must do so before it creates the object. Two tests write under
// kDmqUsmSettingsKey, and the built-in values expected elsewhere hold only while that key has no
// text to override them.
class DmqPluginUsm : public qztest::MachineTest {};

TEST_F(DmqPluginUsm, BuiltInValues) {
    CDMQPluginUSM usm;
    EXPECT_EQ(usm.get_version(), -1);
    EXPECT_STREQ(usm.get_user_name(), "Ydrivers");
    EXPECT_EQ(usm.get_security_level(), 2);
    EXPECT_EQ(usm.get_auth_protocol(), 1);
    EXPECT_EQ(usm.get_priv_protocol(), 1);
    EXPECT_STREQ(usm.get_auth_pass_phrase(), "k9WopLy2cQsNe7Tbv4Hx");
    EXPECT_STREQ(usm.get_priv_pass_phrase(), "Gh5nWe8rKxP2daYm3sLo");
    EXPECT_STREQ(usm.get_context_name(), "");
}

TEST_F(DmqPluginUsm, CallerFieldsOverrideFieldByField) {
    CDMQPluginUSM usm;
    DMQUsmInfo info{};
    usm.set(0, info);  // what the non-Ex exports pass
    EXPECT_EQ(usm.get_version(), 0);
    EXPECT_STREQ(usm.get_user_name(), "Ydrivers");
    EXPECT_EQ(usm.get_security_level(), 0);
    EXPECT_EQ(usm.get_auth_protocol(), 0);
    EXPECT_EQ(usm.get_priv_protocol(), 0);
    EXPECT_STREQ(usm.get_auth_pass_phrase(), "k9WopLy2cQsNe7Tbv4Hx");

    std::strcpy(info.auth_pass_phrase, "caller-secret");
    // 5 and the 3 below lie outside 0 to 2 and are refused, while the 2 for the authentication
    // protocol is accepted. One record thus shows both outcomes.
    info.security_level = 5;
    info.auth_protocol = 2;
    info.priv_protocol = 3;
    std::strcpy(info.context_name, "ctx");
    usm.set(7, info);
    EXPECT_EQ(usm.get_version(), -1);  // unknown selector: SNMPv1
    EXPECT_STREQ(usm.get_user_name(), "Ydrivers");
    EXPECT_STREQ(usm.get_auth_pass_phrase(), "caller-secret");
    EXPECT_STREQ(usm.get_priv_pass_phrase(), "Gh5nWe8rKxP2daYm3sLo");
    // Back to the built-in 2, not the 0 that the first set() had left.
    EXPECT_EQ(usm.get_security_level(), 2);
    EXPECT_EQ(usm.get_auth_protocol(), 2);
    EXPECT_EQ(usm.get_priv_protocol(), 1);
    EXPECT_STREQ(usm.get_context_name(), "ctx");

    // This selector is accepted by a comparison of its own, beside the range 0 to 2.
    usm.set(DMQ_SNMP_V2C, info);
    EXPECT_EQ(usm.get_version(), DMQ_SNMP_V2C);

    // Fields without a terminator are read to their end, never past it.
    std::memset(info.user_name, 'u', sizeof info.user_name);
    usm.set(2, info);
    EXPECT_EQ(usm.get_version(), 2);
    // The object's user name array has 64 bytes, one of them for the terminator, so a longer text
    // is cut to 63 characters.
    EXPECT_EQ(std::strlen(usm.get_user_name()), 63u);
}

TEST_F(DmqPluginUsm, BuiltInUserAndPassPhrasesAreMachineSettings) {
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, reinterpret_cast<LPCWSTR>(kDmqUsmSettingsKey), 0,
                              nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr),
              ERROR_SUCCESS);
    const std::u16string user = u"site-user";
    const std::u16string auth = u"site-auth-phrase";
    // Registry sizes count bytes and include the terminator: "site-user" has 9 characters, so (9 +
    // 1) * 2 = 20.
    ASSERT_EQ(
        RegSetValueExW(key, u"UserName", 0, REG_SZ, reinterpret_cast<const BYTE*>(user.c_str()),
                       static_cast<DWORD>((user.size() + 1) * 2)),
        ERROR_SUCCESS);
    ASSERT_EQ(RegSetValueExW(key, u"AuthPassPhrase", 0, REG_SZ,
                             reinterpret_cast<const BYTE*>(auth.c_str()),
                             static_cast<DWORD>((auth.size() + 1) * 2)),
              ERROR_SUCCESS);
    // Not text: the built-in value stays.
    const DWORD number = 7;
    ASSERT_EQ(RegSetValueExW(key, u"PrivPassPhrase", 0, REG_DWORD,
                             reinterpret_cast<const BYTE*>(&number), sizeof number),
              ERROR_SUCCESS);
    RegCloseKey(key);
    // Created only now, because the constructor is what picks up the values stored above.
    CDMQPluginUSM usm;
    EXPECT_STREQ(usm.get_user_name(), "site-user");
    EXPECT_STREQ(usm.get_auth_pass_phrase(), "site-auth-phrase");
    EXPECT_STREQ(usm.get_priv_pass_phrase(), "Gh5nWe8rKxP2daYm3sLo");
}

// A registry value need not end in a NUL, nor hold whole characters: only its own bytes are
// read, the half character left out.
TEST_F(DmqPluginUsm, RegistryTextsAreReadWithinTheirBytes) {
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, reinterpret_cast<LPCWSTR>(kDmqUsmSettingsKey), 0,
                              nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr),
              ERROR_SUCCESS);
    // The bytes are UTF-16 with the low byte first, two to a character. Five bytes give q, z and
    // half a character; in the six-byte case a zero character follows q and ends the text before
    // z. The explicit lengths are needed because a literal alone would stop at its first zero
    // byte.
    const struct {
        std::string bytes;
        const char* user;
    } cases[] = {
        {std::string("q\0z\0x", 5), "qz"},  // odd size, no terminator
        {std::string("q\0z\0", 4), "qz"},   // no terminator
        {std::string("q\0\0\0z\0", 6), "q"},
        {std::string("\0\0", 2), "Ydrivers"},  // empty: the built-in value
    };
    for (const auto& c : cases) {
        // Each round overwrites the same value with exactly these bytes, with no terminator added.
        ASSERT_EQ(RegSetValueExW(key, u"UserName", 0, REG_SZ,
                                 reinterpret_cast<const BYTE*>(c.bytes.data()),
                                 static_cast<DWORD>(c.bytes.size())),
                  ERROR_SUCCESS);
        // A new object for each case, since an existing one would keep the name it loaded earlier.
        CDMQPluginUSM usm;
        // The sizes 5, 4, 6 and 2 differ, so the printed number identifies the failing case.
        EXPECT_STREQ(usm.get_user_name(), c.user) << c.bytes.size();
    }
    RegCloseKey(key);
}

}  // namespace
