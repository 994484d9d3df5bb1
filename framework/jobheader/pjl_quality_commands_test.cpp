/*
 * Runs the print-quality PJL commands against a fake device model and compares the exact text they
 * produce. A test fills the fake's option map, the job record or the set of blocked features, then
 * calls the fixture's build helper with a command type and a page language. The helper makes a new
 * command for each call, but the options and record live on in the fixture, so later expectations
 * in a test depend on the changes made before them. An empty string means that the command writes
 * nothing.
 */
#include "framework/jobheader/pjl_quality_commands.h"

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>

#include "framework/jobheader/job_info_record.h"
#include "framework/jobheader/testing/pjl_lines.h"
#include "framework/model/testing/fake_device_model_mgr.h"
#include "testing/machine_fixture.h"

namespace {

using namespace Qzpf;
using Options = std::map<std::string, std::string>;

using qztest::Attr;
using qztest::Set;

// A command whose constraint answers come from the test.
template <typename Command>
class Constrained : public Command {
  public:
    // Keeps a pointer to the blocked set and not a copy, so a test can change the set between
    // builds; the set must outlive the command.
    Constrained(IDeviceModelMgr* m, CJobInfoRecord* r, const std::set<std::string>* blocked)
        : Command(m, r), blocked_(blocked) {}
    // A feature is allowed unless the test has put its name in the set, so an empty set allows
    // everything.
    bool CheckConstraint(const std::string& feature) const override {
        return blocked_->count(feature) == 0;
    }

  private:
    const std::set<std::string>* blocked_;
};

class QualityTest : public qztest::MachineTest {
  protected:
    // Builds one command with the fixture's current state and returns its text. The language
    // defaults to PCL XL, so the PostScript and vector cases have to name theirs.
    template <typename Command>
    std::string Build(int kind = kPdlPclXl) {
        Constrained<Command> command(&manager_, &record_, &blocked_);
        std::string out;
        return command.BuildForPdl(out, 3, kind);
    }
    qztest::FakeDeviceModelMgr manager_;
    CJobInfoRecord record_;
    std::set<std::string> blocked_;
};

TEST_F(QualityTest, SwitchCommands) {
    // "Other" is neither on nor off: text smoothing then writes nothing, while bitmap smoothing
    // falls back to OFF.
    manager_.options = {{"TextSmoothing", "Other"}, {"BitmapSmoothing", "Other"},
                        {"PrintAsGray", "On"},      {"LineSmoothing", "Off"},
                        {"MTFCorrection", "On"},    {"ImageEnhancement", "On"}};
    EXPECT_EQ(Build<CPjlCommand_TextSmoothing>(), "");
    EXPECT_EQ(Build<CPjlCommand_BitmapSmoothing>(), Attr("IREC", "OFF"));
    EXPECT_EQ(Build<CPjlCommand_LineSmoothing>(), Attr("GGRT", "OFF"));
    EXPECT_EQ(Build<CPjlCommand_MTFCorrection>(), Attr("DSHP", "ON"));
    EXPECT_EQ(Build<CPjlCommand_PrintAsGray>(), Attr("PBLK", "ON"));
    EXPECT_EQ(Build<CPjlCommand_ImageEnhancement>(), Set("RET", "ON"));
    // Both options are still "On" in the map, so the OFF results below come from the constraint
    // alone: a blocked feature is written as OFF and not left out.
    blocked_ = {"PrintAsGray", "ImageEnhancement"};
    EXPECT_EQ(Build<CPjlCommand_PrintAsGray>(), Attr("PBLK", "OFF"));
    EXPECT_EQ(Build<CPjlCommand_ImageEnhancement>(), Set("RET", "OFF"));
    EXPECT_EQ(Build<CPjlCommand_PrintAsGray>(kPdlPostScript), "");
    // The job type stays "Fax" for the rest of this test, and it silences a command that wrote ON
    // above.
    record_.SetString(kJiJobType, "Fax");
    EXPECT_EQ(Build<CPjlCommand_MTFCorrection>(), "");
}

TEST_F(QualityTest, ThePostScriptGate) {
    manager_.options = {
        {"OutputColor", "Auto"}, {"TonerSave", "Lighter"}, {"SkipBlankPages", "On"}};
    EXPECT_EQ(Build<CPjlCommand_OutputColor>(kPdlPostScript), "");
    EXPECT_EQ(Build<CPjlCommand_TonerSave>(kPdlPostScript), "");
    EXPECT_EQ(Build<CPjlCommand_SkipBlankPages>(kPdlPostScript), "");
    // This one device setting opens the gate: the same three options that gave nothing for
    // PostScript above now give their lines.
    manager_.options["pfsst_PostScript"] = "CSRDecomp";
    EXPECT_EQ(Build<CPjlCommand_OutputColor>(kPdlPostScript), "@PJL SET RENDERMODE=COLOR\r\n");
    EXPECT_EQ(Build<CPjlCommand_TonerSave>(kPdlPostScript), "@PJL SET ECONOMODE=MODE2\r\n");
    EXPECT_EQ(Build<CPjlCommand_SkipBlankPages>(kPdlPostScript),
              "@PJL SET JOBATTR=\"@SBKP=ON\"\r\n");
    // A missing colour option and an unknown one differ: without the option the mode is GRAYSCALE,
    // while "Sepia" writes no line.
    manager_.options.erase("OutputColor");
    EXPECT_EQ(Build<CPjlCommand_OutputColor>(), Set("RENDERMODE", "GRAYSCALE"));
    manager_.options["OutputColor"] = "Sepia";
    EXPECT_EQ(Build<CPjlCommand_OutputColor>(), "");
    // Each colour choice's render mode: full colour is colour.
    const struct {
        const char* option;
        std::string line;
    } kModes[] = {{"Auto", Set("RENDERMODE", "COLOR")},
                  {"Color", Set("RENDERMODE", "COLOR")},
                  {"DualColorRed", Set("RENDERMODE", "COLOR")},
                  {"Gray", Set("RENDERMODE", "GRAYSCALE")},
                  {"Mono", ""}};
    for (const auto& m : kModes) {
        SCOPED_TRACE(m.option);
        manager_.options["OutputColor"] = m.option;
        EXPECT_EQ(Build<CPjlCommand_OutputColor>(), m.line);
    }
    // On this platform the blank-page command stays silent even for PCL XL, although the option is
    // still "On".
    manager_.options["pfsst_DevicePF"] = "Brillen";
    EXPECT_EQ(Build<CPjlCommand_SkipBlankPages>(), "");
}

TEST_F(QualityTest, ColorBalance) {
    // Densities are written with 3 added, so "-3" becomes 0 and "2" becomes 5. "4" would give 7
    // and is left out, and the black value does not show in this colour run.
    manager_.options = {{"AdjustColorBalance", "On"},
                        {"HighDensity_Cyan", "-3"},
                        {"MiddleDensity_Cyan", "2"},
                        {"LowDensity_Cyan", "4"},
                        {"HighDensity_Black", "1"}};
    EXPECT_EQ(Build<CPjlCommand_ColorBalance>(), Attr("AJCH", "0") + Attr("AJCM", "5"));
    // Mono switches to the black rows alone. "1" becomes 4, and the two black densities that are
    // not set count as 0 and give 3.
    manager_.options["ColorSwitch"] = "Mono";
    EXPECT_EQ(Build<CPjlCommand_ColorBalance>(),
              Attr("AJKH", "4") + Attr("AJKM", "3") + Attr("AJKL", "3"));
    manager_.options.erase("ColorSwitch");
    record_.SetString(kJiJobType, "Fax");
    // For a fax each row of the table is expected, in table order. The cyan settings no longer
    // count: those rows give the neutral 3, and only the black high density keeps its 4.
    std::string expected;
    for (const auto& row : kPjlColorBalanceRows)
        expected += Attr(row.code, std::string(row.code) == "AJKH" ? "4" : "3");
    EXPECT_EQ(Build<CPjlCommand_ColorBalance>(), expected);
    manager_.options["AdjustColorBalance"] = "Off";
    EXPECT_EQ(Build<CPjlCommand_ColorBalance>(), "");
}

TEST_F(QualityTest, GrayGuaranteedByImager) {
    // Each case replaces the whole option map, so nothing leaks from one to the next. The first
    // two differ only in the imager, which shows that the imager decides whether HighQuality keeps
    // the text guarantee; the last two show that an unlisted or absent imager writes nothing, not
    // OFF.
    const struct {
        const char* name;
        Options options;
        std::string expected;
    } cases[] = {
        {"PVNLED keeps it",
         {{"GrayGuaranteed", "TextOnly"},
          {"pfsst_ImagerType", "PVNLED"},
          {"ImageQuality", "HighQuality"}},
         Attr("GRGU", "TEXT")},
        {"Tarsk turns it off",
         {{"GrayGuaranteed", "TextOnly"},
          {"pfsst_ImagerType", "Tarsk"},
          {"ImageQuality", "HighQuality"}},
         Attr("GRGU", "OFF")},
        {"standard without guarantee",
         {{"GrayGuaranteed", "On"},
          {"pfsst_ImagerType", "ZERO"},
          {"ImageQuality", "Standard"},
          {"GuaranteePrint", "Off"}},
         Attr("GRGU", "OFF")},
        {"on",
         {{"GrayGuaranteed", "On"}, {"pfsst_ImagerType", "ZERO"}},
         Attr("GRGU", "TEXTGRAPHICS")},
        {"gray output",
         {{"GrayGuaranteed", "GraphicOnly"},
          {"pfsst_ImagerType", "PVNLED"},
          {"OutputColor", "Gray"}},
         Attr("GRGU", "OFF")},
        {"other imager", {{"GrayGuaranteed", "On"}, {"pfsst_ImagerType", "Mono"}}, ""},
        {"no imager", {{"GrayGuaranteed", "On"}}, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        manager_.options = c.options;
        EXPECT_EQ(Build<CPjlCommand_TextGraphicsQuality>(), c.expected);
    }
}

TEST_F(QualityTest, TrappingGradationTransparency) {
    manager_.options = {{"Trapping", "On"}};
    EXPECT_EQ(Build<CPjlCommand_ImageQuality>(), Attr("TRAP", "ON"));
    // With gray output on this platform, trapping "On" is dropped, yet "Off" is still written.
    manager_.options["pfsst_DevicePF"] = "Brillen";
    manager_.options["OutputColor"] = "Gray";
    EXPECT_EQ(Build<CPjlCommand_ImageQuality>(), "");
    manager_.options["Trapping"] = "Off";
    EXPECT_EQ(Build<CPjlCommand_ImageQuality>(), Attr("TRAP", "OFF"));

    manager_.options = {{"GradationCorrection", "Other"}};
    EXPECT_EQ(Build<CPjlCommand_GradationCorrection>(), Attr("GREN", "OFF"));
    manager_.options["GradationCorrection"] = "On";
    EXPECT_EQ(Build<CPjlCommand_GradationCorrection>(), Attr("GREN", "ON"));
    // High resolution forces OFF while the option still says "On"; adding the ZERO imager then
    // removes the attribute altogether.
    manager_.options["ImageQuality"] = "HighResolution";
    EXPECT_EQ(Build<CPjlCommand_GradationCorrection>(), Attr("GREN", "OFF"));
    manager_.options["pfsst_ImagerType"] = "ZERO";
    EXPECT_EQ(Build<CPjlCommand_GradationCorrection>(), "");

    manager_.options = {{"TransparentProcessing", "Automatic"}};
    // A fax job does not silence this command, unlike the MTF correction checked earlier.
    record_.SetString(kJiJobType, "Fax");
    EXPECT_EQ(Build<CPjlCommand_TransparentProcessing>(), Attr("FSCM", "BOTH"));
}

TEST_F(QualityTest, FamilyCommands) {
    manager_.options = {{"VerdaPrint", "On"},
                        {"SharpnessAdjustment", "Mid"},
                        {"Sharpness", "Medium"},
                        {"MonochromeDocumentFaster", "Yes"},
                        {"ImageAdjustmentMode", "ComplementaryColorConversion"}};
    record_.SetString(kJiJobType, "Fax");
    // With a fax job the page language decides: the vector language still gets the attribute and
    // PCL XL does not.
    EXPECT_EQ(Build<CPjlCommand_EcoPrint>(kPdlVector), Attr("EMOD", "ON"));
    EXPECT_EQ(Build<CPjlCommand_EcoPrint>(kPdlPclXl), "");
    record_.SetString(kJiJobType, "NormalPrint");
    // The two sharpness commands use different scales and reach: "Mid" gives 2 for all three
    // attributes, while "Medium" gives 3 for IDFT alone.
    EXPECT_EQ(Build<CPjlCommand_SharpnessAdjustment>(),
              Attr("TDFT", "2") + Attr("GDFT", "2") + Attr("IDFT", "2"));
    EXPECT_EQ(Build<CPjlCommand_Sharpness>(), Attr("IDFT", "3"));
    EXPECT_EQ(Build<CPjlCommand_MonoFaster>(), Attr("BSPM", "ON"));
    EXPECT_EQ(Build<CPjlCommand_ComplementaryColor>(), Attr("FCMS", "ON"));
    // Platform matters in three ways here. With no platform set the commands above all write;
    // "Brillen" silences only the plain sharpness command of the two; "Other" silences the
    // adjustment, mono and complementary colour commands.
    manager_.options["pfsst_DevicePF"] = "Brillen";
    EXPECT_EQ(Build<CPjlCommand_Sharpness>(), "");
    EXPECT_NE(Build<CPjlCommand_SharpnessAdjustment>(), "");
    manager_.options["pfsst_DevicePF"] = "Other";
    EXPECT_EQ(Build<CPjlCommand_SharpnessAdjustment>(), "");
    EXPECT_EQ(Build<CPjlCommand_MonoFaster>(), "");
    EXPECT_EQ(Build<CPjlCommand_ComplementaryColor>(), "");
    // Removing the platform brings back the state in which this command wrote ON, so the empty
    // result comes from the gray output.
    manager_.options.erase("pfsst_DevicePF");
    manager_.options["OutputColor"] = "Gray";
    EXPECT_EQ(Build<CPjlCommand_MonoFaster>(), "");
}

}  // namespace
