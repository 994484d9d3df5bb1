/*
 * Builds ICC profiles in memory as byte strings, with numbers stored big-endian. The tag functions
 * return complete tag bodies, each opening with a type signature and four zero bytes. A caller
 * collects them with their signatures in a Profile, and Build then lays out header, tag table and
 * data. MatrixProfile fills in such a Profile but leaves Build to the caller, who can still change
 * tags or header fields.
 */
#include "render/testing/icc_writer.h"

#include <cmath>

namespace icctest {

namespace {

void Be32(std::string& s, uint32_t v) {
    for (int i = 3; i >= 0; --i) s += static_cast<char>((v >> (8 * i)) & 0xFF);
}
void Be16(std::string& s, uint32_t v) {
    s += static_cast<char>((v >> 8) & 0xFF);
    s += static_cast<char>(v & 0xFF);
}
std::string Tag(const char* type) {
    // Exactly four characters are read, so shorter type names need trailing spaces, as in "XYZ ".
    return std::string(type, 4) + std::string(4, '\0');
}

}  // namespace

std::string Profile::Build() const {
    std::string header(128, '\0');
    // Each header field must be exactly four characters long; another length would shift every
    // byte behind it.
    header.replace(12, 4, deviceClass);
    header.replace(16, 4, colourSpace);
    header.replace(20, 4, connection);
    header.replace(36, 4, signature);
    std::string table;
    Be32(table, static_cast<uint32_t>(tags.size()));
    // Offsets count from the start of the profile: with 7 tags the data begins at 128 + 4 + 84 =
    // 216.
    uint32_t offset = static_cast<uint32_t>(128 + 4 + 12 * tags.size());
    std::string data;
    for (const auto& [sig, bytes] : tags) {
        table += sig;
        Be32(table, offset + static_cast<uint32_t>(data.size()));
        // The table holds the unpadded size, while the data is padded to a multiple of 4 so the
        // next tag starts aligned. A one-entry curve is listed as 14 bytes and takes up 16.
        Be32(table, static_cast<uint32_t>(bytes.size()));
        data += bytes;
        while (data.size() % 4) data += '\0';
    }
    std::string out = header + table + data;
    // The total size is known only now, so it is patched into the first four bytes.
    std::string size;
    Be32(size, static_cast<uint32_t>(out.size()));
    out.replace(0, 4, size);
    return out;
}

std::string Xyz(double x, double y, double z) {
    // Values are signed 16.16 fixed point: 0.9642 becomes 63190, or 0x0000F6D6. Going through
    // int32_t keeps negative values in two's complement.
    std::string s = Tag("XYZ ");
    for (double v : {x, y, z})
        Be32(s, static_cast<uint32_t>(static_cast<int32_t>(std::lround(v * 65536))));
    return s;
}

// A single entry is read as a gamma in 8.8 fixed point, so 0x0233 means 563 / 256, about 2.2.
std::string Curve(const std::vector<uint16_t>& values) {
    std::string s = Tag("curv");
    Be32(s, static_cast<uint32_t>(values.size()));
    for (uint16_t v : values) Be16(s, v);
    return s;
}

namespace {
std::string LutHead(const char* type, int g) {
    std::string s = Tag(type);
    s += '\3';
    s += '\3';
    s += static_cast<char>(g);
    s += '\0';
    for (int i = 0; i < 9; ++i) Be32(s, i % 4 == 0 ? 0x10000 : 0);  // identity matrix
    return s;
}
}  // namespace

// n and m must be at least 2, as the ramps divide by n - 1 and m - 1; n = 3 gives 0, 32767, 65535.
// The last grid index runs fastest, so node (i, j, k) is number (i * g + j) * g + k.
std::string Mft2(int g, const Node& f, int n, int m) {
    std::string s = LutHead("mft2", g);
    Be16(s, static_cast<uint32_t>(n));
    Be16(s, static_cast<uint32_t>(m));
    for (int ch = 0; ch < 3; ++ch)
        for (int i = 0; i < n; ++i) Be16(s, static_cast<uint32_t>(i * 65535 / (n - 1)));
    for (int i = 0; i < g; ++i)
        for (int j = 0; j < g; ++j)
            for (int k = 0; k < g; ++k)
                for (uint16_t v : f(i, j, k)) Be16(s, v);
    for (int ch = 0; ch < 3; ++ch)
        for (int i = 0; i < m; ++i) Be16(s, static_cast<uint32_t>(i * 65535 / (m - 1)));
    return s;
}

// This type has fixed tables of 256 one-byte entries, and only the high byte of each node value is
// kept: 0x80FF is stored as 0x80.
std::string Mft1(int g, const Node& f) {
    std::string s = LutHead("mft1", g);
    for (int ch = 0; ch < 3; ++ch)
        for (int i = 0; i < 256; ++i) s += static_cast<char>(i);
    for (int i = 0; i < g; ++i)
        for (int j = 0; j < g; ++j)
            for (int k = 0; k < g; ++k)
                for (uint16_t v : f(i, j, k)) s += static_cast<char>(v >> 8);
    for (int ch = 0; ch < 3; ++ch)
        for (int i = 0; i < 256; ++i) s += static_cast<char>(i);
    return s;
}

Profile MatrixProfile(uint16_t gamma) {
    Profile p;
    p.tags = {
        {"rXYZ", Xyz(0.4361, 0.2225, 0.0139)},
        {"gXYZ", Xyz(0.3851, 0.7169, 0.0971)},
        {"bXYZ", Xyz(0.1431, 0.0606, 0.7141)},
        {"rTRC", Curve({gamma})},
        {"gTRC", Curve({gamma})},
        {"bTRC", Curve({gamma})},
        {"wtpt", Xyz(0.9642, 1.0, 0.8249)},
    };
    return p;
}

}  // namespace icctest
