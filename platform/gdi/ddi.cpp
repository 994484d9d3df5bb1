/*
 * Keeps the engine's palettes in a handle table and answers the engine's drawing calls without
 * drawing. Palettes are made, queried and deleted by number. Each drawing entry ignores its
 * arguments, logs its name in one shared record and returns that record's result, which tests set,
 * read and clear through the qz functions. The palette table and the record have separate locks,
 * and no function here holds both.
 */
#include "platform/gdi/ddi.h"

#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "platform/base/lasterror.h"
#include "platform/gdi/ddi_objects.h"
#include "platform/gdi/ddi_seams.h"

namespace {

struct Palette {
    ULONG mode;
    std::vector<ULONG> colours;
};

struct PaletteTable {
    std::mutex mutex;
    std::map<ULONG, Palette> palettes;
    // Starts at 1 because 0 means no palette; deleting a palette does not give its number back.
    ULONG next = 1;
};

PaletteTable& Palettes() {
    static PaletteTable table;
    return table;
}

}  // namespace

HPALETTE EngCreatePalette(ULONG iMode, ULONG cColors, ULONG* pulColors, ULONG, ULONG, ULONG) {
    if (iMode != PAL_INDEXED && iMode != PAL_BITFIELDS && iMode != PAL_RGB && iMode != PAL_BGR) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    // Only an indexed palette needs entries: 1 to 256 of them from a non-null array. The other
    // modes don't look at cColors or pulColors, so PAL_BGR with 0 and null succeeds.
    if (iMode == PAL_INDEXED && (cColors == 0 || !pulColors || cColors > 256)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    Palette palette{iMode, {}};
    // The entries are copied, so the caller may free its array after the call.
    if (iMode == PAL_INDEXED) palette.colours.assign(pulColors, pulColors + cColors);
    auto& table = Palettes();
    std::lock_guard<std::mutex> lock(table.mutex);
    const ULONG handle = table.next++;
    table.palettes.emplace(handle, std::move(palette));
    return handle;
}

BOOL EngDeletePalette(HPALETTE hpal) {
    auto& table = Palettes();
    std::lock_guard<std::mutex> lock(table.mutex);
    // erase answers how many entries went, so a second delete of the same handle, or a delete of
    // 0, ends here.
    if (table.palettes.erase(hpal) == 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    return TRUE;
}

LONG EngLivePaletteCount() {
    auto& table = Palettes();
    std::lock_guard<std::mutex> lock(table.mutex);
    return static_cast<LONG>(table.palettes.size());
}

ULONG EngGetPaletteMode(HPALETTE hpal) {
    auto& table = Palettes();
    std::lock_guard<std::mutex> lock(table.mutex);
    auto it = table.palettes.find(hpal);
    // 0 can't be mistaken for a mode, as the PAL_ values accepted at creation are nonzero.
    return it == table.palettes.end() ? 0 : it->second.mode;
}

namespace {

struct EngineRecord {
    std::mutex mutex;
    std::vector<std::string> calls;
    BOOL result = TRUE;
};

EngineRecord& Engine() {
    static EngineRecord record;
    return record;
}

BOOL RecordEngineCall(const char* name) {
    auto& e = Engine();
    std::lock_guard<std::mutex> lock(e.mutex);
    e.calls.emplace_back(name);
    return e.result;
}

}  // namespace

BOOL EngGradientFill(SURFOBJ*, CLIPOBJ*, XLATEOBJ*, TRIVERTEX*, ULONG, LPVOID, ULONG, RECTL*,
                     POINTL*, ULONG) {
    return RecordEngineCall("EngGradientFill");
}

BOOL EngLineTo(SURFOBJ*, CLIPOBJ*, BRUSHOBJ*, LONG, LONG, LONG, LONG, RECTL*, MIX) {
    return RecordEngineCall("EngLineTo");
}

BOOL EngPlgBlt(SURFOBJ*, SURFOBJ*, SURFOBJ*, CLIPOBJ*, XLATEOBJ*, COLORADJUSTMENT*, POINTL*,
               POINTFIX*, RECTL*, POINTL*, ULONG) {
    return RecordEngineCall("EngPlgBlt");
}

BOOL EngBitBlt(SURFOBJ*, SURFOBJ*, SURFOBJ*, CLIPOBJ*, XLATEOBJ*, RECTL*, POINTL*, POINTL*,
               BRUSHOBJ*, POINTL*, ROP4) {
    return RecordEngineCall("EngBitBlt");
}

BOOL EngStretchBltROP(SURFOBJ*, SURFOBJ*, SURFOBJ*, CLIPOBJ*, XLATEOBJ*, COLORADJUSTMENT*, POINTL*,
                      RECTL*, RECTL*, POINTL*, ULONG, BRUSHOBJ*, ROP4) {
    return RecordEngineCall("EngStretchBltROP");
}

BOOL EngTransparentBlt(SURFOBJ*, SURFOBJ*, CLIPOBJ*, XLATEOBJ*, RECTL*, RECTL*, ULONG, ULONG) {
    return RecordEngineCall("EngTransparentBlt");
}

BOOL EngAlphaBlend(SURFOBJ*, SURFOBJ*, CLIPOBJ*, XLATEOBJ*, RECTL*, RECTL*, BLENDOBJ*) {
    return RecordEngineCall("EngAlphaBlend");
}

namespace qz {

std::vector<std::string> EngineCallsForTest() {
    auto& e = Engine();
    std::lock_guard<std::mutex> lock(e.mutex);
    // A copy made under the lock, so the caller's list doesn't change as more calls are recorded.
    return e.calls;
}

void SetEngineResultForTest(BOOL result) {
    auto& e = Engine();
    std::lock_guard<std::mutex> lock(e.mutex);
    e.result = result;
}

void ClearEngineCallsForTest() {
    auto& e = Engine();
    std::lock_guard<std::mutex> lock(e.mutex);
    e.calls.clear();
    // Clearing also undoes SetEngineResultForTest, so a wanted failure must be set after the
    // clear.
    e.result = TRUE;
}

}  // namespace qz
