/*
 * Checks CQzFile against real files in a temporary directory, with sizes chosen so that reads
 * cross the buffer's edges. The cases cover byte reads, a switch from byte to block reads,
 * replacing a file, and the answers given for closed, missing and empty files.
 */
#include "framework/util/qz_file.h"

#include <gtest/gtest.h>

#include <string>

#include "testing/temp_dir.h"

namespace {

std::u16string Wide(const std::filesystem::path& p) {
    return p.u16string();
}

std::string PatternBytes(size_t n) {
    std::string bytes(n, '\0');
    // Since 31 is odd, the sequence passes through all 256 byte values, so a zero taken for an end
    // or a byte above 127 read as negative would show.
    for (size_t i = 0; i < n; ++i) bytes[i] = static_cast<char>((i * 31 + 7) & 0xFF);
    return bytes;
}

TEST(QzFile, ByteReadsMatchTheFileAcrossBufferBoundaries) {
    qztest::TempDir dir;
    // Two full buffers plus three bytes make the loop go through full refills, a partial one and
    // the final empty one.
    const std::string bytes = PatternBytes(2 * Qzpf::CQzFile::kBufferSize + 3);
    auto path = Wide(dir.write("data.bin", bytes));

    Qzpf::CQzFile file;
    ASSERT_TRUE(file.Open(path.c_str(), Qzpf::CQzFile::kModeRead));
    EXPECT_EQ(file.GetSize(), bytes.size());
    std::string read;
    while (!file.IsAtEnd()) {
        int c = file.ReadByte();
        ASSERT_GE(c, 0);
        read.push_back(static_cast<char>(c));
    }
    EXPECT_EQ(read, bytes);
    EXPECT_EQ(file.ReadByte(), -1);
    EXPECT_EQ(file.IsAtEnd(), 1);
    EXPECT_EQ(file.GetSize(), bytes.size());
}

TEST(QzFile, BlockReadsContinueWhereByteReadsStopped) {
    qztest::TempDir dir;
    const std::string bytes = PatternBytes(Qzpf::CQzFile::kBufferSize + 100);
    auto path = Wide(dir.write("data.bin", bytes));

    Qzpf::CQzFile file;
    ASSERT_TRUE(file.Open(path.c_str(), 0));
    EXPECT_EQ(file.ReadByte(), static_cast<uint8_t>(bytes[0]));
    EXPECT_EQ(file.ReadByte(), static_cast<uint8_t>(bytes[1]));
    std::string rest(bytes.size(), '\0');
    // The two byte reads have buffered 65536 bytes, so this call copies the remaining 65534 and
    // takes the last 100 from the handle.
    DWORD got = file.Read(rest.data(), static_cast<DWORD>(rest.size()));
    ASSERT_EQ(got, bytes.size() - 2);
    rest.resize(got);
    EXPECT_EQ(rest, bytes.substr(2));
    EXPECT_EQ(file.IsAtEnd(), 1);
}

TEST(QzFile, WriteModeCreatesAndReplacesTheFile) {
    qztest::TempDir dir;
    // The old text is longer than the new one, so any leftover would show in the size check.
    auto path = Wide(dir.write("out.bin", "old content that is longer"));
    {
        Qzpf::CQzFile file;
        ASSERT_TRUE(file.Open(path.c_str(), Qzpf::CQzFile::kModeWrite));
        EXPECT_EQ(file.Write("new", 3), 3u);
        EXPECT_EQ(file.IsAtEnd(), 1);
        EXPECT_EQ(file.GetSize(), 3u);
        EXPECT_EQ(file.ReadByte(), -1);  // not opened for reading
    }
    Qzpf::CQzFile file;
    ASSERT_TRUE(file.Open(path.c_str(), Qzpf::CQzFile::kModeRead));
    char buffer[8] = {};
    EXPECT_EQ(file.Read(buffer, sizeof buffer), 3u);
    EXPECT_EQ(std::string(buffer, 3), "new");
}

TEST(QzFile, ClosedOrMissingFilesAnswerNeutrally) {
    qztest::TempDir dir;
    auto missing = Wide(dir.path() / "missing.bin");
    Qzpf::CQzFile file;
    EXPECT_FALSE(file.Open(missing.c_str(), 0));
    EXPECT_FALSE(file.Open(nullptr, 0));
    EXPECT_EQ(file.ReadByte(), -1);
    char b;
    EXPECT_EQ(file.Read(&b, 1), 0u);
    EXPECT_EQ(file.Write(&b, 1), 0u);
    EXPECT_EQ(file.IsAtEnd(), 1);
    EXPECT_EQ(file.GetSize(), 0u);
    EXPECT_EQ(file.Close(), 0);

    auto path = Wide(dir.write("x.bin", "x"));
    ASSERT_TRUE(file.Open(path.c_str(), 0));
    EXPECT_NE(file.Close(), 0);
    EXPECT_EQ(file.ReadByte(), -1);
}

TEST(QzFile, EmptyFileIsAtEndAtOnce) {
    qztest::TempDir dir;
    auto path = Wide(dir.write("empty.bin", ""));
    Qzpf::CQzFile file;
    // Opening an empty file succeeds; the end is only found when the first refill gets zero bytes.
    ASSERT_TRUE(file.Open(path.c_str(), 0));
    EXPECT_EQ(file.IsAtEnd(), 1);
    EXPECT_EQ(file.ReadByte(), -1);
}

}  // namespace
