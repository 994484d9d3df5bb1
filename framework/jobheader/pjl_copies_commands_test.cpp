/*
 * Checks the copy, comment and duplex commands by staging options and a job type, building one
 * command and comparing its complete output. The tables replace the whole option map for each row,
 * while the step-by-step tests change one setting at a time and rely on what earlier steps left
 * behind. An empty expected text means that the command must stay silent.
 */
#include "framework/jobheader/pjl_copies_commands.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

#include "framework/jobheader/job_info_record.h"
#include "framework/jobheader/testing/pjl_lines.h"
#include "framework/model/testing/fake_device_model_mgr.h"
#include "testing/machine_fixture.h"

namespace {

using namespace Qzpf;
using Options = std::map<std::string, std::string>;

using qztest::Set;

class CopiesTest : public qztest::MachineTest {
  protected:
    // Creates a new command for each call, so only the fake manager and the record carry state
    // between calls. The defaults, PCL XL in dialect 3, give lines that end in LF; a PostScript
    // build ends them in CR LF.
    template <typename Command>
    std::string Build(int kind = kPdlPclXl, int dialect = 3, const PjlPageInfo* info = nullptr) {
        Command command(&manager_, &record_);
        std::string out;
        return command.BuildForPdlWithOption(out, dialect, kind, info);
    }
    qztest::FakeDeviceModelMgr manager_;
    CJobInfoRecord record_;
};

TEST_F(CopiesTest, CopiesAndCollation) {
    // The two Brillen rows differ only in ElectronicSort: "Off" takes collation from the device
    // and QTY drops to 1, while an unreadable value leaves it allowed and QTY stays 5. In the last
    // row PJLCollate is missing, and no line is written, although the copy count is known.
    const struct {
        const char* name;
        Options options;
        std::string expected;
    } cases[] = {
        {"driver collates",
         {{"Copies", "5"}, {"PJLCollate", "Off"}},
         Set("COPIES", "5") + Set("QTY", "1")},
        {"device collates",
         {{"Copies", "5"}, {"PJLCollate", "On"}, {"DeviceCollate", "True"}},
         Set("COPIES", "1") + Set("QTY", "5")},
        {"Brillen without electronic sort",
         {{"Copies", "5"},
          {"PJLCollate", "On"},
          {"DeviceCollate", "True"},
          {"pfsst_DevicePF", "Brillen"},
          {"ElectronicSort", "Off"}},
         Set("COPIES", "1") + Set("QTY", "1")},
        {"Brillen, sort unreadable",
         {{"Copies", "5"},
          {"PJLCollate", "On"},
          {"DeviceCollate", "True"},
          {"pfsst_DevicePF", "Brillen"}},
         Set("COPIES", "1") + Set("QTY", "5")},
        {"no device collation",
         {{"Copies", "5"}, {"PJLCollate", "On"}, {"DeviceCollate", "False"}},
         Set("COPIES", "1") + Set("QTY", "1")},
        {"collation unreadable", {{"Copies", "5"}}, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Replaces the whole map, so that no option of one row reaches the next.
        manager_.options = c.options;
        EXPECT_EQ(Build<CPjlCommand_Copies>(), c.expected);
    }
    // Settings that give copy lines, but neither a PostScript job nor a
    // form job gets them.
    manager_.options = cases[0].options;
    EXPECT_EQ(Build<CPjlCommand_Copies>(kPdlPostScript), "");
    // The job type stays in the record, so this check comes last.
    record_.SetString(kJiJobType, "Form");
    EXPECT_EQ(Build<CPjlCommand_Copies>(), "");
}

TEST_F(CopiesTest, CommentsCarryTheLocalTimeAndTheDocumentName) {
    // The fields follow SYSTEMTIME: the 3 is the day of the week and 25 the day. With the offset
    // of 60 minutes, 08:05:07 becomes the local time 09:05:07 expected below.
    setClock({2024, 12, 3, 25, 8, 5, 7, 0}, 60);
    record_.SetString(kJiDocumentName, "Report\r\nQ4");
    const std::string expected = "@PJL COMMENT DATE=12/25/2024\n@PJL COMMENT TIME=09:05:07\n";
    EXPECT_EQ(Build<CPjlCommand_DateComment>(), expected);
    EXPECT_EQ(Build<CPjlCommand_DateComment>(kPdlPclXl, 1), expected);  // every dialect
    EXPECT_EQ(Build<CPjlCommand_DateComment>(kPdlVector), "");
    // No family is set yet, and for PostScript an unreadable family does not count as Brillen.
    // Once it is set below, the same kind gets its comment.
    EXPECT_EQ(Build<CPjlCommand_DateComment>(kPdlPostScript), "");
    EXPECT_EQ(Build<CPjlCommand_DNameComment>(), "@PJL COMMENT DNAME=ReportQ4\n");
    manager_.options["pfsst_DevicePF"] = "Brillen";
    EXPECT_EQ(Build<CPjlCommand_DNameComment>(kPdlPostScript), "@PJL COMMENT DNAME=ReportQ4\r\n");
    // The limit check refuses a name of blanks, so the whole comment is left out.
    record_.SetString(kJiDocumentName, "   ");
    EXPECT_EQ(Build<CPjlCommand_DNameComment>(), "");
    record_.SetString(kJiDocumentName, "caf\xE9");
    // UTF-8 takes effect here because the family set earlier in this test is still in place.
    manager_.globals["*CapSupport_UTF8:"] = "True";
    EXPECT_EQ(Build<CPjlCommand_DNameComment>(), "@PJL COMMENT DNAME=caf\xC3\xA9\n");
    EXPECT_EQ(Build<CPjlCommand_StringCodeSet>(), Set("STRINGCODESET", "UTF8"));
    // Clearing the options removes the family but leaves the capability in the globals, which is
    // not enough to announce UTF-8.
    manager_.options.clear();
    EXPECT_EQ(Build<CPjlCommand_StringCodeSet>(), "");
}

TEST_F(CopiesTest, AutomaticDuplex) {
    // Two rows pin the order of the checks. The booklet row has Duplex at "None" and still prints
    // two-sided, because the layout is looked at first. The manual row uses a mailbox job and
    // expects no BINDING line, which shows that manual duplex is decided before the job type.
    const struct {
        const char* name;
        const char* jobType;
        Options options;
        std::string expected;
    } cases[] = {
        {"long edge",
         "NormalPrint",
         {{"Duplex", "DuplexLongEdge"}},
         Set("DUPLEX", "ON") + Set("BINDING", "LONGEDGE")},
        {"short edge, mixed sizes",
         "NormalPrint",
         {{"Duplex", "DuplexShortEdge"}, {"EnableMixSizePrint", "True"}},
         Set("DUPLEX", "ON") + Set("BINDING", "SHORTEDGEADJ")},
        {"simplex",
         "NormalPrint",
         {{"Duplex", "None"}},
         Set("DUPLEX", "OFF") + Set("BINDING", "LONGEDGE")},
        {"booklet",
         "NormalPrint",
         {{"Duplex", "None"}, {"PageLayout", "Booklet"}},
         Set("DUPLEX", "ON") + Set("BINDING", "SHORTEDGE")},
        {"mailbox",
         "SaveToMailBox",
         {{"Duplex", "DuplexShortEdge"}},
         Set("DUPLEX", "OFF") + Set("BINDING", "LONGEDGE")},
        {"manual duplex",
         "SaveToMailBox",
         {{"pfsst_ManualDuplex", "True"}, {"ManualDuplex", "True"}},
         Set("DUPLEX", "OFF")},
        {"unknown", "NormalPrint", {{"Duplex", "Other"}}, ""},
        {"fax", "Fax", {{"Duplex", "None"}}, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        manager_.options = c.options;
        record_.SetString(kJiJobType, c.jobType);
        EXPECT_EQ(Build<CPjlCommand_Duplex>(), c.expected);
    }
}

TEST_F(CopiesTest, ManualDuplexOfTheBrillenFamily) {
    // The family is left out here on purpose of the rule that an unreadable one passes as Brillen.
    manager_.options = {{"pfsst_ManualDuplex", "True"},
                        {"ManualDuplex", "True"},
                        {"Duplex", "DuplexShortEdge"},
                        {"JamRecovery", "False"}};
    EXPECT_EQ(Build<CPjlCommand_DuplexBinding>(),
              Set("BINDING", "SHORTEDGE") + Set("IWAMANUALDUP", "ON"));
    EXPECT_EQ(Build<CPjlCommand_JamRecovery>(), Set("IWAJAMRECOVERY", "AUTO"));
    // The 4 is secondSideStartPage, the value written; foldValue is 0 and plays no part.
    PjlPageInfo info{0, 4};
    EXPECT_EQ(Build<CPjlCommand_ManualDuplex>(kPdlPclXl, 3, &info), Set("IWASIDE2START", "4"));
    EXPECT_EQ(Build<CPjlCommand_ManualDuplex>(kPdlPclXl, 3, nullptr), "");
    // A readable "None" silences the binding command, but a missing Duplex, next, falls back to
    // the long edge.
    manager_.options["Duplex"] = "None";
    EXPECT_EQ(Build<CPjlCommand_DuplexBinding>(), "");
    manager_.options.erase("Duplex");
    EXPECT_EQ(Build<CPjlCommand_DuplexBinding>(),
              Set("BINDING", "LONGEDGE") + Set("IWAMANUALDUP", "ON"));
    // "Off" is neither "True" nor "False". The binding command reports every value but "True" as
    // OFF, while jam recovery requires exactly "True" and writes nothing.
    manager_.options["ManualDuplex"] = "Off";
    EXPECT_EQ(Build<CPjlCommand_DuplexBinding>(), Set("IWAMANUALDUP", "OFF"));
    EXPECT_EQ(Build<CPjlCommand_JamRecovery>(), "");
    // The start page line is withheld for the exact text "False", even with page information at
    // hand.
    manager_.options["ManualDuplex"] = "False";
    EXPECT_EQ(Build<CPjlCommand_ManualDuplex>(kPdlPclXl, 3, &info), "");
    manager_.options["ManualDuplex"] = "True";
    // Manual duplex is selected again, so the silence that follows comes from the family alone.
    manager_.options["pfsst_DevicePF"] = "Other";
    EXPECT_EQ(Build<CPjlCommand_DuplexBinding>(), "");
    EXPECT_EQ(Build<CPjlCommand_ManualDuplex>(kPdlPclXl, 3, &info), "");
    EXPECT_EQ(Build<CPjlCommand_DuplexBinding>(kPdlVector), "");
}

TEST_F(CopiesTest, LetterheadDuplex) {
    manager_.options = {{"LetterheadDuplex", "Enable"}};
    // PostScript is accepted by this command, and the attribute line therefore ends in CR LF.
    EXPECT_EQ(Build<CPjlCommand_LetterheadDuplex>(kPdlPostScript),
              "@PJL SET JOBATTR=\"@DDPM=ON\"\r\n");
    EXPECT_EQ(Build<CPjlCommand_LetterheadDuplex>(kPdlVector), "");
    // The mode is still "Enable"; a readable family other than Brillen is what stops the line.
    manager_.options["pfsst_DevicePF"] = "Other";
    EXPECT_EQ(Build<CPjlCommand_LetterheadDuplex>(), "");
}

}  // namespace
