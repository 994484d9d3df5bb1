// Broken driver packages installed over a working printer, as a user
// installs one with the tools: each is refused with its own file named, the
// printer's files and records stay as they were, and the printer prints the
// same job after as before. A new printer starts with the driver's whole
// default DEVMODE on every install path.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "testing/temp_dir.h"
#include "tools/testing/tool_run.h"

namespace {

namespace fs = std::filesystem;

using qztest::Quote;
using qztest::ToolRun;

// Runs the tools as programs on a machine folder inside a temporary directory and judges them by
// exit status, output and the files left behind. The first test installs the sample package once,
// then offers altered copies of it to the same machine, comparing a snapshot from Kept and a fresh
// PrintedJob with those taken before. The second gives each tool a machine folder of its own and
// decodes the DEVMODE stored with the new printer. Files are read whole through Bytes, which
// returns an empty string for a file that cannot be opened, so a missing file shows up as a failed
// comparison.
std::string Bytes(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Replaces the whole content. Binary mode keeps zero bytes and line ends as given, and the
// temporary stream is closed at the end of the statement, so the file is complete for the next
// reader.
void Put(const fs::path& file, const std::string& bytes) {
    std::ofstream(file, std::ios::binary | std::ios::trunc) << bytes;
}

// The job's bytes without the lines that carry the time it was printed.
std::string Timeless(std::string job) {
    // Removes the first line found for each stamp, newline included. With a stamp at 30 and its
    // newline at 55 it erases 55 + 1 - 30 = 26 characters.
    for (const char* stamp : {"@PJL COMMENT DATE=", "@PJL COMMENT TIME="}) {
        const size_t at = job.find(stamp);
        if (at != std::string::npos) job.erase(at, job.find('\n', at) + 1 - at);
    }
    return job;
}

// Every file under a folder with its bytes.
std::map<std::string, std::string> Files(const fs::path& folder) {
    // Keys are paths relative to the folder, so snapshots of the same folder compare directly.
    std::map<std::string, std::string> files;
    // With an error code the walk does not throw on a folder that is not there: the loop ends at
    // once and the map stays empty.
    std::error_code ec;
    for (fs::recursive_directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec))
        if (it->is_regular_file())
            files[fs::relative(it->path(), folder).string()] = Bytes(it->path());
    return files;
}

// Each test runs on a fixture object of its own, so the tests share neither the temporary folder
// nor the machine.
class PackageInstallTest : public testing::Test {
  protected:
    std::string Machine() const { return "--machine " + Quote(machine_.string()); }
    fs::path Sample() const { return qztest::sourceDir() / "samples" / "qzsample"; }
    // A copy of the sample package, changed by `change`.
    fs::path Broken(const std::string& name, const std::function<void(const fs::path&)>& change) {
        // The name must be new in dir_, because the copy does not overwrite files and throws when
        // one exists. The sample itself stays untouched.
        const fs::path package = dir_.path() / name;
        fs::copy(Sample(), package, fs::copy_options::recursive);
        change(package);
        return package;
    }
    // The job the printer prints now, read from the file the tool wrote.
    std::string PrintedJob() {
        const fs::path out = dir_.path() / "job.prn";
        // Removes the previous job first. Otherwise a print that wrote nothing would pass by
        // reading the old file.
        fs::remove(out);
        const ToolRun run =
            qztest::RunTool("qzprint", Machine() + " --printer 'QZ Sample 5500' --quiet --out " +
                                           Quote(out.string()));
        // An EXPECT, since an ASSERT can only be used in a function that returns void. After a
        // failure the caller still gets whatever the file holds, possibly nothing.
        EXPECT_EQ(run.status, 0) << run.out;
        return Timeless(Bytes(out));
    }
    // What the machine keeps of the printer and its driver.
    std::map<std::string, std::string> Kept() const {
        // Merges three folders into one map, so that one comparison covers printer records, driver
        // records and installed driver files. The prefix keeps the installed files apart from
        // records with the same relative path.
        std::map<std::string, std::string> kept = Files(machine_ / "spool" / "printers");
        for (const auto& [file, bytes] : Files(machine_ / "spool" / "drivers")) kept[file] = bytes;
        for (const auto& [file, bytes] :
             Files(machine_ / "c" / "Windows" / "System32" / "spool" / "DRIVERS" / "x64" / "3"))
            kept["driver folder/" + file] = bytes;
        // The lock file is left out, so its coming or going between two snapshots does not count
        // as a change to the printer.
        kept.erase("qz sample 5500/data.lock");
        return kept;
    }

    // Must stay declared before machine_, whose initializer uses it: members are initialized in
    // the order of their declaration.
    qztest::TempDir dir_;
    fs::path machine_ = dir_.path() / "machine";
};

TEST_F(PackageInstallTest, EachKindOfBrokenPackageLeavesTheWorkingPrinterAsItWas) {
    // Without a working printer the cases below would prove nothing, so a failure here ends the
    // test.
    ASSERT_EQ(qztest::RunTool("qzprint",
                              Machine() + " --install " + Quote(Sample().string()) + " --quiet")
                  .status,
              0);
    // Taken once and compared after every case, so damage that builds up over several refused
    // packages is noticed too.
    const std::string job = PrintedJob();
    // Guards the baseline: two empty jobs would compare equal, and the later checks would pass
    // without anything printed.
    ASSERT_NE(job.find("@PJL EOJ"), std::string::npos);
    const auto garbage = [](const char* file) {
        return [file](const fs::path& p) {
            // The length is given because the text starts with a zero byte, at which a plain
            // conversion would stop and give an empty string. The 19 bytes are 4 + 7 for "garbage"
            // + 2 + 6 for " bytes".
            Put(p / file, std::string("\x00\x01\xFF\xFEgarbage\x7F\x00 bytes", 19));
        };
    };
    // Keeps the text up to the first `before`. The mark must occur in the file: when find returns
    // npos, substr keeps everything and the package is not broken at all.
    const auto cut = [](const char* file, const char* before) {
        return [file, before](const fs::path& p) {
            const std::string text = Bytes(p / file);
            Put(p / file, text.substr(0, text.find(before)));
        };
    };
    // An empty `file` means that no path is looked for in the output; `says` is then the only text
    // that ties the refusal to its cause.
    const struct {
        const char* name;
        std::function<void(const fs::path&)> change;
        std::string file;  // the package's file the refusal names
        const char* says;
    } cases[] = {
        {"a description cut between two blocks", cut("qzsample.dqd", "*Feature: Duplex"), "",
         "which no description file defines"},
        // (The parser reads the bytes as text without entries: the layout's features are gone.)
        {"a binary description", garbage("qzsample.dqd"), "", "which no description file defines"},
        {"a UTF-16 description",
         [](const fs::path& p) { Put(p / "qzsample.dqdt", std::string("\xFF\xFE*\0A\0", 6)); },
         "qzsample.dqdt", "is UTF-16 text"},
        {"a damaged description image",
         [](const fs::path& p) {
             std::string image = Bytes(p / "qzsample_extra.dqdb");
             // Inverts 64 bytes starting a third of the way in, for 3000 bytes those from 1000 to
             // 1063, and leaves the length as it was. The second bound stops at the end of an
             // image shorter than 96 bytes.
             for (size_t i = image.size() / 3; i < image.size() / 3 + 64 && i < image.size(); ++i)
                 image[i] = static_cast<char>(~image[i]);
             Put(p / "qzsample_extra.dqdb", image);
         },
         "", "description"},
        {"an include that is not there",
         [](const fs::path& p) {
             // Appends, so the description stays whole and the include is the one thing wrong with
             // it.
             std::ofstream(p / "qzsample.dqds", std::ios::app) << "*INCLUDE: missing_part.dqdi\r\n";
         },
         "missing_part.dqdi", "is not found"},
        {"a configuration file that is not INI text", garbage("qzsample.cfg"), "qzsample.cfg",
         "a control byte in an INI file"},
        {"a driver .ini that is not INI text", garbage("qzsample.ini"), "qzsample.ini",
         "a control byte in an INI file"},
        {"a resource script that does not parse",
         [](const fs::path& p) {
             Put(p / "qzsample_res.rc", "STRINGTABLE\r\nBEGIN\r\n 1, \"x\r\n");
         },
         "qzsample_res.rc", ", line "},
        {"a resource script naming a bitmap that is not there",
         [](const fs::path& p) {
             fs::remove(p / "qzsample_logo.bmp");
             std::string manifest = Bytes(p / "driver.ini");
             const size_t at = manifest.find("qzsample_logo.bmp,");
             // Takes the bitmap out of the manifest as well; otherwise the package would be
             // refused for a listed file that is absent, as in the last case. 18 is the length of
             // "qzsample_logo.bmp," with its comma.
             manifest.erase(at, 18);
             Put(p / "driver.ini", manifest);
         },
         "qzsample_res.rc", "the file \"qzsample_logo.bmp\" is missing"},
        {"a bitmap that is no bitmap",
         [](const fs::path& p) { Put(p / "qzsample_logo.bmp", "not a picture"); },
         "qzsample_res.rc", "the file \"qzsample_logo.bmp\" is not a bitmap"},
        {"a GPD cut in a block", cut("qzsample.gpd", "*Option: A3"), "qzsample.gpd", ", line "},
        {"a binary GPD", garbage("qzsample.gpd"), "qzsample.gpd", ", line "},
        {"an empty PPD", [](const fs::path& p) { Put(p / "qzsample.ppd", ""); }, "qzsample.ppd",
         "not a PPD file"},
        {"a binary PPD", garbage("qzsample.ppd"), "qzsample.ppd", "not a PPD file"},
        {"a device database of random bytes", garbage("qzsample.ddd"), "qzsample.ddd",
         "the device database"},
        {"a device database companion cut short",
         [](const fs::path& p) {
             // Only the companion is halved, yet the refusal is expected to name the .ddd file.
             const std::string cdd = Bytes(p / "qzsample.cdd");
             Put(p / "qzsample.cdd", cdd.substr(0, cdd.size() / 2));
         },
         "qzsample.ddd", "the device database"},
        {"a listed file that is not there",
         [](const fs::path& p) { fs::remove(p / "qzsample.icc"); }, "",
         "listed file 'qzsample.icc' is not in the package"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Taken anew for each case, so whatever the print at the end of the previous round changed
        // is not blamed on this package.
        const std::map<std::string, std::string> before = Kept();
        // The distance of `c` from the start of the array is its index, which gives "broken-0",
        // "broken-1" and so on. This needs the loop variable to be a reference.
        const fs::path package =
            Broken(std::string("broken-") + std::to_string(&c - cases), c.change);
        const ToolRun run = qztest::RunTool(
            "qzprint", Machine() + " --install " + Quote(package.string()) + " --quiet");
        EXPECT_EQ(run.status, 1) << run.out;
        // Looks for the full path inside the broken copy, so a message naming an installed file of
        // the same name does not pass.
        if (!c.file.empty())
            EXPECT_NE(run.out.find((package / c.file).string()), std::string::npos) << run.out;
        EXPECT_NE(run.out.find(c.says), std::string::npos) << run.out;
        EXPECT_EQ(run.out.find("Printed"), std::string::npos) << run.out;
        // Compared inside EXPECT_TRUE, which keeps the binary content of all these files out of a
        // failure message.
        EXPECT_TRUE(Kept() == before) << "the printer changed";
        EXPECT_EQ(PrintedJob(), job);
        fs::remove_all(package);
    }
    // Passes when the folder is absent or empty. The existence test comes first because is_empty
    // throws for a path that is not there.
    EXPECT_FALSE(fs::exists(machine_ / "spool" / "install") &&
                 !fs::is_empty(machine_ / "spool" / "install"))
        << "a refused install leaves nothing staged";
}

// Every tool that installs stores the driver's whole default DEVMODE (the
// public part and the plug-in's private part) with the new printer, and a
// listing of the queue afterwards shows no job: printed jobs have left it.
TEST_F(PackageInstallTest, EveryInstallPathStoresTheDriversWholeDefault) {
    for (const char* tool : {"qzdescribe", "qzprint", "qzsheet", "qzhost", "qzdefaults"}) {
        SCOPED_TRACE(tool);
        // A machine folder for each tool, so the printer is new each time and its record comes
        // from the tool under test.
        const fs::path machine = dir_.path() / (std::string("m-") + tool);
        const std::string extra = std::string(tool) == "qzdescribe" ? " --options"
                                  : std::string(tool) == "qzprint"  ? " --quiet"
                                                                    : "";
        const ToolRun run =
            qztest::RunTool(tool, "--machine " + Quote(machine.string()) + " --install " +
                                      Quote(Sample().string()) + extra);
        // Ends the whole test, so the tools after a failing one are not tried.
        ASSERT_EQ(run.status, 0) << run.out;
        // The folder carries the printer's name in lower case, here for "QZ Sample 5500".
        const std::string record =
            Bytes(machine / "spool" / "printers" / "qz sample 5500" / "printer.txt");
        const size_t at = record.find("\"DevMode\"=hex:");
        ASSERT_NE(at, std::string::npos) << record;
        // dmSize (bytes 68-69) and dmDriverExtra (70-71) of the stored bytes.
        std::vector<int> bytes;
        // Skips the 14 characters of the marker, then takes two hex digits and one separator for
        // each byte, so byte 68 starts 14 + 68 * 3 = 218 characters after the marker's start. It
        // stops at 72 bytes, enough to reach dmDriverExtra.
        for (size_t i = at + 14; i < record.size() && bytes.size() < 72; i += 3)
            bytes.push_back(std::stoi(record.substr(i, 2), nullptr, 16));
        ASSERT_EQ(bytes.size(), 72u);
        // Both fields are 16-bit with the low byte first: DC 00 gives 0xDC = 220, the size of the
        // public DEVMODEW.
        const int size = bytes[68] | bytes[69] << 8, driverExtra = bytes[70] | bytes[71] << 8;
        EXPECT_EQ(size, 220);
        // Only a lower bound: the private part may change in size, but a DEVMODE holding just the
        // public part fails.
        EXPECT_GT(driverExtra, 1000) << "the plug-in's private part";
        const ToolRun queue = qztest::RunTool("qzqueue", "--machine " + Quote(machine.string()));
        EXPECT_EQ(queue.status, 0) << queue.out;
        EXPECT_EQ(queue.out, "");
    }
}

}  // namespace
