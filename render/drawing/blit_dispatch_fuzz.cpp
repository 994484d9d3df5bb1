// Fuzz target: blits as an application's drawing reaches the blit hooks,
// from arbitrary bytes: the four-byte raster operation, the call kind, the
// destination and source rectangles and points (any order and size), a
// source bitmap of any format and size with its bits and colour table, a
// mask, a brush, and a clip of any complexity (a complex one with its own
// path), dispatched by the blit conversion over a record with its drawer and
// output state; the masked blit of TransparentBlt and AlphaBlend too.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "platform/gdi/ddi_objects.h"
#include "platform/gdi/ddi_paths.h"
#include "platform/gdi/ddi_seams.h"
#include "render/device/output_state_setup.h"
#include "render/drawing/draw_convert.h"
#include "render/drawing/drawer.h"
#include "render/drawing/path_convert.h"
#include "render/encoder/encoder.h"
#include "render/host/output_state.h"
#include "render/host/render_pdev.h"
#include "render/settings/oem_pdev.h"
#include "render/testing/null_render_core.h"

namespace {

// The format is drawn as an index from 0 to 5, so a change to this list needs that range changed
// too.
constexpr ULONG kFormats[] = {BMF_1BPP, BMF_4BPP, BMF_8BPP, BMF_16BPP, BMF_24BPP, BMF_32BPP};

// An engine bitmap of the fuzzer's format and size, its bits from the input.
struct Bitmap {
    HSURF handle = nullptr;
    SURFOBJ* so = nullptr;
    // Width and height run from 1 to 48, so no empty bitmap is asked for. A failed creation or
    // lock leaves so null, and the blits then receive a null surface.
    Bitmap(FuzzedDataProvider& in, ULONG format) {
        const LONG width = in.ConsumeIntegralInRange<LONG>(1, 48);
        const LONG height = in.ConsumeIntegralInRange<LONG>(1, 48);
        handle = EngCreateBitmap({width, height}, 0, format, in.ConsumeBool() ? BMF_TOPDOWN : 0,
                                 nullptr);
        so = handle ? EngLockSurface(handle) : nullptr;
        if (!so) return;
        // The stride is negative for one of the two row orders, and the byte count needs only its
        // magnitude.
        const LONG stride = so->lDelta < 0 ? -so->lDelta : so->lDelta;
        const std::vector<uint8_t> bits =
            in.ConsumeBytes<uint8_t>(static_cast<size_t>(stride) * static_cast<size_t>(height));
        // pvBits is the lowest address of the bits in either row order, so a copy from there stays
        // inside the buffer. ConsumeBytes gives fewer bytes when the input runs short, hence
        // bits.size() as the length.
        auto* first = static_cast<uint8_t*>(so->pvBits);
        if (first && !bits.empty()) std::memcpy(first, bits.data(), bits.size());
    }
    ~Bitmap() {
        if (so) EngUnlockSurface(so);
        if (handle) EngDeleteSurface(handle);
    }
    Bitmap(const Bitmap&) = delete;
    Bitmap& operator=(const Bitmap&) = delete;
};

// The edges are drawn independently, so left may exceed right, and 40000 lies beyond the signed
// 16-bit limit of 32767. Once the input is used up a draw gives its lower bound, here -40000.
RECTL Rect(FuzzedDataProvider& in) {
    RECTL r;
    r.left = in.ConsumeIntegralInRange<LONG>(-40000, 40000);
    r.top = in.ConsumeIntegralInRange<LONG>(-40000, 40000);
    r.right = in.ConsumeIntegralInRange<LONG>(-40000, 40000);
    r.bottom = in.ConsumeIntegralInRange<LONG>(-40000, 40000);
    return r;
}

POINTL Point(FuzzedDataProvider& in) {
    return POINTL{in.ConsumeIntegralInRange<LONG>(-100, 100),
                  in.ConsumeIntegralInRange<LONG>(-100, 100)};
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // Made once and shared by later inputs of the process, unlike the device record below, which
    // is new for each.
    static qztest::NullRenderCore core("qz_blit_fuzz");
    FuzzedDataProvider in(data, size);
    RENDER_PDEV pdev;
    pdev.core = &core;
    pdev.encoder = CreateEncoder(&core, nullptr);
    pdev.output = CreateOutputState(nullptr);
    pdev.drawing.drawer = CreateDrawer(&pdev, 0);
    pdev.pageEmission.emissionFlags =
        kPageDocumentOpen | kPageEmissionStarted | kPageSheetSideOpen | kPageHasContent;
    COemPDEV oem;
    oem.renderPdev = &pdev;
    // The surface leads to the record by the chain dhpdev, DEVOBJ, pdevOEM, renderPdev, so each
    // link must be set before the blits.
    DEVOBJ devobj{};
    devobj.pdevOEM = &oem;
    SURFOBJ device{};
    device.dhpdev = reinterpret_cast<DHPDEV>(&devobj);
    device.iType = STYPE_DEVICE;
    qz::SetEngineResultForTest(in.ConsumeBool());

    const ROP4 rop4 = in.ConsumeIntegral<uint16_t>();
    const int kind = in.ConsumeIntegralInRange<int>(BLIT_COPYBITS, BLIT_MASKED);
    RECTL destination = Rect(in), source = Rect(in);
    POINTL from = Point(in), maskAt = Point(in), brushOrigin = Point(in);
    Bitmap bitmap(in, kFormats[in.ConsumeIntegralInRange<size_t>(0, 5)]);
    Bitmap mask(in, BMF_1BPP);
    // With 0 to 256 entries the table may be shorter than the bitmap's indices need: 10 entries,
    // say, under an 8-bit pixel of 200.
    std::vector<ULONG> entries(in.ConsumeIntegralInRange<size_t>(0, 256));
    for (ULONG& e : entries) e = in.ConsumeIntegral<uint32_t>();
    XLATEOBJ xlate{
        1, XO_TABLE, PAL_INDEXED, PAL_BGR, static_cast<ULONG>(entries.size()), entries.data(),
        0, 0,        0,           FALSE};
    BRUSHOBJ brush{in.ConsumeIntegral<uint32_t>(), nullptr, 0, nullptr, nullptr};
    CLIPOBJ clip{};
    clip.iDComplexity = in.ConsumeIntegralInRange<BYTE>(0, 3);
    clip.rclBounds = Rect(in);
    PATHOBJ* region = EngCreatePath();
    std::vector<POINTFIX> corners(in.ConsumeIntegralInRange<size_t>(0, 8));
    for (POINTFIX& p : corners)
        p = POINTFIX{in.ConsumeIntegral<int32_t>(), in.ConsumeIntegral<int32_t>()};
    // One corner gives a move and a line call with no points; no corners leave the path empty.
    if (!corners.empty()) {
        PATHOBJ_bMoveTo(region, corners[0]);
        PATHOBJ_bPolyLineTo(region, corners.data() + 1, static_cast<ULONG>(corners.size() - 1));
        PATHOBJ_bCloseFigure(region);
    }
    qz::SetClipPath(&clip, region);
    // The low bits decide which optional arguments are passed and which are null. With 11 (1 + 2 +
    // 8) the mask, clip and source rectangle go in, while the colour table, mask point and brush
    // stay null. Bit 64 goes to the masked blit alone, and bit 2 sets the clip of both calls.
    const uint8_t use = in.ConsumeIntegral<uint8_t>();

    if (pdev.drawing.drawer && pdev.output) {
        ResetClipCache(&pdev);
        ConvertBlit(&device, bitmap.so, (use & 1) ? mask.so : nullptr, (use & 2) ? &clip : nullptr,
                    (use & 4) ? &xlate : nullptr, &destination, (use & 8) ? &source : nullptr,
                    &from, (use & 16) ? &maskAt : nullptr, (use & 32) ? &brush : nullptr,
                    &brushOrigin, rop4, kind, nullptr, 3);
        ConvertMaskedBlit(&device, bitmap.so, bitmap.so, mask.so, (use & 2) ? &clip : nullptr,
                          &xlate, nullptr, &destination, &source, use & 64);
        EmitPendingBands(&pdev);
    }
    // The path is detached before it is deleted, so that the clip does not keep a pointer to a
    // freed path.
    qz::SetClipPath(&clip, nullptr);
    EngDeletePath(region);
    qz::ClearEngineCallsForTest();
    DestroyDrawer(pdev.drawing.drawer);
    FreeOutputState(pdev.output);
    pdev.output = nullptr;
    oem.renderPdev = nullptr;
    DestroyEncoder(pdev.encoder);
    return 0;
}
