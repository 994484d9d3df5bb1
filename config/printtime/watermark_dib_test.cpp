/*
 * Checks the bitmap reader mostly on BMP bytes held in strings: qztest::MakeBmp or hand-written
 * bytes supply a file, some header fields are patched in place, and Load runs the memory reader
 * and hands the block to Take, which copies out header, table and bits and frees it. The patches
 * use fixed offsets: the information header starts at 14, so width is at 18, height at 22, bit
 * count at 28, image size at 34 and colour count at 46. The size functions and ReadFileChunked are
 * also called directly, and the last test goes through a file on disk.
 */
#include "config/printtime/watermark_dib.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "testing/bmp_file.h"
#include "testing/temp_dir.h"

namespace watermark_dib_test {

using Qzpf::LoadDibMemory;

// A view, not a copy: the string must outlive its use. A temporary passed inside one call
// expression lasts long enough.
std::span<const BYTE> Bytes(const std::string& s) {
    return {reinterpret_cast<const BYTE*>(s.data()), s.size()};
}

// The block's header, table and bits, copied out; the block freed.
struct Dib {
    BITMAPINFOHEADER header{};
    std::vector<RGBQUAD> table;
    std::vector<BYTE> bits;
    size_t blockSize = 0;
};

std::optional<Dib> Take(HGLOBAL block) {
    if (!block) return std::nullopt;
    Dib d;
    d.blockSize = GlobalSize(block);
    const auto* p = static_cast<const BYTE*>(GlobalLock(block));
    std::memcpy(&d.header, p, sizeof d.header);
    // The reader stores the number of entries it really kept in biClrUsed, 0 for none, so the
    // field serves as the table length here.
    d.table.resize(d.header.biClrUsed);
    if (!d.table.empty()) std::memcpy(d.table.data(), p + 40, d.table.size() * 4);
    // The bits run to the end of the block, so a block of the wrong size shows up in bits.size().
    d.bits.assign(p + 40 + d.table.size() * 4, p + d.blockSize);
    GlobalUnlock(block);
    GlobalFree(block);
    return d;
}

std::optional<Dib> Load(const std::string& file, bool grey = false, int density = 100) {
    return Take(LoadDibMemory(Bytes(file), grey, density));
}

TEST(WatermarkDib, ColourTablesTakeTheirCountFromTheHeaderOrTheDepth) {
    struct Case {
        int bits;
        DWORD used;
        DWORD expected;
    };
    for (const Case c : {Case{1, 0, 2}, {4, 0, 16}, {8, 0, 256}, {8, 17, 17}, {24, 0, 0}}) {
        qztest::BmpSpec spec;
        spec.width = 3;
        spec.height = 2;
        spec.bitCount = c.bits;
        if (c.bits == 24) {
            spec.pixels.assign(6, 0x102030);
        } else {
            spec.indices.assign(6, 1);
            spec.palette.assign(c.used ? c.used : (1u << c.bits), 0x00FF00);
        }
        spec.colorsUsed = c.used;
        std::string file = qztest::MakeBmp(spec);
        // Offset 14 + 32 = 46 is biClrUsed; the palette itself stays full size, so the table the
        // depth implies is in the file.
        if (c.bits != 24 && c.used == 0) {
            // biClrUsed 0 in the file: the depth decides.
            std::memset(file.data() + 14 + 32, 0, 4);
        }
        const std::optional<Dib> dib = Load(file);
        ASSERT_TRUE(dib) << c.bits;
        EXPECT_EQ(dib->header.biClrUsed, c.expected) << c.bits;
        // Width 3 gives 4 bytes a row at 1, 4 and 8 bits and 12 at 24; with 17 colours the block
        // is 40 + 68 + 8 = 116 bytes.
        const size_t stride = (3u * c.bits + 31) / 32 * 4;
        EXPECT_EQ(dib->header.biSizeImage, stride * 2) << c.bits;
        EXPECT_EQ(dib->blockSize, 40 + c.expected * 4 + stride * 2) << c.bits;
    }
}

// The count is the low 16 bits of a non-zero biClrUsed, so the table's size in bytes stays
// within 4 x 65535 whatever the header says.
TEST(WatermarkDib, ColourTableSizesStayWithinTheLow16BitsOfTheCount) {
    // 0x40000000 entries times 4 would wrap to 0 in 32 bits, and 0xFFFFFFFF is cut to 65535, or
    // 262140 bytes. The 32-bit case shows that a count is kept at a depth with no table of its
    // own.
    const struct {
        WORD bits;
        DWORD used;
        DWORD count;
    } cases[] = {{8, 0xFFFFFFFF, 0xFFFF},
                 {8, 0x40000000, 0},
                 {8, 0x10011, 0x11},
                 {1, 0, 2},
                 {4, 0, 16},
                 {24, 0, 0},
                 {32, 0x100, 0x100}};
    for (const auto& c : cases) {
        BITMAPINFOHEADER h{};
        h.biSize = sizeof h;
        h.biBitCount = c.bits;
        h.biClrUsed = c.used;
        EXPECT_EQ(Qzpf::GetColorTableCount(h), c.count) << c.used;
        EXPECT_EQ(Qzpf::GetColorTableSize(h), c.count * 4) << c.used;
    }
}

TEST(WatermarkDib, DensityLightensAndGreyTurnsColoursGrey) {
    qztest::BmpSpec spec;
    spec.width = 3;
    spec.height = 1;
    spec.bitCount = 24;
    spec.pixels = {RGB(0, 0, 0), RGB(255, 0, 0), RGB(90, 90, 90)};
    const std::string file = qztest::MakeBmp(spec);
    const std::optional<Dib> half = Load(file, false, 50);
    ASSERT_TRUE(half);
    // Bytes run blue, green, red: black becomes 0 + 255 * 50 / 100 = 127, red keeps its 255 and 90
    // becomes 172. Only 9 bytes are compared because the row's last 3 are padding.
    EXPECT_EQ(std::vector<BYTE>(half->bits.begin(), half->bits.begin() + 9),
              (std::vector<BYTE>{127, 127, 127, 127, 127, 255, 172, 172, 172}));
    const std::optional<Dib> grey = Load(file, true, 100);
    ASSERT_TRUE(grey);
    EXPECT_EQ(std::vector<BYTE>(grey->bits.begin(), grey->bits.begin() + 9),
              (std::vector<BYTE>{0, 0, 0, 84, 84, 84, 90, 90, 90}));
    // A table goes through both rules; the reserved byte ends 0.
    qztest::BmpSpec indexed;
    indexed.width = 1;
    indexed.height = 1;
    indexed.bitCount = 8;
    indexed.indices = {0};
    indexed.palette = {0xFF0000FF, 0x00000000};
    const std::optional<Dib> table = Load(qztest::MakeBmp(indexed), true, 50);
    ASSERT_TRUE(table);
    ASSERT_EQ(table->table.size(), 2u);
    // Grey comes first for a table: 84, then 84 + 171 * 50 / 100 = 169.
    EXPECT_EQ(table->table[0].rgbRed, 84 + (255 - 84) / 2);
    EXPECT_EQ(table->table[0].rgbReserved, 0);
    EXPECT_EQ(table->table[1].rgbBlue, 127);
}

TEST(WatermarkDib, ACoreHeaderIsWidenedToAnInformationHeader) {
    // 2 x 1, 4 bits, sixteen 3-byte colours.
    std::string file(14 + 12 + 48 + 4, '\0');
    // Writes a 16-bit value low byte first, as BMP fields are stored; the upper halves of 32-bit
    // fields stay 0 from the string's fill.
    auto put16 = [&](size_t at, int v) {
        file[at] = static_cast<char>(v & 0xFF);
        file[at + 1] = static_cast<char>(v >> 8);
    };
    put16(0, 0x4D42);
    put16(10, 14 + 12 + 48);
    put16(14, 12);
    put16(18, 2);
    put16(20, 1);
    put16(22, 1);
    put16(24, 4);
    for (int i = 0; i < 16; ++i) {
        file[26 + i * 3] = static_cast<char>(i);        // blue
        file[26 + i * 3 + 2] = static_cast<char>(200);  // red
    }
    file[14 + 12 + 48] = 0x1F;
    const std::optional<Dib> dib = Load(file);
    ASSERT_TRUE(dib);
    EXPECT_EQ(dib->header.biSize, 40u);
    EXPECT_EQ(dib->header.biWidth, 2);
    EXPECT_EQ(dib->header.biBitCount, 4);
    EXPECT_EQ(dib->header.biClrImportant, 16u);
    ASSERT_EQ(dib->table.size(), 16u);
    // The last entry would be wrong if the 3-byte colours were stepped through 4 bytes at a time.
    EXPECT_EQ(dib->table[15].rgbBlue, 15);
    EXPECT_EQ(dib->table[15].rgbRed, 200);
    EXPECT_EQ(dib->table[15].rgbReserved, 0);
    EXPECT_EQ(dib->bits[0], 0x1F);
}

// Broken files: nothing, or the sizes the width, height and bit count give.
TEST(WatermarkDib, RefusesFilesWhoseHeaderDoesNotHold) {
    qztest::BmpSpec good;
    good.width = 4;
    good.height = 4;
    good.bitCount = 24;
    good.pixels.assign(16, 0);
    const std::string base = qztest::MakeBmp(good);
    // Each call patches a fresh copy, so a case differs from the good 4 x 4 file only in the bytes
    // named.
    auto with = [&](size_t at, std::initializer_list<BYTE> bytes) {
        std::string f = base;
        for (BYTE b : bytes) f[at++] = static_cast<char>(b);
        return f;
    };
    struct Case {
        const char* what;
        std::string file;
    };
    // The last two have sizes that need 64-bit arithmetic: a width of 2147483647 at 24 bits makes
    // rows of about 6 GB, and as many rows of 12 bytes also exceed the 1 GiB limit.
    const Case refused[] = {
        {"empty", ""},
        {"signature", with(0, {'M', 'B'})},
        {"short header", base.substr(0, 30)},
        {"header size 108", with(14, {108, 0, 0, 0})},
        {"header size 0", with(14, {0, 0, 0, 0})},
        {"width 0", with(18, {0, 0, 0, 0})},
        {"negative width", with(18, {0xFF, 0xFF, 0xFF, 0xFF})},
        {"height 0", with(22, {0, 0, 0, 0})},
        {"most negative height", with(22, {0, 0, 0, 0x80})},
        {"bit count 7", with(28, {7, 0})},
        {"a width times bits past 32 bits", with(18, {0xFF, 0xFF, 0xFF, 0x7F})},
        {"2^31 rows", with(22, {0xFF, 0xFF, 0xFF, 0x7F})},
    };
    for (const Case& c : refused) EXPECT_FALSE(Load(c.file)) << c.what;

    // A tiny biSizeImage and a top-down height: the size still comes from the
    // width and height, and the lighten pass stays inside it.
    std::string small = with(34, {1, 0, 0, 0});
    // Bytes 22 to 25 become -4, a top-down height of 4 rows.
    small = small.substr(0, 22) + std::string("\xFC\xFF\xFF\xFF", 4) + small.substr(26);
    const std::optional<Dib> dib = Load(small, true, 10);
    ASSERT_TRUE(dib);
    EXPECT_EQ(dib->header.biSizeImage, 4u * 12u);
    EXPECT_EQ(dib->bits.size(), 48u);

    // The pixel limit holds exactly: one 16-byte row fits a 16-byte limit, two do not.
    qztest::BmpSpec row;
    // 5 pixels are 15 bytes, padded to 16.
    row.width = 5;
    row.height = 1;
    row.bitCount = 24;
    row.pixels.assign(5, 0);
    EXPECT_TRUE(Take(Qzpf::LoadDibMemory(Bytes(qztest::MakeBmp(row)), false, 100, 16)));
    row.height = 2;
    row.pixels.assign(10, 0);
    EXPECT_FALSE(Take(Qzpf::LoadDibMemory(Bytes(qztest::MakeBmp(row)), false, 100, 16)));

    // A 16-bit image is passed on as read: no three-byte passes.
    qztest::BmpSpec sixteen;
    sixteen.width = 3;
    sixteen.height = 1;
    sixteen.bitCount = 24;
    sixteen.pixels.assign(3, 0);
    std::string f16 = qztest::MakeBmp(sixteen);
    // Only the low byte of the bit count changes. Rows shrink from 12 to 8 bytes, so the file
    // still holds enough.
    f16[28] = 16;
    // Density 0 would turn every colour byte to 255 if the pass ran, so the 0 checked below shows
    // it did not.
    const std::optional<Dib> d16 = Load(f16, true, 0);
    ASSERT_TRUE(d16);
    EXPECT_EQ(d16->header.biSizeImage, 8u);
    EXPECT_EQ(d16->bits[0], 0);
    // A file cut inside its bits is refused: the header claims more than it holds.
    EXPECT_FALSE(Load(base.substr(0, base.size() - 10)));
    EXPECT_TRUE(Load(base));
}

// The colour count is the low 16 bits of biClrUsed, more entries than the
// depth indexes included; what the header claims must be in the file (a
// table or an image larger than the bytes that follow is refused), and an
// image of 1, 4 or 8 bits must have a table.
TEST(WatermarkDib, RefusesHeadersThatClaimMoreThanTheFileHolds) {
    // `used` is what the header claims, `palette` the number of colours put in the file; the claim
    // is written over biClrUsed at offset 46.
    auto eightBit = [](DWORD used, size_t palette) {
        qztest::BmpSpec spec;
        spec.width = 4;
        spec.height = 2;
        spec.bitCount = 8;
        spec.indices.assign(8, 1);
        spec.palette.assign(palette, 0x00FF00);
        spec.colorsUsed = static_cast<DWORD>(palette);
        std::string file = qztest::MakeBmp(spec);
        std::memcpy(file.data() + 14 + 32, &used, 4);
        return file;
    };
    // Builds exactly `bytes` bytes with only the two headers filled in, so the pixel data is
    // whatever follows offset 54.
    auto sized = [](LONG width, LONG height, WORD bits, size_t bytes) {
        std::string file(bytes, '\0');
        BITMAPFILEHEADER f{};
        f.bfType = 0x4D42;
        f.bfSize = static_cast<DWORD>(bytes);
        f.bfOffBits = 54;
        BITMAPINFOHEADER h{};
        h.biSize = 40;
        h.biWidth = width;
        h.biHeight = height;
        h.biPlanes = 1;
        h.biBitCount = bits;
        std::memcpy(file.data(), &f, sizeof f);
        std::memcpy(file.data() + 14, &h, sizeof h);
        return file;
    };
    struct Case {
        const char* what;
        std::string file;
        bool read;
    };
    // 16000 x 16000 x 32 needs 1,024,000,000 bytes, under the 1 GiB limit, so only the comparison
    // with the file's size refuses it. 1 x 1 at 24 bits in 57 bytes leaves 3 bytes for a padded
    // row of 4. The 1 KB file fails at its table already: 54 + 256 * 4 = 1078.
    const Case cases[] = {
        {"8 bits, 0x40000000 colours: no table", eightBit(0x40000000, 4), false},
        {"8 bits, 0x10000 colours: no table", eightBit(0x10000, 4), false},
        {"8 bits, 0x10011 colours: 17", eightBit(0x10011, 17), true},
        {"8 bits, 0x10011 colours, 4 in the file", eightBit(0x10011, 4), false},
        {"8 bits, 257 colours", eightBit(257, 257), true},
        {"8 bits, 256 colours", eightBit(256, 256), true},
        {"8 bits, 17 colours named, 4 in the file", eightBit(17, 4), false},
        {"16 x 1,000,000 at 8 bits in 1 KB", sized(16, 1000000, 8, 1024), false},
        {"16000 x 16000 x 32 in 54 bytes", sized(16000, 16000, 32, 54), false},
        {"bits offset past the end", sized(1, 1, 24, 57), false},
        {"2 x 2 x 24 whole", sized(2, 2, 24, 54 + 16), true},
        {"2 x 2 x 24 one byte short", sized(2, 2, 24, 54 + 15), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::optional<Dib> dib = Load(c.file);
        EXPECT_EQ(dib.has_value(), c.read);
        if (!dib) continue;
        // The block holds the table its header names and the bits it states.
        EXPECT_EQ(dib->blockSize,
                  40 + dib->header.biClrUsed * 4u + size_t{dib->header.biSizeImage});
    }
    // A one-bit image naming 3 colours keeps all 3 (only 2 are indexed), in order.
    qztest::BmpSpec one;
    one.width = 8;
    one.height = 1;
    one.bitCount = 1;
    one.indices.assign(8, 1);
    one.palette = {0x010203, 0x040506, 0x070809};
    one.colorsUsed = 3;
    const std::optional<Dib> three = Load(qztest::MakeBmp(one));
    ASSERT_TRUE(three);
    ASSERT_EQ(three->header.biClrUsed, 3u);
    EXPECT_EQ(three->blockSize, 40u + 12u + 4u);
    // The palette value's low byte is red, its third byte blue.
    EXPECT_EQ(three->table[2].rgbRed, 0x09);
    EXPECT_EQ(three->table[2].rgbBlue, 0x07);
    EXPECT_EQ(three->bits, (std::vector<BYTE>{0xFF, 0, 0, 0}));
}

// A recording input: how the bits are read.
class CountingInput final : public Qzpf::IDibInput {
  public:
    // Claims a full read without touching the buffer, so ReadFileChunked does not stop early and
    // each requested size is recorded.
    DWORD Read(void*, DWORD count) override {
        reads.push_back(count);
        return count;
    }
    int64_t Tell() override { return 0; }
    bool Seek(int64_t) override { return true; }
    std::vector<DWORD> reads;
};

TEST(WatermarkDib, BitsAreReadInPiecesOf32768) {
    std::vector<BYTE> buffer(70000);
    // 32768 needs one read because it does not exceed the chunk; 65537 leaves 1 byte after two
    // pieces; 0 still asks once, for 0 bytes.
    for (const auto& [count, pieces] : std::vector<std::pair<DWORD, std::vector<DWORD>>>{
             {32768, {32768}}, {32769, {32768, 1}}, {65537, {32768, 32768, 1}}, {0, {0}}}) {
        CountingInput input;
        EXPECT_EQ(Qzpf::ReadFileChunked(input, buffer.data(), count), count);
        EXPECT_EQ(input.reads, pieces) << count;
    }
}

TEST(WatermarkDib, ReadsAFileOnDisk) {
    qztest::TempDir dir;
    qztest::BmpSpec spec;
    spec.width = 2;
    spec.height = 2;
    spec.bitCount = 24;
    spec.pixels = {RGB(255, 0, 0), RGB(0, 255, 0), RGB(0, 0, 255), RGB(1, 2, 3)};
    const std::filesystem::path path = dir.path() / "mark.bmp";
    // The temporary stream closes at the end of this statement, so the file is complete before the
    // reader opens it.
    std::ofstream(path, std::ios::binary) << qztest::MakeBmp(spec);
    const std::u16string wide = path.u16string();
    const std::optional<Dib> dib = Take(Qzpf::LoadDibFile(wide.c_str(), false, 100));
    ASSERT_TRUE(dib);
    // Bottom-up: the last row first.
    EXPECT_EQ(dib->bits[0], 255);  // blue of (0, 0, 255)
    EXPECT_EQ(dib->bits[3], 3);    // red of (1, 2, 3)
    EXPECT_FALSE(Qzpf::LoadDibFile((wide + u"x").c_str(), false, 100));
}

}  // namespace watermark_dib_test
