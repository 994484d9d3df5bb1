// Builds a colour table from an ICC profile: a monitor or scanner RGB
// profile with colorants, curves and a white point gives the matrix mode; a
// scanner profile with an "A2B0" lookup table gives the 17-point grid mode.
// The profile is outside input: every count, offset and size is checked
// against the file, and degenerate numbers are refused, not divided by.
#pragma once

#include <cstdint>
#include <span>

#include "platform/base/wintypes.h"
#include "render/colour/colour_table.h"

constexpr int ICC_OK = 0;
constexpr int ICC_NO_TABLE = -1;
constexpr int ICC_CANNOT_OPEN = -2;
constexpr int ICC_READ_FAILED = 253;
constexpr int ICC_BAD_SIGNATURE = 251;
constexpr int ICC_BAD_CLASS = 250;    // colour space not RGB, or an unsupported class
constexpr int ICC_UNSUPPORTED = 249;  // connection space, missing tags, unusable numbers
constexpr int ICC_NO_GRID = 248;
constexpr int ICC_CLOSE_FAILED = -4;

// `settings` is the conversion settings of the caller (not read here).
int LoadIccProfile(const void* settings, COLOUR_TABLE* table, const WCHAR* path);
// The same over the bytes of a profile already in memory.
int LoadIccProfileBytes(COLOUR_TABLE* table, std::span<const uint8_t> profile);
