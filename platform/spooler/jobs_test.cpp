/*
 * Checks how queued jobs are added, read back through GetJobW and removed, against a sample
 * printer installed afresh for each test. The fixture opens the printer, Report supplies a job
 * with known values, and Read makes the usual pair of calls, one for the size and one for the
 * data. The tests then compare the returned structures with the job put in, and look at buffer
 * limits, DEVMODE placement, error codes, queue positions and ids. The expected ids count from 1,
 * so they rely on each test starting with an empty queue.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "platform/gdi/devmode.h"
#include "platform/spooler/winspool.h"
#include "testing/spooler_fixture.h"

namespace {

constexpr char16_t kJobsPrinter[] = u"QZ Sample 5500";
constexpr char16_t kJobsDriver[] = u"QZ Sample 5500 PCL/PS-Series";

class SpoolJobTest : public qztest::FreshMachineTest {
  protected:
    // The base set-up has to run first, as the sample package is written to its `dir_`. The driver
    // must be installed before the printer can be opened, and a failed open stops the test before
    // its body runs.
    void SetUp() override {
        FreshMachineTest::SetUp();
        qz::InstallDriverPackage(qztest::WriteSamplePackage(dir_));
        std::u16string name = kJobsPrinter;
        PRINTER_DEFAULTSW defaults{nullptr, nullptr, PRINTER_ACCESS_USE};
        ASSERT_TRUE(OpenPrinterW(name.data(), &printer_, &defaults));
    }
    void TearDown() override {
        // Still null if SetUp failed before opening the printer, since TearDown runs in that case
        // too.
        if (printer_) ClosePrinter(printer_);
        FreshMachineTest::TearDown();
    }

    // The priority is not set here, yet FieldsOfBothLevels expects to read back 1.
    static qz::JobRecord Report() {
        qz::JobRecord job;
        job.document = u"Quarterly report.docx";
        job.user = u"alice";
        job.machine = u"\\\\WS-17";
        job.status = JOB_STATUS_SPOOLING;
        // SYSTEMTIME puts the day of the week before the day of the month: 2 is Tuesday, 17 the
        // day, and the time is 9:45:30.125.
        job.submitted = SYSTEMTIME{2026, 3, 2, 17, 9, 45, 30, 125};
        job.totalPages = 12;
        job.pagesPrinted = 3;
        job.size = 40960;
        return job;
    }

    // Reads a job with the size query first; empty on failure.
    std::vector<BYTE> Read(DWORD jobId, DWORD level) {
        DWORD needed = 0;
        // Success without a buffer would be wrong for an existing job, so it counts as a failure,
        // as does any error other than a short buffer.
        if (GetJobW(printer_, jobId, level, nullptr, 0, &needed)) return {};
        if (GetLastError() != ERROR_INSUFFICIENT_BUFFER) return {};
        std::vector<BYTE> buf(needed);
        if (!GetJobW(printer_, jobId, level, buf.data(), needed, &needed)) return {};
        return buf;
    }

    HANDLE printer_ = nullptr;
};

TEST_F(SpoolJobTest, SizeProtocolAtBothLevels) {
    const DWORD id = qz::AddJob(kJobsPrinter, Report());
    ASSERT_NE(id, 0u);
    for (DWORD level : {1u, 2u}) {
        SCOPED_TRACE(level);
        DWORD needed = 0;
        EXPECT_FALSE(GetJobW(printer_, id, level, nullptr, 0, &needed));
        EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);
        // Strictly greater, because the strings need room beyond the structure.
        ASSERT_GT(needed, level == 1 ? sizeof(JOB_INFO_1W) : sizeof(JOB_INFO_2W));

        // One byte short: refused, nothing written, the same size reported.
        std::vector<BYTE> buf(needed + 1, 0xCD);
        DWORD again = 0;
        EXPECT_FALSE(GetJobW(printer_, id, level, buf.data(), needed - 1, &again));
        EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);
        EXPECT_EQ(again, needed);
        for (BYTE b : buf) ASSERT_EQ(b, 0xCD);

        // Exact: every string lies inside the buffer, the guard byte after it is untouched.
        ASSERT_TRUE(GetJobW(printer_, id, level, buf.data(), needed, &again));
        EXPECT_EQ(again, needed);
        EXPECT_EQ(buf[needed], 0xCD);
        // Copied out to read it without casting the byte buffer; its pointers still lead into
        // `buf`, which must outlive their use.
        JOB_INFO_1W one;
        std::memcpy(&one, buf.data(), sizeof one);  // the leading fields agree at both levels
        for (const WCHAR* s : {one.pPrinterName, one.pMachineName, one.pUserName, one.pDocument}) {
            const BYTE* p = reinterpret_cast<const BYTE*>(s);
            ASSERT_GE(p, buf.data());
            // The added 1 counts the terminator, so a string whose last character fits but whose
            // terminator does not would fail.
            ASSERT_LE(p + (std::u16string(s).size() + 1) * sizeof(WCHAR), buf.data() + needed);
        }
    }
}

TEST_F(SpoolJobTest, FieldsOfBothLevels) {
    qz::AddJob(kJobsPrinter, Report());  // ahead in the queue
    qz::JobRecord second = Report();
    second.document = u"Letter";
    second.statusText = u"Paper jam";
    const DWORD id = qz::AddJob(kJobsPrinter, second);
    // The job added just before took id 1, which the end of this test reads back.
    ASSERT_EQ(id, 2u);

    std::vector<BYTE> buf1 = Read(id, 1);
    ASSERT_FALSE(buf1.empty());
    JOB_INFO_1W one;
    std::memcpy(&one, buf1.data(), sizeof one);
    EXPECT_EQ(one.JobId, id);
    EXPECT_EQ(std::u16string(one.pPrinterName), kJobsPrinter);
    EXPECT_EQ(std::u16string(one.pMachineName), u"\\\\WS-17");
    EXPECT_EQ(std::u16string(one.pUserName), u"alice");
    EXPECT_EQ(std::u16string(one.pDocument), u"Letter");
    EXPECT_EQ(std::u16string(one.pDatatype), u"RAW");
    EXPECT_EQ(std::u16string(one.pStatus), u"Paper jam");
    EXPECT_EQ(one.Status, JOB_STATUS_SPOOLING);
    EXPECT_EQ(one.Priority, 1u);
    // Second because the first job is still queued; the position matches the id here only since
    // nothing has been removed.
    EXPECT_EQ(one.Position, 2u);
    EXPECT_EQ(one.TotalPages, 12u);
    EXPECT_EQ(one.PagesPrinted, 3u);
    EXPECT_EQ(one.Submitted.wYear, 2026);
    EXPECT_EQ(one.Submitted.wDay, 17);
    EXPECT_EQ(one.Submitted.wMilliseconds, 125);

    std::vector<BYTE> buf2 = Read(id, 2);
    ASSERT_FALSE(buf2.empty());
    JOB_INFO_2W two;
    std::memcpy(&two, buf2.data(), sizeof two);
    EXPECT_EQ(two.JobId, id);
    EXPECT_EQ(std::u16string(two.pDocument), u"Letter");
    // There is no separate name to notify in the job; the user's name is reported in both places.
    EXPECT_EQ(std::u16string(two.pNotifyName), u"alice");
    EXPECT_EQ(std::u16string(two.pPrintProcessor), u"winprint");
    EXPECT_EQ(std::u16string(two.pParameters), u"");
    EXPECT_EQ(std::u16string(two.pDriverName), kJobsDriver);
    // Report sets no DEVMODE, so the pointer must be null rather than lead to an empty area.
    EXPECT_EQ(two.pDevMode, nullptr);
    EXPECT_EQ(two.Size, 40960u);
    EXPECT_EQ(two.Submitted.wHour, 9);
    EXPECT_EQ(two.PagesPrinted, 3u);

    // Without a status text pStatus is null.
    std::vector<BYTE> first = Read(1, 1);
    ASSERT_FALSE(first.empty());
    std::memcpy(&one, first.data(), sizeof one);
    EXPECT_EQ(one.pStatus, nullptr);
    EXPECT_EQ(one.Position, 1u);
}

TEST_F(SpoolJobTest, DevModeOfLevelTwoIsAlignedAndClearOfStrings) {
    qz::JobRecord job = Report();
    DEVMODEW dm{};
    dm.dmSize = sizeof(DEVMODEW);
    dm.dmDriverExtra = 3;  // an odd size
    dm.dmCopies = 4;
    // The three driver bytes after the structure hold 0x5A, so a string running into them would
    // show. With 220 bytes of DEVMODEW the total is 223, which forces one byte of padding before
    // the strings.
    job.devMode.assign(sizeof dm + 3, 0x5A);
    std::memcpy(job.devMode.data(), &dm, sizeof dm);
    const DWORD id = qz::AddJob(kJobsPrinter, job);

    std::vector<BYTE> buf = Read(id, 2);
    ASSERT_FALSE(buf.empty());
    JOB_INFO_2W two;
    std::memcpy(&two, buf.data(), sizeof two);
    ASSERT_NE(two.pDevMode, nullptr);
    // GetJobW aligns the offset within the buffer; the address is aligned as well because the
    // vector's storage starts on a suitable boundary.
    EXPECT_EQ(reinterpret_cast<uintptr_t>(two.pDevMode) % 8, 0u);
    const BYTE* at = reinterpret_cast<const BYTE*>(two.pDevMode);
    EXPECT_EQ(std::memcmp(at, job.devMode.data(), job.devMode.size()), 0);
    // The strings written after the DEVMODE did not overwrite its last byte.
    EXPECT_EQ(std::u16string(two.pDocument), job.document);
    EXPECT_LE(at + job.devMode.size(), reinterpret_cast<const BYTE*>(two.pDocument));
}

TEST_F(SpoolJobTest, RefusedQueries) {
    const DWORD id = qz::AddJob(kJobsPrinter, Report());
    // Each case has a single bad argument, so the expected error can come from one check only.
    // Level 3 is refused here although EnumJobsW accepts it.
    const struct {
        HANDLE printer;
        DWORD jobId;
        DWORD level;
        DWORD error;
    } cases[] = {
        {printer_, id + 1, 1, ERROR_INVALID_PARAMETER},  // unknown job
        {printer_, 0, 2, ERROR_INVALID_PARAMETER},      {printer_, id, 0, ERROR_INVALID_LEVEL},
        {printer_, id, 3, ERROR_INVALID_LEVEL},         {nullptr, id, 1, ERROR_INVALID_HANDLE},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.jobId << " level " << c.level);
        DWORD needed = 77;
        BYTE buf[512];
        // Clears the error left by the case before, which might otherwise pass for this one's.
        SetLastError(0);
        EXPECT_FALSE(GetJobW(c.printer, c.jobId, c.level, buf, sizeof buf, &needed));
        EXPECT_EQ(GetLastError(), c.error);
    }
    DWORD needed = 0;
    // The size pointer is required even for a plain size query.
    EXPECT_FALSE(GetJobW(printer_, id, 1, nullptr, 0, nullptr));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
    EXPECT_FALSE(GetJobW(printer_, id, 1, nullptr, 0, &needed));
    EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);  // the job itself is fine
}

TEST_F(SpoolJobTest, AddAndRemove) {
    EXPECT_EQ(qz::AddJob(u"No Such Printer", Report()), 0u);
    EXPECT_EQ(qz::AddJob(u"", Report()), 0u);
    const DWORD a = qz::AddJob(u"qz sample 5500", Report());  // names compare without case
    const DWORD b = qz::AddJob(kJobsPrinter, Report());
    EXPECT_EQ(a, 1u);
    EXPECT_EQ(b, 2u);

    EXPECT_TRUE(qz::RemoveJob(kJobsPrinter, a));
    // The second removal finds no job and has to say so; an unknown printer gives the same result.
    EXPECT_FALSE(qz::RemoveJob(kJobsPrinter, a));
    EXPECT_FALSE(qz::RemoveJob(u"No Such Printer", b));
    DWORD needed = 0;
    EXPECT_FALSE(GetJobW(printer_, a, 1, nullptr, 0, &needed));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
    EXPECT_FALSE(Read(b, 1).empty());  // the other job stays, now first in the queue
    JOB_INFO_1W one;
    std::vector<BYTE> buf = Read(b, 1);
    std::memcpy(&one, buf.data(), sizeof one);
    // The position went from 2 to 1 while the id stayed 2: clients must hold on to a job by its
    // id, not its position.
    EXPECT_EQ(one.Position, 1u);

    // Ids are not reused after a removal.
    EXPECT_EQ(qz::AddJob(kJobsPrinter, Report()), 3u);
}

}  // namespace
