// The print queue as the spooler keeps it: a finished job is handed to the
// printer's port and leaves the queue; jobs are listed with EnumJobsW and
// paused, resumed, restarted and cancelled with SetJobW. The port's files are
// read as they lie on disk, with no spooler call.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "platform/spooler/winspool.h"
#include "testing/spooler_fixture.h"

namespace {

namespace fs = std::filesystem;

constexpr char16_t kQueuePrinter[] = u"QZ Sample 5500";

std::optional<std::string> PortFileText(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    if (!in) return std::nullopt;
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Read and write system calls of this process so far (/proc/self/io).
std::pair<long long, long long> ReadWriteCallCount() {
    std::ifstream in("/proc/self/io");
    std::string key;
    long long value = 0, reads = -1, writes = -1;
    while (in >> key >> value) {
        if (key == "syscr:") reads = value;
        if (key == "syscw:") writes = value;
    }
    return {reads, writes};
}

class QueueTest : public qztest::FreshMachineTest {
  protected:
    void SetUp() override {
        FreshMachineTest::SetUp();
        qz::InstallDriverPackage(qztest::WriteSamplePackage(dir_));
        printer_ = Open(PRINTER_ALL_ACCESS);
        ASSERT_NE(printer_, nullptr);
    }
    void TearDown() override {
        if (printer_) ClosePrinter(printer_);
        FreshMachineTest::TearDown();
    }
    static HANDLE Open(DWORD access) {
        std::u16string name = kQueuePrinter;
        PRINTER_DEFAULTSW defaults{nullptr, nullptr, access};
        HANDLE h = nullptr;
        return OpenPrinterW(name.data(), &h, &defaults) ? h : nullptr;
    }
    void SetPort(std::u16string port) {
        DWORD needed = 0;
        GetPrinterW(printer_, 2, nullptr, 0, &needed);
        std::vector<BYTE> buffer(needed);
        ASSERT_TRUE(GetPrinterW(printer_, 2, buffer.data(), needed, &needed));
        auto* info = reinterpret_cast<PRINTER_INFO_2W*>(buffer.data());
        info->pPortName = port.data();
        ASSERT_TRUE(SetPrinterW(printer_, 2, buffer.data(), 0));
    }
    // Starts a document (with pOutputFile when given) and writes `bytes`; its id.
    DWORD Begin(const std::string& bytes, const char16_t* outputFile = nullptr) {
        std::u16string doc = u"queued document";
        std::u16string output = outputFile ? outputFile : u"";
        DOC_INFO_1W info{doc.data(), outputFile ? output.data() : nullptr, nullptr};
        const DWORD id = StartDocPrinterW(printer_, 1, reinterpret_cast<LPBYTE>(&info));
        DWORD n = 0;
        if (id && !bytes.empty())
            EXPECT_TRUE(WritePrinter(printer_, const_cast<char*>(bytes.data()),
                                     static_cast<DWORD>(bytes.size()), &n));
        return id;
    }
    DWORD Print(const std::string& bytes, const char16_t* outputFile = nullptr) {
        const DWORD id = Begin(bytes, outputFile);
        EXPECT_TRUE(EndDocPrinter(printer_));
        return id;
    }
    // The queue at level 1: ids and statuses in queue order.
    std::vector<std::pair<DWORD, DWORD>> Queue() {
        DWORD needed = 0, count = 0;
        EnumJobsW(printer_, 0, 100, 1, nullptr, 0, &needed, &count);
        std::vector<BYTE> buffer(needed + 1);
        EXPECT_TRUE(EnumJobsW(printer_, 0, 100, 1, buffer.data(), needed, &needed, &count));
        std::vector<std::pair<DWORD, DWORD>> out;
        for (DWORD i = 0; i < count; ++i) {
            JOB_INFO_1W info;
            std::memcpy(&info, buffer.data() + i * sizeof info, sizeof info);
            out.emplace_back(info.JobId, info.Status);
        }
        return out;
    }
    fs::path PerJobFile(DWORD id) const {
        return root() / "spool" / "printed" / "qz sample 5500" / (std::to_string(id) + ".prn");
    }

    HANDLE printer_ = nullptr;
};

// Each port puts the job's bytes where its name says; every printed job leaves the queue.
TEST_F(QueueTest, FinishedJobsGoToThePortAndLeaveTheQueue) {
    struct Case {
        const char* name;
        std::u16string port;
        const char16_t* outputFile;
        // Where the first and the second job's bytes are (empty: nowhere).
        std::string first, second;
    };
    const Case cases[] = {
        {"a file per job", u"FILE:", nullptr, "per-job", "per-job"},
        {"any other port name", u"LPT1:", nullptr, "per-job", "per-job"},
        {"a file replaced by each job", u"C:\\Out\\printer.prn", nullptr, "c/Out/printer.prn",
         "c/Out/printer.prn"},
        {"a folder: a file per job in it", u"C:\\Out\\Jobs\\", nullptr, "c/Out/Jobs/<id>.prn",
         "c/Out/Jobs/<id>.prn"},
        {"the document's own output file", u"FILE:", u"C:\\Docs\\mine.prn", "c/Docs/mine.prn",
         "c/Docs/mine.prn"},
        {"nothing kept", u"NUL:", nullptr, "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetPort(c.port);
        const DWORD one = Print("first job", c.outputFile);
        const DWORD two = Print("second job", c.outputFile);
        ASSERT_NE(one, 0u);
        EXPECT_TRUE(Queue().empty());
        EXPECT_TRUE(qz::JobIds(kQueuePrinter).empty());
        DWORD needed = 0;
        EXPECT_FALSE(GetJobW(printer_, one, 1, nullptr, 0, &needed));
        EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
        auto where = [&](const std::string& place, DWORD id) {
            if (place == "per-job") return PerJobFile(id);
            std::string p = place;
            if (const size_t at = p.find("<id>"); at != std::string::npos)
                p.replace(at, 4, std::to_string(id));
            return root() / p;
        };
        if (c.first.empty()) {
            EXPECT_FALSE(fs::exists(PerJobFile(one)));
            EXPECT_TRUE(qz::ReadJobData(one).empty());
        } else if (c.first == c.second && c.first.find("<id>") == std::string::npos &&
                   c.first != "per-job") {
            EXPECT_EQ(PortFileText(where(c.first, one)), "second job");
        } else {
            EXPECT_EQ(PortFileText(where(c.first, one)), "first job");
            EXPECT_EQ(PortFileText(where(c.second, two)), "second job");
        }
        if (c.first == "per-job") {
            EXPECT_EQ(qz::PrintedJobIds(kQueuePrinter).back(), two);
            const std::vector<BYTE> bytes = qz::ReadJobData(two);
            EXPECT_EQ(std::string(bytes.begin(), bytes.end()), "second job");
        }
    }
    // Nothing is left in the spooler's own folder of queued jobs but its bookkeeping.
    for (const fs::directory_entry& e : fs::directory_iterator(root() / "spool" / "jobs")) {
        const std::string name = e.path().filename().string();
        EXPECT_TRUE(name == "jobs.lock" || name == "next-id") << name;
    }
}

// A port that cannot take the job leaves it queued with an error; a pipe in
// the port's place is refused, never opened (which would wait for a reader).
TEST_F(QueueTest, APortThatCannotTakeTheJobKeepsItUntilItIsRestarted) {
    const fs::path pipe = root() / "c" / "Out" / "pipe.prn";
    fs::create_directories(pipe.parent_path());
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
    SetPort(u"C:\\Out\\pipe.prn");
    const DWORD id = Print("waiting");
    ASSERT_NE(id, 0u);
    ASSERT_EQ(Queue().size(), 1u);
    EXPECT_EQ(Queue()[0].first, id);
    EXPECT_TRUE(Queue()[0].second & JOB_STATUS_ERROR);
    const std::vector<BYTE> kept = qz::ReadJobData(id);
    EXPECT_EQ(std::string(kept.begin(), kept.end()), "waiting");

    // A restart while the port still cannot take it changes nothing.
    ASSERT_TRUE(SetJobW(printer_, id, 0, nullptr, JOB_CONTROL_RESTART));
    ASSERT_EQ(Queue().size(), 1u);
    EXPECT_TRUE(Queue()[0].second & JOB_STATUS_ERROR);
    ASSERT_TRUE(fs::remove(pipe));
    ASSERT_TRUE(SetJobW(printer_, id, 0, nullptr, JOB_CONTROL_RESTART));
    EXPECT_TRUE(Queue().empty());
    EXPECT_EQ(PortFileText(pipe), "waiting");
}

TEST_F(QueueTest, APausedJobWaitsUntilItIsResumed) {
    const DWORD id = Begin("held ");
    ASSERT_NE(id, 0u);
    ASSERT_TRUE(SetJobW(printer_, id, 0, nullptr, JOB_CONTROL_PAUSE));
    DWORD n = 0;
    ASSERT_TRUE(WritePrinter(printer_, const_cast<char*>("back"), 4, &n));
    ASSERT_TRUE(EndDocPrinter(printer_));
    ASSERT_EQ(Queue().size(), 1u);
    EXPECT_EQ(Queue()[0].second & (JOB_STATUS_PAUSED | JOB_STATUS_SPOOLING), JOB_STATUS_PAUSED);
    EXPECT_FALSE(fs::exists(PerJobFile(id)));
    // Resumed: printed at once, from another handle.
    HANDLE other = Open(PRINTER_ACCESS_USE);
    ASSERT_TRUE(SetJobW(other, id, 0, nullptr, JOB_CONTROL_RESUME));
    ClosePrinter(other);
    EXPECT_TRUE(Queue().empty());
    EXPECT_EQ(PortFileText(PerJobFile(id)), "held back");
    // A job paused and resumed while it is written is printed at its end as usual.
    const DWORD next = Begin("again");
    ASSERT_TRUE(SetJobW(printer_, next, 0, nullptr, JOB_CONTROL_PAUSE));
    ASSERT_TRUE(SetJobW(printer_, next, 0, nullptr, JOB_CONTROL_RESUME));
    EXPECT_EQ(Queue().size(), 1u) << "still being written";
    ASSERT_TRUE(EndDocPrinter(printer_));
    EXPECT_TRUE(Queue().empty());
    EXPECT_EQ(PortFileText(PerJobFile(next)), "again");
}

TEST_F(QueueTest, ACancelledJobLeavesAtOnceAndItsWriterIsTold) {
    // Cancelled before its end: the document's next write that reaches the
    // file and its end fail with ERROR_PRINT_CANCELLED; the port gets nothing.
    const DWORD id = Begin("begun");
    ASSERT_NE(id, 0u);
    HANDLE other = Open(PRINTER_ACCESS_USE);
    ASSERT_TRUE(SetJobW(other, id, 0, nullptr, JOB_CONTROL_CANCEL));
    ClosePrinter(other);
    EXPECT_TRUE(Queue().empty());
    const std::string large(70000, 'x');
    DWORD n = 0;
    EXPECT_FALSE(WritePrinter(printer_, const_cast<char*>(large.data()),
                              static_cast<DWORD>(large.size()), &n));
    EXPECT_EQ(GetLastError(), ERROR_PRINT_CANCELLED);
    EXPECT_FALSE(EndDocPrinter(printer_));
    EXPECT_EQ(GetLastError(), ERROR_PRINT_CANCELLED);
    EXPECT_FALSE(fs::exists(PerJobFile(id)));
    EXPECT_TRUE(qz::ReadJobData(id).empty());

    // A paused job whose document has ended goes with JOB_CONTROL_DELETE.
    const DWORD paused = Begin("paused");
    ASSERT_TRUE(SetJobW(printer_, paused, 0, nullptr, JOB_CONTROL_PAUSE));
    ASSERT_TRUE(EndDocPrinter(printer_));
    ASSERT_EQ(Queue().size(), 1u);
    ASSERT_TRUE(SetJobW(printer_, paused, 0, nullptr, JOB_CONTROL_DELETE));
    EXPECT_TRUE(Queue().empty());
    EXPECT_FALSE(fs::exists(PerJobFile(paused)));
    // Gone is gone: a second command finds no job.
    EXPECT_FALSE(SetJobW(printer_, paused, 0, nullptr, JOB_CONTROL_RESUME));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
}

TEST_F(QueueTest, CommandsNeedTheOwnerOrAnAdministrator) {
    qz::JobRecord theirs;
    theirs.document = u"someone else's";
    theirs.user = u"alice";
    const DWORD id = qz::AddJob(kQueuePrinter, theirs);
    ASSERT_NE(id, 0u);
    HANDLE user = Open(PRINTER_ACCESS_USE);
    struct Case {
        const char* name;
        HANDLE handle;
        DWORD job, level, command, error;
    };
    const Case cases[] = {
        {"another user's job through a handle to use", user, id, 0, JOB_CONTROL_PAUSE,
         ERROR_ACCESS_DENIED},
        {"a port monitor's command", printer_, id, 0, JOB_CONTROL_SENT_TO_PRINTER,
         ERROR_NOT_SUPPORTED},
        {"a command past the known ones", printer_, id, 0, 10, ERROR_INVALID_PARAMETER},
        {"no such job", printer_, id + 50, 0, JOB_CONTROL_PAUSE, ERROR_INVALID_PARAMETER},
        {"another level", printer_, id, 2, JOB_CONTROL_PAUSE, ERROR_INVALID_LEVEL},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<BYTE> none(sizeof(JOB_INFO_2W), 0);
        EXPECT_FALSE(SetJobW(c.handle, c.job, c.level, c.level ? none.data() : nullptr, c.command));
        EXPECT_EQ(GetLastError(), c.error);
        EXPECT_EQ(Queue().at(0).second & JOB_STATUS_PAUSED, 0u);
    }
    // The administrator's handle may; a status change with a command does both.
    JOB_INFO_1W info{};
    std::u16string text = u"held by the office";
    info.pStatus = text.data();
    info.Priority = 7;
    ASSERT_TRUE(SetJobW(printer_, id, 1, reinterpret_cast<LPBYTE>(&info), JOB_CONTROL_PAUSE));
    EXPECT_EQ(Queue().at(0).second & JOB_STATUS_PAUSED, JOB_STATUS_PAUSED);
    ClosePrinter(user);
}

TEST_F(QueueTest, EnumJobsGivesTheQueueInOrderWithTheSizeProtocol) {
    std::vector<DWORD> ids;
    for (const char16_t* doc : {u"one", u"two", u"three"}) {
        qz::JobRecord r;
        r.document = doc;
        r.user = u"User";
        r.devMode.assign(sizeof(DEVMODEW) + 3, 0x5A);  // an odd size: the strings stay clear
        ids.push_back(qz::AddJob(kQueuePrinter, r));
    }
    for (DWORD level : {1u, 2u, 3u}) {
        SCOPED_TRACE(level);
        DWORD needed = 0, count = 9;
        // From the second job, at most five: two.
        EXPECT_FALSE(EnumJobsW(printer_, 1, 5, level, nullptr, 0, &needed, &count));
        EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);
        EXPECT_EQ(count, 0u);
        std::vector<BYTE> buffer(needed + 1, 0xCD);
        EXPECT_FALSE(EnumJobsW(printer_, 1, 5, level, buffer.data(), needed - 1, &needed, &count));
        for (BYTE b : buffer) ASSERT_EQ(b, 0xCD);
        ASSERT_TRUE(EnumJobsW(printer_, 1, 5, level, buffer.data(), needed, &needed, &count));
        ASSERT_EQ(count, 2u);
        EXPECT_EQ(buffer[needed], 0xCD);
        const BYTE* begin = buffer.data();
        const BYTE* end = buffer.data() + needed;
        auto inside = [&](const void* p) { return p >= begin && p < end; };
        for (DWORD i = 0; i < count; ++i) {
            if (level == 3) {
                JOB_INFO_3 three;
                std::memcpy(&three, begin + i * sizeof three, sizeof three);
                EXPECT_EQ(three.JobId, ids[i + 1]);
                EXPECT_EQ(three.NextJobId, i + 1 < count ? ids[i + 2] : 0u);
                continue;
            }
            if (level == 1) {
                JOB_INFO_1W one;
                std::memcpy(&one, begin + i * sizeof one, sizeof one);
                EXPECT_EQ(one.JobId, ids[i + 1]);
                EXPECT_EQ(one.Position, i + 2);
                ASSERT_TRUE(inside(one.pDocument));
                EXPECT_EQ(qz::WView(one.pDocument), i == 0 ? u"two" : u"three");
                continue;
            }
            JOB_INFO_2W two;
            std::memcpy(&two, begin + i * sizeof two, sizeof two);
            EXPECT_EQ(two.JobId, ids[i + 1]);
            ASSERT_TRUE(inside(two.pDriverName));
            EXPECT_EQ(qz::WView(two.pDriverName), u"QZ Sample 5500 PCL/PS-Series");
            ASSERT_TRUE(inside(two.pDevMode));
            const BYTE* dm = reinterpret_cast<const BYTE*>(two.pDevMode);
            EXPECT_EQ(reinterpret_cast<uintptr_t>(dm) % 8, 0u);
            for (size_t k = 0; k < sizeof(DEVMODEW) + 3; ++k) ASSERT_EQ(dm[k], 0x5A) << k;
        }
    }
    // Past the end: nothing, and nothing needed.
    DWORD needed = 7, count = 7;
    EXPECT_TRUE(EnumJobsW(printer_, 3, 5, 1, nullptr, 0, &needed, &count));
    EXPECT_EQ(needed, 0u);
    EXPECT_EQ(count, 0u);
    EXPECT_FALSE(EnumJobsW(printer_, 0, 5, 4, nullptr, 0, &needed, &count));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_LEVEL);
}

// StartDoc's work does not grow with the jobs printed before: printed jobs are
// out of the queue, so the thousand-and-first job costs the system calls the
// first one did.
TEST_F(QueueTest, StartDocCostsTheSameAfterAThousandPrintedJobs) {
    auto measured = [&] {
        const auto before = ReadWriteCallCount();
        const DWORD id = Begin("");
        const auto after = ReadWriteCallCount();
        EXPECT_NE(id, 0u);
        EXPECT_TRUE(EndDocPrinter(printer_));
        return std::make_pair(after.first - before.first, after.second - before.second);
    };
    ASSERT_GE(ReadWriteCallCount().first, 0);
    // The machine's very first job makes the id counter; the first job measured is the next.
    Print("the machine's first");
    const auto first = measured();
    for (int i = 0; i < 1000; ++i) Print("job " + std::to_string(i));
    const auto later = measured();
    EXPECT_EQ(later.first, first.first) << "read calls";
    EXPECT_EQ(later.second, first.second) << "write calls";
    EXPECT_EQ(qz::PrintedJobIds(kQueuePrinter).size(), 1003u);
    EXPECT_TRUE(Queue().empty());
}

}  // namespace
