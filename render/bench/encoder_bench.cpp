// Encoding a page of mixed commands into a copy file, side by side with
// copying the same bytes: once with a plain memcpy into memory, and once
// through a 2048-byte buffer into a file of the same kind, the floor the
// encoder's own output path cannot go below.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/base/text.h"
#include "platform/kernel/fileapi.h"
#include "render/core/render_pdev.h"
#include "render/encoder/encoder.h"
#include "render/testing/null_render_core.h"

namespace {

std::u16string CopyPath() {
    return qz::ToUtf16((std::filesystem::temp_directory_path() /
                        ("qz_encoder_bench_" + std::to_string(::getpid()) + ".bin"))
                           .string());
}

// One page: a few thousand shapes with their state changes and some image data.
void DrawPage(PDL_ENCODER* e) {
    static const float axis[6] = {1, 0, 0, 1, 0, 0};
    static const int32_t line[8] = {160, 320, 480, 640, 800, 960, 1120, 1280};
    static const uint8_t pixels[600] = {};
    for (int i = 0; i < 2000; ++i) {
        EncodeSetAxis(e, axis);
        EncodeSetSolidColor(e, 0, 4, static_cast<uint32_t>(i * 2654435761u));
        EncodeSetLineWidth(e, static_cast<uint16_t>(i & 15));
        EncodeInitPath(e);
        EncodeMovePoint(e, static_cast<int16_t>(i), static_cast<int16_t>(-i));
        EncodeAddLinePathF(e, 4, line);
        EncodeClosePath(e);
        EncodeDrawPath(e);
        EncodeDrawRectangle(e, 1, 2, static_cast<int16_t>(i), 4);
        if (i % 50 == 0) {
            PDL_IMAGE_RECORD r;
            r.width = 200;
            r.height = 1;
            r.tailFlag = 2;
            r.colourFormat = 4;
            r.dataLength = sizeof pixels;
            EncodeDrawImage(e, r);
            EncodeImageData(e, pixels, sizeof pixels);
        }
    }
}

// The page's bytes, as the encoder writes them.
std::vector<uint8_t> PageBytes() {
    rendertest::NullRenderCore core;
    PDL_ENCODER* e = CreateEncoder(&core, nullptr);
    const std::u16string path = CopyPath();
    OpenEncoderOnHandle(e, reinterpret_cast<HANDLE>(1));
    OpenCopyFile(e, path, nullptr, 1);
    DrawPage(e);
    CloseCopyFile(e, nullptr);
    e->output = nullptr;
    DestroyEncoder(e);
    std::ifstream in(std::filesystem::path(qz::ToUtf8(path)), std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in),
                                std::istreambuf_iterator<char>());
}

void BM_EncodePage(benchmark::State& state) {
    rendertest::NullRenderCore core;
    PDL_ENCODER* e = CreateEncoder(&core, nullptr);
    const std::u16string path = CopyPath();
    OpenEncoderOnHandle(e, reinterpret_cast<HANDLE>(1));
    const size_t bytes = PageBytes().size();
    for (auto _ : state) {
        OpenCopyFile(e, path, nullptr, 1);
        DrawPage(e);
        CloseCopyFile(e, nullptr);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes));
    e->output = nullptr;
    DestroyEncoder(e);
    std::filesystem::remove(qz::ToUtf8(path));
}
BENCHMARK(BM_EncodePage)->Unit(benchmark::kMicrosecond);

void BM_MemcpyPage(benchmark::State& state) {
    const std::vector<uint8_t> page = PageBytes();
    std::vector<uint8_t> target(page.size());
    for (auto _ : state) {
        std::memcpy(target.data(), page.data(), page.size());
        benchmark::DoNotOptimize(target.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * page.size()));
}
BENCHMARK(BM_MemcpyPage)->Unit(benchmark::kMicrosecond);

void BM_MemcpyPageToFile(benchmark::State& state) {
    const std::vector<uint8_t> page = PageBytes();
    const std::u16string path = CopyPath();
    uint8_t buffer[2048];
    for (auto _ : state) {
        HANDLE h =
            CreateFileW(reinterpret_cast<LPCWSTR>(path.c_str()), GENERIC_READ | GENERIC_WRITE, 0,
                        nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
        for (size_t at = 0; at < page.size(); at += sizeof buffer) {
            const size_t n = std::min(sizeof buffer, page.size() - at);
            std::memcpy(buffer, page.data() + at, n);
            DWORD written = 0;
            WriteFile(h, buffer, static_cast<DWORD>(n), &written, nullptr);
        }
        CloseHandle(h);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * page.size()));
    std::filesystem::remove(qz::ToUtf8(path));
}
BENCHMARK(BM_MemcpyPageToFile)->Unit(benchmark::kMicrosecond);

}  // namespace
