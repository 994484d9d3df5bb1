// qzdddbuild run as a program: the sample source builds the package's files;
// each kind of bad input is refused with its file, line and exit status, and
// leaves no output behind.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "testing/temp_dir.h"
#include "tools/testing/tool_run.h"

namespace {

namespace fs = std::filesystem;

using qztest::Quote;
using qztest::ToolRun;

// Runs the program once per case and compares exit status, message and output files with what is
// expected. The first test builds the sample source and compares the result byte for byte with the
// files in the sample package. The second walks a table of bad command lines and sources,
// rewriting the same source file each time. The last one tries the size limit from both sides.
ToolRun RunBuild(const std::string& args) {
    return qztest::RunTool("qzdddbuild", args);
}

// A file that cannot be opened reads as empty, so an output that was not written fails the
// comparison with the sample's file.
std::string Bytes(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TEST(QzDddBuild, BuildsTheSamplePackagesDatabase) {
    qztest::TempDir dir;
    const fs::path sample = qztest::sourceDir() / "samples" / "qzsample";
    const fs::path out = dir.path() / "built.ddd";
    const ToolRun run =
        RunBuild(Quote((sample / "src" / "qzsample.ddds").string()) + " " + Quote(out.string()));
    ASSERT_EQ(run.status, 0) << run.out;
    // Any change to the sample source, or to the bytes the builder makes of it, needs the sample's
    // .ddd and .cdd files built again.
    EXPECT_EQ(Bytes(out), Bytes(sample / "qzsample.ddd"));
    // The companion is not on the command line: the tool derives its name from the output's.
    EXPECT_EQ(Bytes(dir.path() / "built.cdd"), Bytes(sample / "qzsample.cdd"));
}

TEST(QzDddBuild, BadInputIsRefusedWithFileAndLine) {
    qztest::TempDir dir;
    const std::string record = "record 3 1\nu8 1\nend\n";
    // A row gives either a source, built with the usual two arguments, or a whole command line.
    // Rows with both use "SRC" to place the path of the written source in their arguments. `says`
    // needs to be only a part of the output.
    const struct {
        const char* name;
        std::string source;  // the text of SOURCE, or empty for `args` alone
        std::string args;    // when set: the whole command line
        int status;
        std::string says;
    } cases[] = {
        {"i16 out of range", "record 3 1\ni16 99999\nend\n", "", 1,
         "src.ddds, line 2: i16 99999 is out of range (-32768 to 32767)"},
        {"u8 out of range", "record 3 1\nu8 256\nend\n", "", 1, "line 2: u8 256 is out of range"},
        {"negative level", "level -5\n" + record, "", 1, "line 1: u32 -5 is out of range"},
        {"a number in quotes", "record 3 1\nu16 \"7\"\nend\n", "", 1, "line 2: not a number"},
        {"a string longer than its length field",
         "record 3 1\nstr \"" + std::string(100000, 'a') + "\"\nend\n", "", 1,
         "line 2: a text of 100001 bytes is longer than a record field holds (65535)"},
        {"a duplicate record key", record + "\nrecord 3 1\nu8 2\nend\n", "", 1,
         "line 5: record 3 1 is already defined on line 1"},
        {"an unknown record type", "record 99 1\nend\n", "", 1, "line 1: unknown record type 99"},
        {"an empty source", "", "", 1, "src.ddds: the source defines no record"},
        {"a record without end", "# head\nrecord 3 1\nu8 1\n", "", 1,
         "line 2: the record begun here has no end"},
        {"a float that is no number", "record 3 1\nvalue 7 x\nend\n", "", 1,
         "line 2: not a float number: x"},
        {"hex with a sign", "record 3 1\nbytes +1\nend\n", "", 1, "line 2: not hex: +1"},
        {"a folder", "", Quote(dir.path().string()) + " out.ddd", 1,
         dir.path().string() + " is a folder, not a file"},
        {"a device that never ends", "", "/dev/zero out.ddd", 1,
         "/dev/zero is a device, not a file"},
        {"a missing source", "", Quote((dir.path() / "none.ddds").string()) + " out.ddd", 3,
         "none.ddds: no such file"},
        {"an output that cannot be written", record,
         "SRC " + Quote((dir.path() / "no" / "such" / "out.ddd").string()), 1, "cannot write "},
        {"an output of another kind", record, "SRC out.bin", 2, "the output must end in .ddd"},
        {"one argument", "", "a.ddds", 2, "SOURCE and OUTPUT.ddd are needed"},
        {"an unknown option", "", "--fast a b.ddd", 2, "unknown option --fast"},
        {"version", "", "--version", 0, "qzdddbuild (qzdriver) "},
        {"short help", "", "-h", 0, "usage: qzdddbuild SOURCE OUTPUT.ddd"},
    };
    for (const auto& c : cases) {
        // Written for every row, even one that never reads it, and replaces the source of the row
        // before.
        const fs::path source = dir.write("src.ddds", c.source);
        const fs::path out = dir.path() / "out.ddd";
        // Clears what an earlier row may have left, so the check at the end of the loop speaks for
        // this run alone. Removing a file that is not there is no error.
        fs::remove(out);
        std::string args =
            c.args.empty() ? Quote(source.string()) + " " + Quote(out.string()) : c.args;
        // Puts the quoted path in place of the marker, which lets a row vary the output while the
        // source stays valid.
        if (const size_t at = args.find("SRC"); at != std::string::npos)
            args.replace(at, 3, Quote(source.string()));
        const ToolRun run = RunBuild(args);
        EXPECT_EQ(run.status, c.status) << c.name << "\n" << run.out;
        EXPECT_NE(run.out.find(c.says), std::string::npos) << c.name << "\n" << run.out;
        // Skipped for status 0, which in this table belongs to the version and help rows.
        if (c.status != 0) EXPECT_FALSE(fs::exists(out)) << c.name;
    }
}

// A source may be 16 MiB long, not a byte more.
TEST(QzDddBuild, ASourceUpToItsSizeLimit) {
    qztest::TempDir dir;
    // Ends in "#", so the spaces added to reach the wanted size belong to a comment and the source
    // stays valid at any length.
    const std::string record = "record 3 1\nu8 1\nend\n#";
    // 16 * 1,048,576 = 16,777,216 bytes. The record text takes 21 of them, so the first file gets
    // 16,777,195 spaces and the second one more.
    const size_t limit = size_t{16} << 20;
    const fs::path atLimit =
        dir.write("limit.ddds", record + std::string(limit - record.size(), ' '));
    const fs::path over =
        dir.write("over.ddds", record + std::string(limit + 1 - record.size(), ' '));
    const std::string out = Quote((dir.path() / "out.ddd").string());
    EXPECT_EQ(RunBuild(Quote(atLimit.string()) + " " + out).status, 0);
    // Writes to the same output name as the accepted build, so only the status and the message are
    // checked here, not the absence of a file.
    const ToolRun refused = RunBuild(Quote(over.string()) + " " + out);
    EXPECT_EQ(refused.status, 1) << refused.out;
    EXPECT_TRUE(qztest::Has(refused, "larger than a device database source may be (16 MiB)"))
        << refused.out;
}

}  // namespace
