/*
 * Checks the hexadecimal conversions and the URL encoding with tables of inputs and expected
 * results. Malformed input gets as much attention as good input, because the converters differ
 * there: one returns what it has decoded so far, another reports an error code.
 */
#include "framework/util/hex_text.h"

#include <gtest/gtest.h>

#include <vector>

namespace Qzpf {
namespace {

TEST(HexText, WideToHexAndBack) {
    EXPECT_EQ(WideToHexString(u"A"), u"0041");
    EXPECT_EQ(WideToHexString(u"AB"), u"00410042");
    EXPECT_EQ(WideToHexString(u""), u"");
    EXPECT_EQ(WideToHexString(u"\xFFFF\x00E9"), u"ffff00e9");

    const struct {
        std::u16string hex;
        std::u16string expected;
    } cases[] = {
        {u"004", u""},        // not a multiple of 4
        {u"0041zz00", u"A"},  // stops at the bad group
        {u"0041FFFF", u"A\xFFFF"},
        {u"00410042", u"AB"},
        {u"", u""},
        {u"x041", u""},
        {u"0041 042", u"A"},
    };
    for (const auto& c : cases) EXPECT_EQ(HexStringToWide(c.hex), c.expected);

    // The last character is a surrogate pair, so it takes two groups of four digits and must come
    // back as the same two units.
    const std::u16string text = u"Favorite \u65E5\u672C \xD83D\xDE00";
    EXPECT_EQ(HexStringToWide(WideToHexString(text)), text);
}

TEST(HexText, BytesToHex) {
    const BYTE bytes[] = {0x00, 0x0F, 0xAB, 0xFF};
    EXPECT_EQ(BytesToHexString(bytes, 4), "000fabff");
    EXPECT_EQ(BytesToHexString(bytes, 0), "");
    EXPECT_EQ(BytesToHexString(nullptr, 4), "");
}

// One input for HexPairsToBytes; the bytes are compared only when the expected result is S_OK.
struct PairsCase {
    const char* hex;
    HRESULT result;
    std::vector<BYTE> bytes;
};

TEST(HexText, HexPairsToBytes) {
    const PairsCase cases[] = {
        {"abc", S_OK, {0xAB, 0x0C}},  // a last single character is a group of its own
        {"00ff10", S_OK, {0x00, 0xFF, 0x10}},
        {"", S_OK, {}},
        {"zz", E_FAIL, {}},
        {"ab zz", E_FAIL, {}},
        {"1z", S_OK, {0x01}},  // strtol reads what it can
        {" f", S_OK, {0x0F}},  // and skips leading blanks
        {"-1", S_OK, {0xFF}},  // and takes a sign
    };
    for (const auto& c : cases) {
        // The 0x5A filling makes any write to the buffer visible.
        BYTE out[8] = {0x5A, 0x5A, 0x5A, 0x5A, 0x5A, 0x5A, 0x5A, 0x5A};
        DWORD size = sizeof out;
        EXPECT_EQ(HexPairsToBytes(c.hex, out, &size), c.result) << c.hex;
        // Neither success nor a bad group changes the size; "abc" fills two bytes and it still
        // reads 8.
        EXPECT_EQ(size, sizeof out) << c.hex;
        if (c.result == S_OK) {
            EXPECT_EQ(std::vector<BYTE>(out, out + c.bytes.size()), c.bytes) << c.hex;
        } else {
            EXPECT_EQ(out[0], 0x5A) << c.hex;
        }
    }
}

TEST(HexText, HexPairsToBytesReportsTheNeededSize) {
    BYTE out[1] = {0x5A};
    DWORD size = 1;
    EXPECT_EQ(HexPairsToBytes("abc", out, &size), E_OUTOFMEMORY);
    // "ab" and the single "c" make two bytes, one more than the buffer holds.
    EXPECT_EQ(size, 2u);
    EXPECT_EQ(out[0], 0x5A);

    size = 0;
    EXPECT_EQ(HexPairsToBytes("ab", nullptr, &size), E_OUTOFMEMORY);
    EXPECT_EQ(size, 1u);
    // The previous call has set size to 1, so this one passes the size check and fails on the null
    // buffer instead.
    EXPECT_EQ(HexPairsToBytes("ab", nullptr, &size), E_INVALIDARG);
    EXPECT_EQ(HexPairsToBytes(nullptr, out, &size), E_INVALIDARG);
    EXPECT_EQ(HexPairsToBytes("ab", out, nullptr), E_INVALIDARG);
}

TEST(HexText, UrlEncode) {
    EXPECT_EQ(UrlEncode("Az09"), "Az09");
    EXPECT_EQ(UrlEncode("a b&c=d"), "a+b%26c%3Dd");
    // Only ASCII letters and digits stay as they are, so even - _ . ~ are written as %XX.
    EXPECT_EQ(UrlEncode("\xC3\xA9-_.~"), "%C3%A9%2D%5F%2E%7E");
    // The explicit length keeps the NUL as part of the text.
    EXPECT_EQ(UrlEncode(std::string("\0\n", 2)), "%00%0A");
    EXPECT_EQ(UrlEncode(""), "");
}

}  // namespace
}  // namespace Qzpf
