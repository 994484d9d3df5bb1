// Installing driver packages and managing printers by name.
#include <map>
#include <system_error>

#include "platform/base/text.h"
#include "platform/kernel/machine.h"
#include "platform/kernel/persist.h"
#include "platform/modules/module.h"
#include "platform/spooler/driver_default.h"
#include "platform/spooler/manifest.h"
#include "platform/spooler/store.h"
#include "platform/spooler/winspool.h"

namespace qz {
namespace {

namespace fs = std::filesystem;

std::string Shown(const fs::path& p) {
    return "'" + p.string() + "'";
}

// The package's files by relative path ('\'-separated), compared without case
// as the spooler would on Windows; symbolic links are not followed.
std::map<std::u16string, fs::path, NoCaseLess> PackageFiles(const fs::path& folder) {
    std::map<std::u16string, fs::path, NoCaseLess> files;
    std::error_code ec;
    fs::recursive_directory_iterator it(folder, fs::directory_options::none, ec), end;
    if (ec) throw SpoolerError("driver package " + Shown(folder) + ": " + ec.message());
    for (; it != end; it.increment(ec)) {
        if (ec) throw SpoolerError("driver package " + Shown(folder) + ": " + ec.message());
        if (!it->is_regular_file(ec) || it->is_symlink(ec)) continue;
        std::u16string rel = ToUtf16(fs::relative(it->path(), folder, ec).generic_string());
        for (char16_t& c : rel)
            if (c == u'/') c = u'\\';
        files.emplace(rel, it->path());
    }
    return files;
}

// As the spooler does for a new printer: the driver's whole default DEVMODE
// becomes the printer's default. The driver works on the printer as it is
// (its printer data, its open handle); a driver that gives no default leaves
// the printer with the spooler's own (public part only).
void KeepDriverDefault(const std::u16string& printerName) {
    std::u16string name = printerName;
    PRINTER_DEFAULTSW defaults{nullptr, nullptr, PRINTER_ALL_ACCESS};
    HANDLE printer = nullptr;
    if (!OpenPrinterW(name.data(), &printer, &defaults)) return;
    std::vector<BYTE> devMode = spool::AskDriverForDefaultDevMode(printer);
    ClosePrinter(printer);
    if (devMode.empty()) return;
    std::lock_guard lock(spool::SpoolLock());
    FileLock fileLock(spool::PrinterLockFile(printerName));
    std::optional<spool::PrinterRecord> p = spool::LoadPrinter(printerName);
    if (!p) return;
    p->devMode = std::move(devMode);
    if (!spool::SavePrinter(*p))
        throw SpoolerError("cannot record the default DEVMODE of printer '" + ToUtf8(printerName) +
                           "'");
}

}  // namespace

InstalledPrinter InstallDriverPackage(const fs::path& packageFolder, std::u16string printerName) {
    std::error_code ec;
    if (!fs::is_directory(packageFolder, ec))
        throw SpoolerError("driver package " + Shown(packageFolder) + " is not a folder");
    std::optional<std::string> text = ReadWholeFile(packageFolder / "driver.ini", 1 << 20);
    if (!text)
        throw SpoolerError("driver package " + Shown(packageFolder) +
                           ": no readable manifest 'driver.ini'");
    DriverManifest manifest = ParseDriverManifest(*text);

    std::map<std::u16string, fs::path, NoCaseLess> files = PackageFiles(packageFolder);
    const std::u16string driverFolder(kDriverFolder);
    // The driver's path of a listed file, with the spelling of the file on disk.
    auto installedPath = [&](const std::u16string& listed) {
        auto it = files.find(listed);
        if (it == files.end())
            throw SpoolerError("driver package " + Shown(packageFolder) + ": listed file '" +
                               ToUtf8(listed) + "' is not in the package");
        return driverFolder + it->first;
    };

    spool::DriverRecord driver;
    driver.name = manifest.driverName;
    for (const std::u16string& f : manifest.dependentFiles)
        driver.dependentFiles.push_back(installedPath(f));
    if (!manifest.configFile.empty()) driver.configFile = installedPath(manifest.configFile);
    // The driver's own DLL: the package's, or, as for every driver built on
    // the Unidrv core, the core's DLL in the driver folder (the stand-in core
    // is not a file; the path names the folder the plug-ins find their files in).
    driver.driverPath = manifest.driverPath.empty() ? driverFolder + u"UNIDRV.DLL"
                                                    : installedPath(manifest.driverPath);
    if (!manifest.dataFile.empty()) driver.dataFile = installedPath(manifest.dataFile);
    if (!manifest.helpFile.empty()) driver.helpFile = installedPath(manifest.helpFile);
    driver.monitorName = manifest.monitorName;
    if (!manifest.defaultDataType.empty()) driver.defaultDataType = manifest.defaultDataType;

    spool::PrinterRecord printer;
    printer.name = !printerName.empty()            ? std::move(printerName)
                   : !manifest.printerName.empty() ? manifest.printerName
                                                   : manifest.driverName;
    if (!IsValidPrintName(printer.name))
        throw SpoolerError("printer name '" + ToUtf8(printer.name) +
                           "' must be 1-220 characters without '\\', ',' or control characters");
    printer.driver = driver.name;
    if (!manifest.port.empty()) printer.port = manifest.port;
    printer.comment = manifest.comment;
    printer.location = manifest.location;

    // Everything is checked; now copy, each file written whole or not at all.
    fs::path target = NativePath(driverFolder);
    for (const auto& [rel, source] : files) {
        std::optional<std::string> bytes = ReadWholeFile(source);
        if (!bytes) throw SpoolerError("cannot read " + Shown(source));
        std::u16string relSlash = rel;
        for (char16_t& c : relSlash)
            if (c == u'\\') c = u'/';
        fs::path dest = target / ToUtf8(relSlash);
        if (!WriteFileAtomically(dest, *bytes, &ec))
            throw SpoolerError("cannot write " + Shown(dest) + ": " + ec.message());
    }

    {
        std::lock_guard lock(spool::SpoolLock());
        if (!spool::SaveDriver(driver))
            throw SpoolerError("cannot record driver '" + ToUtf8(driver.name) + "'");
        spool::RemovePrinterFiles(printer.name);
        if (!spool::SavePrinter(printer) || !spool::ResetPrinterData(printer.name))
            throw SpoolerError("cannot record printer '" + ToUtf8(printer.name) + "'");
    }
    KeepDriverDefault(printer.name);
    return InstalledPrinter{printer.name, driver.name, driver.dependentFiles};
}

bool RemovePrinter(std::u16string_view printerName) {
    std::lock_guard lock(spool::SpoolLock());
    if (!spool::LoadPrinter(printerName)) return false;
    return spool::RemovePrinterFiles(printerName);
}

bool PrinterExists(std::u16string_view printerName) {
    return IsValidPrintName(printerName) && spool::LoadPrinter(printerName).has_value();
}

bool SetPrinterRights(std::u16string_view printerName, PrinterRights rights) {
    std::lock_guard lock(spool::SpoolLock());
    FileLock fileLock(spool::PrinterLockFile(printerName));
    std::optional<spool::PrinterRecord> p = spool::LoadPrinter(printerName);
    if (!p) return false;
    p->rights = rights;
    return spool::SavePrinter(*p);
}

bool SetPrinterAttributes(std::u16string_view printerName, DWORD attributes) {
    std::lock_guard lock(spool::SpoolLock());
    FileLock fileLock(spool::PrinterLockFile(printerName));
    std::optional<spool::PrinterRecord> p = spool::LoadPrinter(printerName);
    if (!p) return false;
    p->attributes = attributes;
    return spool::SavePrinter(*p);
}

}  // namespace qz
