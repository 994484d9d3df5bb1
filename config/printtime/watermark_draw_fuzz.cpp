// Fuzz target: the watermark bitmap reader and the drawing of what it gives,
// as a bitmap watermark is drawn at print time. The input is the file's
// bytes, after a first byte that chooses grey (its high bit) and the density
// (its low seven bits). A DIB the reader gives is drawn with StretchDIBits,
// its table and bits taken where its header places them, on a recorded
// memory DC (the record copies the whole table and every row the header
// claims) and stretched onto a small bitmap. The DIB must hold what its
// header claims; nothing may read past the block.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "config/printtime/watermark_dib.h"
#include "platform/gdi/dc.h"
#include "platform/gdi/dc_record.h"
#include "platform/gdi/dib.h"
#include "platform/gdi/gdi.h"

namespace {

HDC g_dc = nullptr;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    g_dc = CreateCompatibleDC(nullptr);
    if (!g_dc) std::abort();
    HBITMAP surface = CreateCompatibleBitmap(g_dc, 64, 64);
    if (!surface) std::abort();
    SelectObject(g_dc, surface);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    const bool grey = data[0] & 0x80;
    const int density = data[0] & 0x7F;
    // 16 MB of pixels at most, as a run must not spend its time zeroing a gigabyte.
    constexpr uint64_t kLimit = 16u << 20;
    HGLOBAL block = Qzpf::LoadDibMemory({data + 1, size - 1}, grey, density, kLimit);
    if (!block) return 0;
    const size_t held = GlobalSize(block);
    auto* base = static_cast<BYTE*>(GlobalLock(block));
    BITMAPINFOHEADER h{};
    std::memcpy(&h, base, sizeof h);
    // The block holds the header, the table its biClrUsed names and the bits.
    if (h.biClrUsed > 0xFFFF) std::abort();
    if (held != sizeof h + size_t{h.biClrUsed} * 4u + h.biSizeImage) std::abort();
    // A table the depth indexes must be there whole (a reader of the DIB
    // takes the depth's table when biClrUsed is 0).
    if (h.biBitCount <= 8 && h.biClrUsed == 0) std::abort();
    const BYTE* bits = base + sizeof h + size_t{h.biClrUsed} * 4u;
    const auto* info = reinterpret_cast<const BITMAPINFO*>(base);
    const int rows = h.biHeight < 0 ? -h.biHeight : h.biHeight;
    qz::StartDcRecording(g_dc);
    StretchDIBits(g_dc, 0, 0, 64, 64, 0, 0, h.biWidth, rows, bits, info, DIB_RGB_COLORS, SRCCOPY);
    StretchDIBits(g_dc, 5, 60, -40, -30, 1, 1, h.biWidth, rows, bits, info, DIB_RGB_COLORS, SRCAND);
    qz::TakeDcRecord(g_dc);
    qz::StopDcRecording(g_dc);
    GlobalUnlock(block);
    GlobalFree(block);
    return 0;
}
