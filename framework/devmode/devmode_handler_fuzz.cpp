// Fuzz target: an application's DEVMODE handed to the DEVMODE handler's
// convert and merge (any bytes, any size words), into a valid output DEVMODE
// of either core.
// Input: a 13-byte head (flags: bit 0 the configuration plug-in's handler, bit
// 1 merge, bit 2 the input's private part at the offset that follows, bit 3
// the PostScript core; an input private-part offset; the output's dmFields,
// dmPaperSize, dmPaperWidth, dmPaperLength), then the input DEVMODE.
// Nothing may be read outside the input or written outside the output.
// The printer, its stored default and the handlers are made once per process.
#include <algorithm>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <vector>

#include "framework/description/dqd_singleton.h"
#include "framework/devmode/devmode_handler.h"
#include "framework/devmode/private_devmode.h"
#include "framework/devmode/testing/devmode_fuzz_printer.h"
#include "framework/model/core_kind.h"

namespace {

constexpr size_t kHead = 13;

struct Core {
    int kind = Qzpf::kCoreKindUnidrv;
    std::unique_ptr<Qzpf::CDevmodeHandler> handlers[2];  // render, configuration
    std::vector<BYTE> output;  // the core's DEVMODE with a fresh private block
    size_t blockAt = 0;
    DWORD blockSize = 0;
};

std::unique_ptr<Qzpf::CDQDSingleton> cache;
Core cores[2];

template <typename T>
T Take(const uint8_t* data, size_t at) {
    T value;
    std::memcpy(&value, data + at, sizeof value);
    return value;
}

void SetUp(HANDLE printer, Core& core, int kind) {
    core.kind = kind;
    Qzpf::SetProcessCoreKind(kind);
    core.handlers[0] =
        std::make_unique<Qzpf::CDevmodeHandler>(printer, Qzpf::kDevmodeCallerRender, cache.get());
    core.handlers[1] =
        std::make_unique<Qzpf::CDevmodeHandler>(printer, Qzpf::kDevmodeCallerConfig, cache.get());
    core.blockSize = core.handlers[1]->GetPrivateDevmodeSize();
    if (core.blockSize < Qzpf::kPrivateDevmodeHeaderSize || core.blockSize > 4096) std::abort();
    core.output = qztest::FuzzCoreDevmode(kind);
    core.blockAt = core.output.size();
    auto* pub = reinterpret_cast<DEVMODEW*>(core.output.data());
    pub->dmDriverExtra = static_cast<WORD>(pub->dmDriverExtra + core.blockSize);
    core.output.resize(core.output.size() + core.blockSize, 0);
    std::span<BYTE> block(core.output.data() + core.blockAt, core.blockSize);
    core.handlers[1]->InitPrivateHeader(block);
    core.handlers[1]->FillPrivateHeaderModel(block, nullptr);
    // The printer's stored default: the handlers answer its size from their cache.
    if (!core.handlers[1]->SaveDefaultPrivateDevmode(block)) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    HANDLE printer = qztest::InstallDevmodeFuzzPrinter("devmode-handler");
    cache = std::make_unique<Qzpf::CDQDSingleton>();
    SetUp(printer, cores[0], Qzpf::kCoreKindUnidrv);
    SetUp(printer, cores[1], Qzpf::kCoreKindPostScript);
    std::atexit([] {
        for (Core& core : cores)
            for (auto& h : core.handlers) h.reset();
        cache.reset();
    });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < kHead) return 0;
    const BYTE flags = data[0];
    Core& core = cores[(flags >> 3) & 1];
    Qzpf::SetProcessCoreKind(core.kind);
    // An exact-size copy, so that the sanitizer sees any access past its end.
    std::vector<BYTE> in = qztest::SpoolerDevmode(data + kHead, size - kHead);
    if (in.empty()) return 0;
    const WORD dmSize = Take<WORD>(in.data(), offsetof(DEVMODEW, dmSize));

    std::vector<BYTE> out = core.output;
    auto* pub = reinterpret_cast<DEVMODEW*>(out.data());
    pub->dmFields = Take<DWORD>(data, 3);
    pub->dmPaperSize = Take<SHORT>(data, 7);
    pub->dmPaperWidth = Take<SHORT>(data, 9);
    pub->dmPaperLength = Take<SHORT>(data, 11);

    // Where the core would put the input's private part, or anywhere in it.
    size_t at = Take<WORD>(data, 1);
    if (!(flags & 4)) {
        at = size_t{dmSize} + Qzpf::GetCorePartSize(in, core.kind).value_or(0);
    }
    OEMDMPARAM param{};
    param.cbSize = sizeof param;
    param.hPrinter = nullptr;
    param.pPublicDMIn = reinterpret_cast<DEVMODEW*>(in.data());
    param.pOEMDMIn = in.data() + std::min(at, in.size());
    param.pPublicDMOut = pub;
    param.pOEMDMOut = out.data() + core.blockAt;
    param.cbBufSize = core.blockSize;
    Qzpf::CDevmodeHandler& handler = *core.handlers[flags & 1];
    if (flags & 2)
        handler.MergePrivateDevmode(&param);
    else
        handler.ConvertPrivateDevmode(&param);
    return 0;
}
