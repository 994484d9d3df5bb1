// The user identification entry against the recording user-identification
// component: what the component is told (language, the three fields' rules,
// the dialog's owner and title), how its answers land in the caller's record
// (sizes at the field limits, missing names, the protected password), and the
// cancel, refusal and missing-component paths.
#include "config/printtime/user_id_entry.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>

#include "framework/storage/value_scrambling.h"
#include "platform/base/text.h"
#include "platform/registry/registry.h"
#include "testing/machine_fixture.h"
#include "testing/user_id_server.h"

namespace qztest {
namespace {

using IdRecord = std::array<WCHAR, Qzpf::kUserIdRecordUnits>;

// Reads up to the NUL or the field's width, whichever comes first, so a field without its
// terminator shows as full-width text instead of running into the next one.
std::u16string IdField(const IdRecord& record, size_t offset, size_t units) {
    size_t n = 0;
    while (n < units && record[offset + n]) ++n;
    return std::u16string(record.data() + offset, n);
}
std::u16string IdUser(const IdRecord& r) {
    return IdField(r, Qzpf::kUserIdUserOffset, 33);
}
// 17 units are the field's 34 bytes: 16 characters and the NUL.
std::u16string IdPassword(const IdRecord& r) {
    return IdField(r, Qzpf::kUserIdPasswordOffset, 17);
}
std::u16string IdAccount(const IdRecord& r) {
    return IdField(r, Qzpf::kUserIdAccountOffset, 33);
}

// A record whose fields hold earlier values.
IdRecord EarlierRecord() {
    // The zero fill supplies the terminators, since the copies below write none: "old-user" takes
    // units 0 to 7 and unit 8 stays 0.
    IdRecord record{};
    for (auto [offset, text] : {std::pair<size_t, std::u16string>{0, u"old-user"},
                                {33, u"old-pass"},
                                {50, u"old-account"}})
        std::copy(text.begin(), text.end(), record.begin() + offset);
    return record;
}

// Puts the fake component where COM looks for it, as a built-in module and as a registered class,
// so CUserIdEntry::Run goes through its real creation path. The fake's state is static and shared
// by the tests, hence the resets before and after each one.
class UserIdEntryTest : public MachineTest {
  protected:
    void SetUp() override {
        MachineTest::SetUp();
        FakeUserIdServer::Reset();
        FakeUserIdServer::CreateAnswer() = S_OK;
        FakeUserIdServer::InstallModule();
        ASSERT_TRUE(FakeUserIdServer::Register());
    }
    void TearDown() override {
        qz::UnregisterBuiltinModule(u"qzuserid.dll");
        // The result is ignored because a test may already have deleted the key itself.
        RegDeleteKeyW(HKEY_CLASSES_ROOT, FakeUserIdServer::kServerKey);
        FakeUserIdServer::Reset();
        MachineTest::TearDown();
    }
    // Runs an entry over `record` with the dialog answering `result` and `answer`.
    bool Run(IdRecord& record, bool scramble, LONG result, const std::string& answer,
             bool& cancelled) {
        // The script must be set before the entry runs. Earlier recordings are not cleared here,
        // so a test that counts calls over several runs has to call Reset between them.
        FakeUserIdServer::Calls().dialogResult = result;
        FakeUserIdServer::Calls().answer = answer;
        Qzpf::CUserIdEntry entry(record.data(), scramble);
        return entry.Run(reinterpret_cast<HWND>(0x4711), cancelled);
    }
};

// The flags decide as follows: 49 is 0x31, where bit 0 picks the widest range and bit 5 forbids an
// empty value; 18 is 0x12, where bit 1 picks the range and bit 4 changes nothing in the text. 4 |
// 2 shows bit 2 winning over bit 1, and 0x20 alone gives no range item and no leading NUL.
TEST(UserIdRules, EachFieldGetsItsCodeRangeLengthAndEmptyRule) {
    using namespace std::string_literals;
    // The expected texts need the s suffix: it keeps the embedded NULs, where construction from a
    // plain pointer would stop at the first. Both closing NULs are spelled out because the
    // literal's own terminator is not counted.
    struct Case {
        DWORD flags, minimum, maximum;
        std::u16string rules;
    } cases[] = {
        {49, 1, 32,
         u"CodeRange=0x20-0x7e,0xa1-0xdf,0x8140-0xfcfc\0ValidLength=1-32\0NullValid=False\0\0"s},
        {2, 4, 12, u"CodeRange=0x20-0x7e\0ValidLength=4-12\0NullValid=True\0\0"s},
        {18, 0, 32, u"CodeRange=0x20-0x7e\0ValidLength=0-32\0NullValid=True\0\0"s},
        {4 | 2, 0, 1, u"CodeRange=0xa0-0xff\0ValidLength=0-1\0NullValid=True\0\0"s},
        {8, 3, 9, u"CodeRange=0x30-0x39\0ValidLength=3-9\0NullValid=True\0\0"s},
        {0x20, 0, 0, u"ValidLength=0-0\0NullValid=False\0\0"s},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Qzpf::BuildInputRules(c.flags, c.minimum, c.maximum), c.rules);
}

TEST_F(UserIdEntryTest, TheComponentIsToldTheRulesAndItsAnswersAreCopied) {
    IdRecord record = EarlierRecord();
    // Starts true so that the check after the run proves the flag was cleared.
    bool cancelled = true;
    ASSERT_TRUE(Run(record, false, 0,
                    FakeUserIdServer::Answer(
                        {{"UserID", "ann"}, {"Password", "s3cret"}, {"AccountID", "A-17"}}),
                    cancelled));
    EXPECT_FALSE(cancelled);
    EXPECT_EQ(IdUser(record), u"ann");
    EXPECT_EQ(IdPassword(record), u"s3cret");
    EXPECT_EQ(IdAccount(record), u"A-17");

    const auto& calls = FakeUserIdServer::Calls();
    // An assertion rather than an expectation, because the lines below index the three entries.
    // Their order is that of the entry's rule table.
    ASSERT_EQ(calls.rules.size(), 3u);
    EXPECT_EQ(calls.rules[0].first, u"UserID");
    EXPECT_EQ(calls.rules[0].second, Qzpf::BuildInputRules(49, 1, 32));
    EXPECT_EQ(calls.rules[1].first, u"Password");
    EXPECT_EQ(calls.rules[1].second, Qzpf::BuildInputRules(2, 4, 12));
    EXPECT_EQ(calls.rules[2].first, u"AccountID");
    EXPECT_EQ(calls.rules[2].second, Qzpf::BuildInputRules(18, 0, 32));
    ASSERT_EQ(calls.languages.size(), 1u);
    EXPECT_EQ(calls.dialogOwners, std::vector<HWND>{reinterpret_cast<HWND>(0x4711)});
    EXPECT_EQ(calls.dialogTitles, std::vector<std::u16string>{u"UserID"});
    // The component is told 1024, although the entry allocates two more for the closing NULs.
    EXPECT_EQ(calls.answerSizes, std::vector<DWORD>{Qzpf::kUserIdAnswerSize});
    // Every reference taken was given back.
    EXPECT_EQ(calls.references, 0);
}

// A field is written only if twice its length plus 2 fits: 32 characters need 66 bytes and fit a
// name field, 33 need 68 and do not; for the password the limit is 16 characters in 34 bytes. The
// case with AccountID first shows that lookup goes by name and that one oversized value does not
// stop the next.
TEST_F(UserIdEntryTest, AnswersThatDoNotFitOrAreMissingLeaveTheirFieldAsItWas) {
    struct Case {
        const char* what;
        std::string answer;
        std::u16string user, password, account;
    } cases[] = {
        {"a user ID of 32 characters fits",
         FakeUserIdServer::Answer({{"UserID", std::string(32, 'u')}}), std::u16string(32, u'u'),
         u"old-pass", u"old-account"},
        {"a user ID of 33 characters does not",
         FakeUserIdServer::Answer({{"UserID", std::string(33, 'u')}}), u"old-user", u"old-pass",
         u"old-account"},
        {"an account ID of 33 characters does not",
         FakeUserIdServer::Answer({{"AccountID", std::string(33, 'a')}, {"UserID", "bo"}}), u"bo",
         u"old-pass", u"old-account"},
        {"a password of 16 characters fits",
         FakeUserIdServer::Answer({{"Password", std::string(16, 'p')}}), u"old-user",
         std::u16string(16, u'p'), u"old-account"},
        {"a password of 17 characters does not",
         FakeUserIdServer::Answer({{"Password", std::string(17, 'p')}}), u"old-user", u"old-pass",
         u"old-account"},
        {"no account ID", FakeUserIdServer::Answer({{"UserID", "cy"}, {"Password", "pw12"}}), u"cy",
         u"pw12", u"old-account"},
        {"an empty answer", std::string(2, '\0'), u"old-user", u"old-pass", u"old-account"},
        {"empty values", FakeUserIdServer::Answer({{"UserID", ""}, {"AccountID", ""}}), u"",
         u"old-pass", u""},
        // A component that fills the whole buffer without a terminator.
        {"an unterminated answer", "UserID=" + std::string(2000, 'x'), u"old-user", u"old-pass",
         u"old-account"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        IdRecord record = EarlierRecord();
        bool cancelled = false;
        // Without scrambling, a value that does not fit is skipped and the run still succeeds.
        EXPECT_TRUE(Run(record, false, 0, c.answer, cancelled));
        EXPECT_EQ(IdUser(record), c.user);
        EXPECT_EQ(IdPassword(record), c.password);
        EXPECT_EQ(IdAccount(record), c.account);
        // The record's terminators stay in place.
        EXPECT_EQ(record[32], 0);
        // Units 32, 49 and 82 are the last of each field, offset plus width minus one, for example
        // 33 + 17 - 1 = 49.
        EXPECT_EQ(record[49], 0);
        EXPECT_EQ(record[82], 0);
    }
}

TEST_F(UserIdEntryTest, TheScrambledPasswordIsStoredProtectedOrRefusedWhenItCannotFit) {
    IdRecord record = EarlierRecord();
    bool cancelled = false;
    ASSERT_TRUE(
        Run(record, true, 0, FakeUserIdServer::Answer({{"Password", "pass1234word"}}), cancelled));
    const std::string stored = qz::ToUtf8(IdPassword(record));
    // Twelve bytes become 16 Base64 characters, which with the NUL fill the 34-byte field exactly.
    EXPECT_EQ(stored.size(), 16u);
    EXPECT_EQ(stored, Qzpf::EncodeProtectedValue("pass1234word"));
    EXPECT_EQ(Qzpf::DecodeProtectedValue(stored), "pass1234word");

    // Thirteen bytes protect into 20 characters: more than the field holds.
    record = EarlierRecord();
    // The refusal comes from TakeAnswer, which handles the two IDs before the password; had this
    // answer carried them, they would already be in the record when false is returned.
    EXPECT_FALSE(Run(record, true, 0,
                     FakeUserIdServer::Answer({{"Password", std::string(13, 'p')}}), cancelled));
    EXPECT_FALSE(cancelled);
    EXPECT_EQ(IdPassword(record), u"old-pass");

    // An empty password stays empty.
    record = EarlierRecord();
    // ProtectPassword stores a lone NUL for empty text and reports success, without encoding
    // anything.
    EXPECT_TRUE(Run(record, true, 0, FakeUserIdServer::Answer({{"Password", ""}}), cancelled));
    EXPECT_EQ(IdPassword(record), u"");
}

TEST(ProtectPassword, WritesOnlyWhatFitsTheOutput) {
    WCHAR out[17];
    // The filler makes any write visible, so a refused call can be shown to leave the output
    // alone.
    std::fill(std::begin(out), std::end(out), u'#');
    EXPECT_EQ(Qzpf::ProtectPassword(u"abc", out, 34), 1);
    EXPECT_EQ(qz::ToUtf8(qz::WView(out)), Qzpf::EncodeProtectedValue("abc"));
    // Four characters of Base64 and the NUL need ten bytes.
    std::fill(std::begin(out), std::end(out), u'#');
    EXPECT_EQ(Qzpf::ProtectPassword(u"abc", out, 9), 0);
    EXPECT_EQ(out[0], u'#');
    EXPECT_EQ(Qzpf::ProtectPassword(u"abc", out, 10), 1);
    EXPECT_EQ(Qzpf::ProtectPassword(u"", out, 2), 1);
    EXPECT_EQ(out[0], 0);
    // One byte cannot hold even the NUL, so empty text is refused too.
    EXPECT_EQ(Qzpf::ProtectPassword(u"", out, 1), 0);
    std::vector<WCHAR> wide(200);
    // Both lengths encode to 172 characters, or 346 bytes with the NUL, and would fit the 400
    // bytes given. The second call therefore fails on the 128-byte limit for the password itself,
    // not on the output size.
    EXPECT_EQ(Qzpf::ProtectPassword(std::u16string(128, u'a'), wide.data(), 400), 1);
    EXPECT_EQ(Qzpf::ProtectPassword(std::u16string(129, u'a'), wide.data(), 400), 0);
}

// `refuseRule` is the index of the field whose rules the component rejects, -1 for none. A refusal
// ends the conversation before the dialog, so those cases expect no dialog; a dialog result of 1
// is the cancel, and other nonzero results are plain failures.
TEST_F(UserIdEntryTest, CancelSetsTheFlagAndOtherFailuresDoNot) {
    struct Case {
        const char* what;
        LONG dialog;
        LONG refuseRule;
        bool cancelled;
        size_t dialogs;
    } cases[] = {
        {"cancelled", 1, -1, true, 1},
        {"dialog failed", 2, -1, false, 1},
        {"dialog failed otherwise", -1, -1, false, 1},
        {"user ID rule refused", 0, 0, false, 0},
        {"account ID rule refused", 0, 2, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Clears the recorded titles and references, which would otherwise add up over the cases.
        FakeUserIdServer::Reset();
        FakeUserIdServer::Calls().refuseRuleOf = c.refuseRule;
        IdRecord record = EarlierRecord();
        // Starts as the opposite of what is expected, so a run that left the flag alone would be
        // caught.
        bool cancelled = !c.cancelled;
        EXPECT_FALSE(
            Run(record, false, c.dialog, FakeUserIdServer::Answer({{"UserID", "x"}}), cancelled));
        EXPECT_EQ(cancelled, c.cancelled);
        EXPECT_EQ(FakeUserIdServer::Calls().dialogTitles.size(), c.dialogs);
        EXPECT_EQ(IdUser(record), u"old-user");
        // The server is released on the early returns as well, since Run does it after Converse
        // whatever that answered.
        EXPECT_EQ(FakeUserIdServer::Calls().references, 0);
    }
}

// Covers two ways to lack the component: creation that fails although the class is registered, and
// a class that is not registered.
TEST_F(UserIdEntryTest, AMissingComponentFailsWithoutTheCancelFlag) {
    FakeUserIdServer::CreateAnswer() = E_FAIL;
    IdRecord record = EarlierRecord();
    bool cancelled = true;
    EXPECT_FALSE(Run(record, false, 0, FakeUserIdServer::Answer({{"UserID", "x"}}), cancelled));
    EXPECT_FALSE(cancelled);

    // Creation is allowed again so that the second failure can come only from the deleted key.
    FakeUserIdServer::CreateAnswer() = S_OK;
    RegDeleteKeyW(HKEY_CLASSES_ROOT, FakeUserIdServer::kServerKey);
    cancelled = true;
    EXPECT_FALSE(Run(record, false, 0, FakeUserIdServer::Answer({{"UserID", "x"}}), cancelled));
    EXPECT_FALSE(cancelled);
    // The recordings were not reset in between, so this covers both runs.
    EXPECT_TRUE(FakeUserIdServer::Calls().dialogTitles.empty());
    EXPECT_EQ(IdUser(record), u"old-user");
}

}  // namespace
}  // namespace qztest
