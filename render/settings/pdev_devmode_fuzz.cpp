// Fuzz target: the document DEVMODE the render plug-in reads when a device
// context is set up (EnablePDEV: the private copy, the settings bound to the
// public and private parts, the agreement pass, the render device record) and
// when the core asks for the surface size (GetPDEVAdjustment). The core hands
// it as long as its own sizes say, whatever it holds.
// Input: a 3-byte head (flags: bit 0 the surface-size question as well, bit 1
// the private part at the offset that follows instead of after the core's
// part; an offset), then the DEVMODE. Nothing may be read outside it.
// The printer and the core's helper are made once per process.
#include <algorithm>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "framework/devmode/private_devmode.h"
#include "framework/devmode/testing/devmode_fuzz_printer.h"
#include "framework/model/core_kind.h"
#include "render/device/ddi_hooks.h"
#include "render/settings/oem_pdev.h"

namespace {

constexpr size_t kHead = 3;

HANDLE printer = nullptr;
IPrintCoreHelperUni* helper = nullptr;
std::u16string printerName = qztest::kDevmodeFuzzPrinter;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    printer = qztest::InstallDevmodeFuzzPrinter("pdev-devmode");
    IUnknown* core = nullptr;
    qztest::FuzzCoreDevmode(Qzpf::kCoreKindUnidrv, &core);
    helper = static_cast<IPrintCoreHelperUni*>(core);
    Qzpf::SetProcessCoreKind(Qzpf::kCoreKindUnidrv);
    std::atexit([] {
        if (helper) helper->Release();
        helper = nullptr;
    });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < kHead) return 0;
    const BYTE flags = data[0];
    std::vector<BYTE> devmode = qztest::SpoolerDevmode(data + kHead, size - kHead);
    if (devmode.empty()) return 0;
    WORD dmSize = 0;
    std::memcpy(&dmSize, devmode.data() + offsetof(DEVMODEW, dmSize), sizeof dmSize);

    size_t at = size_t{data[1]} | (size_t{data[2]} << 8);
    if (!(flags & 2))
        at = size_t{dmSize} + Qzpf::GetCorePartSize(devmode, Qzpf::kCoreUnidrv).value_or(0);
    DEVOBJ devobj{};
    devobj.dwSize = sizeof devobj;
    devobj.hPrinter = printer;
    devobj.hEngine = reinterpret_cast<HANDLE>(0x77);
    devobj.pPublicDM = reinterpret_cast<DEVMODEW*>(devmode.data());
    devobj.pOEMDM = devmode.data() + std::min(at, devmode.size());
    GDIINFO gdi{};
    DEVINFO dev{};
    std::unique_ptr<COemPDEV> pdev(CreatePdevObject(&devobj, printerName.data(), 0, nullptr,
                                                    sizeof gdi, &gdi, sizeof dev, &dev, nullptr,
                                                    helper, nullptr));
    if (pdev) {
        devobj.pdevOEM = pdev.get();
        if (pdev->renderPdev) DrvDisablePDEV(pdev->renderPdev);
    }
    if (flags & 1) {
        int32_t width = 0, height = 0;
        SIZEL paper{};
        ComputePdevAdjustmentValues(&devobj, nullptr, printer, helper, &width, &height, &paper,
                                    nullptr);
    }
    return 0;
}
