// qzdescribe run as a program on a fresh machine: where the description came
// from, and the compiled image it writes.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "testing/temp_dir.h"

namespace {

namespace fs = std::filesystem;

struct ToolRun {
    int status = -1;
    std::string out;
};

// The tool is built beside this test binary: <build>/tools/qzdescribe/qzdescribe.
fs::path ToolPath() {
    return fs::read_symlink("/proc/self/exe").parent_path() / "qzdescribe" / "qzdescribe";
}

std::string Quote(const std::string& s) {
    std::string q = "'";
    for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return q + "'";
}

ToolRun RunTool(const std::string& args) {
    ToolRun run;
    const std::string command = Quote(ToolPath().string()) + " " + args + " 2>&1";
    FILE* pipe = ::popen(command.c_str(), "r");
    if (!pipe) return run;
    char buffer[4096];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) run.out.append(buffer, n);
    const int status = ::pclose(pipe);
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return run;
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

    ToolRun first = RunTool(machine + " --install " + Quote(package.string()));
    EXPECT_EQ(first.status, 0) << first.out;
    EXPECT_NE(first.out.find("description: built from text, cache written to " + kCache + "\n"),
              std::string::npos)
        << first.out;
    EXPECT_NE(first.out.find("OffsetCatchTray"), std::string::npos);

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

TEST(QzDescribe, UsageErrors) {
    const struct {
        const char* args;
        int status;
    } cases[] = {
        {"--write-image", 2},
        {"--files", 2},
        {"--printer 'No Such Printer' --machine /nonexistent-qz-machine-dir", 1},
    };
    for (const auto& c : cases) {
        ToolRun run = RunTool(c.args);
        EXPECT_EQ(run.status, c.status) << c.args << "\n" << run.out;
    }
}

}  // namespace
