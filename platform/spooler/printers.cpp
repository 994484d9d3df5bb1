// The spooler's calls on printer handles: opening, driver and printer
// information, and printer data.
#include <algorithm>
#include <cstring>
#include <optional>

#include "platform/base/handles.h"
#include "platform/base/text.h"
#include "platform/gdi/devmode.h"
#include "platform/gdi/print_front.h"
#include "platform/kernel/fileapi.h"
#include "platform/kernel/machine.h"
#include "platform/spooler/jobtable.h"
#include "platform/spooler/manifest.h"
#include "platform/spooler/pack.h"
#include "platform/spooler/store.h"
#include "platform/spooler/winspool.h"

namespace qz::spool {
namespace {

// A printer or, with an empty name, the local print server.
class PrinterHandle : public KernelObject {
  public:
    // The access is stored as given; OpenPrinterW maps it with PrinterRightsOf first, so the
    // generic bits are already turned into printer rights here.
    PrinterHandle(std::u16string printerName, DWORD access)
        : name(std::move(printerName)), access(access) {}
    // The handle keeps a name and no record: calls load the record afresh by this name, so a
    // printer deleted while the handle is open is found gone at the next call that needs its
    // record.
    std::u16string name;
    DWORD access;
};

// The printer rights a requested access stands for (generic rights mapped as the spooler maps
// them); zero asks for use.
DWORD PrinterRightsOf(DWORD desired) {
    // The specific bits pass through and the generic ones are replaced. GENERIC_WRITE alone ends
    // as PRINTER_ACCESS_USE, which does not let SetPrinterW change level 2 or 8; GENERIC_ALL
    // brings the administer and delete rights with it.
    DWORD rights = desired & ~(GENERIC_READ | GENERIC_WRITE | GENERIC_EXECUTE | GENERIC_ALL);
    if (desired & (GENERIC_READ | GENERIC_WRITE | GENERIC_EXECUTE)) rights |= PRINTER_ACCESS_USE;
    if (desired & GENERIC_ALL) rights |= PRINTER_ALL_ACCESS;
    return rights ? rights : PRINTER_ACCESS_USE;
}

constexpr DWORD kDeleteRight = 0x00010000;  // DELETE, part of PRINTER_ALL_ACCESS

// Tests what the handle was opened for, not what the user may do with the printer. Code that
// changes the shared record checks PrinterRecord::rights as well.
bool CanAdminister(const PrinterHandle& handle) {
    return (handle.access & PRINTER_ACCESS_ADMINISTER) != 0;
}

// Leaves the last error alone, so the printer data calls, which return their error code, can use
// it too. The shared pointer keeps the object alive for the caller even if the handle is released
// meanwhile.
std::shared_ptr<PrinterHandle> HandleOf(HANDLE h) {
    if (!h || h == INVALID_HANDLE_VALUE) return nullptr;
    return LookupHandleAs<PrinterHandle>(h);
}

// The open printer behind a handle given to a Win32 call; null, with ERROR_INVALID_HANDLE set,
// when it is not one.
std::shared_ptr<PrinterHandle> PrinterOf(HANDLE h) {
    std::shared_ptr<PrinterHandle> handle = HandleOf(h);
    if (!handle) SetLastError(ERROR_INVALID_HANDLE);
    return handle;
}

// A printer's record for a Win32 call; empty, with ERROR_INVALID_PRINTER_NAME set, when the
// printer is gone.
std::optional<PrinterRecord> RecordOf(std::u16string_view name) {
    std::optional<PrinterRecord> printer = LoadPrinter(name);
    if (!printer) SetLastError(ERROR_INVALID_PRINTER_NAME);
    return printer;
}

// "\\THISHOST\Printer" names a printer of this machine.
std::u16string LocalName(std::u16string_view name) {
    // With the computer name HOST, "\\HOST\Office" has its next backslash at 6, so the four
    // characters from 2 are compared and "Office" is returned. A name with another host, or with
    // no backslash after the host, comes back unchanged and has to stand as a printer name itself.
    if (name.size() > 2 && name[0] == u'\\' && name[1] == u'\\') {
        size_t cut = name.find(u'\\', 2);
        if (cut != std::u16string_view::npos &&
            EqualsNoCase(name.substr(2, cut - 2), GetMachineSettings().computerName))
            return std::u16string(name.substr(cut + 1));
    }
    return std::u16string(name);
}

// --- printer information -----------------------------------------------------

size_t PrinterStructSize(DWORD level) {
    // Zero means the level is not supported, and the callers refuse it before they size anything.
    // The size is also the step from one structure to the next in EnumPrintersW.
    switch (level) {
        case 1:
            return sizeof(PRINTER_INFO_1W);
        case 2:
            return sizeof(PRINTER_INFO_2W);
        case 4:
            return sizeof(PRINTER_INFO_4W);
        case 5:
            return sizeof(PRINTER_INFO_5W);
        case 8:
            return sizeof(PRINTER_INFO_8W);
        case 9:
            return sizeof(PRINTER_INFO_9W);
        default:
            return 0;
    }
}

// Rounds up to a multiple of 8: 13 becomes 16, and 16 stays 16.
size_t Align8(size_t n) {
    return (n + 7) & ~size_t{7};
}

// Where the current user's own DEVMODE of the printer is kept. A printer whose driver
// runs on both cores (a GPD and a PPD) keeps one for each: the core the printer's DCs run
// on in this process (GetPrinterCore) chooses it. The PostScript core's is filed under
// "<user>|PostScript" ('|' is no character of a user name).
std::u16string UserDevModeKey(const PrinterRecord& p) {
    // DevModeOf reads and SetPrinterW level 9 writes under this key, so both must get it here; a
    // key built differently in one place would lose the user's settings.
    std::u16string key = GetMachineSettings().userName;
    // Becomes true when one of the driver's dependent files ends in ".gpd" in any case. The length
    // test keeps the subtraction from wrapping on short names, and a file called just ".gpd" does
    // not count. A driver that cannot be loaded leaves it false.
    bool gpd = false;
    if (std::optional<DriverRecord> driver = LoadDriver(p.driver))
        for (const std::u16string& file : driver->dependentFiles)
            gpd = gpd || (file.size() > 4 &&
                          EqualsNoCase(std::u16string_view(file).substr(file.size() - 4), u".gpd"));
    if (GetPrinterCore(p.name, gpd) == PrinterCore::PostScript) key += u"|PostScript";
    return key;
}

// The DEVMODE a level carries, or null.
// Level 2 answers the user's own DEVMODE when the user stored one (level 9),
// else the printer's default, as the spooler does for printing preferences.
const std::vector<BYTE>* DevModeOf(DWORD level, const PrinterRecord& p) {
    // The result points into `p`, so the record must outlive it and stay unchanged. An empty
    // stored DEVMODE counts as none, which gives the caller a null pDevMode.
    const std::vector<BYTE>* global = p.devMode.empty() ? nullptr : &p.devMode;
    if (level == 8) return global;
    if (level == 2 || level == 9) {
        // A user without a DEVMODE of their own gets null at level 9 but the printer's default at
        // level 2, so level 9 lets a caller tell the two cases apart.
        auto it = p.userDevModes.find(UserDevModeKey(p));
        if (it != p.userDevModes.end()) return &it->second;
        return level == 2 ? global : nullptr;
    }
    return nullptr;
}

// Places the DEVMODEs of `printers` (8-byte aligned) after `fixedEnd` bytes of
// structures; returns where the last one ends, rounded up to an even offset.
size_t PlaceDevModes(DWORD level, const std::vector<PrinterRecord>& printers, size_t fixedEnd,
                     std::vector<size_t>& offsets) {
    // An offset of 0 stands for a printer without a DEVMODE. Starting from 8 bytes of structures,
    // a DEVMODE of 221 bytes lies at 8 to 229, and 230 is returned.
    offsets.assign(printers.size(), 0);
    for (size_t i = 0; i < printers.size(); ++i) {
        if (const std::vector<BYTE>* dm = DevModeOf(level, printers[i])) {
            offsets[i] = Align8(fixedEnd);
            fixedEnd = offsets[i] + dm->size();
        }
    }
    // Strings are packed downwards from an even end; an odd-sized DEVMODE
    // gets a pad byte so the last string cannot overwrite its last byte.
    return (fixedEnd + 1) & ~size_t{1};
}

// PrinterStringBytes measures this text and WritePrinter packs it, so both must build it here. The
// commas stay even when the driver or location is empty.
std::u16string Description(const PrinterRecord& p) {
    return p.name + u"," + p.driver + u"," + p.location;
}

// Reported for every printer at level 2, and used for both sizing and writing so that the two
// agree.
constexpr std::u16string_view kPrintProcessor = u"winprint";
constexpr std::u16string_view kDatatype = u"RAW";

// Must count exactly the strings WritePrinter puts for the same level, the empty ones included. A
// string added there and not here would be packed down into the DEVMODEs or structures. Levels 8
// and 9 carry no strings.
size_t PrinterStringBytes(DWORD level, const PrinterRecord& p) {
    switch (level) {
        case 1:
            return StringBytes(Description(p)) + StringBytes(p.name) + StringBytes(p.comment);
        case 2:
            return StringBytes(p.name) + StringBytes(u"") + StringBytes(p.port) +
                   StringBytes(p.driver) + StringBytes(p.comment) + StringBytes(p.location) +
                   StringBytes(u"") + StringBytes(kPrintProcessor) + StringBytes(kDatatype) +
                   StringBytes(u"");
        case 4:
            return StringBytes(p.name);
        case 5:
            return StringBytes(p.name) + StringBytes(p.port);
        default:
            return 0;
    }
}

// Fills one printer's structure at `offset`. The pointers in it lead into `buffer` itself, so the
// result holds only as long as the buffer stays where it is. The packer is shared by the printers
// of one call, which lets their strings follow one another down from the end.
void WritePrinter(DWORD level, const PrinterRecord& p, BYTE* buffer, size_t offset,
                  size_t devModeOffset, StringPacker& strings) {
    DEVMODEW* devMode = nullptr;
    // `devModeOffset` has a meaning only when there is a DEVMODE; otherwise it is 0, the start of
    // the buffer, and must not be written to. The choice made here must be the one PlaceDevModes
    // made, since the room was measured for that one.
    if (const std::vector<BYTE>* dm = DevModeOf(level, p)) {
        std::memcpy(buffer + devModeOffset, dm->data(), dm->size());
        devMode = reinterpret_cast<DEVMODEW*>(buffer + devModeOffset);
    }
    switch (level) {
        case 1: {
            PRINTER_INFO_1W info{};
            info.Flags = 0x00800000;  // PRINTER_ENUM_ICON8: a local printer
            info.pDescription = strings.Put(Description(p));
            info.pName = strings.Put(p.name);
            info.pComment = strings.Put(p.comment);
            PutStruct(buffer, offset, info);
            break;
        }
        case 2: {
            // Value-initialised, so the members not set below, such as the start and until times,
            // Status and cJobs, read as zero.
            PRINTER_INFO_2W info{};
            info.pServerName = nullptr;  // a local printer
            info.pPrinterName = strings.Put(p.name);
            // An empty string rather than null: the caller can read the share name, separator file
            // and parameters without testing the pointer first.
            info.pShareName = strings.Put(u"");
            info.pPortName = strings.Put(p.port);
            info.pDriverName = strings.Put(p.driver);
            info.pComment = strings.Put(p.comment);
            info.pLocation = strings.Put(p.location);
            info.pDevMode = devMode;
            info.pSepFile = strings.Put(u"");
            info.pPrintProcessor = strings.Put(kPrintProcessor);
            info.pDatatype = strings.Put(kDatatype);
            info.pParameters = strings.Put(u"");
            info.pSecurityDescriptor = nullptr;
            info.Attributes = p.attributes;
            info.Priority = 1;
            info.DefaultPriority = 0;
            PutStruct(buffer, offset, info);
            break;
        }
        case 4: {
            PRINTER_INFO_4W info{};
            info.pPrinterName = strings.Put(p.name);
            info.pServerName = nullptr;
            info.Attributes = p.attributes;
            PutStruct(buffer, offset, info);
            break;
        }
        case 5: {
            PRINTER_INFO_5W info{};
            info.pPrinterName = strings.Put(p.name);
            info.pPortName = strings.Put(p.port);
            info.Attributes = p.attributes;
            // Both timeouts are in milliseconds and the same for every printer.
            info.DeviceNotSelectedTimeout = 15000;
            info.TransmissionRetryTimeout = 45000;
            PutStruct(buffer, offset, info);
            break;
        }
        case 8:
        case 9: {
            // PRINTER_INFO_9W has the same single member, a DEVMODE pointer, so one structure
            // serves both levels. Which DEVMODE it leads to was settled by DevModeOf.
            PRINTER_INFO_8W info{devMode};
            PutStruct(buffer, offset, info);
            break;
        }
        default:
            break;
    }
}

// --- driver information ------------------------------------------------------

size_t DriverSize(DWORD level, const DriverRecord& d) {
    // Gives the whole size, structure and strings together, unlike PrinterStringBytes. Each level
    // must list the strings WriteDriver puts for it, in whatever order.
    switch (level) {
        case 1:
            return sizeof(DRIVER_INFO_1W) + StringBytes(d.name);
        case 2:
            return sizeof(DRIVER_INFO_2W) + StringBytes(d.name) + StringBytes(d.environment) +
                   StringBytes(d.driverPath) + StringBytes(d.dataFile) + StringBytes(d.configFile);
        case 3:
            return sizeof(DRIVER_INFO_3W) + StringBytes(d.name) + StringBytes(d.environment) +
                   StringBytes(d.driverPath) + StringBytes(d.dataFile) + StringBytes(d.configFile) +
                   StringBytes(d.helpFile) + MultiStringBytes(d.dependentFiles) +
                   StringBytes(d.monitorName) + StringBytes(d.defaultDataType);
        default:
            return 0;
    }
}

// The strings are packed down from `size`, the full length of the caller's buffer, so in a buffer
// larger than needed the spare room lies between the structure and the strings.
void WriteDriver(DWORD level, const DriverRecord& d, BYTE* buffer, size_t size) {
    StringPacker strings(buffer, size);
    if (level == 1) {
        DRIVER_INFO_1W info{};
        info.pName = strings.Put(d.name);
        PutStruct(buffer, 0, info);
        return;
    }
    // Level 2 fills this structure as well and copies its first members out, as they are the same
    // six in the same order.
    DRIVER_INFO_3W info{};
    info.cVersion = d.version;
    info.pName = strings.Put(d.name);
    info.pEnvironment = strings.Put(d.environment);
    info.pDriverPath = strings.Put(d.driverPath);
    info.pDataFile = strings.Put(d.dataFile);
    info.pConfigFile = strings.Put(d.configFile);
    // Has to return before the remaining strings are put: DriverSize leaves them out at level 2,
    // so there is no room for them.
    if (level == 2) {
        DRIVER_INFO_2W two{info.cVersion,    info.pName,     info.pEnvironment,
                           info.pDriverPath, info.pDataFile, info.pConfigFile};
        PutStruct(buffer, 0, two);
        return;
    }
    info.pHelpFile = strings.Put(d.helpFile);
    info.pDependentFiles = strings.PutMulti(d.dependentFiles);
    info.pMonitorName = strings.Put(d.monitorName);
    info.pDefaultDataType = strings.Put(d.defaultDataType);
    PutStruct(buffer, 0, info);
}

// --- printer data ------------------------------------------------------------

struct DataAccess {
    DWORD error = ERROR_SUCCESS;
    std::u16string printer;
    // Not owned here. The calls take SpoolLock before OpenData and hold it for as long as they use
    // the store or a key or value found in it.
    TextStore* store = nullptr;
    std::unique_ptr<qz::FileLock> lock;  // held for changes
};

// Reports failure in `error` and not through SetLastError, as the printer data calls return their
// codes. The caller holds SpoolLock already, so the file lock is taken second, the same order as
// in SetPrinterW; the reverse order in one place could deadlock two callers.
DataAccess OpenData(HANDLE h, bool forChange) {
    DataAccess a;
    std::shared_ptr<PrinterHandle> handle = HandleOf(h);
    if (!handle) {
        a.error = ERROR_INVALID_HANDLE;
        return a;
    }
    a.printer = handle->name;
    if (forChange) {
        std::optional<PrinterRecord> record = LoadPrinter(a.printer);
        if (!record) {
            a.error = ERROR_INVALID_PRINTER_NAME;
            return a;
        }
        // Changing printer data needs a handle opened for administration, whatever the
        // user may do with the printer.
        if (!CanAdminister(*handle) || record->rights != PrinterRights::Full) {
            a.error = ERROR_ACCESS_DENIED;
            return a;
        }
        // Taken before reading, so the change applies to the latest file.
        a.lock = std::make_unique<qz::FileLock>(PrinterLockFile(a.printer));
    }
    // Reading gets here with only a valid handle; the record and its rights are looked at for
    // changes alone. PrinterData fills in the error when it has no store to give.
    a.store = PrinterData(a.printer, &a.error, forChange);
    return a;
}

// Refuses a null or empty key name. EnumPrinterKeyW does without this test because there an empty
// name means the root.
bool IsKeyName(LPCWSTR key) {
    return key && *key;
}

}  // namespace
}  // namespace qz::spool

using namespace qz::spool;

BOOL WINAPI OpenPrinterW(LPWSTR pPrinterName, HANDLE* phPrinter, PRINTER_DEFAULTSW* pDefault) {
    if (!phPrinter) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    *phPrinter = nullptr;
    // A null pDefault asks for nothing in particular, which PrinterRightsOf turns into the right
    // to use the printer.
    DWORD access = PrinterRightsOf(pDefault ? pDefault->DesiredAccess : 0);
    if (!pPrinterName) {
        // The local print server.
        *phPrinter = qz::RegisterHandle(std::make_shared<PrinterHandle>(u"", access));
        return TRUE;
    }
    std::u16string name = LocalName(qz::WView(pPrinterName));
    FinishInterruptedInstall();
    std::lock_guard lock(SpoolLock());
    std::optional<PrinterRecord> printer;
    // The name is checked before it is used to look up a record. A name that fails the check ends
    // with the same error as a printer that does not exist.
    if (qz::IsValidPrintName(name)) printer = LoadPrinter(name);
    if (!printer) {
        SetLastError(ERROR_INVALID_PRINTER_NAME);
        return FALSE;
    }
    // On a printer with UseOnly rights, GENERIC_READ opens because it maps to use, while
    // GENERIC_ALL is refused because it includes the administer bit. The delete right is not
    // weighed here; DeletePrinter demands Full rights itself.
    if (printer->rights == qz::PrinterRights::None ||
        ((access & PRINTER_ACCESS_ADMINISTER) && printer->rights == qz::PrinterRights::UseOnly)) {
        SetLastError(ERROR_ACCESS_DENIED);
        return FALSE;
    }
    *phPrinter = qz::RegisterHandle(std::make_shared<PrinterHandle>(printer->name, access));
    return TRUE;
}

BOOL WINAPI ClosePrinter(HANDLE hPrinter) {
    // This test comes first so that a handle of another kind is neither flushed nor released. The
    // flush has to precede the release because it finds the document by this handle.
    if (!PrinterOf(hPrinter)) return FALSE;
    // A document left open on the handle keeps every byte written into it.
    qz::spool::FlushOpenDocument(hPrinter);
    return qz::ReleaseHandle(hPrinter) ? TRUE : FALSE;
}

BOOL WINAPI DeletePrinter(HANDLE hPrinter) {
    std::shared_ptr<PrinterHandle> handle = PrinterOf(hPrinter);
    if (!handle) return FALSE;
    std::lock_guard lock(SpoolLock());
    std::optional<PrinterRecord> printer = RecordOf(handle->name);
    if (!printer) return FALSE;
    // Two separate conditions: the handle must have been opened with the delete right, and the
    // record as it stands now must give the user full rights.
    if (!(handle->access & kDeleteRight) || printer->rights != qz::PrinterRights::Full) {
        SetLastError(ERROR_ACCESS_DENIED);
        return FALSE;
    }
    // The handle stays open and is still the caller's to close with ClosePrinter.
    return RemovePrinterFiles(handle->name) ? TRUE : FALSE;
}

BOOL WINAPI GetPrinterDriverW(HANDLE hPrinter, LPWSTR pEnvironment, DWORD Level, LPBYTE pDriverInfo,
                              DWORD cbBuf, LPDWORD pcbNeeded) {
    std::shared_ptr<PrinterHandle> handle = PrinterOf(hPrinter);
    if (!handle) return FALSE;
    if (!pcbNeeded) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    if (Level < 1 || Level > 3) {
        SetLastError(ERROR_INVALID_LEVEL);
        return FALSE;
    }
    std::optional<PrinterRecord> printer = RecordOf(handle->name);
    if (!printer) return FALSE;
    std::optional<DriverRecord> driver = LoadDriver(printer->driver);
    // A null environment accepts the driver whatever it was made for. One that is given must match
    // without regard to case, and a mismatch is reported just like a missing driver.
    if (!driver ||
        (pEnvironment && !qz::EqualsNoCase(qz::WView(pEnvironment), driver->environment))) {
        SetLastError(ERROR_UNKNOWN_PRINTER_DRIVER);
        return FALSE;
    }
    size_t needed = DriverSize(Level, *driver);
    // The usual pair of calls: the first, with a small buffer, learns the size, and the second
    // passes a buffer of that size. Nothing is written into the buffer unless this succeeds.
    if (!ReportSize(pDriverInfo, cbBuf, needed, pcbNeeded)) return FALSE;
    WriteDriver(Level, *driver, pDriverInfo, cbBuf);
    return TRUE;
}

BOOL WINAPI GetPrinterW(HANDLE hPrinter, DWORD Level, LPBYTE pPrinter, DWORD cbBuf,
                        LPDWORD pcbNeeded) {
    std::shared_ptr<PrinterHandle> handle = PrinterOf(hPrinter);
    if (!handle) return FALSE;
    if (!pcbNeeded) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    if (PrinterStructSize(Level) == 0) {
        SetLastError(ERROR_INVALID_LEVEL);
        return FALSE;
    }
    std::optional<PrinterRecord> printer = RecordOf(handle->name);
    if (!printer) return FALSE;
    // One record in a vector, so that PlaceDevModes serves this call and EnumPrintersW alike.
    std::vector<PrinterRecord> one{std::move(*printer)};
    std::vector<size_t> devModeAt;
    // The size adds up in the order of the buffer: the structure, the DEVMODE with its padding,
    // then the strings. The strings are packed from the end of the buffer, so spare room falls in
    // front of them.
    size_t needed = PlaceDevModes(Level, one, PrinterStructSize(Level), devModeAt) +
                    PrinterStringBytes(Level, one[0]);
    if (!ReportSize(pPrinter, cbBuf, needed, pcbNeeded)) return FALSE;
    StringPacker strings(pPrinter, cbBuf);
    WritePrinter(Level, one[0], pPrinter, 0, devModeAt[0], strings);
    return TRUE;
}

BOOL WINAPI EnumPrintersW(DWORD Flags, LPWSTR Name, DWORD Level, LPBYTE pPrinterEnum, DWORD cbBuf,
                          LPDWORD pcbNeeded, LPDWORD pcReturned) {
    if (!pcbNeeded || !pcReturned) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    *pcReturned = 0;
    if (PrinterStructSize(Level) == 0) {
        SetLastError(ERROR_INVALID_LEVEL);
        return FALSE;
    }
    std::vector<PrinterRecord> printers;
    // This machine's printers: local ones, or those of a name that is this machine.
    std::u16string_view server = qz::WView(Name);
    // An empty name or "\\" followed by this computer's name. Any other server gives an empty list
    // and success, not an error.
    const bool thisMachine =
        server.empty() ||
        (server.size() > 2 && server.substr(0, 2) == u"\\\\" &&
         qz::EqualsNoCase(server.substr(2), qz::GetMachineSettings().computerName));
    if ((Flags & (PRINTER_ENUM_LOCAL | PRINTER_ENUM_DEFAULT | PRINTER_ENUM_NAME)) && thisMachine) {
        FinishInterruptedInstall();
        std::lock_guard lock(SpoolLock());
        // A name whose record cannot be loaded is left out, and the others are still listed.
        for (const std::u16string& n : PrinterNames())
            if (std::optional<PrinterRecord> p = LoadPrinter(n)) printers.push_back(std::move(*p));
        // Applies when PRINTER_ENUM_DEFAULT is the one flag given: the first of PrinterNames() is
        // the answer. Together with another flag the whole list stays.
        if (Flags == PRINTER_ENUM_DEFAULT && printers.size() > 1) printers.resize(1);
    }
    std::vector<size_t> devModeAt;
    // The structures stand together at the front as an array, then the DEVMODEs, then the strings.
    // With two 8-byte structures and DEVMODEs of 221 and 220 bytes, the DEVMODEs start at 16 and
    // 240 and end at 460, and the strings are added to that.
    size_t needed =
        PlaceDevModes(Level, printers, printers.size() * PrinterStructSize(Level), devModeAt);
    for (const PrinterRecord& p : printers) needed += PrinterStringBytes(Level, p);
    *pcbNeeded = static_cast<DWORD>(needed);
    // With no printers `needed` is 0, so a null buffer succeeds; that is why the writing below is
    // skipped for an empty list.
    if (needed > cbBuf || (needed > 0 && !pPrinterEnum)) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return FALSE;
    }
    if (!printers.empty()) {
        StringPacker strings(pPrinterEnum, cbBuf);
        for (size_t i = 0; i < printers.size(); ++i)
            WritePrinter(Level, printers[i], pPrinterEnum, i * PrinterStructSize(Level),
                         devModeAt[i], strings);
    }
    *pcReturned = static_cast<DWORD>(printers.size());
    return TRUE;
}

BOOL WINAPI SetPrinterW(HANDLE hPrinter, DWORD Level, LPBYTE pPrinter, DWORD Command) {
    std::shared_ptr<PrinterHandle> handle = PrinterOf(hPrinter);
    if (!handle) return FALSE;
    if (Level != 2 && Level != 8 && Level != 9) {
        SetLastError(ERROR_INVALID_LEVEL);
        return FALSE;
    }
    // The per-user DEVMODE (level 9) is the user's own; the rest needs administration.
    if (Level != 9 && !CanAdminister(*handle)) {
        SetLastError(ERROR_ACCESS_DENIED);
        return FALSE;
    }
    // Command 0 means the structure is to be applied; control commands such as pausing or purging
    // are refused.
    if (!pPrinter || Command != 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    // Level 8 and 9 structures are just the DEVMODE pointer; level 2 holds it.
    PRINTER_INFO_2W two{};
    DEVMODEW* devMode = nullptr;
    if (Level == 2) {
        // Copied out because a byte pointer from the caller promises no alignment for the
        // structure.
        std::memcpy(&two, pPrinter, sizeof two);
        devMode = two.pDevMode;
    } else {
        std::memcpy(&devMode, pPrinter, sizeof devMode);
    }
    std::vector<BYTE> bytes;
    // Without a DEVMODE `bytes` stays empty, which each level reads differently: level 2 keeps the
    // stored default, level 8 clears it, and level 9 drops the user's own.
    if (devMode) {
        const BYTE* start = reinterpret_cast<const BYTE*>(devMode);
        WORD dmSize, dmExtra;
        std::memcpy(&dmSize, start + offsetof(DEVMODEW, dmSize), sizeof dmSize);
        std::memcpy(&dmExtra, start + offsetof(DEVMODEW, dmDriverExtra), sizeof dmExtra);
        // The public part must reach through dmFields, which ends at byte 76, so a dmSize of 75 is
        // refused. This does not check dmDriverExtra.
        if (dmSize < offsetof(DEVMODEW, dmFields) + sizeof(DWORD)) {
            SetLastError(ERROR_INVALID_PARAMETER);
            return FALSE;
        }
        // Takes the public and the driver part as one block: a dmSize of 220 with 40 extra bytes
        // stores 260. The sum is done in int, so two WORDs cannot overflow it.
        bytes.assign(start, start + dmSize + dmExtra);
    }
    // The record is loaded after both locks are held, because the whole record is written back:
    // one read earlier could undo a change made in between by another process.
    std::lock_guard lock(SpoolLock());
    qz::FileLock fileLock(PrinterLockFile(handle->name));
    std::optional<PrinterRecord> printer = RecordOf(handle->name);
    if (!printer) return FALSE;
    // The handle was tested above; this tests what the record allows now, which may have changed
    // since the printer was opened.
    if (Level != 9 && printer->rights != qz::PrinterRights::Full) {
        SetLastError(ERROR_ACCESS_DENIED);
        return FALSE;
    }
    if (Level == 9) {
        const std::u16string user = UserDevModeKey(*printer);
        if (bytes.empty())
            printer->userDevModes.erase(user);
        else
            printer->userDevModes[user] = std::move(bytes);
    } else {
        if (!bytes.empty() || Level == 8) printer->devMode = std::move(bytes);
        if (Level == 2) {
            // A null pointer leaves the stored text as it is, while an empty string clears it. The
            // other members of the level 2 structure, such as the name, driver and attributes, are
            // not taken over.
            if (two.pPortName) printer->port = qz::WView(two.pPortName);
            if (two.pComment) printer->comment = qz::WView(two.pComment);
            if (two.pLocation) printer->location = qz::WView(two.pLocation);
        }
    }
    if (!SavePrinter(*printer)) {
        SetLastError(ERROR_CANTWRITE);
        return FALSE;
    }
    return TRUE;
}

DWORD WINAPI GetPrinterDataExW(HANDLE hPrinter, LPCWSTR pKeyName, LPCWSTR pValueName, LPDWORD pType,
                               LPBYTE pData, DWORD nSize, LPDWORD pcbNeeded) {
    if (!IsKeyName(pKeyName) || !pcbNeeded) return ERROR_INVALID_PARAMETER;
    std::lock_guard lock(SpoolLock());
    DataAccess a = OpenData(hPrinter, false);
    if (!a.store) return a.error;
    const qz::StoreKey* key = a.store->find(qz::WView(pKeyName));
    const qz::StoreValue* value = key ? key->value(qz::WView(pValueName)) : nullptr;
    // A missing key and a missing value give the same error.
    if (!value) return ERROR_FILE_NOT_FOUND;
    if (pType) *pType = value->type;
    *pcbNeeded = static_cast<DWORD>(value->data.size());
    // Type and size are already set at this point, so a call with nSize 0 can ask for them. For a
    // 10-byte value and nSize 4 the caller gets 10 and ERROR_MORE_DATA, and no bytes are copied.
    if (nSize < value->data.size()) return ERROR_MORE_DATA;
    // An empty value succeeds even with a null pData, as there is nothing to copy.
    if (!value->data.empty()) {
        if (!pData) return ERROR_INVALID_PARAMETER;
        std::memcpy(pData, value->data.data(), value->data.size());
    }
    return ERROR_SUCCESS;
}

DWORD WINAPI SetPrinterDataExW(HANDLE hPrinter, LPCWSTR pKeyName, LPCWSTR pValueName, DWORD Type,
                               LPBYTE pData, DWORD cbData) {
    // A null pData is accepted with a length of 0 and stores an empty value.
    if (!IsKeyName(pKeyName) || (!pData && cbData > 0)) return ERROR_INVALID_PARAMETER;
    std::lock_guard lock(SpoolLock());
    DataAccess a = OpenData(hPrinter, true);
    if (!a.store) return a.error;
    a.store->create(qz::WView(pKeyName))
        .setValue(qz::WView(pValueName), Type, std::span<const BYTE>(pData, cbData));
    // Saved while `a` still holds the file lock, so reading, changing and writing form one step
    // for other processes that take the lock.
    return SavePrinterData(a.printer) ? ERROR_SUCCESS : ERROR_CANTWRITE;
}

DWORD WINAPI DeletePrinterDataExW(HANDLE hPrinter, LPCWSTR pKeyName, LPCWSTR pValueName) {
    if (!IsKeyName(pKeyName)) return ERROR_INVALID_PARAMETER;
    std::lock_guard lock(SpoolLock());
    DataAccess a = OpenData(hPrinter, true);
    if (!a.store) return a.error;
    qz::StoreKey* key = a.store->find(qz::WView(pKeyName));
    // Nothing is saved when the key or the value is missing. To take out the key itself there is
    // DeletePrinterKeyW.
    if (!key || !key->removeValue(qz::WView(pValueName))) return ERROR_FILE_NOT_FOUND;
    return SavePrinterData(a.printer) ? ERROR_SUCCESS : ERROR_CANTWRITE;
}

DWORD WINAPI DeletePrinterKeyW(HANDLE hPrinter, LPCWSTR pKeyName) {
    // Also keeps the root out of reach, since an empty name is refused.
    if (!IsKeyName(pKeyName)) return ERROR_INVALID_PARAMETER;
    std::lock_guard lock(SpoolLock());
    DataAccess a = OpenData(hPrinter, true);
    if (!a.store) return a.error;
    if (!a.store->remove(qz::WView(pKeyName))) return ERROR_FILE_NOT_FOUND;
    return SavePrinterData(a.printer) ? ERROR_SUCCESS : ERROR_CANTWRITE;
}

DWORD WINAPI EnumPrinterDataExW(HANDLE hPrinter, LPCWSTR pKeyName, LPBYTE pEnumValues,
                                DWORD cbEnumValues, LPDWORD pcbEnumValues, LPDWORD pnEnumValues) {
    if (!IsKeyName(pKeyName) || !pcbEnumValues || !pnEnumValues) return ERROR_INVALID_PARAMETER;
    *pnEnumValues = 0;
    std::lock_guard lock(SpoolLock());
    DataAccess a = OpenData(hPrinter, false);
    if (!a.store) return a.error;
    const qz::StoreKey* key = a.store->find(qz::WView(pKeyName));
    if (!key) return ERROR_FILE_NOT_FOUND;
    const auto& values = key->values();
    // Layout: the structures, then per value its name and its data, each
    // 8-aligned (a value of odd size must not leave the next name misaligned).
    auto align8 = [](size_t n) { return (n + 7) & ~size_t{7}; };
    // This pass settles every offset before a byte is written, and the second pass uses the same
    // offsets. With one 32-byte structure, a name of 10 bytes and 3 bytes of data, the name lies
    // at 32, the data at 48, and 51 bytes are needed.
    size_t needed = values.size() * sizeof(PRINTER_ENUM_VALUESW);
    std::vector<std::pair<size_t, size_t>> offsets;  // name, data
    for (const qz::StoreValue& v : values) {
        size_t nameAt = align8(needed);
        needed = nameAt + StringBytes(v.name);
        size_t dataAt = align8(needed);
        needed = dataAt + v.data.size();
        offsets.emplace_back(nameAt, dataAt);
    }
    *pcbEnumValues = static_cast<DWORD>(needed);
    // The size is reported on success and failure alike. A key without values needs 0 bytes and
    // succeeds with a null buffer.
    if (needed > cbEnumValues || (needed > 0 && !pEnumValues)) return ERROR_MORE_DATA;
    for (size_t i = 0; i < values.size(); ++i) {
        const qz::StoreValue& v = values[i];
        PRINTER_ENUM_VALUESW e{};
        e.pValueName = reinterpret_cast<LPWSTR>(pEnumValues + offsets[i].first);
        std::memcpy(pEnumValues + offsets[i].first, v.name.c_str(), StringBytes(v.name));
        e.cbValueName = static_cast<DWORD>(StringBytes(v.name));
        e.dwType = v.type;
        // Set for an empty value too, where it may point just past the used bytes; cbData of 0
        // tells the caller there is nothing to read.
        e.pData = pEnumValues + offsets[i].second;
        if (!v.data.empty()) std::memcpy(e.pData, v.data.data(), v.data.size());
        e.cbData = static_cast<DWORD>(v.data.size());
        PutStruct(pEnumValues, i * sizeof(PRINTER_ENUM_VALUESW), e);
    }
    *pnEnumValues = static_cast<DWORD>(values.size());
    return ERROR_SUCCESS;
}

DWORD WINAPI EnumPrinterKeyW(HANDLE hPrinter, LPCWSTR pKeyName, LPWSTR pSubkey, DWORD cbSubkey,
                             LPDWORD pcbSubkey) {
    if (!pKeyName || !pcbSubkey) return ERROR_INVALID_PARAMETER;
    std::lock_guard lock(SpoolLock());
    DataAccess a = OpenData(hPrinter, false);
    if (!a.store) return a.error;
    // An empty name lists the keys directly under the root; a null one was refused above.
    const qz::StoreKey* key = *pKeyName ? a.store->find(qz::WView(pKeyName)) : &a.store->root();
    if (!key) return ERROR_FILE_NOT_FOUND;
    std::u16string list;
    for (const auto& [name, child] : key->children()) {
        list += child->name();
        list += u'\0';
    }
    // Ends the list after the terminators of the names: children "A" and "BC" give six characters,
    // 12 bytes. Without children the next line adds a second null, so even an empty list is two
    // nulls.
    list += u'\0';
    if (key->children().empty()) list += u'\0';
    size_t bytes = list.size() * sizeof(WCHAR);
    *pcbSubkey = static_cast<DWORD>(bytes);
    // The list has at least two characters, so a null pSubkey always ends here with the size
    // reported.
    if (bytes > cbSubkey || !pSubkey) return ERROR_MORE_DATA;
    std::memcpy(pSubkey, list.data(), bytes);
    return ERROR_SUCCESS;
}

DWORD WINAPI GetPrinterDataW(HANDLE hPrinter, LPWSTR pValueName, LPDWORD pType, LPBYTE pData,
                             DWORD nSize, LPDWORD pcbNeeded) {
    // The calls without a key name work on one fixed key, so a value set through them can also be
    // read with GetPrinterDataExW under "PrinterDriverData".
    return GetPrinterDataExW(hPrinter, u"PrinterDriverData", pValueName, pType, pData, nSize,
                             pcbNeeded);
}

DWORD WINAPI SetPrinterDataW(HANDLE hPrinter, LPWSTR pValueName, DWORD Type, LPBYTE pData,
                             DWORD cbData) {
    // The same conditions hold as for SetPrinterDataExW, including a handle opened for
    // administration.
    return SetPrinterDataExW(hPrinter, u"PrinterDriverData", pValueName, Type, pData, cbData);
}

DWORD WINAPI DeletePrinterDataW(HANDLE hPrinter, LPWSTR pValueName) {
    return DeletePrinterDataExW(hPrinter, u"PrinterDriverData", pValueName);
}

std::u16string qz::PrinterNameOf(HANDLE printer) {
    // An empty result means either a handle that is not a printer's or the print server's;
    // IsPrintServerHandle tells them apart. The last error is not touched.
    std::shared_ptr<PrinterHandle> handle = HandleOf(printer);
    return handle ? handle->name : std::u16string();
}

bool qz::IsPrintServerHandle(HANDLE handle) {
    std::shared_ptr<PrinterHandle> h = HandleOf(handle);
    return h && h->name.empty();
}

bool qz::CanAdministerHandle(HANDLE handle) {
    std::shared_ptr<PrinterHandle> h = HandleOf(handle);
    if (!h) return false;
    // The server's administer right is a different bit from a printer's and counts only on a
    // server handle. One opened with GENERIC_ALL lacks that bit but has the printer's, so it
    // passes through CanAdminister below.
    if (h->name.empty() && (h->access & SERVER_ACCESS_ADMINISTER)) return true;
    return CanAdminister(*h);
}
