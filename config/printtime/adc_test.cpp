// The device configuration as the printer-properties pages, the status button
// and the settings requests read it: through the device-configuration DLL
// (the fake of testing/fakes/adc with a device profile) or a local printer's
// language-monitor data, mapped onto the installable options and the trays.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>

#include "config/options/option_services.h"
#include "config/printtime/adc_control.h"
#include "config/printtime/ddm_interface.h"
#include "config/testing/display_fixture.h"
#include "config/ui/display/dsp_base.h"
#include "platform/kernel/process.h"
#include "platform/modules/module_seams.h"
#include "platform/registry/registry.h"
#include "platform/user/message_box_seams.h"

namespace qztest {
namespace {

using Options = std::vector<std::pair<std::string, std::string>>;  // name, extra lines

// Builds the text of one pick-one feature. `extra` lands among the feature's own lines and each
// option's extra lines land inside that option's braces, both unchanged, so callers bring their
// own indentation and a closing "\r\n". A missing line end would run two entries together.
std::string Feature(const std::string& name, const std::string& defaultOption,
                    const Options& options, const std::string& extra = {}) {
    std::string text = "\r\n*Feature: " + name +
                       "\r\n{\r\n    *InputType: PickOne\r\n    *DefaultOption: " + defaultOption +
                       "\r\n    *OEMDataType: TEMPORARY\r\n" + extra;
    for (const auto& [option, lines] : options)
        text += "    *Option: " + option + "\r\n    {\r\n" + lines + "    }\r\n";
    return text + "}\r\n";
}
// Serves the options that need no lines of their own; Feature() still writes an empty pair of
// braces for each.
Options Plain(std::initializer_list<const char*> names) {
    Options out;
    for (const char* n : names) out.emplace_back(n, "");
    return out;
}
std::string Text(const std::string& name, const std::string& defaultText = {}) {
    return SiteText(name, defaultText, 64);
}

// The settings the retrieval reads and writes, besides the sample's own;
// `finisherExtra` adds lines to the finisher, `communication` is the
// default of the device-communication switch.
std::string DeviceSite(const std::string& finisherExtra = {}, const char* communication = "Off") {
    // The monitor entries name a key, a subkey and a value.
    // TheStatusMonitorGetsThePrinterAsOneArgument creates the same names in the registry, with the
    // model's name below "Printers\", so the two places have to change together.
    std::string site =
        "\r\n*CapSupport_LOCAL_ADC: True\r\n"
        "*MOKSMonitorRegKey: \"SOFTWARE\\QZ\\StatusMonitor\\\"\r\n"
        "*MOKSMonitorRegPrn: \"Printers\\\"\r\n"
        "*MOKSMonitorRegVal: \"MonitorPath\"\r\n";
    site += Feature("pfsst_FeatureSet", "QZ", Plain({"QZ", "MN"}));
    // Off by default, so that opening the pages does not ask the device.
    // TheFirstOpeningReadsTheDeviceWhenCommunicationIsOn passes "On" here.
    site += Feature("GetTrayInfomation", communication, Plain({"Off", "On"}));
    site +=
        Text("NetworkAddress", "10.0.0.1") + Text("CommunityName", "public") + Text("ADCResult");
    // The options of this list are names of features the retrieval is to map.
    // "PermissionMailbox03" and "NoSuchRule" have no feature in this site and have to leave no
    // result. The reverse also occurs: "TriFoldOutputTray", "DualColorPrint" and the diffusion
    // values are not listed here, yet a full retrieval writes them.
    site += Feature("InstallableOptionList", "ROMVersion",
                    Plain({"ROMVersion",
                           "HardDisk",
                           "InstalledMemory",
                           "TrayComposition",
                           "OffsetCatchTray",
                           "HCFTray",
                           "Finisher",
                           "HolePunchingSettings",
                           "MaxBookletNumber",
                           "PermissionMailbox1",
                           "PermissionMailbox3",
                           "PermissionMailbox03",
                           "FaxModule",
                           "PhonebookExpansion",
                           "RegionalPaperSetting",
                           "SwitchPaperSize",
                           "SelectAccountingID",
                           "MinDigitPasscode",
                           "NormalPaperCreepSize",
                           "EnvelopeTraySetting",
                           "TrimmerSquareFold",
                           "NoSuchRule"}));
    // The limits rise from option to option, and a version takes the first option whose limit lies
    // above it: 1.1.255 gives V1, 1.3.0 gives V2 and 2.5.0 gives V3. A version above every limit,
    // such as 9.0.0, takes the last option.
    site += Feature("ROMVersion", "V1",
                    {{"V1", "        *Pravek_ROMLimit: \"1.2\"\r\n"},
                     {"V2", "        *Pravek_ROMLimit: \"2.0.0\"\r\n"},
                     {"V3", "        *Pravek_ROMLimit: \"3.1.5\"\r\n"}});
    // The device's number has to equal an option's map value, which may be decimal or hexadecimal:
    // 512 matches 0x200. A size between two options, such as 768, writes nothing.
    site += Feature("InstalledMemory", "512MB",
                    {{"256MB", "        *DdmMap: 256\r\n"},
                     {"512MB", "        *DdmMap: 0x200\r\n"},
                     {"1024MB", "        *DdmMap: 1024\r\n"}});
    // The sample's two layouts stay (its constraints name them).
    site += Feature("TrayComposition", "Tray2",
                    Plain({"Tray2", "Tray4", "1Tray", "2Tray", "3Tray", "4Tray", "4TrayHC"}));
    for (const char* name :
         {"OffsetCatchTray", "TriFoldOutputTray", "TrimmerSquareFold", "PermissionMailbox1",
          "PermissionMailbox3", "FaxModule", "PhonebookExpansion", "EnvelopeTraySetting"})
        site += Feature(name, "False", Plain({"False", "True"}));
    site += Feature("HCFTray", "None", Plain({"None", "HCF1", "HCF2", "HCF1A3"}));
    // ALockedFeatureTheDeviceContradictsChangesNothing locks this feature through `finisherExtra`;
    // the lock then holds the default "None".
    site += Feature("Finisher", "None",
                    Plain({"None", "BFinisher", "CFinisher", "DFinisher", "DFinisherFold",
                           "AFinisher", "SBFinisher"}),
                    finisherExtra);
    // "3_4Holes" is spelled without the underscore the other names have before "Holes". The rule's
    // answer is compared with exactly this text, so evening out the spelling here breaks the
    // expected mapping.
    site += Feature(
        "HolePunchingSettings", "None",
        Plain({"None", "2_Holes", "3_Holes", "4_Holes", "2_3_Holes", "2_4_Holes", "3_4Holes"}));
    site += Feature("MaxBookletNumber", "MaxBookletNum_15",
                    Plain({"MaxBookletNum_15", "MaxBookletNum_50", "MaxBookletNum_1000"}));
    // The device gives a group number for this feature: 4 answers "Kai", while 6 matches none of
    // the options and writes nothing.
    site += Feature("RegionalPaperSetting", "Mm", Plain({"Mm", "Inch", "Legal13", "Kai", "Legal"}));
    site += Feature("SwitchPaperSize", "GCO", Plain({"GCO", "Taiwan"}));
    site += Feature("SelectAccountingID", "None", Plain({"None", "UserID", "AccountID", "Both"}));
    site += Feature("MinDigitPasscode", "4", Plain({"4", "8", "12"}));
    site += Feature("NormalPaperCreepSize", "0", Plain({"0", "3", "12"}));
    site += Feature("DualColorPrint", "Off", Plain({"Off", "On"}));
    // The extra name is what the device calls the paper: a tray reporting "glossyPaper" is stored
    // as "Glossy2", and "lilac" as the colour "Lilac". The tray settings are plain texts, so they
    // can also hold names this feature does not offer, such as "BondBackside".
    site += Feature("PaperType", "Plain",
                    {{"Plain", ""}, {"Glossy2", "        *PravekName: \"glossyPaper\"\r\n"}});
    site += Feature("PaperColor", "White",
                    {{"White", ""}, {"Lilac", "        *PravekName: \"lilac\"\r\n"}});
    // Nine settings, named by colour and level without a separator. In the full profile the
    // device's LightK value of 100 arrives in "Config_DiffusionValue_BlackLow", and its DarkM
    // value of -1 arrives as "0" in "Config_DiffusionValue_MagentaHigh".
    for (const char* colour : {"Black", "Cyan", "Magenta"})
        for (const char* level : {"Low", "Mid", "High"})
            site += Text(std::string("Config_DiffusionValue_") + colour + level);
    // Eight sets of tray settings are needed although the largest profile here has seven trays:
    // the numbering can skip ahead, so that the seventh tray ends up in the settings of tray 8.
    for (int n = 1; n <= 8; ++n)
        for (const char* kind : {"PaperSize", "PaperDirection", "PaperType", "PaperColor",
                                 "PaperWidth", "PaperLength"})
            site += Text(std::string(kind) + "_Tray" + std::to_string(n));
    // The number is appended to a literal 0, which gives the two digits of "Custom01" to
    // "Custom05" and holds for single digits only.
    for (int n = 1; n <= 5; ++n) {
        site += Text("Custom0" + std::to_string(n) + "_CustomName");
        site += Text("Custom_PaperType0" + std::to_string(n) + "_CustomName");
    }
    return site;
}

// SetUp hands this path to the fake DLL through QZ_ADC_PROFILE. Profile() writes the file, and its
// lines are everything the fake device answers.
constexpr char16_t kProfile[] = u"C:\\adc\\device.txt";
// The fake writes one line for each call it receives; Calls() reads them back and Profile()
// deletes the file.
constexpr char16_t kLog[] = u"C:\\adc\\calls.txt";

// Runs the retrieval against a device described by a text file. A test writes the answers with
// Profile(), runs a control on Data(), and then compares the control's results, the stored
// settings or the logged calls. The default printer is "Device Printer"; a test that switches with
// UseDevice() has to call Rebind() before it uses Data().
class AdcTest : public DisplayTest {
  protected:
    // The DLL, the two environment paths and the edited package are all in place before Bind()
    // creates the plug-in object. A failed assertion inside the package callback leaves only that
    // callback, so binding still follows it.
    void SetUp() override {
        DisplayTest::SetUp();
        InstallDll(u"QZADC.dll");
        setEnvironment(u"QZ_ADC_PROFILE", std::u16string(kProfile));
        setEnvironment(u"QZ_ADC_LOG", std::u16string(kLog));
        UseDevice(u"Device Printer", DeviceSite(), [](const std::filesystem::path& package) {
            // The A4 paper also by the device's medium size code.
            std::string dqd = ReadText(package / "qzsample.dqd");
            // The line end is part of the search text, so that 9 is not found at the start of a
            // longer number such as 90.
            const size_t at = dqd.find("*dmPaperSize: 9\r\n");
            ASSERT_NE(at, std::string::npos);
            // The inserted text ends with the indentation for the line it pushes down. With this
            // code a tray of 1 by 1 that reports medium size 4 is still recognised as A4, which
            // TraysBecomePaperSettings checks with its tray 4.
            dqd.insert(at, "*pfvMediumSize: 4\r\n        ");
            std::ofstream(package / "qzsample.dqd", std::ios::binary | std::ios::trunc) << dqd;
            // A customer's pre-configuration that fixes secure printing (and
            // with it the hard disk).
            std::string cfg = ReadText(package / "qzsample.cfg");
            // Finds the end of the section's heading, so that the new entry becomes the first line
            // of that section. If the heading is absent, the inner search gives npos, the outer
            // one then gives npos too, and the assertion below stops the edit.
            const size_t line = cfg.find('\n', cfg.find("[QZ_Sample_5500_PCL_PS_Series]"));
            ASSERT_NE(line, std::string::npos);
            cfg.insert(line + 1, "SECURE_PRINT=on\n");
            std::ofstream(package / "qzsample.cfg", std::ios::binary | std::ios::trunc) << cfg;
        });
        Bind();
    }
    // TraysBecomePaperSettings leaves an export marked as missing and relies on this clean-up. It
    // also runs when a fatal assertion has ended a test early, so no such state reaches the next
    // test.
    void TearDown() override {
        qz::ClearModuleTestSeams();
        qz::ClearCreateProcessCalls();
        DisplayTest::TearDown();
    }

    // A variant whose site's settings take the place of the sample's own of
    // the same names (the sample's few device settings among them).
    void UseDevice(const std::u16string& name, const std::string& site,
                   const std::function<void(const std::filesystem::path&)>& edit = {}) {
        // The sample's features that the site defines again are dropped first, so `edit` sees the
        // package without them. `edit` is tested before the call because calling an empty
        // std::function throws.
        UseVariant(name, site, [&](const std::filesystem::path& package) {
            DropRedefinedFeatures(package, site);
            if (edit) edit(package);
        });
    }
    void InstallDll(const std::u16string& name) {
        namespace fs = std::filesystem;
        // The fake is copied under the name the printer's configuration asks for, so one library
        // can stand for several DLLs. Overwriting is allowed because a copy that finds its target
        // present would otherwise throw.
        fs::copy_file(fs::path(QZ_FAKES_DIR) / "adc" / "qzadcfake.so",
                      native(std::u16string(qz::kDriverFolder) + name),
                      fs::copy_options::overwrite_existing);
    }
    // Deleting the log with each new profile makes Calls() show only what happened since. Removing
    // a log that does not exist is no error.
    void Profile(const std::string& lines) {
        writeFile(kProfile, lines);
        std::filesystem::remove(native(kLog));
    }
    // Returns the logged calls in the order they were made. An empty list is used by several tests
    // as proof that the DLL was not reached.
    std::vector<std::string> Calls() {
        std::istringstream in(readFile(kLog));
        std::vector<std::string> lines;
        for (std::string line; std::getline(in, line);) lines.push_back(line);
        return lines;
    }
    // Belongs to the current plug-in object. Rebind() gives that object up, so a reference or
    // pointer taken earlier must not be used afterwards; tests therefore ask for &Data() again for
    // each control.
    Qzpf::CDataMgr& Data() { return ui_->Data(); }
    // A new plug-in object for the current printer.
    void Rebind(int uiKind = Qzpf::kUIKindDocument) {
        info_.reset();
        ui_->Release();
        ui_ = nullptr;
        Bind(Core::Unidrv, uiKind);
    }

    // The model's "PaperDimension" of a paper size.
    std::pair<std::string, std::string> Dimension(const char* option) {
        std::vector<std::string> values;
        EXPECT_EQ(Data().GetOptionAttributeValues("PaperSize", option, "PaperDimension", values),
                  S_OK);
        // Makes both elements exist even when the lookup failed or gave fewer values; the caller
        // then gets empty texts instead of reading past the vector.
        values.resize(2);
        return {values[0], values[1]};
    }
};

// A device of every rule, as the fake reads it.
constexpr char kFullDevice[] =
    "string _QZZADC_NetworkAddress 192.168.7.7\n"
    "string _QZZADC_CommunityName public\n"
    "int PrinterRomVersionMajor 2\nint PrinterRomVersionMinor 5\nint PrinterRomVersionRevision 0\n"
    "bool HardDisk 0\n"
    "int MemorySizeInMByte 512\n"
    "bool InTrayEx1 1\nbool InTrayEx2 1\n"
    "bool OffsetCatch 1\nbool Finisher 0\n"
    "bool InTrayHCF 0\nbool InTrayHCF2 1\n"
    "int FinisherType 5\nbool FinisherFolder 1\n"
    "bool FinisherPunchHole3 1\nbool FinisherPunchHole4 1\n"
    "int FinisherBookletImpression 1000\n"
    "int MonopolyMailboxBin 5\n"
    "bool FAXUnit 1\n"
    "int FAXMaxSpeedDial 999\n"
    "int PaperSizeGroupSetting 6\n"
    "int PaperSize8KSetting 1\n"
    "int UserPromptSetting 7\n"
    "int MinPasswordLength 12\n"
    "int TrimmingShiftValueStationaryPaper 12\n"
    "int EnvelopeTraySetting 2\n"
    "bool TrimmerSquareFold 1\n"
    "int PrintLimitedColorSetting 3\n"
    "int DiffusionValueOfInitialLightK 100\nint DiffusionValueOfInitialDarkM -1\n";

TEST_F(AdcTest, TheRulesMapADeviceProfileOntoTheInstallableOptions) {
    // The creep rule writes the device's 12 only while the square fold trimmer is set. Without
    // this line "NormalPaperCreepSize" would come out as "0", as the edge cases below show.
    Set("TrimmerSquareFold", "True");
    // Set apart from both the default 4 and the device's 12, so that the check further down can
    // tell whether the setting was touched: the rule answers 12, but the stored 8 stays.
    Set("MinDigitPasscode", "8");
    Profile(kFullDevice);
    Qzpf::CADCInfomationControl control(nullptr, &Data());
    std::string address;
    ASSERT_EQ(control.Retrieve(Qzpf::kAdcModeFull, address), Qzpf::kAdcOk);
    EXPECT_EQ(address, "192.168.7.7");
    const std::map<std::string, std::string> expected = {
        {"ROMVersion", "V3"},  // 2.5.0 is below the limit 3.1.5 only
        {"HardDisk", "False"},
        {"InstalledMemory", "512MB"},  // "*DdmMap: 0x200"
        {"TrayComposition", "3Tray"},
        {"OffsetCatchTray", "True"},
        {"HCFTray", "HCF2"},
        {"Finisher", "DFinisherFold"},
        {"TriFoldOutputTray", "True"},
        {"HolePunchingSettings", "3_4Holes"},
        {"MaxBookletNumber", "MaxBookletNum_1000"},  // the device's number whole
        {"PermissionMailbox1", "False"},             // bit 0 of 5 set
        {"PermissionMailbox3", "False"},             // bit 2 set
        {"FaxModule", "True"},
        {"PhonebookExpansion", "True"},
        {"SwitchPaperSize", "Taiwan"},
        {"SelectAccountingID", "Both"},
        {"MinDigitPasscode", "12"},
        {"NormalPaperCreepSize", "12"},
        {"EnvelopeTraySetting", "False"},
        {"TrimmerSquareFold", "True"},
        {"DualColorPrint", "On"},
        {"Config_DiffusionValue_BlackLow", "100"},  // not cut to "10"
        {"Config_DiffusionValue_MagentaHigh", "0"},
    };
    // "RegionalPaperSetting" (group 6) and "PermissionMailbox03" write nothing.
    EXPECT_EQ(control.Results(), expected);
    // Results() shows what the rules answered; this loop checks that the answers also reached the
    // settings. The two features left out end with a setting that differs from their result and
    // are checked separately below.
    for (const auto& [feature, option] : expected)
        if (feature != "MinDigitPasscode" && feature != "HardDisk")
            EXPECT_EQ(Option(feature.c_str()), option) << feature;
    EXPECT_EQ(Option("MinDigitPasscode"), "8");
    // The whole model's constraints are resolved afterwards: the printer's
    // pre-configured secure printing needs the hard disk back.
    EXPECT_EQ(Option("HardDisk"), "True");
}

// Each case changes a few answers of an otherwise empty device and looks at one feature in the
// results. The printer's settings carry over from case to case, so the results are compared and
// not the settings, which could still hold an earlier answer.
TEST_F(AdcTest, RulesAnswerTheirEdgesFromTheDevice) {
    struct Case {
        const char* profile;
        const char* feature;
        const char* value;  // nullptr: nothing written
    };
    // A null value differs from a default: it means the rule wrote no entry at all. An empty
    // profile still answers "None" for the hole punch, while a memory size of 768 or a version
    // read with status 2 leaves no entry. Some rules single out a few numbers and lump the rest:
    // prompt setting 0 gives "None", 1 gives "UserID", and both 7 and -1 give "Both".
    const Case cases[] = {
        // ROM versions: the last option above every limit; a second read must answer 8.
        {"int PrinterRomVersionMajor 9\nint PrinterRomVersionMinor 0\n"
         "int PrinterRomVersionRevision 0\n",
         "ROMVersion", "V3"},
        {"int PrinterRomVersionMajor 1\nint PrinterRomVersionMinor 1\n"
         "int PrinterRomVersionRevision 255\n",
         "ROMVersion", "V1"},
        {"int PrinterRomVersionMajor 1\nint PrinterRomVersionMinor 3\n"
         "int PrinterRomVersionRevision 0\nstatus PrinterRomVersionRevision 8\n",
         "ROMVersion", "V2"},
        {"int PrinterRomVersionMajor 1\nint PrinterRomVersionMinor 3\n"
         "int PrinterRomVersionRevision 0\nstatus PrinterRomVersionRevision 2\n",
         "ROMVersion", nullptr},
        {"int PrinterRomVersionMajor 0\nint PrinterRomVersionMinor 0\n"
         "int PrinterRomVersionRevision 0\n",
         "ROMVersion", nullptr},
        {"int MemorySizeInMByte 768\n", "InstalledMemory", nullptr},
        {"bool InTrayEx3HCF 1\n", "TrayComposition", "4TrayHC"},
        {"bool InTrayEx1 0\n", "TrayComposition", "Tray2"},  // the default
        {"int FinisherType 5\nbool FinisherFolder 0\n", "Finisher", "DFinisher"},
        {"int FinisherType 8\n", "Finisher", "AFinisher"},
        {"int FinisherType 3\n", "Finisher", "None"},
        {"bool FinisherPunchHole2 1\nbool FinisherPunchHole4 1\n", "HolePunchingSettings",
         "2_4_Holes"},
        {"bool FinisherPunchHole2_3 1\n", "HolePunchingSettings", "2_3_Holes"},
        {"", "HolePunchingSettings", "None"},
        {"", "HCFTray", "None"},
        {"", "OffsetCatchTray", "False"},
        {"int FAXMaxSpeedDial 998\n", "PhonebookExpansion", "False"},
        {"int PaperSizeGroupSetting 4\n", "RegionalPaperSetting", "Kai"},
        {"int UserPromptSetting 1\n", "SelectAccountingID", "UserID"},
        {"int UserPromptSetting 0\n", "SelectAccountingID", "None"},
        {"int UserPromptSetting -1\n", "SelectAccountingID", "Both"},
        {"int MonopolyMailboxBin 0\n", "PermissionMailbox3", "True"},
        {"int EnvelopeTraySetting 1\n", "EnvelopeTraySetting", "True"},
        // The creep value needs the square fold trimmer set.
        {"int TrimmingShiftValueStationaryPaper 12\n", "NormalPaperCreepSize", "0"},
        {"", "DualColorPrint", "Off"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.feature) + " from " + c.profile);
        // A device without a network address fails the retrieval before anything is applied, so
        // both texts stand in front of every case's own lines.
        Profile(
            std::string("string _QZZADC_NetworkAddress a\nstring _QZZADC_CommunityName public\n") +
            c.profile);
        // A new control for each case starts with its own results; reusing one could let an entry
        // of the previous case answer for a rule that wrote nothing.
        Qzpf::CADCInfomationControl control(nullptr, &Data());
        std::string address;
        ASSERT_EQ(control.Retrieve(Qzpf::kAdcModeFull, address), Qzpf::kAdcOk);
        // `found` is compared with the end() of a second Results() call, which is valid only while
        // Results() returns a reference to one and the same map.
        const auto found = control.Results().find(c.feature);
        if (c.value) {
            // Guards the dereference on the next line. Being fatal, it ends the whole test, so the
            // later cases are not run after it.
            ASSERT_NE(found, control.Results().end());
            EXPECT_EQ(found->second, c.value);
        } else {
            EXPECT_EQ(found, control.Results().end());
        }
    }
}

// Seven trays cover the ways a size, direction, type and colour are derived, first with the
// extended tray records and then with the plain ones.
TEST_F(AdcTest, TraysBecomePaperSettings) {
    // Taken from the model instead of being written out, so that tray 1 matches A4 exactly in
    // whatever units the model uses.
    const auto [a4Width, a4Length] = Dimension("A4");
    // Trays: id, width, length, media type, colour, medium size code.
    Profile(
        "string _QZZADC_NetworkAddress a\nstring _QZZADC_CommunityName public\n"
        "tray 1 " +
        a4Width + " " + a4Length +
        " stationery white 0\n"
        "tray 2 2970 2100 fineQuality(reverse) - 0\n"
        "tray 3 1 1 customPaper2(Heavy_Card) custom1(Sky) 0\n"
        "tray 4 1 1 customPaper3(No_close custom4(x)y) 4\n"
        "tray 5 1 1 stationery white 0\n"
        "tray 6 5000 5000 glossyPaper lilac 0\n"
        "tray 7 0 5000 mystery - 0\n");
    // No tray in the profile uses the fifth custom colour. The old name must therefore be gone at
    // the end, which shows that the retrieval clears custom names and does not just overwrite the
    // ones it meets.
    Set("Custom05_CustomName", "stale");
    Qzpf::CADCInfomationControl control(nullptr, &Data());
    std::string address;
    ASSERT_EQ(control.Retrieve(Qzpf::kAdcModeFull, address), Qzpf::kAdcOk);
    // `n` is the number of the settings the tray lands in, not the identifier in the profile: the
    // tray with identifier 6 is looked up under 7.
    struct Tray {
        int n;
        const char *size, *direction, *type, *colour;
    };
    // The direction is "LEF" when the width is below the length and "SEF" otherwise, equal sides
    // included. An unnamed size is written with the shorter side first, so 2970 by 2100 becomes
    // "*Size:2100,2970", and a side of 0 makes it "*Undefined". "customPaper2(Heavy_Card)" is
    // split at its bracket: the number selects "Custom_PaperType02" and the text becomes that
    // paper's custom name.
    const Tray trays[] = {
        {1, "A4", "LEF", "Plain", "White"},
        {2, "*Size:2100,2970", "SEF", "BondBackside", "*Undefined"},
        {3, "*Size:1,1", "SEF", "Custom_PaperType02", "Custom01"},
        {4, "A4", "SEF", "Custom_PaperType03", "Custom04"},  // by the medium size code
        // Index 4 is passed over; trays 6 and 7 are numbered past the fifth setting.
        {7, "*Size:5000,5000", "SEF", "Glossy2", "Lilac"},
        {8, "*Undefined", "LEF", "*Undefined", "*Undefined"},
    };
    for (const Tray& t : trays) {
        const std::string n = std::to_string(t.n);
        SCOPED_TRACE("tray " + n);
        EXPECT_EQ(Option(("PaperSize_Tray" + n).c_str()), t.size);
        EXPECT_EQ(Option(("PaperDirection_Tray" + n).c_str()), t.direction);
        EXPECT_EQ(Option(("PaperType_Tray" + n).c_str()), t.type);
        EXPECT_EQ(Option(("PaperColor_Tray" + n).c_str()), t.colour);
    }
    // Width and length are stored as the device gave them. Tray 2 keeps 2100 as its length
    // although its size text was turned to put the shorter side first.
    EXPECT_EQ(Option("PaperWidth_Tray1"), a4Width);
    EXPECT_EQ(Option("PaperLength_Tray2"), "2100");
    // The fifth tray of the profile is passed over and the sixth goes to the settings of tray 7,
    // so the settings of trays 5 and 6 both stay empty.
    EXPECT_EQ(Option("PaperSize_Tray5"), "");
    EXPECT_EQ(Option("PaperSize_Tray6"), "");
    EXPECT_EQ(Option("Custom_PaperType02_CustomName"), "Heavy_Card");
    EXPECT_EQ(Option("Custom01_CustomName"), "Sky");
    // A name without its closing bracket keeps the rest whole.
    EXPECT_EQ(Option("Custom_PaperType03_CustomName"), "No_close");
    // The custom text runs from the first opening bracket to the last closing one, so
    // "custom4(x)y)" keeps the inner bracket.
    EXPECT_EQ(Option("Custom04_CustomName"), "x)y");
    // The "stale" name set before the retrieval has been cleared.
    EXPECT_EQ(Option("Custom05_CustomName"), "");

    // Without the extended operations the plain records serve (no size code).
    qz::SetExportMissing(u"QZADC.dll", "QZZADC_GetNumberOfInputTrayInfoEx");
    // Needs a new control so that the DLL's entries are looked up again with the export missing.
    // The profile is not rewritten, so the log goes on and holds the calls of both retrievals.
    Qzpf::CADCInfomationControl plain(nullptr, &Data());
    ASSERT_EQ(plain.Retrieve(Qzpf::kAdcModeFull, address), Qzpf::kAdcOk);
    EXPECT_EQ(Option("PaperSize_Tray4"), "*Size:1,1");
    bool plainRecords = false;
    // The opening bracket belongs to the search text: without it the calls of
    // QZZADC_GetInputTrayInfoEx from the first retrieval would match as well, and the check would
    // prove nothing.
    for (const std::string& call : Calls())
        plainRecords |= call.starts_with("QZZADC_GetInputTrayInfo(");
    EXPECT_TRUE(plainRecords);
}

TEST_F(AdcTest, APaperSizeTheRulesHideIsNotNamedForATray) {
    // A rule that always holds hides A4: a tray of A4's size is given by its
    // dimensions, not by the hidden paper.
    UseDevice(u"Hidden A4 Printer",
              DeviceSite() +
                  "\r\n*ForcedConstraintsArray: HideA4\r\n{\r\n"
                  "    *Constraint: C_Always( DualColorPrint.Off , NORMAL , NONE )\r\n"
                  "    *Constraint: C_HideA4( PaperSize.A4 , HIDE , NONE )\r\n}\r\n");
    // Without a new plug-in object the control would go on working with the model of "Device
    // Printer", which has no rule hiding A4.
    Rebind();
    // The hidden paper's dimensions can still be read from the model; hiding takes away the
    // choice, not the attribute.
    const auto [a4Width, a4Length] = Dimension("A4");
    const auto [a3Width, a3Length] = Dimension("A3");
    // The second tray holds A3, which no rule hides. It shows that the lookup by size still works
    // and that only the hidden paper falls back to its dimensions.
    Profile("string _QZZADC_NetworkAddress a\nstring _QZZADC_CommunityName public\ntray 1 " +
            a4Width + " " + a4Length + " stationery white 0\ntray 2 " + a3Width + " " + a3Length +
            " stationery white 0\n");
    Qzpf::CADCInfomationControl control(nullptr, &Data());
    std::string address;
    ASSERT_EQ(control.Retrieve(Qzpf::kAdcModeFull, address), Qzpf::kAdcOk);
    EXPECT_EQ(Option("PaperSize_Tray1"), "*Size:" + a4Width + "," + a4Length);
    EXPECT_EQ(Option("PaperSize_Tray2"), "A3");
}

TEST_F(AdcTest, BrillenTraysAreNumberedByTheirIdentifier) {
    // For this family the tray's identifier picks the settings, where other families go by the
    // position in the device's list.
    Set("pfsst_DevicePF", "Brillen");
    // The trays are out of order on purpose: identifier 5 comes first and would land in the
    // settings of tray 1 if the position counted. Identifiers 1 to 4 keep their number, while 5
    // and 6 move up by one to 6 and 7.
    Profile(
        "string _QZZADC_NetworkAddress a\nstring _QZZADC_CommunityName public\n"
        "tray 5 1 1 coated2 - 0\n"
        "tray 1 1 1 stationery(reverse) - 0\n"
        "tray 2 1 1 coated3 - 0\n"
        "tray 3 1 1 coated - 0\n"
        "tray 4 1 1 stationery - 0\n"
        "tray 6 1 1 recycled - 0\n");
    Qzpf::CADCInfomationControl control(nullptr, &Data());
    std::string address;
    ASSERT_EQ(control.Retrieve(Qzpf::kAdcModeFull, address), Qzpf::kAdcOk);
    // Six trays: a count of 2 to 5 names the layout, others take the default.
    EXPECT_EQ(control.Results().at("TrayComposition"), "Tray2");
    // Tray 5 (identifier 5) and tray 6 go to the settings past the fifth.
    const std::pair<int, const char*> types[] = {{6, "Coated1"}, {1, "PlainBackside"},
                                                 {2, "Coated2"}, {3, "Coated1"},
                                                 {4, "Plain"},   {7, "Recycled"}};
    for (const auto& [n, type] : types)
        EXPECT_EQ(Option(("PaperType_Tray" + std::to_string(n)).c_str()), type) << n;
}

// A device that disagrees with one locked feature must block the whole retrieval, so features that
// have nothing to do with the lock are checked too.
TEST_F(AdcTest, ALockedFeatureTheDeviceContradictsChangesNothing) {
    // The customized driver fixes the finisher to "None".
    UseDevice(u"Locked Device Printer",
              "\r\n*CustomizedDriver: True\r\n" + DeviceSite("    *CustomizeFlag: NotChange\r\n"));
    Rebind();
    // Empties the log, so that the single box counted below can only come from this retrieval.
    qz::ResetMessageBoxes();
    // The profile now holds two FinisherType lines, and the later one counts. The second half of
    // the test depends on that: its appended type 1 agrees with the lock, which the 5 in
    // kFullDevice would not.
    Profile(std::string(kFullDevice) + "int FinisherType 2\ntray 1 2970 2100 stationery white 0\n");
    Qzpf::CADCInfomationControl control(nullptr, &Data());
    std::string address;
    EXPECT_EQ(control.Retrieve(Qzpf::kAdcModeFull, address), Qzpf::kAdcFailed);
    // The results are dropped altogether, not only the locked feature's entry; the fax unit and
    // the tray reported in the same profile leave no trace either.
    EXPECT_TRUE(control.Results().empty());
    EXPECT_EQ(Option("FaxModule"), "False");
    EXPECT_EQ(Option("PaperSize_Tray1"), "");
    const auto boxes = qz::TakeMessageBoxLog();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].caption, u"Settings Not Saved");
    // 0xF0 masks the icon bits of a message box style, and 0x30 is the warning icon; the button
    // bits are left out of the comparison.
    EXPECT_EQ(boxes[0].style & 0xF0, 0x30u);
    // The device agreeing with the lock applies everything.
    Profile(std::string(kFullDevice) + "int FinisherType 1\n");
    Qzpf::CADCInfomationControl agreeing(nullptr, &Data());
    EXPECT_EQ(agreeing.Retrieve(Qzpf::kAdcModeFull, address), Qzpf::kAdcOk);
    EXPECT_EQ(Option("FaxModule"), "True");
}

// The exact order matters up to the first rule's question: open, set the attributes, select the
// device, then read the two texts. Closing has to come last.
TEST_F(AdcTest, TheDllIsCalledInOrderAndStaysLoadedForTheRetrieval) {
    // The device reports "private" while the printer's own setting is "public". The log can then
    // show that the stored name is sent to the device, and the settings that the reported one is
    // kept afterwards.
    Profile(
        "string _QZZADC_NetworkAddress 192.168.7.7\nstring _QZZADC_CommunityName private\n"
        "bool FAXUnit 1\n");
    Qzpf::CADCInfomationControl control(nullptr, &Data());
    std::string address;
    ASSERT_EQ(control.Retrieve(Qzpf::kAdcModeFull, address), Qzpf::kAdcOk);
    const std::vector<std::string> calls = Calls();
    // The fake forgets its open device when it is unloaded: every call after
    // the opening reaching it with that device shows the DLL stayed loaded.
    const std::vector<std::string> head = {
        "QZZADC_OpenDevice(QZADCRES.dll,QZDEV.dll)",
        "QZZADC_SetAttribute(_QZZADC_LangId=1033)",
        "QZZADC_SetAttribute(_QZZADC_Mode=1)",
        "QZZADC_SetAttribute(_QZZADC_CommunityName=public)",
        "QZZADC_SelectDevice(FILE:,QZ Sample 5500 PCL/PS-Series,1.3.6.1.4.1.99999.2.5500)",
        "QZZADC_GetValueString(_QZZADC_NetworkAddress)",
        "QZZADC_GetValueString(_QZZADC_CommunityName)",
        "QZZADC_GetValueInteger(PrinterRomVersionMajor)",
    };
    // Fatal, because the next line steps head.size() entries into `calls` and would run past the
    // end of a shorter list.
    ASSERT_GE(calls.size(), head.size());
    EXPECT_EQ(std::vector<std::string>(calls.begin(), calls.begin() + head.size()), head);
    EXPECT_EQ(calls.back(), "QZZADC_CloseDevice()");
    EXPECT_EQ(Option("FaxModule"), "True");
    // Mode 1 keeps what the device reported.
    EXPECT_EQ(Option("NetworkAddress"), "192.168.7.7");
    EXPECT_EQ(Option("CommunityName"), "private");

    // The address query tells the device where to look and applies nothing.
    Set("FaxModule", "False");
    Profile("string _QZZADC_NetworkAddress 192.168.7.8\nbool FAXUnit 1\n");
    Qzpf::CADCInfomationControl query(nullptr, &Data());
    ASSERT_EQ(query.Retrieve(Qzpf::kAdcModeAddress, address), Qzpf::kAdcOk);
    EXPECT_EQ(address, "192.168.7.8");
    const std::vector<std::string> asked = Calls();
    // The address handed to the device is the one the first retrieval stored, not the site's
    // default 10.0.0.1.
    EXPECT_NE(std::find(asked.begin(), asked.end(),
                        "QZZADC_SetAttribute(_QZZADC_EWSTryAddress=192.168.7.7)"),
              asked.end());
    EXPECT_EQ(Option("FaxModule"), "False");
    EXPECT_EQ(Option("NetworkAddress"), "192.168.7.7");
}

TEST_F(AdcTest, TheReportFollowsTheStatus) {
    struct Case {
        const char* profile;
        DWORD status;
        const char* query;  // "GetTrayInfomation"
        const char* caps;
        const char16_t* result;
        const char* fax;
        const char* address;
        // The usual answers of a reachable device. A case that leaves this member out gets them;
        // the case of a device without an address passes an empty text instead.
        const char* device =
            "string _QZZADC_NetworkAddress 192.168.7.7\n"
            "string _QZZADC_CommunityName public\n";
    };
    const Case cases[] = {
        {"bool FAXUnit 1\n", 0, "On", "On", u"The device configuration was read.", "True",
         "192.168.7.7"},
        // A device that gives no network address: nothing is applied, and
        // the run is reported as failed.
        {"bool FAXUnit 1\n", 1, "Off", "Off",
         u"The device configuration could not be read completely.", "False", "10.0.0.1", ""},
        // Success with a warning: reported as incomplete, nothing applied.
        {"status QZZADC_SelectDevice 8\nbool FAXUnit 1\n", 8, "On", "Off",
         u"The device configuration could not be read completely.", "False", "192.168.7.7"},
        // A failed retrieval empties the address.
        {"open 0\n", 1, "Off", "Off", u"The device configuration could not be read completely.",
         "False", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.profile);
        // All four flags start as "Off", so that an "On" found after the run was set by this run
        // and not by an earlier case.
        for (const char* flag :
             {"CapsOtherChanged", "CapsPapersChanged", "CapsInputBinsChanged", "CapsExtentChanged"})
            Set(flag, "Off");
        Set("FaxModule", "False");
        // Puts back a known address, since the case before may have replaced it, and the expected
        // values depend on what was stored.
        Set("NetworkAddress", "10.0.0.1");
        Profile(std::string(c.device) + c.profile);
        Qzpf::CADCInfomationControl control(nullptr, &Data());
        control.RunAndReport();
        EXPECT_EQ(Option("GetTrayInfomation"), c.query);
        for (const char* flag :
             {"CapsOtherChanged", "CapsPapersChanged", "CapsInputBinsChanged", "CapsExtentChanged"})
            EXPECT_EQ(Option(flag), c.caps) << flag;
        std::u16string result;
        Data().GetOptionW("ADCResult", result);
        EXPECT_EQ(result, c.result);
        EXPECT_EQ(Option("FaxModule"), c.fax);
        EXPECT_EQ(Option("NetworkAddress"), c.address);
    }
}

// Covers a retrieval for an address and a community name from outside, which are used for the run
// and must not simply replace the stored ones.
TEST_F(AdcTest, ARequestRetrievesForItsAddressAndPutsTheSettingsBack) {
    Set("NetworkAddress", "10.0.0.1");
    Set("CommunityName", "public");
    Profile("string _QZZADC_NetworkAddress 192.168.1.20\nbool HardDisk 0\n");
    Qzpf::CADCInfomationControl control(nullptr, &Data());
    // "secret" differs from both the stored and the default community name, so finding it in the
    // log proves that the request's name was sent.
    EXPECT_EQ(control.RetrieveForRequest("192.168.1.20", "secret"), Qzpf::kAdcOk);
    const std::vector<std::string> calls = Calls();
    for (const char* call : {"QZZADC_SetAttribute(_QZZADC_Mode=3)",
                             "QZZADC_SetAttribute(_QZZADC_EWSTryAddress=192.168.1.20)",
                             "QZZADC_SetAttribute(_QZZADC_CommunityName=secret)"})
        EXPECT_NE(std::find(calls.begin(), calls.end(), call), calls.end()) << call;
    EXPECT_EQ(Option("NetworkAddress"), "192.168.1.20");
    // The request's community name served for this run only; the stored name is back.
    EXPECT_EQ(Option("CommunityName"), "public");
    EXPECT_EQ(Option("CapsPapersChanged"), "On");
    EXPECT_EQ(Option("HardDisk"), "False");

    Profile("open 0\n");
    Qzpf::CADCInfomationControl failing(nullptr, &Data());
    EXPECT_EQ(failing.RetrieveForRequest("192.168.1.99", "secret"), Qzpf::kAdcFailed);
    EXPECT_EQ(Option("NetworkAddress"), "192.168.1.20");
    EXPECT_EQ(Option("CommunityName"), "public");
}

TEST_F(AdcTest, DeviceTextsKeepToTheirBuffers) {
    Profile("long _QZZADC_NetworkAddress 5000\nlong _QZZADC_CommunityName 300\n");
    Qzpf::CADCInfomationControl control(nullptr, &Data());
    std::string address;
    ASSERT_EQ(control.Retrieve(Qzpf::kAdcModeFull, address), Qzpf::kAdcOk);
    // The text buffers hold 256 and 32 characters with one place kept for the closing NUL, so 5000
    // characters are cut to 255 and 300 are cut to 31.
    EXPECT_EQ(address, std::string(255, 'x'));
    EXPECT_EQ(Option("CommunityName"), std::string(31, 'x'));
}

// Uses a second copy of the fake under another name, so that a DLL bound for one printer cannot
// quietly serve the next.
TEST_F(AdcTest, EachPrinterBindsItsOwnDllFromTheDriverFolder) {
    InstallDll(u"QZADC2.dll");
    Profile("string _QZZADC_NetworkAddress 192.168.7.7\nstring _QZZADC_CommunityName public\n");
    // Installs a printer whose configuration names `dll` and binds to it. Data() refers to a new
    // object afterwards, so a control has to be created after the call.
    auto variant = [&](const char16_t* name, const std::string& dll) {
        UseDevice(name, DeviceSite(), [&](const std::filesystem::path& package) {
            std::string text = ReadText(package / "qzsample_printtime.dqdi");
            const size_t at = text.find("QZADC.dll");
            // The 9 is the length of "QZADC.dll". If the name were not in the text, `at` would be
            // npos and replace() would throw, which ends the test instead of running it with an
            // unchanged package.
            text.replace(at, 9, dll);
            std::ofstream(package / "qzsample_printtime.dqdi", std::ios::binary | std::ios::trunc)
                << text;
        });
        Rebind();
    };
    Qzpf::CADCInfomationControl first(nullptr, &Data());
    std::string address;
    EXPECT_EQ(first.Retrieve(Qzpf::kAdcModeAddress, address), Qzpf::kAdcOk);
    // Another printer of the process with another DLL.
    variant(u"Second Device Printer", "QZADC2.dll");
    Qzpf::CADCInfomationControl second(nullptr, &Data());
    EXPECT_EQ(second.Retrieve(Qzpf::kAdcModeAddress, address), Qzpf::kAdcOk);
    // Names that leave the driver folder are not loaded.
    for (const char* name : {"..\\QZADC.dll", "C:\\QZADC.dll", "sub/QZADC.dll"}) {
        variant(u"Misnamed Device Printer", name);
        // Clears the log of the previous name, so the empty list below shows that this name
        // reached no DLL. The profile itself would answer the query, so the failure comes from the
        // name.
        Profile("string _QZZADC_NetworkAddress 192.168.7.7\n");
        Qzpf::CADCInfomationControl refused(nullptr, &Data());
        EXPECT_EQ(refused.Retrieve(Qzpf::kAdcModeAddress, address), Qzpf::kAdcFailed) << name;
        EXPECT_TRUE(Calls().empty()) << name;
    }
}

// Checks the choice between the local and the network source. The printer must be bidirectional,
// must sit on a local port, and must have either the fitting family or the fitting OEM.
TEST_F(AdcTest, TheLocalSourceServesBidiPrintersOnLocalPorts) {
    struct Case {
        const char* family;  // "pfsst_DevicePF"
        const char* oem;     // "pfsst_OEM"
        bool bidi;
        const char16_t* port;
        bool local;
    };
    // The third case has the "Standard" family and passes through its OEM alone; the last has
    // neither and fails on a port that is accepted elsewhere. LPT1: and LPT3: count as local
    // ports, LPT4: does not.
    const Case cases[] = {
        {"Brillen", "Standard", true, u"LPT1:", true},
        {"Brillen", "Standard", true, u"USB001", true},
        {"Standard", "Pellor", true, u"LPT3:", true},
        {"Brillen", "Standard", false, u"USB001", false},  // no bidirectional support
        {"Brillen", "Standard", true, u"LPT4:", false},
        {"Brillen", "Standard", true, u"IP_10.0.0.1", false},
        {"Standard", "Standard", true, u"LPT1:", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.family) + " " + c.oem + " " + qz::ToUtf8(c.port));
        Set("pfsst_DevicePF", c.family);
        Set("pfsst_OEM", c.oem);
        // 0x800 is the spooler's attribute bit for enabled bidirectional support.
        ASSERT_TRUE(qz::SetPrinterAttributes(u"Device Printer", c.bidi ? 0x800 : 0));
        // PRINTER_INFO_2W takes a pointer to writable text, so the port name is copied into a
        // string that outlives the SetPrinterW call.
        std::u16string port = c.port;
        PRINTER_INFO_2W info{};
        info.pPortName = port.data();
        ASSERT_TRUE(SetPrinterW(printer_, 2, reinterpret_cast<LPBYTE>(&info), 0));
        // Created after the attributes and the port are set, so that nothing read for an earlier
        // case can decide this one.
        Qzpf::CADCInfomationControl control(nullptr, &Data());
        EXPECT_EQ(control.IsLocalConnection(), c.local);
    }
}

// Plays the language monitor: a test stores binary printer data and reads it back through the
// local source. The source puts "LM_" before an item's name, so a question for "HardDisk" reads
// "LM_HardDisk".
class LocalSourceTest : public AdcTest {
  protected:
    void Put(const char16_t* name, const std::vector<BYTE>& bytes) {
        // SetPrinterDataW takes the name and the bytes as non-const pointers; the name is copied
        // for that and the bytes are cast.
        std::u16string value = name;
        ASSERT_EQ(SetPrinterDataW(printer_, value.data(), REG_BINARY,
                                  const_cast<BYTE*>(bytes.data()), DWORD(bytes.size())),
                  ERROR_SUCCESS);
    }
    // Builds the tray value: a count in the first four bytes, laid over the unused start of the
    // first 32-byte entry. `count` is independent of the entries given, so a test can announce
    // more trays than the value holds.
    static std::vector<BYTE> Trays(DWORD count, std::initializer_list<std::array<DWORD, 4>> trays) {
        // At least four bytes, so that the count still fits when no tray is given.
        std::vector<BYTE> bytes(std::max<size_t>(4, trays.size() * 32), 0);
        std::memcpy(bytes.data(), &count, 4);
        size_t i = 0;
        for (const auto& t : trays) {
            // identifier, media code, width, length at entry bytes 8, 16, 24, 28
            std::memcpy(&bytes[i * 32 + 8], &t[0], 4);
            std::memcpy(&bytes[i * 32 + 16], &t[1], 4);
            std::memcpy(&bytes[i * 32 + 24], &t[2], 4);
            std::memcpy(&bytes[i * 32 + 28], &t[3], 4);
            ++i;
        }
        return bytes;
    }
};

// The local source compares the stored size with the size of the type asked for and refuses a
// mismatch instead of converting.
TEST_F(LocalSourceTest, ValuesHoldExactlyTheirSize) {
    Qzpf::CADCIFLocal local(printer_);
    Put(u"LM_HardDisk", {1, 0});
    Put(u"LM_RamDisk", {1, 0, 0, 0});  // four bytes for a boolean
    // Little-endian bytes: 2 in the second byte is 0x200, or 512.
    Put(u"LM_MemorySizeInMByte", {0, 2, 0, 0});
    Put(u"LM_Model", {'Q', 'Z', 0, 0, 0, 0, 0, 0});
    // Starts as 7, a value the source does not deliver here, so the 1 read below must have come
    // from the stored data.
    WORD flag = 7;
    EXPECT_EQ(local.GetValueBoolean(1, "HardDisk", flag), Qzpf::kAdcOk);
    EXPECT_EQ(flag, 1);
    EXPECT_EQ(local.GetValueBoolean(1, "RamDisk", flag), Qzpf::kAdcFailed);
    EXPECT_EQ(local.GetValueBoolean(1, "Missing", flag), Qzpf::kAdcFailed);
    LONG number = 0;
    EXPECT_EQ(local.GetValueInteger(1, "MemorySizeInMByte", number), Qzpf::kAdcOk);
    EXPECT_EQ(number, 512);
    // Two bytes are stored and an integer needs four, so a boolean cannot be read as a number.
    EXPECT_EQ(local.GetValueInteger(1, "HardDisk", number), Qzpf::kAdcFailed);
    std::string text;
    // The stored text is eight bytes long with padding. It just fits a room of 8 and ends at its
    // first NUL.
    EXPECT_EQ(local.GetValueString(1, "Model", text, 8), Qzpf::kAdcOk);
    EXPECT_EQ(text, "QZ");
    // The stored size decides, not the length of the text: "QZ" would fit into four characters,
    // but the eight bytes do not, and the value is refused instead of cut.
    EXPECT_EQ(local.GetValueString(1, "Model", text, 4), Qzpf::kAdcFailed);
}

TEST_F(LocalSourceTest, TrayEntriesLieInsideTheValueAndBelowItsCount) {
    Qzpf::CADCIFLocal local(printer_);
    DWORD count = 0;
    Qzpf::InputTrayRecord tray;
    // Nothing is stored yet. Selecting the device fails as well, since the local source takes the
    // tray value as the sign that there is a device.
    EXPECT_EQ(local.GetNumberOfInputTrayInfo(1, count), Qzpf::kAdcFailed);
    EXPECT_EQ(local.SelectDevice(1, nullptr, "", "", ""), Qzpf::kAdcFailed);
    Put(u"LM_InputTray", {2, 0});  // shorter than the count
    EXPECT_EQ(local.GetNumberOfInputTrayInfo(1, count), Qzpf::kAdcFailed);
    // Three trays counted, two present.
    Put(u"LM_InputTray", Trays(3, {{1, 99, 21, 29}, {2, 18, 29, 42}}));
    // The count is passed on as stored, even though the value has only 64 bytes, enough for two
    // entries. It is the reading of a single tray that checks the bounds.
    EXPECT_EQ(local.GetNumberOfInputTrayInfo(1, count), Qzpf::kAdcOk);
    EXPECT_EQ(count, 3u);
    EXPECT_EQ(local.SelectDevice(1, nullptr, "", "", ""), Qzpf::kAdcOk);
    // Media code 99 is named "Anything", and the stored width 21 and length 29 are multiplied by
    // 100. The sizes then have the form in which the network source's records give them.
    ASSERT_EQ(local.GetInputTrayInfo(1, 0, tray), Qzpf::kAdcOk);
    EXPECT_EQ(tray.id, 1u);
    EXPECT_EQ(tray.mediaType, "Anything");
    EXPECT_EQ(tray.width, 2100u);
    EXPECT_EQ(tray.length, 2900u);
    ASSERT_EQ(local.GetInputTrayInfo(1, 1, tray), Qzpf::kAdcOk);
    EXPECT_EQ(tray.mediaType, "customPaper2");
    EXPECT_EQ(tray.mediaColour, "");
    EXPECT_EQ(local.GetInputTrayInfo(1, 2, tray), Qzpf::kAdcFailed);  // beyond the value
    Put(u"LM_InputTray", Trays(2, {{1, 1, 21, 29}, {2, 1, 29, 42}}));
    EXPECT_EQ(local.GetInputTrayInfo(1, 2, tray), Qzpf::kAdcFailed);  // index == count
    // The value stored now is complete, so the failure belongs to the extended operations
    // themselves: the local source does not answer them, and its callers have to use the plain
    // ones.
    EXPECT_EQ(local.GetNumberOfInputTrayInfoEx(1, count), Qzpf::kAdcFailed);
    EXPECT_EQ(local.GetInputTrayInfoEx(1, 0, tray), Qzpf::kAdcFailed);
}

TEST_F(LocalSourceTest, ALocalPrinterIsReadFromItsMonitorsData) {
    // The family, the bidirectional attribute and the USB port together make the control take the
    // local source; without any one of them it would turn to the network DLL.
    Set("pfsst_DevicePF", "Brillen");
    ASSERT_TRUE(qz::SetPrinterAttributes(u"Device Printer", 0x800));
    std::u16string port = u"USB001";
    PRINTER_INFO_2W info{};
    info.pPortName = port.data();
    ASSERT_TRUE(SetPrinterW(printer_, 2, reinterpret_cast<LPBYTE>(&info), 0));
    Put(u"LM_HardDisk", {0, 0});
    // Two trays give the layout "1Tray", and media code 18 becomes "customPaper2", which ends up
    // as "Custom_PaperType02" in the second tray's settings.
    Put(u"LM_InputTray", Trays(2, {{1, 1, 21, 29}, {2, 18, 29, 42}}));
    // Clears the log, so that the empty list below shows the network DLL was not used.
    Profile("");
    Qzpf::CADCInfomationControl control(nullptr, &Data());
    std::string address;
    // The retrieval of the first opening: no address is asked for.
    EXPECT_EQ(control.Retrieve(Qzpf::kAdcModeRequest, address), Qzpf::kAdcOk);
    EXPECT_TRUE(Calls().empty());
    EXPECT_EQ(Option("HardDisk"), "False");
    EXPECT_EQ(Option("TrayComposition"), "1Tray");
    EXPECT_EQ(Option("PaperType_Tray2"), "Custom_PaperType02");
}

// The printer's name contains quotation marks and a space, the characters that could split or end
// an argument on a command line.
TEST_F(AdcTest, TheStatusMonitorGetsThePrinterAsOneArgument) {
    std::u16string name = u"QZ \"Front\" Desk";
    qz::InstallDriverPackage(root() / "packages" / "qzsample", name);
    HANDLE printer = nullptr;
    PRINTER_DEFAULTSW defaults{nullptr, nullptr, PRINTER_ALL_ACCESS};
    // The new handle is opened before the old one is closed, so a failure here leaves printer_
    // valid for the clean-up.
    ASSERT_TRUE(OpenPrinterW(name.data(), &printer, &defaults));
    ClosePrinter(printer_);
    printer_ = printer;
    Rebind();
    Qzpf::CADCInfomationControl control(nullptr, &Data());
    EXPECT_FALSE(control.LaunchStatusMonitor());  // no monitor installed
    HKEY key = nullptr;
    // Creating the printer's subkey also creates the keys above it, which is why the StatusMonitor
    // key can simply be opened afterwards. The slash in the model's name is an ordinary character
    // in a key name.
    ASSERT_EQ(
        RegCreateKeyExW(HKEY_LOCAL_MACHINE,
                        u"SOFTWARE\\QZ\\StatusMonitor\\Printers\\QZ Sample 5500 PCL/PS-Series", 0,
                        nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr),
        ERROR_SUCCESS);
    RegCloseKey(key);
    ASSERT_EQ(
        RegOpenKeyExW(HKEY_LOCAL_MACHINE, u"SOFTWARE\\QZ\\StatusMonitor", 0, KEY_ALL_ACCESS, &key),
        ERROR_SUCCESS);
    const std::u16string path = u"C:\\Program Files\\QZ\\qzmon.exe";
    // The size is counted in bytes and includes the closing NUL, at two bytes for each character.
    RegSetValueExW(key, u"MonitorPath", 0, REG_SZ, reinterpret_cast<const BYTE*>(path.c_str()),
                   DWORD((path.size() + 1) * 2));
    RegCloseKey(key);
    qz::ClearCreateProcessCalls();
    EXPECT_TRUE(control.LaunchStatusMonitor());
    const auto calls = qz::CreateProcessCalls();
    ASSERT_EQ(calls.size(), 1u);
    // No application is named, so the system takes the program from the command line. The path
    // contains a space and has to be quoted there, and the quotation marks inside the printer's
    // name are escaped with backslashes to keep the name one argument.
    EXPECT_EQ(calls[0].application, u"");
    EXPECT_EQ(calls[0].commandLine,
              u"\"C:\\Program Files\\QZ\\qzmon.exe\" /L:\"QZ \\\"Front\\\" Desk\"");
    EXPECT_EQ(calls[0].startFlags, DWORD{STARTF_USESHOWWINDOW});
    EXPECT_EQ(calls[0].show, WORD{SW_SHOW});
    // The monitor is still registered, so the failure reported next comes from starting the
    // process. It is taken back at the end of the test so that later launches are not refused.
    qz::SetCreateProcessFailure(ERROR_FILE_NOT_FOUND);
    EXPECT_FALSE(control.LaunchStatusMonitor());
    qz::SetCreateProcessFailure(0);
}

// Loads the display settings as the first opening does, once with communication off and once with
// it on; the initialiser is then run alone for its return value.
TEST_F(AdcTest, TheFirstOpeningReadsTheDeviceWhenCommunicationIsOn) {
    Profile("string _QZZADC_NetworkAddress 192.168.7.7\nbool FAXUnit 1\n");
    // Switched off: the device is not asked.
    EXPECT_EQ(Option("GetTrayInfomation"), "Off");
    Qzpf::CDspBase(info_.get(), &Data(), "TAB_T001_Basic", 1).LoadDisplaySettings(true, nullptr);
    EXPECT_TRUE(Calls().empty());
    EXPECT_EQ(Option("FaxModule"), "False");

    // A printer whose device communication is switched on.
    UseDevice(u"Talking Device Printer", DeviceSite({}, "On"));
    Rebind(Qzpf::kUIKindPrinter);
    ASSERT_EQ(Option("GetTrayInfomation"), "On");
    Qzpf::CDspBase(info_.get(), &Data(), "TAB_T001_Basic", 1).LoadDisplaySettings(true, nullptr);
    // The log was empty after the first opening and the profile has not been rewritten since, so
    // these calls come from the second one.
    EXPECT_FALSE(Calls().empty());
    EXPECT_EQ(Option("FaxModule"), "True");
    // The initialiser alone answers whether the device was read.
    EXPECT_TRUE(
        Qzpf::CBidiADCInitializer(&Data()).Run(Qzpf::CBidiADCInitializer::kModeFirstOpen, nullptr));
    Profile("open 0\n");
    EXPECT_FALSE(
        Qzpf::CBidiADCInitializer(&Data()).Run(Qzpf::CBidiADCInitializer::kModeFirstOpen, nullptr));
}

// The settings request of escape 4608 that retrieves the device
// configuration for the address and community in its block.
TEST_F(AdcTest, TheSettingsRequestRetrievesForTheAddressInItsBlock) {
    // One request object serves all calls of this test, because the opening request has to come
    // before the settings requests it makes possible.
    Qzpf::CDdmInterface request(printer_, Helper(Core::Unidrv), 0);
    // Builds one request block and returns the answer from it. The 16-byte header takes the kind
    // at byte 4, the code at 6 and the data size at 12. The address starts the data, and the
    // community name follows 512 bytes into it. The first four bytes receive the result.
    const auto send = [&](WORD kind, WORD code, const std::string& address,
                          const std::string& community, size_t size) {
        std::vector<BYTE> block(16 + size, 0);
        std::memcpy(block.data() + 4, &kind, 2);
        std::memcpy(block.data() + 6, &code, 2);
        const DWORD bytes = static_cast<DWORD>(size);
        std::memcpy(block.data() + 12, &bytes, 4);
        // Both texts are cut to the room in the block. The vector starts zeroed, so a shorter text
        // ends with a NUL, while one that fills its room does not.
        std::memcpy(block.data() + 16, address.data(), std::min(address.size(), size));
        if (size > 512)
            std::memcpy(block.data() + 16 + 512, community.data(),
                        std::min(community.size(), size - 512));
        // The return value only says that the request was handled. A failed retrieval also returns
        // true and puts its error into the block.
        EXPECT_TRUE(request.HandleRequest(Helper(Core::Unidrv), Qzpf::kSettingsRequestEscape,
                                          block.data(), block.size(), false));
        LONG result;
        std::memcpy(&result, block.data(), 4);
        return result;
    };
    // The opening request carries no data and has to succeed before the others are sent.
    ASSERT_EQ(send(0, Qzpf::kDdmOpen, "", "", 0), 1);
    Profile("string _QZZADC_NetworkAddress 192.168.1.20\nbool HardDisk 0\n");
    // A data size of 600 leaves 88 bytes for the community name behind the 512 bytes of the
    // address.
    EXPECT_EQ(send(3, 12, "192.168.1.20", "secret", 600), 1);
    const std::vector<std::string> calls = Calls();
    for (const char* call : {"QZZADC_SetAttribute(_QZZADC_EWSTryAddress=192.168.1.20)",
                             "QZZADC_SetAttribute(_QZZADC_CommunityName=secret)"})
        EXPECT_NE(std::find(calls.begin(), calls.end(), call), calls.end()) << call;
    // Reason 1: -27.
    Profile("open 0\n");
    EXPECT_EQ(send(3, 12, "192.168.1.99", "secret", 600), -27);
    // A community that does not end inside the data area, and no room for one.
    Profile("string _QZZADC_NetworkAddress 192.168.1.20\n");
    // 88 characters fill that room to the last byte and leave none for a NUL, so the name has no
    // end inside the data. With a size of 100 the data stops before byte 512, where the name would
    // begin. Both are answered with -10, although the device itself would respond.
    EXPECT_EQ(send(3, 12, "192.168.1.20", std::string(88, 'c'), 600), -10);
    EXPECT_EQ(send(3, 12, "192.168.1.20", "", 100), -10);
}

}  // namespace
}  // namespace qztest
