/*
 * Pins down the results of the running hash and the name CRC. The hash tests compare each wide Add
 * method with the equivalent smaller steps, and the CRC tests use fixed values and then a
 * bit-by-bit model.
 */
#include "framework/util/hash.h"

#include <gtest/gtest.h>

#include <vector>

namespace Qzpf {
namespace {

TEST(MyHash, AddsBytesInLittleEndianOrder) {
    CMyHash hash;
    EXPECT_EQ(hash.GetValue(), 0u);
    hash.AddByte(1);
    hash.AddByte(2);
    // The first byte gives 0 * 137 + 1 = 1, the second 1 * 137 + 2 = 139.
    EXPECT_EQ(hash.GetValue(), 1u * 137 + 2);

    CMyHash word, bytes;
    word.AddWord(0x1234);
    bytes.AddByte(0x34);
    bytes.AddByte(0x12);
    EXPECT_EQ(word.GetValue(), bytes.GetValue());

    CMyHash dword, dwordBytes;
    dword.AddDword(0xA1B2C3D4);
    for (BYTE b : {0xD4, 0xC3, 0xB2, 0xA1}) dwordBytes.AddByte(b);
    EXPECT_EQ(dword.GetValue(), dwordBytes.GetValue());
}

TEST(MyHash, WrapsAt32BitsAndStopsAtTheNul) {
    CMyHash hash;
    // Four bytes of 0xFF give 660516300; the fifth step passes 32 bits, so eight bytes are enough
    // to exercise the wrap.
    for (int i = 0; i < 8; ++i) hash.AddByte(0xFF);
    // The model multiplies in 64 bits and masks after each step, so it does not depend on the
    // wrapping it checks.
    uint64_t expected = 0;
    for (int i = 0; i < 8; ++i) expected = (expected * 137 + 0xFF) & 0xFFFFFFFFu;
    EXPECT_EQ(hash.GetValue(), expected);

    CMyHash text, words;
    // The embedded NUL ends the text for the hash after two units; "ignored" must not change the
    // value.
    const char16_t name[] = u"A\u00E9\0ignored";
    text.AddWideString(name);
    words.AddWord(u'A');
    words.AddWord(0x00E9);
    EXPECT_EQ(text.GetValue(), words.GetValue());

    CMyHash none;
    none.AddWideString(nullptr);
    EXPECT_EQ(none.GetValue(), 0u);
}

TEST(NameCrc16, KnownValues) {
    const struct {
        std::vector<BYTE> bytes;
        WORD crc;
    } cases[] = {
        {{}, 0x0000},
        {{0x80, 0x00, 0x00}, 0x1021},  // bit-reversed 0x80 is 1; two more bytes shift it through
        {{0x80}, 0x0001},              // augmented form: no zero bytes appended
        {{0x80, 0x00}, 0x0100},
        {{0x00, 0x00, 0x00}, 0x0000},
    };
    for (const auto& c : cases) EXPECT_EQ(ComputeNameCrc16(c.bytes.data(), c.bytes.size()), c.crc);
    // A null pointer gives 0 whatever the count, without a byte being read.
    EXPECT_EQ(ComputeNameCrc16(nullptr, 5), 0);
}

TEST(NameCrc16, MatchesABitwiseAugmentedCrc) {
    // Independent bitwise model: shift each (reversed) message bit into the
    // register, XOR with the polynomial on carry.
    auto bitwise = [](const std::vector<BYTE>& bytes) {
        unsigned reg = 0;
        for (BYTE b : bytes) {
            for (int bit = 0; bit < 8; ++bit) {  // reversed byte: bit 0 goes first
                const unsigned in = (b >> bit) & 1;
                // The top bit has to be saved before the shift pushes it out of the 16-bit
                // register.
                const unsigned carry = (reg >> 15) & 1;
                reg = ((reg << 1) | in) & 0xFFFF;
                if (carry) reg ^= 0x1021;
            }
        }
        return static_cast<WORD>(reg);
    };
    const std::vector<BYTE> name = {'L', 'e', 't', 't', 'e', 'r', ' ',
                                    '8', '.', '5', 'x', '1', '1'};
    EXPECT_EQ(ComputeNameCrc16(name.data(), name.size()), bitwise(name));
    // Every byte value occurs once, so each input of the bit reversal is exercised.
    std::vector<BYTE> all(256);
    for (int i = 0; i < 256; ++i) all[i] = static_cast<BYTE>(i);
    EXPECT_EQ(ComputeNameCrc16(all.data(), all.size()), bitwise(all));
}

}  // namespace
}  // namespace Qzpf
