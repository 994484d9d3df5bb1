/*
 * Builds a printer's default DEVMODE in stages: read the printer and driver records, open the core
 * helper over the driver's data file, build the core's default, then pass it through the plug-in
 * if the .ini file names one. Each stage uses the result of the one before, and a failed stage
 * yields an empty vector, not a partial DEVMODE.
 */
#include "platform/spooler/driver_default.h"

#include <string>

#include "platform/base/text.h"
#include "platform/com/oem_ui_host.h"
#include "platform/gdi/print_front.h"
#include "platform/kernel/profile.h"
#include "platform/pscript/ps_helper.h"
#include "platform/spooler/winspool.h"
#include "platform/unidrv/unidrv_helper.h"

namespace qz::spool {
namespace {

// Asks twice: first without a buffer to learn the size, then with one of that size. An empty
// result means either call gave nothing.
std::vector<BYTE> Info(HANDLE printer, DWORD level, bool driver) {
    DWORD needed = 0;
    if (driver)
        GetPrinterDriverW(printer, nullptr, level, nullptr, 0, &needed);
    else
        GetPrinterW(printer, level, nullptr, 0, &needed);
    if (needed == 0) return {};
    std::vector<BYTE> buffer(needed);
    const BOOL done =
        driver ? GetPrinterDriverW(printer, nullptr, level, buffer.data(), needed, &needed)
               : GetPrinterW(printer, level, buffer.data(), needed, &needed);
    // Moved, not copied: the record's pointers point into the buffer.
    if (!done) buffer.clear();
    return buffer;
}

// The first dependent file with the extension, as the driver lists it.
std::u16string DependentFile(const DRIVER_INFO_3W& info, std::u16string_view extension) {
    // The list is a run of zero-terminated strings closed by an empty one, so each step skips a
    // string and its zero.
    for (const WCHAR* p = info.pDependentFiles; p && *p;) {
        const std::u16string_view file = WView(p);
        // The strict comparison keeps the subtraction below from wrapping on short names.
        if (file.size() > extension.size() &&
            EqualsNoCase(file.substr(file.size() - extension.size()), extension))
            return std::u16string(file);
        p += file.size() + 1;
    }
    return {};
}

// Releases a core helper at the end of the ask.
struct HelperRef {
    IUnknown* helper = nullptr;
    ~HelperRef() {
        if (helper) helper->Release();
    }
};

}  // namespace

std::vector<BYTE> AskDriverForDefaultDevMode(HANDLE printer) {
    const std::vector<BYTE> named = Info(printer, 4, false);
    const std::vector<BYTE> driver = Info(printer, 3, true);
    if (named.empty() || driver.empty()) return {};
    // This refers into the driver buffer, which must therefore outlive every use of files.
    const auto& files = *reinterpret_cast<const DRIVER_INFO_3W*>(driver.data());
    const std::u16string printerName(
        WView(reinterpret_cast<const PRINTER_INFO_4W*>(named.data())->pPrinterName));
    const std::u16string gpd = DependentFile(files, u".gpd");
    const std::u16string ppd = DependentFile(files, u".ppd");
    const bool unidrv = GetPrinterCore(printerName, !gpd.empty()) == PrinterCore::Unidrv;

    // Declared before the plug-in, so it is destroyed after it: the helper is released only once
    // the plug-in that was given it is gone.
    HelperRef core;
    std::vector<BYTE> coreDefault;
    if (unidrv && !gpd.empty()) {
        IPrintCoreHelperUni* uni = nullptr;
        if (unidrv::CreateUnidrvCoreHelperFromFile(gpd, &uni) != S_OK) return {};
        core.helper = uni;
        coreDefault = unidrv::BuildDefaultDevMode(uni, printerName);
    } else if (!unidrv && !ppd.empty()) {
        IPrintCoreHelperPS* ps = nullptr;
        if (pscript::CreatePostScriptCoreHelperFromFile(ppd, &ps) != S_OK) return {};
        core.helper = ps;
        coreDefault = pscript::BuildDefaultDevMode(ps, printerName);
    } else {
        return {};
    }

    WCHAR module[MAX_PATH + 1] = {};
    if (const std::u16string ini = DependentFile(files, u".ini"); !ini.empty())
        GetPrivateProfileStringW(u"OEMFiles", u"OEMConfigFile1", u"", module, MAX_PATH + 1,
                                 ini.c_str());
    if (module[0] == 0) return coreDefault;
    OemUIPlugIn plugin(unidrv ? core::kUnidrvCorePart : core::kPostScriptCorePart);
    std::vector<BYTE> whole;
    // Loading comes first, then publishing the helper, then the request for the default; the first
    // failure skips the rest.
    if (FAILED(plugin.Load(WView(module))) || FAILED(plugin.Publish(core.helper, nullptr)) ||
        FAILED(plugin.Default(printer, coreDefault, whole)))
        return {};
    return whole;
}

}  // namespace qz::spool
