// The print spooler of the machine: printers installed from a driver package,
// their drivers, settings and printer data, with Windows' spooler calls.
// Everything is kept as readable text under the machine root (see
// docs/platform-spooler.md) and written atomically.
#pragma once

#include <filesystem>
#include <functional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/base/wintypes.h"

struct DEVMODEW;

constexpr DWORD ERROR_INVALID_LEVEL = 124;

// Access rights
constexpr DWORD PRINTER_ACCESS_ADMINISTER = 0x00000004;
constexpr DWORD SERVER_ACCESS_ADMINISTER = 0x00000001;
constexpr DWORD PRINTER_ACCESS_USE = 0x00000008;
constexpr DWORD PRINTER_ACCESS_MANAGE_LIMITED = 0x00000040;
constexpr DWORD PRINTER_ALL_ACCESS = 0x000F000C;  // STANDARD_RIGHTS_REQUIRED | ADMINISTER | USE

// Printer attributes and enumeration flags
constexpr DWORD PRINTER_ATTRIBUTE_QUEUED = 0x00000001;
constexpr DWORD PRINTER_ATTRIBUTE_DEFAULT = 0x00000004;
constexpr DWORD PRINTER_ATTRIBUTE_SHARED = 0x00000008;
constexpr DWORD PRINTER_ATTRIBUTE_NETWORK = 0x00000010;
constexpr DWORD PRINTER_ATTRIBUTE_LOCAL = 0x00000040;
constexpr DWORD PRINTER_ATTRIBUTE_KEEPPRINTEDJOBS = 0x00000100;
constexpr DWORD PRINTER_ATTRIBUTE_RAW_ONLY = 0x00001000;
constexpr DWORD PRINTER_ENUM_DEFAULT = 0x00000001;
constexpr DWORD PRINTER_ENUM_LOCAL = 0x00000002;
constexpr DWORD PRINTER_ENUM_CONNECTIONS = 0x00000004;
constexpr DWORD PRINTER_ENUM_NAME = 0x00000008;

struct PRINTER_DEFAULTSW {
    LPWSTR pDatatype;
    DEVMODEW* pDevMode;
    DWORD DesiredAccess;
};
using LPPRINTER_DEFAULTSW = PRINTER_DEFAULTSW*;

struct DRIVER_INFO_1W {
    LPWSTR pName;
};
struct DRIVER_INFO_2W {
    DWORD cVersion;
    LPWSTR pName;
    LPWSTR pEnvironment;
    LPWSTR pDriverPath;
    LPWSTR pDataFile;
    LPWSTR pConfigFile;
};
struct DRIVER_INFO_3W {
    DWORD cVersion;
    LPWSTR pName;
    LPWSTR pEnvironment;
    LPWSTR pDriverPath;
    LPWSTR pDataFile;
    LPWSTR pConfigFile;
    LPWSTR pHelpFile;
    LPWSTR pDependentFiles;  // MULTI_SZ of full paths
    LPWSTR pMonitorName;
    LPWSTR pDefaultDataType;
};

struct PRINTER_INFO_1W {
    DWORD Flags;
    LPWSTR pDescription;
    LPWSTR pName;
    LPWSTR pComment;
};
struct PRINTER_INFO_2W {
    LPWSTR pServerName;
    LPWSTR pPrinterName;
    LPWSTR pShareName;
    LPWSTR pPortName;
    LPWSTR pDriverName;
    LPWSTR pComment;
    LPWSTR pLocation;
    DEVMODEW* pDevMode;
    LPWSTR pSepFile;
    LPWSTR pPrintProcessor;
    LPWSTR pDatatype;
    LPWSTR pParameters;
    void* pSecurityDescriptor;
    DWORD Attributes;
    DWORD Priority;
    DWORD DefaultPriority;
    DWORD StartTime;
    DWORD UntilTime;
    DWORD Status;
    DWORD cJobs;
    DWORD AveragePPM;
};
struct PRINTER_INFO_4W {
    LPWSTR pPrinterName;
    LPWSTR pServerName;
    DWORD Attributes;
};
struct PRINTER_INFO_5W {
    LPWSTR pPrinterName;
    LPWSTR pPortName;
    DWORD Attributes;
    DWORD DeviceNotSelectedTimeout;
    DWORD TransmissionRetryTimeout;
};
// The printer's default DEVMODE (level 8) and the current user's (level 9).
struct PRINTER_INFO_8W {
    DEVMODEW* pDevMode;
};
struct PRINTER_INFO_9W {
    DEVMODEW* pDevMode;
};
struct PRINTER_ENUM_VALUESW {
    LPWSTR pValueName;
    DWORD cbValueName;  // bytes, with the NUL
    DWORD dwType;
    LPBYTE pData;
    DWORD cbData;
};

// Print jobs
constexpr DWORD JOB_STATUS_PAUSED = 0x00000001;
constexpr DWORD JOB_STATUS_ERROR = 0x00000002;
constexpr DWORD JOB_STATUS_DELETING = 0x00000004;
constexpr DWORD JOB_STATUS_SPOOLING = 0x00000008;
constexpr DWORD JOB_STATUS_PRINTING = 0x00000010;
constexpr DWORD JOB_STATUS_PRINTED = 0x00000080;

// SetJobW commands
constexpr DWORD JOB_CONTROL_PAUSE = 1;
constexpr DWORD JOB_CONTROL_RESUME = 2;
constexpr DWORD JOB_CONTROL_CANCEL = 3;
constexpr DWORD JOB_CONTROL_RESTART = 4;
constexpr DWORD JOB_CONTROL_DELETE = 5;
constexpr DWORD JOB_CONTROL_SENT_TO_PRINTER = 6;
constexpr DWORD JOB_CONTROL_LAST_PAGE_EJECTED = 7;
constexpr DWORD JOB_CONTROL_RETAIN = 8;
constexpr DWORD JOB_CONTROL_RELEASE = 9;

struct JOB_INFO_1W {
    DWORD JobId;
    LPWSTR pPrinterName;
    LPWSTR pMachineName;
    LPWSTR pUserName;
    LPWSTR pDocument;
    LPWSTR pDatatype;
    LPWSTR pStatus;
    DWORD Status;
    DWORD Priority;
    DWORD Position;
    DWORD TotalPages;
    DWORD PagesPrinted;
    SYSTEMTIME Submitted;
};
struct JOB_INFO_2W {
    DWORD JobId;
    LPWSTR pPrinterName;
    LPWSTR pMachineName;
    LPWSTR pUserName;
    LPWSTR pDocument;
    LPWSTR pNotifyName;
    LPWSTR pDatatype;
    LPWSTR pPrintProcessor;
    LPWSTR pParameters;
    LPWSTR pDriverName;
    DEVMODEW* pDevMode;
    LPWSTR pStatus;
    void* pSecurityDescriptor;
    DWORD Status;
    DWORD Priority;
    DWORD Position;
    DWORD StartTime;
    DWORD UntilTime;
    DWORD TotalPages;
    DWORD Size;
    SYSTEMTIME Submitted;
    DWORD Time;
    DWORD PagesPrinted;
};

struct JOB_INFO_3 {
    DWORD JobId;
    DWORD NextJobId;  // 0 for the last job of the queue
    DWORD Reserved;
};

// Forms
constexpr DWORD FORM_USER = 0x00000000;
constexpr DWORD FORM_BUILTIN = 0x00000001;
constexpr DWORD FORM_PRINTER = 0x00000002;
constexpr DWORD ERROR_INVALID_FORM_NAME = 1902;
constexpr DWORD ERROR_INVALID_FORM_SIZE = 1903;

struct FORM_INFO_1W {
    DWORD Flags;
    LPWSTR pName;
    SIZEL Size;           // micrometres
    RECTL ImageableArea;  // micrometres
};

// Printers. Names compare without case. A name may be given as
// "\\<computer name>\<printer>" for this machine.
BOOL WINAPI OpenPrinterW(LPWSTR pPrinterName, HANDLE* phPrinter, PRINTER_DEFAULTSW* pDefault);
BOOL WINAPI ClosePrinter(HANDLE hPrinter);
BOOL WINAPI DeletePrinter(HANDLE hPrinter);

// Two-call size protocol: with a buffer too small (or null) the call fails
// with ERROR_INSUFFICIENT_BUFFER and *pcbNeeded holds the size; otherwise the
// structure is at the start of the buffer and its strings at the end.
// pEnvironment null means "Windows x64", the only environment installed.
BOOL WINAPI GetPrinterDriverW(HANDLE hPrinter, LPWSTR pEnvironment, DWORD Level, LPBYTE pDriverInfo,
                              DWORD cbBuf, LPDWORD pcbNeeded);
// Levels 1, 2, 4, 5, 8, 9. pDevMode (levels 2, 8, 9) is null while no DEVMODE
// was stored with SetPrinterW; it points into the buffer, 8-byte aligned.
BOOL WINAPI GetPrinterW(HANDLE hPrinter, DWORD Level, LPBYTE pPrinter, DWORD cbBuf,
                        LPDWORD pcbNeeded);
// Levels 2 (pDevMode when not null, pPortName, pComment, pLocation when not
// null), 8 (the printer's default DEVMODE) and 9 (the current user's; null
// pDevMode removes it); Command must be 0. A printer whose driver runs on
// both cores keeps the user's DEVMODE (levels 9 and 2) for each apart: the
// one of the core its DCs run on in this process (qz::GetPrinterCore). A DEVMODE is kept as its
// dmSize + dmDriverExtra bytes; dmSize below 72 fails with ERROR_INVALID_PARAMETER. Levels 2 and 8
// need the rights to change the printer.
BOOL WINAPI SetPrinterW(HANDLE hPrinter, DWORD Level, LPBYTE pPrinter, DWORD Command);
// DocumentPropertiesW modes.
constexpr DWORD DM_OUT_DEFAULT = 1;
constexpr DWORD DM_OUT_BUFFER = 2;
constexpr DWORD DM_IN_PROMPT = 4;
constexpr DWORD DM_IN_BUFFER = 8;
// The DEVMODE a document of the printer (`hPrinter`, or the printer named
// `pDeviceName` when it is null) starts from, as the printer's driver makes
// it: the driver's default; over it the user's own DEVMODE of the core the
// printer runs on (level 9; of one without the core's part, the public
// fields), else the printer's default (level 8) when that core made it; then
// `pDevModeInput` with DM_IN_BUFFER. fMode 0 answers the size of that DEVMODE; DM_OUT_BUFFER
// writes it to `pDevModeOutput` (which holds that size) and answers IDOK (1).
// DM_IN_PROMPT (the driver's sheet) fails with ERROR_NOT_SUPPORTED: a host
// shows the sheet itself (qz::OemUISheetHost). Failures answer -1.
LONG WINAPI DocumentPropertiesW(HWND hWnd, HANDLE hPrinter, LPWSTR pDeviceName,
                                DEVMODEW* pDevModeOutput, DEVMODEW* pDevModeInput, DWORD fMode);
// This machine's printers in name order (PRINTER_ENUM_LOCAL, or PRINTER_ENUM_NAME
// with Name null or "\\<computer name>"; PRINTER_ENUM_DEFAULT alone gives the
// first), levels 1, 2, 4, 5, 8, 9.
BOOL WINAPI EnumPrintersW(DWORD Flags, LPWSTR Name, DWORD Level, LPBYTE pPrinterEnum, DWORD cbBuf,
                          LPDWORD pcbNeeded, LPDWORD pcReturned);

// Printer data: keys are '\'-separated paths ("PrinterDriverData\DriverSettings"),
// key and value names compare without case, values keep exactly the bytes and
// type given. The calls return a Win32 error code: ERROR_FILE_NOT_FOUND for a
// missing key or value, ERROR_MORE_DATA when nSize is too small (*pcbNeeded
// then holds the size; nSize 0 asks for it), ERROR_ACCESS_DENIED for changes
// to a printer whose rights do not allow them.
DWORD WINAPI GetPrinterDataExW(HANDLE hPrinter, LPCWSTR pKeyName, LPCWSTR pValueName, LPDWORD pType,
                               LPBYTE pData, DWORD nSize, LPDWORD pcbNeeded);
DWORD WINAPI SetPrinterDataExW(HANDLE hPrinter, LPCWSTR pKeyName, LPCWSTR pValueName, DWORD Type,
                               LPBYTE pData, DWORD cbData);
DWORD WINAPI DeletePrinterDataExW(HANDLE hPrinter, LPCWSTR pKeyName, LPCWSTR pValueName);
// Removes a key with its sub-keys and values.
DWORD WINAPI DeletePrinterKeyW(HANDLE hPrinter, LPCWSTR pKeyName);
// The values of one key (not of its sub-keys), in the order they were first set.
DWORD WINAPI EnumPrinterDataExW(HANDLE hPrinter, LPCWSTR pKeyName, LPBYTE pEnumValues,
                                DWORD cbEnumValues, LPDWORD pcbEnumValues, LPDWORD pnEnumValues);
// The names of the sub-keys of a key as a MULTI_SZ; cbSubkey is in bytes.
DWORD WINAPI EnumPrinterKeyW(HANDLE hPrinter, LPCWSTR pKeyName, LPWSTR pSubkey, DWORD cbSubkey,
                             LPDWORD pcbSubkey);
// The same calls on the key "PrinterDriverData".
DWORD WINAPI GetPrinterDataW(HANDLE hPrinter, LPWSTR pValueName, LPDWORD pType, LPBYTE pData,
                             DWORD nSize, LPDWORD pcbNeeded);
DWORD WINAPI SetPrinterDataW(HANDLE hPrinter, LPWSTR pValueName, DWORD Type, LPBYTE pData,
                             DWORD cbData);
DWORD WINAPI DeletePrinterDataW(HANDLE hPrinter, LPWSTR pValueName);

// One job of the printer (see qz::AddJob), levels 1 and 2, with the size
// protocol above. An unknown JobId fails with ERROR_INVALID_PARAMETER.
BOOL WINAPI GetJobW(HANDLE hPrinter, DWORD JobId, DWORD Level, LPBYTE pJob, DWORD cbBuf,
                    LPDWORD pcbNeeded);

// The printer's queue from position FirstJob (from 0), at most NoJobs jobs,
// levels 1, 2 and 3, with the size protocol above (the structures in queue
// order at the start of the buffer, level 2's DEVMODEs after them, the
// strings at the end); *pcReturned is the number of jobs filled in.
BOOL WINAPI EnumJobsW(HANDLE hPrinter, DWORD FirstJob, DWORD NoJobs, DWORD Level, LPBYTE pJob,
                      DWORD cbBuf, LPDWORD pcbNeeded, LPDWORD pcReturned);

// Changes a job: level 1 sets its status text (pStatus, none when null or
// empty), status, priority and total pages; the other fields are the
// spooler's and are left. Level 0 changes nothing of the record. Then the
// command, when not 0: JOB_CONTROL_PAUSE holds the job in the queue (a paused
// job is not printed when its document ends), JOB_CONTROL_RESUME lets it go
// and prints it when its document has ended, JOB_CONTROL_RESTART prints a
// job that ended in an error again, JOB_CONTROL_CANCEL and JOB_CONTROL_DELETE
// take it out of the queue (a document still being written into it then
// fails with ERROR_PRINT_CANCELLED). A command needs the job to be the user's
// own or a handle opened to administer the printer (else ERROR_ACCESS_DENIED).
// An unknown JobId fails with ERROR_INVALID_PARAMETER, another level with
// ERROR_INVALID_LEVEL, the port monitors' commands (JOB_CONTROL_SENT_TO_PRINTER
// and after) with ERROR_NOT_SUPPORTED, any other command with
// ERROR_INVALID_PARAMETER.
BOOL WINAPI SetJobW(HANDLE hPrinter, DWORD JobId, DWORD Level, LPBYTE pJob, DWORD Command);

// The machine's forms database, shared by all printers: the 118 built-in forms
// in DEVMODE paper-number order (form i + 1 is dmPaperSize i + 1), then the
// added forms in the order they were added. Names compare without case.
// Level 1 only. Built-in forms cannot be changed or deleted
// (ERROR_INVALID_PARAMETER); an unknown name gives ERROR_INVALID_FORM_NAME,
// adding an existing one ERROR_FILE_EXISTS; an empty size or an imageable
// area outside the form ERROR_INVALID_FORM_SIZE.
BOOL WINAPI EnumFormsW(HANDLE hPrinter, DWORD Level, LPBYTE pForm, DWORD cbBuf, LPDWORD pcbNeeded,
                       LPDWORD pcReturned);
BOOL WINAPI GetFormW(HANDLE hPrinter, LPWSTR pFormName, DWORD Level, LPBYTE pForm, DWORD cbBuf,
                     LPDWORD pcbNeeded);
BOOL WINAPI AddFormW(HANDLE hPrinter, DWORD Level, LPBYTE pForm);
BOOL WINAPI SetFormW(HANDLE hPrinter, LPWSTR pFormName, DWORD Level, LPBYTE pForm);
BOOL WINAPI DeleteFormW(HANDLE hPrinter, LPWSTR pFormName);

// RAW print jobs written through a printer handle. StartDocPrinterW queues a
// job (see qz::AddJob) whose bytes WritePrinter appends to the job's data file
// (qz::JobDataPath); EndDocPrinter completes it and hands it to the printer's
// port, which writes its bytes (a file per job for "FILE:" and other port
// names, the named file for a path, nothing for "NUL:"; pOutputFile, when
// given, instead of the port) and takes it out of the queue; a paused job
// stays queued until it is resumed, one the port cannot take stays with
// JOB_STATUS_ERROR; a printer with PRINTER_ATTRIBUTE_KEEPPRINTEDJOBS keeps a
// printed job in its queue (JOB_STATUS_PRINTED) with its bytes, as "Keep
// printed documents" does. AbortPrinter removes the job with its file. Each
// StartDocPrinterW first removes, with their files, the jobs whose process was
// killed while their document was open. One document at a time per handle;
// the data type must be "RAW" (or null). Level 1 only.
struct DOC_INFO_1W {
    LPWSTR pDocName;
    LPWSTR pOutputFile;
    LPWSTR pDatatype;
};
DWORD WINAPI StartDocPrinterW(HANDLE hPrinter, DWORD Level, LPBYTE pDocInfo);
BOOL WINAPI StartPagePrinter(HANDLE hPrinter);
// *pcWritten is the count the spooler took; a short count is not an error of
// the call. Fails with ERROR_SPL_NO_STARTDOC when no document is open.
BOOL WINAPI WritePrinter(HANDLE hPrinter, LPVOID pBuf, DWORD cbBuf, LPDWORD pcWritten);
BOOL WINAPI EndPagePrinter(HANDLE hPrinter);
BOOL WINAPI EndDocPrinter(HANDLE hPrinter);
BOOL WINAPI AbortPrinter(HANDLE hPrinter);
constexpr DWORD ERROR_SPL_NO_STARTDOC = 3004;
constexpr DWORD ERROR_INVALID_DATATYPE = 1804;
constexpr DWORD ERROR_INVALID_PRINTER_STATE = 1906;

namespace qz {

// The environment every driver is installed for.
constexpr std::u16string_view kPrintEnvironment = u"Windows x64";

class SpoolerError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

struct InstalledPrinter {
    std::u16string printerName;
    std::u16string driverName;
    std::vector<std::u16string> dependentFiles;  // full Windows paths, in manifest order
};

// A driver package staged for an install, before anything of the machine
// changes: the files it adds to the driver folder, under `folder` as they will
// lie there, and the paths they will have.
struct StagedPackage {
    std::filesystem::path folder;  // native
    std::u16string driverName, printerName;
    // Installed paths (in the driver folder) as DRIVER_INFO_3W will give them.
    std::vector<std::u16string> dependentFiles;
    std::u16string configFile, dataFile, driverPath, helpFile;
    // The staged native file that becomes the installed path `installed`;
    // empty when the install adds no such file.
    std::filesystem::path Staged(std::u16string_view installed) const;
};

struct PackageInstallOptions {
    // The printer's name (default: the manifest's [Printer] Name, else the driver name).
    std::u16string printerName;
    // Further files put into the driver folder with the package's, in the same
    // step: the name there ('\'-separated, below the folder) and the native
    // file copied (the plug-in modules a package names but does not hold).
    std::vector<std::pair<std::u16string, std::filesystem::path>> extraFiles;
    // Reads the staged files as their readers will; a non-empty answer (or an
    // exception) refuses the install with that text, nothing of the machine
    // changed.
    std::function<std::string(const StagedPackage&)> check;
};

// Installs the driver package in `packageFolder` (a native folder holding
// "driver.ini", see docs/platform-spooler.md): copies all its files (sub-folders
// too) into the machine's driver folder, records the driver and creates the
// printer, replacing one of the same name (with fresh printer data), then asks
// the driver for the printer's default DEVMODE. All or nothing: a refused,
// failed or killed install leaves the previous printer as it was (or no
// printer); one killed after its commit is finished by the next process that
// opens a printer. Throws SpoolerError with a message naming the problem.
InstalledPrinter InstallDriverPackage(const std::filesystem::path& packageFolder,
                                      std::u16string printerName = {});
InstalledPrinter InstallDriverPackage(const std::filesystem::path& packageFolder,
                                      const PackageInstallOptions& options);

// Removes a printer with its data (not its driver); false when there is none.
bool RemovePrinter(std::u16string_view printerName);
bool PrinterExists(std::u16string_view printerName);

// Who may change a printer: with UseOnly, PRINTER_ALL_ACCESS (administer)
// opens and every change of printer data fail with ERROR_ACCESS_DENIED,
// as for a user without rights on it; with None the current user cannot
// open it at all (every OpenPrinterW fails with ERROR_ACCESS_DENIED), though
// it is still listed. Kept with the printer.
enum class PrinterRights { Full, UseOnly, None };
bool SetPrinterRights(std::u16string_view printerName, PrinterRights rights);
// The printer's Attributes as GetPrinterW reports them (PRINTER_ATTRIBUTE_*),
// as an administrator sets them; false when there is no such printer.
bool SetPrinterAttributes(std::u16string_view printerName, DWORD attributes);

// What the current user may do with the forms database (kept with it):
// Full, AddOnly (adding works, changing and deleting fail with
// ERROR_ACCESS_DENIED) or ReadOnly (every change fails).
enum class FormsAccess { Full, AddOnly, ReadOnly };
bool SetFormsAccess(FormsAccess access);

// A print job as the spooler holds it. Jobs are kept on disk under the machine
// root ("<root>/spool/jobs/"), so every process of the machine sees them.
struct JobRecord {
    std::u16string document;
    std::u16string user;
    std::u16string machine;     // "\\HOST" as Windows reports it
    std::u16string statusText;  // pStatus; null in the record when empty
    DWORD status = 0;           // JOB_STATUS_*
    DWORD priority = 1;
    SYSTEMTIME submitted{};  // UTC
    DWORD totalPages = 0;
    DWORD pagesPrinted = 0;
    DWORD size = 0;             // bytes spooled
    std::vector<BYTE> devMode;  // dmSize + dmDriverExtra bytes; empty: pDevMode null
};

// Queues a job on an existing printer; returns its id (numbered from 1 on each
// machine, never reused there, whichever process asks), or 0 when there is no
// such printer or the job cannot be written.
DWORD AddJob(std::u16string_view printerName, JobRecord job);
// Removes a job; false when the printer has no job of that id.
bool RemoveJob(std::u16string_view printerName, DWORD jobId);

// The native file that holds the bytes written to a RAW job of the current
// machine: its spool file while it is queued ("<root>/spool/jobs/<id>.spl"),
// the file a per-job port wrote once it is printed
// ("<root>/spool/printed/<printer>/<id>.prn"); and its content (empty when
// none).
std::filesystem::path JobDataPath(DWORD jobId);
std::vector<BYTE> ReadJobData(DWORD jobId);
// The ids of the jobs of a printer, in queue order.
std::vector<DWORD> JobIds(std::u16string_view printerName);
// The ids of the printer's printed jobs whose files its per-job port keeps, oldest first.
std::vector<DWORD> PrintedJobIds(std::u16string_view printerName);

// The name of the printer behind an open handle (empty for an unknown handle).
std::u16string PrinterNameOf(HANDLE printer);
// Whether a handle is the local print server's (OpenPrinterW with no name).
bool IsPrintServerHandle(HANDLE handle);
// Whether a handle was opened with the right to administer (PRINTER_ACCESS_ADMINISTER, or
// SERVER_ACCESS_ADMINISTER for the print server): what adding, changing and deleting forms needs.
bool CanAdministerHandle(HANDLE handle);

}  // namespace qz
