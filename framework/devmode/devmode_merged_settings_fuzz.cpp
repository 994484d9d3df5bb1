// Fuzz target: a merged DEVMODE (public part of any dmSize, core part and
// private block as an application left them) handed to what the DEVMODE
// handler applies after a merge: the emulation, the first-use and customized
// defaults, and the public/private reconciliation, on either core.
// Input: one flag byte (bit 0 PostScript core, bit 1 the render plug-in's
// handler), then the DEVMODE. Nothing may be read or written outside it.
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <vector>

#include "framework/description/dqd_singleton.h"
#include "framework/devmode/devmode_handler.h"
#include "framework/devmode/private_devmode.h"
#include "framework/devmode/testing/sync_description.h"
#include "framework/model/core_kind.h"
#include "platform/kernel/machine.h"
#include "platform/spooler/winspool.h"
#include "testing/fuzz_work_dir.h"

namespace {

std::unique_ptr<Qzpf::CDQDSingleton> cache;
std::unique_ptr<Qzpf::CDevmodeHandler> handlers[2];

// A customized driver with locked colour and resolution.
constexpr char kCustomized[] =
    "*CustomizedDriver: True\n"
    "*Feature: ColorMode\n{\n *InputType: PickOne\n *DefaultOption: Mono\n"
    " *CustomizeFlag: NotChange\n *OEMDataType: PUBDM\n *Option: Mono\n *Option: Color\n}\n"
    "*Feature: DriverResolution\n{\n *InputType: PickOne\n *DefaultOption: dpi600\n"
    " *CustomizeFlag: NotChange\n *DataType: BYTE\n *OEMDataType: OEMDM_MUST\n *DMOrder: 50\n"
    " *Option: dpi300\n {\n  *Value: 0\n }\n *Option: dpi600\n {\n  *Value: 1\n }\n}\n"
    "*Feature: InputBin\n{\n *InputType: PickOne\n *DefaultOption: Tray1\n"
    " *CustomizeFlag: NotChange\n *GPDKeywordMap: InputBin\n *PPDKeywordMap: InputSlot\n"
    " *DataType: BYTE\n *OEMDataType: OEMDM_MUST\n *DMOrder: 51\n"
    " *Option: Auto\n {\n  *Value: 0\n  *DdmMap: 7\n }\n"
    " *Option: Tray1\n {\n  *Value: 1\n  *DdmMap: 257\n  *GPDKeywordMap: TRAY1\n }\n}\n";

constexpr char kCfg[] =
    "[DME,1]\nfields.ORIENTATION=1\ncollate.merge=2\ncollate.COLLATE_TRUE=2\nbin.merge=1\n"
    "bin.WindowsValue=1\nmedia.merge=1\nmedia.WindowsValue=1\nresolution.mode=1\ncolor.mode=2\n"
    "[QZ_Fuzz]\nDuplex.default=duplex_short\n";

HANDLE InstallPrinter() {
    const std::filesystem::path dir = qztest::MakeFuzzWorkDir("merged-settings");
    if (dir.empty()) std::abort();
    qz::SetMachineRoot(dir / "machine");
    const std::filesystem::path package = dir / "package";
    std::filesystem::create_directories(package);
    std::ofstream(package / "driver.ini") << "[Driver]\nName=QZ Fuzz\n"
                                             "DependentFiles=fuzz.dqd,fuzz.cfg\n"
                                             "[Printer]\nName=QZ Fuzz\n";
    std::ofstream(package / "fuzz.dqd") << "*ModelID: 0x0803\n"
                                        << qztest::SyncFeatures() << kCustomized;
    std::ofstream(package / "fuzz.cfg") << kCfg;
    qz::InstallDriverPackage(package);
    std::u16string name = u"QZ Fuzz";
    PRINTER_DEFAULTSW defaults{nullptr, nullptr, PRINTER_ALL_ACCESS};
    HANDLE printer = nullptr;
    if (!OpenPrinterW(name.data(), &printer, &defaults)) std::abort();
    return printer;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    HANDLE printer = InstallPrinter();
    cache = std::make_unique<Qzpf::CDQDSingleton>();
    handlers[0] =
        std::make_unique<Qzpf::CDevmodeHandler>(printer, Qzpf::kDevmodeCallerConfig, cache.get());
    handlers[1] =
        std::make_unique<Qzpf::CDevmodeHandler>(printer, Qzpf::kDevmodeCallerRender, cache.get());
    std::atexit([] {
        for (auto& h : handlers) h.reset();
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
    Qzpf::CDevmodeHandler& handler = *handlers[(flags >> 1) & 1];
    OEMDMPARAM param{};
    param.cbSize = sizeof param;
    param.pPublicDMIn = dm;
    param.pPublicDMOut = dm;
    param.pOEMDMIn = block.empty() ? nullptr : block.data();
    param.pOEMDMOut = block.empty() ? nullptr : block.data();
    param.cbBufSize = static_cast<DWORD>(block.size());
    handler.ApplyDevmodeEmulation(&param);
    handler.LoadSettingsFromDevmode(dm, block, nullptr);
    handler.LoadSettingsFromDefaults(dm, block, nullptr);
    return 0;
}
