// One printer, one set of kept settings, whichever tool changed it: a change
// made with qzdescribe is read back with qzsheet and the other way round, on
// both cores; every report a program may read is valid JSON; every setting of
// the sample the description keeps survives a save and a new run.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <map>
#include <nlohmann/json.hpp>
#include <set>
#include <string>

#include "testing/temp_dir.h"
#include "tools/testing/tool_run.h"

namespace {

namespace fs = std::filesystem;

using nlohmann::json;
using qztest::Quote;
using qztest::RunTool;
using qztest::ToolRun;

class KeptSettings : public ::testing::TestWithParam<const char*> {
  protected:
    void SetUp() override {
        machine_ = "--machine " + Quote((dir_.path() / "machine").string());
        const fs::path package = qztest::sourceDir() / "samples" / "qzsample";
        ASSERT_EQ(RunTool("qzdescribe", machine_ + " --install " + Quote(package.string())).status,
                  0);
        printer_ = machine_ + " --printer 'QZ Sample 5500' --core " + GetParam();
    }
    // The settings qzdescribe reads, by feature.
    std::map<std::string, json> Described() {
        const ToolRun run = RunTool("qzdescribe", printer_ + " --settings --json", true);
        EXPECT_EQ(run.status, 0) << run.out;
        std::map<std::string, json> out;
        const json report = json::parse(run.out);
        for (const json& f : report["cores"][0]["settings"]) out[f["feature"]] = f;
        return out;
    }
    // The controls of the sheet's first page, by ID.
    std::map<int, json> Sheet(const std::string& actions = "") {
        const ToolRun run = RunTool("qzsheet", printer_ + " --json " + actions, true);
        EXPECT_EQ(run.status, 0) << run.out;
        std::map<int, json> out;
        const json report = json::parse(run.out);
        for (const json& c : report["pages"][0]["controls"]) out[c["id"].get<int>()] = c;
        last_ = report;
        return out;
    }
    qztest::TempDir dir_;
    std::string machine_, printer_;
    json last_;
};

TEST_P(KeptSettings, EachToolReadsWhatTheOtherChanged) {
    // The same defaults, the package's pre-configured duplex among them.
    EXPECT_EQ(Described()["Duplex"]["current"], "DuplexShortEdge");
    EXPECT_EQ(Sheet()[1160]["text"], "Short Edge Binding");

    // qzdescribe changes, qzsheet shows.
    const ToolRun set = RunTool(
        "qzdescribe", printer_ + " --set PaperSize=A3 --set Duplex=DuplexLongEdge --json", true);
    ASSERT_EQ(set.status, 0) << set.out;
    const json setReport = json::parse(set.out);
    for (const json& change : setReport["cores"][0]["changes"])
        EXPECT_EQ(change["outcome"], "kept") << change;
    std::map<int, json> controls = Sheet();
    EXPECT_EQ(controls[1100]["text"], "A3");
    EXPECT_EQ(controls[1160]["text"], "Long Edge Binding");

    // qzsheet changes, qzdescribe shows; qzsheet's own next run too.
    Sheet("--set 1100=A4 --set 1160=Off --ok");
    EXPECT_EQ(last_["kept"], true);
    std::set<std::string> changed;
    for (const json& c : last_["changes"])
        changed.insert(c["setting"].get<std::string>() + "=" + c["value"].get<std::string>());
    EXPECT_TRUE(changed.count("Duplex=None")) << last_["changes"];
    std::map<std::string, json> described = Described();
    EXPECT_EQ(described["PaperSize"]["current"], "A4");
    EXPECT_EQ(described["Duplex"]["current"], "None");
    controls = Sheet();
    EXPECT_EQ(controls[1100]["text"], "A4");
    EXPECT_EQ(controls[1160]["text"], "Off");

    // Cancel keeps nothing.
    Sheet("--set 1100=Legal");
    EXPECT_EQ(last_["kept"], false);
    EXPECT_EQ(Described()["PaperSize"]["current"], "A4");
}

// Every setting of the sample the description keeps somewhere survives a save
// and a new run; one it keeps nowhere is reported so and keeps its value.
TEST_P(KeptSettings, EverySettingSurvivesASaveAndANewRun) {
    const std::map<std::string, json> before = Described();
    std::string sets;
    std::map<std::string, std::string> wanted;
    for (const auto& [feature, f] : before) {
        if (f["internal"] == true || f["options"].size() < 2 || f["state"] != "") continue;
        for (const json& o : f["options"]) {
            if (o["name"] == f["current"] || o["state"] != "") continue;
            wanted[feature] = o["name"];
            sets += " --set " + Quote(feature + "=" + o["name"].get<std::string>());
            break;
        }
    }
    ASSERT_GT(wanted.size(), 20u);
    const ToolRun run = RunTool("qzdescribe", printer_ + sets + " --json", true);
    const json changes = json::parse(run.out)["cores"][0]["changes"];
    ASSERT_EQ(changes.size(), wanted.size());
    const std::map<std::string, json> after = Described();
    size_t kept = 0, storable = 0;
    for (const json& c : changes) {
        const std::string feature = c["feature"];
        const std::string storage = before.at(feature)["storage"];
        if (storage != "TEMPORARY") ++storable;
        if (c["outcome"] == "kept") {
            ++kept;
            EXPECT_EQ(after.at(feature)["current"], wanted[feature]) << feature;
        } else if (c["outcome"] == "not kept") {
            // Only what the description keeps nowhere, or a later change undid.
            const std::string reason = c["reason"];
            EXPECT_TRUE(storage == "TEMPORARY" ||
                        reason.find("a later change of this run") != std::string::npos)
                << feature << ": " << c;
        }
    }
    // Most of what the description keeps somewhere is kept (the rules may refuse
    // a few of the changes, or a later change undo one).
    EXPECT_GT(kept, storable / 2) << changes;
}

// A kept document that is not of this core's shape (another package's, or a
// damaged file) is not taken: the run starts from the defaults.
// The user's current settings are the spooler's: the printer's record keeps
// the user's DEVMODE of each core (read here from the record's text). A
// machine root an earlier version kept them in a DEVMODE file per printer and
// core: a file of the core's shape becomes the user's settings, once; one of
// another shape is not taken. Either file is then set aside, never read again.
TEST_P(KeptSettings, TheUsersSettingsAreTheSpoolersAndAnEarlierFileIsTakenOnce) {
    ASSERT_EQ(RunTool("qzdescribe", printer_ + " --set PaperSize=A3", true).status, 0);
    const bool ps = GetParam() == std::string("ps");
    const fs::path record =
        dir_.path() / "machine" / "spool" / "printers" / "qz sample 5500" / "printer.txt";
    std::string text;
    {
        std::ifstream in(record, std::ios::binary);
        text.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    // "User" for the Unidrv core, "User|PostScript" for the PostScript core.
    const std::string value = std::string("\n\"User") + (ps ? "|PostScript" : "") + "\"=hex:";
    const size_t at = text.find(value);
    ASSERT_NE(at, std::string::npos) << text;
    std::string bytes;
    for (size_t p = at + value.size(); p + 1 < text.size() && text[p] != '\n'; p += 3)
        bytes.push_back(static_cast<char>(std::stoi(text.substr(p, 2), nullptr, 16)));
    ASSERT_GE(bytes.size(), 220u);
    // The record as an earlier version left it: no DEVMODE of the user's.
    const std::string earlier = text.substr(0, text.find("\n[UserDevModes]")) + "\n";
    const fs::path documents = dir_.path() / "machine" / "documents";
    const fs::path kept =
        documents / ("QZ Sample 5500." + std::string(ps ? "postscript" : "unidrv") + ".devmode");
    const struct {
        const char* what;
        std::string file;
        const char* paper;
    } cases[] = {
        {"a file of the core's shape", bytes, "A3"},
        // The same public size, another driver-extra size, every other byte damaged.
        {"a file of another shape",
         bytes.substr(0, 70) + std::string(1, '\x01') + std::string(1, '\x00') +
             std::string(bytes.size() - 72, '\xFF'),
         "Letter"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::ofstream(record, std::ios::binary | std::ios::trunc) << earlier;
        fs::create_directories(documents);
        std::ofstream(kept, std::ios::binary | std::ios::trunc) << c.file;
        std::map<std::string, json> described = Described();
        EXPECT_EQ(described["PaperSize"]["current"], c.paper);
        EXPECT_EQ(described["Duplex"]["current"], "DuplexShortEdge");
        EXPECT_FALSE(fs::exists(kept));
        EXPECT_TRUE(fs::exists(kept.string() + ".migrated"));
        // Read once: the next run reads the spooler's settings alone.
        fs::remove(kept.string() + ".migrated");
        EXPECT_EQ(Described()["PaperSize"]["current"], c.paper);
    }
}

// The features an options listing names, one line each; `lines` counts them.
std::set<std::string> ListedFeatures(const std::string& listing, size_t& lines) {
    std::set<std::string> listed;
    lines = 0;
    for (size_t at = 0; at < listing.size();) {
        const size_t end = std::min(listing.find('\n', at), listing.size());
        const std::string line = listing.substr(at, end - at);
        if (!line.empty()) {
            ++lines;
            listed.insert(line.substr(0, line.find_first_of("/:")));
        }
        at = end + 1;
    }
    return listed;
}

// --options lists what a user chooses; --options --all adds every other
// setting, and then lists what the JSON report lists, each once.
TEST_P(KeptSettings, TheJsonReportListsEachSettingOnceAsTheOptionsListingDoes) {
    const ToolRun all = RunTool("qzdescribe", printer_ + " --options --all", true);
    ASSERT_EQ(all.status, 0) << all.out;
    size_t lines = 0;
    const std::set<std::string> listed = ListedFeatures(all.out, lines);
    const ToolRun users = RunTool("qzdescribe", printer_ + " --options", true);
    ASSERT_EQ(users.status, 0) << users.out;
    size_t userLines = 0;
    const std::set<std::string> userListed = ListedFeatures(users.out, userLines);
    const ToolRun run = RunTool("qzdescribe", printer_ + " --settings --json", true);
    ASSERT_EQ(run.status, 0) << run.out;
    const json settings = json::parse(run.out)["cores"][0]["settings"];
    ASSERT_EQ(settings.size(), lines);
    std::set<std::string> named, internal;
    for (const json& f : settings) {
        const std::string name = f["feature"];
        EXPECT_FALSE(name.empty());
        EXPECT_TRUE(named.insert(name).second) << name << " twice";
        if (f["internal"].get<bool>()) internal.insert(name);
    }
    EXPECT_EQ(named, listed);
    // The user's choices are settings of the report, never an internal one,
    // and their JSON lists the same.
    const ToolRun usersJson = RunTool("qzdescribe", printer_ + " --options --json", true);
    ASSERT_EQ(usersJson.status, 0) << usersJson.out;
    std::set<std::string> userNamed;
    const json choices = json::parse(usersJson.out);
    for (const json& f : choices["cores"][0]["settings"]) {
        const std::string name = f["feature"];
        EXPECT_TRUE(named.count(name)) << name;
        EXPECT_FALSE(internal.count(name)) << name;
        userNamed.insert(name);
    }
    EXPECT_EQ(userNamed, userListed);
    EXPECT_EQ(userListed.size(), userLines);
    EXPECT_LT(userListed.size(), listed.size()) << "the sample has internal settings";
    EXPECT_EQ(users.out.find("pfsst_"), std::string::npos) << users.out;
}

INSTANTIATE_TEST_SUITE_P(BothCores, KeptSettings, ::testing::Values("unidrv", "ps"));

// The reports a program reads parse as JSON and say what the text says.
TEST(ToolJson, EveryReportParses) {
    qztest::TempDir dir;
    const std::string machine = "--machine " + Quote((dir.path() / "machine").string());
    const fs::path package = qztest::sourceDir() / "samples" / "qzsample";
    const ToolRun run =
        RunTool("qzdescribe",
                machine + " --install " + Quote(package.string()) +
                    " --set SecurePrintPasscode=hunter2 --set 'SecurePrintUserID=Ann \"B\"' "
                    "--settings --function-ids --job-header --json",
                true);
    EXPECT_EQ(run.status, 5) << run.out;  // the user ID's quotes are refused
    const json report = json::parse(run.out);
    ASSERT_EQ(report["cores"].size(), 2u);
    for (const json& core : report["cores"]) {
        EXPECT_EQ(core["changes"][0]["outcome"], "kept");
        EXPECT_EQ(core["changes"][0]["option"], "(set, not shown)");
        EXPECT_EQ(core["changes"][1]["outcome"], "refused");
        bool masked = false;
        for (const json& f : core["settings"])
            if (f["feature"] == "SecurePrintPasscode")
                masked = f["current"] == "(set, not shown)" && f["secret"] == true;
        EXPECT_TRUE(masked);
        EXPECT_GT(core["functionIds"].size(), 100u);
        const std::string header = core["jobHeader"]["header"];
        EXPECT_EQ(header.rfind("\x1B%-12345X@PJL", 0), 0u) << header;
        EXPECT_EQ(run.out.find("hunter2"), std::string::npos);
    }
    EXPECT_EQ(report["cores"][0]["jobHeader"]["pdl"], "RXPL");
    EXPECT_EQ(report["cores"][1]["jobHeader"]["pdl"], "PS");

    const ToolRun sheet =
        RunTool("qzsheet", machine + " --printer 'QZ Sample 5500' --json --click 1152 --ok", true);
    ASSERT_EQ(sheet.status, 0) << sheet.out;
    const json pages = json::parse(sheet.out);
    EXPECT_EQ(pages["pages"].size(), 16u);
    EXPECT_EQ(pages["pages"][0]["title"], "Basic");
    EXPECT_EQ(pages["actions"][0]["done"], true);
    bool turned = false;
    for (const json& c : pages["changes"])
        turned = turned || (c["setting"] == "Orientation" && c["value"] == "Landscape");
    EXPECT_TRUE(turned) << pages["changes"];
}

}  // namespace
