// qzdescribe run as a program on a fresh machine: where the description came
// from, and the compiled image it writes.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <nlohmann/json.hpp>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "testing/temp_dir.h"
#include "tools/testing/tool_run.h"

namespace {

namespace fs = std::filesystem;

using qztest::Quote;
using qztest::ToolRun;

// The tool is built beside this test binary: <build>/tools/qzdescribe/qzdescribe.
fs::path ToolPath() {
    return qztest::ToolPath("qzdescribe");
}

ToolRun RunTool(const std::string& args) {
    return qztest::RunTool("qzdescribe", args);
}

std::string ReadBytes(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

const std::string kCache =
    "C:\\Windows\\System32\\spool\\DRIVERS\\x64\\3\\QZ Sample 5500 PCL_PS-Series.dqdc";

TEST(QzDescribe, ReportsTheCacheAndWritesImages) {
    ASSERT_TRUE(fs::exists(ToolPath())) << ToolPath();
    qztest::TempDir dir;
    const fs::path package = qztest::sourceDir() / "samples" / "qzsample";
    const std::string machine = "--machine " + Quote((dir.path() / "machine").string());

    // An install is a short summary: the driver, asked for the new printer's
    // default settings as it was added, has written the cache already.
    ToolRun first = RunTool(machine + " --install " + Quote(package.string()));
    EXPECT_EQ(first.status, 0) << first.out;
    EXPECT_EQ(first.out, "Installed " + package.string() + " on the machine at " +
                             (dir.path() / "machine").string() +
                             ": printer \"QZ Sample 5500\"\ndescription: loaded from cache " +
                             kCache +
                             "\nIts choices: --printer 'QZ Sample 5500' --options; the whole "
                             "description: --outline\n");
    // The outline on asking, as a run on the printer prints it.
    ToolRun outlined = RunTool(machine + " --install " + Quote(package.string()) + " --outline");
    EXPECT_EQ(outlined.status, 0) << outlined.out;
    EXPECT_NE(outlined.out.find("OffsetCatchTray"), std::string::npos);
    const ToolRun described = RunTool(machine + " --printer 'QZ Sample 5500'");
    EXPECT_EQ(outlined.out, described.out);
    // Without its cache the description is built from its text, and the cache written.
    ASSERT_TRUE(fs::remove(dir.path() / "machine" / "c" / "Windows" / "System32" / "spool" /
                           "DRIVERS" / "x64" / "3" / "QZ Sample 5500 PCL_PS-Series.dqdc"));
    ToolRun rebuilt = RunTool(machine + " --printer 'QZ Sample 5500'");
    EXPECT_EQ(rebuilt.status, 0) << rebuilt.out;
    EXPECT_NE(rebuilt.out.find("description: built from text, cache written to " + kCache + "\n"),
              std::string::npos)
        << rebuilt.out;

    const fs::path image = dir.path() / "sample.dqdb";
    ToolRun second =
        RunTool(machine + " --printer 'QZ Sample 5500' --write-image " + Quote(image.string()));
    EXPECT_EQ(second.status, 0) << second.out;
    EXPECT_NE(second.out.find("description: loaded from cache " + kCache + "\n"), std::string::npos)
        << second.out;
    const std::string bytes = ReadBytes(image);
    ASSERT_GT(bytes.size(), 44u);
    EXPECT_EQ(bytes.substr(4, 4), "BDQD");

    // The package's committed image is what the tool makes from its source.
    const fs::path extra = dir.path() / "extra.dqdb";
    ToolRun compiled =
        RunTool("--files " + Quote((package / "src" / "qzsample_extra.dqd").string()) +
                " --write-image " + Quote(extra.string()));
    EXPECT_EQ(compiled.status, 0) << compiled.out;
    EXPECT_EQ(ReadBytes(extra), ReadBytes(package / "qzsample_extra.dqdb"));
}

// The function IDs of both variants with their values; a kept change shows.
TEST(QzDescribe, ListsFunctionIds) {
    qztest::TempDir dir;
    const fs::path package = qztest::sourceDir() / "samples" / "qzsample";
    const std::string machine = "--machine " + Quote((dir.path() / "machine").string());
    ToolRun run = RunTool(machine + " --install " + Quote(package.string()) +
                          " --set Duplex=DuplexLongEdge --function-ids");
    ASSERT_EQ(run.status, 0) << run.out;
    const size_t unidrv = run.out.find("Function IDs (Unidrv core), ");
    const size_t postscript = run.out.find("Function IDs (PostScript core), ");
    ASSERT_NE(unidrv, std::string::npos) << run.out;
    ASSERT_NE(postscript, std::string::npos) << run.out;
    for (size_t from : {unidrv, postscript}) {
        // A description mapping, a fixed adapter, a text, the output size
        // following the paper, a tray property and an absent user form.
        for (const char* line :
             {"      6  0x0006  2\n", "    258  0x0102  25027\n",
              "    259  0x0103  \"QZ Sample 5500 PCL/PS-Series\"\n", "    262  0x0106  267\n",
              "   6145  0x1801  0\n", "   5929  0x1729  \"\"\n"})
            EXPECT_NE(run.out.find(line, from), std::string::npos) << line << run.out;
    }
    EXPECT_EQ(
        RunTool("--function-ids --files " + Quote((package / "qzsample.dqd").string())).status, 2);
}

// The job header and trailer of the printer's current settings: the model's
// own language (or the one this run's settings choose) on the Unidrv core,
// and PostScript; a kept change shows in the header.
TEST(QzDescribe, PrintsTheJobHeaderOfTheCurrentSettings) {
    qztest::TempDir dir;
    const fs::path package = qztest::sourceDir() / "samples" / "qzsample";
    const std::string machine = "--machine " + Quote((dir.path() / "machine").string());
    ToolRun run = RunTool(machine + " --install " + Quote(package.string()) +
                          " --set Duplex=DuplexLongEdge --job-header");
    ASSERT_EQ(run.status, 0) << run.out;
    const size_t rxpl = run.out.find("Job header (Unidrv core, PDLKind RXPL)\n");
    const size_t ps = run.out.find("Job header (PostScript core, PDLKind PS)\n");
    ASSERT_NE(rxpl, std::string::npos) << run.out;
    ASSERT_NE(ps, std::string::npos) << run.out;
    // The language a setting of this run chooses (kept nowhere: exit 5).
    ToolRun zltRun = RunTool(machine +
                             " --printer 'QZ Sample 5500' --core unidrv --set PDLKind=ZLT "
                             "--job-header");
    EXPECT_EQ(zltRun.status, 5) << zltRun.out;
    const size_t zlt = zltRun.out.find("Job header (Unidrv core, PDLKind ZLT)\n");
    ASSERT_NE(zlt, std::string::npos) << zltRun.out;
    EXPECT_EQ(zltRun.out.find("COMMENT DATE", zlt), std::string::npos);
    EXPECT_EQ(zltRun.out.find("<ESC>%-12345X@PJL ", zlt), zltRun.out.find('\n', zlt) + 1);
    // Every header opens with the universal exit and ends handing over to its language.
    for (size_t from : {rxpl, ps})
        EXPECT_EQ(run.out.find("<ESC>%-12345X@PJL ", from), run.out.find('\n', from) + 1);
    const std::string rxplHeader = run.out.substr(rxpl, ps - rxpl);
    EXPECT_NE(rxplHeader.find("@PJL COMMENT DATE="), std::string::npos) << rxplHeader;
    EXPECT_NE(rxplHeader.find("@PJL SET BINDING=LONGEDGE\n"), std::string::npos) << rxplHeader;
    EXPECT_NE(rxplHeader.find("@PJL ENTER LANGUAGE=RXPL\nJob trailer\n<ESC>%-12345X@PJL EOJ\n"),
              std::string::npos)
        << rxplHeader;
    EXPECT_NE(run.out.find(
                  "@PJL ENTER LANGUAGE=POSTSCRIPT\\r\nJob trailer\n<ESC>%-12345X@PJL EOJ\\r\n", ps),
              std::string::npos)
        << run.out;
    EXPECT_EQ(RunTool("--job-header --files " + Quote((package / "qzsample.dqd").string())).status,
              2);
}

// The settings a user sees through the data manager, for both cores; a
// change is kept and shown again by the next run.
TEST(QzDescribe, ShowsAndKeepsSettings) {
    qztest::TempDir dir;
    const fs::path package = qztest::sourceDir() / "samples" / "qzsample";
    const std::string machine = "--machine " + Quote((dir.path() / "machine").string());

    ToolRun first = RunTool(machine + " --install " + Quote(package.string()) + " --settings");
    ASSERT_EQ(first.status, 0) << first.out;
    const size_t unidrv = first.out.find("Settings (Unidrv core)\n");
    const size_t postscript = first.out.find("Settings (PostScript core)\n");
    ASSERT_NE(unidrv, std::string::npos) << first.out;
    ASSERT_NE(postscript, std::string::npos) << first.out;
    // The package's pre-configuration makes 2-sided printing on the short edge the default.
    EXPECT_NE(first.out.find("  Duplex \"2-Sided Printing\": DuplexShortEdge  [None, "
                             "DuplexLongEdge, DuplexShortEdge]\n"),
              std::string::npos)
        << first.out;
    // A core-only feature is listed under its own core only.
    const size_t halftone = first.out.find("  Halftone: ");
    EXPECT_TRUE(halftone > unidrv && halftone < postscript) << first.out;
    EXPECT_NE(first.out.find("  OptionalTray \"Optional Paper Tray\": False", postscript),
              std::string::npos);

    ToolRun set = RunTool(machine + " --printer 'QZ Sample 5500' --set Duplex=DuplexLongEdge" +
                          " --set 'PopupNote=Back at five' --set Halftone=HT_FINE");
    ASSERT_EQ(set.status, 0) << set.out;
    // A feature of one core only: kept there, not found in the other.
    EXPECT_NE(set.out.find("  set Halftone=HT_FINE: kept\n"), std::string::npos) << set.out;
    EXPECT_NE(set.out.find("  set Halftone=HT_FINE: not found: unknown feature \"Halftone\""),
              std::string::npos)
        << set.out;

    ToolRun again = RunTool(machine + " --printer 'QZ Sample 5500' --settings");
    ASSERT_EQ(again.status, 0) << again.out;
    const size_t second = again.out.find("Settings (PostScript core)\n");
    for (size_t from : {size_t{0}, second}) {
        EXPECT_NE(again.out.find("  Duplex \"2-Sided Printing\": DuplexLongEdge", from),
                  std::string::npos)
            << again.out;
        EXPECT_NE(again.out.find("  PopupNote \"Pop-up Note\": Back at five\n", from),
                  std::string::npos)
            << again.out;
    }
    EXPECT_NE(again.out.find("  Halftone: HT_FINE"), std::string::npos) << again.out;

    // A change no variant knows, and a malformed one.
    ToolRun refused = RunTool(machine + " --printer 'QZ Sample 5500' --set NoSuchFeature=On");
    EXPECT_EQ(refused.status, 3) << refused.out;
    EXPECT_NE(refused.out.find(
                  "qzdescribe: set NoSuchFeature=On: the printer has no setting \"NoSuchFeature\""),
              std::string::npos)
        << refused.out;
    EXPECT_EQ(RunTool(machine + " --printer 'QZ Sample 5500' --set Duplex").status, 2);
    EXPECT_EQ(RunTool("--settings --files " + Quote((package / "qzsample.dqd").string())).status,
              2);
}

// Changes go through the package's constraint rules: the tool shows what the
// rules changed with a setting, what the user would have been asked, what
// they refuse, and each option's state.
TEST(QzDescribe, ChangesFollowTheConstraintRules) {
    qztest::TempDir dir;
    const fs::path package = qztest::sourceDir() / "samples" / "qzsample";
    const std::string machine = "--machine " + Quote((dir.path() / "machine").string());
    ASSERT_EQ(RunTool(machine + " --install " + Quote(package.string())).status, 0);
    const std::string printer = machine + " --printer 'QZ Sample 5500'";
    const struct {
        const char* name;
        std::string set;
        int status;
        std::vector<std::string> says;
    } steps[] = {
        {"the bypass tray turns 2-sided printing off without a word",
         "--set InputBin=Bypass",
         0,
         {"  set InputBin=Bypass: kept\n    with it: Duplex=None (was DuplexShortEdge)\n"
          "  ",
          "  Duplex \"2-Sided Printing\": None"}},
        {"stapling moves the output to the finisher and says so",
         "--set StapleInMenu=Staple1",
         0,
         {"  set StapleInMenu=Staple1: kept\n    asked \"Settings Changed\": ",
          "    with it: OutputBin=FinisherTray (was Auto)\n",
          // Small paper cannot be stapled now.
          "A5 (not allowed)"}},
        {"a change the rules do not allow is refused with the reason",
         "--set PaperSize=A5",
         5,
         {"  set PaperSize=A5: refused: the constraint rules do not allow it\n    asked \"Settings "
          "Conflict\": Paper Size cannot be "
          "set to A5",
          "Staple: "}},
        {"punching asks first, and the answer Yes makes the change",
         "--set StapleInMenu=Off --set PunchHoleInMenu=2Hole",
         0,
         {"  set PunchHoleInMenu=2Hole: kept\n    asked \"Confirm Settings Change\": ",
          "-> Yes\n"}},
        {"fine resolution keeps toner saving from being chosen",
         "--set Resolution=1200 --set TonerSave=On",
         5,
         {"  set TonerSave=On: refused: the constraint rules do not allow it\n",
          "TonerSave \"Toner Save\": Off  [Off, On (shown only)]"}},
    };
    for (const auto& step : steps) {
        ToolRun run = RunTool(printer + " " + step.set);
        EXPECT_EQ(run.status, step.status) << step.name << "\n" << run.out;
        for (const std::string& text : step.says)
            EXPECT_NE(run.out.find(text), std::string::npos) << step.name << "\n" << run.out;
    }
    // A question is printed on one line, its paragraphs joined.
    ToolRun refused = RunTool(printer + " --set StapleInMenu=Staple1 --set PaperSize=A5");
    const size_t asked = refused.out.find("    asked \"Settings Conflict\": ");
    ASSERT_NE(asked, std::string::npos) << refused.out;
    const std::string line = refused.out.substr(asked, refused.out.find('\n', asked) - asked);
    EXPECT_NE(line.find("Staple: "), std::string::npos) << line;

    // Settings that cannot be kept are an error, not a silent loss, and the
    // change keeps none of its stores: the user's registry cannot be written
    // here, and the DEVMODE change made with it is undone.
    const fs::path user = dir.path() / "machine" / "registry" / "HKCU";
    fs::remove_all(user);
    std::ofstream(user) << "in the way";
    ToolRun unsaved = RunTool(printer + " --set Collate=Off --set SampleUserName=Bob");
    EXPECT_EQ(unsaved.status, 1) << unsaved.out;
    EXPECT_NE(unsaved.out.find("the settings cannot be saved"), std::string::npos) << unsaved.out;
    fs::remove(user);
    ToolRun after = RunTool(printer + " --settings");
    EXPECT_NE(after.out.find("Collate \"Collate\": On"), std::string::npos) << after.out;
}

// What a newcomer meets: each case runs the tool and checks its exit code and
// that its message says what is wrong and where.
TEST(QzDescribe, NewcomerCases) {
    qztest::TempDir dir;
    auto file = [&](const std::string& name, const std::string& text) {
        return dir.write(name, text).string();
    };
    auto path = [&](const std::string& name) { return (dir.path() / name).string(); };
    const fs::path package = qztest::sourceDir() / "samples" / "qzsample";

    // A package whose third description file has one close brace too many,
    // and a machine with it installed.
    const fs::path broken = dir.path() / "broken";
    fs::copy(package, broken, fs::copy_options::recursive);
    std::ofstream(broken / "qzsample.dqdt", std::ios::app) << "}\r\n";
    const std::string machine = Quote((dir.path() / "machine").string());
    ASSERT_EQ(RunTool("--machine " + machine + " --install " + Quote(package.string())).status, 0);

    file("braces.dqdi", "*X: 1\r\n}\r\n}\r\n");
    file("cycle_a.dqdi", "*INCLUDE: cycle_b.dqdi\r\n");
    file("cycle_b.dqdi", "*INCLUDE: cycle_a.dqdi\r\n");
    fs::create_directories(dir.path() / "folder.dqd");
    {
        std::ofstream(path("huge.dqd")) << "*A: 1\r\n";
        fs::resize_file(path("huge.dqd"), (uint64_t{1} << 30) + 1);  // sparse
    }
    const std::string image = path("good.dqdb");
    ASSERT_EQ(RunTool("--files " +
                      Quote(file("good.dqd",
                                 "*Feature: Paper\r\n{\r\n*Option: "
                                 "A4\r\n}\r\n")) +
                      " --write-image " + Quote(image))
                  .status,
              0);

    const struct {
        const char* name;
        std::string args;
        int status;
        std::vector<std::string> says;
    } cases[] = {
        {"missing file",
         "--files " + Quote(path("nothere.dqd")),
         3,
         {"qzdescribe: " + path("nothere.dqd") + " is not found"}},
        {"a folder is not called missing",
         "--files " + Quote(path("folder.dqd")),
         1,
         {path("folder.dqd") + " is a folder, not a description file"}},
        {"a device that never ends", "--files /dev/zero", 1, {"/dev/zero is not a regular file"}},
        {"over the size limit",
         "--files " + Quote(path("huge.dqd")),
         1,
         {path("huge.dqd") + " is larger than the description size limit of 1024 MiB"}},
        {"brace error with file and line",
         "--files " + Quote(file("extra.dqd", "*A: 1\r\n*B: 2\r\n}\r\n")),
         1,
         {path("extra.dqd") + ", line 3: too many close braces"}},
        {"unclosed block says where it was opened",
         "--files " + Quote(file("open.dqd", "*A: 1\n{\n*B: 2\n")),
         1,
         {path("open.dqd") + ": lack of close brace (the block opened at line 2 is not closed)"}},
        {"brace error in an include names the include",
         "--files " + Quote(file("outer.dqd", "*A: 1\r\n*INCLUDE: braces.dqdi\r\n")),
         1,
         {path("braces.dqdi") + ", line 2: too many close braces"}},
        {"include cycle shows its chain",
         "--files " + Quote(file("cycle.dqd", "*INCLUDE: cycle_a.dqdi\r\n")),
         1,
         {path("cycle_b.dqdi") + ", line 1: " + path("cycle_a.dqdi") +
          " is included recursively (" + path("cycle.dqd") + " -> " + path("cycle_a.dqdi") +
          " -> " + path("cycle_b.dqdi") + " -> " + path("cycle_a.dqdi") + ")"}},
        {"missing include names the including line",
         "--files " + Quote(file("inc.dqd", "*A: 1\r\n\r\n*INCLUDE: gone.dqdi\r\n")),
         1,
         {path("inc.dqd") + ", line 3: " + path("gone.dqdi") + " is not found"}},
        {"UTF-8 byte-order mark skipped",
         "--files " + Quote(file("bom.dqd", "\xEF\xBB\xBF*A: 1\r\n")),
         0,
         {"  *A: 1\n"}},
        {"UTF-16 refused",
         "--files " + Quote(file("wide.dqd", std::string("\xFF\xFE*\0A\0:\0", 8))),
         1,
         {path("wide.dqd") + " is UTF-16 text"}},
        {"compiled image read as it is",
         "--raw --files " + Quote(image),
         0,
         {"*Feature: Paper\n  *Option: A4\n"}},
        {"broken image gives the cause",
         "--files " + Quote(file("bad.dqdb", std::string(2, '\0') + std::string(60, 'x'))),
         1,
         {path("bad.dqdb") + " is not a valid description image: "}},
        {"unknown printer: where the tool looked and what is there",
         "--machine " + machine + " --printer 'No Such Printer'",
         3,
         {"printer \"No Such Printer\" is not installed on the machine at " +
              (dir.path() / "machine").string(),
          "installed printers: \"QZ Sample 5500\""}},
        {"a mistyped machine is not made",
         "--machine " + Quote(path("no-machine")) + " --printer X",
         3,
         {"there is no machine at " + path("no-machine") +
          " (make one by installing a package into it with --install FOLDER)"}},
        {"broken installed package names its file",
         "--machine " + machine + " --install " + Quote(broken.string()),
         1,
         {"qzsample.dqdt, line ", ": too many close braces"}},
    };
    for (const auto& c : cases) {
        ToolRun run = RunTool(c.args);
        EXPECT_EQ(run.status, c.status) << c.name << "\n" << run.out;
        for (const auto& text : c.says)
            EXPECT_NE(run.out.find(text), std::string::npos) << c.name << "\n" << run.out;
    }
}

TEST(QzDescribe, UsageErrors) {
    const struct {
        const char* args;
        int status;
    } cases[] = {
        {"--write-image", 2},
        {"--files", 2},
        {"--printer 'No Such Printer' --machine /nonexistent-qz-machine-dir", 3},
    };
    for (const auto& c : cases) {
        ToolRun run = RunTool(c.args);
        EXPECT_EQ(run.status, c.status) << c.args << "\n" << run.out;
    }
}

}  // namespace

namespace {

// A copy of the sample package with one file changed by `change`.
fs::path DamagedPackage(const fs::path& dir, const std::string& name,
                        const std::function<void(const fs::path&)>& change) {
    const fs::path package = dir / name;
    fs::copy(qztest::sourceDir() / "samples" / "qzsample", package, fs::copy_options::recursive);
    change(package);
    return package;
}

// Bad input of every kind, each with its exit status and a message that names
// what is wrong and where; nothing of it reaches the settings.
TEST(QzDescribe, BadInputIsRefusedCleanly) {
    qztest::TempDir dir;
    const fs::path sample = qztest::sourceDir() / "samples" / "qzsample";
    const std::string machine = "--machine " + Quote((dir.path() / "machine").string());
    ASSERT_EQ(RunTool(machine + " --install " + Quote(sample.string())).status, 0);
    const std::string printer = machine + " --printer 'QZ Sample 5500' --core unidrv ";
    auto install = [&](const fs::path& package) {
        return "--machine " + Quote((dir.path() / ("m-" + package.filename().string())).string()) +
               " --install " + Quote(package.string()) + " --options";
    };
    const fs::path garbageCfg = DamagedPackage(dir.path(), "cfg", [](const fs::path& p) {
        std::ofstream(p / "qzsample.cfg", std::ios::binary) << std::string("\x01\xFF\0zz", 5);
    });
    const fs::path garbageRc = DamagedPackage(dir.path(), "rc", [](const fs::path& p) {
        std::ofstream(p / "qzsample_res.rc", std::ios::binary)
            << "STRINGTABLE\r\nBEGIN\r\n 1, \"x\r\n";
    });
    const fs::path brokenGpd = DamagedPackage(dir.path(), "gpd", [](const fs::path& p) {
        std::ofstream(p / "qzsample.gpd", std::ios::app) << "*Feature: Broken\n{\n*Option: X\n";
    });
    const fs::path wide = DamagedPackage(dir.path(), "wide", [](const fs::path& p) {
        std::ofstream(p / "qzsample.dqdt", std::ios::binary) << std::string("\xFF\xFE*\0A\0", 6);
    });
    const fs::path cut = DamagedPackage(dir.path(), "cut", [](const fs::path& p) {
        std::ifstream in(p / "qzsample.dqd", std::ios::binary);
        std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
        in.close();
        std::ofstream(p / "qzsample.dqd", std::ios::binary | std::ios::trunc)
            << text.substr(0, text.find("*Feature: Duplex"));
    });
    const std::vector<qztest::ToolCase> cases = {
        {"a description cut between two blocks", install(cut), 1,
         "\", which no description file defines (is a description file cut short?)"},
        {"a garbage .cfg", install(garbageCfg), 1,
         (garbageCfg / "qzsample.cfg").string() + ", line 1: a control byte in an INI file"},
        {"a broken resource script", install(garbageRc), 1,
         (garbageRc / "qzsample_res.rc").string() + ", line "},
        {"a broken GPD names its file", install(brokenGpd), 1,
         (brokenGpd / "qzsample.gpd").string() + ", line "},
        {"a UTF-16 file is named as the user gave it", install(wide), 1,
         (wide / "qzsample.dqdt").string() + " is UTF-16 text"},
        {"an unknown feature names the close one", printer + "--set duplex=None", 3,
         "set duplex=None: not found: unknown feature \"duplex\"; did you mean \"Duplex\"?"},
        {"an unknown option names the offered ones", printer + "--set Duplex=Sideways", 3,
         "unknown option \"Sideways\"; offered: \"None\", \"DuplexLongEdge\" and "
         "\"DuplexShortEdge\" (of Duplex)"},
        {"the status line names the feature's options", printer + "--set Duplex=Bogus", 3,
         "qzdescribe: set Duplex=Bogus: \"Bogus\" is not one of Duplex's options (\"None\", "
         "\"DuplexLongEdge\" and \"DuplexShortEdge\")\n"},
        {"the status line names the close feature", printer + "--set duplex=None", 3,
         "qzdescribe: set duplex=None: the printer has no setting \"duplex\"; did you mean "
         "\"Duplex\"?\n"},
        {"a control character in a text",
         printer + "--set \"SecurePrintUserID=$(printf 'a\\033b')\"", 5,
         "set SecurePrintUserID=a\\x1Bb: refused: a typed text holds no control characters"},
        {"a forged PJL line",
         printer + "--set \"SecurePrintUserID=$(printf 'a\\n@PJL SET COPIES=99')\"", 5,
         "SecurePrintUserID=a\\n@PJL SET COPIES=99: refused"},
        {"the description's inhibited characters", printer + "--set 'SecurePrintUserID=a\"b'", 5,
         "refused: holds characters the description does not allow for SecurePrintUserID"},
        {"the universal exit", printer + "--set 'SecurePrintUserID=%-12345X'", 5,
         "refused: holds characters the description does not allow"},
        {"a character past ASCII", printer + "--set 'SecurePrintUserID=J\xC3\xB6rg'", 5,
         "refused: holds characters the description does not allow"},
        {"a text past its length", printer + "--set SecurePrintUserID=" + std::string(64, 'a'), 5,
         "refused: longer than 63 characters"},
        {"a setting kept nowhere", printer + "--set PDLKind=PCL", 5,
         "set PDLKind=PCL: not kept: the description keeps PDLKind nowhere (TEMPORARY)"},
        {"JSON needs a report", printer.substr(0, printer.find(" --core")) + " --json", 2,
         "--json needs a report"},
        {"version", "--version", 0, "qzdescribe (qzdriver) "},
        {"short help", "-h", 0, "usage: qzdescribe"},
    };
    for (const ToolRun& run : qztest::ExpectCases("qzdescribe", cases))
        EXPECT_EQ(run.out.find('\x1B'), std::string::npos) << run.out;
    // A stored text is listed escaped, never raw.
    const ToolRun listing = RunTool(printer + "--settings");
    EXPECT_NE(listing.out.find("  SecurePrintUserID \"User ID\": \n"), std::string::npos)
        << listing.out;
}

}  // namespace

namespace {

// A layout may name a feature only a core driver's own file defines (the
// GPD's or the PPD's); a feature nobody defines is refused.
TEST(QzDescribe, LayoutFeaturesOfTheCoreFilesCount) {
    qztest::TempDir dir;
    const struct {
        const char* feature;
        int status;
        std::string says;
    } cases[] = {
        {"Halftone", 0, ": printer \"QZ Sample 5500\"\n"},    // the GPD's alone
        {"PageRegion", 0, ": printer \"QZ Sample 5500\"\n"},  // the PPD's alone
        {"NoSuchFeature", 1,
         "the layout names the feature \"NoSuchFeature\", which no description file defines"},
    };
    for (const auto& c : cases) {
        const fs::path package =
            DamagedPackage(dir.path(), std::string("layout-") + c.feature, [&](const fs::path& p) {
                std::ofstream(p / "qzsample.dqdt", std::ios::binary | std::ios::app)
                    << "*ComboBox: CMB_Extra\r\n{\r\n    *Feature: " << c.feature << "\r\n}\r\n";
            });
        const ToolRun run =
            RunTool("--machine " + Quote((dir.path() / (std::string("m-") + c.feature)).string()) +
                    " --install " + Quote(package.string()));
        EXPECT_EQ(run.status, c.status) << c.feature << "\n" << run.out;
        EXPECT_NE(run.out.find(c.says), std::string::npos) << c.feature << "\n" << run.out;
    }
}

}  // namespace

namespace {

// A short run loads no outside library it does not use: the PPD reader
// (libcups), the XML, hash, glyph and PNG libraries are loaded on first use.
// The loader's lines of the tool's own process in an LD_DEBUG=files log
// ("<pid>:<tab>..."; a sanitizer's symbolizer started at the end logs with
// its own).
std::string OwnLoaderLines(const std::string& log) {
    std::string pid, own;
    for (size_t start = 0, end; start < log.size(); start = end + 1) {
        end = log.find('\n', start);
        if (end == std::string::npos) end = log.size();
        const std::string line = log.substr(start, end - start);
        const size_t colon = line.find(":\t");
        if (colon == std::string::npos) continue;
        const size_t first = line.find_first_not_of(' ');
        const std::string id = line.substr(first, colon - first);
        if (pid.empty()) pid = id;
        if (id == pid) own += line + "\n";
    }
    return own;
}

// A run on description files loads no outside library and no shared C++
// runtime or platform layer: the program carries its own. A run on a printer
// is handed to qzdescribe-full in the same process, which loads the shared
// ones (for the configuration plug-in): one runtime and one layer either way.
TEST(QzDescribe, ShortRunsLoadOnlyWhatTheyUse) {
    qztest::TempDir dir;
    const std::string tiny = dir.write("tiny.dqd", "*Feature: Paper\r\n{\r\n*Option: A4\r\n}\r\n");
    const std::string machine = Quote((dir.path() / "machine").string());
    const std::string sample = Quote((qztest::sourceDir() / "samples" / "qzsample").string());
    const struct {
        const char* name;
        std::string args;
        std::string says;
        bool shared;  // the shared C++ runtime and platform layer are loaded
    } cases[] = {
        {"a description file", "--files " + Quote(tiny), "Paper", false},
        {"the printer's options from its cache",
         "--machine " + machine + " --printer 'QZ Sample 5500' --options", "Duplex/", true},
    };
    // The install (which reads and writes XML and hashes) is done first.
    ASSERT_EQ(RunTool("--machine " + machine + " --install " + sample).status, 0);
    for (const auto& c : cases) {
        const std::string command =
            "LD_DEBUG=files " + Quote(ToolPath().string()) + " " + c.args + " 2>&1";
        std::string out;
        FILE* pipe = ::popen(command.c_str(), "r");
        ASSERT_NE(pipe, nullptr);
        char buffer[4096];
        for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) out.append(buffer, n);
        const int status = ::pclose(pipe);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << c.name << "\n" << out;
        EXPECT_NE(out.find(c.says), std::string::npos) << c.name << "\n" << out;
        const std::string own = OwnLoaderLines(out);
        EXPECT_NE(own.find("libc.so"), std::string::npos) << c.name;  // the log is there
        for (const char* library :
             {"libcups.so", "libxml2.so", "libcrypto.so", "libfreetype.so", "libpng16.so"})
            EXPECT_EQ(own.find(library), std::string::npos) << c.name << " loads " << library;
        for (const char* library : {"libstdc++.so", "libqzplatform.so"})
            EXPECT_EQ(own.find(library) != std::string::npos, c.shared)
                << c.name << ": " << library << "\n"
                << own;
    }
}

// qzdescribe and qzdescribe-full answer every kind of run alike: the same
// output, messages and exit status, whichever program does the run.
TEST(QzDescribe, BothProgramsAnswerAlike) {
    qztest::TempDir dir;
    const std::string tiny = dir.write("tiny.dqd", "*Feature: Paper\r\n{\r\n*Option: A4\r\n}\r\n");
    const std::string broken = dir.write("broken.dqd", "*Feature: Paper\r\n{\r\n");
    const std::string machine = "--machine " + Quote((dir.path() / "machine").string());
    const std::string sample = Quote((qztest::sourceDir() / "samples" / "qzsample").string());
    ASSERT_EQ(RunTool(machine + " --install " + sample).status, 0);
    const std::string printer = machine + " --printer 'QZ Sample 5500'";
    const struct {
        std::string args;
        int status;
    } runs[] = {
        {"--help", 0},
        {"--version", 0},
        {"", 2},
        {"--bogus", 2},
        {"--files", 2},
        {"--files " + Quote(tiny) + " --options", 2},
        {"--files " + Quote(tiny) + " --printer P", 2},
        {"--files " + Quote(tiny), 0},
        {"--raw --files " + Quote(tiny), 0},
        {"--files " + Quote(tiny) + " " + Quote(broken), 1},
        {"--files " + Quote((dir.path() / "none.dqd").string()), 3},
        {"--files " + Quote(tiny) + " --write-image " + Quote((dir.path() / "no" / "x").string()),
         1},
        {machine + " --printer 'No Such Printer'", 3},
        {printer, 0},
        {printer + " --raw --options", 0},
        {printer + " --options --all", 0},
        {printer + " --settings --json", 0},
        {printer + " --function-ids --core ps", 0},
        {printer + " --core unidrv --set NoSuchFeature=X", 3},
        {printer + " --printer", 2},
    };
    for (const auto& run : runs) {
        const ToolRun starter = RunTool(run.args);
        const ToolRun full =
            qztest::RunShellCommand(Quote((ToolPath().parent_path() / "qzdescribe-full").string()) +
                                    " " + run.args + " 2>&1");
        EXPECT_EQ(starter.status, run.status) << run.args << "\n" << starter.out;
        EXPECT_EQ(full.status, starter.status) << run.args;
        EXPECT_EQ(full.out, starter.out) << run.args;
        EXPECT_FALSE(starter.out.empty()) << run.args;
    }
    // The environment goes along: the machine root named by QZ_MACHINE.
    const ToolRun byEnvironment = qztest::RunShellCommand(
        "QZ_MACHINE=" + Quote((dir.path() / "machine").string()) + " " +
        Quote(ToolPath().string()) + " --printer 'QZ Sample 5500' --options 2>&1");
    EXPECT_EQ(byEnvironment.status, 0) << byEnvironment.out;
    EXPECT_EQ(byEnvironment.out, RunTool(printer + " --options").out);
}

// A --files run prints the summary, or with --raw the outline alone; a lone
// compiled image given with --write-image is written as it was read.
TEST(QzDescribe, DescribesFilesAsASummaryOrAnOutline) {
    qztest::TempDir dir;
    const std::string tiny = dir.write("tiny.dqd", "*Feature: Paper\r\n{\r\n*Option: A4\r\n}\r\n");
    const std::string files = "Description files\n  " + tiny + "\n";
    const struct {
        std::string args, out;
    } runs[] = {
        {"--files " + Quote(tiny),
         files + "Global keywords\nFeatures (1, * marks the default)\n  Paper\n      A4\nLayouts\n"
                 "Constraints: 0 rules in 0 arrays (0 forced)\n"},
        {"--raw --files " + Quote(tiny), files + "*Feature: Paper\n  *Option: A4\n"},
    };
    for (const auto& run : runs) {
        const ToolRun described = RunTool(run.args);
        EXPECT_EQ(described.status, 0) << run.args;
        EXPECT_EQ(described.out, run.out) << run.args;
    }
    const fs::path image = qztest::sourceDir() / "samples" / "qzsample" / "qzsample_extra.dqdb";
    const fs::path copy = dir.path() / "copy.dqdb";
    const ToolRun written =
        RunTool("--files " + Quote(image.string()) + " --write-image " + Quote(copy.string()));
    EXPECT_EQ(written.status, 0) << written.out;
    EXPECT_EQ(ReadBytes(copy), ReadBytes(image));
}

// qzdescribe alone (without qzdescribe-full beside it) still describes files;
// a run on a printer says what it cannot start.
TEST(QzDescribe, ARunOnAPrinterNeedsTheFullProgram) {
    qztest::TempDir dir;
    const std::string tiny = dir.write("tiny.dqd", "*Feature: Paper\r\n{\r\n*Option: A4\r\n}\r\n");
    const fs::path alone = dir.path() / "bin" / "qzdescribe";
    fs::create_directories(alone.parent_path());
    fs::copy_file(ToolPath(), alone);
    const auto run = [&](const std::string& args) {
        return qztest::RunShellCommand(Quote(alone.string()) + " " + args + " 2>&1");
    };
    const ToolRun files = run("--files " + Quote(tiny));
    EXPECT_EQ(files.status, 0) << files.out;
    EXPECT_EQ(files.out, RunTool("--files " + Quote(tiny)).out);
    for (const char* args : {"--printer P", "--printer --files" /* a printer of that name */}) {
        const ToolRun printer = run(args);
        EXPECT_EQ(printer.status, 1) << args;
        EXPECT_EQ(printer.out, "qzdescribe: " + (alone.parent_path() / "qzdescribe-full").string() +
                                   " cannot be started: No such file or directory\n")
            << args;
    }
}

// A damaged per-user registry file is told once, by the run that finds it,
// with what was reset; the run goes on with the defaults, the next says nothing.
TEST(QzDescribe, ADamagedRegistryFileIsToldOnceWithWhatWasReset) {
    qztest::TempDir dir;
    const fs::path package = qztest::sourceDir() / "samples" / "qzsample";
    const fs::path machine = dir.path() / "machine";
    const std::string args = "--machine " + Quote(machine.string());
    ASSERT_EQ(RunTool(args + " --install " + Quote(package.string())).status, 0);
    // (The install keeps nothing per user: the file is made here as the
    // user's settings would leave it, then damaged.)
    const fs::path hive = machine / "registry" / "HKCU" / "User.txt";
    fs::create_directories(hive.parent_path());
    std::ofstream(hive, std::ios::binary | std::ios::trunc) << "\x01\x02 not a hive [";
    const std::string options = args + " --printer 'QZ Sample 5500' --options";
    const ToolRun first = RunTool(options);
    EXPECT_EQ(first.status, 0) << first.out;
    const std::string told =
        "qzdescribe: the user's registry file " + hive.string() + " is damaged";
    EXPECT_NE(first.out.find(told), std::string::npos) << first.out;
    EXPECT_NE(first.out.find("it was set aside as " + hive.string() + ".damaged"),
              std::string::npos)
        << first.out;
    EXPECT_NE(first.out.find("every per-user setting (HKEY_CURRENT_USER"), std::string::npos);
    EXPECT_EQ(first.out.find(told, first.out.find(told) + 1), std::string::npos) << "once";
    EXPECT_NE(first.out.find("PaperSize/Paper Size:"), std::string::npos);
    const ToolRun second = RunTool(options);
    EXPECT_EQ(second.status, 0) << second.out;
    EXPECT_EQ(second.out.find("registry file"), std::string::npos) << second.out;
}

}  // namespace

namespace {

struct OptionsLine {
    std::string feature, display;
    std::vector<std::string> options;  // the current one starred
};

// The lines of an --options listing: "FEATURE/Display: a *b c".
std::vector<OptionsLine> ReadOptionsLines(const std::string& text) {
    std::vector<OptionsLine> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        OptionsLine l;
        const size_t slash = line.find('/'), colon = line.find(": ", slash);
        if (slash == std::string::npos || colon == std::string::npos) continue;
        l.feature = line.substr(0, slash);
        l.display = line.substr(slash + 1, colon - slash - 1);
        std::istringstream words(line.substr(colon + 2));
        for (std::string w; words >> w;) l.options.push_back(w);
        lines.push_back(l);
    }
    return lines;
}

// --options lists what a user chooses as lpoptions -l does: one line per
// choice, its name without the pages' marks; every choice listed is kept when
// changed (or refused by the rules), while what --all adds (a page's working
// value, buttons, texts) is not a kept choice.
TEST(QzDescribe, TheOptionsAreTheChoicesAUserMakesAndKeeps) {
    qztest::TempDir dir;
    const std::string machine = "--machine " + Quote((dir.path() / "machine").string());
    const std::string sample = Quote((qztest::sourceDir() / "samples" / "qzsample").string());
    ASSERT_EQ(RunTool(machine + " --install " + sample).status, 0);
    const std::string printer = machine + " --printer 'QZ Sample 5500' --core unidrv";
    const ToolRun listed = qztest::RunTool("qzdescribe", printer + " --options", true);
    ASSERT_EQ(listed.status, 0) << listed.out;
    const std::vector<OptionsLine> lines = ReadOptionsLines(listed.out);
    ASSERT_FALSE(lines.empty()) << listed.out;
    std::set<std::string> features;
    std::string changes;
    for (const OptionsLine& l : lines) {
        features.insert(l.feature);
        EXPECT_EQ(l.display.find('&'), std::string::npos) << l.display;
        EXPECT_EQ(l.display.find("%s"), std::string::npos) << l.display;
        EXPECT_FALSE(l.options.empty()) << l.feature;
        // Another option than the current one, for the change below.
        for (const std::string& option : l.options)
            if (option[0] != '*') {
                changes += " -o " + Quote(l.feature + "=" + option);
                break;
            }
    }
    for (const char* choice : {"PaperSize", "Duplex", "InputBin", "OutputColor", "HFFontBold"})
        EXPECT_TRUE(features.count(choice)) << choice << "\n" << listed.out;
    // Buttons, labels, typed texts and numbers, a page's working value, internal values.
    for (const char* other : {"OK", "Cancel", "OpenMargins", "MixSizeInfo_A", "SecurePrintUserID",
                              "SecurePrintPasscode", "CustomPageWidth", "SampleMediaProfile",
                              "UserDetailsOK", "PDLKind", "PJLCollate"})
        EXPECT_FALSE(features.count(other)) << other << "\n" << listed.out;
    EXPECT_NE(listed.out.find("\nHFFontBold/Bold: *Off On\n"), std::string::npos) << listed.out;

    const ToolRun changed = qztest::RunTool("qzdescribe", printer + changes, true);
    EXPECT_EQ(changed.out.find("keeps"), std::string::npos) << changed.out;
    EXPECT_EQ(changed.out.find("the next run reads"), std::string::npos) << changed.out;
    EXPECT_NE(changed.out.find("  set Duplex="), std::string::npos) << changed.out;

    // --all keeps the rest, its names cleaned the same way; what it adds is
    // not kept when changed.
    const ToolRun all = qztest::RunTool("qzdescribe", printer + " --options --all", true);
    for (const char* line : {"\nOK/OK: (none)\n", "\nSecurePrintUserID/User ID: \n",
                             "\nFinishingSizeShift_HeadTail/Head and Tail: 0\n",
                             "\nSampleMediaProfile/Media Profile: *Plain Heavy Labels\n"})
        EXPECT_NE(all.out.find(line), std::string::npos) << line << all.out;
    const ToolRun working =
        qztest::RunTool("qzdescribe", printer + " -o SampleMediaProfile=Heavy", true);
    EXPECT_NE(working.out.find("set SampleMediaProfile=Heavy: not kept: the description keeps "
                               "SampleMediaProfile nowhere"),
              std::string::npos)
        << working.out;

    // JSON lists the same choices.
    const ToolRun json = qztest::RunTool("qzdescribe", printer + " --options --json", true);
    std::set<std::string> inJson;
    const nlohmann::json parsed = nlohmann::json::parse(json.out);
    for (const auto& f : parsed["cores"][0]["settings"])
        inJson.insert(f["feature"].get<std::string>());
    EXPECT_EQ(inJson, features);
}

// -o FEATURE=OPTION, as lpoptions and lp take it (also "-oFEATURE=OPTION"),
// is --set in every tool that takes --set.
TEST(QzDescribe, DashOIsSetInEveryTool) {
    qztest::TempDir dir;
    const std::string machine = "--machine " + Quote((dir.path() / "machine").string());
    const std::string sample = Quote((qztest::sourceDir() / "samples" / "qzsample").string());
    ASSERT_EQ(RunTool(machine + " --install " + sample).status, 0);
    const std::string printer = machine + " --printer 'QZ Sample 5500' ";
    const struct {
        const char* tool;
        std::string args;
        int status;
        std::string says;
    } cases[] = {
        {"qzdescribe", printer + "--core unidrv -o Duplex=None", 0, "set Duplex=None: kept"},
        {"qzdescribe", printer + "--core unidrv -oDuplex=DuplexLongEdge", 0,
         "set Duplex=DuplexLongEdge: kept"},
        {"qzdescribe", printer + "--core unidrv -o Duplex", 2, "-o needs FEATURE=OPTION"},
        {"qzdescribe", printer + "--core unidrv -o", 2, "-o needs FEATURE=OPTION"},
        {"qzprint", printer + "--quiet -o Duplex=Sideways", 3, "Sideways"},
        {"qzprint", printer + "--quiet -o Duplex", 2, "-o needs FEATURE=OPTION"},
        {"qzsheet", printer + "-o '1160=Short Edge Binding' --ok", 0,
         "set 1160 to \"Short Edge Binding\": done"},
        {"qzsheet", printer + "-o1160", 2, "-o1160 needs ID=TEXT"},
    };
    for (const auto& c : cases) {
        const ToolRun run = qztest::RunTool(c.tool, c.args);
        EXPECT_EQ(run.status, c.status) << c.tool << " " << c.args << "\n" << run.out;
        EXPECT_NE(run.out.find(c.says), std::string::npos) << c.tool << " " << c.args << "\n"
                                                           << run.out;
    }
}

}  // namespace
