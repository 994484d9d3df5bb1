// Merged DEVMODEs taking the first-use defaults of a fresh private block,
// the defaults of a customized driver and the emulation of other drivers'
// DEVMODEs, through the DevMode entries of both plug-ins.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "framework/devmode/modify_devmode.h"
#include "framework/devmode/testing/devmode_fixture.h"
#include "framework/devmode/testing/sync_description.h"
#include "framework/model/dm_lite_access.h"
#include "framework/util/printer_data.h"

namespace qztest {
namespace {

using Plugin = DevmodeHarness::Plugin;

// A customized package: the colour, the tray and the resolution are locked,
// and a PostScript device setting has a customized default.
const std::string kCustomized = R"(
*CustomizedDriver: True
*Feature: ColorMode
{
    *InputType: PickOne
    *DefaultOption: Mono
    *CustomizeFlag: NotChange
    *OEMDataType: PUBDM
    *Featuretype: DOC_PROPERTY
    *Option: Mono
    *Option: Color
}
*Feature: DriverResolution
{
    *InputType: PickOne
    *DefaultOption: dpi600
    *CustomizeFlag: NotChange
    *DataType: BYTE
    *OEMDataType: OEMDM_MUST
    *Featuretype: DOC_PROPERTY
    *DMOrder: 50
    *Option: Auto
    {
        *Value: 0
    }
    *Option: dpi300
    {
        *Value: 1
    }
    *Option: dpi600
    {
        *Value: 2
    }
}
*Feature: InputBin
{
    *GPDKeywordMap: InputBin
    *PPDKeywordMap: InputSlot
    *InputType: PickOne
    *DefaultOption: Tray1
    *CustomizeFlag: NotChange
    *DataType: BYTE
    *OEMDataType: OEMDM_MUST
    *Featuretype: DOC_PROPERTY
    *DMOrder: 7
    *DdmMap: 7
    *Option: Auto
    {
        *GPDKeywordMap: AUTO
        *PPDKeywordMap: Auto
        *DdmMap: 7
    }
    *Option: Tray1
    {
        *GPDKeywordMap: TRAY1
        *PPDKeywordMap: Tray1
        *DdmMap: 257
    }
}
*Feature: JobTimeOut
{
    *InputType: PickOne
    *DefaultOption: 60
    *CustomizeFlag: DefaultOption
    *DataType: BYTE
    *OEMDataType: PRINTERDATA
    *Featuretype: PRINTER_PROPERTY
    *Option: 60
    {
        *Value: 0
    }
    *Option: 120
    {
        *Value: 1
    }
}
)";

// Each helper treats a DEVMODE as one byte vector: the public part starts at byte 0, and the
// private block runs from the harness's private offset to the end. Dm and Block return views into
// that vector, not copies, so writes through them change the document, and a resize leaves them
// dangling.
class MergedSettingsTest : public DevmodeTest {
  protected:
    static DEVMODEW* Dm(std::vector<BYTE>& devmode) {
        return reinterpret_cast<DEVMODEW*>(devmode.data());
    }
    // Since the span ends with the vector, the private offset must not lie beyond the vector's
    // size; subspan does not check this.
    std::span<BYTE> Block(std::vector<BYTE>& devmode) {
        return std::span<BYTE>(devmode).subspan(harness_->PrivateOffset(devmode));
    }
    // Asks the core's helper, so it shows what the core itself would use, not the plug-in's
    // private block. A failed call or a null option turns into a text that no row expects: the
    // comparison then fails with a readable message, and no string is built from a null pointer.
    std::string CoreOption(std::vector<BYTE>& devmode, const char* feature) {
        PCSTR option = nullptr;
        if (harness_->Helper()->GetOption(Dm(devmode), static_cast<DWORD>(devmode.size()), feature,
                                          &option) != S_OK ||
            option == nullptr)
            return "(unreadable)";
        return option;
    }
    // Builds a new access object over the current bytes on each call, so it reads what the latest
    // merge left and not lists loaded earlier. The feature lists are loaded before the option is
    // asked for.
    std::string PrivateOption(std::vector<BYTE>& devmode, const char* feature) {
        Qzpf::CDMLiteAccess access(printer_, cache_->GetDescription(printer_), Dm(devmode),
                                   Block(devmode), harness_->Helper());
        access.LoadFeatureLists(true);
        std::string option;
        if (access.GetOption(feature, option) != S_OK) return "(unreadable)";
        return option;
    }
    // A fresh default DEVMODE of `plugin` (first-use flag 1) merged into a copy
    // of itself, as the core merges a new document's settings.
    std::vector<BYTE> FirstMerge(Plugin plugin) {
        std::vector<BYTE> fresh;
        EXPECT_EQ(harness_->MakeDefault(plugin, fresh), S_OK);
        // Without the flag at 1 the merge below would not be a first one, and what the callers
        // expect of first-use defaults would prove nothing.
        EXPECT_EQ(Block(fresh)[offsetof(Qzpf::QzPrivateDevmode, firstUse)], 1);
        // The output starts as a complete copy of the input, so a field the merge does not touch
        // keeps the document's value.
        std::vector<BYTE> out = fresh;
        EXPECT_EQ(harness_->Merge(plugin, fresh, out), S_OK);
        return out;
    }
    // Writes the option straight into the document's private block without any merge, so a test
    // can prepare a setting before the merge it wants to observe. The result is returned for the
    // caller to assert.
    HRESULT SetPrivateOption(std::vector<BYTE>& devmode, const char* feature, const char* option) {
        Qzpf::CDMLiteAccess access(printer_, cache_->GetDescription(printer_), Dm(devmode),
                                   Block(devmode), harness_->Helper());
        access.LoadFeatureLists(true);
        return Qzpf::SetLiteOption(access, cache_->GetDescription(printer_), feature, option);
    }
    // The path comes from the printer's dependent files, so the tests call Install before they
    // write a new text.
    std::filesystem::path CfgPath() {
        return native(Qzpf::FindDependentFileByExtension(printer_, u".cfg"));
    }
    // Replaces the installed ".cfg" file's text.
    void WriteCfg(const std::string& text) { Write(CfgPath(), text); }
};

// ---- first use -------------------------------------------------------------------------------

TEST_F(MergedSettingsTest, FirstMergeTakesLocalePaperAndCoreDefaults) {
    // One locale and core, with the paper option expected in that core's own spelling: the
    // PostScript feature is PageSize, the Unidrv one PaperSize.
    struct Row {
        SessionCore core;
        const char16_t* paperSize;  // LOCALE_IPAPERSIZE: "1" Letter, "9" A4
        const char* paperFeature;
        const char* paper;
    };
    const Row rows[] = {
        {SessionCore::PostScript, u"1", "PageSize", "Letter"},
        {SessionCore::PostScript, u"9", "PageSize", "A4"},
        {SessionCore::Unidrv, u"1", "PaperSize", "LETTER"},
        {SessionCore::Unidrv, u"9", "PaperSize", "A4"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(std::string(row.paperFeature) + " " + row.paper);
        // The test framework runs SetUp once per test, not per row. Repeating the pair gives each
        // row a new fixture, so neither the package nor the settings of the row before can satisfy
        // this one.
        TearDown();
        SetUp();
        // The locale is set before the package is installed and the default DEVMODE is made, so
        // whichever step reads the paper size finds this row's value.
        setLocale(u"49", u"0", row.paperSize);
        Install(row.core, SyncFeatures());
        std::vector<BYTE> out = FirstMerge(Plugin::Config);
        EXPECT_EQ(CoreOption(out, row.paperFeature), row.paper);
        // The merge clears the flag it acted on. That is what lets a later merge keep the
        // document's own choices.
        EXPECT_EQ(Block(out)[offsetof(Qzpf::QzPrivateDevmode, firstUse)], 0);
        // The remaining defaults differ by core: PostScript has its spooling feature turned off,
        // Unidrv gets the public colour matching intent 1, which is DMICM_SATURATE.
        if (row.core == SessionCore::PostScript) {
            EXPECT_EQ(CoreOption(out, "%MetafileSpooling"), "False");
        } else {
            EXPECT_EQ(Dm(out)->dmICMIntent, 1u);
        }
    }
}

// A block whose defaults were applied once keeps the document's own paper.
TEST_F(MergedSettingsTest, LaterMergeKeepsTheDocumentsPaper) {
    setLocale(u"1", u"1", u"1");
    Install(SessionCore::PostScript, SyncFeatures());
    std::vector<BYTE> document = FirstMerge(Plugin::Config);
    // A3 differs from Letter, the paper of the locale set above. Were the defaults applied a
    // second time, the result would read "Letter" and not "A3".
    const PRINT_FEATURE_OPTION a3{"PageSize", "A3"};
    DWORD written = 0, result = 0;
    ASSERT_EQ(harness_->Helper()->SetOptions(Dm(document), static_cast<DWORD>(document.size()),
                                             FALSE, &a3, 1, &written, &result),
              S_OK);
    // The document has been through one merge, so its first-use flag is already 0 when it is
    // merged again here.
    std::vector<BYTE> out = document;
    ASSERT_EQ(harness_->Merge(Plugin::Config, document, out), S_OK);
    EXPECT_EQ(CoreOption(out, "PageSize"), "A3");
}

// The sample's pre-configuration asks for short-edge duplex.
TEST_F(MergedSettingsTest, FirstMergeTakesPreconfiguredDuplex) {
    struct Row {
        SessionCore core;
        const char* cfgLine;
        const char* duplex;
    };
    // Both cores get the same configuration words but name the result differently. A short-edge
    // request becomes HORIZONTAL on Unidrv and DuplexTumble on PostScript; a long-edge one becomes
    // VERTICAL or DuplexNoTumble.
    const Row rows[] = {
        {SessionCore::Unidrv, "Duplex.default=duplex_short", "HORIZONTAL"},
        {SessionCore::Unidrv, "Duplex.default=duplex_long", "VERTICAL"},
        {SessionCore::Unidrv, "Duplex.default=none_duplex", "NONE"},
        {SessionCore::PostScript, "Duplex.default=duplex_short", "DuplexTumble"},
        {SessionCore::PostScript, "Duplex.default=duplex_long", "DuplexNoTumble"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.cfgLine);
        TearDown();
        SetUp();
        Install(row.core, SyncFeatures());
        // The whole file is replaced, so this line is the only setting in it. It must be in place
        // before FirstMerge, which both makes the default DEVMODE and merges it.
        WriteCfg(std::string("[QZ_Sample_5500_PCL_PS_Series]\n") + row.cfgLine + "\n");
        std::vector<BYTE> out = FirstMerge(Plugin::Config);
        EXPECT_EQ(CoreOption(out, "Duplex"), row.duplex);
    }
}

// PCL printers of Russia, Greece and Bulgaria print TrueType as bitmaps,
// unless the administrator chose the TrueType handling.
TEST_F(MergedSettingsTest, FirstMergeChoosesPclTrueTypeByCountry) {
    struct Row {
        const char16_t* country;
        const char* pdl;
        const char* cfg;
        SHORT ttOption;
    };
    // The first row meets all the conditions and gets bitmaps. Each other row changes one of them:
    // country 49 yields DMTT_SUBDEV, while a PS printer or a Font_subst line leaves the document's
    // DMTT_DOWNLOAD.
    const Row rows[] = {
        {u"7", "PCL", "", DMTT_BITMAP},
        {u"49", "PCL", "", DMTT_SUBDEV},
        {u"7", "PS", "", DMTT_DOWNLOAD},
        {u"7", "PCL", "Font_subst.default=1\n", DMTT_DOWNLOAD},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(std::string(row.pdl) + " " + row.cfg);
        TearDown();
        SetUp();
        setLocale(row.country, u"0", u"9");
        Install(SessionCore::Unidrv, SyncFeatures());
        WriteCfg(std::string("[QZ_Sample_5500_PCL_PS_Series]\n") + row.cfg);
        ASSERT_TRUE(Qzpf::SetPrinterDataString(printer_, u"DriverSettings", u"PDLKind",
                                               std::u16string(row.pdl, row.pdl + strlen(row.pdl))));
        std::vector<BYTE> fresh;
        ASSERT_EQ(harness_->MakeDefault(Plugin::Config, fresh), S_OK);
        // The starting value is neither of the two the country rule writes. DMTT_DOWNLOAD in the
        // result therefore means the field was left alone, not that it was chosen.
        Dm(fresh)->dmTTOption = DMTT_DOWNLOAD;
        std::vector<BYTE> out = fresh;
        ASSERT_EQ(harness_->Merge(Plugin::Config, fresh, out), S_OK);
        EXPECT_EQ(Dm(out)->dmTTOption, row.ttOption);
    }
}

// On a Brillen device the first merge restores the public TrueType default
// and replaces printer fonts by TrueType.
TEST_F(MergedSettingsTest, FirstMergeOnBrillenDeviceReplacesPrinterFonts) {
    Install(SessionCore::PostScript, SyncFeatures());
    ASSERT_TRUE(
        Qzpf::SetPrinterDataString(printer_, u"DriverSettings", u"pfsst_DevicePF", u"Brillen"));
    std::vector<BYTE> fresh;
    ASSERT_EQ(harness_->MakeDefault(Plugin::Config, fresh), S_OK);
    // Starts from a value other than the expected DMTT_SUBDEV, so the check below passes only if
    // the merge rewrote the field.
    Dm(fresh)->dmTTOption = DMTT_BITMAP;
    std::vector<BYTE> out = fresh;
    ASSERT_EQ(harness_->Merge(Plugin::Config, fresh, out), S_OK);
    EXPECT_EQ(Dm(out)->dmTTOption, DMTT_SUBDEV);
    EXPECT_EQ(PrivateOption(out, "TrueTypeFont"), "UseTrueTypeFontReplacePrinterFont");
}

// After a merge on the PostScript core the device collates only when the
// core spools metafiles or the device has a disk.
TEST_F(MergedSettingsTest, LaterPostScriptMergeCollatesByCoreSpooling) {
    struct Row {
        const char* spooling;
        const char16_t* hardDisk;
        DWORD collate;
    };
    // Either condition is enough to keep the flag: spooling without a disk keeps it, a disk
    // without spooling keeps it, and only the row with neither loses it.
    const Row rows[] = {
        {"True", u"False", DM_COLLATE}, {"False", u"False", 0}, {"False", u"True", DM_COLLATE}};
    // One installation serves all rows here, because each row overwrites the HardDisk setting and
    // makes its own document.
    Install(SessionCore::PostScript, SyncFeatures());
    for (const Row& row : rows) {
        SCOPED_TRACE(std::string(row.spooling));
        ASSERT_TRUE(
            Qzpf::SetPrinterDataString(printer_, u"DriverSettings", u"HardDisk", row.hardDisk));
        // The first merge must come before the spooling option is set: on this core it turns
        // %MetafileSpooling to "False" and would undo a "True" written earlier. It also clears the
        // first-use flag, so the merge under test is a later one.
        std::vector<BYTE> document = FirstMerge(Plugin::Config);
        const PRINT_FEATURE_OPTION spooling{"%MetafileSpooling", row.spooling};
        DWORD written = 0, result = 0;
        ASSERT_EQ(harness_->Helper()->SetOptions(Dm(document), static_cast<DWORD>(document.size()),
                                                 FALSE, &spooling, 1, &written, &result),
                  S_OK);
        // The flag is set by hand so that a 0 in the result can only mean the merge removed it.
        Dm(document)->dmFields |= DM_COLLATE;
        std::vector<BYTE> out = document;
        ASSERT_EQ(harness_->Merge(Plugin::Config, document, out), S_OK);
        EXPECT_EQ(Dm(out)->dmFields & DM_COLLATE, row.collate);
    }
}

// ---- customized drivers ----------------------------------------------------------------------

// The customized defaults reach the first merge (default mode), and the
// locked settings every render merge: the colour (no core feature: the public
// field), and the resolution.
TEST_F(MergedSettingsTest, CustomizedDriverDefaultsReachMergedDevmodes) {
    struct Row {
        bool customized;
        SHORT color;    // after a first merge of a colour document
        SHORT quality;  // after a render merge of a 300-dpi colour document
    };
    // Both rows start from a colour document. The customized driver forces monochrome and 600 dpi,
    // the other leaves colour and 300 dpi.
    const Row rows[] = {{true, DMCOLOR_MONOCHROME, 600}, {false, DMCOLOR_COLOR, 300}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.customized);
        TearDown();
        SetUp();
        // The text begins with a line break, so searching from index 1 finds the end of the
        // "*CustomizedDriver: True" line. The substring drops just that line: the second row still
        // has the same features with their NotChange flags, which shows that the flags alone lock
        // nothing.
        Install(SessionCore::Unidrv,
                SyncFeatures() +
                    (row.customized ? kCustomized : kCustomized.substr(kCustomized.find('\n', 1))));
        std::vector<BYTE> fresh;
        ASSERT_EQ(harness_->MakeDefault(Plugin::Config, fresh), S_OK);
        Dm(fresh)->dmColor = DMCOLOR_COLOR;
        std::vector<BYTE> out = fresh;
        ASSERT_EQ(harness_->Merge(Plugin::Config, fresh, out), S_OK);
        EXPECT_EQ(Dm(out)->dmColor, row.color);
        // The resolution is checked after the first merge only for the customized driver, whose
        // locked default is dpi600. The other row makes no claim about the value at this point.
        if (row.customized) EXPECT_EQ(Dm(out)->dmYResolution, 600);

        // Puts colour and 300 dpi back, as an application could after the first merge. The render
        // merge must then apply the locks again to a document whose first-use defaults are already
        // done. Both resolution fields are set, since both are checked.
        std::vector<BYTE> document = out;
        Dm(document)->dmColor = DMCOLOR_COLOR;
        Dm(document)->dmPrintQuality = 300;
        Dm(document)->dmYResolution = 300;
        std::vector<BYTE> rendered = document;
        ASSERT_EQ(harness_->Merge(Plugin::Render, document, rendered), S_OK);
        EXPECT_EQ(Dm(rendered)->dmColor, row.color);
        EXPECT_EQ(Dm(rendered)->dmPrintQuality, row.quality);
        EXPECT_EQ(Dm(rendered)->dmYResolution, row.quality);
    }
}

// A locked tray reaches the Unidrv core's tray when the application chooses
// trays; without a core helper it reaches the public dmDefaultSource by its
// data-map number.
TEST_F(MergedSettingsTest, LockedTrayReachesCoreOrPublicField) {
    Install(SessionCore::Unidrv, SyncFeatures() + kCustomized);
    std::vector<BYTE> fresh;
    ASSERT_EQ(harness_->MakeDefault(Plugin::Config, fresh), S_OK);
    // Copied before the selection method changes, so this document keeps the default method and
    // serves as the counterexample at the end of the test.
    std::vector<BYTE> printerChosen = fresh;
    ASSERT_EQ(SetPrivateOption(fresh, "PaperTraySelectionMethod", "Application"), S_OK);

    // A full merge passes through the core, so the lock shows up as the option TRAY1, the name
    // that the GPD keyword map gives Tray1.
    std::vector<BYTE> out = fresh;
    ASSERT_EQ(harness_->Merge(Plugin::Config, fresh, out), S_OK);
    EXPECT_EQ(CoreOption(out, "InputBin"), "TRAY1");

    std::vector<BYTE> request = fresh;
    // 7 is the data-map number of Auto and 257 that of Tray1. The field starts at 7, so a result
    // of 257 shows that the lock replaced the request with the mapped number.
    Dm(request)->dmDefaultSource = 7;
    // The null last argument stands for the absent core helper, which leaves only the public field
    // to carry the tray.
    NewHandler(Qzpf::kDevmodeCallerConfig)
        ->LoadSettingsFromDevmode(Dm(request), Block(request), nullptr);
    EXPECT_EQ(Dm(request)->dmDefaultSource, 257);

    // Trays the printer chooses are left to it.
    Dm(printerChosen)->dmDefaultSource = 7;
    NewHandler(Qzpf::kDevmodeCallerConfig)
        ->LoadSettingsFromDevmode(Dm(printerChosen), Block(printerChosen), nullptr);
    EXPECT_EQ(Dm(printerChosen)->dmDefaultSource, 7);
}

// On the PostScript core a locked N-up reaches the core's pages per sheet by
// its data-map number, and a locked tray the core's input slot.
TEST_F(MergedSettingsTest, LockedSettingsReachThePostScriptCore) {
    // FourUp is the locked default and its data-map number is 4, which gives the "4" expected of
    // %PagePerSheet. OneUp maps to 1, so the two cannot be confused.
    const std::string multipleUp = R"(
*Feature: MultipleUp
{
    *InputType: PickOne
    *DefaultOption: FourUp
    *CustomizeFlag: NotChange
    *DataType: BYTE
    *OEMDataType: OEMDM_MUST
    *Featuretype: DOC_PROPERTY
    *DMOrder: 12
    *DdmMap: 12
    *Option: OneUp
    {
        *Value: 1
        *DdmMap: 1
    }
    *Option: FourUp
    {
        *Value: 4
        *DdmMap: 4
    }
}
)";
    Install(SessionCore::PostScript, SyncFeatures() + kCustomized + multipleUp);
    std::vector<BYTE> document;
    // Default and merge both use the render plug-in: the locks have to reach the core without the
    // configuration plug-in having run on this document.
    ASSERT_EQ(harness_->MakeDefault(Plugin::Render, document), S_OK);
    std::vector<BYTE> out = document;
    ASSERT_EQ(harness_->Merge(Plugin::Render, document, out), S_OK);
    EXPECT_EQ(CoreOption(out, "%PagePerSheet"), "4");
    // The slot has the PPD spelling "Tray1"; the Unidrv test gets "TRAY1" from the same option
    // through its GPD keyword.
    EXPECT_EQ(CoreOption(out, "InputSlot"), "Tray1");
}

// At printer initialisation a customized PostScript driver writes the
// customized defaults of its device settings over the current ones.
TEST_F(MergedSettingsTest, CustomizedPostScriptDefaultsAtInitialisation) {
    struct Row {
        SessionCore core;
        const char* expected;
    };
    // JobTimeOut has 60 as its customized default and is set to 120 beforehand. PostScript goes
    // back to 60, while Unidrv keeps the 120.
    const Row rows[] = {{SessionCore::PostScript, "60"}, {SessionCore::Unidrv, "120"}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.expected);
        TearDown();
        SetUp();
        Install(row.core, SyncFeatures() + kCustomized);
        SettingsSession session;
        ASSERT_TRUE(session.Open(printer_, cache_->GetDescription(printer_), row.core));
        // The current value must differ from the customized default, otherwise an overwrite could
        // not be told from no change.
        ASSERT_EQ(session.Manager().SetOption("JobTimeOut", "120"), S_OK);
        Qzpf::CDevmodeHandler handler(printer_, Qzpf::kDevmodeCallerConfig, cache_.get());
        // The call reports true on both cores, although on Unidrv the value stays as it was, so
        // the result does not tell whether anything was written.
        EXPECT_TRUE(handler.ApplyCustomizedDefaults(&session.Manager()));
        std::string value;
        ASSERT_EQ(session.Manager().GetOption("JobTimeOut", value), S_OK);
        EXPECT_EQ(value, row.expected);
    }
}

// ---- emulation -------------------------------------------------------------------------------

class EmulationTest : public MergedSettingsTest {
  protected:
    // A render merge of `document` (the core has already merged the
    // application's public fields into `out`).
    HRESULT RenderMerge(std::vector<BYTE>& document, std::vector<BYTE>& out) {
        // Tests put the application's public fields into `out` before the call; the emulation
        // reads and rewrites them there, while `document` stays the input side.
        return harness_->Merge(Plugin::Render, document, out);
    }
    std::vector<BYTE> Document() {
        std::vector<BYTE> document;
        EXPECT_EQ(harness_->MakeDefault(Plugin::Render, document), S_OK);
        return document;
    }
};

// The sample's definition: trays, media and collation of other drivers
// mapped, orientation dropped, colour from dmColor ("color.mode=2").
TEST_F(EmulationTest, RewritesPublicFieldsAndPrivateColourAndMedia) {
    struct Row {
        const char* name;
        SHORT color;
        DWORD mediaType;
        const char* outputBefore;
        const char* outputColor;
        const char* bypass;
    };
    // Each row starts with an OutputColor other than the expected one, so the colour has to come
    // from dmColor. Media 515 becomes ExtraThick and 514 Thick; 600 has no mapping, so
    // BypassPaperType stays Plain.
    const Row rows[] = {
        {"MonoIsGray", DMCOLOR_MONOCHROME, 515, "Color", "Gray", "ExtraThick"},
        {"ColourIsAuto", DMCOLOR_COLOR, 514, "Gray", "Auto", "Thick"},
        {"UnknownMediaLeavesType", DMCOLOR_COLOR, 600, "Gray", "Auto", "Plain"},
    };
    Install(SessionCore::Unidrv, SyncFeatures());
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        std::vector<BYTE> document = Document();
        ASSERT_EQ(SetPrivateOption(document, "OutputColor", row.outputBefore), S_OK);
        std::vector<BYTE> out = document;
        DEVMODEW* dm = Dm(out);
        // The flags mark these fields as set by the application. Afterwards orientation and
        // collation must have lost theirs, while the media type keeps its own.
        dm->dmFields |= DM_ORIENTATION | DM_COLLATE | DM_MEDIATYPE | DM_DEFAULTSOURCE;
        dm->dmCollate = 2;  // this family's older drivers' "collate"
        dm->dmDefaultSource = 14;
        dm->dmColor = row.color;
        dm->dmMediaType = row.mediaType;
        ASSERT_EQ(RenderMerge(document, out), S_OK);
        // Merge receives the vector by reference and may replace its storage, so the pointer is
        // taken anew before the checks.
        dm = Dm(out);
        // The value is translated from 2 to 1 even though the flag is cleared, so the field and
        // its flag have to be checked apart.
        EXPECT_EQ(dm->dmCollate, 1);
        EXPECT_EQ(dm->dmFields & DM_COLLATE, 0u);
        EXPECT_EQ(dm->dmFields & DM_ORIENTATION, 0u);
        EXPECT_EQ(dm->dmFields & DM_MEDIATYPE, DM_MEDIATYPE);
        EXPECT_EQ(dm->dmDefaultSource, 1);  // tray 1
        // The public media number stays as the application sent it, even when it is mapped; only
        // the private option follows the mapping.
        EXPECT_EQ(dm->dmMediaType, row.mediaType);
        EXPECT_EQ(PrivateOption(out, "OutputColor"), row.outputColor);
        EXPECT_EQ(PrivateOption(out, "BypassPaperType"), row.bypass);
    }
}

// The printer's "DevmodeEmulation" setting switches it off.
TEST_F(EmulationTest, OffLeavesTheDevmode) {
    Install(SessionCore::Unidrv, SyncFeatures());
    ASSERT_TRUE(
        Qzpf::SetPrinterDataString(printer_, u"DriverSettings", u"DevmodeEmulation", u"Off"));
    std::vector<BYTE> document = Document();
    std::vector<BYTE> out = document;
    // These are inputs the emulation would change: it drops orientation, turns collate 2 into 1
    // and source 14 into 1. Finding all three unchanged shows that the setting stopped it.
    Dm(out)->dmFields |= DM_ORIENTATION;
    Dm(out)->dmCollate = 2;
    Dm(out)->dmDefaultSource = 14;
    ASSERT_EQ(RenderMerge(document, out), S_OK);
    EXPECT_EQ(Dm(out)->dmCollate, 2);
    EXPECT_EQ(Dm(out)->dmDefaultSource, 14);
    EXPECT_EQ(Dm(out)->dmFields & DM_ORIENTATION, DM_ORIENTATION);
}

// "resolution.mode" takes the user's own default resolution; a user without
// one keeps the document's.
TEST_F(EmulationTest, ResolutionComesFromTheUsersDefault) {
    Install(SessionCore::Unidrv, SyncFeatures());
    // Replacing the whole file leaves the resolution rule as the only emulation entry, so no other
    // mapping takes part.
    WriteCfg("[DME,1]\nresolution.mode=1\n");
    std::vector<BYTE> document = Document();
    Dm(document)->dmPrintQuality = 300;
    Dm(document)->dmYResolution = 300;
    // This merge has to run before SetPrinterW below, because from then on the user does have a
    // default of their own.
    std::vector<BYTE> kept = document;
    EXPECT_EQ(RenderMerge(document, kept), S_OK);
    EXPECT_EQ(Dm(kept)->dmPrintQuality, 300);
    EXPECT_EQ(Dm(kept)->dmYResolution, 300);

    std::vector<BYTE> own = document;
    Dm(own)->dmPrintQuality = 1200;
    Dm(own)->dmYResolution = 1200;
    // Level 9 is the per-user default DEVMODE, and its structure holds just that pointer. The
    // document itself still says 300, so a 1200 in the result can only come from this default.
    PRINTER_INFO_9W info{Dm(own)};
    ASSERT_TRUE(SetPrinterW(printer_, 9, reinterpret_cast<LPBYTE>(&info), 0));
    std::vector<BYTE> out = document;
    ASSERT_EQ(RenderMerge(document, out), S_OK);
    EXPECT_EQ(Dm(out)->dmPrintQuality, 1200);
    EXPECT_EQ(Dm(out)->dmYResolution, 1200);
}

// Outside input: an output DEVMODE too short for the fields the emulation
// rewrites is refused or left alone, never written past its end.
TEST_F(EmulationTest, ShortOutputDevmodeIsNotOverrun) {
    Install(SessionCore::Unidrv, SyncFeatures());
    std::vector<BYTE> document = Document();
    Qzpf::CDevmodeHandler* handler = harness_->RenderHandler();
    ASSERT_NE(handler, nullptr);
    // Three lengths: 0 stands for a null pointer, the second ends right before dmFields, and the
    // third has dmFields but ends right before dmCollate, one of the fields the emulation
    // rewrites.
    for (WORD size :
         {WORD(0), WORD(offsetof(DEVMODEW, dmFields)), WORD(offsetof(DEVMODEW, dmCollate))}) {
        SCOPED_TRACE(size);
        // The four extra bytes are guards behind the length the DEVMODE claims. With dmFields at
        // offset 72, for instance, the buffer has 76 bytes and 72 to 75 must keep their 0xAB.
        std::vector<BYTE> shortDevmode(size + 4, 0xAB);
        // The size fields are written only when they lie inside the claimed length. With no driver
        // extra, the DEVMODE then says it ends exactly where the guards start.
        if (size >= offsetof(DEVMODEW, dmDriverExtra)) {
            std::memcpy(shortDevmode.data() + offsetof(DEVMODEW, dmSize), &size, sizeof size);
            const WORD extra = 0;
            std::memcpy(shortDevmode.data() + offsetof(DEVMODEW, dmDriverExtra), &extra, 2);
        }
        const std::vector<BYTE> before = shortDevmode;
        OEMDMPARAM param = harness_->Param(&document, &document);
        // Only the public output is replaced; input and private block remain those of the complete
        // document, so the short buffer is the one unusual thing in the call.
        param.pPublicDMOut = size == 0 ? nullptr : reinterpret_cast<DEVMODEW*>(shortDevmode.data());
        handler->ApplyDevmodeEmulation(&param);
        // Compares only what lies from the claimed length on; changes before it are allowed, and
        // the call's result is not checked because refusing and skipping are both accepted. For
        // length 0 all four bytes are compared.
        EXPECT_TRUE(std::equal(before.begin() + std::min<size_t>(size, before.size()), before.end(),
                               shortDevmode.begin() + std::min<size_t>(size, before.size())));
    }
    EXPECT_EQ(handler->ApplyDevmodeEmulation(nullptr), E_FAIL);
}

}  // namespace
}  // namespace qztest
