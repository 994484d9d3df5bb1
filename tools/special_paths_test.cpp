// Every path a tool takes, given a pipe, a socket, a device, a folder or a
// file that is broken for what the option reads: the tool says so, names the
// path, ends with a non-zero status and never waits on the path (each run has
// a time limit; a pipe opened for reading would wait for a writer forever).
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "render/testing/picture_files.h"
#include "testing/temp_dir.h"
#include "tools/testing/tool_run.h"

namespace {

namespace fs = std::filesystem;

using qztest::Quote;
using qztest::ToolRun;

// A run that took longer than this was held by a path.
constexpr int kSeconds = 60;

// One run of a tool and what it must answer. `args` is pasted into a shell command line as it
// stands, so every path in it must already be quoted. `status` is compared exactly, and `says`
// needs only to occur somewhere in the joined standard output and standard error.
struct Case {
    std::string name;
    std::string tool;
    std::string args;
    int status;
    std::string says;
};

// Gives each test a temporary folder of its own holding one path of each awkward kind, plus the
// name of a machine root. GoogleTest builds a new fixture object for each test, so an install made
// in one test is not seen by another, while the runs within one test share `machine_` and build on
// each other.
class SpecialPathsTest : public testing::Test {
  protected:
    // A failed ASSERT here ends the setup and GoogleTest then skips the test body, so the tests
    // may take it that every path below exists.
    void SetUp() override {
        fifo_ = dir_.path() / "pipe";
        ASSERT_EQ(::mkfifo(fifo_.c_str(), 0600), 0);
        socket_ = dir_.path() / "socket";
        socketFd_ = ::socket(AF_UNIX, SOCK_STREAM, 0);
        ASSERT_GE(socketFd_, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        // The comparison is strict because strcpy also writes the terminating zero: a path exactly
        // as long as `sun_path` would run one byte past it.
        ASSERT_LT(socket_.string().size(), sizeof address.sun_path);
        std::strcpy(address.sun_path, socket_.c_str());
        // Binding is what makes the socket appear as an entry in the file system. Nothing listens
        // on it; the tests need only the path.
        ASSERT_EQ(::bind(socketFd_, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
        folder_ = dir_.path() / "folder";
        fs::create_directories(folder_);
        empty_ = dir_.write("empty.bin", "");
        // The length is given because the first byte is zero: built from the bare literal, the
        // string would be empty. The 12 bytes are four leading ones, the seven letters of
        // "garbage" and a closing zero.
        binary_ = dir_.write("binary.bin", std::string("\x00\xFF\x13\x88garbage\x00", 12));
        // Only the name is set here; the folder is not made, so the first install in a test starts
        // without a machine root.
        machine_ = dir_.path() / "machine";
    }
    // GoogleTest calls this even after a failed SetUp, and a failure before the socket was opened
    // leaves the descriptor at -1, hence the test.
    void TearDown() override {
        if (socketFd_ >= 0) ::close(socketFd_);
    }
    // `timeout` ends the tool after `kSeconds` and then answers status 124 itself, which is how
    // Check tells a tool that hung from one that refused. Standard error is joined to the output
    // because `says` may be printed on either.
    static ToolRun Run(const std::string& tool, const std::string& args) {
        return qztest::RunShellCommand("timeout " + std::to_string(kSeconds) + " " +
                                       Quote(qztest::ToolPath(tool).string()) + " " + args +
                                       " 2>&1");
    }
    std::string Machine() const { return "--machine " + Quote(machine_.string()); }
    std::string Sample() const {
        return Quote((qztest::sourceDir() / "samples" / "qzsample").string());
    }
    // The special paths, each with the words a tool uses for it.
    struct Special {
        const char* kind;
        fs::path path;
        const char* says;
    };
    // The list is built from the members, so it is right only after SetUp. /dev/zero never reaches
    // an end of file: a tool that read it to its end would not return, just as opening the pipe
    // would wait for a writer.
    std::vector<Special> Specials() const {
        return {{"a pipe", fifo_, "not a regular file"},
                {"a socket", socket_, "not a regular file"},
                {"a device", "/dev/zero", "not a regular file"},
                {"a folder", folder_, "is a folder"}};
    }
    // Uses EXPECT throughout, so one failing case does not hide those after it. Status 124 is
    // tested apart from the expected status to give a hang its own message.
    void Check(const std::vector<Case>& cases) {
        for (const Case& c : cases) {
            const ToolRun run = Run(c.tool, c.args);
            EXPECT_NE(run.status, 124) << c.name << ": held by its path\n" << run.out;
            EXPECT_EQ(run.status, c.status) << c.name << "\n" << run.out;
            EXPECT_NE(run.out.find(c.says), std::string::npos) << c.name << "\n" << run.out;
        }
    }

    qztest::TempDir dir_;
    fs::path fifo_, socket_, folder_, empty_, binary_, machine_;
    int socketFd_ = -1;
};

// Paths every tool checks before it does anything: the machine root, the
// package folder, the files it writes, the plug-in modules.
TEST_F(SpecialPathsTest, FoldersAndFilesToWriteAreWhatTheyMustBe) {
    std::vector<Case> cases;
    for (const char* tool : {"qzprint", "qzsheet", "qzdescribe", "qzhost", "qzdefaults"}) {
        cases.push_back({std::string(tool) + ": a pipe as the package folder", tool,
                         Machine() + " --install " + Quote(fifo_.string()), 1,
                         "package folder " + fifo_.string() + " is not a folder"});
        cases.push_back({std::string(tool) + ": a file as the package folder", tool,
                         Machine() + " --install " + Quote(empty_.string()), 1,
                         "is a file, not a folder"});
    }
    // A bad machine root ends with status 3, unlike the bad package folder above, which ends with
    // 1. The printer name P is never installed; the expected message is about the root.
    for (const char* tool : {"qzprint", "qzsheet", "qzdescribe", "qzqueue"})
        cases.push_back({std::string(tool) + ": a pipe as the machine root", tool,
                         "--machine " + Quote(fifo_.string()) + " --printer P", 3,
                         fifo_.string() + " is not a folder"});
    for (const Special& s : Specials()) {
        const std::string p = Quote(s.path.string());
        cases.push_back({std::string("qzprint --out: ") + s.kind, "qzprint",
                         Machine() + " --install " + Sample() + " --out " + p, 1,
                         "output file " + s.path.string()});
        cases.push_back({std::string("qzsheet --png: ") + s.kind, "qzsheet",
                         Machine() + " --install " + Sample() + " --png " + p, 1,
                         "picture file " + s.path.string()});
        // Sample() is already quoted; the shell joins the unquoted "/qzsample.dqd" that follows it
        // into the same word, so the tool gets one path.
        cases.push_back({std::string("qzdescribe --write-image: ") + s.kind, "qzdescribe",
                         "--files " + Sample() + "/qzsample.dqd --write-image " + p, 1,
                         "image file " + s.path.string()});
        // Only the folder has fixed words after its path. For the pipe, the socket and the device
        // the case asks for the path and a following space, whatever the tool then says.
        cases.push_back({std::string("qzdescribe --files: ") + s.kind, "qzdescribe", "--files " + p,
                         1, s.path.string() + " " + (s.path == folder_ ? "is a folder" : "")});
        cases.push_back({std::string("qzdddbuild SOURCE: ") + s.kind, "qzdddbuild",
                         p + " " + Quote((dir_.path() / "out.ddd").string()), 1, "not a file"});
        cases.push_back({std::string("qzhost --plugin: ") + s.kind, "qzhost",
                         Machine() + " --install " + Sample() + " --plugin " + p, 1,
                         s.path.string() + " is not a"});
    }
    // The counterpart of the refusals: with ordinary files the same tool must succeed, so a tool
    // that refused everything would fail here.
    cases.push_back(
        {"qzdddbuild: a source and an output that are files", "qzdddbuild",
         Quote((qztest::sourceDir() / "samples" / "qzsample" / "src" / "qzsample.ddds").string()) +
             " " + Quote((dir_.path() / "out.ddd").string()),
         0, "wrote"});
    Check(cases);
    ASSERT_EQ(::mkfifo((dir_.path() / "pipe.ddd").c_str(), 0600), 0);
    Check(
        {{"qzdddbuild OUTPUT: a pipe", "qzdddbuild",
          Quote((qztest::sourceDir() / "samples" / "qzsample" / "src" / "qzsample.ddds").string()) +
              " " + Quote((dir_.path() / "pipe.ddd").string()),
          1, "output file " + (dir_.path() / "pipe.ddd").string() + " is not a regular file"}});
}

// A package whose manifest is a pipe is refused at once, not waited on.
TEST_F(SpecialPathsTest, APackageWithAPipeIsRefused) {
    const fs::path package = dir_.path() / "package";
    // The package is copied because the test replaces its manifest and adds a file, which must not
    // touch the sample in the source tree.
    fs::copy(qztest::sourceDir() / "samples" / "qzsample", package, fs::copy_options::recursive);
    // mkfifo fails on a name that exists, so the real manifest has to go first.
    fs::remove(package / "driver.ini");
    ASSERT_EQ(::mkfifo((package / "driver.ini").c_str(), 0600), 0);
    Check({{"a pipe as driver.ini", "qzdescribe",
            Machine() + " --install " + Quote(package.string()) + " --options", 1, "driver.ini"}});
    // The manifest is made whole again so that extra.bin is the only thing wrong with the package
    // in the second case.
    fs::remove(package / "driver.ini");
    fs::copy_file(qztest::sourceDir() / "samples" / "qzsample" / "driver.ini",
                  package / "driver.ini");
    ASSERT_EQ(::mkfifo((package / "extra.bin").c_str(), 0600), 0);
    Check({{"a pipe among the package's files", "qzprint",
            Machine() + " --install " + Quote(package.string()) + " --quiet", 1,
            (package / "extra.bin").string() + "' is not a regular file"}});
    // Both refused installs used this same machine root, so one look covers the two of them.
    EXPECT_FALSE(fs::exists(machine_ / "spool" / "printers" / "qz sample 5500"))
        << "no printer from a refused package";
}

// Files a tool reads, special or broken for what the option reads.
TEST_F(SpecialPathsTest, FilesToReadThatAreNotWhatTheOptionReads) {
    // Installs the sample once; the printer stays on `machine_`, and the cases below name it with
    // --printer instead of installing again.
    ASSERT_EQ(Run("qzdescribe", Machine() + " --install " + Sample() + " --options").status, 0);
    const std::string printer = Machine() + " --printer 'QZ Sample 5500' ";
    std::vector<Case> cases;
    for (const Special& s : Specials()) {
        const std::string p = Quote(s.path.string());
        cases.push_back({std::string("qzprint --ticket: ") + s.kind, "qzprint",
                         printer + "--ticket " + p, 1, s.says});
        cases.push_back({std::string("qzprint --picture: ") + s.kind, "qzprint",
                         printer + "--pages 1 --picture " + p, 1, s.says});
        cases.push_back(
            {std::string("qzprint --list: ") + s.kind, "qzprint", "--list " + p, 1, s.says});
        // Here, as for the favourites, the case asks that the message name the path by its role,
        // not that it tell the kinds apart as `s.says` does.
        cases.push_back({std::string("qzprint --device: ") + s.kind, "qzprint",
                         printer + "--adc --device " + p, 1, "device profile " + s.path.string()});
        cases.push_back({std::string("qzsheet --favorites import: ") + s.kind, "qzsheet",
                         printer + "--favorites import " + p, 1,
                         "favourites file " + s.path.string()});
    }
    // Broken contents.
    const std::vector<uint8_t> rgb(6 * 2 * 3, 0x80);
    const std::string png = picturetest::Png(6, 2, rgb);
    // A PNG ends with a 12-byte IEND chunk: length, type and checksum of four bytes each. Dropping
    // 6 bytes cuts that chunk in the middle of its type, while the picture data before it stays
    // whole.
    const fs::path cutPng = dir_.write("cut.png", png.substr(0, png.size() - 6));
    const std::string jpeg = picturetest::Jpeg(6, 2, rgb);
    // A JPEG ends with a two-byte end-of-image marker, and dropping 2 bytes takes away just that.
    const fs::path cutJpeg = dir_.write("cut.jpg", jpeg.substr(0, jpeg.size() - 2));
    // A whole job written by the driver, cut after its header, and before its end.
    std::ifstream in(qztest::sourceDir() / "render" / "testdata" / "spool" / "two_pages_RXPL.spool",
                     std::ios::binary);
    const std::string job{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    const size_t enter = job.find("@PJL ENTER LANGUAGE=RXPL");
    // Searched from the back so that the cut falls at the last "@PJL EOJ", the trailer, even if
    // the same bytes occur earlier in the job.
    const size_t eoj = job.rfind("@PJL EOJ");
    ASSERT_NE(enter, std::string::npos);
    ASSERT_NE(eoj, std::string::npos);
    // Keeps everything up to and including the newline of the ENTER LANGUAGE line, so no byte of
    // page data follows the header.
    const fs::path headerOnly =
        dir_.write("header.spool", job.substr(0, job.find('\n', enter) + 1));
    const fs::path noEnd = dir_.write("noend.spool", job.substr(0, eoj));
    cases.insert(
        cases.end(),
        {
            {"qzprint --ticket: an empty file", "qzprint",
             printer + "--ticket " + Quote(empty_.string()), 1,
             "holds no PrintTicket: it is empty"},
            {"qzprint --ticket: a binary file", "qzprint",
             printer + "--ticket " + Quote(binary_.string()), 1, "not well-formed XML"},
            {"qzprint --picture: a PNG cut short", "qzprint",
             printer + "--pages 1 --picture " + Quote(cutPng.string()), 1, "a PNG cut short"},
            {"qzprint --picture: a JPEG cut short", "qzprint",
             printer + "--pages 1 --picture " + Quote(cutJpeg.string()), 1, "a JPEG cut short"},
            {"qzprint --list: a job header alone", "qzprint",
             "--list " + Quote(headerOnly.string()), 1, "holds its header only"},
            {"qzprint --list: a job without its end", "qzprint", "--list " + Quote(noEnd.string()),
             1, "does not end with its trailer (\"@PJL EOJ\")"},
            {"qzdescribe --files: an empty file", "qzdescribe", "--files " + Quote(empty_.string()),
             1, empty_.string()},
        });
    Check(cases);
}

// The file dialog of the settings pages keeps to the machine's drives and
// takes files only; an empty form file sends nothing and is not "done".
TEST_F(SpecialPathsTest, TheFileDialogTakesOnlyFilesOfTheMachine) {
    ASSERT_EQ(Run("qzdescribe", Machine() + " --install " + Sample() + " --options").status, 0);
    // Makes a folder whose name looks like a form file, and with it the Forms folder that the next
    // two lines put their files in. The machine's drive C: is the folder `c` below its root, so
    // this is C:\Forms\folder.prn to the tool.
    fs::create_directories(machine_ / "c" / "Forms" / "folder.prn");
    std::ofstream(machine_ / "c" / "Forms" / "empty.prn").close();
    ASSERT_EQ(::mkfifo((machine_ / "c" / "Forms" / "pipe.prn").c_str(), 0600), 0);
    // Builds the arguments of one visit to the dialog with `file` as the answer. Quoting also
    // keeps the shell from taking the backslashes of a drive path as escapes.
    auto click = [&](const std::string& file) {
        return Machine() + " --printer 'QZ Sample 5500' --page 12 --file " + Quote(file) +
               " --click 9414 --ok";
    };
    // A file that is refused ends with status 5, a well-formed path with nothing behind it with 3.
    // The first two cases fail on the form of the path: neither names a drive.
    Check({
        {"a host path", "qzsheet", click("/etc/passwd"), 5,
         "it is not a path on the machine's drives"},
        {"a relative path", "qzsheet", click("letter.prn"), 5,
         "it is not a path on the machine's drives"},
        {"a folder", "qzsheet", click("C:\\Forms\\folder.prn"), 5, "it is a folder"},
        {"a pipe", "qzsheet", click("C:\\Forms\\pipe.prn"), 5, "it is not a file"},
        {"an empty file", "qzsheet", click("C:\\Forms\\empty.prn"), 5,
         "an empty file: nothing in it to use"},
        {"no such file", "qzsheet", click("C:\\Forms\\none.prn"), 3,
         "the machine has no such file"},
    });
}

}  // namespace
