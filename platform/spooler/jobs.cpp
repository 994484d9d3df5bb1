// The spooler's print jobs (kept on disk, see jobtable.h): GetJobW and SetJobW.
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
#include "platform/spooler/store.h"
#include "platform/spooler/winspool.h"

namespace qz::spool {
namespace {

constexpr std::u16string_view kPrintProcessor = u"winprint";
constexpr std::u16string_view kDatatype = u"RAW";

size_t Align8(size_t n) {
    return (n + 7) & ~size_t{7};
}

// Everything level 1 or 2 reports about one job.
struct JobView {
    DWORD id;
    DWORD position;  // from 1
    JobRecord record;
    std::u16string printer;
    std::u16string driver;
};

// A text that is reported as a null pointer when empty.
size_t OptionalBytes(std::u16string_view s) {
    return s.empty() ? 0 : StringBytes(s);
}
LPWSTR PutOptional(StringPacker& strings, std::u16string_view s) {
    return s.empty() ? nullptr : strings.Put(s);
}

size_t JobStringBytes(DWORD level, const JobView& j) {
    const JobRecord& r = j.record;
    size_t n = StringBytes(j.printer) + StringBytes(r.machine) + StringBytes(r.user) +
               StringBytes(r.document) + StringBytes(kDatatype) + OptionalBytes(r.statusText);
    if (level == 2)
        n += StringBytes(r.user) + StringBytes(kPrintProcessor) + StringBytes(u"") +
             StringBytes(j.driver);
    return n;
}

// Fills the buffer: the record at the start, the DEVMODE (level 2) 8-byte
// aligned after it, the strings packed at the end.
void WriteJob(DWORD level, const JobView& j, BYTE* buffer, DWORD cbBuf, size_t devModeAt) {
    const JobRecord& r = j.record;
    StringPacker strings(buffer, cbBuf);
    if (level == 1) {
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
        PutStruct(buffer, 0, info);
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
    PutStruct(buffer, 0, info);
}

// The job `id` of `printer` with its place in the queue, or nullopt.
std::optional<JobView> FindJob(const std::u16string& printer, DWORD id) {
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
    size_t fixedEnd = Level == 1 ? sizeof(JOB_INFO_1W) : sizeof(JOB_INFO_2W);
    size_t devModeAt = 0;
    if (Level == 2 && !job->record.devMode.empty()) {
        devModeAt = Align8(fixedEnd);
        fixedEnd = devModeAt + job->record.devMode.size();
    }
    // The strings are packed from an even end: keep an odd-sized DEVMODE clear of them.
    fixedEnd = (fixedEnd + 1) & ~size_t{1};
    const size_t needed = fixedEnd + JobStringBytes(Level, *job);
    if (!ReportSize(pJob, cbBuf, needed, pcbNeeded)) return FALSE;
    WriteJob(Level, *job, pJob, cbBuf, devModeAt);
    return TRUE;
}

BOOL WINAPI SetJobW(HANDLE hPrinter, DWORD JobId, DWORD Level, LPBYTE pJob, DWORD Command) {
    const std::u16string name = qz::PrinterNameOf(hPrinter);
    if (name.empty()) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    if (Command != 0) {
        SetLastError(ERROR_NOT_SUPPORTED);
        return FALSE;
    }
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
    const bool changed =
        printer && qz::spool::UpdateJob(printer->name, JobId, [&](qz::JobRecord& r) {
            if (Level != 1) return;
            const auto* info = reinterpret_cast<const JOB_INFO_1W*>(pJob);
            r.statusText = info->pStatus ? std::u16string(qz::WView(info->pStatus)) : u"";
            r.status = info->Status;
            r.priority = info->Priority;
            r.totalPages = info->TotalPages;
        });
    if (!changed) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    return TRUE;
}

namespace qz {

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

std::vector<DWORD> JobIds(std::u16string_view printerName) {
    std::vector<DWORD> ids;
    for (const spool::StoredJob& j : spool::PrinterJobs(printerName)) ids.push_back(j.id);
    return ids;
}

}  // namespace qz
