// Encoding a page of mixed commands, side by side with copying the same bytes:
// into memory (the encoder's output goes to a sink that appends it to a
// buffer, against one memcpy of the page into a buffer of the same size, and
// against copies of the page's commands one by one), and
// into a file (the encoder's copy file: create, encode, close, against
// creating the file and writing the page's bytes through a 2048-byte buffer,
// the encoder's own, then closing it), as two rows and as one row that does
// both in turns. Both sides of a pair produce the same bytes; they are
// compared with the page (before timing into memory, after it into files).
#include <benchmark/benchmark.h>
#include <time.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/base/text.h"
#include "platform/kernel/fileapi.h"
#include "render/encoder/encoder.h"
#include "render/encoder/encoder_seams.h"
#include "render/host/render_pdev.h"
#include "render/testing/null_render_core.h"

namespace {

using NoCore = qztest::NullRenderCore;

std::u16string CopyPath() {
    return qz::ToUtf16((std::filesystem::temp_directory_path() /
                        ("qz_encoder_bench_" + std::to_string(::getpid()) + ".bin"))
                           .string());
}

// One page: a few thousand shapes with their state changes and some image data.
// `after` runs after each command (the piece benchmark uses it to see where
// commands end).
template <class After>
void DrawPage(PDL_ENCODER* e, After after) {
    static const float axis[6] = {1, 0, 0, 1, 0, 0};
    static const int32_t line[8] = {160, 320, 480, 640, 800, 960, 1120, 1280};
    static const uint8_t pixels[600] = {};
    for (int i = 0; i < 2000; ++i) {
        EncodeSetAxis(e, axis);
        after();
        EncodeSetSolidColor(e, 0, 4, static_cast<uint32_t>(i * 2654435761u));
        after();
        EncodeSetLineWidth(e, static_cast<uint16_t>(i & 15));
        after();
        EncodeInitPath(e);
        after();
        EncodeMovePoint(e, static_cast<int16_t>(i), static_cast<int16_t>(-i));
        after();
        EncodeAddLinePathF(e, 4, line);
        after();
        EncodeClosePath(e);
        after();
        EncodeDrawPath(e);
        after();
        EncodeDrawRectangle(e, 1, 2, static_cast<int16_t>(i), 4);
        after();
        if (i % 50 == 0) {
            PDL_IMAGE_RECORD r;
            r.width = 200;
            r.height = 1;
            r.tailFlag = 2;
            r.colourFormat = 4;
            r.dataLength = sizeof pixels;
            EncodeDrawImage(e, r);
            after();
            EncodeImageData(e, pixels, sizeof pixels);
            after();
        }
    }
}
void DrawPage(PDL_ENCODER* e) {
    DrawPage(e, [] {});
}

// The page's bytes, as the encoder writes them into a copy file.
std::vector<uint8_t> PageBytes() {
    NoCore core;
    PDL_ENCODER* e = CreateEncoder(&core, nullptr);
    // A file of its own: the rows' files may hold their pages when it is made.
    const std::u16string path = CopyPath() + u".page";
    OpenEncoderOnHandle(e, reinterpret_cast<HANDLE>(1));
    OpenCopyFile(e, path, nullptr, 1);
    DrawPage(e);
    CloseCopyFile(e, nullptr);
    e->output = nullptr;
    DestroyEncoder(e);
    std::ifstream in(std::filesystem::path(qz::ToUtf8(path)), std::ios::binary);
    std::vector<uint8_t> bytes{std::istreambuf_iterator<char>(in),
                               std::istreambuf_iterator<char>()};
    std::filesystem::remove(qz::ToUtf8(path));
    return bytes;
}

const std::vector<uint8_t>& Page() {
    static const std::vector<uint8_t> page = PageBytes();
    return page;
}

// ---- into memory ----

void BM_EncodePageToMemory(benchmark::State& state) {
    NoCore core;
    PDL_ENCODER* e = CreateEncoder(&core, nullptr);
    OpenEncoderOnHandle(e, reinterpret_cast<HANDLE>(1));
    SetEncoderMode(e, kModeCopy);
    std::vector<uint8_t> out;
    out.reserve(Page().size());
    SetEncoderOutputSink([&out](const uint8_t* bytes, uint32_t count) {
        out.insert(out.end(), bytes, bytes + count);
        return true;
    });
    for (auto _ : state) {
        out.clear();
        DrawPage(e);
        FlushEncoderOutput(e);
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    SetEncoderOutputSink({});
    if (out != Page()) state.SkipWithError("the encoder wrote other bytes");
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * Page().size()));
    e->output = nullptr;
    DestroyEncoder(e);
}
BENCHMARK(BM_EncodePageToMemory)->Unit(benchmark::kMicrosecond);

// The sizes of the page's commands, in order (each command's bytes flushed
// on their own).
const std::vector<uint32_t>& CommandSizes() {
    static const std::vector<uint32_t> sizes = [] {
        NoCore core;
        PDL_ENCODER* e = CreateEncoder(&core, nullptr);
        OpenEncoderOnHandle(e, reinterpret_cast<HANDLE>(1));
        SetEncoderMode(e, kModeCopy);
        std::vector<uint32_t> out;
        SetEncoderOutputSink([&out](const uint8_t*, uint32_t count) {
            out.push_back(count);
            return true;
        });
        DrawPage(e, [e] { FlushEncoderOutput(e); });
        SetEncoderOutputSink({});
        e->output = nullptr;
        DestroyEncoder(e);
        return out;
    }();
    return sizes;
}

// The same bytes copied command by command, as many copies as the encoder
// makes writes of commands: the floor of any encoder that produces the
// commands one at a time.
void BM_MemcpyPageInCommandPieces(benchmark::State& state) {
    const std::vector<uint8_t>& page = Page();
    const std::vector<uint32_t>& sizes = CommandSizes();
    std::vector<uint8_t> target(page.size());
    for (auto _ : state) {
        size_t at = 0;
        for (uint32_t n : sizes) {
            std::memcpy(target.data() + at, page.data() + at, n);
            at += n;
        }
        benchmark::DoNotOptimize(target.data());
        benchmark::ClobberMemory();
    }
    if (target != page) state.SkipWithError("the pieces are not the page");
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * page.size()));
    state.counters["pieces"] = static_cast<double>(sizes.size());
}
BENCHMARK(BM_MemcpyPageInCommandPieces)->Unit(benchmark::kMicrosecond);

void BM_MemcpyPage(benchmark::State& state) {
    const std::vector<uint8_t>& page = Page();
    std::vector<uint8_t> target(page.size());
    for (auto _ : state) {
        std::memcpy(target.data(), page.data(), page.size());
        benchmark::DoNotOptimize(target.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * page.size()));
}
BENCHMARK(BM_MemcpyPage)->Unit(benchmark::kMicrosecond);

// ---- into a file ----

// One page of the encoder into its copy file: create, encode, close.
void EncodePageIntoFile(PDL_ENCODER* e, const std::u16string& path) {
    OpenCopyFile(e, path, nullptr, 1);
    DrawPage(e);
    CloseCopyFile(e, nullptr);
}

// One page of the plain copy: create the file, write the page's bytes
// through a buffer of the encoder's size, close.
void CopyPageIntoFile(const std::vector<uint8_t>& page, const std::u16string& path) {
    uint8_t buffer[kEncoderBufferSize];
    HANDLE h = CreateFileW(reinterpret_cast<LPCWSTR>(path.c_str()), GENERIC_READ | GENERIC_WRITE, 0,
                           nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    for (size_t at = 0; at < page.size(); at += sizeof buffer) {
        const size_t n = std::min(sizeof buffer, page.size() - at);
        std::memcpy(buffer, page.data() + at, n);
        DWORD written = 0;
        WriteFile(h, buffer, static_cast<DWORD>(n), &written, nullptr);
    }
    CloseHandle(h);
}

bool FileHolds(const std::u16string& path, const std::vector<uint8_t>& bytes) {
    std::ifstream in(std::filesystem::path(qz::ToUtf8(path)), std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {}) == bytes;
}

std::u16string SecondPath() {
    return CopyPath() + u".copy";
}

void BM_EncodePageToFile(benchmark::State& state) {
    const std::vector<uint8_t>& page = Page();
    NoCore core;
    PDL_ENCODER* e = CreateEncoder(&core, nullptr);
    const std::u16string path = CopyPath();
    OpenEncoderOnHandle(e, reinterpret_cast<HANDLE>(1));
    for (auto _ : state) EncodePageIntoFile(e, path);
    if (!FileHolds(path, page)) state.SkipWithError("the encoder wrote other bytes");
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * page.size()));
    e->output = nullptr;
    DestroyEncoder(e);
    std::filesystem::remove(qz::ToUtf8(path));
}
BENCHMARK(BM_EncodePageToFile)->Unit(benchmark::kMicrosecond);

void BM_CopyPageToFile(benchmark::State& state) {
    const std::vector<uint8_t>& page = Page();
    const std::u16string path = CopyPath();
    for (auto _ : state) CopyPageIntoFile(page, path);
    if (!FileHolds(path, page)) state.SkipWithError("the copy wrote other bytes");
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * page.size()));
    std::filesystem::remove(qz::ToUtf8(path));
}
BENCHMARK(BM_CopyPageToFile)->Unit(benchmark::kMicrosecond);

// CPU time of this thread (what the separate rows compare), in nanoseconds.
int64_t ThreadCpuNs() {
    timespec t{};
    ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return int64_t{t.tv_sec} * 1000000000 + t.tv_nsec;
}

// The two rows above in one: each iteration writes the encoder's page and
// the copy's page, each into its own file as the rows do, in turns (one
// iteration the encoder first, the next the copy first), timing each side's
// CPU time. Both sides then run under the same load, which between two
// separate rows can differ enough to decide their ratio. Counters: each
// side's CPU time a page (ours_ns: the encoder, anchor_ns: the copy) and
// `speed`, the copy's time over the encoder's (above 1: the encoder faster).
void BM_EncodeAndCopyPageToFileInTurns(benchmark::State& state) {
    NoCore core;
    PDL_ENCODER* e = CreateEncoder(&core, nullptr);
    OpenEncoderOnHandle(e, reinterpret_cast<HANDLE>(1));
    const std::vector<uint8_t>& page = Page();
    const std::u16string encoded = CopyPath();
    const std::u16string copied = SecondPath();
    int64_t encodeNs = 0;
    int64_t copyNs = 0;
    bool encoderFirst = true;
    for (auto _ : state) {
        for (int side = 0; side < 2; ++side) {
            const int64_t start = ThreadCpuNs();
            if ((side == 0) == encoderFirst) {
                EncodePageIntoFile(e, encoded);
                encodeNs += ThreadCpuNs() - start;
            } else {
                CopyPageIntoFile(page, copied);
                copyNs += ThreadCpuNs() - start;
            }
        }
        encoderFirst = !encoderFirst;
    }
    if (!FileHolds(encoded, page)) state.SkipWithError("the encoder wrote other bytes");
    if (!FileHolds(copied, page)) state.SkipWithError("the copy wrote other bytes");
    const double n = static_cast<double>(state.iterations());
    state.counters["ours_ns"] = static_cast<double>(encodeNs) / n;
    state.counters["anchor_ns"] = static_cast<double>(copyNs) / n;
    state.counters["speed"] = encodeNs > 0 ? static_cast<double>(copyNs) / encodeNs : 0;
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * 2 * page.size()));
    e->output = nullptr;
    DestroyEncoder(e);
    std::filesystem::remove(qz::ToUtf8(encoded));
    std::filesystem::remove(qz::ToUtf8(copied));
}
BENCHMARK(BM_EncodeAndCopyPageToFileInTurns)->Unit(benchmark::kMicrosecond);

// ---- what a system call costs the work after it ----

// The cost the encoder's page into its copy file pays after each of its
// writes, on its own: a chain of loads through `pages` pages of memory (one
// load a page, each depending on the one before), timed right after a
// system call that does nothing (getppid) or after none. Where entering the
// kernel empties the user-space TLB (page-table isolation without PCID),
// each page's first load after the call walks the page tables again.
// Arguments: pages, call (0: none, 1: getppid). Counter ns_per_page.
void BM_PagesAfterASystemCall(benchmark::State& state) {
    const size_t pages = static_cast<size_t>(state.range(0));
    const bool call = state.range(1) != 0;
    constexpr size_t kPage = 4096, kRounds = 64;
    std::vector<uint8_t> memory((pages + 1) * kPage);
    // Page-aligned, one pointer a page at a varying line, in a scattered order.
    uint8_t* base = reinterpret_cast<uint8_t*>(
        (reinterpret_cast<uintptr_t>(memory.data()) + kPage - 1) & ~uintptr_t{kPage - 1});
    auto slot = [&](size_t i) { return base + i * kPage + (i % 32) * 128; };
    for (size_t i = 0; i < pages; ++i) {
        const size_t next = (i * 37 + 11) % pages;
        uint8_t* to = slot(next);
        std::memcpy(slot(i), &to, sizeof to);
    }
    uint8_t* volatile start = slot(0);
    double seconds = 0;
    for (auto _ : state) {
        seconds = 0;
        for (size_t round = 0; round < kRounds; ++round) {
            uint8_t* p = start;
            for (size_t i = 0; i < pages; ++i)
                std::memcpy(&p, static_cast<const void*>(p), sizeof p);  // warm
            benchmark::DoNotOptimize(p);
            if (call) ::getppid();
            const auto t0 = std::chrono::steady_clock::now();
            p = start;
            for (size_t i = 0; i < pages; ++i) {
                uint8_t* next;
                std::memcpy(&next, static_cast<const void*>(p), sizeof next);
                p = next;
                benchmark::DoNotOptimize(p);
            }
            seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        }
        state.SetIterationTime(seconds);
    }
    state.counters["ns_per_page"] = seconds * 1e9 / static_cast<double>(kRounds * pages);
}
BENCHMARK(BM_PagesAfterASystemCall)
    ->ArgsProduct({{16, 64}, {0, 1}})
    ->UseManualTime()
    ->Unit(benchmark::kNanosecond);

}  // namespace
