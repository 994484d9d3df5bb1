/*
 * Pins down the character rules, the limit checks and the colour-profile helpers against a fake
 * description and a machine whose ANSI code page the tests can set. The rule tests put attributes
 * into the fake manager first and build the checker afterwards, because its lists are read in the
 * constructor. The limit tests need no description; their results depend on the ANSI page and on
 * the flag word. Most expected values are given as raw bytes, so a case can be followed by hand
 * through the byte walk.
 */
#include "framework/jobheader/check_string_code.h"

#include <gtest/gtest.h>

#include <string>

#include "framework/model/testing/fake_device_model_mgr.h"
#include "testing/machine_fixture.h"

namespace {

using Qzpf::CCheckStringCode;

// The fake manager belongs to the fixture and each checker keeps a pointer to it. A change to the
// code page therefore reaches existing checkers, while a change to the rules does not.
class CheckStringCodeTest : public qztest::MachineTest {
  protected:
    // Rules are stored for JobOwnerName only, so a checker built for "Other" is one without rules.
    void Rules(const std::string& keyword, std::vector<std::string> values) {
        manager_.featureAttributes[{"JobOwnerName", keyword}] = std::move(values);
    }
    // The page is an attribute of the selected pfsst_FeatureSet option, so both the selection and
    // the attribute have to be set.
    void CodePage(const char* cp) {
        manager_.options["pfsst_FeatureSet"] = "Set1";
        manager_.optionAttributes[{"pfsst_FeatureSet", "Set1", "*CodePage:"}] = {cp};
    }
    qztest::FakeDeviceModelMgr manager_;
};

// The values run through every way out of the parser: the zero in "00,41,5A" vanishes, -1 keeps
// its low byte FF, 141 becomes 41, and "43 44" ends after 43.
TEST_F(CheckStringCodeTest, CodeListsTakeTheLowByteOfEachNonZeroHexNumber) {
    Rules("*MinMaxSb:",
          {"20,7E", " 0x30 , 39", "00,41,5A", "-1", "141,zz,42", "43 44", "46 47,48"});
    CCheckStringCode check(&manager_, "JobOwnerName");
    // A separate empty list is needed, since the constructor has already loaded the same keyword
    // into the checker's own.
    std::vector<BYTE> list;
    check.LoadCodeList("*MinMaxSb:", list, false);
    // "zz" converts to nothing and is skipped; text after a number without a
    // comma ends that value, with a comma the parse goes on after it.
    EXPECT_EQ(list, (std::vector<BYTE>{0x20, 0x7E, 0x30, 0x39, 0x41, 0x5A, 0xFF, 0x41, 0x42, 0x43,
                                       0x46, 0x48}));
}

// Tests just outside the range as well as inside: a tab is 09, below 20, and 7F is one past the
// upper end 7E.
TEST_F(CheckStringCodeTest, PrintableAsciiRangeAllowsOnlyThoseCharacters) {
    Rules("*MinMaxSb:", {"20,7E"});
    CCheckStringCode check(&manager_, "JobOwnerName");
    EXPECT_TRUE(check.IsAllowedString(u"ABC", false));
    EXPECT_TRUE(check.IsAllowedString(u"", false));
    EXPECT_FALSE(check.IsAllowedString(u"AB\tC", false));
    EXPECT_FALSE(check.IsAllowedString(u"caf\u00E9", false));
    // Not in the page at all: the replacement character refuses it.
    EXPECT_FALSE(check.IsAllowedString(u"\u65E5", false));
    EXPECT_TRUE(check.IsAllowedMbcsString("ABC"));
    EXPECT_FALSE(check.IsAllowedMbcsString("A\x7F"));
    EXPECT_TRUE(check.IsAllowedMbcsString(nullptr));
}

// 22, 27 and 5C all lie within 20-7E, so only the inhibited list can refuse the quotation mark and
// the backslash.
TEST_F(CheckStringCodeTest, InhibitedCharactersAreRefusedInsideTheirRange) {
    Rules("*MinMaxSb:", {"20,7E"});
    Rules("*InhibitCharsSb:", {"22,27,5C"});
    CCheckStringCode check(&manager_, "JobOwnerName");
    EXPECT_TRUE(check.IsAllowedString(u"Ann Lee", false));
    EXPECT_FALSE(check.IsAllowedString(u"Ann \"Lee\"", false));
    EXPECT_FALSE(check.IsAllowedString(u"C:\\x", false));
}

// One range covers 8140 to 9FFC. 82 A0 lies within it, E0 40 lies above it, and 82 A2 is inside
// but inhibited, which shows that both lists are consulted.
TEST_F(CheckStringCodeTest, DoubleByteRulesInCodePage932) {
    CodePage("932");
    Rules("*MinMaxSb:", {"20,7E"});
    Rules("*MinMaxDb:", {"81,40,9F,FC"});
    Rules("*InhibitCharsDb:", {"82,A2"});
    CCheckStringCode check(&manager_, "JobOwnerName");
    EXPECT_TRUE(check.IsAllowedString(u"A\u3042", false));  // 82 A0
    EXPECT_FALSE(check.IsAllowedString(u"A\u3042", true));  // single bytes only
    EXPECT_FALSE(check.IsAllowedString(u"\u3044", false));  // 82 A2 is inhibited
    EXPECT_FALSE(check.IsAllowedMbcsString("\xE0\x40"));    // outside the range
    // The literal is in two parts because a hex escape takes every hex digit that follows, and B
    // would become part of the number.
    EXPECT_TRUE(
        check.IsAllowedMbcsString("\x82\xA0"
                                  "B"));
    EXPECT_FALSE(check.IsAllowedMbcsString("\x82"));  // a lead byte alone
    // Both ends of the range are included.
    EXPECT_TRUE(check.InDoubleByteRange(0x81, 0x40));
    EXPECT_TRUE(check.InDoubleByteRange(0x9F, 0xFC));
    EXPECT_FALSE(check.InDoubleByteRange(0xE0, 0x40));
}

// Five bytes are no multiple of four, so even the complete first range is not used. Single-byte
// characters are unaffected.
TEST_F(CheckStringCodeTest, ABrokenDoubleByteRangeListRefusesEveryDoubleByteCharacter) {
    CodePage("932");
    Rules("*MinMaxSb:", {"20,7E"});
    Rules("*MinMaxDb:", {"81,40,9F,FC,E0"});
    CCheckStringCode check(&manager_, "JobOwnerName");
    EXPECT_FALSE(check.InDoubleByteRange(0x82, 0xA0));
    EXPECT_FALSE(check.IsAllowedString(u"\u3042", false));
    EXPECT_TRUE(check.IsAllowedString(u"abc", false));
}

// With single bytes only, the double-byte ranges do not count as rules, so the check ends before
// any byte is looked at and even a double-byte character passes.
TEST_F(CheckStringCodeTest, NothingToCheckAllowsEverything) {
    CodePage("932");
    Rules("*MinMaxDb:", {"81,40,9F,FC"});
    CCheckStringCode check(&manager_, "JobOwnerName");
    // No single-byte ranges and single bytes only: nothing is checked.
    EXPECT_TRUE(check.IsAllowedString(u"\u3042\t", true));
    CCheckStringCode none(&manager_, "Other");
    EXPECT_TRUE(none.IsAllowedString(u"\u3042\t\"", false));
    EXPECT_TRUE(none.IsAllowedMbcsString("\x01\x02"));
}

// A text the description's code page cannot measure or convert is refused,
// with rules and without: nothing is known about what the device gets.
TEST_F(CheckStringCodeTest, TextsThatCannotBeConvertedAreRefused) {
    CodePage("99999");  // a page this machine cannot convert to
    Rules("*MinMaxSb:", {"20,7E"});
    CCheckStringCode ruled(&manager_, "JobOwnerName");
    CCheckStringCode none(&manager_, "Other");
    // The checker without rules must refuse too, which holds only while the measuring comes before
    // the shortcut for missing ranges.
    for (const CCheckStringCode* check : {&ruled, &none}) {
        EXPECT_FALSE(check->IsAllowedString(u"ABC", false));
        EXPECT_FALSE(check->IsAllowedString(u"ABC", true));
        EXPECT_TRUE(check->IsAllowedString(u"", false));  // nothing to refuse
    }
    // UTF-8 takes neither best fit nor a default character: its texts are
    // checked byte by byte, and a lone surrogate has no form there.
    CodePage("65001");
    CCheckStringCode utf8(&manager_, "JobOwnerName");
    EXPECT_TRUE(utf8.IsAllowedString(u"ABC", false));
    EXPECT_FALSE(utf8.IsAllowedString(u"caf\u00E9", false));  // C3 A9 outside 20-7E
    // WC_ERR_INVALID_CHARS makes the conversion fail here; without that flag the surrogate would
    // be replaced and could pass the checker without rules.
    EXPECT_FALSE(utf8.IsAllowedString(std::u16string(1, u'\xD800'), false));
    CCheckStringCode utf8Free(&manager_, "Other");
    EXPECT_TRUE(utf8Free.IsAllowedString(u"caf\u00E9", false));
    EXPECT_FALSE(utf8Free.IsAllowedString(std::u16string(1, u'\xD800'), false));
}

// 30-39 admits digits only, so the letter a (61) is refused. The feature form looks under the
// feature's own attributes, finds none and allows the same text.
TEST_F(CheckStringCodeTest, TheOptionFormReadsTheOptionsRules) {
    manager_.optionAttributes[{"SecureUser", "Numeric", "*MinMaxSb:"}] = {"30,39"};
    CCheckStringCode check(&manager_, "SecureUser", "Numeric");
    EXPECT_TRUE(check.IsAllowedString(u"0815", false));
    EXPECT_FALSE(check.IsAllowedString(u"08a5", false));
    CCheckStringCode feature(&manager_, "SecureUser");
    EXPECT_TRUE(feature.IsAllowedString(u"08a5", false));
}

// One row of the limit table: the call's input, the expected return value and code, and what the
// buffer must hold afterwards, which differs from the input only where a cut took place.
struct LimitCase {
    const char* name;
    std::string text;
    DWORD flags;
    int min;
    int max;
    int accepted;
    WORD code;
    std::string after;
};

// The job texts of a Japanese machine: code page 932.
class StringLimits : public qztest::MachineTest {
  protected:
    // Lead bytes come from the ANSI page; under 932 the bytes 81, 82 and 88 each start a pair.
    void SetUp() override {
        MachineTest::SetUp();
        setAnsiCodePage(932);
    }
};

// Rows that differ in one flag belong together. With 0x20008 the cut at 4 drops the lone 88, with
// 0x20000 it stays. Flag 0x10 in 0x4001F stops 81 40 from counting as a blank. The cut to nothing
// is refused with code 0, like an empty text.
TEST_F(StringLimits, CheckStringLimitsTable) {
    const LimitCase cases[] = {
        {"empty", "", 0, 0, 10, 0, 0, ""},
        {"length only, too long", "abc", 0x10000, 0, 2, 0, 3, "abc"},
        {"length only, fits", "abc", 0x10000, 0, 3, 1, 0, "abc"},
        {"length only ignores blanks", "  ", 0x1000F | 0x40000, 5, 3, 1, 0, "  "},
        {"cut keeps whole characters", "ABC\x88\x9F", 0x20008, 0, 4, 1, 0, "ABC"},
        {"cut without the double-byte rule", "ABC\x88\x9F", 0x20000, 0, 4, 1, 0, "ABC\x88"},
        {"cut to nothing", "\x88\x9F", 0x20008, 0, 1, 0, 0, ""},
        {"too long", "abcdef", 0, 0, 5, 0, 3, "abcdef"},
        {"no maximum", "abcdef", 0, 0, 0, 1, 0, "abcdef"},
        {"blank refused", "  ", 0x4000F, 0, 10, 0, 1, "  "},
        {"blank rule needs low bits", "  ", 0x40000, 0, 10, 1, 0, "  "},
        {"ideographic space is blank", "\x81\x40 ", 0x4000F, 0, 10, 0, 1, "\x81\x40 "},
        {"single-byte blanks only", "\x81\x40 ", 0x4001F, 0, 10, 1, 0, "\x81\x40 "},
        {"too short", "ab", 0, 3, 10, 0, 2, "ab"},
        {"long enough", "abc", 0, 3, 10, 1, 0, "abc"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::string buffer = c.text;
        // Gives each row a writable, zero-filled buffer of at least 17 bytes.
        buffer.resize(std::max<size_t>(buffer.size(), 16) + 1, '\0');
        // 99 is no result code, so the comparison also proves that the code is set when a text is
        // accepted or empty.
        WORD code = 99;
        EXPECT_EQ(Qzpf::CheckStringLimits(buffer.data(), c.flags, c.min, c.max, &code), c.accepted);
        EXPECT_EQ(code, c.code);
        EXPECT_EQ(std::string(buffer.c_str()), c.after);
    }
}

TEST_F(StringLimits, CutNeverWritesPastAShortText) {
    // The buffer ends right after the terminator: a cut at 8 must not touch byte 8.
    char exact[4] = {'a', 'b', 'c', '\0'};
    EXPECT_EQ(Qzpf::CutToMaxBytes(8, true, exact), 1);
    EXPECT_STREQ(exact, "abc");
    char lead[] = "ab\x82";
    Qzpf::CutToMaxBytes(3, true, lead);
    EXPECT_STREQ(lead, "ab\x82");  // not longer than the limit: unchanged
    char pair[] = "\x82\xA0\x82\xA0";
    // After three bytes the scan has seen lead, trail, lead; the open third byte goes and the
    // first pair stays.
    Qzpf::CutToMaxBytes(3, true, pair);
    EXPECT_STREQ(pair, "\x82\xA0");
    char zero[] = "abc";
    // A limit of 0 must skip the lead-byte step, which would otherwise write before the buffer.
    Qzpf::CutToMaxBytes(0, true, zero);
    EXPECT_STREQ(zero, "");
}

TEST_F(StringLimits, BlankTexts) {
    EXPECT_FALSE(Qzpf::IsBlankText("", 0));
    EXPECT_FALSE(Qzpf::IsBlankText(nullptr, 0));
    EXPECT_TRUE(Qzpf::IsBlankText("   ", 0));
    EXPECT_FALSE(Qzpf::IsBlankText(" a ", 0));
    EXPECT_FALSE(Qzpf::IsBlankText(" \x81", 0));  // a lead byte at the end
    EXPECT_FALSE(Qzpf::IsBlankText("\x81\x41", 0));
    WORD code = 0;
    EXPECT_EQ(Qzpf::CheckNotBlank("x", &code), 1);
    // Still the preset value: an accepted text leaves the code alone.
    EXPECT_EQ(code, 0);
    EXPECT_EQ(Qzpf::CheckNotBlank("\x81\x40", &code), 0);
    EXPECT_EQ(code, 1);
}

// Runs on the page the fixture starts with; only the truncation test changes it to 932.
class WideLimits : public qztest::MachineTest {};

TEST_F(WideLimits, ASingleBytePageHasNoLeadBytesToKeepWhole) {
    // 1252: 0xE9 is a letter, not the start of a character pair.
    char text[] = "AB\xE9\xE9";
    Qzpf::CutToMaxBytes(3, true, text);
    EXPECT_STREQ(text, "AB\xE9");
    // Here 81 is an ordinary byte other than 20, so the pair that is blank under 932 is not blank.
    EXPECT_FALSE(Qzpf::IsBlankText("\x81\x40", 0));
}

TEST_F(WideLimits, WideTextIsCheckedInTheAnsiPageAndCutInPlace) {
    std::u16string text = u"Zo\u00EB Smith";
    // Stores a terminator inside the string's own data, since the function reads and writes
    // through a bare pointer.
    text.push_back(0);
    WORD code = 9;
    // The letter EB takes one byte in this page, so five bytes keep five characters.
    EXPECT_EQ(Qzpf::CheckWideStringLimits(text.data(), 0x20000, 0, 5, &code), 1);
    EXPECT_EQ(code, 0);
    EXPECT_EQ(std::u16string(text.c_str()), u"Zo\u00EB S");

    std::u16string foreign = u"\u65E5\u672C";
    foreign.push_back(0);
    // Neither character exists in the page, so the text is refused with the code shared with blank
    // texts, before any limit is applied, and stays unchanged.
    EXPECT_EQ(Qzpf::CheckWideStringLimits(foreign.data(), 0, 0, 10, &code), 0);
    EXPECT_EQ(code, 1);
    EXPECT_EQ(std::u16string(foreign.c_str()), u"\u65E5\u672C");

    std::u16string tooLong = u"abcdef";
    tooLong.push_back(0);
    EXPECT_EQ(Qzpf::CheckWideStringLimits(tooLong.data(), 0, 0, 3, &code), 0);
    EXPECT_EQ(code, 3);
}

// 82 A0 starts at byte 2 and would end at 4: a limit of 3 drops the whole pair, a limit of 4 keeps
// it.
TEST_F(WideLimits, TruncateKeepsDoubleByteCharactersWhole) {
    setAnsiCodePage(932);
    char text[] = "AB\x82\xA0";
    EXPECT_EQ(Qzpf::TruncateMbcsString(3, text), 1);
    EXPECT_STREQ(text, "AB");
    char fits[] = "AB\x82\xA0";
    Qzpf::TruncateMbcsString(4, fits);
    EXPECT_STREQ(fits, "AB\x82\xA0");
    char big[] = "abc";
    Qzpf::TruncateMbcsString(0x10002, big);  // the limit is taken as 16 bits
    EXPECT_STREQ(big, "ab");
    EXPECT_EQ(Qzpf::TruncateMbcsString(3, nullptr), 0);
}

// A missing attribute gives 0, and of several values only the first counts.
TEST_F(CheckStringCodeTest, ProfilePathLengthAndByteOrder) {
    Qzpf::CCommCheckICCProFile none(&manager_, "ICMProfile");
    EXPECT_EQ(none.GetMaxPathLength(), 0u);
    manager_.featureAttributes[{"ICMProfile", "*MaxLength:"}] = {"259", "12"};
    Qzpf::CCommCheckICCProFile check(&manager_, "ICMProfile");
    EXPECT_EQ(check.GetMaxPathLength(), 259u);
    EXPECT_EQ(Qzpf::CCommCheckICCProFile::SwapBytes32(0x61637370u), 0x70736361u);
}

}  // namespace
