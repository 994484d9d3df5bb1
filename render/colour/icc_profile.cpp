/*
 * Turns an ICC profile into a COLOUR_TABLE that the pixel kernels can apply. LoadIccProfile reads
 * the whole file into memory and passes it to LoadIccProfileBytes, which resets the table and runs
 * Load. Load checks the header, walks the tag directory into a Profile, and then takes one of two
 * routes: a scanner profile with a readable A2B0 table is sampled into the 17-point grid, and the
 * rest need three colorants and three curves, which become a 16.16 matrix. Both routes need a
 * media white, which WhiteAdaptation maps to the output white. A load that returns an error code
 * leaves the table reset.
 */
#include "render/colour/icc_profile.h"

#include <unistd.h>

#include <array>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <new>
#include <optional>
#include <string>
#include <vector>

#include "platform/base/text.h"
#include "platform/kernel/machine.h"
#include "platform/kernel/persist.h"

namespace {

// Profiles above this size are refused before anything is allocated.
constexpr size_t kMaxProfileBytes = 16u << 20;

using Matrix3 = std::array<std::array<double, 3>, 3>;

constexpr Matrix3 kXyzToRgb = {
    {{3.241, -1.5374, -0.4986}, {-0.9692, 1.876, 0.0416}, {0.0556, -0.204, 1.057}}};
constexpr Matrix3 kM0 = {{{0.7465, -5.9428, 0.1748}, {0.2535, 6.914, 0.0044}, {0, 0.0288, 0.8208}}};

uint32_t Be32(const uint8_t* p) {
    // The casts come before the shifts because a byte of 128 or more shifted left by 24 would not
    // fit a signed int.
    return static_cast<uint32_t>(p[0]) << 24 | static_cast<uint32_t>(p[1]) << 16 |
           static_cast<uint32_t>(p[2]) << 8 | p[3];
}
uint16_t Be16(const uint8_t* p) {
    return static_cast<uint16_t>(p[0] << 8 | p[1]);
}
// Compares exactly four bytes, so the caller must have checked the length, and the trailing space
// in names such as "XYZ " counts.
bool Sig(const uint8_t* p, const char* s) {
    return std::memcmp(p, s, 4) == 0;
}

Matrix3 Multiply(const Matrix3& a, const Matrix3& b) {
    Matrix3 m{};
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            for (int k = 0; k < 3; ++k) m[i][j] += a[i][k] * b[k][j];
    return m;
}

// Divides the adjugate by the determinant, which is expanded along the first row; those three
// cofactors are reused as the first column of the result. A zero or non-finite determinant gives
// nothing, so callers must test the result.
std::optional<Matrix3> Inverse(const Matrix3& m) {
    const double c00 = m[1][1] * m[2][2] - m[1][2] * m[2][1];
    const double c01 = m[1][2] * m[2][0] - m[1][0] * m[2][2];
    const double c02 = m[1][0] * m[2][1] - m[1][1] * m[2][0];
    const double det = m[0][0] * c00 + m[0][1] * c01 + m[0][2] * c02;
    if (det == 0 || !std::isfinite(det)) return std::nullopt;
    Matrix3 inv{};
    inv[0][0] = c00 / det;
    inv[0][1] = (m[0][2] * m[2][1] - m[0][1] * m[2][2]) / det;
    inv[0][2] = (m[0][1] * m[1][2] - m[0][2] * m[1][1]) / det;
    inv[1][0] = c01 / det;
    inv[1][1] = (m[0][0] * m[2][2] - m[0][2] * m[2][0]) / det;
    inv[1][2] = (m[0][2] * m[1][0] - m[0][0] * m[1][2]) / det;
    inv[2][0] = c02 / det;
    inv[2][1] = (m[0][1] * m[2][0] - m[0][0] * m[2][1]) / det;
    inv[2][2] = (m[0][0] * m[1][1] - m[0][1] * m[1][0]) / det;
    return inv;
}

bool Finite(const Matrix3& m) {
    for (const auto& row : m)
        for (double v : row)
            if (!std::isfinite(v)) return false;
    return true;
}

// White adaptation from the media white; nothing for a white point that
// cannot be adapted (zero sum, zero chromaticity terms).
std::optional<Matrix3> WhiteAdaptation(const std::array<double, 3>& white) {
    const double sum = white[0] + white[1] + white[2];
    if (!(std::abs(sum) > 1e-9)) return std::nullopt;
    const double x = white[0] / sum, y = white[1] / sum;
    const std::optional<Matrix3> n = Inverse(kM0);
    if (!n) return std::nullopt;
    // One row of the inverse of kM0 applied to a chromaticity, with the third coordinate taken as
    // 1 - cx - cy.
    auto r = [&](int row, double cx, double cy) {
        return (*n)[row][0] * cx + (*n)[row][1] * cy + (*n)[row][2] * (1 - cx - cy);
    };
    Matrix3 diag{};
    for (int row = 0; row < 3; ++row) {
        const double denominator = r(row, x, y);
        if (!(std::abs(denominator) > 1e-12)) return std::nullopt;
        // Scales each channel by the ratio of target white to media white. The y / 0.32902313
        // factor makes up for using chromaticities in place of XYZ, so luminance is kept: a media
        // white with Y = 1 lands on the target white with Y = 1, which kXyzToRgb turns into about
        // 1, 1, 1.
        diag[row][row] = (y / 0.32902313) * r(row, 0.31270358, 0.32902313) / denominator;
    }
    const Matrix3 w = Multiply(Multiply(Multiply(kXyzToRgb, kM0), diag), *n);
    if (!Finite(w)) return std::nullopt;
    return w;
}

// Linear resampling of n 16-bit values to `size` entries.
std::vector<uint16_t> Resample(const std::vector<uint16_t>& v, size_t size) {
    std::vector<uint16_t> out(size);
    const size_t n = v.size();
    for (size_t i = 0; i < size; ++i) {
        if (i == 0) {
            out[i] = v.front();
            continue;
        }
        if (i == size - 1) {
            out[i] = v.back();
            continue;
        }
        const double p =
            static_cast<double>(i) * static_cast<double>(n - 1) / static_cast<double>(size - 1);
        const size_t k = std::min(static_cast<size_t>(p), n - 2);
        const double x = p - static_cast<double>(k);
        const double value = ((v[k] / 256.0) * (1 - x) + (v[k + 1] / 256.0) * x) * 256.0;
        out[i] = static_cast<uint16_t>(std::min(65535.0, std::trunc(value)));
    }
    return out;
}

// What Load gathers from the tags before it decides on a route. Empty optionals mean the tag was
// absent or unreadable. The arrays of three run red, green, blue, except that lutOutput follows
// the three output channels of the lookup table, which are XYZ or Lab.
struct Profile {
    std::span<const uint8_t> bytes;
    bool lab = false;
    bool scanner = false;
    std::optional<std::array<double, 3>> white, colorant[3];
    std::optional<std::array<uint16_t, 256>> curve[3];
    // "A2B0"
    bool haveLut = false;
    uint32_t gridPoints = 0;
    std::array<std::array<uint16_t, 256>, 3> lutInput{};
    std::vector<uint16_t> clut;                      // g^3 * 3, 16-bit scale
    std::array<std::vector<uint16_t>, 3> lutOutput;  // 4096 each
};

bool ReadXyz(std::span<const uint8_t> tag, std::array<double, 3>* out) {
    if (tag.size() < 20 || !Sig(tag.data(), "XYZ ")) return false;
    // Three signed 16.16 numbers follow the 8-byte tag header; the cast to int32_t keeps negative
    // colorants negative. For example 0x0000F6D6 is 63190 / 65536 = 0.9642.
    for (int i = 0; i < 3; ++i)
        (*out)[i] = static_cast<int32_t>(Be32(tag.data() + 8 + 4 * i)) / 65536.0;
    return true;
}

bool ReadCurve(std::span<const uint8_t> tag, std::array<uint16_t, 256>* out) {
    if (tag.size() < 12 || !Sig(tag.data(), "curv")) return false;
    const uint32_t n = Be32(tag.data() + 8);
    // Dividing the space left, instead of doubling n, keeps a huge count from wrapping past the
    // check.
    if (n > (tag.size() - 12) / 2) return false;
    auto& c = *out;
    if (n == 0) {
        // No entries means an identity curve: 255 * 257 is exactly 65535.
        for (int i = 0; i < 256; ++i) c[i] = static_cast<uint16_t>(i * 257);
    } else if (n == 1) {
        // A single entry is a gamma in 8.8 fixed point: 0x0233 is 563 / 256, about 2.2.
        const double gamma = Be16(tag.data() + 12) / 256.0;
        for (int i = 0; i < 256; ++i) {
            const double v = std::min(std::max(std::pow(i / 255.0, gamma), 0.0), 1.0);
            c[i] = static_cast<uint16_t>(std::trunc(v * 65535));
        }
    } else {
        std::vector<uint16_t> values(n);
        for (uint32_t i = 0; i < n; ++i) values[i] = Be16(tag.data() + 12 + 2 * i);
        const std::vector<uint16_t> r = n == 256 ? values : Resample(values, 256);
        std::copy(r.begin(), r.end(), c.begin());
    }
    return true;
}

// mft1 / mft2 with three inputs and outputs.
bool ReadLut(std::span<const uint8_t> tag, Profile& p) {
    if (tag.size() < 48) return false;
    const bool wide = Sig(tag.data(), "mft2");
    if (!wide && !Sig(tag.data(), "mft1")) return false;
    const uint32_t in = tag[8], out = tag[9], g = tag[10];
    if (in != 3 || out != 3 || g < 2) return false;
    uint32_t n = 256, m = 256;
    size_t at = 48;
    if (wide) {
        if (tag.size() < 52) return false;
        n = Be16(tag.data() + 48);
        m = Be16(tag.data() + 50);
        at = 52;
        if (n < 2 || m < 2) return false;
    }
    const size_t unit = wide ? 2 : 1;
    // With g at most 255 the grid has under 17 million nodes, so the size computed below cannot
    // overflow. It is compared with the tag before the vectors are allocated, so the tag's own
    // length bounds the memory used.
    const size_t gridEntries = static_cast<size_t>(g) * g * g;
    const size_t need =
        (3 * static_cast<size_t>(n) + gridEntries * 3 + 3 * static_cast<size_t>(m)) * unit;
    if (need > tag.size() - at) return false;
    auto value = [&](size_t i) -> uint16_t {
        // 8-bit data is multiplied by 256, so 255 becomes 65280 and not 65535. That is the scale
        // the Lab decoding in BuildGrid expects, where 65280 / 652.8 is L = 100.
        return wide ? Be16(tag.data() + at + 2 * i) : static_cast<uint16_t>(tag[at + i] * 256);
    };
    for (int ch = 0; ch < 3; ++ch) {
        std::vector<uint16_t> v(n);
        for (uint32_t i = 0; i < n; ++i) v[i] = value(ch * n + i);
        const std::vector<uint16_t> r = n == 256 ? v : Resample(v, 256);
        std::copy(r.begin(), r.end(), p.lutInput[ch].begin());
    }
    size_t base = 3 * static_cast<size_t>(n);
    p.clut.resize(gridEntries * 3);
    for (size_t i = 0; i < gridEntries * 3; ++i) p.clut[i] = value(base + i);
    base += gridEntries * 3;
    for (int ch = 0; ch < 3; ++ch) {
        std::vector<uint16_t> v(m);
        for (uint32_t i = 0; i < m; ++i) v[i] = value(base + ch * m + i);
        p.lutOutput[ch] = Resample(v, 4096);
    }
    p.gridPoints = g;
    p.haveLut = true;
    return true;
}

// Tetrahedral interpolation of the profile's lookup table at (r, g, b) in 0-1.
std::array<double, 3> LookUp(const Profile& p, double r, double g, double b) {
    const uint32_t gp = p.gridPoints;
    const double scale = gp - 1;
    double pos[3] = {r * scale, g * scale, b * scale};
    int base[3];
    double f[3];
    for (int i = 0; i < 3; ++i) {
        // The last cell also takes the upper edge: with 17 points an input of 1.0 gives position
        // 16, base 15 and fraction 1. Without the limit the node at base + 1 would lie past the
        // grid.
        base[i] = std::min(static_cast<int>(pos[i]), static_cast<int>(gp) - 2);
        f[i] = pos[i] - base[i];
    }
    auto node = [&](int dr, int dg, int db, int ch) -> double {
        const size_t at =
            ((static_cast<size_t>(base[0] + dr) * gp + (base[1] + dg)) * gp + (base[2] + db)) * 3;
        return p.clut[at + ch];
    };
    std::array<double, 3> out{};
    const double fr = f[0], fg = f[1], fb = f[2];
    for (int ch = 0; ch < 3; ++ch) {
        const double c0 = node(0, 0, 0, ch), c111 = node(1, 1, 1, ch);
        double v = 0;
        // Each branch walks from the low corner to the high one, stepping along the axis with the
        // largest fraction first. With fractions 0.5, 0.25 and 0 for r, g and b the result is 0.5
        // of corner 000, 0.25 of 100 and 0.25 of 110. On a tie the branches concerned give the
        // same value, so their order does not affect the result.
        if (fr >= fg && fg >= fb) {
            v = c0 + (node(1, 0, 0, ch) - c0) * fr + (node(1, 1, 0, ch) - node(1, 0, 0, ch)) * fg +
                (c111 - node(1, 1, 0, ch)) * fb;
        } else if (fr >= fb && fb >= fg) {
            v = c0 + (node(1, 0, 0, ch) - c0) * fr + (node(1, 0, 1, ch) - node(1, 0, 0, ch)) * fb +
                (c111 - node(1, 0, 1, ch)) * fg;
        } else if (fb >= fr && fr >= fg) {
            v = c0 + (node(0, 0, 1, ch) - c0) * fb + (node(1, 0, 1, ch) - node(0, 0, 1, ch)) * fr +
                (c111 - node(1, 0, 1, ch)) * fg;
        } else if (fg >= fr && fr >= fb) {
            v = c0 + (node(0, 1, 0, ch) - c0) * fg + (node(1, 1, 0, ch) - node(0, 1, 0, ch)) * fr +
                (c111 - node(1, 1, 0, ch)) * fb;
        } else if (fg >= fb && fb >= fr) {
            v = c0 + (node(0, 1, 0, ch) - c0) * fg + (node(0, 1, 1, ch) - node(0, 1, 0, ch)) * fb +
                (c111 - node(0, 1, 1, ch)) * fr;
        } else {
            v = c0 + (node(0, 0, 1, ch) - c0) * fb + (node(0, 1, 1, ch) - node(0, 0, 1, ch)) * fg +
                (c111 - node(0, 1, 1, ch)) * fr;
        }
        out[ch] = std::trunc(v + 0.5);
    }
    return out;
}

// Samples the profile at 17 * 17 * 17 points: lookup grid, output tables, decoding to XYZ, scaling
// to the media white, then the matrix w. The input tables are not applied here; Load hands them
// over as the table's curves, so grid positions are values after those curves. p.white must be
// set.
int BuildGrid(const Profile& p, const Matrix3& w, COLOUR_TABLE& table) {
    try {
        table.grid.assign(static_cast<size_t>(COLOUR_GRID_ENTRIES) * 3, 0);
    } catch (const std::bad_alloc&) {
        return ICC_NO_GRID;
    }
    const auto& white = *p.white;
    for (int i = 0; i < COLOUR_GRID_POINTS; ++i)
        for (int j = 0; j < COLOUR_GRID_POINTS; ++j)
            for (int k = 0; k < COLOUR_GRID_POINTS; ++k) {
                const std::array<double, 3> v = LookUp(p, i / 16.0, j / 16.0, k / 16.0);
                double o[3];
                for (int ch = 0; ch < 3; ++ch) {
                    // Dividing by 16 maps 0 to 65535 onto the 4096 output entries; 65535 gives
                    // 4095, the last one.
                    const auto index = static_cast<size_t>(std::clamp(v[ch], 0.0, 65535.0)) / 16;
                    o[ch] = p.lutOutput[ch][index];
                }
                double xyz[3];
                if (p.lab) {
                    // Undoes the 16-bit Lab encoding, where 32768 stands for a or b = 0. A neutral
                    // L = 50 gives ly = 66 / 116 = 0.569, whose cube is Y = 0.184; X and Z are
                    // that cube times 0.9642 and 0.8249. Small values use the straight part of the
                    // Lab curve instead of the cube.
                    const double L = o[0] / 652.8, a = o[1] / 256 - 128, b = o[2] / 256 - 128;
                    const double ly = L >= 8 ? (L + 16) / 116 : 7.787 * L / 903.29 + 16.0 / 116;
                    const double lx = ly + a / 500, lz = ly - b / 200;
                    auto cube = [](double l) {
                        return l > 0.206893 ? l * l * l : (l - 16.0 / 116) / 7.787;
                    };
                    xyz[0] = cube(lx) * 0.9642;
                    xyz[1] = L >= 8 ? std::pow((L + 16) / 116, 3) : L / 903.29;
                    xyz[2] = cube(lz) * 0.8249;
                } else {
                    for (int ch = 0; ch < 3; ++ch) xyz[ch] = o[ch] / 32768.0;
                }
                // The decoded values are relative to the D50 white (0.9642, 1, 0.8249). Rescaling
                // makes that white equal the media white, which is the white w was built to adapt.
                xyz[0] *= white[0] / 0.9642;
                xyz[1] *= white[1];
                xyz[2] *= white[2] / 0.8249;
                // 289 is 17 squared: red varies slowest and blue fastest, as the grid layout in
                // COLOUR_TABLE requires.
                const size_t at = (static_cast<size_t>(i) * 289 + j * 17 + k) * 3;
                for (int ch = 0; ch < 3; ++ch) {
                    const double rgb = w[ch][0] * xyz[0] + w[ch][1] * xyz[1] + w[ch][2] * xyz[2];
                    // Has to come before the clamp, because a NaN passes through std::clamp and
                    // its conversion to an integer is undefined.
                    if (!std::isfinite(rgb)) {
                        ResetColourTable(&table);
                        return ICC_NO_GRID;
                    }
                    table.grid[at + ch] =
                        static_cast<uint16_t>(std::clamp(std::trunc(rgb * 65535), 0.0, 65535.0));
                }
            }
    return ICC_OK;
}

int Load(COLOUR_TABLE& table, std::span<const uint8_t> bytes) {
    // 128 bytes of header plus the 4-byte tag count; the fixed offsets read below rely on this
    // check.
    if (bytes.size() < 132) return ICC_READ_FAILED;
    const uint8_t* h = bytes.data();
    if (!Sig(h + 36, "acsp") && !Sig(h + 36, "nicc")) return ICC_BAD_SIGNATURE;
    if (!Sig(h + 16, "RGB ")) return ICC_BAD_CLASS;
    Profile p;
    p.bytes = bytes;
    const bool xyz = Sig(h + 20, "XYZ ");
    p.lab = Sig(h + 20, "Lab ");
    if (!xyz && !p.lab) return ICC_UNSUPPORTED;
    p.scanner = Sig(h + 12, "scnr");
    // Monitor profiles are accepted with XYZ only, scanner profiles with XYZ or Lab.
    if (!(Sig(h + 12, "mntr") && xyz) && !p.scanner) return ICC_BAD_CLASS;
    const uint32_t count = Be32(h + 128);
    if (count > (bytes.size() - 132) / 12) return ICC_READ_FAILED;
    for (uint32_t t = 0; t < count; ++t) {
        const uint8_t* e = h + 132 + 12 * t;
        const uint32_t offset = Be32(e + 4), size = Be32(e + 8);
        // The second test subtracts only after the first has shown offset to be within the file,
        // so neither can wrap. One entry pointing outside the file fails the whole load, even if
        // its tag is of no interest here.
        if (offset > bytes.size() || size > bytes.size() - offset) return ICC_READ_FAILED;
        const std::span<const uint8_t> tag = bytes.subspan(offset, size);
        if (Sig(e, "A2B0")) {
            // An unreadable A2B0 also cancels an earlier readable one. For the other tags an
            // unreadable duplicate is ignored and the last readable one wins.
            if (!ReadLut(tag, p)) p.haveLut = false;
        } else if (Sig(e, "rTRC") || Sig(e, "gTRC") || Sig(e, "bTRC")) {
            const int ch = e[0] == 'r' ? 0 : e[0] == 'g' ? 1 : 2;
            std::array<uint16_t, 256> c{};
            if (ReadCurve(tag, &c)) p.curve[ch] = c;
        } else if (Sig(e, "rXYZ") || Sig(e, "gXYZ") || Sig(e, "bXYZ")) {
            const int ch = e[0] == 'r' ? 0 : e[0] == 'g' ? 1 : 2;
            std::array<double, 3> v{};
            if (ReadXyz(tag, &v)) p.colorant[ch] = v;
        } else if (Sig(e, "wtpt")) {
            std::array<double, 3> v{};
            if (ReadXyz(tag, &v)) p.white = v;
        }
    }
    if (!p.white) return ICC_UNSUPPORTED;
    const std::optional<Matrix3> w = WhiteAdaptation(*p.white);
    // A monitor profile ignores its A2B0 table, and a scanner profile without a readable one goes
    // on to the matrix route.
    if (p.haveLut && p.scanner) {
        if (!w) return ICC_UNSUPPORTED;
        table.curves = p.lutInput;
        const int status = BuildGrid(p, *w, table);
        if (status != ICC_OK) return status;
        table.state = 1;
        return ICC_OK;
    }
    if (!p.colorant[0] || !p.colorant[1] || !p.colorant[2] || !p.curve[0] || !p.curve[1] ||
        !p.curve[2])
        return ICC_UNSUPPORTED;
    if (!w) return ICC_UNSUPPORTED;
    Matrix3 P{};
    for (int row = 0; row < 3; ++row) {
        double sum = 0;
        for (int col = 0; col < 3; ++col) sum += (*p.colorant[col])[row];
        // A row that sums to zero cannot be scaled to the white point.
        if (!(std::abs(sum) > 1e-9)) return ICC_UNSUPPORTED;
        for (int col = 0; col < 3; ++col)
            P[row][col] = (*p.colorant[col])[row] * (*p.white)[row] / sum;
    }
    const Matrix3 m = Multiply(*w, P);
    if (!Finite(m)) return ICC_UNSUPPORTED;
    for (int i = 0; i < 3; ++i) {
        table.curves[i] = *p.curve[i];
        for (int j = 0; j < 3; ++j) {
            const double v = std::trunc(65536 * m[i][j]);
            // Converting an out-of-range double to int32_t is undefined, so matrix entries of
            // 32768 or more in magnitude are refused first.
            if (std::abs(v) > 2147483647.0) return ICC_UNSUPPORTED;
            table.matrix[i][j] = static_cast<int32_t>(v);
        }
    }
    // Set only after all nine entries have passed, since the state is what marks the table as
    // usable.
    table.state = 0;
    return ICC_OK;
}

}  // namespace

int LoadIccProfileBytes(COLOUR_TABLE* table, std::span<const uint8_t> profile) {
    if (!table) return ICC_NO_TABLE;
    ResetColourTable(table);
    int status = ICC_NO_GRID;
    try {
        status = Load(*table, profile);
    } catch (const std::bad_alloc&) {
        status = ICC_NO_GRID;
    }
    // Load may have filled curves or part of the matrix before it failed, so they are cleared
    // here.
    if (status != ICC_OK) ResetColourTable(table);
    return status;
}

int LoadIccProfile(const void* /*settings*/, COLOUR_TABLE* table, const WCHAR* path) {
    if (!table) return ICC_NO_TABLE;
    // Resetting first means the early returns below cannot leave the result of a previous load in
    // the table.
    ResetColourTable(table);
    if (!path) return ICC_CANNOT_OPEN;
    const std::string native = qz::NativePath(qz::WView(path)).string();
    // Only a regular file: a pipe or device in its place would hold the job.
    const int fd = qz::OpenRegularFile(native);
    std::FILE* f = fd >= 0 ? ::fdopen(fd, "rb") : nullptr;
    if (!f) {
        // fdopen takes over the descriptor only when it succeeds; after that fclose closes both.
        if (fd >= 0) ::close(fd);
        return ICC_CANNOT_OPEN;
    }
    std::vector<uint8_t> bytes;
    int status = ICC_OK;
    if (std::fseek(f, 0, SEEK_END) != 0) status = ICC_READ_FAILED;
    const long size = status == ICC_OK ? std::ftell(f) : -1;
    // A failed first seek leaves size at -1 and ends here too. The position must go back to the
    // start, or the read would begin at the end of the file.
    if (size < 0 || static_cast<size_t>(size) > kMaxProfileBytes || std::fseek(f, 0, SEEK_SET) != 0)
        status = ICC_READ_FAILED;
    if (status == ICC_OK) {
        bytes.resize(static_cast<size_t>(size));
        // An empty file skips the read and is then refused by Load for being shorter than 132
        // bytes.
        if (!bytes.empty() && std::fread(bytes.data(), 1, bytes.size(), f) != bytes.size())
            status = ICC_READ_FAILED;
    }
    // The file is closed whatever happened above, and an earlier error takes precedence over a
    // failed close.
    if (std::fclose(f) != 0 && status == ICC_OK) status = ICC_CLOSE_FAILED;
    if (status != ICC_OK) return status;
    return LoadIccProfileBytes(table, bytes);
}
