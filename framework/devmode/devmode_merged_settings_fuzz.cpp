// Fuzz target: a merged DEVMODE (public part of any dmSize, core part and
// private block as an application left them) handed to what the DEVMODE
// handler applies after a merge, on either core: the render plug-in's
// emulation and locked settings, or the configuration plug-in's first-use and
// customized defaults and the public/private reconciliation.
// Input: one flag byte (bit 0 PostScript core, bit 1 the render plug-in's
// handler), then the DEVMODE. Nothing may be read or written outside it.
// The printer and the handlers are made once per process.
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "framework/description/dqd_singleton.h"
#include "framework/devmode/devmode_handler.h"
#include "framework/devmode/private_devmode.h"
#include "framework/devmode/testing/devmode_fuzz_printer.h"
#include "framework/model/core_kind.h"

namespace {

std::unique_ptr<Qzpf::CDQDSingleton> cache;
// By core, then the configuration and the render plug-in's handler.
std::unique_ptr<Qzpf::CDevmodeHandler> handlers[2][2];

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    // A customized driver with locked colour, resolution and tray, and a
    // DEVMODE emulation section.
    HANDLE printer = qztest::InstallDevmodeFuzzPrinter("merged-settings");
    cache = std::make_unique<Qzpf::CDQDSingleton>();
    for (int core : {Qzpf::kCoreKindUnidrv, Qzpf::kCoreKindPostScript}) {
        Qzpf::SetProcessCoreKind(core);
        handlers[core][0] = std::make_unique<Qzpf::CDevmodeHandler>(
            printer, Qzpf::kDevmodeCallerConfig, cache.get());
        handlers[core][1] = std::make_unique<Qzpf::CDevmodeHandler>(
            printer, Qzpf::kDevmodeCallerRender, cache.get());
    }
    std::atexit([] {
        for (auto& core : handlers)
            for (auto& h : core) h.reset();
        cache.reset();
    });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    const BYTE flags = data[0];
    const int core = (flags & 1) ? Qzpf::kCoreKindPostScript : Qzpf::kCoreKindUnidrv;
    Qzpf::SetProcessCoreKind(core);
    // The DEVMODE as long as its own sizes say, in an exact-size buffer.
    std::vector<BYTE> devmode(data + 1, data + size);
    if (devmode.size() < offsetof(DEVMODEW, dmFields)) return 0;
    WORD dmSize = 0;
    WORD dmExtra = 0;
    std::memcpy(&dmSize, devmode.data() + offsetof(DEVMODEW, dmSize), sizeof dmSize);
    std::memcpy(&dmExtra, devmode.data() + offsetof(DEVMODEW, dmDriverExtra), sizeof dmExtra);
    if (dmSize < offsetof(DEVMODEW, dmFields)) return 0;
    devmode.resize(size_t{dmSize} + dmExtra, 0);
    auto* dm = reinterpret_cast<DEVMODEW*>(devmode.data());

    std::span<BYTE> block = Qzpf::FindPrivateDevmodeBytes(std::span<BYTE>(devmode), core);
    Qzpf::CDevmodeHandler& handler = *handlers[core][(flags >> 1) & 1];
    OEMDMPARAM param{};
    param.cbSize = sizeof param;
    param.pPublicDMIn = dm;
    param.pPublicDMOut = dm;
    param.pOEMDMIn = block.empty() ? nullptr : block.data();
    param.pOEMDMOut = block.empty() ? nullptr : block.data();
    param.cbBufSize = static_cast<DWORD>(block.size());
    // As the plug-ins do after a merge: the render plug-in's emulation and
    // locked settings, the configuration plug-in's first-use and customized
    // defaults with the reconciliation.
    if (flags & 2) {
        handler.ApplyDevmodeEmulation(&param);
        handler.LoadSettingsFromDefaults(dm, block, nullptr);
    } else {
        handler.LoadSettingsFromDevmode(dm, block, nullptr);
    }
    return 0;
}
