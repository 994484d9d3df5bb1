/*
 * These tests feed print settings, device rules and job record fields into the paper and job-name
 * commands and compare the exact PJL text that comes back. The fixture holds one fake settings
 * manager and one job record, and its Build helper makes a new command over both for each call.
 * Within a test the settings pile up from step to step, so the order of the assignments is part of
 * what is checked. An empty string is the expected result wherever a command must write nothing.
 */
#include "framework/jobheader/pjl_paper_commands.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

#include "framework/jobheader/job_info_record.h"
#include "framework/jobheader/testing/pjl_lines.h"
#include "framework/model/testing/fake_device_model_mgr.h"
#include "testing/machine_fixture.h"

namespace {

using namespace Qzpf;

using qztest::Attr;
using qztest::Set;

// Google Test builds a new fixture object for each test, so settings and record fields never carry
// over from one test to the next, only between steps of the same test.
class PaperCommandsTest : public qztest::MachineTest {
  protected:
    // The command lives only for this call and gets pointers to the fixture's members, so a change
    // made between two calls shows up in the next result. The defaults stand for a PCL XL job in
    // dialect 3, and a test names the arguments only when it departs from that.
    template <typename Command>
    std::string Build(int kind = kPdlPclXl, int dialect = 3) {
        // Both arguments of BuildForPdl after the buffer are plain integers here, with the dialect
        // before the kind, the reverse of this helper's own order. A swap would still compile.
        Command command(&manager_, &record_);
        std::string out;
        return command.BuildForPdl(out, dialect, kind);
    }
    qztest::FakeDeviceModelMgr manager_;
    CJobInfoRecord record_;
};

// The document name has 27 characters, so a limit of 10 keeps "A fairly l", the spaces included.
// Dialect 1 carries the same cut text as an unquoted ACNA line instead of JOBNAME.
TEST_F(PaperCommandsTest, JobNameFromTheDocumentName) {
    record_.SetString(kJiJobType, "SecurePrint");
    record_.SetString(kJiDocumentName, "A fairly long document name");
    EXPECT_EQ(Build<CPjlCommand_JobName>(), "");  // no "*MaxLength:"
    manager_.optionAttributes[{"PJLInfo", "JOBNAME", "*MaxLength:"}] = {"10"};
    EXPECT_EQ(Build<CPjlCommand_JobName>(), Set("JOBNAME", "\"A fairly l\""));
    EXPECT_EQ(Build<CPjlCommand_JobName>(kPdlPclXl, 1), "@ACNA=A fairly l\n");
    // A printer whose names must fit: dropped instead of cut.
    manager_.options["pfsst_DeviceType"] = "Printer";
    EXPECT_EQ(Build<CPjlCommand_JobName>(), "");
    // Its own rules for printers cut again.
    manager_.options["pfsst_PJLDocNameSameAsMF_Ponly"] = "True";
    // The printer-only limit of 6 is used here although the general limit of 10 is still set, so
    // "A fairly long document name" shrinks to "A fair".
    manager_.optionAttributes[{"MFPJLInfo_Ponly", "JOBNAME", "*MaxLength:"}] = {"6"};
    EXPECT_EQ(Build<CPjlCommand_JobName>(), Set("JOBNAME", "\"A fair\""));
    // Blank names and normal, fax and form jobs write nothing.
    manager_.options.clear();
    record_.SetString(kJiDocumentName, "   ");
    EXPECT_EQ(Build<CPjlCommand_JobName>(), "");
    // Three characters fit the limit of 10 that is still in place, so only the job type can
    // explain the empty results that follow.
    record_.SetString(kJiDocumentName, "Doc");
    for (const char* type : {"NormalPrint", "Fax", "Form"}) {
        record_.SetString(kJiJobType, type);
        EXPECT_EQ(Build<CPjlCommand_JobName>(), "") << type;
    }
}

// A name given through RetrieveDocName passes at its full 100 characters even on a printer with no
// length rule. A character range still applies to it, and the letter n lies outside "30,39", so
// the whole name is dropped and not filtered.
TEST_F(PaperCommandsTest, JobNameTypedByTheUserHasOnlyItsCharacterRules) {
    record_.SetString(kJiJobType, "SamplePrint");
    manager_.options = {{"RetrieveDocType", "Manual"},
                        {"RetrieveDocName", std::string(100, 'n')},
                        {"pfsst_DeviceType", "Printer"}};
    EXPECT_EQ(Build<CPjlCommand_JobName>(), Set("JOBNAME", "\"" + std::string(100, 'n') + "\""));
    manager_.optionAttributes[{"PJLInfo", "JOBNAME", "*MinMaxSb:"}] = {"30,39"};
    EXPECT_EQ(Build<CPjlCommand_JobName>(), "");
}

// The name travels as an ACNA attribute, and a line feed inside it would split the PJL line, so
// such a name is refused as a whole.
TEST_F(PaperCommandsTest, DocumentNameAsAccountName) {
    record_.SetString(kJiDocumentName, "Report\nQ3");
    // A limit of 64 is far above the name's length, which leaves the line feed as the cause of the
    // first empty result.
    manager_.optionAttributes[{"PJLInfo", "ACNA", "*MaxLength:"}] = {"64"};
    EXPECT_EQ(Build<CPjlCommand_PjlInfo>(kPdlPostScript), "");  // a line feed: never as ACNA
    record_.SetString(kJiDocumentName, "Report Q3");
    EXPECT_EQ(Build<CPjlCommand_PjlInfo>(kPdlPostScript),
              "@PJL SET JOBATTR=\"@ACNA=Report Q3\"\r\n");
    manager_.options["pfsst_FeatureSet"] = "QZ";
    // The bounds are hexadecimal character codes for A to Z. "Report Q3" has small letters, a
    // space and a digit, so it fails the range and nothing is written.
    manager_.optionAttributes[{"PJLInfo", "ACNA", "*MinMaxSb:"}] = {"41,5A"};
    EXPECT_EQ(Build<CPjlCommand_PjlInfo>(), "");
    // The released account name wins; form jobs write nothing.
    record_.SetString(kJiAccountAcna, "Released");
    // The range for A to Z is still set, yet "Released" with its small letters is written, so the
    // released name is not held to that rule.
    record_.SetShort(kJiAccountReleaseFlags, 0x40);
    EXPECT_EQ(Build<CPjlCommand_PjlInfo>(), Attr("ACNA", "Released"));
    record_.SetString(kJiJobType, "Form");
    EXPECT_EQ(Build<CPjlCommand_PjlInfo>(), "");
}

// Input trays and separator trays use different tables: Tray5 writes nothing as an input bin but
// INTRAY5 as a separator tray. Suffixes such as HC or A3 drop out of the input value, so
// Tray6A3HCF31 becomes INTRAY6.
TEST_F(PaperCommandsTest, TrayTables) {
    manager_.options["pfsst_DeviceType"] = "Printer";
    const struct {
        const char* bin;
        std::string inpt;
    } inputs[] = {{"Tray1", Attr("INPT", "INTRAY1")},
                  {"Tray3HC", Attr("INPT", "INTRAY3")},
                  {"Tray6A3HCF31", Attr("INPT", "INTRAY6")},
                  {"Tray7A3", Attr("INPT", "INTRAY7")},
                  {"Tray5", ""},
                  {"Bypass", ""},
                  {"Auto", ""}};
    for (const auto& c : inputs) {
        manager_.options["InputBin"] = c.bin;
        EXPECT_EQ(Build<CPjlCommand_InputBin>(), c.inpt) << c.bin;
    }
    EXPECT_EQ(Build<CPjlCommand_InputBin>(kPdlPostScript), "");
    manager_.options["InputBin"] = "Tray2";
    manager_.options["PaperType"] = "None";
    EXPECT_EQ(Build<CPjlCommand_InputBin>(), "");
    // A real paper type replaces None here, so the next empty result is tied to the change of
    // device type.
    manager_.options["PaperType"] = "Plain";
    manager_.options["pfsst_DeviceType"] = "MFP";
    EXPECT_EQ(Build<CPjlCommand_InputBin>(), "");

    const struct {
        const char* separators;
        std::string sprt;
    } separators[] = {{"Tray5", Attr("SPRT", "INTRAY5")},
                      {"Tray8", Attr("SPRT", "INTRAY8")},
                      {"NoSeparators", Attr("SPRT", "NONE")},
                      {"Bypass", ""}};
    // The device type is still MFP in this loop, so separator trays are written on a device where
    // the input tray is not. NoSeparators sends an explicit NONE, while Bypass sends no attribute.
    for (const auto& c : separators) {
        manager_.options["Separators"] = c.separators;
        EXPECT_EQ(Build<CPjlCommand_SeparatorTray>(), c.sprt) << c.separators;
    }
}

// The same MSIP value can stand for different papers: COATEDPAPER2 is Coated1 on a Brillen device
// and Coated2 elsewhere. A device global named after the paper type replaces the built-in value,
// as COAT2 does for Coated2.
TEST_F(PaperCommandsTest, BypassPaperTypes) {
    const struct {
        const char* type;
        bool brillen;
        const char* global;
        std::string msip;
    } cases[] = {
        {"Coated1", true, nullptr, Attr("MSIP", "COATEDPAPER2")},
        {"Coated1", false, nullptr, Attr("MSIP", "COATEDPAPER")},
        {"Coated1Backside", true, nullptr, Attr("MSIP", "COATEDPAPERREV")},
        {"Coated2", true, nullptr, Attr("MSIP", "COATEDPAPER3")},
        {"Coated2", false, nullptr, Attr("MSIP", "COATEDPAPER2")},
        {"Coated2", true, "*PJLPaperType_Coated2:=COAT2", Attr("MSIP", "COAT2")},
        {"PlainBackside", false, nullptr, Attr("MSIP", "USED")},
        {"PlainBackside", false, "*PJLPaperType_PlainBackside:=NORMALREV",
         Attr("MSIP", "NORMALREV")},
        {"Recycled", false, "*PJLPaperType_Recycled:=RECYCLED", Attr("MSIP", "RECYCLED")},
        {"Recycled", false, nullptr, Attr("MSIP", "RECYCLE")},
        {"Label", false, nullptr, Attr("MSIP", "LABELPAPER")},
        {"Plain", false, nullptr, Attr("MSIP", "NORMAL")},
        {"Custom_PaperType05", false, nullptr, Attr("MSIP", "USER5")},
        {"Thick2", false, nullptr, Attr("MSIP", "SUPERTHICK")},
        {"None", false, nullptr, ""},
        {"Cardboard", false, nullptr, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.type);
        // Assigning the whole map drops the Brillen entry of the row before, and clearing the
        // globals does the same for its override, so the rows stay independent of their order.
        manager_.options = {{"BypassPaperType", c.type}};
        if (c.brillen) manager_.options["pfsst_DevicePF"] = "Brillen";
        manager_.globals.clear();
        if (c.global) {
            const std::string g = c.global;
            // The text splits at its first equals sign, and the key keeps its star and colon:
            // "*PJLPaperType_Coated2:=COAT2" gives the key "*PJLPaperType_Coated2:" and the value
            // COAT2.
            manager_.globals[g.substr(0, g.find('='))] = g.substr(g.find('=') + 1);
        }
        EXPECT_EQ(Build<CPjlCommand_BypassPaperType>(), c.msip);
    }
}

TEST_F(PaperCommandsTest, FeedDirectionSubstitutionInterposerColour) {
    manager_.options["BypassFeedOrientation"] = "Portrait";
    EXPECT_EQ(Build<CPjlCommand_BypassFeedOrientation>(), Set("PAPERDIRECTION", "LEF"));
    // With the feed direction TB the result for Portrait turns from LEF to SEF, and Landscape then
    // takes LEF.
    manager_.options["pfsst_FeedDirection"] = "TB";
    EXPECT_EQ(Build<CPjlCommand_BypassFeedOrientation>(), Set("PAPERDIRECTION", "SEF"));
    manager_.options["BypassFeedOrientation"] = "Landscape";
    EXPECT_EQ(Build<CPjlCommand_BypassFeedOrientation>(), Set("PAPERDIRECTION", "LEF"));

    manager_.options["SubstituteTray"] = "Nearest";
    EXPECT_EQ(Build<CPjlCommand_SizeSubstitution>(), Attr("SPSE", "NEAR2"));
    // SubstituteTray is still Nearest, so this shows that a tab shift takes precedence and SMH
    // replaces NEAR2.
    manager_.options["TabMarginShift"] = "Shift5mm";
    EXPECT_EQ(Build<CPjlCommand_SizeSubstitution>(), Attr("SPSE", "SMH"));
    manager_.options["TabMarginShift"] = "NoShift";
    manager_.options["SubstituteTray"] = "Larger";
    EXPECT_EQ(Build<CPjlCommand_SizeSubstitution>(), "");

    manager_.options["InterposerPaperType"] = "TabStock";
    EXPECT_EQ(Build<CPjlCommand_Interposer>(), Attr("TABD", "LEFT"));

    manager_.options["PaperColor"] = "Auto";
    EXPECT_EQ(Build<CPjlCommand_PaperColor>(),
              "@PJL COMMENT VRQbegin\n@PJL COMMENT OID_ATT_DEFAULT_MEDIUM_COLOUR \"Unspecified\";\n"
              "@PJL COMMENT VRQend\n");
    EXPECT_EQ(Build<CPjlCommand_PaperColor>(kPdlPclXl, 1), "");
    // The leading zero of the number goes away, so Custom03 is written as Custom3. The search
    // includes the closing quote and semicolon to pin the end of the value.
    manager_.options["PaperColor"] = "Custom03";
    EXPECT_NE(Build<CPjlCommand_PaperColor>().find("\"Custom3\";"), std::string::npos);
    record_.SetString(kJiJobType, "Fax");
    EXPECT_EQ(Build<CPjlCommand_PaperColor>(), "");
}

// Three copies force OFF even though blank sheets are chosen, and OFF comes without a feeder line.
// With one copy the same settings give BLANK and the feeder TRAY2.
TEST_F(PaperCommandsTest, SlipSheets) {
    manager_.options = {{"Copies", "3"}, {"SeparatorOptions", "Blank"}, {"OHPPaperTray", "Tray2"}};
    EXPECT_EQ(Build<CPjlCommand_SlipSheet>(), Set("SLIPSHEET", "OFF"));
    manager_.options["Copies"] = "1";
    EXPECT_EQ(Build<CPjlCommand_SlipSheet>(),
              Set("SLIPSHEET", "BLANK") + Set("SLIPSHEETFEEDER", "TRAY2"));
    manager_.options["SeparatorOptions"] = "None";
    EXPECT_EQ(Build<CPjlCommand_SlipSheet>(), Set("SLIPSHEET", "OFF"));
    // SeparatorOptions stays at None from here on, so COPY comes from the OHP settings alone.
    // Tray5 adds no feeder line, while Bypass is named SMH.
    manager_.options["OHPInsertEnabled"] = "On";
    manager_.options["OHPInsertPrint"] = "Printed";
    manager_.options["OHPPaperTray"] = "Tray5";
    EXPECT_EQ(Build<CPjlCommand_SlipSheet>(kPdlVector), Set("SLIPSHEET", "COPY"));
    manager_.options["OHPPaperTray"] = "Bypass";
    EXPECT_EQ(Build<CPjlCommand_SlipSheet>(kPdlVector),
              Set("SLIPSHEET", "COPY") + Set("SLIPSHEETFEEDER", "SMH"));
    EXPECT_EQ(Build<CPjlCommand_SlipSheet>(kPdlHostBased), "");
    EXPECT_EQ(Build<CPjlCommand_SlipSheet>(kPdlPostScript), "");
}

}  // namespace
