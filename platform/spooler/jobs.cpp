// The spooler's print jobs (kept on disk, see jobtable.h): GetJobW, EnumJobsW and SetJobW.
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <optional>

#include "platform/base/text.h"
#include "platform/gdi/devmode.h"
#include "platform/kernel/machine.h"
#include "platform/spooler/jobtable.h"
#include "platform/spooler/manifest.h"
#include "platform/spooler/pack.h"
#include "platform/spooler/port.h"
#include "platform/spooler/store.h"
#include "platform/spooler/winspool.h"

namespace qz::spool {
namespace {

// Reported for each job whatever its record holds; JobStringBytes and WriteJob must use the same
// constants or the computed size no longer fits what is written.
constexpr std::u16string_view kPrintProcessor = u"winprint";
constexpr std::u16string_view kDatatype = u"RAW";

// Rounds up to a multiple of 8 by adding 7 and clearing the low three bits: 13 becomes 16, while
// 16 stays 16. It aligns offsets, so a DEVMODE's address is aligned only if the caller's buffer
// is.
size_t Align8(size_t n) {
    return (n + 7) & ~size_t{7};
}

// Everything level 1 or 2 reports about one job.
struct JobView {
    DWORD id;
    // Derived from the index in the whole queue when the view is built, not stored with the job,
    // so it shifts when a job ahead is removed.
    DWORD position;  // from 1
    JobRecord record;
    std::u16string printer;
    // FindJob leaves this empty; GetJobW fills it in from the printer's record before the size is
    // computed.
    std::u16string driver;
};

// A text that is reported as a null pointer when empty.
size_t OptionalBytes(std::u16string_view s) {
    // Must stay paired with PutOptional: no bytes are counted here exactly when no string is put
    // there.
    return s.empty() ? 0 : StringBytes(s);
}
LPWSTR PutOptional(StringPacker& strings, std::u16string_view s) {
    return s.empty() ? nullptr : strings.Put(s);
}

// Counts the strings WriteJob puts for the same level, so a string added in one place has to be
// added in the other. At level 2 the user is counted twice, for pUserName and pNotifyName, and the
// empty pParameters is counted because it is put as a string, not left null.
size_t JobStringBytes(DWORD level, const JobView& j) {
    if (level == 3) return 0;
    const JobRecord& r = j.record;
    size_t n = StringBytes(j.printer) + StringBytes(r.machine) + StringBytes(r.user) +
               StringBytes(r.document) + StringBytes(kDatatype) + OptionalBytes(r.statusText);
    if (level == 2)
        n += StringBytes(r.user) + StringBytes(kPrintProcessor) + StringBytes(u"") +
             StringBytes(j.driver);
    return n;
}

// Any level other than 1 or 2 gets the level 3 size, so the level has to be checked before the
// call.
size_t JobStructSize(DWORD level) {
    return level == 1 ? sizeof(JOB_INFO_1W) : level == 2 ? sizeof(JOB_INFO_2W) : sizeof(JOB_INFO_3);
}

// Writes one job's structure at `at` of the buffer, its DEVMODE (level 2) at
// `devModeAt`, its strings through `strings` (packed at the buffer's end).
// Level 3 names the job after it (`next`, 0 for the last).
void WriteJob(DWORD level, const JobView& j, BYTE* buffer, size_t at, size_t devModeAt,
              StringPacker& strings, DWORD next = 0) {
    const JobRecord& r = j.record;
    if (level == 3) {
        // Level 3 has no strings and no DEVMODE, which is why `strings` and `devModeAt` go unused
        // here.
        PutStruct(buffer, at, JOB_INFO_3{j.id, next, 0});
        return;
    }
    if (level == 1) {
        // Filled in as a local and copied to the buffer at the end. The pointers in it lead into
        // the caller's buffer, so the result can't be moved to another buffer byte by byte and
        // still refer to itself.
        JOB_INFO_1W info{};
        info.JobId = j.id;
        info.pPrinterName = strings.Put(j.printer);
        info.pMachineName = strings.Put(r.machine);
        info.pUserName = strings.Put(r.user);
        info.pDocument = strings.Put(r.document);
        info.pDatatype = strings.Put(kDatatype);
        info.pStatus = PutOptional(strings, r.statusText);
        info.Status = r.status;
        info.Priority = r.priority;
        info.Position = j.position;
        info.TotalPages = r.totalPages;
        info.PagesPrinted = r.pagesPrinted;
        info.Submitted = r.submitted;
        PutStruct(buffer, at, info);
        return;
    }
    JOB_INFO_2W info{};
    info.JobId = j.id;
    info.pPrinterName = strings.Put(j.printer);
    info.pMachineName = strings.Put(r.machine);
    info.pUserName = strings.Put(r.user);
    info.pDocument = strings.Put(r.document);
    info.pNotifyName = strings.Put(r.user);
    info.pDatatype = strings.Put(kDatatype);
    info.pPrintProcessor = strings.Put(kPrintProcessor);
    info.pParameters = strings.Put(u"");
    info.pDriverName = strings.Put(j.driver);
    // The caller must have reserved this space after all the structures; without a DEVMODE,
    // pDevMode keeps the null from the zero initialisation and `devModeAt` is ignored.
    if (!r.devMode.empty()) {
        std::memcpy(buffer + devModeAt, r.devMode.data(), r.devMode.size());
        info.pDevMode = reinterpret_cast<DEVMODEW*>(buffer + devModeAt);
    }
    info.pStatus = PutOptional(strings, r.statusText);
    info.Status = r.status;
    info.Priority = r.priority;
    info.Position = j.position;
    info.TotalPages = r.totalPages;
    info.Size = r.size;
    info.Submitted = r.submitted;
    info.PagesPrinted = r.pagesPrinted;
    PutStruct(buffer, at, info);
}

// Prints a queued job whose document has ended, unless it is paused, being
// written or held by another process.
void PrintWhenReady(const std::u16string& printer, DWORD id) {
    std::optional<StoredJob> job = LoadJob(printer, id);
    if (!job || job->open || (job->record.status & (JOB_STATUS_PAUSED | JOB_STATUS_SPOOLING)))
        return;
    // ClaimJob hands back a descriptor through `fd`. It stays open while PrintHeldJob runs and is
    // closed only afterwards.
    int fd = -1;
    if (!ClaimJob(printer, id, fd)) return;
    PrintHeldJob(printer, id);
    ::close(fd);
}

// Does a SetJobW command on a job; false when the job is gone.
bool RunJobCommand(const std::u16string& printer, DWORD id, DWORD command) {
    switch (command) {
        case JOB_CONTROL_PAUSE:
            return UpdateJob(printer, id, [](JobRecord& r) { r.status |= JOB_STATUS_PAUSED; });
        case JOB_CONTROL_RESUME:
            // Clears just the paused bit, so an error or spooling status survives. The result says
            // that the job was found, not that it printed: PrintWhenReady may leave it queued.
            if (!UpdateJob(printer, id, [](JobRecord& r) { r.status &= ~JOB_STATUS_PAUSED; }))
                return false;
            PrintWhenReady(printer, id);
            return true;
        case JOB_CONTROL_RESTART:
            // Clears the error bit only. A job that is also paused stays paused, and
            // PrintWhenReady then returns without printing it.
            if (!UpdateJob(printer, id, [](JobRecord& r) { r.status &= ~JOB_STATUS_ERROR; }))
                return false;
            PrintWhenReady(printer, id);
            return true;
        case JOB_CONTROL_CANCEL:
        case JOB_CONTROL_DELETE:
            return DeleteJob(printer, id);
        default:
            // Of the commands SetJobW lets through, only 0 arrives here: a call that changes
            // fields at most.
            return true;
    }
}

// The job `id` of `printer` with its place in the queue, or nullopt.
std::optional<JobView> FindJob(const std::u16string& printer, DWORD id) {
    // Loads the whole queue rather than the one job, because the position is the job's offset in
    // it plus one: the third entry has offset 2 and position 3.
    const std::vector<StoredJob> jobs = PrinterJobs(printer);
    auto it =
        std::find_if(jobs.begin(), jobs.end(), [id](const StoredJob& j) { return j.id == id; });
    if (it == jobs.end()) return std::nullopt;
    return JobView{id, static_cast<DWORD>(it - jobs.begin() + 1), it->record, printer, {}};
}

}  // namespace
}  // namespace qz::spool

using namespace qz::spool;

BOOL WINAPI GetJobW(HANDLE hPrinter, DWORD JobId, DWORD Level, LPBYTE pJob, DWORD cbBuf,
                    LPDWORD pcbNeeded) {
    const std::u16string name = qz::PrinterNameOf(hPrinter);
    if (name.empty()) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    if (!pcbNeeded) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    if (Level != 1 && Level != 2) {
        SetLastError(ERROR_INVALID_LEVEL);
        return FALSE;
    }
    std::optional<PrinterRecord> printer;
    {
        // The lock covers only the loading of the printer's record and is released before the
        // queue is read.
        std::lock_guard lock(SpoolLock());
        printer = LoadPrinter(name);
    }
    if (!printer) {
        SetLastError(ERROR_INVALID_PRINTER_NAME);
        return FALSE;
    }
    std::optional<JobView> job = FindJob(printer->name, JobId);
    if (!job) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    job->driver = printer->driver;
    // The buffer is laid out as the structure, then the DEVMODE at a multiple of 8, then the
    // strings at the far end. `fixedEnd` tracks the end of the first two parts.
    size_t fixedEnd = Level == 1 ? sizeof(JOB_INFO_1W) : sizeof(JOB_INFO_2W);
    size_t devModeAt = 0;
    if (Level == 2 && !job->record.devMode.empty()) {
        devModeAt = Align8(fixedEnd);
        fixedEnd = devModeAt + job->record.devMode.size();
    }
    // The strings are packed from an even end: keep an odd-sized DEVMODE clear of them.
    fixedEnd = (fixedEnd + 1) & ~size_t{1};
    const size_t needed = fixedEnd + JobStringBytes(Level, *job);
    // A size query with a null buffer ends here, as does a buffer that is too small, before
    // anything is written to it.
    if (!ReportSize(pJob, cbBuf, needed, pcbNeeded)) return FALSE;
    StringPacker strings(pJob, cbBuf);
    WriteJob(Level, *job, pJob, 0, devModeAt, strings);
    return TRUE;
}

BOOL WINAPI EnumJobsW(HANDLE hPrinter, DWORD FirstJob, DWORD NoJobs, DWORD Level, LPBYTE pJob,
                      DWORD cbBuf, LPDWORD pcbNeeded, LPDWORD pcReturned) {
    const std::u16string name = qz::PrinterNameOf(hPrinter);
    if (name.empty()) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    if (!pcbNeeded || !pcReturned) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    *pcReturned = 0;
    // The count is already zeroed, so this and the later failures report no jobs.
    if (Level < 1 || Level > 3) {
        SetLastError(ERROR_INVALID_LEVEL);
        return FALSE;
    }
    std::optional<PrinterRecord> printer;
    {
        std::lock_guard lock(SpoolLock());
        printer = LoadPrinter(name);
    }
    if (!printer) {
        SetLastError(ERROR_INVALID_PRINTER_NAME);
        return FALSE;
    }
    // Sizes and contents both come from this one copy of the queue, so they agree within the call.
    // Between a size query and the next call the queue can change, and the needed size with it.
    const std::vector<StoredJob> queue = PrinterJobs(printer->name);
    std::vector<JobView> jobs;
    // FirstJob counts from 0 and NoJobs is an upper limit: with three jobs queued, FirstJob 1 and
    // NoJobs 2 give positions 2 and 3. A FirstJob past the end gives no jobs, which is not an
    // error.
    for (size_t i = FirstJob; i < queue.size() && jobs.size() < NoJobs; ++i)
        jobs.push_back(JobView{queue[i].id, static_cast<DWORD>(i + 1), queue[i].record,
                               printer->name, printer->driver});
    // The structures stand side by side at the front so that the caller can index the buffer as an
    // array; the DEVMODEs follow them.
    size_t fixedEnd = jobs.size() * JobStructSize(Level);
    std::vector<size_t> devModeAt(jobs.size(), 0);
    for (size_t i = 0; i < jobs.size(); ++i)
        if (Level == 2 && !jobs[i].record.devMode.empty()) {
            // If the structures end at 208 and two jobs have DEVMODEs of 223 bytes, the first goes
            // at 208 and ends at 431, the second at 432 and ends at 655; the strings' share is
            // then added from 656.
            devModeAt[i] = Align8(fixedEnd);
            fixedEnd = devModeAt[i] + jobs[i].record.devMode.size();
        }
    size_t needed = (fixedEnd + 1) & ~size_t{1};
    for (const JobView& j : jobs) needed += JobStringBytes(Level, j);
    *pcbNeeded = static_cast<DWORD>(needed);
    // An empty result needs 0 bytes, so it succeeds even with a null buffer.
    if (needed > cbBuf || (needed > 0 && !pJob)) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return FALSE;
    }
    // One packer serves all the jobs, so each job's strings are placed clear of those before.
    StringPacker strings(pJob, cbBuf);
    for (size_t i = 0; i < jobs.size(); ++i)
        WriteJob(Level, jobs[i], pJob, i * JobStructSize(Level), devModeAt[i], strings,
                 i + 1 < jobs.size() ? jobs[i + 1].id : 0);
    *pcReturned = static_cast<DWORD>(jobs.size());
    return TRUE;
}

BOOL WINAPI SetJobW(HANDLE hPrinter, DWORD JobId, DWORD Level, LPBYTE pJob, DWORD Command) {
    const std::u16string name = qz::PrinterNameOf(hPrinter);
    if (name.empty()) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    // Known commands that this spooler doesn't carry out get their own error, apart from the
    // unknown values above them.
    if (Command >= JOB_CONTROL_SENT_TO_PRINTER && Command <= JOB_CONTROL_RELEASE) {
        SetLastError(ERROR_NOT_SUPPORTED);
        return FALSE;
    }
    if (Command > JOB_CONTROL_RELEASE) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    // Level 0 carries a command only; level 1 also brings new field values in a JOB_INFO_1W.
    if (Level != 0 && Level != 1) {
        SetLastError(ERROR_INVALID_LEVEL);
        return FALSE;
    }
    if (Level == 1 && !pJob) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    std::optional<PrinterRecord> printer;
    {
        std::lock_guard lock(SpoolLock());
        printer = LoadPrinter(name);
    }
    // A missing printer gives the same error as a missing job here, unlike in GetJobW.
    const std::optional<StoredJob> job = printer ? LoadJob(printer->name, JobId) : std::nullopt;
    if (!job) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    // A command on the job: its owner's, or an administrator's of the printer.
    if (Command != 0 && !qz::EqualsNoCase(job->record.user, qz::GetMachineSettings().userName) &&
        !qz::CanAdministerHandle(hPrinter)) {
        SetLastError(ERROR_ACCESS_DENIED);
        return FALSE;
    }
    // Fields are changed before the command runs, since Status replaces the whole status: Status 0
    // with JOB_CONTROL_PAUSE leaves the job paused, which the reverse order would undo. Level 0
    // skips the update. Other members, such as pDocument and Position, are not read, and a null
    // pStatus clears the text.
    const bool changed = Level != 1 || UpdateJob(printer->name, JobId, [&](qz::JobRecord& r) {
                             const auto* info = reinterpret_cast<const JOB_INFO_1W*>(pJob);
                             r.statusText =
                                 info->pStatus ? std::u16string(qz::WView(info->pStatus)) : u"";
                             r.status = info->Status;
                             r.priority = info->Priority;
                             r.totalPages = info->TotalPages;
                         });
    if (!changed || !RunJobCommand(printer->name, JobId, Command)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    return TRUE;
}

namespace qz {

// Returns the new job's id, or 0 when the name is invalid or no such printer exists. The job is
// stored under the name in the printer's record, so a caller's different spelling still reaches
// the same queue.
DWORD AddJob(std::u16string_view printerName, JobRecord job) {
    std::optional<spool::PrinterRecord> printer;
    if (IsValidPrintName(printerName)) {
        std::lock_guard lock(spool::SpoolLock());
        printer = spool::LoadPrinter(printerName);
    }
    if (!printer) return 0;
    return spool::StoreNewJob(printer->name, std::move(job));
}

bool RemoveJob(std::u16string_view printerName, DWORD jobId) {
    return spool::DeleteJob(printerName, jobId);
}

// The ids come in queue order, the order from which GetJobW and EnumJobsW derive positions.
std::vector<DWORD> JobIds(std::u16string_view printerName) {
    std::vector<DWORD> ids;
    for (const spool::StoredJob& j : spool::PrinterJobs(printerName)) ids.push_back(j.id);
    return ids;
}

}  // namespace qz
