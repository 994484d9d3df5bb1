/*
 * Checks the screen, colour-processing and resolution commands by comparing the text they build
 * with the text expected for a set of device options. SelectionRows tries the row search alone on
 * a small local table. The other tests share one fixture: they fill the fake device's options from
 * Base, change a few of them and call Build, which makes a new command over the same device and
 * job record. Within a test, options stay as the last step left them until Base replaces the whole
 * map, so the order of the steps matters.
 */
#include "framework/jobheader/pjl_selection.h"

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

using qztest::Attr;
// Joins the attributes in the order listed, so an equality check against the result also fixes the
// order in which a command writes its codes.
std::string Codes(std::initializer_list<std::pair<const char*, int>> codes) {
    std::string out;
    for (const auto& [code, value] : codes) out += Attr(code, std::to_string(value));
    return out;
}
using qztest::Set;

// GoogleTest makes a new fixture object for each test, so options and record fields set in one
// test do not reach the next.
class SelectionTest : public qztest::MachineTest {
  protected:
    // The kind defaults to PCL XL, so a test that wants the PostScript path must ask for it. A new
    // command on every call means that only manager_ and record_ carry state from one build to the
    // next.
    template <typename Command>
    std::string Build(int kind = kPdlPclXl) {
        Command command(&manager_, &record_);
        std::string out;
        return command.BuildForPdl(out, 3, kind);
    }
    // A colour device printing in the recommended mode.
    Options Base(const char* imager, const char* family = "Other") {
        // With imager Tarsk and the default family these options give screen code 5 and no
        // colour-processing codes. Many expectations rest on this start, so changing a value here
        // shifts the rows matched by tests that never name that setting.
        return {{"pfsst_ImagerType", imager},
                {"pfsst_DevicePF", family},
                {"ImageAdjustmentMode", "Recommended"},
                {"OutputColor", "Auto"},
                {"ImageQuality", "Standard"},
                {"ImageType", "Photo"},
                {"Screen", "Auto"},
                {"GuaranteePrint", "Off"},
                {"HalftonePrint", "On"}};
    }
    // The commands hold pointers to these two members, so a test can change an option or a record
    // field and see the effect in its next Build.
    qztest::FakeDeviceModelMgr manager_;
    CJobInfoRecord record_;
};

TEST(SelectionRows, FirstMatchAndTheAnyMask) {
    // Order matters: the last row takes any key with words from 1 to 255, so placed earlier it
    // would hide the rows after it. Only two masks are given per row and the others stay 0.
    const SelectionRow rows[] = {
        {{1, 255}, {10}},
        {{2 | 4, 2}, {20}},
        {{255, 255}, {30}},
    };
    auto find = [&](uint16_t a, uint16_t b) {
        SelectionKey key;
        // The size limits the search to the first two words. If all ten took part, the unused
        // words of 0 would make every row fail.
        key.size = 2;
        key.words = {a, b};
        const SelectionRow* row = FindSelectionRow(rows, key);
        // No row here has the code -1, so that value can stand for a null result.
        return row ? row->codes[0] : -1;
    };
    EXPECT_EQ(find(1, 2), 10);
    // 4 misses mask 1 of the first row, but shares a bit with 2 | 4 = 6 in the second, and 2 meets
    // mask 2.
    EXPECT_EQ(find(4, 2), 20);
    // The second row takes the 4 but refuses the 1, since 1 & 2 is 0. A row must accept every
    // word, so the search goes on to the third.
    EXPECT_EQ(find(4, 1), 30);
    EXPECT_EQ(find(0, 1), -1);    // a word of 0 matches nothing
    // 256 & 255 is 0, so a setting value kept in bit 8 or higher would be refused even by a row
    // that means any value.
    EXPECT_EQ(find(256, 1), -1);  // beyond the any-value mask
}

TEST_F(SelectionTest, GatesAndTheBarcodeRule) {
    manager_.options = Base("Tarsk");
    // For this imager the PostScript kind writes nothing, while the same options built for PCL XL
    // give screen code 5.
    EXPECT_EQ(Build<CPjlCommand_Screen>(kPdlPostScript), "");
    EXPECT_EQ(Build<CPjlCommand_ColorProcessing>(kPdlPostScript), "");
    EXPECT_EQ(Build<CPjlCommand_Resolution>(kPdlPostScript), "");
    // The Form job type silences the screen command even for PCL XL. The type is set to
    // NormalPrint afterwards so that the barcode steps below can produce codes.
    record_.SetString(kJiJobType, "Form");
    EXPECT_EQ(Build<CPjlCommand_Screen>(), "");
    record_.SetString(kJiJobType, "NormalPrint");

    // Barcode mode replaces the normal choice: the screen code becomes 12 instead of 5, and colour
    // processing answers 14 although the family is not Brillen. The mode stays on for the rest of
    // this test.
    manager_.options["BarcodeMode"] = "On";
    EXPECT_EQ(Build<CPjlCommand_Screen>(), Codes({{"TSCR", 12}, {"GSCR", 12}, {"ISCR", 12}}));
    EXPECT_EQ(Build<CPjlCommand_ColorProcessing>(),
              Codes({{"TCPR", 14}, {"GCPR", 14}, {"ICPR", 14}}));
    EXPECT_EQ(Build<CPjlCommand_Resolution>(), Set("RESOLUTION", "600") + Set("BITSPERPIXEL", "1") +
                                                   Set("IMAGEADAPT", "ON") +
                                                   Attr("DRDM", "RASTER"));
    // Gray output removes the colour-processing codes even in barcode mode. It also stays set for
    // the imagers tried next.
    manager_.options["OutputColor"] = "Gray";
    EXPECT_EQ(Build<CPjlCommand_ColorProcessing>(), "");
    // On this imager the barcode rule writes six attributes instead of three, and the ISCR and
    // ITRC codes differ from the others.
    manager_.options["pfsst_ImagerType"] = "BrillenKRC";
    EXPECT_EQ(
        Build<CPjlCommand_Screen>(),
        Codes(
            {{"TSCR", 37}, {"GSCR", 37}, {"ISCR", 38}, {"TTRC", 37}, {"GTRC", 37}, {"ITRC", 38}}));
    // The resolution, depth and adaptation stay the same across imagers under the barcode rule.
    // Only the attributes behind them vary: none here, DRDM and DDQM on ZERO.
    manager_.options["pfsst_ImagerType"] = "MonoBrillenLM1";
    EXPECT_EQ(Build<CPjlCommand_Resolution>(),
              Set("RESOLUTION", "600") + Set("BITSPERPIXEL", "1") + Set("IMAGEADAPT", "ON"));
    manager_.options["pfsst_ImagerType"] = "ZERO";
    EXPECT_EQ(Build<CPjlCommand_Resolution>(),
              Set("RESOLUTION", "600") + Set("BITSPERPIXEL", "1") + Set("IMAGEADAPT", "ON") +
                  Attr("DRDM", "RASTER") + Attr("DDQM", "STANDARD"));
}

TEST_F(SelectionTest, ScreenCodesOfTheFullColourImagers) {
    // Each case lists only its differences from Base, and an empty expected string means that no
    // codes are written. Some cases work as pairs: GuaranteePrint On alone gives 1, but with
    // HighQuality it gives 5 as in the photo case, which shows that the guarantee was dropped
    // before the search.
    const struct {
        const char* name;
        const char* imager;
        Options changes;
        std::string expected;
    } cases[] = {
        {"photo", "Tarsk", {}, Codes({{"TSCR", 5}, {"GSCR", 5}, {"ISCR", 5}})},
        {"eco print turns auto into fineness",
         "Tarsk",
         {{"VerdaPrint", "On"}},
         Codes({{"TSCR", 3}, {"GSCR", 3}, {"ISCR", 3}})},
        {"laser column", "PVNLaser", {}, Codes({{"TSCR", 4}, {"GSCR", 4}, {"ISCR", 4}})},
        {"presentation, column O",
         "ZERO",
         {{"ImageType", "Presentation"}},
         Codes({{"TSCR", 3}, {"GSCR", 6}, {"ISCR", 5}})},
        {"presentation, column T",
         "Tarsk",
         {{"ImageType", "Presentation"}},
         Codes({{"TSCR", 5}, {"GSCR", 5}, {"ISCR", 5}})},
        {"CAD auto screen",
         "Tarsk",
         {{"ImageType", "CAD"}},
         Codes({{"TSCR", 3}, {"GSCR", 3}, {"ISCR", 3}})},
        {"guaranteed",
         "Tarsk",
         {{"GuaranteePrint", "On"}},
         Codes({{"TSCR", 1}, {"GSCR", 1}, {"ISCR", 1}})},
        {"high quality forces guarantee off",
         "Tarsk",
         {{"GuaranteePrint", "On"}, {"ImageQuality", "HighQuality"}},
         Codes({{"TSCR", 5}, {"GSCR", 5}, {"ISCR", 5}})},
        {"high resolution, fineness",
         "TarskV2",
         {{"ImageQuality", "HighResolution"}, {"Screen", "Fineness"}},
         Codes({{"TSCR", 11}, {"GSCR", 11}, {"ISCR", 11}})},
        {"gray halftone off, Tarsk",
         "Tarsk",
         {{"OutputColor", "Gray"}, {"HalftonePrint", "Off"}},
         ""},
        {"gray halftone off, ZERO",
         "ZERO",
         {{"OutputColor", "Gray"}, {"HalftonePrint", "Off"}},
         Codes({{"TSCR", 1}, {"GSCR", 1}, {"ISCR", 1}})},
        {"image type off has no row", "Tarsk", {{"ImageType", "Off"}}, ""},
        {"dual colour",
         "Tarsk",
         {{"OutputColor", "DualColorRed"}, {"Screen", "Gradation"}},
         Codes({{"TSCR", 6}, {"GSCR", 6}, {"ISCR", 6}})},
        {"unknown value", "Tarsk", {{"Screen", "Coarse"}}, ""},
        {"unknown imager", "Other", {}, ""},
        {"Mono, fixed words",
         "Mono",
         {{"OutputColor", "Auto"}, {"Screen", "Gradation"}},
         Codes({{"TSCR", 1}, {"GSCR", 1}, {"ISCR", 1}})},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Replacing the whole map keeps the changes of one case out of the next.
        manager_.options = Base(c.imager);
        for (const auto& [k, v] : c.changes) manager_.options[k] = v;
        EXPECT_EQ(Build<CPjlCommand_Screen>(), c.expected);
    }
    // Unreadable colour counts as gray for the screen, and matches nothing for colour processing.
    manager_.options = Base("Tarsk", "Brillen");
    // The family is Brillen here so that the empty colour-processing result comes from the missing
    // colour. With the colour present, this family gives code 22.
    manager_.options.erase("OutputColor");
    EXPECT_EQ(Build<CPjlCommand_Screen>(), Codes({{"TSCR", 5}, {"GSCR", 5}, {"ISCR", 5}}));
    EXPECT_EQ(Build<CPjlCommand_ColorProcessing>(), "");
    // No device family: no screen codes.
    manager_.options = Base("Tarsk");
    manager_.options.erase("pfsst_DevicePF");
    EXPECT_EQ(Build<CPjlCommand_Screen>(), "");
}

TEST_F(SelectionTest, ColourProcessingOnTheBrillenPlatformOnly) {
    manager_.options = Base("Tarsk");
    EXPECT_EQ(Build<CPjlCommand_ColorProcessing>(), "");
    // Only the family differs from the step above, so the change from no codes to 22 is due to the
    // platform alone.
    manager_.options = Base("Tarsk", "Brillen");
    EXPECT_EQ(
        Build<CPjlCommand_ColorProcessing>(),
        Codes(
            {{"TCPR", 22}, {"GCPR", 22}, {"ICPR", 22}, {"TUCR", 22}, {"GUCR", 22}, {"IUCR", 22}}));
    manager_.options["pfsst_ImagerType"] = "ZERO";
    EXPECT_EQ(
        Build<CPjlCommand_ColorProcessing>(),
        Codes({{"TCPR", 1}, {"GCPR", 1}, {"ICPR", 1}, {"TUCR", 1}, {"GUCR", 1}, {"IUCR", 1}}));
    // High quality does not force the guarantee off here.
    manager_.options["ImageQuality"] = "HighQuality";
    manager_.options["GuaranteePrint"] = "On";
    EXPECT_EQ(Build<CPjlCommand_ColorProcessing>(), "");
    // With the guarantee still on, Standard finds a row, but one that yields only the three CPR
    // codes. A row can therefore leave out the UCR group.
    manager_.options["ImageQuality"] = "Standard";
    EXPECT_EQ(Build<CPjlCommand_ColorProcessing>(), Codes({{"TCPR", 1}, {"GCPR", 1}, {"ICPR", 1}}));
    // Starting again from Base also drops the guarantee set above, which would otherwise become
    // part of this key.
    manager_.options = Base("BrillenKRC", "Brillen");
    manager_.options["ImageAdjustmentMode"] = "ICMAdjustment";
    manager_.options["ICMIntent"] = "Contrast";
    EXPECT_EQ(
        Build<CPjlCommand_ColorProcessing>(),
        Codes(
            {{"TCPR", 25}, {"GCPR", 25}, {"ICPR", 26}, {"TUCR", 25}, {"GUCR", 25}, {"IUCR", 26}}));
}

TEST_F(SelectionTest, ProfilesOfColorBrillenLM1) {
    manager_.options = Base("ColorBrillenLM1", "Brillen");
    manager_.options["pfsst_PostScript"] = "CSRDecomp";
    manager_.options["GraphicsMode"] = "Expert";
    manager_.options["SourceRGBProfile"] = "sRGB";
    manager_.options["RGBColorCorrection"] = "Perceptual";
    // This imager does write codes for PostScript, unlike Tarsk in the gate test.
    const std::string screen = Build<CPjlCommand_Screen>(kPdlPostScript);
    // The closing quote in the searched text ends the number, so 41 cannot be found inside a
    // longer value such as 410.
    EXPECT_NE(screen.find("@TSCR=41\""), std::string::npos);
    EXPECT_NE(screen.find("@ITRC=42\""), std::string::npos);
    const std::string colour = Build<CPjlCommand_ColorProcessing>(kPdlPostScript);
    EXPECT_NE(colour.find("@TCPR=41\""), std::string::npos);
    EXPECT_NE(colour.find("@ICPR=42\""), std::string::npos);
    // Searching for the bare letters covers TUCR, GUCR and IUCR at once.
    EXPECT_EQ(colour.find("UCR"), std::string::npos);
    EXPECT_NE(colour.find("@RGBP=SRGB\""), std::string::npos);
    manager_.options["SourceRGBProfile"] = "AdobeRGB";
    manager_.options["RGBColorCorrection"] = "AbsoluteColorimetric";
    EXPECT_NE(Build<CPjlCommand_ColorProcessing>(kPdlPostScript).find("@RGBP=ADOBERGB\""),
              std::string::npos);
    // The new profile and correction move the screen code from 41 to 55, so these settings take
    // part in the screen choice as well as in colour processing.
    EXPECT_NE(Build<CPjlCommand_Screen>(kPdlPostScript).find("@TSCR=55\""), std::string::npos);
}

TEST_F(SelectionTest, RedTitles) {
    manager_.options = Base("Tarsk", "Brillen");
    manager_.options["pfsst_RedTitle"] = "On";
    manager_.options["ImageType_RedTitle"] = "RT3";
    EXPECT_EQ(
        Build<CPjlCommand_Screen>(),
        Codes(
            {{"TSCR", 75}, {"GSCR", 75}, {"ISCR", 75}, {"TTRC", 75}, {"GTRC", 75}, {"ITRC", 75}}));
    EXPECT_NE(Build<CPjlCommand_ColorProcessing>().find("@TCPR=72\""), std::string::npos);
    // RT9 has a colour-processing row but no screen row, so the two red-title tables do not cover
    // the same types.
    manager_.options["ImageType_RedTitle"] = "RT9";
    EXPECT_EQ(Build<CPjlCommand_Screen>(), "");
    EXPECT_NE(Build<CPjlCommand_ColorProcessing>().find("@TCPR=78\""), std::string::npos);
    // Red titles are still on. Without a red-title type, the colour key uses the ordinary
    // ImageType from Base.
    manager_.options.erase("ImageType_RedTitle");
    EXPECT_NE(Build<CPjlCommand_ColorProcessing>().find("@TCPR=71\""), std::string::npos);  // Photo
}

TEST_F(SelectionTest, ResolutionTables) {
    // Whole strings are compared, so a setting that must be left out is checked too: KRC with
    // smoothing off expects no IMAGEADAPT. The guarantee turns adaptation off at HighResolution
    // but leaves it on at HighQuality.
    const struct {
        const char* name;
        const char* imager;
        const char* family;
        Options changes;
        std::string expected;
    } cases[] = {
        {"Tarsk, high resolution, guaranteed",
         "Tarsk",
         "Other",
         {{"ImageQuality", "HighResolution"}, {"GuaranteePrint", "On"}},
         Set("RESOLUTION", "1200") + Set("BITSPERPIXEL", "1") + Set("IMAGEADAPT", "OFF") +
             Attr("DRDM", "RASTER")},
        {"PVN fast",
         "PVNLED",
         "Other",
         {},
         Set("RESOLUTION", "300") + Set("BITSPERPIXEL", "8") + Set("IMAGEADAPT", "ON") +
             Attr("DRDM", "PVNFAST")},
        {"ZERO gray halftone off",
         "ZERO",
         "Other",
         {{"OutputColor", "Gray"}, {"HalftonePrint", "Off"}},
         Set("RESOLUTION", "600") + Set("BITSPERPIXEL", "1") + Set("IMAGEADAPT", "ON") +
             Attr("DRDM", "RASTER") + Attr("DDQM", "STANDARD")},
        {"TarskV2 gray halftone off",
         "TarskV2",
         "Other",
         {{"OutputColor", "Gray"}, {"HalftonePrint", "Off"}},
         Set("RESOLUTION", "600") + Set("BITSPERPIXEL", "8") + Set("IMAGEADAPT", "ON") +
             Attr("DRDM", "RASTER") + Attr("DDQM", "STANDARD")},
        {"half speed on Tarsk", "Tarsk", "Other", {{"ImageQuality", "HalfSpeed"}}, ""},
        {"half speed on ZERO",
         "ZERO",
         "Other",
         {{"ImageQuality", "HalfSpeed"}},
         Set("RESOLUTION", "600") + Set("BITSPERPIXEL", "8") + Set("IMAGEADAPT", "ON") +
             Attr("DRDM", "RASTER") + Attr("DDQM", "HIGHQUALITY")},
        {"high quality adapts",
         "Tarsk",
         "Other",
         {{"ImageQuality", "HighQuality"}, {"GuaranteePrint", "On"}},
         Set("RESOLUTION", "600") + Set("BITSPERPIXEL", "8") + Set("IMAGEADAPT", "ON") +
             Attr("DRDM", "RASTER")},
        {"KRC smoothing on",
         "BrillenKRC",
         "Brillen",
         {{"BitmapTextSmoothing", "On"}},
         Set("RESOLUTION", "600") + Set("BITSPERPIXEL", "1") + Set("IMAGEADAPT", "OFF") +
             Attr("DRDM", "RASTER")},
        {"KRC smoothing off",
         "BrillenKRC",
         "Brillen",
         {{"BitmapTextSmoothing", "Off"}},
         Set("RESOLUTION", "600") + Set("BITSPERPIXEL", "8") + Attr("DRDM", "KRC")},
        {"LM1 has no high resolution",
         "ColorBrillenLM1",
         "Brillen",
         {{"ImageQuality", "HighResolution"}},
         ""},
        {"mono LM1 high resolution smoothing on",
         "MonoBrillenLM1",
         "Brillen",
         {{"ImageQuality", "HighResolution"}, {"BitmapTextSmoothing", "On"}},
         Set("RESOLUTION", "600") + Set("BITSPERPIXEL", "1") + Set("IMAGEADAPT", "OFF") +
             Attr("DRDM", "RASTER")},
        {"unlisted quality", "Tarsk", "Other", {{"ImageQuality", "Draft"}}, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The family is given per case because the KRC and LM1 imagers are tried on the Brillen
        // platform.
        manager_.options = Base(c.imager, c.family);
        for (const auto& [k, v] : c.changes) manager_.options[k] = v;
        EXPECT_EQ(Build<CPjlCommand_Resolution>(), c.expected);
    }
}

}  // namespace
