/*
 * Pins the stored format and the edge behaviour of the scrambling functions. Fixed encodings catch
 * a change of mask, alphabet or padding, which a round trip alone would miss because both
 * directions would change together. Table-driven cases then cover where decoding stops and what it
 * refuses, and the last tests cover return codes, buffer limits and undoing by a second call. The
 * tests share no state and can run in any order.
 */
#include "framework/storage/value_scrambling.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace Qzpf {
namespace {

// Stored values written by any installation must keep decoding: these pin the
// format (masks, alphabet, padding).
TEST(ProtectedValue, GoldenEncodings) {
    // By hand: 0x61 ^ 0x3C is 0x5D; its top six bits are 23, 'X', and the low two, shifted up, are
    // 16, 'Q'. Two '=' fill the group.
    EXPECT_EQ(EncodeProtectedValue("a"), "XQ==");
    EXPECT_EQ(EncodeProtectedValue("abc"), "XccS");
    EXPECT_EQ(EncodeProtectedValue("Secret PIN 1234"), "b8OIaOeKYYN964UvKcFE");
    EXPECT_EQ(DecodeProtectedValue("b8OIaOeKYYN964UvKcFE"), "Secret PIN 1234");
    EXPECT_EQ(EncodeProtectedValue(""), "");
    EXPECT_EQ(DecodeProtectedValue(""), "");
}

TEST(ProtectedValue, RoundTripsEveryTailLength) {
    std::string binary;
    // Every byte value once, so the mask and the alphabet are tried on more than printable text.
    for (int i = 0; i < 256; ++i) binary += static_cast<char>(i);
    std::vector<std::string> texts = {
        "x", "xy", "xyz", "wxyz", "vwxyz", "uvwxyz", "tuvwxyz", binary, std::string(100000, 'q')};
    // The length is given because the constructor from a plain literal would stop at the inner NUL
    // and keep only "nul".
    texts.emplace_back("nul\0inside", 10);
    for (const auto& t : texts) {
        std::string encoded = EncodeProtectedValue(t);
        // Checks the size exactly: 100000 bytes give 4 * 33334 = 133336 characters, so a
        // terminator or a line break in the output would show.
        EXPECT_EQ(encoded.size(), 4 * ((t.size() + 2) / 3)) << t.size();
        EXPECT_EQ(encoded.find_first_not_of(
                      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/="),
                  std::string::npos);
        EXPECT_EQ(DecodeProtectedValue(encoded), t) << t.size();
    }
}

TEST(ProtectedValue, PaddingByLength) {
    // One byte fills two characters, two bytes fill three and three bytes fill four, so the '='
    // signs start at index 2, start at index 3, or are absent.
    EXPECT_EQ(EncodeProtectedValue("1").substr(2), "==");
    EXPECT_EQ(EncodeProtectedValue("12").substr(3), "=");
    EXPECT_EQ(EncodeProtectedValue("123").find('='), std::string::npos);
}

TEST(Base64Decode, SkipsWhiteSpaceAndStopsAtTheEnds) {
    struct Case {
        std::string text;
        std::string bytes;
    } cases[] = {
        {"TWFu", "Man"},
        {" T W\tF\r\nu\v\f", "Man"},
        {"\n\nTWE=", "Ma"},
        {"TQ==", "M"},
        {"TQ==garbage!!", "M"},                 // decoding stops at the padding
        {std::string("TWFu\0TWFu", 9), "Man"},  // and at NUL
        {"TWFuTQ=", "ManM"},                    // padding cut short
        {"TWFuTUE", "ManM"},                    // without its "=" a group of three gives one byte
        {"TWFuTQ", "Man"},                      // an incomplete group is dropped
        {"TWFuT", "Man"},
        {"   ", ""},
    };
    for (const auto& c : cases) {
        // One byte more than the decoder demands, so none of these cases can fail for lack of
        // room.
        std::vector<BYTE> out(3 * ((c.text.size() + 3) / 4) + 1);
        // Starts at -1, so the blank text, which decodes to nothing, passes only if the decoder
        // really stores 0.
        int outLength = -1;
        ASSERT_EQ(Base64Decode(c.text.data(), static_cast<int>(c.text.size()), out.data(),
                               &outLength, static_cast<int>(out.size())),
                  kScrambleOk)
            << c.text;
        EXPECT_EQ(std::string(out.begin(), out.begin() + outLength), c.bytes) << c.text;
    }
}

TEST(Base64Decode, RejectsCharactersOutsideTheAlphabet) {
    // "\x80" and "Fu" are separate literals because a hex escape takes in all hex digits after it,
    // and F is one. Padding in the first or second place is refused too, since a value is needed
    // there.
    for (std::string text : {"TW-u",
                             "T\x80"
                             "Fu",
                             "\xffWFu", "TWF\xc3", "=WFu", "T=Fu", "TW*=", "TWFu@AAA"}) {
        std::vector<BYTE> out(64);
        int outLength = 0;
        EXPECT_EQ(
            Base64Decode(text.data(), static_cast<int>(text.size()), out.data(), &outLength, 64),
            kScrambleBadText)
            << text;
        // The last text has a good first group, "TWFu", yet the result is empty: no part of a
        // refused text is handed out.
        EXPECT_EQ(DecodeProtectedValue(text), "") << text;
    }
}

TEST(Base64Decode, ReadsOnlyTheGivenLength) {
    // Exactly five characters on the heap without a terminator: ASan catches a
    // read of the sixth.
    auto text = std::make_unique<char[]>(5);
    std::memcpy(text.get(), "TWFuT", 5);
    // Five characters demand 3 * 2 = 6 bytes, although only 3 come out because the lone fifth
    // character is dropped.
    BYTE out[6];
    int outLength = 0;
    EXPECT_EQ(Base64Decode(text.get(), 5, out, &outLength, 6), kScrambleOk);
    EXPECT_EQ(outLength, 3);
}

TEST(ScramblePrimitives, ReturnCodes) {
    BYTE in[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    BYTE out[16] = {};
    char text[16];
    int n = 0;
    EXPECT_EQ(ScrambleBytes(nullptr, 1, out, &n, 16), kScrambleMissingPointer);
    EXPECT_EQ(ScrambleBytes(in, 1, nullptr, &n, 16), kScrambleMissingPointer);
    EXPECT_EQ(ScrambleBytes(in, 1, out, nullptr, 16), kScrambleMissingPointer);
    EXPECT_EQ(ScrambleBytes(in, 0, out, &n, 16), kScrambleBadLength);
    EXPECT_EQ(ScrambleBytes(in, 1, out, &n, 0), kScrambleBadLength);
    // Capacity 5 for 8 bytes: the first group of four is written, then -3.
    EXPECT_EQ(ScrambleBytes(in, 8, out, &n, 5), kScrambleNoRoom);
    EXPECT_EQ(out[0], 1 ^ kProtectedValueObfuscationMask[0]);
    EXPECT_EQ(out[3], 4 ^ kProtectedValueObfuscationMask[3]);
    // Still zero from the initializer, which shows that the second group was refused before any of
    // it was written.
    EXPECT_EQ(out[4], 0);

    // One byte still needs a whole group of four characters, so 3 is too small and 4 is just
    // enough.
    EXPECT_EQ(Base64Encode(in, 1, text, &n, 3), kScrambleNoRoom);
    EXPECT_EQ(Base64Encode(in, 1, text, &n, 4), kScrambleOk);
    EXPECT_EQ(n, 4);
    EXPECT_EQ(Base64Encode(in, -1, text, &n, 4), kScrambleBadLength);
    EXPECT_EQ(Base64Decode("TWFu", 4, out, &n, 2), kScrambleNoRoom);
    EXPECT_EQ(Base64Decode(nullptr, 4, out, &n, 3), kScrambleMissingPointer);
}

TEST(ScramblePrimitives, InPlaceScrambleRestores) {
    BYTE data[7] = {'p', 'a', 's', 's', 'w', 'd', 0};
    int n = 0;
    ASSERT_EQ(ScrambleBytes(data, 7, data, &n, 7), kScrambleOk);
    // Compared by length because the stored NUL is masked as well (index 6 uses mask byte 2,
    // giving 0x71), so the scrambled buffer has no terminator. After the second pass the NUL is
    // back and a plain C string can be read.
    EXPECT_NE(std::string(reinterpret_cast<char*>(data), 6), "passwd");
    ASSERT_EQ(ScrambleBytes(data, 7, data, &n, 7), kScrambleOk);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(data)), "passwd");
}

TEST(PackageScrambler, XorEveryByteAndRestore) {
    const char text[] = "PackageData";
    char once[sizeof text];
    char twice[sizeof text];
    DWORD n = 0;
    EXPECT_FALSE(ScrambleTextForStorage(text, 0, once, &n));
    EXPECT_FALSE(ScrambleTextForStorage(text, 4, nullptr, &n));
    // sizeof counts the terminator, so 12 bytes are scrambled. The 'k' equals the mask 0x6B and
    // becomes 0 at index 3, which is why scrambled data must be handled by count and not as a C
    // string.
    ASSERT_TRUE(ScrambleTextForStorage(text, sizeof text, once, &n));
    EXPECT_EQ(n, sizeof text);
    for (size_t i = 0; i < sizeof text; ++i)
        EXPECT_EQ(static_cast<BYTE>(once[i]), static_cast<BYTE>(text[i] ^ kPackageObfuscationMask));
    // Undone through the byte version on purpose: text and byte calls give the same result and can
    // be mixed.
    ASSERT_TRUE(ScrambleBytesForStorage(reinterpret_cast<const BYTE*>(once), sizeof text,
                                        reinterpret_cast<BYTE*>(twice), &n));
    EXPECT_STREQ(twice, text);
}

}  // namespace
}  // namespace Qzpf
