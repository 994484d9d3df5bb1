// Print jobs through the GDI front as an application prints: the printer DC
// binds the installed qzconfig module, whose document events talk to a
// scripted render side.
#include <gtest/gtest.h>

#include <cctype>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>

#include "config/printtime/doc_event.h"
#include "config/printtime/doc_event_pclzlt.h"
#include "config/printtime/render_escapes.h"
#include "config/printtime/testing/packet_reader.h"
#include "config/testing/config_fixture.h"
#include "config/testing/display_fixture.h"
#include "framework/constraints/cst_message.h"
#include "framework/description/dqd_singleton.h"
#include "framework/devmode/job_info_file.h"
#include "framework/devmode/private_devmode.h"
#include "framework/jobheader/job_info_record.h"
#include "framework/jobheader/render_send_data.h"
#include "framework/model/core_kind.h"
#include "framework/model/dm_lite_access.h"
#include "framework/storage/value_scrambling.h"
#include "framework/util/spooler_info.h"
#include "platform/base/sysinfo.h"
#include "platform/com/oem_ui_host.h"
#include "platform/com/print_oem_ui.h"
#include "platform/com/server_features.h"
#include "platform/gdi/dc.h"
#include "platform/gdi/docevent.h"
#include "platform/gdi/print_front.h"
#include "platform/kernel/fileapi.h"
#include "platform/kernel/process.h"
#include "platform/modules/module.h"
#include "platform/registry/registry.h"
#include "platform/user/message_box.h"
#include "platform/user/message_box_seams.h"
#include "platform/user/shell_execute.h"
#include "platform/user/user_driver.h"
#include "platform/user/user_seams.h"
#include "testing/escape_sink.h"
#include "testing/user_id_server.h"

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
        script_->calls.clear();
        script_->dcDevmodes.clear();
        script_->documentCalls.clear();
    }
    void TearDown() override {
        qz::SetDocumentEventObserver({});
        sinks_.reset();
        qz::ResetServerFeatureAnswers();
        ConfigTest::TearDown();
    }

    // A DC on the sample printer with `devmode`, without one the printer's own.
    HDC MakeDC(Core core, const DEVMODEW* devmode = nullptr) {
        qz::SetPrinterCore(kConfigPrinter, core == Core::Unidrv ? qz::PrinterCore::Unidrv
                                                                : qz::PrinterCore::PostScript);
        return CreateDCW(u"WINSPOOL", kConfigPrinter, nullptr, devmode);
    }
    // The printer's DEVMODE with `options` set as the printing preferences
    // set them (through the plug-in's model of the DEVMODE).
    std::vector<BYTE> DevmodeWithOptions(
        Core core, const std::vector<std::pair<std::string, std::string>>& options) {
        HDC dc = MakeDC(core);
        EXPECT_NE(dc, nullptr);
        const std::vector<BYTE> devmode = qz::GetPrinterDcDevmode(dc);
        std::unique_ptr<Qzpf::CDocEvent> event;
        if (core == Core::Unidrv)
            event = std::make_unique<Qzpf::CDocEventPCLZLT>(printer_);
        else
            event = std::make_unique<Qzpf::CDocEventPS>(printer_);
        event->KeepDevmode(reinterpret_cast<const DEVMODEW*>(devmode.data()), devmode.size(),
                           false);
        event->Dispatch(DOCUMENTEVENT_CREATEDCPOST, dc, 0, nullptr, 0, nullptr, Helper(core));
        for (const auto& [feature, option] : options)
            EXPECT_EQ(event->Model().SetOption(feature, option), S_OK) << feature;
        std::vector<BYTE> made(event->KeptBytes().begin(), event->KeptBytes().end());
        EXPECT_TRUE(DeleteDC(dc));
        return made;
    }
    // A document of `pages` pages on a new DC, the DC deleted; StartDoc's answer.
    int PrintDocument(Core core, int pages = 1, const std::vector<BYTE>& devmode = {}) {
        HDC dc = MakeDC(
            core, devmode.empty() ? nullptr : reinterpret_cast<const DEVMODEW*>(devmode.data()));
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
        // Read in the Unidrv core's layout (each core keeps its own), whatever
        // core the process served last.
        const int served = Qzpf::GetProcessCoreKind();
        Qzpf::SetProcessCoreKind(Qzpf::kCoreKindUnidrv);
        const LONG value = CreateJobTypeInUnidrvLayout(std::move(devmode));
        Qzpf::SetProcessCoreKind(served);
        return value;
    }
    LONG CreateJobTypeInUnidrvLayout(std::vector<BYTE> devmode) {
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
        EXPECT_STREQ(record.GetString(Qzpf::kJiJobType), "NormalPrint");
        // External printer data: the device options by name and value.
        const std::string external(items[1].data.begin(), items[1].data.end());
        EXPECT_NE(external.find(std::string("InstalledMemory\0"
                                            "512MB",
                                            22)),
                  std::string::npos);
        EXPECT_EQ(external.back(), '\0');
    }
}

// True when `bytes` hold `text` as typed, in single bytes or in UTF-16.
bool HoldsInTheClear(std::span<const BYTE> bytes, const std::string& text) {
    const std::string narrow(bytes.begin(), bytes.end());
    std::string wide;
    for (char c : text) wide += std::string{c, '\0'};
    return narrow.find(text) != std::string::npos || narrow.find(wide) != std::string::npos;
}

// A secure job set up in the printing preferences prints: its DEVMODE keeps
// the passcode, protected, and the job information hands it on protected;
// nothing the plug-in gives away holds it as typed.
TEST_F(PrintJobTest, ASecureJobSetInThePreferencesPrintsWithItsPasscodeNeverInTheClear) {
    for (Core core : {Core::Unidrv, Core::PostScript}) {
        SCOPED_TRACE(core == Core::Unidrv ? "Unidrv" : "PostScript");
        const std::vector<BYTE> devmode =
            DevmodeWithOptions(core, {{"JobType", "SecurePrint"},
                                      {"SecurePrintUserID", "ann"},
                                      {"SecurePrintPasscode", "4711"}});
        EXPECT_FALSE(HoldsInTheClear(devmode, "4711"));
        script_->calls.clear();
        const int job = PrintDocument(core, 1, devmode);
        ASSERT_GT(job, 0);
        Qzpf::CJobInfoRecord record;
        const std::vector<PacketItem> items = SentItems();
        ASSERT_FALSE(items.empty());
        ASSERT_TRUE(record.Deserialize(items[0].data));
        EXPECT_STREQ(record.GetString(Qzpf::kJiJobType), "SecurePrint");
        EXPECT_EQ(Qzpf::DecodeProtectedValue(record.GetString(Qzpf::kJiSecurePasscode)), "4711");
        for (const auto& call : script_->calls)
            EXPECT_FALSE(HoldsInTheClear(call.input, "4711")) << std::hex << call.escape;
        for (const auto& kept : script_->dcDevmodes) EXPECT_FALSE(HoldsInTheClear(kept, "4711"));
    }
}

// The passcode's field in the DEVMODE holds a mark and its protected form;
// a passcode whose protected form does not fit the field is refused (the
// one before stays), and a value an earlier version kept as typed is read
// as it stands.
TEST_F(PrintJobTest, TheDevmodeKeepsThePasscodeProtected) {
    HDC dc = MakeDC(Core::Unidrv);
    ASSERT_NE(dc, nullptr);
    const std::vector<BYTE> whole = qz::GetPrinterDcDevmode(dc);
    Qzpf::CDocEventPCLZLT event(printer_);
    event.KeepDevmode(reinterpret_cast<const DEVMODEW*>(whole.data()), whole.size(), false);
    event.Dispatch(DOCUMENTEVENT_CREATEDCPOST, dc, 0, nullptr, 0, nullptr, Helper(Core::Unidrv));
    ASSERT_EQ(event.Model().SetOption("SecurePrintPasscode", "4711"), S_OK);

    std::vector<BYTE> devmode(event.KeptBytes().begin(), event.KeptBytes().end());
    Qzpf::CDMLiteAccess access(printer_,
                               Qzpf::CDQDSingleton::GetInstance()->GetDescription(printer_),
                               reinterpret_cast<DEVMODEW*>(devmode.data()),
                               Qzpf::FindPrivateDevmodeBytes(std::span(devmode), 0), nullptr);
    ASSERT_TRUE(access.LoadFeatureLists(false));
    const std::span<BYTE> block = Qzpf::FindPrivateDevmodeBytes(std::span(devmode), 0);
    size_t at = 0;
    for (const auto& record : access.DevmodeKept())
        if (record.name == "SecurePrintPasscode")
            at = Qzpf::kPrivateDevmodeHeaderSize + record.offset;
    ASSERT_NE(at, 0u);
    ASSERT_LE(at + 32, block.size());
    std::u16string field;
    for (size_t i = at; i + 1 < at + 32 && (block[i] || block[i + 1]); i += 2)
        field += static_cast<char16_t>(block[i] | block[i + 1] << 8);
    EXPECT_EQ(qz::ToUtf8(field), "\x01" + Qzpf::EncodeProtectedValue("4711"));
    std::string option;
    ASSERT_EQ(event.Model().GetOption("SecurePrintPasscode", option), S_OK);
    EXPECT_EQ(option, "4711");

    EXPECT_NE(event.Model().SetOption("SecurePrintPasscode", "1234567890123"), S_OK);
    ASSERT_EQ(event.Model().GetOption("SecurePrintPasscode", option), S_OK);
    EXPECT_EQ(option, "4711");

    // As typed, as an earlier version kept it.
    std::fill(block.begin() + at, block.begin() + at + 32, BYTE{0});
    for (size_t i = 0; i < 4; ++i) block[at + 2 * i] = static_cast<BYTE>("1234"[i]);
    event.KeepDevmode(reinterpret_cast<const DEVMODEW*>(devmode.data()), devmode.size(), false);
    event.ApplyToModel();
    ASSERT_EQ(event.Model().GetOption("SecurePrintPasscode", option), S_OK);
    EXPECT_EQ(option, "1234");
    EXPECT_TRUE(DeleteDC(dc));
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
        // The jobs are read after their end: the printer keeps its printed documents.
        ASSERT_TRUE(qz::SetPrinterAttributes(kConfigPrinter,
                                             c.attributes | PRINTER_ATTRIBUTE_KEEPPRINTEDJOBS));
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
// the render side then gets), the monitor is shown, and the session is let
// go before the job prints. Without the monitor installed nothing is registered.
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
    // The monitor is shown after the data went to it.
    EXPECT_NE(calls.find("VdmSetVdmDataEx"), std::string::npos) << calls;
    EXPECT_LT(calls.find("VdmSetVdmDataEx"), calls.find("VdmExecDokvis\n")) << calls;
    EXPECT_LT(calls.find("VdmExecDokvis\n"), calls.rfind("VdmUnInitializeDokvis")) << calls;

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
    EXPECT_EQ(option, "NormalPrint");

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

// ---- the start-of-job checks on the job's own path -------------------------------------------

// A printer whose site settles the start-of-job settings: each one a
// temporary setting with its default, in place of the sample's own.
class StartJobFlowTest : public PrintJobTest {
  protected:
    void TearDown() override {
        if (variant_) ClosePrinter(variant_);
        qz::ResetMessageBoxes();
        qz::ClearCreateProcessCalls();
        qz::ClearShellExecuteCalls();
        qz::UnregisterBuiltinModule(u"qzuserid.dll");
        RegDeleteKeyW(HKEY_CLASSES_ROOT, FakeUserIdServer::kServerKey);
        FakeUserIdServer::Reset();
        PrintJobTest::TearDown();
    }
    // Installs `name` with `site` (its features replacing the sample's) and,
    // unless `from` is empty, the description's text `from` replaced by `to`.
    void Install(const std::u16string& name, const std::string& site, const std::string& from = {},
                 const std::string& to = {}) {
        if (variant_) ClosePrinter(variant_);
        name_ = name;
        // A description file of its own: the plug-in module, which the
        // process keeps once loaded, knows descriptions by their files.
        std::string file;
        for (char16_t c : name) file += c < 128 && std::isalnum(c) ? static_cast<char>(c) : '_';
        variant_ = InstallVariant(
            name, site,
            {{"qzjob_" + file + ".dqds", "*% " + file + "\r\n"}, {"qzsample.chm", "help"}},
            [&](const std::filesystem::path& package) {
                DropRedefinedFeatures(package, site);
                if (from.empty()) return;
                std::string dqd = ReadText(package / "qzsample.dqd");
                const size_t at = dqd.find(from);
                ASSERT_NE(at, std::string::npos);
                dqd.replace(at, from.size(), to);
                std::ofstream(package / "qzsample.dqd", std::ios::binary | std::ios::trunc) << dqd;
            });
        ASSERT_NE(variant_, nullptr);
    }
    // The event object of a new DC on the printer, bound as at CREATEDC, the
    // DC made with the printer's DEVMODE with `options` set (the settings the
    // DEVMODE holds: the job type, the user ID).
    std::unique_ptr<Qzpf::CDocEventPCLZLT> Bind(
        const std::vector<std::pair<std::string, std::string>>& options = {}) {
        const std::vector<BYTE> devmode = DevmodeWith(options);
        dc_ = CreateDCW(u"WINSPOOL", name_.c_str(), nullptr,
                        reinterpret_cast<const DEVMODEW*>(devmode.data()));
        EXPECT_NE(dc_, nullptr);
        const std::vector<BYTE> kept = qz::GetPrinterDcDevmode(dc_);
        auto event = std::make_unique<Qzpf::CDocEventPCLZLT>(variant_);
        event->KeepDevmode(reinterpret_cast<const DEVMODEW*>(kept.data()), kept.size(), false);
        event->Dispatch(DOCUMENTEVENT_CREATEDCPOST, dc_, 0, nullptr, 0, nullptr,
                        Helper(Core::Unidrv));
        return event;
    }
    // The printer's DEVMODE with `options` set in it.
    std::vector<BYTE> DevmodeWith(const std::vector<std::pair<std::string, std::string>>& options) {
        HDC first = CreateDCW(u"WINSPOOL", name_.c_str(), nullptr, nullptr);
        EXPECT_NE(first, nullptr);
        std::vector<BYTE> devmode = qz::GetPrinterDcDevmode(first);
        {
            Qzpf::CDocEventPCLZLT setter(variant_);
            setter.KeepDevmode(reinterpret_cast<const DEVMODEW*>(devmode.data()), devmode.size(),
                               false);
            setter.Dispatch(DOCUMENTEVENT_CREATEDCPOST, first, 0, nullptr, 0, nullptr,
                            Helper(Core::Unidrv));
            for (const auto& [feature, option] : options)
                EXPECT_EQ(setter.Model().SetOption(feature, option), S_OK) << feature;
            devmode.assign(setter.KeptBytes().begin(), setter.KeptBytes().end());
        }
        EXPECT_TRUE(DeleteDC(first));
        return devmode;
    }
    // An application's job on the printer as GDI runs it: a DC made with the
    // printer's DEVMODE with `options` set, StartDoc, one page, EndDoc.
    struct AppJob {
        int job;      // StartDoc's answer
        DWORD error;  // the last error right after StartDoc
    };
    AppJob PrintAppJob(const std::vector<std::pair<std::string, std::string>>& options) {
        const std::vector<BYTE> devmode = DevmodeWith(options);
        qz::SetPrinterCore(name_, qz::PrinterCore::Unidrv);
        HDC dc = CreateDCW(u"WINSPOOL", name_.c_str(), nullptr,
                           reinterpret_cast<const DEVMODEW*>(devmode.data()));
        EXPECT_NE(dc, nullptr);
        DOCINFOW info{sizeof(DOCINFOW), u"Monthly accounts", nullptr, nullptr, 0};
        SetLastError(0);
        AppJob result{StartDocW(dc, &info), 0};
        result.error = GetLastError();
        if (result.job > 0) {
            EXPECT_GT(StartPage(dc), 0);
            EXPECT_GT(EndPage(dc), 0);
            EXPECT_GT(EndDoc(dc), 0);
        }
        EXPECT_TRUE(DeleteDC(dc));
        return result;
    }
    // The job-information record of the one packet the render side got.
    Qzpf::CJobInfoRecord SentRecord() {
        Qzpf::CJobInfoRecord record;
        const std::vector<PacketItem> items = SentItems();
        EXPECT_FALSE(items.empty());
        if (!items.empty()) EXPECT_TRUE(record.Deserialize(items[0].data));
        return record;
    }
    INT Raise(Qzpf::CDocEvent& event, INT which, DWORD jobId = 0) {
        return event.Dispatch(which, dc_, jobId ? sizeof jobId : 0, jobId ? &jobId : nullptr, 0,
                              nullptr, Helper(Core::Unidrv));
    }
    void Release() {
        if (dc_) EXPECT_TRUE(DeleteDC(dc_));
        dc_ = nullptr;
    }

    HANDLE variant_ = nullptr;
    std::u16string name_;
    HDC dc_ = nullptr;
};

// STARTDOC settles the job type, refuses a job whose data the device would
// reject (with its message), or turns it into normal printing when the user
// agrees; the job type the job goes with is entry 17 of its information.
TEST_F(StartJobFlowTest, StartDocRefusesDowngradesOrAsksAsTheJobsDataRequire) {
    using Options = std::vector<std::pair<std::string, std::string>>;
    const std::string minimum = SitePickOne("MinDigitPasscode", "4", {"0", "4"});
    struct Case {
        const char* what;
        Options options;
        std::string site;
        int answer;  // the button of the box asked, 0: none asked
        INT result;
        const char* jobType;  // entry 17 after STARTDOC
        UINT style;           // the box's style, 0: no box
    } cases[] = {
        {"secure print without a user ID",
         {{"JobType", "SecurePrint"}},
         SiteText("SecurePrintPasscode", "1234", 16),
         0,
         DOCUMENTEVENT_FAILURE,
         "SecurePrint",
         Qzpf::kCstStyleWarning},
        {"secure print with its data",
         {{"JobType", "SecurePrint"}, {"SecurePrintUserID", "ann"}},
         SiteText("SecurePrintPasscode", "1234", 16) + minimum,
         0,
         DOCUMENTEVENT_SUCCESS,
         "SecurePrint",
         0},
        {"a short passcode, the user agrees to normal printing",
         {{"JobType", "SecurePrint"}, {"SecurePrintUserID", "ann"}},
         SiteText("SecurePrintPasscode", "12", 16) + minimum,
         IDOK,
         DOCUMENTEVENT_SUCCESS,
         "NormalPrint",
         Qzpf::kCstStyleOkCancel},
        {"a short passcode, the user cancels",
         {{"JobType", "SecurePrint"}, {"SecurePrintUserID", "ann"}},
         SiteText("SecurePrintPasscode", "12", 16) + minimum,
         IDCANCEL,
         DOCUMENTEVENT_FAILURE,
         "SecurePrint",
         Qzpf::kCstStyleOkCancel},
        {"a fax job without fax hardware",
         {{"JobType", "Fax"}},
         "",
         0,
         DOCUMENTEVENT_SUCCESS,
         "NormalPrint",
         0},
        {"a mailbox job to mailbox 0",
         {{"JobType", "SaveToMailBox"}},
         "",
         0,
         DOCUMENTEVENT_FAILURE,
         "SaveToMailBox",
         Qzpf::kCstStyleWarning},
        {"normal printing",
         {{"JobType", "NormalPrint"}},
         "",
         0,
         DOCUMENTEVENT_SUCCESS,
         "NormalPrint",
         0},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Install(u"Checks Printer " + qz::ToUtf16(std::to_string(n++)), c.site);
        qz::ResetMessageBoxes();
        if (c.answer) qz::PushMessageBoxAnswer({c.answer < 0 ? 0 : c.answer, false});
        auto event = Bind(c.options);
        EXPECT_EQ(Raise(*event, DOCUMENTEVENT_STARTDOC), c.result);
        EXPECT_STREQ(event->JobInfo().GetString(Qzpf::kJiJobType), c.jobType);
        const auto boxes = qz::TakeMessageBoxLog();
        ASSERT_EQ(boxes.size(), c.style ? 1u : 0u);
        if (c.style) EXPECT_EQ(boxes[0].style, c.style);
        Release();
    }
}

// The user-identification component asks for the user at STARTDOC; its
// answer goes into the job's user block at STARTDOCPOST with the password
// protected once; Cancel fails the job with ERROR_PRINT_CANCELLED.
TEST_F(StartJobFlowTest, TheUserIdentificationComponentIdentifiesTheJobsUser) {
    FakeUserIdServer::InstallModule();
    ASSERT_TRUE(FakeUserIdServer::Register());
    Install(u"Tool Printer", SitePickOne("AccountingSystem", "UseTool", {"None", "UseTool"}));
    const std::vector<std::pair<std::string, std::string>> normal = {{"JobType", "NormalPrint"}};

    FakeUserIdServer::Calls().answer =
        FakeUserIdServer::Answer({{"UserID", "ann"}, {"Password", "pw1234"}, {"AccountID", "A7"}});
    auto event = Bind(normal);
    EXPECT_EQ(Raise(*event, DOCUMENTEVENT_STARTDOC), DOCUMENTEVENT_SUCCESS);
    ASSERT_EQ(FakeUserIdServer::Calls().dialogTitles.size(), 1u);
    event->PrepareJobInfo(9);
    BYTE block[Qzpf::JobAccountRecord::kSize] = {};
    ASSERT_TRUE(event->JobInfo().GetBytes(Qzpf::kJiAccountRecord, block, sizeof block));
    auto text = [&](DWORD offset, DWORD bytes) {
        std::u16string out;
        for (DWORD at = offset; at + 1 < offset + bytes && (block[at] || block[at + 1]); at += 2)
            out += static_cast<char16_t>(block[at] | block[at + 1] << 8);
        return qz::ToUtf8(out);
    };
    using R = Qzpf::JobAccountRecord;
    EXPECT_EQ(text(R::kOwnerName, R::kNameField), "ann");
    EXPECT_EQ(text(R::kAccountId, R::kNameField), "A7");
    EXPECT_EQ(text(R::kOwnerPassword, R::kPasswordField), Qzpf::EncodeProtectedValue("pw1234"));
    DWORD flags = 0;
    std::memcpy(&flags, block, sizeof flags);
    EXPECT_NE(flags & R::kEnteredAtPrintTime, 0u);
    Release();

    FakeUserIdServer::Reset();
    FakeUserIdServer::Calls().dialogResult = 1;
    event = Bind(normal);
    SetLastError(0);
    EXPECT_EQ(Raise(*event, DOCUMENTEVENT_STARTDOC), DOCUMENTEVENT_FAILURE);
    EXPECT_EQ(GetLastError(), ERROR_PRINT_CANCELLED);
    Release();

    // A component that fails (not cancelled) fails the job with no cancel error.
    FakeUserIdServer::Reset();
    FakeUserIdServer::Calls().dialogResult = 5;
    event = Bind(normal);
    SetLastError(0);
    EXPECT_EQ(Raise(*event, DOCUMENTEVENT_STARTDOC), DOCUMENTEVENT_FAILURE);
    EXPECT_NE(GetLastError(), ERROR_PRINT_CANCELLED);
    Release();
}

// An application's StartDoc on such a printer fails when the checks refuse
// the job: nothing reaches the spooler.
TEST_F(StartJobFlowTest, AnApplicationsStartDocFailsForARefusedJob) {
    // A secure job on the sample printer whose DEVMODE has no user ID.
    const std::vector<BYTE> secure = DevmodeWithOptions(Core::Unidrv, {{"JobType", "SecurePrint"}});
    qz::ResetMessageBoxes();
    HDC dc = MakeDC(Core::Unidrv, reinterpret_cast<const DEVMODEW*>(secure.data()));
    ASSERT_NE(dc, nullptr);
    DOCINFOW info{sizeof(DOCINFOW), u"Held report", nullptr, nullptr, 0};
    EXPECT_LE(StartDocW(dc, &info), 0);
    EXPECT_EQ(qz::TakeMessageBoxLog().size(), 1u);
    EXPECT_TRUE(script_->Inputs(Qzpf::kEscapeQZDj).empty());
    EXPECT_TRUE(DeleteDC(dc));
}

// At STARTDOCPOST the manual-duplex program starts with each argument whole,
// whatever the printer's name holds; the accounting web page opens only for
// a web address.
TEST_F(StartJobFlowTest, PopupProgramsAndTheWebPageStartAsTheJobBegins) {
    const std::string base =
        SitePickOne("pfsst_ManualDuplex", "True", {"False", "True"}) +
        SitePickOne("InputBin", "Bypass", {"Tray1", "Tray2", "Bypass"}) +
        SitePickOne("PrivateDuplex", "DuplexShortEdgeManual",
                    {"None", "DuplexLongEdgeManual", "DuplexShortEdgeManual"}) +
        SitePickOne("TrayComposition", "2Tray", {"1Tray", "2Tray"}) +
        SitePickOne("LaunchWebBrowser", "On", {"Off", "On"}) +
        SitePickOne("AccountingSystem", "Standard", {"None", "Standard"}) +
        SitePickOne("AccountIDSelection", "UserID_AccountID", {"UserID_AccountID", "BillingID"});
    Install(u"Duplex \"Quoted\" Printer",
            base + SiteText("SpecifyURL", "https://acct.example/login", 128));
    setUserName(u"Ann Lee");
    auto event = Bind({{"JobType", "NormalPrint"}});
    qz::ClearCreateProcessCalls();
    qz::ClearShellExecuteCalls();
    EXPECT_EQ(Raise(*event, DOCUMENTEVENT_STARTDOCPOST, 12), DOCUMENTEVENT_SUCCESS);
    const auto started = qz::CreateProcessCalls();
    ASSERT_EQ(started.size(), 1u);
    const std::u16string program = std::u16string(qz::kDriverFolder) + u"qzmdup.exe";
    EXPECT_EQ(started[0].commandLine,
              u"\"" + program +
                  u"\" /ID:12 /LOCALE:\"1033\" /TRAY:4 /PNAME:\"Duplex \\\"Quoted\\\" Printer\" "
                  u"/DUPLEX:3 /TRAYOPTION:1");
    int count = 0;
    LPWSTR* args = CommandLineToArgvW(started[0].commandLine.c_str(), &count);
    ASSERT_EQ(count, 7);
    EXPECT_EQ(std::u16string(qz::WView(args[0])), program);
    EXPECT_EQ(std::u16string(qz::WView(args[4])), u"/PNAME:Duplex \"Quoted\" Printer");
    LocalFree(args);
    // The direct-fax program (a fax job over its sheet limit, at ENDDOC).
    qz::ClearCreateProcessCalls();
    EXPECT_EQ(event->LaunchDirectFaxProgram(), DOCUMENTEVENT_SUCCESS);
    ASSERT_EQ(qz::CreateProcessCalls().size(), 1u);
    EXPECT_EQ(qz::CreateProcessCalls()[0].commandLine,
              u"\"" + std::u16string(qz::kDriverFolder) + u"qzdfax.exe\" \"1033\"");
    const auto opened = qz::ShellExecuteCalls();
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(opened[0].verb, u"open");
    EXPECT_EQ(opened[0].file, u"https://acct.example/login?qzid=Ann+Lee");
    Release();

    // A user the job cannot name opens no page: neither an unknown one nor none.
    for (const char16_t* user : {u"UnknownUser", u""}) {
        SCOPED_TRACE(qz::ToUtf8(user));
        setUserName(user);
        event = Bind({{"JobType", "NormalPrint"}});
        qz::ClearShellExecuteCalls();
        EXPECT_EQ(Raise(*event, DOCUMENTEVENT_STARTDOCPOST, 15), DOCUMENTEVENT_SUCCESS);
        EXPECT_TRUE(qz::ShellExecuteCalls().empty());
        Release();
    }
    setUserName(u"Ann Lee");

    // A program the description names outside the driver's folder is not started.
    Install(u"Climbing Printer", base + SiteText("SpecifyURL", "https://acct.example/", 128),
            "*MDupPopupEXE: qzmdup.exe", "*MDupPopupEXE: ..\\qzmdup.exe");
    event = Bind({{"JobType", "NormalPrint"}});
    qz::ClearCreateProcessCalls();
    EXPECT_EQ(Raise(*event, DOCUMENTEVENT_STARTDOCPOST, 14), DOCUMENTEVENT_SUCCESS);
    EXPECT_TRUE(qz::CreateProcessCalls().empty());
    EXPECT_EQ(event->LaunchDirectFaxProgram(), DOCUMENTEVENT_SUCCESS);
    EXPECT_EQ(qz::CreateProcessCalls().size(), 1u);
    Release();

    // A setting that names a program or a file opens nothing.
    Install(u"File URL Printer",
            base + SiteText("SpecifyURL", "file:///C:/Windows/System32/calc.exe", 128));
    event = Bind({{"JobType", "NormalPrint"}});
    qz::ClearShellExecuteCalls();
    EXPECT_EQ(Raise(*event, DOCUMENTEVENT_STARTDOCPOST, 13), DOCUMENTEVENT_SUCCESS);
    EXPECT_TRUE(qz::ShellExecuteCalls().empty());
    Release();
}

// A fax job that runs past the sheets the device sends at once hands over
// to the direct-fax program at its end, with the program and its argument
// each whole; a fax job within the limit, or another job, starts nothing.
TEST_F(StartJobFlowTest, AFaxJobOverItsSheetLimitStartsTheDirectFaxProgramAtItsEnd) {
    Install(u"Fax Printer", SitePickOne("LaunchWebBrowser", "Off", {"Off", "On"}),
            "*DFaxPopupEXE: qzdfax.exe", "*DFaxPopupEXE: \"fax sender.exe\"");
    const std::u16string program = std::u16string(qz::kDriverFolder) + u"fax sender.exe";
    struct Case {
        const char* jobType;
        int pages;
        size_t started;
    };
    for (const Case& c : {Case{"Fax", 250, 0}, Case{"Fax", 251, 1}, Case{"NormalPrint", 251, 0}}) {
        SCOPED_TRACE(std::string(c.jobType) + ", " + std::to_string(c.pages) + " pages");
        auto event = Bind({{"JobType", c.jobType}});
        qz::ClearCreateProcessCalls();
        for (int page = 0; page < c.pages; ++page) Raise(*event, DOCUMENTEVENT_ENDPAGE);
        EXPECT_EQ(event->FaxSheetLimitExceeded(), c.started == 1);
        EXPECT_TRUE(qz::CreateProcessCalls().empty());
        EXPECT_EQ(Raise(*event, DOCUMENTEVENT_ENDDOC), DOCUMENTEVENT_SUCCESS);
        const auto calls = qz::CreateProcessCalls();
        ASSERT_EQ(calls.size(), c.started);
        if (c.started) {
            EXPECT_EQ(calls[0].commandLine, u"\"" + program + u"\" \"1033\"");
            int count = 0;
            LPWSTR* args = CommandLineToArgvW(calls[0].commandLine.c_str(), &count);
            ASSERT_EQ(count, 2);
            EXPECT_EQ(std::u16string(qz::WView(args[0])), program);
            EXPECT_EQ(std::u16string(qz::WView(args[1])), u"1033");
            LocalFree(args);
        }
        Release();
    }
    // A program that cannot start leaves the end of the job as it was.
    auto event = Bind({{"JobType", "Fax"}});
    for (int page = 0; page < 251; ++page) Raise(*event, DOCUMENTEVENT_ENDPAGE);
    qz::SetCreateProcessFailure(ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(Raise(*event, DOCUMENTEVENT_ENDDOC), DOCUMENTEVENT_SUCCESS);
    qz::SetCreateProcessFailure(0);
    Release();
}

// An application's StartDoc asks for what its job needs through the dialogs
// the job's settings call for; when the user cancels, or the device would
// refuse the job, StartDoc fails as cancelled (ERROR_PRINT_CANCELLED) after
// the reason was shown, and nothing reaches the spooler or the render side.
TEST_F(StartJobFlowTest, AnApplicationsJobAsksForItsDataAndIsCancelledWhenRefused) {
    using Options = std::vector<std::pair<std::string, std::string>>;
    FakeUserIdServer::InstallModule();
    ASSERT_TRUE(FakeUserIdServer::Register());
    const std::string popup =
        SitePickOne("AccountPopup_Admin", "On", {"Off", "On"}) +
        SitePickOne("AccountIDSelection", "BillingID", {"UserID_AccountID", "BillingID"});
    const std::string standard =
        SitePickOne("AccountingSystem", "Standard", {"None", "Standard", "UseTool"}) + popup;
    const std::string tool =
        SitePickOne("AccountingSystem", "UseTool", {"None", "Standard", "UseTool"}) + popup;
    const Options normal = {{"JobType", "NormalPrint"}};
    struct Case {
        const char* what;
        std::string site;
        Options options;
        int detailsButton;  // pressed in the user-details dialog; 0: no dialog
        LONG serverAnswer;  // of the identification component's dialog; -1: not asked
        bool started;
        UINT box;  // the style of the one message shown; 0: none
    };
    const Case cases[] = {
        {"user details entered", standard, normal, IDOK, -1, true, 0},
        {"user details cancelled", standard, normal, IDCANCEL, -1, false, Qzpf::kCstStyleWarning},
        {"identified by the component", tool, normal, 0, 0, true, 0},
        {"identification cancelled", tool, normal, 0, 1, false, 0},
        {"secure print without a user ID",
         "",
         {{"JobType", "SecurePrint"}},
         0,
         -1,
         false,
         Qzpf::kCstStyleWarning},
        {"a mailbox job to mailbox 0",
         "",
         {{"JobType", "SaveToMailBox"}},
         0,
         -1,
         false,
         Qzpf::kCstStyleWarning},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Install(u"App Job Printer " + qz::ToUtf16(std::to_string(n++)), c.site);
        qz::ResetMessageBoxes();
        qz::TakeModalDialogLog();
        FakeUserIdServer::Reset();
        FakeUserIdServer::Calls().dialogResult = c.serverAnswer;
        FakeUserIdServer::Calls().answer =
            FakeUserIdServer::Answer({{"UserID", "ann"}, {"Password", "pw1234"}});
        qz::SetDialogScript(2117, [&](HWND window) {
            // The billing ID is what this printer's accounting asks for.
            qz::ui::Type(GetDlgItem(window, 1283), u"B-7");
            if (c.detailsButton == IDOK)
                EXPECT_TRUE(qz::ui::PressDialogOk(window));
            else
                qz::ui::PressDialogCancel(window);
        });
        script_->calls.clear();
        const AppJob job = PrintAppJob(c.options);
        qz::ClearDialogScripts();

        EXPECT_EQ(job.job > 0, c.started) << job.job;
        const auto dialogs = qz::TakeModalDialogLog();
        ASSERT_EQ(dialogs.size(), c.detailsButton ? 1u : 0u);
        if (c.detailsButton) EXPECT_EQ(dialogs[0].result, c.detailsButton);
        EXPECT_EQ(FakeUserIdServer::Calls().dialogTitles.size(), c.serverAnswer >= 0 ? 1u : 0u);
        const auto boxes = qz::TakeMessageBoxLog();
        ASSERT_EQ(boxes.size(), c.box ? 1u : 0u);
        if (c.box) EXPECT_EQ(boxes[0].style, c.box);
        if (!c.started) {
            EXPECT_EQ(job.error, ERROR_PRINT_CANCELLED);
            EXPECT_TRUE(qz::JobIds(name_).empty());
            EXPECT_TRUE(script_->Inputs(Qzpf::kEscapeQZDj).empty());
            continue;
        }
        const Qzpf::CJobInfoRecord record = SentRecord();
        EXPECT_EQ(record.GetInt(Qzpf::kJiJobId), job.job);
        if (c.serverAnswer == 0) {
            // The component's user, and its password only in protected form.
            BYTE block[Qzpf::JobAccountRecord::kSize] = {};
            ASSERT_TRUE(record.GetBytes(Qzpf::kJiAccountRecord, block, sizeof block));
            EXPECT_EQ(block[Qzpf::JobAccountRecord::kOwnerName], 'a');
            const auto packet = script_->Inputs(Qzpf::kEscapeQZDj).front();
            const std::string bytes(packet.begin(), packet.end());
            EXPECT_EQ(bytes.find("pw1234"), std::string::npos);
            EXPECT_EQ(bytes.find(std::string("p\0w\0001\0002\0003\0004", 12)), std::string::npos);
        }
    }
}

// When the user-details dialog cannot be shown at all (DialogBoxParamW
// answers -1: here its template is missing), the job is refused as when the
// user cancelled it: message 76, StartDoc fails as cancelled, nothing is sent.
TEST_F(StartJobFlowTest, AJobWhoseUserDetailsDialogCannotOpenIsRefused) {
    Install(u"No Details Printer",
            SitePickOne("AccountingSystem", "Standard", {"None", "Standard", "UseTool"}) +
                SitePickOne("AccountPopup_Admin", "On", {"Off", "On"}) +
                SitePickOne("AccountIDSelection", "BillingID", {"UserID_AccountID", "BillingID"}),
            "*Resource: RES.2117", "*Resource: RES.2999");
    qz::ResetMessageBoxes();
    qz::TakeModalDialogLog();
    script_->calls.clear();
    const AppJob job = PrintAppJob({{"JobType", "NormalPrint"}});
    EXPECT_LE(job.job, 0);
    EXPECT_EQ(job.error, ERROR_PRINT_CANCELLED);
    const auto boxes = qz::TakeMessageBoxLog();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].style, Qzpf::kCstStyleWarning);
    EXPECT_TRUE(qz::JobIds(name_).empty());
    EXPECT_TRUE(script_->Inputs(Qzpf::kEscapeQZDj).empty());
}

// A fax job asks the fax DLL for its destinations at StartDoc; they travel
// in the job's information. Cancelling the fax dialog cancels the job.
TEST_F(StartJobFlowTest, AFaxJobAsksForItsDestinationsAtItsStart) {
    const std::u16string script = u"C:\\fax\\script.txt";
    const std::u16string log = u"C:\\fax\\calls.txt";
    setEnvironment(u"QZ_FAX_SCRIPT", script);
    setEnvironment(u"QZ_FAX_LOG", log);
    Install(u"Fax Job Printer", SitePickOne("FaxModule", "True", {"False", "True"}));
    // The fax DLL beside the plug-in's module.
    std::filesystem::copy_file(std::filesystem::path(QZ_FAKES_DIR) / "fax" / "qzfaxfake.so",
                               native(std::u16string(qz::kDriverFolder) + u"QZFAX.dll"),
                               std::filesystem::copy_options::overwrite_existing);
    const std::vector<std::pair<std::string, std::string>> fax = {{"JobType", "Fax"}};

    writeFile(script, "result 1\ndestinations 0311|0312\n");
    script_->calls.clear();
    const AppJob sent = PrintAppJob(fax);
    ASSERT_GT(sent.job, 0);
    EXPECT_NE(readFile(log).find("StartDocFax"), std::string::npos) << readFile(log);
    const Qzpf::CJobInfoRecord record = SentRecord();
    EXPECT_STREQ(record.GetString(Qzpf::kJiJobType), "Fax");
    EXPECT_STREQ(record.GetString(Qzpf::kJiExtraJobControl), "0311\n0312");

    // The user cancels the fax dialog.
    writeFile(script, "result 0\n");
    script_->calls.clear();
    const AppJob cancelled = PrintAppJob(fax);
    EXPECT_LE(cancelled.job, 0);
    EXPECT_EQ(cancelled.error, ERROR_PRINT_CANCELLED);
    EXPECT_TRUE(script_->Inputs(Qzpf::kEscapeQZDj).empty());
    // The first job alone was printed; the cancelled one left nothing.
    EXPECT_TRUE(qz::JobIds(name_).empty());
    EXPECT_EQ(qz::PrintedJobIds(name_).size(), 1u);
    setEnvironment(u"QZ_FAX_SCRIPT", u"");
    setEnvironment(u"QZ_FAX_LOG", u"");
}

// The pop-up programs and the accounting web page start as an application's
// job begins, for that job: the spooler's job ID on the command line.
TEST_F(StartJobFlowTest, AnApplicationsJobStartsThePopupProgramsForItself) {
    Install(u"Popup Job Printer",
            SitePickOne("pfsst_ManualDuplex", "True", {"False", "True"}) +
                SitePickOne("LaunchWebBrowser", "On", {"Off", "On"}) +
                SitePickOne("AccountingSystem", "Standard", {"None", "Standard"}) +
                SitePickOne("AccountIDSelection", "UserID_AccountID",
                            {"UserID_AccountID", "BillingID"}) +
                SiteText("SpecifyURL", "https://acct.example/login", 128));
    setUserName(u"Ann Lee");
    qz::ClearCreateProcessCalls();
    qz::ClearShellExecuteCalls();
    script_->calls.clear();
    const AppJob job = PrintAppJob({{"JobType", "NormalPrint"}});
    ASSERT_GT(job.job, 0);
    const auto started = qz::CreateProcessCalls();
    ASSERT_EQ(started.size(), 1u);
    const std::u16string id = u" /ID:" + qz::ToUtf16(std::to_string(job.job)) + u" ";
    EXPECT_NE(started[0].commandLine.find(id), std::u16string::npos);
    const auto opened = qz::ShellExecuteCalls();
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(opened[0].file, u"https://acct.example/login?qzid=Ann+Lee");
}

// A form job of an application to a shared network printer, whose render
// side waits for the spooler: the user is told that the form goes to the
// device, and the render side is told so (escape 0x502B); Cancel, or a
// printer of the language that cannot take it, cancels the job.
TEST_F(StartJobFlowTest, AFormJobToASharedPrinterIsConfirmedOrCancelled) {
    script_->renderStartsJob = false;
    struct Case {
        const char* pdl;
        int answer;  // the button of the OK/Cancel box; 0: an OK box
        bool started;
        UINT box;
    };
    const Case cases[] = {
        {"RXPL", IDOK, true, Qzpf::kCstStyleOkCancel},
        {"RXPL", IDCANCEL, false, Qzpf::kCstStyleOkCancel},
        // The box could not be shown (MessageBox answers 0): nothing was confirmed.
        {"RXPL", -1, false, Qzpf::kCstStyleOkCancel},
        {"PCL", 0, false, Qzpf::kCstStyleWarning},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.pdl) + " " + std::to_string(c.answer));
        Install(u"Form Job Printer " + qz::ToUtf16(std::to_string(n++)),
                SitePickOne("PDLKind", c.pdl, {"RXPL", "PCL"}) + SiteText("FormName", "Logo", 16));
        ASSERT_TRUE(qz::SetPrinterAttributes(name_.c_str(),
                                             PRINTER_ATTRIBUTE_SHARED | PRINTER_ATTRIBUTE_NETWORK));
        qz::ResetMessageBoxes();
        if (c.answer) qz::PushMessageBoxAnswer({c.answer < 0 ? 0 : c.answer, false});
        script_->calls.clear();
        const AppJob job = PrintAppJob({{"JobType", "Form"}});
        EXPECT_EQ(job.job > 0, c.started) << job.job;
        const auto boxes = qz::TakeMessageBoxLog();
        ASSERT_EQ(boxes.size(), 1u);
        EXPECT_EQ(boxes[0].style, c.box);
        EXPECT_EQ(script_->Inputs(Qzpf::kEscapeFormRegistration).size(), c.started ? 1u : 0u);
        if (!c.started) {
            EXPECT_EQ(job.error, ERROR_PRINT_CANCELLED);
            EXPECT_TRUE(qz::JobIds(name_).empty());
        }
    }
}

}  // namespace
}  // namespace qztest
