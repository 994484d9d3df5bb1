// Escapes from any application on the device context: the FourCC escapes
// and the DrvEscape body over (escape, input bytes, output size), with the
// job, announcement, sheet and gate state chosen by the input. Layout: byte
// 0 picks the escape, bytes 1-2 the output size (at most 4096), byte 3 the
// state bits; the rest is the escape's input, in a buffer of its own size.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "platform/base/sysinfo.h"
#include "render/escapes/drv_escape.h"
#include "render/escapes/fourcc_escapes.h"
#include "render/testing/null_render_core.h"
#include "render/testing/table_manager.h"

namespace {

constexpr uint32_t kEscapes[] = {
    0x515A446A, 0x515A446C, 0x515A446D, 0x515A446E, 0x515A446F, 0x515A5056, 8,      17,
    19,         20,         0x1071,     0x1072,     0x1073,     0x1074,     0x1078, 0x1080,
    0x5001,     0x5003,     0x5004,     0x5006,     0x5007,     0x5008,     0x500d, 0x5028,
    0x5029,     0x502b,     0x502e,     0x5033,     0x5034,     0x5043,     0x5044, 0x15001,
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 4) return 0;
    const uint32_t escape = kEscapes[data[0] % std::size(kEscapes)];
    const size_t outSize = (data[1] | data[2] << 8) % 4097;
    const uint8_t state = data[3];
    std::vector<uint8_t> in(data + 4, data + size);
    std::vector<uint8_t> out(outSize);

    qztest::NullRenderCore core("qz_escape_fuzz");
    rendertest::TablePdev pdev;
    auto record = std::make_unique<RENDER_PDEV>();
    record->core = &core;
    record->pdevObject = &pdev;
    pdev.renderPdev = record.get();
    if (state & 1) pdev.SetJob(std::make_unique<COemJob>());
    pdev.state = (state >> 1) & 3;
    if (state & 8)
        record->pageEmission.emissionFlags =
            kPageDocumentOpen | kPageEmissionStarted | kPageSheetSideOpen | kPageHasContent;
    record->pesc.gate = (state >> 4) & 1;
    record->jobSettings.nup = (state >> 5) & 1 ? 4 : 1;
    record->jobSettings.headerVersion = 0x3000000;
    record->jobSettings.annotation[0] = record->jobSettings.annotation[1] = (state >> 6) & 1;
    DEVOBJ devobj{};
    devobj.pdevOEM = &pdev;
    SURFOBJ surface{};
    surface.dhpdev = reinterpret_cast<DHPDEV>(&devobj);

    void* input = in.empty() ? nullptr : in.data();
    void* output = out.empty() ? nullptr : out.data();
    COemEscapeHandler handler;
    if (handler.Dispatch(&surface, escape, static_cast<ULONG>(in.size()), input,
                         static_cast<ULONG>(out.size()), output) == 0)
        HandleDrvEscape(&surface, escape, static_cast<ULONG>(in.size()), input,
                        static_cast<ULONG>(out.size()), output);
    FreeHeaderFooterBlock(record.get());
    if (record->markingBlocks[1].data) GlobalFree(record->markingBlocks[1].data);
    return 0;
}
