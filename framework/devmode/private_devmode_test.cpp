#include "framework/devmode/private_devmode.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "testing/machine_fixture.h"
#include "testing/temp_dir.h"

namespace Qzpf {
namespace {

using Bytes = std::vector<BYTE>;

Bytes ReadFixture(const std::string& name) {
    std::ifstream in(qztest::sourceDir() / "samples" / "devmodes" / name, std::ios::binary);
    Bytes bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    EXPECT_FALSE(bytes.empty()) << name;
    return bytes;
}

struct FixtureCase {
    const char* file;
    int core;
    bool found;
    size_t blockOffset;  // from the start of the DEVMODE, when found
    DWORD version;
    bool supported;
    std::optional<DWORD> model;
    BYTE firstUse;
    BYTE letter;
    size_t dataOffset;
};

FixtureCase NotFound(const char* file, int core) {
    return {file, core, false, 0, 0, false, std::nullopt, 0, 0, 0};
}

const FixtureCase kFixtureCases[] = {
    {"unidrv.bin", kCoreUnidrv, true, 220 + 48, 0x67030000, true, 0x5000, 0, 0, 32},
    {"pscript.bin", kCorePostScript, true, 220 + 176, 0x67030000, true, 0x5000, 0, 0, 32},
    {"unidrv_old_version.bin", kCoreUnidrv, true, 220 + 48, 0x60000000, true, std::nullopt, 1, 1,
     28},
    // Reads as 5.0.0.0, laid out as an old block: its model number's bytes 0x00 0x50
    // stand where the old flags were.
    {"unidrv_signature_copy_mismatch.bin", kCoreUnidrv, true, 220 + 48, 0x50000000, false,
     std::nullopt, 0, 0x50, 28},
    NotFound("unidrv_extra_too_small.bin", kCoreUnidrv),
    NotFound("unidrv_block_size_too_large.bin", kCoreUnidrv),
    NotFound("pscript_core_size_too_large.bin", kCorePostScript),
    NotFound("unidrv_foreign_signature.bin", kCoreUnidrv),
    NotFound("unidrv_truncated.bin", kCoreUnidrv),
    // The other core's layout puts the block elsewhere.
    NotFound("unidrv.bin", kCorePostScript),
    NotFound("pscript.bin", kCoreUnidrv),
    NotFound("unidrv.bin", 2),
};

TEST(PrivateDevmode, FixturesOnDisk) {
    for (const auto& c : kFixtureCases) {
        SCOPED_TRACE(std::string(c.file) + " core " + std::to_string(c.core));
        Bytes dm = ReadFixture(c.file);
        std::span<BYTE> block = FindPrivateDevmodeBytes(std::span<BYTE>(dm), c.core);
        const QzPrivateDevmode* header = FindPrivateDevmodeBlock(
            reinterpret_cast<const DEVMODEW*>(dm.data()), dm.size(), c.core);
        ASSERT_EQ(!block.empty(), c.found);
        ASSERT_EQ(header != nullptr, c.found);
        if (!c.found) continue;
        EXPECT_EQ(static_cast<size_t>(block.data() - dm.data()), c.blockOffset);
        EXPECT_EQ(reinterpret_cast<const BYTE*>(header), block.data());
        EXPECT_EQ(block.size(), static_cast<size_t>(header->size));
        EXPECT_EQ(GetPrivateDevmodeVersion(*header), c.version);
        EXPECT_EQ(IsPrivateDevmodeSupported(header), c.supported);
        EXPECT_EQ(GetPrivateDevmodeModelNumber(*header), c.model);
        EXPECT_EQ(GetPrivateDevmodeFirstUse(*header), c.firstUse);
        EXPECT_EQ(GetPrivateDevmodeLetterFlag(*header), c.letter);
        std::span<BYTE> data = GetPrivateDevmodeData(block);
        EXPECT_EQ(data.size(), static_cast<size_t>(header->size) - c.dataOffset);
        if (!c.supported) continue;
        // Every fixture's settings data counts 1, 2, 3, ...
        ASSERT_FALSE(data.empty());
        EXPECT_EQ(data.front(), 1);
        EXPECT_EQ(data.back(), data.size());
    }
}

// A DEVMODE with a Unidrv core part of `corePart` bytes and a block of
// `blockSize` bytes (size word = blockSize), whose dmDriverExtra says `extra`.
// The buffer always holds dmSize + extra bytes (and at least the block).
Bytes MakeUnidrvDevmode(WORD corePart, DWORD blockSize, WORD extra) {
    Bytes dm(sizeof(DEVMODEW) + std::max<size_t>(extra, corePart + blockSize), 0);
    DEVMODEW pub{};
    pub.dmSize = sizeof(DEVMODEW);
    pub.dmDriverExtra = extra;
    std::memcpy(dm.data(), &pub, sizeof pub);
    if (extra > 10 || corePart > 0) std::memcpy(&dm[220 + 8], &corePart, 2);
    QzPrivateDevmode header{};
    InitPrivateDevmodeHeader(header, blockSize);
    std::memcpy(&dm[220 + corePart], &header, sizeof header);
    dm.resize(sizeof(DEVMODEW) + extra);
    return dm;
}

TEST(PrivateDevmode, PlacementBoundedByDriverExtra) {
    struct Case {
        WORD corePart;
        DWORD blockSize;
        WORD extra;
        bool found;
    } cases[] = {
        {48, 64, 48 + 64, true},       // exact
        {48, 64, 48 + 64 + 12, true},  // room to spare after the block
        {48, 64, 48 + 63, false},      // block size word one byte too large
        {48, 32, 48 + 32, true},       // header only
        {48, 32, 48 + 31, false},      // not even the header fits
        {48, 31, 48 + 40, false},      // size word smaller than the header
        {11, 40, 11 + 40, true},       // smallest area whose core size word is read
        {200, 64, 100, false},         // core part beyond the area
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.corePart << "/" << c.blockSize << "/" << c.extra);
        if (c.corePart + 32 > c.extra && c.found) FAIL();
        Bytes dm = MakeUnidrvDevmode(c.corePart, c.blockSize, c.extra);
        std::span<BYTE> block = FindPrivateDevmodeBytes(std::span<BYTE>(dm), kCoreUnidrv);
        EXPECT_EQ(!block.empty(), c.found);
        if (c.found) {
            EXPECT_EQ(block.data(), dm.data() + 220 + c.corePart);
        }
    }
}

TEST(PrivateDevmode, SmallDriverExtraHasNoCorePart) {
    // Unidrv: with 10 bytes or fewer the core part counts 0, and a block needs 32.
    Bytes small(220 + 10, 0);
    DEVMODEW pub{};
    pub.dmSize = 220;
    pub.dmDriverExtra = 10;
    std::memcpy(small.data(), &pub, sizeof pub);
    DWORD signature = kPrivateDevmodeSignature;
    std::memcpy(&small[224], &signature, 4);
    EXPECT_TRUE(FindPrivateDevmodeBytes(std::span<BYTE>(small), kCoreUnidrv).empty());
    EXPECT_EQ(GetCorePartSize(small, kCoreUnidrv), 0u);

    // PostScript: up to 116 bytes the block stands at the start of the area.
    Bytes ps(220 + 64, 0);
    pub.dmDriverExtra = 64;
    std::memcpy(ps.data(), &pub, sizeof pub);
    QzPrivateDevmode header{};
    InitPrivateDevmodeHeader(header, 64);
    std::memcpy(&ps[220], &header, sizeof header);
    std::span<BYTE> block = FindPrivateDevmodeBytes(std::span<BYTE>(ps), kCorePostScript);
    ASSERT_EQ(block.size(), 64u);
    EXPECT_EQ(block.data(), ps.data() + 220);

    // Exactly 116 bytes: the word at 114 is not yet a core size, even when it
    // is not zero (here it is the block's own data).
    Bytes edge(220 + 116, 0);
    pub.dmDriverExtra = 116;
    std::memcpy(edge.data(), &pub, sizeof pub);
    InitPrivateDevmodeHeader(header, 116);
    std::memcpy(&edge[220], &header, sizeof header);
    const WORD word = 48;
    std::memcpy(&edge[220 + kPsCoreSizeOffset], &word, 2);
    EXPECT_EQ(GetCorePartSize(edge, kCorePostScript), 0u);
    block = FindPrivateDevmodeBytes(std::span<BYTE>(edge), kCorePostScript);
    ASSERT_EQ(block.size(), 116u);
    EXPECT_EQ(block.data(), edge.data() + 220);
    // One byte more and the word counts: 48 bytes of core part, then a block.
    Bytes more(220 + 117 + 48, 0);
    pub.dmDriverExtra = 117 + 48;
    std::memcpy(more.data(), &pub, sizeof pub);
    std::memcpy(&more[220 + kPsCoreSizeOffset], &word, 2);
    InitPrivateDevmodeHeader(header, 117);
    std::memcpy(&more[220 + 48], &header, sizeof header);
    EXPECT_EQ(GetCorePartSize(more, kCorePostScript), 48u);
    block = FindPrivateDevmodeBytes(std::span<BYTE>(more), kCorePostScript);
    EXPECT_EQ(block.data(), more.data() + 220 + 48);
}

TEST(PrivateDevmode, DevmodeSizesBoundedByTheBuffer) {
    Bytes dm = ReadFixture("unidrv.bin");
    // Short of the public part's size fields, and short of the declared extent.
    for (size_t size : {size_t{0}, size_t{71}, size_t{220}, dm.size() - 1}) {
        EXPECT_TRUE(FindPrivateDevmodeBytes(std::span<BYTE>(dm.data(), size), kCoreUnidrv).empty())
            << size;
    }
    EXPECT_FALSE(FindPrivateDevmodeBytes(std::span<BYTE>(dm), kCoreUnidrv).empty());
    // A dmSize too small to hold its own fields is no DEVMODE.
    WORD tiny = 8;
    std::memcpy(&dm[offsetof(DEVMODEW, dmSize)], &tiny, 2);
    EXPECT_FALSE(GetCorePartSize(dm, kCoreUnidrv).has_value());
    EXPECT_EQ(FindPrivateDevmodeBlock(static_cast<const DEVMODEW*>(nullptr), 1000, kCoreUnidrv),
              nullptr);
}

TEST(PrivateDevmode, VersionPacking) {
    struct Case {
        const char* text;
        DWORD packed;
    } cases[] = {
        {"6.0.0.0", 0x60000000},
        {"6.5.0.0", 0x65000000},
        {"6.7.3.1", 0x67030000},
        {"6.7.3", 0x67000000},  // the last component is never read
        {"6.", 0x60000000},
        {"6", 0},
        {"", 0},
        {"1.2.3.4.5", 0x12030004},
        {"x.y.z.w", 0},
        {"31.17.300.1", 0xF12C0000},  // fields keep their low bits
    };
    for (const auto& c : cases) EXPECT_EQ(PackVersionString(c.text), c.packed) << c.text;
    EXPECT_EQ(GetDriverVersionNumber(), 0x67030000u);
}

TEST(PrivateDevmode, VersionTests) {
    QzPrivateDevmode block{};
    InitPrivateDevmodeHeader(block, 96);
    EXPECT_TRUE(IsCurrentPrivateHeader(block, 96));
    EXPECT_FALSE(IsCurrentPrivateHeader(block, 100));
    EXPECT_TRUE(IsCompatibleDefaultVersion(block));
    EXPECT_TRUE(IsPrivateDevmodeVersionAtLeast(&block, "6.5.0.0"));
    EXPECT_TRUE(IsPrivateDevmodeVersionAtLeast(&block, "6.7.3.9"));  // packs to 0x67030000
    EXPECT_FALSE(IsPrivateDevmodeVersionAtLeast(&block, "6.8.0.0"));
    EXPECT_FALSE(IsPrivateDevmodeVersionAtLeast(nullptr, "1.0.0.0"));
    EXPECT_FALSE(IsPrivateDevmodeSupported(nullptr));

    // Differs only in the low 16 bits: a compatible default, not valid for jobs.
    block.version = 0x67030001;
    EXPECT_TRUE(IsCompatibleDefaultVersion(block));
    EXPECT_FALSE(IsCurrentPrivateHeader(block, 96));
    block.version = 0x67040000;
    EXPECT_FALSE(IsCompatibleDefaultVersion(block));

    // The tests read the copy; a signature-copy mismatch reads as 5.0.0.0.
    InitPrivateDevmodeHeader(block, 96, kPrivateDevmodeV65);
    EXPECT_TRUE(HasPrivateDevmodeModelNumber(block));
    block.signatureCopy = 0;
    EXPECT_EQ(GetPrivateDevmodeVersion(block), kPrivateDevmodeUnversioned);
    EXPECT_FALSE(IsPrivateDevmodeSupported(&block));
    EXPECT_FALSE(HasPrivateDevmodeModelNumber(block));
}

class PrivateDevmodeLocale : public qztest::MachineTest {};

TEST_F(PrivateDevmodeLocale, LetterLocaleFollowsTheUserLocale) {
    for (const char16_t* paper : {u"1", u"9", u"", u"10"}) {
        setLocale(u"1", u"1", paper);
        EXPECT_EQ(IsLetterLocale(), std::u16string_view(paper) == u"1");
    }
}

}  // namespace
}  // namespace Qzpf
