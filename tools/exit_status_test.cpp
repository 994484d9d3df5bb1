// Every tool's bad inputs against the README's table of exit statuses
// ("...tell what went wrong?"), read from README.md itself: each case ends
// with a status of that table whose meaning names what went wrong in the
// case, and its message names the file or name and why; every row of the
// table is met by some case, and every tool has its cases.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "testing/temp_dir.h"
#include "tools/testing/tool_run.h"

namespace {

namespace fs = std::filesystem;
using qztest::Quote;

// The rows "| N | meaning |" of the README's table of exit statuses.
std::map<int, std::string> ReadmeStatuses() {
    // A README that cannot be opened gives no lines and so an empty map, which the test reports by
    // its row count.
    std::ifstream in(qztest::sourceDir() / "README.md");
    std::map<int, std::string> rows;
    bool inTable = false;
    for (std::string line; std::getline(in, line);) {
        if (line == "| status | meaning |") {
            inTable = true;
            continue;
        }
        if (!inTable) continue;
        // The separator line starts with "|-" and not "| ", so it has to be passed over before the
        // next check, which takes any such line as the end of the table.
        if (line.rfind("|---", 0) == 0) continue;
        if (line.rfind("| ", 0) != 0) break;
        // The search starts at 2, behind the opening "| ". In "| 3 | not found |" it finds
        // position 3.
        const size_t bar = line.find(" | ", 2);
        if (bar == std::string::npos) break;
        // For "| 3 | not found |" the status is the one character at 2, and the meaning starts at
        // 6 and is 17 - 3 - 3 - 2 = 9 long, without the closing " |". A first cell that is no
        // number makes stoi throw, which fails the test.
        rows[std::stoi(line.substr(2, bar - 2))] =
            line.substr(bar + 3, line.size() - bar - 3 - (line.back() == '|' ? 2 : 0));
    }
    return rows;
}

// One run and what is expected of it. `status` is checked against the tool, `says` against its
// output and `kind` against the README's row for that status, so rewording the README can fail a
// case although no tool changed.
struct ExitCase {
    const char* tool;
    std::string args;
    int status;
    const char* kind;  // the words of the table's row that say what went wrong
    std::string says;  // what the message must hold
};

// Sets up one machine with the sample printer and a handful of bad inputs, runs the cases in
// order, then checks that rows and tools are all covered. Most cases work on that one machine, so
// a case that managed to keep a change could affect those after it.
TEST(ExitStatus, EveryToolEndsAsTheReadmesTableSays) {
    const std::map<int, std::string> table = ReadmeStatuses();
    // Stops here when the table was not read, so that the cause is reported and not a missing row
    // at the first case.
    ASSERT_GE(table.size(), 6u) << "README.md's table of exit statuses is not found";

    qztest::TempDir dir;
    const std::string root = (dir.path() / "machine").string();
    // Ends in a space so that the cases can append their own options directly.
    const std::string machine = "--machine " + Quote(root) + " ";
    const fs::path sample = qztest::sourceDir() / "samples" / "qzsample";
    const qztest::ToolRun installed =
        qztest::RunTool("qzdescribe", machine + "--install " + Quote(sample.string()));
    // Fatal, because the cases with `printer` need the sample to be installed; without it they
    // would fail for a reason they do not test.
    ASSERT_EQ(installed.status, 0) << installed.out;
    const std::string printer = machine + "--printer 'QZ Sample 5500' ";
    // Nothing is created at this path, nor at the names the cases build from it with .dqd, .prn,
    // .xml, .so or .ddds.
    const std::string missing = (dir.path() / "none").string();
    // The folder above the file is missing too, so writing fails on the folder, which is what the
    // expected messages name.
    const std::string noFolder = (dir.path() / "no-folder" / "out").string();
    // These four files exist and can be read, so the tools must fail on their content: the cases
    // expect status 1 and not the 3 of a missing file.
    const fs::path text = dir.write("notes.txt", "not a library\n");
    const fs::path garbage = dir.write("garbage.prn", "garbage\n");
    const fs::path brokenSource = dir.write("broken.ddds", "bogus record\n");
    // The block is opened and never closed, which makes the description itself unusable.
    const fs::path brokenDescription = dir.write("broken.dqd", "*Feature: Paper\r\n{\r\n");
    // Paths that are there but are no file to read: each named for what it is.
    const std::string folder = dir.path().string();
    const std::string fifo = (dir.path() / "pipe").string();
    // Opening a pipe for reading waits until something writes to it, and nothing does here. A tool
    // that opened it before looking at its type would hang the test instead of failing it.
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    // A package whose description is cut between two blocks.
    const fs::path cut = dir.path() / "cut";
    // Works on a copy, since the file is shortened below and the sample in the source tree must
    // stay whole.
    fs::copy(sample, cut, fs::copy_options::recursive);
    {
        // Binary, so that the line ends are written back as they were read.
        std::ifstream in(cut / "qzsample.dqd", std::ios::binary);
        const std::string whole{std::istreambuf_iterator<char>(in),
                                std::istreambuf_iterator<char>()};
        // The same file is opened again for writing next, and truncation empties it, so the text
        // has to be read completely and the reader closed first.
        in.close();
        // Everything from the Duplex feature on is dropped. The blocks before it stay complete, so
        // the install is expected to fail on a name that is used but not defined, not on broken
        // syntax. The unnamed stream is closed at the end of the statement, before a tool reads
        // the file.
        std::ofstream(cut / "qzsample.dqd", std::ios::binary | std::ios::trunc)
            << whole.substr(0, whole.find("*Feature: Duplex"));
    }

    // The statuses follow one pattern: 2 for a command line that cannot be understood, 3 for
    // something named that is not there, 1 for something there that cannot be used or written, 4
    // for a silent device and 5 for a refused or lost change. A new case should fit it. The cut
    // package gets a machine root of its own, so its failed install leaves the shared machine
    // alone. The silent device is asked with a short timeout and no retries to keep the run short.
    const std::vector<ExitCase> cases = {
        // qzdescribe
        {"qzdescribe", "--bogus", 2, "an unknown option", "unknown option --bogus"},
        {"qzdescribe", "--machine", 2, "a missing or malformed value", "--machine needs a folder"},
        {"qzdescribe", "--machine " + Quote(missing) + " --printer P", 3, "machine root",
         "there is no machine at " + missing},
        {"qzdescribe", machine + "--printer Nowhere --options", 3, "printer",
         "printer \"Nowhere\" is not installed"},
        {"qzdescribe", "--files " + Quote(missing + ".dqd"), 3, "file",
         missing + ".dqd is not found"},
        {"qzdescribe", "--files " + Quote(brokenDescription.string()), 1, "description",
         brokenDescription.string()},
        {"qzdescribe", "--machine " + Quote(root + "-cut") + " --install " + Quote(cut.string()), 1,
         "package", "which no description file defines"},
        {"qzdescribe", printer + "--core unidrv --set NoSuch=1", 3, "feature",
         "qzdescribe: set NoSuch=1: the printer has no setting \"NoSuch\""},
        {"qzdescribe", printer + "--core unidrv --set Duplex=Bogus", 3, "option",
         "qzdescribe: set Duplex=Bogus: \"Bogus\" is not one of Duplex's options (\"None\", "
         "\"DuplexLongEdge\" and \"DuplexShortEdge\")"},
        {"qzdescribe", printer + "--core unidrv --set PDLKind=PCL", 5,
         "a change not taken or not kept", "the description keeps PDLKind nowhere"},
        {"qzdescribe",
         "--files " + Quote((sample / "qzsample.dqd").string()) + " --write-image " +
             Quote(noFolder),
         1, "output that cannot be written",
         "the image cannot be written to " + noFolder + ": there is no folder "},
        // qzprint
        {"qzprint", printer + "--pages 0", 2, "a missing or malformed value",
         "--pages needs a count from 1 to 10000"},
        {"qzprint", machine + "--printer Nowhere --quiet", 3, "printer", "no printer \"Nowhere\""},
        {"qzprint", "--list " + Quote(missing + ".prn"), 3, "file",
         "no such spool file " + missing + ".prn"},
        {"qzprint", "--list " + Quote(garbage.string()), 1, "spool file",
         garbage.string() + " is not a spool file: it does not begin with a job header"},
        {"qzprint", printer + "--quiet --out " + Quote(noFolder), 1,
         "output that cannot be written", noFolder + " cannot be written: there is no folder "},
        {"qzprint", printer + "--ticket " + Quote(missing + ".xml"), 3, "file",
         "no such PrintTicket " + missing + ".xml"},
        {"qzprint", printer + "--ticket " + Quote(folder), 1, "a folder, pipe or device",
         "PrintTicket " + folder + " is a folder, not a file"},
        {"qzprint", printer + "--ticket " + Quote(fifo), 1, "a folder, pipe or device",
         "PrintTicket " + fifo + " is a pipe, not a file"},
        {"qzprint", printer + "--ticket /dev/zero", 1, "a folder, pipe or device",
         "PrintTicket /dev/zero is a device, not a file"},
        {"qzprint", printer + "--adc --device " + Quote(folder), 1, "a folder, pipe or device",
         "device profile " + folder + " is a folder, not a file"},
        {"qzprint", printer + "--quiet --set Duplex=Bogus", 3, "option", "\"Bogus\""},
        {"qzprint", printer + "--quiet --set PDLKind=PCL", 5, "a change not taken or not kept",
         "PDLKind=PCL is not kept"},
        // qzsheet
        {"qzsheet", printer + "--bogus", 2, "an unknown option", "unknown option --bogus"},
        {"qzsheet", printer + "--module " + Quote(missing + ".so"), 3, "file",
         "there is no plug-in module at " + missing + ".so: no such file"},
        {"qzsheet", printer + "--module " + Quote(text.string()), 1, "module",
         text.string() + " is not a plug-in module: "},
        {"qzsheet", printer + "--module " + Quote(folder), 1, "a folder, pipe or device",
         folder + " is a folder, not a file"},
        {"qzsheet", printer + "--png " + Quote(noFolder), 1, "output that cannot be written",
         "the picture cannot be written to " + noFolder + ": there is no folder "},
        {"qzsheet", printer + "--page 99", 3, "page", "page 99"},
        {"qzsheet", printer + "--click 4242", 3, "control", "page 0 has no control 4242"},
        {"qzsheet", printer + "--set '1160=Long Edge Binding' --set 1100=A5", 5,
         "a change not taken or not kept", "not done: the settings' rules undid it"},
        // qzhost
        {"qzhost", printer + "--bogus", 2, "an unknown option", "unknown option --bogus"},
        {"qzhost", machine + "--printer Nowhere", 3, "printer", "\"Nowhere\" is not installed"},
        {"qzhost", printer + "--plugin " + Quote(missing + ".so"), 3, "file",
         "there is no plug-in module at " + missing + ".so: no such file"},
        {"qzhost", printer + "--plugin " + Quote(text.string()), 1, "module",
         text.string() + " is not a plug-in module: "},
        {"qzhost", printer + "--plugin /dev/zero", 1, "a folder, pipe or device",
         "/dev/zero is a device, not a file"},
        // qzdefaults
        {"qzdefaults", printer + "set 21=x", 2, "a missing or malformed value",
         "set needs ID=VALUE"},
        {"qzdefaults", machine + "--printer Nowhere values", 3, "printer",
         "\"Nowhere\" is not installed"},
        {"qzdefaults", printer + "set 60000=1 --commit", 3, "value",
         "set 60000=1: the printer lists no value 60000"},
        {"qzdefaults", printer + "set 1=0 --commit", 5, "a change not taken or not kept",
         "set 1=0: the driver kept 1 (PaperSize \"Paper Size\") at 1"},
        {"qzdefaults", printer + "watermark Nothing", 5, "plug-in that refused",
         "request 6 refused: -22 (no such watermark)"},
        {"qzdefaults", printer + "--module " + Quote(missing + ".so"), 3, "file",
         "there is no plug-in module at " + missing + ".so: no such file"},
        {"qzdefaults", printer + "--module " + Quote(text.string()), 1, "module",
         text.string() + " is not a plug-in module: "},
        {"qzdefaults", printer + "--module " + Quote(fifo) + " values", 1,
         "a folder, pipe or device", fifo + " is a pipe, not a file"},
        // qzdddbuild
        {"qzdddbuild", "", 2, "a missing or malformed value", "usage: qzdddbuild"},
        {"qzdddbuild", Quote(missing + ".ddds") + " out.ddd", 3, "file",
         missing + ".ddds: no such file"},
        {"qzdddbuild", Quote(folder) + " out.ddd", 1, "a folder, pipe or device",
         folder + " is a folder, not a file"},
        {"qzdddbuild", Quote(brokenSource.string()) + " out.ddd", 1, "source",
         brokenSource.string() + ", line 1: "},
        {"qzdddbuild",
         Quote((sample / "src" / "qzsample.ddds").string()) + " " + Quote(noFolder + ".ddd"), 1,
         "output that cannot be written", "cannot write " + noFolder + ".ddd"},
        // qzdevices (no device is started: these need none)
        {"qzdevices", "--bogus", 2, "an unknown option", "unknown option --bogus"},
        {"qzdevices", "--timeout 0 discover", 2, "a missing or malformed value",
         "--timeout needs a number of milliseconds"},
        {"qzdevices", "device fe80::1%no-such-interface", 3, "address",
         "fe80::1%no-such-interface"},
        {"qzdevices", "--port 9 --timeout 200 --retries 0 device 127.0.0.1", 4,
         "a device that did not answer", "127.0.0.1"},
    };
    // Collected while the cases run, for the two coverage checks after the loop.
    std::set<int> met;
    std::set<std::string> tools;
    for (const ExitCase& c : cases) {
        // Puts the tool and its arguments into each failure message of this round, since the
        // checks are the same for every case.
        SCOPED_TRACE(std::string(c.tool) + " " + c.args);
        const qztest::ToolRun run = qztest::RunTool(c.tool, c.args);
        // Not fatal, so a wrong status still lets the message be checked and both show up in one
        // run.
        EXPECT_EQ(run.status, c.status) << run.out;
        EXPECT_NE(run.out.find(c.says), std::string::npos) << run.out;
        const auto row = table.find(c.status);
        // Fatal, because the next check reads through `row`. It ends the whole test, so later
        // cases and the coverage checks do not run.
        ASSERT_NE(row, table.end()) << "status " << c.status << " is not in the README's table";
        // The words need only occur somewhere in the row, as one row can list several kinds of
        // failure.
        EXPECT_NE(row->second.find(c.kind), std::string::npos)
            << "the README's status " << c.status << " (" << row->second << ") says nothing of "
            << c.kind;
        met.insert(c.status);
        tools.insert(c.tool);
    }
    // Status 0 is left out because the cases are all failures; success is checked by the --version
    // runs at the end.
    for (const auto& [status, meaning] : table)
        if (status != 0) EXPECT_TRUE(met.count(status)) << "no case ends with " << status;
    // Compared as whole sets, so it fails both when a listed tool has no case left and when a case
    // names a tool that is not listed. A new tool has to be added here along with its cases.
    EXPECT_EQ(tools, (std::set<std::string>{"qzdescribe", "qzprint", "qzsheet", "qzhost",
                                            "qzdefaults", "qzdddbuild", "qzdevices"}));
    // Done is done for each tool too.
    for (const std::string& tool : tools) EXPECT_EQ(qztest::RunTool(tool, "--version").status, 0);
}

}  // namespace
