// Where the spooler keeps its state under the machine root, and the records
// it keeps there (not for use outside platform/):
//   <root>/spool/drivers/<name>.txt             one driver (key [Driver])
//   <root>/spool/printers/<name>/printer.txt    one printer's settings (key [Printer])
//   <root>/spool/printers/<name>/data.txt       its printer data (keys as given)
// <name> is the lower-cased name with every character other than a-z, 0-9,
// ' ', '-' and '_' written %XXXX, so names that differ only in case meet.
#pragma once

#include <filesystem>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/kernel/persist.h"
#include "platform/kernel/textstore.h"
#include "platform/spooler/winspool.h"

namespace qz::spool {

struct DriverRecord {
    std::u16string name;
    std::u16string environment{kPrintEnvironment};
    DWORD version = 3;
    std::u16string driverPath, dataFile, configFile, helpFile, monitorName;
    std::u16string defaultDataType = u"RAW";
    std::vector<std::u16string> dependentFiles;
};

struct PrinterRecord {
    std::u16string name;
    std::u16string driver;
    std::u16string port = u"FILE:";
    std::u16string comment, location;
    DWORD attributes = PRINTER_ATTRIBUTE_LOCAL;
    PrinterRights rights = PrinterRights::Full;
    std::vector<BYTE> devMode;  // the default DEVMODE, empty when none was set
    // Per-user DEVMODEs by user name.
    std::map<std::u16string, std::vector<BYTE>, NoCaseLess> userDevModes;
};

// Finishes an install that a killed process committed but did not put in place
// (see install.cpp): called before a printer is opened or the printers are
// listed, so a process never sees half an install. Costs one look-up when
// there is none.
void FinishInterruptedInstall();

// Guards every read-modify-write of the spooler's files in this process.
std::recursive_mutex& SpoolLock();

std::u16string EncodeName(std::u16string_view name);
std::filesystem::path PrinterFolder(std::u16string_view printerName);

std::optional<DriverRecord> LoadDriver(std::u16string_view name);
bool SaveDriver(const DriverRecord& driver);
// The file of a driver's record, and the record written into a file of the caller's.
std::filesystem::path DriverRecordFile(std::u16string_view name);
bool WriteDriverRecord(const DriverRecord& driver, const std::filesystem::path& file);

std::optional<PrinterRecord> LoadPrinter(std::u16string_view name);
bool SavePrinter(const PrinterRecord& printer);
// The record written as "printer.txt" would be, into a file of the caller's.
bool WritePrinterRecord(const PrinterRecord& printer, const std::filesystem::path& file);
bool RemovePrinterFiles(std::u16string_view name);
// Names of the installed printers, ordered without case.
std::vector<std::u16string> PrinterNames();

// The printer's data, read again when the file changed on disk (another
// process wrote it). Null with *error set when the printer is gone
// (ERROR_INVALID_PRINTER_NAME) or its file is damaged (ERROR_REGISTRY_CORRUPT).
// `fresh` reads the file whatever the cache holds: a change, made under the printer's lock,
// must start from the latest file, and a file's stamp can repeat (an inode number reused within
// one tick of the file clock).
TextStore* PrinterData(std::u16string_view printerName, DWORD* error, bool fresh = false);
// Writes the data back atomically; on failure the cached copy is dropped so
// the next read sees what is on disk.
bool SavePrinterData(std::u16string_view printerName);
// Starts the printer with empty data.
bool ResetPrinterData(std::u16string_view printerName);

// The lock of one printer's files, and of the forms database.
std::filesystem::path PrinterLockFile(std::u16string_view printerName);
std::filesystem::path FormsLockFile();

}  // namespace qz::spool
