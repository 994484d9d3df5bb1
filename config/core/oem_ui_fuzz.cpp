// Fuzz target: an application's DEVMODE handed to the configuration plug-in
// object's DevMode (convert or merge into a valid output DEVMODE, the merged
// settings then loaded into its model) and to its device-capability answer.
// Input: a 3-byte head (flags, an input private-part offset), then the input
// DEVMODE. Nothing may be read outside the input or written outside the output.
// (The object has no core helper here: the model is the plug-in description alone.)
#include <algorithm>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "config/core/oem_ui.h"
#include "framework/devmode/private_devmode.h"
#include "framework/model/core_kind.h"
#include "testing/fuzz_printer.h"

namespace {

constexpr size_t kHead = 3;
constexpr WORD kCorePart = 48;

HANDLE printer = nullptr;
Qzpf::IOemUI* ui = nullptr;
DWORD blockSize = 0;
std::vector<BYTE> fresh;  // a valid output DEVMODE with the plug-in's default block

constexpr char kDescription[] =
    "*ModelID: 0x0803\n"
    "*Feature: Mode\n{\n *DefaultOption: B\n *DataType: DWORD\n *OEMDataType: OEMDM_MUST\n"
    " *DMOrder: 1\n *Option: A\n {\n  *Value: 1\n }\n *Option: B\n {\n  *Value: 2\n }\n}\n"
    "*Feature: Text\n{\n *DefaultOption: \"t\"\n *DataType: STR(8)\n *OEMDataType: OEMDM_MUST\n"
    " *DMOrder: 2\n}\n";

OEMDMPARAM Param(std::vector<BYTE>* in, size_t at, std::vector<BYTE>& out) {
    OEMDMPARAM param{};
    param.cbSize = sizeof param;
    param.hPrinter = printer;
    if (in) {
        param.pPublicDMIn = reinterpret_cast<DEVMODEW*>(in->data());
        param.pOEMDMIn = in->data() + std::min(at, in->size());
    }
    param.pPublicDMOut = reinterpret_cast<DEVMODEW*>(out.data());
    param.pOEMDMOut = out.data() + sizeof(DEVMODEW) + kCorePart;
    param.cbBufSize = blockSize;
    return param;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    printer = qztest::InstallFuzzPrinter("oem-ui", kDescription);
    Qzpf::SetProcessCoreKind(Qzpf::kCoreKindUnidrv);
    ui = new Qzpf::IOemUI();
    OEMDMPARAM size{};
    size.cbSize = sizeof size;
    size.hPrinter = printer;
    if (ui->DevMode(OEMDM_SIZE, &size) != S_OK) std::abort();
    blockSize = size.cbBufSize;
    if (blockSize < Qzpf::kPrivateDevmodeHeaderSize || blockSize > 4096) std::abort();
    fresh.assign(sizeof(DEVMODEW) + kCorePart + blockSize, 0);
    auto* pub = reinterpret_cast<DEVMODEW*>(fresh.data());
    pub->dmSize = sizeof(DEVMODEW);
    pub->dmDriverExtra = static_cast<WORD>(kCorePart + blockSize);
    std::memcpy(fresh.data() + sizeof(DEVMODEW) + 8, &kCorePart, sizeof kCorePart);
    Qzpf::InitPrivateDevmodeHeader(
        *reinterpret_cast<Qzpf::QzPrivateDevmode*>(fresh.data() + sizeof(DEVMODEW) + kCorePart),
        blockSize);
    std::atexit([] {
        if (ui) ui->Release();
        ui = nullptr;
    });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < kHead) return 0;
    const BYTE flags = data[0];
    std::vector<BYTE> in(data + kHead, data + size);
    // The spooler hands over a DEVMODE as long as its own sizes say.
    if (in.size() < offsetof(DEVMODEW, dmFields)) in.resize(offsetof(DEVMODEW, dmFields), 0);
    WORD dmSize = 0, extra = 0;
    std::memcpy(&dmSize, in.data() + 68, 2);
    std::memcpy(&extra, in.data() + 70, 2);
    in.resize(size_t{dmSize} + extra, 0);
    if (in.size() < offsetof(DEVMODEW, dmFields)) return 0;

    size_t at = size_t{data[1]} | (size_t{data[2]} << 8);
    if (!(flags & 4)) at = size_t{dmSize} + kCorePart;
    std::vector<BYTE> out = fresh;
    OEMDMPARAM param = Param(&in, at, out);
    ui->DevMode(flags & 2 ? OEMDM_MERGE : OEMDM_CONVERT, &param);

    // A capability asked with the application's DEVMODE and a private part anywhere.
    DWORD result = 0;
    ui->DeviceCapabilities(nullptr, printer, nullptr, static_cast<WORD>(flags >> 3), nullptr,
                           reinterpret_cast<DEVMODEW*>(in.data()),
                           in.data() + std::min(at, in.size()), 0, &result);
    return 0;
}
