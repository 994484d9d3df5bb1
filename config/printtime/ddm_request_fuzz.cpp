// Fuzz target: request blocks of the settings request escape (4608) on an
// opened request object of the sample printer. Input: one byte (bits 0-5:
// bytes cut from the block's end as the escape's input size; bit 6: give the
// PostScript kind), then the block. The block lies in a buffer of exactly
// the bytes the escape says it has: any read or write past them faults.
// Each answer is a known result code, or the block is left as it was.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <vector>

#include "config/printtime/ddm_interface.h"
#include "framework/adapters/device_model_mgr_ddm.h"
#include "framework/description/dqd_singleton.h"
#include "framework/model/testing/settings_session.h"
#include "platform/kernel/machine.h"
#include "platform/kernel/persist.h"
#include "platform/spooler/winspool.h"
#include "testing/fuzz_work_dir.h"

namespace {

Qzpf::CDdmInterface* gObject = nullptr;

bool IsKnownResult(LONG code) {
    static const LONG known[] = {1,   -4,  -5,  -8,  -10, -12, -21, -22, -26,
                                 -27, -28, -29, -30, -31, -32, -33, -34, -35};
    return std::find(std::begin(known), std::end(known), code) != std::end(known);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    const std::filesystem::path dir = qztest::MakeFuzzWorkDir("ddm-request");
    if (dir.empty()) std::abort();
    qz::SetMachineRoot(dir / "machine");
    qz::SetDurableWrites(false);
    std::u16string name =
        qz::InstallDriverPackage(std::filesystem::path(QZ_SOURCE_DIR) / "samples" / "qzsample")
            .printerName;
    PRINTER_DEFAULTSW defaults{nullptr, nullptr, PRINTER_ALL_ACCESS};
    HANDLE printer = nullptr;
    if (!OpenPrinterW(name.data(), &printer, &defaults)) std::abort();
    // The printer's default DEVMODE with the driver's private block, as the
    // spooler keeps it.
    {
        qztest::SettingsSession session(
            [] { return std::make_unique<Qzpf::CDeviceModelMgrDdm>(); });
        if (!session.Open(printer, Qzpf::CDQDSingleton::GetInstance()->GetDescription(printer),
                          qztest::SessionCore::Unidrv))
            std::abort();
        DEVMODEW* devmode = session.Devmode();
        if (!SetPrinterW(printer, 8, reinterpret_cast<LPBYTE>(&devmode), 0)) std::abort();
    }
    static Qzpf::CDdmInterface object(printer, nullptr, 1);
    BYTE open[16] = {};
    open[6] = Qzpf::kDdmOpen & 0xFF;
    open[7] = Qzpf::kDdmOpen >> 8;
    if (!object.HandleRequest(nullptr, Qzpf::kSettingsRequestEscape, open, sizeof open, false))
        std::abort();
    gObject = &object;
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    const size_t cut = std::min<size_t>(data[0] & 0x3F, size - 1);
    const bool postScript = data[0] & 0x40;
    // The device configuration request would go out to the network.
    if (size >= 9 && data[7] == 12 && data[8] == 0) return 0;
    std::vector<BYTE> block(data + 1, data + size - cut);
    const std::vector<BYTE> before = block;
    const bool handled = gObject->HandleRequest(nullptr, Qzpf::kSettingsRequestEscape, block.data(),
                                                block.size(), postScript);
    if (!handled) {
        if (block != before) std::abort();
        return 0;
    }
    LONG result;
    std::memcpy(&result, block.data(), sizeof result);
    if (!IsKnownResult(result)) std::abort();
    return 0;
}
