// A printer DC of the PostScript core and the UI plug-in its driver names:
// the core helper the plug-in is handed answers, when asked without a
// DEVMODE, for the DEVMODE the DC prints with, at the DC's creation and after
// each reset.
#include "platform/gdi/print_front.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include "platform/com/print_core_helpers.h"
#include "platform/com/print_oem_ui.h"
#include "platform/gdi/dc.h"
#include "platform/gdi/devmode.h"
#include "platform/kernel/machine.h"
#include "platform/modules/module.h"
#include "platform/pscript/ps_helper.h"
#include "platform/spooler/winspool.h"
#include "testing/spooler_fixture.h"

namespace {

// The plug-in: keeps the core helper it is handed and answers every event.
struct KeepingPlugIn : IPrintOemUI2 {
    // Borrowed pointer, held without a reference of its own. The object is global, so the value
    // outlives a test unless it is cleared.
    IUnknown* helper = nullptr;
    // One object answers for all three interfaces, and no reference is counted because AddRef and
    // Release do nothing here.
    HRESULT QueryInterface(REFIID iid, void** object) override {
        if (iid == IID_IUnknown || iid == IID_IPrintOemUI || iid == IID_IPrintOemUI2) {
            *object = static_cast<IPrintOemUI2*>(this);
            return S_OK;
        }
        *object = nullptr;
        return E_NOINTERFACE;
    }
    // The count is constant because the object is static: a Release by the driver code must not
    // destroy it.
    ULONG AddRef() override { return 1; }
    ULONG Release() override { return 1; }
    // The needed size is reported before the buffer is checked, so a caller can ask with a null
    // buffer, get E_FAIL and still learn the size (4 bytes). Only the signature and the helper
    // request are answered.
    HRESULT GetInfo(DWORD mode, LPVOID buffer, DWORD size, PDWORD needed) override {
        if (needed) *needed = sizeof(DWORD);
        if (!buffer || size < sizeof(DWORD)) return E_FAIL;
        if (mode == OEMGI_GETSIGNATURE)
            *static_cast<DWORD*>(buffer) = 0x51545053;
        else if (mode == OEMGI_GETREQUESTEDHELPERINTERFACES)
            *static_cast<DWORD*>(buffer) = OEMPUBLISH_IPRINTCOREHELPER;
        else
            return E_NOTIMPL;
        return S_OK;
    }
    HRESULT DevMode(DWORD, OEMDMPARAM*) override { return E_NOTIMPL; }
    // Runs when the driver side hands over its core helper. This is the pointer the test later
    // questions, so it may be used only while the DC is alive.
    HRESULT PublishDriverInterface(IUnknown* core) override {
        helper = core;
        return S_OK;
    }
    HRESULT CommonUIProp(DWORD, OEMCUIPPARAM*) override { return E_NOTIMPL; }
    HRESULT DocumentPropertySheets(PROPSHEETUI_INFO*, LPARAM) override { return E_NOTIMPL; }
    HRESULT DevicePropertySheets(PROPSHEETUI_INFO*, LPARAM) override { return E_NOTIMPL; }
    HRESULT DevQueryPrintEx(POEMUIOBJ, LPVOID, DEVMODEW*, LPVOID) override { return E_NOTIMPL; }
    HRESULT DeviceCapabilities(POEMUIOBJ, HANDLE, LPWSTR, WORD, LPVOID, DEVMODEW*, LPVOID, DWORD,
                               DWORD*) override {
        return E_NOTIMPL;
    }
    HRESULT UpgradePrinter(DWORD, LPBYTE) override { return E_NOTIMPL; }
    HRESULT PrinterEvent(LPWSTR, INT, DWORD, LPARAM) override { return E_NOTIMPL; }
    HRESULT DriverEvent(DWORD, DWORD, LPBYTE, LPARAM) override { return E_NOTIMPL; }
    HRESULT QueryColorProfile(HANDLE, POEMUIOBJ, DEVMODEW*, LPVOID, ULONG, LPVOID, ULONG*,
                              ULONG*) override {
        return E_NOTIMPL;
    }
    HRESULT FontInstallerDlgProc(HWND, UINT, WPARAM, LPARAM) override { return E_NOTIMPL; }
    HRESULT UpdateExternalFonts(HANDLE, HANDLE, LPWSTR) override { return E_NOTIMPL; }
    HRESULT QueryJobAttributes(HANDLE, DEVMODEW*, DWORD, LPBYTE) override { return E_NOTIMPL; }
    HRESULT HideStandardUI(DWORD) override { return E_NOTIMPL; }
    // The event number is not looked at: each event, the filter query included, gets success and
    // its output buffer stays untouched. An answer of -1 to CREATEDCPRE would make CreateDCW fail.
    HRESULT DocumentEvent(HANDLE, HDC, INT, ULONG, LPVOID, ULONG, LPVOID, INT* result) override {
        *result = DOCUMENTEVENT_SUCCESS;
        return S_OK;
    }
} gPlugIn;

struct PlugInFactory : IClassFactory {
    HRESULT QueryInterface(REFIID iid, void** object) override {
        if (iid == IID_IUnknown || iid == IID_IClassFactory) {
            *object = this;
            return S_OK;
        }
        *object = nullptr;
        return E_NOINTERFACE;
    }
    ULONG AddRef() override { return 1; }
    ULONG Release() override { return 1; }
    HRESULT CreateInstance(IUnknown* outer, REFIID iid, void** object) override {
        if (outer) return CLASS_E_NOAGGREGATION;
        // Every "new" instance is the same global plug-in, which is how the test can read the
        // helper given to an object that the driver code created.
        return gPlugIn.QueryInterface(iid, object);
    }
    HRESULT LockServer(BOOL) override { return S_OK; }
} gFactory;

// Stands in as the module's DllGetClassObject export and knows just the UI plug-in's class.
HRESULT PlugInClassObject(REFCLSID clsid, REFIID iid, LPVOID* object) {
    if (clsid != CLSID_OEMUI) return CLASS_E_CLASSNOTAVAILABLE;
    return gFactory.QueryInterface(iid, object);
}

// S_FALSE refuses unloading, since the constant reference counts cannot tell whether the objects
// are still in use.
HRESULT PlugInCanUnloadNow() {
    return S_FALSE;
}

// Installs a printer whose driver package names the built-in module as its UI plug-in, and keeps a
// separate core helper for building DEVMODEs.
class PostScriptDcHelperTest : public qztest::FreshMachineTest {
  protected:
    void SetUp() override {
        FreshMachineTest::SetUp();
        // Clears what an earlier test left, so a non-null helper later proves that this test's DC
        // published one.
        gPlugIn.helper = nullptr;
        qz::RegisterBuiltinModule(u"qztest_psui.dll", {{"DllGetClassObject", &PlugInClassObject},
                                                       {"DllCanUnloadNow", &PlugInCanUnloadNow}});
        // Binary mode keeps the PPD's bytes as they are, without newline translation.
        std::ifstream in(qztest::sourceDir() / "samples" / "qzsample" / "qzsample.ppd",
                         std::ios::binary);
        ppd_.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        // A sample that cannot be opened reads as empty and stops the setup here.
        ASSERT_FALSE(ppd_.empty());
        // The dependent files include a PPD and no ".gpd" file, so by default the printer runs on
        // the PostScript core.
        qztest::WriteSamplePackage(
            dir_, "pkg",
            "[Driver]\nName=QZ PS UI\nDependentFiles=qzsample.dqd,qzsample.ppd,qzpsui.ini\n"
            "[Printer]\nName=QZ PS UI\n");
        dir_.write("pkg/qzsample.ppd", ppd_);
        // This entry ties the driver to the module registered above. Both files must be in the
        // package folder before it is installed.
        dir_.write("pkg/qzpsui.ini", "[OEMFiles]\nOEMConfigFile1=qztest_psui.dll\n");
        qz::InstallDriverPackage(dir_.path() / "pkg");
        // This helper is not the one the DC publishes: it only prepares input, so the answers
        // checked later come from another object.
        ASSERT_EQ(qz::pscript::CreatePostScriptCoreHelper(ppd_, &builder_), S_OK);
    }
    void TearDown() override {
        // Null when SetUp stopped at an earlier assertion, as TearDown still runs then.
        if (builder_) builder_->Release();
        FreshMachineTest::TearDown();
    }
    // GoogleTest destroys the fixture after TearDown, so the module stays registered until the
    // machine has been torn down.
    ~PostScriptDcHelperTest() override { qz::UnregisterBuiltinModule(u"qztest_psui.dll"); }
    // The printer's default DEVMODE with these pages a sheet and order.
    std::vector<BYTE> Devmode(const char* perSheet, const char* order) {
        std::vector<BYTE> dm = qz::pscript::BuildDefaultDevMode(builder_, u"QZ PS UI");
        const PRINT_FEATURE_OPTION pairs[] = {{"%PagePerSheet", perSheet},
                                              {"%PagePerSheetOrder", order}};
        DWORD written = 0, result = 0;
        // EXPECT is used because ASSERT cannot appear in a function that returns a value.
        EXPECT_EQ(
            builder_->SetOptions(reinterpret_cast<DEVMODEW*>(dm.data()),
                                 static_cast<DWORD>(dm.size()), FALSE, pairs, 2, &written, &result),
            S_OK);
        return dm;
    }
    std::string ppd_;
    IPrintCoreHelperPS* builder_ = nullptr;
};

// The helper's answer for `feature` asked without a DEVMODE.
std::string Current(IUnknown* helper, const char* feature) {
    IPrintCoreHelperPS* ps = nullptr;
    if (!helper ||
        FAILED(helper->QueryInterface(IID_IPrintCoreHelperPS, reinterpret_cast<void**>(&ps))) ||
        !ps)
        return "(no helper)";
    PCSTR option = nullptr;
    // The null DEVMODE with size 0 makes the helper answer from the DEVMODE it holds itself, which
    // is the behaviour under test.
    const HRESULT hr = ps->GetOption(nullptr, 0, feature, &option);
    // The text is copied before the interface is released. "(none)" and "(no helper)" match no
    // expected option, so a failed query shows up as a mismatch.
    std::string answer = hr == S_OK && option ? option : "(none)";
    ps->Release();
    return answer;
}

TEST_F(PostScriptDcHelperTest, TheHelperFollowsTheDcsDevmodeAtCreationAndEachReset) {
    struct Step {
        const char* perSheet;
        const char* order;
    };
    // Both values change at every step, so a helper still holding the previous DEVMODE fails both
    // checks. "2" returns at the end with another order.
    const Step steps[] = {
        {"2", "RightThenDown"}, {"4", "DownThenRight"}, {"1", "RightThenDown"},
        {"6", "LeftThenDown"},  {"2", "DownThenLeft"},
    };
    HDC dc = nullptr;
    for (const Step& s : steps) {
        SCOPED_TRACE(std::string(s.perSheet) + " " + s.order);
        const std::vector<BYTE> dm = Devmode(s.perSheet, s.order);
        const auto* devmode = reinterpret_cast<const DEVMODEW*>(dm.data());
        // The first step creates the DC and the other four reset that same DC, whose handle must
        // not change.
        if (!dc) {
            dc = CreateDCW(u"WINSPOOL", u"QZ PS UI", nullptr, devmode);
            ASSERT_NE(dc, nullptr);
        } else {
            ASSERT_EQ(ResetDCW(dc, devmode), dc);
        }
        ASSERT_NE(gPlugIn.helper, nullptr);
        EXPECT_EQ(Current(gPlugIn.helper, "%PagePerSheet"), s.perSheet);
        EXPECT_EQ(Current(gPlugIn.helper, "%PagePerSheetOrder"), s.order);
    }
    DeleteDC(dc);
}

// The core set for a printer is the current machine's: a printer of the same
// name on another machine (a process hosts many) runs on the core its own
// driver's files give, and each machine keeps what was set on it.
class PrinterCoreTest : public qztest::FreshMachineTest {};

TEST_F(PrinterCoreTest, ACoreSetForAPrinterHoldsOnItsMachineOnly) {
    using qz::GetPrinterCore;
    using qz::PrinterCore;
    // Each setting is the opposite of what the driver's files will suggest in the first machine's
    // cases below, so a match there can come only from the setting.
    qz::SetPrinterCore(u"Shared Printer", PrinterCore::PostScript);
    qz::SetPrinterCore(u"Other Printer", PrinterCore::Unidrv);
    const std::filesystem::path first = qz::MachineRoot();
    qztest::TempDir secondRoot;
    qz::SetMachineRoot(secondRoot.path());
    const std::filesystem::path second = qz::MachineRoot();
    qz::SetPrinterCore(u"Shared Printer", PrinterCore::Unidrv);
    struct Case {
        const std::filesystem::path* machine;
        const char16_t* printer;
        bool driverHasGpd;
        PrinterCore core;
    };
    // With a ".gpd" file the default is Unidrv, so PostScript for "Shared Printer" on the first
    // machine proves the setting wins, and the "shared PRINTER" row that case is ignored. On the
    // second machine "Other Printer" follows the flag both ways, so the first machine's setting
    // does not reach it.
    const Case cases[] = {
        {&first, u"Shared Printer", true, PrinterCore::PostScript},
        {&first, u"shared PRINTER", true, PrinterCore::PostScript},
        {&first, u"Other Printer", false, PrinterCore::Unidrv},
        {&first, u"Unset Printer", true, PrinterCore::Unidrv},
        {&first, u"Unset Printer", false, PrinterCore::PostScript},
        {&second, u"Shared Printer", false, PrinterCore::Unidrv},
        {&second, u"Other Printer", true, PrinterCore::Unidrv},
        {&second, u"Other Printer", false, PrinterCore::PostScript},
    };
    for (const Case& c : cases) {
        // Going back to the first machine after the second was set also shows that its settings
        // survive the switch.
        qz::SetMachineRoot(*c.machine);
        EXPECT_EQ(GetPrinterCore(c.printer, c.driverHasGpd), c.core)
            << (c.machine == &first ? "first " : "second ") << qz::ToUtf8(c.printer) << " "
            << c.driverHasGpd;
    }
    // Restores the fixture's machine before secondRoot goes out of scope.
    qz::SetMachineRoot(first);
}

}  // namespace
