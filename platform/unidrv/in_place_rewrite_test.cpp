#include "platform/unidrv/in_place_rewrite.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>
#include <iterator>
#include <string>

#include "testing/temp_dir.h"

namespace {

using qz::unidrv::KeepBytes;
using qz::unidrv::RewriteInPlace;

// The reader of the tests: '-' is dropped, '#' becomes a longer text of its
// own, every other byte is kept where it was read (runs of them at once);
// at the end `tail` is added.
constexpr char kLonger[] = "<a longer text in place of one byte>";

void Pass(const BYTE* piece, size_t size, const KeepBytes& keep) {
    size_t run = 0;
    for (size_t i = 0; i < size; ++i) {
        if (piece[i] != '-' && piece[i] != '#') continue;
        keep(piece + run, i - run);
        if (piece[i] == '#') keep(reinterpret_cast<const BYTE*>(kLonger), sizeof kLonger - 1);
        run = i + 1;
    }
    keep(piece + run, size - run);
}

std::string Expected(const std::string& in, const std::string& tail) {
    std::string out;
    for (const char c : in)
        if (c == '#')
            out += kLonger;
        else if (c != '-')
            out += c;
    return out + tail;
}

std::string FileText(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// The file read back after the rewrite holds what the reader kept, in
// order, whatever the pieces: changes that shrink it, that grow it past
// what has been read (held until the read gets there), at its start, at its
// end, and none.
TEST(RewriteInPlace, TheFileHoldsWhatWasKeptWhateverThePieces) {
    std::string large;
    for (int i = 0; i < 3000; ++i) large += i % 7 == 0 ? "#" : i % 5 == 0 ? "--" : "text ";
    const struct {
        const char* name;
        std::string in;
        std::string tail;
    } cases[] = {
        {"nothing changed", "plain bytes that stay as they are", ""},
        {"bytes dropped", "keep-this--and-this", ""},
        {"longer at the start", "##short", ""},
        {"longer everywhere", "#a#b#c#d#e#", ""},
        {"only dropped", "-----", ""},
        {"a tail added", "abc-def", "+ the end"},
        {"a tail alone", "unchanged before the tail", "+ tail"},
        {"empty file, a tail", "", "tail"},
        {"large", large, "end"},
    };
    for (const auto& c : cases)
        for (const size_t piece : {size_t{1}, size_t{3}, size_t{64}, size_t{1} << 20}) {
            SCOPED_TRACE(std::string(c.name) + ", pieces of " + std::to_string(piece));
            qztest::TempDir dir;
            const std::filesystem::path file = dir.write("job.spl", c.in);
            const int fd = ::open(file.c_str(), O_RDWR | O_CLOEXEC);
            ASSERT_GE(fd, 0);
            bool changed = true;
            EXPECT_TRUE(RewriteInPlace(
                fd, piece, Pass,
                [&c](const KeepBytes& keep) {
                    keep(reinterpret_cast<const BYTE*>(c.tail.data()), c.tail.size());
                },
                &changed));
            ::close(fd);
            const std::string expected = Expected(c.in, c.tail);
            EXPECT_EQ(FileText(file), expected);
            EXPECT_EQ(changed, expected != c.in);
        }
}

// A file that cannot be written fails once something has to be written;
// nothing to write is no failure.
TEST(RewriteInPlace, AFileThatCannotBeWrittenFailsTheChange) {
    qztest::TempDir dir;
    const std::filesystem::path file = dir.write("job.spl", "stays-as-it-is");
    const auto pass = [](const BYTE* piece, size_t size, const KeepBytes& keep) {
        keep(piece, size);
    };
    const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    EXPECT_TRUE(RewriteInPlace(fd, 4, pass, [](const KeepBytes&) {}));
    EXPECT_FALSE(RewriteInPlace(fd, 4, Pass, [](const KeepBytes&) {}));
    ::close(fd);
    EXPECT_EQ(FileText(file), "stays-as-it-is");
}

}  // namespace
