// The document bodies' own rules on a render device record: a failed end of
// the document is reported as one, the fax page limit is told to the user
// once, and a device reset during a document is refused in the states that
// cannot take it.
#include "render/job/doc_bodies.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "platform/base/text.h"
#include "platform/kernel/fileapi.h"
#include "platform/kernel/machine.h"
#include "platform/spooler/winspool.h"
#include "render/job/page_sequence.h"
#include "render/settings/job_settings.h"
#include "render/testing/fake_render_core.h"
#include "render/testing/table_manager.h"

namespace qztest {
namespace {

class DocBodiesTest : public RenderJobTest {
  protected:
    void SetUp() override {
        RenderJobTest::SetUp();
        pdev_.pdevObject = &object_;
        object_.renderPdev = &pdev_;
        pdev_.spoolJobId = jobId_;
    }
    void TearDown() override {
        object_.renderPdev = nullptr;
        pdev_.pdevObject = nullptr;
        RenderJobTest::TearDown();
    }
    std::u16string JobStatus() {
        DWORD needed = 0;
        GetJobW(printer_, jobId_, 1, nullptr, 0, &needed);
        std::vector<BYTE> info(needed ? needed : 1);
        if (!needed || !GetJobW(printer_, jobId_, 1, info.data(), needed, &needed)) return u"?";
        const auto* job = reinterpret_cast<const JOB_INFO_1W*>(info.data());
        return job->pStatus ? std::u16string(qz::WView(job->pStatus)) : std::u16string();
    }

    void SetJobStatus(std::u16string text) {
        DWORD needed = 0;
        GetJobW(printer_, jobId_, 1, nullptr, 0, &needed);
        std::vector<BYTE> info(needed ? needed : 1);
        ASSERT_TRUE(needed && GetJobW(printer_, jobId_, 1, info.data(), needed, &needed));
        reinterpret_cast<JOB_INFO_1W*>(info.data())->pStatus = text.data();
        ASSERT_TRUE(SetJobW(printer_, jobId_, 1, info.data(), 0));
    }

    rendertest::TablePdev object_;
};

TEST_F(DocBodiesTest, AFailedEndOfDocumentIsReportedAsOne) {
    // A job whose pages are stored, but no page made it into the store: the
    // replay fails and the end of the document must say so.
    pdev_.pageEmission.emissionFlags = kPageDocumentOpen | kPageEmissionStarted;
    pdev_.pageEmission.pageCount = 1;
    pdev_.pageEmission.storeState = 0x8000;
    pdev_.jobSettings.storePages = 1;
    EXPECT_EQ(FinishJob(&pdev_), -1);
    EXPECT_EQ(pdev_.pageEmission.emissionFlags & (kPageDocumentOpen | kPageEmissionStarted), 0u);
    // Once closed, or when aborted, there is nothing to finish.
    EXPECT_EQ(FinishJob(&pdev_), -1);
    pdev_.pageEmission.emissionFlags = kPageDocumentOpen | kPageAborted;
    EXPECT_EQ(FinishJob(&pdev_), -1);
    EXPECT_EQ(FinishJob(nullptr), -1);
}

// A folder-store job's output has nowhere to go: the end of the document
// fails and its temporary file does not stay behind.
TEST_F(DocBodiesTest, AFolderStoreJobFailsAndLeavesNoTemporaryFile) {
    WCHAR temp[MAX_PATH + 1] = {};
    ASSERT_GT(GetTempPathW(MAX_PATH + 1, temp), 0u);
    const auto files = [&] {
        std::set<std::string> names;
        for (const auto& e : std::filesystem::directory_iterator(qz::NativePath(temp)))
            names.insert(e.path().filename().string());
        return names;
    };
    const std::set<std::string> before = files();
    pdev_.encoder = encoder_;
    pdev_.pageEmission.emissionFlags = kPageDocumentOpen | kPageEmissionStarted;
    pdev_.pageEmission.pageCount = 1;
    pdev_.pageEmission.storeState = 0x8000;
    pdev_.jobSettings.storePages = 1;
    pdev_.jobSettings.folderStore = 1;
    EXPECT_EQ(FinishJob(&pdev_), -1);
    EXPECT_EQ(pdev_.folderStoreFileName, nullptr);
    for (const std::string& name : files()) EXPECT_TRUE(before.count(name)) << name;
}

// The device font table a document selects: the 7-entry one for a device
// with Heisei fonts and without Ryobi fonts, the 15-entry one otherwise.
TEST_F(DocBodiesTest, TheDeviceFontTableFollowsTheDevicesFonts) {
    const struct {
        bool ryobi, heisei;
        int32_t set;
    } cases[] = {
        {false, false, 1},
        {false, true, 0},
        {true, false, 1},
        {true, true, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.ryobi ? "Ryobi" : "no Ryobi") + ", " +
                     (c.heisei ? "Heisei" : "no Heisei"));
        object_.manager.globals["*CapSupport_RYOBI_FONT:"] = c.ryobi ? "True" : "False";
        object_.manager.globals["*CapSupport_HEISEI_FONT:"] = c.heisei ? "True" : "False";
        pdev_.fonts.deviceFontSet = -1;
        EXPECT_EQ(SelectDeviceFontSet(&pdev_), 0);
        EXPECT_EQ(pdev_.fonts.deviceFontSet, c.set);
    }
}

TEST_F(DocBodiesTest, TheFaxPageLimitIsToldOnce) {
    object_.manager.options["PDLKind"] = "RXPL";
    pdev_.jobSettings.jobMode = kJobModeFax;
    pdev_.pageEmission.pageNumber = kFaxSideLimit - 1;
    EXPECT_EQ(IsPageLimitReached(&pdev_), 0);
    EXPECT_EQ(JobStatus(), u"");
    pdev_.pageEmission.pageNumber = kFaxSideLimit;
    EXPECT_EQ(IsPageLimitReached(&pdev_), 1);
    EXPECT_NE(pdev_.optionWord & kPdevPageLimit, 0u);
    EXPECT_EQ(JobStatus(), u"Fax page limit reached: only the first 250 pages are sent");
    // Later pages are suppressed without telling it again.
    SetJobStatus(u"Printing");
    ++pdev_.pageEmission.pageNumber;
    EXPECT_EQ(IsPageLimitReached(&pdev_), 1);
    EXPECT_EQ(JobStatus(), u"Printing");
    // Other languages and other job modes have no limit.
    object_.manager.options["PDLKind"] = "ZLT";
    EXPECT_EQ(IsPageLimitReached(&pdev_), 0);
    object_.manager.options["PDLKind"] = "RXPL";
    pdev_.jobSettings.jobMode = 0;
    EXPECT_EQ(IsPageLimitReached(&pdev_), 0);
}

TEST_F(DocBodiesTest, ResetDuringADocument) {
    RENDER_PDEV next;
    const struct {
        const char* what;
        uint32_t oldFlags, newFlags;
        int result;
    } cases[] = {
        {"between pages", kPageDocumentOpen, 0, 0},
        {"the old device aborted", kPageDocumentOpen | kPageAborted, 0, -1},
        {"the new device aborted", kPageDocumentOpen, kPageAborted, -1},
        {"the new device has a page with content", kPageDocumentOpen, kPageHasContent, -1},
    };
    for (const auto& c : cases) {
        pdev_.pageEmission.emissionFlags = c.oldFlags;
        next.pageEmission.emissionFlags = c.newFlags;
        EXPECT_EQ(MarkGeometryChanged(&next, &pdev_), c.result) << c.what;
        EXPECT_EQ((next.pageEmission.emissionFlags & kPageGeometryChanged) != 0, c.result == 0)
            << c.what;
    }
    EXPECT_EQ(MarkGeometryChanged(nullptr, &pdev_), -1);
    EXPECT_EQ(MarkGeometryChanged(&next, nullptr), -1);
}

}  // namespace
}  // namespace qztest
