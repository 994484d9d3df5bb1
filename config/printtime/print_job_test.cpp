// Print jobs through the GDI front as an application prints: the printer DC
// binds the installed qzconfig module, whose document events talk to a
// scripted render side.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>

#include "config/printtime/render_escapes.h"
#include "framework/jobheader/render_send_data.h"
#include "config/printtime/testing/packet_reader.h"
#include "config/testing/config_fixture.h"
#include "framework/description/dqd_singleton.h"
#include "framework/devmode/job_info_file.h"
#include "framework/devmode/private_devmode.h"
#include "framework/jobheader/job_info_record.h"
#include "framework/model/dm_lite_access.h"
#include "framework/util/spooler_info.h"
#include "platform/com/oem_ui_host.h"
#include "platform/com/print_oem_ui.h"
#include "platform/com/server_features.h"
#include "platform/gdi/dc.h"
#include "platform/gdi/docevent.h"
#include "platform/gdi/print_front.h"
#include "platform/kernel/fileapi.h"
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
        {Core::Unidrv, {14, 1, 5, 13, 7, 8, 10}, V{"QZDl", "QZDm 3", "QZDm 3", "QZDm 2", "QZDj"}},
        {Core::PostScript, {14, 1, 5, 13, 6, 10}, V{"QZDl", "QZDm 4", "QZDm 4", "QZDm 2", "QZDj"}},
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
        const std::vector<std::string> transcript = script_->Transcript();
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
        // name (with its NUL) and the packet.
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

}  // namespace
}  // namespace qztest
