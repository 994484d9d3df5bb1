// The examples of README.md run as a reader runs them: each block marked
// `<!-- example: NAME -->` (optionally `status=N`, the last command's exit
// status) holds commands after "$ " (continued after a trailing backslash)
// and the output each prints. The commands run in the order of the file, in
// one folder that holds the machine root `build/machine` with the sample
// installed (as `scripts/run` leaves it) and the sample package under
// `samples/`; a tool name stands for the build's tool on that root. An output
// line "..." stands for any number of lines; every other line must be printed
// as it stands, in order.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "testing/temp_dir.h"
#include "tools/testing/tool_run.h"

namespace {

namespace fs = std::filesystem;

struct Command {
    std::string text;                   // as the shell reads it
    std::vector<std::string> expected;  // the lines it prints ("..." any)
};

struct Example {
    std::string name;
    int line = 0;    // of the marker in the file
    int status = 0;  // of the last command
    std::vector<Command> commands;
};

std::string Trim(const std::string& s) {
    const size_t first = s.find_first_not_of(" \t");
    if (first == std::string::npos) return "";
    return s.substr(first, s.find_last_not_of(" \t") - first + 1);
}

// The marked examples of a Markdown text. A marker without a fenced block
// after it, or a block without a command, is an error the caller reports.
std::vector<Example> ReadExamples(const std::string& text, std::string* error) {
    std::vector<Example> examples;
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    const std::string marker = "<!-- example: ";
    for (size_t i = 0; i < lines.size(); ++i) {
        if (lines[i].rfind(marker, 0) != 0) continue;
        Example example;
        example.line = static_cast<int>(i + 1);
        const size_t end = lines[i].find(" -->");
        std::istringstream words(lines[i].substr(marker.size(), end - marker.size()));
        words >> example.name;
        for (std::string word; words >> word;)
            if (word.rfind("status=", 0) == 0) example.status = std::stoi(word.substr(7));
        size_t j = i + 1;
        if (j >= lines.size() || lines[j].rfind("```", 0) != 0) {
            *error = "line " + std::to_string(i + 1) + ": no fenced block after the marker";
            return {};
        }
        for (++j; j < lines.size() && lines[j].rfind("```", 0) != 0; ++j) {
            const std::string& line = lines[j];
            if (line.rfind("$ ", 0) == 0) {
                Command command{line.substr(2), {}};
                while (!command.text.empty() && command.text.back() == '\\' &&
                       j + 1 < lines.size()) {
                    command.text += "\n" + lines[++j];
                }
                example.commands.push_back(command);
            } else if (!example.commands.empty()) {
                example.commands.back().expected.push_back(line);
            } else {
                *error = "line " + std::to_string(j + 1) + ": output before a command";
                return {};
            }
        }
        if (example.commands.empty()) {
            *error = "line " + std::to_string(i + 1) + ": an example without a command";
            return {};
        }
        examples.push_back(example);
        i = j;
    }
    return examples;
}

// Whether `actual` from line `a` on matches `expected` from line `e` on.
bool Matches(const std::vector<std::string>& expected, size_t e,
             const std::vector<std::string>& actual, size_t a) {
    if (e == expected.size()) return a == actual.size();
    if (Trim(expected[e]) == "...") {
        for (size_t skip = a; skip <= actual.size(); ++skip)
            if (Matches(expected, e + 1, actual, skip)) return true;
        return false;
    }
    return a < actual.size() && actual[a] == expected[e] && Matches(expected, e + 1, actual, a + 1);
}

std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    // Blank lines at the end are not shown.
    while (!lines.empty() && lines.back().empty()) lines.pop_back();
    return lines;
}

TEST(ReadmeExamples, TheMatcherTakesEllipsesAndNothingElse) {
    const std::vector<std::string> out{"a", "b", "c", "d"};
    struct Case {
        const char* name;
        std::vector<std::string> expected;
        bool matches;
    } cases[] = {
        {"all lines", {"a", "b", "c", "d"}, true},
        {"a gap", {"a", "...", "d"}, true},
        {"an empty gap", {"a", "...", "b", "c", "d"}, true},
        {"head only", {"a", "..."}, true},
        {"tail only", {"...", "d"}, true},
        {"a line too few at the end", {"a", "b", "c"}, false},
        {"a line too few at the start", {"b", "c", "d"}, false},
        {"a changed line", {"a", "x", "c", "d"}, false},
        {"out of order", {"...", "c", "b", "..."}, false},
        {"an indented ellipsis", {"a", "  ...", "d"}, true},
        {"a line more", {"a", "b", "c", "d", "e"}, false},
    };
    for (const Case& c : cases) EXPECT_EQ(Matches(c.expected, 0, out, 0), c.matches) << c.name;
}

TEST(ReadmeExamples, BlocksAreReadWithTheirCommandsAndStatus) {
    const std::string text =
        "text\n<!-- example: one status=5 -->\n```sh\n$ qzdescribe --a \\\n    --b\nout 1\n"
        "...\n$ qzsheet\n```\n<!-- example: two -->\n```\n$ true\n```\n";
    std::string error;
    const std::vector<Example> examples = ReadExamples(text, &error);
    ASSERT_EQ(error, "");
    ASSERT_EQ(examples.size(), 2u);
    EXPECT_EQ(examples[0].name, "one");
    EXPECT_EQ(examples[0].line, 2);
    EXPECT_EQ(examples[0].status, 5);
    ASSERT_EQ(examples[0].commands.size(), 2u);
    EXPECT_EQ(examples[0].commands[0].text, "qzdescribe --a \\\n    --b");
    EXPECT_EQ(examples[0].commands[0].expected, (std::vector<std::string>{"out 1", "..."}));
    EXPECT_EQ(examples[1].status, 0);
    for (const std::string bad :
         {"<!-- example: x -->\nno block\n", "<!-- example: x -->\n```\noutput\n```\n",
          "<!-- example: x -->\n```\n```\n"}) {
        error.clear();
        EXPECT_TRUE(ReadExamples(bad, &error).empty());
        EXPECT_NE(error, "") << bad;
    }
}

// Runs `command` with sh in `folder`; answers its status and standard output
// (what the examples show), with its standard error in `errors`.
qztest::ToolRun RunShell(const fs::path& folder, const std::string& prelude,
                         const std::string& command, std::string* errors = nullptr) {
    const fs::path script = folder / ".example.sh";
    const fs::path stderrFile = folder / ".example.err";
    {
        std::ofstream out(script);
        out << prelude << command << "\n";
    }
    qztest::ToolRun run = qztest::RunShellCommand("cd " + qztest::Quote(folder.string()) +
                                                  " && sh " + qztest::Quote(script.string()) +
                                                  " 2>" + qztest::Quote(stderrFile.string()));
    if (errors) {
        std::ifstream in(stderrFile);
        errors->assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    return run;
}

TEST(ReadmeExamples, EveryExampleOfTheReadmePrintsWhatItShows) {
    std::ifstream file(qztest::sourceDir() / "README.md");
    ASSERT_TRUE(file) << "README.md not found";
    const std::string text((std::istreambuf_iterator<char>(file)),
                           std::istreambuf_iterator<char>());
    std::string error;
    const std::vector<Example> examples = ReadExamples(text, &error);
    ASSERT_EQ(error, "");
    ASSERT_FALSE(examples.empty()) << "README.md marks no examples";

    // One folder as the reader's clone: the sample package, and the machine
    // root scripts/run leaves (the sample installed) that every example shares.
    qztest::TempDir dir;
    fs::create_directories(dir.path() / "build");
    fs::create_directory_symlink(qztest::sourceDir() / "samples", dir.path() / "samples");
    const fs::path tools = fs::read_symlink("/proc/self/exe").parent_path();
    // The sanitizer runtime's report of the suppressions it used would join
    // the output.
    std::string prelude =
        "set -e\nexport LSAN_OPTIONS=\"${LSAN_OPTIONS:+$LSAN_OPTIONS:}print_suppressions=0\"\n";
    for (const char* tool : {"qzdescribe", "qzsheet", "qzprint", "qzdefaults", "qzhost"})
        prelude += std::string(tool) + "() { " + qztest::Quote((tools / tool / tool).string()) +
                   " --machine build/machine \"$@\"; }\n";
    for (const char* tool : {"qzdevices", "qzdddbuild"})
        prelude += std::string(tool) + "() { " + qztest::Quote((tools / tool / tool).string()) +
                   " \"$@\"; }\n";
    const qztest::ToolRun install =
        RunShell(dir.path(), prelude, "qzdescribe --install samples/qzsample >/dev/null");
    ASSERT_EQ(install.status, 0) << install.out;

    const std::string folderPrefix = dir.path().string() + "/";
    for (const Example& example : examples) {
        SCOPED_TRACE("README.md:" + std::to_string(example.line) + " example " + example.name);
        for (size_t i = 0; i < example.commands.size(); ++i) {
            const Command& command = example.commands[i];
            std::string errors;
            const qztest::ToolRun run = RunShell(dir.path(), prelude, command.text, &errors);
            const int status = i + 1 == example.commands.size() ? example.status : 0;
            EXPECT_EQ(run.status, status) << "$ " << command.text << "\n" << run.out << errors;
            // Paths below the folder are shown from it, as a reader in a clone sees them.
            std::string out = run.out;
            for (size_t at; (at = out.find(folderPrefix)) != std::string::npos;)
                out.erase(at, folderPrefix.size());
            EXPECT_TRUE(Matches(command.expected, 0, Lines(out), 0))
                << "$ " << command.text << "\nprinted:\n"
                << run.out << "standard error:\n"
                << errors;
        }
    }
}

}  // namespace

namespace {

// scripts/run on the tools of this tree: a first run says in a few lines what
// it installed, the printer's main choices and where the job went; the job's
// file holds a whole PJL job (read here by its own bytes, not by the tools).
TEST(ScriptsRun, AFirstRunIsShortAndNamesTheJobItPrinted) {
    qztest::TempDir dir;
    const fs::path tools = fs::read_symlink("/proc/self/exe").parent_path();
    const std::string env =
        "QZ_MACHINE=" + qztest::Quote((dir.path() / "machine").string()) +
        " QZ_RUN_OUT=" + qztest::Quote((dir.path() / "out").string()) +
        " QZ_RUN_TOOLS=" + qztest::Quote(tools.string()) +
        " LSAN_OPTIONS=\"${LSAN_OPTIONS:+$LSAN_OPTIONS:}print_suppressions=0\" ";
    const std::string script = qztest::Quote((qztest::sourceDir() / "scripts" / "run").string());
    struct Case {
        const char* name;
        std::string args;
        std::vector<std::string> says;
        std::vector<std::string> never;
    } cases[] = {
        {"first run",
         "",
         {"Installed the sample driver package",
          "  Paper Size: ", "  2-Sided Printing: ", "Printed a two-page test document",
          "run-job.prn", "2 page(s) in the job", "run.log", "Next:"},
         {"  set "}},
        {"a kept change",
         "--set Duplex=DuplexLongEdge",
         {"  set Duplex=DuplexLongEdge: kept", "2-Sided Printing: None *DuplexLongEdge"},
         {"Installed the sample"}},
        {"a refused change",
         "--set Duplex=Sideways",
         {"unknown option \"Sideways\""},
         {"Printed a two-page"}},
    };
    // The report the README shows, with the test's folders as a clone's.
    std::ifstream readme(qztest::sourceDir() / "README.md");
    const std::vector<std::string> readmeLines = Lines(
        std::string((std::istreambuf_iterator<char>(readme)), std::istreambuf_iterator<char>()));
    std::vector<std::string> shown;
    for (size_t i = 0; i < readmeLines.size(); ++i) {
        if (readmeLines[i] != "<!-- output of scripts/run -->") continue;
        for (size_t j = i + 2; j < readmeLines.size() && readmeLines[j].rfind("```", 0) != 0; ++j)
            shown.push_back(readmeLines[j]);
    }
    ASSERT_FALSE(shown.empty()) << "README.md shows no output of scripts/run";
    auto asInClone = [&](std::string text) {
        const std::pair<std::string, std::string> names[] = {
            {(dir.path() / "machine").string(), "build/machine"},
            {(dir.path() / "out").string(), "build"},
            {tools.string(), "build/release/tools"}};
        for (const auto& [from, to] : names)
            for (size_t at; (at = text.find(from)) != std::string::npos;)
                text.replace(at, from.size(), to);
        return text;
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const qztest::ToolRun run = qztest::RunShellCommand(env + script + " " + c.args + " 2>&1");
        for (const std::string& text : c.says) EXPECT_TRUE(qztest::Has(run, text)) << run.out;
        for (const std::string& text : c.never) EXPECT_FALSE(qztest::Has(run, text)) << run.out;
        if (std::string(c.name) == "a refused change") {
            EXPECT_NE(run.status, 0) << run.out;
            continue;
        }
        EXPECT_EQ(run.status, 0) << run.out;
        EXPECT_LE(Lines(run.out).size(), 16u) << run.out;
        if (std::string(c.name) == "first run")
            EXPECT_TRUE(Matches(shown, 0, Lines(asInClone(run.out)), 0)) << asInClone(run.out);
        std::ifstream job(dir.path() / "out" / "run-job.prn", std::ios::binary);
        const std::string bytes((std::istreambuf_iterator<char>(job)),
                                std::istreambuf_iterator<char>());
        EXPECT_EQ(bytes.rfind("\x1b%-12345X@PJL", 0), 0u);
        EXPECT_NE(bytes.find("@PJL ENTER LANGUAGE=RXPL"), std::string::npos);
        EXPECT_NE(bytes.find("@PJL EOJ"), std::string::npos);
        EXPECT_TRUE(fs::exists(dir.path() / "out" / "run.log"));
        // The job prints the 2-sided setting the run starred as current.
        const std::string starred = "2-Sided Printing: ";
        const size_t line = run.out.find(starred);
        ASSERT_NE(line, std::string::npos) << run.out;
        const size_t star = run.out.find('*', line);
        ASSERT_NE(star, std::string::npos) << run.out;
        const std::string duplex =
            run.out.substr(star + 1, run.out.find_first_of(" \n", star) - star - 1);
        const std::map<std::string, std::vector<std::string>> header = {
            {"None", {"@PJL SET DUPLEX=OFF\n"}},
            {"DuplexLongEdge", {"@PJL SET DUPLEX=ON\n", "@PJL SET BINDING=LONGEDGE\n"}},
            {"DuplexShortEdge", {"@PJL SET DUPLEX=ON\n", "@PJL SET BINDING=SHORTEDGE\n"}}};
        ASSERT_TRUE(header.count(duplex)) << duplex;
        for (const std::string& pjl : header.at(duplex))
            EXPECT_NE(bytes.find(pjl), std::string::npos) << "starred " << duplex << ", no " << pjl;
    }
}

}  // namespace
