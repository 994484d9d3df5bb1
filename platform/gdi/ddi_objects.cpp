#include "platform/gdi/ddi_objects.h"

#include <cstdint>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

#include "platform/base/lasterror.h"

namespace {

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
    if (mask == 0) return 0;
    int shift = 0;
    while (!(mask & (1u << shift))) ++shift;
    int width = 0;
    while (shift + width < 32 && (mask & (1u << (shift + width)))) ++width;
    ULONG v = (value & mask) >> shift;
    if (width >= 8) return v >> (width - 8);
    // Repeat the high bits into the low ones: 0x1F of five bits is 0xFF.
    ULONG out = 0;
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
    if (!pbo->pvRbrush && pbo->pfnRealize && !pbo->pfnRealize(pbo, pbo->realizeContext))
        return nullptr;
    return pbo->pvRbrush;
}
