// Writes small ICC profiles for the colour tests: a header, a tag table and
// the tags "XYZ ", "curv", "mft1" and "mft2".
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace icctest {

struct Profile {
    std::string deviceClass = "mntr";
    std::string colourSpace = "RGB ";
    std::string connection = "XYZ ";
    std::string signature = "acsp";
    std::vector<std::pair<std::string, std::string>> tags;

    std::string Build() const;
};

std::string Xyz(double x, double y, double z);
std::string Curve(const std::vector<uint16_t>& values);
// A lookup table with g grid points whose node (i, j, k) holds f(i, j, k)
// (16-bit values); identity input and output tables of n and m entries.
using Node = std::function<std::array<uint16_t, 3>(int, int, int)>;
std::string Mft2(int g, const Node& f, int n = 2, int m = 2);
std::string Mft1(int g, const Node& f);

// An sRGB-like matrix profile: colorants, curves of one gamma and the D50 white.
Profile MatrixProfile(uint16_t gamma = 0x0233);

}  // namespace icctest
