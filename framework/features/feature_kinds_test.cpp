/*
 * Exercises the plug-in features whose defaults or current values are worked out from something
 * else: the locale, other settings, the DEVMODE, the printer's pre-configuration or an installed
 * component. A test sets these conditions, mostly through the fixture's manager_, has Make build
 * the feature by way of the registry's name-to-kind mapping, and then compares what the feature
 * answers with what Stored finds in the private block. Conditions for a default must be in place
 * before the feature object is made, because an object can keep the default it has worked out.
 * InputBinTest covers the one pair of settings that is kept in step in both directions, the bin
 * and the PostScript core's slot.
 */
#include "framework/features/feature_kinds.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "framework/features/feature_registry.h"
#include "framework/features/testing/feature_fixture.h"
#include "framework/util/hex_text.h"
#include "platform/com/combase.h"
#include "platform/gdi/devmode.h"
#include "platform/modules/module.h"
#include "platform/registry/registry.h"
#include "platform/spooler/winspool.h"
#include "testing/user_id_server.h"

namespace Qzpf {
namespace {

using featuretest::Core;

// One plug-in feature per kind, kept in the private block, with options the
// kinds may answer.
constexpr char kDescription[] = R"(*DefaultStringDLL: StringRes
*Feature: RESDLL
{
    *Option: StringRes
    {
        *Name: "kinds.dll"
    }
}
*Feature: Units
{
    *DefaultOption: Inches
    *Option: Inches
    *Option: Millimeter
}
*Feature: TTOption
{
    *DefaultOption: Download
    *Option: Download
    *Option: Bitmap
    *Option: SubDev
}
*Feature: TrueTypeFont
{
    *DefaultOption: Download
    *Option: Download
}
*Feature: RegionalPaperSetting
{
    *DefaultOption: Mm
    *Option: Mm
}
*Feature: SwitchPaperSize
{
    *DefaultOption: Taiwan
    *Option: Taiwan
}
*Feature: wmPreviewInColor
{
    *DefaultOption: On
    *Option: On
    *Option: Off
}
*Feature: AccountingSystem
{
    *DefaultOption: Advanced
    *Option: Standard
    *Option: Advanced
}
*Feature: FunctionSettings
{
    *DefaultOption: FS_Default
    *Option: FS_Default
}
*Feature: SpecifyZoomValue
{
    *InputType: Text
    *DefaultOption: "100"
    *DataType: STR(16)
    *OEMDataType: TEMPORARY
}
*Feature: IndependentScaling
{
    *OEMDataType: TEMPORARY
    *DataType: STR(32)
    *DefaultOption: On
    *Option: On
    *Option: Off
}
*Feature: MarginShiftPosition
{
    *OEMDataType: TEMPORARY
    *DataType: STR(32)
    *DefaultOption: NoShift
    *CustomizeFlag: NotChange
    *CustomizedDefault: NoShift
    *Option: NoShift
    *Option: Portrait_Left
}
*Feature: DefaultSource
{
    *OEMDataType: TEMPORARY
    *DataType: STR(32)
    *DefaultOption: Auto
    *Option: Auto
    *Option: Tray1
}
*Feature: wmLogfont
{
    *InputType: Logfont
    *DefaultOption: ""
    *DataType: BYTE(92)
    *OEMDataType: TEMPORARY
}
*Feature: FormFolder
{
    *InputType: Text
    *DefaultOption: ""
    *DataType: STR(260)
}
*Feature: SpecialPagesSummary
{
    *DefaultOption: ""
    *DataType: BYTE(100)
}
*Feature: InputBin
{
    *OEMDataType: TEMPORARY
    *DataType: STR(32)
    *DefaultOption: Auto
    *Option: Auto
    {
        *PPDKeywordMap: Auto
    }
    *Option: Tray1
    {
        *PPDKeywordMap: Tray1
    }
    *Option: Tray1Large
    {
        *PPDKeywordMap: Tray1
    }
    *Option: Tray2
    {
        *PPDKeywordMap: Tray2
    }
    *Option: Envelope
}
)";

// Strings the defaults are put together from: 128 turns up as the character set and QZ Mincho as
// the face name of wmLogfont, while QZ Driver and Forms become the last two folders of FormFolder.
constexpr char kStrings[] =
    "STRINGTABLE\nBEGIN\n 21090, \"128\"\n 50109, \"QZ Mincho\"\n 20836, \"QZ Driver\"\n"
    " 26105, \"Forms\"\nEND\n";

class KindsTest : public featuretest::FeatureFixture {
  protected:
    // The module's name must match the kinds.dll that the description gives under RESDLL, and the
    // module has to exist before a feature looks up a string. The locale set here is the metric
    // baseline for tests that set none of their own.
    void SetUp() override {
        FeatureFixture::SetUp();
        WriteModule(u"kinds", kStrings);
        setLocale(u"49", u"0", u"9");
    }
    // A fresh feature object of the kind its name selects.
    std::unique_ptr<CFeature> Make(const char* name, Core core = Core::Unidrv) {
        // The container is built on first use and again only when the core changes, so features
        // made for one core share it. They are given a plain pointer to it, so do not go on using
        // a feature after a call that switches the core.
        if (container_ == nullptr || core != core_) {
            Build(kDescription, core);
            core_ = core;
        }
        // The kind depends on the core as well as the name, so the same name can give a different
        // class on each core.
        return MakePlugInFeature(FeatureKindForName(name, core == Core::Unidrv), &manager_,
                                 container_.get(), name, Node(name), core == Core::Unidrv);
    }
    // Makes a new object on every call, so a default kept by an earlier object never shows. The
    // text returned starts with the attribute's type, as in ascii:Inches.
    std::string Default(const char* name, Core core = Core::Unidrv) {
        auto feature = Make(name, core);
        return Attribute(*feature, "DefaultOption");
    }

    // The core Make last built container_ for. It means nothing while container_ is null, which is
    // why Make tests the pointer first.
    Core core_ = Core::Unidrv;
};

TEST_F(KindsTest, TheRegistryMakesEachKindsClass) {
    EXPECT_NE(dynamic_cast<CFeature_Units*>(Make("Units").get()), nullptr);
    EXPECT_NE(dynamic_cast<CFeature_TrueTypeFont*>(Make("TrueTypeFont").get()), nullptr);
    // On the PostScript core the class goes with the name TTOption, and TrueTypeFont is made as
    // something else.
    EXPECT_EQ(dynamic_cast<CFeature_TrueTypeFont*>(Make("TrueTypeFont", Core::PostScript).get()),
              nullptr);
    EXPECT_NE(dynamic_cast<CFeature_TrueTypeFont*>(Make("TTOption", Core::PostScript).get()),
              nullptr);
    EXPECT_NE(dynamic_cast<CFeature_LogFont*>(Make("wmLogfont").get()), nullptr);
    EXPECT_NE(dynamic_cast<CFeature_SwitchPaperSize*>(Make("SwitchPaperSize").get()), nullptr);
}

TEST_F(KindsTest, LocaleDefaults) {
    // The country decides the paper and font defaults, the measurement system decides Units. The
    // font defaults follow the country only while PDLKind is PCL: country 7 gives Bitmap then, but
    // the description's Download when PDLKind is PS or not set. A country outside the table, such
    // as 999, gets Legal13 and Taiwan.
    struct Case {
        std::u16string country, measure;
        std::map<std::string, std::string> settings;
        const char* feature;
        std::string expected;
    } cases[] = {
        {u"49", u"0", {}, "Units", "ascii:Millimeter"},
        {u"1", u"1", {}, "Units", "ascii:Inches"},
        {u"1", u"", {}, "Units", "ascii:Inches"},  // unreadable
        {u"7", u"0", {{"PDLKind", "PCL"}}, "TTOption", "ascii:Bitmap"},
        {u"359", u"0", {{"PDLKind", "PCL"}}, "TrueTypeFont", "ascii:UseTrueTypeFont"},
        {u"49", u"0", {{"PDLKind", "PCL"}}, "TTOption", "ascii:SubDev"},
        {u"",
         u"0",
         {{"PDLKind", "PCL"}},
         "TrueTypeFont",
         "ascii:UseTrueTypeFontReplacePrinterFont"},
        {u"7", u"0", {{"PDLKind", "PS"}}, "TTOption", "ascii:Download"},  // the description's
        {u"7", u"0", {}, "TTOption", "ascii:Download"},
        {u"86", u"0", {}, "RegionalPaperSetting", "ascii:Kai"},
        {u"86", u"0", {}, "SwitchPaperSize", "ascii:GCO"},
        {u"852", u"0", {}, "SwitchPaperSize", "ascii:GCO"},
        {u"886", u"0", {}, "SwitchPaperSize", "ascii:Taiwan"},
        {u"1", u"0", {}, "RegionalPaperSetting", "ascii:Inch"},
        {u"593", u"0", {}, "RegionalPaperSetting", "ascii:Legal"},
        {u"81", u"0", {}, "RegionalPaperSetting", "ascii:Mm"},
        {u"981", u"0", {}, "RegionalPaperSetting", "ascii:Legal13"},
        {u"999", u"0", {}, "RegionalPaperSetting", "ascii:Legal13"},  // not in the table
        {u"999", u"0", {}, "SwitchPaperSize", "ascii:Taiwan"},
        {u"", u"0", {}, "SwitchPaperSize", "ascii:Taiwan"},
    };
    for (const Case& c : cases) {
        setLocale(c.country, c.measure, u"9");
        // Replaces the whole map, so a PDLKind from one case cannot leak into the next.
        manager_.options = c.settings;
        EXPECT_EQ(Default(c.feature), c.expected)
            << c.feature << " " << qz::ToUtf8(c.country) << " " << qz::ToUtf8(c.measure);
    }
}

TEST_F(KindsTest, KeptDefaultsDoNotFollowLaterChanges) {
    auto units = Make("Units");
    EXPECT_EQ(Attribute(*units, "DefaultOption"), "ascii:Millimeter");
    // The object made earlier stays with Millimeter after this, while the new one that Default
    // makes answers Inches. A changed locale therefore takes effect only through a new feature
    // object.
    setLocale(u"1", u"1", u"1");
    EXPECT_EQ(Attribute(*units, "DefaultOption"), "ascii:Millimeter");
    EXPECT_EQ(Default("Units"), "ascii:Inches");
}

TEST_F(KindsTest, CountryTableHasEveryRow) {
    const DWORD codes[] = {1,   2,   51,  52,  54,  55,  56,  57,  58,  593, 60,  62,  63,  65,
                           66,  82,  84,  86,  852, 886, 81,  7,   20,  27,  30,  31,  32,  33,
                           34,  36,  39,  40,  41,  43,  44,  45,  46,  47,  48,  49,  61,  64,
                           90,  91,  92,  212, 213, 216, 254, 263, 351, 353, 358, 359, 420, 421,
                           961, 962, 963, 965, 966, 967, 968, 971, 972, 973, 974, 981};
    // Guards the list above against a code being dropped or added by accident, which the loop
    // alone would not notice.
    static_assert(std::size(codes) == 68);
    for (DWORD code : codes) {
        PCSTR regional = nullptr, switchPaper = nullptr;
        EXPECT_TRUE(LookupRegionalPaper(code, regional, switchPaper)) << code;
    }
    PCSTR regional = nullptr, switchPaper = nullptr;
    // Codes next to or between those in the table, such as 53 between 52 and 54 or 594 after 593,
    // so that a lookup matching ranges or nearest rows would be caught.
    for (DWORD code : {0u, 3u, 50u, 53u, 59u, 87u, 594u})
        EXPECT_FALSE(LookupRegionalPaper(code, regional, switchPaper)) << code;
}

TEST_F(KindsTest, PreviewInColorFollowsTheColourSettings) {
    // Either setting alone is enough to turn the colour preview off: Mono in ColorSwitch or Gray
    // in OutputColor. With neither present the answer is On.
    struct Case {
        std::map<std::string, std::string> settings;
        std::string expected;
    } cases[] = {
        {{}, "ascii:On"},
        {{{"ColorSwitch", "Mono"}}, "ascii:Off"},
        {{{"OutputColor", "Gray"}}, "ascii:Off"},
        {{{"ColorSwitch", "Color"}, {"OutputColor", "Color"}}, "ascii:On"},
    };
    for (const Case& c : cases) {
        manager_.options = c.settings;
        EXPECT_EQ(Default("wmPreviewInColor"), c.expected);
    }
}

TEST_F(KindsTest, FunctionSettingsIsDerivedFromFinishing) {
    using Settings = std::map<std::string, std::string>;
    // Several finishing settings can be active at once, but one option has to be reported.
    // Punching with offset wins over a fold, and a StapleInMenu of Off lets the folding type
    // decide. A cover or separator counts only when it is switched on and also comes from the
    // Interposer: a front cover from Tray1 leaves FS_Default.
    struct Case {
        Settings settings;
        std::string expected;
    } cases[] = {
        {{}, "FS_Default"},
        {{{"OffsetStacking", "On"},
          {"PunchHoleInMenu", "2Holes"},
          {"FoldingType", "ZTriFoldSingleInside"}},
         "FS_Punch_Offset"},
        {{{"OffsetStacking", "On"}, {"PunchHoleInMenu", "None"}}, "FS_Offset"},
        {{{"OffsetStacking", "None"}, {"PunchHoleInMenu", "2Holes"}}, "FS_Punch"},
        {{{"StapleInMenu", "TopLeft"}}, "FS_Staple"},
        {{{"StapleInMenu", "Off"}, {"FoldingType", "BiFoldAndStapleMultiple"}}, "FS_SaddleStaple"},
        {{{"FoldingType", "BiFoldMutiple"}}, "FS_BiFold"},
        {{{"FoldingType", "CTriFoldSingleOutside"}}, "FS_CFold"},
        {{{"FoldingType", "ZTriFoldSingleOutside"}}, "FS_ZFold"},
        {{{"AddBackCover", "On"}, {"BackCoverTray", "Interposer"}}, "FS_Interposer"},
        {{{"AddFrontCover", "On"}, {"FrontCoverTray", "Tray1"}}, "FS_Default"},
        {{{"InsertSeparators", "True"}, {"SeparatorTray", "Interposer"}}, "FS_Interposer"},
        {{{"Stacker", "True"}}, "FS_HCStacker"},
        {{{"Stacker", "False"}}, "FS_Default"},
    };
    // One object serves all the cases, which works because the value is derived anew at each read
    // and not kept like the locale defaults.
    auto feature = Make("FunctionSettings");
    for (const Case& c : cases) {
        manager_.options = c.settings;
        EXPECT_EQ(Current(*feature), c.expected);
        PCSTR option = nullptr;
        // The DEVMODE is all zeros and still yields the same option, so the answer comes from the
        // manager's settings and not from the structure passed in.
        DEVMODEW devmode{};
        ASSERT_EQ(feature->GetOptionFromDevmode(&devmode, sizeof devmode, &option), S_OK);
        EXPECT_EQ(std::string(option), c.expected);
    }
}

TEST_F(KindsTest, ZoomIsTheFitOfPaperOntoOutputWhileTheApplicationDoesNotZoom) {
    auto feature = Make("SpecifyZoomValue");
    // The value to be read whenever the zoom is not calculated, that is, when ApplicationZoom is
    // On or not set.
    ASSERT_EQ(StoreDirectly(kModelKeyPlugIn, "SpecifyZoomValue", "150"), S_OK);
    // All sheets get the same paper dimension and differ only in their imageable area, so the
    // expected zooms can come only from the areas.
    auto sheet = [&](const std::string& option, std::vector<std::string> area) {
        manager_.optionAttributes[{"PaperSize", option, "PaperDimension"}] = {"210000", "297000"};
        manager_.optionAttributes[{"PaperSize", option, "ImageableArea"}] = std::move(area);
    };
    // Areas as the manager hands them out: bottom, top, right, left.
    sheet("A4", {"292000", "5000", "205000", "5000"});
    // A4's area is 205000 - 5000 = 200000 wide and 292000 - 5000 = 287000 high, Target's is 190000
    // by 277000. The ratios are 95 and 96.5 percent, and the smaller is taken so that the page
    // fits both ways: 95.
    sheet("Target", {"282000", "5000", "195000", "5000"});
    // An area of 1 by 1. Fitting it onto A4 would take 200000 times its width, or 20000000
    // percent, which is cut to 9999.
    sheet("Speck", {"1001", "1000", "1001", "1000"});
    // An output size without attributes gives 0, whereas a missing OutputPaperSize setting makes
    // the read fail.
    struct Case {
        std::map<std::string, std::string> settings;
        std::string expected;
    } cases[] = {
        {{{"ApplicationZoom", "Off"}, {"PaperSize", "A4"}, {"OutputPaperSize", "Target"}}, "95"},
        {{{"ApplicationZoom", "Off"}, {"PaperSize", "A4"}, {"OutputPaperSize", "SameAsPaperSize"}},
         "100"},
        // Never more than four digits.
        {{{"ApplicationZoom", "Off"}, {"PaperSize", "Speck"}, {"OutputPaperSize", "A4"}}, "9999"},
        {{{"ApplicationZoom", "Off"}, {"PaperSize", "A4"}, {"OutputPaperSize", "Unknown"}}, "0"},
        {{{"ApplicationZoom", "Off"}, {"PaperSize", "A4"}}, "E_FAIL"},
        {{{"ApplicationZoom", "On"}, {"PaperSize", "A4"}, {"OutputPaperSize", "Target"}}, "150"},
        {{}, "150"},
    };
    for (const Case& c : cases) {
        manager_.options = c.settings;
        // Has to follow the assignment above, which replaces the whole map and would discard it.
        manager_.options["PDLKind"] = "PS";
        EXPECT_EQ(Current(*feature), c.expected);
    }
}

TEST_F(KindsTest, IndependentScalingIsOffUnlessThePreConfigurationShowsIt) {
    auto feature = Make("IndependentScaling");
    ASSERT_EQ(Set(*feature, "On"), S_OK);
    // The write goes through and is stored; only reading is masked. The other branch, with
    // display=show in the pre-configuration, is covered by PreConfigurationComesBeforeTheLocale.
    EXPECT_EQ(Stored(kModelKeyPlugIn, "IndependentScaling"), "On");
    EXPECT_EQ(Current(*feature), "Off");
}

TEST_F(KindsTest, MarginShiftPositionIsNotHeldByTheCustomizeLock) {
    manager_.customized = true;
    auto shift = Make("MarginShiftPosition");
    // A plain feature of the same name, to show what the lock does to it: S_FALSE, which still
    // passes a SUCCEEDED check, and the customized default NoShift on reading, although
    // Portrait_Left has just been set through the other object.
    auto plain = PlugIn("MarginShiftPosition");
    ASSERT_EQ(Set(*shift, "Portrait_Left"), S_OK);
    EXPECT_EQ(Current(*shift), "Portrait_Left");
    EXPECT_EQ(Set(*plain, "Portrait_Left"), S_FALSE);  // the plain feature is locked
    EXPECT_EQ(Current(*plain), "NoShift");
}

TEST_F(KindsTest, DefaultSourceReportsTheFormSourceOfTheDevmode) {
    DEVMODEW devmode{};
    devmode.dmSize = sizeof(DEVMODEW);
    devmode.dmDefaultSource = DMBIN_FORMSOURCE;
    // The manager keeps a pointer to this local, so the change made to devmode near the end of the
    // test is seen by the next Current.
    manager_.publicDevmode = &devmode;
    auto feature = Make("DefaultSource");
    ASSERT_EQ(Set(*feature, "Tray1"), S_OK);
    // The form source in the DEVMODE overrides the option just stored, without replacing it: Tray1
    // is back at the end of the test.
    EXPECT_EQ(Current(*feature), "FormSource");
    PCSTR option = nullptr;
    DEVMODEW given = devmode;
    // The manager's DEVMODE still says form source, so this shows that GetOptionFromDevmode goes
    // by the structure it is given.
    given.dmDefaultSource = DMBIN_AUTO;
    ASSERT_EQ(feature->GetOptionFromDevmode(&given, sizeof given, &option), S_OK);
    EXPECT_STRNE(option, "FormSource");
    // A DEVMODE too short to hold the field is not read there.
    given.dmDefaultSource = DMBIN_FORMSOURCE;
    // dmDefaultSource lies at byte 88 of a DEVMODEW, beyond these 80. The buffer size passed is
    // still the full one, so it is dmSize that has to be checked.
    given.dmSize = 80;
    ASSERT_EQ(feature->GetOptionFromDevmode(&given, sizeof given, &option), S_OK);
    EXPECT_STRNE(option, "FormSource");
    // A source other than the form source is not translated into an option; the stored one is
    // returned.
    devmode.dmDefaultSource = DMBIN_MANUAL;
    EXPECT_EQ(Current(*feature), "Tray1");
}

TEST_F(KindsTest, LogFontReplacesEmptyValuesByItsDefault) {
    auto made = Make("wmLogfont");
    // Borrowed from made, which has to stay alive for the rest of the test, as does the font
    // reference taken from it.
    auto* feature = dynamic_cast<CFeature_LogFont*>(made.get());
    ASSERT_NE(feature, nullptr);
    const LOGFONTW& font = feature->DefaultFont();
    EXPECT_EQ(font.lfHeight, 72);
    EXPECT_EQ(font.lfWeight, 400);
    EXPECT_EQ(font.lfQuality, 2);
    EXPECT_EQ(font.lfCharSet, 128);
    EXPECT_EQ(std::u16string(font.lfFaceName), u"QZ Mincho");

    // The stored value is all zero bytes: it reads back as the default.
    BYTE buffer[92];
    // Filled with a pattern so that bytes GetValue failed to write would differ from the default.
    // 92 is the size of a LOGFONTW: 20 bytes of longs, 8 single bytes and 64 for the face name.
    std::memset(buffer, 0xAB, sizeof buffer);
    DWORD size = sizeof buffer;
    ASSERT_EQ(feature->GetValue(buffer, &size), S_OK);
    ASSERT_EQ(size, 92u);
    EXPECT_EQ(std::memcmp(buffer, &font, 92), 0);
    // A smaller buffer is never written past its end.
    BYTE small[40];
    size = sizeof small;
    EXPECT_TRUE(FAILED(feature->GetValue(small, &size)));

    EXPECT_EQ(Current(*feature), feature->DefaultHex());
    // The default is handed out as raw bytes, while Current reads the same font as hex text.
    EXPECT_EQ(Attribute(*feature, "DefaultOption").substr(0, 6), "bytes:");

    // Zero bytes and zero texts are written as the default.
    const BYTE zeros[92] = {};
    ASSERT_EQ(feature->SetValue(zeros, sizeof zeros), S_OK);
    // The substitution is made on writing too, so the block holds the real default and not the
    // zeros.
    EXPECT_EQ(Stored(kModelKeyPlugIn, "wmLogfont"), feature->DefaultHex());
    LOGFONTW other = font;
    // One changed field is enough to make a font that is not empty, and such a font must pass
    // through unchanged.
    other.lfHeight = 10;
    const std::string otherHex =
        BytesToHexString(reinterpret_cast<const BYTE*>(&other), sizeof other);
    ASSERT_EQ(Set(*feature, otherHex.c_str()), S_OK);
    EXPECT_EQ(Current(*feature), otherHex);
    // Two zero bytes, far short of a whole font, are also taken as empty and not refused for their
    // length.
    ASSERT_EQ(Set(*feature, "0000"), S_OK);
    EXPECT_EQ(Stored(kModelKeyPlugIn, "wmLogfont"), feature->DefaultHex());
    // The DEVMODE form fills an empty font too, and refuses missing pairs.
    DEVMODEW devmode{};
    devmode.dmSize = sizeof devmode;
    // Stores a different font first, so that the default found afterwards must have been written
    // by SetOptions.
    ASSERT_EQ(Set(*feature, otherHex.c_str()), S_OK);
    const PRINT_FEATURE_OPTION pair{"wmLogfont", ""};
    DWORD written = 0, result = 0;
    ASSERT_EQ(feature->SetOptions(&devmode, sizeof devmode, TRUE, &pair, 1, &written, &result),
              S_OK);
    EXPECT_EQ(Stored(kModelKeyPlugIn, "wmLogfont"), feature->DefaultHex());
    EXPECT_NE(feature->SetOptions(&devmode, sizeof devmode, TRUE, nullptr, 1, &written, &result),
              S_OK);
}

TEST_F(KindsTest, FormFolderDefaultsToTheDocumentsFolderOfTheDriver) {
    // The first part of the path comes from this variable, followed by Documents and the two
    // folder names from the string table. It is set before Default makes the feature.
    setEnvironment(u"PUBLIC", u"C:\\Users\\Public");
    EXPECT_EQ(Default("FormFolder"), "ascii:C:\\Users\\Public\\Documents\\QZ Driver\\Forms");
}

TEST_F(KindsTest, SpecialPagesSummaryDefaultsToAZeroBlockOfTheDeclaredSize) {
    // The count in BYTE(n) is used only when it is plausible. A missing, zero or huge count falls
    // back to 8283 bytes, so a bad description cannot cause a giant allocation.
    struct Case {
        const char* dataType;
        DWORD expected;
    } cases[] = {
        {"BYTE(100)", 100},
        {"BYTE", 8283},
        {"BYTE(0)", 8283},
        {"BYTE(4000000000)", 8283},  // not believed
    };
    for (const Case& c : cases) {
        // Each case needs its own description, so the container is built here and the feature
        // constructed directly; Make would use kDescription or the container already there.
        Build(std::string("*Feature: SpecialPagesSummary\n{\n *DefaultOption: \"\"\n *DataType: ") +
                  c.dataType + "\n}\n",
              Core::Unidrv);
        CFeature_SpecialPageSummary feature(&manager_, container_.get(), "SpecialPagesSummary",
                                            Node("SpecialPagesSummary"));
        DWORD type = 0, size = 0;
        const BYTE* data = nullptr;
        ASSERT_EQ(feature.GetAttribute("DefaultOption", &type, &data, &size), S_OK);
        EXPECT_EQ(size, c.expected) << c.dataType;
        EXPECT_TRUE(std::all_of(data, data + size, [](BYTE b) { return b == 0; }));
    }
}

TEST_F(KindsTest, AccountingSystemIsStandardUnlessTheComponentCanBeCreated) {
    qztest::FakeUserIdServer::InstallModule();
    // A lambda returning void, as ASSERT_TRUE requires. A failure leaves only the lambda, not the
    // test.
    auto registerServer = [] { ASSERT_TRUE(qztest::FakeUserIdServer::Register()); };
    // Without a readable feature set the description's Advanced stands. Any set but QZ gives
    // Standard, even with the component registered. For QZ the component must really be created:
    // being registered is not enough when creation answers E_OUTOFMEMORY.
    struct Case {
        const char* what;
        const char* featureSet;  // null: not readable
        bool registered;
        HRESULT create;
        std::string expected;
    } cases[] = {
        {"no feature set", nullptr, false, S_OK, "ascii:Advanced"},
        {"another feature set", "XY", true, S_OK, "ascii:Standard"},
        {"component not installed", "QZ", false, S_OK, "ascii:Standard"},
        {"component installed", "QZ", true, S_OK, "ascii:Advanced"},
        {"component refuses", "QZ", true, E_OUTOFMEMORY, "ascii:Standard"},
    };
    for (const Case& c : cases) {
        // Removes the registration left by the case before. Without this the third case, which
        // expects the component not to be installed, would find the one registered by the second.
        RegDeleteKeyW(HKEY_CLASSES_ROOT,
                      u"CLSID\\{F2A5AEC9-686E-4C95-BD6D-DD58DD40E3A7}\\InprocServer32");
        if (c.registered) registerServer();
        qztest::FakeUserIdServer::CreateAnswer() = c.create;
        manager_.options.clear();
        if (c.featureSet != nullptr) manager_.options["pfsst_FeatureSet"] = c.featureSet;
        EXPECT_EQ(Default("AccountingSystem"), c.expected) << c.what;
    }
    // The module registration is not tied to this fixture's lifetime, so it is taken back for the
    // tests that follow.
    qz::UnregisterBuiltinModule(u"qzuserid.dll");
}

// A copy of the sample package whose pre-configuration sets the kinds.
TEST_F(KindsTest, PreConfigurationComesBeforeTheLocale) {
    // The package is copied below the fixture's root because its configuration is edited, and the
    // sample itself must stay as it is for other tests.
    const std::filesystem::path package = root() / "package";
    std::filesystem::copy(qztest::sourceDir() / "samples" / "qzsample", package,
                          std::filesystem::copy_options::recursive);
    std::string cfg;
    {
        // Read in binary so that line ends stay as they are, and in a block of its own so that the
        // file is closed before it is written again.
        std::ifstream in(package / "qzsample.cfg", std::ios::binary);
        cfg.assign(std::istreambuf_iterator<char>(in), {});
    }
    const size_t at = cfg.find("[QZ_Sample_5500_PCL_PS_Series]");
    ASSERT_NE(at, std::string::npos);
    // Inserted directly after the section's heading line, so the keys belong to that section and
    // not to the next one.
    cfg.insert(cfg.find('\n', at) + 1,
               "Paper_Setting.default=2\nPaper_Switch_8K16K.enforced=1\n"
               "Font_subst.enforced=2\nIndependentScaling.display=show\n");
    // The temporary stream is closed at the end of this statement, so the text is on disk before
    // the package is installed.
    std::ofstream(package / "qzsample.cfg", std::ios::binary) << cfg;
    const auto installed = qz::InstallDriverPackage(package, u"QZ Preconfigured");
    HANDLE printer = nullptr;
    std::u16string name = u"QZ Preconfigured";
    ASSERT_TRUE(OpenPrinterW(name.data(), &printer, nullptr));
    manager_.printer = printer;

    // By this locale alone RegionalPaperSetting would be Inch, so the Kai below can only come from
    // the pre-configuration. Units has no key there and still follows the locale.
    setLocale(u"1", u"1", u"1");
    manager_.options["PDLKind"] = "PCL";
    EXPECT_EQ(Default("RegionalPaperSetting"), "ascii:Kai");
    EXPECT_EQ(Default("SwitchPaperSize"), "ascii:GCO");
    EXPECT_EQ(Default("TrueTypeFont"), "ascii:UsePrinterFont");
    EXPECT_EQ(Default("TTOption"), "ascii:UsePrinterFont");  // the same key for both
    EXPECT_EQ(Default("Units"), "ascii:Inches");             // not pre-configured
    auto scaling = Make("IndependentScaling");
    ASSERT_EQ(Set(*scaling, "On"), S_OK);
    // With display=show in the pre-configuration the stored On is reported instead of being masked
    // as Off.
    EXPECT_EQ(Current(*scaling), "On");
    ClosePrinter(printer);
}

class InputBinTest : public KindsTest {
  protected:
    void SetUp() override {
        KindsTest::SetUp();
        // Made on the PostScript core, the only one on which bin and slot are tied together.
        bin_ = Make("InputBin", Core::PostScript);
    }
    std::unique_ptr<CFeature> bin_;
};

TEST_F(InputBinTest, BinFollowsTheCoreSlotOnThePostScriptCore) {
    featuretest::MacroAnswers macros({});
    ASSERT_EQ(StoreDirectly(kModelKeyPlugIn, "InputBin", "Tray1"), S_OK);
    // The cases build on each other, since the bin stored by one is the starting point of the
    // next. Slot Tray1 feeds both Tray1 and Tray1Large, and a slot of Tray2 moves the bin to
    // Tray2.
    struct Case {
        const char* slot;  // null: unreadable
        std::string expected;
    } cases[] = {
        {nullptr, "Tray1"},  // nothing to compare with
        {"Tray1", "Tray1"},
        {"Tray2", "Tray2"},  // the first bin fed by the slot
        {"Tray1", "Tray1"},
    };
    for (const Case& c : cases) {
        manager_.options.erase("InputSlot");
        if (c.slot != nullptr) manager_.options["InputSlot"] = c.slot;
        EXPECT_EQ(Current(*bin_), c.expected);
        // Reading has a side effect: a bin that follows the slot is also written to the private
        // block.
        EXPECT_EQ(Stored(kModelKeyPlugIn, "InputBin"), c.expected);
    }
}

TEST_F(InputBinTest, BinsTheMacroExcludesAreSkipped) {
    featuretest::MacroAnswers macros(
        featuretest::MacroAnswers::Map{{"@CM_InputBin_CannotSelectWhen_HCFTray", {"Tray1"}}});
    ASSERT_EQ(StoreDirectly(kModelKeyPlugIn, "InputBin", "Auto"), S_OK);
    manager_.options["InputSlot"] = "Tray1";
    // The stored Auto does not match slot Tray1. Of the two bins fed by that slot the macro
    // excludes Tray1, so the next one in the description's order is taken.
    EXPECT_EQ(Current(*bin_), "Tray1Large");
    // One question is enough for the whole read, as the answer lists all excluded bins together.
    ASSERT_EQ(macros.asked_.size(), 1u);
    EXPECT_EQ(macros.asked_[0], "@CM_InputBin_CannotSelectWhen_HCFTray|InputBin");
}

TEST_F(InputBinTest, SlotFollowsTheBinWhenNoBinFeedsIt) {
    featuretest::MacroAnswers macros({});
    ASSERT_EQ(StoreDirectly(kModelKeyPlugIn, "InputBin", "Tray2"), S_OK);
    manager_.options["InputSlot"] = "Bypass";
    // No bin is mapped to Bypass, so the stored bin stays and the slot is changed to match it.
    EXPECT_EQ(Current(*bin_), "Tray2");
    EXPECT_EQ(manager_.options["InputSlot"], "Tray2");
    // A bin without a core name leaves the slot alone.
    ASSERT_EQ(StoreDirectly(kModelKeyPlugIn, "InputBin", "Envelope"), S_OK);
    // Envelope has no PPDKeywordMap, so there is nothing to compare: it is kept although the slot
    // still says Tray2, which feeds another bin.
    EXPECT_EQ(Current(*bin_), "Envelope");
    EXPECT_EQ(manager_.options["InputSlot"], "Tray2");
}

TEST_F(InputBinTest, ChoosingABinSetsTheSlot) {
    ASSERT_EQ(Set(*bin_, "Tray2"), S_OK);
    EXPECT_EQ(manager_.options["InputSlot"], "Tray2");
    // Choosing a bin without a core name succeeds but has no slot to set, so the slot of the
    // previous choice remains.
    ASSERT_EQ(Set(*bin_, "Envelope"), S_OK);
    EXPECT_EQ(manager_.options["InputSlot"], "Tray2");
    // On the Unidrv core the bin is a plain feature.
    auto uni = Make("InputBin", Core::Unidrv);
    manager_.options["InputSlot"] = "Tray1";
    ASSERT_EQ(Set(*uni, "Tray2"), S_OK);
    EXPECT_EQ(manager_.options["InputSlot"], "Tray1");
    EXPECT_EQ(Current(*uni), "Tray2");
}

}  // namespace
}  // namespace Qzpf
