/*
 * Computes a multiplicative running hash and a table-driven CRC-16. The wider Add methods of the
 * hash all end in AddByte, so the order in which they split a value decides the result. The CRC
 * reads a table built at compile time.
 */
#include "framework/util/hash.h"

#include <array>

namespace Qzpf {

void CMyHash::AddByte(BYTE b) {
    value_ = value_ * 137u + b;
}

void CMyHash::AddWord(WORD w) {
    AddByte(static_cast<BYTE>(w & 0xFF));
    AddByte(static_cast<BYTE>(w >> 8));
}

void CMyHash::AddDword(DWORD d) {
    for (int shift = 0; shift < 32; shift += 8) AddByte(static_cast<BYTE>(d >> shift));
}

void CMyHash::AddWideString(LPCWSTR text) {
    if (text == nullptr) return;
    for (; *text != 0; ++text) AddWord(*text);
}

namespace {

constexpr std::array<WORD, 256> MakeCrcTable() {
    std::array<WORD, 256> table{};
    for (unsigned i = 0; i < 256; ++i) {
        // Only bit 15 is tested, so bits shifted above it have no effect and the final mask drops
        // them. Entry 1 becomes 0x1021.
        unsigned crc = i << 8;
        for (int bit = 0; bit < 8; ++bit) crc = (crc & 0x8000) ? ((crc << 1) ^ 0x1021) : (crc << 1);
        table[i] = static_cast<WORD>(crc & 0xFFFF);
    }
    return table;
}

constexpr std::array<WORD, 256> kCrcTable = MakeCrcTable();

constexpr BYTE ReverseBits(BYTE b) {
    BYTE r = 0;
    for (int bit = 0; bit < 8; ++bit) r = static_cast<BYTE>(r | (((b >> bit) & 1) << (7 - bit)));
    return r;
}

}  // namespace

WORD ComputeNameCrc16(const BYTE* bytes, size_t count) {
    unsigned value = 0;
    if (bytes == nullptr) return 0;
    // The bytes 80 00 00 take the value through 0x0001 and 0x0100 to 0x1021.
    for (size_t i = 0; i < count; ++i)
        value = ((value << 8) & 0xFFFF) ^ kCrcTable[value >> 8] ^ ReverseBits(bytes[i]);
    return static_cast<WORD>(value);
}

}  // namespace Qzpf
