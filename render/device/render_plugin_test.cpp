// The render plug-in as the Unidrv core stand-in loads and drives it: the
// shared library from the machine's driver folder, through its exported
// entries, its class factory and the IPrintOemUni3 object.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "platform/base/lasterror.h"
#include "platform/modules/module.h"
#include "render/testing/plugin_fixture.h"

namespace qztest {
namespace {

using qz::unidrv::CoreDevice;
using qz::unidrv::UnidrvCore;

constexpr DWORD kSignature = 0x515A5046;
constexpr DWORD kVersion = 0x67030000;

// Returns what the command wrote to its standard output. A pipe that cannot be opened gives an
// empty string and the exit status is dropped, so the caller has to treat empty output as failure.
std::string RunCommand(const std::string& command) {
    std::string out;
    FILE* p = ::popen(command.c_str(), "r");
    if (!p) return out;
    char buffer[4096];
    size_t n = 0;
    while ((n = std::fread(buffer, 1, sizeof buffer, p)) > 0) out.append(buffer, n);
    ::pclose(p);
    return out;
}

TEST(RenderModule, SharedLibraryExportsOnlyTheComEntries) {
    const std::string listing =
        RunCommand(std::string("nm -D --defined-only ") + QZ_RENDER_LIBRARY);
    ASSERT_FALSE(listing.empty()) << "nm missing";
    std::set<std::string> names;
    std::istringstream lines(listing);
    for (std::string line; std::getline(lines, line);) {
        // The symbol name is the last word of a line of nm output, after the address and the type
        // letter. A line without a space is skipped.
        const size_t last = line.rfind(' ');
        if (last != std::string::npos) names.insert(line.substr(last + 1));
    }
    // The sets are compared whole, so one symbol exported by accident fails the test just as a
    // missing entry does.
    EXPECT_EQ(names, (std::set<std::string>{"DllCanUnloadNow", "DllGetClassObject"}));
}

class RenderPluginModuleTest : public RenderPluginTest {
  protected:
    void SetUp() override {
        // The base fixture is set up first and torn down last, so the module is loaded and
        // released while the base fixture is in place.
        RenderPluginTest::SetUp();
        module_ = LoadLibraryW(u"qzrender.dll");
        ASSERT_NE(module_, nullptr) << qz::LastModuleLoadError();
        getClassObject_ = reinterpret_cast<LPFNGETCLASSOBJECT>(
            reinterpret_cast<void*>(GetProcAddress(module_, "DllGetClassObject")));
        canUnloadNow_ = reinterpret_cast<LPFNCANUNLOADNOW>(
            reinterpret_cast<void*>(GetProcAddress(module_, "DllCanUnloadNow")));
        ASSERT_TRUE(getClassObject_ && canUnloadNow_);
    }
    void TearDown() override {
        // GoogleTest runs TearDown even after a failed assertion in SetUp, so the module may still
        // be null here.
        if (module_) FreeLibrary(module_);
        RenderPluginTest::TearDown();
    }
    HMODULE module_ = nullptr;
    LPFNGETCLASSOBJECT getClassObject_ = nullptr;
    LPFNCANUNLOADNOW canUnloadNow_ = nullptr;
};

TEST_F(RenderPluginModuleTest, ClassFactoryAndUnloadCount) {
    // The pointer starts as a non-null value, so the null check after the refused call proves that
    // the entry cleared it.
    void* object = reinterpret_cast<void*>(1);
    const CLSID other = {0x6D6ABF26, 0x9F38, 0x11D1, {0x88, 0x2A, 0, 0xC0, 0x4F, 0xB9, 0x61, 0xED}};
    EXPECT_EQ(getClassObject_(other, IID_IClassFactory, &object), CLASS_E_CLASSNOTAVAILABLE);
    EXPECT_EQ(object, nullptr);
    EXPECT_EQ(getClassObject_(CLSID_OEMRENDER, IID_IClassFactory, nullptr), E_POINTER);
    EXPECT_EQ(getClassObject_(CLSID_OEMRENDER, IID_IPrintOemUni3, &object), E_NOINTERFACE);

    ASSERT_EQ(getClassObject_(CLSID_OEMRENDER, IID_IClassFactory, &object), S_OK);
    auto* factory = static_cast<IClassFactory*>(object);
    // A live factory does not by itself keep the module loaded. Only the objects it makes and the
    // server locks are seen to count below.
    EXPECT_EQ(canUnloadNow_(), S_OK);
    void* plugin = reinterpret_cast<void*>(1);
    // The factory merely stands in as an outer object. A non-null outer is enough for the refusal,
    // though the interface asked for is one the class supports.
    EXPECT_EQ(
        factory->CreateInstance(reinterpret_cast<IUnknown*>(factory), IID_IPrintOemUni3, &plugin),
        CLASS_E_NOAGGREGATION);
    EXPECT_EQ(plugin, nullptr);
    EXPECT_EQ(factory->CreateInstance(nullptr, IID_IClassFactory, &plugin), E_NOINTERFACE);
    EXPECT_EQ(canUnloadNow_(), S_OK);  // the refused object is gone again
    ASSERT_EQ(factory->CreateInstance(nullptr, IID_IPrintOemUni3, &plugin), S_OK);
    EXPECT_EQ(canUnloadNow_(), S_FALSE);
    EXPECT_EQ(factory->LockServer(TRUE), S_OK);
    // The plug-in object goes while the server lock is still held, so the two reasons for staying
    // loaded are tested one at a time.
    static_cast<IUnknown*>(plugin)->Release();
    EXPECT_EQ(canUnloadNow_(), S_FALSE);  // the lock keeps it
    EXPECT_EQ(factory->LockServer(FALSE), S_OK);
    EXPECT_EQ(canUnloadNow_(), S_OK);
    EXPECT_EQ(factory->Release(), 0u);
}

TEST_F(RenderPluginTest, GetInfoAnswers) {
    auto core = OpenCore();
    IPrintOemUni3* plugin = core->Plugin();
    ASSERT_NE(plugin, nullptr);
    struct Case {
        DWORD mode;
        DWORD size;
        HRESULT result;
        DWORD needed;
        DWORD value;
        DWORD lastError;
    };
    // The size is checked before the support: publisher info with 2 bytes reports 4 as needed, and
    // with 4 bytes reports that it is not supported and needs 0. For a mode that is refused
    // outright the needed size is not written, which the preset 99 makes visible. The value stays
    // 0 in each failing row.
    const Case cases[] = {
        {OEMGI_GETSIGNATURE, 4, S_OK, 4, kSignature, 0},
        {OEMGI_GETVERSION, 4, S_OK, 4, kVersion, 0},
        {OEMGI_GETREQUESTEDHELPERINTERFACES, 4, S_OK, 4, 1, 0},
        {OEMGI_GETPUBLISHERINFO, 4, E_FAIL, 0, 0, ERROR_NOT_SUPPORTED},
        {OEMGI_GETPUBLISHERINFO, 2, E_FAIL, 4, 0, ERROR_INSUFFICIENT_BUFFER},
        {OEMGI_GETSIGNATURE, 3, E_FAIL, 4, 0, ERROR_INSUFFICIENT_BUFFER},
        {OEMGI_GETINTERFACEVERSION, 4, E_FAIL, 99, 0, ERROR_INVALID_PARAMETER},
        {6, 4, E_FAIL, 99, 0, ERROR_INVALID_PARAMETER},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "mode " << c.mode << " size " << c.size);
        DWORD value = 0, needed = 99;
        SetLastError(0);
        EXPECT_EQ(plugin->GetInfo(c.mode, &value, c.size, &needed), c.result);
        EXPECT_EQ(needed, c.needed);
        EXPECT_EQ(value, c.value);
        EXPECT_EQ(GetLastError(), c.lastError);
    }
    DWORD value = 0;
    // Both pointers are required: leaving out either the needed size or the buffer fails the call,
    // even with a known mode and the right size.
    EXPECT_EQ(plugin->GetInfo(OEMGI_GETSIGNATURE, &value, 4, nullptr), E_FAIL);
    EXPECT_EQ(plugin->GetInfo(OEMGI_GETSIGNATURE, nullptr, 4, &value), E_FAIL);
}

TEST_F(RenderPluginTest, DevModeSizeDefaultAndMerge) {
    auto core = OpenCore();
    std::vector<BYTE> devmode;
    ASSERT_EQ(core->BuildDevmode(devmode), S_OK);
    const DWORD size = core->PrivateSize();
    ASSERT_GT(size, 24u);
    const auto* dm = reinterpret_cast<const DEVMODEW*>(devmode.data());
    ASSERT_EQ(devmode.size(), static_cast<size_t>(dm->dmSize) + dm->dmDriverExtra);
    // The plug-in's private block is the last part of the DEVMODE, after the public part and the
    // core's own private data, so it is found by counting back from the end.
    const BYTE* block = devmode.data() + devmode.size() - size;
    DWORD word = 0;
    std::memcpy(&word, block, 4);
    EXPECT_EQ(word, size);  // the block starts with its size and carries the signature
    // The signature is searched for byte by byte, so the test does not depend on its offset within
    // the block or on its alignment.
    EXPECT_NE(std::search(block, block + size, reinterpret_cast<const BYTE*>(&kSignature),
                          reinterpret_cast<const BYTE*>(&kSignature) + 4),
              block + size);

    // An application's landscape A3 DEVMODE merged into the driver's.
    std::vector<BYTE> application = devmode;
    auto* app = reinterpret_cast<DEVMODEW*>(application.data());
    app->dmOrientation = DMORIENT_LANDSCAPE;
    app->dmPaperSize = 8;
    std::vector<BYTE> merged;
    ASSERT_EQ(core->BuildDevmode(merged, &application), S_OK);
    EXPECT_EQ(reinterpret_cast<DEVMODEW*>(merged.data())->dmOrientation, DMORIENT_LANDSCAPE);
    EXPECT_EQ(reinterpret_cast<DEVMODEW*>(merged.data())->dmPaperSize, 8);

    // A call without its parameter block is refused, not answered as done.
    EXPECT_EQ(core->DevMode(OEMDM_SIZE, nullptr), E_POINTER);
    OEMDMPARAM param{};
    param.cbSize = sizeof param;
    param.hPrinter = core->Printer();
    // An unknown mode with a valid parameter block is answered with S_OK. Of the two odd calls,
    // only the one with no block is an error.
    EXPECT_EQ(core->DevMode(99, &param), S_OK);
}

// One host process and what it should get: the number of entries in the hook table and the mask of
// surface hooks.
struct HostCase {
    const char16_t* commandLine;
    ULONG count;
    DWORD hooks;
};

class HookTableTest : public RenderPluginTest, public testing::WithParamInterface<HostCase> {};

TEST_P(HookTableTest, TableAndSurfaceHooksFollowTheHost) {
    const HostCase& c = GetParam();
    // The program path is the same in each case and only the command line changes, so the choice
    // of table is shown to follow the command line.
    setProcess(u"C:\\Program Files\\App\\app.exe", c.commandLine);
    auto core = OpenCore();
    ASSERT_EQ(core->EnableDriver(), S_OK);
    EXPECT_EQ(core->HookCount(), c.count);
    EXPECT_EQ(core->Hooks().size(), c.count);
    // The two tables differ by 25 − 21 = 4 entries, the four hooks of the next loop. In the
    // smaller table their slots must be null.
    const bool tableB = c.count == 25;
    for (ULONG index :
         {INDEX_DrvDitherColor, INDEX_DrvGradientFill, INDEX_DrvLineTo, INDEX_DrvPlgBlt})
        EXPECT_EQ(core->Hook(index) != nullptr, tableB) << index;
    for (ULONG index : {INDEX_DrvAlphaBlend, INDEX_DrvBitBlt, INDEX_DrvTextOut, INDEX_DrvEscape,
                        INDEX_DrvStartDoc, INDEX_DrvSendPage, INDEX_DrvQueryFontTree})
        EXPECT_NE(core->Hook(index), nullptr) << index;
    DWORD hooks = 0;
    // No device is passed, so the mask depends on the host alone here.
    EXPECT_EQ(core->DriverDMS(nullptr, &hooks), S_OK);
    EXPECT_EQ(hooks, c.hooks);
    DWORD needed = 0;
    // Three bytes cannot hold the 4-byte mask. The call fails but still reports the size it needs.
    EXPECT_EQ(core->DriverDMS(nullptr, &hooks, 3, &needed), E_NOTIMPL);
    EXPECT_EQ(needed, 4u);
}

// The folder, the letter case and the arguments make no difference. QZPRTHST2 matches because its
// first eight characters do, while QZPRTHS has only seven and gets the ordinary table. The larger
// mask contains the smaller one: 0x24EB + 0x38104 = 0x3A5EF.
INSTANTIATE_TEST_SUITE_P(
    Hosts, HookTableTest,
    testing::Values(HostCase{u"\"C:\\Program Files\\App\\app.exe\" doc.txt", 21, 0x24EB},
                    HostCase{u"C:\\Tools\\qzprthst.exe /print", 25, 0x3A5EF},
                    HostCase{u"QZPRTHST2.EXE", 25, 0x3A5EF},  // the first 8 characters count
                    HostCase{u"QZPRTHS.exe", 21, 0x24EB}));

TEST_F(RenderPluginTest, EnginePassThroughHooksOfTheLargerTable) {
    // This command line selects the table with 25 entries. With the smaller one both hooks fetched
    // below would be null, and calling them would crash.
    setProcess(u"C:\\Tools\\qzprthst.exe", u"C:\\Tools\\qzprthst.exe");
    auto core = OpenCore();
    ASSERT_EQ(core->EnableDriver(), S_OK);
    CoreDevice device;
    ASSERT_EQ(core->EnablePDEV(device), S_OK);
    auto dither = reinterpret_cast<PFN_DrvDitherColor>(core->Hook(INDEX_DrvDitherColor));
    ULONG colour = 0;
    EXPECT_EQ(dither(&device.devobj, 0, 0x123456, &colour), 0u);
    auto lineTo = reinterpret_cast<PFN_DrvLineTo>(core->Hook(INDEX_DrvLineTo));
    // The clip, brush and bounds are null, and the hook is expected to report success all the
    // same.
    EXPECT_EQ(lineTo(&device.surface, nullptr, nullptr, 0, 0, 10, 10, nullptr, 0x0D0D), TRUE);
    EXPECT_EQ(core->DisablePDEV(device), S_OK);
}

TEST_F(RenderPluginTest, A4At600DpiDescribesTheDevice) {
    auto core = OpenCore();
    ASSERT_EQ(core->EnableDriver(), S_OK);
    CoreDevice device;
    ASSERT_EQ(core->EnablePDEV(device), S_OK);
    ASSERT_NE(device.devobj.pdevOEM, nullptr);
    const GDIINFO& g = device.gdiInfo;
    // The sample's A4 record: 2100 × 2970 tenths of a millimetre, 4.2 mm margins.
    EXPECT_EQ(g.ulVersion, 0x400u);
    EXPECT_EQ(g.ulTechnology, DT_RASPRINTER);
    // 2100 − 2 × 42 = 2016 tenths are 201.6 mm, rounded to 202. The height, 2970 − 84 = 2886
    // tenths, gives 289 mm and 2886 × 600 / 254 = 6817.32 pixels.
    EXPECT_EQ(g.ulHorzSize, 202u);
    EXPECT_EQ(g.ulVertSize, 289u);
    EXPECT_EQ(g.ulHorzRes, 4762u);  // 2016 × 600 / 254, rounded half up
    EXPECT_EQ(g.ulVertRes, 6817u);
    EXPECT_EQ(g.szlPhysSize.cx, 4961);
    EXPECT_EQ(g.szlPhysSize.cy, 7016);
    // The margin alone: 42 × 600 / 254 = 99.21.
    EXPECT_EQ(g.ptlPhysOffset.x, 99);
    EXPECT_EQ(g.ptlPhysOffset.y, 99);
    EXPECT_EQ(g.ulLogPixelsX, 600u);
    EXPECT_EQ(g.ulAspectX, 600u);
    EXPECT_EQ(g.ulAspectXY, 848u);
    EXPECT_EQ(g.denStyleStep, 24);
    EXPECT_EQ(g.ulHTPatternSize, 7u);
    EXPECT_EQ(g.flTextCaps, 0x19F7u);
    EXPECT_EQ(g.flHTFlags, HT_FLAG_HAS_BLACK_DYE);
    EXPECT_EQ(g.ciDevice.Red.x, 6380);
    EXPECT_EQ(g.ciDevice.AlignmentWhite.y, 3290);
    EXPECT_EQ(g.ciDevice.MagentaInCyanDye, 585);
    EXPECT_EQ(g.ciDevice.YellowInCyanDye, 120);

    const DEVINFO& d = device.devInfo;
    // Masked, because the bit 0x2000 depends on a setting and may be there or not.
    EXPECT_EQ(d.flGraphicsCaps & 0x11Fu, 0x11Fu);
    EXPECT_EQ(d.lfDefaultFont.lfHeight, -83);
    EXPECT_EQ(d.lfDefaultFont.lfCharSet, 1);
    EXPECT_EQ(std::u16string(d.lfAnsiVarFont.lfFaceName), u"Helvetica");
    EXPECT_EQ(d.lfAnsiVarFont.lfPitchAndFamily, 0x22);
    EXPECT_EQ(std::u16string(d.lfAnsiFixFont.lfFaceName), u"Courier");
    EXPECT_EQ(d.lfAnsiFixFont.lfPitchAndFamily, 0x31);
    EXPECT_EQ(d.iDitherFormat, BMF_24BPP);
    EXPECT_EQ(EngGetPaletteMode(d.hpalDefault), PAL_BGR);

    EXPECT_EQ(core->DisablePDEV(device), S_OK);
    EXPECT_EQ(EngGetPaletteMode(d.hpalDefault), 0u);  // deleted with the record
}

TEST_F(RenderPluginTest, LandscapeTurnsTheInputPaper) {
    auto core = OpenCore();
    ASSERT_EQ(core->EnableDriver(), S_OK);
    CoreDevice device;
    ASSERT_EQ(core->BuildDevmode(device.devmode), S_OK);
    // The merge reads from a copy, because device.devmode is the vector that the next BuildDevmode
    // call writes to.
    std::vector<BYTE> application = device.devmode;
    reinterpret_cast<DEVMODEW*>(application.data())->dmOrientation = DMORIENT_LANDSCAPE;
    ASSERT_EQ(core->BuildDevmode(device.devmode, &application), S_OK);
    ASSERT_EQ(core->EnablePDEV(device), S_OK);
    // Width and height change places: 2970 × 600 / 254 = 7015.75 is now across the page. The
    // printable width likewise becomes the 6817 that portrait has as its height.
    EXPECT_EQ(device.gdiInfo.szlPhysSize.cx, 7016);
    EXPECT_EQ(device.gdiInfo.szlPhysSize.cy, 4961);
    EXPECT_EQ(device.gdiInfo.ulHorzRes, 6817u);
    EXPECT_EQ(core->DisablePDEV(device), S_OK);
}

TEST_F(RenderPluginTest, ACustomSizeTakesTheDefaultPapersMargins) {
    auto core = OpenCore();
    ASSERT_EQ(core->EnableDriver(), S_OK);
    CoreDevice device;
    ASSERT_EQ(core->BuildDevmode(device.devmode), S_OK);
    std::vector<BYTE> application = device.devmode;
    auto* app = reinterpret_cast<DEVMODEW*>(application.data());
    // The field bits tell which members of the DEVMODE are meant. The width and length are in
    // tenths of a millimetre, as in the paper records.
    app->dmFields |= DM_PAPERSIZE | DM_PAPERLENGTH | DM_PAPERWIDTH;
    app->dmPaperSize = 256;
    app->dmPaperWidth = 1500;
    app->dmPaperLength = 2000;
    ASSERT_EQ(core->BuildDevmode(device.devmode, &application), S_OK);
    ASSERT_EQ(core->EnablePDEV(device), S_OK);
    EXPECT_EQ(device.gdiInfo.szlPhysSize.cx, 3543);  // 1500 × 600 / 254
    EXPECT_EQ(device.gdiInfo.szlPhysSize.cy, 4724);
    // 1500 − 2 × 42 = 1416 gives 3344.88 pixels, so the 4.2 mm margins known from A4 are applied
    // to the custom sheet as well.
    EXPECT_EQ(device.gdiInfo.ulHorzRes, 3345u);  // 1416 × 600 / 254
    EXPECT_EQ(device.gdiInfo.ptlPhysOffset.x, 99);
    EXPECT_EQ(core->DisablePDEV(device), S_OK);
}

TEST_F(RenderPluginTest, PdevAdjustmentIsComputedOnceAndBounded) {
    auto core = OpenCore();
    ASSERT_EQ(core->EnableDriver(), S_OK);
    CoreDevice device;
    ASSERT_EQ(core->EnablePDEV(device), S_OK);
    LONG buffer[4] = {};
    BOOL done = FALSE;
    // Type 4 is not answered, and type 8 is not answered either without a place for the done flag.
    // Both give S_FALSE, which is not a failure code.
    EXPECT_EQ(core->GetPDEVAdjustment(device, 4, buffer, sizeof buffer, &done), S_FALSE);
    EXPECT_EQ(core->GetPDEVAdjustment(device, 8, buffer, sizeof buffer, nullptr), S_FALSE);
    EXPECT_EQ(core->GetPDEVAdjustment(device, 8, buffer, sizeof buffer, &done), S_OK);
    EXPECT_TRUE(done);
    // Type 8 puts the printable size in the third and fourth words, while type 16 below puts the
    // sheet size in the first and second.
    EXPECT_EQ(buffer[2], 4762);
    EXPECT_EQ(buffer[3], 6817);
    done = FALSE;
    EXPECT_EQ(core->GetPDEVAdjustment(device, 8, buffer, sizeof buffer, &done), S_OK);
    EXPECT_FALSE(done);  // already the values
    // Eight bytes are just enough here, since type 16 writes only the first two 4-byte words.
    EXPECT_EQ(core->GetPDEVAdjustment(device, 16, buffer, 8, &done), S_OK);
    EXPECT_TRUE(done);
    EXPECT_EQ(buffer[0], 4961);
    EXPECT_EQ(buffer[1], 7016);
    // A buffer too small for the words the answer goes to is not written.
    LONG small[3] = {-1, -1, -1};
    done = FALSE;
    EXPECT_EQ(core->GetPDEVAdjustment(device, 8, small, sizeof small, &done), S_FALSE);
    EXPECT_EQ(core->GetPDEVAdjustment(device, 16, small, 4, &done), S_FALSE);
    EXPECT_FALSE(done);
    EXPECT_EQ(small[0], -1);
    EXPECT_EQ(core->DisablePDEV(device), S_OK);
}

TEST_F(RenderPluginTest, ResetHandsOverAndBothDisable) {
    auto core = OpenCore();
    ASSERT_EQ(core->EnableDriver(), S_OK);
    CoreDevice first, second;
    ASSERT_EQ(core->EnablePDEV(first), S_OK);
    ASSERT_EQ(core->EnablePDEV(second), S_OK);
    EXPECT_EQ(core->ResetPDEV(first, second), S_OK);
    auto startPage = reinterpret_cast<PFN_DrvStartPage>(core->Hook(INDEX_DrvStartPage));
    EXPECT_EQ(startPage(&second.surface), TRUE);
    // The old record is freed while the new one is in use. The page start that follows fails if
    // this frees something that was handed over.
    EXPECT_EQ(core->DisablePDEV(first), S_OK);
    EXPECT_EQ(startPage(&second.surface), TRUE);
    EXPECT_EQ(core->DisablePDEV(second), S_OK);
    // Without a PDEV behind it the surface fails with last error 87.
    SetLastError(0);
    EXPECT_EQ(startPage(&second.surface), FALSE);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
    EXPECT_EQ(core->DisableDriver(), S_OK);
}

TEST_F(RenderPluginTest, TwoFamiliesInOneProcessKeepTheirOwnState) {
    // The variant has to be installed before a core can be opened on its printer name.
    InstallVariant(u"QZ Brillen 7700", "qzbrillen",
                   {{"pfsst_DevicePF", "Brillen"}, {"TransparentProcessMethod", "Type2"}});
    auto sample = OpenCore();
    auto brillen = OpenCore(u"QZ Brillen 7700");
    ASSERT_EQ(sample->EnableDriver(), S_OK);
    ASSERT_EQ(brillen->EnableDriver(), S_OK);
    CoreDevice a, b;
    ASSERT_EQ(sample->EnablePDEV(a), S_OK);
    ASSERT_EQ(brillen->EnablePDEV(b), S_OK);
    DWORD hooksA = 0, hooksB = 0;
    EXPECT_EQ(sample->DriverDMS(&a, &hooksA), S_OK);
    EXPECT_EQ(brillen->DriverDMS(&b, &hooksB), S_OK);
    EXPECT_EQ(hooksA, 0x24EBu);
    // 0x24EB | 0x18000 = 0x1A4EB. The first device was enabled before the second and asked before
    // it, yet keeps the plain mask.
    EXPECT_EQ(hooksB, 0x24EBu | 0x18000u);  // Type2: AlphaBlend and TransparentBlt too

    // The Brillen printer's PDEV and driver go while the sample's PDEV draws on.
    EXPECT_EQ(brillen->DisablePDEV(b), S_OK);
    // Disabling one driver must not clear anything the other still uses, so the sample is then
    // asked for a page start, a sheet size and its hook mask once more.
    EXPECT_EQ(brillen->DisableDriver(), S_OK);
    auto startPage = reinterpret_cast<PFN_DrvStartPage>(sample->Hook(INDEX_DrvStartPage));
    EXPECT_EQ(startPage(&a.surface), TRUE);
    LONG buffer[4] = {};
    BOOL done = FALSE;
    EXPECT_EQ(sample->GetPDEVAdjustment(a, 16, buffer, sizeof buffer, &done), S_OK);
    EXPECT_EQ(buffer[0], 4961);
    EXPECT_EQ(sample->DriverDMS(&a, &hooksA), S_OK);
    EXPECT_EQ(hooksA, 0x24EBu);
    EXPECT_EQ(sample->DisablePDEV(a), S_OK);
}

TEST_F(RenderPluginTest, TheCoreSaysWhatIsMissing) {
    // The cores are used directly here, so that each failing step can be checked for its result
    // and its message.
    UnidrvCore none;
    std::string error;
    EXPECT_NE(none.Open(u"No Such Printer", &error), S_OK);
    EXPECT_EQ(error, "printer not found: No Such Printer");

    std::filesystem::remove(native(std::u16string(qz::kDriverFolder) + u"qzrender.so"));
    UnidrvCore unloaded;
    // Opening reads only the plug-in's name, so it works without the library. The loss shows at
    // LoadPlugin, and EnableDriver is then refused because no plug-in is loaded.
    ASSERT_EQ(unloaded.Open(kPrinter, &error), S_OK) << error;
    EXPECT_EQ(unloaded.PluginModule(), u"qzrender.dll");
    EXPECT_NE(unloaded.LoadPlugin(&error), S_OK);
    EXPECT_EQ(error, "cannot load qzrender.dll");
    EXPECT_EQ(unloaded.EnableDriver(), E_UNEXPECTED);

    // The section is present but has no OEMDriverFile1 entry. This is found at Open already,
    // before there is a module to load.
    writeFile(std::u16string(qz::kDriverFolder) + u"qzsample.ini", "[OEMFiles]\n");
    UnidrvCore unnamed;
    EXPECT_EQ(unnamed.Open(kPrinter, &error), E_FAIL);
    EXPECT_EQ(error, "the driver names no rendering plug-in ([OEMFiles] OEMDriverFile1)");
}

TEST_F(RenderPluginTest, AFailedRecordFailsEnablePdev) {
    // Without its device database the record cannot be made: the device
    // context fails at EnablePDEV instead of every later call.
    std::filesystem::remove(native(std::u16string(qz::kDriverFolder) + u"qzsample.ddd"));
    auto core = OpenCore();
    // Enabling the driver does not need the database, so the failure first appears at EnablePDEV.
    ASSERT_EQ(core->EnableDriver(), S_OK);
    CoreDevice device;
    EXPECT_EQ(core->EnablePDEV(device), E_FAIL);
    EXPECT_EQ(device.devobj.pdevOEM, nullptr);
    // Disabling a device that never got its record must succeed too, so a caller can clean up the
    // same way after a failed enable.
    EXPECT_EQ(core->DisablePDEV(device), S_OK);
}

}  // namespace
}  // namespace qztest
