/*
 * Tests the plug-in object through the same COM entries the printing cores use: information
 * requests, DevMode, printer events, upgrades, job attributes and document events. The fixture
 * holds one object under test in ui_, and UI() makes it and publishes the core helper that gives
 * it its core kind. Results are read back from the return codes, from the caller's buffers and
 * from the printer data in the test spooler's store. Much of the object's state is made on first
 * need, so several tests depend on the order of their calls, for example initialising the printer
 * before upgrading it. Tests that need other device data install a variant printer with an edited
 * description.
 */
#include "config/core/oem_ui.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <set>
#include <span>

#include "config/core/process_objects.h"
#include "config/testing/config_fixture.h"
#include "framework/devmode/devmode_handler.h"
#include "framework/devmode/private_devmode.h"
#include "framework/util/printer_data.h"
#include "platform/base/text.h"
#include "platform/com/oem_ui_host.h"
#include "platform/gdi/print_front.h"
#include "platform/spooler/store.h"

namespace qztest {
namespace {

// The core's UI helper as a plug-in sees it.
class FakeCoreUI final : public IPrintCoreUI2 {
  public:
    // Answers for the two interfaces the fake implements and gives null with E_NOINTERFACE for the
    // rest, so a query for a core helper on this object fails. As COM asks, a successful query
    // adds a reference that the caller must release.
    HRESULT QueryInterface(REFIID iid, void** object) override {
        if (IsEqualIID(iid, IID_IUnknown) || IsEqualIID(iid, IID_IPrintCoreUI2)) {
            *object = static_cast<IPrintCoreUI2*>(this);
            AddRef();
            return S_OK;
        }
        *object = nullptr;
        return E_NOINTERFACE;
    }
    ULONG AddRef() override { return static_cast<ULONG>(++refs); }
    // Only counts and never deletes, because the fake lives on a test's stack. The test can
    // therefore still read refs after the plug-in object has let go.
    ULONG Release() override { return static_cast<ULONG>(--refs); }
    HRESULT SetOptions(POEMUIOBJ, DWORD, PCSTR, DWORD, DWORD*) override { return S_OK; }
    // Starts at 1 for the test's own reference, so a value of 2 means that exactly one other
    // holder is left.
    std::atomic<LONG> refs{1};
};

// Fixture for one plug-in object at a time. ui_ owns one reference; a test that releases it early
// must set ui_ to null or replace it, or TearDown would release it a second time.
class OemUITest : public ConfigTest {
  protected:
    void TearDown() override {
        // The object goes before the base fixture is torn down, since it works with that fixture's
        // printer and helper. Null means that the test made no object or has already released it.
        if (ui_) ui_->Release();
        ui_ = nullptr;
        ConfigTest::TearDown();
    }
    // Makes the object and publishes the helper of the given core. It overwrites ui_ without
    // releasing the old object, so a test that needs a second one has to release the first
    // beforehand.
    Qzpf::IOemUI& UI(Core core) {
        ui_ = new Qzpf::IOemUI();
        EXPECT_EQ(ui_->PublishDriverInterface(Helper(core)), S_OK);
        return *ui_;
    }
    // A whole default DEVMODE of the core with the plug-in's private part.
    std::vector<BYTE> DefaultDocument(Core core) {
        // Follows the core's own sequence: ask for the private size, append that many bytes after
        // the core's part, then have the defaults filled in. ui_ must already exist, and should
        // have been made for the same core.
        qz::OemUIPlugIn host(Layout(core));
        std::vector<BYTE> devmode = coreDevmode_;
        DWORD size = 0;
        OEMDMPARAM param = host.Param(printer_, nullptr, nullptr);
        EXPECT_EQ(ui_->DevMode(OEMDM_SIZE, &param), S_OK);
        size = param.cbBufSize;
        auto* dm = reinterpret_cast<DEVMODEW*>(devmode.data());
        // dmDriverExtra covers the core's and the plug-in's private bytes together. It is written
        // before the resize, because growing the vector may move its storage and leave dm
        // dangling.
        dm->dmDriverExtra = static_cast<WORD>(dm->dmDriverExtra + size);
        devmode.resize(devmode.size() + size, 0);
        // The parameter block is made anew now that the buffer has its final size. The same
        // document serves as input and output.
        param = host.Param(printer_, &devmode, &devmode);
        EXPECT_EQ(ui_->DevMode(OEMDM_DEFAULT, &param), S_OK);
        return devmode;
    }
    std::vector<BYTE> DriverData(const char16_t* name) {
        DWORD type = 0, needed = 0;
        // Asking with no buffer yields ERROR_MORE_DATA and the size when the value holds data. A
        // missing value gives another code, so callers see an empty vector for it.
        if (GetPrinterDataExW(printer_, u"PrinterDriverData", name, &type, nullptr, 0, &needed) !=
            ERROR_MORE_DATA)
            return {};
        std::vector<BYTE> bytes(needed);
        GetPrinterDataExW(printer_, u"PrinterDriverData", name, &type, bytes.data(), needed,
                          &needed);
        return bytes;
    }

    Qzpf::IOemUI* ui_ = nullptr;
};

// Runs the modes of GetInfo against a table of expected return code, last error, size needed and
// value written.
TEST_F(OemUITest, GetInfoAnswersSignatureVersionAndHelperRequest) {
    Qzpf::IOemUI& ui = UI(Core::Unidrv);
    struct Case {
        DWORD mode;
        DWORD size;
        HRESULT hr;
        DWORD error;
        DWORD needed;
        DWORD value;
    };
    // The size needed is preset to 99, which makes the last row a check that the call left it
    // alone, while the publisher row expects it to be set to 0. A signature buffer of 3 bytes
    // fails but still reports the 4 it needs; one of 8 bytes for the helper request also reports
    // 4.
    const Case cases[] = {
        {OEMGI_GETSIGNATURE, 4, S_OK, 0, 4, 0x515A5046},
        {OEMGI_GETSIGNATURE, 3, E_FAIL, ERROR_INSUFFICIENT_BUFFER, 4, 0},
        {OEMGI_GETVERSION, 4, S_OK, 0, 4, 0x67030000},
        {OEMGI_GETREQUESTEDHELPERINTERFACES, 8, S_OK, 0, 4, OEMPUBLISH_IPRINTCOREHELPER},
        {OEMGI_GETPUBLISHERINFO, 4, E_FAIL, ERROR_NOT_SUPPORTED, 0, 0},
        {OEMGI_GETINTERFACEVERSION, 4, E_FAIL, ERROR_INVALID_PARAMETER, 99, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        DWORD buffer[2] = {0, 0};
        DWORD needed = 99;
        // Cleared for each case, so that an error left by the previous row cannot pass for this
        // one's.
        SetLastError(0);
        EXPECT_EQ(ui.GetInfo(c.mode, buffer, c.size, &needed), c.hr);
        EXPECT_EQ(needed, c.needed);
        if (c.hr == S_OK)
            EXPECT_EQ(buffer[0], c.value);
        else
            EXPECT_EQ(GetLastError(), c.error);
    }
    DWORD value = 0;
    // Without a place for the needed size even a mode that is otherwise answered is refused.
    EXPECT_EQ(ui.GetInfo(OEMGI_GETSIGNATURE, &value, 4, nullptr), E_FAIL);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
}

// The object takes one helper of each sort. Publishing the core helper also sets the core kind,
// both on the object and for the process.
TEST_F(OemUITest, PublishKeepsOneCoreHelperAndOneUIHelper) {
    ui_ = new Qzpf::IOemUI();
    FakeCoreUI coreUI;
    EXPECT_EQ(ui_->PublishDriverInterface(Helper(Core::PostScript)), S_OK);
    EXPECT_EQ(ui_->CoreKind(), Qzpf::kCoreKindPostScript);
    EXPECT_EQ(Qzpf::GetProcessCoreKind(), Qzpf::kCoreKindPostScript);
    EXPECT_EQ(ui_->PublishDriverInterface(&coreUI), S_OK);
    EXPECT_EQ(ui_->CoreUIHelper(), &coreUI);
    EXPECT_EQ(ui_->PublishDriverInterface(&coreUI), E_FAIL);
    EXPECT_EQ(ui_->PublishDriverInterface(Helper(Core::Unidrv)), E_FAIL);
    // The fake's own reference plus the one the object keeps. The refused second publication must
    // not leave a reference behind, or this would be 3.
    EXPECT_EQ(coreUI.refs.load(), 2);
    // Released here and not in TearDown, because coreUI is a local and would be gone by the time
    // the fixture cleaned up.
    ui_->Release();
    ui_ = nullptr;
    EXPECT_EQ(coreUI.refs.load(), 1);  // the object gave its reference back
}

// The first default document fills the handler's cache, and a second request must then give the
// same bytes.
TEST_F(OemUITest, DevModeDefaultIsBuiltOnceThenAnsweredFromTheCache) {
    Qzpf::IOemUI& ui = UI(Core::Unidrv);
    const std::vector<BYTE> first = DefaultDocument(Core::Unidrv);
    ASSERT_NE(ui.DevmodeHandler(), nullptr);
    EXPECT_TRUE(ui.DevmodeHandler()->IsDefaultCached());
    EXPECT_EQ(DefaultDocument(Core::Unidrv), first);

    // An unknown mode changes nothing; a missing block is refused.
    std::vector<BYTE> copy = first;
    // The copy serves as both input and output, so a write made under the unknown mode would show
    // up in the comparison with the first document.
    qz::OemUIPlugIn host(Layout(Core::Unidrv));
    OEMDMPARAM param = host.Param(printer_, &copy, &copy);
    EXPECT_EQ(ui.DevMode(77, &param), S_OK);
    EXPECT_EQ(copy, first);
    EXPECT_EQ(ui.DevMode(OEMDM_SIZE, nullptr), E_INVALIDARG);
}

TEST_F(OemUITest, CapabilitiesOutsideTheCoreListAreLeftToTheCore) {
    Qzpf::IOemUI& ui = UI(Core::PostScript);
    DWORD result = 0;
    // E_NOTIMPL is how the plug-in passes a capability back to the core; the checks below ask the
    // deciding predicate directly, where true goes with the PostScript core.
    EXPECT_EQ(ui.DeviceCapabilities(nullptr, printer_, nullptr, Qzpf::DC_BINS, nullptr, nullptr,
                                    nullptr, 0, &result),
              E_NOTIMPL);
    EXPECT_FALSE(Qzpf::IsSupportedDeviceCapability(Qzpf::DC_BINS, true));
    EXPECT_TRUE(Qzpf::IsSupportedDeviceCapability(Qzpf::DC_BINS, false));
    EXPECT_TRUE(Qzpf::IsSupportedDeviceCapability(Qzpf::DC_STAPLE, true));
    EXPECT_FALSE(Qzpf::IsSupportedDeviceCapability(Qzpf::DC_MEDIATYPES, false));
}

TEST_F(OemUITest, PrinterInitializationWritesItsPrinterDataAndReportsFailures) {
    Qzpf::IOemUI& ui = UI(Core::Unidrv);
    // A writable copy of the name, because PrinterEvent takes a non-const string.
    std::u16string name = kConfigPrinter;
    EXPECT_EQ(ui.PrinterEvent(name.data(), PRINTER_EVENT_ADD_CONNECTION, 0, 0), E_NOTIMPL);
    std::u16string missing = u"No Such Printer";
    EXPECT_TRUE(FAILED(ui.PrinterEvent(missing.data(), PRINTER_EVENT_INITIALIZE, 0, 0)));

    ASSERT_EQ(ui.PrinterEvent(name.data(), PRINTER_EVENT_INITIALIZE, 0, 0), S_OK);
    std::u16string subPath;
    ASSERT_TRUE(Qzpf::GetPrinterDataString(printer_, u"", u"UserEntrySubPath", subPath));
    // A search limited to position 0 is a prefix test. What follows the model's key in the path is
    // left open.
    EXPECT_EQ(subPath.rfind(u"Software\\QZ Sample\\QZ Sample 5500\\", 0), 0u)
        << qz::ToUtf8(subPath);

    // Two fonts and the terminating record; the long metrics name is cut to 31 units.
    const std::vector<BYTE> table = DriverData(u"DeviceFontTable");
    // Three records of 192 bytes make 576; the third is the empty one that ends the table.
    ASSERT_EQ(table.size(), 3 * Qzpf::kDeviceFontRecordBytes);
    // Reads one text of a record, 64 bytes to a field: record 1, field 2 starts at 192 + 128 =
    // 320. It stops at a zero unit or after 32 units, so a field without a terminator does not run
    // on into the next.
    auto field = [&](size_t record, size_t index) {
        std::u16string text;
        const BYTE* at = table.data() + record * 192 + index * 64;
        for (size_t i = 0; i < 32 && (at[2 * i] | at[2 * i + 1]); ++i)
            text += static_cast<char16_t>(at[2 * i] | (at[2 * i + 1] << 8));
        return text;
    };
    EXPECT_EQ(field(0, 1), u"Courier");
    EXPECT_EQ(field(0, 2), u"QZCOUR.KFM");
    EXPECT_EQ(field(1, 0), u"QZ Gothic");
    // The blank at the end is the 31st unit, which leaves the 32nd for the terminating zero.
    EXPECT_EQ(field(1, 2), u"QZ Gothic Proportional Metrics ");
    EXPECT_EQ(field(2, 0), u"");
    EXPECT_FALSE(DriverData(u"ResourseStringdll").empty());
    // Printer data that can be neither read nor written: not initialised.
    const std::filesystem::path data = qz::spool::PrinterFolder(kConfigPrinter) / "data.txt";
    // A folder takes the place of the data file, so opening that path as a file fails for reading
    // and for writing. The subfolder keeps it from being empty, so a plain delete does not clear
    // it either.
    std::filesystem::remove(data);
    std::filesystem::create_directories(data / "taken");
    EXPECT_EQ(ui.PrinterEvent(name.data(), PRINTER_EVENT_INITIALIZE, 0, 0), E_FAIL);
    std::filesystem::remove_all(data);
}

TEST_F(OemUITest, PrinterInitializationStoresTheDescriptionsFontSubstitutionsForUnidrv) {
    // The stored table: NUL-terminated face and metrics names, then a NUL; empty when none.
    auto initialize = [&](const char16_t* printerName, HANDLE printer, Core core) {
        std::u16string name = printerName;
        // The old value is deleted first, so that whatever is read back comes from this
        // initialisation and not from an earlier one.
        DeletePrinterDataExW(printer, u"PrinterDriverData", u"FontSubTable");
        // A separate object for each run, released in the lambda; ui_ is not used in this test.
        Qzpf::IOemUI* ui = new Qzpf::IOemUI();
        EXPECT_EQ(ui->PublishDriverInterface(Helper(core)), S_OK);
        EXPECT_EQ(ui->PrinterEvent(name.data(), PRINTER_EVENT_INITIALIZE, 0, 0), S_OK);
        ui->Release();
        std::vector<BYTE> stored;
        DWORD type = 0, needed = 0;
        if (GetPrinterDataExW(printer, u"PrinterDriverData", u"FontSubTable", &type, nullptr, 0,
                              &needed) == ERROR_MORE_DATA) {
            stored.resize(needed);
            GetPrinterDataExW(printer, u"PrinterDriverData", u"FontSubTable", &type, stored.data(),
                              needed, &needed);
        }
        // The stored bytes are taken as UTF-16 units, two bytes each. A missing value ends up as
        // an empty string here, which is what the cases without a table expect.
        std::u16string table(stored.size() / 2, u'\0');
        if (!table.empty()) std::memcpy(table.data(), stored.data(), table.size() * 2);
        return table;
    };
    // The sample substitutes nothing: no table, so the render side takes its database's.
    EXPECT_EQ(initialize(kConfigPrinter, printer_, Core::Unidrv), u"");

    // Its Courier stands in for "Courier New"; its Gothic for a face this
    // computer does not have.
    HANDLE variant = InstallVariant(u"Font Printer", "", {}, [](const std::filesystem::path& dir) {
        std::string text = ReadText(dir / "qzsample.dqd");
        auto substitute = [&](const std::string& after, const char* face) {
            // The new block goes in directly after the matched text, inside the font's own entry.
            // The assertion leaves only this lambda, so a missing anchor is reported while the
            // rest of the edit goes on.
            const size_t at = text.find(after);
            ASSERT_NE(at, std::string::npos);
            text.insert(at + after.size(), std::string("\r\n    *SubstFont:\r\n    {\r\n"
                                                       "        *rcNameID: \"") +
                                               face + "\"\r\n    }");
        };
        substitute("*KFMName: \"QZCOUR.KFM\"", "Courier New");
        substitute("*FamilyName: \"Gothic\"", "Wingdings");
        // Binary mode keeps the description's CR LF line ends as they are, and the temporary
        // stream closes the file at the end of the statement.
        std::ofstream(dir / "qzsample.dqd", std::ios::binary | std::ios::trunc) << text;
    });
    ASSERT_NE(variant, nullptr);
    // The length is given because the text contains NULs: 11 + 1 for the face, 10 + 1 for the
    // metrics name and 1 to end the table make 24. No entry appears for Wingdings.
    EXPECT_EQ(initialize(u"Font Printer", variant, Core::Unidrv),
              std::u16string(u"Courier New\0QZCOUR.KFM\0\0", 24));
    // The PostScript core keeps its own table.
    EXPECT_EQ(initialize(u"Font Printer", variant, Core::PostScript), u"");
    ClosePrinter(variant);
}

TEST_F(OemUITest, UpgradeReportsWhetherItCarriedTheSettingsOver) {
    Qzpf::IOemUI& ui = UI(Core::Unidrv);
    std::u16string name = kConfigPrinter;
    // The structure only points at name, so the string has to outlive the calls that use it.
    DRIVER_UPGRADE_INFO_1 info{name.data(), nullptr};
    EXPECT_EQ(ui.UpgradePrinter(1, reinterpret_cast<LPBYTE>(&info)), E_NOTIMPL);  // no model yet
    // The printer's initialisation makes the model. (A default document does
    // not: the new printer's default block is stored, and is answered as it is.)
    ASSERT_EQ(ui.PrinterEvent(name.data(), PRINTER_EVENT_INITIALIZE, 0, 0), S_OK);
    EXPECT_EQ(ui.UpgradePrinter(1, reinterpret_cast<LPBYTE>(&info)), S_OK);
    std::u16string missing = u"No Such Printer";
    DRIVER_UPGRADE_INFO_1 gone{missing.data(), nullptr};
    EXPECT_TRUE(FAILED(ui.UpgradePrinter(1, reinterpret_cast<LPBYTE>(&gone))));
    // Printer data that can be neither read nor written keeps nothing.
    const std::filesystem::path data = qz::spool::PrinterFolder(kConfigPrinter) / "data.txt";
    // The data file gives way to a non-empty folder, as in the initialisation test. The model
    // already exists here, so the failure comes from the storage and differs from the E_NOTIMPL
    // above.
    std::filesystem::remove(data);
    std::filesystem::create_directories(data / "taken");
    EXPECT_EQ(ui.UpgradePrinter(1, reinterpret_cast<LPBYTE>(&info)), E_FAIL);
    std::filesystem::remove_all(data);
}

TEST_F(OemUITest, JobAttributesAreTheSpoolersOnlyForPostScriptDocumentsOfOurs) {
    {
        // On the Unidrv core the query is declined outright, even with no DEVMODE given.
        Qzpf::IOemUI& ui = UI(Core::Unidrv);
        ATTRIBUTE_INFO_3 info{};
        EXPECT_EQ(ui.QueryJobAttributes(printer_, nullptr, 3, reinterpret_cast<LPBYTE>(&info)),
                  E_NOTIMPL);
        // The first object has to go before UI() puts the PostScript one into ui_.
        ui_->Release();
        ui_ = nullptr;
    }
    Qzpf::IOemUI& ui = UI(Core::PostScript);
    ATTRIBUTE_INFO_3 info{};
    info.dwDrvNumberOfCopies = 5;
    // The core's bare DEVMODE stands for a document that this plug-in did not write, and S_FALSE
    // reports that the job attributes were not handled.
    std::vector<BYTE> foreign = coreDevmode_;  // no private block
    EXPECT_EQ(ui.QueryJobAttributes(printer_, reinterpret_cast<DEVMODEW*>(foreign.data()), 3,
                                    reinterpret_cast<LPBYTE>(&info)),
              S_FALSE);
    std::vector<BYTE> document = DefaultDocument(Core::PostScript);
    // The sample names no device platform: the copies stay the driver's.
    EXPECT_EQ(ui.QueryJobAttributes(printer_, reinterpret_cast<DEVMODEW*>(document.data()), 3,
                                    reinterpret_cast<LPBYTE>(&info)),
              S_OK);
    EXPECT_EQ(info.dwDrvNumberOfCopies, 5u);
}

// A PickOne feature of the site description, kept for the run only.
std::string TemporaryFeature(const char* name, const char* defaultOption,
                             std::initializer_list<const char*> options) {
    // Builds the feature as description text. It starts with a line break, so that several
    // features and a global entry can be joined one after another.
    std::string text = std::string("\r\n*Feature: ") + name +
                       "\r\n{\r\n    *InputType: PickOne\r\n    *DefaultOption: " + defaultOption +
                       "\r\n    *DataType: DWORD\r\n    *OEMDataType: TEMPORARY\r\n"
                       "    *Featuretype: DOC_PROPERTY\r\n";
    // Options are numbered from 0 in the order given: False, True become 0 and 1. The default is
    // named by its text, not by its number.
    int value = 0;
    for (const char* option : options)
        text += std::string("    *Option: ") + option +
                "\r\n    {\r\n        *Value: " + std::to_string(value++) + "\r\n    }\r\n";
    return text + "}\r\n";
}

// Two printers differ only in the driver-collation entry, and each runs its own table of device
// settings. The expected outcome is read from the copy count after AdjustJobAttributes.
TEST_F(OemUITest, OnBrillenDevicesTheCollatingAndTheMemoryDecideWhoMakesTheCopies) {
    const std::string site = TemporaryFeature("RamDisk", "False", {"False", "True"}) +
                             TemporaryFeature("DeviceCollate", "True", {"False", "True"}) +
                             TemporaryFeature("ElectronicSort", "On", {"Off", "On"});
    struct Case {
        const char* hardDisk;
        const char* ramDisk;
        const char* deviceCollate;
        const char* electronicSort;
        const char* memory;
        const char* jobType;
        bool spoolerCopies;
    };
    // Without the driver's own collation: the device's collation decides.
    const Case deviceCases[] = {
        {"False", "False", "True", "On", "512MB", "NormalPrint", false},
        {"False", "False", "False", "On", "512MB", "NormalPrint", true},
        {"True", "True", "True", "Off", "512MB", "NormalPrint", true},
    };
    // With it: the disks, the memory left at its default and the job type.
    const Case driverCases[] = {
        {"False", "True", "True", "On", "512MB", "NormalPrint", true},
        {"False", "True", "True", "On", "512MB", "SecurePrint", false},
        {"False", "True", "True", "On", "256MB", "NormalPrint", false},
        {"False", "False", "True", "On", "512MB", "SecurePrint", true},
        {"False", "False", "True", "On", "256MB", "NormalPrint", false},
        {"True", "False", "False", "Off", "512MB", "NormalPrint", false},
    };
    struct Variant {
        const char16_t* name;
        const char* global;
        std::span<const Case> cases;
    };
    for (const Variant& v :
         {Variant{u"Brillen Printer", "", deviceCases},
          Variant{u"Collating Printer", "\r\n*CapSupport_PSNEW_DRIVERCOLLATE: True\r\n",
                  driverCases}}) {
        // A printer on the PostScript core from its addition: its default
        // DEVMODE is that core's.
        qz::SetPrinterCore(v.name, qz::PrinterCore::PostScript);
        HANDLE printer = InstallVariant(v.name, site + v.global, {});
        ASSERT_NE(printer, nullptr);
        // A document of the printer: its settings live in the private block.
        std::swap(printer, printer_);
        // DefaultDocument asks about printer_, so the variant's handle stands in that member while
        // the document is built and is swapped back afterwards. The fixture thus keeps its own
        // handle for its teardown.
        Qzpf::IOemUI* ui = &UI(Core::PostScript);
        std::vector<BYTE> document = DefaultDocument(Core::PostScript);
        std::swap(printer, printer_);
        // The private block starts where the core's part ends and runs to the end of the buffer,
        // which is the span passed on below.
        const size_t offset = qz::OemUIPlugIn(Layout(Core::PostScript)).PrivateOffset(document);
        ASSERT_EQ(ui->AttachPrinter(printer, reinterpret_cast<DEVMODEW*>(document.data()),
                                    {document.data() + offset, document.size() - offset}),
                  S_OK);
        // The options below are set through the data manager, which is built from the model that
        // AttachPrinter has just loaded.
        ui->BuildDataManager();
        Qzpf::CDataMgr& data = ui->Data();
        ASSERT_EQ(data.SetOption("pfsst_DevicePF", "Brillen"), S_OK);
        for (const Case& c : v.cases) {
            SCOPED_TRACE(testing::Message()
                         << qz::ToUtf8(v.name) << " disk " << c.hardDisk << " ram " << c.ramDisk
                         << " collate " << c.deviceCollate << " sort " << c.electronicSort
                         << " memory " << c.memory << " job " << c.jobType);
            // The job types that need the disk are chosen while it is there.
            ASSERT_EQ(data.SetOption("HardDisk", "True"), S_OK);
            ASSERT_EQ(data.SetOption("JobType", c.jobType), S_OK);
            // The case's own disk value comes after the job type, so that SecurePrint can be
            // combined with HardDisk False, as in the second row of driverCases.
            ASSERT_EQ(data.SetOption("HardDisk", c.hardDisk), S_OK);
            ASSERT_EQ(data.SetOption("RamDisk", c.ramDisk), S_OK);
            ASSERT_EQ(data.SetOption("DeviceCollate", c.deviceCollate), S_OK);
            ASSERT_EQ(data.SetOption("ElectronicSort", c.electronicSort), S_OK);
            ASSERT_EQ(data.SetOption("InstalledMemory", c.memory), S_OK);
            ATTRIBUTE_INFO_3 info{};
            // Set afresh for each case, because the call may have replaced the count in the one
            // before.
            info.dwDrvNumberOfCopies = 5;
            EXPECT_EQ(ui->AdjustJobAttributes(&info), S_OK);
            // A count of 1 means the driver prints a single copy and the spooler repeats it; an
            // untouched 5 leaves the copies to the driver. In the second row of deviceCases,
            // DeviceCollate is False, so 5 becomes 1.
            EXPECT_EQ(info.dwDrvNumberOfCopies, c.spoolerCopies ? 1u : 5u);
        }
        // The object is released before the printer it was attached to is closed, and before the
        // next round's UI() overwrites ui_.
        ui_->Release();
        ui_ = nullptr;
        ClosePrinter(printer);
    }
}

TEST_F(OemUITest, SmallEntriesAnswerAsTheCoresExpect) {
    Qzpf::IOemUI& ui = UI(Core::Unidrv);
    OEMCUIPPARAM param{};
    // A count other than 0 shows that the call itself sets it to 0, which tells the core that the
    // plug-in adds no option items.
    param.cOEMOptItems = 9;
    EXPECT_EQ(ui.CommonUIProp(OEMCUIP_DOCPROP, &param), S_OK);
    EXPECT_EQ(param.cOEMOptItems, 0u);
    EXPECT_EQ(ui.CommonUIProp(7, &param), E_FAIL);
    EXPECT_EQ(ui.HideStandardUI(1), S_OK);
    // The result pointer may be null; the event still succeeds.
    EXPECT_EQ(ui.DocumentEvent(printer_, nullptr, 1, 0, nullptr, 0, nullptr, nullptr), S_OK);
    // An event of a printer handle without an event object is not handled;
    // the call itself succeeds.
    INT result = 5;
    // An arbitrary value that no printer was opened under. The outcome shows in the result,
    // changed from 5 to unsupported, and not in the return code.
    HANDLE unknown = reinterpret_cast<HANDLE>(0x7FF0);
    EXPECT_EQ(ui.DocumentEvent(unknown, nullptr, 7, 0, nullptr, 0, nullptr, &result), S_OK);
    EXPECT_EQ(result, DOCUMENTEVENT_UNSUPPORTED);
    EXPECT_EQ(ui.DocumentEvent(printer_, nullptr, 1, 0, nullptr, 0, nullptr, &result), S_OK);
    EXPECT_EQ(result, DOCUMENTEVENT_SUCCESS);
    EXPECT_EQ(ui.DocumentEvent(printer_, nullptr, 10, 0, nullptr, 0, nullptr, &result), S_OK);
    EXPECT_EQ(result, DOCUMENTEVENT_SUCCESS);
    EXPECT_EQ(ui.DriverEvent(0, 0, nullptr, 0), E_NOTIMPL);
    void* object = nullptr;
    EXPECT_EQ(ui.QueryInterface(IID_IPrintOemPrintTicketProvider, &object), E_NOINTERFACE);
    EXPECT_EQ(object, nullptr);
}

// Needs no printer, since it works on process-wide data alone.
TEST(ProcessObjects, TablesAndTheSharedCustomFormValue) {
    ASSERT_EQ(Qzpf::FinishingOverlayTable().size(), Qzpf::kFinishingOverlayCount);
    struct Case {
        const char* key;
        WORD bitmap;
        int x, y;
    };
    // Sampled rows covering different key forms, two of which share a bitmap, and one with a
    // negative position.
    for (const Case& c : {Case{"lA3ll", 26118, 96, -1}, Case{"lA4p", 24140, 89, 53},
                          Case{"lA4lr", 24140, 52, 80}, Case{"rl", 26180, 104, 41}}) {
        auto row = Qzpf::FindFinishingOverlay(c.key);
        ASSERT_TRUE(row) << c.key;
        EXPECT_EQ(row->bitmapId, c.bitmap);
        EXPECT_EQ(row->x, c.x);
        EXPECT_EQ(row->y, c.y);
        EXPECT_EQ(row->kind, 3);
    }
    EXPECT_FALSE(Qzpf::FindFinishingOverlay("lA5p"));
    std::set<std::string> keys;
    // The set drops duplicates, so a size equal to the table's count proves that no key occurs
    // twice. A lookup by key therefore has at most one match.
    for (const auto& row : Qzpf::FinishingOverlayTable()) keys.insert(row.key);
    EXPECT_EQ(keys.size(), Qzpf::kFinishingOverlayCount);

    // The value is shared by the whole process. This first check relies on no earlier test having
    // changed it, and the last step puts On back for those that follow.
    EXPECT_EQ(Qzpf::GetSharedCustomFormValue(), "On");
    Qzpf::SetSharedCustomFormValue("Off");
    EXPECT_EQ(Qzpf::GetSharedCustomFormValue(), "Off");
    Qzpf::SetSharedCustomFormValue("On");
}

// A model that cannot be made (here: no core helper was published) stores
// nothing made of it: no settings, fonts or capabilities. Only the resource
// DLL's name, which needs the description alone, is written, and the spooler
// hears of the failure.
TEST_F(OemUITest, PrinterInitializationWithoutAModelWritesOnlyTheResourceDll) {
    // Made directly and not through UI(), which would publish a core helper.
    ui_ = new Qzpf::IOemUI();
    std::u16string name = kConfigPrinter;
    EXPECT_EQ(ui_->PrinterEvent(name.data(), PRINTER_EVENT_INITIALIZE, 0, 0), E_FAIL);
    EXPECT_FALSE(DriverData(u"ResourseStringdll").empty());
    for (const char16_t* made : {u"DeviceFontTable", u"CustomizedDriver"})
        EXPECT_TRUE(DriverData(made).empty()) << qz::ToUtf8(made);
    // With a model, both are there.
    ui_->Release();
    // A new object with a helper, on the same printer. The values checked as absent above must now
    // be written, so their absence was due to the missing model.
    UI(Core::Unidrv);
    EXPECT_EQ(ui_->PrinterEvent(name.data(), PRINTER_EVENT_INITIALIZE, 0, 0), S_OK);
    for (const char16_t* made : {u"DeviceFontTable", u"CustomizedDriver"})
        EXPECT_FALSE(DriverData(made).empty()) << qz::ToUtf8(made);
}

// A default built for a caller's DEVMODE leaves the model without it: the
// caller frees its DEVMODE after the call.
TEST_F(OemUITest, DevModeDefaultKeepsNoPointerToTheCallersDevmode) {
    Qzpf::IOemUI& ui = UI(Core::Unidrv);
    const std::vector<BYTE> document = DefaultDocument(Core::Unidrv);
    ASSERT_FALSE(document.empty());
    // Only the pointer's value is compared, and nothing is read through it, so the check is valid
    // even though the buffer may have gone.
    EXPECT_EQ(ui.Manager().GetPublicDevmode(), nullptr);
}

}  // namespace
}  // namespace qztest
