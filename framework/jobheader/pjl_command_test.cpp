/*
 * Checks the base command's line writers, guard, encoding choice, settings queries and text limits
 * by running small lambdas inside a real command. A test stages options, globals and record values
 * in the fixture, then Run builds a fresh command over them and returns its whole output, which is
 * compared byte for byte, terminators included. Queries that write nothing are called on a command
 * directly. Staged values persist until the end of a test, so the order of steps within one
 * matters.
 */
#include "framework/jobheader/pjl_command.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "framework/jobheader/check_string_code.h"
#include "framework/jobheader/job_info_record.h"
#include "framework/model/testing/fake_device_model_mgr.h"
#include "testing/machine_fixture.h"

namespace {

using Qzpf::CPjlCommand;

// A command whose lines the test chooses.
class ScriptedCommand : public CPjlCommand {
  public:
    using CPjlCommand::CPjlCommand;
    // Receives the command as a const reference, so a test body can use just the public const
    // writers and queries. With no body set, the command writes nothing.
    std::function<void(const CPjlCommand&, std::string&)> body;
    void AppendTo(std::string& out) override {
        if (body) body(*this, out);
    }
};

class PjlCommandTest : public qztest::MachineTest {
  protected:
    // Builds one command and returns what it wrote. The string starts as "stale" so that a build
    // which added to old contents instead of replacing them would fail each comparison. The
    // reference that BuildForPdl returns is copied into the result before the local string goes
    // away.
    std::string Run(int dialect, int kind,
                    std::function<void(const CPjlCommand&, std::string&)> body) {
        ScriptedCommand command(&manager_, &record_);
        command.body = std::move(body);
        std::string out = "stale";
        return command.BuildForPdl(out, dialect, kind);
    }
    // Both values are needed: the capability alone leaves the output in ANSI, as
    // Utf8OnlyForTheFamiliesThatReadIt shows. The globals key carries a leading asterisk and a
    // trailing colon around the plain capability name.
    void EnableUtf8() {
        manager_.globals["*CapSupport_UTF8:"] = "True";
        manager_.options["pfsst_DevicePF"] = "Brillen";
    }
    qztest::FakeDeviceModelMgr manager_;
    Qzpf::CJobInfoRecord record_;
};

// Dialect 0 writes nothing, 1 writes bare attributes without set lines, 2 writes set lines without
// attributes, and 3 writes both, with attributes wrapped in JOBATTR. PDL kind 0 ends lines with CR
// LF, kinds 1 and 2 with LF alone.
TEST_F(PjlCommandTest, LinesByDialectAndTerminatorByPdlKind) {
    struct Case {
        int dialect;
        int kind;
        const char* expected;
    };
    // The two empty values differ on purpose: an attribute with a code and no value still gives
    // "@JOAU=", while an empty attribute text gives no line.
    auto lines = [](const CPjlCommand& c, std::string& out) {
        c.AppendSetLine(out, "RESOLUTION", "600", false);
        c.AppendSetLine(out, "JOBNAME", "Report", true);
        c.AppendJobAttr(out, "JCRQ", "ann@example.com");
        c.AppendJobAttr(out, "JOAU", "");
        c.AppendJobAttrText(out, "@CNAM=DESK7");
        c.AppendJobAttrText(out, "");
    };
    const Case cases[] = {
        {0, 0, ""},
        {1, 0, "@JCRQ=ann@example.com\r\n@JOAU=\r\n@CNAM=DESK7\r\n"},
        {2, 1, "@PJL SET RESOLUTION=600\n@PJL SET JOBNAME=\"Report\"\n"},
        {3, 0,
         "@PJL SET RESOLUTION=600\r\n@PJL SET JOBNAME=\"Report\"\r\n"
         "@PJL SET JOBATTR=\"@JCRQ=ann@example.com\"\r\n@PJL SET JOBATTR=\"@JOAU=\"\r\n"
         "@PJL SET JOBATTR=\"@CNAM=DESK7\"\r\n"},
        {3, 2,
         "@PJL SET RESOLUTION=600\n@PJL SET JOBNAME=\"Report\"\n"
         "@PJL SET JOBATTR=\"@JCRQ=ann@example.com\"\n@PJL SET JOBATTR=\"@JOAU=\"\n"
         "@PJL SET JOBATTR=\"@CNAM=DESK7\"\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.dialect << "/" << c.kind);
        EXPECT_EQ(Run(c.dialect, c.kind, lines), c.expected);
    }
}

TEST_F(PjlCommandTest, NoValueCanEndALineCloseItsQuotesOrAddACommand) {
    const std::string evil =
        "x\"\r\n@PJL SET HOLD=OFF\n\x01\x1b%-12345X\x7f"
        "y";
    const std::u16string evilW =
        u"x\"\r\n@PJL SET HOLD=OFF\n\u0001\u001b%-12345X\u007f"
        u"y";
    // The quote becomes a single quote; CR, LF, 0x01, ESC and DEL disappear. The printable remains
    // of the embedded commands stay, as harmless text inside the one value.
    const std::string clean = "x'@PJL SET HOLD=OFF%-12345Xy";
    const struct {
        const char* name;
        std::function<void(const CPjlCommand&, std::string&)> body;
        std::string expected;
    } cases[] = {
        {"set line", [&](auto& c, auto& out) { c.AppendSetLine(out, "JOBNAME", evil, true); },
         "@PJL SET JOBNAME=\"" + clean + "\"\n"},
        {"unquoted", [&](auto& c, auto& out) { c.AppendSetLine(out, "JOBNAME", evil, false); },
         "@PJL SET JOBNAME=" + clean + "\n"},
        {"wide set line",
         [&](auto& c, auto& out) { c.AppendSetLineW(out, "JOBNAME", evilW, true); },
         "@PJL SET JOBNAME=\"" + clean + "\"\n"},
        {"attribute", [&](auto& c, auto& out) { c.AppendJobAttr(out, "JCRQ", evil); },
         "@PJL SET JOBATTR=\"@JCRQ=" + clean + "\"\n"},
        {"wide attribute", [&](auto& c, auto& out) { c.AppendJobAttrW(out, "LUNA", evilW); },
         "@PJL SET JOBATTR=\"@LUNA=" + clean + "\"\n"},
        {"attribute text", [&](auto& c, auto& out) { c.AppendJobAttrText(out, evil); },
         "@PJL SET JOBATTR=\"" + clean + "\"\n"},
        {"name", [&](auto& c, auto& out) { c.AppendSetLine(out, "A\nB", "1", false); },
         "@PJL SET AB=1\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // PDL kind 1 ends a line with a single LF, so counting exactly one LF below proves that
        // the value started no second line.
        const std::string out = Run(3, 1, c.body);
        EXPECT_EQ(out, c.expected);
        EXPECT_EQ(std::count(out.begin(), out.end(), '\n'), 1);
    }
    // The wide value takes another conversion path once UTF-8 is on, and must come out the same
    // because what survives the guard is plain ASCII.
    EnableUtf8();
    EXPECT_EQ(Run(3, 1, cases[2].body), cases[2].expected);
}

// The guard looks at the bytes that leave, after the conversion: its best fit
// turns U+FF02 and U+2033 into a quote there, U+FF20 into an at-sign and
// U+FF05 into a percent sign, and they are then what typed text would be.
// Line and paragraph separators and C1 controls are dropped before it.
TEST_F(PjlCommandTest, LookAlikeCharactersAreGuardedAsTheyGoOut) {
    const struct {
        std::u16string value;
        // The curly quotes have codes of their own in this code page, 0x93 and 0x94, so they are
        // not turned into the ASCII quote and pass unchanged.
        std::string ansi;  // code page 1252
        // In UTF-8 the look-alikes stay three-byte characters and no ASCII quote arises, so
        // nothing is replaced. The literals are split before "b" because b is a hex digit and
        // would otherwise be read as part of the escape.
        std::string utf8;
    } cases[] = {
        {u"a\uFF02b", "a'b",
         "a\xEF\xBC\x82"
         "b"},
        {u"a\u2033b", "a'b",
         "a\xE2\x80\xB3"
         "b"},
        {u"\uFF20x\uFF05s%n", "@x%s%n", "\xEF\xBC\xA0x\xEF\xBC\x85s%n"},
        {u"a\u2028b\u2029c\u0085d", "abcd", "abcd"},
        {u"\u201Cq\u201D", "\x93q\x94", "\xE2\x80\x9Cq\xE2\x80\x9D"},
    };
    auto lines = [](const std::string& value) {
        return "@PJL SET JOBATTR=\"@SSNA=" + value + "\"\n@PJL SET JOBNAME=\"" + value + "\"\n";
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.ansi);
        // Each value goes through both encodings. The capability is written anew on each pass,
        // since the map keeps the value of the pass before.
        for (const bool utf8 : {false, true}) {
            manager_.globals["*CapSupport_UTF8:"] = utf8 ? "True" : "False";
            manager_.options["pfsst_DevicePF"] = "Brillen";
            EXPECT_EQ(Run(3, 1,
                          [&](const CPjlCommand& command, std::string& out) {
                              command.AppendJobAttrW(out, "SSNA", c.value);
                              command.AppendSetLineW(out, "JOBNAME", c.value, true);
                          }),
                      lines(utf8 ? c.utf8 : c.ansi))
                << utf8;
        }
    }
}

// Output stays in ANSI without the capability, and also with it when neither the family nor the
// OEM setting names a known reader. The narrow attribute value is ANSI on input, so under UTF-8
// its single byte 0xE9 must become 0xC3 0xA9.
TEST_F(PjlCommandTest, Utf8OnlyForTheFamiliesThatReadIt) {
    auto body = [](const CPjlCommand& c, std::string& out) {
        c.AppendSetLineW(out, "JOBNAME", u"\u65E5\u00E9", true);
        c.AppendJobAttr(out, "CNAM", "caf\xE9");
    };
    // ANSI (1252): the Japanese characters do not exist there.
    EXPECT_EQ(Run(3, 1, body), "@PJL SET JOBNAME=\"?\xE9\"\n@PJL SET JOBATTR=\"@CNAM=caf\xE9\"\n");
    manager_.globals["*CapSupport_UTF8:"] = "True";
    manager_.options["pfsst_DevicePF"] = "Other";
    manager_.options["pfsst_OEM"] = "Other";
    EXPECT_EQ(Run(3, 1, body), "@PJL SET JOBNAME=\"?\xE9\"\n@PJL SET JOBATTR=\"@CNAM=caf\xE9\"\n");
    // The family is still "Other" here, so the OEM setting is enough by itself.
    manager_.options["pfsst_OEM"] = "Pellor";
    EXPECT_EQ(Run(3, 1, body),
              "@PJL SET JOBNAME=\"\xE6\x97\xA5\xC3\xA9\"\n"
              "@PJL SET JOBATTR=\"@CNAM=caf\xC3\xA9\"\n");
}

TEST_F(PjlCommandTest, CapabilitiesAndSettings) {
    ScriptedCommand command(&manager_, &record_);
    // The comparison is exact: another case or a trailing blank counts as unsupported, and so does
    // a capability with no entry, checked after the loop.
    for (const char* value : {"true", "TRUE", "True "}) {
        manager_.globals["*CapSupport_RBQ:"] = value;
        EXPECT_FALSE(command.IsCapabilitySupported("CapSupport_RBQ")) << value;
    }
    EXPECT_FALSE(command.IsCapabilitySupported("CapSupport_DOKVIS"));
    manager_.globals["*CapSupport_RBQ:"] = "True";
    EXPECT_TRUE(command.IsCapabilitySupported("CapSupport_RBQ"));

    manager_.options["Staple"] = "TopLeft";
    EXPECT_TRUE(command.IsSettingEqual("Staple", "TopLeft"));
    EXPECT_FALSE(command.IsSettingEqual("Staple", "topleft"));
    // A setting that cannot be read is not equal to the empty text, so a missing feature never
    // matches.
    EXPECT_FALSE(command.IsSettingEqual("Punch", ""));
    std::string value;
    EXPECT_TRUE(command.GetOptionOrDefault("Staple", value));
    EXPECT_EQ(value, "TopLeft");
    // Without a current option the first entry of the DefaultOption attribute is taken, here
    // "Off". An empty list, as for "Fold" below, makes the call fail.
    manager_.featureAttributes[{"Punch", "DefaultOption"}] = {"Off", "On"};
    EXPECT_TRUE(command.GetOptionOrDefault("Punch", value));
    EXPECT_EQ(value, "Off");
    manager_.featureAttributes[{"Fold", "DefaultOption"}] = {};
    EXPECT_FALSE(command.GetOptionOrDefault("Fold", value));
}

TEST_F(PjlCommandTest, JobTypeCodes) {
    ScriptedCommand command(&manager_, &record_);
    EXPECT_EQ(command.GetJobTypeCode(), 0);
    // The position in this array is the expected code. Other commands compare against these
    // numbers, such as 4 for Fax and 6 for Form, so the order must hold.
    const char* types[] = {"NormalPrint",   "SecurePrint", "SamplePrint",    "DelayedPrint", "Fax",
                           "SaveToMailBox", "Form",        "PrivateMailBox", "PublicMailBox"};
    for (int i = 0; i < 9; ++i) {
        record_.SetString(Qzpf::kJiJobType, types[i]);
        EXPECT_EQ(command.GetJobTypeCode(), i) << types[i];
    }
    // Matching is case-sensitive, and a text that is not known gives 0, the same as an unset type
    // or NormalPrint.
    record_.SetString(Qzpf::kJiJobType, "securePrint");
    EXPECT_EQ(command.GetJobTypeCode(), 0);
}

TEST_F(PjlCommandTest, EachCommandKeepsItsOwnLimits) {
    ScriptedCommand a(&manager_, &record_);
    ScriptedCommand b(&manager_, &record_);
    // No row has key 3. Setting a limit changes an existing row and does not add one.
    EXPECT_FALSE(a.SetCheckLimit(3, 10));
    EXPECT_TRUE(a.SetCheckLimit(Qzpf::kLimitHostName, 20));
    Qzpf::PjlLimitRow row{};
    ASSERT_TRUE(a.FindCheckEntry(Qzpf::kLimitHostName, row));
    EXPECT_EQ(row.maximum, 20);
    ASSERT_TRUE(b.FindCheckEntry(Qzpf::kLimitHostName, row));
    EXPECT_EQ(row.maximum, 32);

    // The name is 25 bytes long: over the 20 set for one command, within the 32 that the other
    // still has.
    char host[] = "a-host-name-over-20-bytes";
    WORD code = 0;
    EXPECT_FALSE(a.CheckNarrowValue(Qzpf::kLimitHostName, host, &code));
    EXPECT_EQ(code, Qzpf::kLimitTooLong);
    EXPECT_TRUE(b.CheckNarrowValue(Qzpf::kLimitHostName, host, &code));
    // Job names are cut, blanks refused.
    std::string name(80, 'n');
    // The cut moves the terminating NUL inside the buffer and leaves the string's own size at 80,
    // so the length is measured again through c_str().
    EXPECT_TRUE(a.CheckNarrowValue(Qzpf::kLimitJobName, name.data(), &code));
    EXPECT_EQ(std::string(name.c_str()).size(), 64u);
    char blank[] = "   ";
    EXPECT_FALSE(a.CheckNarrowValue(Qzpf::kLimitJobOwner, blank, &code));
    EXPECT_EQ(code, Qzpf::kLimitBlank);
    // A key without a row is refused, whatever the text is.
    EXPECT_FALSE(a.CheckNarrowValue(5, blank, &code));
    std::u16string wide(300, u'd');
    EXPECT_TRUE(a.CheckWideValue(Qzpf::kLimitDocumentName, wide.data(), &code));
    EXPECT_EQ(std::u16string(wide.c_str()).size(), 260u);
}

TEST_F(PjlCommandTest, ReleasedAccountValuesOnly) {
    record_.SetString(Qzpf::kJiAccountLuna, "Ann \"Lee\"");
    record_.SetString(Qzpf::kJiAccountJoau, "ann");
    record_.SetShort(Qzpf::kJiAccountReleaseFlags, 0x20);
    std::string written;
    // Both start at the opposite of the expected result, so that each value checked must come from
    // its call.
    bool luna = false, joau = true;
    Run(3, 0, [&](const CPjlCommand& c, std::string& out) {
        luna = c.AppendLUNA(out);
        joau = c.AppendJOAU(out);
        written = out;
    });
    EXPECT_TRUE(luna);
    EXPECT_FALSE(joau);
    EXPECT_EQ(written, "@PJL SET JOBATTR=\"@LUNA=Ann 'Lee'\"\r\n");
}

TEST_F(PjlCommandTest, ALineThatWouldNotFitIsNotWritten) {
    const std::string longValue(1100, 'v');
    EXPECT_EQ(Run(3, 1, [&](auto& c, auto& out) { c.AppendSetLine(out, "X", longValue, false); }),
              "");
    // "@PJL SET X=" takes 11 characters, which leaves 1012 for the value: 1023 in all, plus the
    // work buffer's terminator makes 1024. The line ending is not counted. A longer line, as
    // above, is dropped whole and not cut.
    const std::string fits(1024 - 1 - std::string("@PJL SET X=").size(), 'v');
    EXPECT_EQ(Run(3, 1, [&](auto& c, auto& out) { c.AppendSetLine(out, "X", fits, false); }),
              "@PJL SET X=" + fits + "\n");
}

}  // namespace
