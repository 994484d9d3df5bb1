// The module as the cores meet it: qzconfig.so loaded by name from the
// machine's driver folder, entered through its two exports.
#include <gtest/gtest.h>
#include <unistd.h>

#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <set>
#include <sstream>

#include "config/testing/config_fixture.h"
#include "framework/devmode/private_devmode.h"
#include "platform/base/sleep_seams.h"
#include "platform/com/oem_ui_host.h"
#include "platform/kernel/threads.h"
#include "platform/kernel/threads_seams.h"

namespace qztest {
namespace {

// Returns what the command wrote to its standard output. The exit status is dropped and a failed
// start gives an empty string, so a caller can detect trouble only by checking for empty output.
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

TEST(ConfigModule, SharedLibraryExportsOnlyItsTwoComEntries) {
    const std::string listing =
        RunCommand(std::string("nm -D --defined-only ") + QZ_CONFIG_LIBRARY);
    ASSERT_FALSE(listing.empty()) << "nm missing";
    std::set<std::string> names;
    std::istringstream lines(listing);
    for (std::string line; std::getline(lines, line);) {
        // A line of the listing reads "address type name". For "0000000000001139 T
        // DllCanUnloadNow" the spaces are at 16 and 18, so the name starts at 19. Lines with fewer
        // than two spaces are skipped.
        const size_t first = line.find(' ');
        const size_t second = line.find(' ', first + 1);
        if (first == std::string::npos || second == std::string::npos) continue;
        // The sanitizer build's runtime adds its own hooks; they are not ours.
        const std::string name = line.substr(second + 1);
        if (name.rfind("__", 0) == 0 || name.rfind("_init", 0) == 0 || name.rfind("_fini", 0) == 0)
            continue;
        names.insert(name);
    }
    // Comparing whole sets fails for a missing export as well as for an extra one.
    EXPECT_EQ(names, (std::set<std::string>{"DllCanUnloadNow", "DllGetClassObject"}));
}

// Each test meets the module as its first load in the process.
class ConfigModuleTest : public ConfigTest {
  protected:
    bool InstallBeforeModule() const override { return true; }
};

TEST_F(ConfigModuleTest, BothCoresLoadThePlugInAndRunDevModeThroughIt) {
    // Capturing starts before the first load because the attach message is written while the
    // module is being loaded.
    const auto log = CaptureDebugOutput();
    for (Core core : {Core::Unidrv, Core::PostScript}) {
        SCOPED_TRACE(core == Core::Unidrv ? "Unidrv" : "PostScript");
        IUnknown* helper = Helper(core);
        ASSERT_NE(helper, nullptr);
        qz::OemUIPlugIn plugin(Layout(core));
        ASSERT_EQ(plugin.Load(u"qzconfig.dll"), S_OK) << qz::LastModuleLoadError();
        ASSERT_NE(plugin.Object2(), nullptr);
        EXPECT_EQ(plugin.Signature(), 0x515A5046u);  // "QZPF"
        ASSERT_EQ(plugin.Publish(helper, nullptr), S_OK);

        DWORD size = 0;
        ASSERT_EQ(plugin.PrivateSize(printer_, &size), S_OK);
        EXPECT_GT(size, Qzpf::kPrivateDevmodeHeaderSize);

        // OEMDM_DEFAULT: a valid private block after the core's part.
        std::vector<BYTE> document;
        ASSERT_EQ(plugin.Default(printer_, coreDevmode_, document), S_OK);
        // The private block follows the core's DEVMODE directly: the total length is the sum of
        // both, and the block's offset equals the length of the core's part.
        ASSERT_EQ(document.size(), coreDevmode_.size() + size);
        const auto* block = reinterpret_cast<const Qzpf::QzPrivateDevmode*>(
            document.data() + plugin.PrivateOffset(document));
        EXPECT_EQ(plugin.PrivateOffset(document), coreDevmode_.size());
        EXPECT_EQ(block->signature, Qzpf::kPrivateDevmodeSignature);
        EXPECT_EQ(block->size, size);

        // OEMDM_CONVERT and OEMDM_MERGE of that document into a fresh default.
        std::vector<BYTE> converted;
        ASSERT_EQ(plugin.Default(printer_, coreDevmode_, converted), S_OK);
        EXPECT_EQ(plugin.Convert(printer_, document, converted), S_OK);
        std::vector<BYTE> merged;
        ASSERT_EQ(plugin.Default(printer_, coreDevmode_, merged), S_OK);
        EXPECT_EQ(plugin.Merge(printer_, document, merged), S_OK);
        // A merge applies the driver's enforced settings; merging its result
        // again changes nothing.
        const auto* mergedBlock = reinterpret_cast<const Qzpf::QzPrivateDevmode*>(
            merged.data() + plugin.PrivateOffset(merged));
        EXPECT_EQ(mergedBlock->signature, Qzpf::kPrivateDevmodeSignature);
        std::vector<BYTE> again;
        ASSERT_EQ(plugin.Default(printer_, coreDevmode_, again), S_OK);
        EXPECT_EQ(plugin.Merge(printer_, merged, again), S_OK);
        // Only the bytes behind the core's part are compared, so the check covers the plug-in's
        // private settings and leaves the core's own fields out.
        EXPECT_EQ(
            std::vector<BYTE>(again.begin() + static_cast<long>(coreDevmode_.size()), again.end()),
            std::vector<BYTE>(merged.begin() + static_cast<long>(coreDevmode_.size()),
                              merged.end()));
        plugin.Unload();
        // The module has to be really gone here, or the second core's pass would reuse the loaded
        // copy instead of loading it afresh.
        EXPECT_EQ(GetModuleHandleW(u"qzconfig.dll"), nullptr);
    }
    // The log is read once, after both passes. Each message has to appear at least once in it, not
    // once per core.
    const std::string text = ReadText(log);
    EXPECT_NE(text.find("UI Process attach."), std::string::npos) << text;
    EXPECT_NE(text.find("UI Process detach."), std::string::npos) << text;
}

TEST_F(ConfigModuleTest, CallTracesFollowTheLogSwitchOfTheDriver) {
    HANDLE traced = InstallVariant(u"Traced Printer", "", {}, [](const std::filesystem::path& p) {
        std::string cfg = ReadText(p / "qzsample.cfg");
        // The search for the switch starts at the "[Log]" heading, so an equal text in an earlier
        // section is not changed. If the heading is missing, the inner find gives npos, the outer
        // one does too, and the ASSERT reports it. That ASSERT leaves only the lambda, not the
        // test.
        const size_t at = cfg.find("Log=0", cfg.find("[Log]"));
        ASSERT_NE(at, std::string::npos);
        // Call traces, and the DEVMODE dumps after a merge, before a convert and
        // around the document sheets, each with its private settings.
        cfg.replace(at, 5, "Log=0x17000005");
        std::ofstream(p / "qzsample.cfg", std::ios::binary | std::ios::trunc) << cfg;
    });
    ASSERT_NE(traced, nullptr);
    qz::OemUIPlugIn plugin(Layout(Core::Unidrv));
    ASSERT_EQ(plugin.Load(u"qzconfig.dll"), S_OK);
    ASSERT_EQ(plugin.Publish(Helper(Core::Unidrv), nullptr), S_OK);
    std::vector<BYTE> document;
    ASSERT_EQ(plugin.Default(traced, coreDevmode_, document), S_OK);
    DWORD result = 0;
    // Capability 40 is one the plug-in is expected to refuse. The trace checked below shows it as
    // "UNKNOWN", and E_NOTIMPL as 0X80004001.
    EXPECT_EQ(plugin.Object()->DeviceCapabilities(nullptr, traced, nullptr, 40, nullptr, nullptr,
                                                  nullptr, 0, &result),
              E_NOTIMPL);
    // Both targets start as copies of the document, so they already have room for the private
    // block and a valid one in it.
    std::vector<BYTE> converted = document, merged = document;
    EXPECT_EQ(plugin.Convert(traced, document, converted), S_OK);
    EXPECT_EQ(plugin.Merge(traced, document, merged), S_OK);
    // A document sheet opened and closed.
    std::u16string name = u"Traced Printer";
    OEMUIPSPARAM param{};
    param.cbSize = sizeof param;
    param.hPrinter = traced;
    param.pPrinterName = name.data();
    param.pPublicDM = reinterpret_cast<DEVMODEW*>(document.data());
    // Both DEVMODE pointers lead into the buffer of `document`, which therefore must not be
    // resized or moved while the sheet is open.
    param.pOEMDM = document.data() + plugin.PrivateOffset(document);
    {
        // The inner scope destroys the sheet host before plugin.Unload(), while the code of the
        // plug-in object it was opened with is still loaded.
        qz::OemUISheetHost sheet;
        sheet.Open(plugin.Object(), true, &param);
        sheet.Close();
    }
    plugin.Unload();
    ClosePrinter(traced);

    // The process's one log file is the one opened first.
    const std::string log = ReadText(native(u"C:\\DEBUG_LOG\\WIN2000\\DDI_UM_TRACE_LOG.txt")) +
                            ReadText(native(u"C:\\DEBUG_LOG\\DEBUG_LOG.txt"));
    // Each line is searched for on its own in the joined text, so the order of the trace lines is
    // not tested.
    for (const char* line :
         {"IN <<IOemUI::DevMode", "IN <<Mode = OEMDM_SIZE", "IN <<Mode = OEMDM_DEFAULT",
          "OUT>>IOemUI::DevMode RetValue = S_OK", "OUT>>IOemUI::DevMode -> Calling Time is ",
          "IN <<Capability = UNKNOWN", "OUT>>IOemUI::DeviceCapabilities RetValue = 0X80004001",
          "IN <<Mode = OEMDM_CONVERT", "IN <<Mode = OEMDM_MERGE",
          "OUT>>IOemUI::DocumentPropertySheets = S_OK"})
        EXPECT_NE(log.find(line), std::string::npos) << line << "\n" << log;
    // Each dump: its heading, the public fields and the settings of the
    // document it names (the output tray is one of them).
    const std::string dumps = ReadText(native(u"C:\\DEBUG_LOG\\WIN2000\\DEBUG_LOG.txt")) +
                              ReadText(native(u"C:\\DEBUG_LOG\\DEBUG_LOG.txt"));
    for (const char* heading :
         {"<IOemUI::DevMode OEMDM_CONVERT> in", "<IOemUI::DevMode OEMDM_MERGE> out",
          "<IOemUI::DocumentPropertySheets> in", "<IOemUI::DocumentPropertySheets> out"}) {
        const size_t at = dumps.find(heading);
        ASSERT_NE(at, std::string::npos) << heading << "\n" << dumps;
        // A dump reaches from its heading to the next "<IOemUI::" or to the end of the text. With
        // headings at 100 and 450 the piece is 350 characters from 100. Searching from at + 1
        // keeps the heading from finding itself.
        const size_t next = dumps.find("<IOemUI::", at + 1);
        const std::string dump = dumps.substr(at, next == std::string::npos ? next : next - at);
        EXPECT_NE(dump.find("<PrivateDevmode>"), std::string::npos) << dump;
        EXPECT_NE(dump.find("OutputBin"), std::string::npos) << dump;
        // The failure message contains "OutputBin" too, so the check above would also pass on a
        // dump that could not read the setting. This one rules that out.
        EXPECT_EQ(dump.find("Failed to get the setting of OutputBin"), std::string::npos) << dump;
    }
}

// The module's exports bound by hand, as a core binds them.
class BoundModule {
  public:
    // Holds one reference to the module for its lifetime. If the load or a lookup fails, a
    // function pointer stays null and ok() is false, so tests check ok() before they call through
    // the pointers.
    BoundModule() : module_(LoadLibraryW(u"qzconfig.dll")) {
        if (!module_) return;
        get_ = reinterpret_cast<LPFNGETCLASSOBJECT>(
            reinterpret_cast<void*>(GetProcAddress(module_, "DllGetClassObject")));
        canUnload_ = reinterpret_cast<LPFNCANUNLOADNOW>(
            reinterpret_cast<void*>(GetProcAddress(module_, "DllCanUnloadNow")));
    }
    ~BoundModule() {
        // This may unmap the module's code, so each interface obtained through this object has to
        // be released before it goes out of scope.
        if (module_) FreeLibrary(module_);
    }
    bool ok() const { return get_ && canUnload_; }
    HRESULT GetClassObject(REFCLSID clsid, REFIID iid, void** object) {
        return get_(clsid, iid, object);
    }
    // The caller owns the returned factory and must release it. A failed request gives null.
    IClassFactory* Factory(REFCLSID clsid = CLSID_OEMUI) {
        void* object = nullptr;
        return get_(clsid, IID_IClassFactory, &object) == S_OK ? static_cast<IClassFactory*>(object)
                                                               : nullptr;
    }
    HRESULT CanUnloadNow() { return canUnload_(); }

  private:
    HMODULE module_;
    LPFNGETCLASSOBJECT get_ = nullptr;
    LPFNCANUNLOADNOW canUnload_ = nullptr;
};

TEST_F(ConfigModuleTest, ClassObjectsForBothClassesAndNothingElse) {
    BoundModule module;
    ASSERT_TRUE(module.ok()) << qz::LastModuleLoadError();
    // A non-null start value makes the later null checks meaningful: they show that the failed
    // call itself cleared the pointer.
    void* object = reinterpret_cast<void*>(1);
    EXPECT_EQ(module.GetClassObject(CLSID_OEMUI, IID_IClassFactory, nullptr), E_POINTER);
    // An interface ID stands in as a class ID the module does not know. The request after it names
    // a known class but an interface that the factory does not support, so it fails one step
    // later, in QueryInterface.
    EXPECT_EQ(module.GetClassObject(IID_IClassFactory, IID_IClassFactory, &object),
              CLASS_E_CLASSNOTAVAILABLE);
    EXPECT_EQ(object, nullptr);
    EXPECT_EQ(module.GetClassObject(CLSID_OEMUI, IID_IPrintOemUI, &object), E_NOINTERFACE);
    EXPECT_EQ(object, nullptr);
    for (const CLSID& clsid : {CLSID_OEMUI, CLSID_OEMPTPROVIDER}) {
        IClassFactory* factory = module.Factory(clsid);
        ASSERT_NE(factory, nullptr);
        void* unknown = nullptr;
        ASSERT_EQ(factory->QueryInterface(IID_IUnknown, &unknown), S_OK);
        EXPECT_EQ(unknown, static_cast<void*>(factory));
        static_cast<IUnknown*>(unknown)->Release();
        // A count of 0 shows that the caller held the last reference: the one from QueryInterface
        // was given back above, and DllGetClassObject kept none.
        EXPECT_EQ(factory->Release(), 0u);
    }
}

TEST_F(ConfigModuleTest, CreateInstanceGivesThePlugInOrForUnidrvThePrintTicketProvider) {
    BoundModule module;
    ASSERT_TRUE(module.ok());
    IClassFactory* factory = module.Factory(CLSID_OEMPTPROVIDER);
    ASSERT_NE(factory, nullptr);
    void* object = reinterpret_cast<void*>(1);
    // The factory is passed as the outer object merely because any non-null IUnknown asks for
    // aggregation.
    EXPECT_EQ(factory->CreateInstance(factory, IID_IPrintOemUI2, &object), CLASS_E_NOAGGREGATION);
    EXPECT_EQ(object, nullptr);
    EXPECT_EQ(factory->CreateInstance(nullptr, IID_IPrintOemUI2, nullptr), E_POINTER);

    // No core has published yet: the provider answers for the Unidrv core.
    ASSERT_EQ(factory->CreateInstance(nullptr, IID_IPrintOemPrintTicketProvider, &object), S_OK);
    static_cast<IUnknown*>(object)->Release();

    // After the PostScript core published its helper the provider is refused.
    ASSERT_EQ(factory->CreateInstance(nullptr, IID_IPrintOemUI2, &object), S_OK);
    auto* ui = static_cast<IPrintOemUI2*>(object);
    ASSERT_EQ(ui->PublishDriverInterface(Helper(Core::PostScript)), S_OK);
    // The refused call sets `object` to null, but the plug-in is still reachable through `ui`,
    // which is what releases it.
    EXPECT_EQ(factory->CreateInstance(nullptr, IID_IPrintOemPrintTicketProvider, &object),
              E_NOINTERFACE);
    EXPECT_EQ(object, nullptr);
    ui->Release();
    factory->Release();
}

TEST_F(ConfigModuleTest, CanUnloadNowFollowsTheServerLocksAlone) {
    BoundModule module;
    ASSERT_TRUE(module.ok());
    IClassFactory* factory = module.Factory();
    ASSERT_NE(factory, nullptr);
    void* object = nullptr;
    ASSERT_EQ(factory->CreateInstance(nullptr, IID_IPrintOemUI, &object), S_OK);
    EXPECT_EQ(module.CanUnloadNow(), S_OK);  // a live object does not count
    // DllCanUnloadNow tests the lock count for zero, so one lock turns S_OK into S_FALSE and the
    // matching unlock turns it back, while factory and object stay alive throughout.
    EXPECT_EQ(factory->LockServer(TRUE), S_OK);
    EXPECT_EQ(module.CanUnloadNow(), S_FALSE);
    EXPECT_EQ(factory->LockServer(FALSE), S_OK);
    EXPECT_EQ(module.CanUnloadNow(), S_OK);
    static_cast<IUnknown*>(object)->Release();
    factory->Release();
}

// A wait that lasts until the test lets it end, so the delayed unload runs
// when the test says its two seconds are over.
struct HeldSleep {
    // The mutex guards the three values below. The one condition variable serves both directions:
    // Wait announces that a wait has begun, and Release announces that waits may end.
    static inline std::mutex lock;
    static inline std::condition_variable changed;
    static inline bool released = false;
    static inline int waits = 0;
    static inline DWORD lastWait = 0;
    // Takes the place of the sleep function. It counts itself and records the duration before it
    // blocks, so a test woken by WaitForWaits finds the thread still held. Once `released` is set,
    // later waits return at once.
    static void Wait(DWORD milliseconds) {
        std::unique_lock hold(lock);
        ++waits;
        lastWait = milliseconds;
        changed.notify_all();
        changed.wait(hold, [] { return released; });
    }
    // Call this only while no thread is waiting: one that has not yet seen `released` as true
    // would block again.
    static void Reset() {
        std::lock_guard hold(lock);
        released = false;
        waits = 0;
        lastWait = 0;
    }
    static void Release() {
        std::lock_guard hold(lock);
        released = true;
        changed.notify_all();
    }
    // Returns false if the count is not reached within ten seconds, so a thread that never starts
    // fails the test instead of hanging it.
    static bool WaitForWaits(int count) {
        std::unique_lock hold(lock);
        return changed.wait_for(hold, std::chrono::seconds(10), [&] { return waits >= count; });
    }
};

class DelayedUnloadTest : public ConfigModuleTest {
  protected:
    void SetUp() override {
        ConfigModuleTest::SetUp();
        HeldSleep::Reset();
        qz::SetSleepFunction(&HeldSleep::Wait);
    }
    void TearDown() override {
        // The order matters: held threads are let go first, then given at least a second (1000
        // pauses of 1 ms) to finish, and only then are the sleep function and the fixture they
        // rely on taken away.
        HeldSleep::Release();
        for (int i = 0; i < 1000 && qz::RunningThreadCount() > 0; ++i) ::usleep(1000);
        qz::SetSleepFunction(nullptr);
        ConfigModuleTest::TearDown();
    }
    // Releases two factories in a row, then frees the module as the core does.
    void ReleaseTwoFactoriesAndFreeTheModule() {
        HMODULE module = LoadLibraryW(u"qzconfig.dll");
        ASSERT_NE(module, nullptr) << qz::LastModuleLoadError();
        auto get = reinterpret_cast<LPFNGETCLASSOBJECT>(
            reinterpret_cast<void*>(GetProcAddress(module, "DllGetClassObject")));
        for (int i = 0; i < 2; ++i) {
            void* factory = nullptr;
            ASSERT_EQ(get(CLSID_OEMUI, IID_IClassFactory, &factory), S_OK);
            static_cast<IUnknown*>(factory)->Release();
        }
        FreeLibrary(module);
    }
};

TEST_F(DelayedUnloadTest, BeforeWindows7OneThreadKeepsTheModuleForTwoSeconds) {
    setOsVersion(6, 0);
    ReleaseTwoFactoriesAndFreeTheModule();
    // The thread runs on its own, so the test waits until it has entered the sleep before it looks
    // at the duration and the thread count.
    ASSERT_TRUE(HeldSleep::WaitForWaits(1));
    EXPECT_EQ(HeldSleep::lastWait, 2000u);
    EXPECT_EQ(qz::RunningThreadCount(), 1);
    // The core has let go; the thread's reference keeps the code mapped.
    EXPECT_NE(GetModuleHandleW(u"qzconfig.dll"), nullptr);

    HeldSleep::Release();
    for (int i = 0; i < 1000 && qz::RunningThreadCount() > 0; ++i) ::usleep(1000);
    EXPECT_EQ(qz::RunningThreadCount(), 0);
    EXPECT_EQ(GetModuleHandleW(u"qzconfig.dll"), nullptr);
    // Still one wait after the thread has ended: the other releases joined the pending unload and
    // did not queue more.
    EXPECT_EQ(HeldSleep::waits, 1);
}

// Failures are used up in release order. With 1 failure the second release starts the thread, with
// 3 the fourth does, and with 4 none is left to try, so no unload thread runs and the module goes
// with FreeLibrary.
TEST_F(DelayedUnloadTest, AThreadThatCannotStartKeepsNothingAndTheNextReleaseTriesAgain) {
    setOsVersion(6, 0);
    // Each factory is released twice (inside DllGetClassObject and by the
    // core): four delayed unloads are asked for in all.
    struct Case {
        int failures;  // thread starts that fail, from the first
        int threads;   // delayed unloads that run
    };
    for (const Case& c : {Case{1, 1}, Case{3, 1}, Case{4, 0}}) {
        SCOPED_TRACE(c.failures);
        // The case before left `released` true and its wait counted. Without a reset the next
        // thread would not be held and the counts would add up.
        HeldSleep::Reset();
        qz::FailNextThreadStarts(c.failures);
        ReleaseTwoFactoriesAndFreeTheModule();
        // Clears failures that were not used up, so they cannot reach thread starts outside this
        // case.
        qz::FailNextThreadStarts(0);
        // Without a thread there is nothing to wait for: WaitForWaits(1) would use up its ten
        // seconds and fail.
        if (c.threads) {
            ASSERT_TRUE(HeldSleep::WaitForWaits(1));
            EXPECT_NE(GetModuleHandleW(u"qzconfig.dll"), nullptr);
            HeldSleep::Release();
            for (int i = 0; i < 1000 && qz::RunningThreadCount() > 0; ++i) ::usleep(1000);
        }
        EXPECT_EQ(HeldSleep::waits, c.threads);
        EXPECT_EQ(qz::RunningThreadCount(), 0);
        // No reference is left behind: the module is gone once the core frees it.
        EXPECT_EQ(GetModuleHandleW(u"qzconfig.dll"), nullptr);
    }
}

TEST_F(DelayedUnloadTest, FromWindows7OnNoThreadIsStarted) {
    // Version 6.1 is the first that needs no delay. The module is gone as soon as the helper
    // returns, without any call to HeldSleep::Release.
    setOsVersion(6, 1);
    ReleaseTwoFactoriesAndFreeTheModule();
    EXPECT_EQ(qz::RunningThreadCount(), 0);
    EXPECT_EQ(HeldSleep::waits, 0);
    EXPECT_EQ(GetModuleHandleW(u"qzconfig.dll"), nullptr);
}

}  // namespace
}  // namespace qztest
