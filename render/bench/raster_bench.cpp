// Raster compression of one band of a 600-dpi A4 page (4960 pixels wide,
// 256 rows, blue-green-red): JPEG through the compressor (destination
// manager on the scratch store, read-back into the band), with the scratch
// store in memory and in a temporary store file as the render device record
// keeps it, beside libjpeg alone into memory with the same settings (the
// compressor's bytes are checked to be libjpeg's before timing); and the
// run coder on a photo-like and a text-like band (MB/s of uncompressed input).
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "render/encoder/store.h"
#include "render/host/render_pdev.h"
#include "render/raster/raster_compress.h"
#include "render/raster/run_coder.h"
#include "render/testing/null_render_core.h"

extern "C" {
#include <jpeglib.h>
}

namespace {

constexpr uint16_t kWidth = 4960;
constexpr uint16_t kRows = 256;

// A photo-like band: gradients with grain.
const std::vector<uint8_t>& PhotoBand() {
    static const std::vector<uint8_t> band = [] {
        std::vector<uint8_t> b(static_cast<size_t>(kWidth) * kRows * 3);
        std::mt19937 rng(5);
        for (uint32_t y = 0; y < kRows; ++y)
            for (uint32_t x = 0; x < kWidth; ++x) {
                uint8_t* p = &b[(static_cast<size_t>(y) * kWidth + x) * 3];
                const uint32_t grain = rng() % 24;
                p[0] = static_cast<uint8_t>((x / 20 + y) % 224 + grain);
                p[1] = static_cast<uint8_t>((x / 7) % 200 + grain);
                p[2] = static_cast<uint8_t>(224 - (x / 20) % 224 + grain / 2);
            }
        return b;
    }();
    return band;
}

// A text-like band: white with black strokes.
const std::vector<uint8_t>& TextBand() {
    static const std::vector<uint8_t> band = [] {
        std::vector<uint8_t> b(static_cast<size_t>(kWidth) * kRows * 3, 255);
        for (uint32_t y = 0; y < kRows; ++y)
            for (uint32_t x = 0; x < kWidth; ++x)
                if ((y % 40) < 24 && (x % 13) < 2 + (y % 5) && (x / 600) % 2 == 0) {
                    uint8_t* p = &b[(static_cast<size_t>(y) * kWidth + x) * 3];
                    p[0] = p[1] = p[2] = 0;
                }
        return b;
    }();
    return band;
}

// The render device record's temporary store file as the scratch space.
class StoreFileScratch : public RasterScratch {
  public:
    StoreFileScratch() {
        InitStoreFile(&file_, 0, nullptr);
        file_.core = &core_;
    }
    ~StoreFileScratch() override { CloseStoreFile(&file_); }
    bool EnsureOpen() override {
        return IsStoreFileOpen(&file_) == 1 || CreateStoreFile(&file_) == 0;
    }
    bool Seek(uint32_t position) override { return SeekStoreFile(&file_, position) >= 0; }
    bool Write(const void* bytes, uint32_t count) override {
        return WriteStoreFile(&file_, bytes, count) == count;
    }
    uint32_t Read(void* bytes, uint32_t count) override {
        const int64_t n = ReadStoreFile(&file_, bytes, count);
        return n < 0 ? 0 : static_cast<uint32_t>(n);
    }

  private:
    qztest::NullRenderCore core_{"qz_raster_bench"};
    STORE_FILE file_;
};

// The band through libjpeg alone into memory: its coded size (the bytes in
// `keep` when given).
size_t LibraryJpeg(const std::vector<uint8_t>& band, std::vector<uint8_t>* keep = nullptr) {
    jpeg_compress_struct cinfo{};
    jpeg_error_mgr err{};
    cinfo.err = jpeg_std_error(&err);
    jpeg_create_compress(&cinfo);
    unsigned char* out = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&cinfo, &out, &size);
    cinfo.image_width = kWidth;
    cinfo.image_height = kRows;
    cinfo.input_components = 3;
    cinfo.in_color_space = JCS_EXT_BGR;
    jpeg_set_defaults(&cinfo);
    cinfo.optimize_coding = TRUE;
    jpeg_set_quality(&cinfo, 83, TRUE);
    jpeg_start_compress(&cinfo, TRUE);
    for (uint32_t y = 0; y < kRows; ++y) {
        JSAMPROW row = const_cast<JSAMPROW>(band.data() + static_cast<size_t>(y) * kWidth * 3);
        jpeg_write_scanlines(&cinfo, &row, 1);
    }
    jpeg_finish_compress(&cinfo);
    jpeg_destroy_compress(&cinfo);
    if (keep) keep->assign(out, out + size);
    std::free(out);
    return size;
}

// Each JPEG row starts from the same allocator state: the C library's
// allocator moves its threshold for mapping large blocks after the first
// large block freed (libjpeg's growing output buffer is one), and the rows
// would otherwise differ by whether such a block was freed before them in
// the process, not by their own work.
void SameAllocatorState() {
    static const bool once = (LibraryJpeg(PhotoBand()), true);
    (void)once;
}

void JpegThroughCompressor(benchmark::State& state, RasterScratch& store) {
    const std::vector<uint8_t>& band = PhotoBand();
    std::vector<uint8_t> data = band;
    // One band compressed in place; its coded length (0: not compressed).
    auto compress = [&]() -> uint32_t {
        uint8_t compression = 1, format = RASTER_RGB;
        uint32_t length = static_cast<uint32_t>(data.size());
        RASTER_DESC d;
        d.hasImage = 1;
        d.bitsPerPixel = 24;
        d.width = kWidth;
        d.height = kRows;
        d.compression = &compression;
        d.requestedType = RASTER_JPEG;
        d.colourFormat = &format;
        d.dataLength = &length;
        d.store = &store;
        d.ropKind = 2;
        d.rop = 204;
        return CompressRasterRows(&d, data.data()) == RASTER_DONE ? length : 0;
    };
    // The same bytes as libjpeg's with the same settings, before timing.
    SameAllocatorState();
    std::vector<uint8_t> expected;
    LibraryJpeg(band, &expected);
    const uint32_t first = compress();
    if (first == 0 ||
        !std::equal(expected.begin(), expected.end(), data.begin(), data.begin() + first) ||
        first != expected.size()) {
        state.SkipWithError("other bytes than libjpeg's");
        return;
    }
    size_t coded = 0;
    for (auto _ : state) {
        // The band is compressed in place: the bytes the last JPEG data
        // replaced are put back first.
        std::copy(band.begin(), band.begin() + static_cast<std::ptrdiff_t>(coded ? coded : first),
                  data.begin());
        coded = compress();
        if (coded == 0) state.SkipWithError("not compressed");
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                            static_cast<int64_t>(band.size()));
    state.counters["coded_bytes"] = static_cast<double>(coded);
}

void BM_JpegThroughCompressor(benchmark::State& state) {
    MemoryRasterScratch store;
    JpegThroughCompressor(state, store);
}

void BM_JpegThroughCompressorFileStore(benchmark::State& state) {
    StoreFileScratch store;
    JpegThroughCompressor(state, store);
}

void BM_JpegLibraryAlone(benchmark::State& state) {
    const std::vector<uint8_t>& band = PhotoBand();
    SameAllocatorState();
    size_t coded = 0;
    for (auto _ : state) coded = LibraryJpeg(band);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                            static_cast<int64_t>(band.size()));
    state.counters["coded_bytes"] = static_cast<double>(coded);
}

void RunCoder(benchmark::State& state, const std::vector<uint8_t>& band) {
    std::vector<uint8_t> out(band.size());
    size_t coded = 0;
    for (auto _ : state) {
        RUN_ENCODER* e = RunEncoderCreate(kWidth, kRows, 24);
        uint32_t total = 0;
        for (uint32_t y = 0; y < kRows; ++y) {
            const int n =
                RunEncoderEncodeRow(e, band.data() + static_cast<size_t>(y) * kWidth * 3,
                                    out.data() + total, static_cast<uint32_t>(out.size()) - total);
            if (n < 0) break;
            total += static_cast<uint32_t>(n);
        }
        const int tail =
            RunEncoderFinish(e, out.data() + total, static_cast<uint32_t>(out.size()) - total);
        coded = total + static_cast<uint32_t>(tail > 0 ? tail : 0);
        benchmark::DoNotOptimize(out.data());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                            static_cast<int64_t>(band.size()));
    state.counters["coded_bytes"] = static_cast<double>(coded);
}

void BM_RunCoderPhotoBand(benchmark::State& state) {
    RunCoder(state, PhotoBand());
}
void BM_RunCoderTextBand(benchmark::State& state) {
    RunCoder(state, TextBand());
}

BENCHMARK(BM_JpegThroughCompressor)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_JpegThroughCompressorFileStore)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_JpegLibraryAlone)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RunCoderPhotoBand)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RunCoderTextBand)->Unit(benchmark::kMillisecond);

}  // namespace
