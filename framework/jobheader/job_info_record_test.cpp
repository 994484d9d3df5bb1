/*
 * Checks the job record on a simulated machine whose user, computer name and ANSI page the tests
 * set, with options from a fake device model manager. Names have to be set before a record is
 * built, because construction reads them. Blob tests compare against bytes and sizes worked out by
 * hand and feed in damaged blobs to see that nothing changes. Spooler tests use a second fixture
 * that adds an installed printer and an open handle.
 */
#include "framework/jobheader/job_info_record.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "framework/model/testing/fake_device_model_mgr.h"
#include "framework/storage/value_scrambling.h"
#include "platform/base/text.h"
#include "platform/spooler/winspool.h"
#include "testing/machine_fixture.h"

namespace {

using Qzpf::CJobInfoRecord;
using Qzpf::JobAccountRecord;

// Uses a buffer of exactly GetBlobSize() bytes and checks the reported length, so each caller also
// tests that sizing and writing agree.
std::vector<BYTE> Blob(const CJobInfoRecord& record) {
    std::vector<BYTE> blob(record.GetBlobSize());
    EXPECT_EQ(record.Serialize(blob.data(), static_cast<DWORD>(blob.size())), blob.size());
    return blob;
}

void Le32(std::vector<BYTE>& out, DWORD v) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<BYTE>(v >> (8 * i)));
}

// A blob written by hand: header, then {number, type, bytes} entries.
struct RawEntry {
    DWORD number;
    DWORD type;
    std::vector<BYTE> bytes;
};
// Lengths and count follow from the entries, while numbers, types and contents go in unchecked.
// The first entry's head is at 16, its length at 24 and its bytes at 28; some tests patch these
// places by index.
std::vector<BYTE> HandBlob(const std::vector<RawEntry>& entries, DWORD magic = 0x517A4A49,
                           DWORD version = 2) {
    std::vector<BYTE> body;
    for (const auto& e : entries) {
        Le32(body, e.number);
        Le32(body, e.type);
        Le32(body, static_cast<DWORD>(e.bytes.size()));
        body.insert(body.end(), e.bytes.begin(), e.bytes.end());
    }
    std::vector<BYTE> blob;
    Le32(blob, magic);
    Le32(blob, version);
    Le32(blob, static_cast<DWORD>(entries.size()));
    Le32(blob, static_cast<DWORD>(body.size()));
    blob.insert(blob.end(), body.begin(), body.end());
    return blob;
}

std::vector<BYTE> Text(const std::string& s) {
    std::vector<BYTE> bytes(s.begin(), s.end());
    bytes.push_back(0);
    return bytes;
}

// Reads until a zero unit and has no other bound, so the field must end in a terminator, as
// PutField leaves it.
std::u16string Field(const BYTE* record, DWORD offset) {
    std::u16string text;
    for (DWORD i = offset; record[i] || record[i + 1]; i += 2)
        text.push_back(static_cast<char16_t>(record[i] | (record[i + 1] << 8)));
    return text;
}

class JobInfoRecordTest : public qztest::MachineTest {
  protected:
    // The names are set before any test body builds a record. Their lengths, 3 and 5, enter the
    // blob sizes checked below.
    void SetUp() override {
        MachineTest::SetUp();
        setUserName(u"ann");
        setComputerName(u"DESK7");
    }
    qztest::FakeDeviceModelMgr manager_;
};

TEST_F(JobInfoRecordTest, ANewRecordHoldsUserHostAndAnEmptyAccountRecord) {
    CJobInfoRecord record(&manager_);
    EXPECT_STREQ(record.GetString(Qzpf::kJiUserName), "ann");
    EXPECT_STREQ(record.GetString(Qzpf::kJiHostName), "DESK7");
    // 16 + 16 + 18 + 548 = 598: entries 3, 5 and 16 each cost 12 bytes of head besides their
    // content.
    EXPECT_EQ(record.GetBlobSize(), 16u + (3 + 1 + 12) + (5 + 1 + 12) + (536 + 12));
    const std::vector<BYTE> blob = Blob(record);
    // The body is 598 - 16 = 582 bytes, 0x246, hence 0x46 from the cast and then 2. Before it come
    // the magic, lowest byte first, the version and the count of 3.
    EXPECT_EQ(std::vector<BYTE>(blob.begin(), blob.begin() + 16),
              (std::vector<BYTE>{0x49, 0x4A, 0x7A, 0x51, 2, 0, 0, 0, 3, 0, 0, 0,
                                 static_cast<BYTE>(blob.size() - 16), 2, 0, 0}));
    // The first entry: number 3, type 4, length 4, "ann\0".
    EXPECT_EQ(std::vector<BYTE>(blob.begin() + 16, blob.begin() + 32),
              (std::vector<BYTE>{3, 0, 0, 0, 4, 0, 0, 0, 4, 0, 0, 0, 'a', 'n', 'n', 0}));

    // One byte short; the 0xEE pattern shows that a refused call wrote nothing, not even the
    // header.
    std::vector<BYTE> small(blob.size() - 1, 0xEE);
    EXPECT_EQ(record.Serialize(small.data(), static_cast<DWORD>(small.size())), 0u);
    EXPECT_EQ(small, std::vector<BYTE>(blob.size() - 1, 0xEE));
}

TEST_F(JobInfoRecordTest, UnknownUserAndHostWhenTheNamesCannotBeRead) {
    // Empty names leave the fallbacks that LayoutEntries stores first.
    setUserName(u"");
    setComputerName(u"");
    CJobInfoRecord record;
    EXPECT_STREQ(record.GetString(Qzpf::kJiUserName), "UnknownUser");
    EXPECT_STREQ(record.GetString(Qzpf::kJiHostName), "UnknownHost");
}

// A wide text that cannot be stored whole is refused, and the entry keeps the
// text it had: too long in the ANSI page (a double-byte page makes it longer
// than its characters), or a page that cannot convert at all.
TEST_F(JobInfoRecordTest, WideTextsThatCannotBeStoredAreRefused) {
    // Entry 17 has 64 bytes. In page 1252, 63 letters and the terminator fill it; in page 932 a
    // character here takes two bytes, so 31 need 63 and fit, while 32 need 65.
    const struct {
        UINT page;
        std::u16string text;
        bool stored;
        const char* kept;  // entry 17's text afterwards
    } cases[] = {
        {1252, std::u16string(63, u'y'), true, nullptr},
        {1252, std::u16string(64, u'y'), false, "before"},
        {1252, u"\u65E5\u672C", true, "??"},  // characters the page lacks become '?'
        {932, std::u16string(31, u'\u65E5'), true, nullptr},
        {932, std::u16string(32, u'\u65E5'), false, "before"},  // 64 bytes and the terminator
        {99999, u"y", false, "before"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.page);
        // Each round builds the record and its old text under page 1252, so the page under test
        // affects nothing but the SetStringW call.
        setAnsiCodePage(1252);
        CJobInfoRecord record;
        ASSERT_TRUE(record.SetString(Qzpf::kJiJobType, "before"));
        setAnsiCodePage(c.page);
        EXPECT_EQ(record.SetStringW(Qzpf::kJiJobType, c.text.c_str()), c.stored);
        // A null kept means the text was stored whole, which the size proves: 63 + 1 = 64 bytes,
        // or 31 * 2 + 1 = 63.
        if (c.kept)
            EXPECT_STREQ(record.GetString(Qzpf::kJiJobType), c.kept);
        else
            EXPECT_EQ(record.GetSize(Qzpf::kJiJobType), c.page == 932 ? 63u : 64u);
    }
}

TEST_F(JobInfoRecordTest, TypedAccessChecksTypeAndSize) {
    CJobInfoRecord record;
    // A negative value checks that the sign survives being stored as unsigned bytes.
    EXPECT_TRUE(record.SetInt(Qzpf::kJiJobId, -5));
    EXPECT_EQ(record.GetInt(Qzpf::kJiJobId), -5);
    EXPECT_FALSE(record.SetShort(Qzpf::kJiJobId, 1));  // wrong type
    EXPECT_EQ(record.GetShort(Qzpf::kJiJobId), 0);
    WORD w = 7;
    EXPECT_FALSE(record.QueryShort(Qzpf::kJiJobId, &w));
    EXPECT_TRUE(record.SetShort(Qzpf::kJiNupCount, 4));
    EXPECT_TRUE(record.QueryShort(Qzpf::kJiNupCount, &w));
    EXPECT_EQ(w, 4);
    EXPECT_FALSE(record.SetString(0, "x"));
    EXPECT_FALSE(record.SetString(34, "x"));

    // 64 characters need 65 bytes, one more than entry 17 has; dropping one makes the text fit
    // exactly.
    const std::string sixtyFour(64, 'x');
    EXPECT_FALSE(record.SetString(Qzpf::kJiJobType, sixtyFour.c_str()));
    EXPECT_TRUE(record.SetString(Qzpf::kJiJobType, sixtyFour.substr(1).c_str()));
    EXPECT_EQ(record.GetSize(Qzpf::kJiJobType), 64u);
    EXPECT_FALSE(record.SetStringW(Qzpf::kJiJobId, u"1"));

    WCHAR wide[64];
    EXPECT_FALSE(record.GetStringW(Qzpf::kJiJobType, wide, 127));  // below 2 * 64
    EXPECT_TRUE(record.GetStringW(Qzpf::kJiJobType, wide, 128));
    EXPECT_EQ(std::u16string(wide), std::u16string(63, u'x'));
    // Absent: an empty text.
    EXPECT_TRUE(record.GetStringW(Qzpf::kJiMailAddress, wide, 2));
    // Two bytes were enough, as an absent entry asks for room for the terminator alone.
    EXPECT_EQ(wide[0], 0);
    EXPECT_STREQ(record.GetString(Qzpf::kJiMailAddress), "");
    EXPECT_EQ(record.GetSize(Qzpf::kJiMailAddress), 0u);

    BYTE account[JobAccountRecord::kSize];
    EXPECT_FALSE(record.GetBytes(Qzpf::kJiAccountRecord, account, sizeof account - 1));
    EXPECT_TRUE(record.GetBytes(Qzpf::kJiAccountRecord, account, sizeof account));
    // Entry 17 is present but is a text, so asking for it as bytes gives null.
    EXPECT_EQ(record.GetBytesPtr(Qzpf::kJiJobType), nullptr);
}

TEST_F(JobInfoRecordTest, ARecordReadsBackItsOwnBlob) {
    CJobInfoRecord record;
    record.SetInt(Qzpf::kJiJobId, 42);
    record.SetString(Qzpf::kJiDocumentName, "Quarterly report");
    record.SetShort(Qzpf::kJiNupCount, 2);
    record.SetString(Qzpf::kJiJobType, "SecurePrint");
    record.SetShort(Qzpf::kJiAccountReleaseFlags, 0x21);
    const std::vector<BYTE> blob = Blob(record);

    // The copy starts out with another user name, so a match proves that the blob's entry replaced
    // it.
    setUserName(u"someone-else");
    CJobInfoRecord copy;
    ASSERT_TRUE(copy.Deserialize(blob));
    for (int i = 1; i <= CJobInfoRecord::kLastEntry; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(copy.IsPresent(i), record.IsPresent(i));
        EXPECT_EQ(copy.GetSize(i), record.GetSize(i));
    }
    // Presence and sizes were compared above; equal blobs show that the contents agree too.
    EXPECT_EQ(Blob(copy), blob);
    // Entries 9 and 20 have catalogue rows, but nothing set them, and reading a blob must not mark
    // them present.
    EXPECT_FALSE(copy.IsPresent(9));
    EXPECT_FALSE(copy.IsPresent(20));
}

TEST_F(JobInfoRecordTest, BrokenBlobsAreRefusedAndChangeNothing) {
    const std::vector<BYTE> account(536, 0);
    // The broken blobs each aim at one check. Sixteen letters and a terminator make 17 bytes, one
    // too many for entry 5. Entries 0 and 99 lie outside the catalogue and are stepped over, so
    // the "doc" after them still arrives.
    const struct {
        const char* name;
        std::vector<BYTE> blob;
        bool accepted;
    } cases[] = {
        {"good", HandBlob({{2, 4, Text("doc")}, {16, 3, account}}), true},
        {"unknown numbers are skipped",
         HandBlob({{0, 4, Text("x")}, {99, 4, Text("y")}, {2, 4, Text("doc")}}), true},
        {"magic", HandBlob({{2, 4, Text("doc")}}, 0x517A4A48), false},
        {"version", HandBlob({{2, 4, Text("doc")}}, 0x517A4A49, 1), false},
        {"header only", std::vector<BYTE>{0x49, 0x4A, 0x7A, 0x51, 2, 0, 0}, false},
        {"more entries than bytes",
         [] {
             auto b = HandBlob({{2, 4, Text("doc")}});
             // Low byte of the count: it promises a second entry where no bytes are left.
             b[8] = 2;
             return b;
         }(),
         false},
        {"length past the end",
         [] {
             auto b = HandBlob({{2, 4, Text("doc")}});
             // Low byte of the first entry's length: 200 where 4 bytes remain.
             b[16 + 8] = 200;
             return b;
         }(),
         false},
        {"longer than the entry", HandBlob({{5, 4, Text(std::string(16, 'h'))}}), false},
        {"text without terminator", HandBlob({{2, 4, {'a', 'b'}}}), false},
        {"empty text", HandBlob({{2, 4, {}}}), false},
        {"bad entry after a good one", HandBlob({{17, 4, Text("Fax")}, {2, 4, {'a'}}}), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CJobInfoRecord record;
        // A text already in entry 2 makes both outcomes visible: replaced by "doc", or kept.
        record.SetString(Qzpf::kJiDocumentName, "before");
        EXPECT_EQ(record.Deserialize(c.blob), c.accepted);
        EXPECT_STREQ(record.GetString(Qzpf::kJiDocumentName), c.accepted ? "doc" : "before");
        // In the last case entry 17 was read without fault before entry 2 failed, so its absence
        // shows that earlier entries are discarded as well.
        if (!c.accepted) EXPECT_FALSE(record.IsPresent(Qzpf::kJiJobType));
    }
}

TEST_F(JobInfoRecordTest, GuardedAccountTextsFollowTheReleaseFlags) {
    auto make = [](WORD flags, bool atPrintTime) {
        auto record = std::make_unique<CJobInfoRecord>();
        // Each text names its own entry, "v27" to "v33", so a mix-up between entries would show in
        // the result.
        for (int i = Qzpf::kJiAccountJoau; i <= Qzpf::kJiAccountAcna; ++i)
            record->SetString(i, ("v" + std::to_string(i)).c_str());
        record->SetShort(Qzpf::kJiAccountReleaseFlags, flags);
        BYTE account[JobAccountRecord::kSize] = {};
        // Byte 3 is the top byte of the little-endian flag word, so 0x80 there gives
        // kEnteredAtPrintTime, 0x80000000.
        if (atPrintTime) account[3] = 0x80;
        record->SetBytes(Qzpf::kJiAccountRecord, account);
        return record;
    };
    // Entry 29 needs 0x04: 0x02 does not release it, nor does 0x04 once the print-time mark is
    // set. Entries 32 and 33 ignore that mark. Entries 26 and 12 lie outside 27 to 33 and stay
    // refused with all seven bits set.
    const struct {
        WORD flags;
        bool atPrintTime;
        int index;
        bool released;
    } cases[] = {
        {0x20, true, 32, true},   {0x20, false, 32, true},  {0x40, true, 33, true},
        {0x04, false, 29, true},  {0x04, true, 29, false},  {0x02, false, 29, false},
        {0x01, false, 27, true},  {0x10, false, 31, true},  {0x08, false, 30, true},
        {0x00, false, 27, false}, {0x7F, false, 26, false}, {0x7F, false, 12, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.flags << " " << c.index);
        auto record = make(c.flags, c.atPrintTime);
        // The "z" must survive a refusal, which shows that the buffer was not written.
        WCHAR buffer[300] = {u'z', 0};
        EXPECT_EQ(record->GetGuardedStringW(c.index, buffer, sizeof buffer), c.released);
        EXPECT_EQ(std::u16string(buffer),
                  c.released ? qz::ToUtf16("v" + std::to_string(c.index)) : u"z");
    }
    auto record = make(0x7F, false);
    // These 4 bytes pass the first size test, since "v27" with its terminator counts 4, but
    // GetStringW asks for 4 * 2 = 8 and refuses.
    WCHAR small[2];
    EXPECT_FALSE(record->GetGuardedStringW(27, small, sizeof small));  // "v27" needs 4 bytes
}

TEST(NupNames, CountsOfTheMultipleUpKeywords) {
    // Keywords have to match exactly: "4up" differs in case, "02" has a leading zero, and "3Up"
    // names a count the table lacks, so all three fall back to 1.
    const struct {
        const char* keyword;
        WORD count;
    } cases[] = {{"None", 1},
                 {"2Up", 2},
                 {"4Up", 4},
                 {"6Up", 6},
                 {"8Up", 8},
                 {"9Up", 9},
                 {"16Up", 16},
                 {"32Up", 32},
                 {"3Up", 1},
                 {"", 1},
                 // Options named by their page counts.
                 {"1", 1},
                 {"2", 2},
                 {"4", 4},
                 {"9", 9},
                 {"16", 16},
                 {"3", 1},
                 {"02", 1},
                 {"4up", 1}};
    for (const auto& c : cases) EXPECT_EQ(Qzpf::NupNameToCount(c.keyword), c.count) << c.keyword;
}

TEST_F(JobInfoRecordTest, JobEntriesComeFromTheChosenSettingsSet) {
    // The two sets hold different values, so each result tells which set was read.
    manager_.options = {{"AccountMode", "User"},
                        {"JobOwnerName_User", "Ann"},
                        {"JobOwnerName_Admin", "Admin"},
                        {"JobOwnerNamePassword_User", "pw-user"},
                        {"JobOwnerNamePassword_Admin", "pw-admin"},
                        {"SecurePrintUserID", "0815"},
                        {"SecurePrintPasscode", "4711"},
                        {"MailNotify", "Off"},
                        {"EMailAddress", "ann@example.com"}};
    CJobInfoRecord user(&manager_);
    user.FillJobEntries(2);
    EXPECT_STREQ(user.GetString(Qzpf::kJiOwnerName), "Ann");
    EXPECT_STREQ(user.GetString(Qzpf::kJiJobType), "NormalPrint");
    EXPECT_STREQ(user.GetString(Qzpf::kJiSecureUserId), "0815");
    // Secrets travel protected, never as typed.
    EXPECT_EQ(Qzpf::DecodeProtectedValue(user.GetString(Qzpf::kJiSecurePasscode)), "4711");
    EXPECT_EQ(std::string(user.GetString(Qzpf::kJiSecurePasscode)).find("4711"), std::string::npos);
    EXPECT_EQ(Qzpf::DecodeProtectedValue(user.GetString(Qzpf::kJiOwnerPassword)), "pw-user");
    // An address is configured, but MailNotify is "Off", so it is not taken over.
    EXPECT_FALSE(user.IsPresent(Qzpf::kJiMailAddress));

    // Mode 1 takes the administrator's set whatever AccountMode says.
    manager_.options["JobType"] = "SecurePrint";
    manager_.options["MailNotify"] = "On";
    // A new record is needed, since a second fill would keep the job type the first one stored.
    CJobInfoRecord admin(&manager_);
    admin.FillJobEntries(1);
    EXPECT_STREQ(admin.GetString(Qzpf::kJiOwnerName), "Admin");
    EXPECT_EQ(Qzpf::DecodeProtectedValue(admin.GetString(Qzpf::kJiOwnerPassword)), "pw-admin");
    EXPECT_STREQ(admin.GetString(Qzpf::kJiJobType), "SecurePrint");
    EXPECT_STREQ(admin.GetString(Qzpf::kJiMailAddress), "ann@example.com");

    // A job type already set is kept.
    CJobInfoRecord form(&manager_);
    // The options still say "SecurePrint", and "Form" must win over it.
    form.SetString(Qzpf::kJiJobType, "Form");
    form.FillJobEntries(2);
    EXPECT_STREQ(form.GetString(Qzpf::kJiJobType), "Form");
}

TEST_F(JobInfoRecordTest, TheAccountRecordTakesNamesProtectedPasswordsAndFlags) {
    // A name field takes 32 units and the terminator, so 33 letters miss by one. Passwords are
    // measured in protected form, where 16 units are the limit. BillingID_Popup has a value
    // although AccountSpecify chooses "JobOwner", to show that it is not read.
    manager_.options = {{"JobOwnerName_Admin", "Ann Lee"},
                        {"AccountID_Admin", "ACC-1"},
                        {"BillingID_Admin", std::string(33, 'b')},  // too long: left empty
                        {"JobOwnerNamePassword_Admin", "pw"},
                        {"BillingIDPassword_Admin", "a-long-billing-pw"},  // protected > 16
                        {"AccountPopup_Admin", "On"},
                        {"SpecifyJobOwnerName_Admin", "EnterName"},
                        {"AccountSpecify", "JobOwner"},
                        {"AccountID_Popup", "POP-1"},
                        {"JobOwnerName_Popup", "Popper"},
                        {"JobOwnerNamePassword_Popup", "pp"},
                        {"BillingID_Popup", "never"}};
    CJobInfoRecord record(&manager_);
    ASSERT_TRUE(record.FillAccountEntries(true));
    const BYTE* r = record.GetBytesPtr(Qzpf::kJiAccountRecord);
    ASSERT_TRUE(r);
    using R = JobAccountRecord;
    EXPECT_EQ(r[0], R::kOwnerEntered | R::kPopupOn);
    EXPECT_EQ(Field(r, R::kOwnerName), u"Ann Lee");
    EXPECT_EQ(Field(r, R::kAccountId), u"ACC-1");
    EXPECT_EQ(Field(r, R::kBillingId), u"");
    EXPECT_EQ(Qzpf::DecodeProtectedValue(qz::ToUtf8(Field(r, R::kOwnerPassword))), "pw");
    EXPECT_EQ(Field(r, R::kBillingPassword), u"");
    EXPECT_EQ(Field(r, R::kPopupAccountId), u"POP-1");
    EXPECT_EQ(Field(r, R::kPopupOwnerName), u"Popper");
    EXPECT_EQ(Qzpf::DecodeProtectedValue(qz::ToUtf8(Field(r, R::kPopupOwnerPassword))), "pp");
    EXPECT_EQ(Field(r, R::kPopupBillingId), u"");

    // Flags are never cleared by a later fill.
    manager_.options["AccountPopup_Admin"] = "Off";
    manager_.options["AccountSpecify"] = "BillingID";
    // The second fill edits the stored record, so the popup account from the first remains next to
    // the new billing value.
    record.FillAccountEntries(true);
    r = record.GetBytesPtr(Qzpf::kJiAccountRecord);
    EXPECT_EQ(r[0], R::kOwnerEntered | R::kPopupOn);
    EXPECT_EQ(Field(r, R::kPopupBillingId), u"never");
    EXPECT_EQ(Field(r, R::kPopupAccountId), u"POP-1");
}

// Adds a printer named Office, installed from the sample package, for the fills that need a
// printer handle.
class JobInfoSpoolerTest : public JobInfoRecordTest {
  protected:
    void SetUp() override {
        JobInfoRecordTest::SetUp();
        qz::InstallDriverPackage(qztest::sourceDir() / "samples" / "qzsample", u"Office");
        std::u16string name = u"Office";
        ASSERT_TRUE(OpenPrinterW(name.data(), &printer_, nullptr));
    }
    void TearDown() override {
        // Closed before the base fixture tears the machine down; the handle is still null if SetUp
        // failed before opening it.
        if (printer_) ClosePrinter(printer_);
        JobInfoRecordTest::TearDown();
    }
    HANDLE printer_ = nullptr;
};

TEST_F(JobInfoSpoolerTest, SpoolerJobAndPrinterFillNamesAndTheJobId) {
    qz::JobRecord job;
    job.document = u"Budget.xlsx";
    job.user = u"bob";
    // Two backslashes once the escapes are resolved, which FillFromSpoolerJob strips.
    job.machine = u"\\\\PC-12";
    const DWORD id = qz::AddJob(u"Office", job);
    CJobInfoRecord record(&manager_);
    EXPECT_TRUE(record.FillFromPrinter(printer_, id));
    EXPECT_EQ(record.GetInt(Qzpf::kJiJobId), static_cast<LONG>(id));
    EXPECT_STREQ(record.GetString(Qzpf::kJiPrinterName), "Office");
    EXPECT_STRNE(record.GetString(Qzpf::kJiPortName), "");
    EXPECT_STREQ(record.GetString(Qzpf::kJiDocumentName), "Budget.xlsx");
    EXPECT_STREQ(record.GetString(Qzpf::kJiUserName), "bob");
    EXPECT_STREQ(record.GetString(Qzpf::kJiHostName), "PC-12");

    // One backslash is kept; a document name too long is cut to 260 bytes.
    job.machine = u"\\PC-13";
    // 300 letters exceed entry 2, whose 261 bytes hold 260 and the terminator.
    job.document = std::u16string(300, u'd');
    const DWORD second = qz::AddJob(u"Office", job);
    EXPECT_TRUE(record.FillFromSpoolerJob(printer_, second));
    EXPECT_STREQ(record.GetString(Qzpf::kJiHostName), "\\PC-13");
    EXPECT_EQ(std::string(record.GetString(Qzpf::kJiDocumentName)), std::string(260, 'd'));

    // An unknown job: the entries stay, the job ID is stored, false.
    EXPECT_FALSE(record.FillFromPrinter(printer_, 9999));
    EXPECT_EQ(record.GetInt(Qzpf::kJiJobId), 9999);
    EXPECT_STREQ(record.GetString(Qzpf::kJiUserName), "bob");
}

TEST_F(JobInfoSpoolerTest, FillFromSettingsTakesThisMachinesNamesAndTheSettings) {
    qz::JobRecord job;
    job.document = u"Letter";
    job.user = u"bob";
    job.machine = u"\\\\PC-12";
    CJobInfoRecord record(&manager_);
    // The ID has to be stored first, since FillFromSettings looks the job up by entry 1.
    record.SetInt(Qzpf::kJiJobId, static_cast<LONG>(qz::AddJob(u"Office", job)));
    manager_.options = {{"MultipleUp", "4Up"}, {"JobType", "SamplePrint"}};
    EXPECT_TRUE(record.FillFromSettings(printer_));
    EXPECT_STREQ(record.GetString(Qzpf::kJiDocumentName), "Letter");
    // The job says bob on PC-12, but the current user and computer name are written after the
    // spooler data.
    EXPECT_STREQ(record.GetString(Qzpf::kJiUserName), "ann");
    EXPECT_STREQ(record.GetString(Qzpf::kJiHostName), "DESK7");
    EXPECT_EQ(record.GetShort(Qzpf::kJiNupCount), 4);
    EXPECT_STREQ(record.GetString(Qzpf::kJiJobType), "SamplePrint");
    // No marking feature: no address; no job-owner helper: no owner texts.
    EXPECT_FALSE(record.IsPresent(Qzpf::kJiHostAddress));
    EXPECT_FALSE(record.IsPresent(Qzpf::kJiOwnerString));
    EXPECT_FALSE(record.IsPresent(Qzpf::kJiHostAddressString));
}

}  // namespace
