/*
 * Builds colour corrections in 16.16 fixed point and applies them to packed three-byte pixels
 * stored blue first. BuildTemperatureTable prepares gamma curves and a matrix; ApplyColourTable
 * runs each pixel through the curves, then through the matrix or a 17-point grid, and last through
 * the output encoding. Its `state` field chooses the path: 0 for the matrix, 1 for a full grid,
 * otherwise a plain copy. Separate pairs of functions build and apply a brightness, saturation and
 * contrast matrix or a gain and offset, and the last functions make grey, inverted or two-level
 * output.
 */
#include "render/colour/colour_table.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

using Matrix3 = std::array<std::array<double, 3>, 3>;

// The inverse, up to rounding, of kRgbToXyz6500, so their product is close to the identity. With
// the 5000 and 9300 matrices the product tints instead: white gets about 0.73 of full blue at 5000
// and about 1.33 at 9300.
constexpr Matrix3 kXyzToRgb = {
    {{3.241, -1.5374, -0.4986}, {-0.9692, 1.876, 0.0416}, {0.0556, -0.204, 1.057}}};
constexpr Matrix3 kRgbToXyz5000 = {
    {{0.4333, 0.3961, 0.1349}, {0.2178, 0.7125, 0.0697}, {0.0147, 0.0911, 0.7236}}};
constexpr Matrix3 kRgbToXyz6500 = {
    {{0.4124, 0.3576, 0.1805}, {0.2126, 0.7152, 0.0722}, {0.0193, 0.1192, 0.9505}}};
constexpr Matrix3 kRgbToXyz9300 = {
    {{0.3918, 0.3208, 0.2368}, {0.2074, 0.7177, 0.0749}, {0.0249, 0.1534, 1.2275}}};

Matrix3 Multiply(const Matrix3& a, const Matrix3& b) {
    Matrix3 m{};
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            for (int k = 0; k < 3; ++k) m[i][j] += a[i][k] * b[k][j];
    return m;
}

// 1.0 becomes 65536. Truncation goes toward zero, so -1.5374 becomes -100755 and not -100756.
int32_t Fixed(double v) {
    return static_cast<int32_t>(std::trunc(v * 65536.0));
}

// Takes 64 bits so that a large sum is limited before it is narrowed.
int32_t Clamp(int64_t v, int32_t lo, int32_t hi) {
    return static_cast<int32_t>(std::min<int64_t>(std::max<int64_t>(v, lo), hi));
}

}  // namespace

// The sRGB transfer curve from 12-bit linear values to bytes, built once on first use. Entry 12 is
// x = 0.00293, still on the straight part: 255 * 12.92 * x = 9.65, stored as 10. Indices must lie
// in 0 to 4095, which is why callers clamp first.
const std::array<uint8_t, 4096>& OutputEncodingTable() {
    static const std::array<uint8_t, 4096> table = [] {
        std::array<uint8_t, 4096> t{};
        for (int v = 0; v < 4096; ++v) {
            const double x = v / 4095.0;
            const double f = x <= 0.0031308 ? 12.92 * x : 1.055 * std::pow(x, 1 / 2.4) - 0.055;
            t[v] = static_cast<uint8_t>(std::lround(std::clamp(255.0 * f, 0.0, 255.0)));
        }
        return t;
    }();
    return table;
}

// The code is ten times the gamma, and other codes give null. With code 10 a byte i maps to i *
// 257, so 255 reaches 65535. The tables are static, so the pointer stays valid and the caller does
// not own it.
const std::array<uint16_t, 256>* GammaTable(int gammaCode) {
    static const std::array<std::array<uint16_t, 256>, 5> tables = [] {
        std::array<std::array<uint16_t, 256>, 5> t{};
        const double gammas[5] = {1.0, 1.4, 1.8, 2.2, 2.6};
        for (int g = 0; g < 5; ++g)
            for (int i = 0; i < 256; ++i)
                t[g][i] =
                    static_cast<uint16_t>(std::lround(65535.0 * std::pow(i / 255.0, gammas[g])));
        return t;
    }();
    switch (gammaCode) {
        case 10:
            return &tables[0];
        case 14:
            return &tables[1];
        case 18:
            return &tables[2];
        case 22:
            return &tables[3];
        case 26:
            return &tables[4];
        default:
            return nullptr;
    }
}

// Entries 0 to 8 hold the rows for red, green and blue, entries 9 to 11 the offset added to each.
// Out-of-range settings are clamped to -100 to 100, so only a null matrix fails.
int BuildAdjustMatrix(ADJUST_MATRIX* matrix, int brightness, int saturation, int contrast) {
    if (!matrix) return -1;
    const double br = std::clamp(brightness, -100, 100);
    const double s = std::clamp(saturation, -100, 100);
    const double c = std::clamp(contrast, -100, 100);
    const double m = 1 + 0.003 * c;
    // Saturation scales the part of each row that separates the channels: -100 gives 0.5 and 100
    // gives 2. In the red and blue rows this part sums to zero, so saturation does not shift greys
    // there.
    const double a = s < 0 ? 1 + 0.005 * s : 1 + 0.01 * s;
    // The first term keeps 255 in place when contrast changes: at contrast 100, m is 1.3 and t is
    // -76.5, and 255 * 1.3 - 76.5 = 255. Brightness adds at most 50 either way.
    const double t = (1 - m) * 255 + 0.5 * br;
    // The green diagonal's 0.401 is the specified value (not 0.41).
    const double rows[3][3] = {
        {0.3 * m + 0.7 * a, 0.59 * m - 0.59 * a, 0.11 * m - 0.11 * a},
        {0.3 * m - 0.3 * a, 0.59 * m + 0.401 * a, 0.11 * m - 0.11 * a},
        {0.3 * m - 0.3 * a, 0.59 * m - 0.59 * a, 0.11 * m + 0.89 * a},
    };
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) (*matrix)[i * 3 + j] = Fixed(rows[i][j]);
    for (int i = 9; i < 12; ++i) (*matrix)[i] = Fixed(t);
    return 0;
}

// The contrast and brightness part of BuildAdjustMatrix without saturation, as one gain and one
// offset for all channels.
int BuildGainOffset(GAIN_OFFSET* pair, int brightness, int contrast) {
    if (!pair) return -1;
    const double c = std::clamp(contrast, -100, 100);
    const double br = std::clamp(brightness, -100, 100);
    const double m = 1 + 0.003 * c;
    (*pair)[0] = Fixed(m);
    (*pair)[1] = Fixed((1 - m) * 255 + 0.5 * br);
    return 0;
}

// State -1 makes ApplyColourTable copy pixels unchanged. Curves and matrix keep their old
// contents, which that state leaves unread.
void ResetColourTable(COLOUR_TABLE* table) {
    if (!table) return;
    table->grid.clear();
    table->grid.shrink_to_fit();
    table->state = -1;
    table->nearWhiteFlag = 0;
}

int BuildTemperatureTable(COLOUR_TABLE* table, int temperature, int gammaCode) {
    if (!table) return -1;
    const std::array<uint16_t, 256>* gamma = GammaTable(gammaCode);
    const Matrix3* toXyz = temperature == 5000   ? &kRgbToXyz5000
                           : temperature == 6500 ? &kRgbToXyz6500
                           : temperature == 9300 ? &kRgbToXyz9300
                                                 : nullptr;
    // Reset comes before the arguments are checked, so a failed build leaves a table that copies,
    // not the previous correction.
    ResetColourTable(table);
    if (!gamma || !toXyz) return -1;
    for (auto& curve : table->curves) curve = *gamma;
    const Matrix3 m = Multiply(kXyzToRgb, *toXyz);
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) table->matrix[i][j] = Fixed(m[i][j]);
    // At 6500 white already maps to nearly white. The other matrices tint it, so the cell nearest
    // white gets its own corners to blend from the tint to pure white.
    if (temperature != 6500) {
        table->nearWhiteFlag = 1;
        for (int corner = 0; corner < 7; ++corner) {
            // Corner bits 4, 2 and 1 pick the high end for red, green and blue. Corner 7, pure
            // white, is not computed here; ApplyColourTable supplies it.
            const int64_t v[3] = {(corner & 4) ? 0xFFFF : 0xEFFF, (corner & 2) ? 0xFFFF : 0xEFFF,
                                  (corner & 1) ? 0xFFFF : 0xEFFF};
            for (int row = 0; row < 3; ++row) {
                int64_t sum = 0;
                for (int k = 0; k < 3; ++k) sum += (table->matrix[row][k] >> 2) * v[k];
                // The coefficient has 14 fraction bits left after >> 2, so >> 14 returns the sum
                // to the 16-bit scale of the curves.
                table->nearWhite[corner][row] = static_cast<int32_t>(sum >> 14);
            }
        }
    }
    // Set last, once curves, matrix and corners are all in place.
    table->state = 0;
    return 0;
}

// Tetrahedral interpolation: walks from corner O to RGB along the cell's edges, largest fraction
// first, and blends the four corners passed. For dr = 3000, dg = 1000, db = 2000 the path is O, R,
// RB, RGB with weights 1096, 1000, 1000, 1000. Weights always sum to 4096 for fractions of 0 to
// 4095, and on a tie the corner in dispute gets weight 0, so the branch taken does not matter.
std::array<int32_t, 3> InterpolateCell(const std::array<std::array<int32_t, 3>, 8>& c, int32_t dr,
                                       int32_t dg, int32_t db) {
    // The numbering has red as bit 4, green as 2 and blue as 1; both callers' corner arrays must
    // follow it.
    enum { O = 0, B = 1, G = 2, GB = 3, R = 4, RB = 5, RG = 6, RGB = 7 };
    int idx[4];
    int32_t w[4];
    if (dr < dg) {
        if (db < dg) {
            if (db < dr) {
                idx[0] = O, w[0] = 4096 - dg, idx[1] = G, w[1] = dg - dr;
                idx[2] = RG, w[2] = dr - db, idx[3] = RGB, w[3] = db;
            } else {
                idx[0] = O, w[0] = 4096 - dg, idx[1] = G, w[1] = dg - db;
                idx[2] = GB, w[2] = db - dr, idx[3] = RGB, w[3] = dr;
            }
        } else {
            idx[0] = O, w[0] = 4096 - db, idx[1] = B, w[1] = db - dg;
            idx[2] = GB, w[2] = dg - dr, idx[3] = RGB, w[3] = dr;
        }
    } else if (dg < db) {
        if (dr < db) {
            idx[0] = O, w[0] = 4096 - db, idx[1] = B, w[1] = db - dr;
            idx[2] = RB, w[2] = dr - dg, idx[3] = RGB, w[3] = dg;
        } else {
            idx[0] = O, w[0] = 4096 - dr, idx[1] = R, w[1] = dr - db;
            idx[2] = RB, w[2] = db - dg, idx[3] = RGB, w[3] = dg;
        }
    } else {
        idx[0] = O, w[0] = 4096 - dr, idx[1] = R, w[1] = dr - dg;
        idx[2] = RG, w[2] = dg - db, idx[3] = RGB, w[3] = db;
    }
    std::array<int32_t, 3> out{};
    for (int ch = 0; ch < 3; ++ch) {
        int64_t sum = 0;
        for (int k = 0; k < 4; ++k) sum += static_cast<int64_t>(w[k]) * c[idx[k]][ch];
        // Drops the 12 bits of the weights and 4 more, turning 16-bit corners into a 12-bit
        // result: 65535 gives 4095.
        out[ch] = static_cast<int32_t>(sum >> 16);
    }
    return out;
}

void ApplyColourTable(const COLOUR_TABLE* table, const uint8_t* source, uint8_t* destination,
                      uint32_t pixels) {
    if (!source || !destination) return;
    // The size check protects the lookups below, which reach entry 16 * 289 + 16 * 17 + 16 = 4912.
    const bool grid = table && table->state == 1 &&
                      table->grid.size() == static_cast<size_t>(COLOUR_GRID_ENTRIES) * 3;
    if (!table || (table->state != 0 && !grid)) {
        std::memmove(destination, source, static_cast<size_t>(pixels) * 3);
        return;
    }
    const auto& encode = OutputEncodingTable();
    // Matrix mode: each (entry / 4) x curve value, once per table entry
    // instead of once per pixel; the sums are those of the pixel loop.
    std::vector<int64_t> products;
    if (!grid) {
        // Nine runs of 256 products, one for each matrix coefficient, ordered by row and then by
        // source channel.
        products.resize(3 * 3 * 256);
        for (int row = 0; row < 3; ++row)
            for (int k = 0; k < 3; ++k)
                for (int v = 0; v < 256; ++v)
                    products[(row * 3 + k) * 256 + v] =
                        static_cast<int64_t>(table->matrix[row][k] >> 2) * table->curves[k][v];
    }
    for (uint32_t i = 0; i < pixels; ++i) {
        const uint8_t* p = source + i * 3;
        // Pixels are stored blue first while curves and rows run red, green, blue, hence the
        // reversed indices.
        const int32_t r = table->curves[0][p[2]], g = table->curves[1][p[1]],
                      b = table->curves[2][p[0]];
        std::array<int32_t, 3> out{};
        if (grid) {
            const int ir = r >> 12, ig = g >> 12, ib = b >> 12;
            std::array<std::array<int32_t, 3>, 8> corners{};
            for (int c = 0; c < 8; ++c) {
                // The top four bits choose the cell. A full value of 65535 lies in cell 15, so its
                // upper corner is 16, the last of the 17 points.
                const int x = ir + ((c >> 2) & 1), y = ig + ((c >> 1) & 1), z = ib + (c & 1);
                const size_t at = (static_cast<size_t>(x) * 289 + y * 17 + z) * 3;
                for (int ch = 0; ch < 3; ++ch) corners[c][ch] = table->grid[at + ch];
            }
            out = InterpolateCell(corners, r & 0xFFF, g & 0xFFF, b & 0xFFF);
        } else if (table->nearWhiteFlag && r > 0xEFFF && g > 0xEFFF && b > 0xEFFF) {
            std::array<std::array<int32_t, 3>, 8> corners{};
            for (int c = 0; c < 7; ++c) corners[c] = table->nearWhite[c];
            corners[7] = {0xFFFF, 0xFFFF, 0xFFFF};
            out = InterpolateCell(corners, r & 0xFFF, g & 0xFFF, b & 0xFFF);
        } else {
            const int64_t* t = products.data();
            // 14 fraction bits plus 4 to go from 16 to 12 bits. A coefficient of 1.0 with 65535
            // gives 4095; tinted sums can leave the range, so they are clamped before encoding.
            for (int row = 0; row < 3; ++row, t += 3 * 256)
                out[row] = static_cast<int32_t>((t[p[2]] + t[256 + p[1]] + t[512 + p[0]]) >> 18);
        }
        uint8_t* q = destination + i * 3;
        q[2] = encode[Clamp(out[0], 0, 4095)];
        q[1] = encode[Clamp(out[1], 0, 4095)];
        q[0] = encode[Clamp(out[2], 0, 4095)];
    }
}

void ApplyAdjustMatrix(const ADJUST_MATRIX* matrix, const uint8_t* source, uint8_t* destination,
                       uint32_t pixels) {
    if (!source || !destination) return;
    if (!matrix) {
        std::memmove(destination, source, static_cast<size_t>(pixels) * 3);
        return;
    }
    const ADJUST_MATRIX& m = *matrix;
    for (uint32_t i = 0; i < pixels; ++i) {
        const uint8_t* p = source + i * 3;
        // Multiplying by 257 spreads a byte over 16 bits, so 255 becomes 65535.
        const int64_t v[3] = {p[2] * 257, p[1] * 257, p[0] * 257};
        int32_t out[3];
        for (int row = 0; row < 3; ++row) {
            int64_t sum = 0;
            for (int k = 0; k < 3; ++k) sum += static_cast<int64_t>(m[row * 3 + k] >> 2) * v[k];
            // >> 22 drops 14 fraction bits and the 8 bits gained from 257: with a coefficient of
            // 1.0, 200 gives 51400 and then 200 again. The offset is cut to a whole number before
            // it is added.
            out[row] = Clamp((m[9 + row] >> 16) + (sum >> 22), 0, 255);
        }
        uint8_t* q = destination + i * 3;
        q[2] = static_cast<uint8_t>(out[0]);
        q[1] = static_cast<uint8_t>(out[1]);
        q[0] = static_cast<uint8_t>(out[2]);
    }
}

// Works on single bytes, so the length is in bytes, not pixels, and channel order does not matter.
void ApplyGainOffset(const GAIN_OFFSET* pair, const uint8_t* source, uint8_t* destination,
                     uint32_t bytes) {
    if (!source || !destination) return;
    if (!pair) {
        std::memmove(destination, source, bytes);
        return;
    }
    // At contrast 100 the gain is 85196 >> 2 = 21299 and the offset -77; a byte of 255 gives 332 -
    // 77 = 255.
    const int64_t gain = (*pair)[0] >> 2;
    const int32_t offset = (*pair)[1] >> 16;
    for (uint32_t i = 0; i < bytes; ++i)
        destination[i] =
            static_cast<uint8_t>(Clamp(offset + ((source[i] * 257 * gain) >> 22), 0, 255));
}

void RgbToGrey(const uint8_t* source, uint8_t* destination, uint32_t width, uint32_t height) {
    if (!source || !destination) return;
    const size_t n = static_cast<size_t>(width) * height;
    for (size_t i = 0; i < n; ++i) {
        const uint8_t b = source[i * 3], g = source[i * 3 + 1], r = source[i * 3 + 2];
        // The weights 85, 86 and 85 sum to 256, so equal channels would give the same value by the
        // formula too. Pure red gives 255 * 85 >> 8 = 84.
        destination[i] =
            (b == g && g == r) ? b : static_cast<uint8_t>(((b + r) * 85 + g * 86) >> 8);
    }
}

// One byte is handled for each unit of width, so three-byte pixels need a width of three times the
// pixel count.
void InvertBytes(const uint8_t* source, uint8_t* destination, uint32_t width, uint32_t height) {
    if (!source || !destination) return;
    const size_t n = static_cast<size_t>(width) * height;
    for (size_t i = 0; i < n; ++i) destination[i] = static_cast<uint8_t>(255 - source[i]);
}

void BlackOrWhite(const uint8_t* source, uint8_t* destination, uint32_t width, uint32_t height) {
    if (!source || !destination) return;
    const size_t n = static_cast<size_t>(width) * height;
    for (size_t i = 0; i < n; ++i) {
        // Decided before the write, so source and destination may be the same buffer. A single
        // channel at 254 already makes the pixel black.
        const bool white =
            source[i * 3] == 255 && source[i * 3 + 1] == 255 && source[i * 3 + 2] == 255;
        std::memset(destination + i * 3, white ? 255 : 0, 3);
    }
}
