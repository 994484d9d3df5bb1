// Fuzz target: an application's DEVMODE handed to the configuration plug-in
// object's DevMode (convert or merge into a valid output DEVMODE, the merged
// settings then loaded into its model) and to its device-capability answer,
// on either core.
// Input: a 3-byte head (flags: bit 0 the PostScript core, bit 1 merge, bit 2
// the input's private part at the offset that follows, bits 3 to 7 the
// capability asked; an input private-part offset), then the input DEVMODE.
// Nothing may be read outside the input or written outside the output.
// The printer, the plug-in objects with their core helpers and the default
// output DEVMODEs are made once per process.
#include <algorithm>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "config/core/oem_ui.h"
#include "framework/devmode/private_devmode.h"
#include "framework/devmode/testing/devmode_fuzz_printer.h"
#include "framework/model/core_kind.h"

namespace {

constexpr size_t kHead = 3;

struct Core {
    int kind = Qzpf::kCoreKindUnidrv;
    IUnknown* helper = nullptr;
    Qzpf::IOemUI* ui = nullptr;
    std::vector<BYTE> fresh;  // the plug-in's default DEVMODE, merged once
    size_t blockAt = 0;
};

HANDLE printer = nullptr;
Core cores[2];

void SetUp(Core& core, int kind) {
    core.kind = kind;
    std::vector<BYTE> devmode = qztest::FuzzCoreDevmode(kind, &core.helper);
    core.ui = new Qzpf::IOemUI();
    if (core.ui->PublishDriverInterface(core.helper) != S_OK) std::abort();
    OEMDMPARAM size{};
    size.cbSize = sizeof size;
    size.hPrinter = printer;
    if (core.ui->DevMode(OEMDM_SIZE, &size) != S_OK || size.cbBufSize < 32 || size.cbBufSize > 4096)
        std::abort();
    core.blockAt = devmode.size();
    devmode.resize(devmode.size() + size.cbBufSize, 0);
    auto* pub = reinterpret_cast<DEVMODEW*>(devmode.data());
    pub->dmDriverExtra = static_cast<WORD>(pub->dmDriverExtra + size.cbBufSize);
    OEMDMPARAM fill{};
    fill.cbSize = sizeof fill;
    fill.hPrinter = printer;
    fill.pPublicDMIn = pub;
    fill.pPublicDMOut = pub;
    fill.pOEMDMOut = devmode.data() + core.blockAt;
    fill.cbBufSize = size.cbBufSize;
    if (core.ui->DevMode(OEMDM_DEFAULT, &fill) != S_OK) std::abort();
    // The output is the default as the core keeps it after its first merge:
    // first-use defaults applied (an input block still may ask for them).
    std::vector<BYTE> in = devmode;
    fill.pPublicDMIn = reinterpret_cast<DEVMODEW*>(in.data());
    fill.pOEMDMIn = in.data() + core.blockAt;
    if (core.ui->DevMode(OEMDM_MERGE, &fill) != S_OK) std::abort();
    core.fresh = std::move(devmode);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    printer = qztest::InstallDevmodeFuzzPrinter("oem-ui");
    SetUp(cores[0], Qzpf::kCoreKindUnidrv);
    SetUp(cores[1], Qzpf::kCoreKindPostScript);
    std::atexit([] {
        for (Core& core : cores) {
            if (core.ui) core.ui->Release();
            if (core.helper) core.helper->Release();
            core.ui = nullptr;
            core.helper = nullptr;
        }
    });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < kHead) return 0;
    const BYTE flags = data[0];
    Core& core = cores[flags & 1];
    Qzpf::SetProcessCoreKind(core.kind);
    std::vector<BYTE> in = qztest::SpoolerDevmode(data + kHead, size - kHead);
    if (in.empty()) return 0;
    WORD dmSize = 0;
    std::memcpy(&dmSize, in.data() + offsetof(DEVMODEW, dmSize), sizeof dmSize);

    // Where the core would put the input's private part, or anywhere in it.
    size_t at = size_t{data[1]} | (size_t{data[2]} << 8);
    if (!(flags & 4)) at = size_t{dmSize} + Qzpf::GetCorePartSize(in, core.kind).value_or(0);
    std::vector<BYTE> out = core.fresh;
    OEMDMPARAM param{};
    param.cbSize = sizeof param;
    param.hPrinter = printer;
    param.pPublicDMIn = reinterpret_cast<DEVMODEW*>(in.data());
    param.pOEMDMIn = in.data() + std::min(at, in.size());
    param.pPublicDMOut = reinterpret_cast<DEVMODEW*>(out.data());
    param.pOEMDMOut = out.data() + core.blockAt;
    param.cbBufSize = static_cast<DWORD>(out.size() - core.blockAt);
    core.ui->DevMode(flags & 2 ? OEMDM_MERGE : OEMDM_CONVERT, &param);

    // A capability asked with the application's DEVMODE and a private part anywhere.
    DWORD result = 0;
    core.ui->DeviceCapabilities(nullptr, printer, nullptr, static_cast<WORD>(flags >> 3), nullptr,
                                reinterpret_cast<DEVMODEW*>(in.data()),
                                in.data() + std::min(at, in.size()), 0, &result);
    return 0;
}
