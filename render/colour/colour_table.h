// The tables and integer kernels behind the device colour conversion: a
// colour table (three input curves, a 16.16 matrix or a 17-point grid) built
// for a colour temperature or from an ICC profile, the brightness /
// saturation / contrast matrix, the gain-and-offset pair, and the kernels
// that apply them to pixels stored blue, green, red (or grey bytes).
#pragma once

#include <array>
#include <cstdint>
#include <vector>

constexpr int COLOUR_GRID_POINTS = 17;
constexpr int COLOUR_GRID_ENTRIES = COLOUR_GRID_POINTS * COLOUR_GRID_POINTS * COLOUR_GRID_POINTS;

struct COLOUR_TABLE {
    std::array<std::array<uint16_t, 256>, 3> curves{};  // red, green, blue
    std::array<std::array<int32_t, 3>, 3> matrix{};     // 16.16, rows output R, G, B
    std::vector<uint16_t> grid;  // 17^3 entries of R, G, B; red slowest, blue fastest
    int state = -1;              // -1 not usable, 0 matrix mode, 1 grid mode
    std::array<std::array<int32_t, 3>, 7> nearWhite{};  // corners, index r*4 + g*2 + b
    int nearWhiteFlag = 0;
};

// Twelve 16.16 values: a 3x3 matrix (rows output R, G, B) and three equal offsets.
using ADJUST_MATRIX = std::array<int32_t, 12>;
// Gain and offset, 16.16.
using GAIN_OFFSET = std::array<int32_t, 2>;

int BuildAdjustMatrix(ADJUST_MATRIX* matrix, int brightness, int saturation, int contrast);
int BuildGainOffset(GAIN_OFFSET* pair, int brightness, int contrast);
// Temperature 5000, 6500 or 9300; gamma code 10, 14, 18, 22 or 26.
int BuildTemperatureTable(COLOUR_TABLE* table, int temperature, int gammaCode);
void ResetColourTable(COLOUR_TABLE* table);

// The 4096-entry sRGB output encoding and the gamma tables.
const std::array<uint8_t, 4096>& OutputEncodingTable();
const std::array<uint16_t, 256>* GammaTable(int gammaCode);

// Kernels; a missing table or matrix copies.
void ApplyColourTable(const COLOUR_TABLE* table, const uint8_t* source, uint8_t* destination,
                      uint32_t pixels);
void ApplyAdjustMatrix(const ADJUST_MATRIX* matrix, const uint8_t* source, uint8_t* destination,
                       uint32_t pixels);
void ApplyGainOffset(const GAIN_OFFSET* pair, const uint8_t* source, uint8_t* destination,
                     uint32_t bytes);
void RgbToGrey(const uint8_t* source, uint8_t* destination, uint32_t width, uint32_t height);
void InvertBytes(const uint8_t* source, uint8_t* destination, uint32_t width, uint32_t height);
void BlackOrWhite(const uint8_t* source, uint8_t* destination, uint32_t width, uint32_t height);

// Tetrahedral interpolation of one cell: corners indexed r*4 + g*2 + b,
// fractions in 1/4096; the result is sum(weight * corner) / 65536.
std::array<int32_t, 3> InterpolateCell(const std::array<std::array<int32_t, 3>, 8>& corners,
                                       int32_t dr, int32_t dg, int32_t db);
