// Numbers kept as option text, text options and passwords.
#include "framework/adapters/number_text_adapters.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>

#include "framework/adapters/testing/adapter_fixture.h"
#include "framework/adapters/text_option_adapters.h"
#include "framework/storage/value_scrambling.h"

namespace Qzpf {
namespace {

using qztest::Answer;
using ::testing::ElementsAre;

// Shared base of the tests below. Numbers go through Get and Set, texts through Text and SetText,
// each by function ID and with the adapters a test registers with Use.
class NumberTextTest : public qztest::AdapterTest {};

TEST_F(NumberTextTest, DefaultFontSizeInTenths) {
    Use<CDdmAdpt_DefaultFontSize>();
    EXPECT_EQ(Get(385), Answer(S_OK, kUntouched));  // unreadable: answered, untouched
    Options()["FontSetupNotAppFontSize"] = "10.5";
    EXPECT_EQ(Get(385), Answer(S_OK, 105));
    EXPECT_EQ(Set(385, 95), S_OK);
    EXPECT_EQ(Option("FontSetupNotAppFontSize"), "9.5");
    // -0.39 * 10 is -3.9, which rounding would turn into -4.
    Options()["FontSetupNotAppFontSize"] = "-0.39";
    EXPECT_EQ(Get(385), Answer(S_OK, -3));  // toward zero
    // Far outside the 32-bit range, so the result has to come from the clamp and not from a cast.
    Options()["FontSetupNotAppFontSize"] = "1e300";
    EXPECT_EQ(Get(385), Answer(S_OK, INT32_MAX));
    Options()["FontSetupNotAppFontSize"] = "-1e300";
    EXPECT_EQ(Get(385), Answer(S_OK, INT32_MIN));
    Options()["FontSetupNotAppFontSize"] = "nan";
    EXPECT_EQ(Get(385), Answer(S_OK, kUntouched));
    for (LONG v : {0, -1, INT32_MIN, INT32_MAX}) {
        EXPECT_EQ(Set(385, v), S_OK);
        const double written = std::strtod(Option("FontSetupNotAppFontSize").c_str(), nullptr);
        // The adapter divides in float, and near 214748364 neighbouring floats are 16 apart, so
        // the written number cannot match exactly.
        EXPECT_NEAR(written, v / 10.0, 16.0) << v;
    }
}

TEST_F(NumberTextTest, HeaderFontSizeAndStampScale) {
    Use<CDdmAdpt_HeaderLFHeight, CDdmAdpt_StampScale>();
    EXPECT_EQ(Get(359), Answer(E_FAIL, kUntouched));
    EXPECT_EQ(Get(1856), Answer(E_FAIL, kUntouched));
    // Without scaling or a narrower type in between, each 32-bit value comes back unchanged, the
    // limits included.
    for (LONG v : {0, 12, -1, INT32_MIN, INT32_MAX}) {
        EXPECT_EQ(Set(359, v), S_OK);
        EXPECT_EQ(Get(359), Answer(S_OK, v));
    }
    Options()["HFFontSize"] = "99999999999";
    EXPECT_EQ(Get(359), Answer(S_OK, INT32_MAX));
    Options()["HFFontSize"] = "0x10";  // decimal only
    EXPECT_EQ(Get(359), Answer(S_OK, 0));

    // The stamp scale does accept a hexadecimal prefix, unlike the header size above: 0x10 is 16,
    // and ten times that is 160.
    Options()["wmScale"] = "0x10";
    EXPECT_EQ(Get(1856), Answer(S_OK, 160));
    // The last digit is cut off, not rounded, and the next case shows the same toward zero for a
    // negative value.
    EXPECT_EQ(Set(1856, 95), S_OK);
    EXPECT_EQ(Option("wmScale"), "9");
    EXPECT_EQ(Set(1856, -95), S_OK);
    EXPECT_EQ(Option("wmScale"), "-9");
    EXPECT_EQ(Set(1856, INT32_MIN), S_OK);
    EXPECT_EQ(Option("wmScale"), "-214748364");
    // Ten times a scale beyond 32 bits wraps, as the stored format always did.
    Options()["wmScale"] = "2147483647";
    EXPECT_EQ(Get(1856), Answer(S_OK, -10));
}

TEST_F(NumberTextTest, DelayedPrintHourAndMinute) {
    Use<CDdmAdpt_DelayedPrintTime>();
    // A set replaces only one half of the option, so it needs the other half and fails when there
    // is none to read.
    EXPECT_EQ(Set(452, 1), E_FAIL);  // unreadable
    Options()["DelayedPrintTime"] = "0x0A1E";
    EXPECT_EQ(Get(451), Answer(S_OK, 10));
    EXPECT_EQ(Get(452), Answer(S_OK, 30));
    EXPECT_EQ(Set(452, 45), S_OK);
    // 10 * 256 + 45 = 2605: the hour survives, and the text changes from hexadecimal to decimal.
    EXPECT_EQ(Option("DelayedPrintTime"), "2605");
    EXPECT_EQ(Set(451, 23), S_OK);
    EXPECT_EQ(Option("DelayedPrintTime"), std::to_string(23 * 256 + 45));
    // Only the hour's and the minute's byte are taken.
    EXPECT_EQ(Set(451, 0x1FF), S_OK);
    EXPECT_EQ(Get(451), Answer(S_OK, 255));
    EXPECT_EQ(Get(452), Answer(S_OK, 45));
    EXPECT_EQ(Set(452, -1), S_OK);
    EXPECT_EQ(Get(452), Answer(S_OK, 255));
    // The lowest byte of INT32_MIN is 0, so the hour becomes 0.
    EXPECT_EQ(Set(451, INT32_MIN), S_OK);
    EXPECT_EQ(Get(451), Answer(S_OK, 0));
    // With all 32 bits set, the hour's byte reads as 255 and not as a negative number.
    Options()["DelayedPrintTime"] = "-1";
    EXPECT_EQ(Get(451), Answer(S_OK, 255));
    // Called directly, because 453 is not an ID of this adapter and must fail in both directions.
    CDdmAdpt_DelayedPrintTime adapter(&owner_);
    LONG value = kUntouched;
    EXPECT_EQ(adapter.GetValue(nullptr, 0, 453, &value), E_FAIL);
    EXPECT_EQ(adapter.SetValue(nullptr, 0, 453, 1), E_FAIL);
}

TEST_F(NumberTextTest, DensityLevelsAsBits) {
    Use<CDdmAdpt_FixedQuality>();
    Options()["HighDensity_Black"] = "-1";
    // Level -1 is bit 4, and the high density of a colour sits 16 bits up.
    EXPECT_EQ(Get(403), Answer(S_OK, 4 << 16));
    // "7" is not a level and reads as the middle bit, the same as "0".
    const std::pair<const char*, LONG> levels[] = {{"-3", 1}, {"-2", 2}, {"-1", 4}, {"0", 8},
                                                   {"1", 16}, {"2", 32}, {"3", 64}, {"7", 8}};
    for (const auto& [level, bit] : levels) {
        Options()["MiddleDensity_Magenta"] = level;
        EXPECT_EQ(Get(396), Answer(S_OK, bit << 8)) << level;
        // "7" is left out of the way back: its bit is 8, which writes "0" and not the text it came
        // from.
        if (bit != 8 || std::string(level) == "0") {
            EXPECT_EQ(Set(396, bit << 8), S_OK);
            EXPECT_EQ(Option("MiddleDensity_Magenta"), level);
        }
    }
    // ID 392 has shift 0, and none of these values is a single bit from 1 to 64: 3 combines two
    // bits, and 8 << 8 belongs to the byte above. All of them end as level 0 and still succeed.
    for (LONG v : {0, 3, 8 << 8, -1, INT32_MIN, INT32_MAX}) {
        EXPECT_EQ(Set(392, v), S_OK);
        EXPECT_EQ(Option("LowDensity_Cyan"), "0") << v;
    }
    EXPECT_EQ(Set(394, 64 << 16), S_OK);
    EXPECT_EQ(Option("HighDensity_Cyan"), "3");
    EXPECT_THAT(Enum(400),
                ElementsAre(1 << 16, 2 << 16, 4 << 16, 8 << 16, 16 << 16, 32 << 16, 64 << 16));
    CDdmAdpt_FixedQuality adapter(&owner_);
    LONG value = kUntouched;
    EXPECT_EQ(adapter.GetValue(nullptr, 0, 404, &value), E_FAIL);
    EXPECT_EQ(adapter.SetValue(nullptr, 0, 391, 1), E_FAIL);
    std::vector<LONG> values;
    // True with an empty list: an unknown ID is not reported as a failure here.
    EXPECT_TRUE(adapter.EnumValues(404, values));
    EXPECT_TRUE(values.empty());
}

TEST_F(NumberTextTest, MailboxNumberAndNetworkAddress) {
    Use<CDdmAdpt_KnowledgeBoxNo, CDdmAdpt_NetworkAddress>();
    HRESULT hr = S_OK;
    Text(435, &hr);
    // A missing mailbox number is a failure, whereas an empty one, further down, reads as empty
    // text with S_OK.
    EXPECT_EQ(hr, E_FAIL);
    // 5 elements with the zero: 5 characters pass the narrow length check, 6 do not.
    EXPECT_EQ(SetText(435, "12345"), S_OK);
    EXPECT_EQ(Text(435), u"12345");
    EXPECT_EQ(SetText(435, "123456"), E_FAIL);
    EXPECT_EQ(SetText(435, ""), S_OK);
    EXPECT_EQ(Text(435), u"");
    // Starts at a value other than kDdmKindText, so the check below proves that the call wrote it.
    DWORD kind = 9;
    EXPECT_EQ(owner_.DdmGetSize(435, &kind), 5u);
    EXPECT_EQ(kind, kDdmKindText);

    Options()["NetworkAddress"] = "fe80::1";
    // Both IDs read the same option, and the form of the address decides which one answers: text
    // with colons under 8213, dotted text under 8209. The other ID gives empty text.
    EXPECT_EQ(Text(8213), u"fe80::1");
    EXPECT_EQ(Text(8209), u"");
    Options()["NetworkAddress"] = "192.0.2.7";
    EXPECT_EQ(Text(8213), u"");
    EXPECT_EQ(Text(8209), u"192.0.2.7");
    const size_t before = Writes();
    // An empty text under 8213 writes nothing, so the address now stored in dotted form is kept.
    EXPECT_EQ(SetText(8213, ""), S_OK);
    EXPECT_EQ(Writes(), before);
    EXPECT_EQ(SetText(8213, "10.1.1.1"), S_OK);  // either ID writes the address
    EXPECT_EQ(Option("NetworkAddress"), "10.1.1.1");
    // The limit equals the size reported below: 42 characters pass and 43 do not.
    EXPECT_EQ(SetText(8209, std::string(42, '1')), S_OK);
    EXPECT_EQ(SetText(8209, std::string(43, '1')), E_FAIL);
    EXPECT_EQ(owner_.DdmGetSize(8209, &kind), 42u);
}

TEST_F(NumberTextTest, PasswordsAreWrittenInTheirProtectedFormAndNeverReadBack) {
    Use<CDdmAdpt_Password>();
    owner_.settings.featureAttributes[{"SecurePrintPasscode", "*MaxLength:"}] = {"8"};
    Options()["SecurePrintPasscode"] = "1234";
    // No caller of function IDs is handed a stored password, in any form.
    EXPECT_EQ(Text(5159), u"");
    BYTE bytes[32];
    // The filler shows how far the call writes: only the first byte may change, to the terminating
    // zero.
    std::fill(std::begin(bytes), std::end(bytes), BYTE{0xEE});
    DWORD count = sizeof bytes;
    ASSERT_EQ(owner_.DdmGetBytes(nullptr, 0, 5159, bytes, &count), S_OK);
    EXPECT_EQ(bytes[0], 0);
    EXPECT_TRUE(std::all_of(bytes + 1, std::end(bytes), [](BYTE b) { return b == 0xEE; }));
    Options().erase("SecurePrintPasscode");
    HRESULT unreadable = S_OK;
    // Reading a password gives empty text with S_OK when one is stored but fails when the option
    // is missing, so a caller can tell the two apart without seeing the password.
    Text(5159, &unreadable);
    EXPECT_EQ(unreadable, E_FAIL);
    Options()["SecurePrintPasscode"] = "1234";
    // The protected form of 8 bytes with its zero: 13 elements.
    DWORD kind = 9;
    EXPECT_EQ(owner_.DdmGetSize(5159, &kind), 13u);
    EXPECT_EQ(kind, kDdmKindText);
    const std::string other = EncodeProtectedValue("87654321");
    // The caller passes the protected form and the adapter decodes it before writing, so the
    // option holds the plain characters.
    EXPECT_EQ(SetText(5159, other), S_OK);
    EXPECT_EQ(Option("SecurePrintPasscode"), "87654321");
    // A text that is not a protected form does not wipe the stored password.
    EXPECT_EQ(SetText(5159, "!!!!"), E_FAIL);
    EXPECT_EQ(Option("SecurePrintPasscode"), "87654321");
    // Empty text is the way to clear the password here; the plain password adapter ignores it.
    EXPECT_EQ(SetText(5159, ""), S_OK);
    EXPECT_EQ(Option("SecurePrintPasscode"), "");
    EXPECT_EQ(Text(5159), u"");
    // Without "*MaxLength:" the width is 0: only the empty text passes.
    EXPECT_EQ(owner_.DdmGetSize(1858, &kind), 0u);
    EXPECT_EQ(SetText(1858, EncodeProtectedValue("1")), E_FAIL);
    // A length beyond the 32-bit signed range, like the negative one below, counts as no length at
    // all and gives size 0.
    owner_.settings.featureAttributes[{"MailboxPassword", "*MaxLength:"}] = {"4000000000"};
    EXPECT_EQ(owner_.DdmGetSize(1858, &kind), 0u);
    owner_.settings.featureAttributes[{"MailboxPassword", "*MaxLength:"}] = {"-5"};
    EXPECT_EQ(owner_.DdmGetSize(1858, &kind), 0u);
    owner_.settings.featureAttributes[{"MailboxPassword", "*MaxLength:"}] = {"0"};
    // A length of 0 is valid and leaves room for the terminating zero, so the size is 1 and
    // differs from the 0 of a missing length.
    EXPECT_EQ(owner_.DdmGetSize(1858, &kind), 1u);

    const std::pair<WORD, const char*> features[] = {
        {1858, "MailboxPassword"},           {5160, "JobOwnerNamePassword_Admin"},
        {5161, "JobOwnerNamePassword_User"}, {5175, "JobOwnerNamePassword_Popup"},
        {5181, "BillingIDPassword_Admin"},   {5182, "BillingIDPassword_User"},
        {5185, "BillingIDPassword_Popup"},
    };
    for (const auto& [id, feature] : features) {
        // The length has to be there before the set, because a width of 0 would refuse the text.
        owner_.settings.featureAttributes[{feature, "*MaxLength:"}] = {"16"};
        EXPECT_EQ(SetText(id, EncodeProtectedValue("pw")), S_OK) << id;
        EXPECT_EQ(Option(feature), "pw") << id;
        EXPECT_EQ(Text(id), u"") << id;
    }
}

// These IDs take the password as plain text. Reads give empty text, and the size comes from the
// feature's maximum length.
TEST_F(NumberTextTest, PlainPasswordsAreWriteOnly) {
    Use<CDdmAdpt_PasswordWithEncrypting>();
    const std::pair<WORD, const char*> features[] = {
        {29185, "MailboxPassword"},
        {29186, "SecurePrintPasscode"},
        {29187, "JobOwnerNamePassword_Admin"},
        {29188, "JobOwnerNamePassword_User"},
        {29189, "JobOwnerNamePassword_Popup"},
        {29190, "BillingIDPassword_Admin"},
        {29191, "BillingIDPassword_User"},
        {29192, "BillingIDPassword_Popup"},
    };
    for (const auto& [id, feature] : features) {
        owner_.settings.featureAttributes[{feature, "*MaxLength:"}] = {"8"};
        Options()[feature] = "secret";
        EXPECT_EQ(Text(id), u"") << id;
        DWORD kind = 9;
        // Maximum length 8 plus the terminating zero, with no extra room for a protected form.
        EXPECT_EQ(owner_.DdmGetSize(id, &kind), 9u);
        EXPECT_EQ(SetText(id, "12345678"), S_OK);
        EXPECT_EQ(Option(feature), "12345678");
        EXPECT_EQ(SetText(id, "1234567890"), E_FAIL);
        const size_t before = Writes();
        // Empty text succeeds without a write, so a caller that hands back the empty text it has
        // read does not erase the stored password.
        EXPECT_EQ(SetText(id, ""), S_OK);
        EXPECT_EQ(Writes(), before);
        EXPECT_EQ(Option(feature), "12345678");
    }
    std::string name;
    DWORD type = 9, bytes = 0;
    CDdmAdpt_PasswordWithEncrypting adapter(&owner_);
    // 29193 is one past the last ID above, yet the type is still answered: text, with 0 bytes.
    EXPECT_TRUE(adapter.GetDataType(29193, name, &type, &bytes));
    EXPECT_EQ(type, kDdmTypeText);
    EXPECT_EQ(bytes, 0u);
}

}  // namespace
}  // namespace Qzpf
