// Secrets in protected form: a fresh salt each time, the same typed text
// matches, anything else does not, and stored values that are not in
// protected form (kept before) still compare as hashes.
#include "framework/storage/protected_secret.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using Qzpf::IsProtectedSecret;
using Qzpf::MatchesProtectedSecret;
using Qzpf::ProtectSecret;
using Qzpf::ProtectSecretWithSalt;

TEST(ProtectedSecret, TheFormHidesTheTextAndMatchesOnlyIt) {
    const std::string a = ProtectSecret(u"1234");
    const std::string b = ProtectSecret(u"1234");
    ASSERT_TRUE(IsProtectedSecret(a));
    EXPECT_NE(a, b);  // a fresh salt each time
    EXPECT_EQ(a.find("1234"), std::string::npos);
    EXPECT_EQ(a.size(), std::string("$qzh$1$").size() + 32 + 1 + 64);
    for (const std::string& kept : {a, b}) {
        EXPECT_TRUE(MatchesProtectedSecret(u"1234", kept));
        EXPECT_FALSE(MatchesProtectedSecret(u"12345", kept));
        EXPECT_FALSE(MatchesProtectedSecret(u"123", kept));
        EXPECT_FALSE(MatchesProtectedSecret(u"", kept));
        EXPECT_FALSE(MatchesProtectedSecret(u"\uff11\uff12\uff13\uff14", kept));  // full width
    }
    EXPECT_EQ(ProtectSecret(u""), "");
}

TEST(ProtectedSecret, AKnownSaltGivesAKnownForm) {
    // SHA-256 of 16 zero bytes followed by "a" in UTF-16LE ("a\0").
    const std::string salt(32, '0');
    const std::string form = ProtectSecretWithSalt(u"a", salt);
    ASSERT_TRUE(IsProtectedSecret(form));
    EXPECT_EQ(form.substr(0, 7 + 32 + 1), "$qzh$1$" + salt + "$");
    EXPECT_EQ(ProtectSecretWithSalt(u"a", salt), form);
    EXPECT_NE(ProtectSecretWithSalt(u"b", salt), form);
    EXPECT_TRUE(MatchesProtectedSecret(u"a", form));
    for (const std::string& bad : {std::string(31, '0'), std::string(33, '0'),
                                   std::string(31, '0') + "g", std::string(31, '0') + "A"})
        EXPECT_EQ(ProtectSecretWithSalt(u"a", bad), "") << bad;
}

TEST(ProtectedSecret, StoredValuesOfOtherFormsCompareAsHashes) {
    struct Case {
        std::string stored;
        std::u16string typed;
        bool matches;
    };
    const std::string form = ProtectSecret(u"pin");
    const Case cases[] = {
        {"pin", u"pin", true},  // kept in the clear before protection came
        {"pin", u"PIN", false},
        {"", u"", true},
        {"", u"pin", false},
        {"Gr\u00fcn", u"Gr\u00fcn", true},
        {form.substr(0, form.size() - 1), u"pin", false},  // a cut form is a clear text
        {form + "0", u"pin", false},
        {form.substr(0, form.size() - 1) + "g", u"pin", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(MatchesProtectedSecret(c.typed, c.stored), c.matches) << c.stored;
    EXPECT_FALSE(IsProtectedSecret("pin"));
    EXPECT_FALSE(IsProtectedSecret(form.substr(0, form.size() - 1)));
    EXPECT_FALSE(IsProtectedSecret(std::string("$qzh$1$") + std::string(32, '0') + "x" +
                                   std::string(64, '0')));
}

}  // namespace
