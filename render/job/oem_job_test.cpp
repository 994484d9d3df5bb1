// The job object's document entries on a PDEV object: the state a document
// start leaves, which start loads the job-information file, and the job's
// strings handed to the document bodies.
#include "render/job/oem_job.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "framework/util/trace_log.h"
#include "framework/util/trace_log_seams.h"
#include "platform/kernel/machine.h"
#include "render/testing/table_manager.h"
#include "testing/machine_fixture.h"

namespace {

DWORD gLoadedJob = 0;
void RecordLoad(COemPDEV*, DWORD jobId) {
    gLoadedJob = jobId;
}
BOOL Body(SURFOBJ*, LPWSTR, DWORD) {
    return TRUE;
}

class OemJobTest : public testing::Test {
  protected:
    void SetUp() override {
        devobj_.pdevOEM = &pdev_;
        surface_.dhpdev = reinterpret_cast<DHPDEV>(&devobj_);
        gLoadedJob = 0;
        SetJobInformationFileLoader(&RecordLoad);
    }
    void TearDown() override { SetJobInformationFileLoader(nullptr); }
    BOOL StartDoc(DWORD jobId) {
        std::u16string name = u"report";
        return RunStartDoc(&surface_, name.data(), jobId, &Body);
    }

    rendertest::TablePdev pdev_;
    DEVOBJ devobj_{};
    SURFOBJ surface_{};
};

TEST_F(OemJobTest, TheDocumentStartMakesTheJobAndItsState) {
    // Without the configuration plug-in's announcement the job-information
    // file is loaded for the job.
    ASSERT_TRUE(StartDoc(42));
    EXPECT_EQ(pdev_.state, kPdevStateStartedAlone);
    EXPECT_EQ(gLoadedJob, 42u);
    ASSERT_NE(pdev_.GetJob(), nullptr);
    // After an announcement the configuration plug-in hands the job over itself.
    gLoadedJob = 0;
    pdev_.state = kPdevStateAnnounced;
    ASSERT_TRUE(StartDoc(43));
    EXPECT_EQ(pdev_.state, kPdevStateStartedAnnounced);
    EXPECT_EQ(gLoadedJob, 0u);
    // No job ID: no job.
    pdev_.SetJob(nullptr);
    ASSERT_TRUE(StartDoc(0));
    EXPECT_EQ(pdev_.GetJob(), nullptr);
}

TEST_F(OemJobTest, TheJobsStringsAreCopied) {
    JOB_STRINGS strings{};
    EXPECT_EQ(CopyJobInfoStrings(&pdev_, &strings), 0);  // no job yet
    ASSERT_TRUE(StartDoc(7));
    Qzpf::CJobInfoRecord& r = pdev_.GetJob()->record.info;
    r.SetString(Qzpf::kJiHostName, "HOST");
    r.SetString(Qzpf::kJiHostAddress, "192.168.100.200");
    r.SetString(Qzpf::kJiUserName, "Operator");
    ASSERT_EQ(CopyJobInfoStrings(&pdev_, &strings), 1);
    EXPECT_EQ(std::u16string(strings.hostName), u"HOST");
    EXPECT_EQ(std::u16string(strings.ipAddress), u"192.168.100.200");
    EXPECT_EQ(std::u16string(strings.userName), u"Operator");
    EXPECT_EQ(CopyJobInfoStrings(nullptr, &strings), 0);
    EXPECT_EQ(CopyJobInfoStrings(&pdev_, nullptr), 0);
}

BOOL PageBody(SURFOBJ*) {
    return TRUE;
}

// The DEVMODE dump at each page start goes to the debug log only while its
// switch (0x200000) is on, whatever else the switch asks for.
class OemJobLogTest : public qztest::MachineTest {
  protected:
    void TearDown() override {
        Qzpf::ResetTraceLogForTesting();
        qztest::MachineTest::TearDown();
    }
};

TEST_F(OemJobLogTest, ThePageStartsDumpFollowsItsSwitch) {
    rendertest::TablePdev pdev;
    DEVOBJ devobj{};
    devobj.pdevOEM = &pdev;
    SURFOBJ surface{};
    surface.dhpdev = reinterpret_cast<DHPDEV>(&devobj);
    const struct {
        const char* log;
        bool dumped;
    } cases[] = {{"0x3", false}, {"0x200003", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.log);
        writeFile(u"C:\\Drivers\\log.cfg", std::string("[Log]\nLog=") + c.log + "\n");
        Qzpf::ResetTraceLogForTesting();
        std::filesystem::remove(qz::NativePath(u"C:\\DEBUG_LOG\\DEBUG_LOG.txt"));
        Qzpf::SetLogSwitchFile(u"C:\\Drivers\\log.cfg");
        Qzpf::DecideCallTraceFlag();  // reads the switch, as the device's set-up does
        EXPECT_TRUE(RunStartPage(&surface, &PageBody));
        Qzpf::ResetTraceLogForTesting();
        EXPECT_EQ(readFile(u"C:\\DEBUG_LOG\\DEBUG_LOG.txt").find("<UNI::OEMStartPage>") !=
                      std::string::npos,
                  c.dumped);
    }
}

}  // namespace
