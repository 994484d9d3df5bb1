/*
 * Checks the text that the device commands produce, with a fake device model supplying the
 * settings and a job record supplying the job type. Build makes a fresh command for each call, so
 * a test can change options between checks without state carrying over inside the command. An
 * empty result means the command stayed silent. The book tests start from a common set of sizes
 * and a replacement macro evaluator, then vary cut, binding side and adjustments.
 */
#include "framework/jobheader/pjl_device_commands.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

#include "framework/constraints/cst_macro_seams.h"
#include "framework/jobheader/job_info_record.h"
#include "framework/jobheader/testing/pjl_lines.h"
#include "framework/model/testing/fake_device_model_mgr.h"
#include "testing/machine_fixture.h"

namespace {

using namespace Qzpf;

using qztest::Attr;

class DeviceCommandsTest : public qztest::MachineTest {
  protected:
    // The macro evaluator is set through a free function, not held by the fixture, so it has to be
    // cleared here; otherwise a later test could still get the A4 and A3 set.
    void TearDown() override {
        seams::SetMacroEvaluator({});
        MachineTest::TearDown();
    }
    // The command gets the addresses of manager_ and record_, which outlive it as fixture members.
    // The default kind is vector, so commands that skip vector jobs need another kind passed in.
    template <typename Command>
    std::string Build(int kind = kPdlVector) {
        Command command(&manager_, &record_);
        std::string out;
        return command.BuildForPdl(out, 3, kind);
    }
    qztest::FakeDeviceModelMgr manager_;
    CJobInfoRecord record_;
};

// While TWBMName is empty, even the filled PLORName gives nothing.
TEST_F(DeviceCommandsTest, CustomerNames) {
    manager_.options = {{"pfsst_ZW8813", "On"}, {"TWBMName", ""}, {"PLORName", "Plor"}};
    manager_.featureAttributes[{"PLORName", "*MaxLength:"}] = {"8"};
    manager_.featureAttributes[{"TWBMName", "*MaxLength:"}] = {"8"};
    EXPECT_EQ(Build<CPjlCommand_TWBMSwitch>(), "");
    EXPECT_EQ(Build<CPjlCommand_PLORName>(), "");
    manager_.options["TWBMName"] = "Tw";
    EXPECT_EQ(Build<CPjlCommand_TWBMSwitch>(), Attr("MSCF", "ON"));
    EXPECT_EQ(Build<CPjlCommand_PLORName>(), Attr("SFNA", "Plor"));
    EXPECT_EQ(Build<CPjlCommand_TWBMName>(), Attr("SSNA", "Tw"));
    // Nine bytes against a limit of 8 lose the last letter; the eight-byte name that follows shows
    // that the limit itself is allowed.
    manager_.options["PLORName"] = "NineChars";
    EXPECT_EQ(Build<CPjlCommand_PLORName>(), Attr("SFNA", "NineChar"));
    manager_.options["PLORName"] = "EightChr";
    EXPECT_EQ(Build<CPjlCommand_PLORName>(), Attr("SFNA", "EightChr"));
    manager_.options["pfsst_DevicePF"] = "Brillen";
    EXPECT_EQ(Build<CPjlCommand_TWBMSwitch>(), "");
    manager_.options.erase("pfsst_DevicePF");
    // Without a *MaxLength: value the name is dropped, not sent uncut.
    manager_.featureAttributes.erase({"TWBMName", "*MaxLength:"});
    EXPECT_EQ(Build<CPjlCommand_TWBMName>(), "");
}

TEST_F(DeviceCommandsTest, ANameCutKeepsDoubleByteCharactersWhole) {
    // The limit counts bytes in the ANSI code page, so the test fixes it at 932. The name is then
    // 9 bytes long, and a plain cut at 8 would split the last character, so 7 bytes must remain.
    setAnsiCodePage(932);
    manager_.options = {
        {"pfsst_ZW8813", "On"},
        {"TWBMName", "Tw"},
        {"PLORName", "ABCDEFG\xE3\x81\x82"}};  // 7 bytes and a double-byte character
    manager_.featureAttributes[{"PLORName", "*MaxLength:"}] = {"8"};
    EXPECT_EQ(Build<CPjlCommand_PLORName>(), Attr("SFNA", "ABCDEFG"));
}

TEST_F(DeviceCommandsTest, DeviceSwitches) {
    manager_.options = {{"PrintingPeelingPreventionMode", "On"},
                        {"PaperSizeMismatch", "Off"},
                        {"SpecifyFeedOrientation", "On"},
                        {"ECMG3FAX", "Maybe"}};
    // No pfsst_DevicePF is set yet, and a missing platform lets the switch through.
    EXPECT_EQ(Build<CPjlCommand_PeelingPrevention>(kPdlPclXl), Attr("UNPP", "ON"));
    EXPECT_EQ(Build<CPjlCommand_PaperSizeMismatch>(kPdlPclXl), Attr("PSMD", "OFF"));
    EXPECT_EQ(Build<CPjlCommand_FeedOrientation>(kPdlPclXl), Attr("FDRT", "ON"));
    EXPECT_EQ(Build<CPjlCommand_FeedOrientation>(kPdlVector), "");
    EXPECT_EQ(Build<CPjlCommand_FaxECM>(), "");
    manager_.options["pfsst_DevicePF"] = "Other";
    EXPECT_EQ(Build<CPjlCommand_PeelingPrevention>(kPdlPclXl), "");
    record_.SetString(kJiJobType, "Fax");
    // Maybe is not On, so it comes out as OFF and not as a missing line.
    EXPECT_EQ(Build<CPjlCommand_FaxECM>(), Attr("FAECM", "OFF"));
    manager_.options["ECMG3FAX"] = "On";
    EXPECT_EQ(Build<CPjlCommand_FaxECM>(), Attr("FAECM", "ON"));
}

TEST_F(DeviceCommandsTest, ColourSwitches) {
    manager_.options = {
        {"RGBGammaCorrection", "Unlisted"}, {"Brightness", "-3"}, {"InvalidateColorProfile", "On"}};
    EXPECT_EQ(Build<CPjlCommand_RGBGamma>(kPdlPostScript), "");
    manager_.options["pfsst_PostScript"] = "CSRDecomp";
    // Spelled out in full instead of through Attr, this fixes the exact form of the line, quotes
    // and line end included. Unlisted has no gamma entry and falls back to 22.
    EXPECT_EQ(Build<CPjlCommand_RGBGamma>(kPdlPostScript), "@PJL SET JOBATTR=\"@RGBG=22\"\r\n");
    EXPECT_EQ(Build<CPjlCommand_Brightness>(), Attr("PSBR", "-3"));
    EXPECT_EQ(Build<CPjlCommand_InvalidateColorProfile>(), Attr("CPRO", "ON"));
    EXPECT_EQ(Build<CPjlCommand_RGBGamma>(kPdlPclXl), "");
    manager_.options["RGBGammaCorrection"] = "Lightest";
    manager_.options["Brightness"] = "6";
    EXPECT_EQ(Build<CPjlCommand_RGBGamma>(), Attr("RGBG", "10"));
    EXPECT_EQ(Build<CPjlCommand_Brightness>(), "");
}

class PerfectBindingTest : public DeviceCommandsTest {
  protected:
    // The options are replaced as a whole, so the book starts without cover or adjustment
    // settings. Sizes are entered at a hundred times the millimetres written out: 21000 becomes
    // 210.
    void SetUp() override {
        DeviceCommandsTest::SetUp();
        manager_.options = {{"EnablePerfectBinding", "True"},
                            {"FinishingSize", "Trim"},
                            {"BodyPaperSize", "A4"},
                            {"CoverPaperSize", "Cover"},
                            {"CutMethod", "Auto"},
                            {"BindingPosition", "RightBind"}};
        Size("FinishingSize", "Trim", 20000, 28700);
        Size("BodyPaperSize", "A4", 21000, 29700);
        Size("CoverPaperSize", "Cover", 44000, 31000);
        // The same set answers for each macro, so A4 is a standard size while Trim and Cover count
        // as custom.
        seams::SetMacroEvaluator([](const char*, const char*, CstOptionSet& options) {
            options = {"A4", "A3"};
            return true;
        });
    }
    void Size(const char* feature, const char* option, int w, int h) {
        manager_.optionAttributes[{feature, option, "PaperDimension"}] = {std::to_string(w),
                                                                          std::to_string(h)};
    }
};

// Comparing the whole output also fixes the order of the lines and shows that cover settings left
// unset add none. ISXO is 5 because half of 210 - 200 is added for right binding.
TEST_F(PerfectBindingTest, ABookWithItsSizes) {
    EXPECT_EQ(Build<CPjlCommand_PerfectBinding>(),
              Attr("PBRE", "RIGHT") + Attr("PBTC", "FULLBLEED") + Attr("PBBP", "FORMALSIZE") +
                  Attr("PBBW", "210") + Attr("PBBH", "297") + Attr("PBTP", "CUSTOM") +
                  Attr("PBTW", "200") + Attr("PBTH", "287") + Attr("PBCP", "CUSTOM") +
                  Attr("PBCH", "310") + Attr("PBCW", "440") + Attr("ISXO", "5") +
                  Attr("ISXT", "-5") + Attr("ISYO", "0") + Attr("ISYT", "0"));
    record_.SetString(kJiJobType, "Form");
    EXPECT_EQ(Build<CPjlCommand_PerfectBinding>(), "");
    record_.SetString(kJiJobType, "NormalPrint");
    manager_.options["pfsst_DevicePF"] = "Brillen";
    EXPECT_EQ(Build<CPjlCommand_PerfectBinding>(), "");
    manager_.options.erase("pfsst_DevicePF");
    manager_.options["EnablePerfectBinding"] = "true";
    EXPECT_EQ(Build<CPjlCommand_PerfectBinding>(), "");
    manager_.options["EnablePerfectBinding"] = "True";
    // PrepareSizes needs CutMethod, so without it the whole book is dropped, not just PBTC.
    manager_.options.erase("CutMethod");
    EXPECT_EQ(Build<CPjlCommand_PerfectBinding>(), "");
}

// The rows cover equal sizes, a wider body, a wider trim and a higher trim; a null cut expects no
// PBTC. The offset does not depend on the cut result: the last row has no cut, yet gives (210 -
// 200) / 2 = 5.
TEST_F(PerfectBindingTest, CutAndSpineOffset) {
    const struct {
        int bodyW, bodyH, trimW, trimH;
        const char* cut;
        LONG spine;
    } cases[] = {
        {21000, 29700, 21000, 29700, "OFF", 0},
        {21100, 29700, 20000, 29700, "FACE", 5},
        {20000, 29700, 21100, 29000, nullptr, -5},
        {21000, 29700, 20000, 30000, nullptr, 5},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.cut ? c.cut : "none");
        Size("BodyPaperSize", "A4", c.bodyW, c.bodyH);
        Size("FinishingSize", "Trim", c.trimW, c.trimH);
        const std::string out = Build<CPjlCommand_PerfectBinding>();
        if (c.cut)
            EXPECT_NE(out.find(Attr("PBTC", c.cut)), std::string::npos);
        else
            EXPECT_EQ(out.find("PBTC"), std::string::npos);
        // SetUp binds on the right, which adds the offset to a shift of 0, so ISXO equals it.
        EXPECT_NE(out.find(Attr("ISXO", std::to_string(c.spine))), std::string::npos);
    }
}

TEST_F(PerfectBindingTest, CoverAndAdjustments) {
    manager_.options.insert({{"CoverPaperPrintingOptions", "FrontOnly"},
                             {"CoverPaperType", "Coated1"},
                             {"CoverPaperColor", "Auto"},
                             {"CoverPaperTray", "Tray9"},
                             {"BindingPosition", "TopBind"},
                             {"CutMethod", "CutMinForeEdge"},
                             {"EnableFinishingSizeShift", "True"},
                             {"FinishingSizeShift_HeadTail", "-1.5"},
                             {"FinishingSizeShift_Fore", "2"},
                             {"EnableImagePositionShift", "True"},
                             {"ImagePositionShift_Height", "4"},
                             {"ImagePositionShift_Width", "7"},
                             {"EnableTrimAngleShift_HeadTail", "True"},
                             {"TrimAngleShift_Head", "h"},
                             {"TrimAngleShift_Tail", "t"},
                             {"EnableTrimAngleShift_Fore", "True"},
                             {"TrimAngleShift_Fore", "3"},
                             {"EnableTrimPositionShift", "True"},
                             {"TrimPositionShift_HeadTail", "6"},
                             {"EnableCoverPositionShift", "True"},
                             {"CoverPositionShift_Vertical", "3"},
                             {"CoverPositionShift_Horizontal", "2"}});
    // insert keeps values already stored by SetUp, so these two must be assigned to take effect.
    manager_.options["BindingPosition"] = "TopBind";
    manager_.options["CutMethod"] = "CutMinForeEdge";
    const std::string out = Build<CPjlCommand_PerfectBinding>();
    // Attributes joined here must also stand next to each other in the output. CutMinForeEdge
    // brings no offset, so ISXO is the plain height of 4.
    for (const std::string& line :
         {Attr("PBRE", "TOP"), Attr("PBTC", "FACE"), Attr("PBCI", "OUTSIDE"),
          Attr("PBCQ", "COATEDPAPER"), Attr("PBCC", "UNSPECIFIED"), Attr("PBCT", ""),
          Attr("PBAH", "-1.5") + Attr("PBAW", "2"),
          Attr("ISXO", "4") + Attr("ISXT", "-4") + Attr("ISYO", "7") + Attr("ISYT", "7"),
          Attr("PBAT", "h") + Attr("PBAB", "t") + Attr("PBAF", "3"), Attr("PBAV", "6"),
          Attr("PBAX", "-3") + Attr("PBAY", "-2")})
        EXPECT_NE(out.find(line), std::string::npos) << line;
    // Right binding turns the head and tail and the signs.
    manager_.options["BindingPosition"] = "RightBind";
    const std::string right = Build<CPjlCommand_PerfectBinding>();
    for (const std::string& line :
         {Attr("PBAT", "t") + Attr("PBAB", "h") + Attr("PBAF", "-3"), Attr("PBAV", "-6"),
          Attr("PBAX", "-2") + Attr("PBAY", "3"), Attr("PBRE", "RIGHT")})
        EXPECT_NE(right.find(line), std::string::npos) << line;
    // An unreadable image shift drops the four image lines only.
    manager_.options.erase("ImagePositionShift_Width");
    const std::string noImage = Build<CPjlCommand_PerfectBinding>();
    EXPECT_EQ(noImage.find("ISXO"), std::string::npos);
    EXPECT_NE(noImage.find("PBAV"), std::string::npos);
    manager_.options["BindingPosition"] = "Saddle";
    EXPECT_NE(Build<CPjlCommand_PerfectBinding>().find(Attr("PBRE", "")), std::string::npos);
}

}  // namespace
