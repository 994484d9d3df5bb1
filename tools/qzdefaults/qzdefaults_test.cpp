// qzdefaults run as a program, as a management program changes a printer's
// defaults through the driver's settings request escape: what it sets and
// commits is read back by a second run and through the spooler's own record.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "platform/gdi/devmode.h"
#include "platform/kernel/machine.h"
#include "platform/spooler/winspool.h"
#include "testing/temp_dir.h"
#include "tools/testing/tool_run.h"

namespace {

using qztest::Has;
using qztest::Quote;
using qztest::ToolRun;

class QzDefaults : public ::testing::Test {
  protected:
    ToolRun Run(const std::string& args) {
        return qztest::RunTool("qzdefaults", "--machine " + Quote(machine_.string()) + " " + args);
    }
    std::string Printer() const { return "--printer 'QZ Sample 5500' "; }
    // The user's DEVMODE the spooler keeps for the printer (level 9).
    std::vector<BYTE> UserDevmode() {
        qz::SetMachineRoot(machine_);
        std::u16string name = u"QZ Sample 5500";
        HANDLE printer = nullptr;
        if (!OpenPrinterW(name.data(), &printer, nullptr)) return {};
        DWORD needed = 0;
        GetPrinterW(printer, 9, nullptr, 0, &needed);
        std::vector<BYTE> info(needed);
        std::vector<BYTE> devmode;
        if (needed && GetPrinterW(printer, 9, info.data(), needed, &needed))
            if (const DEVMODEW* dm = reinterpret_cast<PRINTER_INFO_9W*>(info.data())->pDevMode) {
                const auto* b = reinterpret_cast<const BYTE*>(dm);
                devmode.assign(b, b + dm->dmSize + dm->dmDriverExtra);
            }
        ClosePrinter(printer);
        return devmode;
    }
    qztest::TempDir dir_;
    std::filesystem::path machine_ = dir_.path() / "machine";
    const std::string package_ =
        Quote((std::filesystem::path(QZ_SOURCE_DIR) / "samples" / "qzsample").string());
};

TEST_F(QzDefaults, ASetValueIsKeptOnlyWithCommitAndReadBackByTheSpooler) {
    ToolRun r = Run("--install " + package_ + " values");
    ASSERT_EQ(r.status, 0) << r.out;
    EXPECT_TRUE(Has(r, "\n21\tinteger\t100\tAppZoomValue \"Zoom\"\n")) << r.out;

    r = Run(Printer() + "set 21=150");
    EXPECT_EQ(r.status, 0) << r.out;
    EXPECT_TRUE(UserDevmode().empty());
    r = Run(Printer() + "values");
    EXPECT_TRUE(Has(r, "\n21\tinteger\t100\tAppZoomValue \"Zoom\"\n")) << r.out;

    r = Run(Printer() + "set 21=150 --commit");
    EXPECT_EQ(r.status, 0) << r.out;
    r = Run(Printer() + "values");
    EXPECT_TRUE(Has(r, "\n21\tinteger\t150\tAppZoomValue \"Zoom\"\n")) << r.out;
    // The user's DEVMODE is the printer's whole default with the change: the
    // scale is one of the driver's settings, kept in its private block.
    const std::vector<BYTE> stored = UserDevmode();
    ASSERT_GE(stored.size(), sizeof(DEVMODEW));
    const auto* dm = reinterpret_cast<const DEVMODEW*>(stored.data());
    EXPECT_GT(dm->dmDriverExtra, 32);
    const std::string bytes(stored.begin(), stored.end());
    EXPECT_NE(bytes.find(std::string("FPZQ", 4), dm->dmSize), std::string::npos);
}

TEST_F(QzDefaults, RefusalsAndBadUsageAreNamed) {
    ASSERT_EQ(Run("--install " + package_ + " margins").status, 0);
    const qztest::ToolCase cases[] = {
        // Operands that cannot be sent are bad usage, refused before the printer is opened.
        {"no number", Printer() + "set 21=x", 2, "set needs ID=VALUE"},
        {"ID out of range", Printer() + "set 99999=1", 2, "an ID from 1 to 65535"},
        {"ID zero", Printer() + "set 0=1", 2, "set needs ID=VALUE"},
        {"value too large", Printer() + "set 21=4294967296", 2, "set needs ID=VALUE"},
        {"no value", Printer() + "set 21", 2, "set needs ID=VALUE"},
        {"font without device", Printer() + "font Arial", 2, "font needs FACE=DEVICE"},
        {"unknown printer first", "--printer Nowhere set 99999=1", 2, "set needs ID=VALUE"},
        {"no printer", "values", 2, "--printer or --install is needed"},
        {"unknown printer", "--printer Nowhere values", 3, "is not installed"},
        {"bad core", Printer() + "--core pcl", 2, "--core takes unidrv or ps"},
        // Without paper entries the codes list is the other size's "0" alone.
        {"margins", Printer() + "margins", 0, "paper codes with margins: 0"},
        // A set the driver does not carry out is refused, with what it kept.
        {"a value the driver does not take", Printer() + "set 1=0", 5,
         "qzdefaults: set 1=0: the driver kept 1 (PaperSize \"Paper Size\") at 1\n"},
        {"an ID the printer does not list", Printer() + "set 60000=1 --commit", 3,
         "qzdefaults: set 60000=1: the printer lists no value 60000"},
        {"a text is not a number", Printer() + "set 17=3 --commit", 5,
         "set 17=3: 17 (SecurePrintUserID \"User ID\") is a text, not a number"},
        {"a module that is not there", Printer() + "--module /nonexistent/qzconfig.so", 3,
         "there is no plug-in module at /nonexistent/qzconfig.so: no such file"},
    };
    for (const auto& c : cases) {
        const ToolRun r = Run(c.args);
        EXPECT_EQ(r.status, c.status) << c.name << "\n" << r.out;
        EXPECT_TRUE(Has(r, c.says)) << c.name << "\n" << r.out;
    }
    // Nothing of a refused run was committed.
    EXPECT_TRUE(UserDevmode().empty());
}

// On the machine root as scripts/run and the README install it (qzdescribe
// --install), qzdefaults lists what the settings sheet lists: the same
// watermarks, one of which it selects; every value once, each named.
TEST_F(QzDefaults, AgreesWithTheSheetOnTheRootTheReadmeUses) {
    const ToolRun installed = qztest::RunTool(
        "qzdescribe", "--machine " + Quote(machine_.string()) + " --install " + package_);
    ASSERT_EQ(installed.status, 0) << installed.out;
    const ToolRun sheet = qztest::RunTool(
        "qzsheet", "--machine " + Quote(machine_.string()) + " " + Printer() + "--page 12", true);
    ASSERT_EQ(sheet.status, 0) << sheet.out;
    // "  ListBox 9430 [(none), Confidential, *Draft, ...]"
    const size_t list = sheet.out.find("ListBox 9430 [");
    ASSERT_NE(list, std::string::npos) << sheet.out;
    std::set<std::string> shown;
    std::istringstream items(sheet.out.substr(list + 14, sheet.out.find(']', list) - list - 14));
    for (std::string item; std::getline(items, item, ',');) {
        item.erase(0, item.find_first_not_of(" *"));
        if (item != "(none)") shown.insert(item);
    }
    ASSERT_FALSE(shown.empty()) << sheet.out;
    ToolRun r = Run(Printer() + "watermarks");
    ASSERT_EQ(r.status, 0) << r.out;
    std::set<std::string> listed;
    std::istringstream lines(r.out);
    for (std::string line; std::getline(lines, line);) listed.insert(line);
    EXPECT_EQ(listed, shown) << r.out;

    r = Run(Printer() + "watermark Draft values");
    EXPECT_EQ(r.status, 0) << r.out;
    EXPECT_TRUE(Has(r, "\n22\tfont\t\"Courier New\"\twmLogfont \"Watermark Font\"\n")) << r.out;

    r = Run(Printer() + "values");
    ASSERT_EQ(r.status, 0) << r.out;
    std::set<std::string> ids;
    std::istringstream values(r.out);
    for (std::string line; std::getline(values, line);) {
        const std::string id = line.substr(0, line.find('\t'));
        EXPECT_TRUE(ids.insert(id).second) << "listed twice: " << line;
        EXPECT_NE(id, "0") << line;
        // ID, kind, value and a name.
        EXPECT_EQ(std::count(line.begin(), line.end(), '\t'), 3) << line;
        EXPECT_EQ(line.find("(unnamed)"), std::string::npos) << line;
    }
    EXPECT_TRUE(Has(r, "\n6\tinteger\t3\tDuplex \"2-Sided Printing\"\n")) << r.out;
}

// The printer's stored DEVMODE is the driver's default, which the spooler
// asked for when qzdefaults added the printer: the sample's predefined
// watermarks are listed, selecting one brings its font into the values, and
// a watermark the user made in the settings sheet is listed after them.
TEST_F(QzDefaults, TheSamplesWatermarksAndTheUsersOwnAreListedAndSelected) {
    ToolRun r = Run("--install " + package_ + " watermarks");
    ASSERT_EQ(r.status, 0) << r.out;
    EXPECT_TRUE(Has(r, "Confidential\nCopy\nDraft\n")) << r.out;

    r = Run(Printer() + "watermark Draft values");
    EXPECT_EQ(r.status, 0) << r.out;
    EXPECT_TRUE(Has(r, "\n22\tfont\t\"Courier New\"\twmLogfont \"Watermark Font\"\n")) << r.out;
    r = Run(Printer() + "watermark Confidential values");
    EXPECT_TRUE(Has(r, "\n22\tfont\t\"Arial\"\twmLogfont \"Watermark Font\"\n")) << r.out;
    // The resolution's ID answers the resolution, not the font.
    EXPECT_FALSE(Has(r, "\n20\tfont\t")) << r.out;
    r = Run(Printer() + "watermark Nothing");
    EXPECT_EQ(r.status, 5) << r.out;
    EXPECT_TRUE(Has(r, "no such watermark")) << r.out;

    const ToolRun made = qztest::RunTool(
        "qzsheet", "--machine " + Quote(machine_.string()) + " " + Printer() +
                       "--page 12 --dialog 4800 --type 41002=Private --type 4861=PRIVATE "
                       "--font 'Courier New,36' --close ok --click 9411 --ok");
    ASSERT_EQ(made.status, 0) << made.out;
    r = Run(Printer() + "watermarks");
    EXPECT_TRUE(Has(r, "Confidential\nCopy\nDraft\nPrivate\n")) << r.out;
}

}  // namespace
