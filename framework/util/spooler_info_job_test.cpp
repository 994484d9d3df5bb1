/*
 * Checks the job holder against a job added to the test printer: what it holds at levels 1 and 2,
 * and what remains after a read fails. Each test adds its own job and then calls Refresh, since
 * constructing a holder reads nothing. The failure tests look at the raw buffer as well as the
 * typed records, because a typed getter also returns null when the level does not match.
 */
#include <gtest/gtest.h>

#include <string>

#include "framework/util/spooler_info.h"
#include "framework/util/testing/printer_fixture.h"

namespace Qzpf {
namespace {

using JobInfoTest = utiltest::PrinterTest;

qz::JobRecord SampleJob() {
    qz::JobRecord job;
    job.document = u"Invoice 0042.pdf";
    job.user = u"bob";
    job.machine = u"\\\\BOOKKEEPING";
    job.status = JOB_STATUS_PRINTING;
    // SYSTEMTIME puts the weekday third, before the day, so 5 is the weekday, 27 the day and 16
    // the hour that the level 2 checks expect in wHour.
    job.submitted = SYSTEMTIME{2026, 11, 5, 27, 16, 4, 59, 7};
    job.totalPages = 2;
    return job;
}

TEST_F(JobInfoTest, RefreshReadsTheJobAtEitherLevel) {
    ASSERT_NE(printer_, nullptr);
    const DWORD id = qz::AddJob(utiltest::kTestPrinter, SampleJob());
    ASSERT_NE(id, 0u);

    CJobInfo one(printer_, id, 1);
    EXPECT_EQ(one.GetBuffer(), nullptr);  // nothing read before the first refresh
    ASSERT_TRUE(one.Refresh());
    const JOB_INFO_1W* info1 = one.GetInfo1();
    ASSERT_NE(info1, nullptr);
    EXPECT_EQ(one.GetInfo2(), nullptr);  // not the level read
    EXPECT_EQ(info1->JobId, id);
    EXPECT_EQ(std::u16string(info1->pUserName), u"bob");
    EXPECT_EQ(std::u16string(info1->pMachineName), u"\\\\BOOKKEEPING");
    EXPECT_EQ(std::u16string(info1->pDocument), u"Invoice 0042.pdf");
    EXPECT_EQ(std::u16string(info1->pPrinterName), utiltest::kTestPrinter);
    EXPECT_EQ(info1->Submitted.wYear, 2026);
    EXPECT_EQ(info1->Submitted.wMonth, 11);
    EXPECT_EQ(info1->Submitted.wSecond, 59);

    CJobInfo two(printer_, id, 2);
    ASSERT_TRUE(two.Refresh());
    const JOB_INFO_2W* info2 = two.GetInfo2();
    ASSERT_NE(info2, nullptr);
    EXPECT_EQ(two.GetInfo1(), nullptr);
    EXPECT_EQ(std::u16string(info2->pUserName), u"bob");
    EXPECT_EQ(std::u16string(info2->pDocument), u"Invoice 0042.pdf");
    EXPECT_EQ(std::u16string(info2->pDriverName), utiltest::kTestDriver);
    EXPECT_EQ(info2->Submitted.wHour, 16);
    EXPECT_EQ(info2->Status, JOB_STATUS_PRINTING);
}

TEST_F(JobInfoTest, MissingJobOrBadQueryLeavesTheHolderEmpty) {
    const DWORD id = qz::AddJob(utiltest::kTestPrinter, SampleJob());
    const struct {
        HANDLE printer;
        DWORD jobId;
        DWORD level;
    } cases[] = {
        {printer_, id + 100, 1},  // no such job
        {printer_, id, 3},        // no such level
        {reinterpret_cast<HANDLE>(static_cast<uintptr_t>(0x7777)), id, 1},
    };
    for (const auto& c : cases) {
        CJobInfo info(c.printer, c.jobId, c.level);
        EXPECT_FALSE(info.Refresh());
        // In the level 3 case both typed getters would be null whatever was read, so this check is
        // the one that shows the holder is empty.
        EXPECT_EQ(info.GetBuffer(), nullptr);
        EXPECT_EQ(info.GetInfo1(), nullptr);
        EXPECT_EQ(info.GetInfo2(), nullptr);
    }
}

TEST_F(JobInfoTest, RefreshAfterTheJobIsRemovedDropsTheOldBuffer) {
    const DWORD id = qz::AddJob(utiltest::kTestPrinter, SampleJob());
    CJobInfo info(printer_, id, 2);
    ASSERT_TRUE(info.Refresh());
    ASSERT_NE(info.GetInfo2(), nullptr);

    ASSERT_TRUE(qz::RemoveJob(utiltest::kTestPrinter, id));
    // Read clears the holder before it queries, so the record seen above is gone even though this
    // read fails; a pointer kept from it would dangle.
    EXPECT_FALSE(info.Refresh());
    EXPECT_EQ(info.GetBuffer(), nullptr);
    EXPECT_EQ(info.GetInfo2(), nullptr);
}

}  // namespace
}  // namespace Qzpf
