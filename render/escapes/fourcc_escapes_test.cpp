// The FourCC escapes from the configuration plug-in's side: escapes by
// (number, sizes, bytes) against their answers and output bytes, render
// data packets made by the packet writer the configuration plug-in uses,
// broken packets, and the job-information file of a data-carrier job read
// back by the job that prints.
#include "render/escapes/fourcc_escapes.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "framework/devmode/job_info_file.h"
#include "framework/jobheader/render_escape_codes.h"
#include "framework/jobheader/render_send_data.h"
#include "framework/util/qz_file.h"
#include "framework/util/spooler_info.h"
#include "platform/kernel/fileapi.h"
#include "render/escapes/drv_escape.h"
#include "render/job/oem_job.h"
#include "render/testing/le_bytes.h"
#include "render/testing/table_manager.h"
#include "testing/machine_fixture.h"

namespace {

using Bytes = std::vector<BYTE>;

using qztest::Le32;
DWORD Word(const Bytes& b, size_t at) {
    DWORD v;
    std::memcpy(&v, b.data() + at, 4);
    return v;
}

Bytes Blob(const Qzpf::CJobInfoRecord& record) {
    Bytes b(record.GetBlobSize());
    record.Serialize(b.data(), static_cast<DWORD>(b.size()));
    return b;
}

Bytes Packet(Qzpf::CRenderSendData& writer) {
    DWORD size = 0;
    const BYTE* data = nullptr;
    writer.GetPacket(&size, &data);
    return Bytes(data, data + size);
}

class FourccEscapeTest : public testing::Test {
  protected:
    void SetUp() override {
        devobj_.pdevOEM = &pdev_;
        surface_.dhpdev = reinterpret_cast<DHPDEV>(&devobj_);
    }
    LONG Escape(ULONG escape, const Bytes& in, Bytes* out = nullptr) {
        COemEscapeHandler handler;
        return handler.Dispatch(&surface_, escape, static_cast<ULONG>(in.size()),
                                in.empty() ? nullptr : in.data(),
                                out ? static_cast<ULONG>(out->size()) : 0,
                                out && !out->empty() ? out->data() : nullptr);
    }
    void StartJob() { pdev_.SetJob(std::make_unique<COemJob>()); }

    rendertest::TablePdev pdev_;
    DEVOBJ devobj_{};
    SURFOBJ surface_{};
};

TEST_F(FourccEscapeTest, AnnouncementStateAndSupportAnswers) {
    struct Case {
        const char* what;
        ULONG escape;
        Bytes in;
        size_t outSize;
        DWORD stateBefore;
        LONG answer;
        DWORD stateAfter;
        DWORD firstOutWord;  // when outSize is 8
    };
    const Case cases[] = {
        {"announce", Qzpf::kEscapeQZDl, Le32({1, 0}), 0, 0, 1, kPdevStateAnnounced, 0},
        {"announce short", Qzpf::kEscapeQZDl, Le32({1}), 0, 0, -1, 0, 0},
        {"announce with 2", Qzpf::kEscapeQZDl, Le32({2, 0}), 0, 0, -1, 0, 0},
        {"asked: announced", Qzpf::kEscapeQZDm, Le32({2, 0}), 8, 1, 8, 1, 2},
        {"asked: not announced", Qzpf::kEscapeQZDm, Le32({2, 0}), 8, 3, 8, 3, 0},
        {"asked with a 4-byte answer", Qzpf::kEscapeQZDm, Le32({2, 0}), 4, 1, -1, 1, 0},
        {"asked with 12 bytes", Qzpf::kEscapeQZDm, Le32({2, 0, 0}), 8, 1, -1, 1, 0},
        {"job started (announced)", Qzpf::kEscapeQZDm, Le32({6, 0}), 8, 2, 8, 2, 1},
        {"job started (alone)", Qzpf::kEscapeQZDm, Le32({6, 0}), 8, 3, 8, 3, 1},
        {"job not started", Qzpf::kEscapeQZDm, Le32({6, 0}), 8, 1, 8, 1, 0},
        {"unknown sub-code", Qzpf::kEscapeQZDm, Le32({7, 0}), 8, 1, -1, 1, 0},
        {"support: QZDj", 8, Le32({Qzpf::kEscapeQZDj}), 0, 0, 1, 0, 0},
        {"support: QZPV", 8, Le32({Qzpf::kEscapeQZPV}), 0, 0, 1, 0, 0},
        {"support: QZDn", 8, Le32({Qzpf::kEscapeQZDn}), 0, 0, 1, 0, 0},
        {"support: QZDl", 8, Le32({Qzpf::kEscapeQZDl}), 0, 0, 1, 0, 0},
        {"support: QZDm", 8, Le32({Qzpf::kEscapeQZDm}), 0, 0, 1, 0, 0},
        {"support: QZDo goes on", 8, Le32({Qzpf::kEscapeQZDo}), 0, 0, 0, 0, 0},
        {"support: 2 bytes", 8, Bytes{0x6A, 0x44}, 0, 0, 0, 0, 0},
        {"QZDo goes on", Qzpf::kEscapeQZDo, Le32({0, 0x10000, 0}), 0, 0, 0, 0, 0},
        {"page escape goes on", 0x5001, {}, 0, 0, 0, 0, 0},
        {"QZPV without its signature", Qzpf::kEscapeQZPV, Le32({1, 2}), 0, 0, 1, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        pdev_.state = c.stateBefore;
        Bytes out(c.outSize, 0xEE);
        EXPECT_EQ(Escape(c.escape, c.in, &out), c.answer);
        EXPECT_EQ(pdev_.state, c.stateAfter);
        if (c.outSize == 8 && c.answer == 8) EXPECT_EQ(Word(out, 0), c.firstOutWord);
        if (c.answer != 8)
            for (BYTE b : out) EXPECT_EQ(b, 0xEE);
    }
    // Without a surface or PDEV object nothing is handled here.
    COemEscapeHandler handler;
    const Bytes in = Le32({1, 0});
    EXPECT_EQ(handler.Dispatch(nullptr, Qzpf::kEscapeQZDl, 8, in.data(), 0, nullptr), 0);
    devobj_.pdevOEM = nullptr;
    EXPECT_EQ(Escape(Qzpf::kEscapeQZDl, in), 0);
}

TEST_F(FourccEscapeTest, DevmodeAnswersAreBoundedByTheirBlocks) {
    // A public DEVMODE of 220 bytes with 200 driver-extra bytes: the Unidrv
    // core's part (16-bit size at byte 8 of the extra area) and a private
    // block of 40 bytes at extra byte 60.
    alignas(8) BYTE area[420] = {};
    auto* dm = reinterpret_cast<DEVMODEW*>(area);
    dm->dmSize = 220;
    dm->dmDriverExtra = 200;
    for (int i = 0; i < 220; ++i)
        if (i < 68 || i > 71) area[i] = static_cast<BYTE>(i);
    const WORD core = 24;
    std::memcpy(area + 220 + 8, &core, 2);
    const DWORD privateLength = 40;
    std::memcpy(area + 280, &privateLength, 4);
    area[281 + 38] = 0x5A;
    devobj_.pPublicDM = dm;
    devobj_.pOEMDM = area + 280;

    // Asked with no room: the size only.
    Bytes none;
    EXPECT_EQ(Escape(Qzpf::kEscapeQZDm, Le32({3, 0}), &none), 220 + 24 + 40);
    Bytes out(284, 0xEE);
    ASSERT_EQ(Escape(Qzpf::kEscapeQZDm, Le32({3, 0}), &out), 284);
    EXPECT_EQ(std::memcmp(out.data(), area, 244), 0);
    EXPECT_EQ(std::memcmp(out.data() + 244, area + 280, 40), 0);
    // The PostScript core's part needs 117 extra bytes and reads byte 114.
    const WORD psCore = 8;
    std::memcpy(area + 220 + 114, &psCore, 2);
    EXPECT_EQ(Escape(Qzpf::kEscapeQZDm, Le32({4, 0}), &none), 220 + 8 + 40);
    // The PDEV object's own copy is taken before the core's block.
    pdev_.GetPrivateDevmode() = Le32({12, 7, 9});
    out.assign(400, 0);
    ASSERT_EQ(Escape(Qzpf::kEscapeQZDm, Le32({3, 0}), &out), 220 + 24 + 12);
    EXPECT_EQ(Word(out, 244), 12u);
    EXPECT_EQ(Word(out, 252), 9u);
    // Sizes that run past their blocks are refused, nothing copied.
    struct Broken {
        const char* what;
        std::function<void()> change;
    };
    const Broken broken[] = {
        {"private copy names more than it holds",
         [&] {
             pdev_.GetPrivateDevmode() = Le32({13, 0, 0});
         }},
        {"private copy shorter than its size field",
         [&] {
             pdev_.GetPrivateDevmode() = Bytes{1, 0};
         }},
        {"core part above the extra area",
         [&] {
             pdev_.GetPrivateDevmode().clear();
             const WORD big = 201;
             std::memcpy(area + 220 + 8, &big, 2);
         }},
        {"core block past the DEVMODE",
         [&] {
             std::memcpy(area + 220 + 8, &core, 2);
             const DWORD big = 141;
             std::memcpy(area + 280, &big, 4);
         }},
        {"core block outside the DEVMODE", [&] { devobj_.pOEMDM = area + 10; }},
        {"DEVMODE below its public size", [&] { dm->dmSize = 200; }},
        {"no DEVMODE", [&] { devobj_.pPublicDM = nullptr; }},
    };
    for (const Broken& b : broken) {
        SCOPED_TRACE(b.what);
        b.change();
        out.assign(420, 0xEE);
        EXPECT_EQ(Escape(Qzpf::kEscapeQZDm, Le32({3, 0}), &out), -1);
        EXPECT_EQ(out[0], 0xEE);
    }
    // Exactly at the end of the DEVMODE is still inside.
    dm->dmSize = 220;
    devobj_.pPublicDM = dm;
    devobj_.pOEMDM = area + 280;
    const DWORD exact = 140;
    std::memcpy(area + 280, &exact, 4);
    EXPECT_EQ(Escape(Qzpf::kEscapeQZDm, Le32({3, 0}), &none), 220 + 24 + 140);
}

TEST_F(FourccEscapeTest, TheSettingsBlockNeedsAJob) {
    Bytes out(64, 0);
    EXPECT_EQ(Escape(Qzpf::kEscapeQZDm, Le32({5, 0}), &out), -1);
    StartJob();
    EXPECT_EQ(Escape(Qzpf::kEscapeQZDm, Le32({5, 0}), &out), 0);
    pdev_.GetJob()->settingsBuffer = {'a', 0, 'b', 0, 0};
    Bytes small(4, 0xEE);
    EXPECT_EQ(Escape(Qzpf::kEscapeQZDm, Le32({5, 0}), &small), 5);
    EXPECT_EQ(small, Bytes(4, 0xEE));
    EXPECT_EQ(Escape(Qzpf::kEscapeQZDm, Le32({5, 0}), &out), 5);
    EXPECT_EQ(Bytes(out.begin(), out.begin() + 5), (Bytes{'a', 0, 'b', 0, 0}));
}

TEST_F(FourccEscapeTest, PacketsAsTheConfigurationPluginWritesThem) {
    StartJob();
    pdev_.manager.featureValues[{"Stamp", "*OEMDataType:"}] = {"OEMDM"};
    pdev_.manager.featureValues[{"Finisher", "*OEMDataType:"}] = {"EXTERNAL_PRINTERDATA"};
    pdev_.manager.featureValues[{"Finisher", "*FeatureProperty:"}] = {"DEVICE_OPTIONS"};
    pdev_.manager.featureValues[{"Tray", "*OEMDataType:"}] = {"EXTERNAL_PRINTERDATA"};

    Qzpf::CJobInfoRecord sent;
    sent.LayoutEntries();
    sent.SetString(Qzpf::kJiDocumentName, "Quarterly report");
    sent.SetInt(Qzpf::kJiJobId, 77);
    const Bytes blob = Blob(sent);
    const std::string settings("Stamp\0On\0Finisher\0F2\0Tray\0T9\0OutputPath\0C:\\x\0\0", 44);
    Qzpf::CRenderSendData writer;
    writer.AddItem(Qzpf::kItemIgnoredFirst, 3, "xyz");
    writer.AddItem(Qzpf::kItemJobInfo, static_cast<DWORD>(blob.size()), blob.data());
    writer.AddItem(Qzpf::kItemExternalPrinterData, static_cast<DWORD>(settings.size()),
                   settings.data());
    writer.AddItem(Qzpf::kItemFaxCoverSheet, 5, "cover");
    writer.AddItem(Qzpf::kItemMarkingData, 3, "MK1");
    writer.AddItem(Qzpf::kItemMarkingRenderData, 2, "M2");
    const Bytes values = Le32({1, 0x1234});
    writer.AddItem(Qzpf::kItemMarkingResult, 8, values.data());
    writer.AddItem(Qzpf::kItemRenderBlock, 12, Le32({1, 1, 4}).data());
    writer.AddItem(9999, 1, "?");
    const Bytes packet = Packet(writer);

    COemJob* job = pdev_.GetJob();
    ASSERT_EQ(job->ApplyJobInfoRecords(&pdev_.manager, static_cast<DWORD>(packet.size()),
                                       packet.data(), nullptr),
              static_cast<LONG>(packet.size()));
    EXPECT_TRUE(job->record.receivedFromConfig);
    EXPECT_STREQ(job->record.info.GetString(Qzpf::kJiDocumentName), "Quarterly report");
    EXPECT_EQ(job->record.info.GetInt(Qzpf::kJiJobId), 77);
    // Only the features that travel as external printer data were set; the
    // block is kept whole for QZDm 5.
    EXPECT_EQ(pdev_.manager.options["Stamp"], "On");
    EXPECT_EQ(pdev_.manager.options["Finisher"], "F2");
    EXPECT_EQ(pdev_.manager.options.count("Tray"), 0u);
    EXPECT_EQ(pdev_.manager.options.count("OutputPath"), 0u);
    EXPECT_EQ(job->settingsBuffer.size(), settings.size());
    EXPECT_EQ(std::string(job->record.info.AuxiliaryBuffers()[0].begin(),
                          job->record.info.AuxiliaryBuffers()[0].end()),
              "cover");
    EXPECT_EQ(std::string(job->record.marking[0].begin(), job->record.marking[0].end()), "MK1");
    EXPECT_EQ(std::string(job->record.marking[1].begin(), job->record.marking[1].end()), "M2");
    EXPECT_EQ(job->record.markingValues[0], 1);
    EXPECT_EQ(job->record.markingValues[1], 0x1234);
    EXPECT_EQ(job->statusBlock, Le32({1, 1, 4}));
    EXPECT_EQ(job->statusEscape, 0x5029u);
}

TEST_F(FourccEscapeTest, AFailedItemFailsThePacketButLaterItemsStillApply) {
    StartJob();
    Qzpf::CJobInfoRecord sent;
    sent.LayoutEntries();
    Bytes blob = Blob(sent);
    blob[4] = 1;  // version 1
    Qzpf::CRenderSendData writer;
    writer.AddItem(Qzpf::kItemJobInfo, static_cast<DWORD>(blob.size()), blob.data());
    writer.AddItem(Qzpf::kItemMarkingData, 3, "MK1");
    writer.AddItem(Qzpf::kItemMarkingResult, 4, "1234");  // short: fails
    writer.AddItem(Qzpf::kItemMarkingRenderData, 2, "M2");
    const Bytes packet = Packet(writer);
    EXPECT_EQ(Escape(Qzpf::kEscapeQZDj, packet), -1);
    COemJob* job = pdev_.GetJob();
    EXPECT_FALSE(job->record.receivedFromConfig);
    EXPECT_EQ(job->record.marking[0].size(), 3u);
    EXPECT_EQ(job->record.marking[1].size(), 2u);
    EXPECT_EQ(job->record.markingValues[0], 0);

    // A packet of only the header and end records applies nothing and is
    // taken whole.
    const Bytes empty = Le32({0xFFFFFFFE, 12, 0x10000, 0, 0, 0xFFFFFFFF, 0});
    EXPECT_EQ(
        job->ApplyJobInfoRecords(nullptr, static_cast<DWORD>(empty.size()), empty.data(), nullptr),
        static_cast<LONG>(empty.size()));
    EXPECT_EQ(Escape(Qzpf::kEscapeQZDj, empty), 1);
    // Cut packets, wrong headers and nothing at all are refused.
    const Bytes cut(packet.begin(), packet.end() - 8);
    EXPECT_EQ(Escape(Qzpf::kEscapeQZDj, cut), -1);
    EXPECT_EQ(Escape(Qzpf::kEscapeQZDj, Bytes(empty.begin(), empty.begin() + 15)), -1);
    EXPECT_EQ(Escape(Qzpf::kEscapeQZDj, {}), -1);
    EXPECT_EQ(job->ApplyJobInfoRecords(nullptr, 28, nullptr, nullptr), -1);
    // Without a job the packet is taken and nothing happens.
    pdev_.SetJob(nullptr);
    EXPECT_EQ(Escape(Qzpf::kEscapeQZDj, cut), 1);
}

TEST_F(FourccEscapeTest, HeaderFooterAndOwnerItemsReachTheDrvEscapeBody) {
    // With a render device record behind the surface, items 8196 and 8201
    // arrive as escapes 0x5007 and 0x5033; the status block of item 8200
    // goes out as 0x5029 after the packet and never as anything else.
    RENDER_PDEV record;
    record.pdevObject = &pdev_;
    pdev_.renderPdev = &record;
    StartJob();
    Bytes headerFooter(768, 0);
    headerFooter[16] = 'H';
    Bytes owner(850, 0);
    owner[2] = 'O';
    Bytes status = Le32({1, 1, 5});
    status.resize(850, 0x33);  // the size of an owner record, to show where it goes
    Qzpf::CRenderSendData writer;
    writer.AddItem(Qzpf::kItemHeaderFooter, 768, headerFooter.data());
    writer.AddItem(Qzpf::kItemRenderData, 850, owner.data());
    writer.AddItem(Qzpf::kItemRenderBlock, static_cast<DWORD>(status.size()), status.data());
    const Bytes packet = Packet(writer);
    // 0x5029 refuses a block of 850 bytes: the escape answers -1.
    EXPECT_EQ(Escape(Qzpf::kEscapeQZDj, packet), -1);
    EXPECT_EQ(record.jobOwnerRecord[2], 'O');
    EXPECT_EQ(record.jobOwnerRecord[849], 0);
    ASSERT_NE(record.headerFooterBlock, nullptr);
    FreeHeaderFooterBlock(&record);
    // A 12-byte status block is taken.
    pdev_.GetJob()->statusBlock.clear();
    Qzpf::CRenderSendData second;
    second.AddItem(Qzpf::kItemRenderBlock, 12, Le32({1, 1, 5}).data());
    EXPECT_EQ(Escape(Qzpf::kEscapeQZDj, Packet(second)), 1);
    EXPECT_EQ(record.pesc.gate, 1);
    EXPECT_EQ(record.pesc.pageColourMode, 5);
    pdev_.renderPdev = nullptr;
}

TEST_F(FourccEscapeTest, QzpvReadsTheRecordAfterItsSignature) {
    Qzpf::CJobInfoRecord sent;
    sent.LayoutEntries();
    sent.SetString(Qzpf::kJiDocumentName, "From QZPV");
    Bytes in = Le32({Qzpf::kQzpsSignature});
    const Bytes blob = Blob(sent);
    in.insert(in.end(), blob.begin(), blob.end());
    EXPECT_EQ(Escape(Qzpf::kEscapeQZPV, in), 1);  // no job: nothing to fill
    StartJob();
    Bytes other = in;
    other[0] = 0x54;  // another signature: answered 1, nothing changed
    EXPECT_EQ(Escape(Qzpf::kEscapeQZPV, other), 1);
    EXPECT_STREQ(pdev_.GetJob()->record.info.GetString(Qzpf::kJiDocumentName), "");
    // A record cut short is not read.
    EXPECT_EQ(Escape(Qzpf::kEscapeQZPV, Bytes(in.begin(), in.end() - 1)), 1);
    EXPECT_STREQ(pdev_.GetJob()->record.info.GetString(Qzpf::kJiDocumentName), "");
    EXPECT_EQ(Escape(Qzpf::kEscapeQZPV, in), 1);
    EXPECT_STREQ(pdev_.GetJob()->record.info.GetString(Qzpf::kJiDocumentName), "From QZPV");
}

// A data-carrier job writes the packet into the file the configuration
// plug-in names; the job that prints reads it at its document start.
class JobInfoFileEscapeTest : public qztest::MachineTest {
  protected:
    void SetUp() override {
        MachineTest::SetUp();
        qz::InstallDriverPackage(qztest::sourceDir() / "samples" / "qzsample", kPrinter);
        std::u16string name(kPrinter);
        ASSERT_TRUE(OpenPrinterW(name.data(), &printer_, nullptr));
        std::u16string doc = u"Report";
        DOC_INFO_1W info{doc.data(), nullptr, nullptr};
        jobId_ = StartDocPrinterW(printer_, 1, reinterpret_cast<LPBYTE>(&info));
        ASSERT_NE(jobId_, 0u);
        CJobInfo job(printer_, jobId_, 1);
        ASSERT_TRUE(job.Refresh());
        Qzpf::CJobInfoFileName fileName;
        fileName.SetJobInfo(*job.GetInfo1());
        ASSERT_EQ(fileName.GetFileName(fileName_), S_OK);
        ASSERT_TRUE(Qzpf::GetJobInfoFilePath(*job.GetInfo1(), path_));
        for (auto* p : {&carrier_, &printing_}) p->printer = printer_;
        carrier_.dataCarrier = 1;
        carrierObj_.pdevOEM = &carrier_;
        carrierSurface_.dhpdev = reinterpret_cast<DHPDEV>(&carrierObj_);
    }
    void TearDown() override {
        EndDocPrinter(printer_);
        ClosePrinter(printer_);
        MachineTest::TearDown();
    }
    LONG CarrierEscape(ULONG escape, const Bytes& in) {
        COemEscapeHandler handler;
        return handler.Dispatch(&carrierSurface_, escape, static_cast<ULONG>(in.size()),
                                in.empty() ? nullptr : in.data(), 0, nullptr);
    }
    static Bytes Wide(std::u16string_view name) {
        Bytes b((name.size() + 1) * 2, 0);
        std::memcpy(b.data(), name.data(), name.size() * 2);
        return b;
    }

    static constexpr char16_t kPrinter[] = u"QZ Escape Printer";
    HANDLE printer_ = nullptr;
    DWORD jobId_ = 0;
    std::u16string fileName_, path_;
    rendertest::TablePdev carrier_, printing_;
    DEVOBJ carrierObj_{};
    SURFOBJ carrierSurface_{};
};

TEST_F(JobInfoFileEscapeTest, TheCarriersPacketReachesThePrintingJob) {
    Qzpf::CJobInfoRecord sent;
    sent.LayoutEntries();
    sent.SetString(Qzpf::kJiDocumentName, "Carried");
    const Bytes blob = Blob(sent);
    Qzpf::CRenderSendData writer;
    writer.AddItem(Qzpf::kItemJobInfo, static_cast<DWORD>(blob.size()), blob.data());
    writer.AddItem(Qzpf::kItemMarkingData, 3, "MK1");
    const Bytes packet = Packet(writer);

    // Only a job-information file's own name opens a file: names with a folder
    // or drive part, other names and near misses are refused and open nothing.
    std::u16string lower = fileName_;
    for (char16_t& c : lower)
        if (c >= u'A' && c <= u'F') c = static_cast<char16_t>(c + 32);
    const std::u16string digits = fileName_.substr(0, fileName_.size() - 4);
    for (const std::u16string& bad :
         {u"..\\" + fileName_, u"C:" + fileName_, std::u16string(u".."), u"sub/" + fileName_,
          std::u16string(u"x.fif"), std::u16string(u"report.doc"), lower, digits, digits + u".FIF",
          u"0" + fileName_, fileName_.substr(1), digits.substr(1) + u"G.fif", std::u16string()}) {
        SCOPED_TRACE(qz::ToUtf8(bad));
        EXPECT_EQ(CarrierEscape(Qzpf::kEscapeQZDn, Wide(bad)), 0);
        EXPECT_EQ(carrier_.jobInfoFile, nullptr);
    }
    EXPECT_EQ(CarrierEscape(Qzpf::kEscapeQZDn, {}), 0);
    const std::u16string folder = path_.substr(0, path_.size() - fileName_.size());
    for (const char16_t* made : {u"x.fif", u"report.doc"})
        EXPECT_FALSE(std::filesystem::exists(native(folder + made)));
    EXPECT_FALSE(std::filesystem::exists(native(folder + lower)));
    // Without an open file the packet is not delivered, and the carrier does
    // not take it for its own job.
    carrier_.SetJob(std::make_unique<COemJob>());
    EXPECT_EQ(CarrierEscape(Qzpf::kEscapeQZDj, packet), 0);
    EXPECT_FALSE(carrier_.GetJob()->record.receivedFromConfig);
    EXPECT_FALSE(std::filesystem::exists(native(path_)));
    // A name without its terminator ends with the input.
    Bytes unterminated = Wide(fileName_);
    unterminated.resize(unterminated.size() - 2);
    EXPECT_EQ(CarrierEscape(Qzpf::kEscapeQZDn, unterminated), 1);
    EXPECT_NE(carrier_.jobInfoFile, nullptr);
    EXPECT_TRUE(std::filesystem::exists(native(path_)));
    carrier_.jobInfoFile.reset();
    // A file of that name already there is neither used nor replaced.
    EXPECT_EQ(CarrierEscape(Qzpf::kEscapeQZDn, Wide(fileName_)), 0);
    EXPECT_EQ(carrier_.jobInfoFile, nullptr);
    writeFile(path_, "someone else's");
    EXPECT_EQ(CarrierEscape(Qzpf::kEscapeQZDn, Wide(fileName_)), 0);
    EXPECT_EQ(CarrierEscape(Qzpf::kEscapeQZDj, packet), 0);
    EXPECT_EQ(readFile(path_), "someone else's");
    EXPECT_FALSE(carrier_.GetJob()->record.receivedFromConfig);
    std::filesystem::remove(native(path_));
    ASSERT_EQ(CarrierEscape(Qzpf::kEscapeQZDn, Wide(fileName_)), 1);
    ASSERT_NE(carrier_.jobInfoFile, nullptr);
    ASSERT_EQ(CarrierEscape(Qzpf::kEscapeQZDj, packet), 1);
    EXPECT_EQ(carrier_.jobInfoFile, nullptr);
    ASSERT_EQ(std::filesystem::file_size(native(path_)), packet.size());

    // The printing job finds, applies and deletes it.
    printing_.SetJob(std::make_unique<COemJob>());
    LoadJobInformationFile(&printing_, jobId_);
    EXPECT_TRUE(printing_.GetJob()->record.receivedFromConfig);
    EXPECT_STREQ(printing_.GetJob()->record.info.GetString(Qzpf::kJiDocumentName), "Carried");
    EXPECT_EQ(printing_.GetJob()->record.marking[0].size(), 3u);
    EXPECT_FALSE(std::filesystem::exists(native(path_)));

    // No file: answered 0, nothing changed; a file of the wrong job's number
    // is not found.
    COemJobInfoFile file;
    EXPECT_EQ(file.ReadAndApply(nullptr, printing_.GetJob(), path_, nullptr), 0);
    std::u16string other;
    EXPECT_FALSE(file.GetPath(printer_, jobId_ + 100, other));
}

TEST_F(JobInfoFileEscapeTest, OversizedFilesAreRefusedAndBrokenOnesDeleted) {
    COemJobInfoFile file;
    COemJob job;
    // Larger than any packet: refused and removed.
    writeFile(path_, std::string(kMaxJobInfoFileSize + 1, 'x'));
    EXPECT_EQ(file.ReadAndApply(nullptr, &job, path_, nullptr), -1);
    EXPECT_FALSE(std::filesystem::exists(native(path_)));
    // A broken packet read whole still answers its size and is removed (the
    // job keeps what it had).
    writeFile(path_, "broken packet");
    EXPECT_EQ(file.ReadAndApply(nullptr, &job, path_, nullptr), 13);
    EXPECT_FALSE(std::filesystem::exists(native(path_)));
    EXPECT_FALSE(job.record.receivedFromConfig);
    // An empty file is read whole.
    writeFile(path_, "");
    EXPECT_EQ(file.ReadAndApply(nullptr, &job, path_, nullptr), 0);
}

}  // namespace
