#include "render/colour/icc_profile.h"

#include <gtest/gtest.h>

#include <cmath>
#include <span>
#include <string>
#include <vector>

#include "render/testing/icc_writer.h"
#include "testing/machine_fixture.h"

namespace {

using icctest::Profile;

int Load(const Profile& p, COLOUR_TABLE* table) {
    const std::string bytes = p.Build();
    return LoadIccProfileBytes(
        table,
        std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()));
}

// A Lab lookup table that maps every input to the node's own L, a = b = 0.
icctest::Node GreyLab(int g) {
    return [g](int i, int j, int k) -> std::array<uint16_t, 3> {
        const uint16_t l = static_cast<uint16_t>((i + j + k) * 65535 / (3 * (g - 1)));
        return {l, 0x8000, 0x8000};
    };
}

TEST(IccProfile, HeaderChecks) {
    struct Case {
        const char* name;
        const char* cls;
        const char* space;
        const char* pcs;
        const char* sig;
        int status;
    } cases[] = {
        {"monitor XYZ", "mntr", "RGB ", "XYZ ", "acsp", 0},
        {"old signature", "mntr", "RGB ", "XYZ ", "nicc", 0},
        {"bad signature", "mntr", "RGB ", "XYZ ", "abcd", 251},
        {"CMYK", "mntr", "CMYK", "XYZ ", "acsp", 250},
        {"monitor Lab", "mntr", "RGB ", "Lab ", "acsp", 250},
        {"printer class", "prtr", "RGB ", "XYZ ", "acsp", 250},
        {"other PCS", "scnr", "RGB ", "Luv ", "acsp", 249},
        {"scanner with matrix tags", "scnr", "RGB ", "XYZ ", "acsp", 0},
    };
    for (const Case& c : cases) {
        Profile p = icctest::MatrixProfile();
        p.deviceClass = c.cls;
        p.colourSpace = c.space;
        p.connection = c.pcs;
        p.signature = c.sig;
        COLOUR_TABLE t;
        EXPECT_EQ(Load(p, &t), c.status) << c.name;
        EXPECT_EQ(t.state, c.status == 0 ? 0 : -1) << c.name;
    }
    EXPECT_EQ(LoadIccProfileBytes(nullptr, {}), ICC_NO_TABLE);
}

TEST(IccProfile, MatrixProfileKeepsNeutralsNeutral) {
    COLOUR_TABLE t;
    ASSERT_EQ(Load(icctest::MatrixProfile(), &t), 0);
    EXPECT_EQ(t.state, 0);
    EXPECT_EQ(t.curves[0][255], 65535);
    for (uint8_t v : {32, 128, 200, 255}) {
        const uint8_t px[3] = {v, v, v};
        uint8_t out[3];
        ApplyColourTable(&t, px, out, 1);
        EXPECT_NEAR(out[0], out[2], 3) << int(v);
        EXPECT_NEAR(out[1], out[2], 3) << int(v);
    }
    const uint8_t red[3] = {0, 0, 255};
    uint8_t out[3];
    ApplyColourTable(&t, red, out, 1);
    EXPECT_GT(out[2], 200);
    EXPECT_LT(out[0], 60);
}

// The primaries of the sRGB-like matrix profile through the documented
// arithmetic: colorant rows scaled to the media white, the fixed white
// adaptation (its basis M0 and the sRGB XYZ-to-RGB matrix, no Bradford
// step), trunc(65536 x) entries, the curves, the shifts and the sRGB output
// encoding, worked out by hand outside this code. The adaptation leaves
// 0.65 % of red in green, 0.73 % of green in blue and 4.7 % of blue in red,
// which the sRGB encoding lifts to 19, 20 and 61 of 255: a colour manager
// with Bradford adaptation (lcms2) gives the pure primaries for this
// profile, this conversion does not.
TEST(IccProfile, MatrixProfilePrimariesFollowTheDocumentedArithmetic) {
    COLOUR_TABLE t;
    ASSERT_EQ(Load(icctest::MatrixProfile(), &t), 0);
    const struct {
        uint8_t in[3];   // blue, green, red
        uint8_t out[3];  // blue, green, red
    } kCases[] = {
        {{0, 0, 255}, {0, 19, 255}},        {{0, 255, 0}, {20, 255, 0}},
        {{255, 0, 0}, {254, 0, 61}},        {{255, 255, 255}, {255, 255, 255}},
        {{128, 128, 128}, {129, 129, 129}}, {{0, 0, 0}, {0, 0, 0}},
    };
    for (const auto& c : kCases) {
        uint8_t out[3];
        ApplyColourTable(&t, c.in, out, 1);
        EXPECT_EQ(std::vector<int>(out, out + 3), std::vector<int>(c.out, c.out + 3))
            << int(c.in[2]) << " " << int(c.in[1]) << " " << int(c.in[0]);
    }
}

TEST(IccProfile, CurveTags) {
    struct Case {
        std::vector<uint16_t> values;
        int index;
        uint16_t expect;
    } cases[] = {
        {{}, 100, 100 * 257},                                         // identity
        {{0x0100}, 100, static_cast<uint16_t>(100 / 255.0 * 65535)},  // gamma 1.0
        {{0x0200}, 128, static_cast<uint16_t>(std::pow(128 / 255.0, 2) * 65535)},
        {{0, 65535}, 255, 65535},  // two points
        {{0, 65535}, 51, static_cast<uint16_t>(51 / 255.0 * 65535)},
        {{1000, 2000, 3000}, 0, 1000},
    };
    for (const Case& c : cases) {
        Profile p = icctest::MatrixProfile();
        p.tags[3].second = icctest::Curve(c.values);
        COLOUR_TABLE t;
        ASSERT_EQ(Load(p, &t), 0);
        EXPECT_NEAR(t.curves[0][c.index], c.expect, 1) << c.values.size();
    }
}

TEST(IccProfile, LookupTableProfilesBuildTheGrid) {
    for (bool wide : {true, false}) {
        Profile p;
        p.deviceClass = "scnr";
        p.connection = "Lab ";
        p.tags = {
            {"A2B0", wide ? icctest::Mft2(5, GreyLab(5), 2, 2) : icctest::Mft1(5, GreyLab(5))},
            {"wtpt", icctest::Xyz(0.9642, 1.0, 0.8249)}};
        COLOUR_TABLE t;
        ASSERT_EQ(Load(p, &t), 0) << wide;
        EXPECT_EQ(t.state, 1);
        ASSERT_EQ(t.grid.size(), static_cast<size_t>(COLOUR_GRID_ENTRIES) * 3);
        const uint8_t black[3] = {0, 0, 0}, white[3] = {255, 255, 255}, mid[3] = {128, 128, 128};
        uint8_t b[3], w[3], m[3];
        ApplyColourTable(&t, black, b, 1);
        ApplyColourTable(&t, white, w, 1);
        ApplyColourTable(&t, mid, m, 1);
        EXPECT_LT(b[1], 10) << wide;
        EXPECT_GT(w[1], 240) << wide;
        EXPECT_GT(m[1], b[1]);
        EXPECT_LT(m[1], w[1]);
        ResetColourTable(&t);
        EXPECT_TRUE(t.grid.empty());
        EXPECT_EQ(t.state, -1);
    }
}

TEST(IccProfile, DegenerateNumbersAreRefusedNotDividedBy) {
    struct Case {
        const char* name;
        size_t tag;
        std::string data;
    } cases[] = {
        {"zero white point", 6, icctest::Xyz(0, 0, 0)},
        {"white on the zero line", 6, icctest::Xyz(1, -1, 0)},
        {"zero colorant row", 0, icctest::Xyz(-0.3851 - 0.1431, 0.2225, 0.0139)},
    };
    for (const Case& c : cases) {
        Profile p = icctest::MatrixProfile();
        p.tags[c.tag].second = c.data;
        COLOUR_TABLE t;
        EXPECT_EQ(Load(p, &t), ICC_UNSUPPORTED) << c.name;
        EXPECT_EQ(t.state, -1) << c.name;
    }
    Profile lut;
    lut.deviceClass = "scnr";
    lut.connection = "Lab ";
    lut.tags = {{"A2B0", icctest::Mft2(5, GreyLab(5))}, {"wtpt", icctest::Xyz(0, 0, 0)}};
    COLOUR_TABLE t;
    EXPECT_EQ(Load(lut, &t), ICC_UNSUPPORTED);
    EXPECT_TRUE(t.grid.empty());
}

TEST(IccProfile, SizesAreCheckedAgainstTheFile) {
    const std::string good = icctest::MatrixProfile().Build();
    auto load = [](std::string bytes) {
        COLOUR_TABLE t;
        return LoadIccProfileBytes(
            &t,
            std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()));
    };
    EXPECT_EQ(load(good.substr(0, 131)), ICC_READ_FAILED);
    EXPECT_EQ(load(good.substr(0, 140)), ICC_READ_FAILED);  // tag table cut
    std::string huge = good;
    huge[128] = '\x7F';  // tag count
    EXPECT_EQ(load(huge), ICC_READ_FAILED);
    std::string offset = good;
    offset[132 + 4] = '\x7F';  // first tag's offset beyond the file
    EXPECT_EQ(load(offset), ICC_READ_FAILED);
    // A lookup table that claims 255 grid points but holds a few bytes.
    Profile p;
    p.deviceClass = "scnr";
    p.tags = {{"A2B0", icctest::Mft2(2, GreyLab(2)).replace(10, 1, "\xFF")},
              {"wtpt", icctest::Xyz(0.9642, 1.0, 0.8249)}};
    COLOUR_TABLE t;
    EXPECT_EQ(Load(p, &t), ICC_UNSUPPORTED);  // no usable table of either mode
}

class IccFile : public qztest::MachineTest {};

TEST_F(IccFile, LoadsFromAPathOnTheMachine) {
    writeFile(u"C:\\Windows\\System32\\spool\\drivers\\color\\qz.icc",
              icctest::MatrixProfile().Build());
    COLOUR_TABLE t;
    EXPECT_EQ(LoadIccProfile(nullptr, &t, u"C:\\Windows\\System32\\spool\\drivers\\color\\qz.icc"),
              0);
    EXPECT_EQ(t.state, 0);
    EXPECT_EQ(LoadIccProfile(nullptr, &t, u"C:\\missing.icc"), ICC_CANNOT_OPEN);
    EXPECT_EQ(t.state, -1);
    EXPECT_EQ(LoadIccProfile(nullptr, nullptr, u"C:\\missing.icc"), ICC_NO_TABLE);
}

}  // namespace
