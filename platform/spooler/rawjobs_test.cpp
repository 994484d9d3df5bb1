#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include "platform/spooler/jobtable.h"
#include "platform/spooler/spooler_seams.h"
#include "platform/spooler/winspool.h"
#include "testing/spooler_fixture.h"

namespace {

constexpr char16_t kRawPrinter[] = u"QZ Sample 5500";

class RawJobTest : public qztest::FreshMachineTest {
  protected:
    void SetUp() override {
        FreshMachineTest::SetUp();
        qz::InstallDriverPackage(qztest::WriteSamplePackage(dir_));
        // These tests look at jobs after their end: the printer keeps its
        // printed jobs, as "Keep printed documents" does.
        ASSERT_TRUE(qz::SetPrinterAttributes(
            kRawPrinter, PRINTER_ATTRIBUTE_LOCAL | PRINTER_ATTRIBUTE_KEEPPRINTEDJOBS));
        std::u16string name = kRawPrinter;
        ASSERT_TRUE(OpenPrinterW(name.data(), &printer_, nullptr));
    }
    void TearDown() override {
        qz::SetWritePrinterFault({});
        if (printer_) ClosePrinter(printer_);
        FreshMachineTest::TearDown();
    }
    DWORD Start(std::u16string doc, const char16_t* type = u"RAW") {
        std::u16string t = type ? type : u"";
        DOC_INFO_1W info{doc.data(), nullptr, type ? t.data() : nullptr};
        return StartDocPrinterW(printer_, 1, reinterpret_cast<LPBYTE>(&info));
    }
    BOOL Write(const std::string& bytes, DWORD* written) {
        return WritePrinter(printer_, const_cast<char*>(bytes.data()),
                            static_cast<DWORD>(bytes.size()), written);
    }
    static std::string Text(const std::vector<BYTE>& v) { return std::string(v.begin(), v.end()); }

    HANDLE printer_ = nullptr;
};

TEST_F(RawJobTest, BytesOfEachJobLandInItsOwnFile) {
    const DWORD first = Start(u"one");
    ASSERT_NE(first, 0u);
    DWORD n = 0;
    ASSERT_TRUE(StartPagePrinter(printer_));
    ASSERT_TRUE(Write("abc", &n));
    EXPECT_EQ(n, 3u);
    ASSERT_TRUE(Write(std::string("\0\x1b", 2), &n));
    ASSERT_TRUE(EndPagePrinter(printer_));
    // A second document on the same handle only after the first ended.
    EXPECT_EQ(Start(u"too early"), 0u);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PRINTER_STATE);
    ASSERT_TRUE(EndDocPrinter(printer_));
    const DWORD second = Start(u"two");
    ASSERT_NE(second, 0u);
    EXPECT_NE(second, first);
    ASSERT_TRUE(Write("xyz", &n));
    ASSERT_TRUE(EndDocPrinter(printer_));

    EXPECT_EQ(Text(qz::ReadJobData(first)), std::string("abc\0\x1b", 5));
    EXPECT_EQ(Text(qz::ReadJobData(second)), "xyz");
    EXPECT_EQ(qz::JobIds(kRawPrinter), (std::vector<DWORD>{first, second}));

    DWORD needed = 0;
    GetJobW(printer_, first, 1, nullptr, 0, &needed);
    std::vector<BYTE> buf(needed);
    ASSERT_TRUE(GetJobW(printer_, first, 1, buf.data(), needed, &needed));
    const auto* info = reinterpret_cast<const JOB_INFO_1W*>(buf.data());
    EXPECT_EQ(qz::WView(info->pDocument), u"one");
    EXPECT_EQ(info->TotalPages, 1u);
    EXPECT_EQ(info->Status & JOB_STATUS_PRINTED, JOB_STATUS_PRINTED);
}

TEST_F(RawJobTest, CallsWithoutADocumentOrWithBadArgumentsFail) {
    DWORD n = 7;
    EXPECT_FALSE(Write("a", &n));
    EXPECT_EQ(GetLastError(), ERROR_SPL_NO_STARTDOC);
    EXPECT_EQ(n, 0u);
    EXPECT_FALSE(EndDocPrinter(printer_));
    EXPECT_FALSE(AbortPrinter(printer_));
    // The data type is "RAW" in any case; another name, of the same length too, is refused.
    for (const char16_t* type : {u"NT EMF 1.008", u"RAX", u"TXT", u"RA", u"RAWW"}) {
        EXPECT_EQ(Start(u"other type", type), 0u) << qz::ToUtf8(type);
        EXPECT_EQ(GetLastError(), ERROR_INVALID_DATATYPE);
    }
    EXPECT_NE(Start(u"raw in small letters", u"raw"), 0u);
    EXPECT_TRUE(EndDocPrinter(printer_));
    EXPECT_NE(Start(u"default type", nullptr), 0u);
    EXPECT_TRUE(EndDocPrinter(printer_));
    EXPECT_EQ(StartDocPrinterW(nullptr, 1, nullptr), 0u);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
}

TEST_F(RawJobTest, AbortRemovesTheJobAndItsBytes) {
    const DWORD id = Start(u"gone");
    DWORD n = 0;
    ASSERT_TRUE(Write("data", &n));
    ASSERT_TRUE(AbortPrinter(printer_));
    EXPECT_TRUE(qz::JobIds(kRawPrinter).empty());
    EXPECT_FALSE(std::filesystem::exists(qz::JobDataPath(id)));
}

TEST_F(RawJobTest, InjectedFailuresAndShortWrites) {
    const DWORD id = Start(u"faults");
    int calls = 0;
    qz::SetWritePrinterFault([&calls](DWORD, DWORD count) -> int64_t {
        ++calls;
        if (calls == 1) return -1;
        if (calls == 2) return 2;
        return count;
    });
    DWORD n = 9;
    EXPECT_FALSE(Write("lost", &n));
    EXPECT_EQ(GetLastError(), ERROR_DISK_FULL);
    EXPECT_EQ(n, 0u);
    EXPECT_TRUE(Write("short", &n));
    EXPECT_EQ(n, 2u);
    EXPECT_TRUE(Write("full", &n));
    EXPECT_EQ(n, 4u);
    ASSERT_TRUE(EndDocPrinter(printer_));
    EXPECT_EQ(Text(qz::ReadJobData(id)), "shfull");
}

// The bytes a job of the cross-process tests holds: its document name on each
// line, one line per write, `writes` writes per page.
std::string JobBytes(const std::string& document, int pages, int writes) {
    std::string bytes;
    for (int page = 0; page < pages; ++page)
        for (int w = 0; w < writes; ++w)
            bytes +=
                document + " page " + std::to_string(page) + " write " + std::to_string(w) + "\n";
    return bytes;
}

// Prints a whole job of `pages` pages through its own printer handle; its id, 0 on failure.
DWORD PrintJob(const std::string& document, int pages, int writes) {
    std::u16string name = kRawPrinter;
    HANDLE printer = nullptr;
    if (!OpenPrinterW(name.data(), &printer, nullptr)) return 0;
    std::u16string doc = qz::ToUtf16(document);
    DOC_INFO_1W info{doc.data(), nullptr, nullptr};
    DWORD id = StartDocPrinterW(printer, 1, reinterpret_cast<LPBYTE>(&info));
    for (int page = 0; id && page < pages; ++page) {
        if (!StartPagePrinter(printer)) id = 0;
        for (int w = 0; id && w < writes; ++w) {
            std::string line =
                document + " page " + std::to_string(page) + " write " + std::to_string(w) + "\n";
            DWORD n = 0;
            if (!WritePrinter(printer, line.data(), static_cast<DWORD>(line.size()), &n) ||
                n != line.size())
                id = 0;
        }
        if (id && !EndPagePrinter(printer)) id = 0;
    }
    if (id && !EndDocPrinter(printer)) id = 0;
    ClosePrinter(printer);
    return id;
}

// The document name and page count of a job as GetJobW reports them.
struct Reported {
    std::string document;
    DWORD pages = 0;
    DWORD size = 0;
    DWORD status = 0;
};
bool Report(HANDLE printer, DWORD id, Reported& out) {
    DWORD needed = 0;
    GetJobW(printer, id, 1, nullptr, 0, &needed);
    if (!needed) return false;
    std::vector<BYTE> buf(needed);
    if (!GetJobW(printer, id, 1, buf.data(), needed, &needed)) return false;
    JOB_INFO_1W info{};
    std::memcpy(&info, buf.data(), sizeof info);
    out.document = qz::ToUtf8(qz::WView(info.pDocument));
    out.pages = info.TotalPages;
    out.status = info.Status;
    GetJobW(printer, id, 2, nullptr, 0, &needed);
    buf.resize(needed);
    if (!GetJobW(printer, id, 2, buf.data(), needed, &needed)) return false;
    JOB_INFO_2W two{};
    std::memcpy(&two, buf.data(), sizeof two);
    out.size = two.Size;
    return true;
}

TEST_F(RawJobTest, ProcessesPrintingAtOnceEachKeepTheirOwnJobsWhole) {
    constexpr int kProcesses = 3;
    constexpr int kJobs = 6;
    constexpr int kPages = 3;
    constexpr int kWrites = 4;
    std::vector<pid_t> children;
    for (int p = 0; p < kProcesses; ++p) {
        const pid_t pid = ::fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            int failures = 0;
            for (int j = 0; j < kJobs; ++j)
                if (!PrintJob("p" + std::to_string(p) + "j" + std::to_string(j), kPages, kWrites))
                    ++failures;
            ::_exit(failures);
        }
        children.push_back(pid);
    }
    for (pid_t pid : children) {
        int status = 0;
        ASSERT_EQ(::waitpid(pid, &status, 0), pid);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    const std::vector<DWORD> ids = qz::JobIds(kRawPrinter);
    ASSERT_EQ(ids.size(), size_t{kProcesses * kJobs});
    std::set<std::string> documents;
    for (DWORD id : ids) {
        SCOPED_TRACE(id);
        Reported job;
        ASSERT_TRUE(Report(printer_, id, job));
        documents.insert(job.document);
        const std::string expected = JobBytes(job.document, kPages, kWrites);
        EXPECT_EQ(Text(qz::ReadJobData(id)), expected);
        EXPECT_EQ(job.pages, DWORD{kPages});
        EXPECT_EQ(job.size, expected.size());
        EXPECT_EQ(job.status & (JOB_STATUS_PRINTED | JOB_STATUS_SPOOLING), JOB_STATUS_PRINTED);
    }
    EXPECT_EQ(documents.size(), size_t{kProcesses * kJobs});  // every job once
}

TEST_F(RawJobTest, AJobKilledInTheMiddleGoesAtTheNextStartAndFinishedJobsStay) {
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        ::close(ready[0]);
        const DWORD done = PrintJob("finished", 2, 2);
        std::u16string name = kRawPrinter;
        HANDLE printer = nullptr;
        OpenPrinterW(name.data(), &printer, nullptr);
        std::u16string doc = u"killed";
        DOC_INFO_1W info{doc.data(), nullptr, nullptr};
        const DWORD id = StartDocPrinterW(printer, 1, reinterpret_cast<LPBYTE>(&info));
        DWORD n = 0;
        StartPagePrinter(printer);
        WritePrinter(printer, const_cast<char*>("partial"), 7, &n);
        const DWORD ids[2] = {done, id};
        [[maybe_unused]] const ssize_t w = ::write(ready[1], ids, sizeof ids);
        ::pause();  // killed here
        ::_exit(0);
    }
    ::close(ready[1]);
    DWORD ids[2] = {0, 0};
    ASSERT_EQ(::read(ready[0], ids, sizeof ids), static_cast<ssize_t>(sizeof ids));
    ::close(ready[0]);
    const auto [finished, killed] = ids;
    ASSERT_NE(finished, 0u);
    ASSERT_NE(killed, 0u);
    // While its process lives, a later start leaves the open job alone.
    const DWORD meanwhile = Start(u"meanwhile");
    ASSERT_NE(meanwhile, 0u);
    ASSERT_TRUE(AbortPrinter(printer_));
    EXPECT_EQ(qz::JobIds(kRawPrinter), (std::vector<DWORD>{finished, killed}));
    EXPECT_EQ(Text(qz::ReadJobData(killed)), "partial");

    ASSERT_EQ(::kill(pid, SIGKILL), 0);
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    // Asking about jobs changes nothing; the next start removes the killed one.
    EXPECT_EQ(qz::JobIds(kRawPrinter), (std::vector<DWORD>{finished, killed}));
    const DWORD next = Start(u"next");
    ASSERT_NE(next, 0u);
    EXPECT_GT(meanwhile, killed);
    EXPECT_GT(next, meanwhile);  // the aborted job's id is not given again
    EXPECT_EQ(qz::JobIds(kRawPrinter), (std::vector<DWORD>{finished, next}));
    EXPECT_FALSE(std::filesystem::exists(qz::JobDataPath(killed)));
    EXPECT_FALSE(std::filesystem::exists(qz::spool::JobRecordPath(killed)));
    // The other process's finished job is whole, and an abort here leaves it so.
    ASSERT_TRUE(AbortPrinter(printer_));
    EXPECT_EQ(Text(qz::ReadJobData(finished)), JobBytes("finished", 2, 2));
    Reported job;
    ASSERT_TRUE(Report(printer_, finished, job));
    EXPECT_EQ(job.pages, 2u);
    EXPECT_EQ(qz::JobIds(kRawPrinter), (std::vector<DWORD>{finished}));
}

TEST_F(RawJobTest, IdsAreNeverReusedAndALostCounterSkipsKeptJobs) {
    const DWORD first = Start(u"a");
    ASSERT_TRUE(EndDocPrinter(printer_));
    const DWORD second = Start(u"b");
    ASSERT_TRUE(AbortPrinter(printer_));
    const DWORD third = Start(u"c");
    ASSERT_TRUE(EndDocPrinter(printer_));
    EXPECT_EQ(second, first + 1);
    EXPECT_EQ(third, second + 1);  // the aborted job's id is not given again
    // A counter that is lost never hands out the id of a job still kept.
    std::filesystem::remove(qz::JobDataPath(first).parent_path() / "next-id");
    const DWORD fourth = Start(u"d");
    ASSERT_TRUE(EndDocPrinter(printer_));
    EXPECT_NE(fourth, first);
    EXPECT_NE(fourth, third);
    EXPECT_EQ(qz::JobIds(kRawPrinter), (std::vector<DWORD>{first, fourth, third}));
}

// A job record file missing any of its values, or with one of another type, is
// refused, and such a job is not reported.
TEST_F(RawJobTest, DamagedRecordFilesAreRefused) {
    qz::JobRecord record;
    record.document = u"doc";
    record.devMode = {1, 2, 3};
    const DWORD id = qz::AddJob(kRawPrinter, record);
    ASSERT_NE(id, 0u);
    std::ifstream in(qz::spool::JobRecordPath(id));
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ASSERT_TRUE(qz::spool::ParseJobRecord(text));
    std::vector<std::string> lines;
    for (size_t at = 0, end; at < text.size(); at = end + 1) {
        end = text.find('\n', at);
        if (end == std::string::npos) end = text.size();
        lines.push_back(text.substr(at, end - at));
    }
    int values = 0;
    for (size_t drop = 0; drop < lines.size(); ++drop) {
        if (lines[drop].find('=') == std::string::npos || lines[drop][0] == ';') continue;
        ++values;
        std::string without, retyped;
        for (size_t i = 0; i < lines.size(); ++i) {
            without += i == drop ? "" : lines[i] + "\n";
            std::string line = lines[i];
            if (i == drop) line = line.substr(0, line.find('=')) + "=hex(7):01,00";
            retyped += line + "\n";
        }
        SCOPED_TRACE(lines[drop]);
        EXPECT_FALSE(qz::spool::ParseJobRecord(without));
        EXPECT_FALSE(qz::spool::ParseJobRecord(retyped));
    }
    EXPECT_EQ(values, 13);
    std::ofstream(qz::spool::JobRecordPath(id), std::ios::trunc) << "[damaged";
    EXPECT_TRUE(qz::JobIds(kRawPrinter).empty());
    DWORD needed = 0;
    EXPECT_FALSE(GetJobW(printer_, id, 1, nullptr, 0, &needed));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
}

}  // namespace

namespace {

// The bytes of a job's data file as they lie on disk, read without the
// spooler's own calls.
std::string FileBytes(DWORD id) {
    std::ifstream in(qz::MachineRoot() / "spool" / "jobs" / (std::to_string(id) + ".spl"),
                     std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Writes of many sizes, small ones above all, each followed by reads of the
// job through the spooler: the job's bytes and its reported size are always
// every byte written so far, in order; the file on disk has them all once
// the page ends, and the finished job is the whole.
TEST_F(RawJobTest, SmallWritesReadBackWholeAtEveryStep) {
    const DWORD id = Start(u"pieces");
    ASSERT_NE(id, 0u);
    ASSERT_TRUE(StartPagePrinter(printer_));
    // The last ones: writes of 64 KiB and more right after small ones the
    // buffer still holds.
    const size_t sizes[] = {1,   7, 3, 1000, 4096,  60000, 5000, 1, 65535, 65536, 70000, 2,
                            200, 0, 9, 1,    30000, 40000, 100,  5, 65536, 3,     1,     70000};
    std::string all;
    for (size_t i = 0; i < std::size(sizes); ++i) {
        std::string piece(sizes[i], '\0');
        for (size_t k = 0; k < piece.size(); ++k) piece[k] = static_cast<char>('a' + (i + k) % 26);
        DWORD n = 0;
        ASSERT_TRUE(Write(piece, &n)) << i;
        EXPECT_EQ(n, piece.size()) << i;
        all += piece;
        // Every third piece is not read back: several gather before a read.
        if (i % 3 == 1) continue;
        EXPECT_EQ(Text(qz::ReadJobData(id)), all) << "after piece " << i;
        Reported job;
        ASSERT_TRUE(Report(printer_, id, job));
        EXPECT_EQ(job.size, all.size()) << "after piece " << i;
    }
    ASSERT_TRUE(Write("tail", nullptr) == FALSE);  // a bad argument writes nothing
    DWORD n = 0;
    ASSERT_TRUE(Write("tail", &n));
    all += "tail";
    ASSERT_TRUE(EndPagePrinter(printer_));
    EXPECT_EQ(FileBytes(id), all);
    ASSERT_TRUE(StartPagePrinter(printer_));
    ASSERT_TRUE(Write("second page", &n));
    all += "second page";
    ASSERT_TRUE(EndDocPrinter(printer_));
    EXPECT_EQ(FileBytes(id), all);
    Reported job;
    ASSERT_TRUE(Report(printer_, id, job));
    EXPECT_EQ(job.size, all.size());
    EXPECT_EQ(job.pages, 2u);
}

// What the spooler gathers of a document before writing it to its file.
constexpr size_t kGathered = 64 * 1024;

// Bytes `n` long, each from `seed`, so that writes out of place show.
std::string Filler(size_t n, size_t seed) {
    std::string bytes(n, '\0');
    for (size_t k = 0; k < n; ++k) bytes[k] = static_cast<char>('a' + (seed * 7 + k) % 26);
    return bytes;
}

// Writes meeting the end of the 64 KiB the spooler gathers: a write that
// fills what is left stays held; one that passes the end takes every byte
// held before it into the file, in order, and no more. The file is read as
// it lies on disk at each step (no flush asked). The same when the file
// takes fewer bytes than offered at each system call.
class GatheredEndTest : public RawJobTest, public ::testing::WithParamInterface<size_t> {
  protected:
    void TearDown() override {
        qz::SetJobDataWriteLimit(0);
        RawJobTest::TearDown();
    }
};
INSTANTIATE_TEST_SUITE_P(BytesPerSystemCall, GatheredEndTest, ::testing::Values(0, 4099));

TEST_P(GatheredEndTest, WritesAtTheGatheredBytesEndReachTheFileInOrder) {
    qz::SetJobDataWriteLimit(GetParam());
    constexpr size_t K = kGathered;
    struct Step {
        size_t size;
        bool reaches;  // the file then holds every byte written so far
    };
    const Step steps[] = {
        {10, true},         // the document's first write goes straight
        {K - 1, false},     //
        {1, false},         // exactly filling the buffer
        {1, true},          // one byte over: the full buffer and it
        {100, false},       //
        {K - 100, false},   // filling it again
        {K, true},          // a write of the buffer's size after a full buffer
        {5, false},         //
        {K, true},          // the same after a few bytes
        {3 * K + 7, true},  // a large write with nothing held
        {K - 1, false},     //
        {2, true},          // a small write passing the end
        {K + 1, true},      // nothing held, just over
        {K, true},          // nothing held, the buffer's size: not gathered
        {0, false},         // nothing
        {1, false},         //
        {K - 1, false},     // filling
        {0, false},         // nothing, with the buffer full
    };
    const DWORD id = Start(u"edges");
    ASSERT_NE(id, 0u);
    ASSERT_TRUE(StartPagePrinter(printer_));
    std::string all, onDisk;
    for (size_t i = 0; i < std::size(steps); ++i) {
        const std::string chunk = Filler(steps[i].size, i);
        DWORD n = 0;
        ASSERT_TRUE(Write(chunk, &n)) << i;
        EXPECT_EQ(n, chunk.size()) << i;
        all += chunk;
        if (steps[i].reaches) onDisk = all;
        EXPECT_EQ(FileBytes(id), onDisk) << "after step " << i;
    }
    ASSERT_TRUE(EndPagePrinter(printer_));
    EXPECT_EQ(FileBytes(id), all);
    ASSERT_TRUE(EndDocPrinter(printer_));
    EXPECT_EQ(Text(qz::ReadJobData(id)), all);
}

// Two documents written in turn through two handles, each passing the end
// of its gathered bytes at other times: each file gets its own bytes whole,
// in order.
TEST_F(RawJobTest, InterleavedJobsKeepTheirOwnBytes) {
    std::u16string name = kRawPrinter;
    HANDLE other = nullptr;
    ASSERT_TRUE(OpenPrinterW(name.data(), &other, nullptr));
    const DWORD first = Start(u"first");
    std::u16string doc = u"second";
    DOC_INFO_1W info{doc.data(), nullptr, nullptr};
    const DWORD second = StartDocPrinterW(other, 1, reinterpret_cast<LPBYTE>(&info));
    ASSERT_TRUE(first && second);
    std::string a, b;
    for (size_t i = 0; i < 12; ++i) {
        const std::string x = Filler(1 + (i * 9001) % 30000, i);
        const std::string y = Filler(1 + (i * 7919) % 50000, i + 100);
        DWORD n = 0;
        ASSERT_TRUE(Write(x, &n));
        ASSERT_TRUE(
            WritePrinter(other, const_cast<char*>(y.data()), static_cast<DWORD>(y.size()), &n));
        a += x;
        b += y;
        const std::string onDiskA = FileBytes(first), onDiskB = FileBytes(second);
        EXPECT_EQ(onDiskA, a.substr(0, onDiskA.size())) << i;
        EXPECT_EQ(onDiskB, b.substr(0, onDiskB.size())) << i;
        EXPECT_GE(onDiskA.size() + kGathered, a.size()) << i;  // never more than 64 KiB held
        EXPECT_GE(onDiskB.size() + kGathered, b.size()) << i;
    }
    ASSERT_TRUE(EndDocPrinter(other));
    ASSERT_TRUE(ClosePrinter(other));
    ASSERT_TRUE(EndDocPrinter(printer_));
    EXPECT_EQ(FileBytes(first), a);
    EXPECT_EQ(FileBytes(second), b);
}

// A file that refuses bytes midway (its size limit reached): the write
// that met it fails, the file keeps the bytes before the limit in order, and
// later writes and the document's end fail.
TEST_F(RawJobTest, AWriteTheFileRefusesFailsTheDocument) {
    const DWORD id = Start(u"limited");
    ASSERT_NE(id, 0u);
    DWORD n = 0;
    std::string all = Filler(1000, 1);
    ASSERT_TRUE(Write(all, &n));
    const std::string held = Filler(50000, 2);
    ASSERT_TRUE(Write(held, &n));  // gathered
    all += held;
    const size_t limit = 80000;
    rlimit before{};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &before), 0);
    const sighandler_t was = ::signal(SIGXFSZ, SIG_IGN);
    rlimit small = before;
    small.rlim_cur = limit;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    const std::string over = Filler(40000, 3);
    const BOOL written = Write(over, &n);
    const DWORD error = GetLastError();
    ::setrlimit(RLIMIT_FSIZE, &before);
    ::signal(SIGXFSZ, was);
    all += over;
    EXPECT_FALSE(written);
    EXPECT_EQ(error, static_cast<DWORD>(ERROR_WRITE_FAULT));
    EXPECT_EQ(n, 0u);
    EXPECT_EQ(FileBytes(id), all.substr(0, limit));
    EXPECT_FALSE(Write("after", &n));
    EXPECT_FALSE(EndDocPrinter(printer_));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_WRITE_FAULT));
}

// A document whose handle is closed while it is open keeps every byte
// written into it in its file.
TEST_F(RawJobTest, ClosingTheHandleKeepsTheOpenDocumentsBytes) {
    const DWORD id = Start(u"left open");
    ASSERT_NE(id, 0u);
    DWORD n = 0;
    for (const char* piece : {"first", "-second", "-third"}) ASSERT_TRUE(Write(piece, &n));
    ASSERT_TRUE(ClosePrinter(printer_));
    printer_ = nullptr;
    EXPECT_EQ(FileBytes(id), "first-second-third");
}

}  // namespace
