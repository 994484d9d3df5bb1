// Fuzz target: an application's DEVMODE handed to the DEVMODE handler's
// convert and merge (any bytes, any size words), into a valid output DEVMODE.
// Input: a 13-byte head (flags, an input private-part offset, the output's
// dmFields, dmPaperSize, dmPaperWidth, dmPaperLength), then the input DEVMODE.
// Nothing may be read outside the input or written outside the output.
#include <algorithm>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <vector>

#include "framework/description/dqd_singleton.h"
#include "framework/devmode/devmode_handler.h"
#include "framework/model/core_kind.h"
#include "platform/kernel/machine.h"
#include "platform/spooler/winspool.h"
#include "testing/fuzz_printer.h"

namespace {

constexpr size_t kHead = 13;
constexpr WORD kCorePart = 48;

std::unique_ptr<Qzpf::CDQDSingleton> cache;
std::unique_ptr<Qzpf::CDevmodeHandler> handlers[2];
DWORD blockSize = 0;

constexpr char kDescription[] =
    "*ModelID: 0x0803\n"
    "*Feature: Mode\n{\n *DefaultOption: B\n *DataType: DWORD\n *OEMDataType: OEMDM_MUST\n"
    " *DMOrder: 1\n *Option: A\n {\n  *Value: 1\n }\n *Option: B\n {\n  *Value: 2\n }\n}\n"
    "*Feature: Text\n{\n *DefaultOption: \"t\"\n *DataType: STR(8)\n *OEMDataType: OEMDM_MUST\n"
    " *DMOrder: 2\n}\n"
    "*Feature: ChangePaperInfoHandling\n{\n *DefaultOption: On\n *DataType: DWORD\n"
    " *OEMDataType: PRINTERDATA\n *Option: Off\n *Option: On\n}\n";

template <typename T>
T Take(const uint8_t* data, size_t at) {
    T value;
    std::memcpy(&value, data + at, sizeof value);
    return value;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    HANDLE printer = qztest::InstallFuzzPrinter("devmode-handler", kDescription);
    Qzpf::SetProcessCoreKind(Qzpf::kCoreKindUnidrv);
    cache = std::make_unique<Qzpf::CDQDSingleton>();
    handlers[0] =
        std::make_unique<Qzpf::CDevmodeHandler>(printer, Qzpf::kDevmodeCallerRender, cache.get());
    handlers[1] =
        std::make_unique<Qzpf::CDevmodeHandler>(printer, Qzpf::kDevmodeCallerConfig, cache.get());
    blockSize = handlers[1]->GetPrivateDevmodeSize();
    if (blockSize < Qzpf::kPrivateDevmodeHeaderSize || blockSize > 4096) std::abort();
    std::atexit([] {
        for (auto& h : handlers) h.reset();
        cache.reset();
    });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < kHead) return 0;
    const BYTE flags = data[0];
    // Exact-size copies, so that the sanitizer sees any access past their ends.
    std::vector<BYTE> in(data + kHead, data + size);
    // The spooler hands over a DEVMODE as long as its own sizes say: the
    // input is cut or padded to dmSize + dmDriverExtra.
    if (in.size() < offsetof(DEVMODEW, dmFields)) in.resize(offsetof(DEVMODEW, dmFields), 0);
    in.resize(size_t{Take<WORD>(in.data(), 68)} + Take<WORD>(in.data(), 70), 0);
    if (in.size() < offsetof(DEVMODEW, dmFields)) return 0;

    std::vector<BYTE> out(sizeof(DEVMODEW) + kCorePart + blockSize, 0);
    auto* pub = reinterpret_cast<DEVMODEW*>(out.data());
    pub->dmSize = sizeof(DEVMODEW);
    pub->dmDriverExtra = static_cast<WORD>(kCorePart + blockSize);
    pub->dmFields = Take<DWORD>(data, 3);
    pub->dmPaperSize = Take<SHORT>(data, 7);
    pub->dmPaperWidth = Take<SHORT>(data, 9);
    pub->dmPaperLength = Take<SHORT>(data, 11);
    std::memcpy(out.data() + sizeof(DEVMODEW) + 8, &kCorePart, sizeof kCorePart);
    std::span<BYTE> block(out.data() + sizeof(DEVMODEW) + kCorePart, blockSize);
    Qzpf::CDevmodeHandler& handler = *handlers[flags & 1];
    handler.InitPrivateHeader(block);
    handler.FillPrivateHeaderModel(block, nullptr);

    // Where a core would put the input's private part, or anywhere in it.
    size_t at = Take<WORD>(data, 1);
    if (!(flags & 4)) at = size_t{Take<WORD>(in.data(), 68)} + kCorePart;
    OEMDMPARAM param{};
    param.cbSize = sizeof param;
    param.hPrinter = nullptr;
    param.pPublicDMIn = reinterpret_cast<DEVMODEW*>(in.data());
    param.pOEMDMIn = in.data() + std::min(at, in.size());
    param.pPublicDMOut = pub;
    param.pOEMDMOut = block.data();
    param.cbBufSize = blockSize;
    if (flags & 2)
        handler.MergePrivateDevmode(&param);
    else
        handler.ConvertPrivateDevmode(&param);
    return 0;
}
