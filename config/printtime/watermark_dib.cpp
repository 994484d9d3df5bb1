/*
 * Turns BMP bytes into a packed DIB in two stages over an IDibInput, so a file handle and a memory
 * span take the same path. ReadDibHeaderAndColors checks the header against the limit and the
 * input's size, returns a block with header and colour table, and leaves the input at the pixel
 * bits; ReadDibBits must follow on the same input and grows that block by the pixels. Grey and
 * density are applied to the table in the first stage and to 24-bit pixels in the second. A stage
 * that fails frees the block.
 */
#include "config/printtime/watermark_dib.h"

#include <cstdlib>
#include <cstring>
#include <vector>

#include "platform/base/lasterror.h"
#include "platform/kernel/fileapi.h"

namespace Qzpf {
namespace {

class FileInput final : public IDibInput {
  public:
    explicit FileInput(HANDLE file) : file_(file) {}
    DWORD Read(void* buffer, DWORD count) override {
        DWORD done = 0;
        if (!ReadFile(file_, buffer, count, &done, nullptr)) return 0;
        return done;
    }
    int64_t Tell() override {
        LONG high = 0;
        const DWORD low = SetFilePointer(file_, 0, &high, FILE_CURRENT);
        if (low == INVALID_SET_FILE_POINTER && GetLastError() != ERROR_SUCCESS) return -1;
        return (static_cast<int64_t>(high) << 32) | low;
    }
    bool Seek(int64_t position) override {
        LONG high = static_cast<LONG>(position >> 32);
        // 0xFFFFFFFF can also be the low half of a valid position, so the last error decides; it
        // is cleared first lest an older error look like a failed seek.
        SetLastError(ERROR_SUCCESS);
        const DWORD low =
            SetFilePointer(file_, static_cast<LONG>(position & 0xFFFFFFFF), &high, FILE_BEGIN);
        return !(low == INVALID_SET_FILE_POINTER && GetLastError() != ERROR_SUCCESS);
    }
    int64_t Size() override {
        LARGE_INTEGER size{};
        if (!GetFileSizeEx(file_, &size)) return -1;
        return size.QuadPart;
    }

  private:
    HANDLE file_;
};

class MemoryInput final : public IDibInput {
  public:
    explicit MemoryInput(std::span<const BYTE> bytes) : bytes_(bytes) {}
    DWORD Read(void* buffer, DWORD count) override {
        // Seek accepts positions past the end; without this test the unsigned subtraction would
        // wrap to a huge count.
        const size_t left = position_ < bytes_.size() ? bytes_.size() - position_ : 0;
        const size_t n = count < left ? count : left;
        // An empty span may have a null data pointer, which memcpy must not get even for 0 bytes.
        if (n) std::memcpy(buffer, bytes_.data() + position_, n);
        position_ += n;
        return static_cast<DWORD>(n);
    }
    int64_t Tell() override { return static_cast<int64_t>(position_); }
    bool Seek(int64_t position) override {
        if (position < 0) return false;
        position_ = static_cast<size_t>(position);
        return true;
    }
    int64_t Size() override { return static_cast<int64_t>(bytes_.size()); }

  private:
    std::span<const BYTE> bytes_;
    size_t position_ = 0;
};

#pragma pack(push, 2)
struct CoreHeader {
    DWORD bcSize;
    WORD bcWidth;
    WORD bcHeight;
    WORD bcPlanes;
    WORD bcBitCount;
};
#pragma pack(pop)
// The size is both the biSize value that marks a core header and the distance from the file header
// to its colour table, so padding would break both.
static_assert(sizeof(CoreHeader) == 12);

constexpr WORD kBmSignature = 0x4D42;  // "BM"

BYTE Lighten(BYTE c, int density) {
    // For densities 0 to 100 the result runs from white to c unchanged. Multiplying before
    // dividing keeps the precision: c 90 at 50 gives 90 + 165 * 50 / 100 = 172.
    return static_cast<BYTE>(c + (255 - c) * (100 - density) / 100);
}

// Both passes over the pixels of a 24-bit image: rows of `width` pixels,
// each followed by its padding up to 4 bytes.
void ForEachPixel(BYTE* bits, size_t bytes, const BITMAPINFOHEADER& h, void (*f)(BYTE*, int),
                  int density) {
    const size_t stride = (static_cast<size_t>(h.biWidth) * 24 + 31) / 32 * 4;
    const size_t rows = static_cast<size_t>(h.biHeight < 0 ? -int64_t{h.biHeight} : h.biHeight);
    // A row counts only when it lies whole within `bytes`, which keeps the three-byte steps inside
    // the buffer. Width 3 has a stride of 12: 9 colour bytes, then 3 of padding that are skipped.
    for (size_t row = 0; row < rows && (row + 1) * stride <= bytes; ++row) {
        BYTE* p = bits + row * stride;
        for (LONG x = 0; x < h.biWidth; ++x, p += 3) f(p, density);
    }
}

}  // namespace

DWORD GetColorTableCount(const BITMAPINFOHEADER& header) {
    // 0x10011 gives 17, while 0x10000 gives 0 even at 8 bits: the depth is asked only when the
    // whole field is 0.
    if (header.biClrUsed != 0) return header.biClrUsed & 0xFFFF;
    switch (header.biBitCount) {
        case 1:
            return 2;
        case 4:
            return 16;
        case 8:
            return 256;
        default:
            return 0;
    }
}

DWORD GetColorTableSize(const BITMAPINFOHEADER& header) {
    // At most 65535 entries: the product stays far inside 32 bits.
    return GetColorTableCount(header) * DWORD{sizeof(RGBQUAD)};
}

uint64_t GetDibImageSize(const BITMAPINFOHEADER& header, uint64_t maxImageBytes) {
    const WORD bits = header.biBitCount;
    if (bits != 1 && bits != 4 && bits != 8 && bits != 16 && bits != 24 && bits != 32) return 0;
    if (header.biWidth <= 0 || header.biHeight == 0 || header.biHeight == INT32_MIN) return 0;
    const uint64_t stride = (static_cast<uint64_t>(header.biWidth) * bits + 31) / 32 * 4;
    const uint64_t rows = static_cast<uint64_t>(header.biHeight < 0 ? -int64_t{header.biHeight}
                                                                    : int64_t{header.biHeight});
    // Dividing instead of multiplying avoids overflow, and the stride is at least 4 here. Width 5
    // at 24 bits has a stride of 16, so with a limit of 16 two rows fail: 2 > 16 / 16.
    if (stride > maxImageBytes || rows > maxImageBytes / stride) return 0;
    return stride * rows;
}

bool ReadDibHeader(HGLOBAL block, BITMAPINFOHEADER& out) {
    if (!block || GlobalSize(block) < sizeof out) return false;
    const void* p = GlobalLock(block);
    if (!p) return false;
    std::memcpy(&out, p, sizeof out);
    GlobalUnlock(block);
    return true;
}

void LightenRgb(BYTE* bgr, int density) {
    for (int i = 0; i < 3; ++i) bgr[i] = Lighten(bgr[i], density);
}

void LightenColorTable(RGBQUAD* table, DWORD count, int density) {
    for (DWORD i = 0; i < count; ++i) LightenRgb(&table[i].rgbBlue, density);
}

void GreyRgb(BYTE* bgr) {
    if (bgr[0] == bgr[1] && bgr[1] == bgr[2]) return;
    // The weights add up to 256, so the shift yields at most 255; pure red gives 255 * 85 >> 8 =
    // 84.
    const BYTE grey = static_cast<BYTE>(((bgr[2] + bgr[0]) * 85 + bgr[1] * 86) >> 8);
    bgr[0] = bgr[1] = bgr[2] = grey;
}

DWORD ReadFileChunked(IDibInput& input, BYTE* buffer, DWORD count) {
    DWORD left = count;
    // Strictly greater, so an exact multiple ends with a full last piece, and a count of 0 still
    // makes one read of 0 bytes.
    while (left > kDibReadChunk) {
        if (input.Read(buffer, kDibReadChunk) != kDibReadChunk) return 0;
        buffer += kDibReadChunk;
        left -= kDibReadChunk;
    }
    return input.Read(buffer, left) == left ? count : 0;
}

HGLOBAL ReadDibHeaderAndColors(IDibInput& input, bool grey, int density, uint64_t maxImageBytes) {
    // Offsets count from here, so the BMP need not begin at position 0 of the input.
    const int64_t start = input.Tell();
    if (start < 0) return nullptr;
    BITMAPFILEHEADER file{};
    BITMAPINFOHEADER h{};
    if (input.Read(&file, sizeof file) != sizeof file || file.bfType != kBmSignature)
        return nullptr;
    if (input.Read(&h, sizeof h) != sizeof h) return nullptr;
    const bool core = h.biSize == sizeof(CoreHeader);
    if (core) {
        // Forty bytes were read, more than the 12 of a core header; those 12 are copied over and
        // the input is set back to the colours at 14 + 12.
        CoreHeader c{};
        std::memcpy(&c, &h, sizeof c);
        h = {};
        h.biSize = sizeof h;
        h.biWidth = c.bcWidth;
        h.biHeight = c.bcHeight;
        h.biPlanes = c.bcPlanes;
        h.biBitCount = c.bcBitCount;
        h.biClrUsed = h.biClrImportant = GetColorTableCount(h);
        if (!input.Seek(start + static_cast<int64_t>(sizeof file + sizeof c))) return nullptr;
    } else if (h.biSize != sizeof h) {
        return nullptr;
    }
    // The sizes come from width, height and bit count; the file's own image
    // size is kept only for compressed data, within the same limit.
    const uint64_t image = GetDibImageSize(h, maxImageBytes);
    if (image == 0) return nullptr;
    if (h.biCompression == BI_RGB || h.biSizeImage == 0 || h.biSizeImage > maxImageBytes)
        h.biSizeImage = static_cast<DWORD>(image);
    const DWORD entries = GetColorTableCount(h);
    // A count whose low 16 bits are 0 gives no table; an image of 1, 4 or 8 bits needs one,
    // and a reader of the DIB would take the depth's whole table from past the header.
    if (entries == 0 && h.biBitCount <= 8) return nullptr;
    // ReadDibBits works out the table size again from this stored header, so it must hold the
    // reduced count.
    h.biClrUsed = entries;
    // Everything the header claims must be in the file: the table, then the
    // bits from the bits offset on (an uncompressed image whole; compressed
    // data is taken up to the end of the file at most).
    const int64_t total = input.Size();
    if (total >= 0) {
        const int64_t tableAt = start + static_cast<int64_t>(sizeof file) +
                                (core ? int64_t{sizeof(CoreHeader)} : int64_t{sizeof h});
        const int64_t tableEnd = tableAt + int64_t{entries} * (core ? 3 : 4);
        const int64_t bitsAt = file.bfOffBits != 0 ? start + int64_t{file.bfOffBits} : tableEnd;
        // This also keeps the subtraction below from going negative and turning into a huge
        // unsigned size.
        if (tableEnd > total || bitsAt > total) return nullptr;
        const uint64_t held = static_cast<uint64_t>(total - bitsAt);
        if (h.biCompression == BI_RGB) {
            if (image > held) return nullptr;
        } else if (h.biSizeImage > held) {
            h.biSizeImage = static_cast<DWORD>(held);
        }
    }
    HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, sizeof h + GetColorTableSize(h));
    if (!block) return nullptr;
    auto* base = static_cast<BYTE*>(GlobalLock(block));
    std::memcpy(base, &h, sizeof h);
    auto* table = reinterpret_cast<RGBQUAD*>(base + sizeof h);
    bool ok = true;
    if (entries && core) {
        // Core colours take 3 bytes and table entries 4, so they are read aside and spread out
        // with a reserved byte of 0.
        std::vector<BYTE> triples(entries * 3u);
        ok = input.Read(triples.data(), static_cast<DWORD>(triples.size())) == triples.size();
        for (DWORD i = entries; ok && i-- > 0;)
            table[i] = {triples[i * 3], triples[i * 3 + 1], triples[i * 3 + 2], 0};
    } else if (entries) {
        ok = input.Read(table, entries * 4u) == entries * 4u;
    }
    if (ok && grey)
        for (DWORD i = 0; i < entries; ++i) {
            GreyRgb(&table[i].rgbBlue);
            table[i].rgbReserved = 0;
        }
    if (ok) LightenColorTable(table, entries, density);
    GlobalUnlock(block);
    // Skips any gap between table and bits; with an offset of 0 the input already stands just
    // after the table.
    if (ok && file.bfOffBits != 0) ok = input.Seek(start + file.bfOffBits);
    if (!ok) {
        GlobalFree(block);
        return nullptr;
    }
    return block;
}

HGLOBAL ReadDibBits(IDibInput& input, HGLOBAL block, bool grey, int density) {
    BITMAPINFOHEADER h{};
    if (!ReadDibHeader(block, h)) {
        if (block) GlobalFree(block);
        return nullptr;
    }
    const size_t table = GetColorTableSize(h);
    // GMEM_MOVEABLE lets the block move, so after success only the new handle is used.
    HGLOBAL grown =
        GlobalReAlloc(block, sizeof h + table + h.biSizeImage, GMEM_ZEROINIT | GMEM_MOVEABLE);
    // A failed GlobalReAlloc leaves the old block allocated, so it is freed here.
    if (!grown) {
        GlobalFree(block);
        return nullptr;
    }
    auto* bits = static_cast<BYTE*>(GlobalLock(grown)) + sizeof h + table;
    // A short file leaves the rest of the bits zero.
    ReadFileChunked(input, bits, h.biSizeImage);
    // The passes walk three bytes a pixel: only for uncompressed 24-bit images.
    if (h.biClrUsed == 0 && h.biBitCount == 24 && h.biCompression == BI_RGB) {
        if (density != 100)
            ForEachPixel(
                bits, h.biSizeImage, h, [](BYTE* p, int d) { LightenRgb(p, d); }, density);
        if (grey)
            ForEachPixel(
                bits, h.biSizeImage, h, [](BYTE* p, int) { GreyRgb(p); }, 0);
    }
    GlobalUnlock(grown);
    return grown;
}

HGLOBAL LoadDibFile(LPCWSTR path, bool grey, int density) {
    HANDLE file =
        CreateFileW(path, GENERIC_READ, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return nullptr;
    FileInput input(file);
    HGLOBAL block = ReadDibHeaderAndColors(input, grey, density);
    if (block) block = ReadDibBits(input, block, grey, density);
    // FileInput does not close the handle, so this one call covers success and failure of both
    // stages.
    CloseHandle(file);
    return block;
}

HGLOBAL LoadDibMemory(std::span<const BYTE> bytes, bool grey, int density, uint64_t maxImageBytes) {
    // The input only views the bytes; the DIB is a copy, so they need to last no longer than this
    // call.
    MemoryInput input(bytes);
    HGLOBAL block = ReadDibHeaderAndColors(input, grey, density, maxImageBytes);
    return block ? ReadDibBits(input, block, grey, density) : nullptr;
}

}  // namespace Qzpf
