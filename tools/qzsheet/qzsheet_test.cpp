// qzsheet run as a program on a fresh machine: the pages and controls it
// lists, a user's change refused by the constraints, what OK keeps.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "testing/temp_dir.h"
#include "tools/testing/sample_sheet.h"
#include "tools/testing/tool_run.h"

namespace {

namespace fs = std::filesystem;

using qztest::Has;
using qztest::Quote;
using qztest::ToolRun;

fs::path ToolPath() {
    return qztest::ToolPath("qzsheet");
}

ToolRun RunTool(const std::string& args) {
    return qztest::RunTool("qzsheet", args);
}

TEST(QzSheet, ShowsThePagesChangesUnderTheRulesAndKeepsOnOk) {
    ASSERT_TRUE(fs::exists(ToolPath())) << ToolPath();
    qztest::TempDir dir;
    const fs::path package = qztest::sourceDir() / "samples" / "qzsample";
    const std::string machine = "--machine " + Quote((dir.path() / "machine").string());
    const fs::path png = dir.path() / "sheet.png";

    ToolRun run =
        RunTool(machine + " --install " + Quote(package.string()) +
                " --set '1160=Long Edge Binding' --set 1100=A5 --ok --png " + Quote(png.string()));
    // The pick the rules undo is not done (exit 5); the other is kept.
    EXPECT_EQ(run.status, 5) << run.out;
    EXPECT_TRUE(
        Has(run, "Document properties of QZ Sample 5500 through the Unidrv core: 16 page(s)"))
        << run.out;
    // The package's pre-configured duplex is the document's default.
    EXPECT_TRUE(Has(run,
                    "  ComboBox 1160 \"Short Edge Binding\" [Off, Long Edge Binding, *Short "
                    "Edge Binding]"))
        << run.out;
    EXPECT_TRUE(Has(run, "set 1160 to \"Long Edge Binding\": done\n")) << run.out;
    EXPECT_TRUE(Has(run,
                    "set 1100 to \"A5\": not done: the settings' rules undid it (the control "
                    "shows \"Letter\")\n"))
        << run.out;
    EXPECT_TRUE(Has(run, "  asked \"Settings Conflict\": Paper Size cannot be set to A5"))
        << run.out;
    EXPECT_TRUE(Has(run, "OK: the settings were kept\n")) << run.out;
    EXPECT_TRUE(Has(run, "\n  Duplex = DuplexLongEdge (was DuplexShortEdge)\n")) << run.out;
    EXPECT_FALSE(Has(run, "PaperSize = A5")) << run.out;
    // A real PNG picture of the sheet.
    std::string head(8, '\0');
    std::ifstream(png, std::ios::binary).read(head.data(), 8);
    EXPECT_EQ(head, "\x89PNG\r\n\x1a\n");
    EXPECT_GT(fs::file_size(png), 100u);

    // Radio buttons and check boxes as the user clicks them.
    ToolRun clicks =
        RunTool(machine + " --printer 'QZ Sample 5500' --click 1152 --click 1190 --ok");
    EXPECT_EQ(clicks.status, 0) << clicks.out;
    EXPECT_TRUE(Has(clicks, "  Button 1151 \"Portrait\" checked\n")) << clicks.out;
    EXPECT_TRUE(Has(clicks, "  Button 1152 \"Landscape\" checked\n")) << clicks.out;
    EXPECT_TRUE(Has(clicks, "  EcoMode = On (was Off)\n")) << clicks.out;

    // Printer properties without OK keep nothing; an item that is not there is refused.
    ToolRun props = RunTool(machine + " --printer 'QZ Sample 5500' --printer-properties");
    EXPECT_EQ(props.status, 0) << props.out;
    EXPECT_TRUE(
        Has(props, "Printer properties of QZ Sample 5500 through the Unidrv core: 1 page(s)"))
        << props.out;
    EXPECT_TRUE(Has(props, "Cancel: nothing was kept")) << props.out;
    ToolRun refused =
        RunTool(machine + " --printer 'QZ Sample 5500' --core ps --set 1160=Sideways");
    EXPECT_EQ(refused.status, 5) << refused.out;
    EXPECT_TRUE(Has(refused,
                    "set 1160 to \"Sideways\": not done: unknown item \"Sideways\"; "
                    "offered: \"Off\", \"Long Edge Binding\" and \"Short Edge "
                    "Binding\"\n"))
        << refused.out;

    EXPECT_EQ(RunTool("--set 1160").status, 2);
    EXPECT_EQ(RunTool(machine + " --printer 'No Such Printer'").status, 3);
}

}  // namespace

namespace {

// A copy of the sample package whose pre-configuration fixes secure printing,
// as a customer's may: the job type is Secure Print and cannot be changed.
fs::path PackageFixingSecurePrint(const fs::path& dir) {
    const fs::path package = dir / "package";
    fs::copy(qztest::sourceDir() / "samples" / "qzsample", package, fs::copy_options::recursive);
    std::ifstream in(package / "qzsample.cfg", std::ios::binary);
    std::string cfg{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    in.close();
    const size_t line = cfg.find('\n', cfg.find("[QZ_Sample_5500_PCL_PS_Series]"));
    if (line == std::string::npos) return {};
    cfg.insert(line + 1, "SECURE_PRINT=on\n");
    std::ofstream(package / "qzsample.cfg", std::ios::binary | std::ios::trunc) << cfg;
    return package;
}

// That package with an edit box added to the job-type page (page 4).
fs::path PackageWithEditBox(const fs::path& dir) {
    const fs::path package = PackageFixingSecurePrint(dir);
    if (package.empty()) return {};
    const fs::path rc = package / "qzsample_res.rc";
    std::ifstream in(rc, std::ios::binary);
    std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    in.close();
    const std::string combo = "COMBOBOX        1400,";
    const size_t at = text.find(combo);
    if (at == std::string::npos) return {};
    const size_t line = text.find('\n', at) + 1;
    text.insert(line, "    EDITTEXT        1410, 90, 27, 150, 12, ES_AUTOHSCROLL | WS_TABSTOP\r\n");
    std::ofstream(rc, std::ios::binary | std::ios::trunc) << text;
    return package;
}

TEST(QzSheet, TypesIntoEditBoxesAndRefusesWhatNoControlTakes) {
    qztest::TempDir dir;
    const fs::path package = PackageWithEditBox(dir.path());
    ASSERT_FALSE(package.empty());
    const std::string machine = "--machine " + Quote((dir.path() / "machine").string());
    // The fixed secure print gets its user ID and passcode first: without
    // them the paper/output page keeps the user on it.
    const std::string secure = " --dialog 2110 --type 1270=Ann --type 1272=1234 --close ok";
    ToolRun typed = RunTool(machine + " --install " + Quote(package.string()) + secure +
                            " --page 4 --set '1410=Job 42' --set 1400=Nothing");
    EXPECT_EQ(typed.status, 5) << typed.out;
    // The edit box shows the typed text, but without OK nothing keeps it.
    EXPECT_TRUE(Has(typed,
                    "set 1410 to \"Job 42\": not done: typed, but nothing is kept without "
                    "--ok\n"))
        << typed.out;
    EXPECT_TRUE(Has(typed, "  Edit 1410 \"Job 42\"\n")) << typed.out;
    // A combo box takes only the items it lists; a label takes no value.
    EXPECT_TRUE(Has(typed, "set 1400 to \"Nothing\": not done: the control is disabled"))
        << typed.out;
    // A typed text no setting takes is not reported as done, even after OK.
    ToolRun untaken = RunTool(machine + " --printer 'QZ Sample 5500'" + secure +
                              " --page 4 --set '1410=Job 42' --ok");
    EXPECT_EQ(untaken.status, 5) << untaken.out;
    EXPECT_TRUE(Has(untaken,
                    "set 1410 to \"Job 42\": not done: typed, but no setting took the "
                    "text"))
        << untaken.out;
    ToolRun label = RunTool(machine + " --printer 'QZ Sample 5500' --set -1=x");
    EXPECT_EQ(label.status, 2) << label.out;  // IDs are not negative
    ToolRun page = RunTool(machine + " --printer 'QZ Sample 5500' --page 16");
    EXPECT_EQ(page.status, 3) << page.out;
    EXPECT_TRUE(Has(page, "page 16: not done: there is no page 16 (pages 0 to 15)")) << page.out;
}

}  // namespace

namespace {

// Bad input of every kind, with its exit status and message; a refused module
// is never copied, so a plain run after it still works.
// The favourites of the sample printer as the favourites dialogs keep them:
// the built-in ones of the description, one saved from the document's
// settings, renamed and deleted, each in a run of its own.
TEST(QzSheet, SavesRenamesAndDeletesFavorites) {
    qztest::TempDir dir;
    const fs::path package = qztest::sourceDir() / "samples" / "qzsample";
    const std::string machine = "--machine " + Quote((dir.path() / "machine").string());
    const std::string printer = machine + " --printer 'QZ Sample 5500'";

    ToolRun list = RunTool(machine + " --install " + Quote(package.string()) + " --favorites");
    EXPECT_EQ(list.status, 0) << list.out;
    EXPECT_TRUE(Has(list,
                    "Favorites (3)\n  0 \"Standard\" built-in (The printer's own settings)\n"
                    "  1 \"Previous Settings\" built-in (The settings of the last print)\n"
                    "  2 \"Eco 2-Sided\" built-in"))
        << list.out;
    EXPECT_TRUE(Has(list, "      MultipleUp = 2Up\n")) << list.out;

    // The document's settings that are not their defaults.
    ToolRun set = RunTool(printer + " --click 1190 --ok");
    ASSERT_EQ(set.status, 0) << set.out;
    ToolRun save = RunTool(printer + " --save-favorite 'Eco report' --comment 'mine'");
    EXPECT_EQ(save.status, 0) << save.out;
    EXPECT_TRUE(Has(save, "  3 \"Eco report\" (mine)\n")) << save.out;
    EXPECT_TRUE(Has(save, "      EcoMode = On\n")) << save.out;

    ToolRun taken = RunTool(printer + " --rename-favorite 'Eco report=Standard'");
    EXPECT_EQ(taken.status, 5) << taken.out;
    ToolRun builtIn = RunTool(printer + " --delete-favorite Standard");
    EXPECT_EQ(builtIn.status, 5) << builtIn.out;
    EXPECT_TRUE(Has(builtIn, "\"Standard\" is a built-in favourite")) << builtIn.out;
    ToolRun rename = RunTool(printer + " --rename-favorite 'Eco report=Report' --json");
    EXPECT_EQ(rename.status, 0) << rename.out;
    EXPECT_TRUE(Has(rename, "{\"name\": \"Report\", \"builtIn\": false, \"comment\": \"mine\""))
        << rename.out;
    EXPECT_TRUE(Has(rename, "\"EcoMode\": \"On\"}}]}\n")) << rename.out;

    ToolRun gone = RunTool(printer + " --delete-favorite Report");
    EXPECT_EQ(gone.status, 0) << gone.out;
    EXPECT_TRUE(Has(gone, "Favorites (3)\n")) << gone.out;
    ToolRun again = RunTool(printer + " --delete-favorite Report");
    EXPECT_EQ(again.status, 3) << again.out;
    EXPECT_TRUE(Has(again, "there is no favourite \"Report\"")) << again.out;
    EXPECT_EQ(RunTool(printer + " --rename-favorite Report").status, 2);
}

std::string Slurp(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// A favourite exported on one machine and imported on a fresh one holds the
// same values there; the secret and the foreign are left out, a file of
// another model and a name in use are refused.
TEST(QzSheet, ExportsAndImportsFavoritesBetweenMachines) {
    qztest::TempDir dir;
    const fs::path package = qztest::sourceDir() / "samples" / "qzsample";
    const auto printerOn = [&](const char* machine) {
        return "--machine " + Quote((dir.path() / machine).string()) +
               " --printer 'QZ Sample 5500'";
    };
    for (const char* machine : {"one", "two"})
        ASSERT_EQ(RunTool("--machine " + Quote((dir.path() / machine).string()) + " --install " +
                          Quote(package.string()))
                      .status,
                  0);
    const std::string one = printerOn("one"), two = printerOn("two");
    ASSERT_EQ(RunTool(one + " --click 1190 --ok").status, 0);
    ASSERT_EQ(RunTool(one + " --save-favorite 'Eco report' --comment 'mine'").status, 0);

    EXPECT_EQ(RunTool(one + " --favorites export 'C:\\Users\\Public\\eco.qzv'").status, 2);
    ToolRun missing =
        RunTool(one + " --favorites export 'C:\\Users\\Public\\eco.qzv' --name Nobody");
    EXPECT_EQ(missing.status, 3) << missing.out;
    ToolRun exported =
        RunTool(one + " --favorites export 'C:\\Users\\Public\\eco.qzv' --name 'Eco report'");
    ASSERT_EQ(exported.status, 0) << exported.out;

    // The file travels: found below the first machine, put below the second.
    fs::path file;
    for (const auto& entry : fs::recursive_directory_iterator(dir.path() / "one"))
        if (entry.path().filename() == "eco.qzv") file = entry.path();
    ASSERT_FALSE(file.empty());
    const std::string text = Slurp(file);
    EXPECT_NE(text.find("[Header]\r\nModel Name=QZ Sample 5500 PCL/PS-Series\r\n"),
              std::string::npos)
        << text;
    EXPECT_NE(text.find("Sel Name=Eco report\r\n[Sel Comment]\r\nString1=mine\r\n"),
              std::string::npos)
        << text;
    EXPECT_NE(text.find("[EcoMode]\r\nKeyword=On\r\n"), std::string::npos) << text;
    const fs::path copy = dir.path() / "two" / fs::relative(file, dir.path() / "one");
    fs::create_directories(copy.parent_path());
    fs::copy_file(file, copy);

    ToolRun imported = RunTool(two + " --favorites import 'C:\\Users\\Public\\eco.qzv'");
    EXPECT_EQ(imported.status, 0) << imported.out;
    EXPECT_TRUE(Has(imported, "  3 \"Eco report\" (mine)\n")) << imported.out;
    EXPECT_TRUE(Has(imported, "      EcoMode = On\n")) << imported.out;
    // The same values on both machines (the store lists them in its own order).
    const auto values = [](const std::string& out) {
        std::vector<std::string> lines;
        size_t at = out.find("  3 \"Eco report\"");
        for (at = out.find('\n', at); at != std::string::npos && at + 1 < out.size();) {
            const size_t end = out.find('\n', at + 1);
            lines.push_back(out.substr(at + 1, end - at - 1));
            at = end;
        }
        std::sort(lines.begin(), lines.end());
        return lines;
    };
    const std::vector<std::string> there = values(RunTool(one + " --favorites").out);
    EXPECT_GE(there.size(), 2u);
    EXPECT_EQ(values(imported.out), there);

    ToolRun twice = RunTool(two + " --favorites import 'C:\\Users\\Public\\eco.qzv'");
    EXPECT_EQ(twice.status, 5) << twice.out;
    EXPECT_TRUE(Has(twice, "a favourite \"Eco report\" exists already")) << twice.out;

    std::string foreign = Slurp(copy);
    foreign.replace(foreign.find("QZ Sample 5500 PCL/PS-Series"), 28, "Another Printer Driver");
    foreign.replace(foreign.find("Eco report"), 10, "Other one");
    std::ofstream(copy, std::ios::binary | std::ios::trunc) << foreign;
    ToolRun other = RunTool(two + " --favorites import 'C:\\Users\\Public\\eco.qzv'");
    EXPECT_EQ(other.status, 5) << other.out;
    EXPECT_TRUE(Has(other, "the file was not written for this printer model")) << other.out;
}

TEST(QzSheet, BadInputIsRefusedCleanly) {
    qztest::TempDir dir;
    const fs::path package = qztest::sourceDir() / "samples" / "qzsample";
    const std::string machine = "--machine " + Quote((dir.path() / "machine").string());
    ASSERT_EQ(RunTool(machine + " --install " + Quote(package.string())).status, 0);
    const std::string printer = machine + " --printer 'QZ Sample 5500'";
    const fs::path text = dir.write("notes.txt", "not a library\n");
    // A package whose description is cut between two blocks.
    const fs::path cut = dir.path() / "cut";
    fs::copy(package, cut, fs::copy_options::recursive);
    {
        std::ifstream in(cut / "qzsample.dqd", std::ios::binary);
        const std::string text{std::istreambuf_iterator<char>(in),
                               std::istreambuf_iterator<char>()};
        in.close();
        std::ofstream(cut / "qzsample.dqd", std::ios::binary | std::ios::trunc)
            << text.substr(0, text.find("*Feature: Duplex"));
    }
    const std::vector<qztest::ToolCase> cases = {
        {"a description cut between two blocks",
         "--machine " + Quote((dir.path() / "cut-machine").string()) + " --install " +
             Quote(cut.string()),
         1, "\", which no description file defines (is a description file cut short?)"},
        {"a picture that cannot be written",
         printer + " --png " + Quote((dir.path() / "no" / "such" / "page.png").string()), 1,
         "qzsheet: the picture cannot be written to "},
        {"a module that is not one", printer + " --module " + Quote(text.string()), 1,
         text.string() + " is not a plug-in module: "},
        {"a module that is not there", printer + " --module /nonexistent/qzconfig.so", 3,
         "there is no plug-in module at /nonexistent/qzconfig.so: no such file"},
        {"a mistyped machine is not made",
         "--machine " + Quote((dir.path() / "typo").string()) + " --printer 'QZ Sample 5500'", 3,
         "there is no machine at "},
        {"a control that is not on the page", printer + " --click 4242", 3,
         "click 4242: not done: page 0 has no control 4242"},
        {"a label takes no value", printer + " --set 65535=x", 3, "page 0 has no control 65535"},
        {"a number out of range", printer + " --page 99999999999", 2, "--page needs a number"},
        {"an unknown option", "--frobnicate", 2, "unknown option --frobnicate"},
        {"a dialog's actions without their end", printer + " --dialog 2110 --type 1270=A", 2,
         "--dialog without --close"},
        {"an end without a dialog", printer + " --close ok", 2, "--close without --dialog"},
        {"a page switch inside a dialog", printer + " --dialog 2110 --page 1 --close ok", 2,
         "--page inside a dialog's actions"},
        {"a dialog inside a dialog", printer + " --dialog 2110 --dialog 2111 --close ok", 2,
         "--dialog inside a dialog's actions"},
        {"a close that is neither", printer + " --dialog 2110 --close maybe", 2,
         "--close is ok or cancel"},
        {"a dialog the sheet never opens", printer + " --dialog 9999 --close cancel", 5,
         "dialog 9999: not done: the sheet did not open it"},
        {"version", "--version", 0, "qzsheet (qzdriver) "},
        {"short help", "-h", 0, "usage: qzsheet"},
    };
    qztest::ExpectCases("qzsheet", cases);
    EXPECT_FALSE(fs::exists(dir.path() / "typo"));
    EXPECT_EQ(RunTool(printer).status, 0);
}

// Scripted sessions through the dialogs the sheet opens: leaving the first
// page with Secure Print and no user ID asks for it and opens the secure-print
// dialog on it; a passcode shorter than its rule keeps the dialog open (its
// OK refused); one that meets it is accepted and the user ID is kept. The
// picture of the dialog shows the passcode masked.
TEST(QzSheet, ActsInsideTheDialogsTheSheetOpens) {
    qztest::TempDir dir;
    const fs::path package = PackageFixingSecurePrint(dir.path());
    ASSERT_FALSE(package.empty());
    const std::string machine = "--machine " + Quote((dir.path() / "machine").string());
    ASSERT_EQ(RunTool(machine + " --install " + Quote(package.string())).status, 0);
    const std::string printer = machine + " --printer 'QZ Sample 5500'";

    const ToolRun refused =
        RunTool(printer + " --dialog 2110 --type 1270=Ann --type 1272=12 --close ok --page 1 --ok");
    EXPECT_EQ(refused.status, 5) << refused.out;
    EXPECT_TRUE(Has(refused,
                    "dialog 2110: opened: done\n  asked \"Settings Conflict\": Job Type "
                    "cannot be set to Secure Print"))
        << refused.out;
    EXPECT_TRUE(
        Has(refused, "dialog 2110: OK: not done: the dialog stays open (it refused its OK)"))
        << refused.out;

    const fs::path png = dir.path() / "secure.png";
    const ToolRun accepted =
        RunTool(printer + " --dialog 2110 --type 1270=Ann --type 1272=1234 --dialog-png " +
                Quote(png.string()) + " --close ok --page 1 --ok");
    EXPECT_EQ(accepted.status, 0) << accepted.out;
    for (const char* line :
         {"  dialog #2110 ended with OK\n", "dialog 2110: type \"Ann\" into 1270: done\n",
          "dialog 2110: OK: done\n", "  SecurePrintUserID = Ann (was )\n"})
        EXPECT_TRUE(Has(accepted, line)) << line << accepted.out;
    EXPECT_TRUE(fs::exists(png));
    // The passcode is not listed with what was kept.
    EXPECT_FALSE(Has(accepted, "1234")) << accepted.out;

    // Kept: the next sheet has the user ID and the passcode (kept protected),
    // so leaving the first page asks for neither and opens no dialog.
    const ToolRun again = RunTool(printer + " --page 1");
    EXPECT_EQ(again.status, 0) << again.out;
    EXPECT_FALSE(Has(again, "dialog #2110")) << again.out;
    EXPECT_FALSE(Has(again, "Value Too Long")) << again.out;
    EXPECT_FALSE(Has(again, "Settings Conflict")) << again.out;
    EXPECT_FALSE(Has(again, "1234")) << again.out;
}

// The custom form dialog by script from the Paper tab: a form saved there is
// in the spooler's forms database, as the forms list shows it afterwards.
TEST(QzSheet, SavesACustomFormThroughItsDialogAndListsTheForms) {
    qztest::TempDir dir;
    const fs::path package = qztest::sourceDir() / "samples" / "qzsample";
    const std::string machine = "--machine " + Quote((dir.path() / "machine").string());
    ASSERT_EQ(RunTool(machine + " --install " + Quote(package.string())).status, 0);
    const std::string printer = machine + " --printer 'QZ Sample 5500'";

    const ToolRun none = RunTool(printer + " --forms");
    EXPECT_EQ(none.status, 0) << none.out;
    EXPECT_TRUE(Has(none,
                    "Custom forms (shared forms: full access, at most 32 shared and 32 "
                    "own):\n  (none)\n"))
        << none.out;

    // The form is saved; OK on it then says that the printer's custom size
    // takes no length below 148 mm, and the dialog stays open.
    const ToolRun saved =
        RunTool(printer + " --dialog 5020 --click 5039 --type 20491=Card --type 20464=90" +
                " --type 20466=140 --click 5032 --close ok --page 1 --click 5009 --ok");
    EXPECT_EQ(saved.status, 5) << saved.out;
    for (const char* line :
         {"  Static 5034 \"Width: 3.54 to 12.99 in, Length: 5.00 to 19.00 in\"\n",
          "dialog 5020: click 5032: done\n",
          "dialog 5020: OK: not done: the dialog stays open (it refused its OK)\n",
          "  asked \"Value Out of Range\": Enter a value for Length between 148.0 and 1200.0."})
        EXPECT_TRUE(Has(saved, line)) << line << saved.out;

    const ToolRun listed = RunTool(printer + " --forms");
    EXPECT_TRUE(Has(listed, "  QZC_119  Card  90.0 x 140.0 mm  shared\n")) << listed.out;
    const ToolRun json = RunTool(printer + " --forms --json");
    EXPECT_TRUE(Has(json,
                    "{\"keyword\": \"QZC_119\", \"name\": \"Card\", \"shared\": true, "
                    "\"width\": 90000, \"length\": 140000, \"flags\": 0}"))
        << json.out;
}

// Text typed into an edit box that keeps part of it (its length limit) is
// not done, and what the box held before is typed back: OK keeps the setting
// as it was, as the next run shows it; a whole text is kept.
TEST(QzSheet, OkKeepsNoTextTheEditBoxCut) {
    qztest::TempDir dir;
    const fs::path package = qztest::sourceDir() / "samples" / "qzsample";
    const std::string machine = "--machine " + Quote((dir.path() / "machine").string());
    ASSERT_EQ(RunTool(machine + " --install " + Quote(package.string())).status, 0);
    const std::string printer = machine + " --printer 'QZ Sample 5500' --page 9 ";
    const ToolRun kept = RunTool(printer + "--set 9322=Alice --ok");
    ASSERT_EQ(kept.status, 0) << kept.out;
    EXPECT_TRUE(Has(kept, "  SampleUserName = Alice (was )\n")) << kept.out;
    // Longer than the 8 characters the setting takes, with what would end a job's line.
    for (const char* text : {"%-12345X@PJL SET", "AAAAAAAAAAAA", "a@PJL SET X"}) {
        SCOPED_TRACE(text);
        const ToolRun cut =
            RunTool(printer + "--set " + Quote(std::string("9322=") + text) + " --ok");
        EXPECT_EQ(cut.status, 5) << cut.out;
        EXPECT_TRUE(Has(cut, "characters typed; what it held before was typed back")) << cut.out;
        EXPECT_FALSE(Has(cut, "  SampleUserName = ")) << cut.out;
        EXPECT_TRUE(Has(RunTool(printer), "  Edit 9322 \"Alice\"\n"));
    }
    // Control characters, which qzdescribe refuses too: none is typed, a tab
    // the box would take among them.
    for (const char* text : {"ab\tc", "a\nb", "\x1b%-1X"}) {
        SCOPED_TRACE(text);
        const ToolRun refused =
            RunTool(printer + "--set " + Quote(std::string("9322=") + text) + " --ok");
        EXPECT_EQ(refused.status, 5) << refused.out;
        EXPECT_TRUE(Has(refused, ": not done: a typed text holds no control characters"))
            << refused.out;
        EXPECT_FALSE(Has(refused, "  SampleUserName = ")) << refused.out;
        EXPECT_TRUE(Has(RunTool(printer), "  Edit 9322 \"Alice\"\n"));
    }
}

// A form no store takes (the forms database cannot be read, so new forms
// are the user's own, and the user's registry cannot be written here): the
// sheet says so in an error's box, the action is not done, and the run ends
// with status 5.
TEST(QzSheet, AFormTheStoreRefusesIsAnError) {
    qztest::TempDir dir;
    const fs::path package = qztest::sourceDir() / "samples" / "qzsample";
    const std::string machine = "--machine " + Quote((dir.path() / "machine").string());
    ASSERT_EQ(RunTool(machine + " --install " + Quote(package.string())).status, 0);
    fs::create_directories(dir.path() / "machine" / "spool" / "forms.txt");
    fs::create_directories(dir.path() / "machine" / "registry");
    fs::remove_all(dir.path() / "machine" / "registry" / "HKCU");
    std::ofstream(dir.path() / "machine" / "registry" / "HKCU") << "in the way";
    const ToolRun refused =
        RunTool(machine +
                " --printer 'QZ Sample 5500' --dialog 5020 --click 5039 "
                "--type 20491=Card --type 20464=100 --type 20466=150 --click 5032 "
                "--close cancel --page 1 --click 5009");
    EXPECT_EQ(refused.status, 5) << refused.out;
    EXPECT_TRUE(Has(refused,
                    "dialog 5020: click 5032: not done: the sheet said \"Forms\": The "
                    "form could not be stored."))
        << refused.out;
}

// The accounting dialog of the printer's sheet: a billing password shorter
// than the passcode minimum keeps it open with a message that says so; OK
// keeps what was typed (the password listed as set, never shown), the next
// sheet shows it again, and Cancel keeps nothing. The user-details pop-up of
// the job type page opens and closes too.
TEST(QzSheet, DrivesTheAccountingDialogs) {
    qztest::TempDir dir;
    const fs::path package = qztest::sourceDir() / "samples" / "qzsample";
    const std::string machine = "--machine " + Quote((dir.path() / "machine").string());
    ASSERT_EQ(RunTool(machine + " --install " + Quote(package.string())).status, 0);
    const std::string printer = machine + " --printer 'QZ Sample 5500' --printer-properties";
    const std::string typed =
        " --dialog 2118 --type 1284=Anna --type 1285=77 --type 1286=B-7 --type 1287=";

    const ToolRun refused = RunTool(printer + typed + "12 --close ok --click 1288 --ok");
    EXPECT_EQ(refused.status, 5) << refused.out;
    for (const char* line :
         {"dialog 2118: OK: not done: the dialog stays open (it refused its OK)\n",
          "asked \"Value Too Long\": Billing ID Password needs at least 4 characters (at most "
          "8). Check it and enter it again."})
        EXPECT_TRUE(Has(refused, line)) << line << refused.out;
    EXPECT_FALSE(Has(refused, "Anna (was")) << refused.out;

    const fs::path png = dir.path() / "accounting.png";
    const ToolRun accepted = RunTool(printer + typed + "98765 --dialog-png " + Quote(png.string()) +
                                     " --close ok --click 1288 --ok");
    EXPECT_EQ(accepted.status, 0) << accepted.out;
    for (const char* line : {"  dialog #2118 ended with OK\n", "dialog 2118: OK: done\n",
                             "  JobOwnerName_User = Anna (was )\n",
                             "  AccountID_User = 77 (was )\n", "  BillingID_User = B-7 (was )\n",
                             "  BillingIDPassword_User = (set, not shown) (was (not set))\n"})
        EXPECT_TRUE(Has(accepted, line)) << line << accepted.out;
    EXPECT_FALSE(Has(accepted, "98765")) << accepted.out;
    EXPECT_TRUE(fs::exists(png));

    // Kept: the next sheet's dialog shows the owner name; Cancel keeps
    // what was typed over it nowhere.
    const ToolRun cancelled = RunTool(printer +
                                      " --dialog 2118 --type 1284=Bob --close cancel --click 1288 "
                                      "--ok --json");
    EXPECT_EQ(cancelled.status, 0) << cancelled.out;
    EXPECT_TRUE(Has(cancelled, "\"changes\": []")) << cancelled.out;
    const ToolRun again =
        RunTool(printer + " --dialog 2118 --type 1285=78 --close ok --click 1288 --ok");
    EXPECT_EQ(again.status, 0) << again.out;
    EXPECT_TRUE(Has(again, "  AccountID_User = 78 (was 77)\n")) << again.out;
    EXPECT_FALSE(Has(again, "JobOwnerName_User")) << again.out;

    // The user-details pop-up opens from the job type page of the document's sheet.
    const ToolRun popup = RunTool(machine +
                                  " --printer 'QZ Sample 5500' --page 4 --dialog 2117 --type "
                                  "1283=B-1 --close cancel --click 1289");
    // The dialog's controls are listed as it opens, before the actions in it.
    EXPECT_TRUE(Has(popup, "dialog 2117: opened: done\n")) << popup.out;
    EXPECT_TRUE(Has(popup, "\n  Edit 1283\n")) << popup.out;
    EXPECT_TRUE(
        Has(popup, "\ndialog 2117: type \"B-1\" into 1283: done\ndialog 2117: Cancel: done\n"))
        << popup.out;
}

// The header/footer dialog of the paper/output page lists the machine's
// TrueType faces in its font box as it opens.
TEST(QzSheet, TheHeaderFooterFontListShowsTheMachinesFaces) {
    qztest::TempDir dir;
    const fs::path package = qztest::sourceDir() / "samples" / "qzsample";
    const std::string machine = "--machine " + Quote((dir.path() / "machine").string());
    const ToolRun run = RunTool(machine + " --install " + Quote(package.string()) +
                                " --page 14 --dialog 5360 --close cancel --click 5315");
    EXPECT_EQ(run.status, 0) << run.out;
    EXPECT_TRUE(Has(run, "dialog 5360: opened: done\n")) << run.out;
    const size_t at = run.out.find("\n  ComboBox 5362 ");
    ASSERT_NE(at, std::string::npos) << run.out;
    const std::string line = run.out.substr(at + 1, run.out.find('\n', at + 1) - at - 1);
    for (const char* face : {"Arial", "Courier New", "Times New Roman"})
        EXPECT_NE(line.find(face), std::string::npos) << face << ": " << line;
    EXPECT_EQ(line.find("System"), std::string::npos) << line;
    EXPECT_EQ(line.find("[]"), std::string::npos) << line;
}

// The about dialog of the paper/output page shows the version information of
// the plug-in module the sheet runs (its resource script travels with it
// into the driver folder), the model's name and the legal notice; the
// printer properties' installable options dialog lists the options or the
// tray settings as chosen.
TEST(QzSheet, TheAboutDialogShowsThePluginsVersion) {
    qztest::TempDir dir;
    const fs::path package = qztest::sourceDir() / "samples" / "qzsample";
    const std::string machine = "--machine " + Quote((dir.path() / "machine").string());
    const fs::path png = dir.path() / "about.png";
    const ToolRun about =
        RunTool(machine + " --install " + Quote(package.string()) + " --page 14 --dialog 5350 " +
                "--dialog-png " + Quote(png.string()) + " --close ok --click 5314");
    EXPECT_EQ(about.status, 0) << about.out;
    for (const char* line :
         {"dialog 5350: opened: done\n", "  Static 3801 \"QZ Sample 5500\"\n",
          "  Static 3802 \"Printer configuration\\nVersion 6.7.3.1 (sample driver)\"\n",
          "  Static 3805 \"\\n\\nCopyright (C) 2026 The qzdriver developers\"\n",
          "dialog 5350: OK: done\n"})
        EXPECT_TRUE(Has(about, line)) << line << about.out;
    EXPECT_TRUE(fs::exists(png));

    // A module named without its resource script answers with no version
    // (never with the one left behind); the built one brings it back.
    const fs::path driverFolder =
        dir.path() / "machine" / "c" / "Windows" / "System32" / "spool" / "DRIVERS" / "x64" / "3";
    ASSERT_TRUE(fs::exists(driverFolder / "qzconfig.rc"));
    const fs::path bare = dir.path() / "bare";
    fs::create_directories(bare);
    fs::copy_file(ToolPath().parent_path().parent_path().parent_path() / "config" / "qzconfig.so",
                  bare / "qzconfig.so");
    const std::string aboutAgain =
        " --printer 'QZ Sample 5500' --page 14 --dialog 5350 --close ok --click 5314";
    const ToolRun named =
        RunTool(machine + aboutAgain + " --module " + Quote((bare / "qzconfig.so").string()));
    EXPECT_EQ(named.status, 0) << named.out;
    EXPECT_FALSE(fs::exists(driverFolder / "qzconfig.rc"));
    EXPECT_FALSE(Has(named, "6.7.3.1")) << named.out;
    EXPECT_FALSE(Has(named, "Copyright")) << named.out;
    const ToolRun built = RunTool(machine + aboutAgain);
    EXPECT_TRUE(fs::exists(driverFolder / "qzconfig.rc"));
    EXPECT_TRUE(Has(built, "Version 6.7.3.1 (sample driver)")) << built.out;
    // A script there that is not the module's own is replaced.
    std::ofstream(driverFolder / "qzconfig.rc", std::ios::trunc) << "// an older module's\n";
    const ToolRun replaced = RunTool(machine + aboutAgain);
    EXPECT_TRUE(Has(replaced, "Version 6.7.3.1 (sample driver)")) << replaced.out;

    const ToolRun options =
        RunTool(machine +
                " --printer 'QZ Sample 5500' --printer-properties --dialog 5380 "
                "--pick 5382=Trays --close ok --click 5349 --dialog 5380 "
                "--close ok --click 5349");
    EXPECT_EQ(options.status, 0) << options.out;
    for (const char* line :
         {"  ListBox 5383 [*Hard Disk, Fax Unit]\n", "  ListBox 5383 [*Paper Trays, Memory]\n",
          "dialog 5380: pick \"Trays\" of 5382: done\n"})
        EXPECT_TRUE(Has(options, line)) << line << options.out;
}

// The plug-in's answer on the control objects of each page: an element the
// plug-in knows by name is made of its own class, any other of its layout
// type's generic class; the list is there only when asked for.
TEST(QzSheet, ListsTheClassEachLayoutElementWasMadeOf) {
    qztest::TempDir dir;
    const fs::path package = qztest::sourceDir() / "samples" / "qzsample";
    const std::string machine = "--machine " + Quote((dir.path() / "machine").string());
    ToolRun run = RunTool(machine + " --install " + Quote(package.string()) + " --classes");
    EXPECT_EQ(run.status, 0) << run.out;
    for (const char* line : {
             "  made for TAB_T001_Basic (Qzpf::CDspTab):\n"
             "    CMB_T001_PaperSize 1100 Qzpf::CComboBox\n"
             "    RDO_T001_Orientation 0 Qzpf::CRadioButtons\n",
             "  made for TAB_T005_JobType (Qzpf::CDspTab):\n"
             "    CMB_T003_JobType 1400 Qzpf::CComboBox_JobType\n"
             "    BTN_T005_UserDetails 1289 Qzpf::CButton\n",
             "    CMB_T006_ImageOrder 0 Qzpf::CComboBox_ImageOrder\n",
             "  made for TAB_T007_Eco (Qzpf::CDspTab):\n"
             "    CHK_T005_TonerSave 1600 Qzpf::CCheckBox_TonerSave\n"
             "    CHK_T007_EcoMode 0 Qzpf::CCheckBox\n",
         })
        EXPECT_TRUE(Has(run, line)) << line << "\n" << run.out;

    ToolRun json = RunTool(machine + " --printer 'QZ Sample 5500' --classes --json");
    EXPECT_EQ(json.status, 0) << json.out;
    EXPECT_TRUE(Has(json,
                    "\"display\": \"TAB_T005_JobType\", \"display class\": "
                    "\"Qzpf::CDspTab\", \"made\": [{\"name\": \"CMB_T003_JobType\", "
                    "\"id\": 1400, \"class\": \"Qzpf::CComboBox_JobType\"}, {\"name\": "
                    "\"BTN_T005_UserDetails\", \"id\": 1289, \"class\": \"Qzpf::CButton\"}]"))
        << json.out;

    ToolRun plain = RunTool(machine + " --printer 'QZ Sample 5500'");
    EXPECT_EQ(plain.status, 0) << plain.out;
    EXPECT_FALSE(Has(plain, "made for")) << plain.out;
}

class QzSheetFiles : public qztest::SampleSheetTest {};

// A file dialog sees only the machine's files: a path with a file there is
// taken (the form goes to the printer), a path without one is refused with
// the file looked for and status 3, never taken as the user's cancel.
TEST_F(QzSheetFiles, AFileTheMachineLacksIsRefusedNotCancelled) {
    const fs::path forms = dir_.path() / "machine" / "c" / "Forms";
    fs::create_directories(forms);
    fs::copy_file(qztest::sourceDir() / "samples" / "qzsample" / "qzsample_form.prn",
                  forms / "letter.head.prn");
    const std::string register_ = " --page 12 --click 9414 --ok";
    struct Case {
        const char* name;
        std::string file;
        int status;
        std::vector<std::string> says;
        std::vector<std::string> never;
    } cases[] = {
        {"a file of the machine",
         "'C:\\Forms\\letter.head.prn'",
         0,
         {"click 9414: done", "letter.head.prn was sent to the printer",
          "file dialog \"Register a Form\": C:\\Forms\\letter.head.prn"},
         {"did not take"}},
        {"a path without a file",
         "'C:\\Forms\\none.prn'",
         3,
         {"click 9414: not done: the file dialog \"Register a Form\" did not take "
          "C:\\Forms\\none.prn: the machine has no such file (" +
          (forms / "none.prn").string() + ";"},
         {"was sent to the printer"}},
        {"the user's cancel",
         "cancel",
         0,
         {"file dialog \"Register a Form\": cancelled"},
         {"did not take", "was sent to the printer"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ToolRun run = Run("--file " + c.file + register_);
        EXPECT_EQ(run.status, c.status) << run.out;
        for (const std::string& text : c.says) EXPECT_TRUE(Has(run, text)) << text << run.out;
        for (const std::string& text : c.never) EXPECT_FALSE(Has(run, text)) << text << run.out;
    }
}

// Every radio button and check box of the sample's pages that a group box
// overlaps lies wholly inside it, below its caption: the frame's line never
// crosses a button.
TEST(QzSheet, TheSamplesGroupBoxesHoldTheirButtons) {
    std::ifstream in(qztest::sourceDir() / "samples" / "qzsample" / "qzsample_res.rc");
    struct Box {
        int x, y, w, h;
        bool Overlaps(const Box& o) const {
            return x < o.x + o.w && o.x < x + w && y < o.y + o.h && o.y < y + h;
        }
    };
    std::vector<Box> groups, buttons;
    std::string line;
    int checked = 0;
    auto rect = [](const std::string& l) {
        // The last four numbers before the styles: x, y, width, height.
        std::vector<int> n;
        size_t at = l.find(',');
        while (at != std::string::npos && n.size() < 5) {
            n.push_back(std::atoi(l.c_str() + at + 1));
            at = l.find(',', at + 1);
        }
        return Box{n.size() > 1 ? n[1] : 0, n.size() > 2 ? n[2] : 0, n.size() > 3 ? n[3] : 0,
                   n.size() > 4 ? n[4] : 0};
    };
    auto check = [&] {
        for (const Box& b : buttons)
            for (const Box& g : groups)
                if (g.Overlaps(b)) {
                    ++checked;
                    EXPECT_TRUE(b.x >= g.x && b.x + b.w <= g.x + g.w && b.y >= g.y + 9 &&
                                b.y + b.h <= g.y + g.h)
                        << "button at " << b.x << "," << b.y << " in group box at " << g.x << ","
                        << g.y;
                }
        groups.clear();
        buttons.clear();
    };
    while (std::getline(in, line)) {
        if (line.find("DIALOGEX") != std::string::npos) check();
        if (line.find("GROUPBOX") != std::string::npos) groups.push_back(rect(line));
        if (line.find("AUTORADIOBUTTON") != std::string::npos ||
            line.find("AUTOCHECKBOX") != std::string::npos)
            buttons.push_back(rect(line));
    }
    check();
    EXPECT_GE(checked, 7);  // Orientation's two, and those of the all-controls page
}

}  // namespace

namespace {

// The sample names its settings as the driver's code does, so the code is
// reached from the sheet: the envelope wizard's Finish takes the bypass
// tray, the accounting dialog shows its two choices, a custom form's size
// comes from the forms store's resource module, and the user-details
// pop-up's OK button has its name.
TEST(QzSheet, TheSamplesNamesReachTheSheetsCode) {
    qztest::TempDir dir;
    const fs::path package = qztest::sourceDir() / "samples" / "qzsample";
    const std::string machine = "--machine " + Quote((dir.path() / "machine").string());
    ASSERT_EQ(RunTool(machine + " --install " + Quote(package.string())).status, 0);
    const std::string printer = machine + " --printer 'QZ Sample 5500'";

    const fs::path wizardPng = dir.path() / "envelope.png";
    const ToolRun wizard =
        RunTool(printer + " --page 1 --dialog 2138 --set '5486=Bypass Tray' --click 5488" +
                " --click 5488 --dialog-png " + Quote(wizardPng.string()) +
                " --close ok --click 5412 --ok");
    EXPECT_EQ(wizard.status, 0) << wizard.out;
    for (const char* line : {"  ComboBox 5486 \"Tray 1\" [*Tray 1, Bypass Tray]\n",
                             "dialog 2138: OK: done\n", "  InputBin = Bypass (was Auto)\n"})
        EXPECT_TRUE(Has(wizard, line)) << line << wizard.out;
    EXPECT_TRUE(fs::exists(wizardPng));

    const fs::path accountingPng = dir.path() / "accounting.png";
    const ToolRun accounting =
        RunTool(printer + " --printer-properties --dialog 2118 --set 1310=Off --type 1284=Anna" +
                " --type 1287=98765 --dialog-png " + Quote(accountingPng.string()) +
                " --close ok --click 1288 --ok");
    EXPECT_EQ(accounting.status, 0) << accounting.out;
    // Without the user-identification component the tool is not offered.
    for (const char* line :
         {"  ComboBox 1310 \"Standard\" [Off, *Standard]\n",
          "  ComboBox 1415 \"Login Name\" [*Login Name, Entered Name]\n",
          "dialog 2118: set 1310 to \"Off\": done\n", "  AccountingSystem = None (was Standard)\n",
          "  JobOwnerName_User = Anna (was )\n"})
        EXPECT_TRUE(Has(accounting, line)) << line << accounting.out;
    std::string head(8, '\0');
    std::ifstream(accountingPng, std::ios::binary).read(head.data(), 8);
    EXPECT_EQ(head, "\x89PNG\r\n\x1a\n");

    // A form within the custom-size ranges (the shortest length is 148 mm).
    ASSERT_EQ(RunTool(printer + " --dialog 5020 --click 5039 --type 20491=Card --type 20464=100" +
                      " --type 20466=150 --click 5032 --close ok --page 1 --click 5009 --ok")
                  .status,
              0);
    const ToolRun forms = RunTool(printer + " --dialog 5020 --close cancel --page 1 --click 5009");
    EXPECT_TRUE(Has(forms, "  SysListView32 20484 [ | Card | 3.9 x 5.9 in.]\n")) << forms.out;

    const ToolRun popup = RunTool(printer + " --page 4 --dialog 2117 --close cancel --click 1289");
    EXPECT_TRUE(Has(popup, "dialog 2117: opened: done\n")) << popup.out;
    EXPECT_TRUE(Has(popup, "  Button 1 \"OK\"\n")) << popup.out;
    EXPECT_FALSE(Has(popup, "Button 1 \"unknown\"")) << popup.out;
}

}  // namespace
