// What every tool shares: numbers within bounds, and unknown names answered
// with the names that are offered.
#include "tools/common/conventions.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>

#include "testing/temp_dir.h"

namespace {

// Refused rows come in two kinds: well-formed numbers outside the bounds (11, -1, 4294967295) and
// text that is no plain decimal number (nothing at all, a blank at either end, a plus sign, a hex
// prefix). The twenty nines do not fit a long long, so that row fails if overflow ever wraps or
// clamps into the range.
TEST(ToolConventions, NumbersWithinBounds) {
    const struct {
        const char* text;
        long long min, max;
        bool accepted;
    } cases[] = {
        {"0", 0, 10, true},
        {"10", 0, 10, true},
        {"11", 0, 10, false},
        {"-1", 0, 10, false},
        {"4294967295", 1, 60000, false},
        {"", 0, 10, false},
        {" 1", 0, 10, false},
        {"1 ", 0, 10, false},
        {"+1", 0, 10, false},
        {"0x10", 0, 100, false},
        {"99999999999999999999", 0, 10, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(qztools::ParseNumber(c.text, c.min, c.max).has_value(), c.accepted) << c.text;
    // The table only asks whether an answer came back; this checks the answer itself. The fallback
    // -1 lies outside the bounds, so it cannot pass for a parsed number.
    EXPECT_EQ(qztools::ParseNumber("42", 0, 100).value_or(-1), 42);
}

TEST(ToolConventions, UnknownNamesOfferTheKnownOnes) {
    const std::vector<std::string> offered = {"None", "DuplexLongEdge", "DuplexShortEdge"};
    // Three of the fourteen letters differ, by case alone. That is under a third, so the name is
    // close enough to be suggested, and it still appears in the full list after the guess.
    EXPECT_EQ(qztools::UnknownName("option", "duplexlongedge", offered),
              "unknown option \"duplexlongedge\"; did you mean \"DuplexLongEdge\"?; offered: "
              "\"None\", \"DuplexLongEdge\" and \"DuplexShortEdge\"");
    // Nothing close: no guess.
    EXPECT_EQ(qztools::UnknownName("option", "Sideways", offered),
              "unknown option \"Sideways\"; offered: \"None\", \"DuplexLongEdge\" and "
              "\"DuplexShortEdge\"");
    // A part of a name is not a slip: the letters it lacks count.
    EXPECT_EQ(qztools::UnknownName("option", "Long", offered),
              "unknown option \"Long\"; offered: \"None\", \"DuplexLongEdge\" and "
              "\"DuplexShortEdge\"");
    // An empty list gives a bare word without quotes, so it cannot be mistaken for a name that is
    // offered.
    EXPECT_EQ(qztools::NameList({}), "none");
    // Past the limit the rest is counted, not named: four names with two shown leaves "2 more".
    EXPECT_EQ(qztools::NameList({"a", "b", "c", "d"}, 2), "\"a\", \"b\" and 2 more");
}

// The steps build on each other: the root is first refused, then made, then found, all at the same
// path.
TEST(ToolConventions, AMachineIsMadeOnlyWhenAskedTo) {
    qztest::TempDir dir;
    const std::string root = (dir.path() / "typo").string();
    std::string error;
    EXPECT_FALSE(qztools::ChooseMachine(root, false, error));
    EXPECT_NE(error.find("there is no machine at " + root), std::string::npos) << error;
    // The refused call must leave nothing behind, or a mistyped path would exist on the next run
    // and be accepted.
    EXPECT_FALSE(std::filesystem::exists(root));
    EXPECT_TRUE(qztools::ChooseMachine(root, true, error)) << error;
    EXPECT_TRUE(std::filesystem::is_directory(root));
    // The same arguments failed at first; they pass now because the folder exists, so `create`
    // matters only for a missing root.
    EXPECT_TRUE(qztools::ChooseMachine(root, false, error)) << error;
}

// A file a tool reads whole: what is refused (with the exit code and the words the caller
// sees), and that nothing of a refused file is handed on.
TEST(ToolConventions, InputFilesAreReadWholeWithinTheirLimitOrRefused) {
    qztest::TempDir dir;
    // The expected message below spells this number out as "64 bytes", so the two change together.
    constexpr size_t kLimit = 64;
    auto file = [&](const char* name, size_t bytes) {
        const std::filesystem::path p = dir.path() / name;
        // The stream is a temporary, closed at the end of this statement, so the bytes are on file
        // before the path is handed out.
        std::ofstream(p, std::ios::binary) << std::string(bytes, 'x');
        return p.string();
    };
    const std::string fifo = (dir.path() / "pipe").string();
    // An assertion that ends the test, because the pipe row means nothing without a real pipe.
    // Opening a pipe for reading blocks until a writer comes, so a reader that opens before it
    // checks would hang here.
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    // The row "below a file" uses a regular file as if it were a folder; the system reports that
    // differently from a missing name, yet the answer must be the same kExitNotFound.
    const struct {
        const char* what;
        std::string path;
        int code;
        std::string says;  // empty: read
        size_t bytes;
    } cases[] = {
        {"at the limit", file("at", kLimit), qztools::kExitDone, "", kLimit},
        {"empty", file("empty", 0), qztools::kExitDone, "", 0},
        {"one byte past the limit", file("past", kLimit + 1), qztools::kExitBroken,
         "is larger than 64 bytes", 0},
        {"missing", (dir.path() / "none").string(), qztools::kExitNotFound, "no such input ", 0},
        {"below a file", file("plain", 1) + "/inside", qztools::kExitNotFound, "no such input ", 0},
        {"a folder", dir.path().string(), qztools::kExitBroken, "is a folder, not a file", 0},
        {"a pipe without a writer", fifo, qztools::kExitBroken,
         "input " + fifo + " is a pipe, not a file", 0},
        {"a device that never ends", "/dev/zero", qztools::kExitBroken,
         "input /dev/zero is a device, not a file", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Starts with three bytes in it, so a call that leaves the caller's old content in place
        // is caught: the refused rows and the empty file all expect a size of 0.
        std::vector<unsigned char> bytes{1, 2, 3};
        std::string error;
        EXPECT_EQ(qztools::ReadInputFile(c.path, "input", kLimit, bytes, error), c.code);
        EXPECT_EQ(bytes.size(), c.bytes);
        if (c.says.empty())
            EXPECT_TRUE(error.empty()) << error;
        else
            EXPECT_NE(error.find(c.says), std::string::npos) << error;
    }
}

}  // namespace
