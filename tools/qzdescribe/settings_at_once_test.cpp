// Several programs changing one printer's settings at once, as users and
// their programs do: every change is kept or refused with its exit status,
// none is reported kept and then lost; the two cores' changes of one printer
// stand side by side; a change killed half-way leaves every store as it was
// before or as the change made it, never some of each; two forms saved at
// once are both kept. What was kept is read back by a new process.
// (Labelled "slow": each test starts some hundred programs.)
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <map>
#include <nlohmann/json.hpp>
#include <string>
#include <thread>
#include <vector>

#include "testing/temp_dir.h"
#include "tools/testing/tool_run.h"

extern char** environ;

namespace settings_at_once_test {
namespace {

namespace fs = std::filesystem;

using nlohmann::json;
using qztest::Quote;
using qztest::RunTool;
using qztest::ToolRun;

constexpr int kRounds = 30;

class SettingsAtOnce : public testing::Test {
  protected:
    void Install(const fs::path& machine) {
        machine_ = machine;
        const fs::path package = qztest::sourceDir() / "samples" / "qzsample";
        const ToolRun installed =
            RunTool("qzdescribe", "--machine " + Quote(machine.string()) + " --install " +
                                      Quote(package.string()));
        ASSERT_EQ(installed.status, 0) << installed.out.substr(0, 2000);
    }
    void SetUp() override { Install(dir_.path() / "machine"); }

    std::string Printer() const {
        return "--machine " + Quote(machine_.string()) + " --printer 'QZ Sample 5500' ";
    }

    // The runs of `commands` (tool, arguments) started at once; their results in order.
    static std::vector<ToolRun> AtOnce(
        const std::vector<std::pair<std::string, std::string>>& commands) {
        std::vector<ToolRun> runs(commands.size());
        std::vector<std::thread> threads;
        for (size_t i = 0; i < commands.size(); ++i)
            threads.emplace_back(
                [&, i] { runs[i] = RunTool(commands[i].first, commands[i].second); });
        for (std::thread& t : threads) t.join();
        return runs;
    }

    // Each core's current settings as a new qzdescribe run reads them.
    std::map<std::string, std::map<std::string, json>> Current() {
        const ToolRun run = RunTool("qzdescribe", Printer() + "--settings --json", true);
        EXPECT_EQ(run.status, 0) << run.out.substr(0, 2000);
        std::map<std::string, std::map<std::string, json>> out;
        const json report = json::parse(run.out, nullptr, false);
        if (report.is_discarded()) return out;
        for (const json& core : report["cores"])
            for (const json& f : core["settings"]) out[core["core"]][f["feature"]] = f;
        return out;
    }

    qztest::TempDir dir_;
    fs::path machine_;
};

// A setting of each of the stores a change may write: the DEVMODE's core
// part and private block, the user's registry key, the document's settings
// file, the DEVMODE's public part. Each process changes its own.
struct Setting {
    const char* feature;
    const char* values[2];
};
constexpr Setting kSettings[] = {
    {"PaperSize", {"A3", "Legal"}},
    {"SampleUserName", {"Ann", "Bob"}},
    {"TonerSave", {"On", "Off"}},
    {"Orientation", {"Landscape", "Portrait"}},
};

TEST_F(SettingsAtOnce, ProcessesChangingDifferentSettingsKeepEachChange) {
    for (const size_t processes : {size_t{2}, size_t{4}}) {
        SCOPED_TRACE(std::to_string(processes) + " processes");
        size_t lost = 0;
        for (int round = 0; round < kRounds; ++round) {
            std::vector<std::pair<std::string, std::string>> commands;
            for (size_t p = 0; p < processes; ++p)
                commands.emplace_back("qzdescribe",
                                      Printer() + "--core unidrv --set " +
                                          Quote(std::string(kSettings[p].feature) + "=" +
                                                kSettings[p].values[round % 2]));
            const std::vector<ToolRun> runs = AtOnce(commands);
            auto current = Current();
            for (size_t p = 0; p < processes; ++p) {
                // Nothing here is refused: each change is kept.
                EXPECT_EQ(runs[p].status, 0) << commands[p].second << "\n"
                                             << runs[p].out.substr(0, 2000);
                if (runs[p].status != 0) continue;
                const json& shown = current["unidrv"][kSettings[p].feature]["current"];
                if (shown != kSettings[p].values[round % 2]) {
                    ++lost;
                    ADD_FAILURE() << "round " << round << ": " << commands[p].second
                                  << " reported kept, the next run reads " << shown;
                }
            }
        }
        EXPECT_EQ(lost, 0u);
    }
}

// A change on each core of one printer at once, while a job prints: each
// core keeps its own change, every kept value is one of its options, and the
// job prints.
TEST_F(SettingsAtOnce, TheTwoCoresChangesAtOnceAreBothKept) {
    for (int round = 0; round < kRounds; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        const std::string paper = round % 2 ? "Legal" : "A3";
        const std::string duplex = round % 2 ? "None" : "DuplexLongEdge";
        const std::vector<ToolRun> runs = AtOnce({
            {"qzdescribe", Printer() + "--core unidrv --set PaperSize=" + paper},
            {"qzdescribe", Printer() + "--core ps --set Duplex=" + duplex},
            {"qzprint", Printer() + "--core unidrv --quiet"},
        });
        for (const ToolRun& run : runs) ASSERT_EQ(run.status, 0) << run.out.substr(0, 2000);
        auto current = Current();
        EXPECT_EQ(current["unidrv"]["PaperSize"]["current"], paper);
        EXPECT_EQ(current["postscript"]["Duplex"]["current"], duplex);
        for (const auto& [core, settings] : current)
            for (const char* feature : {"PaperSize", "Duplex"}) {
                const json& f = settings.at(feature);
                bool offered = false;
                for (const json& o : f["options"]) offered = offered || o["name"] == f["current"];
                EXPECT_TRUE(offered) << core << " " << feature << ": " << f;
            }
    }
}

// A change of three stores (the DEVMODE, the user's registry key, the
// document's settings file) killed at moments spread over its run: the next
// run reads all three as before or all three as the change made them.
TEST_F(SettingsAtOnce, AChangeKilledHalfWayLeavesTheOldOrTheNew) {
    const std::vector<std::string> sets[2] = {
        {"PaperSize=A3", "SampleUserName=Ann", "TonerSave=On"},
        {"PaperSize=Legal", "SampleUserName=Bob", "TonerSave=Off"},
    };
    auto state = [&] {
        auto current = Current()["unidrv"];
        return current["PaperSize"]["current"].dump() + " " +
               current["SampleUserName"]["current"].dump() + " " +
               current["TonerSave"]["current"].dump();
    };
    const std::string whole[2] = {"\"A3\" \"Ann\" \"On\"", "\"Legal\" \"Bob\" \"Off\""};
    // Begin from the second set, wholly kept; how long a whole change runs
    // on this machine now spreads the kills below over it.
    std::string args = Printer() + "--core unidrv";
    for (const std::string& s : sets[1]) args += " --set " + s;
    const auto started = std::chrono::steady_clock::now();
    ASSERT_EQ(RunTool("qzdescribe", args).status, 0);
    const auto wholeRun = std::chrono::duration_cast<std::chrono::milliseconds>(
        std::chrono::steady_clock::now() - started);
    // From at once to half as long again as a whole run.
    const std::chrono::milliseconds step =
        std::max(wholeRun * 3 / 2 / kRounds, std::chrono::milliseconds(40));
    ASSERT_EQ(state(), whole[1]);
    int undone = 0, kept = 0;
    for (int run = 0; run < kRounds; ++run) {
        const int to = run % 2 == 0 ? 0 : 1;
        const std::string before = state();
        std::vector<std::string> argv = {qztest::ToolPath("qzdescribe").string(),
                                         "--machine",
                                         machine_.string(),
                                         "--printer",
                                         "QZ Sample 5500",
                                         "--core",
                                         "unidrv"};
        for (const std::string& s : sets[to]) {
            argv.push_back("--set");
            argv.push_back(s);
        }
        std::vector<char*> pointers;
        for (std::string& a : argv) pointers.push_back(a.data());
        pointers.push_back(nullptr);
        posix_spawn_file_actions_t quiet;
        posix_spawn_file_actions_init(&quiet);
        posix_spawn_file_actions_addopen(&quiet, 1, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen(&quiet, 2, "/dev/null", O_WRONLY, 0);
        pid_t pid = 0;
        ASSERT_EQ(posix_spawn(&pid, pointers[0], &quiet, nullptr, pointers.data(), environ), 0);
        posix_spawn_file_actions_destroy(&quiet);
        // Spread over a run's length: from at once to after it ended.
        std::this_thread::sleep_for(step * run);
        ::kill(pid, SIGKILL);
        int status = 0;
        ASSERT_EQ(::waitpid(pid, &status, 0), pid);
        const std::string after = state();
        SCOPED_TRACE("run " + std::to_string(run) + ", before " + before);
        EXPECT_TRUE(after == before || after == whole[to]) << after;
        if (after == whole[to] && before != whole[to]) ++kept;
        if (after == before && before != whole[to]) ++undone;
        // The settings end as one whole set; the next run starts from it.
        if (after != whole[0] && after != whole[1]) {
            args = Printer() + "--core unidrv";
            for (const std::string& s : sets[to]) args += " --set " + s;
            ASSERT_EQ(RunTool("qzdescribe", args).status, 0);
        }
    }
    // Killed both ways: some before they ended, some after.
    EXPECT_GT(undone, 0);
    EXPECT_GT(kept, 0);
}

// Two custom forms saved at once from two sheets, 60 times (on a new machine
// each 15 rounds: the sample keeps 32 shared forms): both are kept each time.
TEST_F(SettingsAtOnce, TwoFormsSavedAtOnceAreBothKept) {
    for (int round = 0; round < 2 * kRounds; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        if (round % 15 == 0 && round > 0)
            ASSERT_NO_FATAL_FAILURE(Install(dir_.path() / ("machine" + std::to_string(round))));
        std::vector<std::pair<std::string, std::string>> commands;
        for (const char* who : {"A", "B"})
            commands.emplace_back(
                "qzsheet", Printer() + "--dialog 5020 --click 5039 --type 20491=F" + who +
                               std::to_string(round) +
                               " --type 20464=100 --type 20466=150 --click 5032 --close cancel "
                               "--page 1 --click 5009");
        const std::vector<ToolRun> runs = AtOnce(commands);
        for (const ToolRun& run : runs) EXPECT_EQ(run.status, 0) << run.out.substr(0, 3000);
        const ToolRun listed = RunTool("qzsheet", Printer() + "--forms");
        for (const char* who : {"A", "B"})
            EXPECT_TRUE(qztest::Has(listed, "  F" + std::string(who) + std::to_string(round) + " "))
                << listed.out;
    }
}

}  // namespace
}  // namespace settings_at_once_test
