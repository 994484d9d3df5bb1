// Fuzz target: the marking plug-in's stored state, read back. The first byte
// chooses where the rest goes: 0 printer data (a 4-byte "VTGInfoSize", then
// the "VTGInfo" bytes), 1 the same in the user's per-printer key, 2 the whole
// per-document settings file, 3 a "PRINTERS" registration value (name and
// data split at the first NUL). Sizes that the stored values claim must never
// size more than a block may be, and nothing may be read past a value.
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "framework/devmode/vtg_binding.h"
#include "framework/devmode/vtg_info.h"
#include "framework/model/testing/fake_device_model_mgr.h"
#include "framework/storage/current_user_reg.h"
#include "framework/storage/document_settings_file.h"
#include "framework/util/printer_data.h"
#include "platform/base/text.h"
#include "platform/kernel/machine.h"
#include "platform/registry/registry.h"
#include "testing/fuzz_printer.h"

namespace {

HANDLE printer = nullptr;
qztest::FakeDeviceModelMgr settings;
std::u16string documentFile;

constexpr char kDescription[] = "*ModelID: 0x0803\n";

void SetPrintersValue(const std::u16string& name, const std::vector<BYTE>& data) {
    const std::u16string key = qz::ToUtf16(Qzpf::kVtgRegistryKey) + u"\\PRINTERS";
    SHDeleteKeyW(HKEY_LOCAL_MACHINE, key.c_str());
    HKEY handle = nullptr;
    if (RegCreateKeyExW(HKEY_LOCAL_MACHINE, key.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                        &handle, nullptr) != ERROR_SUCCESS)
        return;
    RegSetValueExW(handle, name.c_str(), 0, REG_SZ, data.data(), static_cast<DWORD>(data.size()));
    RegCloseKey(handle);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    printer = qztest::InstallFuzzPrinter("vtg-stored", kDescription);
    const std::u16string folder = Qzpf::GetDocumentSettingsFolder();
    if (folder.empty()) std::abort();
    std::filesystem::create_directories(qz::NativePath(folder));
    documentFile = folder + u"fuzz.ini";
    settings.options["DocPropFileName"] = qz::ToUtf8(documentFile);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    const uint8_t where = data[0] % 4;
    const uint8_t* rest = data + 1;
    const size_t restSize = size - 1;
    if (where == 3) {
        const uint8_t* nul = static_cast<const uint8_t*>(std::memchr(rest, 0, restSize));
        const size_t nameBytes = nul ? static_cast<size_t>(nul - rest) : restSize;
        const std::u16string name = qz::ToUtf16(
            std::string(reinterpret_cast<const char*>(rest), std::min<size_t>(nameBytes, 200)));
        const size_t dataAt = nul ? nameBytes + 1 : restSize;
        SetPrintersValue(name.empty() ? u"TYPE_1" : name,
                         std::vector<BYTE>(rest + dataAt, rest + restSize));
        Qzpf::VtgIsPrinterRegistered("QZ Fuzz");
        return 0;
    }
    DWORD claimed = 0;
    std::vector<BYTE> block;
    if (where != 2) {
        if (restSize < 4) return 0;
        std::memcpy(&claimed, rest, 4);
        block.assign(rest + 4, rest + restSize);
    }
    if (where == 0) {
        Qzpf::SetPrinterDataDword(printer, u"VTGInfo", u"VTGInfoSize", claimed);
        Qzpf::SetPrinterDataBinary(printer, u"VTGInfo", u"VTGInfo", block);
    } else if (where == 1) {
        Qzpf::WritePrinterUserRegDword(printer, u"VTGInfo", u"VTGInfoSize", claimed);
        Qzpf::WritePrinterUserRegBinaryBytes(printer, u"VTGInfo", u"VTGInfo", block);
    } else {
        std::ofstream(qz::NativePath(documentFile), std::ios::binary | std::ios::trunc)
            .write(reinterpret_cast<const char*>(rest), static_cast<std::streamsize>(restSize));
    }
    Qzpf::CVtgInfo info(&settings);
    info.Load(printer, where == 0 ? 1 : where == 1 ? 2 : 3);
    if (info.GetBlock().size() > Qzpf::CVtgInfo::kMaxBlockBytes) std::abort();
    if (where == 0 && !info.GetBlock().empty() && info.GetBlock() != block) std::abort();
    return 0;
}
