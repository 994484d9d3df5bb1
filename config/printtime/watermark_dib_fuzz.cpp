// Fuzz target: the watermark bitmap reader over a file's bytes from memory,
// with grey and density taken from the first byte. A DIB it gives holds its
// header, its colour table and the image size the header states.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "config/printtime/watermark_dib.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    const bool grey = data[0] & 0x80;
    const int density = data[0] & 0x7F;  // 0-127: beyond 100 darkens
    // 16 MB of pixels at most: the limit's refusal is met, and no run spends
    // its time zeroing a gigabyte.
    constexpr uint64_t kLimit = 16u << 20;
    HGLOBAL block = Qzpf::LoadDibMemory({data + 1, size - 1}, grey, density, kLimit);
    if (!block) return 0;
    BITMAPINFOHEADER h{};
    if (!Qzpf::ReadDibHeader(block, h)) std::abort();
    if (GlobalSize(block) != sizeof h + h.biClrUsed * 4u + h.biSizeImage) std::abort();
    if (h.biSizeImage > kLimit) std::abort();
    GlobalFree(block);
    return 0;
}
