/*
 * Checks the job header lines that the accounting and job type commands write, by comparing the
 * full output text with an expected string. A fixture supplies a fake device model manager and a
 * job record; each test sets options, global attributes or record entries on them and then builds
 * a command. The commands are made new for every build, while the manager and record live through
 * the whole test, so a setting stays in force for later checks until the test changes or erases
 * it. The order of the steps within a test therefore matters.
 */
#include "framework/jobheader/pjl_accounting.h"

#include <gtest/gtest.h>

#include <string>

#include "framework/jobheader/job_info_record.h"
#include "framework/model/testing/fake_device_model_mgr.h"
#include "framework/storage/value_scrambling.h"
#include "testing/machine_fixture.h"

namespace {

using namespace Qzpf;
using R = JobAccountRecord;

// Gives the expected line in the form of dialect 3. The plain "\n" fits because the fixture builds
// for kPdlPclXl; a PostScript build would end its lines with "\r\n".
std::string Attr(const std::string& code, const std::string& value) {
    return "@PJL SET JOBATTR=\"@" + code + "=" + value + "\"\n";
}

class AccountingTest : public qztest::MachineTest {
  protected:
    // The accounting system is set here because CheckAccountingSystem answers false while the
    // option is missing. Tests that clear the options must set it again if they need it.
    void SetUp() override {
        MachineTest::SetUp();
        setUserName(u"ann");
        setComputerName(u"DESK7");
        record_ = std::make_unique<CJobInfoRecord>(&manager_);
        manager_.options["AccountingSystem"] = "UseDevice";
    }
    template <typename Command>
    std::string Build(int dialect = 3) {
        // A new command per call means that dialect and limits never carry over from an earlier
        // build. BuildForPdl returns a reference to the local string, so the return by value is
        // needed to copy the text before that string goes away.
        Command command(&manager_, record_.get());
        std::string out;
        return command.BuildForPdl(out, dialect, kPdlPclXl);
    }
    // Turns on the capability under which the tests expect the owner and IDs to come from the
    // account record instead of the settings. The maximum length belongs with it:
    // OwnerFromTheAccountRecord shows that no owner line appears without one.
    void Rbq() {
        manager_.globals["*CapSupport_RBQ:"] = "True";
        manager_.optionAttributes[{"PJLInfo", "JOAU", "*MaxLength:"}] = {"32"};
    }
    // Fills the account record: flags and the fields given by offset.
    void Account(DWORD flags, std::initializer_list<std::pair<DWORD, std::u16string>> fields) {
        // Starts from zeros, so fields not listed are empty and each text is ended by the zeros
        // behind it, as long as it is shorter than its field.
        BYTE bytes[R::kSize] = {};
        // The lowest flag byte goes to byte 0 and the highest to byte 3. Flags in bits 8 to 23 are
        // not copied, so a test that needs one must extend this.
        bytes[0] = static_cast<BYTE>(flags);
        bytes[3] = static_cast<BYTE>(flags >> 24);
        for (const auto& [offset, text] : fields)
            for (size_t i = 0; i < text.size(); ++i) {
                // UTF-16 with the low byte first: u"A" becomes 41 00 at the given offset.
                bytes[offset + 2 * i] = static_cast<BYTE>(text[i]);
                bytes[offset + 2 * i + 1] = static_cast<BYTE>(text[i] >> 8);
            }
        record_->SetBytes(kJiAccountRecord, bytes);
    }
    // Declared before record_, which is given its address: members are destroyed in reverse order,
    // so the manager outlives the record.
    qztest::FakeDeviceModelMgr manager_;
    std::unique_ptr<CJobInfoRecord> record_;
};

TEST_F(AccountingTest, NothingWithoutAnAccountingSystem) {
    // A released owner with its flags set would normally win, so it shows here that the accounting
    // system is tested before released values.
    record_->SetString(kJiAccountJoau, "released");
    record_->SetShort(kJiAccountReleaseFlags, 0x7F);
    Rbq();
    // The null entry stands for a missing option. The casts give both entries one type, since a
    // string literal and nullptr would not deduce a common one.
    for (const char* system :
         {static_cast<const char*>("None"), static_cast<const char*>(nullptr)}) {
        if (system)
            manager_.options["AccountingSystem"] = system;
        else
            manager_.options.erase("AccountingSystem");
        EXPECT_EQ(Build<CPjlCommand_Accounting>(), "");
        EXPECT_EQ(Build<CPjlCommand_JOAP>(), "");
        EXPECT_EQ(Build<CPjlCommand_BillingId>(), "");
        EXPECT_EQ(Build<CPjlCommand_ACEP>(), "");
    }
}

TEST_F(AccountingTest, OwnerFromTheSettings) {
    // Each account mode reads its own owner settings: the administrator's
    // mode is the option "Administrator".
    const struct {
        const char* mode;
        const char* suffix;
    } modes[] = {{"User", "_User"}, {"Administrator", "_Admin"}, {"Admin", "_Admin"}};
    for (const auto& m : modes) {
        SCOPED_TRACE(m.mode);
        // Also drops AccountingSystem, which is why it is set again at once; without it each build
        // would be empty.
        manager_.options.clear();
        manager_.options["AccountingSystem"] = "UseDevice";
        manager_.options["AccountMode"] = m.mode;
        // The other mode's settings name someone else.
        const std::string other = std::string(m.suffix) == "_User" ? "_Admin" : "_User";
        manager_.options["SpecifyJobOwnerName" + other] = "EnterName";
        manager_.options["JobOwnerName" + other] = "Someone Else";
        // The typed name is set as well, so the next check proves that LoginName ignores it and
        // uses "@", user, backslash and computer.
        manager_.options[std::string("SpecifyJobOwnerName") + m.suffix] = "LoginName";
        manager_.options[std::string("JobOwnerName") + m.suffix] = "Ann Lee";
        EXPECT_EQ(Build<CPjlCommand_Accounting>(), Attr("JOAU", "@ann\\DESK7"));
        manager_.options[std::string("SpecifyJobOwnerName") + m.suffix] = "EnterName";
        EXPECT_EQ(Build<CPjlCommand_Accounting>(), Attr("JOAU", "@Ann Lee"));
    }
    // A mode that matches neither suffix still writes the line, with an empty value.
    manager_.options["AccountMode"] = "Other";
    EXPECT_EQ(Build<CPjlCommand_Accounting>(), Attr("JOAU", ""));
    // A released owner wins over everything.
    record_->SetString(kJiAccountJoau, "rel");
    record_->SetShort(kJiAccountReleaseFlags, 0x01);
    EXPECT_EQ(Build<CPjlCommand_Accounting>(), Attr("JOAU", "rel"));
}

TEST_F(AccountingTest, OwnerFromTheAccountRecord) {
    Rbq();
    // No flags: the login name.
    EXPECT_EQ(Build<CPjlCommand_Accounting>(), Attr("JOAU", "ann"));
    // With billing IDs selected the login name is no longer used and UnknownUser takes its place.
    // If the job's user name is already UnknownUser, the line is left out altogether.
    manager_.options["AccountIDSelection"] = "BillingID";
    EXPECT_EQ(Build<CPjlCommand_Accounting>(), Attr("JOAU", "UnknownUser"));
    record_->SetString(kJiUserName, "UnknownUser");
    EXPECT_EQ(Build<CPjlCommand_Accounting>(), "");
    manager_.options.erase("AccountIDSelection");

    Account(R::kOwnerEntered, {{R::kOwnerName, u"Ann Lee"}, {R::kPopupOwnerName, u"Popper"}});
    EXPECT_EQ(Build<CPjlCommand_Accounting>(), Attr("JOAU", "Ann Lee"));
    // The popup flag picks the popup name even though the main name is filled in too.
    Account(R::kPopupOn, {{R::kOwnerName, u"Ann Lee"}, {R::kPopupOwnerName, u"Popper"}});
    EXPECT_EQ(Build<CPjlCommand_Accounting>(), Attr("JOAU", "Popper"));
    // Over the limit, blank, or refused by the rules: UnknownUser.
    manager_.optionAttributes[{"PJLInfo", "JOAU", "*MaxLength:"}] = {"4"};
    EXPECT_EQ(Build<CPjlCommand_Accounting>(), Attr("JOAU", "UnknownUser"));
    manager_.optionAttributes[{"PJLInfo", "JOAU", "*MaxLength:"}] = {"32"};
    manager_.optionAttributes[{"PJLInfo", "JOAU", "*MinMaxSb:"}] = {"30,39"};
    EXPECT_EQ(Build<CPjlCommand_Accounting>(), Attr("JOAU", "UnknownUser"));
    // No "*MaxLength:" for the option: nothing.
    manager_.optionAttributes.erase({"PJLInfo", "JOAU", "*MaxLength:"});
    EXPECT_EQ(Build<CPjlCommand_Accounting>(), "");
}

TEST_F(AccountingTest, RecordSetsForIdsAndPasswords) {
    Rbq();
    manager_.globals["*CapSupport_RBQ_CHARGE:"] = "True";
    manager_.options["AccountIDSelection"] = "UseAll";
    // The record holds passwords already in protected form, as UTF-16, so the commands are
    // expected to pass them on unchanged. Main and popup passwords differ to show which set was
    // read.
    const std::u16string mainPw = qz::ToUtf16(EncodeProtectedValue("m"));
    const std::u16string popupPw = qz::ToUtf16(EncodeProtectedValue("p"));
    Account(R::kPopupOn, {{R::kAccountId, u"MAIN"},
                          {R::kOwnerPassword, mainPw},
                          {R::kBillingId, u"BMAIN"},
                          {R::kPopupAccountId, u"POP"},
                          {R::kPopupOwnerPassword, popupPw},
                          {R::kPopupBillingId, u"BPOP"},
                          {R::kPopupBillingPassword, popupPw}});
    EXPECT_EQ(Build<CPjlCommand_BillingId>(), Attr("DAID", "POP"));
    EXPECT_EQ(Build<CPjlCommand_JOAP>(), Attr("JOEP", qz::ToUtf8(popupPw)));
    EXPECT_EQ(Build<CPjlCommand_ACEP>(), Attr("ACID", "BPOP") + Attr("ACEP", qz::ToUtf8(popupPw)));

    // Selecting billing IDs alone empties the account ID and owner password, but their lines are
    // still written.
    manager_.options["AccountIDSelection"] = "BillingID";
    EXPECT_EQ(Build<CPjlCommand_BillingId>(), Attr("DAID", ""));
    EXPECT_EQ(Build<CPjlCommand_JOAP>(), Attr("JOEP", ""));

    // Main set: a billing ID without a password still gets its ACEP line.
    Account(0, {{R::kBillingId, u"BMAIN"}});
    EXPECT_EQ(Build<CPjlCommand_ACEP>(), Attr("ACID", "BMAIN") + Attr("ACEP", ""));
    // The reverse case: a password without a billing ID writes neither line.
    Account(0, {{R::kBillingPassword, mainPw}});
    EXPECT_EQ(Build<CPjlCommand_ACEP>(), "");
    // IsBillingIdSelected answers false for UseTool whatever AccountIDSelection says, so the
    // filled billing ID has no effect.
    manager_.options["AccountingSystem"] = "UseTool";
    Account(0, {{R::kBillingId, u"BMAIN"}});
    EXPECT_EQ(Build<CPjlCommand_ACEP>(), "");
    manager_.options["AccountingSystem"] = "UseDevice";
    // The accounting system is back to UseDevice, so the job type alone is what suppresses the
    // lines here.
    record_->SetString(kJiJobType, "Fax");
    EXPECT_EQ(Build<CPjlCommand_ACEP>(), "");
    record_->SetString(kJiJobType, "Form");
    EXPECT_EQ(Build<CPjlCommand_BillingId>(), "");
}

TEST_F(AccountingTest, OwnerPasswordFromTheSettingsIsProtected) {
    manager_.options["AccountMode"] = "Admin";
    EXPECT_EQ(Build<CPjlCommand_JOAP>(), "");
    manager_.options["JobOwnerNamePassword_Admin"] = "s3cret";
    const std::string out = Build<CPjlCommand_JOAP>();
    EXPECT_EQ(out, Attr("JOAP", EncodeProtectedValue("s3cret")));
    EXPECT_EQ(out.find("s3cret"), std::string::npos);
    // The capability changes the code from JOAP to JOEP; the value is in protected form either
    // way.
    manager_.globals["*CapSupport_ENCRIPTPIN:"] = "True";
    EXPECT_EQ(Build<CPjlCommand_JOAP>(), Attr("JOEP", EncodeProtectedValue("s3cret")));
    // The user's own password in the user's mode; none in another mode.
    manager_.options["AccountMode"] = "User";
    manager_.options["JobOwnerNamePassword_User"] = "mine";
    EXPECT_EQ(Build<CPjlCommand_JOAP>(), Attr("JOEP", EncodeProtectedValue("mine")));
    // The administrator's mode by the option's own name.
    manager_.options["AccountMode"] = "Administrator";
    EXPECT_EQ(Build<CPjlCommand_JOAP>(), Attr("JOEP", EncodeProtectedValue("s3cret")));
    manager_.options["AccountMode"] = "Other";
    // Set to show that the option name is not built from the mode's own text: an unknown mode
    // reads no password even if a matching option exists.
    manager_.options["JobOwnerNamePassword_Other"] = "x";
    EXPECT_EQ(Build<CPjlCommand_JOAP>(), "");
}

TEST_F(AccountingTest, JobTypeLines) {
    const std::string key = EncodeProtectedValue("1234");
    const struct {
        const char* type;
        const char* passcode;
        // Decides the HOLDTYPE of a secure job with a passcode: Brillen gives SECURE, another
        // family PRIVATE, and a null family, meaning the option is not set, leaves the line out.
        const char* family;
        bool encrypt;
        std::string expected;
    } cases[] = {
        {"NormalPrint", "1234", "Brillen", false, ""},
        {"Fax", "1234", "Brillen", false, ""},
        {"Form", "1234", "Brillen", false, ""},
        {"SecurePrint", "", "Brillen", false, "@PJL SET HOLD=STORE\n"},
        {"SecurePrint", "1234", "Brillen", false,
         "@PJL SET HOLD=STORE\n@PJL SET HOLDTYPE=SECURE\n@PJL SET HOLDKEY=\"" + key + "\"\n"},
        {"SecurePrint", "1234", "Other", true,
         "@PJL SET HOLD=STORE\n@PJL SET HOLDTYPE=PRIVATE\n@PJL SET HOLDENCRYPTKEY=\"" + key +
             "\"\n"},
        {"SecurePrint", "1234", nullptr, false,
         "@PJL SET HOLD=STORE\n@PJL SET HOLDKEY=\"" + key + "\"\n"},
        {"SamplePrint", "", "Other", false, "@PJL SET HOLD=PROOF\n"},
        {"PrivateMailBox", "1234", "Other", false,
         "@PJL SET HOLD=STORE\n@PJL SET HOLDTYPE=PRIVATE\n@PJL SET HOLDKEY=\"" + key + "\"\n"},
        {"PrivateMailBox", "", "Other", false, "@PJL SET HOLD=STORE\n@PJL SET HOLDTYPE=PRIVATE\n"},
        {"PublicMailBox", "1234", "Other", false,
         "@PJL SET HOLD=STORE\n@PJL SET HOLDTYPE=PUBLIC\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.type << " " << c.passcode);
        manager_.options.clear();
        if (c.family) manager_.options["pfsst_DevicePF"] = c.family;
        manager_.options["SecurePrintPasscode"] = c.passcode;
        manager_.globals.clear();
        if (c.encrypt) manager_.globals["*CapSupport_ENCRYPTPIN:"] = "True";
        // A new record for each case, so a passcode filled in for one case cannot show up in the
        // next.
        record_ = std::make_unique<CJobInfoRecord>(&manager_);
        record_->SetString(kJiJobType, c.type);
        // Skipped for an empty passcode, which leaves the new record without one.
        if (*c.passcode) record_->FillJobEntries(1);
        const std::string out = Build<CPjlCommand_JobType>();
        EXPECT_EQ(out, c.expected);
        if (*c.passcode) EXPECT_EQ(out.find("1234"), std::string::npos);
    }
    // The compact form: the passcode as that form carries it.
    manager_.options["SecurePrintPasscode"] = "1234";
    record_->SetString(kJiJobType, "SecurePrint");
    record_->FillJobEntries(1);
    EXPECT_EQ(Build<CPjlCommand_JobType>(1), "@ACPR=CONFIDENTIAL\n@ACPW=1234\n");
    record_->SetString(kJiJobType, "SamplePrint");
    EXPECT_EQ(Build<CPjlCommand_JobType>(1), "@ACPR=PROOF\n");
}

TEST_F(AccountingTest, SaveToMailbox) {
    record_->SetString(kJiJobType, "SaveToMailBox");
    manager_.options["MailboxNumber"] = "12";
    EXPECT_EQ(Build<CPjlCommand_JobType>(), "@PJL SET HOLD=BOXSTORE\n@PJL SET BOXNUMBER=12\n");
    // A password changes nothing until the encryption capability is on. Then the type and key
    // lines come between HOLD and BOXNUMBER.
    manager_.options["MailboxPassword"] = "pw";
    EXPECT_EQ(Build<CPjlCommand_JobType>(), "@PJL SET HOLD=BOXSTORE\n@PJL SET BOXNUMBER=12\n");
    manager_.globals["*CapSupport_ENCRYPTPIN:"] = "True";
    EXPECT_EQ(Build<CPjlCommand_JobType>(),
              "@PJL SET HOLD=BOXSTORE\n@PJL SET HOLDTYPE=PRIVATE\n@PJL SET BOXENCRYPTKEY=\"" +
                  EncodeProtectedValue("pw") + "\"\n@PJL SET BOXNUMBER=12\n");
}

// The cases cover a target later today, the same minute with seconds running (still today), one
// minute past (tomorrow), the turn of the year and 29 February of a leap year.
TEST_F(AccountingTest, DelayedPrintIsTodayOrTomorrow) {
    const struct {
        SYSTEMTIME now;
        int hour, minute;
        const char* expected;
    } cases[] = {
        {{2026, 12, 1, 14, 10, 30, 0, 0}, 18, 0, "2026:12:14:18:00"},
        {{2026, 12, 1, 14, 18, 0, 59, 0}, 18, 0, "2026:12:14:18:00"},
        {{2026, 12, 1, 14, 18, 1, 0, 0}, 18, 0, "2026:12:15:18:00"},
        {{2026, 12, 4, 31, 23, 59, 0, 0}, 0, 5, "2027:01:01:00:05"},
        {{2024, 2, 3, 28, 9, 0, 0, 0}, 8, 30, "2024:02:29:08:30"},
    };
    for (const auto& c : cases) {
        SYSTEMTIME when{};
        // The minute comes before the hour in this call, the opposite of the order in the table.
        ASSERT_TRUE(CPjlCommand::GetDelayedPrintTime(c.now, c.minute, c.hour, when));
        char text[32];
        std::snprintf(text, sizeof text, "%4d:%02d:%02d:%02d:%02d", when.wYear, when.wMonth,
                      when.wDay, when.wHour, when.wMinute);
        EXPECT_STREQ(text, c.expected);
        EXPECT_EQ(when.wSecond, 0);
    }
    SYSTEMTIME when{};
    EXPECT_FALSE(CPjlCommand::GetDelayedPrintTime(cases[0].now, 60, 1, when));
    EXPECT_FALSE(CPjlCommand::GetDelayedPrintTime(cases[0].now, 0, 24, when));

    // Through the command, on the machine's local clock (UTC+1).
    setClock({2026, 12, 1, 14, 16, 45, 0, 0}, 60);  // 17:45 local
    record_->SetString(kJiJobType, "DelayedPrint");
    EXPECT_EQ(Build<CPjlCommand_JobType>(), "");  // no time set
    // The option packs the hour in the high byte and the minute in the low byte: 17:30 is 17 * 256
    // + 30 = 4382. At 17:45 local that has passed, so the job moves to the 15th, while 17:45
    // itself stays on the 14th.
    manager_.options["DelayedPrintTime"] = std::to_string((17 << 8) | 30);
    EXPECT_EQ(Build<CPjlCommand_JobType>(), Attr("PRTM", "2026:12:15:17:30"));
    manager_.options["DelayedPrintTime"] = std::to_string((17 << 8) | 45);
    EXPECT_EQ(Build<CPjlCommand_JobType>(), Attr("PRTM", "2026:12:14:17:45"));
}

}  // namespace
