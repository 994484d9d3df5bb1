// What EnablePDEV sets up in the render device record besides GDIINFO and
// DEVINFO: the frozen setting items, the margin set, the resource-string DLL
// (one counted use per record), the device database and the font
// substitution table, the agreement of the features with the application's
// public DEVMODE; and the setting items the render core answers through the
// override and default tables.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "framework/adapters/device_model_mgr_ddm.h"
#include "framework/model/core_kind.h"
#include "framework/util/printer_data.h"
#include "platform/base/text.h"
#include "platform/com/core_helper_base.h"
#include "platform/kernel/machine.h"
#include "platform/modules/module.h"
#include "platform/spooler/winspool.h"
#include "render/device/ddi_hooks.h"
#include "render/device/render_device.h"
#include "render/devicedb/ddd_handle.h"
#include "render/devicedb/device_utils.h"
#include "render/drawing/image_band.h"
#include "render/host/output_state.h"
#include "render/settings/host_helpers.h"
#include "render/settings/host_helpers_seams.h"
#include "render/settings/oem_pdev.h"
#include "render/settings/paper_queries.h"
#include "render/settings/setting_items.h"
#include "render/testing/ddd_fixture.h"
#include "render/testing/plugin_fixture.h"
#include "render/testing/table_manager.h"

namespace qztest {
namespace {

struct Device {
    DEVOBJ devobj{};
    GDIINFO gdi{};
    DEVINFO dev{};
    std::vector<BYTE> devmode;
    std::unique_ptr<COemPDEV> pdev;
    ~Device() { Disable(); }
    void Disable() {
        if (pdev) DrvDisablePDEV(pdev->renderPdev);
        if (pdev) pdev->renderPdev = nullptr;
    }
    RENDER_PDEV* Record() { return pdev ? pdev->renderPdev : nullptr; }
    std::string Option(const char* feature) {
        std::string option;
        pdev->GetDeviceModelMgr()->GetOption(feature, option);
        return option;
    }
    // The item as the render core answers it; "-" when it cannot be read.
    std::string Item(uint32_t item) {
        int32_t value = 0;
        if (Record()->core->GetSettingItem(item, &value) != 0) return "-";
        return std::to_string(value);
    }
    const ITEM_OVERRIDE* Row(uint16_t item) {
        for (const ITEM_OVERRIDE& row : Record()->itemOverrides)
            if (row.item == item) return &row;
        return nullptr;
    }
};

class RenderSetupTest : public RenderPluginTest {
  protected:
    void SetUp() override {
        RenderPluginTest::SetUp();
        ResetHostHelperState();
        // The plug-in runs from the driver folder, as the core loads it.
        setProcess(std::u16string(qz::kDriverFolder) + u"qzrender.dll", u"qzrender.dll");
        Qzpf::SetProcessCoreKind(Qzpf::kCoreKindUnidrv);
    }
    void TearDown() override {
        Qzpf::SetProcessCoreKind(Qzpf::kCoreKindNone);
        ResetHostHelperState();
        RenderPluginTest::TearDown();
    }
    // A PDEV made by the EnablePDEV body over the core's DEVMODE, or over
    // one an application changed with `edit`.
    std::unique_ptr<Device> Make(qz::unidrv::UnidrvCore& core,
                                 const std::function<void(DEVMODEW&)>& edit = {}) {
        auto d = std::make_unique<Device>();
        EXPECT_EQ(core.BuildDevmode(d->devmode), S_OK);
        if (edit) {
            // The application's DEVMODE, merged by the core and the plug-in.
            std::vector<BYTE> application = d->devmode;
            edit(*reinterpret_cast<DEVMODEW*>(application.data()));
            EXPECT_EQ(core.BuildDevmode(d->devmode, &application), S_OK);
        }
        d->devobj.dwSize = sizeof(DEVOBJ);
        d->devobj.hPrinter = core.Printer();
        d->devobj.hEngine = reinterpret_cast<HANDLE>(0x77);
        d->devobj.pPublicDM = reinterpret_cast<DEVMODEW*>(d->devmode.data());
        d->devobj.pOEMDM = d->devmode.data() + d->devmode.size() - core.PrivateSize();
        d->pdev.reset(CreatePdevObject(&d->devobj, nullptr, 0, nullptr, sizeof d->gdi, &d->gdi,
                                       sizeof d->dev, &d->dev, nullptr, core.Helper(), nullptr));
        EXPECT_NE(d->pdev, nullptr);
        d->devobj.pdevOEM = d->pdev.get();
        return d;
    }
};

// The core keeps its own part of an application's DEVMODE through a merge:
// each option it can read there (a part of its own layout, an option the
// feature has) replaces its default. At OK of a sheet it brings the print
// quality, y resolution and default source in line with its resolution and
// paper source, so the plug-in's merge and EnablePDEV see the same choice.
TEST_F(RenderSetupTest, TheCoreKeepsItsOwnOptionsAndThePublicFieldsFollowThem) {
    auto core = OpenCore();
    IPrintCoreHelperUni* helper = core->Helper();
    auto option = [&](std::vector<BYTE>& devmode, PCSTR feature) {
        PCSTR chosen = nullptr;
        if (helper->GetOption(reinterpret_cast<DEVMODEW*>(devmode.data()),
                              static_cast<DWORD>(devmode.size()), feature, &chosen) != S_OK ||
            chosen == nullptr)
            return std::string("<none>");
        return std::string(chosen);
    };
    std::vector<BYTE> application;
    ASSERT_EQ(core->BuildDevmode(application), S_OK);
    auto* dm = reinterpret_cast<DEVMODEW*>(application.data());
    const PRINT_FEATURE_OPTION pairs[] = {{"InputBin", "TRAY2"}, {"Resolution", "DPI1200"}};
    DWORD written = 0, result = 0;
    ASSERT_EQ(helper->SetOptions(dm, static_cast<DWORD>(application.size()), FALSE, pairs, 2,
                                 &written, &result),
              S_OK);
    // Writing options alone leaves the public fields; the sheet's OK brings them along.
    EXPECT_NE(dm->dmPrintQuality, 1200);
    qz::core::SyncPublicFieldsFromCorePart(helper, dm, static_cast<DWORD>(application.size()));
    EXPECT_EQ(dm->dmPrintQuality, 1200);
    EXPECT_EQ(dm->dmYResolution, 1200);
    EXPECT_EQ(dm->dmDefaultSource, 258);  // the GPD's *OptionID: of TRAY2
    EXPECT_EQ(dm->dmFields & (DM_PRINTQUALITY | DM_YRESOLUTION | DM_DEFAULTSOURCE),
              DM_PRINTQUALITY | DM_YRESOLUTION | DM_DEFAULTSOURCE);

    struct Case {
        const char* what;
        std::function<void(std::vector<BYTE>&)> damage;
        const char* bin;
        const char* resolution;
    };
    const size_t corePart = sizeof(DEVMODEW);
    const Case cases[] = {
        {"kept", [](std::vector<BYTE>&) {}, "TRAY2", "DPI1200"},
        // Another core's part (its signature) is not read: the defaults stand.
        {"foreign", [&](std::vector<BYTE>& b) { b[corePart] ^= 0xFF; }, "AUTO", "DPI600"},
        // An option index past the feature's options is not taken; the others are.
        {"out of range",
         [&](std::vector<BYTE>& b) {
             b[corePart + 12 + 2 * 2] = 0x40;  // InputBin, the third feature
         },
         "AUTO", "DPI1200"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<BYTE> in = application;
        c.damage(in);
        std::vector<BYTE> merged;
        ASSERT_EQ(core->BuildDevmode(merged, &in), S_OK);
        EXPECT_EQ(option(merged, "InputBin"), c.bin);
        EXPECT_EQ(option(merged, "Resolution"), c.resolution);
        // The public print quality names the core's resolution, whatever
        // the application's public part said (1200 here).
        const auto* out = reinterpret_cast<const DEVMODEW*>(merged.data());
        const SHORT dpi = std::string(c.resolution) == "DPI1200" ? 1200 : 600;
        EXPECT_EQ(out->dmPrintQuality, dpi);
        EXPECT_EQ(out->dmYResolution, dpi);
    }
}

// The public print quality and y resolution are the two "*DPI:" values of
// the core's resolution, each in its own field, whatever the application's
// public part said.
TEST_F(RenderSetupTest, ThePublicResolutionTakesBothDpiValuesOfTheCoresResolution) {
    const std::filesystem::path gpdFile = qz::NativePath(qz::kDriverFolder) / "qzsample.gpd";
    std::string gpd;
    {
        std::ifstream in(gpdFile, std::ios::binary);
        gpd.assign(std::istreambuf_iterator<char>(in), {});
    }
    const std::string square = "*DPI: PAIR(1200, 1200)";
    const size_t at = gpd.find(square);
    ASSERT_NE(at, std::string::npos);
    struct Case {
        const char* dpi;  // of the option DPI1200
        SHORT x, y;
    };
    const Case cases[] = {{"PAIR(1200, 600)", 1200, 600}, {"PAIR(300, 1200)", 300, 1200}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.dpi);
        std::string changed = gpd;
        changed.replace(at, square.size(), std::string("*DPI: ") + c.dpi);
        std::ofstream(gpdFile, std::ios::binary | std::ios::trunc) << changed;
        auto core = OpenCore();
        std::vector<BYTE> application;
        ASSERT_EQ(core->BuildDevmode(application), S_OK);
        auto* dm = reinterpret_cast<DEVMODEW*>(application.data());
        const PRINT_FEATURE_OPTION pair{"Resolution", "DPI1200"};
        DWORD written = 0, result = 0;
        ASSERT_EQ(core->Helper()->SetOptions(dm, static_cast<DWORD>(application.size()), FALSE,
                                             &pair, 1, &written, &result),
                  S_OK);
        dm->dmPrintQuality = 600;
        dm->dmYResolution = 600;
        dm->dmFields &= ~(DM_PRINTQUALITY | DM_YRESOLUTION);
        std::vector<BYTE> merged;
        ASSERT_EQ(core->BuildDevmode(merged, &application), S_OK);
        const auto* out = reinterpret_cast<const DEVMODEW*>(merged.data());
        EXPECT_EQ(out->dmPrintQuality, c.x);
        EXPECT_EQ(out->dmYResolution, c.y);
        EXPECT_EQ(out->dmFields & (DM_PRINTQUALITY | DM_YRESOLUTION),
                  static_cast<DWORD>(DM_PRINTQUALITY | DM_YRESOLUTION));
    }
}

TEST_F(RenderSetupTest, EnablePdevFreezesItemsAndOpensWhatTheRecordNeeds) {
    auto core = OpenCore();
    // The application asks for 1200 dpi as a sheet's OK leaves it: the
    // core's resolution and the public print quality.
    auto device = Make(*core, [&](DEVMODEW& dm) {
        const PRINT_FEATURE_OPTION pair{"Resolution", "DPI1200"};
        DWORD written = 0, result = 0;
        EXPECT_EQ(core->Helper()->SetOptions(&dm, dm.dmSize + dm.dmDriverExtra, FALSE, &pair, 1,
                                             &written, &result),
                  S_OK);
        dm.dmPrintQuality = 1200;
        dm.dmYResolution = 1200;
        dm.dmFields |= DM_PRINTQUALITY | DM_YRESOLUTION;
    });
    RENDER_PDEV* pdev = device->Record();
    ASSERT_TRUE(IsValidRenderPdev(pdev));
    EXPECT_NE(pdev->optionWord & kPdevItemOverridesLoaded, 0u);
    const ITEM_OVERRIDE* resolution = device->Row(20);
    ASSERT_NE(resolution, nullptr);
    EXPECT_EQ(resolution->active, 1);
    uint16_t dpi = 0;
    std::memcpy(&dpi, resolution->value, 2);
    EXPECT_EQ(dpi, 1200);
    EXPECT_EQ(device->gdi.ulLogPixelsX, 1200u);
    EXPECT_EQ(device->gdi.ulHTPatternSize, 11u);
    // Frozen: a later change of the DEVMODE does not reach the item.
    device->devobj.pPublicDM->dmPrintQuality = 300;
    EXPECT_EQ(device->Item(20), "1200");
    EXPECT_NE(pdev->deviceDatabase, nullptr);
    EXPECT_EQ(pdev->dddFile, pdev->deviceDatabase->ddd);
    ASSERT_NE(pdev->fontSubstitutionTable, nullptr);
    EXPECT_GE(pdev->fontSubstitutionTableSize, 2u);  // at least the empty end text
    EXPECT_EQ(pdev->resourceDllHeld, 1);
    EXPECT_NE(GetResourceModule(), nullptr);
    EXPECT_EQ(pdev->marginSetRead, 0);  // "SpecifyMargins" is "Off"
    // The device utilities reach the printer's registry data through the core.
    auto* bridge = dynamic_cast<RenderDeviceBridge*>(pdev->core);
    ASSERT_NE(bridge, nullptr);
    // Texts come whole into the caller's buffer, or not at all.
    const std::string kind = device->Option("PDLKind");
    ASSERT_FALSE(kind.empty());
    for (DWORD size : {static_cast<DWORD>(kind.size() + 1), static_cast<DWORD>(kind.size())}) {
        std::vector<char> text(kind.size() + 2, 'x');
        const bool fits = size > kind.size();
        EXPECT_EQ(bridge->GetSettingValueA("PDLKind", size, text.data()), fits ? 1 : 0);
        EXPECT_EQ(std::string(text.data()), fits ? kind : "");
        EXPECT_EQ(text[kind.size() + 1], 'x');  // nothing written past the buffer's end
    }
    WCHAR path[128] = {};
    ASSERT_EQ(bridge->GetDriverRegistryKeyPath(128, path), 1);
    EXPECT_EQ(qz::WView(path), u"Software\\QZ Sample\\QZ Sample 5500\\");

    // A new DEVMODE at ResetPDEV: no item stays frozen.
    auto next = Make(*core);
    ASSERT_TRUE(ResetPdevObject(&device->devobj, &next->devobj));
    for (const ITEM_OVERRIDE& row : next->Record()->itemOverrides)
        EXPECT_EQ(row.active, 0) << row.item;
    EXPECT_EQ(next->Record()->optionWord & kPdevItemOverridesLoaded, 0u);
}

TEST_F(RenderSetupTest, TheUsersMarginsAreReadAtEnablePdev) {
    InstallVariant(u"QZ Margins", "qzmargins", {{"SpecifyMargins", "On"}});
    auto core = OpenCore(u"QZ Margins");
    auto device = Make(*core);
    RENDER_PDEV* pdev = device->Record();
    ASSERT_TRUE(IsValidRenderPdev(pdev));
    PAPER_MARGIN_SET expected;
    ASSERT_EQ(GetMarginSet(device->pdev.get(), &expected), 1);
    EXPECT_EQ(pdev->marginSetRead, 1);
    EXPECT_EQ(pdev->marginSet.paperCode, 256);  // the general margins
    EXPECT_EQ(pdev->marginSet.left, expected.left);
    EXPECT_EQ(pdev->marginSet.bottom, expected.bottom);
}

TEST_F(RenderSetupTest, ARecordGivesBackOnlyTheResourceDllUseItHolds) {
    // The second printer names a resource DLL that is not installed: its
    // record holds no use, and disabling it leaves the first one's DLL loaded.
    InstallVariant(u"QZ No Strings", "qznostrings", {});
    auto plainCore = OpenCore(u"QZ No Strings");
    HANDLE admin = nullptr;
    PRINTER_DEFAULTSW all{nullptr, nullptr, PRINTER_ALL_ACCESS};
    ASSERT_TRUE(OpenPrinterW(const_cast<LPWSTR>(u"QZ No Strings"), &admin, &all));
    EXPECT_TRUE(Qzpf::SetPrinterDataString(admin, u"", u"ResourseStringdll", u"gone.dll"));
    ClosePrinter(admin);
    auto without = Make(*plainCore);
    ASSERT_TRUE(IsValidRenderPdev(without->Record()));
    EXPECT_EQ(without->Record()->resourceDllHeld, 0);
    EXPECT_EQ(GetResourceModule(), nullptr);

    auto core = OpenCore();
    auto with = Make(*core);
    HMODULE module = GetResourceModule();
    ASSERT_NE(module, nullptr);
    auto second = Make(*core);
    without->Disable();
    EXPECT_EQ(GetResourceModule(), module);
    with->Disable();
    EXPECT_EQ(GetResourceModule(), module);  // the second record still uses it
    second->Disable();
    EXPECT_EQ(GetResourceModule(), nullptr);
    // A disable of a record that never was made gives nothing back either.
    auto again = Make(*core);
    DrvDisablePDEV(nullptr);
    EXPECT_NE(GetResourceModule(), nullptr);
}

TEST_F(RenderSetupTest, SettingItemsThroughTheOverrideAndDefaultTables) {
    auto core = OpenCore();
    auto device = Make(*core);
    RENDER_PDEV* pdev = device->Record();
    ASSERT_TRUE(IsValidRenderPdev(pdev));
    auto setRow = [&](uint16_t item, uint32_t value) {
        for (ITEM_OVERRIDE& row : pdev->itemOverrides) {
            if (row.item != item) continue;
            row.active = 1;
            std::memcpy(row.value, &value, 4);
        }
    };
    const std::string copies = device->Item(12);
    EXPECT_EQ(copies, "1");  // no table row: the document's public DEVMODE answers

    struct Case {
        const char* what;
        std::function<void()> arrange;
        uint32_t item;
        const char* expected;
    };
    const Case cases[] = {
        {"a frozen row answers, not the DEVMODE", [&] { setRow(20, 300); }, 20, "300"},
        {"item 346 reads 0 away from 600 dpi", [&] { setRow(346, 11); }, 346, "0"},
        {"item 346 at 600 dpi keeps its value", [&] { setRow(20, 600); }, 346, "11"},
        {"a colour-only item in monochrome mode", [&] { setRow(270, 1); }, 1317, "0"},
        {"a monochrome-only item in colour mode", [&] { setRow(270, 2); }, 1308, "0"},
        {"the colour mode item itself", [] {}, 270, "2"},
        {"a text item is no number", [] {}, 259, "-"},
        {"an item nobody knows", [] {}, 0xFFF0, "-"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        c.arrange();
        EXPECT_EQ(device->Item(c.item), c.expected);
    }
    // An item whose row is not frozen and that the settings model answers
    // reads the same through the core and the settings-by-number layer.
    uint16_t type = 0;
    uint32_t size = 0;
    uint8_t value[8] = {};
    ASSERT_EQ(GetSettingItem(262, pdev, &type, &size, value), 0);
    uint32_t expected = 0;
    std::memcpy(&expected, value, size);
    EXPECT_EQ(device->Item(262), std::to_string(expected));
}

TEST_F(RenderSetupTest, FeaturesFollowTheApplicationsDevmode) {
    struct Case {
        SHORT trueTypeOption;
        const char* trueTypeFont;
    };
    const Case cases[] = {
        {DMTT_BITMAP, "UseTrueTypeFont"},
        {DMTT_DOWNLOAD, "UseTrueTypeFont"},
        {DMTT_SUBDEV, "UseTrueTypeFontReplacePrinterFont"},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.trueTypeOption);
        const std::string name = "qztt" + std::to_string(++n);
        InstallVariant(qz::ToUtf16(name), name, {});
        auto core = OpenCore(qz::ToUtf16(name));
        auto device = Make(*core, [&](DEVMODEW& dm) {
            dm.dmTTOption = c.trueTypeOption;
            dm.dmFields |= DM_TTOPTION;
        });
        ASSERT_TRUE(IsValidRenderPdev(device->Record()));
        EXPECT_EQ(device->Option("TrueTypeFont"), c.trueTypeFont);
    }
}

}  // namespace
}  // namespace qztest

namespace qztest {
namespace {

TEST_F(RenderSetupTest, InputPaperFromTheDatabaseTheDescriptionOrTheDefault) {
    auto core = OpenCore();
    rendertest::TablePdev object;
    object.printer = core->Printer();
    auto& m = object.manager;
    m.AddPaper("A4", "9", 210000, 297000);
    m.AddPaper("A5", "11", 148000, 210000);  // no record in the database
    m.AddPaper("QZCPost", "", 210000, 297000);
    m.AddPaper("Wide", "", 300000, 400000);
    // "ImageableArea" values: top, bottom, right, left (micrometres).
    m.optionValues[{"PaperSize", "A5", "ImageableArea"}] = {"4200", "205800", "143800", "4200"};
    m.optionValues[{"PaperSize", "QZCPost", "ImageableArea"}] = {"5000", "292000", "205000",
                                                                 "5000"};
    // A rectangle beyond the paper is not taken.
    m.optionValues[{"PaperSize", "Wide", "ImageableArea"}] = {"5000", "395000", "310000", "5000"};
    struct Case {
        const char* paper;
        int16_t width;
        int16_t height;
        int16_t left;
        bool record;
    };
    const Case cases[] = {
        {"A4", 2100, 2970, 42, true},       // the database's record
        {"A5", 1480, 2100, 42, true},       // the description's size and rectangle;
                                            // the custom-size record stands in
        {"QZCPost", 2100, 2970, 50, true},  // described, with the record of its size
        {"Wide", 2100, 2970, 42, true},     // the default paper
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.paper);
        m.options["PaperSize"] = c.paper;
        GDIINFO gdi{};
        DEVINFO dev{};
        RENDER_PDEV* pdev =
            EnableRenderPdev(nullptr, nullptr, 0, nullptr, sizeof gdi, &gdi, sizeof dev, &dev,
                             reinterpret_cast<HANDLE>(0x77), nullptr, object.printer, &object);
        ASSERT_TRUE(IsValidRenderPdev(pdev));
        const PAPER_INFO& p = pdev->inputPaper;
        EXPECT_EQ(p.sizeTenthMm[0], c.width);
        EXPECT_EQ(p.sizeTenthMm[1], c.height);
        EXPECT_EQ(p.marginTenthMm[0], c.left);
        EXPECT_EQ(p.paperRecord != nullptr, c.record);
        if (std::string(c.paper) == "A5") {
            EXPECT_STREQ(p.optionName, "A5");
            EXPECT_EQ(p.width, 107399);           // 148 mm in 1/18432 inch
            EXPECT_EQ(p.imageableRight, 104351);  // 143.8 mm
            EXPECT_EQ(p.imageableBottom, 149342);
            EXPECT_EQ(gdi.szlPhysSize.cx, 3496);  // 1480 × 600 / 254
        }
        DisableRenderPdev(pdev);
    }
}

TEST_F(RenderSetupTest, TheRecordComesWithItsOutputState) {
    // The colour, image and periphery state is made with the record: the
    // system's version code, the device's colour capability, the band queue
    // and a colour context of the record's settings; it goes with the record.
    auto core = OpenCore();
    rendertest::TablePdev object;
    object.printer = core->Printer();
    object.manager.AddPaper("A4", "9", 210000, 297000);
    object.manager.options["PaperSize"] = "A4";
    GDIINFO gdi{};
    DEVINFO dev{};
    RENDER_PDEV* pdev =
        EnableRenderPdev(nullptr, nullptr, 0, nullptr, sizeof gdi, &gdi, sizeof dev, &dev,
                         reinterpret_cast<HANDLE>(0x77), nullptr, object.printer, &object);
    ASSERT_TRUE(IsValidRenderPdev(pdev));
    RENDER_OUTPUT_STATE* state = OutputStateOf(pdev);
    ASSERT_NE(state, nullptr);
    uint16_t code = 0;
    ASSERT_EQ(GetOsVersionCode(&code), 1);
    EXPECT_EQ(state->osVersionCode, code);
    EXPECT_NE(state->osVersionCode, 0);
    EXPECT_EQ(state->colourCapable,
              pdev->colourDeviceType == 2 || pdev->colourDeviceType == 18 ? 1u : 0u);
    ASSERT_NE(state->bands, nullptr);
    EXPECT_EQ(state->bands->count, 0u);
    EXPECT_NE(state->colour, nullptr);
    EXPECT_EQ(state->compressionMode, 1);
    DisableRenderPdev(pdev);
}

TEST_F(RenderSetupTest, TheUsersMarginsCountForGdiInfoAndTheSurfaceSizeAlike) {
    auto core = OpenCore();
    rendertest::TablePdev object;
    object.printer = core->Printer();
    auto& m = object.manager;
    m.AddPaper("A4", "9", 210000, 297000);
    m.options = {{"PaperSize", "A4"},      {"SpecifyMargins", "On"}, {"Margins_Left", "100"},
                 {"Margins_Right", "100"}, {"Margins_Top", "50"},    {"Margins_Bottom", "50"}};
    m.ids[20] = 600;
    struct Case {
        LONG userMargins;  // setting item 387
        ULONG width;
        ULONG height;
    };
    const Case cases[] = {
        {1, 4488, 6780},  // (2100 − 200) and (2970 − 100) tenths of a millimetre at 600 dpi
        {0, 4762, 6817},  // the paper's own 4.2 mm margins
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.userMargins);
        m.ids[387] = c.userMargins;
        GDIINFO gdi{};
        DEVINFO dev{};
        RENDER_PDEV* pdev =
            EnableRenderPdev(nullptr, nullptr, 0, nullptr, sizeof gdi, &gdi, sizeof dev, &dev,
                             reinterpret_cast<HANDLE>(0x77), nullptr, object.printer, &object);
        ASSERT_TRUE(IsValidRenderPdev(pdev));
        EXPECT_EQ(pdev->marginSetRead, 1);
        EXPECT_EQ(pdev->marginSet.left, 100);
        EXPECT_EQ(gdi.ulHorzRes, c.width);
        EXPECT_EQ(gdi.ulVertRes, c.height);
        DisableRenderPdev(pdev);
        int32_t width = 0, height = 0;
        SIZEL paper{};
        ASSERT_EQ(ComputeSurfaceSize(reinterpret_cast<HANDLE>(0x77), object.printer, &object,
                                     &width, &height, &paper),
                  1);
        EXPECT_EQ(static_cast<ULONG>(width), c.width);
        EXPECT_EQ(static_cast<ULONG>(height), c.height);
        EXPECT_EQ(paper.cx, 4961);
    }
}

TEST_F(RenderSetupTest, InputPaperFromASpoolerFormByNameOrNumber) {
    auto core = OpenCore();
    rendertest::TablePdev object;
    object.printer = core->Printer();
    auto& m = object.manager;
    m.AddPaper("A4", "9", 210000, 297000);
    m.options["PaperSize"] = "Odd";  // neither a record nor a described size
    struct Case {
        DWORD fields;          // setting item 6
        const char16_t* form;  // setting item 19
        LONG number;           // setting item 8
        int16_t width;
        int16_t height;
        int32_t custom;
    };
    const Case cases[] = {
        {DM_FORMNAME, u"A5", 0, 1480, 2100, 1},                            // the form of that name
        {DM_FORMNAME | DM_PAPERSIZE, u"No Such Form", 13, 1820, 2570, 1},  // B5 (JIS), number 13
        {DM_PAPERSIZE, u"A5", 0, 2100, 2970, 0},  // no form 0: the default paper
        {0, u"A5", 11, 2100, 2970, 0},            // nothing asks for a form
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(qz::ToUtf8(c.form));
        m.ids[6] = static_cast<LONG>(c.fields);
        m.ids[8] = c.number;
        m.textIds[19] = c.form;
        GDIINFO gdi{};
        DEVINFO dev{};
        RENDER_PDEV* pdev =
            EnableRenderPdev(nullptr, nullptr, 0, nullptr, sizeof gdi, &gdi, sizeof dev, &dev,
                             reinterpret_cast<HANDLE>(0x77), nullptr, object.printer, &object);
        ASSERT_TRUE(IsValidRenderPdev(pdev));
        const PAPER_INFO& p = pdev->inputPaper;
        EXPECT_EQ(p.sizeTenthMm[0], c.width);
        EXPECT_EQ(p.sizeTenthMm[1], c.height);
        EXPECT_EQ(p.custom, c.custom);
        EXPECT_EQ(p.marginTenthMm[0], 42);
        if (c.fields & DM_FORMNAME) EXPECT_EQ(qz::WView(p.formName), std::u16string_view(c.form));
        DisableRenderPdev(pdev);
    }
}

// A paper option whose form the spooler knows under `form`.
void GiveForm(rendertest::TableManager& m, const std::string& option, std::u16string_view form) {
    m.rawAttributes[{"PaperSize", option, "FormType"}] = std::vector<BYTE>(4, 0);
    std::vector<BYTE> name((form.size() + 1) * 2, 0);
    std::memcpy(name.data(), form.data(), form.size() * 2);
    m.rawAttributes[{"PaperSize", option, "FormName"}] = name;
}

void Replace(std::string& text, std::string_view from, std::string_view to) {
    const size_t at = text.find(from);
    ASSERT_NE(at, std::string::npos) << from;
    text.replace(at, from.size(), to);
}

class InputPaperTest : public RenderSetupTest {
  protected:
    void SetUp() override {
        RenderSetupTest::SetUp();
        core_ = OpenCore();
        object_.printer = core_->Printer();
        object_.manager.AddPaper("A4", "9", 210000, 297000);
    }
    // The sample's database built from its source changed by `edit`, over
    // the printer's database files.
    void InstallDatabase(const std::function<void(std::string&)>& edit) {
        std::string source = dddtest::SampleSource();
        edit(source);
        const dddbuild::Files files = dddbuild::Build(dddbuild::ParseSource(source));
        writeFile(std::u16string(qz::kDriverFolder) + u"qzsample.ddd", files.ddd);
        writeFile(std::u16string(qz::kDriverFolder) + u"qzsample.cdd", files.cdd);
    }
    // The input paper EnablePDEV sets up; false when the set-up fails.
    bool SetUpPaper(PAPER_INFO& paper, uint16_t& recordKey) {
        GDIINFO gdi{};
        DEVINFO dev{};
        RENDER_PDEV* pdev =
            EnableRenderPdev(nullptr, nullptr, 0, nullptr, sizeof gdi, &gdi, sizeof dev, &dev,
                             reinterpret_cast<HANDLE>(0x77), nullptr, object_.printer, &object_);
        if (!IsValidRenderPdev(pdev)) return false;
        paper = pdev->inputPaper;
        recordKey = paper.paperRecord ? paper.paperRecord->key : 0;
        paper.paperRecord = nullptr;
        DisableRenderPdev(pdev);
        return true;
    }
    // Size and margins in tenths of a millimetre, and the printable rectangle
    // they give in 1/18432 inch.
    static void ExpectGeometry(const PAPER_INFO& p, int32_t width, int32_t height,
                               const int16_t (&margins)[4]) {
        EXPECT_EQ(p.sizeTenthMm[0], width);
        EXPECT_EQ(p.sizeTenthMm[1], height);
        for (int i = 0; i < 4; ++i) EXPECT_EQ(p.marginTenthMm[i], margins[i]) << i;
        auto surface = [](int64_t tenths) { return tenths * 100 * 18432 / 25400; };
        EXPECT_EQ(p.imageableLeft, surface(margins[0]));
        EXPECT_EQ(p.imageableRight, surface(width - margins[2]));
    }
    std::unique_ptr<qz::unidrv::UnidrvCore> core_;
    rendertest::TablePdev object_;
};

// The database's record of a paper whose form the spooler knows gives the
// paper its size, its record and, when its two margin blocks are equal, its
// margins. A paper that ends without a record of its own is told to the
// device through the custom-size record.
TEST_F(InputPaperTest, ARecordOfAKnownFormGivesItsSizeAndItsEqualMargins) {
    InstallDatabase([](std::string& source) {
        // Letter's margin blocks differ here.
        Replace(source, "str \"Letter\"\n  u8 0\n  pairref 2\n  pairref 10\n  pairref 11\n",
                "str \"Letter\"\n  u8 0\n  pairref 2\n  pairref 10\n  pairref 15\n");
        source += "record 17 15\n  i16 42\n  i16 50\n  i16 60\n  i16 70\nend\n";
    });
    auto& m = object_.manager;
    m.AddPaper("A4Near", "9", 209900, 296900);  // the record's size counts
    GiveForm(m, "A4Near", u"A4");
    m.AddPaper("Letter", "1", 215900, 279400);
    GiveForm(m, "Letter", u"Letter");
    m.AddPaper("A4Own", "9", 210000, 297000);  // a form the spooler does not know
    GiveForm(m, "A4Own", u"No Such Form");
    // "ImageableArea" values: top, bottom, right, left (micrometres).
    m.optionValues[{"PaperSize", "A4Own", "ImageableArea"}] = {"5000", "292000", "205000", "5000"};
    struct Case {
        const char* paper;
        int16_t width, height;
        int16_t margins[4];  // left, top, right, bottom
        uint16_t record;
    };
    const Case cases[] = {
        {"A4Near", 2100, 2970, {42, 42, 42, 42}, 9},
        {"Letter", 2159, 2794, {0, 0, 0, 0}, 1},
        {"A4Own", 2100, 2970, {50, 50, 50, 50}, 262},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.paper);
        m.options["PaperSize"] = c.paper;
        PAPER_INFO p{};
        uint16_t record = 0;
        ASSERT_TRUE(SetUpPaper(p, record));
        ExpectGeometry(p, c.width, c.height, c.margins);
        EXPECT_EQ(record, c.record);
        EXPECT_EQ(p.custom, 0);
    }
}

// A custom size takes the margins of the database's custom-size record; a
// size beyond the record's largest paper is centred on it (the odd tenth to
// the first edge), and the part below the device's custom-size unit goes to
// the first edges.
TEST_F(InputPaperTest, ACustomSizeIsCentredBeyondTheLargestPaperAndKeepsTheDeviceUnit) {
    auto& m = object_.manager;
    m.options["PaperSize"] = "Odd";  // neither a record nor a described size
    m.ids[6] = DM_PAPERWIDTH | DM_PAPERLENGTH;
    struct Case {
        int32_t width, height;
        const char* unit;  // "*RMUserPaperUnit:"
        LONG borderless;   // setting item 383
        int16_t margins[4];
    };
    // The sample's custom-size record: 42 on every edge, at most 2970 x 12000.
    const Case cases[] = {
        {1500, 2000, nullptr, 0, {42, 42, 42, 42}},
        {3054, 12084, nullptr, 0, {42, 42, 42, 42}},  // exactly the largest with its margins
        {3200, 2000, nullptr, 0, {115, 42, 115, 42}},
        {3201, 12500, nullptr, 0, {116, 250, 115, 250}},
        {1503, 2007, "10", 0, {45, 49, 42, 42}},
        {1503, 2007, "1", 0, {42, 42, 42, 42}},
        {3203, 2000, "10", 1, {120, 0, 116, 0}},  // borderless: no margins, then centred
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << " x " << c.height);
        m.ids[10] = c.width;
        m.ids[9] = c.height;
        m.ids[383] = c.borderless;
        if (c.unit)
            m.globals["*RMUserPaperUnit:"] = c.unit;
        else
            m.globals.erase("*RMUserPaperUnit:");
        PAPER_INFO p{};
        uint16_t record = 0;
        ASSERT_TRUE(SetUpPaper(p, record));
        ExpectGeometry(p, c.width, c.height, c.margins);
        EXPECT_EQ(p.custom, 1);
        EXPECT_EQ(record, 262);
    }
    // Without a custom-size record: the default paper's margins and record.
    InstallDatabase([](std::string& source) {
        const size_t at = source.find("record 10 262");
        ASSERT_NE(at, std::string::npos);
        source.erase(at, source.find("end\n", at) + 4 - at);
    });
    m.ids[10] = 3200;
    m.ids[9] = 2000;
    m.ids[383] = 0;
    m.globals.erase("*RMUserPaperUnit:");
    PAPER_INFO p{};
    uint16_t record = 0;
    ASSERT_TRUE(SetUpPaper(p, record));
    ExpectGeometry(p, 3200, 2000, {42, 42, 42, 42});
    EXPECT_EQ(record, 9);
}

// The default paper is the description's default paper's record: when the
// database has none, the set-up fails rather than print on another paper.
TEST_F(InputPaperTest, ADefaultPaperWithoutARecordFailsTheSetUp) {
    auto& m = object_.manager;
    m.AddPaper("A6", "70", 105000, 148000);
    m.featureValues[{"PaperSize", "*DefaultOption:"}] = {"A6"};
    m.options["PaperSize"] = "Odd";
    PAPER_INFO p{};
    uint16_t record = 0;
    EXPECT_FALSE(SetUpPaper(p, record));
    m.featureValues[{"PaperSize", "*DefaultOption:"}] = {"A4"};
    ASSERT_TRUE(SetUpPaper(p, record));
    EXPECT_EQ(record, 9);
    EXPECT_EQ(p.sizeTenthMm[0], 2100);
}

}  // namespace
}  // namespace qztest
