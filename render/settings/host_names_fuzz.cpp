// Fuzz target: registry and printer-data texts that the render plug-in and
// the marking-library binding take as file paths or names: the resource
// string DLL's name ("ResourseStringdll"), the printer's identifier ("PRNID",
// the name of the user's per-printer key), the marking library's install path
// ("DRVIFInstallPath") and registrations (its "PRINTERS" values), and the
// logon default user name the host helpers fall back on. Any user or program
// with rights on these places can write them.
// Input: one selector byte, then the text (UTF-16 units). Nothing may be
// read outside the values, and no name may leave the folder or key it is
// meant for.
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "framework/description/dqd_singleton.h"
#include "framework/devmode/testing/devmode_fuzz_printer.h"
#include "framework/devmode/vtg_binding.h"
#include "framework/model/core_kind.h"
#include "framework/storage/current_user_reg.h"
#include "framework/util/printer_data.h"
#include "platform/kernel/machine.h"
#include "platform/registry/registry.h"
#include "render/settings/host_helpers.h"
#include "render/settings/oem_pdev.h"
#include "render/settings/settings_bridge.h"

namespace {

HANDLE printer = nullptr;
COemPDEV* pdev = nullptr;

std::u16string Wide(const std::string& ascii) {
    return std::u16string(ascii.begin(), ascii.end());
}

void SetMachineValue(const std::string& key, const std::string& name, DWORD type, const void* bytes,
                     size_t count) {
    HKEY handle = nullptr;
    if (RegCreateKeyExW(HKEY_LOCAL_MACHINE, Wide(key).c_str(), 0, nullptr, 0, KEY_ALL_ACCESS,
                        nullptr, &handle, nullptr) != ERROR_SUCCESS)
        return;
    RegSetValueExW(handle, Wide(name).c_str(), 0, type, static_cast<const BYTE*>(bytes),
                   static_cast<DWORD>(count));
    RegCloseKey(handle);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    printer = qztest::InstallDevmodeFuzzPrinter("host-names");
    Qzpf::SetProcessCoreKind(Qzpf::kCoreKindUnidrv);
    // A spooler process: the host helpers fall back on the logon default user.
    qz::MachineSettings settings = qz::GetMachineSettings();
    settings.userName = u"SYSTEM";
    qz::SetMachineSettings(settings, true);
    pdev = new COemPDEV();
    pdev->printer = printer;
    pdev->description = Qzpf::CDQDSingleton::GetInstance()->GetDescription(printer);
    if (pdev->description == nullptr) std::abort();
    std::atexit([] {
        delete pdev;
        pdev = nullptr;
    });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    const BYTE selector = data[0];
    std::u16string text((size - 1) / 2, u'\0');
    std::memcpy(text.data(), data + 1, text.size() * 2);
    switch (selector % 5) {
        case 0: {
            // The resource DLL a printer names: a bare file name of the driver folder only.
            SetPrinterDataExW(printer, u"PrinterDriverData", u"ResourseStringdll", REG_SZ,
                              reinterpret_cast<BYTE*>(text.data()),
                              static_cast<DWORD>(text.size() * 2));
            WCHAR name[kResourceDllNameChars] = {};
            GetResourceStringDllName(pdev, name);
            if (LoadResourceStringDll(pdev)) FreeResourceStringDll();
            break;
        }
        case 1: {
            // The printer's identifier names the user's key of the printer.
            SetPrinterDataExW(printer, u"PrinterDriverData", u"PRNID", REG_SZ,
                              reinterpret_cast<BYTE*>(text.data()),
                              static_cast<DWORD>(text.size() * 2));
            std::u16string path, read;
            if (Qzpf::GetPrinterUserRegistryPath(printer, path) &&
                Qzpf::WritePrinterUserRegString(printer, u"NonDev", u"Probe", u"x"))
                Qzpf::ReadPrinterUserRegString(printer, u"NonDev", u"Probe", read);
            WCHAR key[300] = {};
            GetDriverRegistryKeyPath(printer, 300, key);
            DeletePrinterDataExW(printer, u"PrinterDriverData", u"PRNID");
            break;
        }
        case 2:
            // The marking library's install path (REG_SZ or another type).
            SetMachineValue(Qzpf::kVtgRegistryKey, Qzpf::kVtgInstallPathValue,
                            selector & 8 ? REG_BINARY : REG_SZ, text.data(), text.size() * 2);
            Qzpf::VtgIsInstalled();
            break;
        case 3:
            // A registration of the marking library for drivers by name.
            SetMachineValue(std::string(Qzpf::kVtgRegistryKey) + "\\PRINTERS",
                            selector & 8 ? "TYPE_1" : "TYPE_X", REG_SZ, text.data(),
                            text.size() * 2);
            Qzpf::VtgIsPrinterRegistered("QZ Fuzz");
            break;
        case 4: {
            SetMachineValue("SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\Winlogon",
                            "DefaultUserName", selector & 8 ? REG_BINARY : REG_SZ, text.data(),
                            text.size() * 2);
            WCHAR user[32] = {};
            GetWindowsUserName(user, 1 + (selector >> 4));
            GetWindowsUserName(user, 32);
            break;
        }
    }
    return 0;
}
