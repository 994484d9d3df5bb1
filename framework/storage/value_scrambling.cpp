/*
 * Turns bytes into a masked form for storage and back, in two independent ways: one mask byte over
 * a whole block, or a repeating four-byte mask followed by Base64. The low-level functions work on
 * caller buffers, check arguments before touching them and answer with a code or a bool. The two
 * string functions at the end size the buffers, chain the steps in opposite orders and turn each
 * failure into an empty string. No state is kept between calls.
 */
#include "framework/storage/value_scrambling.h"

#include <climits>
#include <cstdint>
#include <vector>

namespace Qzpf {

namespace {

// Indexed only with six-bit values, 0 to 63, so the literal's terminating NUL at index 64 is never
// picked.
constexpr char kBase64Alphabet[] =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// Value of a Base64 character, -1 for anything outside the alphabet. Computed
// from the character's unsigned value so no byte can index outside a table.
int Base64Value(unsigned char c) {
    // The ranges follow the order of the alphabet: 'T' gives 19, 'a' gives 26, '0' gives 52.
    if (c >= 'A' && c <= 'Z') return c - 'A';
    if (c >= 'a' && c <= 'z') return c - 'a' + 26;
    if (c >= '0' && c <= '9') return c - '0' + 52;
    if (c == '+') return 62;
    if (c == '/') return 63;
    return -1;
}

bool IsBase64Space(unsigned char c) {
    // Spelled out instead of calling isspace, whose answer depends on the locale.
    return (c >= 9 && c <= 13) || c == 32;
}

// Reads characters of the decoder's input: skips white space before each one and
// answers NUL at the end of the given length, so nothing past it is ever read.
class Base64Reader {
  public:
    // Keeps the pointer only, so the text must outlive the reader.
    Base64Reader(const char* text, int length) : text_(text), length_(length) {}

    unsigned char Next() {
        while (pos_ < length_ && IsBase64Space(static_cast<unsigned char>(text_[pos_]))) ++pos_;
        // A NUL inside the text and the end of the text look the same to the caller. After an
        // inner NUL pos_ has already moved past it, so the caller must stop at the first NUL and
        // not ask again.
        if (pos_ >= length_) return '\0';
        return static_cast<unsigned char>(text_[pos_++]);
    }
    unsigned char Peek() {
        int saved = pos_;
        unsigned char c = Next();
        pos_ = saved;
        return c;
    }

  private:
    const char* text_;
    int length_;
    int pos_ = 0;
};

}  // namespace

bool ScrambleBytesForStorage(const BYTE* bytes, DWORD count, BYTE* out, DWORD* outCount) {
    if (count == 0 || bytes == nullptr || out == nullptr || outCount == nullptr) return false;
    // Each byte depends only on the byte at the same index, so `out` may be `bytes` itself.
    // Example: 'a' is 0x61, and 0x61 ^ 0x6B is 0x0A.
    for (DWORD i = 0; i < count; ++i)
        out[i] = static_cast<BYTE>(bytes[i] ^ kPackageObfuscationMask);
    *outCount = count;
    return true;
}

bool ScrambleTextForStorage(const char* text, DWORD count, char* out, DWORD* outCount) {
    return ScrambleBytesForStorage(reinterpret_cast<const BYTE*>(text), count,
                                   reinterpret_cast<BYTE*>(out), outCount);
}

int ScrambleBytes(const BYTE* input, int length, BYTE* output, int* outLength, int capacity) {
    if (input == nullptr || output == nullptr || outLength == nullptr)
        return kScrambleMissingPointer;
    if (length <= 0 || capacity <= 0) return kScrambleBadLength;
    for (int group = 0; group < length; group += 4) {
        // The last group may be short: a length of 7 gives groups ending at 4 and 7. Room is
        // checked per group before writing, so outLength stays unset on failure although earlier
        // groups are already in the output.
        int end = length - group < 4 ? length : group + 4;
        if (end > capacity) return kScrambleNoRoom;
        for (int i = group; i < end; ++i)
            output[i] = static_cast<BYTE>(input[i] ^ kProtectedValueObfuscationMask[i % 4]);
    }
    *outLength = length;
    return kScrambleOk;
}

int Base64Encode(const BYTE* input, int length, char* output, int* outLength, int capacity) {
    if (input == nullptr || output == nullptr || outLength == nullptr)
        return kScrambleMissingPointer;
    if (length <= 0 || capacity <= 0) return kScrambleBadLength;
    // Computed in 64 bits because the result can exceed an int: 2,000,000,000 bytes need about
    // 2.67 billion characters.
    int64_t needed = 4 * ((static_cast<int64_t>(length) + 2) / 3);
    if (needed > capacity) return kScrambleNoRoom;
    int o = 0;
    for (int i = 0; i < length; i += 3) {
        int rest = length - i;
        unsigned b0 = input[i];
        // Missing bytes count as zero, so the unused low bits of the last real character are zero;
        // '=' then marks the places with no data.
        unsigned b1 = rest > 1 ? input[i + 1] : 0;
        unsigned b2 = rest > 2 ? input[i + 2] : 0;
        // Example "Man", 0x4D 0x61 0x6E: the six-bit values are 19, 22, 5 and 46, which gives
        // "TWFu".
        output[o++] = kBase64Alphabet[b0 >> 2];
        output[o++] = kBase64Alphabet[((b0 & 3) << 4) | (b1 >> 4)];
        output[o++] = rest > 1 ? kBase64Alphabet[((b1 & 15) << 2) | (b2 >> 6)] : '=';
        output[o++] = rest > 2 ? kBase64Alphabet[b2 & 63] : '=';
    }
    *outLength = o;
    return kScrambleOk;
}

int Base64Decode(const char* input, int length, BYTE* output, int* outLength, int capacity) {
    if (input == nullptr || output == nullptr || outLength == nullptr)
        return kScrambleMissingPointer;
    if (length <= 0 || capacity <= 0) return kScrambleBadLength;
    // Room is judged from the raw length, white space and padding included, before anything is
    // decoded. "TWE=" asks for 3 bytes though it yields 2.
    int64_t needed = 3 * ((static_cast<int64_t>(length) + 3) / 4);
    if (needed > capacity) return kScrambleNoRoom;

    Base64Reader reader(input, length);
    int o = 0;
    // Each complete group takes four characters from at most `length`, so `o`
    // stays within 3 * ceil(length / 4), which the capacity covers.
    auto put = [&](unsigned value) { output[o++] = static_cast<BYTE>(value & 0xFF); };
    while (reader.Peek() != '\0') {
        unsigned char c1 = reader.Next();
        unsigned char c2 = reader.Next();
        if (c2 == '\0') break;
        unsigned char c3 = reader.Next();
        // The end is tested before the values, so a tail of one or two characters is dropped
        // without being checked, whatever it holds.
        if (c3 == '\0') break;
        int v1 = Base64Value(c1);
        int v2 = Base64Value(c2);
        if (v1 < 0 || v2 < 0) return kScrambleBadText;
        put((static_cast<unsigned>(v1) << 2) | (static_cast<unsigned>(v2) >> 4));

        unsigned char c4 = reader.Next();
        // The first byte is already written here. A group of three, or one with '=' in third
        // place, therefore yields one byte, and in the second case the fourth character is not
        // looked at.
        if (c4 == '\0' || c3 == '=') break;
        int v3 = Base64Value(c3);
        if (v3 < 0) return kScrambleBadText;
        // The shift leaves bits above the byte, which `put` masks off: for "TWFu", (22 << 4) | (5
        // >> 2) is 353, and 353 & 0xFF is 97, 'a'.
        put((static_cast<unsigned>(v2) << 4) | (static_cast<unsigned>(v3) >> 2));

        if (c4 == '=') break;
        int v4 = Base64Value(c4);
        if (v4 < 0) return kScrambleBadText;
        put((static_cast<unsigned>(v3) << 6) | static_cast<unsigned>(v4));
    }
    *outLength = o;
    return kScrambleOk;
}

std::string EncodeProtectedValue(std::string_view text) {
    // The limit keeps the Base64 length, four thirds of the text, within an int, so the casts
    // below lose nothing.
    if (text.empty() || text.size() > static_cast<size_t>(INT_MAX / 2)) return {};
    int length = static_cast<int>(text.size());
    std::vector<BYTE> scrambled(text.size());
    int scrambledLength = 0;
    if (ScrambleBytes(reinterpret_cast<const BYTE*>(text.data()), length, scrambled.data(),
                      &scrambledLength, length) != kScrambleOk)
        return {};
    std::string encoded(4 * ((text.size() + 2) / 3), '\0');
    int encodedLength = 0;
    if (Base64Encode(scrambled.data(), scrambledLength, encoded.data(), &encodedLength,
                     static_cast<int>(encoded.size())) != kScrambleOk)
        return {};
    encoded.resize(static_cast<size_t>(encodedLength));
    return encoded;
}

std::string DecodeProtectedValue(std::string_view text) {
    if (text.empty() || text.size() > static_cast<size_t>(INT_MAX / 2)) return {};
    int length = static_cast<int>(text.size());
    // Sized by the same formula as the decoder's own check, so kScrambleNoRoom cannot come from
    // here.
    std::vector<BYTE> decoded(3 * ((text.size() + 3) / 4));
    int decodedLength = 0;
    if (Base64Decode(text.data(), length, decoded.data(), &decodedLength,
                     static_cast<int>(decoded.size())) != kScrambleOk ||
        decodedLength == 0)
        return {};
    // Built by length, not from a C string, so NUL bytes in the decoded value are kept.
    std::string plain(static_cast<size_t>(decodedLength), '\0');
    int plainLength = 0;
    if (ScrambleBytes(decoded.data(), decodedLength, reinterpret_cast<BYTE*>(plain.data()),
                      &plainLength, decodedLength) != kScrambleOk)
        return {};
    return plain;
}

}  // namespace Qzpf
