// Reader of the bitmap file a bitmap watermark names: a Windows BMP file
// (information header or the older core header) read into a packed DIB in
// moveable global memory, ready for StretchDIBits, its colours lightened by
// the watermark density and, for monochrome output, turned grey. Uncompressed
// 1-, 4-, 8- and 24-bit images are converted in full; other depths and
// compressions pass as read. The file is outside input: every size comes
// from width, height and bit count, checked before anything is allocated.
#pragma once

#include <cstdint>
#include <span>

#include "platform/base/sysinfo.h"
#include "platform/base/wintypes.h"
#include "platform/gdi/dib.h"

namespace Qzpf {

// Where the reader takes its bytes from: a file or memory.
class IDibInput {
  public:
    virtual ~IDibInput() = default;
    // Reads up to `count` bytes; the number read (0 at the end or on failure).
    virtual DWORD Read(void* buffer, DWORD count) = 0;
    virtual int64_t Tell() = 0;
    virtual bool Seek(int64_t position) = 0;
    // The bytes the input holds in all; -1 when unknown (nothing is then
    // bounded by it).
    virtual int64_t Size() { return -1; }
};

// The largest pixel data taken (1 GiB: an A3 sheet at 1200 dpi, 24 bits).
inline constexpr uint64_t kMaxDibImageBytes = uint64_t{1} << 30;
// Pieces in which the pixel bits are read.
inline constexpr DWORD kDibReadChunk = 32768;

// The DIB of the file as a GMEM_MOVEABLE block the caller frees with
// GlobalFree, or null (missing file, not a BMP, sizes out of range, an image of
// 1, 4 or 8 bits whose colour count gives no table, or a header that claims more
// table or pixel bytes than the file holds).
HGLOBAL LoadDibFile(LPCWSTR path, bool grey, int density);
// The same from bytes in memory, with a lower limit of the pixel data if wanted.
HGLOBAL LoadDibMemory(std::span<const BYTE> bytes, bool grey, int density,
                      uint64_t maxImageBytes = kMaxDibImageBytes);

// A block with the header and colour table, the input placed at the bits.
HGLOBAL ReadDibHeaderAndColors(IDibInput& input, bool grey, int density,
                               uint64_t maxImageBytes = kMaxDibImageBytes);
// The block grown by the pixel bits (null, the block freed, when it cannot grow).
HGLOBAL ReadDibBits(IDibInput& input, HGLOBAL block, bool grey, int density);
// `count` when every byte was read (in pieces of kDibReadChunk), else 0.
DWORD ReadFileChunked(IDibInput& input, BYTE* buffer, DWORD count);

// The low 16 bits of biClrUsed when it is set (more entries than the depth
// indexes are kept), else 2, 16 or 256 for 1, 4 or 8 bits, else 0.
DWORD GetColorTableCount(const BITMAPINFOHEADER& header);
// The bytes of that table, 4 an entry.
DWORD GetColorTableSize(const BITMAPINFOHEADER& header);
// The pixel bytes of an uncompressed image of this header (rows padded to 4
// bytes); 0 when the width, height or bit count is out of range or the size
// is above `maxImageBytes`.
uint64_t GetDibImageSize(const BITMAPINFOHEADER& header,
                         uint64_t maxImageBytes = kMaxDibImageBytes);
bool ReadDibHeader(HGLOBAL block, BITMAPINFOHEADER& out);
// c + (255 - c) x (100 - density) / 100 for blue, green and red.
void LightenRgb(BYTE* bgr, int density);
void LightenColorTable(RGBQUAD* table, DWORD count, int density);
// Unequal blue, green and red all become ((red + blue) x 85 + green x 86) >> 8.
void GreyRgb(BYTE* bgr);

}  // namespace Qzpf
