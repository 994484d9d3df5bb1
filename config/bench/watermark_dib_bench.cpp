// The watermark bitmap reader side by side with a plain read of the same
// file: an A4 sheet at 600 dpi, 24 bits a pixel (about 100 MB). The reader
// reads the headers, grows its block and reads the bits in 32-KB pieces;
// the plain read takes the whole file into one block in one call. Density
// 100 without grey (nothing to convert) is the like-for-like pair; density
// 50 adds the lighten pass.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "config/printtime/watermark_dib.h"
#include "platform/kernel/fileapi.h"

namespace {

namespace fs = std::filesystem;

constexpr int kWidth = 4961;   // 210 mm at 600 dpi
constexpr int kHeight = 7016;  // 297 mm

struct BitmapFile {
    BitmapFile() {
        path = fs::temp_directory_path() / ("qz-dib-bench-" + std::to_string(::getpid()) + ".bmp");
        const size_t stride = (static_cast<size_t>(kWidth) * 24 + 31) / 32 * 4;
        const size_t image = stride * kHeight;
        std::string header(54, '\0');
        auto put = [&](size_t at, uint32_t v, int bytes) {
            for (int i = 0; i < bytes; ++i) header[at + i] = static_cast<char>(v >> (8 * i));
        };
        put(0, 0x4D42, 2);
        put(2, static_cast<uint32_t>(54 + image), 4);
        put(10, 54, 4);
        put(14, 40, 4);
        put(18, kWidth, 4);
        put(22, kHeight, 4);
        put(26, 1, 2);
        put(28, 24, 2);
        put(34, static_cast<uint32_t>(image), 4);
        put(38, 23622, 4);
        put(42, 23622, 4);
        std::ofstream out(path, std::ios::binary);
        out << header;
        std::string row(stride, '\0');
        for (size_t i = 0; i < row.size(); ++i) row[i] = static_cast<char>(i * 13);
        for (int y = 0; y < kHeight; ++y) out << row;
        size = 54 + image;
        wide = path.u16string();
    }
    ~BitmapFile() {
        std::error_code ec;
        fs::remove(path, ec);
    }
    fs::path path;
    std::u16string wide;
    size_t size = 0;
};

BitmapFile& Shared() {
    static BitmapFile file;
    return file;
}

void BM_LoadDibFile(benchmark::State& state) {
    BitmapFile& f = Shared();
    const int density = static_cast<int>(state.range(0));
    for (auto _ : state) {
        HGLOBAL block = Qzpf::LoadDibFile(f.wide.c_str(), false, density);
        if (!block) {
            state.SkipWithError("the bitmap did not load");
            break;
        }
        benchmark::DoNotOptimize(block);
        GlobalFree(block);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * f.size));
}
BENCHMARK(BM_LoadDibFile)->Arg(100)->Arg(50)->Unit(benchmark::kMillisecond);

void BM_PlainFileRead(benchmark::State& state) {
    BitmapFile& f = Shared();
    for (auto _ : state) {
        HANDLE file = CreateFileW(f.wide.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING,
                                  FILE_ATTRIBUTE_NORMAL, nullptr);
        HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, f.size);
        DWORD done = 0;
        void* p = GlobalLock(block);
        const BOOL read = ReadFile(file, p, static_cast<DWORD>(f.size), &done, nullptr);
        GlobalUnlock(block);
        CloseHandle(file);
        GlobalFree(block);
        if (!read || done != f.size) {
            state.SkipWithError("the file did not read");
            break;
        }
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * f.size));
}
BENCHMARK(BM_PlainFileRead)->Unit(benchmark::kMillisecond);

}  // namespace
