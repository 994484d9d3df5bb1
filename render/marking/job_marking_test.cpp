// A job stored whole for marking, at the end of its document: the recording
// fake of the marking library installed on a printer whose description
// allows it, the document monitor recording its registrations, and the
// marked copies read back from the spooler's jobs: the first copy in the
// job itself, each further copy a job of its own.
#include "render/marking/job_marking.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "framework/adapters/device_model_mgr_ddm.h"
#include "framework/description/dqd_singleton.h"
#include "framework/description/resource_access.h"
#include "framework/devmode/testing/fake_marking_library.h"
#include "framework/model/testing/settings_session.h"
#include "framework/util/spooler_info.h"
#include "platform/base/sysinfo.h"
#include "platform/base/text.h"
#include "platform/kernel/fileapi.h"
#include "platform/modules/module.h"
#include "platform/spooler/spooler_seams.h"
#include "platform/spooler/winspool.h"
#include "render/device/output_state_setup.h"
#include "render/encoder/encoder.h"
#include "render/host/output_state.h"
#include "render/settings/host_helpers.h"
#include "render/settings/host_helpers_seams.h"
#include "render/settings/job_settings.h"
#include "render/settings/render_core_services.h"
#include "render/testing/recording_dokvis.h"
#include "render/testing/render_settings_fixture.h"
#include "testing/machine_fixture.h"
#include "testing/spooler_fixture.h"

namespace {

using qztest::FakeMarkingLibrary;
using ::testing::ElementsAre;
using ::testing::HasSubstr;

constexpr char16_t kPrinterName[] = u"QZ Marking Printer";
constexpr char kStoredJob[] = "STORED JOB BYTES";

// The render core with the two items that ask for a registration of each
// further copy answered by the test.
class ItemCore : public CRenderCore {
  public:
    using CRenderCore::CRenderCore;
    using CRenderCore::GetSettingItem;
    int GetSettingItem(uint32_t item, int32_t* value) override {
        const auto it = items.find(item);
        if (it == items.end() || !value) return CRenderCore::GetSettingItem(item, value);
        *value = it->second;
        return 0;
    }
    std::map<uint32_t, int32_t> items;
};

class JobMarkingTest : public qztest::MachineTest {
  protected:
    void SetUp() override {
        MachineTest::SetUp();
        ResetHostHelperState();
        Qzpf::CResourceAccess::Instance().Reset();
        const std::filesystem::path package = root() / "package";
        std::filesystem::copy(qztest::sourceDir() / "samples" / "qzsample", package,
                              std::filesystem::copy_options::recursive);
        std::ofstream(package / "qzsample.dqds", std::ios::app)
            << "\n*CapSupport_ENABLE_VTG_INTERACTION: True\n";
        qz::InstallDriverPackage(package, kPrinterName);
        std::u16string name = kPrinterName;
        PRINTER_DEFAULTSW defaults{nullptr, nullptr, PRINTER_ALL_ACCESS};
        ASSERT_TRUE(OpenPrinterW(name.data(), &printer_, &defaults));
        cache_ = std::make_unique<Qzpf::CDQDSingleton>();
        auto* description = cache_->GetDescription(printer_);
        ASSERT_NE(description, nullptr);
        session_ = std::make_unique<qztest::SettingsSession>(
            [] { return std::make_unique<Qzpf::CDeviceModelMgrDdm>(); });
        std::string error;
        ASSERT_TRUE(session_->Open(printer_, description, qztest::SessionCore::Unidrv, &error))
            << error;
        object_.manager = dynamic_cast<Qzpf::CDeviceModelMgrDdm*>(&session_->Manager());
        object_.description = description;
        object_.printer = printer_;
        object_.SetJob(std::make_unique<COemJob>());
        setProcess(std::u16string(qz::kDriverFolder) + u"qzrender.dll", u"qzrender.dll");
        ASSERT_TRUE(LoadResourceStringDll(&object_));

        fake_ = std::make_unique<FakeMarkingLibrary>(root());
        FakeMarkingLibrary::AddPrintersValue(u"TYPE_1",
                                             u"\"" + Qzpf::GetPrinterDriverName(printer_) + u"\"");
        // The process keeps its client between tests: put back afterwards.
        previousClient_ = GetDokvisClient();
        SetDokvisClient(&monitor_);

        std::u16string doc = u"Marked report", raw = u"RAW";
        DOC_INFO_1W info{doc.data(), nullptr, raw.data()};
        jobId_ = StartDocPrinterW(printer_, 1, reinterpret_cast<LPBYTE>(&info));
        ASSERT_NE(jobId_, 0u);
        record_.pdevObject = &object_;
        object_.renderPdev = &record_;
        record_.printer = printer_;
        record_.documentName = doc;
        core_ = std::make_unique<ItemCore>(&object_, &record_);
        record_.core = core_.get();
        record_.output = CreateOutputState(&record_);
        ASSERT_NE(record_.output, nullptr);
        record_.encoder = CreateEncoder(core_.get(), nullptr);
        ASSERT_EQ(OpenEncoderOnHandle(record_.encoder, printer_), 0);
        // The job's second marking block, which made it a stored job.
        record_.markingBlocks[1].data = static_cast<BYTE*>(GlobalAlloc(GMEM_FIXED, 4));
        std::memcpy(record_.markingBlocks[1].data, "MK02", 4);
        record_.markingBlocks[1].size = 4;
    }
    void TearDown() override {
        if (record_.encoder) {
            EndEncoderOutput(record_.encoder);
            DestroyEncoder(record_.encoder);
        }
        if (record_.markingBlocks[1].data) GlobalFree(record_.markingBlocks[1].data);
        record_.markingBlocks[1] = {0, nullptr};
        FreeOutputState(record_.output);
        record_.output = nullptr;
        delete[] record_.folderStoreFileName;
        record_.folderStoreFileName = nullptr;
        object_.renderPdev = nullptr;
        SetDokvisClient(previousClient_);
        fake_.reset();
        FreeResourceStringDll();
        ResetHostHelperState();
        EndDocPrinter(printer_);
        session_.reset();
        cache_.reset();
        ClosePrinter(printer_);
        Qzpf::CResourceAccess::Instance().Reset();
        MachineTest::TearDown();
    }

    // The stored job: a temporary file of known bytes the record names.
    std::u16string StoreJob(const std::string& bytes = kStoredJob) {
        WCHAR folder[MAX_PATH + 1] = {};
        GetTempPathW(MAX_PATH + 1, folder);
        const std::u16string path = std::u16string(qz::WView(folder)) + u"QZP-stored.tmp";
        std::ofstream(qz::NativePath(path), std::ios::binary) << bytes;
        record_.folderStoreFileName = new WCHAR[path.size() + 1];
        std::copy_n(path.c_str(), path.size() + 1, record_.folderStoreFileName);
        return path;
    }

    // The spooler's jobs on the printer (ids in order) and their bytes.
    std::vector<std::string> JobsBytes() {
        EndEncoderOutput(record_.encoder);
        std::vector<DWORD> ids = qztest::QueuedAndPrintedJobIds(kPrinterName);
        std::sort(ids.begin(), ids.end());
        std::vector<std::string> bytes;
        for (DWORD id : ids) {
            const std::vector<BYTE> data = qz::ReadJobData(id);
            bytes.emplace_back(data.begin(), data.end());
        }
        return bytes;
    }

    static bool Exists(const std::u16string& path) {
        return GetFileAttributesW(reinterpret_cast<LPCWSTR>(path.c_str())) !=
               INVALID_FILE_ATTRIBUTES;
    }

    HANDLE printer_ = nullptr;
    DWORD jobId_ = 0;
    std::unique_ptr<Qzpf::CDQDSingleton> cache_;
    std::unique_ptr<qztest::SettingsSession> session_;
    rendertest::SessionPdev object_;
    RENDER_PDEV record_;
    std::unique_ptr<ItemCore> core_;
    std::unique_ptr<FakeMarkingLibrary> fake_;
    qztest::RecordingDokvis monitor_;
    DokvisClient* previousClient_ = nullptr;
};

// Three marked copies: the first carries the job's own registration and goes
// into the job, the others are registered anew and each leaves as a job of
// its own; the stored file and the module's temporary file are gone.
TEST_F(JobMarkingTest, EachMarkedCopyOfAStoredJobLeavesOnce) {
    fake_->Script("IDs=264;NumOfOutputs=3");
    record_.output->markedCopies = 3;
    object_.GetJob()->record.info.SetString(Qzpf::kJiMonitorClientId, "CL.OWN");
    core_->items = {{8201, 1}, {1321, 1}};
    monitor_.numberJobs = true;
    const std::u16string stored = StoreJob();
    ASSERT_EQ(SendStoredJobMarked(&record_), 0);
    EXPECT_EQ(record_.folderStoreFileName, nullptr);
    // (Each availability check of the monitor opens a session too: the new
    // registrations are the monitor's second and fourth.)
    EXPECT_FALSE(Exists(stored));
    EXPECT_THAT(JobsBytes(), ElementsAre(std::string("MARK 1 CL.OWN\n") + kStoredJob,
                                         std::string("MARK 2 CL.J2\n") + kStoredJob,
                                         std::string("MARK 3 CL.J4\n") + kStoredJob));
    // The monitor's records of the two new registrations name the document.
    ASSERT_EQ(monitor_.jobs.size(), 2u);
    for (const auto& job : monitor_.jobs) {
        ASSERT_EQ(job.size(), 812u);
        EXPECT_STREQ(reinterpret_cast<const char*>(job.data() + 336), "Marked report");
    }
    // Each copy's monitor program is started once it was sent.
    EXPECT_EQ(std::count_if(monitor_.calls.begin(), monitor_.calls.end(),
                            [](const std::string& c) { return c.rfind("Exec(", 0) == 0; }),
              2);
    // The module was handed the stored file for each copy; its outputs are gone.
    std::vector<std::string> marks;
    for (const std::string& call : fake_->TakeCalls())
        if (call.rfind("AddVT(", 0) == 0) marks.push_back(call);
    ASSERT_EQ(marks.size(), 3u);
    for (size_t i = 0; i < marks.size(); ++i) {
        EXPECT_THAT(marks[i], HasSubstr("QZP-stored.tmp,"));
        EXPECT_THAT(marks[i], HasSubstr("," + std::to_string(i + 1) + ") -> 1"));
        const std::string output = marks[i].substr(marks[i].find(".tmp,") + 5);
        EXPECT_FALSE(Exists(qz::ToUtf16(output.substr(0, output.find(',')))));
    }
}

// The job's marking values ask for the marked copies: a set flag, then the
// module's count.
TEST_F(JobMarkingTest, TheJobsMarkingValuesGiveTheMarkedCopyCount) {
    const struct {
        int32_t flag, count;
        uint32_t copies;
    } cases[] = {{1, 3, 3}, {1, 1, 1}, {0, 3, 0}, {2, 3, 0}, {1, 0, 0}, {1, -2, 0}};
    RENDER_JOB_RECORD& job = object_.GetJob()->record;
    job.marking[1] = {'M', 'K'};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.flag) + ", " + std::to_string(c.count));
        job.markingValues[0] = c.flag;
        job.markingValues[1] = c.count;
        record_.output->markedCopies = 77;
        PrepareJobLayout(&record_, nullptr, nullptr);
        EXPECT_EQ(record_.output->markedCopies, c.copies);
    }
}

// The marking pass where nothing marked leaves: no marked copies (the end of
// a job that asks for none hands its file to the folder copy instead, below),
// the module counts otherwise, or refuses the marks. The stored file goes in
// every case and the pass fails, which fails the end of the job.
TEST_F(JobMarkingTest, AStoredJobThatCannotBeMarkedFailsAndLeavesNoFile) {
    const struct {
        const char* what;
        const char* script;
        uint32_t copies;
        size_t jobsWithBytes;
    } cases[] = {
        {"no marked copies asked for", "IDs=264;NumOfOutputs=2", 0, 0},
        {"the module counts another number", "IDs=264;NumOfOutputs=3", 2, 0},
        {"the module refuses the marks", "IDs=264;NumOfOutputs=2;AddVT=0", 2, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        fake_->Script(c.script);
        record_.output->markedCopies = c.copies;
        const std::u16string stored = StoreJob();
        EXPECT_EQ(SendStoredJobMarked(&record_), -1);
        EXPECT_EQ(record_.folderStoreFileName, nullptr);
        EXPECT_FALSE(Exists(stored));
    }
    size_t withBytes = 0;
    for (const std::string& job : JobsBytes()) withBytes += job.empty() ? 0 : 1;
    EXPECT_EQ(withBytes, 0u);
}

// The folder copy of a job stored whole without marked copies: the stored
// file goes whole into the job's own output, with the job strings filled
// first; a write the spooler refuses answers -1. The file goes either way.
TEST_F(JobMarkingTest, TheFolderCopyHandsTheStoredFileToTheJobsOwnOutput) {
    object_.GetJob()->record.info.SetString(Qzpf::kJiDocumentName, "Marked report");
    // A stored job larger than the encoder's buffer, refused as it is written,
    // and one the buffer holds, refused as it is flushed.
    const std::string large(5000, 'J');
    const struct {
        const char* what;
        bool refused;
        std::string bytes;
        int result;
    } cases[] = {{"refused by the spooler as written", true, large, -1},
                 {"refused by the spooler as flushed", true, kStoredJob, -1},
                 {"taken", false, kStoredJob, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // A fresh output for each case: a refused write stays refused.
        EndEncoderOutput(record_.encoder);
        DestroyEncoder(record_.encoder);
        record_.encoder = CreateEncoder(core_.get(), nullptr);
        ASSERT_EQ(OpenEncoderOnHandle(record_.encoder, printer_), 0);
        record_.output->markingJobTexts = {};
        qz::SetWritePrinterFault([&c](DWORD, DWORD count) -> int64_t {
            return c.refused ? -1 : static_cast<int64_t>(count);
        });
        const std::u16string stored = StoreJob(c.bytes);
        const int result = CopyToFolderDestination(&record_);
        qz::SetWritePrinterFault({});
        EXPECT_EQ(result, c.result);
        EXPECT_EQ(record_.folderStoreFileName, nullptr);
        EXPECT_FALSE(Exists(stored));
        EXPECT_EQ(record_.output->markingJobTexts[2], u"Marked report");
    }
    EXPECT_THAT(JobsBytes(), ElementsAre(std::string(kStoredJob)));
}

}  // namespace
