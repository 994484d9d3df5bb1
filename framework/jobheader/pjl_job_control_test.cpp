/*
 * Pins the exact text that the job-framing and job-identifying commands yield. Apart from the
 * direct check of the extra-line filter, the tests build a command against a fake settings manager
 * and a job record and compare the whole returned string, so line ends and omissions count as much
 * as values. An empty expectation means that the command writes nothing in that state. Tests
 * change the shared manager and record step by step, so an expectation depends on the assignments
 * above it, and moving lines within a test changes what is checked.
 */
#include "framework/jobheader/pjl_job_control.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>

#include "framework/jobheader/job_info_record.h"
#include "framework/model/testing/fake_device_model_mgr.h"
#include "testing/machine_fixture.h"

namespace {

using namespace Qzpf;

// Google Test creates a new fixture object for each test: settings carry over between the steps of
// one test, but not from one test to the next.
class JobControlTest : public qztest::MachineTest {
  protected:
    // A new Command is made on every call, so only manager_ and record_ carry state from one
    // expectation to the next. The defaults are dialect 3 and PCL XL, whose lines end in a bare
    // LF; the PostScript expectations end in CR LF.
    template <typename Command>
    std::string Build(int dialect = 3, int kind = kPdlPclXl) {
        Command command(&manager_, &record_);
        std::string out;
        return command.BuildForPdl(out, dialect, kind);
    }
    // The job type goes into the record, not into the manager's options; the commands under test
    // are expected to react to the record's entry.
    void JobType(const char* type) { record_.SetString(kJiJobType, type); }
    qztest::FakeDeviceModelMgr manager_;
    CJobInfoRecord record_;
};

// Dialect 0 has no exit sequence at all, yet its end of job is still a bare line end. Dialect 1
// uses its own short "@EOJO" form.
TEST_F(JobControlTest, FrameLines) {
    EXPECT_EQ(Build<CPjlCommand_UEL>(3, kPdlPostScript), "\x1B%-12345X");
    EXPECT_EQ(Build<CPjlCommand_UEL>(0), "");
    EXPECT_EQ(Build<CPjlCommand_EOJ>(1), "@EOJO\n");
    EXPECT_EQ(Build<CPjlCommand_EOJ>(3, kPdlPostScript), "@PJL EOJ\r\n");
    EXPECT_EQ(Build<CPjlCommand_EOJ>(0), "\n");

    // Kind 0 is the one row whose lines end in CR LF. Kind 7 has no language name, and the command
    // is expected to fall back to an empty line instead of naming a wrong language.
    const struct {
        int kind;
        const char* d1;
        const char* d3;
    } languages[] = {{0, "@PL>PostScript\r\n", "@PJL ENTER LANGUAGE=POSTSCRIPT\r\n"},
                     {1, "@PL>PCLXL\n", "@PJL ENTER LANGUAGE=PCLXL\n"},
                     {2, "@PL>ZLT\n", "@PJL ENTER LANGUAGE=ZLT\n"},
                     {3, "@PL>RXPL\n", "@PJL ENTER LANGUAGE=RXPL\n"},
                     {7, "\n", "\n"}};
    for (const auto& l : languages) {
        EXPECT_EQ(Build<CPjlCommand_EnterLanguage>(1, l.kind), l.d1);
        EXPECT_EQ(Build<CPjlCommand_EnterLanguage>(3, l.kind), l.d3);
    }
}

// A fax job changes the mode in dialect 3 only: with the same record, dialects 1 and 2 still say
// PRINTER.
TEST_F(JobControlTest, JobModeByJobTypeAndFamily) {
    EXPECT_EQ(Build<CPjlCommand_JobMode>(3, kPdlPostScript), "@PJL JOB MODE=PRINTER\r\n");
    JobType("Fax");
    EXPECT_EQ(Build<CPjlCommand_JobMode>(), "@PJL JOB MODE=DIRECTFAX\n");
    EXPECT_EQ(Build<CPjlCommand_JobMode>(2), "@PJL SET JOBMODE=PRINTER\n");
    EXPECT_EQ(Build<CPjlCommand_JobMode>(1), "@JOMO=PRINTER\n");
    // The job type is still Fax here. This family drops the line for PostScript but keeps it for
    // PCL XL, so the page language matters as well as the family.
    manager_.options["pfsst_DevicePF"] = "Brillen";
    EXPECT_EQ(Build<CPjlCommand_JobMode>(3, kPdlPostScript), "");
    EXPECT_EQ(Build<CPjlCommand_JobMode>(3, kPdlPclXl), "@PJL JOB MODE=DIRECTFAX\n");
}

// Two sources compete: the monitor's ID in the record and the "JobID" option. The monitor's ID
// wins only while the device reports support and the monitor setting is "On"; in the first check
// it is already stored but ignored, because neither holds yet.
TEST_F(JobControlTest, ClientIdFromTheMonitorOrTheJobId) {
    record_.SetString(kJiMonitorClientId, "DOK-1");
    manager_.options["JobID"] = "J42";
    EXPECT_EQ(Build<CPjlCommand_JobClientId>(), "@PJL SET JOBATTR=\"@JCID=J42\"\n");
    manager_.globals["*CapSupport_DOKVIS:"] = "True";
    manager_.options["UseDocumentMonitor"] = "On";
    EXPECT_EQ(Build<CPjlCommand_JobClientId>(), "@PJL SET JOBATTR=\"@JCID=DOK-1\"\n");
    // Dialect 2 carries the same ID in a JOBINFO line, without quotes or the "@JCID" name.
    EXPECT_EQ(Build<CPjlCommand_JobClientId>(2), "@PJL JOBINFO JOBCLIENTID=DOK-1\n");
    manager_.options["UseDocumentMonitor"] = "Off";
    EXPECT_EQ(Build<CPjlCommand_JobClientId>(), "@PJL SET JOBATTR=\"@JCID=J42\"\n");
    // An empty ID drops the line instead of sending an empty attribute.
    manager_.options["JobID"] = "";
    EXPECT_EQ(Build<CPjlCommand_JobClientId>(), "");
}

TEST_F(JobControlTest, BannerSheetByJobType) {
    manager_.options["BannerSheet"] = "StartPage";
    EXPECT_EQ(Build<CPjlCommand_BannerSheet>(), "");  // not supported
    // Support is read from a global attribute, whose key includes the star and the colon. The
    // check above shows that the option alone is not enough.
    manager_.globals["*CapSupport_BANNERPRINT:"] = "True";
    // The job type is weighed before the banner choice. SecurePrint with "StartPage" and
    // PublicMailBox with "Printer" both give OFF although a banner is asked for, while Form and
    // Fax leave the line out. For NormalPrint, "None" is an explicit OFF, but the unknown "Other"
    // gives no line.
    const struct {
        const char* type;
        const char* banner;
        const char* expected;
    } cases[] = {
        {"SamplePrint", "StartPage", "@PJL SET JOBATTR=\"@BANR=START\"\n"},
        {"NormalPrint", "Printer", "@PJL SET JOBATTR=\"@BANR=DEVICE\"\n"},
        {"NormalPrint", "None", "@PJL SET JOBATTR=\"@BANR=OFF\"\n"},
        {"NormalPrint", "Other", ""},
        {"SecurePrint", "StartPage", "@PJL SET JOBATTR=\"@BANR=OFF\"\n"},
        {"PublicMailBox", "Printer", "@PJL SET JOBATTR=\"@BANR=OFF\"\n"},
        {"Form", "StartPage", ""},
        {"Fax", "StartPage", ""},
    };
    for (const auto& c : cases) {
        // The trace names only the job type. NormalPrint occurs three times, so the expected
        // string tells those rows apart in a failure.
        SCOPED_TRACE(c.type);
        JobType(c.type);
        manager_.options["BannerSheet"] = c.banner;
        EXPECT_EQ(Build<CPjlCommand_BannerSheet>(), c.expected);
    }
}

TEST_F(JobControlTest, TabMarginShift) {
    EXPECT_EQ(Build<CPjlCommand_TabMarginShift>(), "");
    manager_.options["TabMarginShift"] = "NoShift";
    EXPECT_EQ(Build<CPjlCommand_TabMarginShift>(), "@PJL SET JOBATTR=\"@TABS=OFF\"\n");
    // "Shift" alone is not enough: the distance comes from a second option, and no line is written
    // until that option exists.
    manager_.options["TabMarginShift"] = "Shift";
    EXPECT_EQ(Build<CPjlCommand_TabMarginShift>(), "");
    // The leading digits are the distance, so "12mm" gives 12. "mm12" starts with no digit and
    // gives 0, and the line is still written.
    manager_.options["TabMarginShiftValue"] = "12mm";
    EXPECT_EQ(Build<CPjlCommand_TabMarginShift>(), "@PJL SET JOBATTR=\"@TABS=12\"\n");
    manager_.options["TabMarginShiftValue"] = "mm12";
    EXPECT_EQ(Build<CPjlCommand_TabMarginShift>(), "@PJL SET JOBATTR=\"@TABS=0\"\n");
    // A form job drops the line even though shift and value are both still set.
    JobType("Form");
    EXPECT_EQ(Build<CPjlCommand_TabMarginShift>(), "");
}

TEST_F(JobControlTest, FaxSettingsAndExtraLines) {
    // Every fax setting is given at once so that the order of the lines is checked too.
    // "Superfine600dpi" feeds two lines, the resolution and "@FARE". The double quotes in the
    // sender name must come out as single ones, because the attribute is itself enclosed in double
    // quotes.
    manager_.options = {{"FaxResolution", "Superfine600dpi"},
                        {"FaxPrintReport", "OnError"},
                        {"FaxSendMarker", "Off"},
                        {"pfsst_DevicePF", "Brillen"},
                        {"FaxCoverPage", "Attach"},
                        {"Sender", "EnterSenderName"},
                        {"SenderName", "Ann \"the boss\""}};
    // Five pieces, two of which survive. The fax number passes; "@PJL EOJ" and the text without
    // "@PJL" are left out. The fourth loses just its escape character, so "%-12345X" stays as
    // plain text. The last has no line feed and is dropped.
    record_.SetString(kJiExtraJobControl,
                      "@PJL SET FAXNUMBER=\"0301234\"\n@PJL EOJ\nnot pjl\n"
                      "@PJL SET X=1\x1B%-12345X\n@PJL COMMENT tail without LF");
    EXPECT_EQ(Build<CPjlCommand_Fax>(), "");  // not a fax job
    JobType("Fax");
    // The extra lines come after the attributes made from settings, and they take the job's CR LF
    // although the record separates them by LF.
    EXPECT_EQ(Build<CPjlCommand_Fax>(3, kPdlPostScript),
              "@PJL SET RESOLUTION=600\r\n"
              "@PJL SET JOBATTR=\"@FARE=ULTRAFINE\"\r\n"
              "@PJL SET JOBATTR=\"@TRRE=ONERROR\"\r\n"
              "@PJL SET JOBATTR=\"@TXHE=OFF\"\r\n"
              "@PJL SET JOBATTR=\"@FCSS=ON\"\r\n"
              "@PJL SET JOBATTR=\"@FCSH=DRIVER\"\r\n"
              "@PJL SET JOBATTR=\"@FCHN=Ann 'the boss'\"\r\n"
              "@PJL SET FAXNUMBER=\"0301234\"\r\n"
              "@PJL SET X=1%-12345X\r\n");

    // No cover page: no sender attributes; another family: neither.
    manager_.options["FaxCoverPage"] = "None";
    // The extra lines are cleared so that the next expectations hold nothing but lines made from
    // settings.
    record_.SetString(kJiExtraJobControl, "");
    EXPECT_EQ(Build<CPjlCommand_Fax>(),
              "@PJL SET RESOLUTION=600\n@PJL SET JOBATTR=\"@FARE=ULTRAFINE\"\n"
              "@PJL SET JOBATTR=\"@TRRE=ONERROR\"\n@PJL SET JOBATTR=\"@TXHE=OFF\"\n"
              "@PJL SET JOBATTR=\"@FCSS=OFF\"\n");
    // Two changes at once: the other family removes the "@FCSS" line, and the unknown resolution
    // removes both lines that depend on it. Report and marker remain.
    manager_.options["pfsst_DevicePF"] = "Other";
    manager_.options["FaxResolution"] = "Unknown";
    EXPECT_EQ(Build<CPjlCommand_Fax>(),
              "@PJL SET JOBATTR=\"@TRRE=ONERROR\"\n@PJL SET JOBATTR=\"@TXHE=OFF\"\n");
}

TEST_F(JobControlTest, ExtraLinesStayLinesOfTheJob) {
    // In the second row the CR counts as a control character and is removed, so the terminator is
    // not doubled. In the fourth the escape character goes, and what is left starts with "%" and
    // is no PJL command. In the last row "EOJ" is kept, because it is a value and not the command
    // word after "@PJL".
    const struct {
        const char* entry;
        const char* expected;
    } cases[] = {
        {"@PJL SET A=1\n@PJL SET B=2", "@PJL SET A=1\r\n"},
        {"@PJL SET A=1\r\n", "@PJL SET A=1\r\n"},
        {"@PJL JOB NAME=\"x\"\n@PJL ENTER LANGUAGE=PCL\n@pjl eoj\n", ""},
        {"\x1B%-12345X@PJL SET A=1\n", ""},
        {"", ""},
        {"\n\n", ""},
        // The frame commands in any case and after any spaces and tabs.
        {"@PJL  EOJ\n@PJL\tENTER LANGUAGE=PCL\n@pjl \t Job NAME=x\n@PJLEOJ\n", ""},
        {"@PJL\tSET A=1\n@PJL SET JOBNAME=EOJ\n", "@PJL SET A=1\r\n@PJL SET JOBNAME=EOJ\r\n"},
    };
    for (const auto& c : cases) EXPECT_EQ(ExtraJobControlLines(c.entry, "\r\n"), c.expected);
}

// A blank name and an empty one differ: two spaces give "UnknownUser", while an empty string gives
// no line until the account entries supply a name.
TEST_F(JobControlTest, UserNameAndUserId) {
    record_.SetString(kJiUserName, "ann");
    EXPECT_EQ(Build<CPjlCommand_UserName>(), "@PJL SET JOBATTR=\"@LUNA=ann\"\n");
    record_.SetString(kJiUserName, "  ");
    EXPECT_EQ(Build<CPjlCommand_UserName>(), "@PJL SET JOBATTR=\"@LUNA=UnknownUser\"\n");
    record_.SetString(kJiUserName, "");
    EXPECT_EQ(Build<CPjlCommand_UserName>(), "");
    record_.SetString(kJiAccountLuna, "Released");
    record_.SetShort(kJiAccountReleaseFlags, 0x20);
    EXPECT_EQ(Build<CPjlCommand_UserName>(), "@PJL SET JOBATTR=\"@LUNA=Released\"\n");
    JobType("Form");
    EXPECT_EQ(Build<CPjlCommand_UserName>(), "");

    // The job type is still Form here, so the stored ID is not written. SecurePrint writes it and
    // DelayedPrint does not.
    record_.SetString(kJiSecureUserId, "0815");
    EXPECT_EQ(Build<CPjlCommand_UserId>(), "");
    JobType("SecurePrint");
    EXPECT_EQ(Build<CPjlCommand_UserId>(), "@PJL SET USERNAME=\"0815\"\n");
    EXPECT_EQ(Build<CPjlCommand_UserId>(1), "@ACID=0815\n");
    JobType("DelayedPrint");
    EXPECT_EQ(Build<CPjlCommand_UserId>(), "");
}

// "DESKTOP-1" has 9 characters. With a limit of 8 it is replaced as a whole, not cut, and the
// replacement of 11 characters is not held to that limit; with 15 the name passes. Without a limit
// there is no line at all.
TEST_F(JobControlTest, HostNameWithinItsLimitAndRules) {
    record_.SetString(kJiHostName, "DESKTOP-1");
    EXPECT_EQ(Build<CPjlCommand_CNAM>(), "");  // no "*MaxLength:"
    manager_.optionAttributes[{"PJLInfo", "CNAM", "*MaxLength:"}] = {"8"};
    EXPECT_EQ(Build<CPjlCommand_CNAM>(), "@PJL SET JOBATTR=\"@CNAM=UnknownHost\"\n");
    manager_.optionAttributes[{"PJLInfo", "CNAM", "*MaxLength:"}] = {"15"};
    EXPECT_EQ(Build<CPjlCommand_CNAM>(), "@PJL SET JOBATTR=\"@CNAM=DESKTOP-1\"\n");
    // The length still fits, so this refusal comes from the character rule alone.
    manager_.optionAttributes[{"PJLInfo", "CNAM", "*MinMaxSb:"}] = {"41,5A"};
    EXPECT_EQ(Build<CPjlCommand_CNAM>(), "@PJL SET JOBATTR=\"@CNAM=UnknownHost\"\n");
    // An empty host name gives the placeholder, unlike an empty user name, which gives no line.
    record_.SetString(kJiHostName, "");
    EXPECT_EQ(Build<CPjlCommand_CNAM>(), "@PJL SET JOBATTR=\"@CNAM=UnknownHost\"\n");
}

TEST_F(JobControlTest, PagesPerSheet) {
    record_.SetShort(kJiNupCount, 4);
    EXPECT_EQ(Build<CPjlCommand_Poster>(3, kPdlPostScript), "@PJL SET JOBATTR=\"@NLPP=N4\"\r\n");
    // Assigning the map replaces all options. The record still says 4 pages per sheet, but a
    // poster layout takes its number from the mode: "2x2" gives P4. An unknown mode such as "5x5"
    // writes nothing and does not fall back to N4.
    manager_.options = {{"PageLayout", "Poster"}, {"PosterMode", "2x2"}};
    EXPECT_EQ(Build<CPjlCommand_Poster>(), "@PJL SET JOBATTR=\"@NLPP=P4\"\n");
    manager_.options["PosterMode"] = "5x5";
    EXPECT_EQ(Build<CPjlCommand_Poster>(), "");
    manager_.options = {{"PageLayout", "Booklet"}};
    record_.SetShort(kJiNupCount, 2);
    EXPECT_EQ(Build<CPjlCommand_Poster>(), "@PJL SET JOBATTR=\"@NLPP=N2\"\n");
    // Counts of 1 and 0 both mean one page per sheet and are written without the "N". The loop
    // leaves the count at 0.
    for (WORD n : {1, 0}) {
        record_.SetShort(kJiNupCount, n);
        EXPECT_EQ(Build<CPjlCommand_Poster>(), "@PJL SET JOBATTR=\"@NLPP=1\"\n");
    }
    // The count is still 0 and the layout still "Booklet", yet this family expects N2: here the
    // booklet layout decides and not the count.
    manager_.options["pfsst_DevicePF"] = "Brillen";
    EXPECT_EQ(Build<CPjlCommand_Poster>(), "@PJL SET JOBATTR=\"@NLPP=N2\"\n");
}

// The mail notice needs an address, and dialect 2 has no line for it even then.
TEST_F(JobControlTest, MailNoticeAndHostAddress) {
    EXPECT_EQ(Build<CPjlCommand_JCRQ>(), "");
    record_.SetString(kJiMailAddress, "ann@example.com");
    EXPECT_EQ(Build<CPjlCommand_JCRQ>(1), "@JCRQ=ann@example.com\n");
    EXPECT_EQ(Build<CPjlCommand_JCRQ>(2), "");
    EXPECT_EQ(Build<CPjlCommand_JobAttrText>(), "");
    // The record holds the complete "name=value" text; the command only wraps it in the attribute
    // line.
    record_.SetString(kJiHostAddressString, "@HOST=192.0.2.7");
    EXPECT_EQ(Build<CPjlCommand_JobAttrText>(), "@PJL SET JOBATTR=\"@HOST=192.0.2.7\"\n");
}

}  // namespace
