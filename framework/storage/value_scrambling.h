// Value scrambling for stored settings: the package scrambler (one-byte XOR over
// whole data blocks) and the protected-value encoding (four-byte repeating XOR,
// then Base64) for texts that should not be readable at a glance in printer data
// or the registry.
//
// Both are obfuscation only: the masks are fixed constants built into the driver
// and any reader of the binary can undo them. They are not protection of secrets
// and must never be described as encryption. The mask values are part of the
// stored format: every writer and reader in the system uses the same ones, and
// values stored by earlier installations are read with them, so they never change.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/base/wintypes.h"

namespace Qzpf {

// One-byte mask of the package scrambler.
inline constexpr BYTE kPackageObfuscationMask = 0x6B;
// Four-byte repeating mask of the protected-value encoding.
inline constexpr std::array<BYTE, 4> kProtectedValueObfuscationMask = {0x3C, 0xA5, 0x71, 0xD2};

// Return codes of ScrambleBytes, Base64Encode and Base64Decode.
inline constexpr int kScrambleOk = 0;
inline constexpr int kScrambleMissingPointer = -1;  // input, output or out length missing
inline constexpr int kScrambleBadLength = -2;       // input length or capacity 0 or less
inline constexpr int kScrambleNoRoom = -3;          // output capacity too small
inline constexpr int kScrambleBadText = -4;         // Base64 text with a character outside
                                                    // the alphabet where a value is needed

// Package scrambler: XOR of every byte with kPackageObfuscationMask. XOR is its own
// inverse, so the same call scrambles and unscrambles. False for count 0 or a
// missing pointer; otherwise `out` (at least `count` bytes) receives the bytes,
// `outCount` is set to `count`, and the result is true.
bool ScrambleTextForStorage(const char* text, DWORD count, char* out, DWORD* outCount);
bool ScrambleBytesForStorage(const BYTE* bytes, DWORD count, BYTE* out, DWORD* outCount);

// XOR with kProtectedValueObfuscationMask, byte i with mask byte i mod 4. The
// output may be the input (in place). -3 when the capacity is smaller than the
// length; the groups of four that fit are written before that is noticed.
int ScrambleBytes(const BYTE* input, int length, BYTE* output, int* outLength, int capacity);

// Base64 (RFC 4648 alphabet, '=' padding, no line breaks, no terminator).
// Needs a capacity of 4 * ceil(length / 3) characters.
int Base64Encode(const BYTE* input, int length, char* output, int* outLength, int capacity);

// Decodes at most `length` characters of `input` (a NUL ends it earlier). White
// space (characters 9 to 13 and 32) is skipped before every character; decoding
// stops at NUL, at '=' padding or at an incomplete group. Needs a capacity of
// 3 * ceil(length / 4) bytes. A character outside the alphabet where a value is
// needed gives -4: the text is not Base64 and nothing is to be trusted of it.
int Base64Decode(const char* input, int length, BYTE* output, int* outLength, int capacity);

// ScrambleBytes then Base64Encode. Empty for an empty text or when a step fails.
std::string EncodeProtectedValue(std::string_view text);
// Base64Decode then ScrambleBytes (the mask undoes itself). Empty for an empty
// text, when a step fails or when nothing decodes.
std::string DecodeProtectedValue(std::string_view text);

}  // namespace Qzpf
