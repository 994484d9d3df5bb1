/*
 * Runs the reconciliation steps against a real settings session and checks both the options and
 * the dmFields bits they leave. Most behaviour is in the kCases table: one parameterized test
 * prepares a session from a row, runs the row's step through the manager and compares. The tests
 * after it cover what the table cannot express: no source at all, the light access in place of the
 * manager, a public part that is too short, and a direction in which one step fails. They work on
 * the session's DEVMODE directly where a value has to be set behind the manager's back.
 */
#include "framework/devmode/modify_devmode.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "framework/devmode/testing/devmode_fixture.h"
#include "framework/devmode/testing/sync_description.h"
#include "framework/model/dm_lite_access.h"
#include "framework/model/testing/settings_session.h"
#include "framework/util/printer_data.h"

namespace qztest {
namespace {

using Qzpf::CModifyDevmode;
using Settings = std::vector<std::pair<std::string, std::string>>;

constexpr SessionCore kUni = SessionCore::Unidrv;
constexpr SessionCore kPs = SessionCore::PostScript;

// One row of the table. The rows fill the members by position, so a new member belongs at the end
// and needs a default; the trailing ones have defaults, which lets a row stop after `after`.
struct SyncCase {
    // Also the last part of the test's name, so it has to be unique and made of letters, digits
    // and underscores, as GoogleTest demands.
    const char* name;
    // Decides which core the printer is installed and opened with, and through it which steps the
    // whole directions run.
    SessionCore core;
    // LOCALE_ICOUNTRY of the user; empty: a locale without one.
    const char16_t* country;
    // Set through the manager before the step, in this order.
    Settings before;
    // Gets an object that works over the manager; it may call a single step or a whole direction.
    std::function<bool(CModifyDevmode&)> step;
    // What the step itself has to return. True does not say that something was changed: many rows
    // expect true and the same options as before.
    bool result;
    // What the manager reads afterwards.
    Settings after;
    // Added to the bits the session already has; this cannot clear a bit.
    DWORD fieldsBefore = 0;  // dmFields bits set before the step
    // Left at 0, the check passes whatever dmFields holds, and the same goes for the mask of clear
    // bits. A row about options alone can leave both out.
    DWORD fieldsSet = 0;     // bits that must be set afterwards
    DWORD fieldsClear = 0;   // bits that must be clear afterwards
    // Extra preparation of the session (after `before`).
    std::function<void(Qzpf::CDeviceModelMgr&)> prepare = {};
};

// GoogleTest prints the parameter of a failed test through this operator. Without it the output
// would be the raw bytes of the structure.
std::ostream& operator<<(std::ostream& out, const SyncCase& c) {
    return out << c.name;
}

// These small functions give the steps with an argument the shape the `step` member needs. The
// target is the side that gets written: here the plug-in's font setting follows the public one,
// and in TTOption the reverse.
bool TrueTypeFont(CModifyDevmode& m) {
    return m.SyncTrueTypeSettings("TrueTypeFont");
}
bool TTOption(CModifyDevmode& m) {
    return m.SyncTrueTypeSettings("TTOption");
}
// "InputBin" is written and "DefaultSource" read; ToDefaultSource swaps the two.
bool ToInputBin(CModifyDevmode& m) {
    return m.SyncPaperSource("InputBin");
}
bool ToDefaultSource(CModifyDevmode& m) {
    return m.SyncPaperSource("DefaultSource");
}
bool Icm(CModifyDevmode& m) {
    return m.SyncIcmMethod();
}
bool ColorMode(CModifyDevmode& m) {
    return m.SyncColorMode();
}
bool ColorFromPublic(CModifyDevmode& m) {
    return m.SyncColorFromPublic();
}
bool Zoom(CModifyDevmode& m) {
    return m.SyncZoomField();
}
// With a null helper the spooling setting is read from "MetafileSpool", which a row can set like
// any other feature.
bool CollateNoCore(CModifyDevmode& m) {
    return m.SyncCollateField(nullptr);
}
// What runs behind this call depends on the core of the row, so the same function serves the rows
// of both cores.
bool PublicFromPrivate(CModifyDevmode& m) {
    return m.SyncPublicFromPrivate();
}
bool PrivateFromPublic(CModifyDevmode& m) {
    return m.SyncPrivateFromPublic();
}

// The rows are grouped by setting, with the whole directions last. As an example,
// PclInBulgariaPrintsBitmaps starts with "SubDev" and "UsePrinterFont": country 359 with PCL first
// makes "TTOption" "Bitmap", and since that is not "SubDev" the font becomes "UseTrueTypeFont". In
// the paper rows "PaperSize" stands before the length and width, because writing the paper
// rewrites those fields. Rows for the merge and accept directions also name bits the other core
// would have changed, which shows that its steps did not run.
const SyncCase kCases[] = {
    // Fonts: the plug-in's TrueType setting and the public dmTTOption.
    {"PrinterFontStays",
     kUni,
     u"49",
     {{"TTOption", "SubDev"}, {"TrueTypeFont", "UsePrinterFont"}},
     TrueTypeFont,
     true,
     {{"TrueTypeFont", "UsePrinterFont"}}},
    {"SubDevReplacesPrinterFont",
     kUni,
     u"49",
     {{"TTOption", "SubDev"}, {"TrueTypeFont", "UseTrueTypeFont"}},
     TrueTypeFont,
     true,
     {{"TrueTypeFont", "UseTrueTypeFontReplacePrinterFont"}}},
    {"BitmapUsesTrueType",
     kUni,
     u"49",
     {{"TTOption", "Bitmap"}, {"TrueTypeFont", "UsePrinterFont"}},
     TrueTypeFont,
     true,
     {{"TrueTypeFont", "UseTrueTypeFont"}}},
    {"PclInBulgariaPrintsBitmaps",
     kUni,
     u"359",
     {{"PDLKind", "PCL"}, {"TTOption", "SubDev"}, {"TrueTypeFont", "UsePrinterFont"}},
     TrueTypeFont,
     true,
     {{"TTOption", "Bitmap"}, {"TrueTypeFont", "UseTrueTypeFont"}}},
    {"PclInGreeceGivesBitmap",
     kUni,
     u"30",
     {{"PDLKind", "PCL"},
      {"TrueTypeFont", "UseTrueTypeFontReplacePrinterFont"},
      {"TTOption", "SubDev"}},
     TTOption,
     true,
     {{"TTOption", "Bitmap"}}},
    {"PclInFranceGivesSubDev",
     kUni,
     u"33",
     {{"PDLKind", "PCL"},
      {"TrueTypeFont", "UseTrueTypeFontReplacePrinterFont"},
      {"TTOption", "Bitmap"}},
     TTOption,
     true,
     {{"TTOption", "SubDev"}}},
    {"TrueTypeGivesBitmap",
     kUni,
     u"49",
     {{"TrueTypeFont", "UseTrueTypeFont"}, {"TTOption", "SubDev"}},
     TTOption,
     true,
     {{"TTOption", "Bitmap"}}},
    {"UnknownTargetFails",
     kUni,
     u"49",
     {},
     [](CModifyDevmode& m) { return m.SyncTrueTypeSettings("Orientation"); },
     false,
     {}},

    // Trays: the plug-in's tray list and the core's paper source.
    {"FormSourceNeverReachesInputBin",
     kUni,
     u"49",
     {{"PaperTraySelectionMethod", "Application"},
      {"InputBin", "Tray1"},
      {"DefaultSource", "FormSource"}},
     ToInputBin,
     true,
     {{"InputBin", "Tray1"}}},
    {"InputBinTakesDefaultSource",
     kUni,
     u"49",
     {{"PaperTraySelectionMethod", "Application"},
      {"InputBin", "Auto"},
      {"DefaultSource", "Tray2"}},
     ToInputBin,
     true,
     {{"InputBin", "Tray2"}}},
    {"DefaultSourceTakesInputBin",
     kUni,
     u"49",
     {{"PaperTraySelectionMethod", "Application"},
      {"InputBin", "Tray1"},
      {"DefaultSource", "Auto"}},
     ToDefaultSource,
     true,
     {{"DefaultSource", "Tray1"}}},
    {"PrinterChosenTraysStay",
     kUni,
     u"49",
     {{"PaperTraySelectionMethod", "Printer"}, {"InputBin", "Auto"}, {"DefaultSource", "Tray2"}},
     ToInputBin,
     true,
     {{"InputBin", "Auto"}}},

    // Colour management.
    {"IcmAdjustmentUsesSystem",
     kUni,
     u"49",
     {{"ImageAdjustmentMode", "ICMAdjustment"}, {"PDLKind", "PCL"}, {"ICMMethod", "None"}},
     Icm,
     true,
     {{"ICMMethod", "System"}},
     0,
     DM_ICMMETHOD},
    {"ZltGeneralGraphicsNeedsNoIcm",
     kUni,
     u"49",
     {{"ImageAdjustmentMode", "ICMAdjustment"},
      {"PDLKind", "ZLT"},
      {"GraphicsMode", "General"},
      {"ICMMethod", "System"}},
     Icm,
     true,
     {{"ICMMethod", "None"}},
     0,
     DM_ICMMETHOD},
    {"NoAdjustmentNoIcm",
     kUni,
     u"49",
     {{"ImageAdjustmentMode", "None"}, {"ICMMethod", "Device"}},
     Icm,
     true,
     {{"ICMMethod", "None"}},
     0,
     DM_ICMMETHOD},

    // The plug-in's output colour to the public dmColor.
    {"LimitedColourBecomesGray",
     kUni,
     u"49",
     {{"LimitColorMode", "On"},
      {"OutputColor", "Color"},
      {"HalftonePrint", "Off"},
      {"ColorMode", "Color"}},
     ColorMode,
     true,
     {{"OutputColor", "Gray"}, {"ColorMode", "Mono"}}},
    {"GrayWithHalftoneStaysColour",
     kUni,
     u"49",
     {{"OutputColor", "Gray"}, {"HalftonePrint", "On"}, {"ColorMode", "Mono"}},
     ColorMode,
     true,
     {{"ColorMode", "Color"}}},
    {"ApplicationColourIgnoresHalftone",
     kUni,
     u"49",
     {{"ApplicationSpecifyDmColor", "On"}, {"OutputColor", "Gray"}, {"HalftonePrint", "On"}},
     ColorMode,
     true,
     {{"ColorMode", "Mono"}}},

    // The public dmColor to the plug-in's output colour.
    {"LimitTurnsApplicationColourOff",
     kUni,
     u"49",
     {{"LimitColorMode", "On"}, {"ApplicationSpecifyDmColor", "On"}, {"OutputColor", "Color"}},
     ColorFromPublic,
     true,
     {{"ApplicationSpecifyDmColor", "Off"}, {"OutputColor", "Gray"}, {"ColorMode", "Mono"}}},
    {"ApplicationMonoMakesGray",
     kUni,
     u"49",
     {{"ApplicationSpecifyDmColor", "On"}, {"OutputColor", "Color"}, {"ColorMode", "Mono"}},
     ColorFromPublic,
     true,
     {{"OutputColor", "Gray"}},
     DM_COLOR},
    {"PrintTicketMonoMakesGray",
     kUni,
     u"49",
     {{"IsSetByPrintTicket", "True"}, {"OutputColor", "Color"}, {"ColorMode", "Mono"}},
     ColorFromPublic,
     true,
     {{"OutputColor", "Gray"}},
     DM_COLOR},
    {"WithoutTicketPrivateColourWins",
     kUni,
     u"49",
     {{"IsSetByPrintTicket", "False"}, {"OutputColor", "Color"}, {"ColorMode", "Mono"}},
     ColorFromPublic,
     true,
     {{"OutputColor", "Color"}, {"ColorMode", "Color"}},
     DM_COLOR},

    // Zoom.
    {"ZoomOnSetsScale",
     kUni,
     u"49",
     {{"ApplyZoomToApplication", "On"}},
     Zoom,
     true,
     {},
     0,
     DM_SCALE},
    {"ZoomOffClearsScale",
     kUni,
     u"49",
     {{"ApplyZoomToApplication", "Off"}},
     Zoom,
     true,
     {},
     DM_SCALE,
     0,
     DM_SCALE},
    {"BrillenZoomOffResetsValue",
     kPs,
     u"49",
     {{"pfsst_DevicePF", "Brillen"}, {"ApplyZoomToApplication", "Off"}, {"AppZoomValue", "150"}},
     Zoom,
     true,
     {{"AppZoomValue", "100.000000"}},
     DM_SCALE,
     0,
     DM_SCALE},

    // Collation by the device.
    {"CollateOffChangesNothing",
     kPs,
     u"49",
     {{"Collate", "Off"}, {"HardDisk", "False"}, {"RamDisk", "False"}},
     CollateNoCore,
     true,
     {},
     DM_COLLATE,
     DM_COLLATE},
    {"NoDiskNoDeviceCollation",
     kPs,
     u"49",
     {{"Collate", "On"}, {"MetafileSpool", "False"}, {"HardDisk", "False"}, {"RamDisk", "False"}},
     CollateNoCore,
     true,
     {},
     DM_COLLATE,
     0,
     DM_COLLATE},
    {"RamDiskCollates",
     kPs,
     u"49",
     {{"Collate", "On"}, {"MetafileSpool", "False"}, {"HardDisk", "False"}, {"RamDisk", "True"}},
     CollateNoCore,
     true,
     {},
     DM_COLLATE,
     DM_COLLATE},
    {"MetafileSpoolingCollates",
     kPs,
     u"49",
     {{"Collate", "On"}, {"MetafileSpool", "True"}, {"HardDisk", "False"}, {"RamDisk", "False"}},
     CollateNoCore,
     true,
     {},
     DM_COLLATE,
     DM_COLLATE},
    {"BrillenCollatesWithElectronicSort",
     kPs,
     u"49",
     {{"pfsst_DevicePF", "Brillen"},
      {"Collate", "On"},
      {"DeviceCollate", "True"},
      {"ElectronicSort", "On"}},
     CollateNoCore,
     true,
     {},
     DM_COLLATE,
     DM_COLLATE},
    {"BrillenWithoutSortDoesNotCollate",
     kPs,
     u"49",
     {{"pfsst_DevicePF", "Brillen"},
      {"Collate", "On"},
      {"DeviceCollate", "True"},
      {"ElectronicSort", "Off"}},
     CollateNoCore,
     true,
     {},
     DM_COLLATE,
     0,
     DM_COLLATE},

    // Paper.
    {"CustomSizeTakesPublicSize",
     kUni,
     u"49",
     {{"PaperSize", "SpecifySize"}, {"PaperLength", "2500"}, {"PaperWidth", "1500"}},
     [](CModifyDevmode& m) { return m.SyncCustomPageSize(); },
     true,
     {{"CustomPageWidth", "1500"}, {"CustomPageLength", "2500"}}},
    {"PaperFieldsKeptWhenAsked",
     kUni,
     u"49",
     {{"ChangePaperInfoHandling", "On"}, {"PaperSize", "A4"}},
     [](CModifyDevmode& m) { return m.RefreshPaperSizeWithFields(); },
     true,
     {{"PaperSize", "A4"}},
     0,
     DM_PAPERLENGTH | DM_PAPERWIDTH},
    // The paper of the last merge (Letter, form 1) comes back when the public
    // size still is its size; the PostScript core's forms are exact to 0.1 mm.
    {"RememberedPaperComesBack",
     kPs,
     u"49",
     {{"PaperSize", "A4"}, {"PaperLength", "2794"}, {"PaperWidth", "2159"}},
     [](CModifyDevmode& m) { return m.SyncPaperSizeFromPublic(); },
     true,
     {{"PaperSize", "Letter"}},
     0,
     0,
     0,
     [](Qzpf::CDeviceModelMgr& m) { m.SetContextPair(1, DM_PAPERSIZE); }},
    {"PaperWithoutRememberedFlagStays",
     kPs,
     u"49",
     {{"PaperSize", "A4"}, {"PaperLength", "2794"}, {"PaperWidth", "2159"}},
     [](CModifyDevmode& m) { return m.SyncPaperSizeFromPublic(); },
     true,
     {{"PaperSize", "A4"}},
     0,
     0,
     0,
     [](Qzpf::CDeviceModelMgr& m) { m.SetContextPair(1, 0); }},
    {"RememberedPaperOfOtherSizeStays",
     kPs,
     u"49",
     {{"PaperSize", "A4"}, {"PaperLength", "2970"}, {"PaperWidth", "2100"}},
     [](CModifyDevmode& m) { return m.SyncPaperSizeFromPublic(); },
     true,
     {{"PaperSize", "A4"}},
     0,
     0,
     0,
     [](Qzpf::CDeviceModelMgr& m) { m.SetContextPair(1, DM_PAPERSIZE); }},
    // Letter and Legal share their width: the length decides.
    {"RememberedPaperOfTheSameWidthStays",
     kPs,
     u"49",
     {{"PaperSize", "Legal"}, {"PaperLength", "3556"}, {"PaperWidth", "2159"}},
     [](CModifyDevmode& m) { return m.SyncPaperSizeFromPublic(); },
     true,
     {{"PaperSize", "Legal"}},
     0,
     0,
     0,
     [](Qzpf::CDeviceModelMgr& m) { m.SetContextPair(1, DM_PAPERSIZE); }},
    {"RememberedPaperOfTheSameLengthStays",
     kPs,
     u"49",
     {{"PaperSize", "SpecifySize"}, {"PaperLength", "2794"}, {"PaperWidth", "2000"}},
     [](CModifyDevmode& m) { return m.SyncPaperSizeFromPublic(); },
     true,
     {{"PaperSize", "SpecifySize"}},
     0,
     0,
     0,
     [](Qzpf::CDeviceModelMgr& m) { m.SetContextPair(1, DM_PAPERSIZE); }},

    // Whole directions: the steps each core runs.
    // After a merge: ICM and zoom on the Unidrv core, collation (and zoom only
    // for Brillen devices) on the PostScript core.
    {"MergeUnidrvSetsIcmAndZoomKeepsCollate",
     kUni,
     u"49",
     {{"ImageAdjustmentMode", "ICMAdjustment"},
      {"ICMMethod", "None"},
      {"ApplyZoomToApplication", "Off"},
      {"Collate", "On"},
      {"MetafileSpool", "False"},
      {"HardDisk", "False"}},
     [](CModifyDevmode& m) { return m.ReconcileAfterMerge(nullptr); },
     true,
     {{"ICMMethod", "System"}},
     DM_COLLATE | DM_SCALE,
     DM_COLLATE | DM_ICMMETHOD,
     DM_SCALE},
    {"MergePostScriptClearsCollateKeepsZoom",
     kPs,
     u"49",
     {{"ImageAdjustmentMode", "ICMAdjustment"},
      {"ICMMethod", "None"},
      {"ApplyZoomToApplication", "Off"},
      {"Collate", "On"},
      {"MetafileSpool", "False"},
      {"HardDisk", "False"}},
     [](CModifyDevmode& m) { return m.ReconcileAfterMerge(nullptr); },
     true,
     {{"ICMMethod", "None"}},
     DM_COLLATE | DM_SCALE,
     DM_SCALE,
     DM_COLLATE | DM_ICMMETHOD},
    {"MergeBrillenPostScriptZoomsAndCapsCopies",
     kPs,
     u"49",
     {{"pfsst_DevicePF", "Brillen"},
      {"ApplyZoomToApplication", "Off"},
      {"AppZoomValue", "150"},
      {"Copies", "1200"}},
     [](CModifyDevmode& m) { return m.ReconcileAfterMerge(nullptr); },
     true,
     {{"AppZoomValue", "100.000000"}, {"Copies", "1"}},
     DM_SCALE,
     0,
     DM_SCALE},
    {"AcceptUnidrvSetsTTOptionAndKeepsCollate",
     kUni,
     u"49",
     {{"TrueTypeFont", "UseTrueTypeFont"},
      {"TTOption", "SubDev"},
      {"ICMMethod", "None"},
      {"ColorMode", "Color"},
      {"Collate", "On"},
      {"MetafileSpool", "False"},
      {"HardDisk", "False"},
      {"ApplyZoomToApplication", "On"}},
     PublicFromPrivate,
     true,
     {{"TTOption", "Bitmap"}},
     DM_COLLATE,
     DM_COLLATE | DM_SCALE},
    {"AcceptPostScriptClearsCollateAndKeepsTTOption",
     kPs,
     u"49",
     {{"TrueTypeFont", "UseTrueTypeFont"},
      {"TTOption", "SubDev"},
      {"Collate", "On"},
      {"MetafileSpool", "False"},
      {"HardDisk", "False"},
      {"ApplyZoomToApplication", "On"}},
     PublicFromPrivate,
     true,
     {{"TTOption", "SubDev"}},
     DM_COLLATE,
     0,
     DM_COLLATE},
    {"ShowUnidrvTakesTrueTypeAndTray",
     kUni,
     u"49",
     {{"TTOption", "Bitmap"},
      {"TrueTypeFont", "UsePrinterFont"},
      {"PaperTraySelectionMethod", "Application"},
      {"DefaultSource", "Tray2"},
      {"InputBin", "Auto"}},
     PrivateFromPublic,
     true,
     {{"TrueTypeFont", "UseTrueTypeFont"}, {"InputBin", "Tray2"}}},
    {"ShowPostScriptLeavesTrueTypeAndTray",
     kPs,
     u"49",
     {{"TTOption", "Bitmap"},
      {"TrueTypeFont", "UsePrinterFont"},
      {"PaperTraySelectionMethod", "Application"},
      {"DefaultSource", "Tray2"},
      {"InputBin", "Auto"}},
     PrivateFromPublic,
     true,
     {{"TrueTypeFont", "UsePrinterFont"}, {"InputBin", "Auto"}}},
    {"ShowBrillenUnidrvTakesPublicMono",
     kUni,
     u"49",
     {{"pfsst_DevicePF", "Brillen"},
      {"ApplicationSpecifyDmColor", "On"},
      {"OutputColor", "Color"},
      {"ColorMode", "Mono"},
      {"TTOption", "SubDev"}},
     PrivateFromPublic,
     true,
     {{"OutputColor", "Gray"}},
     DM_COLOR},
};

// Joins the printer fixture with the row as parameter, so each row gets its own printer and
// session.
class ModifyDevmodeSteps : public DevmodeTest, public ::testing::WithParamInterface<SyncCase> {};

TEST_P(ModifyDevmodeSteps, ReconcileTheTwoSides) {
    const SyncCase& c = GetParam();
    // Set before the step runs, because the PCL font rule asks for the user's country: 359 and 30
    // give bitmaps, 33 does not.
    setLocale(c.country, u"0", u"9");
    Install(c.core, SyncFeatures());
    SettingsSession session;
    std::string error;
    // Stops the row with the session's own message, since the lines below would use a session that
    // is not open.
    ASSERT_TRUE(session.Open(printer_, cache_->GetDescription(printer_), c.core, &error)) << error;
    Qzpf::CDeviceModelMgr& manager = session.Manager();
    // Written through the manager and not through the class under test. An option the description
    // refuses ends the row here, so a misspelt name cannot pass as a setting that simply stayed.
    for (const auto& [feature, option] : c.before)
        ASSERT_EQ(manager.SetOption(feature, option), S_OK) << feature << "=" << option;
    // Comes after the options, because writing an option may itself change dmFields and undo the
    // bits the row asks for.
    session.Devmode()->dmFields |= c.fieldsBefore;
    // Comes last so that it has the final word. The paper rows use it to set the remembered form,
    // for instance number 1 with or without DM_PAPERSIZE.
    if (c.prepare) c.prepare(manager);

    // The null access makes it plain that the manager is the source here; the light access has its
    // own tests below.
    CModifyDevmode modify(&manager, nullptr);
    EXPECT_EQ(c.step(modify), c.result);

    // Read back from the manager, so a mistake in the accessors of the class cannot hide itself.
    // These are expectations and not assertions, so one wrong option does not keep the others from
    // being reported.
    for (const auto& [feature, option] : c.after) {
        std::string now;
        EXPECT_EQ(manager.GetOption(feature, now), S_OK) << feature;
        EXPECT_EQ(now, option) << feature;
    }
    const DWORD fields = session.Devmode()->dmFields;
    // Masked before comparing, so bits a row does not name are ignored. With DM_COLLATE | DM_SCALE
    // both have to be there; one of the two is not enough.
    EXPECT_EQ(fields & c.fieldsSet, c.fieldsSet) << std::hex << fields;
    EXPECT_EQ(fields & c.fieldsClear, 0u) << std::hex << fields;
}

// Names each test after its row, so that a single one can be picked with a filter ending in, for
// example, "/PrinterFontStays".
INSTANTIATE_TEST_SUITE_P(BothCores, ModifyDevmodeSteps, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

using ModifyDevmodeSources = DevmodeTest;

// With neither a manager nor an access nothing can be read or written.
TEST_F(ModifyDevmodeSources, WithoutSourcesEveryStepFails) {
    // Set by hand because this test opens no session. The core kind decides which steps the
    // directions below run.
    Qzpf::SetProcessCoreKind(Qzpf::kCoreKindUnidrv);
    CModifyDevmode modify(nullptr, nullptr);
    std::string text;
    LONG number = 0;
    // The arguments are valid, so E_FAIL comes from the lack of a source; a null name or pointer
    // would give E_INVALIDARG before the sources are looked at.
    EXPECT_EQ(modify.GetOption("PaperSize", text), E_FAIL);
    EXPECT_EQ(modify.GetOptionInt("Copies", &number), E_FAIL);
    EXPECT_EQ(modify.SetOption("PaperSize", "A4"), E_FAIL);
    EXPECT_EQ(modify.SetOptionInt("Copies", 1), E_FAIL);
    // True from a step that has nothing to do, such as the custom size, does not help: one failed
    // read is enough to make the direction false.
    EXPECT_FALSE(modify.SyncPublicFromPrivate());
    EXPECT_FALSE(modify.SyncPrivateFromPublic());
    // "TTOption" is an accepted target, so this false comes from the reads and not from the check
    // of the name.
    EXPECT_FALSE(modify.SyncTrueTypeSettings("TTOption"));
}

// Over the light access the paper of the last merge is unknown: that step fails
// and the others still run.
TEST_F(ModifyDevmodeSources, LightAccessReadsTheDevmodeItself) {
    Install(SessionCore::Unidrv, SyncFeatures());
    SettingsSession session;
    ASSERT_TRUE(session.Open(printer_, cache_->GetDescription(printer_), SessionCore::Unidrv));
    // Set through the manager before the access is made. The access then works on the same DEVMODE
    // and private block, so it finds these values there.
    ASSERT_EQ(session.Manager().SetOption("TTOption", "Bitmap"), S_OK);
    ASSERT_EQ(session.Manager().SetOption("TrueTypeFont", "UsePrinterFont"), S_OK);
    Qzpf::CDMLiteAccess access(printer_, cache_->GetDescription(printer_), session.Devmode(),
                               session.PrivateBlock(), nullptr);
    // Done before the first read or write through the access, as in the copies test below.
    access.LoadFeatureLists(true);
    // The description is passed as well, so that an option the access can write only as a number
    // can be looked up.
    CModifyDevmode modify(nullptr, &access, cache_->GetDescription(printer_));
    // Called alone first, to show that this is the step that makes the direction below return
    // false: it gives up at once without a manager.
    EXPECT_FALSE(modify.SyncPaperSizeFromPublic());
    EXPECT_FALSE(modify.SyncPrivateFromPublic());
    std::string font;
    // The direction failed as a whole, yet its font step did its work: "Bitmap" on the public side
    // turns "UsePrinterFont" into "UseTrueTypeFont".
    ASSERT_EQ(access.GetOption("TrueTypeFont", font), S_OK);
    EXPECT_EQ(font, "UseTrueTypeFont");
}

// On the PostScript core, which collates by the public field alone, the
// accepted settings' collation is the public field's, on and off; a
// public part too short to hold it fails the step.
TEST_F(ModifyDevmodeSources, AcceptedCollationIsThePostScriptPublicField) {
    Install(SessionCore::PostScript, SyncFeatures());
    for (const char* collate : {"On", "Off"}) {
        SCOPED_TRACE(collate);
        // Made anew for both options, so the second pass does not inherit the field or the bits of
        // the first.
        SettingsSession session;
        ASSERT_TRUE(
            session.Open(printer_, cache_->GetDescription(printer_), SessionCore::PostScript));
        ASSERT_EQ(session.Manager().SetOption("Collate", collate), S_OK);
        // A device that collates: the field stays named.
        ASSERT_EQ(session.Manager().SetOption("MetafileSpool", "True"), S_OK);
        // Starts from a wrong value: false where true is expected, and 7, which is neither
        // constant, where false is expected. A step that wrote nothing would be noticed in both
        // passes.
        session.Devmode()->dmCollate = std::string(collate) == "On" ? DMCOLLATE_FALSE : 7;
        // Cleared so that the bit found afterwards must have been set by the step.
        session.Devmode()->dmFields &= ~DM_COLLATE;
        CModifyDevmode modify(&session.Manager(), nullptr);
        EXPECT_TRUE(modify.SyncPublicCollate());
        EXPECT_EQ(session.Devmode()->dmCollate,
                  std::string(collate) == "On" ? DMCOLLATE_TRUE : DMCOLLATE_FALSE);
        EXPECT_NE(session.Devmode()->dmFields & DM_COLLATE, 0u);
        // Spoiled again, so the whole direction has to write the field itself and cannot profit
        // from the single step above.
        session.Devmode()->dmCollate = 7;
        EXPECT_TRUE(modify.SyncPublicFromPrivate());
        EXPECT_EQ(session.Devmode()->dmCollate,
                  std::string(collate) == "On" ? DMCOLLATE_TRUE : DMCOLLATE_FALSE);
        // Kept because the size is shortened just for one call; it is put back before the session
        // goes out of scope.
        const WORD full = session.Devmode()->dmSize;
        // The public part now ends exactly where dmCollate begins, the nearest size at which the
        // whole field lies outside.
        session.Devmode()->dmSize = offsetof(DEVMODEW, dmCollate);
        EXPECT_FALSE(modify.SyncPublicCollate());
        session.Devmode()->dmSize = full;
    }
}

// After a merge a Brillen device takes at most 999 copies from an application.
TEST_F(ModifyDevmodeSources, BrillenCopiesAfterMerge) {
    // A device, the copies asked for and the copies left after the merge.
    struct Row {
        const char* device;
        SHORT copies;
        SHORT expected;
    };
    // One count above the limit, the highest one that is kept, and the same large count on another
    // device. 1500 is at least 1000 and becomes 1, 999 stays, and "Standard" keeps its 1500.
    const Row rows[] = {{"Brillen", 1500, 1}, {"Brillen", 999, 999}, {"Standard", 1500, 1500}};
    Install(SessionCore::PostScript, SyncFeatures());
    for (const Row& row : rows) {
        SCOPED_TRACE(row.device + std::to_string(row.copies));
        // The device is stored as printer data before the session opens. The row holds narrow
        // text, so its first letter selects the wide string.
        ASSERT_TRUE(Qzpf::SetPrinterDataString(printer_, u"DriverSettings", u"pfsst_DevicePF",
                                               row.device[0] == 'B' ? u"Brillen" : u"Standard"));
        SettingsSession session;
        ASSERT_TRUE(
            session.Open(printer_, cache_->GetDescription(printer_), SessionCore::PostScript));
        // Put straight into the public field, the place where an application leaves its request.
        session.Devmode()->dmCopies = row.copies;
        Qzpf::CDMLiteAccess access(printer_, cache_->GetDescription(printer_), session.Devmode(),
                                   session.PrivateBlock(), nullptr);
        access.LoadFeatureLists(true);
        // No description is needed, since "Copies" is written as a number and that path does not
        // use it. The result is not looked at; this test is about dmCopies alone.
        CModifyDevmode(nullptr, &access).ReconcileAfterMerge(nullptr);
        EXPECT_EQ(session.Devmode()->dmCopies, row.expected);
    }
}

// A step that fails fails the whole direction, and the later steps still run.
TEST_F(ModifyDevmodeSources, FailedStepFailsTheDirectionButLaterStepsRun) {
    // Unidrv: dmTTOption 0 is no TrueType option, so the first step fails;
    // the ICM and zoom steps after it still set their fields.
    Install(SessionCore::Unidrv, SyncFeatures());
    {
        SettingsSession session;
        ASSERT_TRUE(session.Open(printer_, cache_->GetDescription(printer_), SessionCore::Unidrv));
        // Gives the later steps settings they can work with, so that the one failure is the
        // TrueType step.
        ASSERT_EQ(session.Manager().SetOption("ApplyZoomToApplication", "On"), S_OK);
        ASSERT_EQ(session.Manager().SetOption("ICMMethod", "None"), S_OK);
        ASSERT_EQ(session.Manager().SetOption("ColorMode", "Color"), S_OK);
        session.Devmode()->dmTTOption = 0;
        // Both bits are removed so that finding them afterwards proves that the ICM and zoom steps
        // ran.
        session.Devmode()->dmFields &= ~(DM_SCALE | DM_ICMMETHOD);
        EXPECT_FALSE(CModifyDevmode(&session.Manager(), nullptr).SyncPublicFromPrivate());
        // Both bits are compared together. DM_ICMMETHOD is expected although the method is "None",
        // because the ICM step names its field either way; DM_SCALE comes from the zoom set to
        // "On" above.
        EXPECT_EQ(session.Devmode()->dmFields & (DM_SCALE | DM_ICMMETHOD), DM_SCALE | DM_ICMMETHOD);
    }
}

}  // namespace
}  // namespace qztest
