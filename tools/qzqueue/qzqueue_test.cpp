// qzqueue on a machine whose queue holds a paused job and another user's:
// the list as lpstat shows it, and the commands as cancel and the job
// controls change the queue, read back through the spooler and the port's
// file.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "platform/kernel/machine.h"
#include "platform/spooler/winspool.h"
#include "testing/temp_dir.h"
#include "tools/testing/tool_run.h"

namespace {

namespace fs = std::filesystem;

using qztest::Quote;
using qztest::ToolRun;

// PortFile spells the same name in lower case for its directory, so a change here has to be made
// there too.
constexpr char16_t kPrinter[] = u"QZ Sample 5500";

// Gives each test a machine of its own in a temporary directory. The test process and the qzqueue
// runs work on that one directory, so a job made through the spooler calls here shows up in the
// tool's list, and what the tool changes can be read back here.
class QzqueueTest : public testing::Test {
  protected:
    void SetUp() override {
        const ToolRun install = qztest::RunTool(
            "qzdescribe", Machine() + " --install " +
                              Quote((qztest::sourceDir() / "samples" / "qzsample").string()));
        // A failed install ends SetUp here with the installer's output, before the process is
        // pointed at the machine.
        ASSERT_EQ(install.status, 0) << install.out;
        // Points this process's own spooler calls at the directory the tools get by --machine, so
        // both see one queue.
        qz::SetMachineRoot(machine_);
    }
    std::string Machine() const { return "--machine " + Quote(machine_.string()); }
    ToolRun Queue(const std::string& args = "") {
        return qztest::RunTool("qzqueue", Machine() + " " + args);
    }
    // A document written and ended while its job is paused: it waits in the queue.
    DWORD PausedJob(const std::string& bytes) {
        std::u16string name = kPrinter;
        HANDLE printer = nullptr;
        // The answer 0 stands for no job; the test asserts against it before using the number.
        if (!OpenPrinterW(name.data(), &printer, nullptr)) return 0;
        std::u16string doc = u"report.txt";
        DOC_INFO_1W info{doc.data(), nullptr, nullptr};
        const DWORD id = StartDocPrinterW(printer, 1, reinterpret_cast<LPBYTE>(&info));
        DWORD n = 0;
        // The pause has to come before the document ends. A job that is not paused would be
        // printed and leave the queue, and the list would have nothing to show.
        SetJobW(printer, id, 0, nullptr, JOB_CONTROL_PAUSE);
        WritePrinter(printer, const_cast<char*>(bytes.data()), static_cast<DWORD>(bytes.size()),
                     &n);
        EndDocPrinter(printer);
        ClosePrinter(printer);
        return id;
    }
    fs::path PortFile(DWORD id) const {
        return machine_ / "spool" / "printed" / "qz sample 5500" / (std::to_string(id) + ".prn");
    }

    // Has to stay above machine_, whose initialiser reads its path: members are initialised in the
    // order they are declared.
    qztest::TempDir dir_;
    fs::path machine_ = dir_.path() / "machine";
};

TEST_F(QzqueueTest, ListsTheQueueAndChangesItAsCancelDoes) {
    EXPECT_EQ(Queue().out, "") << "nothing waits: printed jobs leave the queue";
    const DWORD mine = PausedJob("hello");
    ASSERT_NE(mine, 0u);
    // The second job is added as a record because a job written through PausedJob belongs to this
    // process's user, listed as "User".
    qz::JobRecord record;
    record.document = u"someone else's";
    record.user = u"alice";
    const DWORD theirs = qz::AddJob(kPrinter, record);
    ASSERT_NE(theirs, 0u);

    const ToolRun list = Queue();
    ASSERT_EQ(list.status, 0) << list.out;
    const std::string id =
        "QZ Sample 5500-" + std::to_string(mine) + "  User  5 bytes  0 page(s)  ";
    EXPECT_NE(list.out.find(id), std::string::npos) << list.out;
    EXPECT_NE(list.out.find(" UTC  paused  \"report.txt\"\n"), std::string::npos) << list.out;
    EXPECT_NE(list.out.find("-" + std::to_string(theirs) + "  alice  "), std::string::npos);
    // The space after each number keeps a short one from matching the start of a longer one, as
    // "-1" would in "-12".
    EXPECT_LT(list.out.find("-" + std::to_string(mine) + " "),
              list.out.find("-" + std::to_string(theirs) + " "))
        << "queue order";
    const ToolRun json = Queue("--printer 'QZ Sample 5500' --json");
    EXPECT_NE(json.out.find("{\"printer\": \"QZ Sample 5500\", \"id\": " + std::to_string(mine) +
                            ", \"user\": \"User\", \"document\": \"report.txt\", \"size\": 5"),
              std::string::npos)
        << json.out;
    EXPECT_NE(json.out.find("\"state\": \"paused\"}"), std::string::npos);

    // Resumed: printed at once to the port's file, out of the queue.
    ASSERT_EQ(Queue("--resume " + std::to_string(mine)).status, 0);
    std::ifstream in(PortFile(mine), std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()),
              "hello");
    EXPECT_EQ(Queue().out.find("report.txt"), std::string::npos);

    // Another user's job: refused to a user without the rights to administer the printer.
    ASSERT_TRUE(qz::SetPrinterRights(kPrinter, qz::PrinterRights::UseOnly));
    const ToolRun refused = Queue("--cancel 'QZ Sample 5500-" + std::to_string(theirs) + "'");
    EXPECT_EQ(refused.status, 5) << refused.out;
    EXPECT_NE(refused.out.find("is another user's: refused"), std::string::npos) << refused.out;
    // The one job left is alice's: the other went out of the queue when it was resumed.
    EXPECT_EQ(qz::JobIds(kPrinter).size(), 1u);
    // Full rights come back first, since the job that "all" has to remove is still another user's.
    ASSERT_TRUE(qz::SetPrinterRights(kPrinter, qz::PrinterRights::Full));
    const ToolRun all = Queue("--cancel all");
    EXPECT_EQ(all.status, 0) << all.out;
    EXPECT_TRUE(qz::JobIds(kPrinter).empty());
    EXPECT_EQ(Queue().out, "");
}

// Each case gives its name, the arguments, the exit status and a text the output must hold. Status
// 2 answers a command line that makes no sense, 3 a job, printer or machine that is not there, and
// 0 the version and the help. No job is added in this test, so the queue is empty throughout.
TEST_F(QzqueueTest, ClearErrors) {
    const std::vector<qztest::ToolCase> cases = {
        {"a job not in the queue", Machine() + " --cancel 999", 3,
         "no job 999 in the queue (a printed job has left it)"},
        {"a job of another printer", Machine() + " --cancel 'Other-1'", 3, "no job Other-1"},
        {"not a job", Machine() + " --pause abc", 2, "\"abc\" is not a job (ID or PRINTER-ID)"},
        {"a command without a job", Machine() + " --resume", 2, "--resume needs a job"},
        {"JSON with a command", Machine() + " --json --cancel 1", 2, "--json goes with the list"},
        {"an unknown printer", Machine() + " --printer Nope", 3, "no printer \"Nope\""},
        {"no machine", "--machine " + Quote((dir_.path() / "typo").string()), 3,
         "there is no machine at"},
        {"an unknown option", "--bogus", 2, "unknown option --bogus"},
        {"the version", "--version", 0, "qzqueue (qzdriver) "},
        {"the help", "--help", 0, "usage: qzqueue"},
    };
    qztest::ExpectCases("qzqueue", cases);
}

}  // namespace
