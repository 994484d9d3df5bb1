// Runs one of the tools built beside the tools' test binary
// (<build>/tools/<name>/<name>) and collects what it printed.
#pragma once

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

namespace qztest {

struct ToolRun {
    int status = -1;
    std::string out;  // standard output and error (or output alone)
};

inline std::filesystem::path ToolPath(const std::string& name) {
    return std::filesystem::read_symlink("/proc/self/exe").parent_path() / name / name;
}

// `s` as one shell word.
inline std::string Quote(const std::string& s) {
    std::string q = "'";
    for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return q + "'";
}

// Runs a shell command; `out` collects what it printed on standard output.
inline ToolRun RunShellCommand(const std::string& command) {
    ToolRun run;
    FILE* pipe = ::popen(command.c_str(), "r");
    if (!pipe) return run;
    char buffer[4096];
    size_t n = 0;
    while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) run.out.append(buffer, n);
    const int status = ::pclose(pipe);
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return run;
}

// Runs the tool `name` with `args` (a shell text: quote what needs it);
// `out` collects standard output and error, or, with `outputOnly`, standard
// output alone (for reports a program parses).
inline ToolRun RunTool(const std::string& name, const std::string& args, bool outputOnly = false) {
    return RunShellCommand(Quote(ToolPath(name).string()) + " " + args +
                           (outputOnly ? " 2>/dev/null" : " 2>&1"));
}

inline bool Has(const ToolRun& run, const std::string& text) {
    return run.out.find(text) != std::string::npos;
}

// One run of a table of bad inputs: the arguments, the exit status and a text
// the output must hold.
struct ToolCase {
    const char* name;
    std::string args;
    int status;
    std::string says;
};

// Runs every case of the table with the tool `name` and checks its exit status
// and message; answers the runs for further checks.
inline std::vector<ToolRun> ExpectCases(const std::string& name,
                                        const std::vector<ToolCase>& cases) {
    std::vector<ToolRun> runs;
    for (const ToolCase& c : cases) {
        runs.push_back(RunTool(name, c.args));
        const ToolRun& run = runs.back();
        EXPECT_EQ(run.status, c.status) << c.name << "\n" << run.out;
        EXPECT_TRUE(Has(run, c.says)) << c.name << "\n" << run.out;
    }
    return runs;
}

}  // namespace qztest
