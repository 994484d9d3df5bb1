// ICC profile conversion of one band of a 600-dpi A4 page (4960 pixels wide,
// 256 rows, blue-green-red) through the device colour table, beside lcms2
// converting the same band with the same profile into sRGB: a matrix/TRC
// monitor profile (matrix mode) and a scanner profile with a 17-point 16-bit
// lookup table (grid mode). Pixels per second of the band.
#include <benchmark/benchmark.h>
#include <lcms2.h>

#include <cstdint>
#include <random>
#include <span>
#include <string>
#include <vector>

#include "render/colour/icc_profile.h"
#include "render/testing/icc_writer.h"

namespace {

constexpr uint32_t kWidth = 4960;
constexpr uint32_t kRows = 256;
// 4960 * 256 = 1,269,760 pixels, or 3,809,280 bytes at three bytes each.
constexpr uint32_t kPixels = kWidth * kRows;

// Built on the first call and then shared, so both converters read identical pixels. The
// benchmarks first call it while sizing their output, which keeps the construction out of the
// timed loop. The fixed seed repeats the same band in each run.
const std::vector<uint8_t>& Band() {
    static const std::vector<uint8_t> band = [] {
        std::vector<uint8_t> b(static_cast<size_t>(kPixels) * 3);
        std::mt19937 rng(11);
        for (uint32_t i = 0; i < kPixels; ++i) {
            const uint32_t x = i % kWidth, y = i / kWidth, grain = rng() % 16;
            // The gradient stays below 240 and the grain below 16, so the largest sum is 239 + 15
            // = 254 and the byte does not wrap.
            b[3 * i] = static_cast<uint8_t>((x / 20 + y) % 240 + grain);
            b[3 * i + 1] = static_cast<uint8_t>((x / 7) % 240 + grain);
            // Red falls as blue rises: 240 minus 0 to 239, plus at most 7, stays within 1 to 247.
            b[3 * i + 2] = static_cast<uint8_t>(240 - (x / 20) % 240 + grain / 2);
        }
        return b;
    }();
    return band;
}

std::string MatrixProfileBytes() {
    return icctest::MatrixProfile().Build();
}

// A scanner profile whose lookup table maps each node to XYZ of a gently
// bent RGB cube.
std::string GridProfileBytes() {
    icctest::Profile p;
    p.deviceClass = "scnr";
    p.tags = {{"A2B0", icctest::Mft2(
                           17,
                           [](int i, int j, int k) -> std::array<uint16_t, 3> {
                               // Node indexes run from 0 to 16, so dividing by 16 maps the 17 grid
                               // points onto 0 to 1.
                               const double r = i / 16.0, g = j / 16.0, b = k / 16.0;
                               const double x = 0.43 * r + 0.38 * g + 0.14 * b;
                               const double y = 0.22 * r + 0.72 * g + 0.06 * b;
                               const double z = 0.01 * r + 0.10 * g + 0.71 * b;
                               // XYZ is stored with 32768 standing for 1.0. At the white node the
                               // weights add up to about 0.95, 1.00 and 0.82, so the results fit
                               // in 16 bits.
                               return {static_cast<uint16_t>(x * 32768),
                                       static_cast<uint16_t>(y * 32768),
                                       static_cast<uint16_t>(z * 32768)};
                           },
                           256, 256)},
              {"wtpt", icctest::Xyz(0.9642, 1.0, 0.8249)}};
    return p.Build();
}

// Loads the profile and allocates the output before the loop, so the timing covers only the
// conversion.
void Ours(benchmark::State& state, const std::string& profile) {
    COLOUR_TABLE table;
    if (LoadIccProfileBytes(
            &table, std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(profile.data()),
                                             profile.size())) != ICC_OK) {
        state.SkipWithError("profile refused");
        return;
    }
    std::vector<uint8_t> out(Band().size());
    for (auto _ : state) {
        ApplyColourTable(&table, Band().data(), out.data(), kPixels);
        // Marks the output as used, so that the compiler cannot drop the conversion.
        benchmark::DoNotOptimize(out.data());
    }
    // The product is 64-bit; in 32 bits it would wrap after 3,382 iterations of the band.
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * kPixels);
}

void Lcms(benchmark::State& state, const std::string& profile) {
    cmsHPROFILE in =
        cmsOpenProfileFromMem(profile.data(), static_cast<cmsUInt32Number>(profile.size()));
    cmsHPROFILE srgb = cmsCreate_sRGBProfile();
    // Both sides use the blue-green-red byte order of the band. A profile that did not open gives
    // a null transform, so the single check below covers both failures.
    cmsHTRANSFORM t =
        in ? cmsCreateTransform(in, TYPE_BGR_8, srgb, TYPE_BGR_8, INTENT_PERCEPTUAL, 0) : nullptr;
    if (!t) {
        state.SkipWithError("lcms2 refused the profile");
    } else {
        std::vector<uint8_t> out(Band().size());
        for (auto _ : state) {
            cmsDoTransform(t, Band().data(), out.data(), kPixels);
            benchmark::DoNotOptimize(out.data());
        }
        state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * kPixels);
        cmsDeleteTransform(t);
    }
    // Reached on success and on failure alike, which is why the refusal above uses a branch and
    // not an early return.
    if (in) cmsCloseProfile(in);
    cmsCloseProfile(srgb);
}

void BM_MatrixProfileOurs(benchmark::State& state) {
    // The temporary profile string lives until the call returns, so the pointers taken from it
    // stay valid throughout the run.
    Ours(state, MatrixProfileBytes());
}
void BM_MatrixProfileLcms2(benchmark::State& state) {
    Lcms(state, MatrixProfileBytes());
}
void BM_LookupTableProfileOurs(benchmark::State& state) {
    Ours(state, GridProfileBytes());
}
void BM_LookupTableProfileLcms2(benchmark::State& state) {
    Lcms(state, GridProfileBytes());
}

}  // namespace

// Each profile is registered for both converters in turn, which puts the times to compare next to
// each other, in milliseconds per band.
BENCHMARK(BM_MatrixProfileOurs)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MatrixProfileLcms2)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LookupTableProfileOurs)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LookupTableProfileLcms2)->Unit(benchmark::kMillisecond);
