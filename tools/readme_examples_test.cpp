// The examples of README.md and of the tools' manuals (docs/tools/*.md) run
// as a reader runs them: each block marked `<!-- example: NAME -->`
// (optionally `status=N`, the last command's exit status) holds commands
// after "$ " (continued after a trailing backslash) and the output each
// prints. The commands of a file run in its order, in one folder that starts
// as a fresh clone (the sample package and the scripts; the README's first
// example is `scripts/run`, a manual's examples follow one); a tool name
// stands for the build's tool on the machine root `build/machine` that
// `scripts/run` uses. An output line "..." stands for any number of lines;
// every other line must be printed as it stands, in order.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <algorithm>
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

std::string ReadText(const fs::path& file) {
    std::ifstream in(file);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// A folder as a reader's fresh clone: the sample package and the scripts,
// nothing built or installed; the tools of this tree stand for the build's
// (`scripts/run` runs them without building, as QZ_RUN_TOOLS asks). A tool
// name in a command stands for the build's tool on the machine root
// `build/machine`, the one `scripts/run` uses.
class FreshClone {
  public:
    FreshClone() {
        fs::create_directories(dir_.path() / "build");
        for (const char* folder : {"samples", "scripts"})
            fs::create_directory_symlink(qztest::sourceDir() / folder, dir_.path() / folder);
        // The sanitizer runtime's report of the suppressions it used would
        // join the output.
        prelude_ =
            "set -e\nexport LSAN_OPTIONS=\"${LSAN_OPTIONS:+$LSAN_OPTIONS:}"
            "print_suppressions=0\"\nexport QZ_RUN_TOOLS=" +
            qztest::Quote(tools_.string()) + "\n";
        for (const char* tool :
             {"qzdescribe", "qzsheet", "qzprint", "qzdefaults", "qzhost", "qzqueue"})
            prelude_ += std::string(tool) + "() { " +
                        qztest::Quote((tools_ / tool / tool).string()) +
                        " --machine build/machine \"$@\"; }\n";
        for (const char* tool : {"qzdevices", "qzdddbuild"})
            prelude_ += std::string(tool) + "() { " +
                        qztest::Quote((tools_ / tool / tool).string()) + " \"$@\"; }\n";
    }

    const fs::path& path() const { return dir_.path(); }
    // A command run in the clone as the examples' are.
    qztest::ToolRun Shell(const std::string& command) {
        return RunShell(dir_.path(), prelude_, command);
    }

    // Runs the examples in their order, each command's status and output
    // checked; `file` names them in the messages.
    void Run(const std::string& file, const std::vector<Example>& examples) {
        const std::string folderPrefix = dir_.path().string() + "/";
        for (const Example& example : examples) {
            SCOPED_TRACE(file + ":" + std::to_string(example.line) + " example " + example.name);
            for (size_t i = 0; i < example.commands.size(); ++i) {
                const Command& command = example.commands[i];
                std::string errors;
                const qztest::ToolRun run = RunShell(dir_.path(), prelude_, command.text, &errors);
                const int status = i + 1 == example.commands.size() ? example.status : 0;
                EXPECT_EQ(run.status, status) << "$ " << command.text << "\n" << run.out << errors;
                // Paths below the folder are shown from it, and the tools
                // where a clone's build puts them, as a reader sees them.
                std::string out = run.out;
                for (size_t at; (at = out.find(tools_.string())) != std::string::npos;)
                    out.replace(at, tools_.string().size(), "build/release/tools");
                for (size_t at; (at = out.find(folderPrefix)) != std::string::npos;)
                    out.erase(at, folderPrefix.size());
                EXPECT_TRUE(Matches(command.expected, 0, Lines(out), 0))
                    << "$ " << command.text << "\nprinted:\n"
                    << run.out << "standard error:\n"
                    << errors;
            }
        }
    }

  private:
    qztest::TempDir dir_;
    const fs::path tools_ = fs::read_symlink("/proc/self/exe").parent_path();
    std::string prelude_;
};

// The README's examples in the README's order, from a fresh clone: its first
// is scripts/run, as a reader's first step is.
TEST(ReadmeExamples, EveryExampleOfTheReadmePrintsWhatItShows) {
    const std::string text = ReadText(qztest::sourceDir() / "README.md");
    ASSERT_FALSE(text.empty()) << "README.md not found";
    std::string error;
    const std::vector<Example> examples = ReadExamples(text, &error);
    ASSERT_EQ(error, "");
    ASSERT_FALSE(examples.empty()) << "README.md marks no examples";
    ASSERT_EQ(examples[0].commands[0].text, "scripts/run")
        << "the README's first example is not the first run";
    FreshClone clone;
    clone.Run("README.md", examples);
}

// The tools' manuals (docs/tools/*.md), each from a fresh clone after its
// first scripts/run, as each manual says its examples run on the root that
// scripts/run leaves.
class ManualExamples : public ::testing::TestWithParam<std::string> {};

std::vector<std::string> ManualsWithExamples() {
    std::vector<std::string> manuals;
    for (const auto& entry : fs::directory_iterator(qztest::sourceDir() / "docs" / "tools"))
        // qzdevices' examples need a device on loopback: its own test runs them against one.
        if (entry.path().extension() == ".md" && entry.path().filename() != "qzdevices.md" &&
            ReadText(entry.path()).find("<!-- example: ") != std::string::npos)
            manuals.push_back(entry.path().filename().string());
    std::sort(manuals.begin(), manuals.end());
    return manuals;
}

TEST_P(ManualExamples, EveryExamplePrintsWhatItShows) {
    const std::string file = "docs/tools/" + GetParam();
    std::string error;
    const std::vector<Example> examples =
        ReadExamples(ReadText(qztest::sourceDir() / file), &error);
    ASSERT_EQ(error, "");
    ASSERT_FALSE(examples.empty());
    FreshClone clone;
    ASSERT_EQ(clone.Shell("scripts/run >/dev/null 2>&1").status, 0);
    clone.Run(file, examples);
}

INSTANTIATE_TEST_SUITE_P(Manuals, ManualExamples, ::testing::ValuesIn(ManualsWithExamples()),
                         [](const ::testing::TestParamInfo<std::string>& info) {
                             return info.param.substr(0, info.param.find('.'));
                         });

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
