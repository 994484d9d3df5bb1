/*
 * Implements the engine objects a driver works with: bitmaps behind surface handles, colour
 * translation, realized brushes and a solid rectangle fill. EngCreateBitmap puts a bitmap in a
 * table that owns it, EngLockSurface turns the handle into a SURFOBJ, and the fill walks rows from
 * pvScan0 by lDelta, which hides whether they lie top-down or bottom-up. Brush blocks live in a
 * second table. Each table has its own mutex, and no function here holds both.
 */
#include "platform/gdi/ddi_objects.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <new>
#include <vector>

#include "platform/base/lasterror.h"

namespace {

// Held through a unique_ptr in the table, so the address of `surface` given out by EngLockSurface
// stays put while other bitmaps come and go. `owned` stays empty when the pixels are the caller's
// memory.
struct EngineBitmap {
    SURFOBJ surface{};
    std::vector<uint8_t> owned;
    int locks = 0;
};

struct BitmapTable {
    std::mutex mutex;
    std::map<uintptr_t, std::unique_ptr<EngineBitmap>> bitmaps;
    uintptr_t next = 0x5000;
};

BitmapTable& Bitmaps() {
    static BitmapTable table;
    return table;
}

// The field of `value` under `mask`, widened to eight bits.
ULONG Field8(ULONG value, ULONG mask) {
    // A zero mask has no lowest bit for the loop below to stop at.
    if (mask == 0) return 0;
    int shift = 0;
    while (!(mask & (1u << shift))) ++shift;
    int width = 0;
    while (shift + width < 32 && (mask & (1u << (shift + width)))) ++width;
    ULONG v = (value & mask) >> shift;
    if (width >= 8) return v >> (width - 8);
    // Repeat the high bits into the low ones: 0x1F of five bits is 0xFF.
    ULONG out = 0;
    // For the mask 0xF800 and the value 0x8000, shift is 11, width 5 and v 0x10. Two rounds give
    // the ten bits 0x210; total is 10, so the shift by 2 leaves 0x84.
    for (int filled = 0; filled < 8; filled += width) out = (out << width) | v;
    const int total = ((8 + width - 1) / width) * width;
    return (out >> (total - 8)) & 0xFF;
}

}  // namespace

ULONG BitsPerPixelOfFormat(ULONG iBitmapFormat) {
    switch (iBitmapFormat) {
        case BMF_1BPP:
            return 1;
        case BMF_4BPP:
            return 4;
        case BMF_8BPP:
            return 8;
        case BMF_16BPP:
            return 16;
        case BMF_24BPP:
            return 24;
        case BMF_32BPP:
            return 32;
        default:
            return 0;
    }
}

HSURF EngCreateBitmap(SIZEL sizl, LONG lWidth, ULONG iFormat, FLONG fl, void* pvBits) {
    const ULONG bits = BitsPerPixelOfFormat(iFormat);
    if (bits == 0 || sizl.cx <= 0 || sizl.cy <= 0 || sizl.cx > 0x100000 || sizl.cy > 0x100000) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    // Rows are padded to whole 32-bit words: 10 pixels of 24 bits are 240 bits, so 32 bytes.
    // Caller's memory need not be padded; the check below asks only for the 30 bytes the pixels
    // fill.
    const uint64_t minimum = (static_cast<uint64_t>(sizl.cx) * bits + 31) / 32 * 4;
    const uint64_t stride = pvBits ? static_cast<uint64_t>(lWidth) : minimum;
    const uint64_t total = stride * static_cast<uint64_t>(sizl.cy);
    if (lWidth < 0 || stride < (static_cast<uint64_t>(sizl.cx) * bits + 7) / 8 ||
        total > (uint64_t(1) << 31)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    auto bitmap = std::make_unique<EngineBitmap>();
    uint8_t* base = static_cast<uint8_t*>(pvBits);
    if (!base) {
        bitmap->owned.assign(static_cast<size_t>(total), 0);
        base = bitmap->owned.data();
    }
    SURFOBJ& so = bitmap->surface;
    so.sizlBitmap = sizl;
    so.cjBits = static_cast<ULONG>(total);
    so.pvBits = base;
    so.iBitmapFormat = iFormat;
    so.iType = STYPE_BITMAP;
    so.fjBitmap = static_cast<USHORT>(fl & BMF_TOPDOWN);
    if (fl & BMF_TOPDOWN) {
        so.pvScan0 = base;
        so.lDelta = static_cast<LONG>(stride);
    } else {
        // Three rows of 32 bytes put pvScan0 at base + 64 with lDelta -32, so row 2 is found at
        // base.
        so.pvScan0 = base + stride * static_cast<uint64_t>(sizl.cy - 1);
        so.lDelta = -static_cast<LONG>(stride);
    }
    std::lock_guard lock(Bitmaps().mutex);
    const uintptr_t id = Bitmaps().next;
    Bitmaps().next += 8;
    HSURF handle = reinterpret_cast<HSURF>(id);
    so.hsurf = handle;
    Bitmaps().bitmaps[id] = std::move(bitmap);
    return handle;
}

SURFOBJ* EngLockSurface(HSURF hsurf) {
    std::lock_guard lock(Bitmaps().mutex);
    auto it = Bitmaps().bitmaps.find(reinterpret_cast<uintptr_t>(hsurf));
    if (it == Bitmaps().bitmaps.end()) return nullptr;
    ++it->second->locks;
    return &it->second->surface;
}

void EngUnlockSurface(SURFOBJ* pso) {
    if (!pso) return;
    std::lock_guard lock(Bitmaps().mutex);
    auto it = Bitmaps().bitmaps.find(reinterpret_cast<uintptr_t>(pso->hsurf));
    if (it != Bitmaps().bitmaps.end() && it->second->locks > 0) --it->second->locks;
}

BOOL EngDeleteSurface(HSURF hsurf) {
    std::lock_guard lock(Bitmaps().mutex);
    return Bitmaps().bitmaps.erase(reinterpret_cast<uintptr_t>(hsurf)) ? TRUE : FALSE;
}

ULONG XLATEOBJ_iXlate(XLATEOBJ* pxlo, ULONG iColor) {
    if (!pxlo || (pxlo->flXlate & XO_TRIVIAL)) return iColor;
    if (pxlo->flXlate & XO_TABLE) {
        if (!pxlo->pulXlate || iColor >= pxlo->cEntries) return 0xFFFFFFFF;
        return pxlo->pulXlate[iColor];
    }
    const ULONG high = pxlo->keepHighByte ? (iColor & 0xFF000000) : 0;
    switch (pxlo->iSrcType) {
        case PAL_RGB:
            // Swaps the outer bytes: 0x112233 becomes 0x332211.
            return high | ((iColor & 0xFF) << 16) | (iColor & 0xFF00) | ((iColor >> 16) & 0xFF);
        case PAL_BITFIELDS:
            return high | (Field8(iColor, pxlo->flRed) << 16) |
                   (Field8(iColor, pxlo->flGreen) << 8) | Field8(iColor, pxlo->flBlue);
        default:
            return high | (iColor & 0xFFFFFF);
    }
}

void* BRUSHOBJ_pvGetRbrush(BRUSHOBJ* pbo) {
    if (!pbo) return nullptr;
    // A form already present is returned without asking again. The callback has to set pvRbrush
    // itself, for instance through BRUSHOBJ_pvAllocRbrush; no lock is held here, so it can take
    // the brush table's mutex.
    if (!pbo->pvRbrush && pbo->pfnRealize && !pbo->pfnRealize(pbo, pbo->realizeContext))
        return nullptr;
    return pbo->pvRbrush;
}

namespace {

struct BrushBlocks {
    std::mutex mutex;
    // The key is the brush's address, so ReleaseBrushRealization has to run before the BRUSHOBJ
    // goes away, or its block stays here.
    std::map<const BRUSHOBJ*, std::unique_ptr<uint8_t[]>> blocks;
};

BrushBlocks& Brushes() {
    static BrushBlocks table;
    return table;
}

void PutPixel(uint8_t* row, LONG x, ULONG bits, ULONG colour) {
    switch (bits) {
        case 1: {
            // The leftmost pixel is the highest bit: x = 10 is bit 0x20 of byte 1.
            const uint8_t bit = static_cast<uint8_t>(0x80 >> (x % 8));
            row[x / 8] = (colour & 1) ? (row[x / 8] | bit) : (row[x / 8] & ~bit);
            break;
        }
        case 4: {
            uint8_t& b = row[x / 2];
            b = (x % 2) ? ((b & 0xF0) | (colour & 0xF)) : ((b & 0x0F) | ((colour & 0xF) << 4));
            break;
        }
        default:
            for (ULONG k = 0; k < bits / 8; ++k)
                row[static_cast<size_t>(x) * (bits / 8) + k] =
                    static_cast<uint8_t>(colour >> (8 * k));
    }
}

}  // namespace

void* BRUSHOBJ_pvAllocRbrush(BRUSHOBJ* pbo, ULONG cj) {
    if (!pbo || cj == 0) return nullptr;
    std::unique_ptr<uint8_t[]> block(new (std::nothrow) uint8_t[cj]());
    if (!block) return nullptr;
    BrushBlocks& t = Brushes();
    std::lock_guard lock(t.mutex);
    // Taken before the move, which leaves `block` null. Assigning the map entry then frees an
    // earlier block of the same brush.
    pbo->pvRbrush = block.get();
    t.blocks[pbo] = std::move(block);
    return pbo->pvRbrush;
}

namespace qz {
void ReleaseBrushRealization(BRUSHOBJ* pbo) {
    if (!pbo) return;
    BrushBlocks& t = Brushes();
    std::lock_guard lock(t.mutex);
    auto it = t.blocks.find(pbo);
    if (it == t.blocks.end()) return;
    // Clears the pointer only while it still names this block, so a pointer set by someone else is
    // kept.
    if (pbo->pvRbrush == it->second.get()) pbo->pvRbrush = nullptr;
    t.blocks.erase(it);
}
}  // namespace qz

BOOL EngEraseSurface(SURFOBJ* pso, RECTL* prcl, ULONG iColor) {
    if (!pso || !prcl) return FALSE;
    {
        std::lock_guard lock(Bitmaps().mutex);
        auto it = Bitmaps().bitmaps.find(reinterpret_cast<uintptr_t>(pso->hsurf));
        // The address must match as well as the handle, so a copy of a SURFOBJ is refused.
        if (it == Bitmaps().bitmaps.end() || &it->second->surface != pso) return FALSE;
    }
    const ULONG bits = BitsPerPixelOfFormat(pso->iBitmapFormat);
    if (bits == 0) return FALSE;
    // Edges may come swapped and reach outside: left 12 and right -3 on a 10-pixel row become 0 to
    // 10, right excluded. A rectangle wholly outside paints nothing and still answers TRUE.
    const LONG left = std::max<LONG>(0, std::min(prcl->left, prcl->right));
    const LONG right = std::min<LONG>(pso->sizlBitmap.cx, std::max(prcl->left, prcl->right));
    const LONG top = std::max<LONG>(0, std::min(prcl->top, prcl->bottom));
    const LONG bottom = std::min<LONG>(pso->sizlBitmap.cy, std::max(prcl->top, prcl->bottom));
    for (LONG y = top; y < bottom; ++y) {
        auto* row = static_cast<uint8_t*>(pso->pvScan0) + static_cast<ptrdiff_t>(y) * pso->lDelta;
        for (LONG x = left; x < right; ++x) PutPixel(row, x, bits, iColor);
    }
    return TRUE;
}
