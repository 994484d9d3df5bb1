// Print jobs through the GDI front as an application prints: the printer DC
// binds the installed qzconfig module, whose document events talk to a
// scripted render side.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>

#include "config/printtime/doc_event.h"
#include "config/printtime/doc_event_pclzlt.h"
#include "config/printtime/render_escapes.h"
#include "config/printtime/testing/packet_reader.h"
#include "config/testing/config_fixture.h"
#include "config/testing/display_fixture.h"
#include "framework/description/dqd_singleton.h"
#include "framework/devmode/job_info_file.h"
#include "framework/devmode/private_devmode.h"
#include "framework/jobheader/job_info_record.h"
#include "framework/jobheader/render_send_data.h"
#include "framework/model/dm_lite_access.h"
#include "framework/util/spooler_info.h"
#include "platform/com/oem_ui_host.h"
#include "platform/com/print_oem_ui.h"
#include "platform/com/server_features.h"
#include "platform/gdi/dc.h"
#include "platform/gdi/docevent.h"
#include "platform/gdi/print_front.h"
#include "platform/kernel/fileapi.h"
#include "platform/modules/module.h"
#include "platform/registry/registry.h"
#include "testing/escape_sink.h"

namespace qztest {
namespace {

class PrintJobTest : public ConfigTest {
  protected:
    void SetUp() override {
        ConfigTest::SetUp();
        // As the spooler does for a printer it installs.
        {
            qz::OemUIPlugIn host(Layout(Core::Unidrv));
            ASSERT_EQ(host.Load(u"qzconfig.dll"), S_OK);
            ASSERT_EQ(host.Publish(Helper(Core::Unidrv), nullptr), S_OK);
            std::u16string name = kConfigPrinter;
            ASSERT_EQ(host.Object()->PrinterEvent(name.data(), PRINTER_EVENT_INITIALIZE, 0, 0),
                      S_OK);
        }
        script_ = std::make_shared<EscapeScript>();
        sinks_.emplace(script_);
        qz::SetDocumentEventObserver([this](HDC dc, INT event, INT result) {
            events_.push_back({dc, event, result});
        });
    }
    void TearDown() override {
        qz::SetDocumentEventObserver({});
        sinks_.reset();
        qz::ResetServerFeatureAnswers();
        ConfigTest::TearDown();
    }

    HDC MakeDC(Core core, const DEVMODEW* devmode = nullptr) {
        qz::SetPrinterCore(kConfigPrinter, core == Core::Unidrv ? qz::PrinterCore::Unidrv
                                                                : qz::PrinterCore::PostScript);
        return CreateDCW(u"WINSPOOL", kConfigPrinter, nullptr, devmode);
    }
    // A document of `pages` pages on a new DC, the DC deleted; StartDoc's answer.
    int PrintDocument(Core core, int pages = 1) {
        HDC dc = MakeDC(core);
        EXPECT_NE(dc, nullptr);
        DOCINFOW info{sizeof(DOCINFOW), u"Quarterly report", nullptr, nullptr, 0};
        const int job = StartDocW(dc, &info);
        if (job > 0) {
            for (int i = 0; i < pages; ++i) {
                EXPECT_GT(StartPage(dc), 0);
                EXPECT_GT(EndPage(dc), 0);
            }
            EXPECT_GT(EndDoc(dc), 0);
        }
        EXPECT_TRUE(DeleteDC(dc));
        return job;
    }
    // The items of the one packet the render side got by escape.
    std::vector<PacketItem> SentItems() {
        const auto packets = script_->Inputs(Qzpf::kEscapeQZDj);
        EXPECT_EQ(packets.size(), 1u);
        std::vector<PacketItem> items;
        if (!packets.empty()) EXPECT_TRUE(ReadPacket(packets.front(), items));
        return items;
    }

    // "DocEventCreateJobType" of a whole Unidrv DEVMODE.
    LONG CreateJobTypeOf(std::vector<BYTE> devmode) {
        Qzpf::CDMLiteAccess access(printer_,
                                   Qzpf::CDQDSingleton::GetInstance()->GetDescription(printer_),
                                   reinterpret_cast<DEVMODEW*>(devmode.data()),
                                   Qzpf::FindPrivateDevmodeBytes(std::span(devmode), 0), nullptr);
        EXPECT_TRUE(access.LoadFeatureLists(false));
        const std::span<BYTE> block = Qzpf::FindPrivateDevmodeBytes(std::span(devmode), 0);
        for (const auto& record : access.DevmodeKept())
            if (record.name == "DocEventCreateJobType" &&
                Qzpf::kPrivateDevmodeHeaderSize + record.offset < block.size())
                return block[Qzpf::kPrivateDevmodeHeaderSize + record.offset];
        return -1;
    }

    struct Seen {
        HDC dc;
        INT event;
        INT result;
    };
    std::shared_ptr<EscapeScript> script_;
    std::optional<ScopedEscapeSinks> sinks_;
    std::vector<Seen> events_;
};

TEST_F(PrintJobTest, AJobRaisesTheWantedEventsAndHandsItsInformationToTheRenderSide) {
    using V = std::vector<std::string>;
    struct Case {
        Core core;
        std::vector<INT> events;
        V transcript;
    };
    const Case cases[] = {
        // QUERYFILTER and CREATEDCPRE come before the DC exists.
        // The Unidrv object also asks for the render block (0x5028), the marking
        // and job-owner data (0x502E, 0x5034), and steps each page end and the
        // job end (the settings, then 0x5001).
        {Core::Unidrv,
         {14, 1, 5, 13, 7, 8, 10},
         V{"QZDl", "QZDm 3", "QZDm 3", "0x5028", "0x502E", "0x5034", "QZDm 2", "QZDj", "QZDm 5",
           "0x5001", "0x5001"}},
        // The PostScript page asks for the render job's settings (none here).
        {Core::PostScript,
         {14, 1, 5, 13, 6, 10},
         V{"QZDl", "QZDm 4", "QZDm 4", "QZDm 2", "QZDj", "QZDm 5"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.core == Core::Unidrv ? "Unidrv" : "PostScript");
        events_.clear();
        script_->calls.clear();
        const int job = PrintDocument(c.core);
        ASSERT_GT(job, 0);
        std::vector<INT> seen;
        for (const auto& e : events_) seen.push_back(e.event);
        EXPECT_EQ(seen, c.events);
        for (const auto& e : events_) EXPECT_NE(e.result, DOCUMENTEVENT_FAILURE) << e.event;
        EXPECT_EQ(script_->Transcript(), c.transcript);

        const std::vector<PacketItem> items = SentItems();
        ASSERT_GE(items.size(), 2u);
        EXPECT_EQ(items[0].id, Qzpf::kItemJobInfo);
        EXPECT_EQ(items[1].id, Qzpf::kItemExternalPrinterData);
        Qzpf::CJobInfoRecord record;
        ASSERT_TRUE(record.Deserialize(items[0].data));
        EXPECT_EQ(record.GetInt(Qzpf::kJiJobId), job);
        EXPECT_STREQ(record.GetString(Qzpf::kJiDocumentName), "Quarterly report");
        EXPECT_STREQ(record.GetString(Qzpf::kJiJobType), "SecurePrint");
        // External printer data: the device options by name and value.
        const std::string external(items[1].data.begin(), items[1].data.end());
        EXPECT_NE(external.find(std::string("InstalledMemory\0"
                                            "512MB",
                                            22)),
                  std::string::npos);
        EXPECT_EQ(external.back(), '\0');
    }
}

// Which way the packet goes in the print host process, where the render side
// waits for the spooler (exchange state 3), by the printer's sharing, its
// despooling switch and the machine's server feature.
TEST_F(PrintJobTest, InThePrintHostThePacketTravelsAsTheJobsFileOrInACarrierJob) {
    setProcess(u"splwow64.exe", u"C:\\Windows\\splwow64.exe 8192");
    script_->renderStartsJob = false;
    struct Case {
        DWORD attributes;
        DWORD despooling;
        qz::ServerFeatureAnswer feature;
        bool carrier;
    };
    constexpr DWORD kShared = PRINTER_ATTRIBUTE_SHARED | PRINTER_ATTRIBUTE_NETWORK;
    const Case cases[] = {
        {PRINTER_ATTRIBUTE_LOCAL, 1, qz::ServerFeatureAnswer::Row, false},
        {kShared, 0, qz::ServerFeatureAnswer::NoRow, false},
        {kShared, 1, qz::ServerFeatureAnswer::NoRow, true},
        {kShared, 0, qz::ServerFeatureAnswer::Row, true},
        {kShared, 0, qz::ServerFeatureAnswer::QueryFails, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << c.attributes << " " << c.despooling << " " << static_cast<int>(c.feature));
        script_->calls.clear();
        ASSERT_TRUE(qz::SetPrinterAttributes(kConfigPrinter, c.attributes));
        DWORD value = c.despooling;
        ASSERT_EQ(SetPrinterDataExW(printer_, u"PrinterDriverData", u"EMFDespoolingSetting",
                                    REG_DWORD, reinterpret_cast<BYTE*>(&value), 4),
                  ERROR_SUCCESS);
        qz::SetServerFeatureAnswer(130, c.feature);
        const int job = PrintDocument(Core::Unidrv);
        ASSERT_GT(job, 0);

        CJobInfo info(printer_, static_cast<DWORD>(job), 1);
        ASSERT_TRUE(info.Refresh());
        std::u16string name;
        Qzpf::CJobInfoFileName fileName;
        fileName.SetJobInfo(*info.GetInfo1());
        ASSERT_EQ(fileName.GetFileName(name), S_OK);
        std::u16string path;
        ASSERT_TRUE(Qzpf::GetJobInfoFilePath(*info.GetInfo1(), path));
        std::vector<std::string> transcript = script_->Transcript();
        if (!c.carrier) {
            // Written here, exactly the packet, and nothing goes by escape.
            const std::string bytes = ReadText(native(path));
            std::vector<PacketItem> items;
            ASSERT_TRUE(ReadPacket(
                std::span(reinterpret_cast<const BYTE*>(bytes.data()), bytes.size()), items));
            EXPECT_EQ(items.front().id, Qzpf::kItemJobInfo);
            EXPECT_EQ(std::count(transcript.begin(), transcript.end(), "QZDj"), 0);
            DeleteFileW(path.c_str());
            continue;
        }
        EXPECT_FALSE(std::filesystem::exists(native(path)));
        // The carrier job: announced like any job, then the served job's file
        // name (with its NUL) and the packet (the page steps of the served
        // job come after it).
        std::erase_if(transcript, [](const std::string& e) {
            return e.rfind("0x50", 0) == 0 || e == "QZDm 5";
        });
        ASSERT_GE(transcript.size(), 2u);
        EXPECT_EQ(transcript[transcript.size() - 2], "QZDn");
        EXPECT_EQ(transcript.back(), "QZDj");
        const auto names = script_->Inputs(Qzpf::kEscapeQZDn);
        ASSERT_EQ(names.size(), 1u);
        EXPECT_EQ(names[0].size(), (name.size() + 1) * 2);
        EXPECT_EQ(std::u16string(reinterpret_cast<const char16_t*>(names[0].data())), name);
        std::vector<PacketItem> items;
        EXPECT_TRUE(ReadPacket(script_->Inputs(Qzpf::kEscapeQZDj).front(), items));
        // The carrier DC's DEVMODE says what the job is.
        EXPECT_EQ(CreateJobTypeOf(script_->dcDevmodes.back()), 1);
        EXPECT_EQ(CreateJobTypeOf(script_->dcDevmodes.front()), 0);
        // The carrier job is the newest one: the printer's name, priority 99.
        const std::vector<DWORD> ids = qz::JobIds(kConfigPrinter);
        CJobInfo carrier(printer_, ids.back(), 1);
        ASSERT_TRUE(carrier.Refresh());
        EXPECT_NE(ids.back(), static_cast<DWORD>(job));
        EXPECT_EQ(carrier.GetInfo1()->Priority, 99u);
        EXPECT_EQ(std::u16string(carrier.GetInfo1()->pDocument), kConfigPrinter);
    }
}

// A reset after the job started sends the packet again only where the
// render side waits for the spooler (exchange state 3) and this is not the
// print host process; a render side that runs its own job already has it.
TEST_F(PrintJobTest, AResetAfterTheStartSendsThePacketAgainOnlyToARenderSideThatWaits) {
    struct Case {
        bool renderStartsJob;
        size_t packets;
    };
    for (const Case c : {Case{true, 1}, Case{false, 2}}) {
        SCOPED_TRACE(c.renderStartsJob);
        script_->calls.clear();
        script_->renderStartsJob = c.renderStartsJob;
        HDC dc = MakeDC(Core::Unidrv);
        DOCINFOW info{sizeof(DOCINFOW), u"Reset", nullptr, nullptr, 0};
        ASSERT_GT(StartDocW(dc, &info), 0);
        const std::vector<BYTE> devmode = qz::GetPrinterDcDevmode(dc);
        EXPECT_EQ(ResetDCW(dc, reinterpret_cast<const DEVMODEW*>(devmode.data())), dc);
        EXPECT_GT(EndDoc(dc), 0);
        EXPECT_TRUE(DeleteDC(dc));
        EXPECT_EQ(script_->Inputs(Qzpf::kEscapeQZDj).size(), c.packets);
    }
}

TEST_F(PrintJobTest, AJobWhoseInformationDoesNotReachTheRenderSideDoesNotStart) {
    script_->packetAnswer = 0;
    for (Core core : {Core::Unidrv, Core::PostScript}) {
        HDC dc = MakeDC(core);
        DOCINFOW info{sizeof(DOCINFOW), u"Lost", nullptr, nullptr, 0};
        EXPECT_EQ(StartDocW(dc, &info), SP_ERROR);
        EXPECT_TRUE(DeleteDC(dc));
    }
    // No job was left behind.
    EXPECT_TRUE(qz::JobIds(kConfigPrinter).empty());
}

// A printer that offers the document monitor hands each job to it when its
// switch is on: the monitor's client ID goes into the job information (which
// the render side then gets), and the session is let go before the job
// prints. Without the monitor installed nothing is registered.
TEST_F(PrintJobTest, AJobIsHandedToTheDocumentMonitorWhenThePrinterOffersIt) {
    namespace fs = std::filesystem;
    const std::string site =
        "\r\n*Feature: UseDocumentMonitor\r\n{\r\n"
        "    *InputType: PickOne\r\n    *DefaultOption: On\r\n    *OEMDataType: TEMPORARY\r\n"
        "    *Option: Off\r\n    {\r\n    }\r\n    *Option: On\r\n    {\r\n    }\r\n}\r\n";
    HANDLE variant = InstallVariant(u"Monitor Printer", site, {}, [](const fs::path& package) {
        std::string dqd = ReadText(package / "qzsample.dqd");
        const size_t at = dqd.find("*CapSupport_SEF_LANDSCAPE:");
        ASSERT_NE(at, std::string::npos);
        dqd.insert(at, "*CapSupport_DOKVIS: True\r\n");
        std::ofstream(package / "qzsample.dqd", std::ios::binary | std::ios::trunc) << dqd;
    });
    ASSERT_NE(variant, nullptr);
    {
        qz::OemUIPlugIn host(Layout(Core::Unidrv));
        ASSERT_EQ(host.Load(u"qzconfig.dll"), S_OK);
        ASSERT_EQ(host.Publish(Helper(Core::Unidrv), nullptr), S_OK);
        std::u16string name = u"Monitor Printer";
        ASSERT_EQ(host.Object()->PrinterEvent(name.data(), PRINTER_EVENT_INITIALIZE, 0, 0), S_OK);
    }
    // The monitor as the registry names it: its program and its API library.
    const std::u16string folder = u"C:\\Program Files\\Varrix\\Dokvis\\";
    writeFile(folder + u"dokvis.exe", "MZ");
    fs::create_directories(native(folder));
    fs::copy_file(fs::path(QZ_FAKES_DIR) / "dokvis" / "qzvdmfake.so", native(folder + u"VdmApi.so"),
                  fs::copy_options::overwrite_existing);
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Varrix\\Corvexa\\Client\\Dokvis", 0,
                              nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr),
              ERROR_SUCCESS);
    auto setValue = [&](const char16_t* name, const std::u16string& text) {
        RegSetValueExW(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()),
                       static_cast<DWORD>((text.size() + 1) * 2));
    };
    setValue(nullptr, folder + u"dokvis.exe");
    setValue(u"VdmApi", u"VdmApi.dll");
    // Held here so that its log outlives the sessions.
    HMODULE fake = LoadLibraryW((folder + u"VdmApi.dll").c_str());
    ASSERT_NE(fake, nullptr);
    auto log = reinterpret_cast<const char* (*)()>(
        reinterpret_cast<void*>(GetProcAddress(fake, "QzFakeVdm_Log")));
    ASSERT_NE(log, nullptr);

    // The job's event object on the printer, bound to a DEVMODE of it, at
    // STARTDOCPOST: the job information prepared, then the monitor.
    HDC dc = CreateDCW(u"WINSPOOL", u"Monitor Printer", nullptr, nullptr);
    ASSERT_NE(dc, nullptr);
    const std::vector<BYTE> devmode = qz::GetPrinterDcDevmode(dc);
    auto registered = [&]() -> std::string {
        Qzpf::CDocEventPCLZLT event(variant);
        event.KeepDevmode(reinterpret_cast<const DEVMODEW*>(devmode.data()), devmode.size(), false);
        event.Dispatch(DOCUMENTEVENT_CREATEDCPOST, dc, 0, nullptr, 0, nullptr,
                       Helper(Core::Unidrv));
        event.PrepareJobInfo(7);
        event.RegisterDocumentMonitor();
        const Qzpf::CJobInfoRecord& record = event.JobInfo();
        return record.IsPresent(Qzpf::kJiMonitorClientId)
                   ? record.GetString(Qzpf::kJiMonitorClientId)
                   : "<absent>";
    };
    EXPECT_EQ(registered(), "C1.J7");
    const std::string calls = log();
    EXPECT_NE(calls.find("VdmSetVdmDataEx"), std::string::npos) << calls;
    EXPECT_NE(calls.find("VdmUnInitializeDokvis"), std::string::npos) << calls;
    EXPECT_EQ(calls.find("VdmExecDokvis\n"), std::string::npos) << calls;

    // Not installed: nothing is registered.
    ASSERT_EQ(RegDeleteValueW(key, u"VdmApi"), ERROR_SUCCESS);
    EXPECT_EQ(registered(), "<absent>");
    EXPECT_TRUE(DeleteDC(dc));
    RegCloseKey(key);
    FreeLibrary(fake);
    ClosePrinter(variant);
}

// With "pfsst_ZW8813" on, a job starts only when both device names it sends
// can be read and hold only characters the printer takes.
TEST_F(PrintJobTest, TheDeviceNamesMustBeReadableForTheJobToStart) {
    struct Case {
        const char16_t* printer;
        bool withPlorName;
        INT result;
    };
    for (const Case& c : {Case{u"Names Printer", true, DOCUMENTEVENT_SUCCESS},
                          Case{u"Half Names Printer", false, DOCUMENTEVENT_FAILURE}}) {
        SCOPED_TRACE(qz::ToUtf8(c.printer));
        const std::string site = SitePickOne("pfsst_ZW8813", "On", {"Off", "On"}) +
                                 SiteText("TWBMName", "Tw", 8) +
                                 (c.withPlorName ? SiteText("PLORName", "Plor", 8) : std::string());
        HANDLE variant = InstallVariant(c.printer, site, {});
        ASSERT_NE(variant, nullptr);
        HDC dc = CreateDCW(u"WINSPOOL", c.printer, nullptr, nullptr);
        ASSERT_NE(dc, nullptr);
        const std::vector<BYTE> devmode = qz::GetPrinterDcDevmode(dc);
        Qzpf::CDocEventPCLZLT event(variant);
        event.KeepDevmode(reinterpret_cast<const DEVMODEW*>(devmode.data()), devmode.size(), false);
        IUnknown* helper = Helper(Core::Unidrv);
        event.Dispatch(DOCUMENTEVENT_CREATEDCPOST, dc, 0, nullptr, 0, nullptr, helper);
        DWORD jobId = 3;
        EXPECT_EQ(event.Dispatch(DOCUMENTEVENT_STARTDOCPOST, dc, sizeof jobId, &jobId, 0, nullptr,
                                 helper),
                  c.result);
        EXPECT_TRUE(DeleteDC(dc));
        ClosePrinter(variant);
    }
}

// The model reads the kept DEVMODE in place: when the render side answers
// with a DEVMODE that has no room for the private block, the model goes on
// with the new public part and without private settings, and never reads the
// copy it was set up on (freed when the new one was kept).
TEST_F(PrintJobTest, AKeptDevmodeWithoutPrivateBlockLeavesNoModelOnTheFreedCopy) {
    HDC dc = MakeDC(Core::Unidrv);
    ASSERT_NE(dc, nullptr);
    const std::vector<BYTE> whole = qz::GetPrinterDcDevmode(dc);
    Qzpf::CDocEventPCLZLT event(printer_);
    ASSERT_GT(
        event.KeepDevmode(reinterpret_cast<const DEVMODEW*>(whole.data()), whole.size(), false),
        0u);
    ASSERT_FALSE(event.PrivateBlock().empty());
    event.Dispatch(DOCUMENTEVENT_CREATEDCPOST, dc, 0, nullptr, 0, nullptr, Helper(Core::Unidrv));
    std::string option;
    ASSERT_EQ(event.Model().GetOption("JobType", option), S_OK);
    EXPECT_EQ(option, "SecurePrint");

    // The public part alone, with other copies.
    std::vector<BYTE> bare(whole.begin(), whole.begin() + sizeof(DEVMODEW));
    auto* dm = reinterpret_cast<DEVMODEW*>(bare.data());
    dm->dmDriverExtra = 0;
    dm->dmCopies = 5;
    ASSERT_EQ(event.KeepDevmode(dm, bare.size(), false), sizeof(DEVMODEW));
    EXPECT_TRUE(event.PrivateBlock().empty());
    event.ApplyToModel();
    ASSERT_EQ(event.Model().GetOption("Copies", option), S_OK);
    EXPECT_EQ(option, "5");
    EXPECT_EQ(event.Model().SetOption("Copies", "3"), S_OK);
    EXPECT_EQ(reinterpret_cast<const DEVMODEW*>(event.KeptBytes().data())->dmCopies, 3);
    EXPECT_TRUE(DeleteDC(dc));
}

}  // namespace
}  // namespace qztest
