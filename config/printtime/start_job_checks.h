// The start-of-job checks between StartDoc and the first page: the job type
// settled (normal printing where the device lacks the storage or fax
// hardware a job type needs), secure-print, mailbox, form and accounting data
// checked, with the reason shown in a message box when a job is refused, the
// user-details dialog and the fax destinations asked for, and the pop-up
// programs and the accounting web page started. The steps read their
// settings through a data manager; the document-event object runs them with
// a short-lived one over its print-time model.
#pragma once

#include <string>
#include <string_view>

#include "platform/base/wintypes.h"

namespace Qzpf {

class IDataMgr;
class CDataMgr;
class CJobInfoRecord;

// The job type of the running job and whether the user may change it.
struct JobTypeDecision {
    std::string jobType;
    bool locked = false;
};

// The largest one-time fax destination file taken, in bytes.
inline constexpr DWORD kOneTimeFaxFileLimit = 25711;
// The resource string of the pop-up programs' locale argument.
inline constexpr UINT kPopupLocaleString = 8308;

// "JobType" settled for a job on `printer`: an enforced pre-configured value
// (locked); a customised lock keeps the value (locked); otherwise job types
// the device cannot hold fall back to "NormalPrint". False only when
// "JobType" cannot be read.
bool DecideJobType(IDataMgr& data, HANDLE printer, JobTypeDecision& job);

// The secure-print data of held and mailbox jobs: a user ID, and for secure
// and private-mailbox jobs (public mailbox except on a "Brillen" device) a
// passcode of the minimum length. A short passcode on an unlocked job type
// may turn the job into normal printing (`job` changes). True when the job
// may go on.
bool CheckSecurePrint(IDataMgr& data, HWND owner, JobTypeDecision& job);

// True when the accounting pop-up applies to a job of `jobType`.
bool IsAccountingPopupWanted(IDataMgr& data, const std::string& jobType);

// The user-details dialog "DLG_D030_EnterUserDetails" of `printer` over
// `owner`, run modally on `data` (which needs its constraint handler). OK
// saves the details entered (storage kind 4) unless the process runs in a
// protected-mode browser; any other answer, or no dialog (answered as
// Cancel), shows why the job cannot go on. The dialog's answer.
int ShowUserDetailsDialog(CDataMgr& data, HANDLE printer, HWND owner);

// The mailbox, form and accounting data of the job; true when it may go on.
bool CheckAccountAndMailbox(IDataMgr& data, HWND owner, const JobTypeDecision& job);

// True when the billing password is shorter than "MinDigitPasscode".
bool IsBillingPasswordTooShort(IDataMgr& data);

// True when the all-in-one fax path applies.
bool IsFaxAioCapable(IDataMgr& data);

// True when `path` may be taken as a one-time fax file: a whole local path
// (drive, folders, name; no parent or current-folder parts, no stream) to a
// file inside the user's profile or temporary folder.
bool IsOneTimeFaxFileAllowed(std::u16string_view path);

// Reads the file "FileNameOneTime" names into entry 22 of `record` and
// deletes it, when it is allowed, holds 1 to kOneTimeFaxFileLimit bytes and
// was read whole. True when the text was stored.
bool TakeOneTimeFaxFile(IDataMgr& data, CJobInfoRecord& record);

// Splits the fax dialog's destination text into the record: with the
// document monitor, its first and second lines into entries 23 and 24, the
// rest into 22; otherwise all of it into 22.
void StoreFaxDestinations(IDataMgr& data, CJobInfoRecord& record, std::string_view text);

// The command line of the manual-duplex program `program` for job `jobId`:
// the program, job, locale, tray, printer, duplex and tray-option arguments;
// the path, the locale and the printer name each quoted as one argument.
std::u16string BuildManualDuplexCommandLine(IDataMgr& data, std::u16string_view program,
                                            DWORD jobId, std::u16string_view locale,
                                            std::u16string_view printerName);
// The command line of the direct-fax program: the program and the locale.
std::u16string BuildDirectFaxCommandLine(std::u16string_view program, std::u16string_view locale);

// The program the description names by `keyword` ("*MDupPopupEXE:",
// "*DFaxPopupEXE:"), in the folder of the driver's first dependent file; a
// name with a folder, drive or parent part is refused. Empty when unknown.
std::u16string FindPopupProgram(IDataMgr& data, HANDLE printer, const char* keyword);

// Starts `commandLine` without waiting for it; true when it started.
bool StartPopupProgram(std::u16string commandLine);

// True for an "http://" or "https://" address (any case) with a host part.
bool IsWebAddress(std::u16string_view address);

// "SpecifyURL" + "?qzid=" + the user, UTF-8 and percent-encoded.
std::u16string BuildAccountingAddress(std::u16string_view address, std::u16string_view user);

}  // namespace Qzpf
